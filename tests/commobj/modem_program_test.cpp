// The modem exports against a modem stand-in program on a program port, on the real
// clock: it echoes the commands and answers them as a Hayes modem does, so the words
// come in the chunks a real line makes. The limits only end a run that went wrong.
#include <gtest/gtest.h>

#include <string>

#include "orvplat/comm.h"
#include "support/control_fixture.h"

namespace {

constexpr int16_t kPort = 23;

class ModemProgramTest : public orvtest::ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        useTty();
        SETSCROLLROWS(control, 100);
        SETAUTOPROCESS(control, 1);
        SETPORT(control, kPort);
    }
    void TearDown() override {
        SETPORTOPEN(control, 0);
        orv::setPortSpec(kPort, nullptr);
        ControlTest::TearDown();
    }
    // Starts the stand-in with these arguments and waits for its first OK.
    void start(const std::string& arguments) {
        orv::setPortSpec(kPort, (std::string("exec:") + ORV_MODEM_STANDIN + " " + arguments).c_str());
        ASSERT_EQ(SETPORTOPEN(control, 1), 1) << CommOpenErrorText();
        ASSERT_EQ(WAITFOROK(control), 1) << "the stand-in said it is ready";
    }
    std::string screen() {
        std::string s = scrollContents() + contents();
        std::string out;
        for (char c : s)
            if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
        return out;
    }
};

TEST_F(ModemProgramTest, CommandsAreAnsweredAndEchoed) {
    start("");
    EXPECT_EQ(CHECKMODEM(control), 1);
    EXPECT_EQ(INITMODEM(control), 1);
    COMPAUSE(control, 100);
    EXPECT_NE(screen().find("ATX4E1V1S7=60&C1"), std::string::npos) << screen();
}

TEST_F(ModemProgramTest, AnswerSetUpIsNotSentAfterAnError) {
    start("--error=X4E1");
    EXPECT_EQ(INITMODEMFORANSWER(control), 0);
    COMPAUSE(control, 300);
    EXPECT_NE(screen().find("ERROR"), std::string::npos) << screen();
    EXPECT_EQ(screen().find("ATS0=2"), std::string::npos) << screen();
}

TEST_F(ModemProgramTest, AnswerSetUpFollowsTheInitialisation) {
    start("");
    EXPECT_EQ(INITMODEMFORANSWER(control), 1);
    EXPECT_NE(screen().find("ATS0=2"), std::string::npos) << screen();
}

TEST_F(ModemProgramTest, DialResults) {
    struct Case {
        const char* reply;  // of the stand-in to the number dialled
        int16_t result;
    };
    const Case cases[] = {
        {"CONNECT 2400", 0}, {"BUSY", 3},      {"NO DIALTONE", 2}, {"CARRIER 9600", 0},
        {"no carrier", 1},   {"NO ANSWER", 3}, {"-", 4},
    };
    for (const Case& c : cases) {
        start(std::string("'5551234=") + c.reply + "'");
        // Only the silent modem runs into the limit; for the others it ends a stuck run.
        SETLOOKUPTIMEOUT(control, *c.reply == '-' ? 1000 : 20000);
        EXPECT_EQ(DIAL(control, "5551234"), c.result) << c.reply;
        EXPECT_EQ(GETREDIALBUSY(control), 0);
        SETPORTOPEN(control, 0);
    }
}

TEST_F(ModemProgramTest, DialLogInAndHangUp) {
    start("'5551234=CONNECT 2400'");
    SETSCRIPTLOOKUP(control, "login:");
    SETSCRIPTBUSY(control, 1);
    ASSERT_EQ(DIAL(control, "5551234"), 0);
    // The prompt answers the Enter: it cannot have been printed before the wait begins.
    OUTPUT(control, "\r", 1);
    EXPECT_EQ(GETSCRIPTFOUND(control), 1) << screen();
    SETSCRIPTBUSY(control, 0);
    EXPECT_EQ(GETCARRIER(control), 1);
    // A program port has no DTR to drop: the hang-up string ends the call.
    HANGUP(control);
    for (int i = 0; i < 50 && GETCARRIER(control); ++i) COMPAUSE(control, 100);
    EXPECT_EQ(GETCARRIER(control), 0) << screen();
    // The carrier drops when the stand-in has ended; what it wrote just before may still
    // be on its way through the pty.
    for (int i = 0; i < 50 && screen().find("ATH0") == std::string::npos; ++i) COMPAUSE(control, 100);
    EXPECT_NE(screen().find("ATH0"), std::string::npos) << screen();
}

}  // namespace
