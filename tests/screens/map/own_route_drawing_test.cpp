// Drawing an own route on the browse map (mode 4) with the real route
// worker on a card of tests/data/osm/ownroute.osm: Hauptstrasse with
// Ringweg leaving it, and Inselweg, which joins nothing. The engine is a
// recording stand-in; the pages the buttons open are recorded and close
// at once. Also the traffic markers and the point record's name.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "nav/core/shared_state.h"
#include "nav/render/map_renderer.h"
#include "nav/render/marker_painter.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/plan/route_plan.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_worker.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/map/browse/overlay_painters.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/text_button.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/userdata/settings.h"
#include "recording_drawer.h"
#include "road_card_fixture.h"
#include "test_styles.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// Kinds 1 to 4 have frames of their own in a row, so kind 3 gives 144. Kinds 6 to 8 share 147.
// Kind 5 and the two values tried outside 1 to 8, 0 and 9, give 150.
TEST(TrafficMarkers, FrameByMessageKind) {
    const std::pair<int32_t, int32_t> cases[] = {{1, 142}, {2, 143}, {3, 144}, {4, 145}, {5, 150},
                                                 {6, 147}, {7, 147}, {8, 147}, {0, 150}, {9, 150}};
    for (const auto& [kind, frame] : cases) EXPECT_EQ(TrafficMarkerFrame(kind), frame) << kind;
}

// The limit counts UTF-16 units, not characters: 40 units of plain text come back as 30.
TEST(OwnRoutePointRecord, NameKeepsThirtyUnitsAndWholeCharacters) {
    const std::u16string forty(40, u'a');
    EXPECT_EQ(OwnRoutePointName(forty).Length(), 30u);
    // A pair that would be cut after its first half goes whole.
    std::u16string pair(29, u'b');
    // The emoji takes two units, so the string is 29 + 2 = 31 long. Cutting at 30 would keep the
    // first half of the pair alone, which is not valid text, so the expected length is 29.
    pair += u"\U0001F600";
    EXPECT_EQ(OwnRoutePointName(pair).Length(), 29u);
    // 130 units are 30, not 130 modulo 128.
    EXPECT_EQ(OwnRoutePointName(std::u16string(130, u'c')).Length(), 30u);
    const OwnRoutePoint p = MakeOwnRoutePoint(MapPoint{5, 6}, 42, u"Hauptstrasse");
    EXPECT_EQ(p.point, (MapPoint{5, 6}));
    EXPECT_EQ(p.value, 42);
    EXPECT_EQ(p.name.View(), u"Hauptstrasse");
    EXPECT_FALSE(p.name.Flag());
    EXPECT_EQ(p.text.length, 0);
}

// Owns whatever route it is given, as the control hands over a raw pointer. The tests read the
// counters to tell a route that was installed from one that merely stayed in place.
class RecordingEngine final : public NaviEngine {
public:
    int SetRoute(Route* route, bool, int, uint8_t, uint8_t, bool, bool) override {
        // Takes ownership and frees the route held before, so a second install does not leak the
        // first.
        current.reset(route);
        ++installs;
        return 1;
    }
    int ClearRoute() override {
        current.reset();
        ++clears;
        return 1;
    }
    bool HasRoute() override { return current != nullptr; }
    void SetArrivalPrompt(bool on) override { prompts.push_back(on); }
    RoutePtr current;
    int installs = 0;
    int clears = 0;
    // Each switch of the arrival prompt in call order, so a test can check the sequence and not
    // just the last state.
    std::vector<bool> prompts;
};

// Opens no window: the page is logged and its closed callback runs before Open returns, so a chain
// of pages runs through within one button press.
struct PageLog final : public BrowseOpener {
    void Open(const BrowsePageRequest& r, BrowsePageClosedFn closed, void* user) override {
        kinds.push_back(r.kind);
        // The search form hands its point over before it closes.
        if (r.kind == BrowsePageKind::kSearchForm && r.resultCallback != nullptr) {
            // The coordinates live on this stack frame, so the receiver has to read them during
            // the call.
            int32_t xy[2] = {found.x, found.y};
            r.resultCallback(r.resultUser, "pos_selected", xy, r.resultExtra);
        }
        closed(user, cancel);
    }
    int Count(BrowsePageKind k) const {
        int n = 0;
        for (BrowsePageKind x : kinds) n += x == k;
        return n;
    }
    std::vector<BrowsePageKind> kinds;
    // Passed to the closed callback of each page. Set it before the press that opens the page.
    bool cancel = false;
    MapPoint found;
};

struct Traffic final : public TrafficMessageSource {
    std::vector<TrafficMessageItem> GetActiveMessages() override { return items; }
    std::vector<TrafficMessageItem> items;
};

// Keeps the lines in a static because the sink is a plain function with no user pointer. The store
// therefore outlives a test, and SetUp empties it.
struct OwnRouteLines {
    static std::vector<std::string>& all() {
        static std::vector<std::string> v;
        return v;
    }
    static void Sink(const std::string& line) { all().push_back(line); }
    // Searches from the newest line back and returns an empty string when no line starts with the
    // prefix, so a comparison with expected text fails instead of crashing.
    static std::string Last(const std::string& prefix) {
        for (auto it = all().rbegin(); it != all().rend(); ++it)
            if (it->rfind(prefix, 0) == 0) return *it;
        return {};
    }
};

// Holds the worker's answers back while a test looks at a leg still being
// computed: a fast worker would otherwise answer before the test looks.
struct OwnRouteAnswerGate {
    std::mutex mutex;
    std::condition_variable open;
    bool held = false;

    // One gate for the whole process, since the worker's callback is a plain function and has no
    // fixture to reach it through.
    static OwnRouteAnswerGate& get() {
        static OwnRouteAnswerGate g;
        return g;
    }
    void Hold() {
        std::lock_guard<std::mutex> lock(mutex);
        held = true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = false;
        }
        // Notifies after the lock is gone, so the woken thread does not run straight into a mutex
        // that is still held.
        open.notify_all();
    }
    void Pass() {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked under the lock, so a spurious wakeup does not let an answer
        // through, and an open gate lets it pass without waiting.
        open.wait(lock, [this] { return !held; });
    }
};

// The worker's callback. It waits at the gate first, then turns the answer into a window message:
// a route travels as the payload, and without one the progress value does.
void PostToWindow(const RouteWorkerMessage& m) {
    OwnRouteAnswerGate::get().Pass();
    WndMsg msg;
    msg.type = m.type;
    msg.windowId = m.windowId;
    if (m.route != nullptr)
        msg.SetPayload(m.route);
    else
        msg.payload = m.progress;
    // A posted message carries the route on to its receiver. A return of 0 means it was not
    // queued, so the route is still owned here and has to be freed.
    if (WmPostMessage(&msg) == 0) FreeRoute(m.route);
}

class OwnRouteDrawing : public ToolkitFixture {
protected:
    static MapPoint Pt(double east, double north) { return RoadCardFixture::At(east, north); }

    // Builds from the bottom up: the card first, then the renderer and cost tables, then the
    // worker and the two plans that use them, and last the context that points at all of these.
    void SetUp() override {
        ToolkitFixture::SetUp();
        // The environment variable has to name the test data directory, the one that holds
        // osm/ownroute.osm. Without it the set-up fails at once.
        const char* data = std::getenv("NAV_TEST_DATA");
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(card_.BuildFile(std::filesystem::path(data) / "osm" / "ownroute.osm", "DE"));
        MapRenderer::Options o;
        o.width = 850;
        o.height = 530;
        o.ppmX = o.ppmY = kDefaultPixelsPerMetre;
        ASSERT_EQ(renderer_.Init(o, std::make_unique<TestStyles>(), &card_.db(),
                                 std::make_unique<RecordingDrawer>(&log_)),
                  0);
        tables_ = BuildRouteCostTables(nullptr);
        ASSERT_TRUE(tables_);
        worker_ = std::make_unique<RouteWorker>(&PostToWindow);
        ContainerFile* files[] = {&card_.file()};
        ASSERT_TRUE(worker_->Start(files, 1, card_.db().layers(), tables_.get()));
        // Both plans get the same road view and shared state, so the drawn route and the plan work
        // on the same card.
        PlanEnvironment env;
        env.view = &card_.readers().roads;
        env.state = &state_;
        own_ = std::make_unique<OwnRoute>(tables_.get(), kRouteTimeScale);
        own_->Init(env);
        plan_ = std::make_unique<RoutePlan>(tables_.get(), kRouteTimeScale);
        plan_->Init(env);

        // The context holds plain pointers to fixture members. A test that needs another opener, a
        // traffic source or the truck feature changes the context before it calls Open.
        context_.renderer = &renderer_;
        context_.levels = renderer_.styles();
        context_.roads = &card_.readers().roads;
        context_.linkNames = &card_.readers().linkNames;
        context_.roadNames = &card_.readers().roadNames;
        context_.header = card_.header();
        context_.linkCapacity = 64;
        context_.opener = &pages_;
        context_.own.route = own_.get();
        context_.own.plan = plan_.get();
        context_.own.engine = &engine_;
        context_.own.worker = worker_.get();
        context_.own.state = &state_;
        context_.own.settings = &settings_;
        context_.own.pinEntered = &pinEntered_;
        // Lines of the previous test are dropped before the sink is set, or Last could find one of
        // them.
        OwnRouteLines::all().clear();
        SetBrowseLineSink(&OwnRouteLines::Sink);
    }
    void TearDown() override {
        // An answer still on its way is taken before the windows go.
        OwnRouteAnswerGate::get().Release();
        Drain();
        registry_->DestroyAll();
        // The worker goes while the toolkit is still up, because its callback posts window
        // messages.
        worker_.reset();
        while (renderer_.IsBusy()) std::this_thread::yield();
        ToolkitFixture::TearDown();
        SetBrowseLineSink(nullptr);
    }

    // Tests get a plain pointer and do not delete it: the window is destroyed by Destroy, by the
    // control closing, or by DestroyAll in TearDown. Pump handles the messages that showing it has
    // queued.
    MapBrowseCtrl* Open(MapPoint centre) {
        MapBrowseArgs a;
        a.mode = kBrowseModeOwnRoute;
        a.centre = centre;
        a.scale = 10000;
        auto* c = new MapBrowseCtrl(nullptr, 0, 0, 800, 480, a, context_);
        c->Show();
        Pump();
        return c;
    }
    // Picks the point (as the search form hands it over) and adds it.
    void Add(MapBrowseCtrl* c, MapPoint p) {
        // The pick is pumped through before the press, as the add button is disabled until a point
        // is picked. Add does not wait for the leg, so tests that need its result call Settle
        // afterwards.
        c->OnPositionFound(p);
        Pump();
        c->OnRouteButton(kRouteButtonAdd);
        Pump();
    }
    // Waits until the worker is idle and its answers are handled.
    void Drain() {
        // Gives up after 20 seconds without failing, so a stuck worker cannot hang the run here.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (worker_->GetPendingKind() != 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The pause leaves time for an answer that is still being posted when the pending kind
        // turns 0. The Pump after it then handles that answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Pump();
    }
    // Waits until the worker's answer has been handled.
    bool Settle(MapBrowseCtrl* c) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (c->legPending() && std::chrono::steady_clock::now() < end) {
            // The answer arrives as a window message, so the loop has to pump: sleeping alone
            // would leave the leg pending until the time limit.
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Pump();
        // False means the time ran out, which the callers turn into a failed assertion.
        return !c->legPending();
    }
    // Asks the window manager and not the widget. A window it does not know counts as not shown.
    bool Shown(Widget* w) {
        const WindowNode* n = mgr_->FindForDrawing(w->windowId());
        return n != nullptr && n->shown;
    }
    static bool Enabled(MapBrowseCtrl* c, int i) { return c->routeButton(i)->enabled(); }
    // Null when the top page is of another type or there is none, so tests use it both to expect a
    // box and to rule one out.
    MessageBoxPage* Box() { return dynamic_cast<MessageBoxPage*>(GetTopPage()); }

    RoadCardFixture card_;
    std::vector<std::string> log_;
    MapRenderer renderer_;
    // Declared before the worker and the plans, which keep a raw pointer to the tables. Members
    // are destroyed in reverse order, so the tables go after them.
    std::unique_ptr<RouteCostTables> tables_;
    std::unique_ptr<RouteWorker> worker_;
    SharedState state_;
    // The null first argument means there is no store behind the settings: profiles and the lock
    // live in memory for one test.
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 0, 0, 0};
    bool pinEntered_ = false;
    std::unique_ptr<OwnRoute> own_;
    std::unique_ptr<RoutePlan> plan_;
    RecordingEngine engine_;
    PageLog pages_;
    BrowseContext context_;
};

TEST_F(OwnRouteDrawing, TheFirstPointComputesNothingTheSecondStartsALeg) {
    MapBrowseCtrl* c = Open(Pt(100, 0));
    EXPECT_TRUE(Enabled(c, kRouteButtonSearch));
    EXPECT_FALSE(Enabled(c, kRouteButtonUndo));
    EXPECT_FALSE(Enabled(c, kRouteButtonAdd));
    EXPECT_FALSE(Enabled(c, kRouteButtonSummary));

    Add(c, Pt(100, 0));
    ASSERT_NE(own_->entry(), nullptr);
    // The first point becomes the start of the entry and is not counted. pointCount covers the
    // targets after it, so it matches the number of legs once each is planned.
    EXPECT_EQ(own_->entry()->pointCount, 0);
    EXPECT_FALSE(c->legPending());
    EXPECT_EQ(worker_->GetPendingKind(), 0);
    EXPECT_TRUE(c->firstPointMarked());
    EXPECT_TRUE(Enabled(c, kRouteButtonUndo));
    EXPECT_FALSE(Enabled(c, kRouteButtonSummary));
    EXPECT_EQ(engine_.installs, 0);

    Add(c, Pt(300, 300));
    // Add pumps, so a quick worker may already have been answered. Either the leg is still pending
    // or its route is installed.
    EXPECT_TRUE(c->legPending() || engine_.installs == 1);
    ASSERT_TRUE(Settle(c));
    EXPECT_EQ(own_->legsPlanned(), 1);
    EXPECT_EQ(own_->entry()->pointCount, 1);
    // The point record: the picked road's name and id.
    EXPECT_EQ(own_->entry()->points[0].name.View(), u"Ringweg");
    EXPECT_EQ(engine_.installs, 1);
    ASSERT_TRUE(engine_.current);
    EXPECT_GT(engine_.current->linkCount(), 0);
    EXPECT_TRUE(Enabled(c, kRouteButtonSummary));
    // Stored in the list and active there, as in the copy the route uses.
    ASSERT_EQ(own_->list()->count(), 1);
    EXPECT_EQ(own_->list()->GetRoute(0)->active, 1);
    EXPECT_EQ(own_->entry()->active, 1);
    EXPECT_EQ(own_->loadedIndex(), 0);
    const std::string leg = OwnRouteLines::Last("ownroute leg");
    // Compares just the beginning of the line: one leg, status 0. The length that follows is left
    // open.
    EXPECT_EQ(leg.rfind("ownroute leg n=1 status=0 length_m=", 0), 0u) << leg;
}

TEST_F(OwnRouteDrawing, AnIslandGivesTextEightAndTheNextLegStartsFromTheLastGoodPoint) {
    MapBrowseCtrl* c = Open(Pt(100, 0));
    Add(c, Pt(100, 0));
    // This point picks the road that joins nothing, so the worker finds no way to it from the
    // start.
    Add(c, Pt(1650, 0));
    ASSERT_TRUE(Settle(c));
    EXPECT_EQ(engine_.installs, 0);
    ASSERT_NE(Box(), nullptr);
    EXPECT_FALSE(Shown(c));
    // The point went with its leg: points and legs stay in step.
    EXPECT_EQ(own_->entry()->pointCount, 0);
    // Accepts a value below 0 as well as 0: what matters is that no leg counts as planned.
    EXPECT_LE(own_->legsPlanned(), 0);
    // Matches any negative status without fixing which one.
    EXPECT_NE(OwnRouteLines::Last("ownroute leg").find("status=-"), std::string::npos);
    Box()->Destroy();
    Pump();
    EXPECT_TRUE(Shown(c));

    // With the failed point gone, the leg runs from the start at 100 to 500 along the same street,
    // and counts as the first leg.
    Add(c, Pt(500, 0));
    ASSERT_TRUE(Settle(c));
    EXPECT_EQ(own_->legsPlanned(), 1);
    EXPECT_EQ(own_->entry()->pointCount, 1);
    EXPECT_EQ(engine_.installs, 1);
    EXPECT_EQ(own_->entry()->points[0].name.View(), u"Hauptstrasse");
}

TEST_F(OwnRouteDrawing, UndoTwoLegsToOneTurnsTheArrivalPromptOnAndOneToNoneClearsTheRoute) {
    MapBrowseCtrl* c = Open(Pt(100, 0));
    Add(c, Pt(100, 0));
    Add(c, Pt(500, 0));
    ASSERT_TRUE(Settle(c));
    Add(c, Pt(300, 300));
    ASSERT_TRUE(Settle(c));
    ASSERT_EQ(own_->legsPlanned(), 2);
    // A second leg keeps the first leg's route in the engine, without the
    // arrival prompt at its end.
    EXPECT_EQ(engine_.installs, 1);
    // Adding the second leg switched the prompt off once. The undo further down appends a true to
    // the same log.
    ASSERT_EQ(engine_.prompts, (std::vector<bool>{false}));
    // Legs count from 0, so this is the second leg's route. The plan holds it while the engine
    // still has the first one.
    ASSERT_NE(own_->LegRoute(1), nullptr);

    c->OnRouteButton(kRouteButtonUndo);
    Pump();
    EXPECT_EQ(own_->legsPlanned(), 1);
    EXPECT_EQ(engine_.prompts, (std::vector<bool>{false, true}));
    EXPECT_TRUE(engine_.current != nullptr);
    EXPECT_EQ(own_->entry()->active, 1);
    // The line counts the start as a point: the start plus one target left gives points=2, with
    // one leg between them.
    EXPECT_EQ(OwnRouteLines::Last("ownroute undo"), "ownroute undo points=2 legs=1");

    c->OnRouteButton(kRouteButtonUndo);
    Pump();
    EXPECT_EQ(own_->legsPlanned(), 0);
    EXPECT_EQ(engine_.current, nullptr);
    EXPECT_GE(engine_.clears, 1);
    EXPECT_FALSE(Enabled(c, kRouteButtonSummary));
    // Going from one leg to none leaves the entry in the list but inactive, both in the stored
    // record and in the loaded copy. The start is still there to draw from.
    EXPECT_EQ(own_->list()->GetRoute(own_->loadedIndex())->active, 0);
    EXPECT_EQ(own_->entry()->active, 0);
    EXPECT_TRUE(c->firstPointMarked());

    // Only the first point is left: undo discards the route and its
    // marker, and the empty entry leaves the list.
    c->OnRouteButton(kRouteButtonUndo);
    Pump();
    EXPECT_EQ(own_->entry(), nullptr);
    EXPECT_FALSE(c->firstPointMarked());
    EXPECT_FALSE(Enabled(c, kRouteButtonUndo));
    EXPECT_EQ(own_->list()->count(), 0);
}

TEST_F(OwnRouteDrawing, TruckFeatureAndProfileAskOncePerControl) {
    context_.own.truckFeature = true;
    // The question about the vehicle depends on this switch together with the truck feature. Both
    // are set before the control opens.
    state_.vehicleProfileSwitch = 1;
    settings_.AddProfile(VehicleProfile{});  // kept, though not saved without a store
    ASSERT_EQ(settings_.ProfileCount(), 1);
    MapBrowseCtrl* c = Open(Pt(100, 0));
    Add(c, Pt(100, 0));
    EXPECT_EQ(pages_.kinds.size(), 0u);  // the first point needs no leg
    Add(c, Pt(500, 0));
    ASSERT_TRUE(Settle(c));
    // The summary page closes without cancel, which counts as confirmation and lets the waiting
    // leg go on. The control remembers it, so the second leg below opens no further page.
    EXPECT_EQ(pages_.Count(BrowsePageKind::kVehicleSummary), 1);
    EXPECT_TRUE(c->vehicleConfirmed());
    EXPECT_EQ(own_->legsPlanned(), 1);
    Add(c, Pt(300, 300));
    ASSERT_TRUE(Settle(c));
    EXPECT_EQ(pages_.Count(BrowsePageKind::kVehicleSummary), 1);
    EXPECT_EQ(own_->legsPlanned(), 2);
}

TEST_F(OwnRouteDrawing, WithoutAProfileThePinAndTheDimensionsPageComeFirst) {
    context_.own.truckFeature = true;
    state_.vehicleProfileSwitch = 1;
    // With the lock on, the PIN keypad comes before the dimensions page.
    settings_.SetProfileLockOn(1);
    MapBrowseCtrl* c = Open(Pt(100, 0));
    Add(c, Pt(100, 0));
    // The pages close without a profile being made: nothing is added.
    Add(c, Pt(500, 0));
    // All three pages open within the one Add, each from the closed callback of the page before.
    // The order is part of the check.
    EXPECT_EQ(pages_.kinds, (std::vector<BrowsePageKind>{BrowsePageKind::kPinKeypad, BrowsePageKind::kVehicleDims,
                                                         BrowsePageKind::kVehicleSummary}));
    EXPECT_FALSE(c->legPending());
    EXPECT_FALSE(c->vehicleConfirmed());
    EXPECT_EQ(own_->entry()->pointCount, 0);
    EXPECT_TRUE(Shown(c));
    // A cancelled page only shows the control again.
    pages_.kinds.clear();
    pages_.cancel = true;
    Add(c, Pt(500, 0));
    EXPECT_EQ(pages_.kinds, (std::vector<BrowsePageKind>{BrowsePageKind::kPinKeypad}));
    EXPECT_TRUE(Shown(c));
}

TEST_F(OwnRouteDrawing, AControlDestroyedWhileALegComputesLeavesNothingBehind) {
    MapBrowseCtrl* c = Open(Pt(100, 0));
    Add(c, Pt(100, 0));
    // Held before the point is added. Otherwise the answer could be handled inside Add and the leg
    // would no longer be pending.
    OwnRouteAnswerGate::get().Hold();
    Add(c, Pt(300, 300));
    ASSERT_TRUE(c->legPending());
    c->Destroy();
    // The destruction is carried out while the gate is still closed, so the answer is sure to come
    // after the window has gone.
    Pump();
    OwnRouteAnswerGate::get().Release();
    // The answer still comes; it is freed (the leak checker would tell
    // otherwise) and reaches no widget.
    Drain();
    EXPECT_EQ(engine_.installs, 0);
    // The point whose leg never came is off the route.
    ASSERT_NE(own_->entry(), nullptr);
    EXPECT_EQ(own_->entry()->pointCount, 0);
}

TEST_F(OwnRouteDrawing, TheNextControlTakesOnlyItsOwnLeg) {
    MapBrowseCtrl* a = Open(Pt(100, 0));
    Add(a, Pt(100, 0));
    OwnRouteAnswerGate::get().Hold();
    Add(a, Pt(300, 300));
    ASSERT_TRUE(a->legPending());
    // This view button closes the control, which cancels the leg and unloads the entry while the
    // answer is still held at the gate.
    a->OnViewButton(2);
    Pump();
    OwnRouteAnswerGate::get().Release();
    EXPECT_EQ(own_->entry(), nullptr);
    // A new control asks at once, while the cancelled answer may still be
    // on its way: that one is freed, this one's own is taken.
    MapBrowseCtrl* b = Open(Pt(100, 0));
    Add(b, Pt(100, 0));
    Add(b, Pt(500, 0));
    ASSERT_TRUE(Settle(b));
    // The count starts again at n=1 for the new control, with status 0. The cancelled leg adds no
    // install and brings up no message box.
    EXPECT_EQ(OwnRouteLines::Last("ownroute leg").rfind("ownroute leg n=1 status=0", 0), 0u)
        << OwnRouteLines::Last("ownroute leg");
    EXPECT_EQ(engine_.installs, 1);
    EXPECT_EQ(Box(), nullptr);
}

TEST_F(OwnRouteDrawing, TheFiftyFirstPointIsRefused) {
    OwnRouteEntry full;
    full.start = Pt(100, 0);
    // Fills every slot by hand instead of planning that many legs. With a start already set, the
    // next Add would be a further target and not a first point.
    full.pointCount = kOwnRoutePointSlots;
    for (auto& p : full.points) p.point = Pt(500, 0);
    // This entry was not added to the list, so it is loaded with -1 in place of a list index.
    own_->LoadEntry(-1, full);
    MapBrowseCtrl* c = Open(Pt(100, 0));
    Add(c, Pt(300, 300));
    EXPECT_FALSE(c->legPending());
    // The refusal comes before the worker is asked: nothing is queued, the count stays as it was
    // and a message box opens.
    EXPECT_EQ(worker_->GetPendingKind(), 0);
    EXPECT_EQ(own_->entry()->pointCount, kOwnRoutePointSlots);
    EXPECT_NE(Box(), nullptr);
}

TEST_F(OwnRouteDrawing, ClosingStoresTheRouteAwayAndClearsTheEngine) {
    MapBrowseCtrl* c = Open(Pt(100, 0));
    Add(c, Pt(100, 0));
    Add(c, Pt(500, 0));
    ASSERT_TRUE(Settle(c));
    ASSERT_EQ(own_->list()->count(), 1);
    c->OnViewButton(2);
    Pump();
    EXPECT_EQ(engine_.current, nullptr);
    EXPECT_EQ(own_->entry(), nullptr);
    // A route with a leg stays in the list when the control closes, merely switched to inactive,
    // unlike the empty entry that undo removes.
    ASSERT_EQ(own_->list()->count(), 1);
    EXPECT_EQ(own_->list()->GetRoute(0)->active, 0);
    EXPECT_EQ(own_->list()->GetRoute(0)->pointCount, 1);
}

TEST_F(OwnRouteDrawing, ADrivenOwnRouteIsStoredAwayBeforeDrawing) {
    OwnRouteEntry e;
    e.active = 1;
    e.start = Pt(100, 0);
    e.points[0].point = Pt(500, 0);
    e.pointCount = 1;
    const int index = own_->list()->Add(e, false);
    own_->LoadEntry(index, e);
    // An empty route is enough here: it makes HasRoute answer true, as if the route were being
    // driven.
    engine_.current.reset(CreateRoute(nullptr));
    // No button is pressed. Opening the control in this mode is what stores the route away and
    // clears the engine.
    Open(Pt(100, 0));
    EXPECT_EQ(own_->entry(), nullptr);
    EXPECT_EQ(engine_.current, nullptr);
    EXPECT_EQ(own_->list()->GetRoute(index)->active, 0);
}

TEST_F(OwnRouteDrawing, AFoundPositionIsPickedAndEnablesAdding) {
    MapBrowseCtrl* c = Open(Pt(100, 0));
    pages_.found = Pt(300, 300);
    c->OnRouteButton(kRouteButtonSearch);
    Pump();
    ASSERT_EQ(pages_.kinds, (std::vector<BrowsePageKind>{BrowsePageKind::kSearchForm}));
    EXPECT_TRUE(Shown(c));
    // The found point becomes both the map centre and the picked point, and the road name is
    // looked up for it, so it can be added without a tap on the map.
    EXPECT_EQ(c->centre(), Pt(300, 300));
    EXPECT_EQ(c->pickedPoint(), Pt(300, 300));
    EXPECT_TRUE(Enabled(c, kRouteButtonAdd));
    EXPECT_EQ(c->roadName(), u"Ringweg");
}

// A search form that stays open, hidden, after it answers (as the real one
// does): the control's answer handler closes it.
struct StandingSearchForm final : public BrowseOpener {
    void Open(const BrowsePageRequest& r, BrowsePageClosedFn closed, void* user) override {
        auto* form = new Page(nullptr, true, true);
        form->Show();
        // Set, and the hook added, before the answer goes out: the control's handler closes the
        // form, and OnClosed then needs both values.
        pending = {closed, user};
        form->AddMessageHook(MSG_DESTROY, this, &StandingSearchForm::OnClosed, 0);
        form->Hide();
        int32_t xy[2] = {found.x, found.y};
        r.resultCallback(r.resultUser, "pos_selected", xy, r.resultExtra);
    }
    // Runs when the page is destroyed and reports it closed, not cancelled. Until then the control
    // has the answer but no closed callback.
    static int32_t OnClosed(void* self, const WndMsg&, intptr_t) {
        auto* s = static_cast<StandingSearchForm*>(self);
        ++s->closes;
        s->pending.closed(s->pending.user, false);
        return 0;
    }
    struct {
        BrowsePageClosedFn closed = nullptr;
        void* user = nullptr;
    } pending;
    MapPoint found;
    int closes = 0;
};

TEST_F(OwnRouteDrawing, TheAnsweredSearchFormIsClosed) {
    // A local object that the page hook points to, so the page has to be gone before the test body
    // ends. The count of closes confirms that.
    StandingSearchForm form;
    form.found = Pt(300, 300);
    context_.opener = &form;
    MapBrowseCtrl* c = Open(Pt(100, 0));
    // Taken with the control already open, so an equal count afterwards shows that no hidden form
    // was left behind.
    const int32_t before = GetPageCount();
    c->OnRouteButton(kRouteButtonSearch);
    Pump();
    EXPECT_EQ(form.closes, 1);
    EXPECT_EQ(GetPageCount(), before);
    EXPECT_TRUE(Shown(c));
    EXPECT_EQ(c->pickedPoint(), Pt(300, 300));
}

TEST_F(OwnRouteDrawing, TrafficMessagesBecomeMarkersOnTheSecondLayer) {
    Traffic traffic;
    // One message with a frame of its own and one with the general frame 150: both become markers.
    traffic.items = {{Pt(100, 0), 1}, {Pt(300, 300), 5}};
    context_.traffic = &traffic;
    MapBrowseCtrl* c = Open(Pt(100, 0));
    ASSERT_NE(c->trafficMarkers(), nullptr);
    EXPECT_EQ(c->trafficMarkers()->markerCount(), 2);
    // The source is read when a control opens. With no messages the second control builds no
    // marker layer at all, so the pointer is null and not an empty layer.
    traffic.items.clear();
    MapBrowseCtrl* d = Open(Pt(100, 0));
    EXPECT_EQ(d->trafficMarkers(), nullptr);
}

}  // namespace
}  // namespace nav::test
