// Little-endian fields of fixed width, for what crosses between programs: the frames
// of the desktop channel and the blocks they carry. Never the bytes of a struct.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace orv::wire {

struct Writer {
    std::vector<uint8_t> bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) { u8(static_cast<uint8_t>(v)), u8(static_cast<uint8_t>(v >> 8)); }
    void u32(uint32_t v) { u16(static_cast<uint16_t>(v)), u16(static_cast<uint16_t>(v >> 16)); }
    void raw(const void* p, size_t n) {
        auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // A length-prefixed byte string.
    void blob(const void* p, size_t n) { u32(static_cast<uint32_t>(n)), raw(p, n); }
    void text(const std::string& s) { blob(s.data(), s.size()); }
};

// Reads stop at the end: a short frame reads zeros and marks itself bad.
struct Reader {
    const uint8_t* p;
    size_t left;
    bool bad = false;
    Reader(const uint8_t* data, size_t size) : p(data), left(size) {}
    uint8_t u8() {
        if (left < 1) return bad = true, 0;
        --left;
        return *p++;
    }
    uint16_t u16() {
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    // A length-prefixed byte string, as a pointer into the frame.
    const uint8_t* blob(size_t* n) {
        uint32_t size = u32();
        if (size > left) {
            bad = true;
            *n = 0;
            return nullptr;
        }
        const uint8_t* at = p;
        p += size, left -= size;
        *n = size;
        return at;
    }
    std::string text() {
        size_t n = 0;
        const uint8_t* at = blob(&n);
        return at ? std::string(reinterpret_cast<const char*>(at), n) : std::string();
    }
};

}  // namespace orv::wire
