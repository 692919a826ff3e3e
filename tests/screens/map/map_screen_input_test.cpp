// The map screen's pen, keys and pages on the real loop: the window
// manager, the widget registry and RunMessageLoop on this thread, the
// screen on a card the card builder made from a small .osm, input posted
// as the main window posts it. The pen cases as a table, the zoom limits,
// the bar's and the volume bar's timers in real time, the view-mode and
// day/night zones, every page of the table opening and giving the map
// back, and the hardware key's notice page.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nav/core/shared_state.h"
#include "nav/render/map_renderer.h"
#include "nav/render/marker_painter.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_worker.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/screens/map/notice_page.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/client_queue.h"
#include "nav/shell/platform_profile.h"
#include "nav/ui/image_button.h"
#include "nav/ui/page.h"
#include "nav/ui/text_button.h"
#include "nav/userdata/settings.h"
#include "client_queue_fixture.h"
#include "road_card_fixture.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// Stands for a program that may have a route but is not guiding. Tests set hasRoute after the
// screen is made; StartScreen puts it back to false, so a case with a route has to set it again.
class UnguidedStandInEngine final : public NaviEngine {
public:
    bool HasRoute() override { return hasRoute; }
    bool IsGuiding() override { return false; }
    bool hasRoute = false;
};

// Zoom buttons 30 x 40, the other decorations 12 x 12; "COMMON" frame 27
// (the left edge of the information bar's first box) 30 wide.
std::vector<ArchiveSet> InputSets() {
    std::vector<ArchiveSet> sets = FixtureSets();
    for (ArchiveSet& s : sets) {
        if (s.name != "COMMON") continue;
        // The frames are appended, so f is also the frame's index only if the set comes with
        // exactly one frame, number 0. A longer "COMMON" in FixtureSets would shift them all and
        // move the box edge the pen points are worked out from.
        for (int f = 1; f <= 27; ++f) s.frames.push_back(SolidFrame(f == 27 ? 30 : 20, 20, FrameColour(f)));
    }
    ArchiveSet deco{"MAPDECO", {}};
    for (int f = 0; f <= 37; ++f) {
        const bool zoom = f >= 9 && f <= 12;
        // Adding 300 gives these frames the colour codes 300 to 337, apart from the 1 to 27 used
        // for "COMMON" above.
        deco.frames.push_back(SolidFrame(zoom ? 30 : 12, zoom ? 40 : 12, FrameColour(f + 300)));
    }
    ArchiveSet car{"CAR_GREEN", {}};
    for (int f = 0; f < 59; ++f) car.frames.push_back(SolidFrame(20, 20, 0xF800));
    sets.push_back(deco);
    sets.push_back(ArchiveSet{"SERVICE", {SolidFrame(1, 1, 0), SolidFrame(16, 16, 0x1111)}});
    sets.push_back(car);
    ArchiveSet timer{"RTTIMER", {}};
    for (int f = 0; f <= 6; ++f) timer.frames.push_back(SolidFrame(f == 3 ? 20 : 1, f == 3 ? 15 : 30, FrameColour(f)));
    sets.push_back(timer);
    return sets;
}

// Screen points on 480 x 272 (bar 320 x 39 at x 80, opener from x 95).
struct Pt {
    int32_t x, y;
};
constexpr Pt kMapMiddle{240, 136};
constexpr Pt kOpener{240, 20};
constexpr Pt kZoomOut{22, 116};
constexpr Pt kZoomIn{458, 116};
// From left to right the tests use these as volume, map browsing, view mode, day/night and
// warnings. They answer only once the bar is open, so a test goes through OpenBar first.
constexpr Pt kZone[5] = {{111, 19}, {175, 26}, {243, 26}, {303, 19}, {367, 19}};
constexpr Pt kVolumePlus{335, 74};
constexpr Pt kSpeedBox{60, 260};
constexpr Pt kTimeBox{200, 260};
constexpr Pt kBoxBoundary{105, 260};  // w27 + 75
constexpr Pt kMusic{472, 6};
constexpr Pt kTmc{7, 21};
// Marks the end of the posted input for Drain. The number must stay different from the messages
// the program posts itself, or OnDrain would be called for those as well.
constexpr uint32_t kDrainMessage = 1900;

// The usual order is SetUp (card, feature flags, toolkit), Make (the screen), then taps that each
// end in Drain. Tests that run a table of cases call NextScreen before each Make, so that no case
// sees the pages, timers or settings of the one before. The road card is built once per test and
// shared by its screens.
class MapInput : public ToolkitFixture, public RoadCardFixture {
protected:
    void SetUp() override {
        // If this fails, gtest skips the test body but still calls TearDown, so the code there has
        // to cope with no screen having been made.
        ASSERT_TRUE(Build({{0, 600, {{"highway", "residential"}, {"name", "Market Street"}}},
                           {400, 600, {{"highway", "residential"}}}},
                          "DE"));
        // Set before any Make, because the application record is global and a screen can look at
        // it while it is being built.
        gAppRecord.features.tmc = 1;
        gAppRecord.features.musicPlayer = 1;
        StartScreen();
    }
    void TearDown() override {
        // The screen goes first, while the flags are still as it was made with. The record and the
        // page makers are global to the process, so whatever a test leaves in them would reach the
        // next one; the last line takes NoPage out again.
        EndScreen();
        gAppRecord.features.tmc = 0;
        gAppRecord.features.musicPlayer = 0;
        gAppRecord.features.countdown = 0;
        MapScreen::SetPageMaker(MapScreen::PageKind::kMainMenu, nullptr);
    }
    // A fresh window manager, registry and settings for the next screen.
    void StartScreen() {
        SetUpScreen(480, 272);
        // Emptied first on purpose: assigning straight away would construct the new archive while
        // the old one still lives, and the old one's destructor would then run last.
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(InputSets());
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        settings_.SetDefaults();
        settings_.SetMapLayout(0);
        // Volume 50 shows as level 5 on the volume bar, and one press on plus adds 10 to the
        // setting, or one level.
        settings_.SetVolume(50);
        // state_, settings_ and engine_ live for the whole test, not for one screen, so what the
        // previous case changed in them is put back here.
        state_.pagesOverMap.store(0);
        state_.dayFlag.store(1);
        engine_.hasRoute = false;
        registry_->AddMsgHook(kDrainMessage, this, &MapInput::OnDrain, 0);
    }
    void EndScreen() {
        // The renderer must have finished its work before the tear-down takes the screen's
        // surroundings away. No screen exists yet when the first case of a table calls NextScreen,
        // hence the null check.
        if (screen_ != nullptr) {
            while (screen_->mapRenderer()->IsBusy()) std::this_thread::yield();
        }
        ToolkitFixture::TearDown();
        // Cleared only after the tear-down. A later EndScreen then skips the wait instead of
        // asking a screen that is gone for its renderer.
        screen_ = nullptr;
    }
    void NextScreen() {
        EndScreen();
        StartScreen();
    }

    // The layout is given twice, in the settings and as the option the screen starts with, so that
    // the two agree from the first frame. The asserts leave only this helper when they fail; the
    // calling test runs on.
    void Make(uint8_t layout = 0) {
        settings_.SetMapLayout(layout);
        MapScreenServices s;
        s.db = &db();
        s.engine = &engine_;
        s.state = &state_;
        s.settings = &settings_;
        // The clock reads now_ at each call, so a test moves the screen's time by writing the
        // field. The screen's timers are not driven by it: those run in real time under RunFor.
        s.clock = [this] { return now_; };
        NaviScreenOptions o;
        o.viewMode = layout;
        screen_ = new MapScreen(nullptr, 480, 272, RoadCardFixture::At(300, 200), std::move(s), o);
        screen_->Show();
        Pump();
        ASSERT_TRUE(screen_->mapRenderer()->ready());
        ASSERT_FALSE(screen_->startupMode);
    }

    // Runs the program's loop until everything the posted input caused has
    // been handled (paints aside).
    void Drain() {
        // The marker goes in behind the input already posted. OnDrain posts it again for as long
        // as other work is waiting and finally ends the loop with a quit key, which is what makes
        // RunMessageLoop return 0 here.
        PostDrain();
        ASSERT_EQ(RunMessageLoop(registry_.get()), 0);
    }
    void PostDrain() {
        WndMsg m;
        m.type = kDrainMessage;
        m.windowId = screen_->windowId();
        WmPostMessage(&m);
    }
    static int32_t OnDrain(void* user, const WndMsg&, intptr_t) {
        auto* self = static_cast<MapInput*>(user);
        bool more = false;
        // Whatever is still queued, apart from paints, asks for another round. With a pen release
        // and a paint waiting, the marker is posted again; with just the paint left, the quit key
        // goes out. Counting paints too could keep the loop alive for as long as something
        // redraws.
        for (const WndMsg& m : self->mgr_->Queue().Snapshot()) more = more || m.type != MSG_PAINT;
        if (more) {
            self->PostDrain();
        } else {
            self->mgr_->PostKey(1, 0, kKeyQuit);
        }
        return 0;
    }
    // Runs the loop for that long in real time, timers included.
    void RunFor(int ms) {
        // The loop blocks this thread, so a second one sleeps and posts the quit key. Timers fire
        // meanwhile as they do in the program. The time is a minimum: a loaded machine can make it
        // longer.
        std::thread quit([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            mgr_->PostKey(1, 0, kKeyQuit);
        });
        RunMessageLoop(registry_.get());
        // Joined before anything else, since destroying a thread that is still joinable ends the
        // process. The Drain after it handles what was still queued when the quit key arrived.
        quit.join();
        Drain();
    }
    void Press(Pt p) { mgr_->PostPen(1, 0, 0, p.x, p.y); }
    void Release(Pt p) { mgr_->PostPen(0, 0, 0, p.x, p.y); }
    void TapOn(Pt p) {
        // Both halves of the tap are queued before the loop runs, so a page opened by the press is
        // already in place when the release is handled.
        Press(p);
        Release(p);
        Drain();
    }
    void TapCentre(const Widget* w) {
        // x() and y() are used directly as screen coordinates. A 30 x 40 button at (7, 96) would
        // be tapped at (22, 116).
        TapOn({w->x() + w->width() / 2, w->y() + w->height() / 2});
    }
    void OpenBar() {
        // This tap also starts the bar's three-second timer. Tests that tap a zone afterwards must
        // do so before it runs out.
        TapOn(kOpener);
        ASSERT_TRUE(screen_->barShown());
    }
    // The map as it is with no page over it.
    void ExpectMapBack() {
        // The screen's own count and the shared one are both checked, because other code can
        // change the shared one without the screen, as the test with a second page over the
        // traffic list does.
        EXPECT_EQ(screen_->pagesOpen(), 0);
        EXPECT_EQ(state_.pagesOverMap.load(), 0);
        EXPECT_NE(screen_->IsShown(), 0);
        EXPECT_EQ(GetTopPage(), nullptr);
        EXPECT_EQ(screen_->topPageClass(), "");
    }
    void ExpectPageOver(const std::string& cls) {
        EXPECT_EQ(screen_->topPageClass(), cls);
        EXPECT_EQ(screen_->pagesOpen(), 1);
        EXPECT_EQ(screen_->IsShown(), 0);
    }
    void CloseWithButton() {
        Page* top = GetTopPage();
        ASSERT_NE(top, nullptr);
        ASSERT_NE(top->closeButton(), nullptr);
        TapCentre(top->closeButton());
    }

    UnguidedStandInEngine engine_;
    SharedState state_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    MapScreen* screen_ = nullptr;
    // In seconds, and fixed until a test changes it.
    int64_t now_ = 1000;
};

// ---- The pen -----------------------------------------------------------------

enum class Before { kNothing, kBar, kVolume };

// One row: what is done before the tap, where the tap goes, and the state expected afterwards. The
// level is compared only in rows that expect the volume bar; elsewhere the 5 just fills the field.
struct PenCase {
    const char* what;
    Before before;
    bool route;
    Pt at;
    bool releaseOnly;
    // Expected.
    const char* page;
    int statusBox;
    int timeBox;
    uint32_t scale;
    bool bar;
    bool volume;
    int level;
};

TEST_F(MapInput, PenCases) {
    const PenCase cases[] = {
        {"the map opens the main menu", Before::kNothing, false, kMapMiddle, false, "MainMenuPage", 0, 0, 10000,
         false, false, 5},
        {"a release alone does nothing", Before::kNothing, false, kMapMiddle, true, "", 0, 0, 10000, false, false, 5},
        {"the first box switches speed and clock", Before::kNothing, false, kSpeedBox, false, "", 1, 0, 10000, false,
         false, 5},
        {"the time box without a route", Before::kNothing, false, kTimeBox, false, "", 0, 0, 10000, false, false, 5},
        {"the time box with a route", Before::kNothing, true, kTimeBox, false, "", 0, 1, 10000, false, false, 5},
        {"a boundary between the boxes", Before::kNothing, true, kBoxBoundary, false, "", 0, 0, 10000, false, false,
         5},
        {"the bar's right end without a client point", Before::kNothing, false, {460, 260}, false, "", 0, 0, 10000,
         false, false, 5},
        {"a hidden zoom button is map", Before::kNothing, false, kZoomOut, false, "MainMenuPage", 0, 0, 10000, false,
         false, 5},
        {"bar open: the map does not react", Before::kBar, false, kMapMiddle, false, "", 0, 0, 10000, true, false, 5},
        {"bar open: nor does the information bar", Before::kBar, true, kSpeedBox, false, "", 0, 0, 10000, true,
         false, 5},
        {"bar open: between two buttons", Before::kBar, false, {140, 20}, false, "", 0, 0, 10000, true, false, 5},
        {"bar open: zoom in", Before::kBar, false, kZoomIn, false, "", 0, 0, 7500, true, false, 5},
        {"bar open: zoom out", Before::kBar, false, kZoomOut, false, "", 0, 0, 12500, true, false, 5},
        {"volume open: a press outside it is taken", Before::kVolume, false, kMapMiddle, false, "", 0, 0, 10000, true,
         true, 5},
        {"volume open: plus", Before::kVolume, false, kVolumePlus, false, "", 0, 0, 10000, true, true, 6},
    };
    for (const PenCase& c : cases) {
        SCOPED_TRACE(c.what);
        NextScreen();
        Make();
        // All three are set alike so that neither the animation nor the speed zoom has a different
        // scale to move to. A zoom step is a quarter of the current scale: 10000 becomes 7500 on
        // zooming in and 12500 on zooming out, the values in the table.
        screen_->scale = screen_->targetScale = screen_->speedZoomScale = 10000;
        engine_.hasRoute = c.route;
        if (c.before != Before::kNothing) OpenBar();
        // The volume bar is reached through the open bar, so these rows expect both to be shown.
        if (c.before == Before::kVolume) TapOn(kZone[0]);
        if (c.releaseOnly) {
            Release(c.at);
            // TapOn drains by itself; a lone release has to be drained here before anything is
            // checked.
            Drain();
        } else {
            TapOn(c.at);
        }
        EXPECT_EQ(screen_->topPageClass(), c.page);
        EXPECT_EQ(screen_->pagesOpen(), c.page[0] != 0 ? 1 : 0);
        EXPECT_EQ(settings_.Main(Settings::kStatusBox), c.statusBox);
        EXPECT_EQ(settings_.Main(Settings::kTimeBox), c.timeBox);
        EXPECT_EQ(screen_->scale, c.scale);
        EXPECT_EQ(screen_->barShown(), c.bar);
        EXPECT_EQ(screen_->volumeBarShown(), c.volume);
        if (c.volume) {
            EXPECT_EQ(screen_->volumeBarItem()->level(), c.level);
        }
    }
}

// A larger scale number shows more of the map, so zooming in lowers it.
struct ZoomCase {
    uint8_t layout;
    uint32_t from;
    Pt button;
    uint32_t to;
};

TEST_F(MapInput, ZoomStopsAtItsLimits) {
    // The quarter step is cut off at the limit. From 3000 zooming in would give 2250 and stops at
    // 2500; from 90000 zooming out gives 112500 in layout 0, while layout 1 stops at 100000; from
    // 9000000 it would give 11250000 and stops at 10000000. Rows that start on a limit stay there.
    const ZoomCase cases[] = {
        {0, 3000, kZoomIn, 2500},          {0, 2500, kZoomIn, 2500},
        {1, 90000, kZoomOut, 100000},      {1, 100000, kZoomOut, 100000},
        {0, 9000000, kZoomOut, 10000000},  {0, 90000, kZoomOut, 112500},
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << int{c.layout} << " from " << c.from);
        NextScreen();
        Make(c.layout);
        screen_->scale = screen_->targetScale = screen_->speedZoomScale = c.from;
        // Both flags start opposite to what is expected, so the checks below show that the tap
        // itself changed them.
        screen_->manualZoom = false;
        screen_->routeZoom = true;
        OpenBar();
        TapOn(c.button);
        EXPECT_EQ(screen_->scale, c.to);
        // The animation's next step must not walk it back.
        EXPECT_EQ(screen_->targetScale, c.to);
        EXPECT_EQ(screen_->speedZoomScale, c.to);
        EXPECT_TRUE(screen_->manualZoom);
        EXPECT_FALSE(screen_->routeZoom);
    }
}

TEST_F(MapInput, AManualZoomHoldsTheSpeedZoomForSixtySeconds) {
    Make();
    screen_->scale = screen_->targetScale = screen_->speedZoomScale = 10000;
    OpenBar();
    TapOn(kZoomIn);
    ASSERT_EQ(screen_->scale, 7500u);
    EXPECT_EQ(screen_->manualZoomTime, 1000);
    const MapPoint here = RoadCardFixture::At(300, 200);
    // Exactly 60 seconds after the tap at 1000 the hold still applies; it ends when more than 60
    // have passed, at 1061.
    now_ = 1060;
    screen_->FollowPosition(true, here, 2, 0);
    EXPECT_TRUE(screen_->manualZoom);
    EXPECT_EQ(screen_->speedZoomScale, 7500u);
    now_ = 1061;
    screen_->FollowPosition(true, here, 2, 0);
    EXPECT_FALSE(screen_->manualZoom);
    EXPECT_NE(screen_->speedZoomScale, 7500u);
    // Once released, the speed zoom sets the target scale again, so the two must agree.
    EXPECT_EQ(screen_->targetScale, screen_->speedZoomScale);
}

// ---- The timers in real time ---------------------------------------------------

TEST_F(MapInput, TheBarClosesThreeSecondsAfterItsLastAction) {
    Make();
    OpenBar();
    // The waits stay at least half a second away from the three-second limit on either side: 1.5 s
    // and 2.3 s must find the bar open, 3.5 s must find it closed. Shorten them with care, as each
    // Drain adds a little time of its own.
    RunFor(1500);
    EXPECT_TRUE(screen_->barShown());
    TapOn(kZone[4]);  // warnings off: an action, the timer starts again
    EXPECT_EQ(screen_->warningsOn, 0);
    RunFor(2300);     // 3.8 s after the opening
    EXPECT_TRUE(screen_->barShown());
    EXPECT_TRUE(screen_->zoomInItem()->visible());
    RunFor(1200);     // 3.5 s after the action
    EXPECT_FALSE(screen_->barShown());
    EXPECT_FALSE(screen_->zoomInItem()->visible());
    EXPECT_NE(screen_->opener()->IsShown(), 0);
}

TEST_F(MapInput, TheVolumeBarClosesTwoSecondsAfterItsLastTouch) {
    Make();
    OpenBar();
    TapOn(kZone[0]);
    ASSERT_TRUE(screen_->volumeBarShown());
    // The zoom buttons belong to the open bar but give way while the volume bar is up.
    EXPECT_FALSE(screen_->zoomInItem()->visible());
    EXPECT_EQ(screen_->volumeBarItem()->level(), 5);
    RunFor(1200);
    TapOn(kVolumePlus);
    TapOn(kVolumePlus);
    // Only 1.4 s have passed since the second plus. Had the touches not restarted the two seconds,
    // the volume bar would be gone by now.
    RunFor(1400);  // 2.6 s after the opening
    EXPECT_TRUE(screen_->volumeBarShown());
    // The bar's own timer stopped while the volume bar is open.
    EXPECT_TRUE(screen_->barShown());
    RunFor(1100);  // 2.5 s after the last touch
    EXPECT_FALSE(screen_->volumeBarShown());
    // The button bar closes together with the volume bar and does not get another three seconds of
    // its own.
    EXPECT_FALSE(screen_->barShown());
    // 50 at the start and two presses of 10 each.
    EXPECT_EQ(settings_.Main(Settings::kVolume), 70);
    EXPECT_EQ(screen_->soundOn, 1);
}

// ---- The bar's zones -------------------------------------------------------------

TEST_F(MapInput, ViewModeCyclesAndMovesCoarseViewsToLevelSeven) {
    Make();
    MapScreenStyles* styles = screen_->mapStyles();
    // A higher level number is a finer view with a smaller scale, so level 8 is finer than level
    // 7, and levels 5 and 3 are coarser.
    const uint32_t level7 = styles->GetScale(7);
    struct Case {
        uint32_t scale;
        uint8_t layout;      // after the tap
        bool tilted;
        uint32_t expected;
    };
    // The rows depend on their order. The screen is kept, and each tap moves the layout on from
    // where the last row left it: 0 to 1, 2, 0 and 1 again. Only layout 1 is tilted.
    const Case cases[] = {
        {styles->GetScale(8), 1, true, styles->GetScale(8)},  // fine enough: the scale stays
        {styles->GetScale(7), 2, false, level7},
        {styles->GetScale(5), 0, false, level7},              // coarser: moves to level 7
        {styles->GetScale(3), 1, true, level7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale);
        screen_->scale = screen_->targetScale = screen_->speedZoomScale = c.scale;
        screen_->MoveToPosition();
        // The bar is normally still open from the previous row, but its real timer may have closed
        // it in the meantime.
        if (!screen_->barShown()) OpenBar();
        TapOn(kZone[2]);
        EXPECT_EQ(settings_.Main(Settings::kMapLayout), c.layout);
        EXPECT_EQ(screen_->projection() == kViewModePerspective, c.tilted);
        EXPECT_EQ(screen_->buttonBarItem()->viewMode(), c.layout);
        EXPECT_EQ(screen_->scale, c.expected);
        // Asserted, not just expected, because the next line reads the frame. That frame shows the
        // new scale reached the drawn map and not only the screen's fields.
        ASSERT_NE(screen_->mapRenderer()->GetFrontFrame(), nullptr);
        EXPECT_EQ(screen_->mapRenderer()->GetFrontFrame()->scale, c.expected);
        if (c.layout == 2) {
            EXPECT_EQ(screen_->viewHeading, 0);
        }
    }
}

TEST_F(MapInput, DayAndNightByHand) {
    Make();
    OpenBar();
    // StartScreen set the flag to 1, so the first tap gives night and the second day again. The
    // bar stays open in between, which is why the second tap needs no OpenBar.
    TapOn(kZone[3]);
    EXPECT_EQ(state_.dayFlag.load(), 0);
    EXPECT_TRUE(screen_->dayNightByHand);
    TapOn(kZone[3]);
    EXPECT_EQ(state_.dayFlag.load(), 1);
    EXPECT_TRUE(screen_->barShown());
}

// ---- Pages -----------------------------------------------------------------------

TEST_F(MapInput, EveryPageOpensAndItsCloseGivesTheMapBack) {
    // One screen serves all the pages in turn, so a close that does not bring the map back fully
    // also spoils the steps after it.
    Make();
    // The main menu, from the map.
    TapOn(kMapMiddle);
    ExpectPageOver("MainMenuPage");
    CloseWithButton();
    ExpectMapBack();

    // The traffic list, from the traffic indicator.
    screen_->tmcIndicator()->Show();
    TapOn(kTmc);
    ExpectPageOver("TmcEventPage");
    CloseWithButton();
    ExpectMapBack();

    // The music player, from the music indicator.
    ASSERT_NE(screen_->musicIndicator(), nullptr);
    TapOn(kMusic);
    ExpectPageOver("Mp3PlayerPage");
    CloseWithButton();
    ExpectMapBack();

    // The position page of a client's point.
    screen_->OpenMapPage(MapScreen::PageKind::kPosition, RoadCardFixture::At(100, 100));
    Drain();
    ExpectPageOver("PositionPage");
    CloseWithButton();
    ExpectMapBack();

    // Map browsing, from the bar: the browse control itself.
    OpenBar();
    TapOn(kZone[1]);
    ExpectPageOver("CtrlHostPage");
    // Opening the page closes the bar, and leaving it does not open the bar again: the checks at
    // the end find the opener in its place.
    EXPECT_FALSE(screen_->barShown());
    auto* host = dynamic_cast<CtrlHostPage*>(GetTopPage());
    ASSERT_NE(host, nullptr);
    auto* browse = dynamic_cast<MapBrowseCtrl*>(host->browse());
    ASSERT_NE(browse, nullptr);
    // The browse control takes over the scale the map had when it was opened.
    EXPECT_EQ(browse->scale(), screen_->scale);
    while (screen_->mapRenderer()->IsBusy()) std::this_thread::yield();
    // Handles what the renderer posted on finishing, before the control is told to close. The view
    // button then ends the browsing, as the check for the map below shows.
    Drain();
    browse->OnViewButton(2);
    Drain();
    ExpectMapBack();
    EXPECT_FALSE(screen_->barShown());
    EXPECT_NE(screen_->opener()->IsShown(), 0);
}

// A client's destination taken up at the bar's right end: while its page
// shows, a newer request is dropped; leaving the page unrouted lets it be
// taken up again.
TEST_F(MapInput, AClientsPointShownFromTheBarIsTakenUpUntilTheMapShowsAgain) {
    // The queue is declared before its installation, so at the end of the test it is uninstalled
    // first and destroyed after.
    ClientQueue queue;
    const InstalledClientQueue installed(&queue);
    const auto request = [&](uint16_t seq) {
        // A point 100 m east and 100 m north of 8.01, 50.01 in degrees; 111320 is the length of
        // one degree of latitude in metres. The sequence number tells one request from the next.
        const double x = 8.01 + 100 / RoadCardFixture::MetresPerLon(), y = 50.01 + 100 / 111320.0;
        return SendClientDestination(queue, x, y, 7, seq);
    };
    Make();
    ASSERT_EQ(request(1), ClientAction::kDestinationKept);
    ASSERT_TRUE(queue.pending());
    // Without a client's point a tap on this end of the bar does nothing, as the pen cases show;
    // the pending request is what makes it open the page.
    TapOn({470, 260});
    ExpectPageOver("PositionPage");
    EXPECT_TRUE(queue.takenUp());
    EXPECT_EQ(request(2), ClientAction::kDestinationIgnored);
    CloseWithButton();
    ExpectMapBack();
    // Leaving the page puts the first request back to pending instead of using it up, so the
    // second tap can open the same page again.
    EXPECT_TRUE(queue.pending());
    EXPECT_FALSE(queue.takenUp());
    TapOn({470, 260});
    ExpectPageOver("PositionPage");
    CloseWithButton();
}

TEST_F(MapInput, ATrafficListUnderAnotherPageOnlyCounts) {
    Make();
    screen_->tmcIndicator()->Show();
    TapOn(kTmc);
    ExpectPageOver("TmcEventPage");
    Page* list = GetTopPage();
    // A second page over the list (as the list's own pages will be).
    state_.pagesOverMap.fetch_add(1);
    list->Destroy();
    Drain();
    EXPECT_EQ(screen_->pagesOpen(), 1);
    EXPECT_EQ(screen_->IsShown(), 0);
}

TEST_F(MapInput, AClosingPageShowsTheTrafficIndicatorWhileMessagesAreActive) {
    Make();
    for (const int32_t count : {2, 0}) {
        SCOPED_TRACE(count);
        screen_->tmcMessageCount = count;
        // Hidden before each round, so that if it is visible at the end, it was the page's close
        // that showed it. With 2 messages it comes back, with 0 it stays hidden.
        screen_->tmcIndicator()->Hide();
        TapOn(kMapMiddle);
        ExpectPageOver("MainMenuPage");
        CloseWithButton();
        ExpectMapBack();
        EXPECT_EQ(screen_->tmcIndicator()->visible(), count > 0);
    }
}

// The countdown clock at (420, 0), 60 x 30: the time above, three buttons
// below when expanded.
TEST_F(MapInput, TheCountdownClocksButtons) {
    // The feature and the timer settings come before Make so that the screen starts with the clock
    // visible. The music player is off because its indicator's point, (472, 6), lies inside the
    // clock's area.
    gAppRecord.features.countdown = 1;
    gAppRecord.features.musicPlayer = 0;
    settings_.SetTimerOn(1);
    settings_.SetTimerMinutes(90);
    Make();
    ClockItem* clock = screen_->countdownClock();
    ASSERT_NE(clock, nullptr);
    ASSERT_TRUE(clock->visible());
    // The lower half holds three buttons 20 wide and 15 high, so their centres are at x 430, 450
    // and 470 and y 22. The time takes the upper 15 rows.
    const Pt time{450, 7}, pause{430, 22}, stop{450, 22}, reset{470, 22};
    TapOn(time);
    EXPECT_TRUE(clock->expanded());
    EXPECT_EQ(screen_->pagesOpen(), 0);  // the map under it did not react
    TapOn(pause);
    EXPECT_TRUE(clock->paused());
    // A negative id means that no timer is running. Pausing stops the timer and going on starts
    // one again.
    EXPECT_LT(screen_->countdownTimer, 0);
    TapOn(pause);
    EXPECT_FALSE(clock->paused());
    EXPECT_GE(screen_->countdownTimer, 0);
    // Ten minutes left and a shown alarm give the reset something to undo: it goes back to the 90
    // minutes of the settings, clears the alarm and folds the clock.
    state_.countdownMinutes.store(10);
    screen_->alarmShown = true;
    TapOn(reset);
    EXPECT_EQ(state_.countdownMinutes.load(), 90);
    EXPECT_FALSE(clock->expanded());
    EXPECT_FALSE(screen_->alarmShown);
    // The reset folded the clock, so it must be opened again before the stop button can be hit.
    TapOn(time);
    TapOn(stop);
    EXPECT_EQ(settings_.Main(Settings::kTimerOn), 0);
    EXPECT_FALSE(clock->visible());
    EXPECT_LT(screen_->countdownTimer, 0);
    // A page's close brings the clock back only while the countdown is on.
    TapOn(kMapMiddle);
    CloseWithButton();
    EXPECT_FALSE(clock->visible());
    // Only the setting changes here. The clock and its timer come back when the next page closes,
    // since that is when the screen looks at it again.
    settings_.SetTimerOn(1);
    TapOn(kMapMiddle);
    CloseWithButton();
    ExpectMapBack();
    EXPECT_TRUE(clock->visible());
    EXPECT_GE(screen_->countdownTimer, 0);
    gAppRecord.features.countdown = 0;
}

// Stands for a page that could not be made. The screen must then leave its page count at 0 and
// stay shown, as if the map had not been tapped.
Page* NoPage(const MapScreen::PageRequest&) { return nullptr; }

TEST_F(MapInput, APageThatCannotBeMadeLeavesTheMap) {
    Make();
    MapScreen::SetPageMaker(MapScreen::PageKind::kMainMenu, &NoPage);
    TapOn(kMapMiddle);
    ExpectMapBack();
}

TEST_F(MapInput, TheHardwareKeyOpensTheNoticeAndEitherButtonClosesIt) {
    Make();
    // The second round also proves that closing the notice clears its open flag, since the key has
    // to open it again on the same screen.
    for (int button = 0; button < 2; ++button) {
        SCOPED_TRACE(button);
        mgr_->PostKey(1, 0, kKeyHardware);
        mgr_->PostKey(0, 0, kKeyHardware);
        Drain();
        ExpectPageOver("NoticePage");
        EXPECT_EQ(gNoticePageOpen, 1);
        auto* notice = dynamic_cast<NoticePage*>(GetTopPage());
        ASSERT_NE(notice, nullptr);
        TapCentre(notice->button(button));
        ExpectMapBack();
        EXPECT_EQ(gNoticePageOpen, 0);
    }
    // Other keys open nothing.
    mgr_->PostKey(1, 0, kKeySelect);
    Drain();
    ExpectMapBack();
}

// The browse controls the screen makes work on the program's own route,
// its engine and worker, and mark every current traffic message: the
// screen's display filter hides the second here.
class BrowseTrafficStandIn final : public MapScreen::TmcLink {
public:
    // The returned count and the list differ on purpose: two messages are active, but only one
    // passes the display filter. A control that used this list would end up with one marker
    // instead of two.
    int32_t ActiveMessages(std::vector<MapScreen::TmcEvent>* shown) override {
        shown->push_back({RoadCardFixture::At(300, 200), 3});
        return 2;
    }
    void AllActiveMessages(std::vector<MapScreen::TmcEvent>* out) override {
        out->push_back({RoadCardFixture::At(300, 200), 3});
        out->push_back({RoadCardFixture::At(350, 200), 6});
    }
    void EventsOnRoute(const Route&, int32_t, std::vector<MapScreen::TmcEvent>*) override {}
    void Wake() override {}
};

class MapInputBrowse : public MapInput {
protected:
    // Stands in for Make in these tests. The tables come first, because the own route keeps a
    // pointer to them, and the route is initialised before the screen receives it.
    void MakeWithOwnRoute() {
        tables_ = BuildRouteCostTables(nullptr);
        ASSERT_TRUE(tables_);
        // The callback drops whatever the worker reports, since these tests look at the own
        // route's entry and not at finished legs.
        worker_ = std::make_unique<RouteWorker>([](const RouteWorkerMessage&) {});
        PlanEnvironment env;
        env.view = &readers().roads;
        env.state = &state_;
        own_ = std::make_unique<OwnRoute>(tables_.get(), kRouteTimeScale);
        own_->Init(env);
        MapScreenServices s;
        s.db = &db();
        s.engine = &engine_;
        s.worker = worker_.get();
        s.ownRoute = own_.get();
        s.state = &state_;
        s.settings = &settings_;
        s.clock = [this] { return now_; };
        screen_ = new MapScreen(nullptr, 480, 272, RoadCardFixture::At(300, 200), std::move(s), NaviScreenOptions{});
        MapScreen::WarningServices w;
        w.tmc = &traffic_;
        // Attached before Show, so the traffic messages are there from the first frame.
        screen_->SetWarningServices(std::move(w));
        screen_->Show();
        Pump();
        ASSERT_TRUE(screen_->mapRenderer()->ready());
    }
    // Gets the control the way pages do, through the registered factory. The result is null if
    // there is no factory or it made no such control. It is not shown yet; a test that needs that
    // calls Show itself.
    MapBrowseCtrl* OpenControl(int32_t mode) {
        MapControlFactory* factory = GetMapControlFactory();
        if (factory == nullptr) return nullptr;
        MapBrowseArgs a;
        a.mode = mode;
        a.centre = RoadCardFixture::At(300, 200);
        a.scale = 10000;
        HostedMapBrowse* hosted = factory->CreateMapBrowse(nullptr, 0, 0, 480, 272, a);
        return hosted != nullptr ? dynamic_cast<MapBrowseCtrl*>(hosted->widget()) : nullptr;
    }

    // Outlive the screen and its controls (the fixture's tear-down).
    std::unique_ptr<RouteCostTables> tables_;
    // Members are destroyed in reverse order, so own_ goes before the tables it points to. Keep
    // tables_ declared above it.
    std::unique_ptr<RouteWorker> worker_;
    std::unique_ptr<OwnRoute> own_;
    BrowseTrafficStandIn traffic_;
};

TEST_F(MapInputBrowse, TheScreensBrowseControlRecordsIntoTheProgramsOwnRoute) {
    MakeWithOwnRoute();
    MapBrowseCtrl* c = OpenControl(kBrowseModeOwnRoute);
    ASSERT_NE(c, nullptr);
    c->Show();
    Pump();
    ASSERT_EQ(own_->entry(), nullptr);
    const MapPoint picked = RoadCardFixture::At(200, 600);
    // A position has to be found before the add button has anything to add. The first one added
    // becomes the route's start and is not counted as a point, so an entry now exists with a
    // pointCount of 0, and undo has something to take back.
    c->OnPositionFound(picked);
    Pump();
    c->OnRouteButton(kRouteButtonAdd);
    Pump();
    // The route begun at the picked start; no leg yet.
    ASSERT_NE(own_->entry(), nullptr);
    EXPECT_EQ(own_->entry()->pointCount, 0);
    EXPECT_TRUE(c->routeButton(kRouteButtonUndo)->enabled());
}

TEST_F(MapInputBrowse, TheScreensBrowseControlMarksEveryActiveTrafficMessage) {
    MakeWithOwnRoute();
    MapBrowseCtrl* c = OpenControl(kBrowseModeMapScreen);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->trafficMarkers(), nullptr);
    // Two markers, one for each message of AllActiveMessages. A count of 1 would mean the control
    // had taken the filtered list.
    EXPECT_EQ(c->trafficMarkers()->markerCount(), 2);
}

}  // namespace
}  // namespace nav::test
