// The scripted test device: the driver's side (open, write, state, break, lines) and
// the test's side (arrivals, lines, errors, draining).
#include <algorithm>
#include <map>
#include <memory>

#include "scripted_device.h"

namespace orv::commscript {
namespace {

std::map<int16_t, std::unique_ptr<Device>>& devices() {
    static std::map<int16_t, std::unique_ptr<Device>> map;
    return map;
}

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
    auto& slot = devices()[portNumber];
    slot = std::make_unique<Device>();
    slot->portNumber = portNumber;
    std::string spec = "script:" + std::to_string(portNumber);
    setPortSpec(portNumber, spec.c_str());
    return slot.get();
}

void removeAll() {
    for (auto& [n, d] : devices()) {
        if (d->port) CloseComm(d->port->id);
        setPortSpec(n, nullptr);
    }
    for (auto& [id, a] : arrivals()) KillTimer(0, id);
    arrivals().clear();
    devices().clear();
}

void arrive(Device* d, const std::string& bytes) {
    comm::CommPort* port = d->port;
    if (!port || bytes.empty()) return;
    size_t room = port->inQueueSize > port->rx.size() ? port->inQueueSize - port->rx.size() : 0;
    size_t n = std::min(room, bytes.size());
    size_t before = port->rx.size();
    comm::storeReceived(port, reinterpret_cast<const uint8_t*>(bytes.data()), n);
    if (n < bytes.size()) port->errors |= CE_RXOVER;
    comm::afterReceive(port, port->rx.size() - before);
}

void arriveWithParityError(Device* d, uint8_t byte) {
    comm::CommPort* port = d->port;
    if (!port) return;
    size_t before = port->rx.size();
    comm::storeErrored(port, byte);
    comm::afterReceive(port, port->rx.size() - before);
    comm::postEvents(port, EV_ERR);
}

void arriveAfter(Device* d, DWORD ms, const std::string& bytes) {
    UINT id = SetTimer(0, 0, static_cast<UINT>(ms), arrivalDue);
    if (id) arrivals()[id] = Arrival{d, bytes};
}

void setLines(Device* d, BYTE modemStatus) {
    BYTE before = d->lines;
    d->lines = modemStatus;
    if (d->port) comm::noteLines(d->port, before, modemStatus);
}

void raiseErrors(Device* d, UINT errorBits) {
    comm::CommPort* port = d->port;
    if (!port) return;
    port->errors |= errorBits;
    UINT events = 0;
    if (errorBits & CE_BREAK) events |= EV_BREAK;
    if (errorBits & (CE_FRAME | CE_OVERRUN | CE_RXPARITY)) events |= EV_ERR;
    comm::postEvents(port, events);
}

void drainTransmit(Device* d, size_t n) {
    comm::CommPort* port = d->port;
    if (!port) return;
    n = std::min(n, port->tx.size());
    d->sent.append(reinterpret_cast<const char*>(port->tx.data()), n);
    port->tx.consume(n);
    comm::afterTransmit(port);
}

PortSide portSide(const Device* d) {
    PortSide side;
    if (const comm::CommPort* p = d->port) {
        side.inQueueSize = p->inQueueSize;
        side.outQueueSize = p->outQueueSize;
        side.eventMask = p->eventMask;
        side.notifyWindow = p->notifyWindow;
        side.inTrigger = p->inTrigger;
        side.outTrigger = p->outTrigger;
    }
    return side;
}

size_t receiveQueued(const Device* d) { return d->port ? d->port->rx.size() : 0; }
size_t transmitQueued(const Device* d) { return d->port ? d->port->tx.size() : 0; }

}  // namespace orv::commscript

namespace orv::comm {

int16_t openScripted(CommPort* port, const std::string& name) {
    int16_t n = static_cast<int16_t>(std::atoi(name.c_str()));
    auto& all = commscript::devices();
    auto it = all.find(n);
    if (it == all.end()) {
        setOpenError(port->device, "no such scripted device");
        return IE_HARDWARE;
    }
    ScriptedDevice* d = it->second.get();
    if (d->refuseOpen) {
        setOpenError(port->device, "refused by the scripted device");
        return d->refuseOpen;
    }
    if (d->port) {
        setOpenError(port->device, "already open");
        return IE_OPEN;
    }
    d->port = port;
    d->opens++;
    port->script = d;
    port->eventWord.modemStatus = d->lines;
    return 0;
}

void closeScripted(CommPort* port) {
    if (port->script) port->script->port = nullptr;
    port->script = nullptr;
}

int16_t scriptedWrite(CommPort* port, const uint8_t* bytes, int16_t count) {
    ScriptedDevice* d = port->script;
    size_t n = static_cast<size_t>(count);
    if (!d->holdTransmit) {
        d->sent.append(reinterpret_cast<const char*>(bytes), n);
        return count;
    }
    size_t room = port->outQueueSize > port->tx.size() ? port->outQueueSize - port->tx.size() : 0;
    size_t queued = std::min(room, n);
    port->tx.append(bytes, queued);
    afterTransmit(port);
    if (queued < n) {
        port->errors |= CE_TXFULL;
        return static_cast<int16_t>(-static_cast<int16_t>(queued));
    }
    return count;
}

int16_t scriptedState(CommPort* port, const DCB& dcb) {
    ScriptedDevice* d = port->script;
    if (d->refuseState) return IE_DEFAULT;
    d->state = dcb;
    d->states++;
    return 0;
}

bool scriptedNotification(CommPort* port) { return !port->script->refuseNotification; }

bool scriptedBreak(CommPort* port, bool on) {
    if (port->script->failBreak) return false;
    port->script->breakOn = on;
    return true;
}

void scriptedLine(CommPort* port, int16_t function) {
    ScriptedDevice* d = port->script;
    if (function == ECF_SETDTR || function == ECF_CLRDTR) d->dtr = function == ECF_SETDTR;
    if (function == ECF_SETRTS || function == ECF_CLRRTS) d->rts = function == ECF_SETRTS;
}

}  // namespace orv::comm
