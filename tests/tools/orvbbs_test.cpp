// The demo board as a caller sees it: login with the credentials it was started
// with, names that must not reach other files, and transfers whose binary stream
// (0xFF included) crosses telnet both ways with lrzsz at the caller's end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "support/bbs_process.h"
#include "support/peer_process.h"
#include "support/read_file.h"

namespace {

using orvtest::BbsCaller;
using orvtest::BbsProcess;

void writeFile(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

std::string binaryContent(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 16 == 0 ? 0xFF : rng());
    return s;
}

// Runs a peer program in dir with its standard input and output relayed to the
// board through the caller's telnet session; returns its exit status.
int relayProgram(BbsCaller& caller, const std::string& dir, const std::vector<std::string>& words) {
    orvtest::Peer peer = orvtest::spawnPeer(words, dir, "/dev/null");
    // What the board said after its prompt is the start of the protocol.
    std::string early = caller.seen;
    caller.seen.clear();
    if (!early.empty()) send(peer.ourFd, early.data(), early.size(), MSG_NOSIGNAL);
    for (bool open = true; open;) {
        pollfd p[2] = {{caller.fd, POLLIN, 0}, {peer.ourFd, POLLIN, 0}};
        if (poll(p, 2, 20000) <= 0) break;
        if (p[0].revents) {
            std::vector<uint8_t> data;
            if (!caller.receive(&data, 0)) break;
            send(peer.ourFd, data.data(), data.size(), MSG_NOSIGNAL);
        }
        if (p[1].revents) {
            uint8_t buffer[8192];
            ssize_t n = read(peer.ourFd, buffer, sizeof buffer);
            if (n <= 0) open = false;
            else caller.type(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n)));
        }
    }
    close(peer.ourFd);  // the program sees the end of its input, then ends
    peer.ourFd = -1;
    return orvtest::waitPeer(peer, 30000);
}

TEST(Orvbbs, RefusesToStartWithoutCredentials) {
    for (const char* missing : {"--user", "--password"}) {
        std::vector<std::string> words = {ORV_ORVBBS, "--port", "0", "--user", "u", "--password", "p"};
        for (size_t i = 0; i < words.size(); ++i)
            if (words[i] == missing) words.erase(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(i) + 2);
        std::string command;
        for (auto& w : words) command += w + " ";
        EXPECT_NE(std::system((command + "2>/dev/null").c_str()), 0) << "without " << missing;
    }
}

TEST(Orvbbs, BannerLoginAndThreeWrongPasswords) {
    BbsProcess bbs;
    ASSERT_TRUE(bbs.start());
    BbsCaller caller;
    ASSERT_TRUE(caller.dial(bbs.port));
    ASSERT_TRUE(caller.waitFor("ORVANE DEMO BOARD"));
    EXPECT_TRUE(caller.waitFor("\xC8\xCD\xCD")) << "a CP437 box";
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(caller.waitFor("login: ")) << i;
        caller.type("guest\r\n");
        ASSERT_TRUE(caller.waitFor("password: ")) << i;
        caller.type(i == 2 ? "LETMEIN\r" : "wrong\r");
        ASSERT_TRUE(caller.waitFor("Login incorrect.")) << i;
    }
    EXPECT_TRUE(caller.waitFor("Goodbye."));
    std::vector<uint8_t> rest;
    EXPECT_FALSE(caller.receive(&rest, 5000) && !rest.empty()) << "the board hangs up";

    BbsCaller second;
    ASSERT_TRUE(second.dial(bbs.port));
    ASSERT_TRUE(second.login()) << "the right credentials get in";
    EXPECT_TRUE(remoteEchoes(second.telnet) && orv::telnet::binaryIn(second.telnet) &&
                orv::telnet::binaryOut(second.telnet));
    second.type("G");
    EXPECT_TRUE(second.waitFor("Goodbye."));
}

TEST(Orvbbs, NamesOutsideTheFileDirectoryAreRefused) {
    BbsProcess bbs;
    ASSERT_TRUE(bbs.start());
    writeFile(bbs.files + "/real.txt", "real\n");
    writeFile(bbs.files + "/.hidden", "hidden\n");
    symlink("/etc/passwd", (bbs.files + "/link").c_str());
    BbsCaller caller;
    ASSERT_TRUE(caller.dial(bbs.port));
    ASSERT_TRUE(caller.login());
    caller.type("F");
    ASSERT_TRUE(caller.waitFor("real.txt"));
    ASSERT_TRUE(caller.waitFor("Choice: "));
    EXPECT_EQ(caller.seen.find("hidden"), std::string::npos);
    for (const char* name : {"../../etc/passwd", "/etc/passwd", "link", ".hidden", "-h", "real.txt;id", "$(id)",
                             "real.txt x", "missing"}) {
        caller.type("1");
        ASSERT_TRUE(caller.waitFor("File name: ")) << name;
        caller.type(std::string(name) + "\r");
        EXPECT_TRUE(caller.waitFor("No such file.")) << name;
        ASSERT_TRUE(caller.waitFor("Choice: ")) << name;
    }
    // An XMODEM upload names its file: not over an existing one, not elsewhere.
    for (const char* name : {"real.txt", "../up.txt", "sub/up.txt"}) {
        caller.type("4");
        ASSERT_TRUE(caller.waitFor("File name: ")) << name;
        caller.type(std::string(name) + "\r");
        EXPECT_TRUE(caller.waitFor("Not a name the board can take.")) << name;
        ASSERT_TRUE(caller.waitFor("Choice: ")) << name;
    }
    EXPECT_EQ(orvtest::readFile(bbs.files + "/real.txt"), "real\n");
}

TEST(Orvbbs, ZmodemBothWaysThroughTelnet) {
    BbsProcess bbs;
    ASSERT_TRUE(bbs.start());
    const std::string down = binaryContent(70000, 1), up = binaryContent(50000, 2);
    writeFile(bbs.files + "/down.bin", down);
    writeFile(bbs.files + "/keep.bin", "kept\n");
    char local[] = "/tmp/orvbbs-caller-XXXXXX";
    ASSERT_TRUE(mkdtemp(local));
    const std::string here = local;
    writeFile(here + "/up.bin", up);
    writeFile(here + "/keep.bin", "replacement\n");

    BbsCaller caller;
    ASSERT_TRUE(caller.dial(bbs.port));
    ASSERT_TRUE(caller.login());
    caller.type("1");
    ASSERT_TRUE(caller.waitFor("File name: "));
    caller.type("down.bin\r");
    ASSERT_TRUE(caller.waitFor("start your side now.\r\n"));
    EXPECT_EQ(relayProgram(caller, here, {"rz", "-b", "-R", "-R"}), 0);
    ASSERT_TRUE(caller.waitFor("Transfer finished."));
    EXPECT_EQ(orvtest::readFile(here + "/down.bin"), down);
    ASSERT_TRUE(caller.waitFor("Choice: "));

    caller.type("2");
    ASSERT_TRUE(caller.waitFor("start your side now.\r\n"));
    relayProgram(caller, here, {"sz", "-b", "up.bin", "keep.bin"});
    ASSERT_TRUE(caller.waitFor("Received up.bin"));
    ASSERT_TRUE(caller.waitFor("Choice: "));
    EXPECT_EQ(caller.seen.find("Received keep.bin"), std::string::npos);
    EXPECT_EQ(orvtest::readFile(bbs.files + "/up.bin"), up);
    EXPECT_EQ(orvtest::readFile(bbs.files + "/keep.bin"), "kept\n") << "an upload never replaces a file";
    struct stat st {};
    EXPECT_EQ(stat((bbs.files + "/.upload").c_str(), &st), -1);
    std::system(("rm -rf '" + here + "'").c_str());
}

// A Kermit sender may name its file with a path ("../x", "/abs/x"); gkermit would
// write there. The upload is received under the name the caller gives, in the staging
// directory, and moves in only as a new plain name.
TEST(Orvbbs, KermitUploadsStayInTheFileDirectory) {
    BbsProcess bbs;
    ASSERT_TRUE(bbs.start());
    writeFile(bbs.files + "/hello.txt", "the board's own\n");
    char outside[] = "/tmp/orvbbs-outside-XXXXXX";
    ASSERT_TRUE(mkdtemp(outside));
    char local[] = "/tmp/orvbbs-caller-XXXXXX";
    ASSERT_TRUE(mkdtemp(local));
    const std::string here = local;
    writeFile(here + "/up.txt", "uploaded\n");
    BbsCaller caller;
    ASSERT_TRUE(caller.dial(bbs.port));
    ASSERT_TRUE(caller.login());
    struct Case { std::string announced, typed; } cases[] = {
        {"../hello.txt", "one.txt"}, {"../../x", "two.txt"}, {std::string(outside) + "/x", "three.txt"},
        {"hello.txt", "four.txt"},
    };
    for (const Case& c : cases) {
        caller.type("8");
        ASSERT_TRUE(caller.waitFor("File name: ")) << c.announced;
        caller.type(c.typed + "\r");
        ASSERT_TRUE(caller.waitFor("start your side now.\r\n")) << c.announced;
        EXPECT_EQ(relayProgram(caller, here, {"gkermit", "-q", "-i", "-P", "-s", "up.txt", "-a", c.announced}), 0)
            << c.announced;
        ASSERT_TRUE(caller.waitFor("Received " + c.typed)) << c.announced;
        ASSERT_TRUE(caller.waitFor("Choice: ")) << c.announced;
        EXPECT_EQ(orvtest::readFile(bbs.files + "/" + c.typed), "uploaded\n") << c.announced;
    }
    EXPECT_EQ(orvtest::readFile(bbs.files + "/hello.txt"), "the board's own\n");
    struct stat st {};
    EXPECT_NE(stat((bbs.files + "/hello.txt.~1~").c_str(), &st), 0);
    EXPECT_NE(stat((bbs.files + "/../hello.txt").c_str(), &st), 0);
    EXPECT_NE(stat((std::string(outside) + "/x").c_str(), &st), 0);
    // Names the board cannot take are refused before anything runs.
    for (const char* name : {"hello.txt", "../up.txt", "/tmp/up.txt"}) {
        caller.type("8");
        ASSERT_TRUE(caller.waitFor("File name: ")) << name;
        caller.type(std::string(name) + "\r");
        EXPECT_TRUE(caller.waitFor("Not a name the board can take.")) << name;
        ASSERT_TRUE(caller.waitFor("Choice: ")) << name;
    }
    std::system(("rm -rf '" + here + "' '" + outside + "'").c_str());
}

}  // namespace
