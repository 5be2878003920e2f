// A message whose long parameter points to a writable text of at most 255 characters,
// carried between the two programs of a desktop test.
#pragma once
#include <algorithm>
#include <cstring>

#include "orvplat/process.h"

namespace orvtest {

inline bool packText(WPARAM, LPARAM lParam, uint8_t* out, size_t* size) {
    const char* text = reinterpret_cast<const char*>(lParam);
    size_t n = std::min({std::strlen(text), *size - 1, size_t{255}});
    std::memcpy(out, text, n);
    out[n] = 0;
    *size = n + 1;
    return true;
}

inline LPARAM unpackText(WPARAM, const uint8_t* bytes, size_t size, void* storage, size_t room) {
    size_t n = std::min(size, room - 1);
    std::memcpy(storage, bytes, n);
    static_cast<char*>(storage)[n] = 0;
    return reinterpret_cast<LPARAM>(storage);
}

// The receiver may have changed the text; its length stays within the sender's.
inline void writeBackText(WPARAM, LPARAM lParam, const uint8_t* bytes, size_t size) {
    char* text = reinterpret_cast<char*>(lParam);
    size_t n = std::min(std::strlen(text), size > 0 ? size - 1 : 0);
    std::memcpy(text, bytes, n);
}

inline const MessageCodec kTextCodec{packText, unpackText, writeBackText};

}  // namespace orvtest
