#include "common/checksums.h"

namespace orv::xfer {

uint16_t crc16UpdateBlock(uint16_t crc, const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) crc = crc16Update(crc, data[i]);
    return crc;
}

uint16_t crc16(const uint8_t* data, size_t count, uint16_t start) {
    // Feeding two zero bytes first moves the start into the direct form, where each data
    // byte enters at the top of the register and the trailing zeros are no longer needed.
    return crc16StepBlock(crc16Update(crc16Update(start, 0), 0), data, count);
}

namespace {

// Slicing by eight: table k holds what table 0 leaves after k further zero bytes, so
// eight bytes take one step of eight look-ups. The first table is the one of the
// byte-at-a-time step, and the result is the same.
struct Crc32Slices {
    uint32_t t[8][256];
    Crc32Slices() {
        for (int i = 0; i < 256; ++i) t[0][i] = kCrc32Table[i];
        for (int k = 1; k < 8; ++k)
            for (int i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ kCrc32Table[t[k - 1][i] & 0xFFu];
    }
};
const Crc32Slices kSlices;

uint32_t load32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

uint32_t crc32UpdateBlock(uint32_t crc, const uint8_t* data, size_t count) {
    const auto& t = kSlices.t;
    for (; count >= 8; data += 8, count -= 8) {
        uint32_t lo = crc ^ load32(data);
        uint32_t hi = load32(data + 4);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
              t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (size_t i = 0; i < count; ++i) crc = crc32Update(crc, data[i]);
    return crc;
}

uint32_t crc32(const uint8_t* data, size_t count) { return ~crc32UpdateBlock(0xFFFFFFFFu, data, count); }

uint8_t checksum8(const uint8_t* data, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) sum += data[i];
    return static_cast<uint8_t>(sum);
}

}  // namespace orv::xfer
