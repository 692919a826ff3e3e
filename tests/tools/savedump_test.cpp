// savedump run as a program on a device whose save files the test writes
// byte by byte from the block layouts: the lines of each dump (the
// favourites' too), resave's verdict per block of records 0 and 2, and a
// device that is never written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../routing/store_block_writer.h"
#include "nav/mapdb/geodesy.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/userdata/user_data_store.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {
namespace savedump_test {

namespace fs = std::filesystem;

constexpr size_t kRecord = 0x10000;

using Block = test::StoreBlock;

// Two destinations; version 5 stores 91-byte entries without road-name id
// and road side.
Block RecentBlock(uint8_t version = 10) {
    const size_t size = version == 10 ? 95 : 91;
    Block g;
    g.head("NORVEL RECENT DESTN", 1, version);
    g.u8(26, 2);
    size_t p = 30;
    g.i32(p, 1523450);
    g.i32(p + 4, 42507890);
    g.u8(p + 8, 0x80 | 9);
    g.units(p + 9, u"Carlemany");
    p = 30 + size;
    g.i32(p, -1000);
    g.i32(p + 4, 42400010);
    g.u8(p + 8, 8);
    g.units(p + 9, u"Caf\u00e9 \"X\"");
    if (version == 10) {
        g.i32(30 + 69, 1234);
        g.u8(30 + 73, 3);
        g.bytes(30 + 74, "12b");
        g.u8(30 + 94, 1);
        g.i32(p + 69, -1);
        g.u8(p + 94, 3);
    } else {
        g.u8(30 + 70, 3);
        g.bytes(30 + 71, "12b");
    }
    g.seal();
    return g;
}

Block RouteBlock() {
    Block g;
    g.head("NORVEL RECENT PATH ", 1, 10);
    g.u8(30, 1);
    g.bytes(31, "EURW");
    g.bytes(52, "TAV2026");
    g.u8(73, 9);
    g.units(74, u"Carlemany");
    g.u8(134, 5);
    g.units(135, u"Major");
    g.link(195, 0x8012, 1001, 2002);
    g.link(201, 0x4003, 0xFFFE, 7);
    g.u8(207, 1);
    g.u8(208, 2);
    g.u8(209, 3);
    g.u8(210, 0x04 | 0x20);  // mask 0x4000, restricted
    g.u8(211, 1);
    g.link(212, 5, 10, 11);
    g.u16(224, 3);
    for (uint16_t k = 0; k < 3; ++k) g.link(226 + 6 * k, static_cast<uint16_t>(0x100 + k), 20, 21);
    g.u8(6228, 2);
    g.bytes(6229, "7a");
    g.u8(6249, 50);
    g.u8(6250, 1);
    g.i32(6251, 4321);
    g.u8(6255, 2);
    g.u8(6256, 9);
    g.seal();
    return g;
}

Block SearchBlock() {
    Block g;
    g.head("NORVEL RECENT SEARC", 1, 10);
    g.bytes(30, "EURW");
    g.bytes(51, "TAV2026");
    g.u8(76, 3);
    for (size_t place = 0; place < 6; ++place) {
        const size_t p = 77 + 137 * place;
        // Kind 0's first place and kind 1's second hold a place.
        const bool used = place == 0 || place == 4;
        g.u8(p, used ? static_cast<uint8_t>(place / 3) : 0);
        g.i32(p + 1, used ? 500 + static_cast<int32_t>(place) : -1);
        for (size_t k = 0; k < 3; ++k) g.i32(p + 5 + 44 * k, -1);
    }
    g.u16(923, 0x0027);
    g.u16(925, 0x8003);
    g.u16(927, 0xFFFF);
    g.seal();
    return g;
}

// Home at 30 and office at 126 of the home/office block (record offset
// 0): valid, longitude, latitude, name length and name, route options
// (70..72), avoid byte, road side, house number length and bytes.
Block HomeOfficeBlock() {
    Block g;
    g.head("NORVEL HOME OFFICE ", 1, 10);
    g.u8(30, 1);
    g.i32(31, 1520000);
    g.i32(35, 42500000);
    g.u8(39, 4);
    g.units(40, u"Home");
    g.u8(100, 1);
    g.u8(101, 2);
    g.u8(102, 3);
    g.u8(103, 0x40);
    g.u8(104, 2);
    g.u8(105, 2);
    g.bytes(106, "5a");
    g.seal();
    return g;
}

// Two position memos of 92 bytes from 30 (record offset 0x6000): kind,
// longitude, latitude, name length and name, house number length (70) and
// bytes, road side (91); versions 2 to 4 have 91-byte entries and no side.
Block MemoBlock(uint8_t version = 10, uint8_t nameFlag = 0x80) {
    const size_t size = version <= 4 ? 91 : 92;
    Block g(16384);
    g.head("NORVELPOSITION MEMO", 1, version);
    g.u8(26, 2);
    g.u8(30, 3);
    g.i32(31, 1523450);
    g.i32(35, 42507890);
    g.u8(39, static_cast<uint8_t>(nameFlag | 8));  // the flag bit is not the store's: not saved
    g.units(40, u"Caf\u00e9 \"X\"");
    g.u8(100, 3);
    g.bytes(101, "12b");
    if (size == 92) g.u8(121, 1);
    const size_t p = 30 + size;
    g.u8(p, 39);
    g.i32(p + 1, -1000);
    g.i32(p + 5, 42400010);
    g.u8(p + 9, 4);
    g.units(p + 10, u"Mill");
    if (size == 92) g.u8(p + 91, 2);
    g.seal();
    return g;
}

// The older single block at record offset 0: memos of 92 bytes from 30
// (their first 70 read), home at 8040 and office at 8115 without house
// numbers.
Block OldFavouritesBlock() {
    Block g;
    g.head("NORVELPOSITION MEMO", 1, 1);
    g.u8(26, 1);
    g.u8(30, 5);
    g.i32(31, 1000000);
    g.i32(35, 42000000);
    g.u8(39, 3);
    g.units(40, u"Old");
    g.u8(8115, 1);
    g.i32(8116, 1530010);
    g.i32(8120, 42510020);
    g.u8(8124, 5);
    g.units(8125, u"Works");
    g.u8(8185, 4);
    g.u8(8188, 0x10);
    g.u8(8189, 1);
    g.seal();
    return g;
}

Block SettingsBlock() {
    Block g;
    g.head("NORVELCFG CONFIGURE", 1, 10);
    for (size_t k = 30; k < 600; ++k) g.u8(k, static_cast<uint8_t>(k * 7));
    g.seal();
    return g;
}

class SavedumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path program = dir_.path() / "card" / "tavrin";
        for (const char* f : {"app/voice.arc", "app/string.arc", "db/navimap.zfs"}) {
            dir_.WriteFile((fs::path("card") / "tavrin" / f).string(), std::string("x"));
        }
        fs::create_directories(program / "save");
        for (const char* f : {"ext", "bext"}) {
            std::ofstream(program / "save" / f, std::ios::binary) << std::string(2 * kRecord, '\xFF');
        }
    }
    fs::path Save(int record) const {
        return dir_.path() / "card" / "tavrin" / "save" / (record % 2 ? "bext" : "ext");
    }
    void Put(int record, size_t offset, const std::vector<uint8_t>& bytes) const {
        std::fstream f(Save(record), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>((record / 2) * kRecord + offset));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void PutBoth(size_t offset, const std::vector<uint8_t>& bytes, int evenRecord = 2) const {
        Put(evenRecord, offset, bytes);
        Put(evenRecord + 1, offset, bytes);
    }
    test::ProgramRun Run(std::vector<std::string> args) const {
        args.insert(args.begin(), NAV_SAVEDUMP_EXE);
        return test::RunProgram(args, dir_.path() / "out.txt", test::ErrorOutput::kApart);
    }
    test::ProgramRun Dump(const std::string& command) const {
        return Run({(dir_.path()).string(), command});
    }
    // Every file of the device with its bytes and time, to show that a run
    // changed nothing and left nothing behind.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> DeviceFiles() const {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        for (const auto& e : fs::recursive_directory_iterator(dir_.path() / "card")) {
            if (!e.is_regular_file()) continue;
            auto bytes = test::ReadFileBytes(e.path());
            const auto stamp = static_cast<uint64_t>(fs::last_write_time(e.path()).time_since_epoch().count());
            for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<uint8_t>(stamp >> (8 * k)));
            files.emplace_back(e.path().string(), std::move(bytes));
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    test::TempDir dir_;
};

TEST_F(SavedumpTest, RecentListsTheDestinationsNewestFirst) {
    PutBoth(0, RecentBlock().b);
    const test::ProgramRun r = Dump("recent");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out,
              "recent i=0 lat=42.507890 lon=1.523450 name=\"Carlemany\" flag=1 name_id=1234 house=\"12b\" side=1\n"
              "recent i=1 lat=42.400010 lon=-0.001000 name=\"Caf\u00e9 \\\"X\\\"\" flag=0 name_id=-1 house=\"\" "
              "side=3\n");
}

TEST_F(SavedumpTest, LastRouteAndSearchesPrintTheirRecords) {
    PutBoth(0x2000, RouteBlock().b);
    PutBoth(0x4000, SearchBlock().b);
    test::ProgramRun r = Dump("lastroute");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "lastroute kind=1 region=EURW product=TAV2026 dest=1001,2002,0x8012 start=-2,7,0x4003 options=1,2,3 "
              "avoid=0x4000 flagged=0 restricted=1 option_e=9 excluded=1 vias=3 extra=0 house=\"7a\" code=50 "
              "active=1 name_id=4321 side=2 dest_name=\"Carlemany\" start_name=\"Major\"\n");
    r = Dump("searches");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "searches countries=0x0027,0x8003,- kind0_region=3 places=2\n");
}

TEST_F(SavedumpTest, EmptyDevicePrintsEmptyStores) {
    EXPECT_EQ(Dump("recent").out, "");
    EXPECT_EQ(Dump("searches").out, "searches countries=-,-,- kind0_region=255 places=0\n");
    const test::ProgramRun r = Dump("lastroute");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("lastroute kind=0 region= product= ", 0), 0u) << r.out;
}

// A block of this program's comes back byte for byte; an older block is
// upgraded on save, which resave reports. Neither run writes the device,
// not even the repair of a damaged primary copy.
TEST_F(SavedumpTest, ResaveReportsEachBlockAndNeverWritesTheDevice) {
    PutBoth(0, RecentBlock().b);
    PutBoth(0x2000, RouteBlock().b);
    Put(3, 0x4000, SearchBlock().b);
    Block broken = SearchBlock();
    broken.u8(900, 1);  // CRC no longer matches: record 3 repairs it
    Put(2, 0x4000, broken.b);

    auto before = DeviceFiles();
    test::ProgramRun r = Dump("resave");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out,
              "block tag=\"NORVEL RECENT DESTN\" version=10 valid=1 same=1\n"
              "block tag=\"NORVEL RECENT PATH \" version=10 valid=1 same=1\n"
              "block tag=\"NORVEL RECENT SEARC\" version=10 valid=1 same=1\n"
              "block tag=\"NORVEL RECENT RPLAN\" version=0 valid=0 same=0\n"
              "block tag=\"NORVEL OWN ROUTE   \" version=0 valid=0 same=0\n"
              "block tag=\"NORVEL HOME OFFICE \" version=0 valid=0 same=0\n"
              "block tag=\"NORVELCFG CONFIGURE\" version=0 valid=0 same=1\n"
              "block tag=\"NORVELPOSITION MEMO\" version=0 valid=0 same=0\n");
    EXPECT_EQ(DeviceFiles(), before);

    PutBoth(0, RecentBlock(5).b);
    before = DeviceFiles();
    r = Dump("resave");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("block tag=\"NORVEL RECENT DESTN\" version=5 valid=1 same=0\n"), std::string::npos) << r.out;
    EXPECT_EQ(DeviceFiles(), before);
    EXPECT_EQ(Dump("recent").out.rfind("recent i=0 lat=42.507890 lon=1.523450 name=\"Carlemany\" flag=1 "
                                       "name_id=-1 house=\"12b\" side=0\n", 0),
              0u);
}

TEST_F(SavedumpTest, FavouritesPrintHomeOfficeAndMemosInListOrder) {
    PutBoth(0, HomeOfficeBlock().b, 0);
    PutBoth(0x6000, MemoBlock().b, 0);
    const test::ProgramRun r = Dump("favourites");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out,
              "home valid=1 lat=42.500000 lon=1.520000 name=\"Home\" options=1,2,3 avoid=0x40 side=2 house=\"5a\"\n"
              "office valid=0 lat=0.000000 lon=0.000000 name=\"\" options=0,0,0 avoid=0x00 side=0 house=\"\"\n"
              "memo i=0 kind=3 lat=42.507890 lon=1.523450 name=\"Caf\u00e9 \\\"X\\\"\" house=\"12b\" side=1\n"
              "memo i=1 kind=39 lat=42.400010 lon=-0.001000 name=\"Mill\" house=\"\" side=2\n");
}

// A device with only the older single block shows what the program makes
// of it at its next start; the device itself is not written.
TEST_F(SavedumpTest, FavouritesOfTheOlderBlockAreConvertedOnTheCopy) {
    PutBoth(0, OldFavouritesBlock().b, 0);
    const auto before = DeviceFiles();
    const test::ProgramRun r = Dump("favourites");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out,
              "home valid=0 lat=0.000000 lon=0.000000 name=\"\" options=0,0,0 avoid=0x00 side=0 house=\"\"\n"
              "office valid=1 lat=42.510020 lon=1.530010 name=\"Works\" options=4,0,0 avoid=0x10 side=1 house=\"\"\n"
              "memo i=0 kind=5 lat=42.000000 lon=1.000000 name=\"Old\" house=\"\" side=0\n");
    EXPECT_EQ(DeviceFiles(), before);
}

// Record 0: the favourites' blocks come back byte for byte and the
// settings block between them is carried along unchanged; an older memo
// block is rewritten in the current form, which resave reports.
TEST_F(SavedumpTest, ResaveChecksTheFavouritesAndCarriesTheSettingsAlong) {
    PutBoth(0, HomeOfficeBlock().b, 0);
    PutBoth(0x2000, SettingsBlock().b, 0);
    PutBoth(0x6000, MemoBlock(10, 0).b, 0);
    test::ProgramRun r = Dump("resave");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("block tag=\"NORVEL HOME OFFICE \" version=10 valid=1 same=1\n"
                         "block tag=\"NORVELCFG CONFIGURE\" version=10 valid=1 same=1\n"
                         "block tag=\"NORVELPOSITION MEMO\" version=10 valid=1 same=1\n"),
              std::string::npos)
        << r.out;

    PutBoth(0x6000, MemoBlock(3, 0).b, 0);
    r = Dump("resave");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("block tag=\"NORVELCFG CONFIGURE\" version=10 valid=1 same=1\n"
                         "block tag=\"NORVELPOSITION MEMO\" version=3 valid=1 same=0\n"),
              std::string::npos)
        << r.out;
}

// The plans and own routes print as routeplan --list prints them (the
// block is this program's own encoding, checked byte for byte elsewhere).
TEST_F(SavedumpTest, PlansAndOwnRoutesListEveryEntryWithItsPoints) {
    auto at = [](double lat, double lon) {
        MapPoint p;
        DegreesToMap(lon, lat, &p);
        return p;
    };
    PlanEntry trip;
    trip.active = 1;
    trip.stopCount = 2;
    trip.flag = 1;
    SetShortName(&trip.name, u"Trip", 4, 0);
    trip.start = at(42.5063, 1.5218);
    trip.stops[0].point = at(42.5096, 1.5387);
    trip.stops[0].state = kStopReached;
    trip.stops[1].point = at(42.5347, 1.5803);
    PlanEntry empty;
    SetShortName(&empty.name, u"Caf\u00e9", 4, 0);
    PutBoth(kRoutePlanBlock.offset, EncodePlanBlock({trip, empty}));
    OwnRouteEntry way;
    way.pointCount = 1;
    SetShortName(&way.name, u"Way", 3, 0);
    way.points[0].point = at(42.4638, 1.4912);
    PutBoth(kOwnRouteBlock.offset, EncodeOwnRouteBlock({way}));

    test::ProgramRun r = Dump("plans");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out,
              "plan=0 active=1 fixed=1 stops=2 name=Trip\n"
              "stop=0 lat=42.509600 lon=1.538700 state=2\n"
              "stop=1 lat=42.534700 lon=1.580300 state=0\n"
              "plan=1 active=0 fixed=0 stops=0 name=Caf\u00e9\n");
    r = Dump("ownroutes");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out,
              "own=0 active=0 fixed=0 points=1 name=Way\n"
              "point=0 lat=42.463800 lon=1.491200 state=0\n");
    EXPECT_EQ(Dump("recent").out, "");
}

TEST_F(SavedumpTest, BadArgumentsAndMissingSaveFiles) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const std::string root = dir_.path().string();
    const Case cases[] = {
        {{}, 2},
        {{root}, 2},
        {{root, "everything"}, 2},
        {{root, "recent", "extra"}, 2},
        {{(dir_.path() / "missing").string(), "recent"}, 2},
        {{(dir_.path() / "card").string(), "recent"}, 1},  // no data folder below it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(Run(c.args).exitCode, c.exitCode);
    }
    fs::remove(Save(3));
    EXPECT_EQ(Dump("recent").exitCode, 1);
}

}  // namespace savedump_test
}  // namespace
}  // namespace nav
