#include "frame/received_name.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace orv::xfer {

void plainFileName(const char* name, char* out, size_t size) {
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    std::string plain;
    for (const char* p = base; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != 0x7F) plain += static_cast<char>(c);
    }
    if (plain == "." || plain == "..") plain.clear();
    std::snprintf(out, size, "%s", plain.c_str());
}

bool nameExists(const char* name) {
    struct stat st;
    return lstat(name, &st) == 0;
}

bool freshFileName(const char* name, char* out, size_t size) {
    if (!nameExists(name)) {
        std::snprintf(out, size, "%s", name);
        return true;
    }
    std::string whole = name;
    size_t dot = whole.rfind('.');
    if (dot == 0 || dot == std::string::npos) dot = whole.size();
    std::string stem = whole.substr(0, dot), ext = whole.substr(dot);
    for (int n = 1; n <= 999; ++n) {
        std::string candidate = stem + "-" + std::to_string(n) + ext;
        if (candidate.size() >= size) candidate = stem.substr(0, size > ext.size() + 5 ? size - ext.size() - 5 : 0) +
                                                  "-" + std::to_string(n) + ext;
        if (!nameExists(candidate.c_str())) {
            std::snprintf(out, size, "%s", candidate.c_str());
            return true;
        }
    }
    return false;
}

}  // namespace orv::xfer
