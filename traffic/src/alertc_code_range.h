// A run of ALERT-C event codes, as the event list's columns are written
// down: a single code or an inclusive range.
#pragma once

#include <cstdint>

namespace nav::alertc {

struct CodeRange {
    uint16_t lo;
    uint16_t hi;
    constexpr CodeRange(uint16_t code) : lo(code), hi(code) {}  // implicit: a single code
    constexpr CodeRange(uint16_t first, uint16_t last) : lo(first), hi(last) {}
};

}  // namespace nav::alertc
