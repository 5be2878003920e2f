// Kermit, the basic exchange: one routine for each direction, on the service table.
#pragma once

#include "xfer_services.h"

namespace orv::xfer {

// Both return 0 when the exchange completed and 1 when it was aborted.
int kermitSend(const XferServices& services);
int kermitReceive(const XferServices& services);

}  // namespace orv::xfer
