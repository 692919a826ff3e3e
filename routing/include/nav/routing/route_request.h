// A route request: waypoints as sets of candidate links, excluded and
// penalised links, options, departure time, vehicle profile, an optional
// rejoin target for detours and restriction exemptions.
//
// Built by one thread (a screen), then handed to the route worker and
// only read by the search; the Route that answers it owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "nav/userdata/settings.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/routing/link_set.h"

namespace nav {

struct Waypoint {
    std::vector<LinkRef> candidates;
    // Route searches: position on the link in percent from its start node.
    // Search along a route: length in metres of that route link.
    std::vector<int32_t> values;
    int32_t candidateCount() const { return static_cast<int32_t>(candidates.size()); }
};

struct RejoinTarget {
    uint32_t distanceLimit = 0;  // metres the forward search may cover looking for the old route
    int32_t setCount = 0;
    int32_t tailCount = 0;
    std::vector<LinkRef> links;  // the old route's remaining links in driving order
    std::vector<uint8_t> extra;
};

// Vehicle profile layout codes (the map's restriction format).
inline constexpr uint8_t kNoVehicleClass = 255;

class RouteRequest final {
public:
    static RouteRequest* Create();
    // Accepts null.
    static void Free(RouteRequest* request);

    RouteRequest() = default;
    ~RouteRequest();
    RouteRequest(const RouteRequest&) = delete;
    RouteRequest& operator=(const RouteRequest&) = delete;

    // Appends run out of memory quietly: the lists keep their old contents.
    void SetOrigin(LinkRef link, int32_t value);
    void AddOriginCandidates(int n, const LinkRef* links, const int32_t* values);
    void SetDestination(LinkRef link, int32_t value);
    // via index v (0-based) or -1 for the origin; answers v.
    int InsertVia(LinkRef link, int32_t value, int v);
    void AddExcludedLinks(int n, const LinkRef* links);
    void AddExcludedLink(LinkRef link) { AddExcludedLinks(1, &link); }
    void AddDetourLinks(int n, const LinkRef* links);
    RouteRequest* SetOptions(int routeType, int flaggedLinkPenalty, int classBit0Penalty,
                             int costMode, int restrictionLevel, uint32_t departureTime,
                             uint32_t refusedFerryBits, int refuseMarkedLinks,
                             int scaleVehicleFactors, int junctionKind1Allowed,
                             int useTimeRestrictions);
    void SetDepartureTime(uint32_t seconds) { departureTime = seconds; }
    void SetVehicleProfile(const MetricVehicleProfile& profile);
    // Takes one reference of the hit's exempt link set.
    bool AddExemption(const RestrictionHit& hit);

    int32_t waypointCount() const { return static_cast<int32_t>(waypoints.size()); }

    uint8_t costMode = 0;
    uint32_t departureTime = 0;
    uint8_t restrictionLevel = 0;
    std::vector<Waypoint> waypoints;
    std::vector<LinkRef> excludedLinks;
    std::vector<LinkRef> penalisedLinks;
    uint8_t routeType = 0;
    uint8_t flaggedLinkPenalty = 0;
    uint8_t classBit0Penalty = 0;
    uint16_t refusedFerryBits = 0;
    uint8_t refuseMarkedLinks = 0;
    uint8_t junctionKind1Allowed = 0;
    uint8_t useTimeRestrictions = 0;
    uint8_t scaleVehicleFactors = 0;
    MetricVehicleProfile vehicleProfile;
    RejoinTarget* rejoin = nullptr;  // owned
    std::vector<RestrictionHit> exemptions;

private:
    bool EnsureSlots(size_t n);
    void Append(size_t slot, LinkRef link, int32_t value);
};

// How the libraries hold a request they own: freed with RouteRequest::Free.
struct RouteRequestFree {
    void operator()(RouteRequest* request) const { RouteRequest::Free(request); }
};
using RouteRequestPtr = std::unique_ptr<RouteRequest, RouteRequestFree>;

// Cost mode 0, 3, 4 or 5 of a vehicle profile.
uint8_t GetVehicleCostMode(int format, const MetricVehicleProfile& profile);

}  // namespace nav

namespace nav {

class RoadView;
class Settings;
struct SharedState;

// What the destination pages hand to BuildRouteRequest.
struct RouteRequestInput {
    int originCount = 0;
    const LinkRef* origins = nullptr;
    const uint8_t* originValues = nullptr;
    LinkRef destination;
    uint8_t destinationValue = 0;
    int nearCount = 0;
    const LinkRef* nearLinks = nullptr;
    int viaFlag = 0;
    int viaCount = 0;
    const LinkRef* vias = nullptr;
    int routeType = 0;
    int flaggedLinkPenalty = 0;
    int classBit0Penalty = 0;
    int junctionKind1Allowed = 0;
    int useTimeRestrictions = 0;
    uint32_t refusedFerryBits = 0;
    int scaleVehicleFactors = 0;
};

// A complete request over the given road view (the caller's thread owns
// it); the vehicle profile comes from the settings when the shared
// state's profile switch is on, the departure time from the clock when its
// time switch is on. Null when a link does not load.
RouteRequest* BuildRouteRequest(RoadView& view, int restrictionFormat,
                                const SharedState* state, const Settings* settings,
                                const RouteRequestInput& in);

}  // namespace nav
