// The nearest road links to a point: one tile's nearest link and its links
// within 100 m, and the walk over the point's tile and the eight around it.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/search/map_readers.h"
#include "nav/test/text_card.h"

namespace nav {
namespace {

// A straight link between two points of its tile (tile units).
struct Line {
    uint16_t x0, y0, x1, y1;
};

// A level-0 tile of dead-end links, in the order given.
cardbuilder::RoadTileBlocks LineTile(int16_t column, int16_t row, const std::vector<Line>& links) {
    cardbuilder::RoadTileBlocks t;
    t.record.column = column;
    t.record.row = row;
    const auto n = static_cast<uint16_t>(links.size());
    t.record.linkCounts = {n, 0, 0, 0, 0};
    t.record.nodeCounts = {static_cast<uint16_t>(2 * n), 0, 0, 0, 0};
    cardbuilder::NetLevelBlock& b = t.net[0];
    b.groups.resize(2);
    for (uint16_t k = 0; k < n; ++k) {
        b.lengths.push_back(static_cast<uint16_t>(100 | 0xC000));
        b.startNodes.push_back(static_cast<uint16_t>(2 * k));
        b.endNodes.push_back(static_cast<uint16_t>(2 * k + 1));
        b.attrs.push_back(static_cast<uint8_t>(5 << 5));
        b.groups[1].push_back({});
        b.groups[1].push_back({});
        t.geom[0].nodes.push_back({links[k].x0, links[k].y0});
        t.geom[0].nodes.push_back({links[k].x1, links[k].y1});
    }
    t.geom[0].shapes.resize(n);
    return t;
}

// The map point at an offset inside a level-0 tile.
MapPoint In(int16_t column, int16_t row, int32_t x, int32_t y) {
    TileGrid g(0);
    g.SetTile(column, row);
    return MapPoint{g.originX + x, g.originY + y};
}

LinkRef Ref(int16_t column, int16_t row, uint16_t index) { return LinkRef{column, row, index}; }

class NearestLinks : public ::testing::Test {
protected:
    void Open() {
        ASSERT_EQ(0, card_.Open());
        readers_.Open(&card_.db());
        ASSERT_TRUE(readers_.roads.isOpen());
    }
    void TearDown() override { readers_.Close(); }
    RoadView& view() { return readers_.roads; }

    test::TextCard card_;
    search::MapReaders readers_;
};

// Tile (5, 5): two parallel links 200 units apart and a third far off.
class OneTile : public NearestLinks {
protected:
    void SetUp() override {
        card_.AddRawTile(LineTile(5, 5, {{100, 100, 300, 100}, {100, 300, 300, 300}, {1000, 1000, 1000, 1200}}));
        Open();
    }
};

TEST_F(OneTile, NearestLinkOfTheTile) {
    struct Case {
        int32_t x, y;
        uint16_t link;
        double distance;
    } cases[] = {
        {200, 300, 1, 0.0},     // on link 1
        {300, 100, 0, 0.0},     // on the end node of link 0
        {200, 200, 0, 100.0},   // halfway between 0 and 1: the earlier stays
        {200, 201, 1, 99.0},    // a unit nearer to 1
        {1100, 1300, 2, 141.42135623730951},  // beyond the end of link 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        uint16_t link = 99;
        double d = -1;
        ASSERT_EQ(0, NearestLinkInTile(view(), 5, 5, In(5, 5, c.x, c.y), 1.0, 1.0, &link, &d));
        EXPECT_EQ(c.link, link);
        EXPECT_DOUBLE_EQ(c.distance, d);
    }
    // Scales turn units into metres along each axis.
    uint16_t link = 99;
    double d = -1;
    ASSERT_EQ(0, NearestLinkInTile(view(), 5, 5, In(5, 5, 200, 150), 3.0, 0.5, &link, &d));
    EXPECT_EQ(0, link);
    EXPECT_DOUBLE_EQ(25.0, d);
    // A tile that does not load: nothing found, nothing written.
    link = 99;
    d = -1;
    EXPECT_EQ(-1, NearestLinkInTile(view(), 9, 9, In(9, 9, 0, 0), 1.0, 1.0, &link, &d));
    EXPECT_EQ(99, link);
    EXPECT_EQ(-1, d);
}

TEST_F(OneTile, LinksWithinAHundredMetres) {
    const auto refs = [](const std::vector<NearLink>& list) {
        std::vector<uint16_t> out;
        for (const NearLink& e : list) out.push_back(static_cast<uint16_t>(e.ref.column * 100 + e.ref.index()));
        return out;
    };
    // Halfway at half a metre per unit: links 0 and 1 at 50 m each, placed
    // after the entry of 50 m already there and before the one of 60 m, in
    // tile order.
    std::vector<NearLink> list = {{Ref(7, 7, 3), 40.0}, {Ref(7, 7, 4), 50.0}, {Ref(7, 7, 5), 60.0}};
    ASSERT_EQ(0, LinksWithin100m(view(), 5, 5, In(5, 5, 200, 200), 0.5, 0.5, &list));
    EXPECT_EQ((std::vector<uint16_t>{703, 704, 500, 501, 705}), refs(list));
    EXPECT_EQ(5, list[2].ref.row);
    EXPECT_DOUBLE_EQ(50.0, list[3].distanceM);

    // Exactly 100 m is not within 100 m; 99 m is.
    list.clear();
    EXPECT_EQ(-1, LinksWithin100m(view(), 5, 5, In(5, 5, 200, 200), 1.0, 1.0, &list));
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(0, LinksWithin100m(view(), 5, 5, In(5, 5, 200, 201), 1.0, 1.0, &list));
    EXPECT_EQ((std::vector<uint16_t>{501}), refs(list));
    EXPECT_DOUBLE_EQ(99.0, list[0].distanceM);

    // On a link: 0 m, first.
    ASSERT_EQ(0, LinksWithin100m(view(), 5, 5, In(5, 5, 1000, 1100), 1.0, 1.0, &list));
    EXPECT_EQ((std::vector<uint16_t>{502, 501}), refs(list));
    EXPECT_EQ(0.0, list[0].distanceM);

    // A tile that adds nothing keeps the list and answers by its entries; a
    // tile that does not load changes nothing.
    const std::vector<uint16_t> before = refs(list);
    EXPECT_EQ(0, LinksWithin100m(view(), 5, 5, In(5, 5, 3000, 3000), 1.0, 1.0, &list));
    EXPECT_EQ(before, refs(list));
    EXPECT_EQ(-1, LinksWithin100m(view(), 9, 9, In(9, 9, 0, 0), 1.0, 1.0, &list));
    EXPECT_EQ(before, refs(list));
}

// Tiles (1, 1) and (2, 1): a link 10 units west of the point in its own
// tile and one 10 units east of it across the edge, both from the point's
// height up, so both are nearest at an end node and exactly as far.
class TileEdgeTie : public NearestLinks {
protected:
    void SetUp() override {
        card_.AddRawTile(LineTile(1, 1, {{3980, 2000, 3980, 3000}}));
        card_.AddRawTile(LineTile(2, 1, {{0, 2000, 0, 3000}}));
        Open();
    }
    const MapPoint x_ = In(1, 1, 3990, 2000);
};

TEST_F(TileEdgeTie, TieRuleDecidesBetweenTiles) {
    double m[4];
    MapToGrid(x_, m);
    struct Case {
        const char* name;
        int (*find)(RoadView&, MapPoint, LinkRef*, double*);
        int16_t column;
    } cases[] = {
        {"keep earlier",
         [](RoadView& v, MapPoint p, LinkRef* l, double* d) {
             return NearestLinkToPoint(v, p, NearestTie::kKeepEarlier, l, d);
         },
         1},
        {"later tile",
         [](RoadView& v, MapPoint p, LinkRef* l, double* d) {
             return NearestLinkToPoint(v, p, NearestTie::kLaterTile, l, d);
         },
         2},
        {"snap", [](RoadView& v, MapPoint p, LinkRef* l, double* d) { return SnapToRoad(v, p, l, d); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRef l;
        double d = -1;
        ASSERT_EQ(0, c.find(view(), x_, &l, &d));
        EXPECT_EQ(c.column, l.column);
        EXPECT_EQ(1, l.row);
        EXPECT_EQ(0, l.word);
        EXPECT_DOUBLE_EQ(10 * m[0], d);
    }
    // Both tiles' links, the point's own first on the tie.
    std::vector<LinkRef> near;
    ASSERT_EQ(0, LinksNearPoint(view(), x_, &near));
    ASSERT_EQ(2u, near.size());
    EXPECT_EQ(1, near[0].column);
    EXPECT_EQ(2, near[1].column);
}

TEST_F(TileEdgeTie, NoLinkInNineTiles) {
    LinkRef l{7, 7, 7};
    EXPECT_EQ(-1, NearestLinkToPoint(view(), In(10, 10, 2000, 2000), NearestTie::kKeepEarlier, &l));
    EXPECT_EQ(7, l.column);
    std::vector<LinkRef> near = {l};
    EXPECT_EQ(-1, LinksNearPoint(view(), In(10, 10, 2000, 2000), &near));
    EXPECT_TRUE(near.empty());
}

// The point's tile (1, 1) and its eight neighbours, the point 30 units from
// its east edge and 60 from its north edge. Each tile holds one link; the
// ones around lie just across the edge or corner nearest the point.
class NineTiles : public NearestLinks {
protected:
    void SetUp() override {
        card_.AddRawTile(LineTile(1, 1, {{3970, 3900, 3970, 3800}}));  // 40 units south of the point
        card_.AddRawTile(LineTile(2, 1, {{0, 3940, 0, 3000}}));        // east, 30 units
        card_.AddRawTile(LineTile(1, 2, {{3970, 0, 3000, 0}}));        // north, 60 units
        card_.AddRawTile(LineTile(2, 2, {{0, 0, 100, 100}}));          // north-east corner
        card_.AddRawTile(LineTile(0, 1, {{3999, 3940, 3999, 3000}}));  // west, far
        card_.AddRawTile(LineTile(1, 0, {{3970, 3999, 3000, 3999}}));  // south, far
        Open();
        MapToGrid(x_, m_);
    }
    const MapPoint x_ = In(1, 1, 3970, 3940);
    double m_[4] = {};
};

TEST_F(NineTiles, NearestTileFirst) {
    ASSERT_GT(m_[0], 0.2);  // the units below are a few metres at most
    ASSERT_LT(m_[0], 2.5);
    ASSERT_LT(m_[3], 2.5);
    // The east link (30 units), searched after the own one (40 units),
    // beats it.
    LinkRef l;
    double d = -1;
    ASSERT_EQ(0, NearestLinkToPoint(view(), x_, NearestTie::kKeepEarlier, &l, &d));
    EXPECT_EQ(2, l.column);
    EXPECT_EQ(1, l.row);
    EXPECT_DOUBLE_EQ(30 * m_[0], d);
}

TEST_F(NineTiles, LinksNearPointLooksIntoEveryTileWithinReach) {
    // Own link at 40 units, east at 30, north at 60, north-east corner at
    // hypot(30, 60): all within 100 m, nearest first; west and south lie
    // beyond the reach.
    std::vector<LinkRef> near;
    ASSERT_EQ(0, LinksNearPoint(view(), x_, &near));
    std::vector<std::pair<int, int>> tiles;
    for (const LinkRef& r : near) tiles.push_back({r.column, r.row});
    const double corner = std::hypot(30 * m_[0], 60 * m_[3]);
    ASSERT_LT(corner, kNearLinkRadius);
    ASSERT_LT(60 * m_[3], corner);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 1}, {1, 1}, {1, 2}, {2, 2}}), tiles);
}

}  // namespace
}  // namespace nav
