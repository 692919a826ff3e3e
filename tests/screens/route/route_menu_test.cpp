// The route menu during guidance and the route totals page, on the real UI
// loop: the menu's buttons with and without the traffic-message manager,
// the cancel-detour button's state at open and after every return, the
// cancel's request, its results (-203, other failures, a route for a plan
// being driven) and the confirmation; the totals captions, which leaving
// takes the alternative, guidance restarting, and the ownership of the
// alternative taken into a plan's current leg.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/routing/routing_errors.h"
#include "nav/screens/route/mini_map.h"
#include "nav/screens/route/route_menu_page.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_totals_page.h"
#include "nav/traffic/tmc_mgr.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_label.h"
#include "route_menu_fixture.h"

namespace nav::test {
namespace {
namespace routemenu {

using namespace routemenutest;

std::string Caption(const ImageButton* b) { return Utf16ToUtf8String(b->text()); }

class RouteMenuTest : public RouteMenuFixture {
protected:
    void TearDown() override {
        SetRouteMenuTmcProbe({});
        RouteMenuFixture::TearDown();
    }
    RouteMenuPage* Open() {
        auto* page = new RouteMenuPage(nullptr);
        page->Show();
        Pump();
        return page;
    }
    // Closes the top page (a stand-in, a message box) as its close button
    // would.
    void CloseTop() {
        Page* top = GetTopPage();
        ASSERT_NE(top, nullptr);
        top->closedByUser = true;
        top->Destroy();
        Pump();
    }
};

// ---- Buttons ---------------------------------------------------------------------------

TEST_F(RouteMenuTest, ThreeButtonsOrFourWithTheTrafficManager) {
    struct Case {
        bool tmc;
        std::vector<std::string> captions;
        int32_t cancelIndex;
    };
    const Case cases[] = {
        {false, {"Avoid a road", kLongCaption, "Cancel detour"}, 2},
        {true, {"Avoid a road", kLongCaption, "Traffic events", "Cancel detour"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmc ? "with the manager" : "without");
        SetRouteMenuTmcProbe([&c] { return c.tmc; });
        opened_.clear();
        RouteMenuPage* page = Open();
        const int32_t n = static_cast<int32_t>(c.captions.size());
        ASSERT_EQ(page->buttonCount(), n);
        EXPECT_EQ(page->button(n), nullptr);
        EXPECT_EQ(page->cancelDetourButton(), page->button(c.cancelIndex));
        // The widest caption widens every button; the block stays centred.
        const int32_t captionW = CharWidth(24) * static_cast<int32_t>(std::string(kLongCaption).size());
        EXPECT_GE(page->buttonWidth(), captionW);
        EXPECT_LT(page->buttonWidth(), captionW + CharWidth(24));
        EXPECT_EQ(page->buttonLeft(), (800 - page->buttonWidth()) / 2);
        for (int32_t i = 0; i < n; ++i) {
            const ImageButton* b = page->button(i);
            EXPECT_EQ(Caption(b), c.captions[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(b->x(), page->buttonLeft()) << i;
            EXPECT_EQ(b->width(), page->buttonWidth()) << i;
            EXPECT_EQ(b->y(), (480 - (n * 57 + (n - 1) * 8)) / 2 + i * 65) << i;
        }
        // The third button: the traffic events with the manager, else the
        // cancel (no route: nothing opens).
        Click(page->button(2));
        if (c.tmc) {
            ASSERT_EQ(opened_.size(), 1u);
            EXPECT_EQ(opened_[0].target, "TmcEventPage");
            EXPECT_EQ(opened_[0].opener, "RouteMenuPage");
            EXPECT_FALSE(page->IsShown());
            CloseTop();
        } else {
            EXPECT_TRUE(opened_.empty());
            EXPECT_TRUE(worker_.requests.empty());
        }
        EXPECT_TRUE(page->IsShown());
        page->Destroy();
        Pump();
    }
}

TEST_F(RouteMenuTest, WithoutAProbeTheProgramsTrafficManagerDecides) {
    TmcMgr manager;  // never started: only its existence counts
    struct Restore {
        TmcMgr* saved = pgTmcMgr;
        ~Restore() { pgTmcMgr = saved; }
    } restore;
    struct Case {
        TmcMgr* mgr;
        int32_t buttons;
    };
    for (const Case c : {Case{&manager, 4}, Case{nullptr, 3}}) {
        SCOPED_TRACE(c.buttons);
        pgTmcMgr = c.mgr;
        opened_.clear();
        RouteMenuPage* page = Open();
        EXPECT_EQ(page->buttonCount(), c.buttons);
        Click(page->button(2));
        if (c.mgr != nullptr) {
            ASSERT_EQ(opened_.size(), 1u);
            EXPECT_EQ(opened_[0].target, "TmcEventPage");
            CloseTop();
        } else {
            EXPECT_TRUE(opened_.empty());
        }
        page->Destroy();
        Pump();
    }
}

TEST_F(RouteMenuTest, CancelDetourFollowsTheRouteAtOpenAndAfterEveryReturn) {
    ASSERT_EQ(1, engine_.SetRoute(MadeRoute(6, 1), false, 0, 3, 0, true, true));  // no detour links
    RouteMenuPage* page = Open();
    EXPECT_FALSE(page->cancelDetourButton()->enabled());

    // A detour taken on the road list: enabled on return.
    Click(page->button(0));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_.back().target, "DetourRoadsPage");
    ASSERT_EQ(1, engine_.SetRoute(MadeRoute(6, 2, {}, 2), false, 0, 3, 0, true, true));
    CloseTop();
    EXPECT_TRUE(page->IsShown());
    EXPECT_TRUE(page->cancelDetourButton()->enabled());

    // The route went meanwhile: enabled (the cancel then does nothing).
    Click(page->button(1));
    EXPECT_EQ(opened_.back().target, "AvoidDistancePage");
    ASSERT_EQ(1, engine_.ClearRoute());
    CloseTop();
    EXPECT_TRUE(page->cancelDetourButton()->enabled());
    Click(page->cancelDetourButton());
    EXPECT_TRUE(worker_.requests.empty());
    EXPECT_EQ(page->progressPage(), nullptr);

    // A page without a maker counts as opened and closed at once.
    ResetPageMakers();
    ASSERT_EQ(1, engine_.SetRoute(MadeRoute(6, 3), false, 0, 3, 0, true, true));
    Click(page->button(0));
    EXPECT_TRUE(page->IsShown());
    EXPECT_FALSE(page->cancelDetourButton()->enabled());
    EXPECT_EQ(Lines("missing page=DetourRoadsPage from=RouteMenuPage").size(), 1u);
}

// ---- Cancel detour ---------------------------------------------------------------------

TEST_F(RouteMenuTest, CancelDetourAsksForARouteFromTheVehicleWithoutTheDetour) {
    // Eight links, vias at links 2 and 5, two detour links; the vehicle on
    // link 3: the first via is behind it.
    ASSERT_EQ(1, engine_.SetRoute(MadeRoute(8, 4, {2, 5}, 2), false, 0, 3, 0, true, true));
    const Route* route = engine_.Current();
    const LinkRef current = route->links[3];
    const LinkRef secondVia = route->links[5];
    const LinkRef destination = route->links[7];
    engine_.status.routeMatch = 1;
    engine_.status.onRoute = 1;
    engine_.status.currentLinkIndex = 3;
    engine_.stopsAhead = 2;
    RouteMenuPage* page = Open();
    ASSERT_TRUE(page->cancelDetourButton()->enabled());

    Click(page->cancelDetourButton());
    EXPECT_FALSE(page->IsShown());
    ASSERT_NE(page->progressPage(), nullptr);
    EXPECT_EQ(Utf16ToUtf8String({page->progressPage()->GetStreetText(),
                                 static_cast<size_t>(page->progressPage()->GetStreetLength())}),
              "Quay Lane");
    ASSERT_EQ(worker_.requests.size(), 1u);
    const RouteRequest& rq = *worker_.requests[0];
    ASSERT_EQ(rq.waypointCount(), 3);
    EXPECT_TRUE(LinkRefEqual(rq.waypoints[0].candidates.front(), current));
    EXPECT_EQ(rq.waypoints[0].values.front(), 50);
    EXPECT_TRUE(LinkRefEqual(rq.waypoints[1].candidates.front(), secondVia));
    EXPECT_TRUE(LinkRefEqual(rq.waypoints[2].candidates.front(), destination));
    EXPECT_TRUE(rq.penalisedLinks.empty());
    EXPECT_EQ(rq.excludedLinks.size(), 1u);
    EXPECT_EQ(Lines("detour request "),
              std::vector<std::string>{"detour request kind=cancel origin=3 vias=1 detour_links=0 excluded=1"});
    // The engine's route is untouched until the answer.
    EXPECT_EQ(engine_.Current(), route);
    EXPECT_EQ(engine_.installs, 1);
}

// A status left from an earlier, longer route points past this one: the
// request, its line and its start name all start at the first link.
TEST_F(RouteMenuTest, CancelDetourFromAStatusPastTheRouteStartsAtItsFirstLink) {
    ASSERT_EQ(1, engine_.SetRoute(MadeRoute(8, 4, {}, 2), false, 0, 3, 0, true, true));
    const LinkRef first = engine_.Current()->links[0];
    engine_.status.routeMatch = 1;
    engine_.status.onRoute = 1;
    engine_.status.currentLinkIndex = 40;
    RouteMenuPage* page = Open();
    Click(page->cancelDetourButton());
    ASSERT_EQ(worker_.requests.size(), 1u);
    EXPECT_TRUE(LinkRefEqual(worker_.requests[0]->waypoints[0].candidates.front(), first));
    EXPECT_EQ(Lines("detour request "),
              std::vector<std::string>{"detour request kind=cancel origin=0 vias=0 detour_links=0 excluded=1"});
}

TEST_F(RouteMenuTest, CancelResultsShowTheirMessageOrConfirmTheNewRoute) {
    struct Case {
        int32_t status;
        int32_t message;  // 0: the route is taken
    };
    const Case cases[] = {{kRouteCancelled, 7}, {-1, 8}, {kRouteNoRoute, 8}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        lines_.clear();
        opened_.clear();
        ASSERT_EQ(1, engine_.SetRoute(MadeRoute(6, 5, {}, 3), false, 0, 3, 0, true, true));
        const Route* before = engine_.Current();
        engine_.installs = 0;
        RouteMenuPage* page = Open();
        Click(page->cancelDetourButton());
        worker_.Answer(c.status);
        Pump();
        EXPECT_EQ(page->progressPage(), nullptr);
        if (c.message != 0) {
            EXPECT_EQ(Lines("route page=RouteMenuPage "),
                      std::vector<std::string>{"route page=RouteMenuPage message=" + std::to_string(c.message)});
            EXPECT_EQ(engine_.Current(), before);
            EXPECT_EQ(engine_.installs, 0);
            // Information only: one button, no Cancel.
            const auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->buttonStyle, 1);
            EXPECT_NE(box->buttons[0], nullptr);
            EXPECT_EQ(box->buttons[1], nullptr);
            EXPECT_FALSE(page->IsShown());
            EXPECT_TRUE(opened_.empty());
        } else {
            EXPECT_EQ(engine_.installs, 1);
            EXPECT_FALSE(engine_.lastStart);  // the confirmation starts guidance
            EXPECT_EQ(engine_.lastFurther, 0);
            EXPECT_EQ(engine_.lastSide, 2);  // the last route's road side
            const Route* now = engine_.Current();
            ASSERT_NE(now, before);
            EXPECT_TRUE(now->request->penalisedLinks.empty());
            ASSERT_EQ(opened_.size(), 1u);
            EXPECT_EQ(opened_[0].target, "DestConfirmPage");
            EXPECT_EQ(opened_[0].argCount, 5);
            EXPECT_EQ(opened_[0].args[0], 12);  // the last route's name id
            EXPECT_EQ(opened_[0].args[3], 2);
            EXPECT_EQ(opened_[0].args[4], 0);  // not remembered again
            EXPECT_FALSE(opened_[0].data.has_value());
        }
        // The box or the confirmation closes: the menu is back, the cancel
        // enabled only for a route with detour links.
        CloseTop();
        EXPECT_TRUE(page->IsShown());
        EXPECT_EQ(page->cancelDetourButton()->enabled(), c.message != 0);
        page->Destroy();
        Pump();
    }
}

TEST_F(RouteMenuTest, ARefusedInstallKeepsTheRouteAndShowsMessage8) {
    ASSERT_EQ(1, engine_.SetRoute(MadeRoute(6, 6, {}, 1), false, 0, 3, 0, true, true));
    const Route* before = engine_.Current();
    RouteMenuPage* page = Open();
    Click(page->cancelDetourButton());
    engine_.refuseInstall = true;
    worker_.Answer(0);
    Pump();
    EXPECT_EQ(engine_.Current(), before);
    EXPECT_EQ(Lines("route page=RouteMenuPage "), std::vector<std::string>{"route page=RouteMenuPage message=8"});
    EXPECT_TRUE(opened_.empty());
}

TEST_F(RouteMenuTest, WithAPlanTheNewRouteIsTheCurrentLegAndItsStopIndex) {
    DriveSecondLegOfAPlan();
    const Route* leg1 = engine_.Current();
    ASSERT_NE(leg1, nullptr);
    RouteMenuPage* page = Open();
    EXPECT_FALSE(page->cancelDetourButton()->enabled());  // the plan's leg has no detour links
    page->OnReplan();
    Pump();
    ASSERT_EQ(worker_.requests.size(), 1u);
    worker_.Answer(0, 9);
    Pump();
    EXPECT_EQ(engine_.installs, 1);
    EXPECT_EQ(engine_.lastFurther, 1);
    const Route* now = engine_.Current();
    ASSERT_NE(now, leg1);
    EXPECT_EQ(now->linkCount(), 9);
    // The engine owns the leg; the plan keeps its sums only.
    EXPECT_EQ(plan_->LegRoute(1), nullptr);
    EXPECT_EQ(plan_->legLinks(1), 9u);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].target, "DestConfirmPage");
}

// ---- The totals page -------------------------------------------------------------------

TEST(RouteTotalsCaptionTest, DistanceAndTimeByTheUnit) {
    struct Case {
        int64_t metres, seconds;
        uint8_t unit;
        const char* caption;
    };
    const Case cases[] = {
        {123456, 7199, 0, "123 km/02:00"},
        {12345, 59, 0, "12,3 Km/00:01"},
        {100000, 0, 0, "100 km/00:01"},
        {99999, 60, 0, "99,9 Km/00:02"},    // truncated, never 100
        {2300, 3600, 3, "2,3 Km/01:01"},    // any other unit byte is metric; no 2,2
        {-5, -30, 0, "0,0 Km/00:01"},       // negatives read as none
        {200000, 7199, 1, "124 mi/02:00"},
        {100000, 59, 2, "62,1 mi/00:01"},
        {160929, 0, 1, "99,9 mi/00:01"},  // 99.99 miles
        {360000 * 1000LL, 360000, 0, "360000 km/100:01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RouteTotalsPage::FormatCaption(c.metres, c.seconds, c.unit, ",", "mi"), c.caption)
            << c.metres << " m, " << c.seconds << " s, unit " << int{c.unit};
}

class RouteTotalsTest : public RouteMenuFixture {
protected:
    // The current route and an alternative handed to the engine, as the
    // detour pages leave them.
    void CurrentAndAlternative() {
        ASSERT_EQ(1, engine_.SetRoute(MadeRoute(6, 7), false, 0, 3, 0, true, true));
        current_ = engine_.Current();
        alternative_ = MadeRoute(7, 8);
        engine_.SetAlternativeRoute(alternative_, 0);
        engine_.installs = 0;
        engine_.status.remainingDistance = 123456;
        engine_.status.remainingTime = 7199;
        engine_.altDistance = 12345;
        engine_.altTime = 59;
    }
    RouteTotalsPage* Open() {
        PageRequest request;
        request.target = "RouteTotalsPage";
        request.data = std::u16string(u"Quay Lane");
        auto* page = static_cast<RouteTotalsPage*>(MakePage(request));
        EXPECT_NE(page, nullptr);
        if (page != nullptr) page->Show();
        Pump();
        return page;
    }
    const Route* current_ = nullptr;
    Route* alternative_ = nullptr;
};

TEST_F(RouteTotalsTest, ShowsBothRoutesAndTheTitle) {
    RegisterRouteMenuPages();
    CurrentAndAlternative();
    RouteTotalsPage* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Caption(page->currentButton()), "123 km/02:00");
    EXPECT_EQ(Caption(page->alternativeButton()), "12,3 Km/00:01");
    EXPECT_EQ(page->currentButton()->captionColours[ImageButton::kNormal], kRed565);
    EXPECT_EQ(page->alternativeButton()->captionColours[ImageButton::kNormal], 0xFFE0);
    EXPECT_EQ(Utf16ToUtf8String(page->titleLabel()->text()), "Quay Lane");
    EXPECT_EQ(Lines("totals "),
              std::vector<std::string>{"totals current=\"123 km/02:00\" alternative=\"12,3 Km/00:01\""});
    ASSERT_NE(page->miniMap(), nullptr);
    EXPECT_TRUE(page->miniMap()->interactive());
    // Both buttons along the bottom, the second one pixel after the first.
    EXPECT_EQ(page->alternativeButton()->x(), page->currentButton()->x() + page->currentButton()->width() + 1);
    EXPECT_EQ(page->currentButton()->y() + page->currentButton()->height(), 480);

    // Miles, and no current route: no map, the buttons still there.
    page->Destroy();
    Pump();
    settings_.SetDistanceUnit(1);
    engine_.status.remainingDistance = 200000;
    ASSERT_EQ(1, engine_.ClearRoute());
    lines_.clear();
    page = Open();
    EXPECT_EQ(Caption(page->currentButton()), "124 mi/02:00");
    EXPECT_EQ(page->miniMap(), nullptr);
}

TEST_F(RouteTotalsTest, OnlyTheSecondButtonTakesTheAlternative) {
    RegisterRouteMenuPages();
    enum class Leave { kFirst, kSecond, kClose, kUnwind };
    struct Case {
        Leave leave;
        const char* line;
    };
    const Case cases[] = {{Leave::kFirst, "totals choose=0"},
                          {Leave::kClose, "totals choose=close"},
                          {Leave::kUnwind, "totals choose=close"},
                          {Leave::kSecond, "totals choose=1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CurrentAndAlternative();
        lines_.clear();
        engine_.guidanceStarts = 0;
        Page* below = new Page(nullptr, true, true);  // the pages under it
        RouteTotalsPage* page = Open();
        ASSERT_NE(page, nullptr);
        switch (c.leave) {
        case Leave::kFirst: Click(page->currentButton()); break;
        case Leave::kSecond: Click(page->alternativeButton()); break;
        case Leave::kClose: Click(page->closeButton()); break;
        case Leave::kUnwind: PopPage(); Pump(); break;
        }
        Pump();
        EXPECT_EQ(Lines("totals choose="), std::vector<std::string>{c.line});
        EXPECT_EQ(engine_.guidanceStarts, 1);
        EXPECT_FALSE(engine_.HasAlternativeRoute());
        if (c.leave == Leave::kSecond) {
            EXPECT_EQ(engine_.Current(), alternative_);
            EXPECT_EQ(engine_.installs, 1);
            EXPECT_FALSE(engine_.lastStart);
        } else {
            EXPECT_EQ(engine_.Current(), current_);
            EXPECT_EQ(engine_.installs, 0);
        }
        // The buttons return to the map screen; closing returns to the page below.
        const bool buttons = c.leave == Leave::kFirst || c.leave == Leave::kSecond;
        EXPECT_EQ(GetPageCount(), buttons ? 0 : 1);
        if (!buttons) {
            below->Destroy();
            Pump();
        }
    }
}

// The alternative taken while a plan is driven: the engine frees the leg it
// replaces, the plan keeps no pointer to either route, and each route is
// freed once (AddressSanitizer watches the end of the test).
TEST_F(RouteTotalsTest, TakingTheAlternativeIntoAPlanFreesEachRouteOnce) {
    RegisterRouteMenuPages();
    DriveSecondLegOfAPlan();
    const uint32_t otherLegs = plan_->totalLinks() - plan_->legLinks(1);
    alternative_ = MadeRoute(11, 9);
    engine_.SetAlternativeRoute(alternative_, 0);
    RouteTotalsPage* page = Open();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->miniMap(), nullptr);
    Click(page->alternativeButton());
    Pump();
    EXPECT_EQ(engine_.Current(), alternative_);
    EXPECT_EQ(engine_.lastFurther, 1);
    EXPECT_FALSE(engine_.HasAlternativeRoute());
    EXPECT_EQ(plan_->LegRoute(1), nullptr);
    EXPECT_EQ(plan_->legLinks(1), 11u);
    EXPECT_EQ(plan_->totalLinks(), otherLegs + 11u);
    // A client's destination replaces the route; then the plan goes.
    ASSERT_EQ(1, engine_.SetRoute(MadeRoute(3, 10), false, 0, 3, 0, true, true));
    plan_.reset();
    Serve();
}

TEST_F(RouteTotalsTest, ARefusedActivationKeepsTheRouteAndDropsTheAlternative) {
    RegisterRouteMenuPages();
    CurrentAndAlternative();
    RouteTotalsPage* page = Open();
    ASSERT_NE(page, nullptr);
    engine_.refuseInstall = true;
    Click(page->alternativeButton());
    Pump();
    EXPECT_EQ(engine_.Current(), current_);
    EXPECT_FALSE(engine_.HasAlternativeRoute());
    EXPECT_EQ(engine_.guidanceStarts, 1);
}

}  // namespace routemenu
}  // namespace
}  // namespace nav::test
