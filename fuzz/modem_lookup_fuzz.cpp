// The modem look-up's matcher against a plain search: random lists (more than 50
// texts at times) and received characters. At every character the texts are tried in
// list order against the end of what was received, ignoring case; the matcher must
// find the same text at the same character, and nothing when the plain search finds
// nothing. Its window is exactly as large as documented.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "modem/modem.h"

using orvobj::LookupList, orvobj::kLookupTextsMax, orvobj::lookupFeed, orvobj::readLookupList;

namespace {

bool endsWith(const std::string& received, const std::string& text) {
    if (text.size() > received.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(received[received.size() - text.size() + i])) !=
            std::tolower(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<std::string> texts;
    size_t wanted = in.ConsumeIntegralInRange<size_t>(1, 60);
    std::string list;
    while (texts.size() < wanted && in.remaining_bytes() > 0) {
        std::string t = in.ConsumeRandomLengthString(12);
        std::string clean;
        for (char c : t)
            if (c) clean += c;
        if (clean.empty()) clean = "x";
        texts.push_back(clean);
        list += clean + '\0';
    }
    list += '\0';
    std::string stream = in.ConsumeRemainingBytesAsString();

    LookupList parsed;
    readLookupList(list.c_str(), &parsed);
    size_t used = std::min<size_t>(texts.size(), kLookupTextsMax);
    if (parsed.count != static_cast<int16_t>(used)) std::abort();
    char* window = static_cast<char*>(std::calloc(parsed.longest + 1, 1));

    std::string received;
    int16_t found = -1;
    for (char c : stream) {
        if (!c) continue;  // NULs never reach the matcher
        received += c;
        found = lookupFeed(parsed, window, c);
        int16_t expected = -1;
        for (size_t i = 0; i < used && expected < 0; ++i)
            if (endsWith(received, texts[i])) expected = static_cast<int16_t>(i);
        if (found != expected) {
            std::fprintf(stderr, "matcher found %d, the plain search %d\n", found, expected);
            std::abort();
        }
        if (found >= 0) break;
    }
    if (window[parsed.longest] != 0) std::abort();
    std::free(window);
    return 0;
}
