#include "pty_view.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace orvtest {

bool readPtyView(int fd, PtyView* v) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    v->speed = t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
    case CS5: v->dataBits = 5; break;
    case CS6: v->dataBits = 6; break;
    case CS7: v->dataBits = 7; break;
    default: v->dataBits = 8; break;
    }
    v->parity = t.c_cflag & PARENB;
    v->oddParity = t.c_cflag & PARODD;
    v->markSpace = t.c_cflag & CMSPAR;
    v->twoStopBits = t.c_cflag & CSTOPB;
    v->ctsFlow = t.c_cflag & CRTSCTS;
    v->xonOut = t.c_iflag & IXON;
    v->xonIn = t.c_iflag & IXOFF;
    v->raw = !(t.c_lflag & (ICANON | ECHO | ISIG)) && !(t.c_oflag & OPOST);
    return true;
}

}  // namespace orvtest
