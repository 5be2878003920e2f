// Driver notification: the runtime watches a port's descriptor and the driver posts
// WM_COMMNOTIFY to the window that asked, at the receive and transmit triggers and
// when an enabled event occurs. A posted receive notification is not repeated for the
// same bytes, and a full receive queue stops the watch, so nothing spins.
#include <poll.h>

#include <algorithm>

#include "../core/runtime.h"
#include "comm_port.h"
#include "orvplat/runtime_services.h"

namespace orv::comm {
namespace {

void post(CommPort* port, UINT bits) {
    if (port->notifyWindow)
        PostMessage(port->notifyWindow, WM_COMMNOTIFY, static_cast<WPARAM>(port->id), MAKELONG(bits, 0));
}

bool wantsReceive(const CommPort* port) { return port->notifyWindow && port->inTrigger != -1; }
bool wantsPollWake(const CommPort* port) { return port->pollWindow && !port->pollWoken; }

void portReady(int, short revents, void* context) {
    auto* port = static_cast<CommPort*>(context);
    if (revents & POLLOUT) {
        sendQueued(port);
        afterTransmit(port);
    }
    if ((revents & (POLLIN | POLLHUP | POLLERR)) && wantsPollWake(port)) {
        // The poll reads what has come; until it does, the descriptor is not watched.
        port->pollWoken = true;
        makeTimerDue(port->pollWindow, port->pollTimer);
    }
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        size_t before = port->rx.size();
        // Read ahead what has come: the trigger counts bytes the kernel holds too, but
        // only bytes taken off the descriptor stop it from being ready again.
        pullReceived(port, port->inQueueSize);
        if ((revents & (POLLHUP | POLLERR)) && port->rx.size() == before && !(revents & POLLIN)) portLost(port);
        afterReceive(port, port->rx.size() - before);
    }
    if (revents & POLLNVAL) portLost(port);
    updateWatch(port);
}

void lineWatchDue(HWND, UINT, UINT id, DWORD) {
    for (int16_t i = 0; i < kMaxPorts; ++i)
        if (CommPort* port = findPort(i); port && port->lineTimer == id) {
            refreshLines(port);
            afterTransmit(port);
            return;
        }
    KillTimer(0, id);
}

}  // namespace

// The receive path asks for the count several times per chunk it reads; asking the
// device each time (an ioctl) would cost more than the read. A look holds while
// bytes it counted are still unread and the message loop has not run since: within
// one pass the answer is what it was when the look was taken, as if what arrived
// since had arrived a moment later.
size_t deviceCount(CommPort* port) {
    uint64_t pass = loopPasses();
    if (port->lookValid && port->lookPass == pass && port->rx.size() + port->deviceLeft > 0) return port->deviceLeft;
    port->deviceLeft = deviceInCount(port);
    port->lookPass = pass;
    port->lookValid = true;
    return port->deviceLeft;
}

void forgetDeviceCount(CommPort* port) {
    port->lookValid = false;
    port->deviceLeft = 0;
}

UINT inCount(CommPort* port) {
    if (filtering(port)) pullReceived(port, deviceCount(port));
    // Never more than one ReadComm of the queue's size can deliver: the device may
    // hold more than the queue takes.
    size_t n = port->rx.size() + deviceCount(port);
    return static_cast<UINT>(std::min<size_t>(n, port->inQueueSize));
}

UINT outCount(CommPort* port) {
    size_t n = port->tx.size() + deviceOutCount(port);
    return static_cast<UINT>(std::min<size_t>(n, 0xFFFF));
}

void updateWatch(CommPort* port) {
    if (port->fd < 0) return;
    short events = 0;
    if (!port->hungUp && !port->lent) {
        if ((wantsReceive(port) || wantsPollWake(port)) && port->rx.size() < port->inQueueSize) events |= POLLIN;
        if (port->tx.size() > 0) events |= POLLOUT;
    }
    if (!port->watchId) port->watchId = watchFd(port->fd, events, portReady, port);
    else setWatchEvents(port->watchId, events);
}

void afterReceive(CommPort* port, size_t added) {
    if (!wantsReceive(port) || added == 0 || port->receivePosted) return;
    // A trigger beyond the queue's size is reached when the queue is full.
    UINT trigger = std::min<UINT>(static_cast<UINT>(port->inTrigger), port->inQueueSize);
    if (inCount(port) < trigger) return;
    port->receivePosted = true;
    post(port, CN_RECEIVE);
}

void afterTransmit(CommPort* port) {
    if (!port->notifyWindow || port->outTrigger == -1) return;
    UINT n = outCount(port);
    if (n >= static_cast<UINT>(port->outTrigger)) {
        port->transmitAbove = true;
        return;
    }
    if (!port->transmitAbove) return;
    port->transmitAbove = false;
    post(port, CN_TRANSMIT);
}

void postEvents(CommPort* port, UINT newEvents) {
    port->eventWord.events |= newEvents;
    if (newEvents & port->eventMask & ~(EV_CTSS | EV_DSRS | EV_RLSDS)) post(port, CN_EVENT);
}

void stopNotification(CommPort* port) {
    port->notifyWindow = 0;
    port->inTrigger = port->outTrigger = -1;
    port->receivePosted = false;
    if (port->lineTimer) KillTimer(0, port->lineTimer);
    port->lineTimer = 0;
    updateWatch(port);
}

// A serial device tells nothing about its modem lines or its draining transmit queue
// through the descriptor: while notification is on, the driver looks as often as the
// kind asks.
void lineWatch(CommPort* port) {
    bool wanted = port->kind->linePollMs > 0 && port->notifyWindow && !port->hungUp;
    if (wanted && !port->lineTimer) port->lineTimer = SetTimer(0, 0, port->kind->linePollMs, lineWatchDue);
    if (!wanted && port->lineTimer) {
        KillTimer(0, port->lineTimer);
        port->lineTimer = 0;
    }
}

}  // namespace orv::comm
