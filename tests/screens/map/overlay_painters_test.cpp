// The browse overlays: the picked road's polyline, link sets put in chain
// order (shuffled, reversed, over a tile edge), the box and scale that
// show a set, and the direction marks along the drawn line.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "drawn_icon.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/render/draw_styles.h"
#include "nav/render/map_frame.h"
#include "nav/render/map_painter.h"
#include "nav/screens/map/browse/overlay_painters.h"
#include "nav/test/graph_card.h"
#include "nav/test/road_card.h"
#include "nav/test/test_graph.h"

namespace nav {
namespace {

using test::Icon;

struct StyledLine {
    MapLineStyle style;
    std::vector<PixelPoint> points;
};

class DrawLog final : public MapPainter {
public:
    void SetLineStyle(const MapLineStyle* s) override { line_ = s; }
    void SetIconStyle(const MapIconStyle* s) override { icon_ = s; }
    void DrawLine(int32_t count, const PixelPoint* points) override {
        ASSERT_NE(line_, nullptr);
        lines.push_back(StyledLine{*line_, std::vector<PixelPoint>(points, points + count)});
    }
    void DrawIcon(PixelPoint p) override {
        ASSERT_NE(icon_, nullptr);
        icons.push_back(Icon{*icon_, p});
    }
    std::vector<StyledLine> lines;
    std::vector<Icon> icons;
};

class PaintFixture {
public:
    PaintFixture() {
        EXPECT_EQ(frame.Init(MapFrameLayers{}, nullptr, nullptr, nullptr, nullptr, &log, nullptr,
                             16, 16),
                  0);
        // One map unit per pixel, north up, map origin at pixel (0, 400).
        transform.Setup(kViewFlat, kFlatDepth, PixelPoint{0, 400}, MapPoint{0, 0}, 0, 1000,
                        1000.0, 1000.0, 1, 0, 0, 1);
    }
    PixelPoint Screen(MapPoint p) const {
        PixelPoint out;
        transform.MapToScreen(p, out);
        return out;
    }
    DrawLog log;
    MapFrame frame;
    ViewTransform transform;
    MapPoint corners[4];
};

bool Same(PixelPoint a, PixelPoint b) { return a.x == b.x && a.y == b.y; }

// ---- Marks ----------------------------------------------------------------

TEST(MarkSectorTest, FifteenDegreeSectorsCounterClockwiseFromRightward) {
    struct Case {
        int degrees;
        int sector;
    };
    // A direction `degrees` counter-clockwise from rightward, as pixels.
    for (const Case c : {Case{0, 0}, Case{90, 6}, Case{180, 12}, Case{270, 18}, Case{352, 23},
                         Case{353, 0}, Case{7, 0}, Case{8, 1}, Case{45, 3}}) {
        const double r = c.degrees * std::numbers::pi / 180.0;
        const int32_t up = static_cast<int32_t>(std::lround(std::sin(r) * 100000));
        const int32_t right = static_cast<int32_t>(std::lround(std::cos(r) * 100000));
        EXPECT_EQ(MarkSector(up, right), c.sector) << c.degrees;
    }
}

TEST(MarkWalkTest, EveryThirtyPixelsFromTheFirstPointAcrossSegmentsAndLines) {
    MarkWalk walk;
    std::vector<MarkPlacement> marks;
    // 50 pixels right, then 50 up, then a second line 40 pixels left.
    const PixelPoint a[] = {{0, 100}, {50, 100}, {50, 50}};
    const PixelPoint b[] = {{50, 50}, {10, 50}};
    walk.AddLine(3, a, &marks);
    walk.AddLine(2, b, &marks);
    ASSERT_EQ(marks.size(), 5u);
    EXPECT_TRUE(Same(marks[0].at, PixelPoint{0, 100}));  // on the first point
    EXPECT_EQ(marks[0].sector, 0);
    EXPECT_TRUE(Same(marks[1].at, PixelPoint{30, 100}));
    EXPECT_TRUE(Same(marks[2].at, PixelPoint{50, 90}));  // 20 + 10 round the corner
    EXPECT_EQ(marks[2].sector, 6);                       // upwards
    EXPECT_TRUE(Same(marks[3].at, PixelPoint{50, 60}));
    EXPECT_TRUE(Same(marks[4].at, PixelPoint{30, 50}));  // carried into the next line
    EXPECT_EQ(marks[4].sector, 12);                      // leftwards
}

TEST(MarkWalkTest, AMarkOnTheSegmentEndTakesTheSegmentsDirection) {
    MarkWalk walk;
    std::vector<MarkPlacement> marks;
    // 60 pixels down: marks at 0, 30 and 60; the last sits on q itself.
    const PixelPoint a[] = {{10, 10}, {10, 70}, {10, 70}};
    walk.AddLine(3, a, &marks);
    ASSERT_EQ(marks.size(), 2u);
    // 30 + 30 is not more than 30 + d at the end: the end point gets none,
    // the walk carries 30 onwards.
    const PixelPoint b[] = {{10, 70}, {10, 71}};
    walk.AddLine(2, b, &marks);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_TRUE(Same(marks[2].at, PixelPoint{10, 70}));
    EXPECT_EQ(marks[2].sector, 18);  // downwards
    // A line of no length on a fresh walk places nothing.
    MarkWalk fresh;
    std::vector<MarkPlacement> dot;
    const PixelPoint c[] = {{5, 5}, {5, 5}};
    fresh.AddLine(2, c, &dot);
    EXPECT_TRUE(dot.empty());
}

// ---- The picked road ------------------------------------------------------

class JunctionCard : public ::testing::Test {
protected:
    void SetUp() override {
        cardbuilder::RoadMapWriter w({}, {});
        test::AddJunctionTiles(&w);
        ASSERT_TRUE(map.OpenWritten(w));
        ASSERT_EQ(view.Open(&map.db()), 0);
    }
    std::vector<MapPoint> Polyline(const LinkRef& link) {
        std::vector<MapPoint> line;
        EXPECT_EQ(view.LoadTile(link.column, link.row), 0);
        view.GetLinkPolyline(link.index(), &line);
        return line;
    }
    test::OpenRoadMap map;
    RoadView view;
};

TEST_F(JunctionCard, HighlightDrawsStartNodeShapeAndEndNodeInRed) {
    const LinkRef link{0, 0, 0};
    const std::vector<MapPoint> line = Polyline(link);
    ASSERT_EQ(line.size(), 4u);  // junction, two shape points, edge node
    PointListPainter painter(16);
    EXPECT_FALSE(painter.SetLink(view, link));
    EXPECT_EQ(painter.pointCount(), 4);
    EXPECT_TRUE(painter.SetLink(view, link));  // the same link: unchanged
    EXPECT_FALSE(painter.drawn());

    PaintFixture f;
    painter.Paint(f.frame, f.transform, f.corners, 0);  // other passes draw nothing
    painter.Paint(f.frame, f.transform, f.corners, 2);
    EXPECT_TRUE(f.log.lines.empty());
    painter.Paint(f.frame, f.transform, f.corners, kBrowseOverlayPass);
    EXPECT_TRUE(painter.drawn());
    ASSERT_EQ(f.log.lines.size(), 1u);
    const StyledLine& drawn = f.log.lines[0];
    EXPECT_EQ(drawn.style.colour, 0xF800u);
    EXPECT_EQ(drawn.style.width, 6);
    ASSERT_EQ(drawn.points.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(Same(drawn.points[i], f.Screen(line[i]))) << i;

    EXPECT_TRUE(painter.Hide());
    EXPECT_FALSE(painter.Hide());
    EXPECT_FALSE(painter.drawn());
    f.log.lines.clear();
    painter.Paint(f.frame, f.transform, f.corners, kBrowseOverlayPass);
    EXPECT_TRUE(f.log.lines.empty());
}

// The render thread paints while the user-interface thread changes the
// link: every line drawn is whole (the sanitizer builds watch the rest).
TEST_F(JunctionCard, PaintingWhileTheLinkChanges) {
    PointListPainter painter(16);
    PaintFixture f;
    std::atomic<bool> stop{false};
    std::thread render([&] {
        while (!stop.load()) painter.Paint(f.frame, f.transform, f.corners, kBrowseOverlayPass);
    });
    for (int i = 0; i < 300; ++i) {
        painter.SetLink(view, LinkRef{static_cast<int16_t>(i % 2), 0, 0});
        painter.Hide();
    }
    stop.store(true);
    render.join();
    for (const StyledLine& l : f.log.lines) EXPECT_TRUE(l.points.size() == 4u || l.points.size() == 2u);
}

TEST_F(JunctionCard, ALinkLongerThanTheCapacityIsRefused) {
    // Three points of room for a four-point link: nothing is copied.
    PointListPainter painter(3);
    painter.SetLink(view, LinkRef{0, 0, 0});
    EXPECT_FALSE(painter.hasLink());
    EXPECT_EQ(painter.pointCount(), 0);
    EXPECT_TRUE(ReadLinkTilePoints(view, LinkRef{0, 0, 0}, 3).empty());
    EXPECT_EQ(ReadLinkTilePoints(view, LinkRef{0, 0, 0}, 4).size(), 4u);
    // A link the map does not have.
    PointListPainter other(16);
    other.SetLink(view, LinkRef{7, 7, 1});
    EXPECT_FALSE(other.hasLink());
}

TEST_F(JunctionCard, AChainContinuesOverTheTileEdge) {
    // Given the continuation in the east tile first.
    const LinkRef links[] = {{1, 0, kDirStartToEnd}, {0, 0, kDirStartToEnd}};
    ScaleLevels levels;
    LinkSetPainter painter(view, 2, links, LinkSetLook{}, 16, levels);
    ASSERT_EQ(painter.links().size(), 2u);
    EXPECT_EQ(painter.chainCount(), 1);
    EXPECT_TRUE(LinkRefEqual(painter.links()[0], links[1]));
    EXPECT_TRUE(LinkRefEqual(painter.links()[1], links[0]));
    // And travelled the other way round, given in travel order reversed.
    const LinkRef back[] = {{0, 0, kDirEndToStart}, {1, 0, kDirEndToStart}};
    LinkSetPainter reversed(view, 2, back, LinkSetLook{}, 16, levels);
    EXPECT_EQ(reversed.chainCount(), 1);
    EXPECT_TRUE(LinkRefEqual(reversed.links()[0], back[1]));
    EXPECT_TRUE(LinkRefEqual(reversed.links()[1], back[0]));
}

// ---- Link sets on a small graph ------------------------------------------

// A road A-B-C-D in one tile (three links in stored direction A to D) and
// a lone link E-F away from it.
class ChainCard : public ::testing::Test {
protected:
    void SetUp() override {
        const int xs[] = {100, 600, 1100, 1600, 3000, 3500};
        const int ys[] = {100, 300, 100, 300, 3000, 3000};
        for (int i = 0; i < 6; ++i) {
            const int n = g.AddNode();
            g.nodes[static_cast<size_t>(n)].x = xs[i];
            g.nodes[static_cast<size_t>(n)].y = ys[i];
        }
        auto add = [&](int s, int e) {
            test::GraphLink l;
            l.index = static_cast<uint16_t>(g.links.size());
            l.start = s;
            l.end = e;
            return g.AddLink(l);
        };
        ab = add(0, 1);
        bc = add(1, 2);
        cd = add(2, 3);
        ef = add(4, 5);
        for (int n = 0; n < 6; ++n) g.SetAllTurns(n, 4);
        ASSERT_TRUE(card.Open(test::GraphToCard(g)));
    }
    MapPoint Node(int n) const {
        const auto& node = g.nodes[static_cast<size_t>(n)];
        return MapPoint{node.x, node.y};  // tile 0/0 starts at the map origin
    }
    test::TestGraph g;
    test::GraphCard card;
    int ab = 0, bc = 0, cd = 0, ef = 0;
    ScaleLevels levels;
};

TEST_F(ChainCard, ShuffledLinksFormOneChain) {
    const LinkRef given[] = {g.Ref(bc, kDirStartToEnd), g.Ref(cd, kDirStartToEnd),
                             g.Ref(ab, kDirStartToEnd)};
    LinkSetPainter painter(card.view(), 3, given, LinkSetLook{}, 16, levels);
    EXPECT_EQ(painter.chainCount(), 1);
    ASSERT_EQ(painter.links().size(), 3u);
    EXPECT_TRUE(LinkRefEqual(painter.links()[0], given[2]));
    EXPECT_TRUE(LinkRefEqual(painter.links()[1], given[0]));
    EXPECT_TRUE(LinkRefEqual(painter.links()[2], given[1]));
    // Points in travel order from A.
    EXPECT_EQ(painter.points(0).front().x, 100);
    EXPECT_EQ(painter.points(2).back().x, 1600);
}

TEST_F(ChainCard, ReversedLinksAreDrawnFromEndToStart) {
    const LinkRef given[] = {g.Ref(ab, kDirEndToStart), g.Ref(cd, kDirEndToStart),
                             g.Ref(bc, kDirEndToStart)};
    LinkSetPainter painter(card.view(), 3, given, LinkSetLook{}, 16, levels);
    EXPECT_EQ(painter.chainCount(), 1);
    ASSERT_EQ(painter.links().size(), 3u);
    // D-C first, then C-B, then B-A.
    EXPECT_EQ(painter.links()[0].index(), cd);
    EXPECT_EQ(painter.links()[2].index(), ab);
    const std::vector<TilePoint16>& first = painter.points(0);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first.front().x, Node(3).x);
    EXPECT_EQ(first.back().x, Node(2).x);
    // Direction bits must match: the stored direction does not join them.
    const LinkRef mixed[] = {g.Ref(ab, kDirStartToEnd), g.Ref(bc, kDirEndToStart)};
    LinkSetPainter two(card.view(), 2, mixed, LinkSetLook{}, 16, levels);
    EXPECT_EQ(two.chainCount(), 2);
}

TEST_F(ChainCard, BoxCentreAndTheScaleThatShowsAll) {
    const LinkRef given[] = {g.Ref(ab, kDirStartToEnd), g.Ref(bc, kDirStartToEnd),
                             g.Ref(cd, kDirStartToEnd), g.Ref(ef, kDirStartToEnd)};
    LinkSetLook look;
    look.screenWidth = 480;
    look.screenHeight = 272;
    LinkSetPainter painter(card.view(), 4, given, look, 16, levels);
    EXPECT_EQ(painter.chainCount(), 2);
    const MapPoint c = painter.centre();
    EXPECT_EQ(c.x, (100 + 3500) >> 1);
    EXPECT_EQ(c.y, (100 + 3000) >> 1);
    double m[4];
    MapToGrid(c, m);
    const auto needed = std::max(static_cast<uint32_t>(3400 * m[0] / (480 / kDefaultPixelsPerMetre)),
                                 static_cast<uint32_t>(2900 * m[3] / (272 / kDefaultPixelsPerMetre)));
    uint32_t expect = levels.GetScale(0);
    for (int l = levels.GetLevelCount() - 1; l >= 0; --l)
        if (levels.GetScale(l) >= needed) {
            expect = levels.GetScale(l);
            break;
        }
    EXPECT_EQ(painter.scale(), expect);
    EXPECT_GE(painter.scale(), needed);

    // The empty set has nothing to show: no chain, no centre, no scale.
    LinkSetPainter empty(card.view(), 0, nullptr, look, 16, levels);
    EXPECT_EQ(empty.chainCount(), 0);
    EXPECT_EQ(empty.scale(), 0u);
    EXPECT_EQ(empty.centre(), MapPoint{});
}

TEST_F(ChainCard, PaintDrawsTheLinksThenMarksInTheirFrames) {
    const LinkRef given[] = {g.Ref(cd, kDirStartToEnd), g.Ref(ab, kDirStartToEnd),
                             g.Ref(bc, kDirStartToEnd)};
    LinkSetLook look;
    look.colour = 0x001F;
    look.arrows = true;
    look.markSet = 7;
    look.markWidth = 10;
    look.markHeight = 8;
    LinkSetPainter painter(card.view(), 3, given, look, 16, levels);
    PaintFixture f;
    painter.Paint(f.frame, f.transform, f.corners, 0);
    EXPECT_TRUE(f.log.lines.empty());
    painter.Paint(f.frame, f.transform, f.corners, kBrowseOverlayPass);
    ASSERT_EQ(f.log.lines.size(), 3u);
    for (const StyledLine& l : f.log.lines) {
        EXPECT_EQ(l.style.colour, 0x001Fu);
        EXPECT_EQ(l.style.width, 9);
    }
    EXPECT_TRUE(Same(f.log.lines[0].points[0], f.Screen(Node(0))));
    const std::vector<MarkPlacement> marks = painter.lastMarks();
    ASSERT_FALSE(marks.empty());
    EXPECT_TRUE(Same(marks[0].at, f.Screen(Node(0))));
    ASSERT_EQ(f.log.icons.size(), marks.size());
    for (size_t i = 0; i < marks.size(); ++i) {
        const Icon& icon = f.log.icons[i];
        EXPECT_EQ(icon.style.imageSet, 7);
        EXPECT_EQ(icon.style.frame, 38 + marks[i].sector);
        // Centred on the mark.
        EXPECT_EQ(icon.at.x + 5, marks[i].at.x);
        EXPECT_EQ(icon.at.y + 4, marks[i].at.y);
    }
    // Evenly spaced along the path: the path is some 1650 pixels long at
    // one unit per pixel, a mark each 30 (within the truncation per mark).
    double path = 0;
    for (const StyledLine& l : f.log.lines)
        for (size_t i = 0; i + 1 < l.points.size(); ++i)
            path += std::hypot(l.points[i + 1].x - l.points[i].x, l.points[i + 1].y - l.points[i].y);
    EXPECT_NEAR(static_cast<double>(marks.size()), path / 30.0 + 1, 3.0);
    // The first link runs up and to the right: about 22 degrees, sector 1.
    EXPECT_EQ(marks[1].sector, 1);
}

}  // namespace
}  // namespace nav
