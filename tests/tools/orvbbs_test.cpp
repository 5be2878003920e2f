// The demo board as a caller sees it: login with the credentials it was started
// with, names that must not reach other files, and transfers whose binary stream
// (0xFF included) crosses telnet both ways with lrzsz at the caller's end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <dirent.h>

#include <fstream>
#include <random>

#include "support/bbs_process.h"
#include "support/peer_process.h"
#include "support/read_file.h"

namespace {

using orvtest::BbsCaller;
using orvtest::BbsProcess;

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Every 16th byte, starting at 0, is 0xFF, the byte telnet uses as its command mark and has to
// send doubled. A 70000-byte file therefore holds at least 4375 of them. The fixed seed gives the
// same bytes on each run.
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
    // MSG_NOSIGNAL turns a write to a program that has already ended into an error return;
    // otherwise SIGPIPE would end the whole test program.
    if (!early.empty()) send(peer.ourFd, early.data(), early.size(), MSG_NOSIGNAL);
    for (bool open = true; open;) {
        pollfd p[2] = {{caller.fd, POLLIN, 0}, {peer.ourFd, POLLIN, 0}};
        // Twenty seconds without a byte from either side, or a poll error, ends the relay, so a
        // stalled protocol shows up in the checks that follow instead of blocking here.
        if (poll(p, 2, 20000) <= 0) break;
        if (p[0].revents) {
            std::vector<uint8_t> data;
            // The timeout is 0 because poll has just reported the socket ready. The bytes pass
            // through receive and type, not plain reads and writes, so that the caller's telnet
            // layer handles both directions.
            if (!caller.receive(&data, 0)) break;
            send(peer.ourFd, data.data(), data.size(), MSG_NOSIGNAL);
        }
        if (p[1].revents) {
            uint8_t buffer[8192];
            ssize_t n = read(peer.ourFd, buffer, sizeof buffer);
            // End of output from the program is the normal way out of the loop. The board's side
            // stays connected, and the test goes on talking to it.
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
            if (words[i] == missing)
                words.erase(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(i) + 2);
        std::string command;
        for (auto& w : words) command += w + " ";
        EXPECT_NE(std::system((command + "2>/dev/null").c_str()), 0) << "without " << missing;
    }
}

// What the board says on its standard error when started with these words.
std::string startError(const std::string& words) {
    std::string command = std::string(ORV_ORVBBS) + " --port 0 --user u " + words + " 2>&1 >/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

TEST(Orvbbs, APasswordFileItCannotReadIsNamedWithTheReason) {
    char dir[] = "/tmp/orvbbs-pw-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string empty = std::string(dir) + "/empty";
    writeFile(empty, "");
    struct Case {
        std::string file, reason;
    } cases[] = {
        {std::string(dir) + "/missing", "No such file or directory"},
        {empty, "it is empty"},
    };
    for (const Case& c : cases) {
        std::string said = startError("--password-file " + c.file);
        EXPECT_NE(said.find("cannot read the password file " + c.file + ": " + c.reason), std::string::npos) << said;
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

// Zombie children of the board: sessions that ended and were not reaped.
int zombiesOf(pid_t parent) {
    int zombies = 0;
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent && state == 'Z')
            ++zombies;
    }
    if (d) closedir(d);
    return zombies;
}

TEST(Orvbbs, AFinishedSessionIsReapedWithoutWaitingForTheNextCaller) {
    BbsProcess bbs;
    ASSERT_TRUE(bbs.start());
    {
        BbsCaller caller;
        ASSERT_TRUE(caller.dial(bbs.port));
        ASSERT_TRUE(caller.login());
        caller.type("G");
        ASSERT_TRUE(caller.waitFor("Goodbye."));
        std::vector<uint8_t> rest;
        while (caller.receive(&rest, 5000)) {
        }
    }
    int zombies = 1;
    for (int i = 0; i < 100 && (zombies = zombiesOf(bbs.pid)) > 0; ++i) usleep(100000);
    EXPECT_EQ(zombies, 0);
}

// Each key restarts the idle limit, but the login as a whole has its own: a caller who
// types slowly for ever is dropped all the same.
TEST(Orvbbs, ALoginThatNeverFinishesIsDropped) {
    BbsProcess bbs;
    ASSERT_TRUE(bbs.start({"--login-seconds", "2"}));
    BbsCaller caller;
    ASSERT_TRUE(caller.dial(bbs.port));
    ASSERT_TRUE(caller.waitFor("login: "));
    bool hungUp = false;
    for (int i = 0; i < 100 && !hungUp; ++i) {
        caller.type("a");
        std::vector<uint8_t> data;
        pollfd p{caller.fd, POLLIN, 0};
        if (poll(&p, 1, 200) > 0) hungUp = !caller.receive(&data, 0);
    }
    EXPECT_TRUE(hungUp) << "still connected after 20 s of typing";
}

TEST(Orvbbs, BannerLoginAndThreeWrongPasswords) {
    BbsProcess bbs;
    ASSERT_TRUE(bbs.start());
    BbsCaller caller;
    ASSERT_TRUE(caller.dial(bbs.port));
    ASSERT_TRUE(caller.waitFor("ORVANE DEMO BOARD"));
    // In CP437, 0xC8 is the lower left corner of a double-line box and 0xCD its horizontal line.
    // Finding them shows that bytes above 0x7F arrive unchanged.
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
    // This passes when receive fails or brings no bytes; only further output from the board makes
    // it fail.
    EXPECT_FALSE(caller.receive(&rest, 5000) && !rest.empty()) << "the board hangs up";

    // The three failures end just the call they were made on: a new connection can log in straight
    // away.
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
    // The link itself lies inside the directory and has a harmless name, so a check of the name's
    // text alone would let it through.
    symlink("/etc/passwd", (bbs.files + "/link").c_str());
    BbsCaller caller;
    ASSERT_TRUE(caller.dial(bbs.port));
    ASSERT_TRUE(caller.login());
    caller.type("F");
    ASSERT_TRUE(caller.waitFor("real.txt"));
    ASSERT_TRUE(caller.waitFor("Choice: "));
    EXPECT_EQ(caller.seen.find("hidden"), std::string::npos);
    // The list covers climbing out, an absolute path, a link, a dot file, a leading dash that a
    // program could take for an option, shell characters and a second word. All get the same
    // answer as the file that is simply missing.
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
    // Both sizes exceed the relay's 8192-byte buffer, so the data crosses in several pieces, and
    // different seeds keep the two files from being mistaken for each other.
    const std::string down = binaryContent(70000, 1), up = binaryContent(50000, 2);
    writeFile(bbs.files + "/down.bin", down);
    writeFile(bbs.files + "/keep.bin", "kept\n");
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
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
    // The board refuses keep.bin in this batch, so the exit status of sz is left out and the
    // result is judged by the board's messages and files.
    relayProgram(caller, here, {"sz", "-b", "up.bin", "keep.bin"});
    ASSERT_TRUE(caller.waitFor("Received up.bin"));
    ASSERT_TRUE(caller.waitFor("Choice: "));
    EXPECT_EQ(caller.seen.find("Received keep.bin"), std::string::npos);
    EXPECT_EQ(orvtest::readFile(bbs.files + "/up.bin"), up);
    EXPECT_EQ(orvtest::readFile(bbs.files + "/keep.bin"), "kept\n") << "an upload never replaces a file";
    // Nothing may remain under the name .upload once the transfer is over.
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
    struct Case {
        std::string announced, typed;
    } cases[] = {
        {"../hello.txt", "one.txt"},
        {"../../x", "two.txt"},
        {std::string(outside) + "/x", "three.txt"},
        {"hello.txt", "four.txt"},
    };
    for (const Case& c : cases) {
        caller.type("8");
        ASSERT_TRUE(caller.waitFor("File name: ")) << c.announced;
        caller.type(c.typed + "\r");
        ASSERT_TRUE(caller.waitFor("start your side now.\r\n")) << c.announced;
        EXPECT_EQ(relayProgram(caller, here, {"gkermit", "-q", "-i", "-P", "-s", "up.txt", "-a", c.announced}), 0)
            << c.announced;
        // What the board says at the end may reach the sender before it has ended (and
        // be lost there), and a key may reach the board's receiver before it has ended:
        // the file list, asked for until the menu takes it, says what the board kept.
        bool listed = false;
        for (int i = 0; i < 10 && !listed; ++i)
            listed = caller.type("F") && caller.waitFor("Files of the board:", 2000);
        ASSERT_TRUE(listed) << c.announced;
        ASSERT_TRUE(caller.waitFor(c.typed)) << c.announced;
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

// A caller cancels a long download (their receiver gone, the cancel sequence sent):
// the board stops its sender, drops what it had queued for them and is back at the
// menu soon, so little of the file scrolls past afterwards.
TEST(Orvbbs, ACancelledDownloadStopsTheSenderAndItsQueue) {
    BbsProcess bbs;
    ASSERT_TRUE(bbs.start());
    writeFile(bbs.files + "/long.bin", binaryContent(8 << 20, 3));
    char local[] = "/tmp/orvbbs-caller-XXXXXX";
    ASSERT_TRUE(mkdtemp(local));
    BbsCaller caller;
    ASSERT_TRUE(caller.dial(bbs.port));
    // What the caller's own side holds is a line's worth, not what loopback would grow to.
    const int own = 64 * 1024;
    setsockopt(caller.fd, SOL_SOCKET, SO_RCVBUF, &own, sizeof own);
    ASSERT_TRUE(caller.login());
    caller.type("1");
    ASSERT_TRUE(caller.waitFor("File name: "));
    caller.type("long.bin\r");
    ASSERT_TRUE(caller.waitFor("start your side now.\r\n"));
    orvtest::Peer peer = orvtest::spawnPeer({"rz", "-b", "-R", "-R"}, local, "/dev/null");
    std::string early = caller.seen;
    caller.seen.clear();
    send(peer.ourFd, early.data(), early.size(), MSG_NOSIGNAL);
    size_t relayed = 0;
    while (relayed < (1u << 20)) {
        pollfd p[2] = {{caller.fd, POLLIN, 0}, {peer.ourFd, POLLIN, 0}};
        if (poll(p, 2, 20000) <= 0) break;
        if (p[0].revents) {
            std::vector<uint8_t> data;
            if (!caller.receive(&data, 0)) break;
            relayed += data.size();
            send(peer.ourFd, data.data(), data.size(), MSG_NOSIGNAL);
        }
        if (p[1].revents) {
            uint8_t buffer[8192];
            ssize_t n = read(peer.ourFd, buffer, sizeof buffer);
            if (n > 0) caller.type(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n)));
        }
    }
    ASSERT_GE(relayed, 1u << 20) << "the download was under way";
    kill(peer.pid, SIGKILL);
    orvtest::waitPeer(peer, 5000);
    usleep(1000000);  // the caller has stopped reading: what the board queues piles up
    caller.type(std::string(10, '\x18') + std::string(10, '\x08'));
    // The caller's terminal answers a query in the tail of the data: no menu input.
    caller.type("\x1b[?1;2c");
    size_t after = 0;
    bool menu = false;
    std::string tail;
    while (!menu) {
        std::vector<uint8_t> data;
        if (!caller.receive(&data, 20000)) break;
        after += data.size();
        tail.append(data.begin(), data.end());
        if (tail.size() > 4096) tail.erase(0, tail.size() - 4096);
        menu = tail.find("Choice: ") != std::string::npos;
    }
    EXPECT_TRUE(menu) << "back at the menu";
    EXPECT_TRUE(tail.find("Transfer failed") != std::string::npos);
    EXPECT_EQ(tail.find("No such choice."), std::string::npos) << "what the terminal answered was taken as a choice";
    EXPECT_LT(after, 512u * 1024) << "bytes that came after the cancel";
    std::printf("after the cancel: %zu bytes\n", after);
    std::system(("rm -rf '" + std::string(local) + "'").c_str());
}

}  // namespace
