// Plain property accessors: a getter returns the field, a setter stores it and
// returns the stored value. Accessors with a follow-up live beside that operation.
#include <cstring>

#include "../core/library_internal.h"
#include "../core/property_access.h"

namespace {

// Queue sizes and the port number take effect at the next open.
int16_t setWhileClosed(HWND control, int16_t CommObject::*field, int16_t value) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    // With the port open the value is dropped without an error, and only the returned field tells
    // the caller. If the field holds 1024, a call with 4096 returns 1024 while the port is open
    // and 4096 once it is closed.
    if (!o->portOpen) o->*field = value;
    return o->*field;
}

// The pointer to member lets the four directory getters share this code. There is no size
// parameter, so the buffer must have room for the whole text and its terminator.
int16_t copyDir(HWND control, const char* CommObject::*field, char* buffer) {
    CommObject* o = findCommObject(control);
    if (!o || !buffer) return 0;
    // A directory that was never set reads as an empty text: the buffer receives just the
    // terminator and the result is 0. An unknown control also gives 0 but leaves the buffer
    // untouched, so the result alone does not tell the two apart.
    const char* text = o->*field ? o->*field : "";
    size_t n = std::strlen(text);
    // The extra byte is the terminator. For "C:\DL" n is 5, six bytes are copied and 5 is
    // returned.
    std::memcpy(buffer, text, n + 1);
    return static_cast<int16_t>(n);
}

}  // namespace

ORVAPI int16_t GETECHO(HWND c) { return getField(c, &CommObject::echo); }
ORVAPI int16_t SETECHO(HWND c, int16_t v) { return setField(c, &CommObject::echo, v); }
ORVAPI int16_t GETINPUTECHO(HWND c) { return getField(c, &CommObject::inputEcho); }
ORVAPI int16_t SETINPUTECHO(HWND c, int16_t v) { return setField(c, &CommObject::inputEcho, v); }
// Time limits are 32-bit millisecond counts, since 16 bits would end at 32767 ms, about 33
// seconds. SETINPUTDRIVERTIMEOUT is a separate export with a 16-bit result; this pair hands back
// the stored value itself.
ORVAPI int32_t GETDRIVERINPUTTIMEOUT(HWND c) { return getField(c, &CommObject::driverInputTimeout); }
ORVAPI int32_t SETDRIVERINPUTTIMEOUT(HWND c, int32_t v) { return setField(c, &CommObject::driverInputTimeout, v); }
// Not the same property as GETDISCARDNULLS and SETDISCARDNULLS, which are exported separately; the
// setter here has no follow-up on the port.
ORVAPI int16_t GETNULLDISCARD(HWND c) { return getField(c, &CommObject::nullDiscard); }
ORVAPI int16_t SETNULLDISCARD(HWND c, int16_t v) { return setField(c, &CommObject::nullDiscard, v); }
ORVAPI int16_t GETNOTIFICATION(HWND c) { return getField(c, &CommObject::notification); }
ORVAPI int16_t SETNOTIFICATION(HWND c, int16_t v) { return setField(c, &CommObject::notification, v); }
ORVAPI int16_t GETPORT(HWND c) { return getField(c, &CommObject::portNumber); }
// To change ports a client must close the current one first; until then the field keeps naming the
// port in use.
ORVAPI int16_t SETPORT(HWND c, int16_t v) { return setWhileClosed(c, &CommObject::portNumber, v); }
ORVAPI int16_t GETINBUFFERSIZE(HWND c) { return getField(c, &CommObject::inBufferSize); }
// The 16-bit parameter limits a requested queue size to 32767 bytes.
ORVAPI int16_t SETINBUFFERSIZE(HWND c, int16_t v) { return setWhileClosed(c, &CommObject::inBufferSize, v); }
ORVAPI int16_t GETOUTBUFFERSIZE(HWND c) { return getField(c, &CommObject::outBufferSize); }
ORVAPI int16_t SETOUTBUFFERSIZE(HWND c, int16_t v) { return setWhileClosed(c, &CommObject::outBufferSize, v); }
ORVAPI int16_t GETBACKSPACE(HWND c) { return getField(c, &CommObject::backspace); }
ORVAPI int16_t SETBACKSPACE(HWND c, int16_t v) { return setField(c, &CommObject::backspace, v); }
ORVAPI int16_t GETAUTOZMODEM(HWND c) { return getField(c, &CommObject::autoZmodem); }
ORVAPI int16_t SETAUTOZMODEM(HWND c, int16_t v) { return setField(c, &CommObject::autoZmodem, v); }
ORVAPI int16_t GETBEEPONOFF(HWND c) { return getField(c, &CommObject::beepOn); }
ORVAPI int16_t SETBEEPONOFF(HWND c, int16_t v) { return setField(c, &CommObject::beepOn, v); }
ORVAPI int16_t GETPROTOCOL(HWND c) { return getField(c, &CommObject::transferProtocol); }
ORVAPI int16_t SETPROTOCOL(HWND c, int16_t v) { return setField(c, &CommObject::transferProtocol, v); }
ORVAPI int16_t GETTRANSFERDIALOGTYPE(HWND c) { return getField(c, &CommObject::transferDialogType); }
ORVAPI int16_t SETTRANSFERDIALOGTYPE(HWND c, int16_t v) { return setField(c, &CommObject::transferDialogType, v); }
// Read-only for clients: the interface has no matching setter.
ORVAPI int16_t GETTRANSFERSTATUS(HWND c) { return getField(c, &CommObject::transferStatus); }
ORVAPI HWND GETDIALOGPARENT(HWND c) { return getField(c, &CommObject::dialogParent); }
ORVAPI HWND SETDIALOGPARENT(HWND c, HWND v) { return setField(c, &CommObject::dialogParent, v); }
ORVAPI int16_t GETDIALMODE(HWND c) { return getField(c, &CommObject::dialMode); }
ORVAPI int16_t SETDIALMODE(HWND c, int16_t v) { return setField(c, &CommObject::dialMode, v); }
ORVAPI int32_t GETDIALTIMEOUT(HWND c) { return getField(c, &CommObject::dialTimeout); }
ORVAPI int32_t SETDIALTIMEOUT(HWND c, int32_t v) { return setField(c, &CommObject::dialTimeout, v); }
ORVAPI int16_t GETREDIALBUSY(HWND c) { return getField(c, &CommObject::redialBusy); }
ORVAPI int16_t SETREDIALBUSY(HWND c, int16_t v) { return setField(c, &CommObject::redialBusy, v); }
ORVAPI int32_t GETLOOKUPTIMEOUT(HWND c) { return getField(c, &CommObject::lookupTimeout); }
ORVAPI int32_t SETLOOKUPTIMEOUT(HWND c, int32_t v) { return setField(c, &CommObject::lookupTimeout, v); }
// Write-only for clients: the interface has no matching getter.
ORVAPI int16_t SETSCRIPTBUSY(HWND c, int16_t v) { return setField(c, &CommObject::scriptBusy, v); }

ORVAPI int16_t GETDOWNLOADDIR(HWND c, char* b) { return copyDir(c, &CommObject::downloadDir, b); }
// Because the pointer is kept, the client's text must outlive its use by the control or be
// replaced first; a local array in a function that returns would not do. Editing the text in place
// changes what the getter returns, with no further setter call.
ORVAPI const char* SETDOWNLOADDIR(HWND c, const char* d) { return setField(c, &CommObject::downloadDir, d); }
ORVAPI int16_t GETCURRENTDIR(HWND c, char* b) { return copyDir(c, &CommObject::currentDir, b); }
ORVAPI const char* SETCURRENTDIR(HWND c, const char* d) { return setField(c, &CommObject::currentDir, d); }
ORVAPI int16_t GETUPLOADDIR(HWND c, char* b) { return copyDir(c, &CommObject::uploadDir, b); }
ORVAPI const char* SETUPLOADDIR(HWND c, const char* d) { return setField(c, &CommObject::uploadDir, d); }
ORVAPI int16_t GETSCRIPTDIR(HWND c, char* b) { return copyDir(c, &CommObject::scriptDir, b); }
ORVAPI const char* SETSCRIPTDIR(HWND c, const char* d) { return setField(c, &CommObject::scriptDir, d); }

