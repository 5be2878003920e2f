// A 20 MB burst from a program port through the whole receive path of a control:
// every chunk handed to the emulation is checked against the stream the program sent.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "support/control_fixture.h"
#include "support/pattern.h"

namespace {

using orvtest::ControlTest;

class BurstTest : public ControlTest {
protected:
    void TearDown() override {
        ControlTest::TearDown();
        orv::setPortSpec(22, nullptr);
        if (!capturePath.empty()) unlink(capturePath.c_str());
    }
    std::string capturePath;
};

TEST_F(BurstTest, EveryByteReachesTheScreenPathOnceAndInOrder) {
    const size_t total = 20u << 20;
    std::string spec = std::string("exec:") + ORV_PATTERN_WRITER + " " + std::to_string(total);
    orv::setPortSpec(22, spec.c_str());
    useTty();
    SETPORT(control, 22);
    SETNOTIFICATION(control, 1);
    SETAUTOPROCESS(control, 1);
    // Binary capture sees exactly the chunks that go to the emulation.
    char path[] = "/tmp/orvane-burst-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    capturePath = path;
    obj->captureFile = _lcreat(path, 0);
    obj->captureMode = captureBinary;
    orv::headless::setRecording(false);
    ASSERT_EQ(SETPORTOPEN(control, 1), 1) << CommOpenErrorText();

    // Until the program has ended and its last byte is read; a bounded number of
    // empty waits in a row means the stream is stuck.
    for (int idle = 0; idle < 2000; ++idle) {
        MSG m;
        bool any = false;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            any = true;
            DispatchMessage(&m);
        }
        if (any) idle = 0;
        if (!GETCARRIER(control) && GETINBUFFERCOUNT(control) == 0) break;
        WaitMessageFor(10);
    }
    _lclose(obj->captureFile);
    obj->captureFile = HFILE_ERROR;

    std::ifstream in(capturePath, std::ios::binary);
    std::vector<char> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(got.size(), total);
    size_t wrong = 0, firstWrong = total;
    for (size_t i = 0; i < total; ++i)
        if (static_cast<uint8_t>(got[i]) != orvtest::patternByte(i)) {
            ++wrong;
            firstWrong = std::min(firstWrong, i);
        }
    EXPECT_EQ(wrong, 0u) << "first at " << firstWrong;
}

}  // namespace
