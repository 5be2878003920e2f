// The side record of a B+ download that is still partial: a hidden file beside it,
// ".NAME.bpart", holding the identity of the file as this program left it (device,
// inode, size and change time, which any later write or replacement moves). Only a
// file that the record still describes is resumed without the user naming it, so a
// foreign file that merely has the host's name is never appended to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bplus.h"

namespace orv::xfer {
namespace {

constexpr const char* kRecordTag = "orvane-bplus-partial";

std::string recordPath(const std::string& name) {
    size_t slash = name.find_last_of('/');
    std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    return dir + "." + base + ".bpart";
}

std::string identity(const struct stat& st) {
    return std::string(kRecordTag) + " " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
           std::to_string(st.st_size) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec) + "\n";
}

}  // namespace

bool bplusNameExists(const char* name) {
    struct stat st {};
    return ::lstat(name, &st) == 0;
}

bool bplusOwnPartial(const char* name) {
    struct stat file {};
    if (::lstat(name, &file) != 0 || !S_ISREG(file.st_mode)) return false;
    int fd = ::open(recordPath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char text[128];
    ssize_t n = ::read(fd, text, sizeof text);
    struct stat record {};
    bool plain = ::fstat(fd, &record) == 0 && S_ISREG(record.st_mode);
    ::close(fd);
    return plain && n > 0 && std::string(text, static_cast<size_t>(n)) == identity(file);
}

// Written in place (made at the start of a download, while there is room for it), and
// never through a link planted under its name.
void bplusMarkPartial(const char* name) {
    struct stat file {};
    bool present = ::lstat(name, &file) == 0 && S_ISREG(file.st_mode);
    std::string path = recordPath(name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    struct stat record {};
    if (::fstat(fd, &record) != 0 || !S_ISREG(record.st_mode) || record.st_nlink != 1) {
        ::close(fd);
        return;
    }
    std::string text = present ? identity(file) : std::string();
    bool whole =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!whole) ::unlink(path.c_str());
}

void bplusClearPartial(const char* name) { ::unlink(recordPath(name).c_str()); }

}  // namespace orv::xfer
