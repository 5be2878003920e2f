// The script look-up watches the characters printed on any terminal through one
// shared window, for the text the script waits for.
#include <strings.h>

#include <cstring>

#include "script_feed.h"

namespace orvobj {

void scriptMatcherFeed(CommObject* o, const uint8_t* bytes, int16_t count) {
    uint8_t* window = library().scriptMatchWindow;
    constexpr size_t size = sizeof library().scriptMatchWindow;
    size_t wanted = strnlen(o->modem.scriptLookup, sizeof o->modem.scriptLookup);
    for (int16_t i = 0; i < count; ++i) {
        std::memmove(window, window + 1, size - 1);
        window[size - 1] = bytes[i];
        const char* tail = reinterpret_cast<const char*>(window + size - wanted);
        if (strncasecmp(tail, o->modem.scriptLookup, wanted) == 0) {
            o->modem.scriptFound = 1;
            std::memset(window, 0, size);
        }
    }
}

}  // namespace orvobj
