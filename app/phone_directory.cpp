// The phone directory's records and file.
#include "phone_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void putCount(std::string* file, int32_t count) {
    uint32_t v = static_cast<uint32_t>(count);
    for (int i = 0; i < 4; ++i) (*file)[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    // The rest of the header is zero, as a header record is written whole.
    std::fill(file->begin() + 4, file->begin() + kPhoneRecordSize, '\0');
}

size_t offsetOf(int16_t k) { return static_cast<size_t>(k) * kPhoneRecordSize; }

// The text fields of entry, emptied: every byte of them zero.
void emptyTextFields(PhoneEntry* e) { std::memset(e->serviceName, 0, kPhoneRecordSize - sizeof e->reserved); }

void copyTextFields(PhoneEntry* to, const PhoneEntry& from) {
    putField(to->serviceName, fieldText(from.serviceName).c_str());
    putField(to->phoneNumber, fieldText(from.phoneNumber).c_str());
    putField(to->lineSettings, fieldText(from.lineSettings).c_str());
    putField(to->emulation, fieldText(from.emulation).c_str());
    putField(to->protocol, fieldText(from.protocol).c_str());
    putField(to->duplex, fieldText(from.duplex).c_str());
    putField(to->script, fieldText(from.script).c_str());
}

}  // namespace

void putField(char* field, size_t size, const char* text) {
    if (size == 0) return;
    size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

int32_t storedCount(const std::string& file) {
    if (file.size() < 4) return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(file[static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
}

int32_t recordsAfterHeader(const std::string& file) {
    size_t records = file.size() / kPhoneRecordSize;
    return records == 0 ? 0 : static_cast<int32_t>(std::min<size_t>(records - 1, 0x7FFFFFFF));
}

int16_t usableCount(const std::string& file) {
    int32_t n = std::min({storedCount(file), recordsAfterHeader(file), static_cast<int32_t>(kMostPhoneEntries)});
    return static_cast<int16_t>(std::max(n, 0));
}

bool readEntry(const std::string& file, int16_t k, PhoneEntry* entry) {
    if (k < 1 || k > kMostPhoneEntries || file.size() < offsetOf(k) + kPhoneRecordSize) return false;
    std::memcpy(entry, file.data() + offsetOf(k), kPhoneRecordSize);
    return true;
}

bool writeEntry(std::string* file, int16_t k, const PhoneEntry& entry) {
    if (k < 1 || k > kMostPhoneEntries || file->size() < offsetOf(k) + kPhoneRecordSize) return false;
    std::memcpy(file->data() + offsetOf(k), &entry, kPhoneRecordSize);
    return true;
}

std::string newDirectory() { return std::string(kPhoneRecordSize, '\0'); }

bool addEntry(std::string* file, const PhoneEntry& entry, int16_t* count) {
    if (file->size() < kPhoneRecordSize) file->resize(kPhoneRecordSize, '\0');
    // The new entry goes after the last complete record; a torn tail is overwritten.
    int32_t number = static_cast<int32_t>(file->size() / kPhoneRecordSize);
    bool added = number <= kMostPhoneEntries;
    if (added) {
        file->resize(offsetOf(static_cast<int16_t>(number)), '\0');
        file->append(reinterpret_cast<const char*>(&entry), kPhoneRecordSize);
    } else {
        number = kMostPhoneEntries;
    }
    putCount(file, number);
    *count = static_cast<int16_t>(number);
    return added;
}

bool deleteEntry(std::string* file, int16_t i) {
    int16_t count = usableCount(*file);
    if (count <= 1 || i < 1 || i > count) return false;
    // Each later entry moves up one place: the place's text fields are emptied and
    // take the next entry's texts; a place keeps its own reserved bytes.
    for (int16_t k = i; k < count; ++k) {
        PhoneEntry here{}, next{};
        readEntry(*file, k, &here);
        readEntry(*file, static_cast<int16_t>(k + 1), &next);
        emptyTextFields(&here);
        copyTextFields(&here, next);
        writeEntry(file, k, here);
    }
    file->resize(offsetOf(count));
    putCount(file, count - 1);
    return true;
}

std::string printout(const std::string& file) {
    std::string out;
    int16_t count = usableCount(file);
    for (int16_t k = 1; k <= count; ++k) {
        PhoneEntry e{};
        if (!readEntry(file, k, &e)) continue;
        for (const std::string& field : {fieldText(e.serviceName), fieldText(e.phoneNumber), fieldText(e.lineSettings),
                                         fieldText(e.emulation), fieldText(e.protocol), fieldText(e.duplex)})
            out += field + " ";
        out += fieldText(e.script) + "\r";
    }
    return out;
}

bool loadDirectory(const std::string& path, std::string* file) {
    file->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    char buffer[8192];
    bool ok = true;
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        file->append(buffer, static_cast<size_t>(got));
        // Nothing past entry 252 is ever read; a much longer file is not a directory.
        if (file->size() > 64 * offsetOf(kMostPhoneEntries + 1)) {
            errno = EFBIG;
            ok = false;
            break;
        }
    }
    int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

bool storeDirectory(const std::string& path, const std::string& file) {
    std::string work = path + ".new";
    // A fresh file of our own: a left-over work file, or a link in its place, is
    // removed rather than written through.
    if (unlink(work.c_str()) != 0 && errno != ENOENT) return false;
    int fd = open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t at = 0; ok && at < file.size();) {
        ssize_t n = write(fd, file.data() + at, file.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else at += static_cast<size_t>(n);
    }
    if (ok && fsync(fd) != 0) ok = false;
    int saved = errno;
    if (close(fd) != 0 && ok) ok = false, saved = errno;
    if (ok && rename(work.c_str(), path.c_str()) != 0) ok = false, saved = errno;
    if (!ok) unlink(work.c_str());
    errno = saved;
    return ok;
}
