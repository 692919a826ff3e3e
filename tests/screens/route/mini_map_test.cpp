// The mini map on the real renderer over a small card: the drag threshold,
// a drag leaving through the bottom edge, zooming at both ends of the scale
// list, the rules by which an arrived frame (message 270) asks for another,
// and a map that is only shown. Then the scale that fits a route's box.
#include <gtest/gtest.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

#include "nav/mapdb/geodesy.h"
#include "nav/render/draw_styles.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/map/browse/overlay_painters.h"
#include "nav/screens/route/mini_map.h"
#include "nav/ui/image_button.h"
#include "road_card_fixture.h"
#include "test_styles.h"
#include "nav/test/wait.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// Holds the render thread before it draws while closed, so that a test
// sees the renderer busy for as long as it needs.
class RenderGate final : public RenderObserver {
public:
    void BeforeDraw(const RenderRequest&) override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void Close() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits until the thread has reached the gate `count` times in all;
    // false when it never does.
    bool WaitEntered(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kWaitTimeout, [&] { return entered_ >= count; });
    }
    int entered() {
        std::lock_guard<std::mutex> lock(mutex_);
        return entered_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int entered_ = 0;
};

std::vector<ArchiveSet> SetsWithDecorations() {
    std::vector<ArchiveSet> sets = FixtureSets();
    ArchiveSet deco{"MAPDECO", {}};
    for (int f = 0; f < 13; ++f) deco.frames.push_back(SolidFrame(30, 30, 0x001F));
    sets.push_back(deco);
    return sets;
}

// The page's place for the mini map on an 800 x 480 screen.
constexpr int32_t kMapX = 6, kMapY = 59, kMapW = 394, kMapH = 362;

class MiniMapCard : public ToolkitFixture, public RoadCardFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(SetsWithDecorations());
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        ASSERT_TRUE(Build({{0, 600, {{"highway", "residential"}, {"name", "Market Street"}}},
                           {400, 600, {{"highway", "residential"}}}},
                          "DE"));
        MapRenderer::Options o;
        o.width = 850;
        o.height = 530;
        o.ppmX = o.ppmY = kDefaultPixelsPerMetre;
        ASSERT_EQ(renderer_.Init(o, std::make_unique<TestStyles>(), &db(), std::make_unique<RecordingDrawer>(&log_)),
                  0);
        renderer_.SetObserver(&gate_);
        page_ = new Widget(nullptr, 0, 0, 800, 480, true);
        page_->Show();
        Pump();
    }
    void TearDown() override {
        gate_.Open();
        Idle();
        ToolkitFixture::TearDown();
        renderer_.SetObserver(nullptr);
    }
    // Lets every frame in flight arrive and be taken, and whatever those
    // frames ask for after them.
    void Settle() {
        for (int i = 0; i < 4; ++i) {
            Idle();
            Pump();
        }
    }
    // The render thread has finished what it was drawing.
    bool Idle() { return WaitUntil([this] { return !renderer_.IsBusy(); }); }
    MiniMapCtrl* Open(bool interactive, uint32_t scale = 10000) {
        auto* m = new MiniMapCtrl(page_, kMapX, kMapY, kMapW, kMapH, RoadCardFixture::At(300, 200), scale, 0,
                                  interactive, &renderer_);
        m->Show();
        Pump();
        Settle();
        return m;
    }
    // A frame the test asks for itself, as another view would.
    bool RequestOwn(uint32_t scale, int32_t heading, int32_t viewMode, uint16_t window, MapPoint point) {
        RenderRequest q;
        q.scale = scale;
        q.screenPoint = PixelPoint{425, 265};
        q.mapPoint = point;
        q.heading = heading;
        q.viewMode = viewMode;
        q.depth = viewMode == kViewTilted ? 400 : 0;
        q.window = window;
        q.messageType = static_cast<int32_t>(kFrameRenderedMessage);
        return renderer_.RequestFrame(q);
    }
    // A frame-finished message whose frame cannot be taken.
    void PostStaleNotice(MiniMapCtrl* m) {
        WndMsg msg;
        msg.type = kFrameRenderedMessage;
        msg.windowId = m->windowId();
        msg.extra = 7;
        WmPostMessage(&msg);
        Pump();
    }
    static double MetresEast(MapPoint a, MapPoint b) {
        double m[4];
        MapToGrid(a, m);
        return (b.x - a.x) * m[0];
    }
    static double MetresNorth(MapPoint a, MapPoint b) {
        double m[4];
        MapToGrid(a, m);
        return (b.y - a.y) * m[3];
    }

    std::vector<std::string> log_;
    RenderGate gate_;
    MapRenderer renderer_;
    Widget* page_ = nullptr;
};

TEST_F(MiniMapCard, CreationRendersAtOnceAndSetsTheFlag) {
    MiniMapCtrl* m = Open(true);
    EXPECT_TRUE(m->created());
    const RenderedFrame* f = renderer_.GetFrontFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->scale, 10000u);
    // The view shows the target under its centre.
    EXPECT_LE(std::abs(MetresEast(RoadCardFixture::At(300, 200), m->GetCentrePoint())), 4.0);
    EXPECT_EQ(m->requests(), 0);
    ASSERT_NE(m->zoomOutButton(), nullptr);
    ASSERT_NE(m->zoomInButton(), nullptr);
    EXPECT_EQ(m->zoomOutButton()->x(), 7);
    EXPECT_EQ(m->zoomInButton()->x(), kMapW - 30 - 7);
    EXPECT_EQ(m->zoomInButton()->y(), (kMapH - 30) / 2);
}

TEST_F(MiniMapCard, FourPixelsNeverPanFiveDo) {
    MiniMapCtrl* m = Open(true);
    const MapPoint before = m->target();
    const int32_t x = kMapX + 200, y = kMapY + 150;
    PenDown(x, y);
    PenMove(x + 4, y + 4);
    PenMove(x - 4, y);
    EXPECT_FALSE(m->dragging());
    EXPECT_EQ(m->target(), before);
    PenMove(x, y + 5);
    EXPECT_TRUE(m->dragging());
    // The pen moved down: the map follows it, the target goes north.
    EXPECT_NEAR(MetresNorth(before, m->target()), 5 * 10000 / kDefaultPixelsPerMetre, 1.0);
    // Inside the frame's margin a moving pen asks for nothing.
    EXPECT_EQ(m->requests(), 0);
    PenUp(x, y + 5);
    EXPECT_FALSE(m->dragging());
    // The drag's end asks for the whole frame.
    EXPECT_EQ(m->requests(), 1);
    EXPECT_EQ(m->lastRequest().layers, kLayersAll);
    EXPECT_EQ(m->lastRequest().window, m->windowId());
    EXPECT_EQ(m->lastRequest().mapPoint, m->target());
    Settle();
    EXPECT_EQ(renderer_.GetFrontFrame()->scale, 10000u);
}

TEST_F(MiniMapCard, ADragLeavingThroughTheBottomGoesOnUntilPenUp) {
    MiniMapCtrl* m = Open(true);
    const int32_t x = kMapX + 200, y = kMapY + 300;
    PenDown(x, y);
    PenMove(x, y + 20);
    ASSERT_TRUE(m->dragging());
    // Below the map, on the page.
    PenMove(x, kMapY + kMapH + 10);
    EXPECT_TRUE(m->dragging());
    const int32_t requests = m->requests();
    const MapPoint left = m->target();
    // Back over the map the drag goes on from where it was.
    PenMove(x, y + 40);
    EXPECT_TRUE(m->dragging());
    EXPECT_NEAR(MetresNorth(left, m->target()), 20 * 10000 / kDefaultPixelsPerMetre, 1.0);
    PenUp(x, y + 40);
    EXPECT_FALSE(m->dragging());
    EXPECT_GT(m->requests(), requests);
    Settle();

    // Through the left edge the drag ends there, with a frame of every layer.
    PenDown(kMapX + 20, kMapY + 100);
    PenMove(kMapX + 10, kMapY + 100);
    ASSERT_TRUE(m->dragging());
    const int32_t before = m->requests();
    PenMove(kMapX - 4, kMapY + 100);
    EXPECT_FALSE(m->dragging());
    EXPECT_EQ(m->requests(), before + 1);
    EXPECT_EQ(m->lastRequest().layers, kLayersAll);
    Settle();
}

TEST_F(MiniMapCard, ZoomStopsAtBothEnds) {
    const ScaleLevels& levels = *renderer_.styles();
    const int last = levels.GetLevelCount() - 1;
    MiniMapCtrl* m = Open(true, levels.GetScale(0));
    m->StepZoom(0);
    EXPECT_EQ(m->scale(), levels.GetScale(0));
    EXPECT_EQ(m->requests(), 0);
    // The right-hand button zooms in.
    ImageButton* in = m->zoomInButton();
    Tap(kMapX + in->x() + 15, kMapY + in->y() + 15);
    EXPECT_EQ(m->scale(), levels.GetScale(1));
    EXPECT_EQ(m->requests(), 1);
    EXPECT_EQ(m->lastRequest().scale, levels.GetScale(1));
    Settle();
    m->SetTarget(m->target(), levels.GetScale(last), 0);
    const int32_t requests = m->requests();
    m->StepZoom(1);
    EXPECT_EQ(m->scale(), levels.GetScale(last));
    EXPECT_EQ(m->requests(), requests);
    m->StepZoom(0);
    EXPECT_EQ(m->scale(), levels.GetScale(last - 1));
    Settle();
}

// A frame arrives with message 270: the control asks for another when the
// frame does not show its scale, heading 0 and plain view, and never while
// another finished frame waits or the renderer is drawing.
TEST_F(MiniMapCard, AnArrivedFrameAsksAgainWhenItDiffers) {
    struct Case {
        const char* what;
        uint32_t scale;
        int32_t heading, viewMode;
        bool again;
    };
    const Case cases[] = {
        {"as wanted", 10000, 0, kViewFlat, false},
        {"other scale", 20000, 0, kViewFlat, true},
        {"other heading", 10000, 90, kViewFlat, true},
        {"other view mode", 10000, 0, kViewTilted, true},
    };
    MiniMapCtrl* m = Open(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t before = m->requests();
        ASSERT_TRUE(RequestOwn(c.scale, c.heading, c.viewMode, m->windowId(), m->target()));
        ASSERT_TRUE(Idle());
        Pump();
        EXPECT_EQ(m->requests(), before + (c.again ? 1 : 0));
        if (c.again) {
            EXPECT_EQ(m->lastRequest().scale, 10000u);
            EXPECT_EQ(m->lastRequest().heading, 0);
            EXPECT_EQ(m->lastRequest().viewMode, kViewFlat);
        }
        // The frame asked for is what the control wants: nothing follows it.
        Settle();
        EXPECT_EQ(m->requests(), before + (c.again ? 1 : 0));
        const RenderedFrame* f = renderer_.GetFrontFrame();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->scale, 10000u);
        EXPECT_EQ(f->heading, 0);
        EXPECT_EQ(f->transform.viewMode, kViewFlat);
    }
}

TEST_F(MiniMapCard, NoRequestWhileAFrameWaitsOrTheRendererDraws) {
    const ScaleLevels& levels = *renderer_.styles();
    MiniMapCtrl* m = Open(true, levels.GetScale(5));
    // A finished frame nobody was told of waits to be taken.
    ASSERT_TRUE(RequestOwn(levels.GetScale(5), 0, kViewFlat, 0, m->target()));
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(renderer_.HasFrameNotice());
    // Zooming changes the scale but asks for nothing now.
    m->StepZoom(1);
    EXPECT_EQ(m->scale(), levels.GetScale(6));
    EXPECT_EQ(m->requests(), 0);
    PostStaleNotice(m);
    EXPECT_EQ(m->requests(), 0);

    // Drawing: the gate holds the render thread.
    ASSERT_TRUE(renderer_.TakeFrame(0) || renderer_.TakeFrame(1));
    gate_.Close();
    const int entered = gate_.entered();
    ASSERT_TRUE(RequestOwn(levels.GetScale(5), 0, kViewFlat, 0, m->target()));
    ASSERT_TRUE(gate_.WaitEntered(entered + 1));
    ASSERT_TRUE(renderer_.IsBusy());
    PostStaleNotice(m);
    EXPECT_EQ(m->requests(), 0);
    gate_.Open();
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(renderer_.TakeFrame(0) || renderer_.TakeFrame(1));

    // Idle, nothing waiting, and the frame on show has the old scale.
    PostStaleNotice(m);
    EXPECT_EQ(m->requests(), 1);
    EXPECT_EQ(m->lastRequest().scale, levels.GetScale(6));
    Settle();
    EXPECT_EQ(renderer_.GetFrontFrame()->scale, levels.GetScale(6));
    EXPECT_EQ(m->requests(), 1);
}

struct PenUps {
    int count = 0;
    static int32_t On(void* user, const WndMsg&, intptr_t) {
        ++static_cast<PenUps*>(user)->count;
        return 0;
    }
};

TEST_F(MiniMapCard, AMapOnlyShownHasNoButtonsAndIgnoresThePen) {
    MiniMapCtrl* m = Open(false);
    EXPECT_EQ(m->zoomOutButton(), nullptr);
    EXPECT_EQ(m->zoomInButton(), nullptr);
    PenUps ups;
    m->AddMessageHook(MSG_PENUP, &ups, &PenUps::On, 0);
    const MapPoint before = m->target();
    const int32_t x = kMapX + 200, y = kMapY + 150;
    PenDown(x, y);
    PenMove(x + 40, y + 40);
    PenUp(x + 40, y + 40);
    EXPECT_FALSE(m->dragging());
    EXPECT_EQ(m->target(), before);
    EXPECT_EQ(m->requests(), 0);
    // The page's own hook still sees the pen come up.
    EXPECT_EQ(ups.count, 1);
}

// ---- The scale that shows a route's box ------------------------------------------

class BoxScale : public ::testing::Test {
protected:
    void SetUp() override {
        savedWidth_ = gScreenWidth;
        levels_.Init(StyleTableSizes{});
    }
    void TearDown() override { gScreenWidth = savedWidth_; }
    int32_t savedWidth_ = 0;
    ScaleLevels levels_;
};

TEST_F(BoxScale, ChoosesTheFinestLevelThatHoldsTheBox) {
    // Around 50 degrees north a level-0 tile is about 2.9 km wide and
    // 4.4 km high.
    const MapPoint ref = RoadCardFixture::At(0, 0);
    const int32_t c = 100, r = 200;
    struct Case {
        const char* what;
        int32_t screenWidth;
        int32_t maxColumnOffset, maxRowOffset;
        int32_t pageW, pageH;
        int level;
    };
    const Case cases[] = {
        // 4.4 km over 480 pixels at 112.5 dpi: 1:41,000, shown at 1:50,000.
        {"one tile on an 800 x 480 page", 800, 0, 0, 800, 480, 5},
        // The mini map's own 362 pixels would need 1:54,000.
        {"the mini map's size would be coarser", 800, 0, 0, 394, 362, 4},
        // The same page at 75 dpi needs 1:48,000, at 112.5 dpi 1:72,000.
        {"75 dpi", 480, 0, 0, 480, 272, 5},
        {"112.5 dpi on an 800-wide screen", 800, 0, 0, 480, 272, 4},
        {"a box wider than level 0 holds", 800, 400, 0, 800, 480, 0},
        {"a box too large for any scale number", 800, 2000000, 2000000, 800, 480, 0},
        {"a page of no size", 800, 0, 0, 0, 0, 0},
        {"a page so large the finest level holds it", 800, 0, 0, 8000, 8000, 9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        gScreenWidth = k.screenWidth;
        const int level = ChooseBoxScaleLevel(levels_, c, r, c + k.maxColumnOffset, r + k.maxRowOffset, ref, k.pageW,
                                              k.pageH);
        EXPECT_EQ(level, k.level);
        EXPECT_EQ(ChooseBoxScale(levels_, c, r, c + k.maxColumnOffset, r + k.maxRowOffset, ref, k.pageW, k.pageH),
                  levels_.GetScale(k.level));
    }
}

}  // namespace
}  // namespace nav::test
