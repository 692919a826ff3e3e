// Manoeuvre classification on small hand-drawn maps: each fixture is built
// into a card, a chain of links is picked by the points it passes and the
// turn list that a walk over the classified records gives (code, span) is
// compared with the table of expected manoeuvres.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "guidance_fixture.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/road_view.h"
#include "nav/route/route_command.h"
#include "nav/routing/manoeuvre.h"
#include "nav/routing/route.h"
#include "nav/test/data_path.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using guidetest::Geo;
using guidetest::Osm;
using guidetest::P;
using guidetest::Road;
using guidetest::Way;
using route::GeoPoint;
using route::RouteCommand;
using route::SnappedPoint;
using test::DataPath;

// The nodes of an .osm file by id.
std::map<int64_t, GeoPoint> OsmNodes(const std::string& path) {
    std::ifstream in(path);
    std::map<int64_t, GeoPoint> out;
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("<node id=\"");
        if (at == std::string::npos) continue;
        const int64_t id = std::stoll(line.substr(at + 10));
        const size_t lat = line.find("lat=\""), lon = line.find("lon=\"");
        if (lat == std::string::npos || lon == std::string::npos) continue;
        out[id] = {std::stod(line.substr(lat + 5)), std::stod(line.substr(lon + 5))};
    }
    return out;
}

// A card built from a fixture, with the route command open on it.
class ManoeuvreCard {
public:
    ManoeuvreCard(const std::map<int, P>& nodes, const std::vector<Way>& ways, const std::string& country = "") {
        for (const auto& [id, p] : nodes) nodes_[id] = Geo(p);
        const std::string osm = (dir_.path() / "map.osm").string();
        std::ofstream(osm) << Osm(nodes, ways);
        Build(osm, country);
    }
    // From an .osm file (its nodes found by their ids).
    ManoeuvreCard(const std::string& osmPath, const std::string& country) : nodes_(OsmNodes(osmPath)) {
        Build(osmPath, country);
    }
    bool ok() const { return ok_; }
    RouteCommand& cmd() { return cmd_; }

    // The link between two fixture nodes, travelled from a to b.
    LinkRef Link(int64_t a, int64_t b) {
        const GeoPoint ga = nodes_.at(a), gb = nodes_.at(b);
        SnappedPoint s;
        EXPECT_TRUE(cmd_.Snap({ga.lat + 0.3 * (gb.lat - ga.lat), ga.lon + 0.3 * (gb.lon - ga.lon)}, &s));
        RoadView& v = cmd_.view();
        std::vector<DegreePoint> line;
        EXPECT_EQ(0, v.LoadTile(s.link.column, s.link.row));
        EXPECT_GE(v.GetLinkPolylineDegrees(s.link.index(), &line), 2);
        auto d = [&](const DegreePoint& q) { return std::hypot(q.lonDeg - ga.lon, q.latDeg - ga.lat); };
        const bool forward = line.empty() || d(line.front()) <= d(line.back());
        return LinkRef{s.link.column, s.link.row,
                       static_cast<uint16_t>(s.link.index() | (forward ? kDirStartToEnd : kDirEndToStart))};
    }
    // The links along a path of fixture nodes.
    std::vector<LinkRef> Path(const std::vector<int64_t>& nodes) {
        std::vector<LinkRef> out;
        for (size_t k = 1; k < nodes.size(); ++k) out.push_back(Link(nodes[k - 1], nodes[k]));
        return out;
    }

private:
    void Build(const std::string& osm, const std::string& country) {
        std::string error;
        cardbuilder::OsmCardOptions options;
        options.country = country;
        cardbuilder::OsmBuildStats stats;
        ok_ = cardbuilder::BuildCardFromOsm(osm, dir_.path() / "card", options, &stats, &error);
        EXPECT_TRUE(ok_) << error;
        if (ok_) {
            error = cmd_.Open((dir_.path() / "card").string());
            ok_ = error.empty();
            EXPECT_TRUE(ok_) << error;
        }
    }

    test::TempDir dir_;
    std::map<int64_t, GeoPoint> nodes_;
    RouteCommand cmd_;
    bool ok_ = false;
};

struct Manoeuvre {
    int index;
    int code;
    int span;
    bool operator==(const Manoeuvre&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Manoeuvre& m) {
    return o << "{" << m.index << ", " << m.code << ", " << m.span << "}";
}

// Records as the route search leaves them: unclassified, the last one the
// destination.
std::vector<RouteInstruction> FreshRecords(RoadView& view, const std::vector<LinkRef>& links) {
    std::vector<RouteInstruction> r(links.size());
    for (size_t i = 0; i < links.size(); ++i) {
        if (view.LoadTile(links[i].column, links[i].row) == 0)
            r[i].length = view.GetLinkLength(links[i].index()) & kLinkIndexMask;
    }
    if (!r.empty()) r.back().code = kInstrDestination;
    return r;
}

// The walk of the turn list: classify record i, keep it unless its code
// is 0, go on at i + span.
std::vector<Manoeuvre> Walk(RoadView& view, const std::vector<LinkRef>& links, std::vector<RouteInstruction>* records) {
    std::vector<Manoeuvre> out;
    const int n = static_cast<int>(links.size());
    for (int i = 0; i < n;) {
        EXPECT_EQ(0, ClassifyInstruction(view, nullptr, n - i, &links[static_cast<size_t>(i)],
                                         &(*records)[static_cast<size_t>(i)]));
        const RouteInstruction& r = (*records)[static_cast<size_t>(i)];
        EXPECT_NE(kInstrUnclassified, r.code) << "record " << i;
        if (r.code != 0) out.push_back({i, r.code, r.code == kInstrDestination ? 0 : r.aux});
        if (r.code == kInstrDestination) break;
        i += std::max<int>(1, r.aux);
    }
    return out;
}

std::vector<Manoeuvre> Classified(ManoeuvreCard& card, const std::vector<int64_t>& path) {
    const std::vector<LinkRef> links = card.Path(path);
    std::vector<RouteInstruction> records = FreshRecords(card.cmd().view(), links);
    std::vector<Manoeuvre> walk = Walk(card.cmd().view(), links, &records);
    // Classified records never change, however often they are asked again.
    const std::vector<RouteInstruction> before = records;
    for (size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(0, ClassifyInstruction(card.cmd().view(), nullptr, static_cast<int>(links.size() - i), &links[i],
                                         &records[i]));
        if (before[i].code != kInstrUnclassified) {
            EXPECT_EQ(before[i].code, records[i].code) << "record " << i;
            EXPECT_EQ(before[i].aux, records[i].aux) << "record " << i;
        }
    }
    EXPECT_EQ(kInstrDestination, records.back().code);
    return walk;
}

constexpr int kDest = kInstrDestination;

// A route through the card's nodes and the manoeuvres it gives.
struct ManoeuvreCase {
    const char* what;
    std::vector<int64_t> path;
    std::vector<Manoeuvre> expected;
};

// ---- Plain junctions ----

// A T-junction at 2 (1 south, 3 north, 4 east, 5 west of 3), a slight
// fork at 6 (7 north-north-east, 8 east) and a Y at 9 whose two arms go
// on nearly straight.
ManoeuvreCard& Junctions() {
    static ManoeuvreCard* card = new ManoeuvreCard(
        {{1, {0, 0}},     {2, {0, 100}},    {3, {0, 200}},   {4, {100, 100}},  {5, {-100, 200}},
         {6, {300, 0}},   {7, {380, 100}},  {8, {400, 0}},   {10, {300, -100}}, {9, {600, 0}},
         {11, {590, 100}}, {12, {630, 100}}, {13, {600, -100}}, {20, {900, 0}}, {21, {900, 100}}},
        {Road({1, 2, 3}), Road({2, 4}), Road({3, 5}), Road({10, 6, 7}), Road({6, 8}), Road({13, 9, 11}),
         Road({9, 12}), Road({20, 21})});
    return *card;
}

TEST(ManoeuvreTest, PlainJunctions) {
    ManoeuvreCard& card = Junctions();
    ASSERT_TRUE(card.ok());
    const ManoeuvreCase cases[] = {
        {"straight on past a side road", {1, 2, 3}, {{0, 4, 1}, {1, kDest, 0}}},
        {"right into the side road", {1, 2, 4}, {{0, 6, 1}, {1, kDest, 0}}},
        {"left into the side road", {3, 2, 4}, {{0, 2, 1}, {1, kDest, 0}}},
        {"a bend of two arms is no manoeuvre", {2, 3, 5}, {{1, kDest, 0}}},
        {"a slight turn with no other arm near straight", {10, 6, 7}, {{0, 4, 1}, {1, kDest, 0}}},
        {"a bend beside an equal straight road (left)", {13, 9, 11}, {{0, 15, 1}, {1, kDest, 0}}},
        {"a bend beside an equal straight road (right)", {13, 9, 12}, {{0, 16, 1}, {1, kDest, 0}}},
    };
    for (const ManoeuvreCase& c : cases) EXPECT_EQ(c.expected, Classified(card, c.path)) << c.what;
}

TEST(ManoeuvreTest, DeadEndAndShortRoutes) {
    ManoeuvreCard& card = Junctions();
    ASSERT_TRUE(card.ok());
    // The only way on from a dead end is back.
    {
        const LinkRef in = card.Link(20, 21);
        const std::vector<LinkRef> links = {in, card.Link(21, 20)};
        std::vector<RouteInstruction> records = FreshRecords(card.cmd().view(), links);
        EXPECT_EQ((std::vector<Manoeuvre>{{0, 9, 1}, {1, kDest, 0}}), Walk(card.cmd().view(), links, &records));
    }
    // A record with nothing after it reads no further than the route.
    {
        const std::vector<LinkRef> one = {card.Link(1, 2)};
        std::vector<RouteInstruction> records(1);
        EXPECT_EQ(0, ClassifyInstruction(card.cmd().view(), nullptr, 1, one.data(), records.data()));
        EXPECT_EQ(kInstrDestination, records[0].code);
    }
}

// ---- Roundabouts ----

// A ring 1-2-3-4 driven anticlockwise with an entry from the south at 1
// and exits at 2 (east), 3 (north) and 4 (west); an entry-only arm joins
// between 4 and 1 at 9. An open ring 21-22-23 beside it.
ManoeuvreCard& Roundabouts() {
    static ManoeuvreCard* card = new ManoeuvreCard(
        {{1, {0, -40}},  {2, {40, 0}},    {3, {0, 40}},   {4, {-40, 0}},   {9, {-28, -28}}, {10, {0, -200}},
         {11, {200, 0}}, {12, {0, 200}},  {13, {-200, 0}}, {14, {-150, -150}},
         {21, {600, -40}}, {22, {640, 0}}, {23, {600, 40}}, {30, {600, -200}}, {31, {800, 0}}, {32, {600, 200}}},
        {Road({1, 2, 3, 4, 9, 1}, "primary", {{"junction", "roundabout"}}),
         Road({10, 1}, "primary"), Road({2, 11}, "primary"), Road({3, 12}, "primary"), Road({4, 13}, "primary"),
         Road({14, 9}, "primary", {{"oneway", "yes"}}),
         Road({21, 22, 23}, "primary", {{"junction", "roundabout"}}), Road({30, 21}, "primary"),
         Road({22, 31}, "primary"), Road({23, 32}, "primary")});
    return *card;
}

TEST(ManoeuvreTest, Roundabouts) {
    ManoeuvreCard& card = Roundabouts();
    ASSERT_TRUE(card.ok());
    const ManoeuvreCase cases[] = {
        {"first exit", {10, 1, 2, 11}, {{0, 21, 2}, {2, kDest, 0}}},
        {"third exit after three ring links", {10, 1, 2, 3, 4, 13}, {{0, 21, 4}, {4, kDest, 0}}},
        {"from the entry-only arm", {14, 9, 1, 2, 11}, {{0, 21, 3}, {3, kDest, 0}}},
        {"ending on the ring", {10, 1, 2, 3}, {{0, 21, 2}, {2, kDest, 0}}},
    };
    for (const ManoeuvreCase& c : cases) EXPECT_EQ(c.expected, Classified(card, c.path)) << c.what;
    for (const Manoeuvre& m : Classified(card, {30, 21, 22, 31}))
        EXPECT_TRUE(m.code < 21 || m.code > 23) << "an open ring is no roundabout: " << m;

    // Inside the span, which the walk passes over: 22 where another way
    // leads off, 23 where the route leaves the ring.
    const std::vector<LinkRef> links = card.Path({10, 1, 2, 3, 4, 13});
    std::vector<RouteInstruction> records = FreshRecords(card.cmd().view(), links);
    ASSERT_EQ(0, ClassifyInstruction(card.cmd().view(), nullptr, 6, links.data(), records.data()));
    EXPECT_EQ(22, records[1].code);
    EXPECT_EQ(22, records[2].code);
    EXPECT_EQ(23, records[3].code);
}

// ---- Ferries ----

TEST(ManoeuvreTest, Ferries) {
    ManoeuvreCard card({{1, {0, 0}}, {2, {0, 100}}, {3, {0, 600}}, {4, {0, 700}}},
                       {Road({1, 2}), Road({2, 3}, "", {{"route", "ferry"}, {"motor_vehicle", "yes"}}), Road({3, 4})});
    ASSERT_TRUE(card.ok());
    EXPECT_EQ((std::vector<Manoeuvre>{{0, 24, 1}, {1, 26, 1}, {2, kDest, 0}}), Classified(card, {1, 2, 3, 4}));
}

TEST(ManoeuvreTest, RailFerries) {
    // A car train (route=shuttle_train), a railway open to cars, and a boat
    // that meets the car train at 3.
    ManoeuvreCard card({{1, {0, 0}}, {2, {0, 100}}, {3, {0, 600}}, {4, {0, 700}}, {5, {500, 100}}, {6, {500, 600}},
                        {7, {500, 700}}, {8, {-500, 600}}},
                       {Road({1, 2}), Road({2, 3}, "", {{"route", "shuttle_train"}}), Road({3, 4}),
                        Road({2, 5}), Road({5, 6}, "", {{"railway", "rail"}, {"motorcar", "yes"}}), Road({6, 7}),
                        Road({8, 3}, "", {{"route", "ferry"}})});
    ASSERT_TRUE(card.ok());
    const ManoeuvreCase cases[] = {
        {"onto and off a car train", {1, 2, 3, 4}, {{0, 25, 1}, {1, 26, 1}, {2, kDest, 0}}},
        {"a railway open to cars", {2, 5, 6, 7}, {{0, 25, 1}, {1, 26, 1}, {2, kDest, 0}}},
        {"from the boat onto the train", {8, 3, 2, 1}, {{0, 25, 1}, {1, 26, 1}, {2, kDest, 0}}},
    };
    for (const ManoeuvreCase& c : cases) EXPECT_EQ(c.expected, Classified(card, c.path)) << c.what;
}

// ---- Divided roads, exits, ramps and slip lanes ----

// Two divided roads of carriageways 20 m apart with a crossover each: at
// x = 0 the northbound one east (right-hand layout), at x = 1000 the
// northbound one west (left-hand layout). A motorway (y = 1500) with an
// exit ramp to a primary road (y = 1200); a primary road (y = 2000) with a
// motorway ramp and a slip lane to a secondary road (x = 2100).
std::map<int, P> DividedNodes() {
    return {{101, {10, 0}},    {102, {10, 300}},    {103, {10, 600}},    {111, {-10, 0}},   {112, {-10, 300}},
            {113, {-10, 600}}, {121, {990, 0}},     {122, {990, 300}},   {123, {990, 600}}, {131, {1010, 0}},
            {132, {1010, 300}}, {133, {1010, 600}}, {201, {0, 1500}},    {202, {500, 1500}}, {203, {1000, 1500}},
            {204, {600, 1420}}, {205, {700, 1200}}, {206, {300, 1200}},  {207, {1100, 1200}}, {301, {0, 2000}},
            {302, {500, 2000}}, {303, {1000, 2000}}, {304, {600, 1920}}, {305, {900, 1700}}, {306, {1500, 2000}},
            {307, {1900, 1940}}, {308, {2100, 2000}}, {309, {2100, 1500}}, {310, {2100, 2500}}, {311, {1660, 2000}},
            {312, {2100, 1900}}};
}

std::vector<Way> DividedWays() {
    const std::vector<std::pair<std::string, std::string>> oneWay = {{"oneway", "yes"}, {"name", "Allee"}};
    const std::vector<std::pair<std::string, std::string>> oneWay2 = {{"oneway", "yes"}, {"name", "Ring"}};
    return {Road({101, 102, 103}, "primary", oneWay), Road({113, 112, 111}, "primary", oneWay),
            Road({102, 112}, "service"),
            Road({121, 122, 123}, "primary", oneWay2), Road({133, 132, 131}, "primary", oneWay2),
            Road({122, 132}, "service"),
            Road({201, 202, 203}, "motorway", {{"ref", "A 1"}}), Road({202, 204, 205}, "motorway_link"),
            Road({206, 205, 207}, "primary"),
            Road({301, 302, 303, 306, 311, 308}, "primary", {{"name", "Weg"}}), Road({302, 304, 305, 203}, "motorway_link"),
            Road({306, 307, 312}, "primary_link", {{"oneway", "yes"}}), Road({309, 312, 308, 310}, "secondary")};
}

TEST(ManoeuvreTest, DividedRoadsExitsAndRamps) {
    ManoeuvreCard card(DividedNodes(), DividedWays());
    ASSERT_TRUE(card.ok());
    const ManoeuvreCase cases[] = {
        {"U-turn over the crossover", {101, 102, 112, 111}, {{0, 8, 2}, {2, kDest, 0}}},
        {"exit from the motorway", {201, 202, 204}, {{0, 14, 1}, {1, kDest, 0}}},
        {"ramp from an ordinary road", {301, 302, 304}, {{0, 20, 1}, {1, kDest, 0}}},
        {"slip lane run", {302, 306, 312, 308}, {{0, 28, 2}, {2, kDest, 0}}},
    };
    for (const ManoeuvreCase& c : cases) EXPECT_EQ(c.expected, Classified(card, c.path)) << c.what;
}

TEST(ManoeuvreTest, LeftHandTrafficMirrorsTheCrossoverUTurn) {
    struct Case {
        const char* country;
        std::vector<int64_t> path;
        int code;
    };
    // The U-turn of the side's own layout is a U-turn; the other layout's
    // sharp turn is kept as one.
    const Case cases[] = {
        {"", {101, 102, 112, 111}, 8},
        {"", {121, 122, 132, 131}, 7},
        {"gb", {101, 102, 112, 111}, 1},
        {"gb", {121, 122, 132, 131}, 8},
    };
    for (const Case& c : cases) {
        ManoeuvreCard card(DividedNodes(), DividedWays(), c.country);
        ASSERT_TRUE(card.ok());
        const std::vector<Manoeuvre> walk = Classified(card, c.path);
        ASSERT_FALSE(walk.empty());
        EXPECT_EQ(c.code, walk.front().code) << c.country << " " << c.path.front();
    }
}

// ---- Left-hand traffic (a fixture in gb) ----

TEST(ManoeuvreTest, LeftHandFixture) {
    ManoeuvreCard card(DataPath("osm/lefthand_gb.osm"), "gb");
    ASSERT_TRUE(card.ok());
    // The ring is driven clockwise: from Whitehall (10) the Mall (west) is
    // the first exit, Haymarket (north) the second, the Strand the third.
    const ManoeuvreCase cases[] = {
        {"first exit", {10, 1, 2, 11}, {{0, 21, 2}, {2, kDest, 0}}},
        {"second exit", {10, 1, 2, 3, 12}, {{0, 21, 3}, {3, kDest, 0}}},
        {"third exit", {10, 1, 2, 3, 4, 13}, {{0, 21, 4}, {4, kDest, 0}}},
        {"U-turn over the crossover from the west carriageway", {21, 22, 32, 33}, {{0, 8, 2}, {2, kDest, 0}}},
    };
    for (const ManoeuvreCase& c : cases) EXPECT_EQ(c.expected, Classified(card, c.path)) << c.what;
}

// ---- The demo town ----

// The divided roads east of the town, checked against its map by hand:
// Parkallee (northbound 20001-20004, 20005-20007; southbound 20007-20014,
// 20013-20011) crosses Querallee (eastbound 20061-20013, 20004-20023;
// westbound 20031-20005, 20014-20061; a road joins 20061 to the town);
// the crossing's four short pieces are connectors (kind 6); a crossover
// at 20002/20012, a slip lane 20003-20022 and the roundabout Parkplatz
// (entry 20041 from Parkallee, exits 20042 Ostweg, 20043 Nordweg, 20044
// Westweg, entry-only arm Heideweg at 20045).
TEST(ManoeuvreTest, DemoTownDividedRoads) {
    ManoeuvreCard card(DataPath("../../demo/town.osm"), "de");
    ASSERT_TRUE(card.ok());
    RoadView& view = card.cmd().view();
    // The pieces inside the crossing are kind 6, the roads around them not.
    for (const auto& [a, b, kind] : std::vector<std::tuple<int64_t, int64_t, int>>{
             {20004, 20005, 6}, {20014, 20013, 6}, {20013, 20004, 6}, {20005, 20014, 6},
             {20003, 20004, 0}, {20004, 20022, 0}, {20002, 20012, 8}, {20003, 20022, 3}, {20041, 20042, 1}}) {
        const LinkRef l = card.Link(a, b);
        ASSERT_EQ(0, view.LoadTile(l.column, l.row));
        EXPECT_EQ(kind, view.GetLinkAttrByte(l.index()) & 0x0F) << a << "-" << b;
    }
    const ManoeuvreCase cases[] = {
        {"straight across the divided road", {20003, 20004, 20005, 20006}, {{0, 4, 2}, {2, kDest, 0}}},
        {"right onto the near carriageway", {20003, 20004, 20022}, {{0, 6, 1}, {1, kDest, 0}}},
        {"left across both carriageways", {20003, 20004, 20005, 20014, 20033}, {{0, 2, 3}, {3, kDest, 0}}},
        {"U-turn inside the crossing", {20003, 20004, 20005, 20014, 20013, 20012}, {{0, 8, 4}, {4, kDest, 0}}},
        {"U-turn over the crossover", {20001, 20002, 20012, 20011}, {{0, 8, 2}, {2, kDest, 0}}},
        {"slip lane run", {20002, 20003, 20022, 20023}, {{0, 28, 2}, {2, kDest, 0}}},
        {"roundabout, first exit", {20007, 20041, 20042, 20051}, {{0, 21, 2}, {2, kDest, 0}}},
        {"roundabout, second exit", {20007, 20041, 20042, 20043, 20052}, {{0, 21, 3}, {3, kDest, 0}}},
        {"roundabout, third exit", {20007, 20041, 20042, 20043, 20044, 20053}, {{0, 21, 4}, {4, kDest, 0}}},
        {"from the entry-only arm", {20054, 20045, 20041, 20042, 20051}, {{0, 21, 3}, {3, kDest, 0}}},
    };
    for (const ManoeuvreCase& c : cases) EXPECT_EQ(c.expected, Classified(card, c.path)) << c.what;
}

// The turn list from the south-west of the town to the motorway in the
// north-east, checked against the town's map by hand: straight on at the
// cross streets of Hauptstrasse, the Marktkreisel roundabout left at its
// second exit (Marktstrasse east is the first), the slip road to the
// motorway and the motorway on past its exit.
TEST(ManoeuvreTest, DemoTownTurnList) {
    const char* root = std::getenv("NAV_TEST_DATA");
    test::TempDir dir;
    std::string error;
    cardbuilder::OsmCardOptions options;
    options.region = "de";
    cardbuilder::OsmBuildStats stats;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(std::string(root ? root : "tests/data") + "/../../demo/town.osm",
                                              dir.path(), options, &stats, &error))
        << error;
    RouteCommand cmd;
    ASSERT_EQ("", cmd.Open(dir.path().string()));
    SnappedPoint a, b;
    ASSERT_TRUE(cmd.Snap({48.0052, 7.9900}, &a));
    ASSERT_TRUE(cmd.Snap({48.0250, 8.0300}, &b));
    ASSERT_EQ(0, cmd.Run({a, b}, route::Vehicle()).status);
    const std::string golden =
        "at_m=89\tcode=4\texit=0\tref=-\tname=Suedring\n"
        "at_m=275\tcode=2\texit=0\tref=B 31;B 294\tname=Hauptstrasse\n"
        "at_m=497\tcode=4\texit=0\tref=B 31;B 294\tname=Hauptstrasse\n"
        "at_m=719\tcode=4\texit=0\tref=B 31;B 294\tname=Hauptstrasse\n"
        "at_m=941\tcode=4\texit=0\tref=B 31;B 294\tname=Hauptstrasse\n"
        "at_m=1124\tcode=21\texit=2\tref=B 31;B 294\tname=Hauptstrasse\n"
        "at_m=1427\tcode=4\texit=0\tref=B 31;B 294\tname=Hauptstrasse\n"
        "at_m=1649\tcode=4\texit=0\tref=B 31;B 294\tname=Hauptstrasse\n"
        "at_m=1871\tcode=4\texit=0\tref=B 31;B 294\tname=Hauptstrasse\n"
        "at_m=2093\tcode=4\texit=0\tref=B 31;B 294\tname=Hauptstrasse\n"
        "at_m=2904\tcode=6\texit=0\tref=-\tname=-\n"
        "at_m=3776\tcode=10\texit=0\tref=A 81\tname=A 81\n"
        "at_m=5636\tcode=30\texit=0\tref=-\tname=-\n";
    EXPECT_EQ(golden, cmd.TurnList());
}

}  // namespace
}  // namespace nav
