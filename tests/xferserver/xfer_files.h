// Scratch directories and files of known random content for transfer tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace orvtest {

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvxfer-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string randomBytes(size_t size, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    return data;
}

inline void writeBytes(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// XMODEM keeps the padding: the original followed by SUB up to a whole 128-byte block.
inline bool equalUpToPadding(const std::string& original, const std::string& received) {
    if (received.size() < original.size() || received.compare(0, original.size(), original) != 0) return false;
    if (received.size() - original.size() >= 1024) return false;
    for (size_t i = original.size(); i < received.size(); ++i)
        if (received[i] != '\x1a') return false;
    return true;
}

}  // namespace orvtest
