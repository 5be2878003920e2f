// DOWNLOAD and UPLOAD: a name joins the queue, and when no transfer runs the transfer
// server is started beside the library with the control's handle on its command line.
#include <cstdio>
#include <cstring>

#include "control/library_internal.h"
#include "record/comm_object.h"
#include "record_wire.h"
#include "transfer_client.h"

namespace orvobj {

namespace {

using namespace orv::xfer;

UINT launchProgram(const char* commandLine, const int16_t* ports, int16_t count) {
    return WinExecLending(commandLine, SW_SHOWNA, ports, count);
}
ServerLauncher launcher = launchProgram;

// The library's own path with its file name replaced by the server's, then two blanks
// and the control's handle.
void serverCommandLine(HWND control, char* line, size_t size) {
    char path[151];
    GetModuleFileName(library().instance, path, sizeof path);
    char* slash = std::strrchr(path, '/');
    size_t dir = slash ? static_cast<size_t>(slash - path + 1) : 0;
    std::snprintf(line, size, "%.*s%s  %04u", static_cast<int>(dir), path, kServerFileName, control);
}

bool startServer(HWND control, CommObject* o) {
    if (library().tovTransferMessage == 0) library().tovTransferMessage = registerTransferMessage();
    char line[200];
    serverCommandLine(control, line, sizeof line);
    o->transfer.abortRequest = 0;
    o->transfer.transferLastMessage[0] = 0;
    o->transfer.focusAtStart = GetFocus();
    int16_t ports[1] = {o->port.commId};
    UINT program = launcher(line, ports, o->port.portOpen ? 1 : 0);
    if (!(o = findCommObject(control))) return false;
    if (program <= 32) {
        o->transfer.transferStatus = statusFailed;
        return false;
    }
    o->transfer.transferStatus = statusRunning;
    o->transfer.transferServer = program;
    NotifyProgramEnd(program, control, serverEndedMessage());
    return true;
}

int16_t startTransfer(HWND control, const char* name, int16_t direction) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    if (!name) name = "";
    int16_t other = direction == directionDownload ? directionUpload : directionDownload;
    if (o->transfer.transferDirection == other) return 0;
    if (!queueName(o, name)) return 0;
    if (o->transfer.transferDirection == direction) return 1;
    o->transfer.transferDirection = direction;
    if (startServer(control, o)) return 1;
    if (!(o = findCommObject(control))) return 0;
    o->transfer.transferDirection = directionNone;
    dropFirstName(o);
    MessageBox(GetParent(control), "ORVXFER.DLL should be in the same\ndirectory as ORVOBJ10.DLL.", "Transfer",
               MB_ICONHAND);
    return 0;
}

}  // namespace

void setServerLauncher(ServerLauncher l) { launcher = l ? l : launchProgram; }

}  // namespace orvobj

using orv::xfer::directionDownload, orv::xfer::directionUpload, orvobj::startTransfer;

ORVAPI int16_t DOWNLOAD(HWND control, const char* name) { return startTransfer(control, name, directionDownload); }
ORVAPI int16_t UPLOAD(HWND control, const char* name) { return startTransfer(control, name, directionUpload); }
