// Hands printed and received bytes to the routine of the control's emulation. Any
// value other than TTY, ANSI, VT52 and Xterm, none included, goes to the VT100 routine.
#include "emulation.h"
#include "xterm.h"

namespace orvobj {

void emulationOutput(HWND control, const uint8_t* bytes, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o) return;
    switch (o->terminal.emulation) {
    case emTty: TtyOutput(control, bytes, count); break;
    case emAnsi: AnsiOutput(control, bytes, count); break;
    case emVt52: Vt52Output(control, bytes, count); break;
    case emXterm: XtermOutput(control, bytes, count); break;
    default: Vt100Output(control, bytes, count); break;
    }
}

}  // namespace orvobj
