// The ordinal table: GetProcAddress finds an export by number through it. It holds
// every export of the list, in ordinal order.
#include "orvobj10.h"
#include "orvplat/exports.h"

extern "C" __attribute__((visibility("default"))) const OrvExportEntry orvExportTable[] = {
#define ORVOBJ10_EXPORT(ordinal, name, result, parameters) {ordinal, #name, reinterpret_cast<void*>(&name)},
#include "orvobj10_exports.h"
#undef ORVOBJ10_EXPORT
    {0, nullptr, nullptr},
};
