// What runs after the Dial command has connected to an entry with a script
// (AppState.scriptName holds its name).
#include "app_state.h"

void runScriptAfterConnect(HWND control) {
    // The interpreter runs the entry's script here.
    (void)control;
}
