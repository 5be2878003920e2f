// The YMODEM header, block 0: the base name, a NUL, then "size mtime mode 0 0 0" with
// the size in decimal and the time and mode in octal; NUL to the end of 128 bytes.
#include "common/received_name.h"
#include "protocols/xymodem_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace orv::xfer::xy {
namespace {

// The part after the last backslash or colon (the names of the control), or slash (the
// paths of this system).
const char* baseName(const char* name) {
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == ':' || *p == '/') base = p + 1;
    return base;
}

}  // namespace

bool buildHeader(const char* path, const char* announcedName, uint8_t* block) {
    std::memset(block, 0, 128);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!ok) return false;
    char attributes[80];
    int attributesLength =
        std::snprintf(attributes, sizeof attributes, "%lld %llo %o 0 0 0", static_cast<long long>(st.st_size),
                      static_cast<unsigned long long>(st.st_mtime), static_cast<unsigned>(st.st_mode));
    const char* name = baseName(announcedName && *announcedName ? announcedName : path);
    // The name gives way so that the attributes always fit in the 128 bytes.
    size_t room = 128 - 1 - static_cast<size_t>(attributesLength) - 1;
    size_t nameLength = std::min(std::strlen(name), room);
    std::memcpy(block, name, nameLength);
    std::memcpy(block + nameLength + 1, attributes, static_cast<size_t>(attributesLength));
    return true;
}

long parseHeader(const uint8_t* block, int blockSize, char* name, int nameSize) {
    int length = 0;
    while (length < blockSize && block[length] != 0) ++length;
    fitReceivedName(reinterpret_cast<const char*>(block), static_cast<size_t>(length), name,
                    static_cast<size_t>(nameSize));
    if (length + 1 >= blockSize || block[length + 1] == 0) return -1;
    // The attributes, NUL-terminated within the block (the buffer has a NUL after it).
    char text[1025];
    int textLength = 0;
    for (int i = length + 1; i < blockSize && block[i] != 0 && textLength < 1024; ++i)
        text[textLength++] = static_cast<char>(block[i]);
    text[textLength] = '\0';
    long size = -1;
    unsigned long mtime = 0;
    unsigned mode = 0;
    if (std::sscanf(text, "%ld%lo%o", &size, &mtime, &mode) < 1) return -1;
    return size < 0 ? -1 : size;
}

}  // namespace orv::xfer::xy
