// The street table reader: regions and their street ranges, place street
// lists and place links, the street selection, street records in every
// tile coding, link lookup, the street-name search with its filters, the
// number bitmaps of each map type and the number data of a link, read
// from cards written with the street table writer (raw number bytes where
// the format's own samples are checked).
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "nav/cardbuilder/street_table_writer.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/core/byte_reader.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/search/house_number_table.h"
#include "nav/test/text_card.h"

namespace nav::search::street_table_test {
namespace {

using cardbuilder::LinkNumbersSpec;
using cardbuilder::NameTrieEntry;
using cardbuilder::StreetPlaceSpec;
using cardbuilder::StreetRegionSpec;
using cardbuilder::StreetSpec;
using cardbuilder::StreetTableSpec;
using cardbuilder::StreetTileSpec;
using Bytes = std::vector<uint8_t>;
using Streets = std::vector<int32_t>;

// Slot 138 in the numbering of the text cards.
constexpr uint32_t kSecStreetTable = 23;
// The table moves the code page to the row of the current region (RegionsAndPlaces checks it), so
// there must be at least as many rows as regions in the largest spec here, which has three.
constexpr size_t kRows = 4;

// Every region row has the letters as one-code tokens and one token of
// two codes, "BE", between B and C: typed "B" reaches both, typed "BE..."
// only the longer one.
constexpr uint16_t kTokenBE = 2;
// BE takes index 2, so letters after B move up by one: A is 0, B is 1, C is 3 and Z is 26. Takes
// upper-case letters only.
uint16_t Token(char16_t c) { return static_cast<uint16_t>(c - u'A' + (c > u'B' ? 1 : 0)); }
// A is 11, B is 12 and E is 15, so the token BE holds the codes 12 and 15.
uint8_t LetterCode(char16_t c) { return static_cast<uint8_t>(11 + (c - u'A')); }

// The order of the pushes is the token numbering, so it has to agree with Token() and kTokenBE;
// the result is 27 tokens, 26 letters and BE.
cardbuilder::CodePageSpec StreetTokens() {
    cardbuilder::CodePageSpec s = test::FixtureCodePage(1);
    std::vector<std::vector<uint8_t>> tokens;
    for (char16_t c = u'A'; c <= u'Z'; ++c) {
        tokens.push_back({LetterCode(c)});
        // Pushed straight after B so that it lands at index 2; anywhere else, the trie labels
        // built by Listed() would name other tokens.
        if (c == u'B') tokens.push_back({LetterCode(u'B'), LetterCode(u'E')});
    }
    s.rowGroups.assign(kRows, 0);
    // Each row gets the same tokens, so typed letters encode alike whichever region is selected.
    // FindStreetsByName relies on this when it encodes under one region and verifies under
    // another.
    s.tokens.assign(kRows, tokens);
    return s;
}

// A trie path of letters; '+' stands for the token BE.
NameTrieEntry Listed(std::u16string_view path, uint32_t entry, char16_t tail = 0, uint16_t flags = 0) {
    NameTrieEntry e;
    // Labels are token indexes, not letter codes: "+RG" becomes 2, 18, 7 while "BERG" becomes 1,
    // 5, 18, 7, two different paths for the same typed letters.
    for (char16_t c : path) e.labels.push_back(c == u'+' ? kTokenBE : Token(c));
    e.entry = entry;
    e.flags = flags;
    // No tail is written as -1, because 0 is a real token, the letter A.
    e.tailToken = tail ? Token(tail) : -1;
    return e;
}

// The length counts codes after encoding, not the characters of the argument.
cardbuilder::RoadNameRecord Named(std::u16string_view text) {
    cardbuilder::RoadNameRecord r;
    r.text = test::FixtureCodes(text);
    r.length = static_cast<int>(r.text.size());
    return r;
}

// A card is made in two steps. The constructor only writes the sections; Open() then opens the
// readers over them. A test that wants damaged data changes `section`, stores it again with
// SetSection and only then calls Open().
struct StreetCard {
    test::TextCard card;
    CodePage page;
    RoadNameLayer roads;
    HouseNumberTable table;
    Bytes section;

    // One road name per street index (the names given, then "X").
    explicit StreetCard(const StreetTableSpec& spec, const std::vector<std::u16string>& names = {}) {
        card.header.mapType = static_cast<uint8_t>(spec.mapType);
        card.header.codeProperties = {9};
        card.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(StreetTokens()));
        card.AddTile(0, 0, 1);
        std::vector<cardbuilder::RoadNameRecord> records;
        // Record k is the name of street k. Filling up with "X" to totalStreets gives table.Open()
        // a name count that covers each street, even when a test names none.
        for (uint32_t k = 0; k < spec.totalStreets; ++k) records.push_back(Named(k < names.size() ? names[k] : u"X"));
        card.SetSection(test::kSecRoadNames, cardbuilder::BuildRoadNameSection(records, 1).bytes);
        // Kept as a member so that tests can look at the written bytes or patch them.
        section = cardbuilder::BuildStreetTableSection(spec);
        card.SetSection(kSecStreetTable, section);
    }
    // Stops at the first error and returns it. The table comes last because it needs the opened
    // code page and the name count of the road layer.
    int Open() {
        int err = card.Open();
        if (err == 0) err = page.Open(&card.db(), false);
        if (err == 0) err = roads.Open(&card.db());
        return err != 0 ? err : table.Open(&card.db(), &page, roads.nameCount());
    }
    // The section offset of a street's record in region 0.
    uint32_t RecordOf(uint32_t streetInRegion) const {
        // The u32 at 540 is the section offset of region 0's block. The block has four bytes in
        // front and then one u32 record offset per street, so the offset for street 2 is read at
        // block + 12.
        const uint32_t block = GetU32le(&section[540]);
        return GetU32le(&section[block + 4 + 4 * streetInRegion]);
    }
};

StreetTileSpec Tile(int16_t column, int16_t row, std::vector<uint16_t> links) {
    StreetTileSpec t;
    t.column = column;
    t.row = row;
    t.links = std::move(links);
    return t;
}

// Codings 0 to 3 are the ones StreetRecordsInEveryTileCoding goes through; -1 asks for none of
// them by number.
StreetSpec Street(std::vector<StreetTileSpec> tiles, int coding = -1) {
    StreetSpec s;
    s.tiles = std::move(tiles);
    s.tileCoding = coding;
    return s;
}

// The street keeps its index in the region but has no record: ReadStreetLinks answers 0 for it,
// and NextStreet answers -1 and drops it from the selection.
StreetSpec Absent() {
    StreetSpec s;
    s.present = false;
    return s;
}

std::vector<std::vector<uint16_t>> ListsOf(const StreetSpec& s) {
    std::vector<std::vector<uint16_t>> out;
    for (const auto& t : s.tiles) out.push_back(t.links);
    return out;
}

// The two overloads bring the reader's answer and the writer's input into the same shape, so that
// one EXPECT_EQ compares tiles and their order.
std::vector<std::pair<int, int>> TilesOf(const StreetLinks& links) {
    std::vector<std::pair<int, int>> out;
    for (const auto& t : links.tiles) out.emplace_back(t.column, t.row);
    return out;
}

std::vector<std::pair<int, int>> TilesOf(const StreetSpec& s) {
    std::vector<std::pair<int, int>> out;
    for (const auto& t : s.tiles) out.emplace_back(t.column, t.row);
    return out;
}

TEST(HouseNumberTable, StreetRecordsInEveryTileCoding) {
    constexpr int16_t kX = 100, kY = 200;
    std::vector<uint16_t> many;
    // 300 links are more than a one-byte count can hold (255), which forces the record to u16 link
    // counts.
    for (uint16_t k = 0; k < 300; ++k) many.push_back(static_cast<uint16_t>(2 * k));
    struct Case {
        const char* what;
        StreetSpec street;
    };
    // Tiles are given around the region's origin (100, 200). Coding 1 reaches the ends of a signed
    // byte, +127 and -128, so its second tile is (227, 72); the first tile of coding 2 is (-417,
    // -72). Link 16383 is 0x3FFF, the largest number that leaves the two direction bits free.
    Case cases[] = {
        {"coding 0: the origin tile alone", Street({Tile(kX, kY, {3, 5})}, 0)},
        {"coding 1: byte deltas at their ends", Street({Tile(kX - 2, kY + 5, {1}), Tile(kX + 127, kY - 128, {2, 4})}, 1)},
        {"coding 2: three bytes", Street({Tile(kX - 517, kY - 272, {0}), Tile(kX + 2047, kY + 1, {7})}, 2)},
        {"coding 3: absolute", Street({Tile(-30000, 30000, {9}), Tile(kX, kY, {8, 16383})}, 3)},
        {"two-byte deltas", Street({Tile(kX, kY + 1, {257, 300})}, 1)},
        {"u16 link counts", Street({Tile(kX + 1, kY, many), Tile(kX + 2, kY, {1})})},
        {"forced u16 counts and a two-byte tile count", Street({Tile(kX, kY, {1}), Tile(kX + 3, kY, {2})}, 1)},
    };
    // These options are set by array index, and the RecordOf() calls below use indexes too.
    // Inserting or moving a case means changing them all.
    cases[4].street.wideDeltas = true;
    cases[6].street.linkCountBytes = 2;
    cases[6].street.countBytes = 2;
    StreetTableSpec spec;
    // One more than the cases, for the street without a record that is added after them as street
    // 7.
    spec.totalStreets = static_cast<uint32_t>(std::size(cases)) + 1;
    StreetRegionSpec region;
    region.origin = std::pair<int16_t, int16_t>{kX, kY};
    for (const Case& c : cases) region.streets.push_back(c.street);
    region.streets.push_back(Absent());
    spec.regions = {region};
    StreetCard c(spec);
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.table.SelectRegion(0), 0);
    // Two is the most tiles a case above has; this is the limit ReadStreetLinks applies to each
    // record.
    EXPECT_EQ(c.table.largestTileCount(), 2);

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        StreetLinks links;
        // The answer is the number of tiles kept, not the number of links.
        const int n = c.table.ReadStreetLinks(static_cast<int32_t>(i), &links);
        EXPECT_EQ(n, static_cast<int>(cases[i].street.tiles.size()));
        EXPECT_EQ(TilesOf(links), TilesOf(cases[i].street));
        EXPECT_EQ(links.lists, ListsOf(cases[i].street));
        // `counts` runs parallel to `lists`, one entry per tile.
        EXPECT_EQ(links.counts.size(), links.lists.size());
        EXPECT_FALSE(c.table.streetHasNumbers());
    }
    // The format's samples as they lie in the records: the tile 0x05 0x10
    // 0x9A (-517, -272) after the head and the tile count, and the delta
    // 0x81 0x02 (257) after the head, the tile and the link count.
    const uint32_t coding2 = c.RecordOf(2);
    // The sample fits a sign and a magnitude for each axis: 0x05 and 0x10 are the low bytes, and
    // each half of 0x9A holds a sign bit and three high bits. The low half, 0xA, gives -0x205 =
    // -517, and the high half, 0x9, gives -0x110 = -272.
    EXPECT_EQ(Bytes(c.section.begin() + coding2 + 2, c.section.begin() + coding2 + 5), (Bytes{0x05, 0x10, 0x9A}));
    const uint32_t wide = c.RecordOf(4);
    // Seven bits per byte, low part first, with the top bit set while more follows: 0x81 gives 1
    // and 0x02 gives 2 * 128, together 257. The offset 4 is one head byte, a tile of two bytes and
    // a one-byte link count.
    EXPECT_EQ(Bytes(c.section.begin() + wide + 4, c.section.begin() + wide + 6), (Bytes{0x81, 0x02}));
    EXPECT_EQ(c.section[c.RecordOf(5)] & 0x10, 0) << "u16 link counts";
    EXPECT_NE(c.section[c.RecordOf(0)] & 0x10, 0) << "one-byte link counts";

    // A street without a record, street -1 and one outside the region.
    StreetLinks links;
    // Filled beforehand, so that the empty list below shows the reader clears old content even
    // when there is nothing to read.
    links.tiles.resize(3);
    for (int32_t street : {static_cast<int32_t>(std::size(cases)), -1, 99}) {
        EXPECT_EQ(c.table.ReadStreetLinks(street, &links), 0);
        EXPECT_TRUE(links.tiles.empty());
    }
}

// A record claiming more tiles than T keeps its first T, with their own
// link lists, and the numbers of the street stay where they are.
TEST(HouseNumberTable, ReadStreetLinksKeepsAtMostTTiles) {
    StreetTableSpec spec;
    spec.totalStreets = 1;
    // The T of the table is set below the three tiles of the street, so the third tile has to be
    // dropped.
    spec.largestTiles = 2;
    StreetSpec street = Street({Tile(0, 0, {1, 2}), Tile(1, 0, {3}), Tile(2, 0, {4, 5})});
    // One slot per link, counted through the tiles in order: 2 + 1 + 2 = 5, so slot 4 is the
    // second link of the third tile.
    street.numbers.resize(5);
    LinkNumbersSpec last;
    // 0x50 announces one range of two one-byte numbers, here 0x0B = 11 and 0x0D = 13.
    last.raw = {0x50, 0x0B, 0x0D};
    street.numbers[4] = last;
    StreetRegionSpec region;
    region.streets = {street};
    spec.regions = {region};
    StreetCard c(spec);
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.table.SelectRegion(0), 0);
    StreetLinks links;
    EXPECT_EQ(c.table.ReadStreetLinks(0, &links), 2);
    EXPECT_EQ(TilesOf(links), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
    EXPECT_EQ(links.lists, (std::vector<std::vector<uint16_t>>{{1, 2}, {3}}));
    EXPECT_EQ(links.counts, (std::vector<uint32_t>{2, 1}));
    // The total still counts the links of the dropped tile (5, not the 3 kept). Number data is
    // addressed by this full count, so a smaller total would put link 4 out of reach.
    EXPECT_EQ(c.table.streetLinkCount(), 5u);
    LinkNumberBlock block;
    ASSERT_TRUE(c.table.ReadLinkNumbers(4, &block));
    EXPECT_EQ(block.firstSide[0].first, 11u);
    EXPECT_EQ(block.firstSide[0].last, 13u);
}

TEST(HouseNumberTable, RecordsThatRunOutOfTheSectionGiveNothing) {
    StreetTableSpec spec;
    spec.totalStreets = 1;
    StreetSpec street = Street({Tile(0, 0, {1}), Tile(1, 0, {3})});
    // A three-byte tile count can be overwritten in place with a huge value without moving the
    // bytes after it.
    street.countBytes = 3;
    // The street does carry number data, so the streetHasNumbers() check below would fail if a
    // rejected record still left its flag behind.
    street.numbers = {LinkNumbersSpec{}, std::nullopt};
    street.numbers[0]->raw = {0x00};
    StreetRegionSpec region;
    region.streets = {street};
    spec.regions = {region};
    StreetCard c(spec);
    // The tile count becomes 0xFFFFFF, the record far larger than the
    // section.
    const uint32_t record = c.RecordOf(0);
    // The count follows the one-byte head, hence offsets 1 to 3.
    c.section[record + 1] = c.section[record + 2] = c.section[record + 3] = 0xFF;
    // The card has its own section content from the constructor; patching `section` alone would
    // change nothing for the reader.
    c.card.SetSection(kSecStreetTable, c.section);
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.table.SelectRegion(0), 0);
    StreetLinks links;
    EXPECT_EQ(c.table.ReadStreetLinks(0, &links), 0);
    EXPECT_TRUE(links.tiles.empty() && links.counts.empty() && links.lists.empty());
    EXPECT_FALSE(c.table.streetHasNumbers());
    // Starts at a value that is no valid answer here, to show that -1 is really written when the
    // record cannot be read.
    int32_t ordinal = 7;
    EXPECT_EQ(c.table.FindLinkInStreet(0, 0, LinkRef{0, 0, 1}, &ordinal), 0);
    EXPECT_EQ(ordinal, -1);
}

// Regions 0 (streets 0-3), 1 (4-6, no block) and 2 (7 to the total, 10);
// cities 0 {0, 2} at a position, 1 {1, 3, 2} without one, 2 {1, 65539}
// (a street of a high part 1, outside every region); postcode area 0
// {8, 9}, the last list of the table.
StreetTableSpec RegionsSpec() {
    StreetTableSpec spec;
    spec.totalStreets = 10;
    StreetRegionSpec r0;
    r0.firstStreet = 0;
    r0.streets = {Street({Tile(5, 6, {1})}), Street({Tile(5, 6, {2})}), Absent(), Street({Tile(5, 6, {3})})};
    StreetRegionSpec r1;
    r1.firstStreet = 4;
    // The region still owns the street numbers 4 to 6, but there is no data behind them, so
    // selecting it fails.
    r1.hasBlock = false;
    StreetRegionSpec r2;
    r2.firstStreet = 7;
    r2.streets = {Street({Tile(9, 9, {1})}), Street({Tile(9, 9, {2})}), Street({Tile(9, 9, {3})})};
    spec.regions = {r0, r1, r2};
    StreetPlaceSpec city0;
    city0.hasPosition = true;
    city0.column = -5;
    city0.row = 6;
    city0.link = 77;
    city0.streets = {0, 2};
    StreetPlaceSpec city1;
    city1.streets = {1, 3, 2};
    StreetPlaceSpec city2;
    // 65539 is 0x10003, with 3 in its low 16 bits. A reader that dropped the high part would
    // wrongly select street 3 of region 0.
    city2.streets = {1, 65539};
    StreetPlaceSpec postcode0;
    postcode0.hasPosition = true;
    postcode0.column = 9;
    postcode0.row = 9;
    postcode0.link = 3;
    postcode0.streets = {8, 9};
    spec.cities = {city0, city1, city2};
    spec.postcodes = {postcode0};
    return spec;
}

// Walks the set bits instead of trusting selectedCount(), because the two can differ: with all of
// region 0 selected the bits are 0 to 4 while the count is 4.
Streets Selected(const HouseNumberTable& t) {
    Streets out;
    for (uint32_t s = t.selection().Low(); s <= t.selection().High(); ++s) {
        if (t.selection().Test(s)) out.push_back(static_cast<int32_t>(s));
    }
    return out;
}

TEST(HouseNumberTable, RegionsAndPlaces) {
    StreetCard c(RegionsSpec());
    ASSERT_EQ(c.Open(), 0);
    EXPECT_EQ(c.table.regionCount(), 3);
    EXPECT_EQ(c.table.cityCount(), 3u);
    EXPECT_EQ(c.table.postcodeCount(), 1u);
    EXPECT_EQ(c.table.totalStreets(), 10u);
    int32_t first = -1, count = -1;
    EXPECT_EQ(c.table.GetRegionStreets(&first, &count), -1) << "no region yet";
    struct RegionCase {
        int region;
        int answer;
        int current;  // after the call
        int32_t first, count;
    };
    // The rows run in order on one table. After a failed selection `current`, `first` and `count`
    // repeat those of the last region that could be selected.
    const RegionCase regions[] = {
        {0, 0, 0, 0, 4},
        {1, -1, 0, 0, 4},  // no block: the current region stays
        {2, 0, 2, 7, 3},   // the last region runs to the total
        {3, -1, 2, 7, 3},
        {-1, -1, 2, 7, 3},
    };
    for (const RegionCase& k : regions) {
        SCOPED_TRACE(k.region);
        EXPECT_EQ(c.table.SelectRegion(k.region), k.answer);
        EXPECT_EQ(c.table.currentRegion(), k.current);
        // The code page has to move together with the region, and has to stay when the selection
        // fails; otherwise typed letters would be encoded with another region's tokens.
        EXPECT_EQ(c.page.selectedRow(), k.current);
        ASSERT_EQ(c.table.GetRegionStreets(&first, &count), 0);
        EXPECT_EQ(first, k.first);
        EXPECT_EQ(count, k.count);
    }

    struct PlaceCase {
        int region;
        bool city;
        int32_t place;
        int answer;
        Streets selected;
        uint32_t selectedCount;
    };
    // For a place the count is the length of its list, not the number of streets selected: city 2
    // counts 2 with only street 1 in region 0, and city 0 counts 2 in region 2 although none of
    // its streets lies there. A failed call sets the count to 0.
    const PlaceCase places[] = {
        {0, true, -1, 0, {0, 1, 2, 3, 4}, 4},  // the range's high end is set too, never answered
        {0, true, 0, 0, {0, 2}, 2},
        {0, true, 1, 0, {1, 2, 3}, 3},
        {0, true, 2, 0, {1}, 2},  // 65539 is no street of the region (not 3)
        {2, false, 0, 0, {8, 9}, 2},
        {2, true, 0, 0, {}, 2},
        {0, true, 3, -1, {}, 0},
        {0, false, 1, -1, {}, 0},
        {1, true, 0, -1, {}, 0},
    };
    for (const PlaceCase& k : places) {
        SCOPED_TRACE(testing::Message() << k.region << " " << k.city << " " << k.place);
        EXPECT_EQ(c.table.SelectPlaceStreets(k.region, k.city, k.place), k.answer);
        EXPECT_EQ(c.table.selectedCount(), k.selectedCount);
        if (k.answer == 0) {
            EXPECT_EQ(Selected(c.table), k.selected);
        }
    }

    LinkRef link{1, 1, 1};
    EXPECT_EQ(c.table.GetPlaceLink(true, 0, &link), 0);
    EXPECT_EQ(link.column, -5);
    EXPECT_EQ(link.row, 6);
    EXPECT_EQ(link.word, 77);
    // A place without a position is still a valid place: the call succeeds and overwrites the link
    // with zeros, unlike place -1 below, which succeeds and leaves it alone.
    EXPECT_EQ(c.table.GetPlaceLink(true, 1, &link), 0);
    EXPECT_EQ(link.column, 0);
    EXPECT_EQ(link.word, 0);
    EXPECT_EQ(c.table.GetPlaceLink(false, 0, &link), 0);
    EXPECT_EQ(link.column, 9);
    EXPECT_EQ(link.word, 3);
    link = LinkRef{4, 4, 4};
    EXPECT_EQ(c.table.GetPlaceLink(true, -1, &link), 0);
    EXPECT_EQ(link.column, 4) << "place -1 writes nothing";
    // The index must be below the count of its own kind: there are three cities but only one
    // postcode area.
    EXPECT_EQ(c.table.GetPlaceLink(true, 3, &link), -1);
    EXPECT_EQ(c.table.GetPlaceLink(false, 1, &link), -1);
}

// The first argument is the street to search from, itself included, and the second is the step,
// which must be from 0 to selectedCount() - 1. A walk passes the last street plus one and the next
// step.
TEST(HouseNumberTable, NextStreetWalksTheSelection) {
    StreetCard c(RegionsSpec());
    ASSERT_EQ(c.Open(), 0);
    int32_t street = -9;
    EXPECT_EQ(c.table.NextStreet(0, 0, &street), -1) << "nothing selected";
    ASSERT_EQ(c.table.SelectPlaceStreets(0, true, -1), 0);
    ASSERT_EQ(c.table.selectedCount(), 4u);
    EXPECT_EQ(c.table.NextStreet(77, 0, &street), 0) << "step 0 starts at the low end";
    EXPECT_EQ(street, 0);
    EXPECT_EQ(c.table.NextStreet(1, 1, &street), 0);
    EXPECT_EQ(street, 1);
    // Street 2 has no record: answered -1 and dropped from the selection.
    EXPECT_EQ(c.table.NextStreet(2, 2, &street), -1);
    // The street is written although the answer is -1. That is how a caller tells a street without
    // a record from the end of the walk, where the variable keeps its old value.
    EXPECT_EQ(street, 2);
    EXPECT_FALSE(c.table.selection().Test(2));
    // The same arguments now give street 3, since street 2 has left the selection.
    EXPECT_EQ(c.table.NextStreet(2, 2, &street), 0);
    EXPECT_EQ(street, 3);
    // The range's high end (4, one past the region) is set but no street.
    street = -9;
    EXPECT_EQ(c.table.NextStreet(4, 3, &street), -1);
    EXPECT_EQ(street, -9);
    EXPECT_EQ(c.table.NextStreet(0, 4, &street), -1) << "step not below the selected count";
    EXPECT_EQ(c.table.NextStreet(0, -1, &street), -1);

    ASSERT_EQ(c.table.SelectPlaceStreets(2, false, 0), 0);
    EXPECT_EQ(c.table.NextStreet(0, 0, &street), 0);
    EXPECT_EQ(street, 8);
    EXPECT_EQ(c.table.NextStreet(9, 1, &street), 0);
    EXPECT_EQ(street, 9);
}

TEST(HouseNumberTable, FindLinkInStreet) {
    StreetTableSpec spec = RegionsSpec();
    // Ordinals run through the tiles in order: 0 and 1 in tile (5, 6), 2 in (7, 8), 3 and 4 in (5,
    // 7). Link number 4 appears in two tiles, so a match needs both the tile and the number.
    spec.regions[0].streets[1] = Street({Tile(5, 6, {2, 9}), Tile(7, 8, {4}), Tile(5, 7, {4, 300})});
    StreetCard c(spec);
    ASSERT_EQ(c.Open(), 0);
    struct Case {
        LinkRef link;
        int32_t ordinal;
    };
    const Case cases[] = {
        {{5, 6, 2}, 0},
        {{5, 6, 9 | 0x8000}, 1},  // direction bits are not the link number
        {{7, 8, 4}, 2},
        {{5, 7, 4}, 3},
        {{5, 7, 300 | 0x4000}, 4},
        {{5, 6, 4}, -1},  // on the street, but in another tile
        {{5, 6, 5}, -1},
        {{1, 1, 2}, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.link.column << "," << k.link.row << "," << k.link.word);
        // Moves away from region 0 first, so that the lookup has to select the street's region
        // itself.
        ASSERT_EQ(c.table.SelectRegion(2), 0);
        int32_t ordinal = 99;
        // The answer is the number of links on the street, 5, whether or not the link is among
        // them; only the ordinal tells if it was found.
        EXPECT_EQ(c.table.FindLinkInStreet(0, 1, k.link, &ordinal), 5);
        EXPECT_EQ(ordinal, k.ordinal);
        EXPECT_EQ(c.table.currentRegion(), 0);
        EXPECT_EQ(c.table.streetLinkCount(), 5u);
    }
    int32_t ordinal = 99;
    EXPECT_EQ(c.table.FindLinkInStreet(0, -1, LinkRef{5, 6, 2}, &ordinal), 0);
    EXPECT_EQ(ordinal, 99) << "street -1 writes nothing";
    EXPECT_EQ(c.table.FindLinkInStreet(1, 1, LinkRef{5, 6, 2}, &ordinal), -1) << "a region without block";
    // A street without a record also answers 0, but unlike street -1 it does set the ordinal to
    // -1.
    EXPECT_EQ(c.table.FindLinkInStreet(0, 2, LinkRef{5, 6, 2}, &ordinal), 0) << "no record";
    EXPECT_EQ(ordinal, -1);
}

// Region 0: 0 BANKGASSE, 1 BERGWEG, 2 BAHNHOFSTRASSE, 3 STEGWEG (listed
// to ST, next letter E), 4 GAMPELGASSE (listed to GA, whole name), 5 ALTE
// BERGSTRASSE (BERG from its second word). BERGWEG and BERG of street 5
// are listed both under B, E and under BE. Region 1 has no trie; region 2
// streets 8 and 9 are BERN and BERNECK.
StreetCard NamesCard() {
    StreetTableSpec spec;
    spec.totalStreets = 10;
    StreetRegionSpec r0;
    for (int k = 0; k < 6; ++k) r0.streets.push_back(Street({Tile(0, 0, {static_cast<uint16_t>(k)})}));
    // kTrieSecondKind marks an entry that leads to a later word of the name. Search kind 1 leaves
    // such entries out, kind 2 takes only them, and kind 0 takes both.
    r0.trie = {Listed(u"BANK", 0),
               Listed(u"+RG", 1),
               Listed(u"BERG", 1),
               Listed(u"BAHN", 2),
               Listed(u"ST", 3, u'E'),
               Listed(u"GA", 4),
               Listed(u"ALTE", 5),
               Listed(u"+RG", 5, 0, kTrieSecondKind),
               Listed(u"BERG", 5, 0, kTrieSecondKind)};
    StreetRegionSpec r1;
    r1.firstStreet = 6;
    r1.streets = {Street({Tile(0, 0, {1})}), Street({Tile(0, 0, {2})})};
    StreetRegionSpec r2;
    r2.firstStreet = 8;
    r2.streets = {Street({Tile(0, 0, {1})}), Street({Tile(0, 0, {2})})};
    // Entries count from the region's first street.
    r2.trie = {Listed(u"+RN", 0), Listed(u"+RNECK", 1)};
    spec.regions = {r0, r1, r2};
    StreetPlaceSpec city;
    // Leaves out street 1, BERGWEG, so that a search inside this city differs from one over the
    // whole region.
    city.streets = {0, 2, 5};
    spec.cities = {city};
    // Returned unopened; the test calls Open() itself.
    return StreetCard(spec, {u"BANKGASSE", u"BERGWEG", u"BAHNHOFSTRASSE", u"STEGWEG", u"GAMPELGASSE",
                             u"ALTE BERGSTRASSE", u"X", u"X", u"BERN", u"BERNECK"});
}

struct Found {
    int added;
    Streets streets;
    bool operator==(const Found&) const = default;
};

// GoogleTest finds this function through the namespace of Found and uses it in failure messages,
// so both must stay in the same namespace.
void PrintTo(const Found& f, std::ostream* os) {
    *os << f.added << " {";
    for (int32_t s : f.streets) *os << " " << s;
    *os << " }";
}

BitSet SetOf(const Streets& streets) {
    BitSet s;
    // Gives the set room for streets 0 to 20, still clear. That covers the highest street here, 9,
    // and is the range Search() reads back.
    s.SetRange(0, 20);
    for (int32_t k : streets) s.Set(static_cast<uint32_t>(k));
    return s;
}

// Used for trace messages only; the cast keeps the text right for ASCII letters.
std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t ch : text) out.push_back(static_cast<char>(ch));
    return out;
}

// `added` is the count the table answers, while `streets` lists the whole result, streets from
// `already` included. A limit of -1 means no limit, and a null filter lets each street pass.
Found Search(StreetCard& c, int kind, std::u16string_view typed, int limit = -1, const Streets& already = {},
             const BitSet* filter1 = nullptr, const BitSet* filter2 = nullptr) {
    std::vector<CodedChar> chars(typed.size());
    // Only the characters are filled in; FindStreetsByName encodes them itself, whereas
    // VerifyStreetName at the end of the test gets letters already encoded.
    for (size_t k = 0; k < typed.size(); ++k) chars[k].ch = typed[k];
    BitSet result = SetOf(already);
    Found f;
    f.added = c.table.FindStreetsByName(c.roads, kind, static_cast<int>(chars.size()), chars.data(), limit, &result,
                                        filter1, filter2);
    for (uint32_t s = 0; s <= 20; ++s) {
        if (result.Test(s)) f.streets.push_back(static_cast<int32_t>(s));
    }
    return f;
}

TEST(HouseNumberTable, FindStreetsByName) {
    StreetCard c = NamesCard();
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.table.SelectPlaceStreets(0, true, -1), 0);
    struct Case {
        const char16_t* typed;
        Found kind0, kind1, kind2;
    };
    // A name is found only through the paths it is listed under. GASSE is also part of BANKGASSE,
    // but that street is listed under BANK, which a typed G never reaches, so street 4 is the
    // single answer. BERN finds nothing because the street of that name lies in region 2.
    const Case cases[] = {
        // Two trie results, BE and B: streets listed under both count once.
        {u"B", {4, {0, 1, 2, 5}}, {3, {0, 1, 2}}, {1, {5}}},
        {u"BA", {2, {0, 2}}, {2, {0, 2}}, {0, {}}},
        {u"BERG", {2, {1, 5}}, {1, {1}}, {1, {5}}},
        {u"BERN", {0, {}}, {0, {}}, {0, {}}},
        // Past the trie: the next letter against the name's next word,
        // with more letters typed the whole name.
        {u"STE", {1, {3}}, {1, {3}}, {0, {}}},
        {u"STEG", {1, {3}}, {1, {3}}, {0, {}}},
        {u"STEX", {0, {}}, {0, {}}, {0, {}}},
        {u"STA", {0, {}}, {0, {}}, {0, {}}},
        {u"GAMP", {1, {4}}, {1, {4}}, {0, {}}},
        {u"GASSE", {1, {4}}, {1, {4}}, {0, {}}},  // a run inside the name
        {u"GAMX", {0, {}}, {0, {}}, {0, {}}},
        {u"Z", {0, {}}, {0, {}}, {0, {}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(Narrow(k.typed));
        EXPECT_EQ(Search(c, 0, k.typed), k.kind0);
        EXPECT_EQ(Search(c, 1, k.typed), k.kind1);
        EXPECT_EQ(Search(c, 2, k.typed), k.kind2);
    }
    // The limit holds per trie result: BE adds 1, B then adds 0.
    EXPECT_EQ(Search(c, 0, u"B", 1), (Found{2, {0, 1}}));
    // Zero is a real limit and adds nothing; only -1 lifts it.
    EXPECT_EQ(Search(c, 0, u"B", 0), (Found{0, {}}));
    // Streets already in the result are not counted again.
    EXPECT_EQ(Search(c, 0, u"B", -1, {1, 2}), (Found{2, {0, 1, 2, 5}}));
    // A street must be in each filter that is given. B matches 0, 1, 2 and 5 without filters, so
    // f1 leaves 0, 1, 2, f2 leaves 1, 2, 5, and the two together leave 1 and 2.
    const BitSet f1 = SetOf({0, 1, 2}), f2 = SetOf({1, 2, 5});
    EXPECT_EQ(Search(c, 0, u"B", -1, {}, &f1), (Found{3, {0, 1, 2}}));
    EXPECT_EQ(Search(c, 0, u"B", -1, {}, nullptr, &f2), (Found{3, {1, 2, 5}}));
    EXPECT_EQ(Search(c, 0, u"B", -1, {}, &f1, &f2), (Found{2, {1, 2}}));
    // Only the selection is searched.
    ASSERT_EQ(c.table.SelectPlaceStreets(0, true, 0), 0);
    // City 0 lists 0, 2 and 5, so BERGWEG (1) drops out although its name matches.
    EXPECT_EQ(Search(c, 0, u"B"), (Found{3, {0, 2, 5}}));
    EXPECT_EQ(Search(c, 0, u""), (Found{0, {}}));

    // A region without a trie finds nothing; entries count from the
    // region's first street.
    ASSERT_EQ(c.table.SelectPlaceStreets(1, true, -1), 0);
    EXPECT_EQ(Search(c, 0, u"B"), (Found{0, {}}));
    ASSERT_EQ(c.table.SelectPlaceStreets(2, true, -1), 0);
    // Entries 0 and 1 plus the region's first street 8 give streets 8 and 9. BERN is also the
    // start of BERNECK, so both match; one more letter leaves only 9.
    EXPECT_EQ(Search(c, 0, u"BERN"), (Found{2, {8, 9}}));
    EXPECT_EQ(Search(c, 0, u"BERNE"), (Found{1, {9}}));

    std::vector<CodedChar> typed(3);
    typed[0].ch = u'G';
    typed[1].ch = u'W';
    typed[2].ch = u'E';
    // VerifyStreetName compares codes, so the letters are encoded first. Region 2 is still
    // selected at this point; the codes stay valid for region 0 because the rows share their
    // tokens.
    ASSERT_EQ(c.page.EncodeChars(typed.data(), 3), 0);
    ASSERT_EQ(c.table.SelectRegion(0), 0);
    // Here 0 means a match: GWE is a run inside BERGWEG. BANKGASSE does not contain it, and street
    // 99 does not exist, so both answer -1.
    EXPECT_EQ(c.table.VerifyStreetName(c.roads, 3, typed.data(), 1), 0);
    EXPECT_EQ(c.table.VerifyStreetName(c.roads, 3, typed.data(), 0), -1);
    EXPECT_EQ(c.table.VerifyStreetName(c.roads, 3, typed.data(), 99), -1);
    c.table.Close();
    BitSet result = SetOf({});
    // A closed table answers -1, which a caller can tell from 0, an open table that found nothing.
    EXPECT_EQ(c.table.FindStreetsByName(c.roads, 0, 3, typed.data(), -1, &result, nullptr, nullptr), -1);
}

// ---- House numbers ----

std::optional<LinkNumbersSpec> Raw(Bytes bytes, bool countByte = false) {
    // `countByte` adds no byte to the data. It marks data whose own first byte is already the
    // number of sets.
    LinkNumbersSpec s;
    s.raw = std::move(bytes);
    s.countByte = countByte;
    return s;
}

// One region, one street of one tile whose links carry the given number
// data (nullopt: none).
StreetTableSpec NumberedStreet(int mapType, std::vector<std::optional<LinkNumbersSpec>> numbers,
                               int setKindBytes = 0) {
    StreetTableSpec spec;
    spec.mapType = mapType;
    spec.totalStreets = 1;
    StreetTileSpec tile = Tile(3, 4, {});
    // Link numbers start at 1 while the number data is addressed by ordinal, so entry k belongs to
    // link number k + 1.
    for (size_t k = 0; k < numbers.size(); ++k) tile.links.push_back(static_cast<uint16_t>(k + 1));
    StreetSpec street = Street({tile});
    street.numbers = std::move(numbers);
    street.setKindBytes = setKindBytes;
    StreetRegionSpec region;
    region.streets = {street};
    spec.regions = {region};
    return spec;
}

TEST(HouseNumberTable, NumberBitmapsByMapType) {
    struct Case {
        int mapType;
        int setKindBytes;
        bool countByte;  // on link 3
        Bytes first;     // link 0's data
        bool setKinds;   // read: F bit 7 means set-kind bytes
        bool second;     // read: a second bitmap
    };
    const Case cases[] = {
        {4, 0, false, {0x50, 0x01, 0x03}, false, false},
        {4, 1, false, {0x80, 0x50, 0x01, 0x03}, true, false},
        {1, 1, false, {0x80, 0x50, 0x01, 0x03}, true, false},
        {1, 0, false, {0x50, 0x01, 0x03}, false, false},
        {2, 0, false, {0x50, 0x01, 0x03}, false, false},
        {2, 0, true, {0x50, 0x01, 0x03}, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "map type " << k.mapType << " kinds " << k.setKindBytes << " count "
                                        << k.countByte);
        // Ten links take the bitmap past its first eight bits; link 9 checks the bits beyond them.
        std::vector<std::optional<LinkNumbersSpec>> numbers(10);
        numbers[0] = Raw(k.first);
        Bytes third = k.first;
        // One set, a byte of set flags that are all clear, then the range 5 to 7. Starting at 5
        // instead of 1 shows that the two leading bytes were not taken for number data.
        if (k.countByte) third = {0x01, 0x00, 0x50, 0x05, 0x07};
        numbers[3] = Raw(third, k.countByte);
        numbers[9] = Raw(k.first);
        StreetCard c(NumberedStreet(k.mapType, numbers, k.setKindBytes));
        ASSERT_EQ(c.Open(), 0);
        EXPECT_EQ(c.table.mapType(), k.mapType);
        ASSERT_EQ(c.table.SelectRegion(0), 0);
        StreetLinks links;
        // The number queries below answer for the street read last, so this call has to come
        // first.
        ASSERT_EQ(c.table.ReadStreetLinks(0, &links), 1);
        ASSERT_TRUE(c.table.streetHasNumbers());
        // Goes one past the last ordinal, 9, to check that a link outside the street has no
        // numbers.
        for (uint32_t link = 0; link < 11; ++link) {
            EXPECT_EQ(c.table.LinkHasNumbers(link), link == 0 || link == 3 || link == 9) << link;
            EXPECT_EQ(c.table.LinkHasSetByte(link), k.second && link == 3) << link;
        }
        for (uint32_t link : {0u, 3u, 9u}) {
            LinkNumberBlock block;
            ASSERT_TRUE(c.table.ReadLinkNumbers(link, &block)) << link;
            ASSERT_EQ(block.setCount, 1);
            EXPECT_EQ(block.firstSide[0].form, 1);
            EXPECT_EQ(block.firstSide[0].first, link == 3 && k.countByte ? 5u : 1u);
        }
        LinkNumberBlock block;
        // Set beforehand to show that a failed read clears the count and does not leave the sets
        // of an earlier link.
        block.setCount = 3;
        EXPECT_FALSE(c.table.ReadLinkNumbers(1, &block));
        EXPECT_EQ(block.setCount, 0);
        // A street without numbers forgets the bitmaps.
        EXPECT_EQ(c.table.ReadStreetLinks(-1, &links), 0);
        EXPECT_FALSE(c.table.streetHasNumbers());
        EXPECT_FALSE(c.table.LinkHasNumbers(0));
    }
}

TEST(HouseNumberTable, LinkNumbersAreFoundAfterTheEarlierFlaggedLinks) {
    // Data of 6, 1, 4 and 3 bytes on links 0, 1, 2 and 4.
    StreetCard c(NumberedStreet(1, {Raw({0x5A, 0x01, 0x09, 0x04, 0x02, 0x00}), Raw({0x00}),
                                    Raw({0x60, 0x04, 0x10, 0x80}), std::nullopt, Raw({0x50, 0x2A, 0x2B}),
                                    std::nullopt}));
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.table.SelectRegion(0), 0);
    StreetLinks links;
    ASSERT_EQ(c.table.ReadStreetLinks(0, &links), 1);
    // The position of a link's data is not stored; it follows from skipping the data of the
    // flagged links before it. The lengths 6, 1 and 4 give 6, 7 and 11 for links 1, 2 and 3.
    const int64_t start = c.table.FindLinkNumbers(0);
    ASSERT_GT(start, 0);
    EXPECT_EQ(c.table.FindLinkNumbers(1), start + 6);
    EXPECT_EQ(c.table.FindLinkNumbers(2), start + 7);
    // Link 3 has no data, so it takes no bytes and shares its position with link 4. A position
    // alone does not mean that the link has numbers.
    EXPECT_EQ(c.table.FindLinkNumbers(3), start + 11);
    EXPECT_EQ(c.table.FindLinkNumbers(4), start + 11);
    EXPECT_EQ(c.table.FindLinkNumbers(5), start + 14);
    // One row for links 0 to 4. Link 2 runs downwards: 0x04 is the span, and the word 0x8010 holds
    // the low number 16 with bit 15 for descending, so 20 to 16.
    const uint32_t expected[][2] = {{1, 9}, {0, 0}, {20, 16}, {0, 0}, {42, 43}};
    for (uint32_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        LinkNumberBlock block;
        const bool flagged = k != 3 && k != 5;
        ASSERT_EQ(c.table.ReadLinkNumbers(k, &block), flagged);
        // Must come before the table is used, as there is no row for link 5.
        if (!flagged) continue;
        EXPECT_EQ(block.firstSide[0].first, expected[k][0]);
        EXPECT_EQ(block.firstSide[0].last, expected[k][1]);
    }
}

struct Side {
    uint8_t form = 0, parity = 0;
    uint32_t first = 0, last = 0;
    uint32_t extension = 0;  // the set flags (bits 30, 31)
};

void ExpectSide(const HouseNumberRange& r, const Side& s, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(r.form, s.form);
    EXPECT_EQ(r.parity, s.parity);
    EXPECT_EQ(r.first, s.first);
    EXPECT_EQ(r.last, s.last);
    // Only the two flag bits are compared, because a range with an extension list also keeps the
    // position of that list in this field.
    EXPECT_EQ(r.extension & 0xC0000000u, s.extension);
}

// The format's own byte strings as the data of link 0, a marker range on
// link 1: what link 0 decodes to, and that decoding and skipping both end
// after the bytes the string takes.
TEST(HouseNumberTable, DecodesTheFormatSamples) {
    struct Case {
        const char* what;
        int mapType;
        int setKindBytes;
        bool countByte;
        Bytes bytes;
        uint8_t sets;  // 0: ReadLinkNumbers answers false
        std::vector<uint8_t> kinds;
        Side first0, second0, first1, second1;
    };
    constexpr uint32_t kF30 = 1u << 30, kF31 = 1u << 31;
    // Each half of the pair byte describes one side, the high half the first: two bits of stored
    // parity, then two bits of V, the layout of the numbers. 0x5A is parity 1 with V 1 (01, 09 as
    // bytes) and parity 2 with V 2 (span 4, word 2, so 2 to 6). V 0 with a parity means that a
    // head byte follows, and a zero half means no range.
    const Case cases[] = {
        {"two one-set ranges, map type 1", 1, 0, false, {0x5A, 0x01, 0x09, 0x04, 0x02, 0x00}, 1, {0},
         {1, 1, 1, 9}, {1, 2, 2, 6}, {}, {}},
        {"pair byte 0x00: a set without ranges", 1, 0, false, {0x00}, 1, {0}, {}, {}, {}, {}},
        {"pair byte 0x50: one side of two bytes", 1, 0, false, {0x50, 0x03, 0x07}, 1, {0}, {1, 1, 3, 7}, {}, {}, {}},
        {"V 2, c 4, w 0x8010: descending", 4, 0, false, {0x60, 0x04, 0x10, 0x80}, 1, {0}, {1, 1, 20, 16}, {}, {}, {}},
        {"V 2, w bit 15 clear", 4, 0, false, {0x60, 0x04, 0x10, 0x00}, 1, {0}, {1, 1, 16, 20}, {}, {}, {}},
        {"V 3: a delta and a base", 4, 0, false, {0x70, 0x05, 0x04, 0x03}, 1, {0}, {1, 1, 3, 7}, {}, {}, {}},
        {"V 3, f 0x40: descending", 4, 0, false, {0x70, 0x45, 0x04, 0x03}, 1, {0}, {1, 1, 7, 3}, {}, {}, {}},
        {"V 3, f 0xC0: zero", 4, 0, false, {0x70, 0xC0}, 1, {0}, {1, 1, 0, 0}, {}, {}, {}},
        {"V 3, relative second side", 4, 0, false, {0x57, 0x0A, 0x14, 0xA6}, 1, {0}, {1, 1, 10, 20},
         {1, 1, 9, 22}, {}, {}},
        {"form 1 with a head byte", 4, 0, false, {0x80, 0x11, 0x05, 0x0B}, 1, {0}, {1, 2, 5, 11}, {}, {}, {}},
        {"variant B: first 7 is odd", 2, 0, false, {0x50, 0x07, 0x09}, 1, {0}, {1, 1, 7, 9}, {}, {}, {}},
        {"variant B: first 8 is even", 2, 0, false, {0x50, 0x08, 0x0A}, 1, {0}, {1, 2, 8, 10}, {}, {}, {}},
        {"variant B: stored 2 is all", 2, 0, false, {0x90, 0x01, 0x09}, 1, {0}, {1, 3, 1, 9}, {}, {}, {}},
        {"variant B: a head byte is form << 3", 2, 0, false, {0x40, 0x09, 0x04, 0x06}, 1, {0}, {1, 2, 4, 6}, {},
         {}, {}},
        {"set-kind byte: kinds 0 and 2", 4, 1, false, {0xA0, 0x50, 0x01, 0x03, 0x05, 0x02, 0x04}, 2, {0, 2},
         {1, 1, 1, 3}, {}, {}, {1, 1, 2, 4}},
        {"variant B set flags", 2, 0, true, {0x02, 0x91, 0x50, 0x01, 0x03, 0x55, 0x03, 0x05, 0x04, 0x06}, 2,
         {0, 0}, {1, 1, 1, 3, kF30}, {0, 0, 0, 0, 0}, {1, 1, 3, 5, kF30}, {1, 2, 4, 6, kF31}},
        {"variant B: seven sets keep five", 2, 0, true,
         {0x07, 0x00, 0x00, 0x01, 0x00, 0x50, 0x01, 0x03, 0x00, 0x00, 0x00, 0x50, 0x01, 0x03, 0x00, 0x50, 0x05, 0x07},
         5,
         {0, 0, 0, 0, 0}, {1, 1, 1, 3}, {}, {}, {}},
        {"variant B: no sets", 2, 0, true, {0x00}, 0, {}, {}, {}, {}, {}},
        // No byte between the head and the numbers for these sub-kinds.
        {"form 17 sub-kind 7", 2, 0, false, {0x40, 0x89, 0xE0, 0x0C, 0x22}, 1, {0}, {17, 2, 12, 34}, {}, {}, {}},
        {"form 16 sub-kind 6", 2, 0, false, {0x40, 0x81, 0xC1, 0x07, 0x09}, 1, {0}, {16, 1, 7, 9}, {}, {}, {}},
        {"form 16 sub-kind 7", 2, 0, false, {0x40, 0x81, 0xE1, 0x07, 0x09}, 1, {0}, {16, 1, 7, 9}, {}, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The marker starts at 42 or 43, numbers that do not occur in the samples. With set-kind
        // bytes it needs the leading 0x80 as well, which is why it comes in two forms.
        const Bytes marker = k.setKindBytes ? Bytes{0x80, 0x50, 0x2A, 0x2B} : Bytes{0x50, 0x2B, 0x2D};
        StreetCard c(NumberedStreet(k.mapType, {Raw(k.bytes, k.countByte), Raw(marker)}, k.setKindBytes));
        ASSERT_EQ(c.Open(), 0);
        ASSERT_EQ(c.table.SelectRegion(0), 0);
        StreetLinks links;
        ASSERT_EQ(c.table.ReadStreetLinks(0, &links), 1);
        const int64_t at = c.table.FindLinkNumbers(0);
        ASSERT_GT(at, 0);
        LinkNumberBlock block;
        // Reading and skipping must end at the same byte. FindLinkNumbers skips the earlier links,
        // so a difference would shift the data of each later link. With seven sets, five are kept
        // but the bytes of all seven are passed.
        EXPECT_EQ(c.table.ReadNumberSets(at, &block, k.countByte), at + static_cast<int64_t>(k.bytes.size()));
        EXPECT_EQ(c.table.SkipNumberSets(at, k.countByte), at + static_cast<int64_t>(k.bytes.size()));
        EXPECT_EQ(c.table.FindLinkNumbers(1), at + static_cast<int64_t>(k.bytes.size()));
        // With a set count of zero the link is flagged and its one byte is taken, yet there is
        // nothing to read, so the answer is false.
        ASSERT_EQ(c.table.ReadLinkNumbers(0, &block), k.sets != 0);
        EXPECT_EQ(block.setCount, k.sets);
        EXPECT_EQ(std::vector<uint8_t>(block.kinds, block.kinds + block.setCount), k.kinds);
        if (k.sets >= 1) {
            ExpectSide(block.firstSide[0], k.first0, "first side of set 0");
            ExpectSide(block.secondSide[0], k.second0, "second side of set 0");
        }
        if (k.sets >= 2) {
            ExpectSide(block.firstSide[1], k.first1, "first side of set 1");
            ExpectSide(block.secondSide[1], k.second1, "second side of set 1");
        }
        if (k.sets == 5) {
            // Set flags take two bits per side, from the low end up: 01 gives bit 30 and 10 gives
            // bit 31. Seven sets need 28 bits, so four bytes; the first side of set 4 is at bits
            // 16 and 17, the 0x01 in the third of them. In the two-set sample 0x91 reads as 01,
            // 00, 01, 10.
            ExpectSide(block.firstSide[4], {1, 1, 1, 3, kF30}, "set 4 keeps its flags");
        }
        ASSERT_TRUE(c.table.ReadLinkNumbers(1, &block));
        // 0x2B is 43, and the form with a set-kind byte starts at 0x2A, one less.
        EXPECT_EQ(block.firstSide[0].first, 43u - (k.setKindBytes ? 1u : 0u));
    }
}

// Map type 2: a range of stored parity 3 is followed by its extension
// list; the list's head gives the parity code, and its position is kept.
TEST(HouseNumberTable, ExtensionListsOfMapType2) {
    // Q: first side parity 3, one-byte numbers; 3 and 9; list head 0x82
    // (code 2, two items with their own heads: form 1, V 1), 11 and 13.
    const Bytes data = {0xD0, 0x03, 0x09, 0x82, 0x09, 0x0B, 0x09, 0x0D};
    StreetCard c(NumberedStreet(2, {Raw(data), Raw({0x50, 0x2B, 0x2D})}));
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.table.SelectRegion(0), 0);
    StreetLinks links;
    ASSERT_EQ(c.table.ReadStreetLinks(0, &links), 1);
    const int64_t at = c.table.FindLinkNumbers(0);
    LinkNumberBlock block;
    ASSERT_TRUE(c.table.ReadLinkNumbers(0, &block));
    ExpectSide(block.firstSide[0], {1, 3, 3, 9}, "mapped from the list's code 2");
    // The pair byte and the two numbers take three bytes, so the list head 0x82 is at offset 3.
    EXPECT_EQ(block.firstSide[0].extensionPosition(), static_cast<uint32_t>(at + 3));
    // The list counts as part of the link's data: three bytes, the list head and two items of two
    // bytes make 8.
    EXPECT_EQ(c.table.FindLinkNumbers(1), at + 8);
    HouseNumberRange item;
    // Starts after the item's own head at offset 4 and passes what that head says: 0x09 is form 1
    // shifted left by three, plus V 1. One number byte is read, 0x0B = 11.
    EXPECT_EQ(c.table.ReadExtensionItem(at + 5, 1, 1, &item), at + 6);
    EXPECT_EQ(item.form, 1);
    EXPECT_EQ(item.first, 11u);
    int items = 0;
    // Skipping starts at the list head and ends where the next link begins, counting the items on
    // the way.
    EXPECT_EQ(c.table.SkipExtension(at + 3, nullptr, &items), at + 8);
    EXPECT_EQ(items, 2);
}

// Map types other than 1, 2 and 4 have no readable number data; reads
// outside the section answer false.
TEST(HouseNumberTable, NumbersOnlyOnMapTypes1To4AndInsideTheSection) {
    StreetCard c(NumberedStreet(3, {Raw({0x50, 0x01, 0x03})}));
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.table.SelectRegion(0), 0);
    StreetLinks links;
    ASSERT_EQ(c.table.ReadStreetLinks(0, &links), 1);
    // The bitmaps are read for this map type too; only the decoding of the numbers is refused, so
    // a flagged link can still give no block.
    EXPECT_TRUE(c.table.streetHasNumbers());
    EXPECT_TRUE(c.table.LinkHasNumbers(0));
    LinkNumberBlock block;
    EXPECT_FALSE(c.table.ReadLinkNumbers(0, &block));
    EXPECT_EQ(block.setCount, 0);
    uint32_t value = 7;
    uint8_t byte = 7;
    // The magic is a two-byte value at offset 16. A width of 0 is allowed and gives 0, while the
    // width 5 at the end is more than the 32-bit result holds and is refused.
    EXPECT_TRUE(c.table.ReadUnsigned(16, 2, &value));
    EXPECT_EQ(value, HouseNumberTable::kMagic);
    EXPECT_TRUE(c.table.ReadUnsigned(16, 0, &value));
    EXPECT_EQ(value, 0u);
    // One position before the section and one beyond 32 bits, which would look valid if it were
    // cut down to a 32-bit offset.
    for (int64_t at : {int64_t{-1}, int64_t{1} << 40}) {
        EXPECT_FALSE(c.table.ReadUnsigned(at, 1, &value));
        EXPECT_FALSE(c.table.ReadByte(at, &byte));
        EXPECT_EQ(c.table.SkipRangePair(at), -1);
        EXPECT_EQ(c.table.ReadNumberSets(at, &block, false), -1);
    }
    EXPECT_FALSE(c.table.ReadUnsigned(16, 5, &value));
}

TEST(HouseNumberTable, OpenAnswers) {
    StreetCard sound(RegionsSpec());
    ASSERT_EQ(sound.Open(), 0);
    EXPECT_TRUE(sound.table.isOpen());

    // Counts that put the fixed parts past the section.
    StreetCard damaged(RegionsSpec());
    // Byte 515 is the top byte of the little-endian count at 512, so a 1 there adds 0x01000000.
    damaged.section[515] = 1;  // C = 0x01000000 + C
    damaged.card.SetSection(kSecStreetTable, damaged.section);
    EXPECT_EQ(damaged.Open(), kMapErrFormat);
    EXPECT_FALSE(damaged.table.isOpen());

    StreetCard wrongMagic(RegionsSpec());
    // The second byte of the magic at offset 16.
    wrongMagic.section[17] = 0x30;
    wrongMagic.card.SetSection(kSecStreetTable, wrongMagic.section);
    EXPECT_EQ(wrongMagic.Open(), kMapErrFormat);

    StreetCard missing(RegionsSpec());
    // An empty section counts as missing, which gives another error than one with damaged content.
    missing.card.SetSection(kSecStreetTable, {});
    EXPECT_EQ(missing.Open(), kMapErrMissing);
}

}  // namespace
}  // namespace nav::search::street_table_test
