// The modem's command line: the text after "AT", one command after the other, each a
// letter (or & and a letter) with an optional number. D takes the rest of the line as
// the dial string. A command that is not known, or a number out of its range, ends
// the line with ERROR; commands before it have taken effect, as on the real thing.
#include <cctype>
#include <cstdio>
#include <string>

#include "hayes_internal.h"

namespace orv::hayes {
namespace {

constexpr const char* kIdentity = "Orvane virtual modem";
constexpr const char* kVersion = "Orvane virtual modem 1.0 (telnet)";

// The command line being read.
struct Cursor {
    const char* text;
    size_t length;
    size_t at = 0;
    bool more() {
        while (at < length && text[at] == ' ') ++at;
        return at < length;
    }
    char next() { return static_cast<char>(std::toupper(static_cast<unsigned char>(text[at++]))); }
    char peek() const {
        return at < length ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[at]))) : '\0';
    }
    // A decimal number, or -1 when there is none; numbers above 999 read as 1000.
    int number() {
        if (at >= length || !std::isdigit(static_cast<unsigned char>(text[at]))) return -1;
        int n = 0;
        while (at < length && std::isdigit(static_cast<unsigned char>(text[at]))) {
            n = n * 10 + (text[at++] - '0');
            if (n > 999) n = 1000;
        }
        return n;
    }
    std::string rest() {
        std::string s(text + at, length - at);
        at = length;
        size_t a = s.find_first_not_of(' ');
        size_t b = s.find_last_not_of(' ');
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    }
};

enum Step : uint8_t { stepGoOn, stepError, stepDone, stepPending };

// A flag command: the number (0 when missing) must be at most max.
bool flag(Cursor& c, int max, uint8_t* value) {
    int n = c.number();
    if (n < 0) n = 0;
    if (n > max) return false;
    *value = static_cast<uint8_t>(n);
    return true;
}

bool boolFlag(Cursor& c, bool* value) {
    uint8_t v = 0;
    if (!flag(c, 1, &v)) return false;
    *value = v != 0;
    return true;
}

std::string profileText(const Modem& m) {
    const Profile& p = m.active;
    char head[64];
    std::snprintf(head, sizeof head, "E%d Q%d V%d X%d &C%d &D%d", p.echo, p.quiet, p.verbose, p.level, p.carrier,
                  p.dtr);
    std::string text = head;
    for (int r : {S_RINGS_TO_ANSWER, S_ESCAPE, S_CR, S_LF, S_BS, S_CARRIER_WAIT, S_GUARD}) {
        char reg[16];
        std::snprintf(reg, sizeof reg, " S%02d:%03d", r, p.s[r]);
        text += reg;
    }
    return text;
}

Step registerCommand(Modem& m, Cursor& c, Output& out) {
    int n = c.number();
    if (n < 0) n = 0;
    if (n >= kRegisters) return stepError;
    if (c.peek() == '=') {
        c.at++;
        int v = c.number();
        if (v < 0) v = 0;
        if (v > 255) return stepError;
        m.active.s[n] = static_cast<uint8_t>(v);
        return stepGoOn;
    }
    if (c.peek() == '?') {
        c.at++;
        char value[8];
        std::snprintf(value, sizeof value, "%03d", m.active.s[n]);
        sendInfo(m, value, out);
    }
    return stepGoOn;
}

Step ampersandCommand(Modem& m, Cursor& c, Output& out) {
    if (!c.more()) return stepError;
    uint8_t v = 0;
    switch (c.next()) {
    case 'C': return flag(c, 1, &m.active.carrier) ? stepGoOn : stepError;  // carrier detect
    case 'D': return flag(c, 3, &m.active.dtr) ? stepGoOn : stepError;      // what DTR drop does
    case 'F': m.active = factoryProfile(); return flag(c, 0, &v) ? stepGoOn : stepError;
    case 'W': m.stored = m.active; return flag(c, 0, &v) ? stepGoOn : stepError;
    case 'K': return flag(c, 6, &v) ? stepGoOn : stepError;  // flow control: the socket does it
    case 'S': return flag(c, 1, &v) ? stepGoOn : stepError;  // DSR: always on here
    case 'V': sendInfo(m, profileText(m), out); return flag(c, 0, &v) ? stepGoOn : stepError;
    default: return stepError;
    }
}

Step dialCommand(Modem& m, Cursor& c, uint32_t now, Output& out) {
    if (c.peek() == 'T' || c.peek() == 'P') c.at++;
    std::string dialled = c.rest();
    if (dialled.empty() || hasCall(m)) return stepError;
    turnAwayCaller(m, out);  // the computer's own call comes first
    m.phase = phaseDialling;
    m.phaseSince = now;
    out.requests.push_back({requestDial, dialled});
    return stepPending;
}

Step answerCommand(Modem& m, uint32_t now, Output& out) {
    if (hasCall(m)) return stepError;
    if (m.callWaiting) {
        answerCall(m, now, out);
        return stepPending;  // CONNECT is its result
    }
    m.phase = phaseAnswering;
    m.phaseSince = now;
    return stepPending;
}

Step infoCommand(Modem& m, Cursor& c, Output& out) {
    int n = c.number();
    switch (n) {
    case -1:
    case 0: sendInfo(m, kIdentity, out); return stepGoOn;
    case 3: sendInfo(m, kVersion, out); return stepGoOn;
    case 4: sendInfo(m, profileText(m), out); return stepGoOn;
    default: return stepError;
    }
}

Step oneCommand(Modem& m, Cursor& c, uint32_t now, Output& out) {
    uint8_t v = 0;
    switch (char letter = c.next()) {
    case 'D': return dialCommand(m, c, now, out);
    case 'A': return answerCommand(m, now, out);
    case 'O':
        if (!flag(c, 1, &v)) return stepError;
        if (!hasCall(m)) {
            sendResult(m, resNoCarrier, out);
            return stepDone;
        }
        goOnline(m, now, out);
        return stepDone;
    case 'H':
        if (!flag(c, 1, &v)) return stepError;
        if (v == 0) hangUp(m, out);
        return stepGoOn;
    case 'Z':
        if (!flag(c, 0, &v)) return stepError;
        hangUp(m, out);
        m.active = m.stored;
        sendResult(m, resOk, out);
        return stepDone;  // the rest of the line is not read after a reset
    case 'E': return boolFlag(c, &m.active.echo) ? stepGoOn : stepError;
    case 'V': return boolFlag(c, &m.active.verbose) ? stepGoOn : stepError;
    case 'Q': return boolFlag(c, &m.active.quiet) ? stepGoOn : stepError;
    case 'X': return flag(c, 4, &m.active.level) ? stepGoOn : stepError;
    case 'L':
    case 'M': return flag(c, 3, &v) ? stepGoOn : stepError;  // speaker: there is none
    case 'T':
    case 'P': return stepGoOn;  // tone or pulse: the network does not care
    case 'I': return infoCommand(m, c, out);
    case 'S': return registerCommand(m, c, out);
    case '&': return ampersandCommand(m, c, out);
    default: (void)letter; return stepError;
    }
}

}  // namespace

void runCommandLine(Modem& m, const char* line, size_t length, uint32_t now, Output& out) {
    Cursor c{line, length};
    while (c.more()) {
        switch (oneCommand(m, c, now, out)) {
        case stepGoOn: continue;
        case stepError: return sendResult(m, resError, out);
        case stepDone:
        case stepPending: return;
        }
    }
    sendResult(m, resOk, out);
}

}  // namespace orv::hayes
