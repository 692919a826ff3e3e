// The map screen's marks and its rest: the music indicator only with
// music somewhere below the music folder, the warnings-off mark making
// room for it, the phone link's state at the top left with the sound-off
// mark beside it, nothing drawn, followed or refreshed while another
// program is in front, and what the information bar adds for the legs
// after the current one of a plan or an own route. On a card the card
// builder made, painted into the fixture's screen and probed by colour.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/media/media_player.h"
#include "nav/platform/device_fs.h"
#include "nav/render/map_renderer.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/screens/map/map_screen.h"
#include "nav/shell/platform_profile.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"
#include "nav/userdata/settings.h"
#include "road_card_fixture.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

class MarksStandInEngine final : public NaviEngine {
public:
    bool HasRoute() override { return hasRoute; }
    bool IsGuiding() override { return false; }
    void GetRouteStatus(RouteStatus* out) override { *out = RouteStatus{}; }
    int32_t GetArrivalPhase() override { return 0; }
    bool hasRoute = false;
};

// "MAPDECO" frames 12 x 12 but the zoom buttons (30 x 40) and the phone
// link's two (29: 10 wide, 30: 14 wide); "MENU" 136 and 137 24 and 18
// wide; "COMMON" 1 to 27 20 x 20 (27 30 wide). Each frame in a colour of
// its own.
std::vector<ArchiveSet> MarkSets() {
    std::vector<ArchiveSet> sets = FixtureSets();
    for (ArchiveSet& s : sets) {
        if (s.name == "COMMON") {
            for (int f = 1; f <= 27; ++f) s.frames.push_back(SolidFrame(f == 27 ? 30 : 20, 20, FrameColour(f)));
        } else if (s.name == "MENU") {
            if (s.frames.size() < 138) s.frames.resize(138);
            s.frames[136] = SolidFrame(24, 12, FrameColour(136));
            s.frames[137] = SolidFrame(18, 12, FrameColour(137));
        }
    }
    ArchiveSet deco{"MAPDECO", {}};
    for (int f = 0; f <= 37; ++f) {
        const bool zoom = f >= 9 && f <= 12;
        const int32_t w = zoom ? 30 : f == 29 ? 10 : f == 30 ? 14 : 12;
        deco.frames.push_back(SolidFrame(w, zoom ? 40 : 12, FrameColour(f + 300)));
    }
    ArchiveSet car{"CAR_GREEN", {}};
    for (int f = 0; f < 59; ++f) car.frames.push_back(SolidFrame(20, 20, 0xF800));
    ArchiveSet timer{"RTTIMER", {}};
    for (int f = 0; f <= 6; ++f) timer.frames.push_back(SolidFrame(f == 3 ? 20 : 1, f == 3 ? 15 : 30, FrameColour(f)));
    sets.push_back(deco);
    sets.push_back(ArchiveSet{"SERVICE", {SolidFrame(1, 1, 0), SolidFrame(16, 16, 0x1111)}});
    sets.push_back(car);
    sets.push_back(timer);
    return sets;
}

constexpr uint16_t kMarksSentinel = 0x1234;
const uint16_t kMarksSoundOff = FrameColour(15);
const uint16_t kMarksWarningsOff = FrameColour(16);
const uint16_t kMarksMusic = FrameColour(336);

class MapMarks : public ToolkitFixture, public RoadCardFixture {
protected:
    using ToolkitFixture::At;  // a pixel; RoadCardFixture::At is a map point
    void SetUp() override {
        ASSERT_TRUE(Build({{0, 600, {{"highway", "residential"}, {"name", "Market Street"}}},
                           {400, 600, {{"highway", "residential"}}}},
                          "DE"));
        StartScreen();
    }
    void TearDown() override {
        EndScreen();
        gAppRecord.features.musicPlayer = 0;
        gAppRecord.features.countdown = 0;
        gAppRecord.features.phoneLink = 0;
        gAppRecord.callbacks.phoneLinkState = {};
        gAppRecord.windowInactive = 0;
        gPlatformCode = 0;
        EndPlayer();
    }
    void StartScreen() {
        SetUpScreen(480, 272);
        screenUp_ = true;
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(MarkSets());
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        settings_.SetDefaults();
        settings_.SetMapLayout(0);
        state_.pagesOverMap.store(0);
        state_.dayFlag.store(1);
    }
    void EndScreen() {
        if (screen_ != nullptr) Settle();
        if (screenUp_) ToolkitFixture::TearDown();
        screenUp_ = false;
        screen_ = nullptr;
    }
    void NextScreen() {
        EndScreen();
        StartScreen();
    }
    // The program's player over a card whose music folder holds `files`
    // (none: no folder at all when `folder` is false).
    void StartPlayer(bool folder, const std::vector<std::string>& files) {
        card_ = std::make_unique<TempDir>();
        ASSERT_TRUE(platform::DeviceFs::SetRoot(card_->path()));
        if (folder) std::filesystem::create_directories(card_->path() / "music");
        for (const std::string& f : files) card_->WriteFile("music/" + f, "");
        gAppRecord.paths.musicFolder = "\\music";
        player_ = std::make_unique<MediaPlayer>(MediaPlayer::Config{});
        pgMediaPlayer = player_.get();
    }
    void EndPlayer() {
        pgMediaPlayer = nullptr;
        player_.reset();
        if (card_) platform::DeviceFs::ClearRoot();
        card_.reset();
        gAppRecord.paths.musicFolder.clear();
    }

    void Make() {
        MapScreenServices s;
        s.db = &db();
        s.engine = &engine_;
        s.state = &state_;
        s.settings = &settings_;
        s.clock = [this] { return now_; };
        screen_ = new MapScreen(nullptr, 480, 272, RoadCardFixture::At(300, 200), std::move(s), NaviScreenOptions{});
        screen_->Show();
        // The tests step the glide themselves.
        screen_->KillTimer(screen_->animationTimer);
        screen_->animationTimer = -1;
        Pump();
        ASSERT_TRUE(screen_->mapRenderer()->ready());
        ASSERT_FALSE(screen_->startupMode);
        Settle();
    }
    // Until the renderer has nothing in hand and its last frame was taken.
    void Settle() {
        MapRenderer* r = screen_->mapRenderer();
        EXPECT_TRUE(WaitUntil([&] {
            Pump();
            return !r->IsBusy() && !r->HasFrameNotice() && !mgr_->Queue().HasMessages();
        }));
    }
    // A frame of the view as the screen asks for one, coming back as its
    // message.
    bool RequestFrame() {
        RenderRequest q = screen_->FrameRequest(screen_->scale, screen_->lastDrawn, screen_->viewHeading,
                                                kMsgFrameRendered, kLayersAll);
        q.viewMode = kViewFlat;
        return screen_->mapRenderer()->RequestFrame(q);
    }
    void Paint() {
        screen_->Invalidate();
        Pump();
    }
    // The first column of the screen's top rows (y 3) in that colour.
    int32_t LeftEdgeOf(uint16_t colour) const {
        for (int32_t x = 0; x < 480; ++x)
            if (At(x, 3) == colour) return x;
        return -1;
    }

    MarksStandInEngine engine_;
    SharedState state_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    MapScreen* screen_ = nullptr;
    bool screenUp_ = false;
    int64_t now_ = 1000;
    std::unique_ptr<TempDir> card_;
    std::unique_ptr<MediaPlayer> player_;
};

// ---- The music indicator and the warnings-off mark ---------------------------

struct MarksMusicCase {
    const char* what;
    bool folder;
    std::vector<std::string> files;
    bool countdown;
    bool shown;
    int32_t warningsMarkX;  // its left edge: 480 - its right gap - 20
};

TEST_F(MapMarks, TheMusicIndicatorNeedsMusicAndTheWarningsMarkMakesRoomForIt) {
    const MarksMusicCase cases[] = {
        {"no music folder", false, {}, false, false, 458},
        {"an empty music folder", true, {}, false, false, 458},
        {"no MP3 file in it", true, {"readme.txt", "cover.jpg"}, false, false, 458},
        {"an MP3 file", true, {"song.mp3"}, false, true, 444},
        {"an MP3 file only in a folder below", true, {"rock/old/song.MP3"}, false, true, 444},
        // The countdown's clock is hidden here: the mark still keeps clear
        // of the music symbol.
        {"music with the countdown feature", true, {"song.mp3"}, true, true, 444},
    };
    for (const MarksMusicCase& c : cases) {
        SCOPED_TRACE(c.what);
        NextScreen();
        gAppRecord.features.musicPlayer = 1;
        gAppRecord.features.countdown = c.countdown ? 1 : 0;
        StartPlayer(c.folder, c.files);
        Make();
        ASSERT_NE(screen_->musicIndicator(), nullptr);
        EXPECT_EQ(screen_->musicIndicator()->visible(), c.shown);
        screen_->warningsOn = 0;
        Paint();
        EXPECT_EQ(At(472, 6) == kMarksMusic, c.shown);
        EXPECT_EQ(LeftEdgeOf(kMarksWarningsOff), c.warningsMarkX);
        EXPECT_EQ(At(c.warningsMarkX + 8, 3), kMarksWarningsOff);
        EndScreen();
        EndPlayer();
    }
}

// ---- The phone link ----------------------------------------------------------

struct MarksPhoneCase {
    const char* what;
    uint8_t feature;
    int32_t platform;
    bool callback;
    int state;
    int32_t iconFrame;     // colour code of the icon at (5, 5); -1 none
    int32_t soundMarkX;
};

TEST_F(MapMarks, ThePhoneLinksStateAtTheTopLeftPushesTheSoundOffMarkRight) {
    // "MAPDECO" frames go by their number + 300 in the colour code.
    const MarksPhoneCase cases[] = {
        {"idle", 1, 0, true, 0, 330, 14 + 7},
        {"connected", 1, 0, true, 1, 329, 10 + 7},
        {"in a call", 1, 0, true, 2, 329, 10 + 7},
        {"state 3 from the menu set", 1, 0, true, 3, 137, 18 + 7},
        {"state 4 from the menu set", 1, 0, true, 4, 136, 24 + 7},
        {"an unknown state", 1, 0, true, 5, -1, 5},
        {"not known yet", 1, 0, true, -1, -1, 5},
        {"no state callback", 1, 0, false, 0, -1, 5},
        {"platform 10 without the feature", 0, 10, true, 1, 329, 10 + 7},
        {"platform 13 without the feature", 0, 13, true, 4, 136, 24 + 7},
        {"no phone link", 0, 0, true, 0, -1, 5},
    };
    Make();
    screen_->soundOn = 0;
    for (const MarksPhoneCase& c : cases) {
        SCOPED_TRACE(c.what);
        gAppRecord.features.phoneLink = c.feature;
        gPlatformCode = c.platform;
        const int state = c.state;
        gAppRecord.callbacks.phoneLinkState = c.callback ? std::function<int()>([state] { return state; })
                                                         : std::function<int()>();
        Paint();
        // Below the sound-off mark's reach when both are there.
        EXPECT_EQ(At(6, 12), c.iconFrame >= 0 ? FrameColour(c.iconFrame) : kMarksSoundOff);
        EXPECT_EQ(LeftEdgeOf(kMarksSoundOff), c.soundMarkX);
    }
}

// ---- Another program in front --------------------------------------------------

TEST_F(MapMarks, WhileTheMainWindowIsInactiveTheMapNeitherDrawsNorFollows) {
    Make();
    screen_->soundOn = 0;
    gAppRecord.windowInactive = 1;

    // No paint.
    std::fill(pixels_.begin(), pixels_.end(), kMarksSentinel);
    Paint();
    EXPECT_EQ(At(6, 3), kMarksSentinel);
    EXPECT_EQ(At(240, 136), kMarksSentinel);

    // A frame that comes back is taken but not shown.
    screen_->lastFrameTime = 0;
    now_ = 2000;
    ASSERT_TRUE(RequestFrame());
    Settle();
    EXPECT_EQ(screen_->lastFrameTime, 0);
    EXPECT_EQ(At(240, 136), kMarksSentinel);

    // No glide step.
    const MapPoint here = screen_->lastDrawn;
    ASSERT_EQ(screen_->followVehicle, 1);
    screen_->animStart = screen_->animEnd = here;
    screen_->animEnd.x += 40;
    screen_->StartHeadingTurn();
    const int32_t step = screen_->animStep;
    screen_->OnAnimationTimer();
    EXPECT_EQ(screen_->animStep, step);
    EXPECT_EQ(screen_->lastDrawn, here);

    // The position is kept, the scale is left alone.
    const MapPoint there{here.x + 500, here.y};
    screen_->routeZoom = false;
    screen_->targetScale = 12345;
    screen_->FollowPosition(true, there, 2, 90);
    EXPECT_EQ(state_.mapEast.load(), there.x);
    EXPECT_EQ(screen_->vehicleHeading, 90);
    EXPECT_EQ(screen_->targetScale, 12345u);

    // The guidance snapshot waits.
    engine_.hasRoute = true;
    screen_->showPanel = 1;
    screen_->OnGuidanceUpdate();
    EXPECT_EQ(screen_->showPanel, 1);
    engine_.hasRoute = false;
    EXPECT_EQ(At(240, 136), kMarksSentinel);

    // Back in front: each of them goes on.
    gAppRecord.windowInactive = 0;
    engine_.hasRoute = true;
    screen_->OnGuidanceUpdate();
    EXPECT_EQ(screen_->showPanel, 0);
    engine_.hasRoute = false;
    screen_->FollowPosition(true, there, 2, 90);
    EXPECT_EQ(screen_->targetScale, screen_->speedZoomScale);
    screen_->OnAnimationTimer();
    EXPECT_EQ(screen_->animStep, step + 1);
    EXPECT_NE(screen_->lastDrawn, here);
    Settle();
    ASSERT_TRUE(RequestFrame());
    Settle();
    EXPECT_EQ(screen_->lastFrameTime, 2000);
    Paint();
    EXPECT_EQ(At(6, 3), kMarksSoundOff);
    EXPECT_NE(At(240, 136), kMarksSentinel);
}

// ---- What is left after the current leg ----------------------------------------

// A leg's route: one instruction per link of these lengths.
Route* MarksLegRoute(const LinkRef& link, const std::vector<uint16_t>& lengths) {
    Route* r = CreateRoute(nullptr);
    for (uint16_t m : lengths) {
        r->links.push_back(link);
        RouteInstruction in;
        in.length = m;
        in.classInfo = 0x31;
        in.level = 2;
        r->instructions.push_back(in);
    }
    return r;
}

TEST_F(MapMarks, TheBarAddsTheLegsAfterTheCurrentOneOfAPlanOrElseAnOwnRoute) {
    std::unique_ptr<RouteCostTables> tables = BuildRouteCostTables(nullptr);
    ASSERT_TRUE(tables);
    PlanEnvironment env;
    env.view = &readers().roads;
    const LinkRef link = Near(100, 0);
    const MapPoint points[] = {RoadCardFixture::At(500, 0), RoadCardFixture::At(300, 400), RoadCardFixture::At(100, 400)};

    OwnRoute own(tables.get(), kRouteTimeScale);
    own.Init(env);
    OwnRouteEntry e;
    e.active = 1;
    e.start = RoadCardFixture::At(100, 0);
    for (const MapPoint& p : points) e.points[e.pointCount++].point = p;
    own.LoadEntry(-1, e);
    ASSERT_EQ(own.PlanLegsFrom(0), 1);
    own.AppendLegRoute(MarksLegRoute(link, {300}), 0);
    own.AppendLegRoute(MarksLegRoute(link, {200, 250}), 0);
    own.AppendLegRoute(MarksLegRoute(link, {400}), 0);
    // The current leg's route is the engine's once guidance has it.
    FreeRoute(own.TakeLegRoute(0));
    ASSERT_EQ(own.legsPlanned(), 3);
    ASSERT_EQ(own.currentLeg(), 0);
    ASSERT_GT(own.legTime(1), 0u);

    RoutePlan plan(tables.get(), kRouteTimeScale);
    plan.Init(env);
    PlanEntry pe;
    pe.start = RoadCardFixture::At(100, 0);
    for (const MapPoint& p : {points[0], points[1]}) pe.stops[pe.stopCount++].point = p;
    pe.active = 1;
    plan.LoadEntry(-1, pe);
    ASSERT_EQ(plan.PlanLegsFrom(0), 1);
    plan.AppendLegRoute(MarksLegRoute(link, {100}), 0);
    plan.AppendLegRoute(MarksLegRoute(link, {900}), 0);
    FreeRoute(plan.TakeLegRoute(0));

    // The own route on its first leg: the two after it.
    RemainingLegs r = RemainingLegSums(nullptr, &own);
    EXPECT_EQ(r.distance, 450 + 400);
    EXPECT_EQ(r.time, own.legTime(1) + own.legTime(2));
    // A running plan comes first.
    r = RemainingLegSums(&plan, &own);
    EXPECT_EQ(r.distance, 900);
    EXPECT_EQ(r.time, plan.legTime(1));
    // One point on: the last leg's.
    Route* next = nullptr;
    ASSERT_EQ(own.AdvanceToNextPoint(&next), 1);
    FreeRoute(next);
    r = RemainingLegSums(nullptr, &own);
    EXPECT_EQ(r.distance, 400);
    EXPECT_EQ(r.time, own.legTime(2));
    // On the last leg nothing is added.
    ASSERT_EQ(own.AdvanceToNextPoint(&next), 1);
    FreeRoute(next);
    EXPECT_EQ(RemainingLegSums(nullptr, &own).distance, 0);
    EXPECT_EQ(RemainingLegSums(nullptr, &own).time, 0u);
    // An own route that is not running adds nothing.
    OwnRoute idle(tables.get(), kRouteTimeScale);
    idle.Init(env);
    e.active = 0;
    idle.LoadEntry(-1, e);
    ASSERT_EQ(idle.PlanLegsFrom(0), 1);
    idle.AppendLegRoute(MarksLegRoute(link, {300}), 0);
    idle.AppendLegRoute(MarksLegRoute(link, {500}), 0);
    FreeRoute(idle.TakeLegRoute(0));
    EXPECT_EQ(RemainingLegSums(nullptr, &idle).distance, 0);
}

}  // namespace
}  // namespace nav::test
