// The plan editor's calculation on the real user-interface loop over a
// small grid card, with the plan object and its stored list on save files:
// one table of scripted worker answers and driver answers (one leg per
// stop, the restriction, flagged-road and road-kind questions and the new
// passes they start, cancel, every failure message, question 2, the engine
// refusing), what accepting leaves in the engine, the plan object and the
// stored list, an editor that goes half-way, and the real route worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../core/userdata/store_fixture.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/restriction_checks.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_worker.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/route/itinerary_page.h"
#include "nav/screens/route/route_plan_pages.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/test/route_card.h"
#include "nav/test/wait.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "scripted_route_worker.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace plancalc {

constexpr uint16_t kPcFwd = kDirStartToEnd;

struct PlanCalcCard : LimitedGridCard {
    PlanCalcCard() : LimitedGridCard(5) {}
    // Along the bottom row through the limited link.
    std::vector<LinkRef> LimitedLinks() const { return BottomLinks(); }
};

PlanCalcCard* gPlanCalcCard = nullptr;

// The scripted worker noting each request's avoidance fields.
class PlanCalcWorker final : public ScriptedRouteWorker {
public:
    explicit PlanCalcWorker(RouteTrace* trace)
        : ScriptedRouteWorker([trace](const RouteRequest& rq) {
              char line[64];
              std::snprintf(line, sizeof line, "request mask=0x%X time=%d", static_cast<unsigned>(rq.refusedFerryBits),
                            rq.useTimeRestrictions);
              trace->Add(line);
          }) {}

    // Posts the answer to the request in hand. On success two links of 150 m
    // from the request's first candidates, or (restricted) the bottom row
    // through the limited link for a 4 m truck.
    bool Answer(int32_t status, bool restricted = false, uint8_t flagged = 0, uint16_t ferry = 0) {
        Route* r = TakeRoute(status);
        if (r == nullptr) return false;
        if (restricted) {
            r->request->vehicleProfile.format = 1;
            r->request->vehicleProfile.classCode = 0;
            r->request->vehicleProfile.limits = {1000, 1200, 0, 400, 250};
            r->request->costMode = 5;
        }
        if (status == 0) {
            if (restricted) {
                r->links = gPlanCalcCard->LimitedLinks();
            } else {
                r->links = {r->request->waypoints.front().candidates.front(),
                            r->request->waypoints.back().candidates.front()};
            }
            r->instructions.resize(r->links.size());
            for (RouteInstruction& in : r->instructions) in.length = 150;
            r->waypointLinkIndex = {0, r->linkCount() - 1};
            r->travelTime = 60;
        }
        r->restrictionFlag = restricted ? 1 : 0;
        r->featureFlag = flagged;
        r->ferryMask = ferry;
        return Post(r);
    }
};

// The engine as it is, noting each install, or refusing it.
class PlanCalcEngine final : public NaviEngine {
public:
    explicit PlanCalcEngine(RouteTrace* trace) : trace_(trace) {}
    int SetRoute(Route* route, bool start, int selector, uint8_t side, uint8_t further, bool arrival,
                 bool startPrompt) override {
        trace_->Add("install start=" + std::to_string(start) + " vehicle=" + std::to_string(selector) +
                    " side=" + std::to_string(side) + " further=" + std::to_string(further));
        if (refuse) return 0;
        ++installs;
        lastLinks = route != nullptr ? route->links : std::vector<LinkRef>{};
        return NaviEngine::SetRoute(route, start, selector, side, further, arrival, startPrompt);
    }
    bool refuse = false;
    int installs = 0;
    std::vector<LinkRef> lastLinks;

private:
    RouteTrace* trace_;
};

class RoutePlanCalcTest : public ToolkitFixture {
protected:
    static void SetUpTestSuite() {
        if (gPlanCalcCard == nullptr) gPlanCalcCard = new PlanCalcCard;
    }

    void SetUp() override {
        ASSERT_TRUE(gPlanCalcCard != nullptr && gPlanCalcCard->ok);
        SetUpScreen(800, 480);
        RegisterRoutePayloads(*mgr_);
        previousSink_ = SetPageReportSink([this](std::string_view line) {
            reports_.emplace_back(line);
            std::string e(line);
            if (e.rfind("plan ", 0) != 0) return;
            e = e.substr(5);
            // The sums are checked on their own: the status stands for them.
            if (e.rfind("leg=", 0) == 0) e = e.substr(0, e.find(" length_m="));
            if (e.rfind("accepted", 0) == 0) e = e.substr(0, e.find(" length_m="));
            trace_.Add(e);
        });
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        std::filesystem::create_directories(root_.path() / "save");
        for (const char* f : {"ext", "bext"})
            std::ofstream(root_.path() / "save" / f, std::ios::binary) << std::string(2 * kRecordBytes, '\xFF');
        ASSERT_TRUE(store_.Open(kExtPath, kBextPath));
        ASSERT_EQ(view_.Open(&gPlanCalcCard->card.db()), 0);
        env_.store = &store_;
        env_.view = &view_;
        env_.state = &state_;
        plan_ = std::make_unique<RoutePlan>(gPlanCalcCard->tables.get(), kRouteTimeScale);
        plan_->Init(env_);
        own_ = std::make_unique<OwnRoute>(gPlanCalcCard->tables.get(), kRouteTimeScale);
        own_->Init(env_);
        UseWorker(&scripted_);
    }
    void TearDown() override {
        editor_ = nullptr;
        ToolkitFixture::TearDown();
        SetRoutePageServices(RoutePageServices{});
        SetPageReportSink(previousSink_);
        engine_.ClearRoute();
        own_.reset();
        plan_.reset();
        realWorker_.reset();
        platform::DeviceFs::ClearRoot();
    }

    void UseWorker(RouteCalculator* worker) {
        RoutePageServices s;
        s.worker = worker;
        s.engine = &engine_;
        s.db = &gPlanCalcCard->card.db();
        s.state = &state_;
        s.costTables = gPlanCalcCard->tables.get();
        s.plan = plan_.get();
        s.ownRoute = own_.get();
        s.store = &store_;
        SetRoutePageServices(s);
    }

    MapPoint Middle(int link) { return GetLinkMidpoint(view_, gPlanCalcCard->grid.g.Ref(link, kPcFwd)); }

    // A stored plan from the middle of the first bottom link to n stops on
    // the middles of other links; stop 0 lies on the left (road side 2).
    PlanEntry MakePlan(int stops, bool unreachable = false) {
        const Grid& g = gPlanCalcCard->grid;
        const int links[] = {g.East(2, 0), g.East(3, 1), g.North(1, 0), g.East(3, 0)};
        PlanEntry e;
        e.start = Middle(g.East(0, 0));
        for (int k = 0; k < stops; ++k) {
            PlanStop& s = e.stops[static_cast<size_t>(k)];
            s.point = Middle(links[k % 4]);
            s.extra = k == 0 ? 2 : 3;
        }
        if (unreachable) e.stops[static_cast<size_t>(stops - 1)].point = MapPoint{9000000, 9000000};
        e.stopCount = static_cast<uint8_t>(stops);
        SetShortName(&e.name, u"Trip", 4, 0);
        return e;
    }

    int StorePlan(const PlanEntry& e) {
        plan_->list()->Add(e, true);
        EXPECT_TRUE(plan_->list()->Save());
        return plan_->list()->count() - 1;
    }

    RoutePlanPage* OpenEditor(int index) {
        editor_ = new RoutePlanPage(nullptr, 1, index);
        editor_->Show();
        Pump();
        basePages_ = GetPageCount();
        trace_.events.clear();
        reports_.clear();
        return editor_;
    }

    // The stored list as a fresh start of the program reads it.
    PlanEntry StoredPlan(int index) {
        RecentPlanList fresh(&store_);
        EXPECT_TRUE(fresh.Load());
        const PlanEntry* e = fresh.GetPlan(index);
        return e != nullptr ? *e : PlanEntry{};
    }

    bool PumpUntil(const std::function<bool()>& done) {
        return WaitUntil([&] {
            Pump();
            return done();
        });
    }

    RouteTrace trace_;
    std::vector<std::string> reports_;
    PageReportSink previousSink_;
    TempDir root_;
    UserDataStore store_;
    RoadView view_;
    PlanEnvironment env_;
    SharedState state_;
    PlanCalcWorker scripted_{&trace_};
    std::unique_ptr<RouteWorker> realWorker_;
    PlanCalcEngine engine_{&trace_};
    std::unique_ptr<RoutePlan> plan_;
    std::unique_ptr<OwnRoute> own_;
    RoutePlanPage* editor_ = nullptr;
    int basePages_ = 0;
};

// One step of a row: a worker answer, or an answer to the box on top.
struct PcStep {
    enum Kind { kAnswer, kCancel, kYes, kNo, kClose, kPick } kind;
    int32_t status = 0;
    bool restricted = false;
    uint8_t flagged = 0;
    uint16_t ferry = 0;
    int32_t pick = 0;
};
PcStep Ok(uint16_t ferry = 0) { return {PcStep::kAnswer, 0, false, 0, ferry, 0}; }
PcStep OkRestricted(uint16_t ferry = 0) { return {PcStep::kAnswer, 0, true, 0, ferry, 0}; }
PcStep OkFlagged(uint16_t ferry = 0) { return {PcStep::kAnswer, 0, false, 1, ferry, 0}; }
PcStep NoRoute() { return {PcStep::kAnswer, kRouteNoRoute}; }
// The grid's stops have other links within reach: a leg without a route is
// asked once more over them (a second request) before it fails.
const char* const kWide = "request mask=0x0 time=0";
PcStep CancelLeg() { return {PcStep::kCancel}; }
PcStep Yes() { return {PcStep::kYes}; }
PcStep No() { return {PcStep::kNo}; }
PcStep Close() { return {PcStep::kClose}; }
PcStep Pick(int32_t button) { return {PcStep::kPick, 0, false, 0, 0, button}; }

// What the attempt leaves behind.
struct PcEnd {
    bool itinerary = false;        // accepted: the itinerary is open over the hidden editor
    uint16_t avoidMask = 0;        // the editor's
    bool restrictionAsked = false;
    bool avoidRestricted = false;
    bool avoidFlagged = false;
    std::array<uint8_t, 3> copyOptions{};  // the editor's copy: option E, avoid-restricted, avoid-flagged
    uint16_t copyWord = 0;
};

const char* const kReq = "request mask=0x0 time=0";

TEST_F(RoutePlanCalcTest, EveryAnswerOfTheWorkerAndTheDriverLeadsWhereItShould) {
    struct Row {
        const char* name;
        int stops;
        bool vehicle;
        bool refuse;
        bool unreachable;
        std::vector<PcStep> steps;
        std::vector<std::string> trace;
        PcEnd end;
    };
    const std::string installCar = "install start=0 vehicle=0 side=2 further=1";
    const std::string installTruck = "install start=0 vehicle=1 side=2 further=1";
    const std::vector<Row> rows = {
        {"one stop: one leg, then the itinerary", 1, false, false, false, {Ok()},
         {kReq, "leg=0 status=0", installCar, "accepted legs=1"}, {true}},
        {"three stops: one leg after the other", 3, false, false, false, {Ok(), Ok(), Ok()},
         {kReq, "leg=0 status=0", kReq, "leg=1 status=0", kReq, "leg=2 status=0", installCar, "accepted legs=3"},
         {true}},
        {"restricted and flagged legs: 56, then 55, then the itinerary", 2, true, false, false,
         {OkRestricted(), OkFlagged(), No(), No()},
         {kReq, "leg=0 status=0", kReq, "leg=1 status=0", "question=56 answer=0", "question=55 answer=0",
          installTruck, "accepted legs=2"},
         {true, 0, true}},
        {"road kinds met as well: the choice box after 55", 2, true, false, false,
         {OkRestricted(0x8000), OkFlagged(), No(), No(), Pick(1)},
         {kReq, "leg=0 status=0", kReq, "leg=1 status=0", "question=56 answer=0", "question=55 answer=0",
          "choice=0x8000 answer=0x0", installTruck, "accepted legs=2"},
         {true, 0, true}},
        {"restricted outside vehicle mode: no question", 1, false, false, false, {OkRestricted()},
         {kReq, "leg=0 status=0", installCar, "accepted legs=1"}, {true}},
        {"56 yes: a new pass with the restrictions in force", 1, true, false, false, {OkRestricted(), Yes(), Ok()},
         {kReq, "leg=0 status=0", "question=56 answer=1", "request mask=0x0 time=1", "leg=0 status=0", installTruck,
          "accepted legs=1"},
         {true, 0, true, true, false, {0, 1, 0}}},
        {"55 yes: a new pass avoiding flagged roads, asked once", 2, false, false, false,
         {OkFlagged(), Ok(), Yes(), OkFlagged(), Ok()},
         {kReq, "leg=0 status=0", kReq, "leg=1 status=0", "question=55 answer=1", kReq, "leg=0 status=0", kReq,
          "leg=1 status=0", installCar, "accepted legs=2"},
         {true, 0, false, false, true, {0, 0, 1}}},
        {"55 yes over a road kind: the new pass offers only what it met", 1, false, false, false,
         {OkFlagged(0x4000), Yes(), Ok()},
         {kReq, "leg=0 status=0", "question=55 answer=1", kReq, "leg=0 status=0", installCar, "accepted legs=1"},
         {true, 0, false, false, true, {0, 0, 1}}},
        {"0x4000 after 0x8000 gives 0xC000 and a new pass", 1, false, false, false,
         {Ok(0x8000), Pick(0), Ok(0x4000), Pick(0), Ok()},
         {kReq, "leg=0 status=0", "choice=0x8000 answer=0x8000", "request mask=0x8000 time=0", "leg=0 status=0",
          "choice=0x4000 answer=0x4000", "request mask=0xC000 time=0", "leg=0 status=0", installCar,
          "accepted legs=1"},
         {true, 0xC000, false, false, false, {}, 0xC000}},
        {"both road kinds over two legs: one box of 0xC000", 2, false, false, false, {Ok(0x4000), Ok(0x8000), Pick(3)},
         {kReq, "leg=0 status=0", kReq, "leg=1 status=0", "choice=0xC000 answer=0x0", installCar, "accepted legs=2"},
         {true}},
        {"a cancel: message 7 and the editor", 2, false, false, false, {Ok(), CancelLeg(), Close()},
         {kReq, "leg=0 status=0", kReq, "leg=1 status=-203", "message=7"}, {}},
        {"no route: message 8", 1, false, false, false, {NoRoute(), NoRoute(), Close()},
         {kReq, kWide, "leg=0 status=-201", "message=8"}, {}},
        {"no route in vehicle mode: message 40", 1, true, false, false, {NoRoute(), NoRoute(), Close()},
         {kReq, kWide, "leg=0 status=-201", "message=40"}, {}},
        {"no route under an avoidance: message 46", 1, false, false, false,
         {Ok(0x4000), Pick(0), NoRoute(), NoRoute(), Close()},
         {kReq, "leg=0 status=0", "choice=0x4000 answer=0x4000", "request mask=0x4000 time=0",
          "request mask=0x4000 time=0", "leg=0 status=-201", "message=46"},
         {false, 0, false, false, false, {}, 0x4000}},
        {"no route with the restrictions in force: question 2, yes drops them", 1, true, false, false,
         {OkRestricted(), Yes(), NoRoute(), NoRoute(), Yes(), Ok()},
         {kReq, "leg=0 status=0", "question=56 answer=1", "request mask=0x0 time=1", "request mask=0x0 time=1",
          "leg=0 status=-201", "question=2 answer=1", kReq, "leg=0 status=0", installTruck, "accepted legs=1"},
         {true, 0, true}},
        {"question 2, no: the choices go and the editor shows", 1, true, false, false,
         {OkRestricted(), Yes(), Ok(0x4000), Pick(0), NoRoute(), NoRoute(), No()},
         {kReq, "leg=0 status=0", "question=56 answer=1", "request mask=0x0 time=1", "leg=0 status=0",
          "choice=0x4000 answer=0x4000", "request mask=0x4000 time=1", "request mask=0x4000 time=1",
          "leg=0 status=-201", "question=2 answer=0"},
         {false, 0, false, false, false, {}, 0x4000}},
        {"the engine refuses leg 0: message 8", 1, false, true, false, {Ok(), Close()},
         {kReq, "leg=0 status=0", installCar, "message=8"}, {}},
        {"a stop off every road: message 6", 2, false, false, true, {Close()}, {"message=6"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine_.ClearRoute();
        engine_.refuse = row.refuse;
        engine_.installs = 0;
        state_.vehicleProfileSwitch = row.vehicle ? 1 : 0;
        plan_->Reset();
        while (plan_->list()->count() > 0) plan_->list()->Remove(0);
        const int index = StorePlan(MakePlan(row.stops, row.unreachable));
        RoutePlanPage* editor = OpenEditor(index);
        editor->OnCalculateClicked();
        Pump();
        for (const PcStep& step : row.steps) {
            switch (step.kind) {
            case PcStep::kAnswer:
                ASSERT_TRUE(scripted_.Answer(step.status, step.restricted, step.flagged, step.ferry));
                break;
            case PcStep::kCancel:
                ASSERT_NE(editor->progressPage(), nullptr);
                editor->progressPage()->Cancel();
                ASSERT_EQ(scripted_.cancels, 1);
                scripted_.cancels = 0;
                ASSERT_TRUE(scripted_.Answer(kRouteCancelled));
                break;
            case PcStep::kYes:
            case PcStep::kNo:
            case PcStep::kClose: {
                auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
                ASSERT_NE(box, nullptr);
                EXPECT_FALSE(editor->IsShown());
                box->Close(step.kind == PcStep::kNo ? 1 : 0);
                break;
            }
            case PcStep::kPick: {
                auto* choice = dynamic_cast<ChoiceBoxPage*>(GetTopPage());
                ASSERT_NE(choice, nullptr);
                choice->OnAnswer(step.pick);
                break;
            }
            }
            Pump();
        }
        EXPECT_EQ(trace_.events, row.trace);
        EXPECT_EQ(editor->avoidMask(), row.end.avoidMask);
        EXPECT_EQ(editor->restrictionQuestionAsked(), row.end.restrictionAsked);
        EXPECT_EQ(editor->avoidRestrictedChosen(), row.end.avoidRestricted);
        EXPECT_EQ(editor->avoidFlaggedChosen(), row.end.avoidFlagged);
        EXPECT_EQ(editor->plan().options, row.end.copyOptions);
        EXPECT_EQ(editor->plan().optionWord, row.end.copyWord);
        // Nothing of the calculation is left but, when accepted, the
        // itinerary.
        EXPECT_EQ(editor->progressPage(), nullptr);
        EXPECT_FALSE(scripted_.pending());
        EXPECT_EQ(scripted_.cancels, 0);
        if (row.end.itinerary) {
            EXPECT_NE(dynamic_cast<ItineraryPage*>(GetTopPage()), nullptr);
            EXPECT_EQ(GetPageCount(), basePages_ + 1);
            EXPECT_FALSE(editor->IsShown());
            EXPECT_EQ(engine_.installs, 1);
        } else {
            EXPECT_FALSE(editor->calculating());
            EXPECT_EQ(GetPageCount(), basePages_);
            EXPECT_TRUE(editor->IsShown());
            EXPECT_EQ(engine_.installs, 0);
            // The attempt is over: nobody drives the plan.
            EXPECT_EQ(StoredPlan(index).active, 0);
        }
        editor->Destroy();
        Pump();
        scripted_.cancels = 0;
    }
}

// Accepting: leg 0 goes to the engine without guidance (no start, stop 0's
// road side, stop number 1), the plan becomes the one driven in the object
// and in the stored list (an earlier active plan and own route end), the
// list keeps the choices answered, and the itinerary's closing resets the
// attempt and shows the editor.
TEST_F(RoutePlanCalcTest, AcceptingInstallsLegZeroAndMarksThePlanDriven) {
    PlanEntry earlier = MakePlan(1);
    earlier.active = 1;
    StorePlan(earlier);
    const int index = StorePlan(MakePlan(2));
    OwnRouteEntry way;
    way.start = MakePlan(1).start;
    way.points[0].point = MakePlan(1).stops[0].point;
    way.pointCount = 1;
    const int ownIndex = own_->list()->Add(way, false);
    own_->list()->SetActive(ownIndex, 1, 1);
    way.active = 1;
    own_->LoadEntry(ownIndex, way);
    state_.vehicleProfileSwitch = 1;

    RoutePlanPage* editor = OpenEditor(index);
    editor->OnCalculateClicked();
    Pump();
    const uint16_t progressWindow = editor->progressPage()->windowId();
    EXPECT_EQ(editor->progressPage()->stopIndex(), 0);
    ASSERT_TRUE(scripted_.Answer(0, true));
    Pump();
    EXPECT_EQ(editor->progressPage()->windowId(), progressWindow);  // one page for every leg
    EXPECT_EQ(editor->progressPage()->stopIndex(), 1);
    ASSERT_TRUE(scripted_.Answer(0, false, 1, 0x8000));
    Pump();
    for (const PcStep& s : {No(), No()}) {
        auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
        ASSERT_NE(box, nullptr);
        box->Close(s.kind == PcStep::kNo ? 1 : 0);
        Pump();
    }
    auto* choice = dynamic_cast<ChoiceBoxPage*>(GetTopPage());
    ASSERT_NE(choice, nullptr);
    choice->OnAnswer(1);  // keep the route
    Pump();

    ASSERT_EQ(engine_.installs, 1);
    EXPECT_EQ(trace_.events.back(), "accepted legs=2");
    EXPECT_NE(std::find(trace_.events.begin(), trace_.events.end(), "install start=0 vehicle=1 side=2 further=1"),
              trace_.events.end());
    // Leg 0's route: from the start to stop 0.
    ASSERT_FALSE(engine_.lastLinks.empty());
    EXPECT_TRUE(LinkRefEqual(engine_.lastLinks.front(), gPlanCalcCard->LimitedLinks().front()));
    // The plan object drives this plan; leg 0 is the engine's, leg 1 the plan's.
    ASSERT_NE(plan_->entry(), nullptr);
    EXPECT_EQ(plan_->loadedIndex(), index);
    EXPECT_EQ(plan_->entry()->active, 1);
    EXPECT_EQ(plan_->LegRoute(0), nullptr);
    EXPECT_NE(plan_->LegRoute(1), nullptr);
    EXPECT_EQ(plan_->currentLeg(), 0);
    // The accepted line sums what the plan holds.
    const std::string accepted = "plan accepted legs=2 length_m=" + std::to_string(plan_->totalDistance()) +
                                 " time_s=" + std::to_string(plan_->totalTime());
    EXPECT_EQ(reports_.back(), accepted);
    EXPECT_EQ(plan_->totalDistance(), 450u + 300u);
    // Stored: this plan driven with the choices answered, the earlier one not.
    const PlanEntry stored = StoredPlan(index);
    EXPECT_EQ(stored.active, 1);
    EXPECT_EQ(stored.options[1], 0);
    EXPECT_EQ(stored.options[2], 0);
    EXPECT_EQ(StoredPlan(0).active, 0);
    EXPECT_EQ(own_->entry()->active, 0);
    EXPECT_EQ(own_->list()->GetRoute(ownIndex)->active, 0);

    auto* itinerary = dynamic_cast<ItineraryPage*>(GetTopPage());
    ASSERT_NE(itinerary, nullptr);
    EXPECT_EQ(editor->calcChild(), itinerary);
    itinerary->Destroy();
    Pump();
    EXPECT_TRUE(editor->IsShown());
    EXPECT_FALSE(editor->calculating());
    EXPECT_FALSE(editor->restrictionQuestionAsked());
    EXPECT_EQ(GetPageCount(), basePages_);
    // The engine still drives the plan's first leg.
    EXPECT_EQ(plan_->entry()->active, 1);
}

// The plan's texts: the plan object gets the editor's start and stop texts
// only once the calculation loads the plan into it.
TEST_F(RoutePlanCalcTest, TheProgressPageNamesEachStop) {
    PlanEntry e = MakePlan(2);
    SetShortName(&e.stops[1].name, u"Mill", 4, 0);
    const int index = StorePlan(e);
    RoutePlanPage* editor = OpenEditor(index);
    editor->OnCalculateClicked();
    Pump();
    ASSERT_TRUE(scripted_.Answer(0));
    Pump();
    ASSERT_NE(editor->progressPage(), nullptr);
    EXPECT_EQ(editor->progressPage()->stopIndex(), 1);
    EXPECT_EQ(plan_->stopName(1), editor->stopText(1));
    EXPECT_EQ(plan_->name(), editor->startText());
    ASSERT_TRUE(scripted_.Answer(0));
    Pump();
    EXPECT_EQ(engine_.installs, 1);
}

// A leg with no route between the nearest links is asked once more over
// every link near its ends, and a route found so is the leg's.
TEST_F(RoutePlanCalcTest, ALegWithoutARouteIsAskedOnceMoreWider) {
    const int index = StorePlan(MakePlan(1));
    RoutePlanPage* editor = OpenEditor(index);
    editor->OnCalculateClicked();
    Pump();
    ASSERT_TRUE(scripted_.Answer(kRouteNoRoute));
    Pump();
    ASSERT_TRUE(scripted_.pending());
    ASSERT_NE(editor->progressPage(), nullptr);
    ASSERT_TRUE(scripted_.Answer(0));
    Pump();
    EXPECT_EQ(trace_.events, (std::vector<std::string>{kReq, kWide, "leg=0 status=0",
                                                       "install start=0 vehicle=0 side=2 further=1",
                                                       "accepted legs=1"}));
    EXPECT_EQ(engine_.installs, 1);
}

// With the truck feature in vehicle-profile mode the profile is settled
// first: a confirmed summary calculates, a summary closed by its button
// shows the editor again with nothing calculated.
TEST_F(RoutePlanCalcTest, TheVehicleProfileIsSettledBeforeTheLegs) {
    const uint8_t truck = gAppRecord.features.truck;
    gAppRecord.features.truck = 1;
    state_.vehicleProfileSwitch = 1;
    Settings settings{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    settings.AddProfile(VehicleProfile{});
    RoutePageServices s = GetRoutePageServices();
    s.settings = &settings;
    SetRoutePageServices(s);
    std::vector<std::string> opened;
    SetPageMakerFor("VehicleSummaryPage", [&opened](const PageRequest& request) -> Page* {
        opened.push_back(request.target + " from=" + request.opener);
        return new Page(nullptr, true, true);
    });
    const int index = StorePlan(MakePlan(1));
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "closed by its button" : "confirmed");
        opened.clear();
        RoutePlanPage* editor = OpenEditor(index);
        editor->OnCalculateClicked();
        Pump();
        EXPECT_EQ(opened, std::vector<std::string>{"VehicleSummaryPage from=RoutePlanPage"});
        EXPECT_FALSE(editor->IsShown());
        EXPECT_TRUE(trace_.events.empty());
        GetTopPage()->closedByUser = byButton;
        GetTopPage()->Destroy();
        Pump();
        EXPECT_EQ(scripted_.pending(), !byButton);
        EXPECT_EQ(editor->IsShown() != 0, byButton);
        editor->Destroy();
        Pump();
        if (scripted_.pending()) {
            ASSERT_TRUE(scripted_.Answer(kRouteCancelled));
        }
        Pump();
    }
    SetPageMakerFor("VehicleSummaryPage", nullptr);
    gAppRecord.features.truck = truck;
}

// The editor goes half-way: for the worker, before the progress page was
// painted, on a question with leg 0 held, on question 2, on the choice box,
// and with the itinerary open. The worker is stopped when it holds the
// request, the late answer is freed by the queue, the boxes and the progress
// page close, the leg nobody installed is freed (the address sanitizer
// checks), and an open itinerary stays.
TEST_F(RoutePlanCalcTest, AnEditorThatGoesMidWayLeavesNothingBehind) {
    struct Row {
        const char* name;
        bool painted;
        std::vector<PcStep> before;
        int cancels;
        bool itineraryStays;
    };
    const std::vector<Row> rows = {
        {"while the worker calculates leg 1", true, {Ok()}, 1, false},
        {"before the progress page painted", false, {}, 0, false},
        {"on question 56 with both legs", true, {OkRestricted(), OkFlagged()}, 0, false},
        {"on question 2, the progress page still open", true,
         {OkRestricted(), Ok(), Yes(), NoRoute(), NoRoute()}, 0, false},
        {"on the choice box", true, {Ok(0x4000), Ok()}, 0, false},
        {"with the itinerary open", true, {Ok(), Ok()}, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        state_.vehicleProfileSwitch = 1;
        engine_.ClearRoute();
        plan_->Reset();
        while (plan_->list()->count() > 0) plan_->list()->Remove(0);
        const int index = StorePlan(MakePlan(2));
        RoutePlanPage* editor = OpenEditor(index);
        editor->OnCalculateClicked();
        if (row.painted) Pump();
        for (const PcStep& s : row.before) {
            if (s.kind == PcStep::kYes) {
                auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
                ASSERT_NE(box, nullptr);
                box->Close(0);
            } else {
                ASSERT_TRUE(scripted_.Answer(s.status, s.restricted, s.flagged, s.ferry));
            }
            Pump();
        }
        editor->Destroy();
        editor_ = nullptr;
        Pump();
        EXPECT_EQ(scripted_.cancels, row.cancels);
        scripted_.cancels = 0;
        if (scripted_.pending()) {
            ASSERT_TRUE(scripted_.Answer(kRouteCancelled));  // reaches a window that is gone
            Pump();
        }
        EXPECT_FALSE(scripted_.pending());
        EXPECT_EQ(GetPageCount(), basePages_ - 1 + (row.itineraryStays ? 1 : 0));
        if (row.itineraryStays) {
            ASSERT_NE(dynamic_cast<ItineraryPage*>(GetTopPage()), nullptr);
            GetTopPage()->Destroy();
            Pump();
        } else {
            // Leg 0 is nobody's any more: freed, not installed.
            EXPECT_EQ(plan_->LegRoute(0), nullptr);
            EXPECT_EQ(engine_.installs, 0);
        }
        engine_.installs = 0;
    }
}

// The real worker on the grid card: each leg is a route over the card and
// the engine gets the first. (Its own suite name, for the thread sanitizer.)
using RoutePlanCalcThreadTest = RoutePlanCalcTest;
TEST_F(RoutePlanCalcThreadTest, TheRealWorkerCalculatesEveryLeg) {
    realWorker_ = std::make_unique<RouteWorker>(&PostRouteWorkerMessage);
    ContainerFile* files[] = {gPlanCalcCard->card.file()};
    ASSERT_TRUE(realWorker_->Start(files, 1, gPlanCalcCard->card.db().layers(), gPlanCalcCard->tables.get()));
    RouteWorkerCalculator calculator(*realWorker_);
    UseWorker(&calculator);
    const int index = StorePlan(MakePlan(3));
    RoutePlanPage* editor = OpenEditor(index);
    editor->OnCalculateClicked();
    ASSERT_TRUE(PumpUntil([&] { return engine_.installs > 0 || !editor->calculating(); }));
    const std::vector<std::string> expected = {"leg=0 status=0", "leg=1 status=0", "leg=2 status=0",
                                               "install start=0 vehicle=0 side=2 further=1", "accepted legs=3"};
    EXPECT_EQ(trace_.events, expected);
    ASSERT_EQ(engine_.installs, 1);
    // Each leg line gives the plan's own sums of that leg.
    for (int k = 0; k < 3; ++k) {
        char line[128];
        std::snprintf(line, sizeof line, "plan leg=%d status=0 length_m=%u time_s=%u links=%u", k,
                      plan_->legDistance(k), plan_->legTime(k), plan_->legLinks(k));
        EXPECT_NE(std::find(reports_.begin(), reports_.end(), line), reports_.end()) << line;
        EXPECT_GT(plan_->legDistance(k), 0u) << k;
    }
    EXPECT_EQ(plan_->totalDistance(), plan_->legDistance(0) + plan_->legDistance(1) + plan_->legDistance(2));
    // Leg 0 ends on stop 0's road.
    LinkRef stop0;
    ASSERT_EQ(SnapToRoad(view_, MakePlan(1).stops[0].point, &stop0), 0);
    ASSERT_FALSE(engine_.lastLinks.empty());
    EXPECT_EQ(engine_.lastLinks.back().index(), stop0.index());
    EXPECT_EQ(StoredPlan(index).active, 1);
    GetTopPage()->Destroy();
    Pump();
    UseWorker(&scripted_);
    editor->Destroy();
    Pump();
    realWorker_.reset();
}

}  // namespace plancalc
}  // namespace
}  // namespace nav::test
