// The form of a library's ordinal table, read by GetProcAddress.
#pragma once
#include <cstdint>

struct OrvExportEntry {
    uint16_t ordinal;  // 0 ends the table
    const char* name;
    void* function;
};
