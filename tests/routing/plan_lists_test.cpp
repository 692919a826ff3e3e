// The stored plan lists against blocks written byte by byte from their
// layouts: what loads, what is refused, what a save writes back, and the
// repair of a damaged copy from its twin.
#include "nav/routing/plan/plan_lists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "../core/userdata/store_fixture.h"
#include "nav/core/crc16.h"
#include "nav/mapdb/geodesy.h"
#include "nav/userdata/user_data_store.h"

namespace nav {
namespace {

using test::kBextPath;
using test::kExtPath;

// A block filled at the offsets of its layout table.
struct Golden {
    // Bytes a test does not set stay 0, which reads as an empty text, no stops or an inactive
    // entry.
    explicit Golden(size_t size) : b(size, 0) {}
    void u8(size_t at, uint8_t v) { b.at(at) = v; }
    // Lowest byte first. The cast to unsigned keeps the shift well defined for negative values: -1
    // becomes four bytes of 0xFF.
    void i32(size_t at, int32_t v) {
        for (int k = 0; k < 4; ++k) b.at(at + static_cast<size_t>(k)) = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
    }
    // Writes the UTF-16 units low byte first and no length. The caller sets the length byte in
    // front of the field, where the top bit can carry a flag.
    void units(size_t at, std::u16string_view s) {
        for (size_t k = 0; k < s.size(); ++k) {
            b.at(at + 2 * k) = static_cast<uint8_t>(s[k] & 0xFF);
            b.at(at + 2 * k + 1) = static_cast<uint8_t>(s[k] >> 8);
        }
    }
    // The length byte counts UTF-8 bytes, not characters, so "café" is stored with length 5. The
    // field is 21 bytes in these layouts, so a text may have at most 20.
    void text(size_t at, std::string_view s) {
        b.at(at) = static_cast<uint8_t>(s.size());
        std::memcpy(b.data() + at + 1, s.data(), s.size());
    }
    // The tag is copied without its terminator and must fit in 20 bytes, since bytes 20 to 23 are
    // written next. The entries of both kinds of block start at offset 30.
    void head(const char* tag, uint8_t byte24, uint8_t version, uint8_t count) {
        std::memcpy(b.data(), tag, std::strlen(tag));
        for (size_t k = 20; k < 24; ++k) b[k] = 0x4B;
        b[24] = byte24;
        b[25] = version;
        b[26] = count;
    }
    // CRC over the first `sealed` bytes, into the two bytes after them.
    void seal(size_t sealed) {
        // The two CRC bytes are the last two of the sealed range and are not covered themselves.
        // For 16384 the sum runs over bytes 0 to 16381 and goes into 16382 and 16383, low byte
        // first.
        const uint16_t crc = Crc16(b.data(), sealed - 2);
        b[sealed - 2] = static_cast<uint8_t>(crc & 0xFF);
        b[sealed - 1] = static_cast<uint8_t>(crc >> 8);
    }
    std::vector<uint8_t> b;
};

// Two version-10 plans as the stored-plan table lays them out.
Golden PlanBlockV10() {
    // A version-10 plan takes 1745 bytes: 161 for the plan and its start, then 16 stop slots of
    // 99.
    Golden g(16384);
    g.head("NORVEL RECENT RPLAN", 1, 10, 2);
    size_t p = 30;
    g.u8(p + 0, 1);                  // active
    g.u8(p + 1, 0x83);               // 3 stops, flag set
    g.u8(p + 2, 4);
    g.units(p + 3, u"Tour");
    // The byte holds the top four bits of the option word: 0x0A stands for 0xA000. The three
    // option bytes behind it are stored in the order third, first, second.
    g.u8(p + 63, 0x0A);              // option word 0xA000
    g.u8(p + 64, 7);                 // third option byte
    g.u8(p + 65, 5);                 // first
    g.u8(p + 66, 6);                 // second
    // Positions are millionths of a degree, longitude before latitude, so 1523450 is 1.52345
    // degrees.
    g.i32(p + 67, 1523450);
    g.i32(p + 71, 42507890);
    g.i32(p + 75, -1);
    // A name has 61 bytes: a length byte with the flag in its top bit, then room for 30 units. The
    // start text therefore begins at 79 + 61 = 140.
    g.u8(p + 79, 0x80 | 4);
    g.units(p + 80, u"Home");
    g.text(p + 140, "garage");
    for (int k = 0; k < 3; ++k) {
        // Inside a stop slot the name starts at 14, the text at 75 and the three option bytes at
        // 96, which makes 99 bytes. The stops differ in state, flag and texts so that a mixed-up
        // slot shows.
        const size_t q = p + 161 + 99 * static_cast<size_t>(k);
        g.u8(q + 0, k == 1 ? 2 : 0);
        g.i32(q + 1, 1530000 + 10000 * k);
        g.i32(q + 5, 42510000 - 1000 * k);
        g.i32(q + 9, -1);
        g.u8(q + 13, static_cast<uint8_t>(0x20 + k));
        g.u8(q + 14, k == 2 ? 0x81 : 1);
        g.units(q + 15, std::u16string(1, static_cast<char16_t>(u'A' + k)));
        g.text(q + 75, std::string(3, static_cast<char>('a' + k)));
        g.u8(q + 96, static_cast<uint8_t>(k));
        g.u8(q + 97, 1);
        g.u8(q + 98, 2);
    }
    // The second plan leaves byte 0 at zero, so it is inactive. It also covers a negative
    // longitude and letters outside ASCII, which have to survive the save unchanged.
    p = 30 + 1745;
    g.u8(p + 1, 1);
    g.u8(p + 2, 3);
    g.units(p + 3, u"Zoé");
    g.i32(p + 67, -10);
    g.i32(p + 71, 42400000);
    g.i32(p + 75, -1);
    g.i32(p + 161 + 1, 1600000);
    g.i32(p + 161 + 5, 42600000);
    g.i32(p + 161 + 9, -1);
    g.text(p + 161 + 75, "café");
    // Values are not kept: a save writes -1 in every slot.
    for (size_t i = 0; i < 2; ++i)
        for (size_t k = 0; k < 16; ++k) g.i32(30 + 1745 * i + 161 + 99 * k + 9, -1);
    // Sealing comes last, as a byte changed afterwards would no longer match the CRC.
    g.seal(16384);
    return g;
}

// An own route has 79 bytes in front and 50 point slots of 14, 779 in total. Unlike a plan, it
// stores its three option bytes in plain order, and byte 66 packs the option word with the flags.
Golden OwnRouteBlockV10() {
    Golden g(8192);
    g.head("NORVEL OWN ROUTE   ", 1, 10, 1);
    const size_t p = 30;
    g.u8(p + 0, 1);
    g.u8(p + 1, 0x82);
    g.u8(p + 2, 2);
    g.units(p + 3, u"Up");
    g.u8(p + 63, 1);
    g.u8(p + 64, 0);
    g.u8(p + 65, 3);
    g.u8(p + 66, 0x05 | 0x10 | 0x40);  // word 0x5000, flags[0] and flags[1]
    g.i32(p + 67, 1510000);
    g.i32(p + 71, 42500000);
    g.i32(p + 75, -1);
    // The unused slots carry -1 as well, because the block is compared with a saved one byte for
    // byte.
    for (size_t k = 0; k < 50; ++k) g.i32(p + 79 + 14 * k + 9, -1);
    for (int k = 0; k < 2; ++k) {
        const size_t q = p + 79 + 14 * static_cast<size_t>(k);
        g.u8(q + 0, static_cast<uint8_t>(k));
        g.i32(q + 1, 1520000 + 100 * k);
        g.i32(q + 5, 42500000 + 100 * k);
        g.i32(q + 9, -1);
        g.u8(q + 13, 9);
    }
    g.seal(8192);
    return g;
}

class PlanListTest : public test::StoreFixture {
protected:
    // Loading turns stored degrees into map points, so the origin, longitude then latitude, is set
    // before a test loads a block.
    void SetUp() override {
        StoreFixture::SetUp();
        SetMapOrigin(1.5, 42.5);
    }
    // Writes straight into the file, past the store. The tests do this before they open a store on
    // the files.
    void Put(int record, const BlockPlace& place, const std::vector<uint8_t>& block) {
        PatchFile(record, place.offset, block);
    }
    std::vector<uint8_t> Stored(int record, const BlockPlace& place) const {
        const std::vector<uint8_t> r = FileRecord(record);
        return {r.begin() + place.offset, r.begin() + place.offset + place.size};
    }
};

// The first offset at which two blocks differ, -1 when equal.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // With unequal sizes the answer is the shorter length, even if the blocks already differ
    // earlier.
    if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
    const auto m = std::mismatch(a.begin(), a.end(), b.begin());
    return m.first == a.end() ? -1 : static_cast<long>(m.first - a.begin());
}

// Makes names comparable with plain strings. A unit outside ASCII turns into '?', so "Zoé" would
// read as "Zo?".
std::string Units(const ShortName& n) {
    std::string s;
    for (char16_t c : n.View()) s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

// Plans go from file to list and back. The loaded fields are checked against the bytes of
// PlanBlockV10, and then an unchanged save has to reproduce the block in records 2 and 3.
TEST_F(PlanListTest, VersionTenPlansLoadFieldByFieldAndSaveByteForByte) {
    const Golden g = PlanBlockV10();
    Put(2, kRoutePlanBlock, g.b);
    Put(3, kRoutePlanBlock, g.b);
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        RecentPlanList list(&store);
        ASSERT_TRUE(list.Load());
        ASSERT_EQ(list.count(), 2);
        const PlanEntry& a = *list.GetPlan(0);
        EXPECT_EQ(a.active, 1);
        EXPECT_EQ(a.stopCount, 3);
        EXPECT_EQ(a.flag, 1);
        EXPECT_EQ(Units(a.name), "Tour");
        EXPECT_EQ(a.optionWord, 0xA000);
        EXPECT_EQ(a.options[0], 5);
        EXPECT_EQ(a.options[1], 6);
        EXPECT_EQ(a.options[2], 7);
        double lon = 0, lat = 0;
        // Positions are held as map points, so the test converts back to degrees. An error below
        // 1e-9 degrees is far less than half of a stored millionth, so rounding on save finds the
        // same integer again.
        MapToDegrees(a.start, &lon, &lat);
        EXPECT_NEAR(lon, 1.52345, 1e-9);
        EXPECT_NEAR(lat, 42.50789, 1e-9);
        EXPECT_EQ(a.startValue, -1);
        EXPECT_EQ(Units(a.startName), "Home");
        EXPECT_TRUE(a.startName.Flag());
        EXPECT_EQ(a.startText.View(), "garage");
        EXPECT_EQ(a.stops[1].state, kStopReached);
        EXPECT_EQ(a.stops[2].extra, 0x22);
        EXPECT_EQ(Units(a.stops[2].name), "C");
        EXPECT_TRUE(a.stops[2].name.Flag());
        EXPECT_FALSE(a.stops[1].name.Flag());
        EXPECT_EQ(a.stops[1].text.View(), "bbb");
        // Stop options are stored in plain order, unlike the plan's own three: bytes 96 to 98 of
        // stop 2 are 2, 1, 2.
        EXPECT_EQ(a.stops[2].options, (std::array<uint8_t, 3>{2, 1, 2}));
        for (int k = 0; k < 3; ++k) EXPECT_EQ(a.stops[static_cast<size_t>(k)].value, -1);
        EXPECT_EQ(list.GetPlan(1)->stops[0].text.View(), "café");
        EXPECT_EQ(list.GetPlan(1)->stopCount, 1);
        // An index at or past the count gives nullptr.
        EXPECT_EQ(list.GetPlan(2), nullptr);
        ASSERT_TRUE(list.Save());
    }
    EXPECT_EQ(FirstDifference(Stored(2, kRoutePlanBlock), g.b), -1);
    EXPECT_EQ(FirstDifference(Stored(3, kRoutePlanBlock), g.b), -1);
}

// The stored route has no field for a start name or point names. They load empty, and a name set
// in memory must neither change the saved block nor come back with the next load.
TEST_F(PlanListTest, OwnRoutesKeepTheirLayoutAndLoadWithoutPointNames) {
    const Golden g = OwnRouteBlockV10();
    Put(2, kOwnRouteBlock, g.b);
    Put(3, kOwnRouteBlock, g.b);
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        OwnRouteList list(&store);
        ASSERT_TRUE(list.Load());
        ASSERT_EQ(list.count(), 1);
        const OwnRouteEntry& r = *list.GetRoute(0);
        EXPECT_EQ(r.pointCount, 2);
        EXPECT_EQ(r.flag, 1);
        EXPECT_EQ(Units(r.name), "Up");
        EXPECT_EQ(r.options, (std::array<uint8_t, 3>{1, 0, 3}));
        EXPECT_EQ(r.flags, (std::array<uint8_t, 3>{1, 1, 0}));
        EXPECT_EQ(r.optionWord, 0x5000);
        EXPECT_EQ(r.points[1].state, 1);
        EXPECT_EQ(r.points[1].value, -1);
        EXPECT_EQ(r.startName.Length(), 0u);
        // A name given in memory is not part of the stored layout.
        OwnRouteEntry named = r;
        SetShortName(&named.points[0].name, u"Pass", 4, 0);
        ASSERT_TRUE(list.ReplaceRoute(0, named));
        ASSERT_TRUE(list.Save());
    }
    // The block still equals the one put in at the start, although a point was named before the
    // save.
    EXPECT_EQ(FirstDifference(Stored(2, kOwnRouteBlock), g.b), -1);
    UserDataStore store;
    ASSERT_TRUE(store.Open(kExtPath, kBextPath));
    OwnRouteList again(&store);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.GetRoute(0)->points[0].name.Length(), 0u);
}

// Older plan layouts, each with its stop table and what a save makes of it.
struct OlderCase {
    // The offsets hang together through the 21-byte text field. In version 7 the start text at 79
    // puts the stops at 100, and a stop is 14 + 21 = 35 bytes. Versions 6 and 9 leave room for
    // names, which moves the start text to 140 and makes a stop 75 + 21 = 96 bytes.
    uint8_t version;
    size_t size;
    size_t startTextAt;
    size_t stopsAt;
    size_t stopSize;
    size_t stopTextAt;
    bool names;
};

// Runs the same two plans through three older layouts. Versions 6 and 7 yield no names, and none
// of the three has option bytes in its stops.
TEST_F(PlanListTest, OlderVersionsLoadAndAreWrittenBackAsVersionTen) {
    const OlderCase cases[] = {
        {6, 1121, 140, 161, 96, 75, false},
        {7, 1151, 79, 100, 35, 14, false},
        {9, 1697, 140, 161, 96, 75, true},
    };
    for (const OlderCase& c : cases) {
        SCOPED_TRACE(c.version);
        // The save of the previous case left a version-10 block behind, so each layout starts from
        // fresh files.
        ResetFiles();
        Golden g(16384);
        g.head("NORVEL RECENT RPLAN", 0, c.version, 2);
        for (size_t i = 0; i < 2; ++i) {
            const size_t p = 30 + c.size * i;
            g.u8(p + 1, 2);
            g.u8(p + 2, 1);
            g.units(p + 3, u"P");
            // Here the three bytes are the options that the stops take over. The plan's own
            // options come from single bits in byte 66: 0x10 gives the first and 0x20 the third.
            g.u8(p + 63, 4);
            g.u8(p + 64, 5);
            g.u8(p + 65, 6);
            g.u8(p + 66, 0x03 | 0x10 | 0x20);  // word 0x3000, first and third option
            g.i32(p + 67, 1520000);
            g.i32(p + 71, 42520000);
            if (c.names) {
                g.u8(p + 79, 0x82);
                g.units(p + 80, u"St");
            }
            g.text(p + c.startTextAt, "start");
            for (size_t k = 0; k < 2; ++k) {
                const size_t q = p + c.stopsAt + c.stopSize * k;
                g.u8(q, static_cast<uint8_t>(k == 0 ? 2 : 7));  // 7 loads as open
                g.i32(q + 1, 1521000 + 1000 * static_cast<int32_t>(k));
                g.i32(q + 5, 42521000);
                g.u8(q + 13, 3);
                if (c.names) {
                    g.u8(q + 14, 1);
                    g.units(q + 15, u"N");
                }
                g.text(q + c.stopTextAt, "stop");
            }
        }
        // Up to version 8 the CRC covers the first 8192 bytes of the block, from version 9 on the
        // whole 16384. A seal over the wrong length makes the block unreadable.
        g.seal(c.version <= 8 ? 8192 : 16384);
        Put(2, kRoutePlanBlock, g.b);
        Put(3, kRoutePlanBlock, g.b);
        std::vector<PlanEntry> loaded;
        {
            UserDataStore store;
            ASSERT_TRUE(store.Open(kExtPath, kBextPath));
            RecentPlanList list(&store);
            ASSERT_TRUE(list.Load());
            ASSERT_EQ(list.count(), 2);
            const PlanEntry& e = *list.GetPlan(1);
            EXPECT_EQ(e.stopCount, 2);
            EXPECT_EQ(e.optionWord, 0x3000);
            EXPECT_EQ(e.options, (std::array<uint8_t, 3>{1, 0, 1}));
            EXPECT_EQ(e.startText.View(), "start");
            EXPECT_EQ(Units(e.startName), c.names ? "St" : "");
            EXPECT_EQ(e.stops[0].state, kStopReached);
            EXPECT_EQ(e.stops[1].state, kStopOpen);
            EXPECT_EQ(e.stops[1].extra, 3);
            EXPECT_EQ(e.stops[1].text.View(), "stop");
            EXPECT_EQ(Units(e.stops[1].name), c.names ? "N" : "");
            // The old stop slots hold no options, so a stop gets the plan's bytes 63 to 65.
            EXPECT_EQ(e.stops[1].options, (std::array<uint8_t, 3>{4, 5, 6}));
            MapPoint expected;
            // Stop 1 was written as 1521000 + 1000, which is 1.522 degrees. One map unit of
            // difference is allowed for rounding.
            DegreesToMap(1.522, 42.521, &expected);
            EXPECT_NEAR(e.stops[1].point.x, expected.x, 1);
            EXPECT_NEAR(e.stops[1].point.y, expected.y, 1);
            // Copies are taken before the save, so that the file can be compared with a fresh
            // encoding of what was loaded.
            for (int i = 0; i < 2; ++i) loaded.push_back(*list.GetPlan(i));
            ASSERT_TRUE(list.Save());
        }
        const std::vector<uint8_t> saved = Stored(2, kRoutePlanBlock);
        EXPECT_EQ(saved[25], 10);
        EXPECT_EQ(FirstDifference(saved, EncodePlanBlock(loaded)), -1);
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        RecentPlanList again(&store);
        ASSERT_TRUE(again.Load());
        EXPECT_EQ(again.GetPlan(1)->stops[1].text.View(), "stop");
        EXPECT_EQ(again.GetPlan(1)->stops[1].options, (std::array<uint8_t, 3>{4, 5, 6}));
    }
}

// A block is refused for its version, its sealed length or its byte 24. Both copies get the same
// block, so there is no good twin to load from, and Load must answer false with an empty list.
TEST_F(PlanListTest, RefusedBlocksLeaveTheListEmpty) {
    struct Case {
        const char* what;
        const BlockPlace* place;
        uint8_t byte24, version;
        size_t sealed;
    } cases[] = {
        {"plans of version 5", &kRoutePlanBlock, 1, 5, 16384},
        {"plans of version 7 sealed over the whole block", &kRoutePlanBlock, 0, 7, 16384},
        {"plans of version 10 without byte 24", &kRoutePlanBlock, 0, 10, 16384},
        {"own routes of version 9", &kOwnRouteBlock, 1, 9, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFiles();
        Golden g(c.place->size);
        g.head(c.place->tag, c.byte24, c.version, 1);
        // Byte 31 is the stop or point count of the first entry, so the block claims one entry
        // with content.
        g.u8(31, 1);
        g.seal(c.sealed);
        Put(2, *c.place, g.b);
        Put(3, *c.place, g.b);
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        if (c.place == &kRoutePlanBlock) {
            RecentPlanList list(&store);
            EXPECT_FALSE(list.Load());
            EXPECT_EQ(list.count(), 0);
        } else {
            OwnRouteList list(&store);
            EXPECT_FALSE(list.Load());
            EXPECT_EQ(list.count(), 0);
        }
    }
}

// The list is loaded but not saved here, yet record 2 must hold the good block afterwards.
TEST_F(PlanListTest, DamagedPrimaryIsRepairedFromItsTwin) {
    const Golden g = PlanBlockV10();
    Put(3, kRoutePlanBlock, g.b);  // record 2 keeps the 0xFF of a fresh file
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        RecentPlanList list(&store);
        ASSERT_TRUE(list.Load());
        EXPECT_EQ(list.count(), 2);
    }
    EXPECT_EQ(FirstDifference(Stored(2, kRoutePlanBlock), g.b), -1);
}

TEST_F(PlanListTest, CountsBeyondTheLayoutAreBounded) {
    // Nine plans claimed; a version-6 plan claiming 16 stops has room
    // for 10.
    Golden g(16384);
    g.head("NORVEL RECENT RPLAN", 0, 6, 9);
    // Seven plans of 1121 bytes end at 30 + 7847 = 7877, inside the 8192 sealed bytes; an eighth
    // would run past them.
    for (size_t i = 0; i < 7; ++i) g.u8(30 + 1121 * i + 1, 16);
    g.seal(8192);
    Put(2, kRoutePlanBlock, g.b);
    Put(3, kRoutePlanBlock, g.b);
    UserDataStore store;
    ASSERT_TRUE(store.Open(kExtPath, kBextPath));
    RecentPlanList list(&store);
    ASSERT_TRUE(list.Load());
    EXPECT_EQ(list.count(), kMaxRecentPlans);
    // A version-6 plan has (1121 - 161) / 96 = 10 stop slots. Trusting the claimed 16 would read
    // into the next plan.
    EXPECT_EQ(list.GetPlan(6)->stopCount, 10);
}

// The lists work without a store as long as nothing has to be saved. The option word serves as a
// mark to tell the plans apart.
TEST_F(PlanListTest, AddingToAFullListDropsItsLastEntry) {
    RecentPlanList list(nullptr);
    for (uint8_t i = 0; i < 7; ++i) {
        PlanEntry e;
        e.optionWord = i;
        list.Add(e, true);
    }
    PlanEntry eighth;
    eighth.optionWord = 70;
    // With false the new plan goes to the front, with true to the end. The list is now 70, 0, 1,
    // 2, 3, 4, 5, and plan 6 has dropped out.
    list.Add(eighth, false);
    ASSERT_EQ(list.count(), 7);
    EXPECT_EQ(list.GetPlan(0)->optionWord, 70);
    EXPECT_EQ(list.GetPlan(6)->optionWord, 5);
    PlanEntry ninth;
    ninth.optionWord = 90;
    // Adding at the end of a full list replaces the last plan, so 90 takes the place of 5.
    list.Add(ninth, true);
    EXPECT_EQ(list.GetPlan(6)->optionWord, 90);
    EXPECT_EQ(list.GetPlan(5)->optionWord, 4);

    OwnRouteList routes(nullptr);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(routes.Add(OwnRouteEntry{}, true), i);
    // Add returns the index of the new entry. On a full list of ten that is 9 again.
    EXPECT_EQ(routes.Add(OwnRouteEntry{}, true), 9);
    EXPECT_EQ(routes.count(), 10);
    // Indexes count from 0, so stop 16, plan 7 and route 10 are each the first one past the end.
    EXPECT_FALSE(list.SetStopState(0, 16, kStopReached, 0));
    EXPECT_FALSE(list.Remove(7));
    EXPECT_FALSE(routes.SetPointState(10, 0, kStopReached, 0));
}

// A text holds at most 20 bytes. An "a" and ten two-byte letters make 21, and cutting at 20 would
// split the last letter, so 19 bytes remain. The trimming also applies to short texts that end in
// an unfinished character, while lone continuation bytes are kept.
TEST_F(PlanListTest, TextsAreCutAtACharacterBoundary) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"short", "short"},
        {"exactly-twenty-bytes", "exactly-twenty-bytes"},
        {"a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"0123456789012345678\xE2\x82\xAC", "0123456789012345678"},
        {"012345678901234567\xF0\x9F\x98\x80", "012345678901234567"},
        // Damaged texts: every cut character at the end goes at once.
        {"abc\xC3\xC3", "abc"},
        {"ab\xE2\x82\xE2\x82", "ab"},
        {"\xC3\xC3\xC3\xC3", ""},
        {"\x80\x80\x80\x80\x80", "\x80\x80\x80\x80\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        PlanText t;
        SetPlanText(&t, c.in);
        EXPECT_EQ(std::string(t.View()), c.out);
    }
}

// Loading trims the broken end of a stored text. If it took off just one broken character at a
// time, the text would shrink with each load and save.
TEST_F(PlanListTest, ADamagedStoredTextKeepsItsLengthOverSaves) {
    for (std::string_view stored : {"abc\xC3\xC3", "0123456789\xC3\xC3\xC3\xC3\xC3\xC3\xC3\xC3\xC3\xC3"}) {
        SCOPED_TRACE(stored);
        Golden g = PlanBlockV10();
        g.text(30 + 140, stored);
        // The changed text no longer matches the CRC from PlanBlockV10, so the block is sealed
        // again before decoding.
        g.seal(16384);
        std::vector<PlanEntry> plans = DecodePlanBlock(g.b.data(), g.b.size());
        ASSERT_EQ(plans.size(), 2u);
        const std::string loaded(plans[0].startText.View());
        for (int save = 0; save < 3; ++save) {
            const std::vector<uint8_t> block = EncodePlanBlock(plans);
            plans = DecodePlanBlock(block.data(), block.size());
            ASSERT_EQ(plans.size(), 2u);
            EXPECT_EQ(std::string(plans[0].startText.View()), loaded);
        }
    }
}

// The list is first saved normally, then the file is made read-only. Opening and loading must
// still work, a save must answer false, and the list in memory must keep its changes.
TEST_F(PlanListTest, ReadOnlySaveFileIsReportedAndTheListKept) {
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        RecentPlanList list(&store);
        list.Add(PlanEntry{}, true);
        ASSERT_TRUE(list.Save());
    }
    ::chmod(root_.path().c_str(), 0755);
    ::chmod((root_.path() / "save").c_str(), 0755);
    ::chmod(Ext().c_str(), 0444);
    // The check runs in a child process, because giving up root cannot be undone for the remaining
    // tests. A failed check in the child is reported through the exit code, and a later failure
    // overwrites an earlier one.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Root ignores file permissions, so the child gives up its rights first. The group goes
        // before the user, since without root the group could no longer be changed. Code 20 means
        // that this step failed.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(20);
        int code = 0;
        {
            UserDataStore store;
            if (!store.Open(kExtPath, kBextPath)) code = 1;
            RecentPlanList list(&store);
            if (!list.Load() || list.count() != 1) code = 2;
            list.Add(PlanEntry{}, false);
            if (list.Save()) code = 3;
            if (list.count() != 2) code = 4;
            // Deactivate answers true although the file cannot be written: its answer is about the
            // plan in memory, not about the save.
            if (list.Deactivate(0) != true || list.count() != 2) code = 5;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::chmod(Ext().c_str(), 0644);
}

// Save is not called here, yet a list loaded through a new store has to show the changes.
TEST_F(PlanListTest, ActiveStopStatesAndDeactivationAreSaved) {
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        RecentPlanList list(&store);
        PlanEntry e;
        // Stop 1 is marked below, so the plan needs at least two stops.
        e.stopCount = 2;
        list.Add(e, true);
        ASSERT_TRUE(list.SetActive(0, 1, 1));
        ASSERT_TRUE(list.MarkStopReached(0, 1, kStopReached, 1));
    }
    {
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        RecentPlanList list(&store);
        ASSERT_TRUE(list.Load());
        EXPECT_EQ(list.GetPlan(0)->active, 1);
        EXPECT_EQ(list.GetPlan(0)->stops[1].state, kStopReached);
        // Deactivating also sets the reached stop back to open, as the last load shows.
        ASSERT_TRUE(list.Deactivate(0));
    }
    UserDataStore store;
    ASSERT_TRUE(store.Open(kExtPath, kBextPath));
    RecentPlanList list(&store);
    ASSERT_TRUE(list.Load());
    EXPECT_EQ(list.GetPlan(0)->active, 0);
    EXPECT_EQ(list.GetPlan(0)->stops[1].state, kStopOpen);
}

// A save whose write fails on the files answers false, and what a new
// list loads is the last list that was saved, not the one that failed.
TEST_F(PlanListTest, FailedWriteIsReportedAndTheSavedListStays) {
    // Both lists share this one store, which stays open for the whole test.
    UserDataStore store;
    ASSERT_TRUE(store.Open(kExtPath, kBextPath));
    RecentPlanList plans(&store);
    OwnRouteList routes(&store);
    plans.Add(PlanEntry{}, true);
    routes.Add(OwnRouteEntry{}, true);
    ASSERT_TRUE(plans.Save());
    ASSERT_TRUE(routes.Save());
    // From here on, writes to this file fail, so the first saves above are the last good ones.
    ASSERT_EQ(FailWritesTo(Ext()), 1);

    plans.Add(PlanEntry{}, true);
    routes.Add(OwnRouteEntry{}, true);
    EXPECT_FALSE(plans.Save());
    EXPECT_FALSE(routes.Save());
    EXPECT_EQ(plans.count(), 2);  // the lists in memory keep the change
    EXPECT_EQ(routes.count(), 2);

    // The new lists read through the same open store. A count of 2 would mean that it still offers
    // the block whose write failed.
    RecentPlanList plansLoaded(&store);
    OwnRouteList routesLoaded(&store);
    ASSERT_TRUE(plansLoaded.Load());
    ASSERT_TRUE(routesLoaded.Load());
    EXPECT_EQ(plansLoaded.count(), 1);
    EXPECT_EQ(routesLoaded.count(), 1);
}

}  // namespace
}  // namespace nav
