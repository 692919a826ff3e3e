/*
 * Finds the display name of a road link and snaps a map point to a road link, both using the map
 * database held by the route page services.
 */
#include "link_names.h"

#include <algorithm>

#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdb/road_texts.h"
#include "nav/screens/map/map_view.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/map_readers.h"
#include "nav/shell/app_globals.h"

namespace nav {

std::u16string RoadNameOfLink(search::MapReaders* r, const LinkRef& link, int32_t nameId) {
    if (r == nullptr) return {};
    char16_t text[kRoadTextCapacity];
    // A name id of zero or more is tried first; if it gives no text, the name is looked up through
    // the link itself.
    if (nameId >= 0) {
        const int n = GetRoadNameText(r->roadNames, true, false, false, nameId, text, kRoadTextCapacity);
        if (n > 0) return {text, static_cast<size_t>(n)};
    }
    RoadTextReaders readers;
    readers.roads = &r->roads;
    readers.linkNames = &r->linkNames;
    readers.roadNames = &r->roadNames;
    readers.header = GetMapHeader(GetRoutePageServices().db);
    readers.mapLanguage = gMapLanguage;
    const int n = GetLinkName(readers, link, text, nullptr, nullptr, false, false, UnnamedRoadText());
    // A negative result becomes an empty string.
    return {text, static_cast<size_t>(std::max(n, 0))};
}

bool SnapPointToRoad(MapPoint point, LinkRef* link) {
    MapDb* db = GetRoutePageServices().db;
    if (db == nullptr) return false;
    RoadView view;
    // The view is opened for this one lookup and closed whether or not a road was found.
    if (view.Open(db) != 0) return false;
    const bool found = SnapToRoad(view, point, link) == 0;
    view.Close();
    return found;
}

}  // namespace nav
