// The own-route list and the delete page on the real user-interface loop
// over a small named card: the buttons by the number of stored own routes,
// the recorder and the list built again after it, a chosen own route
// calculated leg by leg with a scripted worker (success, a failed leg, no
// leg at all, a point off the roads, the page closed half-way) and with the
// real worker, and the delete page in both modes with the entries the plan
// and own-route objects hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../core/userdata/store_fixture.h"
#include "nav/core/app_messages.h"
#include "nav/routing/route_worker.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/route/own_route_pages.h"
#include "nav/screens/route/route_summary_page.h"
#include "nav/test/wait.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/rich_lists.h"
#include "nav/userdata/user_data_store.h"
#include "scripted_route_worker.h"
#include "summary_fixture.h"

namespace nav::test {
namespace {
namespace ownpages {

using summarytest::Stops;
using summarytest::Town;

// The scripted worker answering with routes of the card or failures.
class ScriptedWorker final : public ScriptedRouteWorker {
public:
    // A route of the card in answer (its own request); the request in hand
    // is dropped.
    bool Answer(Route* route) {
        if (!DropPending()) {
            FreeRoute(route);
            return false;
        }
        return Post(route);
    }
    bool Fail(int32_t status) { return Post(TakeRoute(status)); }
};

// Notes what the pages hand the engine.
class NotingEngine final : public NaviEngine {
public:
    int SetRoute(Route* route, bool start, int selector, uint8_t side, uint8_t further, bool arrival,
                 bool prompt) override {
        ++sets;
        lastStart = start;
        lastSide = side;
        lastFurther = further;
        lastRoute = route;
        if (refuse) return 0;
        return NaviEngine::SetRoute(route, start, selector, side, further, arrival, prompt);
    }
    int sets = 0;
    bool refuse = false;
    bool lastStart = true;
    int lastSide = -1;
    int lastFurther = -1;
    const Route* lastRoute = nullptr;
};

// The browse host's control in recording mode: a plain widget the test
// closes, and the arguments it was opened with.
class FakeBrowse final : public HostedMapBrowse {
public:
    explicit FakeBrowse(Widget* w) : w_(w) {}
    Widget* widget() override { return w_; }
    int GetPickedPosition(LinkRef*, int32_t*, MapPoint*) override { return 0; }
    void ShowLinkOverlay(int32_t, const LinkRef*, uint16_t, bool) override {}

private:
    Widget* w_;
};

class RecorderFactory final : public MapControlFactory {
public:
    HostedMapBrowse* CreateMapBrowse(Widget* parent, int32_t, int32_t, int32_t w, int32_t h,
                                     const MapBrowseArgs& a) override {
        args = a;
        control = new Widget(parent, 0, 0, w, h, true);
        browse = std::make_unique<FakeBrowse>(control);
        return browse.get();
    }
    Widget* CreatePointView(Widget* parent, int32_t, int32_t, int32_t w, int32_t h, MapPoint, uint32_t,
                            int32_t) override {
        return new Widget(parent, 0, 0, w, h, true);
    }
    MapBrowseArgs args;
    Widget* control = nullptr;
    std::unique_ptr<FakeBrowse> browse;
};

OwnRouteEntry OwnEntry(const char16_t* name, int points) {
    OwnRouteEntry e;
    e.start = guidetest::Map(Stops()[0]);
    SetShortName(&e.name, name, static_cast<uint32_t>(std::u16string_view(name).size()), 0);
    SetShortName(&e.startName, u"Home", 4, 0);
    for (int i = 0; i < points; ++i) {
        OwnRoutePoint& p = e.points[static_cast<size_t>(i)];
        p.point = guidetest::Map(Stops()[static_cast<size_t>(i + 1)]);
        p.extra = static_cast<uint8_t>(i == 0 ? 2 : 1);  // road side
    }
    e.pointCount = static_cast<uint8_t>(points);
    return e;
}

PlanEntry PlanOf(const char16_t* name) {
    PlanEntry e;
    e.start = guidetest::Map(Stops()[0]);
    SetShortName(&e.name, name, static_cast<uint32_t>(std::u16string_view(name).size()), 0);
    e.stops[0].point = guidetest::Map(Stops()[1]);
    e.stopCount = 1;
    return e;
}

std::u16string RowText(const RichList* list, int32_t row) {
    const TextItem* item = list->GetItem(row);
    return item != nullptr ? std::u16string(item->text(), static_cast<size_t>(item->length())) : u"";
}

std::vector<std::u16string> Rows(const RichList* list) {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < list->GetCount(); ++i) out.push_back(RowText(list, i));
    return out;
}

class OwnRoutePagesTest : public summarytest::SummaryFixture {
protected:
    void SetUp() override {
        SummaryFixture::SetUp();
        std::filesystem::create_directories(root_.path() / "save");
        for (const char* f : {"ext", "bext"})
            std::ofstream(root_.path() / "save" / f, std::ios::binary) << std::string(2 * kRecordBytes, '\xFF');
        ASSERT_TRUE(store_.Open(kExtPath, kBextPath));
        env_.store = &store_;
        env_.state = &state_;
        plan_->Init(env_);
        own_->Init(env_);
        RegisterRoutePayloads(*mgr_);
        UseWorker(&scripted_);
    }
    void TearDown() override {
        while (GetPageCount() > 0) PopPage();
        Pump();
        SummaryFixture::TearDown();
        noting_.ClearRoute();
    }

    void UseWorker(RouteCalculator* worker) {
        RoutePageServices s = GetRoutePageServices();
        s.worker = worker;
        s.engine = &noting_;
        s.store = &store_;
        SetRoutePageServices(s);
    }

    OwnRoutePage* OpenOwnPage() {
        auto* page = new OwnRoutePage(nullptr);
        page->Show();
        Pump();
        return page;
    }

    // The stored lists read afresh from the save files.
    std::vector<OwnRouteEntry> StoredOwnRoutes() {
        OwnRouteList list(&store_);
        list.Load();
        std::vector<OwnRouteEntry> out;
        for (int i = 0; i < list.count(); ++i) out.push_back(*list.GetRoute(i));
        return out;
    }
    std::vector<PlanEntry> StoredPlans() {
        RecentPlanList list(&store_);
        list.Load();
        std::vector<PlanEntry> out;
        for (int i = 0; i < list.count(); ++i) out.push_back(*list.GetPlan(i));
        return out;
    }

    // An active plan loaded in the plan object, stored active at index 0.
    void ActivePlan() {
        PlanEntry p = PlanOf(u"Coast");
        plan_->list()->Add(p, false);
        plan_->list()->SetActive(0, 1, 1);
        p.active = 1;
        plan_->LoadEntry(0, p);
    }

    UserDataStore store_;
    ScriptedWorker scripted_;
    NotingEngine noting_;
};

// ---- The list ----------------------------------------------------------------------------

TEST_F(OwnRoutePagesTest, TheButtonsFollowHowManyOwnRoutesAreStored) {
    struct Row {
        int stored;
        bool record, remove;
    };
    for (const Row& row : {Row{0, true, false}, Row{1, true, true}, Row{9, true, true}, Row{10, false, true}}) {
        SCOPED_TRACE(row.stored);
        while (own_->list()->count() > 0) own_->list()->Remove(0);
        for (int i = 0; i < row.stored; ++i) {
            const std::u16string name = u"Route " + std::u16string(1, static_cast<char16_t>(u'A' + i));
            own_->list()->Add(OwnEntry(name.c_str(), 1), true);
        }
        OwnRoutePage* page = OpenOwnPage();
        ASSERT_EQ(page->list()->GetCount(), row.stored);
        if (row.stored > 0) {
            EXPECT_EQ(RowText(page->list(), row.stored - 1).back(), u'A' + row.stored - 1);
        }
        EXPECT_EQ(page->recordButton()->enabled(), row.record);
        EXPECT_EQ(page->deleteButton()->enabled(), row.remove);
        page->Destroy();
        Pump();
    }
}

TEST_F(OwnRoutePagesTest, TheRecorderOpensAtTheVehicleAndANewOwnRouteIsListedAfterIt) {
    RecorderFactory recorder;
    SetMapControlFactory(&recorder);
    state_.mapEast = 1234;
    state_.mapNorth = -567;
    OwnRoutePage* page = OpenOwnPage();
    ASSERT_EQ(page->list()->GetCount(), 0);
    page->OpenRecorder();
    Pump();
    EXPECT_FALSE(page->IsShown());
    ASSERT_NE(recorder.control, nullptr);
    EXPECT_EQ(recorder.args.mode, 4);
    EXPECT_EQ(recorder.args.pickKind, 4);
    EXPECT_EQ(recorder.args.centre, (MapPoint{1234, -567}));
    EXPECT_EQ(recorder.args.scale, 10000u);
    // The control stores what was drawn, then closes.
    own_->list()->Add(OwnEntry(u"Drawn", 2), true);
    recorder.control->Destroy();
    Pump();
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(Rows(page->list()), std::vector<std::u16string>{u"Drawn"});
    EXPECT_TRUE(page->deleteButton()->enabled());
    SetMapControlFactory(&factory_);
}

// ---- Calculation with a scripted worker -------------------------------------------------

// The route of leg k of OwnEntry's points, as the card calculates it.
Route* CardLeg(int k) {
    RoutePtr r = Town().Calc({Stops()[static_cast<size_t>(k)], Stops()[static_cast<size_t>(k + 1)]});
    EXPECT_NE(r, nullptr) << k;
    return r.release();
}

uint32_t LegLength(int k) {
    RoutePtr r(CardLeg(k));
    uint32_t sum = 0;
    for (const RouteInstruction& in : r->instructions) sum += in.length;
    return sum;
}

TEST_F(OwnRoutePagesTest, ALegByLegCalculationEndsThePlanInstallsLegZeroAndOpensTheSummary) {
    ActivePlan();
    // Another own route was driven before: only the chosen one stays active.
    own_->list()->Add(OwnEntry(u"Before", 1), true);
    own_->list()->SetActive(0, 1, 1);
    own_->list()->Add(OwnEntry(u"Three", 3), true);
    OwnRoutePage* page = OpenOwnPage();
    page->list()->SetSelection(1);
    page->OnRouteChosen();
    Pump();
    EXPECT_FALSE(page->IsShown());
    EXPECT_TRUE(page->calculating());
    std::vector<std::string> expected;
    uint32_t total = 0;
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(scripted_.pending()) << k;
        EXPECT_EQ(scripted_.lastKind(), 1);
        EXPECT_EQ(scripted_.lastProgress, 0);
        ASSERT_TRUE(scripted_.Answer(CardLeg(k)));
        Pump();
        expected.push_back("own leg=" + std::to_string(k) + " status=0 length_m=" + std::to_string(LegLength(k)));
        total += LegLength(k);
        // The plan ends with the first leg that comes back.
        EXPECT_EQ(plan_->entry()->active, 0);
    }
    expected.push_back("own accepted legs=3 length_m=" + std::to_string(total));
    EXPECT_EQ(Lines("own "), expected);
    EXPECT_EQ(scripted_.requests, 3);
    EXPECT_FALSE(page->calculating());

    // Leg 0 in the engine without guidance, with the first point's side.
    EXPECT_EQ(noting_.sets, 1);
    EXPECT_FALSE(noting_.lastStart);
    EXPECT_EQ(noting_.lastSide, 2);
    EXPECT_EQ(noting_.lastFurther, 1);
    ASSERT_TRUE(noting_.HasRoute());
    // The last point is named after its road.
    ASSERT_NE(own_->entry(), nullptr);
    EXPECT_EQ(own_->entry()->points[2].name.View(), u"Dock Street");
    // Active in the object and in the list, stored so; nothing else is.
    EXPECT_EQ(own_->entry()->active, 1);
    EXPECT_EQ(own_->loadedIndex(), 1);
    const std::vector<OwnRouteEntry> stored = StoredOwnRoutes();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].active, 0);
    EXPECT_EQ(stored[1].active, 1);
    EXPECT_EQ(StoredPlans().at(0).active, 0);

    auto* summary = dynamic_cast<RouteSummaryPage*>(GetTopPage());
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->mode(), 1);
    EXPECT_EQ(page->openChild(), summary);
    summary->Destroy();
    Pump();
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(page->openChild(), nullptr);
}

// A leg that fails, an own route with no leg to calculate, and one whose
// point is off the roads: the chosen own route is stored back inactive
// (after a calculated leg, every own route is), nothing is installed, and
// the page shows again (after message 6 for the last).
TEST_F(OwnRoutePagesTest, AnOwnRouteThatCannotBeCalculatedLeavesNoneActive) {
    struct Row {
        const char* name;
        OwnRouteEntry entry;
        int answeredLegs;  // before the failing answer; -1 none asked
        bool box;
        bool drivenStaysActive;  // the own route driven before
        std::vector<std::string> lines;
    };
    OwnRouteEntry offRoad = OwnEntry(u"Off", 2);
    offRoad.points[1].point = MapPoint{offRoad.points[1].point.x + 400000, offRoad.points[1].point.y + 400000};
    const std::vector<Row> rows = {
        {"the second leg fails", OwnEntry(u"Three", 3), 1, false, false,
         {"own leg=0 status=0 length_m=" + std::to_string(LegLength(0)), "own leg=1 status=-201 length_m=0"}},
        {"the first leg fails", OwnEntry(u"Three", 3), 0, false, false, {"own leg=0 status=-201 length_m=0"}},
        {"no points: no leg", OwnEntry(u"Empty", 0), -1, false, false, {}},
        {"a point off the roads: message 6", offRoad, -1, true, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        lines_.clear();
        while (own_->list()->count() > 0) own_->list()->Remove(0);
        own_->list()->Add(OwnEntry(u"Driven", 1), true);
        own_->list()->SetActive(0, 1, 1);
        own_->list()->Add(row.entry, true);
        const int requests = scripted_.requests;
        OwnRoutePage* page = OpenOwnPage();
        page->list()->SetSelection(1);
        page->OnRouteChosen();
        Pump();
        for (int k = 0; k < row.answeredLegs; ++k) {
            ASSERT_TRUE(scripted_.Answer(CardLeg(k)));
            Pump();
        }
        if (row.answeredLegs >= 0) {
            ASSERT_TRUE(scripted_.Fail(kRouteNoRoute));
            Pump();
        } else {
            EXPECT_EQ(scripted_.requests, requests);
        }
        if (row.box) {
            auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
            ASSERT_NE(box, nullptr);
            EXPECT_FALSE(page->IsShown());
            box->Close(0);
            Pump();
        }
        EXPECT_TRUE(page->IsShown());
        EXPECT_FALSE(page->calculating());
        EXPECT_EQ(Lines("own "), row.lines);
        EXPECT_EQ(noting_.sets, 0);
        EXPECT_EQ(own_->entry(), nullptr);
        ASSERT_EQ(own_->list()->count(), 2);
        EXPECT_EQ(own_->list()->GetRoute(0)->active, row.drivenStaysActive ? 1 : 0);
        EXPECT_EQ(own_->list()->GetRoute(1)->active, 0);
        const std::vector<OwnRouteEntry> stored = StoredOwnRoutes();
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[0].active, row.drivenStaysActive ? 1 : 0);
        EXPECT_EQ(stored[1].active, 0);
        page->Destroy();
        Pump();
    }
}

// Every leg calculated, but the engine refuses the first: the route stays
// the page's to free, and the own route ends as after a failed leg.
TEST_F(OwnRoutePagesTest, AFirstLegTheEngineRefusesIsAFailedCalculation) {
    noting_.refuse = true;
    own_->list()->Add(OwnEntry(u"Two", 2), true);
    OwnRoutePage* page = OpenOwnPage();
    page->OnRouteChosen();
    Pump();
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(scripted_.Answer(CardLeg(k)));
        Pump();
    }
    EXPECT_EQ(noting_.sets, 1);
    EXPECT_FALSE(noting_.HasRoute());
    EXPECT_TRUE(Lines("own accepted").empty());
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(page->openChild(), nullptr);
    EXPECT_EQ(own_->entry(), nullptr);
    EXPECT_EQ(own_->list()->GetRoute(0)->active, 0);
}

// The page goes while its legs are calculated: the worker is stopped, the
// own route is not left half active, and the late answer is freed with
// the window it was meant for (the address sanitizer checks the leaks).
TEST_F(OwnRoutePagesTest, APageClosedWhileItsLegsAreCalculatedLeavesNothingBehind) {
    for (int answered : {0, 1}) {
        SCOPED_TRACE(answered);
        while (own_->list()->count() > 0) own_->list()->Remove(0);
        own_->list()->Add(OwnEntry(u"Three", 3), true);
        OwnRoutePage* page = OpenOwnPage();
        page->OnRouteChosen();
        Pump();
        for (int k = 0; k < answered; ++k) {
            ASSERT_TRUE(scripted_.Answer(CardLeg(k)));
            Pump();
        }
        const int cancels = scripted_.cancels;
        page->Destroy();
        Pump();
        EXPECT_EQ(scripted_.cancels, cancels + 1);
        EXPECT_EQ(own_->entry(), nullptr);
        EXPECT_EQ(own_->list()->GetRoute(0)->active, 0);
        ASSERT_TRUE(scripted_.Answer(CardLeg(answered)));  // to a window that is gone
        Pump();
        EXPECT_EQ(noting_.sets, 0);
    }
}

// ---- The delete page -----------------------------------------------------------------------

class RouteDeletePageTest : public OwnRoutePagesTest, public ::testing::WithParamInterface<int32_t> {
protected:
    // Four stored entries A to D of the page's mode.
    void StoreFour() {
        for (const char16_t* name : {u"A", u"B", u"C", u"D"}) {
            if (GetParam() == RouteDeletePage::kOwnRoutes) {
                own_->list()->Add(OwnEntry(name, 1), true);
            } else {
                plan_->list()->Add(PlanOf(name), true);
            }
        }
    }
    std::vector<std::u16string> StoredNames() {
        std::vector<std::u16string> out;
        if (GetParam() == RouteDeletePage::kOwnRoutes) {
            for (const OwnRouteEntry& e : StoredOwnRoutes()) out.emplace_back(e.name.View());
        } else {
            for (const PlanEntry& e : StoredPlans()) out.emplace_back(e.name.View());
        }
        return out;
    }
    RouteDeletePage* Open() {
        auto* page = new RouteDeletePage(nullptr, GetParam());
        page->Show();
        Pump();
        return page;
    }
    void Toggle(RouteDeletePage* page, int32_t row) {
        page->list()->SetSelection(row);
        page->OnToggleRow();
    }
    // Delete, then the box's answer.
    void Delete(RouteDeletePage* page, bool yes) {
        page->OnDelete();
        Pump();
        auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(page->IsShown());
        box->Close(yes ? 0 : 1);
        Pump();
        EXPECT_TRUE(page->IsShown());
    }
    std::string DeleteLine(const char* removed) const {
        return "delete mode=" + std::to_string(GetParam()) + " removed=" + removed;
    }
};

TEST_P(RouteDeletePageTest, TickingEnablesDeleteAndYesRemovesExactlyTheTickedEntries) {
    StoreFour();
    if (GetParam() == RouteDeletePage::kOwnRoutes) {
        own_->list()->Save();
    } else {
        plan_->list()->Save();
    }
    RouteDeletePage* page = Open();
    EXPECT_EQ(page->mode(), GetParam());
    ASSERT_EQ(page->list()->GetCount(), 4);
    EXPECT_TRUE(page->list()->checkMode);
    EXPECT_FALSE(page->deleteButton()->enabled());
    Toggle(page, 1);
    EXPECT_TRUE(page->deleteButton()->enabled());
    Toggle(page, 1);
    EXPECT_FALSE(page->deleteButton()->enabled());
    Toggle(page, 0);
    Toggle(page, 2);
    EXPECT_EQ(page->ticked(0), 1);
    EXPECT_EQ(page->ticked(1), 0);
    EXPECT_EQ(page->ticked(2), 1);

    // No: nothing goes, the ticks stay.
    Delete(page, false);
    EXPECT_FALSE(page->changed());
    EXPECT_EQ(Rows(page->list()), (std::vector<std::u16string>{u"A", u"B", u"C", u"D"}));
    EXPECT_EQ(page->ticked(2), 1);
    EXPECT_TRUE(Lines("delete ").empty());

    Delete(page, true);
    EXPECT_TRUE(page->changed());
    EXPECT_EQ(Rows(page->list()), (std::vector<std::u16string>{u"B", u"D"}));
    EXPECT_EQ(page->ticked(0) + page->ticked(1), 0);
    EXPECT_FALSE(page->deleteButton()->enabled());
    EXPECT_EQ(StoredNames(), (std::vector<std::u16string>{u"B", u"D"}));
    EXPECT_EQ(Lines("delete "), std::vector<std::string>{DeleteLine("0,2")});
}

// The object holding an entry: one deleted while active ends first (the
// engine's route cleared, the object unloaded); one held behind deleted
// entries moves down with them, so that a later change of its active byte
// reaches it and not its neighbour.
TEST_P(RouteDeletePageTest, HeldEntriesEndOrMoveDownWithTheEntriesBeforeThem) {
    struct Row {
        const char* name;
        int held;
        bool active;
        int heldAfter;  // -1: the object let it go
        bool routeAfter;
    };
    const std::vector<Row> rows = {
        {"active behind both: moves down by two", 3, true, 1, true},
        {"active between: moves down by one", 1, true, 0, true},
        {"active and deleted: ended first", 2, true, -1, false},
        {"loaded, inactive and deleted: let go", 0, false, -1, true},
    };
    const bool own = GetParam() == RouteDeletePage::kOwnRoutes;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        lines_.clear();
        while (own_->list()->count() > 0) own_->list()->Remove(0);
        while (plan_->list()->count() > 0) plan_->list()->Remove(0);
        plan_->Reset();
        own_->Reset();
        StoreFour();
        const std::u16string heldName(1, static_cast<char16_t>(u'A' + row.held));
        if (own) {
            OwnRouteEntry e = *own_->list()->GetRoute(row.held);
            e.active = row.active ? 1 : 0;
            own_->list()->SetActive(row.held, e.active, 0);
            own_->LoadEntry(row.held, e);
        } else {
            PlanEntry e = *plan_->list()->GetPlan(row.held);
            e.active = row.active ? 1 : 0;
            plan_->list()->SetActive(row.held, e.active, 0);
            plan_->LoadEntry(row.held, e);
        }
        ASSERT_EQ(1, noting_.SetRoute(CardLeg(0), false, 0, 3, 1, true, true));

        RouteDeletePage* page = Open();
        Toggle(page, 0);
        Toggle(page, 2);
        Delete(page, true);
        EXPECT_EQ(Lines("delete "), std::vector<std::string>{DeleteLine("0,2")});
        EXPECT_EQ(noting_.HasRoute(), row.routeAfter);
        const int index = own ? own_->loadedIndex() : plan_->loadedIndex();
        const bool loaded = own ? own_->entry() != nullptr : plan_->entry() != nullptr;
        EXPECT_EQ(index, row.heldAfter);
        EXPECT_EQ(loaded, row.heldAfter >= 0);
        if (row.heldAfter >= 0 && index >= 0 && index < 2) {
            const std::u16string stored(own ? own_->list()->GetRoute(index)->name.View()
                                            : plan_->list()->GetPlan(index)->name.View());
            EXPECT_EQ(stored, heldName);
            // Ending it now ends the right entry.
            if (own) {
                own_->Finish();
            } else {
                plan_->Finish();
            }
        }
        const std::vector<std::u16string> names = StoredNames();
        EXPECT_EQ(names, (std::vector<std::u16string>{u"B", u"D"}));
        for (int i = 0; i < 2; ++i) {
            const uint8_t active = own ? own_->list()->GetRoute(i)->active : plan_->list()->GetPlan(i)->active;
            EXPECT_EQ(active, 0) << i;
        }
        page->Destroy();
        Pump();
        noting_.ClearRoute();
    }
}

INSTANTIATE_TEST_SUITE_P(BothModes, RouteDeletePageTest,
                         ::testing::Values(RouteDeletePage::kPlans, RouteDeletePage::kOwnRoutes));

TEST_F(OwnRoutePagesTest, TheOwnRouteListOpensTheDeletePageAndIsRefilledAfterADelete) {
    own_->list()->Add(OwnEntry(u"A", 1), true);
    own_->list()->Add(OwnEntry(u"B", 1), true);
    OwnRoutePage* page = OpenOwnPage();
    page->OpenDeletePage();
    Pump();
    auto* remove = dynamic_cast<RouteDeletePage*>(GetTopPage());
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->mode(), RouteDeletePage::kOwnRoutes);
    remove->list()->SetSelection(0);
    remove->OnToggleRow();
    remove->OnDelete();
    Pump();
    auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
    ASSERT_NE(box, nullptr);
    box->Close(0);
    Pump();
    remove->Destroy();
    Pump();
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(Rows(page->list()), std::vector<std::u16string>{u"B"});
}

// ---- The real worker --------------------------------------------------------------------------

TEST_F(OwnRoutePagesTest, TheRealWorkerCalculatesAWholeOwnRoute) {
    std::unique_ptr<RouteCostTables> tables = BuildRouteCostTables(nullptr);
    RouteWorker worker(&PostRouteWorkerMessage);
    ContainerFile* files[] = {&file_};
    ASSERT_TRUE(worker.Start(files, 1, db_.layers(), tables.get()));
    RouteWorkerCalculator calculator(worker);
    UseWorker(&calculator);
    own_->list()->Add(OwnEntry(u"Three", 3), true);
    OwnRoutePage* page = OpenOwnPage();
    page->OnRouteChosen();
    ASSERT_TRUE(WaitUntil([&] {
        Pump();
        return !page->calculating();
    }));
    const std::vector<std::string> lines = Lines("own ");
    ASSERT_EQ(lines.size(), 4u);
    uint32_t total = 0;
    for (int k = 0; k < 3; ++k) {
        const std::string prefix = "own leg=" + std::to_string(k) + " status=0 length_m=";
        ASSERT_EQ(lines[static_cast<size_t>(k)].rfind(prefix, 0), 0u) << lines[static_cast<size_t>(k)];
        const uint32_t m = static_cast<uint32_t>(std::stoul(lines[static_cast<size_t>(k)].substr(prefix.size())));
        // The card's own calculation between the same points.
        EXPECT_NEAR(m, LegLength(k), LegLength(k) / 20 + 20) << k;
        total += m;
    }
    EXPECT_EQ(lines[3], "own accepted legs=3 length_m=" + std::to_string(total));
    EXPECT_EQ(noting_.sets, 1);
    EXPECT_TRUE(noting_.HasRoute());
    EXPECT_EQ(own_->entry()->points[2].name.View(), u"Dock Street");
    auto* summary = dynamic_cast<RouteSummaryPage*>(GetTopPage());
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->mode(), 1);
    while (GetPageCount() > 0) PopPage();
    Pump();
    UseWorker(&scripted_);
}

}  // namespace ownpages
}  // namespace
}  // namespace nav::test
