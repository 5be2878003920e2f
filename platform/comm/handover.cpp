// Lending a port to a program started on the desktop. The lender takes its read-ahead
// out (ReleaseCommQueue) and sends it with the port's state; the borrower uses the
// same descriptor under the same id, and gives its own read-ahead and state back the
// same way, so no byte is lost or doubled at either hand-over. While a port is lent
// its lender neither reads nor watches it.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "../desktop/desktop.h"
#include "comm_port.h"
#include "handover.h"

namespace orv::comm {
namespace {

void putDcb(wire::Writer& w, const DCB& d) {
    w.u8(d.Id), w.u16(d.BaudRate), w.u8(d.ByteSize), w.u8(d.Parity), w.u8(d.StopBits);
    w.u16(d.RlsTimeout), w.u16(d.CtsTimeout), w.u16(d.DsrTimeout);
    uint16_t flags =
        static_cast<uint16_t>(d.fBinary | d.fRtsDisable << 1 | d.fParity << 2 | d.fOutxCtsFlow << 3 |
                              d.fOutxDsrFlow << 4 | d.fDtrDisable << 5 | d.fOutX << 6 | d.fInX << 7 | d.fPeChar << 8 |
                              d.fNull << 9 | d.fChEvt << 10 | d.fDtrflow << 11 | d.fRtsflow << 12);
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
    for (int16_t n; (n = ReleaseCommQueue(id, buffer, sizeof buffer)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
}

// A borrowed port: the descriptor as the lender's kind would drive it, without what
// only the lender holds (its program, its driver thread); closing it closes only ours.
int16_t borrowedTermios(CommPort* port, const DCB* dcb) { return applyTermios(port->fd, *dcb, port->lineSpeed); }
int16_t borrowedPty(CommPort* port, const DCB* dcb) { return applyLineSettings(port->fd, *dcb); }
int16_t borrowedOther(CommPort*, const DCB*) { return 0; }
int16_t refuseOpen(CommPort*, const char*, int*) { return IE_BADID; }
void keepDevice(CommPort*) {}
// What only the lender's kind knows (a modem's call, a program's end, a telnet
// connection) comes from the lender: its lines at the hand-over, then every change.
BYTE borrowedLines(CommPort* port, bool) { return port->hungUp ? 0 : port->lenderLines; }
// A borrowed serial device has its modem lines (a pty has none: wired on).
BYTE borrowedSerialLines(CommPort* port, bool) {
    int bits = 0;
    if (port->hungUp) return 0;
    if (ioctl(port->fd, TIOCMGET, &bits) != 0) return MSR_CTS | MSR_DSR | MSR_RLSD;
    return static_cast<BYTE>((bits & TIOCM_CTS ? MSR_CTS : 0) | (bits & TIOCM_DSR ? MSR_DSR : 0) |
                             (bits & TIOCM_RI ? MSR_RING : 0) | (bits & TIOCM_CD ? MSR_RLSD : 0));
}
bool borrowedSetLine(CommPort*, int16_t) { return true; }
size_t nothingOut(CommPort*) { return 0; }
bool borrowedNotify(CommPort*, HWND) { return true; }
int16_t nothingHeld(CommPort*, uint8_t*, int16_t) { return 0; }

PortKind borrowedKind(int16_t (*applyState)(CommPort*, const DCB*), bool serial) {
    PortKind k{};
    k.prefix = "borrowed:";
    k.open = refuseOpen;
    k.close = keepDevice;
    k.applyState = applyState;
    k.lines = serial ? borrowedSerialLines : borrowedLines;
    k.setLine = borrowedSetLine;
    k.setBreak = descriptorBreak;
    k.read = descriptorRead;
    k.write = descriptorWrite;
    k.inPending = descriptorInPending;
    k.outPending = nothingOut;
    k.flush = descriptorFlush;
    k.notify = borrowedNotify;
    k.release = nothingHeld;
    k.marksParity = serial;
    return k;
}
const PortKind kBorrowedSerial = borrowedKind(borrowedTermios, true);
const PortKind kBorrowedPty = borrowedKind(borrowedPty, false);
const PortKind kBorrowedOther = borrowedKind(borrowedOther, false);

}  // namespace

bool lendPort(int16_t id, wire::Writer& out) {
    CommPort* port = findPort(id);
    if (!port || port->fd < 0 || port->lent || port->hungUp) return false;
    sendQueued(port);  // what the descriptor takes now goes out before the borrower writes
    std::vector<uint8_t> bytes = takeReadAhead(id);
    port->lent = true;
    updateWatch(port);
    out.u16(static_cast<uint16_t>(id)), out.text(port->kind->prefix);
    out.text(port->device);
    out.u32(port->lineSpeed);
    out.u16(port->inQueueSize), out.u16(port->outQueueSize);
    putDcb(out, port->dcb);
    out.blob(bytes.data(), bytes.size());
    out.u8(currentLines(port));
    return true;
}

bool adoptPort(wire::Reader& in, int fd) {
    int16_t id = static_cast<int16_t>(in.u16());
    std::string kind = in.text();
    std::string device = in.text();
    uint32_t lineSpeed = in.u32();
    UINT inQueue = in.u16(), outQueue = in.u16();
    DCB dcb = getDcb(in);
    size_t n = 0;
    const uint8_t* bytes = in.blob(&n);
    BYTE lines = in.u8();
    if (in.bad || fd < 0) return false;
    CommPort* port = createPortAt(id);
    if (!port) return false;
    port->kind = kind == "/" ? &kBorrowedSerial : kind == "exec:" ? &kBorrowedPty : &kBorrowedOther;
    port->device = device;
    port->lineSpeed = lineSpeed;
    port->fd = fd;
    port->adopted = true;
    port->inQueueSize = inQueue, port->outQueueSize = outQueue;
    port->dcb = dcb;
    if (n) port->rx.append(bytes, n);
    port->lenderLines = lines;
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
    out.u8(port->hungUp ? 1 : 0);  // the lender's lines must not read the far side back
    CloseComm(id);
    return true;
}

void takePortBack(int16_t id, wire::Reader& in) {
    CommPort* port = findPort(id);
    DCB dcb = getDcb(in);
    size_t n = 0;
    const uint8_t* bytes = in.blob(&n);
    bool hungUp = in.u8() != 0;
    if (!port || !port->lent || in.bad) return;
    port->lent = false;
    forgetDeviceCount(port);
    // The borrower's read-ahead came off the line before anything still in the kernel.
    ByteQueue merged;
    if (n) merged.append(bytes, n);
    if (port->rx.size()) merged.append(port->rx.data(), port->rx.size());
    port->rx = std::move(merged);
    dcb.Id = static_cast<BYTE>(id);
    port->dcb = dcb;  // the borrower left the device in this state
    updateWatch(port);
    if (hungUp && port->rx.size() == 0) portLost(port);
}

void endLending(int16_t id) {
    CommPort* port = findPort(id);
    if (!port || !port->lent) return;
    port->lent = false;
    forgetDeviceCount(port);
    updateWatch(port);
}

void lenderLines(int16_t id, uint8_t lines) {
    CommPort* port = findPort(id);
    if (!port || !port->adopted) return;
    port->lenderLines = lines;
    refreshLines(port);
}

std::vector<int16_t> adoptedPorts() {
    std::vector<int16_t> ids;
    for (int16_t i = 0; i < kMaxPorts; ++i)
        if (CommPort* p = findPort(i); p && p->adopted) ids.push_back(i);
    return ids;
}

int portDescriptor(int16_t id) {
    CommPort* port = findPort(id);
    return port && !port->lent ? port->fd : -1;
}

}  // namespace orv::comm

namespace {
// The desktop carries the ports over its channel; it knows them only by these calls.
const orv::desktop::PortHandover kHandover = {
    orv::comm::lendPort,    orv::comm::adoptPort,  orv::comm::givePortBack, orv::comm::takePortBack,
    orv::comm::lenderLines, orv::comm::endLending, orv::comm::adoptedPorts,
};
const bool registered = (orv::desktop::registerPortHandover(&kHandover), true);
}  // namespace
