// The postcode table over any section bytes: every region's two sets
// selected and their codes printed as the address search lists them, with
// their positions, road links and initials, typed texts looked up in both
// modes and comparisons, and postcodes read by their number over all
// regions as the link postcode layer names them. What the header promises
// of the lookups is checked as they come.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "nav/search/postcode_table.h"
#include "search_user_inputs.h"

namespace {

constexpr uint32_t kMostCodes = 200;
constexpr int kMostFound = 16;

using nav::fuzz::Expect;
using nav::fuzz::kUntouched;

// Typed texts as the address search sends them: digits of both parts,
// joined parts, letters, a letter outside ASCII, a surrogate pair and a
// lone surrogate.
constexpr std::u16string_view kTyped[] = {u"9", u"94", u"9490", u"94901", u"01-2", u"12 345", u"A", u"AB1",
                                          u"AB12X", u"ZZ9 9ZZ", u"é", u"\U0001F600", std::u16string_view(u"\xD800", 1)};

// Whether a found code stands to the typed text as the lookup asked (by
// units: a match by code points is one by units too).
bool Matches(int mode, int comparison, std::u16string_view typed, std::u16string_view code) {
    using nav::search::PostcodeTable;
    if (mode == PostcodeTable::kFindExact) return code == typed;
    if (comparison == PostcodeTable::kTextIsPrefix) return code.substr(0, typed.size()) == typed;
    return typed.substr(0, code.size()) == code;
}

void FindCodes(nav::search::PostcodeTable& table, uint32_t codes) {
    using nav::search::PostcodeTable;
    std::array<char16_t, PostcodeTable::kMaxCodeText + 8> text{};
    std::array<uint32_t, kMostFound + 1> out{};
    for (std::u16string_view typed : kTyped) {
        for (int mode : {0, 1, 2}) {
            for (int comparison : {0, 1}) {
                for (auto [start, maximum] : {std::pair{0u, kMostFound}, std::pair{2u, 1}, std::pair{codes, 1}}) {
                    out.fill(kUntouched);
                    const int n = table.FindCodes(mode, start, typed.data(), static_cast<int>(typed.size()),
                                                  maximum, out.data(), comparison);
                    Expect(n >= 0 && n <= maximum, "find count");
                    Expect(mode <= 1 || n == 0, "find in an unknown mode");
                    Expect(out[static_cast<size_t>(n)] == kUntouched, "find wrote past its count");
                    for (int k = 0; k < n; ++k) {
                        const uint32_t i = out[static_cast<size_t>(k)];
                        Expect(i >= start && i < codes, "found code outside the set or before start");
                        Expect(k == 0 || out[static_cast<size_t>(k - 1)] < i, "found codes not ascending");
                        const int length = table.GetCodeText(i, PostcodeTable::kMaxCodeText, text.data());
                        Expect(length >= 0, "found code unreadable");
                        Expect(Matches(mode, comparison, typed,
                                       std::u16string_view(text.data(), static_cast<size_t>(length))),
                               "found code does not match");
                    }
                }
            }
        }
    }
    table.FindCodes(0, 0, nullptr, 0, kMostFound, out.data(), 0);
    table.FindCodes(0, 0, u"9", 1, 0, out.data(), 0);
}

void ReadSetParts(nav::search::PostcodeTable& table, int kind, uint32_t codes) {
    const uint32_t seen = std::min(codes, kMostCodes);
    for (uint32_t i = 0; i < seen + 2; ++i) {
        const uint32_t at = i < seen ? i : (i == seen ? codes : 0xFFFFFFFFu);
        uint32_t x = 0, y = 0;
        const int position = table.GetCodePosition(at, &x, &y);
        Expect(position != 0 || (kind == 0 && at < codes), "position outside set 0");
        int16_t column = 0, row = 0;
        uint16_t word = 0;
        const int link = table.GetCodeLink(at, &column, &row, &word);
        Expect(link != 0 || (kind == 0 && at < codes && table.hasLinkTable()), "link outside set 0");
    }
    for (int b = 0; b < 256; ++b) {
        uint32_t first = 0;
        table.FindInitial(static_cast<uint8_t>(b), &first);
    }
    FindCodes(table, codes);
}

void ReadCodes(nav::search::PostcodeTable& table) {
    using nav::search::PostcodeTable;
    std::array<char16_t, PostcodeTable::kMaxCodeText + 8> out{};
    uint64_t total = 0;
    for (int r = -1; r <= table.regionCount(); ++r) {
        uint32_t counts[2] = {0, 0};
        if (r >= 0 && r < table.regionCount()) {
            const PostcodeTable::Region& g = table.region(r);
            counts[0] = g.count(0);
            counts[1] = g.count(1);
            total += counts[1];
        }
        for (int kind : {0, 1, 2}) {
            if (table.SelectSet(kind, r) != 0) continue;
            const uint32_t c = counts[kind];
            for (uint32_t i = 0; i < std::min(c, kMostCodes); ++i) {
                table.GetCodeText(i, PostcodeTable::kMaxCodeText, out.data());
            }
            for (uint32_t i : {c - 1, c, c + 1, 0xFFFFFFFFu}) table.GetCodeText(i, 5, out.data());
            table.GetCodeText(0, 0, out.data());
            ReadSetParts(table, kind, c);
            table.SelectSet(kind, r);  // the same again
        }
    }
    for (uint32_t number = 0; number < std::min<uint64_t>(total + 2, kMostCodes); ++number) {
        table.GetNumberedCodeText(number, PostcodeTable::kMaxCodeText, out.data());
    }
    for (uint64_t number : {total - 1, total, uint64_t{0xFFFFFFFFu}}) {
        table.GetNumberedCodeText(static_cast<uint32_t>(number), 16, out.data());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nav::fuzz::TextSectionInput in = nav::fuzz::DecodeTextSection({data, size});
    nav::fuzz::TextMap map;
    if (map.Open(in, nav::fuzz::kPostcodeTableSection) != 0) return 0;
    nav::search::PostcodeTable table;
    if (table.Open(&map.db()) == 0) ReadCodes(table);
    table.Close();
    return 0;
}
