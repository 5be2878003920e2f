#include "dial_target.h"

#include <strings.h>

#include <cctype>

#include "../ports_file_line.h"

namespace orv::dial {
namespace {

bool isComName(const std::string& key) {
    if (key.size() < 4 || strncasecmp(key.c_str(), "COM", 3) != 0) return false;
    for (size_t i = 3; i < key.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(key[i]))) return false;
    return true;
}

// A phone number as a modem would dial it: the digits, without the spaces, dashes,
// brackets, pauses (,) and wait-for-tone (W) that people write into numbers. Empty
// when the text has anything else (then it is a host name).
std::string phoneDigits(const std::string& s) {
    std::string digits;
    for (char c : s) {
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '*' || c == '#') digits += c;
        else if (c != ' ' && c != '-' && c != '(' && c != ')' && c != ',' && c != 'W' && c != 'w') return "";
    }
    return digits;
}

bool hostChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'; }

bool parsePort(const std::string& text, uint16_t* port) {
    if (text.empty() || text.size() > 5) return false;
    long n = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 65535) return false;
    *port = static_cast<uint16_t>(n);
    return true;
}

}  // namespace

std::vector<Alias> readAliases(std::istream& in) {
    std::vector<Alias> aliases;
    std::string line;
    std::string key, value;
    while (std::getline(in, line))
        if (portsFileEntry(line, &key, &value) && !isComName(key) && !phoneDigits(key).empty())
            aliases.push_back({key, value});
    return aliases;
}

bool parseHostPort(const std::string& text, Target* target) {
    std::string host = text, port;
    bool portGiven = false;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos) return false;
        host = text.substr(1, close - 1);
        std::string after = text.substr(close + 1);
        if (!after.empty() && after[0] != ':') return false;
        portGiven = !after.empty();
        if (portGiven) port = after.substr(1);
        for (char c : host)
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    } else {
        size_t colon = text.rfind(':');
        if (colon != std::string::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            portGiven = true;
        }
        for (char c : host)
            if (!hostChar(c)) return false;
    }
    if (host.empty() || host.size() > 253) return false;
    target->host = host;
    target->port = kTelnetPort;
    return !portGiven || parsePort(port, &target->port);
}

bool dialTarget(const std::string& dialled, const std::vector<Alias>& aliases, Target* target) {
    std::string text = trimBlanks(dialled);
    std::string digits = phoneDigits(text);
    for (const Alias& a : aliases)
        if (a.number == text || (!digits.empty() && phoneDigits(a.number) == digits))
            return parseHostPort(a.target, target);
    // A phone number nobody mapped leads nowhere (and is not an IPv4 number in disguise).
    if (!digits.empty()) return false;
    return parseHostPort(text, target);
}

}  // namespace orv::dial
