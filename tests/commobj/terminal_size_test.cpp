// The size of the terminal reaches the program on a program port: its pty has the
// control's rows and columns from the start and follows them (the program gets
// SIGWINCH), in every emulation; in emulation 5 the size follows the window and the
// program is told it runs on an xterm.
#include <gtest/gtest.h>

#include <string>

#include "orvplat/comm.h"
#include "support/pump.h"
#include "terminal_fixture.h"

using orvobj::findCommObject;

namespace {

constexpr int16_t kPort = 23;
// Says its size and terminal type at start and its size again on every SIGWINCH.
constexpr const char* kSizeReporter =
    "exec:sh -c \"echo T=$TERM; echo S=$(stty size); trap 'echo S=$(stty size)' WINCH; "
    "while :; do sleep 0.05; done\"";

class TerminalSizeTest : public TerminalTest, public ::testing::WithParamInterface<int16_t> {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        orv::setPortSpec(kPort, kSizeReporter);
    }
    void TearDown() override {
        if (findCommObject(control)) SETPORTOPEN(control, 0);
        orv::setPortSpec(kPort, nullptr);
        TerminalTest::TearDown();
    }
    std::string screen() {
        std::string s(static_cast<size_t>(GETCONTENTSLENGTH(control)) + 1, '\0');
        s.resize(static_cast<size_t>(GETCONTENTS(control, s.data(), static_cast<int32_t>(s.size()))));
        return s;
    }
    bool shows(const std::string& text) {
        return orvtest::pumpUntil([&] { return screen().find(text) != std::string::npos; }, 1500);
    }
    // The window of an emulation 5 control decides its size.
    void resize(int16_t columns, int16_t rows) {
        if (GetParam() == 5) {
            MoveWindow(control, 0, 0, static_cast<int16_t>(columns * obj->view.charWidth),
                       static_cast<int16_t>(rows * obj->view.charHeight), FALSE);
        } else {
            SETCOLUMNS(control, columns);
            SETROWS(control, rows);
        }
        ASSERT_EQ(obj->screen.columns, columns);
        ASSERT_EQ(obj->screen.rows, rows);
    }
};

TEST_P(TerminalSizeTest, ProgramSeesTheScreensSizeAndItsChanges) {
    SETAUTOSIZE(control, 0);
    SETEMULATION(control, GetParam());
    obj = findCommObject(control);
    resize(80, 25);
    SETAUTOPROCESS(control, 1);
    SETPORT(control, kPort);
    ASSERT_EQ(SETPORTOPEN(control, 1), 1) << CommOpenErrorText();
    EXPECT_TRUE(shows("S=25 80")) << "the pty has the screen's 25 rows from the start:\n" << screen();
    EXPECT_TRUE(shows(GetParam() == 5 ? "T=xterm" : "T=ansi")) << screen();
    resize(100, 30);
    EXPECT_TRUE(shows("S=30 100")) << "the program was told of the change:\n" << screen();
    resize(60, 12);
    EXPECT_TRUE(shows("S=12 60")) << screen();
}

INSTANTIATE_TEST_SUITE_P(Emulations, TerminalSizeTest, ::testing::Values(1, 2, 3, 4, 5),
                         [](const auto& info) { return "Emulation" + std::to_string(info.param); });

}  // namespace
