// Driver script lines against a live dialog of every control kind: any line is read,
// acted on or reported, and the dialog's state stays sound.
#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/driver.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"

namespace {

const DlgItem kItems[] = {
    {"STATIC", -1, "&Name:", SS_LEFT, 5, 5, 40, 8},
    {"EDIT", 101, "", WS_TABSTOP, 50, 5, 80, 12},
    {"BUTTON", 21, "&TTY", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 10, 20, 40, 10},
    {"BUTTON", 22, "&ANSI", BS_AUTORADIOBUTTON, 60, 20, 40, 10},
    {"BUTTON", 33, "&Echo", BS_AUTO3STATE | WS_TABSTOP | WS_GROUP, 10, 32, 60, 10},
    {"LISTBOX", 40, "", LBS_NOTIFY | LBS_MULTIPLESEL | WS_TABSTOP, 5, 45, 60, 30},
    {"COMBOBOX", 41, "", CBS_DROPDOWN | WS_TABSTOP, 70, 45, 60, 40},
    {"SCROLLBAR", 42, "", SBS_HORZ, 5, 80, 60, 8},
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 70, 80, 40, 14},
};
const DlgTemplate kDialog{"FUZZ", "Fuzz", WS_CAPTION | WS_VISIBLE, 0, 0, 140, 100, "Helv",
                          8,      kItems, std::size(kItems)};

BOOL dialogProc(HWND d, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        for (const char* t : {"one", "two", "three"}) {
            SendDlgItemMessage(d, 40, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
            SendDlgItemMessage(d, 41, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        }
        return TRUE;
    }
    if (message == WM_COMMAND && wParam == IDOK) DestroyWindow(d);
    return message == WM_COMMAND;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* sink = std::fopen("/dev/null", "we");
    static bool once = [] {
        orv::setDriverOutput(sink);
        return RegisterDialogTemplate(&kDialog) != 0;
    }();
    (void)once;
    orv::headless::reset();
    orv::headless::useVirtualClock(true, 1000);
    HWND dialog = CreateDialog(0, "FUZZ", 0, dialogProc);
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int lines = 0; start <= text.size() && lines < 32; ++lines) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        orv::runDriverLine(text.substr(start, end - start));
        MSG m;
        for (int i = 0; i < 64 && PeekMessage(&m, 0, 0, 0, PM_REMOVE); ++i) {
            if (m.message == WM_QUIT) break;
            if (!IsWindow(dialog) || !IsDialogMessage(dialog, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
        start = end + 1;
    }
    orv::headless::reset();
    return 0;
}
