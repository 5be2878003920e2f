// Driver errors and line events become client events; the line status exports.
#include "library_internal.h"
#include "port.h"
#include "orvplat/win.h"

namespace orvobj {

namespace {

struct ErrorEvent {
    UINT bit;
    int16_t code;
};
// In the order in which they are reported.
constexpr ErrorEvent kErrorEvents[] = {
    {CE_BREAK, errBreak},       {CE_CTSTO, errCtsTimeout}, {CE_DSRTO, errDsrTimeout},
    {CE_FRAME, errFraming},     {CE_OVERRUN, errOverrun},  {CE_RLSDTO, errCarrierTimeout},
    {CE_RXOVER, errRxOverflow}, {CE_RXPARITY, errParity},  {CE_TXFULL, errTxFull},
};

struct LineEvent {
    UINT bit;
    int16_t code;
};
// EV_ERR has no row here because it only says that some error occurred; checkLineEvents asks the
// driver which one. A break gives errBreak, the same code that CE_BREAK gives in the error table.
constexpr LineEvent kLineEvents[] = {
    {EV_CTS, evCts}, {EV_DSR, evDsr}, {EV_RLSD, evCarrier}, {EV_RINGTE, evRing}, {EV_BREAK, errBreak},
};

// Setting the same mask again leaves the chosen events as they were; the call is made for the
// event word it returns, which holds the modem status. Without that word all lines read as off.
BYTE modemLines(CommObject* o) {
    CommEventWord* word = SetCommEventMask(o->port.commId, kLineEventMask);
    return word ? word->modemStatus : 0;
}

}  // namespace

// GetCommError clears the errors it returns, so a caller that drops these bits loses the events
// they stand for.
UINT queryPort(CommObject* o, COMSTAT* stat) {
    *stat = COMSTAT{};
    if (!o->port.portOpen) return 0;
    return static_cast<UINT>(GetCommError(o->port.commId, stat));
}

// One event goes out per set bit, in table order: CE_FRAME | CE_BREAK gives errBreak, then
// errFraming.
void reportCommErrors(HWND control, UINT errorBits) {
    bool any = false;
    for (const ErrorEvent& e : kErrorEvents) {
        if (!(errorBits & e.bit)) continue;
        any = true;
        deliverEvent(control, e.code);
        if (!IsWindow(control)) return;
    }
    // From version 3.10 on, notification and the timer are re-armed after errors.
    if (any && GetVersion() >= 0x030A) armNotification(findCommObject(control));
}

void reportCommErrorsNow(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o || !o->port.portOpen) return;
    COMSTAT stat;
    reportCommErrors(control, queryPort(o, &stat));
}

void checkLineEvents(HWND control, int16_t commId) {
    CommObject* o = findCommObject(control);
    if (!o || !o->port.portOpen) return;
    // Reading clears these events in the driver, so the local copy is the only record of them
    // while the handlers run.
    UINT events = GetCommEventMask(commId, static_cast<int16_t>(kLineEventMask));
    for (const LineEvent& e : kLineEvents) {
        if (!(events & e.bit)) continue;
        deliverEvent(control, e.code);
        if (!IsWindow(control)) return;
    }
    if (events & EV_ERR) reportCommErrorsNow(control);
    // A handler may have destroyed the control or closed the port, so the record is looked up
    // again and the port number comes from it, not from the parameter.
    if (!(o = findCommObject(control)) || !o->port.portOpen) return;
    SetCommEventMask(o->port.commId, kLineEventMask);
}

}  // namespace orvobj

using orvobj::CommObject, orvobj::findCommObject, orvobj::kLineEventMask, orvobj::modemLines;

ORVAPI int16_t GETCARRIER(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o || !o->port.portOpen) return 0;
    return (modemLines(o) & MSR_RLSD) ? 1 : 0;
}

ORVAPI int16_t GETCTS(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o || !o->port.portOpen) return 0;
    return (modemLines(o) & MSR_CTS) ? 1 : 0;
}

ORVAPI int16_t GETDSR(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o || !o->port.portOpen) return 0;
    // DSR on gives -1, where GETCARRIER and GETCTS give 1.
    return (modemLines(o) & MSR_DSR) ? -1 : 0;
}

ORVAPI int16_t GETBREAK(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o || !o->port.portOpen) return 0;
    // The read clears the break flag, so a second call gives 0 until another break comes.
    // checkLineEvents takes the same flag, and whichever reads first gets it.
    UINT seen = GetCommEventMask(o->port.commId, static_cast<int16_t>(EV_BREAK));
    SetCommEventMask(o->port.commId, kLineEventMask);
    return (seen & EV_BREAK) ? 1 : 0;
}

namespace orvobj {

namespace {
int16_t queueCount(HWND control, bool receive) {
    CommObject* o = findCommObject(control);
    if (!o || !o->port.portOpen) return 0;
    COMSTAT stat;
    UINT bits = queryPort(o, &stat);
    reportCommErrors(control, bits);
    // The count was taken before the error events went out, so it does not reflect what a handler
    // read or sent meanwhile.
    return static_cast<int16_t>(receive ? stat.cbInQue : stat.cbOutQue);
}
}  // namespace

}  // namespace orvobj

using orvobj::queueCount, orvobj::reportCommErrorsNow;

ORVAPI int16_t GETINBUFFERCOUNT(HWND control) { return queueCount(control, true); }
ORVAPI int16_t GETOUTBUFFERCOUNT(HWND control) { return queueCount(control, false); }

ORVAPI void SETBREAK(HWND control, int16_t on) {
    CommObject* o = findCommObject(control);
    if (!o || !o->port.portOpen) return;
    int16_t r = on ? SetCommBreak(o->port.commId) : ClearCommBreak(o->port.commId);
    if (r != 0) reportCommErrorsNow(control);
}
