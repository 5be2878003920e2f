#include "virtual_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "dialer.h"
#include "hayes_modem.h"
#include "net_connect.h"
#include "orvplat/comm.h"
#include "orvplat/comm_kind.h"
#include "orvplat/runtime_services.h"
#include "telnet_codec.h"

namespace orv::vline {
namespace {

constexpr size_t kQueueLimit = 64 * 1024;  // stop reading a side while the other lags this much
constexpr size_t kChunk = 16384;
constexpr size_t kNetChunk = 65536;  // a read from the connection: fewer calls a megabyte

struct Queue {
    std::vector<uint8_t> bytes;
    size_t start = 0;
    size_t size() const { return bytes.size() - start; }
    const uint8_t* data() const { return bytes.data() + start; }
    void consume(size_t n) {
        start += n;
        if (start == bytes.size()) bytes.clear(), start = 0;
    }
    void clear() { bytes.clear(), start = 0; }
};

// Bytes a direction may still send now at the pacing speed.
struct Pacer {
    double perMs = 0;  // bytes per millisecond, 0: unpaced
    double tokens = 0;
    uint32_t at = 0;
    void start(uint32_t speed, uint32_t now) {
        perMs = speed / 10.0 / 1000.0;
        tokens = 0;
        at = now;
    }
    size_t allowance(uint32_t now) {
        if (perMs == 0) return SIZE_MAX;
        tokens += (now - at) * perMs;
        at = now;
        double burst = perMs * 50 + 1;  // at most 50 ms worth at once
        if (tokens > burst) tokens = burst;
        return static_cast<size_t>(tokens);
    }
    void spent(size_t n) {
        if (perMs != 0) tokens -= static_cast<double>(n);
    }
    int msUntilOne() const { return perMs == 0 || tokens >= 1 ? 0 : static_cast<int>((1 - tokens) / perMs) + 1; }
};

}  // namespace

struct Line {
    Config config;
    int signal = -1;
    std::thread thread;

    // Window thread to driver thread
    std::mutex lock;
    bool stop = false;
    bool dtr = true;
    uint32_t dtrDrops = 0;  // a drop and a raise between two looks still hang up
    uint32_t rate = 0;
    uint16_t columns = 80, rows = 25;  // the terminal's size
    int wake = -1;                     // eventfd

    std::atomic<uint8_t> bits{0};
    std::atomic<bool> ringLatched{false};

    // The runtime's clock: on the virtual clock the window thread waits, each time
    // virtual time moves, until this thread has looked at the new time.
    int clockWatch = 0;
    std::atomic<uint64_t> clockMoves{0};
    std::mutex caughtLock;
    std::condition_variable caughtUp;
    uint64_t clockCaught = 0;  // under caughtLock
    bool ended = false;        // under caughtLock: the thread is gone

    // Driver thread only
    int dte = -1;  // our end of the socketpair
    int net = -1;  // the connection
    bool dteOpen = true;
    bool netClosed = false;
    int listener = -1, caller = -1;
    int dialIn = -1, dialOut = -1;  // reports from the dialler (a datagram socketpair)
    Dialer* dialer = nullptr;
    uint32_t generation = 0;
    telnet::Session telnet;
    hayes::Modem modem;
    uint32_t dtrDropsSeen = 0;
    uint32_t ringsSeen = 0;
    Queue toDte, toNet;  // toNet holds wire bytes (telnet already applied)
    // The modem's own bytes said while a call waits in command mode (its echo, results,
    // the CONNECT of ATO): they go ahead of the call's bytes still queued, which wait
    // until the call is back online.
    Queue modemSays;
    Pacer dtePace, netPace;
};

namespace {

// The time for the modem's guard times, rings and dial limits, and for pacing.
uint32_t clockMs() { return tickCount(); }

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

bool isOnline(const Line& l) { return l.config.modem ? hayes::online(l.modem) : true; }

bool callHeld(const Line& l) { return l.config.modem && l.modem.phase == hayes::phaseOnlineCommand; }

// Bytes that may go to the computer now, pacing aside.
size_t dteWaiting(const Line& l) { return l.modemSays.size() + (callHeld(l) ? 0 : l.toDte.size()); }

// A modem keeps DSR and CTS while its call comes and goes, as a real one does; on a
// telnet port the connection is the line, and all three go with it.
void publishLines(Line& l) {
    bool carrier = l.config.modem ? hayes::carrierDetect(l.modem) : (l.net >= 0 && !l.netClosed);
    uint8_t b = l.config.modem || carrier ? MSR_CTS | MSR_DSR : 0;
    if (carrier) b |= MSR_RLSD;
    bool ring = l.config.modem && hayes::ringIndicator(l.modem);
    // A ring answered within the step that began it still reaches the window thread.
    bool rang = l.config.modem && l.modem.ringsStarted != l.ringsSeen;
    l.ringsSeen = l.config.modem ? l.modem.ringsStarted : 0;
    if (ring) b |= MSR_RING;
    if (rang) l.ringLatched = true;
    if (l.bits.exchange(b) != b || rang) comm::signalLines(l.signal);
}

void startTelnet(Line& l, telnet::Role role) {
    std::vector<uint8_t> opening;
    telnet::startSession(l.telnet, role, l.config.terminalType.c_str(), opening);
    {
        std::lock_guard<std::mutex> g(l.lock);
        l.telnet.columns = l.columns;
        l.telnet.rows = l.rows;
    }
    l.toNet.clear();
    l.toNet.bytes = std::move(opening);
}

void dropCall(Line& l) {
    closeFd(l.net);
    l.netClosed = false;
    l.toNet.clear();
    l.generation++;  // a dial still under way is given up
    cancelDial(l.dialer);
}

void dialOut(Line& l, const std::string& dialled, hayes::Output& out, uint32_t now) {
    dial::Target target;
    std::vector<dial::Alias> aliases = l.config.currentAliases ? l.config.currentAliases() : l.config.aliases;
    if (!dial::dialTarget(dialled, aliases, &target)) return hayes::dialEnded(l.modem, hayes::dialNoRoute, now, out);
    if (!l.dialer) l.dialer = makeDialer(l.dialOut);
    int timeoutMs = l.modem.active.s[hayes::S_CARRIER_WAIT] * 1000 + 1000;
    if (!startDial(l.dialer, target, timeoutMs, ++l.generation)) hayes::dialEnded(l.modem, hayes::dialFailed, now, out);
}

// before: the modem's phase when the step began; what it says in command mode with a
// call, or on leaving that mode, does not wait behind the call's queued bytes.
void applyOutput(Line& l, hayes::Output& out, uint32_t now, hayes::Phase before) {
    bool aside = l.config.modem && (before == hayes::phaseOnlineCommand || callHeld(l));
    Queue& said = aside ? l.modemSays : l.toDte;
    said.bytes.insert(said.bytes.end(), out.toDte.begin(), out.toDte.end());
    if (l.net >= 0 && !out.toNet.empty()) telnet::encode(l.telnet, out.toNet.data(), out.toNet.size(), l.toNet.bytes);
    std::vector<hayes::Request> requests = std::move(out.requests);
    out.clear();
    for (const hayes::Request& r : requests) {
        switch (r.kind) {
        case hayes::requestDial: dialOut(l, r.dialled, out, now); break;
        case hayes::requestHangUp: dropCall(l); break;
        case hayes::requestTurnAway: closeFd(l.caller); break;
        case hayes::requestAnswer:
            dropCall(l);
            std::swap(l.net, l.caller);
            if (l.net >= 0) startTelnet(l, telnet::roleServer);
            else hayes::remoteClosed(l.modem, now, out);  // the caller left as we answered
            break;
        }
    }
    if (!out.toDte.empty() || !out.requests.empty()) applyOutput(l, out, now, before);
}

void takeControl(Line& l, uint32_t now, hayes::Output& out) {
    uint64_t n;
    while (read(l.wake, &n, sizeof n) == static_cast<ssize_t>(sizeof n)) {
    }
    bool dtr;
    uint32_t rate, drops;
    uint16_t columns, rows;
    {
        std::lock_guard<std::mutex> g(l.lock);
        dtr = l.dtr;
        rate = l.rate;
        drops = l.dtrDrops;
        columns = l.columns;
        rows = l.rows;
    }
    if (l.net >= 0 && !l.netClosed) telnet::setWindowSize(l.telnet, columns, rows, l.toNet.bytes);
    if (!l.config.pacingSpeed && rate) l.modem.lineSpeed = rate;
    if (!l.config.modem) return;
    if (drops != l.dtrDropsSeen && l.modem.dtrOn) hayes::setDtr(l.modem, false, now, out);
    if (dtr != l.modem.dtrOn) hayes::setDtr(l.modem, dtr, now, out);
    l.dtrDropsSeen = drops;
}

void readDte(Line& l, uint32_t now, hayes::Output& out) {
    uint8_t buffer[kChunk];
    ssize_t n = read(l.dte, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        l.dteOpen = false;  // the driver closed the port
        return;
    }
    if (n < 0) return;
    if (l.config.modem) hayes::fromComputer(l.modem, buffer, static_cast<size_t>(n), now, out);
    else if (l.net >= 0 && !l.netClosed) telnet::encode(l.telnet, buffer, static_cast<size_t>(n), l.toNet.bytes);
}

void remoteGone(Line& l, uint32_t now, hayes::Output& out) {
    l.netClosed = true;
    if (l.config.modem) {
        dropCall(l);
        hayes::remoteClosed(l.modem, now, out);
    }
}

void readNet(Line& l, uint32_t now, hayes::Output& out) {
    static thread_local uint8_t wire[kNetChunk], data[kNetChunk];
    ssize_t n = recv(l.net, wire, sizeof wire, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return remoteGone(l, now, out);
    if (n < 0) return;
    size_t got = telnet::decode(l.telnet, wire, static_cast<size_t>(n), data, l.toNet.bytes);
    size_t sent = 0;
    // Nothing waiting before them and no pacing: straight on to the port, without a
    // copy into the queue.
    if (l.toDte.size() == 0 && l.modemSays.size() == 0 && l.dtePace.perMs == 0 && got > 0) {
        ssize_t w = send(l.dte, data, got, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) sent = static_cast<size_t>(w);
    }
    l.toDte.bytes.insert(l.toDte.bytes.end(), data + sent, data + got);
}

// Writes what the descriptor and the pacer allow; false when the far side is gone.
bool writeSome(int fd, Queue& q, Pacer& pace, uint32_t now) {
    size_t n = std::min(q.size(), pace.allowance(now));
    if (n == 0) return true;
    ssize_t w = send(fd, q.data(), n, MSG_NOSIGNAL);
    if (w < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    q.consume(static_cast<size_t>(w));
    pace.spent(static_cast<size_t>(w));
    return true;
}

// The modem's own words first, then the call's bytes unless the call is held.
void writeDte(Line& l, uint32_t now) {
    if (l.modemSays.size()) writeSome(l.dte, l.modemSays, l.dtePace, now);
    if (l.modemSays.size() == 0 && !callHeld(l) && l.toDte.size()) writeSome(l.dte, l.toDte, l.dtePace, now);
}

void acceptCall(Line& l, uint32_t now, hayes::Output& out) {
    int fd = accept4(l.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (l.caller >= 0 || !hayes::incomingCall(l.modem, now, out)) {
        close(fd);  // busy
        return;
    }
    l.caller = fd;  // ringing, or answered at once when ATA waits: the answer request takes it
}

void takeDialReport(Line& l, uint32_t now, hayes::Output& out) {
    DialReport r{};
    if (recv(l.dialIn, &r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) return;
    bool current = r.generation == l.generation && l.modem.phase == hayes::phaseDialling;
    if (!current) {
        if (r.fd >= 0) close(r.fd);
        return;
    }
    if (r.fd >= 0) {
        l.net = r.fd;
        l.netClosed = false;
        setNonBlocking(l.net);
        startTelnet(l, telnet::roleClient);
    }
    hayes::dialEnded(l.modem, r.outcome, now, out);
}

enum Slot { slotWake, slotDte, slotNet, slotListener, slotCaller, slotDial, slotCount };

int pollTimeout(const Line& l, uint32_t now) {
    int timeout = -1;
    if (l.config.modem) timeout = hayes::msUntilDue(l.modem, now);
    auto atMost = [&](int ms) {
        if (timeout < 0 || ms < timeout) timeout = ms;
    };
    if (dteWaiting(l) && l.dtePace.msUntilOne()) atMost(l.dtePace.msUntilOne());
    if (l.toNet.size() && l.netPace.msUntilOne()) atMost(l.netPace.msUntilOne());
    return timeout;
}

void caughtUpTo(Line& l, uint64_t moves, bool ended = false) {
    {
        std::lock_guard<std::mutex> g(l.caughtLock);
        l.clockCaught = moves;
        l.ended = l.ended || ended;
    }
    l.caughtUp.notify_all();
}

void pollOnce(Line& l) {
    uint32_t now = clockMs();
    l.dtePace.allowance(now);
    l.netPace.allowance(now);
    bool netLive = l.net >= 0 && !l.netClosed;
    pollfd p[slotCount] = {};
    p[slotWake] = {l.wake, POLLIN, 0};
    p[slotDte] = {l.dte, 0, 0};
    if (l.toNet.size() < kQueueLimit) p[slotDte].events |= POLLIN;
    if (dteWaiting(l) && l.dtePace.msUntilOne() == 0) p[slotDte].events |= POLLOUT;
    // Online, the end of the stream is read like data, so nothing that came before it
    // is lost; in command mode the modem only watches for the far end leaving. While
    // the computer lags, the connection is not looked at (unless there is to send).
    p[slotNet] = {-1, 0, 0};
    if (isOnline(l) && l.toDte.size() < kQueueLimit) p[slotNet].events |= POLLIN;
    if (!isOnline(l)) p[slotNet].events |= POLLRDHUP;
    if (l.toNet.size() && l.netPace.msUntilOne() == 0) p[slotNet].events |= POLLOUT;
    if (netLive && p[slotNet].events) p[slotNet].fd = l.net;
    p[slotListener] = {l.listener, POLLIN, 0};
    p[slotCaller] = {l.caller, POLLRDHUP, 0};
    p[slotDial] = {l.dialIn, POLLIN, 0};
    int timeout = pollTimeout(l, now);
    if (timeout > 0 && tickCountVirtual()) timeout = -1;  // virtual time moves only when we are told
    int r = poll(p, slotCount, timeout);
    if (r < 0 && errno != EINTR) l.dteOpen = false;

    uint64_t moves = l.clockMoves.load();
    now = clockMs();
    hayes::Output out;
    hayes::Phase before = l.modem.phase;
    if (p[slotWake].revents) takeControl(l, now, out);
    if (p[slotDte].revents & (POLLIN | POLLHUP | POLLERR)) readDte(l, now, out);
    if (p[slotDte].revents & POLLOUT) writeDte(l, now);
    if (netLive && (p[slotNet].revents & POLLIN)) {
        readNet(l, now, out);
        // Passed on at once: waiting for the next poll to say the socket can take
        // them costs a poll per chunk.
        if (dteWaiting(l) && l.dtePace.msUntilOne() == 0) writeDte(l, now);
    } else if (netLive && !isOnline(l) && (p[slotNet].revents & (POLLRDHUP | POLLHUP | POLLERR)))
        remoteGone(l, now, out);
    if (l.net >= 0 && !l.netClosed && (p[slotNet].revents & POLLOUT) && !writeSome(l.net, l.toNet, l.netPace, now))
        remoteGone(l, now, out);
    if (p[slotListener].revents & POLLIN) acceptCall(l, now, out);
    if (l.caller >= 0 && (p[slotCaller].revents & (POLLRDHUP | POLLHUP | POLLERR))) {
        closeFd(l.caller);
        hayes::callerLeft(l.modem, now, out);
    }
    if (p[slotDial].revents & POLLIN) takeDialReport(l, now, out);
    if (l.config.modem) hayes::tick(l.modem, now, out);
    applyOutput(l, out, now, before);
    // What the modem said is passed on now, not at the next look.
    if (dteWaiting(l) && l.dtePace.msUntilOne() == 0) writeDte(l, now);
    // A telnet port whose far end left hands over what came and then ends its side,
    // so that the driver sees the line go once the data is read; ended before the
    // lines say so, so that nothing written after the carrier went is taken.
    if (!l.config.modem && l.netClosed && l.toDte.size() == 0 && l.dteOpen) {
        shutdown(l.dte, SHUT_RDWR);
        l.dteOpen = false;
    }
    publishLines(l);
    if (moves != l.clockCaught) caughtUpTo(l, moves);
}

bool stopping(Line& l) {
    std::lock_guard<std::mutex> g(l.lock);
    return l.stop;
}

void run(Line* l) {
    uint32_t now = clockMs();
    l->dtePace.start(l->config.pacingSpeed, now);
    l->netPace.start(l->config.pacingSpeed, now);
    publishLines(*l);
    while (l->dteOpen && !stopping(*l)) pollOnce(*l);
    caughtUpTo(*l, l->clockMoves.load(), true);
}

void wake(Line* l) {
    uint64_t one = 1;
    (void)!write(l->wake, &one, sizeof one);
}

// Window thread: virtual time moved. Bounded, so that a thread that is stuck cannot
// hang the program.
void clockMoved(void* context) {
    auto* l = static_cast<Line*>(context);
    uint64_t want = ++l->clockMoves;
    wake(l);
    std::unique_lock<std::mutex> g(l->caughtLock);
    l->caughtUp.wait_for(g, std::chrono::seconds(2), [&] { return l->ended || l->clockCaught >= want; });
}

bool makeSockets(Line* l, int* driverFd, std::string* reason) {
    int pair[2], dial[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        *reason = std::string("no socketpair: ") + std::strerror(errno);
        return false;
    }
    l->dte = pair[0];
    *driverFd = pair[1];
    setNonBlocking(l->dte);
    setNonBlocking(*driverFd);
    l->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (l->config.modem && socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, dial) == 0) {
        l->dialIn = dial[0];
        l->dialOut = dial[1];
    }
    if (l->wake < 0 || (l->config.modem && l->dialIn < 0)) {
        *reason = std::string("no event descriptor: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void closeAll(Line* l) {
    endDialer(l->dialer);
    l->dialer = nullptr;
    closeFd(l->dte);
    closeFd(l->net);
    closeFd(l->listener);
    closeFd(l->caller);
    closeFd(l->dialIn);
    closeFd(l->dialOut);
    closeFd(l->wake);
}

}  // namespace

Line* startLine(const Config& config, int net, int signal, int* driverFd, std::string* reason) {
    auto l = std::make_unique<Line>();
    l->config = config;
    l->columns = config.columns;
    l->rows = config.rows;
    l->signal = signal;
    l->net = net;
    *driverFd = -1;
    bool ok = makeSockets(l.get(), driverFd, reason);
    if (ok && !config.listen.empty()) {
        dial::Target where;
        if (!dial::parseHostPort(config.listen, &where)) {
            *reason = "listen=" + config.listen + " is not HOST:PORT";
            ok = false;
        } else {
            l->listener = net::listenOn(where, reason);
            ok = l->listener >= 0;
        }
    }
    if (!ok) {
        if (*driverFd >= 0) close(*driverFd);
        *driverFd = -1;
        closeAll(l.get());
        return nullptr;
    }
    if (config.modem) hayes::reset(l->modem, config.pacingSpeed ? config.pacingSpeed : config.lineSpeed);
    if (l->net >= 0) {
        setNonBlocking(l->net);
        startTelnet(*l, telnet::roleClient);
    }
    publishLines(*l);  // the lines are known before open returns
    l->thread = std::thread(run, l.get());
    l->clockWatch = watchClock(clockMoved, l.get());
    return l.release();
}

void stopLine(Line* l) {
    if (!l) return;
    unwatchClock(l->clockWatch);
    {
        std::lock_guard<std::mutex> g(l->lock);
        l->stop = true;
    }
    uint64_t one = 1;
    (void)!write(l->wake, &one, sizeof one);
    if (l->thread.joinable()) l->thread.join();
    closeAll(l);
    delete l;
}

uint8_t lineBits(Line* l) {
    uint8_t b = l->bits.load();
    if (l->ringLatched.exchange(false) && !(b & MSR_RING)) {
        // The ring is over already: reported now, its end at the next look.
        comm::signalLines(l->signal);
        b |= MSR_RING;
    }
    return b;
}

void setDtr(Line* l, bool on) {
    {
        std::lock_guard<std::mutex> g(l->lock);
        if (l->dtr && !on) l->dtrDrops++;
        l->dtr = on;
    }
    uint64_t one = 1;
    (void)!write(l->wake, &one, sizeof one);
}

void setRate(Line* l, uint32_t bitsPerSecond) {
    {
        std::lock_guard<std::mutex> g(l->lock);
        l->rate = bitsPerSecond;
    }
    uint64_t one = 1;
    (void)!write(l->wake, &one, sizeof one);
}

void setTerminalSize(Line* l, uint16_t columns, uint16_t rows) {
    {
        std::lock_guard<std::mutex> g(l->lock);
        l->columns = columns;
        l->rows = rows;
    }
    uint64_t one = 1;
    (void)!write(l->wake, &one, sizeof one);
}

}  // namespace orv::vline
