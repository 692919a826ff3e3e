// The nearby point list on the nearby card, with the engine's real search
// and address worker answering through the window manager's queue: the
// radius of each choice and unit, a kind without a search, the rows with
// their distance labels and the address pages (applied, or only freed),
// the address worker held while a row's page is in front and let go when
// the list shows again, and the guide rows' detail pages reached through
// the page registry.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "nav/screens/destination/guide_detail_request.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/destination/nearby_poi_list_page.h"
#include "nav/screens/destination/poi_results_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/workers/nearby_walk.h"
#include "nav/search/workers/search_worker.h"
#include "nav/test/data_path.h"
#include "nav/test/nearby_card.h"
#include "nav/test/osm_text_card.h"
#include "nav/text/text.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/userdata/settings.h"
#include "page_test_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace nearbylist {

// The real engine, counting the calls the page makes. The card's table is
// of feature type 0, which no guide filter passes: the guide search lists
// every point, and the guide records are made up from the chosen row.
class CountingEngine final : public search::SearchEngine {
public:
    using SearchEngine::SearchEngine;
    // Notes what the page asked for and passes every argument on unchanged, so the rows still come
    // from the real search. Only this search records radius and unit, so a test that checks them
    // must open a kind that lands here, such as kind 0.
    int SearchNearby(int source, int32_t rowIcon, int capacity, int radius, bool miles, MapPoint centre,
                     search::CentreTile tile, const char16_t* text, int length, uint32_t target,
                     uint32_t type) override {
        ++searches;
        lastRadius = radius;
        lastMiles = miles;
        return SearchEngine::SearchNearby(source, rowIcon, capacity, radius, miles, centre, tile, text, length,
                                          target, type);
    }
    // Keeps the filter the page built for the test to inspect, but searches with an empty one:
    // with the real filter no point of the card would pass and the list would have no rows. Radius
    // and unit are not recorded here.
    void SearchCategoryNearby(int capacity, int radius, bool miles, MapPoint centre, search::CentreTile tile,
                              const search::AttributeFilter& filter, const char16_t* text, int length,
                              uint32_t target, uint32_t type) override {
        ++searches;
        lastFilter = filter;
        SearchEngine::SearchCategoryNearby(capacity, radius, miles, centre, tile, search::AttributeFilter{}, text,
                                           length, target, type);
    }
    // Fills the summary from the position of the chosen row, so a row has to be selected first;
    // without a position it returns -1 and leaves the outputs alone. The byte 0x5A is a marker
    // that the guide test finds again as Word(0) of the detail request.
    int GetNearbyPoiInfo1(search::ShortFeatureRecord* summary, search::Type2Detail*, uint8_t* fields) override {
        search::FeatureRecord record;
        if (GetNearbyPosition(&record) < 0) return -1;
        summary->tileX = record.tileX;
        summary->tileY = record.tileY;
        summary->pointX = record.pointX;
        summary->pointY = record.pointY;
        summary->nameLength = record.nameLength;
        summary->name = record.name;
        fields[0] = 0x5A;
        return 0;
    }
    // The name and category variants share one counter for resumes and one for holds, so a test
    // can count them without knowing which search filled the list.
    int ResumeNameAddresses(int source) override {
        ++resumes;
        return SearchEngine::ResumeNameAddresses(source);
    }
    int HoldNameAddresses(int source) override {
        ++holds;
        return SearchEngine::HoldNameAddresses(source);
    }
    int ResumeCategoryAddresses() override {
        ++resumes;
        return SearchEngine::ResumeCategoryAddresses();
    }
    int HoldCategoryAddresses() override {
        ++holds;
        return SearchEngine::HoldCategoryAddresses();
    }
    // Nothing resets these during a test. Tests either rely on the fresh engine of each SetUp or
    // take the value before a step and compare afterwards.
    int searches = 0, resumes = 0, holds = 0;
    int lastRadius = -1;
    bool lastMiles = false;
    search::AttributeFilter lastFilter;
};

// The engine holds plain pointers into the card, the pages hold one to the engine, and the report
// sink holds one to the fixture. TearDown therefore goes from pages to sink to engine, and the
// card, a member, goes last.
class NearbyPoiListTest : public ToolkitFixture {
protected:
    // The card opens first because the engine is given pointers to its database and tables. The
    // page makers are emptied so that each test starts with only the makers it registers itself.
    void SetUp() override {
        ToolkitFixture::SetUp();
        ASSERT_EQ(card_.Open(), 0);
        store_ = std::make_unique<RecentSearches>(nullptr);
        search::AddressReaders readers;
        readers.db = &card_.db();
        readers.setA = search::FeatureSet{&card_.names, &card_.features, &card_.categories, &card_.tiles};
        search::engine_test::MakeTestEngine(&engine_, store_.get(), readers);
        ASSERT_TRUE(engine_);
        engine_->AttachPoiData(&card_.db(), search::PoiReaders{&card_.poiDetails, &card_.poiFile, &card_.poiTiles},
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        engine_->AttachFeatureData(&card_.db(), readers.setA, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
        RoutePageServices s;
        s.db = &card_.db();
        s.settings = &settings_;
        SetRoutePageServices(s);
        ResetPageMakers();
        // The lambda captures the fixture, so the sink returned here is kept and put back in
        // TearDown before the fixture goes.
        previousSink_ = SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    void TearDown() override {
        // Pages stop the engine's workers when they go: before the engine.
        while (GetPageCount() > 0) PopPage();
        // Handles whatever the popped pages left in the queue while the engine and the sink are
        // still there.
        Pump();
        SetPageReportSink(previousSink_);
        engine_.reset();
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        ToolkitFixture::TearDown();
    }

    // Makes a page directly, without the registry, and pumps the queue, so the messages of its
    // first showing are handled before a test looks at it. The pointer is not owned by the caller:
    // a test calls Destroy() on it or leaves it for TearDown to pop.
    NearbyPoiListPage* Open(int32_t kind, int32_t radiusIndex = 0, const uint32_t* campsite = nullptr) {
        const LinkRef link{0, 0, 0};
        auto* page = new NearbyPoiListPage(nullptr, engine_.get(), u"Near", 4, radiusIndex, &link, &kNearbyCentre,
                                           kind, campsite, nullptr, nullptr, nullptr, nullptr);
        page->Show();
        Pump();
        return page;
    }
    // The real worker's pages would race the made ones: it goes.
    void QuitWorker(int32_t kind) {
        engine_->SearchEngine::QuitNameWorker(kind);
        // Takes in the pages the worker had already posted, so that counts read after this call
        // change only through messages the test posts.
        Pump();
    }
    static void Post(WndMsg msg) { ASSERT_GE(WmPostMessage(&msg), 0); }
    // Builds an address page such as the worker posts, with one text per row. For {u"Main St 1",
    // u""} the lengths are 9 and 0 and the count is 2. Lengths and count are single bytes and the
    // copy is unchecked, so texts must stay short and few. The message takes over the buffers.
    static WndMsg RowsMessage(const Page* page, uint8_t valid, const std::vector<std::u16string>& texts) {
        auto rows = std::make_unique<search::AddressRows>();
        for (size_t i = 0; i < texts.size(); ++i) {
            rows->lengths[i] = static_cast<uint8_t>(texts[i].size());
            std::copy(texts[i].begin(), texts[i].end(), rows->texts[i]);
        }
        return search::MakeAddressPageMessage(page->windowId(), NearbyPoiListPage::kRowsMessage, 0,
                                              static_cast<uint8_t>(texts.size()), valid, std::move(rows));
    }
    std::vector<std::string> SearchLines() const { return LinesStartingWith(lines_, "nearby search "); }

    NearbyCard card_;
    std::unique_ptr<RecentSearches> store_;
    std::unique_ptr<CountingEngine> engine_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    std::vector<std::string> lines_;
    PageReportSink previousSink_;
};

TEST_F(NearbyPoiListTest, TheRadiusOfEachChoiceInTheSettingsUnit) {
    struct Case {
        int32_t index;
        uint8_t unit;
        int radius;
        const char* line;
    };
    // Choices 0, 2 and 5 give 10, 30 and 60, which is (index + 1) * 10; choice 9 is past the end
    // and gives 60, not 100. Unit 0 reads as km, 1 and 2 as mi, and the number itself is not
    // converted between them.
    for (const Case& c : {Case{5, 1, 60, "radius=60mi"}, Case{5, 0, 60, "radius=60km"}, Case{0, 2, 10, "radius=10mi"},
                          Case{2, 0, 30, "radius=30km"}, Case{9, 0, 60, "radius=60km"}}) {
        // Index and unit as two digits: index 5 with unit 1 shows as 51 in a failure.
        SCOPED_TRACE(c.index * 10 + c.unit);
        // The unit has to be set before Open, since the search runs inside it.
        settings_.SetDistanceUnit(c.unit);
        lines_.clear();
        NearbyPoiListPage* page = Open(0, c.index);
        EXPECT_EQ(page->radius(), c.radius);
        EXPECT_EQ(engine_->lastRadius, c.radius);
        EXPECT_EQ(engine_->lastMiles, c.unit != 0);
        ASSERT_EQ(SearchLines().size(), 1u);
        // Including " lat=" fixes the end of the radius text, so a longer number or unit would not
        // match.
        EXPECT_NE(SearchLines()[0].find(std::string("nearby search kind=0 ") + c.line + " lat="), std::string::npos)
            << SearchLines()[0];
        EXPECT_NE(SearchLines()[0].find("criteria=0:0x0,0x0,0x0"), std::string::npos);
        // Each case must close its page, or the next one would open on top of it.
        page->Destroy();
        Pump();
    }
}

TEST_F(NearbyPoiListTest, AKindAboveSixBuildsTheListAndStartsNothing) {
    NearbyPoiListPage* page = Open(7);
    EXPECT_FALSE(page->searched());
    EXPECT_EQ(engine_->searches, 0);
    EXPECT_TRUE(SearchLines().empty());
    EXPECT_EQ(page->RowCount(), 0);
    const int depth = GetPageCount();
    // With no rows there is nothing to select, so choosing must neither push a page nor hold the
    // address worker.
    page->resultList->SetSelection(0);
    page->OnItemSelected();
    Pump();
    EXPECT_EQ(GetPageCount(), depth);
    EXPECT_EQ(engine_->holds, 0);
    EXPECT_EQ(GetTopPage(), page);
}

TEST_F(NearbyPoiListTest, RowsCarryTheirDistanceAndTheAddressPagesGoUnderThemOnce) {
    NearbyPoiListPage* page = Open(0, 0);
    ASSERT_GT(page->RowCount(), 1);
    EXPECT_EQ(page->RowData(0), search::FormatDistanceLabel(engine_->NearbyDistance(0), false));
    EXPECT_EQ(page->RowData(1), search::FormatDistanceLabel(engine_->NearbyDistance(1), false));
    // From here on only the made messages reach the page, which is what makes the exact counts
    // below possible.
    QuitWorker(0);
    const int64_t live = search::WorkerParcel::LiveCount();

    // The final page (valid 0) changes nothing; its buffers go all the same.
    const int dropped = page->rowPagesDropped();
    Post(RowsMessage(page, 0, {u"Zero A", u"Zero B"}));
    // Posted but not yet handled, the message still owns its buffers, hence one more live parcel;
    // after the pump the count must be back where it was.
    EXPECT_EQ(search::WorkerParcel::LiveCount(), live + 1);
    Pump();
    EXPECT_EQ(page->RowSub(0), "");
    EXPECT_EQ(page->rowPagesDropped(), dropped + 1);
    EXPECT_EQ(search::WorkerParcel::LiveCount(), live);

    const int resumes = engine_->resumes;
    const int shown = page->rowPagesShown();
    Post(RowsMessage(page, 1, {u"Main St 1", u""}));
    Pump();
    EXPECT_EQ(page->RowSub(0), "Main St 1");
    EXPECT_EQ(page->RowSub(1), "");
    // Applying a page lets the worker go on exactly once. The dropped page before it is not part
    // of this count, because resumes was read after it.
    EXPECT_EQ(engine_->resumes, resumes + 1);
    EXPECT_EQ(page->rowPagesShown(), shown + 1);
    EXPECT_EQ(search::WorkerParcel::LiveCount(), live);
}

TEST_F(NearbyPoiListTest, TheAddressWorkerWaitsWhileARowsPageIsOpenAndGoesOnWhenTheListShows) {
    NearbyPoiListPage* page = Open(0, 0);
    ASSERT_GT(page->RowCount(), 0);
    page->resultList->SetSelection(0);
    const int holds = engine_->holds;
    page->OnItemSelected();
    // Read before the pump: choosing a row creates the child page and holds the worker within the
    // call itself. Only the pump then brings the child to the front and hides the list.
    auto* position = dynamic_cast<PositionPage*>(page->child());
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(engine_->holds, holds + 1);
    EXPECT_EQ(engine_->selectedNearbyRow(), 0);
    Pump();
    EXPECT_EQ(GetTopPage(), position);
    EXPECT_EQ(page->IsShown(), 0);
    // Pages the worker posted before the hold go in without letting it on.
    const int resumes = engine_->resumes;
    Post(RowsMessage(page, 1, {u"Held St"}));
    Pump();
    EXPECT_EQ(page->RowSub(0), "Held St");
    // The text went in, but a hidden list must not resume the worker, or it would run while the
    // row's page is in front.
    EXPECT_EQ(engine_->resumes, resumes);

    position->Destroy();
    Pump();
    EXPECT_EQ(page->child(), nullptr);
    // At least one more, not exactly one: the real worker still runs in this test, and each page
    // it posts to the shown list can add another resume.
    EXPECT_GT(engine_->resumes, resumes);
    EXPECT_NE(page->IsShown(), 0);
    EXPECT_EQ(GetTopPage(), page);
}

TEST_F(NearbyPoiListTest, AGuideRowOpensItsDetailPageByNameAndTheListComesBack) {
    std::vector<GuideDetailRequest> details;
    // Stands in for the real detail page: it keeps a copy of the request and returns a plain page.
    // The any_cast throws if the list passes another type of data.
    SetPageMakerFor(GuideDetailPageName(2), [&](const PageRequest& request) -> Page* {
        details.push_back(std::any_cast<GuideDetailRequest>(request.data));
        return new Page(nullptr, true, true);
    });
    RegisterNearbyPoiListPage();
    NearbyPoiListRequest data;
    data.engine = engine_.get();
    data.title = u"Camps";
    data.radiusIndex = 0;
    data.point = kNearbyCentre;
    data.kind = 2;
    data.filtered = true;
    data.campsiteWords = {0x1, 0x20, 0x300};
    // Words for another kind, set to values that would stand out if they reached the filter or the
    // report line.
    data.stopoverWords = {0xDEAD, 0xBEEF};
    PageRequest request;
    request.target = "NearbyPoiListPage";
    request.args = {2, 0};
    request.argCount = 2;
    request.data = data;
    auto* page = dynamic_cast<NearbyPoiListPage*>(MakePage(request));
    ASSERT_NE(page, nullptr);
    page->Show();
    Pump();
    // Only the kind's own filter is read.
    EXPECT_EQ(engine_->lastFilter.kind, 2);
    EXPECT_EQ(engine_->lastFilter.masks[1], 0x20u);
    ASSERT_EQ(SearchLines().size(), 1u);
    EXPECT_NE(SearchLines()[0].find("criteria=2:0x1,0x20,0x300"), std::string::npos) << SearchLines()[0];
    ASSERT_GT(page->RowCount(), 0);

    page->resultList->SetSelection(0);
    const int holds = engine_->holds;
    page->OnItemSelected();
    Pump();
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].kind, 2);
    EXPECT_EQ(details[0].engine, engine_.get());
    // The marker byte from CountingEngine::GetNearbyPoiInfo1, which shows that the record read for
    // the row travels in the request.
    EXPECT_EQ(details[0].Word(0), 0x5Au);
    EXPECT_FALSE(details[0].title.empty());
    EXPECT_EQ(engine_->holds, holds + 1);
    ASSERT_NE(page->child(), nullptr);
    EXPECT_EQ(page->IsShown(), 0);
    const int resumes = engine_->resumes;
    page->child()->Destroy();
    Pump();
    EXPECT_GT(engine_->resumes, resumes);
    EXPECT_EQ(GetTopPage(), page);

    // Without the detail page's maker: as if it opened and closed at once.
    ResetPageMakers();
    page->OnItemSelected();
    Pump();
    EXPECT_EQ(page->child(), nullptr);
    EXPECT_NE(page->IsShown(), 0);
    EXPECT_EQ(GetTopPage(), page);
}

TEST_F(NearbyPoiListTest, APointSetEntryShowsItsPositionOnARoadAndNothingOffTheRoads) {
    NearbyPoiListPage* page = Open(1, 0);
    ASSERT_GT(page->RowCount(), 0);
    const int depth = GetPageCount();
    page->resultList->SetSelection(0);
    page->OnItemSelected();
    Pump();
    auto* position = dynamic_cast<PositionPage*>(page->child());
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->addressComposed, 1);
    position->Destroy();
    Pump();
    EXPECT_EQ(GetTopPage(), page);

    // Without roads to snap to: no page, the list stays with its addresses
    // going on.
    SetRoutePageServices(RoutePageServices{});
    const int resumes = engine_->resumes;
    page->OnItemSelected();
    Pump();
    EXPECT_EQ(GetPageCount(), depth);
    EXPECT_EQ(page->child(), nullptr);
    EXPECT_NE(page->IsShown(), 0);
    EXPECT_GT(engine_->resumes, resumes);
}

// ---- Opened by the program's script on an OpenStreetMap card ----

class OsmNearbyListTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        previousSink_ = SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    void TearDown() override {
        // The pages (and the engine one of them keeps) before the card.
        while (GetPageCount() > 0) PopPage();
        Pump();
        SetPageReportSink(previousSink_);
        card_.reset();
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        ToolkitFixture::TearDown();
    }
    // Held by pointer so that TearDown can drop it at a chosen moment, after the pages that read
    // from it.
    std::unique_ptr<OsmTextCardFile> card_ = std::make_unique<OsmTextCardFile>();
    std::vector<std::string> lines_;
    PageReportSink previousSink_;
};

TEST_F(OsmNearbyListTest, ARequestWithoutAnEngineListsTheGuidesSitesNearestFirst) {
    card_->withPoints = true;
    std::string error;
    ASSERT_TRUE(card_->BuildAndOpen(DataPath("osm/campsites.osm"), "", true, &error)) << error;
    RoutePageServices s;
    s.db = &card_->db;
    SetRoutePageServices(s);
    ResetPageMakers();
    RegisterNearbyPoiListPage();
    PageRequest request;
    request.target = "NearbyPoiListPage";
    // Kind, radius choice, latitude and longitude, the last two in millionths of a degree:
    // 47051000 is 47.051, reported below as lat=47.05.
    request.args = {2, 0, 47051000, 9030000};
    request.argCount = 4;
    // Not a NearbyPoiListRequest, so it brings neither engine nor filter. The page has to get an
    // engine of its own, and the criteria are reported as zeros.
    request.data = ResultBinding{};
    auto* page = dynamic_cast<NearbyPoiListPage*>(MakePage(request));
    ASSERT_NE(page, nullptr);
    page->Show();
    Pump();
    ASSERT_GE(page->RowCount(), 2);
    const auto name = [page](int32_t row) { return Utf16ToUtf8String(page->resultList->GetItem(row)->textString()); };
    EXPECT_EQ(name(0), "Camping Mittagspitze");
    EXPECT_EQ(name(1), "Gemeinde Vaduz");
    EXPECT_FALSE(page->RowData(1).empty());
    const auto searches = LinesStartingWith(lines_, "nearby search ");
    ASSERT_EQ(searches.size(), 1u);
    // The centre as the map holds it (to its unit of 1e-5 degree).
    EXPECT_TRUE(searches[0].starts_with("nearby search kind=2 radius=10km lat=47.05")) << searches[0];
    EXPECT_TRUE(searches[0].ends_with(" criteria=2:0x0,0x0,0x0")) << searches[0];

    // A kind without a guide, or too few numbers, makes no page.
    request.args = {1, 0, 47051000, 9030000};
    EXPECT_EQ(MakePage(request), nullptr);
    // Back to the valid kind, so that only the count is wrong. The fourth number is still in args,
    // which shows that argCount decides.
    request.args = {2, 0, 47051000, 9030000};
    request.argCount = 3;
    EXPECT_EQ(MakePage(request), nullptr);
}

}  // namespace nearbylist
}  // namespace
}  // namespace nav::test
