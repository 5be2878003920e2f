// Writes the first N bytes of the test pattern to standard output, then waits for a
// line on standard input when asked to (so that a test can see it still running).
// On a terminal it first sets raw mode, as a transfer program does.
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "pattern.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    uint64_t total = std::strtoull(argv[1], nullptr, 10);
    termios mode{};
    if (tcgetattr(1, &mode) == 0) {
        cfmakeraw(&mode);
        tcsetattr(1, TCSANOW, &mode);
    }
    static uint8_t block[65536];
    uint64_t at = 0;
    while (at < total) {
        size_t n = total - at < sizeof block ? static_cast<size_t>(total - at) : sizeof block;
        for (size_t i = 0; i < n; ++i) block[i] = orvtest::patternByte(at + i);
        size_t done = 0;
        while (done < n) {
            ssize_t put = write(1, block + done, n - done);
            if (put <= 0) return 1;
            done += static_cast<size_t>(put);
        }
        at += n;
    }
    if (argc > 2 && std::strcmp(argv[2], "wait") == 0) {
        char c;
        while (read(0, &c, 1) == 1 && c != '\n') {
        }
    }
    return 0;
}
