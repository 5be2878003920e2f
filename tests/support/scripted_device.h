// The scripted comm device for tests: an in-process far side of a port, a port kind
// ("script:N") that the test support registers with the driver. A test installs it
// for COMn, then plays the other end: bytes arriving (now or later on the clock), the
// modem lines, line errors and breaks; it reads what the port sent and the device
// state the port was given.
#pragma once
#include <string>

#include "orvplat/comm.h"
#include "orvplat/comm_kind.h"

namespace orv::commscript {

struct Device {
    int16_t portNumber = 0;
    std::string sent;  // every byte the port sent, in order
    BYTE lines = MSR_CTS | MSR_DSR | MSR_RLSD;
    bool holdTransmit = false;  // sent bytes stay in the transmit queue until drained
    int16_t refuseOpen = 0;     // an IE_ code for OpenComm to return; 0 opens
    bool refuseState = false;   // SetCommState rejects every state
    bool refuseNotification = false;
    bool failBreak = false;
    bool breakOn = false;
    bool dtr = false, rts = false;
    DCB state{};     // the last state the port accepted
    int states = 0;  // how many states it accepted
    int opens = 0;
    int receiveFlushes = 0, transmitFlushes = 0;
    size_t takeNow = 0;              // while holding: what the far side takes at once
    comm::CommPort* port = nullptr;  // while open
};

// COMn opens this device from now on (until removeAll).
Device* install(int16_t portNumber);
void removeAll();

void arrive(Device* d, const std::string& bytes);
void arriveWithParityError(Device* d, uint8_t byte);
// Bytes that arrive ms from now: a timer of the runtime, so the virtual clock runs to it.
void arriveAfter(Device* d, DWORD ms, const std::string& bytes);
void setLines(Device* d, BYTE modemStatus);
// The far side goes away: the driver's hang-up (its lines drop, reads and writes end),
// now or ms from now.
void hangUp(Device* d);
void hangUpAfter(Device* d, DWORD ms);
// Line errors as CE_ bits; CE_BREAK is also the break event, CE_FRAME and
// CE_OVERRUN and CE_RXPARITY the line-error event.
void raiseErrors(Device* d, UINT errorBits);
// The far side takes n bytes held in the transmit queue.
void drainTransmit(Device* d, size_t n);
// What the open port asked of the driver (all 0 while closed).
struct PortSide {
    UINT inQueueSize = 0, outQueueSize = 0, eventMask = 0;
    HWND notifyWindow = 0;
    int16_t inTrigger = 0, outTrigger = 0;
};
PortSide portSide(const Device* d);
// Bytes waiting in the port's receive and transmit queues.
size_t receiveQueued(const Device* d);
size_t transmitQueued(const Device* d);

}  // namespace orv::commscript
