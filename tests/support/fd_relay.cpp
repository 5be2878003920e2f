#include "support/fd_relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <vector>

namespace orvtest {

namespace {

uint64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

struct Direction {
    int from = -1, to = -1;
    bool fromOpen = true;
    bool toShut = false;
    bool toGone = false;  // the far end has gone: what comes is read and thrown away
    std::vector<uint8_t> queue;
    size_t head = 0;
    std::mt19937_64 rng;
    int burstLeft = 0;
    uint64_t lineFreeNs = 0;  // when the bytes already written have left at the paced rate
    size_t held() const { return queue.size() - head; }
};

}  // namespace

FdRelay::FdRelay(int end0, int end1, const RelayOptions& options) : fds_{end0, end1}, options_(options) {
    thread_ = std::thread([this] { run(); });
}

FdRelay::~FdRelay() { stop(); }

void FdRelay::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    for (int& fd : fds_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

RelayCounts FdRelay::counts() const { return counts_; }

void FdRelay::run() {
    Direction dirs[2];
    for (int d = 0; d < 2; ++d) {
        dirs[d].from = fds_[d];
        dirs[d].to = fds_[1 - d];
        dirs[d].rng.seed(options_.seed * 2 + static_cast<uint64_t>(d));
    }
    const uint64_t byteNs = options_.bitsPerSecond ? 10ull * 1000000000ull / options_.bitsPerSecond : 0;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    auto push = [&](Direction& dir, int d, uint8_t b) {
        if (!(options_.faultDirections & (1 << d))) {
            dir.queue.push_back(b);
            return;
        }
        double r = dir.burstLeft > 0 ? 1.0 : chance(dir.rng);
        if ((r -= options_.burstRate) < 0)
            dir.burstLeft =
                options_.burstMin + static_cast<int>(dir.rng() % (options_.burstMax - options_.burstMin + 1));
        if (dir.burstLeft > 0) {
            --dir.burstLeft;
            ++counts_.faults[d];
            dir.queue.push_back(static_cast<uint8_t>(dir.rng()));
            return;
        }
        if ((r -= options_.dropRate) < 0) {
            ++counts_.faults[d];
            return;
        }
        if ((r -= options_.flipRate) < 0) {
            ++counts_.faults[d];
            dir.queue.push_back(static_cast<uint8_t>(b ^ (1u << (dir.rng() % 8))));
            return;
        }
        if ((r -= options_.duplicateRate) < 0) {
            ++counts_.faults[d];
            dir.queue.push_back(b);
            dir.queue.push_back(b);
            return;
        }
        dir.queue.push_back(b);
    };
    uint8_t scratch[4096];
    while (!stopping_) {
        bool active = false;
        pollfd p[4];
        int n = 0;
        int readSlot[2] = {-1, -1}, writeSlot[2] = {-1, -1};
        uint64_t now = nowNs();
        uint64_t timeoutNs = 20000000;
        for (int d = 0; d < 2; ++d) {
            Direction& dir = dirs[d];
            if (dir.fromOpen && (dir.toGone || dir.held() < static_cast<size_t>(options_.queueBytes))) {
                readSlot[d] = n;
                p[n++] = {dir.from, POLLIN, 0};
            }
            if (dir.held() > 0) {
                active = true;
                // Bytes go on up to 2 ms ahead of the line, or only once the line has carried them.
                const uint64_t dueNs = options_.deliverAtLineTime ? dir.lineFreeNs + byteNs : dir.lineFreeNs;
                const uint64_t aheadNs = options_.deliverAtLineTime ? 0 : 1000000;
                if (!byteNs || dueNs <= now + aheadNs) {
                    writeSlot[d] = n;
                    p[n++] = {dir.to, POLLOUT, 0};
                } else {
                    timeoutNs = std::min<uint64_t>(timeoutNs, options_.deliverAtLineTime ? dueNs - now : 1000000);
                }
            } else if (!dir.fromOpen && !dir.toShut) {
                shutdown(dir.to, SHUT_WR);
                dir.toShut = true;
            }
            if (dir.fromOpen) active = true;
        }
        if (!active) break;
        timespec timeout{static_cast<time_t>(timeoutNs / 1000000000), static_cast<long>(timeoutNs % 1000000000)};
        int r = ppoll(p, n, &timeout, nullptr);
        if (r < 0 && errno != EINTR) break;
        now = nowNs();
        for (int d = 0; d < 2; ++d) {
            Direction& dir = dirs[d];
            if (readSlot[d] >= 0 && (p[readSlot[d]].revents & (POLLIN | POLLHUP | POLLERR))) {
                size_t room = static_cast<size_t>(options_.queueBytes) - dir.held();
                ssize_t got = read(dir.from, scratch, std::min(room, sizeof scratch));
                if (got <= 0 && !(got < 0 && (errno == EINTR || errno == EAGAIN))) {
                    dir.fromOpen = false;
                } else if (got > 0 && dir.toGone) {
                    // thrown away
                } else if (got > 0) {
                    counts_.passed[d] += static_cast<uint64_t>(got);
                    // An idle line starts on these bytes now; a busy one sends them after what it holds.
                    if (dir.held() == 0) dir.lineFreeNs = std::max(dir.lineFreeNs, now);
                    for (ssize_t i = 0; i < got; ++i) push(dir, d, scratch[i]);
                }
            }
            if (writeSlot[d] >= 0 && (p[writeSlot[d]].revents & POLLOUT)) {
                size_t count = dir.held();
                if (byteNs) {
                    // While bytes are held the line is busy without a gap, as a UART draining its
                    // queue: when this thread comes late, what the line sent meanwhile goes now.
                    uint64_t start = dir.lineFreeNs;
                    uint64_t budget;
                    if (options_.deliverAtLineTime)
                        budget = std::max<uint64_t>((now - std::min(now, start)) / byteNs, 1);
                    else budget = now + 2000000 > start ? (now + 2000000 - start) / byteNs + 1 : 1;
                    count = std::min<size_t>(count, budget);
                }
                ssize_t put = send(dir.to, dir.queue.data() + dir.head, count, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (byteNs && (put < 0 ? errno == EAGAIN : static_cast<size_t>(put) < count))
                    dir.lineFreeNs = std::max(dir.lineFreeNs, now);  // the far end is full: the line waits for it
                if (put > 0) {
                    dir.head += static_cast<size_t>(put);
                    if (byteNs) dir.lineFreeNs += static_cast<uint64_t>(put) * byteNs;
                    if (dir.head == dir.queue.size()) {
                        dir.queue.clear();
                        dir.head = 0;
                    }
                } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
                    dir.queue.clear();  // the far end has gone: what it would have read is lost
                    dir.head = 0;
                    dir.toGone = true;
                }
            } else if (writeSlot[d] >= 0 && (p[writeSlot[d]].revents & (POLLERR | POLLHUP))) {
                dir.queue.clear();
                dir.head = 0;
                dir.toGone = true;
            }
        }
    }
}

}  // namespace orvtest
