// Plain property accessors: a getter returns the field, a setter stores it and
// returns the stored value. Accessors with a follow-up live beside that operation.
#include <cstring>

#include "../control/library_internal.h"
#include "../record/property_access.h"

namespace orvobj {

namespace {

// Queue sizes and the port number take effect at the next open.
int16_t setWhileClosed(HWND control, PortState CommObject::*group, int16_t PortState::*field, int16_t value) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    if (!o->port.portOpen) fieldOf(o, group, field) = value;
    return fieldOf(o, group, field);
}

int16_t copyDir(HWND control, ClientState CommObject::*group, const char* ClientState::*field, char* buffer) {
    CommObject* o = findCommObject(control);
    if (!o || !buffer) return 0;
    const char* text = fieldOf(o, group, field) ? fieldOf(o, group, field) : "";
    size_t n = std::strlen(text);
    std::memcpy(buffer, text, n + 1);
    return static_cast<int16_t>(n);
}

}  // namespace

}  // namespace orvobj

using orvobj::ClientState, orvobj::CommObject, orvobj::ModemState, orvobj::PortState;
using orvobj::setField, orvobj::setWhileClosed;
using orvobj::TerminalState, orvobj::TransferState, orvobj::copyDir, orvobj::getField;

ORVAPI int16_t GETECHO(HWND c) { return getField(c, &CommObject::port, &PortState::echo); }
ORVAPI int16_t SETECHO(HWND c, int16_t v) { return setField(c, &CommObject::port, &PortState::echo, v); }
ORVAPI int16_t GETINPUTECHO(HWND c) { return getField(c, &CommObject::port, &PortState::inputEcho); }
ORVAPI int16_t SETINPUTECHO(HWND c, int16_t v) { return setField(c, &CommObject::port, &PortState::inputEcho, v); }
ORVAPI int32_t GETDRIVERINPUTTIMEOUT(HWND c) { return getField(c, &CommObject::port, &PortState::driverInputTimeout); }
ORVAPI int32_t SETDRIVERINPUTTIMEOUT(HWND c, int32_t v) {
    return setField(c, &CommObject::port, &PortState::driverInputTimeout, v);
}
ORVAPI int16_t GETNULLDISCARD(HWND c) { return getField(c, &CommObject::port, &PortState::nullDiscard); }
ORVAPI int16_t SETNULLDISCARD(HWND c, int16_t v) { return setField(c, &CommObject::port, &PortState::nullDiscard, v); }
ORVAPI int16_t GETNOTIFICATION(HWND c) { return getField(c, &CommObject::port, &PortState::notification); }
ORVAPI int16_t SETNOTIFICATION(HWND c, int16_t v) {
    return setField(c, &CommObject::port, &PortState::notification, v);
}
ORVAPI int16_t GETPORT(HWND c) { return getField(c, &CommObject::port, &PortState::portNumber); }
ORVAPI int16_t SETPORT(HWND c, int16_t v) { return setWhileClosed(c, &CommObject::port, &PortState::portNumber, v); }
ORVAPI int16_t GETINBUFFERSIZE(HWND c) { return getField(c, &CommObject::port, &PortState::inBufferSize); }
ORVAPI int16_t SETINBUFFERSIZE(HWND c, int16_t v) {
    return setWhileClosed(c, &CommObject::port, &PortState::inBufferSize, v);
}
ORVAPI int16_t GETOUTBUFFERSIZE(HWND c) { return getField(c, &CommObject::port, &PortState::outBufferSize); }
ORVAPI int16_t SETOUTBUFFERSIZE(HWND c, int16_t v) {
    return setWhileClosed(c, &CommObject::port, &PortState::outBufferSize, v);
}
ORVAPI int16_t GETBACKSPACE(HWND c) { return getField(c, &CommObject::terminal, &TerminalState::backspace); }
ORVAPI int16_t SETBACKSPACE(HWND c, int16_t v) {
    return setField(c, &CommObject::terminal, &TerminalState::backspace, v);
}
ORVAPI int16_t GETAUTOZMODEM(HWND c) { return getField(c, &CommObject::transfer, &TransferState::autoZmodem); }
ORVAPI int16_t SETAUTOZMODEM(HWND c, int16_t v) {
    return setField(c, &CommObject::transfer, &TransferState::autoZmodem, v);
}
ORVAPI int16_t GETBEEPONOFF(HWND c) { return getField(c, &CommObject::client, &ClientState::beepOn); }
ORVAPI int16_t SETBEEPONOFF(HWND c, int16_t v) { return setField(c, &CommObject::client, &ClientState::beepOn, v); }
ORVAPI int16_t GETPROTOCOL(HWND c) { return getField(c, &CommObject::transfer, &TransferState::transferProtocol); }
ORVAPI int16_t SETPROTOCOL(HWND c, int16_t v) {
    return setField(c, &CommObject::transfer, &TransferState::transferProtocol, v);
}
ORVAPI int16_t GETTRANSFERDIALOGTYPE(HWND c) {
    return getField(c, &CommObject::transfer, &TransferState::transferDialogType);
}
ORVAPI int16_t SETTRANSFERDIALOGTYPE(HWND c, int16_t v) {
    return setField(c, &CommObject::transfer, &TransferState::transferDialogType, v);
}
ORVAPI int16_t GETTRANSFERSTATUS(HWND c) { return getField(c, &CommObject::transfer, &TransferState::transferStatus); }
ORVAPI HWND GETDIALOGPARENT(HWND c) { return getField(c, &CommObject::client, &ClientState::dialogParent); }
ORVAPI HWND SETDIALOGPARENT(HWND c, HWND v) { return setField(c, &CommObject::client, &ClientState::dialogParent, v); }
ORVAPI int16_t GETDIALMODE(HWND c) { return getField(c, &CommObject::modem, &ModemState::dialMode); }
ORVAPI int16_t SETDIALMODE(HWND c, int16_t v) { return setField(c, &CommObject::modem, &ModemState::dialMode, v); }
ORVAPI int32_t GETDIALTIMEOUT(HWND c) { return getField(c, &CommObject::modem, &ModemState::dialTimeout); }
ORVAPI int32_t SETDIALTIMEOUT(HWND c, int32_t v) {
    return setField(c, &CommObject::modem, &ModemState::dialTimeout, v);
}
ORVAPI int16_t GETREDIALBUSY(HWND c) { return getField(c, &CommObject::modem, &ModemState::redialBusy); }
ORVAPI int16_t SETREDIALBUSY(HWND c, int16_t v) { return setField(c, &CommObject::modem, &ModemState::redialBusy, v); }
ORVAPI int32_t GETLOOKUPTIMEOUT(HWND c) { return getField(c, &CommObject::modem, &ModemState::lookupTimeout); }
ORVAPI int32_t SETLOOKUPTIMEOUT(HWND c, int32_t v) {
    return setField(c, &CommObject::modem, &ModemState::lookupTimeout, v);
}
ORVAPI int16_t SETSCRIPTBUSY(HWND c, int16_t v) { return setField(c, &CommObject::modem, &ModemState::scriptBusy, v); }

ORVAPI int16_t GETDOWNLOADDIR(HWND c, char* b) { return copyDir(c, &CommObject::client, &ClientState::downloadDir, b); }
ORVAPI const char* SETDOWNLOADDIR(HWND c, const char* d) {
    return setField(c, &CommObject::client, &ClientState::downloadDir, d);
}
ORVAPI int16_t GETCURRENTDIR(HWND c, char* b) { return copyDir(c, &CommObject::client, &ClientState::currentDir, b); }
ORVAPI const char* SETCURRENTDIR(HWND c, const char* d) {
    return setField(c, &CommObject::client, &ClientState::currentDir, d);
}
ORVAPI int16_t GETUPLOADDIR(HWND c, char* b) { return copyDir(c, &CommObject::client, &ClientState::uploadDir, b); }
ORVAPI const char* SETUPLOADDIR(HWND c, const char* d) {
    return setField(c, &CommObject::client, &ClientState::uploadDir, d);
}
ORVAPI int16_t GETSCRIPTDIR(HWND c, char* b) { return copyDir(c, &CommObject::client, &ClientState::scriptDir, b); }
ORVAPI const char* SETSCRIPTDIR(HWND c, const char* d) {
    return setField(c, &CommObject::client, &ClientState::scriptDir, d);
}
