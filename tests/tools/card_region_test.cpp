// The region of a card mkcard builds without --region: the extract's
// country, which sets the units the application starts with, the zone
// rule and the .inf files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/osm_poi_sets.h"
#include "nav/mapdb/container_file.h"
#include "nav/shell/lifecycle_rules.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

namespace fs = std::filesystem;

// A few streets inside a square (7.40-7.44 E, 43.72-43.75 N) and what the
// case tags: a country boundary around them, a boundary cut at the
// extract's edge (one of its two ways missing), addresses.
struct Extract {
    const char* boundary = "";   // ISO3166-1 of a closed boundary, "" none
    const char* cut = "";        // ISO3166-1 of a boundary missing a way
    const char* addresses = "";  // addr:country of the street nodes
    bool campsites = false;      // a camp site inside the square, one outside
};

std::string Osm(const Extract& e) {
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"test\">\n";
    const double corners[][2] = {{43.72, 7.40}, {43.72, 7.44}, {43.75, 7.44}, {43.75, 7.40}};
    for (int k = 0; k < 4; ++k) {
        o << "  <node id=\"" << k + 1 << "\" lat=\"" << corners[k][0] << "\" lon=\"" << corners[k][1] << "\"/>\n";
    }
    const double streets[][2] = {{43.730, 7.410}, {43.730, 7.420}, {43.735, 7.420}, {43.740, 7.430}};
    for (int k = 0; k < 4; ++k) {
        o << "  <node id=\"" << k + 11 << "\" lat=\"" << streets[k][0] << "\" lon=\"" << streets[k][1] << "\">";
        if (*e.addresses) o << "<tag k=\"addr:country\" v=\"" << e.addresses << "\"/>";
        o << "</node>\n";
    }
    if (e.campsites) {
        o << "  <node id=\"21\" lat=\"43.733\" lon=\"7.415\"><tag k=\"tourism\" v=\"camp_site\"/>"
          << "<tag k=\"name\" v=\"Inside\"/></node>\n"
          << "  <node id=\"22\" lat=\"43.760\" lon=\"7.450\"><tag k=\"tourism\" v=\"caravan_site\"/>"
          << "<tag k=\"name\" v=\"Outside\"/></node>\n";
    }
    // The boundary: way 1 runs along three sides, way 2 closes it (left
    // out of the extract for a cut boundary).
    const char* code = *e.boundary ? e.boundary : e.cut;
    if (*code) {
        o << "  <way id=\"1\"><nd ref=\"1\"/><nd ref=\"2\"/><nd ref=\"3\"/><nd ref=\"4\"/></way>\n";
        if (*e.boundary) o << "  <way id=\"2\"><nd ref=\"4\"/><nd ref=\"1\"/></way>\n";
    }
    o << "  <way id=\"11\"><nd ref=\"11\"/><nd ref=\"12\"/><nd ref=\"13\"/><tag k=\"highway\" v=\"residential\"/></way>\n"
      << "  <way id=\"12\"><nd ref=\"13\"/><nd ref=\"14\"/><tag k=\"highway\" v=\"tertiary\"/></way>\n";
    if (*code) {
        o << "  <relation id=\"1\"><member type=\"way\" ref=\"1\" role=\"outer\"/>"
          << "<member type=\"way\" ref=\"2\" role=\"outer\"/>"
          << "<tag k=\"type\" v=\"boundary\"/><tag k=\"boundary\" v=\"administrative\"/>"
          << "<tag k=\"admin_level\" v=\"2\"/><tag k=\"name\" v=\"Land\"/>"
          << "<tag k=\"ISO3166-1\" v=\"" << code << "\"/></relation>\n";
    }
    o << "</osm>\n";
    return o.str();
}

struct RegionCase {
    const char* name;
    Extract extract;
    const char* option;  // a region given, or ""
    const char* header;  // the map header's region
    const char* inf;     // the .inf files' region
    uint8_t unit;        // 0 metric, 1 miles and yards, 2 miles and feet
    int zoneMinutes;
    cardbuilder::DstRule dst;
};

using cardbuilder::DstRule;
constexpr RegionCase kCases[] = {
    {"Monaco", {"MC", "", ""}, "", "mc", "mc", 0, 60, DstRule::kEu},
    {"Liechtenstein", {"LI", "", ""}, "", "li", "li", 0, 60, DstRule::kEu},
    {"Britain", {"GB", "", ""}, "", "gb", "gb", 1, 0, DstRule::kEu},
    {"United States", {"US", "", ""}, "", "na", "na", 2, 0, DstRule::kUs},
    // Outside Europe the zone follows the longitude (7.42 E here).
    {"Brazil", {"BR", "", ""}, "", "br", "br", 0, 0, DstRule::kNone},
    {"a boundary cut at the edge", {"", "AD", ""}, "", "ad", "ad", 0, 60, DstRule::kEu},
    {"addresses only", {"", "", "LI"}, "", "li", "li", 0, 60, DstRule::kEu},
    {"no country", {"", "", ""}, "", "xx", "eu", 0, 60, DstRule::kEu},
    {"a region given", {"MC", "", ""}, "gb", "gb", "gb", 1, 0, DstRule::kEu},
};

std::string InfRegion(const fs::path& inf) {
    std::ifstream in(inf);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("region\t", 0) == 0) {
            std::string v = line.substr(7);
            if (!v.empty() && v.back() == '\r') v.pop_back();
            return v;
        }
    }
    return "?";
}

std::string HeaderRegion(const fs::path& card) {
    ContainerFile map(1);
    if (map.OpenHostFile(card / "tavrin" / "db" / "navimap.zfs") != 0) return "?";
    return map.header().regionCode;
}

TEST(CardRegionTest, ACardWithoutRegionTakesItsExtractsCountry) {
    test::TempDir dir;
    for (const RegionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path osm = dir.path() / (std::string(c.name) + ".osm");
        std::ofstream(osm) << Osm(c.extract);
        const fs::path card = dir.path() / (std::string(c.name) + "-card");
        cardbuilder::OsmCardOptions options;
        options.region = c.option;
        cardbuilder::OsmBuildStats stats;
        std::string error;
        ASSERT_TRUE(cardbuilder::BuildCardFromOsm(osm.string(), card, options, &stats, &error)) << error;
        EXPECT_EQ(HeaderRegion(card), c.header);
        EXPECT_EQ(RegionDistanceUnit(HeaderRegion(card)), c.unit);
        EXPECT_EQ(InfRegion(card / "tavrin" / "db" / "navimap.inf"), c.inf);
        EXPECT_EQ(stats.zoneOffsetMinutes, c.zoneMinutes);
        EXPECT_EQ(stats.dst, c.dst);
    }
}

// The club's guide sets: every site in one, those of the United Kingdom in
// the other, by its boundary where the extract has one closed, else by the
// extract's own country.
TEST(CardRegionTest, TheBritishGuideSetTakesTheSitesOfBritainOnly) {
    struct Case {
        const char* name;
        Extract extract;
        size_t british;
    };
    const Case cases[] = {
        {"a British boundary", {"GB", "", "", true}, 1},
        {"another country's boundary", {"MC", "", "", true}, 0},
        {"a British boundary cut at the edge", {"", "GB", "", true}, 2},
        {"British addresses only", {"", "", "GB", true}, 2},
        {"no country", {"", "", "", true}, 0},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path osm = dir.path() / (std::string(c.name) + ".osm");
        std::ofstream(osm) << Osm(c.extract);
        cardbuilder::OsmCardOptions options;
        options.poiSets = cardbuilder::GuideSetRequests();
        cardbuilder::OsmBuildStats stats;
        std::string error;
        ASSERT_TRUE(cardbuilder::BuildCardFromOsm(osm.string(), dir.path() / (std::string(c.name) + "-card"), options,
                                                  &stats, &error))
            << error;
        ASSERT_EQ(stats.poiSets.size(), 2u);
        EXPECT_EQ(stats.poiSets[0].name, "Halvek_UK");
        EXPECT_EQ(stats.poiSets[0].points, c.british);
        EXPECT_EQ(stats.poiSets[1].name, "Brisel_EU");
        EXPECT_EQ(stats.poiSets[1].points, 2u);
    }
}

// mkcard without --region leaves the region to the extract.
TEST(CardRegionTest, MkcardWithoutRegionBuildsAMetricMonaco) {
    test::TempDir dir;
    const fs::path osm = dir.path() / "monaco.osm";
    std::ofstream(osm) << Osm({"MC", "", ""});
    const fs::path card = dir.path() / "card";
    const test::ProgramRun run =
        test::RunProgram({NAV_MKCARD_EXE, "--voices=none", osm.string(), card.string()}, dir.path() / "mkcard.txt");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(HeaderRegion(card), "mc");
    EXPECT_EQ(RegionDistanceUnit(HeaderRegion(card)), 0);
    EXPECT_EQ(InfRegion(card / "tavrin" / "db" / "navimap.inf"), "mc");
}

}  // namespace
}  // namespace nav
