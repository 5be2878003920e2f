// The virtual modem's state machine under random computer bytes, random time steps and
// random call events. The command line never grows beyond its buffer; what the modem
// says is bounded by what it was given; online means a call; carrier detect follows the
// call under &C1; every dial request carries a dial string and leaves the modem
// waiting for the dial's end; the sanitizers catch any access outside the buffers.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "comm/virtual/hayes_modem.h"

namespace {

using namespace orv::hayes;

void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// The most one computer byte can make the modem say: the CR (or the / of A/) that runs
// a line of two-character commands, each of which may show a line of information.
constexpr size_t kMostPerByte = kMaxCommandLine / 2 * 128;

void check(const Modem& m, const Output& out, size_t bytesIn) {
    if (m.lineLength > kMaxCommandLine) fail("the command line outgrew its buffer");
    if (online(m) && !hasCall(m)) fail("online without a call");
    if (m.active.carrier == 1 && carrierDetect(m) != hasCall(m)) fail("carrier detect does not follow the call");
    if (out.toDte.size() > 200 + kMostPerByte * bytesIn) fail("the modem said more than it was given reason to");
    // A dial leaves the modem dialling, unless a later byte of the same write gave it up.
    bool hungUpAfter = false;
    for (size_t i = out.requests.size(); i-- > 0;) {
        const Request& r = out.requests[i];
        if (r.kind == requestHangUp) hungUpAfter = true;
        if (r.kind == requestDial && (r.dialled.empty() || (m.phase != phaseDialling && !hungUpAfter)))
            fail("a dial request without its dial");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Modem m;
    reset(m, in.ConsumeIntegralInRange<uint32_t>(300, 115200));
    uint32_t now = in.ConsumeIntegral<uint32_t>();
    while (in.remaining_bytes() > 0) {
        Output out;
        size_t bytesIn = 0;
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
        case 1: {
            std::string typed = in.ConsumeRandomLengthString(300);
            bytesIn = typed.size();
            fromComputer(m, reinterpret_cast<const uint8_t*>(typed.data()), typed.size(), now, out);
            break;
        }
        case 2:
            now += in.ConsumeIntegralInRange<uint32_t>(0, 70000);
            tick(m, now, out);
            break;
        case 3: dialEnded(m, static_cast<DialOutcome>(in.ConsumeIntegralInRange<int>(0, 3)), now, out); break;
        case 4: remoteClosed(m, now, out); break;
        case 5: incomingCall(m, now, out); break;
        case 6: callerLeft(m, now, out); break;
        case 7: setDtr(m, in.ConsumeBool(), now, out); break;
        }
        check(m, out, bytesIn);
        if (msUntilDue(m, now) < -1) fail("a negative wait");
    }
    return 0;
}
