// The ten routines: which options each variant runs with.
#include "protocols/xymodem.h"
#include "protocols/xymodem_state.h"

namespace orv::xfer {

using xy::Options;

int xmodemSend(const XferServices& s) { return xy::sendFiles(s, Options{}); }
int xmodemCrcSend(const XferServices& s) { return xy::sendFiles(s, Options{.crc = true}); }
int xmodem1kSend(const XferServices& s) { return xy::sendFiles(s, Options{.crc = true, .bigBlocks = true}); }
int ymodemSend(const XferServices& s) {
    return xy::sendFiles(s, Options{.crc = true, .batch = true, .bigBlocks = true});
}
int ymodemGSend(const XferServices& s) {
    return xy::sendFiles(s, Options{.crc = true, .batch = true, .streaming = true, .bigBlocks = true});
}

int xmodemReceive(const XferServices& s) { return xy::receiveXmodem(s, Options{}); }
int xmodemCrcReceive(const XferServices& s) { return xy::receiveXmodem(s, Options{.crc = true}); }
int xmodem1kReceive(const XferServices& s) { return xy::receiveXmodem(s, Options{.crc = true}); }
int ymodemReceive(const XferServices& s) { return xy::receiveYmodem(s, Options{.crc = true, .batch = true}); }
// Streaming receive takes its names from block 0 like YMODEM, but runs without the batch
// flag: an EOT there is a late one, handled by the streaming rule.
int ymodemGReceive(const XferServices& s) { return xy::receiveYmodem(s, Options{.crc = true, .streaming = true}); }

}  // namespace orv::xfer
