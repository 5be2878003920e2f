// The data path of every kind: the driver's own receive and transmit queues in front of
// the kind's raw reads and writes.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "../core/runtime.h"
#include "comm_port.h"
#include "orvplat/runtime_services.h"

namespace orv::comm {

void ByteQueue::consume(size_t n) {
    start += std::min(n, size());
    if (start == bytes.size()) {
        clear();
    } else if (start > 4096 && start * 2 > bytes.size()) {
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(start));
        start = 0;
    }
}

namespace {
// Only a device that marks bad bytes has marks to decode: a program's pty carries its
// bytes as they were written.
bool markedStream(const CommPort* port) { return port->kind->marksParity && port->dcb.fParity && port->dcb.fPeChar; }
}  // namespace

// While NULs are dropped or parity marks replaced, the device's count is not the
// count of bytes the port will deliver, so the driver reads ahead and counts itself.
bool filtering(const CommPort* port) { return port->dcb.fNull || markedStream(port); }

// While the port is lent, what the descriptor holds is the borrower's to read.
size_t deviceInCount(CommPort* port) { return port->hungUp || port->lent ? 0 : port->kind->inPending(port); }
size_t deviceOutCount(CommPort* port) { return port->hungUp ? 0 : port->kind->outPending(port); }

void storeReceived(CommPort* port, const uint8_t* bytes, size_t n) {
    if (!port->dcb.fNull) {
        port->rx.append(bytes, n);
        return;
    }
    for (size_t i = 0; i < n; ++i)
        if (bytes[i]) port->rx.bytes.push_back(bytes[i]);
}

void storeErrored(CommPort* port, uint8_t byte) {
    port->errors |= CE_RXPARITY;
    port->eventWord.events |= EV_ERR;
    uint8_t b = port->dcb.fPeChar ? static_cast<uint8_t>(port->dcb.PeChar) : byte;
    storeReceived(port, &b, 1);
}

namespace {

// Undoes the kernel's marking: 0xFF 0xFF is a 0xFF byte, 0xFF 0x00 b a bad byte b.
void storeMarked(CommPort* port, const uint8_t* bytes, size_t n) {
    std::vector<uint8_t> in(port->rxMark);
    in.insert(in.end(), bytes, bytes + n);
    port->rxMark.clear();
    size_t plainStart = 0, i = 0;
    while (i < in.size()) {
        if (in[i] != 0xFF) {
            ++i;
            continue;
        }
        storeReceived(port, in.data() + plainStart, i - plainStart);
        if (i + 1 >= in.size() || (in[i + 1] == 0 && i + 2 >= in.size())) {
            port->rxMark.assign(in.begin() + static_cast<ptrdiff_t>(i), in.end());
            return;
        }
        if (in[i + 1] == 0xFF) {
            storeReceived(port, &in[i], 1);
            i += 2;
        } else if (in[i + 1] == 0) {
            storeErrored(port, in[i + 2]);
            i += 3;
        } else {
            storeReceived(port, &in[i], 1);  // not a mark after all
            i += 1;
        }
        plainStart = i;
    }
    storeReceived(port, in.data() + plainStart, in.size() - plainStart);
}

}  // namespace

namespace {

// A stream the port delivers as it comes (no NULs dropped, no marks to undo) is read
// straight into where it goes, in blocks this large.
constexpr size_t kPlainBlock = 65536;
bool plainStream(const CommPort* port) { return !filtering(port); }

// What a raw read of the port's kind returned, taken into account: how many bytes
// it gave, 0 for none now or a gone device.
size_t tookRaw(CommPort* port, ssize_t got) {
    if (got <= 0) {
        if (got < 0) portLost(port);
        return 0;
    }
    port->deviceLeft -= std::min(port->deviceLeft, static_cast<size_t>(got));
    port->receivedPass = loopPasses();
    return static_cast<size_t>(got);
}

// Reads up to want bytes onto the end of the receive queue.
size_t readIntoQueue(CommPort* port, size_t want) {
    ByteQueue& rx = port->rx;
    size_t end = rx.bytes.size();
    rx.bytes.resize(end + want);
    size_t got = tookRaw(port, port->kind->read(port, rx.bytes.data() + end, want));
    rx.bytes.resize(end + got);
    return got;
}

}  // namespace

// Reads up to maxRaw bytes from the descriptor into the receive queue, never more than
// the queue has room for.
void pullReceived(CommPort* port, size_t maxRaw) {
    if (port->hungUp || port->lent) return;
    bool plain = plainStream(port);
    uint8_t buffer[4096];
    while (maxRaw > 0 && port->rx.size() < port->inQueueSize && !port->hungUp) {
        size_t want = std::min({maxRaw, plain ? kPlainBlock : sizeof buffer, port->inQueueSize - port->rx.size()});
        size_t got = 0;
        if (plain) {
            got = readIntoQueue(port, want);
        } else if ((got = tookRaw(port, port->kind->read(port, buffer, want))) > 0) {
            if (markedStream(port)) storeMarked(port, buffer, got);
            else storeReceived(port, buffer, got);
        }
        maxRaw -= std::min(maxRaw, got);
        if (got < want) return;
    }
}

// Reads of a few bytes each are costly on a pty (every read schedules kernel work), so
// a short read is served from a block read ahead into the receive queue. What is
// read ahead stays counted and is handed back by ReleaseCommQueue when the port moves
// to another owner. A read of a block or more with nothing queued goes straight into
// the caller's buffer.
constexpr size_t kReadAheadBlock = 4096;

int16_t readPort(CommPort* port, uint8_t* buffer, int16_t count) {
    if (count <= 0) return 0;
    size_t want = static_cast<size_t>(count);
    size_t n = 0;
    if (port->rx.size() == 0 && want >= kReadAheadBlock && plainStream(port) && !port->hungUp && !port->lent) {
        n = tookRaw(port, port->kind->read(port, buffer, want));
    } else {
        if (port->rx.size() < want) pullReceived(port, std::max(want - port->rx.size(), kReadAheadBlock));
        n = std::min(want, port->rx.size());
        if (n) std::memcpy(buffer, port->rx.data(), n);  // an empty queue may have no storage yet
        port->rx.consume(n);
    }
    port->receivePosted = false;
    port->pollWoken = false;
    updateWatch(port);
    return static_cast<int16_t>(n);
}

void sendQueued(CommPort* port) {
    while (port->tx.size() > 0 && !port->hungUp) {
        ssize_t put = port->kind->write(port, port->tx.data(), port->tx.size());
        if (put == 0) break;
        if (put < 0) {
            portLost(port);
            break;
        }
        port->tx.consume(static_cast<size_t>(put));
    }
}

// Writes what the descriptor takes at once and queues the rest, up to the transmit
// queue's size; what does not fit is refused with CE_TXFULL.
int16_t writePort(CommPort* port, const uint8_t* bytes, int16_t count) {
    if (count <= 0) return 0;
    if (port->hungUp) reopenLost(port);
    if (port->hungUp) {
        port->errors |= CE_TXFULL;
        return 0;
    }
    size_t n = static_cast<size_t>(count), done = 0;
    sendQueued(port);
    while (port->tx.size() == 0 && done < n && !port->hungUp) {
        ssize_t put = port->kind->write(port, bytes + done, n - done);
        if (put == 0) break;
        if (put < 0) {
            portLost(port);
            break;
        }
        done += static_cast<size_t>(put);
    }
    if (!port->hungUp && done < n) {
        size_t room = port->outQueueSize > port->tx.size() ? port->outQueueSize - port->tx.size() : 0;
        size_t queued = std::min(room, n - done);
        port->tx.append(bytes + done, queued);
        done += queued;
    }
    afterTransmit(port);
    updateWatch(port);
    if (done < n) {
        port->errors |= CE_TXFULL;
        return static_cast<int16_t>(-static_cast<int16_t>(done));
    }
    return static_cast<int16_t>(done);
}

// A far side that hung up with nothing left to read is gone; a look that costs one
// poll, so that polling mode notices it without reading.
// Once per pass of the message loop, as the device's count: on a pty the look waits
// for the kernel to move what the program wrote, and the receive loop asks after
// every chunk it empties the line with. Nor while bytes come (in this pass or the
// last): a far side that writes is there, and a flood would wait on the kernel after
// every few bytes; a read past the last byte of a gone program fails anyway. A
// hang-up seen a pass later is one that happened a moment later.
void checkHangup(CommPort* port) {
    if (port->fd < 0 || port->hungUp) return;
    uint64_t pass = loopPasses();
    if (port->hangupPass == pass) return;
    if (port->receivedPass != ~uint64_t{0} && port->receivedPass + 1 >= pass) return;
    port->hangupPass = pass;
    pollfd p{port->fd, POLLIN, 0};
    if (poll(&p, 1, 0) != 1 || !(p.revents & (POLLHUP | POLLERR | POLLNVAL))) return;
    if (port->rx.size() == 0 && deviceInCount(port) == 0) portLost(port);
}

// The device went away (a USB adapter pulled out, a program that closed its side):
// the lines drop once, the descriptor is no longer watched, and every later read and
// write fails quietly until the port is closed.
void portLost(CommPort* port) {
    if (port->hungUp) return;
    BYTE before = currentLines(port);
    port->hungUp = true;
    port->tx.clear();
    forgetDeviceCount(port);
    port->errors |= port->kind->lostErrors;
    noteLines(port, before, currentLines(port));
    updateWatch(port);
}

// A gone device that is back under its name takes over from the dead descriptor; its
// lines come back with their events, as when the device was plugged in.
bool reopenLost(CommPort* port) {
    if (!port->hungUp || !port->kind->reopen || port->lent || port->adopted) return false;
    int fd = -1;
    if (!port->kind->reopen(port, &fd)) return false;
    if (port->watchId) unwatchFd(port->watchId);
    port->watchId = 0;
    if (port->fd >= 0) close(port->fd);
    port->fd = fd;
    port->hungUp = false;
    port->rxMark.clear();
    forgetDeviceCount(port);
    BYTE before = port->eventWord.modemStatus;
    noteLines(port, before, port->kind->lines(port, true));
    updateWatch(port);
    lineWatch(port);
    return true;
}

}  // namespace orv::comm
