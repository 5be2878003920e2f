// A connection to a real program: an exec: port runs a script that paints with ANSI
// sequences, on the real clock. The Binary capture holds the program's output byte
// for byte; the Visible capture holds the lines that left the screen and then the
// final screen, as a second control without capture shows them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "orvplat/comm.h"
#include "terminal_fixture.h"
#include "support/read_file.h"

using orvobj::captureBinary, orvobj::captureVisible, orvobj::emAnsi;

namespace {

constexpr int16_t kPort = 21;
const std::string kScript = std::string(ORV_TEST_DATA_DIR) + "/ansi_demo.sh";

using orvtest::readFile;

std::string textOf(HWND c, int32_t (*length)(HWND), int32_t (*reader)(HWND, char*, int32_t)) {
    std::string s(static_cast<size_t>(length(c)) + 1, '\0');
    s.resize(static_cast<size_t>(reader(c, s.data(), static_cast<int32_t>(s.size()))));
    return s;
}

class ProgramPortTest : public TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        char pattern[] = "/tmp/orvane-program-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        orv::setPortSpec(kPort, ("exec:sh " + kScript).c_str());
    }
    void TearDown() override {
        TerminalTest::TearDown();
        orv::setPortSpec(kPort, nullptr);
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }

    // What the script writes, from a run of its own outside the control.
    std::string scriptOutput() {
        std::string out = dir + "/expected";
        std::string command = "printf 'go\\n' | sh '" + kScript + "' > '" + out + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return readFile(out);
    }

    // Runs the script on the control's port and pumps messages until the program has
    // ended and its output has been shown; the deadline only stops a stuck run.
    void runScript(HWND c) {
        SETEMULATION(c, emAnsi);
        SETSCROLLROWS(c, 200);
        SETAUTOPROCESS(c, 1);
        SETPORT(c, kPort);
        ASSERT_EQ(SETPORTOPEN(c, 1), 1) << CommOpenErrorText();
        // Input sent before the script is in raw mode would be echoed by its terminal.
        DWORD deadline = GetTickCount() + 30000;
        while (textOf(c, GETCONTENTSLENGTH, GETCONTENTS).find("ready") == std::string::npos &&
               static_cast<int32_t>(GetTickCount() - deadline) < 0) {
            MSG m;
            while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
            WaitMessageFor(20);
        }
        OUTPUT(c, "go\n", 3);
        int quietRounds = 0;
        while (quietRounds < 3 && static_cast<int32_t>(GetTickCount() - deadline) < 0) {
            MSG m;
            while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
            bool ended = GETCARRIER(c) == 0 && GETINBUFFERCOUNT(c) == 0;
            quietRounds = ended ? quietRounds + 1 : 0;
            WaitMessageFor(20);
        }
        EXPECT_EQ(GETCARRIER(c), 0) << "the program ended within the deadline";
        SETPORTOPEN(c, 0);
    }

    std::string dir;
};

TEST_F(ProgramPortTest, BinaryCaptureHoldsTheProgramsOutput) {
    std::string expected = scriptOutput();
    ASSERT_GT(expected.size(), 1000u);
    std::string path = dir + "/binary.cap";
    SETCAPTUREMODE(control, captureBinary);
    ASSERT_EQ(SETCAPTUREFILENAME(control, path.c_str()), 1);
    runScript(control);
    ASSERT_EQ(SETCAPTUREFILENAME(control, nullptr), 1);
    std::string got = readFile(path);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the capture differs from the program's output";
}

TEST_F(ProgramPortTest, VisibleCaptureHoldsTheLinesThatLeftAndTheFinalScreen) {
    std::string path = dir + "/visible.cap";
    SETCAPTUREMODE(control, captureVisible);
    ASSERT_EQ(SETCAPTUREFILENAME(control, path.c_str()), 1);
    runScript(control);
    ASSERT_EQ(SETCAPTUREFILENAME(control, nullptr), 1);

    HWND plain = CREATECOMMOBJECT(top);
    ASSERT_NE(plain, 0);
    runScript(plain);
    std::string screen = textOf(plain, GETCONTENTSLENGTH, GETCONTENTS);
    std::string left = textOf(plain, GETSCROLLCONTENTSLENGTH, GETSCROLLCONTENTS);
    EXPECT_EQ(textOf(control, GETCONTENTSLENGTH, GETCONTENTS), screen) << "both runs end on the same screen";

    std::string got = readFile(path);
    EXPECT_EQ(got, left + screen);
    EXPECT_NE(got.find("line 13 of the scroll"), std::string::npos) << "a line the erase of the screen pushed out";
    // Landmarks of the script, so that an empty run cannot pass.
    EXPECT_EQ(got.rfind("ANSI demo\r\n", 0), 0u);
    EXPECT_NE(got.find(" colour 36  on blue\r\n"), std::string::npos);
    EXPECT_NE(got.find("line 6 of the scroll"), std::string::npos) << "a line that scrolled out";
    EXPECT_NE(screen.find("second screen\r\ngreen and plain\r\nlast line without end\r\n"), std::string::npos);
}

}  // namespace
