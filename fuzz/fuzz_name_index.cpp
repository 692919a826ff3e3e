// The name index of feature type 0 over any section bytes, beside a sound
// character table, a category index whose last category lists the first
// below itself, and a feature table naming entries 0 to 7: every region
// selected in turn with its own row, area rows and rows that are not
// there, each under all codes and a few categories; the marks walked, the
// searches over typed texts with and without the marks, and entry names
// matched. What the header promises of the answers is checked as they
// come.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/feature_table_writer.h"
#include "nav/core/bit_set.h"
#include "nav/search/category_index.h"
#include "nav/search/code_page.h"
#include "nav/search/feature_table.h"
#include "nav/search/name_index.h"
#include "search_user_inputs.h"

namespace {

using nav::search::CodedChar;
using nav::search::NameIndex;

using nav::fuzz::Expect;
using nav::fuzz::kUntouched;

// Feature group 0: the feature table, the name index and the category
// index of type 0.
constexpr uint32_t kFeatureTableSection = 25;
constexpr uint32_t kNameIndexSection = 26;
constexpr uint32_t kCategorySection = 27;

constexpr int kMostRegions = 4;
constexpr int kMostWalked = 64;
constexpr int kMostFound = 70;
// Regions larger than this are not selected: their marks cost memory in
// proportion to the entry count the section claims.
constexpr uint32_t kMostMarked = 1u << 20;

constexpr std::u16string_view kTyped[] = {u"B", u"BER", u"ST", u"STE", u"GAMP", u"BIEN", u"2", u"B%",
                                          u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                                          u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"};

const std::vector<uint8_t>& Categories() {
    static const std::vector<uint8_t> bytes = [] {
        nav::cardbuilder::CategoryIndexSpec s;
        s.keys = {{10, 0xFFFF, {1, 2}, 1}, {100, 0, {3}, 1}, {101, 0, {}, 0}, {200, 1, {0}, 2}};
        return nav::cardbuilder::BuildCategoryIndexSection(s);
    }();
    return bytes;
}

// Names in the stored form of the map's name form (ASCII only).
const std::vector<uint8_t>& Features(uint8_t nameForm) {
    static const std::array<std::vector<uint8_t>, 3> sections = [] {
        std::array<std::vector<uint8_t>, 3> out;
        for (uint8_t form = 0; form < out.size(); ++form) {
            nav::cardbuilder::FeatureTableSpec s;
            s.width = form == 0 ? 2 : 1;
            s.groupCount = 1;
            for (std::string_view name : {"BERN", "BASEL", "BERG", "STANS", "STEG", "GAMPEL", "BIEL", "AU 2"}) {
                nav::cardbuilder::FeatureSpec f;
                nav::cardbuilder::FeatureNameSpec n;
                for (char c : name) {
                    if (form == 0) {
                        n.chars.push_back(static_cast<uint8_t>(c));
                        n.chars.push_back(0);
                    } else {
                        n.chars.push_back(static_cast<uint8_t>(form == 1 ? c - 0x20 + 1 : c));
                    }
                }
                f.names.push_back(n);
                s.features.push_back(f);
            }
            out[form] = nav::cardbuilder::BuildFeatureTableSection(s);
        }
        return out;
    }();
    return sections[std::min<size_t>(nameForm, sections.size() - 1)];
}

std::vector<CodedChar> Chars(std::u16string_view typed) {
    std::vector<CodedChar> chars(typed.size());
    for (size_t k = 0; k < typed.size(); ++k) chars[k].ch = typed[k];
    return chars;
}

void Search(NameIndex& index, nav::search::FeatureTable& features, std::u16string_view typed, uint32_t first,
            uint32_t count) {
    std::vector<CodedChar> chars = Chars(typed);
    const int typedCount = static_cast<int>(chars.size());
    for (int maximum : {kMostFound, 3, -1}) {
        // Without a maximum the room is the region's entry count.
        const size_t room = maximum < 0 ? count : static_cast<size_t>(maximum);
        std::vector<uint32_t> out(room + 1, kUntouched);
        const int n = index.SearchSorted(features, typedCount, chars.data(), maximum, out.data());
        Expect(n >= 0 && static_cast<size_t>(n) <= room, "search count");
        Expect(out[static_cast<size_t>(n)] == kUntouched, "search wrote past its count");
        for (int k = 0; k < n; ++k) {
            const uint32_t e = out[static_cast<size_t>(k)];
            Expect(e >= first && e - first < count, "search found an entry outside the region");
            Expect(k == 0 || out[static_cast<size_t>(k - 1)] < e, "search not ascending");
        }
    }
    nav::BitSet set;
    if (!set.SetRange(first, first + count)) return;
    const int marked = index.SearchMarkedToSet(features, typedCount, chars.data(), &set);
    const int all = index.SearchToSet(features, typedCount, chars.data(), &set);
    Expect(marked >= 0 && all >= 0, "set search count");
}

void Walk(NameIndex& index, uint32_t first, uint32_t count) {
    uint32_t last = 0;
    for (int ordinal = 0; ordinal < kMostWalked; ++ordinal) {
        uint32_t e = 0;
        if (index.NextEntry(ordinal == 0 ? 0 : last + 1, ordinal, &e) != 0) break;
        Expect(e >= first && e - first < count, "walk left the region");
        Expect(ordinal == 0 || e > last, "walk not ascending");
        last = e;
    }
}

void ReadIndex(NameIndex& index, nav::search::CodePage& page, nav::search::CategoryIndex& categories,
               nav::search::FeatureTable& features) {
    const int regions = index.regionCount();
    const int64_t rows = int64_t{index.areaRowCount()} + regions;
    for (int region = -1; region <= std::min(regions, kMostRegions); ++region) {
        uint32_t first = 0, count = 0;
        index.GetRegionRange(region, &first, &count);
        Expect(uint64_t{first} + count <= index.entryCount(), "region range past the table");
        if (count > kMostMarked) continue;
        page.SelectRegion(region);
        for (int64_t row : {int64_t{-1}, int64_t{0}, int64_t{1}, rows - 1, rows, int64_t{-2}}) {
            if (row > 0x7FFFFFFF) continue;
            for (uint16_t code : {uint16_t{0xFFFF}, uint16_t{10}, uint16_t{200}}) {
                const int answer = index.Select(categories, region, static_cast<int>(row), code);
                Expect(answer == 0 || answer == -1, "select answer");
                Expect(answer == 0 || index.markCount() == 0, "a failed select keeps marks");
                Walk(index, first, count);
                // Every search costs the index its group scratch: the
                // texts go through the region's own row and all codes.
                if (answer != 0 || (row != -1 && code != 0xFFFF)) continue;
                for (std::u16string_view typed : kTyped) Search(index, features, typed, first, count);
            }
        }
    }
    for (uint32_t entry : {0u, 5u, 6u, index.entryCount(), 0xFFFFFFFFu}) {
        for (std::u16string_view typed : {std::u16string_view(u"AMP"), std::u16string_view(u"BIEN")}) {
            std::vector<CodedChar> chars = Chars(typed);
            if (page.EncodeChars(chars.data(), static_cast<int>(chars.size())) != 0) continue;
            const int n = index.MatchEntryName(features, static_cast<int>(chars.size()), chars.data(), entry);
            Expect(n == 0 || n == -1, "match answer");
            Expect(entry < index.entryCount() || n == -1, "matched an entry past the table");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nav::fuzz::TextSectionInput in = nav::fuzz::DecodeTextSection({data, size});
    nav::fuzz::TextMap map;
    nav::fuzz::FixedSections fixed;
    fixed.codePage = &nav::fuzz::AreaCodePageSection(in.languages.size(), in.nameForm);
    fixed.sections = {{kFeatureTableSection, &Features(in.nameForm)}, {kCategorySection, &Categories()}};
    if (map.Open(in, kNameIndexSection, fixed) != 0) return 0;
    nav::search::CodePage page;
    nav::search::CategoryIndex categories;
    nav::search::FeatureTable features;
    if (page.Open(&map.db(), false) != 0 || categories.Load(&map.db(), 0, {}) != 0 ||
        features.Open(&map.db(), nullptr, 0) != 0) {
        return 0;
    }
    NameIndex index;
    if (index.Open(&map.db(), 0, &page) == 0) ReadIndex(index, page, categories, features);
    index.Close();
    return 0;
}
