// Port kinds. Every kind of port the driver can open is one table of operations; the
// driver owns everything kinds share (its receive and transmit queues, NUL dropping and
// parity replacement, counts, events, notification, time limits) and calls the table
// for what only the device knows. The serial device ("/...") and the program port
// ("exec:") are built in; other kinds register their table before COMn is opened.
//
// Adding a kind:
//  - Fill a PortKind with a prefix and open; every operation left null takes the
//    driver's descriptor default (read/write/FIONREAD on the descriptor open handed
//    back, no modem lines beyond CTS DSR RLSD on, line requests and breaks accepted and
//    carried nowhere). Call registerKind once; a port description starting with the
//    prefix then opens through it. A built-in kind is one more entry in the list in kinds.cpp.
//  - Bytes: a kind with a descriptor (a device, a pty, a socket, one end of a
//    socketpair whose other end a driver thread serves) hands it back from open; the
//    driver reads, writes and watches it, so notification works with nothing more. A
//    kind without one hands received bytes over with deliverReceived.
//  - Modem lines: `lines` answers the line state now (MSR_ bits). Whenever it would
//    answer something new, the driver must be told: on the window thread call
//    linesChanged; from a driver thread (telnet, modem) call signalLines with the
//    handle lineSignal gave at open. The signal wakes the window thread, which asks
//    `lines` and posts the events (EV_CTS, EV_DSR, EV_RLSD, EV_RING, and WM_COMMNOTIFY
//    where enabled) exactly as for a serial line. `lines` is then called on the window
//    thread while the driver thread runs: keep the state it reads atomic. A ring is a
//    pulse: report MSR_RING from the pulse until `lines` has answered it once, or the
//    window thread may never see it.
//  - close ends the device and must stop and join any thread before it returns; the
//    driver closes the descriptor open handed back and the line signal after it.
//  - A failed open leaves nothing behind (no thread, no descriptor).
// Every operation runs on the window thread.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "orvplat/comm.h"

namespace orv::comm {

struct CommPort;  // the driver's record of an open port

struct PortKind {
    const char* prefix = nullptr;  // how a port description of this kind starts: "exec:", "/", "tcp:"
    // Opens the device the rest of the description names. *descriptor: the one the driver
    // reads, writes and watches, -1 when the kind hands bytes over itself. Returns 0 or
    // an IE_ code after saying why with openError.
    int16_t (*open)(CommPort* port, const char* rest, int* descriptor) = nullptr;
    // Ends the device. The last call for the port; the driver closes the descriptor
    // after it.
    void (*close)(CommPort* port) = nullptr;
    // The device state onto the device; 0 or an IE_ code. Not called once the device
    // is gone.
    int16_t (*applyState)(CommPort* port, const DCB* dcb) = nullptr;
    // The modem lines now, as MSR_ bits. deep: the caller can afford a system call
    // more (the hot receive path asks without).
    BYTE (*lines)(CommPort* port, bool deep) = nullptr;
    // ECF_SETDTR, ECF_CLRDTR, ECF_SETRTS or ECF_CLRRTS; false when the device refused.
    bool (*setLine)(CommPort* port, int16_t function) = nullptr;
    bool (*setBreak)(CommPort* port, bool on) = nullptr;
    // Raw bytes from the device: how many, 0 when none are there now, -1 when the
    // device is gone.
    ssize_t (*read)(CommPort* port, uint8_t* buffer, size_t size) = nullptr;
    // Raw bytes to the device: how many it took, 0 when it takes none now (the driver
    // queues the rest and calls again when the descriptor is writable or on
    // transmitReady), -1 when the device is gone.
    ssize_t (*write)(CommPort* port, const uint8_t* bytes, size_t count) = nullptr;
    // What the device holds that read would return now, and what it has taken and not
    // yet sent.
    size_t (*inPending)(CommPort* port) = nullptr;
    size_t (*outPending)(CommPort* port) = nullptr;
    // Drops what the device holds: queue 0 transmit, 1 receive.
    void (*flush)(CommPort* port, int16_t queue) = nullptr;
    // Whether notification to window (0: off) is accepted.
    bool (*notify)(CommPort* port, HWND window) = nullptr;
    // ReleaseCommQueue, after the driver handed back its own read-ahead: received bytes
    // the kind holds outside the descriptor, copied into buffer; how many.
    int16_t (*release)(CommPort* port, uint8_t* buffer, int16_t size) = nullptr;
    // A device that went away and is back under the same name (an adapter plugged in
    // again): opened anew in the port's state, its descriptor in *descriptor; false while
    // it is not back. The driver tries when something is written to the gone port.
    bool (*reopen)(CommPort* port, int* descriptor) = nullptr;
    // The terminal's new size, for kinds whose far side is told (null: nothing to do).
    void (*terminalSize)(CommPort* port, uint16_t rows, uint16_t columns) = nullptr;
    UINT lostErrors = 0;       // CE_ bits reported once when the device goes away
    UINT linePollMs = 0;       // the lines change unannounced: looked at this often while notified
    bool marksParity = false;  // under parity replacement the descriptor marks bad bytes 0xFF 0x00 b
};

// The table must outlive every port of the kind. A kind with the prefix of one already
// known takes its place. False for a table without prefix or open.
bool registerKind(const PortKind* kind);

// For a kind's open: the failure text CommOpenErrorText gives.
void openError(CommPort* port, const char* reason);
// The kind's own record of the port.
void setKindData(CommPort* port, void* data);
void* kindData(CommPort* port);

// Window thread only.
void deliverReceived(CommPort* port, const uint8_t* bytes, size_t count);  // beyond the queue: CE_RXOVER
void deliverErrored(CommPort* port, uint8_t byte);                         // a byte with a parity error
void raiseLineErrors(CommPort* port, UINT errorBits);  // CE_ bits; CE_BREAK and line errors are events too
void linesChanged(CommPort* port);
void deviceLost(CommPort* port);     // a kind without a descriptor: its device went away
void transmitReady(CommPort* port);  // the device takes bytes again
// What the port asked of the driver, and its queues.
struct PortView {
    int16_t id;  // for the classic calls
    UINT inQueueSize, outQueueSize, eventMask;
    HWND notifyWindow;
    int16_t inTrigger, outTrigger;
    size_t received;  // in the driver's receive queue
    size_t queued;    // in the driver's transmit queue
};
PortView portView(const CommPort* port);

// A driver thread's way to say the lines changed: lineSignal (window thread, in open)
// gives a handle that lives until the port is closed; signalLines may be called with it
// from any thread. -1 when none could be made.
int lineSignal(CommPort* port);
void signalLines(int signal);

}  // namespace orv::comm
