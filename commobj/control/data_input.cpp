// The client's direct input, queue clearing and flushing, and the idle step on which
// every wait loop of the library rests.
#include <algorithm>

#include "../record/comm_object.h"
#include "library_internal.h"
#include "orvplat/win.h"
#include "port.h"

namespace orvobj {

namespace {

// Idle steps that found nothing to do wait this long at most for something to come,
// so that a wait loop does not spin.
constexpr DWORD kIdleWaitMs = 10;
constexpr int kMostMessagesPerStep = 64;

struct WaitScope {
    HWND control;
    explicit WaitScope(HWND c) : control(c) {
        if (CommObject* o = findCommObject(control)) o->modem.waitDepth++;
    }
    ~WaitScope() {
        if (CommObject* o = findCommObject(control)) o->modem.waitDepth--;
    }
};

void clearQueue(HWND control, int16_t queue) {
    CommObject* o = findCommObject(control);
    if (!o || !o->port.portOpen) return;
    if (FlushComm(o->port.commId, queue) != 0) reportCommErrorsNow(control);
    else updateLatches(control);
}

int16_t flushQueue(HWND control, int32_t limit, bool receive) {
    if (!findCommObject(control)) return 0;
    DWORD deadline = deadlineAfter(limit);
    WaitScope wait(control);
    for (;;) {
        CommObject* o = findCommObject(control);
        if (!o) return 0;
        COMSTAT stat;
        UINT bits = queryPort(o, &stat);
        reportCommErrors(control, bits);
        if ((receive ? stat.cbInQue : stat.cbOutQue) == 0) return 1;
        idleStep(control);
        if (deadlinePassed(deadline)) return 0;
    }
}

}  // namespace

DWORD deadlineAfter(int32_t ms) { return GetTickCount() + static_cast<DWORD>(ms); }

// Compared as a signed distance, so that a deadline beyond the tick count's wrap is
// not taken as passed at once.
bool deadlinePassed(DWORD deadline) { return static_cast<int32_t>(GetTickCount() - deadline) >= 0; }

void idleStep(HWND control) {
    WaitScope wait(control);
    CommObject* o = findCommObject(control);
    if (o && o->client.idleProc) {
        o->client.idleProc();
        return;
    }
    MSG msg;
    bool any = false;
    // Bounded in count and time, so that a wait sees its deadline even while a flood
    // of data keeps messages coming.
    DWORD end = deadlineAfter(kIdleWaitMs);
    for (int taken = 0;
         taken < kMostMessagesPerStep && !(any && deadlinePassed(end)) && PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
         ++taken) {
        any = true;
        if (msg.message == WM_QUIT) {
            // Leave the quit for the client's own loop.
            PostQuitMessage(static_cast<int16_t>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    if (!any) WaitMessageFor(kIdleWaitMs);
}

}  // namespace orvobj

using orvobj::CommObject, orvobj::WaitScope, orvobj::clearQueue, orvobj::deadlineAfter;
using orvobj::deadlinePassed, orvobj::findCommObject, orvobj::flushQueue, orvobj::idleStep;
using orvobj::printToTerminal, orvobj::queryPort, orvobj::reportCommErrors;
using orvobj::reportCommErrorsNow, orvobj::updateLatches;

ORVAPI COMMIDLEPROC SETIDLELOOP(HWND control, COMMIDLEPROC proc) {
    CommObject* o = findCommObject(control);
    if (!o) return nullptr;
    o->client.idleProc = proc;
    return proc;
}

ORVAPI int16_t GETINPUT(HWND control, char* buffer, int16_t maximum) {
    CommObject* o = findCommObject(control);
    if (!o || !buffer || maximum <= 0 || o->modem.waitDepth > 0 || !o->port.portOpen) return 0;
    COMSTAT stat;
    reportCommErrors(control, queryPort(o, &stat));
    if (!(o = findCommObject(control)) || !o->port.portOpen) return 0;
    UINT n = std::min<UINT>(stat.cbInQue, static_cast<UINT>(std::max<int16_t>(o->port.inBufferSize, 0)));
    n = std::min<UINT>(n, static_cast<UINT>(maximum));
    if (n == 0) return 0;
    // Fewer bytes than counted are still the bytes taken off the queue: dropping them
    // would lose them.
    int16_t result = std::max<int16_t>(ReadComm(o->port.commId, buffer, static_cast<int16_t>(n)), 0);
    if (o->port.inputEcho) printToTerminal(control, reinterpret_cast<const uint8_t*>(buffer), result);
    reportCommErrorsNow(control);
    if (IsWindow(control)) updateLatches(control);
    return result;
}

// Reads one line: up to a carriage return, the time limit, or maximum - 1 characters,
// so that the terminating NUL always fits the caller's buffer of maximum bytes. The
// carriage return ends the line and line feeds are dropped; neither is stored.
ORVAPI int16_t GETLINEINPUT(HWND control, char* buffer, int16_t maximum) {
    CommObject* o = findCommObject(control);
    if (!o || !buffer || maximum <= 0) return 0;
    buffer[0] = 0;
    int16_t count = 0;
    {
        WaitScope wait(control);
        DWORD deadline = deadlineAfter(o->port.driverInputTimeout);
        while (count < maximum - 1) {
            o = findCommObject(control);
            if (!o) break;
            uint8_t b = 0;
            if (o->port.portOpen && ReadComm(o->port.commId, &b, 1) == 1) {
                if (o->port.inputEcho) printToTerminal(control, &b, 1);
                if (b == '\r') break;
                if (b != '\n') buffer[count++] = static_cast<char>(b);
                continue;
            }
            if (deadlinePassed(deadline)) break;
            idleStep(control);
        }
    }
    buffer[count] = 0;
    return count;
}

ORVAPI void CLEARINPUTBUFFER(HWND control) { clearQueue(control, 1); }
ORVAPI void CLEAROUTPUTBUFFER(HWND control) { clearQueue(control, 0); }
ORVAPI int16_t FLUSHINPUTBUFFER(HWND control, int32_t limit) { return flushQueue(control, limit, true); }
ORVAPI int16_t FLUSHOUTPUTBUFFER(HWND control, int32_t limit) { return flushQueue(control, limit, false); }
