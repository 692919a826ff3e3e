// The page makers of the destination screens.
#include <any>
#include <string>

#include "nav/core/bit_set.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/screens/destination/dest_confirm_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/ui/page_makers.h"

namespace nav {

namespace {
namespace destination_pages {

constexpr const char* kDestConfirm = "DestConfirmPage";

// The menu's route information for the last route: its number arguments
// carry the name id, the destination's point and its road side; the texts
// come from the stored record. Nothing is remembered again.
Page* MakeLastRouteConfirm(const PageRequest& request) {
    DestConfirmArgs args;
    args.remember = 0;
    args.roadNameId = request.args[0];
    args.destPosition = MapPoint{request.args[1], request.args[2]};
    args.roadSide = static_cast<uint8_t>(request.args[3]);
    if (const LastRoute* last = GetRoutePageServices().lastRoute; last != nullptr && last->record().kind != 0) {
        const LastRouteRec& r = last->record();
        args.destName = std::u16string(r.destName.View());
        args.destFlag = r.destName.Flag() ? 1 : 0;
        args.startName = std::u16string(r.startName.View());
        args.houseNumber = std::string(r.HouseNumber());
        args.roadNameId = r.roadNameId;
        args.roadSide = r.roadSide;
    }
    return new DestConfirmPage(args);
}

}  // namespace destination_pages
}  // namespace

void RegisterDestinationPages() {
    SetPageMakerFor(destination_pages::kDestConfirm, [](const PageRequest& request) -> Page* {
        if (const auto* args = std::any_cast<DestConfirmArgs>(&request.data)) return new DestConfirmPage(*args);
        if (!request.data.has_value()) return destination_pages::MakeLastRouteConfirm(request);
        return nullptr;
    });
}

}  // namespace nav
