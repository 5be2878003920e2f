// The kinds of port: the built-in ones and those registered at run time, each completed
// with the descriptor defaults, and the services the driver gives a kind.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "comm_port.h"
#include "orvplat/runtime_services.h"

namespace orv::comm {
namespace {

// Unannounced line changes are the exception: a kind says so.
BYTE linesWiredOn(CommPort* port, bool) { return port->hungUp ? 0 : static_cast<BYTE>(MSR_CTS | MSR_DSR | MSR_RLSD); }
int16_t acceptState(CommPort*, const DCB*) { return 0; }
bool acceptLine(CommPort*, int16_t) { return true; }
bool acceptBreak(CommPort*, bool) { return true; }
size_t nothingPending(CommPort*) { return 0; }
bool acceptNotification(CommPort*, HWND) { return true; }
int16_t nothingHeld(CommPort*, uint8_t*, int16_t) { return 0; }
void nothingToClose(CommPort*) {}

PortKind completed(const PortKind& k) {
    PortKind c = k;
    if (!c.close) c.close = nothingToClose;
    if (!c.applyState) c.applyState = acceptState;
    if (!c.lines) c.lines = linesWiredOn;
    if (!c.setLine) c.setLine = acceptLine;
    if (!c.setBreak) c.setBreak = acceptBreak;
    if (!c.read) c.read = descriptorRead;
    if (!c.write) c.write = descriptorWrite;
    if (!c.inPending) c.inPending = descriptorInPending;
    if (!c.outPending) c.outPending = nothingPending;
    if (!c.flush) c.flush = descriptorFlush;
    if (!c.notify) c.notify = acceptNotification;
    if (!c.release) c.release = nothingHeld;
    return c;
}

// A kind as registered, and its completed table (which open ports point to).
struct Registered {
    const PortKind* source;
    std::unique_ptr<PortKind> table;
};

std::vector<Registered>& kinds() {
    static std::vector<Registered> list = [] {
        std::vector<Registered> l;
        for (const PortKind* k : {&kSerialKind, &kProgramKind, &kTcpKind, &kTelnetKind, &kModemKind})
            l.push_back({k, std::make_unique<PortKind>(completed(*k))});
        return l;
    }();
    return list;
}

bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

void lineSignalled(int fd, short, void* context) {
    uint64_t n;
    while (::read(fd, &n, sizeof n) == static_cast<ssize_t>(sizeof n)) {
    }
    refreshLines(static_cast<CommPort*>(context));
}

}  // namespace

bool registerKind(const PortKind* kind) {
    if (!kind || !kind->prefix || !*kind->prefix || !kind->open) return false;
    for (Registered& k : kinds()) {
        if (std::strcmp(k.table->prefix, kind->prefix) != 0) continue;
        if (k.source == kind) return true;
        // Ports still open on the old table keep it.
        static std::vector<std::unique_ptr<PortKind>> replaced;
        replaced.push_back(std::move(k.table));
        k = {kind, std::make_unique<PortKind>(completed(*kind))};
        return true;
    }
    kinds().push_back({kind, std::make_unique<PortKind>(completed(*kind))});
    return true;
}

// The longest prefix wins, so that a registered "/dev/x" can stand beside "/".
const PortKind* kindFor(const std::string& spec, std::string* rest) {
    const PortKind* best = nullptr;
    for (const Registered& k : kinds()) {
        const PortKind* t = k.table.get();
        if (startsWith(spec, t->prefix) && (!best || std::strlen(t->prefix) > std::strlen(best->prefix))) best = t;
    }
    // A device path keeps its leading slash.
    if (best) *rest = best->prefix[0] == '/' ? spec : spec.substr(std::strlen(best->prefix));
    return best;
}

std::string knownKinds() {
    std::string list;
    for (const Registered& k : kinds()) {
        if (!list.empty()) list += ", ";
        list += k.table->prefix[0] == '/' ? "a /dev path" : std::string(k.table->prefix) + "...";
    }
    return list;
}

ssize_t descriptorRead(CommPort* port, uint8_t* buffer, size_t size) {
    if (port->fd < 0) return 0;
    ssize_t got = ::read(port->fd, buffer, size);
    if (got > 0) return got;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return -1;
}

ssize_t descriptorWrite(CommPort* port, const uint8_t* bytes, size_t count) {
    if (port->fd < 0) return 0;
    for (;;) {
        ssize_t put = ::write(port->fd, bytes, count);
        if (put > 0) return put;
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        return -1;
    }
}

size_t descriptorInPending(CommPort* port) {
    int n = 0;
    if (port->fd < 0 || ioctl(port->fd, FIONREAD, &n) != 0 || n < 0) return 0;
    return static_cast<size_t>(n);
}

void descriptorFlush(CommPort* port, int16_t queue) {
    if (port->fd >= 0) tcflush(port->fd, queue == 0 ? TCOFLUSH : TCIFLUSH);
}

void openError(CommPort* port, const char* reason) { setOpenError(port->device, reason ? reason : ""); }
void setKindData(CommPort* port, void* data) { port->kindData = data; }
void* kindData(CommPort* port) { return port->kindData; }

void deliverReceived(CommPort* port, const uint8_t* bytes, size_t count) {
    if (!port || count == 0) return;
    size_t room = port->inQueueSize > port->rx.size() ? port->inQueueSize - port->rx.size() : 0;
    size_t n = std::min(room, count);
    size_t before = port->rx.size();
    storeReceived(port, bytes, n);
    if (n < count) port->errors |= CE_RXOVER;
    afterReceive(port, port->rx.size() - before);
}

void deliverErrored(CommPort* port, uint8_t byte) {
    size_t before = port->rx.size();
    storeErrored(port, byte);
    afterReceive(port, port->rx.size() - before);
    postEvents(port, EV_ERR);
}

void raiseLineErrors(CommPort* port, UINT errorBits) {
    port->errors |= errorBits;
    UINT events = 0;
    if (errorBits & CE_BREAK) events |= EV_BREAK;
    if (errorBits & (CE_FRAME | CE_OVERRUN | CE_RXPARITY)) events |= EV_ERR;
    postEvents(port, events);
}

void linesChanged(CommPort* port) { refreshLines(port); }
void deviceLost(CommPort* port) { portLost(port); }

void transmitReady(CommPort* port) {
    sendQueued(port);
    afterTransmit(port);
    updateWatch(port);
}

PortView portView(const CommPort* p) {
    return PortView{p->id,        p->inQueueSize, p->outQueueSize, p->eventMask, p->notifyWindow,
                    p->inTrigger, p->outTrigger,  p->rx.size(),    p->tx.size()};
}

int lineSignal(CommPort* port) {
    if (port->lineSignalFd >= 0) return port->lineSignalFd;
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return -1;
    port->lineSignalFd = fd;
    port->lineSignalWatch = watchFd(fd, POLLIN, lineSignalled, port);
    return fd;
}

void signalLines(int signal) {
    uint64_t one = 1;
    if (signal >= 0) (void)!::write(signal, &one, sizeof one);
}

void closeLineSignal(CommPort* port) {
    if (port->lineSignalWatch) unwatchFd(port->lineSignalWatch);
    if (port->lineSignalFd >= 0) close(port->lineSignalFd);
    port->lineSignalWatch = 0;
    port->lineSignalFd = -1;
}

}  // namespace orv::comm
