// The Dial command: the Dial List, then the Dialing dialog or the editor, and after a
// connection the entry's script, until the user leaves the list.
#include <cstring>
#include <string>

#include "app_state.h"
#include "library.h"
#include "phone_dialogs.h"

void runDialCommand(HWND window, HWND control) {
    HoldClose hold;  // the dialogs and their dials outlive a close, which cancels them
    app.scriptName[0] = 0;
    while (!closingDown()) {
        DialogBoxParam(GetCurrentInstance(), "BBSLIST", window, BBSLISTDLGPROC, control);
        if (app.dialRequested) {
            DialogBoxParam(GetCurrentInstance(), "CONNECT", window, CONNECTDLGPROC, control);
            buildTitle(window, control);
            size_t n = strnlen(app.scriptName, sizeof app.scriptName);
            if (n >= 1 && n < sizeof app.scriptName) {
                // In the call trace too, so that what runs after a connection can be checked.
                if (orvlib::tracing()) orvlib::trace(std::string("script after connect: ") + app.scriptName);
                runScriptAfterConnect(control);
            }
        }
        if (!app.editRequested) return;
        // An editor that removed the empty directory, or could make none, ends the
        // command: the list would send the user straight back into it.
        if (DialogBoxParam(GetCurrentInstance(), "BBSEDITOR", window, BBSEDITDLGPROC, control) ==
            kEditorEndsDialCommand)
            return;
    }
}
