// The traffic event detail pages over the small TMC card (a straight road
// A..H with points 1001..1006 on B..G): the stepping rules, label D's font
// by the number of additional events, the distance and validity text, a
// two-way event's stretch and map overlay, the page without events, and
// the detour request and its result on the real user-interface loop.
#include "nav/screens/menu/tmc_event_detail_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "../../traffic/tmc_fixture.h"
#include "../route/scripted_route_worker.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/guidance/guide_state.h"
#include "nav/guidance/guide_types.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/traffic/alertc_events.h"
#include "nav/traffic/tmc_mgr.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace tmcdetailtest {

// The card's text table holds two texts, for the first two events of the
// event list: "stationary traffic" and "closed".
uint16_t Stationary() { return AlertCEventTable()[0].code(); }
uint16_t Closed() { return AlertCEventTable()[1].code(); }

// ---- Pure pieces --------------------------------------------------------------------------

TEST(TmcDetailStepTest, NextAndPreviousWrapAround) {
    // Each row gives one start position and the answers of both stepping functions, so a row also
    // shows that going forward and going back agree on the ends of the list.
    struct Case {
        int32_t index, count, next, previous;
    };
    const Case cases[] = {
        {0, 3, 1, 2},  // previous from the first: the last
        {1, 3, 2, 0},
        {2, 3, 0, 1},  // next from the last: the first
        {0, 1, 0, 0},
        {-1, 3, 0, 2},
        {0, 0, 0, 0},  // nothing to step through
    };
    // The index -1 behaves as a place before the first entry: next gives 0, while previous gives 2
    // of 3, the same answer as from index 0. With a count of 0 both must give 0, so a modulo by
    // the count needs a guard.
    for (const Case& c : cases) {
        EXPECT_EQ(TmcDetailNextIndex(c.index, c.count), c.next) << c.index << "/" << c.count;
        EXPECT_EQ(TmcDetailPreviousIndex(c.index, c.count), c.previous) << c.index << "/" << c.count;
    }
}

// The size depends on the number of additional events and on the screen width. At 800 wide, up to
// one additional event keeps 24, two give 20, and three or more give 18; a negative count is
// treated like 0. The rows for 480 and 320 share the sizes 11 and 8 for two and for more events.
TEST(TmcDetailFontTest, SizeByAdditionalEventsAndWidth) {
    struct Case {
        int32_t additional, width, size;
    };
    const Case cases[] = {
        {-1, 800, 24}, {0, 800, 24}, {1, 800, 24}, {2, 800, 20}, {3, 800, 18}, {8, 800, 18},
        {-1, 480, 14}, {1, 480, 14}, {2, 480, 11}, {3, 480, 8},  {2, 320, 11}, {5, 320, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TmcDetailFontSize(c.additional, c.width), c.size) << c.additional << " at " << c.width;
}

// The text joins the distance and the time until expiry, written as hours and minutes with the
// seconds dropped: 3700 s are 1 h 1 min 40 s and read 01:01. The hours do not roll over into days,
// so 25 * 3600 s read 25:00.
TEST(TmcDetailDistanceTest, DistanceAndRemainingTime) {
    // A fixed time keeps the expected texts independent of the clock. The times are unsigned, so
    // for an expiry before this moment a plain subtraction would wrap to a huge value instead of
    // going negative; the last two rows cover that, one of them with an expiry of 0.
    const uint32_t now = 1'700'000'000;
    struct Case {
        double metres;
        int32_t unit;
        uint32_t expiry;
        std::u16string text;
    };
    // The number of decimals follows the unrounded value: 9.99 km has the whole part 9, keeps one
    // decimal and rounds up to 10.0, while exactly 10 km drops the decimal. Units 1 and 2 both
    // read as miles, and 250 m is a tie at 0.25 that is expected as 0.2.
    const Case cases[] = {
        {9940, 0, now + 3700, u"9.9 km    01:01"},
        {9990, 0, now + 59, u"10.0 km    00:00"},  // whole part 9: one decimal
        {10000, 0, now + 60, u"10 km    00:01"},
        {250, 0, now + 25 * 3600, u"0.2 km    25:00"},
        // Whole miles from 10 up.
        {16000, 1, now, u"9.9 mile    00:00"},
        {16093, 1, now, u"10 mile    00:00"},
        {32187, 2, now + 120, u"20 mile    00:02"},
        // Expired: no negative time.
        {500, 0, now - 3600, u"0.5 km    00:00"},
        {500, 0, 0, u"0.5 km    00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TmcDetailDistanceText(c.metres, c.unit, now, c.expiry), c.text) << c.metres;
}

// ---- Pages --------------------------------------------------------------------------------

class FakeBrowse final : public Widget, public HostedMapBrowse {
public:
    // Keeps the arguments the page passed, so that a test can read the mode, scale and centre the
    // map was opened with.
    FakeBrowse(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, const MapBrowseArgs& a)
        : Widget(parent, x, y, w, h, true), args(a) {}
    Widget* widget() override { return this; }
    int GetPickedPosition(LinkRef*, int32_t*, MapPoint*) override { return 0; }
    // Copies the links out of the caller's array, because nothing keeps that array alive until the
    // test compares them after the call.
    void ShowLinkOverlay(int32_t count, const LinkRef* links, uint16_t colour, bool arrows) override {
        overlay.assign(links, links + count);
        overlayColour = colour;
        overlayArrows = arrows;
        ++overlays;
    }
    MapBrowseArgs args;
    std::vector<LinkRef> overlay;
    uint16_t overlayColour = 0;
    bool overlayArrows = false;
    int overlays = 0;
};

class FakeFactory final : public MapControlFactory {
public:
    HostedMapBrowse* CreateMapBrowse(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h,
                                     const MapBrowseArgs& args) override {
        // The factory only remembers the browse it made last and does not delete it. A test that
        // opens a second map clears this pointer first, so that a non-null value proves a new map
        // was made.
        browse = new FakeBrowse(parent, x, y, w, h, args);
        return browse;
    }
    Widget* CreatePointView(Widget*, int32_t, int32_t, int32_t, int32_t, MapPoint, uint32_t, int32_t) override {
        return nullptr;
    }
    FakeBrowse* browse = nullptr;
};

// Status and stops as the test writes them; the alternative route kept.
class DetailEngine final : public NaviEngine {
public:
    // The page gets a copy of the scripted status, so a test sets the vehicle's place on the route
    // by writing the status field before it starts a detour.
    void GetRouteStatus(RouteStatus* out) override { out->Assign(status); }
    // The vehicle's position is ignored and the scripted number is returned. The detour request
    // takes from it how many vias are still ahead, so the number must fit the link index set in
    // the status.
    int CountStopsAhead(MapPoint) override { return stops; }
    // Takes over the route, which the RoutePtr frees with the engine or when another one is
    // stored. The selector starts at -1, so a value of 1 shows that this call really happened.
    int SetAlternativeRoute(Route* route, int selector) override {
        alternative.reset(route);
        alternativeSelector = selector;
        return 1;
    }
    RouteStatus status;
    int stops = 0;
    RoutePtr alternative;
    int alternativeSelector = -1;
};

// The worker as a script; its answers are routes of one link.
class DetailWorker final : public ScriptedRouteWorker {
public:
    // Takes the route belonging to the pending request, gives it one recognisable link and posts
    // it back with the status. The link word 0x8007 equals RouteLink(7), which lets a test
    // recognise this route in the engine. The assertion leaves this function only, not the calling
    // test, which is why the function returns void.
    void Answer(int32_t status) {
        Route* r = TakeRoute(status);
        ASSERT_NE(r, nullptr);
        r->links = {LinkRef{3, 4, 0x8007}};
        r->instructions.resize(1);
        Post(r);
    }
};

// Builds a link whose word holds the index in its low bits and has bit 15 set: index 3 becomes
// 0x8003. Column and row are the same for each of them, so two links differ by index alone; 200
// and 300 lie outside the ten route links and cannot be mistaken for them.
LinkRef RouteLink(int i) { return LinkRef{3, 4, static_cast<uint16_t>(0x8000 | i)}; }

class TmcDetailPageTest : public ToolkitFixture {
protected:
    void SetUp() override {
        SetUpScreen(800, 480);
        std::string error;
        const auto path = WriteTmcCard(dir_.path(), &error);
        ASSERT_FALSE(path.empty()) << error;
        // The card has no character table: a reader of one that an earlier
        // test of the process registered would refuse it.
        SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
        ASSERT_EQ(OpenTmcMap(path, &file_, &map_), 0);
        // The manager works on the map, so the card has to be open before this. The global manager
        // pointer is switched afterwards, and the former one is kept for TearDown.
        ASSERT_EQ(mgr_.Start(&map_, TmcMgr::PromptPlayer{}, -1), 1);
        previousMgr_ = pgTmcMgr;
        pgTmcMgr = &mgr_;
        // Read once for the whole test, so that the events are reported at the same moment from
        // which a test derives an expiry.
        now_ = GetUnixTime(nullptr);
        // Unit 0 gives kilometres, which the label texts in these tests expect.
        settings_.SetDistanceUnit(0);
        RoutePageServices s;
        s.engine = &engine_;
        s.settings = &settings_;
        s.worker = &worker_;
        s.state = &state_;
        SetRoutePageServices(s);
        SetMapControlFactory(&factory_);
        ResetPageMakers();
        // Stands in for the real totals page with a bare page and keeps the title it was handed.
        // The cast throws if the request carries anything but a std::u16string, so a changed data
        // type shows up at once.
        SetPageMakerFor("RouteTotalsPage", [this](const PageRequest& r) -> Page* {
            totalsTitle_ = std::any_cast<std::u16string>(r.data);
            return new Page(nullptr, true, true);
        });
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    // The pages are popped first, while the engine, the worker, the services and the manager they
    // may still use are in place. The page maker and the report sink capture this fixture and have
    // to be cleared before it is destroyed.
    void TearDown() override {
        while (GetPageCount() > 0) PopPage();
        ToolkitFixture::TearDown();
        SetPageReportSink({});
        ResetPageMakers();
        SetMapControlFactory(nullptr);
        SetRoutePageServices(RoutePageServices{});
        pgTmcMgr = previousMgr_;
    }

    // The clone of an event added as the receiver module reports it.
    std::unique_ptr<TmcMessage> Event(uint16_t location, uint16_t code, int direction = 0, int extent = 0) {
        // The message goes through the manager like a received one, so its position, links and
        // expiry come from the card and not from the test.
        GpsTmcEvent e;
        e.location = location;
        e.event = code;
        e.direction = static_cast<uint8_t>(direction);
        e.extent = static_cast<uint8_t>(extent);
        e.country = 5;
        e.table = 1;
        // A failed ASSERT needs a function returning void, so this one records the failure with
        // EXPECT and goes on.
        EXPECT_TRUE(mgr_.AddRdsMessage(e, now_)) << location;
        // The search goes by location alone and takes the first hit. Two events at one location in
        // the same test would make the result depend on the manager's order.
        for (auto& m : mgr_.GetActiveMessages()) {
            if (m->location == location) return std::move(m);
        }
        ADD_FAILURE() << "no message at " << location;
        // An empty message instead of null lets the caller read its fields after the failure
        // without a crash.
        return std::make_unique<TmcMessage>();
    }
    void Add(std::unique_ptr<TmcMessage> m, double metres) { entries_.push_back({std::move(m), metres}); }

    // The page gets a pointer to the fixture's entries, so they have to be added before this call
    // and must outlive the page. With route set, the page is made by CreateForRoute and has a
    // detour button; the plain constructor leaves that button null. Pump runs the message loop so
    // that the showing has taken effect on return.
    TmcEventDetailPage* Open(int32_t index, int32_t count, bool route = false) {
        TmcEventDetailPage* page = route ? TmcEventDetailPage::CreateForRoute(nullptr, index, count, &entries_)
                                         : new TmcEventDetailPage(nullptr, index, count, &entries_);
        page->Show();
        Pump();
        return page;
    }
    // Cuts the title down to its counter such as "[1/3]", so the tests do not depend on the words
    // before it. Without a bracket the whole title comes back and appears in the failure message.
    static std::u16string TitleEnd(const TmcEventDetailPage& page) {
        const std::u16string& t = page.titleLabel()->text();
        const size_t open = t.rfind(u'[');
        return open == std::u16string::npos ? t : t.substr(open);
    }

    // A route of ten links with one via at link 3 and one old detour link,
    // the vehicle on link 2.
    void InstallRoute() {
        RouteRequest* rq = RouteRequest::Create();
        rq->SetOrigin(RouteLink(0), 10);
        rq->InsertVia(RouteLink(3), 100, 0);
        rq->SetDestination(RouteLink(9), 70);
        rq->AddExcludedLink(RouteLink(200));
        // The temporary vector lives only to the end of this statement, so the pointer is good for
        // the duration of the call and no longer.
        rq->AddDetourLinks(1, std::vector<LinkRef>{RouteLink(300)}.data());
        Route* route = CreateRoute(rq);
        for (int i = 0; i < 10; ++i) route->links.push_back(RouteLink(i));
        route->instructions.resize(10);
        // The route link of each waypoint in the order of the request: origin on 0, via on 3,
        // destination on 9. It has to match the links used for the request above.
        route->waypointLinkIndex = {0, 3, 9};
        ASSERT_EQ(1, engine_.SetRoute(route, false, 0, kSideUnknown, 0, true, true));
        // The status starts from defaults, then puts the vehicle on link 2. The via on link 3 is
        // therefore still ahead, which is why the number of stops is 1.
        engine_.status = RouteStatus{};
        engine_.status.routeMatch = 1;
        engine_.status.onRoute = 1;
        engine_.status.currentLinkIndex = 2;
        engine_.stops = 1;
    }

    // Members are destroyed in reverse order: the manager goes before the map, the map before the
    // file, and the file before the directory that holds it.
    TempDir dir_;
    ContainerFile file_{1};
    MapDb map_;
    TmcMgr mgr_;
    TmcMgr* previousMgr_ = nullptr;
    uint32_t now_ = 0;
    TmcEventEntries entries_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    SharedState state_;
    DetailEngine engine_;
    DetailWorker worker_;
    FakeFactory factory_;
    // The text differs from the empty title the totals page is really opened with, so "opened
    // without a title" and "never opened" can be told apart.
    std::u16string totalsTitle_ = u"(not opened)";
    std::vector<std::string> lines_;
};

TEST_F(TmcDetailPageTest, StepsThroughTheListBothWays) {
    // The three distances serve as marks: 100, 200 and 300 m show as 0.1, 0.2 and 0.3 km and tell
    // which entry the labels belong to.
    Add(Event(1002, Stationary()), 100);
    Add(Event(1003, Closed()), 200);
    Add(Event(1005, Stationary()), 300);
    // An index past the list shows the last entry.
    TmcEventDetailPage* page = Open(7, 3);
    EXPECT_EQ(page->currentIndex(), 2);
    EXPECT_EQ(TitleEnd(*page), u"[3/3]");
    // The first six characters hold the distance. The rest is the remaining time, which moves with
    // the clock.
    EXPECT_EQ(page->label(2)->text().substr(0, 6), u"0.3 km");
    page->ShowNext();
    EXPECT_EQ(page->currentIndex(), 0);
    EXPECT_EQ(TitleEnd(*page), u"[1/3]");
    EXPECT_EQ(page->label(2)->text().substr(0, 6), u"0.1 km");
    page->ShowPrevious();
    EXPECT_EQ(page->currentIndex(), 2);
    page->ShowPrevious();
    EXPECT_EQ(page->currentIndex(), 1);
    EXPECT_EQ(page->label(3)->text(), u"closed");
    EXPECT_EQ(page->detourButton(), nullptr);
}

TEST_F(TmcDetailPageTest, AdditionalEventsGoOnFurtherLinesInASmallerFont) {
    // The stored message supplies the location, flags and expiry, so that the hand-made message
    // with several groups resolves to the same place on the card.
    std::unique_ptr<TmcMessage> stored = Event(1004, Closed());
    auto multi = std::make_unique<TmcMultiMessage>();
    multi->serviceId = stored->serviceId;
    multi->location = stored->location;
    multi->event = stored->event;
    multi->flags = stored->flags;
    multi->expiryTime = stored->expiryTime;
    multi->groupCount = 2;
    // The font follows this count and not the lines that result: three additional events give size
    // 18 although the unknown code leaves only two further lines.
    multi->additionalCount = 3;
    multi->additional[0].index = 0;
    multi->additional[1].index = 0xFFFF;  // a code the list does not hold: no line
    multi->additional[2].index = 1;
    Add(std::move(multi), 50);
    Add(Event(1002, Stationary()), 60);
    TmcEventDetailPage* page = Open(0, 2);
    EXPECT_EQ(page->texts().fontSize, 18);
    EXPECT_EQ(page->label(3)->text(), u"closed\nstationary traffic\nclosed");
    int32_t w = 0, h = 0;
    // Reading the size from the label's own font shows that the label was really given the new
    // font, beyond the number the page keeps.
    page->label(3)->GetFontSize(page->label(3)->ownFont, &w, &h);
    EXPECT_EQ(w, 18);
    // A single-group message takes the page's size again.
    page->ShowNext();
    EXPECT_EQ(page->texts().fontSize, 24);
    page->label(3)->GetFontSize(page->label(3)->ownFont, &w, &h);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(page->label(3)->text(), u"stationary traffic");
}

TEST_F(TmcDetailPageTest, AnExpiredMessageHasNoTimeLeft) {
    std::unique_ptr<TmcMessage> m = Event(1003, Stationary());
    // The time is unsigned, so the subtraction is made only when it cannot wrap below 0. The clock
    // moves on until the page reads it, which leaves the message expired.
    m->expiryTime = now_ > 10 ? now_ - 10 : 0;
    Add(std::move(m), 12345);
    TmcEventDetailPage* page = Open(0, 1);
    EXPECT_EQ(page->label(2)->text(), u"12 km    00:00");
}

TEST_F(TmcDetailPageTest, NamesTheMapLacksLeaveTheirPartsEmpty) {
    // The lone point has no road, no neighbours and no name: " ( --> )" is
    // too short to say anything.
    Add(Event(kTmcLonePoint, Closed()), 100);
    TmcEventDetailPage* page = Open(0, 1);
    EXPECT_EQ(page->label(0)->text(), u"");
    EXPECT_EQ(page->label(1)->text(), u"");
    EXPECT_EQ(page->label(3)->text(), u"closed");
    EXPECT_EQ(page->label(2)->text().substr(0, 6), u"0.1 km");
}

TEST_F(TmcDetailPageTest, OneWayAndTwoWayStretchesAndTheirOverlays) {
    std::unique_ptr<TmcMessage> oneWay = Event(1003, Stationary(), 0, 1);
    std::unique_ptr<TmcMessage> twoWay = oneWay->Clone();
    // The directionality field is cleared before 2, the value for both directions, is put in; a
    // plain OR could mix it with the old bits.
    twoWay->flags = (twoWay->flags & ~tmcflag::kDirectionalityMask) | (2u << tmcflag::kDirectionalityShift);
    // With no link groups the expected list would be empty and the overlay comparison below would
    // prove nothing.
    ASSERT_FALSE(oneWay->linkGroups.empty());
    const std::vector<LinkRef> expected = [&] {
        // The card's links as the sketch drives them, bit 15 set.
        const RoadSketch sketch = TmcRoadSketch();
        std::vector<LinkRef> out;
        for (const TmcLinkGroup& g : oneWay->linkGroups) {
            // A word of a group gives the link's index but not its column and row. These are
            // looked up by driving each stretch of the sketch both ways and comparing indices,
            // while the word's other bits are kept as the message has them.
            for (uint16_t word : g.words) {
                LinkRef ref{};
                for (const char* pair : {"AB", "BC", "CD", "DE", "EF", "FG", "GH"}) {
                    for (const LinkRef r : {sketch.Drive(pair[0], pair[1]), sketch.Drive(pair[1], pair[0])}) {
                        if (r.index() == (word & kLinkIndexMask)) ref = r;
                    }
                }
                out.push_back(LinkRef{ref.column, ref.row, static_cast<uint16_t>(word | 0x8000)});
            }
        }
        return out;
    }();
    // Position and expected links are taken before the moves below, which leave both pointers
    // null.
    const MapPoint at{oneWay->x, oneWay->y};
    Add(std::move(oneWay), 10);
    Add(std::move(twoWay), 10);

    TmcEventDetailPage* page = Open(0, 2);
    // Direction bit clear: the negative neighbour's name first. The extent
    // reaches from 1004 to the primary location.
    EXPECT_EQ(page->label(0)->text(), u"R 1 (South --> North)");
    EXPECT_EQ(page->label(1)->text(), u"Point 1004 --> Point 1003");
    page->ShowNext();
    EXPECT_EQ(page->label(0)->text(), u"R 1 (South <--> North)");
    EXPECT_EQ(page->label(1)->text(), u"Point 1004 <--> Point 1003");

    struct Case {
        int32_t index;
        bool arrows;
    };
    // The page stands on entry 1 at this point, so the two-way case comes first; for the second
    // case a single ShowNext wraps from 1 to 0.
    for (const Case c : {Case{1, false}, Case{0, true}}) {
        if (page->currentIndex() != c.index) page->ShowNext();
        factory_.browse = nullptr;
        page->ShowOnMap();
        Pump();
        ASSERT_NE(factory_.browse, nullptr);
        EXPECT_FALSE(page->IsShown());
        EXPECT_EQ(factory_.browse->args.mode, 3);
        EXPECT_EQ(factory_.browse->args.scale, 20000u);
        EXPECT_EQ(factory_.browse->args.centre.x, at.x);
        EXPECT_EQ(factory_.browse->args.centre.y, at.y);
        // Stops here on a different size, because the loop below indexes both lists.
        ASSERT_EQ(factory_.browse->overlay.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_TRUE(LinkRefEqual(factory_.browse->overlay[k], expected[k])) << k;
        // In 5-6-5 bits 255 becomes 31 and gives 0xF800, 194 becomes 48 and gives 0x0600, and the
        // blue part is 0.
        EXPECT_EQ(factory_.browse->overlayColour, 0xFE00);  // (255, 194, 0)
        EXPECT_EQ(factory_.browse->overlayArrows, c.arrows) << c.index;
        // Closing the map brings the page back.
        factory_.browse->Destroy();
        Pump();
        EXPECT_TRUE(page->IsShown());
        EXPECT_EQ(page->mapPage(), nullptr);
    }
}

TEST_F(TmcDetailPageTest, WithoutEventsNothingIsShownOrDone) {
    // With a valid route in place, the missing request can only come from the missing event.
    InstallRoute();
    TmcEventDetailPage* page = Open(0, 0, true);
    EXPECT_EQ(TitleEnd(*page), u"[0/0]");
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(page->label(k)->text().empty()) << k;
    page->ShowNext();
    page->ShowPrevious();
    page->ShowOnMap();
    page->StartDetour();
    Pump();
    EXPECT_EQ(page->currentIndex(), 0);
    EXPECT_EQ(factory_.browse, nullptr);
    EXPECT_EQ(worker_.request(), nullptr);
    EXPECT_EQ(page->progressPage(), nullptr);
    EXPECT_TRUE(page->IsShown());
}

TEST_F(TmcDetailPageTest, ACountBeyondTheEntriesIsCutToThem) {
    Add(Event(1002, Stationary()), 100);
    Add(Event(1003, Closed()), 200);
    TmcEventDetailPage* page = Open(4, 5);
    EXPECT_EQ(page->count(), 2);
    EXPECT_EQ(page->currentIndex(), 1);
    EXPECT_EQ(TitleEnd(*page), u"[2/2]");
    // Stepping has to use the reduced count as well: from 1 of 2 it wraps to 0, where a count of 5
    // would lead to index 2 and past the entries.
    page->ShowNext();
    EXPECT_EQ(page->currentIndex(), 0);
}

TEST_F(TmcDetailPageTest, TheDetourAvoidsTheEventsLinksToo) {
    InstallRoute();
    state_.vehicleProfileSwitch = 1;
    std::unique_ptr<TmcMessage> m = Event(1003, Stationary(), 1, 1);
    // Worked out before the message is moved into the entries. The result is the reference for the
    // penalised links of the request.
    const std::vector<LinkRef> eventLinks = TmcDetailLinks(mgr_, *m);
    ASSERT_FALSE(eventLinks.empty());
    for (const LinkRef& l : eventLinks) EXPECT_NE(l.word & 0x8000, 0) << l.word;
    Add(std::move(m), 700);
    TmcEventDetailPage* page = Open(0, 1, true);
    ASSERT_NE(page->detourButton(), nullptr);
    // Direction bit set: the names change places and the extent runs the
    // other way.
    EXPECT_EQ(page->label(0)->text(), u"R 1 (North --> South)");
    EXPECT_EQ(page->label(1)->text(), u"Point 1002 --> Point 1003");

    // The page hides and the progress page exists as soon as this call returns; the request is
    // checked at the worker after the message loop has run.
    page->StartDetour();
    EXPECT_FALSE(page->IsShown());
    ASSERT_NE(page->progressPage(), nullptr);
    Pump();
    RouteRequest* rq = worker_.request();
    ASSERT_NE(rq, nullptr);
    // From the vehicle's link, through the via still ahead, to the old
    // destination; the old excluded links; the old detour link, then the
    // event's links.
    ASSERT_EQ(rq->waypointCount(), 3);
    EXPECT_TRUE(LinkRefEqual(rq->waypoints.front().candidates.at(0), RouteLink(2)));
    EXPECT_TRUE(LinkRefEqual(rq->waypoints[1].candidates.at(0), RouteLink(3)));
    EXPECT_TRUE(LinkRefEqual(rq->waypoints.back().candidates.at(0), RouteLink(9)));
    ASSERT_EQ(rq->excludedLinks.size(), 1u);
    EXPECT_TRUE(LinkRefEqual(rq->excludedLinks[0], RouteLink(200)));
    // The event's links join the penalised list behind the old detour link. The excluded list
    // keeps its single old entry, so the two kinds of avoidance stay separate.
    ASSERT_EQ(rq->penalisedLinks.size(), 1 + eventLinks.size());
    EXPECT_TRUE(LinkRefEqual(rq->penalisedLinks[0], RouteLink(300)));
    for (size_t k = 0; k < eventLinks.size(); ++k)
        EXPECT_TRUE(LinkRefEqual(rq->penalisedLinks[1 + k], eventLinks[k])) << k;

    // A route: the engine's alternative (vehicle mode), then the totals page;
    // its closing brings this page back.
    const uint16_t progressWindow = page->progressPage()->windowId();
    worker_.Answer(0);
    Pump();
    ASSERT_NE(engine_.alternative, nullptr);
    EXPECT_TRUE(LinkRefEqual(engine_.alternative->links.at(0), RouteLink(7)));
    EXPECT_EQ(engine_.alternativeSelector, 1);
    // The page is looked up by its saved window number, since the pointer to it is no longer
    // usable once the page has closed.
    EXPECT_EQ(registry_->FindByWindow(progressWindow), nullptr);
    ASSERT_NE(page->totalsPage(), nullptr);
    EXPECT_EQ(totalsTitle_, u"");
    EXPECT_FALSE(page->IsShown());
    page->totalsPage()->Destroy();
    Pump();
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(page->totalsPage(), nullptr);

    // Cancelled: message 7, and back here when it closes.
    page->StartDetour();
    Pump();
    ASSERT_NE(worker_.request(), nullptr);
    worker_.Answer(kRouteCancelled);
    Pump();
    EXPECT_EQ(lines_.back(), "route page=TmcEventDetailPage message=7");
    ASSERT_NE(page->openBox(), nullptr);
    EXPECT_FALSE(page->IsShown());
    // Closing the box brings the page back, and the next detour is started from there.
    page->openBox()->Destroy();
    Pump();
    EXPECT_TRUE(page->IsShown());

    // Any other failure: message 8.
    page->StartDetour();
    Pump();
    worker_.Answer(kRouteNoMemory);
    Pump();
    EXPECT_EQ(lines_.back(), "route page=TmcEventDetailPage message=8");
}

TEST_F(TmcDetailPageTest, ClosingDuringTheCalculationStopsIt) {
    InstallRoute();
    Add(Event(1003, Stationary()), 700);
    TmcEventDetailPage* page = Open(0, 1, true);
    page->StartDetour();
    // The request has to reach the worker before the page is destroyed, otherwise there would be
    // no calculation to stop.
    Pump();
    ASSERT_NE(worker_.request(), nullptr);
    page->Destroy();
    Pump();
    EXPECT_EQ(worker_.cancels, 1);
}

}  // namespace tmcdetailtest
}  // namespace
}  // namespace nav::test
