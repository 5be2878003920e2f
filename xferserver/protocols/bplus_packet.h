// B+ packets on the line: DLE "B", a sequence digit, DLE-quoted data, ETX, and the B
// checksum or a CRC-16; the quoting masks; the checks.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/checksums.h"

namespace orv::xfer::bplus {

inline constexpr uint8_t kEtx = 0x03;
inline constexpr uint8_t kEnq = 0x05;
inline constexpr uint8_t kDle = 0x10;
inline constexpr uint8_t kXon = 0x11;
inline constexpr uint8_t kXoff = 0x13;
inline constexpr uint8_t kNak = 0x15;

inline constexpr int kQuoteNormal = 4;  // only masked characters are quoted
inline constexpr int kQuoteAll = 3;     // every control character, while our "+" goes out

// Which characters are quoted: one flag for each of 0x00..0x1F and of 0x80..0x9F.
struct Masks {
    std::array<bool, 32> low{};
    std::array<bool, 32> high{};
    static Masks defaults();  // ETX, ENQ, DLE, XON, XOFF, NAK
};

// The B checksum: shift left with the carry folded back, then add with end-around carry.
uint8_t bChecksumUpdate(uint8_t sum, uint8_t c);
// The CRC is the shared CRC-16 step, crc16Step, from kBCrcStart.
inline constexpr uint16_t kBCrcStart = 0xFFFF;

// Appends c as it goes on the line. highQuoting allows the 0x80..0x9F kind (at level 3
// always, otherwise once our own parameters have been sent).
void quoteChar(uint8_t c, const Masks& masks, int level, bool highQuoting, std::string& out);
// The character a DLE-quoted c stands for.
inline uint8_t unquote(uint8_t c) { return static_cast<uint8_t>(((c > 0x5F) ? c + 0x80 : c) & 0x9F); }

// The whole packet as it goes out: DLE "B" digit, data, ETX, check.
std::string framePacket(int seq, const std::string& data, bool crc, const Masks& masks, int level, bool highQuoting);

}  // namespace orv::xfer::bplus
