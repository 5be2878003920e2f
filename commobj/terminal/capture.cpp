// The capture file: its writes, shared by the three capture modes, and the exports
// that name it and choose the mode. A failing write (a full disk) is ignored: the
// connection goes on.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "../core/port.h"
#include "orvplat/win.h"
#include "terminal.h"

namespace {

constexpr int16_t kCaptureOpenMode = OF_READWRITE | OF_SHARE_DENY_WRITE;

void closeCapture(CommObject* o) {
    if (o->captureFile == HFILE_ERROR) return;
    CaptureVisibleRows(o, o->rows);
    _lclose(o->captureFile);
    o->captureFile = HFILE_ERROR;
}

// Only a regular file can take a capture: a FIFO opened for reading and writing is
// never drained, so the first write that fills it would block the control for good,
// and a device is no place for a transcript.
bool regularOrAbsent(const char* path) {
    struct stat st {};
    if (stat(path, &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

bool isRegular(HFILE file) {
    struct stat st {};
    return fstat(file, &st) == 0 && S_ISREG(st.st_mode);
}

// Opens the file for appending with other writers shut out, creating it only when it
// does not exist. A file that exists but cannot be had for writing (another writer
// holds it) is refused rather than created over, which would empty it.
HFILE openForAppend(const char* path) {
    if (!regularOrAbsent(path)) return HFILE_ERROR;
    HFILE file = _lopen(path, kCaptureOpenMode);
    if (file != HFILE_ERROR) {
        // What was checked may have been swapped for something else meanwhile.
        if (!isRegular(file)) {
            _lclose(file);
            return HFILE_ERROR;
        }
        _llseek(file, 0, 2);
        return file;
    }
    HFILE probe = _lopen(path, OF_READ);
    if (probe != HFILE_ERROR) {
        _lclose(probe);
        return HFILE_ERROR;
    }
    HFILE created = _lcreat(path, 0);
    if (created == HFILE_ERROR) return HFILE_ERROR;
    _lclose(created);
    file = _lopen(path, kCaptureOpenMode);
    if (file != HFILE_ERROR && !isRegular(file)) {
        _lclose(file);
        return HFILE_ERROR;
    }
    return file;
}

}  // namespace

void captureWrite(CommObject* o, const void* bytes, uint16_t count) {
    if (o->captureFile == HFILE_ERROR || o->redialBusy || count == 0) return;
    _lwrite(o->captureFile, bytes, count);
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

ORVAPI int16_t SETCAPTUREFILENAME(HWND control, const char* path) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    closeCapture(o);
    if (!path || !*path) return 1;
    o->captureFile = openForAppend(path);
    return o->captureFile == HFILE_ERROR ? 0 : 1;
}

ORVAPI int16_t SETCAPTUREMODE(HWND control, int16_t mode) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    o->captureMode = mode;
    // Arrival detection is re-armed as by the other receive settings; whether it took
    // is not the caller's concern.
    armNotification(o);
    return 0;
}
