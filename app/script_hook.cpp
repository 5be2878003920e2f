// What runs after the Dial command has connected to an entry: the entry's script
// (AppState.scriptName; an entry without one runs nothing).
#include "app_state.h"

void runScriptAfterConnect(HWND control) { runScript(control, app.scriptName); }
