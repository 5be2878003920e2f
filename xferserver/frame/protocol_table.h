// Which routine runs a transfer: one entry per protocol and direction. An engine adds
// its entries to the table in protocol_table.cpp.
#pragma once
#include "protocols/xfer_services.h"

namespace orv::xfer {

// 0 success, anything else failure.
using ProtocolRoutine = int (*)(const XferServices& services);

struct ProtocolEntry {
    int16_t protocol;
    int16_t direction;  // 1 send, 2 receive
    ProtocolRoutine routine;
};

// The routine for protocol and direction, or null when there is none (any direction
// but 1 and 2, a protocol number out of range).
ProtocolRoutine findRoutine(int16_t protocol, int16_t direction);

}  // namespace orv::xfer
