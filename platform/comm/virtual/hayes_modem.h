// A Hayes-compatible modem as a state machine without I/O. It is fed the bytes its
// computer writes (the DTE side), DTR, the outcomes of the calls it asked for and the
// time (milliseconds, wrapping, given by the caller), and answers with bytes for the
// computer, bytes for the connection and requests to the driver: dial, hang up,
// answer. The driver owns the connection; the modem owns everything the computer
// sees: command mode, result words, the escape, carrier, ring.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::hayes {

constexpr size_t kMaxCommandLine = 80;  // characters after "AT"; a longer line answers ERROR
constexpr int kRegisters = 40;          // S0 .. S39

// S registers with a meaning here
constexpr int S_RINGS_TO_ANSWER = 0, S_RING_COUNT = 1, S_ESCAPE = 2, S_CR = 3, S_LF = 4, S_BS = 5, S_CARRIER_WAIT = 7,
              S_GUARD = 12;

// Result codes, numeric form; the CONNECT of a speed has its own code (connectCode).
enum Result : uint8_t {
    resOk = 0,
    resConnect = 1,
    resRing = 2,
    resNoCarrier = 3,
    resError = 4,
    resNoDialtone = 6,
    resBusy = 7,
    resNoAnswer = 8,
};

// How a dial the modem asked for ended, as the driver saw it.
enum DialOutcome : uint8_t {
    dialConnected = 0,
    dialRefused = 1,  // the host refused the connection: BUSY
    dialNoRoute = 2,  // no such host, no route: NO DIALTONE
    dialFailed = 3,   // anything else: NO CARRIER
};

enum Phase : uint8_t {
    phaseIdle,           // command mode, no call
    phaseDialling,       // waiting for the dial outcome, at most S7 seconds
    phaseAnswering,      // ATA without a caller: waiting S7 seconds for one
    phaseOnline,         // a call, data mode
    phaseOnlineCommand,  // a call, command mode after the escape
};

// requestTurnAway: the caller left ringing is not wanted any more (the computer dialled
// out): the driver closes it, as a busy line would.
enum RequestKind : uint8_t { requestDial, requestHangUp, requestAnswer, requestTurnAway };

struct Request {
    RequestKind kind;
    std::string dialled;  // requestDial: the dial string as typed after D, T or P
};

// What one step produced. The caller empties it after each step.
struct Output {
    std::vector<uint8_t> toDte;
    std::vector<uint8_t> toNet;
    std::vector<Request> requests;
    void clear() { toDte.clear(), toNet.clear(), requests.clear(); }
};

struct Profile {
    bool echo = true;     // E
    bool verbose = true;  // V
    bool quiet = false;   // Q
    uint8_t level = 4;    // X
    uint8_t carrier = 1;  // &C: 0 always on, 1 follows the connection
    uint8_t dtr = 2;      // &D: 0 ignore, 1 to command mode, 2 hang up, 3 hang up and reset
    uint8_t s[kRegisters] = {};
};

struct Modem {
    Profile active;
    Profile stored;             // what Z restores (&W keeps the active one)
    uint32_t lineSpeed = 9600;  // shown in CONNECT

    Phase phase = phaseIdle;
    uint32_t phaseSince = 0;  // when dialling or answering began

    // The command line being typed
    enum LineState : uint8_t { wantA, wantT, inLine } lineState = wantA;
    char line[kMaxCommandLine + 1] = {};
    size_t lineLength = 0;
    bool lineOverflow = false;
    char last[kMaxCommandLine + 1] = {};  // for A/

    // The escape: guard time, three escape characters, guard time
    uint32_t lastDteByte = 0;
    bool dteQuiet = true;  // no byte from the computer for a guard time (or ever)
    uint8_t pluses = 0;    // escape characters seen in a row after a guard time
    uint32_t plusAt = 0;   // when the last of them came

    // An incoming call
    bool callWaiting = false;   // a caller is waiting for us to answer
    bool ringOn = false;        // the ring indicator line
    uint32_t ringAt = 0;        // when the current ring cycle began
    uint32_t ringsStarted = 0;  // every ring so far, so a watcher misses none

    bool dtrOn = true;
};

void reset(Modem& m, uint32_t lineSpeed);  // power on: factory profile, no call

// Bytes the computer wrote.
void fromComputer(Modem& m, const uint8_t* bytes, size_t n, uint32_t now, Output& out);
// The computer raised or dropped DTR.
void setDtr(Modem& m, bool on, uint32_t now, Output& out);
// The dial asked for ended.
void dialEnded(Modem& m, DialOutcome outcome, uint32_t now, Output& out);
// The far end closed an established call.
void remoteClosed(Modem& m, uint32_t now, Output& out);
// A caller arrived; false when the modem cannot take it (busy): the driver turns it away.
bool incomingCall(Modem& m, uint32_t now, Output& out);
// The waiting caller gave up before being answered.
void callerLeft(Modem& m, uint32_t now, Output& out);
// Time passed: carrier wait, guard time, ring cadence.
void tick(Modem& m, uint32_t now, Output& out);
// Milliseconds until tick has something to do, or -1 when nothing is timed.
int32_t msUntilDue(const Modem& m, uint32_t now);

// Whether bytes from the connection go to the computer now (else they wait).
inline bool online(const Modem& m) { return m.phase == phaseOnline; }
inline bool hasCall(const Modem& m) { return m.phase == phaseOnline || m.phase == phaseOnlineCommand; }
// The modem's lines towards the computer.
bool carrierDetect(const Modem& m);
inline bool ringIndicator(const Modem& m) { return m.ringOn; }

// The result word or number as the computer would see it (for tests and messages).
std::string resultText(const Modem& m, Result r);
// The code of CONNECT at this line speed (1 when the speed has none of its own).
uint8_t connectCode(uint32_t speed);

}  // namespace orv::hayes
