// The map view on the real renderer: a move without a front frame
// renders, the same point again does nothing, a pan inside the frame only
// moves the copy window, one that touches the frame's edge renders, a
// window partly or wholly outside the frame paints white.
#include "nav/screens/map/map_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "counting_observer.h"
#include "nav/render/map_renderer.h"
#include "nav/test/road_card.h"
#include "test_styles.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

class MapViewTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        cardbuilder::RoadMapWriter w({}, {});
        AddJunctionTiles(&w);
        ASSERT_TRUE(map_.OpenWritten(w));
        MapRenderer::Options o;
        o.width = 200;
        o.height = 160;
        o.ppmX = o.ppmY = 2952.7559;
        ASSERT_EQ(renderer_.Init(o, std::make_unique<TestStyles>(), &map_.db(),
                                 std::make_unique<RecordingDrawer>(&log_)),
                  0);
        renderer_.SetObserver(&observer_);
        view_ = new MapView(nullptr, 0, 0, 100, 80, &renderer_);
        view_->Show();
        Pump();
        view_->SetCentre(200, 160, PixelPoint{100, 80});
    }
    void TearDown() override {
        ToolkitFixture::TearDown();
        renderer_.SetObserver(nullptr);
    }
    // The map point shown at a pixel of the front frame.
    MapPoint AtFramePixel(int32_t x, int32_t y) {
        return renderer_.GetFrontFrame()->transform.ScreenToMap(PixelPoint{x, y});
    }
    void Paint() {
        view_->Invalidate();
        Pump();
    }

    OpenRoadMap map_;
    std::vector<std::string> log_;
    CountingObserver observer_;
    MapRenderer renderer_;
    MapView* view_ = nullptr;
    const MapPoint start_{1000, 1000};
};

TEST_F(MapViewTest, WithoutAFrame) {
    EXPECT_EQ(view_->focus().x, 50);
    EXPECT_EQ(view_->focus().y, 40);
    EXPECT_EQ(view_->GetCentrePoint(), (MapPoint{0, 0}));
    EXPECT_EQ(view_->SyncTarget(10000), 0);
    view_->Refresh();
    EXPECT_EQ(observer_.draws, 0);
    Paint();
    EXPECT_NE(At(50, 40), 0xFFFF);
    EXPECT_EQ(view_->MoveTo(10000, start_, 0, false), 1);
    EXPECT_EQ(observer_.draws, 1);
    EXPECT_EQ(view_->current().x, 100);
    EXPECT_EQ(view_->current().y, 80);
}

TEST_F(MapViewTest, SamePointAndPansInsideTheFrame) {
    view_->MoveTo(10000, start_, 0, false);
    ASSERT_EQ(observer_.draws, 1);
    // The same point, scale and heading: nothing.
    EXPECT_EQ(view_->MoveTo(10000, start_, 0, false), 1);
    EXPECT_EQ(observer_.draws, 1);
    // Ten pixels east: the window moves across the frame.
    const MapPoint east = AtFramePixel(110, 80);
    view_->MoveTo(10000, east, 0, false);
    EXPECT_EQ(observer_.draws, 1);
    EXPECT_NEAR(view_->current().x, 110, 1);
    // A window ending one pixel before the frame's right edge still pans;
    // one touching it renders (the frame is 200 wide, the window 100, the
    // focus 50 from its left).
    const MapPoint inside = AtFramePixel(148, 80);
    const MapPoint edge = AtFramePixel(152, 80);
    view_->MoveTo(10000, inside, 0, false);
    EXPECT_EQ(observer_.draws, 1);
    view_->MoveTo(10000, edge, 0, false);
    EXPECT_EQ(observer_.draws, 2);
    EXPECT_EQ(view_->current().x, 100);
    // Another scale or heading, or force, renders.
    view_->MoveTo(12000, edge, 0, false);
    EXPECT_EQ(observer_.draws, 3);
    view_->MoveTo(12000, edge, 5, false);
    EXPECT_EQ(observer_.draws, 4);
    view_->MoveTo(12000, edge, 5, true);
    EXPECT_EQ(observer_.draws, 5);
    // SyncTarget at the frame's own scale does nothing, at another moves.
    EXPECT_EQ(view_->SyncTarget(12000), 1);
    EXPECT_EQ(observer_.draws, 5);
    EXPECT_EQ(view_->SyncTarget(15000), 1);
    EXPECT_EQ(observer_.draws, 6);
    view_->Refresh();
    EXPECT_EQ(observer_.draws, 7);
}

TEST_F(MapViewTest, TiltedFrameRendersOnEveryMove) {
    view_->set_projection(kViewModePerspective);
    gPerspectiveDepth = 300;
    view_->MoveTo(10000, start_, 0, false);
    view_->MoveTo(10000, start_, 0, false);
    EXPECT_EQ(observer_.draws, 1);
    view_->MoveTo(10000, MapPoint{start_.x + 5, start_.y}, 0, false);
    EXPECT_EQ(observer_.draws, 2);
    gPerspectiveDepth = 0;
}

TEST_F(MapViewTest, OutsideTheFramePaintsWhite) {
    view_->MoveTo(10000, start_, 0, false);
    Paint();
    const RenderedFrame* f = renderer_.GetFrontFrame();
    ASSERT_NE(f, nullptr);
    // Widget pixel p shows frame pixel p - focus + current.
    const uint16_t frameAt = f->surface.pixels[static_cast<size_t>(80) * f->surface.pitch + 110];
    EXPECT_EQ(At(60, 40), frameAt);
    // The focus near the frame's corner: the left 40 columns and top 30
    // rows of the window lie outside it.
    view_->SetCentre(200, 160, PixelPoint{10, 10});
    view_->MoveTo(10000, start_, 0, true);
    Paint();
    EXPECT_EQ(At(5, 50), 0xFFFF);
    EXPECT_EQ(At(60, 5), 0xFFFF);
    const RenderedFrame* g = renderer_.GetFrontFrame();
    EXPECT_EQ(At(60, 50), g->surface.pixels[static_cast<size_t>(50 - 40 + 10) * g->surface.pitch + (60 - 50 + 10)]);
    // Wholly outside: only white.
    view_->SetCentre(200, 160, PixelPoint{-300, 10});
    view_->MoveTo(10000, start_, 0, true);
    Paint();
    EXPECT_EQ(At(60, 50), 0xFFFF);
    EXPECT_EQ(At(99, 79), 0xFFFF);
}

TEST_F(MapViewTest, NewViewportKeepsTheImage) {
    view_->MoveTo(10000, start_, 0, false);
    const PixelPoint before = view_->ScreenToFrame(PixelPoint{30, 30});
    view_->SetViewport(0, 0, 100, 80, PixelPoint{20, 60});
    const PixelPoint after = view_->ScreenToFrame(PixelPoint{30, 30});
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(before.y, after.y);
    EXPECT_EQ(view_->FrameToScreen(after).x, 30);
}

}  // namespace
}  // namespace nav::test

#include "nav/screens/map/map_widget.h"
#include "nav/shell/platform_profile.h"

namespace nav::test {
namespace {

class MapWidgetTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        ArchiveSet deco{"MAPDECO", {}};
        for (int f = 0; f <= 8; ++f) deco.frames.push_back(SolidFrame(8, 8, FrameColour(f + 300)));
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(std::vector<ArchiveSet>{FixtureSets()[0], deco});
        gMapDecoImageSet = OpenImageSet("MAPDECO");
        widget_ = new MapWidget(nullptr, 0, 0, 800, 480, nullptr);
        widget_->Show();
        Pump();
    }
    void TearDown() override {
        ToolkitFixture::TearDown();
        gMapDecoImageSet = -1;
    }
    int32_t Battery() const {
        for (int f = 5; f <= 8; ++f) {
            if (At(10 + 2 + 1, 100 + 42 + 1) == FrameColour(f + 300)) return f;
        }
        return -1;
    }
    MapWidget* widget_ = nullptr;
};

TEST_F(MapWidgetTest, FontsAndSatellites) {
    for (int i = 0; i < kMapWidgetFonts; ++i) EXPECT_GE(widget_->font(i), 0);
    const std::pair<int32_t, int32_t> sats[] = {{-3, 0}, {0, 0}, {1, 1}, {3, 3}, {4, 4}, {12, 4}};
    for (const auto& [n, frame] : sats) EXPECT_EQ(MapWidget::SatelliteFrame(n), frame) << n;
    widget_->DrawStatusIconsOn(2, 80, 0, 100, false, false);
    EXPECT_EQ(At(10 + 1, 108 + 1), FrameColour(302));
    // Without a power status no battery and no timer.
    EXPECT_EQ(Battery(), -1);
    EXPECT_EQ(widget_->blinkTimer(), -1);
}

TEST_F(MapWidgetTest, BatteryThresholdsAndChargingAnimation) {
    const std::pair<int32_t, int32_t> levels[] = {{100, 8}, {75, 8}, {74, 7}, {50, 7}, {49, 6}, {25, 6}, {24, 5}, {0, 5}};
    for (const auto& [percent, frame] : levels) {
        widget_->DrawStatusIconsOn(4, percent, 0, 100, true, false);
        EXPECT_EQ(Battery(), frame) << percent;
    }
    widget_->DrawStatusIconsOn(4, 50, 0, 100, true, true);
    EXPECT_GE(widget_->blinkTimer(), 0);
    EXPECT_EQ(Battery(), 5);
    // Each tick advances the phase; the next drawing shows it.
    WndMsg tick;
    tick.type = kBlinkTimerMessage;
    tick.windowId = widget_->windowId();
    for (int i = 0; i < 5; ++i) widget_->Dispatch(tick);
    EXPECT_EQ(widget_->blinkPhase(), 1);
    widget_->DrawStatusIconsOn(4, 50, 0, 100, true, true);
    EXPECT_EQ(Battery(), 6);
    // On battery the animation stops at once; back on power it starts at 0.
    widget_->DrawStatusIconsOn(4, 10, 0, 100, true, false);
    EXPECT_EQ(widget_->blinkTimer(), -1);
    EXPECT_EQ(Battery(), 5);
    widget_->DrawStatusIconsOn(4, 10, 0, 100, true, true);
    EXPECT_EQ(widget_->blinkPhase(), 0);
    EXPECT_GE(widget_->blinkTimer(), 0);
    // Destroyed with the timer running: nothing left behind (ASan, and the
    // fixture's pump finds no tick for a dead window).
}

}  // namespace
}  // namespace nav::test
