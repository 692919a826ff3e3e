// The favourites store over real save files whose blocks the tests write
// byte by byte from the block layouts: loading with repair, the older
// single block's conversion, the save of both blocks in one write, the
// sorted insert's numbering, and the painter on a real frame and view
// transform with a painter that records what it is asked to draw (also
// on a render thread of its own while the list changes).
#include "nav/screens/destination/favourite_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/render/view_transform.h"
#include "nav/userdata/user_data_store.h"
#include "store_block_writer.h"
#include "store_fixture.h"
#include "test_styles.h"

namespace nav {
namespace {
namespace favourite_mgr_test {

using Block = test::StoreBlock;

constexpr size_t kMemoAt = 0x6000;
constexpr size_t kSettingsAt = 0x2000;
constexpr size_t kSettingsSize = 0x4000;  // up to the memo block

struct MemoSpec {
    uint8_t kind = 0;
    int32_t lon = 0;  // degrees x 1,000,000
    int32_t lat = 0;
    std::u16string name;
    uint8_t nameFlag = 0;  // bit 7 of the stored length
    std::string house;
    uint8_t side = 0;
};

struct PlaceSpec {
    uint8_t valid = 0;
    int32_t lon = 0;
    int32_t lat = 0;
    std::u16string name;
    uint8_t options[3] = {0, 0, 0};
    uint8_t avoid = 0;
    uint8_t side = 0;
    std::string house;
};

const MemoSpec kCafe{3, 1523450, 42507890, u"Caf\u00e9", 0, "12b", 1};
const MemoSpec kMill{0, -1000, 42400010, u"Mill", 0, "", 2};
const MemoSpec kBridge{39, 1600000, 42550000, u"Bridge", 0, "7", 3};
const PlaceSpec kHomePlace{1, 1520000, 42500000, u"Home", {1, 2, 3}, 0x40, 2, "5a"};
const PlaceSpec kOfficePlace{1, 1530010, 42510020, u"Works", {0, 1, 0}, 0x00, 1, ""};

// Memo block, record offset 0x6000: count at 26, entries from 30; 92-byte
// entries (91 for versions 2 to 4, without the road side at 91).
Block MemoBlock(const std::vector<MemoSpec>& memos, uint8_t version = 10, uint8_t byte24 = 1, int count = -1) {
    Block g(16384);
    g.head("NORVELPOSITION MEMO", byte24, version);
    const size_t size = version <= 4 ? 91 : 92;
    g.u8(26, static_cast<uint8_t>(count >= 0 ? count : static_cast<int>(memos.size())));
    for (size_t i = 0; i < memos.size(); ++i) {
        const MemoSpec& m = memos[i];
        const size_t p = 30 + size * i;
        g.u8(p, m.kind);
        g.i32(p + 1, m.lon);
        g.i32(p + 5, m.lat);
        g.u8(p + 9, static_cast<uint8_t>(m.name.size() | m.nameFlag));
        g.units(p + 10, m.name);
        g.u8(p + 70, static_cast<uint8_t>(m.house.size()));
        g.bytes(p + 71, m.house);
        if (size == 92) g.u8(p + 91, m.side);
    }
    g.seal();
    return g;
}

// A place entry from `at`: valid, longitude (1), latitude (5), name length
// (9), name (10..69), route options (70..72), avoid byte (73), road side
// (74); the current block adds the house number's length (75) and bytes.
void PutPlace(Block& g, size_t at, const PlaceSpec& f, bool withHouse) {
    g.u8(at, f.valid);
    g.i32(at + 1, f.lon);
    g.i32(at + 5, f.lat);
    g.u8(at + 9, static_cast<uint8_t>(f.name.size()));
    g.units(at + 10, f.name);
    for (size_t k = 0; k < 3; ++k) g.u8(at + 70 + k, f.options[k]);
    g.u8(at + 73, f.avoid);
    g.u8(at + 74, f.side);
    if (withHouse) {
        g.u8(at + 75, static_cast<uint8_t>(f.house.size()));
        g.bytes(at + 76, f.house);
    }
}

// Home/office block, record offset 0: home at 30, office at 126.
Block PlaceBlock(const PlaceSpec& home, const PlaceSpec& office, uint8_t version = 10, uint8_t byte24 = 1) {
    Block g(8192);
    g.head("NORVEL HOME OFFICE ", byte24, version);
    PutPlace(g, 30, home, true);
    PutPlace(g, 126, office, true);
    g.seal();
    return g;
}

// The older single block at record offset 0: memos from 30 in 92-byte
// steps (their first 70 bytes), home at 8040, office at 8115.
Block OldBlock(const std::vector<MemoSpec>& memos, const PlaceSpec& home, const PlaceSpec& office, int count = -1) {
    Block g(8192);
    g.head("NORVELPOSITION MEMO", 1, 1);
    g.u8(26, static_cast<uint8_t>(count >= 0 ? count : static_cast<int>(memos.size())));
    for (size_t i = 0; i < memos.size(); ++i) {
        const MemoSpec& m = memos[i];
        const size_t p = 30 + 92 * i;
        g.u8(p, m.kind);
        g.i32(p + 1, m.lon);
        g.i32(p + 5, m.lat);
        g.u8(p + 9, static_cast<uint8_t>(m.name.size()));
        g.units(p + 10, m.name);
        // Bytes the older form does not read.
        g.u8(p + 70, 9);
        g.u8(p + 91, 9);
    }
    PutPlace(g, 8040, home, false);
    PutPlace(g, 8115, office, false);
    g.seal();
    return g;
}

Block Damaged(Block g) {
    g.b[100] ^= 0x55;  // the CRC no longer matches
    return g;
}

std::vector<uint8_t> SettingsPattern(uint8_t seed) {
    std::vector<uint8_t> v(kSettingsSize);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(seed + i * 13);
    return v;
}

std::vector<std::u16string> Names(const FavouriteMgr& m) {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < m.GetMemoCount(); ++i) out.emplace_back(m.GetMemo(i)->name.View());
    return out;
}

std::pair<int32_t, int32_t> XY(PixelPoint p) { return {p.x, p.y}; }

PosMemo Memo(std::u16string_view name, MapPoint at = {}, uint8_t kind = 0) {
    PosMemo m;
    m.kind = kind;
    m.position = at;
    SetShortName(&m.name, name.data(), static_cast<uint32_t>(name.size()), 0);
    return m;
}

FavPlace Place(std::u16string_view name, MapPoint at) {
    FavPlace f;
    f.valid = 1;
    f.position = at;
    SetShortName(&f.name, name.data(), static_cast<uint32_t>(name.size()), 0);
    return f;
}

// ---- The store ---------------------------------------------------------------

class FavouriteStoreTest : public test::StoreFixture {
protected:
    void TearDown() override {
        store_.reset();
        StoreFixture::TearDown();
    }
    void PutBoth(size_t offset, const Block& g) const {
        PatchFile(0, offset, g.b);
        PatchFile(1, offset, g.b);
    }
    UserDataStore& OpenStore() {
        store_.reset();
        store_ = std::make_unique<UserDataStore>();
        EXPECT_TRUE(store_->Open(test::kExtPath, test::kBextPath));
        return *store_;
    }
    // Queued writes (the loads' repairs) reach the files.
    void CloseStore() { store_.reset(); }
    std::vector<uint8_t> FileBytes(int record, size_t offset, size_t size) const {
        const std::vector<uint8_t> r = FileRecord(record);
        const auto from = r.begin() + static_cast<std::ptrdiff_t>(offset);
        return {from, from + static_cast<std::ptrdiff_t>(size)};
    }
    int FileVersion(int record, const BlockPlace& place) const {
        const std::vector<uint8_t> b = FileBytes(record, place.offset, place.size);
        static constexpr uint8_t kNone[] = {0};
        return CheckBlockFrame(b, place.tag, BlockVersions{kBlockVersion, kNone});
    }

    std::unique_ptr<UserDataStore> store_;
};

// Blocks this program wrote come back byte for byte: positions to the
// nearest unit and back, house numbers, road sides, the memo order as
// stored; the settings block between them is carried along untouched and
// record 1 becomes an exact copy of record 0.
TEST_F(FavouriteStoreTest, Version10BlocksRoundTripByteForByte) {
    const Block places = PlaceBlock(kHomePlace, kOfficePlace);
    const Block memos = MemoBlock({kMill, kCafe, kBridge});  // not in name order: kept as stored
    PutBoth(0, places);
    PutBoth(kMemoAt, memos);
    PatchFile(0, kSettingsAt, SettingsPattern(7));
    PatchFile(1, kSettingsAt, SettingsPattern(99));
    {
        FavouriteMgr mgr(&OpenStore());
        ASSERT_EQ(mgr.Init(nullptr, 40, 40, 0x0000, 0xFFFF), 1);
        EXPECT_EQ(Names(mgr), (std::vector<std::u16string>{u"Mill", u"Caf\u00e9", u"Bridge"}));
        const PosMemo& cafe = *mgr.GetMemo(1);
        EXPECT_EQ(cafe.kind, 3);
        EXPECT_EQ(cafe.position, (MapPoint{152345, 4250789}));
        EXPECT_EQ(cafe.HouseNumber(), "12b");
        EXPECT_EQ(cafe.roadSide, 1);
        EXPECT_EQ(mgr.GetMemo(0)->position, (MapPoint{-100, 4240001}));
        FavPlace home;
        mgr.GetHome(&home);
        EXPECT_EQ(home.valid, 1);
        EXPECT_EQ(home.name.View(), u"Home");
        EXPECT_EQ(home.routeOptions, (std::array<uint8_t, 3>{1, 2, 3}));
        EXPECT_EQ(home.avoidByte, 0x40);
        EXPECT_EQ(home.roadSide, 2);
        EXPECT_EQ(home.HouseNumber(), "5a");
        // Both blocks loaded: the start wrote nothing.
        EXPECT_EQ(FileBytes(1, kSettingsAt, kSettingsSize), SettingsPattern(99));
        ASSERT_EQ(mgr.Save(), 1);
    }
    CloseStore();
    EXPECT_EQ(FileBytes(0, 0, 8192), places.b);
    EXPECT_EQ(FileBytes(0, kMemoAt, 16384), memos.b);
    EXPECT_EQ(FileBytes(0, kSettingsAt, kSettingsSize), SettingsPattern(7));
    EXPECT_EQ(FileRecord(1), FileRecord(0));
}

// Memo blocks of versions 2 to 9 (byte 24 then unexamined) and home/office
// blocks of 3 to 9 are read; versions 2 to 4 have 91-byte entries and no
// road side.
TEST_F(FavouriteStoreTest, OlderBlockVersionsAreReadByTheirOwnRules) {
    struct Case {
        bool memoBlock;
        uint8_t byte24;
        uint8_t version;
        bool accepted;
    };
    const Case cases[] = {
        {true, 0, 2, true},   {true, 1, 4, true},   {true, 7, 5, true},   {true, 1, 9, true},
        {true, 1, 10, true},  {true, 0, 10, false}, {true, 1, 1, false},  {true, 1, 11, false},
        {false, 1, 2, false}, {false, 0, 3, true},  {false, 1, 9, true},  {false, 1, 10, true},
        {false, 2, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.memoBlock ? "memo" : "home/office") << " byte24=" << int(c.byte24)
                                        << " version=" << int(c.version));
        ResetFiles();
        if (c.memoBlock) {
            PutBoth(kMemoAt, MemoBlock({kCafe, kMill}, c.version, c.byte24));
        } else {
            PutBoth(0, PlaceBlock(kHomePlace, kOfficePlace, c.version, c.byte24));
        }
        FavouriteMgr mgr(&OpenStore());
        if (!c.memoBlock) {
            EXPECT_EQ(mgr.LoadHomeOffice(), c.accepted ? 1 : 0);
            FavPlace office;
            mgr.GetOffice(&office);
            EXPECT_EQ(office.name.View(), c.accepted ? u"Works" : u"");
            continue;
        }
        EXPECT_EQ(mgr.LoadMemos(), c.accepted ? 1 : 0);
        if (!c.accepted) {
            EXPECT_EQ(mgr.GetMemoCount(), 0);
            continue;
        }
        ASSERT_EQ(Names(mgr), (std::vector<std::u16string>{u"Caf\u00e9", u"Mill"}));
        const bool shortEntries = c.version <= 4;
        EXPECT_EQ(mgr.GetMemo(1)->position, (MapPoint{-100, 4240001}));
        EXPECT_EQ(mgr.GetMemo(0)->HouseNumber(), "12b");
        EXPECT_EQ(mgr.GetMemo(0)->roadSide, shortEntries ? 0 : 1);
        EXPECT_EQ(mgr.GetMemo(1)->roadSide, shortEntries ? 0 : 2);
    }
}

// A store holding only the older single block: its memos in their stored
// order (a name of 30 units was not a name there and is skipped), home and
// office with their options and side, no house numbers; afterwards offset
// 0 holds the home/office block and 0x6000 the memo block, in both records.
TEST_F(FavouriteStoreTest, OlderSingleBlockIsConvertedOnTheFirstStart) {
    const MemoSpec tooLong{1, 10, 20, std::u16string(30, u'x'), 0, "", 0};
    PutBoth(0, OldBlock({kMill, tooLong, kCafe}, kHomePlace, kOfficePlace));
    {
        FavouriteMgr mgr(&OpenStore());
        ASSERT_EQ(mgr.Init(nullptr, 40, 40, 0x0000, 0xFFFF), 1);
        ASSERT_EQ(Names(mgr), (std::vector<std::u16string>{u"Mill", u"Caf\u00e9"}));
        EXPECT_EQ(mgr.GetMemo(1)->kind, 3);
        EXPECT_EQ(mgr.GetMemo(1)->position, (MapPoint{152345, 4250789}));
        EXPECT_EQ(mgr.GetMemo(1)->houseNumberLen, 0);
        EXPECT_EQ(mgr.GetMemo(1)->roadSide, 0);
        FavPlace home, office;
        mgr.GetHome(&home);
        mgr.GetOffice(&office);
        EXPECT_EQ(home.valid, 1);
        EXPECT_EQ(home.name.View(), u"Home");
        EXPECT_EQ(home.position, (MapPoint{152000, 4250000}));
        EXPECT_EQ(home.routeOptions, (std::array<uint8_t, 3>{1, 2, 3}));
        EXPECT_EQ(home.avoidByte, 0x40);
        EXPECT_EQ(home.roadSide, 2);
        EXPECT_EQ(home.houseNumberLen, 0);
        EXPECT_EQ(office.name.View(), u"Works");
        EXPECT_EQ(office.roadSide, 1);
    }
    CloseStore();
    for (int record = 0; record < 2; ++record) {
        EXPECT_EQ(FileVersion(record, kHomeOfficeBlock), 10);
        EXPECT_EQ(FileVersion(record, kPositionMemoBlock), 10);
        EXPECT_EQ(FileBytes(record, kMemoAt + 26, 1)[0], 2);
    }

    // More memos than fit before its home entry: not a block to read.
    ResetFiles();
    PutBoth(0, OldBlock({kMill}, kHomePlace, kOfficePlace, 88));
    FavouriteMgr mgr(&OpenStore());
    EXPECT_EQ(mgr.LoadOldMemos(), 0);
    mgr.Init(nullptr, 40, 40, 0x0000, 0xFFFF);
    FavPlace home;
    mgr.GetHome(&home);
    EXPECT_EQ(mgr.GetMemoCount(), 0);
    EXPECT_EQ(home.valid, 0);
}

// Record 0 damaged, record 1 intact: the data comes from record 1 and
// record 0 is repaired block by block (its own settings bytes stay).
TEST_F(FavouriteStoreTest, DamagedRecord0IsRepairedFromRecord1BlockByBlock) {
    const Block places = PlaceBlock(kHomePlace, kOfficePlace);
    const Block memos = MemoBlock({kCafe, kBridge});
    PatchFile(1, 0, places.b);
    PatchFile(1, kMemoAt, memos.b);
    PatchFile(0, 0, Damaged(places).b);
    PatchFile(0, kMemoAt, Damaged(memos).b);
    PatchFile(0, kSettingsAt, SettingsPattern(3));
    PatchFile(1, kSettingsAt, SettingsPattern(4));
    {
        FavouriteMgr mgr(&OpenStore());
        ASSERT_EQ(mgr.Init(nullptr, 40, 40, 0x0000, 0xFFFF), 1);
        EXPECT_EQ(Names(mgr), (std::vector<std::u16string>{u"Caf\u00e9", u"Bridge"}));
        FavPlace home;
        mgr.GetHome(&home);
        EXPECT_EQ(home.name.View(), u"Home");
    }
    CloseStore();
    EXPECT_EQ(FileBytes(0, 0, 8192), places.b);
    EXPECT_EQ(FileBytes(0, kMemoAt, 16384), memos.b);
    EXPECT_EQ(FileBytes(0, kSettingsAt, kSettingsSize), SettingsPattern(3));
    EXPECT_EQ(FileBytes(1, kSettingsAt, kSettingsSize), SettingsPattern(4));
}

TEST_F(FavouriteStoreTest, FirstStartWritesBothEmptyBlocks) {
    {
        FavouriteMgr mgr(&OpenStore());
        ASSERT_EQ(mgr.Init(nullptr, 40, 40, 0x0000, 0xFFFF), 1);
        FavPlace home, office;
        mgr.GetHome(&home);
        mgr.GetOffice(&office);
        EXPECT_EQ(home.valid, 0);
        EXPECT_EQ(office.valid, 0);
        EXPECT_EQ(mgr.GetMemoCount(), 0);
    }
    CloseStore();
    for (int record = 0; record < 2; ++record) {
        EXPECT_EQ(FileVersion(record, kHomeOfficeBlock), 10);
        EXPECT_EQ(FileVersion(record, kPositionMemoBlock), 10);
        EXPECT_EQ(FileBytes(record, kSettingsAt, kSettingsSize), std::vector<uint8_t>(kSettingsSize, 0xFF));
    }
}

// Each block is loaded on its own; the older block fills only what the
// current ones did not give, and the start's save writes the block that
// did load as it was.
TEST_F(FavouriteStoreTest, StartReplacesOnlyTheBlockThatFailed) {
    struct Case {
        const char* what;
        Block atZero;
        Block memoBlock;
        std::vector<std::u16string> memos;
        std::u16string home;
        bool placesKept;  // offset 0 comes back byte for byte
        bool memosKept;
    };
    const Case cases[] = {
        {"memo block bad in both copies", PlaceBlock(kHomePlace, kOfficePlace), Damaged(MemoBlock({kCafe})), {},
         u"Home", true, false},
        {"home/office block bad in both copies", Damaged(PlaceBlock(kHomePlace, kOfficePlace)),
         MemoBlock({kCafe, kMill}), {u"Caf\u00e9", u"Mill"}, u"", false, true},
        {"older block beside a current memo block", OldBlock({kBridge}, kHomePlace, kOfficePlace),
         MemoBlock({kCafe}), {u"Caf\u00e9"}, u"Home", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFiles();
        PutBoth(0, c.atZero);
        PutBoth(kMemoAt, c.memoBlock);
        {
            FavouriteMgr mgr(&OpenStore());
            ASSERT_EQ(mgr.Init(nullptr, 40, 40, 0x0000, 0xFFFF), 1);
            EXPECT_EQ(Names(mgr), c.memos);
            FavPlace home;
            mgr.GetHome(&home);
            EXPECT_EQ(home.name.View(), c.home);
        }
        CloseStore();
        EXPECT_EQ(FileVersion(0, kHomeOfficeBlock), 10);
        EXPECT_EQ(FileVersion(0, kPositionMemoBlock), 10);
        if (c.placesKept) {
            EXPECT_EQ(FileBytes(0, 0, 8192), c.atZero.b);
        }
        if (c.memosKept) {
            EXPECT_EQ(FileBytes(0, kMemoAt, 16384), c.memoBlock.b);
        }
        EXPECT_EQ(FileRecord(1), FileRecord(0));
    }
}

// The flag bit of a name is the owner's in memory only; a name or house
// number too long for its slots is cut when it is kept.
TEST_F(FavouriteStoreTest, NameFlagIsNotStored) {
    MemoSpec flagged = kCafe;
    flagged.nameFlag = 0x80;
    PutBoth(kMemoAt, MemoBlock({flagged}));
    PutBoth(0, PlaceBlock(kHomePlace, kOfficePlace));
    FavouriteMgr mgr(&OpenStore());
    ASSERT_EQ(mgr.Init(nullptr, 40, 40, 0x0000, 0xFFFF), 1);
    EXPECT_FALSE(mgr.GetMemo(0)->name.Flag());

    PosMemo m = Memo(u"Flagged", {5, 5});
    m.name.lengthByte |= ShortName::kFlagBit;
    ASSERT_EQ(mgr.AddMemo(m, false), 1);
    EXPECT_TRUE(mgr.GetMemo(1)->name.Flag());
    FavPlace home = Place(u"Home", {1, 1});
    home.name.lengthByte |= ShortName::kFlagBit;
    mgr.SetHome(home);
    ASSERT_EQ(mgr.Save(), 1);
    const std::vector<uint8_t> record = FileBytes(0, 0, 0x10000);
    EXPECT_EQ(record[30 + 9], 4);
    EXPECT_EQ(record[kMemoAt + 30 + 92 + 9], 7);

    FavouriteMgr again(store_.get());
    ASSERT_EQ(again.LoadMemos(), 1);
    ASSERT_EQ(again.LoadHomeOffice(), 1);
    EXPECT_FALSE(again.GetMemo(1)->name.Flag());
    FavPlace back;
    again.GetHome(&back);
    EXPECT_FALSE(back.name.Flag());
    EXPECT_EQ(back.name.View(), u"Home");
}

// 150 memos at most: the 151st is refused and nothing changes; a stored
// count above 150 is read as 150.
TEST_F(FavouriteStoreTest, HundredAndFiftyMemosAtMost) {
    FavouriteMgr mgr(&OpenStore());
    for (int i = 0; i < FavouriteMgr::kMaxMemos; ++i) {
        ASSERT_EQ(mgr.AddMemo(Memo(u"M", {i, i}), i % 2 == 0), 1) << i;
    }
    const std::vector<std::u16string> before = Names(mgr);
    EXPECT_EQ(mgr.AddMemo(Memo(u"A"), true), 0);
    EXPECT_EQ(mgr.AddMemo(Memo(u"A"), false), 0);
    EXPECT_EQ(Names(mgr), before);
    ASSERT_EQ(mgr.Save(), 1);
    EXPECT_EQ(FileBytes(0, kMemoAt + 26, 1)[0], 150);

    CloseStore();
    std::vector<MemoSpec> many(150, kMill);
    PutBoth(kMemoAt, MemoBlock(many, 10, 1, 200));
    FavouriteMgr reread(&OpenStore());
    ASSERT_EQ(reread.LoadMemos(), 1);
    EXPECT_EQ(reread.GetMemoCount(), 150);
}

// ---- The memo list -------------------------------------------------------------

// The sorted insert: by code unit, a run of names that begin with the new
// one numbers it past the highest number behind them and puts it after
// the run; a name too long for its number loses characters, not the
// number (and never half of a character).
TEST(FavouriteListTest, SortedInsertOrdersAndNumbers) {
    const std::u16string x30 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
    // 26 letters, a pair of surrogates (one character) and two more: the
    // cut for "001" would fall inside the pair.
    const std::u16string pair30 = std::u16string(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ") + u"\U0001F3E0" + u"ab";
    struct Case {
        std::vector<std::u16string> listed;  // appended as they stand
        std::u16string added;
        std::vector<std::u16string> expected;
    };
    const Case cases[] = {
        {{}, u"Home", {u"Home"}},
        {{u"Home"}, u"Home", {u"Home", u"Home001"}},
        {{u"Home", u"Home001"}, u"Home", {u"Home", u"Home001", u"Home002"}},
        {{u"Home", u"Homestead"}, u"Home", {u"Home", u"Homestead", u"Home001"}},
        {{u"Home", u"Home001", u"Homestead"}, u"Home", {u"Home", u"Home001", u"Homestead", u"Home002"}},
        {{u"Home", u"Home007", u"Home003"}, u"Home", {u"Home", u"Home007", u"Home003", u"Home008"}},
        {{u"Home"}, u"Ho", {u"Home", u"Ho001"}},
        {{u"Alpha", u"Gamma"}, u"Beta", {u"Alpha", u"Beta", u"Gamma"}},
        {{u"Alpha", u"Gamma"}, u"Zulu", {u"Alpha", u"Gamma", u"Zulu"}},
        {{u"Alpha", u"Gamma"}, u"Al", {u"Alpha", u"Al001", u"Gamma"}},
        {{u"home"}, u"Home", {u"Home", u"home"}},
        {{u"Home 41"}, u"Home", {u"Home 41", u"Home042"}},
        {{x30}, x30, {x30, u"ABCDEFGHIJKLMNOPQRSTUVWXYZa001"}},
        {{x30, u"ABCDEFGHIJKLMNOPQRSTUVWXYZa001"}, x30,
         {x30, u"ABCDEFGHIJKLMNOPQRSTUVWXYZa002", u"ABCDEFGHIJKLMNOPQRSTUVWXYZa001"}},
        {{pair30}, pair30, {pair30, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.expected));
        FavouriteMgr mgr;
        for (const std::u16string& n : c.listed) ASSERT_EQ(mgr.AddMemo(Memo(n), false), 1);
        PosMemo added = Memo(c.added, {7, 8}, 5);
        added.roadSide = 2;
        added.houseNumberLen = 2;
        std::memcpy(added.houseNumber.data(), "9c", 2);
        ASSERT_EQ(mgr.AddMemo(added, true), 1);
        EXPECT_EQ(Names(mgr), c.expected);
        // The memo keeps everything but its name.
        for (int32_t i = 0; i < mgr.GetMemoCount(); ++i) {
            const PosMemo& m = *mgr.GetMemo(i);
            if (m.position != MapPoint{7, 8}) continue;
            EXPECT_EQ(m.kind, 5);
            EXPECT_EQ(m.roadSide, 2);
            EXPECT_EQ(m.HouseNumber(), "9c");
        }
    }
}

// A new name moves a memo to its place in name order; a memo replaced by
// one at another position keeps its place.
TEST(FavouriteListTest, ReplaceMovesARenamedMemoAndKeepsAMovedOne) {
    FavouriteMgr mgr;
    const std::pair<const char16_t*, int32_t> first[] = {{u"Alpha", 1}, {u"Beta", 2}, {u"Gamma", 3}};
    for (const auto& [name, x] : first) ASSERT_EQ(mgr.AddMemo(Memo(name, {x, x}), true), 1);
    ASSERT_EQ(mgr.ReplaceMemo(0, Memo(u"Zeta", {1, 1})), 1);
    EXPECT_EQ(Names(mgr), (std::vector<std::u16string>{u"Beta", u"Gamma", u"Zeta"}));
    ASSERT_EQ(mgr.ReplaceMemo(1, Memo(u"Aardvark", {9, 9})), 1);
    EXPECT_EQ(Names(mgr), (std::vector<std::u16string>{u"Beta", u"Aardvark", u"Zeta"}));
    EXPECT_EQ(mgr.GetMemo(1)->position, (MapPoint{9, 9}));
    // Renamed to a name that is taken: numbered like any insert.
    ASSERT_EQ(mgr.ReplaceMemo(2, Memo(u"Beta", {1, 1})), 1);
    EXPECT_EQ(Names(mgr), (std::vector<std::u16string>{u"Beta", u"Beta001", u"Aardvark"}));

    EXPECT_EQ(mgr.ReplaceMemo(3, Memo(u"X")), 0);
    EXPECT_EQ(mgr.ReplaceMemo(-1, Memo(u"X")), 0);
    EXPECT_EQ(mgr.RemoveMemo(3), 0);
    EXPECT_EQ(mgr.GetMemo(3), nullptr);
    EXPECT_EQ(mgr.RemoveMemo(0), 1);
    EXPECT_EQ(Names(mgr), (std::vector<std::u16string>{u"Beta001", u"Aardvark"}));
    EXPECT_EQ(mgr.ClearMemos(), 1);
    EXPECT_EQ(mgr.GetMemoCount(), 0);
}

// ---- Painting ------------------------------------------------------------------

struct DrawnIcon {
    int32_t set;
    int32_t frame;
    PixelPoint at;
};

struct DrawnText {
    std::u16string text;
    PixelPoint origin;
    uint16_t colour;
    int32_t halo;
    uint16_t haloColour;
};

// Draws nothing; records icons and texts. Text boxes are 6 pixels a unit
// wide and 12 high, centred on the point, with the origin 1 right of and 3
// below their top-left corner.
class RecordingMapPainter final : public MapPainter {
public:
    int32_t GetWidth() const override { return 400; }
    int32_t GetHeight() const override { return 300; }
    double GetPixelsPerMetreX() const override { return 4429.1339; }
    double GetPixelsPerMetreY() const override { return 4429.1339; }
    void FillBackground() override {}
    void DrawSky(int32_t) override {}
    void DrawIcon(PixelPoint p) override {
        if (icon_) icons.push_back({icon_->imageSet, icon_->frame, p});
    }
    void MeasureLabelText(PixelPoint p, const char16_t*, int32_t length, int32_t, PixelPoint& origin,
                          int32_t corners[8]) override {
        const int32_t w = 6 * length, h = 12;
        const int32_t x0 = p.x - w / 2, y0 = p.y - h / 2;
        const int32_t box[8] = {x0, y0, x0 + w - 1, y0, x0 + w - 1, y0 + h - 1, x0, y0 + h - 1};
        std::copy(box, box + 8, corners);
        origin = {x0 + 1, y0 + 3};
        measured.push_back(p);
    }
    void DrawLabelText(PixelPoint origin, const char16_t* text, int32_t length, int32_t) override {
        if (text_) {
            texts.push_back({std::u16string(text, static_cast<size_t>(length)), origin, text_->colour, text_->halo,
                             text_->haloColour});
        }
    }
    void Clear() {
        icons.clear();
        texts.clear();
        measured.clear();
    }

    std::vector<DrawnIcon> icons;
    std::vector<DrawnText> texts;
    std::vector<PixelPoint> measured;
};

class FavouritePaintTest : public ::testing::Test {
protected:
    FavouritePaintTest() {
        EXPECT_EQ(frame_.Init(MapFrameLayers{}, nullptr, nullptr, nullptr, nullptr, &painter_, &styles_, 64, 64), 0);
        owner_ = MakeMapScreenFavourites(nullptr);
        mgr_ = static_cast<FavouriteMgr*>(owner_.get());
        frame_.AddPainter(mgr_, 1);
        Draw(20000);
    }
    void Draw(uint32_t scale) {
        painter_.Clear();
        frame_.Draw(scale, {200, 150}, centre_, 0, 0, kViewFlat, 0, kLayersAll, 1);
    }
    MapPoint At(PixelPoint p) const { return frame_.transform().ScreenToMap(p); }
    PixelPoint Screen(MapPoint p) const {
        PixelPoint s;
        frame_.transform().MapToScreen(p, s);
        return s;
    }

    test::TestStyles styles_;
    RecordingMapPainter painter_;
    MapFrame frame_;
    std::unique_ptr<MapOverlayPainter> owner_;
    FavouriteMgr* mgr_ = nullptr;
    const MapPoint centre_{150000, 4250000};
};

TEST_F(FavouritePaintTest, MapScreenStoreIsTheGlobalOneUntilItGoes) {
    EXPECT_EQ(pgFavouriteMgr, mgr_);
    EXPECT_EQ(mgr_->font(), -1);  // no surface: no font
    ASSERT_EQ(mgr_->memoIcons().size(), 40u);
    EXPECT_EQ(mgr_->memoIcons()[7].frame, 7);
    EXPECT_EQ(mgr_->memoIcons()[7].anchorX, 10);
    EXPECT_EQ(mgr_->memoIcons()[7].width, 20);
    EXPECT_EQ(mgr_->placeIcons()[0].frame, 1);
    EXPECT_EQ(mgr_->placeIcons()[1].frame, 2);
    frame_.RemovePainter(mgr_, 1);
    owner_.reset();
    EXPECT_EQ(pgFavouriteMgr, nullptr);
}

// Home and office icons, then each memo's icon with its name centred 2
// pixels under it in black with a white halo; every icon's rectangle and
// then its name's are kept from the labels. A memo kind beyond the 40
// icons is never drawn. Up to scale 50,000 and not above.
TEST_F(FavouritePaintTest, IconsAndNamesUpToTheScaleLimit) {
    const MapPoint homeAt = At({100, 100}), officeAt = At({300, 200}), cafeAt = At({150, 60}),
                   hiddenAt = At({250, 60}), bridgeAt = At({200, 250});
    mgr_->SetHome(Place(u"Home", homeAt));
    mgr_->SetOffice(Place(u"Office", officeAt));
    ASSERT_EQ(mgr_->AddMemo(Memo(u"Caf\u00e9", cafeAt, 3), true), 1);
    ASSERT_EQ(mgr_->AddMemo(Memo(u"Hidden", hiddenAt, 40), true), 1);
    ASSERT_EQ(mgr_->AddMemo(Memo(u"Bridge", bridgeAt, 39), true), 1);

    Draw(50000);
    ASSERT_EQ(painter_.icons.size(), 4u);
    const PixelPoint home = Screen(homeAt), office = Screen(officeAt), cafe = Screen(cafeAt),
                     bridge = Screen(bridgeAt);
    EXPECT_EQ(painter_.icons[0].frame, 1);
    EXPECT_EQ(XY(painter_.icons[0].at), XY({home.x - 10, home.y - 10}));
    EXPECT_EQ(painter_.icons[1].frame, 2);
    EXPECT_EQ(XY(painter_.icons[1].at), XY({office.x - 10, office.y - 10}));
    EXPECT_EQ(painter_.icons[2].frame, 39);  // Bridge sorts first
    EXPECT_EQ(painter_.icons[3].frame, 3);
    EXPECT_EQ(XY(painter_.icons[3].at), XY({cafe.x - 10, cafe.y - 10}));

    ASSERT_EQ(painter_.texts.size(), 2u);
    EXPECT_EQ(painter_.texts[0].text, u"Bridge");
    EXPECT_EQ(painter_.texts[1].text, u"Caf\u00e9");
    EXPECT_EQ(painter_.texts[1].colour, 0x0000);
    EXPECT_EQ(painter_.texts[1].halo, 1);
    EXPECT_EQ(painter_.texts[1].haloColour, 0xFFFF);
    // The anchor is the middle of the icon's bottom edge, 2 pixels down;
    // the text box's top moves onto it.
    const PixelPoint anchor{cafe.x - 10 + 10, cafe.y - 10 + 20 + 2};
    EXPECT_EQ(XY(painter_.measured[1]), XY(anchor));
    const int32_t w = 6 * 4;
    EXPECT_EQ(XY(painter_.texts[1].origin), XY({anchor.x - w / 2 + 1, anchor.y + 3}));

    const std::vector<LabelRect>& rects = frame_.placedRects();
    ASSERT_EQ(rects.size(), 6u);
    auto same = [](const LabelRect& a, const LabelRect& b) {
        return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
    };
    EXPECT_TRUE(same(rects[0], {home.x - 10, home.y - 10, 20, 20}));
    EXPECT_TRUE(same(rects[1], {office.x - 10, office.y - 10, 20, 20}));
    EXPECT_TRUE(same(rects[2], {bridge.x - 10, bridge.y - 10, 20, 20}));
    EXPECT_TRUE(same(rects[4], {cafe.x - 10, cafe.y - 10, 20, 20}));
    EXPECT_TRUE(same(rects[5], {anchor.x - w / 2, anchor.y, w, 12}));

    Draw(50001);
    EXPECT_TRUE(painter_.icons.empty());
    EXPECT_TRUE(painter_.texts.empty());
    EXPECT_TRUE(frame_.placedRects().empty());

    // An empty home is not drawn; the hidden memo is still stored.
    mgr_->SetHome(FavPlace{});
    Draw(50000);
    EXPECT_EQ(painter_.icons.size(), 3u);
    EXPECT_EQ(mgr_->GetMemo(2)->kind, 40);
}

// The visible window is the bounding box of the view's corners, edges
// included.
TEST_F(FavouritePaintTest, ViewBoxEdgesAreInside) {
    MapPoint low, high;
    QuadBounds(frame_.corners(), low, high);
    const MapPoint points[] = {low, high, {high.x + 1, high.y}, {low.x, low.y - 1}, {low.x - 1, high.y}};
    for (size_t i = 0; i < std::size(points); ++i) {
        ASSERT_EQ(mgr_->AddMemo(Memo(u"P", points[i], static_cast<uint8_t>(i)), false), 1);
    }
    mgr_->SetOffice(Place(u"Office", {high.x, high.y + 1}));
    Draw(20000);
    ASSERT_EQ(painter_.icons.size(), 2u);
    EXPECT_EQ(painter_.icons[0].frame, 0);
    EXPECT_EQ(painter_.icons[1].frame, 1);
}

// The render thread paints while the user-interface thread changes the
// list and the home entry; each change waits for a frame painted after
// the previous one, so that the two threads keep meeting.
TEST(FavouritePaintThreadTest, PaintsWhileTheListChanges) {
    test::TestStyles styles;
    RecordingMapPainter painter;
    MapFrame frame;
    ASSERT_EQ(frame.Init(MapFrameLayers{}, nullptr, nullptr, nullptr, nullptr, &painter, &styles, 64, 64), 0);
    FavouriteMgr mgr;
    ASSERT_EQ(mgr.Init(nullptr, 40, 40, 0x0000, 0xFFFF), 1);
    frame.AddPainter(&mgr, 1);
    const MapPoint centre{150000, 4250000};

    std::mutex m;
    std::condition_variable cv;
    int painted = 0;
    bool stop = false;
    std::thread render([&] {
        for (;;) {
            {
                std::lock_guard lock(m);
                if (stop) return;
            }
            painter.Clear();
            frame.Draw(20000, {200, 150}, centre, 0, 0, kViewFlat, 0, kLayersAll, 1);
            {
                std::lock_guard lock(m);
                ++painted;
            }
            cv.notify_all();
        }
    });
    auto awaitFrame = [&] {
        std::unique_lock lock(m);
        const int seen = painted;
        cv.wait(lock, [&] { return painted >= seen + 1; });
    };

    for (int i = 0; i < 200; ++i) {
        const MapPoint p{centre.x + (i % 20) - 10, centre.y + (i % 7) - 3};
        mgr.AddMemo(Memo(i % 3 == 0 ? u"Home" : u"Stop", p, static_cast<uint8_t>(i % 40)), true);
        if (i % 5 == 4) mgr.RemoveMemo(0);
        if (i % 11 == 0) mgr.ReplaceMemo(0, Memo(u"Renamed", mgr.GetMemo(0)->position));
        if (i % 13 == 0) mgr.ReplaceMemo(0, Memo(u"Moved", {centre.x + 1, centre.y}));
        mgr.SetHome(Place(u"Home", {centre.x + i % 9, centre.y}));
        if (i == 150) mgr.ClearMemos();
        awaitFrame();
    }
    const int32_t count = mgr.GetMemoCount();
    awaitFrame();
    awaitFrame();  // one whole frame after the last change
    {
        std::lock_guard lock(m);
        stop = true;
    }
    render.join();
    // Every memo lies in view: each drawn with its name, home too.
    EXPECT_GT(count, 0);
    EXPECT_EQ(painter.icons.size(), static_cast<size_t>(count) + 1);
    EXPECT_EQ(painter.texts.size(), static_cast<size_t>(count));
}

}  // namespace favourite_mgr_test
}  // namespace
}  // namespace nav
