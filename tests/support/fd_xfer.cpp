#include "support/fd_xfer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern char** environ;

namespace orvtest {

namespace {

FdLine& lineOf(void* context) { return *static_cast<FdLine*>(context); }

uint32_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(ts.tv_sec * 1000u + ts.tv_nsec / 1000000);
}

bool waitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        int r = poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

int readSome(void* context, uint8_t* buffer, int max, uint16_t timeoutMs) {
    FdLine& l = lineOf(context);
    if (l.cancel) return -1;
    const int waitMs = timeoutMs / std::max(1, l.timeoutDivisor);
    if (waitMs > 0 && l.socketTimeoutMs != -2) {
        // On a socket the timeout is the socket's own, so a block costs one system call
        // whether it is there already or still to come.
        if (waitMs != l.socketTimeoutMs) {
            timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
            l.socketTimeoutMs = setsockopt(l.readFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 ? waitMs : -2;
        }
        if (l.socketTimeoutMs == waitMs) {
            for (;;) {
                ssize_t n = recv(l.readFd, buffer, max, 0);
                if (n < 0 && errno == EINTR) continue;
                if (n > 0) return static_cast<int>(n);
                if (n == 0) usleep(std::min(waitMs, 20) * 1000);  // the far end has gone
                return -1;
            }
        }
    }
    if (!waitReadable(l.readFd, waitMs)) return -1;
    for (;;) {
        ssize_t n = read(l.readFd, buffer, max);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The far end has gone: the line is silent from now on.
            if (n == 0 && timeoutMs > 0) usleep(std::min<int>(timeoutMs, 20) * 1000);
            return -1;
        }
        return static_cast<int>(n);
    }
}

int sendAll(void* context, const uint8_t* data, int count) {
    FdLine& l = lineOf(context);
    int done = 0;
    while (done < count) {
        // As a port's send gives up after 30 s of a full queue.
        pollfd p{l.writeFd, POLLOUT, 0};
        if (poll(&p, 1, 30000) <= 0) break;
        // A peer that has gone must not take the test down with SIGPIPE.
        ssize_t n = send(l.writeFd, data + done, count - done, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = write(l.writeFd, data + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<int>(n);
    }
    return done;
}

std::string baseName(const std::string& name) {
    size_t slash = name.find_last_of('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") base = "unnamed";
    return base;
}

void copyName(char* buffer, const std::string& name) {
    std::snprintf(buffer, orv::xfer::kNameBufferSize, "%s", name.c_str());
}

}  // namespace

orv::xfer::XferServices FdLine::services() {
    orv::xfer::XferServices s;
    s.line.context = this;
    s.reports.context = this;
    s.line.portSpeed = speed;
    s.line.readByte = [](void* c, uint16_t ms) -> int {
        uint8_t b;
        return readSome(c, &b, 1, ms) == 1 ? b : -1;
    };
    s.line.readBytes = readSome;
    s.line.sendByte = [](void* c, uint16_t b) -> int {
        uint8_t byte = static_cast<uint8_t>(b);
        return sendAll(c, &byte, 1);
    };
    s.line.sendBytes = sendAll;
    s.line.drain = [](void*) {};
    s.line.sleepMs = [](void*, uint16_t ms) { usleep(ms * 1000u); };
    s.line.inputWaiting = [](void* c) -> int { return waitReadable(lineOf(c).readFd, 0) ? 1 : 0; };
    s.line.flushTransmit = [](void*) {};
    s.line.flushReceive = [](void* c) {
        uint8_t scrap[4096];
        while (recv(lineOf(c).readFd, scrap, sizeof scrap, MSG_DONTWAIT) > 0) {
        }
    };
    s.line.setBreak = [](void*, int) {};
    s.line.pump = [](void*) {};
    s.line.cancelled = [](void* c) -> int { return lineOf(c).cancel ? 1 : 0; };
    s.line.ticks = [](void*) -> uint32_t { return nowMs(); };
    s.reports.fileStartsReceive = [](void* c, char* source, char* dest) {
        FdLine& l = lineOf(c);
        l.announced.push_back(source);
        copyName(dest, l.receiveDir + "/" + baseName(source));
    };
    s.reports.fileStartsSend = [](void* c, char* source, char* dest) {
        FdLine& l = lineOf(c);
        if (l.sendQueue.empty()) return;
        copyName(source, l.sendQueue.front());
        l.sendQueue.pop_front();
        if (!l.announceQueue.empty()) {
            copyName(dest, l.announceQueue.front());
            l.announceQueue.pop_front();
        }
    };
    s.reports.totalSize = [](void* c, uint32_t size) { lineOf(c).lastTotal = size; };
    s.reports.resetProgress = [](void*) {};
    s.reports.progress = [](void* c, uint32_t, uint16_t block) {
        FdLine& l = lineOf(c);
        if (block == 0) return;
        if (l.smallestBlock == 0 || block < l.smallestBlock) l.smallestBlock = block;
        l.largestBlock = std::max<int>(l.largestBlock, block);
    };
    s.reports.message = [](void* c, const char* text) {
        FdLine& l = lineOf(c);
        if (std::getenv("ORV_TRACE_MESSAGES")) std::fprintf(stderr, "%u message: %s\n", nowMs(), text);
        l.messages.push_back(text);
        if (std::strcmp(text, "Resending") == 0) ++l.resends;
    };
    s.reports.fileDone = [](void* c) { ++lineOf(c).filesDone; };
    s.reports.fileFailed = [](void* c) { ++lineOf(c).filesFailed; };
    return s;
}

std::string makeTempDir(const std::string& tag) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orv-" + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace orvtest
