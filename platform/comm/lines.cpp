// Modem lines and the driver's time limits. What the lines are is the kind's to say;
// the events their changes make are the driver's.
#include "../desktop/desktop.h"
#include "comm_port.h"

namespace orv::comm {

BYTE currentLines(CommPort* port) { return port->kind->lines(port, false); }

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
    if (changed && port->lent) desktop::lentPortLines(port->id, after);
}

// The kind's look comes first: a deep look may find the device gone, which posts its
// own change.
void refreshLines(CommPort* port, bool deep) {
    BYTE now = port->kind->lines(port, deep);
    noteLines(port, port->eventWord.modemStatus, now);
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
    DWORD now = 0;  // read only when a line holds sending back: the receive path asks here per chunk
    for (int i = 0; i < 3; ++i) {
        bool held = pendingOut > 0 && limits[i].limit > 0 && !(port->eventWord.modemStatus & limits[i].line);
        if (!held) {
            port->heldSince[i] = 0;
            port->heldReported[i] = false;
            continue;
        }
        if (now == 0) now = GetTickCount();
        if (port->heldSince[i] == 0) port->heldSince[i] = now ? now : 1;
        if (!port->heldReported[i] && now - port->heldSince[i] >= limits[i].limit) {
            port->errors |= limits[i].error;
            port->heldReported[i] = true;
        }
    }
}

// DTR and RTS: the wanted state is kept whether or not the device has the line.
bool setLine(CommPort* port, int16_t function) {
    bool on = function == ECF_SETDTR || function == ECF_SETRTS;
    bool dtr = function == ECF_SETDTR || function == ECF_CLRDTR;
    (dtr ? port->dtr : port->rts) = on;
    return port->kind->setLine(port, function);
}

}  // namespace orv::comm
