// The texts of the setup dialogs' lists, each in the order whose item index is the
// value handed to the control, and the two ways the dialogs use them.
#pragma once
#include <cstddef>

#include "orvplat/win.h"

struct TextList {
    const char* const* items;
    size_t count;
};

// Port list: item index + 1 is the port number.
extern const TextList kPortList;
extern const TextList kSpeedList;
extern const TextList kLineSettingsList;
// Item index = SETHANDSHAKING value.
extern const TextList kHandshakingList;
// Item index = SETPROTOCOL value (the Protocols dialog's own spelling).
extern const TextList kProtocolList;

// Fills a drop-down list (COMBOBOX) or a list box with the texts, in order.
void fillList(HWND dialog, int16_t id, const TextList& list);
// Selects the item whose text equals text, ignoring case; with none, the list keeps
// no selection. The index selected, or -1.
int16_t selectText(HWND dialog, int16_t id, const char* text);
// The selected item's index of a drop-down list or list box, -1 with none.
int16_t selectedItem(HWND dialog, int16_t id);
// The selected item's text (empty with none), at most size - 1 characters.
void selectedText(HWND dialog, int16_t id, char* text, size_t size);
