// The map widget's parts on a real navigation screen at the three screen
// sizes: the sign with the card's limit, the road text and speeding state
// in the information bar and the state line, the bar drawn with a fixed
// clock, the lane bar only with lanes, the warning panel's layouts and
// its hit test, and the charging animation on the window manager's own
// timer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "nav/core/shared_state.h"
#include "nav/core/system_clock.h"
#include "nav/platform/host_stand_in.h"
#include "nav/routing/navi_engine.h"
#include "nav/screens/map/navi_screen.h"
#include "nav/screens/map/widget_state.h"
#include "nav/screens/map/widgets/info_fields.h"
#include "nav/screens/map/widgets/lane_bar.h"
#include "nav/screens/map/widgets/speed_sign.h"
#include "nav/screens/map/widgets/warning_panel.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/units.h"
#include "client_queue_fixture.h"
#include "recording_drawer.h"
#include "road_card_fixture.h"
#include "screen_size.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// GoogleTest accepts only letters, digits and underscores in a parameter name, and each name must
// be unique. The sizes give 800x480, 480x272 and 320x240, so a failing run shows its screen size
// in the test name.
std::string Name(const ::testing::TestParamInfo<ScreenSize>& p) {
    return std::to_string(p.param.w) + "x" + std::to_string(p.param.h);
}

// Sets with every frame the parts draw, each frame its own colour.
std::vector<ArchiveSet> WidgetSets() {
    std::vector<ArchiveSet> sets = FixtureSets();
    for (ArchiveSet& s : sets) {
        if (s.name == "COMMON") {
            // This replaces the whole list of frames, so the sign's own frame has to be put in
            // after it. The sign frame is larger than the rest, 60 by 50, and the pixel checks in
            // the speed sign test count on exactly that size.
            s.frames = SolidFrames(40, 12, 12);
            s.frames[kSpeedSignFrame] = SolidFrame(60, 50, FrameColour(300 + kSpeedSignFrame));
        }
    }
    sets.push_back({"MAPDECO", SolidFrames(64, 10, 10)});
    sets.push_back({"WARN", SolidFrames(55, 30, 30)});
    sets.push_back({"SERVICE", SolidFrames(110, 8, 8)});
    return sets;
}

// A route or none, nothing else.
class RouteEngine final : public NaviEngine {
public:
    // The answer comes from a plain field, so a test can switch the route on and off between two
    // draws without making a new engine or screen.
    bool HasRoute() override { return hasRoute; }
    int32_t GetArrivalPhase() override { return 0; }
    bool hasRoute = false;
};

// Ways of the card, 300 m apart; the first is named.
constexpr double kNamed = 0, kNoLimit = 300, kSlow = 600;

// Each test runs once per screen size on a screen that SetUp has already shown. Tests set the
// screen's public fields by hand and then call one draw method. They read the result from a
// RecordingMapDrawer, or from the window's pixels when no drawer is set.
class WidgetWiring : public ToolkitFixture, public ::testing::WithParamInterface<ScreenSize> {
protected:
    void SetUp() override {
        SetUpScreen(GetParam().w, GetParam().h);
        // The old archive goes before the new one is built. A plain assignment would construct the
        // new one first and destroy the old one afterwards, so the old one's clean-up would come
        // after the new one's set-up.
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(WidgetSets());
        // The sets are opened by name, so this has to follow the archive made above. The globals
        // hold the handles that the drawing code and the expectations below both use.
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        gMapDecoImageSet = OpenImageSet("MAPDECO");
        gWarnIconSet = OpenImageSet("WARN");
        gServiceIconSet = OpenImageSet("SERVICE");
        previousState_ = pgSharedState;
        // The screen works on the fixture's own state, so what a test writes into state_ can't
        // leak into the next test. It is set before Remake builds the first screen.
        pgSharedState = &state_;
        Remake();
    }
    // A new screen with options_ in place of the old one.
    void Remake() {
        // Fields and hooks set by hand belong to one screen and are gone after this, so a test
        // that calls Remake has to set them again, its drawer included. References to the old
        // screen must not be used any more.
        if (screen_ != nullptr) {
            screen_->Destroy();
            Pump();
        }
        // The options go in at construction, so a changed options_ takes effect with the next
        // Remake. The engine is passed by address, so a change to engine_.hasRoute counts from the
        // next call on.
        screen_ = new NaviScreen(nullptr, 0, 0, GetParam().w, GetParam().h, nullptr, &engine_, nullptr, options_);
        screen_->Show();
        Pump();
    }
    void TearDown() override {
        // The base class closes the toolkit first, while pgSharedState still points at state_.
        // Anything that runs during the closing finds the same state as during the test.
        ToolkitFixture::TearDown();
        pgSharedState = previousState_;
        gMapDecoImageSet = gWarnIconSet = gServiceIconSet = -1;
        // The simulated power status lives outside the fixture. Clearing it here also covers a
        // charging test that stopped early at a failed assertion.
        platform::ClearSimulatedPowerStatus();
    }
    bool Wide() const { return GetParam().w == 800; }
    // First row of the information bar, which is 70 high on the 800 wide screen and 39 on the
    // others: 480 - 70 = 410, 272 - 39 = 233 and 240 - 39 = 201.
    int Top() const { return GetParam().h - (Wide() ? 70 : 39); }

    // The card and the screen's readers on it.
    void OpenCard() {
        // The three ways cover the cases the tests need: a named road with 70 one way and 50 the
        // other, a motorway tagged with no limit, and a road with a limit of 30 but no name.
        ASSERT_TRUE(card_.Build({{kNamed, 300, {{"highway", "primary"}, {"name", "Lindenallee"},
                                                {"maxspeed:forward", "70"}, {"maxspeed:backward", "50"}}},
                                 {kNoLimit, 400, {{"highway", "motorway"}, {"oneway", "yes"}, {"maxspeed", "none"}}},
                                 {kSlow, 300, {{"highway", "residential"}, {"maxspeed", "30"}}}},
                                "DE"));
        search::MapReaders& r = card_.readers();
        // The screen gets the addresses of readers that card_ owns. The card must therefore stay
        // open as long as the screen may look up a road.
        screen_->SetRoadTextReaders({&r.roads, &r.linkNames, &r.roadNames, card_.header(), 0});
        SpeedLimitContext ctx;
        ctx.roads = &r.roads;
        ctx.guidance = &r.guidance;
        ctx.places = &r.places;
        ctx.placeTable = &r.placeTable;
        screen_->SetSpeedLimitContext(ctx);
    }
    // The default speed of 50000 comes out as the text " 50", with a leading blank, and the tests
    // search for it in that form. The recorder is often a local of the test, so the screen lets go
    // of it before returning.
    void Info(RecordingMapDrawer& d, int32_t speed = 50000) {
        screen_->set_drawer(&d);
        screen_->DrawInfoFields(speed, 2026, 12, 15, 13, 5, 5, 80, 90, 0, 0);
        screen_->set_drawer(nullptr);
    }

    SharedState state_;
    SharedState* previousState_ = nullptr;
    RouteEngine engine_;
    NaviScreenOptions options_;
    // Closed through Destroy followed by a Pump, not with delete.
    NaviScreen* screen_ = nullptr;
    RoadCardFixture card_;
};

// Returns the first call whose text matches exactly, blanks included, or null. The result points
// into the given list, so it must be used before that list is cleared or goes away.
const DrawCall* FindText(const std::vector<DrawCall>& calls, const std::string& text) {
    for (const DrawCall& c : calls) {
        if ((c.op == "text" || c.op == "textrect" || c.op == "textrectw") && c.text == text) return &c;
    }
    return nullptr;
}

// One screen goes through several look-ups in a row. Each look-up changes speedLimit and the
// following draw shows it, so the steps build on each other and their order matters.
TEST_P(WidgetWiring, SpeedSignShowsTheCardsLimit) {
    OpenCard();
    const int32_t h = GetParam().h;
    // Never looked up: the sign says 0.
    RecordingMapDrawer d;
    screen_->set_drawer(&d);
    screen_->DrawSpeedSign();
    ASSERT_NE(FindText(d.calls, "0"), nullptr);

    // The look-up returns 1 when it went through and 0 when it stopped early. The way has two
    // limits, and this position reads the forward one, 70.
    ASSERT_EQ(1, screen_->FindRoadSpeedLimit(card_.Near(150, kNamed), 0));
    EXPECT_EQ(70, screen_->speedLimit);
    EXPECT_EQ(SpeedLimitSource::kPlain, screen_->speedLimitState().source);
    // The recorder keeps adding to its list. Without clearing it, the count of images below would
    // include the draw before the look-up.
    d.calls.clear();
    screen_->DrawSpeedSign();
    const auto images = d.Of("image");
    ASSERT_EQ(1u, images.size());
    EXPECT_EQ(gCommonImageSet, images[0].set);
    EXPECT_EQ(kSpeedSignFrame, images[0].frame);
    const DrawCall* number = FindText(d.calls, "70");
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(screen_->font(Wide() ? 7 : 3), number->font);

    // The other direction has its own value; in miles per hour the sign
    // converts.
    screen_->FindRoadSpeedLimit(card_.Near(150, kNamed, kDirEndToStart), 0);
    EXPECT_EQ(50, screen_->speedLimit);
    // The unit affects the text on the sign, while speedLimit stays at 50. The expected text comes
    // from the same conversion function, so this checks that the sign converts and not how the
    // rounding works. The unit is set back for the steps that follow.
    screen_->distanceUnit = 1;
    d.calls.clear();
    screen_->DrawSpeedSign();
    EXPECT_NE(FindText(d.calls, std::to_string(KmhToMphStep5(50))), nullptr);
    screen_->distanceUnit = 0;

    // No general limit: the stripes.
    screen_->FindRoadSpeedLimit(card_.Near(150, kNoLimit), 0);
    EXPECT_EQ(kNoGeneralLimit, screen_->speedLimit);
    d.calls.clear();
    screen_->DrawSpeedSign();
    // The sign without a general limit consists of five lines and no number, so kNoGeneralLimit
    // must not show up as text.
    EXPECT_EQ(5u, d.Of("polyline").size());
    EXPECT_TRUE(d.Of("text").empty());

    // A look-up that stops early keeps the sign.
    LinkRef nowhere;
    // Column and row 30000 lie outside the small test card, so the look-up returns 0 and leaves
    // the limit of the previous road in place.
    nowhere.column = 30000;
    nowhere.row = 30000;
    EXPECT_EQ(0, screen_->FindRoadSpeedLimit(nowhere, 0));
    EXPECT_EQ(kNoGeneralLimit, screen_->speedLimit);
    // Without a drawer the screen paints on the window again, which the pixel checks below need.
    screen_->set_drawer(nullptr);

    // On the window: the sign's frame in the lower left corner.
    screen_->FindRoadSpeedLimit(card_.Near(150, kSlow), 0);
    EXPECT_EQ(30, screen_->speedLimit);
    screen_->DrawSpeedSign();
    // The 60 by 50 frame sits at x = 0 and y = h - 50, so it covers columns 0 to 59 and rows h -
    // 50 to h - 1. Both points lie close to opposite corners, where the number doesn't cover the
    // frame.
    EXPECT_EQ(FrameColour(300 + kSpeedSignFrame), At(1, h - 49));
    EXPECT_EQ(FrameColour(300 + kSpeedSignFrame), At(58, h - 1));
    // The frame has one solid colour, so black pixels inside it come from the number. The exact
    // count depends on the font, hence a low threshold instead of a fixed value.
    int ink = 0;
    for (int32_t y = h - 50; y < h; ++y) {
        for (int32_t x = 0; x < 60; ++x) ink += At(x, y) == 0;
    }
    EXPECT_GT(ink, 20);  // the number in black
}

TEST_P(WidgetWiring, RoadTextSpeedingAndTheStateLine) {
    OpenCard();
    screen_->FindRoadSpeedLimit(card_.Near(150, kNamed), 0);
    RecordingMapDrawer d;
    Info(d);
    const DrawCall* road = FindText(d.calls, "Lindenallee");
    ASSERT_NE(road, nullptr);
    // The text array is longer than the name, so roadTextLength decides where it ends. Copying
    // unit by unit into a narrow string works here because this name is plain ASCII.
    EXPECT_EQ("Lindenallee", std::string(screen_->roadText.begin(), screen_->roadText.begin() + screen_->roadTextLength));
    const DrawCall* speed = FindText(d.calls, " 50");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(PackRgb565(0, 0, 0), speed->colour);
    std::string line;
    // The function adds to the string it is given. The full line is compared once here, which
    // fixes the order of the fields and the blank in front of the first one.
    AppendWidgetStateFields(*screen_, line);
    EXPECT_EQ(" limit=70 speeding=0 road=\"Lindenallee\" lanes=0 jv=0 picture=-", line);

    // Speeding turns the speed red, and the state line says so.
    for (uint8_t s : {uint8_t{1}, uint8_t{2}, uint8_t{0}}) {
        // Both 1 and 2 turn the number red. The 0 comes last to show that black returns, and it
        // leaves the screen not speeding for the steps below.
        screen_->speeding = s;
        RecordingMapDrawer again;
        Info(again);
        ASSERT_NE(FindText(again.calls, " 50"), nullptr);
        EXPECT_EQ(s != 0 ? PackRgb565(255, 0, 0) : PackRgb565(0, 0, 0), FindText(again.calls, " 50")->colour);
        line.clear();
        AppendWidgetStateFields(*screen_, line);
        // std::to_string takes the uint8_t as an int, so it gives the digit and not a character
        // with that code. The blanks on both sides keep the match to the whole field.
        EXPECT_NE(line.find(" speeding=" + std::to_string(s) + " "), std::string::npos) << line;
    }

    // Off the road the last name stays; an unnamed road has no text.
    screen_->roadLinkValid = 0;
    RecordingMapDrawer off;
    Info(off);
    EXPECT_NE(FindText(off.calls, "Lindenallee"), nullptr);
    // This look-up succeeds on a road without a name, unlike the lost link above, so the old name
    // has to go.
    screen_->FindRoadSpeedLimit(card_.Near(150, kSlow), 0);
    RecordingMapDrawer unnamed;
    Info(unnamed);
    EXPECT_EQ(FindText(unnamed.calls, "Lindenallee"), nullptr);
    line.clear();
    AppendWidgetStateFields(*screen_, line);
    EXPECT_NE(line.find(" limit=30 "), std::string::npos) << line;
}

TEST_P(WidgetWiring, StateFieldsEscapeTheRoadAndNameThePicture) {
    NaviScreen& s = *screen_;
    const std::u16string road = u"A \"B\" \\ C\u00e9";
    // The text has 10 UTF-16 units and no terminator. In the state line the two quotes and the
    // backslash each gain a backslash, and the last letter takes two UTF-8 bytes, which makes 14
    // bytes between the outer quotes.
    std::copy(road.begin(), road.end(), s.roadText.begin());
    s.roadTextLength = static_cast<uint8_t>(road.size());
    s.speedLimit = 255;
    s.laneMode = 3;
    s.junctionState = kJunctionShown;
    s.junctionSign.valid = 1;
    // Seven characters are given and the remaining places become zero. The name in the state line
    // ends at the first zero.
    s.junctionSign.picture = {'G', 'J', 'V', '_', 'A', '0', '1'};
    // Starting with text in the string shows that the fields are appended and nothing before them
    // is lost.
    std::string line = "state";
    AppendWidgetStateFields(s, line);
    EXPECT_EQ("state limit=255 speeding=0 road=\"A \\\"B\\\" \\\\ C\xc3\xa9\" lanes=3 jv=2 picture=GJV_A01", line);
    // A sign filling all twelve places is taken whole, not read past.
    s.junctionSign.picture.fill('X');
    line.clear();
    AppendWidgetStateFields(s, line);
    EXPECT_NE(line.find("picture=XXXXXXXXXXXX"), std::string::npos);
    // The twelve characters are still in the picture field. With valid at 0 the line shows a dash
    // all the same, so the flag decides and not the content.
    s.junctionSign.valid = 0;
    s.junctionState = kJunctionDismissed;
    line.clear();
    AppendWidgetStateFields(s, line);
    EXPECT_NE(line.find(" jv=3 picture=-"), std::string::npos);
}

TEST_P(WidgetWiring, InfoFieldsWithAFixedClock) {
    screen_->localTimeAtLink = [](const LinkRef&, int, int, int, int, int, int* h, int* m, int* wd) {
        *h = 14;
        *m = 5;
        *wd = 2;
        return true;
    };
    // The clock box is an option and needs a new screen. The time hook belonged to the old one and
    // is set again on the new one.
    options_.clockBox = true;
    Remake();
    screen_->localTimeAtLink = [](const LinkRef&, int, int, int, int, int, int* h, int* m, int* wd) {
        *h = 14;
        *m = 5;
        *wd = 2;
        return true;
    };
    // No card is open in this test, so the link is marked valid by hand. Info passes 13:05 to the
    // screen, so 14:05 can only have come from the hook.
    screen_->roadLinkValid = 1;
    RecordingMapDrawer d;
    Info(d);
    const DrawCall* clock = FindText(d.calls, "14:05");
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(Top(), clock->y);
    EXPECT_EQ(screen_->font(Wide() ? 6 : 3), clock->font);
    EXPECT_EQ(nullptr, FindText(d.calls, " 50"));  // the clock replaces the speed
    // Drawing the clock also writes the local time and weekday into the shared state, where other
    // parts can read them.
    EXPECT_EQ(14, state_.localHour.load());
    EXPECT_EQ(5, state_.localMinute.load());
    EXPECT_EQ(2, state_.localWeekDay.load());
    // The bar's background covers the bottom band.
    const auto fills = d.Of("fill");
    ASSERT_FALSE(fills.empty());
    // The background has to be the first fill, since a later one would paint over what is already
    // in the bar.
    EXPECT_EQ(Top(), fills[0].y);
    EXPECT_EQ(GetParam().w, fills[0].w);
    // Without a link the program's own clock stands in, not 00:00.
    screen_->roadLinkValid = 0;
    // With no hook and no valid link the screen reads the system clock. The test can't fix that
    // clock, so it compares with the time read around the drawing.
    screen_->localTimeAtLink = nullptr;
    auto clockText = []() {
        SystemTime now;
        GetLocalTime(&now);
        char text[8];
        std::snprintf(text, sizeof text, "%02d:%02d", now.hour, now.minute);
        return std::string(text);
    };
    // The minute may change between this reading and the drawing. Reading the clock again
    // afterwards and accepting either text keeps the test steady, for example when 12:59 turns to
    // 13:00.
    const std::string before = clockText();
    RecordingMapDrawer own;
    Info(own);
    const std::string after = clockText();
    EXPECT_TRUE(FindText(own.calls, before) != nullptr || FindText(own.calls, after) != nullptr) << before;
}

// The client box follows the route an external client asked for and the
// user took up, on a profile with the client queues.
TEST_P(WidgetWiring, ClientBoxWhileTheClientsRouteIsDriven) {
    ClientQueue queue;
    SendClientDestination(queue, 0, 0, 5, 1);
    MapPoint at{};
    ASSERT_TRUE(queue.TakeUpDestination(&at));
    // The client's route has to count as active even after the reset and report, which the next
    // line checks.
    queue.ResetAndReport();
    ASSERT_TRUE(queue.clientRouteActive());

    // Declared after the queue and therefore destroyed before it, so the installed pointer never
    // outlives its queue.
    const InstalledClientQueue installed(&queue);
    // Each call draws the bar anew into its own recorder. Frame numbers repeat between image sets,
    // so the set and the frame both have to match.
    auto clientIcon = [this] {
        RecordingMapDrawer d;
        Info(d);
        for (const DrawCall& c : d.Of("image"))
            if (c.set == gMapDecoImageSet && c.frame == kClientIconFrame) return true;
        return false;
    };
    EXPECT_TRUE(clientIcon());
    // A profile without the queues has no client.
    gAppRecord.features.clientQueues = 0;
    // The queue is still installed and its route still active. The feature flag is the one thing
    // that has changed since the icon was drawn.
    EXPECT_FALSE(clientIcon());
}

TEST_P(WidgetWiring, LaneBarOnlyWithLanes) {
    RecordingMapDrawer d;
    screen_->set_drawer(&d);
    screen_->DrawLaneBar();
    // With the lane fields of a new screen the method draws nothing at all, not even a background.
    EXPECT_TRUE(d.calls.empty());

    screen_->laneMode = 2;
    screen_->laneCount = 3;
    screen_->laneDistance = 300;
    // There is one mask per row, and with two rows the third stays 0. 0xE000 has the top three
    // bits set and 0x6000 two of those three, so the recommended lanes are part of the existing
    // ones.
    screen_->laneMasksA = {0xE000, 0xE000, 0};
    screen_->laneMasksB = {0x6000, 0x6000, 0};
    screen_->DrawLaneBar();
    // The expected picture is laid out from the same values, so the test checks how the screen
    // fills the input: laneMode becomes the rows, laneMasksA the lanes and laneMasksB the
    // recommended lanes.
    LaneBarInput in;
    in.block.distance = 300;
    in.block.rows = 2;
    in.block.lanes = 3;
    in.block.laneMasks = {0xE000, 0xE000, 0};
    in.block.recommended = {0x6000, 0x6000, 0};
    in.screenWidth = GetParam().w;
    in.screenHeight = GetParam().h;
    in.infoBarHeight = Wide() ? 70 : 39;
    const LaneBarPicture want = LayOutLaneBar(in);
    ASSERT_TRUE(want.drawn);
    const auto polylines = d.Of("polyline");
    ASSERT_EQ(want.edges.size() + want.dividers.size() + want.green.size(), polylines.size());
    // Comparing the last line of both lists also fixes the order: the green lines come after the
    // edges and dividers, so they lie on top.
    const std::vector<PixelPoint>& lastGreen = want.green.back();
    ASSERT_EQ(lastGreen.size(), polylines.back().points.size());
    for (size_t i = 0; i < lastGreen.size(); ++i) {
        EXPECT_EQ(lastGreen[i].x, polylines.back().points[i].x);
        EXPECT_EQ(lastGreen[i].y, polylines.back().points[i].y);
    }
    const auto fills = d.Of("fill");
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(want.boxY, fills[0].y);
    // The box ends just above the information bar. At 800 by 480 its top is 480 - 70 - 1 = 409
    // less the height of the box.
    EXPECT_EQ(GetParam().h - (Wide() ? 70 : 39) - want.boxHeight - 1, want.boxY);

    // The truck rule drops an outer green line; the setting hides the bar.
    options_.truckEdition = true;
    // The switch sits in state_ and survives Remake, while the lane fields and the drawer belong
    // to the screen and are set once more below.
    state_.vehicleProfileSwitch = 1;
    Remake();
    screen_->set_drawer(&d);
    screen_->laneMode = 2;
    screen_->laneCount = 3;
    screen_->laneDistance = 300;
    screen_->laneMasksA = {0xE000, 0xE000, 0};
    screen_->laneMasksB = {0x6000, 0x6000, 0};
    screen_->guidancePhase = 1;
    screen_->maneuvers[0].sideBit = 1;
    d.calls.clear();
    screen_->DrawLaneBar();
    // The same input is used again with the truck values added, so any difference from the first
    // picture comes from the truck rule alone.
    in.truckEdition = in.truckMode = in.laneFlag = true;
    in.nextLinkBit = 1;
    const LaneBarPicture truck = LayOutLaneBar(in);
    EXPECT_LT(truck.green.size(), want.green.size());
    size_t greens = 0;
    // The green lines are told apart from the edges and dividers by their width of 4.
    for (const DrawCall& c : d.Of("polyline")) greens += c.width == 4;
    EXPECT_EQ(truck.green.size(), greens);
    options_.laneBarOff = true;
    Remake();
    screen_->set_drawer(&d);
    // Lanes are set here too, so an empty recording shows that the option hides the bar and not a
    // lack of lanes.
    screen_->laneMode = 2;
    screen_->laneCount = 3;
    d.calls.clear();
    screen_->DrawLaneBar();
    EXPECT_TRUE(d.calls.empty());
    screen_->set_drawer(nullptr);
}

// One row of inputs for the warning panel. The lanes flag switches on the route as well as the
// lane rows, and both is handed on to the drawing call as it stands.
struct PanelCase {
    const char* what;
    bool restriction, camera, lanes, both;
};

TEST_P(WidgetWiring, WarningPanelLayoutsAndHitTest) {
    const PanelCase cases[] = {
        {"single camera warning", false, true, false, false},
        {"single restriction", true, false, false, false},
        {"double", true, true, false, true},
        {"compact beside the lane bar", false, true, true, false},
        {"compact double", true, true, true, true},
    };
    options_.truckEdition = true;
    Remake();
    for (const PanelCase& c : cases) {
        // All five cases run on the same screen, so each pass sets every input again and nothing
        // is left over from the case before.
        screen_->warningShown = c.camera;
        screen_->warningType = 5;
        screen_->cameraDistance = 120;
        screen_->restrictionWarningShown = c.restriction;
        screen_->restrictionFlags = 1u | (405u << 16);
        screen_->restrictionDistance = 40000;
        engine_.hasRoute = c.lanes;
        screen_->laneMode = c.lanes ? 1 : 0;
        screen_->laneCount = c.lanes ? 2 : 0;
        // The panel's own drawing with the same inputs is what the screen draws.
        WarningPanelInput in;
        in.screenWidth = GetParam().w;
        in.screenHeight = GetParam().h;
        // The margin and font are read from the screen, since they depend on its size, while the
        // other inputs repeat the values set above.
        in.margin = screen_->panelBottomMargin;
        in.font = screen_->boldFont;
        in.warnSet = gWarnIconSet;
        in.frameSet = gServiceIconSet;
        in.commonSet = gCommonImageSet;
        in.warningShown = c.camera;
        in.warningType = 5;
        in.cameraDistance = 120;
        in.restrictionActive = c.restriction;
        in.restrictionFlags = screen_->restrictionFlags;
        in.restrictionDistance = 40000;
        in.laneRows = screen_->laneMode;
        in.hasRoute = c.lanes;
        in.truckEdition = true;
        in.texts = WarningTextsOfProgram();
        RecordingMapDrawer want;
        DrawWarningPanel(want, in, 1, true, c.both);
        RecordingMapDrawer got;
        screen_->set_drawer(&got);
        screen_->DrawWarningPanel(1, 1, c.both);
        screen_->set_drawer(nullptr);
        // Two empty recordings would compare as equal, so this makes sure that something was
        // drawn. The check of the sizes must also stop the test, because the loop indexes both
        // lists.
        ASSERT_FALSE(got.calls.empty()) << c.what;
        ASSERT_EQ(want.calls.size(), got.calls.size()) << c.what;
        for (size_t i = 0; i < want.calls.size(); ++i) {
            EXPECT_EQ(want.calls[i].op, got.calls[i].op) << c.what << " " << i;
            EXPECT_EQ(want.calls[i].x, got.calls[i].x) << c.what << " " << i;
            EXPECT_EQ(want.calls[i].y, got.calls[i].y) << c.what << " " << i;
            EXPECT_EQ(want.calls[i].frame, got.calls[i].frame) << c.what << " " << i;
            EXPECT_EQ(want.calls[i].text, got.calls[i].text) << c.what << " " << i;
        }
        // A tap on the panel hits; one far right of it does not.
        const int32_t y = c.lanes ? 5 : GetParam().h - screen_->panelBottomMargin - 5;
        // With lanes the compact panel is at the top, so the tap goes to row 5. Otherwise it goes
        // 5 rows above the panel's bottom margin.
        EXPECT_EQ(HitTestWarningPanel(in, 5, y, c.camera, false), screen_->HitTestWarningPanel(5, y, c.camera, false))
            << c.what;
        EXPECT_TRUE(screen_->HitTestWarningPanel(5, y, c.camera, false)) << c.what;
        EXPECT_FALSE(screen_->HitTestWarningPanel(GetParam().w - 2, y, c.camera, false)) << c.what;
    }
}

// The window manager's own timer drives the battery frames while the
// simulated power line is on; on battery the timer goes and the phase is
// back at 0.
TEST_P(WidgetWiring, ChargingAnimationOnTheLoop) {
    const int32_t iconX = (Wide() ? 10 : 3) + 2;
    const int32_t iconY = 100 + (Wide() ? 42 : 24);
    // Reads one pixel inside the battery icon and returns its frame, 5 to 8, or -1 when none
    // matches. The frames are solid colours, so one pixel is enough.
    auto battery = [&]() {
        for (int f = 5; f <= 8; ++f) {
            if (At(iconX + 1, iconY + 1) == FrameColour(300 + f)) return f;
        }
        return -1;
    };
    platform::SetSimulatedPowerStatus({1, 60});
    screen_->DrawStatusIcons(4, 60, 0, 100);
    // Drawing the icons is what starts the timer, so the power status has to be set before. A
    // timer number of 0 or more means it runs, and -1 means there is none.
    ASSERT_GE(screen_->blinkTimer(), 0);
    EXPECT_EQ(5, battery());
    std::vector<int> frames;
    int last = screen_->blinkPhase();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The timer advances the phase inside Pump, and the icon changes with the next draw, so each
    // new phase is drawn before its pixel is read. From frame 5 the steps give 6, 7, 8 and again
    // 5. After five seconds the loop gives up and the short list fails the comparison.
    while (frames.size() < 4 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Pump();
        if (screen_->blinkPhase() != last) {
            last = screen_->blinkPhase();
            screen_->DrawStatusIcons(4, 60, 0, 100);
            frames.push_back(battery());
        }
    }
    EXPECT_EQ((std::vector<int>{6, 7, 8, 5}), frames);

    platform::SetSimulatedPowerStatus({0, 60});
    // The change of power is noticed at this draw, which stops the timer and puts the phase back.
    // The battery then shows the frame for its charge, 7 for 60.
    screen_->DrawStatusIcons(4, 60, 0, 100);
    EXPECT_EQ(-1, screen_->blinkTimer());
    EXPECT_EQ(0, screen_->blinkPhase());
    EXPECT_EQ(7, battery());
    // A timer that was still running, or a tick still waiting, would have time to move the phase
    // here.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    Pump();
    EXPECT_EQ(0, screen_->blinkPhase());
    // Back on the line and destroyed while the timer runs: the teardown's
    // pump finds nothing for the dead window (ASan watches).
    platform::SetSimulatedPowerStatus({1, 60});
    screen_->DrawStatusIcons(4, 60, 0, 100);
    EXPECT_GE(screen_->blinkTimer(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WidgetWiring,
                         ::testing::Values(ScreenSize{800, 480}, ScreenSize{480, 272}, ScreenSize{320, 240}), Name);

}  // namespace
}  // namespace nav::test
