// The location search form on the demonstration town (with its points) and
// on the address card, on the real UI loop: the layout of every mode at the
// three screen sizes, the region caption in area mode, the rows refreshed
// through the real step pages (the name worker waited for, never slept
// on), the reset buttons, the request builder, the route start's branches
// through the form, and the map, details and options endings. Pages of
// other screens are registry fakes that note what they were handed.
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/destination/dest_confirm_page.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/destination/location_form_screen.h"
#include "nav/screens/destination/place_list_page.h"
#include "nav/screens/destination/step_pages.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/route/route_options_request.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_start_flow.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/shell/platform_profile.h"
#include "nav/test/address_card.h"
#include "nav/test/data_path.h"
#include "nav/test/osm_text_card.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/userdata/recent_searches.h"
#include "nav/userdata/settings.h"
#include "page_test_fakes.h"
#include "route_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace locationform {

// Compares with narrow literals in the expectations, and a failed one prints readable text instead
// of UTF-16 code units.
std::string U8(const std::u16string& s) { return Utf16ToUtf8String(s); }

// The Ratskeller of the town.
constexpr double kInnLat = 48.0130;
constexpr double kInnLon = 8.0050;

// Drives one form at a time against fakes. The town card is built once per suite because it is
// only read, while the engine, worker, settings and shared state are members, so each test starts
// with fresh ones. The services hand out plain pointers to these members, which is why TearDown
// replaces the services before it frees anything they point to.
class LocationFormTest : public ToolkitFixture {
protected:
    // A failed build is kept as text rather than reported here: SetUpAt asserts that error_ is
    // null, so every test of the suite fails with the reason instead of running on a card that is
    // not open. Both statics go back to null afterwards, because the layout suite derives from
    // this class and runs the same pair again.
    static void SetUpTestSuite() {
        town_ = new OsmTextCardFile();
        town_->withPoints = true;
        std::string error;
        if (!town_->BuildAndOpen(DemoPath(), "de", false, &error)) error_ = new std::string(error);
    }
    static void TearDownTestSuite() {
        delete town_;
        town_ = nullptr;
        delete error_;
        error_ = nullptr;
    }

    // The usual screen. The size is a parameter of SetUpAt because SetUp itself cannot take one;
    // the layout suite overrides SetUp to pass its own.
    void SetUp() override { SetUpAt(800, 480); }

    // The order matters in places: the archive is filled before it is installed, store_ exists
    // before UseMap takes its pointer, and the page makers are reset before the fakes are
    // registered, or the reset would drop them. A fatal failure here makes gtest skip the test
    // body, but TearDown still runs.
    void SetUpAt(int32_t w, int32_t h) {
        ASSERT_EQ(error_, nullptr) << *error_;
        SetUpScreen(w, h);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        // The ids in the table below are those the form looks its captions up by, so a test can
        // expect "City" where the code asks for text 31. Ids 177 and 183 are the two captions of
        // the first row, and 44 and 60 those of the navigate button.
        cardbuilder::StringArcLanguage en = TestLanguage("m");
        const std::vector<std::pair<int, std::string>> texts = {
            {177, "Region"}, {183, "Area"},   {31, "City"}, {98, "Place"},      {47, "Name"},   {181, "No city"},
            {182, "No place"}, {39, "X"},     {44, "Go"},   {60, "Go (truck)"}, {45, "Map"},    {46, "Options"},
            {59, "Details"}};
        for (const auto& [id, text] : texts) en.resident[0][static_cast<size_t>(id)] = text;
        en.resident[2] = {"unnamed road"};
        // The category names the place list shows.
        en.demand[1].resize(88);
        // The numbering runs on across the two blocks: block 1 holds Cat0 to Cat87 and block 2
        // starts at 88, so its entry 5 is "Cat93" and its last, 299, is "Cat387". No two
        // categories therefore share a name.
        for (size_t i = 0; i < en.demand[1].size(); ++i) en.demand[1][i] = "Cat" + std::to_string(i);
        en.demand[2].resize(300);
        for (size_t i = 0; i < en.demand[2].size(); ++i) en.demand[2][i] = "Cat" + std::to_string(88 + i);
        InstallStringArc(root_, en);

        // The record is global and some tests switch features in it; TearDown puts this copy back
        // so the change does not reach the next test.
        savedFeatures_ = gAppRecord.features;
        store_ = std::make_unique<RecentSearches>(nullptr);
        UseMap(&town_->db);
        ResetPageMakers();
        SetMapControlFactory(&factory_);
        RegisterRoutePayloads(*mgr_);
        // Collects each report line in the order it was made; Lines and LastLine search them by
        // prefix. The lambda holds this, so TearDown clears the sink before the fixture is gone.
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
        // Reads vehicle_ when it is called, not when it is installed, so the point set a few lines
        // further down is the one handed out. A test may replace the whole source to play a
        // vehicle without a position.
        SetVehiclePositionSource([this](VehiclePosition* out) {
            out->matchType = 0;
            out->point = vehicle_;
            return true;
        });
        town_->readers.roads.LoadTile(town_->At(kInnLat, kInnLon).column, town_->At(kInnLat, kInnLon).row);
        vehicle_ = GetLinkDisplayPoint(town_->readers.roads, town_->At(48.0122, 7.9887), 50);
        // Stands in for the confirmation. The pointer form of any_cast gives null for a payload of
        // another type, and then no page is made, so a wrong payload shows up as a missing entry
        // in confirmArgs_. Otherwise the arguments are copied, since the request does not belong
        // to the fake.
        SetPageMakerFor("DestConfirmPage", [this](const PageRequest& request) -> Page* {
            const auto* args = std::any_cast<DestConfirmArgs>(&request.data);
            if (args == nullptr) return nullptr;
            confirmArgs_.push_back(*args);
            return new Page(nullptr, true, true);
        });
    }

    // Pages go first and the loop is pumped once more while the services, the map and the hooks
    // still exist, since closing a page can run code that uses them. The hooks that captured this
    // are cleared next, and address_ and store_ are freed only after the empty services have
    // replaced the pointers to them.
    void TearDown() override {
        while (GetPageCount() > 0) PopPage();
        Pump();
        ToolkitFixture::TearDown();
        gAppRecord.features = savedFeatures_;
        SetVehiclePositionSource({});
        SetPageReportSink({});
        SetMapControlFactory(nullptr);
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        address_.reset();
        store_.reset();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    // Sets the services as a whole, so changing the map means handing over the other members again
    // as well. A test on another card calls this before it makes its form.
    void UseMap(MapDb* db) {
        RoutePageServices s;
        s.db = db;
        s.engine = &engine_;
        s.worker = &worker_;
        s.settings = &settings_;
        s.state = &state_;
        s.recentSearches = store_.get();
        SetRoutePageServices(s);
    }

    // Shows a form without an opener: the last three arguments are the receiver, its callback and
    // the extra value. The pump lets the messages queued by Show run, so the caller sees the form
    // in its settled state. The form is ended through Close or by popping the pages, not by
    // delete.
    LocationFormScreen* Make(int32_t mode, int32_t kind = 0, uint8_t selection = 0) {
        auto* form = new LocationFormScreen(nullptr, mode, kind, selection, nullptr, nullptr, 0);
        form->Show();
        Pump();
        return form;
    }
    void Close(Page* page) {
        page->Destroy();
        Pump();
    }

    // Null when no page is open or the top page is of another type, so callers assert on the
    // result before using it; that assertion is also the check that the right page opened.
    template <typename T>
    T* Top() {
        return dynamic_cast<T*>(GetTopPage());
    }

    // Chooses a row of the step page on top, after typing into it; waits
    // for the name worker's answer where the page has one.
    void Choose(const std::u16string& typed, int row) {
        // The assertions in here leave only this helper, so a calling test goes on after a
        // failure. An empty text types nothing and takes the row from the list as it opened.
        auto* step = Top<SearchStepPage>();
        ASSERT_NE(step, nullptr);
        for (char16_t c : typed) step->OnKey(c);
        // The name page is searched by a worker thread, so the keys alone do not fill its list.
        // Waiting until the worker is idle and then pumping lets its posted answer reach the page
        // before the rows are counted.
        if (dynamic_cast<PoiSearchResultsPage*>(step) != nullptr) {
            ASSERT_TRUE(WaitUntil([&] { return !step->engine()->IsNameWorkerBusy(0); }));
        }
        Pump();
        // A step page has two lists, and the row has to be set in the one on show; ChooseRow then
        // acts on that selection as a tap would.
        ListBox* list = step->listShown() ? static_cast<ListBox*>(step->resultList)
                                          : static_cast<ListBox*>(step->matchList);
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->GetCount(), row) << U8(typed);
        list->SetSelection(row);
        step->ChooseRow();
        Pump();
    }

    // The first name the engine lists, chosen as the name page chooses it.
    static void SelectFirstName(LocationFormScreen* form) {
        // Talks to the engine directly, with no step page in between. The first call has to find
        // at least one name, since row 0 is taken next; the second answers 0 when the row was
        // accepted.
        ASSERT_GT(form->engine()->StartNameSearch(0, 0), 0);
        ASSERT_EQ(form->engine()->SelectNameRow(0), 0);
    }
    // The inn, chosen through the real name page.
    void ChooseInn(LocationFormScreen* form) {
        form->OnNameClicked();
        Pump();
        Choose(u"Ratsk", 0);
        // Checks both halves of the return: the step page has given the screen back, and the form
        // has refreshed its name row from the choice. A typed prefix is enough, as long as the inn
        // is the first row it finds.
        ASSERT_TRUE(form->IsShown());
        ASSERT_EQ(U8(form->RowValue(3)), "Ratskeller");
    }

    // A link of the inn's tile whose one-way word is (or, with want 0, is
    // not) the given direction.
    LinkRef TownLink(uint16_t want) {
        // The map writes a two-way link in two ways, as no direction bits or as all of them, and
        // want 0 accepts both. The scan takes the first match in the tile, so the same argument
        // gives the same link each time it is asked.
        RoadView& view = town_->readers.roads;
        const LinkRef at = town_->At(kInnLat, kInnLon);
        EXPECT_EQ(view.LoadTile(at.column, at.row), 0);
        for (uint16_t i = 0; i < view.linksLoaded(); ++i) {
            const uint16_t ways = view.GetLinkOneWay(i);
            const bool twoWay = ways == 0 || ways == kDirMask;
            if ((want == 0 && twoWay) || (want != 0 && ways == want)) return LinkRef{at.column, at.row, i};
        }
        // ASSERT macros need a function returning void, so this records the failure and still
        // returns a value, which is not the link asked for. The failure stays on the test even if
        // its later checks pass.
        ADD_FAILURE() << "no link " << want;
        return at;
    }

    // Answers the form's calculation in hand with a route of these flags.
    void Answer(LocationFormScreen* form, int32_t status, uint8_t flagged, uint16_t avoidable) {
        // Needs a request the worker has received; the latest one is answered, so after a
        // recalculation the answer belongs to the new request.
        ASSERT_FALSE(worker_.requests.empty());
        RouteRequest* rq = worker_.requests.back();
        Route* route = CreateRoute(rq);
        worker_.handedOn.insert(rq);
        route->status = status;
        route->featureFlag = flagged;
        route->ferryMask = avoidable;
        // The route begins and ends on the request's own links, the first candidate at either end.
        // Both waypoints must have at least one candidate, since front() of an empty vector is
        // undefined.
        route->links = {rq->waypoints.front().candidates.front(), rq->waypoints.back().candidates.front()};
        WndMsg msg;
        // The answer travels as a posted message addressed by window id, just as it would from the
        // worker, and has no effect until the pump delivers it. A zero return means it was not
        // queued.
        msg.type = kMsgRouteCalculated;
        msg.windowId = form->windowId();
        msg.SetPayload(route);
        ASSERT_NE(WmPostMessage(&msg), 0);
        Pump();
    }
    // Box answers are numbered from 0, so yes closes with 0 and no with 1.
    void CloseTopBox(bool yes) {
        auto* box = Top<MessageBoxPage>();
        ASSERT_NE(box, nullptr);
        box->Close(yes ? 0 : 1);
        Pump();
    }

    std::vector<std::string> Lines(std::string_view prefix) const { return LinesStartingWith(lines_, prefix); }
    // An empty string when nothing matched, so a check on the text fails with a message instead of
    // calling back() on an empty vector.
    std::string LastLine(std::string_view prefix) const {
        const auto l = Lines(prefix);
        return l.empty() ? std::string() : l.back();
    }

    inline static OsmTextCardFile* town_ = nullptr;
    inline static std::string* error_ = nullptr;
    TempDir root_;
    std::unique_ptr<RecentSearches> store_;
    std::unique_ptr<AddressCard> address_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    SharedState state_;
    TakingEngine engine_;
    KeepingWorker worker_;
    NoteFactory factory_;
    MapPoint vehicle_;
    std::vector<std::string> lines_;
    std::vector<DestConfirmArgs> confirmArgs_;
    FeatureBytes savedFeatures_;
};

// ---- Layout ---------------------------------------------------------------------------

struct LayoutCase {
    // Expected geometry in pixels for one screen size. Rows are placed by a top and a step, so row
    // r lies at top + r * step; the chooser modes have a pair of their own because they use the
    // room the missing buttons leave.
    int32_t w, h;
    int32_t rowH, captionW, valueX, valueW;
    int32_t top, step;              // modes 0 and 1
    int32_t chooserTop, chooserStep;  // modes 2 and 3
    int32_t navX, navY, navW, navH;
    int32_t resetX, resetW;
};

// Takes the size from the parameter, which gtest makes available before SetUp runs. Otherwise it
// is the same fixture, with the town card built again for this suite.
class LocationFormLayoutTest : public LocationFormTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
    void SetUp() override { SetUpAt(GetParam().w, GetParam().h); }
};

TEST_P(LocationFormLayoutTest, RowsAndButtonsOfEachMode) {
    const LayoutCase c = GetParam();
    int32_t w13 = 0, h13 = 0;
    GetImageSize(gMenuImageSet, 13, w13, h13);
    // The three bottom buttons share what image 13 and 4 pixels of gaps leave, rounded down. Were
    // that image 46 wide on the 800 screen, each would be (800 - 46 - 4) / 3 = 250 wide, at x 1,
    // 252 and 503.
    const int32_t each = (c.w - w13 - 4) / 3;
    for (int32_t mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        LocationFormScreen* form = Make(mode);
        const bool chooser = mode != 1;
        for (int r = 0; r < LocationFormScreen::kRows; ++r) {
            const ImageButton* caption = form->captionButton(r);
            const ImageButton* value = form->valueButton(r);
            // On the 800 screen the name row, r = 3, lies at 25 + 3 * 62 = 211 in mode 1 and at 51
            // + 3 * 75 = 276 in modes 2 and 3.
            const int32_t y = (chooser ? c.chooserTop : c.top) + r * (chooser ? c.chooserStep : c.step);
            EXPECT_EQ(caption->x(), 8);
            EXPECT_EQ(caption->y(), y) << r;
            EXPECT_EQ(caption->width(), c.captionW);
            EXPECT_EQ(caption->height(), c.rowH);
            EXPECT_EQ(value->x(), c.valueX);
            EXPECT_EQ(value->y(), y) << r;
            EXPECT_EQ(value->width(), c.valueW);
        }
        EXPECT_EQ(form->captionText(0), 177);
        EXPECT_EQ(U8(form->captionButton(1)->text()), "City");
        EXPECT_EQ(U8(form->captionButton(2)->text()), "Place");
        EXPECT_EQ(U8(form->captionButton(3)->text()), "Name");
        for (int i = 0; i < 2; ++i) {
            const ImageButton* reset = form->resetButton(i);
            ASSERT_NE(reset, nullptr);
            // The reset button is a child of the value button it clears, with index 0 on the city
            // row and index 1 on the place row. Counted from that parent it ends 5 pixels before
            // the right edge at each size, for example 470 + 50 = 520 of 525.
            EXPECT_EQ(reset->parent(), form->valueButton(i + 1));
            EXPECT_EQ(reset->x(), c.resetX);
            EXPECT_EQ(reset->width(), c.resetW);
            EXPECT_EQ(reset->height(), c.rowH - 6);
            EXPECT_EQ(U8(reset->text()), "X");
        }
        if (chooser) {
            // Modes 2 and 3 choose a place for an opener instead of starting a route, so these
            // buttons are not made at all, and the accessors answer null.
            EXPECT_EQ(form->navigateButton(), nullptr);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(form->bottomButton(i), nullptr);
        } else {
            const ImageButton* nav = form->navigateButton();
            ASSERT_NE(nav, nullptr);
            EXPECT_EQ(nav->x(), c.navX);
            EXPECT_EQ(nav->y(), c.navY);
            EXPECT_EQ(nav->width(), c.navW);
            EXPECT_EQ(nav->height(), c.navH);
            EXPECT_EQ(U8(nav->text()), "Go");
            // Nothing is named on a fresh form, so neither this button nor the three at the bottom
            // can be pressed yet.
            EXPECT_FALSE(nav->enabled());
            const char* captions[3] = {"Map", "Options", "Details"};
            for (int i = 0; i < 3; ++i) {
                const ImageButton* b = form->bottomButton(i);
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(b->x(), 1 + i * (each + 1));
                EXPECT_EQ(b->width(), each);
                EXPECT_EQ(b->y() + b->height(), c.h);
                EXPECT_EQ(U8(b->text()), captions[i]);
                EXPECT_FALSE(b->enabled());
            }
        }
        Close(form);
    }
}

// The figures hang together, which helps when one has to change. The value column starts 4 pixels
// after the caption (8 + 255 + 4 = 267) and ends 8 before the screen edge (267 + 525 = 792). Steps
// in mode 1 are the row height plus 5, and the navigate button is centred: 265 + 270 + 265 = 800.
INSTANTIATE_TEST_SUITE_P(
    Screens, LocationFormLayoutTest,
    ::testing::Values(LayoutCase{800, 480, 57, 255, 267, 525, 25, 62, 51, 75, 265, 300, 270, 57, 470, 50},
                      LayoutCase{480, 272, 34, 150, 162, 310, 15, 39, 30, 50, 160, 184, 160, 34, 275, 30},
                      LayoutCase{320, 240, 34, 105, 117, 195, 10, 39, 20, 45, 80, 163, 160, 34, 160, 30}));

TEST_F(LocationFormTest, TheVehicleModeNamesTheNavigateButton) {
    // Set before the form is made, because the caption is looked at as the form first shows it.
    state_.vehicleProfileSwitch = 1;
    LocationFormScreen* form = Make(1);
    EXPECT_EQ(U8(form->navigateButton()->text()), "Go (truck)");
}

// ---- Area mode ------------------------------------------------------------------------

TEST_F(LocationFormTest, AreaModeCaptionsTheRegionRowAndListsFlags) {
    for (uint8_t areaMode : {0, 1}) {
        SCOPED_TRACE(areaMode);
        AddressCardOptions options;
        options.areaMode = areaMode;
        address_ = std::make_unique<AddressCard>(options);
        ASSERT_EQ(address_->Open(), 0);
        // Moves the services from the town to the address card before the form is built, so that
        // the form takes its area mode and region name from this card.
        UseMap(&address_->db());
        LocationFormScreen* form = Make(1);
        EXPECT_EQ(form->areaMode(), areaMode != 0);
        EXPECT_EQ(form->captionText(0), areaMode != 0 ? 183 : 177);
        EXPECT_EQ(U8(form->captionButton(0)->text()), areaMode != 0 ? "Area" : "Region");
        EXPECT_EQ(U8(form->RowValue(0)), "Ruritania");
        form->OnRegionClicked();
        Pump();
        EXPECT_FALSE(form->IsShown());
        if (areaMode != 0) {
            EXPECT_NE(Top<RegionFlagListPage>(), nullptr);
        } else {
            EXPECT_NE(Top<RegionListPage>(), nullptr);
        }
        while (GetPageCount() > 0) PopPage();
        // The pages must be closed and their messages handled before the card they read from is
        // freed.
        Pump();
        address_.reset();
    }
}

// ---- Rows -----------------------------------------------------------------------------

TEST_F(LocationFormTest, EachStepRefreshesItsRowAndReports) {
    LocationFormScreen* form = Make(1);
    // The first report comes from opening the form, as step 0. The region is already filled, the
    // city and place rows show their placeholder texts, and a form without a name writes a dash
    // for either coordinate.
    EXPECT_EQ(LastLine("location "),
              "location step=0 region=\"" + U8(form->RowValue(0)) +
                  "\" city=\"No city\" place=\"No place\" name=\"\" lat=- lon=-");
    EXPECT_FALSE(form->RowValue(0).empty());

    // Region: a step page closed by its button changes nothing.
    form->OnRegionClicked();
    Pump();
    ASSERT_NE(Top<RegionListPage>(), nullptr);
    // Counting the report lines shows whether a row was refreshed at all, which comparing the last
    // line would miss if a refresh wrote the same text again.
    const size_t before = Lines("location ").size();
    GetTopPage()->closedByUser = true;
    GetTopPage()->Destroy();
    Pump();
    EXPECT_TRUE(form->IsShown());
    EXPECT_EQ(Lines("location ").size(), before);
    form->OnRegionClicked();
    Pump();
    Choose(u"", 0);
    EXPECT_TRUE(form->IsShown());
    EXPECT_TRUE(LastLine("location ").starts_with("location step=1 ")) << LastLine("location ");

    form->OnCityClicked();
    Pump();
    Choose(u"Lindenau", 0);
    EXPECT_EQ(U8(form->RowValue(1)), "Lindenau");
    EXPECT_TRUE(LastLine("location ").starts_with("location step=2 ")) << LastLine("location ");

    form->OnPlaceClicked();
    Pump();
    ASSERT_NE(Top<PlaceListPage>(), nullptr);
    Choose(u"", 0);
    // 0xFFFF is the key for no category, so the search now has a filter that the place reset takes
    // off again.
    EXPECT_NE(form->engine()->categoryKey(), 0xFFFF);
    EXPECT_NE(U8(form->RowValue(2)), "No place");
    EXPECT_TRUE(LastLine("location ").starts_with("location step=3 ")) << LastLine("location ");

    // The place reset lets every kind of feature be named.
    form->OnResetClicked(1);
    EXPECT_EQ(U8(form->RowValue(2)), "No place");
    EXPECT_EQ(form->engine()->categoryKey(), 0xFFFF);

    // Without a chosen name step 4 leaves the row and the endings as they are.
    form->RefreshField(4);
    EXPECT_TRUE(form->RowValue(3).empty());
    EXPECT_FALSE(form->navigateButton()->enabled());

    // The city reset: the inn is named in the whole region.
    form->OnResetClicked(0);
    // Reset 0 belongs to the city row and reset 1 to the place row, one less than their row
    // numbers. The engine's city goes back to -1, its value for no city, so a name is searched
    // without that limit.
    EXPECT_EQ(U8(form->RowValue(1)), "No city");
    EXPECT_EQ(form->engine()->cityId(), -1);

    ChooseInn(form);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(form->bottomButton(i)->enabled()) << i;
    EXPECT_TRUE(form->navigateButton()->enabled());
    const std::string line = LastLine("location ");
    EXPECT_TRUE(line.starts_with("location step=4 ")) << line;
    EXPECT_NE(line.find(" name=\"Ratskeller\" "), std::string::npos) << line;
    double lat = 0, lon = 0;
    // Parses from the " lat=" part on and expects both numbers, so a dash in either place fails
    // here.
    ASSERT_EQ(std::sscanf(line.c_str() + line.find(" lat="), " lat=%lf lon=%lf", &lat, &lon), 2) << line;
    // The point comes from the map and need not equal the surveyed value. A tolerance of 5e-4
    // degrees is about 56 m north to south and, at this latitude, about 37 m east to west.
    EXPECT_NEAR(lat, kInnLat, 5e-4);
    EXPECT_NEAR(lon, kInnLon, 5e-4);

    // A new city empties the name and turns the endings off again.
    form->OnCityClicked();
    Pump();
    Choose(u"Lindenau", 0);
    // A name belongs to the city it was searched in, so an earlier step empties the later row. The
    // buttons must follow, or they would act on a feature the form no longer shows.
    EXPECT_TRUE(form->RowValue(3).empty());
    EXPECT_FALSE(form->navigateButton()->enabled());
    EXPECT_FALSE(form->bottomButton(0)->enabled());
    EXPECT_TRUE(LastLine("location ").ends_with(" name=\"\" lat=- lon=-")) << LastLine("location ");
}

TEST_F(LocationFormTest, TheNextFormStartsFromTheLastSearch) {
    LocationFormScreen* form = Make(1);
    form->OnCityClicked();
    Pump();
    Choose(u"Lindenau", 0);
    form->OnPlaceClicked();
    Pump();
    Choose(u"", 0);
    const std::string place = U8(form->RowValue(2));
    Close(form);

    // The first form is closed, but the engine and the recent searches belong to the fixture and
    // live on, so the new form can pick the city and place up from them. The city is compared by
    // its beginning only, which allows for text after the name.
    LocationFormScreen* next = Make(1);
    EXPECT_TRUE(U8(next->RowValue(1)).starts_with("Lindenau")) << U8(next->RowValue(1));
    EXPECT_EQ(U8(next->RowValue(2)), place);
    EXPECT_TRUE(LastLine("location ").starts_with("location step=0 ")) << LastLine("location ");
}

// Every row's buttons open its step page, and the opener's binding is on
// each of them: "fav_selected" throughout in mode 2; in mode 3 the name
// page hands the point on under "pos_selected".
struct Fired {
    // What the opener's callback received, one entry per event.
    std::vector<std::string> events;
};
// Matches the callback type of the binding. The user pointer must be a Fired, and the entry joins
// name and extra value, so "fav_selected" with 7 becomes "fav_selected:7".
void NoteFired(void* user, const char* name, void*, intptr_t extra) {
    static_cast<Fired*>(user)->events.push_back(std::string(name) + ":" + std::to_string(extra));
}

TEST_F(LocationFormTest, RowsOpenTheirStepPagesWithTheOpenersBinding) {
    struct Case {
        int32_t mode;
        const char* nameEvent;
    };
    for (const Case& c : {Case{2, "fav_selected"}, Case{3, "pos_selected"}}) {
        SCOPED_TRACE(c.mode);
        // Declared before the form and closed over by its binding as a plain pointer, so it has to
        // outlive the form; the Close at the end of the pass sees to that.
        Fired fired;
        auto* form = new LocationFormScreen(nullptr, c.mode, 1, 0, &fired, &NoteFired, 7);
        form->Show();
        Pump();
        for (int row = 0; row < LocationFormScreen::kRows; ++row) {
            for (ImageButton* b : {form->captionButton(row), form->valueButton(row)}) {
                SCOPED_TRACE(row);
                // Emptied for every button because the whole vector is compared below: the event
                // must arrive once, with the extra value intact, and with nothing beside it.
                fired.events.clear();
                b->FireEvent("clicked", nullptr);
                Pump();
                EXPECT_FALSE(form->IsShown());
                Page* step = GetTopPage();
                const bool right = row == 0   ? dynamic_cast<RegionListPage*>(step) != nullptr
                                   : row == 1 ? dynamic_cast<CityListPage*>(step) != nullptr
                                   : row == 2 ? dynamic_cast<PlaceListPage*>(step) != nullptr
                                              : dynamic_cast<PoiSearchResultsPage*>(step) != nullptr;
                EXPECT_TRUE(right);
                const char* event = row == 3 ? c.nameEvent : "fav_selected";
                step->FireEvent(event, nullptr);
                EXPECT_EQ(fired.events, std::vector<std::string>{std::string(event) + ":7"});
                // Marks the page as dismissed rather than answered, so the form returns without
                // taking a choice from it and the next button starts from the same state.
                step->closedByUser = true;
                step->Destroy();
                Pump();
                EXPECT_TRUE(form->IsShown());
            }
        }
        Close(form);
    }
}

// ---- The request ----------------------------------------------------------------------

TEST_F(LocationFormTest, TheRequestFollowsTheLinkDirectionsAndTheOptions) {
    LocationFormScreen* form = Make(1);
    const LinkRef start = TownLink(0);
    // The same link as start, since TownLink returns its first match. The request may begin and
    // end on one link, and the cases below differ in the destination and the vias only.
    const LinkRef twoWay = TownLink(0);
    const LinkRef forward = TownLink(kDirStartToEnd);
    // A column 500 tiles away lies off the town card, so its one-way word cannot be read and the
    // request cannot be built.
    const LinkRef missing{static_cast<int16_t>(start.column + 500), start.row, 0};
    // The direction sits in the same word as the link number, so it is added with an or. Two
    // places exist, but startCount is 1, and the first alone may reach the request.
    form->startLinks = {LinkRef{start.column, start.row, static_cast<uint16_t>(start.word | kDirStartToEnd)}, {}};
    form->startWeights = {50, 50};
    form->startCount = 1;
    form->destPointClass = 37;
    form->optionA = 1;
    form->optionB = 1;
    form->optionC = 0;
    state_.clockSetFromGps = 1;

    // One row per request: the links put in, the candidate words expected at the destination, and
    // whether a request comes out at all.
    struct Case {
        const char* what;
        LinkRef dest;
        std::vector<LinkRef> vias;
        uint8_t timeRestricted;
        std::vector<uint16_t> destWords;
        size_t viaCandidates;  // the via waypoint's (0: none)
        bool built;
    };
    // A one-way link gives a single candidate, in the direction that may be driven. A two-way link
    // gives two, start to end first and end to start second, so the order of destWords matters.
    const uint16_t fwd = static_cast<uint16_t>(forward.word | kDirStartToEnd);
    const Case cases[] = {
        {"two-way", twoWay, {}, 0,
         {static_cast<uint16_t>(twoWay.word | kDirStartToEnd), static_cast<uint16_t>(twoWay.word | kDirEndToStart)}, 0,
         true},
        {"one-way", forward, {}, 1, {fwd}, 0, true},
        {"via two-way", forward, {twoWay}, 0, {fwd}, 2, true},
        {"via one-way", forward, {forward}, 0, {fwd}, 1, true},
        {"via tile missing", forward, {missing}, 0, {}, 0, false},
        {"destination tile missing", missing, {}, 0, {}, 0, false},
    };
    const MapHeader* header = GetMapHeader(&town_->db);
    ASSERT_NE(header, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->destLink = c.dest;
        form->viaFlag = c.vias.empty() ? 0 : 1;
        form->viaLinks = c.vias;
        RouteQuestionState q;
        q.timeRestricted = c.timeRestricted;
        q.avoidMask = 0x4000;
        // The smart pointer takes over the request that is returned, so each pass frees its own.
        RouteRequestPtr rq(form->BuildRouteRequest(q));
        ASSERT_EQ(rq != nullptr, c.built);
        if (!rq) continue;
        // Start, destination and, between them, the via if there is one.
        ASSERT_EQ(rq->waypointCount(), c.viaCandidates != 0 ? 3 : 2);
        EXPECT_EQ(rq->waypoints.front().candidates.size(), 1u);
        // Each kind of waypoint has its own value: the start the 50 set in startWeights, a via
        // 100, and the destination the 37 set as destPointClass.
        EXPECT_EQ(rq->waypoints.front().values[0], 50);
        const Waypoint& dest = rq->waypoints.back();
        ASSERT_EQ(dest.candidates.size(), c.destWords.size());
        for (size_t i = 0; i < c.destWords.size(); ++i) {
            EXPECT_EQ(dest.candidates[i].word, c.destWords[i]) << i;
            EXPECT_EQ(dest.values[i], 37) << i;
        }
        if (c.viaCandidates != 0) {
            EXPECT_EQ(rq->waypoints[1].candidates.size(), c.viaCandidates);
            EXPECT_EQ(rq->waypoints[1].values[0], 100);
        }
        // No vehicle mode: the empty profile, named for the map's vehicles.
        EXPECT_EQ(rq->vehicleProfile.classCode, kNoVehicleClass);
        EXPECT_EQ(rq->vehicleProfile.format, header->mapType());
        // The form's options arrive in the request as they were set, two at 1 and one at 0, and
        // the avoid mask of the question state passes through unchanged.
        EXPECT_EQ(rq->routeType, 1);
        EXPECT_EQ(rq->flaggedLinkPenalty, 1);
        EXPECT_EQ(rq->classBit0Penalty, 0);
        EXPECT_EQ(rq->refusedFerryBits, 0x4000);
        // The departure time only for a time-restricted calculation on a GPS clock.
        EXPECT_EQ(rq->departureTime != 0, c.timeRestricted == 1);
        EXPECT_EQ(rq->useTimeRestrictions, c.timeRestricted);
    }
    // Without a start candidate there is nothing to calculate from, so the builder answers null,
    // as it does for a missing tile.
    form->startCount = 0;
    EXPECT_EQ(form->BuildRouteRequest(RouteQuestionState{}), nullptr);
}

TEST_F(LocationFormTest, AViaThatCannotBeBuiltGivesMessageSix) {
    LocationFormScreen* form = Make(1);
    ChooseInn(form);
    form->viaFlag = 1;
    // The via lies on a tile the card does not have, so the builder answers null. The start then
    // has to end in a message, with nothing sent to the worker, instead of hanging on an answer
    // that never comes.
    form->viaLinks = {LinkRef{static_cast<int16_t>(TownLink(0).column + 500), 0, 0}};
    form->OnNavigateClicked();
    Pump();
    EXPECT_TRUE(worker_.requests.empty());
    EXPECT_EQ(TopMessage(), 6);
    CloseTopBox(true);
    EXPECT_TRUE(form->IsShown());
}

TEST_F(LocationFormTest, VehicleModeWithoutTheGuideFeatureAvoidsFlaggedRoads) {
    state_.vehicleProfileSwitch = 1;
    for (uint8_t qumar : {0, 1}) {
        SCOPED_TRACE(qumar);
        // With the truck feature off, the start goes straight to the calculation even in vehicle
        // mode. The edition flag alone decides the expected value: 1 without it, 0 with it.
        gAppRecord.features.truck = 0;
        gAppRecord.features.editionQumar = qumar;
        LocationFormScreen* form = Make(1);
        ChooseInn(form);
        form->OnNavigateClicked();
        Pump();
        ASSERT_FALSE(worker_.requests.empty());
        EXPECT_EQ(worker_.requests.back()->junctionKind1Allowed, qumar == 0 ? 1 : 0);
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

// ---- The route start through the form -------------------------------------------------

TEST_F(LocationFormTest, AvoidanceChoicesAddUpAndTheConfirmationGetsTheFeature) {
    LocationFormScreen* form = Make(1);
    ChooseInn(form);
    form->OnNavigateClicked();
    Pump();
    ASSERT_EQ(worker_.requests.size(), 1u);
    EXPECT_FALSE(form->IsShown());
    // The worker is told which window gets the result; Answer posts to that same id.
    EXPECT_EQ(worker_.resultWindow, form->windowId());
    EXPECT_EQ(worker_.requests[0]->refusedFerryBits, 0);

    // The status is good, but the route reports something avoidable, so the form asks before it
    // accepts the route. Answer 0 starts a new calculation that refuses it.
    Answer(form, 0, 0, ChoiceBoxPage::kFirst);
    auto* choice = Top<ChoiceBoxPage>();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->choiceStyle, ChoiceBoxPage::kFirst);
    choice->OnAnswer(0);
    Pump();
    ASSERT_EQ(worker_.requests.size(), 2u);
    EXPECT_EQ(worker_.requests[1]->refusedFerryBits, 0x4000);

    Answer(form, 0, 0, ChoiceBoxPage::kSecond);
    choice = Top<ChoiceBoxPage>();
    ASSERT_NE(choice, nullptr);
    choice->OnAnswer(0);
    Pump();
    ASSERT_EQ(worker_.requests.size(), 3u);
    // The second choice is added to the first: 0x4000 | 0x8000 = 0xC000. Losing the earlier bit
    // would bring back the kind the user has already turned down.
    EXPECT_EQ(worker_.requests[2]->refusedFerryBits, 0xC000);

    // Nothing left to ask about: this route is installed, though not started, and the confirmation
    // opens. The two routes before it were never installed, hence a count of 1.
    Answer(form, 0, 0, 0);
    EXPECT_EQ(engine_.installs, 1);
    EXPECT_FALSE(engine_.startedOnInstall);
    ASSERT_EQ(confirmArgs_.size(), 1u);
    const DestConfirmArgs& args = confirmArgs_[0];
    EXPECT_EQ(args.destFlag, 1);
    EXPECT_EQ(args.remember, 1);
    EXPECT_EQ(args.roadNameId, form->destNameId);
    search::FeatureRecord record;
    MapPoint point;
    // Reads the feature again to compare: the confirmation must get the position of the chosen
    // feature, and the request's destination must be the link that feature lies on.
    ASSERT_TRUE(form->ReadFeature(&record, &point));
    EXPECT_EQ(args.destPosition.x, point.x);
    EXPECT_EQ(args.destPosition.y, point.y);
    EXPECT_EQ(form->destLink.word, record.link);

    // The confirmation closed: the avoidances go, the form is back.
    GetTopPage()->Destroy();
    Pump();
    EXPECT_TRUE(form->IsShown());
    EXPECT_EQ(form->flow()->state().avoidMask, 0);
}

TEST_F(LocationFormTest, TheFlaggedQuestionIsAskedOncePerForm) {
    LocationFormScreen* form = Make(1);
    ChooseInn(form);
    form->OnNavigateClicked();
    Pump();
    Answer(form, 0, 1, 0);
    EXPECT_EQ(TopMessage(), 55);
    CloseTopBox(false);  // no: the route stands
    ASSERT_EQ(confirmArgs_.size(), 1u);
    GetTopPage()->Destroy();
    Pump();
    // The answer is remembered beyond the confirmation, so the second start, with the same flagged
    // route, goes straight to its confirmation.
    EXPECT_EQ(form->flow()->state().avoidAsked, 1);

    // The restriction question belongs to one start: a closed page clears it.
    form->flow()->state().restrictionAsked = 1;
    form->OnNavigateClicked();
    Pump();
    Answer(form, 0, 1, 0);
    EXPECT_NE(TopMessage(), 55);
    ASSERT_EQ(confirmArgs_.size(), 2u);
    GetTopPage()->Destroy();
    Pump();
    EXPECT_EQ(form->flow()->state().restrictionAsked, 0);
    EXPECT_EQ(form->flow()->state().avoidAsked, 1);
    // Two starts and two calculations: the answer no led to no recalculation.
    EXPECT_EQ(worker_.requests.size(), 2u);
}

TEST_F(LocationFormTest, ACancelledCalculationGivesMessageSevenWhateverTheFlags) {
    LocationFormScreen* form = Make(1);
    ChooseInn(form);
    for (uint8_t avoid : {0, 1}) {
        SCOPED_TRACE(avoid);
        form->OnNavigateClicked();
        // Planted after the click, while the calculation is in hand. This way the clearing checked
        // below is also seen on flags that were really set, not just on ones that were zero all
        // along.
        form->flow()->state().avoidFlag = avoid;
        form->flow()->state().avoidMask = avoid != 0 ? 0x8000 : 0;
        Pump();
        Answer(form, kRouteCancelled, 0, 0);
        EXPECT_EQ(TopMessage(), 7);
        CloseTopBox(true);
        EXPECT_TRUE(form->IsShown());
        EXPECT_EQ(form->flow()->state().avoidFlag, 0);
        EXPECT_EQ(form->flow()->state().avoidMask, 0);
    }
    // A cancelled answer carries a route object too, but it must never be installed.
    EXPECT_EQ(engine_.installs, 0);
}

TEST_F(LocationFormTest, TruckModeSettlesTheProfileBeforeTheStart) {
    gAppRecord.features.truck = 1;
    gAppRecord.features.editionQumar = 1;
    state_.vehicleProfileSwitch = 1;
    settings_.AddProfile(VehicleProfile{});
    std::vector<std::string> opened;
    // The fake only notes its target. It refers to a local of the test, so it is usable while the
    // test body runs; TearDown removes it with the other makers.
    SetPageMakerFor("VehicleSummaryPage", [&opened](const PageRequest& request) -> Page* {
        opened.push_back(request.target);
        return new Page(nullptr, true, true);
    });
    LocationFormScreen* form = Make(1);
    ChooseInn(form);
    // The order of the passes counts, because requests add up: after the dismissed page there are
    // still none, and after the accepted one there is the first. The form then stays hidden, as
    // its calculation is running.
    for (bool byButton : {true, false}) {
        SCOPED_TRACE(byButton);
        form->OnNavigateClicked();
        Pump();
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back(), "VehicleSummaryPage");
        EXPECT_FALSE(form->IsShown());
        GetTopPage()->closedByUser = byButton;
        GetTopPage()->Destroy();
        Pump();
        // Closed by its button: the form is back and nothing is calculated.
        EXPECT_EQ(worker_.requests.size(), byButton ? 0u : 1u);
        EXPECT_EQ(form->IsShown(), byButton);
    }
}

TEST_F(LocationFormTest, NoVehiclePositionGivesMessageFive) {
    // Replaces the fixture's source by one that has no fix. The start must stop before a request
    // is built, since it would have no start link.
    SetVehiclePositionSource([](VehiclePosition*) { return false; });
    LocationFormScreen* form = Make(1);
    ChooseInn(form);
    form->OnNavigateClicked();
    Pump();
    EXPECT_EQ(TopMessage(), 5);
    EXPECT_TRUE(worker_.requests.empty());
    CloseTopBox(true);
    EXPECT_TRUE(form->IsShown());
}

// ---- Map, details and options ---------------------------------------------------------

TEST_F(LocationFormTest, TheMapOpensInTheBrowseModeOfTheFormsMode) {
    struct Case {
        int32_t mode;
        uint8_t selection;
        int32_t browse;
    };
    // Modes 0 and 1 open the map the same way; the selection flag is tried in mode 3, where it
    // separates 7 from 5.
    for (const Case& c : {Case{0, 0, 4}, Case{1, 0, 4}, Case{2, 0, 3}, Case{3, 1, 7}, Case{3, 0, 5}}) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.selection));
        LocationFormScreen* form = Make(c.mode, 0, c.selection);
        // Nothing chosen: nothing opens.
        form->OpenMapBrowse();
        EXPECT_TRUE(form->IsShown());
        SelectFirstName(form);
        // The factory counts over all the cases, so the map is recognised by an increase of one
        // rather than by a fixed number.
        const int opened = factory_.opened;
        form->OpenMapBrowse();
        Pump();
        ASSERT_EQ(factory_.opened, opened + 1);
        EXPECT_FALSE(form->IsShown());
        EXPECT_EQ(factory_.lastArgs.pickKind, c.browse);
        EXPECT_EQ(factory_.lastArgs.scale, 10000u);
        search::FeatureRecord record;
        MapPoint point;
        ASSERT_TRUE(form->ReadFeature(&record, &point));
        EXPECT_EQ(factory_.lastArgs.centre.x, point.x);
        EXPECT_EQ(factory_.lastArgs.centre.y, point.y);
        GetTopPage()->Destroy();
        Pump();
        EXPECT_TRUE(form->IsShown());
        Close(form);
    }
}

TEST_F(LocationFormTest, DetailsShowTheFeatureOnThePositionPage) {
    LocationFormScreen* form = Make(1);
    ChooseInn(form);
    form->OpenDetails();
    Pump();
    auto* page = Top<PositionPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(form->IsShown());
    ASSERT_NE(page->titleLabel, nullptr);
    // The title is the name of the chosen feature, and the form keeps the road side from the same
    // record that gave the position.
    EXPECT_EQ(U8(page->titleLabel->text()), "Ratskeller");
    search::FeatureRecord record;
    MapPoint point;
    ASSERT_TRUE(form->ReadFeature(&record, &point));
    EXPECT_EQ(form->roadSide, record.side);
    EXPECT_EQ(page->point.x, point.x);
    page->Destroy();
    Pump();
    EXPECT_TRUE(form->IsShown());
}

TEST_F(LocationFormTest, TheOptionsPageAnswerSetsTheStartCandidates) {
    std::vector<RouteOptionsRequest> seen;
    // Keeps a copy of each request as it was when the page opened. The copy still holds the
    // pointer to the result the form reads, which lets the test write the answer the real page
    // would give.
    SetPageMakerFor("RouteOptionsPage", [&seen](const PageRequest& request) -> Page* {
        const auto* data = std::any_cast<RouteOptionsRequest>(&request.data);
        if (data == nullptr) return nullptr;
        seen.push_back(*data);
        return new Page(nullptr, true, true);
    });
    LocationFormScreen* form = Make(1);
    form->viaFlag = 1;
    form->viaLinks = {TownLink(0)};
    const LinkRef twoWay = TownLink(0);
    const LinkRef forward = TownLink(kDirStartToEnd);
    const LinkRef missing{static_cast<int16_t>(twoWay.column + 500), twoWay.row, 3};

    struct Case {
        const char* what;
        int32_t status;
        bool withStart;
        LinkRef start;
        std::vector<uint16_t> words;  // the start candidates after
        uint8_t known;
    };
    // The cases run on one form and build on each other. The third gives no start and expects the
    // two candidates left by the second, and the last must clear the single one left by the
    // fourth. Reordering them changes what is expected.
    const Case cases[] = {
        {"not confirmed", -1, true, twoWay, {}, 0},
        {"two-way start", 0, true, twoWay,
         {static_cast<uint16_t>(twoWay.word | kDirStartToEnd), static_cast<uint16_t>(twoWay.word | kDirEndToStart)}, 1},
        {"no start keeps the last", 0, false, twoWay,
         {static_cast<uint16_t>(twoWay.word | kDirStartToEnd), static_cast<uint16_t>(twoWay.word | kDirEndToStart)}, 1},
        {"one-way start", 0, true, forward, {static_cast<uint16_t>(forward.word | kDirStartToEnd)}, 1},
        {"start tile missing", 0, true, missing, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the page opens, because a confirmed answer empties the list: the first two
        // openings hand over one via, the later ones none.
        const size_t vias = form->viaLinks.size();
        form->OnOptionsClicked();
        Pump();
        ASSERT_FALSE(seen.empty());
        ASSERT_NE(seen.back().result, nullptr);
        EXPECT_EQ(seen.back().viaLinks.size(), vias);
        EXPECT_FALSE(form->IsShown());
        // Filled in before the page is destroyed, since the form reads the result when the page
        // closes.
        RouteOptionsResult& result = *seen.back().result;
        result.status = c.status;
        result.optionA = 1;
        result.viaFlag = 0;
        result.viaLinks.clear();
        result.startFlag = c.withStart ? 1 : 0;
        result.start = c.start;
        GetTopPage()->Destroy();
        Pump();
        EXPECT_TRUE(form->IsShown());
        // A start on a missing tile is not kept: the flag and the count both drop to 0, although
        // the page itself was confirmed.
        EXPECT_EQ(form->startKnown, c.known);
        ASSERT_EQ(form->startCount, static_cast<int32_t>(c.words.size()));
        for (size_t i = 0; i < c.words.size(); ++i) {
            EXPECT_EQ(form->startLinks[i].word, c.words[i]) << i;
            EXPECT_EQ(form->startWeights[i], 50);
        }
        // Unconfirmed, the form's options and via stay as they were.
        EXPECT_EQ(form->optionA, c.status == 0 ? 1 : 0);
        EXPECT_EQ(form->viaFlag, c.status == 0 ? 0 : 1);
        EXPECT_TRUE(LastLine("options ").starts_with("options result=" + std::to_string(c.status) + " "))
            << LastLine("options ");
    }
    // The start prints as a dash here because the last case ended without a known one.
    EXPECT_EQ(LastLine("options "), "options result=0 a=1 b=0 c=0 d=0 via=0 start=-");
    // The page's argument values come from the form.
    EXPECT_EQ(seen.back().optionA, 1);
    // The request was copied at the last opening, when the one-way start of the case before was
    // still known; the missing tile came with the answer to it.
    EXPECT_EQ(seen.back().startFlag, 1);
}

// ---- Registry -------------------------------------------------------------------------

void NoteChosen(void*, const char*, void*, intptr_t) {}

TEST_F(LocationFormTest, TheRegistryMakesTheFormOfTheMode) {
    RegisterLocationFormScreen();
    int receiver = 0;
    PageRequest request;
    request.target = "LocationFormScreen";
    // Mode, kind and selection in that order, with argCount saying how many are meant. The opener
    // travels separately, as a ResultBinding in the payload.
    request.args = {3, 0, 1};
    request.argCount = 3;
    request.data = ResultBinding{&receiver, &NoteChosen, 9};
    auto* form = dynamic_cast<LocationFormScreen*>(MakePage(request));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->mode(), 3);
    EXPECT_EQ(form->selectionFlag(), 1);
    EXPECT_EQ(form->opener().user, &receiver);
    EXPECT_EQ(form->opener().extra, 9);
    EXPECT_EQ(form->navigateButton(), nullptr);
    Close(form);
    request.args = {4};
    request.argCount = 1;
    // The maker does not know mode 4 and answers with no page, so a caller has to check for null.
    EXPECT_EQ(MakePage(request), nullptr);
}

}  // namespace locationform
}  // namespace
}  // namespace nav::test
