// The control's answers to the server's requests of "TovTransfer". Every report
// becomes the transfer event, raised inside the request: the server waits until the
// application's handler has returned, and the handler sees the state just set.
#include <cstring>

#include "control/library_internal.h"
#include "control/port.h"
#include "terminal/zmodem_detect.h"
#include "transfer_client.h"
#include "transfer_codes.h"

namespace orvobj {

namespace {

using namespace orv::xfer;

void clearFileNames(CommObject* o) {
    o->transfer.sourceFileName[0] = 0;
    o->transfer.destFileName[0] = 0;
}

// The end of a whole transfer: the port is the control's again.
void endTransfer(HWND control, CommObject* o, int16_t status) {
    o->transfer.transferDirection = directionNone;
    o->transfer.transferServer = 0;
    clearFileNames(o);
    o->transfer.transferStatus = status;
    automaticDownloadEnded(o);
    deliverEvent(control, evTransfer);
    if (!(o = findCommObject(control))) return;
    armNotification(o);
    if (o->transfer.focusAtStart == control) SetFocus(control);
}

// A file ends: its status for the length of the event, then "running" again.
void endFile(HWND control, CommObject* o, int16_t status) {
    o->transfer.transferStatus = status;
    deliverEvent(control, evTransfer);
    if (!(o = findCommObject(control))) return;
    clearFileNames(o);
    o->transfer.transferStatus = statusRunning;
}

void exchangeNames(HWND control, CommObject* o, TransferFileRecord* record) {
    if (!record || !record->sourceName || !record->destName) return;
    const char* queued = firstQueuedName(o);
    if (o->transfer.transferDirection == directionUpload) {
        copyName(o->transfer.sourceFileName, queued);
        if (!o->transfer.sourceFileName[0]) copyName(o->transfer.sourceFileName, record->sourceName);
        copyName(o->transfer.destFileName, record->destName[0] ? record->destName : o->transfer.sourceFileName);
    } else {
        copyName(o->transfer.destFileName, queued);
        if (!o->transfer.destFileName[0]) copyName(o->transfer.destFileName, record->destName);
        copyName(o->transfer.sourceFileName, record->sourceName);
    }
    dropFirstName(o);
    o->transfer.transferStatus = statusFileStarting;
    deliverEvent(control, evTransfer);
    if (!(o = findCommObject(control))) return;
    if (o->transfer.sourceFileName[0]) copyName(record->sourceName, o->transfer.sourceFileName);
    if (o->transfer.destFileName[0]) copyName(record->destName, o->transfer.destFileName);
}

LRESULT answerRequest(HWND control, CommObject* o, WPARAM code, LPARAM arg) {
    switch (code) {
    case TransferGetDialogType: return o->transfer.transferDialogType;
    case TransferGetCommId: return o->port.commId;
    case TransferGetDialogParent: return o->client.dialogParent ? o->client.dialogParent : GetParent(control);
    case TransferGetProtocol: return o->transfer.transferProtocol;
    case TransferEnded: endTransfer(control, o, statusIdle); return 0;
    case TransferFailed: endTransfer(control, o, statusFailed); return 0;
    case TransferTotalSize:
        o->transfer.transferTotalSize = static_cast<int32_t>(arg);
        o->transfer.transferStatus = statusFileStarting;
        deliverEvent(control, evTransfer);
        return 0;
    case TransferProgress:
        o->transfer.transferBytesDone = static_cast<int32_t>(arg);
        o->transfer.transferStatus = statusMoving;
        deliverEvent(control, evTransfer);
        return 0;
    case TransferMessage:
        // Kept before the event, so that the handler reads the text it is told about.
        copyName(o->transfer.transferLastMessage, arg ? reinterpret_cast<const char*>(arg) : "");
        deliverEvent(control, evTransfer);
        return 0;
    case TransferNextFile: exchangeNames(control, o, reinterpret_cast<TransferFileRecord*>(arg)); return 0;
    case TransferFileDone: endFile(control, o, statusFileDone); return 0;
    case TransferFileFailed: endFile(control, o, statusFileFailed); return 0;
    case TransferGetAbort: return o->transfer.abortRequest;
    case TransferGetDirection: return o->transfer.transferDirection;
    default: return 0;
    }
}

}  // namespace

UINT serverEndedMessage() {
    static const UINT number = RegisterWindowMessage("OrvaneTransferServerEnded");
    return number;
}

bool isTransferMessage(UINT message) {
    return message >= REGISTERED_MESSAGE_FIRST &&
           (message == library().tovTransferMessage || message == serverEndedMessage());
}

LRESULT transferMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    if (message == library().tovTransferMessage) return answerRequest(control, o, wParam, lParam);
    // The server's program ended. Without its end code the transfer would never end
    // and the port would stay lent: it ends as a failed one.
    if (wParam == o->transfer.transferServer && o->transfer.transferDirection != directionNone)
        endTransfer(control, o, statusFailed);
    return 0;
}

}  // namespace orvobj
