// The network kinds of port. tcp:HOST:PORT is the socket itself: a raw byte stream
// with carrier while connected. telnet:HOST:PORT and modem run a driver thread
// (virtual_line.cpp) behind a socketpair. All three report their lines through the
// kind table, so carrier, DSR, CTS and ring reach the control as on a serial line.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "../comm_port.h"
#include "net_connect.h"
#include "virtual_line.h"

namespace orv::comm {
namespace {

constexpr int kConnectTimeoutMs = 10000;

// The rate of a device state: the driver's rate codes stand for these speeds.
uint32_t bitsPerSecond(UINT rate) {
    static const struct {
        UINT code;
        uint32_t speed;
    } codes[] = {{CBR_110, 110},     {CBR_300, 300},       {CBR_600, 600},      {CBR_1200, 1200},   {CBR_2400, 2400},
                 {CBR_4800, 4800},   {CBR_9600, 9600},     {CBR_14400, 14400},  {CBR_19200, 19200}, {CBR_38400, 38400},
                 {CBR_56000, 57600}, {CBR_128000, 128000}, {CBR_256000, 256000}};
    for (const auto& c : codes)
        if (c.code == rate) return c.speed;
    return rate < CBR_110 ? rate : 0;
}

// What the far end sent and nobody read yet is dropped on a receive flush.
void drainReceived(CommPort* port, int16_t queue) {
    if (queue != 1 || port->fd < 0) return;
    uint8_t buffer[4096];
    while (::read(port->fd, buffer, sizeof buffer) > 0) {
    }
}

int connectSpec(CommPort* port, const net::SpecWords& words) {
    dial::Target target;
    if (!dial::parseHostPort(words.address, &target)) {
        openError(port, (words.address + " is not HOST:PORT").c_str());
        return -1;
    }
    hayes::DialOutcome outcome;
    std::string reason;
    int fd = net::connectTo(target, kConnectTimeoutMs, &outcome, &reason);
    if (fd < 0) openError(port, reason.c_str());
    return fd;
}

// tcp: the socket is the port.

struct TcpPort {
    bool farEndGone = false;  // seen by a look at the socket before the read that ends it
};

int16_t openTcp(CommPort* port, const char* rest, int* descriptor) {
    net::SpecWords words = net::parseSpecWords(rest, true);
    if (words.error.empty() && (words.speed || !words.terminalType.empty() || !words.listen.empty()))
        words.error = "a tcp port takes no settings";
    // A raw port has no usual port number: it must be given.
    size_t colon = words.address.rfind(':'), bracket = words.address.rfind(']');
    if (words.error.empty() && (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)))
        words.error = words.address + " is not HOST:PORT";
    if (!words.error.empty()) {
        openError(port, words.error.c_str());
        return IE_BADID;
    }
    int fd = connectSpec(port, words);
    if (fd < 0) return IE_HARDWARE;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    setKindData(port, new TcpPort);
    *descriptor = fd;
    return 0;
}

void closeTcp(CommPort* port) { delete static_cast<TcpPort*>(kindData(port)); }

// The three lines while connected: a far end that closed shows as the end of the
// stream, which a deep look sees before anything reads it.
BYTE tcpLines(CommPort* port, bool deep) {
    auto* t = static_cast<TcpPort*>(kindData(port));
    if (port->hungUp) return 0;
    if (deep && !t->farEndGone) {
        pollfd p{port->fd, POLLRDHUP, 0};
        if (poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) t->farEndGone = true;
    }
    return t->farEndGone ? 0 : static_cast<BYTE>(MSR_CTS | MSR_DSR | MSR_RLSD);
}

// telnet and modem: a driver thread behind a socketpair.

struct ThreadPort {
    vline::Line* line = nullptr;
    bool modem = false;
};

int16_t startThreadPort(CommPort* port, vline::Config config, int net, int* descriptor) {
    if (openTerminal().rows && openTerminal().columns) {
        config.rows = openTerminal().rows;
        config.columns = openTerminal().columns;
    }
    std::string reason;
    vline::Line* line = vline::startLine(config, net, lineSignal(port), descriptor, &reason);
    if (!line) {
        if (net >= 0) close(net);
        openError(port, reason.c_str());
        return IE_MEMORY;
    }
    setKindData(port, new ThreadPort{line, config.modem});
    return 0;
}

int16_t openTelnet(CommPort* port, const char* rest, int* descriptor) {
    net::SpecWords words = net::parseSpecWords(rest, true);
    if (words.error.empty() && !words.listen.empty()) words.error = "a telnet port does not listen";
    if (!words.error.empty()) {
        openError(port, words.error.c_str());
        return IE_BADID;
    }
    int fd = connectSpec(port, words);
    if (fd < 0) return IE_HARDWARE;
    vline::Config config;
    config.terminalType = words.terminalType;
    config.pacingSpeed = words.speed;
    return startThreadPort(port, config, fd, descriptor);
}

int16_t openModem(CommPort* port, const char* rest, int* descriptor) {
    net::SpecWords words = net::parseSpecWords(rest, false);
    std::string ports;
    if (words.error.empty() && !readUserPortsFile(&ports, &words.error)) words.error += " (for the dial aliases)";
    if (!words.error.empty()) {
        openError(port, words.error.c_str());
        return IE_BADID;
    }
    std::istringstream aliases(ports);
    vline::Config config;
    config.modem = true;
    config.terminalType = words.terminalType;
    config.pacingSpeed = words.speed;
    config.listen = words.listen;
    config.aliases = dial::readAliases(aliases);
    // Read again at each dial on the modem's thread; a file that cannot be read then
    // leaves the aliases it had.
    config.currentAliases = [path = userPortsFilePath(), opened = config.aliases] {
        std::string text, problem;
        if (!readPortsFileAt(path, &text, &problem)) return opened;
        std::istringstream in(text);
        return dial::readAliases(in);
    };
    config.lineSpeed = bitsPerSecond(port->dcb.BaudRate) ? bitsPerSecond(port->dcb.BaudRate) : 9600;
    return startThreadPort(port, config, -1, descriptor);
}

void closeThreadPort(CommPort* port) {
    auto* t = static_cast<ThreadPort*>(kindData(port));
    vline::stopLine(t->line);
    delete t;
}

BYTE threadLines(CommPort* port, bool) {
    auto* t = static_cast<ThreadPort*>(kindData(port));
    return port->hungUp ? 0 : vline::lineBits(t->line);
}

int16_t modemState(CommPort* port, const DCB* dcb) {
    auto* t = static_cast<ThreadPort*>(kindData(port));
    if (uint32_t speed = bitsPerSecond(dcb->BaudRate)) vline::setRate(t->line, speed);
    return 0;
}

void threadTerminalSize(CommPort* port, uint16_t rows, uint16_t columns) {
    auto* t = static_cast<ThreadPort*>(kindData(port));
    vline::setTerminalSize(t->line, columns, rows);
}

bool modemLine(CommPort* port, int16_t function) {
    auto* t = static_cast<ThreadPort*>(kindData(port));
    if (function == ECF_SETDTR || function == ECF_CLRDTR) vline::setDtr(t->line, function == ECF_SETDTR);
    return true;
}

}  // namespace

const PortKind kTcpKind = {
    .prefix = "tcp:",
    .open = openTcp,
    .close = closeTcp,
    .lines = tcpLines,
    .flush = drainReceived,
};

const PortKind kTelnetKind = {
    .prefix = "telnet:",
    .open = openTelnet,
    .close = closeThreadPort,
    .lines = threadLines,
    .flush = drainReceived,
    .terminalSize = threadTerminalSize,
};

const PortKind kModemKind = {
    .prefix = "modem",
    .open = openModem,
    .close = closeThreadPort,
    .applyState = modemState,
    .lines = threadLines,
    .setLine = modemLine,
    .flush = drainReceived,
    .terminalSize = threadTerminalSize,
};

}  // namespace orv::comm
