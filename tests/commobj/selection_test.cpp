// Selection by mouse and by offsets, its text, the hit test and the clipboard copy.
#include <cstring>
#include <string>

#include "support/control_fixture.h"
#include "support/scripted_device.h"
#include "terminal/selection.h"

using orvobj::Cell, orvobj::HitTest, orvobj::InSelection, orvobj::SetSelection;

using orvtest::ControlTest;

namespace {

class SelectionTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        SETAUTOSIZE(control, 0);
        SETEMULATION(control, 1);
        MoveWindow(control, 0, 0, 640, 384, FALSE);
    }
    void useFixedPitch() { SendMessage(control, WM_SETFONT, CreateTerminalFont(16), FALSE); }
    void press(int16_t x, int16_t y, bool shift = false) {
        SendMessage(control, WM_LBUTTONDOWN, MK_LBUTTON | (shift ? MK_SHIFT : 0),
                    MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
    }
    void move(int16_t x, int16_t y) {
        SendMessage(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
    }
    void release(int16_t x, int16_t y) {
        SendMessage(control, WM_LBUTTONUP, 0, MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
    }
    void drag(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
        press(x0, y0);
        move(x1, y1);
        release(x1, y1);
    }
    std::string selectionText(int32_t size = 4096) {
        std::string s(static_cast<size_t>(size) + 8, '\xAA');
        int32_t n = GETSELECTIONTEXT(control, s.data(), size);
        EXPECT_EQ(s[static_cast<size_t>(n)], 0);
        EXPECT_EQ(s[static_cast<size_t>(n) + 1], '\xAA') << "wrote past the terminator";
        s.resize(static_cast<size_t>(n));
        return s;
    }
    void putRow(int16_t r, const std::string& text) {
        SETCURSORROW(control, r);
        SETCURSORCOLUMN(control, 0);
        tty(text);
    }
};

TEST_F(SelectionTest, OffsetsOfADragEitherWay) {
    useFixedPitch();
    // Left edges of cells: a point on the left edge of a cell hits that cell.
    drag(5 * 8, 2 * 16 + 8, 10 * 8, 4 * 16 + 8);
    EXPECT_EQ(GETSELECTIONSTART(control), 165);
    EXPECT_EQ(GETSELECTIONLENGTH(control), 165);
    drag(10 * 8, 4 * 16 + 8, 5 * 8, 2 * 16 + 8);
    EXPECT_EQ(GETSELECTIONSTART(control), 165);
    EXPECT_EQ(GETSELECTIONLENGTH(control), 165);
    EXPECT_EQ(obj->selection.anchorRow, 4) << "the press fixes the anchor";
    EXPECT_EQ(obj->selection.anchorColumn, 10);
}

TEST_F(SelectionTest, FixedPitchDragFromMiddleToMiddleSelectsTheCellsAfterThePress) {
    useFixedPitch();
    putRow(0, "0123456789");
    press(3 * 8 + 4, 8);
    move(7 * 8 + 4, 8);
    for (int16_t c = 0; c < 10; ++c) EXPECT_EQ(InSelection(obj, 0, c), c >= 4 && c <= 7) << "column " << c;
    release(7 * 8 + 4, 8);
    EXPECT_EQ(selectionText(), "4567\r\n");
}

// The system font is proportional: i is half a cell wide and m one and a half, so
// the estimate from the cell width must be corrected by the row's extents.
TEST_F(SelectionTest, HitTestFollowsProportionalExtents) {
    putRow(0, "iiiimmmm");
    putRow(1, "mmmm");
    ASSERT_EQ(obj->view.charWidth, 8);
    const struct {
        int16_t x, y, row, column;
    } cases[] = {
        {0, 0, 0, 0},   {2, 0, 0, 1},  {16, 0, 0, 4},   {20, 0, 0, 5}, {40, 0, 0, 6},   {100, 0, 0, 13},
        {30, 16, 1, 2}, {0, 16, 1, 0}, {639, 0, 0, 79}, {-5, 0, 0, 0}, {0, 500, 23, 0}, {0, -40, 0, 0},
    };
    for (const auto& c : cases) {
        Cell cell = HitTest(obj, c.x, c.y);
        EXPECT_EQ(cell.row, c.row) << "x " << c.x << " y " << c.y;
        EXPECT_EQ(cell.column, c.column) << "x " << c.x << " y " << c.y;
    }
    // Below the screen in the scroll-back view, rows count from the top line.
    SETSCROLLROWS(control, 10);
    SendMessage(control, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(HitTest(obj, 0, 16).row, -9);
}

TEST_F(SelectionTest, ShiftClickKeepsTheAnchor) {
    useFixedPitch();
    drag(2 * 8, 1 * 16, 6 * 8, 1 * 16);
    press(9 * 8, 3 * 16, true);
    release(9 * 8, 3 * 16);
    EXPECT_EQ(GETSELECTIONSTART(control), 82);
    EXPECT_EQ(GETSELECTIONLENGTH(control), 3 * 80 + 9 - 82);
    press(0, 0, true);
    release(0, 0);
    EXPECT_EQ(GETSELECTIONSTART(control), 0) << "a shift-click before the anchor moves the start";
    EXPECT_EQ(GETSELECTIONLENGTH(control), 82);
}

TEST_F(SelectionTest, MouseTakesFocusAndCaptureOnlyWhileHeld) {
    useFixedPitch();
    EXPECT_NE(GetFocus(), control);
    move(40, 40);
    EXPECT_EQ(GETSELECTIONLENGTH(control), 0) << "moves without the capture select nothing";
    press(8, 0);
    EXPECT_EQ(GetFocus(), control);
    EXPECT_EQ(obj->view.hasFocus, 1);
    EXPECT_EQ(GetCapture(), control);
    EXPECT_EQ(obj->selection.mouseDown, 1);
    move(800, 0);  // outside the window: clamped to the last column
    EXPECT_EQ(GETSELECTIONLENGTH(control), 79 - 1);
    release(800, 0);
    EXPECT_EQ(GetCapture(), 0);
    EXPECT_EQ(obj->selection.mouseDown, 0);
    move(0, 100);
    EXPECT_EQ(GETSELECTIONLENGTH(control), 78) << "after the release the selection stays";
}

TEST_F(SelectionTest, SelectionTextTrimsAndEndsEveryLine) {
    putRow(0, "hello world");
    putRow(1, "second   ");
    putRow(2, "third line");
    const struct {
        Cell start, end;
        std::string text;
    } cases[] = {
        {{0, 2}, {0, 7}, "llo w\r\n"},  {{0, 12}, {0, 20}, "\r\n"}, {{0, 6}, {2, 5}, "world\r\nsecond\r\nthird\r\n"},
        {{1, 0}, {1, 9}, "second\r\n"}, {{0, 3}, {0, 3}, "\r\n"},   {{1, 8}, {2, 0}, "\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SetSelection(obj, c.start, c.end);
        EXPECT_EQ(selectionText(), c.text) << "from " << c.start.row << "," << c.start.column;
    }
}

TEST_F(SelectionTest, SelectionTextStopsBeforeALineThatDoesNotFit) {
    putRow(0, "abc");
    putRow(1, "de");
    SetSelection(obj, Cell{0, 0}, Cell{1, 80});
    const struct {
        int32_t size;
        std::string text;
    } cases[] = {
        {1, ""}, {5, ""}, {6, "abc\r\n"}, {9, "abc\r\n"}, {10, "abc\r\nde\r\n"}, {70000, "abc\r\nde\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(selectionText(c.size), c.text) << "size " << c.size;
    char untouched = 'z';
    EXPECT_EQ(GETSELECTIONTEXT(control, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'z');
}

TEST_F(SelectionTest, OffsetExportsCheckTheirRange) {
    EXPECT_EQ(SETSELECTIONSTART(control, 1920), -1);
    EXPECT_EQ(SETSELECTIONSTART(control, -1), -1);
    EXPECT_EQ(GETSELECTIONSTART(control), 0) << "a refused start changes nothing";
    EXPECT_EQ(SETSELECTIONSTART(control, 1919), 0);
    EXPECT_EQ(obj->selection.selStartRow, 23);
    EXPECT_EQ(obj->selection.selStartColumn, 79);
    EXPECT_EQ(obj->selection.anchorRow, 23);
    EXPECT_EQ(GETSELECTIONLENGTH(control), 0);

    EXPECT_EQ(SETSELECTIONSTART(control, 100), 0);
    EXPECT_EQ(SETSELECTIONLENGTH(control, 50), 0);
    EXPECT_EQ(GETSELECTIONSTART(control), 100);
    EXPECT_EQ(GETSELECTIONLENGTH(control), 50);
    EXPECT_EQ(obj->selection.selEndRow, 1);
    EXPECT_EQ(obj->selection.selEndColumn, 70);
    EXPECT_EQ(SETSELECTIONLENGTH(control, -1), 0);
    EXPECT_EQ(GETSELECTIONLENGTH(control), 50) << "a negative length changes nothing";
    EXPECT_EQ(SETSELECTIONLENGTH(control, 1819), 0) << "the end may be the last cell";
    EXPECT_EQ(SETSELECTIONLENGTH(control, 1820), -1) << "an end below the last row is refused";
    EXPECT_EQ(GETSELECTIONLENGTH(control), 1819);
}

// Scroll-back cells have negative offsets, found by floor division.
TEST_F(SelectionTest, SelectionMovedIntoTheScrollBackKeepsItsText) {
    SETSCROLLROWS(control, 10);
    putRow(0, "alpha");
    putRow(1, "beta");
    putRow(2, "gamma");
    SetSelection(obj, Cell{0, 0}, Cell{2, 5});
    std::string before = selectionText();
    SETCURSORROW(control, 23);
    tty("\n\n\n");
    EXPECT_EQ(obj->selection.selStartRow, -3);
    EXPECT_EQ(obj->selection.selEndRow, -1);
    EXPECT_EQ(selectionText(), before);
    EXPECT_EQ(before, "alpha\r\nbeta\r\ngamma\r\n");
    EXPECT_EQ(GETSELECTIONSTART(control), -240);
    EXPECT_EQ(GETSELECTIONLENGTH(control), 165);
}

TEST_F(SelectionTest, CopyPutsTheTextOnTheClipboard) {
    putRow(0, "hello world");
    SetSelection(obj, Cell{0, 0}, Cell{0, 5});
    EXPECT_EQ(COPYSELECTIONTOCLIPBOARD(control), 1);
    EXPECT_EQ(orv::headless::clipboard(), "hello\r\n");

    // While another window holds the clipboard open, nothing changes.
    ASSERT_TRUE(OpenClipboard(top));
    SetSelection(obj, Cell{0, 6}, Cell{0, 11});
    EXPECT_EQ(COPYSELECTIONTOCLIPBOARD(control), 0);
    CloseClipboard();
    EXPECT_EQ(orv::headless::clipboard(), "hello\r\n");
    EXPECT_EQ(COPYSELECTIONTOCLIPBOARD(control), 1);
    EXPECT_EQ(orv::headless::clipboard(), "world\r\n");
}

TEST_F(SelectionTest, SelectionExportsOnAForeignWindowDoNothing) {
    char buffer[8] = "zzzzzzz";
    EXPECT_EQ(GETSELECTIONSTART(top), 0);
    EXPECT_EQ(GETSELECTIONLENGTH(top), 0);
    EXPECT_EQ(SETSELECTIONSTART(top, 5000), 0);
    EXPECT_EQ(GETSELECTIONTEXT(top, buffer, 8), 0);
    EXPECT_EQ(buffer[0], 'z');
    EXPECT_EQ(COPYSELECTIONTOCLIPBOARD(top), 0);
}

}  // namespace

namespace {

// Pasting to a port on the scripted device.
class PasteTest : public SelectionTest {
protected:
    void SetUp() override {
        SelectionTest::SetUp();
        device = orv::commscript::install(3);
        SETPORT(control, 3);
    }
    void TearDown() override {
        orv::commscript::removeAll();
        SelectionTest::TearDown();
    }
    void putOnClipboard(const char* text) {
        ASSERT_TRUE(OpenClipboard(top));
        EmptyClipboard();
        SetClipboardText(text);
        CloseClipboard();
    }
    orv::commscript::Device* device = nullptr;
};

TEST_F(PasteTest, PastedTextGoesOutOnceAndLeavesTheClipboard) {
    ASSERT_EQ(SETPORTOPEN(control, 1), 1);
    putOnClipboard("ATZ\r\n");
    EXPECT_EQ(PASTECLIPBOARD(control), 1);
    EXPECT_EQ(device->sent, "ATZ\r\n");
    EXPECT_EQ(orv::headless::clipboard(), "");
    EXPECT_EQ(PASTECLIPBOARD(control), 0) << "nothing left to paste";
    EXPECT_EQ(device->sent, "ATZ\r\n");
    EXPECT_EQ(row(0), "") << "without echo nothing is printed";
}

TEST_F(PasteTest, CopiedSelectionPastesBackWithCrLf) {
    ASSERT_EQ(SETPORTOPEN(control, 1), 1);
    putRow(0, "login: guest   ");
    putRow(1, "password");
    SetSelection(obj, Cell{0, 7}, Cell{1, 4});
    ASSERT_EQ(COPYSELECTIONTOCLIPBOARD(control), 1);
    SETECHO(control, 1);
    SETCURSORROW(control, 5);
    SETCURSORCOLUMN(control, 0);
    EXPECT_EQ(PASTECLIPBOARD(control), 1);
    EXPECT_EQ(device->sent, "guest\r\npass\r\n");
    EXPECT_EQ(row(5), "guest") << "echo prints what is pasted";
    EXPECT_EQ(row(6), "pass");
}

TEST_F(PasteTest, WithoutAPortOrTextNothingIsSent) {
    putOnClipboard("dir\r\n");
    EXPECT_EQ(PASTECLIPBOARD(control), 1) << "the text is taken with the port closed";
    EXPECT_EQ(orv::headless::clipboard(), "");
    EXPECT_EQ(device->sent, "");

    ASSERT_EQ(SETPORTOPEN(control, 1), 1);
    EXPECT_EQ(PASTECLIPBOARD(control), 0) << "an empty clipboard";
    putOnClipboard("dir\r\n");
    ASSERT_TRUE(OpenClipboard(top));
    EXPECT_EQ(PASTECLIPBOARD(control), 0) << "the clipboard is held open by another window";
    CloseClipboard();
    EXPECT_EQ(orv::headless::clipboard(), "dir\r\n");
    EXPECT_EQ(device->sent, "");
    EXPECT_EQ(PASTECLIPBOARD(top), 0) << "not a control";
}

}  // namespace
