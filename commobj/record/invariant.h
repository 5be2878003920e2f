// Internal invariants of the library. Debug, sanitizer and fuzz builds check them and
// stop where one broke; release builds leave them out, as the checks sit on the
// terminal's hot paths.
#pragma once
#include <cstdio>
#include <cstdlib>

#if defined(ORV_CHECK_INVARIANTS) || !defined(NDEBUG)
namespace orvobj {
[[noreturn]] inline void orvInvariantBroken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}
}  // namespace orvobj
#define ORV_INVARIANT(condition) ((condition) ? void(0) : ::orvobj::orvInvariantBroken(#condition, __FILE__, __LINE__))
#else
#define ORV_INVARIANT(condition) ((void)0)
#endif
