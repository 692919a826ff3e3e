/*
 * Checks that RecentSearches keeps recent places, items, item details and country codes in
 * move-to-front order, and that it stores them as a fixed-size block in records 2 and 3. A second
 * encoder builds the expected block by hand from byte offsets. The fixture cases compare that
 * block with what Save leaves in the files, or patch bytes into the files to see what Load makes
 * of them. File cases drop the UserDataStore before reading records back, while the other cases
 * pass a null store and work in memory. In both, a place is touched before its items are added,
 * and an item is added before its details.
 */
#include "nav/userdata/recent_searches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "nav/core/crc16.h"
#include "nav/userdata/user_data_store.h"
#include "store_fixture.h"

namespace nav {
namespace {

using test::kBextPath;
using test::kExtPath;

constexpr size_t kRsBlock = RecentSearches::kBlockSize;
constexpr size_t kRsAt = 0x4000;  // the block's place in records 2 and 3

// ---- A block written from the layout table, field by field ----------------

void RsLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    // Low byte first. The at() calls throw if a wrong offset falls outside the block, so a slip in
    // the hand layout cannot write past it.
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void RsLe32(std::vector<uint8_t>& b, size_t at, int64_t v) {
    // The int64_t parameter takes negative ids without a cast at the call. The conversion to
    // uint32_t wraps modulo 2^32, so -1 becomes FF FF FF FF and -7 becomes F9 FF FF FF.
    for (size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
void RsText(std::vector<uint8_t>& b, size_t at, const std::string& s) {
    // Copies the characters without a terminator or a bounds check, so the text must fit its
    // field. The rest of the field keeps the zeros the buffer was made with.
    std::memcpy(b.data() + at, s.data(), s.size());
}
// A place takes 137 bytes: 5 for its key and id, then three entries of 44. The three places of
// kind 0 come first, so kind 1, place 0 is at 77 + 3 * 137 = 488, and the sixth place ends at 899.
size_t RsPlaceAt(int kind, int i) { return 77 + static_cast<size_t>(kind * 3 + i) * 137; }
// Skips the key byte and the four id bytes of the place. Kind 0, place 0, entry 0 is at 77 + 5 =
// 82, and entry 1 follows at 126.
size_t RsEntryAt(int kind, int place, int entry) {
    return RsPlaceAt(kind, place) + 5 + static_cast<size_t>(entry) * 44;
}
// Must be the last step after the other bytes are set, because the checksum covers the whole block
// except the two bytes that hold it. A later edit would make the block invalid again.
void RsSeal(std::vector<uint8_t>& b) {
    const uint16_t crc = Crc16(b.data(), kRsBlock - 2);
    RsLe16(b, kRsBlock - 2, crc);
}
// Header and an empty store's contents: every place key 0 / id -1, every
// item id -1, codes 0xFFFF, kind0Region 255.
std::vector<uint8_t> RsEmptyHandBlock(const std::string& region, const std::string& product) {
    // Returned without a checksum, so that callers can fill in places and entries first and then
    // call RsSeal once.
    std::vector<uint8_t> b(kRsBlock, 0);
    // These 19 characters leave byte 19 at zero, ahead of the four bytes set next.
    RsText(b, 0, "NORVEL RECENT SEARC");
    for (size_t i = 20; i < 24; ++i) b[i] = 0x4B;
    b[24] = 1;
    b[25] = 10;
    // The region field runs from 30 to 50 and the product field from 51 to 71: 21 bytes each,
    // which leaves at least one zero after a code of the longest kept length, 20.
    RsText(b, 30, region);
    RsText(b, 51, product);
    b[76] = 255;
    for (int k = 0; k < 2; ++k) {
        for (int p = 0; p < 3; ++p) {
            // Only the ids need setting, since a place's key byte is 0 when empty. Id 0 would not
            // do as the empty mark, because a lookup of id 0 would then find an unused place.
            RsLe32(b, RsPlaceAt(k, p) + 1, -1);
            for (int e = 0; e < 3; ++e) RsLe32(b, RsEntryAt(k, p, e), -1);
        }
    }
    for (size_t i = 0; i < 3; ++i) RsLe16(b, 923 + 2 * i, 0xFFFF);
    return b;
}

std::vector<uint8_t> RsBuilt(const RecentSearches& rs) {
    std::vector<uint8_t> b(kRsBlock);
    // The span has a fixed extent, so the vector must hold exactly kRsBlock bytes. BuildBlock
    // writes the checksum too, which is why its result can be compared with a sealed hand block.
    rs.BuildBlock(std::span<uint8_t, kRsBlock>(b.data(), kRsBlock));
    return b;
}

std::vector<uint8_t> RsBlockOf(const std::vector<uint8_t>& record) {
    // A record too short to hold the block gives an empty vector. The comparison then fails with a
    // size message instead of reading past the end.
    if (record.size() < kRsAt + kRsBlock) return {};
    return {record.begin() + kRsAt, record.begin() + kRsAt + kRsBlock};
}

// The first offset where two blocks differ, for readable failures.
std::string RsFirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return "offset " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " +
                   std::to_string(b[i]);
        }
    }
    return "equal";
}

// Fixture for the cases that need real files. The sample is described twice, once as calls in
// FillSample and once as bytes in SampleHandBlock, and the two must be changed together.
class RecentSearchesTest : public test::StoreFixture {
protected:
    std::unique_ptr<UserDataStore> OpenStore() {
        auto store = std::make_unique<UserDataStore>();
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns one.
        EXPECT_TRUE(store->Open(kExtPath, kBextPath));
        return store;
    }

    // A store with something in every part of the block, saved to the files.
    void SaveSample() {
        // Declared before rs so that it is destroyed after it: rs works through the plain pointer
        // it is given here.
        auto store = OpenStore();
        RecentSearches rs(store.get());
        // Load finds no block for this map and returns false, but it still takes the two codes.
        // That is how they get into the block that Save writes.
        EXPECT_FALSE(rs.Load("EU", "CARD-7", 1));
        FillSample(rs);
        ASSERT_TRUE(rs.Save());
    }

    static void FillSample(RecentSearches& rs) {
        rs.SetOptions(1, 0, 4);
        rs.SetOptions(0, 1, 7);
        rs.TouchPlace(0, 0, 300);
        rs.TouchPlace(0, 1, 301);
        rs.AddItem(0, 301, {9000, 1, 2, 77});
        // Takes no place id: details go to an item of the most recent place of the kind. It
        // therefore has to follow the touch of 301 and the AddItem before it.
        rs.AddSubEntry(0, {9000, 1, 2, 77}, 1, "12a", -1, {-3, 5, 0x4007}, 40, 2);
        rs.TouchPlace(1, 0, 0x10203);
        rs.AddItem(1, 0x10203, {-7, 0, 3, -2});
        rs.TouchCountry(840);
        rs.TouchCountry(0x8001);
    }

    // The sample as the table lays it out, built independently of the store.
    static std::vector<uint8_t> SampleHandBlock() {
        std::vector<uint8_t> b = RsEmptyHandBlock("EU", "CARD-7");
        b[72] = 1;  // kind1Flag = 1 - 0
        b[73] = 4;
        b[74] = 1;
        b[75] = 0;  // kind0Flag = 1 - 1
        b[76] = 7;
        // Kind 0: place 0 = (flag, 301) with one item and its details,
        // place 1 = (0, 300), place 2 empty.
        b[RsPlaceAt(0, 0)] = 0x80;
        RsLe32(b, RsPlaceAt(0, 0) + 1, 301);
        const size_t e = RsEntryAt(0, 0, 0);
        RsLe32(b, e, 9000);
        b[e + 4] = 1;
        b[e + 5] = 2;
        RsLe32(b, e + 6, 77);
        b[e + 10] = 1;
        b[e + 11] = 3;
        RsText(b, e + 12, "12a");
        RsLe32(b, e + 32, -1);
        RsLe16(b, e + 36, 0x4007);  // link word, column, row
        // The cast keeps the two's complement bits, so -3 is stored as 0xFFFD, low byte FD first.
        RsLe16(b, e + 38, static_cast<uint16_t>(-3));
        RsLe16(b, e + 40, 5);
        b[e + 42] = 40;
        b[e + 43] = 2;
        b[RsPlaceAt(0, 1)] = 0;
        RsLe32(b, RsPlaceAt(0, 1) + 1, 300);
        // Kind 1: place 0 = (1, 0x10203) with one item.
        b[RsPlaceAt(1, 0)] = 1;
        RsLe32(b, RsPlaceAt(1, 0) + 1, 0x10203);
        const size_t f = RsEntryAt(1, 0, 0);
        RsLe32(b, f, -7);
        // The byte at f + 4 is left out because the item's second key field is 0, which the empty
        // block already holds.
        b[f + 5] = 3;
        RsLe32(b, f + 6, -2);
        // The code touched last comes first, so 0x8001 stands before 840. The third code keeps its
        // 0xFFFF for empty.
        RsLe16(b, 923, 0x8001);
        RsLe16(b, 925, 840);
        RsSeal(b);
        return b;
    }
};

TEST_F(RecentSearchesTest, SavedBlockMatchesTheLayoutByteForByteInBothRecords) {
    SaveSample();  // the store is gone: its writes are on the files
    const std::vector<uint8_t> hand = SampleHandBlock();
    EXPECT_EQ(RsBlockOf(FileRecord(2)), hand) << RsFirstDifference(RsBlockOf(FileRecord(2)), hand);
    EXPECT_EQ(RsBlockOf(FileRecord(3)), hand) << RsFirstDifference(RsBlockOf(FileRecord(3)), hand);
}

TEST_F(RecentSearchesTest, LoadOfTheSameMapGivesBackEverything) {
    SaveSample();
    auto store = OpenStore();
    RecentSearches rs(store.get());
    ASSERT_TRUE(rs.Load("EU", "CARD-7", 1));
    // A matching load leaves nothing to save, unlike a load for another map, which sets the
    // changed flag.
    EXPECT_FALSE(rs.IsChanged());
    EXPECT_EQ(RsBuilt(rs), SampleHandBlock());
    RecentDetails d;
    ASSERT_TRUE(rs.GetSubEntry(0, 301, {9000, 1, 2, 77}, 0, &d));
    EXPECT_EQ(d.Text(), "12a");
    EXPECT_EQ(d.link, (RecentLink{-3, 5, 0x4007}));
}

// One copy damaged: the other loads and the damaged one is rewritten.
TEST_F(RecentSearchesTest, LoadRepairsADamagedCopyFromTheOther) {
    for (const int damaged : {2, 3}) {
        SCOPED_TRACE(damaged);
        // Without fresh files the second pass would find the sample saved by the first, and the
        // Load inside SaveSample, which is expected to return false, would succeed.
        ResetFiles();
        SaveSample();
        // Offset 500 lies in kind 1, place 0, which starts at 488: 5 bytes of key and id, then
        // byte 7 of entry 0. That is part of the stored -2 and holds 0xFF, so writing 0x5A does
        // change the block and breaks its checksum.
        PatchFile(damaged, kRsAt + 500, {0x5A});
        {
            auto store = OpenStore();
            RecentSearches rs(store.get());
            ASSERT_TRUE(rs.Load("EU", "CARD-7", 1));
            EXPECT_EQ(RsBuilt(rs), SampleHandBlock());
        }
        // Read only after the inner scope has destroyed the store, when the repaired copy is on
        // the file. No Save is called, so the rewrite comes from Load itself.
        EXPECT_EQ(RsBlockOf(FileRecord(damaged)), SampleHandBlock());
    }
}

TEST_F(RecentSearchesTest, BothCopiesDamagedLoadsNothingAndKeepsTheGivenMap) {
    SaveSample();
    // Offset 100 is byte 6 of the first entry's text field, which is zero after "12a", so this
    // patch changes the data under the checksum.
    PatchFile(2, kRsAt + 100, {0x01});
    PatchFile(3, kRsAt + 25, {9});  // a version that is not read
    auto store = OpenStore();
    RecentSearches rs(store.get());
    EXPECT_FALSE(rs.Load("EU", "CARD-7", 1));
    EXPECT_EQ(RsBuilt(rs), [] {
        auto b = RsEmptyHandBlock("EU", "CARD-7");
        RsSeal(b);
        return b;
    }());
}

TEST_F(RecentSearchesTest, ADifferentMapEmptiesTheStoreAndTakesTheNewCodes) {
    struct Case {
        const char* region;
        const char* product;
        bool same;
    };
    // The codes must match exactly: one letter changed in either code, an empty region or a
    // trailing blank each counts as another map.
    const Case cases[] = {
        {"EU", "CARD-7", true},
        {"EV", "CARD-7", false},
        {"EU", "CARD-8", false},
        {"", "CARD-7", false},
        {"EU", "CARD-7 ", false},
    };
    SaveSample();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.region) + "/" + c.product);
        auto store = OpenStore();
        RecentSearches rs(store.get());
        EXPECT_EQ(rs.Load(c.region, c.product, 1), c.same);
        EXPECT_EQ(rs.MapRegion(), c.region);
        EXPECT_EQ(rs.MapProduct(), c.product);
        uint8_t kind = 0;
        uint8_t flag = 0;
        int32_t id = 0;
        uint16_t code = 0;
        EXPECT_EQ(rs.GetPlace(0, &kind, &flag, &id), c.same);
        EXPECT_EQ(rs.GetCountry(0, &code), c.same);
        // After a mismatch the options are back at their empty values too: 255 for the kind 0
        // region, and 0 for the mark that a kind 1 region is set.
        EXPECT_EQ(rs.Kind0Region(), c.same ? 7 : 255);
        EXPECT_EQ(rs.Kind1RegionSet(), c.same ? 1 : 0);
        // The emptied store is saved with the new codes when the form closes.
        EXPECT_EQ(rs.IsChanged(), !c.same);
    }
}

// Longer codes are kept to their first 20 characters, and a load with the
// same long codes matches again.
TEST_F(RecentSearchesTest, LongMapCodesAreCutToTwentyCharacters) {
    const std::string longRegion(30, 'R');
    {
        auto store = OpenStore();
        RecentSearches rs(store.get());
        EXPECT_FALSE(rs.Load(longRegion, "P", 1));
        EXPECT_EQ(rs.MapRegion(), std::string(20, 'R'));
        rs.TouchCountry(5);
        ASSERT_TRUE(rs.Save());
    }
    // Opened after the first store is gone. The 30 characters given here are cut to 20 before they
    // are compared, or they would never match the stored code.
    auto store = OpenStore();
    RecentSearches rs(store.get());
    EXPECT_TRUE(rs.Load(longRegion, "P", 1));
}

// A stored place of a kind other than 0 or 1 reads as empty; a stored text
// length above 20 reads as 20.
TEST_F(RecentSearchesTest, LoadEmptiesForeignPlacesAndCutsLongTexts) {
    std::vector<uint8_t> b = RsEmptyHandBlock("EU", "P");
    // The top bit of the key byte is the flag and the low bits are the kind, so 0x85 is a flagged
    // place of kind 5.
    b[RsPlaceAt(1, 0)] = 0x85;
    RsLe32(b, RsPlaceAt(1, 0) + 1, 12);
    b[RsPlaceAt(0, 0)] = 0;
    RsLe32(b, RsPlaceAt(0, 0) + 1, 13);
    const size_t e = RsEntryAt(0, 0, 0);
    RsLe32(b, e, 1);
    b[e + 10] = 1;
    // The text field is 20 bytes long. Taking the length 200 as it stands would run through the
    // following fields and entries.
    b[e + 11] = 200;
    RsText(b, e + 12, "ABCDEFGHIJKLMNOPQRST");
    RsSeal(b);
    PatchFile(2, kRsAt, b);
    PatchFile(3, kRsAt, b);
    auto store = OpenStore();
    RecentSearches rs(store.get());
    ASSERT_TRUE(rs.Load("EU", "P", 1));
    EXPECT_FALSE(rs.GetPlaceInfo(0, nullptr, nullptr));
    EXPECT_EQ(rs.Place(1, 0).key, 0);
    RecentDetails d;
    ASSERT_TRUE(rs.GetSubEntry(0, 13, {1, 0, 0, 0}, 0, &d));
    EXPECT_EQ(d.Text(), "ABCDEFGHIJKLMNOPQRST");
}

// ---- Move-to-front --------------------------------------------------------

struct RsPlaceTouch {
    uint8_t flag;
    int32_t id;
};
// One sequence of touches and the list it should leave, most recent first.
struct RsPlaceCase {
    const char* name;
    std::vector<RsPlaceTouch> touches;
    std::vector<RsPlaceTouch> expected;  // places 0..2, {0, -1} empty
};

TEST(RecentSearchesMoveToFront, Places) {
    const RsPlaceCase cases[] = {
        {"one", {{0, 1}}, {{0, 1}, {0, -1}, {0, -1}}},
        {"three new", {{0, 1}, {0, 2}, {0, 3}}, {{0, 3}, {0, 2}, {0, 1}}},
        {"fourth drops the oldest", {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, {{0, 4}, {0, 3}, {0, 2}}},
        {"found at 0", {{0, 1}, {0, 2}, {0, 3}, {0, 3}}, {{0, 3}, {0, 2}, {0, 1}}},
        {"found at 1", {{0, 1}, {0, 2}, {0, 3}, {0, 2}}, {{0, 2}, {0, 3}, {0, 1}}},
        {"found at 2", {{0, 1}, {0, 2}, {0, 3}, {0, 1}}, {{0, 1}, {0, 3}, {0, 2}}},
        {"flag makes another place", {{0, 1}, {1, 1}}, {{1, 1}, {0, 1}, {0, -1}}},
        {"flagged found at 1", {{1, -1}, {0, 5}, {1, -1}}, {{1, -1}, {0, 5}, {0, -1}}},
    };
    for (const RsPlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecentSearches rs(nullptr);
        for (const RsPlaceTouch& t : c.touches) {
            EXPECT_TRUE(rs.TouchPlace(0, t.flag, t.id));
            // The same sequence runs on the kind 1 list with ids shifted by 1000, so a touch that
            // landed in the wrong list would show up as a wrong id.
            EXPECT_TRUE(rs.TouchPlace(1, t.flag, t.id + 1000));
        }
        for (int i = 0; i < 3; ++i) {
            const RsPlaceTouch& want = c.expected[static_cast<size_t>(i)];
            // Start values that no expected result has, so the checks below prove that GetPlace
            // writes its outputs for an empty place as well: kind 0, flag 0, id -1.
            uint8_t kind = 9;
            uint8_t flag = 9;
            int32_t id = 0;
            // An id of -1 alone does not make a place empty. With the flag set, as in {1, -1}, it
            // is a filled place.
            const bool filled = want.id != -1 || want.flag != 0;
            EXPECT_EQ(rs.GetPlace(i, &kind, &flag, &id), filled) << i;
            EXPECT_EQ(kind, 0) << i;
            EXPECT_EQ(flag, want.flag) << i;
            EXPECT_EQ(id, want.id) << i;
            uint8_t key = 9;
            EXPECT_EQ(rs.GetPlaceInfo(i, &key, &id), filled) << i;
            if (filled) {
                // GetPlaceInfo returns the key byte as stored, flag in the top bit and kind 1
                // below it, where GetPlace gives the two apart.
                EXPECT_EQ(key, want.flag ? 0x81 : 0x01) << i;
                EXPECT_EQ(id, want.id + 1000) << i;
            }
        }
    }
}

TEST(RecentSearchesMoveToFront, ANewPlaceStartsWithoutItems) {
    RecentSearches rs(nullptr);
    rs.TouchPlace(0, 0, 1);
    rs.AddItem(0, 1, {50, 1, 0, 0});
    rs.TouchPlace(0, 0, 2);
    rs.TouchPlace(0, 0, 3);
    rs.TouchPlace(0, 0, 4);  // place 0 is overwritten, place 1 dropped out
    // Item 50 was added to place 1. As the list shifts, place 4 must not take over entries left in
    // the slot it now occupies.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(rs.GetEntry(0, 4, i, nullptr)) << i;
    EXPECT_FALSE(rs.GetEntry(0, 1, 0, nullptr));  // gone with its place
}

struct RsItemCase {
    const char* name;
    std::vector<int32_t> added;     // item ids added to place 7, in order
    std::vector<int32_t> expected;  // items 0..2, -1 empty
};

TEST(RecentSearchesMoveToFront, Items) {
    const RsItemCase cases[] = {
        {"one", {10}, {10, -1, -1}},
        {"fourth drops the oldest", {10, 11, 12, 13}, {13, 12, 11}},
        {"found at 0", {10, 11, 11}, {11, 10, -1}},
        {"found at 1", {10, 11, 12, 11}, {11, 12, 10}},
        {"found at 2", {10, 11, 12, 10}, {10, 12, 11}},
    };
    for (const RsItemCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecentSearches rs(nullptr);
        rs.TouchPlace(1, 0, 7);
        // Puts the place under test second, so AddItem has to find it by id and cannot simply use
        // the front of the list. For "found at 1" the items go from 12, 11, 10 to 11, 12, 10.
        rs.TouchPlace(1, 0, 8);  // place 7 is now place 1 of the list
        for (const int32_t id : c.added) EXPECT_TRUE(rs.AddItem(1, 7, {id, 1, 2, id * 3}));
        for (int i = 0; i < 3; ++i) {
            RecentItemKey got;
            const int32_t want = c.expected[static_cast<size_t>(i)];
            EXPECT_EQ(rs.GetEntry(1, 7, i, &got), want != -1) << i;
            if (want != -1) {
                EXPECT_EQ(got, (RecentItemKey{want, 1, 2, want * 3})) << i;
            }
        }
        EXPECT_FALSE(rs.GetEntry(1, 8, 0, nullptr));  // the other place has none
    }
}

// A new item takes slot 0 with detailKind 0; the slot's other detail bytes
// stay as they were, and the block keeps them.
TEST(RecentSearchesMoveToFront, ANewItemTakesSlotZeroWithoutDetails) {
    RecentSearches rs(nullptr);
    rs.TouchPlace(0, 0, 1);
    rs.AddItem(0, 1, {10, 0, 0, 0});
    // Puts details into slot 0. The next AddItem moves them to slot 1 along with item 10, while
    // slot 0 keeps a copy of the bytes under the new key.
    ASSERT_TRUE(rs.AddSubEntry(0, {10, 0, 0, 0}, 1, "4b", -1, {1, 2, 3}, 5, 1));
    rs.AddItem(0, 1, {11, 0, 0, 0});
    const RecentSubEntry& fresh = rs.Place(0, 0).entries[0];
    EXPECT_EQ(fresh.key, (RecentItemKey{11, 0, 0, 0}));
    EXPECT_EQ(fresh.details.detailKind, 0);
    EXPECT_EQ(fresh.details.Text(), "4b");
    // The leftover "4b" is not reported, because detailKind 0 marks the entry as having no
    // details.
    EXPECT_FALSE(rs.GetSubEntry(0, 1, {11, 0, 0, 0}, 0, nullptr));
    RecentDetails d;
    ASSERT_TRUE(rs.GetSubEntry(0, 1, {10, 0, 0, 0}, 1, &d));
    EXPECT_EQ(d.Text(), "4b");
}

// The four key fields together make an item; any one differing is another.
TEST(RecentSearchesMoveToFront, ItemsDifferInAnyKeyField) {
    RecentSearches rs(nullptr);
    rs.TouchPlace(0, 0, 1);
    rs.AddItem(0, 1, {5, 0, 0, 0});
    rs.AddItem(0, 1, {5, 1, 0, 0});
    rs.AddItem(0, 1, {5, 1, 1, 0});
    rs.AddItem(0, 1, {5, 1, 1, 1});
    RecentItemKey got;
    // Four distinct keys in three slots push out the first one, {5, 0, 0, 0}, and leave the second
    // in slot 2.
    ASSERT_TRUE(rs.GetEntry(0, 1, 2, &got));
    EXPECT_EQ(got, (RecentItemKey{5, 1, 0, 0}));
}

TEST(RecentSearchesMoveToFront, ItemsOfAnUnknownPlaceGoToTheMostRecentPlace) {
    RecentSearches rs(nullptr);
    rs.TouchPlace(0, 0, 1);
    rs.TouchPlace(0, 0, 2);
    // Place 99 is not listed, so the item goes to place 2 at the front. Only adding falls back
    // like this: GetEntry for 99 still finds nothing.
    rs.AddItem(0, 99, {42, 0, 0, 0});
    EXPECT_TRUE(rs.GetEntry(0, 2, 0, nullptr));
    EXPECT_FALSE(rs.GetEntry(0, 1, 0, nullptr));
    EXPECT_FALSE(rs.GetEntry(0, 99, 0, nullptr));
}

// A flagged place without an id (a whole region) holds items like any
// other; GetEntry does not look items up under id -1.
TEST(RecentSearchesMoveToFront, ItemsOfAPlaceWithoutAnId) {
    RecentSearches rs(nullptr);
    rs.TouchPlace(0, 1, -1);
    rs.TouchPlace(0, 0, 5);
    rs.AddItem(0, -1, {42, 0, 0, 0});
    EXPECT_EQ(rs.Place(0, 1).entries[0].key.itemId, 42);
    EXPECT_FALSE(rs.GetEntry(0, 5, 0, nullptr));
    EXPECT_FALSE(rs.GetEntry(0, -1, 0, nullptr));
    // Touching the place again brings it to the front with its items. AddSubEntry needs that, as
    // it only looks in the most recent place, and GetSubEntry, unlike GetEntry, does accept id -1.
    rs.TouchPlace(0, 1, -1);
    EXPECT_TRUE(rs.AddSubEntry(0, {42, 0, 0, 0}, 1, "3", -1, {}, 0, 0));
    EXPECT_TRUE(rs.GetSubEntry(0, -1, {42, 0, 0, 0}, 0, nullptr));
}

struct RsCodeCase {
    const char* name;
    std::vector<uint16_t> touched;
    // Held as int so that -1 stays apart from the codes, which fill the whole uint16_t range.
    std::vector<int> expected;  // codes 0..2, -1 empty
};

TEST(RecentSearchesMoveToFront, CountryCodes) {
    const RsCodeCase cases[] = {
        {"none", {}, {-1, -1, -1}},
        {"one", {840}, {840, -1, -1}},
        {"fourth drops the oldest", {840, 124, 276, 752}, {752, 276, 124}},
        {"found at 0", {840, 124, 124}, {124, 840, -1}},
        {"found at 1", {840, 124, 276, 124}, {124, 276, 840}},
        {"found at 2", {840, 124, 276, 840}, {840, 276, 124}},
        {"set B category", {0x8003, 3}, {3, 0x8003, -1}},
    };
    for (const RsCodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecentSearches rs(nullptr);
        for (const uint16_t code : c.touched) EXPECT_TRUE(rs.TouchCountry(code));
        for (int i = 0; i < 3; ++i) {
            uint16_t code = 0;
            const int want = c.expected[static_cast<size_t>(i)];
            EXPECT_EQ(rs.GetCountry(i, &code), want != -1) << i;
            if (want != -1) {
                // The top bit is part of the code, so 0x8003 and 3 are two entries and touching
                // one does not move the other.
                EXPECT_EQ(code, want) << i;
            }
        }
    }
}

// ---- Details, options, enabling -------------------------------------------

TEST(RecentSearchesDetails, StoredForAnItemOfTheMostRecentPlaceOnly) {
    RecentSearches rs(nullptr);
    rs.TouchPlace(0, 0, 1);
    rs.AddItem(0, 1, {10, 0, 0, 0});
    rs.TouchPlace(0, 0, 2);
    rs.AddItem(0, 2, {20, 0, 0, 0});
    const RecentLink link{1, 2, 3};
    // Item 10 belongs to place 1, which is no longer the most recent.
    EXPECT_FALSE(rs.AddSubEntry(0, {10, 0, 0, 0}, 1, "7", -1, link, 0, 1));
    // Without details an item has no sub-entry.
    EXPECT_FALSE(rs.GetSubEntry(0, 2, {20, 0, 0, 0}, 0, nullptr));
    EXPECT_TRUE(rs.AddSubEntry(0, {20, 0, 0, 0}, 2, "", 555, link, 30, 2));
    RecentDetails d;
    d.text.fill('x');
    ASSERT_TRUE(rs.GetSubEntry(0, 2, {20, 0, 0, 0}, 0, &d));
    EXPECT_EQ(d.detailKind, 2);
    EXPECT_EQ(d.textLen, 0);
    EXPECT_EQ(d.detailValue, 555);
    EXPECT_EQ(d.link, link);
    EXPECT_EQ(d.detailByte1, 30);
    EXPECT_EQ(d.detailByte2, 2);
    EXPECT_FALSE(rs.GetSubEntry(0, 2, {20, 1, 0, 0}, 0, &d));  // another key
    EXPECT_FALSE(rs.GetSubEntry(0, 2, {20, 0, 0, 0}, 1, &d));  // another slot
    // Moving the item to the front again forgets its details.
    rs.AddItem(0, 2, {21, 0, 0, 0});
    // Item 20 is still listed in slot 1, so it moves to the front together with its details.
    rs.AddItem(0, 2, {20, 0, 0, 0});
    EXPECT_TRUE(rs.GetSubEntry(0, 2, {20, 0, 0, 0}, 0, &d));
    // Three more items push 20 out: the list goes 22, 20, 21, then 23, 22, 20, then 24, 23, 22.
    // Added again, 20 is a new item and starts without details.
    rs.AddItem(0, 2, {22, 0, 0, 0});
    rs.AddItem(0, 2, {23, 0, 0, 0});
    rs.AddItem(0, 2, {24, 0, 0, 0});
    rs.AddItem(0, 2, {20, 0, 0, 0});
    EXPECT_FALSE(rs.GetSubEntry(0, 2, {20, 0, 0, 0}, 0, &d));
}

TEST(RecentSearchesDetails, TextIsCutToTwentyBytesOnACharacterBoundary) {
    struct Case {
        std::string text;
        std::string stored;
    };
    const Case cases[] = {
        {"12", "12"},
        {std::string(20, '9'), std::string(20, '9')},
        {std::string(25, '9'), std::string(20, '9')},
        // A two-byte character across the limit is left out whole.
        {std::string(19, 'a') + "\xC3\xA9" + "b", std::string(19, 'a')},
        {std::string(18, 'a') + "\xC3\xA9" + "b", std::string(18, 'a') + "\xC3\xA9"},
        // A four-byte character starting at 18.
        {std::string(18, 'a') + "\xF0\x9F\x8F\xA0", std::string(18, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        RecentSearches rs(nullptr);
        rs.TouchPlace(0, 0, 1);
        rs.AddItem(0, 1, {10, 0, 0, 0});
        ASSERT_TRUE(rs.AddSubEntry(0, {10, 0, 0, 0}, 1, c.text, -1, {}, 0, 0));
        RecentDetails d;
        ASSERT_TRUE(rs.GetSubEntry(0, 1, {10, 0, 0, 0}, 0, &d));
        EXPECT_EQ(d.Text(), c.stored);
        // The bytes after the text must be zero, since the whole 20-byte field goes into the block
        // and is compared there byte by byte.
        EXPECT_EQ(std::string(d.text.data() + d.textLen, 20 - d.textLen),
                  std::string(20 - d.textLen, '\0'));
    }
}

TEST(RecentSearchesOptions, BothSetsWithAndWithoutARegion) {
    struct Case {
        uint8_t set;
        uint8_t flag;
        uint8_t region;
        uint8_t kind1Flag, kind1Region, kind1RegionSet, kind0Flag, kind0Region;
    };
    // The flag is stored inverted, as 1 - flag. Region 255 means none: set 0 stores the 255
    // itself, while set 1 stores region 0 with kind1RegionSet 0. That mark is what tells it from a
    // real region 0, as in the {2, 0, 0} case.
    const Case cases[] = {
        {1, 0, 255, 1, 0, 0, 0, 255},
        {1, 1, 255, 0, 0, 0, 0, 255},
        {1, 0, 3, 1, 3, 1, 0, 255},
        {2, 0, 0, 1, 0, 1, 0, 255},  // any set but 0 is set 1
        {0, 0, 255, 0, 0, 0, 1, 255},
        {0, 1, 255, 0, 0, 0, 0, 255},
        {0, 0, 20, 0, 0, 0, 1, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.set} << "/" << int{c.flag} << "/" << int{c.region});
        RecentSearches rs(nullptr);
        EXPECT_FALSE(rs.IsChanged());
        EXPECT_TRUE(rs.SetOptions(c.set, c.flag, c.region));
        EXPECT_TRUE(rs.IsChanged());
        EXPECT_EQ(rs.Kind1Flag(), c.kind1Flag);
        EXPECT_EQ(rs.Kind1Region(), c.kind1Region);
        EXPECT_EQ(rs.Kind1RegionSet(), c.kind1RegionSet);
        EXPECT_EQ(rs.Kind0Flag(), c.kind0Flag);
        EXPECT_EQ(rs.Kind0Region(), c.kind0Region);
    }
}

TEST_F(RecentSearchesTest, ANotEnabledStoreAnswersNoCodes) {
    SaveSample();
    for (const uint8_t enabled : {0, 1}) {
        auto store = OpenStore();
        RecentSearches rs(store.get());
        ASSERT_TRUE(rs.Load("EU", "CARD-7", enabled));
        uint16_t code = 0;
        EXPECT_EQ(rs.GetCountry(0, &code), enabled != 0);
        // With enabled 0 even a code touched after the load is not given back, so the switch acts
        // on reading and not just on what was loaded.
        rs.TouchCountry(276);
        EXPECT_EQ(rs.GetCountry(0, &code), enabled != 0);
        uint8_t kind = 0;
        uint8_t flag = 0;
        int32_t id = 0;
        EXPECT_TRUE(rs.GetPlace(0, &kind, &flag, &id));  // places stay
    }
}

TEST(RecentSearchesState, SaveClearsTheChangedFlagEvenWithoutFiles) {
    RecentSearches rs(nullptr);
    rs.TouchCountry(1);
    EXPECT_TRUE(rs.IsChanged());
    // The flag is cleared although Save fails, so the return value is the only sign that nothing
    // was written.
    EXPECT_FALSE(rs.Save());
    EXPECT_FALSE(rs.IsChanged());
}

// A store that was never loaded holds nothing: no place id 0, no code 0.
TEST(RecentSearchesState, ANewStoreIsEmpty) {
    RecentSearches rs(nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(rs.GetPlace(i, nullptr, nullptr, nullptr)) << i;
        EXPECT_FALSE(rs.GetPlaceInfo(i, nullptr, nullptr)) << i;
        EXPECT_FALSE(rs.GetCountry(i, nullptr)) << i;
    }
    EXPECT_EQ(rs.Kind0Region(), 255);
    // An empty place must not answer to id 0, which it would if its id were simply zeroed instead
    // of set to -1.
    EXPECT_FALSE(rs.GetEntry(0, 0, 0, nullptr));
}

// Kinds other than 0 and 1 have no list: refused, nothing else touched.
TEST(RecentSearchesState, UnknownKindsAreRefused) {
    auto rs = std::make_unique<RecentSearches>(nullptr);
    rs->TouchCountry(840);
    // The block holds the lists, options and codes, so comparing it before and after shows that a
    // refused call changed none of them. The touched code gives it some content to lose.
    const std::vector<uint8_t> before = RsBuilt(*rs);
    EXPECT_FALSE(rs->TouchPlace(2, 0, 5));
    EXPECT_FALSE(rs->TouchPlace(0x7F, 1, 5));
    EXPECT_FALSE(rs->AddItem(3, 5, {1, 0, 0, 0}));
    EXPECT_FALSE(rs->AddSubEntry(2, {1, 0, 0, 0}, 1, "1", -1, {}, 0, 0));
    EXPECT_FALSE(rs->GetEntry(2, 5, 0, nullptr));
    EXPECT_FALSE(rs->GetSubEntry(2, 5, {1, 0, 0, 0}, 0, nullptr));
    EXPECT_EQ(RsBuilt(*rs), before);
}

TEST(RecentSearchesState, RowsOutsideTheListsAnswerNothing) {
    RecentSearches rs(nullptr);
    // The lists are given content first, and rows just outside 0..2 as well as one far beyond are
    // then asked for.
    rs.TouchPlace(0, 0, 1);
    rs.TouchPlace(1, 0, 1);
    rs.AddItem(0, 1, {1, 0, 0, 0});
    rs.AddSubEntry(0, {1, 0, 0, 0}, 1, "1", -1, {}, 0, 0);
    rs.TouchCountry(1);
    for (const int i : {-1, 3, 70}) {
        EXPECT_FALSE(rs.GetPlace(i, nullptr, nullptr, nullptr)) << i;
        EXPECT_FALSE(rs.GetPlaceInfo(i, nullptr, nullptr)) << i;
        EXPECT_FALSE(rs.GetCountry(i, nullptr)) << i;
        EXPECT_FALSE(rs.GetEntry(0, 1, i, nullptr)) << i;
        EXPECT_FALSE(rs.GetSubEntry(0, 1, {1, 0, 0, 0}, i, nullptr)) << i;
    }
}

}  // namespace
}  // namespace nav
