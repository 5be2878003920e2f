// The dialogs' list vocabulary. The five drop-down lists of a call's line that the
// phone directory's editor and the Dialing dialog show (speed, settings, emulation,
// duplex, protocol), in their fixed order, and the lists of the setup dialogs, whose
// item index is the value handed to the control. A list's item index is the number handed to the control
// where one is handed: emulation index + 1 for SETEMULATION, duplex index for
// SETECHO, protocol index for SETPROTOCOL.
#pragma once
#include <cstddef>
#include <cstdint>

#include "orvplat/win.h"

enum : int16_t {
    kSpeedList = 1035,
    kSettingsList = 1036,
    kEmulationList = 1037,
    kDuplexList = 1038,
    kProtocolList = 1039
};

struct LineList {
    int16_t id;
    const char* const* texts;
    size_t count;
};

extern const char* const kSpeedTexts[10];
extern const char* const kSettingsTexts[5];
extern const char* const kEmulationTexts[5];
extern const char* const kDuplexTexts[2];
extern const char* const kProtocolTexts[8];
// The five lists in the order they are filled.
extern const LineList kLineLists[5];

// Adds the five lists' items to controls 1035 to 1039 of the dialog.
void fillLineLists(HWND dialog);

// The setup dialogs' lists.
struct TextList {
    const char* const* items;
    size_t count;
};
extern const TextList kPortChoices;  // item index + 1 is the port number
extern const TextList kSpeedChoices;
extern const TextList kLineSettingsChoices;
extern const TextList kHandshakingChoices;  // item index = SETHANDSHAKING value
extern const TextList kProtocolChoices;     // item index = SETPROTOCOL value (the Protocols dialog's spelling)

// A drop-down list (COMBOBOX) or a list box, alike:
// fills it with the texts, in order;
void fillList(HWND dialog, int16_t id, const TextList& list);
// selects the item whose text equals text, ignoring case (never a mere prefix, so
// "Xmodem" is not "Xmodem CRC"); with none, the list keeps no selection. The index
// selected, or -1;
int16_t selectText(HWND dialog, int16_t id, const char* text);
// the selected item's index, -1 with none;
int16_t selectedItem(HWND dialog, int16_t id);
// the selected item's text (empty with none), at most size - 1 characters.
void selectedText(HWND dialog, int16_t id, char* text, size_t size);
// A settings string such as "2400,n,8,1" shown split at its first comma: the speed
// in 1035, the rest in 1036.
void showLineSettings(HWND dialog, const char* settings);
