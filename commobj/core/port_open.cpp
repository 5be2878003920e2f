// Opening and closing a control's port, the device state it hands the driver, arming
// arrival detection, and the port properties whose setters apply or re-arm.
#include <cstdio>

#include "library_internal.h"
#include "port.h"
#include "property_access.h"
#include "orvplat/win.h"

namespace {

// The polling timer's id on the control window.
constexpr UINT kPollTimerId = 1;

UINT limit16(int32_t v) { return v > 65535 ? 65535 : static_cast<UINT>(v & 0xFFFF); }

void fillDcb(const CommObject* o, DCB* d) {
    bool transfer = o->transferDirection != 0;
    bool replace = o->parityReplace != -1;
    d->Id = static_cast<BYTE>(o->commId & 0xFF);
    d->BaudRate = o->baudRate;
    d->ByteSize = static_cast<BYTE>(o->dataBits);
    d->Parity = static_cast<BYTE>(o->parity);
    d->StopBits = static_cast<BYTE>(o->stopBits);
    d->RlsTimeout = limit16(o->cdTimeout);
    d->CtsTimeout = limit16(o->ctsTimeout);
    d->DsrTimeout = limit16(o->dsrTimeout);
    d->fBinary = 1;
    d->fRtsDisable = o->rtsEnable == 0;
    d->fParity = replace;
    // The transfer server runs its protocols without flow control.
    d->fOutxCtsFlow = (o->handshaking & 2) && !transfer;
    d->fOutxDsrFlow = o->dsrTimeout != 0;
    d->fDummy = 0;
    d->fDtrDisable = o->dtrEnable == 0;
    d->fOutX = (o->handshaking & 1) && !transfer;
    d->fInX = d->fOutX;
    d->fPeChar = replace;
    d->fNull = o->nullDiscard != 0;
    d->fChEvt = 0;
    d->fDtrflow = 0;
    d->fRtsflow = o->rtsEnable & 1;
    d->fDummy2 = 0;
    d->XonChar = 0x11;
    d->XoffChar = 0x13;
    d->XonLim = static_cast<UINT>(o->inBufferSize / 4);
    d->XoffLim = static_cast<UINT>(o->inBufferSize / 4);
    d->PeChar = static_cast<char>(o->parityReplace & 0xFF);
    d->EofChar = 0x1A;
    d->EvtChar = 0;
    d->TxDelay = 0;
}

int16_t openPort(CommObject* o) {
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", o->portNumber);
    // The far side learns the screen's size (a program's pty, telnet's window size),
    // and a program what terminal it talks to.
    SetCommOpenTerminal(o->emulation == kXtermEmulation ? "xterm" : nullptr, o->rows, o->columns);
    o->commId = OpenComm(name, static_cast<UINT>(o->inBufferSize), static_cast<UINT>(o->outBufferSize));
    if (o->commId < 0) return 0;
    o->portOpen = 1;
    if (applyPortState(o) != 0) return 1;  // open, but neither armed nor watching events
    armNotification(o);
    SetCommEventMask(o->commId, kLineEventMask);
    return 1;
}

int16_t closePort(CommObject* o) {
    FlushComm(o->commId, 0);
    FlushComm(o->commId, 1);
    EscapeCommFunction(o->commId, ECF_CLRDTR);
    EnableCommNotification(o->commId, 0, -1, -1);
    CloseComm(o->commId);
    o->commId = -1;
    o->portOpen = 0;
    return 1;
}

// Setters whose follow-up is applying the port state.
template <typename T>
int16_t setAndApply(HWND control, T CommObject::*field, T value) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    o->*field = value;
    return applyPortState(o);
}

template <typename T>
int16_t setAndArm(HWND control, T CommObject::*field, T value) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    o->*field = value;
    return armNotification(o);
}

// Thresholds: a negative value leaves the old one; the notification is re-armed
// either way.
int16_t setThresholdAndArm(HWND control, int16_t CommObject::*field, int16_t value) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    if (value >= 0) o->*field = value;
    return armNotification(o);
}

// DTR and RTS: the state, then the line itself while the port is open.
int16_t setLine(HWND control, flag16 CommObject::*field, int16_t on, int16_t raise, int16_t lower) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    o->*field = on;
    if (!o->portOpen) return on;
    applyPortState(o);
    return static_cast<int16_t>(EscapeCommFunction(o->commId, on ? raise : lower));
}

}  // namespace

int16_t applyPortState(CommObject* o) {
    if (!o || !o->portOpen) return 0;
    DCB dcb{};
    GetCommState(o->commId, &dcb);
    fillDcb(o, &dcb);
    return SetCommState(&dcb) < 0 ? kInvalidPropertyValue : 0;
}

int16_t armNotification(CommObject* o) {
    if (!o || !o->portOpen) return 0;
    if (processesReceived(o->autoProcess)) o->rThreshold = 1;
    if (o->notification == 1) {
        int16_t in = o->rThreshold ? o->rThreshold : -1;
        int16_t out = o->sThreshold ? o->sThreshold : -1;
        if (!EnableCommNotification(o->commId, o->window, in, out)) o->notification = 0;
    }
    if (o->notification == 1) {
        WakeTimerOnCommInput(o->commId, 0, 0);
        return 1;
    }
    if (o->timerId) KillTimer(o->window, static_cast<UINT>(o->timerId));
    o->timerId = static_cast<int16_t>(SetTimer(o->window, kPollTimerId, static_cast<UINT>(o->pollInterval & 0xFFFF), nullptr));
    // The poll keeps its interval when the line is quiet; arriving bytes bring it
    // forward, so a typed key's echo does not wait for the interval to end.
    if (o->timerId) WakeTimerOnCommInput(o->commId, o->window, static_cast<UINT>(o->timerId));
    return o->timerId ? 1 : 0;
}

ORVAPI int16_t SETPORTOPEN(HWND control, int16_t open) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    if (open && !o->portOpen) return openPort(o);
    if (!open && o->portOpen) return closePort(o);
    return 1;
}

ORVAPI int16_t GETPORTOPEN(HWND c) { return getField(c, &CommObject::portOpen); }
ORVAPI int32_t GETCARRIERTIMEOUT(HWND c) { return getField(c, &CommObject::cdTimeout); }
ORVAPI int16_t SETCARRIERTIMEOUT(HWND c, int32_t v) { return setAndApply(c, &CommObject::cdTimeout, v); }
ORVAPI int32_t GETCTSTIMEOUT(HWND c) { return getField(c, &CommObject::ctsTimeout); }
ORVAPI int16_t SETCTSTIMEOUT(HWND c, int32_t v) { return setAndApply(c, &CommObject::ctsTimeout, v); }
ORVAPI int32_t GETDSRTIMEOUT(HWND c) { return getField(c, &CommObject::dsrTimeout); }
ORVAPI int16_t SETDSRTIMEOUT(HWND c, int32_t v) { return setAndApply(c, &CommObject::dsrTimeout, v); }
ORVAPI int16_t GETHANDSHAKING(HWND c) { return getField(c, &CommObject::handshaking); }
ORVAPI int16_t SETHANDSHAKING(HWND c, int16_t v) { return setAndApply(c, &CommObject::handshaking, v); }
ORVAPI int16_t GETDISCARDNULLS(HWND c) { return getField(c, &CommObject::nullDiscard); }
ORVAPI int16_t SETDISCARDNULLS(HWND c, int16_t v) { return setAndApply(c, &CommObject::nullDiscard, v); }
ORVAPI int16_t GETPARITYREPLACE(HWND c) { return getField(c, &CommObject::parityReplace); }
ORVAPI int16_t SETPARITYREPLACE(HWND c, int16_t v) {
    return setAndApply(c, &CommObject::parityReplace, static_cast<int16_t>(v < 0 ? -1 : v));
}
ORVAPI int16_t SETINPUTDRIVERTIMEOUT(HWND c, int32_t v) { return setAndApply(c, &CommObject::driverInputTimeout, v); }
ORVAPI int16_t GETDTR(HWND c) { return getField(c, &CommObject::dtrEnable); }
ORVAPI int16_t SETDTR(HWND c, int16_t v) { return setLine(c, &CommObject::dtrEnable, v, ECF_SETDTR, ECF_CLRDTR); }
ORVAPI int16_t GETRTS(HWND c) { return getField(c, &CommObject::rtsEnable); }
ORVAPI int16_t SETRTS(HWND c, int16_t v) { return setLine(c, &CommObject::rtsEnable, v, ECF_SETRTS, ECF_CLRRTS); }

ORVAPI int32_t GETINTERVAL(HWND c) { return getField(c, &CommObject::pollInterval); }
ORVAPI int16_t SETINTERVAL(HWND c, int32_t v) { return setAndArm(c, &CommObject::pollInterval, v); }
ORVAPI int16_t GETAUTOPROCESS(HWND c) { return getField(c, &CommObject::autoProcess); }
ORVAPI int16_t SETAUTOPROCESS(HWND c, int16_t v) { return setAndArm(c, &CommObject::autoProcess, v); }
ORVAPI int16_t GETRTHRESHOLD(HWND c) { return getField(c, &CommObject::rThreshold); }
ORVAPI int16_t SETRTHRESHOLD(HWND c, int16_t v) { return setThresholdAndArm(c, &CommObject::rThreshold, v); }
ORVAPI int16_t GETSTHRESHOLD(HWND c) { return getField(c, &CommObject::sThreshold); }
ORVAPI int16_t SETSTHRESHOLD(HWND c, int16_t v) { return setThresholdAndArm(c, &CommObject::sThreshold, v); }
