// A relay between two file descriptors on the real clock, for running a protocol engine
// against a peer program through a bad or slow line: each direction may flip, drop or
// duplicate bytes at a rate from a seeded generator, and may be paced to a line speed
// (bits per byte over bits per second). Runs on its own thread until stop() or until
// either side closes; then it closes both descriptors it was given.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace orvtest {

struct RelayFaults {
    uint64_t seed = 1;
    double flipRate = 0, dropRate = 0, duplicateRate = 0;
    uint32_t bitsPerSecond = 0;  // 0: as fast as the descriptors go
    int bitsPerByte = 10;
};

struct RelayCounts {
    std::atomic<uint64_t> bytes{0}, flipped{0}, dropped{0}, duplicated{0};
    uint64_t faults() const { return flipped + dropped + duplicated; }
};

class FaultRelay {
 public:
    FaultRelay(int a, int b, const RelayFaults& faults);
    ~FaultRelay();
    FaultRelay(const FaultRelay&) = delete;
    FaultRelay& operator=(const FaultRelay&) = delete;
    void stop();
    const RelayCounts& counts() const { return counts_; }

 private:
    void run(int direction);
    int a_, b_;
    RelayFaults faults_;
    RelayCounts counts_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace orvtest
