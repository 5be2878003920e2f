// The telnet decoder under random streams from the far end, in both roles, cut at
// random places. It never yields more data than it was given; it yields what a
// session fed the same stream byte by byte yields (so the block paths of binary data
// agree with the state machine); its answers stay within
// the bound that the per-option limits set, however long the stream; and in whatever
// state the negotiation left it, data it encodes decodes back to itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "comm/virtual/telnet_codec.h"

namespace {

using namespace orv::telnet;

void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Each of 256 options answers at most kMaxAnswersPerOption times with three bytes;
// a window size or terminal type answer adds its subnegotiation (the name at most 40
// bytes, the size at most 13), and the terminal type is answered within the same cap.
constexpr size_t kMostReply = 256 * kMaxAnswersPerOption * 3 + kMaxAnswersPerOption * (13 + 46) + 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Session s;
    std::vector<uint8_t> opening;
    startSession(s, in.ConsumeBool() ? roleServer : roleClient, in.ConsumeBool() ? "VT100" : nullptr, opening);
    Session bytewise = s;
    allowWideDecode(in.ConsumeBool());
    size_t replied = 0;
    while (in.remaining_bytes() > 0) {
        std::vector<uint8_t> piece = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 512));
        std::vector<uint8_t> out(piece.size()), reply;
        size_t n = decode(s, piece.data(), piece.size(), out.data(), reply);
        if (n > piece.size()) fail("more data than received");
        replied += reply.size();
        if (replied > kMostReply) fail("answers beyond the bound");
        std::vector<uint8_t> slow, slowReply;
        for (uint8_t b : piece) {
            uint8_t one;
            if (decode(bytewise, &b, 1, &one, slowReply)) slow.push_back(one);
        }
        out.resize(n);
        if (out != slow || reply != slowReply) fail("not what byte-by-byte decoding gives");
    }
    allowWideDecode(true);
    // What we send now, a reader in the matching mode takes back unchanged.
    std::vector<uint8_t> payload(data, data + std::min<size_t>(size, 256)), wire;
    encode(s, payload.data(), payload.size(), wire);
    Session reader;
    reader.options[optBinary].him = binaryOut(s);
    std::vector<uint8_t> back(wire.size()), none;
    back.resize(decode(reader, wire.data(), wire.size(), back.data(), none));
    if (back != payload) fail("encoded data does not decode to itself");
    return 0;
}
