// Our XMODEM-family routines against lrzsz's sx/rx/sb/rb, each peer on the far side of
// an exec: port and our routine on the port services, as the transfer server runs them.
#include "frame/port_services.h"
#include "protocols/xymodem.h"
#include "support/read_file.h"
#include "xferserver/xfer_files.h"

#include <orvplat/comm.h>
#include <orvplat/headless.h>
#include <orvplat/win.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace orv::xfer {
namespace {

// The report services for a test: names in and out, messages kept.
struct Reports {
    std::string receiveDir;
    std::string fixedDest;  // XMODEM: the one local name
    std::deque<std::string> sendQueue;
    std::vector<std::string> messages;
    int filesDone = 0, filesFailed = 0;
};

Reports& reportsOf(void* context) { return *static_cast<Reports*>(context); }

void fillReports(XferServices& s) {
    s.reports.fileStartsReceive = [](void* c, char* source, char* dest) {
        Reports& r = reportsOf(c);
        std::string name = source;
        size_t slash = name.find_last_of('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") name = "UNTITLED.000";
        std::string path = r.fixedDest.empty() ? r.receiveDir + "/" + name : r.fixedDest;
        std::snprintf(dest, kNameBufferSize, "%s", path.c_str());
    };
    s.reports.fileStartsSend = [](void* c, char* source, char* dest) {
        Reports& r = reportsOf(c);
        std::string next = r.sendQueue.empty() ? "" : r.sendQueue.front();
        if (!r.sendQueue.empty()) r.sendQueue.pop_front();
        std::snprintf(source, kNameBufferSize, "%s", next.c_str());
        std::snprintf(dest, kNameBufferSize, "%s", next.c_str());
    };
    s.reports.totalSize = [](void*, uint32_t) {};
    s.reports.resetProgress = [](void*) {};
    s.reports.progress = [](void*, uint32_t, uint16_t) {};
    s.reports.message = [](void* c, const char* text) { reportsOf(c).messages.emplace_back(text); };
    s.reports.fileDone = [](void* c) { ++reportsOf(c).filesDone; };
    s.reports.fileFailed = [](void* c) { ++reportsOf(c).filesFailed; };
}

// Runs routine against the peer command (run by sh in dir, its diagnostics to a log).
int runAgainst(const std::string& dir, const std::string& command, int (*routine)(const XferServices&),
               Reports& reports) {
    orv::headless::reset();
    // The shell stays a moment after the peer ends, so the peer's last bytes are read
    // before the line drops. The peer runs with the flush shim (tests/support/
    // tty_flush_shim.cpp): it empties its terminal's output as it exits, which on a pty
    // can drop its last answer.
    std::string spec =
        "exec:sh -c \"cd '" + dir + "' && LD_PRELOAD='" ORV_TTY_FLUSH_SHIM "' " + command + " 2>peer.log; sleep 1\"";
    orv::setPortSpec(23, spec.c_str());
    PortLink link;
    link.commId = OpenComm("COM23", 16384, 16384);
    EXPECT_GE(link.commId, 0) << CommOpenErrorText();
    if (link.commId < 0) return -1;
    XferServices services;
    fillPortServices(services.line, link);
    fillReports(services);
    services.reports.context = &reports;
    armPortWaits(link);
    // As a user would, start once the peer is up: a start character sent before it has
    // put its terminal into raw mode is echoed and lost in the line discipline.
    for (int i = 0; i < 50 && orvtest::readFile(dir + "/peer.log").empty(); ++i)
        services.line.sleepMs(services.line.context, 20);
    services.line.sleepMs(services.line.context, 50);
    int result = routine(services);
    // Let the peer see the end of its exchange before the line closes under it.
    services.line.sleepMs(services.line.context, 200);
    disarmPortWaits(link);
    CloseComm(link.commId);
    orv::setPortSpec(23, nullptr);
    orv::headless::reset();
    return result;
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers make a megabyte over a pty too slow for the suite; the plain build runs it.
const size_t kSizes[] = {0, 1, 127, 128, 129, 1023, 1024, 1025, 1900, 2000};
#else
const size_t kSizes[] = {0, 1, 127, 128, 129, 1023, 1024, 1025, 1900, 2000, 1 << 20};
#endif

struct XCase {
    const char* name;
    int (*receive)(const XferServices&);
    int (*send)(const XferServices&);
    const char* sxOptions;
    const char* rxOptions;  // rx asks for checksums unless told -c
};
const XCase kXCases[] = {
    {"XModem", xmodemReceive, xmodemSend, "", ""},
    {"XModem CRC", xmodemCrcReceive, xmodemCrcSend, "", "-c "},
    {"XModem 1K", xmodem1kReceive, xmodem1kSend, "-k ", "-c "},
};

std::string peerLog(const orvtest::ScratchDir& dir) { return orvtest::readFile(dir / "peer.log"); }

// One variant and one file size: a test of its own, so that each is named and the
// cases run side by side.
struct XSizeCase {
    const XCase* variant;
    size_t size;
};

// Every size for each variant; the megabyte once per direction, with XModem 1K.
std::vector<XSizeCase> xSizeCases() {
    std::vector<XSizeCase> cases;
    for (const XCase& c : kXCases)
        for (size_t size : kSizes)
            if (size != (1u << 20) || c.receive == xmodem1kReceive) cases.push_back({&c, size});
    return cases;
}

std::string xSizeCaseName(const ::testing::TestParamInfo<XSizeCase>& info) {
    std::string name;
    for (const char* p = info.param.variant->name; *p; ++p)
        if (*p != ' ') name += *p;
    return name + "_size_" + std::to_string(info.param.size);
}

void PrintTo(const XSizeCase& c, std::ostream* os) { *os << c.variant->name << " size " << c.size; }

class XmodemLrzsz : public ::testing::TestWithParam<XSizeCase> {};

TEST_P(XmodemLrzsz, DownloadFromSx) {
    const XCase& c = *GetParam().variant;
    size_t size = GetParam().size;
    orvtest::ScratchDir dir;
    std::string original = orvtest::randomBytes(size, size * 3 + 1);
    orvtest::writeBytes(dir / "out.bin", original);
    Reports reports;
    reports.fixedDest = dir / "got.bin";
    int result = runAgainst(dir.path(), std::string("sx -q ") + c.sxOptions + "out.bin", c.receive, reports);
    std::string label = std::string(c.name) + " size " + std::to_string(size);
    EXPECT_EQ(result, 0) << label << " " << peerLog(dir) << ::testing::PrintToString(reports.messages);
    EXPECT_TRUE(orvtest::equalUpToPadding(original, orvtest::readFile(dir / "got.bin"))) << label;
}

TEST_P(XmodemLrzsz, UploadToRx) {
    const XCase& c = *GetParam().variant;
    size_t size = GetParam().size;
    orvtest::ScratchDir dir;
    std::string original = orvtest::randomBytes(size, size * 5 + 2);
    orvtest::writeBytes(dir / "out.bin", original);
    Reports reports;
    reports.sendQueue.push_back(dir / "out.bin");
    int result = runAgainst(dir.path(), std::string("rx -q ") + c.rxOptions + "got.bin", c.send, reports);
    std::string label = std::string(c.name) + " size " + std::to_string(size);
    EXPECT_EQ(result, 0) << label << " " << peerLog(dir) << ::testing::PrintToString(reports.messages);
    EXPECT_TRUE(orvtest::equalUpToPadding(original, orvtest::readFile(dir / "got.bin"))) << label;
}

INSTANTIATE_TEST_SUITE_P(Sizes, XmodemLrzsz, ::testing::ValuesIn(xSizeCases()), xSizeCaseName);

struct BatchCase {
    const char* name;
    const char* peer;
    int (*routine)(const XferServices&);
    bool download;
};

// All sizes in one batch; YMODEM files arrive byte for byte.
void runBatch(const BatchCase& c) {
    {
        orvtest::ScratchDir from, to;
        std::string files;
        Reports reports;
        reports.receiveDir = to.path();
        std::vector<std::pair<std::string, std::string>> expected;
        for (size_t size : kSizes) {
            std::string name = "F" + std::to_string(size) + ".BIN";
            expected.emplace_back(name, orvtest::randomBytes(size, size + 77));
            orvtest::writeBytes(from / name, expected.back().second);
            files += " " + name;
            reports.sendQueue.push_back(from / name);
        }
        int result = c.download ? runAgainst(from.path(), std::string(c.peer) + files, c.routine, reports)
                                : runAgainst(to.path(), c.peer, c.routine, reports);
        const orvtest::ScratchDir& logDir = c.download ? from : to;
        EXPECT_EQ(result, 0) << c.name << " " << peerLog(logDir) << ::testing::PrintToString(reports.messages);
        for (const auto& [name, bytes] : expected)
            EXPECT_TRUE(orvtest::readFile(to / name) == bytes) << c.name << " " << name;
    }
}

TEST(YmodemLrzsz, BatchDownloadFromSb) { runBatch({"YModem from sb", "sb -q", ymodemReceive, true}); }
TEST(YmodemLrzsz, StreamingDownloadFromSb) { runBatch({"YModem-G from sb", "sb -q", ymodemGReceive, true}); }
TEST(YmodemLrzsz, BatchUploadToRb) { runBatch({"YModem to rb", "rb -q", ymodemSend, false}); }

}  // namespace
}  // namespace orv::xfer
