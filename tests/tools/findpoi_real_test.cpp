// findpoi on cards built from the real extracts of Andorra and
// Liechtenstein (each built once per run, with the point set Food of the
// restaurants and cafes): every named point the card keeps found by its
// name from 300 m away at its tagged position and distance; hotels and
// restaurants around ten points nearest first, the five nearest of a
// ranking made from the OSM data among the first ten rows; the same from
// the point set, each name once at its nearest; and the address rows
// beginning with the nearest named road where that road is plain. The
// queries of a card run as batches on one open card.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "findpoi_run.h"
#include "nav/cardbuilder/osm_places.h"
#include "nav/cardbuilder/osm_points.h"
#include "nav/cardbuilder/osm_roads.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/mapdump/card_open.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/fold.h"
#include "nav/test/real_extracts.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"

namespace nav::findpoi_real {

using namespace findpoi_run;

namespace {

constexpr int kHotel = 101;
constexpr int kRestaurant = 88;

// A named point of the card, at the position its OSM object is tagged
// with.
struct KeptPoi {
    std::string name;
    int code = -1;
    double lat = 0, lon = 0;
};

// A named restaurant or cafe of the extract (the set Food).
struct FoodPoi {
    std::string name;
    double lat = 0, lon = 0;
};

// A name with its spaces trimmed and each run of them made one, as the
// card keeps names.
std::string Spaced(const std::string& text) {
    std::string out;
    for (char ch : text) {
        const bool space = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
        if (space && (out.empty() || out.back() == ' ')) continue;
        out += space ? ' ' : ch;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

struct RealPoiCard {
    test::TempDir dir;
    std::filesystem::path card;
    std::vector<KeptPoi> kept;
    std::vector<std::string> unmatched;  // card names no OSM object of that name lies under
    std::vector<FoodPoi> food;
    cardbuilder::OsmRoadSet roads;
    bool built = false;

    explicit RealPoiCard(const std::string& file) {
        const std::string extract = test::RealExtractPath(file);
        card = dir.path() / "card";
        cardbuilder::OsmCardOptions options;
        cardbuilder::OsmPoiSetRequest set;
        std::string error;
        if (!cardbuilder::ParsePoiSetRequest("Food:amenity=restaurant|amenity=cafe", &set, &error)) {
            ADD_FAILURE() << error;
            return;
        }
        options.poiSets.push_back(set);
        if (!BuildPoiCard(extract, card, options)) return;
        cardbuilder::OsmPointSet points;
        if (!cardbuilder::ReadOsmPoints(extract, cardbuilder::CardPointFilter({set}), &points, &error) ||
            !cardbuilder::ReadOsmRoads(extract, &roads, &error)) {
            ADD_FAILURE() << error;
            return;
        }
        // A point without a name tag is named by another of its tags (a
        // brand, an operator): each tag value names the object here.
        std::multimap<std::string, const cardbuilder::OsmPoint*> byName;
        for (const cardbuilder::OsmPoint& p : points.points) {
            std::set<std::string> values;
            for (const auto& tag : p.tags) values.insert(tag.second);
            for (const std::string& v : values) byName.emplace(Spaced(v), &p);
            const std::string& name = cardbuilder::TagValue(p.tags, "name");
            if (!name.empty() && cardbuilder::PoiSetMatches(set, p.tags)) {
                food.push_back({name, p.lat * 1e-5, p.lon * 1e-5});
            }
        }
        built = ReadKept(byName);
    }

    // The card's named features, each placed at the nearest OSM object of
    // its name within 50 m.
    bool ReadKept(const std::multimap<std::string, const cardbuilder::OsmPoint*>& byName) {
        ContainerFile f(1);
        MapDb db;
        if (!mapdump::OpenTextMap(mapdump::MapPath(card.string()), false, &f, &db, "test", stderr)) {
            ADD_FAILURE() << "the card does not open";
            return false;
        }
        bool ok = false;
        {
            TileIndex index;
            search::FeatureTileSet tiles;
            search::FeatureTable table;
            ok = index.Open(&db) == 0 && tiles.Open(&db, &index, 0) == 0 && table.Open(&db, &tiles, 0) == 0;
            EXPECT_TRUE(ok) << "the card has no points";
            for (uint32_t a = 0; ok && a < table.featureCount(); ++a) {
                std::array<char16_t, 256> name{};
                int length = 0;
                int16_t tx = 0, ty = 0, px = 0, py = 0;
                if (table.GetPlacementCount(a) <= 0 || table.GetName(a, 0, &length, name.data()) != 1 ||
                    length <= 0 || table.GetTilePosition(a, &tx, &ty, &px, &py) != 0) {
                    continue;
                }
                const std::string text =
                    Utf16ToUtf8String(std::u16string(name.data(), static_cast<size_t>(std::min(length, 255))));
                double lon = 0, lat = 0;
                MapToDegrees(MapPoint{tx * kLevel0TileSize + px, ty * kLevel0TileSize + py}, &lon, &lat);
                const cardbuilder::OsmPoint* best = nullptr;
                double bestMetres = 50;
                for (auto [it, end] = byName.equal_range(Spaced(text)); it != end; ++it) {
                    const double m = Metres(lat, lon, it->second->lat * 1e-5, it->second->lon * 1e-5);
                    if (m <= bestMetres) {
                        best = it->second;
                        bestMetres = m;
                    }
                }
                if (best == nullptr) {
                    double nearestMetres = -1;
                    for (auto [it, end] = byName.equal_range(Spaced(text)); it != end; ++it) {
                        const double m = Metres(lat, lon, it->second->lat * 1e-5, it->second->lon * 1e-5);
                        if (nearestMetres < 0 || m < nearestMetres) nearestMetres = m;
                    }
                    char where[96];
                    std::snprintf(where, sizeof where, " at %.5f,%.5f (one of that name at %.0f m)", lat, lon,
                                  nearestMetres);
                    unmatched.push_back(text + where);
                    continue;
                }
                kept.push_back({text, table.ReadCode(a), best->lat * 1e-5, best->lon * 1e-5});
            }
        }
        db.Close();
        return ok;
    }
};

// Each extract's card, built once per run.
RealPoiCard& Real(const std::string& file) {
    static std::map<std::string, std::unique_ptr<RealPoiCard>> cards;
    auto& slot = cards[file];
    if (!slot) slot = std::make_unique<RealPoiCard>(file);
    return *slot;
}

double RowMetres(const Line& row, double lat, double lon) {
    if (row.at("lat") == "-") return std::numeric_limits<double>::infinity();
    return Metres(std::stod(row.at("lat")), std::stod(row.at("lon")), lat, lon);
}

bool BeginsFolded(const std::string& prefix, const std::string& text) {
    return search::CompareFoldedPrefix(Utf8ToUtf16String(prefix), Utf8ToUtf16String(text)) == 0;
}

// Whether a row shows the name: the same folded, or followed by the
// bracketed first name that rows of translated names carry.
bool ShowsName(const std::string& name, const std::string& row) {
    const std::u16string n = Utf8ToUtf16String(name), r = Utf8ToUtf16String(row);
    if (search::CompareFolded(n, r) == 0) return true;
    const size_t bracket = r.rfind(u" (");
    return bracket != std::u16string::npos && search::CompareFolded(n, r.substr(0, bracket)) == 0;
}

// The row of the point among the first `within` rows that show a name:
// the nearest to it of those that show its name within 30 m. -1 none.
int RowOf(const std::vector<Line>& rows, const std::string& name, double lat, double lon, size_t within) {
    int best = -1;
    double bestMetres = 30;
    for (size_t i = 0, named = 0; i < rows.size() && named < within; ++i) {
        if (rows[i].at("name") == "-") continue;
        ++named;
        const double m = RowMetres(rows[i], lat, lon);
        if (ShowsName(name, rows[i].at("name")) && m <= bestMetres) {
            best = static_cast<int>(i);
            bestMetres = m;
        }
    }
    return best;
}

// Ten centres spread over the card's restaurants, 200 m north of each.
std::vector<std::pair<double, double>> TenCentres(const RealPoiCard& c) {
    std::vector<const KeptPoi*> restaurants;
    for (const KeptPoi& p : c.kept) {
        if (p.code == kRestaurant) restaurants.push_back(&p);
    }
    std::sort(restaurants.begin(), restaurants.end(),
              [](const KeptPoi* a, const KeptPoi* b) { return a->lat != b->lat ? a->lat < b->lat : a->lon < b->lon; });
    std::vector<std::pair<double, double>> out;
    for (size_t k = 0; k < 10 && !restaurants.empty(); ++k) {
        const KeptPoi* p = restaurants[k * restaurants.size() / 10];
        double lat = 0, lon = 0;
        North(p->lat, p->lon, 200, &lat, &lon);
        out.emplace_back(lat, lon);
    }
    return out;
}

// Metres from a point to a polyline (1e-5 degree coordinates), on a local
// plane around the point.
double MetresToRoad(double lat, double lon, const std::vector<std::pair<int32_t, int32_t>>& coords) {
    constexpr double kPi = 3.14159265358979323846;
    const double ky = 6371008.8 * kPi / 180, kx = ky * std::cos(lat * kPi / 180);
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < coords.size(); ++i) {
        const double ax = (coords[i].first * 1e-5 - lon) * kx, ay = (coords[i].second * 1e-5 - lat) * ky;
        const double bx = (coords[i + 1].first * 1e-5 - lon) * kx, by = (coords[i + 1].second * 1e-5 - lat) * ky;
        const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
        const double t = len > 0 ? std::clamp(-(ax * dx + ay * dy) / len, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
    }
    return best;
}

class RealPois : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        card_ = &Real(GetParam());
        ASSERT_TRUE(card_->built);
    }
    RealPoiCard* card_ = nullptr;
};

TEST_P(RealPois, EveryNamedPointIsFoundByNameFrom300Metres) {
    RealPoiCard& c = *card_;
    EXPECT_TRUE(c.unmatched.empty()) << c.unmatched.size() << " card names without an OSM object of that name, e.g. "
                                     << c.unmatched.front();
    ASSERT_GT(c.kept.size(), 100u);
    std::vector<std::vector<std::string>> queries;
    std::vector<std::pair<double, double>> centres;
    for (const KeptPoi& p : c.kept) {
        double lat = 0, lon = 0;
        North(p.lat, p.lon, 300, &lat, &lon);
        centres.emplace_back(lat, lon);
        queries.push_back({"--near", LatLon(lat, lon), "--name", p.name});
    }
    const std::vector<BatchAnswer> answers = FindPoiBatch(c.card, c.dir.path() / "names.txt", queries);
    ASSERT_EQ(answers.size(), queries.size());
    size_t found = 0;
    std::vector<std::string> missed, farOff;
    std::map<int, int> missedByCategory;
    for (size_t q = 0; q < answers.size(); ++q) {
        const KeptPoi& p = c.kept[q];
        const std::vector<Line> rows = Rows(answers[q].lines);
        const int i = RowOf(rows, p.name, p.lat, p.lon, rows.size());
        if (i < 0) {
            ++missedByCategory[p.code];
            if (missed.size() < 10) {
                missed.push_back(p.name + " (category " + std::to_string(p.code) + ", " + std::to_string(rows.size()) +
                                 " rows)");
            }
            continue;
        }
        ++found;
        const double expected = Metres(centres[q].first, centres[q].second, p.lat, p.lon);
        const double d = std::stod(rows[static_cast<size_t>(i)].at("distance_m"));
        if (std::abs(d - expected) > 10 && farOff.size() < 10) {
            farOff.push_back(p.name + ": " + std::to_string(d) + " m, not " + std::to_string(expected));
        }
    }
    EXPECT_EQ(found, c.kept.size()) << "missed by category " << testing::PrintToString(missedByCategory) << ", e.g. "
                                    << testing::PrintToString(missed);
    EXPECT_TRUE(farOff.empty()) << testing::PrintToString(farOff);
}

TEST_P(RealPois, HotelsAndRestaurantsNearestFirstAndTheirAddresses) {
    RealPoiCard& c = *card_;
    const auto centres = TenCentres(c);
    ASSERT_EQ(centres.size(), 10u);
    std::vector<std::vector<std::string>> queries;
    std::vector<std::pair<std::pair<double, double>, int>> asked;
    for (const auto& centre : centres) {
        for (int code : {kHotel, kRestaurant}) {
            queries.push_back({"--near", LatLon(centre.first, centre.second), "--category", std::to_string(code)});
            asked.push_back({centre, code});
        }
    }
    const std::vector<BatchAnswer> answers = FindPoiBatch(c.card, c.dir.path() / "near.txt", queries);
    ASSERT_EQ(answers.size(), queries.size());
    // The named roads cars may drive, for the address rows.
    std::vector<const cardbuilder::OsmRoad*> roads;
    for (const cardbuilder::OsmRoad& r : c.roads.roads) {
        if ((!r.name.empty() || !r.ref.empty()) && !r.noMotor && !r.ferry && r.coords.size() >= 2) roads.push_back(&r);
    }
    size_t plain = 0, begins = 0, placesOnly = 0, otherRoad = 0;
    std::set<std::string> judged;
    std::vector<std::string> wrongAddress;
    for (size_t q = 0; q < answers.size(); ++q) {
        const auto [lat, lon] = asked[q].first;
        const int code = asked[q].second;
        const std::vector<Line> rows = Rows(answers[q].lines);
        double last = 0;
        for (const Line& row : rows) {
            EXPECT_EQ(row.at("category"), std::to_string(code)) << row.at("name");
            const double d = std::stod(row.at("distance_m"));
            EXPECT_GE(d, last) << "query " << q << " row " << row.at("rank");
            last = d;
        }
        // The reference: the card's points of the category by their
        // tagged positions, within the pass's 10 km.
        std::vector<std::pair<double, const KeptPoi*>> reference;
        for (const KeptPoi& p : c.kept) {
            const double m = Metres(lat, lon, p.lat, p.lon);
            if (p.code == code && m <= 10000) reference.emplace_back(m, &p);
        }
        std::sort(reference.begin(), reference.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t k = 0; k < reference.size() && k < 5; ++k) {
            const KeptPoi& p = *reference[k].second;
            EXPECT_GE(RowOf(rows, p.name, p.lat, p.lon, 10), 0)
                << "query " << q << ": " << p.name << " at " << reference[k].first << " m not among the first ten";
        }
        // Rows whose nearest named road is plain: the next named road lies
        // 15 m farther.
        for (const Line& row : rows) {
            if (row.at("lat") == "-") continue;
            // A point met again (in another query) was judged already.
            if (!judged.insert(row.at("lat") + "," + row.at("lon") + "," + row.at("name")).second) continue;
            const double rowLat = std::stod(row.at("lat")), rowLon = std::stod(row.at("lon"));
            std::map<std::string, std::pair<double, int64_t>> byName;
            for (const cardbuilder::OsmRoad* r : roads) {
                const double m = MetresToRoad(rowLat, rowLon, r->coords);
                // A road without a name is named by its reference.
                auto [it, added] = byName.emplace(r->name.empty() ? r->ref : r->name, std::make_pair(m, r->wayId));
                if (!added && m < it->second.first) it->second = {m, r->wayId};
            }
            std::vector<std::pair<std::pair<double, int64_t>, std::string>> nearest;
            for (const auto& [name, m] : byName) nearest.emplace_back(m, name);
            std::sort(nearest.begin(), nearest.end());
            if (nearest.size() < 2 || nearest[1].first.first < nearest[0].first.first + 15) continue;
            ++plain;
            if (BeginsFolded(nearest[0].second, row.at("address"))) {
                ++begins;
                continue;
            }
            // Without a road part the text is the places alone.
            ++(row.at("address").find(", ") == std::string::npos ? placesOnly : otherRoad);
            if (wrongAddress.size() < 12) {
                char where[96];
                std::snprintf(where, sizeof where, " (way %lld at %.0f m; next %.0f m) at %s,%s",
                              static_cast<long long>(nearest[0].first.second), nearest[0].first.first,
                              nearest[1].first.first, row.at("lat").c_str(), row.at("lon").c_str());
                wrongAddress.push_back(row.at("name") + ": \"" + row.at("address") + "\", road " +
                                       nearest[0].second + where);
            }
        }
    }
    ASSERT_GE(plain, 10u);
    EXPECT_GE(begins * 10, plain * 9) << begins << " of " << plain << "; " << placesOnly << " without a road, "
                                      << otherRoad << " with another; e.g. " << testing::PrintToString(wrongAddress);
}

TEST_P(RealPois, ThePointSetListsEachNameOnceAtItsNearest) {
    RealPoiCard& c = *card_;
    const auto centres = TenCentres(c);
    ASSERT_EQ(centres.size(), 10u);
    ASSERT_GT(c.food.size(), 20u);
    std::vector<std::vector<std::string>> queries;
    for (const auto& centre : centres) {
        queries.push_back({"--near", LatLon(centre.first, centre.second), "--source", "set:Food"});
    }
    const std::vector<BatchAnswer> answers = FindPoiBatch(c.card, c.dir.path() / "food.txt", queries);
    ASSERT_EQ(answers.size(), queries.size());
    for (size_t q = 0; q < answers.size(); ++q) {
        const auto [lat, lon] = centres[q];
        const std::vector<Line> rows = Rows(answers[q].lines);
        ASSERT_FALSE(rows.empty()) << "query " << q;
        // Each name's nearest occurrence, from the OSM data.
        // Names as tagged: two names that differ only in case are two names.
        std::map<std::string, std::pair<double, const FoodPoi*>> nearest;
        for (const FoodPoi& p : c.food) {
            const std::string& key = p.name;
            const double m = Metres(lat, lon, p.lat, p.lon);
            auto [it, added] = nearest.emplace(key, std::make_pair(m, &p));
            if (!added && m < it->second.first) it->second = {m, &p};
        }
        std::set<std::string> seen;
        double last = 0;
        for (const Line& row : rows) {
            const double d = std::stod(row.at("distance_m"));
            EXPECT_GE(d, last) << "query " << q;
            last = d;
            // The set's points without a name have no name to list once.
            if (row.at("name") == "-") continue;
            const std::string& key = row.at("name");
            EXPECT_TRUE(seen.insert(key).second) << "query " << q << ": " << row.at("name") << " twice";
            const auto it = nearest.find(key);
            if (it == nearest.end()) continue;
            // At its nearest occurrence: the row lies there, or as far as
            // it (the engine measures on the scale at the centre, the test
            // on a sphere: half a percent apart at most).
            const FoodPoi& at = *it->second.second;
            EXPECT_TRUE(RowMetres(row, at.lat, at.lon) <= 30 || std::abs(d - it->second.first) <= 10 + d * 0.005)
                << "query " << q << ": " << row.at("name") << " at " << d << " m, its nearest at "
                << it->second.first << " m";
        }
        std::vector<std::pair<double, const FoodPoi*>> reference;
        for (const auto& [key, v] : nearest) {
            if (v.first <= 10000) reference.push_back(v);
        }
        std::sort(reference.begin(), reference.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t k = 0; k < reference.size() && k < 5; ++k) {
            const FoodPoi& p = *reference[k].second;
            EXPECT_GE(RowOf(rows, p.name, p.lat, p.lon, 10), 0)
                << "query " << q << ": " << p.name << " at " << reference[k].first << " m not among the first ten";
        }
    }
}

// Pages of 25 by a name: each page shows 24 rows and "more", a further
// page keeps the rows before it and lists no point twice.
TEST_P(RealPois, PagesByNameContinueNearestFirst) {
    RealPoiCard& c = *card_;
    const auto centres = TenCentres(c);
    ASSERT_FALSE(centres.empty());
    const std::string near = LatLon(centres[centres.size() / 2].first, centres[centres.size() / 2].second);
    std::vector<std::vector<std::string>> queries;
    for (const char* pages : {"1", "2", "3"}) queries.push_back({"--near", near, "--name", "S", "--pages", pages});
    const std::vector<BatchAnswer> answers = FindPoiBatch(c.card, c.dir.path() / "pages.txt", queries);
    ASSERT_EQ(answers.size(), 3u);
    std::vector<Line> before;
    for (size_t k = 0; k < answers.size(); ++k) {
        ASSERT_EQ(answers[k].rc, 0) << k;
        const std::vector<Line> rows = Rows(answers[k].lines);
        const Line& tail = answers[k].lines.back();
        if (tail.at("more") == "1") {
            EXPECT_EQ(rows.size(), 25 * (k + 1) - 1) << "pages " << k + 1;
        }
        ASSERT_GE(rows.size(), before.size());
        std::set<std::string> seen;
        double last = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i < before.size()) {
                EXPECT_EQ(rows[i], before[i]) << "pages " << k + 1 << " row " << i;
            }
            EXPECT_TRUE(seen.insert(rows[i].at("name") + rows[i].at("lat") + rows[i].at("lon")).second)
                << "pages " << k + 1 << ": " << rows[i].at("name") << " twice";
            const double d = std::stod(rows[i].at("distance_m"));
            EXPECT_GE(d, last);
            last = d;
        }
        before = rows;
    }
    EXPECT_EQ(Rows(answers[0].lines).size(), 24u);
}

INSTANTIATE_TEST_SUITE_P(Extracts, RealPois, ::testing::Values("andorra.osm.pbf", "liechtenstein.osm.pbf"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return test::RealExtractTestName(info.param);
                         });

}  // namespace
}  // namespace nav::findpoi_real
