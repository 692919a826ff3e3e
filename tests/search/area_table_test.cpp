// The area table: searches over the region tries with kind filters,
// complete and partial trie results and name duplicates, same-name runs,
// places, region keys, tables of one region and of 16-bit names, and
// damaged tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "nav/cardbuilder/search_writers.h"
#include "nav/core/byte_reader.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/search/area_table.h"
#include "nav/search/name_table.h"
#include "nav/test/text_card.h"

namespace nav::search::area_test {
namespace {

using cardbuilder::AreaEntrySpec;
using cardbuilder::AreaTableSpec;
using cardbuilder::NameTableSpec;
using cardbuilder::NameTableText;
using cardbuilder::NameTrieEntry;

// Slot 137 in the numbering of the text cards.
constexpr uint32_t kSecAreaTable = 22;
// The language slot whose language carries second texts (code 34).
constexpr uint8_t kSecondTextSlot = 3;

// Every region row has the letters as one-code tokens: token i is the
// i-th letter, so a trie path spells its name.
uint16_t Token(char16_t letter) { return static_cast<uint16_t>(letter - u'A'); }

std::vector<uint16_t> Path(std::u16string_view letters) {
    std::vector<uint16_t> out;
    for (char16_t c : letters) out.push_back(Token(c));
    return out;
}

// A path cut short before the letter tail (0: check the whole name).
NameTrieEntry Listed(std::u16string_view path, uint32_t entry, char16_t tail = 0, uint16_t flags = 0) {
    NameTrieEntry e;
    e.labels = Path(path);
    e.entry = entry;
    e.flags = flags;
    e.tailToken = tail ? Token(tail) : -1;
    return e;
}

NameTableText Text(std::u16string_view t, bool wide) {
    NameTableText x;
    if (wide) {
        for (char16_t c : t) {
            x.chars.push_back(static_cast<uint8_t>(c));
            x.chars.push_back(static_cast<uint8_t>(c >> 8));
        }
    } else {
        x.chars = test::FixtureCodes(t);
    }
    x.length = static_cast<int>(t.size());
    return x;
}

NameTableSpec Names(const std::vector<std::u16string>& texts, bool wide = false) {
    NameTableSpec s;
    s.width = wide ? 2 : 1;
    for (const auto& t : texts) s.texts.push_back(Text(t, wide));
    return s;
}

// Texts of the sample: 0 Bern, 1 Basel, 2 Berg, 3 Stans, 4 Staad, 5 Steg,
// 6 Gampel, 7 Biel (second text Bienne).
NameTableSpec SampleNames() {
    NameTableSpec s = Names({u"Bern", u"Basel", u"Berg", u"Stans", u"Staad", u"Steg", u"Gampel", u"Biel"});
    s.texts[7].hasSecond = true;
    s.texts[7].second = test::FixtureCodes(u"Bienne");
    s.texts[7].secondLength = 6;
    return s;
}

// Two regions. Region 0 lists areas 0 Bern, 2-4 Berg, 8 Steg (second kind,
// flag bit 23), 9 Gampel; region 1 lists 1 Basel, 5 Berg, 6 Stans, 7 Staad,
// 10 Biel. Staad, Stans and Steg are listed only down to "ST" with the
// token of their next letter; Gampel and Biel down to two letters with
// the whole name to check. Area i refers to place word i.
AreaTableSpec SampleAreas() {
    AreaTableSpec s;
    s.mode = 2;
    s.regionKeys = {{7000, 7001}, {7100}};
    const uint32_t texts[] = {0, 1, 2, 2, 2, 2, 3, 4, 5, 6, 7};
    for (uint32_t i = 0; i < 11; ++i) {
        AreaEntrySpec x;
        x.text = texts[i];
        x.nameClass = static_cast<uint8_t>(i % 4);
        x.slot = i == 10 ? kSecondTextSlot : 1;
        x.flag = i == 8;
        x.reference = i;
        s.entries.push_back(x);
        s.placeWords.push_back((i % 3) << 28 | (500 + i));
    }
    s.regionLists = {{0, 2, 3, 4, 8, 9}, {1, 5, 6, 7, 10}};
    const std::vector<NameTrieEntry> region0 = {
        Listed(u"BERN", 0), Listed(u"BERG", 2), Listed(u"BERG", 3), Listed(u"BERG", 4),
        Listed(u"ST", 8, u'E', kTrieSecondKind), Listed(u"GA", 9)};
    const std::vector<NameTrieEntry> region1 = {Listed(u"BASEL", 1), Listed(u"BERG", 5), Listed(u"ST", 6, u'A'),
                                                Listed(u"ST", 7, u'A'), Listed(u"BI", 10)};
    std::vector<NameTrieEntry> all = region0;
    all.insert(all.end(), region1.begin(), region1.end());
    s.tries = {region0, region1, all};
    return s;
}

cardbuilder::CodePageSpec LetterTokens(int rows, bool decodeTables) {
    cardbuilder::CodePageSpec s = test::FixtureCodePage(4);
    s.decodeTables = decodeTables;
    // ß is typed as two codes, S and S.
    const uint16_t codeS = static_cast<uint16_t>(11 + (u'S' - u'A'));
    s.expansion = {codeS};
    s.groups[0].push_back({u'ß', 0, cardbuilder::CodeDescriptor(codeS, 0, 1)});
    std::vector<std::vector<uint8_t>> letters;
    for (char16_t c = u'A'; c <= u'Z'; ++c) letters.push_back({static_cast<uint8_t>(11 + (c - u'A'))});
    s.rowGroups.assign(static_cast<size_t>(rows), 0);
    s.tokens.assign(static_cast<size_t>(rows), letters);
    return s;
}

struct AreaCard {
    test::TextCard card;
    CodePage page;
    NameTable names;
    AreaTable table;
    // rows: the character table's region rows (R + 1: the last one stands
    // for all regions). wide: a map of 16-bit names.
    AreaCard(std::vector<uint8_t> section, const NameTableSpec& nameSpec, int mapType = 4, int rows = 3,
             bool wide = false) {
        card.header.mapType = static_cast<uint8_t>(mapType);
        card.header.codeProperties = {9, 0, 30, 34};
        if (wide) card.header.nameForm = 0;
        card.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(LetterTokens(rows, !wide)));
        card.AddTile(0, 0, 1);
        card.SetSection(test::kSecNameTable, cardbuilder::BuildNameTableSection(nameSpec));
        card.SetSection(kSecAreaTable, std::move(section));
    }
    int Open() {
        int err = card.Open();
        if (err == 0) err = page.Open(&card.db(), false);
        if (err == 0) err = names.Open(&card.db());
        return err != 0 ? err : table.Open(&card.db(), &page);
    }
};

constexpr uint32_t kFailed = 0xDEADu;

std::vector<uint32_t> Search(AreaCard& c, int filter, std::u16string_view typed, int maximum = 70) {
    std::vector<CodedChar> chars(typed.size());
    for (size_t k = 0; k < typed.size(); ++k) chars[k].ch = typed[k];
    std::vector<uint32_t> out(static_cast<size_t>(maximum) + 1, kFailed);
    const int n =
        c.table.SearchAreas(c.names, filter, static_cast<int>(chars.size()), chars.data(), maximum, out.data());
    // Nothing is written past the count.
    EXPECT_EQ(out[static_cast<size_t>(std::max(n, 0))], kFailed);
    if (n < 0) return {kFailed};
    out.resize(static_cast<size_t>(n));
    return out;
}

std::vector<uint32_t> SameName(AreaTable& t, uint32_t entry) {
    std::vector<uint32_t> refs;
    const int n = t.ListSameName(entry, &refs);
    if (n < 0) return {kFailed};
    EXPECT_EQ(static_cast<size_t>(n), refs.size());
    return refs;
}

using Ids = std::vector<uint32_t>;

TEST(AreaTable, SearchesWithKindFilters) {
    AreaCard c(cardbuilder::BuildAreaTableSection(SampleAreas()), SampleNames());
    ASSERT_EQ(c.Open(), 0);
    struct Case {
        int region;
        const char16_t* typed;
        Ids filter0, filter1, filter2;
    };
    const Case cases[] = {
        // Complete results: every area listed at the position reached.
        {0, u"B", {0, 2, 3, 4}, {0, 2, 3, 4}, {}},
        {0, u"BER", {0, 2, 3, 4}, {0, 2, 3, 4}, {}},
        {0, u"BERG", {2, 3, 4}, {2, 3, 4}, {}},
        {0, u"S", {8}, {}, {8}},
        {0, u"ZZ", {}, {}, {}},
        // Partial results: the next typed letter against the name's next
        // word, then (with more letters typed) the whole name.
        {0, u"STE", {8}, {}, {8}},
        {0, u"STEG", {8}, {}, {8}},
        {0, u"STEX", {}, {}, {}},
        {0, u"STA", {}, {}, {}},
        {0, u"GAMP", {9}, {9}, {}},  // whole name to check
        {0, u"GAMX", {}, {}, {}},
        {1, u"STA", {6, 7}, {6, 7}, {}},
        {1, u"STAN", {6}, {6}, {}},
        {1, u"STAA", {7}, {7}, {}},
        {1, u"BIEN", {10}, {10}, {}},  // found in the second text
        {1, u"BIEX", {}, {}, {}},
        {1, u"BER", {5}, {5}, {}},
        {AreaTable::kAllRegions, u"BER", {0, 2, 3, 4, 5}, {0, 2, 3, 4, 5}, {}},
        {AreaTable::kAllRegions, u"ST", {6, 7, 8}, {6, 7}, {8}},
        {AreaTable::kAllRegions, u"STA", {6, 7}, {6, 7}, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        ASSERT_EQ(c.table.SelectRegion(k.region), 0);
        EXPECT_EQ(Search(c, 0, k.typed), k.filter0);
        EXPECT_EQ(Search(c, 1, k.typed), k.filter1);
        EXPECT_EQ(Search(c, 2, k.typed), k.filter2);
    }
    // At most the maximum, taken from the front of each result.
    ASSERT_EQ(c.table.SelectRegion(AreaTable::kAllRegions), 0);
    EXPECT_EQ(Search(c, 0, u"BER", 2), (Ids{0, 2}));
    EXPECT_EQ(Search(c, 0, u"", 2), Ids{});
    // Letters the region's characters cannot encode find nothing.
    EXPECT_EQ(Search(c, 0, u"B%"), Ids{});
}

// A name with two words of one start is listed twice at a position: the
// collection counts it once, so it still ends with the maximum.
TEST(AreaTable, AnAreaListedTwiceCountsOnce) {
    AreaTableSpec spec = SampleAreas();
    spec.tries[0].push_back(Listed(u"BERN", 0));
    AreaCard c(cardbuilder::BuildAreaTableSection(spec), SampleNames());
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.table.SelectRegion(0), 0);
    EXPECT_EQ(Search(c, 0, u"BER", 2), (Ids{0, 2}));
    EXPECT_EQ(Search(c, 0, u"BER"), (Ids{0, 2, 3, 4}));
}

TEST(AreaTable, NameDuplicatesOnlyInMapsOfType2) {
    for (int mapType : {2, 4}) {
        SCOPED_TRACE(mapType);
        AreaCard c(cardbuilder::BuildAreaTableSection(SampleAreas()), SampleNames(), mapType);
        ASSERT_EQ(c.Open(), 0);
        ASSERT_EQ(c.table.SelectRegion(0), 0);
        EXPECT_EQ(Search(c, 0, u"BER"), (mapType == 2 ? Ids{0, 2} : Ids{0, 2, 3, 4}));
        ASSERT_EQ(c.table.SelectRegion(AreaTable::kAllRegions), 0);
        EXPECT_EQ(Search(c, 0, u"BERG"), (mapType == 2 ? Ids{2} : Ids{2, 3, 4, 5}));
        std::vector<uint32_t> kept;
        EXPECT_EQ(c.table.IsDuplicateName(2, &kept), 0);
        EXPECT_EQ(c.table.IsDuplicateName(3, &kept), mapType == 2 ? 1 : 0);
        EXPECT_EQ(c.table.IsDuplicateName(0, &kept), 0);
    }
}

TEST(AreaTable, RegionsEntriesAndSameNames) {
    AreaCard c(cardbuilder::BuildAreaTableSection(SampleAreas()), SampleNames());
    ASSERT_EQ(c.Open(), 0);
    EXPECT_EQ(c.table.mode(), 2);
    EXPECT_EQ(c.table.regionCount(), 2);
    EXPECT_EQ(c.table.GetAreaKey(0), 7000u);
    EXPECT_EQ(c.table.GetAreaKey(1), 7100u);
    EXPECT_EQ(c.table.GetAreaKey(2), AreaTable::kNoKey);
    std::vector<std::vector<uint32_t>> lists;
    c.table.ReadRegionLists(&lists);
    EXPECT_EQ(lists, (std::vector<std::vector<uint32_t>>{{7000, 7001}, {7100}}));

    uint32_t first = 9, count = 9;
    c.table.GetRegionRange(&first, &count);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(count, 11u);
    ASSERT_EQ(c.table.SelectRegion(1), 0);
    EXPECT_EQ(c.page.selectedRow(), 1);
    c.table.GetRegionRange(&first, &count);
    EXPECT_EQ(first, 6u);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(c.table.GetEntryAt(7), 5);
    EXPECT_EQ(c.table.GetEntryAt(11), -1);
    // A region not below R leaves the selection.
    EXPECT_EQ(c.table.SelectRegion(2), -1);
    EXPECT_EQ(c.table.selectedRegion(), 1);
    EXPECT_EQ(c.page.selectedRow(), 1);

    // Same names in the region's order: the three Bergs of region 0; over
    // all regions positions are areas, and the Berg of region 1 follows.
    struct Case {
        int region;
        uint32_t entry;
        Ids refs;
    };
    const Case cases[] = {
        {0, 2, {2, 3, 4}}, {0, 3, {3, 4}}, {0, 4, {4}}, {0, 0, {0}}, {0, 5, {kFailed}}, {1, 5, {5}},
        {AreaTable::kAllRegions, 2, {2, 3, 4, 5}}, {AreaTable::kAllRegions, 11, {kFailed}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.region << "/" << k.entry);
        ASSERT_EQ(c.table.SelectRegion(k.region), 0);
        EXPECT_EQ(SameName(c.table, k.entry), k.refs);
    }

    AreaTable::Area a;
    ASSERT_EQ(c.table.GetAreaEntry(8, &a), 0);
    EXPECT_EQ(a.text, 5u);
    EXPECT_EQ(a.nameClass, 0);
    EXPECT_EQ(a.slot, 1);
    EXPECT_TRUE(a.flag);
    EXPECT_EQ(a.reference, 8u);
    uint32_t text = 0;
    int nameClass = 0, slot = 0;
    bool flag = true;
    ASSERT_EQ(c.table.GetArea(10, &text, &nameClass, &slot, &flag), 0);
    EXPECT_EQ(text, 7u);
    EXPECT_EQ(nameClass, 2);
    EXPECT_EQ(slot, kSecondTextSlot);
    EXPECT_FALSE(flag);
    EXPECT_EQ(c.table.GetArea(11, &text, &nameClass, &slot, &flag), -1);
    ASSERT_EQ(c.table.GetNameRef(3, &text), 0);
    EXPECT_EQ(text, 2u);

    // Implicit references: reference i is place word i.
    EXPECT_EQ(c.table.GetPlaceCount(4), 1);
    EXPECT_EQ(c.table.GetPlaceCount(11), 0);
    uint32_t index = 0;
    uint8_t kind = 9;
    EXPECT_EQ(c.table.GetPlaces(4, &index, &kind, 0), 1);
    EXPECT_EQ(index, 504u);
    EXPECT_EQ(kind, 1);
}

TEST(AreaTable, OneRegionWithoutEntryList) {
    AreaTableSpec s;
    s.regionKeys = {{42}};
    const uint32_t texts[] = {0, 2, 2, 2, 1};
    for (uint32_t i = 0; i < 5; ++i) {
        s.entries.push_back({texts[i], 0, 1, false, 10 + i});
        s.placeWords.push_back(i);
    }
    const std::vector<NameTrieEntry> trie = {Listed(u"BERN", 0), Listed(u"BERG", 1), Listed(u"BERG", 2),
                                             Listed(u"BERG", 3), Listed(u"BASEL", 4)};
    s.tries = {trie, trie};
    AreaCard c(cardbuilder::BuildAreaTableSection(s), SampleNames(), 4, 2);
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.table.SelectRegion(0), 0);
    EXPECT_EQ(c.table.SelectRegion(1), -1);
    uint32_t first = 9, count = 9;
    c.table.GetRegionRange(&first, &count);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(c.table.GetEntryAt(3), 3);
    EXPECT_EQ(c.table.GetEntryAt(5), -1);
    EXPECT_EQ(SameName(c.table, 1), (Ids{11, 12, 13}));
    EXPECT_EQ(SameName(c.table, 2), (Ids{12, 13}));
    EXPECT_EQ(SameName(c.table, 3), (Ids{13}));
    EXPECT_EQ(Search(c, 0, u"BER"), (Ids{0, 1, 2, 3}));
    EXPECT_EQ(Search(c, 0, u"BA"), (Ids{4}));
    EXPECT_EQ(c.table.GetAreaKey(0), 42u);

    // The region's trie and the root's are the same, written once: the
    // table is no larger than one without a root trie, and all regions
    // find what region 0 finds.
    AreaTableSpec regionOnly = s;
    regionOnly.tries[1].clear();
    EXPECT_EQ(cardbuilder::BuildAreaTableSection(s).size(), cardbuilder::BuildAreaTableSection(regionOnly).size());
    ASSERT_EQ(c.table.SelectRegion(AreaTable::kAllRegions), 0);
    EXPECT_EQ(Search(c, 0, u"BER"), (Ids{0, 1, 2, 3}));
}

TEST(AreaTable, TypedCharactersOfTwoCodes) {
    // Both listed down to "S" only, with the token of their next letter.
    AreaTableSpec s;
    s.regionKeys = {{1}};
    for (uint32_t i = 0; i < 2; ++i) {
        s.entries.push_back({i, 0, 1, false, i});
        s.placeWords.push_back(i);
    }
    const std::vector<NameTrieEntry> trie = {Listed(u"S", 0, u'S'), Listed(u"S", 1, u'T')};
    s.tries = {trie, trie};
    AreaCard c(cardbuilder::BuildAreaTableSection(s), Names({u"Ssam", u"Stuhr"}), 4, 2);
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.table.SelectRegion(0), 0);
    // The trie ends after the first code of ß: its second code is the
    // next one typed.
    EXPECT_EQ(Search(c, 0, u"ß"), Ids{0});
    EXPECT_EQ(Search(c, 0, u"ßA"), Ids{0});
    EXPECT_EQ(Search(c, 0, u"ßU"), Ids{});
    EXPECT_EQ(Search(c, 0, u"ST"), Ids{1});
    EXPECT_EQ(Search(c, 0, u"STU"), Ids{1});
}

// Reference 0: words 0-2; reference 1: words 3-4.
AreaTableSpec ExplicitPlaces() {
    AreaTableSpec s;
    s.regionKeys = {{1}};
    s.explicitRefs = true;
    s.placeWords = {0x0000000Au, 0x1000000Bu, 0x2FFFFFFFu, 0x1000000Du, 0x20000001u};
    s.placeRefs = {3u << 24 | 0, 2u << 24 | 3};
    s.entries = {{0, 0, 1, false, 0}, {1, 0, 1, false, 1}};
    return s;
}

TEST(AreaTable, ExplicitPlaceLists) {
    AreaCard c(cardbuilder::BuildAreaTableSection(ExplicitPlaces()), SampleNames(), 4, 2);
    ASSERT_EQ(c.Open(), 0);
    EXPECT_EQ(c.table.GetPlaceCount(0), 3);
    EXPECT_EQ(c.table.GetPlaceCount(1), 2);
    EXPECT_EQ(c.table.GetPlaceCount(2), 0);  // past F
    uint32_t index[4] = {9, 9, 9, 9};
    uint8_t kind[4] = {9, 9, 9, 9};
    EXPECT_EQ(c.table.GetPlaces(0, index, kind, 0), 3);
    EXPECT_EQ(std::vector<uint32_t>(index, index + 3), (std::vector<uint32_t>{10, 11, 0xFFFFFF}));
    EXPECT_EQ(std::vector<uint8_t>(kind, kind + 3), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(c.table.GetPlaces(1, index, kind, 0), 2);
    EXPECT_EQ(index[0], 13u);
    EXPECT_EQ(kind[1], 2);
    // A limit is the caller's room: no word past it.
    std::vector<uint32_t> twoIndexes(3, 77);
    std::vector<uint8_t> twoKinds(3, 77);
    EXPECT_EQ(c.table.GetPlaces(0, twoIndexes.data(), twoKinds.data(), 2), 2);
    EXPECT_EQ(twoIndexes, (std::vector<uint32_t>{10, 11, 77}));
    EXPECT_EQ(twoKinds, (std::vector<uint8_t>{0, 1, 77}));
    EXPECT_EQ(c.table.GetPlaces(2, twoIndexes.data(), twoKinds.data(), 2), 0);
}

TEST(AreaTable, SixteenBitNames) {
    // The names as 16-bit characters, one beyond a byte (ŕ folds to R).
    NameTableSpec names = Names({u"Bern", u"Staŕa", u"Stans"}, true);
    AreaTableSpec s;
    s.regionKeys = {{1}};
    for (uint32_t i = 0; i < 3; ++i) {
        s.entries.push_back({i, 0, 0, false, i});
        s.placeWords.push_back(i);
    }
    const std::vector<NameTrieEntry> trie = {Listed(u"BERN", 0), Listed(u"ST", 1, u'A'), Listed(u"ST", 2, u'A')};
    s.tries = {trie, trie};
    AreaCard c(cardbuilder::BuildAreaTableSection(s), names, 4, 2, true);
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.table.SelectRegion(0), 0);
    EXPECT_EQ(Search(c, 0, u"STA"), (Ids{1, 2}));
    EXPECT_EQ(Search(c, 0, u"STAR"), (Ids{1}));
    EXPECT_EQ(Search(c, 0, u"STAŔ"), (Ids{1}));
    EXPECT_EQ(Search(c, 0, u"STANS"), (Ids{2}));
    CodedChar typed[3];
    typed[0].ch = u'T';
    typed[1].ch = u'A';
    typed[2].ch = u'R';
    ASSERT_EQ(c.page.EncodeChars(typed, 3), 0);
    EXPECT_EQ(c.table.MatchAreaName(c.names, 3, typed, 1), 0);
    EXPECT_EQ(c.table.MatchAreaName(c.names, 3, typed, 2), -1);
    EXPECT_EQ(c.table.MatchAreaName(c.names, 3, typed, 3), -1);
}

// Offsets of the region lists and the trie roots, as the format places
// them in a table of two or more regions.
struct SampleLayout {
    size_t firstList = 0, list = 0, roots = 0;
};

SampleLayout LayoutOf(const AreaTableSpec& s) {
    const size_t r = s.regionKeys.size();
    size_t d = 0;
    for (const auto& k : s.regionKeys) d += k.size();
    const size_t keys = (532 + r + 3) & ~size_t{3};
    const size_t words = keys + 4 * d + (s.explicitRefs ? 4 * s.placeRefs.size() : 0);
    SampleLayout l;
    l.firstList = words + 4 * s.placeWords.size() + 8 * s.entries.size();
    l.list = l.firstList + 4 * r;
    l.roots = l.list + 4 * s.entries.size();
    return l;
}

TEST(AreaTable, DamagedTables) {
    const AreaTableSpec spec = SampleAreas();
    const SampleLayout at = LayoutOf(spec);
    const std::vector<uint8_t> good = cardbuilder::BuildAreaTableSection(spec);
    {
        // A card without areas keeps the section empty.
        AreaCard c({}, SampleNames());
        EXPECT_EQ(c.Open(), kMapErrMissing);
        EXPECT_EQ(Search(c, 0, u"B"), Ids{kFailed});
        EXPECT_EQ(c.table.SelectRegion(0), -1);
    }
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::function<void(AreaCard&)> check;
    };
    const Case cases[] = {
        {"magic", [](std::vector<uint8_t>& b) { b[16] = 1; },
         [](AreaCard& c) { EXPECT_EQ(c.Open(), kMapErrFormat); }},
        {"area count past the section", [](std::vector<uint8_t>& b) { PutU32le(&b[524], 0x10000000u); },
         [](AreaCard& c) { EXPECT_EQ(c.Open(), kMapErrFormat); }},
        {"region key start past D", [](std::vector<uint8_t>& b) { b[533] = 0x7F; },
         [](AreaCard& c) {
             ASSERT_EQ(c.Open(), 0);
             EXPECT_EQ(c.table.GetAreaKey(1), AreaTable::kNoKey);
             std::vector<std::vector<uint32_t>> lists;
             c.table.ReadRegionLists(&lists);
             EXPECT_EQ(lists, (std::vector<std::vector<uint32_t>>{{7000, 7001, 7100}, {}}));
         }},
        {"region key starts descending", [](std::vector<uint8_t>& b) { b[532] = 2; b[533] = 1; },
         [](AreaCard& c) {
             ASSERT_EQ(c.Open(), 0);
             EXPECT_EQ(c.table.GetAreaKey(0), AreaTable::kNoKey);
             std::vector<std::vector<uint32_t>> lists;
             c.table.ReadRegionLists(&lists);
             EXPECT_EQ(lists, (std::vector<std::vector<uint32_t>>{{}, {7001, 7100}}));
         }},
        {"region list start past A", [&at](std::vector<uint8_t>& b) { PutU32le(&b[at.firstList + 4], 0xFFFFFFF0u); },
         [](AreaCard& c) {
             ASSERT_EQ(c.Open(), 0);
             ASSERT_EQ(c.table.SelectRegion(1), 0);
             uint32_t first = 0, count = 9;
             c.table.GetRegionRange(&first, &count);
             EXPECT_EQ(count, 0u);
             EXPECT_EQ(SameName(c.table, 5), Ids{kFailed});
         }},
        {"region list entry past A", [&at](std::vector<uint8_t>& b) { PutU32le(&b[at.list + 4 * 2], 0xFFFFu); },
         [](AreaCard& c) {
             ASSERT_EQ(c.Open(), 0);
             ASSERT_EQ(c.table.SelectRegion(0), 0);
             EXPECT_EQ(c.table.GetEntryAt(2), -1);
             EXPECT_EQ(c.table.GetEntryAt(1), 2);
             // The run of Bergs ends at the damaged place.
             EXPECT_EQ(SameName(c.table, 2), Ids{2});
         }},
        {"a root past the section", [&at](std::vector<uint8_t>& b) { PutU32le(&b[at.roots], 0xFFFFFF00u); },
         [](AreaCard& c) {
             ASSERT_EQ(c.Open(), 0);
             ASSERT_EQ(c.table.SelectRegion(0), 0);
             EXPECT_EQ(Search(c, 0, u"BER"), Ids{});
             ASSERT_EQ(c.table.SelectRegion(1), 0);
             EXPECT_EQ(Search(c, 0, u"BER"), Ids{5});
         }},
        {"a root near the section's end",
         [&at](std::vector<uint8_t>& b) { PutU32le(&b[at.roots + 4], static_cast<uint32_t>(b.size() - 4)); },
         [](AreaCard& c) {
             ASSERT_EQ(c.Open(), 0);
             ASSERT_EQ(c.table.SelectRegion(1), 0);
             EXPECT_EQ(Search(c, 0, u"BER"), Ids{});
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> bytes = good;
        k.damage(bytes);
        AreaCard c(bytes, SampleNames());
        k.check(c);
    }

    // Trie entries past A and references past E.
    AreaTableSpec wild = ExplicitPlaces();
    wild.placeRefs = {0xFFu << 24 | 3, 1u << 24 | 0xFFFFFF};
    wild.tries = {{Listed(u"BERN", 0), Listed(u"BERG", 5000), Listed(u"BERG", 1)}, {}};
    AreaCard c(cardbuilder::BuildAreaTableSection(wild), SampleNames(), 4, 2);
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.table.SelectRegion(0), 0);
    EXPECT_EQ(Search(c, 0, u"BER"), (Ids{0, 1}));
    EXPECT_EQ(c.table.GetPlaceCount(0), 2);  // words 3 and 4 only
    EXPECT_EQ(c.table.GetPlaceCount(1), 0);
    uint32_t index[2] = {};
    uint8_t kind[2] = {};
    EXPECT_EQ(c.table.GetPlaces(0, index, kind, 0), 2);
    EXPECT_EQ(index[1], 1u);
    // All regions have no trie here.
    ASSERT_EQ(c.table.SelectRegion(AreaTable::kAllRegions), 0);
    EXPECT_EQ(Search(c, 0, u"BER"), Ids{});
}

}  // namespace
}  // namespace nav::search::area_test
