/*
 * Checks how settings pass between three places: the main record a Settings object holds, the
 * packed settings block, and the two mirrored file records behind UserDataStore. A typical test
 * builds a block by hand, seals it into both records, opens the store, loads a Settings object and
 * compares the result; others call setters and look at the block they produce. The order matters:
 * blocks go into the files before the store opens, and the store closes before a test reads the
 * files or plays a restart. The default volume and the map region are set outside the Settings
 * objects, so the fixture sets them before each test and clears the region afterwards.
 */
#include "nav/userdata/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "nav/userdata/user_data_store.h"
#include "store_fixture.h"

namespace nav {
namespace {

using test::kBextPath;
using test::kExtPath;
using test::kRecordBytes;

// The length every block buffer here must have, since BuildBlock takes a span of exactly this
// size.
constexpr size_t kBlock = Settings::kBlockSize;

// The golden file: "<offset> <hex>..." and "<offset> <hex>*<n>" lines.
std::vector<uint8_t> ReadGoldenBlock(const std::string& name) {
    // Without the environment variable the path is relative, so the test has to be started from
    // the directory that holds tests/data.
    const char* dir = std::getenv("NAV_TEST_DATA");
    std::ifstream in(std::string(dir ? dir : "tests/data") + "/settings/" + name);
    // An EXPECT, because an ASSERT cannot be used in a function that returns a value. A missing
    // file therefore goes on and yields an all-zero block.
    EXPECT_TRUE(in.good()) << name;
    // Bytes that no line of the golden file names count as zero, so the file lists just the
    // others.
    std::vector<uint8_t> block(kBlock, 0);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        // The offset is read as decimal while the byte values after it are hexadecimal. The line
        // "20 4B*4" thus sets bytes 20 to 23 to 0x4B, and "24 01 0A" sets bytes 24 and 25.
        size_t at = 0;
        ls >> at;
        std::string tok;
        while (ls >> tok) {
            // Without a star, find gives npos, substr then takes the whole token, and the repeat
            // count is 1. The count after a star is decimal.
            const size_t star = tok.find('*');
            const uint8_t v = static_cast<uint8_t>(std::stoul(tok.substr(0, star), nullptr, 16));
            const size_t n = star == std::string::npos ? 1 : std::stoul(tok.substr(star + 1));
            // The offset runs on from token to token, so one line can describe a mixed stretch.
            // at() throws if a line runs past the block, where plain indexing would write outside
            // the buffer.
            for (size_t i = 0; i < n; ++i) block.at(at++) = v;
        }
    }
    return block;
}

// Packs the object's present state without any store, which lets tests look at block bytes even
// when nothing can be saved.
std::vector<uint8_t> BuiltBlock(const Settings& s) {
    std::vector<uint8_t> b(kBlock);
    s.BuildBlock(std::span<uint8_t, kBlock>(b.data(), kBlock));
    return b;
}

// A hand-made settings block: frame, set counts as the program uses them,
// every set stored empty, vehicle option byte 1 = 77, eight filters.
std::vector<uint8_t> HandBlock(uint8_t byte24, uint8_t version) {
    std::vector<uint8_t> b(kBlock, 0);
    // Copies the 19 characters without their terminator. Byte 19 stays zero from the fill above,
    // and the four 0x4B bytes start at 20.
    std::memcpy(b.data(), "NORVELCFG CONFIGURE", 19);
    std::memset(b.data() + 20, 0x4B, 4);
    b[24] = byte24;
    b[25] = version;
    // Display mode 3 and, at byte 106, 240 countdown minutes are values that a load keeps, so a
    // test which changes one other byte sees just the effect of that byte.
    b[43] = 3;
    b[106] = 240;
    // The stored entry counts of sets A to D. They equal the counts the tests pass to the Settings
    // constructor; the last takes two bytes, low byte first: 0x1479 is 5241. A count that differs
    // makes the load show that set whole.
    b[2048] = 88;
    b[2049] = 98;
    b[2050] = 6;
    b[2051] = 0x79;
    b[2052] = 0x14;
    // A value unlike the 50 that a reset of the vehicle options gives, so a test can tell loaded
    // options from reset ones.
    b[3073] = 77;
    b[5120] = 8;
    return b;
}

class SettingsTest : public test::StoreFixture {
protected:
    // The base class goes first because it sets up the device root and the fresh files. The volume
    // of 50 is what the load check expects in place of a stored 101, and "eu" is the region for
    // tests that choose none.
    void SetUp() override {
        StoreFixture::SetUp();
        SetDefaultVolume(50);
        SetSettingsMapRegion("eu");
    }
    // The region outlives the test's own objects, so it is cleared here; otherwise a test that
    // ended in "na" would pass its units on to the next one.
    void TearDown() override {
        SetSettingsMapRegion("");
        StoreFixture::TearDown();
    }

    // Puts the block into both records before the store opens.
    void PlaceBlock(std::vector<uint8_t> block) {
        // Sealing comes after all edits by the caller, because a byte changed later would no
        // longer match the seal. The block is taken by value, so the caller's copy stays unsealed.
        SealBlock(block);
        PatchFile(0, kSettingsBlock.offset, block);
        PatchFile(1, kSettingsBlock.offset, block);
    }

    // Settings is given the bare pointer, so the returned owner must live longer than the Settings
    // object. Tests declare the store first, which makes it go last at the end of the scope.
    std::unique_ptr<UserDataStore> OpenStore() {
        auto store = std::make_unique<UserDataStore>();
        EXPECT_TRUE(store->Open(kExtPath, kBextPath));
        return store;
    }
};

TEST_F(SettingsTest, DefaultBlockMatchesTheGoldenBytes) {
    const auto golden = ReadGoldenBlock("default_block.txt");
    {
        // The inner scope closes the store before the records are read back from the files.
        auto store = OpenStore();
        // The first four numbers are the entry counts of sets A to D, the fifth is the edition and
        // the seventh the backlight step count.
        Settings settings(store.get(), 88, 98, 6, 5241, 0, 1, 10, 0);
        ASSERT_TRUE(settings.SetDefaults());
    }
    const auto rec0 = FileRecord(0);
    const auto rec1 = FileRecord(1);
    ASSERT_EQ(rec0.size(), kRecordBytes);
    // The settings block lies at 0x2000 in each record and is 0x2000 bytes long, so the slice ends
    // at 0x4000.
    const std::vector<uint8_t> even(rec0.begin() + 0x2000, rec0.begin() + 0x4000);
    const std::vector<uint8_t> odd(rec1.begin() + 0x2000, rec1.begin() + 0x4000);
    // Byte by byte, so that a failure names the first offset that differs; the mirrored copy then
    // needs just one comparison of the whole.
    for (size_t i = 0; i < kBlock; ++i) {
        ASSERT_EQ(even[i], golden[i]) << "byte " << i;
    }
    EXPECT_EQ(odd, golden);
}

TEST_F(SettingsTest, BlockVersionsAreAcceptedOrRefusedAndOldOnesDefaultWhatTheyLack) {
    // When loads is false the remaining fields are not looked at. setsFull tells whether sets A
    // and D are expected with entries shown although the block stores them empty.
    struct Case {
        uint8_t byte24, version;
        bool loads;
        bool setsFull;
        uint8_t vehicleByte1;
    };
    const Case cases[] = {
        {1, 2, false, false, 0},   // version 2 is not a settings block we know
        {7, 5, true, true, 50},    // byte 24 unexamined; options below 6 reset
        {1, 7, true, true, 77},    // sets below 8 all shown; options loaded
        {1, 10, true, false, 77},  // current: sets as stored (empty)
        {7, 10, false, false, 0},  // the current version needs byte 24 = 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte24 " << int(c.byte24) << " version " << int(c.version));
        // Each case starts from fresh files, so nothing an earlier case left in the records can
        // decide this load.
        ResetFiles();
        PlaceBlock(HandBlock(c.byte24, c.version));
        auto store = OpenStore();
        Settings settings(store.get(), 88, 98, 6, 5241, 0, 1, 10, 0);
        ASSERT_EQ(settings.Load(), c.loads);
        if (!c.loads) continue;
        EXPECT_EQ(settings.Main(Settings::kDisplayMode), 3);
        EXPECT_EQ(settings.GetVehicleOptions().byte1, c.vehicleByte1);
        // The first, a middle and the last entry of set A's 88, which catches a fill that stops
        // short at either end.
        for (uint32_t i : {0u, 40u, 87u}) EXPECT_EQ(settings.SetA().Test(i), c.setsFull) << i;
        // The last of 5241 entries: index 5240 is bit 0 of byte 655, alone in the set's final
        // byte.
        EXPECT_EQ(settings.SetD().Test(5240), c.setsFull);
        // Marks set at every load, and the starting scale.
        EXPECT_EQ(settings.Main(Settings::kVoiceChosen), 1);
        EXPECT_EQ(settings.Main(Settings::kUnitChosen), 1);
        EXPECT_EQ(settings.Main(Settings::kStartScale), 8);
    }
}

TEST_F(SettingsTest, LoadChecksReplaceOutOfRangeValues) {
    // One stored byte is changed per case. blockAt is its offset in the block and mainByte its
    // offset in the main record; the two numberings differ, as with volume at 46 and 16. For
    // display mode, 0x80 marks night and the low bits hold the mode, so 0x85 is mode 5 at night
    // and loads as plain 2.
    struct Case {
        const char* what;
        size_t blockAt;
        uint8_t stored;
        size_t mainByte;
        uint8_t loaded;
    };
    const Case cases[] = {
        {"display mode 5 at night", 43, 0x85, 13, 2},
        {"display mode 4 at night", 43, 0x84, 13, 0x84},
        {"day brightness 120", 44, 120, 14, 75},
        {"night brightness 101", 45, 101, 15, 25},
        {"volume 101", 46, 101, 16, 50},
        {"map view 3", 49, 3, 20, 1},
        {"starting scale", 53, 3, 25, 8},
        {"colour scheme 9", 59, 9, 31, 0},
        {"countdown choice 5", 105, 5, 78, 2},
        {"countdown minutes 5", 106, 5, 80, 240},
        {"map drawer mode 3", 108, 3, 82, 0},
        {"carried byte 32", 60, 0xA5, 32, 0xA5},
        {"carried byte 45", 74, 0x5A, 45, 0x5A},
        {"camera filter 46", 73, 1, 46, 1},
        {"carried word byte 75", 102, 0x77, 75, 0x77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFiles();
        // Version 10 with byte 24 equal to 1 is the current form, so a changed value comes from
        // the range checks and not from the handling of older versions.
        auto block = HandBlock(1, 10);
        block[c.blockAt] = c.stored;
        PlaceBlock(block);
        auto store = OpenStore();
        // Backlight step count 20 and no full brightness: defaults 75 / 25.
        Settings settings(store.get(), 88, 98, 6, 5241, 0, 1, 20, 0);
        // An out-of-range value is replaced on its own; it does not make the load refuse the
        // block.
        ASSERT_TRUE(settings.Load());
        EXPECT_EQ(settings.Main(c.mainByte), c.loaded);
    }
}

// Every setter with the byte it stores, in the main record and in the
// block. Inverted setters store 1 minus their argument.
TEST_F(SettingsTest, EverySetterStoresItsByte) {
    using Fn = std::function<void(Settings&)>;
    // Two-byte values take two cases, one per byte: 300 minutes is 0x012C, so 0x2C is expected at
    // 106 and 0x01 at 107. The cases marked "ignored" expect the 0 of a new object, as 1441
    // minutes and map view mode 3 are out of range.
    struct Case {
        const char* what;
        Fn set;
        size_t mainByte;
        int blockAt;  // -1: not stored
        uint8_t stored;
    };
    const Case cases[] = {
        {"SetDisplayMode(3, day)", [](Settings& s) { s.SetDisplayMode(3, true); }, 13, 43, 3},
        {"SetDisplayMode(2, night)", [](Settings& s) { s.SetDisplayMode(2, false); }, 13, 43, 0x82},
        {"SetDayBrightness", [](Settings& s) { s.SetDayBrightness(60); }, 14, 44, 60},
        {"SetNightBrightness", [](Settings& s) { s.SetNightBrightness(10); }, 15, 45, 10},
        {"SetVolume", [](Settings& s) { s.SetVolume(70); }, 16, 46, 70},
        {"SetLanguage", [](Settings& s) { s.SetLanguage(2); }, 17, 47, 2},
        {"SetVoice mark", [](Settings& s) { s.SetVoice(3); }, 18, -1, 1},
        {"SetVoice", [](Settings& s) { s.SetVoice(3); }, 19, 48, 3},
        {"SetMapLayout", [](Settings& s) { s.SetMapLayout(2); }, 20, 49, 2},
        {"SetStatusBoxMode(1) inverted", [](Settings& s) { s.SetStatusBoxMode(1); }, 21, 50, 0},
        {"SetStatusBoxMode(0) inverted", [](Settings& s) { s.SetStatusBoxMode(0); }, 21, 50, 1},
        {"SetDistanceUnit mark", [](Settings& s) { s.SetDistanceUnit(2); }, 22, -1, 1},
        {"SetDistanceUnit", [](Settings& s) { s.SetDistanceUnit(2); }, 23, 51, 2},
        {"SetTimeDisplayMode inverted", [](Settings& s) { s.SetTimeDisplayMode(0); }, 24, 52, 1},
        {"SetAutoZoom inverted", [](Settings& s) { s.SetAutoZoom(0); }, 26, 54, 1},
        {"SetCameraWarningOn inverted", [](Settings& s) { s.SetCameraWarningOn(0); }, 27, 55, 1},
        {"SetCameraSoundSwitch inverted", [](Settings& s) { s.SetCameraSoundSwitch(0); }, 28, 56, 1},
        {"SetTouchBeepOn inverted", [](Settings& s) { s.SetTouchBeepOn(0); }, 29, 57, 1},
        {"SetGuidePromptsOn inverted", [](Settings& s) { s.SetGuidePromptsOn(0); }, 30, 58, 1},
        {"SetColourScheme", [](Settings& s) { s.SetColourScheme(7); }, 31, 59, 7},
        {"SetCameraSound", [](Settings& s) { s.SetCameraSound(1); }, 34, 62, 1},
        {"SetCameraOptionA inverted", [](Settings& s) { s.SetCameraOptionA(0); }, 35, 63, 1},
        {"SetCameraOptionB inverted", [](Settings& s) { s.SetCameraOptionB(0); }, 36, 64, 1},
        {"SetCameraOptionC inverted", [](Settings& s) { s.SetCameraOptionC(0); }, 37, 65, 1},
        {"SetKeyboardLayout inverted", [](Settings& s) { s.SetKeyboardLayout(0); }, 38, 66, 1},
        {"SetClock24h inverted", [](Settings& s) { s.SetClock24h(0); }, 39, 67, 1},
        {"SetAmPm inverted", [](Settings& s) { s.SetAmPm(0); }, 40, 68, 1},
        {"SetCameraFilter inverted", [](Settings& s) { s.SetCameraFilter(0); }, 46, 73, 1},
        {"SetStartLockOn", [](Settings& s) { s.SetStartLockOn(1); }, 47, 76, 1},
        {"SetProfileLockOn", [](Settings& s) { s.SetProfileLockOn(1); }, 48, 75, 1},
        {"SetMusicLockOn inverted", [](Settings& s) { s.SetMusicLockOn(0); }, 49, 77, 1},
        {"SetMapLayerOption inverted", [](Settings& s) { s.SetMapLayerOption(0); }, 76, 103, 1},
        {"SetTimerOn", [](Settings& s) { s.SetTimerOn(1); }, 77, 104, 1},
        {"SetTimerChoice", [](Settings& s) { s.SetTimerChoice(3); }, 78, 105, 3},
        {"SetTimerMinutes low", [](Settings& s) { s.SetTimerMinutes(300); }, 80, 106, 0x2C},
        {"SetTimerMinutes high", [](Settings& s) { s.SetTimerMinutes(300); }, 81, 107, 0x01},
        {"SetTimerMinutes 1441 ignored", [](Settings& s) { s.SetTimerMinutes(1441); }, 80, 106, 0},
        {"SetMapViewMode", [](Settings& s) { s.SetMapViewMode(2); }, 82, 108, 2},
        {"SetMapViewMode 3 ignored", [](Settings& s) { s.SetMapViewMode(3); }, 82, 108, 0},
        {"SetTruckWeightClass", [](Settings& s) { s.SetTruckWeightClass(5); }, 83, 109, 5},
        {"SetRouteOptionB", [](Settings& s) { s.SetRouteOptionB(4); }, 84, 110, 4},
        {"SetVehicleIcon", [](Settings& s) { s.SetVehicleIcon(3); }, 85, 111, 3},
        {"SetGeneralOptionA inverted", [](Settings& s) { s.SetGeneralOptionA(0); }, 86, 112, 1},
        {"SetGeneralOptionB inverted", [](Settings& s) { s.SetGeneralOptionB(0); }, 87, 113, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object per case keeps one setter's byte from hiding another's. No store is needed,
        // since setters change the main record in memory and the block is built from that.
        Settings settings(nullptr, 88, 98, 6, 5241, 0, 1, 10, 0);
        c.set(settings);
        EXPECT_EQ(settings.Main(c.mainByte), c.stored);
        // The voice and unit marks have no place in the block. A load sets them again by itself,
        // as the version test checks.
        if (c.blockAt >= 0) {
            EXPECT_EQ(BuiltBlock(settings)[c.blockAt], c.stored);
        }
    }

    Settings settings(nullptr, 88, 98, 6, 5241, 0, 1, 10, 0);
    settings.SetCategoryFlag(3, 0);
    // There are eight flags, 0 to 7, so index 8 is the first one refused. Without that check it
    // would write behind the flag bytes.
    settings.SetCategoryFlag(8, 0);  // beyond the flags: nothing
    // The flags start at 5122, two bytes after the filter count at 5120. They are inverted too: an
    // argument of 0 is stored as 1, and CategoryFlag gives back the stored form.
    EXPECT_EQ(BuiltBlock(settings)[5122 + 3], 1);
    EXPECT_EQ(settings.CategoryFlag(3), 1);
}

// A set whose stored count differs is shown whole, and the sets after it
// are still read from their own bytes.
TEST_F(SettingsTest, ACountChangeInOneSetDoesNotShiftTheFollowingSets) {
    auto block = HandBlock(1, 10);
    // A stored set takes count / 8 + 1 bytes: 80 entries give 11, 98 give 13 and 6 give 1. The
    // offsets below add these up from 2053, where set A begins, so the reader must step by the
    // stored count of 80 and not by its own 88.
    block[2048] = 80;               // set A was stored with 80 entries: 11 bytes
    // Bits count from the lowest, so index 5 is 1 << 5, or 0x20.
    block[2053 + 11] = 0x20;        // set B index 5
    block[2053 + 11 + 13] = 0x01;   // set C index 0
    block[2053 + 11 + 13 + 1 + 655] = 0x01;  // set D index 5240
    PlaceBlock(block);
    auto store = OpenStore();
    Settings settings(store.get(), 88, 98, 6, 5241, 0, 1, 10, 0);
    ASSERT_TRUE(settings.Load());
    EXPECT_TRUE(settings.SetA().Test(0));
    EXPECT_TRUE(settings.SetA().Test(87));
    // Checking every entry and not just the marked one shows that set B was neither filled nor
    // read from shifted bytes.
    for (uint32_t i = 0; i < 98; ++i) EXPECT_EQ(settings.SetB().Test(i), i == 5) << i;
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(settings.SetC().Test(i), i == 0) << i;
    EXPECT_TRUE(settings.SetD().Test(5240));
    // An entry that was stored empty: if set D had been shown whole, the check on 5240 alone would
    // still pass.
    EXPECT_FALSE(settings.SetD().Test(0));
}

// Builds a profile with just a name and a length; the name is what the tests use to tell vehicles
// apart after their indexes move.
VehicleProfile Profile(const char16_t* name, int32_t length = 1000) {
    VehicleProfile p;
    p.length = length;
    SetShortName(&p.name, name, static_cast<uint32_t>(std::char_traits<char16_t>::length(name)), 0);
    return p;
}

TEST_F(SettingsTest, DeletingAProfileKeepsTheCurrentVehicle) {
    // Indexes refer to the list before the deletion, currentAfter to the list after it. With
    // current 1 and profile 0 removed, P1 slides from 1 to 0 and the index must follow it; with
    // current 0 and profile 0 removed, the index stays and now means P1.
    struct Case {
        int count, current, remove;
        int currentAfter;
        const char16_t* currentName;  // null: no profile left
    };
    const Case cases[] = {
        {3, 2, 2, 1, u"P1"},  // the current one goes: the one before it takes over
        {3, 1, 0, 0, u"P1"},  // one in front goes: the same vehicle stays current
        {3, 2, 1, 1, u"P2"},
        {3, 0, 2, 0, u"P0"},
        {3, 0, 0, 0, u"P1"},  // the current one goes: the next moves into its place
        {1, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " current " << c.current
                                        << " delete " << c.remove);
        ResetFiles();
        auto store = OpenStore();
        Settings settings(store.get(), 88, 98, 6, 5241, 0, 1, 10, 0);
        const char16_t* names[] = {u"P0", u"P1", u"P2"};
        for (int i = 0; i < c.count; ++i) ASSERT_TRUE(settings.AddProfile(Profile(names[i])));
        ASSERT_TRUE(settings.SetCurrentProfile(c.current));
        // No current profile beyond the stored ones.
        EXPECT_FALSE(settings.SetCurrentProfile(c.count));
        EXPECT_FALSE(settings.SetCurrentProfile(-1));
        // The refused calls must leave the choice as it was.
        EXPECT_EQ(settings.CurrentProfile(), c.current);
        // The count is one past the last index. This comes before the real deletion, so the count
        // check below also shows that the refused call removed nothing.
        EXPECT_FALSE(settings.DeleteProfile(c.count));
        ASSERT_TRUE(settings.DeleteProfile(c.remove));
        EXPECT_EQ(settings.ProfileCount(), c.count - 1);
        EXPECT_EQ(settings.CurrentProfile(), c.currentAfter);
        // With the last profile gone the current index is 0 and points at nothing, so callers have
        // to expect null here.
        const VehicleProfile* p = settings.GetProfile(settings.CurrentProfile());
        if (c.currentName == nullptr) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->name.View(), std::u16string_view(c.currentName));
        }
    }
}

TEST_F(SettingsTest, MetricProfileConvertsByRegion) {
    // An imperial length is held as hundredths of a foot plus separate inches: 1200 and 6 are 12.5
    // ft, which is 381 cm, or 1250 in "na". Fractions are cut, not rounded: 400 cm is 1312.3
    // hundredths of a foot and gives 1312.
    struct Case {
        const char* region;
        int32_t value, inches;
        uint8_t imperial;
        uint32_t expected;
    };
    const Case cases[] = {
        {"eu", 1200, 6, 1, 381},   // 12 ft 6 in in centimetres
        {"na", 1200, 6, 1, 1250},  // and in hundredths of a foot
        {"eu", 400, 0, 0, 400},    // metric outside "na" unchanged
        {"na", 400, 0, 0, 1312},   // 400 cm = 13.12 ft
        {"gb", 1000, 0, 1, 304},   // 10 ft = 304.8 cm, cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.region << " " << c.value << "+" << c.inches);
        SetSettingsMapRegion(c.region);
        Settings settings(nullptr, 88, 98, 6, 5241, 1, 1, 10, 0);
        VehicleProfile p;
        p.length = c.value;
        p.lengthInches = c.inches;
        // The flags stand per dimension and index 2 is the length's. The height's flag is left
        // alone, so in one profile the two can be in different units.
        p.imperial[2] = c.imperial;
        // The height is the first dimension: the limit the map's kind 0
        // gives, as the card builder writes maxheight.
        p.height = 420;
        p.weight = 7500;
        p.weight2 = 3500;
        p.vehicleClass = 1;
        p.hazardA = 4;
        p.hazardB = 2;
        MetricVehicleProfile m;
        // With no profile added there is nothing to convert, and the call must say so.
        EXPECT_FALSE(settings.GetCurrentProfileMetric(&m));
        settings.AddProfile(p);  // no store: the save fails, the profile stays
        ASSERT_TRUE(settings.GetCurrentProfileMetric(&m));
        EXPECT_EQ(m.limits[4], c.expected);
        // 420 cm is 13.779 ft, cut to 1377. The weights below come through unchanged in every
        // region.
        EXPECT_EQ(m.limits[0], std::string(c.region) == "na" ? 1377u : 420u);
        EXPECT_EQ(m.limits[1], 7500u);
        EXPECT_EQ(m.limits[2], 3500u);
        // The profile's class 1 plus 16 gives 17; the edition is the fifth constructor argument, 1
        // in this test.
        EXPECT_EQ(m.classCode, 17);  // edition flag adds 16
        EXPECT_EQ(m.hazardCodeA, 4);
        EXPECT_EQ(m.hazardCodeB, 2);
    }
    // The class count depends on the region alone, so no Settings object is involved.
    SetSettingsMapRegion("na");
    EXPECT_EQ(GetVehicleClassCount(), 4);
    SetSettingsMapRegion("eu");
    EXPECT_EQ(GetVehicleClassCount(), 11);
}

TEST_F(SettingsTest, ProfilesMediaPinsAndFiltersSurviveARestart) {
    {
        // The inner scope plays the first run of the program. Its end closes the store, so
        // everything checked afterwards has come from the files.
        auto store = OpenStore();
        Settings settings(store.get(), 88, 98, 6, 5241, 0, 1, 10, 0);
        ASSERT_TRUE(settings.SetDefaults());
        VehicleProfile truck = Profile(u"Truck", 1650);
        truck.weight = 18000;
        truck.imperial = {1, 0, 1};
        truck.vehicleClass = 3;
        truck.hazardA = 10;  // an old code, translated at the next load
        truck.hazardB = 5;
        ASSERT_TRUE(settings.AddProfile(truck));
        ASSERT_TRUE(settings.AddProfile(Profile(u"Van")));
        ASSERT_TRUE(settings.SetCurrentProfile(1));
        ASSERT_TRUE(settings.SetStartPin(4711));
        ASSERT_TRUE(settings.SetProfilePin(815));
        // Five digits are beyond the keypad's range. The earlier PIN must survive the refusal,
        // which the block bytes and the check after the restart both confirm.
        EXPECT_FALSE(settings.SetStartPin(12345));
        const char16_t path[] = u"\\Music\\song.mp3";
        // The length counts characters without the terminator: a doubled backslash in the source
        // is one character, which makes 15.
        settings.SetMediaPath(path, 15);
        settings.SetMediaModes(1, 2);
        settings.SetCategoryFlag(7, 0);
        settings.SetTuner(1, 1017);
        settings.SetA().Clear(3);
        ASSERT_TRUE(settings.Save());
        // The PINs stay in the block as the block keeps them.
        const auto block = BuiltBlock(settings);
        // The low two bytes of the PIN word, low byte first: 4711 is 0x1267, stored as 0x67 and
        // 0x12. The shift binds tighter than the or, so no brackets are needed.
        EXPECT_EQ(block[7126] | block[7127] << 8, 4711);
        EXPECT_EQ(block[7130] | block[7131] << 8, 815);
    }
    auto store = OpenStore();
    Settings settings(store.get(), 88, 98, 6, 5241, 0, 1, 10, 0);
    ASSERT_TRUE(settings.Load());
    ASSERT_EQ(settings.ProfileCount(), 2);
    EXPECT_EQ(settings.CurrentProfile(), 1);
    const VehicleProfile* truck = settings.GetProfile(0);
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(truck->name.View(), u"Truck");
    EXPECT_EQ(truck->length, 1650);
    EXPECT_EQ(truck->weight, 18000);
    EXPECT_EQ(truck->imperial, (std::array<uint8_t, 3>{1, 0, 1}));
    EXPECT_EQ(truck->vehicleClass, 3);
    // Saved as 10 and translated to 21 by the load, while code 5 below has no translation and
    // stays.
    EXPECT_EQ(truck->hazardA, 21);
    EXPECT_EQ(truck->hazardB, 5);
    EXPECT_TRUE(settings.CheckStartPin(4711));
    EXPECT_FALSE(settings.CheckStartPin(4712));
    EXPECT_TRUE(settings.CheckProfilePin(815));
    char16_t path[128] = {};
    ASSERT_EQ(settings.GetMediaPath(path), 15);
    EXPECT_EQ(std::u16string_view(path, 15), u"\\Music\\song.mp3");
    EXPECT_EQ(settings.GetMediaBlock().repeatMode, 2);
    EXPECT_EQ(settings.CategoryFlag(7), 1);
    EXPECT_EQ(settings.TunerFrequency(), 1017);
    EXPECT_FALSE(settings.SetA().Test(3));
    EXPECT_TRUE(settings.SetA().Test(4));
    // Nothing of the PINs reached the debug output.
    const std::string log = platform::GetDebugCapture();
    EXPECT_EQ(log.find("4711"), std::string::npos);
    EXPECT_EQ(log.find("815"), std::string::npos);
}

// A damaged PIN word must not lock the user out with a PIN no keypad can
// enter: anything outside 0..9999 loads as no PIN.
TEST_F(SettingsTest, PinsOutsideTheKeypadRangeLoadAsUnset) {
    // Zero is a real PIN, not a sign for "none". 0x00011267 has 4711 in its low half, so a check
    // of just the low 16 bits would accept it; the whole word must be tested. The words with the
    // top bit set turn negative as int32_t and must fail the lower bound.
    struct Case {
        uint32_t stored;
        bool set;
    };
    const Case cases[] = {{4711, true},       {0, true},           {9999, true},
                          {10000, false},     {0xFFFFFFFFu, false}, {0xFFFFFFFEu, false},
                          {0x80000000u, false}, {0x00011267u, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ResetFiles();
        auto block = HandBlock(1, 10);
        // The start PIN is at 7126 and the profile PIN at 7130, each four bytes with the low byte
        // first.
        for (size_t at : {size_t{7126}, size_t{7130}}) {
            for (size_t i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(c.stored >> (8 * i));
        }
        PlaceBlock(block);
        auto store = OpenStore();
        Settings settings(store.get(), 88, 98, 6, 5241, 0, 1, 10, 0);
        ASSERT_TRUE(settings.Load());
        EXPECT_EQ(settings.HasStartPin(), c.set);
        EXPECT_EQ(settings.HasProfilePin(), c.set);
        // Offers the stored word itself as the PIN. An unset PIN must match nothing, not even the
        // value -1 or whatever damaged word was in the block.
        EXPECT_EQ(settings.CheckStartPin(static_cast<int32_t>(c.stored)), c.set);
        EXPECT_EQ(settings.CheckProfilePin(static_cast<int32_t>(c.stored)), c.set);
    }
}

TEST_F(SettingsTest, SavesThatWroteAreCounted) {
    {
        auto store = OpenStore();
        Settings settings(store.get(), 88, 98, 6, 5241, 0, 1, 10, 0);
        EXPECT_EQ(settings.SavesWritten(), 0u);
        ASSERT_TRUE(settings.SetDefaults());
        ASSERT_TRUE(settings.Save());
        // SetDefaults writes once by itself and Save adds the second write.
        EXPECT_EQ(settings.SavesWritten(), 2u);
    }
    // Without a store nothing is written and nothing counted.
    Settings loose(nullptr, 88, 98, 6, 5241, 0, 1, 10, 0);
    // A save without a store reports failure, and the counter moves only for saves that wrote.
    EXPECT_FALSE(loose.Save());
    EXPECT_EQ(loose.SavesWritten(), 0u);
}

TEST_F(SettingsTest, StoredHazardCodesAreTranslatedAndLimitedByTheEdition) {
    struct Case {
        // With edition 0 the old codes 10, 64, 65 and 66 become 21, 20, 23 and 22, the new code 23
        // is kept and the unknown 30 becomes 0. With edition 1, class 3 and both hazard codes load
        // as 0 while class 1 is kept.
        uint8_t edition, storedClass, storedA, storedB;
        uint8_t loadedClass, loadedA, loadedB;
    };
    const Case cases[] = {
        {0, 3, 10, 4, 3, 21, 4}, {0, 2, 64, 0, 2, 20, 0}, {0, 0, 65, 0, 0, 23, 0},
        {0, 0, 66, 0, 0, 22, 0}, {0, 0, 30, 0, 0, 0, 0},  {0, 0, 23, 0, 0, 23, 0},
        {1, 3, 5, 2, 0, 0, 0},   {1, 1, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "edition " << int(c.edition) << " class "
                                        << int(c.storedClass) << " A " << int(c.storedA));
        ResetFiles();
        auto block = HandBlock(1, 10);
        // One stored profile. Its record starts at 6146, with the class at 35 and the first hazard
        // code at 36 within it.
        block[6144] = 1;
        block[6146 + 35] = c.storedClass;
        block[6146 + 36] = c.storedA;
        // The second hazard code is not part of the profile's record: it lies at 7134, right
        // behind the two PIN words.
        block[7134] = c.storedB;
        PlaceBlock(block);
        auto store = OpenStore();
        Settings settings(store.get(), 88, 98, 6, 5241, c.edition, 1, 10, 0);
        ASSERT_TRUE(settings.Load());
        const VehicleProfile* p = settings.GetProfile(0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->vehicleClass, c.loadedClass);
        EXPECT_EQ(p->hazardA, c.loadedA);
        EXPECT_EQ(p->hazardB, c.loadedB);
    }
}

}  // namespace
}  // namespace nav
