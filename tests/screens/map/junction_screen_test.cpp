// The junction picture on a real navigation screen: due from the guidance,
// composed on the next paint and copied over the map, kept for later
// paints, and the map back once the junction timer's message arrives.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "junction_fixture.h"
#include "nav/mapdb/road_view.h"
#include "nav/platform/device_fs.h"
#include "nav/render/map_renderer.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/screens/map/navi_screen.h"
#include "nav/screens/map/widget_state.h"
#include "nav/test/road_sketch.h"
#include "nav/test/route_card.h"
#include "screen_size.h"
#include "test_styles.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

class JunctionEngine final : public NaviEngine {
public:
    bool HasRoute() override { return route != nullptr; }
    const Route* GetCurrentRoute(RouteTileBox*) override { return route; }
    void ReleaseRoute() override {}
    SignpostInfo GetGuidanceInfo() override { return info; }
    const Route* route = nullptr;
    SignpostInfo info;
};

const uint16_t kBlue = PackRgb565(0, 0, 255);

class JunctionScreenTest : public ToolkitFixture, public ::testing::WithParamInterface<ScreenSize> {
protected:
    void SetUp() override {
        const int32_t w = GetParam().w, h = GetParam().h;
        SetUpScreen(w, h);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        std::filesystem::create_directories(root_ / "jv" / "cfg");
        std::filesystem::create_directories(root_ / "jv" / "DAY.EU");
        root_.WriteFile("jv/cfg/GMS_DE.cfg.xml",
                        "<GMS country=\"DE\"><TEMPLATE name=\"SON_A\" width=\"100\" height=\"30\">"
                        "<PANEL><RECT fill=\"#0000ff\" stroke=\"#0000ff\" width=\"100\" height=\"30\"/></PANEL>"
                        "</TEMPLATE></GMS>");
        ASSERT_TRUE(WritePngSpec(root_ / "jv" / "DAY.EU" / "GJV_A01.png", Solid(w, h, 96, 96, 96)));
        ASSERT_TRUE(WritePngSpec(root_ / "jv" / "DAY.EU" / "GJV_A01_R.png",
                                 Picture(w, h, true, [](int, int) { return std::array<uint8_t, 4>{0, 0, 0, 0}; })));

        sketch_ = SketchRoads("A-------B-------C");
        ASSERT_TRUE(card_.Open(sketch_.g));
        ASSERT_EQ(roads_.Open(&card_.db()), 0);
        route_.links = {sketch_.Drive('A', 'B'), sketch_.Drive('B', 'C')};
        route_.instructions.resize(2);
        MapRenderer::Options o;
        o.width = w + 50;
        o.height = h + 50;
        o.ppmX = o.ppmY = 2952.7559;
        ASSERT_EQ(renderer_.Init(o, std::make_unique<TestStyles>(), &card_.db(),
                                 std::make_unique<RecordingDrawer>(&log_)),
                  0);
        NaviScreenOptions options;
        options.junctionViews = true;
        options.junctionFolder = "\\jv";
        screen_ = new NaviScreen(nullptr, 0, 0, w, h, &renderer_, &engine_, &roads_, options);
        screen_->Show();
        Pump();
    }
    void TearDown() override {
        ToolkitFixture::TearDown();
        FreeJunctionViewBuffers();
        platform::DeviceFs::ClearRoot();
    }
    RouteStatus WithJunction(int32_t distance) {
        RouteStatus s;
        s.manoeuvreCount = 1;
        s.manoeuvres[0].instruction.code = 3;
        s.manoeuvres[0].linkIndex = 0;
        s.manoeuvres[0].distance = distance;
        s.manoeuvres[0].flag = 1;
        s.junctionView = 1;
        s.fix.speedMph = 120000;  // taken up from 466 m
        return s;
    }
    void TimerExpires() {
        WndMsg tick;
        tick.type = kJunctionTimerMessage;
        tick.windowId = screen_->windowId();
        screen_->Dispatch(tick);
        Pump();
    }
    void Paint() {
        screen_->Invalidate();
        Pump();
    }
    std::string State() const {
        std::string line;
        AppendWidgetStateFields(*screen_, line);
        return line;
    }
    int32_t MidX() const { return GetParam().w / 2; }
    int32_t MidY() const { return GetParam().h / 2; }

    TempDir root_;
    RoadSketch sketch_;
    RouteCard card_;
    RoadView roads_;
    Route route_;
    JunctionEngine engine_;
    std::vector<std::string> log_;
    MapRenderer renderer_;
    NaviScreen* screen_ = nullptr;
};

TEST_P(JunctionScreenTest, PictureReplacesTheMapUntilTheTimer) {
    screen_->MoveTo(10000, {200, 100}, 0, true);
    Paint();
    const uint16_t map = At(MidX(), MidY());
    ASSERT_NE(map, kGrey);

    engine_.route = &route_;
    engine_.info = MakeSign("DE", "SON_A", 'R');
    ASSERT_EQ(0, screen_->SetGuidance(WithJunction(400)));
    EXPECT_EQ(kJunctionDue, screen_->junctionState);
    Paint();
    EXPECT_EQ(kJunctionShown, screen_->junctionState);
    EXPECT_EQ(kGrey, At(MidX(), MidY()));
    EXPECT_EQ(kGrey, At(GetParam().w - 1, GetParam().h - 1));
    EXPECT_NE(State().find(" jv=2 picture=GJV_A01"), std::string::npos) << State();
    // The signpost panel of the template lies on the picture.
    int blue = 0;
    for (int32_t y = 0; y < GetParam().h; ++y) {
        for (int32_t x = 0; x < GetParam().w; ++x) blue += At(x, y) == kBlue;
    }
    EXPECT_GT(blue, 100 * 30 / 2);

    // Later paints copy the same picture; the same sign keeps the timer.
    ASSERT_EQ(0, screen_->SetGuidance(WithJunction(300)));
    Paint();
    EXPECT_EQ(kJunctionShown, screen_->junctionState);
    EXPECT_EQ(kGrey, At(MidX(), MidY()));

    // Fourteen seconds on: the timer's message brings the map back.
    ASSERT_GE(screen_->junctionTimer, 0);
    TimerExpires();
    EXPECT_EQ(kJunctionDismissed, screen_->junctionState);
    EXPECT_EQ(map, At(MidX(), MidY()));
    EXPECT_NE(State().find(" jv=3 picture=-"), std::string::npos) << State();
    // And it stays while the distance keeps falling.
    ASSERT_EQ(0, screen_->SetGuidance(WithJunction(200)));
    Paint();
    EXPECT_EQ(map, At(MidX(), MidY()));
}

// Guidance without a view for the junction ahead clears the state; the
// sign still kept from before must not bring the picture back.
TEST_P(JunctionScreenTest, NoViewInTheGuidanceShowsTheMap) {
    screen_->MoveTo(10000, {200, 100}, 0, true);
    Paint();
    const uint16_t map = At(MidX(), MidY());
    engine_.route = &route_;
    engine_.info = MakeSign("DE", "SON_A", 'R');
    screen_->SetGuidance(WithJunction(400));
    Paint();
    ASSERT_EQ(kJunctionShown, screen_->junctionState);
    RouteStatus none = WithJunction(350);
    none.junctionView = 0;
    screen_->SetGuidance(none);
    EXPECT_EQ(kJunctionNone, screen_->junctionState);
    Paint();
    EXPECT_EQ(kJunctionNone, screen_->junctionState);
    EXPECT_EQ(map, At(MidX(), MidY()));
    EXPECT_NE(State().find(" jv=0 picture=-"), std::string::npos) << State();
}

// A picture that cannot be read leaves the map and drops the view.
TEST_P(JunctionScreenTest, MissingPictureShowsTheMap) {
    screen_->MoveTo(10000, {200, 100}, 0, true);
    Paint();
    const uint16_t map = At(MidX(), MidY());
    engine_.route = &route_;
    engine_.info = MakeSign("DE", "SON_A", 'R', "GJV_B02");
    screen_->SetGuidance(WithJunction(400));
    Paint();
    EXPECT_EQ(kJunctionNone, screen_->junctionState);
    EXPECT_EQ(0, screen_->junctionSign.valid);
    EXPECT_EQ(map, At(MidX(), MidY()));
}

// The picture is taken up as the junction comes within what the vehicle
// covers in the picture's 14 seconds (100 m at least), not as soon as the
// manoeuvre is announced.
TEST_P(JunctionScreenTest, TakenUpWithinReachOfTheJunction) {
    engine_.route = &route_;
    struct Case {
        int32_t kmh, distance;
        bool due;
    } cases[] = {
        {142, 1730, false}, {142, 600, false}, {142, 553, false}, {142, 552, true}, {142, 300, true},
        {90, 351, false},   {90, 350, true},   {50, 300, false},  {50, 194, true},  {20, 120, false},
        {20, 100, true},    {0, 101, false},   {0, 100, true},    {0, 5, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kmh << " km/h, " << c.distance << " m");
        // Each case a junction of its own, after one without a picture.
        RouteStatus none = WithJunction(3000);
        none.junctionView = 0;
        screen_->SetGuidance(none);
        const std::string name = "GJV_T" + std::to_string(10 + n++);
        engine_.info = MakeSign("DE", "SON_A", 'R', name.c_str());
        RouteStatus s = WithJunction(c.distance);
        s.fix.speedMph = c.kmh * 1000;
        screen_->SetGuidance(s);
        EXPECT_EQ(c.due ? kJunctionDue : kJunctionNone, screen_->junctionState);
    }
}

// A motorway exit at 142 km/h, one fix a second from 2 km out: the picture
// covers the last 14 seconds before the exit and goes once it is passed.
TEST_P(JunctionScreenTest, MotorwayExitPictureUpToTheExit) {
    screen_->MoveTo(10000, {200, 100}, 0, true);
    Paint();
    const uint16_t map = At(MidX(), MidY());
    engine_.route = &route_;
    engine_.info = MakeSign("DE", "SON_A", 'R');
    const double speed = 142 / 3.6;
    int firstShown = -1, lastShown = -1, shownAt = -1;
    for (int t = 0;; ++t) {
        const int32_t d = static_cast<int32_t>(2000 - speed * t);
        if (d < 0) break;
        RouteStatus s = WithJunction(d);
        s.fix.speedMph = 142000;
        screen_->SetGuidance(s);
        Paint();
        if (screen_->junctionState == kJunctionShown) {
            if (firstShown < 0) {
                firstShown = d;
                shownAt = t;
            }
            lastShown = d;
            if (t - shownAt == 13) TimerExpires();  // its 14th second ends before the next fix
        }
    }
    EXPECT_LE(firstShown, 552);
    EXPECT_GT(firstShown, 552 - 40);
    EXPECT_GE(lastShown, 0);
    EXPECT_LT(lastShown, 60);
    // Past the exit the next manoeuvre has no picture: the map is back.
    RouteStatus after = WithJunction(4000);
    after.junctionView = 0;
    screen_->SetGuidance(after);
    Paint();
    EXPECT_EQ(map, At(MidX(), MidY()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, JunctionScreenTest,
                         ::testing::Values(ScreenSize{800, 480}, ScreenSize{480, 272}, ScreenSize{320, 240}),
                         [](const ::testing::TestParamInfo<ScreenSize>& p) {
                             return std::to_string(p.param.w) + "x" + std::to_string(p.param.h);
                         });

}  // namespace
}  // namespace nav::test
