// The route demonstration on the real message loop under a virtual clock,
// with an engine whose demonstration drive the test scripts: the step and
// animation cadence with integer interpolation, the tilted view's jump a
// step, the end of the route with its message, pause and resume, the wait
// for voice prompts, the unrotated view, the bottom bar's time, the camera
// warnings through a recording beeper, the truck-mode restriction
// selection, a page without a route, and the close item.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "card_map.h"
#include "engine_card.h"
#include "guidance_fixture.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/map_layer.h"
#include "nav/platform/device_fs.h"
#include "nav/render/map_frame.h"
#include "nav/render/map_painter.h"
#include "nav/render/poi_icon_painter.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/route/route_command.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/screens/route/route_demo_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/test/real_extracts.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/ui_clock.h"
#include "nav/userdata/settings.h"
#include "test_styles.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace routedemo {

// An engine whose demonstration drive hands out the scripted statuses one
// a step and then answers the end of the route.
class ScriptedDemoEngine final : public NaviEngine {
public:
    void StartDemoDrive() override { ++starts; }
    void StopDemoDrive() override { ++stops; }
    int StepDemoDrive(MapPoint, RouteStatus* out) override {
        ++stepCalls;
        if (next >= steps.size()) return 0;
        out->Assign(steps[next++]);
        return 1;
    }
    void GetRouteStatus(RouteStatus* out) override { out->Assign(initial); }
    const Route* GetCurrentRoute(RouteTileBox*) override {
        if (!hasRoute) return nullptr;
        ++holds;
        return &route;
    }
    void ReleaseRoute() override { --holds; }
    bool HasRoute() override { return hasRoute; }

    bool hasRoute = true;
    Route route;
    RouteStatus initial;
    std::vector<RouteStatus> steps;
    size_t next = 0;
    int starts = 0, stops = 0, stepCalls = 0, holds = 0;
};

RouteStatus Status(int32_t x, int32_t y, int32_t heading = 0, int32_t remaining = 1000, int32_t seconds = 120) {
    RouteStatus s;
    s.routeMatch = 1;
    s.onRoute = 1;
    s.x = x;
    s.y = y;
    s.heading = heading;
    s.headingState = 2;
    s.remainingDistance = remaining;
    s.remainingTime = seconds;
    s.currentLink = LinkRef{3, 4, static_cast<uint16_t>(0x8000 | (x & 0xFF))};
    s.currentLinkIndex = x / 100;
    s.remainingOnLink = 55;
    return s;
}

class RecordingBeeper final : public DemoBeeper {
public:
    void SetVolume(int32_t v) override { calls.push_back("volume " + std::to_string(v)); }
    void PlayRepeated(int32_t p) override { calls.push_back("repeat " + std::to_string(p)); }
    void Stop() override { calls.push_back("stop"); }
    void PlayPattern2(int f) override { calls.push_back("pattern2 " + std::to_string(f)); }
    void PlayPattern3(int f) override { calls.push_back("pattern3 " + std::to_string(f)); }
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;
};

class FakeCameras final : public MapScreen::CameraWarnerLink {
public:
    bool GetAlert(MapScreen::CameraAlert* out) override {
        *out = alert;
        return true;
    }
    void Resume(int, int) override {}
    void ResetRepeats() override {}
    void Suppress(int) override {}
    void Acknowledge() override {}
    void SetDemoClient(uint32_t base, uint16_t window) override {
        clientBase = base;
        clientWindow = window;
    }
    void EnterDemoMode(int on) override { calls.push_back("enter " + std::to_string(on)); }
    void LeaveDemoMode(int on) override { calls.push_back("leave " + std::to_string(on)); }
    void SetPosition(const MatchedPosition& p, int real) override {
        positions.push_back(p);
        reals.push_back(real);
    }
    MapScreen::CameraAlert alert;
    uint32_t clientBase = 0;
    uint16_t clientWindow = 0;
    std::vector<std::string> calls;
    std::vector<MatchedPosition> positions;
    std::vector<int> reals;
};

class FakeRestrictions final : public MapScreen::RestrictionWarnerLink {
public:
    bool GetWarning(MapScreen::RestrictionAlert* out) override {
        *out = alert;
        return true;
    }
    void Suppress(int) override {}
    void Resume(int) override {}
    void SetDemoClient(uint32_t base, uint16_t) override { clientBase = base; }
    void EnterDemoMode(int on) override { calls.push_back("enter " + std::to_string(on)); }
    void LeaveDemoMode(int on) override { calls.push_back("leave " + std::to_string(on)); }
    void SetPosition(const MatchedPosition&, int) override { ++positions; }
    MapScreen::RestrictionAlert alert;
    uint32_t clientBase = 0;
    std::vector<std::string> calls;
    int positions = 0;
};

void WriteTexts(TempDir& root) {
    cardbuilder::StringArcLanguage en;
    en.code = "en";
    en.region = "gb";
    en.separator = ".";
    en.resident[0].resize(200, "t");
    en.resident[0][91] = "left";
    en.resident[3].resize(40, "m");
    en.resident[3][32] = "The demonstration has reached the destination.";
    en.resident[4] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    root.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
    FreeTextTable();
    SetStringArchivePath("\\app\\string.arc");
    SetUiLanguage(0);
}

class RouteDemoTest : public ToolkitFixture {
protected:
    void SetUp() override {
        SetUpScreen(800, 480);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        WriteTexts(root_);
        settings_.SetDefaults();
        settings_.SetMapLayout(0);
        settings_.SetDistanceUnit(0);
        settings_.SetAutoZoom(1);
        UseSettings(&settings_);
        engine_.route.links = {LinkRef{3, 4, 0x8001}};
        engine_.initial = Status(0, 0);
        RouteDemoServices d;
        d.beeper = &beeper_;
        d.playingSequence = [this] { return playing_; };
        d.requestFrame = [this](const RenderRequest& r) {
            requests_.push_back(r);
            return true;
        };
        SetRouteDemoServices(d);
        ResetPageMakers();
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
        savedFeatures_ = gAppRecord.features;
    }
    void TearDown() override {
        ToolkitFixture::TearDown();
        gAppRecord.features = savedFeatures_;
        SetPageReportSink({});
        ResetPageMakers();
        SetRouteDemoServices(RouteDemoServices{});
        SetRoutePageServices(RoutePageServices{});
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }
    void UseSettings(Settings* settings) {
        RoutePageServices s;
        s.engine = &engine_;
        s.settings = settings;
        s.state = &state_;
        SetRoutePageServices(s);
    }
    RouteDemoPage* Open() {
        RegisterRouteDemoPage();
        PageRequest request;
        request.target = "RouteDemoPage";
        Page* page = MakePage(request);
        EXPECT_NE(page, nullptr);
        page->Show();
        Pump();
        return static_cast<RouteDemoPage*>(page);
    }
    // Moves the virtual time on in steps of the animation's tick.
    void Advance(int64_t ms) {
        for (int64_t left = ms; left > 0; left -= 125) {
            clock_.Advance(std::min<int64_t>(125, left));
            Pump();
        }
    }
    void Post(const RouteDemoMap& map, uint32_t type, uint16_t extra) {
        WndMsg m;
        m.type = type;
        m.windowId = map.windowId();
        m.extra = extra;
        ASSERT_NE(WmPostMessage(&m), 0);
        Pump();
    }
    bool HasLine(const std::string& prefix) const {
        for (const std::string& l : lines_)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }

    VirtualUiClock clock_;
    ScopedUiClock useClock_{&clock_};
    TempDir root_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    SharedState state_;
    ScriptedDemoEngine engine_;
    RecordingBeeper beeper_;
    int playing_ = -1;
    std::vector<RenderRequest> requests_;
    std::vector<std::string> lines_;
    FeatureBytes savedFeatures_;
};

TEST_F(RouteDemoTest, StepsEveryHalfSecondAndGlidesInFourIntegerFrames) {
    engine_.steps = {Status(-7, 10, 0, 900, 100), Status(-7, 10, 0, 800, 90), Status(93, 10, 0, 700, 80)};
    RouteDemoPage* page = Open();
    RouteDemoMap* map = page->map();
    ASSERT_TRUE(map->driving());
    EXPECT_EQ(engine_.starts, 1);
    EXPECT_GE(map->stepTimer(), 0);
    EXPECT_GE(map->animationTimer(), 0);
    EXPECT_EQ(map->scale(), 5000u);  // the start scale's level

    Advance(375);
    EXPECT_EQ(engine_.stepCalls, 0);
    Advance(125);  // 500 ms: the first step
    EXPECT_EQ(engine_.stepCalls, 1);
    EXPECT_EQ(map->steps(), 1);
    EXPECT_EQ(map->remainingMetres(), 900);
    EXPECT_EQ(map->remainingSeconds(), 100);
    EXPECT_TRUE(HasLine("demo start t=500 remaining_m=900 lat="));

    // (0, 0) to (-7, 10): each axis truncated towards zero.
    const MapPoint expected[] = {{-1, 2}, {-3, 5}, {-5, 7}, {-7, 10}};
    for (const MapPoint& p : expected) {
        Advance(125);
        EXPECT_EQ(map->lastDrawn.x, p.x);
        EXPECT_EQ(map->lastDrawn.y, p.y);
    }
    EXPECT_EQ(engine_.stepCalls, 2);  // 1000 ms, after the fourth frame
    EXPECT_EQ(map->remainingMetres(), 800);
}

TEST_F(RouteDemoTest, TiltedViewJumpsOnceAStepAboveTheTiltScaleAndGlidesBelowIt) {
    struct Case {
        const char* what;
        bool defaults;  // start scale level 8 (5000); else level 0
        size_t requestsPerStep;
    };
    const Case cases[] = {{"coarse: one jump a step", false, 1}, {"fine: four frames a step", true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings raw{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
        Settings& s = c.defaults ? settings_ : raw;
        s.SetMapLayout(1);
        s.SetAutoZoom(1);
        UseSettings(&s);
        engine_.next = 0;
        const int32_t heading = c.defaults ? 0 : 30;
        engine_.steps = {Status(400, 0, heading), Status(800, 0, heading), Status(1200, 0, heading)};
        RouteDemoPage* page = Open();
        RouteDemoMap* map = page->map();
        ASSERT_TRUE(map->tilted());
        EXPECT_EQ(map->scale() > kDemoAnimateTiltedScale, !c.defaults);
        Advance(500);  // the first step
        requests_.clear();
        Advance(500);
        EXPECT_EQ(requests_.size(), c.requestsPerStep);
        for (const RenderRequest& r : requests_) EXPECT_EQ(r.viewMode, kViewTilted);
        if (c.requestsPerStep == 1) {
            // The view goes straight to the target of the step before, and
            // turns with the vehicle there, as no frame on the way does.
            EXPECT_EQ(requests_[0].mapPoint.x, 400);
            EXPECT_EQ(requests_[0].heading, 30);
            EXPECT_EQ(requests_[0].scale, map->scale());
        } else {
            // The four frames of the first step's way from 0 to 400, labels
            // laid out on the first only (the heading stays).
            const int32_t xs[] = {100, 200, 300, 400};
            for (size_t i = 0; i < 4; ++i) {
                EXPECT_EQ(requests_[i].mapPoint.x, xs[i]) << i;
                EXPECT_EQ(requests_[i].newLabels, i == 0 ? 1 : 0) << i;
            }
        }
        page->Destroy();
        Pump();
        requests_.clear();
    }
}

TEST_F(RouteDemoTest, TheEndStopsBothTimersShowsMessage32AndClosesWithIt) {
    gAppRecord.features.countdown = 1;
    engine_.steps = {Status(100, 0, 0, 20, 5), Status(200, 0, 0, 10, 2)};
    RouteDemoPage* page = Open();
    RouteDemoMap* map = page->map();
    const int timers = clock_.TimerCount();
    Advance(1500);  // two steps, then the end
    EXPECT_EQ(engine_.stepCalls, 3);
    EXPECT_EQ(map->stepTimer(), -1);
    EXPECT_EQ(map->animationTimer(), -1);
    EXPECT_EQ(clock_.TimerCount(), timers - 2);
    EXPECT_TRUE(HasLine("demo end t=1500 steps=2 remaining_m=10"));
    auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
    ASSERT_NE(box, nullptr);
    // A notice: one button, no Cancel.
    EXPECT_EQ(box->buttonStyle, 1);
    EXPECT_NE(box->buttons[0], nullptr);
    EXPECT_EQ(box->buttons[1], nullptr);

    // Nothing moves while the message shows, not even after a pause and
    // its resume.
    const MapPoint drawn = map->lastDrawn;
    const size_t frames = requests_.size();
    Post(*map, kMsgCountdownAlarm, 1);
    Post(*map, kMsgCountdownAlarm, 0);
    EXPECT_EQ(map->stepTimer(), -1);
    EXPECT_EQ(map->animationTimer(), -1);
    Advance(3000);
    EXPECT_EQ(engine_.stepCalls, 3);
    EXPECT_EQ(map->lastDrawn.x, drawn.x);
    EXPECT_EQ(requests_.size(), frames);
    EXPECT_FALSE(HasLine("demo closed"));

    box->Close(1);
    Pump();
    EXPECT_TRUE(HasLine("demo closed t=4500"));
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(engine_.stops, 1);
}

TEST_F(RouteDemoTest, PauseMessageStopsTheDriveAndResumesWhereItStopped) {
    gAppRecord.features.countdown = 1;
    engine_.steps = {Status(100, 0), Status(200, 0), Status(300, 0), Status(400, 0)};
    RouteDemoPage* page = Open();
    RouteDemoMap* map = page->map();
    Advance(500);
    ASSERT_EQ(map->steps(), 1);
    Post(*map, kMsgCountdownAlarm, 1);
    EXPECT_TRUE(map->paused());
    EXPECT_EQ(map->stepTimer(), -1);
    EXPECT_EQ(map->animationTimer(), -1);
    Advance(5000);
    EXPECT_EQ(map->steps(), 1);
    EXPECT_EQ(engine_.stepCalls, 1);

    Post(*map, kMsgCountdownAlarm, 0);
    EXPECT_FALSE(map->paused());
    Advance(500);
    EXPECT_EQ(map->steps(), 2);
    EXPECT_EQ(map->vehicle().x, 100);  // the target of the step before the pause
    Advance(500);
    EXPECT_EQ(map->steps(), 3);
}

TEST_F(RouteDemoTest, AStepWaitsWhilePromptsOfTypes013Play) {
    engine_.steps = std::vector<RouteStatus>(12, Status(100, 0));
    RouteDemoPage* page = Open();
    RouteDemoMap* map = page->map();
    const std::pair<int, bool> cases[] = {{0, true}, {1, true}, {3, true}, {2, false}, {-1, false}, {4, false}};
    for (const auto& [type, waits] : cases) {
        playing_ = type;
        const int before = engine_.stepCalls;
        Advance(500);
        EXPECT_EQ(engine_.stepCalls - before, waits ? 0 : 1) << "type " << type;
    }
    playing_ = -1;
    EXPECT_EQ(map->steps(), 3);
}

TEST_F(RouteDemoTest, TheUnrotatedViewKeepsHeadingZeroAndTheCompassOnNorth) {
    for (const uint8_t layout : {uint8_t{2}, uint8_t{0}}) {
        SCOPED_TRACE(int{layout});
        settings_.SetMapLayout(layout);
        engine_.next = 0;
        engine_.steps = {Status(100, 0, 90), Status(200, 0, 90), Status(300, 0, 90)};
        RouteDemoPage* page = Open();
        RouteDemoMap* map = page->map();
        Advance(1500);
        EXPECT_EQ(map->vehicleHeading(), 90);
        if (layout == 2) {
            EXPECT_EQ(map->viewHeading(), 0);
            EXPECT_EQ(map->CompassIndex(), 0);
            EXPECT_STREQ(GetTextD(map->CompassIndex()), "N");
        } else {
            EXPECT_EQ(map->viewHeading(), 90);
            EXPECT_STREQ(GetTextD(map->CompassIndex()), "E");
        }
        page->Destroy();
        Pump();
    }
}

TEST_F(RouteDemoTest, TheBarsTimeText) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, ""},           {59, " 0:01"},  {3600, " 1:01"},     {356339, "98:59"},
        {359939, "99:59"}, {359940, "100 h"}, {360000, "100 h"}, {1000000, "277 h"},
        {1000001, ""},
    };
    for (const auto& [seconds, text] : cases) engine_.steps.push_back(Status(100, 0, 0, 500, seconds));
    RouteDemoPage* page = Open();
    RouteDemoMap* map = page->map();
    for (const auto& [seconds, text] : cases) {
        Advance(500);
        ASSERT_EQ(map->remainingSeconds(), seconds);
        EXPECT_EQ(map->TimeText(), text) << seconds << " s";
    }
}

TEST_F(RouteDemoTest, CameraMessagesDriveTheBeeperAsTheWarnerAsks) {
    FakeCameras cameras;
    SetRouteDemoWarners(&cameras, nullptr);
    engine_.steps = std::vector<RouteStatus>(10, Status(100, 0));
    RouteDemoPage* page = Open();
    RouteDemoMap* map = page->map();
    EXPECT_EQ(cameras.clientBase, kMsgCameraAlertOver);
    EXPECT_EQ(cameras.clientWindow, map->windowId());
    EXPECT_EQ(cameras.calls, (std::vector<std::string>{"enter 1"}));

    // An alert: shown, active, blinking; the chime once.
    cameras.alert.tone = 1;
    cameras.alert.quiet = 0;
    cameras.alert.distance = 300;
    Post(*map, kMsgCameraAlert, 1);
    EXPECT_TRUE(map->alertShown());
    EXPECT_TRUE(map->cameraAlertActive());
    EXPECT_EQ(beeper_.Take(), (std::vector<std::string>{"pattern3 1"}));
    Advance(500);
    EXPECT_EQ(map->blinkPhase(), 1);
    EXPECT_TRUE(beeper_.Take().empty());  // once only

    // A camera announcement holds the chime back until it has been spoken.
    playing_ = 1;
    Post(*map, kMsgCameraAlert, 1);
    EXPECT_TRUE(beeper_.Take().empty());
    playing_ = -1;
    Advance(500);
    EXPECT_EQ(beeper_.Take(), (std::vector<std::string>{"pattern3 1"}));
    // No chime for level 255 nor for a quiet record.
    cameras.alert.tone = 255;
    Post(*map, kMsgCameraAlert, 1);
    cameras.alert.tone = 1;
    cameras.alert.quiet = 1;
    Post(*map, kMsgCameraAlert, 1);
    EXPECT_TRUE(beeper_.Take().empty());

    // Ends by level: the same level again is silent; 2 silences and resets.
    const std::pair<uint16_t, std::vector<std::string>> ends[] = {
        {0, {}}, {1, {"pattern2 0"}}, {1, {}}, {0, {"pattern2 1"}}, {2, {}}, {0, {}}, {1, {"pattern2 0"}},
    };
    for (const auto& [level, calls] : ends) {
        Post(*map, kMsgCameraAlert, 1);
        beeper_.Take();
        Post(*map, kMsgCameraAlertOver, level);
        EXPECT_EQ(beeper_.Take(), calls) << "level " << level;
        EXPECT_FALSE(map->alertShown());
        EXPECT_FALSE(map->cameraAlertActive());
        EXPECT_EQ(map->blinkPhase(), 0);
        EXPECT_EQ(cameras.calls.back(), "enter 0");
    }

    // The continuous beep keeps the alert shown past its end.
    cameras.alert.quiet = 1;
    Post(*map, kMsgCameraAlert, 1);
    Post(*map, kMsgCameraSpeeding, 1);
    EXPECT_EQ(beeper_.Take(), (std::vector<std::string>{"volume 100", "repeat 10000"}));
    Post(*map, kMsgCameraAlertOver, 2);
    EXPECT_TRUE(map->alertShown());
    Post(*map, kMsgCameraSpeeding, 0);
    EXPECT_EQ(beeper_.Take(), (std::vector<std::string>{"stop"}));
    EXPECT_FALSE(map->alertShown());
    Post(*map, kMsgCameraSpeeding, 0);  // nothing started: nothing to stop
    EXPECT_TRUE(beeper_.Take().empty());

    // Each step fed the warner a simulated matched position.
    ASSERT_FALSE(cameras.positions.empty());
    EXPECT_EQ(cameras.positions.size(), static_cast<size_t>(map->steps()));
    const MatchedPosition& p = cameras.positions.back();
    EXPECT_EQ(p.matchType, 2);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.candidate(0).word, Status(100, 0).currentLink.word);
    EXPECT_EQ(p.candidateRemaining[0], 55);
    EXPECT_EQ(cameras.reals.back(), 0);

    page->Destroy();
    Pump();
    EXPECT_EQ(cameras.calls.back(), "leave 1");
    EXPECT_EQ(beeper_.Take(), (std::vector<std::string>{"stop"}));
    EXPECT_EQ(engine_.stops, 1);
}

TEST_F(RouteDemoTest, TruckModeRestrictionsSelectAndClearTheMark) {
    FakeCameras cameras;
    FakeRestrictions restrictions;
    SetRouteDemoWarners(&cameras, &restrictions);
    restrictions.alert.link = LinkRef{7, 8, 0x4005};
    restrictions.alert.code = 0x00320001;
    restrictions.alert.distance = 250;
    engine_.steps = std::vector<RouteStatus>(4, Status(100, 0));

    // Not in truck mode: the warner is not asked and 234 does nothing.
    {
        RouteDemoPage* page = Open();
        EXPECT_FALSE(page->map()->truckMode());
        EXPECT_EQ(page->map()->iconPainter(), nullptr);
        Post(*page->map(), kMsgRestrictionAhead, 0);
        EXPECT_FALSE(page->map()->restrictionAlertShown());
        EXPECT_TRUE(restrictions.calls.empty());
        page->Destroy();
        Pump();
    }

    gAppRecord.features.truck = 1;
    state_.vehicleProfileSwitch.store(1);
    engine_.next = 0;
    cameras.calls.clear();
    RouteDemoPage* page = Open();
    RouteDemoMap* map = page->map();
    ASSERT_TRUE(map->truckMode());
    ASSERT_NE(map->iconPainter(), nullptr);
    EXPECT_EQ(restrictions.clientBase, kMsgRestrictionEnded);
    EXPECT_EQ(restrictions.calls, (std::vector<std::string>{"enter 1"}));
    Post(*map, kMsgRestrictionAhead, 0);
    EXPECT_TRUE(map->restrictionAlertShown());
    EXPECT_TRUE(map->alertShown());
    EXPECT_TRUE(map->iconPainter()->selected());
    EXPECT_EQ(map->iconPainter()->selectedLink().word, 0x4005);
    EXPECT_EQ(map->iconPainter()->selectedRecord(), 0x00320001u);
    Advance(500);
    EXPECT_EQ(restrictions.positions, 1);

    Post(*map, kMsgRestrictionEnded, 0);
    EXPECT_FALSE(map->restrictionAlertShown());
    EXPECT_FALSE(map->iconPainter()->selected());
    EXPECT_EQ(cameras.calls.back(), "enter 0");
    page->Destroy();
    Pump();
    EXPECT_EQ(restrictions.calls.back(), "leave 1");
}

TEST_F(RouteDemoTest, WithoutARouteTheMapShowsWithoutADriveAndStillCloses) {
    engine_.hasRoute = false;
    engine_.initial = RouteStatus{};
    FakeCameras cameras;
    SetRouteDemoWarners(&cameras, nullptr);
    RouteDemoPage* page = Open();
    RouteDemoMap* map = page->map();
    EXPECT_EQ(lines_, (std::vector<std::string>{"demo start none"}));
    EXPECT_FALSE(map->driving());
    EXPECT_EQ(engine_.starts, 0);
    EXPECT_EQ(engine_.holds, 0);
    EXPECT_EQ(map->stepTimer(), -1);
    EXPECT_TRUE(cameras.calls.empty());
    EXPECT_EQ(cameras.clientBase, 0u);
    Advance(2000);
    EXPECT_EQ(engine_.stepCalls, 0);

    Tap(780, 460);
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_TRUE(HasLine("demo closed"));
    EXPECT_EQ(engine_.stops, 0);
}

TEST_F(RouteDemoTest, TheCloseItemEndsTheDriveWhileItRuns) {
    engine_.steps = std::vector<RouteStatus>(6, Status(100, 0));
    RouteDemoPage* page = Open();
    Advance(500);
    ASSERT_EQ(page->map()->steps(), 1);
    Tap(400, 200);  // the map, not the item
    EXPECT_EQ(GetPageCount(), 1);
    Tap(780, 460);
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_TRUE(HasLine("demo closed t=500"));
    EXPECT_EQ(engine_.stops, 1);
}

// ---- The engine's own drive on a small card ----------------------------------------------

// North from 1 over 2 and 3, east to 5: four links of a named road, a
// spur at each junction.
guidetest::Card& Lanes() {
    static guidetest::Card* card = new guidetest::Card(
        {{1, {0, 0}}, {2, {0, 400}}, {3, {0, 900}}, {4, {300, 900}}, {5, {800, 900}}, {6, {-300, 400}},
         {7, {-300, 900}}, {8, {300, 400}}},
        {guidetest::Road({1, 2}, "residential", {{"name", "Mill Lane"}}),
         guidetest::Road({2, 3}, "residential", {{"name", "Mill Lane"}}),
         guidetest::Road({3, 4}, "residential", {{"name", "Quay Lane"}}),
         guidetest::Road({4, 5}, "residential", {{"name", "Quay Lane"}}),
         guidetest::Road({2, 6}, "residential"), guidetest::Road({3, 7}, "residential"),
         guidetest::Road({4, 8}, "residential")});
    return *card;
}

TEST_F(RouteDemoTest, TheEngineDrivesTheRouteToItsEndTenMetresAStep) {
    ASSERT_TRUE(Lanes().ok());
    EngineCard card;
    ASSERT_TRUE(card.Open(Lanes().path()));
    NaviEngine& engine = card.engine;
    RoutePtr route = Lanes().Calc({{0, 10}, {790, 900}});
    ASSERT_NE(route, nullptr);
    int32_t length = 0;
    for (const RouteInstruction& in : route->instructions) length += in.length;
    ASSERT_GT(length, 1000);
    ASSERT_EQ(1, engine.SetRoute(route.release(), false, 0, kSideUnknown, 0, true, true));
    RoutePageServices s;
    s.engine = &engine;
    s.settings = &settings_;
    s.state = &state_;
    s.db = &card.db;
    SetRoutePageServices(s);

    RouteDemoPage* page = Open();
    RouteDemoMap* map = page->map();
    ASSERT_TRUE(map->driving());
    // The vehicle starts on the first link's start node.
    EXPECT_NE(map->vehicle().x, 0);
    for (int k = 0; k < 1000 && dynamic_cast<MessageBoxPage*>(GetTopPage()) == nullptr; ++k) Advance(500);
    auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
    ASSERT_NE(box, nullptr);
    const double driven = 10.0 * map->steps();
    EXPECT_NEAR(driven, length, 0.05 * length) << map->steps() << " steps";
    EXPECT_TRUE(HasLine("demo start t=500 remaining_m="));
    EXPECT_TRUE(HasLine("demo end t=" + std::to_string(500 * (map->steps() + 1)) + " steps=" +
                        std::to_string(map->steps())));
    box->Close(1);
    Pump();
    EXPECT_TRUE(HasLine("demo closed"));
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_FALSE(engine.IsRouteInUse());
    engine.ClearRoute();
}

// A real town: the route out of Andorra la Vella up the valley to Encamp,
// on a card of the extract, driven to its end.
TEST_F(RouteDemoTest, TheEngineDrivesARealRouteUpTheValleyToItsEnd) {
    test::TempDir card;
    {
        std::string error;
        cardbuilder::OsmCardOptions options;
        cardbuilder::OsmBuildStats stats;
        ASSERT_TRUE(cardbuilder::BuildCardFromOsm(test::RealExtractPath("andorra.osm.pbf"), card.path(), options,
                                                  &stats, &error))
            << error;
    }
    route::RouteCommand cmd;
    ASSERT_EQ(cmd.Open(card.path().string()), "");
    route::SnappedPoint from, to;
    ASSERT_TRUE(cmd.Snap({42.5063, 1.5218}, &from));
    ASSERT_TRUE(cmd.Snap({42.5347, 1.5800}, &to));
    const route::RouteSummary summary = cmd.Run({from, to}, route::Vehicle());
    ASSERT_EQ(summary.status, 0);
    ASSERT_GT(summary.lengthM, 5000u);

    EngineCard sessions;
    ASSERT_TRUE(sessions.Open(card.path()));
    NaviEngine& engine = sessions.engine;
    ASSERT_EQ(1, engine.SetRoute(CloneRoute(*cmd.route()), false, 0, kSideUnknown, 0, true, true));
    RoutePageServices s;
    s.engine = &engine;
    s.settings = &settings_;
    s.state = &state_;
    s.db = &sessions.db;
    SetRoutePageServices(s);

    RouteDemoPage* page = Open();
    RouteDemoMap* map = page->map();
    ASSERT_TRUE(map->driving());
    for (int k = 0; k < 2000 && dynamic_cast<MessageBoxPage*>(GetTopPage()) == nullptr; ++k) Advance(500);
    auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
    ASSERT_NE(box, nullptr);
    const double length = summary.lengthM;
    EXPECT_NEAR(10.0 * map->steps(), length, 0.05 * length) << map->steps() << " steps";
    EXPECT_LT(map->remainingMetres(), 30);
    box->Close(1);
    Pump();
    EXPECT_TRUE(HasLine("demo closed"));
    EXPECT_EQ(GetPageCount(), 0);
    engine.ClearRoute();
}

// ---- The restriction's mark on the map ----------------------------------------------------

// Draws nothing; records the lines and areas the painters ask for.
class MarkRecorder final : public MapPainter {
public:
    struct Line {
        uint32_t colour;
        int32_t width;
        PixelPoint a, b;
    };
    MarkRecorder() : pixels_(400 * 300, 0) {
        surface_.Attach(&context_, pixels_.data(), 400, 300, 800, 0, 0);
        Bind(&surface_, 4429.1339, 4429.1339);
    }
    int32_t GetWidth() const override { return 400; }
    int32_t GetHeight() const override { return 300; }
    void FillBackground() override {}
    void DrawSky(int32_t) override {}
    void SetLineStyle(const MapLineStyle* style) override { line_ = style != nullptr ? *style : MapLineStyle{}; }
    void SetAreaStyle(const MapFillStyle* style) override { fill_ = style != nullptr ? *style : MapFillStyle{}; }
    void DrawLine(int32_t count, const PixelPoint* p) override {
        lines.push_back({line_.colour, line_.width, p[0], p[count - 1]});
    }
    void DrawWideLine(int32_t, const PixelPoint*, LineWidthCallback, void*) override {}
    void FillArea(int32_t count, const PixelPoint* p) override {
        if (count == 4) areas.push_back({fill_.colour, 0, p[0], p[2]});
    }
    void FillMultiArea(int32_t, const uint16_t*, const PixelPoint*) override {}
    std::vector<Line> lines;
    std::vector<Line> areas;

private:
    TextContext context_;
    std::vector<uint16_t> pixels_;
    Surface surface_;
    MapLineStyle line_;
    MapFillStyle fill_;
};

TEST(PoiIconPainterTest, MarksTheSelectedLinkFromItsStartNodeUntilCleared) {
    ASSERT_TRUE(Lanes().ok());
    ContainerFile file{1};
    MapDb db;
    ASSERT_TRUE(OpenCardMap(Lanes().path(), file, db));
    TileIndex index;
    RoadNetwork net;
    RoadGeometry geo;
    ASSERT_EQ(index.Open(&db), 0);
    ASSERT_EQ(net.Open(&db, &index), 0);
    ASSERT_EQ(geo.Open(&db, &index), 0);
    MapFrameLayers layers;
    layers.roadNet = &net;
    layers.roadGeo = &geo;
    MarkRecorder painter;
    TestStyles styles;
    MapFrame frame;
    ASSERT_EQ(frame.Init(layers, nullptr, &db, nullptr, nullptr, &painter, &styles, 10240, 1024), 0);
    PoiIconPainter marks;
    marks.SetSource(-1, 0xF81F);
    ASSERT_EQ(frame.AddPainter(&marks, 1), 1);
    ASSERT_EQ(frame.AddPainter(&marks, 2), 1);

    RoutePtr route = Lanes().Calc({{0, 10}, {790, 900}});
    ASSERT_NE(route, nullptr);
    ASSERT_GE(route->linkCount(), 2);
    const LinkRef link = route->links[1];  // from 2 up to 3
    auto draw = [&] {
        painter.lines.clear();
        painter.areas.clear();
        frame.Draw(10000, {200, 150}, guidetest::Map({0, 650}), 0, 0, kViewFlat, 0, kLayersAll, 1);
    };
    auto pixel = [&](guidetest::P p) {
        PixelPoint q;
        frame.transform().MapToScreen(guidetest::Map(p), q);
        return q;
    };
    auto near = [](PixelPoint a, PixelPoint b) { return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2; };

    draw();
    EXPECT_TRUE(painter.lines.empty());
    marks.SetSelection(1, link, 0x00320001);
    draw();
    ASSERT_EQ(painter.lines.size(), 1u) << "once, in its pass only";
    const MarkRecorder::Line& l = painter.lines[0];
    EXPECT_EQ(l.colour, 0xF81Fu);
    EXPECT_EQ(l.width, PoiIconPainter::kLineWidth);
    const PixelPoint two = pixel({0, 400}), three = pixel({0, 900});
    EXPECT_TRUE((near(l.a, two) && near(l.b, three)) || (near(l.a, three) && near(l.b, two)))
        << l.a.x << "," << l.a.y << " " << l.b.x << "," << l.b.y;
    ASSERT_EQ(painter.areas.size(), 1u);
    EXPECT_EQ(painter.areas[0].colour, 0xF81Fu);
    EXPECT_EQ(painter.areas[0].a.x + PoiIconPainter::kSquareHalf, l.a.x);
    EXPECT_EQ(marks.marksDrawn(), 1);

    // A link of a tile the frame does not show, and the cleared selection.
    marks.SetSelection(1, LinkRef{static_cast<int16_t>(link.column + 3), link.row, link.word}, 1);
    draw();
    EXPECT_TRUE(painter.lines.empty());
    marks.SetSelection(0, link, 1);
    EXPECT_FALSE(marks.selected());
    draw();
    EXPECT_TRUE(painter.lines.empty());
}

}  // namespace routedemo
}  // namespace
}  // namespace nav::test
