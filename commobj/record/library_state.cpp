// The library-wide record and the table that finds a control's record from its
// window.
#include <cstdlib>
#include <new>
#include <vector>

#include "comm_object.h"
#include "orvplat/win.h"

namespace orvobj {

namespace {

// Constant-initialised, so that the library's start-up (control/library.cpp), which
// fills it while the library loads, finds it ready in whatever order the files'
// initialisers run.
constinit LibraryState state{};

// Controls are found through their window's 4 extra bytes, which hold a slot number
// in this table; the slot remembers its window, so a foreign value never matches.
struct Slot {
    HWND hwnd;
    CommObject* object;
};
constinit std::vector<Slot> slots;
// The control looked up last: the emulations ask for their record several times per
// text run. Detaching the record forgets it, so a destroyed control never hits.
constinit Slot lastFound{0, nullptr};

}  // namespace

LibraryState& library() { return state; }

CommObject* findCommObject(HWND control) {
    if (control != 0 && control == lastFound.hwnd) return lastFound.object;
    if (!IsWindow(control)) return nullptr;
    LONG slot = GetWindowLong(control, 0);
    if (slot <= 0 || static_cast<size_t>(slot) > slots.size()) return nullptr;
    const Slot& s = slots[static_cast<size_t>(slot - 1)];
    if (s.hwnd != control) return nullptr;
    lastFound = s;
    return s.object;
}

bool attachCommObject(HWND control, CommObject* object) {
    size_t index = 0;
    while (index < slots.size() && slots[index].object) ++index;
    if (index == slots.size()) {
        // No memory for one more slot: the control is not created (an exception must
        // not cross the window procedure).
        try {
            slots.push_back(Slot{});
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    slots[index] = Slot{control, object};
    SetWindowLong(control, 0, static_cast<LONG>(index + 1));
    return true;
}

void detachCommObject(HWND control) {
    if (lastFound.hwnd == control) lastFound = Slot{0, nullptr};
    LONG slot = GetWindowLong(control, 0);
    if (slot > 0 && static_cast<size_t>(slot) <= slots.size() && slots[static_cast<size_t>(slot - 1)].hwnd == control)
        slots[static_cast<size_t>(slot - 1)] = Slot{};
    SetWindowLong(control, 0, 0);
}

}  // namespace orvobj
