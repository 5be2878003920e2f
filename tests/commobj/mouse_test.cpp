// The mouse beyond the selection's press, drag and release: a finished selection is
// offered as the desktop's primary selection, a double click selects a word, a middle
// click pastes the primary selection to the line, and the wheel scrolls the view.
#include <string>

#include "orvplat/backend.h"
#include "orvplat/runtime_services.h"
#include "support/control_fixture.h"
#include "support/scripted_device.h"
#include "terminal/render.h"

using orvobj::lastTopLine;

using orvtest::ControlTest;

namespace {

// Tests drive the control through its window messages and read back its view, the primary
// selection and the bytes sent. SetUp fixes the cell size and window size first, since at() turns
// rows and columns into pixels with them. TearDown removes the scripted devices before the base
// fixture takes its own state down.
class MouseTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // With the default automatic size of 2 a MoveWindow leaves the control 28 pixels square,
        // so sizing must be off before the window is moved below.
        SETAUTOSIZE(control, 0);
        SETEMULATION(control, 1);
        SendMessage(control, WM_SETFONT, CreateTerminalFont(16), FALSE);
        // The size is computed after the font message, from the cell size then in force, so that
        // 80 columns and every screen row fit exactly.
        MoveWindow(control, 0, 0, static_cast<int16_t>(80 * obj->view.charWidth),
                   static_cast<int16_t>(obj->screen.rows * obj->view.charHeight), FALSE);
        device = orv::commscript::install(3);
        SETPORT(control, 3);
    }
    void TearDown() override {
        orv::commscript::removeAll();
        ControlTest::TearDown();
    }
    // Packs x into the low word and y into the high word. x is the left edge of the cell and y
    // lies two pixels below its top: with cells of 8 by 16, row 1 and column 2 give x 16 and y 18.
    LPARAM at(int16_t row, int16_t column) const {
        return MAKELONG(static_cast<WORD>(column * obj->view.charWidth),
                        static_cast<WORD>(row * obj->view.charHeight + 2));
    }
    void mouse(UINT message, int16_t row, int16_t column) { SendMessage(control, message, 0, at(row, column)); }
    // A negative result becomes "(none)", which keeps a missing selection apart from one whose
    // text is empty.
    std::string primary() const {
        char text[512] = "";
        return GetPrimarySelection(text, sizeof text) < 0 ? std::string("(none)") : std::string(text);
    }
    // The message carries only the turn, so Shift is set as key state around it and released
    // again, or later turns would page too. The turn must fit 16 bits; the largest used here, 100
    // notches, is 12000.
    void wheel(int turn, bool shift = false) {
        orv::setKeyDown(VK_SHIFT, shift);
        SendMessage(control, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<int16_t>(turn)), 0);
        orv::setKeyDown(VK_SHIFT, false);
    }
    orv::commscript::Device* device = nullptr;
};

TEST_F(MouseTest, AFinishedDragBecomesThePrimarySelection) {
    tty("cd /usr/local/bin now");
    mouse(WM_LBUTTONDOWN, 0, 0);
    mouse(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(primary(), "(none)") << "a click selects nothing, and offers nothing";
    // Columns 3 to 6 hold "/usr". The release at column 7 marks the end of the selection and its
    // cell is not included.
    mouse(WM_LBUTTONDOWN, 0, 3);
    SendMessage(control, WM_MOUSEMOVE, MK_LBUTTON, at(0, 7));
    EXPECT_EQ(primary(), "(none)") << "not while the button is held";
    mouse(WM_LBUTTONUP, 0, 7);
    EXPECT_EQ(primary(), "/usr\r\n");
}

TEST_F(MouseTest, ADoubleClickSelectsTheWordUnderThePointer) {
    tty("cd /usr/local/bin now\r\nnext");
    // Words end at blanks, not at slashes: the path fills columns 3 to 16, column 17 is blank and
    // "now" starts at 18.
    const struct {
        int16_t row, column;
        const char* selected;
    } cases[] = {
        {0, 8, "/usr/local/bin\r\n"},  // inside a word
        {0, 3, "/usr/local/bin\r\n"},  // on its first cell
        {0, 0, "cd\r\n"},              // at the row's start
        {0, 18, "now\r\n"},            // up to the row's end
        {1, 2, "next\r\n"},
    };
    for (const auto& c : cases) {
        // The platform sends press, release, double click, release.
        mouse(WM_LBUTTONDOWN, c.row, c.column);
        mouse(WM_LBUTTONUP, c.row, c.column);
        mouse(WM_LBUTTONDBLCLK, c.row, c.column);
        mouse(WM_LBUTTONUP, c.row, c.column);
        char text[64] = "";
        GETSELECTIONTEXT(control, text, sizeof text);
        EXPECT_EQ(std::string(text), c.selected) << c.column;
        EXPECT_EQ(primary(), c.selected) << c.column;
    }
    // Column 2 is the blank between "cd" and the path. The loop left "next" selected, so a length
    // of 0 also shows that the old selection is gone.
    mouse(WM_LBUTTONDOWN, 0, 2);
    mouse(WM_LBUTTONUP, 0, 2);
    mouse(WM_LBUTTONDBLCLK, 0, 2);
    EXPECT_EQ(GETSELECTIONLENGTH(control), 0) << "a blank is no word";
}

TEST_F(MouseTest, AMiddleClickPastesThePrimarySelectionToTheLine) {
    ASSERT_EQ(SETPORTOPEN(control, 1), 1);
    mouse(WM_MBUTTONUP, 0, 0);
    EXPECT_EQ(device->sent, "") << "no primary selection, nothing sent";
    SetPrimarySelection("ls -l\r\n");
    // Echo is off by default; with it on, the pasted text can be checked on the screen as well as
    // on the line.
    SETECHO(control, 1);
    mouse(WM_MBUTTONDOWN, 0, 0);
    EXPECT_EQ(device->sent, "") << "on the release";
    mouse(WM_MBUTTONUP, 0, 0);
    EXPECT_EQ(device->sent, "ls -l\r\n");
    EXPECT_EQ(row(0), "ls -l") << "echoed as a paste is";
    EXPECT_EQ(primary(), "ls -l\r\n") << "the selection stays";
}

TEST_F(MouseTest, TheWheelScrollsThreeLinesANotchAndAPageWithShift) {
    // The default is 0 scroll rows, which would leave the wheel nowhere to go. Sixty lines on 24
    // rows push out more than the 12 lines scrolled back below; a negative topLine looks into
    // them.
    SETSCROLLROWS(control, 100);
    for (int i = 0; i < 60; ++i) tty("line " + std::to_string(i) + "\r\n");
    ASSERT_EQ(obj->view.topLine, 0);
    wheel(WHEEL_DELTA);
    EXPECT_EQ(obj->view.topLine, -3);
    wheel(2 * WHEEL_DELTA);
    EXPECT_EQ(obj->view.topLine, -9);
    // The remainder is carried between messages: 60 and 60 make one notch of 120, and only then
    // does the view move by three lines.
    wheel(WHEEL_DELTA / 2);
    EXPECT_EQ(obj->view.topLine, -9) << "half a notch waits for the other half";
    wheel(WHEEL_DELTA / 2);
    EXPECT_EQ(obj->view.topLine, -12);
    // A page is the number of full rows in the view. From -12 that may reach beyond the last
    // allowed top line, hence the smaller of the two values.
    wheel(-WHEEL_DELTA, true);
    EXPECT_EQ(obj->view.topLine, std::min<int16_t>(static_cast<int16_t>(-12 + obj->view.fullRows), lastTopLine(obj)))
        << "a page down with Shift";
    wheel(-10 * WHEEL_DELTA);
    EXPECT_EQ(obj->view.topLine, lastTopLine(obj)) << "never past the screen's last row";
    // A hundred notches ask for 300 lines, more than the 100 scroll rows, so the limit decides
    // where the view stops.
    wheel(100 * WHEEL_DELTA);
    EXPECT_EQ(obj->view.topLine, -obj->screen.scrollRows) << "never past the oldest line";
}

TEST_F(MouseTest, WithNothingToScrollTheWheelLeavesTheView) {
    wheel(WHEEL_DELTA);
    EXPECT_EQ(obj->view.topLine, 0);
}

}  // namespace
