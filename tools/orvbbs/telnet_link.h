// One caller's connection, spoken in telnet through the comm driver's codec: the
// board reads the caller's data a byte at a time and writes text; transfers relay
// the raw stream of a program through it (telnet_link.cpp, transfer.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "comm/virtual/telnet_codec.h"

namespace orvbbs {

constexpr int kIdleLimitMs = 10 * 60 * 1000;  // a caller who types nothing for this long is dropped

struct Link {
    int fd = -1;
    orv::telnet::Session telnet;
    std::vector<uint8_t> data;  // decoded, not yet taken
    size_t taken = 0;
    bool closed = false;
    bool afterCr = false;    // the LF or NUL that may follow an Enter is not a second Enter
    int64_t deadlineMs = 0;  // monotonic; 0: none. Reads end as a hang-up once it passes
};

// Bounds every read from now on to end by limitMs from now (0: no bound).
void setDeadline(Link& link, int limitMs);

void startLink(Link& link, int fd);
// Raw data for the caller (encoded here); false when the connection is gone.
bool sendBytes(Link& link, const uint8_t* bytes, size_t n);
bool sendText(Link& link, const std::string& text);
// Received wire bytes: decoded into link.data, negotiation answered.
void takeWire(Link& link, const uint8_t* wire, size_t n);
// The next byte from the caller, waiting at most timeoutMs; false on hang-up or time-out.
bool readByte(Link& link, uint8_t* byte, int timeoutMs = kIdleLimitMs);
// Throws away what the caller sends until they have been quiet for quietMs (at most
// limitMs in all): after a failed transfer the tail of its data may still be reaching
// their terminal, whose answers to what is in it are no menu choices.
void discardInput(Link& link, int quietMs, int limitMs);
// A key pressed by the caller: the LF or NUL after an Enter is not a key.
bool readKey(Link& link, uint8_t* key);
// A line typed by the caller, at most maxLength characters, echoed (or starred).
enum Echo { echoPlain, echoNone };
bool readLine(Link& link, std::string* line, size_t maxLength, Echo echo);

}  // namespace orvbbs
