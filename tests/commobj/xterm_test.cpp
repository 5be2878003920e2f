// Emulation 5 against libvterm's own screen layer: streams captured from real programs
// and short sequences go to both, and after every chunk the data path would hand over,
// each cell and the cursor must agree. Then what only the control does: colours in
// sixteen, the scroll-back, answers, capture, the ZMODEM detector, keys, and the size.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "orvplat/runtime_services.h"
#include "support/control_fixture.h"
#include "support/scripted_device.h"
#include "terminal/screen.h"
#include "terminal/selection.h"
#include "terminal/xterm.h"
#include "terminal/zmodem_detect.h"
#include "xterm_reference.h"

using orvobj::Cell, orvobj::DownloadStarter, orvobj::SelectionText, orvobj::SetSelection;
using orvobj::rowAttrs, orvobj::rowChars, orvobj::setAutomaticDownloadHooks;
using orvobj::TransferWaiter, orvobj::findCommObject, orvobj::library, orvobj::printToTerminal;
using orvobj::xtermBrokenInvariant, orvobj::xtermPasteBracket;

namespace {

using orvtest::VtermReference;

constexpr size_t kChunk = 79;  // what the receive loop reads at most at once

std::string readData(const std::string& name) {
    std::ifstream in(std::string(ORV_TEST_DATA_DIR) + "/xterm/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class XtermTest : public orvtest::ControlTest {
protected:
    static constexpr int16_t kPort = 7;
    void SetUp() override {
        ControlTest::SetUp();
        useXterm(80, 24);
    }
    void TearDown() override {
        ControlTest::TearDown();
        orv::commscript::removeAll();
    }
    // Emulation 5 in a window of exactly columns x rows cells.
    void useXterm(int16_t columns, int16_t rows) {
        SETAUTOSIZE(control, 0);
        SETEMULATION(control, 5);
        obj = findCommObject(control);
        MoveWindow(control, 0, 0, static_cast<int16_t>(columns * obj->view.charWidth),
                   static_cast<int16_t>(rows * obj->view.charHeight), FALSE);
        ASSERT_EQ(obj->screen.columns, columns);
        ASSERT_EQ(obj->screen.rows, rows);
    }
    void openScriptedPort() {
        device = orv::commscript::install(kPort);
        ASSERT_EQ(SETPORT(control, kPort), kPort);
        ASSERT_EQ(SETPORTOPEN(control, 1), 1) << CommOpenErrorText();
    }
    void print(const std::string& bytes) {
        printToTerminal(control, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int16_t>(bytes.size()));
    }

    // Cells where the control and the reference differ, with the first one described.
    int differingCells(const VtermReference& ref, std::string* first) const {
        int n = 0;
        for (int r = 0; r < ref.rows(); ++r)
            for (int c = 0; c < ref.columns(); ++c) {
                uint8_t want = ref.expectedByte(r, c), got = rowChars(obj, static_cast<int16_t>(r))[c];
                if (want == got) continue;
                if (n++ == 0) {
                    std::ostringstream s;
                    s << "row " << r << " column " << c << ": want 0x" << std::hex << int{want} << " got 0x" << int{got}
                      << "\n  control: " << row(static_cast<int16_t>(r));
                    *first = s.str();
                }
            }
        return n;
    }

    // Feeds both in the data path's chunks; the first chunk after which they differ.
    void expectSameAsReference(const std::string& stream, const std::string& what) {
        VtermReference ref(obj->screen.rows, obj->screen.columns);
        for (size_t at = 0; at < stream.size(); at += kChunk) {
            size_t n = std::min(kChunk, stream.size() - at);
            ref.feed(reinterpret_cast<const uint8_t*>(stream.data() + at), n);
            print(stream.substr(at, n));
            std::string first;
            int differing = differingCells(ref, &first);
            VTermPos cursor = ref.cursor();
            ASSERT_EQ(differing, 0) << what << " after byte " << at + n << ": " << first;
            ASSERT_EQ(obj->screen.cursorRow, cursor.row) << what << " after byte " << at + n;
            ASSERT_EQ(obj->screen.cursorColumn, cursor.col) << what << " after byte " << at + n;
            ASSERT_EQ(xtermBrokenInvariant(obj), nullptr) << what << " after byte " << at + n;
        }
    }

    orv::commscript::Device* device = nullptr;
};

// --- Captured programs, 80 x 24 ---

class CapturedStream : public XtermTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CapturedStream, EveryChunkLeavesTheScreenOfTheReference) {
    std::string stream = readData(std::string(GetParam()) + ".bin");
    ASSERT_GT(stream.size(), 500u) << "the capture is missing";
    expectSameAsReference(stream, GetParam());
}

// Reads of any length, as a pty hands them over: every split of a UTF-8 character or
// a sequence must give the same screen.
TEST_P(CapturedStream, ChunksOfAnyLengthLeaveTheSameScreen) {
    std::string stream = readData(std::string(GetParam()) + ".bin");
    VtermReference ref(obj->screen.rows, obj->screen.columns);
    uint32_t seed = 12345;
    for (size_t at = 0; at < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        size_t n = std::min<size_t>(1 + (seed >> 16) % kChunk, stream.size() - at);
        ref.feed(reinterpret_cast<const uint8_t*>(stream.data() + at), n);
        print(stream.substr(at, n));
        at += n;
        std::string first;
        ASSERT_EQ(differingCells(ref, &first), 0) << GetParam() << " after byte " << at << ": " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, CapturedStream,
                         ::testing::Values("vim", "less", "top", "htop", "mc", "dialog", "tmux", "vttest1", "vttest2"),
                         [](const auto& info) { return std::string(info.param); });

// --- Sequences the terminfo entry promises, one rule each ---

struct SequenceCase {
    const char* name;
    const char* bytes;
};

const SequenceCase kSequences[] = {
    {"ScrollRegionAndIndex", "\033[2J\033[5;10r\033[10;1Hone\n\ntwo\nthree\033[r\033[1;1Htop"},
    {"OriginMode", "\033[2J\033[5;10r\033[?6h\033[1;1Hin\033[20;1Hlow\033[?6l\033[1;1Hout\033[r"},
    {"ReverseIndexAtTheTop", "\033[2Jfirst\r\nsecond\033[H\033M\033Mnew"},
    {"TabStopsSetAndCleared", "\033[3g\033[1;5H\033H\033[1;20H\033H\033[1;1Ha\tb\tc\033[2;1H\033[0g\tx"},
    {"InsertAndDeleteLines", "\033[2J1\r\n2\r\n3\r\n4\r\n5\033[2;1H\033[2L\033[5;1H\033[1M"},
    {"InsertDeleteEraseCharacters", "abcdefghij\033[1;3H\033[2@XY\033[1;8H\033[3P\033[1;2H\033[2X"},
    {"RepeatCharacter", "\033[1;1H=\033[10b|\033[b"},
    {"AbsoluteColumnAndRow", "\033[2J\033[30Gc\033[12dr\033[5`p"},
    {"SaveRestoreBothForms", "\033[3;3H\0337\033[10;10Hx\0338a\033[5;5H\033[sb\033[20;1H\033[uc"},
    {"DeferredWrapAtTheLastColumn", "\033[1;75H0123456789\033[3;80HZ\rY"},
    {"AutoWrapOff", "\033[?7l\033[1;75H0123456789\033[?7h"},
    {"AlternateScreen1049", "main text\033[?1049h\033[2Jalt\033[?1049lback"},
    {"AlternateScreen47And1047", "one\033[?47halt47\033[?47l two\033[?1047halt1047\033[?1047l three"},
    {"SpecialGraphicsG0", "\033(0lqqk\r\nx  x\r\nmqqj\033(B ok"},
    {"SpecialGraphicsG1ShiftOut", "\033)0\x0elqk\x0f plain \x0ex\x0f"},
    {"OscTitleAndDcsSwallowed", "a\033]0;a title\007b\033]2;other\033\\c\033P1$r0m\033\\d"},
    {"Utf8AndReplacement", "caf\xc3\xa9 \xe2\x94\x80\xe2\x94\x82 \xe2\x82\xac \xe4\xb8\xad\xe6\x96\x87 \xff\xfe end"},
    {"UnknownSequencesDoNotRunIntoText", "\033[?9999h\033[>4;2m\033[=5uA\033#3B\033[1 qC"},
    {"BracketedPasteAndCursorModes", "\033[?2004h\033[?1h\033=text\033[?2004l\033[?1l\033>"},
    {"ClearingAndColours", "\033[41m\033[2J\033[38;5;196mred\033[48;2;0;0;128mblue\033[0m\033[K\033[1J\033[2K"},
    {"EscapeSequencesWithIntermediates", "\033(0q\033(B\033 Fa\033#8\033[H\033)0\x0eq\x0f\033%Gb\033 \r\nc"},
    {"ControlsInsideSequences", "ab\033[2;1\rH\033[5;5\x18Hx\033[3;3\nHy\033[4\033[5;9Hz\033[1\x1a;1Hw"},
    {"DeviceQueriesShowNothing", "a\033[c\033[>c\033[5n\033[6n\033[?6n\033[18tb"},
};

class Sequences : public XtermTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(Sequences, SameScreenAsTheReference) { expectSameAsReference(GetParam().bytes, GetParam().name); }

INSTANTIATE_TEST_SUITE_P(Xterm, Sequences, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XtermTest, StreamSplitAtEveryByteGivesTheSameScreen) {
    std::string stream;
    for (const SequenceCase& c : kSequences) stream += c.bytes;
    VtermReference ref(24, 80);
    for (char b : stream) {
        ref.feed(reinterpret_cast<const uint8_t*>(&b), 1);
        print(std::string(1, b));
    }
    std::string first;
    EXPECT_EQ(differingCells(ref, &first), 0) << first;
}

TEST_F(XtermTest, CharactersCutBetweenReadsAreWhole) {
    for (const char* piece : {"ab\xc3", "\xbc \xe2", "\x86", "\x92 \xe2\x94", "\x80!"}) print(piece);
    EXPECT_EQ(row(0), "ab\x81 \x1a \xc4!");
}

// libvterm 0.1.4 keeps 16 parameters and writes past them when given more; a host
// must not be able to do that.
TEST_F(XtermTest, SequencesWithTooManyParametersAreDropped) {
    print("a\033[" + std::string(40, ';') + "mb\033[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18H" + "c" +
          "\033[3;4H\033[" + std::string(200, '1') + "Cd");
    EXPECT_EQ(row(0), "abc");
    EXPECT_EQ(row(2), "   d") << "an overlong sequence is dropped whole";
    // Also when it opens inside an unfinished string, or after an ESC that was none.
    print("\033]0;title\033[" + std::string(30, ';') + "me");
    EXPECT_EQ(row(2), "   de");
    print("\033\xa1[" + std::string(30, ';') + "m\033  [" + std::string(30, ';') + "mf");
    // ESC SP SP [ is a whole (unknown) escape sequence: what follows is text.
    EXPECT_EQ(row(2).substr(5), "\xfe[" + std::string(30, ';') + "m" + std::string(30, ';') + "mf");
    EXPECT_EQ(xtermBrokenInvariant(obj), nullptr);
    // A count beyond five digits drops the sequence; a repeat is held to the screen.
    print("\033[H\033[2J\033[1234567890Cg\033[99999b");
    // Before any character there is nothing to repeat (libvterm would for ever).
    XtermTest::TearDown();
    XtermTest::SetUp();
    print("\033[5b\033[bx\033[3b");
    EXPECT_EQ(row(0), "xxxx");
    // A repeat in another form, or a sequence with a byte from 0x80 up, is none.
    print(
        "\033[2 b\033[?2b\033[2\x94"
        "b");
    EXPECT_EQ(row(0),
              "xxxx\xfe"
              "b")
        << row(1) << "|" << obj->screen.cursorRow << "," << obj->screen.cursorColumn;
    print("\033[H\033[2J\033[1234567890Cg\033[99999b");
    // libvterm repeats within the line.
    EXPECT_EQ(row(0), std::string(80, 'g'));
    EXPECT_EQ(row(1), "");
}

// libvterm 0.1.4 gives a C1 control written in UTF-8 a width of -1: the cursor would go
// left of the screen and the next character overwrite the one before.
TEST_F(XtermTest, Utf8C1ControlsShowAsTheReplacementMark) {
    print("a\xc2\x94z\xc2");
    print("\x9b!");
    EXPECT_EQ(row(0), "a\xfez\xfe!");
    EXPECT_EQ(obj->screen.cursorColumn, 5);
    EXPECT_EQ(xtermBrokenInvariant(obj), nullptr);
}

// The fuzz target led libvterm 0.1.4 to put its cursor left of the screen with these
// reads (characters of no width after odd designations); the cursor is put back.
TEST_F(XtermTest, CursorNeverLeavesTheScreen) {
    useXterm(33, 33);
    const std::string reads[] = {
        std::string(" P\030\013@\033[?1049h\033[22;0;0t\033[1;24r\033[4l", 33),
        std::string("\033[24;1H\033(B\033[m\033[37xterm\007\033>\015\342\224\214<\342\224\200", 33),
        std::string("\033[lllllllllllllllllllllllllllll30", 33),
        std::string("m", 1),
        std::string("\033(B\033[m\033[37xterm\007\033>\015\342\224\214<\342\224\302\033[llll P\030\013@\033[?1049h\033 "
                    "      \342\224\377\377\377)   ",
                    62),
        std::string("      \342\224\202\015\012\342\224\202         \001\000b\220", 27),
    };
    for (const std::string& r : reads) {
        print(r);
        ASSERT_EQ(xtermBrokenInvariant(obj), nullptr);
    }
    print("x");
    EXPECT_EQ(xtermBrokenInvariant(obj), nullptr);
}

// libvterm 0.1.4 put its cursor at column -1 for good after a status report on a
// screen of one column.
TEST_F(XtermTest, OneColumnScreenKeepsTheCursor) {
    openScriptedPort();
    useXterm(1, 4);
    print("abc\033[0%m\033[6n\033[3;1H   \033[1;1Hz");
    EXPECT_EQ(xtermBrokenInvariant(obj), nullptr);
    EXPECT_EQ(row(0), "z");
}

// libvterm 0.1.4 resizes only the main screen's line records: a taller screen while the
// alternate one was shown overran them.
TEST_F(XtermTest, AlternateScreenSurvivesResizes) {
    print("main\033[?1049h\033[5;20r\033[24;1Halt\n\n");
    for (int16_t rows : {6, 40, 3, 33}) {
        MoveWindow(control, 0, 0, static_cast<int16_t>(30 * obj->view.charWidth),
                   static_cast<int16_t>(rows * obj->view.charHeight), FALSE);
        print("\033[" + std::to_string(rows) + ";1Hline\n\033M\033[L\033[M");
        ASSERT_EQ(xtermBrokenInvariant(obj), nullptr) << rows;
    }
    print("\033[?1049l");
    EXPECT_EQ(row(0), "main");
}

TEST_F(XtermTest, StringsAreNotShown) {
    print("a\033]0;secret title\007b\033_apc text\033\\c\033^pm text\033\\d\033Pdcs text\033\\e");
    EXPECT_EQ(row(0), "abcde");
}

// --- Colours in sixteen ---

struct ColorCase {
    const char* sgr;
    uint8_t attribute;
};

TEST_F(XtermTest, ColoursBecomeTheNearestOfTheSixteen) {
    const ColorCase cases[] = {
        {"", 0x07},                         // default grey on black
        {"31", 0x04},                       // ANSI red is index 4
        {"91", 0x0C},                       // bright red
        {"44", 0x17},                       // blue background
        {"1;32", 0x0A},                     // bold shows bright
        {"4", 0x0F},                        // underline too, as the ANSI emulation shows it
        {"7", 0x70},                        // reverse swaps
        {"1;7;34", 0x90},                   // bright blue becomes the background
        {"38;5;196", 0x0C},                 // cube red
        {"38;5;21", 0x09},                  // cube blue
        {"38;5;244", 0x08},                 // a middle grey
        {"38;5;252", 0x07},                 // a light grey
        {"38;2;250;250;250", 0x0F},         // near white
        {"38;2;0;0;120", 0x01},             // dark blue
        {"48;2;0;128;128;38;5;226", 0x3E},  // cyan background, yellow text
        {"31;39", 0x07},                    // back to the default foreground
        {"44;49", 0x07},                    // and background
    };
    for (const ColorCase& c : cases) {
        print(std::string("\033[0m\033[H\033[") + c.sgr + "mX");
        EXPECT_EQ(rowAttrs(obj, 0)[0], c.attribute) << "SGR " << c.sgr;
        EXPECT_EQ(row(0), "X") << c.sgr;
    }
}

TEST_F(XtermTest, EraseTakesTheBackgroundButNotReverse) {
    print("\033[44;7m\033[2J");
    EXPECT_EQ(rowAttrs(obj, 5)[5], 0x17);
}

// --- The control's own parts ---

TEST_F(XtermTest, LinesLeavingTheMainScreenGoIntoTheScrollBack) {
    SETSCROLLROWS(control, 50);
    for (int i = 1; i <= 30; ++i) print("line " + std::to_string(i) + "\r\n");
    EXPECT_EQ(row(-1), "line 7");
    EXPECT_EQ(row(-6), "line 2");
    EXPECT_EQ(row(0), "line 8");
    // A scroll region below the top row, and the alternate screen, keep the scroll-back.
    print("\033[5;20r\033[20;1H\n\n\n\033[r\033[?1049h\033[24;1H\n\n\n\033[?1049l");
    EXPECT_EQ(row(-1), "line 7");
    EXPECT_EQ(row(0), "line 8") << "the main screen is back as it was left";
}

TEST_F(XtermTest, AnswersGoToTheLine) {
    openScriptedPort();
    print("\033[5;10H\033[6n\033[c\033[5n");
    EXPECT_EQ(device->sent, "\033[5;10R\033[?1;2c\033[0n");
    EXPECT_EQ(row(4), "") << "the queries show nothing";
}

TEST_F(XtermTest, StandardCaptureGetsTheTextWithoutSequences) {
    std::string path = ::testing::TempDir() + "xterm_capture.txt";
    std::remove(path.c_str());
    SETCAPTUREMODE(control, 0);
    ASSERT_EQ(SETCAPTUREFILENAME(control, path.c_str()), 1);
    print("\033[1;31mred\033[0m \xe2\x94\x80 ok\r\n\033]0;title\007next\r\n");
    SETCAPTUREFILENAME(control, nullptr);
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "red \xC4 ok\r\nnext\r\n");
}

TEST_F(XtermTest, ScriptLookupSeesTheShownText) {
    std::strncpy(obj->modem.scriptLookup, "login:", sizeof obj->modem.scriptLookup);
    obj->modem.scriptBusy = 1;
    print("log\033[32min:");
    EXPECT_NE(obj->modem.scriptFound, 0);
}

struct Downloads {
    static int& count() {
        static int n = 0;
        return n;
    }
    static int16_t start(HWND, const char*) { return static_cast<int16_t>(++count()); }
};

TEST_F(XtermTest, ZmodemStartPatternStartsOneDownload) {
    DownloadStarter start = library().startDownload;
    TransferWaiter wait = library().waitForTransfer;
    setAutomaticDownloadHooks(Downloads::start, nullptr);
    Downloads::count() = 0;
    // Split over two calls, with text around it: the pattern's CAN is a control that
    // libvterm would drop, so the detector looks at the bytes as they came.
    print(
        "rz\r**\x18"
        "B00");
    print("000000000000000\r\nafter");
    setAutomaticDownloadHooks(start, wait);
    EXPECT_EQ(Downloads::count(), 1);
    EXPECT_EQ(row(1), "after");
}

TEST_F(XtermTest, SelectionTextReadsTheGrid) {
    print("hello \xe2\x94\x80 world");
    SetSelection(obj, Cell{0, 0}, Cell{0, 40});
    char text[64];
    SelectionText(obj, text, sizeof text);
    EXPECT_EQ(std::string(text).substr(0, 13), "hello \xC4 world");
}

TEST_F(XtermTest, OtherEmulationsCarryOnWithTheGrid) {
    print("\033[3;5Hxterm");
    SETEMULATION(control, 2);
    print("\033[1;1Hansi");
    SETEMULATION(control, 5);
    print(" more");
    EXPECT_EQ(row(0), "ansi more");
    EXPECT_EQ(row(2), "    xterm");
}

// --- Size ---

TEST_F(XtermTest, ScreenFollowsTheWindowAndKeepsTheCursorLine) {
    SETSCROLLROWS(control, 100);
    for (int i = 1; i <= 23; ++i) print("row " + std::to_string(i) + "\r\n");
    print("prompt$ ");
    int16_t bar = static_cast<int16_t>(GetSystemMetrics(SM_CXVSCROLL));
    MoveWindow(control, 0, 0, static_cast<int16_t>(100 * obj->view.charWidth + bar),
               static_cast<int16_t>(10 * obj->view.charHeight), FALSE);
    EXPECT_EQ(obj->screen.columns, 100);
    EXPECT_EQ(obj->screen.rows, 10);
    EXPECT_EQ(row(9), "prompt$") << "the cursor's line stays at the bottom";
    EXPECT_EQ(obj->screen.cursorRow, 9);
    EXPECT_EQ(obj->screen.cursorColumn, 8);
    EXPECT_EQ(row(-1), "row 14") << "the lines above went into the scroll-back";
    EXPECT_EQ(row(0), "row 15");
    // The state knows the new size: text wraps at column 100 and a CUP reaches row 10.
    print("\033[10;95H0123456789");
    EXPECT_EQ(row(8), std::string("prompt$ ") + std::string(86, ' ') + "012345");
    EXPECT_EQ(row(9), "6789");
    print("\033[99;1Hlast");
    EXPECT_EQ(obj->screen.cursorRow, 9);
}

TEST_F(XtermTest, WrapDueAtTheLastColumnCarriesOnInTheNewColumns) {
    print(std::string(80, 'a'));
    ASSERT_EQ(obj->screen.cursorColumn, 79);
    MoveWindow(control, 0, 0, static_cast<int16_t>(90 * obj->view.charWidth),
               static_cast<int16_t>(24 * obj->view.charHeight), FALSE);
    ASSERT_EQ(obj->screen.columns, 90);
    EXPECT_EQ(xtermBrokenInvariant(obj), nullptr);
    print("b");
    EXPECT_EQ(row(0), std::string(80, 'a') + "b");
    EXPECT_EQ(xtermBrokenInvariant(obj), nullptr);
}

// libvterm 0.1.4 keeps a scroll region below a screen that got shorter and then moves
// memory by a negative length at the next line feed.
TEST_F(XtermTest, ShorterScreenDropsTheScrollRegion) {
    print("\033[4;20r\033[10;5Hx");
    MoveWindow(control, 0, 0, static_cast<int16_t>(80 * obj->view.charWidth),
               static_cast<int16_t>(2 * obj->view.charHeight), FALSE);
    ASSERT_EQ(obj->screen.rows, 2);
    EXPECT_EQ(obj->screen.cursorRow, 1);
    EXPECT_EQ(obj->screen.cursorColumn, 5);
    print("y\r\nz\r\n\033M\033[3S\033[3T");
    EXPECT_EQ(xtermBrokenInvariant(obj), nullptr);
    print("\033[3;1Hafter");
    EXPECT_EQ(row(1), "after");
}

TEST_F(XtermTest, ResizeReachesTheReferenceGeometry) {
    useXterm(60, 20);
    VtermReference ref(20, 60);
    std::string stream = "\033[2J\033[20;60Hx\033[1;1H" + std::string(130, 'w') + "\033[5;15r\033[15;1H\n\n\033[r";
    ref.feed(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    print(stream);
    std::string first;
    EXPECT_EQ(differingCells(ref, &first), 0) << first;
}

// --- Keys ---

struct KeyCase {
    WPARAM key;
    bool shift, ctrl, alt;
    bool applicationCursor;
    const char* sends;
};

TEST_F(XtermTest, KeysSendWhatXtermSends) {
    openScriptedPort();
    SETAUTOPROCESS(control, 3);
    const KeyCase cases[] = {
        {VK_UP, false, false, false, false, "\033[A"},
        {VK_DOWN, false, false, false, false, "\033[B"},
        {VK_RIGHT, false, false, false, false, "\033[C"},
        {VK_LEFT, false, false, false, false, "\033[D"},
        {VK_UP, false, false, false, true, "\033OA"},
        {VK_LEFT, false, false, false, true, "\033OD"},
        {VK_HOME, false, false, false, false, "\033[H"},
        {VK_END, false, false, false, false, "\033[F"},
        {VK_HOME, false, false, false, true, "\033OH"},
        {VK_END, false, false, false, true, "\033OF"},
        {VK_UP, false, true, false, false, "\033[1;5A"},
        {VK_RIGHT, true, false, false, true, "\033[1;2C"},
        {VK_LEFT, false, false, true, false, "\033[1;3D"},
        {VK_INSERT, false, false, false, false, "\033[2~"},
        {VK_DELETE, false, false, false, false, "\033[3~"},
        {VK_PRIOR, false, false, false, false, "\033[5~"},
        {VK_NEXT, false, false, false, false, "\033[6~"},
        {VK_DELETE, false, true, false, false, "\033[3;5~"},
        {VK_F1, false, false, false, false, "\033OP"},
        {VK_F1 + 1, false, false, false, false, "\033OQ"},
        {VK_F1 + 2, false, false, false, false, "\033OR"},
        {VK_F1 + 3, false, false, false, false, "\033OS"},
        {VK_F1 + 4, false, false, false, false, "\033[15~"},
        {VK_F1 + 5, false, false, false, false, "\033[17~"},
        {VK_F1 + 6, false, false, false, false, "\033[18~"},
        {VK_F1 + 7, false, false, false, false, "\033[19~"},
        {VK_F9, false, false, false, false, "\033[20~"},
        {VK_F10, false, false, false, false, "\033[21~"},
        {VK_F1 + 10, false, false, false, false, "\033[23~"},
        {VK_F1 + 11, false, false, false, false, "\033[24~"},
        {VK_F1, true, false, false, false, "\033[1;2P"},
        {VK_F1 + 4, false, true, false, false, "\033[15;5~"},
        {VK_PRIOR, true, false, false, false, ""},  // Shift pages the view instead
    };
    for (const KeyCase& c : cases) {
        print(c.applicationCursor ? "\033[?1h" : "\033[?1l");
        device->sent.clear();
        orv::setKeyDown(VK_SHIFT, c.shift);
        orv::setKeyDown(VK_CONTROL, c.ctrl);
        orv::setKeyDown(0x12, c.alt);
        SendMessage(control, WM_KEYDOWN, c.key, 0);
        orv::setKeyDown(VK_SHIFT, false);
        orv::setKeyDown(VK_CONTROL, false);
        orv::setKeyDown(0x12, false);
        EXPECT_EQ(device->sent, c.sends) << "key 0x" << std::hex << c.key << " shift " << c.shift << " ctrl " << c.ctrl
                                         << " alt " << c.alt << " application " << c.applicationCursor;
    }
}

struct CharCase {
    WPARAM c;
    bool ctrl, alt;
    const char* sends;
};

TEST_F(XtermTest, TypedCharactersAltPrefixAndBackspace) {
    openScriptedPort();
    SETAUTOPROCESS(control, 3);
    const CharCase cases[] = {
        {'a', false, false, "a"},
        {'x', false, true, "\033x"},
        {0x18, true, false, "\x18"},     // Ctrl+X as the keyboard types it
        {0x18, true, true, "\033\x18"},  // Ctrl+Alt+X
        {0x08, false, false, "\x7f"},    // Backspace is DEL, as on xterm
        {0x08, true, false, "\x08"},     // Ctrl+Backspace (and Ctrl+H) BS
        {0x0D, false, false, "\r"},
        {0x82, false, false, "\xc3\xa9"},  // a typed é (code page 437) goes as UTF-8
        {0xC4, false, false, "\xe2\x94\x80"},
    };
    for (const CharCase& c : cases) {
        device->sent.clear();
        orv::setKeyDown(VK_CONTROL, c.ctrl);
        orv::setKeyDown(0x12, c.alt);
        SendMessage(control, WM_CHAR, c.c, 0);
        orv::setKeyDown(VK_CONTROL, false);
        orv::setKeyDown(0x12, false);
        EXPECT_EQ(device->sent, c.sends) << "char 0x" << std::hex << c.c;
    }
}

TEST_F(XtermTest, PastedTextIsBracketedWhenTheProgramAsks) {
    openScriptedPort();
    SETAUTOPROCESS(control, 3);
    const char text[] = "ls\r\n";
    auto paste = [&] {
        ASSERT_TRUE(OpenClipboard(control));
        EmptyClipboard();
        SetClipboardText(text);
        CloseClipboard();
        device->sent.clear();
        EXPECT_EQ(PASTECLIPBOARD(control), 1);
    };
    paste();
    EXPECT_EQ(device->sent, "ls\r\n");
    print("\033[?2004h");
    paste();
    EXPECT_EQ(device->sent, "\033[200~ls\r\n\033[201~");
}

TEST_F(XtermTest, PasteBracketsFollowTheMode) {
    char out[16];
    EXPECT_EQ(xtermPasteBracket(obj, true, out, sizeof out), 0u);
    print("\033[?2004h");
    size_t n = xtermPasteBracket(obj, true, out, sizeof out);
    EXPECT_EQ(std::string(out, n), "\033[200~");
    n = xtermPasteBracket(obj, false, out, sizeof out);
    EXPECT_EQ(std::string(out, n), "\033[201~");
}

}  // namespace
