// Dialogs, controls, menus and common dialogs of the runtime on the headless backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "orvplat/runtime_services.h"

namespace {

struct Command {
    WPARAM id;
    HWND control;
    WORD code;
};
std::vector<Command> commands;

LRESULT topProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) commands.push_back(Command{wParam, LOWORD(lParam), HIWORD(lParam)});
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::headless::reset();
        orv::headless::useVirtualClock(true, 1000);
        commands.clear();
        WNDCLASS wc;
        wc.lpfnWndProc = topProc;
        wc.lpszClassName = "DialogTestTop";
        if (!GetClassInfo(0, wc.lpszClassName, nullptr)) RegisterClass(&wc);
        top = CreateWindow("DialogTestTop", "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0, nullptr);
        ASSERT_NE(top, 0);
    }
    void TearDown() override {
        orv::headless::reset();
        orv::headless::useVirtualClock(false);
    }
    HWND child(const char* cls, LONG style, int16_t id, const char* text = "") {
        return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 80, top, static_cast<HMENU>(id), 0,
                            nullptr);
    }
    LRESULT add(HWND list, const char* text) {
        return SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    std::string text(HWND list, int16_t i) {
        char buf[64] = {};
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
        return buf;
    }
    void pump() {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    HWND top = 0;
};

TEST_F(DialogTest, SortedListKeepsItsOrderAndFindsByPrefixIgnoringCase) {
    HWND list = child("LISTBOX", LBS_SORT | LBS_NOTIFY, 10);
    ASSERT_NE(list, 0);
    EXPECT_EQ(add(list, "zmodem"), 0);
    EXPECT_EQ(add(list, "Kermit"), 0);
    EXPECT_EQ(add(list, "ymodem"), 1);
    EXPECT_EQ(add(list, "B+"), 0);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(text(list, 0), "B+");
    EXPECT_EQ(text(list, 3), "zmodem");
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("KER")), 1);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("YMODEM")), 2);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("x")), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 3, 0), 6);
    EXPECT_EQ(SendMessage(list, LB_GETTEXT, 9, 0), LB_ERR);
}

// The modem list's way: items added in order, each with its number as data, and the
// current one chosen by a prefix of its name.
TEST_F(DialogTest, ItemDataStaysWithItsItemThroughInsertAndDelete) {
    HWND list = child("LISTBOX", 0, 11);
    const char* names[] = {"Hayes Compatible", "Acme 2400", "Zoom 14.4"};
    for (DWORD i = 0; i < 3; ++i) {
        LRESULT at = add(list, names[i]);
        ASSERT_EQ(at, static_cast<LRESULT>(i));
        if (i > 0) {
            EXPECT_EQ(SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i)), LB_OKAY);
        }
    }
    EXPECT_EQ(SendMessage(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("zoom")), 2);
    SendMessage(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("first"));
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3) << "the selection moves with its item";
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 3, 0), 2);
    EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 3, 0), 3);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 2, 0), 1);
    EXPECT_EQ(SendMessage(list, LB_SETITEMDATA, 7, 1), LB_ERR);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(DialogTest, MultipleSelectionTogglesItemsAndReportsThem) {
    HWND list = child("LISTBOX", LBS_MULTIPLESEL | LBS_NOTIFY, 12);
    for (const char* t : {"a", "b", "c", "d"}) add(list, t);
    EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 1, 0), LB_ERR) << "single-selection message on a multiple list";
    SendMessage(list, LB_SETSEL, TRUE, 3);
    PostMessage(list, orv::WM_ORV_PICK, 1, orv::PICK_SELECT);
    PostMessage(list, orv::WM_ORV_PICK, 2, orv::PICK_SELECT);
    PostMessage(list, orv::WM_ORV_PICK, 2, orv::PICK_SELECT);
    pump();
    int16_t picked[8] = {};
    ASSERT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 2);
    ASSERT_EQ(SendMessage(list, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(picked)), 2);
    EXPECT_EQ(picked[0], 1);
    EXPECT_EQ(picked[1], 3);
    int changes = 0;
    for (const Command& c : commands) changes += c.id == 12 && c.code == LBN_SELCHANGE;
    EXPECT_EQ(changes, 3);
    SendMessage(list, LB_SETSEL, FALSE, -1);
    EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 0);
}

TEST_F(DialogTest, ListPicksNotifyOnlyWithTheNotifyStyle) {
    HWND quiet = child("LISTBOX", 0, 13);
    HWND loud = child("LISTBOX", LBS_NOTIFY, 14);
    for (HWND l : {quiet, loud}) add(l, "x"), add(l, "y");
    PostMessage(quiet, orv::WM_ORV_PICK, 1, orv::PICK_SELECT);
    PostMessage(loud, orv::WM_ORV_PICK, 1, orv::PICK_DOUBLE);
    pump();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].id, 14);
    EXPECT_EQ(commands[0].code, LBN_SELCHANGE);
    EXPECT_EQ(commands[1].code, LBN_DBLCLK);
    EXPECT_EQ(commands[1].control, loud);
    EXPECT_EQ(SendMessage(quiet, LB_GETCURSEL, 0, 0), 1);
}

TEST_F(DialogTest, ComboBoxShowsTheChosenItemAndReportsTheUsersChoice) {
    HWND combo = child("COMBOBOX", CBS_DROPDOWNLIST, 20);
    for (const char* t : {"1200", "2400", "9600"}) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 1, 0), 1);
    char buf[16];
    GetWindowText(combo, buf, sizeof buf);
    EXPECT_STREQ(buf, "2400");
    EXPECT_TRUE(commands.empty()) << "a program's choice is not the user's";
    PostMessage(combo, orv::WM_ORV_PICK, 2, orv::PICK_SELECT);
    pump();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].code, CBN_SELCHANGE);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    GetWindowText(combo, buf, sizeof buf);
    EXPECT_STREQ(buf, "9600");
    EXPECT_EQ(SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("1200")), 0);
}

TEST_F(DialogTest, EditKeepsItsLimitAndReportsChanges) {
    HWND edit = child("EDIT", ES_AUTOHSCROLL, 30, "ab");
    SendMessage(edit, EM_LIMITTEXT, 4, 0);
    SetFocus(edit);
    for (char c : std::string("cdef")) PostMessage(edit, WM_CHAR, static_cast<WPARAM>(c), 0);
    PostMessage(edit, WM_CHAR, 8, 0);
    pump();
    char buf[16];
    GetWindowText(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "abc");
    int changes = 0, full = 0;
    for (const Command& c : commands) changes += c.code == EN_CHANGE, full += c.code == EN_MAXTEXT;
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(full, 2);
    orv::editTyped(edit, "a much longer text", 3);
    GetWindowText(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "a mu") << "native typing keeps the limit too";
}

// --- Templates ---

const DlgItem kGoodItems[] = {
    {"STATIC", -1, "&Name:", SS_LEFT, 5, 5, 40, 8},
    {"EDIT", 101, "", WS_TABSTOP | WS_BORDER, 50, 5, 80, 12},
    {"STATIC", -1, "Speed:", SS_LEFT, 5, 20, 40, 8},
    {"COMBOBOX", 102, "", CBS_DROPDOWNLIST | WS_TABSTOP, 50, 20, 80, 60},
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 50, 40, 40, 14},
};

TEST_F(DialogTest, TemplateMistakesAreReportedWithTheDialogAndItem) {
    const DlgTemplate good{"GOOD", "Good", WS_CAPTION, 0, 0, 140, 60, "Helv", 8, kGoodItems, std::size(kGoodItems)};
    char reason[200];
    EXPECT_EQ(CheckDialogTemplate(&good, reason, sizeof reason), 0) << reason;
    const DlgItem unknown[] = {{"GADGET", 5, "x", 0, 0, 0, 10, 10}};
    const DlgItem twice[] = {{"BUTTON", 7, "One", 0, 0, 0, 10, 10}, {"BUTTON", 7, "Two", 0, 0, 20, 10, 10}};
    const DlgItem outside[] = {{"EDIT", 8, "", 0, 100, 0, 50, 10}};
    const struct {
        const char* name;
        const DlgItem* items;
        size_t count;
        const char* expected;
    } cases[] = {
        {"UNKNOWN", unknown, 1, "dialog \"UNKNOWN\": item 1 (id 5, \"x\"): unknown class \"GADGET\""},
        {"TWICE", twice, 2, "dialog \"TWICE\": item 2 (id 7, \"Two\"): id repeated from item 1 (id 7, \"One\")"},
        {"OUTSIDE", outside, 1, "dialog \"OUTSIDE\": item 1 (id 8, \"\"): outside the dialog"},
    };
    for (const auto& c : cases) {
        DlgTemplate t{c.name, "t", 0, 0, 0, 140, 60, nullptr, 0, c.items, c.count};
        EXPECT_GT(CheckDialogTemplate(&t, reason, sizeof reason), 0) << c.name;
        EXPECT_STREQ(reason, c.expected) << c.name;
        EXPECT_FALSE(RegisterDialogTemplate(&t)) << c.name;
        EXPECT_EQ(DialogBox(0, c.name, top, nullptr), -1) << c.name << ": a refused template is not known";
    }
}

// --- Modal dialogs and the keyboard ---

const DlgItem kAllItems[] = {
    {"STATIC", -1, "&Name:", SS_LEFT, 5, 5, 40, 8},
    {"EDIT", 101, "", WS_TABSTOP | WS_BORDER, 50, 5, 80, 12},
    {"BUTTON", -1, "Type", BS_GROUPBOX, 5, 20, 130, 40},
    {"BUTTON", 21, "&TTY", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 10, 30, 40, 10},
    {"BUTTON", 22, "&ANSI", BS_AUTORADIOBUTTON, 10, 40, 40, 10},
    {"BUTTON", 23, "VT&52", BS_AUTORADIOBUTTON, 60, 30, 40, 10},
    {"BUTTON", 33, "&Echo", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 10, 65, 60, 10},
    {"BUTTON", 34, "Disabled", BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED, 70, 65, 60, 10},
    {"LISTBOX", 40, "", LBS_NOTIFY | WS_TABSTOP | WS_BORDER, 5, 80, 60, 30},
    {"COMBOBOX", 41, "", CBS_DROPDOWNLIST | WS_TABSTOP, 70, 80, 60, 50},
    {"SCROLLBAR", 42, "", SBS_HORZ, 5, 112, 100, 8},
    {"STATIC", 43, "", SS_OWNERDRAW, 110, 112, 20, 8},
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 30, 125, 40, 14},
    {"BUTTON", IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 80, 125, 40, 14},
};
const DlgTemplate kAll{
    "ALL",     "Every control",     WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 10, 10, 140, 145, "Helv", 8,
    kAllItems, std::size(kAllItems)};

struct Script {
    std::vector<std::function<void(HWND)>> steps;
    size_t next = 0;
    HWND dialog = 0;
    std::vector<std::string> seen;
    BOOL ownerEnabledInside = TRUE;
    int drawn = 0;
};
Script script;
HWND scriptOwner = 0;

void stepTimer(HWND, UINT, UINT, DWORD) {
    if (script.next < script.steps.size()) script.steps[script.next++](script.dialog);
}

BOOL allProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        script.dialog = d;
        script.ownerEnabledInside = IsWindowEnabled(scriptOwner);
        SendDlgItemMessage(d, 40, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
        SendDlgItemMessage(d, 40, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
        SendDlgItemMessage(d, 41, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("COM1"));
        SendDlgItemMessage(d, 41, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("COM2"));
        CheckRadioButton(d, 21, 23, 21);
        SetTimer(0, 0, 10, stepTimer);
        return TRUE;
    case WM_DRAWITEM: ++script.drawn; return TRUE;
    case WM_COMMAND:
        script.seen.push_back(std::to_string(wParam) + ":" + std::to_string(HIWORD(lParam)));
        if (wParam == IDOK || wParam == IDCANCEL) {
            char name[32];
            GetDlgItemText(d, 101, name, sizeof name);
            script.seen.push_back(std::string("name=") + name + " radio=" + std::to_string(IsDlgButtonChecked(d, 22)) +
                                  " echo=" + std::to_string(IsDlgButtonChecked(d, 33)));
            EndDialog(d, static_cast<int16_t>(wParam));
        }
        return TRUE;
    default: return FALSE;
    }
}

void key(HWND d, WPARAM vk) { PostMessage(d, WM_KEYDOWN, vk, 0); }

TEST_F(DialogTest, ModalDialogRunsItsLoopWithTheOwnerDisabledAndTheKeyboardRules) {
    ASSERT_TRUE(RegisterDialogTemplate(&kAll));
    scriptOwner = top;
    script = Script{};
    auto focusId = [](HWND) { return GetDlgCtrlID(GetFocus()); };
    std::vector<int16_t> focus;
    script.steps = {
        [&](HWND) { focus.push_back(focusId(0)); },  // the first tab stop has the focus
        [&](HWND) { PostMessage(GetFocus(), WM_CHAR, 'x', 0), PostMessage(GetFocus(), WM_CHAR, 'y', 0); },
        [&](HWND d) { key(d, VK_TAB); },
        [&](HWND) { focus.push_back(focusId(0)); },
        [&](HWND d) { key(d, VK_DOWN); },  // within the group: ANSI, chosen
        [&](HWND) { focus.push_back(focusId(0)); },
        [&](HWND d) { key(d, VK_TAB); },  // Echo; the disabled box is skipped
        [&](HWND) { focus.push_back(focusId(0)); },
        [&](HWND d) { key(d, VK_TAB); },
        [&](HWND) { focus.push_back(focusId(0)); },
        [&](HWND) { orv::setKeyDown(VK_SHIFT, true); },
        [&](HWND d) { key(d, VK_TAB); },
        [&](HWND) { orv::setKeyDown(VK_SHIFT, false), focus.push_back(focusId(0)); },
        [&](HWND d) { PostMessage(d, WM_SYSCHAR, 'e', 0); },  // Alt+E: Echo clicked
        [&](HWND d) { key(d, VK_RETURN); },                   // the default button
    };
    int16_t result = DialogBoxParam(0, "ALL", top, allProc, 0);
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(script.ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(top));
    EXPECT_FALSE(IsWindow(script.dialog));
    EXPECT_GT(script.drawn, 0) << "the owner-drawn panel was drawn by its dialog";
    ASSERT_EQ(focus.size(), 6u);
    EXPECT_EQ(focus[0], 101);
    EXPECT_EQ(focus[1], 21);
    EXPECT_EQ(focus[2], 22);
    EXPECT_EQ(focus[3], 33);
    EXPECT_EQ(focus[4], 40);
    EXPECT_EQ(focus[5], 33);
    ASSERT_FALSE(script.seen.empty());
    EXPECT_EQ(script.seen.back(), "name=xy radio=1 echo=1");
}

TEST_F(DialogTest, EscapeAndTheCloseBoxCancel) {
    ASSERT_TRUE(RegisterDialogTemplate(&kAll));
    scriptOwner = top;
    for (int way = 0; way < 2; ++way) {
        script = Script{};
        script.steps = {[way](HWND d) { way == 0 ? key(d, VK_ESCAPE) : (void)PostMessage(d, WM_CLOSE, 0, 0); }};
        EXPECT_EQ(DialogBoxParam(0, "ALL", top, allProc, 0), IDCANCEL) << way;
    }
}

// --- Message boxes keep the program running ---

TEST_F(DialogTest, TimersAndPostedMessagesRunWhileAMessageBoxIsOpen) {
    orv::headless::setResponder([](const orv::headless::BoxRecord&) -> int16_t { return 0; });  // the user thinks
    static int ticks;
    ticks = 0;
    SetTimer(0, 0, 100, [](HWND, UINT, UINT, DWORD) {
        if (++ticks == 3) orv::headless::answerOpenBox(IDNO);
    });
    PostMessage(top, WM_COMMAND, 77, 0);
    EXPECT_EQ(MessageBox(top, "Quit?", "Orvane", MB_YESNO), IDNO);
    EXPECT_EQ(ticks, 3);
    ASSERT_EQ(commands.size(), 1u) << "a posted message was handled while the box was open";
    EXPECT_EQ(commands[0].id, 77);
    ASSERT_EQ(orv::headless::messageBoxes().size(), 1u);
    EXPECT_EQ(orv::headless::messageBoxes()[0].answer, IDNO);
    EXPECT_TRUE(IsWindowEnabled(top));
}

// --- File dialogs ---

TEST_F(DialogTest, SaveAsksBeforeReplacingAFileAndOffersTheDialogAgain) {
    std::string dir = testing::TempDir() + "orv_save_test";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/OLD.CAP") << "x";
    std::vector<std::string> answers = {dir + "/OLD.CAP", dir + "/NEW.CAP"};
    orv::headless::setFileResponder([&](const orv::headless::FileDialogRecord&, std::string* path) {
        *path = answers.front();
        answers.erase(answers.begin());
        return true;
    });
    orv::headless::setResponder([](const orv::headless::BoxRecord&) -> int16_t { return IDNO; });
    char file[141] = "", title[20] = "";
    OPENFILENAME ofn;
    ofn.hwndOwner = top;
    ofn.lpstrFilter = "Capture files (*.CAP)\0*.CAP\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrInitialDir = dir.c_str();
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_EQ(std::string(file), dir + "/NEW.CAP");
    EXPECT_STREQ(title, "NEW.CAP");
    ASSERT_EQ(orv::headless::messageBoxes().size(), 1u);
    EXPECT_NE(orv::headless::messageBoxes()[0].text.find("OLD.CAP already exists"), std::string::npos);
    const auto& shown = orv::headless::fileDialogs();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].save);
    EXPECT_EQ(shown[0].initialDir, dir);
    ASSERT_EQ(shown[0].filters.size(), 1u);
    EXPECT_EQ(shown[0].filters[0].second, "*.CAP");
    orv::headless::setFileResponder(nullptr);
    EXPECT_FALSE(GetOpenFileName(&ofn)) << "without an answer the dialog is cancelled";
    std::filesystem::remove_all(dir);
}

// --- Directory lists ---

TEST_F(DialogTest, DirectoryListShowsFilesSubdirectoriesParentAndPlaces) {
    // Static: the runtime keeps the registered template for the rest of the process.
    static const DlgItem items[] = {{"LISTBOX", 1044, "", LBS_SORT, 0, 0, 60, 60},
                                    {"LISTBOX", 1062, "", LBS_SORT, 60, 0, 60, 60},
                                    {"STATIC", 1064, "", 0, 0, 60, 120, 8}};
    static const DlgTemplate t{"UPFILES", "Upload Files", 0, 0, 0, 120, 70, nullptr, 0, items, std::size(items)};
    ASSERT_TRUE(RegisterDialogTemplate(&t));
    HWND d = CreateDialog(0, "UPFILES", top, [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return FALSE; });
    ASSERT_NE(d, 0);
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    std::string dir = testing::TempDir() + "orv_dir_test";
    std::filesystem::create_directories(dir + "/sub");
    std::ofstream(dir + "/b.scr") << "x";
    std::ofstream(dir + "/A.SCR") << "x";
    std::ofstream(dir + "/c.txt") << "x";
    char spec[141];
    std::snprintf(spec, sizeof spec, "%s/*.SCR", dir.c_str());
    ASSERT_TRUE(DlgDirList(d, spec, 1044, 1064, DDL_READWRITE));
    EXPECT_STREQ(spec, "*.SCR");
    std::strcpy(spec, "*.*");
    ASSERT_TRUE(DlgDirList(d, spec, 1062, 0, DDL_DIRECTORY | DDL_DRIVES | DDL_EXCLUSIVE));
    auto items44 = [&](int16_t id) {
        std::vector<std::string> out;
        HWND l = GetDlgItem(d, id);
        for (int16_t i = 0; i < SendMessage(l, LB_GETCOUNT, 0, 0); ++i) out.push_back(text(l, i));
        return out;
    };
    EXPECT_EQ(items44(1044), (std::vector<std::string>{"A.SCR", "b.scr"}));
    std::vector<std::string> dirs = items44(1062);
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), "[sub]"), dirs.end());
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), "[..]"), dirs.end());
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), "[-/-]"), dirs.end()) << "the root mount stands for a drive";
    char shown[256];
    GetDlgItemText(d, 1064, shown, sizeof shown);
    EXPECT_EQ(std::filesystem::canonical(shown), std::filesystem::canonical(dir));
    HWND l = GetDlgItem(d, 1062);
    SendMessage(l, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("[sub]"));
    char picked[141];
    EXPECT_TRUE(DlgDirSelect(d, picked, 1062));
    EXPECT_STREQ(picked, "sub/");
    SendMessage(GetDlgItem(d, 1044), LB_SETCURSEL, 0, 0);
    EXPECT_FALSE(DlgDirSelect(d, picked, 1044));
    EXPECT_STREQ(picked, "A.SCR");
    ASSERT_EQ(chdir(cwd), 0);
    std::filesystem::remove_all(dir);
}

// --- Menus and accelerators ---

const MenuItemTemplate kMenuItems[] = {
    {MF_POPUP, 0, "&File"},      {MF_STRING | MF_CHECKED, 40039, "&Save on Exit"},
    {MF_SEPARATOR, 0, nullptr},  {MF_STRING | MF_END, 40047, "S&ounds\tCtrl+S"},
    {MF_STRING, 40029, "&Dial"}, {MF_STRING | MF_GRAYED | MF_END, 40010, "&UL"},
};
const MenuTemplate kMenu{"MAIN", kMenuItems, std::size(kMenuItems)};
const ACCEL kAccels[] = {{FVIRTKEY | FCONTROL, 'S', 40047}, {FVIRTKEY, VK_F2, 40010}};
const AccelTemplate kAccelTable{"MAIN", kAccels, std::size(kAccels)};

TEST_F(DialogTest, MenuFromATemplateWithCheckMarksGreyItemsAndAccelerators) {
    ASSERT_TRUE(RegisterMenuTemplate(&kMenu));
    ASSERT_TRUE(RegisterAcceleratorTemplate(&kAccelTable));
    HMENU menu = LoadMenu(0, "MAIN");
    ASSERT_NE(menu, 0);
    ASSERT_TRUE(SetMenu(top, menu));
    EXPECT_EQ(GetMenu(top), menu);
    EXPECT_EQ(GetMenuItemCount(menu), 3);
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_NE(file, 0);
    EXPECT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(GetMenuItemID(file, 2), 40047u);
    EXPECT_EQ(GetMenuState(menu, 40039, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(menu, 40039, MF_BYCOMMAND | MF_UNCHECKED), static_cast<int16_t>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(menu, 40039, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(CheckMenuItem(menu, 99, MF_CHECKED), -1);
    std::vector<orv::MenuItemView> bar;
    ASSERT_TRUE(orv::menuView(top, &bar));
    ASSERT_EQ(bar.size(), 3u);
    EXPECT_TRUE(bar[0].popup);
    EXPECT_EQ(bar[0].items[2].text, "S&ounds\tCtrl+S");
    EXPECT_FALSE(bar[2].enabled);

    HACCEL accel = LoadAccelerators(0, "MAIN");
    ASSERT_NE(accel, 0);
    MSG m{};
    m.hwnd = top;
    m.message = WM_KEYDOWN;
    m.wParam = 'S';
    EXPECT_EQ(TranslateAccelerator(top, accel, &m), 0) << "without Ctrl";
    orv::setKeyDown(VK_CONTROL, true);
    EXPECT_EQ(TranslateAccelerator(top, accel, &m), 1);
    orv::setKeyDown(VK_CONTROL, false);
    m.wParam = VK_F2;
    EXPECT_EQ(TranslateAccelerator(top, accel, &m), 1) << "a greyed command's key is eaten";
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].id, 40047);
    EXPECT_EQ(commands[0].code, 1) << "from an accelerator";
    EnableMenuItem(menu, 40010, MF_BYCOMMAND | MF_ENABLED);
    TranslateAccelerator(top, accel, &m);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].id, 40010);
}

}  // namespace

namespace {

// An owner-drawn panel is painted by its dialog through the runtime's drawing, into
// the panel's own window, as the transfer progress bar is.
BOOL panelProc(HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_DRAWITEM) return message == WM_INITDIALOG;
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    HGDIOBJ old = SelectObject(dis->hDC, GetStockObject(GRAY_BRUSH));
    PatBlt(dis->hDC, 0, 0, dis->rcItem.right, 1, PATCOPY);
    SelectObject(dis->hDC, old);
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    RECT inside{1, 1, static_cast<int16_t>(dis->rcItem.right - 1), static_cast<int16_t>(dis->rcItem.bottom - 1)};
    FillRect(dis->hDC, &inside, face);
    DeleteObject(face);
    return TRUE;
}

TEST_F(DialogTest, OwnerDrawnPanelIsPaintedByItsDialogIntoThePanel) {
    static const DlgItem items[] = {{"BUTTON", 1002, "", BS_OWNERDRAW, 5, 40, 186, 13}};
    static const DlgTemplate t{"PANEL", "File Transfer", WS_CAPTION | WS_VISIBLE, 0, 0, 196, 60, "Helv", 8, items, 1};
    ASSERT_TRUE(RegisterDialogTemplate(&t));
    HWND d = CreateDialog(0, "PANEL", top, panelProc);
    ASSERT_NE(d, 0);
    HWND bar = GetDlgItem(d, 1002);
    pump();
    const auto& ops = orv::headless::displayList(bar);
    RECT client{};
    GetClientRect(bar, &client);
    RECT expected{0, 40, 186, 53};
    MapDialogRect(d, &expected);
    EXPECT_EQ(client.right, expected.right - expected.left);
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[ops.size() - 2].bg, RGB(128, 128, 128));
    EXPECT_EQ(ops[ops.size() - 2].rect.right, client.right);
    EXPECT_EQ(ops.back().bg, RGB(192, 192, 192));
    EXPECT_EQ(ops.back().rect.bottom, client.bottom - 1);
    DestroyWindow(d);
}

}  // namespace

namespace {

// The transfer window's Minimize button sends its owner the system command.
TEST_F(DialogTest, SystemCommandMinimizesAndShowWindowRestores) {
    EXPECT_FALSE(IsIconic(top));
    SendMessage(top, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(top));
    ShowWindow(top, SW_SHOW);
    EXPECT_TRUE(IsIconic(top)) << "showing keeps the window as it is";
    ShowWindow(top, SW_RESTORE);
    EXPECT_FALSE(IsIconic(top));
    SendMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(top));
}

}  // namespace

namespace {

const DlgItem kSmallItems[] = {{"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 5, 5, 40, 14}};
const DlgTemplate kSmall{"SMALL", "Small", WS_CAPTION, 0, 0, 60, 30, nullptr, 0, kSmallItems, 1};

struct Nesting {
    HWND top = 0, outer = 0, inner = 0;
    BOOL outerEnabledInInner = TRUE, topEnabledInInner = TRUE, outerEnabledAfterInner = FALSE;
    bool focusBack = false;
    int16_t innerResult = 0;
    int depth = 0;
};
Nesting nesting;

BOOL nestedProc(HWND d, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        int level = nesting.depth++;
        if (level == 0) nesting.outer = d;
        else nesting.inner = d;
        // Each dialog presses its own OK a little later; the outer one opens the inner first.
        SetTimer(d, 1, level == 0 ? 10 : 50, nullptr);
        return TRUE;
    }
    if (message == WM_TIMER) {
        KillTimer(d, 1);
        if (d == nesting.outer && !nesting.inner) {
            HWND focus = GetFocus();
            nesting.innerResult = DialogBox(0, "SMALL", d, nestedProc);
            nesting.outerEnabledAfterInner = IsWindowEnabled(d);
            nesting.focusBack = GetFocus() == focus && focus != 0;
        } else if (d == nesting.inner) {
            nesting.outerEnabledInInner = IsWindowEnabled(nesting.outer);
            nesting.topEnabledInInner = IsWindowEnabled(nesting.top);
        }
        PostMessage(d, WM_KEYDOWN, VK_RETURN, 0);
        return TRUE;
    }
    if (message == WM_COMMAND && wParam == IDOK) {
        EndDialog(d, d == nesting.inner ? 7 : 8);
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogTest, ModalDialogsNestAndEachDisablesItsOwnOwner) {
    ASSERT_TRUE(RegisterDialogTemplate(&kSmall));
    nesting = Nesting{};
    nesting.top = top;
    EXPECT_EQ(DialogBox(0, "SMALL", top, nestedProc), 8);
    EXPECT_EQ(nesting.innerResult, 7);
    EXPECT_FALSE(nesting.outerEnabledInInner);
    EXPECT_FALSE(nesting.topEnabledInInner);
    EXPECT_TRUE(nesting.outerEnabledAfterInner);
    EXPECT_TRUE(nesting.focusBack) << "the outer dialog's item has the focus again";
    EXPECT_TRUE(IsWindowEnabled(top));
    EXPECT_EQ(GetFocus(), top);
}

}  // namespace
