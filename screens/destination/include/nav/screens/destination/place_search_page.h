// The main menu's address search: the search form in mode 0 (region, city,
// street, house number or crossing) or mode 1 (region, postcode, street,
// house number or crossing), the step pages behind each row, and three
// endings: navigate (vehicle-profile check, the route start with its
// questions, then the destination confirmation), the map preview and the
// route options.
//
// Report lines: the form line after every step, the route start's lines
// ("route page=PlaceSearchPage ..."), "missing page=..." for pages not
// built yet.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/screens/destination/search_form.h"
#include "nav/screens/route/vehicle_profile_check.h"

namespace nav {

class Page;
class RouteProgressPage;
class RouteRequest;
class RouteStartFlow;
struct RouteOptionsResult;
struct RouteQuestionState;

class PlaceSearchPage : public SearchFormScreen {
public:
    static constexpr int32_t kNoStreetsMessage = 1;
    static constexpr int32_t kNoPositionMessage = 3;
    static constexpr int32_t kNoStartMessage = 5;
    static constexpr int32_t kNoRequestMessage = 6;

    // Mode 0.
    explicit PlaceSearchPage(Widget* parent);
    ~PlaceSearchPage() override;
    // Mode 1.
    static PlaceSearchPage* InitMode1(Widget* parent);

    // Step handlers of this page.
    void OpenPostcodeList();
    void OpenStreetList();
    void OnWholeRegionClicked();
    static int32_t OnPostcodeClosed(void* form, const WndMsg& msg, intptr_t page);
    static int32_t OnStreetClosed(void* form, const WndMsg& msg, intptr_t page);

    // Endings.
    void OnNavigateClicked();
    void PrepareRoute();
    void OnOptionsClicked();
    // Message boxes and the destination confirmation closed.
    static int32_t OnChildClosed(void* form, const WndMsg& msg, intptr_t extra);
    // The route options page closed (or could not be opened): its answer,
    // status -1 when the driver did not confirm.
    void OnOptionsClosed(const RouteOptionsResult& result);

    // ---- State (tests) ----
    uint8_t startKnown = 0;
    int32_t startCount = 0;
    std::array<LinkRef, 2> startLinks{};
    std::array<uint8_t, 2> startWeights{50, 50};
    uint8_t optionA = 0;
    int8_t optionB = 0;
    int8_t optionC = 0;
    int8_t viaFlag = 0;
    int8_t optionD = 0;
    std::vector<LinkRef> viaLinks;
    RouteStartFlow* flow() const { return flow_.get(); }

protected:
    PlaceSearchPage(Widget* parent, int32_t mode);
    // A place without streets: the box's close hook also ends a pending
    // route start.
    MessageHookFn NoStreetsClosedHook() const override { return &PlaceSearchPage::OnChildClosed; }

private:
    struct Pending;
    void Bind();
    void StartRoute();
    RouteRequest* BuildRequest(const RouteQuestionState& state);
    void DescribeProgress(RouteProgressPage& progress);
    void OpenDestConfirm(RouteProgressPage* progress);
    static int32_t OnOptionsClosedHook(void* form, const WndMsg& msg, intptr_t extra);
    // The house number of row 3 as the destination keeps it: UTF-8, at
    // most 20 bytes, cut between characters; empty for a crossing.
    std::string HouseNumberUtf8() const;

    std::unique_ptr<RouteStartFlow> flow_;
    std::unique_ptr<Pending> pending_;  // the selection of the start in hand
    std::shared_ptr<RouteOptionsResult> optionsResult_;  // of the open options page
    VehicleProfileCheck vehicleCheck_;
};

}  // namespace nav
