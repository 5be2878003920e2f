// The driver thread of the kinds that transform the stream: telnet and the virtual
// modem. The port's descriptor is one end of a socketpair; the thread serves the
// other end, so whoever holds the descriptor (the control, the transfer server) sees
// a plain byte stream. The thread speaks telnet on the connection, runs the modem's
// state machine, dials (on a helper thread of its own, so that neither it nor the
// window thread waits for name resolution or connect), answers calls, and paces
// both directions at the line speed when one is set.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dial_target.h"

namespace orv::vline {

struct Config {
    bool modem = false;                // false: one telnet connection, given at start
    std::string terminalType;          // what TERMINAL-TYPE answers; empty: "ANSI"
    uint32_t pacingSpeed = 0;          // bits per second to pace at (ten bits a byte), 0: as fast as it goes
    std::string listen;                // modem: HOST:PORT to take calls on, empty: none
    std::vector<dial::Alias> aliases;  // modem: dialled numbers to hosts
    // modem: the aliases as they are at a dial (the ports file read again), so that
    // one added while the port is open works; unset: aliases above.
    std::function<std::vector<dial::Alias>()> currentAliases;
    uint32_t lineSpeed = 9600;         // modem: what CONNECT says unless paced
    uint16_t columns = 80, rows = 25;  // the terminal's size, for telnet's window size
};

struct Line;

// Starts the thread. net: the connected socket of a telnet port (the line owns it),
// -1 for the modem. signal: the driver's line signal. Returns the line and the
// descriptor for the driver in *driverFd, or null with *reason.
Line* startLine(const Config& config, int net, int signal, int* driverFd, std::string* reason);
// Stops and joins the thread and closes what it owns (not the driver's descriptor).
void stopLine(Line* line);

// Window thread: the lines as MSR_ bits (a ring is reported at least once), DTR, and
// the rate the port was set to.
uint8_t lineBits(Line* line);
void setDtr(Line* line, bool on);
void setRate(Line* line, uint32_t bitsPerSecond);
// The terminal's size: reported to a telnet peer that asked for it, now and on each call.
void setTerminalSize(Line* line, uint16_t columns, uint16_t rows);

}  // namespace orv::vline
