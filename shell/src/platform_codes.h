// Platform codes tested against lists of them: the profile's features and
// the host messages each platform sends.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace nav {

inline bool CodeIn(int32_t code, std::initializer_list<int32_t> codes) {
    for (int32_t c : codes) {
        if (c == code) return true;
    }
    return false;
}

}  // namespace nav
