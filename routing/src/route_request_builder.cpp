/*
 * Builds a route request from a caller's links, vehicle settings and options. Origins come first,
 * then the destination, vias, vehicle profile and options, and the finished object passes to the
 * caller through release(). Index checks and one-way lookups read the tile loaded last, so each
 * link's tile is loaded just before its directions are added. An origin, via or destination that
 * cannot be loaded ends the build with a null pointer, while a near link that fails is skipped.
 */
#include <memory>

#include "nav/userdata/settings.h"
#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/route_request.h"

namespace nav {

namespace {

// Half the side of the square, in node position units. Both edges count as inside, so a centre x
// of 1000 accepts 930 to 1070.
constexpr int32_t kDestinationBox = 70;

// Loads the link's tile with all levels; false when the tile or the index
// is not there.
bool LoadLink(RoadView& view, const LinkRef& l) {
    return view.LoadTile(l.column, l.row) == 0 && l.index() < view.linksLoaded();
}

// Both directions of a two-way link, else its one way.
template <typename Add>
void AddDirections(RoadView& view, const LinkRef& l, Add&& add) {
    // Works from the bare index, so a direction already set in the caller's link word has no
    // influence. No direction bits and both bits alike mean two-way.
    const uint16_t oneWay = view.GetLinkOneWay(l.index());
    if (oneWay == 0 || oneWay == kDirMask) {
        add(LinkRef{l.column, l.row, static_cast<uint16_t>(kDirStartToEnd | l.index())});
        add(LinkRef{l.column, l.row, static_cast<uint16_t>(kDirEndToStart | l.index())});
    } else {
        add(LinkRef{l.column, l.row, static_cast<uint16_t>(oneWay | l.index())});
    }
}

bool InBox(MapPoint p, MapPoint c) {
    return p.x >= c.x - kDestinationBox && p.x <= c.x + kDestinationBox &&
           p.y >= c.y - kDestinationBox && p.y <= c.y + kDestinationBox;
}

}  // namespace

RouteRequest* BuildRouteRequest(RoadView& view, int format,
                                const SharedState* state, const Settings* settings,
                                const RouteRequestInput& in) {
    if (in.originCount <= 0) return nullptr;
    RouteRequestPtr r(RouteRequest::Create());
    if (!r) return nullptr;
    for (int i = 0; i < in.originCount; ++i) {
        const LinkRef& o = in.origins[i];
        if (!LoadLink(view, o)) return nullptr;
        const int32_t value = in.originValues ? in.originValues[i] : 0;
        AddDirections(view, o, [&](LinkRef l) { r->SetOrigin(l, value); });
    }
    const LinkRef& d = in.destination;
    if (view.LoadTile(d.column, d.row) != 0 || view.LoadGeometry() != 0) return nullptr;
    if (d.index() < view.linksLoaded() && view.IsLinkInBitSetA(d.index())) {
        // Kept by value, because the loop below loads other tiles into the same view.
        const MapPoint centre = view.GetNodePosition(view.GetLinkStartNode(d.index()));
        for (int i = 0; i < in.nearCount; ++i) {
            const LinkRef& n = in.nearLinks[i];
            if (!LoadLink(view, n) || view.LoadGeometry() != 0) continue;
            const MapPoint a = view.GetNodePosition(view.GetLinkStartNode(n.index()));
            const MapPoint b = view.GetNodePosition(view.GetLinkEndNode(n.index()));
            // One end node inside the box is enough. The link then gets the fixed value 50 in
            // place of destinationValue.
            if (InBox(a, centre) || InBox(b, centre))
                AddDirections(view, n, [&](LinkRef l) { r->SetDestination(l, 50); });
        }
    } else {
        if (!LoadLink(view, d)) return nullptr;
        AddDirections(view, d, [&](LinkRef l) { r->SetDestination(l, in.destinationValue); });
    }
    if (in.viaFlag) {
        for (int i = 0; i < in.viaCount; ++i) {
            const LinkRef& v = in.vias[i];
            if (!LoadLink(view, v)) return nullptr;
            AddDirections(view, v, [&](LinkRef l) { r->InsertVia(l, 100, 0); });
        }
    }
    MetricVehicleProfile profile;
    profile.classCode = kNoVehicleClass;
    if (state && settings && state->vehicleProfileSwitch.load()) {
        MetricVehicleProfile current;
        if (settings->GetCurrentProfileMetric(&current)) profile = current;
    }
    // Set after the settings profile is copied in, which would otherwise overwrite it; the cost
    // mode below depends on both.
    profile.format = static_cast<uint8_t>(format);
    r->SetVehicleProfile(profile);
    const uint8_t costMode = GetVehicleCostMode(format, profile);
    uint32_t departure = 0;
    if (state && state->clockSetFromGps.load() && in.useTimeRestrictions == 1)
        departure = GetUnixTime(nullptr);
    // Zero stands for no departure time, so a failed clock reading must not pass as a real one.
    if (departure == kUnixTimeFailed) departure = 0;
    r->SetOptions(in.routeType, in.flaggedLinkPenalty, in.classBit0Penalty, costMode, 1, departure,
                  in.refusedFerryBits, 0, in.scaleVehicleFactors, in.junctionKind1Allowed,
                  in.useTimeRestrictions ? 1 : 0);
    return r.release();
}

}  // namespace nav
