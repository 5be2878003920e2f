// ZDLE escaping and data subpackets, both directions.
#include <algorithm>
#include <array>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/checksums.h"
#include "protocols/zmodem_link.h"

namespace orv::xfer::zmodem {

namespace {

enum : uint8_t { kPlain = 0, kAlways = 1, kAfterAt = 2 };

// Bytes with either bit 0x60 set never need escaping; of the others, the link controls
// (DLE, XON, XOFF, ZDLE and their high-bit forms) always do, and CR only after an at
// sign, so that "@" CR cannot reach a modem or a packet switch as a command line.
constexpr std::array<uint8_t, 256> makeEscapeTable() {
    std::array<uint8_t, 256> table{};
    for (int b : {0x10, 0x11, 0x13, 0x18, 0x90, 0x91, 0x93}) table[b] = kAlways;
    table[0x0D] = table[0x8D] = kAfterAt;
    return table;
}
constexpr std::array<uint8_t, 256> kEscape = makeEscapeTable();

// Bytes the receiving fast path must leave to readEscaped.
constexpr std::array<uint8_t, 256> makeSpecialInTable() {
    std::array<uint8_t, 256> table{};
    for (int b : {kZdle, kXon, kXoff, static_cast<uint8_t>(kXon | 0x80), static_cast<uint8_t>(kXoff | 0x80)})
        table[b] = 1;
    return table;
}
constexpr std::array<uint8_t, 256> kSpecialIn = makeSpecialInTable();

// How many bytes from p, at most count, run before the first one the table marks; the
// long plain runs of data go 16 bytes a test where the vector unit is there.
template <typename Mask16>
int plainRun(const uint8_t* p, int count, const std::array<uint8_t, 256>& table, Mask16 mask16) {
    int k = 0;
#ifdef __SSE2__
    for (; k + 16 <= count; k += 16)
        if (unsigned hits = mask16(p + k)) return k + __builtin_ctz(hits);
#else
    (void)mask16;
#endif
    while (k < count && !table[p[k]]) ++k;
    return k;
}

#ifdef __SSE2__
// Bit i set when byte i of the 16 is ZDLE or has low seven bits equal to one of `low`.
template <int... Low>
unsigned hits16(const uint8_t* p) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i seven = _mm_and_si128(v, _mm_set1_epi8(0x7F));
    __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kZdle)));
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(seven, _mm_set1_epi8(static_cast<char>(Low))))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#else
template <int... Low>
unsigned hits16(const uint8_t*) {
    return 0;
}
#endif

uint16_t crc16Of(const uint8_t* data, int count, uint8_t end) {
    return crc16Step(crc16StepBlock(0, data, static_cast<size_t>(count)), end);
}

uint32_t crc32Of(const uint8_t* data, int count, uint8_t end) {
    return ~crc32Update(crc32UpdateBlock(0xFFFFFFFFu, data, count), end);
}

bool isFlowControl(int c) {
    c &= 0x7F;
    return c == kXon || c == kXoff;
}

int finishSubpacket(Link& link, const uint8_t* buffer, int count, uint8_t end) {
    const int checkLength = link.receiveCrc32 ? 4 : 2;
    uint8_t check[4];
    for (int i = 0; i < checkLength; ++i) {
        int c = readEscaped(link);
        if (c == kTimeout) {
            sayMessage(link, "TIMEOUT");
            return kTimeout;
        }
        if (c == kGotCan) {
            sayMessage(link, "Sender Canceled");
            return ZCAN;
        }
        if (c < 0 || c > 0xFF) {
            sayMessage(link, "Bad data subpacket");
            return kError;
        }
        check[i] = static_cast<uint8_t>(c);
    }
    if (link.receiveCrc32) {
        uint32_t got = check[0] | check[1] << 8 | check[2] << 16 | static_cast<uint32_t>(check[3]) << 24;
        if (got != crc32Of(buffer, count, end)) {
            sayMessage(link, "Bad CRC32");
            return kError;
        }
    } else if ((check[0] << 8 | check[1]) != crc16Of(buffer, count, end)) {
        sayMessage(link, "Bad CRC16");
        return kError;
    }
    link.rxLength = count;
    return end;
}

}  // namespace

void sendEscaped(Link& link, const uint8_t* data, int count) {
    uint8_t* out = link.out;
    const int room = static_cast<int>(sizeof link.out);
    int n = link.outLength;
    for (int i = 0; i < count;) {
        if (room - n < 2) {
            link.outLength = n;
            link.lastSent = out[n - 1];
            flushOut(link);
            n = 0;
        }
        // As many bytes as surely fit even if every one is escaped: no bounds test inside.
        const int end = i + std::min(count - i, (room - n) / 2);
        while (i < end) {
            const int run = plainRun(data + i, end - i, kEscape, hits16<0x10, kXon, kXoff, 0x0D>);
            std::memcpy(out + n, data + i, run);
            n += run;
            i += run;
            if (i == end) break;
            uint8_t b = data[i++];
            uint8_t kind = kEscape[b];
            uint8_t prev = n > 0 ? out[n - 1] : link.lastSent;
            if (kind == kAfterAt && (prev & 0x7F) != '@') {
                out[n++] = b;
            } else {
                out[n++] = kZdle;
                out[n++] = static_cast<uint8_t>(b ^ 0x40);
            }
        }
    }
    link.outLength = n;
    if (n > 0) link.lastSent = out[n - 1];
}

void sendSubpacket(Link& link, const uint8_t* data, int count, uint8_t end) {
    sendEscaped(link, data, count);
    sendRaw(link, kZdle);
    sendRaw(link, end);
    uint8_t check[4];
    if (link.sendCrc32) {
        uint32_t crc = crc32Of(data, count, end);
        for (int i = 0; i < 4; ++i) check[i] = static_cast<uint8_t>(crc >> (8 * i));
        sendEscaped(link, check, 4);
    } else {
        uint16_t crc = crc16Of(data, count, end);
        check[0] = static_cast<uint8_t>(crc >> 8);
        check[1] = static_cast<uint8_t>(crc);
        sendEscaped(link, check, 2);
    }
    if (end == kZcrcw) sendRaw(link, kXon);
    if (end != kZcrcg) drainOut(link);
}

int readEscaped(Link& link) {
    const uint16_t timeout = headerTimeoutMs(link);
    int c;
    do {
        c = readRaw(link, timeout);
        if (c == kTimeout) return kTimeout;
    } while (isFlowControl(c));
    if (c != kZdle) return c;
    for (int cans = 0;;) {
        c = readRaw(link, timeout);
        if (c == kTimeout) return kTimeout;
        if (c != kCan) break;
        if (++cans == 4) return kGotCan;
    }
    if (c >= kZcrce && c <= kZcrcw) return kEndMark | c;
    if (c == kZrub0) return 0x7F;
    if (c == kZrub1) return 0xFF;
    if ((c & 0x60) == 0x40) return c ^ 0x40;
    return kError;
}

int readSubpacket(Link& link, uint8_t* buffer, int capacity) {
    int n = 0;
    link.rxLength = 0;
    for (;;) {
        // Plain bytes go straight from the read-ahead into the buffer.
        {
            const uint8_t* in = link.in + link.inPos;
            const int take = std::min(link.inEnd - link.inPos, capacity - n);
            const int k = plainRun(in, take, kSpecialIn, hits16<kXon, kXoff>);
            std::memcpy(buffer + n, in, k);
            n += k;
            link.inPos += k;
        }
        // The subpacket goes on past what has come: let more gather first (see awaitMore).
        if (link.inPos == link.inEnd) awaitMore(link);
        int c = readEscaped(link);
        if (c >= 0 && c <= 0xFF) {
            if (n >= capacity) {
                sayMessage(link, "Data subpacket too long");
                return kError;
            }
            buffer[n++] = static_cast<uint8_t>(c);
        } else if (c > 0xFF && (c & kEndMark)) {
            return finishSubpacket(link, buffer, n, static_cast<uint8_t>(c & 0xFF));
        } else if (c == kGotCan) {
            sayMessage(link, "Sender Canceled");
            return ZCAN;
        } else if (c == kTimeout) {
            sayMessage(link, "TIMEOUT");
            return kTimeout;
        } else {
            sayMessage(link, "Bad data subpacket");
            return kError;
        }
    }
}

}  // namespace orv::xfer::zmodem
