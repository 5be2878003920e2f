// Internal operations of the control layer (window procedure, data path, events, port),
// shared between its files and with the modem, transfer client and export code.
#pragma once
#include "../record/comm_object.h"
#include "orvplat/comm.h"

namespace orvobj {

// Delivers an event to the handler or the parent; callers check IsWindow afterwards,
// since the client may destroy the control while handling it.
int32_t deliverEvent(HWND control, int16_t code);

// The terminal layer's way to answer the line (library().answerLine).
void sendTerminalReply(CommObject* o, const char* text, int16_t count);

// Shows bytes on the screen only: Binary capture, then the active emulation.
void printToTerminal(HWND control, const uint8_t* bytes, int16_t count);

// The data path. Each function that may deliver an event takes the control's handle
// and stops when the control is gone afterwards.
// The receive path of automatic processing: reads what was queued when it began and
// shows it; bytes still queued afterwards are read by its continuation, a message to
// the control or, every few turns, its timer.
void receiveLoop(HWND control);
constexpr UINT kReceiveContinuationTimerId = 2;  // the polling timer is 1
constexpr UINT kReceiveContinuationMessage = WM_USER + 0x200;
void sendWithEcho(HWND control, const uint8_t* bytes, int16_t count);
// A middle click's paste: the desktop's primary selection to the line (exports/clipboard.cpp).
void pastePrimarySelection(HWND control);
// Re-arms the latches from the queue counts; returns the transmit count.
UINT updateLatches(HWND control);
// The receive and send events at the thresholds; false when the control is gone.
bool receiveEventCheck(HWND control, const COMSTAT& stat, bool polling);
bool sendEventCheck(HWND control, const COMSTAT& stat, bool polling);
// One cooperative step of a wait loop: the client's idle procedure, or the message pump.
void idleStep(HWND control);

// Deadlines on the wrapping millisecond tick count.
DWORD deadlineAfter(int32_t ms);
bool deadlinePassed(DWORD deadline);

// The built-in modem definition, stored at creation.
void storeModemLine(CommObject* o, const char* line);
extern const char* const kBuiltInModemLine;

}  // namespace orvobj
