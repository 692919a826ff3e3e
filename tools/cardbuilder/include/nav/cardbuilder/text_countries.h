// The countries the card builder knows: ISO 3166-1 codes, dialling codes
// and the country flags of the place table, and their names in the user
// interface's languages.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace nav::cardbuilder {

struct StringArcLanguage;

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

// The country's name in a user-interface language ("en", "fr", "de"); the
// English name in any other language or where a translation is missing.
std::string_view CountryName(const CountryInfo& country, std::string_view language);

// Adds to the language's coded texts the name of every country of the
// table under its ISO 3166-1 numeric code, in the language's names. A code
// the source already gives keeps the source's text.
void AddCountryTexts(StringArcLanguage* language);

}  // namespace nav::cardbuilder
