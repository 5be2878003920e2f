// Driving a Hayes-compatible modem with the strings of the control's modem definition:
// initialising, checking, preparing to answer, dialling with the modem's result words,
// and hanging up through DTR and the hang-up string.
#include <cstring>

#include "../control/library_internal.h"
#include "modem.h"
#include "orvobj10.h"
#include "orvplat/win.h"

namespace orvobj {

namespace {

constexpr int32_t kCommandReplyMs = 5000;
constexpr int32_t kDtrDropMs = 500;
constexpr int32_t kBeforeDialMs = 50;
constexpr int32_t kBeforeReturnMs = 5;

// Tried in this order at every character: "NO CARRIER" wins over the "CARRIER" in it.
constexpr char kDialResults[] = "CONNECT\0NO CARRIER\0NO DIALTONE\0NO ANSWER\0BUSY\0CARRIER\0";
constexpr char kCommandReplies[] = "OK\0ERROR\0";

enum DialResult : int16_t {
    dialConnected = 0,
    dialNoCarrier = 1,
    dialNoDialTone = 2,
    dialNoAnswer = 3,
    dialNoResult = 4
};

int16_t dialResultOf(int16_t found) {
    switch (found) {
    case 0: return dialConnected;   // CONNECT
    case 1: return dialNoCarrier;   // NO CARRIER
    case 2: return dialNoDialTone;  // NO DIALTONE
    case 3: return dialNoAnswer;    // NO ANSWER
    case 4: return dialNoAnswer;    // BUSY
    case 5: return dialConnected;   // CARRIER
    default: return dialNoResult;
    }
}

// A field of the current definition, copied: sending it runs the message pump, and
// code run there may load another definition.
void sendField(HWND control, int16_t field) {
    CommObject* o = findCommObject(control);
    if (!o) return;
    char text[kModemOptionsSize];
    std::strncpy(text, modemField(o->modem.modemOptions, field), sizeof text - 1);
    text[sizeof text - 1] = 0;
    sendModemString(control, text);
}

void sendPlain(HWND control, const char* text) {
    // OUTPUT takes a 16-bit count; a longer text goes in pieces.
    for (size_t n = std::strlen(text); n > 0 && findCommObject(control);) {
        int16_t piece = static_cast<int16_t>(n > 32767 ? 32767 : n);
        OUTPUT(control, text, piece);
        text += piece;
        n -= static_cast<size_t>(piece);
    }
}

}  // namespace

int16_t awaitCommandReply(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    int32_t timeout = o->modem.lookupTimeout;
    o->modem.lookupTimeout = kCommandReplyMs;
    if (!o->modem.redialBusy) o->modem.redialBusy = 1;
    int16_t found = DISCARDUNTILLOOKUP(control, kCommandReplies);
    if (!(o = findCommObject(control))) return 0;
    o->modem.redialBusy = 0;
    o->modem.lookupTimeout = timeout;
    return found == 0 ? 1 : 0;
}

}  // namespace orvobj

using orvobj::CommObject, orvobj::awaitCommandReply, orvobj::dialNoResult, orvobj::dialResultOf;
using orvobj::fieldAnswer, orvobj::fieldHangUp, orvobj::fieldInit, orvobj::fieldPulseDial;
using orvobj::fieldToneDial, orvobj::findCommObject, orvobj::kBeforeDialMs;
using orvobj::kBeforeReturnMs, orvobj::kDialResults, orvobj::kDtrDropMs, orvobj::sendField;
using orvobj::sendModemString, orvobj::sendPlain;

ORVAPI int16_t INITMODEM(HWND control) {
    if (!findCommObject(control)) return 0;
    sendField(control, fieldInit);
    return awaitCommandReply(control);
}

ORVAPI int16_t INITMODEMFORANSWER(HWND control) {
    if (!findCommObject(control)) return 0;
    sendField(control, fieldInit);
    if (awaitCommandReply(control) != 1) return 0;
    sendField(control, fieldAnswer);
    return awaitCommandReply(control);
}

ORVAPI int16_t CHECKMODEM(HWND control) {
    if (!findCommObject(control)) return 0;
    sendModemString(control, "AT^M");
    return awaitCommandReply(control);
}

ORVAPI int16_t WAITFOROK(HWND control) { return awaitCommandReply(control); }

ORVAPI int16_t DIAL(HWND control, const char* number) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    if (!o->modem.redialBusy) o->modem.redialBusy = 1;
    CLEARINPUTBUFFER(control);
    CLEAROUTPUTBUFFER(control);
    COMPAUSE(control, kBeforeDialMs);
    if (!(o = findCommObject(control))) return dialNoResult;
    sendField(control, o->modem.dialMode == 1 ? fieldPulseDial : fieldToneDial);
    if (number) sendPlain(control, number);
    COMPAUSE(control, kBeforeReturnMs);
    sendPlain(control, "\r");
    int16_t result = dialResultOf(DISCARDUNTILLOOKUP(control, kDialResults));
    // A carriage return makes a modem that is still dialling give up.
    if (result == dialNoResult) sendPlain(control, "\r\n");
    if ((o = findCommObject(control))) o->modem.redialBusy = 0;
    return result;
}

ORVAPI int16_t HANGUP(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    if (GETCARRIER(control)) {
        int16_t dtr = o->port.dtrEnable;
        SETDTR(control, 0);
        COMPAUSE(control, kDtrDropMs);
        if (!findCommObject(control)) return 0;
        SETDTR(control, dtr);
        if (GETCARRIER(control)) sendField(control, fieldHangUp);
    }
    return GETCARRIER(control);
}

ORVAPI int16_t DISCONNECT(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    if (!GETCARRIER(control)) return 1;
    // The line is dropped directly: the client's wish for DTR stays as it was.
    EscapeCommFunction(o->port.commId, ECF_CLRDTR);
    COMPAUSE(control, kDtrDropMs);
    if (!(o = findCommObject(control))) return 1;
    if (o->port.portOpen) EscapeCommFunction(o->port.commId, ECF_SETDTR);
    if (!GETCARRIER(control)) return 1;
    sendField(control, fieldHangUp);
    return GETCARRIER(control) ? 0 : 1;
}
