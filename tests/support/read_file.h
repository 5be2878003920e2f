// Files for tests: a whole file's bytes, for tests that compare what was written
// exactly, and files of a test's own under /tmp.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace orvtest {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A new file named after tag holding content: its path, empty when it could not be made.
inline std::string makeTempFile(const std::string& tag, const std::string& content = {}) {
    std::string path = "/tmp/orvane-" + tag + "-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0) return {};
    bool whole = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    close(fd);
    if (!whole) {
        unlink(path.c_str());
        return {};
    }
    return path;
}

}  // namespace orvtest
