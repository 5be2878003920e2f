// The exports orvhost can call by name, with how their arguments are given.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "orvplat/types.h"
#include "script_line.h"

namespace orvhost {

struct Outcome {
    bool none = false;  // the export returns nothing
    int64_t result = 0;
    bool hasText = false;
    std::string text;  // what a buffer export wrote
};

using ExportRunner = std::function<bool(HWND control, const std::vector<Arg>& args, Outcome* out, std::string* reason)>;

struct ExportCommand {
    const char* name;
    ExportRunner run;
};

// Null for a name that is not an export orvhost knows.
const ExportCommand* findExport(const std::string& name);
// Every export orvhost can call, in ordinal order.
std::vector<std::string> exportNames();

}  // namespace orvhost
