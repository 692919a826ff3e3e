// The main map screen on a sketched card: its items and focus on the
// screen sizes, the image sets by height, a card without display layers
// (the items and a message, no hang, a clean end), and following the
// vehicle: four animation steps between two fixes, north up, a heading
// not yet steady, the tilted view above 1:10,000, and frames held back
// during a recalculation away from the route.
#include "nav/screens/map/map_screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "nav/core/shared_state.h"
#include "nav/render/map_renderer.h"
#include "nav/shell/platform_profile.h"
#include "nav/routing/navi_engine.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/userdata/settings.h"
#include "nav/routing/route.h"
#include "nav/test/road_sketch.h"
#include "nav/test/route_card.h"
#include "nav/ui/image_button.h"
#include "test_styles.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

class StandInEngine final : public NaviEngine {
public:
    bool HasRoute() override { return hasRoute; }
    bool IsGuiding() override { return hasRoute; }
    bool hasRoute = false;
};

class PointNotingObserver final : public RenderObserver {
public:
    void BeforeDraw(const RenderRequest& r) override {
        last = r.mapPoint;
        ++draws;
    }
    std::atomic<int> draws{0};
    MapPoint last{};
};

// Zoom buttons 30 x 40; the service sets tell themselves apart by frame 1.
std::vector<ArchiveSet> ScreenSets() {
    std::vector<ArchiveSet> sets = FixtureSets();
    ArchiveSet deco{"MAPDECO", {}};
    for (int f = 0; f <= 37; ++f) {
        const bool zoom = f >= 9 && f <= 12;
        deco.frames.push_back(SolidFrame(zoom ? 30 : 12, zoom ? 40 : 12, FrameColour(f + 300)));
    }
    ArchiveSet service{"SERVICE", {SolidFrame(1, 1, 0), SolidFrame(16, 16, 0x1111)}};
    ArchiveSet small{"SVC234", {SolidFrame(1, 1, 0), SolidFrame(9, 9, 0x2222)}};
    ArchiveSet car{"CAR_GREEN", {}};
    for (int f = 0; f < 59; ++f) car.frames.push_back(SolidFrame(20, 20, 0xF800));
    sets.push_back(deco);
    sets.push_back(service);
    sets.push_back(small);
    sets.push_back(car);
    return sets;
}

class MapScreenTest : public ToolkitFixture {
protected:
    void SetUp() override {}
    void TearDown() override {
        if (screen_ != nullptr) ToolkitFixture::TearDown();
    }
    void Make(int32_t w, int32_t h, uint8_t viewMode = 0, bool recordingDrawer = true) {
        SetUpScreen(w, h);
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(ScreenSets());
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        if (!cardOpen_) {
            sketch_ = SketchRoads("A-------B-------C-------D");
            ASSERT_TRUE(card_.Open(sketch_.g));
            cardOpen_ = true;
        }
        MapScreenServices s;
        s.db = &card_.db();
        s.engine = &engine_;
        s.state = &state_;
        s.settings = settings_;
        s.clock = [this] { return now_; };
        if (recordingDrawer) s.drawer = std::make_unique<RecordingDrawer>(&log_);
        NaviScreenOptions o;
        o.viewMode = viewMode;
        screen_ = new MapScreen(nullptr, w, h, start_, std::move(s), o);
        screen_->Show();
        // The tests step the glide themselves: the screen's own 250 ms timer
        // would add steps of its own whenever a wait here lasts that long.
        screen_->KillTimer(screen_->animationTimer);
        screen_->animationTimer = -1;
        Pump();
        if (screen_->mapRenderer()->ready()) screen_->mapRenderer()->SetObserver(&observer_);
    }
    // Waits for the render thread and hands its frame to the screen, again
    // while taking a frame asks for another (its labels, say): a frame
    // still drawing when a test starts counting would count as the test's.
    void Settle() {
        do {
            while (screen_->mapRenderer()->IsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Pump();
        } while (screen_->mapRenderer()->IsBusy());
    }
    // A frame at that scale around the start.
    void AtScale(uint32_t s) {
        screen_->scale = screen_->targetScale = screen_->speedZoomScale = s;
        screen_->UpdateFollowFlag();
        screen_->MoveToPosition();
        Settle();
        observer_.draws = 0;
    }
    // Moves the two targets 40 units east and starts the animation.
    void NextFix(int32_t heading, uint8_t steadiness) {
        screen_->animStart = screen_->animEnd;
        screen_->startHeading = screen_->endHeading;
        screen_->animEnd = MapPoint{screen_->animStart.x + 40, screen_->animStart.y};
        screen_->endHeading = heading;
        screen_->headingSteadiness = steadiness;
        screen_->StartHeadingTurn();
    }

    RoadSketch sketch_;
    RouteCard card_;
    bool cardOpen_ = false;
    StandInEngine engine_;
    SharedState state_;
    std::vector<std::string> log_;
    PointNotingObserver observer_;
    int64_t now_ = 1000;
    const MapPoint start_{1000, 1000};
    MapScreen* screen_ = nullptr;
    Settings* settings_ = nullptr;
};

struct LayoutCase {
    int32_t w, h;
    ItemRect bar, opener, volume;
    int32_t serviceFrameWidth;
};

TEST_F(MapScreenTest, ItemsAndFocusOnEveryScreen) {
    const LayoutCase cases[] = {
        {800, 480, {160, 0, 480, 70}, {175, 0, 450, 70}, {200, 80, 400, 90}, 16},
        {480, 272, {80, 0, 320, 39}, {95, 0, 290, 39}, {120, 45, 240, 60}, 16},
        {320, 240, {0, 0, 320, 39}, {15, 0, 290, 39}, {40, 45, 240, 60}, 16},
        {320, 234, {0, 0, 320, 39}, {15, 0, 290, 39}, {40, 45, 240, 60}, 9},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Make(c.w, c.h);
        const ButtonBarItem* bar = screen_->buttonBarItem();
        EXPECT_EQ(bar->x(), c.bar.x);
        EXPECT_EQ(bar->width(), c.bar.width);
        EXPECT_EQ(bar->height(), c.bar.height);
        const ImageButton* opener = screen_->opener();
        EXPECT_EQ(opener->x(), c.opener.x);
        EXPECT_EQ(opener->width(), c.opener.width);
        EXPECT_EQ(opener->height(), c.opener.height);
        const VolumeBarItem* v = screen_->volumeBarItem();
        EXPECT_EQ(v->x(), c.volume.x);
        EXPECT_EQ(v->y(), c.volume.y);
        EXPECT_EQ(v->width(), c.volume.width);
        EXPECT_EQ(v->height(), c.volume.height);
        // Zoom buttons beside the edges, centred above the bottom bar.
        const int32_t zy = (c.h - c.bar.height - 40) / 2;
        EXPECT_EQ(screen_->zoomOutItem()->x(), 7);
        EXPECT_EQ(screen_->zoomOutItem()->y(), zy);
        EXPECT_EQ(screen_->zoomInItem()->x(), c.w - 30 - 7);
        int32_t sw = 0, sh = 0;
        GetImageSize(gServiceIconSet, 1, sw, sh);
        EXPECT_EQ(sw, c.serviceFrameWidth);
        // The vehicle two thirds down in the middle; the flat frame 50
        // larger than the screen with its focus likewise.
        EXPECT_EQ(screen_->focus().x, c.w / 2);
        EXPECT_EQ(screen_->focus().y, 2 * c.h / 3);
        EXPECT_EQ(screen_->home().x, (gScreenWidth + 50) / 2);
        EXPECT_EQ(screen_->home().y, 2 * (gScreenHeight + 50) / 3);
        EXPECT_GT(gPerspectiveDepth, 0);
        EXPECT_FALSE(screen_->startupMode);
        EXPECT_EQ(screen_->followVehicle, 1);
        EXPECT_NE(screen_->mapRenderer()->GetFrontFrame(), nullptr);
        EXPECT_EQ(pgMapRenderer, screen_->mapRenderer());
        // The opener's tap opens the button bar and the zoom buttons.
        screen_->opener()->FireEvent("clicked", nullptr);
        EXPECT_TRUE(bar->visible());
        EXPECT_TRUE(screen_->zoomInItem()->visible());
        ToolkitFixture::TearDown();
        EXPECT_EQ(pgMapRenderer, nullptr);
        EXPECT_EQ(gServiceIconSet, -1);
        screen_ = nullptr;
    }
}

// The styles take the settings' text size and map-layer option.
TEST_F(MapScreenTest, StylesFollowTheSettingsTextSizeAndLayerOption) {
    Settings settings(nullptr, 88, 98, 6, 5241, 0, 1, 10, 0);
    settings.SetDefaults();
    settings.SetMapViewMode(2);  // byte 82: the large text size
    settings.SetMapLayerOption(0);  // the layer group off (byte 76 stored inverted)
    settings_ = &settings;
    Make(800, 480);
    ASSERT_NE(screen_->mapStyles(), nullptr);
    EXPECT_EQ(screen_->mapStyles()->textSize(), 2);
    EXPECT_FALSE(screen_->mapStyles()->ShowsKind2Features());
    ToolkitFixture::TearDown();
    screen_ = nullptr;
}

// Trucks with restriction warnings see the roads' limits as signs on the
// map (and the warned one highlighted); cars and trucks without the
// warnings do not.
TEST_F(MapScreenTest, TheRestrictionSignsComeWithTruckRestrictionWarnings) {
    const FeatureBytes saved = gAppRecord.features;
    struct Case {
        uint8_t truck;
        int profileSwitch;
        bool signs;
    };
    for (const Case c : {Case{1, 1, true}, Case{1, 0, false}, Case{0, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "truck " << int{c.truck} << " warnings " << c.profileSwitch);
        gAppRecord.features.truck = c.truck;
        state_.vehicleProfileSwitch.store(c.profileSwitch);
        Make(480, 272);
        EXPECT_EQ(screen_->restrictionSigns() != nullptr, c.signs);
        ToolkitFixture::TearDown();
        screen_ = nullptr;
    }
    gAppRecord.features = saved;
    state_.vehicleProfileSwitch.store(0);
}

TEST_F(MapScreenTest, NorthUpPutsTheVehicleInTheMiddle) {
    Make(480, 272, 2);
    EXPECT_EQ(screen_->focus().y, 136);
    EXPECT_EQ(screen_->home().y, (272 + 50) / 2);
}

TEST_F(MapScreenTest, ACardWithoutDisplayLayersShowsTheItemsAndAMessage) {
    Make(800, 480, 0, false);
    EXPECT_TRUE(screen_->mapMissing());
    EXPECT_FALSE(screen_->mapRenderer()->ready());
    EXPECT_FALSE(screen_->startupMode);
    // No frame, a white screen with the message, the items still there.
    screen_->Invalidate();
    Pump();
    EXPECT_EQ(At(400, 5), 0xFFFF);
    screen_->opener()->FireEvent("clicked", nullptr);
    Pump();
    EXPECT_TRUE(screen_->buttonBarItem()->visible());
    // Following asks the renderer, which refuses at once.
    NextFix(0, 2);
    for (int i = 0; i < 5; ++i) screen_->OnAnimationTimer();
    screen_->followVehicle = 0;
    screen_->FollowPosition(true, MapPoint{5000, 5000}, 2, 0);
    EXPECT_EQ(screen_->mapRenderer()->GetFrontFrame(), nullptr);
}

TEST_F(MapScreenTest, FourStepsBetweenTwoFixes) {
    Make(800, 480);
    // 40 units stay within the 25 pixels the frame has beyond the screen.
    AtScale(10000);
    ASSERT_EQ(screen_->lastDrawn, start_);
    const PixelPoint before = screen_->current();
    NextFix(0, 2);
    for (int step = 1; step <= 4; ++step) {
        screen_->OnAnimationTimer();
        EXPECT_EQ(screen_->lastDrawn, (MapPoint{start_.x + 10 * step, start_.y})) << step;
    }
    // Inside the frame: only the copy window moved, east.
    Settle();
    EXPECT_EQ(observer_.draws, 0);
    EXPECT_GT(screen_->current().x, before.x);
    EXPECT_EQ(screen_->current().y, before.y);
    // Then it idles until the next fix.
    screen_->OnAnimationTimer();
    EXPECT_EQ(screen_->animStep, 5);
    EXPECT_EQ(screen_->lastDrawn, (MapPoint{start_.x + 40, start_.y}));
}

TEST_F(MapScreenTest, AStepThatWouldLeaveTheFrameAsksForOne) {
    Make(800, 480);
    AtScale(5000);
    screen_->animStart = start_;
    screen_->animEnd = MapPoint{start_.x + 100000, start_.y};
    screen_->headingSteadiness = 2;
    screen_->StartHeadingTurn();
    screen_->OnAnimationTimer();
    Settle();
    EXPECT_EQ(observer_.draws, 1);
    EXPECT_EQ(observer_.last, screen_->animEnd);
}

struct HeadingCase {
    const char* name;
    uint8_t viewMode;
    uint8_t steadiness;
    int32_t viewHeading;
};

TEST_F(MapScreenTest, TheIconTurnsTheViewOnlyWhenSteadyAndNotNorthUp) {
    const HeadingCase cases[] = {
        {"steady", 0, 2, 90},
        {"not yet steady", 0, 1, 0},
        {"north up", 2, 2, 0},
    };
    for (const HeadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Make(480, 272, c.viewMode);
        AtScale(5000);
        NextFix(90, c.steadiness);
        for (int i = 0; i < 4; ++i) screen_->OnAnimationTimer();
        EXPECT_EQ(screen_->vehicleHeading, 90);
        EXPECT_EQ(screen_->viewHeading, c.viewHeading);
        ToolkitFixture::TearDown();
        screen_ = nullptr;
    }
}

TEST_F(MapScreenTest, TiltedAboveTenThousandRendersEachUpdate) {
    Make(800, 480, 1);
    AtScale(10000);
    EXPECT_EQ(screen_->followVehicle, 1);
    // Following: the animation moves the map, the update draws nothing.
    screen_->FollowPosition(true, MapPoint{start_.x + 500, start_.y}, 2, 0);
    Settle();
    EXPECT_EQ(observer_.draws, 0);
    // Steps render in the tilted view, even within the frame.
    NextFix(0, 2);
    screen_->OnAnimationTimer();
    Settle();
    EXPECT_EQ(observer_.draws, 1);

    screen_->scale = 20000;
    screen_->UpdateFollowFlag();
    EXPECT_EQ(screen_->followVehicle, 0);
    const int before = observer_.draws;
    screen_->OnAnimationTimer();  // stopped
    Settle();
    EXPECT_EQ(observer_.draws, before);
    screen_->FollowPosition(true, MapPoint{start_.x + 900, start_.y}, 2, 0);
    Settle();
    EXPECT_EQ(observer_.draws, before + 1);
    EXPECT_EQ(observer_.last, (MapPoint{start_.x + 900, start_.y}));
}

TEST_F(MapScreenTest, RecalculationAwayFromTheRouteHoldsFramesBack) {
    const struct {
        int32_t w, h;
        int64_t wait;
    } cases[] = {{800, 480, 5}, {320, 240, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        Make(c.w, c.h);
        AtScale(5000);
        engine_.hasRoute = true;
        screen_->routeStatus.routeMatch = 0;
        screen_->recalculating = true;
        screen_->UpdateFollowFlag();
        ASSERT_EQ(screen_->followVehicle, 0);
        const MapPoint far{start_.x + 100000, start_.y};
        screen_->lastFrameTime = now_ - (c.wait - 1);
        screen_->FollowPosition(true, far, 2, 0);
        Settle();
        EXPECT_EQ(observer_.draws, 0);
        screen_->lastFrameTime = now_ - c.wait;
        screen_->FollowPosition(true, far, 2, 0);
        Settle();
        EXPECT_EQ(observer_.draws, 1);
        // On the route again: no waiting.
        screen_->routeStatus.routeMatch = 1;
        screen_->lastFrameTime = now_;
        screen_->FollowPosition(true, MapPoint{far.x + 100000, far.y}, 2, 0);
        Settle();
        EXPECT_EQ(observer_.draws, 2);
        engine_.hasRoute = false;
        ToolkitFixture::TearDown();
        screen_ = nullptr;
        observer_.draws = 0;
    }
}

TEST_F(MapScreenTest, LowBatteryBannerBreaksLongTexts) {
    Make(320, 240);
    int32_t w = 0, h = 0;
    screen_->MeasureText("A", 1, screen_->font(3), &w, &h);
    ASSERT_GT(h, 0);
    auto blackIn = [&](int32_t row) {
        int n = 0;
        for (int32_t x = 0; x < 320; ++x) n += At(x, row) == 0;
        return n;
    };
    // Short: one band of one line.
    screen_->SetColour(0xFFFF);
    screen_->FillRect(0, 0, 320, 240);
    screen_->DrawLowBatteryBanner("Low");
    EXPECT_GT(blackIn(h / 2), 0);
    EXPECT_EQ(blackIn(2 * h), 0);
    // Too wide for one line: broken after the comma, two lines high.
    screen_->SetColour(0xFFFF);
    screen_->FillRect(0, 0, 320, 240);
    screen_->DrawLowBatteryBanner("Battery low, please connect the charger now");
    EXPECT_GT(blackIn(2 * h), 0);
    EXPECT_EQ(blackIn(2 * h + 3), 0);
}

}  // namespace
}  // namespace nav::test
