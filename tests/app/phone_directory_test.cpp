// The phone directory's records and whole-file actions, byte for byte: where an
// entry goes, what a Delete moves and keeps, what the readers take from a file whose
// count, length or fields disagree, and that a failed write leaves the old file.
#include "../../app/phone_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

PhoneEntry makeEntry(const char* name, const char* phone = "5551234", const char* script = "") {
    PhoneEntry e{};
    putField(e.serviceName, name);
    putField(e.phoneNumber, phone);
    putField(e.lineSettings, "2400,n,8,1");
    putField(e.emulation, "ANSI");
    putField(e.protocol, "Zmodem");
    putField(e.duplex, "FULL");
    putField(e.script, script);
    return e;
}

std::string withCount(std::string file, int32_t count) {
    for (int i = 0; i < 4; ++i)
        file[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(count) >> (8 * i)) & 0xFF);
    return file;
}

// A directory of n entries named E1 ... En.
std::string directoryOf(int n) {
    std::string file = newDirectory();
    for (int k = 1; k <= n; ++k) {
        int16_t count = 0;
        addEntry(&file, makeEntry(("E" + std::to_string(k)).c_str()), &count);
    }
    return file;
}

std::string nameOf(const std::string& file, int16_t k) {
    PhoneEntry e{};
    return readEntry(file, k, &e) ? fieldText(e.serviceName) : "(none)";
}

TEST(PhoneDirectory, ANewDirectoryIsOneZeroHeader) {
    EXPECT_EQ(newDirectory(), std::string(108, '\0'));
    EXPECT_EQ(usableCount(newDirectory()), 0);
}

TEST(PhoneDirectory, AddGoesAfterTheLastRecordAndCountsByLength) {
    const struct {
        const char* what;
        int32_t headerCount;
        int entries;
        size_t extraBytes;
        int16_t wantCount;
    } cases[] = {
        {"three entries", 3, 3, 0, 4},      {"a header that says too many", 9, 2, 0, 3},
        {"a header of 300", 300, 2, 0, 3},  {"a header that says none", 0, 2, 0, 3},
        {"a negative header", -5, 1, 0, 2}, {"a torn record at the end", 2, 2, 40, 3},
    };
    for (const auto& c : cases) {
        std::string file = withCount(directoryOf(c.entries), c.headerCount) + std::string(c.extraBytes, 'x');
        int16_t count = 0;
        ASSERT_TRUE(addEntry(&file, makeEntry("New"), &count)) << c.what;
        EXPECT_EQ(count, c.wantCount) << c.what;
        EXPECT_EQ(storedCount(file), c.wantCount) << c.what;
        EXPECT_EQ(file.size(), static_cast<size_t>(c.wantCount + 1) * 108) << c.what;
        EXPECT_EQ(nameOf(file, c.wantCount), "New") << c.what;
        EXPECT_EQ(file.substr(4, 104), std::string(104, '\0')) << c.what << ": the header's rest is zero";
    }
    std::string file = directoryOf(3);
    int16_t count = 0;
    addEntry(&file, makeEntry("Fourth"), &count);
    EXPECT_EQ(std::memcmp(file.data() + 432 + 4, "Fourth", 7), 0) << "the entry at offset 432";
}

TEST(PhoneDirectory, NothingBeyondEntry252) {
    std::string full = directoryOf(252);
    ASSERT_EQ(usableCount(full), 252);
    for (int32_t header : {252, 300, 10}) {
        std::string file = withCount(full, header);
        int16_t count = 0;
        EXPECT_FALSE(addEntry(&file, makeEntry("Too many"), &count)) << header;
        EXPECT_EQ(file.size(), full.size()) << header;
        EXPECT_EQ(storedCount(file), 252) << header << ": the count put right, never above the entries";
    }
    std::string longer = full + directoryOf(3).substr(108);  // 255 records after the header
    EXPECT_EQ(usableCount(withCount(longer, 255)), 252) << "readers stop at entry 252";
    PhoneEntry e{};
    EXPECT_FALSE(readEntry(longer, 253, &e));
}

TEST(PhoneDirectory, UsableCountNeverPassesTheFile) {
    const struct {
        int32_t header;
        int entries;
        size_t cut;
        int16_t want;
    } cases[] = {{3, 3, 0, 3}, {5, 3, 0, 3}, {2, 3, 0, 2}, {-1, 3, 0, 0}, {3, 3, 1, 2}, {1, 0, 0, 0}};
    for (const auto& c : cases) {
        std::string file = withCount(directoryOf(c.entries), c.header);
        file.resize(file.size() - c.cut);
        EXPECT_EQ(usableCount(file), c.want) << c.header << " " << c.entries << " " << c.cut;
    }
    EXPECT_EQ(usableCount("ab"), 0) << "shorter than a count";
    EXPECT_EQ(storedCount("ab"), 0);
}

TEST(PhoneDirectory, FieldsAreReadUpToTheirTerminatorAndNeverPastTheField) {
    PhoneEntry e{};
    std::memset(&e, 'A', sizeof e);
    EXPECT_EQ(fieldText(e.serviceName), std::string(25, 'A')) << "a field without its terminator";
    EXPECT_EQ(fieldText(e.duplex), std::string(5, 'A'));
    putField(e.serviceName, "Board");
    EXPECT_EQ(fieldText(e.serviceName), "Board");
    EXPECT_EQ(std::string(e.serviceName + 6, 19), std::string(19, 'A')) << "the stale bytes after the terminator stay";
    putField(e.duplex, "TOO LONG");
    EXPECT_EQ(fieldText(e.duplex), "TOO ") << "cut to fit with its terminator";
}

TEST(PhoneDirectory, DeleteMovesTheLaterEntriesUp) {
    std::string file = directoryOf(4);
    // Stale text after a terminator and a place's reserved bytes.
    PhoneEntry third{};
    readEntry(file, 3, &third);
    std::memcpy(third.serviceName + 3, "\0stale", 6);
    third.reserved[0] = 'R';
    writeEntry(&file, 3, third);
    PhoneEntry second{};
    readEntry(file, 2, &second);
    second.reserved[1] = 'S';
    writeEntry(&file, 2, second);

    ASSERT_TRUE(deleteEntry(&file, 2));
    EXPECT_EQ(file.size(), 432u);
    EXPECT_EQ(storedCount(file), 3);
    EXPECT_EQ(nameOf(file, 1), "E1");
    EXPECT_EQ(nameOf(file, 2), "E3");
    EXPECT_EQ(nameOf(file, 3), "E4");
    PhoneEntry moved{};
    readEntry(file, 2, &moved);
    EXPECT_EQ(std::string(moved.serviceName, 25), std::string("E3") + std::string(23, '\0')) << "moved texts only";
    EXPECT_EQ(moved.reserved[1], 'S') << "the place keeps its reserved bytes";

    std::string four = directoryOf(4);
    ASSERT_TRUE(deleteEntry(&four, 4));
    EXPECT_EQ(four.size(), 432u);
    EXPECT_EQ(nameOf(four, 3), "E3");

    std::string one = directoryOf(1);
    EXPECT_FALSE(deleteEntry(&one, 1)) << "the last entry stays";
    EXPECT_FALSE(deleteEntry(&four, 0));
    EXPECT_FALSE(deleteEntry(&four, 4)) << "no entry 4 of 3";
    EXPECT_EQ(four.size(), 432u) << "a refused delete changes nothing";
}

TEST(PhoneDirectory, PrintoutLinesEndInACarriageReturnAlone) {
    std::string file = newDirectory();
    int16_t count = 0;
    addEntry(&file, makeEntry("One", "5550001", "ONE.SCR"), &count);
    addEntry(&file, makeEntry("Two", "5550002"), &count);
    EXPECT_EQ(printout(file),
              "One 5550001 2400,n,8,1 ANSI Zmodem FULL ONE.SCR\rTwo 5550002 2400,n,8,1 ANSI Zmodem FULL \r");
    EXPECT_EQ(printout(withCount(file, 7)).find('\n'), std::string::npos);
    EXPECT_EQ(printout(withCount(file, 7)), printout(file)) << "a count beyond the file prints what is there";
}

class PhoneFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char d[] = "/tmp/orvane-phone-XXXXXX";
        ASSERT_NE(mkdtemp(d), nullptr);
        dir = d;
        path = dir + "/ORVPHONE.PHN";
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir, path;
};

TEST_F(PhoneFileTest, StoredWholeAndLoadedAgain) {
    std::string file = directoryOf(2);
    ASSERT_TRUE(storeDirectory(path, file));
    std::string back;
    ASSERT_TRUE(loadDirectory(path, &back));
    EXPECT_EQ(back, file);
    EXPECT_NE(access((path + ".new").c_str(), F_OK), 0) << "no work file left";
    EXPECT_FALSE(loadDirectory(dir + "/missing", &back));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(PhoneFileTest, ALinkInTheWorkFilesPlaceIsNotWrittenThrough) {
    std::string target = dir + "/elsewhere";
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), (path + ".new").c_str()), 0);
    ASSERT_TRUE(storeDirectory(path, directoryOf(1)));
    std::ifstream in(target);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep");
    std::string back;
    ASSERT_TRUE(loadDirectory(path, &back));
    EXPECT_EQ(back, directoryOf(1));
}

TEST_F(PhoneFileTest, AFailedWriteLeavesTheOldDirectory) {
    std::string old = directoryOf(2);
    ASSERT_TRUE(storeDirectory(path, old));
    // The work file cannot be made: a directory stands in its place.
    ASSERT_EQ(mkdir((path + ".new").c_str(), 0755), 0);
    EXPECT_FALSE(storeDirectory(path, directoryOf(3)));
    std::string back;
    ASSERT_TRUE(loadDirectory(path, &back));
    EXPECT_EQ(back, old);
}

}  // namespace
