// The control's window procedure for the line: keys and characters that are sent, the
// driver's notifications and the polling timer, and what a running transfer stops.
#include "support/port_fixture.h"
#include "orvplat/runtime_services.h"

using orvobj::armNotification, orvobj::emAnsi, orvobj::emTty, orvobj::emVt100, orvobj::emVt52;
using orvobj::receiveLoop;

using orvtest::PortTest;

namespace {

class WndprocPortTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        useTty();
    }
    // Hands over what the device was sent and empties the record, so a check sees the bytes since
    // the one before.
    std::string sent() {
        std::string s = device->sent;
        device->sent.clear();
        return s;
    }
};

TEST_F(WndprocPortTest, KeysSendTheirSequences) {
    struct Case {
        const char* what;
        int16_t autoProcess, emulation;
        WPARAM key;
        bool ctrl;
        const char* bytes;
    };
    // The automatic processing value decides first: 3 sends keys, 1 and 0 do not, so the bit worth
    // 2 is the one for keys. Then the emulation: TTY sends nothing for Up, and Ctrl+Home sends in
    // ANSI and VT100 but not in VT52.
    const Case cases[] = {
        {"Up in ANSI", 3, emAnsi, VK_UP, false, "\x1b[A"},
        {"Down in VT100", 3, emVt100, VK_DOWN, false, "\x1b[B"},
        {"Right in VT52", 3, emVt52, VK_RIGHT, false, "\x1b[C"},
        {"Left in ANSI", 3, emAnsi, VK_LEFT, false, "\x1b[D"},
        {"Up in TTY", 3, emTty, VK_UP, false, ""},
        {"Up without key processing", 1, emAnsi, VK_UP, false, ""},
        {"Up with nothing automatic", 0, emAnsi, VK_UP, false, ""},
        {"Ctrl+Home in ANSI", 3, emAnsi, VK_HOME, true, "\x1b[2J"},
        {"Ctrl+Home in VT100", 3, emVt100, VK_HOME, true, "\x1b[2J"},
        {"Ctrl+Home in VT52", 3, emVt52, VK_HOME, true, ""},
        {"Home alone", 3, emAnsi, VK_HOME, false, ""},
        {"Page Up only scrolls", 3, emAnsi, VK_PRIOR, false, ""},
        {"a letter key is a character, not a key", 3, emAnsi, 'A', false, ""},
    };
    open();
    for (const Case& c : cases) {
        SETAUTOPROCESS(control, c.autoProcess);
        obj->terminal.emulation = c.emulation;
        orv::setKeyDown(VK_CONTROL, c.ctrl);
        SendMessage(control, WM_KEYDOWN, c.key, 0);
        // Ctrl is released again so that the pressed state does not outlast the one message it
        // belongs to.
        orv::setKeyDown(VK_CONTROL, false);
        EXPECT_EQ(sent(), c.bytes) << c.what;
    }
}

// topLine is 0 on the live screen and negative in the scroll-back. The 60 lines are printed first
// because Page Up needs lines that have left the screen; one Page Down brings the view back, and
// neither key reaches the line.
TEST_F(WndprocPortTest, PageUpAndDownScrollTheView) {
    SETSCROLLROWS(control, 50);
    for (int i = 0; i < 60; ++i) TERMINALPRINTSTRING(control, "line\r\n");
    open();
    SETAUTOPROCESS(control, 3);
    obj->terminal.emulation = emAnsi;
    SendMessage(control, WM_KEYDOWN, VK_PRIOR, 0);
    EXPECT_LT(obj->view.topLine, 0) << "scroll-back lines shown";
    SendMessage(control, WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(obj->view.topLine, 0);
    EXPECT_EQ(sent(), "");
}

TEST_F(WndprocPortTest, TypedCharactersAreSentAndEchoed) {
    open();
    SETAUTOPROCESS(control, 3);
    SETECHO(control, 1);
    SendMessage(control, WM_CHAR, 'h', 0);
    SendMessage(control, WM_CHAR, 'i', 0);
    EXPECT_EQ(sent(), "hi");
    EXPECT_EQ(row(0), "hi");
    SETAUTOPROCESS(control, 1);
    SendMessage(control, WM_CHAR, 'x', 0);
    EXPECT_EQ(sent(), "") << "keystrokes are the client's";
}

TEST_F(WndprocPortTest, EscapeWhileTheScrollBackIsShownIsNotSent) {
    open();
    SETAUTOPROCESS(control, 3);
    obj->view.topLine = -2;
    SendMessage(control, WM_CHAR, 27, 0);
    EXPECT_EQ(sent(), "");
    // Set by hand, so the second half does not depend on what the first Escape did to the view.
    obj->view.topLine = 0;
    SendMessage(control, WM_CHAR, 27, 0);
    EXPECT_EQ(sent(), "\x1b");
}

TEST_F(WndprocPortTest, NotificationRunsTheReceiveLoop) {
    SETNOTIFICATION(control, 1);
    SETAUTOPROCESS(control, 3);
    open();
    arrive("over the line");
    pump();
    EXPECT_EQ(row(0), "over the line");
    arrive(" again");  // re-armed after the first notification
    pump();
    EXPECT_EQ(row(0), "over the line again");
}

// The bytes are not read, so the count waiting grows from 3 to 5 to 6 and meets the threshold of 5
// at the last two notifications. Each of those adds one event 2.
TEST_F(WndprocPortTest, NotificationWithoutProcessingDeliversTheReceiveEventAtTheThreshold) {
    SETNOTIFICATION(control, 1);
    open();
    SETRTHRESHOLD(control, 5);
    arrive("abc");
    pump();
    EXPECT_TRUE(events().empty()) << "3 of 5";
    arrive("de");
    pump();
    EXPECT_EQ(events(), std::vector<int16_t>{2});
    arrive("f");
    pump();
    EXPECT_EQ(events(), std::vector<int16_t>{2}) << "no latch: every notification that qualifies";
    EXPECT_EQ(row(0), "") << "the bytes are the client's";
}

TEST_F(WndprocPortTest, NotificationBringsSendAndLineEvents) {
    SETNOTIFICATION(control, 1);
    open();
    // Transmission is held so that the six bytes stay queued. Draining five leaves one, below the
    // send threshold of 2, and that brings event 1.
    device->holdTransmit = true;
    SETSTHRESHOLD(control, 2);
    COMOUTPUT(control, "abcdef", 6);
    orv::commscript::drainTransmit(device, 5);
    pump();
    EXPECT_EQ(events(), std::vector<int16_t>{1});
    orv::commscript::setLines(device, MSR_CTS | MSR_DSR);
    pump();
    EXPECT_EQ(events(), std::vector<int16_t>{5});
    orv::commscript::raiseErrors(device, CE_FRAME);
    pump();
    EXPECT_EQ(events(), std::vector<int16_t>{1004});
}

TEST_F(WndprocPortTest, PollingTimerRunsTheReceiveLoop) {
    SETAUTOPROCESS(control, 1);
    open();
    arrive("polled");
    pump();
    EXPECT_EQ(row(0), "") << "not before the tick";
    tick();
    EXPECT_EQ(row(0), "polled");
}

TEST_F(WndprocPortTest, WhileATransferRunsTheServerAloneReadsThePort) {
    struct Case {
        const char* what;
        int16_t notification;
    };
    const Case cases[] = {{"polling", 0}, {"notification", 1}};
    for (const Case& c : cases) {
        // The case before left the port open. It is closed before the notification setting
        // changes, so that the setting is in place when open() runs again.
        SETPORTOPEN(control, 0);
        CLEARINPUTBUFFER(control);
        SETNOTIFICATION(control, c.notification);
        SETAUTOPROCESS(control, 1);
        open();
        // A direction other than 0 keeps the control from reading: the 11 bytes of "zmodem data"
        // are still in the input buffer after a tick. With the field back at 0 the same bytes
        // reach the screen, so none were lost meanwhile.
        obj->transfer.transferDirection = 2;
        arrive("zmodem data");
        tick();
        EXPECT_EQ(row(0), "") << c.what;
        EXPECT_EQ(GETINBUFFERCOUNT(control), 11) << c.what;
        obj->transfer.transferDirection = 0;
        armNotification(obj);
        receiveLoop(control);
        EXPECT_EQ(row(0), "zmodem data") << c.what;
        SETCONTENTS(control, "", 0);
    }
}

// Because the timer goes on after closing, its handler has to cope with a closed port and return
// without an event.
TEST_F(WndprocPortTest, TimerTicksOnAClosedPortDoNothing) {
    SETAUTOPROCESS(control, 1);
    open();
    SETPORTOPEN(control, 0);
    EXPECT_NE(obj->port.timerId, 0) << "closing leaves the timer running";
    tick();
    tick();
    EXPECT_TRUE(events().empty());
}

}  // namespace
