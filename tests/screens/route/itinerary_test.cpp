// The itinerary over a real plan on a small named card: its distance
// format, the rows for reached, skipped, the first open and later stops,
// reached rows ignored, the whole-plan flag while the map shows, and which
// leg the engine holds as stop pages come and go (under AddressSanitizer a
// leg freed by the wrong owner shows), with guidance restarted on the
// current leg when the page goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/screens/route/itinerary_page.h"
#include "nav/screens/route/route_summary_page.h"
#include "nav/ui/image_button.h"
#include "nav/ui/info_labels.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_label.h"
#include "summary_fixture.h"

namespace nav::test {
namespace {
namespace itinerarytest {

using summarytest::SummaryFixture;

struct DistanceCase {
    int64_t metres;
    uint8_t unit;  // settings byte 23
    const char* text;
};

TEST(ItineraryFormatTest, DistanceByTheUnitSettingTruncated) {
    const DistanceCase cases[] = {
        {0, 0, "  0m"},
        {999, 0, "999m"},
        {1000, 0, "1,0km"},
        {2300, 0, "2,3km"},
        {9999, 0, "9,9km"},
        {10000, 0, " 10km"},
        {12345, 0, " 12km"},
        {10000099, 0, "10000km"},
        {10000100, 0, "9999"},   // 10 000.1 km and more
        {868, 1, "949yd"},
        {869, 1, "0,53mi"},      // past 950 yards: miles
        {16000, 1, "9,94mi"},
        {16094, 1, " 10mi"},
        {289, 2, "948ft"},
        {290, 2, "0,18mi"},
        {-20, 0, "  0m"},        // a negative distance is none
        {1500, 7, "1,5km"},      // any other unit byte is metric
    };
    for (const DistanceCase& c : cases)
        EXPECT_EQ(ItineraryPage::FormatDistance(c.metres, c.unit, ",", "yd", "ft", "mi"), c.text)
            << c.metres << " m, unit " << int{c.unit};
}

bool Same(const std::vector<LinkRef>& a, const std::vector<LinkRef>& b) {
    if (a.size() != b.size() || a.empty()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!LinkRefEqual(a[i], b[i])) return false;
    return true;
}

class ItineraryTest : public SummaryFixture {
protected:
    ItineraryPage* Open() {
        auto* page = new ItineraryPage(nullptr);
        page->Show();
        Pump();
        return page;
    }
    DestInfoPage* TopInfo() { return dynamic_cast<DestInfoPage*>(GetTopPage()); }
    std::string RowText(const ItineraryPage& page, int32_t i) {
        const TextItem* item = page.list()->GetItem(i);
        return item != nullptr ? Utf16ToUtf8String(item->textString()) : "";
    }
    const ListItem* Row(const ItineraryPage& page, int32_t i) {
        return dynamic_cast<const ListItem*>(page.list()->GetItem(i));
    }
};

TEST_F(ItineraryTest, RowsOfReachedSkippedFirstOpenAndLaterStops) {
    MakePlan({1, 2, 0, 0}, 1);
    engine_.scripted = true;
    engine_.status.remainingDistance = 1500;
    engine_.status.remainingTime = 200;
    ItineraryPage* page = Open();
    EXPECT_EQ(Utf16ToUtf8String(page->planNameLabel()->text()), "Coast");
    EXPECT_EQ(Utf16ToUtf8String(page->longNameLabel()->text()), "The coast road");
    ASSERT_EQ(page->list()->GetCount(), 4);
    EXPECT_TRUE(page->list()->lastRowMarker);  // the fixed destination

    struct Expected {
        const char* name;
        std::string data;
        int64_t seconds;
    };
    const int64_t d3 = 1500 + plan_->legDistance(3);
    const int64_t t3 = 200 + plan_->legTime(3);
    const Expected rows[] = {
        {"Mill", "Reached", 0},
        {"Harbour", "Skipped", 0},
        {"Dock", ItineraryPage::FormatDistance(1500), 200},
        {"Pier", ItineraryPage::FormatDistance(d3), t3},
    };
    for (int32_t i = 0; i < 4; ++i) {
        const ListItem* row = Row(*page, i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(RowText(*page, i), rows[i].name) << i;
        EXPECT_EQ(row->data, rows[i].data) << i;
        EXPECT_EQ(row->tag, rows[i].seconds) << i;
        EXPECT_EQ(page->RowTimeText(i), rows[i].seconds == 0 ? "" : RichList::FormatDuration(
                                                                        static_cast<int32_t>(rows[i].seconds)))
            << i;
    }
    EXPECT_EQ(page->RowTimeText(2), "( 0:04)");
    EXPECT_GT(plan_->legDistance(3), 0u);
    EXPECT_GT(plan_->legTime(3), 0u);
    EXPECT_EQ(Utf16ToUtf8String(Row(*page, 1)->subText), "Harbour Road, Town");
    EXPECT_EQ(page->RowTimeText(9), "");

    // Reached and skipped rows open nothing.
    for (int32_t i : {0, 1}) {
        page->OpenStopInfo(i);
        Pump();
        EXPECT_TRUE(page->IsShown());
        EXPECT_EQ(GetPageCount(), 1);
    }
    EXPECT_EQ(engine_.installs, 0);
}

TEST_F(ItineraryTest, TheWholePlanFlagHoldsWhileTheMapShows) {
    MakePlan({0, 0});
    ItineraryPage* page = Open();
    EXPECT_FALSE(IsWholePlanShown());
    page->mapButton()->FireEvent("clicked", nullptr);
    Pump();
    EXPECT_TRUE(IsWholePlanShown());
    EXPECT_FALSE(page->IsShown());
    ASSERT_EQ(factory_.views, 1);
    EXPECT_EQ(factory_.lastCentre, plan_->entry()->start);
    EXPECT_EQ(factory_.lastHeading, 0);
    factory_.last->Destroy();
    Pump();
    EXPECT_FALSE(IsWholePlanShown());
    EXPECT_TRUE(page->IsShown());
}

TEST_F(ItineraryTest, ClosingWithoutAStopRestartsGuidanceOnTheRouteTheEngineHolds) {
    MakePlan({0, 0, 0});
    ItineraryPage* page = Open();
    page->closeAllButton()->FireEvent("clicked", nullptr);
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(engine_.Current(), installedLeg0_);  // re-initialised, not freed
    EXPECT_EQ(engine_.lastFurther, 1);
    EXPECT_EQ(engine_.guidanceStarts, 1);
    EXPECT_EQ(lines_, (std::vector<std::string>{"itinerary install leg=0 side=1", "guidance start"}));
}

TEST_F(ItineraryTest, ViewingLegsLeavesThePlanItsLegsAndBringsTheCurrentLegBack) {
    MakePlan({0, 0, 0, 0});
    const std::vector<LinkRef> current = installedLeg0_->links;
    std::vector<std::vector<LinkRef>> held;
    for (int leg = 1; leg < 4; ++leg) {
        ASSERT_NE(plan_->LegRoute(leg), nullptr);
        held.push_back(plan_->LegRoute(leg)->links);
    }
    ItineraryPage* page = Open();

    // Three stop pages: two legs the plan holds, then the current leg again.
    const int32_t rows[] = {2, 3, 0};
    for (int32_t row : rows) {
        page->OpenStopInfo(row);
        Pump();
        EXPECT_FALSE(page->IsShown());
        DestInfoPage* info = TopInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->leg(), row);
        ASSERT_NE(info->miniMap(), nullptr);
        // The engine drives a copy of the leg; the plan keeps its own.
        const Route* shown = engine_.Current();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(Same(shown->links, row == 0 ? current : held[static_cast<size_t>(row - 1)])) << row;
        if (row > 0) {
            EXPECT_NE(shown, plan_->LegRoute(row));
        }
        EXPECT_EQ(engine_.lastFurther, row + 1);
        info->Destroy();
        Pump();
        EXPECT_TRUE(page->IsShown());
    }
    ASSERT_NE(page->keptCurrentLeg(), nullptr);
    EXPECT_TRUE(Same(page->keptCurrentLeg()->links, current));

    page->Destroy();
    Pump();
    // Every leg the plan held is whole; the engine drives the current leg.
    for (int leg = 1; leg < 4; ++leg) {
        ASSERT_NE(plan_->LegRoute(leg), nullptr);
        EXPECT_TRUE(Same(plan_->LegRoute(leg)->links, held[static_cast<size_t>(leg - 1)])) << leg;
    }
    ASSERT_NE(engine_.Current(), nullptr);
    EXPECT_TRUE(Same(engine_.Current()->links, current));
    EXPECT_EQ(engine_.lastFurther, 1);
    EXPECT_EQ(engine_.guidanceStarts, 1);
    EXPECT_EQ(lines_, (std::vector<std::string>{"itinerary install leg=2 side=1", "itinerary install leg=3 side=2",
                                                "itinerary install leg=0 side=1", "itinerary install leg=0 side=1",
                                                "guidance start"}));
}

TEST_F(ItineraryTest, AStopWithoutALegInstallsNothing) {
    MakePlan({0, 0});
    ItineraryPage* page = Open();
    // Outside the plan: the leg page opens for the leg the engine holds.
    page->OpenStopInfo(5);
    Pump();
    ASSERT_NE(TopInfo(), nullptr);
    EXPECT_EQ(engine_.installs, 0);
    EXPECT_EQ(engine_.Current(), installedLeg0_);
    TopInfo()->Destroy();
    Pump();

    // No route in the engine: nothing to show, nothing to install back.
    engine_.ClearRoute();
    page->OpenStopInfo(0);
    Pump();
    ASSERT_NE(TopInfo(), nullptr);
    EXPECT_EQ(TopInfo()->miniMap(), nullptr);
    TopInfo()->Destroy();
    Pump();
    page->Destroy();
    Pump();
    EXPECT_EQ(engine_.installs, 0);
    EXPECT_EQ(engine_.guidanceStarts, 0);
    EXPECT_TRUE(lines_.empty());
}

TEST_F(ItineraryTest, OpenedByNameWithoutAPlanTheListIsEmpty) {
    RegisterRouteSummaryPages();
    PageRequest request;
    request.target = "ItineraryPage";
    Page* page = MakePage(request);
    ASSERT_NE(page, nullptr);
    page->Show();
    Pump();
    EXPECT_EQ(static_cast<ItineraryPage*>(page)->list()->GetCount(), 0);
    page->Destroy();
    Pump();
    EXPECT_EQ(engine_.installs, 0);
}

}  // namespace itinerarytest
}  // namespace
}  // namespace nav::test
