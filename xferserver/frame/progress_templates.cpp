// The two dialog resources of the progress window, in dialog units.
#include <iterator>
#include "frame/progress_window.h"
#include "orvplat/win.h"

namespace orv::xfer {
namespace {

constexpr LONG kLabel = SS_LEFT | SS_NOPREFIX;
constexpr LONG kPanel = SS_OWNERDRAW;

const DlgItem kFull[] = {
    {"STATIC", -1, "", kPanel, 5, 5, 91, 30},
    {"STATIC", -1, "", kPanel, 100, 5, 91, 30},
    {"STATIC", -1, "Total Size:", kLabel, 10, 10, 40, 8},
    {"STATIC", 102, "", SS_RIGHT | SS_NOPREFIX, 51, 10, 42, 8},
    {"STATIC", -1, "Transfered:", kLabel, 10, 20, 42, 8},
    {"STATIC", 101, "", SS_RIGHT | SS_NOPREFIX, 53, 20, 40, 8},
    {"STATIC", -1, "Block Size :", kLabel, 105, 10, 48, 8},
    {"STATIC", 105, "", SS_CENTER | SS_NOPREFIX, 156, 10, 33, 8},
    {"STATIC", -1, "Time Elapsed:", kLabel, 105, 20, 50, 8},
    {"STATIC", 104, "", SS_CENTER | SS_NOPREFIX, 155, 20, 34, 8},
    {"STATIC", 1002, "", kPanel, 5, 40, 186, 13},
    {"STATIC", -1, "0%", kLabel, 5, 54, 16, 8},
    {"STATIC", -1, "50%", SS_CENTER | SS_NOPREFIX, 88, 54, 20, 8},
    {"STATIC", -1, "100%", SS_RIGHT | SS_NOPREFIX, 167, 54, 24, 8},
    {"STATIC", -1, "Last Message :", kLabel, 5, 66, 52, 8},
    {"STATIC", 103, "", kLabel, 57, 66, 128, 9},
    {"BUTTON", 1004, "Minimize", BS_PUSHBUTTON | WS_TABSTOP, 29, 81, 50, 14},
    {"BUTTON", IDCANCEL, "Cancel", BS_DEFPUSHBUTTON | WS_TABSTOP, 121, 81, 50, 14},
};

const DlgItem kCompact[] = {
    {"STATIC", -1, "", kPanel, 5, 5, 90, 25},
    {"STATIC", -1, "", kPanel, 100, 5, 90, 25},
    {"STATIC", -1, "Transfered:", kLabel, 7, 6, 42, 8},
    {"STATIC", 101, "", SS_CENTER | SS_NOPREFIX, 50, 6, 44, 8},
    {"STATIC", -1, "Total Size:", kLabel, 7, 17, 38, 8},
    {"STATIC", 102, "", SS_CENTER | SS_NOPREFIX, 45, 17, 49, 8},
    {"STATIC", -1, "Time Elapsed:", kLabel, 100, 6, 52, 8},
    {"STATIC", 104, "", SS_CENTER | SS_NOPREFIX, 155, 6, 34, 8},
    {"STATIC", -1, "Block Size:", kLabel, 101, 17, 48, 8},
    {"STATIC", 105, "", SS_CENTER | SS_NOPREFIX, 154, 17, 35, 8},
    {"STATIC", 1002, "", kPanel, 5, 35, 186, 13},
    {"STATIC", -1, "0%", kLabel, 5, 49, 16, 8},
    {"STATIC", -1, "50%", SS_CENTER | SS_NOPREFIX, 88, 49, 20, 8},
    {"STATIC", -1, "100%", SS_RIGHT | SS_NOPREFIX, 167, 49, 24, 8},
    {"STATIC", 103, "", SS_CENTER | SS_NOPREFIX, 4, 63, 121, 9},
    {"BUTTON", IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 138, 58, 50, 14},
};

constexpr LONG kFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;

const DlgTemplate kTemplates[] = {
    {"ORVXFER_PROGRESS_1", "File Transfer", kFrame, 20, 20, 196, 100, "Helv", 8, kFull, std::size(kFull)},
    {"ORVXFER_PROGRESS_2", "File Transfer", kFrame | DS_MODALFRAME, 20, 20, 196, 78, "Helv", 8, kCompact,
     std::size(kCompact)},
};

}  // namespace

const char* progressTemplate(int resource) {
    static const bool registered = RegisterDialogTemplate(&kTemplates[0]) && RegisterDialogTemplate(&kTemplates[1]);
    if (!registered) return nullptr;
    return kTemplates[resource == 2 ? 1 : 0].name;
}

const DlgTemplate& progressTemplateData(int resource) { return kTemplates[resource == 2 ? 1 : 0]; }

}  // namespace orv::xfer
