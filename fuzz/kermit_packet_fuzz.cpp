// The Kermit receiver fed whatever the line brings: packets with fixed-up checks mixed
// with raw bytes, so the fuzzer reaches the states past the block check. The receiver
// must end (complete or abort) without reading or writing out of bounds.
#include <cstdint>
#include <cstring>
#include <string>

#include "protocols/kermit.h"
#include "protocols/kermit_packet.h"

using namespace orv::xfer;

namespace {

struct Feed {
    std::string wire;
    size_t at = 0;
    uint32_t now = 0;
};

// Turns the input into a line: a byte below 0x20 that starts a chunk makes the next
// bytes one packet of that many data characters (type and sequence from the chunk),
// built with a correct check; anything else goes on the line as it is.
std::string lineFrom(const uint8_t* data, size_t size) {
    std::string wire;
    kermit::Params plain;
    size_t i = 0;
    while (i < size) {
        if (data[i] < 0x20 && i + 3 <= size) {
            size_t length = data[i] % (kermit::kMaxData + 1);
            int seq = data[i + 1] & 63;
            char type = "SFDZBEYNX"[data[i + 2] % 9];
            i += 3;
            size_t take = length < size - i ? length : size - i;
            wire += kermit::buildPacket(plain, seq, type, std::string(reinterpret_cast<const char*>(data + i), take));
            i += take;
        } else {
            wire += static_cast<char>(data[i++]);
        }
    }
    return wire;
}

XferServices servicesFor(Feed& feed) {
    XferServices s;
    s.line.context = &feed;
    s.reports.context = &feed;
    s.line.readByte = [](void* c, uint16_t timeout) {
        Feed& f = *static_cast<Feed*>(c);
        if (f.at >= f.wire.size()) {
            f.now += timeout;
            return -1;
        }
        return static_cast<int>(static_cast<uint8_t>(f.wire[f.at++]));
    };
    s.line.sendByte = [](void*, uint16_t) { return 1; };
    s.line.ticks = [](void* c) { return static_cast<Feed*>(c)->now; };
    s.reports.fileStartsReceive = [](void*, char*, char* dest) { std::strcpy(dest, "/dev/null"); };
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Feed feed;
    feed.wire = lineFrom(data, size);
    XferServices s = servicesFor(feed);
    kermitReceive(s);
    feed.at = 0;
    kermit::LineInput in(s);
    kermit::readPacket(in, 3000);
    return 0;
}
