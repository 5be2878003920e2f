// The script look-up: the terminal's character routine watches what it prints for
// scriptLookup while scriptBusy is set (terminal/script_feed.cpp); these exports set
// the text and wait for the match.
#include <cstring>

#include "../control/library_internal.h"
#include "orvobj10.h"

using orvobj::CommObject, orvobj::deadlineAfter, orvobj::deadlinePassed, orvobj::findCommObject;
using orvobj::idleStep;

ORVAPI void SETSCRIPTLOOKUP(HWND control, const char* text) {
    CommObject* o = findCommObject(control);
    if (!o || !text) return;
    // A longer text is cut to what the field holds; its start still has to be seen.
    std::strncpy(o->modem.scriptLookup, text, sizeof o->modem.scriptLookup - 1);
    o->modem.scriptLookup[sizeof o->modem.scriptLookup - 1] = 0;
}

ORVAPI int16_t GETSCRIPTFOUND(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    DWORD deadline = deadlineAfter(o->modem.lookupTimeout);
    o->modem.scriptFound = 0;  // a match before this call does not count
    if (deadlinePassed(deadline)) return -1;
    for (;;) {
        if (!(o = findCommObject(control)) || !o->modem.scriptBusy) return -1;
        if (o->modem.scriptFound) return 1;
        idleStep(control);
        // A match in the step that reached the deadline still counts.
        if ((o = findCommObject(control)) && o->modem.scriptBusy && o->modem.scriptFound) return 1;
        if (deadlinePassed(deadline)) return -1;
    }
}
