// The countries the card builder knows: ISO 3166-1 codes, dialling codes
// and the country flags of the place table.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace nav::cardbuilder {

struct CountryInfo {
    const char* alpha2;
    const char* name;
    uint16_t numeric;
    uint16_t dialling;
    // bits 10-11 speed unit (2 = mph); bit 12 house number before the
    // street; bit 3 postcode after the town on the last line.
    uint16_t flags;
};

// By alpha-2 code (any case; "uk" is "gb"), null when unknown.
const CountryInfo* FindCountry(std::string_view alpha2);
const std::vector<CountryInfo>& CountryTable();

}  // namespace nav::cardbuilder
