// mapdump --lookahead run as a program: on a card mkcard builds from a
// street of three limited stretches, the limits ahead with their distances;
// a link that is not on the card; a bad command line; and on the Andorra
// extract's card, from a link that leads onto a limited one.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/test/road_card.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "real_cards.h"

namespace nav {
namespace {
namespace mapdump_lookahead_test {

namespace fs = std::filesystem;

// Main Street runs east over four ways: 100 m, then 199 m under a 3.5 m
// height limit, 299 m with a 7.5 t weight limit, 299 m 2.2 m wide.
constexpr const char* kStreet = R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6">
  <node id="1" lat="48.10000" lon="8.10000" version="1"/>
  <node id="2" lat="48.10000" lon="8.10134" version="1"/>
  <node id="3" lat="48.10000" lon="8.10402" version="1"/>
  <node id="4" lat="48.10000" lon="8.10804" version="1"/>
  <node id="5" lat="48.10000" lon="8.11206" version="1"/>
  <way id="10" version="1"><nd ref="1"/><nd ref="2"/><tag k="highway" v="secondary"/></way>
  <way id="11" version="1"><nd ref="2"/><nd ref="3"/><tag k="highway" v="secondary"/><tag k="maxheight" v="3.5"/></way>
  <way id="12" version="1"><nd ref="3"/><nd ref="4"/><tag k="highway" v="secondary"/><tag k="maxweight" v="7.5"/></way>
  <way id="13" version="1"><nd ref="4"/><nd ref="5"/><tag k="highway" v="secondary"/><tag k="maxwidth" v="2.2"/></way>
</osm>
)";

class MapdumpLookAhead : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        std::ofstream(dir_->path() / "street.osm") << kStreet;
        const test::ProgramRun built =
            test::RunProgram({NAV_MKCARD_EXE, "--voices=none", (dir_->path() / "street.osm").string(),
                              (dir_->path() / "card").string()},
                             dir_->path() / "mkcard.txt");
        built_ = built.exitCode == 0;
        if (!built_) mkcardOut_ = new std::string(built.out);
    }
    static void TearDownTestSuite() {
        delete dir_;
        delete mkcardOut_;
        dir_ = nullptr;
        mkcardOut_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(built_) << *mkcardOut_; }

    static test::ProgramRun Run(const fs::path& card, std::vector<std::string> args) {
        args.insert(args.begin(), {NAV_MAPDUMP_EXE, card.string(), "--lookahead"});
        return test::RunProgram(args, dir_->path() / "out.txt", test::ErrorOutput::kApart);
    }
    static fs::path Card() { return dir_->path() / "card"; }

    static inline test::TempDir* dir_ = nullptr;
    static inline bool built_ = false;
    static inline std::string* mkcardOut_ = nullptr;
};

TEST_F(MapdumpLookAhead, ListsTheLimitsAheadWithTheirDistances) {
    // The first way is link 0 of the card's only tile, from its west end.
    const test::ProgramRun r = Run(Card(), {"0,0,0x8000", "--offset", "30"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "entry n=0 dist_m=30 code=0x015E1040 kind=0 value=350 link=0,0,0x8001 number=0\n"
              "entry n=1 dist_m=229 code=0x02EE1041 kind=1 value=750 link=0,0,0x8002 number=0\n"
              "entry n=2 dist_m=528 code=0x00DC1043 kind=3 value=220 link=0,0,0x8003 number=0\n"
              "entries=3\n");
    // Westwards nothing lies ahead; without an offset the distances are
    // those from the end of the link.
    const test::ProgramRun west = Run(Card(), {"0,0,0x4000"});
    EXPECT_EQ(west.exitCode, 0);
    EXPECT_EQ(west.out, "entries=0\n");
    const test::ProgramRun onLimit = Run(Card(), {"0,0,0x8002"});
    EXPECT_EQ(onLimit.exitCode, 0);
    EXPECT_EQ(onLimit.out,
              "entry n=0 dist_m=0 code=0x02EE1041 kind=1 value=750 link=0,0,0x8002 number=0\n"
              "entry n=1 dist_m=0 code=0x00DC1043 kind=3 value=220 link=0,0,0x8003 number=0\n"
              "entries=2\n");
}

TEST_F(MapdumpLookAhead, LinkNotOnTheCardAndBadCommandLines) {
    struct Row {
        std::vector<std::string> args;
        int exitCode;
    };
    const Row rows[] = {
        {{"5,5,0x8000"}, 1},              // no such tile
        {{"0,0,0x8009"}, 1},              // no such link in the tile
        {{"0,0,0x0000"}, 2},              // no direction of travel
        {{"0,0,0xC000"}, 2},              // both
        {{"0,0"}, 2},
        {{"0,0,0x8000", "--offset"}, 2},
        {{"0,0,0x8000", "--offset", "-5"}, 2},
        {{"0,0,0x8000", "--range", "5"}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[0] + (row.args.size() > 1 ? " " + row.args[1] : ""));
        const test::ProgramRun r = Run(Card(), row.args);
        EXPECT_EQ(r.exitCode, row.exitCode);
        EXPECT_EQ(r.out, "");
    }
}

// A link of the card that carries limits for its direction of travel and
// is entered from exactly one other road, which leads straight onto it.
struct Approach {
    LinkRef limited;
    LinkRef from;
    std::set<uint32_t> codes;
};

bool FindApproach(const fs::path& card, Approach* out) {
    ContainerFile file(1);
    MapDb db;
    std::string error;
    if (test::OpenMapFile(card / "tavrin" / "db" / "navimap.zfs", 1 << 20, &file, &db, &error) != 0) {
        ADD_FAILURE() << error;
        return false;
    }
    RoadNetwork net;
    if (net.Open(&db, nullptr) != 0) return false;
    bool found = false;
    for (uint32_t tile = 0; tile < net.tileIndex()->tileCount() && !found; ++tile) {
        if (LoadRoadTileNo(net, static_cast<int32_t>(tile), true) != 0) continue;
        for (uint32_t link = 0; link < net.linksLoaded() && !found; ++link) {
            RoadNetLevel* level = net.LevelForLink(link);
            if (level == nullptr || !level->BitF(link)) continue;
            for (uint16_t direction : {kDirStartToEnd, kDirEndToStart}) {
                const auto word = static_cast<uint16_t>(link | direction);
                RestrictionEntry entries[50];
                const int n = level->GetLinkRestrictions(word, 50, entries, nullptr);
                if (n <= 0) continue;
                // The arms where travel along the link begins.
                LinkStepRecord step;
                const auto back = static_cast<uint16_t>(link | (direction ^ kDirMask));
                if (NextRoadLink(net, back, true, &step) != 0 || step.armCount != 2) continue;
                const int other = (step.arms[0] & kLinkIndexMask) == link ? 1 : 0;
                const uint16_t arm = step.arms[static_cast<size_t>(other)];
                if ((arm & kLinkIndexMask) == link) continue;
                out->limited = LinkRef{net.tileColumn(), net.tileRow(), word};
                // Driven towards the node: the other direction of the arm.
                out->from = LinkRef{step.column, step.row, static_cast<uint16_t>(arm ^ kDirMask)};
                for (int k = 0; k < n; ++k) out->codes.insert(entries[k].code);
                found = true;
                break;
            }
        }
    }
    net.Close();
    db.Close();
    return found;
}

TEST(MapdumpLookAheadReal, AndorraLinkLeadingOntoALimit) {
    fs::path card;
    std::string error;
    ASSERT_TRUE(test::RealCard("andorra", &card, &error)) << error;
    Approach a;
    ASSERT_TRUE(FindApproach(card, &a)) << "no limited link entered from a single road";
    char link[32];
    std::snprintf(link, sizeof link, "%d,%d,0x%04X", a.from.column, a.from.row, a.from.word);
    const test::TempDir out;
    const test::ProgramRun r =
        test::RunProgram({NAV_MAPDUMP_EXE, card.string(), "--lookahead", link, "--offset", "12"},
                         out.path() / "out.txt", test::ErrorOutput::kApart);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::regex line(R"(entry n=(\d+) dist_m=(-?\d+) code=0x([0-9A-F]{8}) kind=(\d+) value=(\d+) )"
                          R"(link=(-?\d+),(-?\d+),0x([0-9A-F]{4}) number=(\d+))");
    std::istringstream lines(r.out);
    std::string text;
    int n = 0;
    std::set<uint32_t> seen;
    bool last = false;
    while (std::getline(lines, text)) {
        ASSERT_FALSE(last) << "a line after the count: " << text;
        std::smatch m;
        if (std::regex_match(text, m, line)) {
            EXPECT_EQ(std::stoi(m[1]), n++);
            const int distance = std::stoi(m[2]);
            EXPECT_GE(distance, 0) << text;
            EXPECT_LE(distance, 12 + 1200) << text;
            const auto code = static_cast<uint32_t>(std::stoul(m[3], nullptr, 16));
            EXPECT_TRUE(seen.insert(code).second) << "code twice: " << text;
            EXPECT_EQ(std::stoul(m[4]), code & 0xF);
            EXPECT_EQ(std::stoul(m[5]), (code >> 16) & 0x3FFF);
            char limited[24];
            std::snprintf(limited, sizeof limited, "%d,%d,%04X", a.limited.column, a.limited.row, a.limited.word);
            // The limited link's own codes lie just past the link driven,
            // unless that link carries them as well.
            if (a.codes.count(code) && m[6].str() + "," + m[7].str() + "," + m[8].str() == limited) {
                EXPECT_EQ(distance, 12) << text;
            }
            continue;
        }
        EXPECT_EQ(text, "entries=" + std::to_string(n));
        last = true;
    }
    EXPECT_TRUE(last);
    for (uint32_t code : a.codes) EXPECT_EQ(seen.count(code), 1u) << std::hex << code;
}

}  // namespace mapdump_lookahead_test
}  // namespace
}  // namespace nav
