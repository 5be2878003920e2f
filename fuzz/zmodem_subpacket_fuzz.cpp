// The ZMODEM subpacket reader. The input's first byte picks the check (CRC-16 or
// CRC-32), the end, the buffer length and whether the rest goes on the line as it is or
// as a subpacket written by our own writer (the check then right, so the reader takes it
// and must give back exactly the data); a second subpacket reading follows either way.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "protocols/zmodem_link.h"
#include "support/memory_line.h"

using namespace orv::xfer::zmodem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool crc32 = data[0] & 1;
    const uint8_t end = static_cast<uint8_t>(kZcrce + ((data[0] >> 1) & 3));
    const bool raw = data[0] & 8;
    static const int kCapacities[] = {0, 1, 32, 1024, kDataBufferLength, 100, 1023, 2048};
    const int capacity = kCapacities[(data[0] >> 4) & 7];
    const uint8_t* payload = data + 2;
    const int length = static_cast<int>(std::min<size_t>(size - 2, kDataBufferLength));

    orvtest::MemoryLine line;
    if (raw) {
        line.input.assign(reinterpret_cast<const char*>(payload), size - 2);
    } else {
        orvtest::MemoryLine writer;
        orv::xfer::XferServices ws = writer.services();
        auto w = std::make_unique<Link>();
        w->services = &ws;
        w->sendCrc32 = crc32;
        sendSubpacket(*w, payload, length, end);
        flushOut(*w);
        line.input = writer.output + std::string(reinterpret_cast<const char*>(payload), size - 2);
    }
    line.chunk = 1 + (data[1] & 31);
    orv::xfer::XferServices rs = line.services();
    auto r = std::make_unique<Link>();
    r->services = &rs;
    r->receiveCrc32 = crc32;
    static uint8_t buffer[kDataBufferLength];
    int got = readSubpacket(*r, buffer, capacity);
    if (got >= kZcrce && got <= kZcrcw && r->rxLength > capacity) __builtin_trap();
    if (!raw && length <= capacity) {
        if (got != end || r->rxLength != length || std::memcmp(buffer, payload, length) != 0) __builtin_trap();
    }
    readSubpacket(*r, buffer, capacity);
    return 0;
}
