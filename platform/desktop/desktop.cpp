// The desktop channel. Frames are packets of a SOCK_SEQPACKET socketpair, one frame a
// packet, fields little-endian (wire.h). A synchronous call writes its frame and then
// serves the channels until its reply comes: a call that the other program makes
// meanwhile (a request of the server while the control is itself sending) runs
// nested, so two programs never wait for each other.
//
// A notification (SendNotifyMessage) is a sent message nobody waits for. Notifications
// to one program collect in one batch frame, written before any other frame to it, when
// the sender is about to wait for long, or when the oldest has waited kNotificationAgeMs: a stream of
// progress reports costs one write and one wake-up a batch instead of a round trip each,
// and the receiver still runs them in order with everything else the sender sent.
#include "desktop.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "orvplat/backend.h"
#include "orvplat/runtime_services.h"
#include "orvplat/process.h"
#include "../core/runtime.h"

namespace orv::desktop {
namespace {

// The comm driver's hand-over of ports; a program without the driver lends none.
const PortHandover kNoPorts = {
    [](int16_t, wire::Writer&) { return false; },
    [](wire::Reader&, int) { return false; },
    [](int16_t, wire::Writer&) { return false; },
    [](int16_t, wire::Reader&) {},
    [](int16_t, uint8_t) {},
    [](int16_t) {},
    [] { return std::vector<int16_t>(); },
};
const PortHandover* registeredHandover = nullptr;
const PortHandover& handover() { return registeredHandover ? *registeredHandover : kNoPorts; }

enum Frame : uint16_t { fWelcome = 1, fSend, fReply, fPost, fQuery, fRegister, fPortBack, fPortLines, fNotifyBatch };

// The owner keeps handles 1..0x7FFF; each joined program gets one block above.
constexpr HWND kOwnerLast = 0x7FFF;
constexpr HWND kBlockFirst = 0x8000;
constexpr uint32_t kBlockSize = 0x800;
constexpr int kBlocks = 16;
constexpr size_t kFrameMax = 1 << 17;
constexpr size_t kBatchMax = 1 << 15;  // bytes of notifications in one frame

struct Peer {
    int fd = -1;
    int watchId = 0;
    pid_t pid = -1;
    UINT program = 0;
    HWND first = 0, last = 0;  // the handles it holds (the owner's peer: all but ours)
    bool alive = true;
    std::vector<int16_t> lent;  // comm ids lent to it and not yet back
    std::vector<std::pair<HWND, UINT>> endNotify;
    wire::Writer batch;  // notifications not yet written
    uint16_t batched = 0;
    DWORD batchSince = 0;        // when the oldest of them was made
    uint32_t batchInFlight = 0;  // the last batch written; its answer is awaited before the next
};

struct Reply {
    int32_t result = 0;
    std::vector<uint8_t> block;
};

bool joined = false;
bool joining = false;
HWND ownFirst = 1, ownLast = kOwnerLast;
std::vector<std::unique_ptr<Peer>> peers;  // the owner: its programs; a member: the owner
std::map<uint32_t, Reply> replies;
uint32_t nextSeq = 1;
UINT nextProgram = 33;  // program numbers are above 32, as WinExec results are
int nextBlock = 0;
std::map<UINT, const MessageCodec*> codecs;
std::map<std::string, UINT> registered;  // the owner's numbering
UINT nextRegistered = REGISTERED_MESSAGE_FIRST;
std::vector<pid_t> unreaped;

bool member() { return !peers.empty() && peers[0]->first == 1 && ownFirst != 1; }

Peer* peerFor(HWND hwnd) {
    for (auto& p : peers)
        if (p->alive && hwnd >= p->first && hwnd <= p->last) return p.get();
    return nullptr;
}

void reap() {
    unreaped.erase(std::remove_if(unreaped.begin(), unreaped.end(),
                                  [](pid_t pid) {
                                      int status = 0;
                                      return waitpid(pid, &status, WNOHANG) != 0;
                                  }),
                   unreaped.end());
}

void writeBytes(Peer* peer, const wire::Writer& w) {
    if (!peer->alive) return;
    ssize_t n;
    do n = ::send(peer->fd, w.bytes.data(), w.bytes.size(), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
}

bool awaitReply(Peer* peer, uint32_t seq, Reply* out);

// The batch frame: its header, the count, then each notification as a sent message.
// The receiver answers a batch once it has run it; before a batch goes out the one
// before the last must have been answered, so a sender never runs more than two
// batches ahead of a receiver that is slower than it.
void writeBatch(Peer* peer) {
    if (peer->batched == 0) return;
    uint32_t seq = nextSeq++;
    wire::Writer w;
    w.u16(fNotifyBatch), w.u16(0), w.u32(seq), w.u16(peer->batched);
    w.raw(peer->batch.bytes.data(), peer->batch.bytes.size());
    peer->batch.bytes.clear();
    peer->batched = 0;
    uint32_t previous = peer->batchInFlight;
    peer->batchInFlight = seq;
    writeBytes(peer, w);
    Reply ignored;
    if (previous) awaitReply(peer, previous, &ignored);
}

// Every frame goes after the notifications made before it.
void writeFrame(Peer* peer, const wire::Writer& w) {
    writeBatch(peer);
    writeBytes(peer, w);
}

void peerEnded(Peer* peer) {
    if (!peer->alive) return;
    peer->alive = false;
    peer->batch.bytes.clear();
    peer->batched = 0;
    if (peer->watchId) unwatchFd(peer->watchId);
    peer->watchId = 0;
    close(peer->fd);
    peer->fd = -1;
    // Ports it did not give back are ours again; what it had read ahead went with it.
    for (int16_t id : peer->lent) handover().endLending(id);
    peer->lent.clear();
    if (peer->pid > 0) unreaped.push_back(peer->pid);
    reap();
    for (auto& [hwnd, message] : peer->endNotify) PostMessage(hwnd, message, peer->program, 0);
    peer->endNotify.clear();
}

void answer(Peer* peer, uint32_t seq, int32_t result, const uint8_t* block, size_t size) {
    wire::Writer w;
    w.u16(fReply), w.u16(0), w.u32(seq);
    w.u32(static_cast<uint32_t>(result));
    w.blob(block, size);
    writeFrame(peer, w);
}

// A message the other program framed: the window, the message, its parameters and
// the block its pointer parameter was packed into.
struct FramedMessage {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    const uint8_t* block = nullptr;
    size_t size = 0;
    const MessageCodec* codec = nullptr;  // set when the block is to be unpacked
};

FramedMessage readFramed(wire::Reader& in) {
    FramedMessage m;
    m.hwnd = in.u16();
    m.message = in.u16();
    m.wParam = in.u16();
    m.lParam = static_cast<int32_t>(in.u32());
    m.block = in.blob(&m.size);
    auto it = codecs.find(m.message);
    if (m.size > 0 && it != codecs.end()) m.codec = it->second;
    return m;
}

// Points the message's parameter at a local copy of its block, when it has one.
void unpackBlock(FramedMessage& m, uint8_t* storage, size_t room) {
    if (m.codec) m.lParam = m.codec->unpack(m.wParam, m.block, m.size, storage, room);
}

// A notification of the other program: run as its sent message, nobody answered.
void serveNotification(wire::Reader& in) {
    FramedMessage m = readFramed(in);
    if (in.bad) return;
    alignas(16) uint8_t storage[kMessageBlockMax];
    unpackBlock(m, storage, sizeof storage);
    SendMessage(m.hwnd, m.message, m.wParam, m.lParam);
}

// A message sent by the other program: its block becomes a local copy for the call
// and travels back with the answer.
void serveSend(Peer* peer, uint32_t seq, wire::Reader& in) {
    FramedMessage m = readFramed(in);
    if (in.bad) return answer(peer, seq, 0, nullptr, 0);
    alignas(16) uint8_t storage[kMessageBlockMax];
    unpackBlock(m, storage, sizeof storage);
    LRESULT result = SendMessage(m.hwnd, m.message, m.wParam, m.lParam);
    uint8_t back[kMessageBlockMax];
    size_t backSize = sizeof back;
    if (!m.codec || !m.codec->pack(m.wParam, m.lParam, back, &backSize)) backSize = 0;
    answer(peer, seq, static_cast<int32_t>(result), back, backSize);
}

int32_t runQuery(HWND hwnd, uint16_t op, int32_t arg) {
    switch (op) {
    case qIsWindow: return IsWindow(hwnd);
    case qGetParent: return GetParent(hwnd);
    case qEnableWindow: return EnableWindow(hwnd, static_cast<BOOL>(arg));
    case qIsWindowEnabled: return IsWindowEnabled(hwnd);
    case qSetFocus: return SetFocus(hwnd);
    case qShowWindow: return ShowWindow(hwnd, static_cast<int16_t>(arg));
    case qNativeId: {
        HWND top = hwnd;
        while (HWND parent = GetParent(top)) top = parent;
        return static_cast<int32_t>(backend().nativeId(top));
    }
    default: return 0;
    }
}

void handleFrame(Peer* peer, const uint8_t* data, size_t size) {
    wire::Reader in(data, size);
    uint16_t type = in.u16();
    in.u16();
    uint32_t seq = in.u32();
    switch (type) {
    case fSend: serveSend(peer, seq, in); break;
    case fReply: {
        Reply r;
        r.result = static_cast<int32_t>(in.u32());
        size_t n = 0;
        const uint8_t* block = in.blob(&n);
        if (block) r.block.assign(block, block + n);
        replies[seq] = std::move(r);
        break;
    }
    case fPost: {
        HWND hwnd = in.u16();
        UINT message = in.u16();
        WPARAM wParam = in.u16();
        LPARAM lParam = static_cast<int32_t>(in.u32());
        if (!in.bad) PostMessage(hwnd, message, wParam, lParam);
        break;
    }
    case fQuery: {
        HWND hwnd = in.u16();
        uint16_t op = in.u16();
        int32_t arg = static_cast<int32_t>(in.u32());
        answer(peer, seq, in.bad ? 0 : runQuery(hwnd, op, arg), nullptr, 0);
        break;
    }
    case fRegister: {
        std::string key = in.text();
        answer(peer, seq, in.bad ? 0 : registeredNumber(key), nullptr, 0);
        break;
    }
    case fPortBack: {
        int16_t id = static_cast<int16_t>(in.u16());
        auto& lent = peer->lent;
        if (std::find(lent.begin(), lent.end(), id) == lent.end()) break;  // not lent to it
        lent.erase(std::find(lent.begin(), lent.end(), id));
        handover().takeBack(id, in);
        break;
    }
    case fPortLines: {
        int16_t id = static_cast<int16_t>(in.u16());
        uint8_t lines = in.u8();
        if (!in.bad) handover().lenderLines(id, lines);
        break;
    }
    case fNotifyBatch: {
        uint16_t count = in.u16();
        for (uint16_t i = 0; i < count && !in.bad; ++i) serveNotification(in);
        answer(peer, seq, 0, nullptr, 0);
        break;
    }
    default: break;  // a frame this version does not know
    }
}

// Serves every frame waiting on the channel; false when the peer is gone.
bool serveChannel(Peer* peer) {
    static thread_local std::vector<uint8_t> buffer(kFrameMax);
    while (peer->alive) {
        ssize_t n = recv(peer->fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) {
            peerEnded(peer);
            return false;
        }
        // The frame is copied: a nested call reads the next one into the buffer.
        std::vector<uint8_t> frame(buffer.begin(), buffer.begin() + n);
        handleFrame(peer, frame.data(), frame.size());
    }
    return false;
}

void channelReady(int, short, void* context) { serveChannel(static_cast<Peer*>(context)); }

void watch(Peer* peer) { peer->watchId = watchFd(peer->fd, POLLIN, channelReady, peer); }

// Waits for the reply to seq from peer, serving every channel meanwhile.
bool awaitReply(Peer* peer, uint32_t seq, Reply* out) {
    for (;;) {
        if (auto it = replies.find(seq); it != replies.end()) {
            *out = std::move(it->second);
            replies.erase(it);
            return true;
        }
        if (!peer->alive) return false;
        flushNotifications(true);
        std::vector<pollfd> fds;
        std::vector<Peer*> which;
        for (auto& p : peers)
            if (p->alive) fds.push_back(pollfd{p->fd, POLLIN, 0}), which.push_back(p.get());
        int r = poll(fds.data(), fds.size(), -1);
        if (r < 0 && errno != EINTR) return false;
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents) serveChannel(which[i]);
    }
}

bool call(Peer* peer, wire::Writer& w, uint32_t seq, Reply* out) {
    writeFrame(peer, w);
    return awaitReply(peer, seq, out);
}

wire::Writer header(Frame type, uint32_t seq) {
    wire::Writer w;
    w.u16(type), w.u16(0), w.u32(seq);
    return w;
}

void readWelcome(int fd) {
    std::vector<uint8_t> buffer(kFrameMax);
    ssize_t n;
    do n = recv(fd, buffer.data(), buffer.size(), 0);
    while (n < 0 && errno == EINTR);
    wire::Reader in(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0);
    if (in.u16() != fWelcome) {
        close(fd);
        return;
    }
    in.u16(), in.u32();
    HWND first = in.u16(), last = in.u16();
    uint16_t ports = in.u16();
    if (in.bad || first == 0 || last < first) {
        close(fd);
        return;
    }
    ownFirst = first, ownLast = last;
    auto owner = std::make_unique<Peer>();
    owner->fd = fd;
    owner->first = 1, owner->last = 0xFFFF;
    peers.push_back(std::move(owner));
    // The comm ids lent to us arrive as descriptors listed in ORVANE_COMM_FDS ("id=fd,...").
    std::map<int, int> fdOf;
    if (const char* map = std::getenv("ORVANE_COMM_FDS")) {
        for (const char* p = map; *p;) {
            char* end = nullptr;
            long id = std::strtol(p, &end, 10);
            if (*end != '=') break;
            long d = std::strtol(end + 1, &end, 10);
            fdOf[static_cast<int>(id)] = static_cast<int>(d);
            p = *end == ',' ? end + 1 : end;
        }
    }
    for (uint16_t i = 0; i < ports && !in.bad; ++i) {
        wire::Reader peek = in;
        int16_t id = static_cast<int16_t>(peek.u16());
        int d = fdOf.count(id) ? fdOf[id] : -1;
        if (!handover().adopt(in, d)) break;
    }
}

}  // namespace

void join() {
    if (joined || joining) return;
    joining = true;
    if (const char* channel = std::getenv("ORVANE_DESKTOP")) {
        int fd = std::atoi(channel);
        if (fd > 2) readWelcome(fd);
    }
    // What was handed to this program is not handed on to the programs it starts.
    unsetenv("ORVANE_DESKTOP");
    unsetenv("ORVANE_COMM_FDS");
    joined = true;
    joining = false;
    if (!peers.empty()) {
        watch(peers[0].get());
        std::atexit([] {
            flushNotifications(true);
            for (int16_t id : handover().adoptedPorts()) returnPort(id);
        });
    }
}

void handleRange(HWND* first, HWND* last) {
    join();
    *first = ownFirst, *last = ownLast;
}

bool foreign(HWND hwnd) {
    join();
    return hwnd != 0 && (hwnd < ownFirst || hwnd > ownLast) && peerFor(hwnd);
}

LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Peer* peer = peerFor(hwnd);
    if (!peer) return 0;
    uint32_t seq = nextSeq++;
    wire::Writer w = header(fSend, seq);
    w.u16(hwnd), w.u16(message), w.u16(wParam);
    auto it = codecs.find(message);
    uint8_t block[kMessageBlockMax];
    size_t size = sizeof block;
    bool withBlock = it != codecs.end() && lParam && it->second->pack(wParam, lParam, block, &size);
    // A pointer means nothing in the other program: only plain values travel as such.
    w.u32(withBlock ? 0 : static_cast<uint32_t>(lParam));
    w.blob(block, withBlock ? size : 0);
    Reply r;
    if (!call(peer, w, seq, &r)) return 0;
    if (withBlock && !r.block.empty()) it->second->writeBack(wParam, lParam, r.block.data(), r.block.size());
    return r.result;
}

BOOL post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Peer* peer = peerFor(hwnd);
    if (!peer) return FALSE;
    wire::Writer w = header(fPost, 0);
    w.u16(hwnd), w.u16(message), w.u16(wParam), w.u32(static_cast<uint32_t>(lParam));
    writeFrame(peer, w);
    return TRUE;
}

BOOL sendNotify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Peer* peer = peerFor(hwnd);
    if (!peer) return FALSE;
    auto it = codecs.find(message);
    uint8_t block[kMessageBlockMax];
    size_t size = sizeof block;
    bool withBlock = it != codecs.end() && lParam && it->second->pack(wParam, lParam, block, &size);
    if (peer->batch.bytes.size() + size + 16 > kBatchMax || peer->batched == UINT16_MAX) writeBatch(peer);
    wire::Writer& w = peer->batch;
    w.u16(hwnd), w.u16(message), w.u16(wParam);
    w.u32(withBlock ? 0 : static_cast<uint32_t>(lParam));
    w.blob(block, withBlock ? size : 0);
    if (peer->batched++ == 0) peer->batchSince = GetTickCount();
    flushNotifications(false);
    return TRUE;
}

void flushNotifications(bool all) {
    if (!joined) return;
    DWORD now = all ? 0 : GetTickCount();
    for (auto& p : peers)
        if (p->batched && (all || now - p->batchSince >= kNotificationAgeMs)) writeBatch(p.get());
}

int32_t query(HWND hwnd, Query op, int32_t arg) {
    Peer* peer = peerFor(hwnd);
    if (!peer) return 0;
    uint32_t seq = nextSeq++;
    wire::Writer w = header(fQuery, seq);
    w.u16(hwnd), w.u16(op), w.u32(static_cast<uint32_t>(arg));
    Reply r;
    return call(peer, w, seq, &r) ? r.result : 0;
}

UINT registeredNumber(const std::string& key) {
    join();
    if (member()) {
        uint32_t seq = nextSeq++;
        wire::Writer w = header(fRegister, seq);
        w.text(key);
        Reply r;
        return call(peers[0].get(), w, seq, &r) ? static_cast<UINT>(r.result) : 0;
    }
    if (auto it = registered.find(key); it != registered.end()) return it->second;
    if (nextRegistered == 0xFFFF) return 0;  // every number is taken
    registered[key] = nextRegistered;
    return nextRegistered++;
}

Start prepareChild(const std::vector<int16_t>& lentPorts) {
    join();
    Start start;
    if (member()) return start;  // a joined program starts programs of their own desktop
    int block = -1;
    for (int i = 0; i < kBlocks && block < 0; ++i) {
        int candidate = (nextBlock + i) % kBlocks;
        HWND first = static_cast<HWND>(kBlockFirst + candidate * kBlockSize);
        if (!peerFor(first)) block = candidate;
    }
    if (block < 0) return start;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return start;
    nextBlock = (block + 1) % kBlocks;
    auto peer = std::make_unique<Peer>();
    peer->fd = pair[0];
    peer->first = static_cast<HWND>(kBlockFirst + block * kBlockSize);
    peer->last = static_cast<HWND>(peer->first + kBlockSize - 1);
    peer->program = nextProgram++;
    if (nextProgram == 0) nextProgram = 33;
    wire::Writer w = header(fWelcome, 0);
    w.u16(peer->first), w.u16(peer->last);
    wire::Writer ports;
    uint16_t count = 0;
    for (int16_t id : lentPorts)
        if (handover().lend(id, ports)) peer->lent.push_back(id), ++count;
    w.u16(count);
    w.raw(ports.bytes.data(), ports.bytes.size());
    writeFrame(peer.get(), w);
    start.childFd = pair[1];
    start.program = peer->program;
    watch(peer.get());
    peers.push_back(std::move(peer));
    return start;
}

void childStarted(UINT program, pid_t pid) {
    for (auto& p : peers)
        if (p->program == program) p->pid = pid;
}

void childFailed(UINT program) {
    for (auto& p : peers)
        if (p->program == program) peerEnded(p.get());
}

BOOL notifyEnd(UINT program, HWND hwnd, UINT message) {
    for (auto& p : peers)
        if (p->program == program && p->alive) {
            p->endNotify.emplace_back(hwnd, message);
            return TRUE;
        }
    return FALSE;
}

void lentPortLines(int16_t commId, uint8_t lines) {
    for (auto& p : peers) {
        if (!p->alive || std::find(p->lent.begin(), p->lent.end(), commId) == p->lent.end()) continue;
        wire::Writer w = header(fPortLines, 0);
        w.u16(static_cast<uint16_t>(commId)), w.u8(lines);
        writeFrame(p.get(), w);
    }
}

BOOL returnPort(int16_t commId) {
    if (!member() || !peers[0]->alive) return FALSE;
    wire::Writer w = header(fPortBack, 0);
    w.u16(static_cast<uint16_t>(commId));
    if (!handover().giveBack(commId, w)) return FALSE;
    writeFrame(peers[0].get(), w);
    return TRUE;
}

void registerPortHandover(const PortHandover* h) { registeredHandover = h; }

}  // namespace orv::desktop

void RegisterMessageCodec(UINT message, const MessageCodec* codec) {
    if (codec) orv::desktop::codecs[message] = codec;
    else orv::desktop::codecs.erase(message);
}

BOOL NotifyProgramEnd(UINT program, HWND hwnd, UINT message) { return orv::desktop::notifyEnd(program, hwnd, message); }
BOOL ReturnCommPort(int16_t commId) { return orv::desktop::returnPort(commId); }
