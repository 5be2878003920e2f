// The BBS List Editor: makes the directory on first use, and adds, changes, deletes
// and prints its entries. Every action reads the whole directory and, when it
// changes it, writes it back whole.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "app_state.h"
#include "line_lists.h"
#include "phone_dialogs.h"
#include "phone_directory.h"

namespace {

constexpr int16_t kNameEdit = 1001, kScriptEdit = 1002, kPhoneEdit = 1003;
// These ids double as dialog results: editSave, deleteCurrent and print pass their own button's id
// to EndDialog, so the caller of the dialog can tell which action closed it. They must stay
// distinct from IDOK, IDCANCEL and kEditorEndsDialCommand.
constexpr int16_t kDeleteButton = 1040, kEditSaveButton = 1041, kPrintButton = 1042;
constexpr const char* kSizeError = "Entry size Error";
constexpr const char* kDataBaseError = "Data Base Error";

constexpr LONG kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr LONG kDropDown = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
const DlgItem kItems[] = {
    {"STATIC", -1, "Service Name", SS_LEFT, 8, 8, 60, 8},
    {"EDIT", kNameEdit, "", kEdit, 70, 6, 110, 12},
    {"STATIC", -1, "Phone Number", SS_LEFT, 8, 24, 60, 8},
    {"EDIT", kPhoneEdit, "", kEdit, 70, 22, 110, 12},
    {"STATIC", -1, "Script", SS_LEFT, 8, 40, 60, 8},
    {"EDIT", kScriptEdit, "", kEdit, 70, 38, 70, 12},
    {"STATIC", -1, "Speed", SS_LEFT, 8, 58, 60, 8},
    {"COMBOBOX", kSpeedList, "", kDropDown, 8, 68, 56, 80},
    {"STATIC", -1, "Settings", SS_LEFT, 70, 58, 50, 8},
    {"COMBOBOX", kSettingsList, "", kDropDown, 70, 68, 50, 70},
    {"STATIC", -1, "Emulation", SS_LEFT, 126, 58, 54, 8},
    {"COMBOBOX", kEmulationList, "", kDropDown, 126, 68, 54, 60},
    {"STATIC", -1, "Duplex (Echo)", SS_LEFT, 8, 88, 56, 8},
    {"COMBOBOX", kDuplexList, "", kDropDown, 8, 98, 56, 40},
    {"STATIC", -1, "Protocol", SS_LEFT, 70, 88, 70, 8},
    {"COMBOBOX", kProtocolList, "", kDropDown, 70, 98, 70, 80},
    {"BUTTON", IDOK, "&Save && Add", BS_DEFPUSHBUTTON | WS_TABSTOP, 190, 6, 54, 14},
    {"BUTTON", kEditSaveButton, "&Edit Save", BS_PUSHBUTTON | WS_TABSTOP, 190, 24, 54, 14},
    {"BUTTON", kDeleteButton, "&Delete", BS_PUSHBUTTON | WS_TABSTOP, 190, 42, 54, 14},
    {"BUTTON", kPrintButton, "&Print", BS_PUSHBUTTON | WS_TABSTOP, 190, 60, 54, 14},
    {"BUTTON", IDCANCEL, "&Cancel", BS_PUSHBUTTON | WS_TABSTOP, 190, 96, 54, 14},
};
const DlgTemplate kTemplate{
    "BBSEDITOR", "BBS List Editor", WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 20, 20, 252, 120, "Helv", 8,
    kItems,      std::size(kItems)};

// The control whose phone files are edited, taken from lParam at WM_INITDIALOG. It is shared by
// every path built here, so only one editor can be open at a time.
HWND editorControl = 0;

// Needs editorControl, so it must not be called before WM_INITDIALOG has stored it.
std::string directoryPath() { return phoneFilePath(editorControl, kPhoneFileName); }

// The reason is read from errno when the text is built; doing is the participle that completes the
// sentence, "read" or "written".
void reportFileError(HWND dialog, const std::string& path, const char* doing) {
    std::string text = "The phone directory " + path + " could not be " + doing + ": " + std::strerror(errno) + ".";
    MessageBox(dialog, text.c_str(), kDataBaseError, MB_OK | MB_ICONEXCLAMATION);
}

// The directory as it is now; a missing one reads as a new, empty directory.
// False (the user told why) when it exists but cannot be read.
bool currentDirectory(HWND dialog, std::string* file) {
    if (loadDirectory(directoryPath(), file)) return true;
    // Only ENOENT counts as a new directory. If other errors did too, the save that follows in the
    // caller would replace an existing but unreadable directory with an almost empty one.
    if (errno != ENOENT) {
        reportFileError(dialog, directoryPath(), "read");
        return false;
    }
    *file = newDirectory();
    return true;
}

// Writes the whole directory back. On false the user has already been told, and the callers return
// without EndDialog or giveUp, so that the typed values stay in the dialog.
bool save(HWND dialog, const std::string& file) {
    if (storeDirectory(directoryPath(), file)) return true;
    reportFileError(dialog, directoryPath(), "written");
    return false;
}

void showEntry(HWND dialog, const PhoneEntry& e) {
    SetDlgItemText(dialog, kNameEdit, fieldText(e.serviceName).c_str());
    SetDlgItemText(dialog, kPhoneEdit, fieldText(e.phoneNumber).c_str());
    SetDlgItemText(dialog, kScriptEdit, fieldText(e.script).c_str());
    showLineSettings(dialog, fieldText(e.lineSettings).c_str());
    selectText(dialog, kEmulationList, fieldText(e.emulation).c_str());
    selectText(dialog, kProtocolList, fieldText(e.protocol).c_str());
    selectText(dialog, kDuplexList, fieldText(e.duplex).c_str());
}

// CB_SETCURSEL goes by position, so fillLineLists must have run first, and a changed order of the
// choices there changes these defaults without any error.
void preselectNew(HWND dialog) {
    SendDlgItemMessage(dialog, kSpeedList, CB_SETCURSEL, 1, 0);      // 2400
    SendDlgItemMessage(dialog, kSettingsList, CB_SETCURSEL, 0, 0);   // n,8,1
    SendDlgItemMessage(dialog, kEmulationList, CB_SETCURSEL, 1, 0);  // ANSI
    SendDlgItemMessage(dialog, kDuplexList, CB_SETCURSEL, 0, 0);     // FULL
    SendDlgItemMessage(dialog, kProtocolList, CB_SETCURSEL, 5, 0);   // Zmodem
}

// The controls into an entry's fields; false when the name or the number is empty
// or longer than 24 characters. Fields are written with their terminator only, so
// an entry read from the file keeps the bytes after them.
bool entryFromControls(HWND dialog, PhoneEntry* e) {
    // Each of the first two buffers has room for 25 characters, one more than allowed. A text of
    // 25 or more therefore reads as length 25 and is refused below; with room for 24 it would be
    // cut and accepted. The script name has no such check and is cut to 12 characters.
    char name[26] = {}, phone[26] = {}, script[13] = {};
    GetDlgItemText(dialog, kNameEdit, name, sizeof name);
    GetDlgItemText(dialog, kPhoneEdit, phone, sizeof phone);
    GetDlgItemText(dialog, kScriptEdit, script, sizeof script);
    size_t nameLength = std::strlen(name), phoneLength = std::strlen(phone);
    // This test comes before the first putField, so a refused entry leaves *e as it was.
    if (nameLength < 1 || nameLength > 24 || phoneLength < 1 || phoneLength > 24) return false;
    char speed[16], settings[16], text[32];
    selectedText(dialog, kSpeedList, speed, sizeof speed);
    selectedText(dialog, kSettingsList, settings, sizeof settings);
    putField(e->serviceName, name);
    putField(e->phoneNumber, phone);
    // Speed and line format share one field, joined by a comma: "2400" and "n,8,1" become
    // "2400,n,8,1".
    putField(e->lineSettings, (std::string(speed) + "," + settings).c_str());
    selectedText(dialog, kEmulationList, text, sizeof text);
    putField(e->emulation, text);
    selectedText(dialog, kProtocolList, text, sizeof text);
    putField(e->protocol, text);
    selectedText(dialog, kDuplexList, text, sizeof text);
    putField(e->duplex, text);
    putField(e->script, script);
    return true;
}

// The way out when no usable directory is left: open uses it after a failed read or write, cancel
// when there is no entry. Both request flags are cleared and the result differs from that of an
// ordinary Cancel.
void giveUp(HWND dialog) {
    app.dialRequested = app.editRequested = 0;
    EndDialog(dialog, kEditorEndsDialCommand);
}

// Fills the lists first, since both preselectNew and showEntry select among their items. Then it
// shows the current entry, or the defaults when there is none.
void open(HWND dialog) {
    fillLineLists(dialog);
    std::string file;
    if (!loadDirectory(directoryPath(), &file)) {
        if (errno != ENOENT) {
            reportFileError(dialog, directoryPath(), "read");
            giveUp(dialog);
            return;
        }
        // A missing directory is written at once, before anything is typed, so a place that cannot
        // be written ends the dialog here.
        if (!save(dialog, newDirectory())) {
            giveUp(dialog);
            return;
        }
        preselectNew(dialog);
        return;
    }
    int16_t count = usableCount(file);
    // No entry (a directory made by an editor that never got to add one): as new.
    if (count < 1) {
        preselectNew(dialog);
        return;
    }
    if (app.currentEntry < 0) app.currentEntry = 0;
    // app.currentEntry counts from 0, the records from 1. With 5 entries, currentEntry 2 gives
    // record 3; a stale 7 gives record 5, and currentEntry becomes 4.
    int16_t k = app.currentEntry < count ? static_cast<int16_t>(app.currentEntry + 1) : count;
    app.currentEntry = static_cast<int16_t>(k - 1);
    PhoneEntry e{};
    if (readEntry(file, k, &e)) showEntry(dialog, e);
}

// Adds the controls' values as a new record and makes it the current entry. A failed write returns
// early, leaving the dialog open and currentEntry unchanged.
void saveAndAdd(HWND dialog) {
    std::string file;
    if (!currentDirectory(dialog, &file)) return;
    int16_t count = usableCount(file);
    PhoneEntry e{};
    if (!entryFromControls(dialog, &e)) {
        MessageBox(dialog, "Entry not Added", kSizeError, MB_OK);
    } else {
        bool added = addEntry(&file, e, &count);
        if (!save(dialog, file)) return;
        if (!added)
            MessageBox(dialog, "The phone directory holds 252 entries, as many as it can: entry not added.",
                       kDataBaseError, MB_OK);
        // Uses count as it stands after addEntry, which was given its address: a count of 4
        // selects index 3, the last record.
        app.currentEntry = static_cast<int16_t>(count - 1);
    }
    // Reached after a refused entry too. With an empty directory the dialog stays open for another
    // try; with at least one entry it closes although nothing was added.
    if (count < 1) return;
    app.editRequested = 0;
    EndDialog(dialog, IDOK);
}

// Overwrites the current record with the controls' values. The dialog closes after a refused entry
// as well, but stays open when the directory is empty or cannot be read or written.
void editSave(HWND dialog) {
    std::string file;
    if (!currentDirectory(dialog, &file)) return;
    int16_t count = usableCount(file);
    if (count < 1) return;
    int16_t k = static_cast<int16_t>(app.currentEntry + 1);
    PhoneEntry e{};
    // The order matters: the range is checked before the record is read, and the record is read
    // before the controls are laid over it. Starting from a blank entry instead would lose the
    // bytes behind each field's terminator.
    if (k > count || !readEntry(file, k, &e) || !entryFromControls(dialog, &e)) {
        MessageBox(dialog, "Entry not Saved", kSizeError, MB_OK);
    } else {
        writeEntry(&file, k, e);
        if (!save(dialog, file)) return;
    }
    app.currentEntry = static_cast<int16_t>(k - 1);
    app.editRequested = 0;
    EndDialog(dialog, kEditSaveButton);
}

void deleteCurrent(HWND dialog) {
    std::string file;
    if (!currentDirectory(dialog, &file)) return;
    int16_t count = usableCount(file);
    // Nothing is reported in this case; the dialog just stays open.
    if (count <= 1) return;  // the last entry stays
    int16_t i = static_cast<int16_t>(app.currentEntry + 1);
    if (deleteEntry(&file, i)) {
        if (!save(dialog, file)) return;
        // Deleting record 2 of 5 keeps index 1, now the following entry. Deleting record 5 of 5
        // gives 5 - 2 = 3, the index of the new last record.
        app.currentEntry = static_cast<int16_t>(i < count ? i - 1 : count - 2);
    }
    app.editRequested = 0;
    EndDialog(dialog, kDeleteButton);
}

// Writes the directory as text to a file beside it, replacing an earlier one. Unlike the other
// actions it treats a missing directory as an error, since there is nothing to list.
void print(HWND dialog) {
    std::string file;
    std::string textPath = phoneFilePath(editorControl, kPhonePrintName);
    if (!loadDirectory(directoryPath(), &file)) {
        reportFileError(dialog, directoryPath(), "read");
        EndDialog(dialog, kPrintButton);
        return;
    }
    std::string text = printout(file);
    FILE* out = std::fopen(textPath.c_str(), "wbe");
    bool ok = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // Buffered data may reach the disk only at fclose, so a full disk can show up here after
    // fwrite has succeeded.
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::string why = "The phone list " + textPath + " could not be written: " + std::strerror(errno) + ".";
        MessageBox(dialog, why.c_str(), kDataBaseError, MB_OK | MB_ICONEXCLAMATION);
    }
    // An empty directory still produces its text file, but the dialog stays open so that an entry
    // can be added. With entries it closes even if the text could not be written.
    if (usableCount(file) < 1) return;
    app.editRequested = 0;
    EndDialog(dialog, kPrintButton);
}

// An ordinary Cancel needs at least one usable entry. Otherwise the user is told, a directory file
// without records is removed so that the next opening starts afresh, and the dialog ends through
// giveUp.
void cancel(HWND dialog) {
    app.editRequested = 0;
    std::string file;
    // Kept for the second test below: file says something about the directory only if it was
    // loaded, so a directory that cannot be read is never removed.
    bool there = loadDirectory(directoryPath(), &file);
    if (there && usableCount(file) >= 1) {
        EndDialog(dialog, IDCANCEL);
        return;
    }
    MessageBox(dialog, "There must be One Vaid Entry", kDataBaseError, MB_OK);
    // Entries behind a header that lost its count are not thrown away with it.
    if (there && recordsAfterHeader(file) == 0) unlink(directoryPath().c_str());
    giveUp(dialog);
}

}  // namespace

// Stores the control before calling open, which already needs it for the directory's path.
// Commands from the edits and lists fall to the inner default and count as handled.
BOOL BBSEDITDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        editorControl = static_cast<HWND>(lParam);
        open(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (wParam) {
        case IDOK: saveAndAdd(dialog); break;
        case kEditSaveButton: editSave(dialog); break;
        case kDeleteButton: deleteCurrent(dialog); break;
        case kPrintButton: print(dialog); break;
        case IDCANCEL: cancel(dialog); break;
        default: break;
        }
        return TRUE;
    default: return FALSE;
    }
}

// Must have succeeded before the editor can be opened by its template name.
bool registerBbsEditorDialog() { return RegisterDialogTemplate(&kTemplate) != 0; }
