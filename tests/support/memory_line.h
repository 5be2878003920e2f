// One end of a line in memory, for protocol layers under test: what the layer reads is
// a prepared byte string, what it sends is collected, a read past the end is a timeout
// that moves a virtual clock on, and every message shown is kept.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "protocols/xfer_services.h"

namespace orvtest {

struct MemoryLine {
    std::string input;
    size_t inputPos = 0;
    size_t chunk = 7;  // at most this many bytes per block read, to cross buffer edges
    std::string output;
    std::vector<std::string> messages;
    uint32_t now = 0;
    bool cancel = false;
    bool flushDiscards = true;  // flushReceive throws the rest of the input away
    uint16_t speed = 9600;
    int breaks = 0;

    orv::xfer::XferServices services() {
        orv::xfer::XferServices s;
        s.line.context = this;
        s.reports.context = this;
        s.line.portSpeed = speed;
        s.line.readByte = [](void* c, uint16_t ms) -> int {
            auto* l = static_cast<MemoryLine*>(c);
            if (l->cancel) return -1;
            if (l->inputPos < l->input.size()) return static_cast<uint8_t>(l->input[l->inputPos++]);
            l->now += ms;
            return -1;
        };
        s.line.readBytes = [](void* c, uint8_t* buffer, int max, uint16_t ms) -> int {
            auto* l = static_cast<MemoryLine*>(c);
            if (l->cancel) return -1;
            if (l->inputPos >= l->input.size()) {
                l->now += ms;
                return -1;
            }
            size_t n = std::min({static_cast<size_t>(max), l->chunk, l->input.size() - l->inputPos});
            std::memcpy(buffer, l->input.data() + l->inputPos, n);
            l->inputPos += n;
            return static_cast<int>(n);
        };
        s.line.sendByte = [](void* c, uint16_t b) -> int {
            static_cast<MemoryLine*>(c)->output.push_back(static_cast<char>(b));
            return 1;
        };
        s.line.sendBytes = [](void* c, const uint8_t* b, int n) -> int {
            static_cast<MemoryLine*>(c)->output.append(reinterpret_cast<const char*>(b), n);
            return n;
        };
        s.line.drain = [](void*) {};
        s.line.sleepMs = [](void* c, uint16_t ms) { static_cast<MemoryLine*>(c)->now += ms; };
        s.line.inputWaiting = [](void* c) -> int {
            auto* l = static_cast<MemoryLine*>(c);
            return l->inputPos < l->input.size() ? 1 : 0;
        };
        s.line.flushTransmit = [](void*) {};
        s.line.flushReceive = [](void* c) {
            auto* l = static_cast<MemoryLine*>(c);
            if (l->flushDiscards) l->inputPos = l->input.size();
        };
        s.line.setBreak = [](void* c, int on) { static_cast<MemoryLine*>(c)->breaks += on ? 1 : 0; };
        s.line.cancelled = [](void* c) -> int { return static_cast<MemoryLine*>(c)->cancel ? 1 : 0; };
        s.line.ticks = [](void* c) -> uint32_t { return static_cast<MemoryLine*>(c)->now; };
        s.reports.message = [](void* c, const char* text) { static_cast<MemoryLine*>(c)->messages.push_back(text); };
        return s;
    }
};

}  // namespace orvtest
