// Closing while the library waits. Every wait of the library dispatches messages, so
// a close can arrive inside one (INITMODEM at the start, DIAL, COMPAUSE, a script's
// look-up, the wait for a transfer). Destroying the control there would return the
// wait into a freed control and let the code after it carry on without a window. So
// a confirmed close first ends every wait that can be ended, and the window goes only
// once the outermost call into the library has returned and no transfer still runs.
#include "app_state.h"
#include "library.h"

namespace {

bool closeConfirmed = false;
bool closePosted = false;
int holds = 0;
UINT transferTimer = 0;
DWORD transferDeadline = 0;

// A transfer server that does not answer its abort is not waited for longer than this.
constexpr DWORD kTransferEndMs = 10000;
constexpr UINT kTransferLookMs = 100;

// A look of its own, kept out of the call trace: the commands' calls are what it shows.
bool transferRunning() {
    if (!app.controlWindow) return false;
    orvlib::traceQuiet = true;
    bool running = ORVLIB_CALL(GETTRANSFERSTATUS, app.controlWindow) > 0;
    orvlib::traceQuiet = false;
    return running;
}

void postClose() {
    if (closePosted || !IsWindow(mainWindow)) return;
    closePosted = true;
    PostMessage(mainWindow, WM_CLOSE, 0, 0);
}

void lookAtTransfer(HWND, UINT, UINT, DWORD) {
    if (transferRunning() && static_cast<int32_t>(GetTickCount() - transferDeadline) < 0) return;
    KillTimer(0, transferTimer);
    transferTimer = 0;
    postClose();
}

void afterLibraryCall() {
    if (closeConfirmed && !holds) postClose();
}

}  // namespace

void cancelRunningWaits(HWND control) {
    if (!control) return;
    // The modem look-up (DIAL, INITMODEM, WAITFOROK), the script's look-up, a transfer.
    ORVLIB_CALL(SETREDIALBUSY, control, static_cast<int16_t>(0));
    ORVLIB_CALL(SETSCRIPTBUSY, control, static_cast<int16_t>(0));
    if (ORVLIB_CALL(GETTRANSFERSTATUS, control) > 0) ORVLIB_CALL(ABORTTRANSFER, control);
}

bool closingDown() { return closeConfirmed; }

HoldClose::HoldClose() { ++holds; }

HoldClose::~HoldClose() {
    if (--holds == 0 && closeConfirmed) postClose();
}

bool closeMayFinish(HWND window) {
    orvlib::afterOutermostCall = nullptr;
    bool first = !closeConfirmed;
    closeConfirmed = true;
    closePosted = false;
    if (orvlib::callDepth > 0 || holds) {
        cancelRunningWaits(GetWindowWord(window, 0));
        orvlib::afterOutermostCall = afterLibraryCall;  // the close comes again then
        return false;
    }
    if (!transferTimer && transferRunning()) {
        // A transfer that runs without a wait of ours (Sounds off, or started by the
        // ZMODEM start) is given its time to end on the abort.
        if (first || !transferDeadline) {
            cancelRunningWaits(GetWindowWord(window, 0));
            transferDeadline = GetTickCount() + kTransferEndMs;
            transferTimer = SetTimer(0, 0, kTransferLookMs, lookAtTransfer);
            return false;
        }
    }
    return !transferTimer;
}
