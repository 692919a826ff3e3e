// The recent destinations and the last route against blocks written byte
// by byte from their layouts: what loads, what is refused or repaired,
// what a save writes back, and the joint save of record 2's three blocks.
#include "nav/routing/plan/recent_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../core/userdata/store_fixture.h"
#include "store_block_writer.h"
#include "nav/mapdb/geodesy.h"
#include "nav/userdata/recent_searches.h"
#include "nav/userdata/user_data_store.h"

namespace nav {
namespace {
namespace recent_lists_test {

using test::kBextPath;
using test::kExtPath;

// An 8192-byte block filled at the offsets of its layout table.
using Block = test::StoreBlock;

// One stored destination.
struct DestCase {
    // Both coordinates are in millionths of a degree. A loaded position counts tens of these from
    // the map origin, so with the fixture's origin at 1.5 east, 1523450 becomes 152345 - 150000 =
    // 2345.
    int32_t lonMicro;
    int32_t latMicro;
    // The raw stored byte: the length in the low seven bits and the name's flag in 0x80. It is
    // kept apart from the name so that a test can store a length the name does not have.
    uint8_t lengthByte;
    std::u16string name;
    int32_t roadNameId;
    std::string house;
    uint8_t side;
};

// The longest name a slot takes: 30 units of two bytes fill the 60 bytes set aside for it.
const std::u16string kThirty = u"Avinguda del Consell de la Ter";  // 30 units

// The three entries cover the edges between them: a flagged name, a name that fills its slot, a
// position west of Greenwich, a missing road name (-1), an empty house number, one that fills its
// 20 bytes, and a non-ASCII letter.
std::vector<DestCase> SampleDests() {
    return {
        {1523450, 42507890, 0x80 | 9, u"Carlemany", 1234, "12b", 1},
        {-1000, 42400010, 30, kThirty, -1, "", 3},
        {1600000, 42600000, 4, u"Zoé!", 77, "20202020202020202020", 2},
    };
}

// A recent-destination block of the given version with entries of
// `entrySize` bytes, each written the way that version stores it.
Block DestBlock(uint8_t byte24, uint8_t version, size_t entrySize, const std::vector<DestCase>& entries) {
    // The first 69 bytes of an entry are the same in every version: two coordinates, the length
    // byte and 60 bytes of name. Only what follows depends on the entry size.
    Block g;
    g.head("NORVEL RECENT DESTN", byte24, version);
    g.u8(26, static_cast<uint8_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const DestCase& e = entries[i];
        // Entries follow the 30-byte head without gaps, so in the 95-byte layout entry 2 begins at
        // 30 + 190 = 220.
        const size_t p = 30 + entrySize * i;
        g.i32(p, e.lonMicro);
        g.i32(p + 4, e.latMicro);
        g.u8(p + 8, e.lengthByte);
        g.units(p + 9, e.name);
        // The 91-byte entry ends with the house number: its length at 70 and 20 characters from
        // 71. An entry of 70 bytes matches neither branch, so its house number, road name and side
        // are not written.
        if (entrySize == 91) {
            g.u8(p + 70, static_cast<uint8_t>(e.house.size()));
            g.bytes(p + 71, e.house);
        } else if (entrySize == 95) {
            // The 95-byte entry puts the road name right after the name, which moves the house
            // number to 73 and leaves its last byte at 93, just before the side.
            g.i32(p + 69, e.roadNameId);
            g.u8(p + 73, static_cast<uint8_t>(e.house.size()));
            g.bytes(p + 74, e.house);
            g.u8(p + 94, e.side);
        }
    }
    g.seal();
    return g;
}

// A last route with every field set, as the layout table stores it.
Block RouteBlock(const char* region, const char* product) {
    // The counted link lists have fixed room, so the fields after them never move: two excluded
    // links from 212, 500 vias from 226 (226 + 6 * 500 = 3226) and 500 extras from 3228, ending at
    // 6228. A count above its slots would run into the next field.
    Block g;
    g.head("NORVEL RECENT PATH ", 1, 10);
    g.u8(30, 1);
    g.bytes(31, region);
    g.bytes(52, product);
    g.u8(73, 9);
    g.units(74, u"Carlemany");
    g.u8(134, 30);
    g.units(135, kThirty);
    g.link(195, 0x8012, 1001, 2002);
    // Columns are signed when loaded, so 0xFFFE must come back as -2.
    g.link(201, 0x4003, 0xFFFE, 7);  // column -2
    g.u8(207, 1);
    g.u8(208, 2);
    g.u8(209, 3);
    // The low four bits are the top four of the avoid mask: 0x0C shifted left by 12 is 0xC000. The
    // two flags sit above them in the same byte.
    g.u8(210, 0x0C | 0x10 | 0x20);  // mask 0xC000, avoid flag, restricted
    g.u8(211, 2);
    g.link(212, 0x0005, 10, 11);
    g.link(218, 0x0006, 12, 13);
    g.u16(224, 3);
    // The link words differ by k, so a loader that mixes up the order or the spacing of the slots
    // is caught.
    for (uint16_t k = 0; k < 3; ++k) g.link(226 + 6 * k, static_cast<uint16_t>(0x100 + k), 20, 21);
    g.u16(3226, 2);
    for (uint16_t k = 0; k < 2; ++k) g.link(3228 + 6 * k, static_cast<uint16_t>(0x200 + k), 30, 31);
    g.u8(6228, 3);
    g.bytes(6229, "12b");
    g.u8(6249, 50);
    g.u8(6250, 1);
    g.i32(6251, 4321);
    g.u8(6255, 2);
    g.u8(6256, 9);
    g.seal();
    return g;
}

// Makes names printable in test failures: a unit outside ASCII becomes '?', so "Zoé!" gives
// "Zo?!". Names with such letters are therefore compared through View() instead.
std::string Ascii(const ShortName& n) {
    std::string s;
    for (char16_t c : n.View()) s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

// Builds an entry without the name flag and leaves the road name at the type's default. The house
// number is copied without a length check, so callers must keep it within the entry's array.
RecentDestEntry Entry(MapPoint at, std::u16string_view name, std::string_view house = "", uint8_t side = 3) {
    RecentDestEntry e;
    e.position = at;
    SetShortName(&e.name, name.data(), static_cast<uint32_t>(name.size()), 0);
    e.houseNumberLen = static_cast<uint8_t>(house.size());
    std::memcpy(e.houseNumber.data(), house.data(), house.size());
    e.roadSide = side;
    return e;
}

// Returns the offset of the first differing byte, or -1 when the blocks are equal, so a failed
// expectation names the place in the layout. For unequal sizes it gives the shorter size without
// comparing the contents.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
    const auto m = std::mismatch(a.begin(), a.end(), b.begin());
    return m.first == a.end() ? -1 : static_cast<long>(m.first - a.begin());
}

// Gives the tests direct access to the blocks in the files, beside the store. Expected bytes thus
// come from the layout and not from the code under test. Records 2 and 3 hold twin copies of the
// same blocks.
class RecentListsTest : public test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // Set before each test, so the origin that one test changes does not carry over to the
        // next. In map units it is 150000 east and 4250000 north.
        SetMapOrigin(1.5, 42.5);
    }
    void Put(int record, const BlockPlace& place, const std::vector<uint8_t>& block) {
        PatchFile(record, place.offset, block);
    }
    void PutBoth(const BlockPlace& place, const std::vector<uint8_t>& block) {
        Put(2, place, block);
        Put(3, place, block);
    }
    // Reads the record from the file, not from a store's memory, so it shows what a save really
    // wrote.
    std::vector<uint8_t> Stored(int record, const BlockPlace& place) const {
        const std::vector<uint8_t> r = FileRecord(record);
        return {r.begin() + place.offset, r.begin() + place.offset + place.size};
    }
};

// Checking both the fields and the saved bytes matters: a field read and written at the same wrong
// offset would pass a plain round trip but not the comparison of fields.
TEST_F(RecentListsTest, VersionTenDestinationsLoadFieldByFieldAndSaveByteForByte) {
    const Block g = DestBlock(1, 10, 95, SampleDests());
    PutBoth(kRecentDestBlock, g.b);
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        RecentDestList list(&store);
        ASSERT_TRUE(list.Load());
        ASSERT_EQ(list.count(), 3);
        const RecentDestEntry& a = *list.GetItem(0);
        EXPECT_EQ(a.position, (MapPoint{2345, 789}));
        EXPECT_EQ(Ascii(a.name), "Carlemany");
        EXPECT_TRUE(a.name.Flag());
        EXPECT_EQ(a.roadNameId, 1234);
        EXPECT_EQ(a.HouseNumber(), "12b");
        EXPECT_EQ(a.roadSide, 1);
        const RecentDestEntry& b = *list.GetItem(1);
        // Longitude: -1000 / 10 - 150000 = -150100. Latitude: 42400010 / 10 - 4250000 = -9999.
        EXPECT_EQ(b.position, (MapPoint{-150100, -9999}));
        EXPECT_EQ(b.name.View(), kThirty);
        EXPECT_FALSE(b.name.Flag());
        EXPECT_EQ(b.roadNameId, -1);
        EXPECT_EQ(list.GetItem(2)->name.View(), u"Zoé!");
        EXPECT_EQ(list.GetItem(2)->HouseNumber(), "20202020202020202020");
        // An index past the end or below zero gives null, so callers must check before using the
        // entry.
        EXPECT_EQ(list.GetItem(3), nullptr);
        EXPECT_EQ(list.GetItem(-1), nullptr);
        ASSERT_TRUE(list.Save());
    }
    EXPECT_EQ(FirstDifference(Stored(2, kRecentDestBlock), g.b), -1);
    EXPECT_EQ(FirstDifference(Stored(3, kRecentDestBlock), g.b), -1);
}

// Older entry layouts load with what they lack defaulted and are written
// back in the current layout.
TEST_F(RecentListsTest, OlderDestinationBlocksLoadAndSaveAsVersionTen) {
    // Each row pairs a head with the entry size it implies: version 1 has 70 bytes, 3 and 5 have
    // 91, and 8 already has 95.
    struct Case {
        uint8_t byte24;
        uint8_t version;
        size_t entrySize;
        bool houseKept;
    };
    const Case cases[] = {{1, 1, 70, false}, {1, 5, 91, true}, {0, 3, 91, true}, {7, 8, 95, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version));
        ResetFiles();
        PutBoth(kRecentDestBlock, DestBlock(c.byte24, c.version, c.entrySize, SampleDests()).b);
        std::vector<DestCase> expected = SampleDests();
        // What the old layout could not hold must load as fixed defaults: road name -1, side 0
        // and, for version 1, an empty house number.
        for (DestCase& e : expected) {
            if (c.entrySize < 95) {
                e.roadNameId = -1;
                e.side = 0;
            }
            if (!c.houseKept) e.house.clear();
        }
        {
            UserDataStore store;
            ASSERT_TRUE(store.Open(kExtPath, kBextPath));
            RecentDestList list(&store);
            ASSERT_TRUE(list.Load());
            ASSERT_EQ(list.count(), 3);
            EXPECT_EQ(list.GetItem(0)->roadNameId, expected[0].roadNameId);
            EXPECT_EQ(list.GetItem(0)->roadSide, expected[0].side);
            EXPECT_EQ(list.GetItem(0)->HouseNumber(), expected[0].house);
            ASSERT_TRUE(list.Save());
        }
        // Whatever byte 24 and the version were (7 and 8 in the last case), the save must write 1
        // and 10. The comparison also covers the entries not checked one by one above.
        EXPECT_EQ(FirstDifference(Stored(2, kRecentDestBlock), DestBlock(1, 10, 95, expected).b), -1);
        EXPECT_EQ(FirstDifference(Stored(3, kRecentDestBlock), DestBlock(1, 10, 95, expected).b), -1);
    }
}

// Positions that cutting toward zero moved by a unit on every load and
// save, under an origin that is not a whole number of millionths.
TEST_F(RecentListsTest, PositionsSurviveRepeatedRestartsAndStillMatchThemselves) {
    // In millionths this origin is 1234567.8 and -33876543.2, so converting a position to the
    // stored form has to round, and the way back must undo it exactly.
    SetMapOrigin(1.2345678, -33.8765432);
    const MapPoint points[] = {{2345, 789}, {-1, -1}, {0, 0}, {123457, -98765}, {-250000, 250001}};
    std::vector<RecentDestEntry> entries;
    for (size_t k = 0; k < std::size(points); ++k)
        entries.push_back(Entry(points[k], std::u16string(1, static_cast<char16_t>(u'a' + k))));
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        RecentDestList list(&store);
        // Appending keeps the list in the order of the points, so slot k holds points[k] in the
        // first round.
        for (const RecentDestEntry& e : entries) ASSERT_TRUE(list.Add(e, true));
        ASSERT_TRUE(list.Save());
    }
    const std::vector<uint8_t> first = Stored(2, kRecentDestBlock);
    // Maps a slot to its index in points. The first round moves entry 3 to the front, giving 3, 0,
    // 1, 2, 4; adding it again in later rounds changes nothing.
    std::vector<size_t> order = {0, 1, 2, 3, 4};
    for (int round = 0; round < 3; ++round) {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        RecentDestList list(&store);
        ASSERT_TRUE(list.Load());
        ASSERT_EQ(list.count(), static_cast<int>(entries.size()));
        for (size_t k = 0; k < entries.size(); ++k)
            EXPECT_EQ(list.GetItem(static_cast<int>(k))->position, points[order[k]]) << "entry " << k;
        // The same destination chosen again is found, not added twice.
        ASSERT_TRUE(list.Add(entries[3], false));
        // The repeat is recognised only if its position came back exactly. One unit of drift would
        // make it a new destination and raise the count to 6.
        EXPECT_EQ(list.count(), static_cast<int>(entries.size()));
        order = {3, 0, 1, 2, 4};
        ASSERT_TRUE(list.Save());
    }
    // Entry 3 went to the front once; everything else is as first written.
    UserDataStore store;
    ASSERT_TRUE(store.Open(kExtPath, kBextPath));
    RecentDestList list(&store);
    ASSERT_TRUE(list.Load());
    EXPECT_EQ(list.GetItem(0)->position, points[3]);
    const std::vector<uint8_t> last = Stored(2, kRecentDestBlock);
    // Entries 0 to 2 lay in slots 0 to 2 of the first block and lie in slots 1 to 3 of the last,
    // hence the shift by one entry of 95 bytes. Blocks as a whole would differ in their order and
    // seal.
    EXPECT_EQ(FirstDifference(std::vector<uint8_t>(first.begin() + 30, first.begin() + 30 + 95 * 3),
                              std::vector<uint8_t>(last.begin() + 30 + 95, last.begin() + 30 + 95 * 4)),
              -1);
}

TEST_F(RecentListsTest, AddMovesRepeatsToTheFrontAndDropsTheOldest) {
    // Without a store the list works in memory alone, which is enough for the rules of order and
    // capacity.
    RecentDestList list(nullptr);
    for (int k = 0; k < RecentDestList::kCapacity; ++k)
        ASSERT_TRUE(list.Add(Entry(MapPoint{k, k}, u"Stop"), false));
    ASSERT_EQ(list.count(), 40);
    // Each addition goes to the front, so the destination with x = k sits at index 39 - k.
    EXPECT_EQ(list.GetItem(0)->position.x, 39);
    EXPECT_EQ(list.GetItem(39)->position.x, 0);

    // A repeat moves to the front without growing the list.
    ASSERT_TRUE(list.Add(Entry(MapPoint{10, 10}, u"Stop"), false));
    EXPECT_EQ(list.count(), 40);
    EXPECT_EQ(list.GetItem(0)->position.x, 10);
    EXPECT_EQ(list.GetItem(1)->position.x, 39);
    // Destination 10 came from index 29. Those before it moved down by one, so 11 is now at 29,
    // while 9 and the later ones kept their places.
    EXPECT_EQ(list.GetItem(30)->position.x, 9);
    EXPECT_EQ(list.GetItem(29)->position.x, 11);

    // Appending a repeat leaves it where it is.
    ASSERT_TRUE(list.Add(Entry(MapPoint{20, 20}, u"Stop"), true));
    // Destination 20 was at 39 - 20 = 19 and moved to 20 when 10 went to the front. The append
    // must not send it to the end.
    EXPECT_EQ(list.GetItem(20)->position.x, 20);

    // The 41st distinct destination drops the oldest (0).
    ASSERT_TRUE(list.Add(Entry(MapPoint{100, 100}, u"Stop"), false));
    EXPECT_EQ(list.count(), 40);
    EXPECT_EQ(list.GetItem(0)->position.x, 100);
    EXPECT_EQ(list.GetItem(39)->position.x, 1);

    // Appending to a full list drops the last one as well.
    ASSERT_TRUE(list.Add(Entry(MapPoint{200, 200}, u"Stop"), true));
    EXPECT_EQ(list.count(), 40);
    EXPECT_EQ(list.GetItem(39)->position.x, 200);
    // Destination 1 was last and gave up its slot to 200, so 2 comes just before it. Here the
    // entry dropped is the one at the end, whichever way the new one is added.
    EXPECT_EQ(list.GetItem(38)->position.x, 2);

    // An entry without a name or with a length over 30 is refused and leaves the list as it was.
    EXPECT_FALSE(list.Add(Entry(MapPoint{1, 1}, u""), false));
    RecentDestEntry tooLong = Entry(MapPoint{1, 1}, u"x");
    tooLong.name.lengthByte = 31;
    EXPECT_FALSE(list.Add(tooLong, false));
    EXPECT_EQ(list.count(), 40);

    ASSERT_TRUE(list.RemoveAt(0));
    EXPECT_EQ(list.GetItem(0)->position.x, 10);
    EXPECT_EQ(list.count(), 39);
    // With 39 entries left the last valid index is 38.
    EXPECT_FALSE(list.RemoveAt(39));
}

// Two entries are the same destination only if every field listed here agrees. Each case changes
// one field of the base, so a field left out of the comparison makes the count stay at 1.
TEST_F(RecentListsTest, EntriesDifferingInOneFieldAreDifferentDestinations) {
    const RecentDestEntry base = Entry(MapPoint{5, 6}, u"Plaça", "7", 1);
    struct Case {
        const char* what;
        RecentDestEntry entry;
    };
    std::vector<Case> cases;
    cases.push_back({"house number", Entry(MapPoint{5, 6}, u"Plaça", "9", 1)});
    cases.push_back({"house number length", Entry(MapPoint{5, 6}, u"Plaça", "", 1)});
    cases.push_back({"road side", Entry(MapPoint{5, 6}, u"Plaça", "7", 2)});
    cases.push_back({"position", Entry(MapPoint{5, 7}, u"Plaça", "7", 1)});
    cases.push_back({"name", Entry(MapPoint{5, 6}, u"Placa", "7", 1)});
    RecentDestEntry flagged = base;
    // Changes only the flag bit; the text and its length stay equal.
    flagged.name.lengthByte |= ShortName::kFlagBit;
    cases.push_back({"name flag", flagged});
    RecentDestEntry road = base;
    road.roadNameId = 12;
    cases.push_back({"road name", road});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecentDestList list(nullptr);
        ASSERT_TRUE(list.Add(base, false));
        ASSERT_TRUE(list.Add(c.entry, false));
        EXPECT_EQ(list.count(), 2);
        // The base now stands at index 1 and must be found there, not added a third time.
        ASSERT_TRUE(list.Add(base, false));
        EXPECT_EQ(list.count(), 2);
    }
}

// A length of 30 is the last one allowed, 31 the first one refused. Unlike a count beyond the
// slots, which rejects the whole block, a bad name length costs only its own entry.
TEST_F(RecentListsTest, ThirtyCharacterNameSurvivesARestartAndLongerStoredNamesAreDropped) {
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        RecentDestList list(&store);
        ASSERT_TRUE(list.Add(Entry(MapPoint{1, 2}, kThirty), false));
        ASSERT_TRUE(list.Save());
    }
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        RecentDestList list(&store);
        ASSERT_TRUE(list.Load());
        ASSERT_EQ(list.count(), 1);
        EXPECT_EQ(list.GetItem(0)->name.View(), kThirty);
        EXPECT_EQ(list.GetItem(0)->name.Length(), 30u);
    }
    // A stored length of 31 drops that entry and keeps the others.
    std::vector<DestCase> dests = SampleDests();
    dests[1].lengthByte = 31;
    PutBoth(kRecentDestBlock, DestBlock(1, 10, 95, dests).b);
    UserDataStore store;
    ASSERT_TRUE(store.Open(kExtPath, kBextPath));
    RecentDestList list(&store);
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(Ascii(list.GetItem(0)->name), "Carlemany");
    // Road name 77 belongs to the third stored entry, which has moved up into the place of the
    // dropped one.
    EXPECT_EQ(list.GetItem(1)->roadNameId, 77);
}

// The vias, extras and excluded links are checked at their last element, which is right only if
// the count, the start and the spacing of the slots all are.
TEST_F(RecentListsTest, LastRouteLoadsFieldByFieldAndSavesByteForByte) {
    const Block g = RouteBlock("EURW", "TAV2026");
    PutBoth(kLastRouteBlock, g.b);
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        LastRoute last(&store);
        ASSERT_TRUE(last.LoadForMap("EURW", "TAV2026"));
        const LastRouteRec& r = last.record();
        EXPECT_EQ(r.kind, 1);
        EXPECT_EQ(last.MapRegion(), "EURW");
        EXPECT_EQ(last.MapProduct(), "TAV2026");
        EXPECT_EQ(Ascii(r.destName), "Carlemany");
        EXPECT_EQ(r.startName.View(), kThirty);
        EXPECT_TRUE(LinkRefEqual(r.destLink, LinkRef{1001, 2002, 0x8012}));
        EXPECT_TRUE(LinkRefEqual(r.startLink, LinkRef{-2, 7, 0x4003}));
        EXPECT_EQ(r.routeOptions, (std::array<uint8_t, 3>{1, 2, 3}));
        // Unpacked from byte 210, which holds the mask and both flags together.
        EXPECT_EQ(r.avoidMask, 0xC000);
        EXPECT_EQ(r.avoidFlag, 1);
        EXPECT_EQ(r.timeRestricted, 1);
        ASSERT_EQ(r.excludedLinks.size(), 2u);
        EXPECT_TRUE(LinkRefEqual(r.excludedLinks[1], LinkRef{12, 13, 6}));
        ASSERT_EQ(r.viaLinks.size(), 3u);
        EXPECT_TRUE(LinkRefEqual(r.viaLinks[2], LinkRef{20, 21, 0x102}));
        ASSERT_EQ(r.extraLinks.size(), 2u);
        EXPECT_TRUE(LinkRefEqual(r.extraLinks[1], LinkRef{30, 31, 0x201}));
        EXPECT_EQ(r.HouseNumber(), "12b");
        EXPECT_EQ(r.destCode, 50);
        EXPECT_EQ(r.routeActive, 1);
        EXPECT_EQ(r.roadNameId, 4321);
        EXPECT_EQ(r.roadSide, 2);
        EXPECT_EQ(r.optionE, 9);
        ASSERT_TRUE(last.Save());
    }
    EXPECT_EQ(FirstDifference(Stored(2, kLastRouteBlock), g.b), -1);
    EXPECT_EQ(FirstDifference(Stored(3, kLastRouteBlock), g.b), -1);
}

// Links refer to one particular map, so a route stored for another map is not loaded, whereas
// destinations are plain coordinates and stay valid.
TEST_F(RecentListsTest, MapChangeClearsTheLastRouteAndKeepsTheDestinations) {
    PutBoth(kLastRouteBlock, RouteBlock("EURW", "TAV2026").b);
    PutBoth(kRecentDestBlock, DestBlock(1, 10, 95, SampleDests()).b);
    // Each pair changes only one of the two codes; either mismatch alone must clear the route.
    const char* const maps[][2] = {{"EURW", "TAV2027"}, {"EURE", "TAV2026"}};
    for (const auto& map : maps) {
        SCOPED_TRACE(map[0] + std::string("/") + map[1]);
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        RecentDestList dest(&store);
        LastRoute last(&store);
        ASSERT_TRUE(dest.Load());
        EXPECT_FALSE(last.LoadForMap(map[0], map[1]));
        EXPECT_EQ(last.record().kind, 0);
        // Even when the load fails, the record takes over the codes of the current map, so a later
        // save carries them.
        EXPECT_EQ(last.MapRegion(), map[0]);
        EXPECT_EQ(last.MapProduct(), map[1]);
        EXPECT_EQ(dest.count(), 3);
    }
    // Only the text before a stored code's NUL counts.
    {
        Block padded = RouteBlock("EURW", "TAV2026");
        // "EURW" takes bytes 31 to 34 and its NUL 35, so the junk begins right after the
        // terminator.
        padded.bytes(31 + 5, "junk");
        padded.seal();
        PutBoth(kLastRouteBlock, padded.b);
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        LastRoute last(&store);
        EXPECT_TRUE(last.LoadForMap("EURW", "TAV2026"));
        EXPECT_EQ(last.record().kind, 1);
    }
    // With no stored last route at all, the codes are still the map's;
    // codes are cut to 20 characters.
    ResetFiles();
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        LastRoute last(&store);
        EXPECT_FALSE(last.LoadForMap("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "P"));
        EXPECT_EQ(last.MapRegion(), "ABCDEFGHIJKLMNOPQRST");
        EXPECT_EQ(last.record().kind, 0);
    }
    // Saving after the change writes kind 0 with the new codes.
    PutBoth(kLastRouteBlock, RouteBlock("EURW", "TAV2026").b);
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        LastRoute last(&store);
        ASSERT_FALSE(last.LoadForMap("EURW", "TAV2027"));
        ASSERT_TRUE(last.Save());
    }
    const std::vector<uint8_t> saved = Stored(2, kLastRouteBlock);
    // Offset 30 is the kind and 52 the product code. The stored route is thus really replaced by
    // the save, not just ignored in memory.
    EXPECT_EQ(saved[30], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data() + 52)), "TAV2027");
}

// Damage of a copy: a bad CRC or a count beyond its slots. The good twin
// loads and the damaged copy is rewritten from it; with both damaged
// nothing loads.
TEST_F(RecentListsTest, DamagedCopiesAreRepairedFromTheirTwinAndNeverLoad) {
    // Each case overwrites one byte of a good block. Cases that are resealed have a valid CRC
    // again, so the check on the content has to catch them; the others must fail on the CRC alone.
    struct Case {
        const char* what;
        const BlockPlace* place;
        size_t at;
        uint8_t value;
        bool reseal;
    };
    const Case cases[] = {
        {"destination crc", &kRecentDestBlock, 100, 0x55, false},
        {"destination count 41", &kRecentDestBlock, 26, 41, true},
        {"destination count 255", &kRecentDestBlock, 26, 255, true},
        {"destination tag", &kRecentDestBlock, 3, 'X', true},
        {"route crc", &kLastRouteBlock, 6000, 0x55, false},
        {"route excluded 3", &kLastRouteBlock, 211, 3, true},
        {"route vias 501", &kLastRouteBlock, 224, 0xF5, true},  // 0x01F5 = 501
        {"route extras 0xFFFF", &kLastRouteBlock, 3227, 0xFF, true},
        {"route version 9", &kLastRouteBlock, 25, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool isDest = c.place == &kRecentDestBlock;
        const Block good = isDest ? DestBlock(1, 10, 95, SampleDests()) : RouteBlock("EURW", "TAV2026");
        Block bad = good;
        bad.u8(c.at, c.value);
        // Counts take two bytes, low byte first, while a case sets only one. The other byte is set
        // here to make 0x01F5 (501) and 0xFFFF.
        if (c.place == &kLastRouteBlock && c.at == 224) bad.u8(225, 0x01);
        if (c.place == &kLastRouteBlock && c.at == 3227) bad.u8(3226, 0xFF);
        if (c.reseal) bad.seal();
        for (int badRecord : {2, 3}) {
            ResetFiles();
            Put(badRecord, *c.place, bad.b);
            // Puts the good block in the other record: 5 - 2 = 3 and 5 - 3 = 2.
            Put(5 - badRecord, *c.place, good.b);
            {
                UserDataStore store;
                ASSERT_TRUE(store.Open(kExtPath, kBextPath));
                if (isDest) {
                    RecentDestList list(&store);
                    ASSERT_TRUE(list.Load());
                    EXPECT_EQ(list.count(), 3);
                } else {
                    LastRoute last(&store);
                    ASSERT_TRUE(last.LoadForMap("EURW", "TAV2026"));
                    EXPECT_EQ(last.record().viaLinks.size(), 3u);
                }
            }
            // Nothing was saved above, so the repair must have come from opening or loading alone.
            EXPECT_EQ(FirstDifference(Stored(badRecord, *c.place), good.b), -1) << "record " << badRecord;
        }
        // Both damaged: nothing loads, the parse refuses the block too.
        ResetFiles();
        PutBoth(*c.place, bad.b);
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        if (isDest) {
            RecentDestList list(&store);
            // An entry put in beforehand shows that a failed load or parse leaves the list
            // untouched. The last route differs here: its failed load ends with an empty record.
            ASSERT_TRUE(list.Add(Entry(MapPoint{1, 1}, u"kept"), false));
            EXPECT_FALSE(list.Load());
            EXPECT_FALSE(list.ParseBlock(std::span<const uint8_t, 8192>(bad.b.data(), 8192)));
            EXPECT_EQ(list.count(), 1);
        } else {
            LastRoute last(&store);
            EXPECT_FALSE(last.LoadForMap("EURW", "TAV2026"));
            EXPECT_FALSE(last.ParseBlock(std::span<const uint8_t, 8192>(bad.b.data(), 8192)));
            EXPECT_EQ(last.record().kind, 0);
            EXPECT_TRUE(last.record().viaLinks.empty());
        }
    }
}

// Values from the caller are cut to the layout where a stored block with the same counts would be
// refused. Without the cut the lists would run past their slots in the block.
TEST_F(RecentListsTest, LastRouteSetCutsCountsToTheirSlots) {
    LastRouteRec r;
    r.kind = 1;
    r.excludedLinks.assign(3, LinkRef{1, 1, 1});
    r.viaLinks.assign(600, LinkRef{2, 2, 2});
    r.extraLinks.assign(501, LinkRef{3, 3, 3});
    r.houseNumberLen = 200;
    // A length of 90 with the flag set, cut to the 30 units a name can hold.
    r.destName.lengthByte = 0x80 | 90;
    LastRoute last(nullptr);
    ASSERT_TRUE(last.Set(r));
    EXPECT_EQ(last.record().excludedLinks.size(), 2u);
    EXPECT_EQ(last.record().viaLinks.size(), 500u);
    EXPECT_EQ(last.record().extraLinks.size(), 500u);
    EXPECT_EQ(last.record().houseNumberLen, 20);
    EXPECT_EQ(last.record().destName.Length(), 30u);
    std::vector<uint8_t> block(8192);
    last.BuildBlock(std::span<uint8_t, 8192>(block.data(), 8192));
    EXPECT_EQ(block[211], 2);
    // 500 is 0x01F4, so the count needs both bytes; a writer that stored only the low one would
    // give 244.
    EXPECT_EQ(block[224] | (block[225] << 8), 500);
    EXPECT_EQ(block[3226] | (block[3227] << 8), 500);
    LastRoute back(nullptr);
    // Parsing the built block again proves that the cut counts are ones the loader accepts.
    ASSERT_TRUE(back.ParseBlock(std::span<const uint8_t, 8192>(block.data(), 8192)));
    EXPECT_EQ(back.record().viaLinks.size(), 500u);
}

// Empty recent searches as the layout stores them, for the map codes.
Block EmptySearchBlock(const char* region, const char* product) {
    Block g;
    g.head("NORVEL RECENT SEARC", 1, 10);
    g.bytes(30, region);
    g.bytes(51, product);
    g.u8(76, 255);
    for (size_t place = 0; place < 6; ++place) {
        // Each place takes 137 bytes: one byte, a 32-bit value, then three parts of 44. Six of
        // them from 77 end at 899.
        const size_t p = 77 + 137 * place;
        g.i32(p + 1, -1);
        for (size_t k = 0; k < 3; ++k) g.i32(p + 5 + 44 * k, -1);
    }
    for (size_t k = 0; k < 3; ++k) g.u16(923 + 2 * k, 0xFFFF);
    g.seal();
    return g;
}

TEST_F(RecentListsTest, SaveAllWritesTheThreeBlocksInOneWriteAndCarriesThePlans) {
    // Whatever the plan and own-route blocks hold in record 2 must reach
    // record 3 untouched; record 3 starts with something else there.
    std::vector<uint8_t> plans(16384), own(8192);
    // The two patterns use different steps, so a block copied to the wrong place or shifted by
    // some bytes does not match by chance.
    for (size_t k = 0; k < plans.size(); ++k) plans[k] = static_cast<uint8_t>(k * 7 + 1);
    for (size_t k = 0; k < own.size(); ++k) own[k] = static_cast<uint8_t>(k * 13 + 5);
    Put(2, kRoutePlanBlock, plans);
    Put(2, kOwnRouteBlock, own);
    Put(3, kRoutePlanBlock, std::vector<uint8_t>(16384, 0x11));

    // The order of events shows how many writes were made and that record 2 is finished before
    // record 3 is begun.
    std::vector<std::pair<int, int>> writes;  // (record, before 0 / after 1)
    std::atomic<bool> counting{false};
    {
        UserDataStore store;
        store.SetWriteHook([&](UserDataStore::WritePoint point, int record, std::span<const uint8_t>) {
            // The hook is set before the store opens, so events are recorded only while counting
            // is on, during SaveAll.
            if (counting) writes.emplace_back(record, point == UserDataStore::WritePoint::kBeforeRecord ? 0 : 1);
        });
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        RecentDestList dest(&store);
        LastRoute last(&store);
        RecentSearches searches(&store);
        dest.Load();
        EXPECT_FALSE(last.LoadForMap("EURW", "TAV2026"));
        // Finds nothing to load, but the searches still take the map codes, which the expected
        // empty block contains.
        EXPECT_FALSE(searches.Load("EURW", "TAV2026", 1));
        for (const DestCase& c : SampleDests()) {
            RecentDestEntry e;
            // The reverse of loading: tens of millionths less the origin, so 42507890 gives
            // 4250789 - 4250000 = 789.
            e.position = MapPoint{static_cast<int32_t>(std::lround(c.lonMicro / 10.0 - 150000)),
                                  static_cast<int32_t>(std::lround(c.latMicro / 10.0 - 4250000))};
            // Splits the stored byte into length and flag: 0x89 gives 9 and set. The save has to
            // join them into the same byte again.
            SetShortName(&e.name, c.name.data(), c.lengthByte & 0x7F, c.lengthByte & 0x80);
            e.roadNameId = c.roadNameId;
            e.houseNumberLen = static_cast<uint8_t>(c.house.size());
            std::memcpy(e.houseNumber.data(), c.house.data(), c.house.size());
            e.roadSide = c.side;
            ASSERT_TRUE(dest.Add(e, true));
        }
        const Block route = RouteBlock("EURW", "TAV2026");
        // Fills the last route in memory only. The files hold no such route yet, so the one found
        // there afterwards was written by SaveAll.
        ASSERT_TRUE(last.ParseBlock(std::span<const uint8_t, 8192>(route.b.data(), 8192)));
        counting = true;
        RecentLists lists(&store, &dest, &last, &searches);
        ASSERT_TRUE(lists.SaveAll());
        counting = false;
    }
    // One write makes four events. Saving the three blocks one after another would make twelve,
    // and an interruption between them could leave blocks of different ages.
    const std::vector<std::pair<int, int>> oneWrite = {{2, 0}, {2, 1}, {3, 0}, {3, 1}};
    EXPECT_EQ(writes, oneWrite);
    for (int record : {2, 3}) {
        SCOPED_TRACE(record);
        EXPECT_EQ(FirstDifference(Stored(record, kRecentDestBlock), DestBlock(1, 10, 95, SampleDests()).b), -1);
        EXPECT_EQ(FirstDifference(Stored(record, kLastRouteBlock), RouteBlock("EURW", "TAV2026").b), -1);
        EXPECT_EQ(FirstDifference(Stored(record, kRecentSearchBlock), EmptySearchBlock("EURW", "TAV2026").b), -1);
        EXPECT_EQ(FirstDifference(Stored(record, kRoutePlanBlock), plans), -1);
        EXPECT_EQ(FirstDifference(Stored(record, kOwnRouteBlock), own), -1);
    }
}

// A null pointer means "leave this block alone", not "write it empty": the stored route must
// survive a save that brings only destinations.
TEST_F(RecentListsTest, SaveAllLeavesTheBlocksOfNullStoresAsRead) {
    const Block route = RouteBlock("EURW", "TAV2026");
    PutBoth(kLastRouteBlock, route.b);
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        RecentDestList dest(&store);
        ASSERT_TRUE(dest.Add(Entry(MapPoint{3, 4}, u"Only"), false));
        RecentLists lists(&store, &dest, nullptr, nullptr);
        ASSERT_TRUE(lists.SaveAll());
    }
    EXPECT_EQ(FirstDifference(Stored(3, kLastRouteBlock), route.b), -1);
    // The search block was never written, so it still has the 0xFF bytes of the fixture's files.
    EXPECT_EQ(Stored(3, kRecentSearchBlock), std::vector<uint8_t>(8192, 0xFF));
    UserDataStore store;
    ASSERT_TRUE(store.Open(kExtPath, kBextPath));
    RecentDestList dest(&store);
    ASSERT_TRUE(dest.Load());
    EXPECT_EQ(dest.count(), 1);
    // Without a store there is nowhere to write, and SaveAll reports failure.
    EXPECT_FALSE(RecentLists(nullptr, &dest, nullptr, nullptr).SaveAll());
}

}  // namespace recent_lists_test
}  // namespace
}  // namespace nav
