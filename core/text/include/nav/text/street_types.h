// Street-type abbreviation: the street-type word or words at the start of
// a road name ("AVENUE", "PIAZZA DELLA", "CALLE") replaced by their short
// form in the name's language ("AV.", "PZA.", "C/").
//
// Pure functions over constant tables: any thread may call them.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace nav {

// Tables 0 to 24, numbered as NameLanguage (nav/text/collation.h).
inline constexpr unsigned kStreetTypeTableCount = 25;

// One row of a table: an upper-case street type (words joined by single
// spaces) and its short form, both UTF-8.
struct StreetTypeRow {
    std::string_view word;
    std::string_view shortForm;
};

// The rows of a table in match order: a longer word stands before any
// shorter word that it begins with. Empty for languages without a table
// and for an index of kStreetTypeTableCount or more.
std::span<const StreetTypeRow> StreetTypeTable(unsigned index);

// Shortens the street type at the start of text (UTF-8, length bytes,
// a zero byte after them, in a buffer of capacity bytes) in place, by the
// first row of the table whose word is the whole text or is followed by a
// space: byte for byte, so case counts and "AVENUES" or "AVENUE-X" are no
// match. The rest of the text follows the short form unchanged. Answers
// the new length; length when nothing matched, and length with the text
// untouched when the shortened text and its zero byte would not fit the
// capacity (a short form may be longer than its word).
int AbbreviateStreetType(unsigned index, char* text, int length, size_t capacity);

}  // namespace nav
