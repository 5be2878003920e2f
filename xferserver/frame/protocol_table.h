// The protocols the server runs: each protocol's facts (transfer/protocol_facts.h) with
// its send and receive routines, one entry per protocol in protocol_table.cpp.
#pragma once
#include "protocol_facts.h"
#include "protocols/xfer_services.h"

namespace orv::xfer {

// 0 success, anything else failure.
using ProtocolRoutine = int (*)(const XferServices& services);

struct ProtocolDescriptor {
    const ProtocolFacts* facts;
    ProtocolRoutine send;     // direction 1
    ProtocolRoutine receive;  // direction 2
};

// The descriptor of a protocol number, or null when it names none.
const ProtocolDescriptor* findProtocol(int16_t protocol);

// The routine for protocol and direction, or null when there is none (any direction
// but 1 and 2, a protocol number out of range).
ProtocolRoutine findRoutine(int16_t protocol, int16_t direction);

}  // namespace orv::xfer
