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
#include <string_view>

namespace nav::search {

// True when the character lies in one of the table's ranges, with its
// base letters (0 to 2) in letters and their number in count; false (and
// count 0) outside the ranges.
bool FoldChar(char16_t c, char16_t letters[2], int* count);

// Appends the base letters of each character in order into out (room for
// twice the text's length) and answers how many were written.
size_t FoldText(std::u16string_view text, char16_t* out);

}  // namespace nav::search
