// The transfer exports that read and steer the control's transfer fields.
#include <cstring>

#include "control/library_internal.h"
#include "transfer_codes.h"
#include "transfer_client.h"

namespace orvobj {

namespace {

int16_t copyOut(const char* name, char* buffer, int16_t size) {
    if (!buffer || size < 1) return 0;
    size_t n = std::min(std::strlen(name), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name, n);
    buffer[n] = 0;
    return static_cast<int16_t>(n);
}

int16_t setAbort(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    o->transfer.abortRequest = 1;
    return 1;
}

}  // namespace

}  // namespace orvobj

using orvobj::CommObject, orvobj::copyOut, orvobj::findCommObject, orvobj::idleStep;
using orvobj::setAbort;

ORVAPI int16_t ABORTCURRENTFILE(HWND control) { return setAbort(control); }
ORVAPI int16_t ABORTTRANSFER(HWND control) { return setAbort(control); }

ORVAPI int16_t GETTRANSFERTYPE(HWND control) {
    CommObject* o = findCommObject(control);
    return o ? o->transfer.transferDirection : 0;
}

ORVAPI int16_t GETSOURCEFILENAME(HWND control, char* buffer, int16_t size) {
    CommObject* o = findCommObject(control);
    return o ? copyOut(o->transfer.sourceFileName, buffer, size) : 0;
}

ORVAPI int16_t GETSOURCEFILENAMELENGTH(HWND control) {
    CommObject* o = findCommObject(control);
    return o ? static_cast<int16_t>(std::strlen(o->transfer.sourceFileName)) : 0;
}

ORVAPI int16_t GETDESTFILENAME(HWND control, char* buffer, int16_t size) {
    CommObject* o = findCommObject(control);
    return o ? copyOut(o->transfer.destFileName, buffer, size) : 0;
}

ORVAPI int16_t GETDESTFILENAMELENGTH(HWND control) {
    CommObject* o = findCommObject(control);
    return o ? static_cast<int16_t>(std::strlen(o->transfer.destFileName)) : 0;
}

ORVAPI int16_t SETDESTFILENAME(HWND control, const char* name) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    orv::xfer::copyName(o->transfer.destFileName, name ? name : "");
    return 1;
}

ORVAPI int16_t GETTRANSFERFILENAME(HWND, char*, int16_t) { return 0; }
ORVAPI int16_t GETTRANSFERFILENAMELENGTH(HWND) { return 0; }

// The control answers the server's requests from inside this loop.
ORVAPI int16_t WAITUNTILTRANSFERISFINISHED(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o || o->transfer.transferStatus <= 0) return 0;
    for (;;) {
        idleStep(control);
        if (!(o = findCommObject(control)) || o->transfer.transferStatus <= 0) return 0;
        if (!o->client.idleProc) WaitMessageFor(50);
    }
}
