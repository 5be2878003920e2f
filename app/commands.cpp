// The menu commands: each is a short sequence of calls on the control.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app_state.h"
#include "library.h"

namespace {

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
    if (!askSaveName("Capture files (*.CAP)\0*.CAP\0", app.currentDir, OFN_PATHMUSTEXIST, name, sizeof name)) name[0] = 0;
    orvlib::SETCAPTUREFILENAME(control, static_cast<const char*>(name));
    enterDir(app.currentDir);
}

void screenDump(HWND control) {
    int16_t mode = orvlib::GETCAPTUREMODE(control);
    orvlib::SETCAPTUREMODE(control, 2);
    char name[141];
    if (!askSaveName("Scr. Dump files (*.DMP)\0*.DMP\0", app.currentDir, OFN_PATHMUSTEXIST, name, sizeof name)) name[0] = 0;
    orvlib::SETCAPTUREFILENAME(control, static_cast<const char*>(name));
    orvlib::COMPAUSE(control, 50);
    orvlib::SETCAPTUREFILENAME(control, "");
    orvlib::SETCAPTUREMODE(control, mode);
}

void toggleMark(UINT id, uint16_t* flag) {
    *flag = !*flag;
    CheckMenuItem(GetMenu(mainWindow), id, MF_BYCOMMAND | (*flag ? MF_CHECKED : MF_UNCHECKED));
}

// Protocols whose sender names the files: Ymodem batch, Ymodem G, Zmodem, B+.
bool senderNamesFiles(int16_t protocol) { return protocol == 3 || protocol == 4 || protocol == 5 || protocol == 7; }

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
        MessageBox(mainWindow, "Can't download file.", kAppCaption, MB_OK);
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

void hangUp(HWND control) {
    if (orvlib::HANGUP(control) == 0) orvlib::HANGUP(control);
    clearScreen(control);
}

// The help document ships beside the program; the desktop's opener shows it. It is
// started from the program directory, so that a blank in that directory's path
// cannot split the command line.
void helpDoc() {
    enterDir(app.programDir);
    WinExec("xdg-open orvane.html", SW_SHOWNORMAL);
    enterDir(app.currentDir);
}

}  // namespace

void runCommand(HWND window, UINT id) {
    HWND control = GetWindowWord(window, 0);
    switch (id) {
    case CmdExit: PostMessage(window, WM_CLOSE, 0, 0); break;
    case CmdCaptureOn: captureOn(control); break;
    case CmdCaptureOff: orvlib::SETCAPTUREFILENAME(control, ""); break;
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
