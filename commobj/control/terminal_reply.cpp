// The data path's answer to terminal queries: out on the control's own port, and
// nowhere else; they are neither shown nor captured.
#include "library_internal.h"
#include "port.h"

namespace orvobj {

// Installed as library().answerLine at library start.
void sendTerminalReply(CommObject* o, const char* text, int16_t count) {
    if (!o->port.portOpen || count <= 0) return;
    HWND control = o->window;
    int16_t written = WriteComm(o->port.commId, text, count);
    // A short write is an error the driver has recorded, as for the data path's writes.
    if (written != count) reportCommErrorsNow(control);
    else updateLatches(control);
}

}  // namespace orvobj
