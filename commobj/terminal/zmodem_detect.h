// The library-wide ZMODEM start detector and the automatic download it begins.
#pragma once
#include <cstdint>

#include "../record/comm_object.h"

namespace orvobj {

// What a displayed byte completed: nothing, a sender's start (ZRQINIT, a download
// begins) or a receiver's start (ZRINIT, the client is told).
enum ZmodemStart : uint8_t { zmodemNoStart = 0, zmodemSenderStart = 1, zmodemReceiverStart = 2 };
ZmodemStart zmodemDetectorOffer(uint8_t t);
// False when offering t would leave the detector as it is: it waits for its first
// "*" and t is something else. Most displayed bytes are, so they skip the call.
inline bool zmodemDetectorMayTake(uint8_t t) {
    const LibraryState& lib = library();
    return lib.zmodemStep != 0 || t == lib.zmodemExpected;
}
void startAutomaticDownload(HWND control);
void announceZmodemReceiver(HWND control);
// The end of a transfer: after an automatic download, the protocol and progress
// window kind the client had chosen are back.
void automaticDownloadEnded(CommObject* o);
// The transfer client installs how a download is started and waited for (kept in
// the library-wide record).
using DownloadStarter = int16_t (*)(HWND control, const char* files);
using TransferWaiter = int16_t (*)(HWND control);
void setAutomaticDownloadHooks(DownloadStarter start, TransferWaiter wait);

}  // namespace orvobj
