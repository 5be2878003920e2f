// The settings text ("2400,n,8,1"): its four tables, the parser and the composer.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "library_internal.h"
#include "port.h"

namespace orvobj {

namespace {

// Turns settings text into port fields and back through four tables, one each for speed, parity,
// data bits and stop bits. SETSETTINGS walks the fields in table order, with parseField moving one
// shared pointer along a lowercased copy, and stores nothing until the whole text has parsed.
// GETSETTINGS looks the stored values up in the same tables, so a value has to be in its table to
// be printed.
struct SettingEntry {
    const char* text;
    int32_t value;
};

// Searched in order; the first entry whose text begins the remaining input wins.
constexpr SettingEntry kSpeeds[] = {
    {"256000", 0xFF27}, {"128000", 0xFF23}, {"57600", 0xFF1F}, {"38400", 0xFF1B}, {"19200", 0xFF18},
    {"14400", 0xFF17},  {"9600", 0xFF16},   {"4800", 0xFF15},  {"2400", 2400},    {"1200", 1200},
    {"600", 600},       {"300", 300},       {"110", 110},
};
constexpr SettingEntry kParities[] = {{"n", 0}, {"o", 1}, {"e", 2}, {"m", 3}, {"s", 4}};
constexpr SettingEntry kDataBits[] = {{"8", 8}, {"7", 7}, {"6", 6}, {"5", 5}, {"4", 4}};
// 1.5 must come before 1: otherwise 1.5 would match 1 and leave .5 behind, which is rejected as
// trailing text.
constexpr SettingEntry kStopBits[] = {{"1.5", 1}, {"1", 0}, {"2", 2}};

struct SettingTable {
    const SettingEntry* entries;
    size_t count;
};
constexpr SettingTable kTables[4] = {
    {kSpeeds, std::size(kSpeeds)},
    {kParities, std::size(kParities)},
    {kDataBits, std::size(kDataBits)},
    {kStopBits, std::size(kStopBits)},
};

enum FieldState { fieldAbsent, fieldSet, fieldInvalid };

const char* skipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// Matches a prefix without checking what follows; 24000 is still refused, because it matches 2400
// and the leftover 0 is no parity.
FieldState parseField(const SettingTable& table, const char*& p, int32_t* value) {
    p = skipBlanks(p);
    if (*p == ',' || *p == 0) return fieldAbsent;
    for (size_t i = 0; i < table.count; ++i) {
        size_t n = std::strlen(table.entries[i].text);
        if (std::strncmp(p, table.entries[i].text, n) == 0) {
            *value = table.entries[i].value;
            p += n;
            return fieldSet;
        }
    }
    return fieldInvalid;
}

// An unknown value gives an empty text, which SETSETTINGS reads back as an absent field.
const char* textOf(const SettingTable& table, int32_t value) {
    for (size_t i = 0; i < table.count; ++i)
        if (table.entries[i].value == value) return table.entries[i].text;
    return "";
}

}  // namespace

}  // namespace orvobj

using orvobj::CommObject, orvobj::FieldState, orvobj::applyPortState, orvobj::fieldInvalid;
using orvobj::fieldSet, orvobj::findCommObject, orvobj::kInvalidPropertyValue, orvobj::kTables;
using orvobj::library, orvobj::parseField, orvobj::skipBlanks, orvobj::textOf;

ORVAPI int16_t SETSETTINGS(HWND control, const char* text) {
    CommObject* o = findCommObject(control);
    if (!o || !text) return 0;
    char work[20] = {};
    for (size_t i = 0; i < 19 && text[i]; ++i)
        work[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));

    const char* p = work;
    FieldState state[4];
    int32_t value[4] = {};
    bool invalid = false;
    for (int f = 0; f < 4; ++f) {
        state[f] = parseField(kTables[f], p, &value[f]);
        if (state[f] == fieldInvalid) invalid = true;
        if (f < 3) {
            p = skipBlanks(p);
            // The comma is optional, so 9600n81 reads like 9600,n,8,1.
            if (*p == ',') ++p;
        }
    }
    p = skipBlanks(p);
    // Checked before any field is stored, so a bad text changes nothing. An absent field keeps its
    // old value: ,,7 sets the data bits alone.
    if (invalid || *p) return kInvalidPropertyValue;

    if (state[0] == fieldSet) o->port.baudRate = static_cast<uint16_t>(value[0]);
    if (state[1] == fieldSet) o->port.parity = static_cast<int16_t>(value[1]);
    if (state[2] == fieldSet) o->port.dataBits = static_cast<int16_t>(value[2]);
    if (state[3] == fieldSet) o->port.stopBits = static_cast<int16_t>(value[3]);
    applyPortState(o);
    return 0;
}

ORVAPI int16_t GETSETTINGS(HWND control, char* buffer) {
    CommObject* o = findCommObject(control);
    if (!o || !buffer) return 0;
    char* text = library().settingsText;
    std::snprintf(text, sizeof library().settingsText, "%s,%s,%s,%s", textOf(kTables[0], o->port.baudRate),
                  textOf(kTables[1], o->port.parity), textOf(kTables[2], o->port.dataBits),
                  textOf(kTables[3], o->port.stopBits));
    size_t n = std::strlen(text);
    // The caller's buffer needs up to 15 bytes, as for 256000,n,8,1.5 and its terminator.
    std::memcpy(buffer, text, n + 1);
    return static_cast<int16_t>(n);
}
