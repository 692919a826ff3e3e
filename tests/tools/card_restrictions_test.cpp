// Bans for trucks and warning signs on cards mkcard builds, read back
// through the road level's restriction lists for each direction of travel:
// a fixture with one case a way, the restriction writer's extremes on a
// hand-made level, and what the Andorra extract holds of these tags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/osm_roads.h"
#include "nav/cardbuilder/restriction_codes.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdump/link_dump.h"
#include "nav/test/real_extracts.h"
#include "nav/test/road_card.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {
namespace card_restrictions_test {

namespace fs = std::filesystem;
using cardbuilder::LinkRestrictions;
using cardbuilder::NetLevelBlock;
using cardbuilder::RestrictionFields;
using cardbuilder::RestrictionRecord;

std::string DataPath(const std::string& rel) {
    const char* root = std::getenv("NAV_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/" + rel;
}

// The codes as the format lays them out, written here by hand.
constexpr uint32_t kTruckBan = 0x1046;  // kind 6, bit 6, sub-kind 1, value 0
constexpr uint32_t Sign(uint32_t type, uint32_t value) { return 12u | (type << 8) | (value << 16); }

std::vector<uint32_t> Codes(const RoadNetLevel& level, uint16_t word, int max = 64) {
    RestrictionEntry e[64];
    const int n = level.GetLinkRestrictions(word, max, e, nullptr);
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(e[i].code);
    return out;
}

// A card mkcard built, opened as the program opens its map.
struct BuiltCard {
    test::TempDir dir;
    test::OpenRoadMap map;
    RoadView view;
    std::string summary;

    bool Build(const std::string& osm) {
        const fs::path card = dir.path() / "card";
        const test::ProgramRun r =
            test::RunProgram({NAV_MKCARD_EXE, "--voices=none", osm, card.string()}, dir.path() / "mkcard.txt");
        summary = r.out;
        if (r.exitCode != 0) {
            ADD_FAILURE() << r.out;
            return false;
        }
        const fs::path file = card / "tavrin" / "db" / "navimap.zfs";
        if (!map.Open(file)) return false;
        ContainerFile f(1);
        f.OpenHostFile(file);
        SetMapOrigin(f.header().originLon * 1e-5, f.header().originLat * 1e-5);
        return view.Open(&map.db()) == 0;
    }
    ~BuiltCard() { view.Close(); }

    // Every code of every link and direction: by kind, and kinds 0 to 4 by
    // value; the links with any and the codes in all.
    struct Census {
        std::map<uint32_t, size_t> byKind;
        std::map<std::pair<uint32_t, uint32_t>, size_t> limits;  // kind, value
        size_t links = 0;
        size_t codes = 0;
    };
    Census Count() {
        Census c;
        for (uint32_t t = 0; t < view.tileCount(); ++t) {
            EXPECT_EQ(view.LoadTileNo(static_cast<int32_t>(t)), 0);
            for (uint32_t link = 0; link < view.linksLoaded(); ++link) {
                const RoadNetLevel* level = view.NetLevelForLink(link);
                if (level == nullptr || !level->BitF(link)) continue;
                ++c.links;
                for (uint16_t dir : {kDirStartToEnd, kDirEndToStart}) {
                    for (uint32_t code : Codes(*level, static_cast<uint16_t>(link | dir))) {
                        ++c.codes;
                        ++c.byKind[code & 0xF];
                        if ((code & 0xF) <= 4) ++c.limits[{code & 0xF, (code >> 16) & 0x3FFF}];
                    }
                }
            }
        }
        return c;
    }
};

TEST(CardRestrictions, TruckBansAndWarningSignsOfEachDirection) {
    BuiltCard card;
    ASSERT_TRUE(card.Build(DataPath("osm/truck_signs.osm")));
    EXPECT_NE(card.summary.find("mkcard: vehicle restrictions: 0 roads with limits, 4 closed to trucks, 3 steep "
                                "grades, 2 with hazards, 2 hazard nodes; 21 codes on 10 links\n"),
              std::string::npos)
        << card.summary;
    // A point inside each way's link (the link runs as the way does) and
    // its codes from its start to its end and back.
    const struct Case {
        const char* what;
        double lon, lat;
        std::vector<uint32_t> along, against;
    } cases[] = {
        {"hgv=no", 8.0110, 48.0100, {kTruckBan}, {kTruckBan}},
        {"incline=10%", 8.0130, 48.0100, {Sign(6, 1000)}, {Sign(7, 1000)}},
        {"incline=-12.5 % one-way", 8.0150, 48.0100, {Sign(7, 1250)}, {}},
        {"incline=up, hazard=curves;slippery", 8.0170, 48.0100, {Sign(2, 0), Sign(11, 0)},
         {Sign(2, 0), Sign(11, 0)}},
        {"incline=7%, hazard:forward, hazard:backward", 8.0190, 48.0100, {Sign(8, 0)}, {Sign(3, 0)}},
        // Node 11 inside the link, node 12 at its end.
        {"slippery node inside, side winds at the end", 8.0105, 48.0120, {Sign(11, 0), Sign(10, 0)},
         {Sign(11, 0)}},
        {"side winds at the start", 8.0130, 48.0120, {}, {Sign(10, 0)}},
        {"one-way leaving the side winds", 8.0120, 48.0130, {}, {}},
        {"hgv=no one-way", 8.0110, 48.0160, {kTruckBan}, {}},
        {"hgv:backward=no", 8.0130, 48.0160, {}, {kTruckBan}},
        {"motor_vehicle=no", 8.0150, 48.0160, {}, {}},
        {"hgv=no, incline 6 degrees, school zone", 8.0170, 48.0160, {kTruckBan, Sign(6, 1051)},
         {kTruckBan, Sign(7, 1051)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapPoint p;
        DegreesToMap(c.lon, c.lat, &p);
        LinkRef ref;
        double d = 0;
        ASSERT_TRUE(FindNearestLink(card.view, p, &ref, &d));
        ASSERT_LT(d, 3.0);
        ASSERT_EQ(card.view.LoadTile(ref.column, ref.row), 0);
        const RoadNetLevel* level = card.view.NetLevelForLink(ref.index());
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->BitF(ref.index()) != 0, !c.along.empty() || !c.against.empty());
        EXPECT_EQ(Codes(*level, static_cast<uint16_t>(ref.index() | kDirStartToEnd)), c.along);
        EXPECT_EQ(Codes(*level, static_cast<uint16_t>(ref.index() | kDirEndToStart)), c.against);
    }
    const BuiltCard::Census census = card.Count();
    EXPECT_EQ(census.codes, 21u);
    EXPECT_EQ(census.links, 10u);
}

TEST(CardRestrictions, GradesAsOsmWritesThem) {
    const struct {
        const char* text;
        bool ok;
        int hundredths;
    } cases[] = {
        {"10%", true, 1000},  {"-12.5 %", true, -1250}, {"+8%", true, 800},       {" 7.99% ", true, 799},
        {"12", true, 1200},   {"6\u00b0", true, 1051},   {"-45\u00b0", true, -10000}, {"200%", true, 16383},
        {"up", false, 0},     {"down", false, 0},       {"steep", false, 0},      {"", false, 0},
        {"-", false, 0},      {"10 percent", false, 0}, {"90\u00b0", false, 0},    {"1e400%", false, 0},
    };
    for (const auto& c : cases) {
        int h = 0;
        EXPECT_EQ(cardbuilder::ParseInclineHundredths(c.text, &h), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(h, c.hundredths) << c.text;
        }
    }
}

TEST(CardRestrictions, CodeFieldsOutOfRangeAreRefused) {
    const RestrictionFields bad[] = {
        {16, 0, 0, 0, 0}, {0, 0x08, 0, 0, 0}, {0, 0x100, 0, 0, 0}, {0, 0, 256, 0, 0}, {0, 0, 0, 16384, 0},
        {0, 0, 0, 0, 4},
    };
    for (const RestrictionFields& f : bad) {
        uint32_t code = 7;
        EXPECT_FALSE(cardbuilder::MakeRestrictionCode(f, &code)) << f.kind << " " << f.flags << " " << f.subType;
        EXPECT_EQ(code, 7u);
    }
}

uint32_t Code(const RestrictionFields& f) {
    uint32_t code = 0;
    EXPECT_TRUE(cardbuilder::MakeRestrictionCode(f, &code));
    return code;
}

// Codes OSM never gives, on a level of eight dead-end links, read back
// through the map's reader.
TEST(CardRestrictions, AnyCodeForEitherDirectionReadsBackAsWritten) {
    // Every field at its top: kind 0 with sub-kind 15, qualifier 3.
    const uint32_t full = Code({0, 0x40, 0xF0, 16383, 3});
    EXPECT_EQ(full, 0xFFFFF040u);
    const uint32_t notRestriction = Code({13, 0xF0, 255, 0, 0});  // time-dependent: a second value
    const uint32_t qualified = Code({0, 0x80, 0, 1, 2});
    const uint32_t descent = Code({12, 0, 7, 1600, 0});
    std::vector<RestrictionRecord> sixty;
    for (uint32_t v = 1; v <= 60; ++v) sixty.push_back({Code({1, 0x40, 0x10, v, 0}), 0});
    std::vector<LinkRestrictions> links = {
        {0, {{full, 0}, {notRestriction, 0xFFFF}}, {{full, 0}, {qualified, 0}}},
        {7, {}, {{descent, 0}}},
        {3, sixty, sixty},
        {5, {{notRestriction, 1}}, {{notRestriction, 0xFFFF}}},
    };
    NetLevelBlock b = test::DeadEndLinks(8, 0, 10);
    std::string error;
    ASSERT_TRUE(cardbuilder::SetLevelRestrictions(links, 0, &b, &error)) << error;
    cardbuilder::RoadTileBlocks tile;
    tile.record.linkCounts = {8, 0, 0, 0, 0};
    tile.record.nodeCounts = {16, 0, 0, 0, 0};
    tile.net[0] = std::move(b);
    tile.geom[0] = test::StraightGeometry(8, 16);
    cardbuilder::RoadMapWriter w({}, {});
    w.AddTile(tile);
    test::OpenRoadMap map;
    ASSERT_TRUE(map.OpenWritten(w));
    RoadNetwork net;
    ASSERT_EQ(net.Open(&map.db(), nullptr), 0);
    ASSERT_EQ(LoadRoadTile(net, 0, 0, true), 0);
    const RoadNetLevel& l = net.level(0);
    for (uint32_t link = 0; link < 8; ++link) {
        EXPECT_EQ(l.BitF(link) != 0, link == 0 || link == 3 || link == 5 || link == 7) << link;
    }

    RestrictionEntry e[64];
    ASSERT_EQ(l.GetLinkRestrictions(0 | kDirStartToEnd, 64, e, nullptr), 2);
    EXPECT_EQ(e[0].code, full);
    EXPECT_EQ(e[1].code, notRestriction);
    EXPECT_EQ(e[1].value, 0xFFFFu);
    EXPECT_EQ(Codes(l, 0 | kDirEndToStart), (std::vector<uint32_t>{full, qualified}));
    // A reader of both directions gets the shared code once.
    EXPECT_EQ(Codes(l, 0 | kDirMask), (std::vector<uint32_t>{full, notRestriction, qualified}));
    EXPECT_EQ(Codes(l, 7 | kDirStartToEnd), std::vector<uint32_t>{});
    EXPECT_EQ(Codes(l, 7 | kDirEndToStart), std::vector<uint32_t>{descent});
    // Sixty codes on a link: a reader asking for 50 gets the first 50.
    const std::vector<uint32_t> first50 = Codes(l, 3 | kDirEndToStart, 50);
    ASSERT_EQ(first50.size(), 50u);
    EXPECT_EQ(first50.back(), Code({1, 0x40, 0x10, 50, 0}));
    EXPECT_EQ(Codes(l, 3 | kDirStartToEnd).size(), 60u);
    // One code with its own second value in each direction.
    ASSERT_EQ(l.GetLinkRestrictions(5 | kDirStartToEnd, 64, e, nullptr), 1);
    EXPECT_EQ(e[0].value, 1u);
    ASSERT_EQ(l.GetLinkRestrictions(5 | kDirEndToStart, 64, e, nullptr), 1);
    EXPECT_EQ(e[0].value, 0xFFFFu);
    net.Close();
}

TEST(CardRestrictions, ListsTheLevelCannotHoldAreRefused) {
    const uint32_t ban = cardbuilder::VehicleBanCode();
    const struct Case {
        const char* what;
        std::vector<LinkRestrictions> links;
        uint16_t firstLink;
        bool oneByte;
    } cases[] = {
        {"past the level's last link", {{8, {{ban, 0}}, {}}}, 0, false},
        {"before the level's first link", {{7, {{ban, 0}}, {}}}, 8, false},
        {"a link twice", {{2, {{ban, 0}}, {}}, {2, {}, {{ban, 0}}}}, 0, false},
        {"a second value without bit 5", {{2, {{ban, 3}}, {}}}, 0, false},
        {"a one-byte link number past 63", {{64, {{ban, 0}}, {}}}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetLevelBlock b = test::DeadEndLinks(c.oneByte ? 70 : 8, 0, 10);
        b.oneByteLinkNumbers = c.oneByte;
        std::string error;
        EXPECT_FALSE(cardbuilder::SetLevelRestrictions(c.links, c.firstLink, &b, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(b.dictionary.has_value());
    }
    // A level that starts at link 8 of its tile keeps its bits from 0.
    NetLevelBlock b = test::DeadEndLinks(8, 0, 10);
    std::string error;
    ASSERT_TRUE(cardbuilder::SetLevelRestrictions({{9, {{ban, 0}}, {}}}, 8, &b, &error)) << error;
    EXPECT_EQ(b.bitF, (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 0, 0}));
}

// What an osmium read of the extract lists of these tags on its car roads:
// maxheight=4.3 on one primary road, maxweight=2.1 on one secondary road;
// no hgv=no where cars may drive (its access=no and motor_vehicle=no roads
// are closed to every vehicle), no incline, no hazard.
TEST(CardRestrictions, AndorraCardHoldsWhatItsExtractTags) {
    BuiltCard card;
    ASSERT_TRUE(card.Build(test::RealExtractPath("andorra.osm.pbf")));
    const size_t at = card.summary.find("mkcard: vehicle restrictions: 2 roads with limits, 0 closed to trucks, 0 "
                                        "steep grades, 0 with hazards, 0 hazard nodes; ");
    ASSERT_NE(at, std::string::npos) << card.summary;
    size_t codes = 0, links = 0;
    ASSERT_EQ(std::sscanf(card.summary.c_str() + at, "mkcard: vehicle restrictions: %*[^;]; %zu codes on %zu links",
                          &codes, &links),
              2);
    const BuiltCard::Census census = card.Count();
    EXPECT_EQ(census.codes, codes);
    EXPECT_EQ(census.links, links);
    // Both limits, the same on every link of their roads and both ways.
    EXPECT_EQ(census.byKind.size(), 2u);
    ASSERT_EQ(census.limits.size(), 2u);
    EXPECT_GT(census.limits.at({0, 430}), 0u);
    EXPECT_GT(census.limits.at({1, 210}), 0u);
    EXPECT_EQ(census.limits.at({0, 430}) % 2, 0u);
    EXPECT_EQ(census.limits.at({0, 430}) + census.limits.at({1, 210}), codes);
}

}  // namespace card_restrictions_test
}  // namespace
}  // namespace nav
