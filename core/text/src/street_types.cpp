/*
 * Shortens the street-type word that opens a text, in place, and returns the new length, or the
 * old one when nothing is changed.
 */
#include "nav/text/street_types.h"

#include <cstring>

namespace nav {

int AbbreviateStreetType(unsigned index, char* text, int length, size_t capacity) {
    if (text == nullptr || length <= 0) return length;
    const std::string_view whole(text, static_cast<size_t>(length));
    for (const StreetTypeRow& row : StreetTypeTable(index)) {
        const size_t n = row.word.size();
        if (n > whole.size() || whole.substr(0, n) != row.word) continue;
        // Only a whole word counts: a space or the text's end must follow.
        if (n < whole.size() && whole[n] != ' ') continue;
        // First match wins: no later row is tried, even when this one
        // cannot be applied.
        const size_t m = row.shortForm.size();
        const size_t rest = whole.size() - n;
        if (m + rest + 1 > capacity) return length;
        // The tail moves first; a longer short form would overwrite its start.
        std::memmove(text + m, text + n, rest);
        std::memcpy(text, row.shortForm.data(), m);
        text[m + rest] = '\0';
        return static_cast<int>(m + rest);
    }
    return length;
}

}  // namespace nav
