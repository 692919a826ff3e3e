/*
 * Collects what a route calculation is asked to do: waypoints, links to exclude or penalise,
 * options, vehicle profile and exemptions. Slot 0 of the waypoints is the origin, the last slot
 * the destination, and vias lie between; a slot holds candidate links with a parallel list of
 * values. Running out of memory is caught inside the methods that grow a list, and several of them
 * do not report it. The request owns its rejoin target and one reference per exemption's link set.
 */
#include "nav/routing/route_request.h"

#include <new>

namespace nav {

RouteRequest* RouteRequest::Create() { return new (std::nothrow) RouteRequest(); }

void RouteRequest::Free(RouteRequest* request) { delete request; }

RouteRequest::~RouteRequest() {
    delete rejoin;
    for (RestrictionHit& e : exemptions) LinkSet::Release(e.exemptLinks);
}

// Only ever grows the list; new slots start without candidates.
bool RouteRequest::EnsureSlots(size_t n) {
    if (waypoints.size() >= n) return true;
    try {
        waypoints.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The slot must already exist, which callers ensure through EnsureSlots.
void RouteRequest::Append(size_t slot, LinkRef link, int32_t value) {
    Waypoint& w = waypoints[slot];
    try {
        w.candidates.reserve(w.candidates.size() + 1);
        w.values.reserve(w.values.size() + 1);
    } catch (const std::bad_alloc&) {
        return;  // both lists keep their old contents and stay in step
    }
    // Room was reserved above, so neither push has to allocate and the lists cannot end up with
    // different lengths.
    w.candidates.push_back(link);
    w.values.push_back(value);
}

// Adds a candidate to those already there; it does not replace an earlier origin.
void RouteRequest::SetOrigin(LinkRef link, int32_t value) {
    if (!EnsureSlots(1)) return;
    Append(0, link, value);
}

void RouteRequest::AddOriginCandidates(int n, const LinkRef* links, const int32_t* values) {
    for (int i = 0; i < n; ++i) SetOrigin(links[i], values[i]);
}

void RouteRequest::SetDestination(LinkRef link, int32_t value) {
    if (!EnsureSlots(2)) return;
    // Uses the last slot rather than slot 1, so the destination is still found after vias have
    // been inserted.
    Append(waypoints.size() - 1, link, value);
}

// Via v belongs in slot v + 1, and -1 addresses the origin slot. If the list already has v + 3
// slots, the link joins that via as another candidate. The result is v on each path, whether or
// not the link was stored.
int RouteRequest::InsertVia(LinkRef link, int32_t value, int v) {
    if (!EnsureSlots(2)) return v;
    if (v < -1) return v;
    if (v != -1 && waypoints.size() < static_cast<size_t>(v) + 3) {
        // The destination must stay last. With origin and destination only and v = 0, it moves
        // from slot 1 to slot 2, and the emptied slot 1 takes the via.
        size_t last = waypoints.size() - 1;
        Waypoint destination = std::move(waypoints[last]);
        waypoints[last] = Waypoint();
        if (!EnsureSlots(static_cast<size_t>(v) + 3)) {
            // The list did not grow, so the destination goes back to its old slot.
            waypoints[last] = std::move(destination);
            return v;
        }
        waypoints[static_cast<size_t>(v) + 2] = std::move(destination);
    }
    Append(static_cast<size_t>(v + 1), link, value);
    return v;
}

void RouteRequest::AddExcludedLinks(int n, const LinkRef* links) {
    if (n < 1) return;
    try {
        excludedLinks.insert(excludedLinks.end(), links, links + n);
    } catch (const std::bad_alloc&) {
    }
}

// These links go to the penalised list, not to the excluded one.
void RouteRequest::AddDetourLinks(int n, const LinkRef* links) {
    if (n < 1) return;
    try {
        penalisedLinks.insert(penalisedLinks.end(), links, links + n);
    } catch (const std::bad_alloc&) {
    }
}

// The casts keep only the low 8 bits, or 16 for the ferry bits, so 256 would be stored as 0. The
// arguments are mostly plain ints, so the compiler will not notice two that are swapped.
RouteRequest* RouteRequest::SetOptions(int routeTypeArg, int flaggedArg, int classBit0Arg,
                                       int costModeArg, int restrictionLevelArg,
                                       uint32_t departureTimeArg, uint32_t refusedFerryBitsArg,
                                       int refuseMarkedArg, int scaleArg, int kind1Arg,
                                       int useTimeArg) {
    routeType = static_cast<uint8_t>(routeTypeArg);
    flaggedLinkPenalty = static_cast<uint8_t>(flaggedArg);
    classBit0Penalty = static_cast<uint8_t>(classBit0Arg);
    costMode = static_cast<uint8_t>(costModeArg);
    restrictionLevel = static_cast<uint8_t>(restrictionLevelArg);
    departureTime = departureTimeArg;
    refusedFerryBits = static_cast<uint16_t>(refusedFerryBitsArg);
    refuseMarkedLinks = static_cast<uint8_t>(refuseMarkedArg);
    scaleVehicleFactors = static_cast<uint8_t>(scaleArg);
    junctionKind1Allowed = static_cast<uint8_t>(kind1Arg);
    useTimeRestrictions = static_cast<uint8_t>(useTimeArg);
    return this;
}

void RouteRequest::SetVehicleProfile(const MetricVehicleProfile& p) {
    // Resetting first clears values left from a profile of another format. It also means p must
    // not refer to this request's own vehicleProfile, which would be wiped before it is read.
    vehicleProfile = MetricVehicleProfile();
    vehicleProfile.format = p.format;
    if (p.format == 1 || p.format == 4) {
        vehicleProfile.limits = p.limits;
        vehicleProfile.classCode = p.classCode;
        vehicleProfile.hazardCodeA = p.hazardCodeA;
        vehicleProfile.hazardCodeB = p.hazardCodeB;
    } else if (p.format == 2) {
        vehicleProfile.classByte = p.classByte;
        vehicleProfile.vehicleCategory = p.vehicleCategory;
        vehicleProfile.classValues = p.classValues;
        vehicleProfile.signLimits = p.signLimits;
    }
}

bool RouteRequest::AddExemption(const RestrictionHit& hit) {
    try {
        exemptions.push_back(hit);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Counted only after the hit is stored, so a failed push leaves no reference behind. The
    // destructor gives this one back; the caller's own reference is untouched.
    if (hit.exemptLinks) hit.exemptLinks->AddRef();
    return true;
}

// The format argument, not p.format, decides which class field is read. Unlisted classes and other
// formats give 0.
uint8_t GetVehicleCostMode(int format, const MetricVehicleProfile& p) {
    if (format == 1 || format == 4) {
        switch (p.classCode) {
            case 0: case 1: return 5;
            case 2: case 16: case 17: return 4;
            case 3: return 3;
            default: return 0;
        }
    }
    if (format == 2) {
        if (p.classByte >= 1 && p.classByte <= 7) return 5;
        if (p.classByte == 8) return 3;
        if (p.classByte == 9 || p.classByte == 10) return 4;
    }
    return 0;
}

}  // namespace nav
