// Values as the OSM readers and the text layers take them from an
// extract: coordinates in map units and tag values without outer spaces.
#pragma once

#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

namespace nav::cardbuilder {

// Degrees in map units (1e-5 degree).
inline int32_t Units(double degrees) { return static_cast<int32_t>(std::lround(degrees * 1e5)); }

inline std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

}  // namespace nav::cardbuilder
