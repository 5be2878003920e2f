#include "frame/port_services.h"

#include <orvplat/comm.h>
#include <orvplat/win.h>

#include <algorithm>

namespace orv::xfer {
namespace {

constexpr const char* kWaitClass = "OrvXferPortWait";
// How long one idle step may sleep: with the driver's notification a received byte ends
// the step at once, so this bounds only how late a deadline is seen; without it, it is
// the polling interval.
constexpr DWORD kArmedSliceMs = 50;
constexpr DWORD kPollSliceMs = 2;

LRESULT waitWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMNOTIFY) return 0;  // its only job is to make the wait return
    return DefWindowProc(hwnd, message, wParam, lParam);
}

bool passed(uint32_t deadline) { return GetTickCount() >= deadline; }

COMSTAT queues(PortLink& link);

// One idle step of a wait: run the messages, then sleep until something may have
// happened or the deadline comes. A read wait looks at the queue once more before it
// sleeps: the pump may just have taken the notification of bytes that arrived since
// the last read, and the driver does not notify twice for the same bytes.
void idleStep(PortLink& link, uint32_t deadline, bool forInput = false) {
    portPump(link);
    if (forInput && queues(link).cbInQue > 0) return;
    uint32_t now = GetTickCount();
    if (now >= deadline) return;
    if (!link.waitWindow) armPortWaits(link);
    DWORD slice = link.waitWindow ? kArmedSliceMs : kPollSliceMs;
    WaitMessageFor(std::min<DWORD>(deadline - now, slice));
}

COMSTAT queues(PortLink& link) {
    COMSTAT stat{};
    GetCommError(link.commId, &stat);
    return stat;
}

// Table entries: the context is the link.
int readByteEntry(void* c, uint16_t t) { return portReadByte(portLinkOf(c), t); }
int sendByteEntry(void* c, uint16_t b) { return portSendByte(portLinkOf(c), b); }
int readBytesEntry(void* c, uint8_t* b, int max, uint16_t t) { return portReadBytes(portLinkOf(c), b, max, t); }
int sendBytesEntry(void* c, const uint8_t* b, int n) { return portSendBytes(portLinkOf(c), b, n); }
void drainEntry(void* c) { portDrain(portLinkOf(c)); }
void sleepEntry(void* c, uint16_t ms) { portSleep(portLinkOf(c), ms); }
int inputWaitingEntry(void* c) { return portInputWaiting(portLinkOf(c)); }
void waitInputEntry(void* c, uint16_t ms) { portWaitInput(portLinkOf(c), ms); }
void flushTransmitEntry(void* c) { portFlushTransmit(portLinkOf(c)); }
void flushReceiveEntry(void* c) { portFlushReceive(portLinkOf(c)); }
void setBreakEntry(void* c, int on) { portSetBreak(portLinkOf(c), on); }
void pumpEntry(void* c) { portPump(portLinkOf(c)); }
int cancelledEntry(void* c) { return portLinkOf(c).cancelFlag != 0 ? 1 : 0; }
int lineGoneEntry(void* c) { return portLineGone(portLinkOf(c)) ? 1 : 0; }
uint32_t ticksEntry(void*) { return GetTickCount(); }

}  // namespace

uint32_t deadlineAfter(uint32_t now, uint32_t ms) { return ms > 0xFFFFFFFFu - now ? 0xFFFFFFFFu : now + ms; }

void fillPortServices(LineServices& s, PortLink& link) {
    s.context = &link;
    s.readByte = readByteEntry;
    s.sendByte = sendByteEntry;
    s.readBytes = readBytesEntry;
    s.sendBytes = sendBytesEntry;
    s.drain = drainEntry;
    s.sleepMs = sleepEntry;
    s.inputWaiting = inputWaitingEntry;
    s.waitInput = waitInputEntry;
    s.flushTransmit = flushTransmitEntry;
    s.flushReceive = flushReceiveEntry;
    s.setBreak = setBreakEntry;
    s.pump = pumpEntry;
    s.cancelled = cancelledEntry;
    s.lineGone = lineGoneEntry;
    s.ticks = ticksEntry;
}

bool armPortWaits(PortLink& link) {
    if (link.waitWindow) return true;
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = waitWindowProc;
        wc.lpszClassName = kWaitClass;
        registered = RegisterClass(&wc) != 0;
        if (!registered) return false;
    }
    HWND window = CreateWindow(kWaitClass, "", WS_POPUP, 0, 0, 0, 0, 0, 0, 0, nullptr);
    if (!window) return false;
    if (!EnableCommNotification(link.commId, window, 1, -1)) {
        DestroyWindow(window);
        return false;
    }
    link.waitWindow = window;
    return true;
}

void disarmPortWaits(PortLink& link) {
    if (!link.waitWindow) return;
    EnableCommNotification(link.commId, 0, -1, -1);
    DestroyWindow(link.waitWindow);
    link.waitWindow = 0;
}

int portReadBytes(PortLink& link, uint8_t* buffer, int max, uint16_t timeoutMs) {
    if (max <= 0) return 0;
    int16_t want = static_cast<int16_t>(std::min(max, 32767));
    uint32_t deadline = deadlineAfter(GetTickCount(), timeoutMs);
    for (;;) {
        if (link.cancelFlag) return -1;
        int16_t got = ReadComm(link.commId, buffer, want);
        if (got > 0) return got;
        if (got < 0) {
            GetCommError(link.commId, nullptr);  // clears the read error
            return -1;
        }
        if (passed(deadline) || portLineGone(link)) return -1;
        idleStep(link, deadline, true);
    }
}

int portReadByte(PortLink& link, uint16_t timeoutMs) {
    uint8_t byte = 0;
    return portReadBytes(link, &byte, 1, timeoutMs) == 1 ? byte : -1;
}

// Waits (at most 30 s) while more than 1024 bytes are queued; gives the room left below
// the mark plus one, which is how many single-byte sends would go without waiting.
static int roomToSend(PortLink& link, bool stopOnCancel) {
    COMSTAT stat = queues(link);
    if (stat.cbOutQue > static_cast<UINT>(kTransmitHighWater)) {
        uint32_t deadline = deadlineAfter(GetTickCount(), kSendWaitMs);
        while (stat.cbOutQue > static_cast<UINT>(kTransmitHighWater) && !passed(deadline)) {
            if (stopOnCancel && link.cancelFlag) return 0;
            if (portLineGone(link)) return stopOnCancel ? 0 : 1;
            idleStep(link, deadline);
            stat = queues(link);
        }
    }
    if (stat.cbOutQue > static_cast<UINT>(kTransmitHighWater)) return 1;  // waited long enough
    return kTransmitHighWater + 1 - static_cast<int>(stat.cbOutQue);
}

int portSendByte(PortLink& link, uint16_t byte) {
    roomToSend(link, false);
    uint8_t b = static_cast<uint8_t>(byte);
    if (WriteComm(link.commId, &b, 1) == 1) return 1;
    GetCommError(link.commId, nullptr);
    return 0;
}

int portSendBytes(PortLink& link, const uint8_t* data, int count) {
    int sent = 0;
    while (sent < count) {
        int room = roomToSend(link, true);
        if (room == 0) break;  // cancelled while the queue was full
        int16_t chunk = static_cast<int16_t>(std::min({count - sent, room, 32767}));
        int16_t put = WriteComm(link.commId, data + sent, chunk);
        if (put <= 0) {
            if (put < 0) sent += -put;
            GetCommError(link.commId, nullptr);
            break;
        }
        sent += put;
        if (put < chunk) {
            GetCommError(link.commId, nullptr);
            break;
        }
    }
    return sent;
}

void portDrain(PortLink& link) {
    uint32_t deadline = deadlineAfter(GetTickCount(), kDrainWaitMs);
    while (queues(link).cbOutQue > 0 && !passed(deadline)) {
        if (link.cancelFlag && !link.cleanupStage) return;
        idleStep(link, deadline);
    }
}

// A pause between tries: nothing to wait for once the line is gone.
void portSleep(PortLink& link, uint16_t ms) {
    uint32_t deadline = deadlineAfter(GetTickCount(), ms);
    while (!passed(deadline) && !portLineGone(link)) idleStep(link, deadline);
}

int portInputWaiting(PortLink& link) { return queues(link).cbInQue > 0 ? 1 : 0; }

void portWaitInput(PortLink& link, uint16_t ms) {
    uint32_t deadline = deadlineAfter(GetTickCount(), ms);
    while (!link.cancelFlag && queues(link).cbInQue == 0 && !passed(deadline) && !portLineGone(link))
        idleStep(link, deadline, true);
}

void portFlushTransmit(PortLink& link) { FlushComm(link.commId, 0); }

void portFlushReceive(PortLink& link) { FlushComm(link.commId, 1); }

void portSetBreak(PortLink& link, int on) {
    if (on) SetCommBreak(link.commId);
    else ClearCommBreak(link.commId);
    link.breakOn = on ? 1 : 0;
}

// The driver's hang-up, or carrier gone from a line that had it. A queue that still holds
// bytes is not gone yet: they were sent before the end and are read first.
bool portLineGone(PortLink& link) {
    COMSTAT stat{};
    GetCommError(link.commId, &stat);
    if (stat.cbInQue > 0) return false;
    if (CommHungUp(link.commId)) return true;
    const CommEventWord* word = SetCommEventMask(link.commId, 0);  // the server uses no events
    bool carrier = word && (word->modemStatus & MSR_RLSD);
    if (carrier) link.hadCarrier = true;
    return link.hadCarrier && !carrier;
}

void portPump(PortLink& link) {
    if (link.abortAsked && !link.cancelFlag && !link.cleanupStage) {
        uint32_t now = GetTickCount();
        if (now - link.abortLookedAt >= kAbortLookMs) {
            link.abortLookedAt = now;
            if (link.abortAsked(link.abortContext)) link.cancelFlag = 1;
        }
    }
    MSG msg{};
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            link.cancelFlag = 1;
            return;
        }
        if (link.dialog && link.dialogMessage && link.dialogMessage(link.dialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

}  // namespace orv::xfer
