// The main menu's route flows on the demo card: the last route's request
// (its end candidates by the links' travel directions), a link off the
// map, stopping guidance, resuming the last route on a progress page
// through the real route worker, an own route's legs through 214, the
// failure boxes of a route result, and the route information pages.
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../core/userdata/store_fixture.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/platform/device_fs.h"
#include "nav/positioning/position_tracker.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_worker.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/destination/dest_confirm_page.h"
#include "nav/screens/map/placeholder_page.h"
#include "nav/screens/menu/main_menu.h"
#include "nav/screens/menu/menu_pages.h"
#include "nav/screens/menu/pin_keypad.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/test/data_path.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"
#include "nav/text/text_table.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "menu_route_card.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace menuroutes {

// The demo card, its map session and the links the tests route over.
struct DemoCard : MenuRouteCard {
    // ok goes through two stages: first whether the card was built, then whether the search below
    // found its links. SetUp asserts it, so no test body runs with unset links.
    DemoCard() {
        ok = Build(DataPath("../../demo/town.osm"));
        if (!ok) return;
        // A one-way link and two two-way links of one tile, far apart in
        // its list.
        for (int32_t t = 0; t < static_cast<int32_t>(view.tileCount()) && (oneWay.word == 0 || twoWayB.word == 0);
             ++t) {
            // Loading a tile makes it the view's current one, and the link calls below then refer
            // to it. A tile that doesn't load is passed over, so the card needs just one usable
            // tile of each sort.
            if (view.LoadTileNo(t) != 0) continue;
            std::vector<LinkRef> both;
            // The mask is the largest index a link reference can hold. Stopping below it keeps
            // that value free for the test that needs an index beyond the tile.
            for (uint32_t i = 0; i < view.linksLoaded() && i < kLinkIndexMask; ++i) {
                const uint16_t ways = view.GetLinkOneWay(i) & kDirMask;
                const LinkRef l{view.tileColumn(), view.tileRow(), static_cast<uint16_t>(i)};
                // Exactly one direction bit set means one-way; both bits set equal kDirMask and
                // mean two-way. The first one-way link found is kept through the later tiles,
                // together with its direction.
                if ((ways == kDirStartToEnd || ways == kDirEndToStart) && oneWay.word == 0) {
                    oneWay = l;
                    oneWayDirection = ways;
                }
                if (ways == kDirMask && view.GetLinkLength(i) > 30) both.push_back(l);
            }
            // Three links are the least that give three different picks: of 3 links the indexes
            // are 0, 1 and 2, of 4 they are 0, 2 and 3. While a one-way link is still being looked
            // for, a later tile may replace the picks, but all three together, so they stay in one
            // tile.
            if (both.size() >= 3) {
                twoWayA = both.front();
                twoWayMid = both[both.size() / 2];
                twoWayB = both.back();
            }
        }
        // A word of 0 stands for "not found", the same test that keeps the tile loop running.
        ok = oneWay.word != 0 && twoWayB.word != 0;
    }
    // The 50 matches the destCode that SetUp stores, so the position the destination page gets for
    // the last route can be compared with PointOf(twoWayB).
    MapPoint PointOf(const LinkRef& l) { return GetLinkDisplayPoint(view, l, 50); }

    LinkRef oneWay;
    uint16_t oneWayDirection = 0;
    LinkRef twoWayA, twoWayMid, twoWayB;
    bool ok = false;
};

// Shared by all tests of the suite and kept until the process ends. Tests also share its view,
// whose current tile is whatever was loaded last, so no test should count on a certain tile being
// loaded.
DemoCard* gCard = nullptr;

class MainMenuRoutes : public ToolkitFixture {
protected:
    static void SetUpTestSuite() {
        // The suite's setup can run again in one process, for example when the tests are repeated;
        // the card is then reused.
        if (gCard == nullptr) gCard = new DemoCard;
    }

    void SetUp() override {
        // A fatal failure in SetUp skips the test body, but TearDown still runs and so has to cope
        // with members that were not created yet.
        ASSERT_TRUE(gCard != nullptr && gCard->ok);
        SetUpScreen(800, 480);
        RegisterRoutePayloads(*mgr_);
        // The device: save files and the message texts ("m" and the id).
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        std::filesystem::create_directories(root_.path() / "save");
        // Both save files are filled with 0xFF bytes, two records long, before the store opens
        // them further down.
        for (const char* f : {"ext", "bext"})
            std::ofstream(root_.path() / "save" / f, std::ios::binary) << std::string(2 * kRecordBytes, '\xFF');
        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        en.resident[0].resize(300, "t");
        en.resident[3].resize(60);
        // Just these five ids get a text and the other slots stay empty. A box with a wrong id
        // therefore can't pass for the expected "m6" or "m40".
        for (int id : {6, 7, 8, 9, 40}) en.resident[3][static_cast<size_t>(id)] = "m" + std::to_string(id);
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        // The table and the archive path are global, while the folder is new for each test. Texts
        // held from before are dropped first, then the path and the language are set.
        FreeTextTable();
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
        ASSERT_TRUE(store_.Open(kExtPath, kBextPath));

        // The plan and the own route work on the same store, view and shared state, so the menu
        // sees one consistent device.
        PlanEnvironment env;
        env.store = &store_;
        env.view = &gCard->view;
        env.restrictionFormat = gCard->header->mapType();
        env.state = &state_;
        plan_ = std::make_unique<RoutePlan>(gCard->tables.get(), kRouteTimeScale);
        plan_->Init(env);
        own_ = std::make_unique<OwnRoute>(gCard->tables.get(), kRouteTimeScale);
        own_->Init(env);

        // last_ points into this object's record, and the menu gets the same object. A test that
        // changes last_ after the menu is made therefore changes what the menu reads next. Nothing
        // is saved here, which is why StoredRouteActive() gives -1 until the menu stores the
        // route.
        lastRoute_ = std::make_unique<LastRoute>(&store_);
        last_ = &lastRoute_->record();
        last_->kind = 1;
        last_->startLink = gCard->twoWayA;
        last_->destLink = gCard->twoWayB;
        last_->destCode = 50;
        last_->roadSide = 1;
        SetShortName(&last_->startName, u"Start Road", 10, 0);
        SetShortName(&last_->destName, u"Goal Street", 11, 0);
        // The sink captures this fixture, so TearDown has to put the previous one back; a later
        // report would otherwise be written into a destroyed object.
        previousSink_ = SetPageReportSink([this](std::string_view line) { reports_.emplace_back(line); });
    }

    void TearDown() override {
        menu_ = nullptr;
        // The toolkit goes down first, while the engine, worker and plans that the menu holds as
        // plain pointers still exist. After that each user goes before what it uses: the page
        // services point to the calculator, and the calculator refers to the worker.
        ToolkitFixture::TearDown();
        SetPageReportSink(previousSink_);
        SetRoutePageServices({});
        calculator_.reset();
        worker_.reset();
        engine_.reset();
        own_.reset();
        plan_.reset();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
        // The application record is global, so feature flags left on would change the menu's
        // behaviour in the next test.
        gAppRecord.features.resumeRoute = 0;
        gAppRecord.features.truck = 0;
    }

    // The real worker on the card, or one never started (its requests get
    // no answer, so a test posts the answer itself).
    void MakeWorker(bool started) {
        // Answers come back as posted messages, so a test sees a result only after pumping, as
        // PumpUntil does.
        worker_ = std::make_unique<RouteWorker>(&PostRouteWorkerMessage);
        // The progress pages hand their requests to the same worker.
        calculator_ = std::make_unique<RouteWorkerCalculator>(*worker_);
        RoutePageServices pages;
        pages.worker = calculator_.get();
        SetRoutePageServices(pages);
        // The page services are set even for a worker that isn't started: a progress page still
        // hands its request over, and the request then stays pending where GetPendingKind() shows
        // it.
        if (!started) return;
        ContainerFile* files[] = {&gCard->file};
        ASSERT_TRUE(worker_->Start(files, 1, gCard->db.layers(), gCard->tables.get()));
    }
    void MakeEngine(bool open) {
        engine_ = std::make_unique<WatchedEngine>();
        // An engine that isn't opened is enough where a test just counts installs, starts and
        // clears. The test that waits for real guidance opens it on the card.
        if (!open) return;
        engine_->SetFixSource(&fixes_);
        ASSERT_EQ(0, engine_->Open(false, &gCard->db, gCard->tables.get(), 26.0));
    }

    // The pointers are taken at the moment of the call. MakeEngine, MakeWorker and any change of
    // settings_ must come before MakeMenu, or the menu is given null for them.
    MainMenuServices Services() {
        MainMenuServices s;
        s.engine = engine_.get();
        s.worker = worker_.get();
        s.plan = plan_.get();
        s.ownRoute = own_.get();
        s.state = &state_;
        s.settings = settings_;
        s.db = &gCard->db;
        s.lastRoute = lastRoute_.get();
        return s;
    }
    MainMenuPage* MakeMenu() {
        menu_ = new MainMenuPage(nullptr, Services());
        menu_->Show();
        // The menu can close itself when a route succeeds. The hook then clears menu_ and sets
        // menuDestroyed_, so tests don't keep a dangling pointer; after that, menu_ must not be
        // used until MakeMenu runs again.
        menu_->AddMessageHook(MSG_DESTROY, this, &OnMenuDestroyed, 0);
        Pump();
        return menu_;
    }
    static int32_t OnMenuDestroyed(void* self, const WndMsg&, intptr_t) {
        auto* t = static_cast<MainMenuRoutes*>(self);
        t->menuDestroyed_ = true;
        t->menu_ = nullptr;
        return 0;
    }

    // The text of the message box on top, empty when none.
    std::u16string TopBoxText() {
        auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
        return box != nullptr && box->textLabel != nullptr ? box->textLabel->text() : std::u16string();
    }
    // Takes the worker's part by sending a result straight to the menu's window. The Pump lets the
    // menu handle it before the call returns, so a test can check the outcome at once. menu_ must
    // be alive.
    void Post(uint32_t type, Route* route) {
        WndMsg msg;
        msg.type = type;
        msg.windowId = menu_->windowId();
        msg.SetPayload(route);
        ASSERT_NE(WmPostMessage(&msg), 0);
        Pump();
    }
    static Route* FailedRoute(int32_t status) {
        // A route with nothing in it but a status is enough here, since a failing result is judged
        // by its status.
        Route* r = CreateRoute(nullptr);
        r->status = status;
        return r;
    }
    // The worker answers from its own thread, but the pages handle messages on this one, so every
    // check pumps first. Callers must assert the result, because it is false when the wait runs
    // out.
    bool PumpUntil(const std::function<bool()>& done) {
        return WaitUntil([&] {
            Pump();
            return done();
        });
    }
    // An own route of two points over the card, stored and active.
    void StoreActiveOwnRoute() {
        // Two points make two legs: start to twoWayMid, then twoWayMid to twoWayB.
        OwnRouteEntry e;
        e.active = 1;
        e.start = gCard->PointOf(gCard->twoWayA);
        e.points[0].point = gCard->PointOf(gCard->twoWayMid);
        e.points[1].point = gCard->PointOf(gCard->twoWayB);
        e.pointCount = 2;
        const int index = own_->list()->Add(e, false);
        // The entry is active in the list but not yet loaded into own_. Either the menu does that
        // on resuming or the test calls LoadFirstActive().
        own_->list()->SetActive(index, 1, 1);
    }

    // The guiding flag of the last route in the save file; -1 when none
    // was saved.
    int StoredRouteActive() {
        // A fresh LastRoute reads from the store, so this shows what was really saved and not the
        // record in memory that last_ points to.
        LastRoute stored(&store_);
        return stored.Load() ? stored.record().routeActive : -1;
    }
    RouteProgressPage* TopProgress() { return dynamic_cast<RouteProgressPage*>(GetTopPage()); }
    int CountProgressPages() {
        int n = 0;
        // Looks through the whole page stack, so a progress page left behind under a message box
        // is counted too.
        for (int i = 0; i < GetPageCount(); ++i) n += dynamic_cast<RouteProgressPage*>(GetPageAt(i)) != nullptr;
        return n;
    }
    // Keeps the lines that begin with "route "; rfind from position 0 is a prefix test.
    std::vector<std::string> RouteReports() {
        std::vector<std::string> out;
        for (const std::string& l : reports_)
            if (l.rfind("route ", 0) == 0) out.push_back(l);
        return out;
    }

    // Members are destroyed in reverse order, so lastRoute_, which holds a pointer to store_, goes
    // before it. Keep the store above its users.
    TempDir root_;
    UserDataStore store_;
    SharedState state_;
    NoFixes fixes_;
    std::unique_ptr<WatchedEngine> engine_;
    std::unique_ptr<RouteWorker> worker_;
    std::unique_ptr<RoutePlan> plan_;
    std::unique_ptr<OwnRoute> own_;
    std::unique_ptr<RouteWorkerCalculator> calculator_;
    std::unique_ptr<LastRoute> lastRoute_;
    LastRouteRec* last_ = nullptr;
    std::vector<std::string> reports_;
    PageReportSink previousSink_;
    // Null unless a test sets it, and the menu then works without settings.
    Settings* settings_ = nullptr;
    MainMenuPage* menu_ = nullptr;
    bool menuDestroyed_ = false;
};

TEST_F(MainMenuRoutes, TheLastRouteRequestHasOneCandidatePerTravelDirectionOfItsEnds) {
    MakeEngine(false);
    MakeWorker(false);
    struct Case {
        const char* name;
        LinkRef origin;
        std::vector<uint16_t> directions;
    };
    const LinkRef one = gCard->oneWay;
    const LinkRef two = gCard->twoWayA;
    const std::vector<Case> cases = {
        {"one-way", one, {gCard->oneWayDirection}},
        {"two-way", two, {kDirStartToEnd, kDirEndToStart}},
    };
    last_->viaLinks = {gCard->twoWayMid};
    // In the one-way case the excluded link is also the origin; the request is still built, with
    // the link in both places.
    last_->excludedLinks = {gCard->oneWay};
    // Three different numbers, so swapped fields would show: 2 must arrive as the route type, 3 as
    // the flagged link penalty and 4 as the class bit penalty.
    last_->routeOptions = {2, 3, 4};
    last_->avoidMask = 0x4000;
    last_->timeRestricted = 1;
    MakeMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        last_->startLink = c.origin;
        // The menu hands over a new request on each call, and the pointer frees it at the end of
        // the round.
        RouteRequestPtr rq(menu_->BuildLastRouteRequest());
        ASSERT_TRUE(rq);
        ASSERT_EQ(rq->waypointCount(), 3);  // origin, the via, destination
        const Waypoint& origin = rq->waypoints.front();
        ASSERT_EQ(origin.candidates.size(), c.directions.size());
        // Both candidates name the same link and differ in direction alone. Each carries the full
        // 50; the value isn't divided between them.
        for (size_t k = 0; k < c.directions.size(); ++k) {
            EXPECT_EQ(origin.candidates[k].index(), c.origin.index());
            EXPECT_EQ(origin.candidates[k].column, c.origin.column);
            EXPECT_EQ(origin.candidates[k].direction(), c.directions[k]);
            EXPECT_EQ(origin.values[k], 50);
        }
        // The destination's weight is the stored destination mode.
        const Waypoint& dest = rq->waypoints.back();
        ASSERT_EQ(dest.candidates.size(), 2u);
        EXPECT_EQ(dest.candidates[0].index(), gCard->twoWayB.index());
        EXPECT_EQ(dest.values[0], 50);
        EXPECT_EQ(rq->waypoints[1].candidates.front().index(), gCard->twoWayMid.index());
        ASSERT_EQ(rq->excludedLinks.size(), 1u);
        EXPECT_EQ(rq->routeType, 2);
        EXPECT_EQ(rq->flaggedLinkPenalty, 3);
        EXPECT_EQ(rq->classBit0Penalty, 4);
        EXPECT_EQ(rq->refusedFerryBits, 0x4000);
        EXPECT_EQ(rq->useTimeRestrictions, 1);
        // No vehicle profile outside vehicle mode; the map's format.
        EXPECT_EQ(rq->vehicleProfile.classCode, kNoVehicleClass);
        EXPECT_EQ(rq->vehicleProfile.format, gCard->header->mapType());
    }
    // A second value shows that the weight follows the record and isn't a fixed 50.
    last_->destCode = 7;
    RouteRequestPtr rq(menu_->BuildLastRouteRequest());
    ASSERT_TRUE(rq);
    EXPECT_EQ(rq->waypoints.back().values[0], 7);
}

TEST_F(MainMenuRoutes, ALinkOffTheMapGivesNoRequestAndText6) {
    MakeEngine(false);
    MakeWorker(false);
    MakeMenu();
    enum class End { kOrigin, kDestination, kVia };
    struct Case {
        const char* name;
        End end;
        LinkRef link;
    };
    LinkRef beyondCount = gCard->twoWayA;
    beyondCount.word = kLinkIndexMask;  // no tile holds that many links
    const std::vector<Case> cases = {
        {"origin tile missing", End::kOrigin, LinkRef{30000, 30000, 1}},
        {"origin index beyond the tile", End::kOrigin, beyondCount},
        {"destination tile missing", End::kDestination, LinkRef{-30000, 30000, 1}},
        {"via index beyond the tile", End::kVia, beyondCount},
        {"via tile missing", End::kVia, LinkRef{30000, -30000, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ends and the via list are set afresh in every round, so exactly one link is bad and
        // the case before leaves nothing behind.
        last_->startLink = c.end == End::kOrigin ? c.link : gCard->twoWayA;
        last_->destLink = c.end == End::kDestination ? c.link : gCard->twoWayB;
        // A good via comes first, so the bad one is found only if the check goes on past the first
        // entry.
        last_->viaLinks = {gCard->twoWayMid};
        if (c.end == End::kVia) last_->viaLinks.push_back(c.link);
        // The builder is tried alone first, then through the menu's own action, which must turn
        // the null into the box without opening a progress page or asking the worker.
        EXPECT_EQ(menu_->BuildLastRouteRequest(), nullptr);
        menu_->RouteToLastDestination();
        Pump();
        EXPECT_EQ(TopBoxText(), u"m6");
        EXPECT_EQ(CountProgressPages(), 0);
        EXPECT_EQ(worker_->GetPendingKind(), 0);
        auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
        ASSERT_NE(box, nullptr);
        box->Close(1);
        Pump();
        EXPECT_TRUE(menu_->IsShown());
    }
}

TEST_F(MainMenuRoutes, StoppingTheRouteClearsTheGuidingFlagAndStoresTheActivePlan) {
    MakeEngine(false);
    MakeWorker(false);
    gAppRecord.features.resumeRoute = 1;
    last_->routeActive = 1;
    PlanEntry e;
    e.start = gCard->PointOf(gCard->twoWayA);
    e.stops[e.stopCount++].point = gCard->PointOf(gCard->twoWayB);
    plan_->list()->Add(e, false);
    // The plan is active in slot 0 of the list and is then loaded from the same index. Stopping
    // has to bring both into line: the loaded entry goes and the listed one becomes inactive.
    plan_->list()->SetActive(0, 1, 1);
    e.active = 1;
    plan_->LoadEntry(0, e);
    // With a route in the engine the menu asks whether to stop (m9); without one the same call
    // resumes, as the tests below do.
    engine_->pretendRoute = true;
    MakeMenu();

    menu_->StopOrResumeRoute();
    Pump();
    EXPECT_FALSE(menu_->IsShown());
    EXPECT_EQ(TopBoxText(), u"m9");
    // "No" (the second button) leaves everything as it was.
    dynamic_cast<MessageBoxPage*>(GetTopPage())->Close(1);
    Pump();
    EXPECT_TRUE(menu_->IsShown());
    EXPECT_EQ(engine_->clears, 0);
    // -1 and not 0: after "No" nothing was written at all.
    EXPECT_EQ(StoredRouteActive(), -1);

    menu_->StopOrResumeRoute();
    Pump();
    dynamic_cast<MessageBoxPage*>(GetTopPage())->Close(0);
    Pump();
    EXPECT_TRUE(menu_->IsShown());
    EXPECT_EQ(engine_->clears, 1);
    // The flag is checked twice, in the record in memory and in the save file, since clearing one
    // doesn't prove the other.
    EXPECT_EQ(last_->routeActive, 0);
    EXPECT_EQ(StoredRouteActive(), 0);
    // The plan went back among the recent plans, inactive.
    EXPECT_EQ(plan_->entry(), nullptr);
    ASSERT_NE(plan_->list()->GetPlan(0), nullptr);
    EXPECT_EQ(plan_->list()->GetPlan(0)->active, 0);
}

TEST_F(MainMenuRoutes, TheLastRouteResumesThroughTheRouteWorkerAndGuides) {
    MakeEngine(true);
    MakeWorker(true);
    gAppRecord.features.resumeRoute = 1;
    MakeMenu();
    menu_->StopOrResumeRoute();
    // The progress page stands for the calculation, named after the route's
    // ends; its first paint handed the request over.
    RouteProgressPage* progress = TopProgress();
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(menu_->IsShown());
    EXPECT_EQ(progress->nameText(), u"Start Road");
    EXPECT_EQ(std::u16string(progress->GetStreetText(), static_cast<size_t>(progress->GetStreetLength())),
              u"Goal Street");
    // On success the menu closes itself, so menu_ is null from here on and the checks go through
    // the engine, the reports and the store.
    ASSERT_TRUE(PumpUntil([&] { return menuDestroyed_; }));
    EXPECT_EQ(CountProgressPages(), 0);
    ASSERT_EQ(RouteReports().size(), 1u);
    EXPECT_EQ(RouteReports()[0].rfind("route page=MainMenuPage status=0 ", 0), 0u) << RouteReports()[0];
    // The side is the roadSide of 1 that SetUp put in the last route.
    EXPECT_NE(RouteReports()[0].find(" side=1"), std::string::npos) << RouteReports()[0];
    EXPECT_TRUE(engine_->HasRoute());
    EXPECT_EQ(engine_->installs, 1);
    EXPECT_EQ(engine_->starts, 1);
    ASSERT_FALSE(engine_->lastLinks.empty());
    EXPECT_EQ(engine_->lastLinks.back().index(), gCard->twoWayB.index());
    // Guidance comes up some time after the start call, so its state is waited for and not read
    // once.
    EXPECT_TRUE(WaitUntil([&] { return engine_->IsGuiding(); }));
    EXPECT_EQ(last_->routeActive, 1);
    EXPECT_EQ(StoredRouteActive(), 1);
    // Stopped here so that guidance doesn't run on while TearDown takes the fixture apart.
    engine_->StopGuidance();
}

// The engine answers 0 while another thread holds its route: the route
// is still the menu's, and no guidance starts.
TEST_F(MainMenuRoutes, ARouteTheEngineRefusesIsFreedAndReportedAsFailed) {
    MakeEngine(false);
    MakeWorker(true);
    gAppRecord.features.resumeRoute = 1;
    engine_->refuse = true;
    MakeMenu();
    menu_->StopOrResumeRoute();
    // A refused route still counts as an install attempt, which makes the counter a sign that the
    // result has arrived.
    ASSERT_TRUE(PumpUntil([&] { return engine_->installs == 1; }));
    EXPECT_FALSE(menuDestroyed_);
    EXPECT_EQ(TopBoxText(), u"m8");
    EXPECT_EQ(CountProgressPages(), 0);
    EXPECT_EQ(engine_->starts, 0);
    // The guiding flag must not be saved for a route that was never driven, or it would be taken
    // as active later.
    EXPECT_EQ(StoredRouteActive(), -1);
    dynamic_cast<MessageBoxPage*>(GetTopPage())->Close(1);
    Pump();
    EXPECT_TRUE(menu_->IsShown());
}

// In vehicle mode with no stored profile and the profile lock on, a
// resumption asks the PIN, then the dimensions, then the summary; the
// close button on any of them brings the menu back.
TEST_F(MainMenuRoutes, VehicleModeAsksThePinAndTheProfileBeforeResuming) {
    MakeEngine(false);
    MakeWorker(false);
    // Vehicle mode needs setting in two places here, the feature flag and the profile switch in
    // the shared state.
    gAppRecord.features.truck = 1;
    state_.vehicleProfileSwitch = 1;
    auto top = [] { return GetTopPage(); };
    // Gives an empty string for any other page, so an unexpected page fails the comparison and
    // doesn't crash the test.
    auto className = [&]() -> std::string {
        if (auto* p = dynamic_cast<PlaceholderPage*>(top())) return p->className();
        if (dynamic_cast<PinKeypadPage*>(top()) != nullptr) return "PinKeypadPage";
        return "";
    };
    auto close = [&](bool byUser) {
        Page* p = top();
        // Set before Destroy, because the menu learns of the choice when the page goes: true is
        // the close button, false means the page was completed and the next step follows.
        p->closedByUser = byUser;
        p->Destroy();
        Pump();
    };
    // The lock on (settings main byte 48, as the menu reads it).
    Settings settings{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    settings.SetDefaults();
    settings.SetProfileLockOn(1);
    settings_ = &settings;
    MakeMenu();
    menu_->StopOrResumeRoute();
    Pump();
    EXPECT_EQ(className(), "PinKeypadPage");
    close(true);
    EXPECT_TRUE(menu_->IsShown());

    menu_->StopOrResumeRoute();
    Pump();
    close(false);  // accepted
    EXPECT_EQ(className(), "VehicleDimsPage");
    close(false);
    EXPECT_EQ(className(), "VehicleSummaryPage");
    // Still no profile stored: back to the menu, no route asked.
    close(false);
    EXPECT_TRUE(menu_->IsShown());
    EXPECT_EQ(worker_->GetPendingKind(), 0);
    // The menu holds a pointer to the settings object local to this test, so it has to go before
    // the body ends; TearDown would come too late.
    menu_->Destroy();
    Pump();
    settings_ = nullptr;
}

TEST_F(MainMenuRoutes, RouteInformationOpensThePageOfWhatIsBeingDriven) {
    MakeEngine(false);
    MakeWorker(false);
    std::vector<MenuPageRequest> opened;
    for (const char* target : {"ItineraryPage", "RouteSummaryPage", "DestConfirmPage"}) {
        // The makers write into a local vector, so they must be reset before it goes out of scope.
        // The placeholder stands in for the real page and can be closed like it.
        SetMenuPageMaker(target, [&opened](const MenuPageRequest& r) -> Page* {
            opened.push_back(r);
            return new PlaceholderPage(r.target, r.target);
        });
    }
    last_->roadNameId = 77;
    // Length 2 with the digits '1' and '1' must reach the page as the string "11".
    last_->houseNumberLen = 2;
    last_->houseNumber = {'1', '1'};
    MakeMenu();
    auto openAndClose = [&] {
        menu_->OpenRouteInfo();
        Pump();
        EXPECT_FALSE(menu_->IsShown());
        GetTopPage()->Destroy();
        Pump();
        EXPECT_TRUE(menu_->IsShown());
    };
    // Neither plan nor own route: the last route's destination.
    openAndClose();
    // An own route active.
    StoreActiveOwnRoute();
    ASSERT_TRUE(own_->LoadFirstActive());
    openAndClose();
    // A plan active comes first.
    PlanEntry e;
    e.active = 1;
    e.stops[e.stopCount++].point = gCard->PointOf(gCard->twoWayB);
    // The own route stays loaded, so this round has both and shows which one wins.
    plan_->LoadEntry(0, e);
    openAndClose();
    ResetMenuPageMakers();

    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].target, "DestConfirmPage");
    // The last route shown again, never remembered a second time.
    const auto* args = std::any_cast<DestConfirmArgs>(&opened[0].data);
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(args->remember, 0);
    const MapPoint dest = gCard->PointOf(gCard->twoWayB);
    EXPECT_EQ(args->destPosition.x, dest.x);
    EXPECT_EQ(args->destPosition.y, dest.y);
    EXPECT_EQ(args->roadSide, last_->roadSide);
    EXPECT_EQ(args->destName, u"Goal Street");
    EXPECT_EQ(args->startName, u"Start Road");
    EXPECT_EQ(args->houseNumber, "11");
    EXPECT_EQ(args->roadNameId, 77);
    EXPECT_EQ(opened[1].target, "RouteSummaryPage");
    EXPECT_EQ(opened[1].argCount, 1);
    EXPECT_EQ(opened[1].args[0], -1);
    EXPECT_EQ(opened[2].target, "ItineraryPage");
}

TEST_F(MainMenuRoutes, AnOwnRouteIsPlannedLegByLegAndInstalled) {
    MakeEngine(false);
    MakeWorker(true);
    StoreActiveOwnRoute();
    MakeMenu();
    menu_->StopOrResumeRoute();
    EXPECT_FALSE(menu_->IsShown());
    // The menu stays hidden while legs are being calculated, so its return marks the end of the
    // whole chain and not just of the first leg.
    ASSERT_TRUE(PumpUntil([&] { return menu_->IsShown(); }));
    // Both legs came back; the engine has the first, the own route keeps
    // the second for the point ahead, and stays active.
    EXPECT_EQ(own_->legsPlanned(), 2);
    EXPECT_EQ(engine_->installs, 1);
    // Unlike the last route, which is both installed and started, an own route is only installed
    // here.
    EXPECT_EQ(engine_->starts, 0);
    EXPECT_EQ(engine_->lastFurther, 1);
    EXPECT_TRUE(engine_->HasRoute());
    ASSERT_FALSE(engine_->lastLinks.empty());
    EXPECT_EQ(engine_->lastLinks.back().index(), own_->stopLink(0).index());
    EXPECT_NE(own_->LegRoute(1), nullptr);
    ASSERT_NE(own_->entry(), nullptr);
    EXPECT_EQ(own_->entry()->active, 1);
    EXPECT_EQ(own_->list()->GetRoute(0)->active, 1);
}

TEST_F(MainMenuRoutes, AnOwnRouteResumesAtItsFirstPointNotReached) {
    MakeEngine(false);
    MakeWorker(true);
    StoreActiveOwnRoute();
    // The first point of the stored route is marked as reached before the menu loads it, so
    // planning has to begin with the second leg.
    own_->list()->SetPointState(0, 0, kStopReached, 1);
    MakeMenu();
    menu_->StopOrResumeRoute();
    ASSERT_TRUE(PumpUntil([&] { return menu_->IsShown(); }));
    // One leg was asked for: to the second point, which the engine guides to.
    EXPECT_EQ(own_->currentLeg(), 1);
    // The count includes the leg that was skipped: starting at leg 1 and planning one gives 2.
    EXPECT_EQ(own_->legsPlanned(), 2);
    EXPECT_EQ(engine_->installs, 1);
    ASSERT_FALSE(engine_->lastLinks.empty());
    EXPECT_EQ(engine_->lastLinks.back().index(), gCard->twoWayB.index());
}

TEST_F(MainMenuRoutes, AFailingOwnRouteLegDeactivatesTheOwnRoute) {
    MakeEngine(false);
    MakeWorker(false);
    StoreActiveOwnRoute();
    MakeMenu();
    menu_->StopOrResumeRoute();
    // The worker isn't started, so the leg request stays pending and the test supplies the answer.
    EXPECT_EQ(worker_->GetPendingKind(), 1);
    EXPECT_FALSE(menu_->IsShown());
    Post(kMsgOwnRouteLegCalculated, FailedRoute(kRouteNoRoute));
    EXPECT_TRUE(menu_->IsShown());
    EXPECT_EQ(own_->entry(), nullptr);
    // The stored route is kept in the list and only loses its active mark.
    EXPECT_EQ(own_->list()->GetRoute(0)->active, 0);
    EXPECT_EQ(engine_->installs, 0);
}

// The first leg came back, the second failed: the first leg's route,
// which the engine never got, goes with the own route (no leak).
TEST_F(MainMenuRoutes, ASecondLegFailingFreesTheFirstLegsRoute) {
    MakeEngine(false);
    MakeWorker(false);
    StoreActiveOwnRoute();
    MakeMenu();
    menu_->StopOrResumeRoute();
    Route* first = CreateRoute(nullptr);
    first->status = 0;
    Post(kMsgOwnRouteLegCalculated, first);
    // One good leg isn't enough to come back: the menu stays hidden until the second leg has its
    // answer.
    ASSERT_FALSE(menu_->IsShown());
    // The own route holds this very object, not a copy. Don't use first after the next Post, which
    // releases it.
    EXPECT_EQ(own_->LegRoute(0), first);
    Post(kMsgOwnRouteLegCalculated, FailedRoute(kRouteNoRoute));
    EXPECT_TRUE(menu_->IsShown());
    EXPECT_EQ(own_->entry(), nullptr);
    EXPECT_EQ(engine_->installs, 0);
}

TEST_F(MainMenuRoutes, AFailedRouteResultShowsItsBox) {
    struct Case {
        const char* name;
        int32_t status;
        bool vehicleMode;
        const char16_t* text;
    };
    // Cancelling gives m7 in either mode. Vehicle mode matters for a missing route, where it turns
    // m8 into m40; a full heap shares m8 with the plain failure.
    const std::vector<Case> cases = {
        {"cancelled", kRouteCancelled, false, u"m7"},
        {"cancelled in vehicle mode", kRouteCancelled, true, u"m7"},
        {"no route in vehicle mode", kRouteNoRoute, true, u"m40"},
        {"no route", kRouteNoRoute, false, u"m8"},
        {"heap full", kRouteHeapFull, false, u"m8"},
    };
    MakeEngine(false);
    MakeWorker(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gAppRecord.features.truck = c.vehicleMode ? 1 : 0;
        state_.vehicleProfileSwitch = c.vehicleMode ? 1 : 0;
        // Every case gets a new menu, made after the mode is set, while the engine and the worker
        // are kept, so the install count must stay 0 over all cases.
        MakeMenu();
        reports_.clear();
        menu_->RouteToLastDestination();
        Pump();
        ASSERT_NE(TopProgress(), nullptr);
        ASSERT_EQ(worker_->GetPendingKind(), 1);
        Post(kMsgRouteCalculated, FailedRoute(c.status));
        EXPECT_EQ(TopBoxText(), c.text);
        EXPECT_EQ(CountProgressPages(), 0);
        ASSERT_EQ(RouteReports().size(), 1u);
        // The space after the number closes the prefix, so a status of 1 wouldn't match a report
        // of 12.
        EXPECT_EQ(RouteReports()[0].rfind("route page=MainMenuPage status=" + std::to_string(c.status) + " ", 0),
                  0u)
            << RouteReports()[0];
        EXPECT_EQ(engine_->installs, 0);
        EXPECT_FALSE(menuDestroyed_);
        dynamic_cast<MessageBoxPage*>(GetTopPage())->Close(1);
        Pump();
        EXPECT_TRUE(menu_->IsShown());
        menu_->Destroy();
        Pump();
        // Destroying the menu on purpose set the flag through the hook; the next round needs it
        // false to tell that the menu outlived the failure.
        menuDestroyed_ = false;
    }
}

}  // namespace menuroutes
}  // namespace
}  // namespace nav::test
