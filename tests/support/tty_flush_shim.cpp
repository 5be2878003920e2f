// Loaded into the lrzsz programs that the exec: port tests run (LD_PRELOAD).
//
// lrzsz empties its terminal's output queue as it exits (tcflush TCIOFLUSH: rx and rb
// after a tcdrain, sb at once after its closing header). On a serial line tcdrain has
// waited until the bytes left; on a pty it returns while the last bytes may still be
// inside the kernel on their way to the master side, and the flush drops them: rx's and
// rb's final ACK, the empty header that ends sb's YMODEM-G batch. No sender or receiver
// can get them back. An output flush here first gives the kernel a moment to pass them
// on, as the line would have; input flushes are left as they are.
#include <dlfcn.h>
#include <termios.h>
#include <time.h>

extern "C" int tcflush(int fd, int queue) noexcept {
    using Flush = int (*)(int, int);
    static Flush real = reinterpret_cast<Flush>(dlsym(RTLD_NEXT, "tcflush"));
    if (queue == TCOFLUSH || queue == TCIOFLUSH) {
        timespec pause{0, 100 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return real(fd, queue);
}
