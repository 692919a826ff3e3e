// The TMC sections mkcard writes: service ids from country ids, the two
// link lists of each point (hand-tagged fixture: a two-way road, a
// divided motorway, neighbours off the card), relations, roads with
// their segments, the table synthesised from the major roads, and the
// event text table read byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/tmc_services.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_text.h"
#include "nav/mapdb/tmc_tables.h"
#include "nav/search/code_page.h"
#include "nav/search/map_readers.h"
#include "nav/test/data_path.h"
#include "nav/test/temp_dir.h"
#include "nav/traffic/alertc_events.h"

namespace nav {
namespace {

using cardbuilder::TmcServiceTable;
using test::DataPath;

constexpr uint16_t kGermany1 = (13 << 6) | 1;

// A link driven one way, as degrees.
struct Drive {
    double fromLon = 0, fromLat = 0, toLon = 0, toLat = 0;
};

struct TmcCard {
    test::TempDir dir;
    cardbuilder::OsmBuildStats stats;
    ContainerFile file{1};
    MapDb db;
    search::MapReaders readers;
    TmcLocationTable table;

    ~TmcCard() {
        table.Close();
        readers.Close();
        db.Close();
    }

    bool Build(const std::string& osm, const cardbuilder::TmcCardOptions& tmc) {
        const auto path = dir.path() / "map.zfs";
        cardbuilder::OsmCardOptions options;
        options.country = "de";
        options.tmc = tmc;
        cardbuilder::OsmRoadSet roads;
        cardbuilder::OsmPlaceSet places;
        std::unique_ptr<cardbuilder::RoadMapWriter> writer;
        std::string error;
        if (!cardbuilder::ReadOsmRoads(osm, &roads, &error) || !cardbuilder::ReadOsmPlaces(osm, &places, &error) ||
            !cardbuilder::BuildRoadMap(roads, options, &writer, &stats, &error, &places) ||
            !writer->WriteFile(path, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        RegisterMapHeaderPart();
        search::RegisterCodePagePart();
        NumberMapLayers(db.layers(), 4, true, false, false, false, false, false);
        if (file.OpenHostFile(path) != 0 || db.Open(&file, 4 << 20) != 0) return false;
        NumberMapLayersFor(db.layers(), *GetMapHeader(&db), true);
        SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5);
        EXPECT_EQ(readers.Open(&db), 0);
        EXPECT_EQ(table.Open(&db), 0);
        return !::testing::Test::HasFailure();
    }

    // The links of a point's list, each with bit 15 set as a point
    // message needs.
    std::vector<Drive> List(uint16_t service, uint16_t code, int list) {
        std::vector<Drive> out;
        if (table.FindLocation(service, code) != 0) {
            ADD_FAILURE() << "no location " << code;
            return out;
        }
        for (const auto& g : table.LinkGroups()) {
            EXPECT_EQ(readers.roads.LoadTileNo(static_cast<int32_t>(g.tile)), 0);
            for (size_t k = 0; k < g.words.size(); ++k) {
                if (g.directions[k] != list) continue;
                EXPECT_TRUE(g.words[k] & 0x8000) << code;
                std::vector<DegreePoint> pts;
                EXPECT_GE(readers.roads.GetLinkPolylineDegrees(g.words[k] & 0x3FFF, &pts), 2);
                if (pts.empty()) continue;
                if (g.words[k] & 0x4000) std::reverse(pts.begin(), pts.end());
                out.push_back({pts.front().lonDeg, pts.front().latDeg, pts.back().lonDeg, pts.back().latDeg});
            }
        }
        return out;
    }
};

// The drives cover the road at lat from fromLon to toLon, each in that
// direction, and nothing else.
void ExpectStretch(const std::vector<Drive>& drives, double lat, double fromLon, double toLon, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(drives.empty());
    const double sign = toLon > fromLon ? 1 : -1;
    double covered = 0;
    for (const Drive& d : drives) {
        EXPECT_NEAR(d.fromLat, lat, 2e-4);
        EXPECT_NEAR(d.toLat, lat, 2e-4);
        EXPECT_GE((d.toLon - d.fromLon) * sign, -1e-6);
        EXPECT_GE(std::min(d.fromLon, d.toLon), std::min(fromLon, toLon) - 1e-4);
        EXPECT_LE(std::max(d.fromLon, d.toLon), std::max(fromLon, toLon) + 1e-4);
        covered += std::fabs(d.toLon - d.fromLon);
    }
    EXPECT_NEAR(covered, std::fabs(toLon - fromLon), 2e-4);
}

TEST(TmcServices, CountryIdsAndOptions) {
    TmcServiceTable t;
    EXPECT_EQ(t.ServiceId(58, 1), kGermany1);
    EXPECT_EQ(t.ServiceId(6, 3), (6 << 6) | 3);  // Belgium
    EXPECT_EQ(t.ServiceId(5, 2), -1);
    EXPECT_EQ(t.ServiceId(58, 64), -1);
    struct Case {
        const char* text;
        bool country;
        bool ok;
    };
    for (const Case& c : {Case{"5=10", true, true}, Case{"5=16", true, false}, Case{"5=0", true, false},
                          Case{"1024=3", true, false}, Case{"5=10x", true, false}, Case{"", true, false},
                          Case{"58,1=1,7", false, true}, Case{"58,1=1,64", false, false},
                          Case{"58,64=1,7", false, false}, Case{"58,1=1", false, false}}) {
        TmcServiceTable s;
        EXPECT_EQ(c.country ? s.AddCountry(c.text) : s.AddService(c.text), c.ok) << c.text;
    }
    ASSERT_TRUE(t.AddCountry("5=10"));
    EXPECT_EQ(t.ServiceId(5, 2), (10 << 6) | 2);
    ASSERT_TRUE(t.AddService("58,1=1,7"));
    EXPECT_EQ(t.ServiceId(58, 1), (1 << 6) | 7);
    EXPECT_EQ(t.ServiceId(58, 2), (13 << 6) | 2);
    int cc = 0, ltn = 0;
    EXPECT_TRUE(cardbuilder::ParseTmcService("12,10", &cc, &ltn));
    EXPECT_EQ(cc, 12);
    EXPECT_EQ(ltn, 10);
    EXPECT_FALSE(cardbuilder::ParseTmcService("16,10", &cc, &ltn));
    EXPECT_FALSE(cardbuilder::ParseTmcService("12,", &cc, &ltn));
}

TEST(CardTmc, PointListsReachUpstreamToTheNeighbours) {
    TmcCard c;
    ASSERT_TRUE(c.Build(DataPath("osm/tmc_lists.osm"), {}));
    // The list of country id 5 has no service: left out.
    EXPECT_EQ(c.stats.tmcUnknownLists, 1u);
    ASSERT_EQ(c.table.tables().size(), 1u);
    EXPECT_EQ(c.table.tables()[0].code, kGermany1);
    EXPECT_EQ(c.stats.tmcPoints, 6u);
    struct Case {
        uint16_t code;
        int list;
        double lat, fromLon, toLon;
    };
    const Case cases[] = {
        // List 0 from the negative neighbour, list 1 from the positive.
        {101, 0, 48.0, 8.005, 8.015},
        {101, 1, 48.0, 8.025, 8.015},
        {100, 1, 48.0, 8.015, 8.005},
        {102, 0, 48.0, 8.015, 8.025},
        // 99 is not on the card: the road's links from the west, up to
        // the first link that reaches 2 km (node 2; not node 1 beyond).
        {100, 0, 48.0, 7.970, 8.005},
        // 103 is not on the card: the road's links from the east, up to
        // the next point (300, short of 2 km and of the road's end).
        {102, 1, 48.0, 8.040, 8.025},
        // One code on both carriageways: each list on its own.
        {200, 1, 48.0195, 8.02, 8.01},
        {201, 0, 48.02, 8.01, 8.02},
        {200, 0, 48.02, 8.00, 8.01},
        {201, 1, 48.0195, 8.03, 8.02},
    };
    for (const Case& k : cases) {
        ExpectStretch(c.List(kGermany1, k.code, k.list), k.lat, k.fromLon, k.toLon,
                      std::to_string(k.code) + " list " + std::to_string(k.list));
    }
    // A point lies where its node lies; one on two carriageways between
    // them: the place its messages are shown at.
    struct At {
        uint16_t code;
        double lat, lon;
    };
    for (const At& a : {At{101, 48.0, 8.015}, At{200, 48.01975, 8.01}}) {
        ASSERT_EQ(c.table.FindLocation(kGermany1, a.code), 0);
        double lon = 0, lat = 0;
        MapToDegrees({static_cast<int32_t>(c.table.current().value8), static_cast<int32_t>(c.table.current().value12)},
                     &lon, &lat);
        EXPECT_NEAR(lat, a.lat, 2e-5) << a.code;
        EXPECT_NEAR(lon, a.lon, 2e-5) << a.code;
    }
    // The relation's point, with its neighbours and name.
    ASSERT_EQ(c.table.FindLocation(kGermany1, 102), 0);
    EXPECT_EQ(c.table.current().kind, 0);
    EXPECT_EQ(c.table.current().negative, 101);
    EXPECT_EQ(c.table.current().positive, 103);
    std::u16string text;
    ASSERT_GT(c.table.GetPrimaryName(0, &text), 0);
    EXPECT_EQ(text, u"Bahnhof");
    ASSERT_GT(c.table.GetLinearRoadName(0, &text), 0);
    EXPECT_EQ(text, u"Hauptstrasse");
    // The segment (a relation of the road's way) has the road as parent
    // and takes its road number from it.
    ASSERT_EQ(c.table.FindLocation(kGermany1, 1), 0);
    ASSERT_EQ(c.table.current().kind, 1);
    const uint16_t road = c.table.current().number;
    ASSERT_EQ(c.table.FindLocation(kGermany1, 2), 0);
    ASSERT_EQ(c.table.current().kind, 1);
    EXPECT_EQ(c.table.current().linear.parent, road);
    EXPECT_EQ(c.table.current().linear.roadNumber, kTmcNone);
    std::string number;
    ASSERT_GT(c.table.GetRoadNumber(&number), 0);
    EXPECT_EQ(number, "B 1");
    ASSERT_GT(c.table.GetLinearRoadName(0, &text), 0);
    EXPECT_EQ(text, u"Ortsdurchfahrt");
}

TEST(CardTmc, ServiceOptionsRenameTables) {
    cardbuilder::TmcCardOptions tmc;
    ASSERT_TRUE(tmc.services.AddCountry("5=10"));
    ASSERT_TRUE(tmc.services.AddService("58,1=1,7"));
    // A folder without event texts: the card is built, and says so.
    test::TempDir noTexts;
    tmc.eventTextsDir = noTexts.path().string();
    TmcCard c;
    ASSERT_TRUE(c.Build(DataPath("osm/tmc_lists.osm"), tmc));
    EXPECT_EQ(c.stats.tmcUnknownLists, 0u);
    EXPECT_EQ(c.stats.tmcTextFilesMissing.size(), 3u);
    ASSERT_EQ(c.table.tables().size(), 2u);
    EXPECT_EQ(c.table.tables()[0].code, (1 << 6) | 7);
    EXPECT_EQ(c.table.tables()[1].code, (10 << 6) | 2);
    EXPECT_EQ(c.table.FindLocation((1 << 6) | 7, 101), 0);
    EXPECT_EQ(c.table.FindLocation(kGermany1, 101), kTmcNotFound);
    ASSERT_EQ(c.table.FindLocation((10 << 6) | 2, 7), 0);
    std::u16string text;
    ASSERT_GT(c.table.GetPrimaryName(0, &text), 0);
    EXPECT_EQ(text, u"Anderswo");
}

TEST(CardTmc, SynthesisedTableFollowsTheMajorRoads) {
    cardbuilder::TmcCardOptions tmc;
    tmc.synth = true;
    tmc.synthCc = 12;
    tmc.synthLtn = 10;
    TmcCard c;
    ASSERT_TRUE(c.Build(DataPath("osm/tmc_synth.osm"), tmc));
    const uint16_t service = (12 << 6) | 10;
    std::vector<uint16_t> codes;
    uint32_t count = 0;
    ASSERT_EQ(c.table.GetCodes(service, &count, &codes), 0);
    // The points of N 1 by position along it (where their links arrive).
    struct Point {
        uint16_t code;
        double lon;
        std::string name;
        uint16_t negative, positive;
    };
    std::vector<Point> n1;
    for (uint16_t code : codes) {
        ASSERT_EQ(c.table.FindLocation(service, code), 0);
        if (c.table.current().kind != 0) continue;
        std::string number;
        c.table.GetRoadNumber(&number);
        if (number != "N 1") continue;
        std::u16string text;
        const std::string name = c.table.GetPrimaryName(0, &text) > 0 ? std::string(text.begin(), text.end()) : "";
        const uint16_t neg = c.table.current().negative, pos = c.table.current().positive;
        std::vector<Drive> drives = c.List(service, code, 0);
        const std::vector<Drive> other = c.List(service, code, 1);
        drives.insert(drives.end(), other.begin(), other.end());
        ASSERT_FALSE(drives.empty()) << code;
        // The point is where a drive ends without another leaving there.
        double at = 0;
        for (const Drive& d : drives) {
            const bool leaves = std::any_of(drives.begin(), drives.end(), [&](const Drive& e) {
                return &e != &d && std::fabs(e.fromLon - d.toLon) < 1e-6 && std::fabs(e.fromLat - d.toLat) < 1e-6;
            });
            if (!leaves) at = d.toLon;
        }
        n1.push_back({code, at, name, neg, pos});
    }
    ASSERT_EQ(n1.size(), 4u);
    std::sort(n1.begin(), n1.end(), [](const Point& a, const Point& b) { return a.lon < b.lon; });
    // Codes ascend along the road (from either end) and chain.
    const bool up = n1[0].code < n1[1].code;
    for (size_t k = 0; k + 1 < n1.size(); ++k) {
        EXPECT_EQ(n1[k].code < n1[k + 1].code, up);
        EXPECT_EQ(up ? n1[k].positive : n1[k].negative, n1[k + 1].code);
        EXPECT_EQ(up ? n1[k + 1].negative : n1[k + 1].positive, n1[k].code);
        // No more than 3 km apart (0.01 degree is some 750 m here).
        EXPECT_LE(n1[k + 1].lon - n1[k].lon, 0.04 + 1e-6);
    }
    EXPECT_NEAR(n1[0].lon, 9.01, 1e-5);
    EXPECT_EQ(n1[0].name, "Kreuz Nord");  // the junction's own name
    EXPECT_NEAR(n1[1].lon, 9.03, 1e-5);
    EXPECT_EQ(n1[1].name, "Talstrasse");  // the crossing road's
    EXPECT_EQ(n1[2].name, "");            // in between on the long stretch
    EXPECT_NEAR(n1[3].lon, 9.08, 1e-5);
    EXPECT_EQ(n1[3].name, "N 4");  // the crossing road's number
    EXPECT_EQ(up ? n1[0].negative : n1[0].positive, kTmcNone);
}

// The text section, read as bytes: C = 1520 texts in the event table's
// order, three slots (English, then French 7 and German 9, UTF-8 without
// character tables of their own), events without a text taking their
// update class's.
TEST(CardTmc, EventTextSectionBytes) {
    TmcCard c;
    ASSERT_TRUE(c.Build(DataPath("osm/tmc_lists.osm"), {}));
    auto stream = OpenMapStream(&c.db, c.db.layers().Section(kSlotTmcTable2));
    ASSERT_TRUE(stream);
    std::vector<uint8_t> b(SectionBytesOf(*stream));
    ASSERT_GT(b.size(), 600u);
    // The section may end before its last page does.
    size_t got = b.size();
    while (got > 0 && !ReadExactAt(*stream, 0, b.data(), got)) got -= 1;
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(u16(16), 0x2000u);
    const uint32_t count = u16(512);
    ASSERT_EQ(count, kAlertCEventCount);
    ASSERT_EQ(b[514], 3);
    EXPECT_EQ(b[515], 7);
    EXPECT_EQ(b[516], 9);
    const size_t codes = 518;
    const auto events = AlertCEventTable();
    for (size_t k = 0; k < count; ++k) ASSERT_EQ(u16(codes + 2 * k), events[k].code()) << k;
    const size_t entries = (codes + 2 * count + 3) / 4 * 4;
    const size_t data = entries + 3 * 4 * count + 1024;  // one character table
    auto text = [&](int slot, uint16_t code) {
        uint16_t index = 0;
        EXPECT_TRUE(FindAlertCEvent(code, &index));
        const uint32_t e = u32(entries + 4 * (static_cast<size_t>(slot) * count + index));
        const size_t at = data + (e & 0xFFFFFF);
        EXPECT_LE(at + (e >> 24), got);
        return std::string(reinterpret_cast<const char*>(b.data() + at), e >> 24);
    };
    EXPECT_EQ(text(0, 101), "stationary traffic");
    EXPECT_EQ(text(0, 108), "queuing traffic (average speed Q)");
    EXPECT_EQ(text(0, 70), "traffic congestion, average speed 10 km/h");
    EXPECT_EQ(text(1, 401), "route fermée");
    EXPECT_EQ(text(2, 201), "Unfall");
    EXPECT_EQ(text(2, 1008), "dichter Nebel");
    // An event without its own text speaks for its update class: the
    // source file's class lines.
    std::ifstream in(DataPath("../../tools/cardbuilder/tmc/events.en.txt"));
    ASSERT_TRUE(in);
    std::map<int, std::string> classes;
    std::map<int, std::string> own;
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        if (line.rfind("class ", 0) == 0) {
            classes[std::atoi(line.c_str() + 6)] = line.substr(tab + 1);
        } else {
            own[std::atoi(line.c_str())] = line.substr(tab + 1);
        }
    }
    ASSERT_EQ(classes.size(), 39u);
    size_t fallbacks = 0;
    for (const AlertCEventRecord& e : events) {
        if (own.count(e.code())) continue;
        ASSERT_EQ(text(0, e.code()), classes.at(e.updateClass())) << e.code();
        ++fallbacks;
    }
    EXPECT_GT(fallbacks, 1000u);
    size_t empty = 0;
    for (size_t k = 0; k < 3 * count; ++k) empty += (u32(entries + 4 * k) >> 24) == 0;
    EXPECT_EQ(empty, 0u);
}

}  // namespace
}  // namespace nav
