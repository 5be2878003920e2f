// The log-on script interpreter: the reader (pure text handling, no window system),
// the run of the commands, and the "BBSSCRIPT" dialog that hosts a run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "orvplat/win.h"

// --- script_reader.cpp ---
// Limits of what a script line may hand to the control: a text to send (SEND,
// SENDNOW, UPFILES) and a text to wait for (the control's script look-up).
constexpr size_t kMaxSendText = 33;
constexpr size_t kMaxWaitText = 49;
// Script lines are counted in a signed 16-bit number.
constexpr size_t kMaxScriptLines = 32767;
// A script file larger than this is not a log-on script.
constexpr size_t kMaxScriptBytes = 1 << 20;

// Splits the file's text into script lines: chunks of at most 81 characters up to and
// including a line end (CR LF or LF); a chunk holding a ";" is a comment and dropped;
// the line end is cut off the others. Empty lines stay.
std::vector<std::string> readScriptLines(const std::string& fileText);
// The first run of characters up to a blank, after leading blanks.
std::string scriptKeyword(const std::string& line);
// The argument by runs of double quotes: the last part when the count of parts after
// the first is odd; false (no argument) otherwise.
bool scriptArgument(const std::string& line, std::string* argument);
// Leading blanks, an optional sign and decimal digits; 0 without digits; held within
// the 32-bit range.
int32_t scriptNumber(const std::string& text);

// --- script_run.cpp ---
struct ScriptRun {
    HWND control = 0;
    HWND dialog = 0;
    std::vector<std::string> lines;
    int32_t sendDelay = 50;
    int32_t waitTimeout = 30000;
    int32_t line = 0;  // runs up to the number of lines itself
    bool stop = false;
    bool failed = false;
    bool started = false;  // the OK command runs a script once per dialog
    int16_t savedAutoDownload = 0;
    bool autoDownloadRestored = true;   // nothing to restore until a script was loaded
    std::vector<std::string> statuses;  // every text shown in the status line, in order
};

// Runs the loaded lines (the dialog's OK command).
void runScriptLines(ScriptRun& run);
// Cancels the run: disarms the look-up, sets stop, restores the automatic download.
void cancelScriptRun(ScriptRun& run);
// Gives the control back its automatic download setting, once per run.
void restoreAutoDownload(ScriptRun& run);
void showScriptStatus(ScriptRun& run, const char* text);

// --- script_dialog.cpp ---
bool registerScriptDialog();
BOOL BBSSCRIPTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the script scriptName from the scripts directory in the script dialog.
void runScript(HWND control, const char* scriptName);
// The Script command: the user picks a script from the scripts directory.
void scriptCommand(HWND control);
// The last run, for the tests: what it showed and how it ended.
const ScriptRun& lastScriptRun();
