// Dialog manager internals shared by its files (not for product code).
#pragma once
#include <string>
#include <vector>

#include "../core/runtime.h"
#include "dialog_view.h"
#include "orvplat/win.h"

namespace orv {

struct DialogState {
    HWND hwnd = 0;
    const DlgTemplate* tmpl = nullptr;
    DLGPROC proc = nullptr;
    HFONT font = 0;
    HWND owner = 0;
    bool modal = false;
    bool ended = false;
    int16_t result = 0;
    int16_t defaultId = IDOK;
    HWND lastFocus = 0;
    bool ownerWasDisabled = false;
};

DialogState* dialogState(HWND hwnd);
// The dialog that holds hwnd (hwnd itself or its nearest dialog ancestor), 0 for none.
HWND dialogOf(HWND hwnd);
HFONT dialogFont(HWND dialog);
const DlgTemplate* findDialogTemplate(const char* name);
// Empty when the template is sound, else the reason naming the dialog and item.
std::string templateProblem(const DlgTemplate* dialog);

// The font of a template's "Helv 8"-style request, and its base units.
FontSpec templateFont(int16_t pointSize);
SIZE baseUnits(const FontSpec& font);

// Waits for a common dialog's answer in the runtime's own loop.
ModalAnswer runModal(const ModalRequest& request);
// A message that user input sent to a disabled window, or under a disabled one.
bool inputBlocked(const MSG& msg);
// One pass of a modal loop: false when the queue held a quit message (put back).
bool modalStep(HWND dialog);

bool isMinimized(HWND hwnd);

}  // namespace orv
