// Modem strings go out one byte per write with the local echo, so the terminal shows
// them as typed. "^c" stands for the control byte c - 0x40 ("^M" a carriage return),
// "~" for a pause of one second (guard times around "+++").
#include "../control/library_internal.h"
#include "modem.h"
#include "orvobj10.h"
#include "orvplat/win.h"

namespace orvobj {

namespace {
constexpr int32_t kTildePauseMs = 1000;
}

void sendModemString(HWND control, const char* text) {
    if (!text) return;
    for (const char* p = text; *p && findCommObject(control); ++p) {
        if (*p == '~') {
            COMPAUSE(control, kTildePauseMs);
            continue;
        }
        uint8_t byte = static_cast<uint8_t>(*p);
        if (*p == '^') {
            if (!p[1]) return;  // a caret at the end stands for nothing
            byte = static_cast<uint8_t>(static_cast<uint8_t>(*++p) - 0x40);
        }
        sendWithEcho(control, &byte, 1);
    }
}

}  // namespace orvobj

using orvobj::findCommObject, orvobj::sendModemString;

ORVAPI void OUTPUTMODEM(HWND control, const char* text) {
    if (!findCommObject(control)) return;
    sendModemString(control, text);
}
