// The data path on the scripted device: the receive loop's chunks, printing and
// sending with and without echo, the client's input functions, clearing and flushing,
// the latches of the send and receive events, and the idle step.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "support/port_fixture.h"
#include "support/read_file.h"

using orvobj::idleStep, orvobj::receiveLoop, orvobj::sendWithEcho;

using orvtest::PortTest;

namespace {

class DataPathTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        useTty();
        SETROWS(control, 24);
    }
    void TearDown() override {
        if (!capturePath.empty()) unlink(capturePath.c_str());
        PortTest::TearDown();
    }
    // Binary capture into a file of the test's own: it sees every printed chunk.
    void captureToFile() {
        capturePath = orvtest::makeTempFile("capture");
        ASSERT_FALSE(capturePath.empty());
        ASSERT_EQ(SETCAPTUREFILENAME(control, capturePath.c_str()), 1);
        SETCAPTUREMODE(control, orvobj::captureBinary);
    }
    std::string captured() {
        SETCAPTUREFILENAME(control, nullptr);
        std::ifstream in(capturePath, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string sent() {
        std::string s = device->sent;
        device->sent.clear();
        return s;
    }
    std::string capturePath;
};

std::string digits(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
    return s;
}

TEST_F(DataPathTest, BacklogIsReadInChunksOf79InOneCall) {
    open();
    captureToFile();
    obj->modem.redialBusy = 1;
    std::string data = digits(200);
    arrive(data);
    receiveLoop(control);
    EXPECT_EQ(GETINBUFFERCOUNT(control), 0) << "drained in one call";
    // Every chunk of the step reaches the look-up, not only the last: a result word in
    // the first chunk must not be lost to the ones after it.
    EXPECT_EQ(std::string(obj->modem.lookupText), data) << "the lookup sees all three chunks";
    EXPECT_EQ(row(0), data.substr(0, 80));
    EXPECT_EQ(row(2), data.substr(160));
    EXPECT_EQ(captured(), "") << "no capture while a modem lookup runs";
}

TEST_F(DataPathTest, FullChunkReadsAgainAndAShortOneStops) {
    open();
    arrive(digits(79));
    receiveLoop(control);
    EXPECT_EQ(row(0), digits(79));
    arrive("abc");
    // The loop stopped after the short read; these bytes wait for the next one.
    EXPECT_EQ(GETINBUFFERCOUNT(control), 3);
}

TEST_F(DataPathTest, ChunkWithANulIsPrintedWholeButMirroredUpToTheNul) {
    open();
    obj->modem.redialBusy = 1;
    arrive(std::string("ab\0cd", 5));
    receiveLoop(control);
    EXPECT_STREQ(obj->modem.lookupText, "ab");
    EXPECT_EQ(obj->screen.cursorColumn, 4) << "the NUL is not displayed, the rest is";
    EXPECT_EQ(row(0), "abcd");
    arrive("ef");
    receiveLoop(control);
    EXPECT_STREQ(obj->modem.lookupText, "abef") << "the next chunk is added to what the look-up has not taken";
}

TEST_F(DataPathTest, TranslationDropsFromTheScreenButNotFromBinaryCapture) {
    open();
    captureToFile();
    uint8_t table[256];
    GETTRANSLATIONTABLE(control, table);
    table['#'] = 0;
    table['a'] = 'A';
    SETTRANSLATIONTABLE(control, table);
    arrive("a#b#");
    receiveLoop(control);
    EXPECT_EQ(row(0), "Ab");
    EXPECT_EQ(captured(), "a#b#");
}

TEST_F(DataPathTest, EchoRules) {
    struct Case {
        const char* what;
        bool open, echo;
        int how;  // 0 OUTPUT, 1 sendWithEcho, 2 COMOUTPUT
        const char* screen;
        const char* line;
        int16_t result;
    };
    const Case cases[] = {
        {"OUTPUT with echo", true, true, 0, "hi", "hi", 0},
        {"OUTPUT without echo", true, false, 0, "", "hi", 0},
        {"OUTPUT on a closed port: no echo either", false, true, 0, "", "", 0},
        {"sendWithEcho on a closed port still echoes", false, true, 1, "hi", "", 0},
        {"sendWithEcho without echo", true, false, 1, "", "hi", 0},
        {"COMOUTPUT never echoes", true, true, 2, "", "hi", 2},
        {"COMOUTPUT on a closed port", false, true, 2, "", "", 0},
    };
    for (const Case& c : cases) {
        SETCONTENTS(control, "", 0);
        SETCURSORCOLUMN(control, 0);
        SETCURSORROW(control, 0);
        SETPORTOPEN(control, c.open);
        SETECHO(control, c.echo);
        int16_t result = 0;
        if (c.how == 0) OUTPUT(control, "hi", 2);
        if (c.how == 1) sendWithEcho(control, reinterpret_cast<const uint8_t*>("hi"), 2);
        if (c.how == 2) result = COMOUTPUT(control, "hi", 2);
        EXPECT_EQ(row(0), c.screen) << c.what;
        EXPECT_EQ(sent(), c.line) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
}

TEST_F(DataPathTest, WriteThatDoesNotFitIsPartialAndAnEvent) {
    open();
    device->holdTransmit = true;
    std::string big(2100, 'x');
    EXPECT_EQ(COMOUTPUT(control, big.data(), static_cast<int16_t>(big.size())), 2048);
    EXPECT_EQ(events(), std::vector<int16_t>{1010});
}

TEST_F(DataPathTest, GetInputReadsUpToTheMaximumAndRefusesInsideAWait) {
    SETINBUFFERSIZE(control, 4096);
    open();
    arrive("0123456789");
    char buffer[16] = {};
    EXPECT_EQ(GETINPUT(control, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(GETINPUT(control, buffer, 0), 0);

    static int16_t insideResult;
    static HWND inside;
    inside = control;
    insideResult = -1;
    SETIDLELOOP(control, [] {
        char b[8];
        insideResult = GETINPUT(inside, b, 4);
    });
    FLUSHINPUTBUFFER(control, 0);
    EXPECT_EQ(insideResult, 0) << "refused while a wait runs";
    SETIDLELOOP(control, nullptr);
    EXPECT_EQ(GETINPUT(control, buffer, 16), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
}

TEST_F(DataPathTest, GetInputIsLimitedByTheQueueSizeAndEchoesWhenAsked) {
    SETINBUFFERSIZE(control, 3);
    SETINPUTECHO(control, 1);
    open();
    arrive("abc");  // the driver's queue holds at least 16
    arrive("def");
    char buffer[16];
    EXPECT_EQ(GETINPUT(control, buffer, 16), 3);
    EXPECT_EQ(row(0), "abc");
}

TEST_F(DataPathTest, LineInputStopsAtCarriageReturnMaximumOrTimeLimit) {
    struct Case {
        const char* what;
        std::string input;
        int16_t maximum;
        int32_t limit;
        const char* line;
        size_t leftOver;
    };
    const Case cases[] = {
        {"carriage return ends the line, not stored", "hello\rnext", 20, 1000, "hello", 4},
        {"line feeds are dropped", "\nab\ncd\r", 20, 1000, "abcd", 0},
        {"maximum counts the terminator", "toolong\r", 4, 1000, "too", 5},
        {"time limit with no carriage return", "part", 20, 3000, "part", 0},
        {"time limit with nothing at all", "", 20, 100, "", 0},
    };
    open();
    for (const Case& c : cases) {
        CLEARINPUTBUFFER(control);
        arrive(c.input);
        SETDRIVERINPUTTIMEOUT(control, c.limit);
        char buffer[32];
        std::memset(buffer, 'X', sizeof buffer);
        DWORD start = GetTickCount();
        int16_t n = GETLINEINPUT(control, buffer, c.maximum);
        EXPECT_STREQ(buffer, c.line) << c.what;
        EXPECT_EQ(n, static_cast<int16_t>(std::strlen(c.line))) << c.what;
        EXPECT_EQ(GETINBUFFERCOUNT(control), static_cast<int16_t>(c.leftOver)) << c.what;
        if (c.input.find('\r') == std::string::npos && c.maximum > static_cast<int16_t>(c.input.size())) {
            EXPECT_GE(GetTickCount() - start, static_cast<DWORD>(c.limit)) << c.what << ": waited out the limit";
        }
        EXPECT_EQ(obj->modem.waitDepth, 0) << c.what;
    }
}

TEST_F(DataPathTest, LineInputTakesBytesThatArriveWhileItWaits) {
    open();
    SETINPUTECHO(control, 1);
    SETDRIVERINPUTTIMEOUT(control, 10000);
    orv::commscript::arriveAfter(device, 500, "late");
    orv::commscript::arriveAfter(device, 900, "r\r");
    char buffer[32];
    EXPECT_EQ(GETLINEINPUT(control, buffer, 32), 5);
    EXPECT_STREQ(buffer, "later");
    EXPECT_EQ(row(0), "later") << "each byte echoed";
}

TEST_F(DataPathTest, FlushOutputWaitsForTheQueueToEmpty) {
    open();
    EXPECT_EQ(FLUSHOUTPUTBUFFER(control, 0), 1) << "empty at once";
    device->holdTransmit = true;
    COMOUTPUT(control, "abc", 3);
    static int steps;
    steps = 0;
    SETIDLELOOP(control, [] { ++steps; });
    EXPECT_EQ(FLUSHOUTPUTBUFFER(control, 0), 0);
    EXPECT_EQ(steps, 1) << "one idle step";

    static orv::commscript::Device* far;
    far = device;
    steps = 0;
    SETIDLELOOP(control, [] {
        if (++steps == 3) orv::commscript::drainTransmit(far, 3);
    });
    EXPECT_EQ(FLUSHOUTPUTBUFFER(control, 1000000), 1);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(obj->modem.waitDepth, 0);
}

TEST_F(DataPathTest, FlushInputEmptiesThroughAutomaticProcessingInTheIdleStep) {
    SETAUTOPROCESS(control, 1);
    open();
    arrive("drain me");
    EXPECT_EQ(FLUSHINPUTBUFFER(control, 5000), 1);
    EXPECT_EQ(row(0), "drain me");
    SETAUTOPROCESS(control, 0);
    arrive("stays");
    EXPECT_EQ(FLUSHINPUTBUFFER(control, 200), 0) << "nothing reads it";
}

TEST_F(DataPathTest, ClearingEmptiesTheQueues) {
    open();
    device->holdTransmit = true;
    arrive("in");
    COMOUTPUT(control, "out", 3);
    CLEARINPUTBUFFER(control);
    CLEAROUTPUTBUFFER(control);
    EXPECT_EQ(GETINBUFFERCOUNT(control), 0);
    EXPECT_EQ(GETOUTBUFFERCOUNT(control), 0);
}

TEST_F(DataPathTest, PollingReceiveEventIsLatchedUntilTheQueueIsRead) {
    open();
    SETRTHRESHOLD(control, 1);
    arrive("a");
    tick();
    EXPECT_EQ(events(), std::vector<int16_t>{2});
    arrive("b");
    tick();
    tick();
    EXPECT_TRUE(events().empty()) << "latched";
    char buffer[8];
    EXPECT_EQ(GETINPUT(control, buffer, 8), 2);
    tick();
    EXPECT_TRUE(events().empty()) << "nothing waiting";
    arrive("c");
    tick();
    EXPECT_EQ(events(), std::vector<int16_t>{2});
}

TEST_F(DataPathTest, PollingSendEventNeedsTheQueueAboveTheThresholdFirst) {
    open();
    device->holdTransmit = true;
    SETSTHRESHOLD(control, 2);
    tick();
    EXPECT_TRUE(events().empty()) << "the latch starts set";
    COMOUTPUT(control, "abcd", 4);  // above the threshold: the latch opens
    tick();
    EXPECT_TRUE(events().empty());
    orv::commscript::drainTransmit(device, 2);
    tick();
    EXPECT_EQ(events(), std::vector<int16_t>{1});
    tick();
    EXPECT_TRUE(events().empty());
}

TEST_F(DataPathTest, IdleStepPumpsAndLeavesTheQuitForTheClient) {
    static int ran;
    ran = 0;
    SetTimer(0, 0, 1, [](HWND, UINT, UINT id, DWORD) {
        ++ran;
        KillTimer(0, id);
    });
    PostQuitMessage(3);
    orv::headless::advanceClock(5);
    idleStep(control);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3);
    idleStep(control);
    EXPECT_EQ(ran, 1) << "after the quit, the next step goes on pumping";
    EXPECT_EQ(obj->modem.waitDepth, 0);

    static int idle;
    idle = 0;
    EXPECT_NE(SETIDLELOOP(control, [] { ++idle; }), nullptr);
    idleStep(control);
    EXPECT_EQ(idle, 1);
}

TEST_F(DataPathTest, TerminalPrintStringPrintsWithoutSending) {
    open();
    TERMINALPRINTSTRING(control, "local");
    EXPECT_EQ(row(0), "local");
    EXPECT_EQ(sent(), "");
}

}  // namespace
