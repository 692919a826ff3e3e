// What the browse controls are given by the program: the renderer they
// show, the map readers they pick roads with (user-interface thread only),
// the pages their actions open, the camera warner's browse flag and where
// their report lines go.
//
// The pages the actions open (position, POI, home/office, detail pages)
// belong to the destination screens; the controls reach them only through
// BrowseOpener, whose Open calls `closed` once the page has gone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/ui/widget.h"

namespace nav {

class LinkNameLayer;
class LinkPlaceLayer;
class MapHeader;
class MapRenderer;
class NaviEngine;
class OwnRoute;
class RoutePlan;
class RouteWorker;
class Settings;
struct SharedState;
class NearbyFeatureReader;
class NearbyPoiReader;
class PlaceTable;
class RoadNameLayer;
class RoadView;
class ScaleLevels;

enum class BrowsePageKind {
    kPoiPosition,     // a point kept as a position memo
    kHomeOffice,      // home (flag set) or office
    kPosition,        // the position page with the point's address
    kPositionDetail,  // a position chosen for a form (flag: selection kind 1)
    // Own-route drawing: the search form (its mode in pageMode) whose
    // "pos_selected" payload is an i32 map x and y; the route summary; the
    // vehicle profile summary; the vehicle dimensions (profile index in
    // pageMode, -1 a new one); the PIN keypad (its mode in pageMode, not
    // cancelled when the PIN was right).
    kSearchForm,
    kRouteSummary,
    kVehicleSummary,
    kVehicleDims,
    kPinKeypad,
};

// The page's name in report lines: poi_position, home_office, position,
// position_detail, search_form, route_summary, vehicle_summary,
// vehicle_dims, pin_keypad.
const char* BrowsePageName(BrowsePageKind kind);

struct BrowsePageRequest {
    BrowsePageKind kind = BrowsePageKind::kPosition;
    int32_t pickKind = 0;
    bool flag = false;
    MapPoint point;
    LinkRef link;
    int32_t nameId = -1;
    // A nearby object's page: its title, address parts, info and note
    // texts (UTF-8), its code text and side; empty for a picked point.
    bool isPoi = false;
    std::string title;
    std::vector<std::string> addressParts;
    std::string info;
    std::string note;
    std::string code;
    uint8_t side = 0;
    // The page's own mode or index where it has one (see the kinds).
    int32_t pageMode = 0;
    // The opener's handler, bound to the page's result event.
    void* resultUser = nullptr;
    EventHandlerFn resultCallback = nullptr;
    intptr_t resultExtra = 0;
};

using BrowsePageClosedFn = void (*)(void* user, bool cancelled);

class BrowseOpener {
public:
    virtual ~BrowseOpener() = default;
    // Opens the page; `closed` runs on the user-interface thread when it
    // has gone (from inside Open when there is no such page to show).
    virtual void Open(const BrowsePageRequest& request, BrowsePageClosedFn closed, void* user) = 0;
};

// The camera warner's flag that a browse control exists.
class BrowseFlagTarget {
public:
    virtual ~BrowseFlagTarget() = default;
    virtual void SetBrowsing(int on) = 0;
};

// The current traffic messages, for markers on the browse map.
struct TrafficMessageItem {
    MapPoint point;
    int32_t kind = 0;
};
class TrafficMessageSource {
public:
    virtual ~TrafficMessageSource() = default;
    virtual std::vector<TrafficMessageItem> GetActiveMessages() = 0;
};

// What drawing an own route (mode 4) works on; all owned by the program.
// Without the own route, the worker or the engine no point is added.
struct OwnRouteServices {
    OwnRoute* route = nullptr;
    RoutePlan* plan = nullptr;
    NaviEngine* engine = nullptr;
    RouteWorker* worker = nullptr;
    // The device's truck feature; the vehicle-profile-active byte lives in
    // the shared state, the profile count and the PIN lock in the settings.
    bool truckFeature = false;
    const SharedState* state = nullptr;
    const Settings* settings = nullptr;
    // Set once the PIN was entered in this run; cleared when a vehicle
    // page opened behind the PIN.
    bool* pinEntered = nullptr;
};

struct BrowseContext {
    MapRenderer* renderer = nullptr;
    // Scale levels of the renderer's styles (zoom steps, fitting scale).
    const ScaleLevels* levels = nullptr;
    RoadView* roads = nullptr;
    LinkNameLayer* linkNames = nullptr;
    RoadNameLayer* roadNames = nullptr;
    const MapHeader* header = nullptr;
    // Countries of links, for phone numbers of nearby objects; optional.
    LinkPlaceLayer* places = nullptr;
    PlaceTable* placeTable = nullptr;
    // The most points one link has (shape points and both nodes).
    int32_t linkCapacity = 0;
    // The nearby readers; either may be null (nothing found).
    NearbyFeatureReader* features = nullptr;
    NearbyPoiReader* pois = nullptr;
    BrowseOpener* opener = nullptr;
    BrowseFlagTarget* camera = nullptr;
    // Traffic markers: none without a source.
    TrafficMessageSource* traffic = nullptr;
    OwnRouteServices own;
    // Pixels per metre of the display (fitting a link set on the screen).
    double pixelsPerMetre = 2952.7559;
};

// Report lines ("browse view ...", "browse pick ..."): the program prints
// them; none without a sink.
using BrowseLineSink = void (*)(const std::string& line);
void SetBrowseLineSink(BrowseLineSink sink);
void BrowseLine(const std::string& line);

// "lat=<deg> lon=<deg>" with six decimals; "<col>,<row>,0x<word>".
std::string BrowseDegrees(MapPoint p);
std::string BrowseLinkText(const LinkRef& link);

}  // namespace nav
