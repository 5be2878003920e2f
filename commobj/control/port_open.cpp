// Opening and closing a control's port, the device state it hands the driver, arming
// arrival detection, and the port properties whose setters apply or re-arm.
#include <cstdio>

#include "library_internal.h"
#include "port.h"
#include "../record/property_access.h"
#include "orvplat/win.h"

namespace orvobj {

namespace {

// The polling timer's id on the control window.
constexpr UINT kPollTimerId = 1;

// Only the upper end is clamped: 70000 gives 65535, while a negative value keeps its low 16 bits,
// so -1 gives 65535 and -65536 gives 0.
UINT limit16(int32_t v) { return v > 65535 ? 65535 : static_cast<UINT>(v & 0xFFFF); }

// Rebuilds the driver's settings from the stored port fields, so a setter only stores its value
// and calls applyPortState. A running transfer suppresses CTS and XON/XOFF here but leaves the
// stored handshaking alone, so the next apply after the transfer brings them back.
void fillDcb(const CommObject* o, DCB* d) {
    bool transfer = o->transfer.transferDirection != 0;
    bool replace = o->port.parityReplace != -1;
    d->Id = static_cast<BYTE>(o->port.commId & 0xFF);
    // Passed on unconverted: the field holds a plain rate such as 2400, or one of the 0xFFxx codes
    // the settings text stores for 4800 and up.
    d->BaudRate = o->port.baudRate;
    d->ByteSize = static_cast<BYTE>(o->port.dataBits);
    d->Parity = static_cast<BYTE>(o->port.parity);
    d->StopBits = static_cast<BYTE>(o->port.stopBits);
    d->RlsTimeout = limit16(o->port.cdTimeout);
    d->CtsTimeout = limit16(o->port.ctsTimeout);
    d->DsrTimeout = limit16(o->port.dsrTimeout);
    d->fBinary = 1;
    d->fRtsDisable = o->port.rtsEnable == 0;
    d->fParity = replace;
    // The transfer server runs its protocols without flow control.
    d->fOutxCtsFlow = (o->port.handshaking & 2) && !transfer;
    // DSR flow has no handshaking bit: a non-zero timeout switches it on, and a transfer does not
    // switch it off.
    d->fOutxDsrFlow = o->port.dsrTimeout != 0;
    d->fDummy = 0;
    d->fDtrDisable = o->port.dtrEnable == 0;
    d->fOutX = (o->port.handshaking & 1) && !transfer;
    d->fInX = d->fOutX;
    d->fPeChar = replace;
    d->fNull = o->port.nullDiscard != 0;
    d->fChEvt = 0;
    d->fDtrflow = 0;
    d->fRtsflow = o->port.rtsEnable & 1;
    d->fDummy2 = 0;
    d->XonChar = 0x11;
    d->XoffChar = 0x13;
    d->XonLim = static_cast<UINT>(o->port.inBufferSize / 4);
    d->XoffLim = static_cast<UINT>(o->port.inBufferSize / 4);
    d->PeChar = static_cast<char>(o->port.parityReplace & 0xFF);
    d->EofChar = 0x1A;
    d->EvtChar = 0;
    d->TxDelay = 0;
}

// Marks the port open before applying and arming, because applyPortState and armNotification both
// return at once while portOpen is 0. Returns 0 only when OpenComm fails.
int16_t openPort(CommObject* o) {
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", o->port.portNumber);
    // The far side learns the screen's size (a program's pty, telnet's window size),
    // and a program what terminal it talks to.
    SetCommOpenTerminal(o->terminal.emulation == kXtermEmulation ? "xterm" : nullptr, o->screen.rows,
                        o->screen.columns);
    o->port.commId = OpenComm(name, static_cast<UINT>(o->port.inBufferSize), static_cast<UINT>(o->port.outBufferSize));
    if (o->port.commId < 0) return 0;
    o->port.portOpen = 1;
    if (applyPortState(o) != 0) return 1;  // open, but neither armed nor watching events
    armNotification(o);
    SetCommEventMask(o->port.commId, kLineEventMask);
    return 1;
}

// Discards both queues instead of waiting for output to drain, so unsent bytes are lost. The
// polling timer is not stopped here; onPollTimer returns early while the port is closed.
int16_t closePort(CommObject* o) {
    FlushComm(o->port.commId, 0);
    FlushComm(o->port.commId, 1);
    EscapeCommFunction(o->port.commId, ECF_CLRDTR);
    EnableCommNotification(o->port.commId, 0, -1, -1);
    CloseComm(o->port.commId);
    o->port.commId = -1;
    o->port.portOpen = 0;
    return 1;
}

// Setters whose follow-up is applying the port state.
template <typename G, typename T>
int16_t setAndApply(HWND control, G CommObject::*group, T G::*field, T value) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    // Stored before applying because fillDcb reads the record. A value the driver refuses stays
    // stored and goes out again with the next apply.
    fieldOf(o, group, field) = value;
    return applyPortState(o);
}

// The result is armNotification's, so 1 means armed and 0 an unknown control, a closed port or a
// timer that could not be set. On a closed port the value waits for openPort to arm.
template <typename G, typename T>
int16_t setAndArm(HWND control, G CommObject::*group, T G::*field, T value) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    fieldOf(o, group, field) = value;
    return armNotification(o);
}

// Thresholds: a negative value leaves the old one; the notification is re-armed
// either way.
int16_t setThresholdAndArm(HWND control, PortState CommObject::*group, int16_t PortState::*field, int16_t value) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    if (value >= 0) fieldOf(o, group, field) = value;
    return armNotification(o);
}

// DTR and RTS: the state, then the line itself while the port is open.
int16_t setLine(HWND control, PortState CommObject::*group, flag16 PortState::*field, int16_t on, int16_t raise,
                int16_t lower) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    fieldOf(o, group, field) = on;
    // With the port closed the result is the requested value itself; the driver gets it from
    // fillDcb at the next open.
    if (!o->port.portOpen) return on;
    // The device state goes first so that its RTS and DTR disable flags already agree with the
    // line change; its result is dropped in favour of the escape call's.
    applyPortState(o);
    return static_cast<int16_t>(EscapeCommFunction(o->port.commId, on ? raise : lower));
}

}  // namespace

// A closed port counts as success, so setters may run at any time and the stored fields take
// effect when openPort calls this.
int16_t applyPortState(CommObject* o) {
    if (!o || !o->port.portOpen) return 0;
    DCB dcb{};
    GetCommState(o->port.commId, &dcb);
    fillDcb(o, &dcb);
    return SetCommState(&dcb) < 0 ? kInvalidPropertyValue : 0;
}

// Chooses between driver notifications and the polling timer, and runs again after a handled
// receive notification or a re-arming setter. Returns 1 when one of the two is in place.
int16_t armNotification(CommObject* o) {
    if (!o || !o->port.portOpen) return 0;
    // Automatic processing must wake on a single byte. The caller's threshold is overwritten, so
    // GETRTHRESHOLD then reports 1, even after processing is switched off.
    if (processesReceived(o->port.autoProcess)) o->port.rThreshold = 1;
    if (o->port.notification == 1) {
        // 0 means off in the record but -1 does for the driver: thresholds 0 and 10 are passed as
        // -1 and 10.
        int16_t in = o->port.rThreshold ? o->port.rThreshold : -1;
        int16_t out = o->port.sThreshold ? o->port.sThreshold : -1;
        if (!EnableCommNotification(o->port.commId, o->window, in, out)) o->port.notification = 0;
    }
    // Tested again, not joined by an else, because a refused notification has just cleared the
    // flag and must fall through to the timer.
    if (o->port.notification == 1) {
        WakeTimerOnCommInput(o->port.commId, 0, 0);
        return 1;
    }
    if (o->port.timerId) KillTimer(o->window, static_cast<UINT>(o->port.timerId));
    o->port.timerId = static_cast<int16_t>(
        SetTimer(o->window, kPollTimerId, static_cast<UINT>(o->port.pollInterval & 0xFFFF), nullptr));
    // The poll keeps its interval when the line is quiet; arriving bytes bring it
    // forward, so a typed key's echo does not wait for the interval to end.
    if (o->port.timerId) WakeTimerOnCommInput(o->port.commId, o->window, static_cast<UINT>(o->port.timerId));
    return o->port.timerId ? 1 : 0;
}

}  // namespace orvobj

using orvobj::CommObject, orvobj::PortState, orvobj::closePort, orvobj::findCommObject;
using orvobj::getField, orvobj::openPort, orvobj::setAndApply, orvobj::setAndArm, orvobj::setLine;
using orvobj::setThresholdAndArm;

// Asking for the state the port is already in does nothing and returns 1; 0 means an unknown
// control or a failed open.
ORVAPI int16_t SETPORTOPEN(HWND control, int16_t open) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    if (open && !o->port.portOpen) return openPort(o);
    if (!open && o->port.portOpen) return closePort(o);
    return 1;
}

ORVAPI int16_t GETPORTOPEN(HWND c) { return getField(c, &CommObject::port, &PortState::portOpen); }
ORVAPI int32_t GETCARRIERTIMEOUT(HWND c) { return getField(c, &CommObject::port, &PortState::cdTimeout); }
ORVAPI int16_t SETCARRIERTIMEOUT(HWND c, int32_t v) {
    return setAndApply(c, &CommObject::port, &PortState::cdTimeout, v);
}
ORVAPI int32_t GETCTSTIMEOUT(HWND c) { return getField(c, &CommObject::port, &PortState::ctsTimeout); }
ORVAPI int16_t SETCTSTIMEOUT(HWND c, int32_t v) { return setAndApply(c, &CommObject::port, &PortState::ctsTimeout, v); }
ORVAPI int32_t GETDSRTIMEOUT(HWND c) { return getField(c, &CommObject::port, &PortState::dsrTimeout); }
ORVAPI int16_t SETDSRTIMEOUT(HWND c, int32_t v) { return setAndApply(c, &CommObject::port, &PortState::dsrTimeout, v); }
ORVAPI int16_t GETHANDSHAKING(HWND c) { return getField(c, &CommObject::port, &PortState::handshaking); }
ORVAPI int16_t SETHANDSHAKING(HWND c, int16_t v) {
    return setAndApply(c, &CommObject::port, &PortState::handshaking, v);
}
ORVAPI int16_t GETDISCARDNULLS(HWND c) { return getField(c, &CommObject::port, &PortState::nullDiscard); }
ORVAPI int16_t SETDISCARDNULLS(HWND c, int16_t v) {
    return setAndApply(c, &CommObject::port, &PortState::nullDiscard, v);
}
ORVAPI int16_t GETPARITYREPLACE(HWND c) { return getField(c, &CommObject::port, &PortState::parityReplace); }
// Every negative value becomes -1, the one value fillDcb reads as off: -5 stores -1, while 63
// turns replacement on with a question mark.
ORVAPI int16_t SETPARITYREPLACE(HWND c, int16_t v) {
    return setAndApply(c, &CommObject::port, &PortState::parityReplace, static_cast<int16_t>(v < 0 ? -1 : v));
}
ORVAPI int16_t SETINPUTDRIVERTIMEOUT(HWND c, int32_t v) {
    return setAndApply(c, &CommObject::port, &PortState::driverInputTimeout, v);
}
ORVAPI int16_t GETDTR(HWND c) { return getField(c, &CommObject::port, &PortState::dtrEnable); }
ORVAPI int16_t SETDTR(HWND c, int16_t v) {
    return setLine(c, &CommObject::port, &PortState::dtrEnable, v, ECF_SETDTR, ECF_CLRDTR);
}
ORVAPI int16_t GETRTS(HWND c) { return getField(c, &CommObject::port, &PortState::rtsEnable); }
ORVAPI int16_t SETRTS(HWND c, int16_t v) {
    return setLine(c, &CommObject::port, &PortState::rtsEnable, v, ECF_SETRTS, ECF_CLRRTS);
}

ORVAPI int32_t GETINTERVAL(HWND c) { return getField(c, &CommObject::port, &PortState::pollInterval); }
ORVAPI int16_t SETINTERVAL(HWND c, int32_t v) { return setAndArm(c, &CommObject::port, &PortState::pollInterval, v); }
ORVAPI int16_t GETAUTOPROCESS(HWND c) { return getField(c, &CommObject::port, &PortState::autoProcess); }
ORVAPI int16_t SETAUTOPROCESS(HWND c, int16_t v) { return setAndArm(c, &CommObject::port, &PortState::autoProcess, v); }
ORVAPI int16_t GETRTHRESHOLD(HWND c) { return getField(c, &CommObject::port, &PortState::rThreshold); }
ORVAPI int16_t SETRTHRESHOLD(HWND c, int16_t v) {
    return setThresholdAndArm(c, &CommObject::port, &PortState::rThreshold, v);
}
ORVAPI int16_t GETSTHRESHOLD(HWND c) { return getField(c, &CommObject::port, &PortState::sThreshold); }
ORVAPI int16_t SETSTHRESHOLD(HWND c, int16_t v) {
    return setThresholdAndArm(c, &CommObject::port, &PortState::sThreshold, v);
}
