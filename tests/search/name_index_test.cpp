// The name index of a feature type: region ranges, marks by region row,
// area row and category (with the categories below it), walks over the
// marks, searches over the region tries against the marks and without
// them, and damaged sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/feature_table_writer.h"
#include "nav/cardbuilder/name_index_writer.h"
#include "nav/cardbuilder/search_writers.h"
#include "nav/core/bit_set.h"
#include "nav/core/byte_reader.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/search/category_index.h"
#include "nav/search/feature_table.h"
#include "nav/search/name_index.h"
#include "nav/test/text_card.h"

namespace nav::search::name_index_test {
namespace {

using cardbuilder::CategoryIndexSpec;
using cardbuilder::NameIndexRowCode;
using cardbuilder::NameIndexSpec;
using cardbuilder::NameTrieEntry;
using Ids = std::vector<uint32_t>;

// Feature group 0 (slots 139 to 143) in the numbering of the text cards.
constexpr uint32_t kSecFeatureTable = 25;
constexpr uint32_t kSecNameIndex = 26;
constexpr uint32_t kSecCategories = 27;
constexpr uint16_t kAll = NameIndex::kAllCodes;
constexpr uint32_t kFailed = 0xDEADu;

// Every region row has the letters as one-code tokens: token i is the
// i-th letter, so a trie path spells its name.
uint16_t Token(char16_t letter) { return static_cast<uint16_t>(letter - u'A'); }

NameTrieEntry Listed(std::u16string_view path, uint32_t entry, char16_t tail = 0) {
    NameTrieEntry e;
    for (char16_t c : path) e.labels.push_back(Token(c));
    e.entry = entry;
    e.tailToken = tail ? Token(tail) : -1;
    return e;
}

cardbuilder::CodePageSpec LetterTokens(int rows) {
    cardbuilder::CodePageSpec s = test::FixtureCodePage(4);
    std::vector<std::vector<uint8_t>> letters;
    for (char16_t c = u'A'; c <= u'Z'; ++c) letters.push_back({static_cast<uint8_t>(11 + (c - u'A'))});
    s.rowGroups.assign(static_cast<size_t>(rows), 0);
    s.tokens.assign(static_cast<size_t>(rows), letters);
    return s;
}

// Three regions: region 0 owns entries 0 to 9, region 1 10 to 14, region
// 2 15 and 16 and has no trie. Names of region 0: 0 BERN, 1 BERG, 2 KARL,
// 3 BASEL, 4 KAMEN, 5 STANS and 6 STEG (listed down to ST with the token
// of their next letter), 7 KAPPEL, 8 GAMPEL (down to GA, the whole name
// to check), 9 KASSEL; the four K names are listed down to KA. Region 1:
// 10 BERN, 11 BIEL (second text BIENNE, listed down to BI), 12 BERG,
// 13 KARL, 14 BASEL. Region 2: 15 BERN, 16 BASEL.
// Area row 0 is a city of region 0, area row 1 one of region 1.
NameIndexSpec SampleIndex() {
    NameIndexSpec s;
    s.entryCount = 17;
    s.regionFirst = {0, 10, 15};
    s.areaRows = {
        {{kAll, {0, 1, 2}}, {100, {2}}, {200, {2, 12}}},
        {{kAll, {10, 11}}},
    };
    s.regionRows = {
        // Entry 9 is not listed under 0xFFFF; entry 1 twice under 200's
        // tree (100 and 200).
        {{kAll, {0, 1, 2, 3, 4, 5, 6, 7, 8}}, {10, {0}}, {100, {1, 2}}, {200, {3, 1}}, {101, {4}}, {300, {5}}},
        {{kAll, {10, 11, 12, 13, 14}}, {100, {11}}},
        {{kAll, {15, 16}}},
    };
    s.tries = {
        {Listed(u"BERN", 0), Listed(u"BERG", 1), Listed(u"KA", 9), Listed(u"KA", 4), Listed(u"KA", 7),
         Listed(u"KA", 2), Listed(u"BASEL", 3), Listed(u"ST", 5, u'A'), Listed(u"ST", 6, u'E'),
         Listed(u"GA", 8)},
        {Listed(u"BERN", 0), Listed(u"BI", 1), Listed(u"BERG", 2), Listed(u"KARL", 3), Listed(u"BASEL", 4)},
    };
    return s;
}

// The feature table behind the entries: feature e has one placement, entry
// e, with the name above.
std::vector<uint8_t> SampleFeatures() {
    // The language slot whose language carries second texts (code 34).
    constexpr uint8_t kSecondTextSlot = 3;
    const char16_t* names[] = {u"BERN",   u"BERG",   u"KARL", u"BASEL", u"KAMEN", u"STANS",
                               u"STEG",   u"KAPPEL", u"GAMPEL", u"KASSEL", u"BERN", u"BIEL",
                               u"BERG",   u"KARL",   u"BASEL", u"BERN",  u"BASEL"};
    cardbuilder::FeatureTableSpec s;
    s.groupCount = 1;
    for (const char16_t* name : names) {
        cardbuilder::FeatureSpec f;
        cardbuilder::FeatureNameSpec n;
        n.slot = 1;
        n.chars = test::FixtureCodes(name);
        f.names.push_back(n);
        s.features.push_back(f);
    }
    auto& biel = s.features[11].names[0];
    biel.slot = kSecondTextSlot;
    biel.hasSecond = true;
    biel.second = test::FixtureCodes(u"BIENNE");
    return cardbuilder::BuildFeatureTableSection(s);
}

// Key 0 is code 10 with 100 and 101 below it, 200 lies below 100. With a
// cycle, 200 lists 10 below itself.
CategoryIndexSpec SampleCategories(bool cycle = false) {
    CategoryIndexSpec s;
    s.keys = {{10, 0xFFFF, {1, 2}, 0}, {100, 0, {3}, 0}, {101, 0, {}, 0}, {200, 1, {}, 0}};
    if (cycle) s.keys[3].subKeys = {0};
    return s;
}

// The groups of the KA positions hold 2, 4, 7, 9 (the writer sorts them):
// put them in the order 9, 4, 7, 2 instead, or another.
using KaGroup = std::array<uint16_t, 4>;
void ReorderKaGroups(std::vector<uint8_t>& bytes, const KaGroup& wanted = {9, 4, 7, 2}) {
    const uint16_t sorted[] = {2, 4, 7, 9};
    int found = 0;
    for (size_t at = 0; at + 8 <= bytes.size(); at += 2) {
        bool same = true;
        for (size_t k = 0; k < 4 && same; ++k) same = GetU16le(&bytes[at + 2 * k]) == sorted[k];
        if (!same) continue;
        for (size_t k = 0; k < 4; ++k) PutU16le(&bytes[at + 2 * k], wanted[k]);
        ++found;
    }
    ASSERT_EQ(found, 2);  // positions K and KA
}

std::vector<uint8_t> SampleSection() {
    std::vector<uint8_t> bytes = cardbuilder::BuildNameIndexSection(SampleIndex());
    ReorderKaGroups(bytes);
    return bytes;
}

struct IndexCard {
    test::TextCard card;
    CodePage page;
    CategoryIndex categories;
    FeatureTable features;
    NameIndex index;

    explicit IndexCard(std::vector<uint8_t> section, bool cycle = false) {
        card.header.mapType = 4;
        card.header.codeProperties = {9, 0, 30, 34};
        card.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(LetterTokens(4)));
        card.AddTile(0, 0, 1);
        card.SetSection(kSecCategories, cardbuilder::BuildCategoryIndexSection(SampleCategories(cycle)));
        card.SetSection(kSecNameIndex, std::move(section));
        card.SetSection(kSecFeatureTable, SampleFeatures());
    }
    int Open(int type = 0) {
        int err = card.Open();
        if (err == 0) err = page.Open(&card.db(), false);
        if (err == 0) err = categories.Load(&card.db(), 0, {});
        if (err == 0) err = features.Open(&card.db(), nullptr, 0);
        return err != 0 ? err : index.Open(&card.db(), type, &page);
    }
    // Selects the region in the page too, as the searches' callers do.
    int Select(int region, int row, uint16_t code) {
        page.SelectRegion(region);
        return index.Select(categories, region, row, code);
    }
};

std::vector<CodedChar> Typed(std::u16string_view typed) {
    std::vector<CodedChar> chars(typed.size());
    for (size_t k = 0; k < typed.size(); ++k) chars[k].ch = typed[k];
    return chars;
}

Ids Sorted(IndexCard& c, std::u16string_view typed, int maximum = 70) {
    const std::vector<CodedChar> chars = Typed(typed);
    std::vector<uint32_t> out(std::max(maximum, 20) + 1, kFailed);
    const int n =
        c.index.SearchSorted(c.features, static_cast<int>(chars.size()), chars.data(), maximum, out.data());
    if (n < 0) return {kFailed};
    // Nothing is written past the count.
    EXPECT_EQ(out[static_cast<size_t>(n)], kFailed);
    out.resize(static_cast<size_t>(n));
    return out;
}

// The set's bits over entries 0 to 16, and the search's answer.
std::pair<Ids, int> ToSet(IndexCard& c, std::u16string_view typed, bool marked) {
    const std::vector<CodedChar> chars = Typed(typed);
    BitSet set;
    EXPECT_TRUE(set.SetRange(0, 16));
    const int n = marked ? c.index.SearchMarkedToSet(c.features, static_cast<int>(chars.size()), chars.data(), &set)
                         : c.index.SearchToSet(c.features, static_cast<int>(chars.size()), chars.data(), &set);
    Ids bits;
    for (uint32_t e = 0; e <= 16; ++e) {
        if (set.Test(e)) bits.push_back(e);
    }
    return {bits, n};
}

// The marked entries, walked as the list builders walk them.
Ids Walk(const NameIndex& x) {
    Ids out;
    uint32_t last = 0;
    for (int ordinal = 0; ordinal < 100; ++ordinal) {
        uint32_t e = 0;
        if (x.NextEntry(ordinal == 0 ? 0 : last + 1, ordinal, &e) != 0) break;
        out.push_back(e);
        last = e;
    }
    return out;
}

TEST(NameIndex, OpensFeatureTypesAndRegionRanges) {
    IndexCard c(SampleSection());
    ASSERT_EQ(c.Open(), 0);
    EXPECT_EQ(c.index.regionCount(), 3);
    EXPECT_EQ(c.index.areaRowCount(), 2u);
    EXPECT_EQ(c.index.entryCount(), 17u);
    const struct {
        int region;
        uint32_t first, count;
    } ranges[] = {{0, 0, 10}, {1, 10, 5}, {2, 15, 2}, {3, 0, 0}, {-1, 0, 0}, {255, 0, 0}};
    for (const auto& r : ranges) {
        uint32_t first = 99, count = 99;
        c.index.GetRegionRange(r.region, &first, &count);
        EXPECT_EQ(first, r.first) << r.region;
        EXPECT_EQ(count, r.count) << r.region;
    }
    // Type 4 does not exist; type 2 is absent from a map without its
    // group; type 128 needs an open POI set.
    NameIndex other;
    for (int type : {4, 2, 128, -1, 9}) EXPECT_EQ(other.Open(&c.card.db(), type, &c.page), kMapErrMissing) << type;
    EXPECT_FALSE(other.isOpen());
    uint32_t e = 0;
    EXPECT_EQ(other.NextEntry(0, 0, &e), -1);
    EXPECT_EQ(other.Select(c.categories, 0, -1, kAll), -1);
    const std::vector<CodedChar> chars = Typed(u"B");
    uint32_t out[4];
    EXPECT_EQ(other.SearchSorted(c.features, 1, chars.data(), 4, out), -1);
}

TEST(NameIndex, SelectMarksRowsCodesAndCategoriesBelow) {
    IndexCard c(SampleSection());
    ASSERT_EQ(c.Open(), 0);
    struct Case {
        int region, row;
        uint16_t code;
        int answer;
        Ids marked;
        uint32_t marks;
    };
    const Case cases[] = {
        // Row -1 with 0xFFFF: the whole region, entry 9 too.
        {0, -1, kAll, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10},
        // The region's row by number with 0xFFFF: only what it lists.
        {0, 2, kAll, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 9},
        {1, -1, kAll, 0, {10, 11, 12, 13, 14}, 5},
        {2, -1, kAll, 0, {15, 16}, 2},
        // 10 with 100 and 101 below it and 200 below 100: entry 1 counts
        // twice.
        {0, -1, 10, 0, {0, 1, 2, 3, 4}, 6},
        {0, -1, 100, 0, {1, 2, 3}, 4},
        {0, -1, 200, 0, {1, 3}, 2},
        {0, -1, 300, 0, {5}, 1},  // a code without a category key
        {0, -1, 999, 0, {}, 0},
        {1, -1, 10, 0, {11}, 1},
        // Area rows: code 10 is not in row 0, the categories below it are;
        // entry 12 lies outside the region and is not marked but counts.
        {0, 0, kAll, 0, {0, 1, 2}, 3},
        {0, 0, 10, 0, {2}, 3},
        {1, 1, kAll, 0, {10, 11}, 2},
        // Rows and regions outside the table.
        {0, 5, kAll, -1, {}, 0},
        {0, -2, kAll, -1, {}, 0},
        {3, -1, kAll, -1, {}, 0},
        {-1, -1, kAll, -1, {}, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        EXPECT_EQ(c.index.Select(c.categories, k.region, k.row, k.code), k.answer);
        EXPECT_EQ(Walk(c.index), k.marked);
        EXPECT_EQ(c.index.markCount(), k.marks);
    }
}

TEST(NameIndex, NextEntryStaysInsideTheMarksAndTheRegion) {
    IndexCard c(SampleSection());
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.index.Select(c.categories, 1, -1, 100), 0);
    uint32_t e = 0;
    EXPECT_EQ(c.index.NextEntry(999, 0, &e), 0);  // ordinal 0 starts at the region
    EXPECT_EQ(e, 11u);
    // Ordinals beyond the marks fail.
    EXPECT_EQ(c.index.NextEntry(0, 1, &e), -1);
    EXPECT_EQ(c.index.NextEntry(0, -1, &e), -1);
    ASSERT_EQ(c.index.Select(c.categories, 1, -1, kAll), 0);
    // A start below the region starts at the region's first entry.
    EXPECT_EQ(c.index.NextEntry(3, 1, &e), 0);
    EXPECT_EQ(e, 10u);
    EXPECT_EQ(c.index.NextEntry(14, 4, &e), 0);
    EXPECT_EQ(e, 14u);
    // Nothing past the region's last entry.
    EXPECT_EQ(c.index.NextEntry(15, 4, &e), -1);
}

TEST(NameIndex, SelectEndsOnACategoryCycle) {
    IndexCard c(SampleSection(), true);
    ASSERT_EQ(c.Open(), 0);
    // 200 lists 10 below itself: every key of the tree is taken once.
    ASSERT_EQ(c.index.Select(c.categories, 0, -1, 200), 0);
    EXPECT_EQ(Walk(c.index), (Ids{0, 1, 2, 3, 4}));
    EXPECT_EQ(c.index.markCount(), 6u);
    ASSERT_EQ(c.index.Select(c.categories, 0, -1, 10), 0);
    EXPECT_EQ(Walk(c.index), (Ids{0, 1, 2, 3, 4}));
    EXPECT_EQ(c.index.markCount(), 6u);
}

TEST(NameIndex, SearchesOverTheMarks) {
    IndexCard c(SampleSection());
    ASSERT_EQ(c.Open(), 0);
    struct Case {
        int region, row;
        uint16_t code;
        const char16_t* typed;
        Ids found;  // SearchSorted and SearchMarkedToSet
        Ids all;    // SearchToSet
    };
    const Case cases[] = {
        {0, -1, kAll, u"B", {0, 1, 3}, {0, 1, 3}},
        {0, -1, kAll, u"BER", {0, 1}, {0, 1}},
        {0, -1, kAll, u"BERG", {1}, {1}},
        {0, -1, kAll, u"K", {2, 4, 7, 9}, {2, 4, 7, 9}},
        {0, -1, kAll, u"KA", {2, 4, 7, 9}, {2, 4, 7, 9}},
        {0, -1, kAll, u"ZZ", {}, {}},
        {0, -1, kAll, u"", {}, {}},
        {0, 2, kAll, u"KA", {2, 4, 7}, {2, 4, 7, 9}},
        {0, -1, 100, u"B", {1, 3}, {0, 1, 3}},
        {0, 0, kAll, u"B", {0, 1}, {0, 1, 3}},
        {1, -1, kAll, u"BER", {10, 12}, {10, 12}},
        {1, -1, kAll, u"BI", {11}, {11}},
        // Past the end of a path: the next typed letter against the token
        // of the name's next letter, then with more letters the whole name.
        {0, -1, kAll, u"STA", {5}, {5}},
        {0, -1, kAll, u"STAN", {5}, {5}},
        {0, -1, kAll, u"STAX", {}, {}},
        {0, -1, kAll, u"STE", {6}, {6}},
        {0, -1, kAll, u"STEG", {6}, {6}},
        {0, -1, kAll, u"ST", {5, 6}, {5, 6}},
        {0, -1, 300, u"ST", {5}, {5, 6}},
        {0, -1, kAll, u"GAMP", {8}, {8}},  // the whole name to check
        {0, -1, kAll, u"GAMX", {}, {}},
        {1, -1, kAll, u"BIEL", {11}, {11}},
        {1, -1, kAll, u"BIEN", {11}, {11}},  // found in the second text
        {1, -1, kAll, u"BIEX", {}, {}},
        {1, -1, 100, u"B", {11}, {10, 11, 12, 14}},
        // A region without a trie finds nothing.
        {2, -1, kAll, u"B", {}, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        ASSERT_EQ(c.Select(k.region, k.row, k.code), 0);
        EXPECT_EQ(Sorted(c, k.typed), k.found);
        EXPECT_EQ(Sorted(c, k.typed, -1), k.found);
        EXPECT_EQ(ToSet(c, k.typed, true), std::make_pair(k.found, static_cast<int>(k.found.size())));
        EXPECT_EQ(ToSet(c, k.typed, false), std::make_pair(k.all, static_cast<int>(k.all.size())));
    }
}

TEST(NameIndex, MatchEntryNameFindsRunsInNamesAndSecondTexts) {
    IndexCard c(SampleSection());
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.page.SelectRegion(1), 0);
    const struct {
        uint32_t entry;
        const char16_t* typed;
        int answer;
    } cases[] = {
        {5, u"STAN", 0}, {6, u"STEG", 0}, {8, u"GAMP", 0}, {8, u"MPE", 0}, {8, u"GAX", -1}, {8, u"AMPELX", -1},
        {11, u"BIEL", 0}, {11, u"ENNE", 0}, {11, u"BIEX", -1}, {16, u"SEL", 0},
        {17, u"B", -1},  // not below M
        {0, u"", -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.entry << " " << std::u16string_view(k.typed).size());
        std::vector<CodedChar> chars = Typed(k.typed);
        const int n = static_cast<int>(chars.size());
        if (n > 0) {
            ASSERT_EQ(c.page.EncodeChars(chars.data(), n), 0);
        }
        EXPECT_EQ(c.index.MatchEntryName(c.features, n, chars.data(), k.entry), k.answer);
    }
}

TEST(NameIndex, SearchSortedStopsOnceTheMaximumIsHeld) {
    IndexCard c(SampleSection());
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.Select(0, -1, kAll), 0);
    // The KA groups list 9, 4, 7, 2: the collection stops after three.
    EXPECT_EQ(Sorted(c, u"KA", 3), (Ids{4, 7, 9}));
    EXPECT_EQ(Sorted(c, u"KA", 2), (Ids{4, 9}));
    EXPECT_EQ(Sorted(c, u"KA", 0), Ids{});
    EXPECT_EQ(Sorted(c, u"KA", 4), (Ids{2, 4, 7, 9}));
}

// A name with two words of one start is listed twice at a position: the
// collection counts it once, so it still ends with m entries.
TEST(NameIndex, SearchSortedCountsAnEntryListedTwiceOnce) {
    std::vector<uint8_t> bytes = cardbuilder::BuildNameIndexSection(SampleIndex());
    ReorderKaGroups(bytes, {4, 4, 7, 2});
    IndexCard c(bytes);
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.Select(0, -1, kAll), 0);
    EXPECT_EQ(Sorted(c, u"KA", 3), (Ids{2, 4, 7}));
    EXPECT_EQ(Sorted(c, u"KA", -1), (Ids{2, 4, 7}));
}

TEST(NameIndex, DamagedSections) {
    const std::vector<uint8_t> good = SampleSection();
    const uint32_t a1 = 536 + 4 * 5;
    const uint32_t b = 13;  // row codes
    const uint32_t a2 = (a1 + 2 * b + 3) & ~3u;
    const uint32_t a3 = a2 + 4 * b;
    const uint32_t e = GetU32le(&good[520]);
    const uint32_t a4 = (a3 + 2 * e + 3) & ~3u;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::function<void(IndexCard&)> check;
    };
    const auto opensWith = [](int answer) { return [answer](IndexCard& c) { EXPECT_EQ(c.Open(), answer); }; };
    const Case cases[] = {
        {"no section", [](std::vector<uint8_t>& s) { s.clear(); }, opensWith(kMapErrMissing)},
        {"magic", [](std::vector<uint8_t>& s) { s[16] = 1; }, opensWith(kMapErrFormat)},
        {"entry groups past the section", [](std::vector<uint8_t>& s) { PutU32le(&s[520], 0x7FFFFFFFu); },
         opensWith(kMapErrFormat)},
        {"rows past the section", [](std::vector<uint8_t>& s) { PutU32le(&s[512], 0xFF000000u | 0xFFFFFF); },
         opensWith(kMapErrFormat)},
        {"a root of 0xFFFFFFFF",
         [a4](std::vector<uint8_t>& s) { PutU32le(&s[a4 + 12], 0xFFFFFFFFu); },
         [](IndexCard& c) {
             ASSERT_EQ(c.Open(), 0);
             ASSERT_EQ(c.Select(0, -1, kAll), 0);
             EXPECT_EQ(Walk(c.index).size(), 10u);
             EXPECT_EQ(Sorted(c, u"B"), Ids{});
             EXPECT_EQ(ToSet(c, u"B", false), std::make_pair(Ids{}, 0));
         }},
        {"a root past the section",
         [a4](std::vector<uint8_t>& s) { PutU32le(&s[a4 + 12], 0xFFFFFF00u); },
         [](IndexCard& c) {
             ASSERT_EQ(c.Open(), 0);
             ASSERT_EQ(c.Select(0, -1, kAll), 0);
             EXPECT_EQ(Sorted(c, u"B"), Ids{});
             ASSERT_EQ(c.Select(1, -1, kAll), 0);
             EXPECT_EQ(Sorted(c, u"BI"), Ids{11});
         }},
        {"region firsts past M and descending",
         [a4](std::vector<uint8_t>& s) {
             PutU32le(&s[a4 + 4], 0xFFFFFFF0u);
             PutU32le(&s[a4 + 8], 3);
         },
         [](IndexCard& c) {
             ASSERT_EQ(c.Open(), 0);
             uint32_t first = 0, count = 9;
             c.index.GetRegionRange(1, &first, &count);
             EXPECT_EQ(count, 0u);
             ASSERT_EQ(c.Select(1, -1, kAll), 0);
             EXPECT_EQ(Walk(c.index), Ids{});
             ASSERT_EQ(c.Select(0, -1, kAll), 0);
             EXPECT_EQ(Walk(c.index).size(), 17u);
         }},
        {"row start past B",
         [](std::vector<uint8_t>& s) { PutU32le(&s[536 + 4 * 2], 0xFFFFFFFFu); },
         [](IndexCard& c) {
             ASSERT_EQ(c.Open(), 0);
             ASSERT_EQ(c.Select(0, -1, 10), 0);
             EXPECT_EQ(Walk(c.index), Ids{});
         }},
        {"group start past E",
         [a2](std::vector<uint8_t>& s) { PutU32le(&s[a2 + 4 * 5], 0x7FFFFFFFu); },
         [](IndexCard& c) {
             ASSERT_EQ(c.Open(), 0);
             // Row 2's first code (0xFFFF) ends where 10's groups start.
             ASSERT_EQ(c.Select(0, 2, kAll), 0);
             EXPECT_EQ(Walk(c.index), Ids{});
             ASSERT_EQ(c.Select(0, -1, 100), 0);
             EXPECT_EQ(Walk(c.index), (Ids{1, 2, 3}));
         }},
        {"a group count past its code's groups",
         [a3](std::vector<uint8_t>& s) { PutU16le(&s[a3 + 2], 0xFFFF); },
         [](IndexCard& c) {
             ASSERT_EQ(c.Open(), 0);
             ASSERT_EQ(c.Select(0, 0, kAll), 0);
             EXPECT_EQ(Walk(c.index), Ids{});
             EXPECT_EQ(c.index.markCount(), 0u);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> bytes = good;
        k.damage(bytes);
        IndexCard c(std::move(bytes));
        k.check(c);
    }
}

// Bytes of the fixed parts and the tries set to 0xFF in turn: whatever
// the index answers, it reads and writes only inside. (The entry count is
// left alone: a larger one only makes the marks as large as it says.)
TEST(NameIndex, DamagedBytesStayInside) {
    const std::vector<uint8_t> good = SampleSection();
    for (size_t at = 512; at < good.size(); at += 11) {
        if (at >= 524 && at < 528) continue;
        SCOPED_TRACE(at);
        std::vector<uint8_t> bytes = good;
        bytes[at] = 0xFF;
        IndexCard c(std::move(bytes));
        if (c.Open() != 0) continue;
        for (int region = 0; region < 3; ++region) {
            for (int row : {-1, region + 2}) {
                for (uint16_t code : {kAll, uint16_t{10}}) {
                    c.Select(region, row, code);
                    Walk(c.index);
                    for (const char16_t* typed : {u"B", u"KA", u"STE"}) {
                        Sorted(c, typed, 3);
                        ToSet(c, typed, false);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace nav::search::name_index_test
