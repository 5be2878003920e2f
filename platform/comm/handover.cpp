// Lending a port to a program started on the desktop. The lender takes its read-ahead
// out (ReleaseCommQueue) and sends it with the port's state; the borrower uses the
// same descriptor under the same id, and gives its own read-ahead and state back the
// same way, so no byte is lost or doubled at either hand-over. While a port is lent
// its lender neither reads nor watches it.
#include <unistd.h>

#include <algorithm>

#include "../core/desktop.h"
#include "comm_port.h"

namespace orv::comm {
namespace {

void putDcb(wire::Writer& w, const DCB& d) {
    w.u8(d.Id), w.u16(d.BaudRate), w.u8(d.ByteSize), w.u8(d.Parity), w.u8(d.StopBits);
    w.u16(d.RlsTimeout), w.u16(d.CtsTimeout), w.u16(d.DsrTimeout);
    uint16_t flags = static_cast<uint16_t>(d.fBinary | d.fRtsDisable << 1 | d.fParity << 2 | d.fOutxCtsFlow << 3 |
                                           d.fOutxDsrFlow << 4 | d.fDtrDisable << 5 | d.fOutX << 6 | d.fInX << 7 |
                                           d.fPeChar << 8 | d.fNull << 9 | d.fChEvt << 10 | d.fDtrflow << 11 |
                                           d.fRtsflow << 12);
    w.u16(flags);
    w.u8(static_cast<uint8_t>(d.XonChar)), w.u8(static_cast<uint8_t>(d.XoffChar));
    w.u16(d.XonLim), w.u16(d.XoffLim);
    w.u8(static_cast<uint8_t>(d.PeChar)), w.u8(static_cast<uint8_t>(d.EofChar)), w.u8(static_cast<uint8_t>(d.EvtChar));
    w.u16(d.TxDelay);
}

DCB getDcb(wire::Reader& r) {
    DCB d{};
    d.Id = r.u8(), d.BaudRate = r.u16(), d.ByteSize = r.u8(), d.Parity = r.u8(), d.StopBits = r.u8();
    d.RlsTimeout = r.u16(), d.CtsTimeout = r.u16(), d.DsrTimeout = r.u16();
    uint16_t f = r.u16();
    d.fBinary = f & 1, d.fRtsDisable = f >> 1 & 1, d.fParity = f >> 2 & 1, d.fOutxCtsFlow = f >> 3 & 1;
    d.fOutxDsrFlow = f >> 4 & 1, d.fDtrDisable = f >> 5 & 1, d.fOutX = f >> 6 & 1, d.fInX = f >> 7 & 1;
    d.fPeChar = f >> 8 & 1, d.fNull = f >> 9 & 1, d.fChEvt = f >> 10 & 1, d.fDtrflow = f >> 11 & 1;
    d.fRtsflow = f >> 12 & 1;
    d.XonChar = static_cast<char>(r.u8()), d.XoffChar = static_cast<char>(r.u8());
    d.XonLim = r.u16(), d.XoffLim = r.u16();
    d.PeChar = static_cast<char>(r.u8()), d.EofChar = static_cast<char>(r.u8()), d.EvtChar = static_cast<char>(r.u8());
    d.TxDelay = r.u16();
    return d;
}

// The bytes read ahead, taken out of the port.
std::vector<uint8_t> takeReadAhead(int16_t id) {
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (int16_t n; (n = ReleaseCommQueue(id, buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
}

}  // namespace

bool lendPort(int16_t id, wire::Writer& out) {
    CommPort* port = findPort(id);
    if (!port || port->fd < 0 || port->lent || port->hungUp) return false;
    sendQueued(port);  // what the descriptor takes now goes out before the borrower writes
    std::vector<uint8_t> bytes = takeReadAhead(id);
    port->lent = true;
    updateWatch(port);
    out.u16(static_cast<uint16_t>(id)), out.u16(static_cast<uint16_t>(port->kind));
    out.text(port->device);
    out.u16(port->inQueueSize), out.u16(port->outQueueSize);
    putDcb(out, port->dcb);
    out.blob(bytes.data(), bytes.size());
    return true;
}

bool adoptPort(wire::Reader& in, int fd) {
    int16_t id = static_cast<int16_t>(in.u16());
    int16_t kind = static_cast<int16_t>(in.u16());
    std::string device = in.text();
    UINT inQueue = in.u16(), outQueue = in.u16();
    DCB dcb = getDcb(in);
    size_t n = 0;
    const uint8_t* bytes = in.blob(&n);
    if (in.bad || fd < 0) return false;
    CommPort* port = createPortAt(id);
    if (!port) return false;
    port->kind = kind == kindSerial ? kindSerial : kindProgram;  // no program of ours on a borrowed pty
    port->device = device;
    port->fd = fd;
    port->adopted = true;
    port->inQueueSize = inQueue, port->outQueueSize = outQueue;
    port->dcb = dcb;
    if (n) port->rx.append(bytes, n);
    port->eventWord.modemStatus = currentLines(port);
    updateWatch(port);
    return true;
}

bool givePortBack(int16_t id, wire::Writer& out) {
    CommPort* port = findPort(id);
    if (!port || !port->adopted) return false;
    sendQueued(port);
    std::vector<uint8_t> bytes = takeReadAhead(id);
    putDcb(out, port->dcb);
    out.blob(bytes.data(), bytes.size());
    CloseComm(id);
    return true;
}

void takePortBack(int16_t id, wire::Reader& in) {
    CommPort* port = findPort(id);
    DCB dcb = getDcb(in);
    size_t n = 0;
    const uint8_t* bytes = in.blob(&n);
    if (!port || !port->lent || in.bad) return;
    port->lent = false;
    // The borrower's read-ahead came off the line before anything still in the kernel.
    ByteQueue merged;
    if (n) merged.append(bytes, n);
    if (port->rx.size()) merged.append(port->rx.data(), port->rx.size());
    port->rx = std::move(merged);
    dcb.Id = static_cast<BYTE>(id);
    port->dcb = dcb;  // the borrower left the device in this state
    updateWatch(port);
}

void endLending(int16_t id) {
    CommPort* port = findPort(id);
    if (!port || !port->lent) return;
    port->lent = false;
    updateWatch(port);
}

std::vector<int16_t> adoptedPorts() {
    std::vector<int16_t> ids;
    for (int16_t i = 0; i < 256; ++i)
        if (CommPort* p = findPort(i); p && p->adopted) ids.push_back(i);
    return ids;
}

int portDescriptor(int16_t id) {
    CommPort* port = findPort(id);
    return port && !port->lent ? port->fd : -1;
}

}  // namespace orv::comm
