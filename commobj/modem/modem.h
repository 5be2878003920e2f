// Modem services of a comm control: the modem definition and its list file, sending
// modem strings, and the look-ups that wait for texts from the line. Internal to the
// library.
#pragma once
#include <cstddef>
#include <cstdint>

#include "../record/comm_object.h"

namespace orvobj {

// --- A modem definition (modem_line.cpp) ---
// Fields of a definition, in their order on a line of the list file.
enum ModemField : int16_t {
    fieldName = 0,
    fieldInit = 1,
    fieldToneDial = 2,
    fieldPulseDial = 3,
    fieldAnswer = 4,
    fieldHangUp = 5,
};
constexpr int16_t kModemFieldCount = 6;

// Stores a line into a definition of kModemOptionsSize bytes: bytes 0x20..0x7F are
// kept, every other byte becomes the NUL that ends a field; an empty string follows.
// A line longer than the definition holds is cut.
void storeModemDefinition(char* options, const char* line);
// Field k, or "" when an empty string (the end) comes first.
const char* modemField(const char* options, int16_t k);
// The definition in the line format, every field followed by a tab, without a
// terminating NUL; the number of bytes written (at most kModemOptionsSize - 1).
int16_t formatModemDefinition(const char* options, char* out);
// Length of the name on a list file line: up to its first tab, or the whole line
// without its line end.
size_t modemNameLength(const char* line);

// The list file is read in lines of at most this many characters: a longer line is
// taken as several.
constexpr size_t kModemLineMax = 199;
// Takes the next line from data (line end included, at most kModemLineMax bytes) into
// line, NUL-terminated; returns the bytes taken, 0 at the end of the data.
size_t takeModemLine(const char* data, size_t size, char* line);

// --- The list file (modem_list.cpp) ---
// "MODEM.LST" in the directory of the library's module file.
void modemListPath(char* buffer, size_t size);
// Tests point the library at a list file of their own; null returns to the default.
void overrideModemListPath(const char* path);

// --- Sending (modem_send.cpp) ---
// Sends a modem string byte by byte with echo: "^c" is the control byte c - 0x40,
// "~" a pause of one second.
void sendModemString(HWND control, const char* text);

// --- Look-ups (lookup.cpp) ---
constexpr int16_t kLookupTextsMax = 50;
struct LookupList {
    const char* texts[kLookupTextsMax];
    size_t lengths[kLookupTextsMax];
    int16_t count;
    size_t longest;
};
// Reads consecutive NUL-terminated texts up to the first empty one, the first 50 only.
void readLookupList(const char* list, LookupList* out);
// Puts one received character at the end of the window (longest + 1 bytes, newest
// last) and tries the texts in list order against its end, ignoring case: the index
// of the first that matches, or -1.
int16_t lookupFeed(const LookupList& list, char* window, char c);

// The receive path's mirror of a chunk read while the modem look-up flag is set: fed
// to the running look-up of the control, or added to lookupText for one to come.
void mirrorForLookup(HWND control, CommObject* o, const uint8_t* chunk, int16_t count);

// --- Command replies and dialling (dial.cpp) ---
// Waits for "OK" or "ERROR" with a limit of 5000 ms: 1 for OK, 0 otherwise.
int16_t awaitCommandReply(HWND control);

}  // namespace orvobj
