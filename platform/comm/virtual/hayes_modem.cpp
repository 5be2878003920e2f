// The modem's byte and call side: the command line as it is typed, the escape from
// data mode, results, DTR, the calls the driver reports, ring and the timers.
#include <cctype>
#include <cstring>

#include "hayes_internal.h"

namespace orv::hayes {
namespace {

constexpr uint32_t kRingCycleMs = 6000;  // the ring cadence of a line: 2 s on, 4 s off
constexpr uint32_t kRingOnMs = 2000;

bool passed(uint32_t now, uint32_t since, uint32_t limit) { return now - since >= limit; }

uint32_t carrierWaitMs(const Modem& m) { return m.active.s[S_CARRIER_WAIT] * 1000u; }

const char* resultWord(Result r) {
    switch (r) {
    case resOk: return "OK";
    case resConnect: return "CONNECT";
    case resRing: return "RING";
    case resNoCarrier: return "NO CARRIER";
    case resError: return "ERROR";
    case resNoDialtone: return "NO DIALTONE";
    case resBusy: return "BUSY";
    case resNoAnswer: return "NO ANSWER";
    }
    return "ERROR";
}

// Lower result levels know fewer words; what they do not know is NO CARRIER.
Result atLevel(uint8_t level, Result r) {
    if (r == resNoDialtone && level != 2 && level != 4) return resNoCarrier;
    if ((r == resBusy || r == resNoAnswer) && level < 3) return resNoCarrier;
    return r;
}

void putText(Output& out, const std::string& text) { out.toDte.insert(out.toDte.end(), text.begin(), text.end()); }

void startRing(Modem& m, uint32_t now, Output& out) {
    m.ringOn = true;
    m.ringAt = now;
    m.ringsStarted++;
    if (m.active.s[S_RING_COUNT] < 255) m.active.s[S_RING_COUNT]++;
    sendResult(m, resRing, out);
    uint8_t rings = m.active.s[S_RINGS_TO_ANSWER];
    if (rings > 0 && m.active.s[S_RING_COUNT] >= rings) answerCall(m, now, out);
}

// A caller rings only while the modem has nothing else: once a dial or a call is
// under way, a ring would land in the online data and an answer would take the line.
void ringTick(Modem& m, uint32_t now, Output& out) {
    if (!m.callWaiting) return;
    if (m.phase != phaseIdle) return turnAwayCaller(m, out);
    if (passed(now, m.ringAt, kRingCycleMs)) startRing(m, now, out);
    else if (m.ringOn && passed(now, m.ringAt, kRingOnMs)) m.ringOn = false;
}

// Online: everything goes to the connection; three escape characters between two
// guard times of silence return to command mode (tick sees the second guard time).
void onlineBytes(Modem& m, const uint8_t* bytes, size_t n, uint32_t now, Output& out) {
    out.toNet.insert(out.toNet.end(), bytes, bytes + n);
    uint8_t escape = m.active.s[S_ESCAPE];
    uint32_t guard = guardMs(m);
    if (escape > 127 || !std::memchr(bytes, escape, n)) {
        m.pluses = 0;
    } else {
        for (size_t i = 0; i < n; ++i) {
            bool quiet = m.dteQuiet || passed(now, m.lastDteByte, guard);
            if (bytes[i] != escape) m.pluses = 0;
            else if (m.pluses == 0) m.pluses = quiet ? 1 : 0;
            else if (m.pluses < 3 && !passed(now, m.plusAt, guard + 1)) m.pluses++;
            else m.pluses = 0;
            if (m.pluses) m.plusAt = now;
            m.lastDteByte = now;
            m.dteQuiet = false;
        }
    }
    m.lastDteByte = now;
    m.dteQuiet = false;
    if (m.pluses == 3 && guard == 0) {
        m.pluses = 0;
        m.phase = phaseOnlineCommand;
        sendResult(m, resOk, out);
    }
}

void commandByte(Modem& m, uint8_t b, uint32_t now, Output& out) {
    if (m.active.echo) out.toDte.push_back(b);
    char c = static_cast<char>(std::toupper(b));
    switch (m.lineState) {
    case Modem::wantA:
        if (c == 'A') m.lineState = Modem::wantT;
        return;
    case Modem::wantT:
        if (c == 'T') {
            m.lineState = Modem::inLine;
            m.lineLength = 0;
            m.lineOverflow = false;
        } else if (c == '/') {
            // A/ repeats the last command line at once.
            m.lineState = Modem::wantA;
            if (m.active.echo) out.toDte.push_back(m.active.s[S_CR]);
            runCommandLine(m, m.last, std::strlen(m.last), now, out);
        } else if (c != 'A') {
            m.lineState = Modem::wantA;
        }
        return;
    case Modem::inLine:
        if (b == m.active.s[S_CR]) {
            m.lineState = Modem::wantA;
            if (m.lineOverflow) return sendResult(m, resError, out);
            std::memcpy(m.last, m.line, m.lineLength);
            m.last[m.lineLength] = '\0';
            return runCommandLine(m, m.line, m.lineLength, now, out);
        }
        if (b == m.active.s[S_BS]) {
            if (m.lineLength > 0) m.lineLength--;
            return;
        }
        if (b < 0x20 || b == 0x7F) return;
        if (m.lineLength < kMaxCommandLine) m.line[m.lineLength++] = static_cast<char>(b);
        else m.lineOverflow = true;
        return;
    }
}

// A keypress while the modem waits for a carrier makes it give up (but not the LF
// that some programs send after the CR of the dial command). How many bytes it took.
size_t abortWait(Modem& m, const uint8_t* bytes, size_t n, Output& out) {
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] == m.active.s[S_LF]) continue;
        if (m.phase == phaseDialling) out.requests.push_back({requestHangUp, {}});
        m.phase = phaseIdle;
        sendResult(m, resNoCarrier, out);
        return i + 1;
    }
    return n;
}

}  // namespace

Profile factoryProfile() {
    Profile p;
    static const uint8_t registers[] = {0, 0, 43, 13, 10, 8, 2, 50, 2, 6, 14, 95, 50};
    std::memcpy(p.s, registers, sizeof registers);
    return p;
}

uint32_t guardMs(const Modem& m) { return m.active.s[S_GUARD] * 20u; }  // fiftieths of a second

uint8_t connectCode(uint32_t speed) {
    static const struct {
        uint32_t speed;
        uint8_t code;
    } codes[] = {{1200, 5},   {2400, 10},  {4800, 11},  {9600, 12},  {7200, 13},  {12000, 14},
                 {14400, 15}, {19200, 16}, {38400, 17}, {57600, 18}, {115200, 19}};
    for (const auto& c : codes)
        if (c.speed == speed) return c.code;
    return resConnect;
}

std::string resultText(const Modem& m, Result r) {
    r = atLevel(m.active.level, r);
    const std::string cr(1, static_cast<char>(m.active.s[S_CR]));
    const std::string lf(1, static_cast<char>(m.active.s[S_LF]));
    bool withSpeed = r == resConnect && m.active.level > 0;
    if (!m.active.verbose) return std::to_string(withSpeed ? connectCode(m.lineSpeed) : static_cast<unsigned>(r)) + cr;
    std::string word = resultWord(r);
    if (withSpeed) word += " " + std::to_string(m.lineSpeed);
    return cr + lf + word + cr + lf;
}

void sendResult(Modem& m, Result r, Output& out) {
    if (!m.active.quiet) putText(out, resultText(m, r));
}

void sendConnect(Modem& m, Output& out) { sendResult(m, resConnect, out); }

void sendInfo(Modem& m, const std::string& text, Output& out) {
    const std::string cr(1, static_cast<char>(m.active.s[S_CR]));
    const std::string lf(1, static_cast<char>(m.active.s[S_LF]));
    putText(out, cr + lf + text + cr + lf);
}

void goOnline(Modem& m, uint32_t now, Output& out) {
    m.phase = phaseOnline;
    m.pluses = 0;
    m.lastDteByte = now;
    m.dteQuiet = false;
    sendConnect(m, out);
}

void hangUp(Modem& m, Output& out) {
    if (m.phase == phaseDialling || hasCall(m)) out.requests.push_back({requestHangUp, {}});
    m.phase = phaseIdle;
    m.pluses = 0;
}

void answerCall(Modem& m, uint32_t now, Output& out) {
    if (m.phase != phaseIdle && m.phase != phaseAnswering) return turnAwayCaller(m, out);  // never over a call
    m.callWaiting = false;
    m.ringOn = false;
    m.active.s[S_RING_COUNT] = 0;
    out.requests.push_back({requestAnswer, {}});
    goOnline(m, now, out);
}

void turnAwayCaller(Modem& m, Output& out) {
    if (!m.callWaiting) return;
    m.callWaiting = false;
    m.ringOn = false;
    m.active.s[S_RING_COUNT] = 0;
    out.requests.push_back({requestTurnAway, {}});
}

void reset(Modem& m, uint32_t lineSpeed) {
    m = Modem{};
    m.active = m.stored = factoryProfile();
    m.lineSpeed = lineSpeed;
}

void fromComputer(Modem& m, const uint8_t* bytes, size_t n, uint32_t now, Output& out) {
    if (n == 0) return;
    switch (m.phase) {
    case phaseOnline: return onlineBytes(m, bytes, n, now, out);
    case phaseDialling:
    case phaseAnswering: {
        size_t used = abortWait(m, bytes, n, out);
        if (used < n) fromComputer(m, bytes + used, n - used, now, out);  // commands after the key
        return;
    }
    case phaseIdle:
    case phaseOnlineCommand: {
        size_t i = 0;
        while (i < n && (m.phase == phaseIdle || m.phase == phaseOnlineCommand)) commandByte(m, bytes[i++], now, out);
        // What came in the same write after a dial, an answer or ATO is for the new phase
        // (a key that gives up the dial, the first online data).
        if (i < n) fromComputer(m, bytes + i, n - i, now, out);
        return;
    }
    }
}

void setDtr(Modem& m, bool on, uint32_t now, Output& out) {
    bool dropped = m.dtrOn && !on;
    m.dtrOn = on;
    if (!dropped) return;
    switch (m.active.dtr) {
    case 1:
        if (m.phase == phaseOnline) {
            m.phase = phaseOnlineCommand;
            sendResult(m, resOk, out);
        }
        return;
    case 2:
    case 3: {
        bool hadCall = hasCall(m) || m.phase == phaseDialling;
        hangUp(m, out);
        if (m.active.dtr == 3) m.active = m.stored;
        if (hadCall) sendResult(m, resNoCarrier, out);
        (void)now;
        return;
    }
    default: return;
    }
}

void dialEnded(Modem& m, DialOutcome outcome, uint32_t now, Output& out) {
    if (m.phase != phaseDialling) return;  // given up on already
    switch (outcome) {
    case dialConnected: return goOnline(m, now, out);
    case dialRefused: m.phase = phaseIdle; return sendResult(m, resBusy, out);
    case dialNoRoute: m.phase = phaseIdle; return sendResult(m, resNoDialtone, out);
    case dialFailed: m.phase = phaseIdle; return sendResult(m, resNoCarrier, out);
    }
}

void remoteClosed(Modem& m, uint32_t, Output& out) {
    if (!hasCall(m)) return;
    m.phase = phaseIdle;
    m.pluses = 0;
    sendResult(m, resNoCarrier, out);
}

bool incomingCall(Modem& m, uint32_t now, Output& out) {
    if (m.phase == phaseAnswering) {
        answerCall(m, now, out);
        return true;
    }
    if (m.phase != phaseIdle || m.callWaiting) return false;
    m.callWaiting = true;
    m.active.s[S_RING_COUNT] = 0;
    startRing(m, now, out);
    return true;
}

void callerLeft(Modem& m, uint32_t, Output&) {
    if (!m.callWaiting) return;
    m.callWaiting = false;
    m.ringOn = false;
    m.active.s[S_RING_COUNT] = 0;
}

void tick(Modem& m, uint32_t now, Output& out) {
    if (m.phase == phaseDialling && passed(now, m.phaseSince, carrierWaitMs(m))) {
        hangUp(m, out);
        sendResult(m, resNoAnswer, out);
    }
    if (m.phase == phaseAnswering && passed(now, m.phaseSince, carrierWaitMs(m))) {
        m.phase = phaseIdle;
        sendResult(m, resNoCarrier, out);
    }
    if (m.phase == phaseOnline && m.pluses == 3 && passed(now, m.plusAt, guardMs(m))) {
        m.pluses = 0;
        m.phase = phaseOnlineCommand;
        sendResult(m, resOk, out);
    }
    ringTick(m, now, out);
}

int32_t msUntilDue(const Modem& m, uint32_t now) {
    int64_t due = -1;
    auto consider = [&](uint32_t since, uint32_t limit) {
        uint32_t gone = now - since;
        int64_t left = gone >= limit ? 0 : static_cast<int64_t>(limit - gone);
        if (due < 0 || left < due) due = left;
    };
    if (m.phase == phaseDialling || m.phase == phaseAnswering) consider(m.phaseSince, carrierWaitMs(m));
    if (m.phase == phaseOnline && m.pluses == 3) consider(m.plusAt, guardMs(m));
    if (m.callWaiting) consider(m.ringAt, m.ringOn ? kRingOnMs : kRingCycleMs);
    return static_cast<int32_t>(due);
}

bool carrierDetect(const Modem& m) { return m.active.carrier == 0 || hasCall(m); }

}  // namespace orv::hayes
