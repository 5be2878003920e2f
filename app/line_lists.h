// The vocabulary of a call's line: the five drop-down lists that the phone directory's
// editor and the Dialing dialog show (speed, settings, emulation, duplex, protocol),
// in their fixed order. A list's item index is the number handed to the control
// where one is handed: emulation index + 1 for SETEMULATION, duplex index for
// SETECHO, protocol index for SETPROTOCOL.
#pragma once
#include <cstddef>
#include <cstdint>

#include "orvplat/win.h"

enum : int16_t { kSpeedList = 1035, kSettingsList = 1036, kEmulationList = 1037, kDuplexList = 1038, kProtocolList = 1039 };

struct LineList {
    int16_t id;
    const char* const* texts;
    size_t count;
};

extern const char* const kSpeedTexts[10];
extern const char* const kSettingsTexts[5];
extern const char* const kEmulationTexts[4];
extern const char* const kDuplexTexts[2];
extern const char* const kProtocolTexts[8];
// The five lists in the order they are filled.
extern const LineList kLineLists[5];

// Adds the five lists' items to controls 1035 to 1039 of the dialog.
void fillLineLists(HWND dialog);
// Selects the item whose text equals text, ignoring case; with none, the list keeps
// no selection. Returns the item index or -1.
int16_t selectStoredText(HWND dialog, int16_t listId, const char* text);
// The selected item's text into buffer (empty when nothing is selected).
void selectedText(HWND dialog, int16_t listId, char* buffer, size_t size);
// A settings string such as "2400,n,8,1" shown split at its first comma: the speed
// in 1035, the rest in 1036.
void showLineSettings(HWND dialog, const char* settings);
