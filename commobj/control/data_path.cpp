// The road between port and screen: the receive loop, local printing, sending with and
// without echo, the latches and thresholds of the send and receive events, and the
// receive translation table.
#include <algorithm>
#include <cstring>

#include "../modem/modem.h"
#include "../terminal/capture.h"
#include "../terminal/emulation.h"
#include "../terminal/render.h"
#include "library_internal.h"
#include "orvplat/win.h"
#include "port.h"

namespace orvobj {

void printToTerminal(HWND control, const uint8_t* bytes, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o || count <= 0 || !bytes) return;
    if (o->capture.captureMode == captureBinary) captureWrite(o, bytes, static_cast<uint16_t>(count));
    emulationOutput(control, bytes, count);
    if ((o = findCommObject(control))) PlaceCaret(o);
}

}  // namespace orvobj

using orvobj::CommObject, orvobj::findCommObject, orvobj::printToTerminal;

ORVAPI void TERMINALPRINTSTRING(HWND control, const char* text) {
    if (!text) return;
    size_t n = std::strlen(text);
    // A text longer than one 16-bit count is printed in pieces.
    while (n > 0 && IsWindow(control)) {
        int16_t piece = static_cast<int16_t>(n > 32767 ? 32767 : n);
        printToTerminal(control, reinterpret_cast<const uint8_t*>(text), piece);
        text += piece;
        n -= static_cast<size_t>(piece);
    }
}

ORVAPI void SETTRANSLATIONTABLE(HWND control, const uint8_t* table) {
    CommObject* o = findCommObject(control);
    if (!o || !table) return;
    std::memcpy(o->terminal.translationTable, table, sizeof o->terminal.translationTable);
}

ORVAPI const uint8_t* GETTRANSLATIONTABLE(HWND control, uint8_t* buffer) {
    CommObject* o = findCommObject(control);
    if (!o) return nullptr;
    if (buffer) std::memcpy(buffer, o->terminal.translationTable, sizeof o->terminal.translationTable);
    return o->terminal.translationTable;
}

namespace orvobj {

namespace {

constexpr int16_t kChunk = 79;  // a chunk and its terminator fit 80 bytes

// A write that did not take every byte is an error the driver has recorded.
bool writeFailed(int16_t written, int16_t count) { return written < 0 || written != count; }

}  // namespace

UINT updateLatches(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    COMSTAT stat;
    UINT bits = queryPort(o, &stat);
    if (o->port.portOpen) {
        reportCommErrors(control, bits);
        if (!(o = findCommObject(control))) return 0;
    }
    if (stat.cbInQue < static_cast<UINT>(std::max<int16_t>(o->port.rThreshold, 0))) o->port.receiveLatched = 0;
    if (o->port.sThreshold < static_cast<int32_t>(stat.cbOutQue)) o->port.sendLatched = 0;
    return stat.cbOutQue;
}

namespace {

// One look at the driver after a read serves the error report, the latches and the
// next chunk's count: asking again before anything else ran would tell the same.
UINT lookAfterRead(HWND control, COMSTAT* stat) {
    *stat = COMSTAT{};
    CommObject* o = findCommObject(control);
    if (!o || !o->port.portOpen) return 0;
    reportCommErrors(control, queryPort(o, stat));
    if (!IsWindow(control)) return 0;
    o = findCommObject(control);
    if (!o) return 0;
    if (stat->cbInQue < static_cast<UINT>(std::max<int16_t>(o->port.rThreshold, 0))) o->port.receiveLatched = 0;
    if (o->port.sThreshold < static_cast<int32_t>(stat->cbOutQue)) o->port.sendLatched = 0;
    return stat->cbInQue;
}

// Reads at most `want` bytes. The driver may deliver fewer than it counted (its count
// can include bytes a small receive queue cannot hold yet): those are kept, not taken
// for a failure. 0 when nothing came or the control is gone. `stat` is left with the
// counts after the read.
int16_t readChunk(HWND control, uint8_t* chunk, int16_t want, COMSTAT* stat) {
    CommObject* o = findCommObject(control);
    if (!o || !o->port.portOpen) return 0;
    int16_t n = std::max<int16_t>(ReadComm(o->port.commId, chunk, want), 0);
    lookAfterRead(control, stat);
    return IsWindow(control) ? n : 0;
}

// Continuations sent as messages before one goes by the timer.
constexpr int16_t kMessageTurns = 16;

// Bytes one call takes at most, whatever the queue's size, and the time it may
// spend: enough that a flood is not read a queue at a time through the message
// loop, little enough that keys, painting and timers wait no longer than a frame.
constexpr uint32_t kCallBudget = 64 * 1024;
constexpr DWORD kCallMs = 16;

bool queueFull(const CommObject* o, UINT count) {
    return count > 0 && count >= static_cast<UINT>(std::max<int16_t>(o->port.inBufferSize, 1));
}

// Bytes are left after a bounded call: the rest is read on a later turn of the message
// loop, behind whatever else is waiting. A posted message comes after the keys and
// other messages queued before it; the timer, which waits for a free queue, lets
// painting and the other timers have their turn too.
void continueReceiveLater(CommObject* o) {
    o->port.receiveContinues = 0;
    COMSTAT stat;
    queryPort(o, &stat);
    if (stat.cbInQue == 0 || o->transfer.transferDirection != 0) {
        o->port.receiveTurns = 0;
        return;
    }
    if (o->port.receiveTurns < kMessageTurns && PostMessage(o->window, kReceiveContinuationMessage, 0, 0)) {
        ++o->port.receiveTurns;
        o->port.receiveContinues = 1;
    } else if (SetTimer(o->window, kReceiveContinuationTimerId, 0, nullptr)) {
        o->port.receiveTurns = 0;
        o->port.receiveContinues = 1;
    }
}

// One call takes a bounded amount, chunk by chunk: a program that never stops writing
// keeps the queue full, and reading until it is empty would hold the message loop for
// as long as the program runs.
void receiveBounded(HWND control) {
    CommObject* o = findCommObject(control);
    o->port.receiveContinues = 0;
    KillTimer(control, kReceiveContinuationTimerId);
    COMSTAT stat;
    reportCommErrors(control, queryPort(o, &stat));
    if (!(o = findCommObject(control)) || !o->port.portOpen) return;
    UINT waiting = stat.cbInQue;
    // A full queue's count is a floor: the device may hold much more, so the call
    // reads on past it up to its budget. Otherwise it takes what was queued when it
    // began, and what arrives meanwhile waits for the next turn.
    uint32_t budget = queueFull(o, waiting) ? kCallBudget : waiting;
    DWORD deadline = deadlineAfter(static_cast<int32_t>(kCallMs));
    // The clock is read every few chunks: a chunk takes microseconds.
    unsigned chunks = 0;
    while (waiting > 0 && budget > 0) {
        uint8_t chunk[kChunk + 1] = {};
        int16_t n = readChunk(control, chunk, static_cast<int16_t>(std::min<UINT>(waiting, kChunk)), &stat);
        if (!(o = findCommObject(control)) || n == 0) return;
        waiting = stat.cbInQue;
        budget -= std::min<uint32_t>(budget, static_cast<uint32_t>(n));
        if (o->modem.redialBusy) mirrorForLookup(control, o, chunk, n);
        printToTerminal(control, chunk, n);
        if (!(o = findCommObject(control)) || !o->port.portOpen) return;
        if (++chunks % 8 == 0 && deadlinePassed(deadline)) break;
    }
    continueReceiveLater(o);
}

}  // namespace

void receiveLoop(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o || !o->port.portOpen) return;
    // The chunks' capture bytes go to the file together when the call ends.
    flag16 outer = o->capture.captureHolding;
    o->capture.captureHolding = 1;
    receiveBounded(control);
    if (!(o = findCommObject(control))) return;
    o->capture.captureHolding = outer;
    if (!outer) flushCapture(o);
}

void sendWithEcho(HWND control, const uint8_t* bytes, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o || !bytes || count <= 0) return;
    if (o->port.portOpen) {
        if (writeFailed(WriteComm(o->port.commId, bytes, count), count)) reportCommErrorsNow(control);
        else updateLatches(control);
        if (!(o = findCommObject(control))) return;
    }
    if (o->port.echo) printToTerminal(control, bytes, count);
}

bool receiveEventCheck(HWND control, const COMSTAT& stat, bool polling) {
    CommObject* o = findCommObject(control);
    if (!o) return false;
    if (o->port.rThreshold == 0 || stat.cbInQue < static_cast<UINT>(std::max<int16_t>(o->port.rThreshold, 0)))
        return true;
    if (polling) {
        if (o->port.receiveLatched) return true;
        o->port.receiveLatched = 1;
    }
    deliverEvent(control, evReceive);
    return IsWindow(control);
}

bool sendEventCheck(HWND control, const COMSTAT& stat, bool polling) {
    CommObject* o = findCommObject(control);
    if (!o) return false;
    if (o->port.sThreshold <= 0 || static_cast<int32_t>(stat.cbOutQue) > o->port.sThreshold) return true;
    if (polling) {
        if (o->port.sendLatched) return true;
        o->port.sendLatched = 1;
    }
    deliverEvent(control, evSend);
    return IsWindow(control);
}

}  // namespace orvobj

using orvobj::reportCommErrorsNow, orvobj::updateLatches, orvobj::writeFailed;

ORVAPI void OUTPUT(HWND control, const char* buffer, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o || !o->port.portOpen || !buffer || count <= 0) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    if (o->port.echo) {
        printToTerminal(control, bytes, count);
        if (!(o = findCommObject(control)) || !o->port.portOpen) return;
    }
    if (writeFailed(WriteComm(o->port.commId, bytes, count), count)) reportCommErrorsNow(control);
    else updateLatches(control);
}

ORVAPI int16_t COMOUTPUT(HWND control, const char* buffer, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o || !o->port.portOpen || !buffer || count <= 0) return 0;
    int16_t written = WriteComm(o->port.commId, buffer, count);
    if (writeFailed(written, count)) {
        reportCommErrorsNow(control);
        return static_cast<int16_t>(written < 0 ? -written : written);
    }
    updateLatches(control);
    return written;
}
