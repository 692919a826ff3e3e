/*
 * Opens the progress pages for recalculations from the map screen, and the choice of the next
 * stop, behind the RouteCalcPages interface. Progress pages are created without a parent, get
 * their texts and are then shown. A plan uses one page for its legs: it opens with the first, and
 * NextPlanLeg hands it the following ones.
 */
#include "nav/screens/map/route_calc_pages.h"
#include "nav/screens/route/route_progress.h"

namespace nav {

namespace {

namespace calc_pages {

int32_t Units(std::u16string_view text) { return static_cast<int32_t>(text.size()); }

// The map screen's calculations: mode 1 (recalculation, result 213).
class MapRouteCalcPages final : public RouteCalcPages {
public:
    Page* OpenRouteProgress(uint16_t ownerWindow, RouteRequest* request, std::u16string_view name,
                            std::u16string_view street, std::u16string_view address) override {
        auto* page = new RouteProgressPage(nullptr, ownerWindow, request, 1);
        page->SetNameText(name.data(), Units(name));
        page->SetStreetText(street.data(), Units(street));
        page->SetAddressText(address.data(), Units(address));
        page->Show();
        return page;
    }
    Page* OpenPlanProgress(uint16_t ownerWindow, RouteRequest* firstLeg, int32_t stopIndex, std::u16string_view name,
                           std::u16string_view address) override {
        auto* page = new PlanProgressPage(nullptr, ownerWindow, firstLeg, 1);
        page->SetStopText(stopIndex, name.data(), Units(name), address.data(), Units(address));
        page->Show();
        return page;
    }
    void NextPlanLeg(Page* planPage, RouteRequest* request, int32_t stopIndex, std::u16string_view name,
                     std::u16string_view address) override {
        // planPage must be the page that OpenPlanProgress returned, since the cast does not check
        // its type.
        auto* page = static_cast<PlanProgressPage*>(planPage);
        page->SetPlan(request);
        page->SetStopText(stopIndex, name.data(), Units(name), address.data(), Units(address));
    }
    Widget* OpenNextStopChoice(Widget* parent) override {
        auto* choice = new NextStopCtrl(parent);
        choice->Show();
        return choice;
    }
    int32_t NextStopResult(const Widget* choice) const override {
        return static_cast<const NextStopCtrl*>(choice)->result();
    }
};

}  // namespace calc_pages

}  // namespace

void InstallRouteCalcPages() {
    // The object is static because only its address is handed over, and it must stay valid after
    // this call.
    static calc_pages::MapRouteCalcPages pages;
    SetRouteCalcPages(&pages);
}

}  // namespace nav
