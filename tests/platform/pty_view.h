// What the far side of a pty sees of the line settings (read with termios2, which
// knows rates that have no B constant).
#pragma once
#include <cstdint>

namespace orvtest {

struct PtyView {
    uint32_t speed;
    int dataBits;
    bool parity, oddParity, markSpace, twoStopBits, ctsFlow, xonOut, xonIn, raw;
};
bool readPtyView(int fd, PtyView* view);

}  // namespace orvtest
