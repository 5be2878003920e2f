// The modem's dialler: one thread per modem, started at the first dial, that resolves
// and connects one dial at a time. A new dial or a hang-up gives up the one under way
// at once (its connect is waited for beside a cancel descriptor), so a computer that
// dials and aborts over and over leaves one thread, not one per dial. Name resolution
// cannot be interrupted: a dial asked for meanwhile starts when it returns.
#pragma once
#include <cstdint>

#include "dial_target.h"
#include "hayes_modem.h"

namespace orv::vline {

// What the dialler reports back, as one datagram on the report descriptor.
struct DialReport {
    uint32_t generation;
    hayes::DialOutcome outcome;
    int fd;  // the connected socket, -1 when none
};

struct Dialer;

// report: the descriptor reports are sent on (the dialler keeps a copy of its own).
Dialer* makeDialer(int report);
// Asks for a dial, replacing any under way; false when no thread could be started for
// it (the caller answers that as a failed dial).
bool startDial(Dialer* d, const dial::Target& target, int timeoutMs, uint32_t generation);
// Gives up the dial under way, if any: nothing is reported for it that counts.
void cancelDial(Dialer* d);
// Ends the dialler; its thread goes once what it is doing returns, without being waited for.
void endDialer(Dialer* d);

// For tests: dialler threads running now in this process.
int dialerThreads();

}  // namespace orv::vline
