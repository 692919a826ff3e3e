// Names the host compares without regard to case (registry keys and
// values, device names); ASCII only, as the host folds them.
#pragma once

#include <cstddef>
#include <string_view>

namespace nav::platform {

inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

}  // namespace nav::platform
