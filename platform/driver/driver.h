// The script driver's entry points inside the runtime (for tests and the fuzz target).
#pragma once
#include <cstdio>
#include <string>

namespace orv {
// Runs one driver line now, as if it were the next line of ORVANE_DRIVE.
void runDriverLine(const std::string& line);
// Where the driver records (default: standard output).
void setDriverOutput(FILE* out);
}  // namespace orv
