// The _lopen family over POSIX descriptors. Every descriptor is close-on-exec so a
// started program inherits only what it is handed on purpose.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "orvplat/win.h"

namespace {

HFILE toHandle(int fd) {
    if (fd < 0) return HFILE_ERROR;
    if (fd > 32767) {  // cannot be named by a 16-bit file handle
        close(fd);
        return HFILE_ERROR;
    }
    return static_cast<HFILE>(fd);
}

// Sharing modes become advisory locks: exclusive sharing refuses a second opener.
// Denying write to others is a shared lock for a reader; a writer that denies
// writing to others must be alone, so it takes the lock exclusively, which also
// refuses a second writer (and, as on the classic system, a reader denying write).
bool applySharing(int fd, int16_t mode) {
    int share = mode & 0x70;
    bool writes = (mode & 3) != OF_READ;
    if (share == OF_SHARE_EXCLUSIVE) return flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (share == OF_SHARE_DENY_WRITE) return flock(fd, (writes ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
    return true;
}

}  // namespace

HFILE _lopen(const char* path, int16_t mode) {
    if (!path) return HFILE_ERROR;
    int access = O_RDONLY;
    if ((mode & 3) == OF_WRITE) access = O_WRONLY;
    if ((mode & 3) == OF_READWRITE) access = O_RDWR;
    int fd = open(path, access | O_CLOEXEC);
    if (fd < 0) return HFILE_ERROR;
    if (!applySharing(fd, mode)) {
        close(fd);
        return HFILE_ERROR;
    }
    return toHandle(fd);
}

HFILE _lcreat(const char* path, int16_t) {
    if (!path) return HFILE_ERROR;
    return toHandle(open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
}

UINT _lread(HFILE file, void* buffer, UINT count) {
    if (file < 0 || !buffer) return static_cast<UINT>(HFILE_ERROR);
    ssize_t n;
    do n = read(file, buffer, count);
    while (n < 0 && errno == EINTR);
    return n < 0 ? static_cast<UINT>(HFILE_ERROR) : static_cast<UINT>(n);
}

UINT _lwrite(HFILE file, const void* buffer, UINT count) {
    if (file < 0 || (!buffer && count)) return static_cast<UINT>(HFILE_ERROR);
    const char* p = static_cast<const char*>(buffer);
    UINT done = 0;
    while (done < count) {
        ssize_t n = write(file, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done ? done : static_cast<UINT>(HFILE_ERROR);
        done = static_cast<UINT>(done + n);
    }
    return done;
}

LONG _llseek(HFILE file, LONG offset, int16_t origin) {
    if (file < 0) return -1;
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    off_t r = lseek(file, offset, whence);
    return r < 0 || r > INT32_MAX ? -1 : static_cast<LONG>(r);
}

HFILE _lclose(HFILE file) {
    if (file < 0) return HFILE_ERROR;
    return close(file) == 0 ? 0 : HFILE_ERROR;
}
