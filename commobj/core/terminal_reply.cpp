// Answers to terminal queries go out on the control's own port, and nowhere else:
// they are neither shown nor captured.
#include "../core/library_internal.h"
#include "../core/port.h"
#include "terminal.h"

void sendTerminalReply(CommObject* o, const char* text, int16_t count) {
    if (!o->portOpen || count <= 0) return;
    HWND control = o->window;
    int16_t written = WriteComm(o->commId, text, count);
    // A short write is an error the driver has recorded, as for the data path's writes.
    if (written != count)
        reportCommErrorsNow(control);
    else
        updateLatches(control);
}
