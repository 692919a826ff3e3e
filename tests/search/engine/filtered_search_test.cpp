// The attribute-filtered guide search of the engine on the guide card
// (nav/test/guide_card.h): first passing rows, typed matches, several
// areas, remembered rows and the row arguments.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/workers/list_page.h"
#include "nav/test/guide_card.h"
#include "nav/test/wait.h"

namespace nav::search::filtered_search_test {
namespace {

using engine_test::LitRows;
using GuideEngine = engine_test::PointEngine;
using Strings = std::vector<std::string>;

constexpr uint32_t kAddressType = 281;

// Each test gets a freshly opened card and an engine that reads from it. The attached view has two
// lists and a label: child 0 receives the short lists of StartCategorySearch, ShowCategoryPage and
// MatchCategoryInput, child 1 the longer ones that List asks for.
class GuideSearchTest : public test::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        card_ = std::make_unique<test::GuideCard>();
        ASSERT_EQ(card_->Open(), 0);
        store_ = std::make_unique<RecentSearches>(nullptr);
        AddressReaders readers;
        readers.db = &card_->db();
        readers.places = &card_->region.places;
        readers.names = &card_->region.names;
        readers.areas = &card_->region.areas;
        engine_test::MakeTestEngine(&engine_, store_.get(), readers);
        card_->Attach(*engine_, 2);
        view_ = engine_test::AttachPlainView(*engine_, {kResultList, kResultList, kResultLabel});
        engine_->SetRegion(0);
    }
    // The engine goes first because its readers hold plain pointers into the card's database and
    // region. Releasing the card earlier would leave them dangling.
    void TearDown() override {
        engine_.reset();
        card_.reset();
        ToolkitFixture::TearDown();
    }
    void List(const std::u16string& text) {
        engine_->ListCategoryNames(static_cast<int>(text.size()), text.c_str(), 0, kAddressType);
    }

    std::unique_ptr<test::GuideCard> card_;
    std::unique_ptr<RecentSearches> store_;
    std::unique_ptr<GuideEngine> engine_;
    // Borrowed from AttachPlainView; the fixture does not delete it.
    ResultView* view_ = nullptr;
};

TEST_F(GuideSearchTest, FirstPassingRows) {
    struct Case {
        AttributeFilter filter;
        int count;
        Strings rows;
    };
    // Each filter is a kind followed by three bytes. With kind 2, zero bytes narrow nothing, so
    // rows 0 and 1 come first; {4, 0, 0} passes over Bergsee (id 1) and reaches Berghof (id 2). At
    // most two rows are shown, and the result is their number.
    const Case cases[] = {
        {{2, {0, 0, 0}}, 2, {"Alpenblick|", "Bergsee|"}},
        {{2, {4, 0, 0}}, 2, {"Alpenblick|", "Berghof|"}},
        {{2, {0, 2, 0}}, 2, {"Seeblick|", "Lakeview (Seeblick)|"}},
        {{2, {0, 0, 0x20}}, 0, {}},
        {{0, {0xFF, 0xFF, 0xFF}}, 2, {"Alpenblick|", "Bergsee|"}},  // kind 0 passes all
        {{3, {0, 0, 0}}, 0, {}},  // a type-2 table never passes kind 3
    };
    // All cases share one engine and view, so the cases that expect no rows also check that a
    // search without hits clears the rows of the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int{c.filter.kind});
        EXPECT_EQ(engine_->StartCategorySearch(c.filter), c.count);
        EXPECT_EQ(LitRows(*view_, 0), c.rows);
    }
}

TEST_F(GuideSearchTest, FullListsKeepClassThreeOnlyForTypedText) {
    engine_->StartCategorySearch({2, {0, 0, 0}});
    List(u"");
    // The first rows leave class 3 (Waldrand) out; the class-1 name shows
    // its feature's first name.
    EXPECT_EQ(LitRows(*view_, 1),
              (Strings{"Alpenblick|", "Bergsee|", "Berghof|", "Seeblick|", "Lakeview (Seeblick)|"}));
    List(u"Wald");
    EXPECT_EQ(LitRows(*view_, 1), (Strings{"Waldrand|Wald"}));
    List(u"Berg");
    EXPECT_EQ(LitRows(*view_, 1), (Strings{"Bergsee|Berg", "Berghof|Berg"}));
    // Rows count within the list last shown, not by id: row 1 of the "Berg" list is Berghof, whose
    // id is 2. Row 2 is one past the end.
    EXPECT_EQ(engine_->SelectNameRow(1), 0);
    EXPECT_EQ(engine_->selectedRowId(), 2);
    EXPECT_EQ(engine_->SelectNameRow(2), -1);
    EXPECT_EQ(engine_->SelectNameRow(-1), -1);
}

TEST_F(GuideSearchTest, CityWhoseFirstAreaHasNoMatchListsTheOthers) {
    // Houston (row 0) has no "Seeb"; Paris (row 1) has Seeblick.
    engine_->ChooseAreas(0, {0, 1});
    EXPECT_EQ(engine_->StartCategorySearch({2, {0, 0, 0}}), 2);
    List(u"Seeb");
    EXPECT_EQ(LitRows(*view_, 1), (Strings{"Seeblick|Seeb"}));
    List(u"Berg");
    EXPECT_EQ(LitRows(*view_, 1), (Strings{"Bergsee|Berg", "Berghof|Berg"}));
    // The first rows of both areas merge by id.
    List(u"");
    // The search without chosen areas also lists five, so by count the merge neither drops nor
    // doubles a row.
    EXPECT_EQ(LitRows(*view_, 1).size(), 5u);
}

TEST_F(GuideSearchTest, RememberedRowsAndPages) {
    engine_->StartCategorySearch({2, {4, 0, 0}});
    ListPage page;
    // A page filled by hand stands in for the worker's. Its ids are shown as given, and the typed
    // text only decides the highlighting: Seeblick appears although "Lake" does not match it.
    page.ids[0] = 3;
    page.ids[1] = 4;
    const std::u16string typed = u"Lake";
    engine_->ShowCategoryPage(page, typed.c_str(), static_cast<int>(typed.size()));
    EXPECT_EQ(LitRows(*view_, 0), (Strings{"Seeblick|", "Lakeview (Seeblick)|Lake"}));
    // With 1 as first argument and no text, the rows found by StartCategorySearch return at once,
    // with no worker running.
    engine_->MatchCategoryInput(1, u"", 0, 0, 280);
    EXPECT_EQ(LitRows(*view_, 0), (Strings{"Alpenblick|", "Berghof|"}));
    // The row ids are restored along with the texts: row 1 is id 2 again, no longer the page's id
    // 4.
    EXPECT_EQ(engine_->SelectNameRow(1), 0);
    EXPECT_EQ(engine_->selectedRowId(), 2);
}

TEST_F(GuideSearchTest, CategoryWorkerServesTheFilter) {
    EXPECT_FALSE(engine_->IsCategoryWorkerBusy());
    engine_->StartCategorySearch({2, {4, 0, 0}});
    ASSERT_EQ(engine_->StartCategoryWorker(), 0);
    ASSERT_NE(engine_->categoryListWorker(), nullptr);
    const uint16_t window = mgr_->CreateWindow(kRootWindowId, 0, 0, 10, 10, true);
    const std::u16string typed = u"Berg";
    engine_->MatchCategoryInput(0, typed.c_str(), static_cast<int>(typed.size()), window, 280);
    WndMsg msg;
    // The answer arrives through the window manager's queue, so the test polls. Failed reads and
    // messages of other types are dropped, and msg keeps the matching one for TakeListPage below.
    ASSERT_TRUE(test::WaitUntil([&] {
        while (mgr_->Queue().HasMessages()) {
            if (mgr_->GetMessage(&msg) >= 0 && msg.type == 280) return true;
        }
        return false;
    }));
    ListPage page = TakeListPage(&msg);
    EXPECT_EQ(page.ids[0], 2);
    // Bergsee (id 1) also begins with "Berg" but fails the filter, so the page holds one id and
    // the next slot is -1.
    EXPECT_EQ(page.ids[1], -1);
    engine_->ShowCategoryPage(page, typed.c_str(), static_cast<int>(typed.size()));
    EXPECT_EQ(LitRows(*view_, 0), (Strings{"Berghof|Berg"}));
    EXPECT_EQ(engine_->StopCategoryWorker(), 0);
    EXPECT_EQ(engine_->categoryListWorker(), nullptr);
}

}  // namespace
}  // namespace nav::search::filtered_search_test
