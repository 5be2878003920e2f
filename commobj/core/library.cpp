// Library start-up, the window class, and creating and destroying controls.
#include <cstdlib>
#include <new>
#include <cstring>
#include <vector>

#include "comm_object.h"
#include "library_internal.h"
#include "orvplat/win.h"
#include "record_wire.h"

namespace {

LibraryState state;

// Controls are found through their window's 4 extra bytes, which hold a slot number
// in this table; the slot remembers its window, so a foreign value never matches.
struct Slot {
    HWND hwnd;
    CommObject* object;
};
std::vector<Slot> slots;
// The control looked up last: the emulations ask for their record several times per
// text run. Detaching the record forgets it, so a destroyed control never hits.
Slot lastFound{0, nullptr};

BOOL registerControlClass() {
    WNDCLASS existing;
    if (GetClassInfo(state.instance, kCommControlClass, &existing)) return TRUE;
    WNDCLASS wc;
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;  // a double click selects a word
    wc.lpfnWndProc = COMMCONTROLWNDPROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 4;
    wc.hInstance = state.instance;
    wc.hIcon = 0;
    wc.hCursor = LoadCursor(0, IDC_IBEAM);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kCommControlClass;
    return RegisterClass(&wc);
}

int16_t libraryStart() {
    state.instance = GetModuleInstance(reinterpret_cast<const void*>(&registerControlClass));
    state.controlIcon = LoadIcon(state.instance, "1");
    state.iconModeSize.cx = static_cast<int16_t>(GetSystemMetrics(SM_CXICON) * 7 / 8);
    state.iconModeSize.cy = static_cast<int16_t>(GetSystemMetrics(SM_CYICON) * 7 / 8);
    registerControlClass();
    state.tovTransferMessage = orv::xfer::registerTransferMessage();
    state.zmodemExpected = '*';
    state.zmodemStep = 0;
    // The layers the terminal answers to: the data path, and the transfer client for
    // the automatic ZMODEM download (tests may install others).
    state.answerLine = sendTerminalReply;
    state.startDownload = DOWNLOAD;
    state.waitForTransfer = WAITUNTILTRANSFERISFINISHED;
    state.announceReceiver = [](HWND control) { deliverEvent(control, evZmodemReceiver); };
    return 1;
}

// Runs when the library is loaded, after the state above has been initialised.
const int16_t started = libraryStart();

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

ORVAPI int16_t WEP(int16_t) { return 1; }

ORVAPI HWND CREATECOMMOBJECT(HWND parent) {
    if (!registerControlClass()) return 0;
    return CreateWindow(kCommControlClass, "", WS_CHILD | WS_VSCROLL | WS_HSCROLL, 0, 0, 0, 0, parent, 0,
                        state.instance, nullptr);
}

ORVAPI int16_t DESTROYCOMMOBJECT(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    // A wait loop further up the call chain would resume on a freed record.
    if (o->modem.waitDepth > 0) return 1;
    return DestroyWindow(control);
}

ORVAPI int16_t ISCOMMDEBUGVERSION() { return 0; }
ORVAPI LRESULT COMMDEBUGWNDPROC(HWND, UINT, WPARAM, LPARAM) { return 0; }
ORVAPI void SETCOMMDEBUGOPTIONS(HWND, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}
ORVAPI void DUMPCOMMSTATUS(HWND) {}
ORVAPI void ___EXPORTEDSTUB() {}
