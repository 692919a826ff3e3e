// The address search page on the demonstration town: the steps it owns
// (whole region, street, postcode) through the real step pages and street
// worker, navigate with and without a street, the route start through the
// page with a scripted route worker (no start, no request, a route that
// reaches the destination confirmation, a cancelled calculation), the
// route options through the page registry, and the vehicle pages that are
// not built yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/platform/device_fs.h"
#include "nav/positioning/gps_fix.h"
#include "nav/positioning/position_tracker.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/routing_errors.h"
#include "nav/screens/destination/dest_confirm_page.h"
#include "nav/screens/destination/place_search_page.h"
#include "nav/screens/destination/step_pages.h"
#include "nav/screens/route/route_options_request.h"
#include "nav/screens/route/route_progress.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_start_flow.h"
#include "nav/search/engine/search_engine.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/test/data_path.h"
#include "nav/test/osm_text_card.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "address_form_fixture.h"
#include "route_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace placesearch {

// Drives a PlaceSearchPage by its handlers and buttons and checks what comes out: row values,
// report lines, message boxes and route requests. A test stores the page from Open() in form_
// before it uses ChooseCity or ChooseStreet, because both work on that pointer. PlaceVehicle
// publishes a tracker through a global, navigating then leaves a request in worker_, and Answer
// posts the outcome back. A successful route ends in the page maker registered in SetUp, which
// copies the confirmation's arguments into confirmed_. Pump() has to follow a step before its
// effects are checked when they arrive through the message loop.
class PlaceSearchTest : public AddressFormFixture {
protected:
    void SetUp() override {
        AddressFormFixture::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone, so without this
        // check the rest would run on a half-built fixture.
        if (HasFatalFailure()) return;
        // Takes the place of the confirmation page: it keeps a copy of the arguments, counts the
        // arrival and gives an empty page that a test can close.
        SetPageMakerFor("DestConfirmPage", [this](const PageRequest& r) -> Page* {
            const auto* args = std::any_cast<DestConfirmArgs>(&r.data);
            // The pointer form of any_cast gives null for another type. No page is made then and
            // confirmed_ stays empty, so a test that expects a confirmation fails.
            if (args == nullptr) return nullptr;
            confirmed_ = *args;
            ++confirmations_;
            return new Page(nullptr, true, true);
        });
        // The vehicle test switches on a feature in this process-wide record. The copy lets
        // TearDown put it back for the tests that follow.
        savedFeatures_ = gAppRecord.features;
    }

    void TearDown() override {
        AddressFormFixture::TearDown();
        gAppRecord.features = savedFeatures_;
        // The global is cleared before the tracker it points to is destroyed, so it is not left
        // pointing at freed memory.
        pgPositionTracker = nullptr;
        tracker_.reset();
    }

    // The vehicle stands at a point of the town (one fix through the
    // matcher).
    void PlaceVehicle(double lat, double lon) {
        tracker_ = std::make_unique<PositionTracker>();
        MapPoint start;
        // DegreesToMap takes the longitude first, the reverse of this helper's own parameters.
        DegreesToMap(lon, lat, &start);
        // Setup reports success with 1, unlike LoadTile or GetPostcodePosition in the tests below,
        // where success is 0.
        ASSERT_EQ(tracker_->Setup(&card_->db, start), 1);
        GpsFix fix;
        fix.valid = 1;
        fix.satellitesUsed = 8;
        fix.latitude = lat;
        fix.longitude = lon;
        fix.year = 2026;
        fix.month = 6;
        fix.day = 1;
        fix.hour = 12;
        tracker_->HandleFix(fix, 0);
        // Published after the fix has gone in, so that the page finds a tracker that has already
        // been given a position.
        pgPositionTracker = tracker_.get();
    }

    // The caller gets a bare pointer and does not delete it: the page goes through Destroy() or
    // PopPage().
    PlaceSearchPage* Open(bool postcodes = false) {
        PlaceSearchPage* page = postcodes ? PlaceSearchPage::InitMode1(nullptr) : new PlaceSearchPage(nullptr);
        page->Show();
        Pump();
        return page;
    }

    void ChooseCity(const std::u16string& typed) { ChooseCityOn(form_, typed); }
    // Needs a shown form_ with the street row available. The Pump between the two steps lets the
    // list page come up before the text is typed into it.
    void ChooseStreet(const std::u16string& typed) {
        form_->OpenStreetList();
        Pump();
        TypeAndChoose(typed, 0);
    }

    // Answers the calculation the progress page handed on.
    void Answer(int32_t status, uint8_t flaggedRoads = 0) {
        PostRouteAnswer(worker_, worker_.resultWindow, status, flaggedRoads, status == 0);
        Pump();
    }

    // Owns the tracker; pgPositionTracker merely borrows it. It stays null in tests that do not
    // call PlaceVehicle.
    std::unique_ptr<PositionTracker> tracker_;
    // Empty until the confirmation maker has run, which lets a test prove that a cancelled route
    // did not get that far.
    std::optional<DestConfirmArgs> confirmed_;
    // Counts arrivals, because a second confirmation would overwrite confirmed_ without a trace.
    int confirmations_ = 0;
    FeatureBytes savedFeatures_;
    // Not owned. Once the page is destroyed or popped this pointer must not be used until the next
    // Open().
    PlaceSearchPage* form_ = nullptr;
};

TEST_F(PlaceSearchTest, TheFirstFillIsReportedAndEachModeBindsItsRows) {
    // One tap and its expected outcome. The fields that do not apply are null, and a null page
    // gives an empty std::function, which the loop tests as false.
    struct Case {
        int mode;
        const char* button;
        // What the tap leads to: a page on top, else a report line, else a
        // message box text.
        std::function<bool(Page*)> page;
        const char* line;
        const char* box;
    };
    // Either list page counts as right: the case is about the tap leading to a region choice, not
    // about which of the two pages offers it.
    auto regionList = [](Page* p) {
        return dynamic_cast<RegionListPage*>(p) != nullptr || dynamic_cast<RegionFlagListPage*>(p) != nullptr;
    };
    auto cityList = [](Page* p) { return dynamic_cast<CityListPage*>(p) != nullptr; };
    auto postcodePage = [](Page* p) {
        return dynamic_cast<PostcodeEntryPage*>(p) != nullptr || dynamic_cast<PostcodeListPage*>(p) != nullptr;
    };
    // Row 1 depends on the mode: tapping it leads to the city list in mode 0 and to a postcode
    // page in mode 1. Row 0 leads to a region list in both.
    const Case cases[] = {
        {0, "caption 0", regionList, nullptr, nullptr},
        {0, "value 0", regionList, nullptr, nullptr},
        {0, "caption 1", cityList, nullptr, nullptr},
        {0, "value 1", cityList, nullptr, nullptr},
        {1, "caption 0", regionList, nullptr, nullptr},
        {1, "value 1", postcodePage, nullptr, nullptr},
        {0, "options", nullptr, "missing page=RouteOptionsPage from=PlaceSearchPage", nullptr},
        {1, "options", nullptr, "missing page=RouteOptionsPage from=PlaceSearchPage", nullptr},
        {0, "whole region", nullptr, "form mode=0 step=whole ", nullptr},
        // No city yet: nothing to place a route at.
        {0, "navigate", nullptr, nullptr, "message 3"},
        {1, "navigate", nullptr, nullptr, "message 3"},
    };
    for (const Case& c : cases) {
        // The checks below want exactly one matching line, so the lines of earlier cases must go
        // first.
        lines_.clear();
        form_ = Open(c.mode == 1);
        const std::string what = std::to_string(c.mode) + " " + c.button;
        const std::vector<std::string> first = Lines("form mode=" + std::to_string(c.mode) + " step=first ");
        ASSERT_EQ(first.size(), 1u) << what;
        // The spaces around the fields keep the match to whole values. Side 3 is what the form
        // reports without a house number; the crossing test below gets the same value at the
        // confirmation.
        EXPECT_NE(first[0].find(" known=0 side=3 "), std::string::npos) << first[0];
        // The button is null in mode 1, which is why the table taps it in mode 0 only.
        EXPECT_EQ(form_->wholeRegionButton() != nullptr, c.mode == 0) << what;

        const std::string b = c.button;
        // The last branch takes every name not listed before it, so a misspelt name in the table
        // would tap the navigate button.
        ImageButton* button = b == "caption 0"      ? form_->captionButton(0)
                              : b == "value 0"      ? form_->valueButton(0)
                              : b == "caption 1"    ? form_->captionButton(1)
                              : b == "value 1"      ? form_->valueButton(1)
                              : b == "options"      ? form_->bottomButton(1)
                              : b == "whole region" ? form_->wholeRegionButton()
                                                    : form_->navigateButton();
        ASSERT_NE(button, nullptr) << what;
        button->FireEvent("clicked", nullptr);
        Pump();
        if (c.page) {
            Page* top = GetTopPage();
            EXPECT_TRUE(c.page(top)) << what;
            // The form is hidden while the list is on top, and has to be shown again once the list
            // is closed without a choice.
            EXPECT_FALSE(form_->IsShown()) << what;
            top->closedByUser = true;
            top->Destroy();
            Pump();
            EXPECT_TRUE(form_->IsShown()) << what;
        }
        if (c.line != nullptr) {
            EXPECT_EQ(Lines(c.line).size(), 1u) << what;
            EXPECT_TRUE(form_->IsShown()) << what;
        }
        // A message box takes the form's place in the same way, so the form is checked again after
        // the box is closed.
        if (c.box != nullptr) {
            EXPECT_EQ(BoxText(), c.box) << what;
            CloseBox();
            EXPECT_TRUE(form_->IsShown()) << what;
        }
        // Each case starts from a fresh form. Destroying this one keeps pages from piling up under
        // the next.
        form_->Destroy();
        Pump();
    }
}

TEST_F(PlaceSearchTest, WholeRegionThenAStreetOfAnyCity) {
    form_ = Open();
    form_->OnWholeRegionClicked();
    EXPECT_EQ(form_->RowValue(1), u"Whole region");
    // Bit n stands for row n. The mask 0b1100 keeps rows 2 and 3, and the result 0b0100 says that
    // row 2 is on and row 3 is off.
    EXPECT_EQ(form_->EnabledRows() & 0b1100u, 0b0100u);  // street on, house number off
    // The whole region is no place to route to, so the position stays unknown until a street is
    // chosen.
    EXPECT_EQ(form_->positionKnown, 0);
    EXPECT_NE(LastFormLine().find("step=whole"), std::string::npos) << LastFormLine();
    EXPECT_NE(LastFormLine().find("city=\"Whole region\" street=\"\" number=\"\" known=0"), std::string::npos)
        << LastFormLine();

    ChooseStreet(u"Kirchg");
    ASSERT_TRUE(form_->IsShown());
    EXPECT_EQ(form_->RowValue(2), u"Kirchgasse");
    EXPECT_EQ(form_->positionKnown, 1);
    LinkRef engineResult;
    form_->engine()->GetResultPosition(&engineResult);
    // The form must hold the engine's own link. The next check asks for a nonzero word, because
    // two empty links would compare equal as well.
    EXPECT_TRUE(LinkRefEqual(form_->resultLink, engineResult));
    EXPECT_NE(engineResult.word, 0);
    EXPECT_TRUE(form_->bottomButton(0)->enabled());
    EXPECT_TRUE(form_->bottomButton(1)->enabled());
    EXPECT_NE(LastFormLine().find("step=street"), std::string::npos) << LastFormLine();
    EXPECT_NE(LastFormLine().find("street=\"Kirchgasse\""), std::string::npos) << LastFormLine();
    EXPECT_NE(LastFormLine().find("known=1"), std::string::npos) << LastFormLine();
}

TEST_F(PlaceSearchTest, APlaceWithoutStreetsGivesMessageOneAndCannotBeNavigatedTo) {
    form_ = Open();
    ChooseCity(u"Rheinf");
    ASSERT_EQ(form_->RowValue(1), u"Rheinfeld");
    // No list page opens here: the message box comes up instead, so looking for a StreetListPage
    // on top finds none.
    form_->OpenStreetList();
    Pump();
    EXPECT_FALSE(form_->IsShown());
    EXPECT_EQ(BoxText(), "message 1");
    EXPECT_EQ(Top<StreetListPage>(), nullptr);
    CloseBox();
    EXPECT_TRUE(form_->IsShown());

    // Nor can it be placed for a route.
    PlaceVehicle(kTownLat, kTownLon);
    form_->OnNavigateClicked();
    Pump();
    EXPECT_EQ(BoxText(), "message 3");
    EXPECT_TRUE(worker_.requests.empty());
    CloseBox();
    EXPECT_TRUE(form_->IsShown());
    EXPECT_EQ(form_->positionKnown, 0);
}

TEST_F(PlaceSearchTest, NavigateWithoutAStreetGoesToTheCity) {
    form_ = Open();
    ChooseCity(u"Lindenau");
    ASSERT_EQ(form_->RowValue(1), u"Lindenau");
    // The city alone does not set the position. Navigating does, which the check after the click
    // confirms by finding 1.
    ASSERT_EQ(form_->positionKnown, 0);
    PlaceVehicle(kTownLat, kTownLon);
    form_->OnNavigateClicked();
    Pump();

    // Streaming BoxText() puts the message that stopped the route into the failure output.
    ASSERT_EQ(worker_.requests.size(), 1u) << BoxText();
    EXPECT_EQ(form_->positionKnown, 1);
    // The destination is the link the engine placed the city on, in its
    // middle.
    LinkRef city;
    form_->engine()->GetResultPosition(&city);
    const RouteRequest* rq = worker_.requests[0];
    // Two waypoints: the start at 0 and the destination at 1.
    ASSERT_EQ(rq->waypointCount(), 2);
    ASSERT_FALSE(rq->waypoints[1].candidates.empty());
    // Compares the index and not the whole word, because a candidate's word also carries direction
    // bits, as the start cases further down show.
    EXPECT_EQ(rq->waypoints[1].candidates[0].index(), city.index());
    EXPECT_EQ(rq->waypoints[1].values[0], 50);
    // Without a start from the options page, the candidates come from the placed vehicle.
    EXPECT_GT(form_->startCount, 0);
    // No street: the progress page names the destination after its road.
    RouteProgressPage* progress = form_->flow()->progressPage();
    ASSERT_NE(progress, nullptr);
    EXPECT_GT(progress->GetStreetLength(), 0);
}

TEST_F(PlaceSearchTest, APostcodeWithItsOwnPositionSkipsTheStreetRow) {
    form_ = Open(true);
    form_->OpenPostcodeList();
    Pump();
    // A failed ASSERT inside the helper ends the helper only; the macro makes it end this test
    // too.
    ASSERT_NO_FATAL_FAILURE(EnterPostcode(u"79123"));
    ASSERT_TRUE(form_->IsShown()) << BoxText();

    EXPECT_EQ(form_->positionKnown, 1);
    EXPECT_EQ(form_->EnabledRows() & 0b0100u, 0u);  // the street row is off
    EXPECT_FALSE(form_->RowValue(2).empty());       // showing the postcode's street
    // Starting values that differ from the expected ones, so that a call which left has untouched
    // would fail the check for 1.
    uint8_t kind = 0, has = 0;
    int32_t id = -1;
    LinkRef link;
    ASSERT_EQ(form_->engine()->GetPostcodePosition(&kind, &id, &has, &link), 0);
    EXPECT_EQ(has, 1);
    EXPECT_TRUE(LinkRefEqual(form_->resultLink, link));
    EXPECT_TRUE(form_->bottomButton(0)->enabled());
    EXPECT_TRUE(form_->bottomButton(1)->enabled());
    EXPECT_NE(LastFormLine().find("form mode=1 step=postcode"), std::string::npos) << LastFormLine();
    EXPECT_NE(LastFormLine().find("known=1"), std::string::npos) << LastFormLine();

    // A cancelled postcode page changes nothing.
    const std::u16string street = form_->RowValue(2);
    form_->OpenPostcodeList();
    Pump();
    // Asks for the common base, so it finds the step page whichever postcode page was opened.
    auto* again = Top<SearchStepPage>();
    ASSERT_NE(again, nullptr);
    again->Cancel();
    // Cancel may already have removed the page. Comparing the pointers does not touch the page,
    // and Destroy runs only when it is still on top.
    if (GetTopPage() == again) again->Destroy();
    Pump();
    EXPECT_TRUE(form_->IsShown());
    EXPECT_EQ(form_->RowValue(2), street);
    EXPECT_EQ(form_->positionKnown, 1);
}

TEST_F(PlaceSearchTest, AHouseNumberRouteReachesTheConfirmationWithItsSide) {
    form_ = Open();
    form_->OnWholeRegionClicked();
    ChooseStreet(u"Kirchg");
    ASSERT_EQ(form_->RowValue(2), u"Kirchgasse");
    // With the flag at 0, row 3 takes a house number; with 1 it takes a crossing.
    // OpenNumberOrCrossing follows this flag.
    ASSERT_EQ(form_->crossingFlag, 0);
    form_->OpenNumberOrCrossing();
    Pump();
    ASSERT_NO_FATAL_FAILURE(EnterNumberKey(2));  // "3": the keys run 1 to 9, then 0
    ASSERT_TRUE(form_->IsShown());
    ASSERT_EQ(form_->RowValue(3), u"3");
    // Kept from the form so that the same value can be followed into the confirmation, the engine
    // and the report line. It must not be 3, the value for no side, or the later comparisons would
    // prove little.
    const uint8_t side = form_->destinationSide;
    ASSERT_NE(side, 3);

    PlaceVehicle(kTownLat, kTownLon);
    form_->OnNavigateClicked();
    Pump();
    ASSERT_EQ(worker_.requests.size(), 1u) << BoxText();
    RouteProgressPage* progress = form_->flow()->progressPage();
    ASSERT_NE(progress, nullptr);
    // The text is built from the pointer and the length, so the check does not lean on a
    // terminating zero.
    EXPECT_EQ(std::u16string(progress->GetStreetText(), static_cast<size_t>(progress->GetStreetLength())),
              u"Kirchgasse");
    const RouteRequest* rq = worker_.requests[0];
    const LinkRef& dest = rq->waypoints.back().candidates.front();
    EXPECT_EQ(dest.column, form_->resultLink.column);
    EXPECT_EQ(dest.row, form_->resultLink.row);
    EXPECT_EQ(dest.index(), form_->resultLink.index());

    Answer(0);
    ASSERT_TRUE(confirmed_.has_value());
    EXPECT_EQ(confirmed_->destName, u"Kirchgasse");
    EXPECT_EQ(confirmed_->houseNumber, "3");
    EXPECT_EQ(confirmed_->roadSide, side);
    EXPECT_EQ(confirmed_->remember, 1);
    EXPECT_EQ(confirmed_->destFlag, 0);
    EXPECT_GE(confirmed_->roadNameId, 0);
    EXPECT_FALSE(confirmed_->startName.empty());
    // Installed for the confirmation page to start; not started here.
    EXPECT_EQ(engine_.installs, 1);
    EXPECT_EQ(engine_.installedSide, side);
    EXPECT_FALSE(engine_.startedOnInstall);
    EXPECT_EQ(engine_.guidanceStarts, 0);
    // The confirmation is on top now: the form is hidden beneath it and the progress page is gone.
    EXPECT_FALSE(form_->IsShown());
    EXPECT_EQ(form_->flow()->progressPage(), nullptr);
    ASSERT_EQ(Lines("route page=PlaceSearchPage status=0").size(), 1u);
    EXPECT_NE(Lines("route page=PlaceSearchPage status=0")[0].find(" side=" + std::to_string(side)),
              std::string::npos);

    // The confirmation closing brings the form back.
    GetTopPage()->Destroy();
    Pump();
    EXPECT_TRUE(form_->IsShown());
}

TEST_F(PlaceSearchTest, ACrossingStoresNoHouseNumber) {
    form_ = Open();
    ChooseCity(u"Lindenau");
    ChooseStreet(u"Hauptst");
    ASSERT_EQ(form_->RowValue(2), u"Hauptstrasse");
    // Works whichever way the row starts out: the toggle runs only when the flag is 0, and the
    // ASSERT after it holds for both paths.
    if (form_->crossingFlag == 0) {
        // The street has numbers: switch the row to crossings.
        form_->OnToggleNumberClicked();
    }
    ASSERT_EQ(form_->crossingFlag, 1);
    form_->OpenNumberOrCrossing();
    Pump();
    auto* crossings = Top<CrossingListPage>();
    ASSERT_NE(crossings, nullptr);
    TypeAndChoose(u"B", 0);
    ASSERT_TRUE(form_->IsShown());
    ASSERT_FALSE(form_->RowValue(3).empty());

    PlaceVehicle(kTownLat, kTownLon);
    form_->OnNavigateClicked();
    Pump();
    ASSERT_EQ(worker_.requests.size(), 1u) << BoxText();
    Answer(0);
    ASSERT_TRUE(confirmed_.has_value());
    // Row 3 does hold text, the crossing's name, but it must not be passed on as a house number,
    // and a crossing has no side, hence 3.
    EXPECT_EQ(confirmed_->houseNumber, "");
    EXPECT_EQ(confirmed_->roadSide, 3);
}

// One case per way the route start ends through this page (the flow's own
// table is the route screens').
TEST_F(PlaceSearchTest, EachEndingOfTheRouteStart) {
    // One form goes through all the endings. Each step must leave it shown again, and the step
    // without a vehicle has to come before PlaceVehicle.
    form_ = Open();
    form_->OnWholeRegionClicked();
    ChooseStreet(u"Kirchg");
    ASSERT_EQ(form_->positionKnown, 1);

    // No vehicle position: message 5, nothing calculated.
    form_->OnNavigateClicked();
    Pump();
    EXPECT_EQ(BoxText(), "message 5");
    EXPECT_FALSE(form_->IsShown());
    EXPECT_EQ(form_->flow()->progressPage(), nullptr);
    CloseBox();
    EXPECT_TRUE(form_->IsShown());

    // A start on a tile the map does not have: no request, message 6.
    form_->startKnown = 1;
    form_->startCount = 1;
    form_->startLinks[0] = LinkRef{3000, 3000, 0x8001};
    form_->OnNavigateClicked();
    Pump();
    EXPECT_EQ(BoxText(), "message 6");
    EXPECT_EQ(Lines("route page=PlaceSearchPage message=6").size(), 1u);
    EXPECT_TRUE(worker_.requests.empty());
    CloseBox();
    EXPECT_TRUE(form_->IsShown());
    // Drops that start, so that the next click takes the vehicle's position instead.
    form_->startKnown = 0;

    // A cancelled calculation: message 7, the form after it.
    PlaceVehicle(kTownLat, kTownLon);
    form_->OnNavigateClicked();
    Pump();
    ASSERT_EQ(worker_.requests.size(), 1u);
    Answer(kRouteCancelled);
    EXPECT_EQ(BoxText(), "message 7");
    EXPECT_EQ(Lines("route page=PlaceSearchPage message=7").size(), 1u);
    EXPECT_EQ(engine_.installs, 0);
    EXPECT_FALSE(confirmed_.has_value());
    CloseBox();
    EXPECT_TRUE(form_->IsShown());

    // And a route: the confirmation with the page's destination.
    form_->OnNavigateClicked();
    Pump();
    // The worker still holds the cancelled request, so the second calculation makes two.
    ASSERT_EQ(worker_.requests.size(), 2u);
    Answer(0);
    ASSERT_TRUE(confirmed_.has_value());
    EXPECT_EQ(confirmed_->destName, u"Kirchgasse");
    EXPECT_EQ(confirmed_->houseNumber, "");
    EXPECT_EQ(confirmed_->remember, 1);
    EXPECT_EQ(engine_.installs, 1);
    // The chosen street went back to the engine with the destination.
    int32_t id = -1;
    // The street id is asked from the engine again and must equal the one handed to the
    // confirmation.
    EXPECT_EQ(form_->engine()->GetStreetId(&id), 0);
    EXPECT_EQ(confirmed_->roadNameId, id);

    // The confirmation's go button unwinds every page, this one with it.
    while (GetPageCount() != 0) PopPage();
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
}

TEST_F(PlaceSearchTest, TheFlaggedRoadsQuestionIsAskedOncePerPage) {
    form_ = Open();
    form_->OnWholeRegionClicked();
    ChooseStreet(u"Kirchg");
    PlaceVehicle(kTownLat, kTownLon);

    form_->OnNavigateClicked();
    Pump();
    // The calculation succeeds but reports flagged roads, so the question comes up before the
    // confirmation does.
    Answer(0, 1);
    EXPECT_EQ(Lines("route page=PlaceSearchPage question=55").size(), 1u);
    EXPECT_EQ(BoxText(), "message 55");
    auto* question = Top<MessageBoxPage>();
    ASSERT_NE(question, nullptr);
    question->Close(1);  // no: the route stays as it is
    Pump();
    EXPECT_EQ(confirmations_, 1);
    // The confirmation closing drops the avoidances, not the answer.
    GetTopPage()->Destroy();
    Pump();
    EXPECT_TRUE(form_->IsShown());
    // avoidAsked survives the return to the form while avoidFlag is back at 0. The first is what
    // keeps the question from coming up again.
    EXPECT_EQ(form_->flow()->state().avoidAsked, 1);
    EXPECT_EQ(form_->flow()->state().avoidFlag, 0);

    form_->OnNavigateClicked();
    Pump();
    Answer(0, 1);
    // The lines were not cleared, so a count of 1 means that the second route added no question,
    // although it was flagged too. It went straight on to confirmation number 2.
    EXPECT_EQ(Lines("route page=PlaceSearchPage question=55").size(), 1u);
    EXPECT_EQ(confirmations_, 2);
}

TEST_F(PlaceSearchTest, OptionsWithoutTheirPageShowTheFormAgain) {
    form_ = Open();
    // A marker value: if the failed opening had overwritten the options, it would be lost.
    form_->optionA = 2;
    form_->OnOptionsClicked();
    Pump();
    EXPECT_EQ(Lines("missing page=RouteOptionsPage from=PlaceSearchPage").size(), 1u);
    EXPECT_TRUE(form_->IsShown());
    EXPECT_EQ(form_->optionA, 2);
    EXPECT_EQ(form_->startKnown, 0);
}

TEST_F(PlaceSearchTest, AStartFromTheOptionsIsTakenOnlyWhenItLoads) {
    // A one-way and a two-way link of the town.
    RoadView& roads = card_->readers.roads;
    const LinkRef near = card_->At(kTownLat, kTownLon);
    // The tile has to be loaded before its links can be counted and their directions read.
    ASSERT_EQ(roads.LoadTile(near.column, near.row), 0);
    std::optional<LinkRef> oneWay, twoWay;
    for (uint32_t i = 0; i < roads.linksLoaded(); ++i) {
        const uint16_t ways = roads.GetLinkOneWay(i);
        const LinkRef l{near.column, near.row, static_cast<uint16_t>(i)};
        // One direction bit alone means one-way and both together mean two-way. The test for an
        // empty optional keeps the first link found of each kind.
        if ((ways == kDirStartToEnd || ways == kDirEndToStart) && !oneWay) oneWay = l;
        if (ways == (kDirStartToEnd | kDirEndToStart) && !twoWay) twoWay = l;
    }
    // A two-way link is required. The one-way case is added below only when the tile has such a
    // link.
    ASSERT_TRUE(twoWay.has_value());

    form_ = Open();
    // The options page as the opener sees it: it fills the request's shared
    // result when the driver confirms, then goes.
    std::optional<RouteOptionsRequest> seen;
    Page* optionsPage = nullptr;
    // The maker holds references to this test's locals, so it must not be called after the test
    // body has ended.
    SetPageMakerFor("RouteOptionsPage", [&](const PageRequest& r) -> Page* {
        const auto* data = std::any_cast<RouteOptionsRequest>(&r.data);
        if (data == nullptr) return nullptr;
        seen = *data;
        optionsPage = new Page(nullptr, true, true);
        return optionsPage;
    });
    // Closes the options page as the driver would: with an answer to confirm, with null to cancel.
    auto closeOptions = [&](const RouteOptionsResult* answer) {
        ASSERT_TRUE(seen.has_value());
        ASSERT_EQ(GetTopPage(), optionsPage);
        // Written before the page is destroyed, because the form takes the result over once the
        // page has gone.
        if (answer != nullptr) *seen->result = *answer;
        optionsPage->Destroy();
        Pump();
    };

    struct Case {
        const char* what;
        LinkRef start;
        int count;  // start candidates made; 0: none, the flag stays off
        uint16_t firstWord;
    };
    // The first two starts fail in different ways: the tile is absent, or the tile exists but has
    // no such link. The two-way link gives two candidates, one for each direction, with
    // start-to-end first.
    std::vector<Case> cases = {
        {"tile not on the map", LinkRef{3000, 3000, 1}, 0, 0},
        {"link index beyond the tile", LinkRef{near.column, near.row, 0x3FFF}, 0, 0},
        {"two-way", *twoWay, 2, static_cast<uint16_t>(twoWay->index() | kDirStartToEnd)},
    };
    if (oneWay) {
        // A one-way link gives a single candidate, in the direction that may be driven.
        cases.push_back({"one-way", *oneWay, 1,
                         static_cast<uint16_t>(oneWay->index() | roads.GetLinkOneWay(oneWay->index()))});
    }
    RouteOptionsResult choice;
    choice.status = 0;
    choice.optionA = 1;
    choice.optionB = 1;
    choice.optionD = 1;
    choice.viaFlag = 1;
    // This via link is taken over unchecked in every case, even when the start is refused: the
    // form ends with one via link each time.
    choice.viaLinks = {LinkRef{1, 2, 3}};
    choice.startFlag = 1;
    for (const Case& c : cases) {
        // A start chosen earlier is dropped by one that cannot be used.
        form_->startKnown = 1;
        form_->startCount = 1;
        choice.start = c.start;
        // Cleared for each case, since the report line is counted at the end of the loop.
        lines_.clear();
        form_->OnOptionsClicked();
        Pump();
        closeOptions(&choice);
        EXPECT_TRUE(form_->IsShown()) << c.what;
        EXPECT_EQ(form_->optionA, 1) << c.what;
        EXPECT_EQ(form_->optionB, 1) << c.what;
        EXPECT_EQ(form_->optionD, 1) << c.what;
        EXPECT_EQ(form_->viaFlag, 1) << c.what;
        EXPECT_EQ(form_->viaLinks.size(), 1u) << c.what;
        EXPECT_EQ(form_->startCount, c.count) << c.what;
        // Flag and count go together: with no candidates the flag is 0, although it was set to 1
        // before the page opened.
        EXPECT_EQ(form_->startKnown, c.count > 0 ? 1 : 0) << c.what;
        if (c.count > 0) {
            EXPECT_EQ(form_->startLinks[0].word, c.firstWord) << c.what;
            EXPECT_EQ(form_->startWeights[0], 50) << c.what;
        }
        if (c.count == 2) {
            EXPECT_EQ(form_->startLinks[1].word, static_cast<uint16_t>(c.start.index() | kDirEndToStart)) << c.what;
        }
        // c=0 because choice leaves optionC alone. The text stops at start=, so the line matches
        // whether or not the start was taken.
        EXPECT_EQ(Lines("options result=0 a=1 b=1 c=0 d=1 via=1 start=").size(), 1u) << c.what;
    }
    // The request carried the form's options, its list and its own tables
    // for the pick-position forms; the route menu is not offered here.
    ASSERT_TRUE(seen.has_value());
    // seen holds the last request made. By then the earlier cases had already set the form's
    // options and via link, so the request must carry them.
    EXPECT_EQ(seen->routeMenu, 0);
    EXPECT_EQ(seen->optionA, 1);
    EXPECT_EQ(seen->optionB, 1);
    EXPECT_EQ(seen->optionD, 1);
    EXPECT_EQ(seen->viaFlag, 1);
    EXPECT_EQ(seen->viaLinks.size(), 1u);
    EXPECT_EQ(seen->areaTable, form_->areaTable());

    // A cancelled options page leaves everything as it was.
    lines_.clear();
    form_->OnOptionsClicked();
    Pump();
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->startFlag, form_->startKnown);
    // Nothing is written to the shared result, so its status stays negative and the report says
    // result=-1.
    closeOptions(nullptr);
    EXPECT_TRUE(form_->IsShown());
    EXPECT_EQ(form_->optionA, 1);
    EXPECT_EQ(form_->viaFlag, 1);
    EXPECT_EQ(form_->viaLinks.size(), 1u);
    EXPECT_EQ(Lines("options result=-1 ").size(), 1u);
}

TEST_F(PlaceSearchTest, VehicleModeWithoutItsPagesShowsTheFormAgain) {
    // Both the edition feature and the profile switch are set before the form opens.
    gAppRecord.features.truck = 1;
    state_.vehicleProfileSwitch = 1;
    form_ = Open();
    form_->OnWholeRegionClicked();
    ChooseStreet(u"Kirchg");
    PlaceVehicle(kTownLat, kTownLon);

    struct Case {
        bool profile;
        bool lock;
        const char* missing;
    };
    // No profile and no lock asks for the dimensions, a lock without a profile asks for the PIN,
    // and a stored profile with the lock on goes to the summary.
    const Case cases[] = {
        {false, false, "missing page=VehicleDimsPage from=PlaceSearchPage"},
        {false, true, "missing page=PinKeypadPage from=PlaceSearchPage"},
        {true, true, "missing page=VehicleSummaryPage from=PlaceSearchPage"},
    };
    for (const Case& c : cases) {
        settings_.SetProfileLockOn(c.lock ? 1 : 0);
        // Kept in memory; there is no store to save it to here.
        if (c.profile && settings_.ProfileCount() == 0) settings_.AddProfile(VehicleProfile{});
        ASSERT_EQ(settings_.ProfileCount() > 0, c.profile);
        lines_.clear();
        form_->OnNavigateClicked();
        Pump();
        EXPECT_EQ(Lines(c.missing).size(), 1u) << c.missing;
        EXPECT_TRUE(form_->IsShown()) << c.missing;
        EXPECT_TRUE(worker_.requests.empty()) << c.missing;
        EXPECT_EQ(form_->flow()->progressPage(), nullptr) << c.missing;
    }

    // With the summary page there: closed by its button shows the form,
    // taken it starts the route.
    SetPageMakerFor("VehicleSummaryPage", [](const PageRequest&) -> Page* { return new Page(nullptr, true, true); });
    form_->OnNavigateClicked();
    Pump();
    Page* summary = GetTopPage();
    ASSERT_NE(summary, form_);
    // This flag is what tells backing out from going on: with it set the form returns and no
    // request is made. Below, the same page destroyed without it starts the route.
    summary->closedByUser = true;
    summary->Destroy();
    Pump();
    EXPECT_TRUE(form_->IsShown());
    EXPECT_TRUE(worker_.requests.empty());

    form_->OnNavigateClicked();
    Pump();
    GetTopPage()->Destroy();
    Pump();
    EXPECT_EQ(worker_.requests.size(), 1u) << BoxText();
    EXPECT_NE(form_->flow()->progressPage(), nullptr);
}

// The whole address at every screen size the program runs at.
class PlaceSearchScreenTest : public PlaceSearchTest,
                              public ::testing::WithParamInterface<std::pair<int32_t, int32_t>> {
protected:
    // Feeds the parameter into the fixture's virtual, so the inherited SetUp and helpers serve
    // every size unchanged.
    std::pair<int32_t, int32_t> ScreenSize() const override { return GetParam(); }
};

TEST_P(PlaceSearchScreenTest, AnAddressToTheConfirmation) {
    form_ = Open();
    form_->OnWholeRegionClicked();
    ChooseStreet(u"Kirchg");
    ASSERT_EQ(form_->RowValue(2), u"Kirchgasse");
    form_->OpenNumberOrCrossing();
    Pump();
    ASSERT_NO_FATAL_FAILURE(EnterNumberKey(2));
    ASSERT_EQ(form_->RowValue(3), u"3");
    PlaceVehicle(kTownLat, kTownLon);
    // The button must exist on the smallest screen too. The route is started by its event here,
    // not by calling the handler directly.
    ASSERT_NE(form_->navigateButton(), nullptr);
    form_->navigateButton()->FireEvent("clicked", nullptr);
    Pump();
    ASSERT_EQ(worker_.requests.size(), 1u) << BoxText();
    Answer(0);
    ASSERT_TRUE(confirmed_.has_value());
    EXPECT_EQ(confirmed_->houseNumber, "3");
    EXPECT_EQ(confirmed_->destName, u"Kirchgasse");
}

// The test above runs once for each of these three sizes.
INSTANTIATE_TEST_SUITE_P(Sizes, PlaceSearchScreenTest,
                         ::testing::Values(std::make_pair(800, 480), std::make_pair(480, 272),
                                           std::make_pair(320, 240)));

}  // namespace placesearch
}  // namespace
}  // namespace nav::test
