// The traffic event list: the two fills (straight-line order; route order
// with the running distance, each message once, the direction bit and
// both filters), the rows' texts, colours and frames, the arrow and
// distance rules, and the page through the message loop: tab choice,
// refresh, the re-plan button's state and the request a re-plan hands to
// the route worker.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../screens/destination/route_fakes.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/guidance/guide_types.h"
#include "nav/mapdb/geodesy.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/menu/tmc_event_detail_page.h"
#include "nav/screens/menu/tmc_event_list.h"
#include "nav/screens/menu/tmc_event_page.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/surface.h"
#include "nav/userdata/settings.h"
#include "tmc_page_fixture.h"
#include "toolkit_fixture.h"

namespace nav {
namespace {

using test::tmcpage::FakeTmcMgr;
using test::tmcpage::RouteOver;
using test::tmcpage::Scripted;
using test::tmcpage::TmcPageCard;

constexpr uint16_t kEvlStationary = 101;

// Compares the whole word, direction bits included, so the same road driven the other way counts
// as a different link.
bool EvlSameLink(const LinkRef& a, const LinkRef& b) {
    return a.column == b.column && a.row == b.row && a.word == b.word;
}
// Belongs to another category than kEvlStationary, which lets a test switch off one kind and keep
// the other; the route fill test asserts this difference before it relies on it.
constexpr uint16_t kEvlClosed = 401;

// The real engine's route ownership (unopened) with a scripted status,
// stops ahead and arrival phase.
class EvlEngine final : public NaviEngine {
public:
    void GetRouteStatus(RouteStatus* out) override { out->Assign(status); }
    int CountStopsAhead(MapPoint) override { return stopsAhead; }
    int32_t GetArrivalPhase() override { return phase; }
    void StartGuidance() override { ++guidanceStarts; }

    // Marks the vehicle as matched to the route link with this index. A test that leaves this call
    // out gets the case without a match.
    void OnLink(int32_t index) {
        status.routeMatch = 1;
        status.onRoute = 1;
        status.currentLinkIndex = index;
    }

    RouteStatus status;
    int stopsAhead = 0;
    // The value 2 stands for having arrived, at which the route fill returns nothing.
    int32_t phase = 0;
    int guidanceStarts = 0;
};

// Settings whose category flags the test sets; IsTmcEventShown reads the
// program's settings.
class EvlBase {
protected:
    // The constructor body runs when the members already exist, so the global pointer refers to
    // finished settings. The destructor puts the former pointer back before those members go.
    EvlBase() {
        saved_ = pgSettings;
        pgSettings = &settings_;
    }
    ~EvlBase() { pgSettings = saved_; }

    // The manager starts on the card's database, so a card that does not open ends the helper
    // before that. The result is returned for the caller to assert, since an assertion in here
    // could not stop the test.
    bool OpenCard(const std::string& roadNumber = "") {
        if (!card_.Open(roadNumber)) return false;
        const int started = tmc_.Start(&card_.db(), TmcMgr::PromptPlayer{}, -1);
        EXPECT_EQ(started, 1) << "the manager does not start";
        return started == 1;
    }
    // Returns the category of the first active message at the location. The value -100 for none
    // lies below the range the callers check, so a missing message fails there.
    int CategoryOf(uint16_t location) {
        for (const auto& m : tmc_.GetActiveMessages())
            if (m->location == location) return m->GetEventCategory();
        return -100;
    }

    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    Settings* saved_ = nullptr;
    TmcPageCard card_;
    // Declared after the card and therefore destroyed before it, as the manager is started on the
    // card's database.
    FakeTmcMgr tmc_;
};

// ---- Pure row pieces ----
//
// 16093 m: the units' factor is 1 / 1609.3, which makes exactly 10.0 miles
// of it (the whole number); one metre less stays below 10 and shows one
// decimal.------------------------------------------------------------

TEST(TmcEventListRules, DistanceTexts) {
    struct Case {
        double metres;
        int32_t unit;
        const char* text;
    };
    // The value decides on the decimals before it is rounded: 16092 / 1609.3 is 9.9994 and prints
    // as 10.0, 16093 / 1609.3 is exactly 10 and prints without a decimal. Units 1 and 2 both give
    // miles.
    const Case cases[] = {
        {9940, 0, "[9.9km]"},     {9990, 0, "[10.0km]"},   {10000, 0, "[10km]"},    {0, 0, "[0.0km]"},
        {123456, 0, "[123km]"},   {16092, 1, "[10.0mile]"}, {16093, 2, "[10mile]"}, {1609, 2, "[1.0mile]"},
        {20000, 1, "[12mile]"},   {800.9, 1, "[0.5mile]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.metres << " m, unit " << c.unit);
        EXPECT_EQ(TmcListDistanceText(c.metres, c.unit), c.text);
    }
}

// The map origin of the cards opened before, put back at the end.
class EvlOriginGuard {
public:
    // The old origin is saved in the initialiser, before the body overwrites the global, and
    // returns on every way out of the scope, a failed assertion included.
    EvlOriginGuard(double lonDeg, double latDeg) : saved_(gMapOrigin) { SetMapOrigin(lonDeg, latDeg); }
    ~EvlOriginGuard() { gMapOrigin = saved_; }

private:
    MapOrigin saved_;
};

TEST(TmcEventListRules, ArrowFramesByBearingAndHeading) {
    // Offsets in map units from the vehicle; the diagonal stays inside its
    // sector at any latitude up to 60 degrees.
    const EvlOriginGuard origin(0, 0);
    const MapPoint at{20000, 4000000};
    struct Case {
        int32_t dx, dy, heading, frame;
    };
    // The frames run clockwise in steps of 45 degrees from 77, straight ahead, to 84. What counts
    // is the bearing minus the heading: an event due north seen at heading 30 lies at 330 degrees
    // and gets 84. The limit of the last sector is 337.5, so heading 23 (337) still gives 84 and
    // heading 22 (338) gives 77. An event at the vehicle's own place gives 77 whatever the
    // heading, and negative headings are accepted.
    const Case cases[] = {
        {0, 500, 0, 77},    {0, 0, 0, 77},      {0, 0, 200, 77},    {500, 0, 0, 79},   {0, -500, 0, 81},
        {-500, 0, 0, 83},   {500, 300, 0, 78},  {500, 0, 90, 77},   {0, 500, 90, 83},  {0, 500, 350, 77},
        {0, 500, 30, 84},   {0, 500, 23, 84},   {0, 500, 22, 77},   {0, -500, 180, 77}, {0, 500, -90, 79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " heading " << c.heading);
        EXPECT_EQ(TmcArrowFrame(at, MapPoint{at.x + c.dx, at.y + c.dy}, c.heading), c.frame);
    }
}

TEST(TmcEventListRules, CategoryAndExtentFrames) {
    // Categories 1 to 4 and 6 to 8 map to 141 plus the category, for example 7 to 148. The others
    // tried here, 0, 5, 9 and -1, share frame 150.
    const int32_t frames[] = {150, 142, 143, 144, 145, 150, 147, 148, 149, 150};
    for (int32_t c = 0; c < 10; ++c) EXPECT_EQ(TmcCategoryFrame(c), frames[c]) << c;
    EXPECT_EQ(TmcCategoryFrame(-1), 150);
    TmcMessage m;
    // A message without an extent has no arrow between two places, and -1 says that no frame is
    // drawn.
    EXPECT_EQ(TmcExtentFrame(m), -1);
    // With an extent, the directionality picks the frame: 1 gives 85 for one direction, 2 gives 86
    // for both.
    m.flags = 3u << tmcflag::kExtentShift | 1u << tmcflag::kDirectionalityShift;
    EXPECT_EQ(TmcExtentFrame(m), 85);
    m.flags = 3u << tmcflag::kExtentShift | 2u << tmcflag::kDirectionalityShift;
    EXPECT_EQ(TmcExtentFrame(m), 86);
    // The result is 0 only for the word with bit 15 set and bit 14 clear; the other three
    // combinations of these two bits give 1.
    EXPECT_EQ(TmcRouteDirectionBit(0x8005), 0);
    EXPECT_EQ(TmcRouteDirectionBit(0x4005), 1);
    EXPECT_EQ(TmcRouteDirectionBit(0xC005), 1);
    EXPECT_EQ(TmcRouteDirectionBit(0x0005), 1);
}

// ---- Fills ---------------------------------------------------------------------------

class TmcEventFillTest : public ::testing::Test, protected EvlBase {};

TEST_F(TmcEventFillTest, AllEventsNearestFirstByStraightLine) {
    ASSERT_TRUE(OpenCard());
    // The events and the vehicle lie on one line through the map, so the order by distance is
    // plain from the x values: 1004 is 70 units away, 1002 is 130, 1005 is 170 and 1001 is 230.
    // They are planted in another order, so the result has to come from sorting.
    const MapPoint at{330, 33};
    settings_.SetCategoryFlag(4, 0);  // the setter takes "shown"
    tmc_.planted.push_back(Scripted(1005, {500, 50}, 1, 0, u"e"));
    tmc_.planted.push_back(Scripted(1001, {100, 10}, 1, 0, u"a"));
    tmc_.planted.push_back(Scripted(1003, {300, 30}, 4, 0, u"hidden"));
    tmc_.planted.push_back(Scripted(1004, {400, 40}, 2, 0, u"d"));
    // Extremely urgent: shown although its category is switched off.
    tmc_.planted.push_back(Scripted(1002, {200, 20}, 4, 2, u"urgent", 0, 2));

    const TmcEventEntries entries = FillAllTmcEvents(tmc_, at);
    ASSERT_EQ(entries.size(), 4u);
    const uint16_t order[] = {1004, 1002, 1005, 1001};
    double m[4];
    // The factors turn map units into metres: m[0] scales the x difference and m[3] the y
    // difference. The expected distance is the straight line between the two scaled offsets.
    MapToGrid(at, m);
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const TmcMessage& e = *entries[i].message;
        EXPECT_EQ(e.location, order[i]);
        EXPECT_NEAR(entries[i].metres, std::hypot((e.x - at.x) * m[0], (e.y - at.y) * m[3]), 1e-6);
    }
    // The entries own clones, not the manager's messages.
    for (const auto& p : tmc_.planted) EXPECT_NE(p.get(), entries[0].message.get());
}

TEST_F(TmcEventFillTest, RouteEventsByRunningDistanceOncePerMessage) {
    ASSERT_TRUE(OpenCard());
    ASSERT_TRUE(tmc_.Add(1003, kEvlStationary, 1));     // L2 east
    ASSERT_TRUE(tmc_.Add(1005, kEvlStationary, 1, 2));  // L4 and L3 east
    ASSERT_TRUE(tmc_.Add(1006, kEvlStationary, 1, 1));  // L5 east
    ASSERT_TRUE(tmc_.Add(1002, kEvlStationary, 1));     // L1 east, behind
    ASSERT_TRUE(tmc_.Add(1004, kEvlStationary, 0, 1));  // L4 west only
    ASSERT_TRUE(tmc_.Add(1004, kEvlClosed, 1));         // L3 east, category off
    const int closedCategory = CategoryOf(1004);
    // Location 1004 carries two messages, and CategoryOf returns the first it meets. This check
    // makes sure that the closed road was found and not the stationary traffic, whose category
    // must stay on.
    ASSERT_NE(closedCategory, CategoryOf(1003));
    // The category is used as the number of a settings flag below, so it is checked to be in range
    // first; the -100 for a missing message would stop here.
    ASSERT_GE(closedCategory, 0);
    ASSERT_LT(closedCategory, 7);
    settings_.SetCategoryFlag(closedCategory, 0);

    EvlEngine engine;
    std::vector<LinkRef> links;
    for (int k = 1; k <= 5; ++k) links.push_back(card_.East(k));
    ASSERT_EQ(engine.SetRoute(RouteOver(links, {100, 200, 300, 400, 500}), false, 0, 3, 0, true, true), 1);
    // Index 1 is the second route link, L2. The walk begins there, which leaves the event on L1
    // behind the vehicle and out of the list.
    engine.OnLink(1);

    const TmcEventEntries entries = FillRouteTmcEvents(tmc_, engine, tmc_.roads());
    std::string listed;
    for (const TmcEventEntry& e : entries)
        listed += std::to_string(e.message->location) + "@" + std::to_string(e.metres) + "/" +
                  std::to_string(e.message->direction()) + " ";
    // Three of the six messages remain: 1002 lies behind, the westbound 1004 runs against the
    // route, and the closed 1004 is in a hidden category.
    ASSERT_EQ(entries.size(), 3u) << listed;
    EXPECT_EQ(entries[0].message->location, 1003);
    EXPECT_DOUBLE_EQ(entries[0].metres, 200);  // the vehicle's link whole
    EXPECT_EQ(entries[1].message->location, 1005);
    // The distance includes the link on which the message is first met: 200 for L2 plus 300 for
    // L3. The message also covers L4 but is not listed a second time.
    EXPECT_DOUBLE_EQ(entries[1].metres, 500);  // at L3, its first link
    EXPECT_EQ(entries[2].message->location, 1006);
    // The sum of L2 to L5: 200 + 300 + 400 + 500.
    EXPECT_DOUBLE_EQ(entries[2].metres, 1400);

    // Shown again, the closed road joins at L3.
    settings_.SetCategoryFlag(closedCategory, 1);
    EXPECT_EQ(FillRouteTmcEvents(tmc_, engine, tmc_.roads()).size(), 4u);
    // Hidden again, so that the fill with marked roads below starts from the same three messages.
    settings_.SetCategoryFlag(closedCategory, 0);

    // Stretches skip marked roads (L3 and L5 here); the point message on
    // L2 counts whatever the road.
    std::vector<uint8_t> attributes(8, 0);
    attributes[card_.East(2).index()] = 0x0A;
    attributes[card_.East(3).index()] = 0x0A;
    attributes[card_.East(5).index()] = 0x01;
    test::tmcpage::AttributeCard marked;
    ASSERT_TRUE(marked.Open(attributes));
    const TmcEventEntries kept = FillRouteTmcEvents(tmc_, engine, marked.view());
    // Message 1006 covers only L5 and drops out as a whole.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].message->location, 1003);
    EXPECT_EQ(kept[1].message->location, 1005);
    // A skipped road still counts for the distance: 200 + 300 + 400 up to L4.
    EXPECT_DOUBLE_EQ(kept[1].metres, 900);  // at L4 now

    // Once arrived, nothing.
    engine.phase = 2;
    EXPECT_TRUE(FillRouteTmcEvents(tmc_, engine, tmc_.roads()).empty());
    engine.ClearRoute();
}

TEST_F(TmcEventFillTest, RouteDrivenWestFindsTheWestboundMessages) {
    ASSERT_TRUE(OpenCard());
    ASSERT_TRUE(tmc_.Add(1004, kEvlStationary, 0, 1));  // L4 west
    ASSERT_TRUE(tmc_.Add(1005, kEvlStationary, 1));     // L4 east
    EvlEngine engine;
    // The route runs west over L5 and then L4, so 1004 is met after 70 + 80 = 150 m. The event on
    // L4 in the eastbound direction must not appear although it lies on the same road.
    ASSERT_EQ(engine.SetRoute(RouteOver({card_.West(5), card_.West(4)}, {70, 80}), false, 0, 3, 0, true, true), 1);
    // Not matched on the route: the walk starts at its first link.
    const TmcEventEntries entries = FillRouteTmcEvents(tmc_, engine, tmc_.roads());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message->location, 1004);
    EXPECT_DOUBLE_EQ(entries[0].metres, 150);
    engine.ClearRoute();
}

TEST_F(TmcEventFillTest, NoRouteOrNoDatabaseGivesAnEmptyRouteTab) {
    EvlEngine engine;
    // A manager that was never started has no database, and both fills must return an empty list
    // for it. After that the started manager with a message, but without a route, covers the other
    // half.
    FakeTmcMgr unstarted;
    EXPECT_TRUE(FillRouteTmcEvents(unstarted, engine, unstarted.roads()).empty());
    EXPECT_TRUE(FillAllTmcEvents(unstarted, MapPoint{}).empty());
    ASSERT_TRUE(OpenCard());
    ASSERT_TRUE(tmc_.Add(1003, kEvlStationary, 1));
    EXPECT_TRUE(FillRouteTmcEvents(tmc_, engine, tmc_.roads()).empty());
}

// ---- Rows ----------------------------------------------------------------------------

TEST_F(TmcEventFillTest, RowsCarryTextsColoursAndFrames) {
    ASSERT_TRUE(OpenCard());
    TmcEventEntries entries;
    // The distances of the entries are set by hand and do not belong to the positions; the rows
    // must print what the entry says and not measure again.
    entries.push_back({Scripted(1003, {300, 30}, 2, 0, u"queue"), 9940});
    auto stretch = Scripted(1003, {300, 30}, 7, 1, u"roadworks", 2);
    // A stretch names two places. The far one goes into the heading and the primary one into the
    // second text, and the extent frame shows the direction between them.
    stretch->farLocation = 1005;
    stretch->flags |= 2u << tmcflag::kDirectionalityShift;
    entries.push_back({std::move(stretch), 10000});
    entries.push_back({Scripted(1004, {400, 40}, 5, 2, u"closed"), 16093});
    // A location the table lacks: no heading, and only the bracket of the
    // missing name.
    entries.push_back({Scripted(4711, {300, 30}, 1, 0, u"lost", 1), 0});

    TmcEventViewpoint v;
    // The vehicle stands straight south of 1003, so that event is ahead and gets frame 77. For
    // 1004 the offset is 100 east and 140 north, a bearing of roughly 35 degrees, which falls in
    // the next sector and gives 78.
    v.position = MapPoint{300, -100};
    v.heading = 0;
    v.unit = 0;
    const std::vector<TmcEventRow> rows = MakeTmcEventRows(tmc_, entries, v);
    ASSERT_EQ(rows.size(), 4u);

    EXPECT_EQ(rows[0].heading, u"R 1 (Point 1003)");
    EXPECT_EQ(rows[0].second, u"");
    EXPECT_EQ(rows[0].text, u"queue");
    EXPECT_EQ(rows[0].distance, "[9.9km]");
    EXPECT_EQ(rows[0].severity, 0);
    EXPECT_EQ(rows[0].arrowFrame, 77);
    EXPECT_EQ(rows[0].extentFrame, -1);
    EXPECT_EQ(rows[0].categoryFrame, 143);

    EXPECT_EQ(rows[1].heading, u"R 1 (Point 1005 ");
    EXPECT_EQ(rows[1].second, u" Point 1003)");
    EXPECT_EQ(rows[1].extentFrame, 86);
    EXPECT_EQ(rows[1].categoryFrame, 148);
    EXPECT_EQ(rows[1].distance, "[10km]");

    EXPECT_EQ(rows[2].heading, u"R 1 (Point 1004)");
    EXPECT_EQ(rows[2].arrowFrame, 78);
    EXPECT_EQ(rows[2].categoryFrame, 150);

    EXPECT_EQ(rows[3].heading, u"");
    EXPECT_EQ(rows[3].second, u" )");
    EXPECT_EQ(rows[3].extentFrame, 85);

    // Severity 0 is green, 1 is orange and 2 is red.
    EXPECT_EQ(TmcSeverityColour(rows[0].severity), PackRgb565(40, 194, 24));
    EXPECT_EQ(TmcSeverityColour(rows[1].severity), PackRgb565(255, 144, 0));
    EXPECT_EQ(TmcSeverityColour(rows[2].severity), PackRgb565(222, 0, 0));

    v.unit = 1;
    EXPECT_EQ(MakeTmcEventRow(tmc_, entries[2], v).distance, "[10mile]");
}

TEST_F(TmcEventFillTest, RowHeadingsStayWithinTheRowText) {
    // A road number of 250 characters leaves room for " (" and ")" but not
    // for the location's name, which is left out whole.
    const std::string road(250, 'R');
    ASSERT_TRUE(OpenCard(road));
    TmcEventEntries entries;
    entries.push_back({Scripted(1003, {300, 30}, 2, 0, u"queue"), 10});
    // The primary name goes into the second text, which has a limit of its own, so it survives
    // here while the far name is dropped from the long heading.
    auto stretch = Scripted(1003, {300, 30}, 2, 0, u"queue", 1);
    stretch->farLocation = 1004;
    entries.push_back({std::move(stretch), 10});
    const std::vector<TmcEventRow> rows = MakeTmcEventRows(tmc_, entries, TmcEventViewpoint{});
    ASSERT_EQ(rows.size(), 2u);
    const std::u16string road16(road.begin(), road.end());
    EXPECT_EQ(rows[0].heading, road16 + u" ()");
    EXPECT_EQ(rows[1].heading, road16 + u" ( ");
    EXPECT_EQ(rows[1].second, u" Point 1003)");
    for (const TmcEventRow& r : rows) EXPECT_LE(r.heading.size(), kTmcRowTextUnits);
}

// ---- The page ------------------------------------------------------------------------

class TmcEventPageTest : public test::ToolkitFixture, protected EvlBase {
protected:
    void SetUp() override {
        // The size comes from members, so that a derived fixture can choose another screen in its
        // constructor, which runs before SetUp.
        SetUpScreen(screenW_, screenH_);
        // The device paths resolve inside the temporary directory from here on; the archive
        // written to app/string.arc below is the one opened as \app\string.arc.
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        en.separator = ".";
        // The text list is filled to 300 entries first, so that an index the page asks for finds a
        // text. The indices 39, 203 and 142 then get real captions.
        en.resident[0].resize(300, "t");
        en.resident[0][39] = "All";
        en.resident[0][203] = "Route";
        en.resident[0][142] = "Re-plan";
        en.resident[2] = {"unnamed road"};
        en.resident[3].resize(60, "m");
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        // A text table loaded by an earlier test has to go before the new path and language are
        // set, or its texts would stay in use.
        FreeTextTable();
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
        ASSERT_TRUE(OpenCard());
        savedMgr_ = pgTmcMgr;
        pgTmcMgr = &tmc_;
        // The vehicle's map position, from which the page measures distances and turns the arrows.
        state_.mapEast = 330;
        state_.mapNorth = 33;
        ResetPageMakers();
        // Replaces the real confirmation page with a bare one and notes each opening, so a test
        // can count how often the page was asked for.
        SetPageMakerFor("DestConfirmPage", [this](const PageRequest& r) -> Page* {
            opened_.push_back(r.target);
            return new Page(nullptr, true, true);
        });
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
        RoutePageServices s;
        s.engine = &engine_;
        s.worker = &worker_;
        s.settings = &settings_;
        s.state = &state_;
        SetRoutePageServices(s);
    }
    // The base fixture is torn down first, while the services, the engine and the manager still
    // exist. The sink and the page maker capture this fixture and are cleared next. The text table
    // is freed before the device root it was read through is taken away.
    void TearDown() override {
        test::ToolkitFixture::TearDown();
        SetPageReportSink({});
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        engine_.ClearRoute();
        pgTmcMgr = savedMgr_;
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    // Events at L2 (route and all tabs) and at the lone point (all only).
    void AddEvents() {
        ASSERT_TRUE(tmc_.Add(1003, kEvlStationary, 1));
        ASSERT_TRUE(tmc_.Add(1001, kEvlStationary, 1));
    }
    // The numbers in viaAt are indices of route links that carry a via; index 1 is L2, because the
    // list starts with L1.
    void InstallRoute(const std::vector<int32_t>& viaAt = {}) {
        std::vector<LinkRef> links;
        for (int k = 1; k <= 5; ++k) links.push_back(card_.East(k));
        ASSERT_EQ(engine_.SetRoute(RouteOver(links, {100, 200, 300, 400, 500}, viaAt), false, 0, 3, 0, true, true),
                  1);
    }
    TmcEventPage* MakeShownPage() {
        auto* page = new TmcEventPage(nullptr);
        page->Show();
        Pump();
        return page;
    }
    // Sends the button's signal directly instead of touching the screen, so position and
    // visibility of the button play no part. Pump then handles what the click has posted.
    void Click(Widget* w) {
        w->FireEvent("clicked", nullptr);
        Pump();
    }
    static std::u16string Caption(const ImageButton* b) { return b->text(); }

    int32_t screenW_ = 800;
    int32_t screenH_ = 480;
    test::TempDir root_;
    SharedState state_;
    EvlEngine engine_;
    test::KeepingWorker worker_;
    TmcMgr* savedMgr_ = nullptr;
    std::vector<std::string> opened_;
    std::vector<std::string> lines_;
};

TEST_F(TmcEventPageTest, RouteTabFirstWhenItHasEntries) {
    AddEvents();
    InstallRoute();
    engine_.OnLink(0);
    TmcEventPage* page = MakeShownPage();
    EXPECT_EQ(page->currentTab(), TmcEventPage::kRouteTab);
    // Event 1001 is at the lone point and off the route, so it counts for the first list only.
    EXPECT_EQ(page->entries(0).size(), 2u);
    EXPECT_EQ(page->entries(1).size(), 1u);
    EXPECT_EQ(Caption(page->tabButton(0)), u"All [2]");
    EXPECT_EQ(Caption(page->tabButton(1)), u"Route [1]");
    EXPECT_TRUE(page->list(1)->IsShown());
    EXPECT_FALSE(page->list(0)->IsShown());
    EXPECT_TRUE(page->tabButton(1)->selected);
    EXPECT_TRUE(page->replanButton()->enabled());

    Click(page->tabButton(0));
    EXPECT_EQ(page->currentTab(), TmcEventPage::kAllTab);
    EXPECT_TRUE(page->list(0)->IsShown());
    EXPECT_FALSE(page->list(1)->IsShown());
    EXPECT_TRUE(page->tabButton(0)->selected);
    EXPECT_FALSE(page->tabButton(1)->selected);

    // The rows as the list shows them.
    ListCtrl* list = page->list(0);
    ASSERT_EQ(list->GetCount(), 2);
    // The nearest event comes first, so row 0 belongs to 1003 and not to 1001.
    auto* row = dynamic_cast<TextListItem*>(list->GetItem(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::u16string(row->text(), row->length()), u"R 1 (Point 1003)");
    EXPECT_EQ(row->extra[1], 83);  // west of the vehicle, which heads north
    EXPECT_EQ(row->further[0], gMenuImageSet);
    EXPECT_EQ(row->painterWords[2], kBlue565);
    EXPECT_FALSE(row->data.empty());
}

TEST_F(TmcEventPageTest, WithoutARouteAllTabAndNoReplan) {
    AddEvents();
    TmcEventPage* page = MakeShownPage();
    EXPECT_EQ(page->currentTab(), TmcEventPage::kAllTab);
    EXPECT_TRUE(page->entries(1).empty());
    EXPECT_EQ(Caption(page->tabButton(1)), u"Route [0]");
    EXPECT_FALSE(page->replanButton()->enabled());
    // The click signal is sent although the button is disabled; neither a request nor a progress
    // page may result from it.
    Click(page->replanButton());
    EXPECT_TRUE(worker_.requests.empty());
    EXPECT_EQ(page->progressPage(), nullptr);
}

TEST_F(TmcEventPageTest, RefreshFillsBothListsAgainAndKeepsTheTab) {
    InstallRoute();
    engine_.OnLink(0);
    TmcEventPage* page = MakeShownPage();
    // There is a route, but its list is empty, so the page opens on the tab with all events.
    EXPECT_EQ(page->currentTab(), TmcEventPage::kAllTab);
    EXPECT_EQ(page->list(0)->GetCount(), 0);
    AddEvents();
    Click(page->refreshButton());
    // The route list has an entry now. The tab is chosen by content only when the page opens; a
    // refresh must not move the user to another one.
    EXPECT_EQ(page->currentTab(), TmcEventPage::kAllTab);
    EXPECT_EQ(page->list(0)->GetCount(), 2);
    EXPECT_EQ(page->list(1)->GetCount(), 1);
    EXPECT_EQ(Caption(page->tabButton(0)), u"All [2]");
    EXPECT_EQ(Caption(page->tabButton(1)), u"Route [1]");
}

TEST_F(TmcEventPageTest, DetailPageClosedSelectsItsLastRow) {
    AddEvents();
    TmcEventPage* page = MakeShownPage();
    ListCtrl* list = page->list(0);
    list->SetSelection(1);
    list->FireEvent("item_selected", nullptr);
    Pump();
    TmcEventDetailPage* detail = page->detailPage();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->currentIndex(), 1);
    EXPECT_FALSE(page->IsShown());
    // Moves the selection away from row 1, so that finding it there at the end proves that it was
    // set from the detail page's index.
    list->SetSelection(0);
    detail->Destroy();
    Pump();
    EXPECT_EQ(page->detailPage(), nullptr);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(list->selected, 1);
}

TEST_F(TmcEventPageTest, ReplanHandsTheRequestFromTheVehiclesLink) {
    // The vias are on route links 1 and 3 and the vehicle is on link 2. With one stop ahead, the
    // via already passed has to be left out of the new request.
    InstallRoute({1, 3});
    engine_.OnLink(2);
    engine_.stopsAhead = 1;
    state_.vehicleProfileSwitch = 1;
    // The edition flag is global to the process. It is held at 0 while the page is made and the
    // request is built, and set back once the click has been handled.
    const uint8_t savedEdition = gAppRecord.features.editionQumar;
    gAppRecord.features.editionQumar = 0;
    TmcEventPage* page = MakeShownPage();
    ASSERT_TRUE(page->replanButton()->enabled());
    Click(page->replanButton());
    gAppRecord.features.editionQumar = savedEdition;
    ASSERT_NE(page->progressPage(), nullptr);
    EXPECT_FALSE(page->IsShown());
    ASSERT_EQ(worker_.requests.size(), 1u);
    const RouteRequest& rq = *worker_.requests[0];
    ASSERT_EQ(rq.waypoints.size(), 3u);  // origin, the via ahead, destination
    // Route link 2 is the third link of the route, L3, and becomes the new origin. In the same way
    // the via on index 3 is L4.
    EXPECT_TRUE(EvlSameLink(rq.waypoints[0].candidates.front(), card_.East(3)));
    EXPECT_TRUE(EvlSameLink(rq.waypoints[1].candidates.front(), card_.East(4)));
    EXPECT_TRUE(EvlSameLink(rq.waypoints[2].candidates.front(), card_.East(5)));
    // The value at the destination and the excluded link below come from the old request, so they
    // show that the re-plan carries both over.
    EXPECT_EQ(rq.waypoints[2].values.front(), 37);
    ASSERT_EQ(rq.excludedLinks.size(), 1u);
    EXPECT_TRUE(EvlSameLink(rq.excludedLinks[0], LinkRef{9, 9, 9}));
    // The value is 1 with the vehicle profile switched on; the test without that switch expects 0.
    EXPECT_EQ(rq.junctionKind1Allowed, 1);
    EXPECT_EQ(rq.departureTime, 0u);
    ASSERT_FALSE(lines_.empty());
    EXPECT_NE(lines_.back().find("kind=cancel origin=2 vias=1"), std::string::npos) << lines_.back();

    // The new route replaces the engine's; the destination confirmation
    // follows, and closing it brings the list back.
    const int before = engine_.guidanceStarts;
    // The answer is addressed to the list page's own window and not to the progress page, which
    // the list page then closes.
    test::PostRouteAnswer(worker_, page->windowId(), 0, 0, true);
    Pump();
    EXPECT_EQ(page->progressPage(), nullptr);
    EXPECT_EQ(engine_.guidanceStarts, before + 1);
    ASSERT_EQ(opened_.size(), 1u);
    // The page reports the confirmation page through messageBox() too, so closing it here is the
    // same step as closing a message.
    ASSERT_NE(page->messageBox(), nullptr);
    page->messageBox()->Destroy();
    Pump();
    EXPECT_TRUE(page->IsShown());
    EXPECT_TRUE(page->replanButton()->enabled());
}

TEST_F(TmcEventPageTest, ReplanWithoutVehicleModeKeepsTheOldOptions) {
    InstallRoute();
    engine_.OnLink(1);
    TmcEventPage* page = MakeShownPage();
    Click(page->replanButton());
    ASSERT_EQ(worker_.requests.size(), 1u);
    EXPECT_EQ(worker_.requests[0]->junctionKind1Allowed, 0);
    // Origin and destination only, as the old route has no vias.
    EXPECT_EQ(worker_.requests[0]->waypoints.size(), 2u);
    EXPECT_TRUE(EvlSameLink(worker_.requests[0]->waypoints[0].candidates.front(), card_.East(2)));
}

TEST_F(TmcEventPageTest, FailedReplanShowsItsMessageAndComesBack) {
    // The vehicle is not put on a link here, and a re-plan must be possible all the same.
    InstallRoute();
    TmcEventPage* page = MakeShownPage();
    const struct {
        int32_t code;
        const char* line;
    } cases[] = {{kRouteCancelled, "route page=TmcEventPage message=7"},
                 {kRouteNoMemory, "route page=TmcEventPage message=8"}};
    // Both failures run on the same page. The second click works only because closing the first
    // message has shown the page again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Click(page->replanButton());
        ASSERT_NE(page->progressPage(), nullptr);
        test::PostRouteAnswer(worker_, page->windowId(), c.code, 0, false);
        Pump();
        EXPECT_EQ(page->progressPage(), nullptr);
        EXPECT_EQ(lines_.back(), c.line);
        ASSERT_NE(page->messageBox(), nullptr);
        page->messageBox()->Destroy();
        Pump();
        EXPECT_TRUE(page->IsShown());
    }
    // A failed calculation must not lead on to the destination confirmation.
    EXPECT_TRUE(opened_.empty());
}

}  // namespace
}  // namespace nav

namespace nav {
namespace {

// The values expected for one screen size. listHeightLess is the height taken off the list in
// addition to the tab image above it.
struct EvlScreen {
    int32_t w, h;
    int32_t rows, rowHeight, listHeightLess, refreshHeight;
};

class TmcEventPageLayoutTest : public TmcEventPageTest, public testing::WithParamInterface<EvlScreen> {
protected:
    // The size has to be set in the constructor, since the inherited SetUp already creates the
    // screen from these two members.
    TmcEventPageLayoutTest() {
        screenW_ = GetParam().w;
        screenH_ = GetParam().h;
    }
};

TEST_P(TmcEventPageLayoutTest, ListsAndButtonsBySize) {
    const EvlScreen& c = GetParam();
    TmcEventPage* page = MakeShownPage();
    int32_t w32 = 0, h32 = 0, w13 = 0, h13 = 0;
    // The image sizes are asked from the loaded image set, so the expected positions follow the
    // images and are not fixed numbers.
    page->GetImageSize(gMenuImageSet, 32, &w32, &h32);
    page->GetImageSize(gMenuImageSet, 13, &w13, &h13);
    // The two tabs share the width left of the refresh button. At 800 wide this gives 344, so the
    // second tab starts at 347 and ends at 691, just before the refresh button at 697; at 320 wide
    // it gives 104.
    const int32_t t = (c.w - 104) / 2 - 4;
    EXPECT_EQ(page->tabButton(0)->x(), 1);
    EXPECT_EQ(page->tabButton(0)->width(), t);
    EXPECT_EQ(page->tabButton(1)->x(), t + 3);
    EXPECT_EQ(page->refreshButton()->x(), c.w - 103);
    EXPECT_EQ(page->refreshButton()->height(), c.refreshHeight);
    for (int32_t tab = 0; tab < 2; ++tab) {
        ListCtrl* list = page->list(tab);
        EXPECT_EQ(list->y(), h32);
        EXPECT_EQ(list->width(), c.w);
        // The list fills the space between the tab images and the bottom strip: on the 480 high
        // screen that is 425 less the height of image 32.
        EXPECT_EQ(list->height(), c.h - h32 - c.listHeightLess);
        EXPECT_EQ(list->rowsPerPage, c.rows);
        EXPECT_EQ(list->rowHeight, c.rowHeight);
    }
    EXPECT_EQ(page->replanButton()->x(), 1);
    // The button stands on the lower edge with the height of image 13, and its width leaves room
    // for that image beside it.
    EXPECT_EQ(page->replanButton()->y(), c.h - h13);
    EXPECT_EQ(page->replanButton()->width(), c.w - w13 - 2);
}

INSTANTIATE_TEST_SUITE_P(Screens, TmcEventPageLayoutTest,
                         testing::Values(EvlScreen{800, 480, 4, 90, 55, 50}, EvlScreen{480, 272, 4, 47, 31, 30},
                                         EvlScreen{320, 240, 3, 50, 31, 30}));

}  // namespace
}  // namespace nav
