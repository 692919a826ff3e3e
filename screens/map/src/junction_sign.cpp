/*
 * Copies signpost data between records and tells whether two records describe the same junction.
 * AssignSignpost copies the whole record and leaves the counted texts to CopySignpostTexts, while
 * SameJunction compares the identifying fields only, so a change of texts alone does not make a
 * new junction.
 */
#include "nav/screens/map/junction_sign.h"

#include <algorithm>
#include <cstring>

namespace nav {
namespace {

// Compares two fixed name fields as strings: up to the first zero or the
// field's end.
template <size_t N>
bool SameName(const std::array<char, N>& a, const std::array<char, N>& b) {
    return std::strncmp(a.data(), b.data(), N) == 0;
}

}  // namespace

void CopySignpostTexts(SignpostInfo* info, const SignpostTexts& source) {
    SignpostTexts& t = info->texts;
    t.language = source.language;
    // Lengths are capped at the field size before they drive the copy, so a larger count in the
    // source cannot run past the array.
    t.exitLength = std::min<uint8_t>(source.exitLength, kSignpostExitChars);
    std::copy_n(source.exit.begin(), t.exitLength, t.exit.begin());
    for (size_t list = 0; list < t.length.size(); ++list) {
        for (size_t i = 0; i < kSignpostItems; ++i) {
            const uint8_t n = std::min<uint8_t>(source.length[list][i], kSignpostItemChars);
            t.length[list][i] = n;
            std::copy_n(source.text[list][i].begin(), n, t.text[list][i].begin());
        }
    }
}

void AssignSignpost(SignpostInfo* info, const SignpostInfo& source) {
    // Cleared first because CopySignpostTexts writes just the counted characters; the two
    // arguments must be different objects.
    info->Clear();
    info->valid = source.valid;
    info->variant = source.variant;
    info->picture = source.picture;
    info->country = source.country;
    info->further = source.further;
    // The names are strings: nothing after a field's last character counts.
    info->picture.back() = 0;
    info->country.back() = 0;
    info->further.back() = 0;
    CopySignpostTexts(info, source.texts);
}

bool SameJunction(const SignpostInfo& a, const SignpostInfo& b) {
    return a.valid == b.valid && SameName(a.picture, b.picture) && a.variant == b.variant &&
           SameName(a.country, b.country) && SameName(a.further, b.further);
}

}  // namespace nav
