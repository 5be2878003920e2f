// The scripted test device: a port kind of its own (its table below, registered on
// first install), and the test's side (arrivals, lines, errors, draining). It has no
// descriptor: what arrives is handed to the driver, what is sent is kept.
#include "support/scripted_device.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "orvplat/win.h"

namespace orv::commscript {
namespace {

std::map<int16_t, std::unique_ptr<Device>>& devices() {
    static std::map<int16_t, std::unique_ptr<Device>> map;
    return map;
}

Device* device(comm::CommPort* port) { return static_cast<Device*>(comm::kindData(port)); }

int16_t openScripted(comm::CommPort* port, const char* name, int* descriptor) {
    *descriptor = -1;
    auto it = devices().find(static_cast<int16_t>(std::atoi(name)));
    if (it == devices().end()) {
        comm::openError(port, "no such scripted device");
        return IE_HARDWARE;
    }
    Device* d = it->second.get();
    if (d->refuseOpen) {
        comm::openError(port, "refused by the scripted device");
        return d->refuseOpen;
    }
    if (d->port) {
        comm::openError(port, "already open");
        return IE_OPEN;
    }
    d->port = port;
    d->opens++;
    comm::setKindData(port, d);
    return 0;
}

void closeScripted(comm::CommPort* port) {
    if (Device* d = device(port)) d->port = nullptr;
    comm::setKindData(port, nullptr);
}

int16_t scriptedState(comm::CommPort* port, const DCB* dcb) {
    Device* d = device(port);
    if (d->refuseState) return IE_DEFAULT;
    d->state = *dcb;
    d->states++;
    return 0;
}

BYTE scriptedLines(comm::CommPort* port, bool) { return device(port)->lines; }

bool scriptedLine(comm::CommPort* port, int16_t function) {
    Device* d = device(port);
    if (function == ECF_SETDTR || function == ECF_CLRDTR) d->dtr = function == ECF_SETDTR;
    if (function == ECF_SETRTS || function == ECF_CLRRTS) d->rts = function == ECF_SETRTS;
    return true;
}

bool scriptedBreak(comm::CommPort* port, bool on) {
    Device* d = device(port);
    if (d->failBreak) return false;
    d->breakOn = on;
    return true;
}

// Holding, the far side takes nothing until the test drains it; the driver queues.
ssize_t scriptedWrite(comm::CommPort* port, const uint8_t* bytes, size_t count) {
    Device* d = device(port);
    size_t n = d->holdTransmit ? std::min(count, d->takeNow) : count;
    d->sent.append(reinterpret_cast<const char*>(bytes), n);
    if (d->holdTransmit) d->takeNow -= n;
    return static_cast<ssize_t>(n);
}

void scriptedFlush(comm::CommPort* port, int16_t queue) {
    Device* d = device(port);
    (queue == 0 ? d->transmitFlushes : d->receiveFlushes)++;
}

bool scriptedNotification(comm::CommPort* port, HWND) { return !device(port)->refuseNotification; }

const comm::PortKind kScriptedKind = {
    .prefix = "script:",
    .open = openScripted,
    .close = closeScripted,
    .applyState = scriptedState,
    .lines = scriptedLines,
    .setLine = scriptedLine,
    .setBreak = scriptedBreak,
    .write = scriptedWrite,
    .flush = scriptedFlush,
    .notify = scriptedNotification,
};

struct Arrival {
    Device* device;
    std::string bytes;
};
std::map<UINT, Arrival>& arrivals() {
    static std::map<UINT, Arrival> map;
    return map;
}

void arrivalDue(HWND, UINT, UINT id, DWORD) {
    KillTimer(0, id);
    auto it = arrivals().find(id);
    if (it == arrivals().end()) return;
    Arrival a = it->second;
    arrivals().erase(it);
    arrive(a.device, a.bytes);
}

}  // namespace

Device* install(int16_t portNumber) {
    comm::registerKind(&kScriptedKind);
    auto& slot = devices()[portNumber];
    slot = std::make_unique<Device>();
    slot->portNumber = portNumber;
    std::string spec = "script:" + std::to_string(portNumber);
    setPortSpec(portNumber, spec.c_str());
    return slot.get();
}

void removeAll() {
    for (auto& [n, d] : devices()) {
        if (d->port) CloseComm(comm::portView(d->port).id);
        setPortSpec(n, nullptr);
    }
    for (auto& [id, a] : arrivals()) KillTimer(0, id);
    arrivals().clear();
    devices().clear();
}

void arrive(Device* d, const std::string& bytes) {
    if (d->port) comm::deliverReceived(d->port, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void arriveWithParityError(Device* d, uint8_t byte) {
    if (d->port) comm::deliverErrored(d->port, byte);
}

void arriveAfter(Device* d, DWORD ms, const std::string& bytes) {
    UINT id = SetTimer(0, 0, static_cast<UINT>(ms), arrivalDue);
    if (id) arrivals()[id] = Arrival{d, bytes};
}

void hangUp(Device* d) {
    if (d->port) comm::deviceLost(d->port);
    setLines(d, 0);  // a gone device has no lines
}

void hangUpAfter(Device* d, DWORD ms) {
    static std::map<UINT, Device*> due;
    UINT id = SetTimer(0, 0, static_cast<UINT>(ms), [](HWND, UINT, UINT id, DWORD) {
        KillTimer(0, id);
        auto it = due.find(id);
        if (it == due.end()) return;
        Device* device = it->second;
        due.erase(it);
        hangUp(device);
    });
    if (id) due[id] = d;
}

void setLines(Device* d, BYTE modemStatus) {
    d->lines = modemStatus;
    if (d->port) comm::linesChanged(d->port);
}

void raiseErrors(Device* d, UINT errorBits) {
    if (d->port) comm::raiseLineErrors(d->port, errorBits);
}

void drainTransmit(Device* d, size_t n) {
    if (!d->port) return;
    d->takeNow = std::min(n, comm::portView(d->port).queued);
    comm::transmitReady(d->port);
    d->takeNow = 0;
}

PortSide portSide(const Device* d) {
    PortSide side;
    if (d->port) {
        comm::PortView v = comm::portView(d->port);
        side.inQueueSize = v.inQueueSize;
        side.outQueueSize = v.outQueueSize;
        side.eventMask = v.eventMask;
        side.notifyWindow = v.notifyWindow;
        side.inTrigger = v.inTrigger;
        side.outTrigger = v.outTrigger;
    }
    return side;
}

size_t receiveQueued(const Device* d) { return d->port ? comm::portView(d->port).received : 0; }
size_t transmitQueued(const Device* d) { return d->port ? comm::portView(d->port).queued : 0; }

}  // namespace orv::commscript
