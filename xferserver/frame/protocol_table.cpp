#include "frame/protocol_table.h"

#include <iterator>

#include "protocols/bplus.h"
#include "protocols/kermit.h"
#include "protocols/xymodem.h"
#include "protocols/zmodem.h"
#include "transfer_codes.h"

namespace orv::xfer {
namespace {

constexpr ProtocolDescriptor kTable[] = {
    {&kProtocolFacts[protoXmodem], xmodemSend, xmodemReceive},  // checksum
    {&kProtocolFacts[protoXmodemCrc], xmodemCrcSend, xmodemCrcReceive},
    {&kProtocolFacts[protoXmodem1k], xmodem1kSend, xmodem1kReceive},  // receives as CRC
    {&kProtocolFacts[protoYmodem], ymodemSend, ymodemReceive},        // batch
    {&kProtocolFacts[protoYmodemG], ymodemGSend, ymodemGReceive},
    {&kProtocolFacts[protoZmodem], zmodemSend, zmodemReceive},
    {&kProtocolFacts[protoKermit], kermitSend, kermitReceive},
    {&kProtocolFacts[protoBplus], bplusTransfer, bplusTransfer},  // one exchange, the host decides
};

constexpr bool tableInOrder() {
    if (std::size(kTable) != kProtocolCount) return false;
    for (int i = 0; i < kProtocolCount; ++i)
        if (kTable[i].facts->number != i) return false;
    return true;
}
static_assert(tableInOrder(), "one descriptor per protocol, indexed by number");

}  // namespace

const ProtocolDescriptor* findProtocol(int16_t protocol) {
    return protocolFacts(protocol) ? &kTable[protocol] : nullptr;
}

ProtocolRoutine findRoutine(int16_t protocol, int16_t direction) {
    const ProtocolDescriptor* d = findProtocol(protocol);
    if (!d) return nullptr;
    if (direction == directionUpload) return d->send;
    if (direction == directionDownload) return d->receive;
    return nullptr;
}

}  // namespace orv::xfer
