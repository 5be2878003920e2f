// The control's serial port layer on the scripted device: the settings text, opening
// and closing, the device state it hands the driver, arming, error and line events,
// line status and break.
#include <cstring>

#include "support/port_fixture.h"

using orvobj::applyPortState, orvobj::armNotification, orvobj::checkLineEvents;
using orvobj::kLineEventMask;

using orvtest::PortTest;

namespace {

TEST_F(PortTest, SettingsTextIsParsedFieldByField) {
    struct Case {
        const char* text;
        int16_t result;
        const char* after;  // GETSETTINGS afterwards, starting from 2400,n,8,1
    };
    const Case cases[] = {
        {"2400,n,8,1", 0, "2400,n,8,1"},
        {"9600", 0, "9600,n,8,1"},
        {",e,7", 0, "2400,e,7,1"},
        {"", 0, "2400,n,8,1"},
        {"1200 , O , 7 , 1.5", 0, "1200,o,7,1.5"},
        {"\t57600,\tS,5,2 ", 0, "57600,s,5,2"},
        {"256000,m,6,1.5", 0, "256000,m,6,1.5"},
        {",,,2", 0, "2400,n,8,2"},
        {"110,,4", 0, "110,n,4,1"},
        {"9600,n,8,1,", 380, "2400,n,8,1"},
        {"115200,n,8,1", 380, "2400,n,8,1"},
        {"9600,n,8,15", 380, "2400,n,8,1"},
        {"9600,x,8,1", 380, "2400,n,8,1"},
        {"9600,n,9", 380, "2400,n,8,1"},
        {"9600 n", 0, "9600,n,8,1"},
        // Only the first 19 characters count.
        {"300,n,7,1          junk", 0, "300,n,7,1"},
        {"300,n,7,1         junk", 380, "2400,n,8,1"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SETSETTINGS(control, "2400,n,8,1"), 0);
        EXPECT_EQ(SETSETTINGS(control, c.text), c.result) << '"' << c.text << '"';
        char buffer[16];
        int16_t n = GETSETTINGS(control, buffer);
        EXPECT_STREQ(buffer, c.after) << '"' << c.text << '"';
        EXPECT_EQ(n, static_cast<int16_t>(std::strlen(c.after))) << '"' << c.text << '"';
    }
}

TEST_F(PortTest, FreshControlReportsItsLiteralSpeedAsAnEmptyField) {
    char buffer[16];
    EXPECT_EQ(GETSETTINGS(control, buffer), 6);
    EXPECT_STREQ(buffer, ",n,8,1");
    EXPECT_EQ(obj->port.baudRate, 9600);
}

TEST_F(PortTest, SettingsReachAnOpenPort) {
    open();
    ASSERT_EQ(SETSETTINGS(control, "19200,e,7,2"), 0);
    EXPECT_EQ(device->state.BaudRate, 0xFF18);
    EXPECT_EQ(device->state.Parity, 2);
    EXPECT_EQ(device->state.ByteSize, 7);
    EXPECT_EQ(device->state.StopBits, 2);
    // 4 data bits are refused by the driver; the text was valid all the same.
    int states = device->states;
    EXPECT_EQ(SETSETTINGS(control, ",,4"), 0);
    EXPECT_EQ(device->states, states);
    EXPECT_EQ(obj->port.dataBits, 4);
}

TEST_F(PortTest, OpeningAndClosingTwiceDoNothingTheSecondTime) {
    open();
    EXPECT_EQ(GETPORTOPEN(control), 1);
    EXPECT_GE(obj->port.commId, 0);
    EXPECT_EQ(SETPORTOPEN(control, 1), 1);
    EXPECT_EQ(device->opens, 1);
    EXPECT_EQ(SETPORTOPEN(control, 0), 1);
    EXPECT_EQ(GETPORTOPEN(control), 0);
    EXPECT_EQ(obj->port.commId, -1);
    EXPECT_EQ(device->port, nullptr);
    EXPECT_EQ(device->receiveFlushes, 1);
    EXPECT_EQ(device->transmitFlushes, 1);
    EXPECT_FALSE(device->dtr) << "closing lowers DTR";
    EXPECT_EQ(SETPORTOPEN(control, 0), 1);
}

TEST_F(PortTest, APortThatCannotOpenLeavesTheControlClosed) {
    device->refuseOpen = IE_OPEN;
    EXPECT_EQ(SETPORTOPEN(control, 1), 0);
    EXPECT_EQ(GETPORTOPEN(control), 0);
    EXPECT_EQ(obj->port.commId, IE_OPEN);
    SETPORT(control, 2);  // no device behind COM2's default here
    orv::setPortSpec(2, "/dev/orvane-absent");
    EXPECT_EQ(SETPORTOPEN(control, 1), 0);
    EXPECT_NE(std::strstr(CommOpenErrorText(), "/dev/orvane-absent"), nullptr);
    orv::setPortSpec(2, nullptr);
}

TEST_F(PortTest, QueueSizesAndPortNumberWaitForTheNextOpen) {
    open();
    EXPECT_EQ(SETPORT(control, 5), 1);
    EXPECT_EQ(SETINBUFFERSIZE(control, 100), 2048);
    EXPECT_EQ(SETOUTBUFFERSIZE(control, 100), 2048);
    SETPORTOPEN(control, 0);
    EXPECT_EQ(SETINBUFFERSIZE(control, 100), 100);
    open();
    EXPECT_EQ(orv::commscript::portSide(device).inQueueSize, 100);
}

TEST_F(PortTest, RecordBecomesTheDeviceState) {
    obj->port.cdTimeout = 70000;
    obj->port.ctsTimeout = 300;
    obj->port.dsrTimeout = -0x10000 + 0x2345;  // negative: taken by its low 16 bits
    obj->port.handshaking = 3;
    obj->port.dtrEnable = 0;
    obj->port.rtsEnable = 0;
    obj->port.parityReplace = '?';
    obj->port.nullDiscard = 1;
    obj->port.inBufferSize = 1000;
    open();
    const DCB& d = device->state;
    struct Field {
        const char* what;
        long got, expected;
    };
    const Field fields[] = {
        {"Id", d.Id, obj->port.commId & 0xFF},
        {"carrier timeout limited", d.RlsTimeout, 65535},
        {"CTS timeout", d.CtsTimeout, 300},
        {"negative DSR timeout, low 16 bits", d.DsrTimeout, 0x2345},
        {"binary", d.fBinary, 1},
        {"RTS disabled", d.fRtsDisable, 1},
        {"parity checked for replacement", d.fParity, 1},
        {"CTS flow", d.fOutxCtsFlow, 1},
        {"DSR flow with a DSR timeout", d.fOutxDsrFlow, 1},
        {"DTR disabled", d.fDtrDisable, 1},
        {"XON/XOFF out", d.fOutX, 1},
        {"XON/XOFF in", d.fInX, 1},
        {"replacement character on", d.fPeChar, 1},
        {"NULs dropped", d.fNull, 1},
        {"RTS flow follows RTS", d.fRtsflow, 0},
        {"XON", d.XonChar, 0x11},
        {"XOFF", d.XoffChar, 0x13},
        {"XON limit", d.XonLim, 250},
        {"XOFF limit", d.XoffLim, 250},
        {"replacement", d.PeChar, '?'},
        {"EOF", d.EofChar, 0x1A},
        {"event character", d.EvtChar, 0},
    };
    for (const Field& f : fields) EXPECT_EQ(f.got, f.expected) << f.what;
    EXPECT_FALSE(device->dtr);
    EXPECT_FALSE(device->rts);

    // While a transfer runs, the server's protocols run without flow control.
    obj->transfer.transferDirection = 2;
    ASSERT_EQ(applyPortState(obj), 0);
    EXPECT_EQ(device->state.fOutxCtsFlow, 0);
    EXPECT_EQ(device->state.fOutX, 0);
    EXPECT_EQ(device->state.fInX, 0);
}

TEST_F(PortTest, SettersApplyThePortStateAndReportARejection) {
    open();
    EXPECT_EQ(SETHANDSHAKING(control, 2), 0);
    EXPECT_EQ(device->state.fOutxCtsFlow, 1);
    EXPECT_EQ(SETDISCARDNULLS(control, 1), 0);
    EXPECT_EQ(device->state.fNull, 1);
    EXPECT_EQ(SETPARITYREPLACE(control, -5), 0);
    EXPECT_EQ(GETPARITYREPLACE(control), -1);
    EXPECT_EQ(device->state.fPeChar, 0);
    EXPECT_EQ(SETCARRIERTIMEOUT(control, 70000), 0);
    EXPECT_EQ(device->state.RlsTimeout, 65535);
    EXPECT_EQ(GETCARRIERTIMEOUT(control), 70000);

    // Stored only: the driver sees it at the next application.
    int states = device->states;
    SETNULLDISCARD(control, 0);
    EXPECT_EQ(device->states, states);
    EXPECT_EQ(device->state.fNull, 1);
    EXPECT_EQ(SETINPUTDRIVERTIMEOUT(control, 1500), 0);
    EXPECT_EQ(device->state.fNull, 0);
    EXPECT_EQ(GETDRIVERINPUTTIMEOUT(control), 1500);

    device->refuseState = true;
    EXPECT_EQ(SETHANDSHAKING(control, 1), 380);
    EXPECT_EQ(SETCTSTIMEOUT(control, 5), 380);
    EXPECT_EQ(SETSETTINGS(control, "1200"), 0) << "a valid text succeeds even so";
}

TEST_F(PortTest, RejectedStateAtOpenLeavesThePortOpenButUnarmed) {
    device->refuseState = true;
    EXPECT_EQ(SETPORTOPEN(control, 1), 1);
    EXPECT_EQ(GETPORTOPEN(control), 1);
    EXPECT_EQ(obj->port.timerId, 0);
    EXPECT_EQ(orv::commscript::portSide(device).eventMask, 0u);
}

TEST_F(PortTest, DtrAndRtsMoveTheLinesWhileOpen) {
    EXPECT_EQ(SETDTR(control, 0), 0);
    EXPECT_EQ(GETDTR(control), 0);
    open();
    EXPECT_FALSE(device->dtr);
    EXPECT_EQ(SETDTR(control, 1), 0) << "the line call's result";
    EXPECT_TRUE(device->dtr);
    EXPECT_EQ(device->state.fDtrDisable, 0);
    EXPECT_EQ(SETRTS(control, 0), 0);
    EXPECT_FALSE(device->rts);
    EXPECT_EQ(device->state.fRtsDisable, 1);
}

TEST_F(PortTest, ArmingChoosesNotificationOrThePollingTimer) {
    open();
    EXPECT_NE(obj->port.timerId, 0) << "polling by default";
    EXPECT_EQ(orv::commscript::portSide(device).notifyWindow, 0);

    SETNOTIFICATION(control, 1);
    EXPECT_EQ(orv::commscript::portSide(device).notifyWindow, 0) << "only stored";
    EXPECT_EQ(SETAUTOPROCESS(control, 3), 1);
    EXPECT_EQ(orv::commscript::portSide(device).notifyWindow, control);
    EXPECT_EQ(orv::commscript::portSide(device).inTrigger, 1);
    EXPECT_EQ(GETRTHRESHOLD(control), 1);
    EXPECT_EQ(SETRTHRESHOLD(control, 5), 1);
    EXPECT_EQ(GETRTHRESHOLD(control), 1) << "automatic processing wants every byte";
    EXPECT_EQ(SETSTHRESHOLD(control, 7), 1);
    EXPECT_EQ(orv::commscript::portSide(device).outTrigger, 7);
    EXPECT_EQ(SETSTHRESHOLD(control, -1), 1);
    EXPECT_EQ(GETSTHRESHOLD(control), 7);

    device->refuseNotification = true;
    EXPECT_EQ(SETINTERVAL(control, 200), 1);
    EXPECT_EQ(GETNOTIFICATION(control), 0) << "refused: back to polling";
    EXPECT_NE(obj->port.timerId, 0);
    EXPECT_EQ(GETINTERVAL(control), 200);
}

TEST_F(PortTest, PollingTimerFollowsTheInterval) {
    SETAUTOPROCESS(control, 1);
    useTty();
    open();
    SETINTERVAL(control, 1000);
    arrive("x");
    orv::headless::advanceClock(999);
    pump();
    EXPECT_EQ(row(0), "");
    orv::headless::advanceClock(1);
    pump();
    EXPECT_EQ(row(0), "x");
}

TEST_F(PortTest, ErrorBitsBecomeEventsInTheirOrder) {
    open();
    orv::commscript::raiseErrors(device, CE_TXFULL | CE_RXPARITY | CE_RXOVER | CE_RLSDTO | CE_OVERRUN | CE_FRAME |
                                             CE_DSRTO | CE_CTSTO | CE_BREAK);
    GETINBUFFERCOUNT(control);
    EXPECT_EQ(events(), (std::vector<int16_t>{1001, 1002, 1003, 1004, 1006, 1007, 1008, 1009, 1010}));
    EXPECT_EQ(GETINBUFFERCOUNT(control), 0);
    EXPECT_TRUE(events().empty()) << "reported once";
}

TEST_F(PortTest, LineChangesBecomeEventsOnTheTimer) {
    open();
    orv::commscript::setLines(device, MSR_RING);  // CTS, DSR and carrier drop, ring starts
    orv::commscript::setLines(device, 0);         // ring ends
    tick();
    EXPECT_EQ(events(), (std::vector<int16_t>{3, 4, 5, 6}));
    tick();
    EXPECT_TRUE(events().empty());
}

TEST_F(PortTest, LineErrorEventAsksTheDriverForItsErrors) {
    open();
    orv::commscript::raiseErrors(device, CE_OVERRUN);
    checkLineEvents(control, obj->port.commId);
    EXPECT_EQ(events(), std::vector<int16_t>{1006});
}

TEST_F(PortTest, LineStatusReadsTheDriversCopyOfTheLines) {
    EXPECT_EQ(GETCTS(control), 0) << "closed";
    EXPECT_EQ(GETDSR(control), 0);
    EXPECT_EQ(GETCARRIER(control), 0);
    open();
    struct Case {
        BYTE lines;
        int16_t cts, dsr, carrier;
    };
    const Case cases[] = {
        {MSR_CTS | MSR_DSR | MSR_RLSD, 1, -1, 1},
        {MSR_CTS, 1, 0, 0},
        {MSR_DSR, 0, -1, 0},
        {MSR_RLSD, 0, 0, 1},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        orv::commscript::setLines(device, c.lines);
        EXPECT_EQ(GETCTS(control), c.cts) << int(c.lines);
        EXPECT_EQ(GETDSR(control), c.dsr) << int(c.lines);
        EXPECT_EQ(GETCARRIER(control), c.carrier) << int(c.lines);
    }
}

TEST_F(PortTest, BreakSeenIsAnsweredOnceAndNotReportedAgainAsALineEvent) {
    open();
    orv::commscript::raiseErrors(device, CE_BREAK);
    GETINBUFFERCOUNT(control);
    EXPECT_EQ(events(), std::vector<int16_t>{1001}) << "the error bit";
    EXPECT_EQ(GETBREAK(control), 1);
    EXPECT_EQ(GETBREAK(control), 0);
    tick();
    EXPECT_TRUE(events().empty()) << "the break event was consumed";
    EXPECT_EQ(orv::commscript::portSide(device).eventMask, kLineEventMask);
}

TEST_F(PortTest, BreakIsSetAndCleared) {
    SETBREAK(control, 1);
    EXPECT_FALSE(device->breakOn) << "closed";
    open();
    SETBREAK(control, 1);
    EXPECT_TRUE(device->breakOn);
    SETBREAK(control, 0);
    EXPECT_FALSE(device->breakOn);
}

TEST_F(PortTest, QueueCountsComeFromTheDriver) {
    EXPECT_EQ(GETINBUFFERCOUNT(control), 0);
    open();
    device->holdTransmit = true;
    arrive("12345");
    COMOUTPUT(control, "abc", 3);
    EXPECT_EQ(GETINBUFFERCOUNT(control), 5);
    EXPECT_EQ(GETOUTBUFFERCOUNT(control), 3);
}

TEST_F(PortTest, DestroyingTheControlClosesItsPort) {
    open();
    SETNOTIFICATION(control, 1);
    armNotification(obj);
    DestroyWindow(control);
    EXPECT_EQ(device->port, nullptr);
    arrive("late");  // nothing is listening any more
    pump();
}

TEST_F(PortTest, HandlerThatDestroysTheControlStopsTheReports) {
    static HWND victim;
    victim = control;
    SETEVENTHANDLER(control, [](HWND c, int16_t, int16_t code) -> int32_t {
        orvtest::parentCommands().push_back(orvtest::CommandRecord{0, c, code});
        DestroyWindow(victim);
        return 0;
    });
    open();
    orv::commscript::raiseErrors(device, CE_BREAK | CE_FRAME);
    GETINBUFFERCOUNT(control);
    EXPECT_EQ(events(), std::vector<int16_t>{1001});
    EXPECT_FALSE(IsWindow(control));
}

}  // namespace
