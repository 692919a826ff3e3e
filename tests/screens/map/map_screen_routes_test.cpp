// The map screen's route handlers on the real loop, with the real route
// worker and navigation engine on a card built from tests/data/osm/
// reroute.osm: an off-route fix asks once for a new route and installs
// it, a cancelled answer keeps the old route, the restriction question's
// "no" ends the watch, a plan resumes at its first open stop plus the
// answer on the route screens' progress pages, the last route is offered
// only with its feature byte and calculated only over links of the map,
// and without the pages installed the screen reports them and carries on.
// A town lies among the streets, so that their addresses name it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "card_map.h"
#include "queue_fix_source.h"
#include "../../core/userdata/store_fixture.h"
#include "guidance_fixture.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/map_db.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_worker.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/route_calc_pages.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/test/data_path.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/user_data_store.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

using guidetest::Geo;
using guidetest::Map;
using guidetest::P;

// The engine, noting the cost-table selector of every route handed to it
// (on the screen's thread); the status it gives out can be made to carry
// a candidate flag of the test's choosing.
class SelectorEngine final : public NaviEngine {
public:
    void GetRouteStatus(RouteStatus* out) override {
        NaviEngine::GetRouteStatus(out);
        if (candidateFlag >= 0) out->onRoute = static_cast<uint8_t>(candidateFlag);
    }
    std::atomic<int> candidateFlag{-1};
    int SetRoute(Route* route, bool start, int selector, uint8_t side, uint8_t further, bool arrival,
                 bool startPrompt) override {
        selectors.push_back(selector);
        return NaviEngine::SetRoute(route, start, selector, side, further, arrival, startPrompt);
    }
    int ReplaceRoute(Route* route, int selector, uint8_t side, bool arrival) override {
        selectors.push_back(selector);
        return NaviEngine::ReplaceRoute(route, selector, side, arrival);
    }
    std::vector<int> selectors;
};

// The route screens' pages, noting the stop texts each leg of a plan is
// shown with.
class StopTextPages final : public RouteCalcPages {
public:
    struct Shown {
        int32_t stop = -1;
        std::u16string name, address;
        bool operator==(const Shown&) const = default;
    };
    // Stands in for the installed pages until it goes.
    StopTextPages() : pages_(GetRouteCalcPages()) { SetRouteCalcPages(this); }
    ~StopTextPages() override { SetRouteCalcPages(pages_); }
    Page* OpenRouteProgress(uint16_t owner, RouteRequest* request, std::u16string_view name,
                            std::u16string_view street, std::u16string_view address) override {
        return pages_->OpenRouteProgress(owner, request, name, street, address);
    }
    Page* OpenPlanProgress(uint16_t owner, RouteRequest* firstLeg, int32_t stop, std::u16string_view name,
                           std::u16string_view address) override {
        shown.push_back({stop, std::u16string(name), std::u16string(address)});
        return pages_->OpenPlanProgress(owner, firstLeg, stop, name, address);
    }
    void NextPlanLeg(Page* page, RouteRequest* request, int32_t stop, std::u16string_view name,
                     std::u16string_view address) override {
        shown.push_back({stop, std::u16string(name), std::u16string(address)});
        pages_->NextPlanLeg(page, request, stop, name, address);
    }
    Widget* OpenNextStopChoice(Widget* parent) override { return pages_->OpenNextStopChoice(parent); }
    int32_t NextStopResult(const Widget* choice) const override { return pages_->NextStopResult(choice); }
    std::vector<Shown> shown;

private:
    RouteCalcPages* pages_;
};

// Fixes handed to the engine one at a time.
class QueueSource : public test::QueueFixSource {
public:
    void Push(P p, int course) {
        const route::GeoPoint g = Geo(p);
        PushFix(g.lat, g.lon, course, 30000);
    }
};

std::vector<ArchiveSet> RouteScreenSets() {
    std::vector<ArchiveSet> sets = FixtureSets();
    ArchiveSet deco{"MAPDECO", {}};
    for (int f = 0; f <= 37; ++f) deco.frames.push_back(SolidFrame(12, 12, FrameColour(f + 300)));
    ArchiveSet service{"SERVICE", {SolidFrame(1, 1, 0), SolidFrame(16, 16, 0x1111)}};
    ArchiveSet car{"CAR_GREEN", {}};
    for (int f = 0; f < 59; ++f) car.frames.push_back(SolidFrame(20, 20, 0xF800));
    sets.push_back(deco);
    sets.push_back(service);
    sets.push_back(car);
    return sets;
}

// The card, its map session and the route command, built once.
struct Town {
    Town() {
        // The streets, and Bergdorf in their midst.
        std::ifstream in(DataPath("osm/reroute.osm"));
        std::string osm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t end = osm.rfind("</osm>");
        EXPECT_NE(end, std::string::npos);
        if (end == std::string::npos) return;
        const route::GeoPoint town = Geo({200, 1000});
        osm.insert(end, "  <node id=\"100\" lat=\"" + std::to_string(town.lat) + "\" lon=\"" +
                            std::to_string(town.lon) +
                            "\"><tag k=\"place\" v=\"village\"/><tag k=\"name\" v=\"Bergdorf\"/></node>\n");
        std::ofstream(dir.path() / "town.osm") << osm;
        cardbuilder::OsmCardOptions options;
        cardbuilder::OsmBuildStats stats;
        std::string error;
        ok = cardbuilder::BuildCardFromOsm((dir.path() / "town.osm").string(), dir.path() / "card", options, &stats,
                                           &error);
        EXPECT_TRUE(ok) << error;
        if (!ok) return;
        error = cmd.Open((dir.path() / "card").string());
        ok = error.empty();
        EXPECT_TRUE(ok) << error;
    }
    Route* Calc(const std::vector<P>& points) {
        std::vector<route::SnappedPoint> snapped;
        for (const P& p : points) {
            route::SnappedPoint s;
            if (!cmd.Snap(Geo(p), &s)) return nullptr;
            snapped.push_back(s);
        }
        if (cmd.Run(snapped, route::Vehicle{}).status != 0 || !cmd.route()) return nullptr;
        return guidetest::Card::Clone(*cmd.route()).release();
    }
    TempDir dir;
    route::RouteCommand cmd;
    bool ok = false;
};

Town& TheTown() {
    static Town* t = new Town;
    return *t;
}

// The card's map as the program opens it, its character table too (the
// place names of addresses are read through it).
struct TownSession {
    ~TownSession() {
        db.Close();
        file.Close();
    }
    ContainerFile file{1};
    MapDb db;
};

// Fresh save files for the plan store.
struct SaveFiles {
    SaveFiles() {
        EXPECT_TRUE(platform::DeviceFs::SetRoot(root.path()));
        std::filesystem::create_directories(root.path() / "save");
        for (const char* f : {"ext", "bext"})
            std::ofstream(root.path() / "save" / f, std::ios::binary) << std::string(2 * kRecordBytes, '\xFF');
    }
    ~SaveFiles() { platform::DeviceFs::ClearRoot(); }
    TempDir root;
};

// A route plan over the card with its save files and stored list.
struct PlanRig {
    PlanRig(MapDb* db, const RouteCostTables* tables) : plan(tables, kRouteTimeScale) {
        ok = data.Open(kExtPath, kBextPath) && view.Open(db) == 0;
        PlanEnvironment env;
        env.store = &data;
        env.view = &view;
        plan.Init(env);
    }
    SaveFiles files;
    UserDataStore data;
    RoadView view;
    RoutePlan plan;
    bool ok = false;
};

class MapScreenRoutes : public ToolkitFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(TheTown().ok);
        SetUpScreen(480, 272);
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(RouteScreenSets());
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        session_ = std::make_unique<TownSession>();
        ASSERT_TRUE(OpenCardMap(TheTown().dir.path() / "card", session_->file, session_->db));
        tables_ = BuildRouteCostTables(&scale_);
        engine_.SetVoicePlayer(&engineVoice_);
        engine_.SetFixSource(&source_);
        ASSERT_EQ(0, engine_.Open(false, &session_->db, tables_.get(), 26.0));
        worker_ = std::make_unique<RouteWorker>([this](const RouteWorkerMessage& m) {
            if (m.type == kMsgOffRouteCalculated) ++rerouteResults_;
            if (m.type == kMsgRestrictionRerouteCalculated && m.route != nullptr && m.route->request &&
                !m.route->request->waypoints.empty() && !m.route->request->waypoints[0].candidates.empty()) {
                std::lock_guard lk(restrictionStartsLock_);
                restrictionStarts_.push_back(m.route->request->waypoints[0].candidates[0]);
            }
            PostRouteWorkerMessage(m);
        });
        calculator_ = std::make_unique<RouteWorkerCalculator>(*worker_);
        InstallRouteCalcPages();
        SetPageReportSink([this](std::string_view line) { reports_.emplace_back(line); });
    }
    void TearDown() override {
        if (screen_ != nullptr) ToolkitFixture::TearDown();
        SetPageReportSink({});
        SetRouteCalcPages(nullptr);
        SetRoutePageServices(RoutePageServices{});
        calculator_.reset();
        worker_.reset();
        engine_.StopGuidance();
        gAppRecord.features.resumeRoute = 0;
    }

    PlanRig& NewRig() {
        rig_ = std::make_unique<PlanRig>(&session_->db, tables_.get());
        return *rig_;
    }

    // The screen over the card, started up (the worker starts with it).
    void Make(RoutePlan* plan = nullptr, LastRoute* last = nullptr) {
        // The progress pages and the choice read the same plan and hand
        // their requests to the same worker.
        RoutePageServices pages;
        pages.worker = calculator_.get();
        pages.plan = plan;
        SetRoutePageServices(pages);
        MapScreenServices s;
        s.db = &session_->db;
        s.engine = &engine_;
        s.worker = worker_.get();
        s.container = &session_->file;
        s.costTables = tables_.get();
        s.state = &state_;
        s.plan = plan;
        s.clock = [this] { return now_; };
        s.routeWorkHeld = [this] { return routeWorkHeld_; };
        screen_ = new MapScreen(nullptr, 480, 272, Map({0, 20}), std::move(s), NaviScreenOptions{});
        MapScreen::RouteHandlerServices r;
        r.voice = &screenVoice_;
        r.lastRoute = last;
        screen_->SetRouteHandlerServices(std::move(r));
        screen_->Show();
        Pump();
    }
    // A plan of two stops, stored as not active (start-up offers nothing)
    // and driven now on its first leg, the screen made over it.
    void DriveTwoStopPlan(RoutePlan& plan) {
        PlanEntry e;
        e.start = Map({0, 20});
        for (const P p : {P{0, 700}, P{300, 1500}}) e.stops[e.stopCount++].point = Map(p);
        plan.list()->Add(e, false);
        e.active = 1;
        ASSERT_EQ(plan.LoadAndPlan(0, e), 1);
        Make(&plan);
        ASSERT_EQ(screen_->routePage(), nullptr);
        ASSERT_EQ(1, engine_.SetRoute(TheTown().Calc({{0, 20}, {0, 700}}), true, 0, kSideUnknown, 0, true, true));
    }
    // Pumps the loop until the condition holds (the worker and the engine
    // post from their threads).
    bool PumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 4000; ++i) {
            Pump();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Dispatches one message at a time until the page over the map is no
    // longer `page` (the next page is then made but not yet painted).
    void PumpUntilPageChanges(const Widget* page) {
        for (int guard = 0; guard < 100000 && screen_->routePage() == page && mgr_->Queue().HasMessages(); ++guard) {
            WndMsg m;
            const int r = mgr_->GetMessage(&m);
            if (r == -1 || r == static_cast<int>(MSG_QUIT)) continue;
            registry_->Dispatch(m);
        }
    }
    // Guided over Hangweg, closed at every hour, to Talweg; the route keeps
    // to time restrictions, the clock is set, the vehicle drives on
    // Nordweg and the watch is armed.
    void WatchTheClosedRoad() {
        Route* r = TheTown().Calc({{0, 20}, {1400, 2200}});
        ASSERT_NE(r, nullptr);
        r->request->useTimeRestrictions = 1;
        ASSERT_EQ(1, engine_.SetRoute(r, true, 0, kSideUnknown, 0, true, true));
        state_.clockSetFromGps = 1;
        source_.Push({0, 1400}, 0);
        ASSERT_TRUE(PumpUntil([&] { return screen_->routeStatus.routeMatch == 1; }));
        screen_->ArmRestrictionCheck();
        ASSERT_TRUE(screen_->restrictionTimerRunning());
    }
    // The watch's timer fires.
    void RestrictionTick() {
        WndMsg tick;
        tick.type = 316;
        tick.windowId = screen_->windowId();
        WmPostMessage(&tick);
        Pump();
    }
    LinkRef FirstRouteLink() {
        LinkRef l;
        EXPECT_TRUE(engine_.GetRouteLink(&l, 0));
        return l;
    }
    // Guided north from the start towards the right turn; the vehicle has
    // turned left into Westweg.
    MatchedPosition LeaveTheRoute() {
        EXPECT_EQ(1, engine_.SetRoute(TheTown().Calc({{0, 20}, {500, 1500}}), true, 0, kSideUnknown, 0, true, true));
        source_.Push({0, 1400}, 0);
        EXPECT_TRUE(PumpUntil([&] { return screen_->routeStatus.routeMatch == 1; }));
        source_.Push({-150, 1500}, 270);
        EXPECT_TRUE(PumpUntil([&] { return screen_->routeStatus.routeMatch == 0; }));
        MatchedPosition off;
        route::SnappedPoint snapped;
        EXPECT_TRUE(TheTown().cmd.Snap(Geo({-150, 1500}), &snapped));
        off.matchType = 1;
        off.candidateCount = 1;
        off.candidateWords[0] = static_cast<uint16_t>(snapped.link.index() | kDirEndToStart);
        off.candidateColumns[0] = snapped.link.column;
        off.candidateRows[0] = snapped.link.row;
        const MapPoint p = Map({-150, 1500});
        off.x = p.x;
        off.y = p.y;
        return off;
    }

    std::unique_ptr<TownSession> session_;
    uint32_t scale_ = 0;
    std::unique_ptr<RouteCostTables> tables_;
    guidetest::Recorder engineVoice_;
    guidetest::Recorder screenVoice_;
    QueueSource source_;
    SelectorEngine engine_;
    std::unique_ptr<RouteWorker> worker_;
    std::unique_ptr<RouteWorkerCalculator> calculator_;
    // The fixture's, so that it outlives the screen's last paint in
    // TearDown (the screen reads the plan while it paints).
    std::unique_ptr<PlanRig> rig_;
    std::vector<std::string> reports_;
    std::atomic<int> rerouteResults_{0};
    // The first candidate of each restriction reroute's request.
    std::mutex restrictionStartsLock_;
    std::vector<LinkRef> restrictionStarts_;
    SharedState state_;
    int64_t now_ = 1000;
    bool routeWorkHeld_ = false;
    MapScreen* screen_ = nullptr;
};

TEST_F(MapScreenRoutes, AnOffRouteFixWaitsWhileRouteWorkIsHeld) {
    Make();
    const MatchedPosition off = LeaveTheRoute();
    routeWorkHeld_ = true;
    EXPECT_FALSE(screen_->CheckOffRoute(off));
    EXPECT_FALSE(screen_->Recalculating());
    EXPECT_TRUE(screenVoice_.lists.empty());
    routeWorkHeld_ = false;
    ASSERT_TRUE(screen_->CheckOffRoute(off));
    ASSERT_TRUE(PumpUntil([&] { return !screen_->Recalculating(); }));
}

TEST_F(MapScreenRoutes, AnOffRouteFixAsksOnceAndTheNewRouteIsInstalled) {
    Make();
    const MatchedPosition off = LeaveTheRoute();
    const LinkRef before = FirstRouteLink();

    ASSERT_TRUE(screen_->CheckOffRoute(off));
    EXPECT_TRUE(screen_->Recalculating());
    EXPECT_EQ(screen_->followVehicle, 0);
    EXPECT_EQ(screenVoice_.lists, std::vector<std::string>{"path_out"});
    // A second report while it runs does nothing.
    EXPECT_FALSE(screen_->CheckOffRoute(off));
    EXPECT_EQ(screenVoice_.lists.size(), 1u);

    ASSERT_TRUE(PumpUntil([&] { return !screen_->Recalculating(); }));
    EXPECT_EQ(rerouteResults_.load(), 1);
    EXPECT_EQ(screen_->followVehicle, 1);
    // The new route starts on the vehicle's link in Westweg.
    const LinkRef after = FirstRouteLink();
    EXPECT_FALSE(LinkRefEqual(before, after));
    EXPECT_EQ(after.column, off.candidateColumns[0]);
    EXPECT_EQ(after.index(), off.candidateWords[0] & kLinkIndexMask);
}

// A route the screen installs itself is guided with the cost table of the
// vehicle mode, as every page installs its routes.
TEST_F(MapScreenRoutes, ARerouteIsGuidedWithTheVehicleModesCostTable) {
    state_.vehicleProfileSwitch.store(1);
    Make();
    const MatchedPosition off = LeaveTheRoute();
    engine_.selectors.clear();
    ASSERT_TRUE(screen_->CheckOffRoute(off));
    ASSERT_TRUE(PumpUntil([&] { return !screen_->Recalculating(); }));
    EXPECT_EQ(engine_.selectors, std::vector<int>{1});
}

TEST_F(MapScreenRoutes, ACancelledSearchIsFreedAndTheOldRouteStays) {
    Make();
    (void)LeaveTheRoute();
    const LinkRef before = FirstRouteLink();
    // A recalculation runs; its answer is a search cancelled by a newer
    // request. (Under the sanitizer a route not freed fails the run.)
    screen_->recalculating = true;
    screen_->UpdateFollowFlag();
    ASSERT_EQ(screen_->followVehicle, 0);
    Route* cancelled = CreateRoute(RouteRequest::Create());
    cancelled->status = -203;
    WndMsg msg;
    msg.type = kMsgOffRouteCalculated;
    msg.windowId = screen_->windowId();
    msg.SetPayload(cancelled);
    WmPostMessage(&msg);
    Pump();
    EXPECT_FALSE(screen_->Recalculating());
    EXPECT_EQ(screen_->followVehicle, 1);
    ASSERT_TRUE(engine_.HasRoute());
    EXPECT_TRUE(LinkRefEqual(before, FirstRouteLink()));
}

TEST_F(MapScreenRoutes, NoToTheRestrictionQuestionEndsTheWatch) {
    Make();
    ASSERT_NO_FATAL_FAILURE(WatchTheClosedRoad());

    // The timer's message: the closed road ahead is found and asked about.
    RestrictionTick();
    auto* box = dynamic_cast<MessageBoxPage*>(screen_->routePage());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(screenVoice_.lists, std::vector<std::string>{"tmc_alert"});
    ASSERT_NE(box->textLabel, nullptr);
    std::string shown;
    for (char16_t c : box->textLabel->text()) shown += static_cast<char>(c);
    // The question names the closing hours under the message text.
    EXPECT_NE(shown.find("\n- 00:00~23:59"), std::string::npos) << shown;
    EXPECT_EQ(state_.pagesOverMap.load(), 1);
    EXPECT_FALSE(screen_->IsShown());
    EXPECT_FALSE(screen_->restrictionTimerRunning());

    // No (the second button): the map is back, and this route asks no more.
    box->Close(1);
    Pump();
    EXPECT_EQ(screen_->routePage(), nullptr);
    EXPECT_EQ(state_.pagesOverMap.load(), 0);
    EXPECT_TRUE(screen_->IsShown());
    EXPECT_FALSE(screen_->Recalculating());
    screen_->ArmRestrictionCheck();
    EXPECT_FALSE(screen_->restrictionTimerRunning());
    RestrictionTick();
    EXPECT_EQ(screen_->routePage(), nullptr);
    EXPECT_EQ(screenVoice_.lists.size(), 1u);
}

// The watch looks ahead only from where the vehicle was placed on this
// route: a status without a candidate asks nothing and the watch goes on.
TEST_F(MapScreenRoutes, TheRestrictionWatchLooksAheadOnlyWithACandidate) {
    Make();
    ASSERT_NO_FATAL_FAILURE(WatchTheClosedRoad());
    engine_.candidateFlag = 0;
    RestrictionTick();
    EXPECT_EQ(screen_->routePage(), nullptr);
    EXPECT_TRUE(screenVoice_.lists.empty());
    EXPECT_TRUE(screen_->restrictionTimerRunning());
    EXPECT_EQ(state_.pagesOverMap.load(), 0);

    engine_.candidateFlag = 1;
    RestrictionTick();
    EXPECT_NE(dynamic_cast<MessageBoxPage*>(screen_->routePage()), nullptr);
    EXPECT_EQ(screenVoice_.lists, std::vector<std::string>{"tmc_alert"});
    EXPECT_FALSE(screen_->restrictionTimerRunning());
}

// Yes to the question: the new route is asked from the vehicle's link of
// the old one, or from the old route's start while the status has no
// candidate on it (its link index is then no place to start from).
TEST_F(MapScreenRoutes, TheRestrictionRerouteStartsWhereTheVehicleWasPlaced) {
    for (const bool placed : {true, false}) {
        SCOPED_TRACE(placed ? "placed" : "no candidate");
        Make();
        ASSERT_NO_FATAL_FAILURE(WatchTheClosedRoad());
        // On Ostweg, the second link, with Hangweg still ahead.
        source_.Push({300, 1500}, 90);
        ASSERT_TRUE(PumpUntil([&] { return screen_->routeStatus.currentLinkIndex > 0; }));
        engine_.candidateFlag = 1;
        RestrictionTick();
        auto* box = dynamic_cast<MessageBoxPage*>(screen_->routePage());
        ASSERT_NE(box, nullptr);
        RouteStatus s;
        engine_.GetRouteStatus(&s);
        LinkRef vehicleLink;
        ASSERT_TRUE(engine_.GetRouteLink(&vehicleLink, s.currentLinkIndex));
        const LinkRef oldStart = FirstRouteLink();
        ASSERT_FALSE(LinkRefEqual(vehicleLink, oldStart));
        {
            std::lock_guard lk(restrictionStartsLock_);
            restrictionStarts_.clear();
        }

        engine_.candidateFlag = placed ? 1 : 0;
        box->Close(0);
        ASSERT_TRUE(PumpUntil([&] {
            std::lock_guard lk(restrictionStartsLock_);
            return !restrictionStarts_.empty() && !screen_->restrictionRecalculating;
        }));
        std::lock_guard lk(restrictionStartsLock_);
        EXPECT_TRUE(LinkRefEqual(restrictionStarts_[0], placed ? vehicleLink : oldStart));
        engine_.candidateFlag = -1;
        if (placed) {
            screen_->Destroy();
            Pump();
        }
    }
}

TEST_F(MapScreenRoutes, ThePlanResumesAtItsFirstOpenStopPlusTheAnswer) {
    PlanRig& rig = NewRig();
    ASSERT_TRUE(rig.ok);
    RoutePlan& plan = rig.plan;
    PlanEntry e;
    e.active = 1;
    e.start = Map({0, 20});
    for (const P p : {P{0, 700}, P{0, 1400}, P{500, 1500}}) e.stops[e.stopCount++].point = Map(p);
    e.stops[0].state = kStopReached;
    plan.list()->Add(e, false);

    Make(&plan);
    // The choice shows over the hidden map: stop 2/3, stop 3/3, cancel.
    auto* choice = dynamic_cast<NextStopCtrl*>(screen_->routePage());
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->buttonCount(), 3);
    EXPECT_EQ(state_.pagesOverMap.load(), 1);
    EXPECT_EQ(MapScreen::FirstOpenViaPoint(&plan), 1);
    // The second button: one open stop skipped.
    Tap(240, 110 + 30 + 2 + 15);
    EXPECT_EQ(screen_->planStartStop(), 2);
    ASSERT_TRUE(PumpUntil([&] { return screen_->routePage() == nullptr; }));
    EXPECT_TRUE(engine_.HasRoute());
    EXPECT_EQ(state_.pagesOverMap.load(), 0);
    EXPECT_TRUE(screen_->IsShown());
}

// A plan taken up at start-up holds its addresses again: the plan's is
// its start's, each stop's its own; each leg's page shows the stop's
// name and address.
TEST_F(MapScreenRoutes, AResumedPlanIsNamedAfterItsAddresses) {
    StopTextPages pages;
    PlanRig& rig = NewRig();
    ASSERT_TRUE(rig.ok);
    RoutePlan& plan = rig.plan;
    PlanEntry e;
    e.active = 1;
    e.start = Map({0, 20});
    const std::u16string names[] = {u"Bakery", u"School", u"Home"};
    for (const P p : {P{0, 700}, P{0, 1400}, P{500, 1500}}) {
        PlanStop& stop = e.stops[e.stopCount];
        stop.point = Map(p);
        const std::u16string& name = names[e.stopCount];
        SetShortName(&stop.name, name.data(), static_cast<uint32_t>(name.size()), 0);
        ++e.stopCount;
    }
    e.stops[0].state = kStopReached;
    plan.list()->Add(e, false);

    Make(&plan);
    ASSERT_NE(dynamic_cast<NextStopCtrl*>(screen_->routePage()), nullptr);
    // The first button: from the first open stop on.
    Tap(240, 110 + 15);
    EXPECT_EQ(screen_->planStartStop(), 1);
    ASSERT_TRUE(PumpUntil([&] { return screen_->routePage() == nullptr; }));
    EXPECT_TRUE(engine_.HasRoute());

    EXPECT_EQ(plan.name(), u"Bergdorf");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(plan.stopName(k), u"Bergdorf") << k;
    const std::vector<StopTextPages::Shown> shown = {{1, u"School", u"Bergdorf"}, {2, u"Home", u"Bergdorf"}};
    EXPECT_EQ(pages.shown, shown);
}

TEST_F(MapScreenRoutes, TheNextStopReplansFromTheStopAfter) {
    PlanRig& rig = NewRig();
    ASSERT_TRUE(rig.ok);
    RoutePlan& plan = rig.plan;
    ASSERT_NO_FATAL_FAILURE(DriveTwoStopPlan(plan));

    // The driver answers the next-stop question with no: the map returns.
    state_.pagesOverMap = 1;
    screen_->Hide();
    screen_->OnNextStopAnswer(0);
    EXPECT_EQ(state_.pagesOverMap.load(), 0);
    EXPECT_TRUE(screen_->IsShown());
    EXPECT_EQ(plan.currentLeg(), 0);

    // Yes: the leg from the next stop is calculated and guided.
    state_.pagesOverMap = 1;
    screen_->Hide();
    screen_->OnNextStopAnswer(1);
    EXPECT_EQ(screen_->planStartStop(), 1);
    // The plan's progress page for the stop after, not yet painted: the
    // leg's request leaves with its first paint.
    auto* progress = dynamic_cast<PlanProgressPage*>(screen_->routePage());
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->stopIndex(), 1);
    EXPECT_TRUE(progress->requestPending());
    ASSERT_TRUE(PumpUntil([&] { return screen_->routePage() == nullptr; }));
    ASSERT_TRUE(engine_.HasRoute());
    route::SnappedPoint to;
    ASSERT_TRUE(TheTown().cmd.Snap(Geo({300, 1500}), &to));
    const std::vector<LinkRef> ends = engine_.GetDestinationLinks();
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.back().index(), to.link.index());
    EXPECT_EQ(state_.pagesOverMap.load(), 0);
    EXPECT_TRUE(screen_->IsShown());
}

TEST_F(MapScreenRoutes, ATapOnTheNextStopBoxAsksAndYesReplansFromTheStopAfter) {
    PlanRig& rig = NewRig();
    ASSERT_TRUE(rig.ok);
    RoutePlan& plan = rig.plan;
    ASSERT_NO_FATAL_FAILURE(DriveTwoStopPlan(plan));
    // The metric box in the lower right corner, above the information bar.
    const int32_t boxX = 480 - screen_->nextStopWidthMetric / 2;
    const int32_t boxY = screen_->nextStopY + screen_->nextStopHeight / 2;

    // While the guidance panel shows it covers the box: the main menu.
    screen_->showPanel = 1;
    Tap(boxX, boxY);
    EXPECT_EQ(screen_->routePage(), nullptr);
    EXPECT_EQ(screen_->topPageClass(), "MainMenuPage");
    GetTopPage()->Destroy();
    Pump();
    ASSERT_EQ(state_.pagesOverMap.load(), 0);
    screen_->showPanel = 0;

    // The question; its second button keeps the leg.
    Tap(boxX, boxY);
    auto* box = dynamic_cast<MessageBoxPage*>(screen_->routePage());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(state_.pagesOverMap.load(), 1);
    EXPECT_FALSE(screen_->IsShown());
    box->Close(1);
    Pump();
    EXPECT_EQ(screen_->routePage(), nullptr);
    EXPECT_EQ(state_.pagesOverMap.load(), 0);
    EXPECT_TRUE(screen_->IsShown());
    EXPECT_EQ(plan.currentLeg(), 0);

    // The first button: the leg from the next stop is calculated and guided.
    Tap(boxX, boxY);
    box = dynamic_cast<MessageBoxPage*>(screen_->routePage());
    ASSERT_NE(box, nullptr);
    box->Close(0);
    Pump();
    EXPECT_EQ(screen_->planStartStop(), 1);
    ASSERT_TRUE(PumpUntil([&] { return screen_->routePage() == nullptr; }));
    route::SnappedPoint to;
    ASSERT_TRUE(TheTown().cmd.Snap(Geo({300, 1500}), &to));
    const std::vector<LinkRef> ends = engine_.GetDestinationLinks();
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.back().index(), to.link.index());
    EXPECT_EQ(state_.pagesOverMap.load(), 0);
    EXPECT_TRUE(screen_->IsShown());
}

// The last route's store over fresh save files.
struct LastRouteRig {
    LastRouteRig() { ok = data.Open(kExtPath, kBextPath); }
    SaveFiles files;
    UserDataStore data;
    LastRoute last{&data};
    bool ok = false;
};

// An active last route from start to dest through vias, offered with the
// resume feature on when the next screen is made.
void StoreActiveLastRoute(LastRouteRig& rig, LinkRef start, LinkRef dest, std::vector<LinkRef> vias = {}) {
    LastRouteRec& last = rig.last.record();
    last.kind = 1;
    last.routeActive = 1;
    last.startLink = start;
    last.destLink = dest;
    last.viaLinks = std::move(vias);
    gAppRecord.features.resumeRoute = 1;
}

TEST_F(MapScreenRoutes, TheLastRouteIsOfferedOnlyWithItsFeatureByte) {
    LastRouteRig rig;
    ASSERT_TRUE(rig.ok);
    rig.last.record().kind = 1;
    rig.last.record().routeActive = 1;
    gAppRecord.features.resumeRoute = 0;
    Make(nullptr, &rig.last);
    EXPECT_EQ(screen_->routePage(), nullptr);
    EXPECT_EQ(state_.pagesOverMap.load(), 0);

    gAppRecord.features.resumeRoute = 1;
    screen_->OfferRouteResume();
    ASSERT_NE(screen_->routePage(), nullptr);
    EXPECT_EQ(state_.pagesOverMap.load(), 1);
    // "No": the route is no longer resumed and that is stored.
    static_cast<MessageBoxPage*>(screen_->routePage())->Close(1);
    Pump();
    EXPECT_EQ(screen_->routePage(), nullptr);
    EXPECT_EQ(rig.last.record().routeActive, 0);
    LastRoute stored(&rig.data);
    ASSERT_TRUE(stored.Load());
    EXPECT_EQ(stored.record().kind, 1);
    EXPECT_EQ(stored.record().routeActive, 0);
    EXPECT_EQ(state_.pagesOverMap.load(), 0);
}

TEST_F(MapScreenRoutes, AnAcceptedLastRouteIsCalculatedAndGuided) {
    route::SnappedPoint from, to;
    ASSERT_TRUE(TheTown().cmd.Snap(Geo({0, 20}), &from));
    ASSERT_TRUE(TheTown().cmd.Snap(Geo({300, 1500}), &to));
    LastRouteRig rig;
    ASSERT_TRUE(rig.ok);
    StoreActiveLastRoute(rig, from.link, to.link);
    LastRouteRec& last = rig.last.record();
    last.destCode = 50;
    SetShortName(&last.destName, u"Talweg", 6, 0);
    Make(nullptr, &rig.last);
    auto* box = dynamic_cast<MessageBoxPage*>(screen_->routePage());
    ASSERT_NE(box, nullptr);
    box->Close(0);
    PumpUntilPageChanges(box);
    // The calculation page (a recalculation for the map) names the
    // destination; it sends the request when it is first painted.
    auto* progress = dynamic_cast<RouteProgressPage*>(screen_->routePage());
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->mode(), 1);
    EXPECT_EQ(std::u16string(progress->GetStreetText(), progress->GetStreetLength()), u"Talweg");
    // It shows until the route arrives; then guidance runs to the
    // remembered destination and the map is back.
    ASSERT_TRUE(PumpUntil([&] { return screen_->routePage() == nullptr; }));
    ASSERT_TRUE(engine_.HasRoute());
    const std::vector<LinkRef> ends = engine_.GetDestinationLinks();
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.back().index(), to.link.index());
    EXPECT_EQ(state_.pagesOverMap.load(), 0);
    EXPECT_TRUE(screen_->IsShown());
    // Accepting changes nothing stored.
    LastRoute stored(&rig.data);
    EXPECT_FALSE(stored.Load());
}

TEST_F(MapScreenRoutes, ALastRouteOverALinkOffTheMapIsNotCalculated) {
    route::SnappedPoint from, to;
    ASSERT_TRUE(TheTown().cmd.Snap(Geo({0, 20}), &from));
    ASSERT_TRUE(TheTown().cmd.Snap(Geo({300, 1500}), &to));
    const LinkRef farTile{static_cast<int16_t>(to.link.column + 40), to.link.row, to.link.word};
    const LinkRef pastTheLinks{to.link.column, to.link.row, static_cast<uint16_t>(0x3FFF)};
    struct Case {
        const char* what;
        LinkRef start, dest;
        std::vector<LinkRef> vias;
    };
    for (const Case& c : {Case{"destination in a tile not on the map", from.link, farTile, {}},
                          Case{"start past its tile's links", pastTheLinks, to.link, {}},
                          Case{"a via past its tile's links", from.link, to.link, {to.link, pastTheLinks}}}) {
        SCOPED_TRACE(c.what);
        LastRouteRig rig;
        ASSERT_TRUE(rig.ok);
        StoreActiveLastRoute(rig, c.start, c.dest, c.vias);
        Make(nullptr, &rig.last);
        auto* box = dynamic_cast<MessageBoxPage*>(screen_->routePage());
        ASSERT_NE(box, nullptr);
        box->Close(0);
        Pump();
        // No page, no request: the map is back as it was.
        EXPECT_EQ(screen_->routePage(), nullptr);
        EXPECT_EQ(worker_->GetPendingKind(), 0);
        EXPECT_FALSE(engine_.HasRoute());
        EXPECT_EQ(state_.pagesOverMap.load(), 0);
        EXPECT_TRUE(screen_->IsShown());
        // The next case makes its own screen.
        screen_->Destroy();
        Pump();
    }
}

TEST_F(MapScreenRoutes, WithoutTheRoutePagesTheScreenReportsThemAndCarriesOn) {
    SetRouteCalcPages(nullptr);
    route::SnappedPoint from, to;
    ASSERT_TRUE(TheTown().cmd.Snap(Geo({0, 20}), &from));
    ASSERT_TRUE(TheTown().cmd.Snap(Geo({300, 1500}), &to));
    LastRouteRig rig;
    ASSERT_TRUE(rig.ok);
    StoreActiveLastRoute(rig, from.link, to.link);
    Make(nullptr, &rig.last);
    auto* box = dynamic_cast<MessageBoxPage*>(screen_->routePage());
    ASSERT_NE(box, nullptr);
    box->Close(0);
    Pump();
    EXPECT_EQ(reports_, std::vector<std::string>{"missing page=RouteProgressPage from=MapScreen"});
    EXPECT_EQ(screen_->routePage(), nullptr);
    EXPECT_EQ(worker_->GetPendingKind(), 0);
    EXPECT_EQ(state_.pagesOverMap.load(), 0);
    EXPECT_TRUE(screen_->IsShown());
}

TEST_F(MapScreenRoutes, WithoutTheChoiceAnActivePlanStaysAsStored) {
    SetRouteCalcPages(nullptr);
    PlanRig& rig = NewRig();
    ASSERT_TRUE(rig.ok);
    PlanEntry e;
    e.active = 1;
    e.start = Map({0, 20});
    for (const P p : {P{0, 700}, P{0, 1400}}) e.stops[e.stopCount++].point = Map(p);
    rig.plan.list()->Add(e, false);
    Make(&rig.plan);
    EXPECT_EQ(reports_, std::vector<std::string>{"missing page=NextStopCtrl from=MapScreen"});
    EXPECT_EQ(screen_->routePage(), nullptr);
    EXPECT_EQ(state_.pagesOverMap.load(), 0);
    EXPECT_TRUE(screen_->IsShown());
    ASSERT_NE(rig.plan.list()->GetPlan(0), nullptr);
    EXPECT_EQ(rig.plan.list()->GetPlan(0)->active, 1);
}

TEST_F(MapScreenRoutes, NoHookOutlivesTheScreen) {
    Make();
    Route* r = TheTown().Calc({{0, 20}, {1400, 2200}});
    ASSERT_NE(r, nullptr);
    r->request->useTimeRestrictions = 1;
    ASSERT_EQ(1, engine_.SetRoute(r, true, 0, kSideUnknown, 0, true, true));
    source_.Push({0, 1400}, 0);
    ASSERT_TRUE(PumpUntil([&] { return screen_->routeStatus.routeMatch == 1; }));
    screen_->ArmRestrictionCheck();
    ASSERT_TRUE(screen_->restrictionTimerRunning());
    LastRoute last(nullptr);
    last.record().kind = 1;
    last.record().routeActive = 1;
    MapScreen::RouteHandlerServices services;
    services.lastRoute = &last;
    screen_->SetRouteHandlerServices(services);
    gAppRecord.features.resumeRoute = 1;
    screen_->OfferRouteResume();
    auto* box = dynamic_cast<MessageBoxPage*>(screen_->routePage());
    ASSERT_NE(box, nullptr);

    // The screen goes first; the question and the worker's answers find
    // nothing of it (the sanitizer fails a call into the freed screen).
    const uint16_t window = screen_->windowId();
    screen_->Destroy();
    Pump();
    box->Close(0);
    Pump();
    for (uint32_t type : {kMsgOffRouteCalculated, kMsgRestrictionRerouteCalculated, uint32_t{316}}) {
        WndMsg msg;
        msg.type = type;
        msg.windowId = window;
        WmPostMessage(&msg);
    }
    Pump();
    EXPECT_EQ(last.record().routeActive, 1);
}

}  // namespace
}  // namespace nav::test
