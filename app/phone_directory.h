// The phone directory ORVPHONE.PHN: 108-byte records, a header whose first four bytes
// are the entry count (signed, little-endian) and the entries after it, each with
// fixed zero-terminated text fields. Bytes after a field's terminator may hold stale
// text and are kept as they are. The whole file is handled as one byte string read
// at once and written at once (a new file renamed over the old), so an action that
// fails part-way leaves the old directory or the new one, never a mix.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kPhoneRecordSize = 108;
constexpr int16_t kMostPhoneEntries = 252;
constexpr const char* kPhoneFileName = "ORVPHONE.PHN";
constexpr const char* kPhonePrintName = "ORVPHONE.TXT";

// One entry record, byte for byte (every field is bytes, so the record has no padding).
struct PhoneEntry {
    char reserved[4];
    char serviceName[25];
    char phoneNumber[25];
    char lineSettings[13];
    char emulation[7];
    char protocol[16];
    char duplex[5];
    char script[13];
};
static_assert(sizeof(PhoneEntry) == kPhoneRecordSize, "a phone entry is one record");

// A field's text: up to its terminator, never past the field.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n]) ++n;
    return std::string(field, n);
}
// Writes text and its terminator into a field (cut to fit); bytes after the
// terminator stay as they were.
void putField(char* field, size_t size, const char* text);
template <size_t N>
void putField(char (&field)[N], const char* text) {
    putField(field, N, text);
}

// The count the header stores (0 for a file shorter than four bytes).
int32_t storedCount(const std::string& file);
// The entries a reader can use: the stored count, but never more than the complete
// records the file holds after its header, nor more than 252; never below 0.
int16_t usableCount(const std::string& file);
// The complete entry records after the header, by the file's length.
int32_t recordsAfterHeader(const std::string& file);
// Entry k (1 ... 252) when its record is complete in the file.
bool readEntry(const std::string& file, int16_t k, PhoneEntry* entry);
// Overwrites entry k, which must be a complete record already.
bool writeEntry(std::string* file, int16_t k, const PhoneEntry& entry);
// A new directory: one header record of zeros.
std::string newDirectory();

// Adds an entry after the last record the file holds, by its length (a header whose
// count disagrees is corrected). False, with nothing written, when 252 entries are
// there already; the count is then put right as well. *count is the new count.
bool addEntry(std::string* file, const PhoneEntry& entry, int16_t* count);
// Removes entry i (1 ... usable count) and moves the later ones up by a place; the
// file is cut to the header and the entries that remain. False when there is no
// entry i or it is the last one left.
bool deleteEntry(std::string* file, int16_t i);
// The printout: per entry one line of its fields separated by blanks, ended by a
// carriage return alone.
std::string printout(const std::string& file);

// Whole-file input and output. load: false when the file cannot be read (errno says
// why; ENOENT when it is missing). store: writes a new file beside it and renames it
// over the old one.
bool loadDirectory(const std::string& path, std::string* file);
bool storeDirectory(const std::string& path, const std::string& file);
