// File names announced by a remote sender, and the file record as it crosses between
// the programs: whatever arrives, the name used is a plain one inside the directory.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/received_name.h"
#include "record_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name(reinterpret_cast<const char*>(data), size > 300 ? 300 : size);
    char plain[orv::xfer::kFileNameBuffer];
    orv::xfer::plainFileName(name.c_str(), plain, sizeof plain);
    size_t n = std::strlen(plain);
    if (n >= sizeof plain) std::abort();
    if (std::strcmp(plain, ".") == 0 || std::strcmp(plain, "..") == 0) std::abort();
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(plain[i]);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) std::abort();
    }
    // A name fitted to a buffer of any size stays inside it and keeps a short extension.
    char fitted[orv::xfer::kFileNameBuffer];
    size_t room = 1 + size % sizeof fitted;
    orv::xfer::fitReceivedName(name.c_str(), name.size(), fitted, room);
    if (strnlen(fitted, sizeof fitted) >= room) std::abort();
    char source[orv::xfer::kFileNameBuffer] = "s", dest[orv::xfer::kFileNameBuffer] = "d";
    orv::xfer::TransferFileRecord record{orv::xfer::kFileRecordTag, source, dest};
    if (orv::xfer::unpackRecordNames(data, size, &record) &&
        (strnlen(source, sizeof source) == sizeof source || strnlen(dest, sizeof dest) == sizeof dest))
        std::abort();
    return 0;
}
