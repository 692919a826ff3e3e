// The route screens' calculation pages as the map screen opens them. The
// pages live in a higher library; the program installs them at start.
// Without them the map screen reports the missing page and carries on as
// if the page had opened and closed at once.
//
// Every page here calculates for the map screen: the request goes to the
// route worker as a recalculation (kind 2) on the page's first paint and
// the result (213) to the owner window, which destroys the page.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

namespace nav {

class Page;
class RouteRequest;
class Widget;

class RouteCalcPages {
public:
    virtual ~RouteCalcPages() = default;

    // A shown progress page for one route; takes the request.
    virtual Page* OpenRouteProgress(uint16_t ownerWindow, RouteRequest* request, std::u16string_view name,
                                    std::u16string_view street, std::u16string_view address) = 0;
    // A shown progress page for a route plan, starting with the leg to
    // stopIndex; takes the request.
    virtual Page* OpenPlanProgress(uint16_t ownerWindow, RouteRequest* firstLeg, int32_t stopIndex,
                                   std::u16string_view name, std::u16string_view address) = 0;
    // The plan page goes on with the next leg; takes the request.
    virtual void NextPlanLeg(Page* planPage, RouteRequest* request, int32_t stopIndex, std::u16string_view name,
                             std::u16string_view address) = 0;
    // The shown choice of where the active plan resumes.
    virtual Widget* OpenNextStopChoice(Widget* parent) = 0;
    // The choice made: 0 the first open stop, 1 the one after, 2 no
    // resumption. Read in the choice's destroy hook.
    virtual int32_t NextStopResult(const Widget* choice) const = 0;
};

// Null uninstalls. The pages object outlives every map screen.
void SetRouteCalcPages(RouteCalcPages* pages);
RouteCalcPages* GetRouteCalcPages();

}  // namespace nav
