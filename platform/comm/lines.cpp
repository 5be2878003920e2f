// Modem lines, line errors and the driver's time limits. Serial devices are looked at
// with TIOCMGET snapshots and the device's error counters; a pty has neither, so a
// device without them counts as a cable with its lines wired on. A program port has
// CTS and DSR on, and carrier while its program runs.
#include <sys/ioctl.h>
#include <sys/wait.h>

#include "comm_port.h"
#include "scripted_device.h"

namespace orv::comm {
namespace {

BYTE serialLines(CommPort* port) {
    if (port->hungUp) return 0;
    int bits = 0;
    if (!port->linesReadable || ioctl(port->fd, TIOCMGET, &bits) != 0) return MSR_CTS | MSR_DSR | MSR_RLSD;
    BYTE msr = 0;
    if (bits & TIOCM_CTS) msr |= MSR_CTS;
    if (bits & TIOCM_DSR) msr |= MSR_DSR;
    if (bits & TIOCM_RI) msr |= MSR_RING;
    if (bits & TIOCM_CD) msr |= MSR_RLSD;
    return msr;
}

void serialCounters(CommPort* port) {
    if (!port->countsReadable || port->hungUp) return;
    serial_icounter_struct now{};
    if (ioctl(port->fd, TIOCGICOUNT, &now) != 0) return;
    const serial_icounter_struct& was = port->counts;
    if (now.frame != was.frame) port->errors |= CE_FRAME;
    if (now.parity != was.parity) port->errors |= CE_RXPARITY;
    if (now.overrun != was.overrun) port->errors |= CE_OVERRUN;
    if (now.buf_overrun != was.buf_overrun) port->errors |= CE_RXOVER;
    if (now.frame != was.frame || now.parity != was.parity || now.overrun != was.overrun)
        port->eventWord.events |= EV_ERR;
    if (now.brk != was.brk) {
        port->errors |= CE_BREAK;
        port->eventWord.events |= EV_BREAK;
    }
    port->counts = now;
}

void reapProgram(CommPort* port) {
    if (!port->running) return;
    int status = 0;
    if (waitpid(port->pid, &status, WNOHANG) == port->pid) port->running = false;
}

}  // namespace

BYTE currentLines(CommPort* port) {
    switch (port->kind) {
    case kindSerial: return serialLines(port);
    case kindProgram: return static_cast<BYTE>(MSR_CTS | MSR_DSR | (port->running && !port->hungUp ? MSR_RLSD : 0));
    case kindScripted: return port->script ? port->script->lines : 0;
    default: return 0;
    }
}

void noteLines(CommPort* port, BYTE before, BYTE after) {
    port->eventWord.modemStatus = after;
    BYTE changed = static_cast<BYTE>(before ^ after);
    UINT events = 0;
    if (changed & MSR_CTS) events |= EV_CTS;
    if (changed & MSR_DSR) events |= EV_DSR;
    if (changed & MSR_RLSD) events |= EV_RLSD;
    if ((changed & MSR_RING) && (after & MSR_RING)) events |= EV_RING;
    if ((changed & MSR_RING) && !(after & MSR_RING)) events |= EV_RINGTE;
    if (after & MSR_CTS) events |= EV_CTSS;
    if (after & MSR_DSR) events |= EV_DSRS;
    if (after & MSR_RLSD) events |= EV_RLSDS;
    if (changed) postEvents(port, events);
}

void refreshLines(CommPort* port, bool reap) {
    BYTE before = port->eventWord.modemStatus;
    if (port->kind == kindSerial) serialCounters(port);
    if (port->kind == kindProgram && reap) reapProgram(port);
    noteLines(port, before, currentLines(port));
}

// Sending held back by a missing line for longer than its time limit is an error,
// reported once per hold-up.
void checkTimeouts(CommPort* port, UINT pendingOut) {
    const struct {
        UINT limit;
        BYTE line;
        UINT error;
    } limits[3] = {
        {port->dcb.CtsTimeout, MSR_CTS, CE_CTSTO},
        {port->dcb.DsrTimeout, MSR_DSR, CE_DSRTO},
        {port->dcb.RlsTimeout, MSR_RLSD, CE_RLSDTO},
    };
    DWORD now = GetTickCount();
    for (int i = 0; i < 3; ++i) {
        bool held = pendingOut > 0 && limits[i].limit > 0 && !(port->eventWord.modemStatus & limits[i].line);
        if (!held) {
            port->heldSince[i] = 0;
            port->heldReported[i] = false;
            continue;
        }
        if (port->heldSince[i] == 0) port->heldSince[i] = now ? now : 1;
        if (!port->heldReported[i] && now - port->heldSince[i] >= limits[i].limit) {
            port->errors |= limits[i].error;
            port->heldReported[i] = true;
        }
    }
}

// DTR and RTS. A pty has no modem lines: the wanted state is kept all the same.
bool setLine(CommPort* port, int16_t function) {
    bool on = function == ECF_SETDTR || function == ECF_SETRTS;
    bool dtr = function == ECF_SETDTR || function == ECF_CLRDTR;
    (dtr ? port->dtr : port->rts) = on;
    if (port->kind == kindScripted) {
        scriptedLine(port, function);
        return true;
    }
    if (port->kind != kindSerial || port->hungUp) return port->kind == kindProgram;
    int bit = dtr ? TIOCM_DTR : TIOCM_RTS;
    if (ioctl(port->fd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) return true;
    return !port->linesReadable;
}

}  // namespace orv::comm
