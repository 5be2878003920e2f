#include "frame/protocol_table.h"

#include "protocols/bplus.h"
#include "protocols/kermit.h"
#include "protocols/zmodem.h"

namespace orv::xfer {
namespace {

// An engine not in this build: the transfer fails with a message the user sees.
int notInThisBuild(const XferServices& s) {
    if (s.message) s.message(s.context, "This protocol is not available in this build.");
    return 1;
}

const ProtocolEntry kTable[] = {
    {0, 1, notInThisBuild}, {0, 2, notInThisBuild},  // XModem (checksum)
    {1, 1, notInThisBuild}, {1, 2, notInThisBuild},  // XModem CRC
    {2, 1, notInThisBuild}, {2, 2, notInThisBuild},  // XModem 1K (receives as CRC)
    {3, 1, notInThisBuild}, {3, 2, notInThisBuild},  // YModem batch
    {4, 1, notInThisBuild}, {4, 2, notInThisBuild},  // YModem-G
    {5, 1, zmodemSend},     {5, 2, zmodemReceive},    // ZModem
    {6, 1, kermitSend},     {6, 2, kermitReceive},    // Kermit
    {7, 1, bplusTransfer},  {7, 2, bplusTransfer},    // Compuserve B+: one exchange, the host decides
};

}  // namespace

ProtocolRoutine findRoutine(int16_t protocol, int16_t direction) {
    for (const ProtocolEntry& e : kTable)
        if (e.protocol == protocol && e.direction == direction) return e.routine;
    return nullptr;
}

}  // namespace orv::xfer
