// An in-process serial line for protocol engines: two ends, each a filled-in XferServices,
// so a sender and a receiver run against each other in one test, each on its own thread.
//
// Time is virtual. The clock stands still while either end is running and moves only
// when both are waiting (in readByte, a full transmit queue, drain or sleepMs) or done;
// then it jumps to the earliest moment something can happen (a byte arriving, a deadline,
// a scheduled cancel). A 10-second timeout therefore costs microseconds. On a paced line
// a run is repeatable: the same routines, options and seed give the same bytes at the
// same ticks. On the instantaneous line the faults are still repeatable per byte sent,
// but how much a flushReceive finds already there depends on how far the other thread
// got, as on a real fast line.
//
// The line is instantaneous by default (a byte sent is at once readable by the other end,
// the transmit queue is always empty). With bitsPerSecond set, each direction is paced:
// bytes leave one after another at bitsPerByte / bitsPerSecond each, a byte is queued
// until it has left, and sendByte's 1024-byte limit, drain and flushTransmit behave as
// on a real port.
//
// Faults are applied per direction as bytes are sent, from a generator seeded by
// LineOptions::seed (each direction its own stream): a byte may be dropped, have one bit
// flipped, or be sent twice, each at its rate per byte; a garble burst replaces the next
// 8 to 64 bytes (burstMin..burstMax) with random ones. LineFaults counts what was done.
// A filter hook may also drop or change chosen bytes (the third ACK, say) exactly.
//
// Cancel: cancel(end) sets an end's cancel flag now (from any thread, including a report
// hook running on the end's own thread); cancelAt(end, ms) sets it when the virtual clock
// reaches ms. As a guard against a routine that never gives up, both ends are cancelled
// when the clock passes LineOptions::giveUpMs.
//
// Reports: each end records what its routine reported (file starts, sizes, progress,
// messages, file done / failed). The file-starts services call hooks that a test may
// replace; by default a sending end hands out the files queued with queueSend one by one
// (then an empty name), and a receiving end keeps the announced name and writes it into
// receiveDir (a name it makes up, "UNTITLED.%03d", when none was announced).
//
// Typical use:
//   orvtest::XferLine line({.seed = 7, .flipRate = 1e-4});
//   line.end(0).queueSend(path);
//   line.end(1).receiveDir = dir;
//   auto [sent, received] = line.run(xmodemSendCrc, xmodemReceiveCrc);
#pragma once

#include "protocols/xfer_services.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace orvtest {

struct LineOptions {
    uint64_t seed = 1;
    double dropRate = 0;       // per byte sent
    double flipRate = 0;       // per byte sent: one random bit flipped
    double duplicateRate = 0;  // per byte sent: delivered twice
    double burstRate = 0;      // per byte sent: a garble burst starts here
    int burstMin = 8;
    int burstMax = 64;
    uint32_t bitsPerSecond = 0;  // 0: instantaneous
    int bitsPerByte = 10;
    uint16_t portSpeed = 9600;    // what XferServices::portSpeed reports
    bool record = false;          // keep every byte delivered, per direction (wire())
    uint32_t giveUpMs = 3600000;  // virtual time after which both ends are cancelled
};

struct LineFaults {
    uint64_t sent = 0;  // bytes handed to the line (before faults)
    uint64_t dropped = 0;
    uint64_t flipped = 0;
    uint64_t duplicated = 0;
    uint64_t bursts = 0;
    uint64_t garbled = 0;   // bytes replaced by bursts
    uint64_t filtered = 0;  // dropped or changed by the filter hook
    uint64_t total() const { return dropped + flipped + duplicated + garbled + filtered; }
};

// What one end's routine reported, in order where order matters.
struct EndReports {
    struct FileStart {
        std::string source;
        std::string dest;
    };
    std::vector<FileStart> starts;  // receive and send alike
    std::vector<std::string> messages;
    std::vector<uint32_t> totalSizes;
    uint32_t lastProgress = 0;
    uint16_t lastBlockSize = 0;
    uint16_t smallestBlockSize = 0;  // of the reports with a block size (0: none yet)
    uint16_t largestBlockSize = 0;
    int progressReports = 0;
    int resets = 0;
    int filesDone = 0;
    int filesFailed = 0;
    int breaks = 0;
    bool hasMessage(const std::string& text) const;
};

class XferLine;
struct Trampolines;

// One end of the line. Its services() table is what the routine on this end is given.
class LineEnd {
public:
    // Files this end will offer when it sends, in order; dest defaults to source.
    void queueSend(const std::string& source, const std::string& dest = {});
    std::string receiveDir = ".";

    // Replace the defaults described above. Both buffers hold orv::xfer::kNameBufferSize
    // bytes; a hook writes its answer into them (NUL-terminated).
    std::function<void(char* source, char* dest)> onFileStartsReceive;
    std::function<void(char* source, char* dest)> onFileStartsSend;
    // Called after each progress report (on this end's thread), e.g. to cancel mid-file.
    std::function<void(uint32_t bytesDone)> onProgress;
    // Sees every byte this end sends after the random faults: return false to drop it, or
    // change it in place. index counts the bytes this end has sent, from 0.
    std::function<bool(uint64_t index, uint8_t& byte)> filter;

    const orv::xfer::XferServices& services() const { return services_; }
    EndReports reports;
    const LineFaults& faults() const { return faults_; }
    // Bytes this end delivered to the other (LineOptions::record).
    const std::vector<uint8_t>& wire() const { return wire_; }
    uint64_t bytesReceived() const { return received_; }

private:
    friend class XferLine;
    friend struct Trampolines;
    struct Byte {
        uint8_t value;
        uint64_t arrivesNs;  // when it has left the sender and is readable by the other end
    };
    XferLine* line_ = nullptr;
    int index_ = 0;
    orv::xfer::XferServices services_{};
    std::deque<Byte> outbound_;  // sent by this end, oldest first
    uint64_t lineFreeNs_ = 0;    // when the last queued byte will have left
    std::mt19937_64 rng_;
    int burstLeft_ = 0;
    uint64_t sentCount_ = 0;
    uint64_t received_ = 0;
    LineFaults faults_;
    std::vector<uint8_t> wire_;
    std::deque<std::pair<std::string, std::string>> sendQueue_;
    std::atomic<bool> cancelled_{false};
    uint64_t cancelAtNs_ = UINT64_MAX;
    // Waiting state, under the line's mutex: the virtual time at which this end wants to
    // look again (UINT64_MAX: done, or waiting for nothing the clock can bring).
    bool waiting_ = false;
    bool finished_ = false;
    uint64_t wakeNs_ = 0;
};

class XferLine {
public:
    explicit XferLine(const LineOptions& options = {});
    XferLine(const XferLine&) = delete;
    XferLine& operator=(const XferLine&) = delete;

    LineEnd& end(int index) { return ends_[index]; }
    const LineOptions& options() const { return options_; }

    using Routine = std::function<int(const orv::xfer::XferServices&)>;
    // Runs a on end 0 and b on end 1, each on its own thread, until both return; gives
    // their results. May be called again to run another exchange on the same line.
    std::pair<int, int> run(const Routine& a, const Routine& b);

    void cancel(int end);
    void cancelAt(int end, uint32_t ms);
    uint32_t nowMs() const;
    bool gaveUp() const { return gaveUp_; }

    // The service implementations (public for the C-style table; not for tests).
    int readByte(LineEnd& self, uint16_t timeoutMs);
    int readBytes(LineEnd& self, uint8_t* buffer, int max, uint16_t timeoutMs);
    int sendBytes(LineEnd& self, const uint8_t* data, int count);
    void drain(LineEnd& self);
    void sleepMs(LineEnd& self, uint16_t ms);
    int inputWaiting(LineEnd& self);
    void flushTransmit(LineEnd& self);
    void flushReceive(LineEnd& self);
    uint32_t ticks();
    bool cancelled(LineEnd& self);

private:
    LineEnd& peer(LineEnd& self) { return ends_[1 - self.index_]; }
    size_t arrivedFor(LineEnd& self);  // bytes readable by self now
    size_t queuedFrom(LineEnd& self);  // bytes self sent that have not left yet
    void enqueue(LineEnd& self, uint8_t byte);
    void push(LineEnd& self, uint8_t byte);
    // Blocks until the clock reaches wakeNs or something else changes; returns with the
    // lock held. The caller re-checks its condition afterwards.
    void waitUntil(std::unique_lock<std::mutex>& lock, LineEnd& self, uint64_t wakeNs);
    void rouse(LineEnd& e);  // marks a waiting end runnable
    void advanceIfIdle();
    void applyScheduledCancels();
    uint64_t deadlineNs(uint32_t timeoutMs) const { return nowNs_ + uint64_t{timeoutMs} * 1000000; }

    LineOptions options_;
    std::array<LineEnd, 2> ends_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t nowNs_ = 0;
    uint64_t byteNs_ = 0;  // pacing per byte, in nanoseconds (0: instantaneous)
    bool gaveUp_ = false;
};

}  // namespace orvtest
