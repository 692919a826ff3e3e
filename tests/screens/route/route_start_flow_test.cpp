// The route start that the destination pages share, on the real
// user-interface loop over a small grid card: one table of scripted worker
// answers (cancel, failures with and without the time restriction, the
// restricted, flagged and avoidable-road questions and their answers, the
// engine taking or refusing the route), the same start with the real route
// worker, the report line of a result, and an owner page that goes away
// while its calculation runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../core/userdata/store_fixture.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/geodesy.h"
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
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_start_flow.h"
#include "nav/test/route_card.h"
#include "nav/test/wait.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/userdata/user_data_store.h"
#include "scripted_route_worker.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace startflow {

constexpr uint16_t kFwd = kDirStartToEnd;

// One source for the expected links: the scripted answer copies them and the real worker's route
// is compared with them, so both tests mean the same way along the bottom row.
struct FlowCard : LimitedGridCard {
    FlowCard() : LimitedGridCard(4) {}
    std::vector<LinkRef> RouteLinks() const { return BottomLinks(); }
};

// Built by the first suite set-up and kept until the process ends. The worker and the request hook
// use it without a null check, which is why SetUp asserts it before a test body can run.
FlowCard* gFlowCard = nullptr;

// Digits come out in upper case and without padding, 0x0 or 0xC000, and the expected strings in
// the tables must match that letter for letter.
std::string Hex(const char* label, unsigned v) {
    char s[48];
    std::snprintf(s, sizeof s, "%s0x%X", label, v);
    return s;
}

// The scripted worker noting each request's avoidance fields.
class ScriptedWorker final : public ScriptedRouteWorker {
public:
    // The callback keeps the bare trace pointer, so the trace must outlive the worker.
    explicit ScriptedWorker(RouteTrace* trace)
        : ScriptedRouteWorker([trace](const RouteRequest& rq) {
              // These fields are where the flow's avoidMask, avoidFlag and timeRestricted arrive
              // through SetOptions: a state of {0x8000, 1, 0} is noted as "request mask=0x8000
              // flag=1 time=0".
              trace->Add(Hex("request mask=", rq.refusedFerryBits) + " flag=" +
                         std::to_string(rq.junctionKind1Allowed) + " time=" + std::to_string(rq.useTimeRestrictions));
          }) {}

    // Posts the answer to the request in hand: on success the bottom row's
    // three links with the given route bytes.
    bool Answer(int32_t status, uint8_t restricted = 0, uint8_t flagged = 0, uint16_t ferry = 0) {
        // With no route to fill the answer is false, which the callers' ASSERT_TRUE turns into a
        // failed step instead of a crash.
        Route* r = TakeRoute(status);
        if (r == nullptr) return false;
        if (status == 0) {
            r->links = gFlowCard->RouteLinks();
            r->instructions.resize(r->links.size());
            // Three links of 100 make the length_m=300, and the travel time below the time_s=72,
            // that the result line test expects. Change them together.
            for (RouteInstruction& in : r->instructions) in.length = 100;
            r->waypointLinkIndex = {0, 2};
            r->travelTime = 72;
        }
        // Set outside the success branch, so a failed route carries these values too; Fail()
        // leaves them zero.
        r->restrictionFlag = restricted;
        r->featureFlag = flagged;
        r->ferryMask = ferry;
        // From here the route travels with the message and is no longer this worker's to free;
        // whoever takes the message does that.
        return Post(r);
    }
};

// Records what the flow installs and keeps it, or refuses it.
class FakeEngine final : public NaviEngine {
public:
    explicit FakeEngine(RouteTrace* trace) : trace_(trace) {}
    // Ownership follows the return value: on 1 the route is held in installed, on 0 the pointer is
    // not kept and stays the caller's to free.
    int SetRoute(Route* route, bool start, int selector, uint8_t side, uint8_t further, bool arrival,
                 bool startPrompt) override {
        // Noted before the refusal is decided, so a refused attempt still shows in the trace,
        // followed by message=8.
        trace_->Add("install start=" + std::to_string(start) + " vehicle=" + std::to_string(selector) +
                    " side=" + std::to_string(side) + " further=" + std::to_string(further) +
                    " arrival=" + std::to_string(arrival) + " prompt=" + std::to_string(startPrompt));
        if (refuse) return 0;
        installed.emplace_back(route);
        return 1;
    }
    bool refuse = false;
    // Not cleared between the rows of a table; a test that counts its entries must start from a
    // fresh fixture.
    std::vector<RoutePtr> installed;

private:
    RouteTrace* trace_;
};

// An owner page: the flow with hooks that build a request over the grid
// from the flow's avoidances and note every call.
struct OwnerSetup {
    bool noRequest = false;
    // Works in two places: the request hook fills in the vehicle profile, and MakeOwner sets the
    // matching switch in the shared state. A vehicle case needs both.
    bool vehicle = false;
    RouteStartOptions options;
};

class FlowOwner final : public Page {
public:
    FlowOwner(RouteTrace* trace, const OwnerSetup& setup) : Page(nullptr, false, true) {
        RouteStartHooks hooks;
        // The setup is captured by value because the hook outlives the constructor's argument. The
        // avoidances are read from the state on each call, so a restart after an answered question
        // asks with the changed ones.
        hooks.buildRequest = [trace, setup](const RouteQuestionState& s) -> RouteRequest* {
            // A null request ends the start before anything reaches the worker: the trace then
            // holds message=6 and shown, with neither described nor a request line.
            if (setup.noRequest) return nullptr;
            const Grid& g = gFlowCard->grid;
            // From position 50 on the first link of the row to position 80 on the third. The
            // result line test relies on both when it compares the reported ends with the map.
            RouteRequest* rq = MakeRequest(g.g, {{{g.East(0, 0), kFwd, 50}}, {{g.East(2, 0), kFwd, 80}}});
            int costMode = 0;
            if (setup.vehicle) {
                // A truck of 4 m.
                rq->vehicleProfile.format = 1;
                rq->vehicleProfile.classCode = 0;
                rq->vehicleProfile.limits = {1000, 1200, 0, 400, 250};
                costMode = 5;
            }
            rq->SetOptions(0, 0, 0, costMode, 0, 0, s.avoidMask, 0, 0, s.avoidFlag, s.timeRestricted);
            return rq;
        };
        // Runs again for each calculation the flow starts, ahead of its request, so a row with two
        // restarts expects "described" three times.
        hooks.describe = [trace](RouteProgressPage& p) {
            p.SetStreetTextA("Dest");
            trace->Add("described");
        };
        // The two texts differ so that an acceptance whose progress page has already gone would
        // break the expected trace.
        hooks.accepted = [trace](RouteProgressPage* p) {
            trace->Add(p != nullptr ? "accepted" : "accepted without page");
        };
        // The page is hidden while a box asks, so it has to be shown again here or it would stay
        // out of sight after the last message. Capturing this is sound because the page owns the
        // flow that holds the hook.
        hooks.showAgain = [this, trace] {
            trace->Add("shown");
            Show();
        };
        flow = std::make_unique<RouteStartFlow>(this, std::move(hooks), setup.options);
    }
    // Goes with the page, or earlier when a test resets it alone to see what the page keeps.
    std::unique_ptr<RouteStartFlow> flow;
};

// Hooks, worker, engine and report sink all write into one trace. That is what lets a test check
// their order against each other, for instance that a request is noted before its status and the
// status before the install.
class RouteStartFlowTest : public ToolkitFixture {
protected:
    static void SetUpTestSuite() {
        if (gFlowCard == nullptr) gFlowCard = new FlowCard;
    }

    void SetUp() override {
        // A fatal failure here skips the test body, so no test runs on a card that failed to
        // build.
        ASSERT_TRUE(gFlowCard != nullptr && gFlowCard->ok);
        SetUpScreen(800, 480);
        RegisterRoutePayloads(*mgr_);
        // Each line is kept whole in reports_ and shortened in trace_: "route page=Owner
        // status=-201 length_m=0 ..." becomes "status=-201", and "route page=Owner question=2"
        // becomes "question=2".
        previousSink_ = SetPageReportSink([this](std::string_view line) {
            reports_.emplace_back(line);
            const std::string prefix = "route page=Owner ";
            std::string e(line);
            // rfind with position 0 is a starts-with test. A line from a page with another name
            // keeps its prefix and so stands out in the trace.
            if (e.rfind(prefix, 0) == 0) e = e.substr(prefix.size());
            // Result lines are checked whole elsewhere: the status stands
            // for them here.
            if (e.rfind("status=", 0) == 0) e = e.substr(0, e.find(' '));
            trace_.Add(e);
        });
        UseWorker(&scripted_);
    }
    // The base tears down while the services still point at a live worker and engine. They are
    // cleared after that, and the real worker goes last, when no service refers to it.
    void TearDown() override {
        owner_ = nullptr;
        ToolkitFixture::TearDown();
        SetRoutePageServices(RoutePageServices{});
        SetPageReportSink(previousSink_);
        realWorker_.reset();
    }

    // Fills the whole block from the fixture's members as they are at this moment. A later change
    // of plan_ or own_ has no effect until this is called again.
    void UseWorker(RouteCalculator* worker) {
        RoutePageServices s;
        s.worker = worker;
        s.engine = &engine_;
        s.db = &gFlowCard->card.db();
        s.state = &state_;
        s.costTables = gFlowCard->tables.get();
        s.plan = plan_;
        s.ownRoute = own_;
        SetRoutePageServices(s);
    }

    // Takes the setup by value because it sets the page class, which must stay "Owner" to match
    // the prefix the report sink strips.
    FlowOwner* MakeOwner(OwnerSetup setup) {
        setup.options.pageClass = "Owner";
        // Written for both cases, since the state is shared by the rows: a vehicle row would
        // otherwise leave its switch on for the car row after it.
        state_.vehicleProfileSwitch = setup.vehicle ? 1 : 0;
        owner_ = new FlowOwner(&trace_, setup);
        owner_->Show();
        Pump();
        // Counted with the owner already open. A flow that has finished brings the count back to
        // this number, and an owner that has gone leaves one less.
        basePages_ = GetPageCount();
        return owner_;
    }

    // Each poll first runs the user-interface loop, because an answer posted by the real worker
    // changes nothing until the loop delivers it.
    bool PumpUntil(const std::function<bool()>& done) {
        return WaitUntil([&] {
            Pump();
            return done();
        });
    }

    // Declared ahead of the worker and the engine, which hold its address: it is built before them
    // and destroyed after them.
    RouteTrace trace_;
    std::vector<std::string> reports_;
    PageReportSink previousSink_;
    ScriptedWorker scripted_{&trace_};
    std::unique_ptr<RouteWorker> realWorker_;
    FakeEngine engine_{&trace_};
    SharedState state_;
    FlowOwner* owner_ = nullptr;
    int basePages_ = 0;
    // Null except in the plan and own route test, which points both at its local objects and must
    // clear them before those go out of scope.
    RoutePlan* plan_ = nullptr;
    OwnRoute* own_ = nullptr;
};

// One step of a row: a worker answer, or an answer to the box on top.
struct Step {
    // kAnswer speaks for the worker, kCancel presses cancel and then lets the worker answer, and
    // the others answer the box on top. Status and route bytes matter for kAnswer alone, pick for
    // kPick alone.
    enum Kind { kAnswer, kCancel, kYes, kNo, kClose, kPick } kind;
    int32_t status = 0;
    uint8_t restricted = 0, flagged = 0;
    uint16_t ferry = 0;
    int32_t pick = 0;  // the choice box's button
};
Step Ok(uint8_t restricted = 0, uint8_t flagged = 0, uint16_t ferry = 0) {
    return {Step::kAnswer, 0, restricted, flagged, ferry, 0};
}
// Shows in the traces as status=-201.
Step Fail() { return {Step::kAnswer, kRouteNoRoute}; }
Step CancelCalc() { return {Step::kCancel}; }
Step Yes() { return {Step::kYes}; }
Step No() { return {Step::kNo}; }
// Has the same effect as Yes(), as both close the box with 0; No() closes it with 1.
Step CloseBox() { return {Step::kClose}; }
Step Pick(int32_t button) { return {Step::kPick, 0, 0, 0, 0, button}; }

// Used for the state before and after a row. Members left out are zero, so {0x8000} means that
// mask and nothing else. The two asked members are compared at the end but not copied in at the
// start.
struct Flags {
    uint16_t avoidMask = 0;
    uint8_t avoidFlag = 0, timeRestricted = 0, restrictionAsked = 0, avoidAsked = 0;
};

// The line for a request without any avoidance; rows that set one spell their line out.
const char* const kRequest = "request mask=0x0 flag=0 time=0";
// side=2 is the roadSide the table sets in its options. Tests that leave the options alone get
// side=3.
const char* const kInstallCar = "install start=0 vehicle=0 side=2 further=0 arrival=1 prompt=1";
const char* const kInstallTruck = "install start=0 vehicle=1 side=2 further=0 arrival=1 prompt=1";

// A row starts a fresh owner, sets the avoidances, starts the flow and plays its steps. The whole
// ordered trace, the state left behind and the absence of open pages or pending work are then
// compared.
TEST_F(RouteStartFlowTest, EveryAnswerOfTheWorkerAndTheDriverLeadsWhereItShould) {
    struct Row {
        const char* name;
        bool vehicle;
        Flags initial;
        // Which avoidances survive when the flow gives up. With kKeepAvoidMask a start from mask
        // 0x8000 and flag 1 ends with the mask alone; with 0 both are cleared.
        uint32_t keep;
        bool noRequest;
        bool refuse;
        // A step needs what the one before it left waiting, a request at the worker or a box on
        // top, so the order must follow the flow exactly.
        std::vector<Step> steps;
        std::vector<std::string> trace;
        Flags final;
    };
    // The longest row shows how the questions combine. Ok(1, 1, 0x8000) raises 56, then 55, both
    // refused, then the choice box, where Pick(0) avoids 0x8000 and recalculates. The next route
    // has the same two bytes, but both questions count as asked, so just the box for 0x4000 opens.
    // Its Pick(0) adds to the mask, 0x8000 | 0x4000 = 0xC000, and the third route, without such
    // roads, is installed. A route taken leaves the avoidances in the state; giving up clears
    // those not kept.
    const std::vector<Row> rows = {
        {"no request: message 6, then the page again", false, {}, 0, true, false, {CloseBox()},
         {"message=6", "shown"}, {}},
        {"cancelled: message 7", false, {}, 0, false, false, {CancelCalc(), CloseBox()},
         {"described", kRequest, "status=-203", "message=7", "shown"}, {}},
        {"a cancel beats the time restriction", false, {0, 0, 1, 0, 0}, 0, false, false, {CancelCalc(), CloseBox()},
         {"described", "request mask=0x0 flag=0 time=1", "status=-203", "message=7", "shown"}, {}},
        {"time restriction failed, yes: again without it", false, {0, 0, 1, 0, 0}, 0, false, false,
         {Fail(), Yes(), Ok()},
         {"described", "request mask=0x0 flag=0 time=1", "status=-201", "question=2", "described", kRequest,
          "status=0", kInstallCar, "accepted"},
         {}},
        {"time restriction failed, no: the avoidances go", false, {0x4000, 1, 1, 0, 0}, 0, false, false,
         {Fail(), No()},
         {"described", "request mask=0x4000 flag=1 time=1", "status=-201", "question=2", "shown"}, {}},
        {"failed under an avoidance: message 46", false, {0x8000, 0, 0, 0, 0}, 0, false, false, {Fail(), CloseBox()},
         {"described", "request mask=0x8000 flag=0 time=0", "status=-201", "message=46", "shown"}, {}},
        {"failed avoiding flagged roads: 46, the mask kept", false, {0x8000, 1, 0, 0, 0}, kKeepAvoidMask, false,
         false, {Fail(), CloseBox()},
         {"described", "request mask=0x8000 flag=1 time=0", "status=-201", "message=46", "shown"}, {0x8000}},
        {"failed in vehicle mode: message 40", true, {}, 0, false, false, {Fail(), CloseBox()},
         {"described", kRequest, "status=-201", "message=40", "shown"}, {}},
        {"failed otherwise: message 8", false, {}, 0, false, false, {Fail(), CloseBox()},
         {"described", kRequest, "status=-201", "message=8", "shown"}, {}},
        {"plain route: installed without guidance", false, {}, 0, false, false, {Ok()},
         {"described", kRequest, "status=0", kInstallCar, "accepted"}, {}},
        {"56, then 55 once, then 0x8000 and 0x4000 make 0xC000", true, {}, 0, false, false,
         {Ok(1, 1, 0x8000), No(), No(), Pick(0), Ok(1, 1, 0x4000), Pick(0), Ok(1, 1, 0)},
         {"described", kRequest, "status=0", "question=56", "question=55", "choice=0x8000", "described",
          "request mask=0x8000 flag=0 time=0", "status=0", "choice=0x4000", "described",
          "request mask=0xC000 flag=0 time=0", "status=0", kInstallTruck, "accepted"},
         {0xC000, 0, 0, 1, 1}},
        {"56 yes: again with the time restriction", true, {}, 0, false, false, {Ok(1), Yes(), Ok(1)},
         {"described", kRequest, "status=0", "question=56", "described", "request mask=0x0 flag=0 time=1",
          "status=0", kInstallTruck, "accepted"},
         {0, 0, 1, 1, 0}},
        {"restricted byte outside vehicle mode: no check", false, {}, 0, false, false, {Ok(1)},
         {"described", kRequest, "status=0", kInstallCar, "accepted"}, {}},
        {"55 yes: again avoiding flagged roads", false, {}, 0, false, false, {Ok(0, 1), Yes(), Ok(0, 1)},
         {"described", kRequest, "status=0", "question=55", "described", "request mask=0x0 flag=1 time=0",
          "status=0", kInstallCar, "accepted"},
         {0, 1, 0, 0, 1}},
        {"both road kinds: one box of 0xC000, its third answer", false, {}, 0, false, false,
         {Ok(0, 0, 0xC000), Pick(2), Ok()},
         {"described", kRequest, "status=0", "choice=0xC000", "described", "request mask=0xC000 flag=0 time=0",
          "status=0", kInstallCar, "accepted"},
         {0xC000}},
        {"0x4000 over a mask of 0x4000 stays 0x4000", false, {0x4000, 0, 0, 0, 0}, 0, false, false,
         {Ok(0, 0, 0x4000), Pick(0), Ok()},
         {"described", "request mask=0x4000 flag=0 time=0", "status=0", "choice=0x4000", "described",
          "request mask=0x4000 flag=0 time=0", "status=0", kInstallCar, "accepted"},
         {0x4000}},
        {"keeping the route in the choice box installs it", false, {}, 0, false, false, {Ok(0, 0, 0x8000), Pick(1)},
         {"described", kRequest, "status=0", "choice=0x8000", kInstallCar, "accepted"}, {}},
        {"the engine refuses the route: message 8", false, {}, 0, false, true, {Ok(), CloseBox()},
         {"described", kRequest, "status=0", kInstallCar, "message=8", "shown"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The trace is shared by the rows, so without this a row would be compared with the events
        // of those before it as well.
        trace_.events.clear();
        engine_.refuse = row.refuse;
        OwnerSetup setup;
        setup.noRequest = row.noRequest;
        setup.vehicle = row.vehicle;
        setup.options.roadSide = 2;
        setup.options.keepOnClose = row.keep;
        FlowOwner* owner = MakeOwner(setup);
        RouteStartFlow& flow = *owner->flow;
        RouteQuestionState& st = flow.state();
        // Must be set between making the owner and Start, as the request hook reads the state when
        // the flow builds its request.
        st.avoidMask = row.initial.avoidMask;
        st.avoidFlag = row.initial.avoidFlag;
        st.timeRestricted = row.initial.timeRestricted;
        flow.Start();
        // Start alone does not put a request at the worker; that happens on the loop, with the
        // progress page. Without this pump the first Answer would find nothing to answer.
        Pump();
        for (const Step& step : row.steps) {
            switch (step.kind) {
            case Step::kAnswer:
                ASSERT_TRUE(scripted_.Answer(step.status, step.restricted, step.flagged, step.ferry));
                break;
            case Step::kCancel:
                ASSERT_NE(flow.progressPage(), nullptr);
                // Cancelling is a request to the worker, not the end of the calculation. The flow
                // moves on when the cancelled answer arrives, which the trace shows as
                // status=-203.
                flow.progressPage()->Cancel();
                ASSERT_EQ(scripted_.cancels, 1);
                // Reset so that the check after the owner is destroyed counts just the cancels
                // nobody asked for.
                scripted_.cancels = 0;
                ASSERT_TRUE(scripted_.Answer(kRouteCancelled));
                break;
            case Step::kYes:
            case Step::kNo:
            case Step::kClose: {
                // If another page is on top the cast gives null and the assertion stops the test,
                // rather than closing the wrong page.
                auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
                ASSERT_NE(box, nullptr);
                EXPECT_FALSE(owner->IsShown());  // hidden while a box asks
                box->Close(step.kind == Step::kNo ? 1 : 0);
                break;
            }
            case Step::kPick: {
                auto* choice = dynamic_cast<ChoiceBoxPage*>(GetTopPage());
                ASSERT_NE(choice, nullptr);
                choice->OnAnswer(step.pick);
                break;
            }
            }
            // Delivers the answer or the closing of the box, so that the next box or request is in
            // place before the next step looks for it.
            Pump();
        }
        EXPECT_EQ(trace_.events, row.trace);
        EXPECT_EQ(st.avoidMask, row.final.avoidMask);
        EXPECT_EQ(st.avoidFlag, row.final.avoidFlag);
        EXPECT_EQ(st.timeRestricted, row.final.timeRestricted);
        EXPECT_EQ(st.restrictionAsked, row.final.restrictionAsked);
        EXPECT_EQ(st.avoidAsked, row.final.avoidAsked);
        // Nothing left open: no calculation, box, kept route or progress page.
        EXPECT_FALSE(flow.busy());
        EXPECT_EQ(flow.progressPage(), nullptr);
        EXPECT_FALSE(scripted_.pending());
        EXPECT_EQ(GetPageCount(), basePages_);
        owner->Destroy();
        Pump();
        // Destroying an owner whose flow has finished must not cancel anything at the worker.
        EXPECT_EQ(scripted_.cancels, 0);
    }
}

TEST_F(RouteStartFlowTest, TheResultLineGivesTheSumsAndBothEndsOnTheMap) {
    MakeOwner({});
    owner_->flow->Start();
    Pump();
    ASSERT_TRUE(scripted_.Answer(0));
    Pump();
    ASSERT_FALSE(reports_.empty());
    // Refers into reports_, so it must not be used once that vector is cleared further down.
    const std::string& line = reports_.front();
    EXPECT_EQ(line.rfind("route page=Owner status=0 length_m=300 time_s=72 links=3 from=", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 7), " side=3") << line;
    double fromLat = 0, fromLon = 0, toLat = 0, toLon = 0;
    // Counts the numbers read: an end without a position is written as "-", which stops the scan
    // short of 4 and fails here before the comparisons.
    ASSERT_EQ(std::sscanf(line.c_str() + line.find(" from="), " from=%lf,%lf to=%lf,%lf", &fromLat, &fromLon, &toLat,
                          &toLon),
              4)
        << line;
    // From the middle of the first link; to the destination's position on
    // the last one (80 per cent of the way along it), as the map shows them.
    RoadView view;
    ASSERT_EQ(view.Open(&gFlowCard->card.db()), 0);
    const std::vector<LinkRef> links = gFlowCard->RouteLinks();
    // MapToDegrees gives longitude before latitude, the reverse of the report line and of this
    // helper's parameters. The tolerance of 1.1e-5 degrees is little more than a metre of
    // latitude.
    auto near = [](double lat, double lon, MapPoint p) {
        double pLon = 0, pLat = 0;
        MapToDegrees(p, &pLon, &pLat);
        return std::abs(lat - pLat) < 1.1e-5 && std::abs(lon - pLon) < 1.1e-5;
    };
    EXPECT_TRUE(near(fromLat, fromLon, GetLinkMidpoint(view, links.front()))) << line;
    EXPECT_TRUE(near(toLat, toLon, GetLinkDisplayPoint(view, links.back(), 80))) << line;
    // Shows that the check above can tell the two places apart: position 80 is farther from the
    // middle than the tolerance allows for.
    EXPECT_FALSE(near(toLat, toLon, GetLinkMidpoint(view, links.back()))) << line;
    // A failure has no sums; its ends are those the request asked for.
    reports_.clear();
    // Made without a request, so neither end has a position to report and both come out as "-".
    Route* failed = CreateRoute(nullptr);
    failed->status = kRouteNoRoute;
    ReportRouteResult("MainMenuPage", failed, 1);
    // Reporting leaves the route with its caller, so it is freed here.
    FreeRoute(failed);
    // A missing route is still reported, with the status for lack of memory.
    ReportRouteResult("MainMenuPage", nullptr, 3);
    ASSERT_EQ(reports_.size(), 2u);
    EXPECT_EQ(reports_[0], "route page=MainMenuPage status=-201 length_m=0 time_s=0 links=0 from=- to=- side=1");
    EXPECT_EQ(reports_[1].rfind("route page=MainMenuPage status=" + std::to_string(kRouteNoMemory) + " ", 0), 0u);
}

TEST_F(RouteStartFlowTest, TheRealWorkerCalculatesAndTheEngineTakesTheRoute) {
    realWorker_ = std::make_unique<RouteWorker>(&PostRouteWorkerMessage);
    ContainerFile* files[] = {gFlowCard->card.file()};
    ASSERT_TRUE(realWorker_->Start(files, 1, gFlowCard->card.db().layers(), gFlowCard->tables.get()));
    // Lives on this test's stack while the services hold its address, so they are switched back to
    // the scripted worker before the test returns.
    RouteWorkerCalculator calculator(*realWorker_);
    UseWorker(&calculator);
    OwnerSetup setup;
    setup.options.roadSide = 1;
    MakeOwner(setup);
    owner_->flow->Start();
    // The second condition ends the wait when the flow stops without installing. A failed
    // calculation then fails at the next assertion instead of running into the time limit.
    ASSERT_TRUE(PumpUntil([&] { return !engine_.installed.empty() || !owner_->flow->busy(); }));
    ASSERT_EQ(engine_.installed.size(), 1u);
    const Route& route = *engine_.installed.front();
    EXPECT_EQ(route.status, 0);
    const std::vector<LinkRef> expected = gFlowCard->RouteLinks();
    ASSERT_EQ(route.links.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_TRUE(LinkRefEqual(route.links[k], expected[k])) << k;
    ASSERT_FALSE(reports_.empty());
    // The length is left open because here it comes from the card's own data, not from the fixed
    // 100 per link of the scripted answer.
    EXPECT_EQ(reports_.front().rfind("route page=Owner status=0 length_m=", 0), 0u) << reports_.front();
    EXPECT_NE(reports_.front().find(" links=3 from="), std::string::npos) << reports_.front();
    EXPECT_EQ(trace_.events.back(), "accepted");
    EXPECT_EQ(GetPageCount(), basePages_);
    // The owner and its flow go first, then the services let go of the calculator, and last the
    // worker it refers to is deleted.
    owner_->Destroy();
    Pump();
    UseWorker(&scripted_);
    realWorker_.reset();
}

// The owner page goes while the flow waits: for the worker, on a question,
// or before its progress page was ever painted. Nothing of the flow may
// outlive it: the worker is stopped, the late answer is freed by the queue
// (the window is gone), the boxes and the progress page close, a route
// waiting for an answer is freed (the address sanitizer checks the leaks).
TEST_F(RouteStartFlowTest, AnOwnerThatGoesMidWayLeavesNothingBehind) {
    struct Row {
        const char* name;
        bool painted;
        std::vector<Step> before;  // what happens before the owner goes
        // One where a request has reached the worker and is unanswered; zero where it was never
        // sent or has already been answered.
        int cancels;
    };
    const std::vector<Row> rows = {
        {"while the worker calculates", true, {}, 1},
        {"before the progress page painted", false, {}, 0},
        {"on question 56 with its route", true, {Ok(1)}, 0},
        {"on question 2, the progress page still open", true, {Fail()}, 0},
        {"on the choice box", true, {Ok(0, 0, 0x4000)}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OwnerSetup setup;
        setup.vehicle = true;
        MakeOwner(setup);
        // Makes the failure row stop at question 2; without the restriction a failure would end in
        // a plain message.
        owner_->flow->state().timeRestricted = 1;
        owner_->flow->Start();
        if (row.painted) Pump();
        for (const Step& s : row.before) {
            ASSERT_TRUE(scripted_.Answer(s.status, s.restricted, s.flagged, s.ferry));
            Pump();
        }
        // Read before Destroy, since the page cannot be asked afterwards.
        const uint16_t window = owner_->windowId();
        owner_->Destroy();
        owner_ = nullptr;
        Pump();
        EXPECT_EQ(scripted_.cancels, row.cancels);
        scripted_.cancels = 0;
        EXPECT_EQ(GetPageCount(), basePages_ - 1);
        // True just for the row with a running calculation: being cancelled does not release the
        // worker from answering, so the answer has to be played here.
        if (scripted_.pending()) {
            // The cancelled answer reaches a window that is gone.
            EXPECT_EQ(scripted_.window(), window);
            ASSERT_TRUE(scripted_.Answer(kRouteCancelled));
            Pump();
        }
        EXPECT_FALSE(scripted_.pending());
    }
}

// The program shuts down with the flow half-way: the registry deletes the
// flow's pages before their owner, without destroy hooks. The flow touches
// none of them, stops the worker and frees the route it held.
TEST_F(RouteStartFlowTest, AShutDownHalfWayTouchesNoPageThatIsGone) {
    struct Row {
        const char* name;
        std::vector<Step> before;
        int cancels;
    };
    const std::vector<Row> rows = {
        {"while the worker calculates", {}, 1},
        {"on question 56 with its route", {Ok(1)}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OwnerSetup setup;
        // Question 56 belongs to vehicle mode; for a car the restricted byte would be ignored and
        // the route installed at once.
        setup.vehicle = true;
        MakeOwner(setup);
        owner_->flow->Start();
        Pump();
        for (const Step& s : row.before) {
            ASSERT_TRUE(scripted_.Answer(s.status, s.restricted, s.flagged, s.ferry));
            Pump();
        }
        // Makes sure the flow really has a page open, or the shut-down would prove nothing.
        ASSERT_GT(GetPageCount(), basePages_);
        // Deletes the owner along with the others, which is why the pointer is dropped next and
        // the cancel count is read without pumping first.
        registry_->DestroyAll();
        owner_ = nullptr;
        EXPECT_EQ(scripted_.cancels, row.cancels);
        scripted_.cancels = 0;
        if (scripted_.pending()) {
            ASSERT_TRUE(scripted_.Answer(kRouteCancelled));  // dropped with its window
        }
        // The next row needs a working registry for its pages, and the pump then runs on the new
        // one.
        registry_ = std::make_unique<WidgetRegistry>();
        Pump();
    }
}

// A flow dropped by a page that stays: its hook on the page goes with it,
// so a late result reaches only the page's own handlers.
TEST_F(RouteStartFlowTest, ADroppedFlowLeavesNoHookOnItsPage) {
    MakeOwner({});
    owner_->flow->Start();
    Pump();
    ASSERT_TRUE(scripted_.pending());
    int lateResults = 0;
    // The hook takes a plain function and a user pointer, so the counter comes in through that
    // pointer. This handler takes the route from the message and must therefore free it.
    struct Late {
        static int32_t Take(void* user, const WndMsg& msg, intptr_t) {
            ++*static_cast<int*>(user);
            FreeRoute(msg.PayloadAs<Route>());
            return 1;
        }
    };
    // Added while the flow still has its own hook, so the test shows that dropping the flow
    // removes that one and leaves this one working.
    owner_->AddMessageHook(kMsgRouteCalculated, &lateResults, &Late::Take, 0);
    owner_->flow.reset();
    // The cancel comes at once with the flow's destruction; the progress page needs the pump below
    // before it is gone from the count.
    EXPECT_EQ(scripted_.cancels, 1);
    Pump();
    EXPECT_EQ(GetPageCount(), basePages_);  // the progress page went with the flow
    // Emptied so that any line found later could come just from the late answer, which a remaining
    // flow hook would have reported.
    reports_.clear();
    ASSERT_TRUE(scripted_.Answer(kRouteCancelled));
    Pump();
    EXPECT_EQ(lateResults, 1);
    EXPECT_TRUE(reports_.empty());
}

// Two starts in a row: the second replaces the first calculation, whose
// cancelled answer is freed and otherwise ignored; the second result is
// the one that counts.
TEST_F(RouteStartFlowTest, TheAnswerOfAReplacedCalculationIsOnlyFreed) {
    MakeOwner({});
    owner_->flow->Start();
    Pump();
    owner_->flow->Start();
    Pump();  // the worker answers the first request as cancelled
    EXPECT_EQ(GetPageCount(), basePages_ + 1);  // one progress page
    ASSERT_TRUE(scripted_.Answer(0));
    Pump();
    // A single status line for two requests: the cancelled first answer adds no status=-203, no
    // message and no second install.
    const std::vector<std::string> expected = {"described", kRequest, "described", kRequest, "status=0",
                                               "install start=0 vehicle=0 side=3 further=0 arrival=1 prompt=1",
                                               "accepted"};
    EXPECT_EQ(trace_.events, expected);
    EXPECT_FALSE(owner_->flow->busy());
}

// A route taken ends the route plan and the own route being driven, in
// memory and in their stored lists.
TEST_F(RouteStartFlowTest, AcceptingEndsTheActivePlanAndOwnRoute) {
    TempDir root;
    // The root must be set before the store opens its files, so that the device paths lead into
    // the temporary directory.
    ASSERT_TRUE(platform::DeviceFs::SetRoot(root.path()));
    std::filesystem::create_directories(root.path() / "save");
    for (const char* f : {"ext", "bext"})
        std::ofstream(root.path() / "save" / f, std::ios::binary) << std::string(2 * kRecordBytes, '\xFF');
    {
        // Store, lists and view live in this inner scope so that they are gone before the device
        // root is cleared.
        UserDataStore store;
        ASSERT_TRUE(store.Open(kExtPath, kBextPath));
        RoadView view;
        ASSERT_EQ(view.Open(&gFlowCard->card.db()), 0);
        PlanEnvironment env;
        env.store = &store;
        env.view = &view;
        env.state = &state_;
        RoutePlan plan(gFlowCard->tables.get(), kRouteTimeScale);
        plan.Init(env);
        OwnRoute own(gFlowCard->tables.get(), kRouteTimeScale);
        own.Init(env);
        const MapPoint a = GetLinkMidpoint(view, gFlowCard->RouteLinks().front());
        const MapPoint b = GetLinkMidpoint(view, gFlowCard->RouteLinks().back());
        PlanEntry p;
        p.start = a;
        // Fills stop 0 and raises the count to 1 in one step.
        p.stops[p.stopCount++].point = b;
        plan.list()->Add(p, false);
        plan.list()->SetActive(0, 1, 1);
        // SetActive changes the entry in the list, not this local copy. The copy must be marked as
        // well, or an inactive plan would be loaded and the check on the loaded entry would pass
        // without proving anything.
        p.active = 1;
        plan.LoadEntry(0, p);
        OwnRouteEntry o;
        o.start = a;
        o.points[0].point = b;
        o.pointCount = 1;
        // The index is kept because loading and the later checks must name the same entry; the
        // plan goes into a fresh list and is addressed as 0.
        const int ownIndex = own.list()->Add(o, false);
        own.list()->SetActive(ownIndex, 1, 1);
        o.active = 1;
        own.LoadEntry(ownIndex, o);
        plan_ = &plan;
        own_ = &own;
        // Called again because the services set up in SetUp still hold null for the plan and the
        // own route.
        UseWorker(&scripted_);

        MakeOwner({});
        owner_->flow->Start();
        Pump();
        ASSERT_TRUE(scripted_.Answer(0));
        Pump();
        ASSERT_EQ(engine_.installed.size(), 1u);
        // The loaded entry and the one in the list are separate copies, so both are checked for
        // the plan and for the own route.
        EXPECT_EQ(plan.entry()->active, 0);
        EXPECT_EQ(plan.list()->GetPlan(0)->active, 0);
        EXPECT_EQ(own.entry()->active, 0);
        EXPECT_EQ(own.list()->GetRoute(ownIndex)->active, 0);
        // Stored so: a fresh list reads them inactive.
        RoutePlan again(gFlowCard->tables.get(), kRouteTimeScale);
        again.Init(env);
        // Also shows that the plan was ended, not removed: it is still in the stored list.
        ASSERT_NE(again.list()->GetPlan(0), nullptr);
        EXPECT_EQ(again.list()->GetPlan(0)->active, 0);

        owner_->Destroy();
        Pump();
        plan_ = nullptr;
        own_ = nullptr;
        // Takes the addresses of the local plan and own route out of the services before this
        // scope destroys them.
        UseWorker(&scripted_);
    }
    platform::DeviceFs::ClearRoot();
}

}  // namespace startflow
}  // namespace
}  // namespace nav::test
