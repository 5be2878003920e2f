#include "frame/protocol_table.h"

#include "protocols/bplus.h"
#include "protocols/kermit.h"
#include "protocols/xymodem.h"
#include "protocols/zmodem.h"

namespace orv::xfer {
namespace {

const ProtocolEntry kTable[] = {
    {0, 1, xmodemSend},     {0, 2, xmodemReceive},     // XModem (checksum)
    {1, 1, xmodemCrcSend},  {1, 2, xmodemCrcReceive},  // XModem CRC
    {2, 1, xmodem1kSend},   {2, 2, xmodem1kReceive},   // XModem 1K (receives as CRC)
    {3, 1, ymodemSend},     {3, 2, ymodemReceive},     // YModem batch
    {4, 1, ymodemGSend},    {4, 2, ymodemGReceive},    // YModem-G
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
