// Hands printed and received bytes to the routine of the control's emulation. Any
// value other than TTY, ANSI and VT52, none included, goes to the VT100 routine.
#include "terminal.h"

void emulationOutput(HWND control, const uint8_t* bytes, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o) return;
    switch (o->emulation) {
    case emTty:
        TtyOutput(control, bytes, count);
        break;
    case emAnsi:
        AnsiOutput(control, bytes, count);
        break;
    case emVt52:
        Vt52Output(control, bytes, count);
        break;
    default:
        Vt100Output(control, bytes, count);
        break;
    }
}
