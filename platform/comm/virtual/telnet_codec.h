// Telnet on one connection, without I/O: received bytes in, data and our answers out;
// data in, wire bytes out. We take binary mode both ways and suppress-go-ahead; as a
// client we let the far end echo and answer TERMINAL-TYPE and the window size; as the
// answering side of a call we echo (our user's program does) and ask for nothing
// else. Every other option is refused. Negotiation is answered only when it changes
// an option, and at most kMaxAnswersPerOption times per option, so a peer that loops
// or floods cannot make us loop or flood; subnegotiations are bounded in length.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv::telnet {

// Commands
constexpr uint8_t SE = 240, NOP = 241, DM = 242, GA = 249, SB = 250, WILL = 251, WONT = 252, DO = 253, DONT = 254,
                  IAC = 255;
// Options
constexpr uint8_t optBinary = 0, optEcho = 1, optSuppressGoAhead = 3, optTerminalType = 24, optWindowSize = 31;
// TERMINAL-TYPE subcommands
constexpr uint8_t ttypeIs = 0, ttypeSend = 1;

constexpr size_t kMaxSubnegotiation = 64;       // longest subnegotiation we keep (ours are short)
constexpr size_t kMaxSubnegotiationRun = 4096;  // a subnegotiation never ended is dropped after this
constexpr uint8_t kMaxAnswersPerOption = 16;    // then the option's negotiation is ignored
constexpr size_t kTerminalTypeSize = 41;        // the name and its NUL

enum Role : uint8_t { roleClient = 0, roleServer = 1 };

struct Option {
    bool us = false;        // enabled on our side (we WILL)
    bool him = false;       // enabled on the far side (he WILL)
    bool usAsked = false;   // we sent WILL/WONT and wait for the answer
    bool himAsked = false;  // we sent DO/DONT and wait for the answer
    uint8_t answers = 0;
};

enum ReadState : uint8_t { readData, readIac, readOption, readSub, readSubIac };

struct Session {
    Role role = roleClient;
    char terminalType[kTerminalTypeSize] = "ANSI";
    uint16_t columns = 80, rows = 25;
    Option options[256];
    ReadState state = readData;
    uint8_t verb = 0;  // WILL/WONT/DO/DONT waiting for its option byte
    uint8_t sub[kMaxSubnegotiation] = {};
    size_t subLength = 0;  // bytes of the subnegotiation seen, kept or not
    bool crIn = false;     // the last data byte received was a CR outside binary mode
    uint32_t refused = 0;  // malformed or ignored negotiation seen, for the curious
};

// A fresh session; our opening offers are appended to wire. terminalType may be null
// (then "ANSI"); a longer name is cut to fit.
void startSession(Session& s, Role role, const char* terminalType, std::vector<uint8_t>& wire);

// Received bytes: the data among them goes to data (room for n bytes always
// suffices, all of which may be written; not overlapping in), our answers are
// appended to reply. Returns the number of data bytes.
size_t decode(Session& s, const uint8_t* in, size_t n, uint8_t* data, std::vector<uint8_t>& reply);

// Binary data is decoded 64 bytes at a time where the processor can. allowed false:
// the portable path alone, for tests; returns whether the path asked for is the one
// taken now.
bool allowWideDecode(bool allowed);

// The terminal's size changed: kept for the window size we report, and sent at once
// when the far end asked for it (NAWS on).
void setWindowSize(Session& s, uint16_t columns, uint16_t rows, std::vector<uint8_t>& wire);

// Data to send, as it goes on the wire: IAC doubled, CR made CR NUL outside binary.
void encode(const Session& s, const uint8_t* in, size_t n, std::vector<uint8_t>& wire);

inline bool binaryIn(const Session& s) { return s.options[optBinary].him; }
inline bool binaryOut(const Session& s) { return s.options[optBinary].us; }
inline bool remoteEchoes(const Session& s) { return s.options[optEcho].him; }

}  // namespace orv::telnet
