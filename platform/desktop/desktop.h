// The desktop shared by the programs of one session (runtime internal). The owner is
// the first program; every program it starts joins over a socketpair of its own. The
// owner hands out window-handle ranges and registered message numbers; a call on a
// window outside this program's range goes over the channel to the program holding it.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "orvplat/win.h"
#include "../core/wire.h"

namespace orv::desktop {

// Joins the desktop when this program was started by one (once; cheap afterwards).
void join();

// This program's window handles: first .. last.
void handleRange(HWND* first, HWND* last);
// A handle that this program does not hand out: it may name a window elsewhere.
bool foreign(HWND hwnd);

// Calls on a foreign window. Each answers 0 at once when its program is gone.
LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A sent message whose answer nobody waits for: batched, see desktop.cpp.
BOOL sendNotify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Writes the batches of notifications: all of them, or those whose oldest has waited
// kNotificationAgeMs. The message loop calls it before it waits.
constexpr DWORD kNotificationAgeMs = 15;
void flushNotifications(bool all);
enum Query : uint16_t { qIsWindow = 1, qGetParent, qEnableWindow, qIsWindowEnabled, qSetFocus, qShowWindow, qNativeId };
int32_t query(HWND hwnd, Query op, int32_t arg);

// The registered number of a name (already folded to lower case): the owner's answer.
UINT registeredNumber(const std::string& key);

// WinExec: the owner side of a new program. Returns the channel end for the child
// (to be handed over as a descriptor) and the program number, or -1.
struct Start {
    int childFd = -1;
    UINT program = 0;
};
Start prepareChild(const std::vector<int16_t>& lentPorts);
void childStarted(UINT program, pid_t pid);
void childFailed(UINT program);
BOOL notifyEnd(UINT program, HWND hwnd, UINT message);
BOOL returnPort(int16_t commId);
// Owner: the lines of a lent port changed (a modem's call dropped, a program ended);
// its borrower sees only the descriptor and is told.
void lentPortLines(int16_t commId, uint8_t lines);

// The comm driver's side of lending its ports with a started program, registered by the
// driver, so that the desktop knows nothing of ports but these calls.
struct PortHandover {
    bool (*lend)(int16_t id, wire::Writer& out);      // owner: takes the port out of use
    bool (*adopt)(wire::Reader& in, int fd);          // child: the port under its id
    bool (*giveBack)(int16_t id, wire::Writer& out);  // child: its state, then closed here
    void (*takeBack)(int16_t id, wire::Reader& in);   // owner: in use again, bytes first
    void (*lenderLines)(int16_t id, uint8_t lines);   // child: the lender's lines of the port
    void (*endLending)(int16_t id);                   // owner: the borrower died
    std::vector<int16_t> (*adoptedPorts)();
};
void registerPortHandover(const PortHandover* handover);

}  // namespace orv::desktop
