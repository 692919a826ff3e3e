// The browse map and the point view: the frame rules as tables, then the
// controls on the real renderer over a small card (one named street, one
// unnamed street and the street joining them): dragging, picking by scale,
// zooming at both ends, the host page's result, the action menu, the
// nearby menu and what destruction leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <string>
#include <vector>

#include "nav/mapdb/geodesy.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/map/browse/overlay_painters.h"
#include "nav/ui/popup_menu.h"
#include "nearby_fakes.h"
#include "road_card_fixture.h"
#include "test_styles.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// ---- The frame rules ---------------------------------------------------------

TEST(BrowseFrameRules, PanDecision) {
    // The first five fields go to DecidePan in this order. A view that is not in front does
    // nothing, even when forced. Force then outweighs the rest, and an unforced request needs the
    // window outside the frame, an idle renderer and no pending notice.
    struct Case {
        bool front, inside, force, busy, notice;
        PanStep step;
    };
    const Case cases[] = {
        {false, true, true, false, false, PanStep::kNothing},
        {true, true, false, false, false, PanStep::kMoved},    // still inside the frame
        {true, false, false, false, false, PanStep::kRequest}, // left the frame, renderer idle
        {true, false, false, true, false, PanStep::kMoved},    // busy: the next notice asks
        {true, false, false, false, true, PanStep::kMoved},    // a notice is pending
        {true, true, true, false, false, PanStep::kRequest},   // forced at pen up
        {true, true, true, true, true, PanStep::kRequest},     // forced asks even when busy
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecidePan(c.front, c.inside, c.force, c.busy, c.notice), c.step)
            << c.front << c.inside << c.force << c.busy << c.notice;
    }
}

TEST(BrowseFrameRules, WindowInsideTheFrameUpToItsLastPixel) {
    // An 800x480 window with its focus in the middle on an 850x530 frame.
    struct Case {
        // The frame pixel that lies under the window's focus. The window starts 400 left of it and
        // 240 above it.
        int32_t x, y;
        bool inside;
    };
    for (const Case c : {Case{425, 265, true}, Case{400, 240, true}, Case{399, 240, false},
                         Case{400, 239, false}, Case{449, 289, true}, Case{450, 265, false},
                         Case{425, 290, false}}) {
        // At x 449 the window starts at 49 and ends at 49 + 800 = 849, which is inside. At 450 the
        // end is 850, equal to the frame width, and already counts as outside. On the other side a
        // start of 0 is inside and -1 is not. The rows follow the same rule with 289 and 290.
        ViewWindow w{PixelPoint{c.x, c.y}, PixelPoint{400, 240}, 0, 0, 800, 480};
        EXPECT_EQ(WindowInsideFrame(w, 850, 530), c.inside) << c.x << "," << c.y;
    }
}

TEST(BrowseFrameRules, WhenAnArrivedFrameNeedsAnother) {
    // A frame that matches the view in every respect. Each case changes it in one respect, so a
    // wrong answer points at the rule that gave it.
    auto base = [] {
        FrameCheck c;
        c.frame = ShownFrame{true, false, 850, 530, 10000, 0, PixelPoint{425, 265}};
        c.window = ViewWindow{PixelPoint{425, 265}, PixelPoint{400, 240}, 0, 0, 800, 480};
        c.scale = 10000;
        return c;
    };
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything and work
        // on the passed check alone.
        void (*change)(FrameCheck&);
        bool another;
    };
    // The window case moves the focus to x 460, so the window would end at 460 - 400 + 800 = 860
    // on a frame 850 wide.
    const Case cases[] = {
        {"as asked", [](FrameCheck&) {}, false},
        {"flat, window outside", [](FrameCheck& c) { c.window.framePixel.x = 460; }, true},
        {"tilted, centre on its reference", [](FrameCheck& c) {
             // For a tilted view the window test does not apply: pixel (1000, 1000) lies far off
             // the 850 x 530 frame, and yet no other frame is needed while it equals the
             // reference.
             c.frame.tilted = c.wantTilted = true;
             c.window.framePixel = {1000, 1000};
             c.frame.reference = {1000, 1000};
         }, false},
        {"tilted, centre off its reference", [](FrameCheck& c) {
             // One pixel off the reference of (425, 265) is enough to ask again, although a flat
             // window there would still be inside the frame.
             c.frame.tilted = c.wantTilted = true;
             c.window.framePixel = {425, 266};
         }, true},
        {"tilted frame for a flat view", [](FrameCheck& c) { c.frame.tilted = true; }, true},
        {"other heading", [](FrameCheck& c) { c.frame.heading = 90; }, true},
        {"other scale", [](FrameCheck& c) { c.frame.scale = 20000; }, true},
        {"highlight not drawn yet", [](FrameCheck& c) { c.highlightDrawn = false; }, true},
        {"quick frame after the drag", [](FrameCheck& c) { c.lastWasQuick = true; }, true},
        {"quick frame while dragging", [](FrameCheck& c) {
             c.lastWasQuick = true;
             c.dragging = true;
         }, false},
        // Quick frames draw no overlays: the highlight waits for the full
        // frame after the drag instead of asking again and again.
        {"quick frame while dragging, highlight not drawn", [](FrameCheck& c) {
             c.lastWasQuick = true;
             c.dragging = true;
             c.highlightDrawn = false;
         }, false},
    };
    for (const Case& k : cases) {
        // Made anew for each case, so no change carries over into the next one.
        FrameCheck c = base();
        k.change(c);
        EXPECT_EQ(FrameNeedsAnother(c), k.another) << k.what;
    }
}

// The arguments are the current level, whether to go up a level, and the number of levels. With
// ten levels the valid ones are 0 to 9, and -1 means that there is no step in that direction.
TEST(BrowseFrameRules, ZoomStopsAtBothEnds) {
    EXPECT_EQ(ZoomLevel(0, false, 10), -1);
    EXPECT_EQ(ZoomLevel(0, true, 10), 1);
    EXPECT_EQ(ZoomLevel(9, true, 10), -1);
    EXPECT_EQ(ZoomLevel(9, false, 10), 8);
}

// ---- The controls on a card --------------------------------------------------

constexpr double kNamedNorth = 0;
// The streets lie 400 apart, so a centre at one of these two norths has a street beneath it, and a
// centre at north 200 lies midway between the two.
constexpr double kUnnamedNorth = 400;

// The fixture's image sets with a MAPDECO set of 62 frames added. Frame 16 differs in size, 12 x
// 20 instead of 30 x 30.
std::vector<ArchiveSet> SetsWithDecorations() {
    std::vector<ArchiveSet> sets = FixtureSets();
    ArchiveSet deco{"MAPDECO", {}};
    for (int f = 0; f < 62; ++f) deco.frames.push_back(SolidFrame(f == 16 ? 12 : 30, f == 16 ? 20 : 30, 0x001F));
    sets.push_back(deco);
    return sets;
}

// Keeps the lines the browse code reports. The sink is a plain function without a user pointer, so
// the store has to be static. It therefore outlives a single test and is emptied in SetUp.
struct Lines {
    static std::vector<std::string>& all() {
        static std::vector<std::string> v;
        return v;
    }
    static void Sink(const std::string& line) { all().push_back(line); }
    // Counts the lines that begin with the prefix; the same text further along in a line does not
    // count.
    static int Count(const std::string& prefix) {
        int n = 0;
        for (const std::string& l : all()) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    // Searches from the newest line backwards and gives an empty string when no line begins with
    // the prefix.
    static std::string Last(const std::string& prefix) {
        for (auto it = all().rbegin(); it != all().rend(); ++it)
            if (it->rfind(prefix, 0) == 0) return *it;
        return {};
    }
};

// Stands in for the pages the controls open. It keeps the request and reports the page closed
// before Open returns, so a test sees the opening and the return to the map within one call.
struct RecordingOpener final : public BrowseOpener {
    void Open(const BrowsePageRequest& r, BrowsePageClosedFn closed, void* user) override {
        pages.push_back(r);
        closed(user, false);
    }
    std::vector<BrowsePageRequest> pages;
};

// Keeps the whole history of the flag and not just its last value, so a test can see that it was
// set once and cleared once.
struct Camera final : public BrowseFlagTarget {
    void SetBrowsing(int on) override { flags.push_back(on); }
    std::vector<int> flags;
};

class BrowseCard : public ToolkitFixture, public RoadCardFixture {
protected:
    static MapPoint Pt(double east, double north) { return RoadCardFixture::At(east, north); }
    // Waits for the renderer and then handles its messages. This is repeated because handling a
    // finished frame may ask for another one, as the full frame after a drag does.
    void Settle() {
        for (int i = 0; i < 4; ++i) {
            while (renderer_.IsBusy()) std::this_thread::yield();
            Pump();
        }
    }
    void SetUp() override {
        ToolkitFixture::SetUp();
        // The old archive has to go before the new one is made. With the assignment alone, the new
        // one would be constructed first and the old one destroyed after it.
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(SetsWithDecorations());
        // The image sets are opened again because the archive behind them has just been replaced.
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        ASSERT_TRUE(Build({{kNamedNorth, 600, {{"highway", "residential"}, {"name", "Market Street"}}},
                           {kUnnamedNorth, 600, {{"highway", "residential"}}}},
                          "DE"));
        MapRenderer::Options o;
        // The frame is 50 larger than the 800 x 480 window in both directions. With the focus in
        // the middle this leaves a margin of 25 pixels on each side, on which the drag tests rely.
        o.width = 850;
        o.height = 530;
        o.ppmX = o.ppmY = kDefaultPixelsPerMetre;
        ASSERT_EQ(renderer_.Init(o, std::make_unique<TestStyles>(), &db(),
                                 std::make_unique<RecordingDrawer>(&log_)),
                  0);
        context_.renderer = &renderer_;
        // Taken only after Init, which is where the renderer receives its styles.
        context_.levels = renderer_.styles();
        context_.roads = &readers().roads;
        context_.linkNames = &readers().linkNames;
        context_.roadNames = &readers().roadNames;
        context_.header = header();
        context_.linkCapacity = 64;
        context_.opener = &opener_;
        context_.camera = &camera_;
        Lines::all().clear();
        SetBrowseLineSink(&Lines::Sink);
    }
    // The renderer must be idle before the toolkit and its windows are taken down. The sink goes
    // last, so lines reported during the teardown still have a place to go.
    void TearDown() override {
        while (renderer_.IsBusy()) std::this_thread::yield();
        ToolkitFixture::TearDown();
        SetBrowseLineSink(nullptr);
    }

    // Makes a control of screen size, shows it and handles the first messages. Tests that end a
    // control themselves call Destroy and then Pump, and do not delete it.
    MapBrowseCtrl* Open(int32_t mode, MapPoint centre, uint32_t scale, bool search = false) {
        MapBrowseArgs a;
        a.mode = mode;
        a.pickKind = 4;
        a.centre = centre;
        a.scale = scale;
        a.searchEnabled = search;
        auto* c = new MapBrowseCtrl(nullptr, 0, 0, 800, 480, a, context_);
        c->Show();
        Pump();
        return c;
    }
    // Metres east and north between two map points.
    static std::pair<double, double> Metres(MapPoint a, MapPoint b) {
        // m[0] and m[3] are the metres per map unit to the east and to the north, taken at the
        // first point. This suits the short distances measured here.
        double m[4];
        MapToGrid(a, m);
        return {(b.x - a.x) * m[0], (b.y - a.y) * m[3]};
    }

    // Declared before the renderer, whose drawer is given the address of this log. Members are
    // destroyed in reverse order, so the log outlives the renderer.
    std::vector<std::string> log_;
    MapRenderer renderer_;
    BrowseContext context_;
    RecordingOpener opener_;
    Camera camera_;
};

TEST_F(BrowseCard, FourPixelsDoNotDragFiveDo) {
    MapBrowseCtrl* c = Open(kBrowseModeMapScreen, Pt(300, 200), 10000);
    const MapPoint before = c->centre();
    PenDown(400, 200);
    PenMove(404, 204);
    EXPECT_FALSE(c->dragging());
    EXPECT_EQ(c->centre(), before);
    // The pen is back at x 400, so this is five pixels in one direction only. Four pixels in both
    // directions at once did not start a drag.
    PenMove(400, 205);
    EXPECT_TRUE(c->dragging());
    EXPECT_NE(c->centre(), before);
    PenUp(400, 205);
    EXPECT_FALSE(c->dragging());
}

TEST_F(BrowseCard, ADragMovesTheCentreByPixelsTimesScale) {
    MapBrowseCtrl* c = Open(kBrowseModeMapScreen, Pt(300, kNamedNorth), 10000);
    // A road picked first: the drag hides its highlight.
    Tap(400, 240);
    ASSERT_TRUE(c->roadHighlight()->hasLink());
    const MapPoint before = c->centre();
    const int32_t requests = c->requests();
    // 20 pixels stay inside the 25-pixel margin: no new frame.
    PenDown(400, 200);
    // The focus moves from frame column 425 to 445, and 449 is the last that counts as inside. The
    // next move makes it 200 pixels in all, far past that.
    PenMove(380, 200);
    EXPECT_EQ(c->requests(), requests);
    PenMove(200, 200);
    // The window left the frame: a quick frame was asked for.
    EXPECT_GT(c->requests(), requests);
    EXPECT_TRUE(c->lastRequestQuick());
    // While the pen rests, the quick frame that came is kept.
    Settle();
    const int32_t resting = c->requests();
    Settle();
    EXPECT_EQ(c->requests(), resting);
    PenUp(200, 200);
    const auto [east, north] = Metres(before, c->centre());
    // The pen went 200 pixels to the left, so the centre moves to the east. Pixels times scale
    // over pixels per metre gives the distance on the ground.
    EXPECT_NEAR(east, 200 * 10000 / kDefaultPixelsPerMetre, 1.0);
    EXPECT_NEAR(north, 0, 1.0);
    EXPECT_FALSE(c->dragging());
    // After the drag a full frame follows the quick one, and then nothing.
    Settle();
    EXPECT_FALSE(c->lastRequestQuick());
    const int32_t settled = c->requests();
    Settle();
    EXPECT_EQ(c->requests(), settled);
}

TEST_F(BrowseCard, ATapPicksUpToScale50000) {
    struct Case {
        uint32_t scale;
        bool picks;
    };
    for (const Case k : {Case{50000, true}, Case{50001, false}}) {
        // Mode 1 picks its start point: something is highlighted before the tap.
        MapBrowseCtrl* c = Open(kBrowseModePick, Pt(300, kNamedNorth), k.scale);
        ASSERT_TRUE(c->roadHighlight()->hasLink());
        const MapPoint before = c->pickedPoint();
        // Drops the lines from opening the control, so that the counts below are those of the tap
        // alone.
        Lines::all().clear();
        Tap(400, 240);
        if (k.picks) {
            EXPECT_TRUE(c->roadHighlight()->hasLink());
            EXPECT_TRUE(c->infoVisible());
            EXPECT_EQ(Lines::Count("browse pick"), 1);
            EXPECT_NE(Lines::Last("browse pick").find("name=\"Market Street\""), std::string::npos)
                << Lines::Last("browse pick");
        } else {
            // Above the limit the tap takes the highlight away but leaves the picked point as it
            // was, and no pick is reported.
            EXPECT_FALSE(c->roadHighlight()->hasLink());
            EXPECT_EQ(c->pickedPoint(), before);
            EXPECT_EQ(Lines::Count("browse pick"), 0);
        }
        // The old control has to be gone before the next round, whose tap is meant for the new
        // one.
        c->Destroy();
        Pump();
    }
}

TEST_F(BrowseCard, ATapFarFromRoadsShowsTheNoRoadText) {
    context_.features = nullptr;
    // 30000 north is far from both streets, so the tap finds no road. The box still opens, with
    // the coordinates of the point, and the name id stays -1.
    MapBrowseCtrl* c = Open(kBrowseModeReturn, Pt(300, 30000), 10000, true);
    Tap(400, 240);
    EXPECT_EQ(c->pickedNameId(), -1);
    EXPECT_FALSE(c->roadPicked());
    EXPECT_TRUE(c->infoVisible());
    EXPECT_FALSE(c->coordLine1().empty());
    EXPECT_NE(Lines::Last("browse pick").find("link=-"), std::string::npos);
    // Entries that need a road show message box 0.
    c->OnActionSelected(0);
    EXPECT_EQ(Lines::Count("browse pos_selected"), 0);
    Pump();
}

TEST_F(BrowseCard, ZoomStepsByLevelAndStopsAtTheEnds) {
    const ScaleLevels& levels = *renderer_.styles();
    MapBrowseCtrl* c = Open(kBrowseModeMapScreen, Pt(300, 200), levels.GetScale(0));
    // Button 0 goes down a level and button 1 goes up. At the end of the range a press leaves the
    // scale unchanged.
    c->OnViewButton(0);
    EXPECT_EQ(c->scale(), levels.GetScale(0));
    c->OnViewButton(1);
    EXPECT_EQ(c->scale(), levels.GetScale(1));
    const int last = levels.GetLevelCount() - 1;
    MapBrowseCtrl* d = Open(kBrowseModeMapScreen, Pt(300, 200), levels.GetScale(last));
    d->OnViewButton(1);
    EXPECT_EQ(d->scale(), levels.GetScale(last));
    d->OnViewButton(0);
    EXPECT_EQ(d->scale(), levels.GetScale(last - 1));
    Settle();
}

// Copies the result fields of a host page while it is being destroyed, because the page can no
// longer be read after that. The starting values of 9 differ from all the expected results, so a
// hook that never ran is noticed.
class HostOutcome {
public:
    static int32_t OnDestroyed(void* user, const WndMsg&, intptr_t extra) {
        auto* self = static_cast<HostOutcome*>(user);
        auto* page = reinterpret_cast<CtrlHostPage*>(extra);
        self->closed = true;
        self->cancelled = page->cancelled;
        self->link = page->pickedLink;
        self->nameId = page->pickedNameId;
        self->point = page->pickedPoint;
        return 0;
    }
    void Watch(CtrlHostPage* page) {
        // The page travels as the hook's extra value and the outcome as its user pointer;
        // OnDestroyed casts both back. The outcome must therefore outlive the page.
        page->AddMessageHook(MSG_DESTROY, this, &HostOutcome::OnDestroyed, reinterpret_cast<intptr_t>(page));
    }
    bool closed = false;
    uint8_t cancelled = 9;
    LinkRef link{9, 9, 9};
    int32_t nameId = 9;
    MapPoint point{9, 9};
};

TEST_F(BrowseCard, HostPageCloseGivesCancelledAndUntouchedFields) {
    BrowseControlFactory factory(context_);
    // Set before the page is made, so that the page's map control is a MapBrowseCtrl with this
    // test's context. The cast of page->browse() below depends on it.
    SetMapControlFactory(&factory);
    MapBrowseArgs a;
    a.mode = kBrowseModePick;
    a.centre = Pt(300, kNamedNorth);
    auto* page = new CtrlHostPage(nullptr, a);
    HostOutcome out;
    out.Watch(page);
    page->Show();
    Pump();
    auto* c = static_cast<MapBrowseCtrl*>(page->browse());
    ASSERT_TRUE(c->roadPicked());  // mode 1 picks its start point
    // Button 2 closes the page. A road is picked at this moment, and still the result is
    // cancelled, with name id -1 and an empty link.
    c->OnViewButton(2);
    Pump();
    EXPECT_TRUE(out.closed);
    EXPECT_EQ(out.cancelled, 1);
    EXPECT_EQ(out.nameId, -1);
    EXPECT_EQ(out.link.word, 0);
    EXPECT_EQ(Lines::Last("browse closed").rfind("browse closed cancelled=1", 0), 0u);
    // The factory is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    SetMapControlFactory(nullptr);
}

struct PosSelected {
    static void On(void* user, const char*, void* payload, intptr_t) {
        auto* self = static_cast<PosSelected*>(user);
        // Copies the payload during the call, so the test does not depend on how long the sender
        // keeps it.
        self->got = *static_cast<BrowsePosSelected*>(payload);
        ++self->count;
    }
    BrowsePosSelected got;
    int count = 0;
};

TEST_F(BrowseCard, ModeTwoEntryOneHandsTheUnnamedRoadBack) {
    BrowseControlFactory factory(context_);
    SetMapControlFactory(&factory);
    MapBrowseArgs a;
    a.mode = kBrowseModeReturn;
    a.centre = Pt(300, kUnnamedNorth);
    auto* page = new CtrlHostPage(nullptr, a);
    HostOutcome out;
    out.Watch(page);
    page->Show();
    Pump();
    auto* c = static_cast<MapBrowseCtrl*>(page->browse());
    PosSelected sel;
    c->AddEventHandler("pos_selected", &sel, &PosSelected::On, 0);
    Tap(400, 240);
    // Read before the entry is chosen. That choice closes the page and its control with it, so c
    // must not be used afterwards.
    const LinkRef link = c->pickedLink();
    const MapPoint point = c->pickedPoint();
    ASSERT_TRUE(c->roadPicked());
    // An unnamed road counts as picked while its name id is -1, so the id alone does not tell
    // whether there is a road.
    EXPECT_EQ(c->pickedNameId(), -1);
    c->ShowActionMenu();
    ASSERT_NE(c->actionMenu(), nullptr);
    EXPECT_EQ(c->actionMenu()->count(), 3);
    c->OnActionSelected(1);
    Pump();
    ASSERT_EQ(sel.count, 1);
    EXPECT_EQ(sel.got.choice, 1u);
    EXPECT_EQ(sel.got.x, point.x);
    EXPECT_EQ(sel.got.y, point.y);
    EXPECT_TRUE(LinkRefEqual(sel.got.link, link));
    EXPECT_TRUE(out.closed);
    EXPECT_EQ(out.cancelled, 0);
    EXPECT_TRUE(LinkRefEqual(out.link, link));
    EXPECT_EQ(out.nameId, -1);
    EXPECT_EQ(out.point, point);
    SetMapControlFactory(nullptr);
}

TEST_F(BrowseCard, ModeOneOpensThePageOfItsPickKindAndComesBack) {
    struct Case {
        int32_t pickKind;
        BrowsePageKind kind;
        bool flag;
    };
    // Kinds 1 and 2 open the same page and differ only in the flag, as do 5 and 7. Checking both
    // fields keeps these pairs apart.
    for (const Case k : {Case{1, BrowsePageKind::kHomeOffice, true}, Case{2, BrowsePageKind::kHomeOffice, false},
                         Case{3, BrowsePageKind::kPoiPosition, false}, Case{4, BrowsePageKind::kPosition, false},
                         Case{5, BrowsePageKind::kPositionDetail, false},
                         Case{7, BrowsePageKind::kPositionDetail, true}}) {
        MapBrowseArgs a;
        a.mode = kBrowseModePick;
        a.pickKind = k.pickKind;
        a.centre = Pt(300, kNamedNorth);
        auto* c = new MapBrowseCtrl(nullptr, 0, 0, 800, 480, a, context_);
        c->Show();
        Pump();
        opener_.pages.clear();
        c->OnActionSelected(0);
        ASSERT_EQ(opener_.pages.size(), 1u) << k.pickKind;
        EXPECT_EQ(opener_.pages[0].kind, k.kind);
        EXPECT_EQ(opener_.pages[0].flag, k.flag);
        EXPECT_TRUE(LinkRefEqual(opener_.pages[0].link, c->pickedLink()));
        // The page closed: the control shows itself again.
        EXPECT_TRUE(c->IsShown());
        c->Destroy();
        Pump();
    }
}

TEST_F(BrowseCard, NearbyMenuListsTheFiveNearestAndAClosingEntry) {
    FakeFeatures features;
    // A first control, opened without the search, finds out which link and point the tap hits. The
    // objects are then placed around that point before the real control is opened.
    MapBrowseCtrl* probe = Open(kBrowseModeMapScreen, Pt(300, kNamedNorth), 10000);
    Tap(400, 240);
    const LinkRef road = probe->pickedLink();
    const MapPoint tapped = probe->pickedPoint();
    probe->Destroy();
    Pump();
    // Six objects 10 to 60 m east of the tapped point, in the road's tile.
    TileGrid grid(0);
    grid.SetTile(road.column, road.row);
    features.column = road.column;
    features.row = road.row;
    double m[4];
    MapToGrid(tapped, m);
    FakeFeatures::Item item{1, {}};
    for (int k = 1; k <= 6; ++k) {
        FakePoint p;
        // Metres become map units through m[0], and the distance from the tile's origin is then
        // divided by the tile's unit. The cast drops the fraction, so an object may lie slightly
        // off its exact distance.
        p.x = static_cast<int32_t>((tapped.x + k * 10 / m[0] - grid.originX) / grid.unit);
        p.y = static_cast<int32_t>((tapped.y - grid.originY) / grid.unit);
        p.placements = {{0, k}};
        p.name = u"Object " + std::u16string(1, static_cast<char16_t>(u'0' + k));
        p.link = road;
        item.points.push_back(p);
    }
    features.items.push_back(item);
    context_.features = &features;
    MapBrowseCtrl* c = Open(kBrowseModeMapScreen, Pt(300, kNamedNorth), 10000, true);
    Lines::all().clear();
    Tap(400, 240);
    // Six objects are near and the farthest is left out. The menu has one entry more than the
    // list, the closing one, at index 5.
    ASSERT_EQ(c->nearby().count(), 5);
    ASSERT_NE(c->nearbyMenu(), nullptr);
    EXPECT_EQ(c->nearbyMenu()->count(), 6);
    EXPECT_EQ(Lines::Count("browse nearby"), 5);
    // The index counts from 0, so i=4 is the fifth and last line, which belongs to Object 5 at 50
    // m.
    EXPECT_NE(Lines::Last("browse nearby").find("i=4"), std::string::npos);
    EXPECT_NE(Lines::Last("browse nearby").find("name=\"Object 5\""), std::string::npos);
    // The closing entry changes nothing.
    c->OnNearbyMenuSelected(5);
    EXPECT_TRUE(opener_.pages.empty());
    EXPECT_TRUE(c->IsShown());
    // An object opens the position page with its name.
    c->OnNearbyMenuSelected(1);
    ASSERT_EQ(opener_.pages.size(), 1u);
    EXPECT_EQ(opener_.pages[0].kind, BrowsePageKind::kPosition);
    // Menu index 1 is the second nearest object, the one placed 2 * 10 = 20 m to the east.
    EXPECT_EQ(opener_.pages[0].title, "Object 2");
    EXPECT_FALSE(opener_.pages[0].isPoi);
    // Within a map unit of the object's point.
    EXPECT_NEAR(Metres(tapped, opener_.pages[0].point).first, 20, 1.0);
    EXPECT_TRUE(c->IsShown());
    // The features are a local object, so the context must not keep pointing at them.
    context_.features = nullptr;
}

TEST_F(BrowseCard, PreviewOfNoLinksKeepsCentreAndScale) {
    MapBrowseArgs a;
    a.mode = kBrowseModePreview;
    a.centre = Pt(300, 200);
    a.scale = 20000;
    auto* c = new MapBrowseCtrl(nullptr, 0, 0, 800, 480, a, context_);
    // With a count of 0 there is no extent to fit the view to, and the null array goes with that
    // count. The call comes before the control is first shown.
    c->ShowLinkOverlay(0, nullptr, 0xF800, true);
    EXPECT_EQ(c->centre(), Pt(300, 200));
    EXPECT_EQ(c->scale(), 20000u);
    c->ShowActionMenu();
    EXPECT_EQ(c->actionMenu(), nullptr);
    c->Show();
    Pump();
}

TEST_F(BrowseCard, DestructionTakesThePaintersOffAndClearsTheCameraFlag) {
    MapBrowseCtrl* c = Open(kBrowseModePreview, Pt(300, kNamedNorth), 10000);
    // Opening the control has set the flag exactly once. Destroying it must add a single 0 and
    // nothing else.
    EXPECT_EQ(camera_.flags, std::vector<int>{1});
    c->Destroy();
    Pump();
    EXPECT_EQ(camera_.flags, (std::vector<int>{1, 0}));
    // A frame drawn now would reach a deleted painter if one stayed.
    EXPECT_EQ(renderer_.RenderSync(10000, PixelPoint{425, 265}, Pt(300, 0), 0, 0, 0, 0), 0);
}

// ---- The point view ------------------------------------------------------------

TEST_F(BrowseCard, PointViewDescribesATapUpToScale50000) {
    // The point view has the same limit as the browse map: 50000 still describes the tapped point,
    // and one more shows neither box nor coordinates.
    for (const uint32_t scale : {50000u, 50001u}) {
        auto* v = new MapPointView(nullptr, 0, 0, 800, 480, Pt(300, kNamedNorth), scale, 0, context_);
        v->Show();
        Pump();
        // The frame is the screen and 50 pixels, the home pixel its middle.
        EXPECT_EQ(v->home().x, 425);
        EXPECT_EQ(v->home().y, 265);
        Tap(400, 240);
        EXPECT_EQ(v->infoVisible(), scale == 50000u);
        EXPECT_EQ(v->coordLine1().empty(), scale != 50000u);
        v->Destroy();
        Pump();
    }
}

TEST_F(BrowseCard, PointViewDragInsideTheFrameAsksForNoFrame) {
    auto* v = new MapPointView(nullptr, 0, 0, 800, 480, Pt(300, 200), 10000, 0, context_);
    v->Show();
    Pump();
    const int32_t requests = v->requests();
    PenDown(400, 200);
    PenMove(390, 200);
    // The pen goes up 5 pixels beyond the last move, and that position counts as well: the centre
    // moves by 15 pixels in all. This is within the margin of 25, so not even the pen up asks for
    // a frame.
    PenUp(385, 200);
    EXPECT_EQ(v->requests(), requests);
    EXPECT_NEAR(Metres(Pt(300, 200), v->centre()).first, 15 * 10000 / kDefaultPixelsPerMetre, 1.0);
}

}  // namespace
}  // namespace nav::test
