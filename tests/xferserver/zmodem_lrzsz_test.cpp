// Our ZMODEM engines against the lrzsz programs: downloads from sz and uploads to rz
// over a socketpair, with the file sets and options a user meets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "protocols/zmodem.h"
#include "support/fd_xfer.h"
#include "support/read_file.h"
#include "support/xfer_data.h"

using namespace orvtest;

namespace {

struct Case {
    const char* name;
    const char* set;
    std::vector<std::string> options;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string logPath(const std::string& dir) { return dir + ".log"; }

std::string peerLog(const std::string& dir) { return readFile(logPath(dir)); }

std::string messagesOf(const FdLine& line) {
    std::string all;
    for (const std::string& m : line.messages) all += "[" + m + "] ";
    return all;
}

// The names as they are handed to the sending side, relative to the source directory.
std::vector<std::string> namesOf(const std::vector<TestFile>& files) {
    std::vector<std::string> names;
    for (const TestFile& f : files) names.push_back(f.path);
    return names;
}

class DownloadFromSz : public ::testing::TestWithParam<Case> {};

TEST_P(DownloadFromSz, EveryFileArrivesWhole) {
    const Case& c = GetParam();
    std::string src = makeTempDir("sz-src"), dst = makeTempDir("sz-dst");
    std::vector<TestFile> files = makeFileSet(c.set, src);
    std::vector<std::string> argv = {"sz", "-q"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    for (const std::string& n : namesOf(files)) argv.push_back(n);
    Peer sz = spawnPeer(argv, src, logPath(dst));
    ASSERT_GE(sz.pid, 0);
    FdLine line;
    line.readFd = line.writeFd = sz.ourFd;
    line.receiveDir = dst;
    orv::xfer::XferServices services = line.services();
    EXPECT_EQ(orv::xfer::zmodemReceive(services), 0) << c.name << ": " << messagesOf(line);
    EXPECT_EQ(waitPeer(sz, 20000), 0) << c.name << ": " << peerLog(dst);
    EXPECT_EQ(line.filesDone, static_cast<int>(files.size())) << c.name;
    EXPECT_EQ(line.filesFailed, 0) << c.name;
    for (const TestFile& f : files)
        EXPECT_EQ(readFile(dst + "/" + f.plainName), f.bytes) << c.name << ": " << f.plainName;
}

INSTANTIATE_TEST_SUITE_P(
    Sets, DownloadFromSz,
    ::testing::Values(Case{"one", "one", {}}, Case{"batch", "batch", {}}, Case{"empty", "empty", {}},
                      Case{"big", "big", {}}, Case{"blanks", "blanks", {}}, Case{"directory", "directory", {}},
                      Case{"one_crc16", "one", {"-o"}}, Case{"batch_crc16", "batch", {"--16-bit-crc"}},
                      Case{"big_crc16", "big", {"-o"}}, Case{"blanks_crc16", "blanks", {"-o"}},
                      Case{"one_escaped", "one", {"-e"}}, Case{"batch_escaped", "batch", {"-e"}},
                      Case{"big_escaped", "big", {"-e"}}, Case{"empty_escaped", "empty", {"-e"}},
                      Case{"full_path", "directory", {"--full-path"}}, Case{"blocks_8k", "batch", {"-8"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

class UploadToRz : public ::testing::TestWithParam<Case> {};

TEST_P(UploadToRz, EveryFileArrivesWhole) {
    const Case& c = GetParam();
    std::string src = makeTempDir("rz-src"), dst = makeTempDir("rz-dst");
    std::vector<TestFile> files = makeFileSet(c.set, src);
    std::vector<std::string> argv = {"rz", "-q"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    Peer rz = spawnPeer(argv, dst, logPath(dst));
    ASSERT_GE(rz.pid, 0);
    FdLine line;
    line.readFd = line.writeFd = rz.ourFd;
    for (const TestFile& f : files) line.sendQueue.push_back(src + "/" + f.path);
    orv::xfer::XferServices services = line.services();
    EXPECT_EQ(orv::xfer::zmodemSend(services), 0) << c.name << ": " << messagesOf(line);
    EXPECT_EQ(waitPeer(rz, 20000), 0) << c.name << ": " << peerLog(dst);
    EXPECT_EQ(line.filesDone, static_cast<int>(files.size())) << c.name;
    EXPECT_EQ(line.filesFailed, 0) << c.name;
    for (const TestFile& f : files)
        EXPECT_EQ(readFile(dst + "/" + f.plainName), f.bytes) << c.name << ": " << f.plainName;
}

INSTANTIATE_TEST_SUITE_P(Sets, UploadToRz,
                         ::testing::Values(Case{"one", "one", {}}, Case{"batch", "batch", {}},
                                           Case{"empty", "empty", {}}, Case{"big", "big", {}},
                                           Case{"blanks", "blanks", {}}, Case{"directory", "directory", {}}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ZmodemCommands, ARemoteCommandIsAcknowledgedAndNeverRun) {
    std::string dir = makeTempDir("sz-cmd");
    std::string marker = dir + "/ran";
    Peer sz = spawnPeer({"sz", "-q", "-c", "touch " + marker}, dir, logPath(dir));
    ASSERT_GE(sz.pid, 0);
    FdLine line;
    line.readFd = line.writeFd = sz.ourFd;
    line.receiveDir = dir;
    orv::xfer::XferServices services = line.services();
    EXPECT_EQ(orv::xfer::zmodemReceive(services), 0);
    waitPeer(sz, 20000);
    struct stat st {};
    EXPECT_NE(stat(marker.c_str(), &st), 0) << "the command ran";
    EXPECT_EQ(line.filesDone + line.filesFailed, 0);
}

}  // namespace
