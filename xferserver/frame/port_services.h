// The line services of the protocol routines, over a comm id of the runtime's comm
// driver: the byte services with their timeouts, the message pump and the cancel flag,
// and the millisecond clock. The reports are a table of their own (the frame's).
//
// Every wait computes its deadline as now + timeout on GetTickCount, clamped to
// 0xFFFFFFFF rather than wrapping, and pumps messages while it waits, so the progress
// window stays live and its Cancel is seen within one wait. The driver is asked to
// notify a hidden window of received bytes so that a wait wakes when data arrives rather
// than on a poll interval.
//
// Use:
//   orv::xfer::PortLink link;
//   link.commId = id;            // the port taken over
//   orv::xfer::fillPortServices(services.line, link);   // its context is &link
//   orv::xfer::armPortWaits(link);
//   ... run the routine ...
//   orv::xfer::disarmPortWaits(link);
#pragma once

#include "protocols/xfer_services.h"

#include <orvplat/types.h>

#include <cstdint>

namespace orv::xfer {

inline constexpr int kTransmitHighWater = 1024;  // send waits while more than this is queued
inline constexpr uint16_t kSendWaitMs = 30000;
inline constexpr uint16_t kDrainWaitMs = 10000;

struct PortLink {
    int16_t commId = 0;
    int16_t cancelFlag = 0;    // set by Cancel, closing the progress window, a quit message
    int16_t cleanupStage = 0;  // set while the frame drains at the very end
    HWND dialog = 0;           // the progress window: its keys go to dialog handling first
    BOOL (*dialogMessage)(HWND dialog, MSG* msg) = nullptr;  // IsDialogMessage, when there is a dialog
    HWND waitWindow = 0;                                     // notified by the driver of received bytes
    int16_t breakOn = 0;
    bool hadCarrier = false;  // carrier was seen on the line: losing it is a hang-up
    // Whether the client asked the transfer to stop (ABORTTRANSFER, ABORTCURRENTFILE): a
    // question of the frame's, asked by the pump at most every kAbortLookMs.
    bool (*abortAsked)(void* context) = nullptr;
    void* abortContext = nullptr;
    uint32_t abortLookedAt = 0;
};
inline constexpr uint32_t kAbortLookMs = 200;

// The link behind a services context filled in by fillPortServices.
inline PortLink& portLinkOf(void* context) { return *static_cast<PortLink*>(context); }

// Sets context to &link and every entry but portSpeed, which is left as it is.
void fillPortServices(LineServices& services, PortLink& link);

// Have the driver wake waits on received bytes (a hidden window and a receive trigger of
// one byte), and stop it again. Without it the waits still work, polling every few ms.
bool armPortWaits(PortLink& link);
void disarmPortWaits(PortLink& link);

// now + ms, or 0xFFFFFFFF when that would pass it; passed when the tick count is at or
// beyond it.
uint32_t deadlineAfter(uint32_t now, uint32_t ms);

// The services, for the frame's own use (the end sequence) and tests.
int portReadByte(PortLink& link, uint16_t timeoutMs);
int portReadBytes(PortLink& link, uint8_t* buffer, int max, uint16_t timeoutMs);
int portSendByte(PortLink& link, uint16_t byte);
int portSendBytes(PortLink& link, const uint8_t* data, int count);
void portDrain(PortLink& link);
void portSleep(PortLink& link, uint16_t ms);
int portInputWaiting(PortLink& link);
// Up to ms for a byte in the receive queue: no wait at all when one is there already,
// whether the driver read it ahead while the messages ran or it is still in the device.
void portWaitInput(PortLink& link, uint16_t ms);
void portFlushTransmit(PortLink& link);
void portFlushReceive(PortLink& link);
void portSetBreak(PortLink& link, int on);
// The line hung up and nothing is left to read (XferServices::lineGone).
bool portLineGone(PortLink& link);
// Runs every waiting message: a quit message sets the cancel flag and ends the pumping
// (it is not passed on); the rest go to the dialog first, then are translated and
// dispatched. A client's request to abort sets the cancel flag too.
void portPump(PortLink& link);

}  // namespace orv::xfer
