// Random bytes as a phone directory: every reader stays inside the file and its
// fields, the usable count never passes the records there or 252, and Save & Add
// and Delete leave a directory whose stored count matches the entries it holds.
// The sanitizers catch any access outside a buffer.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "phone_directory.h"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

PhoneEntry entryFrom(const std::string& file) {
    PhoneEntry e{};
    putField(e.serviceName, file.substr(0, 24).c_str());
    putField(e.phoneNumber, "5551234");
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    int16_t count = usableCount(file);
    require(count >= 0 && count <= kMostPhoneEntries && count <= recordsAfterHeader(file),
            "usable count within the file");
    size_t texts = 0;
    for (int16_t k = 1; k <= count; ++k) {
        PhoneEntry e{};
        require(readEntry(file, k, &e), "a counted entry reads");
        texts += fieldText(e.serviceName).size() + fieldText(e.script).size();
        require(fieldText(e.serviceName).size() <= sizeof e.serviceName, "a field's text within its field");
    }
    (void)texts;
    PhoneEntry beyond{};
    require(!readEntry(file, static_cast<int16_t>(recordsAfterHeader(file) + 1), &beyond) ||
                recordsAfterHeader(file) >= kMostPhoneEntries,
            "no entry past the file");
    std::string print = printout(file);
    require(static_cast<size_t>(count) <= print.size(), "a line per entry");

    std::string added = file;
    int16_t newCount = 0;
    bool wasAdded = addEntry(&added, entryFrom(file), &newCount);
    require(storedCount(added) == newCount && newCount <= kMostPhoneEntries, "the count after an add is stored");
    require(newCount == recordsAfterHeader(added) || (!wasAdded && newCount == kMostPhoneEntries),
            "the count matches the entries");
    require(usableCount(added) == newCount, "every counted entry usable");

    std::string removed = file;
    if (deleteEntry(&removed, static_cast<int16_t>(size % 300))) {
        require(removed.size() == static_cast<size_t>(count) * kPhoneRecordSize, "cut to the remaining entries");
        require(usableCount(removed) == count - 1, "one entry fewer");
    } else {
        require(removed == file, "a refused delete changes nothing");
    }
    return 0;
}
