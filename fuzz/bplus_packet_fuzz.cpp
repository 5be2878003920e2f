// The B+ engine fed whatever the line brings: packets with correct checks built from
// the input, mixed with raw bytes, acknowledgements, NAK and ENQ. The engine must end
// without reading or writing out of bounds, touching only the in-memory file.
#include <cstdint>
#include <cstring>
#include <string>

#include "protocols/bplus.h"
#include "protocols/bplus_packet.h"

using namespace orv::xfer;

namespace {

struct Feed {
    std::string wire;
    size_t at = 0;
    std::string file;  // the one file the engine may read or write
    size_t position = 0;
};

std::string lineFrom(const uint8_t* data, size_t size) {
    std::string wire;
    size_t i = 0;
    int seq = 1;
    bool crc = false;
    while (i < size) {
        uint8_t op = data[i++];
        if (op < 0x08 && i + 1 < size) {
            // A packet of the next n bytes, with a correct check.
            size_t n = data[i++] % 64;
            size_t take = n < size - i ? n : size - i;
            std::string body(reinterpret_cast<const char*>(data + i), take);
            i += take;
            if (op == 1) body.insert(0, "N");
            if (op == 2) body.insert(0, "TD");
            if (op == 3) body.insert(0, "TU");
            if (op == 4) crc = !crc;  // the check the engine may have negotiated
            std::string f = bplus::framePacket(seq, body, crc, bplus::Masks::defaults(), bplus::kQuoteNormal, false);
            wire += wire.empty() ? f.substr(2) : f;
            seq = (seq + 1) % 10;
        } else {
            wire += static_cast<char>(op);
        }
    }
    return wire;
}

XferServices servicesFor(Feed& feed) {
    XferServices s;
    s.line.context = &feed;
    s.reports.context = &feed;
    s.line.readByte = [](void* c, uint16_t) {
        Feed& f = *static_cast<Feed*>(c);
        return f.at < f.wire.size() ? static_cast<int>(static_cast<uint8_t>(f.wire[f.at++])) : -1;
    };
    s.line.sendByte = [](void*, uint16_t) { return 1; };
    return s;
}

BPlusFiles memoryFiles(Feed& feed) {
    BPlusFiles f;
    f.context = &feed;
    f.openRead = [](void* c, const char*) {
        static_cast<Feed*>(c)->position = 0;
        return 3;
    };
    f.createWrite = [](void* c, const char*, bool* existed) {
        *existed = !static_cast<Feed*>(c)->file.empty();
        static_cast<Feed*>(c)->position = 0;
        return 3;
    };
    f.recreate = [](void* c, const char*) {
        static_cast<Feed*>(c)->file.clear();
        return 3;
    };
    f.read = [](void* c, int, uint8_t* buffer, long count) {
        Feed& fd = *static_cast<Feed*>(c);
        long n = static_cast<long>(std::min<size_t>(static_cast<size_t>(count), fd.file.size() - fd.position));
        std::memcpy(buffer, fd.file.data() + fd.position, static_cast<size_t>(n));
        fd.position += static_cast<size_t>(n);
        return n;
    };
    f.write = [](void* c, int, const uint8_t* data, long count) {
        Feed& fd = *static_cast<Feed*>(c);
        if (fd.file.size() < 1 << 20) fd.file.append(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
        return count;
    };
    f.seekEnd = [](void* c, int) {
        Feed& fd = *static_cast<Feed*>(c);
        fd.position = fd.file.size();
        return static_cast<long>(fd.position);
    };
    f.size = [](void* c, int) { return static_cast<long>(static_cast<Feed*>(c)->file.size()); };
    f.close = [](void*, int) {};
    f.exists = [](void* c, const char*) { return !static_cast<Feed*>(c)->file.empty(); };
    f.ownPartial = [](void* c, const char*) { return !static_cast<Feed*>(c)->file.empty(); };  // resume is reached
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Feed feed;
    feed.wire = lineFrom(data, size);
    feed.file = "existing";
    XferServices s = servicesFor(feed);
    BPlusFiles files = memoryFiles(feed);
    bplusTransfer(s, files);
    return 0;
}
