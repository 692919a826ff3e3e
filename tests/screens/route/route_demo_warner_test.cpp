// The route demonstration with the real speed-camera warner: the engine's
// own drive on a small card passes a camera on the route; the warner takes
// the simulated positions, alerts the demonstration's window, and gives the
// main client back when the page goes.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine_card.h"
#include "guidance_fixture.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/cardbuilder/warn_db_writer.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/screens/route/route_demo_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/traffic/camera_warner.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/ui_clock.h"
#include "nav/userdata/settings.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace routedemowarn {

constexpr uint32_t kWaitMs = 60000;  // a safety net, never a schedule

// North from 1 to 3 on one named road, then east to 4.
guidetest::Card& Street() {
    // The card is built on the first call and kept until the process ends, so later calls get the
    // same object. The spur from 2 to 5 gives node 2 a third arm, which makes a junction in the
    // middle of Mill Lane.
    static guidetest::Card* card = new guidetest::Card(
        {{1, {0, 0}}, {2, {0, 400}}, {3, {0, 900}}, {4, {500, 900}}, {5, {-300, 400}}},
        {guidetest::Road({1, 2}, "residential", {{"name", "Mill Lane"}}),
         guidetest::Road({2, 3}, "residential", {{"name", "Mill Lane"}}),
         guidetest::Road({3, 4}, "residential", {{"name", "Quay Lane"}}),
         guidetest::Road({2, 5}, "residential")});
    return *card;
}

// A link to the warner shaped as the program's own (its warning links sit
// above the screens, out of this test's reach).
class WarnerLink final : public MapScreen::CameraWarnerLink {
public:
    explicit WarnerLink(CameraWarner* w) : w_(w) {}
    // When GetAlertInfo returns 0 the result is false and out is left untouched, so a caller may
    // read the fields only after true.
    bool GetAlert(MapScreen::CameraAlert* out) override {
        CameraAlertInfo i;
        if (w_->GetAlertInfo(&i) == 0) return false;
        out->kind = static_cast<uint8_t>(i.category);
        out->value = i.value;
        out->unit = i.unitFlag;
        out->distance = i.distance;
        out->tone = i.alertClass;
        out->quiet = i.samePoint;
        return true;
    }
    void Resume(int a, int b) override { w_->Enable(a, b); }
    void ResetRepeats() override { w_->ClearSectionState(); }
    void Suppress(int v) override { w_->Disable(v); }
    void Acknowledge() override { w_->MuteCurrent(); }
    // The base goes into the message type and the window into its id; the other fields stay zero
    // from the initialiser.
    void SetDemoClient(uint32_t base, uint16_t window) override {
        WndMsg m{};
        m.type = base;
        m.windowId = window;
        w_->SetDemoClient(m);
    }
    void EnterDemoMode(int on) override { w_->EnterDemoMode(on); }
    void LeaveDemoMode(int on) override { w_->LeaveDemoMode(on); }
    void SetPosition(const MatchedPosition& p, int real) override { w_->SetPosition(p, real); }

private:
    CameraWarner* w_;
};

// Keeps every prompt list for the test to compare. The lock covers both the recording and the copy
// made by said(), so the two may run on different threads.
class Voice final : public CameraVoice {
public:
    int PlayPrompts(int, int count, const char* const* keys) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // The range constructor copies the text of each key into a string, so the record does not
        // depend on how long the caller's pointers live.
        said_.emplace_back(keys, keys + count);
        return 0;
    }
    int GetPlayingId() override { return -1; }
    std::vector<std::vector<std::string>> said() {
        std::lock_guard<std::mutex> lock(mutex_);
        return said_;
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<std::string>> said_;
};

// Only the two pattern calls are recorded, each with its argument as text. Volume, repeats and
// stops are dropped, so they cannot disturb the comparison of calls.
class Beeper final : public DemoBeeper {
public:
    void SetVolume(int32_t) override {}
    void PlayRepeated(int32_t) override {}
    void Stop() override {}
    void PlayPattern2(int f) override { calls.push_back("pattern2 " + std::to_string(f)); }
    void PlayPattern3(int f) override { calls.push_back("pattern3 " + std::to_string(f)); }
    std::vector<std::string> calls;
};

class RouteDemoWarnerTest : public ToolkitFixture {
protected:
    void SetUp() override {
        SetUpScreen(800, 480);
        // The device root comes first: the archive is written below it as app/string.arc and then
        // named by its device path.
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        en.separator = ".";
        en.resident[0].resize(200, "t");
        en.resident[3].resize(40, "m");
        en.resident[4] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        FreeTextTable();
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
        settings_.SetDefaults();
        settings_.SetMapLayout(0);
        settings_.SetDistanceUnit(0);
        settings_.SetAutoZoom(1);
        RouteDemoServices d;
        d.beeper = &beeper_;
        d.playingSequence = [] { return -1; };
        d.requestFrame = [](const RenderRequest&) { return true; };
        SetRouteDemoServices(d);
        ResetPageMakers();
    }
    void TearDown() override {
        ToolkitFixture::TearDown();
        ResetPageMakers();
        // The services hold a pointer to beeper_, a member of this fixture, so they are emptied
        // before the members are destroyed.
        SetRouteDemoServices(RouteDemoServices{});
        SetRoutePageServices(RoutePageServices{});
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    VirtualUiClock clock_;
    // Takes the address of clock_, so it must be declared after it; members are destroyed in
    // reverse order, and the clock outlives its use.
    ScopedUiClock useClock_{&clock_};
    TempDir root_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    SharedState state_;
    Beeper beeper_;
};

TEST_F(RouteDemoWarnerTest, TheDriveIsWarnedOfTheCameraOnTheRouteOnItsOwnWindow) {
    ASSERT_TRUE(Street().ok());
    // A 50 km/h camera facing north traffic, 600 m up Mill Lane.
    cardbuilder::WarnDbPoint camera;
    const route::GeoPoint at = guidetest::Geo({0, 600});
    // The database takes whole hundred-thousandths of a degree. The cast drops the rest: 51.123456
    // would become 5112345, an error of about a metre at most in latitude.
    camera.lat = static_cast<int32_t>(at.lat * 100000.0);
    camera.lon = static_cast<int32_t>(at.lon * 100000.0);
    camera.type = 1;
    camera.direction = 1;
    camera.unit = 1;
    camera.value = 50;
    std::string error;
    ASSERT_TRUE(cardbuilder::WriteWarnDb(root_.path() / "warn.db", cardbuilder::WarnDbLines({camera}),
                                         cardbuilder::LayoutOptions{}, &error))
        << error;

    EngineCard card;
    ASSERT_TRUE(card.Open(Street().path()));
    NaviEngine& engine = card.engine;
    // The route starts 10 m up Mill Lane and ends 10 m short of node 4, about 890 m north and then
    // 490 m east, so the camera lies 590 m ahead of the start.
    RoutePtr route = Street().Calc({{0, 10}, {490, 900}});
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(1, engine.SetRoute(route.release(), false, 0, kSideUnknown, 0, true, true));

    Voice voice;
    CameraWarner warner;
    warner.SetVoice(&voice);
    warner.SetSettings(&settings_);
    warner.SetSharedState(&state_);
    WndMsg main{};
    main.type = kMsgCameraAlertOver;
    main.windowId = 0xFFF0;  // no window: the main screen is not shown
    warner.SetAlertTemplate(main);
    warner.Enable(1, 1);
    warner.Start("\\warn.db", "\\warn.inf", nullptr);
    // The point count is read only after this wait, when the warner has finished its evaluation of
    // the database just started.
    ASSERT_TRUE(warner.WaitUntilEvaluated(kWaitMs));
    ASSERT_EQ(warner.GetPointCount(), 1);
    WarnerLink link(&warner);
    SetRouteDemoWarners(&link, nullptr);

    RoutePageServices s;
    s.engine = &engine;
    s.settings = &settings_;
    s.state = &state_;
    s.db = &card.db;
    SetRoutePageServices(s);
    RegisterRouteDemoPage();
    PageRequest request;
    request.target = "RouteDemoPage";
    // The cast comes before the null check; a null pointer stays null through static_cast, so the
    // check below still catches a page that was not made.
    auto* page = static_cast<RouteDemoPage*>(MakePage(request));
    ASSERT_NE(page, nullptr);
    page->Show();
    Pump();
    RouteDemoMap* map = page->map();
    ASSERT_TRUE(map->driving());
    EXPECT_TRUE(warner.inDemoMode());

    // Each step's position is evaluated before the next pump delivers
    // what the warner posted.
    auto step = [&] {
        // Four advances of 125 ms make one step of 500 ms on the virtual clock, with a pump after
        // each so that timers due in between get their turn.
        for (int k = 0; k < 4; ++k) {
            clock_.Advance(125);
            Pump();
        }
        ASSERT_TRUE(warner.WaitUntilEvaluated(kWaitMs));
        Pump();
    };
    int alertStep = -1;
    int16_t alertDistance = -1;
    // At most 150 steps, 75 s of virtual time, and the loop ends at the first alert. The distance
    // is copied in that same step, before a later position can change it.
    for (int k = 0; k < 150 && alertStep < 0; ++k) {
        step();
        if (map->cameraAlertActive()) {
            alertStep = map->steps();
            alertDistance = map->cameraDistance;
        }
    }
    ASSERT_GE(alertStep, 0) << "no alert in " << map->steps() << " steps";
    EXPECT_TRUE(map->alertShown());
    // Inside the camera's 280 m, and ahead of it.
    EXPECT_GT(alertDistance, 70);
    // With the camera at 600 m, the two bounds put the car between 320 m and 530 m up Mill Lane
    // when the alert is first seen.
    EXPECT_LE(alertDistance, 280);
    // The whole list is compared, so a second announcement up to this point would fail the test as
    // surely as a missing one. The last key carries the value 50 written above.
    EXPECT_EQ(voice.said(), (std::vector<std::vector<std::string>>{{"camera_prefix", "gatso", "limit_50kph"}}));
    EXPECT_EQ(beeper_.calls, std::vector<std::string>{"pattern3 1"});

    // Past the camera the alert ends, and the page resumes the warner.
    for (int k = 0; k < 100 && map->cameraAlertActive(); ++k) step();
    EXPECT_FALSE(map->cameraAlertActive());
    EXPECT_FALSE(map->alertShown());
    EXPECT_TRUE(warner.inDemoMode());

    page->Destroy();
    Pump();
    // Checked after the pump, so that whatever the page's end has posted is delivered first.
    EXPECT_FALSE(warner.inDemoMode());
    CameraAlertInfo info;
    warner.GetAlertInfo(&info);
    // The return value above is not looked at; a distance of -1 is the check that no camera
    // distance from the drive is left behind.
    EXPECT_EQ(info.distance, -1);
    // The link is a local of this test, so its registration is withdrawn before it goes out of
    // scope.
    SetRouteDemoWarners(nullptr, nullptr);
    EXPECT_EQ(GetPageCount(), 0);
    engine.ClearRoute();
}

}  // namespace routedemowarn
}  // namespace
}  // namespace nav::test
