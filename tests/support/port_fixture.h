// A comm control whose COM1 is the scripted device, on the virtual clock. Events reach
// the parent window and are read back as codes.
#pragma once
#include <string>
#include <vector>

#include "control/port.h"
#include "support/scripted_device.h"
#include "support/control_fixture.h"

namespace orvtest {

class PortTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        orv::headless::useVirtualClock(true, 5000);
        device = orv::commscript::install(1);
    }
    void TearDown() override {
        ControlTest::TearDown();
        orv::commscript::removeAll();
        orv::headless::useVirtualClock(false);
    }

    // The event codes delivered since last asked.
    std::vector<int16_t> events() {
        std::vector<int16_t> codes;
        for (const CommandRecord& c : parentCommands()) codes.push_back(c.code);
        parentCommands().clear();
        return codes;
    }
    // Dispatches what is queued now, without waiting.
    void pump() {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    // Lets the polling timer (55 ms) run once more.
    void tick() {
        orv::headless::advanceClock(static_cast<DWORD>(obj->port.pollInterval));
        pump();
    }
    void open() { ASSERT_EQ(SETPORTOPEN(control, 1), 1) << CommOpenErrorText(); }
    void arrive(const std::string& bytes) { orv::commscript::arrive(device, bytes); }

    orv::commscript::Device* device = nullptr;
};

}  // namespace orvtest
