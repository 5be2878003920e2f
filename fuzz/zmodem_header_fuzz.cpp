// The ZMODEM header search and reader. The input's first byte picks the header kind and
// a garbage lead-in; the next five bytes are the header's type and four bytes, written
// by our own writer so that the check is right and the reader gets past it; the rest
// follows on the line as it is, and every header found in it is read as well.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "protocols/zmodem_link.h"
#include "support/memory_line.h"

using namespace orv::xfer::zmodem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const int kind = data[0] & 3;  // 0 hex, 1 binary CRC-16, 2 binary CRC-32, 3 none
    size_t lead = std::min<size_t>(data[0] >> 2, size - 6);
    orvtest::MemoryLine writer;
    orv::xfer::XferServices ws = writer.services();
    auto w = std::make_unique<Link>();
    w->services = &ws;
    w->sendCrc32 = kind == 2;
    const uint8_t* header = data + 1;
    if (kind == 0) sendHexHeader(*w, header[0], header + 1);
    if (kind == 1 || kind == 2) sendBinaryHeader(*w, header[0], header + 1);
    flushOut(*w);

    orvtest::MemoryLine line;
    line.input.assign(reinterpret_cast<const char*>(data + 6), lead);
    line.input += writer.output;
    line.input.append(reinterpret_cast<const char*>(data + 6 + lead), size - 6 - lead);
    line.chunk = 1 + (data[1] & 15);
    line.speed = static_cast<uint16_t>(300 + data[2] * 75);
    orv::xfer::XferServices rs = line.services();
    auto r = std::make_unique<Link>();
    r->services = &rs;
    for (int i = 0; i < 64; ++i) {
        int got = readHeader(*r);
        if (got == kTimeout) break;
        if (got < kTimeout || got > 255) __builtin_trap();
        if (i == 0 && kind != 3 && lead == 0 && got != header[0]) __builtin_trap();  // a written header reads back
    }
    return 0;
}
