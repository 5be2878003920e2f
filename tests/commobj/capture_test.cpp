// The capture file: the three modes at their places in the data path, naming and
// closing files, sharing, and writes that fail.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/scripted_device.h"
#include "terminal_fixture.h"
#include "support/read_file.h"

using orvobj::captureBinary, orvobj::captureStandard, orvobj::captureVisible, orvobj::emAnsi;
using orvobj::emTty, orvobj::emVt100, orvobj::emVt52, orvobj::findCommObject;

using namespace std::string_literals;

namespace {

using orvtest::readFile;

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class CaptureTest : public TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        char pattern[] = "/tmp/orvane-capture-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/session.cap";
    }
    void TearDown() override {
        TerminalTest::TearDown();  // closes any capture file first
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    void capture(int16_t mode, int16_t emulation) {
        SETEMULATION(control, emulation);
        SETCAPTUREMODE(control, mode);
        ASSERT_EQ(SETCAPTUREFILENAME(control, path.c_str()), 1);
    }
    void stop() { ASSERT_EQ(SETCAPTUREFILENAME(control, nullptr), 1); }

    std::string dir, path;
};

struct ModeCase {
    const char* name;
    int16_t mode, emulation;
    std::vector<std::string> blocks;
    std::string file;  // after the file is closed
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class CaptureModes : public CaptureTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CaptureModes, FileHoldsExactlyTheseBytes) {
    const ModeCase& c = GetParam();
    capture(c.mode, c.emulation);
    for (const std::string& b : c.blocks) print(b);
    stop();
    EXPECT_EQ(readFile(path), c.file);
}

const std::string kBlank24 = repeat("\r\n", 24);

const ModeCase kModeCases[] = {
    {"StandardKeepsTextNotSequences", captureStandard, emAnsi, {"\033[1mHello\r\n"}, "Hello\r\n"},
    {"StandardSplitSequence", captureStandard, emAnsi, {"ab\033[3", "1mcd\033[6n"}, "abcd"},
    {"StandardKeepsControlsUntranslated", captureStandard, emTty, {"a\tb\x07\x08\0c"s}, "a\tb\x07\x08\0c"s},
    {"StandardLeavesOutTheDiscardedRestOfAVt100Block", captureStandard, emVt100, {"ab\0337cd", "ef"}, "abef"},
    {"StandardInVt52", captureStandard, emVt52, {"a\033Y  b\033Kc"}, "abc"},
    {"BinaryKeepsEveryByte", captureBinary, emAnsi, {"\033[1mHello\r\n", "\033[6n"}, "\033[1mHello\r\n\033[6n"},
    {"BinaryKeepsTheDiscardedVt100Block", captureBinary, emVt100, {"ab\0337cd"}, "ab\0337cd"},
    {"VisibleWritesRowsLeavingTheTop",
     captureVisible,
     emAnsi,
     {"top\r\nnext  \033[24;1H\n\n"},
     "top\r\nnext\r\n" + kBlank24},
    {"VisibleWritesTheWholeScreenOnEraseScreen",
     captureVisible,
     emAnsi,
     {"one\r\n  two  \033[2J"},
     "one\r\n  two\r\n" + repeat("\r\n", 22) + kBlank24},
    {"VisibleIgnoresOtherErases", captureVisible, emAnsi, {"one\033[1;1H\033[K\033[J"}, kBlank24},
    {"VisibleWritesOnFormFeed", captureVisible, emTty, {"a\x0c"}, "a\r\n" + repeat("\r\n", 23) + kBlank24},
    {"VisibleIgnoresVt52Erase", captureVisible, emVt52, {"one\033H\033J"}, kBlank24},
    {"VisibleWritesOnWrapAtTheBottomRow",
     captureVisible,
     emTty,
     {"\x1b\r", repeat("\n", 23) + repeat("w", 81)},
     "\x1b\r\n" + repeat("\r\n", 22) + repeat("w", 80) + "\r\nw\r\n"},
    {"UnknownModeWritesNothing", 3, emAnsi, {"text\r\n\x0c"}, ""},
};

INSTANTIATE_TEST_SUITE_P(Capture, CaptureModes, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureTest, VisibleCaptureOfScrolledScreenThenClose) {
    capture(captureVisible, emTty);
    std::string rows;
    for (int r = 0; r < 24; ++r) rows += (r ? "\r\n" : "") + std::to_string(r);
    print(rows);
    print(repeat("\n", 24));
    std::string expected;
    for (int r = 0; r < 24; ++r) expected += std::to_string(r) + "\r\n";
    EXPECT_EQ(readFile(path), expected);
    stop();
    EXPECT_EQ(readFile(path), expected + kBlank24);
}

TEST_F(CaptureTest, ScreenDumpIsTheCurrentScreen) {
    SETEMULATION(control, emAnsi);
    print("\033[1;1Htitle   \033[3;5Hx\033[24;79Hz");
    SETCAPTUREMODE(control, captureVisible);
    ASSERT_EQ(SETCAPTUREFILENAME(control, path.c_str()), 1);
    stop();
    EXPECT_EQ(readFile(path), "title\r\n\r\n    x\r\n" + repeat("\r\n", 20) + std::string(78, ' ') + "z\r\n");
}

TEST_F(CaptureTest, AppendsToAnExistingFile) {
    writeFile(path, "old\r\n");
    capture(captureStandard, emTty);
    print("new");
    stop();
    EXPECT_EQ(readFile(path), "old\r\nnew");
}

TEST_F(CaptureTest, CreatesAMissingFile) {
    capture(captureBinary, emTty);
    stop();
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    EXPECT_EQ(readFile(path), "");
}

TEST_F(CaptureTest, EmptyNameClosesAndLaterTextIsNotWritten) {
    capture(captureStandard, emTty);
    print("kept");
    EXPECT_EQ(SETCAPTUREFILENAME(control, ""), 1);
    print("lost");
    EXPECT_EQ(readFile(path), "kept");
    EXPECT_EQ(object()->capture.captureFile, HFILE_ERROR);
}

TEST_F(CaptureTest, NamingAnotherFileMovesTheCapture) {
    capture(captureStandard, emTty);
    print("first");
    std::string second = dir + "/second.cap";
    ASSERT_EQ(SETCAPTUREFILENAME(control, second.c_str()), 1);
    print("second");
    stop();
    EXPECT_EQ(readFile(path), "first");
    EXPECT_EQ(readFile(second), "second");
}

TEST_F(CaptureTest, UnopenablePathTurnsCaptureOff) {
    capture(captureStandard, emTty);
    print("before");
    std::string bad = dir + "/no/such/dir/file.cap";
    EXPECT_EQ(SETCAPTUREFILENAME(control, bad.c_str()), 0);
    EXPECT_EQ(object()->capture.captureFile, HFILE_ERROR);
    print("after");
    EXPECT_EQ(readFile(path), "before");
}

TEST_F(CaptureTest, SecondWriterIsRefusedAndTheFileKept) {
    writeFile(path, "history");
    capture(captureStandard, emTty);
    HWND other = CREATECOMMOBJECT(top);
    ASSERT_NE(other, 0);
    EXPECT_EQ(SETCAPTUREFILENAME(other, path.c_str()), 0);
    EXPECT_EQ(findCommObject(other)->capture.captureFile, HFILE_ERROR);
    print("+more");
    stop();
    EXPECT_EQ(readFile(path), "history+more");
    // Once the first writer lets go, the file can be had again.
    EXPECT_EQ(SETCAPTUREFILENAME(other, path.c_str()), 1);
    EXPECT_EQ(SETCAPTUREFILENAME(other, nullptr), 1);
}

TEST_F(CaptureTest, ModeChangeKeepsTheFileOpen) {
    capture(captureStandard, emAnsi);
    print("\033[1mstd");
    SETCAPTUREMODE(control, captureBinary);
    EXPECT_EQ(GETCAPTUREMODE(control), captureBinary);
    print("\033[0mbin");
    stop();
    EXPECT_EQ(readFile(path), "std\033[0mbin");
}

TEST_F(CaptureTest, NothingIsWrittenWhileDialling) {
    for (int16_t mode : {captureStandard, captureBinary, captureVisible}) {
        SCOPED_TRACE(mode);
        std::remove(path.c_str());
        capture(mode, emAnsi);
        SETREDIALBUSY(control, 1);
        print("OK\r\n\033[2J" + repeat("\n", 30) + "CONNECT");
        stop();  // the Visible screen at close is held back too
        SETREDIALBUSY(control, 0);
        EXPECT_EQ(readFile(path), "");
    }
}

TEST_F(CaptureTest, DestructionWritesTheWholeScreen) {
    capture(captureVisible, emTty);
    print("last words");
    DestroyWindow(control);
    EXPECT_EQ(readFile(path), "last words\r\n" + repeat("\r\n", 23));
}

// A file that cannot grow any more, as on a full disk: a limit on file size makes
// every write past a few bytes fail.
TEST_F(CaptureTest, FullDiskDoesNotInterruptAnything) {
    SETEMULATION(control, emAnsi);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 16;
    for (int16_t mode : {captureStandard, captureBinary, captureVisible}) {
        SCOPED_TRACE(mode);
        writeFile(path, "");
        SETCAPTUREMODE(control, mode);
        ASSERT_EQ(SETCAPTUREFILENAME(control, path.c_str()), 1);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        print("\033[2J\033[31m" + repeat("x\r\n", 30) + "full\r\ndisk");
        EXPECT_EQ(rowText(22), "full");
        EXPECT_EQ(rowText(23), "disk");
        EXPECT_EQ(SETCAPTUREFILENAME(control, nullptr), 1);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
        EXPECT_LE(readFile(path).size(), 16u);
    }
    signal(SIGXFSZ, oldSignal);
    writeFile(path, "");
    capture(captureStandard, emAnsi);
    print("fine");
    stop();
    EXPECT_EQ(readFile(path), "fine");
}

// Choosing a capture mode re-arms arrival detection on an open port, as the other
// receive settings do: the polling timer comes back, and notification is asked for
// again (falling back to the timer when the driver now refuses it).
TEST_F(CaptureTest, ModeChangeRearmsArrivalDetection) {
    orv::commscript::Device* device = orv::commscript::install(6);
    SETPORT(control, 6);
    SETCAPTUREMODE(control, captureBinary);
    EXPECT_EQ(object()->port.timerId, 0) << "nothing to arm while the port is closed";
    ASSERT_EQ(SETPORTOPEN(control, 1), 1);

    KillTimer(control, static_cast<UINT>(object()->port.timerId));
    object()->port.timerId = 0;
    SETCAPTUREMODE(control, captureVisible);
    EXPECT_EQ(GETCAPTUREMODE(control), captureVisible);
    EXPECT_NE(object()->port.timerId, 0) << "the polling timer is set again";

    SETNOTIFICATION(control, 1);
    device->refuseNotification = true;
    SETCAPTUREMODE(control, captureStandard);
    EXPECT_EQ(GETNOTIFICATION(control), 0) << "notification was asked for and refused";
    EXPECT_NE(object()->port.timerId, 0);

    SETPORTOPEN(control, 0);
    orv::commscript::removeAll();
}

}  // namespace

namespace {

// Only a regular file takes a capture. A FIFO opened for reading and writing is never
// drained, so once full it blocked the control in its write for good.
TEST_F(CaptureTest, OnlyRegularFilesAreTaken) {
    std::string fifo = dir + "/fifo", sub = dir + "/sub", toFifo = dir + "/to-fifo", toFile = dir + "/to-file";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    ASSERT_EQ(symlink(fifo.c_str(), toFifo.c_str()), 0);
    writeFile(path, "");
    ASSERT_EQ(symlink(path.c_str(), toFile.c_str()), 0);
    const struct {
        std::string what, name;
        int16_t result;
    } cases[] = {
        {"a FIFO", fifo, 0},
        {"a link to a FIFO", toFifo, 0},
        {"a directory", sub, 0},
        {"a device", "/dev/null", 0},
        {"a regular file", path, 1},
        {"a link to a regular file", toFile, 1},
        {"a new file", dir + "/new.cap", 1},
    };
    SETEMULATION(control, 1);
    SETCAPTUREMODE(control, captureBinary);
    for (const auto& c : cases) {
        EXPECT_EQ(SETCAPTUREFILENAME(control, c.name.c_str()), c.result) << c.what;
        // Far more than a pipe holds: a refused name leaves nothing to block on.
        for (int i = 0; i < 3; ++i) print(std::string(30000, 'x'));
        SETCAPTUREFILENAME(control, nullptr);
    }
    EXPECT_EQ(readFile(path).size(), 180000u) << "the file and the link to it took both prints";
}

}  // namespace
