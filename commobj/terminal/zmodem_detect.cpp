// The automatic ZMODEM start: one detector for the whole library watches the
// displayed bytes of every control for "**" CAN "B00000", the start of a
// receive-init request, and starts a download on the control that completed it.
// "**" CAN "B01", the receiver's init header of an rz waiting for files, is told to
// the client instead: only it can say which files to send.
#include <unistd.h>

#include "capture.h"
#include "orvplat/win.h"
#include "transfer_codes.h"
#include "zmodem_detect.h"

namespace orvobj {

namespace {

// The progress window kind an automatic download shows.
constexpr int16_t kAutomaticDownloadDialog = 1;

void enterDirectory(const char* dir) {
    if (!dir || !*dir) return;
    [[maybe_unused]] int failed = chdir(dir);  // one that cannot be entered leaves the current one in force
}
}  // namespace

ZmodemStart zmodemDetectorOffer(uint8_t t) {
    LibraryState& lib = library();
    // The header type's second digit: 0 a sender's request, 1 a receiver's init.
    if (lib.zmodemStep == 5 && t == '1') {
        lib.zmodemExpected = '*';
        lib.zmodemStep = 0;
        return zmodemReceiverStart;
    }
    if (t != lib.zmodemExpected || lib.zmodemStep > 8) {
        // The byte that broke the match is not tried again as a first "*".
        lib.zmodemExpected = '*';
        lib.zmodemStep = 0;
        return zmodemNoStart;
    }
    switch (lib.zmodemStep) {
    case 0: lib.zmodemExpected = '*'; break;
    case 1: lib.zmodemExpected = 0x18; break;  // CAN
    case 2: lib.zmodemExpected = 'B'; break;
    case 8:
        lib.zmodemExpected = '*';
        lib.zmodemStep = 0;
        return zmodemSenderStart;
    default: lib.zmodemExpected = '0'; break;  // steps 3 to 7
    }
    ++lib.zmodemStep;
    return zmodemNoStart;
}

void announceZmodemReceiver(HWND control) {
    if (library().announceReceiver) library().announceReceiver(control);
}

void automaticDownloadEnded(CommObject* o) {
    if (!o->transfer.automaticDownload) return;
    o->transfer.automaticDownload = 0;
    o->transfer.transferProtocol = o->transfer.protocolBeforeAutomatic;
    o->transfer.transferDialogType = o->transfer.dialogTypeBeforeAutomatic;
}

void setAutomaticDownloadHooks(DownloadStarter start, TransferWaiter wait) {
    library().startDownload = start;
    library().waitForTransfer = wait;
}

void startAutomaticDownload(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o) return;
    const LibraryState& lib = library();
    // The transfer runs message loops of its own: the capture is written as it goes.
    flushCapture(o);
    o->capture.captureHolding = 0;
    enterDirectory(o->client.downloadDir);
    // The download runs as Zmodem with a progress window; the client's own choice is
    // given back when it ends (automaticDownloadEnded), or now when it did not start.
    o->transfer.automaticDownload = 1;
    o->transfer.protocolBeforeAutomatic = o->transfer.transferProtocol;
    o->transfer.dialogTypeBeforeAutomatic = o->transfer.transferDialogType;
    o->transfer.transferDialogType = kAutomaticDownloadDialog;
    o->transfer.transferProtocol = orv::xfer::protoZmodem;
    int16_t started = lib.startDownload ? lib.startDownload(control, "") : 0;
    if (!(o = findCommObject(control))) return;
    if (!started) automaticDownloadEnded(o);
    enterDirectory(o->client.currentDir);
    if (o->client.beepOn) {
        if (lib.waitForTransfer) lib.waitForTransfer(control);
        MessageBeep(MB_ICONASTERISK);
    }
}

}  // namespace orvobj
