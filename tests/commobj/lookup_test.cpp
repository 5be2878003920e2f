// The waits: the modem look-up over received chunks, the script look-up over what the
// terminal prints, and the pause; their limits, cancelling, refusals and nesting, and
// the screen and timers that keep running inside them. Virtual clock.
#include <cstring>
#include <string>

#include "modem/modem.h"
#include "support/port_fixture.h"

using orvobj::LookupList, orvobj::findCommObject, orvobj::readLookupList;

using orvtest::PortTest;

namespace {

constexpr char kDialList[] = "CONNECT\0NO CARRIER\0NO DIALTONE\0NO ANSWER\0BUSY\0CARRIER\0";

class LookupTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        useTty();
        open();
        SETAUTOPROCESS(control, 1);
        SETREDIALBUSY(control, 1);
        target() = control;
    }
    void arriveAt(DWORD ms, const std::string& bytes) { orv::commscript::arriveAfter(device, ms, bytes); }
    static HWND& target() {
        static HWND c = 0;
        return c;
    }
};

TEST_F(LookupTest, TextsAreTriedInListOrderAtEveryCharacter) {
    struct Case {
        std::string received;
        int16_t index;  // -1: nothing found within the limit
    };
    const Case cases[] = {
        {"\r\nNO CARRIER\r\n", 1},  // not the CARRIER inside it
        {"\r\nCARRIER 2400\r\n", 5},
        {"connect 9600", 0},
        {"xxBUSYxx", 4},
        {"NO ANSWER", 3},
        {"NO DIALTONE", 2},
        {"NO DIAL TONE", -1},
        {"CONNEC", -1},
        {"", -1},
        {std::string("CONN\0ECT", 8), 0},  // a NUL is no text (telnet pads CR with one)
    };
    SETLOOKUPTIMEOUT(control, 1000);
    for (const Case& c : cases) {
        SETREDIALBUSY(control, 1);
        if (!c.received.empty()) arriveAt(100, c.received);
        EXPECT_EQ(DISCARDUNTILLOOKUP(control, kDialList), c.index) << '"' << c.received << '"';
        COMPAUSE(control, 1100);  // lets what the look-up left run out
    }
}

TEST_F(LookupTest, TextSplitOverTwoChunksIsFound) {
    arriveAt(100, "CONN");
    arriveAt(400, "ECT 1200");
    DWORD start = GetTickCount();
    EXPECT_EQ(DISCARDUNTILLOOKUP(control, kDialList), 0);
    EXPECT_GE(GetTickCount() - start, 400u);
}

TEST_F(LookupTest, ReplyFollowedAtOnceByMoreThanAChunk) {
    // The board's banner comes in the same burst as the modem's CONNECT: the receive
    // path reads it in several chunks within one step of the look-up.
    arriveAt(100, "\r\nCONNECT 9600\r\n" + std::string(300, '*') + "\r\nlogin: ");
    EXPECT_EQ(DISCARDUNTILLOOKUP(control, kDialList), 0);
    COMPAUSE(control, 100);
    EXPECT_EQ(row(1), "CONNECT 9600");
    EXPECT_EQ(contents().find("login:") != std::string::npos, true) << "everything reached the screen";
}

TEST_F(LookupTest, ChunkMirroredBeforeTheLookUpIsSeen) {
    arrive("BUSY");
    tick();
    EXPECT_STREQ(obj->modem.lookupText, "BUSY");
    EXPECT_EQ(DISCARDUNTILLOOKUP(control, kDialList), 4);
    EXPECT_EQ(obj->modem.lookupText[0], 0);
}

TEST_F(LookupTest, CharactersAfterTheMatchAreDropped) {
    arriveAt(100, "OK\r\nBUSY");
    EXPECT_EQ(DISCARDUNTILLOOKUP(control, "OK\0BUSY\0"), 0);
    EXPECT_EQ(obj->modem.lookupText[0], 0);
    SETLOOKUPTIMEOUT(control, 500);
    EXPECT_EQ(DISCARDUNTILLOOKUP(control, "BUSY\0"), -1) << "the rest of the chunk is not seen again";
    EXPECT_EQ(row(1), "BUSY") << "but it reached the screen";
}

TEST_F(LookupTest, WithTheFlagClearTheLookUpEndsAtOnce) {
    SETREDIALBUSY(control, 0);
    arriveAt(10, "CONNECT");
    DWORD start = GetTickCount();
    EXPECT_EQ(DISCARDUNTILLOOKUP(control, kDialList), -1);
    EXPECT_EQ(GetTickCount(), start);
}

TEST_F(LookupTest, ZeroLimitEndsBothLookUpsAtOnce) {
    SETLOOKUPTIMEOUT(control, 0);
    SETSCRIPTBUSY(control, 1);
    DWORD start = GetTickCount();
    EXPECT_EQ(DISCARDUNTILLOOKUP(control, kDialList), -1);
    EXPECT_EQ(GETSCRIPTFOUND(control), -1);
    EXPECT_EQ(GetTickCount(), start);
}

TEST_F(LookupTest, EmptyListAndNoRecord) {
    EXPECT_EQ(DISCARDUNTILLOOKUP(control, "\0"), -1);
    EXPECT_EQ(DISCARDUNTILLOOKUP(control, nullptr), -1);
    EXPECT_EQ(DISCARDUNTILLOOKUP(top, kDialList), 0);
    EXPECT_EQ(INPUTUNTILLOOKUP(top, kDialList, nullptr, 0), 0);
    EXPECT_EQ(GETSCRIPTFOUND(top), 0);
}

TEST_F(LookupTest, OutputBufferOnlyReceivesAnEmptyString) {
    arriveAt(100, "hello BUSY");
    char out[32];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(INPUTUNTILLOOKUP(control, kDialList, out, sizeof out), 4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 'x');
}

TEST_F(LookupTest, OnlyTheFirstFiftyTextsCount) {
    std::string list;
    for (int i = 0; i < 60; ++i) list += "[" + std::to_string(i) + "]" + '\0';
    list += '\0';
    LookupList parsed;
    readLookupList(list.c_str(), &parsed);
    EXPECT_EQ(parsed.count, 50);
    SETLOOKUPTIMEOUT(control, 1000);
    arriveAt(100, "[50] [55]");
    EXPECT_EQ(DISCARDUNTILLOOKUP(control, list.c_str()), -1) << "texts after the fiftieth are ignored";
    COMPAUSE(control, 100);
    arriveAt(100, "[50] [49]");
    EXPECT_EQ(DISCARDUNTILLOOKUP(control, list.c_str()), 49);
}

TEST_F(LookupTest, LongTextsMatchAcrossManyChunks) {
    std::string text(300, 'z');
    text += "!";
    std::string list = text + '\0' + "OK" + '\0' + '\0';
    for (int i = 0; i < 5; ++i) arriveAt(100 + 100 * i, std::string(70, 'z'));
    arriveAt(700, "!");
    EXPECT_EQ(DISCARDUNTILLOOKUP(control, list.c_str()), 0);
}

TEST_F(LookupTest, LookUpInsideAPauseIsRefused) {
    static int16_t result;
    static DWORD spent;
    result = -99;
    SetTimer(top, 9, 100, [](HWND hwnd, UINT, UINT id, DWORD) {
        KillTimer(hwnd, id);
        DWORD start = GetTickCount();
        result = DISCARDUNTILLOOKUP(target(), kDialList);
        spent = GetTickCount() - start;
    });
    arriveAt(150, "CONNECT");
    COMPAUSE(control, 500);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(spent, 0u);
}

TEST_F(LookupTest, PausesNest) {
    static DWORD innerEnd;
    SetTimer(top, 9, 100, [](HWND hwnd, UINT, UINT id, DWORD) {
        KillTimer(hwnd, id);
        COMPAUSE(target(), 1000);
        innerEnd = GetTickCount();
    });
    DWORD start = GetTickCount();
    COMPAUSE(control, 300);
    EXPECT_GE(innerEnd - start, 1100u);
    EXPECT_GE(GetTickCount(), innerEnd);
    EXPECT_EQ(obj->modem.waitDepth, 0);
}

TEST_F(LookupTest, ReceivedDataAndTimersGoOnDuringAPause) {
    static int ticks;
    ticks = 0;
    SetTimer(top, 9, 100, [](HWND, UINT, UINT, DWORD) { ++ticks; });
    arriveAt(300, "hello from the line");
    DWORD start = GetTickCount();
    COMPAUSE(control, 1000);
    EXPECT_GE(GetTickCount() - start, 1000u);
    EXPECT_EQ(row(0), "hello from the line");
    EXPECT_GE(ticks, 9);
    KillTimer(top, 9);
}

TEST_F(LookupTest, PauseWithoutTimeOrRecordReturnsAtOnce) {
    DWORD start = GetTickCount();
    COMPAUSE(control, 0);
    COMPAUSE(control, -5);
    COMPAUSE(top, 1000);
    EXPECT_EQ(GetTickCount(), start);
}

TEST_F(LookupTest, IdleProcedureRunsInsteadOfThePump) {
    static int calls;
    calls = 0;
    SETIDLELOOP(control, [] {
        ++calls;
        orv::headless::advanceClock(10);
    });
    COMPAUSE(control, 100);
    EXPECT_GE(calls, 10);
    SETIDLELOOP(control, nullptr);
}

TEST_F(LookupTest, ScriptLookUpSeesPrintedText) {
    SETSCRIPTLOOKUP(control, "login:");
    SETSCRIPTBUSY(control, 1);
    arriveAt(500, "Welcome\r\nLogin: ");
    EXPECT_EQ(GETSCRIPTFOUND(control), 1);
    SETSCRIPTBUSY(control, 0);
}

TEST_F(LookupTest, ScriptMatchBeforeTheWaitDoesNotCount) {
    SETSCRIPTLOOKUP(control, "password:");
    SETSCRIPTBUSY(control, 1);
    TERMINALPRINTSTRING(control, "Password:");
    SETLOOKUPTIMEOUT(control, 800);
    EXPECT_EQ(GETSCRIPTFOUND(control), -1);
}

TEST_F(LookupTest, ShorterTextAfterATimedOutLongOne) {
    SETSCRIPTBUSY(control, 1);
    SETLOOKUPTIMEOUT(control, 500);
    SETSCRIPTLOOKUP(control, "a rather long prompt that never comes:");
    arriveAt(100, "some text then ");
    EXPECT_EQ(GETSCRIPTFOUND(control), -1);
    SETSCRIPTLOOKUP(control, "go:");
    arriveAt(100, "GO:");
    EXPECT_EQ(GETSCRIPTFOUND(control), 1);
}

TEST_F(LookupTest, DisarmingEndsTheScriptWait) {
    SETSCRIPTLOOKUP(control, "never");
    SETSCRIPTBUSY(control, 1);
    SetTimer(top, 9, 200, [](HWND hwnd, UINT, UINT id, DWORD) {
        KillTimer(hwnd, id);
        SETSCRIPTBUSY(target(), 0);
    });
    DWORD start = GetTickCount();
    EXPECT_EQ(GETSCRIPTFOUND(control), -1);
    EXPECT_LT(GetTickCount() - start, 1000u);
    SETSCRIPTBUSY(control, 0);
    EXPECT_EQ(GETSCRIPTFOUND(control), -1) << "a disarmed look-up does not wait";
}

TEST_F(LookupTest, ScriptLookUpTextIsCutTo49Characters) {
    std::string text(60, 'q');
    SETSCRIPTLOOKUP(control, text.c_str());
    EXPECT_EQ(std::string(obj->modem.scriptLookup), std::string(49, 'q'));
    SETSCRIPTBUSY(control, 1);
    arriveAt(100, std::string(49, 'q'));
    EXPECT_EQ(GETSCRIPTFOUND(control), 1);
}

TEST_F(LookupTest, EmptyScriptTextMatchesTheFirstByte) {
    SETSCRIPTLOOKUP(control, "");
    SETSCRIPTBUSY(control, 1);
    arriveAt(100, "x");
    EXPECT_EQ(GETSCRIPTFOUND(control), 1);
}

}  // namespace

namespace {

TEST_F(LookupTest, ControlSurvivesItsDestructionDuringAPause) {
    static int16_t refused;
    refused = 0;
    SetTimer(top, 9, 100, [](HWND hwnd, UINT, UINT id, DWORD) {
        KillTimer(hwnd, id);
        refused = DESTROYCOMMOBJECT(target());
    });
    COMPAUSE(control, 300);
    EXPECT_NE(refused, 0) << "refused while the pause runs";
    ASSERT_TRUE(IsWindow(control));
    EXPECT_EQ(findCommObject(control), obj);
    EXPECT_NE(DESTROYCOMMOBJECT(control), 0) << "and done once it has ended";
    EXPECT_FALSE(IsWindow(control));
}

}  // namespace
