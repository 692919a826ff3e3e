/*
 * Reports a failed check on stderr, flushes it, then aborts, so callers never continue.
 */
#include "nav/core/check.h"

#include <cstdio>
#include <cstdlib>

namespace nav {

void CheckFailed(const char* expr, const char* file, int line, const char* msg) {
    std::fprintf(stderr, "check failed: %s at %s:%d %s\n", expr, file, line, msg);
    std::fflush(stderr);
    std::abort();
}

}  // namespace nav
