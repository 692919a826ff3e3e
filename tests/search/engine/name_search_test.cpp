// The point name search of the engine on a card of feature type 0 and a
// POI set (nav/test/poi_name_card.h): first rows, remembered rows, typed
// matches over one or several areas, set A and set B, row texts, row
// selection, and the name list worker's pages through the real queue.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/workers/list_page.h"
#include "nav/test/poi_name_card.h"
#include "nav/test/wait.h"
#include "nav/text/text.h"

namespace nav::search::name_search_test {
namespace {

using engine_test::LitRows;
using NameEngine = engine_test::PointEngine;
using engine_test::PlainLabel;
using engine_test::PlainList;
using Strings = std::vector<std::string>;

constexpr uint32_t kPageType = 280;
constexpr uint32_t kAddressType = 281;

class PointNameTest : public test::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        card_ = std::make_unique<test::PoiNameCard>();
        ASSERT_EQ(card_->Open(), 0);
        store_ = std::make_unique<RecentSearches>(nullptr);
        engine_test::MakeTestEngine(&engine_, store_.get(), card_->Readers());
        engine_->AttachPoiData(&card_->db(), card_->Poi(), &card_->region.places, &card_->region.names,
                               &card_->region.areas, nullptr, nullptr, nullptr);
        view_ = engine_test::AttachPlainView(*engine_, {kResultList, kResultList, kResultLabel});
        engine_->SetRegion(0);
    }
    void TearDown() override {
        engine_.reset();
        card_.reset();
        ToolkitFixture::TearDown();
    }

    Strings Rows(int child) { return LitRows(*view_, child); }
    std::vector<int32_t> RowIds(int n) {
        std::vector<int32_t> out;
        for (int i = 0; i < n; ++i) out.push_back(engine_->nameRowId(i));
        return out;
    }
    void ListNames(int source, const std::u16string& text) {
        engine_->ListNames(source, static_cast<int>(text.size()), text.c_str(), 0, kAddressType);
    }

    std::unique_ptr<test::PoiNameCard> card_;
    std::unique_ptr<RecentSearches> store_;
    std::unique_ptr<NameEngine> engine_;
    ResultView* view_ = nullptr;
};

TEST_F(PointNameTest, FirstRowsAndRememberedRowsForAnEmptyText) {
    EXPECT_EQ(engine_->StartNameSearch(0, 3), 2);
    EXPECT_EQ(engine_->NameAreas(), (std::vector<int32_t>{-1}));
    EXPECT_EQ(Rows(0), (Strings{"Alpenhaus|", "Bergsee|"}));
    EXPECT_EQ(RowIds(3), (std::vector<int32_t>{0, 1, -1}));

    // A page replaces them; key kind 1 with an empty text brings them back.
    ListPage page;
    page.ids[0] = 2;
    const std::u16string typed = u"Bergh";
    engine_->ShowNamePage(0, page, typed.c_str(), static_cast<int>(typed.size()));
    EXPECT_EQ(Rows(0), (Strings{"Berghof|Bergh"}));
    EXPECT_EQ(RowIds(2), (std::vector<int32_t>{2, -1}));
    engine_->MatchNameInput(0, 1, u"", 0, 0, kPageType);
    EXPECT_EQ(Rows(0), (Strings{"Alpenhaus|", "Bergsee|"}));
    EXPECT_EQ(RowIds(2), (std::vector<int32_t>{0, 1}));
    // Any other key kind sends the empty text to the worker (none here):
    // the list stays.
    engine_->MatchNameInput(0, 2, u"", 0, 0, kPageType);
    EXPECT_EQ(Rows(0).size(), 2u);
}

TEST_F(PointNameTest, TypedMatchesOfSetAAndSetB) {
    engine_->StartNameSearch(0, 3);
    ListNames(0, u"Berg");
    // Class 3 (Bergwald) is left out of set A; a class-1 name shows the
    // first name unless that would pass 63 characters.
    const std::string longName = Utf16ToUtf8String(std::u16string(test::kPoiNameCardLongName));
    EXPECT_EQ(Rows(1), (Strings{"Bergsee|Berg", "Berghof|Berg", "Bergblick (Seeblick)|Berg", longName + "|Berg"}));
    engine_->UseSetB(true);
    ListNames(0, u"Bergw");
    EXPECT_EQ(Rows(1), (Strings{"Bergwald|Bergw"}));
    engine_->UseSetB(false);
    ListNames(0, u"Bergw");
    EXPECT_EQ(Rows(1), Strings{});
    // An empty text: the first rows of the areas, class 3 left out.
    ListNames(0, u"");
    EXPECT_EQ(Rows(1).size(), 7u);
}

TEST_F(PointNameTest, CityWhoseFirstAreaHasNoMatchListsTheOthers) {
    // Houston (row 0) has no "Berg"; Paris (row 1) has four.
    engine_->ChooseAreas(0, {0, 1});
    EXPECT_EQ(engine_->StartNameSearch(0, 3), 2);
    EXPECT_EQ(engine_->NameAreas(), (std::vector<int32_t>{0, 1}));
    ListNames(0, u"Berg");
    EXPECT_EQ(Rows(1).size(), 4u);
    EXPECT_EQ(RowIds(5), (std::vector<int32_t>{1, 2, 5, 7, -1}));
    // The category narrows each area.
    engine_->SetCategory(22);
    engine_->StartNameSearch(0, 3);
    ListNames(0, u"Berg");
    EXPECT_EQ(Rows(1), (Strings{"Bergsee|Berg"}));
}

TEST_F(PointNameTest, RowsOutsideTheListAnswerMinusOne) {
    engine_->StartNameSearch(0, 3);
    ListNames(0, u"Bergh");
    ASSERT_EQ(Rows(1).size(), 1u);
    for (int row : {-1, 1, 69, 70, 1000}) {
        EXPECT_EQ(engine_->SelectNameRow(row), -1) << row;
        EXPECT_EQ(engine_->selectedRowId(), -1);
    }
    FeatureRecord record;
    EXPECT_EQ(engine_->GetNamePosition(&record), -1);
    EXPECT_EQ(engine_->SelectNameRow(0), 0);
    EXPECT_EQ(engine_->selectedRowId(), 2);
    ASSERT_EQ(engine_->GetNamePosition(&record), 0);
    EXPECT_EQ(std::u16string(record.name.data(), record.nameLength), u"Berghof");
    EXPECT_EQ(record.pointX, 12);
    EXPECT_EQ(record.pointY, 30);
}

TEST_F(PointNameTest, PoiFileRows) {
    // The flagged entries, in list order.
    EXPECT_EQ(engine_->StartNameSearch(1, 3), 2);
    EXPECT_EQ(Rows(0), (Strings{"Berg 05|", "Alte Bruecke|"}));
    ListNames(1, u"B");
    EXPECT_EQ(Rows(1).size(), 70u);
    EXPECT_EQ(RowIds(2), (std::vector<int32_t>{0, 1}));
    ListNames(1, u"Br");
    EXPECT_EQ(Rows(1), (Strings{"Alte Bruecke|Br"}));
    // Under every key of "A": still one row.
    ListNames(1, u"Alte");
    EXPECT_EQ(Rows(1), (Strings{"Alte Bruecke|Alte"}));
    EXPECT_EQ(engine_->SelectNameRow(0), 0);
    EXPECT_EQ(engine_->selectedRowId(), 83);
    EXPECT_EQ(engine_->SelectNameRow(1), -1);
    // The empty text: the flagged entries again, up to 70.
    ListNames(1, u"");
    EXPECT_EQ(Rows(1), (Strings{"Berg 05|", "Alte Bruecke|"}));
}

TEST_F(PointNameTest, WorkerPagesThroughTheQueue) {
    for (int source : {0, 1}) {
        SCOPED_TRACE(source);
        engine_->StartNameSearch(source, 3);
        ASSERT_EQ(engine_->StartNameWorker(source), 0);
        ASSERT_NE(engine_->nameListWorker(source), nullptr);
        const uint16_t window = mgr_->CreateWindow(kRootWindowId, 0, 0, 10, 10, true);
        const std::u16string typed = u"Bergh";
        engine_->MatchNameInput(source, 0, typed.c_str(), static_cast<int>(typed.size()), window, kPageType);
        WndMsg msg;
        bool found = false;
        ASSERT_TRUE(test::WaitUntil([&] {
            while (mgr_->Queue().HasMessages()) {
                if (mgr_->GetMessage(&msg) >= 0 && msg.type == kPageType) return found = true;
            }
            return false;
        }));
        ASSERT_TRUE(found);
        ListPage page = TakeListPage(&msg);
        EXPECT_EQ(page.Text(), typed);
        engine_->ShowNamePage(source, page, typed.c_str(), static_cast<int>(typed.size()));
        EXPECT_EQ(Rows(0), source == 0 ? (Strings{"Berghof|Bergh"}) : Strings{});
        EXPECT_EQ(engine_->StopNameWorker(source), 0);
        EXPECT_EQ(engine_->nameListWorker(source), nullptr);
        EXPECT_FALSE(engine_->IsNameWorkerBusy(source));
    }
}

}  // namespace
}  // namespace nav::search::name_search_test
