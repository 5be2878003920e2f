// Library start-up, the window class, and creating and destroying controls.
#include <cstdlib>
#include <cstring>

#include "../record/comm_object.h"
#include "library_internal.h"
#include "orvplat/win.h"
#include "record_wire.h"

namespace orvobj {

namespace {

BOOL registerControlClass() {
    WNDCLASS existing;
    if (GetClassInfo(library().instance, kCommControlClass, &existing)) return TRUE;
    WNDCLASS wc;
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;  // a double click selects a word
    wc.lpfnWndProc = COMMCONTROLWNDPROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 4;
    wc.hInstance = library().instance;
    wc.hIcon = 0;
    wc.hCursor = LoadCursor(0, IDC_IBEAM);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kCommControlClass;
    return RegisterClass(&wc);
}

int16_t libraryStart() {
    LibraryState& state = library();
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

// Runs when the library is loaded (the library-wide record is zero before: it is
// constant-initialised, record/library_state.cpp).
const int16_t started = libraryStart();

}  // namespace

}  // namespace orvobj

using orvobj::CommObject, orvobj::findCommObject, orvobj::library, orvobj::registerControlClass;

ORVAPI int16_t WEP(int16_t) { return 1; }

ORVAPI HWND CREATECOMMOBJECT(HWND parent) {
    if (!registerControlClass()) return 0;
    return CreateWindow(kCommControlClass, "", WS_CHILD | WS_VSCROLL | WS_HSCROLL, 0, 0, 0, 0, parent, 0,
                        library().instance, nullptr);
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
