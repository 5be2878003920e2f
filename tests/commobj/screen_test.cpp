// The grid: contents readers and their size rules, resizing, the scroll-back.
#include <cstring>
#include <deque>
#include <random>

#include "support/control_fixture.h"
#include "terminal/screen.h"

using orvobj::ResizeScreen;

using orvtest::ControlTest;

namespace {

std::string blankLines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\r\n";
    return s;
}

TEST_F(ControlTest, FreshScreenTextIsTwentyFourLineEnds) {
    EXPECT_EQ(GETCONTENTSLENGTH(control), 48);
    char buffer[64];
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(GETCONTENTS(control, buffer, 49), 48);
    EXPECT_EQ(std::string(buffer, 48), blankLines(24));
    EXPECT_EQ(buffer[48], 0);
    EXPECT_EQ(buffer[49], 'z');
}

// The reader stops before a line that would not leave room for the terminator and
// never writes past size - 1 plus the terminator.
TEST_F(ControlTest, ContentReadersRespectExactBufferSizes) {
    SETCONTENTS(control, "abc\r\nde", 7);  // rows "abc", "de", then 22 blank rows
    const struct {
        int32_t size;
        int32_t expected;
    } cases[] = {
        {1, 0},   {5, 0},   {6, 5},      {9, 5},      {10, 9},          {50, 49}, {52, 51},
        {53, 51}, {54, 53}, {65536, 53}, {70000, 53}, {-65536 + 10, 9},  // a negative size counts by its low 16 bits
    };
    for (const auto& c : cases) {
        std::vector<char> buffer(static_cast<size_t>(std::max(c.size, 64)) + 8, 'z');
        int32_t n = GETCONTENTS(control, buffer.data(), c.size);
        EXPECT_EQ(n, c.expected) << "size " << c.size;
        EXPECT_EQ(buffer[static_cast<size_t>(n)], 0) << "terminator, size " << c.size;
        EXPECT_EQ(buffer[static_cast<size_t>(n) + 1], 'z') << "wrote past the terminator, size " << c.size;
    }
    char untouched = 'z';
    EXPECT_EQ(GETCONTENTS(control, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'z');
    EXPECT_EQ(contents().substr(0, 9), "abc\r\nde\r\n");
}

TEST_F(ControlTest, ResizeKeepsTheTopRowsAndClampsTheCursor) {
    SETCONTENTS(control, "top\r\n", 5);
    for (int i = 1; i < 24; ++i) TERMINALPRINTSTRING(control, ("row" + std::to_string(i) + "\r\n").c_str());
    // The last line feed scrolled: row 0 now holds "row1".
    EXPECT_EQ(row(0), "row1");
    EXPECT_EQ(SETROWS(control, 25), 1);
    EXPECT_EQ(GETROWS(control), 25);
    EXPECT_EQ(row(22), "row23");
    EXPECT_EQ(row(24), "");
    SETCURSORROW(control, 20);
    EXPECT_EQ(SETROWS(control, 10), 1);
    EXPECT_EQ(GETCURSORROW(control), 9);
    EXPECT_EQ(row(9), "row10");
    EXPECT_EQ(GETCONTENTSLENGTH(control), 10 * 2 + 4 * 9 + 5);
    EXPECT_EQ(SETCOLUMNS(control, 3), 1);
    EXPECT_EQ(row(0), "row");
}

TEST_F(ControlTest, ResizeRefusesSizesItCannotHold) {
    obj->selection.selStartRow = 2;
    obj->selection.selEndRow = 3;
    obj->selection.anchorColumn = 4;
    const struct {
        int16_t columns, rows;
        bool clearsSelection;
    } refused[] = {
        {0, 24, false}, {80, -3, false}, {300, 300, false}, {200, 200, true}, {32767, 2, true}, {-1, -1, false},
    };
    for (const auto& c : refused) {
        obj->selection.selEndRow = 3;
        EXPECT_EQ(ResizeScreen(obj, c.columns, c.rows), 0) << c.columns << " x " << c.rows;
        EXPECT_EQ(GETCOLUMNS(control), 80);
        EXPECT_EQ(GETROWS(control), 24);
        EXPECT_EQ(obj->selection.selEndRow, c.clearsSelection ? 0 : 3) << c.columns << " x " << c.rows;
    }
    // The same size is no change but still clears the selection.
    obj->selection.selEndRow = 3;
    EXPECT_EQ(SETROWS(control, 24), 1);
    EXPECT_EQ(obj->selection.selEndRow, 0);
    // A screen that fits but whose scroll-back would not is refused too.
    ASSERT_EQ(SETSCROLLROWS(control, 800), 0);
    EXPECT_EQ(SETCOLUMNS(control, 41), 0);
    EXPECT_EQ(GETCOLUMNS(control), 80);
    EXPECT_EQ(SETCURSORROW(control, 100), 23);
    EXPECT_EQ(SETCURSORCOLUMN(control, -5), 0);
}

TEST_F(ControlTest, SettingScrollRowsEmptiesItUnlessUnchanged) {
    ASSERT_EQ(SETSCROLLROWS(control, 10), 0);
    EXPECT_EQ(GETSCROLLCONTENTS(control, nullptr, 0), 0);
    std::string fresh = scrollContents();
    EXPECT_EQ(fresh, "");
    tty("keep me\f");
    EXPECT_EQ(scrollContents(), "keep me\r\n" + blankLines(9));
    EXPECT_EQ(SETSCROLLROWS(control, 10), 0);
    EXPECT_EQ(scrollContents(), "keep me\r\n" + blankLines(9));
    EXPECT_EQ(SETSCROLLROWS(control, 12), 0);
    EXPECT_EQ(scrollContents(), "");
    EXPECT_EQ(SETSCROLLROWS(control, -1), -1);
    EXPECT_EQ(SETSCROLLROWS(control, 820), -1);  // 820 x 80 bytes exceed one 64 KB block
    EXPECT_EQ(GETSCROLLROWS(control), 12);
}

TEST_F(ControlTest, FormFeedPushesTheTopRowsIntoAShortScrollBack) {
    SETSCROLLROWS(control, 10);
    for (int i = 0; i < 24; ++i) {
        TERMINALPRINTSTRING(control, ("line" + std::to_string(i)).c_str());
        if (i < 23) TERMINALPRINTSTRING(control, "\r\n");
    }
    tty("\f");
    for (int r = -10; r <= -1; ++r) EXPECT_EQ(row(static_cast<int16_t>(r)), "line" + std::to_string(r + 10));
    EXPECT_EQ(contents(), blankLines(24));
    EXPECT_EQ(GETCURSORROW(control), 0);
}

// The scroll-back against a plain model over many pushes, resizes included.
TEST_F(ControlTest, ScrollBackMatchesAModelOverManyLines) {
    SETSCROLLROWS(control, 7);
    SETROWS(control, 5);
    std::deque<std::string> model(7, "");
    std::deque<std::string> screen(5, "");
    std::mt19937 rng(7);
    int cursor = 0;
    for (int i = 0; i < 300; ++i) {
        std::string text = "L" + std::to_string(i) + std::string(rng() % 20, 'x');
        tty(text + "\r\n");
        screen[static_cast<size_t>(cursor)] = text;
        if (cursor == 4) {
            model.pop_front();
            model.push_back(screen.front());
            screen.pop_front();
            screen.push_back("");
        } else {
            ++cursor;
        }
        if (i == 150) {
            ASSERT_EQ(SETCOLUMNS(control, 60), 1);  // copies the ring in order
        }
    }
    for (int r = -7; r < 0; ++r) EXPECT_EQ(row(static_cast<int16_t>(r)), model[static_cast<size_t>(r + 7)]) << r;
    std::string expected;
    for (const std::string& line : model) expected += line + "\r\n";
    EXPECT_EQ(scrollContents(), expected);
}

// 819 full lines of 80 make more text than 16 bits can count.
TEST_F(ControlTest, LongScrollBackTextIsCutAtWholeLines) {
    ASSERT_EQ(SETSCROLLROWS(control, 819), 0);
    std::string line(80, 'y');
    for (int i = 0; i < 819 + 24; ++i) tty(line);
    EXPECT_EQ(GETSCROLLCONTENTSLENGTH(control), 65535) << "saturates instead of wrapping";
    std::vector<char> buffer(70000, 'z');
    int32_t n = GETSCROLLCONTENTS(control, buffer.data(), 70000);
    EXPECT_EQ(n, 799 * 82) << "whole lines only, within 65535 bytes with the terminator";
    EXPECT_EQ(buffer[static_cast<size_t>(n)], 0);
    EXPECT_EQ(buffer[static_cast<size_t>(n) + 1], 'z');
}

TEST_F(ControlTest, ScrollBackTextSkipsLeadingBlankLines) {
    SETSCROLLROWS(control, 5);
    tty("one\r\n\r\ntwo\f");
    EXPECT_EQ(GETSCROLLCONTENTSLENGTH(control), static_cast<int32_t>(scrollContents().size()));
    EXPECT_EQ(scrollContents(), "one\r\n\r\ntwo\r\n\r\n\r\n");
    // A buffer too small for the next line stops before it.
    char buffer[8];
    EXPECT_EQ(GETSCROLLCONTENTS(control, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "one\r\n\r\n");
}

// Pushing rows into the scroll-back moves the selection with them.
TEST_F(ControlTest, SelectionMovesWithScrolledText) {
    SETSCROLLROWS(control, 3);
    obj->selection.selStartRow = 1;
    obj->selection.selEndRow = 2;
    obj->selection.anchorRow = 2;
    tty(std::string(23, '\n') + "\n\n");
    EXPECT_EQ(obj->selection.selStartRow, -1);
    EXPECT_EQ(obj->selection.selEndRow, 0);
    tty("\f");
    EXPECT_EQ(obj->selection.selStartRow, -3) << "not below the oldest scroll-back line";
    EXPECT_EQ(obj->selection.anchorRow, -3);
    SETSCROLLROWS(control, 1);
    EXPECT_GE(obj->selection.selStartRow, -1) << "a shrunk scroll-back must not leave rows outside it";
}

TEST_F(ControlTest, SetContentsClearsThenPrints) {
    SETSCROLLROWS(control, 2);
    tty("old");
    SETCOLOR(control, 0x1E);
    SETCONTENTS(control, "new", 3);
    EXPECT_EQ(row(-2), "old");
    EXPECT_EQ(row(0), "new");
    EXPECT_EQ(obj->screen.screenAttrs[5], 0x1E) << "blanked in the colour in force";
    EXPECT_EQ(GETCURSORCOLUMN(control), 3);
    SETCONTENTS(control, "ignored", 0);
    EXPECT_EQ(row(0), "");
}

}  // namespace
