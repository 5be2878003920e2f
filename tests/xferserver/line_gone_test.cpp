// Transfers on a line that hangs up: every engine on the server's own port services,
// over the scripted device on the virtual clock. The line goes (the driver's hang-up, or
// carrier lost) while the engine waits for its peer; the transfer must end as failed
// within moments of line time, not after its retry schedule or never. A ZMODEM receiver
// that has answered the sender's ZFIN ends as success when the line goes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/checksums.h"
#include "frame/port_services.h"
#include "orvplat/comm.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "protocols/kermit.h"
#include "protocols/xymodem.h"
#include "protocols/zmodem.h"
#include "support/scripted_device.h"
#include "xfer_files.h"

namespace orv::xfer {
namespace {

constexpr int16_t kPort = 23;
constexpr DWORD kGoesAtMs = 1000;
// However it ends, an engine on a gone line is done within this much line time: less
// than the shortest wait of any retry schedule here.
constexpr DWORD kAtOnceMs = 1000;

enum How { hangsUp, losesCarrier };

struct Case {
    const char* name;
    int (*routine)(const XferServices&);
    std::string before;  // what the peer said before the line went
    How how;
    int result;  // 0 success, else failure
};

// A hex header as a ZMODEM sender writes it.
std::string hexHeader(int type) {
    uint8_t bytes[5] = {static_cast<uint8_t>(type), 0, 0, 0, 0};
    uint16_t crc = crc16(bytes, sizeof bytes);
    char text[64];
    std::snprintf(text, sizeof text,
                  "**\x18"
                  "B%02x00000000%04x\r\n\x11",
                  type, crc);
    return text;
}

struct Files {
    std::string upload;
    bool offered = false;
};
Files* files = nullptr;
commscript::Device* carrierLine = nullptr;  // whose carrier the timer drops

void offerOneFile(void*, char* source, char* dest) {
    if (files->offered) return;
    files->offered = true;
    std::strncpy(source, files->upload.c_str(), kNameBufferSize - 1);
    std::strncpy(dest, "up.bin", kNameBufferSize - 1);
}
// XMODEM has no names on the line: the application gives one; the others keep the sender's.
void nameDownload(void*, char*, char* dest) {
    if (!dest[0]) std::strncpy(dest, "got.bin", kNameBufferSize - 1);
}
void nothing(void*) {}
void nothingSized(void*, uint32_t) {}
void nothingDone(void*, uint32_t, uint16_t) {}
void noText(void*, const char*) {}

class LineGoneTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        orv::headless::reset();
        orv::headless::useVirtualClock(true, 1000);
        device = commscript::install(kPort);
        link.commId = OpenComm(("COM" + std::to_string(kPort)).c_str(), 8192, 8192);
        ASSERT_GE(link.commId, 0) << CommOpenErrorText();
        state.upload = dir / "up.bin";
        orvtest::writeBytes(state.upload, orvtest::randomBytes(3000, 7));
        files = &state;
        portLineGone(link);  // as the frame does: the line has carrier now
        fillPortServices(services.line, link);
        services.reports.fileStartsSend = offerOneFile;
        services.reports.fileStartsReceive = nameDownload;
        services.reports.totalSize = nothingSized;
        services.reports.resetProgress = nothing;
        services.reports.progress = nothingDone;
        services.reports.message = noText;
        services.reports.fileDone = nothing;
        services.reports.fileFailed = nothing;
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        cwd = here;
        ASSERT_EQ(chdir(dir.path().c_str()), 0);  // where the receivers write
    }
    void TearDown() override {
        if (!cwd.empty()) {
            EXPECT_EQ(chdir(cwd.c_str()), 0);
        }
        disarmPortWaits(link);
        commscript::removeAll();
        orv::headless::useVirtualClock(false);
        orv::headless::reset();
        files = nullptr;
    }
    orvtest::ScratchDir dir;
    std::string cwd;
    Files state;
    commscript::Device* device = nullptr;
    PortLink link;
    XferServices services;
};

TEST_P(LineGoneTest, EndsAtOnce) {
    const Case& c = GetParam();
    if (!c.before.empty()) commscript::arriveAfter(device, 10, c.before);
    if (c.how == hangsUp) commscript::hangUpAfter(device, kGoesAtMs);
    else {
        carrierLine = device;
        SetTimer(0, 0, kGoesAtMs, [](HWND, UINT, UINT id, DWORD) {
            KillTimer(0, id);
            commscript::setLines(carrierLine, MSR_CTS | MSR_DSR);
        });
    }
    uint32_t start = GetTickCount();
    int result = c.routine(services);
    uint32_t took = GetTickCount() - start;
    EXPECT_EQ(result != 0, c.result != 0) << c.name;
    EXPECT_GE(took, kGoesAtMs) << c.name << ": the engine ran until the line went";
    EXPECT_LT(took, kGoesAtMs + kAtOnceMs)
        << c.name << ": ended " << took - kGoesAtMs << " ms of line time after the line went";
}

const Case kCases[] = {
    {"XmodemSendWaitingForStart", xmodemCrcSend, "", hangsUp, 1},
    {"XmodemSendDuringData", xmodemCrcSend, "C", hangsUp, 1},
    {"XmodemChecksumReceive", xmodemReceive, "", hangsUp, 1},
    {"XmodemCrcReceive", xmodemCrcReceive, "", hangsUp, 1},
    {"YmodemSend", ymodemSend, "", hangsUp, 1},
    {"YmodemReceive", ymodemReceive, "", hangsUp, 1},
    {"ZmodemSend", zmodemSend, "", hangsUp, 1},
    {"ZmodemReceive", zmodemReceive, "", hangsUp, 1},
    {"ZmodemReceiveAfterZfin", zmodemReceive, hexHeader(8), hangsUp, 0},
    {"KermitSend", kermitSend, "", hangsUp, 1},
    {"KermitReceive", kermitReceive, "", hangsUp, 1},
    {"XmodemSendLosingCarrier", xmodemCrcSend, "", losesCarrier, 1},
    {"ZmodemReceiveLosingCarrier", zmodemReceive, "", losesCarrier, 1},
    {"KermitSendLosingCarrier", kermitSend, "", losesCarrier, 1},
};

// A line that never had carrier (a three-wire cable) is not gone for lacking it: the
// receiver asks for the sender over its whole schedule as before.
TEST_F(LineGoneTest, NoCarrierFromTheStartIsNotAHangUp) {
    commscript::setLines(device, MSR_CTS | MSR_DSR);
    link.hadCarrier = false;
    portLineGone(link);
    uint32_t start = GetTickCount();
    EXPECT_NE(xmodemCrcReceive(services), 0);
    EXPECT_GE(GetTickCount() - start, 10u * kAtOnceMs) << "waited for the sender as usual";
    EXPECT_GE(std::count(device->sent.begin(), device->sent.end(), 'C'), 3) << "and asked more than once";
}

INSTANTIATE_TEST_SUITE_P(Engines, LineGoneTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::xfer
