#include "bplus_packet.h"

#include "common/checksums.h"

namespace orv::xfer::bplus {

Masks Masks::defaults() {
    Masks m;
    for (uint8_t c : {kEtx, kEnq, kDle, kXon, kXoff, kNak}) m.low[c] = true;
    return m;
}

uint8_t bChecksumUpdate(uint8_t sum, uint8_t c) {
    unsigned s = static_cast<unsigned>(sum) << 1;
    if (s > 255) s = (s & 0xFF) | 1;
    s += c;
    if (s > 255) s = (s & 0xFF) + 1;
    return static_cast<uint8_t>(s);
}

void quoteChar(uint8_t c, const Masks& masks, int level, bool highQuoting, std::string& out) {
    bool all = level == kQuoteAll;
    if (c < 0x20 && (all || masks.low[c])) {
        out += static_cast<char>(kDle);
        out += static_cast<char>(c + 0x40);
    } else if (c >= 0x80 && c <= 0x9F && (all || (highQuoting && masks.high[c - 0x80]))) {
        out += static_cast<char>(kDle);
        out += static_cast<char>(c - 0x20);
    } else {
        out += static_cast<char>(c);
    }
}

std::string framePacket(int seq, const std::string& data, bool crc, const Masks& masks, int level, bool highQuoting) {
    std::string out{static_cast<char>(kDle), 'B'};
    uint8_t digit = static_cast<uint8_t>('0' + seq);
    out += static_cast<char>(digit);
    uint8_t sum = bChecksumUpdate(0, digit);
    uint16_t reg = crc16Step(kBCrcStart, digit);
    for (unsigned char c : data) {
        quoteChar(c, masks, level, highQuoting, out);
        sum = bChecksumUpdate(sum, c);
        reg = crc16Step(reg, c);
    }
    out += static_cast<char>(kEtx);
    sum = bChecksumUpdate(sum, kEtx);
    reg = crc16Step(reg, kEtx);
    if (crc) {
        quoteChar(static_cast<uint8_t>(reg >> 8), masks, level, highQuoting, out);
        quoteChar(static_cast<uint8_t>(reg & 0xFF), masks, level, highQuoting, out);
    } else {
        quoteChar(sum, masks, level, highQuoting, out);
    }
    return out;
}

}  // namespace orv::xfer::bplus
