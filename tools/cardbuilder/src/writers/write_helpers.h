// What the writers share below their formats: the failure that reports
// its reason, and little-endian values in a byte buffer, patched in place
// or appended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nav/core/byte_reader.h"

namespace nav::cardbuilder {

// Sets *error (when asked for) and returns false, for `return Fail(...)`.
inline bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Over bytes already there, e.g. a header filled in once its content is
// known.
inline void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) { PutU16le(out.data() + at, v); }
inline void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { PutU32le(out.data() + at, v); }

inline void Append16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Append32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

}  // namespace nav::cardbuilder
