// Dialogs, controls and menus on the Qt backend (offscreen): real widgets placed by
// dialog units, user actions coming back as the runtime's messages, a menu bar, and a
// message box that leaves the runtime's loop running.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <cstdlib>
#include <string>

#include "orvobj10.h"
#include "orvplat/backend.h"
#include "orvplat/win.h"
#include "record/comm_object.h"
#include "support/scripted_device.h"
#include "terminal/screen.h"

using orvobj::CommObject, orvobj::findCommObject, orvobj::rowChars;

namespace {

// Drives the Qt backend from both ends: Qt calls play the user and runtime calls play the program,
// and each side is then checked for what the other did. The fixture gives every test a fresh
// top-level window whose procedure logs WM_COMMAND in `commands`, while the dialog's own procedure
// logs in `dialogCommands`. Widgets are found through the window handle they carry as a property.
// Messages move only while something pumps them, so a test pumps between an action and the check
// that depends on it.
std::vector<std::pair<WPARAM, WORD>> commands;

LRESULT topProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) commands.emplace_back(wParam, HIWORD(lParam));
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Dispatches messages for about `ms` milliseconds. The signed difference keeps the test right when
// the tick count wraps: with `end` at 5 and the tick at 0xFFFFFFFB it is -10, so the loop goes on.
void pumpFor(int ms) {
    DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    MSG m;
    while (static_cast<int32_t>(GetTickCount() - end) < 0) {
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        WaitMessageFor(10);
    }
}

// Gives null both when no widget carries the handle and when the one that does is not a W, so a
// non-null result also proves the widget's class. The isValid test matters because a missing
// property reads as 0 and would match a zero handle.
template <class W>
W* widgetOf(HWND hwnd) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->property("orvHwnd").isValid() && w->property("orvHwnd").toUInt() == hwnd) return qobject_cast<W*>(w);
    return nullptr;
}

class QtDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(orv::backend().name(), "qt");
        // The log outlives a test, and the menu test counts its entries exactly.
        commands.clear();
        WNDCLASS wc;
        wc.lpfnWndProc = topProc;
        wc.lpszClassName = "OrvQtDialogTop";
        // The class stays registered after the first test, so later ones must not register it
        // again.
        if (!GetClassInfo(0, wc.lpszClassName, nullptr)) RegisterClass(&wc);
        top = CreateWindow("OrvQtDialogTop", "Orvane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0,
                           nullptr);
        ASSERT_NE(top, 0);
    }
    void TearDown() override { DestroyWindow(top); }
    HWND top = 0;
};

// Positions and sizes are in dialog units, not pixels. The tests address the controls by the ids
// in the second column, and the edit's rectangle is repeated in the placement check: 50 + 80 gives
// the right edge 130, 5 + 12 the bottom 17.
const DlgItem kItems[] = {
    {"STATIC", 10, "&Name:", SS_RIGHT, 5, 5, 40, 8},
    {"EDIT", 11, "", WS_TABSTOP, 50, 5, 80, 12},
    {"BUTTON", 12, "Type", BS_GROUPBOX, 5, 20, 130, 24},
    {"BUTTON", 13, "&ANSI", BS_AUTORADIOBUTTON | WS_TABSTOP, 10, 30, 50, 10},
    {"BUTTON", 14, "&Echo", BS_AUTOCHECKBOX | WS_TABSTOP, 70, 30, 50, 10},
    {"LISTBOX", 15, "", LBS_NOTIFY | WS_TABSTOP, 5, 48, 60, 30},
    {"COMBOBOX", 16, "", CBS_DROPDOWNLIST | WS_TABSTOP, 70, 48, 60, 40},
    {"SCROLLBAR", 17, "", SBS_HORZ, 5, 82, 60, 8},
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 70, 80, 40, 14},
};
const DlgTemplate kDialog{"QTDLG", "Widgets", WS_CAPTION | WS_VISIBLE, 0, 0, 140, 100, "Helv",
                          8,       kItems,    std::size(kItems)};

std::vector<std::pair<WPARAM, WORD>> dialogCommands;

// Answers TRUE for the two messages it handles and leaves the rest to the dialog's default
// handling. It never closes the dialog, so the test destroys it.
BOOL quietProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) dialogCommands.emplace_back(wParam, HIWORD(lParam));
    return message == WM_INITDIALOG || message == WM_COMMAND;
}

TEST_F(QtDialogTest, ControlsAreRealWidgetsPlacedByDialogUnitsAndReportTheUser) {
    ASSERT_TRUE(RegisterDialogTemplate(&kDialog));
    dialogCommands.clear();
    HWND d = CreateDialog(0, "QTDLG", top, quietProc);
    ASSERT_NE(d, 0);
    SendDlgItemMessage(d, 15, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Zmodem"));
    SendDlgItemMessage(d, 15, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Kermit"));
    SendDlgItemMessage(d, 16, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("COM1"));
    SendDlgItemMessage(d, 16, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("COM2"));
    pumpFor(50);
    EXPECT_NE(widgetOf<QLabel>(GetDlgItem(d, 10)), nullptr);
    EXPECT_NE(widgetOf<QGroupBox>(GetDlgItem(d, 12)), nullptr);
    EXPECT_NE(widgetOf<QRadioButton>(GetDlgItem(d, 13)), nullptr);
    EXPECT_NE(widgetOf<QScrollBar>(GetDlgItem(d, 17)), nullptr);
    EXPECT_NE(widgetOf<QPushButton>(GetDlgItem(d, IDOK)), nullptr);
    auto* edit = widgetOf<QLineEdit>(GetDlgItem(d, 11));
    auto* check = widgetOf<QCheckBox>(GetDlgItem(d, 14));
    auto* list = widgetOf<QListWidget>(GetDlgItem(d, 15));
    auto* combo = widgetOf<QComboBox>(GetDlgItem(d, 16));
    ASSERT_TRUE(edit && check && list && combo);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(combo->count(), 2);

    // Placed where the dialog font's units put them.
    RECT r{50, 5, 130, 17};
    // Converts the rectangle in place, so from here on `r` holds pixels.
    MapDialogRect(d, &r);
    // The line edit sits inside the widget that stands for the control's window, and that outer
    // widget has the mapped geometry.
    QWidget* editWindow = edit->parentWidget();
    EXPECT_EQ(editWindow->geometry(), QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    DWORD units = GetDialogBaseUnits();
    EXPECT_GT(LOWORD(units), 2);

    // The user's actions come back through the runtime, which keeps the state.
    check->click();
    edit->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, "K");
    QApplication::sendEvent(edit, &press);
    list->setCurrentRow(1);
    // Emitting the signal does not move Qt's own current index, so the CB_GETCURSEL result of 1
    // below shows that the runtime took the index from the signal.
    combo->activated(1);
    combo->showPopup();
    pumpFor(50);
    EXPECT_EQ(SendDlgItemMessage(d, 16, CB_GETDROPPEDSTATE, 0, 0), FALSE) << "the program did not open it";
    bool dropReported = false;
    // The low-level parameter's high word, stored as `second`, tells the drop-down notice from the
    // combo box's other notifications, such as a selection change.
    for (const auto& c : dialogCommands) dropReported |= c.first == 16 && c.second == CBN_DROPDOWN;
    EXPECT_TRUE(dropReported) << "the user opened the list";
    combo->hidePopup();
    EXPECT_EQ(IsDlgButtonChecked(d, 14), 1u);
    EXPECT_TRUE(check->isChecked());
    char text[16];
    GetDlgItemText(d, 11, text, sizeof text);
    EXPECT_STREQ(text, "K");
    EXPECT_EQ(SendDlgItemMessage(d, 15, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendDlgItemMessage(d, 16, CB_GETCURSEL, 0, 0), 1);

    // And the program's changes show.
    CheckDlgButton(d, 14, 0);
    SetDlgItemText(d, 11, "Orvane");
    EnableWindow(GetDlgItem(d, IDOK), FALSE);
    pumpFor(20);
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(edit->text(), QString("Orvane"));
    EXPECT_FALSE(widgetOf<QPushButton>(GetDlgItem(d, IDOK))->isEnabled());
    DestroyWindow(d);
}

// A flat list that describes a tree: MF_POPUP opens a level and MF_END marks the last item of one.
// &File lacks MF_END, so the bar goes on after its popup; S&ounds ends the popup and &Dial ends
// the bar, which gives two entries in each.
const MenuItemTemplate kMenuItems[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING | MF_CHECKED, 40039, "&Save on Exit"},
    {MF_STRING | MF_END, 40047, "S&ounds\tCtrl+S"},
    {MF_STRING | MF_END, 40029, "&Dial"},
};
const MenuTemplate kMenu{"QTMAIN", kMenuItems, std::size(kMenuItems)};

TEST_F(QtDialogTest, MenuIsAMenuBarWithCheckMarksAndPicksBecomeCommands) {
    ASSERT_TRUE(RegisterMenuTemplate(&kMenu));
    HMENU menu = LoadMenu(0, "QTMAIN");
    ASSERT_TRUE(SetMenu(top, menu));
    pumpFor(20);
    QMenuBar* bar = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QMenuBar*>(w); b && b->actions().size() == 2) bar = b;
    ASSERT_NE(bar, nullptr);
    QMenu* file = bar->actions()[0]->menu();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->actions().size(), 2);
    EXPECT_TRUE(file->actions()[0]->isChecked());
    EXPECT_EQ(file->actions()[1]->text(), QString("S&ounds\tCtrl+S"));
    CheckMenuItem(menu, 40039, MF_UNCHECKED);
    // Looked up again because changing the check mark may replace the QMenu, which would leave the
    // old pointer dangling.
    file = bar->actions()[0]->menu();
    EXPECT_FALSE(file->actions()[0]->isChecked());
    file->actions()[1]->trigger();
    pumpFor(20);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].first, 40047u);
    RECT client{};
    GetClientRect(top, &client);
    EXPECT_EQ(client.bottom, 300) << "the menu bar is outside the client area";
}

TEST_F(QtDialogTest, PortDataReachesTheScreenWhileAMessageBoxIsOpen) {
    // Without this an offscreen box is answered at once with its first button, here OK, and the
    // timer would find no box to cancel.
    setenv("ORVANE_OFFSCREEN_DIALOGS", "show", 1);
    auto* device = orv::commscript::install(1);
    HWND control = CREATECOMMOBJECT(top);
    ASSERT_NE(control, 0);
    SETEMULATION(control, 1);
    SETAUTOPROCESS(control, 3);
    ASSERT_EQ(SETPORTOPEN(control, 1), 1);
    orv::commscript::arriveAfter(device, 200, "CONNECT 2400");
    // A lambda passed as a plain function pointer cannot capture, so the timer shares its data
    // with the test through statics. They are set anew before the timer starts because they keep
    // their values between runs.
    static HWND shown;
    static std::string seen;
    static bool clicked;
    shown = control;
    seen.clear();
    clicked = false;
    // The data is due at 200 ms and this fires at 1000 ms, which leaves about 800 ms for it to
    // reach the screen while the box is open. Killing the timer first makes it fire once.
    SetTimer(0, 0, 1000, [](HWND, UINT, UINT id, DWORD) {
        KillTimer(0, id);
        CommObject* o = findCommObject(shown);
        // The row is copied by its column count and not as a terminated string, and before the
        // click, so it shows the screen as it was with the box still up.
        seen.assign(reinterpret_cast<const char*>(rowChars(o, 0)), static_cast<size_t>(o->screen.columns));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                for (QAbstractButton* b : box->buttons())
                    if (box->buttonRole(b) == QMessageBox::RejectRole) b->click(), clicked = true;
    });
    EXPECT_EQ(MessageBox(top, "Dialing...", "Orvane", MB_OKCANCEL), IDCANCEL);
    unsetenv("ORVANE_OFFSCREEN_DIALOGS");
    EXPECT_TRUE(clicked) << "the box was on screen";
    EXPECT_NE(seen.find("CONNECT 2400"), std::string::npos) << "the screen while the box was open: " << seen;
    // The port is closed and the control destroyed before the scripted device they use is removed.
    SETPORTOPEN(control, 0);
    DestroyWindow(control);
    orv::commscript::removeAll();
}

}  // namespace
