// Headers: hex (CRC-16), binary with CRC-16 and binary with CRC-32; writing them, and
// finding and checking them in the stream.
#include "common/checksums.h"
#include "protocols/zmodem_link.h"

namespace orv::xfer::zmodem {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr uint16_t kCanGapMs = 1000;  // a CAN run is one burst; a pause ends it

uint16_t crc16Of(const uint8_t* data, int count) { return crc16StepBlock(0, data, static_cast<size_t>(count)); }

void sendHexByte(Link& link, uint8_t b) {
    sendRaw(link, static_cast<uint8_t>(kHexDigits[b >> 4]));
    sendRaw(link, static_cast<uint8_t>(kHexDigits[b & 0x0F]));
}

// Parity stripped, XON and XOFF skipped: how the characters of a header's lead-in and of
// a hex header are read.
int readStripped(Link& link) {
    for (;;) {
        int c = readRaw(link, headerTimeoutMs(link));
        if (c == kTimeout) return kTimeout;
        c &= 0x7F;
        if (c != kXon && c != kXoff) return c;
    }
}

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int readHexHeader(Link& link) {
    uint8_t bytes[7];
    for (uint8_t& b : bytes) {
        int hi = readStripped(link);
        if (hi == kTimeout) return kTimeout;
        int lo = readStripped(link);
        if (lo == kTimeout) return kTimeout;
        if (hexValue(hi) < 0 || hexValue(lo) < 0) {
            sayMessage(link, "Bad Hex Header");
            return kError;
        }
        b = static_cast<uint8_t>(hexValue(hi) << 4 | hexValue(lo));
    }
    if ((bytes[5] << 8 | bytes[6]) != crc16Of(bytes, 5)) {
        sayMessage(link, "Bad Hex Header");
        return kError;
    }
    // The line end after a hex header: CR (or 0x8D) and the line feed behind it.
    int c = readRaw(link, headerTimeoutMs(link));
    if (c == 0x0D || c == 0x8D) readRaw(link, headerTimeoutMs(link));
    for (int i = 0; i < 4; ++i) link.rxHeader[i] = bytes[1 + i];
    link.receiveCrc32 = false;
    return bytes[0];
}

int readBinaryHeader(Link& link, bool withCrc32) {
    const int length = withCrc32 ? 9 : 7;
    uint8_t bytes[9];
    for (int i = 0; i < length; ++i) {
        int c = readEscaped(link);
        if (c == kTimeout) return kTimeout;
        if (c == kGotCan) return ZCAN;
        if (c < 0 || c > 0xFF) return kError;
        bytes[i] = static_cast<uint8_t>(c);
    }
    if (withCrc32) {
        uint32_t got = bytes[5] | bytes[6] << 8 | bytes[7] << 16 | static_cast<uint32_t>(bytes[8]) << 24;
        if (got != crc32(bytes, 5)) {
            sayMessage(link, "Bad CRC32 Header");
            return kError;
        }
    } else if ((bytes[5] << 8 | bytes[6]) != crc16Of(bytes, 5)) {
        sayMessage(link, "Bad CRC16 Header");
        return kError;
    }
    for (int i = 0; i < 4; ++i) link.rxHeader[i] = bytes[1 + i];
    link.receiveCrc32 = withCrc32;
    return bytes[0];
}

constexpr int kNotHeader = -100;

// After a ZPAD: further ZPADs, then ZDLE and the kind letter. Gives the header's result,
// or kNotHeader with c set to the character that does not fit.
int readLeadIn(Link& link, int& c) {
    do c = readStripped(link);
    while (c == kZpad);
    if (c != kZdle) return kNotHeader;
    c = readStripped(link);
    if (c == kHex) return readHexHeader(link);
    if (c == kBinary16 || c == kBinary32) return readBinaryHeader(link, c == kBinary32);
    return kNotHeader;
}

}  // namespace

void positionBytes(uint32_t position, uint8_t bytes[4]) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(position >> (8 * i));
}

uint32_t rxPosition(const Link& link) {
    return link.rxHeader[0] | link.rxHeader[1] << 8 | link.rxHeader[2] << 16 |
           static_cast<uint32_t>(link.rxHeader[3]) << 24;
}

void sendHexHeader(Link& link, int type, const uint8_t bytes[4]) {
    uint8_t frame[5] = {static_cast<uint8_t>(type), bytes[0], bytes[1], bytes[2], bytes[3]};
    sendRaw(link, kZpad);
    sendRaw(link, kZpad);
    sendRaw(link, kZdle);
    sendRaw(link, kHex);
    for (uint8_t b : frame) sendHexByte(link, b);
    uint16_t crc = crc16Of(frame, 5);
    sendHexByte(link, static_cast<uint8_t>(crc >> 8));
    sendHexByte(link, static_cast<uint8_t>(crc));
    sendRaw(link, 0x0D);
    sendRaw(link, 0x8A);
    // The XON frees a sender stopped by a stray XOFF; ZFIN and ZACK are answered before
    // anything else could be waiting.
    if (type != ZFIN && type != ZACK) sendRaw(link, kXon);
    // The far side waits for it now, even when our next read is served from what has
    // already arrived.
    flushOut(link);
}

void sendBinaryHeader(Link& link, int type, const uint8_t bytes[4]) {
    uint8_t frame[9] = {static_cast<uint8_t>(type), bytes[0], bytes[1], bytes[2], bytes[3]};
    if (type == ZDATA)
        for (int i = 0; i < 20; ++i) sendRaw(link, 0);
    sendRaw(link, kZpad);
    sendRaw(link, kZdle);
    if (link.sendCrc32) {
        sendRaw(link, kBinary32);
        uint32_t crc = crc32(frame, 5);
        for (int i = 0; i < 4; ++i) frame[5 + i] = static_cast<uint8_t>(crc >> (8 * i));
        sendEscaped(link, frame, 9);
    } else {
        sendRaw(link, kBinary16);
        uint16_t crc = crc16Of(frame, 5);
        frame[5] = static_cast<uint8_t>(crc >> 8);
        frame[6] = static_cast<uint8_t>(crc);
        sendEscaped(link, frame, 7);
    }
    if (type != ZDATA) drainOut(link);
}

int readHeader(Link& link) {
    int garbageLeft = garbageLimit(link.services->line.portSpeed);
    int cans = 0;
    int c = readRaw(link, headerTimeoutMs(link));
    for (;;) {
        if (c == kTimeout) return kTimeout;
        if (c == kCan) {
            // A run of CAN is the far side giving up; a lone one may be line noise.
            if (++cans >= 6) return ZCAN;
            c = readRaw(link, kCanGapMs);
            if (c == kTimeout) {
                c = readRaw(link, headerTimeoutMs(link));
                continue;
            }
            if (c == kCan) continue;
            if (c == kZcrcw) {
                // CAN "k" and silence: the end of a cancelled subpacket.
                c = readRaw(link, kCanGapMs);
                if (c == kTimeout) return kError;
                cans = 0;
                if (--garbageLeft <= 0) return kError;
                continue;
            }
        }
        if ((c & 0x7F) == kZpad) {
            int result = readLeadIn(link, c);
            if (result != kNotHeader) return result;
            if (c == kTimeout) return kTimeout;
            if (c == kCan) continue;  // ZDLE CAN: counted like any CAN
            cans = 0;
            if (--garbageLeft <= 0) return kError;
            continue;  // the character that broke the lead-in is looked at again
        }
        cans = 0;
        if (--garbageLeft <= 0) return kError;
        c = readRaw(link, headerTimeoutMs(link));
    }
}

}  // namespace orv::xfer::zmodem
