// The terminal a port serves, as its caller tells the driver: its size follows the
// control's screen to the far side (a pty's window size, telnet's NAWS), and a program
// port learns the terminal type at open.
#include "comm_port.h"

namespace orv::comm {
namespace {

OpenTerminal pending;

}  // namespace

const OpenTerminal& openTerminal() { return pending; }
void endOpenTerminal() { pending = OpenTerminal{}; }

void setOpenTerminal(const char* type, int16_t rows, int16_t columns) {
    pending = OpenTerminal{};
    if (type) pending.type = type;
    if (rows > 0 && columns > 0) {
        pending.rows = static_cast<uint16_t>(rows);
        pending.columns = static_cast<uint16_t>(columns);
    }
}

}  // namespace orv::comm

using namespace orv::comm;

void SetCommOpenTerminal(const char* type, int16_t rows, int16_t columns) { setOpenTerminal(type, rows, columns); }

int16_t SetCommTerminalSize(int16_t id, int16_t rows, int16_t columns) {
    CommPort* port = findPort(id);
    if (!port || rows <= 0 || columns <= 0) return -1;
    // A lent port's descriptor is another program's for now.
    if (!port->lent && port->kind->terminalSize)
        port->kind->terminalSize(port, static_cast<uint16_t>(rows), static_cast<uint16_t>(columns));
    return 0;
}
