// Feature kinds 2 and 7 on the map at detail 0: over the guide card, whose
// guide sets all hold the same points, so that an icon placed by one kind
// keeps every later kind off that spot. A frame drawn by the program's
// layer drawer alone, and the renderer opening the two sets from its
// options.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/map_db.h"
#include "nav/render/display_layer_drawer.h"
#include "nav/render/layer_drawing.h"
#include "nav/render/map_frame.h"
#include "nav/render/map_painter.h"
#include "nav/render/map_renderer.h"
#include "nav/test/guide_card.h"

namespace nav {
namespace {
namespace feature_kinds_test {

// The icon frames tell the kinds apart.
constexpr int32_t kKind2Frame = 20;
constexpr int32_t kKind7Frame = 70;
constexpr int32_t kKind0Frame = 100;
constexpr double kPpm = 4429.1339;

class KindStyles final : public DrawStyleSet {
public:
    KindStyles() {
        StyleTableSizes sizes;
        sizes.roadClasses = 5;
        sizes.featureIcons = 10;
        Init(nullptr, sizes);
        kind2Icon_ = MapIconStyle{2, 2, 4, 4, -1, kKind2Frame};
        kind7Icon_ = MapIconStyle{2, 2, 4, 4, -1, kKind7Frame};
        for (MapIconStyle& icon : featureIcons_) icon = MapIconStyle{2, 2, 4, 4, -1, kKind0Frame};
    }
    int32_t GetSkyHeight() const override { return 60; }
    void GetSkyStyle(const MapSkyStyle** out) override { *out = &sky_; }
    bool ShowsRoadClass(int32_t) const override { return true; }
    bool ShowsKind2Features() const override { return show2; }
    bool ShowsKind7Features() const override { return show7; }

    bool show2 = true;
    bool show7 = true;

private:
    MapSkyStyle sky_;
};

struct DrawnIcon {
    int32_t frame;
    PixelPoint at;
};

// Records each icon with the frame of the style it was drawn in.
class IconLog final : public MapPainter {
public:
    void DrawIcon(PixelPoint p) override {
        const MapIconStyle* icon = current_;
        drawn.push_back({icon ? icon->frame : -1, p});
    }
    void SetIconStyle(const MapIconStyle* style) override {
        current_ = style;
        MapPainter::SetIconStyle(style);
    }
    int Count(int32_t frame) const {
        int n = 0;
        for (const DrawnIcon& d : drawn) n += d.frame == frame ? 1 : 0;
        return n;
    }

    std::vector<DrawnIcon> drawn;

private:
    const MapIconStyle* current_ = nullptr;
};

// Tile 0 of the card (column 0, row 0) holds the points (10, 20) and
// (40, 20) in every guide set; level-0 tile units are map units there.
const MapPoint kPoints[2] = {MapPoint{10, 20}, MapPoint{40, 20}};
const MapPoint kCentre{25, 20};

// The guide card opened, its shared character table let go again.
struct OpenedGuideCard {
    test::GuideCard card;
    int opened = card.Open();
    OpenedGuideCard() { SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr); }
};

// A frame whose kind-0 set is another guide set with the same points.
struct KindFrame {
    OpenedGuideCard guides;
    DisplayLayerDrawer drawer;
    std::vector<uint16_t> pixels = std::vector<uint16_t>(400 * 400, 0);
    Surface surface;
    IconLog painter;
    KindStyles styles;
    MapFrame frame;

    KindFrame(bool with2, bool with7) {
        EXPECT_EQ(guides.opened, 0);
        surface.Attach(nullptr, pixels.data(), 400, 400, 800, 0, 0);
        painter.Bind(&surface, kPpm, kPpm);
        MapFrameLayers layers;
        layers.features[kFeatureSlotKind0] = &guides.card.Readers(3).tiles;
        layers.features[kFeatureSlotKind2] = with2 ? &guides.card.Readers(2).tiles : nullptr;
        layers.features[kFeatureSlotKind7] = with7 ? &guides.card.Readers(7).tiles : nullptr;
        EXPECT_EQ(frame.Init(layers, &drawer, &guides.card.db(), nullptr, nullptr, &painter, &styles, 10240, 1024),
                  0);
    }
    void Draw(uint32_t scale) { frame.Draw(scale, {200, 200}, kCentre, 0, 0, kViewFlat, 300, kLayersAll, 1); }
    // Where an icon of the styles' 4 x 4 pictures stands on a point.
    PixelPoint IconAt(MapPoint m) {
        PixelPoint p;
        EXPECT_TRUE(frame.transform().MapToScreen(m, p));
        return PixelPoint{p.x - 2, p.y - 2};
    }
};

TEST(FeatureKinds, KindsTwoAndSevenPlaceBeforeThePointsOfInterestAtDetailZero) {
    struct Case {
        const char* what;
        bool with2, with7, show2, show7;
        int32_t expected;  // the one kind drawn on both points; -1 none
    };
    for (const Case& c : {
             Case{"both kinds: kind 2 places first", true, true, true, true, kKind2Frame},
             Case{"kind 2 not shown", true, true, false, true, kKind7Frame},
             Case{"no kind-2 set", false, true, true, true, kKind7Frame},
             Case{"neither shown: the points of interest", true, true, false, false, kKind0Frame},
             Case{"neither set", false, false, true, true, kKind0Frame},
         }) {
        KindFrame f(c.with2, c.with7);
        f.styles.show2 = c.show2;
        f.styles.show7 = c.show7;
        f.Draw(5000);
        ASSERT_EQ(f.frame.detailLevel(), 0) << c.what;
        ASSERT_EQ(f.painter.drawn.size(), 2u) << c.what;
        // Kind 0 walks a tile's features from the last one: compare west to east.
        std::vector<DrawnIcon> drawn = f.painter.drawn;
        std::sort(drawn.begin(), drawn.end(), [](const DrawnIcon& a, const DrawnIcon& b) { return a.at.x < b.at.x; });
        for (size_t i = 0; i < 2; ++i) {
            const DrawnIcon& d = drawn[i];
            EXPECT_EQ(d.frame, c.expected) << c.what;
            const PixelPoint at = f.IconAt(kPoints[i]);
            EXPECT_EQ(d.at.x, at.x) << c.what << " " << i;
            EXPECT_EQ(d.at.y, at.y) << c.what << " " << i;
        }
    }
}

TEST(FeatureKinds, KindsTwoAndSevenAreLeftOutAboveDetailZero) {
    KindFrame f(true, true);
    f.Draw(50000);
    ASSERT_GT(f.frame.detailLevel(), 0);
    EXPECT_EQ(f.painter.Count(kKind2Frame), 0);
    EXPECT_EQ(f.painter.Count(kKind7Frame), 0);
}

// ---- The renderer opens the sets its options ask for ------------------

// The program's point-layer drawing into a painter that records.
class PointLayerLog final : public MapLayerDrawer {
public:
    int Open(MapDb&, MapFrameLayers&) override { return 0; }
    void DrawAreasAndLines(MapFrame&) override {}
    void DrawRoads(MapFrame&) override {}
    void DrawPointLayers(MapFrame& frame) override {
        MapPainter* own = frame.painter();
        frame.SetPainter(&log);
        drawer_.DrawPointLayers(frame);
        frame.SetPainter(own);
    }
    IconLog log;

private:
    DisplayLayerDrawer drawer_;
};

TEST(FeatureKinds, TheRendererOpensKindsTwoAndSevenOnlyWhenItsOptionsSaySo) {
    struct Case {
        bool kind2, kind7;
        int32_t expected;  // the kind drawn on both points
    };
    for (const Case& c : {Case{false, false, -1}, Case{true, false, kKind2Frame}, Case{false, true, kKind7Frame},
                          Case{true, true, kKind2Frame}}) {
        const std::string what = std::to_string(c.kind2) + "/" + std::to_string(c.kind7);
        OpenedGuideCard guides;
        ASSERT_EQ(guides.opened, 0);
        auto drawer = std::make_unique<PointLayerLog>();
        PointLayerLog* log = drawer.get();
        MapRenderer renderer;
        MapRenderer::Options o;
        o.featureKind2 = c.kind2;
        o.featureKind7 = c.kind7;
        o.width = 120;
        o.height = 80;
        o.ppmX = o.ppmY = kPpm;
        ASSERT_EQ(renderer.Init(o, std::make_unique<KindStyles>(), &guides.card.db(), std::move(drawer)), 0) << what;
        EXPECT_EQ(renderer.frame()->layers().features[kFeatureSlotKind2] != nullptr, c.kind2) << what;
        EXPECT_EQ(renderer.frame()->layers().features[kFeatureSlotKind7] != nullptr, c.kind7) << what;
        ASSERT_EQ(renderer.RenderSync(5000, PixelPoint{60, 40}, kCentre, 0, 0, kViewFlat, 300), 0) << what;
        ASSERT_EQ(renderer.frame()->detailLevel(), 0) << what;
        // The card has no points of interest of its own (kind 0).
        EXPECT_EQ(log->log.Count(kKind0Frame), 0) << what;
        if (c.expected < 0) {
            EXPECT_TRUE(log->log.drawn.empty()) << what;
        } else {
            EXPECT_EQ(log->log.Count(c.expected), 2) << what;
            EXPECT_EQ(log->log.drawn.size(), 2u) << what;
        }
    }
}

}  // namespace feature_kinds_test
}  // namespace
}  // namespace nav
