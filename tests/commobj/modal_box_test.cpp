// A message box is the runtime's own wait: while it is open, bytes that arrive on the
// port still reach the screen, and the control's timers and notifications run.
#include "support/port_fixture.h"

using orvobj::CommObject, orvobj::findCommObject, orvobj::rowChars;

using orvtest::PortTest;

namespace {

class ModalBoxTest : public PortTest {};

std::string shownAtAnswer;

TEST_F(ModalBoxTest, PortDataReachesTheScreenWhileABoxIsOpen) {
    useTty();
    SETROWS(control, 24);
    SETAUTOPROCESS(control, 3);
    open();
    // The user reads the box and answers after a while; meanwhile the far side talks.
    orv::headless::setResponder([](const orv::headless::BoxRecord&) -> int16_t { return 0; });
    orv::commscript::arriveAfter(device, 300, "CONNECT 2400");
    static HWND shown;
    shown = control;
    shownAtAnswer.clear();
    SetTimer(0, 0, 2000, [](HWND, UINT, UINT id, DWORD) {
        KillTimer(0, id);
        CommObject* o = findCommObject(shown);
        shownAtAnswer.assign(reinterpret_cast<const char*>(rowChars(o, 0)), static_cast<size_t>(o->screen.columns));
        orv::headless::answerOpenBox(IDOK);
    });
    EXPECT_EQ(MessageBox(top, "Dialing...", "Orvane", MB_OKCANCEL), IDOK);
    EXPECT_NE(shownAtAnswer.find("CONNECT 2400"), std::string::npos)
        << "the screen while the box was open: " << shownAtAnswer;
    EXPECT_TRUE(IsWindowEnabled(top)) << "the owner is enabled again";
}

}  // namespace
