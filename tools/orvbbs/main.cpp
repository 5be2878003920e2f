// orvbbs: a small bulletin board for trying the terminal, its scripts and its
// transfers without a line or the internet. It listens on loopback (or the address
// given), speaks telnet, and serves each caller in a process of its own.
//
//   orvbbs --port N --user NAME (--password TEXT | --password-file FILE) [--files DIR]
//          [--host ADDRESS] [--login-seconds N] [--once]
//
// Port 0 takes any free port; the line "orvbbs: listening on ADDRESS:PORT" tells which.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "board.h"

namespace {

struct Options {
    std::string host = "127.0.0.1";
    long port = -1;
    bool once = false;
    orvbbs::BoardConfig board;
};

int usage(const char* why) {
    std::fprintf(stderr, "orvbbs: %s\n", why);
    std::fprintf(stderr,
                 "usage: orvbbs --port N --user NAME (--password TEXT | --password-file FILE)\n"
                 "              [--files DIR] [--host ADDRESS] [--login-seconds N] [--once]\n");
    return 2;
}

// The first line of the file; false with *why saying what went wrong.
bool readPasswordFile(const std::string& path, std::string* password, std::string* why) {
    std::ifstream in(path);
    if (!in) {
        *why = "cannot read the password file " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!std::getline(in, *password)) {
        *why = "cannot read the password file " + path + ": " + (in.bad() ? std::strerror(errno) : "it is empty");
        return false;
    }
    if (!password->empty() && password->back() == '\r') password->pop_back();
    return true;
}

// Returns 0 when the options are complete, else the exit status of the usage message.
int parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--once") {
            o->once = true;
        } else if (!hasValue) {
            return usage(("missing value after " + a).c_str());
        } else if (a == "--port") {
            char* end = nullptr;
            o->port = std::strtol(argv[++i], &end, 10);
            if (*end || o->port < 0 || o->port > 65535) return usage("the port is a number from 0 to 65535");
        } else if (a == "--host") {
            o->host = argv[++i];
        } else if (a == "--user") {
            o->board.user = argv[++i];
        } else if (a == "--password") {
            o->board.password = argv[++i];
        } else if (a == "--password-file") {
            std::string why;
            if (!readPasswordFile(argv[++i], &o->board.password, &why)) return usage(why.c_str());
        } else if (a == "--login-seconds") {
            char* end = nullptr;
            long seconds = std::strtol(argv[++i], &end, 10);
            if (*end || seconds < 1 || seconds > 3600) return usage("--login-seconds is a number from 1 to 3600");
            o->board.loginLimitMs = static_cast<int>(seconds * 1000);
        } else if (a == "--files") {
            o->board.filesDir = argv[++i];
        } else {
            return usage(("unknown option " + a).c_str());
        }
    }
    if (o->port < 0) return usage("--port is needed");
    if (o->board.user.empty() || o->board.password.empty())
        return usage("a user name and a password are needed (the board has none of its own)");
    struct stat st {};
    if (stat(o->board.filesDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return usage("--files is not a directory");
    return 0;
}

int listenOn(const Options& o) {
    sockaddr_in6 a6{};
    sockaddr_in a4{};
    bool v6 = o.host.find(':') != std::string::npos;
    if (v6 ? inet_pton(AF_INET6, o.host.c_str(), &a6.sin6_addr) != 1
           : inet_pton(AF_INET, o.host.c_str(), &a4.sin_addr) != 1) {
        std::fprintf(stderr, "orvbbs: %s is not an address\n", o.host.c_str());
        return -1;
    }
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(static_cast<uint16_t>(o.port));
    a4.sin_family = AF_INET;
    a4.sin_port = htons(static_cast<uint16_t>(o.port));
    int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int bound = v6 ? bind(fd, reinterpret_cast<sockaddr*>(&a6), sizeof a6)
                   : bind(fd, reinterpret_cast<sockaddr*>(&a4), sizeof a4);
    if (fd < 0 || bound != 0 || listen(fd, 8) != 0) {
        std::fprintf(stderr, "orvbbs: cannot listen on %s:%ld: %s\n", o.host.c_str(), o.port, std::strerror(errno));
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

unsigned boundPort(int fd) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
}

constexpr int kMaxCallers = 16;  // more at once are told the board is busy

constexpr int kReapEveryMs = 500;

// Reaps the sessions that ended; returns those still on.
int sessionsRunning(int running) {
    while (running > 0 && waitpid(-1, nullptr, WNOHANG) > 0) --running;
    return running;
}

void serve(int listener, const Options& o) {
    int running = 0;
    for (;;) {
        // Between callers too, so that no finished session is left behind as a zombie.
        pollfd p{listener, POLLIN, 0};
        int ready = poll(&p, 1, kReapEveryMs);
        running = sessionsRunning(running);
        if (ready <= 0) continue;
        int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (caller < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            std::perror("orvbbs: accept");
            return;
        }
        if (o.once) {
            close(listener);
            orvbbs::runBoard(caller, o.board);
            close(caller);
            return;
        }
        if (running >= kMaxCallers) {
            const char busy[] = "The board is busy; call again later.\r\n";
            (void)!send(caller, busy, sizeof busy - 1, MSG_NOSIGNAL);
            close(caller);
            continue;
        }
        pid_t pid = fork();
        if (pid == 0) {
            close(listener);
            orvbbs::runBoard(caller, o.board);
            close(caller);
            _exit(0);
        }
        if (pid < 0) std::perror("orvbbs: fork");
        if (pid > 0) ++running;
        close(caller);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (int bad = parse(argc, argv, &o)) return bad;
    signal(SIGPIPE, SIG_IGN);
    int listener = listenOn(o);
    if (listener < 0) return 1;
    std::printf("orvbbs: listening on %s:%u\n", o.host.c_str(), boundPort(listener));
    std::fflush(stdout);
    serve(listener, o);
    return 0;
}
