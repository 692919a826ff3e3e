// The detours: the range and row texts and the distance tables as tables;
// the one request builder over a small hand-made route, one table for the
// three kinds; the road list over a route calculated on a small named card
// (a road that leaves and comes back, two names on one link, names that are
// not listed, unnamed roundabouts inside and after a road's stretch, the
// start at the length still to drive on the current link); the requests
// the two pages hand to a scripted worker; and what a result does (message
// 7 or 8, or the alternative route and the route totals page), all on the
// real user-interface loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "card_map.h"
#include "guidance_fixture.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/link_names.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/route/detour_pages.h"
#include "nav/screens/route/detour_request.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/widget_registry.h"
#include "nav/userdata/settings.h"
#include "scripted_route_worker.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace detourtest {

using guidetest::Card;
using guidetest::P;
using guidetest::Road;

// ---- Texts ---------------------------------------------------------------------------

TEST(DetourRangeTextTest, MetricAndImperialByTheirRules) {
    struct Case {
        int32_t s, e;
        bool imperial;
        const char* text;
    };
    const Case cases[] = {
        // Metric: both with a decimal below 10 km at the end, the start only
        // below 10 km at the start, whole kilometres beyond.
        {1234, 5678, false, "[1.2~5.6KM] "},
        {1234, 12345, false, "[1.2~12KM] "},
        {12000, 15000, false, "[12~15KM] "},
        {0, 999, false, "[0.0~0.9KM] "},
        {9999, 10000, false, "[9.9~10KM] "},
        // Imperial: 1000 m is 0.62 mi, 5000 m 3.10 mi, 20000 m 12.42 mi,
        // 40000 m 24.85 mi.
        {1000, 5000, true, "[0.6~3.1Mile] "},
        {5000, 20000, true, "[3.1~12Miles] "},
        {20000, 40000, true, "[12~24Miles] "},
        {-200, 1000, true, "[-0.1~0.6Mile] "},
        {-200, 20000, true, "[-0.1~12Miles] "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetourRoadsPage::FormatRangeText(c.s, c.e, c.imperial, "."), c.text) << c.s << " " << c.e;
    EXPECT_EQ(DetourRoadsPage::FormatRangeText(1234, 5678, false, ","), "[1,2~5,6KM] ");
}

TEST(DetourRowTextTest, AtMost255UnitsCutOnACharacter) {
    const std::u16string range = u"[1.2~5.6KM] ";
    EXPECT_EQ(DetourPage::RowText(range, u"Mill Lane"), u"[1.2~5.6KM] Mill Lane");
    // A long name no longer wraps to a short piece: the row keeps 255 units.
    const std::u16string longName(256, u'x');
    const std::u16string row = DetourPage::RowText(range, longName);
    EXPECT_EQ(row.size(), 255u);
    EXPECT_EQ(row.substr(0, range.size()), range);
    // A character of two units that would straddle the cut is left out whole.
    std::u16string pairs = std::u16string(242, u'y') + u"\U0001F697";
    const std::u16string cut = DetourPage::RowText(range, pairs);
    EXPECT_EQ(cut.size(), 254u);
    EXPECT_EQ(cut.back(), u'y');
}

TEST(DetourDistanceTableTest, BothUnitsCaptionsAndMetres) {
    const AvoidDistanceEntry* metric = AvoidDistancePage::AvoidDistanceTable(false);
    const AvoidDistanceEntry* imperial = AvoidDistancePage::AvoidDistanceTable(true);
    const struct {
        const char* metric;
        int32_t metres;
        const char* imperial;
        int32_t imperialMetres;
    } rows[AvoidDistancePage::kRows] = {
        {"1 KM", 1000, "1 Mile", 1609},        {"2 KM", 2000, "2 Miles", 3218},
        {"3 KM", 3000, "3 Miles", 4827},       {"4 KM", 4000, "4 Miles", 6437},
        {"5 KM", 5000, "5 Miles", 8046},       {"10 KM", 10000, "10 Miles", 16093},
        {"20 KM", 20000, "20 Miles", 32186},   {"30 KM", 30000, "30 Miles", 48279},
        {"40 KM", 40000, "40 Miles", 64372},   {"50 KM", 50000, "50 Miles", 80465},
        {"100 KM", 100000, "100 Miles", 160930},
    };
    for (int k = 0; k < AvoidDistancePage::kRows; ++k) {
        EXPECT_STREQ(metric[k].caption, rows[k].metric) << k;
        EXPECT_EQ(metric[k].metres, rows[k].metres) << k;
        EXPECT_STREQ(imperial[k].caption, rows[k].imperial) << k;
        EXPECT_EQ(imperial[k].metres, rows[k].imperialMetres) << k;
    }
}

TEST(DetourNameTest, OnlyUsableOrdinaryNamesGiveRows) {
    auto name = [](uint32_t id, uint8_t usable, uint8_t label) {
        LinkName n;
        n.id = id;
        n.flag3 = usable;
        n.label = label;
        return n;
    };
    EXPECT_TRUE(DetourRoadsPage::ListsName(name(12, 1, 0)));
    EXPECT_FALSE(DetourRoadsPage::ListsName(name(12, 0, 0)));  // not usable
    EXPECT_FALSE(DetourRoadsPage::ListsName(name(12, 1, 1)));  // a special entry
    EXPECT_FALSE(DetourRoadsPage::ListsName(name(kNoNameId, 1, 0)));
}

// ---- The request builder ----------------------------------------------------------------

LinkRef L(int i) { return LinkRef{3, 4, static_cast<uint16_t>(0x8000 | i)}; }

// Ten links; the origin at 0, vias at 3 and 6 (the second with two
// candidates), the destination at 9 with two candidates.
RoutePtr HandMadeRoute() {
    RouteRequest* rq = RouteRequest::Create();
    rq->SetOrigin(L(0), 10);
    rq->InsertVia(L(3), 100, 0);
    rq->InsertVia(L(6), 100, 1);
    rq->InsertVia(L(106), 40, 1);
    rq->SetDestination(L(9), 70);
    rq->SetDestination(L(109), 30);
    rq->AddExcludedLink(L(200));
    rq->AddExcludedLink(L(201));
    rq->AddDetourLinks(1, std::vector<LinkRef>{L(300)}.data());
    rq->SetOptions(2, 1, 1, 4, 0, 77, 0x4000, 1, 1, 0, 1);
    MetricVehicleProfile profile;
    profile.format = 1;
    profile.classCode = 9;
    rq->SetVehicleProfile(profile);
    RoutePtr route(CreateRoute(rq));
    for (int i = 0; i < 10; ++i) route->links.push_back(L(i));
    route->instructions.resize(10);
    route->waypointLinkIndex = {0, 3, 6, 9};
    return route;
}

std::vector<int> Indexes(const std::vector<LinkRef>& links) {
    std::vector<int> out;
    for (const LinkRef& l : links) out.push_back(l.index());
    return out;
}

TEST(RecalcRequestTest, OneTableOverTheThreeKinds) {
    const RoutePtr route = HandMadeRoute();
    struct Case {
        const char* what;
        RecalcParams p;
        std::vector<std::vector<int>> vias;  // candidate indexes per via
        std::vector<int> detour;
    };
    auto Params = [](RecalcKind kind, int32_t current, int32_t stops, int32_t passed, int32_t first, int32_t count) {
        RecalcParams p;
        p.kind = kind;
        p.current = current;
        p.stopsAhead = stops;
        p.passedThrough = passed;
        p.detourFirst = first;
        p.detourCount = count;
        return p;
    };
    const Case cases[] = {
        {"cancel before both vias", Params(RecalcKind::kCancel, 0, 2, 0, 0, 0), {{3}, {6, 106}}, {}},
        {"cancel past the first via", Params(RecalcKind::kCancel, 4, 1, 4, 0, 0), {{6, 106}}, {}},
        {"cancel on a via's link: passed", Params(RecalcKind::kCancel, 3, 2, 3, 0, 0), {{6, 106}}, {}},
        // A stop count above n - 2 never makes the origin a via.
        {"cancel with too many stops", Params(RecalcKind::kCancel, 1, 7, 1, 0, 0), {{3}, {6, 106}}, {}},
        {"cancel without vias ahead", Params(RecalcKind::kCancel, 7, 0, 7, 0, 0), {}, {}},
        {"a road over the first via", Params(RecalcKind::kRoad, 1, 2, 5, 2, 3), {{6, 106}}, {2, 3, 4}},
        {"a road before the vias", Params(RecalcKind::kRoad, 0, 2, 2, 1, 2), {{3}, {6, 106}}, {1, 2}},
        {"a distance over both vias", Params(RecalcKind::kDistance, 1, 2, 7, 2, 5), {}, {2, 3, 4, 5, 6}},
        {"a distance on the last two links", Params(RecalcKind::kDistance, 8, 0, 9, 9, 0), {}, {}},
        {"a range past the route is cut to it", Params(RecalcKind::kRoad, 1, 2, 12, 8, 5), {}, {8, 9}},
        {"a status past the route: origin 0", Params(RecalcKind::kCancel, 40, 2, 0, 0, 0), {{3}, {6, 106}}, {}},
    };
    for (const Case& c : cases) {
        RouteRequestPtr rq(BuildRecalcRequest(*route, c.p));
        ASSERT_NE(rq, nullptr) << c.what;
        ASSERT_EQ(rq->waypointCount(), static_cast<int32_t>(c.vias.size()) + 2) << c.what;
        const int32_t origin = c.p.current < 10 ? c.p.current : 0;
        EXPECT_EQ(Indexes(rq->waypoints.front().candidates), std::vector<int>{origin}) << c.what;
        EXPECT_EQ(rq->waypoints.front().values, std::vector<int32_t>{50}) << c.what;
        EXPECT_EQ(Indexes(rq->waypoints.back().candidates), (std::vector<int>{9, 109})) << c.what;
        EXPECT_EQ(rq->waypoints.back().values, (std::vector<int32_t>{70, 30})) << c.what;
        for (size_t v = 0; v < c.vias.size(); ++v)
            EXPECT_EQ(Indexes(rq->waypoints[v + 1].candidates), c.vias[v]) << c.what << " via " << v;
        EXPECT_EQ(Indexes(rq->excludedLinks), (std::vector<int>{200, 201})) << c.what;
        // The old detour links never carry over.
        EXPECT_EQ(Indexes(rq->penalisedLinks), c.detour) << c.what;
    }
}

TEST(RecalcRequestTest, OptionsProfileAndTheForcedAvoidance) {
    const RoutePtr route = HandMadeRoute();
    RecalcParams p;
    p.kind = RecalcKind::kDistance;
    p.current = 2;
    p.departureTime = 1234567;
    RouteRequestPtr rq(BuildRecalcRequest(*route, p));
    ASSERT_NE(rq, nullptr);
    EXPECT_EQ(rq->routeType, 2);
    EXPECT_EQ(rq->flaggedLinkPenalty, 1);
    EXPECT_EQ(rq->classBit0Penalty, 1);
    EXPECT_EQ(rq->costMode, 4);
    EXPECT_EQ(rq->restrictionLevel, 1);
    EXPECT_EQ(rq->departureTime, 1234567u);
    EXPECT_EQ(rq->refusedFerryBits, 0x4000);
    EXPECT_EQ(rq->refuseMarkedLinks, 0);
    EXPECT_EQ(rq->scaleVehicleFactors, 0);
    EXPECT_EQ(rq->junctionKind1Allowed, 0);  // the old request's avoid-flagged flag
    EXPECT_EQ(rq->useTimeRestrictions, 1);
    EXPECT_EQ(rq->vehicleProfile.format, 1);
    EXPECT_EQ(rq->vehicleProfile.classCode, 9);
    EXPECT_EQ(RecalcRequestLine(p, *rq), "detour request kind=distance origin=2 vias=0 detour_links=0 excluded=2");

    p.forceAvoidFlagged = true;
    rq.reset(BuildRecalcRequest(*route, p));
    EXPECT_EQ(rq->junctionKind1Allowed, 1);

    // Nothing to build from.
    Route empty;
    EXPECT_EQ(BuildRecalcRequest(empty, p), nullptr);
    route->links.clear();
    EXPECT_EQ(BuildRecalcRequest(*route, p), nullptr);

    RouteStatus status;
    status.routeMatch = 1;
    status.onRoute = 1;
    status.currentLinkIndex = 5;
    EXPECT_EQ(CurrentRouteIndex(status), 5);
    status.onRoute = 0;
    EXPECT_EQ(CurrentRouteIndex(status), 0);
    status.onRoute = 1;
    status.routeMatch = -1;
    EXPECT_EQ(CurrentRouteIndex(status), 0);
}

// ---- The pages -------------------------------------------------------------------------

void WriteTexts(TempDir& root) {
    cardbuilder::StringArcLanguage en;
    en.code = "en";
    en.region = "gb";
    en.separator = ".";
    en.resident[0].resize(300, "t");
    en.resident[2].resize(21, "b");
    en.resident[2][0] = "unnamed road";
    en.resident[2][19] = "Avoid distance";
    en.resident[2][20] = "Avoid road";
    en.resident[3].resize(60, "m");
    root.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
    FreeTextTable();
    SetStringArchivePath("\\app\\string.arc");
    SetUiLanguage(0);
}

// North along one street in 200 m stretches, each node a junction with a
// spur east: 12 links from 1 to 13. Alpha Road (1-6, with an unnamed
// roundabout stretch 4-5), Beta Street (6-8, its first stretch also road
// B7, then an unnamed roundabout 8-9), Alpha Road again (9-10), Gamma Lane
// (10-12, with a German name on its first stretch), Delta Way (12-13).
Card& Street() {
    static Card* card = [] {
        std::map<int, P> nodes;
        std::vector<guidetest::Way> ways;
        for (int k = 1; k <= 13; ++k) {
            nodes[k] = {0, 200.0 * (k - 1)};
            nodes[100 + k] = {300, 200.0 * (k - 1)};
            ways.push_back(Road({k, 100 + k}, "residential"));
        }
        auto named = [&](int from, std::vector<std::pair<std::string, std::string>> tags) {
            ways.push_back(Road({from, from + 1}, "residential", std::move(tags)));
        };
        named(1, {{"name", "Alpha Road"}});
        named(2, {{"name", "Alpha Road"}});
        named(3, {{"name", "Alpha Road"}});
        named(4, {{"junction", "roundabout"}});
        named(5, {{"name", "Alpha Road"}});
        named(6, {{"name", "Beta Street"}, {"ref", "B7"}});
        named(7, {{"name", "Beta Street"}});
        named(8, {{"junction", "roundabout"}});
        named(9, {{"name", "Alpha Road"}});
        named(10, {{"name", "Gamma Lane"}, {"name:de", "Gammaweg"}});
        named(11, {{"name", "Gamma Lane"}});
        named(12, {{"name", "Delta Way"}});
        return new Card(nodes, ways);
    }();
    return *card;
}

// An engine whose route status and stop count the test writes (all else
// is the engine's).
class ScriptedEngine final : public NaviEngine {
public:
    void GetRouteStatus(RouteStatus* out) override { out->Assign(status); }
    int CountStopsAhead(MapPoint) override { return stops; }
    RouteStatus status;
    int stops = 0;
};

// The worker as a script; its answers are routes over the links the test
// gives.
class ScriptedWorker final : public ScriptedRouteWorker {
public:
    // A route of the request in hand with the status and the given links.
    bool Answer(int32_t status, std::vector<LinkRef> links = {}) {
        Route* r = TakeRoute(status);
        if (r == nullptr) return false;
        r->links = std::move(links);
        r->instructions.resize(r->links.size());
        return Post(r);
    }
    using ScriptedRouteWorker::DropPending;
};

struct Row {
    int32_t first, count;
    std::string text;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Row& r) {
    return o << "{" << r.first << ", " << r.count << ", \"" << r.text << "\"}";
}

class DetourPagesTest : public ToolkitFixture {
protected:
    // Stretch lengths the list and the walks add up (the card's are all
    // about 200 m).
    static constexpr uint16_t kLengths[12] = {500, 1000, 1100, 50, 1200, 3000, 2500, 40, 4000, 900, 800, 300};

    void SetUp() override {
        SetUpScreen(800, 480);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        WriteTexts(root_);
        ASSERT_TRUE(Street().ok());
        ASSERT_TRUE(OpenCardMap(Street().path(), file_, db_));
        settings_.SetDistanceUnit(0);
        LastRouteRec rec;
        rec.kind = 1;
        const std::u16string dest = u"Harbour";
        std::copy(dest.begin(), dest.end(), rec.destName.units.begin());
        rec.destName.lengthByte = static_cast<uint8_t>(dest.size());
        lastRoute_.Set(rec);
        RoutePageServices s;
        s.engine = &engine_;
        s.settings = &settings_;
        s.db = &db_;
        s.worker = &worker_;
        s.state = &state_;
        s.lastRoute = &lastRoute_;
        SetRoutePageServices(s);
        ResetPageMakers();
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
        OnRoute(0, 150);
    }
    void TearDown() override {
        ToolkitFixture::TearDown();
        SetPageReportSink({});
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    void OnRoute(int32_t link, int32_t remaining) {
        engine_.status = RouteStatus{};
        engine_.status.routeMatch = 1;
        engine_.status.onRoute = 1;
        engine_.status.currentLinkIndex = link;
        engine_.status.remainingOnLink = remaining;
    }
    // The route from 1 to 13 with the fixture's lengths, installed without
    // guidance.
    void Install() {
        RoutePtr route = Street().Calc({{0, 10}, {0, 2390}});
        ASSERT_NE(route, nullptr);
        ASSERT_EQ(route->linkCount(), 12);
        for (size_t i = 0; i < 12; ++i) route->instructions[i].length = kLengths[i];
        links_ = route->links;
        ASSERT_EQ(1, engine_.SetRoute(route.release(), false, 0, kSideUnknown, 0, true, true));
    }
    static std::vector<Row> RowsOf(const DetourRoadsPage& page) {
        std::vector<Row> out;
        const auto& ranges = page.ranges();
        for (int32_t k = 0; k < page.list()->GetCount(); ++k) {
            const DetourRoadRange r = static_cast<size_t>(k) < ranges.size() ? ranges[static_cast<size_t>(k)]
                                                                             : DetourRoadRange{-1, -1, -1};
            out.push_back({r.first, r.count, Utf16ToUtf8String(page.list()->GetItem(k)->textString())});
        }
        return out;
    }
    template <class T>
    T* Open() {
        auto* page = new T(nullptr);
        page->Show();
        Pump();
        return page;
    }
    bool Alive(const Widget* w, uint16_t window) const { return registry_->FindByWindow(window) == w; }
    // Paints the progress page, which hands the request to the worker.
    RouteRequest* Handed() {
        Pump();
        return worker_.request();
    }

    TempDir root_;
    ContainerFile file_{1};
    MapDb db_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    SharedState state_;
    LastRoute lastRoute_{nullptr};
    ScriptedEngine engine_;
    ScriptedWorker worker_;
    std::vector<LinkRef> links_;
    std::vector<std::string> lines_;
};

TEST_F(DetourPagesTest, TheRoadListFollowsTheRoute) {
    Install();
    auto* page = Open<DetourRoadsPage>();
    // S starts at the 150 m still to drive on link 0. Alpha Road runs on
    // over the unnamed roundabout that its name continues after; Beta
    // Street stops before the roundabout after it; Alpha Road comes back;
    // the German name is not usable; the last link is never listed.
    const std::vector<Row> expected = {
        {1, 4, "[0.1~3.5KM] Alpha Road"},
        {5, 2, "[3.5~9.0KM] Beta Street"},
        {5, 1, "[3.5~6.5KM] B7"},
        {8, 1, "[9.0~13KM] Alpha Road"},
        {9, 2, "[13~14KM] Gamma Lane"},
    };
    EXPECT_EQ(RowsOf(*page), expected);
    ASSERT_EQ(page->ranges().size(), expected.size());
    const DetourRoadRange& beta = page->ranges()[1];
    const std::string line = "detour row=1 first=5 count=2 name_id=" + std::to_string(beta.nameId) +
                             " from_m=3500 to_m=9000";
    EXPECT_NE(std::find(lines_.begin(), lines_.end(), line), lines_.end());
    EXPECT_GT(page->listedComparisons(), 0u);
    EXPECT_FALSE(engine_.IsRouteInUse());

    // Further on, in miles: the list starts after the current link.
    page->Destroy();
    Pump();
    settings_.SetDistanceUnit(1);
    OnRoute(5, 1000);
    page = Open<DetourRoadsPage>();
    // 1000 m is 0.6 mi, 3500 m 2.1 mi, 7540 m 4.6 mi, 9240 m 5.7 mi.
    EXPECT_EQ(RowsOf(*page), (std::vector<Row>{{6, 1, "[0.6~2.1Mile] Beta Street"},
                                               {8, 1, "[2.1~4.6Mile] Alpha Road"},
                                               {9, 2, "[4.6~5.7Mile] Gamma Lane"}}));
}

TEST_F(DetourPagesTest, WithoutARouteNothingIsListedOrCalculated) {
    auto* roads = Open<DetourRoadsPage>();
    EXPECT_EQ(roads->list()->GetCount(), 0);
    EXPECT_STREQ(GetTextB(DetourRoadsPage::kTitleTextB), "Avoid road");
    roads->AvoidRoad(0);
    auto* distance = Open<AvoidDistancePage>();
    EXPECT_EQ(distance->list()->GetCount(), AvoidDistancePage::kRows);
    EXPECT_EQ(Utf16ToUtf8String(distance->list()->GetItem(10)->textString()), "100 KM");
    distance->AvoidAhead(3);
    EXPECT_EQ(Handed(), nullptr);
    EXPECT_TRUE(roads->IsShown());
    EXPECT_TRUE(distance->IsShown());
    settings_.SetDistanceUnit(2);
    distance->FillList();
    EXPECT_EQ(Utf16ToUtf8String(distance->list()->GetItem(0)->textString()), "1 Mile");
}

TEST_F(DetourPagesTest, AvoidingARoadAvoidsItsRange) {
    Install();
    auto* page = Open<DetourRoadsPage>();
    page->OnItem(99);  // outside the rows: nothing
    EXPECT_EQ(Handed(), nullptr);
    page->OnItem(0);
    EXPECT_FALSE(page->IsShown());
    ASSERT_NE(page->progressPage(), nullptr);
    RouteRequest* rq = Handed();
    ASSERT_NE(rq, nullptr);
    EXPECT_EQ(rq->waypointCount(), 2);
    EXPECT_TRUE(LinkRefEqual(rq->waypoints.front().candidates.at(0), links_[0]));
    ASSERT_EQ(rq->penalisedLinks.size(), 4u);
    for (size_t k = 0; k < 4; ++k) EXPECT_TRUE(LinkRefEqual(rq->penalisedLinks[k], links_[1 + k])) << k;
    EXPECT_EQ(lines_.back(), "detour request kind=road origin=0 vias=0 detour_links=4 excluded=0");
    EXPECT_EQ(page->progressPage()->GetStreetLength(), 7);
}

TEST_F(DetourPagesTest, AvoidingADistanceWalksTheRoute) {
    Install();
    struct Case {
        const char* what;
        int32_t current;
        int32_t row;
        bool imperial;
        int32_t first, count;
    };
    const Case cases[] = {
        // From link 0: 1000 is reached by link 1 alone.
        {"1 KM", 0, 0, false, 1, 1},
        // 1000 + 1100 reach 2 km; the link that reaches it is avoided too.
        {"2 KM", 0, 1, false, 1, 2},
        // 1 mile is 1609 m: links 1 and 2.
        {"1 Mile", 0, 0, true, 1, 2},
        // A shorter remaining route: all but the current link and the last.
        {"100 KM", 0, 10, false, 1, 10},
        {"100 KM from link 6", 6, 10, false, 7, 4},
        // On the last two links nothing is avoided: a plain recalculation.
        {"on the link before the last", 10, 10, false, 11, 0},
        {"on the last", 11, 10, false, 12, 0},
    };
    for (const Case& c : cases) {
        settings_.SetDistanceUnit(c.imperial ? 1 : 0);
        OnRoute(c.current, 10);
        auto* page = Open<AvoidDistancePage>();
        page->AvoidAhead(c.row);
        RouteRequest* rq = Handed();
        ASSERT_NE(rq, nullptr) << c.what;
        EXPECT_TRUE(LinkRefEqual(rq->waypoints.front().candidates.at(0), links_[static_cast<size_t>(c.current)]))
            << c.what;
        ASSERT_EQ(rq->penalisedLinks.size(), static_cast<size_t>(c.count)) << c.what;
        for (int32_t k = 0; k < c.count; ++k)
            EXPECT_TRUE(LinkRefEqual(rq->penalisedLinks[static_cast<size_t>(k)],
                                     links_[static_cast<size_t>(c.first + k)]))
                << c.what << " " << k;
        // A page that goes while its calculation runs stops it.
        const int cancels = worker_.cancels;
        page->Destroy();
        Pump();
        EXPECT_EQ(worker_.cancels, cancels + 1) << c.what;
        worker_.DropPending();
    }
}

TEST_F(DetourPagesTest, VehicleModeForcesTheFlaggedRoadAvoidanceWithoutTheCampingEdition) {
    Install();
    const uint8_t edition = gAppRecord.features.editionQumar;
    struct Case {
        uint8_t vehicle, edition;
        uint8_t expected;
    };
    for (const Case c : {Case{1, 0, 1}, Case{1, 1, 0}, Case{0, 0, 0}}) {
        state_.vehicleProfileSwitch = c.vehicle;
        gAppRecord.features.editionQumar = c.edition;
        auto* page = Open<AvoidDistancePage>();
        page->AvoidAhead(0);
        RouteRequest* rq = Handed();
        ASSERT_NE(rq, nullptr);
        EXPECT_EQ(rq->junctionKind1Allowed, c.expected) << int{c.vehicle} << " " << int{c.edition};
        EXPECT_EQ(rq->departureTime, 0u);  // the clock was never set from a fix
        page->Destroy();
        Pump();
        worker_.DropPending();
    }
    gAppRecord.features.editionQumar = edition;
}

TEST_F(DetourPagesTest, ResultsMessagesAndTheAlternative) {
    Install();
    struct Case {
        const char* what;
        int32_t status;
        int32_t message;  // 0: success
    };
    Page* totals = nullptr;
    std::u16string totalsTitle;
    SetPageMakerFor("RouteTotalsPage", [&](const PageRequest& r) -> Page* {
        EXPECT_EQ(r.opener, "AvoidDistancePage");
        if (const auto* title = std::any_cast<std::u16string>(&r.data)) totalsTitle = *title;
        totals = new Page(nullptr, true, true);
        return totals;
    });
    for (const Case c : {Case{"cancelled", kRouteCancelled, 7}, Case{"failed", -1, 8}, Case{"found", 0, 0}}) {
        auto* page = Open<AvoidDistancePage>();
        const uint16_t window = page->windowId();
        page->AvoidAhead(1);
        ASSERT_NE(Handed(), nullptr) << c.what;
        const uint16_t progressWindow = page->progressPage()->windowId();
        ASSERT_TRUE(worker_.Answer(c.status, {links_[0], links_[11]})) << c.what;
        Pump();
        EXPECT_EQ(registry_->FindByWindow(progressWindow), nullptr) << c.what;
        if (c.message != 0) {
            EXPECT_EQ(lines_.back(), "route page=AvoidDistancePage message=" + std::to_string(c.message)) << c.what;
            EXPECT_FALSE(engine_.HasAlternativeRoute()) << c.what;
            Page* box = page->openBox();
            ASSERT_NE(box, nullptr) << c.what;
            EXPECT_TRUE(Alive(page, window)) << c.what;
            box->Destroy();
            Pump();
            EXPECT_FALSE(Alive(page, window)) << c.what;  // the box closed: the page goes
            continue;
        }
        // The alternative is the engine's; the current route stays.
        EXPECT_TRUE(engine_.HasAlternativeRoute());
        EXPECT_EQ(engine_.GetRouteLinkCount(), 12);
        ASSERT_NE(totals, nullptr);
        EXPECT_EQ(totalsTitle, u"Harbour");
        EXPECT_TRUE(Alive(page, window));
        totals->Destroy();
        Pump();
        EXPECT_FALSE(Alive(page, window));  // the totals page closed: the page goes
    }
}

TEST_F(DetourPagesTest, WithoutTheTotalsPageOrWhenClosedMidWay) {
    Install();
    // No maker: reported, and the page goes as if it had opened and closed.
    auto* page = Open<DetourRoadsPage>();
    const uint16_t window = page->windowId();
    page->AvoidRoad(1);
    ASSERT_NE(Handed(), nullptr);
    ASSERT_TRUE(worker_.Answer(0, {links_[0], links_[11]}));
    Pump();
    EXPECT_EQ(lines_.back(), "missing page=RouteTotalsPage from=DetourRoadsPage");
    EXPECT_FALSE(Alive(page, window));
    EXPECT_TRUE(engine_.HasAlternativeRoute());
    engine_.DropAlternativeRoute();

    // Every page popped while the worker calculates: the calculation is
    // cancelled and its late answer goes nowhere.
    page = Open<DetourRoadsPage>();
    page->AvoidRoad(0);
    ASSERT_NE(Handed(), nullptr);
    while (GetPageCount() != 0) PopPage();
    Pump();
    EXPECT_EQ(worker_.cancels, 1);
    EXPECT_FALSE(engine_.HasAlternativeRoute());
}

TEST_F(DetourPagesTest, TheRegistryMakesBothPages) {
    RegisterDetourPages();
    for (const char* target : {"DetourRoadsPage", "AvoidDistancePage"}) {
        PageRequest request;
        request.target = target;
        Page* page = MakePage(request);
        ASSERT_NE(page, nullptr) << target;
        EXPECT_NE(dynamic_cast<DetourPage*>(page), nullptr) << target;
        page->Destroy();
        Pump();
    }
}

}  // namespace detourtest
}  // namespace
}  // namespace nav::test
