// Dialled numbers and host names: the aliases of the ports file, then HOST[:PORT].
#include <gtest/gtest.h>

#include <sstream>

#include "comm/virtual/dial_target.h"

namespace {

using namespace orv::dial;

TEST(DialTarget, AliasesAndHostNames) {
    std::istringstream file(
        "# a comment\n"
        "COM1=modem speed=2400\n"
        "com12=/dev/ttyUSB3\n"
        "5551234=bbs.example.org:23\n"
        " 555-9876 = 127.0.0.1:2323 \n"
        "7777=not a host\n"
        "listen=127.0.0.1:6400\n"
        "; another comment\n");
    std::vector<Alias> aliases = readAliases(file);
    ASSERT_EQ(aliases.size(), 3u) << "COMn lines and keys without a digit are not aliases";

    const struct {
        const char* dialled;
        bool ok;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"5551234", true, "bbs.example.org", 23},
        {"555-1234", true, "bbs.example.org", 23},
        {"(555) 1234", true, "bbs.example.org", 23},
        {"5559876", true, "127.0.0.1", 2323},
        {"7777", false, "", 0},  // the alias names something that is no host
        {"bbs.example.org", true, "bbs.example.org", 23},
        {"bbs.example.org:2323", true, "bbs.example.org", 2323},
        {"localhost:1", true, "localhost", 1},
        {"[::1]:2323", true, "::1", 2323},
        {"[::1]", true, "::1", 23},
        {"5550000", false, "", 0},   // no alias: no route (not the IPv4 number 0.84.207.16)
        {"555x", true, "555x", 23},  // a host name after all
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:", false, "", 0},
        {"host:23x", false, "", 0},
        {"", false, "", 0},
        {"a b", false, "", 0},
        {"host;rm -rf", false, "", 0},
        {"[::1", false, "", 0},
        {"[::1]x", false, "", 0},
        {"[not:v6]:23", false, "", 0},
    };
    for (const auto& c : cases) {
        Target t;
        EXPECT_EQ(dialTarget(c.dialled, aliases, &t), c.ok) << c.dialled;
        if (!c.ok) continue;
        EXPECT_EQ(t.host, c.host) << c.dialled;
        EXPECT_EQ(t.port, c.port) << c.dialled;
    }
}

}  // namespace
