// Hands printed and received bytes to the routine of the control's emulation.
#include "terminal.h"

void emulationOutput(HWND control, const uint8_t* bytes, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o) return;
    switch (o->emulation) {
    case emTty:
        TtyOutput(control, bytes, count);
        break;
    default:
        // The escape-sequence emulations hand their text to the same routine; until
        // they are built, their bytes are shown as the TTY shows them.
        TtyOutput(control, bytes, count);
        break;
    }
}
