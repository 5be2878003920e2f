// Our XMODEM-family routines as a program on standard input and output, the way sx/rx
// and sb/rb run, so the speed benchmark can put ours and lrzsz on the two ends of a line:
//   orv_xymodem_peer send PROTOCOL FILE...      orv_xymodem_peer receive PROTOCOL PATH
// PROTOCOL is 0 XModem, 1 XModem CRC, 2 XModem 1K, 3 YModem, 4 YModem-G; PATH is the
// file for XMODEM and the directory for YMODEM.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "protocols/xymodem.h"
#include "support/fd_xfer.h"

namespace {

using Routine = int (*)(const orv::xfer::XferServices&);
const Routine kSend[] = {orv::xfer::xmodemSend, orv::xfer::xmodemCrcSend, orv::xfer::xmodem1kSend,
                         orv::xfer::ymodemSend, orv::xfer::ymodemGSend};
const Routine kReceive[] = {orv::xfer::xmodemReceive, orv::xfer::xmodemCrcReceive, orv::xfer::xmodem1kReceive,
                            orv::xfer::ymodemReceive, orv::xfer::ymodemGReceive};
std::string xmodemDest;

}  // namespace

int main(int argc, char** argv) {
    bool send = argc >= 4 && std::strcmp(argv[1], "send") == 0;
    bool receive = argc == 4 && std::strcmp(argv[1], "receive") == 0;
    int protocol = argc >= 3 ? std::atoi(argv[2]) : -1;
    if ((!send && !receive) || protocol < 0 || protocol > 4) {
        std::fprintf(stderr, "usage: %s send PROTOCOL FILE... | receive PROTOCOL PATH\n", argv[0]);
        return 2;
    }
    orvtest::FdLine line;
    line.readFd = 0;
    line.writeFd = 1;
    if (send) {
        for (int i = 3; i < argc; ++i) line.sendQueue.push_back(argv[i]);
    } else {
        line.receiveDir = argv[3];
    }
    orv::xfer::XferServices services = line.services();
    if (receive && protocol < 3) {
        xmodemDest = argv[3];
        services.reports.fileStartsReceive = [](void*, char*, char* dest) {
            std::snprintf(dest, orv::xfer::kNameBufferSize, "%s", xmodemDest.c_str());
        };
    }
    int result = send ? kSend[protocol](services) : kReceive[protocol](services);
    return result != 0 || line.filesFailed ? 1 : 0;
}
