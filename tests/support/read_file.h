// A whole file's bytes, for tests that compare what was written exactly.
#pragma once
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

}  // namespace orvtest
