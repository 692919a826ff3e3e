// The character table over any section bytes: the load the map database
// does when it opens a card, the decoding of names through it for every
// slot, and the search's own table with every region row selected, typed
// text encoded, tokens matched and read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nav/mapdb/map_text.h"
#include "nav/search/code_page.h"
#include "search_user_inputs.h"

namespace {

// Typed texts as the search forms send them: letters, digits, characters
// the table folds or lacks, and one longer than the token codes.
constexpr std::u16string_view kTyped[] = {u"A", u"AB", u"0", u"XQ", u"Z9", u"äb", u"€", u" ",
                                          u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789QXQXQXQX"};

void Query(nav::search::CodePage& table) {
    for (int row : {0, 1, 2, int{table.rowCount()} - 1, int{table.rowCount()}, 254, nav::search::CodePage::kNoRow, -1}) {
        if (table.SelectRegion(row) != 0) continue;
        for (std::u16string_view typed : kTyped) {
            std::array<nav::search::CodedChar, 64> chars{};
            const int n = static_cast<int>(typed.size());
            for (int k = 0; k < n; ++k) chars[static_cast<size_t>(k)].ch = typed[static_cast<size_t>(k)];
            table.EncodeChars(chars.data(), n);
            nav::search::TokenMatch match;
            table.MatchTokens(chars.data(), n, &match);
            uint16_t codes[8];
            for (int m = 0; m < match.count; ++m) table.GetToken(match.tokens[static_cast<size_t>(m)], codes);
        }
        uint16_t codes[8];
        table.GetToken(-1, codes);
        for (int i = 0; table.GetToken(i, codes) != 255; ++i) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nav::fuzz::TextSectionInput in = nav::fuzz::DecodeTextSection({data, size});
    nav::fuzz::TextMap map;
    if (map.Open(in, nav::fuzz::kCodePageSection) != 0) return 0;
    // Names decoded through the table the database loaded.
    const nav::MapTextDecoder decoder(&map.db());
    std::array<uint8_t, 256> all{};
    for (size_t k = 0; k < all.size(); ++k) all[k] = static_cast<uint8_t>(k);
    std::array<char16_t, 256> out{};
    for (int slot = -1; slot <= static_cast<int>(in.languages.size()) + 1; ++slot) {
        decoder.Decode(all, all.size() / static_cast<size_t>(decoder.width()), slot, out.data());
    }
    nav::search::CodePage own;
    if (own.Open(&map.db(), false) == 0) Query(own);
    return 0;
}
