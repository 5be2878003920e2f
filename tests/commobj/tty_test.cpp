// The character routine: control characters, wrapping, translation, the repaint
// rule, and the three services that watch its bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <fstream>
#include <sstream>

#include "support/control_fixture.h"
#include "support/read_file.h"
#include "terminal/emulation.h"
#include "terminal/zmodem_detect.h"

using orvobj::captureVisible, orvobj::evZmodemReceiver, orvobj::findCommObject, orvobj::library;
using orvobj::DownloadStarter, orvobj::TransferWaiter, orvobj::TtyOutput, orvobj::captureBinary;
using orvobj::setAutomaticDownloadHooks;

using orvtest::ControlTest;

namespace {

// One printing case: setup and input go to the control in two separate calls, and the cursor is
// compared after the second. rows names just the rows worth checking; where it is empty, the
// cursor position is the whole test.
struct TtyCase {
    const char* name;
    std::string setup;  // printed first
    std::string input;
    int16_t backspace;
    std::vector<std::pair<int16_t, std::string>> rows;  // screen rows that must read so
    int16_t cursorRow, cursorColumn;
};

std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

TEST_F(ControlTest, ControlCharactersAndWrapping) {
    // A byte written in column 79 wraps at once. 80 bytes therefore leave the cursor at the start
    // of row 1, and the CR LF behind them moves it to row 2; 79 bytes leave it waiting in column
    // 79. The input with a NUL gives its length, 3, because a plain literal would end at the NUL.
    const TtyCase cases[] = {
        {"80 bytes wrap, then CR LF", "", repeat('a', 80) + "\r\n", 0, {{0, repeat('a', 80)}, {1, ""}}, 2, 0},
        {"79 bytes stay on the row", "", repeat('a', 79), 0, {{0, repeat('a', 79)}}, 0, 79},
        {"HT from column 75 stops at 79", repeat('x', 75), "\t", 0, {}, 0, 79},
        {"HT at column 79 stays", repeat('x', 79), "\t", 0, {}, 0, 79},
        {"HT to the next multiple of 8", "abc", "\tZ", 0, {{0, "abc     Z"}}, 0, 9},
        {"BS blanks the cell it moves onto", "abc", "\b", 0, {{0, "ab"}}, 0, 2},
        {"BS at column 0 blanks without moving", "q\r", "\b", 0, {{0, ""}}, 0, 0},
        {"BS that only moves", "abc", "\b\b", 1, {{0, "abc"}}, 0, 1},
        {"LF keeps the column", "abc", "\n", 0, {{0, "abc"}}, 1, 3},
        {"CR returns", "abc", "\rZ", 0, {{0, "Zbc"}}, 0, 1},
        {"NUL is dropped", "", std::string("a\0b", 3), 0, {{0, "ab"}}, 0, 2},
        {"0x01 and VT are shown as glyphs", "", "\x01\x0b\x1b", 0, {{0, "\x01\x0b\x1b"}}, 0, 3},
        {"SO outside VT100 changes nothing", "", "\x0eq", 0, {{0, "q"}}, 0, 1},
        {"BEL shows nothing", "", "a\x07", 0, {{0, "a"}}, 0, 1},
        {"FF homes and blanks", "abc\r\nxyz", "\f", 0, {{0, ""}, {1, ""}}, 0, 0},
    };
    for (const TtyCase& c : cases) {
        SETCONTENTS(control, "", 0);
        SETBACKSPACE(control, c.backspace);
        tty(c.setup);
        tty(c.input);
        for (const auto& [r, text] : c.rows) EXPECT_EQ(row(r), text) << c.name << ", row " << r;
        EXPECT_EQ(GETCURSORROW(control), c.cursorRow) << c.name;
        EXPECT_EQ(GETCURSORCOLUMN(control), c.cursorColumn) << c.name;
    }
}

// Plain text is copied in runs when the table leaves every byte as it is. Whatever
// the pieces the bytes come in, and with a table that changes only a byte the stream
// never holds, the screen is the one a plain model of the routine computes.
struct TtyModel {
    int rows, columns, row = 0, column = 0;
    std::vector<std::string> screen;
    TtyModel(int r, int c)
        : rows(r), columns(c), screen(static_cast<size_t>(r), std::string(static_cast<size_t>(c), ' ')) {}
    // Moves down a row, or on the bottom row drops the top line and adds a blank one while row
    // stays put. The column is left alone, as a bare LF needs; the wrap in feed resets it itself.
    void newLine() {
        if (row + 1 < rows) {
            ++row;
            return;
        }
        screen.erase(screen.begin());
        screen.emplace_back(static_cast<size_t>(columns), ' ');
    }
    // Applies one byte to the model. NUL, BEL, SO and SI take no cell. There is no case for a form
    // feed, which would be stored as a glyph, so the streams given to it must not hold one.
    void feed(uint8_t b) {
        switch (b) {
        case 0x00:
        case 0x07:
        case 0x0E:
        case 0x0F: return;
        case 0x08:
            if (column > 0) --column;
            screen[static_cast<size_t>(row)][static_cast<size_t>(column)] = ' ';
            return;
        // The next multiple of 8, held to the last column: on an 80 column row 3 goes to 8, 8 to
        // 16, and 75 to 80, cut to 79.
        case 0x09: column = std::min(column + 8 - column % 8, columns - 1); return;
        case 0x0A: newLine(); return;
        case 0x0D: column = 0; return;
        default: break;
        }
        screen[static_cast<size_t>(row)][static_cast<size_t>(column)] = static_cast<char>(b);
        if (column + 1 < columns) {
            ++column;
        } else {
            newLine();
            column = 0;
        }
    }
};

// Two streams go through the model once and through the control in four ways. The piece size
// changes where a run of plain bytes is cut, the table whether bytes may be copied as they are;
// neither may show on the screen or in the cursor position.
TEST_F(ControlTest, PlainRunsLeaveTheScreenOfAPlainModel) {
    std::string mixed;
    uint32_t x = 12345;
    for (int i = 0; i < 6000; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so the fixed seed gives the same bytes on every
        // run. The byte comes from bits 23 to 30; the low bits of such a generator repeat after
        // short periods.
        x = x * 1103515245u + 12345u;
        auto b = static_cast<uint8_t>(x >> 23);
        if (b == 0xFE || b == 0x0C) b = 'f';  // 0xFE is the byte the second table changes; no FF
        mixed += static_cast<char>(b);
    }
    std::string text;
    for (int line = 0; line < 200; ++line) {
        // Lengths run from 0 to 82, so some lines are longer than an 80 column row. About two
        // lines in three end in a bare LF, which keeps the column, so the next run starts in
        // mid-row.
        text += std::string(static_cast<size_t>(line % 83), static_cast<char>('A' + line % 26));
        text += line % 5 == 0 ? "*\x01" : line % 7 == 0 ? std::string("\0x", 2) : "\x1b";
        text += line % 3 == 0 ? "\r\n" : "\n";
    }
    uint8_t identity[256], changed[256];
    for (int b = 0; b < 256; ++b) identity[b] = changed[b] = static_cast<uint8_t>(b);
    // Neither stream holds 0xFE: the first replaces it by 'f' and the second is plain ASCII. The
    // table is thus no longer the identity, yet must give the same screen.
    changed[0xFE] = 'Z';
    const struct {
        const char* name;
        size_t piece;
        const uint8_t* table;
    } ways[] = {{"in chunks", 79, identity},
                {"byte by byte", 1, identity},
                {"in pieces of 13", 13, identity},
                {"in chunks through a table", 79, changed}};
    for (const std::string* stream : {&mixed, &text}) {
        TtyModel model(obj->screen.rows, obj->screen.columns);
        for (char c : *stream) model.feed(static_cast<uint8_t>(c));
        for (const auto& way : ways) {
            SETCONTENTS(control, "", 0);
            SETTRANSLATIONTABLE(control, way.table);
            for (size_t at = 0; at < stream->size(); at += way.piece) tty(stream->substr(at, way.piece));
            std::string what = std::string(stream == &text ? "text " : "mixed bytes ") + way.name;
            for (int16_t r = 0; r < obj->screen.rows; ++r) {
                std::string want = model.screen[static_cast<size_t>(r)];
                // On a blank row find_last_not_of returns npos, and npos + 1 is 0, so the whole
                // string is erased.
                want.erase(want.find_last_not_of(' ') + 1);
                EXPECT_EQ(row(r), want) << what << ", row " << r;
            }
            EXPECT_EQ(GETCURSORROW(control), model.row) << what;
            EXPECT_EQ(GETCURSORCOLUMN(control), model.column) << what;
        }
    }
}

TEST_F(ControlTest, LineFeedOnTheBottomRowScrollsIntoTheScrollBack) {
    SETSCROLLROWS(control, 10);
    SETCOLOR(control, 0x1F);
    tty("top row");
    SETCURSORROW(control, 23);
    tty("\n");
    EXPECT_EQ(row(-1), "top row");
    EXPECT_EQ(GETCURSORROW(control), 23);
    EXPECT_EQ(row(23), "");
    for (int c = 0; c < 80; ++c)
        ASSERT_EQ(obj->screen.screenAttrs[23 * 80 + c], 0x1F) << "bottom row in the colour, column " << c;
    // A wrap on the bottom row scrolls the same way.
    tty("\r" + repeat('w', 80));
    // The CR before the 80 w's put the cursor in column 0, so they filled the bottom row exactly
    // and wrapped once. That second scroll pushed out the blank line that had moved up to row 0,
    // which is why row -1 is empty now.
    EXPECT_EQ(row(22), repeat('w', 80));
    EXPECT_EQ(row(-1), "");
}

TEST_F(ControlTest, TranslationAndLineDrawing) {
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    table['a'] = 'b';
    table['z'] = 0;
    // 0xD9 is the glyph the line-drawing letters turn into. The row expected below holds 0xC4 in
    // its place, so the result of line drawing is itself looked up in the table.
    table[0xD9] = 0xC4;
    SETTRANSLATIONTABLE(control, table);
    tty("az!");
    EXPECT_EQ(row(0), "b!") << "a byte that maps to 0 is dropped and takes no cell";

    SETEMULATION(control, 4);
    tty("\r\x0eqjx\x0fq");
    EXPECT_EQ(row(0), "\xC4\xC4\xC4q") << "all six letters show the corner glyph until SI";
    SETEMULATION(control, 2);
    tty("\r\x0eq");
    EXPECT_EQ(row(0)[0], 'q') << "SO selects line drawing only in the VT100 emulation";
    EXPECT_EQ(GETTRANSLATIONTABLE(control, nullptr)['a'], 'b');
}

TEST_F(ControlTest, BellBeeps) {
    tty("\x07\x07");
    ASSERT_EQ(orv::headless::beeps().size(), 2u);
    EXPECT_EQ(orv::headless::beeps()[0], static_cast<UINT>(-1));
}

// Writing a character draws nothing; the cursor row is drawn when the cursor leaves
// it and at the end of each call; a bottom line feed moves pixels.
TEST_F(ControlTest, RepaintRule) {
    useTty();
    const int16_t h = obj->view.charHeight;
    // Turns the y of the recorded text operations into rows. A set folds several operations on one
    // row into one entry, so the checks say which rows were drawn, not how often.
    auto textRowsDrawn = [&] {
        std::set<int16_t> rows;
        for (const orv::DrawOp& op : orv::headless::displayList(control))
            if (op.kind == orv::DrawOp::Text) rows.insert(static_cast<int16_t>(op.y / h));
        return rows;
    };
    // Painting still pending is done first and its record thrown away; otherwise it would count as
    // drawing caused by the first tty call.
    UpdateWindow(control);
    orv::headless::clearDisplayList(control);
    SETCURSORROW(control, 5);
    tty("hello");
    EXPECT_EQ(textRowsDrawn(), (std::set<int16_t>{5}));

    orv::headless::clearDisplayList(control);
    tty("\r\nworld\r\nagain");
    EXPECT_EQ(textRowsDrawn(), (std::set<int16_t>{5, 6, 7}));

    orv::headless::clearDisplayList(control);
    SETCURSORROW(control, 23);
    tty("\n");
    int scrolls = 0;
    for (const orv::DrawOp& op : orv::headless::displayList(control))
        if (op.kind == orv::DrawOp::Scroll) {
            ++scrolls;
            EXPECT_EQ(op.dy, -h);
        }
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(textRowsDrawn(), (std::set<int16_t>{23})) << "only the uncovered bottom row is drawn";

    orv::headless::clearDisplayList(control);
    tty("\f");
    EXPECT_EQ(textRowsDrawn().size(), 24u) << "a form feed redraws the whole window";
}

// Stands in for the download starter. It starts nothing and notes the control and the protocol in
// force at the moment of the call. The list is static and outlives a test, so tests clear it
// before use.
struct DownloadLog {
    static std::vector<std::pair<HWND, int16_t>>& starts() {
        static std::vector<std::pair<HWND, int16_t>> s;
        return s;
    }
    static int16_t start(HWND c, const char*) {
        starts().emplace_back(c, GETPROTOCOL(c));
        return 1;
    }
};

// The library's own download hooks come back when a test is done with its own.
struct HooksRestored {
    // The members read the current hooks as the object is built, so it has to be declared before
    // setAutomaticDownloadHooks is called. The destructor also runs when a failed ASSERT leaves
    // the test early.
    DownloadStarter start = library().startDownload;
    TransferWaiter wait = library().waitForTransfer;
    ~HooksRestored() { setAutomaticDownloadHooks(start, wait); }
};

TEST_F(ControlTest, ZmodemStartPatternStartsOneDownload) {
    HooksRestored restore;
    setAutomaticDownloadHooks(DownloadLog::start, nullptr);
    DownloadLog::starts().clear();
    // The literal is split behind the 0x18 because a hex escape swallows the hex digits that
    // follow it, and B00000 is made of them.
    const std::string pattern = std::string("**\x18") + "B00000";
    // A third star breaks the match instead of sliding it along by one, so three stars before the
    // CAN start nothing. After a full match the search begins afresh: the same pattern twice gives
    // two downloads.
    const struct {
        const char* name;
        std::string stream;
        int16_t autoZmodem;
        size_t downloads;
    } cases[] = {
        {"the nine bytes", pattern, 1, 1},         {"split around text", "rz\r" + pattern + "0100000023be50\r\n", 1, 1},
        {"automatic ZMODEM off", pattern, 0, 0},   {"three stars first", "*" + pattern, 1, 0},
        {"twice", pattern + "xx" + pattern, 1, 2}, {"broken by a byte", std::string("**\x18") + "B00x000", 1, 0},
    };
    for (const auto& c : cases) {
        DownloadLog::starts().clear();
        SETAUTOZMODEM(control, c.autoZmodem);
        // Protocol and dialog type are set to 0 first, so the 5 and the 1 checked below must come
        // from the detection.
        SETPROTOCOL(control, 0);
        SETTRANSFERDIALOGTYPE(control, 0);
        for (char ch : c.stream) tty(std::string(1, ch));  // one byte per call: the state carries over
        EXPECT_EQ(DownloadLog::starts().size(), c.downloads) << c.name;
        if (c.downloads) {
            EXPECT_EQ(DownloadLog::starts()[0].first, control);
            EXPECT_EQ(DownloadLog::starts()[0].second, 5) << c.name;
            EXPECT_EQ(GETTRANSFERDIALOGTYPE(control), 1) << c.name;
        }
        tty("\r\n");
    }
    // In one call after text of every length up to two words: the copy of plain runs
    // does not pass over the stars.
    SETAUTOZMODEM(control, 1);
    for (size_t lead = 0; lead < 16; ++lead) {
        DownloadLog::starts().clear();
        tty(std::string(lead, 'x') + pattern + "\r\n");
        EXPECT_EQ(DownloadLog::starts().size(), 1u) << lead << " bytes before the pattern";
    }
    // The pattern is displayed like other bytes.
    SETCONTENTS(control, "", 0);
    tty(pattern);
    EXPECT_EQ(row(0), pattern);
}

// A receiver's init header (an rz on the far side waiting for files) starts no
// download: the parent hears event 101, once per header, and only with automatic
// ZMODEM on.
TEST_F(ControlTest, ZmodemReceiverStartIsToldToTheClient) {
    HooksRestored restore;
    setAutomaticDownloadHooks(DownloadLog::start, nullptr);
    // Differs from the sender's start in the second digit behind the B: 01 here, 00 there. The
    // case with 02 checks that another type goes unreported.
    const std::string zrinit = std::string("**\x18") + "B0100000023be50\r\x8a\x11";
    const struct {
        const char* name;
        std::string stream;
        int16_t autoZmodem;
        size_t told;
    } cases[] = {
        {"rz's greeting", "rz\r" + zrinit, 1, 1},
        {"automatic ZMODEM off", zrinit, 0, 0},
        {"repeated by a waiting rz", zrinit + zrinit, 1, 2},
        {"another header type", std::string("**\x18") + "B0200000000", 1, 0},
        {"broken before the type", std::string("**\x18") + "Bx01", 1, 0},
    };
    for (const auto& c : cases) {
        DownloadLog::starts().clear();
        orvtest::parentCommands().clear();
        SETAUTOZMODEM(control, c.autoZmodem);
        tty(c.stream);
        size_t told = 0;
        for (const orvtest::CommandRecord& r : orvtest::parentCommands())
            if (r.code == evZmodemReceiver && r.control == control && r.id == 0) ++told;
        EXPECT_EQ(told, c.told) << c.name;
        EXPECT_TRUE(DownloadLog::starts().empty()) << c.name;
        tty("\r\n");
    }
    // The sender's start still starts a download after a receiver's.
    SETAUTOZMODEM(control, 1);
    DownloadLog::starts().clear();
    tty(zrinit + std::string("**\x18") + "B00000");
    EXPECT_EQ(DownloadLog::starts().size(), 1u);
}

TEST_F(ControlTest, AutomaticDownloadRunsInTheDownloadDirectory) {
    HooksRestored restore;
    // Static because the hooks are plain function pointers: a lambda that captures a local does
    // not convert to one.
    static std::string seenDir;
    setAutomaticDownloadHooks(
        [](HWND, const char*) -> int16_t {
            char cwd[512];
            seenDir = getcwd(cwd, sizeof cwd) ? cwd : "";
            return 1;
        },
        [](HWND) -> int16_t { return 0; });
    char here[512];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    std::string down = ::testing::TempDir();
    if (down.size() > 1 && down.back() == '/') down.pop_back();
    SETDOWNLOADDIR(control, down.c_str());
    SETCURRENTDIR(control, here);
    SETBEEPONOFF(control, 1);
    tty(std::string("**\x18") + "B00000");
    char after[512];
    EXPECT_EQ(std::string(getcwd(after, sizeof after)), here);
    // getcwd returns a path with symbolic links resolved, so the temporary directory has to be
    // resolved as well before the two can be compared.
    char resolved[512];
    ASSERT_NE(realpath(down.c_str(), resolved), nullptr);
    EXPECT_EQ(seenDir, resolved);
    ASSERT_FALSE(orv::headless::beeps().empty());
    EXPECT_EQ(orv::headless::beeps().back(), MB_ICONASTERISK);
}

// The lookup is completed by "word:" each time; what varies is where "pass" came from: an earlier
// call, a window already emptied by a match, an unarmed control, and last an armed one. Only the
// first and the last give a match.
TEST_F(ControlTest, ScriptLookupSeesPrintedText) {
    std::strcpy(obj->modem.scriptLookup, "PassWord:");
    tty("login ok\r\npass");
    SETSCRIPTBUSY(control, 1);
    tty("enter your pass");
    EXPECT_EQ(obj->modem.scriptFound, 0);
    tty("word: ");
    EXPECT_EQ(obj->modem.scriptFound, 1) << "compared ignoring case, across calls";
    obj->modem.scriptFound = 0;
    tty("word:");
    EXPECT_EQ(obj->modem.scriptFound, 0) << "the window is emptied after a match";
    // Another control's text moves the same window.
    HWND other = CREATECOMMOBJECT(top);
    TtyOutput(other, reinterpret_cast<const uint8_t*>("pass"), 4);
    tty("word:");
    EXPECT_EQ(obj->modem.scriptFound, 0) << "only the armed control feeds the window";
    std::strcpy(findCommObject(other)->modem.scriptLookup, "never seen");
    SETSCRIPTBUSY(other, 1);
    TtyOutput(other, reinterpret_cast<const uint8_t*>("...pass"), 7);
    tty("word:");
    EXPECT_EQ(obj->modem.scriptFound, 1) << "one window shared by every control";
}

TEST_F(ControlTest, StandardCaptureGetsTheBytesAsGiven) {
    std::string path = ::testing::TempDir() + "/orv_std_capture.bin";
    std::remove(path.c_str());
    ASSERT_EQ(SETCAPTUREFILENAME(control, path.c_str()), 1);
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    // The table drops x from the screen, yet the file must hold it: the capture sees the bytes
    // before translation. BEL and NUL, which show nothing, are expected in it as well.
    table['x'] = 0;
    SETTRANSLATIONTABLE(control, table);
    tty(std::string("a\x07x\r\n\0b", 7));
    SETREDIALBUSY(control, 1);
    tty("held back while dialling");
    SETREDIALBUSY(control, 0);
    SETCAPTUREMODE(control, captureBinary);
    tty("not in standard mode");
    SETCAPTUREFILENAME(control, nullptr);
    EXPECT_EQ(orvtest::readFile(path), std::string("a\x07x\r\n\0b", 7));
}

TEST_F(ControlTest, VisibleCaptureGetsLinesLeavingTheScreen) {
    std::string path = ::testing::TempDir() + "/orv_visible_capture.txt";
    std::remove(path.c_str());
    SETCAPTUREMODE(control, captureVisible);
    ASSERT_EQ(SETCAPTUREFILENAME(control, path.c_str()), 1);
    // With three rows the first two line feeds only move down; the third scrolls "one" out, and it
    // is written then. Destroying the control writes the remaining three. The blanks behind "one"
    // are trimmed and each line ends in CR LF.
    SETROWS(control, 3);
    tty("one  \r\ntwo\r\nthree\r\nfour");  // "one" leaves at the third line feed
    DESTROYCOMMOBJECT(control);            // the whole screen on destruction
    EXPECT_EQ(orvtest::readFile(path), "one\r\ntwo\r\nthree\r\nfour\r\n");
}

}  // namespace
