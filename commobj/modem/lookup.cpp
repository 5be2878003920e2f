// The modem look-up: waits, in idle steps, until one of a list of texts arrives on the
// line. It runs while the modem look-up flag is set; the receive path mirrors each
// chunk into lookupText meanwhile, and the look-up consumes it from there.
#include <cctype>
#include <cstring>
#include <memory>
#include <new>

#include "../core/library_internal.h"
#include "modem.h"
#include "orvplat/win.h"

void readLookupList(const char* list, LookupList* out) {
    out->count = 0;
    out->longest = 0;
    if (!list) return;
    while (out->count < kLookupTextsMax && *list) {
        size_t n = std::strlen(list);
        out->texts[out->count] = list;
        out->lengths[out->count] = n;
        if (n > out->longest) out->longest = n;
        ++out->count;
        list += n + 1;
    }
}

namespace {

bool tailEquals(const char* windowEnd, const char* text, size_t n) {
    const char* tail = windowEnd - n;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

}  // namespace

int16_t lookupFeed(const LookupList& list, char* window, char c) {
    // The window holds `longest` characters before its NUL, newest last.
    char* end = window + list.longest;
    end[-1] = c;
    for (int16_t i = 0; i < list.count; ++i)
        if (tailEquals(end, list.texts[i], list.lengths[i])) return i;
    std::memmove(window, window + 1, list.longest - 1);
    return -1;
}

namespace {

// Runs the wait proper; the window is the caller's.
int16_t waitForLookup(HWND control, const LookupList& list, char* window) {
    CommObject* o = findCommObject(control);
    DWORD deadline = deadlineAfter(o->lookupTimeout);
    if (deadlinePassed(deadline)) return -1;
    for (;;) {
        // Clearing the flag from code that runs during the wait cancels it.
        if (!(o = findCommObject(control)) || !o->redialBusy) return -1;
        if (o->lookupText[0] == 0) {
            idleStep(control);
            if (!(o = findCommObject(control)) || !o->redialBusy) return -1;
        }
        // What the last step received is looked at before the deadline, so a reply
        // that came just in time counts. Characters after the one that completes a
        // text are dropped with the chunk.
        for (const char* p = o->lookupText; p < o->lookupText + sizeof o->lookupText && *p; ++p) {
            int16_t found = lookupFeed(list, window, *p);
            if (found >= 0) return found;
        }
        std::memset(o->lookupText, 0, sizeof o->lookupText);
        if (deadlinePassed(deadline)) return -1;
    }
}

}  // namespace

ORVAPI int16_t INPUTUNTILLOOKUP(HWND control, const char* list, char* output, int16_t) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    if (o->waitDepth > 0) return -1;  // another wait of this control runs further up
    LookupList texts;
    readLookupList(list, &texts);
    if (texts.count == 0) return -1;
    std::unique_ptr<char[]> window(new (std::nothrow) char[texts.longest + 1]());
    if (!window) {
        MessageBox(control, "Not enough Memory", "Error", MB_OK);
        return -1;
    }
    int16_t result = waitForLookup(control, texts, window.get());
    // No received text is handed out: the output only ever receives an empty string.
    if (output) output[0] = 0;
    if ((o = findCommObject(control))) std::memset(o->lookupText, 0, sizeof o->lookupText);
    return result;
}

ORVAPI int16_t DISCARDUNTILLOOKUP(HWND control, const char* list) {
    return INPUTUNTILLOOKUP(control, list, nullptr, 1);
}
