// The capture file's writes, shared by the three capture modes. A failing write (a
// full disk) is ignored: the connection goes on.
#include <cstring>

#include "capture.h"
#include "orvplat/win.h"
#include "screen.h"

namespace orvobj {

void captureWrite(CommObject* o, const void* bytes, uint16_t count) {
    if (o->capture.captureFile == HFILE_ERROR || o->modem.redialBusy || count == 0) return;
    if (o->capture.captureHolding && count <= sizeof o->capture.captureHold) {
        if (count > sizeof o->capture.captureHold - o->capture.captureHeld) flushCapture(o);
        std::memcpy(o->capture.captureHold + o->capture.captureHeld, bytes, count);
        o->capture.captureHeld = static_cast<uint16_t>(o->capture.captureHeld + count);
        return;
    }
    flushCapture(o);
    _lwrite(o->capture.captureFile, bytes, count);
}

void flushCapture(CommObject* o) {
    if (o->capture.captureHeld == 0) return;
    if (o->capture.captureFile != HFILE_ERROR)
        _lwrite(o->capture.captureFile, o->capture.captureHold, o->capture.captureHeld);
    o->capture.captureHeld = 0;
}

void closeCapture(CommObject* o) {
    if (o->capture.captureFile == HFILE_ERROR) return;
    CaptureVisibleRows(o, o->screen.rows);
    flushCapture(o);
    _lclose(o->capture.captureFile);
    o->capture.captureFile = HFILE_ERROR;
}

void CaptureVisibleRows(CommObject* o, int16_t n) {
    if (n == -1 || n > o->screen.rows) n = o->screen.rows;
    if (o->capture.captureMode != captureVisible || o->capture.captureFile == HFILE_ERROR || o->modem.redialBusy ||
        !o->screen.screenChars)
        return;
    for (int16_t r = 0; r < n; ++r) {
        const uint8_t* chars = rowChars(o, r);
        captureWrite(o, chars, static_cast<uint16_t>(trimmedLength(chars, o->screen.columns)));
        captureWrite(o, "\r\n", 2);
    }
}

}  // namespace orvobj
