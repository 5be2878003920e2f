// The ANSI, VT52 and VT100 emulations, one table each, in the case format of
// emulation_cases.h, plus the repaint rule and the emulation dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "emulation_cases.h"
#include "support/scripted_device.h"
#include "terminal/render.h"
#include "terminal_fixture.h"

using orvobj::CommObject, orvobj::emAnsi, orvobj::emNone, orvobj::emTty, orvobj::emVt100;
using orvobj::emVt52, orvobj::errTxFull, orvobj::paletteColor;

using namespace std::string_literals;

namespace {

std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// The control's port is a scripted device, whose far side reads what was replied.
class ScriptedLineTest : public TerminalTest {
protected:
    static constexpr int16_t kPort = 7;
    void SetUp() override {
        TerminalTest::SetUp();
        device = orv::commscript::install(kPort);
        ASSERT_EQ(SETPORT(control, kPort), kPort);
    }
    void TearDown() override {
        TerminalTest::TearDown();
        orv::commscript::removeAll();
    }
    void openPort() { ASSERT_EQ(SETPORTOPEN(control, 1), 1) << CommOpenErrorText(); }

    orv::commscript::Device* device = nullptr;
};

class EmulationTable : public ScriptedLineTest,
                       public ::testing::WithParamInterface<std::pair<int16_t, EmulationCase>> {
protected:
    void start(int16_t emulation, const StartState& s) {
        CommObject* o = object();
        ASSERT_EQ(SETCOLUMNS(control, s.columns), 1);
        ASSERT_EQ(SETROWS(control, s.rows), 1);
        ASSERT_EQ(SETSCROLLROWS(control, s.scrollRows), 0);
        SETEMULATION(control, emTty);
        print(s.text);
        if (s.cursorRow >= 0) SETCURSORROW(control, s.cursorRow);
        if (s.cursorColumn >= 0) SETCURSORCOLUMN(control, s.cursorColumn);
        SETCOLOR(control, s.color);
        SETEMULATION(control, emulation);
        if (s.portOpen) openPort();
        ASSERT_EQ(o->port.portOpen, s.portOpen ? 1 : 0);
    }

    void run(int16_t emulation, const EmulationCase& c) {
        start(emulation, c.start);
        for (const Block& b : c.blocks) {
            if (b.emulation >= 0) SETEMULATION(control, b.emulation);
            print(b.bytes);
        }
        CommObject* o = object();
        ASSERT_NE(o, nullptr);
        for (int16_t r = 0; r < o->screen.rows; ++r) {
            auto listed = std::find_if(c.rows.begin(), c.rows.end(), [r](const RowText& t) { return t.row == r; });
            EXPECT_EQ(printable(rowText(r)), printable(listed == c.rows.end() ? "" : listed->text))
                << "screen row " << r;
        }
        for (const RowText& t : c.rows)
            if (t.row < 0) {
                EXPECT_EQ(printable(rowText(t.row)), printable(t.text)) << "scroll-back line " << t.row;
            }
        for (const CellAttr& a : c.attrs)
            EXPECT_EQ(int{attrAt(a.row, a.column)}, int{a.attr}) << "attribute of cell " << a.row << "," << a.column;
        EXPECT_EQ(o->screen.cursorRow, c.cursorRow) << "cursor row";
        EXPECT_EQ(o->screen.cursorColumn, c.cursorColumn) << "cursor column";
        EXPECT_EQ(printable(device->sent), printable(c.reply)) << "reply";
        if (c.color >= 0) {
            EXPECT_EQ(o->screen.color, c.color) << "color";
        }
        EXPECT_EQ(o->terminal.escapeLength, c.escapeLength) << "open sequence";
    }
};

TEST_P(EmulationTable, Case) { run(GetParam().first, GetParam().second); }

const std::string kBlockOf10 = "xxxxxxxxxx\r\nxxxxxxxxxx\r\nxxxxxxxxxx";

const EmulationCase kAnsiCases[] = {
    // Erase in display
    {.name = "EraseScreenPushesAllRowsIntoScrollBack",
     .start = {.text = "one\r\ntwo", .color = 0x1C, .scrollRows = 100},
     .blocks = {{"\033[2J"}},
     .rows = {{-24, "one"}, {-23, "two"}, {-1, ""}},
     .attrs = {{0, 0, 0x1C}, {23, 79, 0x1C}},
     .cursorRow = 0,
     .cursorColumn = 0},
    {.name = "EraseToCursorLeavesTheCursorCell",
     .start = {.text = kBlockOf10},
     .blocks = {{"\033[3;6H\033[1J"}},
     .rows = {{2, "     xxxxx"}},
     .cursorRow = 2,
     .cursorColumn = 5},
    {.name = "EraseFromCursorByDefault",
     .start = {.text = kBlockOf10, .cursorRow = 1, .cursorColumn = 4},
     .blocks = {{"\033[J"}},
     .rows = {{0, "xxxxxxxxxx"}, {1, "xxxx"}},
     .cursorRow = 1,
     .cursorColumn = 4},
    {.name = "OnlyTheByteBeforeTheFinalSelects",
     .start = {.text = "abc", .scrollRows = 5},
     .blocks = {{"\033[12J"}},
     .rows = {{-5, "abc"}},
     .cursorRow = 0,
     .cursorColumn = 0},
    {.name = "EscapeThenFinalIsTheBareCommand",
     .start = {.text = kBlockOf10, .cursorRow = 2, .cursorColumn = 3},
     .blocks = {{"\033J\033A\033H"}},
     .rows = {{0, "xxxxxxxxxx"}, {1, "xxxxxxxxxx"}, {2, "xxx"}},
     .cursorRow = 0,
     .cursorColumn = 0},
    // Erase in line
    {.name = "EraseLineVariants",
     .start = {.text = "abcdef\r\nabcdef\r\nabcdef"},
     .blocks = {{"\033[1;4H\033[K\033[2;4H\033[1K\033[3;4H\033[2K"}},
     .rows = {{0, "abc"}, {1, "   def"}},
     .cursorRow = 2,
     .cursorColumn = 0},
    // Cursor position
    {.name = "HomeWithoutParameters",
     .start = {.cursorRow = 7, .cursorColumn = 7},
     .blocks = {{"\033[H"}},
     .cursorRow = 0,
     .cursorColumn = 0},
    {.name = "HomeWithEmptyParameters",
     .start = {.cursorRow = 7, .cursorColumn = 7},
     .blocks = {{"\033[;H"}},
     .cursorRow = 0,
     .cursorColumn = 0},
    {.name = "PositionIsOneBased", .blocks = {{"\033[5;10H"}}, .cursorRow = 4, .cursorColumn = 9},
    {.name = "PositionWithF", .blocks = {{"\033[5;10f"}}, .cursorRow = 4, .cursorColumn = 9},
    {.name = "RowOnlyGoesToFirstColumn",
     .start = {.cursorColumn = 30},
     .blocks = {{"\033[3H"}},
     .cursorRow = 2,
     .cursorColumn = 0},
    {.name = "RowOffScreenIsIgnored",
     .start = {.cursorRow = 3, .cursorColumn = 4},
     .blocks = {{"\033[30;1H"}},
     .cursorRow = 3,
     .cursorColumn = 4},
    {.name = "ColumnOffScreenIsIgnored",
     .start = {.cursorRow = 3, .cursorColumn = 4},
     .blocks = {{"\033[5;81H"}},
     .cursorRow = 3,
     .cursorColumn = 4},
    {.name = "LastCellIsReachable", .blocks = {{"\033[24;80H"}}, .cursorRow = 23, .cursorColumn = 79},
    {.name = "WrappedSixteenBitRowIsIgnored",
     .start = {.cursorRow = 3, .cursorColumn = 4},
     .blocks = {{"\033[65535;1H"}},
     .cursorRow = 3,
     .cursorColumn = 4},
    // Cursor movement
    {.name = "UpByCount", .start = {.cursorRow = 5}, .blocks = {{"\033[3A"}}, .cursorRow = 2, .cursorColumn = 0},
    {.name = "ZeroCountDoesNotMove",
     .start = {.cursorRow = 5, .cursorColumn = 5},
     .blocks = {{"\033[0A\033[0B\033[0C\033[0D"}},
     .cursorRow = 5,
     .cursorColumn = 5},
    {.name = "MissingCountMovesOne",
     .start = {.cursorRow = 5, .cursorColumn = 5},
     .blocks = {{"\033[A\033[C\033[C"}},
     .cursorRow = 4,
     .cursorColumn = 7},
    {.name = "MovesStopAtTheEdges",
     .start = {.cursorRow = 5, .cursorColumn = 5},
     .blocks = {{"\033[99A\033[99D"}},
     .cursorRow = 0,
     .cursorColumn = 0},
    {.name = "MovesStopAtTheFarEdges",
     .start = {.cursorRow = 5, .cursorColumn = 5},
     .blocks = {{"\033[99B\033[99C"}},
     .cursorRow = 23,
     .cursorColumn = 79},
    {.name = "CountsWrapAtSixteenBits",
     .start = {.cursorRow = 5},
     .blocks = {{"\033[65537A"}},
     .cursorRow = 4,
     .cursorColumn = 0},
    {.name = "NegativeSixteenBitCountsStayOnScreen",
     .start = {.cursorRow = 5, .cursorColumn = 5},
     .blocks = {{"\033[40000A\033[40000D"}},
     .cursorRow = 23,
     .cursorColumn = 79},
    {.name = "NegativeSixteenBitCountsStayOnScreenDownwards",
     .start = {.cursorRow = 5, .cursorColumn = 5},
     .blocks = {{"\033[40000B\033[40000C"}},
     .cursorRow = 0,
     .cursorColumn = 0},
    // Save and restore
    {.name = "SaveAndRestore",
     .start = {.cursorRow = 3, .cursorColumn = 7},
     .blocks = {{"\033[s\033[H\033[u"}},
     .cursorRow = 3,
     .cursorColumn = 7},
    {.name = "RestoreClampsIntoTheScreen",
     .start = {.cursorRow = 20, .cursorColumn = 70},
     .blocks = {{"\033[s"}, {"\033[1;1H"}},
     .cursorRow = 0,
     .cursorColumn = 0},
    // Graphic rendition
    {.name = "BrightRedOnBlueThenReverseThenReset",
     .blocks = {{"\033[1;31;44mA\033[7mB\033[mC"}},
     .rows = {{0, "ABC"}},
     .attrs = {{0, 0, 0x1C}, {0, 1, 0xC1}, {0, 2, 0x07}},
     .cursorRow = 0,
     .cursorColumn = 3,
     .color = 7},
    {.name = "ConcealedKeepsSharedForegroundBits",
     .blocks = {{"\033[1;31;44m\033[8m"}},
     .cursorRow = 0,
     .cursorColumn = 0,
     .color = 0x10},
    {.name = "BrightBackgroundSurvivesColourChanges",
     .start = {.color = 0x87},
     .blocks = {{"\033[32mA\033[41mB"}},
     .rows = {{0, "AB"}},
     .attrs = {{0, 0, 0x82}, {0, 1, 0xC2}},
     .cursorRow = 0,
     .cursorColumn = 2,
     .color = 0xC2},
    {.name = "UnderlineIsBright", .blocks = {{"\033[4;34m"}}, .cursorRow = 0, .cursorColumn = 0, .color = 0x09},
    {.name = "EmptyParameterIsReset",
     .start = {.color = 0x1C},
     .blocks = {{"\033[;1m"}},
     .cursorRow = 0,
     .cursorColumn = 0,
     .color = 0x0F},
    {.name = "UnknownParametersChangeNothing",
     .start = {.color = 0x1C},
     .blocks = {{"\033[5;38;39;48;49;90m"}},
     .cursorRow = 0,
     .cursorColumn = 0,
     .color = 0x1C},
    {.name = "ColourMapForegrounds",
     .blocks = {{"\033[30mK\033[31mR\033[32mG\033[33mY\033[34mB\033[35mM\033[36mC\033[37mW"}},
     .rows = {{0, "KRGYBMCW"}},
     .attrs = {{0, 0, 0}, {0, 1, 4}, {0, 2, 2}, {0, 3, 6}, {0, 4, 1}, {0, 5, 5}, {0, 6, 3}, {0, 7, 7}},
     .cursorRow = 0,
     .cursorColumn = 8},
    {.name = "ColourMapBackgrounds",
     .blocks = {{"\033[43mY\033[46mC"}},
     .rows = {{0, "YC"}},
     .attrs = {{0, 0, 0x67}, {0, 1, 0x37}},
     .cursorRow = 0,
     .cursorColumn = 2},
    // Device status reports
    {.name = "PositionReportAtHome", .blocks = {{"\033[6n"}}, .cursorRow = 0, .cursorColumn = 0, .reply = "\033[1;1R"},
    {.name = "PositionReportIsOneBased",
     .start = {.cursorRow = 9, .cursorColumn = 19},
     .blocks = {{"\033[6n"}},
     .cursorRow = 9,
     .cursorColumn = 19,
     .reply = "\033[10;20R"},
    {.name = "StatusReport", .blocks = {{"\033[5n"}}, .cursorRow = 0, .cursorColumn = 0, .reply = "\033[0n"},
    {.name = "OtherReportsAnswerTheAttributes",
     .blocks = {{"\033[n\033[0n"}},
     .cursorRow = 0,
     .cursorColumn = 0,
     .reply = "\033[1;2;c\033[1;2;c"},
    {.name = "ReportCarriesNoByteOfTheRequest",
     .start = {.cursorRow = 1, .cursorColumn = 2},
     .blocks = {{"\033[X\x01Z;99;6n"}},
     .cursorRow = 1,
     .cursorColumn = 2,
     .reply = "\033[2;3R"},
    {.name = "NoReportWhilePortClosed",
     .start = {.portOpen = false},
     .blocks = {{"\033[6n\033[5n\033[n"}},
     .cursorRow = 0,
     .cursorColumn = 0},
    {.name = "ReplyIsNeitherShownNorCaptured",
     .blocks = {{"a\033[6nb"}},
     .rows = {{0, "ab"}},
     .cursorRow = 0,
     .cursorColumn = 2,
     .reply = "\033[1;2R"},
    // Sequences split between blocks
    {.name = "EscapeAtEndOfBlockClearsOnce",
     .start = {.text = "one", .scrollRows = 10},
     .blocks = {{"x\033"}, {"[2J"}},
     .rows = {{-10, "onex"}, {-9, ""}},
     .cursorRow = 0,
     .cursorColumn = 0},
    {.name = "ParametersSplitThreeWays", .blocks = {{"\033[1"}, {"0;2"}, {"0H"}}, .cursorRow = 9, .cursorColumn = 19},
    {.name = "ColourSplitMidText",
     .blocks = {{"ab\033[3"}, {"1mcd"}},
     .rows = {{0, "abcd"}},
     .attrs = {{0, 1, 7}, {0, 2, 4}},
     .cursorRow = 0,
     .cursorColumn = 4},
    {.name = "OpenSequenceWaits",
     .blocks = {{"ab\033[1;3"}},
     .rows = {{0, "ab"}},
     .cursorRow = 0,
     .cursorColumn = 2,
     .escapeLength = 5},
    // Sequences that only end
    {.name = "ModeSetEndsAtH", .blocks = {{"\033[?25hok"}}, .rows = {{0, "ok"}}, .cursorRow = 0, .cursorColumn = 2},
    {.name = "ScrollRegionEndsAtR",
     .start = {.cursorRow = 4},
     .blocks = {{"\033[1;24rok"}},
     .rows = {{4, "ok"}},
     .cursorRow = 4,
     .cursorColumn = 2},
    {.name = "ByteAfterEscapeIsNotExamined",
     .blocks = {{"\0337hello"}},
     .rows = {{0, "ello"}},
     .cursorRow = 0,
     .cursorColumn = 4},
    {.name = "NulEndsASequence",
     .start = {.cursorRow = 5},
     .blocks = {{"\033[3\0Aok"s}},
     .rows = {{5, "Aok"}},
     .cursorRow = 5,
     .cursorColumn = 3},
    // The 20-byte buffer
    {.name = "NineteenByteSequenceRuns",
     .blocks = {{"\033[1;1;1;1;1;1;1;31m"}},
     .cursorRow = 0,
     .cursorColumn = 0,
     .color = 0x0C},
    {.name = "TwentyByteSequenceIsDropped",
     .blocks = {{"\033[1;1;1;1;1;1;1;031mok"}},
     .rows = {{0, "ok"}},
     .attrs = {{0, 0, 7}},
     .cursorRow = 0,
     .cursorColumn = 2,
     .color = 7},
    {.name = "OverlongSplitSequenceIsDropped",
     .blocks = {{"\033[1;1;1;1;1;1"}, {";1;031mok"}},
     .rows = {{0, "ok"}},
     .cursorRow = 0,
     .cursorColumn = 2,
     .color = 7},
    {.name = "BlockWithoutFinalThatWouldOverflowIsDiscarded",
     .start = {.cursorRow = 5},
     .blocks = {{"\033[1234567890123456789012345"}, {"Ahello"}},
     .rows = {{4, "hello"}},
     .cursorRow = 4,
     .cursorColumn = 5},
    {.name = "TextInsideAnOpenSequenceIsNotShown",
     .blocks = {{"\033[cxyz"}, {"w m"}},
     .cursorRow = 0,
     .cursorColumn = 0},
    // Line drawing is the VT100's alone
    {.name = "ShiftOutChangesNothing",
     .blocks = {{"\x0elqqk\x0f"}},
     .rows = {{0, "lqqk"}},
     .cursorRow = 0,
     .cursorColumn = 4},
};

const EmulationCase kVt52Cases[] = {
    {.name = "DirectAddress", .blocks = {{"\033Y%*"}}, .cursorRow = 5, .cursorColumn = 10},
    {.name = "DirectAddressClampsIntoTheScreen", .blocks = {{"\033Y\x7e\x7e"}}, .cursorRow = 23, .cursorColumn = 79},
    {.name = "DirectAddressSignedBytesGiveZero",
     .start = {.cursorRow = 5, .cursorColumn = 5},
     .blocks = {{"\033Y\x80\xff"}},
     .cursorRow = 0,
     .cursorColumn = 0},
    {.name = "DirectAddressBelowSpaceGivesZero",
     .start = {.cursorRow = 5, .cursorColumn = 5},
     .blocks = {{"\033Y\x1f\x01"}},
     .cursorRow = 0,
     .cursorColumn = 0},
    {.name = "DirectAddressSplitAfterRow",
     .blocks = {{"\033Y%"}, {"*ok"}},
     .rows = {{5, "          ok"}},
     .cursorRow = 5,
     .cursorColumn = 12},
    {.name = "DirectAddressSplitEveryByte",
     .blocks = {{"\033"}, {"Y"}, {"!"}, {"\"ok"}},
     .rows = {{1, "  ok"}},
     .cursorRow = 1,
     .cursorColumn = 4},
    {.name = "DirectAddressOpen", .blocks = {{"\033Y%"}}, .cursorRow = 0, .cursorColumn = 0, .escapeLength = 3},
    {.name = "EscapeAloneThenUp",
     .start = {.cursorRow = 5},
     .blocks = {{"\033"}, {"A"}},
     .cursorRow = 4,
     .cursorColumn = 0},
    {.name = "UpAtTopAndRightAtLastColumnChangeNothing",
     .start = {.cursorColumn = 79},
     .blocks = {{"\033A\033C"}},
     .cursorRow = 0,
     .cursorColumn = 79},
    {.name = "ReverseLineFeedDoesNotScroll",
     .start = {.text = "top", .cursorColumn = 1},
     .blocks = {{"\033I"}},
     .rows = {{0, "top"}},
     .cursorRow = 0,
     .cursorColumn = 1},
    {.name = "MovesAndHome",
     .start = {.cursorRow = 5, .cursorColumn = 5},
     .blocks = {{"\033B\033B\033D\033C\033C"}},
     .cursorRow = 7,
     .cursorColumn = 6},
    {.name = "DownAndLeftStopAtEdges",
     .start = {.cursorRow = 23},
     .blocks = {{"\033B\033D"}},
     .cursorRow = 23,
     .cursorColumn = 0},
    {.name = "Home",
     .start = {.cursorRow = 5, .cursorColumn = 5},
     .blocks = {{"\033H"}},
     .cursorRow = 0,
     .cursorColumn = 0},
    {.name = "EraseScreenKeepsTheScrollBack",
     .start = {.text = kBlockOf10, .cursorRow = 1, .cursorColumn = 2, .color = 0x20, .scrollRows = 10},
     .blocks = {{"\033J"}},
     .rows = {{0, "xxxxxxxxxx"}, {1, "xx"}, {-1, ""}},
     .attrs = {{1, 2, 0x20}, {1, 1, 7}, {23, 79, 0x20}},
     .cursorRow = 1,
     .cursorColumn = 2},
    {.name = "EraseLine",
     .start = {.text = kBlockOf10, .cursorRow = 1, .cursorColumn = 2},
     .blocks = {{"\033K"}},
     .rows = {{0, "xxxxxxxxxx"}, {1, "xx"}, {2, "xxxxxxxxxx"}},
     .cursorRow = 1,
     .cursorColumn = 2},
    {.name = "UnknownCommandsAreConsumed",
     .blocks = {{"\033Z\033F\033=ok"}},
     .rows = {{0, "ok"}},
     .cursorRow = 0,
     .cursorColumn = 2},
    {.name = "BracketIsAnUnknownCommand",
     .blocks = {{"\033[2J"}},
     .rows = {{0, "2J"}},
     .cursorRow = 0,
     .cursorColumn = 2},
    {.name = "NoReports", .blocks = {{"\033[6n"}}, .rows = {{0, "6n"}}, .cursorRow = 0, .cursorColumn = 2},
};

const EmulationCase kVt100Cases[] = {
    {.name = "DesignatorThenText",
     .blocks = {{"\033(Bhello"}},
     .rows = {{0, "hello"}},
     .cursorRow = 0,
     .cursorColumn = 5},
    {.name = "DesignatorSplit",
     .blocks = {{"\033("}, {"Bhello"}},
     .rows = {{0, "hello"}},
     .cursorRow = 0,
     .cursorColumn = 5},
    {.name = "DesignatorSplitEveryByte",
     .blocks = {{"\033"}, {")"}, {"0"}, {"ok"}},
     .rows = {{0, "ok"}},
     .cursorRow = 0,
     .cursorColumn = 2},
    {.name = "DesignatorOpen", .blocks = {{"\033#"}}, .cursorRow = 0, .cursorColumn = 0, .escapeLength = 2},
    {.name = "LineAttributeChangesNothing",
     .start = {.text = "abc"},
     .blocks = {{"\033#8"}},
     .rows = {{0, "abc"}},
     .cursorRow = 0,
     .cursorColumn = 3},
    {.name = "OtherPairDiscardsTheRestOfTheBlock",
     .blocks = {{"ab\0337hidden"}, {"shown"}},
     .rows = {{0, "abshown"}},
     .cursorRow = 0,
     .cursorColumn = 7},
    {.name = "OtherPairSplitDiscardsTheNextBlock",
     .blocks = {{"ab\033"}, {"Mhidden"}, {"shown"}},
     .rows = {{0, "abshown"}},
     .cursorRow = 0,
     .cursorColumn = 7},
    {.name = "AttributesRequestCollectsTheText",
     .blocks = {{"\033[cxyz"}},
     .cursorRow = 0,
     .cursorColumn = 0,
     .escapeLength = 6},
    {.name = "AttributesRequestEndsAtTheNextFinal",
     .start = {.color = 0x1C},
     .blocks = {{"\033[cxyz"}, {"w mok"}},
     .rows = {{0, "ok"}},
     .cursorRow = 0,
     .cursorColumn = 2,
     .color = 7},
    {.name = "ScrollRegionAndModeEnd",
     .blocks = {{"\033[1;24r\033[?7lok"}},
     .rows = {{0, "ok"}},
     .cursorRow = 0,
     .cursorColumn = 2},
    {.name = "LineDrawingLetters",
     .blocks = {{"\x0elqqkxjmz\x0fq"}},
     .rows = {{0, "\xd9\xd9\xd9\xd9\xd9\xd9\xd9zq"}},
     .cursorRow = 0,
     .cursorColumn = 9},
    {.name = "LineDrawingSplitAcrossBlocks",
     .blocks = {{"\x0el"}, {"q"}, {"\x0fk"}},
     .rows = {{0, "\xd9\xd9k"}},
     .cursorRow = 0,
     .cursorColumn = 3},
    {.name = "BracketAfterResetIsText",
     .blocks = {{"\033[0m[OK]"}},
     .rows = {{0, "[OK]"}},
     .cursorRow = 0,
     .cursorColumn = 4},
    {.name = "AnsiCommandsWork",
     .start = {.text = "abc", .scrollRows = 3},
     .blocks = {{"\033[2J\033[5;5H\033[1;32mG\033[6n"}},
     .rows = {{-3, "abc"}, {4, "    G"}},
     .attrs = {{4, 4, 0x0A}},
     .cursorRow = 4,
     .cursorColumn = 5,
     .reply = "\033[5;6R"},
    {.name = "BracketedOverflowIsDropped",
     .blocks = {{"\033[1;1;1;1;1;1;1;031mok"}},
     .rows = {{0, "ok"}},
     .cursorRow = 0,
     .cursorColumn = 2,
     .color = 7},
    // Only the ESC stays held, so the next block's first byte is taken as the kind.
    {.name = "BracketedOverflowKeepsOnlyTheEscape",
     .start = {.cursorRow = 5},
     .blocks = {{"\033[1234567890123456789012345"}, {"Ahidden"}, {"ok"}},
     .rows = {{5, "ok"}},
     .cursorRow = 5,
     .cursorColumn = 2},
};

// Sequences and line drawing carried across changes between emulations.
const EmulationCase kSwitchCases[] = {
    {.name = "AnsiSequenceFinishedByVt100",
     .blocks = {{"\033[3"}, {"1mX", emVt100}},
     .rows = {{0, "X"}},
     .attrs = {{0, 0, 4}},
     .cursorRow = 0,
     .cursorColumn = 1},
    {.name = "Vt100SequenceFinishedByAnsi", .blocks = {{"\033[5;"}, {"5H", emAnsi}}, .cursorRow = 4, .cursorColumn = 4},
    {.name = "Vt52EscapeFinishedByAnsi",
     .blocks = {{"\033", emVt52}, {"[5;5H", emAnsi}},
     .cursorRow = 4,
     .cursorColumn = 4},
    {.name = "AnsiAddressFinishedByVt52",
     .blocks = {{"\033Y%", emAnsi}, {"*ok", emVt52}},
     .rows = {{5, "          ok"}},
     .cursorRow = 5,
     .cursorColumn = 12},
    {.name = "ShiftOutOutlivesTheChange",
     .blocks = {{"\x0eq"}, {"q\x0fq", emAnsi}},
     .rows = {{0, "\xd9\xd9q"}},
     .cursorRow = 0,
     .cursorColumn = 3},
    {.name = "TtyShowsTheOpenSequenceBytesAndKeepsItOpen",
     .blocks = {{"\033[", emAnsi}, {"ok", emTty}, {"1A", emAnsi}},
     .rows = {{0, "ok"}},
     .cursorRow = 0,
     .cursorColumn = 2},
    {.name = "NoEmulationIsHandledAsVt100",
     .blocks = {{"ab\0337hidden", emNone}, {"\033[2;2Hok"}},
     .rows = {{0, "ab"}, {1, " ok"}},
     .cursorRow = 1,
     .cursorColumn = 3},
};

template <size_t N>
std::vector<std::pair<int16_t, EmulationCase>> withEmulation(int16_t emulation, const EmulationCase (&cases)[N]) {
    std::vector<std::pair<int16_t, EmulationCase>> out;
    for (const EmulationCase& c : cases) out.emplace_back(emulation, c);
    return out;
}

std::string caseName(const ::testing::TestParamInfo<std::pair<int16_t, EmulationCase>>& info) {
    return info.param.second.name;
}

INSTANTIATE_TEST_SUITE_P(Ansi, EmulationTable, ::testing::ValuesIn(withEmulation(emAnsi, kAnsiCases)), caseName);
INSTANTIATE_TEST_SUITE_P(Vt52, EmulationTable, ::testing::ValuesIn(withEmulation(emVt52, kVt52Cases)), caseName);
INSTANTIATE_TEST_SUITE_P(Vt100, EmulationTable, ::testing::ValuesIn(withEmulation(emVt100, kVt100Cases)), caseName);
INSTANTIATE_TEST_SUITE_P(Switch, EmulationTable, ::testing::ValuesIn(withEmulation(emVt100, kSwitchCases)), caseName);

// What becomes of a reply the port cannot take whole, and of the send latch when the
// port takes it.
TEST_F(ScriptedLineTest, ReplyThatDoesNotFitIsReportedAsFullTransmitQueue) {
    SETOUTBUFFERSIZE(control, 16);  // the driver's smallest queue: two replies and a part
    device->holdTransmit = true;
    openPort();
    SETEMULATION(control, emAnsi);
    print("\033[6n\033[6n\033[6nok");
    EXPECT_EQ(orv::commscript::transmitQueued(device), 16u) << "the part that fitted is queued";
    bool reported = false;
    for (const orvtest::CommandRecord& r : orvtest::parentCommands()) reported |= r.code == errTxFull;
    EXPECT_TRUE(reported);
    EXPECT_EQ(rowText(0), "ok") << "the block goes on after the failed reply";
    EXPECT_EQ(object()->terminal.escapeLength, 0);
}

TEST_F(ScriptedLineTest, ReplyTakenByThePortRearmsTheSendLatch) {
    device->holdTransmit = true;
    openPort();
    SETEMULATION(control, emAnsi);
    object()->port.sendLatched = 1;
    print("\033[5n");
    EXPECT_EQ(orv::commscript::transmitQueued(device), 4u);
    EXPECT_EQ(object()->port.sendLatched, 0) << "the queue now holds more than the send threshold";
}

int32_t destroyOnTxFull(HWND control, int16_t, int16_t code) {
    if (code == errTxFull) DestroyWindow(control);
    return 0;
}

TEST_F(ScriptedLineTest, ClientMayDestroyTheControlOnAFailedReply) {
    SETOUTBUFFERSIZE(control, 16);
    device->holdTransmit = true;
    openPort();
    SETEMULATION(control, emAnsi);
    SETEVENTHANDLER(control, destroyOnTxFull);
    print("\033[6n\033[6n\033[6nmore text\033[5n\033[2J");
    EXPECT_FALSE(IsWindow(control));
    EXPECT_EQ(device->sent, "");
}

}  // namespace

namespace {

// The repaint rule: a changed row is drawn when the cursor leaves it and the cursor
// row once at the end of each call, so text written before a cursor jump is on the
// display.
struct RepaintCase {
    const char* name;
    int16_t emulation;
    std::string bytes;
    std::vector<RowText> drawn;  // rows whose text must have been drawn
};

void PrintTo(const RepaintCase& c, std::ostream* os) { *os << c.name; }

class RepaintRule : public TerminalTest, public ::testing::WithParamInterface<RepaintCase> {};

TEST_P(RepaintRule, RowsAreDrawn) {
    const RepaintCase& c = GetParam();
    SETEMULATION(control, c.emulation);
    orv::headless::clearDisplayList(control);
    print(c.bytes);
    int16_t h = object()->view.charHeight;
    ASSERT_GT(h, 0);
    for (const RowText& want : c.drawn) {
        bool found = false;
        for (const orv::DrawOp& op : orv::headless::displayList(control))
            if (op.kind == orv::DrawOp::Text && op.y == want.row * h && op.text.rfind(want.text, 0) == 0) found = true;
        EXPECT_TRUE(found) << "row " << want.row << " drawn with \"" << want.text << "\"";
    }
}

// Each case changes the row with a sequence (an erase) before the cursor leaves it.
const RepaintCase kRepaintCases[] = {
    {"AnsiPositionDrawsTheRowLeft", emAnsi, "abc\033[1;3H\033[1K\033[5;1H", {{0, "  c "}}},
    {"AnsiUpDrawsTheRowLeft", emAnsi, "\r\nabc\033[1;3H\033[2;3H\033[1K\033[A", {{1, "  c "}}},
    {"AnsiDownDrawsTheRowLeft", emAnsi, "abc\033[1;3H\033[1K\033[B", {{0, "  c "}}},
    {"AnsiRestoreDrawsTheRowLeft", emAnsi, "\033[5;1H\033[s\033[Habc\033[1;3H\033[1K\033[u", {{0, "  c "}}},
    {"AnsiEraseScreenRedrawsTheWindow", emAnsi, "\r\nabc\r\nabc\033[2;2H\033[J", {{2, "    "}}},
    {"AnsiEndOfCallDrawsTheCursorRow", emAnsi, "abc\033[1;3H\033[1K", {{0, "  c "}}},
    {"Vt52AddressDrawsTheRowLeft", emVt52, "abc\033D\033K\033Y$ ", {{0, "ab "}}},
    {"Vt52UpDrawsTheRowLeft", emVt52, "\r\nabc\033D\033K\033A", {{1, "ab "}}},
    {"Vt52HomeDrawsTheRowLeft", emVt52, "\r\nabc\033D\033K\033H", {{1, "ab "}}},
    {"Vt52EraseScreenRedrawsTheWindow", emVt52, "\r\nabc\r\nabc\033Y! \033J", {{2, "    "}}},
    {"Vt100PositionDrawsTheRowLeft", emVt100, "abc\033[1;3H\033[1K\033[5;1H\033(B", {{0, "  c "}}},
};

INSTANTIATE_TEST_SUITE_P(Emulations, RepaintRule, ::testing::ValuesIn(kRepaintCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No change is ever left undrawn: after every block, each row the window shows reads,
// on the display, as it stands in the grid. The display is rebuilt from the drawing
// operations: text at its cells, fills as blanks, scrolls moving the rows.
struct UndrawnCase {
    const char* name;
    int16_t emulation;
    std::vector<std::string> blocks;
};

void PrintTo(const UndrawnCase& c, std::ostream* os) { *os << c.name; }

class NothingLeftUndrawn : public TerminalTest, public ::testing::WithParamInterface<UndrawnCase> {
protected:
    std::vector<std::string> shown;  // the display, as rows of characters

    void replay(int16_t cw, int16_t ch) {
        for (const orv::DrawOp& op : orv::headless::displayList(control)) {
            if (op.kind == orv::DrawOp::Text) {
                size_t r = static_cast<size_t>(op.y / ch), c = static_cast<size_t>(op.x / cw);
                if (r < shown.size())
                    for (size_t i = 0; i < op.text.size() && c + i < shown[r].size(); ++i) shown[r][c + i] = op.text[i];
            } else if (op.kind == orv::DrawOp::Fill) {
                for (int16_t r = static_cast<int16_t>(op.rect.top / ch);
                     r * ch < op.rect.bottom && r < static_cast<int16_t>(shown.size()); ++r)
                    for (int16_t c = static_cast<int16_t>(op.rect.left / cw);
                         c * cw < op.rect.right && c < static_cast<int16_t>(shown[r].size()); ++c)
                        shown[r][c] = ' ';
            } else if (op.kind == orv::DrawOp::Scroll) {
                std::vector<std::string> moved = shown;
                int rows = static_cast<int>(shown.size()), by = op.dy / ch;
                for (int r = 0; r < rows; ++r)
                    if (r - by >= 0 && r - by < rows) moved[r] = shown[r - by];
                shown = moved;
            }
        }
        orv::headless::clearDisplayList(control);
    }
};

TEST_P(NothingLeftUndrawn, AfterEveryBlock) {
    const UndrawnCase& c = GetParam();
    SETEMULATION(control, c.emulation);
    CommObject* o = object();
    int16_t cw = o->view.charWidth, ch = o->view.charHeight;
    ASSERT_GT(cw, 0);
    ASSERT_GT(ch, 0);
    RECT client;
    GetClientRect(control, &client);
    int16_t visible = std::min<int16_t>(static_cast<int16_t>(client.bottom / ch), o->screen.rows);
    ASSERT_GT(visible, 4) << "the window shows rows";
    InvalidateRect(control, nullptr, FALSE);
    UpdateWindow(control);
    shown.assign(static_cast<size_t>(visible), std::string(static_cast<size_t>(o->screen.columns), ' '));
    replay(cw, ch);
    for (size_t b = 0; b < c.blocks.size(); ++b) {
        print(c.blocks[b]);
        replay(cw, ch);
        for (int16_t r = 0; r < visible; ++r) {
            std::string drawn = shown[static_cast<size_t>(r)];
            while (!drawn.empty() && drawn.back() == ' ') drawn.pop_back();
            EXPECT_EQ(printable(drawn), printable(rowText(r))) << "row " << r << " after block " << b;
        }
    }
}

const std::string kFortyLines = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}();

const UndrawnCase kUndrawnCases[] = {
    {"AnsiTextBetweenPositions", emAnsi, {"\033[3;5Habc\033[31mdef\033[7;1Hxyz", "\033[3;1Hq\033[0m\033[12;70Hend"}},
    {"AnsiEraseThenMoveAway", emAnsi, {"abcdef\r\nabcdef\033[1;3H\033[K\033[2;3H\033[1K\033[5;5H", "\033[2K\033[A"}},
    {"AnsiUpDownAndRestore", emAnsi, {"\033[10;1H\033[sone\033[3Atwo\033[2Bthree\033[u", "four\033[5Cfive\033[H"}},
    {"AnsiSplitSequences", emAnsi, {"ab\033[", "5;", "5Hcd\033", "[Aef", "\033[2J", "top\033[20;1Hbottom"}},
    {"AnsiBackspaceAndWrap",
     emAnsi,
     {"abc\b\b\033[2;1H" + std::string(85, 'w') + "\033[1;1H", "\033[24;1H" + kFortyLines}},
    {"AnsiScrollingLines", emAnsi, {kFortyLines, "\033[24;1Hlast\033[1;1Hfirst"}},
    {"AnsiEraseBelow", emAnsi, {kFortyLines + "\033[5;1Hkeep\033[J\033[3;3Hx"}},
    {"Vt52MovesAndAddress", emVt52, {"abc\033Adef\033Bghi\033Y%%jkl\033H", "mno\033K\033Y", "(*pqr\033J"}},
    {"Vt100DesignatorsAndLineDrawing", emVt100, {"ab\033(Bcd\x0eqqq\x0f\033[4;4Hef", "\033[Agh\033#8ij\033[10;1H"}},
    {"TtyLines", emTty, {"abc\rxy\b\bz", kFortyLines + "tail"}},
};

INSTANTIATE_TEST_SUITE_P(Emulations, NothingLeftUndrawn, ::testing::ValuesIn(kUndrawnCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A row is drawn as runs of equal attribute, each in its own colours, and the rest of
// the line is filled with the last run's background.
TEST_F(TerminalTest, RowIsDrawnInRunsOfEqualAttribute) {
    SETEMULATION(control, emAnsi);
    SendMessage(control, WM_SETFONT, CreateTerminalFont(16), 0);
    print("ab\033[31mcd\033[44m" + std::string(70, 'e') + "\033[0mf\033[42m" + std::string(5, 'g') + "\r\n");
    struct Run {
        std::string text;
        uint8_t attr;
    };
    const Run want[] = {{"ab", 0x07}, {"cd", 0x04}, {std::string(70, 'e'), 0x14}, {"f", 0x07}, {"ggggg", 0x27}};
    std::vector<orv::DrawOp> texts;
    for (const orv::DrawOp& op : orv::headless::displayList(control))
        if (op.kind == orv::DrawOp::Text && op.y == 0) texts.push_back(op);
    ASSERT_GE(texts.size(), std::size(want));
    // The last complete drawing of row 0 is its final one.
    std::vector<orv::DrawOp> last(texts.end() - std::size(want), texts.end());
    int16_t x = 0;
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(last[i].text, want[i].text);
        EXPECT_EQ(last[i].x, x);
        EXPECT_EQ(last[i].fg, paletteColor(want[i].attr & 0x0F));
        EXPECT_EQ(last[i].bg, paletteColor(want[i].attr >> 4));
        x = static_cast<int16_t>(x + 8 * want[i].text.size());
    }
}

}  // namespace
