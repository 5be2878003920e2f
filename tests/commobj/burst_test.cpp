// Bursts from a program port through the whole receive path of a control: every chunk
// handed to the emulation is checked against the stream the program sent, for queue
// sizes from the smallest the driver accepts, in notification and in polling mode.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/control_fixture.h"
#include "support/pattern.h"
#include "support/read_file.h"

using orvobj::captureBinary;

namespace {

using orvtest::ControlTest;

class BurstTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        capturePath = orvtest::makeTempFile("burst");
        ASSERT_FALSE(capturePath.empty());
    }
    void TearDown() override {
        ControlTest::TearDown();
        orv::setPortSpec(22, nullptr);
        unlink(capturePath.c_str());
    }
    // Dispatches until the program has ended and its last byte is read; a bounded
    // number of rounds in a row in which the capture did not grow means the stream is
    // stuck. The carrier drops when the program has ended, which can be before the pty
    // has handed over its last bytes: the wait goes on until all of them are captured.
    void runUntilDrained(size_t total) {
        off_t captured = 0;
        for (int stuck = 0; stuck < 2000; ++stuck) {
            MSG m;
            while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
            struct stat st {};
            if (stat(capturePath.c_str(), &st) == 0 && st.st_size != captured) {
                captured = st.st_size;
                stuck = 0;
            }
            if (!GETCARRIER(control) && GETINBUFFERCOUNT(control) == 0 && static_cast<size_t>(captured) >= total) break;
            WaitMessageFor(10);
        }
    }
    std::string capturePath;
};

TEST_F(BurstTest, EveryByteReachesTheScreenPathOnceAndInOrder) {
    const struct {
        const char* what;
        size_t total;
        int16_t queueSize, notification;
    } cases[] = {
        {"20 MB, queue 2048, notification", 20u << 20, 2048, 1},
        {"queue 16, polling", 100000, 16, 0},
        {"queue 40, polling", 100000, 40, 0},
        {"queue 50, notification", 100000, 50, 1},
        {"queue 78, notification", 100000, 78, 1},
        {"queue 79, polling", 100000, 79, 0},
        {"queue 100, notification", 100000, 100, 1},
    };
    useTty();
    orv::headless::setRecording(false);
    for (const auto& c : cases) {
        std::string spec = std::string("exec:") + ORV_PATTERN_WRITER + " " + std::to_string(c.total);
        orv::setPortSpec(22, spec.c_str());
        SETPORT(control, 22);
        SETINBUFFERSIZE(control, c.queueSize);
        SETNOTIFICATION(control, c.notification);
        SETAUTOPROCESS(control, 1);
        // Binary capture sees exactly the chunks that go to the emulation.
        ASSERT_EQ(truncate(capturePath.c_str(), 0), 0);
        ASSERT_EQ(SETCAPTUREFILENAME(control, capturePath.c_str()), 1) << c.what;
        SETCAPTUREMODE(control, captureBinary);
        ASSERT_EQ(SETPORTOPEN(control, 1), 1) << c.what << ": " << CommOpenErrorText();
        runUntilDrained(c.total);
        SETPORTOPEN(control, 0);
        SETCAPTUREFILENAME(control, "");

        std::string got = orvtest::readFile(capturePath);
        ASSERT_EQ(got.size(), c.total) << c.what;
        size_t wrong = 0, firstWrong = c.total;
        for (size_t i = 0; i < c.total; ++i)
            if (static_cast<uint8_t>(got[i]) != orvtest::patternByte(i)) {
                ++wrong;
                firstWrong = std::min(firstWrong, i);
            }
        EXPECT_EQ(wrong, 0u) << c.what << ": first at " << firstWrong;
    }
}

}  // namespace
