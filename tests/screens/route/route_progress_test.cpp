// The calculation pages with a scripted route worker on the real loop: the
// request leaves on the first paint only, progress moves the bars, cancel
// stops the worker and the owner gets the cancelled result; the plan's
// whole bar over a real plan on a small card; the next-stop choice's
// buttons by the plan's open stops.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/app_messages.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_view.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/shell/lifecycle_rules.h"
#include "nav/test/data_path.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text_table.h"
#include "nav/ui/progress_bar.h"
#include "nav/ui/text_label.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// Takes every request (and frees it); a cancel answers the last job with
// the cancelled status, as the worker does.
class ProgressWorkerScript final : public RouteCalculator {
public:
    struct Job {
        int32_t kind;
        uint16_t resultWindow;
        uint32_t resultType;
        uint16_t progressWindow;
    };
    int Request(int32_t kind, RouteRequest* request, uint16_t resultWindow, uint32_t resultType,
                uint16_t progressWindow) override {
        RouteRequest::Free(request);
        jobs.push_back({kind, resultWindow, resultType, progressWindow});
        return 1;
    }
    int Cancel() override {
        ++cancels;
        if (jobs.empty()) return 0;
        Route* cancelled = CreateRoute(RouteRequest::Create());
        cancelled->status = kRouteCancelled;
        WndMsg msg;
        msg.type = jobs.back().resultType;
        msg.windowId = jobs.back().resultWindow;
        msg.SetPayload(cancelled);
        if (WmPostMessage(&msg) == 0) FreeRoute(cancelled);
        return 1;
    }
    int32_t GetPendingKind() override { return 0; }

    std::vector<Job> jobs;
    int cancels = 0;
};

// The page that opened a progress page: it takes the result and destroys
// the progress page, as every owner does.
class ProgressOwner final : public Widget {
public:
    ProgressOwner() : Widget(nullptr, 0, 0, 10, 10, false) {
        AddMessageHook(kMsgRouteCalculated, this, &ProgressOwner::OnResult, 0);
    }
    Page* progress = nullptr;
    std::vector<int32_t> statuses;

private:
    static int32_t OnResult(void* self, const WndMsg& msg, intptr_t) {
        auto* owner = static_cast<ProgressOwner*>(self);
        Route* route = msg.PayloadAs<Route>();
        owner->statuses.push_back(route != nullptr ? route->status : 1);
        FreeRoute(route);
        if (owner->progress != nullptr) owner->progress->Destroy();
        owner->progress = nullptr;
        return 1;
    }
};

class RouteProgressTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // A result the owner never takes is the queue's to free, as in the
        // program.
        RegisterRoutePayloads(*mgr_);
        RoutePageServices s;
        s.worker = &worker_;
        SetRoutePageServices(s);
    }
    void TearDown() override {
        ToolkitFixture::TearDown();
        SetRoutePageServices(RoutePageServices{});
    }
    void UsePlan(RoutePlan* plan) {
        RoutePageServices s = GetRoutePageServices();
        s.plan = plan;
        SetRoutePageServices(s);
    }
    void PostProgress(Widget* page, int32_t percent) {
        WndMsg msg;
        msg.type = kMsgRouteProgress;
        msg.windowId = page->windowId();
        msg.payload = percent;
        WmPostMessage(&msg);
        Pump();
    }

    ProgressWorkerScript worker_;
};

TEST_F(RouteProgressTest, TheRequestLeavesOnTheFirstPaintOnly) {
    // Never painted: nothing is sent, and the page frees the request it
    // still holds (the sanitizer fails a leak).
    auto* unseen = new RouteProgressPage(nullptr, 77, RouteRequest::Create(), 0);
    Pump();
    EXPECT_TRUE(worker_.jobs.empty());
    EXPECT_TRUE(unseen->requestPending());
    unseen->Destroy();
    Pump();

    struct Case {
        int32_t mode, kind;
        uint32_t resultType;
    };
    for (const Case c : {Case{0, 1, kMsgRouteCalculated}, Case{1, 2, kMsgNextLegCalculated}}) {
        SCOPED_TRACE(c.mode);
        worker_.jobs.clear();
        auto* page = new RouteProgressPage(nullptr, 77, RouteRequest::Create(), c.mode);
        page->Show();
        Pump();
        ASSERT_EQ(worker_.jobs.size(), 1u);
        EXPECT_EQ(worker_.jobs[0].kind, c.kind);
        EXPECT_EQ(worker_.jobs[0].resultWindow, 77);
        EXPECT_EQ(worker_.jobs[0].resultType, c.resultType);
        EXPECT_EQ(worker_.jobs[0].progressWindow, page->windowId());
        EXPECT_FALSE(page->requestPending());
        page->Invalidate();
        Pump();
        EXPECT_EQ(worker_.jobs.size(), 1u);
        page->Destroy();
        Pump();
    }
}

TEST_F(RouteProgressTest, ProgressMovesTheBarAndCancelReachesTheOwner) {
    auto* owner = new ProgressOwner;
    auto* page = new RouteProgressPage(nullptr, owner->windowId(), RouteRequest::Create(), 0);
    owner->progress = page;
    page->Show();
    Pump();
    PostProgress(page, 42);
    EXPECT_EQ(page->levelBar()->position, 42);

    // The cancel button across the bottom row.
    const int32_t rowH = GetUiRowHeight(480);
    Tap(400, 480 - rowH / 2);
    EXPECT_EQ(worker_.cancels, 1);
    EXPECT_EQ(owner->statuses, std::vector<int32_t>{kRouteCancelled});
    // The owner destroyed the page on the result.
    EXPECT_EQ(owner->progress, nullptr);
    EXPECT_EQ(GetPageCount(), 0);
    owner->Destroy();
}

TEST_F(RouteProgressTest, CancelHidesThePageUntilTheOwnerDestroysIt) {
    auto* page = new RouteProgressPage(nullptr, 77, RouteRequest::Create(), 0);
    page->Show();
    Pump();
    page->Cancel();
    EXPECT_EQ(worker_.cancels, 1);
    EXPECT_FALSE(page->IsShown());
    EXPECT_EQ(GetPageCount(), 1);
    page->Destroy();
}

TEST_F(RouteProgressTest, TheStreetTextIsTheTitleOnceOneIsSet) {
    auto* page = new RouteProgressPage(nullptr, 77, nullptr, 0);
    page->SetStreetTextA("Talweg 5");
    EXPECT_EQ(std::u16string(page->GetStreetText(), page->GetStreetLength()), u"Talweg 5");
    // Empty texts change nothing.
    page->SetTitleText(u"", 0);
    page->SetStreetText(u"x", 0);
    EXPECT_EQ(std::u16string(page->GetStreetText(), page->GetStreetLength()), u"Talweg 5");
    page->SetTitleText(u"Campsite", 8);
    page->SetStreetText(u"Hangweg", 7);
    EXPECT_EQ(std::u16string(page->GetStreetText(), page->GetStreetLength()), u"Campsite");
    page->SetNameTextA("Start");
    EXPECT_EQ(page->nameText(), u"Start");
    page->Destroy();
}

// ---- The plan page ----

MapPoint PlanTownPoint(double east, double north) {
    constexpr double kLat = 45.015, kLon = 7.012;
    MapPoint m;
    DegreesToMap(kLon + east / (111320.0 * std::cos(kLat * M_PI / 180)), kLat + north / 111320.0, &m);
    return m;
}

// The small town of the route handler tests, built once.
struct ProgressPlanTown {
    ProgressPlanTown() {
        cardbuilder::OsmCardOptions options;
        cardbuilder::OsmBuildStats stats;
        std::string error;
        ok = cardbuilder::BuildCardFromOsm(DataPath("osm/reroute.osm"), dir.path() / "card", options, &stats, &error);
        EXPECT_TRUE(ok) << error;
        ok = ok && file.OpenHostFile((dir.path() / "card/tavrin/db/navimap.zfs").string()) == 0;
        RegisterMapHeaderPart();
        ok = ok && db.Open(&file, 8 << 20) == 0;
        const MapHeader* header = ok ? GetMapHeader(&db) : nullptr;
        ok = ok && header != nullptr;
        if (ok) NumberMapLayersFor(db.layers(), *header, false);
        ok = ok && view.Open(&db) == 0;
        tables = BuildRouteCostTables(&scale);
    }
    TempDir dir;
    ContainerFile file{1};
    MapDb db;
    RoadView view;
    uint32_t scale = 0;
    std::unique_ptr<RouteCostTables> tables;
    bool ok = false;
};

ProgressPlanTown& TheProgressPlanTown() {
    static ProgressPlanTown* t = new ProgressPlanTown;
    return *t;
}

TEST_F(RouteProgressTest, TheWholeBarCountsTheLegsBefore) {
    ProgressPlanTown& town = TheProgressPlanTown();
    ASSERT_TRUE(town.ok);
    // Map points count from the card's origin.
    SetMapOrigin(town.file.header().originLon * 1e-5, town.file.header().originLat * 1e-5);
    RoutePlan plan(town.tables.get(), kRouteTimeScale);
    PlanEnvironment env;
    env.view = &town.view;
    plan.SetEnvironment(env);
    PlanEntry e;
    e.active = 1;
    e.start = PlanTownPoint(0, 20);
    for (const MapPoint p :
         {PlanTownPoint(0, 700), PlanTownPoint(0, 1400), PlanTownPoint(500, 1500), PlanTownPoint(300, 1500)})
        e.stops[e.stopCount++].point = p;
    ASSERT_EQ(plan.LoadAndPlan(0, e), 1);
    // The first leg came back: the second (k = 1) is calculated.
    plan.AppendLegRoute(CreateRoute(RouteRequest::Create()), 0);
    ASSERT_EQ(plan.legsPlanned(), 1);
    UsePlan(&plan);

    auto* page = new PlanProgressPage(nullptr, 77, plan.ReleaseLegRequest(1), 1);
    page->SetStopText(1, u"Bergweg", 7, u"Bergweg 1, Town", 15);
    page->Show();
    Pump();
    ASSERT_EQ(worker_.jobs.size(), 1u);
    EXPECT_EQ(worker_.jobs[0].kind, 2);
    EXPECT_EQ(worker_.jobs[0].resultType, kMsgNextLegCalculated);
    PostProgress(page, 50);
    EXPECT_EQ(page->legBar()->position, 50);
    EXPECT_EQ(page->totalBar()->position, 25 + 12);

    // The next leg goes on the next paint, and only then.
    EXPECT_EQ(page->SetPlan(RouteRequest::Create()), 1);
    EXPECT_TRUE(page->requestPending());
    Pump();
    EXPECT_EQ(worker_.jobs.size(), 2u);
    EXPECT_FALSE(page->requestPending());
    page->Destroy();
    Pump();
    // The plan keeps its leg routes for the engine, which never took this one.
    FreeRoute(plan.TakeLegRoute(0));
}

TEST_F(RouteProgressTest, APlanWithoutStopsLeavesTheWholeBarToTheLeg) {
    RoutePlan plan(nullptr, kRouteTimeScale);
    plan.LoadEntry(0, PlanEntry{});
    ASSERT_EQ(plan.entry()->stopCount, 0);
    for (RoutePlan* p : {&plan, static_cast<RoutePlan*>(nullptr)}) {
        UsePlan(p);
        auto* page = new PlanProgressPage(nullptr, 77, nullptr, 0);
        page->Show();
        Pump();
        PostProgress(page, 60);
        EXPECT_EQ(page->legBar()->position, 60);
        EXPECT_EQ(page->totalBar()->position, 60);
        page->Destroy();
        Pump();
    }
}

TEST_F(RouteProgressTest, APlanPageClosedBeforeItsPaintFreesItsRequests) {
    auto* page = new PlanProgressPage(nullptr, 77, RouteRequest::Create(), 0);
    // A newer leg replaces the one still waiting.
    page->SetPlan(RouteRequest::Create());
    Pump();
    EXPECT_TRUE(worker_.jobs.empty());
    page->Destroy();
    Pump();
}

// ---- The next-stop choice ----

class NextStopChoice : public RouteProgressTest {
protected:
    // A plan of n stops whose first `reached` are behind.
    void LoadPlan(int n, int reached) {
        PlanEntry e;
        e.active = 1;
        e.stopCount = static_cast<uint8_t>(n);
        for (int k = 0; k < reached; ++k) e.stops[static_cast<size_t>(k)].state = kStopReached;
        plan_.LoadEntry(0, e);
        UsePlan(&plan_);
    }
    static int32_t OnDestroyed(void* self, const WndMsg&, intptr_t extra) {
        static_cast<NextStopChoice*>(self)->results_.push_back(reinterpret_cast<NextStopCtrl*>(extra)->result());
        return 0;
    }
    NextStopCtrl* Open() {
        auto* ctrl = new NextStopCtrl(nullptr);
        ctrl->AddMessageHook(MSG_DESTROY, this, &NextStopChoice::OnDestroyed, reinterpret_cast<intptr_t>(ctrl));
        ctrl->Show();
        Pump();
        return ctrl;
    }

    RoutePlan plan_{nullptr, kRouteTimeScale};
    std::vector<int32_t> results_;
};

TEST_F(NextStopChoice, OneStopButtonWhenTheFirstOpenStopIsTheLast) {
    struct Case {
        int n, reached, buttons;
    };
    for (const Case c : {Case{3, 2, 2}, Case{3, 1, 3}, Case{3, 0, 3}, Case{1, 0, 2}, Case{0, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.n << " stops, " << c.reached << " reached");
        LoadPlan(c.n, c.reached);
        auto* ctrl = Open();
        EXPECT_EQ(ctrl->buttonCount(), c.buttons);
        ctrl->Destroy();
        Pump();
    }
}

TEST_F(NextStopChoice, AClickStoresItsResultAndClosesTheChoice) {
    // Buttons 51 high, 2 apart, from y 220 at x 262 on the wide screen.
    struct Case {
        int reached;
        int32_t y, result;
    };
    for (const Case c : {Case{0, 240, 0}, Case{0, 293, 1}, Case{0, 346, 2}, Case{2, 293, 2}}) {
        SCOPED_TRACE(c.y);
        LoadPlan(3, c.reached);
        results_.clear();
        Open();
        Tap(300, c.y);
        EXPECT_EQ(results_, std::vector<int32_t>{c.result});
    }
}

TEST_F(NextStopChoice, TheBoxIsLowerWithOneStopButton) {
    // Left of the buttons, below the shorter box and inside the taller.
    struct Case {
        int reached;
        bool white;
    };
    for (const Case c : {Case{2, false}, Case{0, true}}) {
        SCOPED_TRACE(c.reached);
        LoadPlan(3, c.reached);
        auto* ctrl = Open();
        EXPECT_EQ(At(150, 320) == kWhite565, c.white);
        // Outside the box the map shows darkened.
        EXPECT_NE(At(50, 50), kWhite565);
        ctrl->Destroy();
        Pump();
    }
}

TEST_F(NextStopChoice, TheTitleIsWhiteOnTheBoxsTopEdge) {
    // A top edge as tall as the title and a title to draw.
    std::vector<ArchiveSet> sets = FixtureSets();
    sets[0].frames.resize(120);
    for (int32_t f = 114; f <= 119; ++f) sets[0].frames[static_cast<size_t>(f)] = SolidFrame(8, 44, FrameColour(f));
    ScopedArchive edged(sets);
    TempDir root;
    struct Restore {
        int32_t menu = gMenuImageSet;
        ~Restore() {
            FreeTextTable();
            SetStringArchivePath("");
            platform::DeviceFs::ClearRoot();
            gMenuImageSet = menu;
        }
    } restore;
    gMenuImageSet = OpenImageSet("MENU");
    ASSERT_TRUE(platform::DeviceFs::SetRoot(root.path()));
    cardbuilder::StringArcLanguage en;
    en.code = "en";
    en.region = "gb";
    en.separator = ",";
    en.resident[0].resize(100, "");
    en.resident[0][59] = "NEXT";
    root.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
    FreeTextTable();
    SetStringArchivePath("\\app\\string.arc");
    SetUiLanguage(0);

    LoadPlan(3, 0);
    auto* ctrl = Open();
    // The title spans 123..688 on rows 100..139, centred; the edge shows at
    // both ends beyond the short caption, and the letters are white.
    const uint16_t edge = FrameColour(115);
    EXPECT_EQ(At(130, 120), edge);
    EXPECT_EQ(At(680, 120), edge);
    int white = 0, black = 0;
    for (int32_t y = 100; y < 140; ++y) {
        for (int32_t x = 123; x < 689; ++x) {
            white += At(x, y) == kWhite565 ? 1 : 0;
            black += At(x, y) == kBlack565 ? 1 : 0;
        }
    }
    EXPECT_GT(white, 20);
    EXPECT_EQ(black, 0);

    ctrl->Destroy();
    Pump();
}

}  // namespace
}  // namespace nav::test
