// The street the address search has selected: its road-name id, the
// street-city row that narrowed it to one part (if one did), and its texts
// as the forms show them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace nav::search {

struct StreetRecord {
    static constexpr int kMaxText = 128;

    int32_t nameId = -1;      // road-name id (record offset); -1 none selected
    uint8_t partFlag = 0;     // 1 when a street-city row narrowed the street
    uint8_t areaType = 0;     // that row's area: 0 place, 1 postcode area, 2 other
    int32_t areaId = 0;       // that row's area id, 0 when none
    uint8_t nameLength = 0;   // at most kMaxText
    uint8_t secondNameLength = 0;
    char16_t name[kMaxText] = {};
    char16_t secondName[kMaxText] = {};  // the narrowing row's text

    // Replaces the second name with the first kMaxText units of text; the
    // rest of the field is cleared so that no earlier text shows through.
    void SetSecondName(std::u16string_view text) {
        std::fill(std::begin(secondName), std::end(secondName), u'\0');
        const size_t n = std::min(text.size(), static_cast<size_t>(kMaxText));
        std::copy_n(text.begin(), n, secondName);
        secondNameLength = static_cast<uint8_t>(n);
    }
};

}  // namespace nav::search
