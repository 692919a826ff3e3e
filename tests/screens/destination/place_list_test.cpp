// The name search result page on the point name card, with the engine's
// real name and address workers answering through the window manager's
// queue (waits on the workers' state, no sleeps): stale answers dropped
// and freed, the full list asked for once per text, the address rows only
// in the list view and freed in every case, the location form's choice
// closing the page, a point set entry off the roads; and the category list
// handing the chosen category on.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/destination/nearby_objects_page.h"
#include "nav/screens/destination/place_list_page.h"
#include "nav/screens/destination/poi_results_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/workers/list_page.h"
#include "nav/search/workers/search_worker.h"
#include "nav/test/poi_name_card.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/wnd_mgr.h"
#include "page_test_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace placelist {

using Strings = std::vector<std::string>;

// The real engine, counting the calls the page makes.
class CountingEngine final : public search::SearchEngine {
public:
    using SearchEngine::SearchEngine;
    // Each override counts the call and then passes it on unchanged to the real engine, so the
    // workers behave as they would without the counting.
    void ListNames(int source, int length, const char16_t* text, uint32_t target, uint32_t type) override {
        ++lists;
        SearchEngine::ListNames(source, length, text, target, type);
    }
    int ResumeNameAddresses(int source) override {
        ++resumes;
        return SearchEngine::ResumeNameAddresses(source);
    }
    int HoldNameAddresses(int source) override {
        ++holds;
        return SearchEngine::HoldNameAddresses(source);
    }
    void MatchNameInput(int source, int keyKind, const char16_t* text, int length, uint32_t target,
                        uint32_t type) override {
        ++matches;
        SearchEngine::MatchNameInput(source, keyKind, text, length, target, type);
    }
    // These count calls, not answers. Most tests note a value first and compare the difference,
    // because opening a page or showing its list can already have called the engine.
    int lists = 0, resumes = 0, holds = 0, matches = 0;
};

// Builds the card, the recent searches and the engine in that order, since the engine works on
// pointers into the other two, and takes the engine down before the card.
class PlaceListTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // Set before the archive is installed, because the archive is named by a device path that
        // is looked up under this root.
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        // The prefix "m" is the one TopMessage reads: message 10 has the text "m10" and comes back
        // as 10.
        cardbuilder::StringArcLanguage en = TestLanguage("m");
        // The card's category names.
        en.demand[1].resize(88);
        en.demand[1][20] = "Food";
        en.demand[1][21] = "Inn";
        en.demand[1][22] = "Cafe";
        en.demand[1][30] = "View";
        InstallStringArc(root_, en);
        card_ = std::make_unique<PoiNameCard>();
        ASSERT_EQ(card_->Open(), 0);
        store_ = std::make_unique<RecentSearches>(nullptr);
        search::engine_test::MakeTestEngine(&engine_, store_.get(), card_->Readers());
        // Hands over addresses of the card's own members, so the card has to stay in place for as
        // long as the engine lives.
        engine_->AttachPoiData(&card_->db(), card_->Poi(), &card_->region.places, &card_->region.names,
                               &card_->region.areas, nullptr, nullptr, nullptr);
        engine_->SetRegion(0);
        RoutePageServices s;
        s.db = &card_->db();
        // Gives the position pages the card's database for finding a road; one test empties these
        // services to get a point off the roads.
        SetRoutePageServices(s);
        ResetPageMakers();
    }
    void TearDown() override {
        // Pages stop the engine's workers when they go: before the engine.
        while (GetPageCount() > 0) PopPage();
        // Delivers what is still queued while the engine and the card exist.
        Pump();
        engine_.reset();
        card_.reset();
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        ToolkitFixture::TearDown();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    // The tests never delete the page: it goes through Destroy, by its own closing, or when
    // TearDown pops it.
    PoiSearchResultsPage* Open(int32_t mode, int32_t kind, int8_t source) {
        auto* page =
            new PoiSearchResultsPage(nullptr, engine_.get(), u"Names", 5, mode, kind, 0, source, nullptr, nullptr, 0);
        page->Show();
        Pump();
        return page;
    }
    // Does not pump between keys, so several letters are typed before any answer reaches the page.
    static void Type(KeyboardPage* page, std::u16string_view keys) {
        for (char16_t c : keys) page->OnKey(c);
    }
    // Waits until the name worker has posted its answer (it posts before
    // it goes idle), then hands it to the page.
    void AnswersIn(int source) {
        // The wait watches the worker's state and fails the test if it never goes idle. Pumping
        // without it could find the queue still empty.
        ASSERT_TRUE(WaitUntil([&] { return !engine_->SearchEngine::IsNameWorkerBusy(source); }));
        Pump();
    }
    static void Post(WndMsg msg) { ASSERT_GE(WmPostMessage(&msg), 0); }
    // Builds the message the address worker would send. The rows move into it, and whoever
    // receives it has to free them. Each text must fit its row and a length of one byte.
    static WndMsg RowsMessage(const Page* page, uint8_t valid, const std::vector<std::u16string>& texts) {
        auto rows = std::make_unique<search::AddressRows>();
        for (size_t i = 0; i < texts.size(); ++i) {
            rows->lengths[i] = static_cast<uint8_t>(texts[i].size());
            std::copy(texts[i].begin(), texts[i].end(), rows->texts[i]);
        }
        return search::MakeAddressPageMessage(page->windowId(), PoiSearchResultsPage::kRowsMessage, 0,
                                              static_cast<uint8_t>(texts.size()), valid, std::move(rows));
    }
    // Gives an empty string for a missing row as well as for a row without a second line, so tests
    // check the row count first.
    static std::string Sub(const ListBox* list, int32_t row) {
        const auto* item = static_cast<const ListItem*>(list->GetItem(row));
        return item != nullptr ? Utf16ToUtf8String(item->subText) : "";
    }

    // Members go in reverse order, so store_, which TearDown does not reset, still outlives the
    // engine, and the directory goes last.
    TempDir root_;
    std::unique_ptr<PoiNameCard> card_;
    std::unique_ptr<RecentSearches> store_;
    std::unique_ptr<CountingEngine> engine_;
};

TEST_F(PlaceListTest, AnAnswerForATextNoLongerTypedIsDroppedAndFreed) {
    PoiSearchResultsPage* page = Open(1, 1, 0);
    Type(page, u"Be");
    AnswersIn(0);
    // Taken once the real answer has been consumed, so a parcel counted above this number belongs
    // to a message the test posted.
    const int64_t live = search::WorkerParcel::LiveCount();
    const int shown = page->matchesShown();
    const int dropped = page->matchesDropped();

    struct Case {
        std::u16string text;
        bool stale;
    };
    // The entry holds "Be". The shorter "B" and the different "Bx" are both stale, so two answers
    // are dropped and one is shown.
    for (const Case& c : {Case{u"B", true}, Case{u"Bx", true}, Case{u"Be", false}}) {
        Post(search::MakeListPageMessage(page->windowId(), PoiSearchResultsPage::kMatchMessage, c.text, 2, -1));
        // The posted message keeps its parcel alive in the queue; after Pump the count must be
        // back, whether the answer was shown or dropped.
        EXPECT_EQ(search::WorkerParcel::LiveCount(), live + 1);
        Pump();
        EXPECT_EQ(search::WorkerParcel::LiveCount(), live);
    }
    EXPECT_EQ(page->matchesDropped(), dropped + 2);
    EXPECT_EQ(page->matchesShown(), shown + 1);
    EXPECT_EQ(Utf16ToUtf8String(page->matchList->GetItem(0)->textString()), "Berghof");
}

TEST_F(PlaceListTest, ALetterTypedAndDeletedEndsWithTheListOfTheEmptyText) {
    PoiSearchResultsPage* page = Open(1, 1, 0);
    const Strings first = {"Alpenhaus", "Bergsee"};
    auto rows = [page] {
        Strings out;
        for (int32_t r = 0; r < page->matchList->GetCount(); ++r) {
            out.push_back(Utf16ToUtf8String(page->matchList->GetItem(r)->textString()));
        }
        return out;
    };
    // The list of the empty text is there as soon as the page is open, without waiting for the
    // worker.
    EXPECT_EQ(rows(), first);
    // A backspace on the empty entry is no key for the engine.
    Type(page, std::u16string(1, TextEntry::kBackspace));
    EXPECT_EQ(engine_->matches, 0);
    Type(page, u"S");
    AnswersIn(0);
    EXPECT_EQ(rows(), (Strings{"Seeblick"}));
    Type(page, std::u16string(1, TextEntry::kBackspace));
    AnswersIn(0);
    // One call for the letter and one for deleting it; the backspace on the empty entry added
    // none.
    EXPECT_EQ(engine_->matches, 2);
    EXPECT_EQ(rows(), first);
}

TEST_F(PlaceListTest, TheAddressWorkerHoldsWhileTheChosenRowsPageIsOpen) {
    PoiSearchResultsPage* page = Open(1, 1, 0);
    page->ToggleList();
    ASSERT_GT(page->resultList->GetCount(), 0);
    // Noted after the list view is open, because showing the list may itself hold or resume the
    // worker.
    const int holds = engine_->holds;
    const int resumes = engine_->resumes;
    page->resultList->SetSelection(0);
    page->ChooseRow();
    // Rows the worker posted before the hold go in, but do not let it go on.
    Pump();
    ASSERT_NE(dynamic_cast<PositionPage*>(page->child()), nullptr);
    EXPECT_EQ(engine_->holds, holds + 1);
    EXPECT_EQ(engine_->resumes, resumes);
    page->child()->Destroy();
    Pump();
    // Not an exact number: going back resumes the worker, and each address page that then arrives
    // in the list view resumes it again.
    EXPECT_GT(engine_->resumes, resumes);
    EXPECT_EQ(GetTopPage(), page);
}

TEST_F(PlaceListTest, TheFullListOfOneTextIsAskedForOnce) {
    PoiSearchResultsPage* page = Open(1, 1, 0);
    Type(page, u"Berg");
    AnswersIn(0);
    page->ToggleList();
    ASSERT_TRUE(page->listShown());
    // The first change to the list view asks for the full list of "Berg"; the later one must find
    // it still there and leave this count at 1.
    EXPECT_EQ(engine_->lists, 1);
    page->ToggleList();
    EXPECT_FALSE(page->listShown());
    const int resumes = engine_->resumes;
    page->ToggleList();
    EXPECT_TRUE(page->listShown());
    EXPECT_EQ(engine_->lists, 1);
    // Showing the list again only lets the address worker go on. Nothing is pumped since the count
    // was noted, so the one added call comes from the toggle itself.
    EXPECT_EQ(engine_->resumes, resumes + 1);
}

TEST_F(PlaceListTest, AddressRowsGoUnderTheListOnlyInTheListViewAndAreFreedAlways) {
    PoiSearchResultsPage* page = Open(1, 1, 0);
    page->ToggleList();
    // Needs two rows, since the messages below carry texts for rows 0 and 1.
    ASSERT_GT(page->resultList->GetCount(), 1);
    // The real worker's pages would race the made ones: it goes.
    engine_->SearchEngine::QuitNameWorker(0);
    Pump();
    // Noted after the pump, when parcels the real worker had left in the queue are already freed.
    const int64_t live = search::WorkerParcel::LiveCount();
    const int dropped = page->rowPagesDropped();
    // The real worker may have answered the list before it went.
    const int shown = page->rowPagesShown();

    // The final message (valid 0) changes nothing; its rows go all the same.
    Post(RowsMessage(page, 0, {u"Zero A", u"Zero B"}));
    Pump();
    EXPECT_EQ(Sub(page->resultList, 0), "");
    EXPECT_EQ(search::WorkerParcel::LiveCount(), live);

    const int resumes = engine_->resumes;
    Post(RowsMessage(page, 1, {u"Main St 1", u""}));
    Pump();
    EXPECT_EQ(Sub(page->resultList, 0), "Main St 1");
    EXPECT_EQ(Sub(page->resultList, 1), "");
    // Taking in a page of rows asks the worker for the next one, exactly once per page.
    EXPECT_EQ(engine_->resumes, resumes + 1);
    EXPECT_EQ(page->rowPagesShown(), shown + 1);
    EXPECT_EQ(search::WorkerParcel::LiveCount(), live);

    // In the keyboard view they are ignored, and freed.
    page->ToggleList();
    Post(RowsMessage(page, 1, {u"Other"}));
    Pump();
    EXPECT_EQ(Sub(page->resultList, 0), "Main St 1");
    EXPECT_EQ(search::WorkerParcel::LiveCount(), live);
    // The two are the final message and the one that came in the keyboard view; the page of rows
    // between them was shown.
    EXPECT_EQ(page->rowPagesDropped(), dropped + 2);
}

// Opened with kind 0, where the other tests use 1: a choice opens no position page but closes the
// list, and the chosen row stays readable in the engine.
TEST_F(PlaceListTest, TheLocationFormsChoiceClosesThePageAtOnce) {
    PoiSearchResultsPage* page = Open(1, 0, 0);
    const int depth = GetPageCount();
    ASSERT_GT(page->matchList->GetCount(), 0);
    page->matchList->SetSelection(0);
    page->ChooseRow();
    Pump();
    EXPECT_EQ(GetPageCount(), depth - 1);
    EXPECT_GE(engine_->nameRowId(0), 0);
}

TEST_F(PlaceListTest, APointSetEntryShowsItsPositionOnARoadAndMessageTenOffTheRoads) {
    // On the card's roads: the entry's position page, titled with its name.
    PoiSearchResultsPage* page = Open(1, 1, 1);
    ASSERT_GT(page->matchList->GetCount(), 0);
    const std::u16string name = page->matchList->GetItem(0)->textString();
    page->matchList->SetSelection(0);
    page->ChooseRow();
    Pump();
    auto* position = dynamic_cast<PositionPage*>(page->child());
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(GetTopPage(), position);
    EXPECT_EQ(position->addressComposed, 1);
    position->Destroy();
    Pump();
    EXPECT_EQ(page->child(), nullptr);
    EXPECT_EQ(GetTopPage(), page);

    // Without roads to snap to: message 10, and the page back when it closes.
    SetRoutePageServices(RoutePageServices{});
    page->matchList->SetSelection(0);
    page->ChooseRow();
    Pump();
    EXPECT_EQ(TopMessage(), PoiSearchResultsPage::kOffRoadMessage);
    // The page is only hidden behind the box, which is not its child; destroying the box brings it
    // back.
    EXPECT_EQ(page->IsShown(), 0);
    EXPECT_EQ(page->child(), nullptr);
    GetTopPage()->Destroy();
    Pump();
    EXPECT_NE(page->IsShown(), 0);
    EXPECT_EQ(GetTopPage(), page);
    EXPECT_FALSE(name.empty());
}

TEST_F(PlaceListTest, TheChosenCategoryGoesToTheNearbyPages) {
    std::vector<NearbyObjectsRequest> objects;
    std::vector<NearbyPoiListRequest> lists;
    // The makers stand in for the real pages and keep the requests. They refer to the vectors
    // above, so they must not run after this test; TearDown resets them.
    SetPageMakerFor("NearbyObjectsPage", [&](const PageRequest& request) -> Page* {
        // The cast throws when the data hold another type, so it also checks what the page sends.
        objects.push_back(std::any_cast<NearbyObjectsRequest>(request.data));
        return new Page(nullptr, true, true);
    });
    SetPageMakerFor("NearbyPoiListPage", [&](const PageRequest& request) -> Page* {
        lists.push_back(std::any_cast<NearbyPoiListRequest>(request.data));
        return new Page(nullptr, true, true);
    });
    // Kind 1 leads to the objects page and kind 0 to the list page, so each maker must have run
    // exactly once at the end.
    for (int32_t kind : {1, 0}) {
        SCOPED_TRACE(kind);
        // The 3 after the kind is the value that has to come back as radiusIndex.
        auto* page = new PlaceListPage(nullptr, engine_.get(), u"Cats", 4, kind, 3, 1, 0, 0, nullptr, nullptr, 0);
        // Made-up values that can be recognised in the request: the point comes back whole, and
        // the link's third number as word.
        page->SetCentre(LinkRef{1, 2, 3}, MapPoint{40, 50});
        page->Show();
        Pump();
        ASSERT_GT(page->matchList->GetCount(), 0);
        page->matchList->SetSelection(0);
        page->ChooseRow();
        Pump();
        EXPECT_EQ(page->IsShown(), 0);
        // Its close shows the list again.
        GetTopPage()->Destroy();
        Pump();
        EXPECT_NE(page->IsShown(), 0);
    }
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].engine, engine_.get());
    EXPECT_FALSE(objects[0].title.empty());
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].kind, 0);
    EXPECT_EQ(lists[0].radiusIndex, 3);
    EXPECT_EQ(lists[0].point, (MapPoint{40, 50}));
    EXPECT_EQ(lists[0].link.word, 3);
    // Both rounds chose row 0 of the same category list, so the two titles have to agree.
    EXPECT_EQ(lists[0].title, objects[0].title);
}

}  // namespace placelist
}  // namespace
}  // namespace nav::test
