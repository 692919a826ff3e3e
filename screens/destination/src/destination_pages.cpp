// The page makers of the destination screens.
#include <any>
#include <string>

#include "nav/core/bit_set.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/screens/destination/address_entry.h"
#include "nav/screens/destination/amenity_pages.h"
#include "nav/screens/destination/coordinate_entry_page.h"
#include "nav/screens/destination/dest_confirm_page.h"
#include "nav/screens/destination/favourite_lists.h"
#include "nav/screens/destination/favourite_pages.h"
#include "nav/screens/destination/guide_detail_pages.h"
#include "nav/screens/destination/guide_list_page.h"
#include "nav/screens/destination/info_text_view.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/destination/location_form_screen.h"
#include "nav/screens/destination/location_source_page.h"
#include "nav/screens/destination/nearby_objects_page.h"
#include "nav/screens/destination/nearby_poi_list_page.h"
#include "nav/screens/destination/place_search_page.h"
#include "nav/screens/destination/poi_categories_page.h"
#include "nav/screens/destination/poi_results_page.h"
#include "nav/screens/destination/poi_sets_page.h"
#include "nav/screens/map/browse/browse_context.h"
#include "nav/screens/route/route_services.h"
#include "nav/text/text.h"
#include "nav/ui/page_makers.h"

#include "link_names.h"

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

// The position page of a map point (a client's point on the map screen)
// or of a point picked on the browse map: the exact address when the point
// lies by a road. The browse control hands over the link and name id it
// picked; a bare point takes the snapped link.
Page* MakePositionPage(const PageRequest& request) {
    MapPoint point;
    LinkRef link;
    bool haveLink = false;
    int32_t nameId = -1;
    std::u16string title;
    uint8_t side = 3;
    if (const auto* b = std::any_cast<BrowsePageRequest>(&request.data)) {
        point = b->point;
        link = b->link;
        haveLink = true;  // the control opens pages only for a picked road
        nameId = b->nameId;
        title = Utf8ToUtf16String(b->title);
        if (b->side == 1 || b->side == 2) side = b->side;
    } else if (const auto* p = std::any_cast<MapPoint>(&request.data)) {
        point = *p;
    } else {
        return nullptr;
    }
    auto* page = new PositionPage(nullptr, true, point, "", 0, side, 0, 0, 0, 0);
    const char16_t* name = title.empty() ? nullptr : title.data();
    const auto nameLength = static_cast<int32_t>(title.size());
    if (name != nullptr) page->SetTitleText(name, nameLength);
    // A point of the map is shown with its coordinates.
    page->ShowAddress(name, nameLength, true);
    LinkRef snapped;
    if (SnapPointToRoad(point, &snapped)) {
        if (!haveLink) link = snapped;
        page->LookUpAddress(link, nameId, name, nameLength);
    }
    return page;
}

}  // namespace destination_pages
}  // namespace

void RegisterDestinationPages() {
    SetPageMakerFor(destination_pages::kDestConfirm, [](const PageRequest& request) -> Page* {
        if (const auto* args = std::any_cast<DestConfirmArgs>(&request.data)) return new DestConfirmPage(*args);
        if (!request.data.has_value()) return destination_pages::MakeLastRouteConfirm(request);
        return nullptr;
    });
    // The main menu's address (0) and postcode (1) searches.
    SetPageMakerFor("PlaceSearchPage", [](const PageRequest& request) -> Page* {
        const int32_t mode = request.argCount > 0 ? request.args[0] : 0;
        if (mode == 1) return PlaceSearchPage::InitMode1(nullptr);
        return mode == 0 ? new PlaceSearchPage(nullptr) : nullptr;
    });
    SetPageMakerFor("PositionPage", &destination_pages::MakePositionPage);
    RegisterFavouritePages();
    RegisterFavouriteLists();
    RegisterAddressEntryPages();
    RegisterCoordinatePage();
    RegisterNearbyObjectsPage();
    RegisterGuideListPage();
    RegisterGuideDetailPages();
    RegisterPoiDescriptionPage();
    RegisterPoiResultsPages();
    RegisterNearbyPoiListPage();
    RegisterAmenityPages();
    RegisterLocationFormScreen();
    RegisterLocationMenus();
    RegisterPoiSetPages();
    RegisterPoiCategoryPages();
}

}  // namespace nav
