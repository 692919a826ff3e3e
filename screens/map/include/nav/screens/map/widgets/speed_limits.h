// The speed limit of the road under the vehicle: the map's timed and plain
// limits, the default of the country and road class, and the legal limits
// of caravans and trucks by country.
//
// Speeds are bytes in km/h unless a name says otherwise; 255 means the road
// has no general limit.
//
// Thread: the caller's readers, on the caller's thread (the user-interface
// thread for the map screen).
#pragma once

#include <cstdint>

#include "nav/mapdb/tile_grid.h"

namespace nav {

class GuidanceInfoLayer;
class LinkPlaceLayer;
class PlaceTable;
class RoadView;

inline constexpr uint8_t kNoGeneralLimit = 255;
inline constexpr int kCountryUk = 826;

// Which legal table columns an edition offers: caravans use columns 1
// and 2 (vehicle classes 1 and 3), trucks columns 3 to 5 (classes 1-3).
enum class VehicleEdition : uint8_t { kNone, kCaravan, kTruck };

// The legal limit of a vehicle class on a road of the given general limit
// in a country (ISO 3166-1 numeric); 0 when no legal table applies. Values
// are km/h, miles per hour in the United Kingdom (826).
int LegalSpeedLimit(VehicleEdition edition, int vehicleClass, int generalLimit, int country, bool dual,
                    bool motorway);

// The default limit of road class 1..8 in a country: km/h from the metric
// table, miles per hour from the imperial one; 0 for a class outside 1..8.
int DefaultSpeedLimit(int country, int roadClass, bool imperial);

// Replaces link by the next piece of the same road across a tile edge,
// keeping its direction bits; direction 1 follows 0x8000, else 0x4000.
// 1 when it moved; 0 when the tile does not load or the road ends at a
// junction (link unchanged).
int StepAlongRoad(RoadView& view, LinkRef* link, int direction);

enum class SpeedLimitSource : uint8_t { kNone, kTimed, kPlain, kDefault, kLegal };
const char* SpeedLimitSourceName(SpeedLimitSource s);

// The readers and settings a look-up reads. The readers must be open on
// one map; places is the administrative place layer.
// Hears every value the look-up stores: the camera warner chooses its
// distances by the country and the road's limit.
class RoadLimitListener {
public:
    virtual ~RoadLimitListener() = default;
    // kmh as stored for the sign (255 no general limit).
    virtual void OnRoadLimit(uint16_t country, uint8_t kmh) = 0;
};

struct SpeedLimitContext {
    RoadView* roads = nullptr;
    GuidanceInfoLayer* guidance = nullptr;
    LinkPlaceLayer* places = nullptr;
    PlaceTable* placeTable = nullptr;
    bool clockSetFromGps = false;  // timed records count only then
    int64_t utcNow = 0;            // seconds since 1970
    bool imperialDisplay = false;  // distance unit miles (settings byte 23 is 1 or 2)
    VehicleEdition edition = VehicleEdition::kNone;
    // 0 for a car, or when no vehicle profile is active; else 1..3.
    int vehicleClass = 0;
    // Told each stored value; null: nobody.
    RoadLimitListener* listener = nullptr;
};

// What the look-up found. limitKmh is what the sign and the speed check
// read; a look-up that stops early leaves it (and country) unchanged.
struct SpeedLimitState {
    uint8_t limitKmh = 0;
    uint16_t country = 0;        // ISO numeric, 0 unknown
    SpeedLimitSource source = SpeedLimitSource::kNone;
    uint8_t mapLimit = 0;        // the map's value (0 none), in the country's unit
    LinkRef link;                // the link the values belong to
    bool dual = false;
    bool motorway = false;
    int roadClass = 0;
};

// Looks up the limit of the road at link (with its direction of travel)
// into state. 1 when it stored a value; 0 when it stopped early (no tile,
// no place), with source kNone and everything else as it was.
int FindRoadSpeedLimit(const SpeedLimitContext& ctx, const LinkRef& link, SpeedLimitState* state);

}  // namespace nav
