// The address search's step pages on the address card, with the engine's
// real street worker answering through the window manager's queue: typing
// with the typed letters highlighted, stale and orphaned worker answers,
// the full-list toggle, the street's city and part lists, rows chosen while
// the worker works, and the postcode pages' OK key and small-screen form.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "nav/screens/destination/step_pages.h"
#include "nav/search/engine/city_lister.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/test/address_card.h"
#include "nav/test/wait.h"
#include "nav/text/text.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// The real engine; only the worker's busy answer can be forced, to hold
// the page in the state of a search still running.
class HeldWorkerEngine final : public search::SearchEngine {
public:
    using SearchEngine::SearchEngine;
    bool IsStreetWorkerBusy() override { return holdBusy || SearchEngine::IsStreetWorkerBusy(); }
    uint16_t RegionCountryCode() override { return country != 0 ? country : SearchEngine::RegionCountryCode(); }
    bool holdBusy = false;
    uint16_t country = 0;  // 0: the card's
};

// Notes a page's destroy message and whether the user cancelled it.
struct CloseWatch {
    bool closed = false;
    bool byUser = false;
    static int32_t On(void* user, const WndMsg&, intptr_t page) {
        auto* self = static_cast<CloseWatch*>(user);
        self->closed = true;
        self->byUser = reinterpret_cast<Page*>(page)->closedByUser;
        return 0;
    }
    void Watch(Page* page) {
        page->AddMessageHook(MSG_DESTROY, this, &CloseWatch::On, reinterpret_cast<intptr_t>(page));
    }
};

std::vector<std::string> RowTexts(const ListBox* list) {
    std::vector<std::string> out;
    for (int32_t r = 0; r < list->GetCount(); ++r) out.push_back(Utf16ToUtf8String(list->GetItem(r)->textString()));
    return out;
}

int32_t RowOf(const ListBox* list, const std::string& text) {
    const std::vector<std::string> rows = RowTexts(list);
    const auto at = std::find(rows.begin(), rows.end(), text);
    return at == rows.end() ? -1 : static_cast<int32_t>(at - rows.begin());
}

class StepPagesTest : public search::engine_test::AddressEngineTest<HeldWorkerEngine> {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        MakeCard();
    }
    void TearDown() override {
        // Pages stop the engine's worker when they go: before the engine.
        while (GetPageCount() > 0) PopPage();
        Pump();
        AddressEngineTest::TearDown();
    }
    void MakeCard() {
        ASSERT_NO_FATAL_FAILURE(MakeOnAddressCard());
        engine_->SetRegion(0);
    }
    void ChooseCity(std::u16string_view name) {
        engine_->GetCityList()->SetRow(0, 0, card_->City(name));
        ASSERT_EQ(engine_->SelectCity(0, name.data(), static_cast<int>(name.size())), 0);
    }
    void WholeRegion() { engine_->SelectCityByName(u"", 0); }

    template <typename P>
    P* Open(P* page) {
        page->Show();
        Pump();
        return page;
    }
    StreetListPage* OpenStreets() { return Open(new StreetListPage(nullptr, engine_.get(), u"Street", 6)); }

    // Waits until the real worker has posted every page of its requests
    // (it posts them before it goes idle); they stay queued until Pump.
    void WaitForWorker() {
        ASSERT_TRUE(WaitUntil([&] { return !engine_->SearchEngine::IsStreetWorkerBusy(); }));
    }
    static void Type(KeyboardPage* page, std::u16string_view keys) {
        for (char16_t c : keys) page->OnKey(c);
    }
    static std::vector<std::string> Lit(SearchStepPage* page, int child) {
        return search::engine_test::LitRows(*page->view(), child);
    }
};

TEST_F(StepPagesTest, TypingWritesTwoMatchRowsWithTheTypedLettersHighlighted) {
    ChooseCity(u"Alton");
    StreetListPage* page = OpenStreets();
    // The start list: the city's first streets, nothing typed.
    EXPECT_EQ(page->matchList->GetCount(), 2);

    Type(page, u"L");
    // Until the worker answers, two grey placeholder rows.
    ASSERT_EQ(page->matchList->GetCount(), 2);
    for (int32_t r = 0; r < 2; ++r) {
        const auto* row = static_cast<const ListItem*>(page->matchList->GetItem(r));
        const std::u16string& text = row->textString();
        EXPECT_TRUE(text.size() >= 3 && text.substr(text.size() - 3) == u"...");
        EXPECT_EQ(std::vector<int32_t>(row->painterWords + 1, row->painterWords + 6),
                  (std::vector<int32_t>{kGrey565, kGrey565, kGrey565, kGrey565, kWhite565}));
    }
    WaitForWorker();
    Pump();
    // A name beginning with the letter, then a later word beginning so.
    // (The first run of the typed letters is marked, wherever the match.)
    EXPECT_EQ(Lit(page, 0), (std::vector<std::string>{"Long Road|L", "Mill Lane|L"}));
    EXPECT_EQ(page->pagesDropped(), 0);
}

TEST_F(StepPagesTest, StaleAnswersAreDroppedAndAnswersOfClosedPagesFreed) {
    ChooseCity(u"Alton");
    StreetListPage* page = OpenStreets();
    Type(page, u"M");
    WaitForWorker();  // the answer for "M" waits in the queue
    Type(page, u"I");
    WaitForWorker();
    Pump();
    // "M"'s answer came for a text no longer typed: dropped (ASan reports
    // its record if it is not freed).
    EXPECT_GE(page->pagesDropped(), 1);
    EXPECT_GE(page->pagesShown(), 1);
    EXPECT_EQ(Lit(page, 0), (std::vector<std::string>{"Mill Lane|Mi"}));

    // A page closed while its answer is queued never reads it.
    CloseWatch watch;
    watch.Watch(page);
    Type(page, u"L");
    WaitForWorker();
    page->Destroy();
    Pump();
    EXPECT_TRUE(watch.closed);
    EXPECT_EQ(engine_->viewCount(), 0);
    EXPECT_EQ(engine_->streetWorker(), nullptr);
}

TEST_F(StepPagesTest, DeleteOnAnEmptyEntryCallsNothing) {
    ChooseCity(u"Alton");
    struct Case {
        const char* name;
        SearchStepPage* (*make)(search::SearchEngine* engine);
    };
    const Case cases[] = {
        {"city", [](search::SearchEngine* e) -> SearchStepPage* { return new CityListPage(nullptr, e, u"C", 1); }},
        {"street", [](search::SearchEngine* e) -> SearchStepPage* { return new StreetListPage(nullptr, e, u"S", 1); }},
        {"postcode",
         [](search::SearchEngine* e) -> SearchStepPage* { return new PostcodeListPage(nullptr, e, u"P", 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchStepPage* page = Open(c.make(engine_.get()));
        ASSERT_NE(page->matchList, nullptr);
        // Every engine call of typing writes the match list; emptied, it
        // shows whether one ran.
        page->matchList->Clear();
        const int busy = busyPresents_;
        page->OnTextChanged(true, u"", 0);
        Pump();
        EXPECT_EQ(page->matchList->GetCount(), 0);
        EXPECT_EQ(busyPresents_, busy);
        page->Destroy();
        Pump();
    }

    // Deleting the last typed letter is a real key: the start list returns.
    auto* city = Open(new CityListPage(nullptr, engine_.get(), u"City", 4));
    Type(city, u"B");
    city->matchList->Clear();
    Type(city, std::u16string(1, TextEntry::kBackspace));
    EXPECT_GT(city->matchList->GetCount(), 0);
}

TEST_F(StepPagesTest, TwoTogglesWithOneTextFillTheListOnce) {
    auto* page = Open(new CityListPage(nullptr, engine_.get(), u"City", 4));
    Type(page, u"B");
    page->ToggleList();
    ASSERT_TRUE(page->listShown());
    EXPECT_EQ(RowOf(page->resultList, "Berwick"), 0);
    page->ToggleList();
    EXPECT_FALSE(page->listShown());
    // Emptied behind the engine's back, the list stays empty when it is
    // shown again for the same text: it is not filled again.
    page->resultList->Clear();
    page->ToggleList();
    EXPECT_EQ(page->resultList->GetCount(), 0);
    // Typing is ignored while the full list shows.
    page->OnTextChanged(false, u"BX", 2);
    EXPECT_EQ(page->resultList->GetCount(), 0);
    page->ToggleList();
    Type(page, u"E");
    page->ToggleList();
    EXPECT_EQ(RowOf(page->resultList, "Berwick"), 0);

    // The street list shown again for the same text starts at its first row.
    page->Destroy();
    Pump();
    ChooseCity(u"Alton");
    StreetListPage* streets = OpenStreets();
    streets->ToggleList();
    ASSERT_GT(streets->resultList->GetCount(), 3);
    streets->resultList->SetSelection(3);
    streets->ToggleList();
    streets->ToggleList();
    EXPECT_EQ(streets->resultList->selected, 0);
}

TEST_F(StepPagesTest, StreetsTheEngineCannotSettleGoThroughTheirCityOrPartList) {
    struct Case {
        const char16_t* city;  // null: the whole region
        const char* street;
        int32_t kind;
        const char* chosen;  // the street text after the part list's row 0
    };
    const Case cases[] = {
        {u"Berwick", "Station Road", 0, "Station Road(New Town)"},
        {nullptr, "Long Road", 2, "Long Road"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.street);
        if (c.city != nullptr) {
            ChooseCity(c.city);
        } else {
            WholeRegion();
        }
        StreetListPage* page = OpenStreets();
        CloseWatch streetClosed;
        streetClosed.Watch(page);
        page->ToggleList();
        int32_t row = RowOf(page->resultList, c.street);
        ASSERT_GE(row, 0);

        auto choose = [&]() -> StreetPartsListPage* {
            page->resultList->SetSelection(row);
            page->ChooseRow();
            Pump();
            return dynamic_cast<StreetPartsListPage*>(GetTopPage());
        };
        StreetPartsListPage* parts = choose();
        ASSERT_NE(parts, nullptr);
        EXPECT_EQ(parts->kind(), c.kind);
        EXPECT_EQ(page->IsShown(), 0);
        EXPECT_GE(parts->resultList->GetCount(), 2);
        EXPECT_EQ(Utf16ToUtf8String(std::u16string(parts->view()->GetChildText(0, 0),
                                                   static_cast<size_t>(parts->view()->GetChildTextLength(0, 0)))),
                  c.street);

        // Cancelled, the street list shows again and is the engine's view.
        parts->Cancel();
        Pump();
        EXPECT_FALSE(streetClosed.closed);
        EXPECT_EQ(GetTopPage(), page);
        EXPECT_NE(page->IsShown(), 0);
        page->ToggleList();
        const std::u16string initial(1, static_cast<char16_t>(c.street[0]));
        Type(page, initial);
        WaitForWorker();
        Pump();
        EXPECT_NE(RowOf(page->matchList, c.street), -1);
        EXPECT_GT(page->pagesShown(), 0);

        // A row of the part list settles the street and closes both pages.
        page->ToggleList();
        WaitForWorker();
        Pump();
        row = RowOf(page->resultList, c.street);
        ASSERT_GE(row, 0);
        parts = choose();
        ASSERT_NE(parts, nullptr);
        parts->resultList->SetSelection(0);
        parts->ChooseRow();
        Pump();
        EXPECT_TRUE(streetClosed.closed);
        EXPECT_FALSE(streetClosed.byUser);
        EXPECT_EQ(GetPageCount(), 0);
        std::u16string text;
        ASSERT_EQ(engine_->GetStreetText(&text), 0);
        EXPECT_EQ(Utf16ToUtf8String(text), c.chosen);
        EXPECT_EQ(engine_->viewCount(), 0);
    }
}

TEST_F(StepPagesTest, WhileTheWorkerWorksRowsAndTheFullListAreRefused) {
    ChooseCity(u"Alton");
    StreetListPage* page = OpenStreets();
    CloseWatch watch;
    watch.Watch(page);
    engine_->holdBusy = true;
    page->ToggleList();
    EXPECT_FALSE(page->listShown());
    engine_->holdBusy = false;
    page->ToggleList();
    ASSERT_TRUE(page->listShown());
    const int32_t row = RowOf(page->resultList, "High Street");
    ASSERT_GE(row, 0);
    page->resultList->SetSelection(row);

    engine_->holdBusy = true;
    page->ChooseRow();
    Pump();
    EXPECT_FALSE(watch.closed);
    std::u16string text;
    EXPECT_EQ(engine_->GetStreetText(&text), -1);

    engine_->holdBusy = false;
    page->ChooseRow();
    Pump();
    EXPECT_TRUE(watch.closed);
    ASSERT_EQ(engine_->GetStreetText(&text), 0);
    EXPECT_EQ(Utf16ToUtf8String(text), "High Street");
}

TEST_F(StepPagesTest, PostcodeOkClosesOrShowsMessage27AndTheSamePageAgain) {
    struct Case {
        bool entryPage;
        const char16_t* code;
        bool closes;
    };
    const Case cases[] = {
        {true, u"AL1 1AA", true},   // located: 0
        {true, u"AL1 9ZZ", true},   // a shorter code: -2
        {true, u"ZZ9", false},      // -1
        {false, u"AL1", true},
        {false, u"ZZ9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8String(c.code) + (c.entryPage ? " entry" : " list"));
        SearchStepPage* page = c.entryPage
                                   ? static_cast<SearchStepPage*>(new PostcodeEntryPage(nullptr, engine_.get()))
                                   : new PostcodeListPage(nullptr, engine_.get(), u"Code", 4);
        Open(page);
        CloseWatch watch;
        watch.Watch(page);
        const std::u16string code = c.code;
        ASSERT_NE(page->entryField, nullptr);
        page->entryField->SetTextW(code.data(), static_cast<int32_t>(code.size()));
        if (c.entryPage) {
            static_cast<PostcodeEntryPage*>(page)->OnOk();
        } else {
            static_cast<PostcodeListPage*>(page)->OnOk();
        }
        Pump();
        EXPECT_EQ(watch.closed, c.closes);
        if (c.closes) {
            EXPECT_FALSE(watch.byUser);
            continue;
        }
        auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(page->IsShown(), 0);
        box->Close(1);
        Pump();
        EXPECT_NE(page->IsShown(), 0);
        EXPECT_EQ(GetTopPage(), page);
        EXPECT_EQ(std::u16string(page->entryField->GetText(), static_cast<size_t>(page->entryField->GetLength())),
                  code);
        page->Destroy();
        Pump();
    }
}

TEST_F(StepPagesTest, PostcodeListWritesItsMatchesIntoAListBesideTheEntry) {
    auto* page = Open(new PostcodeListPage(nullptr, engine_.get(), u"Code", 4));
    ASSERT_NE(page->matchList, nullptr);
    EXPECT_EQ(page->view()->Child(0), page->matchList);
    // Clear of the entry and of the keys below it.
    EXPECT_GE(page->matchList->x(), page->entryField->x() + page->entryField->width());
    for (int i = 0; i < page->keyCount; ++i) {
        EXPECT_LE(page->matchList->y() + page->matchList->height(), page->keys[i]->y());
    }
    Type(page, u"A");
    EXPECT_GT(page->matchList->GetCount(), 0);
    const int row = RowOf(page->matchList, "AL1");
    ASSERT_NE(row, -1);

    // A tapped code is chosen as the form's city, as OK chooses a typed one.
    ASSERT_EQ(engine_->GetSelectedCity(nullptr, nullptr), -1);
    CloseWatch watch;
    watch.Watch(page);
    page->matchList->selected = row;
    page->ChooseRow();
    Pump();
    EXPECT_TRUE(watch.closed);
    EXPECT_FALSE(watch.byUser);
    uint8_t kind = 0;
    int32_t id = -1;
    ASSERT_EQ(engine_->GetSelectedCity(&kind, &id), 0);
    auto* chosen = Open(new PostcodeListPage(nullptr, engine_.get(), u"Code", 4));
    chosen->entryField->SetTextW(u"AL1", 3);
    chosen->OnOk();
    Pump();
    uint8_t typedKind = 0;
    int32_t typedId = -1;
    ASSERT_EQ(engine_->GetSelectedCity(&typedKind, &typedId), 0);
    EXPECT_EQ(kind, typedKind);
    EXPECT_EQ(id, typedId);
}

TEST_F(StepPagesTest, OnSmallScreensThePostcodePagesCanOnlyBeCancelled) {
    TearDown();
    SetUpScreen(320, 240);
    MakeCard();
    for (bool entryPage : {true, false}) {
        SCOPED_TRACE(entryPage ? "entry" : "list");
        SearchStepPage* page = entryPage
                                   ? static_cast<SearchStepPage*>(new PostcodeEntryPage(nullptr, engine_.get()))
                                   : new PostcodeListPage(nullptr, engine_.get(), u"Code", 4);
        Open(page);
        EXPECT_EQ(page->entryField, nullptr);
        EXPECT_EQ(page->matchList, nullptr);
        EXPECT_EQ(page->keyCount, 0);
        EXPECT_EQ(page->okCallback, nullptr);
        ImageButton* close = page->closeButton();
        ASSERT_NE(close, nullptr);
        CloseWatch watch;
        watch.Watch(page);
        Tap(close->x() + close->width() / 2, close->y() + close->height() / 2);
        Pump();
        EXPECT_TRUE(watch.closed);
        EXPECT_TRUE(watch.byUser);
        EXPECT_EQ(engine_->viewCount(), 0);
    }
}

TEST_F(StepPagesTest, CrossingPageChoosesACrossStreetOrFreesTheCrossings) {
    ChooseCity(u"Alton");
    StreetListPage* streets = OpenStreets();
    streets->ToggleList();
    streets->resultList->SetSelection(RowOf(streets->resultList, "High Street"));
    streets->ChooseRow();
    Pump();
    ASSERT_EQ(GetPageCount(), 0);

    auto* page = Open(new CrossingListPage(nullptr, engine_.get(), u"Crossing", 8));
    EXPECT_EQ(RowTexts(page->matchList), (std::vector<std::string>{"Cross Road"}));
    Type(page, u"C");
    EXPECT_EQ(Lit(page, 0), (std::vector<std::string>{"Cross Road|C"}));
    CloseWatch chosen;
    chosen.Watch(page);
    page->matchList->SetSelection(0);
    page->ChooseRow();
    Pump();
    EXPECT_TRUE(chosen.closed);
    EXPECT_FALSE(chosen.byUser);
    LinkRef link{};
    std::u16string name;
    ASSERT_EQ(engine_->GetCrossingResult(&link, &name), 0);
    EXPECT_EQ(name, u"Cross Road");

    // The close button: cancelled, and the crossings found are let go.
    page = Open(new CrossingListPage(nullptr, engine_.get(), u"Crossing", 8));
    EXPECT_EQ(engine_->crossingCount(), 1);
    CloseWatch cancelled;
    cancelled.Watch(page);
    ImageButton* close = page->closeButton();
    Tap(close->x() + close->width() / 2, close->y() + close->height() / 2);
    Pump();
    EXPECT_TRUE(cancelled.byUser);
    EXPECT_EQ(engine_->crossingCount(), 0);
    EXPECT_EQ(engine_->viewCount(), 0);
}

TEST_F(StepPagesTest, StreetPageCancelledByCloseButtonOrBackKeyEndsTheStreetList) {
    for (bool backKey : {false, true}) {
        SCOPED_TRACE(backKey ? "back key" : "close button");
        ChooseCity(u"Alton");
        ASSERT_TRUE(engine_->CityHasStreets());
        StreetListPage* page = OpenStreets();
        ASSERT_NE(engine_->streetWorker(), nullptr);
        CloseWatch watch;
        watch.Watch(page);
        if (backKey) {
            page->SetFocus();
            Key(kKeyBack, true);
        } else {
            ImageButton* close = page->closeButton();
            Tap(close->x() + close->width() / 2, close->y() + close->height() / 2);
        }
        Pump();
        EXPECT_TRUE(watch.closed);
        EXPECT_TRUE(watch.byUser);
        // The city's areas the list worked on are dropped, the worker stopped.
        EXPECT_TRUE(engine_->areaList().empty());
        EXPECT_EQ(engine_->streetWorker(), nullptr);
    }
}

// The keyboard offers the alphabet of the region's country; never in area
// mode or without a region.
TEST_F(StepPagesTest, EntryKeyboardFollowsTheRegionsCountry) {
    engine_->country = 643;
    auto* city = Open(new CityListPage(nullptr, engine_.get(), u"City", 4));
    EXPECT_EQ(city->layoutId, 8);
    city->Destroy();
    Pump();
    engine_->SetRegion(search::SearchEngine::kNoRegion);
    city = Open(new CityListPage(nullptr, engine_.get(), u"City", 4));
    EXPECT_EQ(city->layoutId, KeyboardPage::LatinLayout());
}

// The region pages on the three-region card, with a "SMALLFLAG" set of two
// flags (frames 0 and 1, as the engine indexes them).
class RegionStepTest : public search::engine_test::EngineTest {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        archive_.reset();
        std::vector<ArchiveSet> sets = FixtureSets();
        sets.push_back({"SMALLFLAG", {SolidFrame(20, 14, kRed565), SolidFrame(20, 14, kBlue565)}});
        archive_ = std::make_unique<ScopedArchive>(sets);
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
    }
    void TearDown() override {
        while (GetPageCount() > 0) PopPage();
        Pump();
        EngineTest::TearDown();
    }
    template <typename P>
    P* Open(P* page) {
        page->Show();
        Pump();
        return page;
    }
};

TEST_F(RegionStepTest, FlagListTypesAndPicksAnArea) {
    Make(1);
    auto* page = Open(new RegionFlagListPage(nullptr, engine_.get(), u"Area", 4, true));
    ASSERT_GE(page->flagImageSet(), 0);
    EXPECT_EQ(page->layoutId, KeyboardPage::LatinLayout());
    CloseWatch watch;
    watch.Watch(page);
    page->OnKey(u'T');
    page->OnKey(u'X');
    EXPECT_EQ(RowTexts(page->matchList), (std::vector<std::string>{"Texas [TX]"}));
    page->ToggleList();
    ASSERT_EQ(RowTexts(page->resultList), (std::vector<std::string>{"Texas [TX]"}));
    const auto* texas = static_cast<const ListItem*>(page->resultList->GetItem(0));
    EXPECT_EQ(texas->further[0], page->flagImageSet());
    EXPECT_EQ(texas->further[1], 0);
    page->resultList->SetSelection(0);
    page->ChooseRow();
    Pump();
    EXPECT_TRUE(watch.closed);
    EXPECT_FALSE(watch.byUser);
    EXPECT_EQ(store_->Kind0Region(), search::engine_test::kRegionTexas);
}

TEST_F(RegionStepTest, RegionListPicksARegionOrIsLeftByItsBackButton) {
    Make(0);
    auto* page = Open(new RegionListPage(nullptr, engine_.get(), 1, 0));
    // Kind 1: the no-region row first, then every region by name.
    const std::vector<std::string> rows = RowTexts(page->resultList);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 1, rows.end()),
              (std::vector<std::string>{"Deutschland", "Ontario", "Texas"}));
    CloseWatch watch;
    watch.Watch(page);
    page->resultList->SetSelection(2);
    page->ChooseRow();
    Pump();
    EXPECT_TRUE(watch.closed);
    EXPECT_FALSE(watch.byUser);
    EXPECT_EQ(store_->Kind1Region(), search::engine_test::kRegionOntario);

    page = Open(new RegionListPage(nullptr, engine_.get(), 2, 0));
    EXPECT_EQ(page->resultList->GetCount(), 3);
    CloseWatch back;
    back.Watch(page);
    ImageButton* button = page->resultList->closeButton;
    ASSERT_NE(button, nullptr);
    Tap(page->resultList->x() + button->x() + button->width() / 2,
        page->resultList->y() + button->y() + button->height() / 2);
    Pump();
    EXPECT_TRUE(back.closed);
    EXPECT_TRUE(back.byUser);
    EXPECT_EQ(store_->Kind1Region(), search::engine_test::kRegionOntario);
}

}  // namespace
}  // namespace nav::test
