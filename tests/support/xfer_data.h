// The file sets that transfer tests send: named sets of files with seeded contents that
// hold every byte value (the escaped ones, "@" CR) or plain text.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fd_xfer.h"

namespace orvtest {

struct TestFile {
    std::string path;       // relative to the directory the set was made in
    std::string plainName;  // the name it arrives under
    std::string bytes;
};

inline std::string seededBytes(size_t count, uint64_t seed) {
    std::string s(count, '\0');
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

inline std::string seededText(size_t count, uint64_t seed) {
    static const char* words[] = {"modem", "line",      "carrier",  "the", "a",    "bulletin",
                                  "board", "user@host", "transfer", "of",  "file", "and"};
    std::string s;
    uint64_t x = seed + 7;
    while (s.size() < count) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        s += words[(x >> 33) % 12];
        s += ((x >> 20) % 9 == 0) ? "\r\n" : " ";
    }
    s.resize(count);
    return s;
}

inline std::vector<TestFile> fileSetSpec(const std::string& set) {
    if (set == "one") return {{"one.bin", "one.bin", seededBytes(100000, 1)}};
    if (set == "batch")
        return {{"b1.bin", "b1.bin", seededBytes(1, 2)},
                {"b2.bin", "b2.bin", seededBytes(1023, 3)},
                {"b3.bin", "b3.bin", seededBytes(1024, 4)},
                {"b4.bin", "b4.bin", seededBytes(1025, 5)},
                {"b5.txt", "b5.txt", seededText(70000, 6)}};
    if (set == "empty") return {{"empty.dat", "empty.dat", ""}};
    if (set == "big") return {{"big.bin", "big.bin", seededBytes(16u << 20, 7)}};
    if (set == "blanks")
        return {{"a name with blanks.txt", "a name with blanks.txt", seededText(5000, 8)},
                {"two  blanks .bin", "two  blanks .bin", seededBytes(3000, 9)}};
    if (set == "directory") return {{"sub/inner.bin", "inner.bin", seededBytes(20000, 10)}};
    return {};
}

// Writes the set under dir (with its subdirectories) and returns it.
inline std::vector<TestFile> makeFileSet(const std::string& set, const std::string& dir) {
    std::vector<TestFile> files = fileSetSpec(set);
    for (const TestFile& f : files) {
        size_t slash = f.path.find('/');
        if (slash != std::string::npos) mkdir((dir + "/" + f.path.substr(0, slash)).c_str(), 0755);
        writeFileBytes(dir + "/" + f.path, f.bytes);
    }
    return files;
}

}  // namespace orvtest
