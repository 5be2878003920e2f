// Random settings texts through SETSETTINGS, on a control whose port is now and then
// open on a scripted device that may reject every state. Each text is accepted (0)
// or refused (380) and nothing else; a refused text changes nothing; afterwards
// GETSETTINGS composes four comma-separated fields from the tables within its 16-byte
// buffer, and that text is accepted again and composes to itself. The sanitizers
// catch any access outside the buffers.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "record/comm_object.h"
#include "orvobj10.h"
#include "support/scripted_device.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "fuzz_control.h"

using orvobj::CommObject, orvobj::findCommObject;

namespace {

constexpr int16_t kPort = 11;

void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "invariant broken: %s (\"%s\")\n", what, text.c_str());
    std::abort();
}

bool oneOf(const std::string& field, const char* const* texts) {
    for (; *texts; ++texts)
        if (field == *texts) return true;
    return false;
}

const char* const kSpeedTexts[] = {"256000", "128000", "57600", "38400", "19200", "14400", "9600",
                                   "4800",   "2400",   "1200",  "600",   "300",   "110",   nullptr};
const char* const kParityTexts[] = {"n", "o", "e", "m", "s", nullptr};
const char* const kDataTexts[] = {"8", "7", "6", "5", "4", nullptr};
const char* const kStopTexts[] = {"1.5", "1", "2", nullptr};
// Only the speed may be empty: the speed a control starts with is not a table code.
const char* const* const kFieldTexts[4] = {kSpeedTexts, kParityTexts, kDataTexts, kStopTexts};

// The composed settings, read into a buffer of exactly the documented size.
std::string composed(HWND control) {
    char* buffer = static_cast<char*>(std::malloc(16));
    int16_t n = GETSETTINGS(control, buffer);
    std::string text(buffer);
    std::free(buffer);
    if (n != static_cast<int16_t>(text.size())) fail("length differs from the text", text);
    return text;
}

void checkComposed(const std::string& text) {
    size_t at = 0;
    for (int f = 0; f < 4; ++f) {
        size_t comma = f < 3 ? text.find(',', at) : text.size();
        if (comma == std::string::npos) fail("fewer than four fields", text);
        std::string field = text.substr(at, comma - at);
        if (!oneOf(field, kFieldTexts[f]) && !(f == 0 && field.empty())) fail("a field not from its table", text);
        at = comma + 1;
    }
}

struct Fields {
    uint16_t baudRate;
    int16_t parity, dataBits, stopBits;
    bool operator==(const Fields&) const = default;
};

Fields fieldsOf(HWND control) {
    CommObject* o = findCommObject(control);
    return Fields{o->port.baudRate, o->port.parity, o->port.dataBits, o->port.stopBits};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvfuzz::quietRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    orv::commscript::Device* device = nullptr;
    HWND control = orvfuzz::controlOnScriptedPort(kPort, &device);
    if (!control) fail("no control", "");
    if (in.ConsumeBool() && SETPORTOPEN(control, 1) != 1) fail("the scripted port did not open", "");
    device->refuseState = in.ConsumeBool();
    while (in.remaining_bytes() > 0) {
        std::string text = in.ConsumeRandomLengthString(40);
        Fields before = fieldsOf(control);
        int16_t result = SETSETTINGS(control, text.c_str());
        if (result != 0 && result != 380) fail("a result other than 0 and 380", text);
        if (result == 380 && !(fieldsOf(control) == before)) fail("a refused text changed the settings", text);
        std::string settings = composed(control);
        checkComposed(settings);
        CommObject* o = findCommObject(control);
        // The driver may reject a state it cannot set up (4 data bits); when it takes
        // the state again now, the port must have been given the stored speed.
        bool taken = o->port.portOpen && SETHANDSHAKING(control, GETHANDSHAKING(control)) == 0;
        if (result == 0 && taken && device->state.BaudRate != o->port.baudRate)
            fail("an accepted speed did not reach the port", text);
        if (SETSETTINGS(control, settings.c_str()) != 0) fail("the composed text is refused", settings);
        if (composed(control) != settings) fail("the composed text does not compose to itself", settings);
    }
    DestroyWindow(control);
    orv::commscript::removeAll();
    return 0;
}
