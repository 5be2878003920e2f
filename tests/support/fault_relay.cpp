#include "support/fault_relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <random>
#include <vector>

namespace orvtest {
namespace {

uint64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

void sleepUntil(uint64_t ns) {
    uint64_t now = nowNs();
    if (ns <= now) return;
    timespec ts{static_cast<time_t>((ns - now) / 1000000000u), static_cast<long>((ns - now) % 1000000000u)};
    nanosleep(&ts, nullptr);
}

bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        // A closed far end is an ending line, not a signal that kills the test.
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == ENOTSOCK) w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// One direction: the generator and, when paced, when the line is free again.
struct Direction {
    int from, to;
    std::mt19937_64 rng;
    uint64_t lineFreeNs = 0;
};

}  // namespace

FaultRelay::FaultRelay(int a, int b, const RelayFaults& faults) : a_(a), b_(b), faults_(faults) {
    thread_ = std::thread([this] {
        // One thread a direction, so that pacing one does not hold the other back.
        std::thread back([this] { run(1); });
        run(0);
        back.join();
        ::close(a_);
        ::close(b_);
    });
}

FaultRelay::~FaultRelay() { stop(); }

void FaultRelay::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void FaultRelay::run(int which) {
    Direction d = which == 0 ? Direction{a_, b_, std::mt19937_64(faults_.seed), 0}
                             : Direction{b_, a_, std::mt19937_64(faults_.seed * 7919 + 1), 0};
    std::uniform_real_distribution<double> chance(0, 1);
    uint64_t byteNs = faults_.bitsPerSecond ? 1000000000ull * faults_.bitsPerByte / faults_.bitsPerSecond : 0;
    std::vector<uint8_t> in(4096), out;
    while (!stopping_) {
        pollfd p{d.from, POLLIN, 0};
        int r = poll(&p, 1, 50);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        if (r == 0) continue;
        // Paced, a direction takes no more than a line could carry meanwhile.
        ssize_t n = ::read(d.from, in.data(), byteNs ? 64 : in.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.clear();
        for (ssize_t k = 0; k < n; ++k) {
            uint8_t c = in[static_cast<size_t>(k)];
            ++counts_.bytes;
            if (faults_.dropRate > 0 && chance(d.rng) < faults_.dropRate) {
                ++counts_.dropped;
                continue;
            }
            if (faults_.flipRate > 0 && chance(d.rng) < faults_.flipRate) {
                c ^= static_cast<uint8_t>(1u << (d.rng() % 8));
                ++counts_.flipped;
            }
            out.push_back(c);
            if (faults_.duplicateRate > 0 && chance(d.rng) < faults_.duplicateRate) {
                out.push_back(c);
                ++counts_.duplicated;
            }
        }
        if (byteNs) {
            uint64_t begin = std::max(d.lineFreeNs, nowNs());
            d.lineFreeNs = begin + byteNs * out.size();
            sleepUntil(d.lineFreeNs);
        }
        if (!out.empty() && !writeAll(d.to, out.data(), out.size())) break;
    }
    stopping_ = true;  // one side has gone: the other direction ends too
}

}  // namespace orvtest
