#include "protocols/zmodem_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/checksums.h"

namespace orv::xfer::zmodem {

namespace {

bool writeAll(int fd, const uint8_t* data, int count) {
    while (count > 0) {
        ssize_t n = write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<int>(n);
    }
    return true;
}

ssize_t readSome(int fd, uint8_t* data, size_t count, off_t offset) {
    for (;;) {
        ssize_t n = pread(fd, data, count, offset);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

}  // namespace

bool openForReading(FileReader& file, const char* path) {
    file.fd = open(path, O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return false;
    struct stat st {};
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        closeFile(file);
        return false;
    }
    file.size = static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
    file.modified = static_cast<uint32_t>(st.st_mtime);
    file.bufferStart = 0;
    file.bufferFill = file.bufferPos = 0;
    return true;
}

int readFromFile(FileReader& file, uint8_t* data, int count) {
    int done = 0;
    while (done < count) {
        if (file.bufferPos == file.bufferFill) {
            file.bufferStart += file.bufferFill;
            file.bufferPos = file.bufferFill = 0;
            ssize_t n = readSome(file.fd, file.buffer, sizeof file.buffer, file.bufferStart);
            if (n <= 0) break;
            file.bufferFill = static_cast<int>(n);
        }
        int n = std::min(count - done, file.bufferFill - file.bufferPos);
        std::memcpy(data + done, file.buffer + file.bufferPos, n);
        file.bufferPos += n;
        done += n;
    }
    return done;
}

bool seekFile(FileReader& file, uint32_t position) {
    if (position > file.size) return false;
    if (position >= file.bufferStart && position <= file.bufferStart + file.bufferFill) {
        file.bufferPos = static_cast<int>(position - file.bufferStart);
    } else {
        file.bufferStart = position;
        file.bufferFill = file.bufferPos = 0;
    }
    return true;
}

uint32_t fileCrc32(FileReader& file, uint32_t count) {
    if (count == 0) count = file.size;
    uint32_t crc = 0xFFFFFFFFu;
    uint8_t block[8192];
    for (uint32_t offset = 0; offset < count;) {
        ssize_t n = readSome(file.fd, block, std::min<uint32_t>(sizeof block, count - offset), offset);
        if (n <= 0) break;
        crc = crc32UpdateBlock(crc, block, static_cast<size_t>(n));
        offset += static_cast<uint32_t>(n);
    }
    seekFile(file, 0);
    return ~crc;
}

void closeFile(FileReader& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
}

bool openForWriting(FileWriter& file, const char* path) {
    file.fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    file.failed = false;
    file.bufferFill = 0;
    return file.fd >= 0;
}

bool writeToFile(FileWriter& file, const uint8_t* data, int count) {
    if (file.failed) return false;
    if (file.bufferFill + count > static_cast<int>(sizeof file.buffer)) {
        if (!writeAll(file.fd, file.buffer, file.bufferFill)) file.failed = true;
        file.bufferFill = 0;
    }
    if (count > static_cast<int>(sizeof file.buffer)) {
        if (!writeAll(file.fd, data, count)) file.failed = true;
    } else if (!file.failed) {
        std::memcpy(file.buffer + file.bufferFill, data, count);
        file.bufferFill += count;
    }
    return !file.failed;
}

bool closeFile(FileWriter& file) {
    if (file.fd < 0) return false;
    if (!file.failed && !writeAll(file.fd, file.buffer, file.bufferFill)) file.failed = true;
    if (close(file.fd) != 0) file.failed = true;
    file.fd = -1;
    file.bufferFill = 0;
    return !file.failed;
}

}  // namespace orv::xfer::zmodem
