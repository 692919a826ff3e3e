// The name table over any section bytes, in a card of each name form:
// names and their variants read as the place and address searches read
// them (by language and class, cut to a length, with second texts), and
// every text by its range.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "nav/search/name_table.h"
#include "search_user_inputs.h"

namespace {

// Caps both loops in ReadNames, over names and over texts, so a table that claims a huge count
// can't stretch one run.
constexpr uint32_t kMostNames = 300;

// Of the results, only ChooseVariant's steers the calls; nothing is compared, so a run fails only
// if a call itself does.
void ReadNames(nav::search::NameTable& table, const nav::fuzz::TextSectionInput& in) {
    // The second entry is the input's own first language, or 9 when the input has none.
    const int languages[] = {0, in.languages.empty() ? 9 : in.languages[0], 30, 255};
    std::array<char16_t, 256> chars{};
    std::array<char16_t, 256> second{};
    const uint32_t n = table.nameCount();
    // The bound is inclusive, so a small table is also asked for names past its end: with 5 names
    // this runs 0 to 6. With 1000 it stops at 301, still inside.
    for (uint32_t name = 0; name <= std::min(n, kMostNames) + 1; ++name) {
        uint32_t first = 0;
        table.GetVariantRange(name, &first);
        for (int language : languages) {
            std::u16string text;
            int code = 0;
            for (int filter : {nav::search::NameTable::kAnyClass, 0, 3}) {
                table.ReadVariantText(name, filter, language, 256, &text, &code, &first);
            }
            table.ReadVariantText(name, nav::search::NameTable::kAnyClass, language, 4, &text, nullptr, nullptr);
            uint8_t category = 0;
            uint32_t index = 0;
            table.ReadName(name, language, 128, &text, &category, &index);
            int slot = 0, length = 0;
            // Slot, first and length are used only after a result of 1, and this first replaces
            // the one left by the reads above.
            if (table.ChooseVariant(name, nav::search::NameTable::kAnyClass, language, &slot, &first, &length) == 1) {
                int secondLength = 0;
                // The cut to 255 keeps one of the 256 units of chars spare.
                table.ReadText(first, slot, std::min(length, 255), chars.data(), &secondLength, second.data());
                table.IsVariantClass3(first, name, &slot);
            }
            table.ReadEntry(name, language, &slot, &first);
        }
    }
    int slot = 0;
    // Name n is the first one past the table, and the next call uses the largest 32-bit number.
    table.IsVariantClass3(0, n, &slot);
    table.IsVariantClass3(0, 0xFFFFFFFFu, &slot);
    // Runs from 0 to 300 whatever the table holds, so a short one is also asked for texts it
    // lacks.
    for (uint32_t text = 0; text <= kMostNames; ++text) {
        uint32_t first = 0;
        const int length = table.GetTextRange(text, &first);
        // Goes one slot past the input's languages; with none, slot 0 is still read.
        for (int s = 0; s <= static_cast<int>(in.languages.size()); ++s) {
            int secondLength = 0;
            table.ReadText(first, s, length, chars.data(), &secondLength, second.data());
        }
        table.IsVariantClass3(text, 0, &slot);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nav::fuzz::TextSectionInput in = nav::fuzz::DecodeTextSection({data, size});
    nav::fuzz::TextMap map;
    if (map.Open(in, nav::fuzz::kNameTableSection) != 0) return 0;
    nav::search::NameTable table;
    if (table.Open(&map.db()) == 0) ReadNames(table, in);
    // Also reached when Open failed; the map is still alive here, as it was declared first.
    table.Close();
    return 0;
}
