// The engine's file operations over POSIX.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bplus.h"

namespace orv::xfer {
namespace {

int openRead(void*, const char* name) { return ::open(name, O_RDONLY | O_CLOEXEC); }

// Others may read the file while it grows, but not write it.
int lockedForWriting(int fd) {
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int createWrite(void*, const char* name, bool* existed) {
    int fd = ::open(name, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    *existed = fd >= 0;
    if (fd < 0) fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    return lockedForWriting(fd);
}

int recreate(void*, const char* name) {
    return lockedForWriting(::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
}

long readFile(void*, int fd, uint8_t* buffer, long count) {
    return static_cast<long>(::read(fd, buffer, static_cast<size_t>(count)));
}

long writeFile(void*, int fd, const uint8_t* data, long count) {
    long done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, data + done, static_cast<size_t>(count - done));
        if (n <= 0) return done;
        done += n;
    }
    return done;
}

long seekEnd(void*, int fd) { return static_cast<long>(::lseek(fd, 0, SEEK_END)); }

long sizeOf(void*, int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

void closeFile(void*, int fd) { ::close(fd); }

bool exists(void*, const char* name) { return bplusNameExists(name); }
bool ownPartial(void*, const char* name) { return bplusOwnPartial(name); }
void markPartial(void*, const char* name) { bplusMarkPartial(name); }
void clearPartial(void*, const char* name) { bplusClearPartial(name); }

}  // namespace

const BPlusFiles& systemFiles() {
    static const BPlusFiles files{nullptr, openRead,  createWrite, recreate,   readFile,    writeFile,   seekEnd,
                                  sizeOf,  closeFile, exists,      ownPartial, markPartial, clearPartial};
    return files;
}

}  // namespace orv::xfer
