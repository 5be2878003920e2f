// Dialling, the modem commands and hanging up against a modem played on the scripted
// device, on the virtual clock: the strings sent, the result words and what they
// mean, the time limits, cancelling, and the flags and limits left as they were.
#include <string>

#include "support/port_fixture.h"
#include "support/scripted_modem.h"

using orvtest::PortTest;
using orvtest::ScriptedModem;

namespace {

class DialTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        useTty();
        open();
        SETAUTOPROCESS(control, 1);
        modem = std::make_unique<ScriptedModem>(device, top);
    }
    void TearDown() override {
        modem.reset();
        PortTest::TearDown();
    }
    std::unique_ptr<ScriptedModem> modem;
};

TEST_F(DialTest, ResultWordsOfTheModem) {
    struct Case {
        const char* reply;  // the modem's answer to the dial command
        int16_t result;     // 4: none of the result words, so no result in time
    };
    const Case cases[] = {
        {"CONNECT 2400", 0}, {"CONNECT", 0},     {"CARRIER 9600", 0}, {"NO CARRIER", 1},
        {"no carrier", 1},   {"No Dialtone", 2}, {"NO DIALTONE", 2},  {"NO ANSWER", 3},
        {"BUSY", 3},         {"busy", 3},        {"RING", 4},         {"CONNEC", 4},
        {"OK", 4},           {"ERROR", 4},       {"NO DIAL TONE", 4}, {"", 4},
    };
    SETLOOKUPTIMEOUT(control, 3000);
    for (const Case& c : cases) {
        modem->reply("ATDT", c.reply);
        size_t before = device->sent.size();
        DWORD start = GetTickCount();
        EXPECT_EQ(DIAL(control, "5551234"), c.result) << '"' << c.reply << '"';
        if (c.result == 4) {
            EXPECT_GE(GetTickCount() - start, 3000u) << '"' << c.reply << '"';
            EXPECT_EQ(device->sent.substr(before), "ATDT5551234\r\r\n")
                << "a carriage return and line feed make the modem give up";
        } else {
            EXPECT_EQ(device->sent.substr(before), "ATDT5551234\r") << '"' << c.reply << '"';
        }
        EXPECT_EQ(GETREDIALBUSY(control), 0) << '"' << c.reply << '"';
        EXPECT_EQ(GETLOOKUPTIMEOUT(control), 3000) << '"' << c.reply << '"';
    }
}

TEST_F(DialTest, DriverNotificationFeedsTheLookUpToo) {
    SETNOTIFICATION(control, 1);
    ASSERT_EQ(SETAUTOPROCESS(control, 1), 1);
    modem->reply("ATDT", "CONNECT 14400");
    EXPECT_EQ(DIAL(control, "5551234"), 0);
    modem->otherReply = "ERROR";
    EXPECT_EQ(CHECKMODEM(control), 0);
}

TEST_F(DialTest, DialModeChoosesThePrefix) {
    modem->reply("ATD", "CONNECT 1200");
    SETDIALMODE(control, 1);
    EXPECT_EQ(DIAL(control, "9,5551234"), 0);
    SETDIALMODE(control, 0);
    EXPECT_EQ(DIAL(control, "5551234"), 0);
    EXPECT_EQ(modem->commands, (std::vector<std::string>{"ATDP9,5551234", "ATDT5551234"}));
}

TEST_F(DialTest, NumberGoesOutWithoutEscapes) {
    modem->reply("ATD", "CONNECT");
    EXPECT_EQ(DIAL(control, "^M~5"), 0);
    EXPECT_EQ(modem->commands.at(0), "ATDT^M~5");
}

TEST_F(DialTest, ReceivedTextGoesToTheScreenWhileTheDialWaits) {
    modem->reply("ATDT", "CONNECT 2400");
    EXPECT_EQ(DIAL(control, "5551234"), 0);
    COMPAUSE(control, 100);
    EXPECT_EQ(row(1), "CONNECT 2400");
}

TEST_F(DialTest, CancelledDialSendsTheModemAway) {
    modem->reply("ATDT", "");
    // The client's dialog clears the flag while the dial waits.
    static HWND target;
    target = control;
    SetTimer(top, 9, 700, [](HWND hwnd, UINT, UINT id, DWORD) {
        KillTimer(hwnd, id);
        SETREDIALBUSY(target, 0);
    });
    DWORD start = GetTickCount();
    EXPECT_EQ(DIAL(control, "5551234"), 4);
    EXPECT_LT(GetTickCount() - start, 1000u) << "the dial ended with the cancel, not at its limit";
    EXPECT_EQ(device->sent, "ATDT5551234\r\r\n");
    EXPECT_EQ(GETREDIALBUSY(control), 0);
}

TEST_F(DialTest, DialInsideAnotherWaitIsRefused) {
    static HWND target;
    static int16_t result;
    target = control;
    result = -99;
    SetTimer(top, 9, 100, [](HWND hwnd, UINT, UINT id, DWORD) {
        KillTimer(hwnd, id);
        result = DIAL(target, "5551234");
    });
    modem->reply("ATDT", "CONNECT");
    COMPAUSE(control, 400);
    EXPECT_EQ(result, 4);
    EXPECT_EQ(modem->commands.at(0), "ATDT5551234") << "the number was sent before the look-up refused";
}

TEST_F(DialTest, DialOnAClosedPortEndsAtItsLimit) {
    SETPORTOPEN(control, 0);
    SETLOOKUPTIMEOUT(control, 2500);
    DWORD start = GetTickCount();
    EXPECT_EQ(DIAL(control, "5551234"), 4);
    EXPECT_GE(GetTickCount() - start, 2500u);
    EXPECT_EQ(INITMODEM(control), 0);
    EXPECT_EQ(GETREDIALBUSY(control), 0);
}

TEST_F(DialTest, ModemCommandsWaitForOkOrError) {
    struct Case {
        const char* name;
        int16_t (*command)(HWND);
        const char* reply;  // to every command line
        int16_t result;
        std::vector<std::string> sent;  // command lines
    };
    const std::vector<std::string> init{"ATX4E1V1S7=60&C1"};
    const Case cases[] = {
        {"INITMODEM OK", INITMODEM, "OK", 1, init},
        {"INITMODEM ERROR", INITMODEM, "ERROR", 0, init},
        {"INITMODEM silent", INITMODEM, "", 0, init},
        {"INITMODEM lower-case ok", INITMODEM, "ok", 1, init},
        {"CHECKMODEM OK", CHECKMODEM, "OK", 1, {"AT"}},
        {"CHECKMODEM other text", CHECKMODEM, "NO CARRIER", 0, {"AT"}},
        {"INITMODEMFORANSWER OK", INITMODEMFORANSWER, "OK", 1, {"ATX4E1V1S7=60&C1", "ATS0=2"}},
        {"INITMODEMFORANSWER ERROR", INITMODEMFORANSWER, "ERROR", 0, init},
    };
    for (const Case& c : cases) {
        modem.reset();
        modem = std::make_unique<ScriptedModem>(device, top);
        modem->otherReply = c.reply;
        SETLOOKUPTIMEOUT(control, 777);
        DWORD start = GetTickCount();
        EXPECT_EQ(c.command(control), c.result) << c.name;
        if (*c.reply == 0) {
            EXPECT_GE(GetTickCount() - start, 5000u) << c.name << ": the reply is awaited 5 s";
        }
        COMPAUSE(control, 50);
        EXPECT_EQ(modem->commands, c.sent) << c.name;
        EXPECT_EQ(GETREDIALBUSY(control), 0) << c.name;
        EXPECT_EQ(GETLOOKUPTIMEOUT(control), 777) << c.name;
    }
}

TEST_F(DialTest, WaitForOkSendsNothing) {
    SETLOOKUPTIMEOUT(control, 1234);
    orv::commscript::arriveAfter(device, 300, "\r\nOK\r\n");
    EXPECT_EQ(WAITFOROK(control), 1);
    EXPECT_EQ(device->sent, "");
    EXPECT_EQ(GETREDIALBUSY(control), 0);
    EXPECT_EQ(GETLOOKUPTIMEOUT(control), 1234);
}

TEST_F(DialTest, AnswerSetUpAfterTheInitialisationOnly) {
    modem->reply("ATX4", "OK");
    modem->reply("ATS0", "ERROR");
    EXPECT_EQ(INITMODEMFORANSWER(control), 0) << "the second reply decides";
    EXPECT_EQ(modem->commands.size(), 2u);
}

TEST_F(DialTest, HangUpWithoutCarrierDoesNothing) {
    modem->setCarrier(false);
    EXPECT_EQ(HANGUP(control), 0);
    EXPECT_EQ(DISCONNECT(control), 1);
    COMPAUSE(control, 20);
    EXPECT_EQ(device->sent, "");
    EXPECT_TRUE(device->dtr);
}

TEST_F(DialTest, HangUpThroughDtr) {
    modem->setCarrier(true);
    ASSERT_TRUE(device->dtr);
    EXPECT_EQ(HANGUP(control), 0);
    EXPECT_EQ(device->sent, "") << "the modem hung up when DTR fell";
    EXPECT_TRUE(device->dtr) << "DTR is raised again";
    EXPECT_EQ(GETDTR(control), -1);

    modem->setCarrier(true);
    EXPECT_EQ(DISCONNECT(control), 1);
    EXPECT_EQ(device->sent, "");
    EXPECT_TRUE(device->dtr);
}

TEST_F(DialTest, HangUpStringWhenTheModemIgnoresDtr) {
    modem->hangUpOnDtrDrop = false;
    modem->setCarrier(true);
    HANGUP(control);
    COMPAUSE(control, 100);
    EXPECT_EQ(device->sent, "+++ATH0\r");
    EXPECT_EQ(modem->commands, (std::vector<std::string>{"ATH0"}));
    EXPECT_EQ(GETCARRIER(control), 0);
    EXPECT_TRUE(device->dtr);

    modem->setCarrier(true);
    DISCONNECT(control);
    COMPAUSE(control, 100);
    EXPECT_EQ(device->sent, "+++ATH0\r+++ATH0\r");
    EXPECT_EQ(GETCARRIER(control), 0);
}

TEST_F(DialTest, DisconnectLeavesTheDtrWishAlone) {
    SETDTR(control, 0);
    ASSERT_FALSE(device->dtr);
    modem->hangUpOnDtrDrop = false;
    modem->setCarrier(true);
    SETMODEMOPTIONS(control, "M\tATZ^M\tATDT\tATDP\tATA^M\tATH^M");
    DISCONNECT(control);
    EXPECT_EQ(GETDTR(control), 0);
    EXPECT_TRUE(device->dtr) << "the line itself is raised after the drop";
    EXPECT_EQ(device->sent, "ATH\r");
}

}  // namespace
