// The points of interest of cards built from OpenStreetMap, read back the
// way mapdump's point commands read them: names and their placements,
// link and side, phone and code text, the name index by region, city and
// category, and the tile set, on the generated town and on a real
// extract.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/poi_categories.h"
#include "osm/osm_values.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdump/poi_dump.h"
#include "nav/search/fold.h"
#include "nav/test/data_path.h"
#include "nav/test/osm_text_card.h"
#include "nav/test/real_extracts.h"
#include "nav/test/key_value_lines.h"
#include "nav/test/run_command.h"
#include "nav/test/street_town.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"

namespace nav {
namespace {

using DumpLine = test::KeyValueLine;

constexpr double kPoiPi = 3.14159265358979323846;

double PoiMetres(double lat1, double lon1, double lat2, double lon2) {
    const double kx = 111320.0 * std::cos(lat1 * kPoiPi / 180);
    return std::hypot((lon2 - lon1) * kx, (lat2 - lat1) * 111320.0);
}

std::string PoiTag(const cardbuilder::TagList& tags, const std::string& key) { return cardbuilder::TagValue(tags, key); }

// A card built with its points, and mapdump's point commands over it.
struct PoiCard : test::OsmTextCardFile {
    bool Build(const std::string& osm) {
        withPoints = true;
        std::string error;
        if (!BuildAndOpen(osm, "", false, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return tiles.Open(&db) == 0;
    }

    std::vector<DumpLine> Dump(std::vector<std::string> args, int expectRc = 0) {
        args.insert(args.begin(), {"mapdump", dir.path().string()});
        int rc = -1;
        const std::string text = test::RunCommand(
            args, [&](int argc, char** argv, std::FILE* out) { return mapdump::RunPoiDump(&db, argc, argv, out); },
            &rc);
        EXPECT_EQ(expectRc, rc) << text;
        return test::KeyValueLines(text);
    }
    std::vector<DumpLine> Near(double lat, double lon, int radius, const std::vector<std::string>& more = {}) {
        char where[64];
        std::snprintf(where, sizeof where, "%.7f,%.7f", lat, lon);
        std::vector<std::string> args = {"--pois-near", where, "--radius", std::to_string(radius), "--max", "200"};
        args.insert(args.end(), more.begin(), more.end());
        return Dump(args);
    }
    // Whether the map has roads in the level-0 tile of a point.
    bool TileHasRoads(double lat, double lon) {
        MapPoint p;
        DegreesToMap(lon, lat, &p);
        const auto floorDiv = [](int32_t v) { return v >= 0 ? v / kLevel0TileSize : -((-v + kLevel0TileSize - 1) / kLevel0TileSize); };
        return tiles.FindTile(floorDiv(p.x), floorDiv(p.y)) >= 0;
    }

    TileIndex tiles;
};

// ---- The generated town ----

class PoiTownCard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        town_ = new test::StreetTown(test::MakeStreetTown());
        dir_ = new test::TempDir();
        const std::string path = dir_->WriteFile("town.osm", town_->osm).string();
        card_ = new PoiCard();
        ASSERT_TRUE(card_->Build(path));
    }
    static void TearDownTestSuite() {
        delete card_;
        delete dir_;
        delete town_;
    }
    // The town's point with this name.
    static const test::TownPoint& Point(const std::string& name) {
        for (const test::TownPoint& p : town_->points) {
            if (PoiTag(p.tags, "name") == name) return p;
        }
        ADD_FAILURE() << name;
        return town_->points.front();
    }
    // The --pois lines (all entries) of a name, in entry order.
    static std::vector<DumpLine> EntriesNamed(const std::string& name, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--pois"};
        args.insert(args.end(), more.begin(), more.end());
        std::vector<DumpLine> out;
        for (DumpLine& l : card_->Dump(args)) {
            if (l["name"] == name) out.push_back(std::move(l));
        }
        return out;
    }

    static test::StreetTown* town_;
    static test::TempDir* dir_;
    static PoiCard* card_;
};

test::StreetTown* PoiTownCard::town_ = nullptr;
test::TempDir* PoiTownCard::dir_ = nullptr;
PoiCard* PoiTownCard::card_ = nullptr;

TEST_F(PoiTownCard, EveryPointStandsWhereItIsWithItsCategory) {
    const cardbuilder::OsmBuildStats& s = card_->stats;
    EXPECT_EQ(town_->points.size(), s.pointObjects);
    EXPECT_EQ(1u, s.featuresUnplaced);  // the cafe beyond the roads
    EXPECT_EQ(town_->points.size() - 1, s.features);
    for (const test::TownPoint& p : town_->points) {
        const std::string name = PoiTag(p.tags, "name");
        const std::vector<DumpLine> near = card_->Near(p.point.lat, p.point.lon, 5);
        if (name == "Berghaus") {
            EXPECT_TRUE(near.empty());
            continue;
        }
        ASSERT_EQ(1u, near.size()) << name;
        const DumpLine& l = near.front();
        EXPECT_EQ(name.empty() ? "-" : name, l.at("name"));
        EXPECT_EQ(std::to_string(cardbuilder::PoiCategoryOfTags(p.tags)), l.at("category")) << name;
        EXPECT_LT(PoiMetres(p.point.lat, p.point.lon, std::stod(l.at("lat")), std::stod(l.at("lon"))), 1.5) << name;
    }
    // A hotel with a restaurant is a hotel.
    EXPECT_EQ(cardbuilder::PoiCategoryOfTags({{"tourism", "hotel"}}),
              std::stoi(card_->Near(Point("Hotel Linde").point.lat, Point("Hotel Linde").point.lon, 5)[0]["category"]));
}

TEST_F(PoiTownCard, NamesPlacementsPhoneAndCode) {
    struct Case {
        std::string name;
        std::vector<std::string> entries;  // every name of the point, as listed
        std::string phone, code;
    };
    const Case cases[] = {
        // The repeated alternative adds nothing; only the first phone
        // number counts, without its letters and doubled space.
        {"Zum Löwen", {"Au Lion", "Löwen", "Zum Löwen"}, "+423 (0)12-34 56", "R12"},
        {"Tankstelle Rhein", {"Tankstelle Rhein"}, "+41 81 234", "-"},
        // A code text must be printable ASCII of at most 16 characters.
        {"Landesmuseum", {"Landesmuseum", "Museum"}, "-", "-"},
        {"Birkenstube", {"Birkenstube"}, "-", "-"},
        {"Camping Birkenhain", {"Camping Birkenhain"}, "-", "-"},
    };
    const std::vector<DumpLine> all = card_->Dump({"--pois"});
    for (const Case& c : cases) {
        std::string feature;
        for (const DumpLine& l : all) {
            if (l.at("name") == c.name) feature = l.at("feature");
        }
        ASSERT_FALSE(feature.empty()) << c.name;
        std::vector<std::string> names;
        for (const DumpLine& l : all) {
            if (l.at("feature") != feature) continue;
            names.push_back(l.at("name"));
            EXPECT_EQ(c.phone, l.at("phone")) << c.name;
            EXPECT_EQ(c.code, l.at("code")) << c.name;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(c.entries, names) << c.name;
    }
    // Entries run in folded name order, region by region: Liechtenstein's
    // first, the Swiss fuel station last.
    std::vector<std::string> listed;
    for (const DumpLine& l : all) listed.push_back(l.at("name"));
    EXPECT_EQ((std::vector<std::string>{"Au Lion", "Birkenstube", "Camping Birkenhain", "Hotel Linde", "Landesmuseum",
                                        "Löwen", "Museum", "Zum Löwen", "Tankstelle Rhein"}),
              listed);
}

TEST_F(PoiTownCard, LinkAndSideOfTheNearestRoad) {
    // Lindenstrasse runs east: north of it is its first side (code 2),
    // south its second (code 1).
    const struct {
        const char* name;
        const char* side;
    } cases[] = {{"Zum Löwen", "2"}, {"Hotel Linde", "1"}, {"Tankstelle Rhein", "2"}};
    for (const auto& c : cases) {
        const std::vector<DumpLine> lines = EntriesNamed(c.name);
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(c.side, lines[0].at("side")) << c.name;
        const test::TownPoint& p = Point(c.name);
        const LinkRef nearest = card_->At(p.point.lat, p.point.lon);
        int column = 0, row = 0;
        unsigned word = 0;
        ASSERT_EQ(3, std::sscanf(lines[0].at("link").c_str(), "%d,%d,0x%x", &column, &row, &word)) << c.name;
        EXPECT_EQ(nearest.column, column) << c.name;
        EXPECT_EQ(nearest.row, row) << c.name;
        EXPECT_EQ(nearest.index(), word & 0x3FFF) << c.name;
    }
}

TEST_F(PoiTownCard, RowsByCityRegionAndCategory) {
    auto names = [](const std::vector<DumpLine>& lines) {
        std::set<std::string> out;
        for (const DumpLine& l : lines) out.insert(l.at("name"));
        return out;
    };
    using Names = std::set<std::string>;
    const std::string restaurant = std::to_string(cardbuilder::PoiCategoryOfTags({{"amenity", "restaurant"}}));
    const std::string group = std::to_string(cardbuilder::FindPoiCategory(std::stoi(restaurant))->group);
    EXPECT_EQ((Names{"Tankstelle Rhein"}), names(card_->Dump({"--pois", "--city", "Rheinau"})));
    EXPECT_EQ((Names{"Tankstelle Rhein"}), names(card_->Dump({"--pois", "--region", "1"})));
    EXPECT_EQ(8u, names(card_->Dump({"--pois", "--city", "Lindach"})).size());
    EXPECT_EQ((Names{"Au Lion", "Birkenstube", "Löwen", "Zum Löwen"}),
              names(card_->Dump({"--pois", "--category", restaurant})));
    // A group takes the categories below it.
    EXPECT_EQ(names(card_->Dump({"--pois", "--category", restaurant})),
              names(card_->Dump({"--pois", "--city", "Lindach", "--category", group})));
    // Typed: a later word's start finds the name too.
    EXPECT_EQ((Names{"Löwen", "Zum Löwen"}), names(card_->Dump({"--pois", "low"})));
    EXPECT_EQ((Names{"Landesmuseum"}), names(card_->Dump({"--pois", "lan"})));
    EXPECT_EQ((Names{"Museum"}), names(card_->Dump({"--pois", "mus"})));
    // The unnamed car park shows near its point and in its category only.
    const test::TownPoint& park = town_->points[5];
    ASSERT_TRUE(PoiTag(park.tags, "name").empty());
    const std::string parking = std::to_string(cardbuilder::PoiCategoryOfTags(park.tags));
    EXPECT_TRUE(names(card_->Dump({"--pois", "--category", parking})).empty());
    EXPECT_EQ(1u, card_->Near(park.point.lat, park.point.lon, 50, {"--category", parking}).size());
    EXPECT_EQ(0u, card_->Near(park.point.lat, park.point.lon, 50, {"--category", restaurant}).size());
}

TEST_F(PoiTownCard, CategoriesCountTheirFeatures) {
    std::map<std::string, size_t> expected;
    for (const test::TownPoint& p : town_->points) {
        if (PoiTag(p.tags, "name") != "Berghaus") ++expected[std::to_string(cardbuilder::PoiCategoryOfTags(p.tags))];
    }
    size_t categories = 0;
    for (const DumpLine& l : card_->Dump({"--categories"})) {
        const int code = std::stoi(l.at("code"));
        if (code < cardbuilder::kFirstPoiCategory) {
            EXPECT_EQ("-", l.at("parent"));
            // The first group holds item 0, which a nearby search without
            // a category passes over: no point may stand in it.
            EXPECT_EQ(code == cardbuilder::kFirstPoiGroup ? "1" : "0", l.at("items"));
            EXPECT_EQ("0", l.at("features"));
            continue;
        }
        ++categories;
        EXPECT_EQ("1", l.at("items"));
        const auto it = expected.find(l.at("code"));
        EXPECT_EQ(it == expected.end() ? "0" : std::to_string(it->second), l.at("features")) << l.at("code");
    }
    EXPECT_EQ(cardbuilder::PoiCategories().size(), categories);
}

// ---- The link a point is stored on ----

// The road a driver looks for, not merely the nearest link: the street of
// the point's addr:street within 150 m; else, when the nearest link has no
// name, a named road within 150 m (or twice the unnamed one's distance);
// else the nearest link. The side follows the chosen link.
TEST(PoiLinks, TheStoredLinkIsTheRoadADriverLooksFor) {
    PoiCard card;
    ASSERT_TRUE(card.Build(test::DataPath("osm/poi_links.osm")));
    const LinkRef haupt = card.At(47.1000, 9.5030);
    const LinkRef hauptWest = card.At(47.1000, 9.5005);
    const LinkRef service = card.At(47.1018, 9.5025);
    const LinkRef kirchweg = card.At(47.1015, 9.5060);
    const auto same = [](const LinkRef& a, const LinkRef& b) {
        return a.column == b.column && a.row == b.row && a.index() == b.index();
    };
    ASSERT_FALSE(same(haupt, service));
    ASSERT_FALSE(same(haupt, kirchweg));
    ASSERT_FALSE(same(haupt, hauptWest));
    const struct {
        const char* name;
        LinkRef link;
        const char* side;
    } cases[] = {
        // The unnamed service road is nearer, Hauptstrasse 22 m away.
        {"Nah am Hof", haupt, "2"},
        {"Am Hof", hauptWest, "2"},
        // Hauptstrasse 178 m away is too far: the service road holds it.
        {"Hinterhof", service, "1"},
        // Its addr:street 114 m away before the nearer Hauptstrasse.
        {"Zur Kirche", kirchweg, "2"},
        // Its addr:street 303 m away is too far: the nearest link.
        {"Fernblick", haupt, "2"},
    };
    const std::vector<DumpLine> all = card.Dump({"--pois"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto line = std::find_if(all.begin(), all.end(), [&](const DumpLine& l) { return l.at("name") == c.name; });
        ASSERT_NE(line, all.end());
        int column = 0, row = 0;
        unsigned word = 0;
        ASSERT_EQ(3, std::sscanf(line->at("link").c_str(), "%d,%d,0x%x", &column, &row, &word));
        EXPECT_EQ(c.link.column, column);
        EXPECT_EQ(c.link.row, row);
        EXPECT_EQ(c.link.index(), word & 0x3FFF);
        EXPECT_EQ(c.side, line->at("side"));
    }
}

// ---- Real data ----

class RealPois : public ::testing::Test {
protected:
    static PoiCard* Card(const std::string& file) {
        static std::map<std::string, std::unique_ptr<PoiCard>> cards;
        auto& c = cards[file];
        if (!c) {
            c = std::make_unique<PoiCard>();
            EXPECT_TRUE(c->Build(test::RealExtractPath(file)));
        }
        return c.get();
    }
};

TEST_F(RealPois, Andorra) {
    PoiCard& c = *Card("andorra.osm.pbf");
    // Every named node of the categories is found within 25 m of its
    // point, and by the first three letters of its name, unless its tile
    // has no road to hold it.
    size_t named = 0, beyondRoads = 0, checked = 0;
    std::map<uint16_t, size_t> perCategory;
    for (const cardbuilder::OsmPoint& p : c.points.points) {
        const uint16_t category = cardbuilder::PoiCategoryOfTags(p.tags);
        if (category == 0) continue;
        const double lat = p.lat * 1e-5, lon = p.lon * 1e-5;
        const bool onCard = c.TileHasRoads(lat, lon);
        if (onCard) ++perCategory[category];
        // Names are stored without outer spaces.
        const std::string name = cardbuilder::Trim(PoiTag(p.tags, "name"));
        if (p.kind != cardbuilder::OsmObjectKind::kNode || name.empty()) continue;
        ++named;
        if (!onCard) {
            ++beyondRoads;
            continue;
        }
        ++checked;
        bool near = false;
        for (const DumpLine& l : c.Near(lat, lon, 25)) {
            near = near || (l.at("name") == name && std::stod(l.at("dist_m")) <= 25);
        }
        EXPECT_TRUE(near) << name;
        // The first three search letters (a name may start with others).
        std::u16string typed;
        for (const char16_t ch : Utf8ToUtf16String(name)) {
            if (typed.size() < 3 && search::IsSearchLetter(ch)) typed.push_back(ch);
        }
        bool found = false;
        for (const DumpLine& l : c.Dump({"--pois", Utf16ToUtf8String(typed)})) found = found || l.at("name") == name;
        EXPECT_TRUE(found) << name << " by " << Utf16ToUtf8String(typed);
    }
    EXPECT_GT(named, 150u);
    EXPECT_LT(beyondRoads * 10, named) << beyondRoads << " of " << named;
    // Each category holds as many features as the extract has objects
    // with its tags on the card's tiles.
    size_t categories = 0;
    for (const DumpLine& l : c.Dump({"--categories"})) {
        const auto code = static_cast<uint16_t>(std::stoi(l.at("code")));
        if (code < cardbuilder::kFirstPoiCategory) continue;
        ++categories;
        EXPECT_EQ(std::to_string(perCategory[code]), l.at("features")) << code;
    }
    EXPECT_EQ(cardbuilder::PoiCategories().size(), categories);
    std::printf("andorra: %zu named nodes, %zu checked, %zu beyond the roads; %zu features\n", named, checked,
                beyondRoads, c.stats.features);
}

TEST_F(RealPois, AndorraFuelSetListsEveryStationAtItsPoint) {
    PoiCard& c = *Card("andorra.osm.pbf");
    cardbuilder::OsmPoiSetRequest fuel;
    std::string error;
    ASSERT_TRUE(cardbuilder::ParsePoiSetRequest("Fuel:amenity=fuel", &fuel, &error)) << error;
    std::vector<cardbuilder::OsmPoiSetStats> stats;
    ASSERT_TRUE(cardbuilder::WriteOsmPoiSets(c.points, {fuel}, c.file.header().originLon, c.file.header().originLat,
                                             c.dir.path(), &stats, &error))
        << error;
    const std::vector<DumpLine> listed = c.Dump({"--poi-set", "Fuel", "--list"});
    size_t stations = 0;
    for (const cardbuilder::OsmPoint& p : c.points.points) {
        if (PoiTag(p.tags, "amenity") != "fuel") continue;
        ++stations;
        const double lat = p.lat * 1e-5, lon = p.lon * 1e-5;
        const bool there = std::any_of(listed.begin(), listed.end(), [&](const DumpLine& l) {
            return PoiMetres(lat, lon, std::stod(l.at("lat")), std::stod(l.at("lon"))) < 1.5;
        });
        EXPECT_TRUE(there) << p.id << " " << PoiTag(p.tags, "name");
    }
    EXPECT_GT(stations, 10u);
    EXPECT_EQ(stations, listed.size());
    ASSERT_EQ(1u, stats.size());
    EXPECT_EQ(stations, stats[0].points);
}

}  // namespace
}  // namespace nav
