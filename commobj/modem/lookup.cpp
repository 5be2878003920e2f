// The modem look-up: waits, in idle steps, until one of a list of texts arrives on the
// line. It runs while the modem look-up flag is set; meanwhile the receive path hands
// it every chunk it reads.
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "../control/library_internal.h"
#include "modem.h"
#include "orvplat/win.h"

namespace orvobj {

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

// A look-up that is waiting. The receive path feeds it every chunk at once: the one
// chunk that lookupText holds is replaced by the next, so a reply followed closely by
// more data (a board's banner right behind CONNECT) would otherwise be missed.
struct RunningLookup {
    HWND control;
    const LookupList* list;
    char* window;
    int16_t found;
};
std::vector<RunningLookup*> running;  // at most one per control: a second one is refused

// Without memory for the entry the look-up could not be fed: it fails instead, as an
// exception must not leave the export.
struct Registration {
    bool ok = false;
    explicit Registration(RunningLookup* r) {
        try {
            running.push_back(r);
            ok = true;
        } catch (const std::bad_alloc&) {
        }
    }
    ~Registration() {
        if (ok) running.pop_back();
    }
};

RunningLookup* runningFor(HWND control) {
    for (RunningLookup* r : running)
        if (r->control == control) return r;
    return nullptr;
}

void feed(RunningLookup* r, const char* text, size_t size) {
    // NULs are not text (telnet pads a carriage return with one); characters after
    // the one that completes a text are dropped.
    for (size_t i = 0; i < size && r->found < 0; ++i)
        if (text[i]) r->found = lookupFeed(*r->list, r->window, text[i]);
}

// Runs the wait proper; the window is the caller's.
int16_t waitForLookup(HWND control, const LookupList& list, char* window) {
    CommObject* o = findCommObject(control);
    DWORD deadline = deadlineAfter(o->modem.lookupTimeout);
    if (deadlinePassed(deadline)) return -1;
    RunningLookup lookup{control, &list, window, -1};
    Registration registered(&lookup);
    if (!registered.ok) return -1;
    for (;;) {
        // Clearing the flag from code that runs during the wait cancels it.
        if (!(o = findCommObject(control)) || !o->modem.redialBusy) return -1;
        // A chunk mirrored before the look-up began is looked at first.
        feed(&lookup, o->modem.lookupText, strnlen(o->modem.lookupText, sizeof o->modem.lookupText));
        std::memset(o->modem.lookupText, 0, sizeof o->modem.lookupText);
        if (lookup.found >= 0) return lookup.found;
        idleStep(control);
        // What the step received counts even when it reached the deadline.
        if (lookup.found >= 0) return lookup.found;
        if (deadlinePassed(deadline)) return -1;
    }
}

}  // namespace

void mirrorForLookup(HWND control, CommObject* o, const uint8_t* chunk, int16_t count) {
    if (RunningLookup* r = runningFor(control)) {
        feed(r, reinterpret_cast<const char*>(chunk), static_cast<size_t>(count));
        return;
    }
    // Nobody waits yet: the chunk is added, up to its first NUL, to what a look-up that
    // starts later will take, so the first result word is not lost to what follows it.
    size_t used = strnlen(o->modem.lookupText, sizeof o->modem.lookupText - 1);
    for (int16_t i = 0; i < count && chunk[i] && used < sizeof o->modem.lookupText - 1; ++i)
        o->modem.lookupText[used++] = static_cast<char>(chunk[i]);
    o->modem.lookupText[used] = 0;
}

}  // namespace orvobj

using orvobj::CommObject, orvobj::LookupList, orvobj::findCommObject, orvobj::readLookupList;
using orvobj::waitForLookup;

ORVAPI int16_t INPUTUNTILLOOKUP(HWND control, const char* list, char* output, int16_t) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    if (o->modem.waitDepth > 0) return -1;  // another wait of this control runs further up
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
    if ((o = findCommObject(control))) std::memset(o->modem.lookupText, 0, sizeof o->modem.lookupText);
    return result;
}

ORVAPI int16_t DISCARDUNTILLOOKUP(HWND control, const char* list) {
    return INPUTUNTILLOOKUP(control, list, nullptr, 1);
}
