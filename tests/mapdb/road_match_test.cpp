// Road matching of warning points on a card built from tests/data/osm/
// ahead.osm: links near a point, and whether a link is reached on the road
// ahead through junctions, a roundabout and a tile edge.
#include "nav/mapdb/road_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/osm_roads.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdb/text_fields.h"
#include "nav/mapdump/link_dump.h"
#include "nav/mapdump/match_dump.h"
#include "nav/test/data_path.h"
#include "nav/test/graph_card.h"
#include "nav/test/road_card.h"

namespace nav {
namespace {

using test::DataPath;

class AheadCard : public ::testing::Test {
protected:
    void SetUp() override {
        cardbuilder::OsmRoadSet roads;
        cardbuilder::OsmBuildStats stats;
        std::string error;
        ASSERT_TRUE(cardbuilder::ReadOsmRoads(DataPath("osm/ahead.osm"), &roads, &error)) << error;
        std::unique_ptr<cardbuilder::RoadMapWriter> writer;
        ASSERT_TRUE(cardbuilder::BuildRoadMap(roads, {}, &writer, &stats, &error)) << error;
        ASSERT_TRUE(map_.OpenWritten(*writer));
        ContainerFile f(1);
        ASSERT_EQ(f.OpenHostFile(map_.dir / "road.zfs"), 0);
        SetMapOrigin(f.header().originLon * 1e-5, f.header().originLat * 1e-5);
        ASSERT_EQ(view_.Open(&map_.db()), 0);
        pair_.Reset(15, 75);
        pair_.Set(&view_);
    }
    void TearDown() override { view_.Close(); }

    // Rounded as the card builder rounds its nodes.
    static MapPoint Point(double lon, double lat) {
        return MapPoint{static_cast<int32_t>(std::lround((lon - gMapOrigin.lonDeg) * kMapUnitsPerDegree)),
                        static_cast<int32_t>(std::lround((lat - gMapOrigin.latDeg) * kMapUnitsPerDegree))};
    }
    // The link under a point, direction start to end.
    LinkRef At(double lon, double lat) {
        LinkRef ref;
        double d = 0;
        EXPECT_TRUE(FindNearestLink(view_, Point(lon, lat), &ref, &d)) << lon << "," << lat;
        EXPECT_LT(d, 3.0);
        return ref;
    }
    // The link word driving from the point towards (toLon, toLat).
    uint16_t Towards(const LinkRef& l, double toLon, double toLat) {
        std::vector<MapPoint> line;
        EXPECT_EQ(view_.LoadTile(l.column, l.row), 0);
        EXPECT_GE(view_.GetLinkPolyline(l.index(), &line), 2);
        const MapPoint to = Point(toLon, toLat);
        auto d2 = [&](MapPoint p) {
            const double dx = p.x - to.x, dy = p.y - to.y;
            return dx * dx + dy * dy;
        };
        const bool towardsEnd = d2(line.back()) < d2(line.front());
        return static_cast<uint16_t>(l.index() | (towardsEnd ? kDirStartToEnd : kDirEndToStart));
    }
    bool Ahead(double fromLon, double fromLat, double toLon, double toLat, double targetLon, double targetLat,
               int32_t maxDistance, int32_t soFar = 0) {
        const LinkRef from = At(fromLon, fromLat);
        const LinkRef target = At(targetLon, targetLat);
        return IsLinkReachedAhead(pair_, Towards(from, toLon, toLat), from.column, from.row, soFar, target,
                                  maxDistance);
    }

    test::OpenRoadMap map_;
    RoadView view_;
    RoadViewPair pair_;
};

// mapdump's --near and --ahead on the same card; answers what the library
// calls answer.
class MatchDumpTest : public AheadCard {
protected:
    std::string Dump(std::vector<std::string> args, int* status) {
        args.insert(args.begin(), {"mapdump", (map_.dir / "road.zfs").string()});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        std::FILE* out = std::tmpfile();
        *status = RunMatchDump(static_cast<int>(argv.size()), argv.data(), out);
        std::string text;
        std::rewind(out);
        for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) text.push_back(static_cast<char>(c));
        std::fclose(out);
        return text;
    }
};

TEST_F(MatchDumpTest, NearAndAhead) {
    int status = -1;
    const std::string near = Dump({"--near", "48.0200,8.0200", "--radius", "50", "--max", "3"}, &status);
    EXPECT_EQ(status, 0);
    std::vector<NearLink> found;
    FindLinksNearPointAround(pair_, Point(8.0200, 48.0200), 3, &found, 50);
    ASSERT_EQ(found.size(), 3u);
    std::string want;
    for (const NearLink& n : found) {
        char line[80];
        std::snprintf(line, sizeof line, "link=%d,%d,0x%04X dist_m=%.1f\n", n.ref.column, n.ref.row, n.ref.word,
                      n.distanceM);
        want += line;
    }
    // The tool truncates the point to map units as the program does; the
    // fixture's junction lies on whole units either way.
    EXPECT_EQ(near.substr(0, near.find(" dist_m")), want.substr(0, want.find(" dist_m")));
    EXPECT_EQ(std::count(near.begin(), near.end(), '\n'), 3);

    const LinkRef south = At(8.0200, 48.0170);
    char link[40];
    std::snprintf(link, sizeof link, "%d,%d,0x%X", south.column, south.row, Towards(south, 8.0200, 48.0200));
    EXPECT_EQ(Dump({"--ahead", link, "--point", "48.0230,8.02001", "--radii", "15,75", "--max-m", "2000"}, &status),
              "ahead=1\n");
    EXPECT_EQ(Dump({"--ahead", link, "--point", "48.02001,8.0170", "--radii", "15,75", "--max-m", "2000"}, &status),
              "ahead=0\n");
    EXPECT_EQ(status, 0);
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--near", "48.02", "--radius", "50"},
             {"--near", "48.02,8.02", "--radius", "x"},
             {"--near", "48.02,8.02"},
             {"--ahead", "1,2", "--point", "48,8", "--radii", "15,75", "--max-m", "10"},
             {"--ahead", link, "--point", "48,8", "--radii", "75,15", "--max-m", "10"},
             {"--ahead", link, "--point", "48,8", "--radii", "15,75"}}) {
        Dump(bad, &status);
        EXPECT_EQ(status, 2) << bad[0] << " " << bad[1];
    }
}

TEST(PolylineTest, DistanceToSegmentsAndVertices) {
    const double x[] = {-10, 10, 10};
    const double y[] = {0, 0, 20};
    EXPECT_DOUBLE_EQ(PolylineDistanceSquared(3, x, y), 0.0);
    const double x2[] = {-10, 10};
    const double y2[] = {2, 2};  // 2 m off
    EXPECT_TRUE(IsPolylineNear(2, x2, y2, 2.5));
    EXPECT_FALSE(IsPolylineNear(2, x2, y2, 1));
    EXPECT_DOUBLE_EQ(PolylineDistanceSquared(2, x2, y2), 4.0);
    // Past the ends only the vertices count.
    const double x3[] = {3, 13};
    const double y3[] = {4, 4};
    EXPECT_DOUBLE_EQ(PolylineDistanceSquared(2, x3, y3), 25.0);
    const double x4[] = {5};
    const double y4[] = {0};
    EXPECT_DOUBLE_EQ(PolylineDistanceSquared(1, x4, y4), 25.0);
    EXPECT_EQ(PolylineDistanceSquared(0, x4, y4), std::numeric_limits<double>::infinity());
    // A degenerate segment (both ends equal) is a vertex.
    const double x5[] = {1, 1};
    const double y5[] = {1, 1};
    EXPECT_DOUBLE_EQ(PolylineDistanceSquared(2, x5, y5), 2.0);
}

TEST_F(AheadCard, OneMetreOnAShapeSegmentTwoMetresOff) {
    const LinkRef bend = At(8.0065, 48.0100);
    std::vector<MapPoint> line;
    ASSERT_EQ(view_.LoadTile(bend.column, bend.row), 0);
    // Start, the corner, end, and points that keep each step short.
    ASSERT_GE(view_.GetLinkPolyline(bend.index(), &line), 3);
    // The west part runs due east: the midpoint of its first segment lies on it.
    ASSERT_EQ(line[0].y, line[1].y);
    const MapPoint on{(line[0].x + line[1].x) / 2, line[0].y};
    std::vector<NearLink> found;
    double m[4];
    MapToGrid(on, m);
    ASSERT_TRUE(FindLinksNearPoint(pair_, on, m[0], m[3], bend.column, bend.row, 10, &found, 1.0));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].ref.index(), bend.index());
    EXPECT_EQ(found[0].ref.word, bend.index());  // no direction
    EXPECT_LT(found[0].distanceM, 0.01);
    // Two map units north is about 2.2 m.
    const MapPoint off{on.x, on.y + 2};
    found.clear();
    EXPECT_FALSE(FindLinksNearPoint(pair_, off, m[0], m[3], bend.column, bend.row, 10, &found, 1.0));
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(FindLinksNearPoint(pair_, off, m[0], m[3], bend.column, bend.row, 10, &found, 3.0));
    EXPECT_NEAR(found.at(0).distanceM, 2 * m[3], 1e-9);
    // Room for none: nothing is added.
    std::vector<NearLink> full(3);
    EXPECT_FALSE(FindLinksNearPoint(pair_, on, m[0], m[3], bend.column, bend.row, 3, &full, 1.0));
    EXPECT_EQ(full.size(), 3u);
}

TEST_F(AheadCard, MidTilePointSearchesItsOwnTileOnly) {
    const MapPoint middle = Point(8.0200, 48.0200);
    const TileLocation at = LocatePoint(TileGrid(), middle);
    ASSERT_EQ(at.offsetX, 2000);
    ASSERT_EQ(at.offsetY, 2000);
    std::vector<NearLink> found;
    ASSERT_TRUE(FindLinksNearPointAround(pair_, middle, 10, &found, 50));
    EXPECT_EQ(found.size(), 4u);  // the four arms of the crossroads
    for (const NearLink& n : found) {
        EXPECT_EQ(n.ref.column, at.column);
        EXPECT_LT(n.distanceM, 2.0);
    }
    // The last tile the view read is the point's own: no neighbour was
    // loaded (the east one holds roads too).
    EXPECT_EQ(view_.tileColumn(), at.column);
    EXPECT_EQ(view_.tileRow(), at.row);
    ASSERT_GE(view_.FindTile(static_cast<int16_t>(at.column + 1), static_cast<int16_t>(at.row)), 0);

    // The maximum counts.
    ASSERT_TRUE(FindLinksNearPointAround(pair_, middle, 2, &found, 50));
    EXPECT_EQ(found.size(), 2u);
}

TEST_F(AheadCard, PointNearATileEdgeFindsBothSides) {
    const MapPoint p = Point(8.0399, 48.0100);  // about 7 m west of the edge
    std::vector<NearLink> found;
    ASSERT_TRUE(FindLinksNearPointAround(pair_, p, 10, &found, 20));
    ASSERT_EQ(found.size(), 2u);
    const TileLocation at = LocatePoint(TileGrid(), p);
    EXPECT_EQ(found[0].ref.column, at.column);  // own tile first
    EXPECT_EQ(found[1].ref.column, at.column + 1);
    EXPECT_LT(found[0].distanceM, 1.5);
    EXPECT_NEAR(found[1].distanceM, 7.4, 1.5);
    // A radius short of the edge leaves the neighbour out.
    ASSERT_TRUE(FindLinksNearPointAround(pair_, p, 10, &found, 5));
    EXPECT_EQ(found.size(), 1u);
    EXPECT_FALSE(FindLinksNearPointAround(pair_, Point(8.0120, 48.0370), 10, &found, 20));
}

TEST_F(AheadCard, StraightOnIsAheadTurningIsNot) {
    // Driving north on the south street into the crossroads.
    const double sLon = 8.0200, sLat = 48.0170;
    EXPECT_TRUE(Ahead(sLon, sLat, 8.0200, 48.0200, 8.0200, 48.0230, 2000));   // straight on (4)
    EXPECT_FALSE(Ahead(sLon, sLat, 8.0200, 48.0200, 8.0170, 48.0200, 2000));  // left turn (2)
    EXPECT_FALSE(Ahead(sLon, sLat, 8.0200, 48.0200, 8.0230, 48.0200, 2000));  // right turn (6)
    // Beyond the next junction, straight on again: within the distance or not.
    const LinkRef north1 = At(8.0200, 48.0230);
    ASSERT_EQ(view_.LoadTile(north1.column, north1.row), 0);
    const int north1Length = view_.GetLinkLength(north1.index());
    ASSERT_GT(north1Length, 500);
    EXPECT_TRUE(Ahead(sLon, sLat, 8.0200, 48.0200, 8.0200, 48.0280, north1Length + 10));
    EXPECT_FALSE(Ahead(sLon, sLat, 8.0200, 48.0200, 8.0200, 48.0280, north1Length - 10));
    EXPECT_FALSE(Ahead(sLon, sLat, 8.0200, 48.0200, 8.0200, 48.0280, 2000, 1990));
    // Driving south, away from the crossroads: nothing of it is ahead.
    EXPECT_FALSE(Ahead(sLon, sLat, 8.0200, 48.0150, 8.0200, 48.0230, 2000));
    // The start link itself, whatever the distance.
    EXPECT_TRUE(Ahead(sLon, sLat, 8.0200, 48.0200, sLon, sLat, 0));
    EXPECT_TRUE(Ahead(sLon, sLat, 8.0200, 48.0200, sLon, sLat, 0, 1));
    EXPECT_EQ(pair_.target.index(), At(sLon, sLat).index());
}

TEST_F(AheadCard, RoundaboutLeadsToEveryExit) {
    // Entering from the south: every exit counts as ahead, the arms of the
    // ring are followed whatever their turn code.
    for (const auto& exit : {std::pair{8.0300, 48.0375}, std::pair{8.0330, 48.0350}, std::pair{8.0270, 48.0350}}) {
        SCOPED_TRACE(exit.first);
        EXPECT_TRUE(Ahead(8.0300, 48.0320, 8.0300, 48.0350, exit.first, exit.second, 2000));
    }
    // Not beyond its reach.
    EXPECT_FALSE(Ahead(8.0300, 48.0320, 8.0300, 48.0350, 8.0300, 48.0375, 20));
}

TEST_F(AheadCard, AcrossATileEdge) {
    const LinkRef west = At(8.0350, 48.0100);
    const LinkRef east = At(8.0470, 48.0100);
    ASSERT_EQ(east.column, west.column + 1);
    EXPECT_TRUE(Ahead(8.0350, 48.0100, 8.0400, 48.0100, 8.0470, 48.0100, 3000));
    EXPECT_FALSE(Ahead(8.0350, 48.0100, 8.0400, 48.0100, 8.0450, 48.0120, 3000));  // the side road: a left turn
    // The piece beyond the edge itself, with too short a reach.
    EXPECT_TRUE(Ahead(8.0350, 48.0100, 8.0400, 48.0100, 8.0420, 48.0100, 3000));
    EXPECT_FALSE(Ahead(8.0350, 48.0100, 8.0400, 48.0100, 8.0470, 48.0100, 100));
}

TEST_F(AheadCard, WarningPointAhead) {
    const LinkRef south = At(8.0200, 48.0170);
    const uint16_t north = Towards(south, 8.0200, 48.0200);
    // A camera on the straight-on street and one on the street to the left.
    EXPECT_TRUE(IsWarningPointAhead(pair_, north, south.column, south.row, 0, Point(8.02001, 48.0230), 2000));
    EXPECT_FALSE(IsWarningPointAhead(pair_, north, south.column, south.row, 0, Point(8.0170, 48.02001), 2000));
    // Far from any road at every radius.
    EXPECT_FALSE(IsWarningPointAhead(pair_, north, south.column, south.row, 0, Point(8.0120, 48.0370), 2000));
    // At the crossroads itself the first radius finds all four arms, the
    // start link among them.
    EXPECT_TRUE(IsWarningPointAhead(pair_, north, south.column, south.row, 0, Point(8.0200, 48.0200), 2000));
    // Radii that never reach the road: 15 m ... 75 m around a point 100 m off.
    EXPECT_FALSE(IsWarningPointAhead(pair_, north, south.column, south.row, 0, Point(8.0213, 48.0230), 2000));
    RoadViewPair wide;
    wide.Reset(15, 135);
    wide.Set(&view_);
    EXPECT_TRUE(IsWarningPointAhead(wide, north, south.column, south.row, 0, Point(8.0213, 48.0230), 2000));
    RoadViewPair none;
    none.Reset(15, 75);
    EXPECT_FALSE(IsWarningPointAhead(none, north, south.column, south.row, 0, Point(8.0200, 48.0230), 2000));
}

// A ring of links of length 0, all straight on, entered from a street:
// the distance never grows, so only the links already entered stop the
// walk. The exit off the ring is a left turn (not ahead) or straight on.
TEST(RoadAheadTest, RingOfZeroLengthLinksEnds) {
    for (const uint8_t exitTurn : {uint8_t{2}, uint8_t{4}}) {
        SCOPED_TRACE(static_cast<int>(exitTurn));
        test::TestGraph g;
        for (int i = 0; i < 5; ++i) g.AddNode();
        auto add = [&](int s, int e, uint16_t length) {
            test::GraphLink l;
            l.index = static_cast<uint16_t>(g.links.size());
            l.start = s;
            l.end = e;
            l.length = length;
            return g.AddLink(l);
        };
        const int entry = add(0, 1, 10);
        const int ab = add(1, 2, 0);
        const int bc = add(2, 3, 0);
        add(3, 1, 0);
        const int exit = add(2, 4, 10);
        for (int n = 0; n < 5; ++n) g.SetAllTurns(n, 4);
        // Reached from the ring either way round.
        g.SetTurn(2, ab, exit, exitTurn);
        g.SetTurn(2, bc, exit, exitTurn);
        test::GraphCard card;
        ASSERT_TRUE(card.Open(test::GraphToCard(g)));
        RoadViewPair pair;
        pair.Reset(15, 75);
        pair.Set(&card.view());
        const LinkRef from = g.Ref(entry, kDirStartToEnd);
        const bool ahead = IsLinkReachedAhead(pair, from.word, from.column, from.row, 0,
                                              g.Ref(exit, 0), 1000);
        EXPECT_EQ(ahead, exitTurn == 4);
        // A target off the map is never reached, and the walk still ends.
        EXPECT_FALSE(IsLinkReachedAhead(pair, from.word, from.column, from.row, 0, LinkRef{5, 5, 1}, 30000));
    }
}

TEST(TextFieldsTest, Tokenize) {
    char text[] = ",,a,b";
    char* cursor = nullptr;
    EXPECT_STREQ(Tokenize(text, ",", &cursor), "a");
    EXPECT_STREQ(Tokenize(nullptr, ",", &cursor), "b");
    EXPECT_EQ(Tokenize(nullptr, ",", &cursor), nullptr);
    EXPECT_EQ(Tokenize(nullptr, ",", &cursor), nullptr);

    const struct {
        const char* text;
        const char* separators;
        std::vector<std::string> tokens;
    } rows[] = {
        {"", ",", {}},
        {",,,", ",", {}},
        {"one", ",", {"one"}},
        {"a;b, c;;d", ";,", {"a", "b", " c", "d"}},
        {"12.5\t48.1\t8.2\t", "\t", {"12.5", "48.1", "8.2"}},
        {"x", "", {"x"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        std::string copy = r.text;
        std::vector<std::string> got;
        char* c = nullptr;
        for (char* t = Tokenize(copy.data(), r.separators, &c); t; t = Tokenize(nullptr, r.separators, &c)) {
            got.emplace_back(t);
        }
        EXPECT_EQ(got, r.tokens);
    }
    char* c = nullptr;
    EXPECT_EQ(Tokenize(nullptr, ",", &c), nullptr);  // null text, no cursor
    char t2[] = "a,b";
    EXPECT_EQ(Tokenize(t2, nullptr, &c), nullptr);
}

TEST(TextFieldsTest, ParseDecimalText) {
    const struct {
        const char* text;
        double value;
    } rows[] = {{" -12.5", -12.5}, {"3.1.4", 3.14}, {"", 0.0},     {" \t ", 0.0},  {"+7", 7.0},
                {"0.25x9", 0.25},  {"12abc", 12.0}, {"-.5", -0.5}, {"1 2", 1.0},   {"\t48.125", 48.125},
                {"abc", 0.0},      {"-", 0.0},      {"..5", 0.5}, {"007.50", 7.5}};
    for (const auto& r : rows) EXPECT_NEAR(ParseDecimalText(r.text), r.value, 1e-12) << r.text;
    EXPECT_EQ(ParseDecimalText(nullptr), 0.0);
}

}  // namespace
}  // namespace nav
