// The destination confirmation over a fake engine that holds a crafted
// route: the shared display formats (distance, travel time, arrival
// clock), the summary it shows and reports, remembering the destination
// (or not), the automatic close, positions picked on a stand-in browse
// map, a new destination calculated over a small grid card with a scripted
// worker, route options confirmed or cancelled on a stand-in options page,
// the page makers, and guidance starting when the page goes.
#include <gtest/gtest.h>

#include <any>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../core/userdata/store_fixture.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/guidance/guide_types.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/screens/destination/dest_confirm_page.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/route/mini_map.h"
#include "nav/screens/route/route_formats.h"
#include "nav/screens/route/route_info_panel.h"
#include "nav/screens/route/route_options_request.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_start_flow.h"
#include "nav/screens/route/route_services.h"
#include "nav/test/route_card.h"
#include "nav/test/temp_dir.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "page_test_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace destconfirm {

// ---- The shared display formats ------------------------------------------------------

struct DistanceCase {
    // Unit bytes as the cases use them: 0 and 3 give Km, 1 and 2 give miles, so two different
    // bytes share the miles text.
    int64_t metres;
    uint8_t unit;
    const char* number;
    const char* unitText;
};

// The value is cut after one decimal, so 950 m is 0.95 km and reads 0,9. A distance just short of
// a unit stays below it: 1609 m is 0.9998 miles and reads 0,9, while 3219 m is 2.0002 miles and
// reads 2,0.
TEST(RouteFormatsTest, DistanceIsTruncatedAndWholeFromOneHundred) {
    const DistanceCase cases[] = {
        {99960, 0, "99,9", "Km"},   // truncated, never rounded up to 100
        {99999, 0, "99,9", "Km"},
        {100000, 0, "100", "Km"},
        {100400, 0, "100", "Km"},   // no decimals from 100 on
        {2300, 0, "2,3", "Km"},     // 2300 x 0.001 must not read 2,2
        {950, 0, "0,9", "Km"},
        {0, 0, "0,0", "Km"},
        {-5, 0, "0,0", "Km"},       // a negative remaining distance reads as none
        {160929, 1, "99,9", "mi"},  // 99.99 miles
        {160940, 2, "100", "mi"},   // 100.0 miles: whole only
        {321869, 1, "200", "mi"},
        {1609, 1, "0,9", "mi"},
        {3219, 1, "2,0", "mi"},
        {99960, 3, "99,9", "Km"},   // any other unit byte is metric
    };
    for (const DistanceCase& c : cases) {
        // The decimal separator and the miles text come from the caller, as the text table
        // supplies both in the page tests. Km is not passed in, so the formatter has its own.
        const RouteDistanceText t = FormatRouteDistance(c.metres, c.unit, ",", "mi");
        EXPECT_EQ(t.number, c.number) << c.metres << " m, unit " << int{c.unit};
        EXPECT_EQ(t.unit, c.unitText) << c.metres << " m, unit " << int{c.unit};
    }
}

// Seconds are cut to whole minutes before the minute is added: 59 s is 0 + 1, 60 s is 1 + 1, and
// 3599 s is 59 + 1, which carries into 01:00. A negative time counts as zero. Hours do not wrap at
// a day, so 86400 s reads 24:01.
TEST(RouteFormatsTest, TravelTimeAlwaysAddsAMinute) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:01"}, {59, "00:01"}, {60, "00:02"}, {3599, "01:00"}, {3600, "01:01"}, {-30, "00:01"},
        {86400, "24:01"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatTravelTime(seconds), text) << seconds << " s";
}

// hour and minute are the time now, and seconds is the remaining travel time. A suffix of 0 means
// that no AM or PM text is shown, otherwise it is a text id.
struct ClockCase {
    int32_t hour, minute;
    int64_t seconds;
    bool clock12h, hideAmPm;
    const char* text;
    int32_t suffix;
};

// Arrival is the time now plus the travel time cut to minutes plus one, taken modulo a day. From
// 23:50 with 1499 s that is 24 + 1 minutes, hence 00:15. AM or PM follows the arrival and not the
// start: 11:59 with 59 s arrives at 12:00 PM.
TEST(RouteFormatsTest, ArrivalClockWrapsAndFollowsTheClockSettings) {
    const ClockCase cases[] = {
        {23, 55, 600, false, true, "00:06", 0},        // 11 minutes past midnight
        {23, 55, 600, true, false, "12:06", kTextAm},  // hour 0 reads 12, still AM
        {23, 55, 600, false, false, "00:06", 0},  // never a suffix on the 24-hour clock
        {23, 50, 1499, false, true, "00:15", 0},
        {0, 29, 0, true, false, "12:30", kTextAm},
        {12, 29, 0, true, false, "12:30", kTextPm},
        {13, 4, 0, true, false, "01:05", kTextPm},
        {11, 58, 59, true, false, "11:59", kTextAm},
        {11, 59, 59, true, false, "12:00", kTextPm},
        {11, 59, 59, false, false, "12:00", 0},
        {22, 0, 3 * 86400, false, true, "22:01", 0},  // whole days fall away
    };
    for (const ClockCase& c : cases) {
        const ArrivalClock a = ComputeArrivalClock(c.hour, c.minute, c.seconds, c.clock12h, c.hideAmPm);
        EXPECT_EQ(a.text, c.text) << c.hour << ":" << c.minute << " + " << c.seconds << " s";
        EXPECT_EQ(a.suffixText, c.suffix) << c.hour << ":" << c.minute << " + " << c.seconds << " s";
    }
}

// ---- The page over a fake engine ------------------------------------------------------

LinkRef Link(int16_t column, int16_t row, uint16_t word) { return LinkRef{column, row, word}; }
// Compares the whole reference, direction included. Tests that accept either direction of a link
// compare index() instead.
bool Same(const LinkRef& a, const LinkRef& b) { return LinkRefEqual(a, b); }

// An engine that holds one crafted route (or the one the page installs) and
// counts what the page asks.
class CraftedEngine final : public NaviEngine {
public:
    CraftedEngine() { Craft(Link(3, 4, 0x8001), Link(3, 5, 0x4007), 37); }
    // A route from start to dest of the options the page takes over.
    void Craft(LinkRef start, LinkRef dest, int32_t destCode) {
        // Replaces the held route with one of three links. The request carries the values the
        // tests later look for: route type 2, flagged link penalty 1, avoid mask 0x4000, time
        // restrictions 1 and a single excluded link. The origin sits at 50 and the destination at
        // destCode.
        route_.reset(new Route);
        route_->links = {start, Link(3, 4, 0x8002), dest};
        RouteRequest* request = RouteRequest::Create();
        request->SetOrigin(start, 50);
        request->SetDestination(dest, destCode);
        request->SetOptions(2, 1, 0, 0, 1, 0, 0x4000, 0, 1, 1, 1);
        request->AddExcludedLink(Link(9, 9, 9));
        // The route owns its request from here on, so nothing else may free it.
        route_->request.reset(request);
        box_ = RouteTileBox{start.column, start.row, dest.column, dest.row};
    }
    // Takes ownership of the route and frees the one held before, so pointers into the earlier
    // route or its request die here. The tile box is not recomputed: it stays that of the last
    // Craft call.
    int SetRoute(Route* route, bool start, int, uint8_t side, uint8_t, bool, bool) override {
        ++installs;
        installedSide = side;
        startedOnInstall = start;
        route_.reset(route);
        return 1;
    }
    // Distance and time come from the two fields below and not from the links of the route, so a
    // newly installed route shows the same figures until a test changes them.
    void GetRouteStatus(RouteStatus* out) override {
        *out = RouteStatus{};
        out->remainingDistance = distance;
        out->remainingTime = seconds;
    }
    const Route* GetCurrentRoute(RouteTileBox* box) override {
        // A null answer leaves the box untouched and is not counted as a hold, while ReleaseRoute
        // counts every call. A test can therefore tell a release after a null answer from one that
        // matches a hold.
        if (!hasRoute || !route_) return nullptr;
        ++holds;
        *box = box_;
        return route_.get();
    }
    void ReleaseRoute() override { ++releases; }
    bool HasRoute() override { return hasRoute && route_ != nullptr; }
    // The destination is the last waypoint of the request, however many via points stand before
    // it.
    std::vector<LinkRef> GetDestinationLinks() override {
        return HasRoute() && route_->request ? route_->request->waypoints.back().candidates : std::vector<LinkRef>{};
    }
    void StartGuidance() override { ++guidanceStarts; }

    RoutePtr route_;
    RouteTileBox box_;
    bool hasRoute = true;
    // These defaults sit on the rounding edges: 99960 m must read 99,9 and not 100, and 59 s must
    // read 00:01.
    int32_t distance = 99960;
    int32_t seconds = 59;
    int holds = 0, releases = 0, guidanceStarts = 0, installs = 0;
    // -1 means that no route was installed yet. It is none of the side values the tests use.
    int installedSide = -1;
    bool startedOnInstall = false;
};

// The worker as the progress page reaches it: keeps each request it is
// handed (the test answers for it).
class ScriptedWorker final : public RouteCalculator {
public:
    // Requests that went unanswered belong to the worker and are freed here. One that went into a
    // Route is freed with that Route, so freeing it here as well would be a double free.
    ~ScriptedWorker() override {
        for (RouteRequest* r : requests)
            if (r != handedOn) RouteRequest::Free(r);
    }
    // Accepts the request without calculating anything. The window and message type are kept
    // because the test has to post its answer to exactly that window under that type.
    int Request(int32_t kind, RouteRequest* request, uint16_t window, uint32_t type, uint16_t) override {
        requests.push_back(request);
        lastKind = kind;
        resultWindow = window;
        resultType = type;
        return 1;
    }
    int Cancel() override { return 0; }
    int32_t GetPendingKind() override { return 0; }

    std::vector<RouteRequest*> requests;
    // Must be set as soon as CreateRoute has taken the request. It remembers one request only, so
    // a test can answer no more than one.
    RouteRequest* handedOn = nullptr;  // went into a posted Route
    int32_t lastKind = 0;
    uint16_t resultWindow = 0;
    uint32_t resultType = 0;
};

// A map-browse control as the host page sees it: the test picks or closes.
class StandInBrowse final : public Widget, public HostedMapBrowse {
public:
    // Fills the area it is given from the origin of its parent. The factory does not pass on the
    // position it was asked for.
    StandInBrowse(Widget* parent, int32_t w, int32_t h) : Widget(parent, 0, 0, w, h, true) {}
    Widget* widget() override { return this; }
    // Answers 0 until Pick has run, and then leaves the outputs alone. That is how the host tells
    // a plain close from a choice. The name id of a pick is -1, so a name has to be found from the
    // link.
    int GetPickedPosition(LinkRef* link, int32_t* nameId, MapPoint* point) override {
        if (!picked_) return 0;
        *link = link_;
        *nameId = -1;
        *point = point_;
        return 1;
    }
    void ShowLinkOverlay(int32_t, const LinkRef*, uint16_t, bool) override {}
    // The selection pop-up's choice (0 via point, 1 new destination).
    void Pick(uint32_t choice, MapPoint point, LinkRef link) {
        picked_ = true;
        link_ = link;
        point_ = point;
        BrowsePosSelected payload;
        payload.choice = choice;
        payload.x = point.x;
        payload.y = point.y;
        payload.link = link;
        FireEvent("pos_selected", &payload);
        Destroy();
    }

private:
    bool picked_ = false;
    LinkRef link_;
    MapPoint point_;
};

// Records what the page asked for in place of building real map controls. The last pointer does
// not own the control and goes stale once that control is destroyed, so a test clears it before
// checking that no new one was made.
class StandInFactory final : public MapControlFactory {
public:
    HostedMapBrowse* CreateMapBrowse(Widget* parent, int32_t, int32_t, int32_t w, int32_t h,
                                     const MapBrowseArgs& args) override {
        lastArgs = args;
        last = new StandInBrowse(parent, w, h);
        return last;
    }
    // Counts the call and answers null, so the page must cope with a point view that could not be
    // created.
    Widget* CreatePointView(Widget*, int32_t, int32_t, int32_t, int32_t, MapPoint, uint32_t, int32_t) override {
        ++pointViews;
        return nullptr;
    }
    StandInBrowse* last = nullptr;
    MapBrowseArgs lastArgs;
    int pointViews = 0;
};

class DestConfirmTest : public ToolkitFixture {
protected:
    void SetUp() override {
        SetUpScreen(800, 480);
        // The device root must be set before the store opens, because the store paths are resolved
        // below it. The save folder and both store files are created first, each two records long
        // and filled with 0xFF bytes.
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        std::filesystem::create_directories(root_.path() / "save");
        for (const char* f : {"ext", "bext"})
            std::ofstream(root_.path() / "save" / f, std::ios::binary) << std::string(2 * kRecordBytes, '\xFF');
        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        en.separator = ",";
        // Every resident text starts as a one-letter filler, so an id that a test does not name
        // still resolves, as in the caption that reads t: on the route box. The ids with real
        // texts are set over the filler and must lie below 300.
        en.resident[0].resize(300, "t");
        en.resident[0][kTextAm] = "AM";
        en.resident[0][kTextPm] = "PM";
        en.resident[0][kTextMilesUnit] = "mi";
        en.resident[2] = {"unnamed road"};  // the section GetTextB reads
        en.resident[3].resize(60, "m");
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        // The table is freed before the path and language change, so that texts loaded by an
        // earlier test are not served in this one.
        FreeTextTable();
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);

        // Record 2 (the primary of the recent lists) written: one save.
        store_.SetWriteHook([this](UserDataStore::WritePoint point, int record, std::span<const uint8_t>) {
            if (point == UserDataStore::WritePoint::kBeforeRecord && record == 2) ++recordWrites_;
        });
        ASSERT_TRUE(store_.Open(kExtPath, kBextPath));
        recent_ = std::make_unique<RecentDestList>(&store_);
        last_ = std::make_unique<LastRoute>(&store_);
        plan_ = std::make_unique<RoutePlan>(nullptr, 26);

        // The services hold plain pointers into the fixture. The map database and the worker stay
        // unset here, so a calculation cannot run until a test fills them in.
        RoutePageServices s;
        s.engine = &engine_;
        s.settings = &settings_;
        s.state = &state_;
        s.plan = plan_.get();
        s.store = &store_;
        s.recentDest = recent_.get();
        s.lastRoute = last_.get();
        SetRoutePageServices(s);
        ResetPageMakers();
        SetMapControlFactory(&factory_);
        RegisterRoutePayloads(*mgr_);
        // Page reports go into lines_, where tests look them up by prefix. A test that reads only
        // later reports clears the list first.
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
    }

    void TearDown() override {
        // The toolkit goes down first, while the engine, services, factory and report sink are
        // still in place, since a page that goes still starts guidance and may report. The
        // services are cleared before the lists and the plan are freed, so they do not hold
        // dangling pointers.
        ToolkitFixture::TearDown();
        SetPageReportSink({});
        SetMapControlFactory(nullptr);
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        recent_.reset();
        last_.reset();
        plan_.reset();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    // A value of 1 for remember asks the page to store the destination, 0 leaves the stores alone.
    // The house number and the road side of 2 are there so that tests can see whether a later pick
    // replaced or kept them.
    DestConfirmArgs Args(int8_t remember) {
        DestConfirmArgs a;
        a.startName = u"Mill Lane";
        a.destName = u"Harbour Road";
        a.destFlag = 0;
        a.houseNumber = "12a";
        a.roadNameId = 41;
        a.destPosition = MapPoint{1000, 2000};
        a.roadSide = 2;
        a.remember = remember;
        return a;
    }

    // The page, shown as an opener shows it.
    DestConfirmPage* Open(int8_t remember) {
        // The page is not deleted by the test: it goes through Destroy or with the toolkit. Texts,
        // the route data and the confirm report are ready when Open returns, but nothing is drawn
        // before Pump. Tests of the time before the first drawing rely on that gap.
        auto* page = new DestConfirmPage(Args(remember));
        page->Show();
        return page;
    }

    std::vector<std::string> Lines(std::string_view prefix) const { return LinesStartingWith(lines_, prefix); }

    // Members are destroyed in reverse order, so the store goes before the folder that holds its
    // files, and the lists go before the store they point to.
    TempDir root_;
    UserDataStore store_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    SharedState state_;
    CraftedEngine engine_;
    std::unique_ptr<RecentDestList> recent_;
    std::unique_ptr<LastRoute> last_;
    std::unique_ptr<RoutePlan> plan_;
    std::vector<std::string> lines_;
    // Counts writes of record 2 only. It equals the number of saves, not the number of records or
    // bytes written.
    int recordWrites_ = 0;
    StandInFactory factory_;
    // A small grid card and the worker the progress pages hand requests to.
    Grid grid_;
    std::unique_ptr<RouteCard> card_;
    ScriptedWorker worker_;
};

TEST_F(DestConfirmTest, SummaryShowsTheEngineRouteAndReportsIt) {
    settings_.SetDistanceUnit(0);
    settings_.SetClock24h(1);
    settings_.SetAmPm(0);
    DestConfirmPage* page = Open(0);
    Pump();

    EXPECT_EQ(page->titleBar()->name(), "Harbour Road");
    EXPECT_EQ(page->titleBar()->valueText(), "00:01");  // no fix: 00:00 UTC plus one minute
    EXPECT_EQ(page->titleBar()->valueSuffix(), "");
    EXPECT_EQ(page->routeBox()->name(), "Mill Lane");
    EXPECT_EQ(page->routeBox()->distanceText(), "99,9");
    EXPECT_EQ(page->routeBox()->distanceUnit(), "Km");
    EXPECT_EQ(page->routeBox()->valueText(), "00:01");
    // The caption is the filler text followed by a colon, which shows that the page adds the colon
    // itself.
    EXPECT_EQ(page->routeBox()->nameCaption(), "t:");
    // Three equal buttons left of the close button (30 wide here), 1 apart.
    for (int i = 0; i < 3; ++i) {
        const ImageButton* b = page->menuButtons()[static_cast<size_t>(i)];
        // With the numbers put in, (800 - 30 - 3) / 3 is 255, so the buttons start at 1, 257 and
        // 513. The last one ends at 768, just short of the close button at 770.
        EXPECT_EQ(b->width(), (800 - 30 - 3) / 3) << i;
        EXPECT_EQ(b->x(), 1 + i * ((800 - 30 - 3) / 3 + 1)) << i;
    }

    // The request's settings are the page's now; the route hold is given back.
    EXPECT_TRUE(Same(page->destLink(), Link(3, 5, 0x4007)));
    EXPECT_TRUE(Same(page->startLink(), Link(3, 4, 0x8001)));
    EXPECT_EQ(page->destCode(), 37);
    EXPECT_FALSE(page->hasVia());
    // One hold must be matched by one release. A page that kept the hold would still show the
    // right texts, so only these counts reveal it.
    EXPECT_EQ(engine_.holds, 1);
    EXPECT_EQ(engine_.releases, engine_.holds);
    ASSERT_NE(page->miniMap(), nullptr);

    const std::vector<std::string> lines = Lines("confirm ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "confirm dest=\"Harbour Road\" start=\"Mill Lane\" arrival=00:01 suffix=\"\" distance=\"99,9\" "
              "unit=\"Km\" travel=00:01 remember=0");
}

TEST_F(DestConfirmTest, MilesAndTheTwelveHourClockWithSuffix) {
    settings_.SetDistanceUnit(1);
    settings_.SetClock24h(0);
    settings_.SetAmPm(1);
    // 160940 m is just over 100 miles, so the decimal is dropped. 3599 s gives 59 + 1 minutes, and
    // added to a clock at 00:00 that arrives at 01:00 AM.
    engine_.distance = 160940;
    engine_.seconds = 3599;
    DestConfirmPage* page = Open(0);
    EXPECT_EQ(page->routeBox()->distanceText(), "100");
    EXPECT_EQ(page->routeBox()->distanceUnit(), "mi");
    EXPECT_EQ(page->routeBox()->valueText(), "01:00");
    EXPECT_EQ(page->titleBar()->valueText(), "01:00");
    EXPECT_EQ(page->titleBar()->valueSuffix(), "AM");
    const std::vector<std::string> lines = Lines("confirm ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("arrival=01:00 suffix=\"AM\" distance=\"100\" unit=\"mi\" travel=01:00"),
              std::string::npos)
        << lines[0];
}

TEST_F(DestConfirmTest, WithoutARouteTheTextsStayAndTheHoldIsGivenBack) {
    engine_.hasRoute = false;
    DestConfirmPage* page = Open(1);
    // No mini map is built without a route. The page asks to remember here, yet nothing is stored,
    // because there is no route to take the links and options from.
    EXPECT_EQ(page->miniMap(), nullptr);
    EXPECT_EQ(engine_.releases, 1);  // also after a null answer
    EXPECT_EQ(recent_->count(), 0);
    EXPECT_EQ(recordWrites_, 0);
}

TEST_F(DestConfirmTest, RememberOneAddsTheDestinationAndSavesOnce) {
    Open(1);
    Pump();
    // The recent destination and the last route both change, but they must reach the files in a
    // single save. Two separate saves would count 2 here.
    EXPECT_EQ(recordWrites_, 1);
    ASSERT_EQ(recent_->count(), 1);
    const RecentDestEntry* e = recent_->GetItem(0);
    EXPECT_EQ(e->name.View(), u"Harbour Road");
    EXPECT_FALSE(e->name.Flag());
    EXPECT_EQ(e->HouseNumber(), "12a");
    EXPECT_EQ(e->roadNameId, 41);
    EXPECT_EQ(e->roadSide, 2);
    EXPECT_EQ(e->position.x, 1000);

    const LastRouteRec& r = last_->record();
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.routeActive, 1);
    EXPECT_EQ(r.destName.View(), u"Harbour Road");
    EXPECT_EQ(r.startName.View(), u"Mill Lane");
    EXPECT_TRUE(Same(r.destLink, Link(3, 5, 0x4007)));
    EXPECT_TRUE(Same(r.startLink, Link(3, 4, 0x8001)));
    // These values come from the request inside the crafted route and not from the page arguments,
    // so they show that the page took the options over before it stored the record.
    EXPECT_EQ(r.routeOptions[0], 2);
    EXPECT_EQ(r.routeOptions[1], 1);
    EXPECT_EQ(r.avoidMask, 0x4000);
    EXPECT_EQ(r.timeRestricted, 1);
    ASSERT_EQ(r.excludedLinks.size(), 1u);
    EXPECT_EQ(r.destCode, 37);
    EXPECT_EQ(r.HouseNumber(), "12a");

    // What was saved is on the files: a fresh list reads it back.
    RecentDestList reread(&store_);
    ASSERT_TRUE(reread.Load());
    ASSERT_EQ(reread.count(), 1);
    EXPECT_EQ(reread.GetItem(0)->name.View(), u"Harbour Road");
    LastRoute rereadLast(&store_);
    ASSERT_TRUE(rereadLast.Load());
    EXPECT_EQ(rereadLast.record().kind, 1);
}

// The two cases isolate the two reasons: the first has no active plan but does not ask to
// remember, the second asks to remember but an active plan blocks it.
TEST_F(DestConfirmTest, RememberZeroOrAnActivePlanLeavesTheStoresAlone) {
    struct Case {
        int8_t remember;
        bool planActive;
    };
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        PlanEntry entry;
        entry.active = c.planActive ? 1 : 0;
        plan_->LoadEntry(0, entry);
        DestConfirmPage* page = Open(c.remember);
        Pump();
        EXPECT_EQ(recent_->count(), 0) << int{c.remember} << " " << c.planActive;
        EXPECT_EQ(last_->record().kind, 0) << int{c.remember} << " " << c.planActive;
        EXPECT_EQ(recordWrites_, 0) << int{c.remember} << " " << c.planActive;
        // The page is closed before the next case, so each case begins without an older page. The
        // lists are not reset between cases, which works only because neither case may add to
        // them.
        page->Destroy();
        Pump();
    }
}

TEST_F(DestConfirmTest, AutoCloseStartsOnceAfterTheMiniMapIsDrawnAndStopsForGood) {
    DestConfirmPage* page = Open(0);
    ASSERT_NE(page->miniMap(), nullptr);
    EXPECT_FALSE(page->autoCloseStarted());  // the mini map has not drawn yet
    Pump();
    ASSERT_TRUE(page->miniMap()->created());
    EXPECT_TRUE(page->autoCloseStarted());
    EXPECT_TRUE(page->autoCloseRunning());

    // A bottom button (its page missing: as if opened and closed at once).
    page->OnMenu(0);
    Pump();
    EXPECT_EQ(Lines("missing page=RouteDemoPage from=DestConfirmPage").size(), 1u);
    EXPECT_TRUE(page->IsShown());
    EXPECT_FALSE(page->autoCloseRunning());
    // A redraw passes through the same point that first started the timer. It must not start again
    // once the user has acted.
    page->Invalidate();
    Pump();
    EXPECT_FALSE(page->autoCloseRunning());
    EXPECT_EQ(GetPageCount(), 1);
}

TEST_F(DestConfirmTest, ActingBeforeTheFirstDrawingKeepsTheTimerOff) {
    DestConfirmPage* page = Open(0);
    // The timer has not started yet, so there is nothing to stop. The page has to note the action
    // itself, or the first drawing in the next Pump would start the countdown.
    page->OnMenu(2);  // before the mini map drew
    Pump();
    ASSERT_TRUE(page->miniMap()->created());
    page->Invalidate();
    Pump();
    EXPECT_FALSE(page->autoCloseRunning());
    EXPECT_TRUE(page->IsShown());
}

TEST_F(DestConfirmTest, AutoCloseUnwindsOnlyWithOnePageOverTheMap) {
    DestConfirmPage* page = Open(0);
    Pump();
    state_.pagesOverMap = 2;
    // The handler is called directly, so the test does not wait for real time. With two pages over
    // the map the timer stops but the page stays, and guidance must not start.
    page->OnAutoCloseTimer();
    Pump();
    EXPECT_EQ(GetPageCount(), 1);
    EXPECT_FALSE(page->autoCloseRunning());
    EXPECT_EQ(engine_.guidanceStarts, 0);

    state_.pagesOverMap = 1;
    // The timer is no longer running at this point. The handler decides by the page count alone,
    // so the same call now closes the page.
    page->OnAutoCloseTimer();
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(engine_.guidanceStarts, 1);  // the page is gone: guidance runs
}

// The counter runs on across both halves: 1 after accepting and 2 after closing, so each way
// starts guidance exactly once.
TEST_F(DestConfirmTest, GoAndCloseBothStartGuidance) {
    DestConfirmPage* page = Open(0);
    Pump();
    page->OnAccept();
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(engine_.guidanceStarts, 1);

    page = Open(0);
    Pump();
    page->Destroy();  // the close button's way
    Pump();
    EXPECT_EQ(engine_.guidanceStarts, 2);
}

TEST_F(DestConfirmTest, APickedNewDestinationClearsTheHouseNumber) {
    DestConfirmPage* page = Open(0);
    Pump();
    EXPECT_EQ(page->houseNumber(), "12a");
    // There is no Pump after the pick, so the checks see what OnPositionPicked sets at once,
    // before any calculation. Road side 3 stands for a point without a side. The old house number
    // would be wrong at the new place and must go.
    page->OnPositionPicked(1, MapPoint{4321, 8765}, Link(7, 8, 0x0011));
    EXPECT_EQ(page->houseNumber(), "");
    EXPECT_EQ(page->roadSide(), 3);
    EXPECT_EQ(page->destPosition().x, 4321);
    EXPECT_EQ(page->destPosition().y, 8765);
    EXPECT_TRUE(Same(page->destLink(), Link(7, 8, 0x0011)));
    EXPECT_FALSE(page->hasVia());
}

TEST_F(DestConfirmTest, APickedViaPointKeepsTheDestination) {
    DestConfirmPage* page = Open(0);
    Pump();
    // Choice 0 adds a via point. The picked link must not leak into the destination, so link, side
    // and house number are all checked against their old values.
    page->OnPositionPicked(0, MapPoint{1, 2}, Link(6, 6, 0x8003));
    EXPECT_TRUE(page->hasVia());
    EXPECT_EQ(page->houseNumber(), "12a");
    EXPECT_TRUE(Same(page->destLink(), Link(3, 5, 0x4007)));
    EXPECT_EQ(page->roadSide(), 2);
}

TEST_F(DestConfirmTest, AMapPickKeepsTheAvoidancesForItsCalculation) {
    DestConfirmPage* page = Open(0);
    Pump();
    // The crafted request carries 0x4000, so a mask of 0x8000 seen later can only be the one set
    // here and not one read again from the route.
    page->flow()->state().avoidMask = 0x8000;
    Tap(200, 240);  // on the mini map
    ASSERT_NE(factory_.last, nullptr);
    EXPECT_EQ(factory_.lastArgs.mode, kBrowseModeReturn);
    EXPECT_EQ(factory_.lastArgs.scale, page->miniMap()->scale());
    EXPECT_FALSE(page->IsShown());
    EXPECT_FALSE(page->autoCloseRunning());

    // Pick fires the event and then destroys the control, so the host page sees a choice followed
    // by a close. The close must not undo what the choice began.
    factory_.last->Pick(1, MapPoint{55, 66}, Link(7, 8, 0x0011));
    Pump();
    // The calculation the pick started (here: no map, so message 6) owns
    // what shows next; the host's close neither clears nor shows.
    EXPECT_EQ(page->houseNumber(), "");
    EXPECT_EQ(page->flow()->state().avoidMask, 0x8000);
    EXPECT_FALSE(page->IsShown());
    EXPECT_TRUE(page->flow()->busy());
}

TEST_F(DestConfirmTest, AMapClosedWithoutAPickClearsTheAvoidancesAndShowsThePage) {
    DestConfirmPage* page = Open(0);
    Pump();
    page->flow()->state().avoidMask = 0x8000;
    page->flow()->state().avoidFlag = 1;
    page->OnShowMap();
    Pump();
    ASSERT_NE(factory_.last, nullptr);
    // Destroying the control without Pick leaves GetPickedPosition at 0, which is the plain close.
    // It drops the avoidances, unlike the close after a pick.
    factory_.last->Destroy();
    Pump();
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(page->flow()->state().avoidMask, 0);
    EXPECT_EQ(page->flow()->state().avoidFlag, 0);
    EXPECT_EQ(page->houseNumber(), "12a");
    EXPECT_EQ(GetPageCount(), 1);

    // With a plan being driven the map only shows the point.
    PlanEntry entry;
    entry.active = 1;
    plan_->LoadEntry(0, entry);
    // The old control is gone and its pointer stale. Clearing it makes the later null check prove
    // that no second browse map was created.
    factory_.last = nullptr;
    page->OnShowMap();
    Pump();
    EXPECT_EQ(factory_.pointViews, 1);
    EXPECT_EQ(factory_.last, nullptr);
    EXPECT_TRUE(page->IsShown());
}

TEST_F(DestConfirmTest, APickedDestinationIsCalculatedInstalledAndRemembered) {
    grid_ = MakeGrid(3, 3);
    card_ = std::make_unique<RouteCard>();
    ASSERT_TRUE(card_->Open(grid_.g));
    RoadView view;
    ASSERT_EQ(view.Open(&card_->db()), 0);
    // The current services are copied and only the database and worker are added, so the engine,
    // stores and plan stay those of the fixture. They must be set before the page opens.
    RoutePageServices s = GetRoutePageServices();
    s.db = &card_->db();
    s.worker = &worker_;
    SetRoutePageServices(s);
    const LinkRef start = grid_.g.Ref(grid_.East(0, 0), kDirStartToEnd);
    engine_.Craft(start, grid_.g.Ref(grid_.East(1, 2), kDirStartToEnd), 50);

    DestConfirmPage* page = Open(1);
    Pump();
    ASSERT_EQ(recent_->count(), 1);
    const LinkRef picked = grid_.g.Ref(grid_.North(2, 0), 0);
    // The point lies at 30 on the link, away from the middle, so a destination value of 50 would
    // show that the picked point was ignored.
    const MapPoint point = GetLinkDisplayPoint(view, picked, 30);
    page->OnPositionPicked(1, point, picked);
    Pump();  // the progress page's first paint hands the request on

    ASSERT_EQ(worker_.requests.size(), 1u);
    EXPECT_EQ(worker_.resultWindow, page->windowId());
    EXPECT_EQ(worker_.resultType, kMsgRouteCalculated);
    RouteRequest* rq = worker_.requests[0];
    ASSERT_EQ(rq->waypointCount(), 2);
    for (size_t i = 0; i < rq->waypoints[0].candidates.size(); ++i) {
        // Compared by index because the request may list a link in either direction, while the
        // picked reference carries none.
        EXPECT_EQ(rq->waypoints[0].candidates[i].index(), start.index());
        EXPECT_EQ(rq->waypoints[0].values[i], 50);
    }
    // The expected value is computed back from the point, as the conversion to map coordinates
    // need not return exactly 30.
    const int percent = LinkPercentOfPoint(view, picked, point);
    EXPECT_EQ(page->destCode(), percent);
    ASSERT_FALSE(rq->waypoints[1].candidates.empty());
    for (size_t i = 0; i < rq->waypoints[1].candidates.size(); ++i) {
        EXPECT_EQ(rq->waypoints[1].candidates[i].index(), picked.index());
        EXPECT_EQ(rq->waypoints[1].values[i], percent);
    }
    // The options and avoidances of the route the page was opened with.
    EXPECT_EQ(rq->routeType, 2);
    EXPECT_EQ(rq->flaggedLinkPenalty, 1);
    EXPECT_EQ(rq->refusedFerryBits, 0x4000);
    EXPECT_EQ(rq->junctionKind1Allowed, 1);
    EXPECT_EQ(rq->useTimeRestrictions, 1);

    RouteProgressPage* progress = page->flow()->progressPage();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->nameText(), u"Mill Lane");  // the start as shown
    // The text comes with a separate length, so the string is built from both and does not rely on
    // a terminator.
    const std::u16string street(progress->GetStreetText(), static_cast<size_t>(progress->GetStreetLength()));
    EXPECT_EQ(street, u"unnamed road");  // the new destination's road

    Route* answer = CreateRoute(rq);
    // The answer owns the request now. Without this line the worker would free it a second time in
    // its destructor.
    worker_.handedOn = rq;
    answer->links = {start, picked};
    WndMsg msg;
    msg.type = kMsgRouteCalculated;
    // The answer goes to the page's own window, the one the worker was given, and not to the
    // progress page.
    msg.windowId = page->windowId();
    msg.SetPayload(answer);
    ASSERT_NE(WmPostMessage(&msg), 0);
    Pump();

    EXPECT_EQ(engine_.installs, 1);
    EXPECT_EQ(engine_.installedSide, 3);  // a point picked on the map has no side
    // Installing and driving are separate steps: the route is installed without a start, and
    // guidance waits until the confirmation page goes.
    EXPECT_FALSE(engine_.startedOnInstall);
    EXPECT_EQ(engine_.guidanceStarts, 0);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(page->flow()->progressPage(), nullptr);
    EXPECT_EQ(page->titleBar()->name(), "unnamed road");
    // The new destination joins the one stored at opening and stands first in the list. The second
    // confirm line shows that the page reported again after the calculation.
    ASSERT_EQ(recent_->count(), 2);
    const RecentDestEntry* e = recent_->GetItem(0);
    EXPECT_EQ(e->name.View(), u"unnamed road");
    EXPECT_EQ(e->HouseNumber(), "");
    EXPECT_EQ(e->roadSide, 3);
    EXPECT_EQ(e->position.x, point.x);
    EXPECT_TRUE(Same(last_->record().destLink, picked));
    EXPECT_EQ(last_->record().HouseNumber(), "");
    const std::vector<std::string> lines = Lines("confirm ");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("dest=\"unnamed road\" start=\"Mill Lane\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("remember=1"), std::string::npos) << lines[1];
}

TEST_F(DestConfirmTest, ConfirmedRouteOptionsRecalculateAndACancelKeepsThem) {
    grid_ = MakeGrid(3, 3);
    card_ = std::make_unique<RouteCard>();
    ASSERT_TRUE(card_->Open(grid_.g));
    RoutePageServices s = GetRoutePageServices();
    s.db = &card_->db();
    s.worker = &worker_;
    SetRoutePageServices(s);
    const LinkRef start = grid_.g.Ref(grid_.East(0, 0), kDirStartToEnd);
    const LinkRef dest = grid_.g.Ref(grid_.East(1, 2), kDirStartToEnd);
    engine_.Craft(start, dest, 50);
    // Only a penalised link makes the options page open with optionD at 1, so it is added to the
    // request before the page reads the route.
    engine_.route_->request->penalisedLinks.push_back(grid_.g.Ref(grid_.East(1, 1), kDirStartToEnd));

    // The options page as the opener sees it: the test confirms by filling
    // the request's shared result before the page goes.
    std::vector<RouteOptionsRequest> seen;
    // The pointer form of any_cast yields null for data of another type, and the maker then makes
    // no page. The copy kept in seen still leads to the same result object the opener reads, so
    // filling it later reaches the page.
    SetPageMakerFor("RouteOptionsPage", [&seen](const PageRequest& r) -> Page* {
        const auto* data = std::any_cast<RouteOptionsRequest>(&r.data);
        if (data == nullptr) return nullptr;
        seen.push_back(*data);
        return new Page(nullptr, true, true);
    });
    DestConfirmPage* page = Open(0);
    Pump();

    page->OnMenu(1);
    Pump();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(page->IsShown());
    // The values of the route on show; only this opener offers the route menu.
    EXPECT_EQ(seen[0].routeMenu, 1);
    EXPECT_EQ(seen[0].optionA, 2);
    EXPECT_EQ(seen[0].optionB, 1);
    EXPECT_EQ(seen[0].optionC, 0);
    EXPECT_EQ(seen[0].optionD, 1);  // the route was calculated with detour links
    EXPECT_EQ(seen[0].viaFlag, 0);
    EXPECT_EQ(seen[0].startFlag, 1);
    EXPECT_TRUE(Same(seen[0].start, start));

    // Confirmed: a new kind, a via and a start on another (two-way) link.
    const LinkRef newStart = grid_.g.Ref(grid_.North(2, 0), 0);
    const LinkRef via = grid_.g.Ref(grid_.North(0, 1), kDirStartToEnd);
    RouteOptionsResult& answer = *seen[0].result;
    // Status 0 means confirmed. A result that is left alone reports -1 and counts as a cancel. All
    // fields must be filled before the page is destroyed, because the opener reads them when it
    // goes.
    answer.status = 0;
    answer.optionA = 1;
    answer.optionB = 0;
    answer.optionC = 1;
    answer.optionD = 1;
    answer.viaFlag = 1;
    answer.viaLinks = {via};
    answer.startFlag = 1;
    answer.start = newStart;
    GetTopPage()->Destroy();
    Pump();  // the progress page's first paint hands the request on

    ASSERT_EQ(worker_.requests.size(), 1u);
    RouteRequest* rq = worker_.requests[0];
    // optionA becomes the route type, optionB the flagged link penalty and optionC the class bit
    // penalty. The three new values all differ from the old 2, 1 and 0, so a stale one would fail.
    EXPECT_EQ(rq->routeType, 1);
    EXPECT_EQ(rq->flaggedLinkPenalty, 0);
    EXPECT_EQ(rq->classBit0Penalty, 1);
    ASSERT_EQ(rq->waypointCount(), 3);
    // The chosen start in both its directions, at the middle of the link.
    ASSERT_EQ(rq->waypoints[0].candidates.size(), 2u);
    EXPECT_TRUE(Same(rq->waypoints[0].candidates[0], grid_.g.Ref(grid_.North(2, 0), kDirStartToEnd)));
    EXPECT_TRUE(Same(rq->waypoints[0].candidates[1], grid_.g.Ref(grid_.North(2, 0), kDirEndToStart)));
    EXPECT_EQ(rq->waypoints[0].values[0], 50);
    ASSERT_FALSE(rq->waypoints[1].candidates.empty());
    for (const LinkRef& c : rq->waypoints[1].candidates) EXPECT_EQ(c.index(), via.index());
    EXPECT_EQ(rq->waypoints[2].candidates.front().index(), dest.index());
    RouteProgressPage* progress = page->flow()->progressPage();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->nameText(), u"unnamed road");  // the start named from its link
    ASSERT_EQ(Lines("options result=").size(), 1u);
    EXPECT_EQ(Lines("options result=")[0],
              "options result=0 a=1 b=0 c=1 d=1 via=1 start=" + std::to_string(newStart.column) + "," +
                  std::to_string(newStart.row) + ",0x" + [&] {
                      // The word has 16 bits and so prints as four hex digits, which fit the
                      // buffer together with the terminator. The report shows the start as chosen,
                      // without a direction.
                      char hex[8];
                      std::snprintf(hex, sizeof hex, "%04X", newStart.word);
                      return std::string(hex);
                  }());

    Route* route = CreateRoute(rq);
    worker_.handedOn = rq;
    // The answer uses the first start candidate, which has a direction. The next opening of the
    // options page is expected to show that link.
    route->links = {rq->waypoints[0].candidates[0], via, dest};
    WndMsg msg;
    msg.type = kMsgRouteCalculated;
    msg.windowId = page->windowId();
    msg.SetPayload(route);
    ASSERT_NE(WmPostMessage(&msg), 0);
    Pump();
    EXPECT_EQ(engine_.installs, 1);
    EXPECT_TRUE(page->IsShown());

    // A cancel calculates nothing and the next opening carries the
    // confirmed values again.
    lines_.clear();
    page->OnMenu(1);
    Pump();
    ASSERT_EQ(seen.size(), 2u);
    // Closed with its result untouched, which is the cancel. The request count must stay at 1, the
    // one from the confirmed options.
    GetTopPage()->Destroy();
    Pump();
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(worker_.requests.size(), 1u);
    EXPECT_EQ(Lines("options result=-1 ").size(), 1u);
    page->OnMenu(1);
    Pump();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].optionA, 1);
    EXPECT_EQ(seen[2].optionC, 1);
    EXPECT_EQ(seen[2].viaFlag, 1);
    ASSERT_FALSE(seen[2].viaLinks.empty());
    EXPECT_EQ(seen[2].viaLinks.front().index(), via.index());
    // rq is still readable because the engine keeps the installed route that owns it. The start
    // now carries the direction of the route and no longer equals newStart.
    EXPECT_TRUE(Same(seen[2].start, rq->waypoints[0].candidates[0]));
    GetTopPage()->Destroy();
    Pump();
}

TEST_F(DestConfirmTest, PageMakersTakeArgsOrTheLastRoute) {
    RegisterDestinationPages();
    PageRequest request;
    request.target = "DestConfirmPage";
    // The arguments travel in the any member, and the maker must find exactly the type
    // DestConfirmArgs there.
    request.data = Args(0);
    Page* page = MakePage(request);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(static_cast<DestConfirmPage*>(page)->titleBar()->name(), "Harbour Road");
    page->Destroy();
    Pump();

    // The main menu's route information: numbers only, texts from the record.
    LastRouteRec record;
    record.kind = 1;
    SetShortName(&record.destName, u"Quay Street", 11, 1);
    SetShortName(&record.startName, u"Station Road", 12, 0);
    record.houseNumberLen = 2;
    record.houseNumber[0] = '7';
    record.houseNumber[1] = 'b';
    record.roadNameId = 5;
    record.roadSide = 1;
    // Set changes the record in memory only. The check for zero record writes below relies on
    // that.
    last_->Set(record);
    PageRequest menu;
    menu.target = "DestConfirmPage";
    menu.args = {5, 300, 400, 1, 0, 0};
    // Only the first five values count. 300 and 400 arrive as the destination position, while
    // names and house number are taken from the last route record.
    menu.argCount = 5;
    // The page made first has already reported a confirm line. Clearing it leaves only the line of
    // the menu page, which is reported without Show being called.
    lines_.clear();
    auto* fromMenu = static_cast<DestConfirmPage*>(MakePage(menu));
    ASSERT_NE(fromMenu, nullptr);
    EXPECT_EQ(fromMenu->titleBar()->name(), "Quay Street");
    EXPECT_EQ(fromMenu->routeBox()->name(), "Station Road");
    EXPECT_EQ(fromMenu->houseNumber(), "7b");
    EXPECT_EQ(fromMenu->roadSide(), 1);
    EXPECT_EQ(fromMenu->destPosition().x, 300);
    EXPECT_EQ(fromMenu->destPosition().y, 400);
    EXPECT_EQ(recent_->count(), 0);  // re-opened, not remembered again
    EXPECT_EQ(recordWrites_, 0);
    ASSERT_EQ(Lines("confirm ").size(), 1u);
    EXPECT_NE(Lines("confirm ")[0].find("remember=0"), std::string::npos);

    // Data of another type is no request of this page.
    PageRequest other;
    other.target = "DestConfirmPage";
    // A valid last route is still set, so a null page shows that wrong data is refused and does
    // not fall back to that record.
    other.data = 42;
    EXPECT_EQ(MakePage(other), nullptr);
}

}  // namespace destconfirm
}  // namespace
}  // namespace nav::test
