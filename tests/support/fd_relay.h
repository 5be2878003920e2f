// A relay between two socket ends on its own thread, standing for the serial line
// between two programs: it may pace each direction to a bit rate (10 bits a byte) and
// apply seeded faults to the bytes it passes (drop, one bit flipped, duplicated, and
// garble bursts of burstMin..burstMax random bytes), each direction with its own
// generator. What it holds per direction is bounded like a driver's transmit queue, so
// a fast writer is held back as on a real port.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

namespace orvtest {

struct RelayOptions {
    uint64_t seed = 1;
    double dropRate = 0, flipRate = 0, duplicateRate = 0, burstRate = 0;
    int burstMin = 8, burstMax = 64;
    uint32_t bitsPerSecond = 0;  // 0: as fast as the ends go
    int queueBytes = 4096;       // per direction
    // Paced: hand each byte on only once the line has carried it, as a far UART would,
    // rather than up to 2 ms ahead of the line; a turnaround then costs what it would.
    bool deliverAtLineTime = false;
    int faultDirections = 3;  // bit 0: from end 0 to end 1; bit 1: from end 1 to end 0
};

struct RelayCounts {
    uint64_t passed[2] = {0, 0};  // bytes read from end 0 (towards 1) and from end 1
    uint64_t faults[2] = {0, 0};
};

class FdRelay {
public:
    // Takes over both fds (closes them when stopped). Either end closing ends the relay
    // after what it holds has been delivered.
    FdRelay(int end0, int end1, const RelayOptions& options);
    ~FdRelay();
    void stop();
    RelayCounts counts() const;

private:
    void run();
    int fds_[2];
    RelayOptions options_;
    std::atomic<bool> stopping_{false};
    RelayCounts counts_;
    std::thread thread_;
};

}  // namespace orvtest
