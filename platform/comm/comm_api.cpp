// The comm driver's operations under their classic names. A port id is a slot of the
// port table; COMn resolves through the port map to a port description, and that to a kind.
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "../desktop/desktop.h"
#include "../core/runtime.h"
#include "comm_port.h"
#include "serial_spec.h"
#include "orvplat/runtime_services.h"
#include "handover.h"

namespace orv::comm {
namespace {

std::unique_ptr<CommPort> ports[kMaxPorts];
std::string lastOpenError;

// "COMn" with n from 1; anything else is not a comm port.
int16_t comNumber(const char* name) {
    if (!name || strncasecmp(name, "COM", 3) != 0) return 0;
    char* end = nullptr;
    long n = std::strtol(name + 3, &end, 10);
    if (end == name + 3 || (*end && *end != ':') || n < 1 || n > 32767) return 0;
    return static_cast<int16_t>(n);
}

int16_t openKind(CommPort* port, const std::string& spec) {
    std::string rest;
    port->kind = kindFor(spec, &rest);
    if (!port->kind) {
        setOpenError(spec, "not a port this driver knows (" + knownKinds() + ")");
        return IE_BADID;
    }
    int fd = -1;
    int16_t result = port->kind->open(port, rest.c_str(), &fd);
    if (result < 0) {
        closeLineSignal(port);
        return result;
    }
    port->fd = fd;
    return 0;
}

}  // namespace

CommPort* findPort(int16_t id) {
    orv::desktop::join();  // ports lent to this program exist from its start
    return id >= 0 && id < kMaxPorts ? ports[id].get() : nullptr;
}

CommPort* createPortAt(int16_t id) {
    if (id < 0 || id >= kMaxPorts || ports[id]) return nullptr;
    ports[id] = std::make_unique<CommPort>();
    ports[id]->id = id;
    return ports[id].get();
}

void setOpenError(const std::string& device, const std::string& reason) { lastOpenError = device + ": " + reason; }

}  // namespace orv::comm

using namespace orv::comm;

const char* CommOpenErrorText() { return lastOpenError.c_str(); }

DWORD GetCommLineSpeed(const char* name) {
    int16_t n = comNumber(name);
    if (!n) return 0;
    std::string spec = orv::portSpec(n);
    return !spec.empty() && spec[0] == '/' ? parseSerialSpec(spec).speed : 0;
}

int16_t OpenComm(const char* name, UINT inQueue, UINT outQueue) {
    int16_t n = comNumber(name);
    if (!n) {
        setOpenError(name ? name : "", "not a comm port name");
        return IE_BADID;
    }
    std::string problem;
    std::string spec = orv::portSpec(n, &problem);
    if (!problem.empty()) {
        lastOpenError = problem;
        return IE_BADID;
    }
    for (auto& p : ports)
        if (p && p->device == spec) {
            setOpenError(spec, "already open");
            return IE_OPEN;
        }
    int16_t id = 0;
    while (id < kMaxPorts && ports[id]) ++id;
    if (id == kMaxPorts) {
        setOpenError(spec, "too many open ports");
        return IE_MEMORY;
    }
    auto port = std::make_unique<CommPort>();
    port->id = id;
    port->device = spec;
    port->inQueueSize = std::clamp<UINT>(inQueue, 16, 0xFFFF);
    port->outQueueSize = std::clamp<UINT>(outQueue, 16, 0xFFFF);
    port->dcb = defaultDcb(id);
    int16_t result = openKind(port.get(), spec);
    endOpenTerminal();
    if (result < 0) return result;
    ports[id] = std::move(port);
    CommPort* p = ports[id].get();
    p->eventWord.modemStatus = currentLines(p);
    updateWatch(p);
    return id;
}

int16_t CloseComm(int16_t id) {
    CommPort* port = findPort(id);
    if (!port) return -1;
    stopNotification(port);
    // What was posted for this port must not reach whoever gets its id next.
    orv::forgetPostedMessages(WM_COMMNOTIFY, static_cast<WPARAM>(id));
    if (port->watchId) orv::unwatchFd(port->watchId);
    port->kind->close(port);
    if (port->fd >= 0) close(port->fd);
    closeLineSignal(port);
    ports[id].reset();
    return 0;
}

int16_t GetCommState(int16_t id, DCB* dcb) {
    CommPort* port = findPort(id);
    if (!port || !dcb) return -1;
    *dcb = port->dcb;
    return 0;
}

int16_t SetCommState(const DCB* dcb) {
    if (!dcb) return -1;
    CommPort* port = findPort(dcb->Id);
    if (!port) return IE_BADID;
    if (int16_t bad = checkDcb(*dcb)) return bad;
    int16_t result = port->hungUp ? 0 : port->kind->applyState(port, dcb);
    if (result < 0) return result;
    bool wasFiltering = filtering(port);
    port->dcb = *dcb;
    // Bytes read ahead under the old rules stay queued; new ones follow the new rules.
    if (wasFiltering && !filtering(port)) port->rxMark.clear();
    setLine(port, dcb->fDtrDisable ? ECF_CLRDTR : ECF_SETDTR);
    setLine(port, dcb->fRtsDisable ? ECF_CLRRTS : ECF_SETRTS);
    return 0;
}

int16_t GetCommError(int16_t id, COMSTAT* stat) {
    CommPort* port = findPort(id);
    if (stat) *stat = COMSTAT{};
    if (!port) return static_cast<int16_t>(CE_MODE);
    sendQueued(port);
    UINT in = inCount(port);
    if (in == 0) checkHangup(port);  // only an empty line can have lost its far side
    refreshLines(port, false);
    UINT out = outCount(port);
    checkTimeouts(port, out);
    if (stat) {
        stat->cbInQue = in;
        stat->cbOutQue = out;
    }
    UINT errors = port->errors;
    port->errors = 0;
    return static_cast<int16_t>(errors);
}

BOOL CommHungUp(int16_t id) {
    CommPort* port = findPort(id);
    if (!port) return FALSE;
    if (!port->hungUp && port->rx.size() == 0) checkHangup(port);
    return port->hungUp ? TRUE : FALSE;
}

int16_t ReadComm(int16_t id, void* buffer, int16_t count) {
    CommPort* port = findPort(id);
    if (!port || !buffer) return -1;
    return readPort(port, static_cast<uint8_t*>(buffer), count);
}

int16_t ReleaseCommQueue(int16_t id, void* buffer, int16_t size) {
    CommPort* port = findPort(id);
    if (!port || !buffer || size <= 0) return 0;
    forgetDeviceCount(port);  // the descriptor passes to another reader
    size_t n = std::min(port->rx.size(), static_cast<size_t>(size));
    if (n > 0) std::memcpy(buffer, port->rx.data(), n);
    port->rx.consume(n);
    if (n < static_cast<size_t>(size))
        n += static_cast<size_t>(std::max<int16_t>(
            0, port->kind->release(port, static_cast<uint8_t*>(buffer) + n, static_cast<int16_t>(size - n))));
    updateWatch(port);
    return static_cast<int16_t>(n);
}

int16_t WriteComm(int16_t id, const void* buffer, int16_t count) {
    CommPort* port = findPort(id);
    if (!port || !buffer) return -1;
    return writePort(port, static_cast<const uint8_t*>(buffer), count);
}

int16_t FlushComm(int16_t id, int16_t queue) {
    CommPort* port = findPort(id);
    if (!port || (queue != 0 && queue != 1)) return -1;
    if (queue == 0) {
        port->tx.clear();
        if (!port->hungUp) port->kind->flush(port, 0);
        afterTransmit(port);
    } else {
        port->rx.clear();
        port->rxMark.clear();
        if (!port->hungUp) port->kind->flush(port, 1);
        forgetDeviceCount(port);
        port->receivePosted = false;
    }
    updateWatch(port);
    return 0;
}

LONG EscapeCommFunction(int16_t id, int16_t function) {
    CommPort* port = findPort(id);
    if (!port) return -1;
    switch (function) {
    case ECF_SETDTR:
    case ECF_CLRDTR:
    case ECF_SETRTS:
    case ECF_CLRRTS: return setLine(port, function) ? 0 : -1;
    case ECF_SETXOFF:
    case ECF_SETXON:
        if (port->fd >= 0 && !port->hungUp) tcflow(port->fd, function == ECF_SETXOFF ? TCOOFF : TCOON);
        return 0;
    case ECF_RESETDEV: return 0;
    default: return -1;
    }
}

namespace {
int16_t setBreak(int16_t id, bool on) {
    CommPort* port = findPort(id);
    if (!port) return -1;
    if (port->hungUp || !port->kind->setBreak(port, on)) return -1;
    port->breakOn = on;
    return 0;
}
}  // namespace

int16_t SetCommBreak(int16_t id) { return setBreak(id, true); }
int16_t ClearCommBreak(int16_t id) { return setBreak(id, false); }

CommEventWord* SetCommEventMask(int16_t id, UINT mask) {
    CommPort* port = findPort(id);
    if (!port) return nullptr;
    port->eventMask = mask;
    refreshLines(port);
    return &port->eventWord;
}

UINT GetCommEventMask(int16_t id, int16_t mask) {
    CommPort* port = findPort(id);
    if (!port) return 0;
    refreshLines(port);
    UINT bits = port->eventWord.events & static_cast<UINT>(mask);
    port->eventWord.events &= static_cast<UINT>(~bits);
    return bits;
}

BOOL EnableCommNotification(int16_t id, HWND hwnd, int16_t inTrigger, int16_t outTrigger) {
    CommPort* port = findPort(id);
    if (!port) return FALSE;
    if (hwnd && !port->kind->notify(port, hwnd)) return FALSE;
    if (hwnd && !IsWindow(hwnd)) return FALSE;
    port->notifyWindow = hwnd;
    port->inTrigger = hwnd ? inTrigger : -1;
    port->outTrigger = hwnd ? outTrigger : -1;
    port->receivePosted = false;
    port->transmitAbove = hwnd && outTrigger != -1 && outCount(port) >= static_cast<UINT>(outTrigger);
    lineWatch(port);
    updateWatch(port);
    return TRUE;
}

BOOL WakeTimerOnCommInput(int16_t id, HWND hwnd, UINT timerId) {
    CommPort* port = findPort(id);
    if (!port || (hwnd && !IsWindow(hwnd))) return FALSE;
    port->pollWindow = hwnd;
    port->pollTimer = hwnd ? timerId : 0;
    port->pollWoken = false;
    updateWatch(port);
    return TRUE;
}

// "[COMn:]rate,parity,data,stop", the form of the classic mode command.
int16_t BuildCommDCB(const char* definition, DCB* dcb) {
    if (!definition || !dcb) return -1;
    const char* p = definition;
    int16_t n = comNumber(definition);
    if (n) {
        const char* colon = std::strchr(definition, ':');
        if (!colon) return -1;
        p = colon + 1;
    }
    *dcb = defaultDcb(n ? static_cast<int16_t>(n - 1) : 0);
    char parity = 'n';
    unsigned long rate = 0;
    int data = 8;
    char stop[4] = "1";
    int got = std::sscanf(p, " %lu , %c , %d , %3s", &rate, &parity, &data, stop);
    if (got < 1 || rate == 0 || rate > 0xFFFF) return -1;
    const char* parities = "noems";
    const char* at = std::strchr(parities, std::tolower(static_cast<unsigned char>(parity)));
    if (!at || !*at) return -1;
    dcb->BaudRate = static_cast<UINT>(rate);
    dcb->Parity = static_cast<BYTE>(at - parities);
    dcb->ByteSize = static_cast<BYTE>(data);
    if (std::strcmp(stop, "1") == 0) dcb->StopBits = ONESTOPBIT;
    else if (std::strcmp(stop, "1.5") == 0) dcb->StopBits = ONE5STOPBITS;
    else if (std::strcmp(stop, "2") == 0) dcb->StopBits = TWOSTOPBITS;
    else return -1;
    return checkDcb(*dcb) ? -1 : 0;
}
