// The protocol numbers, and what the library, the server and the application know of
// each protocol: every question about a protocol is a fact in this one table, never a
// test of its number. The server adds the routines (xferserver/frame/protocol_table.cpp).
#pragma once
#include <cstdint>

namespace orv::xfer {

enum Protocol : int16_t {
    protoXmodem = 0,
    protoXmodemCrc = 1,
    protoXmodem1k = 2,
    protoYmodem = 3,
    protoYmodemG = 4,
    protoZmodem = 5,
    protoKermit = 6,
    protoBplus = 7,
};
inline constexpr int kProtocolCount = 8;

struct ProtocolFacts {
    Protocol number;
    const char* name;         // as the progress window's caption shows it
    bool senderNamesFiles;    // a download asks the user for no name: the sender gives them
    bool oneFilePerTransfer;  // an upload takes exactly one file
    bool copesWith7Bits;      // the server leaves the line's data bits and parity as they are
    // The remote host decides the direction and the file, and the routine chooses the
    // local name itself (to resume a partial file), so the client hands over no file.
    bool hostDecides;
};

inline constexpr ProtocolFacts kProtocolFacts[kProtocolCount] = {
    {.number = protoXmodem,
     .name = "XModem",
     .senderNamesFiles = false,
     .oneFilePerTransfer = true,
     .copesWith7Bits = false,
     .hostDecides = false},
    {.number = protoXmodemCrc,
     .name = "XModem CRC",
     .senderNamesFiles = false,
     .oneFilePerTransfer = true,
     .copesWith7Bits = false,
     .hostDecides = false},
    {.number = protoXmodem1k,
     .name = "XModem 1K",
     .senderNamesFiles = false,
     .oneFilePerTransfer = true,
     .copesWith7Bits = false,
     .hostDecides = false},
    {.number = protoYmodem,
     .name = "YModem",
     .senderNamesFiles = true,
     .oneFilePerTransfer = false,
     .copesWith7Bits = false,
     .hostDecides = false},
    {.number = protoYmodemG,
     .name = "YModem-G",
     .senderNamesFiles = true,
     .oneFilePerTransfer = false,
     .copesWith7Bits = false,
     .hostDecides = false},
    {.number = protoZmodem,
     .name = "ZModem",
     .senderNamesFiles = true,
     .oneFilePerTransfer = false,
     .copesWith7Bits = false,
     .hostDecides = false},
    // Kermit sends names too, but the application asks for one on a download.
    {.number = protoKermit,
     .name = "Kermit",
     .senderNamesFiles = false,
     .oneFilePerTransfer = false,
     .copesWith7Bits = true,
     .hostDecides = false},
    {.number = protoBplus,
     .name = "Compuserve B+",
     .senderNamesFiles = true,
     .oneFilePerTransfer = false,
     .copesWith7Bits = true,
     .hostDecides = true},
};

// The facts of a protocol number, or null when it names none.
constexpr const ProtocolFacts* protocolFacts(int16_t protocol) {
    return protocol >= 0 && protocol < kProtocolCount ? &kProtocolFacts[protocol] : nullptr;
}

// The table is indexed by number.
constexpr bool factsInOrder() {
    for (int i = 0; i < kProtocolCount; ++i)
        if (kProtocolFacts[i].number != i) return false;
    return true;
}
static_assert(factsInOrder(), "kProtocolFacts is indexed by protocol number");

}  // namespace orv::xfer
