// The guide name list on the guide card (every guide type holds the same
// five points) and on a campsite guide built from OpenStreetMap, with the
// engine's real category and address workers answering through the window
// manager's queue: the engine calls of typing, stale answers, the switch
// between keyboard and full list while the workers run, the address rows,
// the detail page opened through the page registry and the registered
// maker.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "nav/screens/destination/guide_list_page.h"
#include "nav/screens/destination/poi_search_source.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/workers/list_page.h"
#include "nav/search/workers/search_worker.h"
#include "nav/test/data_path.h"
#include "nav/test/guide_card.h"
#include "nav/test/osm_text_card.h"
#include "nav/test/wait.h"
#include "nav/text/text.h"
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
namespace guidelist {

using Strings = std::vector<std::string>;

// The real engine, counting the calls the page makes; the category
// worker's busy answer can be forced to hold the page in the state of a
// search still running.
class CountingEngine final : public search::SearchEngine {
public:
    using SearchEngine::SearchEngine;
    void MatchCategoryInput(int keyKind, const char16_t* text, int length, uint32_t target,
                            uint32_t messageType) override {
        ++matches;
        lastKeyKind = keyKind;
        SearchEngine::MatchCategoryInput(keyKind, text, length, target, messageType);
    }
    void ListCategoryNames(int length, const char16_t* text, uint32_t target, uint32_t messageType) override {
        ++lists;
        SearchEngine::ListCategoryNames(length, text, target, messageType);
    }
    bool IsCategoryWorkerBusy() override { return holdBusy || SearchEngine::IsCategoryWorkerBusy(); }
    int HoldCategoryAddresses() override {
        ++holds;
        return SearchEngine::HoldCategoryAddresses();
    }
    int ResumeCategoryAddresses() override {
        ++resumes;
        return SearchEngine::ResumeCategoryAddresses();
    }
    int SelectNameRow(int row) override {
        ++selects;
        return SearchEngine::SelectNameRow(row);
    }
    void CancelCategorySearch() override {
        ++cancels;
        SearchEngine::CancelCategorySearch();
    }

    bool holdBusy = false;
    int matches = 0, lists = 0, holds = 0, resumes = 0, selects = 0, cancels = 0;
    int lastKeyKind = -1;
};

// A detail page as a maker of a later screen would make it: it notes the
// request and registers the pick binding for "pos_selected".
struct DetailMaker {
    std::vector<GuideDetailRequest> requests;
    Page* last = nullptr;

    void Install(const char* target) {
        SetPageMakerFor(target, [this](const PageRequest& request) -> Page* {
            const auto* data = std::any_cast<GuideDetailRequest>(&request.data);
            if (data == nullptr) return nullptr;
            requests.push_back(*data);
            last = new Page(nullptr, true, true);
            data->pick.BindTo(last, kPosSelectedEvent);
            return last;
        });
    }
};

// Receives "pos_selected".
struct PickReceiver {
    int picks = 0;
    intptr_t extra = 0;
    static void On(void* user, const char*, void*, intptr_t extra) {
        auto* self = static_cast<PickReceiver*>(user);
        ++self->picks;
        self->extra = extra;
    }
};

std::vector<std::string> Rows(const ListBox* list, bool withSub = false) {
    std::vector<std::string> out;
    for (int32_t r = 0; r < list->GetCount(); ++r) {
        const auto* row = static_cast<const ListItem*>(list->GetItem(r));
        std::string text = Utf16ToUtf8String(row->textString());
        if (withSub) text += "|" + Utf16ToUtf8String(row->subText);
        out.push_back(text);
    }
    return out;
}

class GuideListTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        previousSink_ = SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
        card_ = std::make_unique<GuideCard>();
        ASSERT_EQ(card_->Open(), 0);
        store_ = std::make_unique<RecentSearches>(nullptr);
    }
    void TearDown() override {
        // Pages stop the engine's workers when they go: before the engine.
        while (GetPageCount() > 0) PopPage();
        Pump();
        engine_.reset();
        card_.reset();
        ResetPageMakers();
        SetPageReportSink(previousSink_);
        ToolkitFixture::TearDown();
    }

    // An engine over guide type t of the card, in its only region.
    void Attach(int type) {
        while (GetPageCount() > 0) PopPage();
        Pump();
        engine_.reset();
        search::AddressReaders readers;
        readers.db = &card_->db();
        readers.places = &card_->region.places;
        readers.names = &card_->region.names;
        readers.areas = &card_->region.areas;
        search::engine_test::MakeTestEngine(&engine_, store_.get(), readers);
        card_->Attach(*engine_, type);
        engine_->SetRegion(0);
    }
    GuideListPage* Open(int32_t kind, const uint32_t* words = nullptr, int32_t mode = 0, ResultBinding pick = {}) {
        const uint8_t contact = words != nullptr ? static_cast<uint8_t>(words[0]) : 0;
        auto* page = new GuideListPage(nullptr, engine_.get(), u"Guide", 5, kind, words, words, words,
                                       words != nullptr ? &contact : nullptr, words, mode, pick.user, pick.callback,
                                       pick.extra);
        page->Show();
        Pump();
        return page;
    }
    static void Type(KeyboardPage* page, std::u16string_view keys) {
        for (char16_t c : keys) page->OnKey(c);
    }
    // Waits until the category worker has posted its answers (it posts
    // them before it goes idle), then hands them to the page.
    void AnswersIn() {
        ASSERT_TRUE(WaitUntil([&] { return !engine_->SearchEngine::IsCategoryWorkerBusy(); }));
        Pump();
    }
    static void Post(WndMsg msg) { ASSERT_GE(WmPostMessage(&msg), 0); }
    static WndMsg AddressPage(const GuideListPage* page, uint32_t first, const std::vector<std::u16string>& texts) {
        auto rows = std::make_unique<search::AddressRows>();
        for (size_t i = 0; i < texts.size(); ++i) {
            rows->lengths[i] = static_cast<uint8_t>(texts[i].size());
            std::copy(texts[i].begin(), texts[i].end(), rows->texts[i]);
        }
        return search::MakeAddressPageMessage(page->windowId(), GuideListPage::kRowsMessage, first,
                                              static_cast<uint8_t>(texts.size()), 1, std::move(rows));
    }

    std::unique_ptr<GuideCard> card_;
    std::unique_ptr<RecentSearches> store_;
    std::unique_ptr<CountingEngine> engine_;
    std::vector<std::string> lines_;
    PageReportSink previousSink_;
};

TEST_F(GuideListTest, EachAcceptedKeyCallsTheEngineOnceAndTheAnswerFillsTheMatchList) {
    Attach(2);
    GuideListPage* page = Open(2);
    // The first passing names, nothing typed.
    EXPECT_EQ(Rows(page->matchList), (Strings{"Alpenblick", "Bergsee"}));

    // A delete on an empty entry is no key for the engine.
    Type(page, std::u16string(1, TextEntry::kBackspace));
    page->OnTextChanged(true, u"", 0);
    EXPECT_EQ(engine_->matches, 0);

    Type(page, u"Be");
    EXPECT_EQ(engine_->matches, 2);
    EXPECT_EQ(engine_->lastKeyKind, 0);
    // Until the worker answers, two grey rows that wait.
    ASSERT_EQ(page->matchList->GetCount(), 2);
    for (int32_t r = 0; r < 2; ++r) {
        const auto* row = static_cast<const ListItem*>(page->matchList->GetItem(r));
        const std::u16string& text = row->textString();
        EXPECT_TRUE(text.size() >= 3 && text.substr(text.size() - 3) == u"...");
        EXPECT_EQ(row->painterWords[1], kGrey565);
        EXPECT_EQ(row->painterWords[5], kWhite565);
    }
    Type(page, std::u16string(1, TextEntry::kBackspace));
    EXPECT_EQ(engine_->matches, 3);
    EXPECT_EQ(engine_->lastKeyKind, 1);
    AnswersIn();
    EXPECT_EQ(search::engine_test::LitRows(*page->view(), 0), (Strings{"Bergsee|B", "Berghof|B"}));
    EXPECT_EQ(LinesStartingWith(lines_, "guide ").back(), "guide kind=2 rows=2 typed=\"B\"");

    // Typing while the full list shows changes nothing.
    page->ToggleList();
    ASSERT_TRUE(page->listShown());
    const size_t reported = LinesStartingWith(lines_, "guide ").size();
    page->OnTextChanged(false, u"BX", 2);
    EXPECT_EQ(engine_->matches, 3);
    EXPECT_EQ(LinesStartingWith(lines_, "guide ").size(), reported);
}

TEST_F(GuideListTest, AnAnswerForATextNoLongerTypedIsDroppedAndItsTextFreed) {
    Attach(2);
    GuideListPage* page = Open(2);
    Type(page, u"Be");
    AnswersIn();
    const int64_t live = search::WorkerParcel::LiveCount();
    const int shown = page->matchesShown();
    // The worker's answer for "B" is itself stale when "e" was typed before
    // it came (a loaded machine): counted from here.
    const int dropped = page->matchesDropped();
    const Strings before = Rows(page->matchList);

    Post(search::MakeListPageMessage(page->windowId(), GuideListPage::kMatchMessage, u"B", 0, 1));
    EXPECT_EQ(search::WorkerParcel::LiveCount(), live + 1);
    Pump();
    EXPECT_EQ(page->matchesDropped(), dropped + 1);
    EXPECT_EQ(page->matchesShown(), shown);
    EXPECT_EQ(Rows(page->matchList), before);
    EXPECT_EQ(search::WorkerParcel::LiveCount(), live);

    // The same length but another text is as stale.
    Post(search::MakeListPageMessage(page->windowId(), GuideListPage::kMatchMessage, u"Se", 3, -1));
    Pump();
    EXPECT_EQ(page->matchesDropped(), dropped + 2);

    // The answer for the entry's text is shown (entry 2 is Berghof), and
    // freed as well.
    Post(search::MakeListPageMessage(page->windowId(), GuideListPage::kMatchMessage, u"Be", 2, -1));
    Pump();
    EXPECT_EQ(page->matchesShown(), shown + 1);
    EXPECT_EQ(search::engine_test::LitRows(*page->view(), 0), (Strings{"Berghof|Be"}));
    EXPECT_EQ(search::WorkerParcel::LiveCount(), live);
}

TEST_F(GuideListTest, SwitchesAndChoicesWaitForTheCategoryWorker) {
    Attach(2);
    DetailMaker maker;
    maker.Install("CampsiteDetailPage");
    GuideListPage* page = Open(2);
    engine_->holdBusy = true;
    page->ToggleList();
    EXPECT_FALSE(page->listShown());
    EXPECT_EQ(engine_->lists, 0);
    page->matchList->SetSelection(0);
    page->ChooseRow();
    EXPECT_EQ(engine_->selects, 0);
    EXPECT_TRUE(maker.requests.empty());

    engine_->holdBusy = false;
    page->ToggleList();
    EXPECT_TRUE(page->listShown());
    EXPECT_EQ(engine_->lists, 1);
    EXPECT_EQ(LinesStartingWith(lines_, "guide ").back(), "guide kind=2 rows=5 typed=\"\"");
    engine_->holdBusy = true;
    page->ToggleList();
    EXPECT_TRUE(page->listShown());
}

TEST_F(GuideListTest, TheAddressWorkerHoldsWhileTheKeyboardShowsAndGoesOnWithTheSameList) {
    Attach(2);
    GuideListPage* page = Open(2);
    page->ToggleList();
    ASSERT_EQ(engine_->lists, 1);
    ASSERT_NE(engine_->categoryAddressWorker(), nullptr);
    // Its first page posted, the worker waits for the page to take it.
    ASSERT_TRUE(WaitUntil([&] { return engine_->IsCategoryListBusy(); }));

    page->ToggleList();
    EXPECT_FALSE(page->listShown());
    EXPECT_EQ(engine_->holds, 1);

    // Shown again for the same text: not listed again, the addresses go on.
    const int resumes = engine_->resumes;
    page->ToggleList();
    EXPECT_EQ(engine_->lists, 1);
    EXPECT_EQ(engine_->resumes, resumes + 1);

    // Another text is listed anew.
    page->ToggleList();
    Type(page, u"S");
    AnswersIn();
    page->ToggleList();
    EXPECT_EQ(engine_->lists, 2);
    EXPECT_EQ(Rows(page->resultList), (Strings{"Seeblick"}));
}

TEST_F(GuideListTest, AddressRowsGoUnderTheFullListsRowsOnlyWhileItShows) {
    Attach(2);
    GuideListPage* page = Open(2);
    page->ToggleList();
    ASSERT_EQ(page->resultList->GetCount(), 5);
    // The card's points lie on roads without names: the real worker's pages
    // would write nothing; it goes, and the pages are made here.
    engine_->SearchEngine::QuitCategoryWorker();
    Pump();
    const int64_t live = search::WorkerParcel::LiveCount();

    struct Case {
        const char* name;
        bool listShown;
        bool final;  // the worker's last message: no rows
        uint32_t first;
        std::vector<std::u16string> texts;
        Strings rows;  // text|address of every row afterwards
        int resumed;
    };
    const Strings written = {"Alpenblick|", "Bergsee|North Road", "Berghof|", "Seeblick|South Road",
                             "Lakeview (Seeblick)|"};
    const Case cases[] = {
        {"rows of the list", true, false, 1, {u"North Road", u"", u"South Road"}, written, 1},
        {"beyond the list", true, false, 4, {u"", u"Far Road"}, written, 1},
        {"final message", true, true, 5, {}, written, 0},
        // Kept for the list, but the worker waits for the list to show.
        {"keyboard in front", false, false, 0, {u"East Road"},
         {"Alpenblick|East Road", "Bergsee|North Road", "Berghof|", "Seeblick|South Road", "Lakeview (Seeblick)|"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (page->listShown() != c.listShown) page->ToggleList();
        const int resumes = engine_->resumes;
        if (c.final) {
            Post(search::MakeAddressPageMessage(page->windowId(), GuideListPage::kRowsMessage, c.first, 0, 0,
                                                nullptr));
        } else {
            Post(AddressPage(page, c.first, c.texts));
        }
        Pump();
        EXPECT_EQ(Rows(page->resultList, true), c.rows);
        EXPECT_EQ(engine_->resumes, resumes + c.resumed);
        EXPECT_EQ(search::WorkerParcel::LiveCount(), live);
    }
}

TEST_F(GuideListTest, ARowOpensTheDetailPageOfItsKindThroughTheRegistry) {
    for (int32_t kind = kGuideKindFirst; kind <= kGuideKindLast; ++kind) {
        SCOPED_TRACE(kind);
        Attach(GuideFeatureType(kind));
        DetailMaker maker;
        maker.Install(GuideDetailPageName(kind));
        GuideListPage* page = Open(kind);
        page->ToggleList();
        ASSERT_EQ(Rows(page->resultList)[2], "Berghof");
        page->resultList->SetSelection(2);
        const int holds = engine_->holds;
        page->ChooseRow();
        ASSERT_EQ(maker.requests.size(), 1u);
        EXPECT_EQ(engine_->holds, holds + 1);
        EXPECT_EQ(page->IsShown(), 0);

        const GuideDetailRequest& r = maker.requests[0];
        EXPECT_EQ(r.kind, kind);
        EXPECT_EQ(r.mode, 0);
        EXPECT_EQ(r.engine, engine_.get());
        EXPECT_EQ(r.title, u"Berghof");
        // Feature 2 lies in tile 1 (column 5, row 6) on link 1, second side.
        EXPECT_EQ(r.link.column, 5);
        EXPECT_EQ(r.link.row, 6);
        EXPECT_EQ(r.link.index(), 1);
        EXPECT_EQ(r.roadSide, 2);
        EXPECT_EQ(static_cast<int32_t>(r.detail.index()), kind - 1);
        EXPECT_TRUE(r.pick.empty());
        // The attribute words as stored for the type (type 6 keeps a byte).
        const uint32_t w0 = kGuideWords[2][0];
        EXPECT_EQ(r.Word(0), kind == 5 ? (w0 & 0xFF) : w0);
        if (kind == 2) {
            EXPECT_EQ(r.Word(2), kGuideWords[2][2]);
            EXPECT_EQ(Utf16ToUtf8String(std::u16string(std::get<search::Type2Detail>(r.detail).texts[0].view())),
                      GuideText(2, 2, 1));
        }

        // The addresses wait while the detail page is in front, whatever
        // pages of them were on their way.
        const int resumes = engine_->resumes;
        Pump();
        EXPECT_EQ(engine_->resumes, resumes);
        search::SearchWorker* addresses = engine_->categoryAddressWorker();
        ASSERT_NE(addresses, nullptr);
        EXPECT_NE(addresses->State(), search::kWorkerQuit);

        // Closed, the detail page gives the list back, and the addresses
        // go on to the list's end.
        maker.last->Destroy();
        Pump();
        EXPECT_NE(page->IsShown(), 0);
        EXPECT_GT(engine_->resumes, resumes);
        EXPECT_TRUE(WaitUntil([&] {
            Pump();
            return addresses->State() == search::kWorkerQuit;
        }));
    }
}

TEST_F(GuideListTest, WithoutADetailPageTheListStays) {
    Attach(2);
    GuideListPage* page = Open(2);
    page->matchList->SetSelection(1);
    page->ChooseRow();
    EXPECT_EQ(engine_->selects, 1);
    EXPECT_EQ(LinesStartingWith(lines_, "missing "), (Strings{"missing page=CampsiteDetailPage from=GuideListPage"}));
    EXPECT_NE(page->IsShown(), 0);
    // Nothing selected: nothing asked.
    page->matchList->selected = -1;
    page->ChooseRow();
    EXPECT_EQ(engine_->selects, 1);
}

TEST_F(GuideListTest, ThePickModeHandsTheBindingToTheClubSitePage) {
    Attach(7);
    DetailMaker maker;
    maker.Install("GuideSetDetailPage");
    PickReceiver receiver;
    struct Case {
        int32_t mode;
        int picks;
    };
    for (const Case c : {Case{kGuidePickMode, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.mode);
        receiver.picks = 0;
        GuideListPage* page = Open(6, nullptr, c.mode, ResultBinding{&receiver, &PickReceiver::On, 77});
        page->matchList->SetSelection(0);
        page->ChooseRow();
        ASSERT_NE(maker.last, nullptr);
        EXPECT_EQ(maker.requests.back().mode, c.mode);
        PositionPoint point;
        maker.last->FireEvent(kPosSelectedEvent, &point);
        EXPECT_EQ(receiver.picks, c.picks);
        if (c.picks > 0) {
            EXPECT_EQ(receiver.extra, 77);
        }
        maker.last->Destroy();
        page->Destroy();
        Pump();
        maker.last = nullptr;
    }
}

TEST_F(GuideListTest, ClosingCancelsTheSearchAndStopsBothWorkers) {
    Attach(2);
    GuideListPage* page = Open(2);
    page->ToggleList();
    ASSERT_NE(engine_->categoryListWorker(), nullptr);
    ASSERT_NE(engine_->categoryAddressWorker(), nullptr);
    ClickCounter clicks;
    clicks.Watch(page->closeButton());
    page->closeButton()->FireEvent("clicked", nullptr);
    Pump();
    EXPECT_EQ(clicks.clicks, 1);
    EXPECT_EQ(engine_->cancels, 1);
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(engine_->categoryListWorker(), nullptr);
    EXPECT_EQ(engine_->categoryAddressWorker(), nullptr);
    EXPECT_EQ(engine_->viewCount(), 0);
}

TEST_F(GuideListTest, TheRegisteredMakerBuildsTheFilteredListOfItsKind) {
    Attach(2);
    RegisterGuideListPage();
    struct Case {
        const char* name;
        std::vector<int32_t> args;
        bool withEngine;
        bool withData;
        Strings firstRows;  // empty: no page
    };
    const Case cases[] = {
        {"campsites with the third filter bit", {2, 4}, true, true, {"Alpenblick", "Berghof"}},
        {"campsites unfiltered", {2}, true, true, {"Alpenblick", "Bergsee"}},
        {"no guide kind", {7}, true, true, {}},
        {"no engine", {2}, false, true, {}},
        {"no request", {2}, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageRequest request;
        request.target = "GuideListPage";
        for (size_t i = 0; i < c.args.size(); ++i) request.args[i] = c.args[i];
        request.argCount = static_cast<int32_t>(c.args.size());
        request.opener = "Test";
        if (c.withData) request.data = GuideListRequest{c.withEngine ? engine_.get() : nullptr, u"Campsites", 0, {}};
        lines_.clear();
        Page* made = MakePage(request);
        if (c.firstRows.empty()) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(lines_, (Strings{"missing page=GuideListPage from=Test"}));
            continue;
        }
        auto* page = dynamic_cast<GuideListPage*>(made);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->kind(), 2);
        EXPECT_EQ(Rows(page->matchList), c.firstRows);
        page->Destroy();
        Pump();
    }
}

// ---- The campsite guide of an OpenStreetMap card ----

class OsmGuideListTest : public ToolkitFixture {
protected:
    void TearDown() override {
        // The pages (and the engine one of them keeps) before the card.
        while (GetPageCount() > 0) PopPage();
        Pump();
        card_.reset();
        ResetPageMakers();
        ToolkitFixture::TearDown();
    }
    std::unique_ptr<OsmTextCardFile> card_ = std::make_unique<OsmTextCardFile>();
};

TEST_F(OsmGuideListTest, ASiteTypedListedWithItsAddressAndOpenedWithItsRecord) {
    card_->withPoints = true;
    std::string error;
    ASSERT_TRUE(card_->BuildAndOpen(DataPath("osm/campsites.osm"), "", true, &error)) << error;
    std::unique_ptr<PoiSearchSource> source = PoiSearchSource::Open(&card_->db, 2, nullptr);
    ASSERT_NE(source, nullptr);
    search::SearchEngine* engine = source->engine();
    DetailMaker maker;
    maker.Install("CampsiteDetailPage");

    const auto open = [&] {
        auto* page = new GuideListPage(nullptr, engine, u"Campsites", 9, 2, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, 0, nullptr, nullptr, 0);
        page->Show();
        Pump();
        return page;
    };
    // The regions follow the place table's countries: Liechtenstein's is the
    // one whose first names are its two sites.
    int li = -1;
    for (int region = 0; region < 2 && li < 0; ++region) {
        engine->SetRegion(static_cast<uint8_t>(region));
        GuideListPage* probe = open();
        if (Rows(probe->matchList) == Strings{"Camping Mittagspitze", "Gemeinde Vaduz"}) li = region;
        probe->Destroy();
        Pump();
    }
    ASSERT_GE(li, 0);
    engine->SetRegion(static_cast<uint8_t>(li));
    GuideListPage* page = open();
    // The page keeps the engine's source: the engine goes with the page.
    page->AdoptSource(std::move(source));
    for (char16_t c : std::u16string_view(u"Camp")) page->OnKey(c);
    ASSERT_TRUE(WaitUntil([&] { return !engine->IsCategoryWorkerBusy(); }));
    Pump();
    ASSERT_GE(page->matchList->GetCount(), 1);
    EXPECT_EQ(Rows(page->matchList)[0], "Camping Mittagspitze");

    // The full list's address comes from the address worker as the page
    // takes its pages on the loop.
    page->ToggleList();
    ASSERT_EQ(Rows(page->resultList), (Strings{"Camping Mittagspitze"}));
    ASSERT_TRUE(WaitUntil([&] {
        Pump();
        const auto* row = static_cast<const ListItem*>(page->resultList->GetItem(0));
        return row != nullptr && row->HasSubText();
    }));
    EXPECT_NE(Utf16ToUtf8String(static_cast<const ListItem*>(page->resultList->GetItem(0))->subText)
                  .find("Landstrasse"),
              std::string::npos);

    page->resultList->SetSelection(0);
    page->ChooseRow();
    ASSERT_EQ(maker.requests.size(), 1u);
    const GuideDetailRequest& r = maker.requests[0];
    EXPECT_EQ(r.title, u"Camping Mittagspitze");
    const auto& detail = std::get<search::Type2Detail>(r.detail);
    EXPECT_EQ(Utf16ToUtf8String(std::u16string(detail.texts[1].view())), "+423 232 23 63");
    EXPECT_EQ(r.Word(0), 0x1Bu);
    maker.last->Destroy();
    page->Destroy();
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
}

}  // namespace guidelist
}  // namespace
}  // namespace nav::test
