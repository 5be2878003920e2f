// Our Kermit against the standard peers, C-Kermit and gkermit, each running on the far
// side of a program port: downloads from their senders, uploads to their receivers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <orvplat/comm.h>
#include <orvplat/headless.h>

#include "frame/port_services.h"
#include "support/fd_relay.h"
#include "support/fd_xfer.h"
#include "protocols/kermit.h"

namespace fs = std::filesystem;
using namespace orv::xfer;

namespace {

constexpr int kPort = 23;

// The report services: files to offer, where received files go.
struct Reports {
    std::deque<std::string> toSend;
    fs::path receiveDir;
    std::vector<std::string> messages;
};

Reports& reportsOf(void* context) { return *static_cast<Reports*>(context); }

void fillReports(XferServices& s) {
    s.reports.fileStartsSend = [](void* c, char* source, char*) {
        Reports& r = reportsOf(c);
        if (r.toSend.empty()) return;
        std::strncpy(source, r.toSend.front().c_str(), kNameBufferSize - 1);
        r.toSend.pop_front();
    };
    s.reports.fileStartsReceive = [](void* c, char* source, char* dest) {
        Reports& r = reportsOf(c);
        std::string local = (r.receiveDir / fs::path(source).filename()).string();
        std::strncpy(dest, local.c_str(), kNameBufferSize - 1);
    };
    s.reports.message = [](void* c, const char* text) { reportsOf(c).messages.push_back(text); };
}

class KermitInterop : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("orv-kermit-peer-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "theirs");
        fs::create_directories(root / "ours");
        reports.receiveDir = root / "ours";
        orv::headless::reset();
    }
    void TearDown() override {
        orv::headless::reset();
        fs::remove_all(root);
    }

    std::string makeFile(const std::string& name, size_t size, uint32_t seed, bool text) {
        std::mt19937 rng(seed);
        std::string data(size, 0);
        for (char& ch : data) ch = text ? "Lorem ipsum\r\n\t#~"[rng() % 16] : static_cast<char>(rng());
        fs::path p = root / "theirs" / name;
        std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        return p.string();
    }

    // Runs the peer command in the peer's directory and our routine against it.
    int run(const std::string& peerCommand, int (*routine)(const XferServices&)) {
        std::string spec = "exec:sh -c 'cd " + (root / "theirs").string() + " && exec " + peerCommand + "'";
        orv::setPortSpec(kPort, spec.c_str());
        PortLink link;
        link.commId = OpenComm("COM23", 16384, 16384);
        EXPECT_GE(link.commId, 0) << CommOpenErrorText();
        if (link.commId < 0) return -1;
        XferServices services;
        fillPortServices(services.line, link);
        fillReports(services);
        services.reports.context = &reports;
        armPortWaits(link);
        int result = routine(services);
        portDrain(link);
        disarmPortWaits(link);
        // Let the peer finish writing its last file before the port is closed under it.
        for (int i = 0; i < 50 && portReadByte(link, 100) >= 0;) ++i;
        CloseComm(link.commId);
        orv::setPortSpec(kPort, nullptr);
        return result;
    }

    static std::string contents(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Equal files, or where they part: no megabytes in a failure message.
    static std::string difference(const fs::path& a, const fs::path& b) {
        std::string x = contents(a), y = contents(b);
        if (x == y) return "";
        size_t i = 0;
        while (i < x.size() && i < y.size() && x[i] == y[i]) ++i;
        return "sizes " + std::to_string(x.size()) + " and " + std::to_string(y.size()) + ", first difference at " +
               std::to_string(i);
    }

    fs::path root;
    Reports reports;
};

struct Peer {
    const char* name;
    const char* send;     // sends the file named after it
    const char* receive;  // receives into its directory
};
const Peer kPeers[] = {
    {"C-Kermit", "kermit -Y -i -s", "kermit -Y -i -r"},
    {"gkermit", "gkermit -i -s", "gkermit -i -r"},
};

struct FileCase {
    const char* name;
    size_t size;
    bool text;
};
const FileCase kFiles[] = {
    {"empty.bin", 0, false},
    {"small.txt", 3000, true},
    {"random.bin", 200000, false},
};

}  // namespace

namespace {

// Each peer with each file, and each peer's upload, are tests of their own.
struct DownloadCase {
    const Peer* peer;
    const FileCase* file;
};

std::vector<DownloadCase> downloadCases() {
    std::vector<DownloadCase> cases;
    for (const Peer& peer : kPeers)
        for (const FileCase& f : kFiles) cases.push_back({&peer, &f});
    return cases;
}

// A name of letters, digits and underscores: "C-Kermit" is CKermit, "empty.bin" empty_bin.
std::string identifier(const std::string& text) {
    std::string out;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c))) out += c;
        else if (c == '.' || c == ' ') out += '_';
    return out;
}

void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.peer->name << " " << c.file->name; }

class KermitDownload : public KermitInterop, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(KermitDownload, FromEachPeer) {
    const Peer& peer = *GetParam().peer;
    const FileCase& f = *GetParam().file;
    std::string source = makeFile(f.name, f.size, 11, f.text);
    int result = run(std::string(peer.send) + " " + f.name, kermitReceive);
    EXPECT_EQ(result, 0) << peer.name << " " << f.name;
    EXPECT_EQ(difference(root / "ours" / f.name, source), "") << peer.name << " " << f.name;
    fs::remove(root / "ours" / f.name);
}

INSTANTIATE_TEST_SUITE_P(PeersAndFiles, KermitDownload, ::testing::ValuesIn(downloadCases()),
                         [](const ::testing::TestParamInfo<DownloadCase>& info) {
                             return identifier(info.param.peer->name) + "_" + identifier(info.param.file->name);
                         });

void PrintTo(const Peer* peer, std::ostream* os) { *os << peer->name; }

class KermitUpload : public KermitInterop, public ::testing::WithParamInterface<const Peer*> {};

TEST_P(KermitUpload, TwoFilesToEachPeer) {
    const Peer& peer = *GetParam();
    std::string a = makeFile("one.bin", 150000, 5, false);
    std::string b = makeFile("two.txt", 4000, 6, true);
    fs::create_directories(root / "upload");
    fs::rename(a, root / "upload" / "one.bin");
    fs::rename(b, root / "upload" / "two.txt");
    reports.toSend = {(root / "upload" / "one.bin").string(), (root / "upload" / "two.txt").string()};
    int result = run(peer.receive, kermitSend);
    EXPECT_EQ(result, 0) << peer.name;
    EXPECT_EQ(difference(root / "theirs" / "one.bin", root / "upload" / "one.bin"), "") << peer.name;
    EXPECT_EQ(difference(root / "theirs" / "two.txt", root / "upload" / "two.txt"), "") << peer.name;
}

INSTANTIATE_TEST_SUITE_P(Peers, KermitUpload, ::testing::Values(&kPeers[0], &kPeers[1]),
                         [](const ::testing::TestParamInfo<const Peer*>& info) {
                             return identifier(info.param->name);
                         });

}  // namespace

// A large file from C-Kermit: 4 MiB of random data.
TEST_F(KermitInterop, FourMebibytesFromCKermit) {
    std::string source = makeFile("big.bin", 4u << 20, 7, false);
    EXPECT_EQ(run(std::string(kPeers[0].send) + " big.bin", kermitReceive), 0);
    EXPECT_EQ(difference(root / "ours" / "big.bin", source), "");
}

// Through a relay that flips, drops and duplicates bytes at 1e-4 (each way), with either
// peer and in either direction: every file arrives whole, or the transfer fails; with the
// CRC block check agreed, never a damaged file reported done.
// The peers run on a pty behind socat, and the relay sits between it and us.
TEST(KermitNoise, WithEachPeerFilesArriveWholeOrTheTransferFails) {
    signal(SIGPIPE, SIG_IGN);  // our side of the line may outlive the peer's
    struct Case {
        const char* peer;
        bool upload;
        uint64_t seed;
    };
    const Case cases[] = {
        {"kermit", false, 1},
        {"kermit", true, 2},
        {"gkermit", false, 3},
        {"gkermit", true, 4},
    };
    int whole = 0, failed = 0, damaged = 0;
    uint64_t faults = 0;
    for (const Case& c : cases) {
        std::string dir = orvtest::makeTempDir("kermit-noise");
        std::string theirs = dir + "/theirs", ours = dir + "/ours";
        fs::create_directories(theirs);
        fs::create_directories(ours);
        std::mt19937 rng(static_cast<uint32_t>(c.seed));
        std::string data(50000, 0);
        for (char& ch : data) ch = static_cast<char>(rng());
        std::string name = "noisy.bin";
        orvtest::writeFileBytes((c.upload ? ours : theirs) + "/" + name, data);
        // The peers want a terminal: socat gives them a pty and relays it to the socket.
        std::string command = c.peer;
        if (command == "kermit") command += " -Y";
        command += c.upload ? " -i -r" : " -i -s " + name;
        std::vector<std::string> argv = {"socat", "-", "EXEC:" + command + ",pty,raw,echo=0,setsid,ctty"};
        orvtest::Peer peer = orvtest::spawnPeer(argv, theirs, dir + "/peer.log");
        ASSERT_GE(peer.pid, 0);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        int result;
        uint64_t relayFaults;
        {
            orvtest::FdRelay relay(pair[1], peer.ourFd,
                                   {.seed = c.seed, .dropRate = 1e-4, .flipRate = 1e-4, .duplicateRate = 1e-4});
            orvtest::FdLine line;
            line.readFd = line.writeFd = pair[0];
            line.receiveDir = ours;
            if (c.upload) line.sendQueue.push_back(ours + "/" + name);
            XferServices s = line.services();
            result = c.upload ? kermitSend(s) : kermitReceive(s);
            ::shutdown(pair[0], SHUT_RDWR);
            relayFaults = relay.counts().faults[0] + relay.counts().faults[1];
        }
        ::close(pair[0]);
        int status = orvtest::waitPeer(peer, 20000);
        faults += relayFaults;
        std::ifstream in((c.upload ? theirs : ours) + "/" + name, std::ios::binary);
        std::string got{std::istreambuf_iterator<char>(in), {}};
        std::string label =
            std::string(c.peer) + (c.upload ? " upload" : " download") + " seed " + std::to_string(c.seed);
        // Done is what our side reports; the peer's exit status also counts retries it
        // recovered from, so it is not asked.
        (void)status;
        if (result == 0 && got == data) {
            ++whole;
        } else if (result == 0) {
            ++damaged;
            std::printf("%s: reported done with %zu bytes, %s\n", label.c_str(), got.size(), "damaged");
        } else {
            ++failed;
        }
        fs::remove_all(dir);
    }
    std::printf(
        "Kermit with peers at 1e-4: %d whole, %d failed cleanly, %d damaged and accepted, %llu faults injected\n",
        whole, failed, damaged, static_cast<unsigned long long>(faults));
    EXPECT_GT(whole, 0);
    EXPECT_EQ(damaged, 0) << "with the CRC agreed, no damaged file is reported done";
}
