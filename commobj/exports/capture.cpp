// The exports that name the capture file and choose its mode. The file must be a
// regular one; SETCAPTUREMODE re-arms arrival detection as the other receive settings
// do.
#include <sys/stat.h>

#include <cerrno>

#include "../control/port.h"
#include "../record/property_access.h"
#include "../terminal/capture.h"
#include "orvplat/win.h"

namespace orvobj {

namespace {

constexpr int16_t kCaptureOpenMode = OF_READWRITE | OF_SHARE_DENY_WRITE;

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

}  // namespace orvobj

using orvobj::CaptureState, orvobj::CommObject, orvobj::armNotification, orvobj::closeCapture;
using orvobj::findCommObject, orvobj::getField, orvobj::openForAppend;

ORVAPI int16_t SETCAPTUREFILENAME(HWND control, const char* path) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    closeCapture(o);
    if (!path || !*path) return 1;
    o->capture.captureFile = openForAppend(path);
    return o->capture.captureFile == HFILE_ERROR ? 0 : 1;
}

ORVAPI int16_t GETCAPTUREMODE(HWND c) { return getField(c, &CommObject::capture, &CaptureState::captureMode); }

ORVAPI int16_t SETCAPTUREMODE(HWND control, int16_t mode) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    o->capture.captureMode = mode;
    // Arrival detection is re-armed as by the other receive settings; whether it took
    // is not the caller's concern.
    armNotification(o);
    return 0;
}
