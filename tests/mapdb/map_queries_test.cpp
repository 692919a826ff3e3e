// Points along links, percentages of points, midpoints, named pieces and
// snapping, on a card built from a small drawing that straddles a tile
// edge (tiles are 0.04 degree squares counted from whole degrees).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/search/code_page.h"
#include "nav/search/map_readers.h"
#include "nav/test/temp_dir.h"
#include "nav/test/text_card.h"

namespace nav {
namespace {

constexpr double kLat = 45.02;
constexpr double kEdgeLon = 7.04;  // a tile edge
const double kMetresPerLon = 111320.0 * std::cos(kLat * M_PI / 180);

// Metres east of the tile edge and north of kLat.
MapPoint At(double east, double north) {
    MapPoint p;
    DegreesToMap(kEdgeLon + east / kMetresPerLon, kLat + north / 111320.0, &p);
    return p;
}

std::string NodeLine(int id, double east, double north) {
    char s[160];
    std::snprintf(s, sizeof s, "  <node id=\"%d\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"/>\n", id,
                  kLat + north / 111320.0, kEdgeLon + east / kMetresPerLon);
    return s;
}

// West of the edge: a north-south street A (1-2, 200 m, x = -500) and a
// street B (3-4) 30 m west of the edge; a straight road of 70 km (10-11)
// 20 km north across some twenty tiles; east of it a street C (5-6) 10 m
// east of the edge, and a street D (7-8) crossing the edge with a bend.
class QueryCard : public ::testing::Test {
protected:
    void SetUp() override {
        std::string osm = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
        osm += NodeLine(1, -500, 0) + NodeLine(2, -500, 200) + NodeLine(3, -30, 400) + NodeLine(4, -30, 600) +
               NodeLine(5, 10, 400) + NodeLine(6, 10, 600) + NodeLine(7, -300, 900) + NodeLine(9, -100, 950) +
               NodeLine(8, 300, 900) + NodeLine(10, -35000, 20000) + NodeLine(11, 35000, 20000);
        auto way = [&](int id, std::initializer_list<int> nodes, const char* name) {
            osm += "  <way id=\"" + std::to_string(id) + "\" version=\"1\">\n";
            for (int n : nodes) osm += "    <nd ref=\"" + std::to_string(n) + "\"/>\n";
            osm += "    <tag k=\"highway\" v=\"residential\"/>\n";
            if (name) osm += std::string("    <tag k=\"name\" v=\"") + name + "\"/>\n";
            osm += "  </way>\n";
        };
        way(100, {1, 2}, "Astrasse");
        way(101, {3, 4}, "Bweg");
        way(102, {5, 6}, nullptr);
        way(103, {7, 9, 8}, "Dallee");
        way(104, {10, 11}, "Langer Weg");
        osm += "</osm>\n";
        const auto file = dir_.path() / "q.osm";
        std::ofstream(file) << osm;
        std::string error;
        cardbuilder::OsmBuildStats stats;
        ASSERT_TRUE(cardbuilder::BuildCardFromOsm(file.string(), dir_.path() / "card", {}, &stats, &error)) << error;
        ASSERT_EQ(0, f_.OpenHostFile(dir_.path() / "card" / "tavrin" / "db" / "navimap.zfs"));
        RegisterMapHeaderPart();
        search::RegisterCodePagePart();
        NumberMapLayers(db_.layers(), 4, false, false, false, false, false, false);
        ASSERT_EQ(0, db_.Open(&f_, 4 << 20));
        const MapHeader* header = GetMapHeader(&db_);
        ASSERT_NE(nullptr, header);
        NumberMapLayersFor(db_.layers(), *header, false);
        SetMapOrigin(f_.header().originLon * 1e-5, f_.header().originLat * 1e-5);
        readers_.Open(&db_);
        ASSERT_TRUE(readers_.roads.isOpen());
    }
    void TearDown() override {
        readers_.Close();
        db_.Close();
        f_.Close();
    }
    RoadView& view() { return readers_.roads; }
    // The link nearest to a point, with the direction from its start node.
    LinkRef Near(double east, double north) {
        LinkRef l;
        EXPECT_EQ(0, SnapToRoad(view(), At(east, north), &l));
        return l;
    }
    double Metres(MapPoint a, MapPoint b) {
        double m[4];
        MapToGrid(a, m);
        return std::hypot((a.x - b.x) * m[0], (a.y - b.y) * m[3]);
    }

    test::TempDir dir_;
    ContainerFile f_{1};
    MapDb db_;
    search::MapReaders readers_;
};

TEST(DistanceToPolylineTest, NearestVertexOrFoot) {
    struct Case {
        std::vector<std::pair<double, double>> line;
        double metres;
    };
    const Case cases[] = {
        {{{-10, 5}, {10, 5}}, 5},           // foot on the segment
        {{{3, 4}, {10, 4}}, 5},             // before the segment: its start
        {{{-10, -3}, {-4, -3}, {-4, 10}}, 4},  // the second segment's foot
        {{{6, 8}}, 10},                     // a single point
    };
    for (const Case& c : cases) EXPECT_NEAR(c.metres, DistanceToPolyline(c.line), 1e-9);
    EXPECT_GT(DistanceToPolyline({}), 1e300);
}

TEST_F(QueryCard, MeasureAlongLinkClampsAndEnds) {
    LinkRef a = Near(-500, 100);
    std::vector<MapPoint> line;
    ASSERT_EQ(0, view().LoadTile(a.column, a.row));
    ASSERT_EQ(2, view().GetLinkPolyline(a.index(), &line));
    struct Case {
        int percent;
        uint16_t segment;
        double fromStart;  // metres, -1 = the end node
    };
    const Case cases[] = {{0, 0, 0}, {50, 0, 100}, {100, 0, -1}, {150, 0, -1}};
    for (const Case& c : cases) {
        uint16_t segment = 99;
        MapPoint p;
        ASSERT_TRUE(MeasureAlongLink(view(), a, c.percent, &segment, &p));
        EXPECT_EQ(c.segment, segment) << c.percent;
        if (c.fromStart < 0) {
            EXPECT_EQ(line.back(), p) << c.percent;
        } else {
            EXPECT_NEAR(c.fromStart, Metres(line.front(), p), 3) << c.percent;
        }
    }
}

TEST_F(QueryCard, PercentOfPointsAlongAndBeyond) {
    const LinkRef a = Near(-500, 100);
    ASSERT_EQ(0, view().LoadTile(a.column, a.row));
    std::vector<MapPoint> line;
    ASSERT_EQ(2, view().GetLinkPolyline(a.index(), &line));
    const bool northward = line.front().y < line.back().y;
    struct Case {
        double north;
        int percentNorthward;
    };
    const Case cases[] = {{-50, 0}, {0, 0}, {50, 25}, {100, 50}, {200, 100}, {350, 100}};
    for (const Case& c : cases) {
        const int expected = northward ? c.percentNorthward : 100 - c.percentNorthward;
        EXPECT_NEAR(expected, LinkPercentOfPoint(view(), a, At(-490, c.north)), 1) << c.north;
    }
}

TEST_F(QueryCard, MidpointOfAShapedAndABareLink) {
    const LinkRef a = Near(-500, 100);
    EXPECT_LT(Metres(At(-500, 100), GetLinkMidpoint(view(), a)), 2);
    // D's piece west of the edge runs 7 -> 9 -> edge: its middle shape point.
    const LinkRef d = Near(-150, 940);
    const MapPoint mid = GetLinkMidpoint(view(), d);
    EXPECT_LT(Metres(At(-100, 950), mid), 2);
}

TEST_F(QueryCard, SnappingLooksAcrossTheTileEdge) {
    // 10.5 m from C beyond the edge, 29.5 m from B in the point's own tile.
    LinkRef l;
    double d = 0;
    ASSERT_EQ(0, SnapToRoad(view(), At(-0.5, 500), &l, &d));
    const TileLocation own = LocatePoint(TileGrid(0), At(-0.5, 500));
    EXPECT_EQ(own.column + 1, l.column);
    EXPECT_NEAR(10.5, d, 1.5);
    // Equally far from B and C: the link of the tile searched later (the
    // neighbour) wins the tie.
    std::vector<MapPoint> lb, lc;
    const LinkRef b = Near(-30, 500), c = Near(10, 500);
    ASSERT_EQ(0, view().LoadTile(b.column, b.row));
    ASSERT_GE(view().GetLinkPolyline(b.index(), &lb), 2);
    ASSERT_EQ(0, view().LoadTile(c.column, c.row));
    ASSERT_GE(view().GetLinkPolyline(c.index(), &lc), 2);
    ASSERT_NE(b.column, c.column);
    const MapPoint mid{(lb.front().x + lc.front().x) / 2, At(0, 500).y};
    if ((lb.front().x + lc.front().x) % 2 == 0) {
        ASSERT_EQ(0, SnapToRoad(view(), mid, &l, &d));
        EXPECT_NE(LocatePoint(TileGrid(0), mid).column, l.column);
    }
    // Nothing in nine tiles: no road.
    EXPECT_EQ(-1, SnapToRoad(view(), At(30000, 30000), &l));
}

TEST_F(QueryCard, NamedLinkOfARoadAndOfAnUnnamedOne) {
    LinkRef named;
    const LinkRef a = Near(-500, 100);
    EXPECT_EQ(1, FindNamedLink(readers_.linkNames, view(), a, &named));
    EXPECT_EQ(a.index(), named.index());
    // C has no name and ends at real nodes: nothing to find.
    EXPECT_EQ(0, FindNamedLink(readers_.linkNames, view(), Near(10, 500), &named));
    // Both pieces of D carry its name.
    EXPECT_EQ(1, FindNamedLink(readers_.linkNames, view(), Near(200, 910), &named));
}

TEST_F(QueryCard, RoadStretchRunsAcrossTileEdges) {
    // D: 7 (-300, 900) -> 9 (-100, 950) -> the edge -> 8 (300, 900), some
    // 607 m cut at the edge into a west and an east piece.
    const LinkRef west = Near(-150, 940), east = Near(200, 910);
    ASSERT_NE(west.column, east.column);
    std::vector<MapPoint> lw;
    ASSERT_EQ(0, view().LoadTile(west.column, west.row));
    ASSERT_GE(view().GetLinkPolyline(west.index(), &lw), 2);
    const bool eastward = lw.front().x < lw.back().x;
    struct Case {
        int percent;
        double east, north;  // where the point lies
        bool onEast;         // the piece that holds it
        int pieceEastward;   // its percentage on that piece counted eastward
    };
    const Case cases[] = {
        {0, -300, 900, false, 0},
        {75, 147, 919, true, 49},
        {100, 300, 900, true, 100},
        {150, 300, 900, true, 100},
    };
    for (const LinkRef& from : {west, east}) {
        for (const Case& c : cases) {
            const int percent = eastward ? c.percent : 100 - std::min(c.percent, 100);
            MapPoint p;
            LinkRef l;
            int pl = -1;
            ASSERT_TRUE(GetRoadStretch(view(), from, percent, &p, &l, &pl)) << c.percent;
            EXPECT_LT(Metres(At(c.east, c.north), p), 6) << c.percent;
            const LinkRef& holder = c.onEast ? east : west;
            EXPECT_EQ(holder.column, l.column) << c.percent;
            EXPECT_EQ(holder.index(), l.index()) << c.percent;
            if (LinkRefEqual(LinkRef{holder.column, holder.row, holder.index()},
                             LinkRef{from.column, from.row, from.index()})) {
                EXPECT_EQ(std::min(percent, 100), pl) << c.percent;
            } else {
                EXPECT_NEAR(eastward ? c.pieceEastward : 100 - c.pieceEastward, pl, 2) << c.percent;
            }
        }
    }
}

TEST_F(QueryCard, RoadStretchLongerThanSixteenBitsOfMetres) {
    // 70 km in pieces of one tile each: a 16-bit sum would wrap and put the
    // middle some 2 km from the start.
    const LinkRef first = Near(-34900, 20000);
    MapPoint p;
    LinkRef l;
    int pl = 0;
    ASSERT_TRUE(GetRoadStretch(view(), first, 50, &p, &l, &pl));
    EXPECT_LT(Metres(At(0, 20000), p), 300);
    EXPECT_NE(first.column, l.column);
}

// Two unnamed links, one in each of two neighbouring tiles, whose both
// ends are tile-edge nodes leading to each other: a damaged map's cycle
// of tile-edge links. The named-link walk and the stretch walk end.
cardbuilder::RoadTileBlocks EdgeCycleTile(int16_t column, uint16_t edgeEntry, uint16_t x) {
    cardbuilder::RoadTileBlocks t;
    t.record.column = column;
    t.record.row = 0;
    t.record.linkCounts = {1, 0, 0, 0, 0};
    t.record.nodeCounts = {2, 0, 0, 0, 0};
    cardbuilder::NetLevelBlock& l0 = t.net[0];
    l0.lengths = {250 | 0xC000};
    l0.startNodes = {0};
    l0.endNodes = {1};
    l0.attrs = {0x01};
    l0.groups.resize(1);
    l0.groups[0].push_back({edgeEntry, {}, {}});
    l0.groups[0].push_back({edgeEntry, {}, {}});
    t.geom[0].nodes = {{x, 50}, {x, 300}};
    t.geom[0].shapes.resize(1);
    return t;
}

TEST(EdgeCycle, NamedLinkAndStretchWalksEnd) {
    test::TextCard card;
    card.AddRawTile(EdgeCycleTile(0, 0x0000, 4000));  // both ends lead east
    card.AddRawTile(EdgeCycleTile(1, 0x4000, 0));     // and back west
    cardbuilder::LinkNameTile none;
    none.links = {{}};
    card.SetSection(test::kSecLinkNames,
                    test::BlockSection("linknames", 0x2000, cardbuilder::LinkNameLayerHeader(0),
                                       {{0, cardbuilder::BuildLinkNameBlock(none)},
                                        {1, cardbuilder::BuildLinkNameBlock(none)}}));
    ASSERT_EQ(0, card.Open());
    search::MapReaders r;
    r.Open(&card.db());
    ASSERT_TRUE(r.roads.isOpen());
    // The walk reads every tile's names: both load.
    ASSERT_EQ(0, r.linkNames.LoadTile(LinkRef{0, 0, 0}));
    ASSERT_EQ(0, r.linkNames.LoadTile(LinkRef{1, 0, 0}));
    for (const int16_t column : {int16_t{0}, int16_t{1}}) {
        SCOPED_TRACE(column);
        // Either end of the link leads across the edge into the other tile.
        for (const uint16_t dir : {kDirEndToStart, kDirStartToEnd}) {
            LinkStepRecord rec;
            ASSERT_EQ(0, r.roads.LoadTile(column, 0));
            ASSERT_EQ(0, r.roads.NextRoadLink(static_cast<uint16_t>(dir), true, &rec));
            EXPECT_EQ(1 - column, rec.column);
            EXPECT_EQ(0, rec.armCount);
        }
        const LinkRef link{column, 0, 0};
        LinkRef named;
        EXPECT_EQ(0, FindNamedLink(r.linkNames, r.roads, link, &named));
        for (const int percent : {0, 50, 100}) {
            MapPoint p;
            LinkRef at;
            int pl = -1;
            ASSERT_TRUE(GetRoadStretch(r.roads, link, percent, &p, &at, &pl));
            EXPECT_GE(pl, 0);
            EXPECT_LE(pl, 100);
        }
    }
    r.Close();
}

TEST_F(QueryCard, DisplayPointIsTheMiddleAtFiftyPercent) {
    const LinkRef d = Near(-150, 940);
    LinkRef l;
    int pl = 0;
    const MapPoint mid = GetLinkDisplayPoint(view(), d, 50, &l, &pl);
    EXPECT_EQ(GetLinkMidpoint(view(), d), mid);
    EXPECT_EQ(d.index(), l.index());
    EXPECT_EQ(50, pl);
    MapPoint p;
    LinkRef sl;
    int sp = 0;
    ASSERT_TRUE(GetRoadStretch(view(), d, 75, &p, &sl, &sp));
    EXPECT_EQ(p, GetLinkDisplayPoint(view(), d, 75, &l, &pl));
    EXPECT_TRUE(LinkRefEqual(sl, l));
    EXPECT_EQ(sp, pl);
}

}  // namespace
}  // namespace nav
