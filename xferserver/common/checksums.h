// The checksums the transfer protocols share.
//
// CRC-16: polynomial 0x1021, most significant bit first, one 256-entry table (entry i is
// the remainder of i in the top byte: 0x0000, 0x1021, 0x2042, ...). crc16Update is the
// register step of the protocols: crc = (crc << 8) ^ table[crc >> 8] ^ byte. A sender
// updates over the data and then over two zero bytes to get the check value and sends it
// high byte first; a receiver that updates over the data and the two received check bytes
// is left with 0 when the data is intact. XMODEM, YMODEM and ZMODEM start at 0 (the
// result is CRC-16/XMODEM); B+ starts at 0xFFFF.
//
// crc16Step is the direct form of the same register, the one every protocol computes on the
// line: the byte enters at the top, so no trailing zeros are needed, and from 0 it leaves
// the check value itself. B+ runs it from 0xFFFF (CRC-16/CCITT-FALSE). crc16 gives the
// check value in one call this way, so a 1024-byte block costs 1024 steps.
//
// CRC-32: the reflected polynomial 0xEDB88320 of ZIP and Ethernet. crc32Update is the
// register step, crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8); the caller chooses the
// start value and whether to complement the result. crc32 is the ZIP form: start
// 0xFFFFFFFF, complemented.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orv::xfer {

constexpr std::array<uint16_t, 256> makeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1;
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}

constexpr std::array<uint32_t, 256> makeCrc32Table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        table[i] = crc;
    }
    return table;
}

inline constexpr std::array<uint16_t, 256> kCrc16Table = makeCrc16Table();
inline constexpr std::array<uint32_t, 256> kCrc32Table = makeCrc32Table();

inline constexpr uint16_t kCrc16StartXmodem = 0x0000;
inline constexpr uint16_t kCrc16StartBplus = 0xFFFF;

inline uint16_t crc16Update(uint16_t crc, uint8_t byte) {
    return static_cast<uint16_t>((crc << 8) ^ kCrc16Table[crc >> 8] ^ byte);
}
uint16_t crc16UpdateBlock(uint16_t crc, const uint8_t* data, size_t count);

inline uint16_t crc16Step(uint16_t crc, uint8_t byte) {
    return static_cast<uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ byte) & 0xFFu]);
}
inline uint16_t crc16StepBlock(uint16_t crc, const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) crc = crc16Step(crc, data[i]);
    return crc;
}

// The check value of data from `start`: what crc16UpdateBlock leaves after the data and
// two zero bytes.
uint16_t crc16(const uint8_t* data, size_t count, uint16_t start = kCrc16StartXmodem);

inline uint32_t crc32Update(uint32_t crc, uint8_t byte) { return kCrc32Table[(crc ^ byte) & 0xFFu] ^ (crc >> 8); }
uint32_t crc32UpdateBlock(uint32_t crc, const uint8_t* data, size_t count);
uint32_t crc32(const uint8_t* data, size_t count);

// XMODEM's checksum: the low 8 bits of the sum of the data bytes.
uint8_t checksum8(const uint8_t* data, size_t count);

}  // namespace orv::xfer
