// Numbers in the simulator's text files (encoder scripts, module scripts).
#pragma once

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace nav::tunersim {

// Decimal, or hexadecimal after "0x": the whole word, at most max.
inline bool ParseScriptNumber(const std::string& s, uint64_t max, uint64_t* out) {
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const std::string digits = hex ? s.substr(2) : s;
    if (digits.empty() || digits.size() > 16) return false;
    for (char c : digits) {
        if (hex ? !std::isxdigit(static_cast<unsigned char>(c)) : !std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    errno = 0;
    const unsigned long long v = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno != 0 || v > max) return false;
    *out = v;
    return true;
}

}  // namespace nav::tunersim
