// The ZMODEM batch sender and receiver of protocol 5. Both run on the service table alone
// and return 0 for success, 1 for failure.
#pragma once

#include "protocols/xfer_services.h"

namespace orv::xfer {

int zmodemSend(const XferServices& services);
int zmodemReceive(const XferServices& services);

}  // namespace orv::xfer
