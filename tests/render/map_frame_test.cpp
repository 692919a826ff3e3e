// Frame set-up and drawing order: passes and layer selections, the sky in
// every selection of the tilted view, painter registration, point buffer
// growth, placed and exclusion rectangles, visible tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nav/render/map_frame.h"
#include "test_styles.h"

namespace nav {
namespace {

using Log = std::vector<std::string>;

// Frame, painter, layer drawer and three overlays wired together without map data. The painter,
// the drawer and the overlays write into one shared log, so a test can compare the order of calls
// across all of them. Overlay n is registered for pass n and shows up in the log as "pass n".
class MapFrameTest : public ::testing::Test {
protected:
    MapFrameTest() : painter(800, 480), drawer(&painter.log) {
        EXPECT_EQ(frame.Init(MapFrameLayers{}, &drawer, nullptr, nullptr, nullptr, &painter, &styles,
                             10240, 1024),
                  0);
        frame.AddPainter(&pass0, 0);
        frame.AddPainter(&pass1, 1);
        frame.AddPainter(&pass2, 2);
    }
    // Empties the log before drawing and returns a copy, so a result holds one frame's calls and
    // stays intact when the next frame is drawn.
    Log Draw(int32_t mode, uint8_t layers) {
        painter.log.clear();
        frame.Draw(20000, {400, 320}, {150000, 4250000}, 0, 0, mode, 426, layers, 1);
        return painter.log;
    }

    test::TestStyles styles;
    // Must stay ahead of the drawer and the overlays, which take the address of its log. The frame
    // comes last and is therefore destroyed first, while everything registered with it still
    // exists.
    test::RecordingPainter painter;
    test::RecordingDrawer drawer;
    test::RecordingOverlay pass0{&painter.log, "pass"};
    test::RecordingOverlay pass1{&painter.log, "pass"};
    test::RecordingOverlay pass2{&painter.log, "pass"};
    MapFrame frame;
};

TEST_F(MapFrameTest, DrawOrderBySelectionAndView) {
    struct Case {
        int32_t mode;
        uint8_t layers;
        Log expected;
    };
    // Quick and rest split the work of a full frame: quick paints the background, pass 0 and the
    // roads, rest adds areas, passes 1 and 2 and the points without clearing. The tilted sky comes
    // in both, after the map surface and before the points.
    const Case cases[] = {
        {kViewFlat, kLayersAll,
         {"begin", "background", "pass 0", "areas", "roads", "pass 1", "points", "pass 2", "reset"}},
        {kViewTilted, kLayersAll,
         {"begin", "background", "pass 0", "areas", "roads", "pass 1", "sky 60", "points", "pass 2",
          "reset"}},
        {kViewFlat, kLayersQuick, {"begin", "background", "pass 0", "roads", "reset"}},
        {kViewTilted, kLayersQuick, {"begin", "background", "pass 0", "roads", "sky 60", "reset"}},
        {kViewFlat, kLayersRest, {"begin", "areas", "pass 1", "points", "pass 2", "reset"}},
        {kViewTilted, kLayersRest,
         {"begin", "areas", "pass 1", "sky 60", "points", "pass 2", "reset"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Draw(c.mode, c.layers), c.expected) << c.mode << " " << int{c.layers};
        EXPECT_EQ(frame.lastLayers(), c.layers);
    }
}

TEST_F(MapFrameTest, PainterRegisteredTwiceIsCalledTwice) {
    // The fixture has already registered this overlay for pass 1, so this is its second entry.
    // Each removal takes out one entry of the given pass and returns 1, or 0 when that pass holds
    // none.
    frame.AddPainter(&pass1, 1);
    const Log log = Draw(kViewFlat, kLayersRest);
    EXPECT_EQ(std::count(log.begin(), log.end(), "pass 1"), 2);
    EXPECT_EQ(frame.RemovePainter(&pass1, 1), 1);
    const Log after = Draw(kViewFlat, kLayersRest);
    EXPECT_EQ(std::count(after.begin(), after.end(), "pass 1"), 1);
    EXPECT_EQ(frame.RemovePainter(&pass1, 2), 0);
    EXPECT_EQ(frame.RemovePainter(&pass1, 1), 1);
    EXPECT_EQ(frame.RemovePainter(&pass1, 1), 0);
}

TEST_F(MapFrameTest, VisibleCornersStartAtTheSkyInTheTiltedView) {
    Draw(kViewFlat, kLayersAll);
    // Copied before the next draw, since the corners of a frame can only be checked against that
    // frame's own transform. Corners run top left, top right, bottom right, bottom left.
    const ViewTransform flat = frame.transform();
    EXPECT_EQ(pass1.lastCorners[0], flat.ScreenToMap({0, 0}));
    EXPECT_EQ(pass1.lastCorners[2], flat.ScreenToMap({800, 480}));
    Draw(kViewTilted, kLayersAll);
    const ViewTransform tilted = frame.transform();
    EXPECT_EQ(pass1.lastCorners[0], tilted.ScreenToMap({0, 60}));
    EXPECT_EQ(pass1.lastCorners[1], tilted.ScreenToMap({800, 60}));
    EXPECT_EQ(pass1.lastCorners[3], tilted.ScreenToMap({0, 480}));
}

TEST_F(MapFrameTest, FrameKeepsTheLevelOfItsScale) {
    Draw(kViewFlat, kLayersAll);
    // The scale level falls as the scale number grows (20000 gives 6, 100000 gives 4), while the
    // detail level rises. The tile grid follows the detail level.
    EXPECT_EQ(frame.scaleLevel(), 6);
    EXPECT_EQ(frame.detailLevel(), 0);
    EXPECT_EQ(frame.transform().grid.level, 0);
    frame.Draw(100000, {400, 240}, {150000, 4250000}, 0, 0, kViewFlat, 0, kLayersAll, 1);
    EXPECT_EQ(frame.scaleLevel(), 4);
    EXPECT_EQ(frame.detailLevel(), 1);
    EXPECT_EQ(frame.transform().grid.level, 1);
    EXPECT_GT(frame.visibleTiles().Count(), 0);
}

TEST_F(MapFrameTest, ReservePointsGrowsPastTheCapacity) {
    // A request must stay below the capacity: 10239 fits into 10240, but 10240 itself makes the
    // buffer grow, to 10240 + 10240 + 1024 = 21504. A negative count succeeds without growing, and
    // a count too large to serve returns 0 and leaves the buffer as it was.
    EXPECT_EQ(frame.ReservePoints(10239), 1);
    EXPECT_EQ(frame.pointCapacity(), 10240);
    EXPECT_EQ(frame.ReservePoints(10240), 1);
    EXPECT_EQ(frame.pointCapacity(), 21504);
    EXPECT_EQ(frame.ReservePoints(-5), 1);
    EXPECT_EQ(frame.ReservePoints(INT32_MAX), 0);
    EXPECT_EQ(frame.pointCapacity(), 21504);
}

TEST_F(MapFrameTest, FramesReuseTheirBuffers) {
    Draw(kViewTilted, kLayersAll);
    // Equal addresses after further frames show that nothing was reallocated, also when flat and
    // tilted views alternate.
    const PixelPoint* points = frame.screenPoints();
    const uint8_t* tiles = frame.visibleTiles().bits.data();
    for (int i = 0; i < 5; ++i) {
        frame.AddLabelRect({i, i, 5, 5});
        Draw(i % 2 ? kViewFlat : kViewTilted, kLayersAll);
    }
    EXPECT_EQ(frame.screenPoints(), points);
    EXPECT_EQ(frame.visibleTiles().bits.data(), tiles);
}

TEST_F(MapFrameTest, PlacedAndExclusionRectanglesTouchingCount) {
    // Edges are compared inclusively: this rectangle reaches x = 10 + 20 = 30, so a box starting
    // at 30 hits it and one at 31 does not. Placed labels and the exclusion are separate; with no
    // exclusion set, even a large box hits none.
    frame.AddLabelRect({10, 10, 20, 10});
    EXPECT_TRUE(frame.HitsPlacedLabel(30, 20, 5, 5));   // shares a corner
    EXPECT_TRUE(frame.HitsPlacedLabel(0, 0, 10, 10));
    EXPECT_FALSE(frame.HitsPlacedLabel(31, 10, 5, 5));
    EXPECT_FALSE(frame.HitsExclusion(0, 0, 100, 100));
    frame.SetExclusion({50, 50, 10, 10});
    EXPECT_TRUE(frame.HitsExclusion(60, 60, 1, 1));
    EXPECT_FALSE(frame.HitsExclusion(61, 50, 1, 1));
    // A new frame starts with neither.
    Draw(kViewFlat, kLayersAll);
    EXPECT_FALSE(frame.HitsPlacedLabel(10, 10, 1, 1));
    EXPECT_FALSE(frame.HitsExclusion(60, 60, 1, 1));
    EXPECT_TRUE(frame.placedRects().empty());
}

TEST(VisibleTileSetTest, RotatedQuadMarksTheTilesItCrosses) {
    VisibleTileSet set;
    // The bounding box spans 3 by 3 tiles, but the diamond holds only points with |x - 2000| + |y
    // - 2000| up to 3000. The point of tile (-1, -1) nearest the centre is (0, 0), at 4000, so
    // that tile stays unmarked, as do the other three corners.
    const MapPoint diamond[4] = {{2000, -1000}, {5000, 2000}, {2000, 5000}, {-1000, 2000}};
    set.Build(0, diamond);
    EXPECT_EQ(set.firstColumn, -1);
    EXPECT_EQ(set.firstRow, -1);
    EXPECT_EQ(set.columns, 3);
    EXPECT_EQ(set.rows, 3);
    const struct {
        int32_t c, r;
        bool on;
    } cases[] = {{0, 0, true},    {0, -1, true},  {1, 0, true},   {0, 1, true},  {-1, 0, true},
                 {-1, -1, false}, {1, 1, false},  {1, -1, false}, {-1, 1, false}};
    for (const auto& c : cases) EXPECT_EQ(set.Contains(c.c, c.r), c.on) << c.c << "," << c.r;
    EXPECT_EQ(set.Count(), 5);
}

TEST(VisibleTileSetTest, NegativeCoordinatesFallIntoNegativeTiles) {
    VisibleTileSet set;
    // Wholly left of the origin, its right edge one unit short of tile 0.
    const MapPoint left[4] = {{-3000, 1000}, {-1, 1000}, {-1, 3000}, {-3000, 3000}};
    // Tile numbers must round down: a division that truncates towards zero would put x = -1 into
    // tile 0.
    set.Build(0, left);
    EXPECT_TRUE(set.Contains(-1, 0));
    EXPECT_FALSE(set.Contains(0, 0));
    // Touching tile 0 along its left edge marks it.
    const MapPoint touching[4] = {{-3000, 1000}, {0, 1000}, {0, 3000}, {-3000, 3000}};
    set.Build(0, touching);
    EXPECT_TRUE(set.Contains(-1, 0));
    EXPECT_TRUE(set.Contains(0, 0));
}

TEST(VisibleTileSetTest, LevelsScaleTheTiles) {
    VisibleTileSet set;
    const MapPoint quad[4] = {{1000, 1000}, {30000, 1000}, {30000, 3000}, {1000, 3000}};
    // x from 1000 to 30000 crosses the tile border at 20000 and gives columns 0 and 1; y stays
    // within row 0.
    set.Build(1, quad);  // 20,000-unit tiles
    EXPECT_EQ(set.columns, 2);
    EXPECT_EQ(set.rows, 1);
    EXPECT_EQ(set.Count(), 2);
    set.FreeBits();
    EXPECT_EQ(set.Count(), 0);
}

}  // namespace
}  // namespace nav
