// The navigation screen on a drawn card with a stand-in engine: the
// manoeuvres and lanes it copies, the junction sign's states with the
// timer's end called directly (a fake clock), the button bar shown and
// hidden by its timer's message, the focus beside the panel, and the
// front frame's heading kept for small turns.
#include "nav/screens/map/navi_screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "counting_observer.h"
#include "nav/mapdb/road_view.h"
#include "nav/render/map_renderer.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/shell/display.h"
#include "nav/test/road_sketch.h"
#include "nav/test/route_card.h"
#include "nav/ui/image_button.h"
#include "test_styles.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

class RouteStandInEngine final : public NaviEngine {
public:
    bool HasRoute() override { return route != nullptr; }
    const Route* GetCurrentRoute(RouteTileBox*) override {
        if (route != nullptr) ++holds;
        return route;
    }
    void ReleaseRoute() override { --holds; }
    SignpostInfo GetGuidanceInfo() override { return info; }
    const Route* route = nullptr;
    SignpostInfo info;
    int holds = 0;
};

class NaviScreenTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        sketch_ = SketchRoads("A-------B-------C-------D");
        ASSERT_TRUE(card_.Open(sketch_.g));
        ASSERT_EQ(roads_.Open(&card_.db()), 0);
        for (const char* p = "ABCD"; p[1] != 0; ++p) {
            route_.links.push_back(sketch_.Drive(p[0], p[1]));
            route_.instructions.emplace_back();
        }
        MapRenderer::Options o;
        o.width = 850;
        o.height = 530;
        o.ppmX = o.ppmY = 2952.7559;
        ASSERT_EQ(renderer_.Init(o, std::make_unique<TestStyles>(), &card_.db(),
                                 std::make_unique<RecordingDrawer>(&log_)),
                  0);
        renderer_.SetObserver(&observer_);
        NaviScreenOptions options;
        options.junctionViews = true;
        screen_ = new NaviScreen(nullptr, 0, 0, 800, 480, &renderer_, &engine_, &roads_, options);
        screen_->Show();
        Pump();
    }
    void TearDown() override {
        ToolkitFixture::TearDown();
        renderer_.SetObserver(nullptr);
    }
    RouteStatus TwoManoeuvres() {
        RouteStatus s;
        s.manoeuvreCount = 2;
        ManoeuvreRecord& a = s.manoeuvres[0];
        a.instruction.code = 3;
        a.instruction.aux = 1;
        a.linkIndex = 0;
        a.distance = 420;
        a.flag = 1;
        a.lineLength[0] = 4;
        a.lineKind[0] = 4;
        a.namePartLength[0] = 2;
        a.lineText[0][0] = u'M';
        a.lineText[0][3] = u'z';
        ManoeuvreRecord& b = s.manoeuvres[1];
        b.instruction.code = 21;
        b.instruction.aux = 1;
        b.linkIndex = 1;
        b.distance = 90;
        b.junction = {4, 2, 3, 12, 8};
        return s;
    }
    SignpostInfo Sign(char c) {
        SignpostInfo i;
        i.valid = 1;
        i.picture = {'G', 'J', 'V', '_', c};
        return i;
    }

    RoadSketch sketch_;
    RouteCard card_;
    RoadView roads_;
    Route route_;
    RouteStandInEngine engine_;
    std::vector<std::string> log_;
    CountingObserver observer_;
    MapRenderer renderer_;
    NaviScreen* screen_ = nullptr;
};

TEST_F(NaviScreenTest, CopiesManoeuvresAndLanes) {
    RouteStatus s = TwoManoeuvres();
    EXPECT_EQ(screen_->SetGuidance(s), -1);  // no route yet
    engine_.route = &route_;
    s.lanes.setCount = 2;
    s.lanes.maxLanes = 3;
    s.lanes.present = {0xE000, 0, 0};
    s.lanes.recommended = {0x4000, 0, 0};
    s.phase = 2;
    ASSERT_EQ(screen_->SetGuidance(s), 0);
    EXPECT_EQ(engine_.holds, 0);
    const ManeuverView& a = screen_->maneuvers[0];
    EXPECT_EQ(a.icon, 4);
    EXPECT_EQ(a.distance, 420);
    EXPECT_EQ(a.lengths[0], 4);
    EXPECT_EQ(a.kinds[0], 4);
    EXPECT_EQ(a.splits[0], 2);
    EXPECT_EQ(a.texts[0][3], u'z');
    EXPECT_EQ(a.lengths[1], 0);
    const ManeuverView& b = screen_->maneuvers[1];
    EXPECT_EQ(b.armCount, 4);
    EXPECT_EQ(b.arms[0], 8);
    EXPECT_EQ(screen_->showPanel, 1);
    EXPECT_EQ(screen_->laneMode, 2);
    EXPECT_EQ(screen_->laneCount, 3);
    EXPECT_EQ(screen_->laneMasksA[0], 0xE000);
    EXPECT_EQ(screen_->laneMasksB[0], 0x4000);
    EXPECT_EQ(screen_->guidancePhase, 2);
    // Without manoeuvres both views are empty again.
    s.manoeuvreCount = 0;
    EXPECT_EQ(screen_->SetGuidance(s), -1);
    EXPECT_EQ(screen_->maneuvers[0].icon, -1);
    EXPECT_EQ(screen_->laneMode, 0);
}

TEST_F(NaviScreenTest, JunctionSignStates) {
    engine_.route = &route_;
    engine_.info = Sign('A');
    RouteStatus s = TwoManoeuvres();
    s.junctionView = 1;
    s.fix.speedMph = 130000;  // the picture is taken up 505 m ahead
    screen_->SetGuidance(s);
    EXPECT_EQ(screen_->junctionState, kJunctionDue);
    EXPECT_GE(screen_->junctionTimer, 0);
    EXPECT_EQ(screen_->junctionSign.picture[4], 'A');
    const int32_t timer = screen_->junctionTimer;
    // The same junction again leaves sign and timer alone.
    s.manoeuvres[0].distance = 300;
    screen_->SetGuidance(s);
    EXPECT_EQ(screen_->junctionTimer, timer);
    EXPECT_EQ(screen_->junctionState, kJunctionDue);
    // Fourteen seconds later: dismissed, and it stays so while the
    // distance keeps falling.
    screen_->OnJunctionTimer();
    EXPECT_EQ(screen_->junctionState, kJunctionDismissed);
    EXPECT_EQ(screen_->junctionSign.valid, 0);
    EXPECT_EQ(screen_->junctionTimer, -1);
    s.manoeuvres[0].distance = 200;
    screen_->SetGuidance(s);
    EXPECT_EQ(screen_->junctionState, kJunctionDismissed);
    // A new manoeuvre (the distance grew): due again.
    engine_.info = Sign('B');
    s.manoeuvres[0].distance = 480;
    screen_->SetGuidance(s);
    EXPECT_EQ(screen_->junctionState, kJunctionDue);
    EXPECT_EQ(screen_->junctionSign.picture[4], 'B');
    // No picture can be composed yet: the paint drops it and shows the map.
    screen_->Invalidate();
    Pump();
    EXPECT_EQ(screen_->junctionState, kJunctionNone);
    EXPECT_EQ(screen_->junctionSign.valid, 0);
    // A status without junction view, or without manoeuvres.
    s.junctionView = 0;
    screen_->junctionState = kJunctionShown;
    screen_->SetGuidance(s);
    EXPECT_EQ(screen_->junctionState, kJunctionNone);
    screen_->junctionSign.valid = 1;
    s.manoeuvreCount = 0;
    screen_->SetGuidance(s);
    EXPECT_EQ(screen_->junctionSign.valid, 0);
}

TEST_F(NaviScreenTest, ButtonBarForThreeSeconds) {
    ButtonBarItem bar(screen_, 150, 410, 480, 70, 800, gCommonImageSet);
    IconItem out(screen_, 0, 200, 60, 60);
    IconItem in(screen_, 740, 200, 60, 60);
    VolumeBarItem volume(screen_, 0, 300, 400, 90, 800, gCommonImageSet, -1);
    auto* opener = new ImageButton(screen_, 150, 410, 480, 70, gMenuImageSet, 0, true);
    opener->Show();
    Pump();
    screen_->SetItems(&bar, &volume, &out, &in, opener);
    screen_->warningsOn = 0;
    screen_->ShowMapButtons();
    EXPECT_TRUE(bar.visible());
    EXPECT_TRUE(out.visible());
    EXPECT_TRUE(in.visible());
    EXPECT_FALSE(opener->IsShown());
    EXPECT_GE(screen_->buttonTimer, 0);
    volume.Show();
    // The timer's message hides them all again.
    WndMsg m;
    m.type = kButtonTimerMessage;
    m.windowId = screen_->windowId();
    screen_->Dispatch(m);
    EXPECT_FALSE(bar.visible());
    EXPECT_FALSE(volume.visible());
    EXPECT_FALSE(out.visible());
    EXPECT_TRUE(opener->IsShown());
    EXPECT_EQ(screen_->buttonTimer, -1);
    screen_->SetItems(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(NaviScreenTest, FocusBesideThePanel) {
    engine_.route = &route_;
    screen_->SetGuidance(TwoManoeuvres());
    screen_->UpdateViewCentre(true);
    EXPECT_EQ(screen_->centredFullWidth, 0);
    EXPECT_EQ(screen_->focus().x, 254);
    EXPECT_EQ(screen_->focus().y, 320);
    EXPECT_EQ(screen_->home().x, 279);
    // A lane display centres the map.
    RouteStatus s = TwoManoeuvres();
    s.lanes.setCount = 1;
    screen_->SetGuidance(s);
    screen_->UpdateViewCentre(false);
    EXPECT_EQ(screen_->centredFullWidth, 1);
    EXPECT_EQ(screen_->focus().x, 400);
    // Without a route nothing moves.
    engine_.route = nullptr;
    screen_->warningShown = 0;
    screen_->UpdateViewCentre(true);
    EXPECT_EQ(screen_->focus().x, 400);
}

TEST_F(NaviScreenTest, SmallTurnsKeepTheFrame) {
    const MapPoint p = {200, 100};
    screen_->MoveTo(10000, p, 0, false);
    EXPECT_EQ(observer_.draws, 1);
    screen_->MoveTo(10000, p, 7, false);
    EXPECT_EQ(observer_.draws, 1);
    screen_->MoveTo(10000, p, 353, false);  // -7 normalised: no wrap-around
    EXPECT_EQ(observer_.draws, 2);
    screen_->MoveTo(10000, p, 353 + 8, false);
    EXPECT_EQ(observer_.draws, 3);
    EXPECT_EQ(renderer_.GetFrontFrame()->heading, 1);
    // Forced: drawn in the asked heading.
    screen_->MoveTo(10000, p, 5, true);
    EXPECT_EQ(renderer_.GetFrontFrame()->heading, 5);
}

TEST_F(NaviScreenTest, VehicleIconAtTheFocus) {
    // COMMON's frame 0 (40 x 40) stands in for the arrow at heading 0.
    gVehicleIconSet = gCommonImageSet;
    const MapPoint p = {200, 100};
    // A route without a manoeuvre: the focus centred, two thirds down.
    engine_.route = &route_;
    screen_->UpdateViewCentre(true);
    screen_->MoveTo(10000, p, 0, true);
    for (bool follow : {true, false}) {
        SCOPED_TRACE(follow);
        screen_->followVehicle = follow ? 1 : 0;
        screen_->SetColour(0x001F);
        screen_->FillRect(0, 0, 800, 480);
        screen_->DrawVehicleIcon(p, 0);
        // Centred on the focus (400, 320): 380..419 x 300..339.
        EXPECT_EQ(At(380, 300), 0x07E0);
        EXPECT_EQ(At(419, 339), 0x07E0);
        EXPECT_EQ(At(379, 300), 0x001F);
        EXPECT_EQ(At(420, 339), 0x001F);
    }
    gVehicleIconSet = -1;
}

TEST_F(NaviScreenTest, HeadingTurnAnimation) {
    screen_->startHeading = 10;
    screen_->endHeading = 190;
    screen_->animSteps = 4;
    screen_->StartHeadingTurn();
    EXPECT_EQ(screen_->turnDirection, -1);
    EXPECT_EQ(screen_->GetAnimatedHeading(), 10 - 45);
    screen_->startHeading = 190;
    screen_->endHeading = 10;
    screen_->StartHeadingTurn();
    EXPECT_EQ(screen_->turnDirection, 1);
}

}  // namespace
}  // namespace nav::test

namespace nav::test {
namespace {

// The panel's images: arrows 30 x 30, arms 8 x 8, bases 40 x 40, distance
// segments 20 x 10, each frame in its own colour.
std::vector<ArchiveSet> PanelSets() {
    ArchiveSet service{"SERVICE", {SolidFrame(1, 1, 0)}};
    for (int f = 1; f <= 87; ++f) {
        const int32_t w = f >= 84 ? 20 : f >= 81 ? 40 : f >= 65 ? 8 : f == 1 ? 16 : 30;
        const int32_t h = f >= 84 ? 10 : w;
        service.frames.push_back(SolidFrame(w, h, FrameColour(f + 400)));
    }
    return {FixtureSets()[0], FixtureSets()[1], service};
}

class PanelTest : public ToolkitFixture {
protected:
    void Make(int32_t w, int32_t h) {
        SetUpScreen(w, h);
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(PanelSets());
        gServiceIconSet = OpenImageSet("SERVICE");
        screen_ = new NaviScreen(nullptr, 0, 0, w, h, nullptr, nullptr, nullptr, NaviScreenOptions{});
        screen_->Show();
        Pump();
        screen_->maneuvers[0].icon = 4;
        screen_->maneuvers[0].distance = 401;
    }
    void SetUp() override {}
    void TearDown() override {
        ToolkitFixture::TearDown();
        gServiceIconSet = -1;
    }
    void Text(const char16_t* t) {
        ManeuverView& m = screen_->maneuvers[0];
        const size_t n = std::char_traits<char16_t>::length(t);
        std::copy_n(t, n, m.texts[0].begin());
        m.lengths[0] = static_cast<uint8_t>(n);
        m.splits[0] = 255;
    }
    // Which segment frame lies at segment k of the bar at (x, y).
    int32_t Segment(int32_t x, int32_t y, int k, int32_t gap = 3) {
        const uint16_t c = At(x + 2, y + k * (10 + gap) + 2);
        for (int f = 84; f <= 87; ++f) {
            if (c == FrameColour(f + 400)) return f;
        }
        return -1;
    }
    NaviScreen* screen_ = nullptr;
};

TEST_F(PanelTest, NormalFormAt401Metres) {
    Make(800, 480);
    const uint16_t above = At(547, 110);
    const uint16_t top = At(400, 5);
    screen_->DrawGuidancePanel();
    for (int k = 0; k < 5; ++k) EXPECT_EQ(Segment(771, 197, k), 84) << k;
    EXPECT_EQ(Segment(771, 197, 5), 85);
    // No texts: no text box above the panel, no band at the top.
    EXPECT_EQ(At(547, 110), above);
    EXPECT_EQ(At(400, 5), top);
    // The arrow at its place: (X - 7 + 43, Y + 12).
    EXPECT_EQ(At(537 - 7 + 43 + 5, 156 + 12 + 5), FrameColour(404));
    // One text that fits: its box above the panel.
    Text(u"Markt");
    screen_->DrawGuidancePanel();
    EXPECT_NE(At(547, 110), above);
    EXPECT_EQ(At(400, 5), top);
}

TEST_F(PanelTest, NearFormAt400Metres) {
    Make(800, 480);
    screen_->maneuvers[0].distance = 400;
    Text(u"Markt");
    const uint16_t top = At(400, 5);
    screen_->DrawGuidancePanel();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Segment(771, 227, k), 86) << k;
    EXPECT_EQ(Segment(771, 227, 4), 87);
    EXPECT_EQ(Segment(771, 227, 5), 87);
    EXPECT_NE(At(400, 5), top);  // the band at the top
    // At 50 m all six are lit.
    screen_->maneuvers[0].distance = 50;
    screen_->DrawGuidancePanel();
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Segment(771, 227, k), 87) << k;
}

// Near the turn the distance leaves the panel's distance box for the band
// at the top; without texts the band holds the distance alone, so it is
// never lost.
class NearBandTest : public PanelTest {
protected:
    void ExpectBandAt(int32_t w, int32_t h) {
        Make(w, h);
        for (const int32_t metres : {300, 40}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " " << metres << " m");
            screen_->maneuvers[0].distance = metres;
            const uint16_t top = At(w / 2, 5);
            screen_->DrawGuidancePanel();
            EXPECT_NE(At(w / 2, 5), top) << "no band at the top";
        }
    }
};

TEST_F(NearBandTest, WithoutTextsTheBandShowsTheDistance800) { ExpectBandAt(800, 480); }
TEST_F(NearBandTest, WithoutTextsTheBandShowsTheDistance480) { ExpectBandAt(480, 272); }
TEST_F(NearBandTest, WithoutTextsTheBandShowsTheDistance320) { ExpectBandAt(320, 240); }

TEST_F(PanelTest, BarStaysOnNarrowScreens) {
    Make(320, 240);
    screen_->maneuvers[0].distance = 300;
    screen_->DrawGuidancePanel();
    // 214 + 144 would lie past the right edge; the bar keeps inside.
    EXPECT_EQ(Segment(296, 9 + 78 + 2 + 11, 5, 1), 87);
}

TEST_F(PanelTest, StreetBoxAndNextStopEnd) {
    Make(480, 272);
    // A text no font narrowing makes fit still ends, wrapped in two lines.
    Text(u"Sehrlangerstrassennamewieesihnkaumgibt");
    screen_->DrawStreetBox(false);
    EXPECT_EQ(At(480 - 100 - 1, 272 - 39 - 1 - 106 - 20), Display::PackColour(255, 255, 255));
    screen_->nextStopDistance = 1200;
    screen_->nextStopTime = 600;
    screen_->DrawNextStopBox(0, 3, 23, 50);
    EXPECT_EQ(At(480 - 130 - 1 + 1, screen_->nextStopY + 1), Display::PackColour(0, 0, 0));
}

}  // namespace
}  // namespace nav::test
