// The control's side of a transfer (internal to the library): the name queue, the
// start of the server, and the handler of the requests the server sends.
#pragma once
#include "record/comm_object.h"
#include "orvplat/win.h"

namespace orvobj {

// The name queue: consecutive NUL-terminated names, the most recently queued first.
bool queueName(CommObject* o, const char* name);
// The first name (empty when the queue is empty); valid until the queue changes.
const char* firstQueuedName(const CommObject* o);
void dropFirstName(CommObject* o);
void freeNameQueue(CommObject* o);

// The control's window procedure hands these messages over: "TovTransfer", and the
// runtime's notice that a transfer server ended.
bool isTransferMessage(UINT message);
LRESULT transferMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
UINT serverEndedMessage();

// How the server is started: WinExecLending unless a test runs the server's frame in
// its own process. Above 32: started.
using ServerLauncher = UINT (*)(const char* commandLine, const int16_t* ports, int16_t count);
void setServerLauncher(ServerLauncher launcher);

}  // namespace orvobj
