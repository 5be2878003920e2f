// Beeps and message boxes go to the backend: the headless one records and answers
// them from a script, the Qt one shows them.
#include "orvplat/backend.h"
#include "orvplat/win.h"

void MessageBeep(UINT type) { orv::backend().beep(type); }

int16_t MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return orv::backend().messageBox(owner, text ? text : "", caption ? caption : "Error", type);
}
