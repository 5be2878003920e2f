#include "net_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace orv::net {
namespace {

hayes::DialOutcome classify(int error) {
    switch (error) {
    case ECONNREFUSED: return hayes::dialRefused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EADDRNOTAVAIL:
    case EAFNOSUPPORT: return hayes::dialNoRoute;
    default: return hayes::dialFailed;
    }
}

// One address: a non-blocking connect waited for at most timeoutMs; 0 or an errno.
int tryAddress(const addrinfo* a, int timeoutMs, int cancelFd, int* fdOut) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) return errno;
    int e = 0;
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        e = errno;
        if (e == EINPROGRESS) {
            pollfd p[2] = {{fd, POLLOUT, 0}, {cancelFd, POLLIN, 0}};
            int r;
            do r = poll(p, 2, timeoutMs);
            while (r < 0 && errno == EINTR);
            socklen_t len = sizeof e;
            if (r == 0) e = ETIMEDOUT;
            else if (p[1].revents) e = ECANCELED;
            else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &len) != 0) e = errno;
        }
    }
    if (e != 0) {
        close(fd);
        return e;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    *fdOut = fd;
    return 0;
}

addrinfo* resolve(const dial::Target& target, int flags, std::string* reason, hayes::DialOutcome* outcome) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    std::string port = std::to_string(target.port);
    int e = getaddrinfo(target.host.c_str(), port.c_str(), &hints, &list);
    if (e == 0) return list;
    *reason = target.host + ": " + gai_strerror(e);
    if (outcome) *outcome = e == EAI_SYSTEM ? hayes::dialFailed : hayes::dialNoRoute;
    return nullptr;
}

}  // namespace

int connectTo(const dial::Target& target, int timeoutMs, hayes::DialOutcome* outcome, std::string* reason,
              int cancelFd) {
    *outcome = hayes::dialFailed;
    addrinfo* list = resolve(target, AI_ADDRCONFIG, reason, outcome);
    if (!list) return -1;
    int fd = -1, e = 0;
    for (const addrinfo* a = list; a && fd < 0 && e != ECANCELED; a = a->ai_next)
        e = tryAddress(a, timeoutMs, cancelFd, &fd);
    freeaddrinfo(list);
    if (fd >= 0) return fd;
    *outcome = classify(e);
    *reason = target.host + ":" + std::to_string(target.port) + ": " + std::strerror(e);
    return -1;
}

int listenOn(const dial::Target& where, std::string* reason) {
    addrinfo* list = resolve(where, AI_PASSIVE, reason, nullptr);
    if (!list) return -1;
    int fd = -1;
    for (const addrinfo* a = list; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 4) != 0) {
            *reason = where.host + ":" + std::to_string(where.port) + ": " + std::strerror(errno);
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(list);
    return fd;
}

SpecWords parseSpecWords(const std::string& rest, bool hasAddress) {
    SpecWords w;
    std::istringstream in(rest);
    std::string word;
    bool first = true;
    while (in >> word) {
        if (first && hasAddress) {
            w.address = word;
            first = false;
            continue;
        }
        first = false;
        size_t eq = word.find('=');
        std::string key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
        if (key == "term" && !value.empty()) {
            w.terminalType = value;
        } else if (key == "speed" && !value.empty() && value.size() <= 7 &&
                   value.find_first_not_of("0123456789") == std::string::npos && std::stoul(value) >= 50) {
            w.speed = static_cast<uint32_t>(std::stoul(value));
        } else if (key == "listen" && !value.empty()) {
            w.listen = value;
        } else {
            w.error = "not a setting of this port: " + word;
            return w;
        }
    }
    if (hasAddress && w.address.empty()) w.error = "no HOST:PORT given";
    return w;
}

}  // namespace orv::net
