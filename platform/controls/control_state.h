// The state of the standard controls, kept in the runtime; a backend only shows it
// (orv::controlView). Internal to the runtime.
#pragma once
#include <string>
#include <vector>

#include "../core/runtime.h"
#include "control_view.h"
#include "orvplat/win.h"

namespace orv {

struct ListItem {
    std::string text;
    DWORD data = 0;
    bool selected = false;
};

struct ControlState {
    ControlView::Kind kind = ControlView::None;
    // Buttons
    int16_t check = 0;
    bool pushed = false;
    // List boxes and the list of a combo box
    std::vector<ListItem> items;
    int16_t current = -1;  // the caret item; in a single-selection list the selection
    int16_t top = 0;
    std::vector<int16_t> tabStops;  // dialog units
    bool dropped = false;
    // Edit fields and the edit of a combo box
    int16_t limit = 0;  // 0: the largest a single line holds
    int16_t caret = 0;
    HFONT font = 0;  // 0: the system font
};

ControlState* controlState(HWND hwnd);
ControlState& attachControlState(HWND hwnd, ControlView::Kind kind);
void detachControlState(HWND hwnd);
// The control's look changed: the backend shows it again when it next shows anything.
void controlChanged(HWND hwnd);

// What every control does alike: its font, enabling, the backend's focus report, and
// no background erase (the backend draws the whole control).
// True when the message was one of those.
bool commonControlMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// WM_COMMAND to the control's parent with its id and a notification code.
void notifyParent(HWND control, WORD code);
LONG windowStyle(HWND hwnd);

// The list-box messages on a list of items; shared by list boxes and combo boxes.
// sorted: insert by text; multiple: each item has its own selection.
LRESULT listMessage(HWND hwnd, ControlState& s, UINT message, WPARAM wParam, LPARAM lParam, bool sorted, bool multiple);
int16_t findItem(const ControlState& s, int16_t after, const char* text, bool exact);

// Sends WM_DRAWITEM to the parent of an owner-drawn control for its whole client area.
void paintOwnerDrawn(HWND hwnd, UINT ctlType, UINT itemState);

// Registers a control's window class, usable from every application.
void registerControlClass(const char* name, WNDPROC proc);
void registerControlClasses();
void registerListBoxClass();
void registerButtonClass();
void registerStaticClass();
void registerEditClass();
void registerComboBoxClass();

}  // namespace orv
