// The comm driver on real descriptors, on the real clock: a pty slave opened as a
// serial device (the test holds the master, the far side), and program ports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_window.h"
#include "desktop/desktop.h"
#include "orvplat/backend.h"
#include "orvplat/runtime_services.h"
#include "orvplat/comm.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "platform/pty_view.h"
#include "support/pattern.h"
#include "support/pump.h"
#include "comm/handover.h"

namespace {

// Owns the master end of a pseudo-terminal and keeps the slave only as a path, so that the driver
// opens it by name like any device. Closing the master hangs up the slave, which is how the tests
// make a line go away.
struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        // O_CLOEXEC keeps the master out of the programs that exec ports start. A copy held by a
        // child would keep the line up after closeMaster().
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The slave cannot be opened until grantpt and unlockpt have run on the master.
        grantpt(master);
        unlockpt(master);
        char name[128];
        ptsname_r(master, name, sizeof name);
        slave = name;
    }
    ~Pty() { closeMaster(); }
    // Resetting the field makes a second call do nothing, so the destructor cannot close a
    // descriptor number that was reused after an explicit close.
    void closeMaster() {
        if (master >= 0) close(master);
        master = -1;
    }
};

using orvtest::pumpUntil;

// Collects received bytes while the message loop runs, until `want` have come or the rounds run
// out. The result can be shorter than `want` on a timeout, or longer because each round drains the
// queue, so callers compare the string itself.
std::string readAll(int16_t id, size_t want, int rounds = 1000) {
    std::string got;
    pumpUntil(
        [&] {
            char buf[256];
            int16_t n;
            while ((n = ReadComm(id, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
            return got.size() >= want;
        },
        rounds);
    return got;
}

// Running, not a zombie.
bool alive(pid_t pid) {
    // For a process that is gone the file does not open, the string stays empty, and the search
    // below fails, which gives false.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself contain one, so the last is searched
    // for. In "12 (sh) S 1" it is at index 6 and the state letter at 8.
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// User plus system time of this process with all its threads, since it started. Callers subtract
// two readings; time used by running child programs is not in it.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Counts the watches that ask for at least one event. An entry with no events may stay in the
// table without counting.
int armedWatches() {
    int count = 0, armed = 0;
    const orv::FdWatch* watches = orv::fdWatches(&count);
    for (int i = 0; i < count; ++i) armed += watches[i].events != 0;
    return armed;
}

// With WNOHANG, 0 means that a child still runs, and -1 with ECHILD that there is none at all. It
// asks about any child of the process, so a test that uses it must have no other child of its own.
bool noChildrenLeft() {
    int status;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// Each test works on COM21 with the spec it chooses. `id` is the open port or negative: a test
// that closes the port itself sets it back to -1, or TearDown would close it a second time.
class PtyPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::headless::reset();
        window = orvtest::makeHostWindow("CommPtyTest", DefWindowProc, 100, 100, WS_OVERLAPPEDWINDOW);
    }
    void TearDown() override {
        if (id >= 0) CloseComm(id);
        orv::setPortSpec(21, nullptr);
        orv::headless::reset();
    }
    // The spec must be set before OpenComm, which finds the device through it. A failed open
    // leaves the negative error code in `id`, which TearDown skips. Inside the fixture this name
    // hides the system's open.
    int16_t open(const std::string& spec) {
        orv::setPortSpec(21, spec.c_str());
        id = OpenComm("COM21", 4096, 4096);
        return id;
    }
    HWND window = 0;
    int16_t id = -1;
};

// Sets each combination through the port and reads it back through the master, which shows the
// terminal settings the slave was given. The port stays open over all rows, so each row also tests
// the change from the one before.
TEST_F(PtyPortTest, SettingsReachTheFarSideOfTheLine) {
    Pty pty;
    ASSERT_GE(open(pty.slave), 0) << CommOpenErrorText();
    // `baud` is what goes into the DCB, either a CBR_ code or a plain rate; `speed` is the rate in
    // bits per second that the line must then have.
    struct Case {
        const char* what;
        UINT baud;
        uint32_t speed;
        BYTE stop;
        bool cts, xon;
    };
    const Case cases[] = {
        {"110", CBR_110, 110, ONESTOPBIT, false, false},
        {"300", CBR_300, 300, ONESTOPBIT, false, false},
        {"600", CBR_600, 600, ONESTOPBIT, false, false},
        {"1200", CBR_1200, 1200, ONESTOPBIT, false, false},
        {"2400 as code", CBR_2400, 2400, ONESTOPBIT, false, false},
        {"2400 literal", 2400, 2400, ONESTOPBIT, false, false},
        {"4800", CBR_4800, 4800, TWOSTOPBITS, false, false},
        {"9600", CBR_9600, 9600, ONESTOPBIT, true, false},
        {"14400, no kernel constant", CBR_14400, 14400, ONESTOPBIT, false, true},
        {"19200", CBR_19200, 19200, ONE5STOPBITS, false, false},
        {"38400", CBR_38400, 38400, ONESTOPBIT, true, true},
        {"the 56000 code runs at 57600", CBR_56000, 57600, ONESTOPBIT, false, false},
        {"128000", CBR_128000, 128000, ONESTOPBIT, false, false},
        {"256000", CBR_256000, 256000, TWOSTOPBITS, false, false},
        {"odd literal rate", 1000, 1000, ONESTOPBIT, false, false},
    };
    for (const Case& c : cases) {
        // Starting from the current state keeps the fields this test does not set as the driver
        // has them.
        DCB d;
        GetCommState(id, &d);
        d.BaudRate = c.baud;
        d.StopBits = c.stop;
        d.fOutxCtsFlow = c.cts;
        d.fOutX = d.fInX = c.xon;
        d.ByteSize = 7;
        d.Parity = EVENPARITY;
        ASSERT_EQ(SetCommState(&d), 0) << c.what;
        orvtest::PtyView v{};
        ASSERT_TRUE(orvtest::readPtyView(pty.master, &v));
        EXPECT_EQ(v.speed, c.speed) << c.what;
        // Terminal settings know one or two stop bits, so one and a half must come out as two: the
        // 19200 row expects true here.
        EXPECT_EQ(v.twoStopBits, c.stop != ONESTOPBIT) << c.what;
        EXPECT_EQ(v.ctsFlow, c.cts) << c.what;
        EXPECT_EQ(v.xonOut, c.xon) << c.what;
        EXPECT_EQ(v.xonIn, c.xon) << c.what;
        // No setting may bring back line processing such as echo or newline translation, which
        // would alter the bytes.
        EXPECT_TRUE(v.raw) << c.what;
        // A pty keeps 8 data bits and no parity whatever it is told; the driver keeps
        // what it was given.
        DCB back;
        GetCommState(id, &back);
        EXPECT_EQ(back.ByteSize, 7) << c.what;
        EXPECT_EQ(back.Parity, EVENPARITY) << c.what;
    }
    DCB d;
    GetCommState(id, &d);
    // Terminal settings offer 5 to 8 data bits, so 4 has to be refused with its own error code.
    d.ByteSize = 4;
    EXPECT_EQ(SetCommState(&d), IE_BYTESIZE);
    // A pty takes a break request (it has no way to carry it).
    EXPECT_EQ(SetCommBreak(id), 0);
    EXPECT_EQ(ClearCommBreak(id), 0);
}

// Follows the eight bytes "from far" through the counts: one is read, which leaves 7, three are
// released as "rom", and the last four, " far", still arrive by normal reads.
TEST_F(PtyPortTest, BytesCrossBothWaysAndCountsAreTrue) {
    Pty pty;
    ASSERT_GE(open(pty.slave), 0) << CommOpenErrorText();
    ASSERT_EQ(write(pty.master, "from far", 8), 8);
    COMSTAT st;
    // Bytes written to the master need not be on the slave at once, so the count is polled.
    ASSERT_TRUE(pumpUntil([&] { return GetCommError(id, &st) >= 0 && st.cbInQue == 8; }));
    char first = 0;
    ASSERT_EQ(ReadComm(id, &first, 1), 1);
    EXPECT_EQ(first, 'f');
    ASSERT_EQ(GetCommError(id, &st), 0);
    EXPECT_EQ(st.cbInQue, 7) << "bytes read ahead still count";
    char rest[16] = {};
    EXPECT_EQ(ReleaseCommQueue(id, rest, 3), 3) << "what was read ahead goes with the port";
    EXPECT_STREQ(rest, "rom");
    EXPECT_EQ(readAll(id, 4), " far");
    EXPECT_EQ(WriteComm(id, "to far", 6), 6);
    char buf[16] = {};
    // Wants all six bytes from one read, since every try writes from the start of the buffer.
    ASSERT_TRUE(pumpUntil([&] { return read(pty.master, buf, sizeof buf) == 6; }));
    EXPECT_STREQ(buf, "to far");
}

TEST_F(PtyPortTest, WritesBeyondWhatTheLineTakesWaitInTheQueueAndGoOutInOrder) {
    Pty pty;
    ASSERT_GE(open(pty.slave), 0) << CommOpenErrorText();
    // The far side reads nothing yet: the kernel fills, then the driver's 4096-byte queue.
    std::string sent;
    // Blocks of 1000 pattern bytes are written until one is not taken whole. `n` runs on across
    // blocks, so every byte depends on its position and a loss or swap would show.
    int16_t put = 0;
    uint32_t n = 0;
    do {
        std::string block(1000, '\0');
        for (char& c : block) c = static_cast<char>(orvtest::patternByte(n++));
        put = WriteComm(id, block.data(), 1000);
        // A negative result still tells how many bytes were taken: -300 adds the first 300 of the
        // block to the expected text. A short block ends the loop, so the pattern has no gap. The
        // 4 MiB limit ends it if the line never fills, and the next check then fails.
        sent += block.substr(0, static_cast<size_t>(put < 0 ? -put : put));
    } while (put == 1000 && sent.size() < (4u << 20));
    ASSERT_LT(put, 1000) << "the line never filled";
    EXPECT_EQ(GetCommError(id, nullptr) & CE_TXFULL, CE_TXFULL);
    COMSTAT st;
    GetCommError(id, &st);
    // What the kernel already holds is not in this count; it is the driver's own queue, filled to
    // the size given to OpenComm.
    EXPECT_EQ(st.cbOutQue, 4096) << "a full queue, counted by the driver";

    std::string got;
    // A blocking read would stop inside the pump's condition once the kernel is empty, and the
    // driver could not send the rest of its queue. Non-blocking, the read fails instead and the
    // loop gets its turn.
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    ASSERT_TRUE(pumpUntil([&] {
        char buf[8192];
        ssize_t r;
        while ((r = read(pty.master, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(r));
        return got.size() >= sent.size();
    }));
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long strings.
    EXPECT_TRUE(got == sent) << "lost, doubled or reordered bytes: " << got.size() << " of " << sent.size();
    GetCommError(id, &st);
    EXPECT_EQ(st.cbOutQue, 0);
}

TEST_F(PtyPortTest, ParityMarksAreReplacedAndFFBytesSurvive) {
    Pty pty;
    ASSERT_GE(open(pty.slave), 0) << CommOpenErrorText();
    DCB d;
    GetCommState(id, &d);
    d.fParity = d.fPeChar = 1;
    d.PeChar = '?';
    ASSERT_EQ(SetCommState(&d), 0);
    // With parity marking on, the line discipline doubles a real 0xFF.
    ASSERT_EQ(write(pty.master,
                    "a\xff"
                    "b",
                    3),
              3);
    // The descriptor carries four bytes, a, 0xFF, 0xFF, b, and the driver has to fold the pair
    // back into one. The literal is split because a "b" right after \xff would be read as another
    // hex digit.
    EXPECT_EQ(readAll(id, 3),
              "a\xff"
              "b");
}

// The port is opened through a link, so the name stays while the terminal behind it is replaced.
// After the loss the port must stay usable: writes and reads return 0, the close succeeds, and a
// new open reaches the second pty.
TEST_F(PtyPortTest, AVanishedDeviceStopsQuietlyAndComesBack) {
    // mkdtemp writes the final name into this array, so it cannot be a string constant.
    char dir[] = "/tmp/orvane-dev-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string link = std::string(dir) + "/ttyUSB0";
    auto first = std::make_unique<Pty>();
    ASSERT_EQ(symlink(first->slave.c_str(), link.c_str()), 0);
    ASSERT_GE(open(link), 0) << CommOpenErrorText();
    CommEventWord* word = SetCommEventMask(id, 0x34F8);
    ASSERT_TRUE(EnableCommNotification(id, window, 1, -1));

    first->closeMaster();  // the adapter is pulled out
    UINT errors = 0;
    // GetCommError hands out pending errors and clears them, as in the Windows API, so they are
    // summed over the looks and CE_RLSDTO is sought in the sum.
    ASSERT_TRUE(pumpUntil([&] { return (errors |= static_cast<UINT>(GetCommError(id, nullptr))) & CE_RLSDTO; }));
    EXPECT_EQ(word->modemStatus, 0) << "the lines are gone";
    EXPECT_EQ(GetCommEventMask(id, 0x34F8) & (EV_CTS | EV_DSR | EV_RLSD), EV_CTS | EV_DSR | EV_RLSD);
    // A hung-up descriptor stays ready for good; a watch that still asked for events on it would
    // wake the loop without end.
    int count = 0;
    const orv::FdWatch* watches = orv::fdWatches(&count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(watches[i].events, 0) << "nothing left that could spin";
    EXPECT_EQ(WriteComm(id, "x", 1), 0);
    char c;
    EXPECT_EQ(ReadComm(id, &c, 1), 0);
    EXPECT_EQ(CloseComm(id), 0);
    id = -1;

    Pty second;  // plugged in again
    // symlink refuses a name that exists, so the old link goes first.
    unlink(link.c_str());
    ASSERT_EQ(symlink(second.slave.c_str(), link.c_str()), 0);
    ASSERT_GE(open(link), 0) << CommOpenErrorText();
    ASSERT_EQ(write(second.master, "back", 4), 4);
    EXPECT_EQ(readAll(id, 4), "back");
    unlink(link.c_str());
    rmdir(dir);
}

TEST_F(PtyPortTest, ADeviceInUseIsBusy) {
    Pty pty;
    int other = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // A flock belongs to the open file description, not to the process, so this lock stands
    // against the driver's own open although both are in one process.
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(open(pty.slave), IE_OPEN);
    EXPECT_NE(std::string(CommOpenErrorText()).find(pty.slave), std::string::npos);
    // This is the one descriptor of that description, so closing it gives up the lock and the next
    // open can succeed.
    close(other);
    EXPECT_GE(open(pty.slave), 0) << CommOpenErrorText();
}

// An exec port runs its command on a terminal of its own, with CTS, DSR and carrier on while the
// program lives.
TEST_F(PtyPortTest, ProgramPortEchoesThroughItsProgram) {
    ASSERT_GE(open("exec:cat"), 0) << CommOpenErrorText();
    CommEventWord* word = SetCommEventMask(id, 0x34F8);
    EXPECT_EQ(word->modemStatus, MSR_CTS | MSR_DSR | MSR_RLSD);
    // The terminal is in line mode, so cat gets nothing before the newline. The 12 bytes awaited
    // next are "ping\r\n" twice, 6 each.
    EXPECT_EQ(WriteComm(id, "ping\n", 5), 5);
    // The terminal echoes the line as it is typed, then cat writes it; both with CR NL.
    EXPECT_EQ(readAll(id, 12), "ping\r\nping\r\n");
    EXPECT_EQ(CloseComm(id), 0);
    id = -1;
    EXPECT_TRUE(pumpUntil(noChildrenLeft)) << "closing reaps the program";
}

// The program's terminal starts as a fresh one (cooked), and keeps the modes the
// program chooses; the line settings reach it either way.
TEST_F(PtyPortTest, ProgramSeesAFreshTerminalWithTheLineSettings) {
    struct Case {
        const char* what;
        const char* command;
        const char* ready;  // printed by the program once its modes are set; null: none
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        {"fresh terminal",
         "exec:sh -c 'read x; stty -a'",
         nullptr,
         {"icanon", "echo", "isig", "opost", "onlcr", "icrnl"},
         {"-icanon", "-echo", "-isig", "-opost", "-onlcr"}},
        {"raw mode chosen by the program",
         "exec:sh -c 'stty raw -echo; echo ready; read x; stty -a'",
         "ready",
         {"-icanon", "-echo", "-isig", "-opost"},
         {"icanon", "echo", "isig", "opost"}},
    };
    for (const Case& c : cases) {
        ASSERT_GE(open(c.command), 0) << c.what << ": " << CommOpenErrorText();
        std::string out;
        // Waits until the program's own stty is done. Settings made earlier could be overwritten
        // by it, and the test would depend on timing.
        if (c.ready) out = readAll(id, std::strlen(c.ready));
        ASSERT_NE(out.find(c.ready ? c.ready : ""), std::string::npos) << c.what;
        DCB d;
        GetCommState(id, &d);
        d.BaudRate = 2400;
        d.StopBits = TWOSTOPBITS;
        d.fOutxCtsFlow = 1;
        d.fOutX = 1;
        ASSERT_EQ(SetCommState(&d), 0) << c.what;
        // The newline ends the program's `read x`, so stty reports only after the new settings are
        // in place.
        WriteComm(id, "\n", 1);
        // Collects output until carrier drops, which marks the end of the program, as its length
        // is not known beforehand.
        pumpUntil([&] {
            char buf[256];
            int16_t n;
            while ((n = ReadComm(id, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
            return !(SetCommEventMask(id, 0x34F8)->modemStatus & MSR_RLSD);
        });
        EXPECT_NE(out.find("speed 2400 baud"), std::string::npos) << c.what << ": " << out;
        // The leading space matters: stty prints a mode that is off as "-cstopb", which a search
        // without the space would also find.
        EXPECT_NE(out.find(" cstopb"), std::string::npos) << c.what << ": " << out;
        EXPECT_NE(out.find(" crtscts"), std::string::npos) << c.what << ": " << out;
        EXPECT_NE(out.find(" ixon"), std::string::npos) << c.what << ": " << out;
        // Modes are compared as whole words, since "echo" is also part of "-echo" and of "echoe".
        std::set<std::string> words;
        std::istringstream in(out);
        for (std::string w; in >> w;) words.insert(w);
        for (const std::string& mode : c.present)
            EXPECT_TRUE(words.count(mode)) << c.what << ": " << mode << " in " << out;
        for (const std::string& mode : c.absent)
            EXPECT_FALSE(words.count(mode)) << c.what << ": " << mode << " in " << out;
        CloseComm(id);
        id = -1;
    }
}

TEST_F(PtyPortTest, ProgramExitDropsCarrierAndIsReaped) {
    std::string spec = std::string("exec:") + ORV_PATTERN_WRITER + " 0 wait";
    ASSERT_GE(open(spec), 0) << CommOpenErrorText();
    CommEventWord* word = SetCommEventMask(id, 0x34F8);
    ASSERT_TRUE(EnableCommNotification(id, window, 1, -1));
    EXPECT_TRUE(word->modemStatus & MSR_RLSD);
    WriteComm(id, "\n", 1);  // lets it end
    // The flag is or-ed so that a later notification without CN_EVENT in the same round cannot
    // undo it.
    bool notified = false;
    ASSERT_TRUE(pumpUntil([&] {
        MSG m;
        while (PeekMessage(&m, window, WM_COMMNOTIFY, WM_COMMNOTIFY, PM_REMOVE))
            notified |= (LOWORD(m.lParam) & CN_EVENT) != 0;
        return notified;
    }));
    EXPECT_EQ(GetCommEventMask(id, 0x34F8) & (EV_RLSD | EV_DSR | EV_CTS), EV_RLSD | EV_DSR | EV_CTS)
        << "carrier, DSR and CTS drop together, with their events";
    EXPECT_EQ(word->modemStatus & (MSR_RLSD | MSR_DSR | MSR_CTS), 0);
    EXPECT_TRUE(pumpUntil(noChildrenLeft)) << "the program is reaped while the port stays open";
    // The condition is never true, so this just pumps five more rounds, giving the driver time to
    // finish before its watches are counted.
    pumpUntil([] { return false; }, 5);
    EXPECT_EQ(armedWatches(), 0) << "the exit watch went with the program, the line is quiet";
}

// A program that has ended leaves nothing for the loop to wake on, however its end was
// noticed: here by the looks at the lines of a caller that does not pump meanwhile.
TEST_F(PtyPortTest, AnEndedProgramLeavesTheLoopIdle) {
    ASSERT_GE(open("exec:true"), 0) << CommOpenErrorText();
    CommEventWord* word = SetCommEventMask(id, 0x34F8);
    // Each turn looks at the lines and sleeps a millisecond, with no message loop, for five
    // seconds or somewhat more at most. `word` points to the driver's state, so the look is enough
    // to update it.
    for (int i = 0; i < 5000 && (word->modemStatus & MSR_RLSD); ++i) {
        GetCommEventMask(id, 0x34F8);
        usleep(1000);
    }
    ASSERT_FALSE(word->modemStatus & MSR_RLSD) << "the end of the program was never seen";
    // CPU time tells sleeping from spinning: a loop that waits uses next to none in these 300 ms,
    // while one woken without pause would use close to 0.3 s. The limit is half of that.
    double before = cpuSeconds();
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        WaitMessageFor(50);
    }
    double used = cpuSeconds() - before;
    EXPECT_LT(used, 0.15) << "the loop spun for " << used << " s of CPU in 0.3 s";
    EXPECT_EQ(armedWatches(), 0);
}

// Closing does not wait for the program; a program that ignores the hang-up is ended
// with its whole process group, children included.
TEST_F(PtyPortTest, ClosingEndsTheProgramsWholeGroupWithoutWaitingForIt) {
    // The shell ignores the hang-up, and `sleep` inherits this, so neither ends by the signal
    // alone. The final " ." shows that both process numbers have arrived whole.
    ASSERT_GE(open("exec:sh -c 'trap \"\" HUP; sleep 777 & echo pids $$ $! .; wait'"), 0) << CommOpenErrorText();
    std::string out;
    ASSERT_TRUE(pumpUntil([&] {
        char buf[256];
        int16_t n;
        while ((n = ReadComm(id, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        return out.find(" .") != std::string::npos;
    })) << out;
    pid_t shell = 0, sleeper = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + out.find("pids"), "pids %d %d", &shell, &sleeper), 2) << out;
    ASSERT_TRUE(alive(shell) && alive(sleeper));
    EXPECT_EQ(CloseComm(id), 0);
    id = -1;
    // Checked before any pumping: the close has returned while the program still runs, and ending
    // it is left to the rounds that follow.
    EXPECT_TRUE(alive(shell)) << "close waited for a program that ignores the hang-up";
    EXPECT_TRUE(pumpUntil([&] { return !alive(sleeper) && !alive(shell); })) << "left running";
    EXPECT_TRUE(pumpUntil(noChildrenLeft));
}

// A pty carries a program's bytes as written: with parity replacement on, nothing in
// them is a mark (0xFF 0x00 and a trailing 0xFF included).
TEST_F(PtyPortTest, ProgramBytesAreNeverTakenForParityMarks) {
    // The program sends A, FF, FF, B, FF, 00, C, FF. On a line with marking on, the pair would
    // shrink to one byte and FF 00 C would be a parity error; here all eight must come through.
    // The last `read y` keeps the program alive meanwhile.
    ASSERT_GE(open("exec:sh -c 'stty raw -echo; echo ready; read x; printf "
                   "\"\\101\\377\\377\\102\\377\\000\\103\\377\"; read y'"),
              0)
        << CommOpenErrorText();
    // Raw mode turns off output processing, so the newline comes without a CR and the word takes 6
    // bytes.
    ASSERT_EQ(readAll(id, 6), "ready\n");
    DCB d;
    GetCommState(id, &d);
    d.fParity = d.fPeChar = 1;
    d.PeChar = '?';
    ASSERT_EQ(SetCommState(&d), 0);
    // Takes away errors from before, so that the final check sees just those of the bytes below.
    GetCommError(id, nullptr);
    ASSERT_EQ(WriteComm(id, "\n", 1), 1);
    // The length is given because the text holds a zero byte, and the literal is split because B
    // and C after \xff or \x00 would count as hex digits.
    const std::string sent(
        "A\xff\xff"
        "B\xff\x00"
        "C\xff",
        8);
    std::string got = readAll(id, sent.size());
    EXPECT_EQ(got, sent);
    EXPECT_EQ(GetCommError(id, nullptr) & CE_RXPARITY, 0u) << "a parity error nobody had";
}

// The program's terminal is what the control emulates: TERM says so unless the port
// description names another, whatever the host's TERM is.
TEST_F(PtyPortTest, ProgramGetsTheTerminalTypeOfThePort) {
    // Gives the host a value that no row expects, so a TERM passed through from it would fail the
    // test.
    setenv("TERM", "xterm-256color", 1);
    struct Case {
        const char* what;
        const char* spec;
        const char* shown;
    };
    const Case cases[] = {
        {"default", "exec:sh -c 'echo \"[$TERM][$LANG_X]\"; read x'", "[ansi][]"},
        {"named in the port", "exec:TERM=vt100 sh -c 'echo \"[$TERM][$LANG_X]\"; read x'", "[vt100][]"},
        {"other variables too", "exec:LANG_X=y TERM=vt52 sh -c 'echo \"[$TERM][$LANG_X]\"; read x'", "[vt52][y]"},
    };
    for (const Case& c : cases) {
        ASSERT_GE(open(c.spec), 0) << c.what << ": " << CommOpenErrorText();
        // Waits for as many bytes as the expected text has; `read x` holds the program open until
        // the port is closed.
        std::string out = readAll(id, std::strlen(c.shown));
        EXPECT_NE(out.find(c.shown), std::string::npos) << c.what << ": " << out;
        CloseComm(id);
        id = -1;
    }
    unsetenv("TERM");
}

// However small the receive queue, the count is what one read of it delivers, and
// every byte arrives once and in order.
TEST_F(PtyPortTest, TheCountNeverExceedsWhatTheQueueDelivers) {
    // The smaller queues fill long before the 20000 bytes are through, so the stream has to stop
    // and go on many times.
    for (UINT queue : {16u, 40u, 78u, 1024u}) {
        const size_t total = 20000;
        orv::setPortSpec(21, (std::string("exec:") + ORV_PATTERN_WRITER + " " + std::to_string(total)).c_str());
        id = OpenComm("COM21", queue, 4096);
        ASSERT_GE(id, 0) << CommOpenErrorText();
        size_t at = 0, wrong = 0, tooMany = 0, short_ = 0;
        // `idle` counts looks in a row that found nothing and restarts with each arrival, so a
        // slow stream passes and a stuck one ends after 1000.
        for (int idle = 0; idle < 1000 && at < total;) {
            COMSTAT st;
            GetCommError(id, &st);
            if (st.cbInQue > queue) ++tooMany;
            if (st.cbInQue == 0) {
                WaitMessageFor(1);
                ++idle;
                continue;
            }
            idle = 0;
            // Asks for exactly the counted bytes, so a shorter or failed read means that the count
            // promised too much.
            std::vector<uint8_t> buf(st.cbInQue);
            int16_t n = ReadComm(id, buf.data(), static_cast<int16_t>(buf.size()));
            if (n != static_cast<int16_t>(buf.size())) ++short_;
            // Bytes are checked by their position in the whole stream, so one lost or doubled byte
            // makes those after it count as wrong too.
            for (int16_t i = 0; i < n; ++i, ++at)
                if (buf[static_cast<size_t>(i)] != orvtest::patternByte(at)) ++wrong;
        }
        EXPECT_EQ(at, total) << "queue " << queue;
        EXPECT_EQ(wrong, 0u) << "queue " << queue;
        EXPECT_EQ(tooMany, 0u) << "queue " << queue << ": counts above the queue's size";
        EXPECT_EQ(short_, 0u) << "queue " << queue << ": counted bytes a read did not deliver";
        CloseComm(id);
        id = -1;
    }
}

// While a port is lent to another program, what its descriptor holds is the
// borrower's: the lender counts none of it (its reads could not deliver it), and
// counts it again once the port is back.
TEST_F(PtyPortTest, ALentPortCountsNothingOfTheBorrowersBytes) {
    Pty pty;
    ASSERT_GE(open(pty.slave), 0) << CommOpenErrorText();
    // Taken before lending, so that the test can see on the descriptor itself when the bytes have
    // arrived.
    int fd = orv::comm::portDescriptor(id);
    orv::wire::Writer lent;
    // No borrower takes what the writer receives; the bytes simply stay in the descriptor for the
    // whole loan.
    ASSERT_TRUE(orv::comm::lendPort(id, lent));
    ASSERT_EQ(write(pty.master, "borrowed", 8), 8);
    pollfd arrived{fd, POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, 5000), 1) << "the bytes never reached the line";
    COMSTAT st;
    MSG m;
    // A pass of the message loop ends the validity of an earlier count, so the next one has to be
    // made anew and cannot be 0 just because it is old.
    PeekMessage(&m, 0, 0, 0, PM_NOREMOVE);
    GetCommError(id, &st);
    EXPECT_EQ(st.cbInQue, 0u) << "counted bytes that are the borrower's";
    char c;
    EXPECT_EQ(ReadComm(id, &c, 1), 0);
    // Nobody read the eight bytes during the loan, so all of them must be counted now.
    orv::comm::endLending(id);
    EXPECT_TRUE(pumpUntil([&] { return GetCommError(id, &st) >= 0 && st.cbInQue == 8; })) << st.cbInQue;
}

TEST_F(PtyPortTest, BurstFromAProgramArrivesWhole) {
    const size_t total = 20u << 20;
    std::string spec = std::string("exec:") + ORV_PATTERN_WRITER + " " + std::to_string(total);
    ASSERT_GE(open(spec), 0) << CommOpenErrorText();
    // Notification makes the loop wake on arrival, and the driver read ahead.
    ASSERT_TRUE(EnableCommNotification(id, window, 1, -1));
    size_t at = 0, wrong = 0;
    uint8_t buf[79];
    bool ended = false;
    // Stops after two thousand looks in a row that found nothing: the stream is stuck.
    for (int idle = 0; idle < 2000 && !ended;) {
        COMSTAT st;
        GetCommError(id, &st);
        // The cap keeps each read within the buffer and the count within 16 bits, however much is
        // waiting.
        int16_t want = static_cast<int16_t>(std::min<UINT>(st.cbInQue, sizeof buf));
        if (want == 0) {
            // Ends well only when every byte has come and the program's carrier is gone. If bytes
            // are missing, the idle limit ends the loop and the check on `at` fails.
            ended = at == total && !(SetCommEventMask(id, 0x34F8)->modemStatus & MSR_RLSD);
            WaitMessageFor(1);
            MSG m;
            while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
            ++idle;
            continue;
        }
        idle = 0;
        int16_t n = ReadComm(id, buf, want);
        ASSERT_EQ(n, want) << "a counted byte could not be read";
        for (int16_t i = 0; i < n; ++i, ++at)
            if (buf[i] != orvtest::patternByte(at)) ++wrong;
    }
    EXPECT_EQ(at, total);
    EXPECT_EQ(wrong, 0u);
}

}  // namespace

namespace {

// A device that can be pulled out and plugged in again under the same name: a link to
// the slave of a pty whose master the test holds. Closing the master is pulling the
// adapter; a new pty behind the same link is the adapter back (under a new tty, as a
// USB adapter may come back as another ttyUSBn behind its by-id name).
struct Pluggable {
    // `link` is the name the port is opened by and stays the same over every change; `dir` holds
    // nothing else, so it can be removed once the link is gone.
    std::string dir, link;
    std::unique_ptr<Pty> pty;
    Pluggable() {
        char d[] = "/tmp/orvane-plug-XXXXXX";
        dir = mkdtemp(d);
        link = dir + "/ttyPLUG";
        plugIn();
    }
    ~Pluggable() {
        pty.reset();
        unlink(link.c_str());
        rmdir(dir.c_str());
    }
    void plugIn() {
        // The link is replaced with each new pty. Removing it first is harmless when there is none
        // and needed when there is, since symlink does not overwrite.
        pty = std::make_unique<Pty>();
        unlink(link.c_str());
        EXPECT_EQ(symlink(pty->slave.c_str(), link.c_str()), 0);
    }
    // Hangs up the line and takes the name away too, so the port finds nothing to open until
    // plugIn().
    void pullOut() {
        pty.reset();
        unlink(link.c_str());
    }
    std::string readMaster(size_t want) {
        std::string got;
        pumpUntil([&] {
            char buf[256];
            // The master is blocking, so poll with no wait asks first whether a read would return
            // at once. A hang-up also makes it ready; the read then fails and ends the round.
            pollfd p{pty->master, POLLIN, 0};
            while (poll(&p, 1, 0) == 1) {
                ssize_t n = read(pty->master, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<size_t>(n));
            }
            return got.size() >= want;
        });
        return got;
    }
};

}  // namespace

// One port number lives through the loss and the return of its device, without CloseComm or a
// second OpenComm. The checks after plugIn() run without pumping, so the write itself must bring
// the lines back.
TEST_F(PtyPortTest, AnAdapterPulledOutAndPluggedBackIn) {
    Pluggable device;
    ASSERT_GE(open(device.link), 0) << CommOpenErrorText();
    CommEventWord* word = SetCommEventMask(id, 0x34F8);
    ASSERT_TRUE(EnableCommNotification(id, window, 1, -1));
    EXPECT_EQ(word->modemStatus, MSR_CTS | MSR_DSR | MSR_RLSD);
    ASSERT_EQ(write(device.pty->master, "before", 6), 6);
    EXPECT_EQ(readAll(id, 6), "before");

    device.pullOut();
    // The mask 0 looks at pending events without clearing them, so they are still there for the
    // check after the extra rounds.
    ASSERT_TRUE(pumpUntil([&] { return GetCommEventMask(id, 0) || word->modemStatus == 0; }));
    pumpUntil([] { return false; }, 3);
    EXPECT_EQ(word->modemStatus, 0) << "carrier, DSR and CTS drop together";
    // This also clears the events, so the EV_RLSD found after plugging in again can come only from
    // the carrier's return.
    EXPECT_EQ(GetCommEventMask(id, 0x34F8) & (EV_RLSD | EV_DSR | EV_CTS), EV_RLSD | EV_DSR | EV_CTS);
    EXPECT_TRUE(CommHungUp(id));
    char buf[16];
    EXPECT_EQ(ReadComm(id, buf, sizeof buf), 0);
    // The link is gone as well, so an attempt to reopen the device on this write finds nothing.
    EXPECT_EQ(WriteComm(id, "x", 1), 0) << "nothing goes out while the device is away";
    EXPECT_EQ(armedWatches(), 0) << "a gone device leaves nothing to wake the loop";

    device.plugIn();
    EXPECT_EQ(WriteComm(id, "after", 5), 5) << "the port opens the device again when the user types";
    EXPECT_FALSE(CommHungUp(id));
    EXPECT_EQ(word->modemStatus, MSR_CTS | MSR_DSR | MSR_RLSD);
    EXPECT_EQ(GetCommEventMask(id, 0x34F8) & EV_RLSD, EV_RLSD) << "carrier back, with its event";
    // The bytes must come out of the new master, which shows that the port follows the link to the
    // new terminal.
    EXPECT_EQ(device.readMaster(5), "after");
    ASSERT_EQ(write(device.pty->master, "again", 5), 5);
    EXPECT_EQ(readAll(id, 5), "again") << "and reads come in as before";
}
