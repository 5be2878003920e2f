#include "common/received_name.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace orv::xfer {
namespace {

// Shortened to fewer than size characters by cutting the stem, so that the extension
// (which says what the file is) stays.
std::string shortened(const std::string& name, size_t size) {
    if (size == 0) return "";
    if (name.size() < size) return name;
    size_t dot = name.rfind('.');
    bool keepsExtension = dot != std::string::npos && dot > 0 && name.size() - dot < size / 2;
    std::string ext = keepsExtension ? name.substr(dot) : "";
    return name.substr(0, size - 1 - ext.size()) + ext;
}

const char* lastPart(const char* name) {
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

}  // namespace

void fitReceivedName(const char* name, size_t length, char* out, size_t size) {
    if (size == 0) return;
    std::string whole(name, strnlen(name, length));
    if (whole.size() >= size) whole = shortened(lastPart(whole.c_str()), size);
    std::snprintf(out, size, "%s", whole.c_str());
}

void plainFileName(const char* name, char* out, size_t size) {
    std::string plain;
    for (const char* p = lastPart(name); *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != 0x7F) plain += static_cast<char>(c);
    }
    if (plain == "." || plain == "..") plain.clear();
    std::snprintf(out, size, "%s", shortened(plain, size).c_str());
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
        if (candidate.size() >= size)
            candidate =
                stem.substr(0, size > ext.size() + 5 ? size - ext.size() - 5 : 0) + "-" + std::to_string(n) + ext;
        if (!nameExists(candidate.c_str())) {
            std::snprintf(out, size, "%s", candidate.c_str());
            return true;
        }
    }
    return false;
}

}  // namespace orv::xfer
