// What a dialled number reaches: an alias of the ports file ("5551234=bbs.example.org:23")
// or the text itself read as HOST[:PORT] (port 23 when none). IPv6 addresses are
// written in brackets, [::1]:2323.
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace orv::dial {

constexpr uint16_t kTelnetPort = 23;

struct Alias {
    std::string number;  // as written, before the =
    std::string target;  // HOST[:PORT]
};

struct Target {
    std::string host;
    uint16_t port = kTelnetPort;
};

// The alias lines of a ports file: KEY=VALUE lines whose key is not COMn and has a digit.
std::vector<Alias> readAliases(std::istream& in);

// HOST[:PORT]; false when it is not one (empty, a bad port, characters no host has).
bool parseHostPort(const std::string& text, Target* target);
// The dialled text through the aliases, then as HOST[:PORT]; a phone number without
// an alias is false.
bool dialTarget(const std::string& dialled, const std::vector<Alias>& aliases, Target* target);

}  // namespace orv::dial
