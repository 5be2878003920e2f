#include "telnet_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace orvbbs {
namespace {

bool writeAll(Link& link, const uint8_t* p, size_t n) {
    while (n > 0 && !link.closed) {
        ssize_t w = send(link.fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pf{link.fd, POLLOUT, 0};
            poll(&pf, 1, 1000);
            continue;
        }
        if (w <= 0) {
            link.closed = true;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return !link.closed;
}

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void setDeadline(Link& link, int limitMs) { link.deadlineMs = limitMs > 0 ? nowMs() + limitMs : 0; }

void startLink(Link& link, int fd) {
    link.fd = fd;
    // A small send buffer: what the board has written but the caller not yet taken
    // stays small (a download the caller cancels stops soon on their screen).
    const int sendBuffer = 32 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    std::vector<uint8_t> opening;
    orv::telnet::startSession(link.telnet, orv::telnet::roleServer, nullptr, opening);
    writeAll(link, opening.data(), opening.size());
}

bool sendBytes(Link& link, const uint8_t* bytes, size_t n) {
    std::vector<uint8_t> wire;
    wire.reserve(n + n / 8 + 4);
    orv::telnet::encode(link.telnet, bytes, n, wire);
    return writeAll(link, wire.data(), wire.size());
}

bool sendText(Link& link, const std::string& text) {
    return sendBytes(link, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void takeWire(Link& link, const uint8_t* wire, size_t n) {
    if (link.taken == link.data.size()) {
        link.data.clear();
        link.taken = 0;
    }
    size_t at = link.data.size();
    link.data.resize(at + n);
    std::vector<uint8_t> reply;
    size_t got = orv::telnet::decode(link.telnet, wire, n, link.data.data() + at, reply);
    link.data.resize(at + got);
    if (!reply.empty()) writeAll(link, reply.data(), reply.size());
}

bool readByte(Link& link, uint8_t* byte, int timeoutMs) {
    while (link.taken == link.data.size()) {
        if (link.closed) return false;
        int waitMs = timeoutMs;
        if (link.deadlineMs) {
            int64_t left = link.deadlineMs - nowMs();
            if (left <= 0) return false;
            if (left < waitMs) waitMs = static_cast<int>(left);
        }
        pollfd pf{link.fd, POLLIN, 0};
        int r = poll(&pf, 1, waitMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        uint8_t wire[4096];
        ssize_t n = recv(link.fd, wire, sizeof wire, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            link.closed = true;
            return false;
        }
        takeWire(link, wire, static_cast<size_t>(n));
    }
    *byte = link.data[link.taken++];
    return true;
}

void discardInput(Link& link, int quietMs, int limitMs) {
    int64_t before = link.deadlineMs;
    setDeadline(link, limitMs);
    uint8_t byte = 0;
    while (readByte(link, &byte, quietMs)) {
    }
    link.taken = link.data.size();
    link.deadlineMs = before;
}

bool readKey(Link& link, uint8_t* key) {
    for (;;) {
        if (!readByte(link, key)) return false;
        bool skipped = link.afterCr && (*key == '\n' || *key == 0);
        link.afterCr = *key == '\r';
        if (!skipped) return true;
    }
}

// Enter is CR (with LF or NUL after it, which is skipped) or a lone LF.
bool readLine(Link& link, std::string* line, size_t maxLength, Echo echo) {
    line->clear();
    for (;;) {
        uint8_t b = 0;
        if (!readKey(link, &b)) return false;
        if (b == '\r' || b == '\n') return sendText(link, "\r\n");
        if (b == 8 || b == 127) {
            if (!line->empty()) {
                line->pop_back();
                if (echo == echoPlain) sendText(link, "\b \b");
            }
            continue;
        }
        if (b < 0x20 || line->size() >= maxLength) continue;
        line->push_back(static_cast<char>(b));
        if (echo == echoPlain) sendBytes(link, &b, 1);
    }
}

}  // namespace orvbbs
