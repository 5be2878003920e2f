// Our ZMODEM engines as a program on standard input and output, the way sz and rz run,
// so the speed benchmark can put ours and lrzsz on the two ends of one line:
//   orv_zmodem_peer send FILE...     orv_zmodem_peer receive DIR
#include <cstdio>
#include <cstring>

#include "protocols/zmodem.h"
#include "support/fd_xfer.h"

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "send") != 0 && std::strcmp(argv[1], "receive") != 0)) {
        std::fprintf(stderr, "usage: %s send FILE... | receive DIR\n", argv[0]);
        return 2;
    }
    orvtest::FdLine line;
    line.readFd = 0;
    line.writeFd = 1;
    const bool send = std::strcmp(argv[1], "send") == 0;
    if (send) {
        for (int i = 2; i < argc; ++i) line.sendQueue.push_back(argv[i]);
    } else {
        line.receiveDir = argv[2];
    }
    orv::xfer::XferServices services = line.services();
    int result = send ? orv::xfer::zmodemSend(services) : orv::xfer::zmodemReceive(services);
    if (line.filesFailed) result = 1;
    return result;
}
