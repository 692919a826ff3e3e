// Invariant checks that stay on in release builds.
#pragma once

namespace nav {

// Stops on a broken invariant: both macros hand the condition's text and source position to
// CheckFailed, which does not return.
[[noreturn]] void CheckFailed(const char* expr, const char* file, int line, const char* msg);

}  // namespace nav

// The do/while keeps the macro one statement, so an unbraced if/else around it still parses.
#define NAV_CHECK(cond)                                                  \
    do {                                                                 \
        if (!(cond)) ::nav::CheckFailed(#cond, __FILE__, __LINE__, ""); \
    } while (0)

#define NAV_CHECK_MSG(cond, msg)                                          \
    do {                                                                  \
        if (!(cond)) ::nav::CheckFailed(#cond, __FILE__, __LINE__, msg); \
    } while (0)
