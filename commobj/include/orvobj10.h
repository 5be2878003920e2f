// ORVOBJ10: the comm control library. Every export takes the control's window handle
// first and returns 0 (or nothing) for a window that is not a comm control. Clients may
// bind by name or by the fixed ordinals of orvobj10_exports.h (GetProcAddress with an ordinal).
#pragma once
#include <cstdint>

#include "orvplat/types.h"

#define ORVAPI extern "C" __attribute__((visibility("default")))

using COMMEVENTPROC = int32_t (*)(HWND control, int16_t childId, int16_t code);
using COMMIDLEPROC = void (*)();

// The class name of comm controls, for clients that create them with CreateWindow.
constexpr const char* kCommControlClass = "OrvaneObject";

// Every export of the interface, declared from the list.
#define ORVOBJ10_EXPORT(ordinal, name, result, parameters) ORVAPI result name parameters;
#include "orvobj10_exports.h"
#undef ORVOBJ10_EXPORT

// Every export's name with its ordinal, in ordinal order.
struct OrvExportName {
    uint16_t ordinal;
    const char* name;
};
inline constexpr OrvExportName kOrvobj10Exports[] = {
#define ORVOBJ10_EXPORT(ordinal, name, result, parameters) {ordinal, #name},
#include "orvobj10_exports.h"
#undef ORVOBJ10_EXPORT
};
inline constexpr uint16_t kOrvobj10ExportCount = sizeof kOrvobj10Exports / sizeof kOrvobj10Exports[0];

// Ordinals run 1, 2, 3... without a gap, so an ordinal indexes the table (less one).
constexpr bool orvobj10OrdinalsDense() {
    for (uint16_t i = 0; i < kOrvobj10ExportCount; ++i)
        if (kOrvobj10Exports[i].ordinal != i + 1) return false;
    return true;
}
static_assert(orvobj10OrdinalsDense(), "the export list is out of ordinal order or has a gap");
