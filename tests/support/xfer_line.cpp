#include "support/xfer_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include <sys/stat.h>

namespace orvtest {
namespace {

using orv::xfer::kNameBufferSize;

LineEnd& endOf(void* context) { return *static_cast<LineEnd*>(context); }

void copyName(char* buffer, const std::string& text) { std::snprintf(buffer, kNameBufferSize, "%s", text.c_str()); }

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

bool EndReports::hasMessage(const std::string& text) const {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

void LineEnd::queueSend(const std::string& source, const std::string& dest) {
    sendQueue_.emplace_back(source, dest.empty() ? source : dest);
}

// The C-style table over one end. Every entry forwards to the line with this end.
struct Trampolines {
    static int readByte(void* c, uint16_t t) { return line(c).readByte(endOf(c), t); }
    static int sendByte(void* c, uint16_t b) {
        uint8_t byte = static_cast<uint8_t>(b);
        return line(c).sendBytes(endOf(c), &byte, 1);
    }
    static int readBytes(void* c, uint8_t* b, int max, uint16_t t) { return line(c).readBytes(endOf(c), b, max, t); }
    static int sendBytes(void* c, const uint8_t* b, int n) { return line(c).sendBytes(endOf(c), b, n); }
    static void drain(void* c) { line(c).drain(endOf(c)); }
    static void sleepMs(void* c, uint16_t ms) { line(c).sleepMs(endOf(c), ms); }
    static int inputWaiting(void* c) { return line(c).inputWaiting(endOf(c)); }
    static void flushTransmit(void* c) { line(c).flushTransmit(endOf(c)); }
    static void flushReceive(void* c) { line(c).flushReceive(endOf(c)); }
    static void setBreak(void* c, int on) {
        if (on) ++endOf(c).reports.breaks;
    }
    static void pump(void*) {}
    static int cancelled(void* c) { return line(c).cancelled(endOf(c)) ? 1 : 0; }
    static uint32_t ticks(void* c) { return line(c).ticks(); }

    static void fileStartsReceive(void* c, char* source, char* dest) {
        LineEnd& e = endOf(c);
        if (e.onFileStartsReceive) {
            e.onFileStartsReceive(source, dest);
        } else {
            std::string name = source;
            if (name.empty()) {
                for (int n = 0; n < 1000; ++n) {
                    char made[32];
                    std::snprintf(made, sizeof made, "UNTITLED.%03d", n);
                    name = made;
                    if (!exists(e.receiveDir + "/" + name)) break;
                }
                copyName(source, name);
            }
            size_t slash = name.find_last_of('/');
            if (slash != std::string::npos) name = name.substr(slash + 1);
            copyName(dest, e.receiveDir + "/" + name);
        }
        e.reports.starts.push_back({source, dest});
    }
    static void fileStartsSend(void* c, char* source, char* dest) {
        LineEnd& e = endOf(c);
        if (e.onFileStartsSend) {
            e.onFileStartsSend(source, dest);
        } else if (!e.sendQueue_.empty()) {
            copyName(source, e.sendQueue_.front().first);
            copyName(dest, e.sendQueue_.front().second);
            e.sendQueue_.pop_front();
        } else {
            source[0] = '\0';
            dest[0] = '\0';
        }
        e.reports.starts.push_back({source, dest});
    }
    static void totalSize(void* c, uint32_t size) { endOf(c).reports.totalSizes.push_back(size); }
    static void resetProgress(void* c) {
        ++endOf(c).reports.resets;
        endOf(c).reports.lastProgress = 0;
    }
    static void progress(void* c, uint32_t done, uint16_t blockSize) {
        LineEnd& e = endOf(c);
        e.reports.lastProgress = done;
        e.reports.lastBlockSize = blockSize;
        if (blockSize) {
            if (!e.reports.smallestBlockSize || blockSize < e.reports.smallestBlockSize)
                e.reports.smallestBlockSize = blockSize;
            e.reports.largestBlockSize = std::max(e.reports.largestBlockSize, blockSize);
        }
        ++e.reports.progressReports;
        if (e.onProgress) e.onProgress(done);
    }
    static void message(void* c, const char* text) { endOf(c).reports.messages.emplace_back(text); }
    static void fileDone(void* c) { ++endOf(c).reports.filesDone; }
    static void fileFailed(void* c) { ++endOf(c).reports.filesFailed; }

    static XferLine& line(void* c) { return *endOf(c).line_; }
};

XferLine::XferLine(const LineOptions& options) : options_(options) {
    if (options_.bitsPerSecond > 0)
        byteNs_ = (uint64_t{1000000000} * static_cast<uint64_t>(options_.bitsPerByte) + options_.bitsPerSecond - 1) /
                  options_.bitsPerSecond;
    for (int i = 0; i < 2; ++i) {
        LineEnd& e = ends_[i];
        e.line_ = this;
        e.index_ = i;
        e.rng_.seed(options_.seed * 2 + static_cast<uint64_t>(i) + 0x9E3779B97F4A7C15ull);
        orv::xfer::XferServices& s = e.services_;
        s.line.context = &e;
        s.reports.context = &e;
        s.line.readByte = Trampolines::readByte;
        s.line.sendByte = Trampolines::sendByte;
        s.line.readBytes = Trampolines::readBytes;
        s.line.sendBytes = Trampolines::sendBytes;
        s.line.drain = Trampolines::drain;
        s.line.sleepMs = Trampolines::sleepMs;
        s.line.inputWaiting = Trampolines::inputWaiting;
        s.line.flushTransmit = Trampolines::flushTransmit;
        s.line.flushReceive = Trampolines::flushReceive;
        s.line.setBreak = Trampolines::setBreak;
        s.line.pump = Trampolines::pump;
        s.line.cancelled = Trampolines::cancelled;
        s.line.ticks = Trampolines::ticks;
        s.line.portSpeed = options_.portSpeed;
        s.reports.fileStartsReceive = Trampolines::fileStartsReceive;
        s.reports.fileStartsSend = Trampolines::fileStartsSend;
        s.reports.totalSize = Trampolines::totalSize;
        s.reports.resetProgress = Trampolines::resetProgress;
        s.reports.progress = Trampolines::progress;
        s.reports.message = Trampolines::message;
        s.reports.fileDone = Trampolines::fileDone;
        s.reports.fileFailed = Trampolines::fileFailed;
    }
}

std::pair<int, int> XferLine::run(const Routine& a, const Routine& b) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (LineEnd& e : ends_) {
            e.finished_ = false;
            e.waiting_ = false;
        }
    }
    int results[2] = {-1, -1};
    auto body = [&](int i, const Routine& routine) {
        results[i] = routine(ends_[i].services_);
        std::lock_guard<std::mutex> lock(mutex_);
        ends_[i].finished_ = true;
        ends_[i].waiting_ = false;
        advanceIfIdle();
    };
    std::thread first(body, 0, std::cref(a));
    std::thread second(body, 1, std::cref(b));
    first.join();
    second.join();
    return {results[0], results[1]};
}

void XferLine::cancel(int end) {
    std::lock_guard<std::mutex> lock(mutex_);
    ends_[end].cancelled_ = true;
    rouse(ends_[end]);
}

void XferLine::cancelAt(int end, uint32_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    ends_[end].cancelAtNs_ = uint64_t{ms} * 1000000;
    applyScheduledCancels();
}

uint32_t XferLine::nowMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<uint32_t>(nowNs_ / 1000000);
}

uint32_t XferLine::ticks() { return nowMs(); }

bool XferLine::cancelled(LineEnd& self) { return self.cancelled_.load(); }

size_t XferLine::queuedFrom(LineEnd& self) {
    size_t queued = 0;
    for (auto it = self.outbound_.rbegin(); it != self.outbound_.rend() && it->arrivesNs > nowNs_; ++it) ++queued;
    return queued;
}

size_t XferLine::arrivedFor(LineEnd& self) {
    const auto& in = peer(self).outbound_;
    return !in.empty() && in.front().arrivesNs <= nowNs_ ? 1 : 0;
}

void XferLine::push(LineEnd& self, uint8_t byte) {
    uint64_t arrives = nowNs_;
    if (byteNs_ > 0) arrives = std::max(nowNs_, self.lineFreeNs_) + byteNs_;
    self.lineFreeNs_ = arrives;
    self.outbound_.push_back({byte, arrives});
    if (options_.record) self.wire_.push_back(byte);
}

// The random faults, then the line. Called with the lock held.
void XferLine::enqueue(LineEnd& self, uint8_t byte) {
    LineFaults& f = self.faults_;
    ++f.sent;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    if (self.burstLeft_ > 0) {
        --self.burstLeft_;
        ++f.garbled;
        push(self, static_cast<uint8_t>(self.rng_()));
        return;
    }
    if (options_.burstRate > 0 && unit(self.rng_) < options_.burstRate) {
        std::uniform_int_distribution<int> length(options_.burstMin, std::max(options_.burstMin, options_.burstMax));
        self.burstLeft_ = length(self.rng_) - 1;
        ++f.bursts;
        ++f.garbled;
        push(self, static_cast<uint8_t>(self.rng_()));
        return;
    }
    double rate = options_.dropRate + options_.flipRate + options_.duplicateRate;
    if (rate > 0) {
        double u = unit(self.rng_);
        if (u < options_.dropRate) {
            ++f.dropped;
            return;
        }
        if (u < options_.dropRate + options_.flipRate) {
            ++f.flipped;
            byte ^= static_cast<uint8_t>(1u << (self.rng_() % 8));
        } else if (u < rate) {
            ++f.duplicated;
            push(self, byte);
        }
    }
    push(self, byte);
}

// Sleeps until something marks this end runnable again: the clock reaching wakeNs, a
// byte from the other end, a cancel.
void XferLine::waitUntil(std::unique_lock<std::mutex>& lock, LineEnd& self, uint64_t wakeNs) {
    self.waiting_ = true;
    self.wakeNs_ = wakeNs;
    advanceIfIdle();
    changed_.wait(lock, [&] { return !self.waiting_; });
}

void XferLine::rouse(LineEnd& e) {
    if (!e.waiting_) return;
    e.waiting_ = false;
    changed_.notify_all();
}

void XferLine::applyScheduledCancels() {
    for (LineEnd& e : ends_) {
        if (e.cancelAtNs_ <= nowNs_) {
            e.cancelled_ = true;
            e.cancelAtNs_ = UINT64_MAX;
            rouse(e);
        }
    }
}

// Both ends are waiting or done: nothing can happen until the earliest wake-up, so the
// clock jumps there.
void XferLine::advanceIfIdle() {
    uint64_t next = UINT64_MAX;
    for (LineEnd& e : ends_) {
        if (!e.waiting_ && !e.finished_) return;
        if (e.waiting_) next = std::min(next, e.wakeNs_);
    }
    if (next == UINT64_MAX) return;  // both done
    for (LineEnd& e : ends_) next = std::min(next, e.cancelAtNs_);
    uint64_t giveUpNs = uint64_t{options_.giveUpMs} * 1000000;
    if (!gaveUp_) next = std::min(next, giveUpNs);
    if (next > nowNs_) nowNs_ = next;
    if (!gaveUp_ && nowNs_ >= giveUpNs) {
        gaveUp_ = true;
        for (LineEnd& e : ends_) e.cancelled_ = true;
    }
    applyScheduledCancels();
    for (LineEnd& e : ends_)
        if (e.cancelled_ || e.wakeNs_ <= nowNs_) rouse(e);
}

int XferLine::readBytes(LineEnd& self, uint8_t* buffer, int max, uint16_t timeoutMs) {
    if (max <= 0) return 0;
    std::unique_lock<std::mutex> lock(mutex_);
    uint64_t deadline = deadlineNs(timeoutMs);
    auto& in = peer(self).outbound_;
    for (;;) {
        if (self.cancelled_) return -1;
        if (arrivedFor(self)) break;
        if (nowNs_ >= deadline) return -1;
        uint64_t wake = deadline;
        if (!in.empty()) wake = std::min(wake, in.front().arrivesNs);
        waitUntil(lock, self, wake);
    }
    int count = 0;
    while (count < max && !in.empty() && in.front().arrivesNs <= nowNs_) {
        buffer[count++] = in.front().value;
        in.pop_front();
    }
    self.received_ += static_cast<uint64_t>(count);
    return count;
}

int XferLine::readByte(LineEnd& self, uint16_t timeoutMs) {
    uint8_t byte = 0;
    return readBytes(self, &byte, 1, timeoutMs) == 1 ? byte : -1;
}

int XferLine::sendBytes(LineEnd& self, const uint8_t* data, int count) {
    int sent = 0;
    for (; sent < count; ++sent) {
        uint8_t byte = data[sent];
        bool keep = true;
        if (self.filter) {
            keep = self.filter(self.sentCount_, byte);
            if (!keep || byte != data[sent]) ++self.faults_.filtered;
        }
        ++self.sentCount_;
        std::unique_lock<std::mutex> lock(mutex_);
        // More than 1024 bytes waiting to leave: wait for room, at most 30 s.
        uint64_t deadline = deadlineNs(30000);
        while (queuedFrom(self) > 1024 && nowNs_ < deadline) {
            if (self.cancelled_) return sent;
            auto& out = self.outbound_;
            waitUntil(lock, self, std::min(deadline, out[out.size() - 1025].arrivesNs));
        }
        if (keep) enqueue(self, byte);
        rouse(peer(self));
    }
    return sent;
}

void XferLine::drain(LineEnd& self) {
    std::unique_lock<std::mutex> lock(mutex_);
    uint64_t deadline = deadlineNs(10000);
    while (queuedFrom(self) > 0 && nowNs_ < deadline && !self.cancelled_)
        waitUntil(lock, self, std::min(deadline, self.outbound_.back().arrivesNs));
}

void XferLine::sleepMs(LineEnd& self, uint16_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    uint64_t deadline = deadlineNs(ms);
    while (nowNs_ < deadline) waitUntil(lock, self, deadline);
}

int XferLine::inputWaiting(LineEnd& self) {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivedFor(self) ? 1 : 0;
}

void XferLine::flushTransmit(LineEnd& self) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& out = self.outbound_;
    while (!out.empty() && out.back().arrivesNs > nowNs_) out.pop_back();
    self.lineFreeNs_ = out.empty() ? nowNs_ : std::max(nowNs_, out.back().arrivesNs);
}

void XferLine::flushReceive(LineEnd& self) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& in = peer(self).outbound_;
    while (!in.empty() && in.front().arrivesNs <= nowNs_) in.pop_front();
}

}  // namespace orvtest
