// What the Kermit sender and receiver share: the other side's parameters, the packet
// number, the attempt counts and the answer wait.
#pragma once

#include <cstdio>
#include <string>

#include "kermit_packet.h"

namespace orv::xfer::kermit {

inline constexpr int kMaxAttempts = 10;  // the attempt after the eleventh aborts

struct Session {
    const XferServices& s;
    LineInput input;
    Params peer;              // taken from the other side's send-init
    int n = 0;                // packet number, modulo 64
    int retries = 0;          // attempts in the current state
    int previousRetries = 0;  // answers repeated for the previous packet
    int checkType = 1;        // the send-init exchange goes with type 1, then the agreed one

    explicit Session(const XferServices& services) : s(services), input(services) {}

    int previous() const { return (n + 63) & 63; }
    void advance() {
        n = (n + 1) & 63;
        retries = 0;
        previousRetries = 0;
    }
    bool attemptsLeft() { return ++retries <= kMaxAttempts + 1; }
    // The other side resends after its own timeout; we wait as long as it asked of us.
    uint32_t answerWaitMs() const { return static_cast<uint32_t>(peer.time > 0 ? peer.time : 10) * 1000; }

    bool send(char type, const std::string& data, int seq) {
        return sendPacket(s, buildPacket(peer, seq, type, data, checkType));
    }
    Packet read() { return readPacket(input, answerWaitMs(), checkType); }

    void message(const char* format, const std::string& text) {
        char line[200];
        std::snprintf(line, sizeof line, format, text.c_str());
        if (s.reports.message) s.reports.message(s.reports.context, line);
    }
    void aborting(const Packet& error) { message("Aborting:\n%s\n", decodeData(error.data)); }
};

}  // namespace orv::xfer::kermit
