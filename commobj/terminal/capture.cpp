// The capture file's writes, shared by the three capture modes. A failing write (a
// full disk) is ignored: the connection goes on.
#include <cstring>

#include "orvplat/win.h"
#include "terminal.h"

void captureWrite(CommObject* o, const void* bytes, uint16_t count) {
    if (o->captureFile == HFILE_ERROR || o->redialBusy || count == 0) return;
    if (o->captureHolding && count <= sizeof o->captureHold) {
        if (count > sizeof o->captureHold - o->captureHeld) flushCapture(o);
        std::memcpy(o->captureHold + o->captureHeld, bytes, count);
        o->captureHeld = static_cast<uint16_t>(o->captureHeld + count);
        return;
    }
    flushCapture(o);
    _lwrite(o->captureFile, bytes, count);
}

void flushCapture(CommObject* o) {
    if (o->captureHeld == 0) return;
    if (o->captureFile != HFILE_ERROR) _lwrite(o->captureFile, o->captureHold, o->captureHeld);
    o->captureHeld = 0;
}

void closeCapture(CommObject* o) {
    if (o->captureFile == HFILE_ERROR) return;
    CaptureVisibleRows(o, o->rows);
    flushCapture(o);
    _lclose(o->captureFile);
    o->captureFile = HFILE_ERROR;
}

void CaptureVisibleRows(CommObject* o, int16_t n) {
    if (n == -1 || n > o->rows) n = o->rows;
    if (o->captureMode != captureVisible || o->captureFile == HFILE_ERROR || o->redialBusy || !o->screenChars) return;
    for (int16_t r = 0; r < n; ++r) {
        const uint8_t* chars = rowChars(o, r);
        captureWrite(o, chars, static_cast<uint16_t>(trimmedLength(chars, o->columns)));
        captureWrite(o, "\r\n", 2);
    }
}
