// Names announced by the remote side as they reach the 129-byte name buffers: a name too
// long for them is shortened in its stem, so the extension that says what the file is
// stays; a path is dropped before anything of the name itself is.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/received_name.h"
#include "protocols/xfer_services.h"
#include "protocols/xymodem_state.h"

using namespace orv::xfer;

namespace {

std::string fitted(const std::string& name, size_t size = kNameBufferSize) {
    char out[512];
    fitReceivedName(name.c_str(), name.size(), out, size);
    return out;
}

std::string plain(const std::string& name, size_t size = kNameBufferSize) {
    char out[512];
    plainFileName(name.c_str(), out, size);
    return out;
}

}  // namespace

TEST(ReceivedName, ALongNameKeepsItsExtension) {
    const std::string stem(300, 'a');
    struct Case {
        std::string name;
        std::string expected;
    } cases[] = {
        {"short.txt", "short.txt"},
        {stem + ".tar.gz", stem.substr(0, 128 - 3) + ".gz"},
        {stem + ".zip", stem.substr(0, 128 - 4) + ".zip"},
        {stem, stem.substr(0, 128)},                // no extension: cut
        {"." + stem, ("." + stem).substr(0, 128)},  // a leading dot is no extension
        {"dir/" + stem.substr(0, 100) + ".txt", "dir/" + stem.substr(0, 100) + ".txt"},  // fits: as it is
        {std::string(200, 'd') + "/name.txt", "name.txt"},                               // the path goes first
        {std::string(200, 'd') + "/" + stem + ".txt", stem.substr(0, 128 - 4) + ".txt"},
        {"x." + stem, ("x." + stem).substr(0, 128)},  // an "extension" longer than half: cut
    };
    for (const Case& c : cases) {
        std::string got = fitted(c.name);
        EXPECT_EQ(got, c.expected) << c.name.substr(0, 40);
        EXPECT_LT(got.size(), static_cast<size_t>(kNameBufferSize));
        // The frame's plain name of it keeps the extension too.
        std::string p = plain(c.name);
        EXPECT_LT(p.size(), static_cast<size_t>(kNameBufferSize));
        size_t dot = c.expected.rfind('.');
        if (dot != std::string::npos && dot > 0 && c.expected.size() - dot < 64) {
            EXPECT_EQ(p.substr(p.size() - (c.expected.size() - dot)), c.expected.substr(dot)) << c.name.substr(0, 40);
        }
    }
    EXPECT_EQ(fitted(stem + ".txt", 64), stem.substr(0, 63 - 4) + ".txt") << "a smaller buffer";
    EXPECT_EQ(plain("../" + stem + ".txt", 20), stem.substr(0, 19 - 4) + ".txt");
}

TEST(ReceivedName, YmodemHeaderWithALongName) {
    uint8_t block[1024] = {};
    std::string name = std::string(400, 'n') + ".dat";
    std::memcpy(block, name.data(), name.size());
    std::memcpy(block + name.size() + 1, "123 0 0", 7);
    char got[kNameBufferSize];
    EXPECT_EQ(xy::parseHeader(block, 1024, got, kNameBufferSize), 123);
    EXPECT_EQ(std::string(got), std::string(124, 'n') + ".dat");
}
