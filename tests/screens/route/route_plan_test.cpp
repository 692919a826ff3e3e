// The route plan list and the plan editor on a small named card, with the
// plans stored in real save files: the edits of the stop popup, the add
// button and the select-a-point menu's answer as tables of edits against
// the resulting stops, flag and buttons; the order button with a fake
// optimiser; saving (a stored and a new plan); names looked up from the
// map; the texts of a plan being driven left alone; the leg-options box;
// and the plan list's buttons and refills.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "card_map.h"
#include "guidance_fixture.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/map_queries.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/screens/map/position_payloads.h"
#include "nav/screens/route/route_options_page.h"
#include "nav/screens/route/route_plan_pages.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/map_readers.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/info_labels.h"
#include "nav/ui/list_box.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/user_data_store.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace routeplantest {

using guidetest::P;
using guidetest::Road;

std::string U8(std::u16string_view s) { return Utf16ToUtf8String(std::u16string(s)); }
std::string NameOf(const ShortName& n) { return U8(n.View()); }

// Four named streets in a row and a town beside them.
guidetest::Card& Streets() {
    // The card is built on the first call and deliberately kept for the rest of the process, so
    // the tests share one map and must not change it. The four roads form a staircase joined at
    // nodes 2, 3 and 4. Node 9 lies on none of them and carries only the town's name.
    static auto* card = new guidetest::Card(
        {{1, {0, 0}}, {2, {0, 800}}, {3, {600, 800}}, {4, {600, 1400}}, {5, {1200, 1400}}, {9, {300, 400}}},
        {Road({1, 2}, "residential", {{"name", "Mill Lane"}}), Road({2, 3}, "residential", {{"name", "Harbour Road"}}),
         Road({3, 4}, "residential", {{"name", "Dock Street"}}), Road({4, 5}, "residential", {{"name", "Quay Lane"}})},
        "", {{9, {{"place", "town"}, {"name", "Portby"}}}});
    return *card;
}

// Points on the streets, in the order above.
const P kMill{0, 400}, kHarbour{300, 800}, kDock{600, 1100}, kQuay{900, 1400};

// SetUp makes each of the two save files twice this size, 2 * 0x10000 = 131072 bytes, before the
// store opens them.
constexpr size_t kRecordBytes = 0x10000;

class RoutePlanTest : public ToolkitFixture {
protected:
    void SetUp() override { Start(800, 480); }

    // The order matters here: the file root comes before any device path, the map readers before
    // LinkAt, and the store and state before the plan that is given pointers to them. A failed
    // ASSERT leaves only this function, but since SetUp does nothing after it, gtest then skips
    // the test body.
    void Start(int32_t w, int32_t h) {
        SetUpScreen(w, h);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        en.separator = ",";
        // Entries without a caption of their own read "t", so a text a test compares must be set
        // by its index below. A page that takes the wrong index then shows "t" or another caption
        // instead of the expected words.
        en.resident[0].resize(300, "t");
        en.resident[0][44] = "Calculate";
        en.resident[0][46] = "Leg options";
        en.resident[0][48] = "Save";
        en.resident[0][53] = "Add";
        en.resident[0][60] = "Calculate (truck)";
        for (int i = 80; i < 84; ++i) en.resident[0][static_cast<size_t>(i)] = "Option " + std::to_string(i);
        en.resident[0][87] = "OK";
        // The line break is part of the fixture: a new plan takes its name from this text, and the
        // new-plan test expects it back as "Route plans", with a space.
        en.resident[0][192] = "Route\nplans";
        en.resident[0][196] = "New";
        en.resident[0][197] = "Delete";
        en.resident[0][200] = "Rename";
        en.resident[0][201] = "Start";
        en.resident[2] = {"unnamed road", "Plan name"};
        en.resident[3].resize(60, "m");
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        // The loaded table is dropped before the path and language are set, so the texts of an
        // earlier archive cannot be served in place of the one just written. Tests that rewrite
        // the archive must repeat these three calls.
        FreeTextTable();
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);

        ASSERT_TRUE(Streets().ok());
        ASSERT_TRUE(OpenCardMap(Streets().path(), file_, db_));
        ASSERT_EQ(readers_.Open(&db_), 0);

        std::filesystem::create_directories(root_.path() / "save");
        for (const char* f : {"ext", "bext"})
            std::ofstream(root_.path() / "save" / f, std::ios::binary) << std::string(2 * kRecordBytes, '\xFF');
        // Device paths are written with backslashes and land under the temporary root set above,
        // so these are the two files just filled with 0xFF bytes.
        ASSERT_TRUE(store_.Open("\\save\\ext", "\\save\\bext"));
        env_.store = &store_;
        env_.view = &Streets().cmd().view();
        env_.state = &state_;
        plan_ = std::make_unique<RoutePlan>(&tables_, kRouteTimeScale);
        plan_->Init(env_);

        // The vehicle stands on Harbour Road.
        const MapPoint here = guidetest::Map(kHarbour);
        // The vehicle's position is in map units, not in the card's own coordinates, hence the
        // conversion through guidetest::Map. A new plan takes its start from here.
        state_.mapEast.store(here.x);
        state_.mapNorth.store(here.y);
        const LinkRef link = LinkAt(kHarbour);
        // The link is found by snapping the same point to the road, so the position and the link
        // in the shared state agree. This needs the readers opened above.
        state_.currentLink.Store(StateLinkRef{link.column, link.row, link.word});

        RoutePageServices s;
        s.db = &db_;
        s.state = &state_;
        s.plan = plan_.get();
        s.store = &store_;
        SetRoutePageServices(s);
        // Makers left by an earlier test are cleared before the real route pages are registered.
        // The two fake makers come after that, so that the registration cannot replace them.
        ResetPageMakers();
        RegisterRoutePlanPages();
        // In place of the menu an empty page opens, which hides the editor as the real one would,
        // and the request is kept. A test then plays the driver's choice by passing that request
        // to Answer.
        SetPageMakerFor("SelectPointMenu", [this](const PageRequest& r) -> Page* {
            menus_.push_back(r);
            return new Page(nullptr, true, true);
        });
        SetPageMakerFor("RouteDeletePage", [this](const PageRequest& r) -> Page* {
            deletes_.push_back(r);
            return new Page(nullptr, true, true);
        });
        // Report lines are collected from every page, so a test filters them with Lines before
        // comparing.
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
    }

    // The base class goes first, while the plan, store and database still exist for whatever its
    // widgets touch. The fake orderer must be cleared because it may hold references to a finished
    // test's locals. The page services are emptied before the plan they point to is deleted.
    void TearDown() override {
        ToolkitFixture::TearDown();
        SetPlanStopOrderer({});
        SetPageReportSink({});
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        plan_.reset();
        readers_.Close();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    // A point with no road near it fails the test but does not stop it: the caller goes on with a
    // default link.
    LinkRef LinkAt(P p) {
        LinkRef link;
        EXPECT_EQ(SnapToRoad(readers_.roads, guidetest::Map(p), &link), 0);
        return link;
    }

    // The last argument of SetShortName is the name's flag. It is 0 here and 1 in Record, so the
    // tests can tell a stored name from one picked on the map.
    static PlanStop Stop(const char16_t* name, P at) {
        PlanStop s;
        s.point = guidetest::Map(at);
        SetShortName(&s.name, name, static_cast<uint32_t>(std::u16string_view(name).size()), 0);
        return s;
    }

    // A plan of stops named by letters on the four streets, stored.
    void StorePlan(const std::u16string& name, const std::vector<std::u16string>& stops, uint8_t fixed = 0) {
        // Stops take these points in turn, so the fifth stop lies on Mill Lane again. The names
        // alone tell such stops apart.
        static const P at[] = {kMill, kHarbour, kDock, kQuay};
        PlanEntry e;
        SetShortName(&e.name, name.data(), static_cast<uint32_t>(name.size()), 0);
        e.start = guidetest::Map(kMill);
        SetShortName(&e.startName, u"Home", 4, 0);
        // The index is not checked against the plan's capacity, so a caller must pass no more
        // stops than a plan holds; the longest list used here has 16.
        for (size_t i = 0; i < stops.size(); ++i) e.stops[i] = Stop(stops[i].c_str(), at[i % 4]);
        e.stopCount = static_cast<uint8_t>(stops.size());
        e.flag = fixed;
        // With true the entry goes to the end of the list, so plans get the indexes 0, 1, 2 in the
        // order a test stores them. This differs from a new plan saved by the editor, which goes
        // in front.
        plan_->list()->Add(e, true);
        ASSERT_TRUE(plan_->list()->Save());
    }

    // Pass 1 and an index to open a stored plan, or 0 and -1 for a new one. The request goes
    // through the registered page maker, as it does in the program. A null result is possible
    // after a failure, so callers assert on it before use.
    RoutePlanPage* OpenEditor(int32_t stored, int32_t index) {
        PageRequest r;
        r.target = "RoutePlanPage";
        r.args = {stored, index};
        r.argCount = 2;
        r.opener = "test";
        auto* page = dynamic_cast<RoutePlanPage*>(MakePage(r));
        EXPECT_NE(page, nullptr);
        if (page != nullptr) page->Show();
        Pump();
        return page;
    }

    // These names come from the editor's working copy, and RowNames reads the same stops from the
    // list box. Comparing both with one expected list catches an edit that changes the plan but
    // not the rows, or the reverse.
    static std::vector<std::string> StopNames(const RoutePlanPage& e) {
        std::vector<std::string> out;
        for (int i = 0; i < e.plan().stopCount; ++i) out.push_back(NameOf(e.plan().stops[static_cast<size_t>(i)].name));
        return out;
    }
    static std::vector<std::string> RowNames(const RoutePlanPage& e) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < e.stopList()->GetCount(); ++i)
            out.push_back(U8(e.stopList()->GetItem(i)->textString()));
        return out;
    }

    // The select-a-point menu's chain answering with a record.
    void Answer(const PageRequest& menu, PositionRecord record) {
        // The pointer form of any_cast gives null for a payload of another type instead of
        // throwing, so a wrong request fails the next line cleanly.
        const auto* q = std::any_cast<SelectPointMenuRequest>(&menu.data);
        ASSERT_NE(q, nullptr);
        // The record is this function's own parameter, so the pointer is good only during the call
        // and the callback has to copy what it wants to keep.
        q->callback(q->user, kPosSelectedEvent, &record, q->extra);
        Pump();
    }
    // The result describes a picked point: map position, the link snapped from it, and a name with
    // flag 1. A caller may still change fields before answering.
    PositionRecord Record(P at, const char16_t* name, const std::string& house = "") {
        PositionRecord r;
        const MapPoint m = guidetest::Map(at);
        r.x = m.x;
        r.y = m.y;
        r.link = LinkAt(at);
        SetShortName(&r.name, name, static_cast<uint32_t>(std::u16string_view(name).size()), 1);
        // The house number is stored as a length and bare characters with no terminator. Its size
        // is not checked, so a test must keep it short enough for the field.
        r.houseNumberLength = static_cast<uint8_t>(house.size());
        std::copy(house.begin(), house.end(), r.houseNumber.begin());
        return r;
    }
    // This walks the whole path of the add button: the editor asks for a point, the fake menu
    // records the request, and the newest request is answered. An ASSERT that fails here returns
    // to the test, which then fails on its own checks too.
    void AddStop(RoutePlanPage* e, P at, const char16_t* name) {
        e->OnAddStop();
        Pump();
        ASSERT_FALSE(menus_.empty());
        Answer(menus_.back(), Record(at, name));
    }

    std::vector<std::string> Lines(std::string_view prefix) const {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start, so this is a plain
        // "begins with" test.
        for (const std::string& l : lines_)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    // Declared first, the directory is destroyed after the members that have files open in it.
    TempDir root_;
    ContainerFile file_{1};
    MapDb db_;
    search::MapReaders readers_;
    UserDataStore store_;
    RouteCostTables tables_;
    PlanEnvironment env_;
    SharedState state_;
    // A pointer lets SetUp build the plan after its environment is ready, and lets TearDown delete
    // it before the store and the readers go.
    std::unique_ptr<RoutePlan> plan_;
    std::vector<PageRequest> menus_;
    std::vector<PageRequest> deletes_;
    std::vector<std::string> lines_;
};

// ---- The editor's edits ---------------------------------------------------------------------

enum class Edit { kUp, kDown, kToggle, kDelete, kAdd };
// One edit of a sequence. The row is chosen through the list box, just before the editor's handler
// is called.
struct Step {
    Edit edit;
    int select = -1;  // the row chosen first (-1: as it is)
};

TEST_F(RoutePlanTest, EditsGiveTheStopsFlagAndButtons) {
    struct Case {
        const char* what;
        // The stops carry one-letter names, so the expected order in "after" can be read at a
        // glance.
        std::vector<std::u16string> stops;
        uint8_t fixed;
        std::vector<Step> steps;
        std::vector<std::string> after;
        uint8_t fixedAfter;
        bool edited;  // save on, calculate off
    };
    // The last row traced: moving row 0 down gives B A C D. The toggle on row 0 swaps B with the
    // last stop and fixes it, giving D A C B. The added X goes before the fixed stop, D A C X B,
    // and moving row 3 up ends at D A X C B.
    const Case cases[] = {
        {"a stop goes in before a fixed destination", {u"A", u"B", u"C"}, 1, {{Edit::kAdd}}, {"A", "B", "X", "C"}, 1,
         true},
        {"a stop goes last without one", {u"A", u"B", u"C"}, 0, {{Edit::kAdd}}, {"A", "B", "C", "X"}, 0, true},
        {"a fixed destination does not move up", {u"A", u"B", u"C"}, 1, {{Edit::kUp, 2}}, {"A", "B", "C"}, 1, false},
        {"the stop before it does not move down", {u"A", u"B", u"C"}, 1, {{Edit::kDown, 1}}, {"A", "B", "C"}, 1,
         false},
        {"without one the last stop moves up", {u"A", u"B", u"C"}, 0, {{Edit::kUp, 2}}, {"A", "C", "B"}, 0, true},
        {"and the stop before it moves down", {u"A", u"B", u"C"}, 0, {{Edit::kDown, 1}}, {"A", "C", "B"}, 0, true},
        {"the first stop does not move up", {u"A", u"B"}, 0, {{Edit::kUp, 0}}, {"A", "B"}, 0, false},
        {"the last stop does not move down", {u"A", u"B"}, 0, {{Edit::kDown, 1}}, {"A", "B"}, 0, false},
        {"toggle on a stop not last moves it last and fixes it", {u"A", u"B", u"C"}, 0, {{Edit::kToggle, 0}},
         {"C", "B", "A"}, 1, true},
        {"toggle on a fixed last stop frees it", {u"A", u"B", u"C"}, 1, {{Edit::kToggle, 2}}, {"A", "B", "C"}, 0,
         true},
        {"toggle on a free last stop fixes it", {u"A", u"B", u"C"}, 0, {{Edit::kToggle, 2}}, {"A", "B", "C"}, 1,
         true},
        {"toggle on a stop not last moves it before a fixed one", {u"A", u"B", u"C"}, 1, {{Edit::kToggle, 1}},
         {"A", "C", "B"}, 1, true},
        {"deleting a fixed last stop clears the flag", {u"A", u"B", u"C"}, 1, {{Edit::kDelete, 2}}, {"A", "B"}, 0,
         true},
        {"deleting another stop keeps it", {u"A", u"B", u"C"}, 1, {{Edit::kDelete, 0}}, {"B", "C"}, 1, true},
        {"moves, a toggle and an added stop", {u"A", u"B", u"C", u"D"}, 0,
         {{Edit::kDown, 0}, {Edit::kToggle, 0}, {Edit::kAdd}, {Edit::kUp, 3}},
         {"D", "A", "X", "C", "B"}, 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        while (plan_->list()->count() > 0) plan_->list()->Remove(0);
        // The list was just emptied, so this plan has index 0, which is what the editor is opened
        // with. Each case thus starts from its own stored stops.
        StorePlan(u"Trip", k.stops, k.fixed);
        RoutePlanPage* e = OpenEditor(1, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->saveButton()->enabled());
        EXPECT_TRUE(e->calculateButton()->enabled());
        for (const Step& s : k.steps) {
            if (s.select >= 0) e->stopList()->SetSelection(s.select);
            switch (s.edit) {
            case Edit::kUp: e->OnMoveUp(); break;
            case Edit::kDown: e->OnMoveDown(); break;
            case Edit::kToggle: e->OnToggleDestination(); break;
            case Edit::kDelete: e->OnDeleteStop(); break;
            case Edit::kAdd: AddStop(e, kDock, u"X"); break;
            }
            // Events are handled after each step, so the next one acts on a settled list and
            // selection.
            Pump();
        }
        EXPECT_EQ(StopNames(*e), k.after);
        EXPECT_EQ(RowNames(*e), k.after);
        EXPECT_EQ(e->plan().flag, k.fixedAfter);
        // The list box marks its last row by itself, so the marker has to follow the flag after
        // each edit, also when a deletion clears it.
        EXPECT_EQ(e->stopList()->lastRowMarker, k.fixedAfter != 0);
        EXPECT_EQ(e->saveButton()->enabled(), k.edited);
        // Calculation works on stored plans, so it stays off while the copy differs from the list.
        // Refused moves must leave it on.
        EXPECT_EQ(e->calculateButton()->enabled(), !k.edited);
        EXPECT_EQ(e->orderButton()->enabled(), e->plan().stopCount > 1);
        // The stored plan changes only when saved.
        EXPECT_EQ(plan_->list()->GetPlan(0)->stopCount, k.stops.size());
        // The editor is closed without saving, which drops the edited copy before the next case
        // opens another.
        e->Destroy();
        Pump();
    }
}

// The limit is reached, left and reached again: 16 stops, then 15 after the deletion, then 16 with
// the new one. The add button has to follow in both directions.
TEST_F(RoutePlanTest, SixteenStopsDisableAddAndADeletionEnablesIt) {
    std::vector<std::u16string> names;
    for (int i = 0; i < 16; ++i) names.push_back(std::u16string(1, static_cast<char16_t>(u'a' + i)));
    StorePlan(u"Long", names);
    RoutePlanPage* e = OpenEditor(1, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->addButton()->enabled());
    // Row 3 holds "d"; once it is deleted, "e" moves up into its place, which the check on index 3
    // below relies on.
    e->stopList()->SetSelection(3);
    e->OnDeleteStop();
    Pump();
    EXPECT_EQ(e->plan().stopCount, 15);
    EXPECT_TRUE(e->addButton()->enabled());
    EXPECT_EQ(StopNames(*e)[3], "e");
    AddStop(e, kQuay, u"Last");
    EXPECT_EQ(e->plan().stopCount, 16);
    EXPECT_FALSE(e->addButton()->enabled());
    EXPECT_EQ(StopNames(*e).back(), "Last");
    // A seventeenth answer (a chain answering twice) adds nothing.
    Answer(menus_.back(), Record(kMill, u"More"));
    EXPECT_EQ(e->plan().stopCount, 16);
    EXPECT_EQ(e->stopList()->GetCount(), 16);
}

// Four actions give three lines: opening, the toggle and the save each write one, and the refused
// move writes none. No events are pumped between the calls, so each line must be written within
// the call itself. The toggle swaps A and B and leaves the flag at 1.
TEST_F(RoutePlanTest, TheReportLineFollowsEveryEdit) {
    StorePlan(u"Trip", {u"A", u"B"}, 1);
    RoutePlanPage* e = OpenEditor(1, 0);
    ASSERT_NE(e, nullptr);
    e->stopList()->SetSelection(0);
    e->OnMoveDown();  // refused: the stop before a fixed destination
    e->OnToggleDestination();
    e->OnSave();
    EXPECT_EQ(Lines("plan editor"),
              (std::vector<std::string>{
                  "plan editor index=0 stored=1 stops=2 fixed=1 add=1 save=0 order=1 calc=1",
                  "plan editor index=0 stored=1 stops=2 fixed=1 add=1 save=1 order=1 calc=0",
                  "plan editor index=0 stored=1 stops=2 fixed=1 add=1 save=0 order=1 calc=1",
              }));
}

// ---- Order ----------------------------------------------------------------------------------

TEST_F(RoutePlanTest, OrderKeepsAFixedDestinationLastAndANegativeResultChangesNothing) {
    // What the editor passed to the orderer, kept so that the arguments can be checked and not
    // only the outcome.
    struct Call {
        MapPoint origin;
        int n = 0;
        bool fixed = false;
    };
    std::vector<Call> calls;
    int answer = 0;
    // Reverses the stops, whatever it is told about the last one.
    SetPlanStopOrderer([&](MapPoint origin, int n, const MapPoint*, int* order, bool fixedLast) {
        calls.push_back({origin, n, fixedLast});
        // For four stops this writes 3, 2, 1, 0, which puts the last stop first. With a fixed
        // destination the editor must hold D back and use the rest, giving C B A D.
        for (int k = 0; k < n; ++k) order[k] = n - 1 - k;
        // A negative answer comes with a filled order array, so the refusal cases also prove that
        // the editor looks at the result before it uses the order.
        return answer;
    });
    struct Case {
        uint8_t fixed;
        int answer;
        std::vector<std::string> after;
        bool edited;
    };
    const Case cases[] = {
        {1, 0, {"C", "B", "A", "D"}, true},
        {0, 0, {"D", "C", "B", "A"}, true},
        {0, -1, {"A", "B", "C", "D"}, false},
        {1, -1, {"A", "B", "C", "D"}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "fixed " << int(k.fixed) << " answer " << k.answer);
        while (plan_->list()->count() > 0) plan_->list()->Remove(0);
        StorePlan(u"Trip", {u"A", u"B", u"C", u"D"}, k.fixed);
        answer = k.answer;
        calls.clear();
        RoutePlanPage* e = OpenEditor(1, 0);
        ASSERT_NE(e, nullptr);
        // The leg options travel with their stop.
        e->planCopy().stops[1].options = {1, 1, 0};
        e->OnOptimize();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].n, 4);
        EXPECT_EQ(calls[0].fixed, k.fixed != 0);
        // The origin is the plan's own start on Mill Lane, not the vehicle, which stands on
        // Harbour Road. The two points differ, so a mix-up would show here.
        EXPECT_EQ(calls[0].origin, guidetest::Map(kMill));
        EXPECT_EQ(StopNames(*e), k.after);
        EXPECT_EQ(RowNames(*e), k.after);
        // Only B was given options of 1, so after sorting, exactly the row named B must have them.
        // Stops moved by name or point alone would leave them on row 1.
        for (int i = 0; i < 4; ++i) {
            const PlanStop& s = e->plan().stops[static_cast<size_t>(i)];
            EXPECT_EQ(s.options[0], NameOf(s.name) == "B" ? 1 : 0) << i;
        }
        EXPECT_EQ(e->saveButton()->enabled(), k.edited);
        EXPECT_EQ(e->calculateButton()->enabled(), !k.edited);
        e->Destroy();
        Pump();
    }
    // One stop is not ordered at all.
    while (plan_->list()->count() > 0) plan_->list()->Remove(0);
    StorePlan(u"One", {u"A"});
    calls.clear();
    RoutePlanPage* e = OpenEditor(1, 0);
    ASSERT_NE(e, nullptr);
    e->OnOptimize();
    // With a single stop there is nothing to sort: the orderer is not called and the plan does not
    // count as edited.
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(e->saveButton()->enabled());
}

TEST_F(RoutePlanTest, AnOrderThatRepeatsAStopMovesNothing) {
    SetPlanStopOrderer([](MapPoint, int n, const MapPoint*, int* order, bool) {
        // The result says success, yet 0, 0, 0 is no permutation. Copied blindly, it would turn A
        // B C into A A A and lose two stops, so the whole order has to be refused.
        for (int k = 0; k < n; ++k) order[k] = 0;
        return 0;
    });
    StorePlan(u"Trip", {u"A", u"B", u"C"});
    RoutePlanPage* e = OpenEditor(1, 0);
    ASSERT_NE(e, nullptr);
    e->OnOptimize();
    EXPECT_EQ(StopNames(*e), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(e->saveButton()->enabled());
}

// ---- Saving -----------------------------------------------------------------------------------

TEST_F(RoutePlanTest, EveryEditEnablesSaveAndSavingStoresTheCopy) {
    const std::vector<std::string> edits = {"rename", "start", "add", "up", "down", "toggle", "delete", "options",
                                            "order"};
    SetPlanStopOrderer([](MapPoint, int n, const MapPoint*, int* order, bool) {
        for (int k = 0; k < n; ++k) order[k] = n - 1 - k;
        return 0;
    });
    for (const std::string& edit : edits) {
        SCOPED_TRACE(edit);
        while (plan_->list()->count() > 0) plan_->list()->Remove(0);
        // A second plan in front puts the edited one at index 1. A save that wrote to index 0
        // would then be noticed, because "Other" is checked at the end of each round.
        StorePlan(u"Other", {u"Z"});
        StorePlan(u"Trip", {u"A", u"B", u"C"});
        RoutePlanPage* e = OpenEditor(1, 1);
        ASSERT_NE(e, nullptr);
        ASSERT_FALSE(e->saveButton()->enabled());
        ASSERT_TRUE(e->calculateButton()->enabled());
        // The middle row of three can move either way, be toggled and be deleted, so one selection
        // serves all the edits.
        e->stopList()->SetSelection(1);
        if (edit == "rename") {
            e->OnRename();
            Pump();
            auto* keyboard = dynamic_cast<TextKeyboardPage*>(GetTopPage());
            ASSERT_NE(keyboard, nullptr);
            const std::u16string name = u"A name longer than thirty characters";
            std::copy(name.begin(), name.end(), keyboard->resultText);
            keyboard->resultLength = static_cast<uint8_t>(name.size());
            // Closing the keyboard is what hands its result to the editor, so the text and its
            // length must be filled in first.
            keyboard->Destroy();
            Pump();
            // The typed name has 36 characters and the plan keeps the first 30. The title shows
            // the shortened name, not the typed one.
            EXPECT_EQ(NameOf(e->plan().name), "A name longer than thirty char");
            EXPECT_EQ(U8(e->titleLabel()->text()), "A name longer than thirty char");
        } else if (edit == "start") {
            e->OnChooseStart();
            Pump();
            Answer(menus_.back(), Record(kQuay, u"Quay"));
        } else if (edit == "add") {
            AddStop(e, kDock, u"X");
        } else if (edit == "up") {
            e->OnMoveUp();
        } else if (edit == "down") {
            e->OnMoveDown();
        } else if (edit == "toggle") {
            e->OnToggleDestination();
        } else if (edit == "delete") {
            e->OnDeleteStop();
        } else if (edit == "options") {
            e->OnStopOptions();
            Pump();
            ASSERT_NE(e->optionsBox(), nullptr);
            // One changed option is enough to count as an edit once the box is confirmed; the box
            // then closes and the editor shows again.
            e->optionsBox()->OnToggle(3);
            e->optionsBox()->OnConfirm();
        } else if (edit == "order") {
            e->OnOptimize();
        }
        Pump();
        EXPECT_TRUE(e->IsShown());
        EXPECT_TRUE(e->saveButton()->enabled());
        EXPECT_FALSE(e->calculateButton()->enabled());
        EXPECT_TRUE(e->changed());
        // A copy by value, taken before the save, so the comparison does not depend on what saving
        // does to the editor's own plan.
        const PlanEntry edited = e->plan();

        e->OnSave();
        EXPECT_FALSE(e->saveButton()->enabled());
        EXPECT_TRUE(e->calculateButton()->enabled());
        EXPECT_EQ(e->planIndex(), 1);
        // The copy is in the list and in the save files.
        RecentPlanList reread(&store_);
        // A second list object loads from the store, so these checks see what was really written
        // and not the list in memory.
        ASSERT_TRUE(reread.Load());
        ASSERT_EQ(reread.count(), 2);
        const PlanEntry* saved = reread.GetPlan(1);
        EXPECT_EQ(NameOf(saved->name), NameOf(edited.name));
        EXPECT_EQ(saved->stopCount, edited.stopCount);
        EXPECT_EQ(saved->flag, edited.flag);
        EXPECT_EQ(saved->start, edited.start);
        for (int i = 0; i < edited.stopCount; ++i) {
            EXPECT_EQ(NameOf(saved->stops[static_cast<size_t>(i)].name),
                      NameOf(edited.stops[static_cast<size_t>(i)].name));
            EXPECT_EQ(saved->stops[static_cast<size_t>(i)].options, edited.stops[static_cast<size_t>(i)].options);
        }
        EXPECT_EQ(NameOf(reread.GetPlan(0)->name), "Other");
        e->Destroy();
        Pump();
    }
}

TEST_F(RoutePlanTest, ANewPlanStartsFromTheVehicleAndCanBeSavedWithoutStops) {
    StorePlan(u"Old", {u"A"});
    RoutePlanPage* e = OpenEditor(0, -1);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->stored());
    // An unsaved plan has no entry yet; its index is the number of plans already stored, here 1,
    // which is just past the last one.
    EXPECT_EQ(e->planIndex(), 1);
    EXPECT_EQ(NameOf(e->plan().name), "Route plans");
    EXPECT_EQ(e->plan().start, guidetest::Map(kHarbour));
    EXPECT_EQ(NameOf(e->plan().startName), "Harbour Road");
    EXPECT_EQ(e->stopList()->GetCount(), 0);
    EXPECT_TRUE(e->addButton()->enabled());
    EXPECT_FALSE(e->saveButton()->enabled());
    EXPECT_FALSE(e->orderButton()->enabled());
    // Nothing has been edited, but calculation is off all the same, because a new plan is not in
    // the list until it is saved.
    EXPECT_FALSE(e->calculateButton()->enabled());

    e->OnChooseStart();
    Pump();
    ASSERT_EQ(menus_.size(), 1u);
    EXPECT_EQ(menus_[0].args[0], 1);  // a position record back
    EXPECT_FALSE(e->IsShown());
    Answer(menus_[0], Record(kDock, u"Docks"));
    EXPECT_TRUE(e->saveButton()->enabled());
    EXPECT_FALSE(e->calculateButton()->enabled());
    EXPECT_FALSE(e->orderButton()->enabled());

    // Saving puts the new plan in front, so its index goes from 1 to 0 and "Old" moves from 0 to
    // 1.
    e->OnSave();
    EXPECT_TRUE(e->stored());
    EXPECT_EQ(e->planIndex(), 0);
    EXPECT_FALSE(e->saveButton()->enabled());
    EXPECT_TRUE(e->calculateButton()->enabled());
    RecentPlanList reread(&store_);
    ASSERT_TRUE(reread.Load());
    ASSERT_EQ(reread.count(), 2);
    EXPECT_EQ(NameOf(reread.GetPlan(0)->name), "Route plans");
    EXPECT_EQ(NameOf(reread.GetPlan(0)->startName), "Docks");
    EXPECT_EQ(reread.GetPlan(0)->stopCount, 0);
    EXPECT_EQ(NameOf(reread.GetPlan(1)->name), "Old");
    // A second save replaces the entry it made.
    e->OnSave();
    // The count stays at 2: after the first save the editor works on a stored plan and knows its
    // index, so saving again cannot add a duplicate.
    EXPECT_EQ(plan_->list()->count(), 2);
    EXPECT_EQ(e->planIndex(), 0);
}

TEST_F(RoutePlanTest, ANewPlanSavedInFrontKeepsThePlanBeingDrivenOnItsEntry) {
    // Both ends are tried, a list with room and a full one. The driven plan is the last entry each
    // time, which is the one a full list pushes out.
    for (const int before : {1, kMaxRecentPlans}) {
        SCOPED_TRACE(before);
        while (plan_->list()->count() > 0) plan_->list()->Remove(0);
        for (int i = 0; i < before; ++i) StorePlan(i == before - 1 ? u"Driven" : u"Some", {u"A"});
        const int driven = before - 1;
        plan_->LoadEntry(driven, *plan_->list()->GetPlan(driven));
        RoutePlanPage* e = OpenEditor(0, -1);
        ASSERT_NE(e, nullptr);
        e->OnChooseStart();
        Pump();
        Answer(menus_.back(), Record(kDock, u"Docks"));
        e->OnSave();
        if (before < kMaxRecentPlans) {
            // The insertion in front shifts each older entry by one, so the loaded index has to go
            // from 0 to 1 in the first round. Left at 0, it would point at the plan just saved.
            ASSERT_EQ(plan_->loadedIndex(), driven + 1);
            EXPECT_EQ(NameOf(plan_->list()->GetPlan(plan_->loadedIndex())->name), "Driven");
        } else {
            // The full list dropped it.
            EXPECT_EQ(plan_->loadedIndex(), -1);
        }
        // The driven plan outlives its list entry: even at index -1 the plan object still holds it
        // and its name.
        ASSERT_NE(plan_->entry(), nullptr);
        EXPECT_EQ(NameOf(plan_->entry()->name), "Driven");
        e->Destroy();
        Pump();
        // The loaded plan is dropped, so the next round does not begin with a driven plan whose
        // index belongs to the old list.
        plan_->Reset();
    }
}

// ---- Names and texts from the map -----------------------------------------------------------

TEST_F(RoutePlanTest, AChosenPointWithAHouseNumberTakesItsAddressName) {
    // With a house number, the street's name from the map and the number replace the picked name
    // and the flag is cleared. Without one, the picked name and its flag stay.
    struct Case {
        bool start;
        std::string house;
        std::string name;
        bool flagged;
    };
    const Case cases[] = {
        {true, "12", "Quay Lane 12", false},
        {true, "", "Picked", true},
        {false, "7a", "Quay Lane 7a", false},
        {false, "", "Picked", true},
    };
    StorePlan(u"Trip", {u"A"});
    RoutePlanPage* e = OpenEditor(1, 0);
    ASSERT_NE(e, nullptr);
    // One editor serves all four cases, so the stops grow from one to three. That is why the
    // checks below look at the last stop and the last row.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.start) {
            e->OnChooseStart();
        } else {
            e->OnAddStop();
        }
        Pump();
        PositionRecord r = Record(kQuay, u"Picked", k.house);
        // The id is overwritten after Record has built the rest, so the record offers only its
        // link, its name and the house number.
        r.nameId = -1;
        Answer(menus_.back(), r);
        EXPECT_TRUE(e->IsShown());
        const PlanEntry& p = e->plan();
        if (k.start) {
            EXPECT_EQ(NameOf(p.startName), k.name);
            EXPECT_EQ(p.startName.Flag(), k.flagged);
            EXPECT_EQ(p.startText.View(), k.house);
            EXPECT_EQ(p.start, guidetest::Map(kQuay));
            EXPECT_EQ(U8(e->startBox()->text()), k.name);
        } else {
            const PlanStop& s = p.stops[static_cast<size_t>(p.stopCount - 1)];
            EXPECT_EQ(NameOf(s.name), k.name);
            EXPECT_EQ(s.name.Flag(), k.flagged);
            EXPECT_EQ(s.text.View(), k.house);
            EXPECT_EQ(s.extra, 0);
            EXPECT_EQ(RowNames(*e).back(), k.name);
        }
    }
}

TEST_F(RoutePlanTest, OpeningAStoredPlanNamesUnnamedPointsAndStoresTheNames) {
    PlanEntry entry;
    SetShortName(&entry.name, u"Bare", 4, 0);
    entry.start = guidetest::Map(kMill);
    entry.stops[0].point = guidetest::Map(kHarbour);
    entry.stops[1] = Stop(u"Named", kDock);
    entry.stops[2].point = guidetest::Map(P{30000, 30000});  // no road within reach
    entry.stopCount = 3;
    // The entry is added but not saved here. Names found later in a freshly loaded list must
    // therefore have been written by opening the editor.
    plan_->list()->Add(entry, true);
    RoutePlanPage* e = OpenEditor(1, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(NameOf(e->plan().startName), "Mill Lane");
    // The unnamed stop on a road gets the street's name and the one already named keeps its own.
    // The far one stays empty, so a failed lookup must neither invent a name nor stop the others.
    EXPECT_EQ(StopNames(*e), (std::vector<std::string>{"Harbour Road", "Named", ""}));
    EXPECT_EQ(e->stopText(2), u"");
    EXPECT_EQ(U8(e->titleLabel()->text()), "Bare");
    // Written back and saved.
    RecentPlanList reread(&store_);
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(NameOf(reread.GetPlan(0)->startName), "Mill Lane");
    EXPECT_EQ(NameOf(reread.GetPlan(0)->stops[0].name), "Harbour Road");
}

TEST_F(RoutePlanTest, ThePlanObjectsTextsFollowOnlyThePlanItHolds) {
    StorePlan(u"Trip", {u"A", u"B"});
    StorePlan(u"Driven", {u"Z"});
    // Another plan is being driven: its texts stay.
    plan_->LoadEntry(1, *plan_->list()->GetPlan(1));
    // These words could not come from the map, so any text the editor wrote into the plan object
    // would replace them visibly. The numbers are the lengths of the two texts.
    plan_->SetName(u"driven start", 12);
    plan_->SetStopName(0, u"driven stop", 11);
    RoutePlanPage* e = OpenEditor(1, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->startText().empty());
    e->stopList()->SetSelection(0);
    e->OnMoveDown();
    e->OnSave();
    EXPECT_EQ(plan_->name(), u"driven start");
    EXPECT_EQ(plan_->stopName(0), u"driven stop");
    // The editor keeps them for the calculation, in its rows' order.
    EXPECT_EQ(e->stopText(0), e->stopList()->GetCount() > 0
                                  ? static_cast<ListItem*>(e->stopList()->GetItem(0))->subText
                                  : std::u16string());
    e->Destroy();
    Pump();

    // The plan object holds this plan: opening and saving hand it the texts.
    plan_->LoadEntry(0, *plan_->list()->GetPlan(0));
    // The index and the loaded entry now agree, so the same opening that left the texts alone
    // before has to replace them.
    e = OpenEditor(1, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(plan_->name(), e->startText());
    EXPECT_EQ(plan_->stopName(0), e->stopText(0));
    EXPECT_EQ(plan_->stopName(1), e->stopText(1));
}

TEST_F(RoutePlanTest, TheAddressLineNamesTheTown) {
    StorePlan(u"Trip", {u"A"});
    RoutePlanPage* e = OpenEditor(1, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(U8(e->startText()).find("Portby"), std::string::npos) << U8(e->startText());
    // The same text appears twice, in the editor for later use and as the box's second line, and
    // the two must not drift apart.
    EXPECT_EQ(e->startBox()->secondLine, e->startText());
    const auto* row = static_cast<const ListItem*>(e->stopList()->GetItem(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->subText, e->stopText(0));
}

// ---- Popup ------------------------------------------------------------------------------------

TEST_F(RoutePlanTest, ThePopupShowsTheDestinationIconAndFreesTheListWhenHidden) {
    StorePlan(u"Trip", {u"A", u"B", u"C"}, 1);
    RoutePlanPage* e = OpenEditor(1, 0);
    ASSERT_NE(e, nullptr);
    for (const int row : {0, 1, 2}) {
        SCOPED_TRACE(row);
        e->stopList()->SetSelection(row);
        e->OnStopSelected();
        Pump();
        ASSERT_NE(e->popup(), nullptr);
        EXPECT_TRUE(e->popup()->IsShown());
        // The list is disabled while the popup is open, so the row the popup acts on cannot be
        // changed underneath it.
        EXPECT_FALSE(e->stopList()->enabled());
        // Row 2 is the fixed last stop and shows frame 95; the other rows show frame 38.
        EXPECT_EQ(e->popup()->toggleButton()->iconFrame, row == 2 ? 95 : 38);
        // The click goes through the button itself, so the wiring from button to handler is tested
        // and not just the handler.
        e->popup()->button(PlanStopPopup::kClose)->FireEvent("clicked", nullptr);
        Pump();
        EXPECT_FALSE(e->popup()->IsShown());
        EXPECT_TRUE(e->stopList()->enabled());
    }
    // A deletion closes it.
    e->stopList()->SetSelection(0);
    e->OnStopSelected();
    Pump();
    e->popup()->button(PlanStopPopup::kDelete)->FireEvent("clicked", nullptr);
    Pump();
    EXPECT_FALSE(e->popup()->IsShown());
    EXPECT_TRUE(e->stopList()->enabled());
    EXPECT_EQ(StopNames(*e), (std::vector<std::string>{"B", "C"}));
}

// ---- Leg options box ------------------------------------------------------------------------

TEST_F(RoutePlanTest, TheLegOptionsBoxStoresOnlyTheOptionsThatChanged) {
    struct Case {
        std::array<uint8_t, 3> before;
        std::vector<int32_t> toggles;
        bool confirm;
        std::array<uint8_t, 3> after;
        bool edited;
    };
    // In the first row toggle 2 turns the second option from 0 to 1 and leaves the 2 alone. In the
    // second, toggle 0 chooses a kind and so replaces the 2 with 0. Toggling twice ends where it
    // began and is no edit, and closing without confirming drops all changes.
    const Case cases[] = {
        // Option A other than 0 or 1 stays as it is unless a kind is chosen.
        {{2, 0, 1}, {2}, true, {2, 1, 1}, true},
        {{2, 0, 1}, {0}, true, {0, 0, 1}, true},
        {{1, 1, 0}, {2, 2}, true, {1, 1, 0}, false},
        {{0, 0, 0}, {}, true, {0, 0, 0}, false},
        {{0, 0, 0}, {1, 3}, false, {0, 0, 0}, false},
    };
    StorePlan(u"Trip", {u"A", u"B"});
    for (const Case& k : cases) {
        RoutePlanPage* e = OpenEditor(1, 0);
        ASSERT_NE(e, nullptr);
        // Writing to the copy directly bypasses the editor's handlers, so it does not count as an
        // edit. The buttons checked at the end then reflect the box alone.
        e->planCopy().stops[1].options = k.before;
        e->stopList()->SetSelection(1);
        e->OnStopSelected();
        e->OnStopOptions();
        Pump();
        RoutePlanCtrl* box = e->optionsBox();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(e->IsShown());
        EXPECT_EQ(box->toggleButton(0)->selected, k.before[0] == 0);
        EXPECT_EQ(box->toggleButton(1)->selected, k.before[0] != 0);
        EXPECT_EQ(box->toggleButton(2)->selected, k.before[1] != 0);
        for (int32_t t : k.toggles) box->OnToggle(t);
        uint8_t a = 9;
        // Until the driver confirms, the box reports -1, whatever has been toggled. The caller may
        // pass null for the values it does not want.
        EXPECT_EQ(box->GetResult(&a, nullptr, nullptr), -1);
        if (k.confirm) {
            box->OnConfirm();
        } else {
            box->Destroy();
        }
        Pump();
        EXPECT_TRUE(e->IsShown());
        // The editor must forget the box once it has closed, or it would keep a pointer to a
        // deleted widget.
        EXPECT_EQ(e->optionsBox(), nullptr);
        EXPECT_EQ(e->plan().stops[1].options, k.after);
        EXPECT_EQ(e->plan().stops[0].options, (std::array<uint8_t, 3>{0, 0, 0}));
        EXPECT_EQ(e->saveButton()->enabled(), k.edited);
        EXPECT_EQ(e->calculateButton()->enabled(), !k.edited);
        e->Destroy();
        Pump();
    }
}

// Every page popped while the box is open: the box goes too and calls
// nothing back (AddressSanitizer watches the editor's memory).
TEST_F(RoutePlanTest, AnEditorGoneUnderItsOptionsBoxIsNotCalledBack) {
    StorePlan(u"Trip", {u"A"});
    RoutePlanPage* e = OpenEditor(1, 0);
    ASSERT_NE(e, nullptr);
    e->OnStopOptions();
    Pump();
    RoutePlanCtrl* box = e->optionsBox();
    ASSERT_NE(box, nullptr);
    // The box now holds a change worth reporting, so a callback on closing would have something to
    // write into the editor.
    box->OnToggle(2);
    // The window id is read now because the box itself may not be touched after the pages are
    // popped.
    const uint16_t boxWindow = box->windowId();
    ASSERT_TRUE(WmIsWindowShown(boxWindow));
    while (GetPageCount() != 0) PopPage();
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
    // No box is left for the driver to confirm into a gone editor.
    EXPECT_FALSE(WmIsWindowShown(boxWindow));
}

// The program ends with the box open: the registry deletes every widget,
// the box (made later) before the editor, without their destroy hooks; the
// editor must not touch the box then (AddressSanitizer watches).
TEST_F(RoutePlanTest, ShutDownWithTheOptionsBoxOpenTouchesNothingGone) {
    StorePlan(u"Trip", {u"A"});
    RoutePlanPage* e = OpenEditor(1, 0);
    ASSERT_NE(e, nullptr);
    e->OnStopOptions();
    Pump();
    ASSERT_NE(e->optionsBox(), nullptr);
    // Everything is deleted at once, with no closing of pages first, which is the case the
    // editor's destructor has to cope with.
    registry_->DestroyAll();
    EXPECT_EQ(GetPageCount(), 0);
}

TEST_F(RoutePlanTest, BoxCaptionsNarrowToTheSmallestCellAndNoFurther) {
    struct Case {
        std::string caption;
        bool fits;  // narrower than 100 pixels at some cell
    };
    const Case cases[] = {{"Short", true}, {"A caption a little longer", true},
                          {std::string(300, 'W'), false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.caption.size());
        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        en.separator = ",";
        en.resident[0].resize(300, "t");
        en.resident[0][80] = "Fast";
        // The caption has two lines, so the width that counts is that of its widest line and not
        // of the whole text.
        en.resident[0][81] = "Line one\n" + k.caption;
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        // The archive is rewritten under the same path, so the old table has to be freed or the
        // box would still show the captions of the case before.
        FreeTextTable();
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
        // The box is made without an editor, since only its captions matter here.
        auto* box = new RoutePlanCtrl(nullptr, 0, 0, 0);
        box->Show();
        Pump();
        const int32_t cell = box->captionCell();
        EXPECT_GE(cell, kSmallestCellWidth);
        EXPECT_LE(cell, 24);
        const int32_t f = fonts_->GetFont("VERA_SANS_B");
        // The widest line of the captions at a cell width.
        auto widest = [&](int32_t c) {
            // Only the cell width varies; the height stays at 24, the same as the largest width
            // allowed.
            fonts_->SetFontSize(f, c, 24);
            int32_t most = 0;
            for (const std::string& line : {std::string("Fast"), std::string("Line one"), k.caption}) {
                int32_t w = 0, h = 0;
                screen_.MeasureText(line.c_str(), static_cast<int32_t>(line.size()), f, w, h);
                most = std::max(most, w);
            }
            return most;
        };
        if (k.fits) {
            EXPECT_LT(widest(cell), 100);
            // One step wider would not fit.
            if (cell < 24) {
                // This proves the box stopped at the first width that fits. At 24 there is no
                // wider cell to compare with, hence the condition.
                EXPECT_GE(widest(cell + 1), 100);
            }
        } else {
            // 300 wide letters fit at no width, so the search has to end at its lower limit
            // instead of narrowing for ever.
            EXPECT_EQ(cell, kSmallestCellWidth);
        }
        fonts_->ReleaseFont(f);
        box->Destroy();
        Pump();
    }
}

TEST_F(RoutePlanTest, TheBoxIsFramedAtEachScreenSize) {
    struct Case {
        int32_t w, h, left, width, top;
    };
    const Case cases[] = {{800, 480, 126, 548, 78}, {480, 272, 69, 342, 46}, {320, 240, 8, 304, 46}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.w);
        // SetUp has already made a screen of 800 by 480. Only the toolkit is taken down and
        // started again at the new size; the texts and services of the fixture stay.
        ToolkitFixture::TearDown();
        SetUpScreen(k.w, k.h);
        auto* box = new RoutePlanCtrl(nullptr, 1, 0, 1);
        box->Show();
        Pump();
        // In each case the box is centred: 126 + 548 + 126 = 800, 69 + 342 + 69 = 480 and 8 + 304
        // + 8 = 320.
        EXPECT_EQ(box->boxLeft(), k.left);
        EXPECT_EQ(box->boxWidth(), k.width);
        EXPECT_EQ(box->boxTop(), k.top);
        // Every control lies inside the box.
        for (int32_t i = 0; i < 4; ++i) {
            Widget* toggle = box->toggleButton(i);
            Widget* caption = box->captionButton(i);
            for (Widget* w : {toggle, caption}) {
                EXPECT_GE(w->x(), k.left) << i;
                // Three pixels are kept free at the right for the box's side line.
                EXPECT_LE(w->x() + w->width(), k.left + k.width - 3) << i;
                EXPECT_LE(w->y() + w->height(), k.h) << i;
            }
        }
        EXPECT_LE(box->confirmButton()->y() + box->confirmButton()->height(), k.h);
        // The side lines are black and the inside white.
        EXPECT_EQ(At(k.left + 1, k.top + 60), kBlack565);
        EXPECT_EQ(At(k.left + k.width - 2, k.top + 60), kBlack565);
        EXPECT_EQ(At(k.left + 4, k.top + 60), kWhite565);
        box->Destroy();
        Pump();
    }
}

// ---- Plan list ------------------------------------------------------------------------------

class RoutePlansListTest : public RoutePlanTest {
protected:
    // The list page takes no arguments. As with OpenEditor, it may return null after a failure and
    // the caller has to check.
    RoutePlansPage* OpenList() {
        PageRequest r;
        r.target = "RoutePlansPage";
        r.opener = "test";
        auto* page = dynamic_cast<RoutePlansPage*>(MakePage(r));
        EXPECT_NE(page, nullptr);
        if (page != nullptr) page->Show();
        Pump();
        return page;
    }
};

TEST_F(RoutePlansListTest, ButtonsFollowTheNumberOfPlans) {
    struct Case {
        int plans;
        bool newOn, deleteOn;
    };
    // Both limits are tried from each side: deleting needs at least one plan, and a new one can be
    // started with 6 plans but not with 7.
    const Case cases[] = {{0, true, false}, {1, true, true}, {6, true, true}, {7, false, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.plans);
        while (plan_->list()->count() > 0) plan_->list()->Remove(0);
        for (int i = 0; i < k.plans; ++i) StorePlan(u"P" + std::u16string(1, static_cast<char16_t>(u'0' + i)), {u"A"});
        RoutePlansPage* page = OpenList();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->list()->GetCount(), k.plans);
        if (k.plans > 0) {
            // Plans are stored in the order P0, P1 and so on, so the last row's name shows that
            // the rows keep the list's order.
            EXPECT_EQ(U8(page->list()->GetItem(k.plans - 1)->textString()), "P" + std::to_string(k.plans - 1));
        }
        EXPECT_EQ(page->newButton()->enabled(), k.newOn);
        EXPECT_EQ(page->deleteButton()->enabled(), k.deleteOn);
        page->Destroy();
        Pump();
    }
}

TEST_F(RoutePlansListTest, TheListIsRefilledOnlyWhenTheEditorChangedSomething) {
    StorePlan(u"First", {u"A"});
    StorePlan(u"Second", {u"B"});
    RoutePlansPage* page = OpenList();
    ASSERT_NE(page, nullptr);

    // Closed without an edit: the rows stay as they were (a change made
    // behind the page's back does not show).
    page->list()->SetSelection(1);
    page->OpenPlan();
    Pump();
    auto* editor = dynamic_cast<RoutePlanPage*>(GetTopPage());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->planIndex(), 1);
    EXPECT_FALSE(page->IsShown());
    // The list in memory now has one plan while the page still has two rows. If the page refilled
    // itself on every return, the count of 2 below would fail.
    plan_->list()->Remove(0);
    editor->closeButton()->FireEvent("clicked", nullptr);
    Pump();
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(page->list()->GetCount(), 2);

    // Saved: refilled.
    page->OpenNewPlan();
    Pump();
    editor = dynamic_cast<RoutePlanPage*>(GetTopPage());
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->stored());
    // The handler is called directly, so the plan is saved although nothing was edited and the
    // button would be off.
    editor->OnSave();
    editor->Destroy();
    Pump();
    EXPECT_TRUE(page->IsShown());
    // "First" was removed earlier, so the refill shows the new plan in front and "Second" after
    // it. The count is 2 as before, so only the names prove that the rows are new.
    ASSERT_EQ(page->list()->GetCount(), 2);
    EXPECT_EQ(U8(page->list()->GetItem(0)->textString()), "Route plans");
    EXPECT_EQ(U8(page->list()->GetItem(1)->textString()), "Second");
}

TEST_F(RoutePlansListTest, TheDeletePageOpensInPlanModeAndTheListIsRefilled) {
    StorePlan(u"First", {u"A"});
    RoutePlansPage* page = OpenList();
    ASSERT_NE(page, nullptr);
    page->OpenDeletePage();
    Pump();
    ASSERT_EQ(deletes_.size(), 1u);
    EXPECT_EQ(deletes_[0].argCount, 1);
    // The 0 is what tells the shared delete page to work on plans.
    EXPECT_EQ(deletes_[0].args[0], 0);
    EXPECT_FALSE(page->IsShown());
    // The removal plays the part of the delete page, which is only an empty page here. Closing it
    // afterwards is what makes the list page refill.
    plan_->list()->Remove(0);
    GetTopPage()->Destroy();
    Pump();
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(page->list()->GetCount(), 0);
    EXPECT_FALSE(page->deleteButton()->enabled());
    // Without a delete page the list shows again at once.
    ResetPageMakers();
    // With no maker registered no page can open. The list must not stay hidden waiting for one to
    // close, or the driver would have no page left to use.
    page->OpenDeletePage();
    Pump();
    EXPECT_TRUE(page->IsShown());
}

}  // namespace routeplantest
}  // namespace
}  // namespace nav::test
