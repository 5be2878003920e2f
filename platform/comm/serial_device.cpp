// Serial devices: /dev/ttyS0, /dev/ttyUSB0 and the like (a pty slave works too, with
// its lines counted as on). Opened without blocking, exclusively, in raw mode.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "comm_port.h"

namespace orv::comm {

int16_t openSerial(CommPort* port, const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        setOpenError(path, std::strerror(e));
        if (e == EBUSY) return IE_OPEN;
        if (e == ENOENT || e == ENXIO || e == ENODEV) return IE_HARDWARE;
        return IE_DEFAULT;
    }
    if (!isatty(fd)) {
        close(fd);
        setOpenError(path, "not a serial device");
        return IE_HARDWARE;
    }
    // Another program that follows the same convention has the device.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        setOpenError(path, "in use by another program");
        return IE_OPEN;
    }
    ioctl(fd, TIOCEXCL);
    if (applyTermios(fd, port->dcb) != 0) {
        int e = errno;
        close(fd);
        setOpenError(path, std::strerror(e));
        return IE_HARDWARE;
    }
    port->fd = fd;
    int bits = 0;
    port->linesReadable = ioctl(fd, TIOCMGET, &bits) == 0;
    port->countsReadable = ioctl(fd, TIOCGICOUNT, &port->counts) == 0;
    return 0;
}

void closeSerial(CommPort* port) {
    if (port->fd < 0) return;
    if (port->breakOn && !port->hungUp) ioctl(port->fd, TIOCCBRK);
    ioctl(port->fd, TIOCNXCL);
    close(port->fd);
    port->fd = -1;
}

}  // namespace orv::comm
