// The XMODEM family: XMODEM (checksum), XMODEM-CRC, XMODEM-1K, YMODEM batch and
// YMODEM-G, each as a send and a receive routine over the services table. Each returns
// 0 for success and 1 for failure; a YMODEM receive succeeds when the batch ends with
// its empty header.
#pragma once

#include "protocols/xfer_services.h"

namespace orv::xfer {

int xmodemSend(const XferServices& services);     // protocol 0
int xmodemCrcSend(const XferServices& services);  // protocol 1
int xmodem1kSend(const XferServices& services);   // protocol 2
int ymodemSend(const XferServices& services);     // protocol 3
int ymodemGSend(const XferServices& services);    // protocol 4

int xmodemReceive(const XferServices& services);     // protocol 0: checksum
int xmodemCrcReceive(const XferServices& services);  // protocol 1: CRC
int xmodem1kReceive(const XferServices& services);   // protocol 2: as 1, either block size
int ymodemReceive(const XferServices& services);     // protocol 3
int ymodemGReceive(const XferServices& services);    // protocol 4

}  // namespace orv::xfer
