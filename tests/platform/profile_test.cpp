// Profile files: what a read finds, what a write leaves, and that a failed write
// leaves the old file as it was.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include "orvplat/win.h"

namespace {

struct ProfileFile : ::testing::Test {
    std::string dir, path;
    void SetUp() override {
        char name[] = "/tmp/orv_profile_XXXXXX";
        dir = mkdtemp(name);
        path = dir + "/TEST.INI";
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    void put(const std::string& text) { std::ofstream(path) << text; }
    std::string text() const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string read(const char* section, const char* key, const char* fallback = "-") const {
        char buffer[81];
        GetPrivateProfileString(section, key, fallback, buffer, sizeof buffer, path.c_str());
        return buffer;
    }
};

TEST_F(ProfileFile, ReadsKeysIgnoringCaseAndBlanks) {
    put("; a comment\n[Modem]\r\n Port = 3 \r\nSettings=\"9600,n,8,1\"\nEmpty=\n[Terminal]\nType=-4x\nBad=abc\n");
    struct Case {
        const char *section, *key, *want;
    } cases[] = {
        {"modem", "PORT", "3"},   {"Modem", "Settings", "9600,n,8,1"},
        {"Modem", "Empty", ""},   {"Modem", "Missing", "-"},
        {"Missing", "Port", "-"}, {"Terminal", "Port", "-"},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.section, c.key), c.want) << c.section << "/" << c.key;
    EXPECT_EQ(GetPrivateProfileInt("Terminal", "Type", 9, path.c_str()), -4);
    EXPECT_EQ(GetPrivateProfileInt("Terminal", "Bad", 9, path.c_str()), 0);
    EXPECT_EQ(GetPrivateProfileInt("Terminal", "None", 9, path.c_str()), 9);
    EXPECT_EQ(GetPrivateProfileInt("Modem", "Port", 9, (dir + "/NONE.INI").c_str()), 9);
}

TEST_F(ProfileFile, AValueIsCutToTheBuffer) {
    put("[F Keys]\nF1=" + std::string(100, 'x') + "\n");
    char buffer[81];
    EXPECT_EQ(GetPrivateProfileString("F Keys", "F1", "", buffer, sizeof buffer, path.c_str()), 80);
    EXPECT_EQ(std::string(buffer), std::string(80, 'x'));
}

TEST_F(ProfileFile, WritesKeepEveryOtherLine) {
    put("; kept\n[Settings]\nSave=1\n\n[Modem]\nport=1\nOther=x\n");
    ASSERT_TRUE(WritePrivateProfileString("Modem", "Port", "2", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Settings", "Sounds", "0", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Terminal", "Type", "4", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Modem", "Other", nullptr, path.c_str()));
    EXPECT_EQ(text(), "; kept\n[Settings]\nSave=1\nSounds=0\n\n[Modem]\nPort=2\n\n[Terminal]\nType=4\n");
    ASSERT_TRUE(WritePrivateProfileString("Settings", nullptr, nullptr, path.c_str()));
    EXPECT_EQ(text(), "; kept\n[Modem]\nPort=2\n\n[Terminal]\nType=4\n");
}

TEST_F(ProfileFile, ABareNameIsTakenInTheProfileDirectory) {
    SetProfileDirectory(dir.c_str());
    EXPECT_TRUE(WritePrivateProfileString("Modem", "Port", "4", "TEST.INI"));
    EXPECT_EQ(GetPrivateProfileInt("Modem", "Port", 0, "TEST.INI"), 4);
    SetProfileDirectory(nullptr);
    EXPECT_EQ(text(), "[Modem]\nPort=4\n");
}

TEST_F(ProfileFile, AFailedWriteLeavesTheOldFile) {
    put("[Modem]\nPort=1\n");
    // A directory where the new file would go: its creation fails, also for root.
    std::string blocked = dir + "/sub";
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    std::ofstream(blocked + "/x") << "file";
    std::string underFile = blocked + "/x/TEST.INI";
    EXPECT_FALSE(WritePrivateProfileString("Modem", "Port", "2", underFile.c_str()));
    EXPECT_EQ(errno, ENOTDIR);
    if (getuid() != 0) {
        ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
        EXPECT_FALSE(WritePrivateProfileString("Modem", "Port", "2", path.c_str()));
        chmod(dir.c_str(), 0755);
    }
    EXPECT_EQ(text(), "[Modem]\nPort=1\n");
    // No new file was left behind beside the old one.
    int entries = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
        closedir(d);
    }
    EXPECT_EQ(entries, 2);  // TEST.INI and sub
}

// A FIFO or a device in the profile's place reads as a missing key. The read used to
// wait in its open for a writer of the FIFO; a writer is opened here if it still
// waits after a long while, so that a failure ends instead of hanging the test.
TEST_F(ProfileFile, AFifoOrADeviceReadsAsDefaultsWithoutWaiting) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    for (const std::string& file : {path, std::string("/dev/zero")}) {
        auto reading =
            std::async(std::launch::async, [&] { return GetPrivateProfileInt("Modem", "Port", 7, file.c_str()); });
        bool waited = reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
        if (waited) close(open(path.c_str(), O_WRONLY | O_CLOEXEC));
        EXPECT_FALSE(waited) << file << ": the read waited";
        EXPECT_EQ(reading.get(), 7) << file;
    }
}

}  // namespace
