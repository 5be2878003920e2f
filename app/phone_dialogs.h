// The dialogs of the Dial command: the Dial List, the BBS List Editor and the
// Dialing dialog, and what they share.
#pragma once
#include <string>

#include "orvplat/win.h"

BOOL BBSLISTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL BBSEDITDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CONNECTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The editor's result when the Dial command is to end instead of opening the list
// again: its Cancel found the directory empty and removed it, or no directory could
// be made (the list would send the user straight back to the editor).
constexpr int16_t kEditorEndsDialCommand = 3;

// A file of the phone directory in the control's current directory.
std::string phoneFilePath(HWND control, const char* name);
