// The POI results page and the radius page on the real UI loop: the
// buttons per mode and their widths, the category list only along a free
// route, a source that does not open, the picked point (picker and the
// pages above it popped first), the radius choice and its unit, the mode-3
// picture set, the contact toggles and the amenity words handed back by
// the filter page. Pages of other screens are registry fakes that note
// what they were handed.
#include <gtest/gtest.h>

#include <any>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/shared_state.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/navi_engine.h"
#include "nav/screens/destination/place_list_page.h"
#include "nav/screens/destination/poi_results_page.h"
#include "nav/screens/map/position_payloads.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/engine/search_engine.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/link_ref_list.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "archive_fixture.h"
#include "page_test_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace poiresults {

// The tests write hasRoute directly, so a page can be opened with or without a route while no real
// engine calculates one.
class RouteEngine final : public NaviEngine {
public:
    bool HasRoute() override { return hasRoute; }
    bool hasRoute = false;
};

// Request and Cancel do nothing, so pending changes only when a test writes it. Zero means that no
// calculation is waiting; the category list test uses 1 for one that is.
class PendingWorker final : public RouteCalculator {
public:
    int Request(int32_t, RouteRequest*, uint16_t, uint32_t, uint16_t) override { return 0; }
    int Cancel() override { return 0; }
    int32_t GetPendingKind() override { return pending; }
    int32_t pending = 0;
};

// An engine that nothing attaches: the pages only hand it on.
struct FakeSource final : PoiModeSource {
    // The source owns its engine, so a pointer got from engine() is good only as long as the
    // source itself lives.
    std::unique_ptr<search::SearchEngine> owned = std::make_unique<search::SearchEngine>(nullptr);
    search::SearchEngine* engine() const override { return owned.get(); }
};

// Button texts are UTF-16; converting them to UTF-8 lets the tests compare them with plain string
// literals.
std::string Caption(const ImageButton* b) { return Utf16ToUtf8String(b->text()); }

// Runs the pages against fakes held as fixture members. The services and the source maker keep
// pointers to these members, so TearDown must unhook them before the fixture object goes away.
class PoiResultsTest : public ToolkitFixture {
protected:
    void SetUp() override { Start(800, 480); }

    // Builds the whole environment before a page exists: screen, file root, string archive,
    // services, makers. A non-empty longByName replaces the search-by-name caption. A failed
    // ASSERT here returns from Start alone, not from a test body that came in through Restart.
    void Start(int32_t w, int32_t h, const std::string& longByName = "") {
        SetUpScreen(w, h);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        cardbuilder::StringArcLanguage en = TestLanguage("m");
        const std::vector<std::pair<int, std::string>> texts = {
            {5, "Here"},  {16, "Point"},  {41, "Along"}, {231, "Name"}, {232, "Near"},   {233, "Picked"},
            {123, "mi"},  {168, "km"},    {98, "Cats"},  {236, "Svc"},  {230, "Guide"}, {60, "Go"}};
        // The pair's number is the text's index in the resident block, so a caption seen on a
        // button shows which text id the page asked for.
        for (const auto& [id, text] : texts) en.resident[0][static_cast<size_t>(id)] = text;
        if (!longByName.empty()) en.resident[0][231] = longByName;
        InstallStringArc(root_, en);
        RoutePageServices s;
        s.engine = &engine_;
        s.worker = &worker_;
        s.settings = &settings_;
        s.state = &state_;
        SetRoutePageServices(s);
        ResetPageMakers();
        // The mode is noted before the source is refused, so opened_ also lists attempts that gave
        // no source. The lambda captures the fixture, which is why TearDown replaces it with an
        // empty maker.
        SetPoiSourceMaker([this](int32_t mode) -> std::unique_ptr<PoiModeSource> {
            opened_.push_back(mode);
            if (!sourceOpens_) return nullptr;
            return std::make_unique<FakeSource>();
        });
    }
    // The order matters: pages go first, while the screen, services, pictures and texts they may
    // use still exist. The toolkit follows, then the picture archive, and the global hooks, texts
    // and file root come last.
    void TearDown() override {
        while (GetPageCount() > 0) PopPage();
        // Popping alone is not enough; the loop has to run once more so that queued work of the
        // closed pages finishes before the toolkit is torn down.
        Pump();
        ToolkitFixture::TearDown();
        yosk_.reset();
        SetPoiSourceMaker({});
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }
    // Calls TearDown by hand, and gtest calls it again after the test, so every Start still has
    // its own TearDown. Page pointers from before the call are dead afterwards, while fixture
    // members such as engine_ and opened_ keep their values.
    void Restart(int32_t w, int32_t h, const std::string& longByName = "") {
        TearDown();
        Start(w, h, longByName);
    }

    // Show only starts the opening; the Pump lets the loop carry it out before a test looks at the
    // page. The tests never delete the returned pointer but close the page through PopPage,
    // Destroy or TearDown.
    PoiResultsPage* Open(int32_t mode) {
        auto* page = new PoiResultsPage(nullptr, mode, 0, nullptr, nullptr, 0);
        page->Show();
        Pump();
        return page;
    }
    std::vector<std::string> Captions(const PoiResultsPage* page) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < PoiResultsPage::kButtonCount; ++i) out.push_back(Caption(page->button(i)));
        return out;
    }
    // The radius page on top after "near here".
    PoiRadiusPage* OpenRadius(int32_t mode) {
        // The results page stays on the stack below the radius page, so one call adds two pages.
        // The check below is an EXPECT because gtest's ASSERT cannot be used in a function that
        // returns a value; callers therefore test the pointer again.
        PoiResultsPage* page = Open(mode);
        page->OnNearHere();
        Pump();
        auto* radius = dynamic_cast<PoiRadiusPage*>(GetTopPage());
        EXPECT_NE(radius, nullptr);
        return radius;
    }

    TempDir root_;
    RouteEngine engine_;
    PendingWorker worker_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    SharedState state_;
    bool sourceOpens_ = true;
    std::vector<int32_t> opened_;
    // Kept in the fixture and not in the test body, so that a page still open when the body ends
    // is closed by TearDown before its pictures vanish.
    std::unique_ptr<ScopedArchive> yosk_;
};

TEST_F(PoiResultsTest, ButtonsOfEachModeInTheirOrder) {
    using Strings = std::vector<std::string>;
    // Six of the eight modes share this order; only modes 0 and 5 differ.
    const Strings byNameFirst = {"Name", "Near", "Picked"};
    const std::vector<std::pair<int32_t, Strings>> cases = {
        {0, {"Here", "Point", "Along"}}, {1, byNameFirst}, {2, byNameFirst},           {3, byNameFirst},
        {4, byNameFirst},                {5, {"Near", "Picked", "Name"}},               {6, byNameFirst},
        {7, byNameFirst}};
    for (const auto& [mode, captions] : cases) {
        SCOPED_TRACE(mode);
        PoiResultsPage* page = Open(mode);
        EXPECT_EQ(Captions(page), captions);
        // The mode given to the page must reach the source maker unchanged.
        EXPECT_EQ(opened_.back(), mode);
        // Mode 0 has no title; the others one over the header picture.
        EXPECT_EQ(page->title() == nullptr, mode == 0);
        // On show, not only made.
        for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(page->button(i)->IsShown()) << i;
        if (page->title() != nullptr) {
            EXPECT_TRUE(page->title()->IsShown());
        }
        PopPage();
        Pump();
    }
    // The radius page's title and buttons are on show too.
    for (const int32_t mode : {0, 2}) {
        PoiRadiusPage* radius = OpenRadius(mode);
        ASSERT_NE(radius, nullptr);
        EXPECT_TRUE(radius->titleLabel()->IsShown());
        EXPECT_TRUE(radius->searchButton()->IsShown());
        // The filter button does not exist in every mode: in mode 5, for example, filterButton()
        // is null.
        if (mode == 2) {
            EXPECT_TRUE(radius->filterButton()->IsShown());
        }
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
    // The actions follow the captions: mode 5 searches by name last.
    PoiResultsPage* contact = Open(5);
    // action() takes the button's position, not a fixed meaning. In mode 5 the captions are Near,
    // Picked, Name, so position 2 must be the name search and position 0 the near search.
    EXPECT_EQ(contact->action(2), PoiResultsPage::kByName);
    EXPECT_EQ(contact->action(0), PoiResultsPage::kNearHere);
}

TEST_F(PoiResultsTest, TheCategoryListNeedsARouteThatNoCalculationReplaces) {
    struct Case {
        bool route;
        int32_t pending;
        bool enabled;
    };
    // No route, a route with a calculation pending, and a route with none pending: only the last
    // one enables the button.
    for (const Case c : {Case{false, 0, false}, Case{true, 1, false}, Case{true, 0, true}}) {
        SCOPED_TRACE(c.route);
        SCOPED_TRACE(c.pending);
        // Both values are set before the page is made, so it finds them in place when it decides
        // about its buttons.
        engine_.hasRoute = c.route;
        worker_.pending = c.pending;
        PoiResultsPage* page = Open(0);
        // The first two searches need no route and stay enabled in all three cases.
        EXPECT_TRUE(page->button(0)->enabled());
        EXPECT_TRUE(page->button(1)->enabled());
        EXPECT_EQ(page->button(2)->enabled(), c.enabled);
        PopPage();
        Pump();
    }
}

TEST_F(PoiResultsTest, ASourceThatDoesNotOpenLeavesEverySearchOff) {
    sourceOpens_ = false;
    // With a route present, a missing one cannot be what turns the buttons off.
    engine_.hasRoute = true;
    int made = 0;
    SetPageMakerFor("AmenitiesPage", [&made](const PageRequest&) -> Page* {
        ++made;
        return new Page(nullptr, true, true);
    });
    PoiResultsPage* page = Open(2);
    EXPECT_FALSE(page->sourceOpen());
    for (int32_t i = 0; i < PoiResultsPage::kButtonCount; ++i) EXPECT_FALSE(page->button(i)->enabled());
    // Even a click that reaches the handler opens nothing.
    page->button(0)->FireEvent("clicked", nullptr);
    // The loop runs before the count is read, so a page whose opening was merely queued would
    // still be noticed.
    Pump();
    EXPECT_EQ(made, 0);
    EXPECT_EQ(GetTopPage(), page);
}

TEST_F(PoiResultsTest, OneWidthForAllThreeButtons) {
    // Short captions: half the screen on 800-wide screens, 180 on 320-wide.
    PoiResultsPage* page = Open(2);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(page->button(i)->width(), 400);

    Restart(320, 240);
    page = Open(2);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(page->button(i)->width(), 180);
    // The x below follows from the width: (320 - 180) / 2 = 70. The step from one button to the
    // next is the height plus the gap, 46 pixels.
    EXPECT_EQ(page->button(0)->height(), 34);
    // Centred, 12 pixels apart.
    EXPECT_EQ(page->button(0)->x(), 70);
    EXPECT_EQ(page->button(1)->y() - page->button(0)->y(), 34 + 12);

    // One long caption widens all three alike.
    Restart(800, 480, "By name among every entry of this guide, near or far");
    page = Open(2);
    const int32_t w = page->button(0)->width();
    // The exact width depends on the font, so the test only asks that it exceeds the usual 400 and
    // is the same for all three.
    EXPECT_GT(w, 400);
    EXPECT_EQ(page->button(1)->width(), w);
    EXPECT_EQ(page->button(2)->width(), w);
}

TEST_F(PoiResultsTest, APickedPointPopsThePickerAndEveryPageAboveBeforeTheRadiusPage) {
    Page* picker = nullptr;
    std::vector<int32_t> pickerArgs;
    SetPageMakerFor("PickPositionPage", [&](const PageRequest& request) -> Page* {
        // Only the first argCount entries are copied, so unused slots of the argument array do not
        // enter the comparison.
        pickerArgs.assign(request.args.begin(), request.args.begin() + request.argCount);
        picker = new Page(nullptr, true, true);
        // The results page sends its handler along in the request data. Without this binding the
        // event fired on the fake picker below would reach nobody.
        std::any_cast<ResultBinding>(request.data).BindTo(picker, kPosSelectedEvent);
        return picker;
    });
    PoiResultsPage* page = Open(0);
    const int depth = GetPageCount();
    page->OnPickPosition();
    Pump();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(pickerArgs, (std::vector<int32_t>{6, 0}));
    // The results page is hidden but still on the stack, ready to be shown again.
    EXPECT_EQ(page->IsShown(), 0);
    // A step page of the picker over it.
    auto* step = new Page(nullptr, true, true);
    step->Show();
    Pump();
    ASSERT_EQ(GetPageCount(), depth + 2);

    const LinkRef chosen{3, 4, 0x4005};
    LinkRefList list;
    list.Assign(1, &chosen);
    // Fired while the step page is on top. Two pages go and one comes, so the count falls from
    // depth + 2 to depth + 1; a step page left behind would make it one higher.
    picker->FireEvent(kPosSelectedEvent, &list);
    Pump();
    ASSERT_EQ(GetPageCount(), depth + 1);
    auto* radius = dynamic_cast<PoiRadiusPage*>(GetTopPage());
    ASSERT_NE(radius, nullptr);
    EXPECT_EQ(radius->centreLink().column, 3);
    EXPECT_EQ(radius->centreLink().row, 4);
    EXPECT_EQ(radius->centreLink().word, 0x4005);
    EXPECT_EQ(radius->mode(), 0);
    // The picker's destroy hook leaves the results page under the radius page.
    EXPECT_EQ(page->IsShown(), 0);

    // The radius page closed by its button shows the results page again.
    radius->closedByUser = true;
    // closedByUser has to be set before Destroy, since the destroy hook uses it to tell a user's
    // close from a page removed by the program.
    radius->Destroy();
    Pump();
    EXPECT_NE(page->IsShown(), 0);

    // A picker cancelled by its close button shows it again too.
    page->OnPickPosition();
    Pump();
    // The second OnPickPosition ran the maker again, so picker now points to the new page and not
    // to the one popped earlier.
    picker->closedByUser = true;
    picker->Destroy();
    Pump();
    EXPECT_NE(page->IsShown(), 0);
    EXPECT_EQ(GetTopPage(), page);
}

TEST_F(PoiResultsTest, TheRadiusPageStartsAtThirtyUnitsInTheChosenUnit) {
    // "Near here" takes its centre from the shared map position, so this must be set before the
    // radius page opens.
    state_.mapEast = 1234;
    state_.mapNorth = 5678;
    PoiRadiusPage* radius = OpenRadius(0);
    ASSERT_NE(radius, nullptr);
    EXPECT_EQ(radius->centrePoint(), (MapPoint{1234, 5678}));
    // The choice is an index, not a distance: index 2 reads 30 and index 5 reads 60, in steps of
    // ten.
    EXPECT_EQ(radius->radiusChoice(), 2);
    EXPECT_TRUE(radius->radiusText(2)->selected);
    EXPECT_TRUE(radius->radiusImage(2)->selected);
    EXPECT_FALSE(radius->radiusText(0)->selected);
    EXPECT_EQ(Utf16ToUtf8String(radius->radiusText(2)->text()), "30 km");
    EXPECT_EQ(Utf16ToUtf8String(radius->radiusText(5)->text()), "60 km");
    radius->SelectRadius(5);
    // Choosing one radius clears the former one; text and picture of a row are marked together.
    EXPECT_FALSE(radius->radiusText(2)->selected);
    EXPECT_TRUE(radius->radiusImage(5)->selected);

    // Units 1 and 2 both read "mi". The number is not converted: the same index 2 reads 30 in
    // either unit. A new page is opened after each change of the setting.
    for (uint8_t unit : {uint8_t{1}, uint8_t{2}}) {
        settings_.SetDistanceUnit(unit);
        radius = OpenRadius(2);
        ASSERT_NE(radius, nullptr);
        EXPECT_EQ(Utf16ToUtf8String(radius->radiusText(2)->text()), "30 mi");
        EXPECT_EQ(radius->radiusChoice(), 2);
    }
}

TEST_F(PoiResultsTest, TheStopoverPictureSetOpensWithAModeThreePageAndClosesWithIt) {
    std::vector<ArchiveSet> sets = FixtureSets();
    sets.push_back(ArchiveSet{"YOSK", {SolidFrame(40, 20, 0x1111)}});
    yosk_ = std::make_unique<ScopedArchive>(sets);
    // -1 means that no set is open; the archive being present does not open it, the mode-3 page
    // does.
    EXPECT_EQ(PoiStopoverImageSet(), -1);
    PoiResultsPage* page = Open(3);
    const int32_t set = PoiStopoverImageSet();
    EXPECT_GE(set, 0);
    // Forces a redraw while the set is open, so the page is painted at least once with the
    // pictures available.
    page->Invalidate();
    Pump();
    page->Destroy();
    Pump();
    EXPECT_EQ(PoiStopoverImageSet(), -1);
    // Other modes leave the slot alone.
    Open(2);
    EXPECT_EQ(PoiStopoverImageSet(), -1);
    PopPage();
    Pump();
    Open(3);
    // This page is left open on purpose of the fixture's order: TearDown closes it before it
    // releases yosk_.
    EXPECT_GE(PoiStopoverImageSet(), 0);
}

TEST(PoiToggleFlags, EachToggleIsOneBitFromTheTop) {
    struct Case {
        std::array<uint8_t, 4> toggles;
        uint8_t flags;
    };
    // Toggle i sets bit 0x80 >> i. Toggles 0 and 3 give 0x80 + 0x10 = 0x90, toggles 1 and 2 give
    // 0x40 + 0x20 = 0x60, and the low four bits stay zero.
    for (const Case& c : {Case{{0, 0, 0, 0}, 0x00}, Case{{1, 0, 0, 1}, 0x90}, Case{{0, 1, 1, 0}, 0x60},
                          Case{{1, 1, 1, 1}, 0xF0}}) {
        EXPECT_EQ(PackToggleFlags(c.toggles), c.flags);
    }
}

TEST_F(PoiResultsTest, TheSearchHandsTheRadiusCentreAndFilterToTheList) {
    std::vector<NearbyPoiListRequest> lists;
    std::vector<std::vector<int32_t>> args;
    SetPageMakerFor("NearbyPoiListPage", [&](const PageRequest& request) -> Page* {
        lists.push_back(std::any_cast<NearbyPoiListRequest>(request.data));
        args.emplace_back(request.args.begin(), request.args.begin() + request.argCount);
        return new Page(nullptr, true, true);
    });
    // Contacts: toggles 0 and 3.
    PoiRadiusPage* radius = OpenRadius(5);
    ASSERT_NE(radius, nullptr);
    ASSERT_NE(radius->toggleButton(0), nullptr);
    EXPECT_EQ(radius->filterButton(), nullptr);
    radius->OnToggleClicked(0);
    radius->OnToggleClicked(3);
    // Clicked twice, toggle 1 is off again, so only toggles 0 and 3 count and the flags come to
    // 0x90.
    radius->OnToggleClicked(1);
    radius->OnToggleClicked(1);
    EXPECT_TRUE(radius->toggleButton(3)->selected);
    EXPECT_FALSE(radius->toggleButton(1)->selected);
    radius->SelectRadius(4);
    radius->OnSearch();
    Pump();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].kind, 5);
    EXPECT_EQ(lists[0].contactFlags, 0x90);
    EXPECT_EQ(lists[0].radiusIndex, 4);
    EXPECT_EQ(Utf16ToUtf8String(lists[0].title), "Svc");
    // The page arguments repeat the mode and the radius index that the request structure carries.
    EXPECT_EQ(args[0], (std::vector<int32_t>{5, 4}));
    EXPECT_EQ(radius->IsShown(), 0);
    // The list's close shows the radius page again, its choices kept.
    GetTopPage()->Destroy();
    Pump();
    // Unlike the picker, the list brings back the page below without closedByUser being set.
    EXPECT_NE(radius->IsShown(), 0);
    EXPECT_EQ(radius->radiusChoice(), 4);

    // A user set: its name as the title, kind 1, no filter.
    PoiResultsPage* set = new PoiResultsPage(nullptr, 1, 0, nullptr, nullptr, 0, u"My set");
    // Built by hand because Open passes no name for the set.
    set->Show();
    set->OnNearHere();
    Pump();
    auto* setRadius = dynamic_cast<PoiRadiusPage*>(GetTopPage());
    ASSERT_NE(setRadius, nullptr);
    setRadius->OnSearch();
    Pump();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1].kind, 1);
    EXPECT_FALSE(lists[1].filtered);
    EXPECT_EQ(Utf16ToUtf8String(lists[1].title), "My set");
}

TEST_F(PoiResultsTest, ModeZeroSearchesTheCategoryListAroundTheCentre) {
    state_.mapEast = 50;
    state_.mapNorth = 60;
    PoiRadiusPage* radius = OpenRadius(0);
    ASSERT_NE(radius, nullptr);
    radius->SelectRadius(1);
    radius->OnSearch();
    Pump();
    auto* list = dynamic_cast<PlaceListPage*>(GetTopPage());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->listKind(), 0);
    // value() carries the chosen radius index, here 1, and not a distance.
    EXPECT_EQ(list->value(), 1);
    EXPECT_EQ(list->centrePoint(), (MapPoint{50, 60}));
}

TEST_F(PoiResultsTest, TheFilterWordsComeBackOnlyWhenTheFilterClosesWithOk) {
    Page* filter = nullptr;
    AmenityWordsOut out = nullptr;
    std::vector<int32_t> filterArgs;
    SetPageMakerFor("AmenityFilterPage", [&](const PageRequest& request) -> Page* {
        // The request hands over a pointer through which the filter page writes its words; the
        // test writes through it in the filter's place.
        out = std::any_cast<AmenityWordsOut>(request.data);
        filterArgs.assign(request.args.begin(), request.args.begin() + request.argCount);
        filter = new Page(nullptr, true, true);
        return filter;
    });
    int browsers = 0;
    SetPageMakerFor("AmenityBrowserPage", [&](const PageRequest&) -> Page* {
        ++browsers;
        return new Page(nullptr, true, true);
    });
    PoiRadiusPage* radius = OpenRadius(2);
    ASSERT_NE(radius, nullptr);
    ASSERT_NE(radius->showSelectedButton(), nullptr);

    // Nothing chosen yet: message 47 and no browser.
    radius->OnShowSelected();
    Pump();
    EXPECT_EQ(TopMessage(), 47);
    EXPECT_EQ(browsers, 0);
    GetTopPage()->Destroy();
    Pump();
    EXPECT_NE(radius->IsShown(), 0);

    // Closed by its close button: the words stay.
    radius->OnFilter();
    Pump();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(filterArgs, (std::vector<int32_t>{2, 0, 0, 0}));
    (*out) = {0x5, 0x10, 0x1};
    filter->closedByUser = true;
    filter->Destroy();
    Pump();
    // The words were written through out, yet the radius page must not report them, because the
    // filter was closed by the user.
    EXPECT_EQ(radius->Words(), (std::array<uint32_t, 3>{0, 0, 0}));
    EXPECT_NE(radius->IsShown(), 0);

    // Closed with OK: taken over, and the browser opens for them.
    radius->OnFilter();
    Pump();
    (*out) = {0x5, 0x10, 0x1};
    // closedByUser stays unset on this new filter page, and that is what counts as OK.
    filter->Destroy();
    Pump();
    EXPECT_EQ(radius->Words(), (std::array<uint32_t, 3>{0x5, 0x10, 0x1}));
    radius->OnShowSelected();
    Pump();
    EXPECT_EQ(browsers, 1);
}

}  // namespace poiresults
}  // namespace
}  // namespace nav::test
