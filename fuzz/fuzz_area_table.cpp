// The area table over any section bytes, beside a sound character table
// and name table: every region selected in turn (and all regions), its
// range and entries read, each area's places (with and without a limit)
// and same-name run, its name matched, the searches of the city lists
// with each kind filter over typed texts, and the region keys. What the
// header promises of the answers is checked as they come.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/name_table.h"
#include "search_user_inputs.h"

namespace {

using nav::search::AreaTable;
using nav::search::CodedChar;

constexpr uint32_t kMostEntries = 48;
constexpr int kMostRegions = 4;
constexpr int kMostFound = 70;

using nav::fuzz::Expect;
using nav::fuzz::kUntouched;

// Typed texts as the city search sends them: letters the tries spell, a
// character of two codes, a digit, one the table lacks, and one longer
// than a trie result's tag can count. Every search costs the reader its
// group scratch, so the kind filters get the first few only.
constexpr std::u16string_view kTyped[] = {u"B",    u"ST",   u"AU2", u"BER", u"STE",
                                          u"STRAß", u"ß",   u"GAMP", u"BIEN", u"2", u"B%",
                                          u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                                          u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"};
constexpr size_t kTypedForFilters = 3;

std::vector<CodedChar> Chars(std::u16string_view typed) {
    std::vector<CodedChar> chars(typed.size());
    for (size_t k = 0; k < typed.size(); ++k) chars[k].ch = typed[k];
    return chars;
}

void Search(AreaTable& table, nav::search::NameTable& names, int filter, std::u16string_view typed, int maximum) {
    std::vector<CodedChar> chars = Chars(typed);
    std::array<uint32_t, kMostFound + 1> out{};
    out.fill(kUntouched);
    const int n = table.SearchAreas(names, filter, static_cast<int>(chars.size()), chars.data(), maximum, out.data());
    Expect(n >= 0 && n <= maximum, "search count");
    Expect(out[static_cast<size_t>(n)] == kUntouched, "search wrote past its count");
    for (int k = 0; k < n; ++k) {
        Expect(out[static_cast<size_t>(k)] < table.areaCount(), "search found an area past the table");
        Expect(k == 0 || out[static_cast<size_t>(k - 1)] < out[static_cast<size_t>(k)], "search not ascending");
    }
}

void ReadArea(AreaTable& table, nav::search::NameTable& names, nav::search::CodePage& page, uint32_t entry) {
    AreaTable::Area area;
    const bool inside = table.GetAreaEntry(entry, &area) == 0;
    Expect(inside == (entry < table.areaCount()), "area entry against the count");
    uint32_t text = 0;
    int nameClass = 0, slot = 0;
    bool flag = false;
    table.GetArea(entry, &text, &nameClass, &slot, &flag);
    table.GetNameRef(entry, &text);
    std::array<uint32_t, 256> indexes{};
    std::array<uint8_t, 256> kinds{};
    for (uint32_t reference : {area.reference, entry, 0xFFFFFFFFu}) {
        const int count = table.GetPlaceCount(reference);
        Expect(count >= 0 && count <= 255, "place count");
        for (int limit : {0, 1, 3}) {
            const int n = table.GetPlaces(reference, indexes.data(), kinds.data(), limit);
            Expect(n >= 0 && n <= count && (limit == 0 || n <= limit), "places against count and limit");
        }
    }
    std::vector<uint32_t> same;
    const int n = table.ListSameName(entry, &same);
    Expect(n < 0 || static_cast<size_t>(n) == same.size(), "same-name count");
    std::vector<uint32_t> texts;
    table.IsDuplicateName(entry, &texts);
    for (std::u16string_view typed : {std::u16string_view(u"BIEN"), std::u16string_view(u"ERG")}) {
        std::vector<CodedChar> chars = Chars(typed);
        if (page.EncodeChars(chars.data(), static_cast<int>(chars.size())) != 0) continue;
        table.MatchAreaName(names, static_cast<int>(chars.size()), chars.data(), entry);
    }
}

void ReadRegion(AreaTable& table, nav::search::NameTable& names, nav::search::CodePage& page) {
    uint32_t first = 0, count = 0;
    table.GetRegionRange(&first, &count);
    Expect(uint64_t{first} + count <= table.areaCount(), "region range past the table");
    const uint32_t seen = std::min(count, kMostEntries);
    for (uint32_t p = first; p < first + seen; ++p) {
        const int64_t entry = table.GetEntryAt(p);
        Expect(entry < 0 || entry < int64_t{table.areaCount()}, "entry past the table");
        if (entry >= 0) ReadArea(table, names, page, static_cast<uint32_t>(entry));
    }
    for (uint32_t p : {first + count, table.areaCount(), 0xFFFFFFFFu}) table.GetEntryAt(p);
    for (std::u16string_view typed : kTyped) Search(table, names, 0, typed, kMostFound);
    for (int filter : {1, 2}) {
        for (size_t k = 0; k < kTypedForFilters; ++k) Search(table, names, filter, kTyped[k], kMostFound);
    }
    Search(table, names, 0, u"B", 1);
    Search(table, names, 0, u"B", 0);
    Search(table, names, 0, u"", kMostFound);
}

void ReadAreas(AreaTable& table, nav::search::NameTable& names, nav::search::CodePage& page) {
    const int regions = table.regionCount();
    // The first few regions, the last, all, and some that are not there.
    std::vector<int> selected;
    for (int r = -1; r <= std::min(regions, kMostRegions); ++r) selected.push_back(r);
    selected.push_back(regions - 1);
    selected.push_back(regions + 1);
    selected.push_back(AreaTable::kAllRegions);
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    for (int region : selected) {
        if (table.SelectRegion(region) != 0) continue;
        Expect(table.selectedRegion() == region, "selected region");
        ReadRegion(table, names, page);
    }
    // Every area by its index, whatever the selection.
    for (uint32_t entry = 0; entry < std::min(table.areaCount(), kMostEntries); ++entry) {
        ReadArea(table, names, page, entry);
    }
    for (uint32_t entry : {table.areaCount(), table.areaCount() + 1, 0xFFFFFFFFu}) {
        ReadArea(table, names, page, entry);
    }
    for (int r = -1; r <= regions + 1; ++r) table.GetAreaKey(r);
    std::vector<std::vector<uint32_t>> lists;
    table.ReadRegionLists(&lists);
    Expect(lists.empty() || lists.size() == static_cast<size_t>(regions), "region lists");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nav::fuzz::TextSectionInput in = nav::fuzz::DecodeTextSection({data, size});
    nav::fuzz::TextMap map;
    nav::fuzz::FixedSections fixed;
    fixed.codePage = &nav::fuzz::AreaCodePageSection(in.languages.size(), in.nameForm);
    fixed.sections = {{nav::fuzz::kNameTableSection, &nav::fuzz::AreaNameTableSection(in.nameForm)}};
    if (map.Open(in, nav::fuzz::kAreaTableSection, fixed) != 0) return 0;
    nav::search::CodePage page;
    nav::search::NameTable names;
    if (page.Open(&map.db(), false) != 0 || names.Open(&map.db()) != 0) return 0;
    AreaTable table;
    if (table.Open(&map.db(), &page) == 0) ReadAreas(table, names, page);
    table.Close();
    return 0;
}
