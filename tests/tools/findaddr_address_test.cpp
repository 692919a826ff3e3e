// findaddr's address steps on cards built from real extracts: every named
// street of Campo Grande found by its name on a way of that name, the
// streets meeting it found as its crossings at their shared node, and the
// tagged addresses and postcodes of Liechtenstein and Andorra found near
// their points. The queries of one card run as one batch on one open card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "findaddr_run.h"
#include "nav/cardbuilder/osm_places.h"
#include "nav/cardbuilder/osm_roads.h"
#include "nav/search/fold.h"
#include "nav/test/osm_scenario.h"
#include "nav/test/real_extracts.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"

namespace nav {
namespace {

using namespace findaddr_run;

std::u16string Folded(const std::string& text) {
    const std::u16string t = Utf8ToUtf16String(text);
    std::u16string out(t.size() * 2, u'\0');
    out.resize(search::FoldText(t, out.data()));
    return out;
}

test::LonLat Degrees(std::pair<int32_t, int32_t> p) { return {p.first * 1e-5, p.second * 1e-5}; }

// The result line's position, or a far point when the answer has none.
test::LonLat LatLon(const BatchAnswer& a, const char* key = "lat") {
    for (const Line& l : a.lines) {
        if (!l.count("link")) continue;
        if (std::string(key) == "node") {
            const std::string& v = l.at("node");
            const size_t comma = v.find(',');
            return {std::stod(v.substr(comma + 1)), std::stod(v.substr(0, comma))};
        }
        return {std::stod(l.at("lon")), std::stod(l.at("lat"))};
    }
    return {0, 0};
}

const Line* ResultLine(const BatchAnswer& a) {
    for (const Line& l : a.lines) {
        if (l.count("link")) return &l;
    }
    return nullptr;
}

struct RealCard {
    test::TempDir dir;
    std::filesystem::path card;
    cardbuilder::OsmRoadSet roads;
    cardbuilder::OsmPlaceSet places;

    explicit RealCard(const std::string& file) {
        const std::string extract = test::RealExtractPath(file);
        card = dir.path() / "card";
        cardbuilder::OsmBuildStats stats;
        EXPECT_TRUE(BuildCard(extract, card, &stats, false));
        std::string error;
        EXPECT_TRUE(cardbuilder::ReadOsmRoads(extract, &roads, &error)) << error;
        EXPECT_TRUE(cardbuilder::ReadOsmPlaces(extract, &places, &error)) << error;
    }

    // Folded name -> the named roads cars may drive.
    std::map<std::u16string, std::vector<const cardbuilder::OsmRoad*>> Streets() const {
        std::map<std::u16string, std::vector<const cardbuilder::OsmRoad*>> out;
        for (const cardbuilder::OsmRoad& r : roads.roads) {
            if (!r.name.empty() && !r.noMotor && r.coords.size() >= 2) out[Folded(r.name)].push_back(&r);
        }
        return out;
    }

    // The name of the smallest municipality (admin level 7 or 8) holding
    // a point, "" none.
    std::string Municipality(int32_t lon, int32_t lat) const {
        std::string name;
        int level = 0;
        for (const cardbuilder::OsmArea& a : places.areas) {
            if (a.adminLevel < 7 || a.adminLevel > 8 || a.adminLevel <= level) continue;
            const std::string n = cardbuilder::TagValue(a.tags, "name");
            if (n.empty() || !cardbuilder::PolygonsContain(a.polygons, lon, lat)) continue;
            name = n;
            level = a.adminLevel;
        }
        return name;
    }
};

TEST(RealAddresses, CampoGrandeStreetsAndCrossings) {
    RealCard c("campo-grande.osm.pbf");
    const auto streets = c.Streets();
    ASSERT_GT(streets.size(), 1000u);

    // Every named street, by the name as tagged on its first way.
    std::vector<std::vector<std::string>> queries;
    std::vector<std::u16string> keys;
    for (const auto& [key, ways] : streets) {
        queries.push_back({"--street", ways.front()->name});
        keys.push_back(key);
    }
    const auto answers = FindAddrBatch(c.card, c.dir.path() / "streets.txt", queries);
    ASSERT_EQ(answers.size(), queries.size());
    size_t found = 0;
    std::vector<std::string> missed;
    for (size_t q = 0; q < answers.size(); ++q) {
        const Line* l = ResultLine(answers[q]);
        bool ok = false;
        if (answers[q].rc == 0 && l && l->at("way") != "-") {
            const int64_t way = std::stoll(l->at("way"));
            for (const cardbuilder::OsmRoad* r : streets.at(keys[q])) ok = ok || r->wayId == way;
        }
        found += ok ? 1 : 0;
        if (!ok && missed.size() < 20) missed.push_back(queries[q][1]);
    }
    EXPECT_GE(found * 100, answers.size() * 98) << found << " of " << answers.size() << ": "
                                                 << testing::PrintToString(missed);

    // Pairs of named streets that share a node, with their shared nodes.
    std::map<int64_t, std::pair<int32_t, int32_t>> where;
    std::map<int64_t, std::set<std::u16string>> namesAt;
    std::map<std::u16string, std::string> tagged;
    for (const auto& [key, ways] : streets) {
        tagged[key] = ways.front()->name;
        for (const cardbuilder::OsmRoad* r : ways) {
            for (size_t k = 0; k < r->nodes.size() && k < r->coords.size(); ++k) {
                namesAt[r->nodes[k]].insert(key);
                where[r->nodes[k]] = r->coords[k];
            }
        }
    }
    std::map<std::pair<std::u16string, std::u16string>, std::vector<test::LonLat>> pairs;
    for (const auto& [node, names] : namesAt) {
        for (auto a = names.begin(); a != names.end(); ++a) {
            for (auto b = std::next(a); b != names.end(); ++b) pairs[{*a, *b}].push_back(Degrees(where[node]));
        }
    }
    ASSERT_GT(pairs.size(), 2000u);
    queries.clear();
    std::vector<const std::vector<test::LonLat>*> shared;
    for (const auto& [pair, nodes] : pairs) {
        queries.push_back({"--street", tagged[pair.first], "--crossing", tagged[pair.second]});
        shared.push_back(&nodes);
    }
    const auto crossings = FindAddrBatch(c.card, c.dir.path() / "crossings.txt", queries);
    ASSERT_EQ(crossings.size(), queries.size());
    size_t met = 0;
    missed.clear();
    for (size_t q = 0; q < crossings.size(); ++q) {
        bool ok = false;
        if (crossings[q].rc == 0 && ResultLine(crossings[q]) && ResultLine(crossings[q])->count("node")) {
            const test::LonLat node = LatLon(crossings[q], "node");
            for (const test::LonLat& s : *shared[q]) ok = ok || test::DistanceToPath(node, {s, s}) <= 20;
        }
        met += ok ? 1 : 0;
        if (!ok && missed.size() < 20) missed.push_back(queries[q][1] + " x " + queries[q][3]);
    }
    EXPECT_GE(met * 100, crossings.size() * 95) << met << " of " << crossings.size() << ": "
                                                << testing::PrintToString(missed);
    std::printf("campo-grande: %zu of %zu streets on a way of their name, %zu of %zu crossings at their node\n", found,
                answers.size(), met, crossings.size());
}

// The addresses whose street the card holds, typed as tagged, with the
// municipality that holds them: the share found within 60 m of their
// point; every tagged postcode located.
void ExpectAddressesFound(const std::string& file, size_t least, int percent) {
    RealCard c(file);
    const auto streets = c.Streets();
    std::vector<std::vector<std::string>> queries;
    std::vector<test::LonLat> points;
    std::set<std::string> codes;
    for (const cardbuilder::OsmAddress& a : c.places.addresses) {
        if (!a.postcode.empty()) codes.insert(a.postcode);
        if (a.street.empty() || a.number.empty() || !streets.count(Folded(a.street))) continue;
        const std::string city = c.Municipality(a.lon, a.lat);
        std::vector<std::string> q;
        if (!city.empty()) q = {"--city", city};
        q.insert(q.end(), {"--street", a.street, "--number", a.number});
        queries.push_back(std::move(q));
        points.push_back(Degrees({a.lon, a.lat}));
    }
    ASSERT_GE(queries.size(), least);
    const auto answers = FindAddrBatch(c.card, c.dir.path() / "addresses.txt", queries);
    ASSERT_EQ(answers.size(), queries.size());
    size_t near = 0;
    std::vector<std::string> missed;
    for (size_t q = 0; q < answers.size(); ++q) {
        const bool ok = answers[q].rc == 0 && test::DistanceToPath(LatLon(answers[q]), {points[q], points[q]}) <= 60;
        near += ok ? 1 : 0;
        if (!ok && missed.size() < 20) {
            std::string text;
            for (const std::string& a : queries[q]) text += a + " ";
            missed.push_back(text + "rc " + std::to_string(answers[q].rc));
        }
    }
    EXPECT_GE(near * 100, answers.size() * static_cast<size_t>(percent))
        << near << " of " << answers.size() << ": " << testing::PrintToString(missed);

    queries.clear();
    for (const std::string& code : codes) queries.push_back({"--postcode", code});
    const auto located = FindAddrBatch(c.card, c.dir.path() / "postcodes.txt", queries);
    ASSERT_EQ(located.size(), queries.size());
    for (size_t q = 0; q < located.size(); ++q) EXPECT_EQ(located[q].rc, 0) << queries[q][1];
    std::printf("%s: %zu of %zu addresses within 60 m, %zu postcodes\n", file.c_str(), near, answers.size(),
                codes.size());
}

// A number's position is where its range places it along its link, and one
// house in ten stands more than 60 m from that point (set back from its
// street, or where a range's numbers bunch at one end of a long link):
// 89 % of the addresses are found within 60 m.
TEST(RealAddresses, Liechtenstein) { ExpectAddressesFound("liechtenstein.osm.pbf", 800, 88); }

TEST(RealAddresses, Andorra) { ExpectAddressesFound("andorra.osm.pbf", 3, 100); }

}  // namespace
}  // namespace nav
