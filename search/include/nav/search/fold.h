// Text folding for the destination search: every character becomes its
// base letters, 0, 1 or 2 upper-case letters from a constant table of
// eight ranges (digits, Basic Latin letters, Latin-1 and Latin
// Extended-A, the comma-below letters, Cyrillic, Greek), so that case,
// accents and look-alike scripts do not matter: é, È and e fold to E, ß to
// SS, the Cyrillic А and the Greek Α to the Latin A; characters that are
// no letters fold to nothing.
//
// Thread: pure functions over constant data; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace nav::search {

// True when the character lies in one of the table's ranges, with its
// base letters (0 to 2) in letters and their number in count; false (and
// count 0) outside the ranges.
bool FoldChar(char16_t c, char16_t letters[2], int* count);

// Appends the base letters of each character in order into out (room for
// twice the text's length) and answers how many were written.
size_t FoldText(std::u16string_view text, char16_t* out);

// A character with at least one base letter; digits are, spaces and
// punctuation are not.
bool IsSearchLetter(char16_t c);

// One search letter of a text with its base letters.
struct FoldEntry {
    char16_t ch = 0;        // the character as it stands in the text
    uint8_t count = 0;      // 1 or 2
    char16_t letters[2]{};  // the second is 0 when count is 1
};

// One entry per search letter of the text, in order, at most out.size()
// of them (later letters are dropped); answers the number written.
size_t FoldToEntries(std::u16string_view text, std::span<FoldEntry> out);

// The first kCompareLetters folded letters of each text take part in the
// comparisons; letters behind them are ignored.
inline constexpr size_t kCompareLetters = 128;

// Three-way order of the folded letters (unsigned): the first difference
// decides, else the longer fold is the greater. -1, 0 or 1.
int CompareFolded(std::u16string_view a, std::u16string_view b);

// As CompareFolded, but 0 also when a's fold is a prefix of b's: finds, in
// a list sorted by CompareFolded, the names that begin with a typed text.
int CompareFoldedPrefix(std::u16string_view a, std::u16string_view b);

}  // namespace nav::search
