// The application's one state record, and the names shared by its files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "orvplat/win.h"

struct AppState {
    HWND controlWindow = 0;
    WNDPROC savedControlProc = nullptr;
    uint16_t fontAdded = 0;
    char iniFileName[13] = "";
    char programDir[141] = "";
    char currentDir[130] = "";
    char downloadDir[129] = "";
    char uploadDir[129] = "";
    char scriptDir[129] = "";
    char modemInit[33] = "";
    int16_t waitForConnect = 0;
    int16_t pauseBeforeRedial = 0;
    int16_t redialRetries = 0;
    uint16_t saveOnExit = 0;
    uint16_t soundsOn = 0;
    int16_t currentEntry = 0;
    int16_t selectedEntries[10] = {};
    int16_t selectedCount = 0;
    uint16_t dialRequested = 0, editRequested = 0, manualDial = 0;
    char scriptName[13] = "";
};
extern AppState app;
extern HWND mainWindow;

constexpr const char* kAppCaption = "Orvane App.";

// Menu command ids of the menu "MAIN".
enum : UINT {
    CmdExit = 40006,
    CmdCaptureOn = 40042,
    CmdCaptureOff = 2,
    CmdScreenDump = 40053,
    CmdSaveOnExit = 40039,
    CmdSounds = 40047,
    CmdModem = 40031,
    CmdTerminal = 40037,
    CmdProtocols = 40036,
    CmdFKeys = 40046,
    CmdFont = 40020,
    CmdUpload = 40010,
    CmdDownload = 40009,
    CmdCopy = 40032,
    CmdPaste = 40033,
    CmdDial = 40029,
    CmdClearScreen = 40019,
    CmdHangUp = 40030,
    CmdScript = 40051,
    CmdHelpDoc = 40041,
    CmdAbout = 40048
};
// Not in the menu: posted when the line shows a ZMODEM receiver waiting for files.
constexpr UINT CmdAutomaticUpload = 40090;
// The control's event for that receiver.
constexpr int16_t kEventZmodemReceiver = 101;

// resources.cpp
bool registerResources();
// places.cpp: the program directory and where the settings file lives.
std::string executableDir();
// Where the comm control library and the transfer server lie.
std::string libraryDir();
bool findPlaces(char* programDir, size_t size, std::string* settingsDir, std::string* error);
// settings.cpp
std::string settingsPath();
void useSettingsDir(const std::string& dir);
// A settings file that is no regular file (a FIFO, a device, a link to one) is told
// of and neither read nor written; true when that is so.
bool refuseIrregularSettings();
void writeFirstStartGeometry();
// Tells the user that the settings file could not be written (errno says why).
void reportSettingsError();
RECT readGeometry();
void configureControl(HWND control);
void saveSettings(HWND mainWindow, HWND control);
// main_window.cpp
LRESULT MAINWINDOWPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void buildTitle(HWND mainWindow, HWND control);
// commands.cpp
void runCommand(HWND mainWindow, UINT id);
// font_choice.cpp: the terminal font chosen with Setup, Font..., kept in the settings.
void restoreTerminalFont(HWND control);
void chooseTerminalFont(HWND mainWindow, HWND control);
// Starts (a name) or ends (an empty one) the capture, remembering which file is
// running so that a screen dump can let it go on; SETCAPTUREFILENAME's result.
int16_t setCaptureFile(HWND control, const char* name);
// waits.cpp: closing while the library waits.
// Ends every wait of the library that can be ended on the control: the modem look-up
// (DIAL, INITMODEM, WAITFOROK: SETREDIALBUSY 0), the script look-up (GETSCRIPTFOUND:
// SETSCRIPTBUSY 0) and a running transfer (ABORTTRANSFER). A COMPAUSE ends at its
// own time. Code that waits in steps (a redial loop, a script's pause) looks at
// closingDown() between them and stops.
void cancelRunningWaits(HWND control);
// True once the user has confirmed the close: start no new wait, show no new box.
bool closingDown();
// A confirmed close: false while a call into the library or a HoldClose is still
// running or a transfer still ends; the close then comes again by itself.
bool closeMayFinish(HWND mainWindow);
// Held while code runs that the window must outlive though it is no library call:
// the window's creation, a modal dialog that waits on the library (the dialling
// dialog's redial loop). A confirmed close waits for the last hold to end.
struct HoldClose {
    HoldClose();
    ~HoldClose();
    HoldClose(const HoldClose&) = delete;
    HoldClose& operator=(const HoldClose&) = delete;
};
// fkeys.cpp
LRESULT CONTROLKEYPROC(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
BOOL FKEYSDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// about.cpp
BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// script_dialog.cpp: the script dialog and the Script command; runScript runs a
// script of the scripts directory (after a connection, or as the user picked it).
bool registerScriptDialog();
void runScript(HWND control, const char* scriptName);
void scriptCommand(HWND control);
// The phone directory and dialling: the dialogs' resources, the Dial command, and
// the script run after a connection (script_hook.cpp).
bool registerDialListDialog();
bool registerBbsEditorDialog();
bool registerDialingDialog();
void runDialCommand(HWND mainWindow, HWND control);
void runScriptAfterConnect(HWND control);
// comm_settings_dialog.cpp, terminal_setup_dialog.cpp, protocols_dialog.cpp
BOOL SETTINGSDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SETTERMDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PROTOCOLSDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
bool registerCommSettingsDialog();
bool registerTerminalSetupDialog();
bool registerProtocolsDialog();
// Opens Communications Settings, showing problem (why it opened at start) when given.
void openCommSettings(HWND owner, HWND control, const char* problem);
// upload_dialog.cpp
BOOL UPFILESDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
bool registerUploadDialog();
void uploadCommand(HWND control);
void automaticUpload(HWND control);
// An event of the control (a command message with its child id 0).
void controlEvent(HWND mainWindow, int16_t code);
// single_instance.cpp: true when this is the only instance; otherwise the first one
// has been asked to come to the front.
bool claimSingleInstance();
void listenForSecondInstances(HWND mainWindow);
