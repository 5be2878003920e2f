// Sockets for the network kinds: connecting to HOST:PORT within a time limit (and
// saying how it failed, in the modem's terms), listening for calls, and the settings
// words of a port description ("telnet:host:23 term=VT100 speed=2400").
#pragma once
#include <cstdint>
#include <string>

#include "dial_target.h"
#include "hayes_modem.h"

namespace orv::net {

// Connects a TCP socket (close-on-exec, blocking, TCP_NODELAY); -1 on failure with
// *outcome and *reason saying why. May block for name resolution and up to timeoutMs;
// a connect under way is given up as soon as cancelFd (when not -1) is readable.
int connectTo(const dial::Target& target, int timeoutMs, hayes::DialOutcome* outcome, std::string* reason,
              int cancelFd = -1);
// A listening socket (close-on-exec, non-blocking); -1 with *reason on failure.
int listenOn(const dial::Target& where, std::string* reason);

// The words after the address part of a port description.
struct SpecWords {
    std::string address;       // the first word: HOST:PORT (tcp, telnet) or empty (modem)
    std::string terminalType;  // term=NAME
    uint32_t speed = 0;        // speed=N: line speed to pace at, 0 none
    std::string listen;        // listen=HOST:PORT (modem)
    std::string error;         // a word not understood, or a bad value
};
SpecWords parseSpecWords(const std::string& rest, bool hasAddress);

}  // namespace orv::net
