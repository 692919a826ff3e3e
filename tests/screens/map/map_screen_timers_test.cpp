// The map screen's timers and warning messages on the real message loop in
// virtual time, with the real camera beeper over a recording sound output:
// day and night, the camera chime, the overspeed alarm, the restriction
// beep, the traffic indicator and markers, the countdown boxes, the power
// box and the low-battery watch, and every timer gone with the window.
#include "nav/screens/map/map_screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_stand_in.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/render/map_renderer.h"
#include "nav/render/marker_painter.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/screens/map/widgets/warning_panel.h"
#include "nav/shell/platform_profile.h"
#include "nav/test/road_sketch.h"
#include "nav/test/route_card.h"
#include "nav/text/text_table.h"
#include "nav/traffic/cam_beeper.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_label.h"
#include "nav/ui/ui_clock.h"
#include "nav/userdata/settings.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Takes the place of the sound device and notes when the beeper writes to it. The mutex and
// condition variable let the test thread wait for writes made elsewhere. The stamps are real
// steady-clock times even though the screen's timers run on virtual time, so gaps between beeps
// are measured in real milliseconds.
class RecordingOutput final : public BeepSoundOutput {
public:
    uint32_t GetBufferSize() override { return 0x800; }
    int OpenChannel() override { return 1; }
    void CloseChannel(int) override {}
    // One write counts as one beep in the tests' sums. The samples are ignored, and returning true
    // reports the write as done.
    bool WriteSamples(int, const void*, uint32_t) override {
        std::lock_guard<std::mutex> lock(m);
        times.push_back(Clock::now());
        cv.notify_all();
        return true;
    }
    void SetChannelGain(int, int32_t) override {}
    size_t Count() {
        std::lock_guard<std::mutex> lock(m);
        return times.size();
    }
    // The count n is a total since the output was created, not a number of new beeps, so callers
    // add what was there before, as in before + 3. On a timeout the result is false.
    bool WaitFor(size_t n, std::chrono::milliseconds limit = 5s) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, limit, [&] { return times.size() >= n; });
    }
    // Beeps written while the time passes (none expected to come).
    size_t CountAfter(std::chrono::milliseconds pause) {
        // Sleeps in real time because advancing the virtual clock does not make the beeper's own
        // playing go faster.
        std::this_thread::sleep_for(pause);
        return Count();
    }
    // The index must already be recorded, since at() throws otherwise. Wait for i + 1 beeps first.
    Clock::time_point At(size_t i) {
        std::lock_guard<std::mutex> lock(m);
        return times.at(i);
    }
    std::mutex m;
    std::condition_variable cv;
    std::vector<Clock::time_point> times;
};

// Supplies the same short sound whatever name is asked for: 100 samples at two bytes each, hence
// the length of 200.
class SilentVoices final : public BeepVoiceSource {
public:
    void FillSamples(std::string_view, DecodedSamples& out) override {
        out.samples.assign(100, 500);
        out.lengthBytes = 200;
    }
    int GetPlayingId() override { return -1; }
};

// Hands out whatever alert the test has put into its field and notes the calls the screen makes.
// GetAlert succeeds at any time, so it is the posted message, not this link, that decides when an
// alert begins. Fill in the alert before posting.
class FakeCameras final : public MapScreen::CameraWarnerLink {
public:
    bool GetAlert(MapScreen::CameraAlert* out) override {
        *out = alert;
        return true;
    }
    void Resume(int, int) override { ++resumes; }
    void ResetRepeats() override { ++resets; }
    void Suppress(int value) override { suppressed.push_back(value); }
    void Acknowledge() override { ++acknowledged; }
    MapScreen::CameraAlert alert;
    int resumes = 0;
    int resets = 0;
    std::vector<int> suppressed;
    int acknowledged = 0;
};

// Hands out the warning the test has set and records how the screen rests and wakes the warner.
// Suppress is noted both as a count and as the list of values passed.
class FakeRestrictions final : public MapScreen::RestrictionWarnerLink {
public:
    bool GetWarning(MapScreen::RestrictionAlert* out) override {
        *out = warning;
        return true;
    }
    void Suppress(int value) override {
        ++suppressed;
        suppressedWith.push_back(value);
    }
    void Resume(int on) override {
        // Counts calls with 0 and ignores other values. Besides the timer's end, switching the
        // warnings back on at the button bar is counted here too.
        if (on == 0) ++resumedAfterTimer;
    }
    std::vector<int> suppressedWith;
    MapScreen::RestrictionAlert warning;
    int suppressed = 0;
    int resumedAfterTimer = 0;
};

// Keeps two separate lists, so a test can tell which one the screen used: the active messages
// without a route, the route's events with one. lastFrom stays at -1 until events on a route are
// first asked for.
class FakeTmc final : public MapScreen::TmcLink {
public:
    int32_t ActiveMessages(std::vector<MapScreen::TmcEvent>* shown) override {
        *shown = active;
        return static_cast<int32_t>(active.size());
    }
    void AllActiveMessages(std::vector<MapScreen::TmcEvent>* out) override { *out = active; }
    void EventsOnRoute(const Route&, int32_t fromLink, std::vector<MapScreen::TmcEvent>* out) override {
        lastFrom = fromLink;
        *out = onRoute;
    }
    void Wake() override { ++wakes; }
    std::vector<MapScreen::TmcEvent> active;
    std::vector<MapScreen::TmcEvent> onRoute;
    int32_t lastFrom = -1;
    int wakes = 0;
};

// Lets a test switch a route on and off through one flag. The route itself is an empty member that
// lives as long as the engine, so ReleaseRoute has nothing to free, and without the flag the
// pointer is null.
class RoutedEngine final : public NaviEngine {
public:
    bool HasRoute() override { return hasRoute; }
    bool IsGuiding() override { return false; }
    int32_t GetArrivalPhase() override { return 0; }
    const Route* GetCurrentRoute(RouteTileBox*) override { return hasRoute ? &route : nullptr; }
    void ReleaseRoute() override {}
    bool hasRoute = false;
    Route route;
};

// The sketched card has no display layers: the map's ground alone, so
// that the renderer runs and its overlays draw.
class GroundOnlyDrawer final : public MapLayerDrawer {
public:
    // Returning 0 lets the renderer become ready although the card has nothing for it to open.
    int Open(MapDb&, MapFrameLayers&) override { return 0; }
    void DrawAreasAndLines(MapFrame&) override {}
    void DrawRoads(MapFrame&) override {}
    void DrawPointLayers(MapFrame&) override {}
};

// Builds the image sets with one colour per frame where a test looks for pixels, so a colour found
// on the screen or in the map frame tells which picture was drawn there.
std::vector<ArchiveSet> TimerScreenSets() {
    std::vector<ArchiveSet> sets = FixtureSets();
    // The traffic markers in their frame's colour, as small as those of
    // the smaller screens.
    ArchiveSet& menu = sets.front();
    // Grows the set so that index 150 exists, and leaves a set that is already larger as it is.
    if (menu.frames.size() <= 150) menu.frames.resize(151);
    for (int f = 142; f <= 150; ++f) menu.frames[static_cast<size_t>(f)] = SolidFrame(24, 24, FrameColour(f));
    ArchiveSet deco{"MAPDECO", {}};
    // The offset of 300 separates these colours from the menu's: frame 15, for instance, is found
    // on the screen as FrameColour(315).
    for (int f = 0; f <= 37; ++f) deco.frames.push_back(SolidFrame(12, 12, FrameColour(f + 300)));
    ArchiveSet timer{"RTTIMER", {}};
    for (int f = 0; f <= 6; ++f) timer.frames.push_back(SolidFrame(20, 20, FrameColour(f + 400)));
    ArchiveSet car{"CAR_GREEN", {}};
    for (int f = 0; f < 59; ++f) car.frames.push_back(SolidFrame(20, 20, 0xF800));
    sets.push_back(deco);
    sets.push_back(timer);
    sets.push_back({"SERVICE", {SolidFrame(1, 1, 0), SolidFrame(16, 16, 0x1111)}});
    sets.push_back(car);
    return sets;
}

class MapTimersTest : public ToolkitFixture {
protected:
    // Does not call the toolkit's own SetUp, because the window is opened in Make, after the test
    // has chosen its options. The starting state is no optional features, mains power at 90
    // percent and the sun up.
    void SetUp() override {
        // The application record is global, so its values are kept here and put back in TearDown.
        // Otherwise one test's edition would leak into the next.
        savedFeatures_ = gAppRecord.features;
        savedBattery_ = gAppRecord.battery;
        gAppRecord.features = FeatureBytes{};
        platform::SetSimulatedPowerStatus({1, 90});
        gSunState.store(1);
        ASSERT_EQ(beeper_.Open(&output_, &voices_), 0);
    }
    void TearDown() override {
        // A test that failed before opening a window has no toolkit to take down, but the globals
        // below are restored in any case. Pages are popped and their messages pumped while the
        // toolkit still stands.
        if (registry_ != nullptr) {
            while (GetPageCount() > 0) PopPage();
            Pump();
            ToolkitFixture::TearDown();
        }
        gAppRecord.features = savedFeatures_;
        gAppRecord.battery = savedBattery_;
        platform::ClearSimulatedPowerStatus();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    // Opens the window, the archive, the texts, the card and the screen, in that order. Feature
    // bytes and groundOnly_ have to be set before this call; groundOnly_ is read once here, when
    // the drawer is chosen.
    void Make() {
        SetUpScreen(800, 480);
        // The old archive has to go before the new one is built. A plain assignment of make_unique
        // would construct the new one first and run the old one's destructor after it.
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(TimerScreenSets());
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        // Sixty entries make the indices 54, 57 and 58 valid. The rest stay empty, so a box that
        // took another text would not contain the words the tests search for.
        en.resident[3].resize(60);
        en.resident[3][54] = "Power gone";
        en.resident[3][57] = "Nearly up";
        en.resident[3][58] = "Time up";
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        SetStringArchivePath("\\app\\string.arc");
        // The language is chosen last, when the device root, the string archive and its path are
        // all in place.
        SetUiLanguage(0);

        sketch_ = SketchRoads("A-------B-------C-------D");
        ASSERT_TRUE(card_.Open(sketch_.g));
        MapScreenServices s;
        s.db = &card_.db();
        s.engine = &engine_;
        s.state = &state_;
        s.settings = &settings_;
        // The screen's seconds come from the same virtual clock as its timers, so both move
        // together in Advance.
        s.clock = [this] { return clock_.UnixSeconds(); };
        if (groundOnly_) s.drawer = std::make_unique<GroundOnlyDrawer>();
        screen_ = new MapScreen(nullptr, 800, 480, {1000, 1000}, std::move(s), NaviScreenOptions{});
        MapScreen::WarningServices w;
        w.beeper = &beeper_;
        w.cameras = &cameras_;
        w.restrictions = &restrictions_;
        w.tmc = &tmc_;
        w.playingSequence = [this] { return playing_; };
        screen_->SetWarningServices(std::move(w));
        screen_->Show();
        Pump();
        ASSERT_FALSE(screen_->startupMode);
    }
    // In steps, so what a handler starts counts from its own time.
    void Advance(int64_t ms, int64_t step = 50) {
        // Advance(299'950, 1000) makes 299 steps of 1000 ms and a last one of 950, pumping after
        // each. A timer started by a handler in one step is therefore due relative to that step
        // and not to the end of the whole span.
        for (int64_t left = ms; left > 0; left -= step) {
            clock_.Advance(std::min<int64_t>(step, left));
            Pump();
        }
    }
    // Addresses the message to the screen's own window and pumps, so its handler has run when this
    // returns. For the speeding message extra is 1 for too fast and 0 for no longer.
    void Post(uint32_t type, uint16_t extra = 0) {
        WndMsg m;
        m.type = type;
        m.windowId = screen_->windowId();
        m.extra = extra;
        WmPostMessage(&m);
        Pump();
    }
    void Position(int32_t kmh) {
        // The field takes thousandths of a km/h here, whatever its name says: 50 km/h is stored as
        // 50000.
        screen_->matched.fix.speedMph = kmh * 1000;
        // The argument tells whether the sun's state has just changed. Ordinary positions pass
        // false, and the day and night test passes true itself.
        screen_->OnPositionTimers(false);
        Pump();
    }
    std::u16string TopBoxText() {
        // The cast gives null both for no page and for a page of another kind, and the text is
        // then empty, so a search in it fails without a crash.
        auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
        return box != nullptr && box->textLabel != nullptr ? box->textLabel->text() : u"";
    }
    // The shared count of pages held over the map, which is not the same as GetPageCount: a power
    // box answered with yes is gone from the page stack while the map still counts one.
    int32_t Pages() const { return state_.pagesOverMap.load(); }
    // The middle of the single warning panel in the lower left corner.
    void TapWarningPanel() {
        // The point is worked out from the panel's geometry and the screen's current bottom
        // margin, so the tap still lands on the panel if the layout changes.
        const WarningPanelGeometry g = MakeWarningPanelGeometry(800, 480);
        Tap(1 + g.singleW / 2, 480 - screen_->panelBottomMargin - g.singleH / 2);
    }

    // Declared first, and therefore destroyed last. useClock_ keeps its address, and the members
    // below may still have timers on it while they go.
    VirtualUiClock clock_;
    ScopedUiClock useClock_{&clock_};
    FeatureBytes savedFeatures_;
    BatteryThresholds savedBattery_;
    RecordingOutput output_;
    SilentVoices voices_;
    // Stands after the output and the voices it points to, because members are destroyed in
    // reverse order and the beeper has to go before both.
    CamBeeper beeper_;
    FakeCameras cameras_;
    FakeRestrictions restrictions_;
    FakeTmc tmc_;
    int playing_ = -1;
    TempDir root_;
    RoadSketch sketch_;
    RouteCard card_;
    RoutedEngine engine_;
    SharedState state_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    MapScreen* screen_ = nullptr;
    bool groundOnly_ = false;
};

// With display mode 2 the screen looks at the sun every 300 seconds and switches only when it has
// changed. The count of busy presents shows that a switch took place exactly once.
TEST_F(MapTimersTest, DayAndNightFollowTheSunOncePerChange) {
    settings_.SetDisplayMode(2, true);
    Make();
    state_.dayFlag.store(1);
    gSunState.store(0);
    // Stops 50 ms short of the 300,000 ms period to show that nothing switches early. The next
    // Advance(50) completes it.
    Advance(299'950, 1000);
    EXPECT_EQ(state_.dayFlag.load(), 1);
    const int busy = busyPresents_;
    Advance(50);
    EXPECT_EQ(state_.dayFlag.load(), 0);
    EXPECT_EQ(settings_.Main(Settings::kDisplayMode), 0x82);
    EXPECT_EQ(screen_->dayState(), 0);
    EXPECT_EQ(busyPresents_, busy + 1);
    // No change of the sun, no switch.
    Advance(300'000, 1000);
    EXPECT_EQ(busyPresents_, busy + 1);
    // The tracker reports the sun's change: at once.
    gSunState.store(1);
    screen_->OnPositionTimers(true);
    EXPECT_EQ(state_.dayFlag.load(), 1);
    EXPECT_EQ(busyPresents_, busy + 2);
    // Chosen by hand, or a fixed mode: the sun does not decide.
    gSunState.store(0);
    screen_->dayNightByHand = true;
    screen_->OnPositionTimers(true);
    EXPECT_EQ(state_.dayFlag.load(), 1);
    screen_->dayNightByHand = false;
    // With mode 3 the sun is down and the change is reported, as in the case above, yet the day
    // flag must stay.
    settings_.SetDisplayMode(3, true);
    screen_->OnPositionTimers(true);
    EXPECT_EQ(state_.dayFlag.load(), 1);
}

// The first row chimes three times, and each later row changes one condition. Tone 255, a quiet
// alert, a playing sequence of 0 or 1 and muted warnings silence it; sequence 2 does not.
TEST_F(MapTimersTest, CameraChimeRules) {
    Make();
    const struct {
        uint8_t tone, quiet;
        int playing;
        uint8_t muted;
        size_t beeps;
    } cases[] = {
        {0, 0, -1, 0, 3}, {255, 0, -1, 0, 0}, {0, 1, -1, 0, 0}, {0, 0, 0, 0, 0},
        {0, 0, 1, 0, 0},  {0, 0, 2, 0, 3},    {0, 0, -1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tone " << int{c.tone} << " quiet " << int{c.quiet} << " playing "
                                        << c.playing << " muted " << int{c.muted});
        // The output keeps its beeps across the cases, so each case is measured from the count at
        // its start.
        const size_t before = output_.Count();
        cameras_.alert.tone = c.tone;
        cameras_.alert.quiet = c.quiet;
        cameras_.alert.kind = 1;
        playing_ = c.playing;
        screen_->warningMuted = c.muted;
        Post(kMsgCameraAlert);
        // The alert becomes active and sets the warning state in the silent rows as well: the
        // rules decide about the sound, not about the warning.
        EXPECT_TRUE(screen_->cameraAlertActive);
        EXPECT_EQ(screen_->warningState(), 1);
        if (c.beeps > 0) {
            ASSERT_TRUE(output_.WaitFor(before + c.beeps));
        }
        // After the expected beeps have come, another 30 ms pass so that a fourth one would be
        // noticed.
        EXPECT_EQ(output_.CountAfter(30ms), before + c.beeps);
        // Later positions during the alert never chime twice.
        Position(50);
        EXPECT_EQ(output_.CountAfter(30ms), before + c.beeps);
        Post(kMsgCameraAlertOver);
        EXPECT_FALSE(screen_->cameraAlertActive);
        EXPECT_EQ(screen_->warningState(), 0);
    }
}

TEST_F(MapTimersTest, CameraPanelBlinksUnlessWarningsAreHidden) {
    Make();
    cameras_.alert.tone = 0;
    Post(kMsgCameraAlert);
    EXPECT_EQ(screen_->warningShown, 1);
    Advance(1000);
    // The phase flips once per 1000 ms between 0 and 1, and the timer is dropped when the alert
    // ends.
    EXPECT_EQ(screen_->warningBlinkPhase, 1);
    Advance(1000);
    EXPECT_EQ(screen_->warningBlinkPhase, 0);
    Post(kMsgCameraAlertOver);
    EXPECT_EQ(screen_->blinkPhaseTimer, -1);
    // Collects the first chime before the second alert, so the total of 6 further down can be
    // reached only if the second one sounds too.
    ASSERT_TRUE(output_.WaitFor(3));

    // Hidden warnings: no panel, no blink, the chime still sounds.
    settings_.SetCameraWarningOn(0);
    // The byte is stored inverted: switching the camera warning off with 0 leaves a 1 here.
    ASSERT_EQ(settings_.Main(Settings::kCameraWarning), 1);
    Post(kMsgCameraAlert);
    EXPECT_EQ(screen_->warningShown, 0);
    EXPECT_EQ(screen_->blinkPhaseTimer, -1);
    EXPECT_TRUE(output_.WaitFor(6));
}

// Ending the alert while the vehicle is still too fast keeps the panel and starts a timer of
// 90,000 ms, after which the warner's repeats are reset once. Alarm and panel end when speeding
// ends.
TEST_F(MapTimersTest, SpeedingAtACameraReArmsAfterNinetySeconds) {
    Make();
    Post(kMsgCameraAlert);
    Post(kMsgCameraSpeeding, 1);
    EXPECT_TRUE(screen_->overspeedBeepRunning);
    EXPECT_TRUE(beeper_.IsPlaying());
    Post(kMsgCameraAlertOver);
    // The panel stays while speeding; the re-arm timer runs.
    EXPECT_EQ(screen_->warningShown, 1);
    EXPECT_GE(screen_->rearmTimer, 0);
    Advance(89'950, 1000);
    EXPECT_EQ(cameras_.resets, 0);
    Advance(50);
    EXPECT_EQ(cameras_.resets, 1);
    EXPECT_EQ(screen_->rearmTimer, -1);
    Post(kMsgCameraSpeeding, 0);
    EXPECT_FALSE(screen_->overspeedBeepRunning);
    EXPECT_FALSE(beeper_.IsPlaying());
    EXPECT_EQ(screen_->warningShown, 0);
}

TEST_F(MapTimersTest, ATapOnTheWarningPanelSilencesTheAlertAndTheNextRestsTheWarner) {
    Make();
    cameras_.alert.kind = 1;
    cameras_.alert.distance = 300;
    cameras_.alert.tone = 0;
    Post(kMsgCameraAlert);
    ASSERT_TRUE(output_.WaitFor(3));
    Post(kMsgCameraSpeeding, 1);
    ASSERT_TRUE(beeper_.IsPlaying());

    // The first tap mutes the warning and acknowledges it without resting the warner. The second
    // tap, on a panel already muted, calls Suppress(0) and does not acknowledge again.
    TapWarningPanel();
    EXPECT_EQ(screen_->warningMuted, 1);
    EXPECT_EQ(cameras_.acknowledged, 1);
    EXPECT_TRUE(cameras_.suppressed.empty());
    EXPECT_FALSE(screen_->overspeedBeepRunning);
    EXPECT_FALSE(beeper_.IsPlaying());
    // The panel took the tap: no page over the map.
    EXPECT_EQ(screen_->topPageClass(), "");
    EXPECT_EQ(Pages(), 0);
    EXPECT_TRUE(screen_->IsShown());
    // Later positions of the alert stay quiet.
    const size_t beeps = output_.Count();
    Position(50);
    EXPECT_EQ(output_.CountAfter(30ms), beeps);

    TapWarningPanel();
    EXPECT_EQ(cameras_.suppressed, std::vector<int>{0});
    EXPECT_EQ(cameras_.acknowledged, 1);
    EXPECT_EQ(Pages(), 0);

    // The alert over and speeding ended: the next alert is heard again.
    Post(kMsgCameraSpeeding, 0);
    Post(kMsgCameraAlertOver);
    // Muting lasts for this alert. Once it is over the flag is cleared, so the next chime adds
    // three beeps to the count.
    EXPECT_EQ(screen_->warningMuted, 0);
    Post(kMsgCameraAlert);
    EXPECT_TRUE(output_.WaitFor(beeps + 3));
}

TEST_F(MapTimersTest, ATapBesideThePanelOpensTheMenuAndSilencesNothing) {
    Make();
    cameras_.alert.distance = 300;
    Post(kMsgCameraAlert);
    Post(kMsgCameraSpeeding, 1);
    const WarningPanelGeometry g = MakeWarningPanelGeometry(800, 480);
    // Same height as a tap on the panel, but 40 pixels beyond its right edge. The map takes it and
    // opens the main menu, while the alarm keeps sounding.
    Tap(1 + g.singleW + 40, 480 - screen_->panelBottomMargin - g.singleH / 2);
    EXPECT_EQ(screen_->warningMuted, 0);
    EXPECT_EQ(cameras_.acknowledged, 0);
    EXPECT_TRUE(beeper_.IsPlaying());
    EXPECT_EQ(screen_->topPageClass(), "MainMenuPage");
    EXPECT_EQ(Pages(), 1);
}

// State 1 is above the limit but within the tolerance, state 2 is above both, and only state 2
// runs the alarm's timer. With limit 50 and tolerance 5, 55 km/h gives 1 and 56 gives 2. With
// tolerance 0, 51 still gives 1. A limit of 255 gives 0 even at 200 km/h.
TEST_F(MapTimersTest, OverspeedStatesByLimitAndTolerance) {
    Make();
    const struct {
        uint8_t limit, tolerance;
        int32_t kmh;
        uint8_t state;
    } cases[] = {
        {50, 0, 50, 0}, {50, 0, 51, 1}, {50, 5, 51, 1}, {50, 5, 55, 1}, {50, 5, 56, 2}, {255, 5, 200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.limit} << "+" << int{c.tolerance} << " at " << c.kmh);
        // Standing still first clears the state left by the previous row, so each row is judged
        // from 0.
        Position(0);
        screen_->speedLimit = c.limit;
        settings_.SetRouteOptionB(c.tolerance);
        Position(c.kmh);
        EXPECT_EQ(screen_->speeding, c.state);
        EXPECT_EQ(screen_->warningTimer >= 0, c.state == 2);
    }
}

TEST_F(MapTimersTest, OverspeedAlarmBeepsAtTwoHundredAndSixHundredMilliseconds) {
    Make();
    screen_->speedLimit = 50;
    settings_.SetRouteOptionB(5);
    Position(60);
    ASSERT_EQ(screen_->speeding, 2);
    // Taken while the alarm's timer is running, so exactly one fewer must be left when the alarm
    // is over.
    const int timers = clock_.TimerCount();
    Advance(150);
    EXPECT_EQ(output_.CountAfter(20ms), 0u);
    Advance(50);  // 200
    ASSERT_TRUE(output_.WaitFor(1));
    Advance(200);  // 400
    EXPECT_EQ(output_.CountAfter(30ms), 1u);
    Advance(200);  // 600
    ASSERT_TRUE(output_.WaitFor(2));
    Advance(200);  // 800: the alarm is over
    EXPECT_EQ(screen_->warningTimer, -1);
    EXPECT_EQ(clock_.TimerCount(), timers - 1);
    // Still too fast: silence.
    Position(60);
    Advance(2000);
    EXPECT_EQ(output_.CountAfter(30ms), 2u);
    // Below the tolerance and back: two beeps again.
    // (Each beep is waited for: the beeper takes one counted beep at a
    // time, and virtual time would bring them faster than it plays.)
    Position(52);
    Position(60);
    Advance(200);
    ASSERT_TRUE(output_.WaitFor(3));
    Advance(400);
    EXPECT_TRUE(output_.WaitFor(4));
}

class RestrictionTest : public MapTimersTest {
protected:
    // Restriction warnings need both the truck feature and the profile switch, and both are set
    // before the screen is made.
    void MakeTruck() {
        gAppRecord.features.truck = 1;
        state_.vehicleProfileSwitch.store(1);
        Make();
    }
};

TEST_F(RestrictionTest, BeepIntervalFollowsTheDistanceAndStopsWithItsTimer) {
    MakeTruck();
    // The second value, 450, is the distance that sets the beep interval, and the last, 3, is the
    // type of restriction.
    restrictions_.warning = {7, 450, LinkRef{}, 3};
    Post(kMsgRestrictionAhead);
    EXPECT_EQ(screen_->restrictionWarningShown, 1);
    EXPECT_EQ(screen_->warningState(), 1);
    Position(50);
    EXPECT_TRUE(screen_->restrictionBeepRunning);
    // 2 x (450 + 50) ms between beeps.
    ASSERT_TRUE(output_.WaitFor(2));
    // The stamps are real times, so the interval of 1000 ms is allowed to come out 50 ms short.
    // There is no upper bound, as a busy machine may stretch it.
    EXPECT_GE(output_.At(1) - output_.At(0), 950ms);
    // The 3000 ms beep timer ends it for this restriction.
    Advance(2950);
    EXPECT_TRUE(screen_->restrictionBeepRunning);
    Advance(50);
    EXPECT_FALSE(screen_->restrictionBeepRunning);
    EXPECT_FALSE(beeper_.IsPlaying());
    // A new position must not start the beeps again after their timer has ended them, although the
    // warning is still shown.
    Position(50);
    EXPECT_FALSE(screen_->restrictionBeepRunning);
    Post(kMsgRestrictionEnded);
    EXPECT_EQ(screen_->restrictionWarningShown, 0);
    EXPECT_EQ(screen_->beepTimer, -1);
}

TEST_F(RestrictionTest, ATapOnTheCameraPanelStopsTheRestrictionBeepsTimer) {
    MakeTruck();
    cameras_.alert.distance = 300;
    // A quiet alert shows the panel without a chime, so the beeps here can come only from the
    // restriction.
    cameras_.alert.quiet = 1;
    Post(kMsgCameraAlert);
    restrictions_.warning = {7, 450, LinkRef{}, 3};
    Post(kMsgRestrictionAhead);
    Position(50);
    ASSERT_TRUE(screen_->restrictionBeepRunning);
    ASSERT_GE(screen_->beepTimer, 0);
    TapWarningPanel();
    EXPECT_EQ(screen_->warningMuted, 1);
    // The tap drops the timer at once, while the beeping itself is stopped by the position that
    // follows.
    EXPECT_EQ(screen_->beepTimer, -1);
    EXPECT_EQ(Pages(), 0);
    // The next position finds the warning silenced.
    Position(50);
    EXPECT_FALSE(screen_->restrictionBeepRunning);
    EXPECT_FALSE(beeper_.IsPlaying());
}

// Entry 4 of the bar toggles the warnings. Switching off passes 1 to Suppress, where a tap on the
// panel passes 0. The restriction warner is touched only while the profile switch is on; the
// camera warner is rested and resumed either way.
TEST_F(RestrictionTest, TheBarsWarningsSwitchRestsAndResumesTheWarners) {
    MakeTruck();
    // With restriction warnings on, and then off in the shared state.
    for (const bool restrictions : {true, false}) {
        SCOPED_TRACE(restrictions);
        state_.vehicleProfileSwitch.store(restrictions ? 1 : 0);
        const int cameraResumes = cameras_.resumes;
        const int restrictionResumes = restrictions_.resumedAfterTimer;
        // The lists are compared as a whole, so they are emptied for each pass. The resume
        // counters run on and are compared with their values from before.
        cameras_.suppressed.clear();
        restrictions_.suppressedWith.clear();
        screen_->OnButtonBar(4);
        EXPECT_EQ(screen_->warningsOn, 0);
        EXPECT_EQ(cameras_.suppressed, std::vector<int>{1});
        EXPECT_EQ(restrictions_.suppressedWith, restrictions ? std::vector<int>{1} : std::vector<int>{});
        EXPECT_EQ(cameras_.resumes, cameraResumes);
        screen_->OnButtonBar(4);
        EXPECT_EQ(screen_->warningsOn, 1);
        EXPECT_EQ(cameras_.resumes, cameraResumes + 1);
        EXPECT_EQ(restrictions_.resumedAfterTimer, restrictionResumes + (restrictions ? 1 : 0));
        // Switching on again resumes the warners and must not add another Suppress.
        EXPECT_EQ(cameras_.suppressed, std::vector<int>{1});
    }
}

TEST_F(RestrictionTest, TypeFourWithoutARouteBeepsEveryFourHundredMilliseconds) {
    MakeTruck();
    restrictions_.warning = {7, 450, LinkRef{}, 4};
    Post(kMsgRestrictionAhead);
    Position(50);
    ASSERT_TRUE(output_.WaitFor(2));
    // Allows 20 ms below the 400 ms interval. The upper bound rules out the distance rule, which
    // would give 2 x (450 + 50) = 1000 ms for this warning.
    EXPECT_GE(output_.At(1) - output_.At(0), 380ms);
    EXPECT_LT(output_.At(1) - output_.At(0), 950ms);
    // Type 4 stops within 1000 ms of virtual time, sooner than the 3000 ms that type 3 is given.
    Advance(1000);
    EXPECT_FALSE(screen_->restrictionBeepRunning);
    Post(kMsgRestrictionEnded);
    // With a route type 4 is silent.
    engine_.hasRoute = true;
    Post(kMsgRestrictionAhead);
    Position(50);
    EXPECT_FALSE(screen_->restrictionBeepRunning);
}

TEST_F(RestrictionTest, NoBeepBelowTenKilometresAnHour) {
    MakeTruck();
    restrictions_.warning = {7, 450, LinkRef{}, 3};
    Post(kMsgRestrictionAhead);
    // 9 km/h is just below the limit and 10 is already enough. The warning is in place both times,
    // so the speed alone makes the difference.
    Position(9);
    EXPECT_FALSE(screen_->restrictionBeepRunning);
    EXPECT_EQ(output_.CountAfter(30ms), 0u);
    Position(10);
    EXPECT_TRUE(screen_->restrictionBeepRunning);
}

TEST_F(RestrictionTest, ARepeatedNearReportKeepsOneTimer) {
    MakeTruck();
    restrictions_.warning = {7, 60, LinkRef{}, 1};
    Post(kMsgRestrictionAhead);
    // Counted after the first report, with its timer running. The two repeats call Suppress again
    // but must not add timers, or the warner would be resumed more than once.
    const int timers = clock_.TimerCount();
    EXPECT_GE(screen_->restrictionTimer, 0);
    Post(kMsgRestrictionAhead);
    Post(kMsgRestrictionAhead);
    EXPECT_EQ(clock_.TimerCount(), timers);
    EXPECT_EQ(restrictions_.suppressed, 3);
    Advance(6000);
    EXPECT_EQ(restrictions_.resumedAfterTimer, 1);
    EXPECT_EQ(screen_->restrictionTimer, -1);
    // Twice the timer's length again, to show that it fires once and does not repeat.
    Advance(12000);
    EXPECT_EQ(restrictions_.resumedAfterTimer, 1);
}

TEST_F(RestrictionTest, OnlyTruckEditionsWithWarningsOnListen) {
    // Uses Make and not MakeTruck, so the truck feature is missing and the same kind of message
    // must go unnoticed.
    Make();
    restrictions_.warning = {7, 60, LinkRef{}, 3};
    Post(kMsgRestrictionAhead);
    EXPECT_EQ(screen_->restrictionWarningShown, 0);
}

TEST_F(MapTimersTest, TrafficIndicatorAndMarkersByRouteAndClass) {
    gAppRecord.features.tmc = 1;
    Make();
    // The frames come in the order of the messages. Classes 1 and 3 give 142 and 144, but 7 gives
    // 147 and 5 gives 150, so the class cannot simply be added to a base.
    auto Frames = [this] {
        std::vector<int32_t> f;
        for (const MapMarker& m : screen_->tmcMarkerList) f.push_back(m.frame);
        return f;
    };
    ASSERT_NE(screen_->tmcMarkers(), nullptr);
    // No messages.
    Advance(5000);
    EXPECT_EQ(screen_->tmcFrame, 32);
    EXPECT_FALSE(screen_->tmcIndicator()->visible());
    EXPECT_EQ(screen_->tmcMarkers()->markerCount(), 0);
    // Messages, no route: every shown one, frames by class.
    tmc_.active = {{{10, 20}, 1}, {{30, 40}, 7}, {{50, 60}, 5}};
    Advance(5000);
    EXPECT_TRUE(screen_->tmcIndicator()->visible());
    EXPECT_EQ(screen_->tmcMessageCount, 3);
    EXPECT_EQ(screen_->tmcMarkers()->markerCount(), 3);
    EXPECT_EQ(Frames(), (std::vector<int32_t>{142, 147, 150}));
    // Messages without a route make the indicator visible but leave its frame at 32. It changes to
    // 34 only for an event on the route.
    EXPECT_EQ(screen_->tmcFrame, 32);
    // On a route: only the route's events; the manager is woken once.
    engine_.hasRoute = true;
    screen_->routeStatus.currentLinkIndex = 4;
    tmc_.onRoute = {{{70, 80}, 3}};
    Advance(5000);
    EXPECT_EQ(screen_->tmcFrame, 34);
    // The search for events starts at the vehicle's current link, not at the start of the route.
    EXPECT_EQ(tmc_.lastFrom, 4);
    EXPECT_EQ(screen_->tmcMarkers()->markerCount(), 1);
    EXPECT_EQ(Frames(), (std::vector<int32_t>{144}));
    EXPECT_EQ(tmc_.wakes, 1);
    Advance(5000);
    EXPECT_EQ(tmc_.wakes, 1);
    // The active messages are still there, but on a route they do not count, so the indicator
    // returns to frame 32.
    tmc_.onRoute.clear();
    Advance(5000);
    EXPECT_EQ(screen_->tmcFrame, 32);
    EXPECT_FALSE(screen_->tmcOnRoute);
}

// Counts the frames drawn. The counter is atomic because the render thread raises it while the
// test reads it.
class DrawCounter final : public RenderObserver {
public:
    void BeforeDraw(const RenderRequest&) override { ++draws; }
    std::atomic<int> draws{0};
};

// The vehicle stands still, so the view never asks for a frame of its own:
// the markers of new messages must still reach the map, and their going
// too, while a repeated look-up with nothing new draws nothing.
TEST_F(MapTimersTest, TrafficMarkersReachTheMapWhileTheViewStandsStill) {
    gAppRecord.features.tmc = 1;
    // With the default drawer this card would leave the renderer not ready, and no frame would
    // exist to look at.
    groundOnly_ = true;
    Make();
    MapRenderer* renderer = screen_->mapRenderer();
    ASSERT_TRUE(renderer->ready());
    DrawCounter counter;
    renderer->SetObserver(&counter);
    // Waits for the render thread and hands its frame to the screen, again
    // while taking one asks for another.
    auto Settle = [&] {
        // An idle renderer is not enough: a finished frame may still be waiting to be taken, and
        // taking it may ask for another. The loop ends when neither is left, so later counts start
        // from rest.
        do {
            while (renderer->IsBusy()) std::this_thread::yield();
            Pump();
        } while (renderer->IsBusy() || renderer->HasFrameNotice());
    };
    // A street's scale, the view on the start.
    screen_->scale = screen_->targetScale = screen_->speedZoomScale = 5000;
    screen_->UpdateFollowFlag();
    screen_->MoveToPosition();
    const MapPoint at{1000, 1000};
    // The front frame's pixel under the message's point, or beside it.
    auto PixelAt = [&](int32_t dx = 0, int32_t dy = 0) -> int32_t {
        const RenderedFrame* f = renderer->GetFrontFrame();
        if (f == nullptr) return -1;
        const int32_t w = f->surface.width;
        // The height follows from the number of pixels, taking the rows to be stored without gaps.
        const int32_t h = static_cast<int32_t>(f->pixels.size()) / w;
        PixelPoint p;
        if (!f->transform.MapToScreen(at, p)) return -2;
        p.x += dx;
        p.y += dy;
        if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) return -2;
        return f->pixels[static_cast<size_t>(p.y) * static_cast<size_t>(w) + static_cast<size_t>(p.x)];
    };
    Settle();
    const RenderedFrame* first = renderer->GetFrontFrame();
    ASSERT_NE(first, nullptr);
    ASSERT_LE(first->scale, MarkerPainter::kMaxScale);
    const int32_t ground = PixelAt();
    ASSERT_GE(ground, 0);
    // If the ground had the marker's colour, the comparisons below would hold even with no marker
    // drawn.
    ASSERT_NE(ground, FrameColour(142));

    tmc_.active = {{at, 1}};
    Advance(5000);
    Settle();
    EXPECT_EQ(screen_->tmcMarkers()->markerCount(), 1);
    EXPECT_TRUE(screen_->tmcMarkers()->IsCurrent());
    EXPECT_EQ(PixelAt(), FrameColour(142));
    // Centred on the point: 24 pixels from 12 left of it to 11 right.
    EXPECT_EQ(PixelAt(-12, -12), FrameColour(142));
    EXPECT_EQ(PixelAt(11, 11), FrameColour(142));
    EXPECT_EQ(PixelAt(-13, 0), ground);
    EXPECT_EQ(PixelAt(0, 12), ground);

    // The same message again: no frame.
    const int draws = counter.draws.load();
    Advance(5000);
    Settle();
    EXPECT_EQ(counter.draws.load(), draws);
    EXPECT_EQ(PixelAt(), FrameColour(142));

    // Its class changes, then it goes.
    tmc_.active = {{at, 7}};
    // Point and number of markers stay the same and only the class differs, so a new frame must be
    // drawn for a change of picture alone.
    Advance(5000);
    Settle();
    EXPECT_EQ(PixelAt(), FrameColour(147));
    tmc_.active.clear();
    Advance(5000);
    Settle();
    EXPECT_EQ(PixelAt(), ground);
    // The counter is a local of this test, while the renderer lives until TearDown, so it must be
    // detached before it goes out of scope.
    renderer->SetObserver(nullptr);
}

// The countdown loses one minute per 60,000 ms. With 22 minutes and a lead time of 20, the first
// box comes after two minutes, on reaching 20 exactly, and the second at 0.
TEST_F(MapTimersTest, CountdownNearlyUpAtTheLeadTimeAndUpAtZero) {
    gAppRecord.features.countdown = 1;
    settings_.SetTimerOn(1);
    settings_.SetTimerChoice(2);  // 20 minutes ahead
    settings_.SetTimerMinutes(22);
    Make();
    ASSERT_EQ(state_.countdownMinutes.load(), 22);
    Advance(60'000);
    EXPECT_EQ(state_.countdownMinutes.load(), 21);
    EXPECT_EQ(GetPageCount(), 0);
    Advance(60'000);
    EXPECT_EQ(state_.countdownMinutes.load(), 20);
    ASSERT_EQ(GetPageCount(), 1);
    EXPECT_NE(TopBoxText().find(u"Nearly up"), std::u16string::npos);
    EXPECT_EQ(Pages(), 1);
    EXPECT_FALSE(screen_->IsShown());
    dynamic_cast<MessageBoxPage*>(GetTopPage())->Close(0);
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(Pages(), 0);
    EXPECT_TRUE(screen_->IsShown());
    // Down to 1 minute: no box again.
    Advance(19 * 60'000, 1000);
    EXPECT_EQ(state_.countdownMinutes.load(), 1);
    EXPECT_EQ(GetPageCount(), 0);
    Advance(60'000);
    EXPECT_EQ(state_.countdownMinutes.load(), 0);
    ASSERT_EQ(GetPageCount(), 1);
    EXPECT_NE(TopBoxText().find(u"Time up"), std::u16string::npos);
    // At 0 the count stops.
    Advance(60'000);
    EXPECT_EQ(state_.countdownMinutes.load(), 0);
    // Still the one box: a count that stays at 0 does not open another.
    EXPECT_EQ(GetPageCount(), 1);
}

TEST_F(MapTimersTest, PowerBoxAfterAQuarterSecondClosesWhenPowerReturns) {
    gAppRecord.features.mapScreen399 = 1;
    Make();
    // Started on mains; unplugged: the box after 250 ms.
    Position(0);
    platform::SetSimulatedPowerStatus({0, 80});
    Position(0);
    Advance(200);
    EXPECT_EQ(GetPageCount(), 0);
    Advance(50);
    ASSERT_EQ(GetPageCount(), 1);
    EXPECT_NE(TopBoxText().find(u"Power gone"), std::u16string::npos);
    EXPECT_EQ(Pages(), 1);
    EXPECT_FALSE(screen_->IsShown());
    // Further positions on battery open no second box.
    Position(0);
    Advance(1000);
    EXPECT_EQ(GetPageCount(), 1);
    // Plugged in again: the box goes and the map returns.
    platform::SetSimulatedPowerStatus({1, 80});
    // The box closes at the next position, not by itself when the power status changes.
    Position(0);
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(Pages(), 0);
    EXPECT_TRUE(screen_->IsShown());
}

TEST_F(MapTimersTest, APowerBoxAnsweredYesGivesTheMapBackWhenPowerOrTheDeviceReturns) {
    gAppRecord.features.mapScreen399 = 1;
    Make();
    // Both ways back run on the same screen, so the second pass also shows that the box can open
    // again after an earlier answer.
    for (bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resume" : "power");
        Position(0);
        platform::SetSimulatedPowerStatus({0, 80});
        Position(0);
        Advance(250);
        ASSERT_EQ(GetPageCount(), 1);
        dynamic_cast<MessageBoxPage*>(GetTopPage())->Close(0);  // result 1
        Pump();
        EXPECT_EQ(GetPageCount(), 0);
        // The box is gone from the page stack, but its hold on the map remains: the map stays
        // hidden until power or the device returns.
        EXPECT_EQ(Pages(), 1);
        EXPECT_FALSE(screen_->IsShown());
        if (resume) {
            // As the program's window posts the device's waking.
            WndMsg woke;
            woke.type = kMsgDeviceResumed;
            // The message goes to the root window, not to the screen's own, so the screen has to
            // be listening there to be given back.
            woke.windowId = kRootWindowId;
            WmPostMessage(&woke);
            Pump();
        } else {
            platform::SetSimulatedPowerStatus({1, 80});
            Position(0);
        }
        EXPECT_EQ(Pages(), 0);
        EXPECT_TRUE(screen_->IsShown());
        platform::SetSimulatedPowerStatus({1, 80});
    }
}

// A reading below the threshold raises the count at each position, and the banner appears at 11.
// With a threshold of 15, 14 percent counts, while 15 already sets the count back to 0.
TEST_F(MapTimersTest, LowBatteryBannerFromTheEleventhUpdate) {
    gAppRecord.battery.warning = 15;
    Make();
    platform::SetSimulatedPowerStatus({0, 14});
    for (int i = 1; i <= 10; ++i) Position(0);
    EXPECT_EQ(screen_->lowBatteryCount, 10);
    EXPECT_EQ(state_.batteryPercent.load(), 14);
    Position(0);
    EXPECT_EQ(screen_->lowBatteryCount, 11);
    // The banner's frame is drawn in the lower right corner.
    const uint16_t frame15 = FrameColour(315);
    int32_t w5 = 0, h5 = 0;
    GetImageSize(gMapDecoImageSet, 5, w5, h5);
    // With the 12-pixel frames of this archive the point is x = 789 - 12 + 1 = 778 and y = 480 -
    // 70 + 41 = 451, just inside the drawn picture.
    EXPECT_EQ(At(789 - w5 + 1, 480 - 70 + 41), frame15);
    platform::SetSimulatedPowerStatus({0, 15});
    Position(0);
    EXPECT_EQ(screen_->lowBatteryCount, 0);
}

// Starts timers from many of the screen's parts at once and then destroys the window. The lower
// bound of 6 makes sure that the final 0 is a real change and not a screen that had little
// running.
TEST_F(MapTimersTest, EveryTimerGoesWithTheWindow) {
    gAppRecord.features.tmc = 1;
    gAppRecord.features.countdown = 1;
    gAppRecord.features.mapScreen399 = 1;
    settings_.SetTimerOn(1);
    settings_.SetTimerMinutes(50);
    Make();
    Post(kMsgCameraAlert);
    screen_->speedLimit = 50;
    settings_.SetRouteOptionB(5);
    platform::SetSimulatedPowerStatus({0, 80});
    Position(60);  // overspeed alarm; the power-box timer only after mains
    Post(kMsgCameraSpeeding, 1);
    Post(kMsgCameraAlertOver, 0);
    EXPECT_GE(clock_.TimerCount(), 6);
    screen_->Destroy();
    Pump();
    // The window is gone, so the pointer is cleared. TearDown goes by the toolkit's registry and
    // does not need it.
    screen_ = nullptr;
    EXPECT_EQ(clock_.TimerCount(), 0);
    // The device's waking finds no screen to call (the sanitizer would).
    WndMsg woke;
    woke.type = kMsgDeviceResumed;
    woke.windowId = kRootWindowId;
    WmPostMessage(&woke);
    Pump();
    EXPECT_FALSE(beeper_.IsPlaying());
}

TEST_F(MapTimersTest, BoxesClosedAfterTheScreenWentCallNothingBack) {
    gAppRecord.features.countdown = 1;
    gAppRecord.features.mapScreen399 = 1;
    settings_.SetTimerOn(1);
    // One minute above the default lead time, so the box comes after a single minute.
    settings_.SetTimerMinutes(11);  // 10 minutes ahead
    Make();
    Advance(60'000, 1000);
    ASSERT_EQ(GetPageCount(), 1);  // the countdown box
    Position(0);
    platform::SetSimulatedPowerStatus({0, 80});
    Position(0);
    Advance(250);
    ASSERT_EQ(GetPageCount(), 2);  // and the power box over it
    EXPECT_EQ(Pages(), 2);
    // Both boxes outlive the screen that opened them. Closing them must then not reach back into
    // it with their results.
    screen_->Destroy();
    Pump();
    screen_ = nullptr;
    while (GetPageCount() > 0) {
        dynamic_cast<MessageBoxPage*>(GetTopPage())->Close(1);
        Pump();
    }
    // The count lives in the fixture's shared state and can still be read, although the screen
    // that would have lowered it no longer exists.
    EXPECT_EQ(Pages(), 2);  // nobody left to count them down
}

}  // namespace
}  // namespace nav::test
