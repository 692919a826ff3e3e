// What the own-route summary, leg page and itinerary tests share: texts, a
// small named card whose legs are real routes, a route plan and an own
// route over it, an engine that counts installs and guidance starts (its
// status scripted on demand), and a map factory whose point view the test
// closes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "card_map.h"
#include "guidance_fixture.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/shared_state.h"
#include "nav/guidance/guide_types.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/ui_clock.h"
#include "nav/userdata/settings.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace summarytest {

using guidetest::Card;
using guidetest::P;
using guidetest::Road;

// The archive lands in the test's own directory, and SetStringArchivePath then names it by device
// path: "app/string.arc" under the root is "\app\string.arc" on the device. The device root
// therefore has to be set before the texts are used, as SetUp does.
inline void WriteTexts(TempDir& root) {
    cardbuilder::StringArcLanguage en;
    en.code = "en";
    en.region = "gb";
    en.separator = ",";
    // The resize comes first because the lines below assign by index. An index not set here reads
    // "t" (block 3 uses "m"), so an unexpected text shows up as a bare letter in a test. A new
    // index must stay below 300.
    en.resident[0].resize(300, "t");
    en.resident[0][45] = "Map";
    en.resident[0][48] = "Save";
    en.resident[0][51] = "Rename";
    en.resident[0][57] = "My route\nsecond line";
    en.resident[0][76] = "Go";
    en.resident[0][77] = "Demo";
    en.resident[0][78] = "Guide";
    en.resident[0][95] = "AM";
    en.resident[0][96] = "PM";
    en.resident[0][123] = "mi";
    en.resident[0][124] = "yd";
    en.resident[0][173] = "ft";
    en.resident[0][198] = "Reached";
    en.resident[0][199] = "Skipped";
    en.resident[2] = {"unnamed road", "Name"};
    en.resident[3].resize(60, "m");
    root.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
    FreeTextTable();
    SetStringArchivePath("\\app\\string.arc");
    SetUiLanguage(0);
}

// North from 1 to 2, east to 3, north to 5, east to 6, north to 7; spurs
// make every corner a junction.
inline Card& Town() {
    // Built on the first call and never deleted, so all tests in the process share one card and
    // its path, and nothing is torn down at exit. Tests must not change it. The spurs to 4, 8, 9
    // and 10 have no name; nodes 2, 3, 5 and 6 each join three roads.
    static Card* card = new Card(
        {{1, {0, 0}}, {2, {0, 800}}, {3, {600, 800}}, {4, {-300, 800}}, {5, {600, 1300}}, {6, {1200, 1300}},
         {7, {1200, 1900}}, {8, {900, 800}}, {9, {300, 1300}}, {10, {1500, 1300}}},
        {Road({1, 2}, "residential", {{"name", "Mill Lane"}}), Road({2, 3}, "residential", {{"name", "Harbour Road"}}),
         Road({2, 4}, "residential"), Road({3, 5}, "residential", {{"name", "Dock Street"}}),
         Road({3, 8}, "residential"), Road({5, 6}, "residential", {{"name", "Quay Lane"}}),
         Road({5, 9}, "residential"), Road({6, 7}, "residential", {{"name", "Pier Street"}}),
         Road({6, 10}, "residential")});
    return *card;
}

// The plan's start and four stops along the way, and where the legs end.
inline const std::vector<P>& Stops() {
    // Each stop lies on a road, not on a node. Stops 0 and 1 are both on Mill Lane, so leg 0 has
    // no corner; leg 1 turns at node 2, leg 2 at node 3, and leg 3, from Dock Street to Pier
    // Street, passes both 5 and 6. Moving a stop past a corner changes which turns its leg
    // contains.
    static const std::vector<P> stops = {{0, 20}, {0, 700}, {500, 800}, {600, 1200}, {1200, 1800}};
    return stops;
}

// Counts what the pages ask of the engine; the status is the engine's
// unless scripted.
class CountingEngine final : public NaviEngine {
public:
    // The call is counted and its arguments kept before the real engine runs, so an install that
    // the engine turns down still counts.
    int InstallRoute(Route* route, int selector, uint8_t side, uint8_t further, bool arrivalPrompt) override {
        ++installs;
        lastSide = side;
        lastFurther = further;
        lastArrival = arrivalPrompt;
        return NaviEngine::InstallRoute(route, selector, side, further, arrivalPrompt);
    }
    void StartGuidance() override {
        ++guidanceStarts;
        NaviEngine::StartGuidance();
    }
    void GetRouteStatus(RouteStatus* out) override {
        if (scripted) {
            out->Assign(status);
            return;
        }
        NaviEngine::GetRouteStatus(out);
    }
    // The route the engine holds now (null for none); not held after.
    const Route* Current() {
        // The hold is given back only when a route was returned. The pointer is good for comparing
        // identity, and for reading only as long as the engine keeps that route.
        RouteTileBox box;
        const Route* r = GetCurrentRoute(&box);
        if (r != nullptr) ReleaseRoute();
        return r;
    }

    int installs = 0;
    int guidanceStarts = 0;
    // -1 lies outside the uint8_t range of the arguments, so it can only mean that no install has
    // happened yet.
    int lastSide = -1;
    int lastFurther = -1;
    bool lastArrival = false;
    bool scripted = false;
    RouteStatus status;
};

// The point view is a plain widget the test destroys.
class PointViewFactory final : public MapControlFactory {
public:
    HostedMapBrowse* CreateMapBrowse(Widget*, int32_t, int32_t, int32_t, int32_t, const MapBrowseArgs&) override {
        return nullptr;
    }
    Widget* CreatePointView(Widget* parent, int32_t, int32_t, int32_t w, int32_t h, MapPoint centre, uint32_t scale,
                            int32_t heading) override {
        ++views;
        lastCentre = centre;
        lastScale = scale;
        lastHeading = heading;
        // The view takes the requested size but sits at 0, 0 of its parent, whatever position was
        // asked for. The pointer is not cleared when the test destroys the widget, so it must not
        // be used after that.
        last = new Widget(parent, 0, 0, w, h, true);
        return last;
    }
    int views = 0;
    MapPoint lastCentre;
    uint32_t lastScale = 0;
    int32_t lastHeading = -1;
    Widget* last = nullptr;
};


class SummaryFixture : public ToolkitFixture {
protected:
    // The device root must precede the texts, and the card's view must be in env_ before either
    // Init. A failed ASSERT leaves SetUp early; gtest then skips the test body but still runs
    // TearDown, which has to cope with plan_ and own_ still null.
    void SetUp() override {
        SetUpScreen(800, 480);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        WriteTexts(root_);
        ASSERT_TRUE(Town().ok());
        ASSERT_TRUE(OpenCardMap(Town().path(), file_, db_));
        for (uint32_t& w : tables_.words) w = 128;
        settings_.SetDistanceUnit(0);
        env_.view = &Town().cmd().view();
        plan_ = std::make_unique<RoutePlan>(&tables_, kRouteTimeScale);
        plan_->Init(env_);
        own_ = std::make_unique<OwnRoute>(&tables_, kRouteTimeScale);
        own_->Init(env_);

        // The services hold bare pointers to fixture members, so TearDown replaces them with an
        // empty set before those members go.
        RoutePageServices s;
        s.engine = &engine_;
        s.settings = &settings_;
        s.state = &state_;
        s.db = &db_;
        s.plan = plan_.get();
        s.ownRoute = own_.get();
        SetRoutePageServices(s);
        ResetPageMakers();
        SetMapControlFactory(&factory_);
        // The sink captures this and must be removed before the fixture is destroyed.
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    // The base goes first, while services, factory and sink are still in place for whatever it
    // closes. The engine drops its route before the plans are released, and the device root is
    // cleared last.
    void TearDown() override {
        ToolkitFixture::TearDown();
        SetPageReportSink({});
        SetMapControlFactory(nullptr);
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        engine_.ClearRoute();
        plan_.reset();
        own_.reset();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    // A leg between two of the stops, owned by the caller.
    static Route* Leg(size_t from, size_t to) {
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value; on failure the caller receives null.
        RoutePtr r = Town().Calc({Stops()[from], Stops()[to]});
        EXPECT_NE(r, nullptr) << from << " to " << to;
        return r.release();
    }

    // The plan of Stops() with the given stop states, every leg calculated,
    // leg 0 installed in the engine (which owns it) without guidance.
    void MakePlan(const std::vector<uint8_t>& states, uint8_t fixedDestination = 0) {
        // Takes at most four states: there are four names, and Stops()[i + 1] ends at index 4. A
        // failed ASSERT only leaves this helper, so the test itself carries on unless it checks
        // for a fatal failure.
        PlanEntry e;
        e.active = 1;
        e.flag = fixedDestination;
        e.start = guidetest::Map(Stops()[0]);
        SetShortName(&e.name, u"Coast", 5, 0);
        SetShortName(&e.startName, u"Home", 4, 0);
        const char16_t* names[] = {u"Mill", u"Harbour", u"Dock", u"Pier"};
        for (size_t i = 0; i < states.size(); ++i) {
            PlanStop& s = e.stops[i];
            s.point = guidetest::Map(Stops()[i + 1]);
            SetShortName(&s.name, names[i], static_cast<uint32_t>(std::u16string_view(names[i]).size()), 0);
            s.state = states[i];
            // Alternates 1, 2, 1, 2 over the four stops, so neighbouring stops can be told apart
            // by their side.
            s.extra = static_cast<uint8_t>(1 + i % 2);  // road side
        }
        e.stopCount = static_cast<uint8_t>(states.size());
        // -1 stands where MakeOwnRoute passes a list index: this entry is built here and was not
        // added to a list.
        ASSERT_EQ(plan_->LoadAndPlan(-1, e), 1);
        // Replaces the entry's short "Coast", as the next line replaces "Harbour" for stop 1. The
        // lengths are counted by hand (14 and 18 characters) and must follow any change of text.
        plan_->SetName(u"The coast road", 14);
        plan_->SetStopName(1, u"Harbour Road, Town", 18);
        // Leg i runs from Stops()[i] to Stops()[i + 1], so the legs must be appended in order;
        // four states give four legs.
        for (size_t i = 0; i < states.size(); ++i) plan_->AppendLegRoute(Leg(i, i + 1), 0);
        ASSERT_EQ(plan_->legsPlanned(), static_cast<int>(states.size()));
        ASSERT_EQ(plan_->currentLeg(), 0);
        // Taking leg 0 moves it out of the plan to the engine, while the later legs stay with the
        // plan.
        ASSERT_EQ(1, engine_.SetRoute(plan_->TakeLegRoute(0), false, 0, kSideUnknown, 1, true, true));
        installedLeg0_ = engine_.Current();
        ASSERT_NE(installedLeg0_, nullptr);
    }

    // An own route over the first three stops, stored in its list at index
    // 0, leg 0 installed in the engine.
    void MakeOwnRoute() {
        OwnRouteEntry e;
        e.active = 1;
        e.start = guidetest::Map(Stops()[0]);
        SetShortName(&e.name, u"Old name", 8, 0);
        SetShortName(&e.startName, u"Home", 4, 0);
        const char16_t* names[] = {u"Mill", u"Harbour"};
        for (size_t i = 0; i < 2; ++i) {
            OwnRoutePoint& p = e.points[i];
            p.point = guidetest::Map(Stops()[i + 1]);
            SetShortName(&p.name, names[i], static_cast<uint32_t>(std::u16string_view(names[i]).size()), 0);
            // The same side that SetRoute is given below, where MakePlan passes kSideUnknown.
            p.extra = 2;
        }
        e.pointCount = 2;
        // Copied once e is complete, so the two entries differ only in name.
        OwnRouteEntry other = e;
        SetShortName(&other.name, u"Other", 5, 0);
        own_->list()->Add(e, true);
        own_->list()->Add(other, true);
        ASSERT_EQ(own_->LoadAndPlan(0, *own_->list()->GetRoute(0)), 1);
        own_->AppendLegRoute(Leg(0, 1), 0);
        own_->AppendLegRoute(Leg(1, 2), 0);
        ASSERT_EQ(1, engine_.SetRoute(own_->TakeLegRoute(0), false, 0, 2, 1, true, true));
        installedLeg0_ = engine_.Current();
    }

    // rfind with position 0 tests only the start of a line, so a prefix found further in does not
    // count. Matches keep the order of reporting; an empty prefix returns every line.
    std::vector<std::string> Lines(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : lines_)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    TempDir root_;
    ContainerFile file_{1};
    MapDb db_;
    RouteCostTables tables_;
    PlanEnvironment env_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    SharedState state_;
    CountingEngine engine_;
    std::unique_ptr<RoutePlan> plan_;
    std::unique_ptr<OwnRoute> own_;
    PointViewFactory factory_;
    VirtualUiClock clock_;
    // Declared after clock_ because it takes its address: it is built later and destroyed first.
    ScopedUiClock scopedClock_{&clock_};
    std::vector<std::string> lines_;
    // Not owned. It is for comparing with engine_.Current() and may dangle once the engine lets
    // leg 0 go.
    const Route* installedLeg0_ = nullptr;
};

}  // namespace summarytest
}  // namespace nav::test
