// The route line and the turn arrow on a hand-built map of two level-0
// tiles crossed by a six-link road: which points each link contributes
// (cut first and last links by shape index in both directions), flags,
// colours, chords and tile filters at coarse scales, the tilted view, and
// the arrow's head, rim, marker and exclusion rectangle.
#include "nav/render/route_line_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nav/cardbuilder/road_map_writer.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/render/map_frame.h"
#include "nav/render/turn_arrow.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/test/road_card.h"
#include "test_styles.h"

namespace nav {

inline bool operator==(const PixelPoint& a, const PixelPoint& b) { return a.x == b.x && a.y == b.y; }
inline void PrintTo(const PixelPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

using cardbuilder::NetLevelBlock;
using cardbuilder::NetNode;
using cardbuilder::RoadTileBlocks;

// Three links along y 2000 in a tile, with an edge node at one end and a
// dead end at the other: nodes 0 edge, 1 dead end, 2 and 3 inner joints.
RoadTileBlocks ChainTile(int16_t column, std::vector<std::pair<uint16_t, uint16_t>> nodes,
                         std::vector<uint16_t> starts, std::vector<uint16_t> ends,
                         std::vector<std::vector<std::pair<int8_t, int8_t>>> shapes, uint16_t edgeEntry) {
    RoadTileBlocks t;
    t.record.column = column;
    t.record.row = 0;
    t.record.linkCounts = {3, 0, 0, 0, 0};
    t.record.nodeCounts = {4, 0, 0, 0, 0};
    NetLevelBlock& l0 = t.net[0];
    l0.lengths = {1000 | 0xC000, 1000 | 0xC000, 1000 | 0xC000};
    l0.startNodes = starts;
    l0.endNodes = ends;
    l0.attrs = {0x01, 0x01, 0x01};
    l0.groups.resize(3);
    l0.groups[0].push_back(NetNode{edgeEntry, {}, {}});
    l0.groups[1].resize(1);
    l0.groups[2].push_back(NetNode{0, {0, 1}, {4, 4}});
    l0.groups[2].push_back(NetNode{0, {1, 2}, {4, 4}});
    t.geom[0].nodes = nodes;
    t.geom[0].shapes = shapes;
    return t;
}

// Tile 0/0: A(1000) -> B(2000) over three shape points, B -> C(3000)
// over two, C -> E(4000, the edge). Tile 1/0: E'(0) -> F(1000) over one,
// F -> G(2000), G -> Z(3000) over two.
void AddChainTiles(cardbuilder::RoadMapWriter* w) {
    w->AddTile(ChainTile(0, {{4000, 2000}, {1000, 2000}, {2000, 2000}, {3000, 2000}}, {1, 2, 3}, {2, 3, 0},
                         {{{100, 100}, {100, 0}, {100, -100}}, {{100, -100}, {100, 0}}, {}}, 0x0000));
    w->AddTile(ChainTile(1, {{0, 2000}, {3000, 2000}, {1000, 2000}, {2000, 2000}}, {0, 2, 3}, {2, 3, 1},
                         {{{100, 100}}, {}, {{100, -100}, {100, 0}}}, 0x4000));
}

// The links' points in digitising order, in map units.
const std::vector<std::vector<MapPoint>> kLinkPoints = {
    {{1000, 2000}, {1100, 2100}, {1200, 2100}, {1300, 2000}, {2000, 2000}},
    {{2000, 2000}, {2100, 1900}, {2200, 1900}, {3000, 2000}},
    {{3000, 2000}, {4000, 2000}},
    {{4000, 2000}, {4100, 2100}, {5000, 2000}},
    {{5000, 2000}, {6000, 2000}},
    {{6000, 2000}, {6100, 1900}, {6200, 1900}, {7000, 2000}},
};

Route* MakeRoute(bool forward) {
    Route* r = CreateRoute(nullptr);
    for (int k = 0; k < 6; ++k) {
        const int i = forward ? k : 5 - k;
        r->links.push_back(LinkRef{static_cast<int16_t>(i / 3), 0,
                                   static_cast<uint16_t>((forward ? kDirStartToEnd : kDirEndToStart) | (i % 3))});
        r->instructions.emplace_back();
    }
    return r;
}

// An engine that hands out fixed routes and counts the holds.
class FakeEngine final : public NaviEngine {
public:
    bool HasRoute() override { return current != nullptr; }
    const Route* GetCurrentRoute(RouteTileBox* b) override {
        if (!current) return nullptr;
        ++holds;
        if (b) *b = box;
        return current;
    }
    void ReleaseRoute() override { --holds; }
    void GetDestinationPoint(uint16_t* s, MapPoint* p) override {
        *s = end.segment;
        *p = end.point;
    }
    void GetOriginPoint(uint16_t* s, MapPoint* p) override {
        *s = start.segment;
        *p = start.point;
    }
    bool HasAlternativeRoute() override { return alternative != nullptr; }
    const Route* GetAlternativeRoute(RouteTileBox* b) override {
        heldDuringAlternative = holds > 0;
        if (b) *b = box;
        return alternative;
    }

    const Route* current = nullptr;
    const Route* alternative = nullptr;
    RouteTileBox box{0, 0, 1, 0};
    LinkPosition start, end;
    int holds = 0;
    bool heldDuringAlternative = false;
};

struct Line {
    uint32_t colour;
    std::vector<PixelPoint> points;
    bool wide;
};

// Draws for real and notes the lines (with the style's colour), fills
// and icons.
class RouteNotingPainter final : public MapPainter {
public:
    void SetLineStyle(const MapLineStyle* s) override {
        colour = s ? s->colour : 0;
        MapPainter::SetLineStyle(s);
    }
    void DrawLine(int32_t n, const PixelPoint* p) override {
        if (onLine && colour == kRouteOutlineColour) std::exchange(onLine, nullptr)();
        lines.push_back({colour, {p, p + n}, false});
        MapPainter::DrawLine(n, p);
    }
    void DrawWideLine(int32_t n, const PixelPoint* p, LineWidthCallback w, void* user) override {
        if (onLine && colour == kRouteOutlineColour) std::exchange(onLine, nullptr)();
        lines.push_back({colour, {p, p + n}, true});
        MapPainter::DrawWideLine(n, p, w, user);
    }
    void SetAreaStyle(const MapFillStyle* s) override {
        fillColour = s ? s->colour : 0;
        MapPainter::SetAreaStyle(s);
    }
    void FillArea(int32_t n, const PixelPoint* p) override {
        fills.push_back({fillColour, {p, p + n}, false});
        MapPainter::FillArea(n, p);
    }
    void SetIconStyle(const MapIconStyle* s) override {
        iconFrame = s ? s->frame : -1;
        MapPainter::SetIconStyle(s);
    }
    void DrawIcon(PixelPoint p) override {
        icons.push_back({static_cast<uint32_t>(iconFrame), {p}, false});
        MapPainter::DrawIcon(p);
    }
    void Clear() {
        lines.clear();
        fills.clear();
        icons.clear();
    }
    uint32_t colour = 0, fillColour = 0;
    int32_t iconFrame = -1;
    std::vector<Line> lines, fills, icons;
    // Runs once, on the drawing thread, before the next line of a route.
    std::function<void()> onLine;
};

class LabelRectSink final : public PlacedLabelSink {
public:
    void OnPlaced(PlacedLabelKind kind, int32_t, const LabelRect& r, int32_t, const char16_t*, int32_t) override {
        placed.push_back({kind, r});
    }
    std::vector<std::pair<PlacedLabelKind, LabelRect>> placed;
};

constexpr int32_t kWidth = 400, kHeight = 240;

class RouteLineTest : public ::testing::Test {
protected:
    // A plan of two stops: legs on tile 0 and tile 1, both open.
    static PlanEntry TwoStopPlan() {
        PlanEntry entry;
        entry.active = 1;
        entry.stopCount = 2;
        entry.start = MapPoint{1050, 2050};
        entry.stops[0].point = MapPoint{3500, 2000};
        entry.stops[1].point = MapPoint{6150, 1900};
        return entry;
    }
    // The three links of a tile, driven start to end.
    static Route* TileLeg(int tile) {
        Route* r = CreateRoute(nullptr);
        for (uint16_t i = 0; i < 3; ++i) {
            r->links.push_back(LinkRef{static_cast<int16_t>(tile), 0, static_cast<uint16_t>(kDirStartToEnd | i)});
            r->instructions.emplace_back();
        }
        return r;
    }
    void SetUp() override {
        cardbuilder::RoadMapWriter w({}, {});
        AddChainTiles(&w);
        ASSERT_TRUE(map.OpenWritten(w));
        ASSERT_EQ(net.Open(&map.db(), nullptr), 0);
        ASSERT_EQ(geo.Open(&map.db(), nullptr), 0);
        layers.roadNet = &net;
        layers.roadGeo = &geo;
        surface.Attach(nullptr, pixels.data(), kWidth, kHeight, kWidth * 2, 0, 0);
        painter.Bind(&surface, 4429.1339, 4429.1339);
        ASSERT_EQ(frame.Init(layers, nullptr, nullptr, nullptr, nullptr, &painter, &styles, 1024, 256), 0);
        forward.reset(MakeRoute(true));
        backward.reset(MakeRoute(false));
        routeLine.SetEngine(&engine);
        routeLine.SetImageSet(-1);
        frame.AddPainter(&routeLine, 1);
        frame.SetLabelSink(&sink);
    }
    void TearDown() override {
        net.Close();
        geo.Close();
    }
    // A frame centred on the road at that scale; painters run.
    void Draw(uint32_t scale, MapPoint centre = {4000, 2000}, int32_t mode = kViewFlat, int32_t depth = 300,
              int32_t heading = 0) {
        painter.Clear();
        sink.placed.clear();
        const PixelPoint anchor{kWidth / 2, mode == kViewTilted ? 2 * kHeight / 3 : kHeight / 2};
        frame.PreparePainters();
        frame.Draw(scale, anchor, centre, heading, 0, mode, depth, kLayersAll, 1);
    }
    PixelPoint Screen(MapPoint p) {
        PixelPoint s;
        frame.transform().MapToScreen(p, s);
        return s;
    }
    std::vector<PixelPoint> Screen(const std::vector<MapPoint>& ps) {
        std::vector<PixelPoint> out;
        for (const MapPoint& p : ps) out.push_back(Screen(p));
        return out;
    }
    std::vector<Line> LinesOf(uint32_t colour) const {
        std::vector<Line> out;
        for (const Line& l : painter.lines)
            if (l.colour == colour) out.push_back(l);
        return out;
    }

    test::OpenRoadMap map;
    RoadNetwork net;
    RoadGeometry geo;
    MapFrameLayers layers;
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kWidth * kHeight, 0);
    Surface surface;
    RouteNotingPainter painter;
    test::TestStyles styles;
    MapFrame frame;
    RoutePtr forward, backward;
    FakeEngine engine;
    RouteLinePainter routeLine;
    LabelRectSink sink;
};

TEST_F(RouteLineTest, RangeChangesClearTheValidFlagUntilThePass1Paint) {
    EXPECT_TRUE(routeLine.IsValid());
    routeLine.SetRange(-1, 0);
    EXPECT_TRUE(routeLine.IsValid());
    routeLine.SetRange(3, 1);
    EXPECT_FALSE(routeLine.IsValid());
    routeLine.SetRange(3, 1);
    EXPECT_FALSE(routeLine.IsValid());
    // Pass 2 does not count; pass 1 does, with or without a route.
    MapPoint corners[4];
    routeLine.Paint(frame, frame.transform(), corners, 2);
    EXPECT_FALSE(routeLine.IsValid());
    routeLine.Paint(frame, frame.transform(), corners, 1);
    EXPECT_TRUE(routeLine.IsValid());
    routeLine.SetRange(3, 2);
    EXPECT_FALSE(routeLine.IsValid());
    routeLine.ResetRange();
    EXPECT_FALSE(routeLine.IsValid());
}

// The current route: every link whole but the last, cut at the end
// position; the whole outline before any core; the flag at the end.
TEST_F(RouteLineTest, CurrentRouteCutsItsLastLinkInEitherDirection) {
    struct Case {
        bool forward;
        LinkPosition end;
        std::vector<MapPoint> lastPiece;
    };
    const Case cases[] = {
        // Driven start -> end: from the start node to the end point.
        {true, {1, {6150, 1900}}, {{6000, 2000}, {6100, 1900}, {6150, 1900}}},
        {true, {0, {6050, 1950}}, {{6000, 2000}, {6050, 1950}}},
        {true, {2, {6600, 1950}}, {{6000, 2000}, {6100, 1900}, {6200, 1900}, {6600, 1950}}},
        // Driven end -> start: from the end point to the end node.
        {false, {2, {1250, 2050}}, {{1250, 2050}, {1300, 2000}, {2000, 2000}}},
        {false, {0, {1050, 2050}}, {{1050, 2050}, {1100, 2100}, {1200, 2100}, {1300, 2000}, {2000, 2000}}},
    };
    for (const Case& c : cases) {
        engine.current = c.forward ? forward.get() : backward.get();
        engine.end = c.end;
        engine.start = LinkPosition{1, c.forward ? MapPoint{1050, 2050} : MapPoint{6150, 1900}};
        Draw(100000);
        const std::vector<Line> outline = LinesOf(kRouteOutlineColour), core = LinesOf(kRouteCoreColour);
        ASSERT_EQ(outline.size(), 6u);
        ASSERT_EQ(core.size(), 6u);
        // Outline first, all of it.
        EXPECT_EQ(painter.lines[5].colour, kRouteOutlineColour);
        EXPECT_EQ(painter.lines[6].colour, kRouteCoreColour);
        for (int k = 0; k < 5; ++k) {
            const int i = c.forward ? k : 5 - k;
            EXPECT_EQ(core[static_cast<size_t>(k)].points, Screen(kLinkPoints[static_cast<size_t>(i)])) << k;
        }
        EXPECT_EQ(core[5].points, Screen(c.lastPiece)) << c.end.segment;
        EXPECT_EQ(outline[5].points, core[5].points);
        // The flag stands on the end point and keeps labels off.
        const PixelPoint e = Screen(c.end.point);
        ASSERT_EQ(sink.placed.size(), 1u);
        EXPECT_EQ(sink.placed[0].first, PlacedLabelKind::kFlag);
        EXPECT_EQ(sink.placed[0].second.x, e.x - 8);
        EXPECT_EQ(sink.placed[0].second.y, e.y - 22);
        EXPECT_EQ(sink.placed[0].second.w, 22);
        EXPECT_TRUE(frame.HitsPlacedLabel(e.x - 1, e.y - 1, 1, 1));
        ASSERT_EQ(painter.icons.size(), 1u);
        EXPECT_EQ(painter.icons[0].colour, static_cast<uint32_t>(kFlagFrame));
        EXPECT_EQ(painter.icons[0].points[0], (PixelPoint{e.x - 8, e.y - 22}));
        EXPECT_EQ(engine.holds, 0);
    }
    // The red core lies on the pixels of the road.
    const PixelPoint mid = Screen(MapPoint{4500, 2050});
    EXPECT_EQ(pixels[static_cast<size_t>(mid.y * kWidth + mid.x)], kRouteCoreColour);
}

// Legs of plans and own routes cut their first link too: from the start
// point on when driven start -> end, up to it when driven end -> start.
TEST_F(RouteLineTest, CutFirstLinkByShapeIndex) {
    struct Case {
        bool forward;
        LinkPosition start;
        std::vector<MapPoint> firstPiece;
    };
    const Case cases[] = {
        {true, {1, {1150, 2100}}, {{1150, 2100}, {1200, 2100}, {1300, 2000}, {2000, 2000}}},
        {true, {3, {1500, 2000}}, {{1500, 2000}, {2000, 2000}}},
        {false, {2, {6150, 1900}}, {{6000, 2000}, {6100, 1900}, {6200, 1900}, {6150, 1900}}},
        {false, {0, {6050, 1950}}, {{6000, 2000}, {6050, 1950}}},
    };
    for (const Case& c : cases) {
        engine.current = nullptr;
        Draw(100000);
        painter.Clear();
        routeLine.SetFirstLinkCut(true);
        routeLine.SetStartPosition(c.start);
        routeLine.SetEndPosition(LinkPosition{c.forward ? uint16_t{3} : uint16_t{0},
                                              c.forward ? MapPoint{7000, 2000} : MapPoint{1000, 2000}});
        ViewTransform t = frame.transform();
        const Route& r = c.forward ? *forward : *backward;
        routeLine.DrawRouteLinks(t, r, {0, 0}, {1, 0}, frame.corners(), kRouteCoreColour);
        const std::vector<Line> core = LinesOf(kRouteCoreColour);
        ASSERT_EQ(core.size(), 6u);
        EXPECT_EQ(core[0].points, Screen(c.firstPiece)) << c.start.segment;
    }
}

TEST_F(RouteLineTest, OneLinkRouteWithBothEndsCutRunsFromTheLowerPosition) {
    Route* one = CreateRoute(nullptr);
    RoutePtr hold(one);
    one->links.push_back(LinkRef{0, 0, kDirEndToStart | 0});
    Draw(100000);
    painter.Clear();
    routeLine.SetFirstLinkCut(true);
    routeLine.SetStartPosition(LinkPosition{3, {1500, 2000}});
    routeLine.SetEndPosition(LinkPosition{1, {1150, 2100}});
    ViewTransform t = frame.transform();
    routeLine.DrawRouteLinks(t, *one, {0, 0}, {0, 0}, frame.corners(), kRouteCoreColour);
    const std::vector<Line> core = LinesOf(kRouteCoreColour);
    ASSERT_EQ(core.size(), 1u);
    EXPECT_EQ(core[0].points, Screen({{1150, 2100}, {1200, 2100}, {1300, 2000}, {1500, 2000}}));
}

// A driven plan: the legs from the first open stop, each cut at both
// ends where its stops project onto its links; a flag on every stop.
TEST_F(RouteLineTest, DrivenPlanDrawsItsOpenLegsAndEveryStopsFlag) {
    PlanEntry entry = TwoStopPlan();
    // The whole plan looked at on a map: the reached stop's leg too.
    struct Case {
        bool firstReached, whole;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        const bool firstReached = c.firstReached;
        RoutePlan plan(nullptr, 26);
        entry.stops[0].state = firstReached ? kStopReached : kStopOpen;
        plan.LoadEntry(0, entry);
        plan.SetShowWholePlan(c.whole);
        plan.SetLegRoute(0, TileLeg(0), 0);
        plan.SetLegRoute(1, TileLeg(1), 0);
        engine.current = forward.get();
        routeLine.SetPlans(&plan, nullptr);
        routeLine.SetPlanDriven(true);
        Draw(100000);
        const std::vector<Line> core = LinesOf(kRouteCoreColour);
        std::vector<std::vector<PixelPoint>> expected = {
            Screen({{1050, 2050}, {1100, 2100}, {1200, 2100}, {1300, 2000}, {2000, 2000}}),
            Screen(kLinkPoints[1]),
            Screen({{3000, 2000}, {3500, 2000}}),
            Screen(kLinkPoints[3]),
            Screen(kLinkPoints[4]),
            Screen({{6000, 2000}, {6100, 1900}, {6150, 1900}}),
        };
        if (firstReached && !c.whole) expected.erase(expected.begin(), expected.begin() + 3);
        ASSERT_EQ(core.size(), expected.size()) << firstReached << c.whole;
        for (size_t k = 0; k < core.size(); ++k) EXPECT_EQ(core[k].points, expected[k]) << k;
        ASSERT_EQ(sink.placed.size(), 2u);
        EXPECT_EQ(sink.placed[0].second.x, Screen(entry.stops[0].point).x - 8);
        EXPECT_EQ(sink.placed[1].second.y, Screen(entry.stops[1].point).y - 22);
        routeLine.SetPlans(nullptr, nullptr);
    }
    // Not driven: the engine's route.
    RoutePlan plan(nullptr, 26);
    plan.LoadEntry(0, entry);
    routeLine.SetPlans(&plan, nullptr);
    routeLine.SetPlanDriven(false);
    engine.end = LinkPosition{2, {7000, 2000}};
    Draw(100000);
    EXPECT_EQ(LinesOf(kRouteCoreColour).size(), 6u);
    routeLine.SetPlans(nullptr, nullptr);
}

// The user-interface thread reaches the last stop and frees the plan's
// entry and legs (as finishing a plan does) while the render thread is
// inside a frame, between the first leg's lines and the rest: that frame
// draws the legs it was handed before it started, the next one the
// engine's route alone.
TEST_F(RouteLineTest, PlanFreedWhileAFrameIsDrawnLeavesThatFrameWhole) {
    RoutePlan plan(nullptr, 26);
    plan.LoadEntry(0, TwoStopPlan());
    plan.SetLegRoute(0, TileLeg(0), 0);
    plan.SetLegRoute(1, TileLeg(1), 0);
    engine.current = forward.get();
    engine.end = LinkPosition{3, {7000, 2000}};
    routeLine.SetPlans(&plan, nullptr);
    routeLine.SetPlanDriven(true);

    std::promise<void> drawing, changed;
    std::shared_future<void> go = changed.get_future().share();
    painter.Clear();
    sink.placed.clear();
    painter.onLine = [&] {
        drawing.set_value();
        go.wait();
    };
    frame.PreparePainters();
    std::thread render([&] {
        frame.Draw(100000, PixelPoint{kWidth / 2, kHeight / 2}, MapPoint{4000, 2000}, 0, 0, kViewFlat, 300,
                   kLayersAll, 1);
    });
    drawing.get_future().wait();
    plan.Reset();
    changed.set_value();
    render.join();
    EXPECT_EQ(LinesOf(kRouteCoreColour).size(), 6u);
    EXPECT_EQ(sink.placed.size(), 2u);  // both stops' flags

    Draw(100000);
    EXPECT_EQ(LinesOf(kRouteCoreColour).size(), 6u);
    EXPECT_EQ(sink.placed.size(), 1u);  // the destination's flag alone
    routeLine.SetPlans(nullptr, nullptr);
}

TEST_F(RouteLineTest, AlternativeRouteInYellowOnlyBesideACurrentRoute) {
    engine.alternative = backward.get();
    Draw(100000);
    EXPECT_TRUE(painter.lines.empty());

    engine.current = forward.get();
    engine.end = LinkPosition{3, {7000, 2000}};
    Draw(100000);
    EXPECT_EQ(LinesOf(kRouteCoreColour).size(), 6u);
    EXPECT_EQ(LinesOf(kRouteAlternativeColour).size(), 6u);
    EXPECT_EQ(LinesOf(kRouteOutlineColour).size(), 12u);
    // Drawn while the current route is held; no flag of its own.
    EXPECT_TRUE(engine.heldDuringAlternative);
    EXPECT_EQ(engine.holds, 0);
    EXPECT_EQ(sink.placed.size(), 1u);
}

// From 1:2,500,000 one chord per tile change; tiles filtered up to
// 1:9,999,999, not above.
TEST_F(RouteLineTest, CoarseScalesDrawChordsBetweenTiles) {
    engine.current = forward.get();
    engine.end = LinkPosition{3, {7000, 2000}};
    Draw(2499999);
    EXPECT_EQ(LinesOf(kRouteCoreColour).size(), 6u);
    Draw(2500000);
    std::vector<Line> core = LinesOf(kRouteCoreColour);
    ASSERT_EQ(core.size(), 1u);
    EXPECT_EQ(core[0].points, Screen({{0, 0}, {4000, 0}}));
    EXPECT_EQ(LinesOf(kRouteOutlineColour).size(), 1u);

    // A route inside one tile has no chord.
    Route* inside = CreateRoute(nullptr);
    RoutePtr hold(inside);
    inside->links = {forward->links[0], forward->links[1], forward->links[2]};
    engine.current = inside;
    Draw(2500000);
    EXPECT_TRUE(painter.lines.empty());

    // Far away the filter leaves the route out; above 9,999,999 nothing is
    // filtered.
    engine.current = forward.get();
    const MapPoint far{4000 * 2000, 2000};
    Draw(9999999, far);
    EXPECT_TRUE(painter.lines.empty());
    ASSERT_NE(routeLine.ownTiles(), nullptr);
    EXPECT_GT(routeLine.ownTiles()->Count(), 0);
    Draw(10000000, far);
    EXPECT_EQ(LinesOf(kRouteCoreColour).size(), 1u);
}

// Tilted: segments reaching behind the viewer start at the first
// fiftieth in front; widths come from the perspective.
TEST_F(RouteLineTest, TiltedSegmentsStartAtTheFirstFiftiethInFront) {
    engine.current = forward.get();
    engine.end = LinkPosition{3, {7000, 2000}};
    // East up: the road runs away from the viewer, its western links
    // behind.
    Draw(20000, {3000, 2000}, kViewTilted, 150, 90);
    std::vector<Line> core = LinesOf(kRouteCoreColour);
    ASSERT_FALSE(core.empty());
    for (const Line& l : core) {
        EXPECT_TRUE(l.wide);
        EXPECT_EQ(l.points.size(), 2u);
    }
    // The segment across the viewer's plane starts at a point in front,
    // off the road's points.
    ViewTransform t = frame.transform();
    bool cut = false;
    for (const Line& l : core) {
        PixelPoint s;
        for (const PixelPoint& p : l.points) {
            const MapPoint m = t.ScreenToMap(p);
            EXPECT_EQ(t.MapToScreen(m, s), 1);
        }
        // A cut segment starts off the road's nodes.
        bool onNode = false;
        for (const auto& link : kLinkPoints)
            for (const MapPoint& m : link) {
                PixelPoint q;
                if (t.MapToScreen(m, q) && q == l.points[0]) onNode = true;
            }
        cut |= !onNode;
    }
    EXPECT_TRUE(cut);
}

// ---- Turn arrow ---------------------------------------------------------------

double Dist(PixelPoint a, PixelPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Distance of p from the line through a and b.
double LineDistance(PixelPoint a, PixelPoint b, PixelPoint p) {
    const double cross = static_cast<double>(b.x - a.x) * (p.y - a.y) - static_cast<double>(b.y - a.y) * (p.x - a.x);
    return std::fabs(cross) / Dist(a, b);
}

TEST_F(RouteLineTest, FlatArrowHeadRimAndExclusion) {
    engine.current = forward.get();
    engine.end = LinkPosition{3, {7000, 2000}};
    routeLine.SetRange(1, 1);  // link 1 enters the joint C, link 2 leaves it
    Draw(100000);
    EXPECT_EQ(routeLine.arrowOutcome(), ArrowOutcome::kDrawn);
    ASSERT_EQ(painter.fills.size(), 2u);
    const Line& rim = painter.fills[0];
    const Line& head = painter.fills[1];
    EXPECT_EQ(rim.colour, kRouteOutlineColour);
    EXPECT_EQ(head.colour, 0xFFFFu);
    // Head: base 2 x 9 wide, tip 20 beyond the base's middle, along the
    // road (east) 20 pixels past the junction.
    const PixelPoint c = Screen(MapPoint{3000, 2000});
    const PixelPoint tip = head.points[0];
    const PixelPoint mid{(head.points[1].x + head.points[2].x) / 2, (head.points[1].y + head.points[2].y) / 2};
    EXPECT_NEAR(Dist(head.points[1], head.points[2]), 18, 1.5);
    EXPECT_NEAR(Dist(mid, tip), 20, 1.5);
    EXPECT_NEAR(mid.x - c.x, 20, 1.5);
    EXPECT_NEAR(mid.y, c.y, 1.5);
    // Rim: 3 pixels outside every edge.
    for (int i = 0; i < 3; ++i) {
        const PixelPoint a = head.points[static_cast<size_t>(i)], b = head.points[static_cast<size_t>((i + 1) % 3)];
        EXPECT_NEAR(LineDistance(a, b, rim.points[static_cast<size_t>(i)]),
                    LineDistance(a, b, rim.points[static_cast<size_t>((i + 1) % 3)]), 1.5);
        const PixelPoint ra = rim.points[static_cast<size_t>(i)], rb = rim.points[static_cast<size_t>((i + 1) % 3)];
        EXPECT_NEAR(LineDistance(ra, rb, a), 3, 1.0) << i;
    }
    // White lines: the tail ends 20 pixels before the junction, the shaft 5
    // past the base.
    const std::vector<Line> white = LinesOf(0xFFFF);
    ASSERT_GE(white.size(), 2u);
    EXPECT_NEAR(Dist(white.front().points.front(), c), 0, 1);
    EXPECT_NEAR(Dist(white.front().points.back(), c), 20, 1.5);
    EXPECT_NEAR(white.back().points.back().x - mid.x, 5, 1.5);
    // Exclusion: for a one-link manoeuvre the shaft's end widened by 20,
    // and the head.
    ASSERT_TRUE(frame.exclusionSet());
    const LabelRect& r = frame.exclusion();
    const PixelPoint shaftEnd = white.back().points.back();
    EXPECT_EQ(r.x, shaftEnd.x - 20);
    EXPECT_EQ(r.y, std::min(shaftEnd.y - 20, std::min({head.points[0].y, head.points[1].y, head.points[2].y})));
    EXPECT_GE(r.x + r.w, tip.x);
    EXPECT_TRUE(frame.HitsExclusion(tip.x, tip.y, 1, 1));
    EXPECT_TRUE(routeLine.IsValid());
    EXPECT_EQ(engine.holds, 0);
}

TEST_F(RouteLineTest, RangesWithoutAnArrow) {
    engine.current = forward.get();
    engine.end = LinkPosition{3, {7000, 2000}};
    // The last link has no manoeuvre after it.
    routeLine.SetRange(5, 1);
    Draw(100000);
    EXPECT_EQ(routeLine.arrowOutcome(), ArrowOutcome::kNone);
    EXPECT_TRUE(painter.fills.empty());
    EXPECT_EQ(painter.icons.size(), 1u);  // the flag only
    EXPECT_FALSE(frame.exclusionSet());
    routeLine.SetRange(-1, 1);
    Draw(100000);
    EXPECT_EQ(routeLine.arrowOutcome(), ArrowOutcome::kNone);
    routeLine.SetRange(2, 0);
    Draw(100000);
    EXPECT_EQ(routeLine.arrowOutcome(), ArrowOutcome::kNone);

    // Link 5 shorter than 20 pixels: the marker on the node where the
    // route leaves link 4.
    routeLine.SetRange(4, 1);
    Draw(600000);
    EXPECT_EQ(routeLine.arrowOutcome(), ArrowOutcome::kMarker);
    EXPECT_TRUE(painter.fills.empty());
    ASSERT_EQ(painter.icons.size(), 2u);
    const PixelPoint g = Screen(MapPoint{6000, 2000});
    EXPECT_EQ(painter.icons[1].colour, static_cast<uint32_t>(kJunctionMarkerFrame));
    EXPECT_EQ(painter.icons[1].points[0], (PixelPoint{g.x - 8, g.y - 19}));
}

// The head is built in the flat plane with the half-width scaled by
// D / (D + P.y - cy) and projected back, so on the screen its base keeps
// 9 pixels a side at any row while its length follows the perspective.
TEST_F(RouteLineTest, TiltedHeadIsBuiltFlatAndProjected) {
    engine.current = forward.get();
    engine.end = LinkPosition{3, {7000, 2000}};
    routeLine.SetRange(1, 1);
    double width[2] = {0, 0};
    int k = 0;
    for (const MapPoint centre : {MapPoint{3000, 2000}, MapPoint{3000, 1500}}) {
        Draw(100000, centre, kViewTilted, 300);
        ASSERT_EQ(routeLine.arrowOutcome(), ArrowOutcome::kDrawn);
        ASSERT_EQ(painter.fills.size(), 2u);
        const std::vector<PixelPoint>& head = painter.fills[1].points;
        width[k++] = Dist(head[1], head[2]);
        const PixelPoint base{(head[1].x + head[2].x) / 2, (head[1].y + head[2].y) / 2};
        EXPECT_GT(Dist(base, head[0]), 10) << centre.y;
        for (const Line& l : LinesOf(0xFFFF)) EXPECT_TRUE(l.wide);
    }
    // On the projection centre row the base keeps its 2 x 9 pixels; nearer
    // the horizon it narrows.
    EXPECT_NEAR(width[0], 18, 2);
    EXPECT_LT(width[1], width[0] - 1);
    EXPECT_GT(width[1], 10);
}

// ---- Geometry -----------------------------------------------------------------

TEST(TurnArrowGeometry, GrowTriangleMovesEveryEdgeOutwards) {
    const PixelPoint t[3] = {{0, 0}, {100, 0}, {0, 100}};
    PixelPoint out[3];
    ASSERT_TRUE(GrowTriangle(t, 3, out));
    // Corners truncated: -2.999... may come out as -2.
    const PixelPoint grown[3] = {{-3, -3}, {107, -3}, {-3, 107}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(out[i].x, grown[i].x, 1) << i;
        EXPECT_NEAR(out[i].y, grown[i].y, 1) << i;
    }
    // Either winding.
    const PixelPoint u[3] = {{0, 0}, {0, 100}, {100, 0}};
    ASSERT_TRUE(GrowTriangle(u, 3, out));
    EXPECT_NEAR(out[0].x, -3, 1);
    EXPECT_NEAR(out[0].y, -3, 1);
    const PixelPoint flat[3] = {{0, 0}, {10, 0}, {20, 0}};
    EXPECT_FALSE(GrowTriangle(flat, 3, out));
}

TEST(TurnArrowGeometry, TiltedProjectionAndItsInverse) {
    ViewTransform t;
    t.depth = 300;
    t.screenRef = {200, 160};
    for (const PixelPoint p : {PixelPoint{200, 160}, PixelPoint{150, 100}, PixelPoint{260, 220}, PixelPoint{0, 0}}) {
        PixelPoint q, back;
        EXPECT_TRUE(ProjectTilted(t, p, &q));
        UnprojectTilted(t, q, &back);
        EXPECT_NEAR(back.x, p.x, 2);
        EXPECT_NEAR(back.y, p.y, 2);
    }
    // Rows D below the centre row and further lie behind the viewer.
    PixelPoint q;
    EXPECT_TRUE(ProjectTilted(t, PixelPoint{200, 160 + 299}, &q));
    EXPECT_FALSE(ProjectTilted(t, PixelPoint{200, 160 + 300}, &q));
}

TEST(TurnArrowGeometry, PathSearchesPassOverZeroLengthSegments) {
    // Consecutive points on one pixel, as coarse scales give them.
    const std::vector<ArrowPoint> path = {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 0}, {40, 0}};
    PathCut cut;
    ASSERT_TRUE(CutByReach(path, 0, path[0], 20, &cut));
    EXPECT_EQ(cut.segment, 4u);
    EXPECT_DOUBLE_EQ(cut.point.x, 20);
    ASSERT_TRUE(PointAfter(path, cut.segment, cut.point, 10, &cut));
    EXPECT_DOUBLE_EQ(cut.point.x, 30);
    ASSERT_TRUE(PointBefore(path, 4, ArrowPoint{20, 0}, 15, &cut));
    EXPECT_DOUBLE_EQ(cut.point.x, 5);
    EXPECT_FALSE(PointBefore(path, 4, ArrowPoint{20, 0}, 25, &cut));
    EXPECT_FALSE(PointAfter(path, 4, ArrowPoint{20, 0}, 25, &cut));
    const std::vector<ArrowPoint> still = {{5, 5}, {5, 5}, {5, 5}};
    EXPECT_FALSE(CutByReach(still, 0, still[0], 20, &cut));
}

}  // namespace
}  // namespace nav
