// The comm driver on the scripted device and the port map: queues and counts, the
// driver's own filtering, device states, notification at the triggers, line events,
// errors and the driver's time limits, all on the virtual clock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/host_window.h"
#include "orvplat/comm.h"
#include "support/scripted_device.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"

namespace {

using orv::commscript::Device;

// Drives the comm API from both ends: a test makes bytes, line changes or errors come in at the
// scripted device, then checks what OpenComm's port id reports through queue counts, reads, error
// bits and messages posted to a host window. SetUp opens COM3 with a 64-byte receive queue and a
// 16-byte transmit queue, and the overflow and trigger numbers below rest on those two sizes. The
// helpers work on the current id, so a test that closes and reopens the port stores the new id
// there. Time is virtual, so a time limit passes when a test moves the clock or the message loop
// waits.
class ScriptedPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::headless::reset();
        orv::headless::useVirtualClock(true, 1000);
        window = orvtest::makeHostWindow("CommDriverTest", DefWindowProc, 100, 100, WS_OVERLAPPEDWINDOW);
        // The device goes in before OpenComm, under the same number as the port name, so that COM3
        // opens onto it.
        device = orv::commscript::install(3);
        id = OpenComm("COM3", 64, 16);
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // negative id. TearDown still runs.
        ASSERT_GE(id, 0) << CommOpenErrorText();
    }
    void TearDown() override {
        orv::commscript::removeAll();
        // The clock is switched back here because the plain tests further down share the process
        // and have no fixture to do it.
        orv::headless::useVirtualClock(false);
        orv::headless::reset();
    }

    // The notification bits posted to the window since last asked.
    std::vector<UINT> notifications() {
        // PM_REMOVE empties the queue as it goes, so two calls in a row report a notification
        // once. The port id in wParam is dropped here; a test with two open ports has to read the
        // messages itself.
        std::vector<UINT> bits;
        MSG m;
        while (PeekMessage(&m, window, WM_COMMNOTIFY, WM_COMMNOTIFY, PM_REMOVE)) bits.push_back(LOWORD(m.lParam));
        return bits;
    }
    // Asks for up to n bytes and returns what came: with 2 bytes queued, read(10) gives a string
    // of 2. An error also comes back as an empty string, so a test that must tell the two apart
    // calls ReadComm directly.
    std::string read(int16_t n) {
        std::string s(static_cast<size_t>(n), '\0');
        int16_t got = ReadComm(id, s.data(), n);
        // A negative result must not reach the cast: as a size_t it would be a huge length and
        // resize would throw.
        s.resize(static_cast<size_t>(got < 0 ? 0 : got));
        return s;
    }
    // GetCommError clears the error bits as it reports them, so calling this throws away a pending
    // error. Tests that expect one ask for it before they look at the counts, or take both from a
    // single call.
    COMSTAT counts() {
        COMSTAT st;
        GetCommError(id, &st);
        return st;
    }
    // Reads the state, changes it and writes it back, so fields the callback leaves alone keep
    // their values. The plain function pointer takes lambdas without captures. A failed ASSERT
    // returns from this helper, not from the calling test.
    void setState(void (*change)(DCB&)) {
        DCB d;
        ASSERT_EQ(GetCommState(id, &d), 0);
        change(d);
        ASSERT_EQ(SetCommState(&d), 0);
    }

    HWND window = 0;
    Device* device = nullptr;
    int16_t id = -1;
};

TEST_F(ScriptedPortTest, ReceivedBytesAreCountedAndReadInOrder) {
    orv::commscript::arrive(device, "hello");
    EXPECT_EQ(counts().cbInQue, 5);
    EXPECT_EQ(read(3), "hel");
    EXPECT_EQ(counts().cbInQue, 2);
    // Two bytes are still queued, so the new one lines up behind them, and a request for 10
    // returns the 3 there are instead of waiting for more.
    orv::commscript::arrive(device, "!");
    EXPECT_EQ(read(10), "lo!");
    EXPECT_EQ(read(10), "");
}

TEST_F(ScriptedPortTest, ReceiveQueueOverflowIsAnErrorAndKeepsWhatFits) {
    // 70 bytes into a 64-byte queue: 64 stay, 6 are lost, and the loss shows as CE_RXOVER.
    orv::commscript::arrive(device, std::string(70, 'x'));
    COMSTAT st;
    EXPECT_EQ(GetCommError(id, &st), CE_RXOVER);
    EXPECT_EQ(st.cbInQue, 64);
    EXPECT_EQ(GetCommError(id, &st), 0) << "reading the bits clears them";
}

TEST_F(ScriptedPortTest, DriverDropsNulsAndReplacesBytesWithParityErrors) {
    struct Case {
        const char* what;
        bool dropNuls, replace;
        char replacement;
        std::string expected;
    };
    // Strings with a NUL inside carry an explicit length, since the constructor from a bare
    // literal would stop at it. "\x81" and "c" stay separate literals because c is a hex digit and
    // would be read as part of the escape.
    const Case cases[] = {
        {"as received", false, false, 0, std::string("a\0b", 3) + "\x81" + "c"},
        {"NULs dropped", true, false, 0, std::string("ab") + "\x81" + "c"},
        {"parity bytes replaced", false, true, '?', std::string("a\0b?c", 5)},
        {"both", true, true, '?', "ab?c"},
    };
    for (const Case& c : cases) {
        DCB d;
        GetCommState(id, &d);
        // The state read back still holds the previous case's filter, so all four fields are set
        // each time. fParity and fPeChar go on and off together; one without the other is not
        // covered here.
        d.fNull = c.dropNuls;
        d.fParity = c.replace;
        d.fPeChar = c.replace;
        d.PeChar = c.replacement;
        ASSERT_EQ(SetCommState(&d), 0) << c.what;
        orv::commscript::arrive(device, std::string("a\0b", 3));
        orv::commscript::arriveWithParityError(device, 0x81);
        orv::commscript::arrive(device, "c");
        COMSTAT st;
        // The parity error is reported in all four cases, also when the bad byte has been
        // replaced: the replacement changes the data, not the error.
        EXPECT_EQ(GetCommError(id, &st), CE_RXPARITY) << c.what;
        // The count is taken after filtering: five bytes arrive, and with NULs dropped the queue
        // holds 4.
        EXPECT_EQ(st.cbInQue, c.expected.size()) << c.what;
        // Asking for 20 also drains the queue, so the next case starts with an empty one.
        EXPECT_EQ(read(20), c.expected) << c.what;
    }
}

TEST_F(ScriptedPortTest, DeviceStatesAreCheckedBeforeTheDeviceSeesThem) {
    struct Case {
        const char* what;
        UINT baud;
        BYTE bits, parity, stop;
        int16_t result;
    };
    // BaudRate takes either a plain rate or a CBR_ code. 2400 is accepted as written, while 0xFF19
    // is refused as an unknown code instead of being taken for 65305 baud. Each refused row has
    // one bad field, which ties its result to that field.
    const Case cases[] = {
        {"driver code 256000", CBR_256000, 8, NOPARITY, ONESTOPBIT, 0},
        {"literal 2400, 7E1", 2400, 7, EVENPARITY, ONESTOPBIT, 0},
        {"5 data bits, mark, 1.5 stop", CBR_110, 5, MARKPARITY, ONE5STOPBITS, 0},
        {"4 data bits", CBR_9600, 4, NOPARITY, ONESTOPBIT, IE_BYTESIZE},
        {"9 data bits", CBR_9600, 9, NOPARITY, ONESTOPBIT, IE_BYTESIZE},
        {"unknown rate code", 0xFF19, 8, NOPARITY, ONESTOPBIT, IE_BAUDRATE},
        {"rate 0", 0, 8, NOPARITY, ONESTOPBIT, IE_BAUDRATE},
        {"parity 5", CBR_9600, 8, 5, ONESTOPBIT, IE_DEFAULT},
        {"stop bits 3", CBR_9600, 8, NOPARITY, 3, IE_DEFAULT},
    };
    for (const Case& c : cases) {
        DCB d;
        GetCommState(id, &d);
        d.BaudRate = c.baud;
        d.ByteSize = c.bits;
        d.Parity = c.parity;
        d.StopBits = c.stop;
        // The device counts the states it is given. Comparing with the count before the call shows
        // that a refused state stopped in the driver: the count rises by 1 for a result of 0 and
        // stays put otherwise.
        int before = device->states;
        EXPECT_EQ(SetCommState(&d), c.result) << c.what;
        EXPECT_EQ(device->states, before + (c.result == 0 ? 1 : 0)) << c.what;
        if (c.result == 0) {
            // The device gets the rate in the form the caller used, so a CBR_ code arrives as the
            // code and not as a number of baud.
            EXPECT_EQ(device->state.BaudRate, c.baud) << c.what;
            DCB back;
            GetCommState(id, &back);
            EXPECT_EQ(back.ByteSize, c.bits) << c.what;
        }
    }
    // Here the refusal comes from the device, not from the driver's own checks. The test fixes the
    // sign of the result, not a particular error code.
    device->refuseState = true;
    DCB d;
    GetCommState(id, &d);
    EXPECT_LT(SetCommState(&d), 0);
}

TEST_F(ScriptedPortTest, ReceiveNotificationComesAtTheTriggerOncePerArrival) {
    // The trigger is 3 bytes, and -1 turns the transmit trigger off. The queue then goes 2
    // (nothing), 3 (notified), 4 (nothing, as nobody has read), and 5 after the re-arm (notified
    // again). A receiver that re-arms without reading therefore hears nothing until more bytes
    // arrive.
    ASSERT_TRUE(EnableCommNotification(id, window, 3, -1));
    orv::commscript::arrive(device, "ab");
    EXPECT_TRUE(notifications().empty()) << "below the trigger";
    orv::commscript::arrive(device, "c");
    EXPECT_EQ(notifications(), std::vector<UINT>{CN_RECEIVE});
    orv::commscript::arrive(device, "d");
    EXPECT_TRUE(notifications().empty()) << "one notification until something reads";
    ASSERT_TRUE(EnableCommNotification(id, window, 3, -1));
    EXPECT_TRUE(notifications().empty()) << "re-arming does not repeat it for the same bytes";
    orv::commscript::arrive(device, "e");
    EXPECT_EQ(notifications(), std::vector<UINT>{CN_RECEIVE}) << "new bytes after the re-arm";
    EXPECT_EQ(read(5), "abcde");
    orv::commscript::arrive(device, "f");
    EXPECT_TRUE(notifications().empty()) << "1 byte is below the trigger again";
    // Window 0 switches notification off. The next arrival brings the queue to 4 bytes, past the
    // old trigger of 3, so the silence is not for want of bytes.
    EnableCommNotification(id, 0, -1, -1);
    orv::commscript::arrive(device, "ghi");
    EXPECT_TRUE(notifications().empty()) << "disabled";
}

// A trigger the 64-byte queue can never reach is reached when the queue is full:
// otherwise nothing would ever be read again.
TEST_F(ScriptedPortTest, ATriggerBeyondTheQueueIsReachedWhenItIsFull) {
    ASSERT_TRUE(EnableCommNotification(id, window, 100, -1));
    orv::commscript::arrive(device, std::string(63, 'a'));
    EXPECT_TRUE(notifications().empty()) << "room left";
    // Two bytes for one free place: b fills the queue to 64 and c is lost, which the read at the
    // end confirms.
    orv::commscript::arrive(device, "bc");
    EXPECT_EQ(notifications(), std::vector<UINT>{CN_RECEIVE});
    EXPECT_EQ(counts().cbInQue, 64u);
    EXPECT_EQ(read(64), std::string(63, 'a') + "b");
}

TEST_F(ScriptedPortTest, TransmitNotificationComesWhenTheQueueFallsBelowTheTrigger) {
    // Holding keeps written bytes in the transmit queue until drainTransmit takes them, so the
    // test decides exactly how full the queue is.
    device->holdTransmit = true;
    ASSERT_TRUE(EnableCommNotification(id, window, -1, 4));
    EXPECT_EQ(WriteComm(id, "0123456789", 10), 10);
    EXPECT_EQ(counts().cbOutQue, 10);
    orv::commscript::drainTransmit(device, 5);
    EXPECT_TRUE(notifications().empty()) << "5 left";
    // The queue falls from 5 to 3 and so crosses the trigger of 4. The drain to 0 afterwards
    // starts below the trigger and posts nothing more.
    orv::commscript::drainTransmit(device, 2);
    EXPECT_EQ(notifications(), std::vector<UINT>{CN_TRANSMIT});
    orv::commscript::drainTransmit(device, 3);
    EXPECT_TRUE(notifications().empty()) << "once per fall";
    EXPECT_EQ(device->sent, "0123456789");
}

TEST_F(ScriptedPortTest, TransmitQueueFullRefusesTheRest) {
    device->holdTransmit = true;
    EXPECT_EQ(WriteComm(id, "0123456789", 10), 10);
    // A short write returns the number of bytes taken, negated: 10 of 16 places are used, so 6 of
    // the 10 new bytes fit and the result is -6. The error is read before counts(), which would
    // clear it.
    EXPECT_EQ(WriteComm(id, "abcdefghij", 10), -6) << "16-byte queue: 6 taken";
    EXPECT_EQ(GetCommError(id, nullptr), CE_TXFULL);
    // Queue 0 is the transmit queue; flushing it discards the 16 bytes the device never took.
    EXPECT_EQ(FlushComm(id, 0), 0);
    EXPECT_EQ(counts().cbOutQue, 0);
}

TEST_F(ScriptedPortTest, LineChangesBecomeEventsAndTheStatusCopy) {
    // The returned pointer stays in use for the whole test: modemStatus is read through it again
    // after a line change, without another call to the driver.
    CommEventWord* word = SetCommEventMask(id, 0x34F8);
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->modemStatus, MSR_CTS | MSR_DSR | MSR_RLSD);
    // Both queue triggers are off, yet CN_EVENT still arrives: line events depend on the event
    // mask, not on the triggers.
    ASSERT_TRUE(EnableCommNotification(id, window, -1, -1));

    orv::commscript::setLines(device, MSR_CTS | MSR_DSR);
    EXPECT_EQ(notifications(), std::vector<UINT>{CN_EVENT});
    EXPECT_EQ(word->modemStatus, MSR_CTS | MSR_DSR);
    // CTS and DSR stayed on and carrier went off, so EV_RLSD is the one bit set among the three.
    // Asking returns the bits and clears them, which is why the same question then gives 0.
    EXPECT_EQ(GetCommEventMask(id, 0x34F8) & (EV_CTS | EV_DSR | EV_RLSD), EV_RLSD);
    EXPECT_EQ(GetCommEventMask(id, 0x34F8) & (EV_CTS | EV_DSR | EV_RLSD), 0) << "asking clears";

    // Two changes gather before anything is asked: CTS drops as ring comes on, then ring goes off,
    // and it is that trailing edge which sets EV_RINGTE.
    orv::commscript::setLines(device, MSR_DSR | MSR_RING);
    orv::commscript::setLines(device, MSR_DSR);
    // Asking for one event leaves the others for a later question.
    EXPECT_EQ(GetCommEventMask(id, EV_RINGTE), EV_RINGTE);
    EXPECT_EQ(GetCommEventMask(id, EV_CTS), EV_CTS);

    orv::commscript::raiseErrors(device, CE_BREAK | CE_FRAME);
    // The event bits and the error bits are kept apart: fetching EV_BREAK and EV_ERR leaves
    // CE_BREAK and CE_FRAME for GetCommError.
    EXPECT_EQ(GetCommEventMask(id, EV_BREAK | EV_ERR), EV_BREAK | EV_ERR);
    EXPECT_EQ(GetCommError(id, nullptr), CE_BREAK | CE_FRAME);
}

TEST_F(ScriptedPortTest, EventsOutsideTheMaskAreNotNotified) {
    SetCommEventMask(id, EV_CTS);
    ASSERT_TRUE(EnableCommNotification(id, window, -1, -1));
    orv::commscript::setLines(device, MSR_CTS | MSR_DSR);  // carrier drops
    EXPECT_TRUE(notifications().empty());
    orv::commscript::setLines(device, MSR_DSR);
    EXPECT_EQ(notifications(), std::vector<UINT>{CN_EVENT});
}

TEST_F(ScriptedPortTest, SendingHeldByAMissingLineTimesOutOnce) {
    struct Case {
        const char* what;
        BYTE lines;
        void (*limit)(DCB&);
        UINT error;
    };
    // Each row leaves out one line and sets the limit for that same line, so the error bit shows
    // which limit ran out.
    const Case cases[] = {
        {"CTS", MSR_DSR | MSR_RLSD, [](DCB& d) { d.CtsTimeout = 100; }, CE_CTSTO},
        {"DSR", MSR_CTS | MSR_RLSD, [](DCB& d) { d.DsrTimeout = 100; }, CE_DSRTO},
        {"carrier", MSR_CTS | MSR_DSR, [](DCB& d) { d.RlsTimeout = 100; }, CE_RLSDTO},
    };
    device->holdTransmit = true;
    for (const Case& c : cases) {
        // A limit of 0 is off. All three are cleared first, or the limit from the row before would
        // still be armed.
        setState([](DCB& d) { d.CtsTimeout = d.DsrTimeout = d.RlsTimeout = 0; });
        setState(c.limit);
        orv::commscript::setLines(device, c.lines);
        WriteComm(id, "x", 1);
        EXPECT_EQ(GetCommError(id, nullptr), 0) << c.what;
        // The limit of 100 is tested at its edge: nothing at 99, the error at exactly 100, and
        // nothing more 500 later although the byte is still held.
        orv::headless::advanceClock(99);
        EXPECT_EQ(GetCommError(id, nullptr), 0) << c.what << " before the limit";
        orv::headless::advanceClock(1);
        EXPECT_EQ(GetCommError(id, nullptr), c.error) << c.what;
        orv::headless::advanceClock(500);
        EXPECT_EQ(GetCommError(id, nullptr), 0) << c.what << " reported once";
        // The waiting byte is dropped before the lines come back, then leftover error bits are
        // cleared, so the next case starts with an empty queue and no errors.
        FlushComm(id, 0);
        orv::commscript::setLines(device, MSR_CTS | MSR_DSR | MSR_RLSD);
        GetCommError(id, nullptr);
    }
}

TEST_F(ScriptedPortTest, BreakAndControlLinesReachTheDevice) {
    EXPECT_EQ(SetCommBreak(id), 0);
    EXPECT_TRUE(device->breakOn);
    EXPECT_EQ(ClearCommBreak(id), 0);
    EXPECT_FALSE(device->breakOn);
    device->failBreak = true;
    EXPECT_NE(SetCommBreak(id), 0);

    EXPECT_EQ(EscapeCommFunction(id, ECF_SETDTR), 0);
    EXPECT_EQ(EscapeCommFunction(id, ECF_CLRRTS), 0);
    EXPECT_TRUE(device->dtr);
    EXPECT_FALSE(device->rts);
    EXPECT_EQ(EscapeCommFunction(id, ECF_CLRDTR), 0);
    EXPECT_FALSE(device->dtr);
    // A function number the driver does not know gives -1.
    EXPECT_EQ(EscapeCommFunction(id, 99), -1);
}

TEST_F(ScriptedPortTest, ArrivalsLaterOnTheClockComeWhenTheLoopWaitsForThem) {
    orv::commscript::arriveAfter(device, 30000, "late");
    // GetTickCount follows the virtual clock. GetMessage moves that clock on to the arrival when
    // nothing else is waiting, so the 30 seconds pass without the test taking that long.
    DWORD start = GetTickCount();
    ASSERT_TRUE(EnableCommNotification(id, window, 1, -1));
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) {
        if (m.message == WM_COMMNOTIFY) break;
        DispatchMessage(&m);
    }
    EXPECT_GE(GetTickCount() - start, 30000u);
    EXPECT_EQ(read(10), "late");
}

TEST_F(ScriptedPortTest, OpenAndCloseKeepOnePortPerDevice) {
    EXPECT_EQ(OpenComm("COM3", 64, 64), IE_OPEN);
    EXPECT_EQ(CloseComm(id), 0);
    EXPECT_EQ(CloseComm(id), -1) << "already closed";
    // A closed id is refused even for a read of 0 bytes, which would otherwise have nothing to do.
    EXPECT_EQ(ReadComm(id, nullptr, 0), -1);
    int16_t again = OpenComm("COM3", 64, 64);
    EXPECT_GE(again, 0);
    // The two openings are SetUp's and the one after the close. The attempt refused with IE_OPEN
    // did not reach the device.
    EXPECT_EQ(device->opens, 2);
    id = again;
}

// A port id is handed out again at once; what was posted for the closed port must not
// reach the window of the port that has the id now.
TEST_F(ScriptedPortTest, NotificationsOfAClosedPortDieWithIt) {
    // Two messages are waiting when the port closes, one for the received byte and one for the
    // carrier drop, and the close has to take both out of the window's queue.
    SetCommEventMask(id, EV_RLSD);
    ASSERT_TRUE(EnableCommNotification(id, window, 1, -1));
    orv::commscript::arrive(device, "x");
    orv::commscript::setLines(device, MSR_CTS | MSR_DSR);
    EXPECT_EQ(CloseComm(id), 0);
    EXPECT_TRUE(notifications().empty()) << "queued for a port that is gone";

    Device* other = orv::commscript::install(4);
    int16_t first = OpenComm("COM4", 64, 16);
    ASSERT_GE(first, 0);
    ASSERT_TRUE(EnableCommNotification(first, window, 1, -1));
    id = OpenComm("COM3", 64, 16);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(EnableCommNotification(id, window, 1, -1));
    orv::commscript::arrive(other, "y");
    orv::commscript::arrive(device, "z");
    // Both ports have posted to the same window by now. Closing one must remove messages by port
    // id; clearing by window would also take the other port's notification, and its receiver would
    // never hear of the z.
    EXPECT_EQ(CloseComm(first), 0);
    MSG m;
    // The ids are collected here because notifications() keeps the bits and drops wParam.
    std::vector<WPARAM> ids;
    while (PeekMessage(&m, window, WM_COMMNOTIFY, WM_COMMNOTIFY, PM_REMOVE)) ids.push_back(m.wParam);
    EXPECT_EQ(ids, std::vector<WPARAM>{static_cast<WPARAM>(id)}) << "the open port's notification stays";
}

TEST(CommOpen, FailuresNameTheDeviceAndTheReason) {
    orv::headless::reset();
    struct Case {
        const char* what;
        const char* name;
        const char* spec;
        int16_t result;
        const char* text;
    };
    // An array and not a pointer to a literal, because mkstemp writes the final name over the X's.
    // The file exists and opens but is no terminal, which is what the "not a serial device" row
    // needs.
    char file[] = "/tmp/orvane-notatty-XXXXXX";
    int fd = mkstemp(file);
    ASSERT_GE(fd, 0);
    close(fd);
    // The results fall into two kinds. IE_BADID means the name or the spec could not be
    // understood, as with a blank program after exec:. IE_HARDWARE means it was understood, but
    // what it names could not be opened as a port.
    const Case cases[] = {
        {"not a comm port name", "LPT1", nullptr, IE_BADID, "LPT1"},
        {"COM0", "COM0", nullptr, IE_BADID, "COM0"},
        {"no such device", "COM40", "/dev/orvane-no-such-device", IE_HARDWARE,
         "/dev/orvane-no-such-device: No such file"},
        {"not a serial device", "COM40", file, IE_HARDWARE, "not a serial device"},
        {"unknown kind", "COM40", "carrier-pigeon:1", IE_BADID, "carrier-pigeon:1"},
        {"program that does not exist", "COM40", "exec:/nonexistent/orvane-program", IE_HARDWARE,
         "/nonexistent/orvane-program: No such file"},
        {"program port without a program", "COM40", "exec:  ", IE_BADID, "no program"},
    };
    for (const Case& c : cases) {
        // A null spec removes the override, so the first two rows fail on the port name alone.
        orv::setPortSpec(40, c.spec);
        EXPECT_EQ(OpenComm(c.name, 256, 256), c.result) << c.what;
        EXPECT_NE(std::string(CommOpenErrorText()).find(c.text), std::string::npos)
            << c.what << ": " << CommOpenErrorText();
    }
    orv::setPortSpec(40, nullptr);
    unlink(file);
}

TEST(CommPortMap, OverrideThenEnvironmentThenPortsFileThenDefault) {
    char dir[] = "/tmp/orvane-config-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string ports = std::string(dir) + "/orvane";
    ASSERT_EQ(system(("mkdir -p " + ports).c_str()), 0);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // portSpec reads it. COM8 stands both here and in the environment to show which of the two
    // wins.
    std::ofstream(ports + "/ports") << "# my lines\n  com7 = /dev/ttyUSB3  \nCOM8=exec:sz -b x\n";
    setenv("XDG_CONFIG_HOME", dir, 1);
    setenv("ORVANE_COM8", "/dev/ttyACM0", 1);

    struct Case {
        const char* what;
        int16_t n;
        const char* expected;
    };
    // The defaults follow no single formula: port 9 gives ttyS8, one less than its number, but
    // port 4 gives ttyS1, and ports 1 and 2 are not ttyS lines at all.
    const Case cases[] = {
        {"ports file, case and blanks ignored", 7, "/dev/ttyUSB3"},
        {"environment before the ports file", 8, "/dev/ttyACM0"},
        {"default", 9, "/dev/ttyS8"},
        {"default COM1: the virtual modem", 1, "modem"},
        {"default COM2", 2, "/dev/ttyUSB0"},
        {"default COM4", 4, "/dev/ttyS1"},
    };
    for (const Case& c : cases) EXPECT_EQ(orv::portSpec(c.n), c.expected) << c.what;
    orv::setPortSpec(8, "exec:cat");
    EXPECT_EQ(orv::portSpec(8), "exec:cat") << "an override first";
    // Removing the override brings back the environment's value, so an override hides the other
    // sources without changing them.
    orv::setPortSpec(8, nullptr);
    EXPECT_EQ(orv::portSpec(8), "/dev/ttyACM0");

    // The environment belongs to the whole process; left set, these variables would change the
    // port map for later tests.
    unsetenv("ORVANE_COM8");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(system(("rm -rf " + std::string(dir)).c_str()), 0);
}

TEST(CommPortMap, DescriptionSaysWhatEachPortIs) {
    struct Case {
        const char* spec;
        const char* expected;
    };
    // A description keeps what identifies the port and leaves out most options: listen= and term=
    // vanish, and so do variable assignments ahead of a program. A line speed is shown, and a
    // device path is looked up so that a missing one can be marked.
    const Case cases[] = {
        {"modem", "virtual modem"},
        {"modem speed=9600 listen=127.0.0.1:0", "virtual modem"},
        {"/dev/null", "/dev/null"},
        {"/dev/orvane-no-such-line speed=115200", "/dev/orvane-no-such-line (not present), line 115200"},
        {"/dev/null speed=1500000", "/dev/null, line 1500000"},
        {"exec:sz -b file.txt", "program sz -b file.txt"},
        {"exec:TERM=vt100 LANG=C bash -l", "program bash -l"},
        {"exec:", "program (none)"},
        {"tcp:10.0.0.5:4001", "host 10.0.0.5:4001"},
        {"telnet:bbs.example.org:23 term=VT100", "telnet bbs.example.org:23"},
    };
    for (const Case& c : cases) EXPECT_EQ(orv::describePortSpec(c.spec), c.expected) << c.spec;
    orv::setPortSpec(9, "exec:rz -b");
    // The full text "program rz -b" has 13 characters. The 12 bytes hold 11 of them and the
    // terminating NUL, and the result is the length copied, not the length wanted.
    char text[12];
    EXPECT_EQ(DescribeCommPort(9, text, sizeof text), 11) << "cut to the buffer";
    EXPECT_STREQ(text, "program rz ");
    orv::setPortSpec(9, nullptr);
    EXPECT_EQ(DescribeCommPort(9, nullptr, 10), 0);
}

// A ports file is a few lines of text: anything else is refused with its name and why,
// at once (a FIFO would block the open, a device would never end).
TEST(CommPortMap, APortsFileThatIsNotAPlainFileIsRefused) {
    orv::headless::reset();
    char dir[] = "/tmp/orvane-config-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string folder = std::string(dir) + "/orvane", ports = folder + "/ports";
    ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
    setenv("XDG_CONFIG_HOME", dir, 1);
    struct Case {
        const char* what;
        std::string make;  // a shell command that makes the ports file
        const char* text;
    };
    // The oversized file is filled with '#', which makes it one long comment line: its content is
    // harmless, so the refusal has to come from its size.
    const Case cases[] = {
        {"a FIFO", "mkfifo " + ports, "not a regular file"},
        {"an endless device", "ln -s /dev/zero " + ports, "not a regular file"},
        {"a directory", "mkdir " + ports, "not a regular file"},
        {"too large", "head -c 100000 /dev/zero | tr '\\0' '#' > " + ports, "larger than"},
    };
    for (const Case& c : cases) {
        // The previous entry is removed first, since mkfifo, ln and mkdir fail on an existing
        // name. For the link to /dev/zero, rm takes away the link and not the device.
        ASSERT_EQ(system(("rm -rf " + ports + " && " + c.make).c_str()), 0) << c.what;
        EXPECT_EQ(OpenComm("COM9", 64, 64), IE_BADID) << c.what;
        std::string text = CommOpenErrorText();
        EXPECT_NE(text.find(ports), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find(c.text), std::string::npos) << c.what << ": " << text;
    }
    ASSERT_EQ(system(("rm -rf " + ports).c_str()), 0);
    // A plain file now stands at the same path, and the earlier refusals must not stick. Its spec
    // is of an unknown kind on purpose: the open fails again, but the error quotes the spec, which
    // proves the file was read without needing a real device.
    std::ofstream(ports) << "COM9=carrier-pigeon:2\n";
    EXPECT_EQ(OpenComm("COM9", 64, 64), IE_BADID);
    EXPECT_NE(std::string(CommOpenErrorText()).find("carrier-pigeon:2"), std::string::npos) << "a plain file is read";
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(system(("rm -rf " + std::string(dir)).c_str()), 0);
}

TEST(CommBuildDcb, ModeTextBecomesADeviceState) {
    DCB d;
    ASSERT_EQ(BuildCommDCB("COM2:2400,e,7,1.5", &d), 0);
    // The Id counts from 0, so COM2 becomes 1. The rate is stored as the plain number 2400, not as
    // a CBR_ code.
    EXPECT_EQ(d.Id, 1);
    EXPECT_EQ(d.BaudRate, 2400);
    EXPECT_EQ(d.Parity, EVENPARITY);
    EXPECT_EQ(d.ByteSize, 7);
    EXPECT_EQ(d.StopBits, ONE5STOPBITS);
    // Each text has one bad field: the parity letter, then the data bits, then the stop bits. Four
    // data bits are thus refused while parsing, as well as later by SetCommState.
    EXPECT_EQ(BuildCommDCB("9600,x,8,1", &d), -1);
    EXPECT_EQ(BuildCommDCB("9600,n,4,1", &d), -1);
    EXPECT_EQ(BuildCommDCB("9600,n,8,3", &d), -1);
}

}  // namespace
