#include "telnet_codec.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace orv::telnet {
namespace {

bool heMay(Role role, uint8_t option) {
    switch (option) {
    case optBinary:
    case optSuppressGoAhead: return true;
    case optEcho: return role == roleClient;  // the far end echoes what we type
    default: return false;
    }
}

bool weMay(Role role, uint8_t option) {
    switch (option) {
    case optBinary:
    case optSuppressGoAhead: return true;
    case optTerminalType:
    case optWindowSize: return role == roleClient;
    case optEcho: return role == roleServer;  // our user's program echoes to the caller
    default: return false;
    }
}

void put3(std::vector<uint8_t>& out, uint8_t verb, uint8_t option) {
    out.push_back(IAC);
    out.push_back(verb);
    out.push_back(option);
}

void putEscaped(std::vector<uint8_t>& out, uint8_t byte) {
    out.push_back(byte);
    if (byte == IAC) out.push_back(IAC);
}

// An answer that a loop could repeat is sent only while the option has answers left.
void answer(Session& s, uint8_t verb, uint8_t option, std::vector<uint8_t>& reply) {
    Option& op = s.options[option];
    if (op.answers >= kMaxAnswersPerOption) {
        s.refused++;
        return;
    }
    op.answers++;
    put3(reply, verb, option);
}

void sendWindowSize(const Session& s, std::vector<uint8_t>& reply) {
    reply.push_back(IAC);
    reply.push_back(SB);
    reply.push_back(optWindowSize);
    putEscaped(reply, static_cast<uint8_t>(s.columns >> 8));
    putEscaped(reply, static_cast<uint8_t>(s.columns & 0xFF));
    putEscaped(reply, static_cast<uint8_t>(s.rows >> 8));
    putEscaped(reply, static_cast<uint8_t>(s.rows & 0xFF));
    reply.push_back(IAC);
    reply.push_back(SE);
}

void sendTerminalType(const Session& s, std::vector<uint8_t>& reply) {
    reply.push_back(IAC);
    reply.push_back(SB);
    reply.push_back(optTerminalType);
    reply.push_back(ttypeIs);
    for (const char* p = s.terminalType; *p; ++p) reply.push_back(static_cast<uint8_t>(*p));
    reply.push_back(IAC);
    reply.push_back(SE);
}

void onWill(Session& s, uint8_t option, std::vector<uint8_t>& reply) {
    Option& op = s.options[option];
    if (!heMay(s.role, option)) return answer(s, DONT, option, reply);
    if (op.him) {
        op.himAsked = false;
        return;
    }
    op.him = true;
    if (op.himAsked) op.himAsked = false;
    else answer(s, DO, option, reply);
}

void onWont(Session& s, uint8_t option, std::vector<uint8_t>& reply) {
    Option& op = s.options[option];
    if (!op.him && !op.himAsked) return;
    bool wasOn = op.him;
    op.him = false;
    if (op.himAsked) op.himAsked = false;
    else if (wasOn) answer(s, DONT, option, reply);
}

void onDo(Session& s, uint8_t option, std::vector<uint8_t>& reply) {
    Option& op = s.options[option];
    if (!weMay(s.role, option)) return answer(s, WONT, option, reply);
    if (op.us) {
        op.usAsked = false;
        return;
    }
    op.us = true;
    if (op.usAsked) op.usAsked = false;
    else answer(s, WILL, option, reply);
    if (option == optWindowSize) sendWindowSize(s, reply);
}

void onDont(Session& s, uint8_t option, std::vector<uint8_t>& reply) {
    Option& op = s.options[option];
    if (!op.us && !op.usAsked) return;
    bool wasOn = op.us;
    op.us = false;
    if (op.usAsked) op.usAsked = false;
    else if (wasOn) answer(s, WONT, option, reply);
}

void negotiate(Session& s, uint8_t verb, uint8_t option, std::vector<uint8_t>& reply) {
    if (s.options[option].answers >= kMaxAnswersPerOption) {
        s.refused++;  // this option has been argued about long enough
        return;
    }
    switch (verb) {
    case WILL: onWill(s, option, reply); break;
    case WONT: onWont(s, option, reply); break;
    case DO: onDo(s, option, reply); break;
    case DONT: onDont(s, option, reply); break;
    }
}

void endSubnegotiation(Session& s, std::vector<uint8_t>& reply) {
    bool whole = s.subLength <= kMaxSubnegotiation;
    // TERMINAL-TYPE SEND: name ourselves, once the option is on.
    Option& ttype = s.options[optTerminalType];
    if (whole && s.subLength == 2 && s.sub[0] == optTerminalType && s.sub[1] == ttypeSend && ttype.us) {
        if (ttype.answers < kMaxAnswersPerOption) {
            ttype.answers++;
            sendTerminalType(s, reply);
        } else {
            s.refused++;
        }
    } else if (!whole) {
        s.refused++;
    }
    s.subLength = 0;
}

void subByte(Session& s, uint8_t byte) {
    if (s.subLength < kMaxSubnegotiation) s.sub[s.subLength] = byte;
    if (++s.subLength > kMaxSubnegotiationRun) {
        // Never ended: give up on it, and take what follows as data.
        s.refused++;
        s.subLength = 0;
        s.state = readData;
    }
}

// After IAC, outside a subnegotiation.
void command(Session& s, uint8_t byte) {
    switch (byte) {
    case WILL:
    case WONT:
    case DO:
    case DONT:
        s.verb = byte;
        s.state = readOption;
        return;
    case SB:
        s.subLength = 0;
        s.state = readSub;
        return;
    default:
        // NOP, GA, DM and the other commands carry nothing for us; below SE is not a
        // command at all.
        if (byte < SE) s.refused++;
        s.state = readData;
        return;
    }
}

// Data bytes outside binary mode: a NUL after CR is padding.
size_t plainData(Session& s, const uint8_t* in, size_t n, size_t& i, uint8_t* data) {
    size_t out = 0;
    while (i < n && in[i] != IAC) {
        uint8_t b = in[i++];
        if (b == 0 && s.crIn) {
            s.crIn = false;
            continue;
        }
        s.crIn = b == '\r';
        data[out++] = b;
    }
    return out;
}

// Binary data up to the first IAC that starts a command (or the end of the input):
// a doubled IAC is one data byte. In a flood every sixteenth byte or so may be an
// IAC, so a pair is taken in the loop rather than by the state machine, and the
// bytes are looked at eight at a time. Whole words are stored: what is written never
// runs ahead of what is read, so the caller's room for n bytes holds them.
size_t binaryPairsPlain(const uint8_t* in, size_t n, size_t& i, uint8_t* data) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    size_t out = 0;
    for (;;) {
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, in + i, 8);
            std::memcpy(data + out, &word, 8);
            uint64_t inverted = ~word;                              // an IAC is a zero byte here
            uint64_t iacs = (inverted - ones) & ~inverted & highs;  // its lowest bit is exact
            if (!iacs) {
                out += 8;
                i += 8;
                continue;
            }
            size_t k = static_cast<size_t>(__builtin_ctzll(iacs)) / 8;
            out += k;
            i += k;
            break;
        }
        while (i < n && in[i] != IAC && i + 8 > n) data[out++] = in[i++];
        if (i >= n || in[i] != IAC) {
            if (i + 8 <= n) continue;
            return out;
        }
        if (i + 1 >= n || in[i + 1] != IAC) return out;  // a command, or its second byte is still to come
        data[out++] = IAC;
        i += 2;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same 64 bytes at a time: a block whose IACs all come in pairs is compacted at
// once; any other block is left to the loop above.
__attribute__((target("avx512bw,avx512vbmi2"))) size_t binaryPairsWide(const uint8_t* in, size_t n, size_t& i,
                                                                       uint8_t* data) {
    size_t out = 0;
    const __m512i iac = _mm512_set1_epi8(static_cast<char>(IAC));
    while (i + 64 <= n) {
        __m512i block = _mm512_loadu_si512(in + i);
        uint64_t marks = _mm512_cmpeq_epi8_mask(block, iac);
        uint64_t firsts = marks & ~(marks << 1);   // where a run of IACs begins
        uint64_t seconds = (firsts << 1) & marks;  // the IAC after it
        // Only runs of exactly two, none cut by the block's end.
        if (marks != (firsts | seconds) || (firsts << 1) != seconds || (marks >> 63)) {
            out += binaryPairsPlain(in, i + 64, i, data + out);
            if (i == n || in[i] != IAC) continue;
            if (i + 1 >= n || in[i + 1] != IAC) return out;  // a command, or the rest of one still to come
            data[out++] = IAC;                               // a pair across the block's end
            i += 2;
            continue;
        }
        // Storing all 64 bytes is safe: what is written never runs ahead of what is read.
        _mm512_storeu_si512(data + out, _mm512_maskz_compress_epi8(~seconds, block));
        out += 64 - static_cast<size_t>(__builtin_popcountll(seconds));
        i += 64;
    }
    return out + binaryPairsPlain(in, n, i, data + out);
}

bool wideDecodeAllowed = true;

bool wideDecode() {
    static const bool yes = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
    return yes && wideDecodeAllowed;
}
#endif

size_t binaryData(Session& s, const uint8_t* in, size_t n, size_t& i, uint8_t* data) {
    s.crIn = false;
#if defined(__x86_64__) && defined(__GNUC__)
    if (wideDecode()) return binaryPairsWide(in, n, i, data);
#endif
    return binaryPairsPlain(in, n, i, data);
}

}  // namespace

bool allowWideDecode(bool allowed) {
#if defined(__x86_64__) && defined(__GNUC__)
    wideDecodeAllowed = allowed;
    return wideDecode() == allowed;
#else
    return !allowed;
#endif
}

void startSession(Session& s, Role role, const char* terminalType, std::vector<uint8_t>& wire) {
    s = Session{};
    s.role = role;
    if (terminalType && *terminalType) {
        size_t k = 0;
        for (const char* p = terminalType; *p && k + 1 < kTerminalTypeSize; ++p)
            if (*p > ' ' && *p < 0x7F) s.terminalType[k++] = *p;
        if (k > 0) s.terminalType[k] = '\0';
    }
    auto offer = [&](uint8_t verb, uint8_t option) {
        (verb == WILL ? s.options[option].usAsked : s.options[option].himAsked) = true;
        put3(wire, verb, option);
    };
    if (role == roleServer) {
        offer(WILL, optEcho);
        offer(WILL, optSuppressGoAhead);
    }
    offer(WILL, optBinary);
    offer(DO, optBinary);
    offer(DO, optSuppressGoAhead);
}

size_t decode(Session& s, const uint8_t* in, size_t n, uint8_t* data, std::vector<uint8_t>& reply) {
    size_t out = 0;
    size_t i = 0;
    while (i < n) {
        switch (s.state) {
        case readData:
            out += binaryIn(s) ? binaryData(s, in, n, i, data + out) : plainData(s, in, n, i, data + out);
            if (i < n) {  // at an IAC
                ++i;
                s.state = readIac;
            }
            break;
        case readIac: {
            uint8_t b = in[i++];
            if (b == IAC) {
                data[out++] = IAC;  // a doubled IAC is one data byte
                s.crIn = false;
                s.state = readData;
            } else {
                command(s, b);
            }
            break;
        }
        case readOption:
            s.state = readData;
            negotiate(s, s.verb, in[i++], reply);
            break;
        case readSub: {
            uint8_t b = in[i++];
            if (b == IAC) s.state = readSubIac;
            else subByte(s, b);
            break;
        }
        case readSubIac: {
            uint8_t b = in[i++];
            if (b == IAC) {
                s.state = readSub;
                subByte(s, IAC);
            } else if (b == SE) {
                s.state = readData;
                endSubnegotiation(s, reply);
            } else {
                // A command inside a subnegotiation: the subnegotiation was malformed.
                s.refused++;
                s.subLength = 0;
                command(s, b);
            }
            break;
        }
        }
    }
    return out;
}

void encode(const Session& s, const uint8_t* in, size_t n, std::vector<uint8_t>& wire) {
    if (binaryOut(s)) {
        size_t i = 0;
        while (i < n) {
            const void* at = std::memchr(in + i, IAC, n - i);
            size_t end = at ? static_cast<size_t>(static_cast<const uint8_t*>(at) - in) + 1 : n;
            wire.insert(wire.end(), in + i, in + end);
            if (at) wire.push_back(IAC);
            i = end;
        }
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = in[i];
        putEscaped(wire, b);
        // A bare CR is CR NUL on the wire; CR LF stays CR LF.
        if (b == '\r' && !(i + 1 < n && in[i + 1] == '\n')) wire.push_back(0);
    }
}

void setWindowSize(Session& s, uint16_t columns, uint16_t rows, std::vector<uint8_t>& wire) {
    if (s.columns == columns && s.rows == rows) return;
    s.columns = columns;
    s.rows = rows;
    if (s.options[optWindowSize].us) sendWindowSize(s, wire);
}

}  // namespace orv::telnet
