// The per-link tables of a road level: restriction dictionary with classes,
// keys and conditions, link codes with the edition fix-ups, link
// sequences, and the map header's code lists.
#include <gtest/gtest.h>

#include "nav/cardbuilder/road_block_writer.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/test/road_card.h"

namespace nav {
namespace {

using cardbuilder::ConditionRecord;
using cardbuilder::MapHeaderFields;
using cardbuilder::NetLevelBlock;
using cardbuilder::RoadMapWriter;
using cardbuilder::RoadTileBlocks;

// The limit sits in the upper 16 bits and the kind in the lowest bits, so 380 shifted up and
// joined with 0x01C0 gives 0x017C01C0. Bit 0x20, set only in kWeight here, sends the reader to the
// key table for a further value.
constexpr uint32_t kHeight = 0x01C0 | (380u << 16);      // kind 0, applies
constexpr uint32_t kWeight = 0x0061 | (750u << 16);      // kind 1, waivable
constexpr uint32_t kHazmat = 0x0045;                     // kind 5, limit 0
constexpr uint32_t kWidth = 0x0043 | (250u << 16);       // kind 3

// Fills level 0 only and leaves the other four levels at zero links and nodes. The counts in the
// record must agree with the net block and the geometry: each link brings two nodes of its own, so
// 8 links mean 16 nodes in both places.
RoadTileBlocks Tile(int16_t column, int16_t row, NetLevelBlock b, uint16_t links) {
    RoadTileBlocks t;
    t.record.column = column;
    t.record.row = row;
    t.record.linkCounts = {links, 0, 0, 0, 0};
    t.record.nodeCounts = {static_cast<uint16_t>(2 * links), 0, 0, 0, 0};
    t.net[0] = std::move(b);
    t.geom[0] = test::StraightGeometry(links, 2 * links);
    return t;
}

// Keeps the database and the network reading from it together. The destructor body runs before the
// members are destroyed, so the network is closed while the database it was opened on still
// exists. Open stops at the first failure, so the network is never opened on a map that did not
// open.
struct Map {
    test::OpenRoadMap map;
    RoadNetwork net;
    bool Open(const RoadMapWriter& w) { return map.OpenWritten(w) && net.Open(&map.db(), nullptr) == 0; }
    ~Map() { net.Close(); }
};

// Four dictionary entries share three classes, and a class is a run of records starting at
// classFirst: class 0 is records 0 and 1, class 1 is record 2, class 2 is record 3. Link 5 has one
// entry per direction, 0x4000 in class 1 and 0x8000 in class 2, so its two directions give
// different records. Link 2 carries no direction bit and serves both.
NetLevelBlock DictionaryLevel(uint16_t classes) {
    NetLevelBlock b = test::DeadEndLinks(8, 0, 10);
    cardbuilder::NetDictionary d;
    d.linkNumbers = {2, 5 | 0x4000, 5 | 0x8000, 7 | 0x8000};
    d.classes = classes;
    d.classOf = {0, 1, 2, 0};
    d.classFirst = {0, 2, 3};
    d.records = {kHeight, kWeight, kHazmat, kWidth};
    // Record 1, kWeight, is the one with bit 0x20 and gets the value 777.
    d.keys = {{1, 777}};
    d.hasConditions = true;
    // One condition number per record. With two conditions stored, the number 2 is one past the
    // last and means none, so kHeight has condition 0, kHazmat has condition 1, and kWeight and
    // kWidth have none.
    d.conditionOf = {0, 2, 1, 2};
    d.conditions = {ConditionRecord(1, 2, 300), ConditionRecord(7, 63, 0x7FFF)};
    b.dictionary = d;
    return b;
}

// Follows a link word through entry, class and record run to the codes, then checks the values and
// conditions that come with them.
TEST(RoadTablesTest, RestrictionsByLinkDirectionAndClass) {
    RoadMapWriter w({}, {});
    w.AddTile(Tile(0, 0, DictionaryLevel(3), 8));
    Map m;
    ASSERT_TRUE(m.Open(w));
    ASSERT_EQ(LoadRoadTile(m.net, 0, 0, true), 0);
    const RoadNetLevel& l = m.net.level(0);
    RestrictionEntry e[8];
    RestrictionCondition c[8];
    struct Case {
        uint16_t word;
        std::vector<uint32_t> codes;
    };
    const Case cases[] = {
        {2 | kDirStartToEnd, {kHeight, kWeight}},  // entry without direction
        {2 | kDirEndToStart, {kHeight, kWeight}},
        {5 | kDirStartToEnd, {kWidth}},
        {5 | kDirEndToStart, {kHazmat}},
        {7 | kDirEndToStart, {}},  // only the other way
        {7 | kDirStartToEnd, {kHeight, kWeight}},
        {3 | kDirStartToEnd, {}},  // no entry at all
    };
    for (const Case& k : cases) {
        const int n = l.GetLinkRestrictions(k.word, 8, e, c);
        // The counts must agree before the loop below, which indexes the expected codes by the
        // number returned.
        ASSERT_EQ(n, static_cast<int>(k.codes.size())) << std::hex << k.word;
        for (int i = 0; i < n; ++i) EXPECT_EQ(e[i].code, k.codes[static_cast<size_t>(i)]) << std::hex << k.word;
    }
    ASSERT_EQ(l.GetLinkRestrictions(2 | kDirStartToEnd, 8, e, c), 2);
    EXPECT_EQ(e[0].value, 0u);
    EXPECT_EQ(e[1].value, 777u);  // bit 0x20: value from the key table
    EXPECT_EQ(c[0].first, 1);
    EXPECT_EQ(c[0].second, 2);
    EXPECT_EQ(c[0].third, 300);
    EXPECT_EQ(c[1].first, 255);  // no condition
    EXPECT_EQ(c[1].third, 0);
    ASSERT_EQ(l.GetLinkRestrictions(5 | kDirEndToStart, 8, e, c), 1);
    EXPECT_EQ(c[0].first, 7);
    EXPECT_EQ(c[0].second, 63);
    EXPECT_EQ(c[0].third, 0x7FFF);
    // Two records match, but with room for one only one is returned. The condition array may be
    // null.
    EXPECT_EQ(l.GetLinkRestrictions(2 | kDirStartToEnd, 1, e, nullptr), 1);
    // The argument is an entry number, not a link: entry 2 is link 5 from start to end, in class
    // 2, whereas link 2 itself is in class 0.
    EXPECT_EQ(l.GetRestrictionClass(2), 2);
}

// With a single class there is nothing to choose between, so a listed link gets all four records
// in stored order. Link 5 from end to start gave only kHazmat when there were three classes.
TEST(RoadTablesTest, OneClassGivesEveryRecord) {
    NetLevelBlock b = DictionaryLevel(1);
    RoadMapWriter w({}, {});
    w.AddTile(Tile(0, 0, b, 8));
    Map m;
    ASSERT_TRUE(m.Open(w));
    ASSERT_EQ(LoadRoadTile(m.net, 0, 0, true), 0);
    RestrictionEntry e[8];
    EXPECT_EQ(m.net.level(0).GetLinkRestrictions(5 | kDirEndToStart, 8, e, nullptr), 4);
    EXPECT_EQ(m.net.level(0).GetLinkRestrictions(2 | kDirEndToStart, 8, e, nullptr), 4);
    EXPECT_EQ(e[3].code, kWidth);
}

// Entries of one link lie side by side whatever their direction bits, so link 9 owns entries 1 to
// 3 and link 20 owns entry 4. A lookup can then answer with a first entry and a count.
NetLevelBlock CodeLevel() {
    NetLevelBlock b = test::DeadEndLinks(24, 0, 10);
    b.codes = cardbuilder::NetCodeTable{{2, 9 | 0x8000, 9 | 0x4000, 9, 20},
                                        {0x1001, 0x1002, 0x1003, 0x8004, 0x1005},
                                        {{1, 42}, {3, 43}},
                                        true};
    return b;
}

// A map of region "fr" up to edition 0509 has its code run of some links
// in tile (271, 86) start one entry later.
TEST(RoadTablesTest, LinkCodesWithTheEditionFixup) {
    struct Case {
        const char* region;
        const char* edition;
        int16_t column, row;
        int first, count;
    };
    // The first row alone meets every condition of the fix-up, and each later row changes one: the
    // edition number, the tile row, the region, or the form of the edition tag. With the fix-up
    // the run of link 9 shrinks from entries 1 to 3 to entries 2 and 3; its end stays put.
    const Case cases[] = {
        {"fr", "Q7310E4F0509", 271, 86, 2, 2},
        {"fr", "Q7310E4F0510", 271, 86, 1, 3},
        {"fr", "Q7310E4F0509", 271, 87, 1, 3},
        {"de", "Q7310E4F0509", 271, 86, 1, 3},
        {"fr", "OSM-1", 271, 86, 1, 3},
    };
    for (const Case& k : cases) {
        cardbuilder::ContainerOptions o;
        o.regionCode = k.region;
        o.editionTag = k.edition;
        RoadMapWriter w({}, o);
        w.AddTile(Tile(k.column, k.row, CodeLevel(), 24));
        Map m;
        ASSERT_TRUE(m.Open(w));
        ASSERT_EQ(LoadRoadTile(m.net, k.column, k.row, true), 0);
        const RoadNetLevel& l = m.net.level(0);
        int first = -1;
        EXPECT_EQ(l.GetLinkCodes(9, &first), k.count) << k.region << k.edition;
        EXPECT_EQ(first, k.first) << k.region << k.edition;
        // Link 20 keeps its run in every case, so the fix-up must not shift the whole table.
        EXPECT_EQ(l.GetLinkCodes(20, &first), 1);
        EXPECT_EQ(first, 4);
        EXPECT_EQ(l.GetLinkCodes(3, &first), 0);
        uint16_t word = 0, code = 0;
        // Reading by entry number is not affected by the fix-up. The five entries are numbered 0
        // to 4, so 5 is refused.
        ASSERT_TRUE(l.GetRestrictionEntry(3, &word, &code));
        EXPECT_EQ(word, 9);
        EXPECT_EQ(code, 0x8004);
        EXPECT_FALSE(l.GetRestrictionEntry(5, &word, &code));
        // Table C holds rows for 1 and 3 only; a number without a row reads as 0.
        EXPECT_EQ(l.GetTableCValue(3), 43);
        EXPECT_EQ(l.GetTableCValue(2), 0);
    }
}

// Two sequences both touch link 4: the first begins with it, the second ends with it. One link
// word therefore finds a different sequence in each search direction.
TEST(RoadTablesTest, LinkSequencesForwardAndBackward) {
    NetLevelBlock b = test::DeadEndLinks(10, 0, 10);
    cardbuilder::NetSequences s;
    s.values = {11, 22};
    // Sequence 0 is steps 0 to 2 and sequence 1 is steps 3 and 4.
    s.firstStep = {0, 3};
    // Each step is a column offset, a row offset and a link word. The offsets count from the
    // loaded tile, not from the step before: in tile (10, 20) the third step, (1, -1), is tile
    // (11, 19).
    s.steps = {{0, 0, 4 | 0x8000}, {1, 0, 7 | 0x8000}, {1, -1, 3 | 0x4000}, {0, 0, 9}, {0, 0, 4 | 0x8000}};
    s.withValues = true;
    s.valueBit = {1, 0};
    s.values32 = {{0, 123456}};
    s.withTableD = true;
    s.tableD = {{5, 55}};
    b.sequences = s;
    MapHeaderFields h;
    h.extended = true;  // flags bit 6: sequence values are read
    RoadMapWriter w(h, {});
    w.AddTile(Tile(10, 20, b, 10));
    Map m;
    ASSERT_TRUE(m.Open(w));
    ASSERT_EQ(LoadRoadTile(m.net, 10, 20, true), 0);
    const RoadNetLevel& l = m.net.level(0);
    int steps = 0, pos = -1;
    uint32_t v32 = 0;
    uint16_t v16 = 0;
    LinkRef refs[4];
    // The step that matched is left out of the result, so three stored steps give two references.
    // The position goes in as -1 to start the search and comes back as the sequence found.
    ASSERT_EQ(l.FindLinkEntries(4 | kDirStartToEnd, true, &steps, refs, 4, &v32, &v16, &pos), 1);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(LinkRefEqual(refs[0], LinkRef{11, 20, 7 | kDirStartToEnd}));
    EXPECT_TRUE(LinkRefEqual(refs[1], LinkRef{11, 19, 3 | kDirEndToStart}));
    EXPECT_EQ(v32, 123456u);
    EXPECT_EQ(v16, 11);
    // The position is still 0 here, so the search carries on after sequence 0 and finds no other
    // that begins with this link.
    EXPECT_EQ(l.FindLinkEntries(4 | kDirStartToEnd, true, &steps, refs, 4, &v32, &v16, &pos), 0);

    // Backward the sequence is found by its last step, steps reversed.
    pos = -1;
    ASSERT_EQ(l.FindLinkEntries(4 | kDirStartToEnd, false, &steps, refs, 4, &v32, &v16, &pos), 1);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(LinkRefEqual(refs[0], LinkRef{10, 20, 9}));
    EXPECT_EQ(v16, 22);
    // Only sequence 0 has a 32-bit value; the output is set to 0 rather than left at the earlier
    // 123456.
    EXPECT_EQ(v32, 0u);
    EXPECT_EQ(l.GetTableDValue(5), 55);
    EXPECT_EQ(l.GetTableDValue(6), 0);
}

TEST(MapHeaderTest, CodePropertiesAndCodeLists) {
    MapHeaderFields h;
    h.codeProperties = {0, 34, 35, 56, 57};
    h.extended = true;
    cardbuilder::HeaderCodeLists lists;
    // A descriptor holds the count in its top four bits and the first code's index in the lower
    // twelve: 0x2000 is two codes from index 0, 0x1002 one code from index 2. 0xFFFF marks an
    // empty list.
    lists.descriptors = {0xFFFF, (2 << 12) | 0, (1 << 12) | 2};
    lists.codes = {0x0007, 0x0C09, 0x0011};
    lists.hasConditions = true;
    lists.conditionOf = {1, 0, 1};
    lists.conditions = {ConditionRecord(2, 3, 4)};
    h.codeLists = lists;
    const auto bytes = cardbuilder::BuildMapHeader(h);
    MapHeader m;
    ASSERT_EQ(m.LoadBytes(bytes.data(), bytes.size()), 0);
    // The answer depends on the property stored for the code: 34 and 56 give 1, while 0, 35 and 57
    // give 0. A code past the table also gives 0.
    const int extra[] = {0, 1, 0, 1, 0};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(m.CodeHasExtraPart(c), extra[c]) << c;
    EXPECT_EQ(m.CodeHasExtraPart(99), 0);
    RestrictionEntry e[4];
    RestrictionCondition c[4];
    EXPECT_EQ(m.GetCodeList(0, 4, e, c), 0);
    ASSERT_EQ(m.GetCodeList(1, 4, e, c), 2);
    EXPECT_EQ(e[0].code, 0x0007u);
    EXPECT_EQ(c[0].first, 255);  // condition number 1 = none
    EXPECT_EQ(c[1].first, 2);
    EXPECT_EQ(c[1].third, 4);
    ASSERT_EQ(m.GetCodeList(2, 4, e, nullptr), 1);
    EXPECT_EQ(e[0].code, 0x0011u);
    EXPECT_EQ(m.GetCodeList(3, 4, e, nullptr), 0);

    // On the named type-2 editions codes 7 to 14 without bits 10-11 get 0x800.
    h.mapType = 2;
    const auto b2 = cardbuilder::BuildMapHeader(h);
    // 0x0007 becomes 0x0807, while 0x0C09 already has bits 10 and 11 set and stays as it is.
    ASSERT_EQ(m.LoadBytes(b2.data(), b2.size(), "na", "Q7310G9H0604"), 0);
    EXPECT_EQ(m.fixupMode(), 2);
    ASSERT_EQ(m.GetCodeList(1, 4, e, nullptr), 2);
    EXPECT_EQ(e[0].code, 0x0807u);
    EXPECT_EQ(e[1].code, 0x0C09u);
    // The same object is loaded again with the next edition, so the fix-up mode must be worked out
    // anew on each load and not linger from the last one.
    ASSERT_EQ(m.LoadBytes(b2.data(), b2.size(), "na", "Q7310G9H0605"), 0);
    EXPECT_EQ(m.fixupMode(), 0);
}

// The untouched bytes are loaded first, so each later refusal comes from the one change made to a
// copy or to the length.
TEST(MapHeaderTest, DamagedHeadersAreRefused) {
    MapHeaderFields h;
    h.zones = {{60, true, 60, 1, 2}, {0, false}};
    auto bytes = cardbuilder::BuildMapHeader(h);
    MapHeader m;
    ASSERT_EQ(m.LoadBytes(bytes.data(), bytes.size()), 0);
    // Cut inside the zone table.
    EXPECT_EQ(m.LoadBytes(bytes.data(), bytes.size() - 3), kMapErrFormat);
    auto wrong = bytes;
    wrong[17] = 0x21;  // version 0x2100
    EXPECT_EQ(m.LoadBytes(wrong.data(), wrong.size()), kMapErrFormat);
    // Rule numbers may not fall from one zone to the next; here they read 1, then 0.
    auto falling = bytes;
    falling[29] = 0;  // zone 1 rule number below zone 0's
    falling[28] = 1;
    EXPECT_EQ(m.LoadBytes(falling.data(), falling.size()), kMapErrFormat);

    // Through the database: the header's error is Open's.
    test::TempDir dir;
    cardbuilder::ContainerWriter w;
    w.AddSection(wrong);
    const auto path = dir.WriteFile("wrong.zfs", w.Build());
    RegisterMapHeaderPart();
    ContainerFile f(1);
    // The container itself is sound and opens; only the header section inside it is bad, so the
    // error has to surface from the database.
    ASSERT_EQ(f.OpenHostFile(path), 0);
    // Declared after the file it reads, so it is destroyed first.
    MapDb db;
    EXPECT_EQ(db.Open(&f, 1 << 20), kMapErrFormat);
}

}  // namespace
}  // namespace nav
