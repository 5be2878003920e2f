// Profile files: bracketed sections of key=value lines. Sections and keys match
// ignoring case; every other line, comments and unknown keys included, is kept as it
// was. A write makes a new file beside the old one and renames it over it, so a
// reader (or a crash) never sees half a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../core/trim.h"
#include "orvplat/win.h"

namespace {

using orv::trimBlanks;

constexpr size_t kProfileMax = 1 << 20;  // larger files are not profiles
std::string profileDirectory;

std::string resolve(const char* file) {
    std::string name = file ? file : "";
    if (name.find('/') != std::string::npos || profileDirectory.empty()) return name;
    return profileDirectory + "/" + name;
}

bool sameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The file's lines; false when it cannot be read (a missing file reads as empty).
bool readLines(const std::string& path, std::vector<std::string>* lines) {
    // Not blocking: a FIFO in the file's place would hold the open until a writer came.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kProfileMax) {
        close(fd);
        errno = EINVAL;
        return false;
    }
    std::string text;
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 && text.size() < kProfileMax) text.append(buf, static_cast<size_t>(n));
    close(fd);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(line);
        start = end + 1;
    }
    return true;
}

bool isSection(const std::string& line, std::string* name) {
    std::string t = trimBlanks(line);
    if (t.size() < 2 || t.front() != '[') return false;
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    *name = trimBlanks(t.substr(1, close - 1));
    return true;
}

// The key of a key=value line, or false for any other line.
bool keyOf(const std::string& line, std::string* key, std::string* value) {
    std::string t = trimBlanks(line);
    if (t.empty() || t[0] == ';') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    *key = trimBlanks(t.substr(0, eq));
    if (value) *value = trimBlanks(t.substr(eq + 1));
    return true;
}

bool findValue(const char* section, const char* key, const char* file, std::string* value) {
    std::vector<std::string> lines;
    if (!section || !key || !readLines(resolve(file), &lines)) return false;
    bool inSection = false;
    for (const std::string& line : lines) {
        std::string name, k;
        if (isSection(line, &name)) {
            inSection = sameName(name, section);
        } else if (inSection && keyOf(line, &k, value) && sameName(k, key)) {
            if (value->size() >= 2 && value->front() == '"' && value->back() == '"')
                *value = value->substr(1, value->size() - 2);
            return true;
        }
    }
    return false;
}

bool writeWhole(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back(0);
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat old {};
    if (stat(path.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
    else fchmod(fd, 0644);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == text.size() && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && ok) ok = false, saved = errno;
    if (ok && rename(name.data(), path.c_str()) == 0) return true;
    if (ok) saved = errno;
    unlink(name.data());
    errno = saved;
    return false;
}

}  // namespace

void SetProfileDirectory(const char* dir) { profileDirectory = dir ? dir : ""; }

int16_t GetPrivateProfileInt(const char* section, const char* key, int16_t defaultValue, const char* file) {
    std::string value;
    if (!findValue(section, key, file, &value)) return defaultValue;
    char* end = nullptr;
    long n = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str()) return 0;  // a key without a number reads as 0
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(n)));
}

int16_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                int16_t size, const char* file) {
    if (!buffer || size <= 0) return 0;
    std::string value;
    if (!findValue(section, key, file, &value)) value = defaultValue ? defaultValue : "";
    size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, value.data(), n);
    buffer[n] = 0;
    return static_cast<int16_t>(n);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
    if (!section || !file) return FALSE;
    std::string path = resolve(file);
    std::vector<std::string> lines;
    if (!readLines(path, &lines)) return FALSE;
    // Where the section starts and ends, and the key's line within it.
    long sectionAt = -1, keyAt = -1, insertAt = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name, k;
        if (isSection(lines[i], &name)) {
            if (sectionAt >= 0 && insertAt < 0) insertAt = static_cast<long>(i);
            if (sameName(name, section) && sectionAt < 0) sectionAt = static_cast<long>(i);
        } else if (sectionAt >= 0 && insertAt < 0 && key && keyOf(lines[i], &k, nullptr) && sameName(k, key) &&
                   keyAt < 0) {
            keyAt = static_cast<long>(i);
        }
    }
    if (sectionAt >= 0 && insertAt < 0) insertAt = static_cast<long>(lines.size());
    if (!key) {  // deletes the whole section
        if (sectionAt < 0) return TRUE;
        lines.erase(lines.begin() + sectionAt, lines.begin() + insertAt);
        return writeWhole(path, lines);
    }
    if (!value) {  // deletes the key
        if (keyAt < 0) return TRUE;
        lines.erase(lines.begin() + keyAt);
        return writeWhole(path, lines);
    }
    std::string entry = std::string(key) + "=" + value;
    if (keyAt >= 0) {
        lines[static_cast<size_t>(keyAt)] = entry;
    } else if (sectionAt >= 0) {
        // After the section's last non-blank line, so a blank line between sections stays.
        long at = insertAt;
        while (at > sectionAt + 1 && trimBlanks(lines[static_cast<size_t>(at - 1)]).empty()) --at;
        lines.insert(lines.begin() + at, entry);
    } else {
        if (!lines.empty() && !trimBlanks(lines.back()).empty()) lines.push_back("");
        lines.push_back(std::string("[") + section + "]");
        lines.push_back(entry);
    }
    return writeWhole(path, lines);
}
