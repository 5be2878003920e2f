// The road between port and screen: the receive loop, local printing, sending with and
// without echo, the latches and thresholds of the send and receive events, and the
// receive translation table.
#include <algorithm>
#include <cstring>

#include "../terminal/terminal.h"
#include "library_internal.h"
#include "port.h"
#include "orvplat/win.h"

void printToTerminal(HWND control, const uint8_t* bytes, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o || count <= 0 || !bytes) return;
    if (o->captureMode == captureBinary) captureWrite(o, bytes, static_cast<uint16_t>(count));
    emulationOutput(control, bytes, count);
    if ((o = findCommObject(control))) PlaceCaret(o);
}

ORVAPI void TERMINALPRINTSTRING(HWND control, const char* text) {
    if (!text) return;
    size_t n = std::strlen(text);
    // A text longer than one 16-bit count is printed in pieces.
    while (n > 0 && IsWindow(control)) {
        int16_t piece = static_cast<int16_t>(n > 32767 ? 32767 : n);
        printToTerminal(control, reinterpret_cast<const uint8_t*>(text), piece);
        text += piece;
        n -= static_cast<size_t>(piece);
    }
}

ORVAPI void SETTRANSLATIONTABLE(HWND control, const uint8_t* table) {
    CommObject* o = findCommObject(control);
    if (!o || !table) return;
    std::memcpy(o->translationTable, table, sizeof o->translationTable);
}

ORVAPI const uint8_t* GETTRANSLATIONTABLE(HWND control, uint8_t* buffer) {
    CommObject* o = findCommObject(control);
    if (!o) return nullptr;
    if (buffer) std::memcpy(buffer, o->translationTable, sizeof o->translationTable);
    return o->translationTable;
}

namespace {

constexpr int16_t kChunk = 79;  // a chunk and its terminator fit 80 bytes

// A write that did not take every byte is an error the driver has recorded.
bool writeFailed(int16_t written, int16_t count) { return written < 0 || written != count; }

}  // namespace

UINT updateLatches(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    COMSTAT stat;
    UINT bits = queryPort(o, &stat);
    if (o->portOpen) {
        reportCommErrors(control, bits);
        if (!(o = findCommObject(control))) return 0;
    }
    if (stat.cbInQue < static_cast<UINT>(std::max<int16_t>(o->rThreshold, 0))) o->receiveLatched = 0;
    if (o->sThreshold < static_cast<int32_t>(stat.cbOutQue)) o->sendLatched = 0;
    return stat.cbOutQue;
}

// Reads one chunk of at most 79 bytes; 0 when nothing came or the control is gone.
static int16_t readChunk(HWND control, uint8_t* chunk) {
    CommObject* o = findCommObject(control);
    if (!o || !o->portOpen) return 0;
    COMSTAT stat;
    reportCommErrors(control, queryPort(o, &stat));
    if (!(o = findCommObject(control))) return 0;
    int16_t n = static_cast<int16_t>(std::min<UINT>(stat.cbInQue, kChunk));
    if (n > 0 && ReadComm(o->commId, chunk, n) != n) n = 0;  // a short read drops the chunk
    reportCommErrorsNow(control);
    if (!IsWindow(control)) return 0;
    updateLatches(control);
    return IsWindow(control) ? n : 0;
}

// A look-up consumes the mirror once per idle step, and one step may read several
// chunks (a fast line delivers "CONNECT" and the board's banner together): chunks are
// appended, so the first result word is never overwritten by what follows it. Each
// chunk is mirrored up to its first NUL, as before.
static void mirrorForLookup(CommObject* o, const uint8_t* chunk, int16_t n) {
    size_t used = strnlen(o->lookupText, sizeof o->lookupText - 1);
    for (int16_t i = 0; i < n && chunk[i] && used < sizeof o->lookupText - 1; ++i)
        o->lookupText[used++] = static_cast<char>(chunk[i]);
    o->lookupText[used] = 0;
}

void receiveLoop(HWND control) {
    for (;;) {
        uint8_t chunk[kChunk + 1] = {};
        int16_t n = readChunk(control, chunk);
        CommObject* o = findCommObject(control);
        if (!o || n == 0) return;
        if (o->redialBusy) mirrorForLookup(o, chunk, n);
        printToTerminal(control, chunk, n);
        if (n != kChunk) return;
    }
}

void sendWithEcho(HWND control, const uint8_t* bytes, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o || !bytes || count <= 0) return;
    if (o->portOpen) {
        if (writeFailed(WriteComm(o->commId, bytes, count), count))
            reportCommErrorsNow(control);
        else
            updateLatches(control);
        if (!(o = findCommObject(control))) return;
    }
    if (o->echo) printToTerminal(control, bytes, count);
}

bool receiveEventCheck(HWND control, const COMSTAT& stat, bool polling) {
    CommObject* o = findCommObject(control);
    if (!o) return false;
    if (o->rThreshold == 0 || stat.cbInQue < static_cast<UINT>(std::max<int16_t>(o->rThreshold, 0))) return true;
    if (polling) {
        if (o->receiveLatched) return true;
        o->receiveLatched = 1;
    }
    deliverEvent(control, evReceive);
    return IsWindow(control);
}

bool sendEventCheck(HWND control, const COMSTAT& stat, bool polling) {
    CommObject* o = findCommObject(control);
    if (!o) return false;
    if (o->sThreshold <= 0 || static_cast<int32_t>(stat.cbOutQue) > o->sThreshold) return true;
    if (polling) {
        if (o->sendLatched) return true;
        o->sendLatched = 1;
    }
    deliverEvent(control, evSend);
    return IsWindow(control);
}

ORVAPI void OUTPUT(HWND control, const char* buffer, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o || !o->portOpen || !buffer || count <= 0) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    if (o->echo) {
        printToTerminal(control, bytes, count);
        if (!(o = findCommObject(control)) || !o->portOpen) return;
    }
    if (writeFailed(WriteComm(o->commId, bytes, count), count))
        reportCommErrorsNow(control);
    else
        updateLatches(control);
}

ORVAPI int16_t COMOUTPUT(HWND control, const char* buffer, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o || !o->portOpen || !buffer || count <= 0) return 0;
    int16_t written = WriteComm(o->commId, buffer, count);
    if (writeFailed(written, count)) {
        reportCommErrorsNow(control);
        return static_cast<int16_t>(written < 0 ? -written : written);
    }
    updateLatches(control);
    return written;
}
