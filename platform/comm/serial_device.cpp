// Serial devices: /dev/ttyS0, /dev/ttyUSB0 and the like (a pty slave works too, with
// its lines counted as on). Opened without blocking, exclusively, in raw mode. The
// modem lines are TIOCMGET snapshots and the line errors the device's counters; a pty
// has neither, so a device without them counts as a cable with its lines wired on.
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "comm_port.h"
#include "serial_spec.h"

namespace orv::comm {
namespace {

struct SerialState {
    bool linesReadable = false;  // TIOCMGET works (not on a pty)
    bool countsReadable = false;
    serial_icounter_struct counts{};
};

SerialState* state(CommPort* port) { return static_cast<SerialState*>(port->kindData); }

// The device opened and set to dcb at its rate (lineSpeed, when the description sets
// one): its descriptor, or -1 with *code and *reason.
int openDevice(const char* path, const DCB& dcb, uint32_t lineSpeed, int16_t* code, std::string* reason) {
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        *reason = std::strerror(e);
        *code = e == EBUSY ? IE_OPEN : e == ENOENT || e == ENXIO || e == ENODEV ? IE_HARDWARE : IE_DEFAULT;
        return -1;
    }
    if (!isatty(fd)) {
        close(fd);
        *reason = "not a serial device";
        *code = IE_HARDWARE;
        return -1;
    }
    // Another program that follows the same convention has the device.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        *reason = "in use by another program";
        *code = IE_OPEN;
        return -1;
    }
    ioctl(fd, TIOCEXCL);
    if (applyTermios(fd, dcb, lineSpeed) != 0) {
        *reason = lineSpeed ? "speed=" + std::to_string(lineSpeed) + ": " + std::strerror(errno) : std::strerror(errno);
        *code = IE_HARDWARE;
        close(fd);
        return -1;
    }
    return fd;
}

void learnDevice(SerialState* s, int fd) {
    int bits = 0;
    s->linesReadable = ioctl(fd, TIOCMGET, &bits) == 0;
    s->countsReadable = ioctl(fd, TIOCGICOUNT, &s->counts) == 0;
}

int16_t openSerial(CommPort* port, const char* description, int* descriptor) {
    SerialSpec spec = parseSerialSpec(description);
    if (!spec.error.empty()) {
        setOpenError(serialName(spec), spec.error);
        return IE_BADID;
    }
    int16_t code = 0;
    std::string reason;
    int fd = openDevice(spec.device.c_str(), port->dcb, spec.speed, &code, &reason);
    if (fd < 0) {
        setOpenError(serialName(spec), reason);
        return code;
    }
    port->lineSpeed = spec.speed;
    auto* s = new SerialState;
    learnDevice(s, fd);
    port->kindData = s;
    *descriptor = fd;
    return 0;
}

// The same name again: a USB adapter plugged back in comes back under its name (best
// a /dev/serial/by-id one, which stays the same whichever ttyUSBn it gets, and is
// followed anew).
bool reopenSerial(CommPort* port, int* descriptor) {
    SerialSpec spec = parseSerialSpec(port->device);
    if (!spec.error.empty()) return false;
    int16_t code = 0;
    std::string reason;
    int fd = openDevice(spec.device.c_str(), port->dcb, port->lineSpeed, &code, &reason);
    if (fd < 0) return false;
    learnDevice(state(port), fd);
    *descriptor = fd;
    return true;
}

void closeSerial(CommPort* port) {
    if (port->fd >= 0) {
        if (port->breakOn && !port->hungUp) ioctl(port->fd, TIOCCBRK);
        ioctl(port->fd, TIOCNXCL);
        close(port->fd);
    }
    port->fd = -1;
    delete state(port);
    port->kindData = nullptr;
}

int16_t serialState(CommPort* port, const DCB* dcb) { return applyTermios(port->fd, *dcb, port->lineSpeed); }

// Line errors since the last look, from the device's counters.
void serialCounters(CommPort* port) {
    SerialState* s = state(port);
    if (!s->countsReadable || port->hungUp) return;
    serial_icounter_struct now{};
    if (ioctl(port->fd, TIOCGICOUNT, &now) != 0) return;
    const serial_icounter_struct& was = s->counts;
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
    s->counts = now;
}

BYTE serialLines(CommPort* port, bool deep) {
    // A pty has no lines to read: its far side going away is the only change it shows.
    if (deep && !state(port)->linesReadable) checkHangup(port);
    if (port->hungUp) return 0;
    serialCounters(port);
    int bits = 0;
    if (!state(port)->linesReadable || ioctl(port->fd, TIOCMGET, &bits) != 0) return MSR_CTS | MSR_DSR | MSR_RLSD;
    BYTE msr = 0;
    if (bits & TIOCM_CTS) msr |= MSR_CTS;
    if (bits & TIOCM_DSR) msr |= MSR_DSR;
    if (bits & TIOCM_RI) msr |= MSR_RING;
    if (bits & TIOCM_CD) msr |= MSR_RLSD;
    return msr;
}

bool serialSetLine(CommPort* port, int16_t function) {
    if (port->hungUp) return false;
    bool on = function == ECF_SETDTR || function == ECF_SETRTS;
    int bit = function == ECF_SETDTR || function == ECF_CLRDTR ? TIOCM_DTR : TIOCM_RTS;
    if (ioctl(port->fd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) return true;
    return !state(port)->linesReadable;  // a pty has no lines to set
}

// The kernel's transmit queue, known on serial devices only.
size_t serialOutPending(CommPort* port) {
    int n = 0;
    if (ioctl(port->fd, TIOCOUTQ, &n) != 0 || n < 0) return 0;
    return static_cast<size_t>(std::min(n, 0xFFFF));
}

}  // namespace

// A pty takes the request and carries nothing; a serial line holds the break.
bool descriptorBreak(CommPort* port, bool on) { return ioctl(port->fd, on ? TIOCSBRK : TIOCCBRK) == 0; }

const PortKind kSerialKind = {
    .prefix = "/",
    .open = openSerial,
    .close = closeSerial,
    .applyState = serialState,
    .lines = serialLines,
    .setLine = serialSetLine,
    .setBreak = descriptorBreak,
    .outPending = serialOutPending,
    .reopen = reopenSerial,
    .lostErrors = CE_RLSDTO,
    .linePollMs = 50,
    .marksParity = true,
};

}  // namespace orv::comm
