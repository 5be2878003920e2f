// The menu commands: each is a short sequence of calls on the control.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app_state.h"
#include "library.h"
#include "protocol_facts.h"

namespace {

// The capture the user has running, empty when none: the control cannot be asked.
std::string captureName;

void enterDir(const char* dir) {
    if (dir && *dir && chdir(dir) != 0) std::fprintf(stderr, "orvanec: cannot change to %s\n", dir);
}

// The file-save dialog; false when the user cancelled.
bool askSaveName(const char* filter, const char* initialDir, DWORD flags, char* name, DWORD size) {
    OPENFILENAME ofn;
    ofn.hwndOwner = mainWindow;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = name;
    ofn.nMaxFile = size;
    ofn.lpstrInitialDir = initialDir;
    ofn.Flags = flags;
    name[0] = 0;
    return GetSaveFileName(&ofn) != 0;
}

void captureOn(HWND control) {
    orvlib::GETCURRENTDIR(control, app.currentDir);
    enterDir(app.currentDir);
    char name[141];
    if (!askSaveName("Capture files (*.CAP)\0*.CAP\0", app.currentDir, OFN_PATHMUSTEXIST, name, sizeof name))
        name[0] = 0;
    setCaptureFile(control, name);
    enterDir(app.currentDir);
}

constexpr int16_t kVisibleCapture = 2;
// A capture mode that writes nothing, not even the screen when its file is closed.
constexpr int16_t kSilentCapture = 3;

// The user's capture is closed without the screen written into it, the dump takes the
// screen, and the capture is opened again to append: no library wait lies between the
// two, so no received byte goes to the wrong file, and nothing is written twice.
void dumpBesideCapture(HWND control, int16_t mode, const char* dumpName) {
    std::string capture = captureName;
    orvlib::SETCAPTUREMODE(control, kSilentCapture);
    orvlib::SETCAPTUREFILENAME(control, dumpName);
    orvlib::SETCAPTUREMODE(control, kVisibleCapture);
    int16_t reopened = orvlib::SETCAPTUREFILENAME(control, capture.c_str());
    orvlib::SETCAPTUREMODE(control, mode);
    if (reopened) return;
    captureName.clear();
    std::string text =
        "The capture file " + capture + " could not be opened again after the screen dump; capture is off.";
    MessageBox(mainWindow, text.c_str(), kAppCaption, MB_OK | MB_ICONEXCLAMATION);
}

void screenDump(HWND control) {
    int16_t mode = orvlib::GETCAPTUREMODE(control);
    bool capturing = !captureName.empty();
    // A running capture keeps its own mode while the user picks the dump's name.
    if (!capturing) orvlib::SETCAPTUREMODE(control, kVisibleCapture);
    char name[141];
    if (!askSaveName("Scr. Dump files (*.DMP)\0*.DMP\0", app.currentDir, OFN_PATHMUSTEXIST, name, sizeof name))
        name[0] = 0;
    if (capturing) {
        // Cancelled: the capture simply goes on.
        if (name[0]) dumpBesideCapture(control, mode, name);
        return;
    }
    orvlib::SETCAPTUREFILENAME(control, static_cast<const char*>(name));
    orvlib::COMPAUSE(control, 50);
    orvlib::SETCAPTUREFILENAME(control, "");
    orvlib::SETCAPTUREMODE(control, mode);
}

void toggleMark(UINT id, uint16_t* flag) {
    *flag = !*flag;
    CheckMenuItem(GetMenu(mainWindow), id, MF_BYCOMMAND | (*flag ? MF_CHECKED : MF_UNCHECKED));
}

bool senderNamesFiles(int16_t protocol) {
    const orv::xfer::ProtocolFacts* facts = orv::xfer::protocolFacts(protocol);
    return facts && facts->senderNamesFiles;
}

void download(HWND control) {
    int16_t protocol = orvlib::GETPROTOCOL(control);
    orvlib::GETDOWNLOADDIR(control, app.downloadDir);
    orvlib::GETCURRENTDIR(control, app.currentDir);
    enterDir(app.downloadDir);
    char name[141] = "";
    if (!senderNamesFiles(protocol) &&
        !askSaveName("All files (*.*)\0*.*\0", app.downloadDir, OFN_OVERWRITEPROMPT, name, sizeof name)) {
        enterDir(app.currentDir);
        return;
    }
    if (!orvlib::DOWNLOAD(control, static_cast<const char*>(name))) {
        if (!closingDown()) MessageBox(mainWindow, "Can't download file.", kAppCaption, MB_OK);
    } else if (app.soundsOn) {
        orvlib::WAITUNTILTRANSFERISFINISHED(control);
        MessageBeep(0);
    }
    enterDir(app.currentDir);
}

void copySelection(HWND control) {
    orvlib::COPYSELECTIONTOCLIPBOARD(control);
    // A click at the top left cell replaces the selection by an empty one there.
    SendMessage(control, WM_LBUTTONDOWN, 0, MAKELONG(0, 0));
    orvlib::COMPAUSE(control, 5);
    SendMessage(control, WM_LBUTTONUP, 0, MAKELONG(0, 0));
}

void clearScreen(HWND control) {
    orvlib::SETCOLOR(control, 7);
    orvlib::TERMINALPRINTSTRING(control, "\f");
}

// HANGUP answers with the carrier state after its attempt: a line still up is tried
// once more.
void hangUp(HWND control) {
    if (orvlib::HANGUP(control) != 0 && !closingDown()) orvlib::HANGUP(control);
    clearScreen(control);
}

constexpr UINT kFirstExecSuccess = 32;

// The help document ships beside the program; the desktop's opener shows it. It is
// started from the program directory, so that a blank in that directory's path
// cannot split the command line. Without an opener the user is told where the
// document is, to open it by other means.
void helpDoc() {
    enterDir(app.programDir);
    UINT started = WinExec("xdg-open orvane.html", SW_SHOWNORMAL);
    enterDir(app.currentDir);
    if (started >= kFirstExecSuccess) return;
    std::string text =
        std::string("The help document ") + app.programDir + "/orvane.html cannot be shown: " +
        (started == 2 ? "no program to open it (xdg-open) was found." : "xdg-open could not be started.");
    MessageBox(mainWindow, text.c_str(), kAppCaption, MB_OK | MB_ICONINFORMATION);
}

}  // namespace

int16_t setCaptureFile(HWND control, const char* name) {
    int16_t opened = orvlib::SETCAPTUREFILENAME(control, name);
    captureName = opened && name && *name ? name : "";
    return opened;
}

void runCommand(HWND window, UINT id) {
    HWND control = GetWindowWord(window, 0);
    switch (id) {
    case CmdExit: PostMessage(window, WM_CLOSE, 0, 0); break;
    case CmdCaptureOn: captureOn(control); break;
    case CmdCaptureOff: setCaptureFile(control, ""); break;
    case CmdScreenDump: screenDump(control); break;
    case CmdSaveOnExit: toggleMark(CmdSaveOnExit, &app.saveOnExit); break;
    case CmdSounds:
        toggleMark(CmdSounds, &app.soundsOn);
        orvlib::SETBEEPONOFF(control, static_cast<int16_t>(app.soundsOn));
        break;
    case CmdModem:
        openCommSettings(window, control, nullptr);
        buildTitle(window, control);
        break;
    case CmdTerminal: DialogBoxParam(GetCurrentInstance(), "SET-TERM", window, SETTERMDLGPROC, control); break;
    case CmdProtocols: DialogBoxParam(GetCurrentInstance(), "PROTOCOLS", window, PROTOCOLSDLGPROC, control); break;
    case CmdUpload: uploadCommand(control); break;
    case CmdAutomaticUpload: automaticUpload(control); break;
    case CmdFKeys: DialogBoxParam(GetCurrentInstance(), "FKEYS", window, FKEYSDLGPROC, control); break;
    case CmdFont: chooseTerminalFont(window, control); break;
    case CmdDownload: download(control); break;
    case CmdCopy: copySelection(control); break;
    case CmdPaste: orvlib::PASTECLIPBOARD(control); break;
    case CmdDial: runDialCommand(window, control); break;
    case CmdClearScreen: clearScreen(control); break;
    case CmdHangUp: hangUp(control); break;
    case CmdScript: scriptCommand(control); break;
    case CmdHelpDoc: helpDoc(); break;
    case CmdAbout: DialogBoxParam(GetCurrentInstance(), "ABOUT", window, ABOUTDLGPROC, control); break;
    default: break;  // the control's event notifications (id 0) and the grey commands
    }
}
