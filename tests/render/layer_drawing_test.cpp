// The map layer drawing on small surfaces: areas, lines and roads of the
// display layers at detail 1 (pixels), what the tilted view leaves out and
// repairs, the road network at detail 0 with a one-way link, the
// perspective width and the offset list.
#include "nav/render/layer_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_section.h"
#include "nav/cardbuilder/display_layer_writer.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/render/draw_styles.h"
#include "nav/render/map_frame.h"
#include "nav/render/map_painter.h"
#include "nav/render/view_transform.h"
#include "nav/test/road_sketch.h"
#include "nav/test/route_card.h"

namespace nav {
namespace {

using cardbuilder::DisplayPoint;

constexpr uint16_t kBackground = 0x07E0;
constexpr uint16_t kWater = 0x001F;
constexpr uint16_t kRail = 0xF81F;
constexpr uint16_t kRoad = 0xF800;
constexpr uint16_t kOutline = 0x8410;
constexpr uint16_t kOneWay = 0x7BE0;
constexpr uint16_t kMinor = 0xFFE0;

class LayerStyles final : public DrawStyleSet {
public:
    LayerStyles() {
        StyleTableSizes sizes;
        sizes.areaTypes = 64;
        sizes.lineTypes = 4;
        sizes.roadClasses = 6;
        sizes.roadLabelKinds = 7;
        sizes.featureIcons = 10;
        sizes.signIcons = 18;
        sizes.placeLabelClasses = 5;
        Init(nullptr, sizes);
        background_.colour = kBackground;
        areas_[14].colour = kWater;
        lines_[3] = MapLineStyle{kRail, 2, 0};
        for (int l = 0; l < kScaleLevelCount; ++l) {
            for (int c = 0; c < 5; ++c) {
                roads_[l][c] = MapLineStyle{c == 0 ? kRoad : kMinor, 3, 0};
                outlines_[l][c] = MapLineStyle{kOutline, 7, 0};
            }
            roads_[l][5] = MapLineStyle{kOneWay, 1, 0};
        }
    }
    int32_t GetSkyHeight() const override { return 20; }
    void GetSkyStyle(const MapSkyStyle** out) override { *out = &sky_; }
    bool ShowsRoadClass(int32_t) const override { return true; }

private:
    MapSkyStyle sky_;
};

// Draws for real and notes line styles, lines and area fills.
class NotingPainter final : public MapPainter {
public:
    void SetLineStyle(const MapLineStyle* s) override {
        log.push_back("style " + std::to_string(s ? s->colour : 0));
        MapPainter::SetLineStyle(s);
    }
    void DrawLine(int32_t count, const PixelPoint* p) override {
        log.push_back("line " + std::to_string(count));
        MapPainter::DrawLine(count, p);
    }
    void FillArea(int32_t count, const PixelPoint* p) override {
        ++fills;
        MapPainter::FillArea(count, p);
    }
    void FillMultiArea(int32_t rings, const uint16_t* sizes, const PixelPoint* p) override {
        ++fills;
        MapPainter::FillMultiArea(rings, sizes, p);
    }
    std::vector<std::string> log;
    int fills = 0;
};

std::vector<DisplayPoint> Square(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Level 1, tile (0, 0) (map units 0 to 20000, five per tile point): water
// 1950..2050 square, a railway along y 2100, road group 0 up x 1920, a
// one-way road (kind 1) up x 2080, a group-4 road along y 1900, and a
// water square far south at y 0..100.
struct LayerFixture {
    test::LayerMap map;
    DisplayLayerDrawer drawer;
    MapFrameLayers layers;
    std::vector<uint16_t> pixels = std::vector<uint16_t>(200 * 200, 0);
    Surface surface;
    NotingPainter painter;
    LayerStyles styles;
    MapFrame frame;

    explicit LayerFixture(bool farSquare = false) {
        cardbuilder::AreaBlockContent areas;
        areas.areas.push_back({14, {Square(1950, 1950, 2050, 2050)}});
        if (farSquare) areas.areas = {{14, {Square(1950, 0, 2050, 100)}}};
        areas.lines.push_back({3, {{1900, 2100}, {2100, 2100}}});
        cardbuilder::RoadBlockContent roads;
        roads.groups[0].push_back({0, false, false, {{1920, 1900}, {1920, 2100}}});
        roads.groups[0].push_back({1, false, false, {{2030, 1900}, {2030, 2100}}});
        roads.groups[4].push_back({0, false, false, {{1900, 1900}, {2100, 1900}}});
        std::string error;
        std::vector<uint8_t> a, r, areaSection, roadSection;
        EXPECT_TRUE(cardbuilder::EncodeAreaBlock(areas, &a, &error));
        EXPECT_TRUE(cardbuilder::EncodeRoadBlock(roads, &r, &error));
        cardbuilder::DisplayLayerWriter aw(cardbuilder::DisplayLayerWriter::Kind::kAreas);
        cardbuilder::DisplayLayerWriter rw(cardbuilder::DisplayLayerWriter::Kind::kRoads);
        aw.SetBlock(1, 0, 0, a);
        aw.NotePoints(4);
        rw.SetBlock(1, 0, 0, r);
        rw.NotePoints(2);
        EXPECT_TRUE(aw.Build(&areaSection, &error));
        EXPECT_TRUE(rw.Build(&roadSection, &error));
        EXPECT_TRUE(map.Open(roadSection, areaSection));
        EXPECT_EQ(drawer.baseMap().OpenSection(&map.db, 2), 0);
        EXPECT_EQ(drawer.roadDraw().OpenSection(&map.db, 1), 0);
        layers.baseMap = &drawer.baseMap();
        layers.roadDraw = &drawer.roadDraw();
        surface.Attach(nullptr, pixels.data(), 200, 200, 400, 0, 0);
        painter.Bind(&surface, 4429.1339, 4429.1339);
        EXPECT_EQ(frame.Init(layers, &drawer, nullptr, nullptr, nullptr, &painter, &styles, 10240, 1024), 0);
    }
    void Draw(int32_t mode) {
        painter.log.clear();
        painter.fills = 0;
        frame.Draw(50000, {100, mode == kViewTilted ? 133 : 100}, {10000, 10000}, 0, 0, mode, 300, kLayersAll, 1);
    }
    // The pixel of a level-1 tile point of tile (0, 0).
    PixelPoint Pixel(int x, int y) {
        PixelPoint p;
        frame.transform().MapToScreen(MapPoint{5 * x, 5 * y}, p);
        return p;
    }
    uint16_t At(PixelPoint p, int dx = 0, int dy = 0) const {
        const int x = p.x + dx, y = p.y + dy;
        return x >= 0 && x < 200 && y >= 0 && y < 200 ? pixels[static_cast<size_t>(y * 200 + x)] : 0xDEAD;
    }
};

TEST(LayerDrawing, DetailOneDrawsAreasLinesAndRoadGroupsZeroToThree) {
    LayerFixture f;
    f.Draw(kViewFlat);
    ASSERT_EQ(f.frame.detailLevel(), 1);
    EXPECT_EQ(f.At(f.Pixel(2000, 2000)), kWater);
    EXPECT_EQ(f.At(f.Pixel(2000, 2100)), kRail);
    // Road group 0 with its outline beside it; the one-way road in the
    // one-way style without outline.
    const PixelPoint road = f.Pixel(1920, 2000);
    EXPECT_EQ(f.At(road), kRoad);
    EXPECT_EQ(f.At(road, 3), kOutline);
    EXPECT_EQ(f.At(road, -3), kOutline);
    const PixelPoint oneWay = f.Pixel(2030, 2000);
    EXPECT_EQ(f.At(oneWay), kOneWay);
    EXPECT_EQ(f.At(oneWay, 3), kWater);
    EXPECT_EQ(f.At(oneWay, -3), kWater);
    // Group 4 is not drawn at detail 1.
    EXPECT_EQ(f.At(f.Pixel(2000, 1900)), kBackground);
}

TEST(LayerDrawing, TiltedAreaBehindTheViewerDrawsNothing) {
    LayerFixture f(true);
    f.Draw(kViewFlat);
    EXPECT_EQ(f.painter.fills, 1);
    f.Draw(kViewTilted);
    EXPECT_EQ(f.painter.fills, 0);
    // The roads in front still are drawn, with widths from the perspective.
    EXPECT_NE(f.At(f.Pixel(1920, 2000)), kBackground);
}

TEST(LayerDrawing, TiltedRingPointBehindTheViewerMovesTowardsItsNeighbour) {
    LayerFixture f;
    f.Draw(kViewTilted);
    f.frame.transform().grid.SetLevel(1);
    f.frame.transform().grid.SetTile(0, 0);
    const TilePoint16 ring[3] = {{2000, 2000}, {2000, 0}, {2100, 2000}};
    uint8_t visible[3];
    PixelPoint out[3];
    ASSERT_TRUE(ProjectRing(f.frame, 3, ring, visible, out));
    EXPECT_EQ(visible[1], 0);
    // The replacement lies on the way from the point behind to the first.
    const MapPoint m = f.frame.transform().ScreenToMap(out[1]);
    EXPECT_NEAR(m.x, 10000, 60);
    EXPECT_GT(m.y, 0);
    EXPECT_LT(m.y, 10000);
    // With no point in front, no ring.
    const TilePoint16 behind[3] = {{2000, 0}, {2100, 0}, {2050, 50}};
    EXPECT_FALSE(ProjectRing(f.frame, 3, behind, visible, out));
}

TEST(LayerDrawing, DetailZeroOneWayLinkHasNoOutlineAndTheOneWayStyle) {
    test::RoadSketch s = test::SketchRoads("A-->--B-----C-----D", 100);
    // A one-way residential street (functional class 6): a minor one-way
    // link, unlike a one-way carriageway of a motorway.
    s.g.links[static_cast<size_t>(s.Link('A', 'B'))].attrByte = 0x0A | (5 << 5);
    test::RouteCard card;
    ASSERT_TRUE(card.Open(s.g));
    RoadNetwork net;
    RoadGeometry geo;
    ASSERT_EQ(net.Open(&card.db(), nullptr), 0);
    ASSERT_EQ(geo.Open(&card.db(), nullptr), 0);
    MapFrameLayers layers;
    layers.roadNet = &net;
    layers.roadGeo = &geo;
    DisplayLayerDrawer drawer;
    NotingPainter painter;
    std::vector<uint16_t> pixels(400 * 200);
    Surface surface;
    surface.Attach(nullptr, pixels.data(), 400, 200, 800, 0, 0);
    painter.Bind(&surface, 4429.1339, 4429.1339);
    LayerStyles styles;
    MapFrame frame;
    ASSERT_EQ(frame.Init(layers, &drawer, nullptr, nullptr, nullptr, &painter, &styles, 10240, 1024), 0);
    frame.Draw(5000, {200, 100}, {500, 150}, 0, 0, kViewFlat, 300, kLayersQuick, 1);
    ASSERT_EQ(frame.detailLevel(), 0);
    const std::string road = "style " + std::to_string(kRoad), outline = "style " + std::to_string(kOutline),
                      oneWay = "style " + std::to_string(kOneWay);
    // The lines drawn under each style, in order.
    std::vector<std::pair<std::string, int>> lines;
    std::string current;
    for (const std::string& e : painter.log) {
        if (e.rfind("style", 0) == 0) {
            current = e;
        } else if (lines.empty() || lines.back().first != current) {
            lines.push_back({current, 1});
        } else {
            ++lines.back().second;
        }
    }
    // Outlines of the two two-way links; then the road lines, the one-way
    // link in its own style and the class style again after it.
    ASSERT_GE(lines.size(), 2u) << testing::PrintToString(painter.log);
    EXPECT_EQ(lines[0], (std::pair<std::string, int>{outline, 2}));
    std::vector<std::pair<std::string, int>> rest(lines.begin() + 1, lines.end());
    EXPECT_EQ(rest, (std::vector<std::pair<std::string, int>>{{oneWay, 1}, {road, 2}}));
}

TEST(PerspectiveWidth, FullOnTheReferenceRowNarrowerTowardsTheHorizon) {
    struct Case {
        int32_t y, w, expected;
    };
    const Case cases[] = {
        {320, 4, 1024}, {620, 4, 1024 + 1228}, {20, 4, 0}, {170, 4, 1024 - 614}, {420, 0, 0}, {321, 3, 768 + 3},
    };
    for (const Case& c : cases) EXPECT_EQ(PerspectiveWidthAt(320, 300, c.y, c.w), c.expected) << c.y;
}

TEST(OffsetList, ItemSizes) {
    const int32_t offsets[] = {0, 10, 25};
    const OffsetList list{3, 40, offsets};
    EXPECT_EQ(list.GetItemSize(0), 10);
    EXPECT_EQ(list.GetItemSize(1), 15);
    EXPECT_EQ(list.GetItemSize(2), 15);
    EXPECT_EQ(list.GetItemSize(3), -1);
    EXPECT_EQ(list.GetItemSize(-1), -1);
}

}  // namespace
}  // namespace nav
