// The control's answers to the server's requests of "TovTransfer". Every report
// becomes the transfer event, raised inside the request: the server waits until the
// application's handler has returned, and the handler sees the state just set.
#include <cstring>

#include "core/library_internal.h"
#include "core/port.h"
#include "terminal/terminal.h"
#include "transfer_codes.h"
#include "transfer_client.h"

namespace {

using namespace orv::xfer;

void clearFileNames(CommObject* o) {
    o->sourceFileName[0] = 0;
    o->destFileName[0] = 0;
}

// The end of a whole transfer: the port is the control's again.
void endTransfer(HWND control, CommObject* o, int16_t status) {
    o->transferDirection = directionNone;
    o->transferServer = 0;
    clearFileNames(o);
    o->transferStatus = status;
    automaticDownloadEnded(o);
    deliverEvent(control, evTransfer);
    if (!(o = findCommObject(control))) return;
    armNotification(o);
    if (o->focusAtStart == control) SetFocus(control);
}

// A file ends: its status for the length of the event, then "running" again.
void endFile(HWND control, CommObject* o, int16_t status) {
    o->transferStatus = status;
    deliverEvent(control, evTransfer);
    if (!(o = findCommObject(control))) return;
    clearFileNames(o);
    o->transferStatus = statusRunning;
}

void exchangeNames(HWND control, CommObject* o, TransferFileRecord* record) {
    if (!record || !record->sourceName || !record->destName) return;
    const char* queued = firstQueuedName(o);
    if (o->transferDirection == directionUpload) {
        copyName(o->sourceFileName, queued);
        if (!o->sourceFileName[0]) copyName(o->sourceFileName, record->sourceName);
        copyName(o->destFileName, record->destName[0] ? record->destName : o->sourceFileName);
    } else {
        copyName(o->destFileName, queued);
        if (!o->destFileName[0]) copyName(o->destFileName, record->destName);
        copyName(o->sourceFileName, record->sourceName);
    }
    dropFirstName(o);
    o->transferStatus = statusFileStarting;
    deliverEvent(control, evTransfer);
    if (!(o = findCommObject(control))) return;
    if (o->sourceFileName[0]) copyName(record->sourceName, o->sourceFileName);
    if (o->destFileName[0]) copyName(record->destName, o->destFileName);
}

LRESULT answerRequest(HWND control, CommObject* o, WPARAM code, LPARAM arg) {
    switch (code) {
    case TransferGetDialogType: return o->transferDialogType;
    case TransferGetCommId: return o->commId;
    case TransferGetDialogParent: return o->dialogParent ? o->dialogParent : GetParent(control);
    case TransferGetProtocol: return o->transferProtocol;
    case TransferEnded: endTransfer(control, o, statusIdle); return 0;
    case TransferFailed: endTransfer(control, o, statusFailed); return 0;
    case TransferTotalSize:
        o->transferTotalSize = static_cast<int32_t>(arg);
        o->transferStatus = statusFileStarting;
        deliverEvent(control, evTransfer);
        return 0;
    case TransferProgress:
        o->transferBytesDone = static_cast<int32_t>(arg);
        o->transferStatus = statusMoving;
        deliverEvent(control, evTransfer);
        return 0;
    case TransferMessage:
        // Kept before the event, so that the handler reads the text it is told about.
        copyName(o->transferLastMessage, arg ? reinterpret_cast<const char*>(arg) : "");
        deliverEvent(control, evTransfer);
        return 0;
    case TransferNextFile: exchangeNames(control, o, reinterpret_cast<TransferFileRecord*>(arg)); return 0;
    case TransferFileDone: endFile(control, o, statusFileDone); return 0;
    case TransferFileFailed: endFile(control, o, statusFileFailed); return 0;
    case TransferGetAbort: return o->abortRequest;
    case TransferGetDirection: return o->transferDirection;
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
    if (wParam == o->transferServer && o->transferDirection != directionNone) endTransfer(control, o, statusFailed);
    return 0;
}
