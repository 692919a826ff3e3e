// The own-route summary and the leg page on a small named card whose legs
// are real routes: what the summary shows and its clock settings, the
// return timer on the UI loop's virtual clock, naming and storing the own
// route, the map tap, guidance on the own route's current leg when the page
// goes (the engine's route kept, not freed), and the pages opened by name
// without an own route or outside the plan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "nav/screens/route/mini_map.h"
#include "nav/screens/route/route_formats.h"
#include "nav/screens/route/route_info_panel.h"
#include "nav/ui/text_entry.h"
#include "nav/screens/route/route_summary_page.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "summary_fixture.h"

namespace nav::test {
namespace {
namespace routesummary {

using summarytest::SummaryFixture;

class RouteSummaryTest : public SummaryFixture {
protected:
    RouteSummaryPage* Open(int32_t mode) {
        auto* page = new RouteSummaryPage(nullptr, mode);
        page->Show();
        return page;
    }
    TextKeyboardPage* Keyboard() { return dynamic_cast<TextKeyboardPage*>(GetTopPage()); }
    // Types the name on the open keyboard and closes it (or cancels).
    void Enter(const std::u16string& name, bool cancel = false) {
        TextKeyboardPage* k = Keyboard();
        ASSERT_NE(k, nullptr);
        std::copy(name.begin(), name.end(), k->resultText);
        k->resultLength = static_cast<uint8_t>(name.size());
        k->closedByUser = cancel;
        k->Destroy();
        Pump();
    }
};

TEST_F(RouteSummaryTest, ShowsTheOwnRouteWithItsArrivalOnTheChosenClock) {
    MakeOwnRoute();
    // No fix and no zone on the card: the clock starts at 00:00 UTC.
    struct Case {
        uint8_t clock12h, hideAmPm;
        const char* value;
        const char* suffix;
    };
    const int64_t total = own_->totalTime();
    const int64_t minutes = total / 60 + 1;
    char h24[8], h12[8];
    std::snprintf(h24, sizeof h24, "%02d:%02d", static_cast<int>(minutes / 60 % 24), static_cast<int>(minutes % 60));
    const int hour12 = static_cast<int>(minutes / 60 % 24) == 0 ? 12 : static_cast<int>(minutes / 60 % 24);
    std::snprintf(h12, sizeof h12, "%02d:%02d", hour12, static_cast<int>(minutes % 60));
    const Case cases[] = {{0, 0, h24, ""}, {1, 0, h12, "AM"}, {0, 1, h24, ""}, {1, 1, h12, ""}};
    for (const Case& c : cases) {
        settings_.SetClock24h(c.clock12h == 1 ? 0 : 1);
        settings_.SetAmPm(c.hideAmPm == 1 ? 0 : 1);
        RouteSummaryPage* page = Open(-1);
        EXPECT_EQ(page->bar()->valueText(), c.value) << int{c.clock12h} << int{c.hideAmPm};
        EXPECT_EQ(page->bar()->valueSuffix(), c.suffix) << int{c.clock12h} << int{c.hideAmPm};
        page->Destroy();
        Pump();
    }

    RouteSummaryPage* page = Open(-1);
    EXPECT_EQ(page->bar()->name(), "Harbour");  // the last point
    EXPECT_EQ(page->panel()->name(), "Home");
    EXPECT_EQ(page->panel()->distanceText(), FormatRouteDistance(own_->totalDistance(), 0).number);
    EXPECT_EQ(page->panel()->distanceUnit(), "Km");
    EXPECT_EQ(page->panel()->valueText(), FormatTravelTime(total));
    ASSERT_NE(page->miniMap(), nullptr);
    EXPECT_EQ(page->miniMap()->target(), guidetest::Map(summarytest::Stops()[0]));
    EXPECT_FALSE(page->miniMap()->interactive());
    // From the main menu: one button, no naming.
    EXPECT_EQ(page->renameButton(), nullptr);
    ASSERT_NE(page->closeAllButton(), nullptr);
    EXPECT_GT(own_->totalDistance(), 1000u);
}

TEST_F(RouteSummaryTest, ClosingStartsGuidanceOnTheCurrentLegTheEngineKeeps) {
    MakeOwnRoute();
    const std::vector<LinkRef> links = installedLeg0_->links;
    RouteSummaryPage* page = Open(1);
    page->closeAllButton()->FireEvent("clicked", nullptr);
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
    // The same route again: re-initialised for leg 1 of 2, never freed.
    EXPECT_EQ(engine_.Current(), installedLeg0_);
    EXPECT_EQ(engine_.Current()->links.size(), links.size());
    EXPECT_EQ(engine_.installs, 1);
    EXPECT_EQ(engine_.lastFurther, 1);
    EXPECT_FALSE(engine_.lastArrival);  // another leg follows
    EXPECT_EQ(engine_.guidanceStarts, 1);
    EXPECT_EQ(lines_, (std::vector<std::string>{"itinerary install leg=0 side=2", "guidance start"}));
}

TEST_F(RouteSummaryTest, TheReturnTimerIsArmedOnceAndUnwindsOnlyNextToTheMap) {
    MakeOwnRoute();
    RouteSummaryPage* page = Open(0);
    EXPECT_FALSE(page->timerArmed());  // the mini map has not drawn yet
    Pump();
    EXPECT_TRUE(page->timerArmed());
    EXPECT_TRUE(page->timerRunning());

    // Two pages over the map: the expiry only stops the timer.
    state_.pagesOverMap = 2;
    clock_.Advance(RouteSummaryPage::kReturnTimerMs);
    Pump();
    EXPECT_EQ(GetPageCount(), 1);
    EXPECT_FALSE(page->timerRunning());
    page->Invalidate();
    Pump();
    clock_.Advance(2 * RouteSummaryPage::kReturnTimerMs);
    Pump();
    EXPECT_FALSE(page->timerRunning());  // never armed again
    EXPECT_EQ(GetPageCount(), 1);
    EXPECT_EQ(engine_.guidanceStarts, 0);
    page->Destroy();
    Pump();
    EXPECT_EQ(engine_.guidanceStarts, 1);

    // Next to the map the expiry unwinds every page.
    state_.pagesOverMap = 1;
    Open(-1);
    Pump();
    clock_.Advance(RouteSummaryPage::kReturnTimerMs - 1);
    Pump();
    EXPECT_EQ(GetPageCount(), 1);
    clock_.Advance(1);
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(engine_.guidanceStarts, 2);
}

TEST_F(RouteSummaryTest, TheMapTapOpensThePointViewAndStopsTheTimerForGood) {
    MakeOwnRoute();
    RouteSummaryPage* page = Open(1);
    Pump();
    ASSERT_TRUE(page->timerRunning());
    page->OnMapTapped();
    Pump();
    EXPECT_FALSE(page->IsShown());
    EXPECT_FALSE(page->timerRunning());
    ASSERT_EQ(factory_.views, 1);
    EXPECT_EQ(factory_.lastCentre, page->miniMap()->target());
    EXPECT_EQ(factory_.lastScale, page->miniMap()->scale());
    EXPECT_EQ(factory_.lastHeading, 0);
    factory_.last->Destroy();
    Pump();
    EXPECT_TRUE(page->IsShown());
    clock_.Advance(RouteSummaryPage::kReturnTimerMs);
    Pump();
    EXPECT_EQ(GetPageCount(), 1);
}

// From the map the route is named where the map listed it, or added in
// front when it is not listed; after the calculation the stored route is
// replaced.
TEST_F(RouteSummaryTest, NamingFromTheMapNamesTheListedRouteAndReplacesAfterTheCalculation) {
    struct Case {
        int32_t mode;
        bool cancel;
        bool listed;  // the own route is an entry of the list
        std::u16string shownFirst;  // what the keyboard starts with
        std::vector<std::u16string> names;  // the list afterwards
        int loadedIndex;
        bool buttonEnabled;
    };
    const Case cases[] = {
        {0, false, true, u"My route", {u"Trip", u"Other"}, 0, false},
        {0, false, false, u"My route", {u"Trip", u"Old name", u"Other"}, 0, false},
        {1, false, true, u"Old name", {u"Trip", u"Other"}, 0, true},
        {0, true, true, u"My route", {u"Old name", u"Other"}, 0, true},
        {1, true, true, u"Old name", {u"Old name", u"Other"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.cancel ? " cancelled" : "")
                                        << (c.listed ? "" : " not listed"));
        own_ = std::make_unique<OwnRoute>(&tables_, kRouteTimeScale);
        own_->Init(env_);
        RoutePageServices s = GetRoutePageServices();
        s.ownRoute = own_.get();
        SetRoutePageServices(s);
        MakeOwnRoute();
        if (!c.listed) own_->LoadEntry(-1, *own_->entry());
        RouteSummaryPage* page = Open(c.mode);
        ASSERT_NE(page->renameButton(), nullptr);
        page->renameButton()->FireEvent("clicked", nullptr);
        Pump();
        EXPECT_FALSE(page->IsShown());
        EXPECT_FALSE(page->timerRunning());
        ASSERT_NE(Keyboard(), nullptr);
        ASSERT_NE(Keyboard()->entryField, nullptr);
        EXPECT_EQ(std::u16string(Keyboard()->entryField->GetText()), c.shownFirst);
        Enter(u"Trip", c.cancel);
        EXPECT_TRUE(page->IsShown());
        std::vector<std::u16string> names;
        for (int i = 0; i < own_->list()->count(); ++i)
            names.emplace_back(own_->list()->GetRoute(i)->name.View());
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(own_->loadedIndex(), c.loadedIndex);
        if (!c.cancel) {
            EXPECT_EQ(std::u16string(own_->entry()->name.View()), u"Trip");
        }
        EXPECT_EQ(page->renameButton()->enabled(), c.buttonEnabled);
        // The legs stay with the own route.
        EXPECT_EQ(own_->legsPlanned(), 2);
        page->Destroy();
        Pump();
    }
}

TEST_F(RouteSummaryTest, WithoutAnOwnRouteThePageIsEmptyAndInstallsNothing) {
    RegisterRouteSummaryPages();
    PageRequest request;
    request.target = "RouteSummaryPage";
    request.args = {0};
    request.argCount = 1;
    auto* page = dynamic_cast<RouteSummaryPage*>(MakePage(request));
    ASSERT_NE(page, nullptr);
    page->Show();
    Pump();
    EXPECT_EQ(page->mode(), 0);
    EXPECT_EQ(page->miniMap(), nullptr);
    EXPECT_EQ(page->bar()->name(), "");
    EXPECT_EQ(page->panel()->name(), "");
    EXPECT_FALSE(page->timerArmed());
    page->Destroy();
    Pump();
    EXPECT_EQ(engine_.installs, 0);
    EXPECT_EQ(engine_.guidanceStarts, 0);
    EXPECT_TRUE(lines_.empty());
}

// ---- The leg page ---------------------------------------------------------------------------

class DestInfoTest : public SummaryFixture {};

TEST_F(DestInfoTest, ShowsTheLegTheEngineHoldsWithItsLiveStatus) {
    MakePlan({0, 0, 0});
    engine_.scripted = true;
    engine_.status.remainingDistance = 12345;
    engine_.status.remainingTime = 3600;
    auto* page = new DestInfoPage(nullptr, 1);
    page->Show();
    EXPECT_EQ(page->panel()->name(), "Mill");  // the leg starts at stop 0
    EXPECT_EQ(page->bar()->name(), "Harbour");
    EXPECT_EQ(page->panel()->distanceText(), "12,3");
    EXPECT_EQ(page->panel()->valueText(), "01:01");
    EXPECT_EQ(page->bar()->valueText(), "01:01");  // 00:00 UTC plus the travel time
    ASSERT_NE(page->miniMap(), nullptr);
    page->Destroy();
    Pump();

    page = new DestInfoPage(nullptr, 0);
    EXPECT_EQ(page->panel()->name(), "Home");  // the plan's start
    page->Destroy();
    Pump();
}

TEST_F(DestInfoTest, WithoutARouteOrOutsideThePlanThePageIsEmpty) {
    RegisterRouteSummaryPages();
    PageRequest request;
    request.target = "DestInfoPage";
    request.args = {7};
    request.argCount = 1;
    auto* page = dynamic_cast<DestInfoPage*>(MakePage(request));
    ASSERT_NE(page, nullptr);
    page->Show();
    Pump();
    EXPECT_EQ(page->leg(), 7);
    EXPECT_EQ(page->miniMap(), nullptr);
    EXPECT_EQ(page->bar()->name(), "");
    EXPECT_EQ(page->panel()->name(), "");
    EXPECT_EQ(page->bar()->valueText(), "");
    page->Destroy();
    Pump();

    MakePlan({0, 0});
    engine_.ClearRoute();
    page = new DestInfoPage(nullptr, 9);
    EXPECT_EQ(page->miniMap(), nullptr);
    EXPECT_EQ(page->bar()->name(), "");
    page->Destroy();
    Pump();
}

TEST_F(DestInfoTest, ItsButtonsOpenTheDemonstrationAndTheGuideByName) {
    MakePlan({0, 0});
    auto* page = new DestInfoPage(nullptr, 0);
    page->Show();
    Page* opened = nullptr;
    std::vector<std::string> targets;
    for (const char* target : {"RouteDemoPage", "RouteGuidePage"}) {
        SetPageMakerFor(target, [&, target](const PageRequest& r) -> Page* {
            EXPECT_EQ(r.owner, page);
            EXPECT_EQ(r.opener, "DestInfoPage");
            targets.emplace_back(target);
            opened = new Page(nullptr, true, true);
            return opened;
        });
    }
    for (int32_t i = 0; i < 2; ++i) {
        page->buttons()[static_cast<size_t>(i)]->FireEvent("clicked", nullptr);
        ASSERT_NE(opened, nullptr);
        EXPECT_FALSE(page->IsShown());
        opened->Destroy();
        opened = nullptr;
        Pump();
        EXPECT_TRUE(page->IsShown());
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"RouteDemoPage", "RouteGuidePage"}));

    // No maker: reported, and the page is back at once.
    ResetPageMakers();
    page->OnButton(0);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(lines_.back(), "missing page=RouteDemoPage from=DestInfoPage");

    page->closeAllButton()->FireEvent("clicked", nullptr);
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
}

}  // namespace routesummary
}  // namespace
}  // namespace nav::test
