// What the route menu and route totals tests share: texts, a small named
// card whose plan legs are real routes, an engine that keeps the real
// route ownership (install, alternative, activation) but scripts the
// status, the stops ahead and the alternative's figures, a worker that
// keeps each request for the test to answer, and stand-in pages for the
// registry's targets.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "card_map.h"
#include "guidance_fixture.h"
#include "kept_route_worker.h"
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
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/screens/route/route_services.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/userdata/settings.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace routemenutest {

using guidetest::Card;
using guidetest::P;
using guidetest::Road;

// Caption 141 is wider than the 400-pixel button at 24 pixels a cell.
inline constexpr const char* kLongCaption = "Avoid the next stretch of the road ahead";

inline void WriteTexts(TempDir& root) {
    cardbuilder::StringArcLanguage en;
    en.code = "en";
    en.region = "gb";
    en.separator = ",";
    en.resident[0].resize(300, "t");
    en.resident[0][123] = "mi";
    en.resident[0][140] = "Avoid a road";
    en.resident[0][141] = kLongCaption;
    en.resident[0][142] = "Cancel detour";
    en.resident[0][204] = "Traffic events";
    en.resident[2] = {"unnamed road", "Name"};
    en.resident[3].resize(60, "m");
    root.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
    FreeTextTable();
    SetStringArchivePath("\\app\\string.arc");
    SetUiLanguage(0);
}

// North from 1 to 2, east to 3, north to 5, east to 6; spurs make every
// corner a junction.
inline Card& Town() {
    static Card* card = new Card(
        {{1, {0, 0}}, {2, {0, 800}}, {3, {600, 800}}, {4, {-300, 800}}, {5, {600, 1300}}, {6, {1200, 1300}},
         {8, {900, 800}}, {9, {300, 1300}}, {10, {1500, 1300}}},
        {Road({1, 2}, "residential", {{"name", "Mill Lane"}}), Road({2, 3}, "residential", {{"name", "Harbour Road"}}),
         Road({2, 4}, "residential"), Road({3, 5}, "residential", {{"name", "Dock Street"}}),
         Road({3, 8}, "residential"), Road({5, 6}, "residential", {{"name", "Quay Lane"}}),
         Road({5, 9}, "residential"), Road({6, 10}, "residential")});
    return *card;
}

// The plan's start and three stops.
inline const std::vector<P>& Stops() {
    static const std::vector<P> stops = {{0, 20}, {0, 700}, {500, 800}, {600, 1200}};
    return stops;
}

inline LinkRef Link(int16_t column, int16_t row, uint16_t word) { return LinkRef{column, row, word}; }

// A route of n links on tile (5, row) with one instruction of 100 m per
// link, owning a request from its first to its last link through vias at
// the link indexes given (waypointLinkIndex follows), with the detour
// links given.
inline Route* MadeRoute(int32_t n, int16_t row, const std::vector<int32_t>& viaAt = {}, int32_t detourLinks = 0) {
    Route* route = new Route;
    for (int32_t i = 0; i < n; ++i) route->links.push_back(Link(5, row, static_cast<uint16_t>(0x8000 | (i + 1))));
    route->instructions.resize(static_cast<size_t>(n));
    for (RouteInstruction& in : route->instructions) in.length = 100;
    RouteRequest* rq = RouteRequest::Create();
    rq->SetOrigin(route->links.front(), 50);
    rq->SetDestination(route->links.back(), 37);
    route->waypointLinkIndex.push_back(0);
    for (size_t v = 0; v < viaAt.size(); ++v) {
        rq->InsertVia(route->links[static_cast<size_t>(viaAt[v])], 50, static_cast<int>(v));
        route->waypointLinkIndex.push_back(viaAt[v]);
    }
    route->waypointLinkIndex.push_back(n - 1);
    rq->AddExcludedLink(Link(9, 9, 9));
    if (detourLinks > 0) rq->AddDetourLinks(detourLinks, route->links.data() + 1);
    route->request.reset(rq);
    return route;
}

// The real engine's route ownership (unopened: no tracking thread) with a
// scripted status, stops ahead and alternative figures; counts installs and
// guidance starts.
class MenuEngine final : public NaviEngine {
public:
    int SetRoute(Route* route, bool start, int selector, uint8_t side, uint8_t further, bool arrival,
                 bool startPrompt) override {
        if (refuseInstall) return 0;
        ++installs;
        lastStart = start;
        lastSide = side;
        lastFurther = further;
        return NaviEngine::SetRoute(route, start, selector, side, further, arrival, startPrompt);
    }
    void StartGuidance() override { ++guidanceStarts; }
    void GetRouteStatus(RouteStatus* out) override { out->Assign(status); }
    int CountStopsAhead(MapPoint) override { return stopsAhead; }
    int32_t GetAlternativeDistance() override { return HasAlternativeRoute() ? altDistance : 0; }
    int32_t GetAlternativeTime() override { return HasAlternativeRoute() ? altTime : 0; }
    const Route* Current() {
        RouteTileBox box;
        const Route* r = GetCurrentRoute(&box);
        if (r != nullptr) ReleaseRoute();
        return r;
    }

    RouteStatus status;
    int stopsAhead = 0;
    int32_t altDistance = 0;
    int32_t altTime = 0;
    bool refuseInstall = false;
    int installs = 0;
    int guidanceStarts = 0;
    bool lastStart = true;
    int lastSide = -1;
    int lastFurther = -1;
};

// Keeps every request it is handed; the test answers.
class KeptWorker final : public KeptRequestsWorker {
public:
    // Posts the last request's answer: a route of the status, running from
    // the request's origin to its destination over `links` links.
    void Answer(int32_t status, int32_t links = 4) {
        ASSERT_FALSE(requests.empty());
        RouteRequest* rq = requests.back();
        handedOn.insert(rq);
        Route* route = CreateRoute(rq);
        route->status = status;
        if (status == 0) {
            route->links.push_back(rq->waypoints.front().candidates.front());
            for (int32_t i = 1; i + 1 < links; ++i)
                route->links.push_back(Link(7, 7, static_cast<uint16_t>(0x8000 | i)));
            route->links.push_back(rq->waypoints.back().candidates.front());
            route->instructions.resize(route->links.size());
            for (RouteInstruction& in : route->instructions) in.length = 100;
            route->waypointLinkIndex = {0, route->linkCount() - 1};
        }
        WndMsg msg;
        msg.type = kMsgRouteCalculated;
        msg.windowId = resultWindow;
        msg.SetPayload(route);
        ASSERT_NE(WmPostMessage(&msg), 0);
    }
};

class RouteMenuFixture : public ToolkitFixture {
protected:
    void SetUp() override {
        SetUpScreen(800, 480);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        WriteTexts(root_);
        settings_.SetDistanceUnit(0);
        LastRouteRec record;
        record.kind = 1;
        SetShortName(&record.destName, u"Quay Lane", 9, 1);
        SetShortName(&record.startName, u"Mill Lane", 9, 0);
        record.roadNameId = 12;
        record.roadSide = 2;
        record.houseNumberLen = 1;
        record.houseNumber[0] = '4';
        last_.Set(record);
        ResetPageMakers();
        for (const char* target : {"DetourRoadsPage", "AvoidDistancePage", "TmcEventPage", "DestConfirmPage"}) {
            SetPageMakerFor(target, [this](const PageRequest& request) -> Page* {
                opened_.push_back(request);
                return new Page(nullptr, true, true);
            });
        }
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
        Serve();
    }
    void TearDown() override {
        ToolkitFixture::TearDown();
        SetPageReportSink({});
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        engine_.ClearRoute();
        plan_.reset();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    void Serve() {
        RoutePageServices s;
        s.engine = &engine_;
        s.worker = &worker_;
        s.settings = &settings_;
        s.state = &state_;
        s.lastRoute = &last_;
        s.plan = plan_.get();
        if (cardOpen_) s.db = &db_;
        SetRoutePageServices(s);
    }

    // The card, and a plan of Stops() being driven on its second leg: the
    // first stop reached, leg 1's route installed in the engine (which owns
    // it).
    void DriveSecondLegOfAPlan() {
        ASSERT_TRUE(Town().ok());
        ASSERT_TRUE(OpenCardMap(Town().path(), file_, db_));
        cardOpen_ = true;
        for (uint32_t& w : tables_.words) w = 128;
        env_.view = &Town().cmd().view();
        plan_ = std::make_unique<RoutePlan>(&tables_, kRouteTimeScale);
        plan_->Init(env_);
        PlanEntry e;
        e.active = 1;
        e.start = guidetest::Map(Stops()[0]);
        SetShortName(&e.name, u"Coast", 5, 0);
        for (size_t i = 0; i + 1 < Stops().size(); ++i) {
            e.stops[i].point = guidetest::Map(Stops()[i + 1]);
            e.stops[i].extra = 3;
        }
        e.stopCount = static_cast<uint8_t>(Stops().size() - 1);
        ASSERT_EQ(plan_->LoadAndPlan(-1, e), 1);
        plan_->AppendLegRoute(Leg(0, 1), 0);
        ASSERT_EQ(1, engine_.SetRoute(plan_->TakeLegRoute(0), false, 0, 3, 0, true, true));
        ASSERT_EQ(plan_->ReplanFromNextStop({0, 0, 0}), 1);
        ASSERT_EQ(plan_->currentLeg(), 1);
        plan_->AppendLegRoute(Leg(1, 2), 0);
        ASSERT_EQ(1, engine_.SetRoute(plan_->TakeLegRoute(1), false, 0, 3, 1, true, true));
        ASSERT_EQ(plan_->LegRoute(1), nullptr);
        engine_.installs = 0;
        Serve();
    }

    static Route* Leg(size_t from, size_t to) {
        RoutePtr r = Town().Calc({Stops()[from], Stops()[to]});
        EXPECT_NE(r, nullptr) << from << " to " << to;
        return r.release();
    }

    std::vector<std::string> Lines(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : lines_)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    // A button's click as the loop delivers it, then what it queued.
    void Click(Widget* w) {
        w->FireEvent("clicked", nullptr);
        Pump();
    }

    TempDir root_;
    ContainerFile file_{1};
    MapDb db_;
    bool cardOpen_ = false;
    RouteCostTables tables_;
    PlanEnvironment env_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    SharedState state_;
    LastRoute last_{nullptr};
    MenuEngine engine_;
    KeptWorker worker_;
    std::unique_ptr<RoutePlan> plan_;
    std::vector<PageRequest> opened_;
    std::vector<std::string> lines_;
};

}  // namespace routemenutest
}  // namespace nav::test
