// The whole conversation of a transfer in one process: DOWNLOAD and UPLOAD start the
// server's frame here (instead of a program), with a stand-in protocol routine on the
// control's scripted port; the control answers every request in its window procedure.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "frame/progress_window.h"
#include "support/port_fixture.h"
#include "transfer_client/transfer_client.h"
#include "transfer_codes.h"

using orvobj::CommObject, orvobj::findCommObject, orvobj::firstQueuedName, orvobj::library;
using orvobj::setServerLauncher;

namespace {

using namespace orv::xfer;

// What the application saw at each transfer event.
struct EventSeen {
    int16_t status;
    std::string source, dest, message;
    int32_t total, done;
};
std::vector<EventSeen> seen;
std::function<void(HWND)> onEvent;

int32_t recordEvent(HWND control, int16_t, int16_t code) {
    if (code != 100) return 0;
    char source[129], dest[129];
    GETSOURCEFILENAME(control, source, sizeof source);
    GETDESTFILENAME(control, dest, sizeof dest);
    CommObject* o = findCommObject(control);
    seen.push_back({GETTRANSFERSTATUS(control), source, dest, o->transfer.transferLastMessage,
                    o->transfer.transferTotalSize, o->transfer.transferBytesDone});
    if (onEvent) onEvent(control);
    return 0;
}

// The stand-in routine of the running test, and the servers run so far.
std::function<int(const XferServices&)> routine;
ServerState* running = nullptr;
std::string deferredLine;
int serversRun = 0;

ProtocolRoutine chooseStandIn(int16_t, int16_t) {
    return [](const XferServices& s) { return routine(s); };
}

void runFrame(const std::string& line) {
    ServerState state;
    running = &state;
    size_t blank = line.find(' ');
    runServer(state, line.c_str() + (blank == std::string::npos ? line.size() : blank), chooseStandIn);
    running = nullptr;
    ++serversRun;
}

UINT inProcess(const char* line, const int16_t*, int16_t) {
    runFrame(line);
    return 33;
}
// Started later by the test, so that it can queue more names first.
UINT deferred(const char* line, const int16_t*, int16_t) {
    deferredLine = line;
    return 34;
}
UINT refused(const char*, const int16_t*, int16_t) { return 2; }

class ConversationTest : public orvtest::PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        seen.clear();
        onEvent = nullptr;
        serversRun = 0;
        setServerLauncher(inProcess);
        SETEVENTHANDLER(control, recordEvent);
        SETAUTOPROCESS(control, 1);
        SETNOTIFICATION(control, 1);  // the server's waits take the notification over
        open();
        dir = std::filesystem::temp_directory_path() / ("orv-conv-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        startDir = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(startDir);
        std::filesystem::remove_all(dir);
        setServerLauncher(nullptr);
        PortTest::TearDown();
    }
    std::filesystem::path dir, startDir;
};

// A receive routine: the files the sender announces, each with its bytes.
int receiveFiles(const XferServices& s, const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [announced, bytes] : files) {
        char source[kNameBufferSize], dest[kNameBufferSize];
        std::snprintf(source, sizeof source, "%s", announced.c_str());
        dest[0] = 0;
        s.reports.fileStartsReceive(s.reports.context, source, dest);
        s.reports.totalSize(s.reports.context, static_cast<uint32_t>(bytes.size()));
        std::ofstream(dest, std::ios::binary) << bytes;
        s.reports.progress(s.reports.context, static_cast<uint32_t>(bytes.size()), 128);
        s.reports.message(s.reports.context, "file received");
        s.reports.fileDone(s.reports.context);
    }
    return 0;
}

TEST_F(ConversationTest, ADownloadReportsEveryStepAndEndsWell) {
    routine = [](const XferServices& s) { return receiveFiles(s, {{"FIRST.TXT", "12345"}, {"SECOND.TXT", "ab"}}); };
    SetFocus(control);
    ASSERT_EQ(DOWNLOAD(control, "MINE.TXT"), 1);
    EXPECT_EQ(GETTRANSFERTYPE(control), 2);
    pump();  // the posted end code
    ASSERT_EQ(serversRun, 1);
    std::vector<int16_t> statuses;
    for (const EventSeen& e : seen) statuses.push_back(e.status);
    EXPECT_EQ(statuses, (std::vector<int16_t>{2, 2, 4, 4, 7, 2, 2, 4, 4, 7, 0}));
    // The first file goes under the name given to DOWNLOAD, later ones under their own.
    EXPECT_EQ(seen[0].source, "FIRST.TXT");
    EXPECT_EQ(seen[0].dest, "MINE.TXT");
    EXPECT_EQ(seen[1].total, 5);
    EXPECT_EQ(seen[2].done, 5);
    EXPECT_EQ(seen[3].message, "file received");
    EXPECT_EQ(seen[5].dest, "SECOND.TXT");
    EXPECT_EQ(seen.back().source, "");
    EXPECT_TRUE(std::filesystem::exists(dir / "MINE.TXT"));
    EXPECT_TRUE(std::filesystem::exists(dir / "SECOND.TXT"));
    EXPECT_EQ(GETTRANSFERSTATUS(control), 0);
    EXPECT_EQ(GETTRANSFERTYPE(control), 0);
    EXPECT_EQ(obj->transfer.transferQueueCount, 0);
    EXPECT_EQ(GetFocus(), control);
    // The control reads its port again.
    useTty();
    arrive("AFTER");
    pump();
    EXPECT_EQ(row(0), "AFTER");
}

TEST_F(ConversationTest, ReceivedNamesStayPlainAndFreshInTheDirectory) {
    std::ofstream(dir / "taken.bin") << "keep me";
    std::filesystem::create_directories(dir / "sub");
    std::filesystem::create_symlink("/etc/hostname", dir / "link.txt");
    routine = [](const XferServices& s) {
        return receiveFiles(s, {{"../../escape.txt", "1"},
                                {"/etc/absolute.txt", "2"},
                                {"C:\\DOS\\WIN.INI", "3"},
                                {"taken.bin", "4"},
                                {"link.txt", "5"},
                                {"bad\x01\x1b[2Jname", "6"},
                                {"..", "7"},
                                {"", "8"}});
    };
    ASSERT_EQ(DOWNLOAD(control, nullptr), 1);
    pump();
    std::vector<std::string> dests;
    for (const EventSeen& e : seen)
        if (e.status == 7) dests.push_back(e.dest);
    EXPECT_EQ(dests, (std::vector<std::string>{"escape.txt", "absolute.txt", "WIN.INI", "taken-1.bin", "link-1.txt",
                                               "bad[2Jname", "UNTITLED.000", "UNTITLED.001"}));
    std::ifstream kept(dir / "taken.bin");
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "escape.txt"));
}

// B+ names the destination itself, so that a partial file can be resumed under its own
// name; other protocols offering the sender's name get a fresh one.
TEST_F(ConversationTest, BPlusKeepsTheNameItChoseForAnExistingFile) {
    struct Case {
        int16_t protocol;
        const char* dest;
    };
    for (Case c : {Case{7, "PART.BIN"}, Case{5, "PART-1.BIN"}}) {
        seen.clear();
        std::ofstream(dir / "PART.BIN") << "first half";
        SETPROTOCOL(control, c.protocol);
        static std::string given;
        routine = [](const XferServices& s) {
            char source[kNameBufferSize] = "PART.BIN", dest[kNameBufferSize] = "PART.BIN";
            s.reports.fileStartsReceive(s.reports.context, source, dest);
            given = dest;
            return 0;
        };
        ASSERT_EQ(DOWNLOAD(control, ""), 1);
        pump();
        EXPECT_EQ(given, c.dest) << "protocol " << c.protocol;
        std::filesystem::remove(dir / "PART-1.BIN");
    }
}

TEST_F(ConversationTest, TheApplicationMayRenameADownloadDuringTheFileStart) {
    std::ofstream(dir / "chosen.dat") << "old";
    onEvent = [](HWND control) {
        if (GETTRANSFERSTATUS(control) == 2 && seen.size() == 1) SETDESTFILENAME(control, "chosen.dat");
    };
    routine = [](const XferServices& s) { return receiveFiles(s, {{"REMOTE.DAT", "new"}}); };
    ASSERT_EQ(DOWNLOAD(control, ""), 1);
    pump();
    // The user's choice is used as it is, even over an existing file.
    std::ifstream in(dir / "chosen.dat");
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "REMOTE.DAT"));
}

TEST_F(ConversationTest, AnUploadSendsTheQueuedFilesNewestFirst) {
    // Two more files queued while the first one is under way.
    onEvent = [](HWND control) {
        if (seen.size() != 1) return;
        EXPECT_EQ(UPLOAD(control, "two.txt"), 1);
        EXPECT_EQ(UPLOAD(control, "three.txt"), 1);
        EXPECT_EQ(DOWNLOAD(control, "refused.txt"), 0);
        EXPECT_EQ(findCommObject(control)->transfer.transferQueueCount, 2);
    };
    std::vector<std::string> sent;
    routine = [&sent](const XferServices& s) {
        for (;;) {
            char source[kNameBufferSize] = "", dest[kNameBufferSize] = "";
            s.reports.fileStartsSend(s.reports.context, source, dest);
            if (!source[0]) return 0;
            sent.push_back(std::string(source) + ">" + dest);
            s.reports.fileDone(s.reports.context);
        }
    };
    ASSERT_EQ(UPLOAD(control, "one.txt"), 1);
    pump();
    EXPECT_EQ(serversRun, 1);
    EXPECT_EQ(sent, (std::vector<std::string>{"one.txt>one.txt", "three.txt>three.txt", "two.txt>two.txt"}));
    EXPECT_EQ(GETTRANSFERSTATUS(control), 0);
    EXPECT_EQ(obj->transfer.transferQueueCount, 0);
}

TEST_F(ConversationTest, AFailedFileAndAFailedTransferLeaveTheRestQueued) {
    setServerLauncher(deferred);
    ASSERT_EQ(DOWNLOAD(control, "a"), 1);
    DOWNLOAD(control, "b");
    DOWNLOAD(control, "c");
    routine = [](const XferServices& s) {
        char source[kNameBufferSize] = "X", dest[kNameBufferSize] = "";
        s.reports.fileStartsReceive(s.reports.context, source, dest);
        s.reports.fileFailed(s.reports.context);
        return 1;
    };
    runFrame(deferredLine);
    pump();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[1].status, 6);
    EXPECT_EQ(seen.back().status, -1);
    EXPECT_EQ(GETTRANSFERSTATUS(control), -1);
    EXPECT_EQ(obj->transfer.transferQueueCount, 2);
    EXPECT_EQ(std::string(firstQueuedName(obj)), "b");
    EXPECT_EQ(WAITUNTILTRANSFERISFINISHED(control), 0);
}

// The routine's outcome is the transfer's, B+ included (a full disk, an unwritable
// directory or a host's failure packet must not end as a success).
TEST_F(ConversationTest, TheRoutinesOutcomeIsTheTransfersForEveryProtocol) {
    for (int16_t protocol : {5, 6, 7}) {
        for (int outcome : {0, 1}) {
            SETPROTOCOL(control, protocol);
            static int result;
            result = outcome;
            routine = [](const XferServices&) { return result; };
            ASSERT_EQ(DOWNLOAD(control, ""), 1);
            pump();
            EXPECT_EQ(GETTRANSFERSTATUS(control), outcome == 0 ? 0 : -1) << "protocol " << protocol;
        }
    }
}

TEST_F(ConversationTest, CancelSendsTheCancelSequenceAndEndsWith13) {
    routine = [](const XferServices& s) {
        // The user closes the progress window during the transfer.
        PostMessage(running->progressWindow, WM_CLOSE, 0, 0);
        while (!s.line.cancelled(s.line.context)) s.line.sleepMs(s.line.context, 10);
        return 0;
    };
    device->sent.clear();
    ASSERT_EQ(DOWNLOAD(control, ""), 1);
    pump();
    std::string expected(10, '\x18');
    expected += std::string(10, '\x08');
    expected += '\0';
    EXPECT_EQ(device->sent, expected);
    EXPECT_EQ(GETTRANSFERSTATUS(control), -1);
    EXPECT_GE(device->transmitFlushes, 1);
}

// A far side that keeps sending what it had queued (a board relaying a long download)
// is not waited out: one Cancel ends the transfer within a few seconds, the cancel
// sequence sent and the cancel message shown.
TEST_F(ConversationTest, OneCancelEndsTheTransferWhileTheFarSideStreamsOn) {
    for (DWORD at = 10; at <= 120000; at += 10) orv::commscript::arriveAfter(device, at, std::string(100, 'z'));
    static uint32_t cancelledAt, endedAt;
    routine = [](const XferServices& s) {
        PostMessage(running->progressWindow, WM_CLOSE, 0, 0);
        while (!s.line.cancelled(s.line.context)) s.line.sleepMs(s.line.context, 10);
        cancelledAt = GetTickCount();
        return 1;
    };
    device->sent.clear();
    onEvent = [](HWND control) {
        if (GETTRANSFERSTATUS(control) == -1) endedAt = GetTickCount();
    };
    ASSERT_EQ(DOWNLOAD(control, ""), 1);
    pump();
    EXPECT_EQ(GETTRANSFERSTATUS(control), -1);
    EXPECT_LE(endedAt - cancelledAt, 2500u) << "virtual milliseconds from the click to the end";
    EXPECT_NE(device->sent.find(std::string(10, '\x18') + std::string(10, '\x08')), std::string::npos);
    bool shown = false;
    for (const EventSeen& e : seen) shown |= e.message == "Transfer cancelled";
    EXPECT_TRUE(shown);
}

TEST_F(ConversationTest, ThePortIsTakenOverAndItsSettingsGivenBack) {
    SETSETTINGS(control, "2400,e,7,1");
    DCB during{};
    routine = [&during](const XferServices& s) {
        GetCommState(running->commId, &during);
        EXPECT_EQ(s.line.portSpeed, 2400);
        return 0;
    };
    SETPROTOCOL(control, 1);
    ASSERT_EQ(DOWNLOAD(control, ""), 1);
    pump();
    EXPECT_EQ(during.ByteSize, 8);
    EXPECT_EQ(during.Parity, NOPARITY);
    EXPECT_EQ(during.fOutX, 0u);
    DCB after{};
    GetCommState(obj->port.commId, &after);
    EXPECT_EQ(after.ByteSize, 7);
    EXPECT_EQ(after.Parity, EVENPARITY);
}

TEST_F(ConversationTest, AFailedStartShowsTheMessageAndTakesTheNameBack) {
    setServerLauncher(refused);
    EXPECT_EQ(DOWNLOAD(control, "x"), 0);
    EXPECT_EQ(GETTRANSFERSTATUS(control), -1);
    EXPECT_EQ(GETTRANSFERTYPE(control), 0);
    EXPECT_EQ(obj->transfer.transferQueueCount, 0);
    ASSERT_EQ(orv::headless::messageBoxes().size(), 1u);
    EXPECT_EQ(orv::headless::messageBoxes()[0].text, "ORVXFER.DLL should be in the same\ndirectory as ORVOBJ10.DLL.");
    EXPECT_EQ(orv::headless::messageBoxes()[0].caption, "Transfer");
    EXPECT_EQ(orv::headless::messageBoxes()[0].owner, top);
    EXPECT_EQ(WAITUNTILTRANSFERISFINISHED(control), 0);
}

std::string itemText(int16_t id) {
    char text[200] = "";
    GetDlgItemText(running->progressWindow, id, text, sizeof text);
    return text;
}

TEST_F(ConversationTest, TheProgressWindowShowsEveryReport) {
    SETTRANSFERDIALOGTYPE(control, 2);
    SETPROTOCOL(control, 5);
    std::vector<std::string> shown;
    bool ownerDisabled = false, visible = false;
    routine = [&](const XferServices& s) {
        visible = IsWindowVisible(running->progressWindow);
        ownerDisabled = !IsWindowEnabled(top);
        char source[kNameBufferSize] = "DATA.ZIP", dest[kNameBufferSize] = "";
        s.reports.fileStartsReceive(s.reports.context, source, dest);
        char caption[200];
        GetWindowText(running->progressWindow, caption, sizeof caption);
        shown.push_back(caption);
        s.reports.resetProgress(s.reports.context);
        s.reports.totalSize(s.reports.context, 4000);
        s.reports.progress(s.reports.context, 1024, 1024);
        orv::headless::advanceClock(3725 * 1000);
        s.reports.progress(s.reports.context, 2048, 0);
        s.reports.message(s.reports.context, "Retry 1");
        for (int16_t id : {101, 102, 103, 104, 105}) shown.push_back(itemText(id));
        s.reports.totalSize(s.reports.context, kUnknownSize);
        shown.push_back(itemText(102));
        return 0;
    };
    orvtest::parentCommands().clear();
    ASSERT_EQ(DOWNLOAD(control, ""), 1);
    pump();
    EXPECT_TRUE(visible);
    EXPECT_TRUE(ownerDisabled) << "the compact window disables its owner";
    EXPECT_TRUE(IsWindowEnabled(top));
    EXPECT_EQ(shown, (std::vector<std::string>{"Receiving DATA.ZIP (ZModem)", "2048 bytes", "4000", "Retry 1",
                                               "01:02:05", "", "4000"}));
}

TEST_F(ConversationTest, DialogTypeZeroKeepsTheWindowHiddenButReports) {
    SETTRANSFERDIALOGTYPE(control, 0);
    bool visible = true;
    routine = [&](const XferServices& s) {
        visible = IsWindowVisible(running->progressWindow);
        return receiveFiles(s, {{"F", "x"}});
    };
    ASSERT_EQ(DOWNLOAD(control, ""), 1);
    pump();
    EXPECT_FALSE(visible);
    EXPECT_GE(seen.size(), 5u);
    EXPECT_EQ(GETTRANSFERSTATUS(control), 0);
}

TEST(TransferServer, TheBarFillsInProportion) {
    struct Case {
        uint32_t width, done, total, filled;
    } cases[] = {{186, 0, 100, 0},
                 {186, 50, 100, 93},
                 {186, 100, 100, 186},
                 {186, 5, 0, 0},
                 {372, 1, 3, 124},
                 // Products beyond 32 bits: a 400 MB file, 30 % and all of it done.
                 {280, 128096256, 419430400, 85},
                 {280, 419430400, 419430400, 280},
                 {280, 4000000000u, 4000000001u, 279},
                 // More than the total: a full bar, not one past its end.
                 {186, 200, 100, 186}};
    for (const Case& c : cases) EXPECT_EQ(progressFill(c.width, c.done, c.total), c.filled) << c.done << "/" << c.total;
}

TEST_F(ConversationTest, TheZmodemStartPatternStartsARealDownload) {
    useTty();
    SETAUTOZMODEM(control, 1);
    int16_t protocol = -1, dialogType = -1;
    routine = [&](const XferServices&) {
        protocol = running->protocol;
        dialogType = running->dialogType;
        return 0;
    };
    tty(std::string("**\x18") + "B00000");
    pump();
    EXPECT_EQ(serversRun, 1);
    EXPECT_EQ(protocol, 5);
    EXPECT_EQ(dialogType, 1);
    EXPECT_EQ(GETTRANSFERSTATUS(control), 0);
}

TEST_F(ConversationTest, TheServerIsStartedBesideTheLibraryWithTheControlsHandle) {
    setServerLauncher(deferred);
    ASSERT_EQ(DOWNLOAD(control, ""), 1);
    char expected[32];
    std::snprintf(expected, sizeof expected, "/ORVXFER.DLL  %04u", control);
    ASSERT_GE(deferredLine.size(), std::strlen(expected));
    EXPECT_EQ(deferredLine.substr(deferredLine.size() - std::strlen(expected)), expected);
    char libraryPath[200];
    GetModuleFileName(library().instance, libraryPath, sizeof libraryPath);
    std::string dir(libraryPath, std::strrchr(libraryPath, '/'));
    EXPECT_EQ(deferredLine.substr(0, dir.size()), dir);
}

TEST_F(ConversationTest, FileNameExportsCopyBoundedAndTerminated) {
    std::strcpy(obj->transfer.sourceFileName, "ABCDEFGH");
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GETSOURCEFILENAME(control, buffer, 5), 4);
    EXPECT_STREQ(buffer, "ABCD");
    EXPECT_EQ(GETSOURCEFILENAMELENGTH(control), 8);
    std::string longName(200, 'n');
    SETDESTFILENAME(control, longName.c_str());
    EXPECT_EQ(GETDESTFILENAMELENGTH(control), 128);
    EXPECT_EQ(GETDESTFILENAME(control, buffer, 1), 0);
    EXPECT_STREQ(buffer, "");
    SETDESTFILENAME(control, nullptr);
    EXPECT_EQ(GETDESTFILENAMELENGTH(control), 0);
    EXPECT_EQ(GETTRANSFERFILENAME(control, buffer, sizeof buffer), 0);
    EXPECT_EQ(GETTRANSFERFILENAMELENGTH(control), 0);
    HWND foreign = top;
    EXPECT_EQ(DOWNLOAD(foreign, "x"), 0);
    EXPECT_EQ(GETSOURCEFILENAME(foreign, buffer, sizeof buffer), 0);
}

TEST_F(ConversationTest, AClosedPortIsReportedAndTheTransferGoesOn) {
    SETPORTOPEN(control, 0);
    bool ran = false;
    routine = [&ran](const XferServices&) {
        ran = true;
        return 0;
    };
    ASSERT_EQ(DOWNLOAD(control, ""), 1);
    pump();
    EXPECT_TRUE(ran);
    ASSERT_FALSE(orv::headless::messageBoxes().empty());
    EXPECT_EQ(orv::headless::messageBoxes()[0].text, "Port is not open.");
    EXPECT_EQ(orv::headless::messageBoxes()[0].caption, "File Transfer");
    EXPECT_EQ(orv::headless::messageBoxes()[0].owner, 0);
    EXPECT_EQ(GETTRANSFERSTATUS(control), 0);
}

TEST_F(ConversationTest, WithoutAControlHandleTheServerOnlySaysSo) {
    ServerState state;
    EXPECT_EQ(runServer(state, "", chooseStandIn), 0);
    ASSERT_EQ(orv::headless::messageBoxes().size(), 1u);
    EXPECT_EQ(orv::headless::messageBoxes()[0].text, "This program should only be run\nby Orvane Objects.");
    EXPECT_EQ(orv::headless::messageBoxes()[0].caption, "File Transfer");
    MSG msg;
    UINT transfer = library().tovTransferMessage;
    EXPECT_FALSE(PeekMessage(&msg, 0, transfer, transfer, PM_REMOVE)) << "no end code is posted";
}

TEST(TransferServer, CommandLineAndElapsedTime) {
    struct Case {
        const char* line;
        HWND handle;
    } cases[] = {{"  0042", 42}, {"", 0}, {"\t+17", 17}, {"  0066 trailing", 66}, {"x12", 0}};
    for (const Case& c : cases) EXPECT_EQ(parseControlHandle(c.line), c.handle) << "\"" << c.line << "\"";
}

}  // namespace
