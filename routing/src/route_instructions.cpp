#include "nav/routing/route_instructions.h"

#include <algorithm>

#include "nav/routing/road_access.h"
#include "nav/routing/route.h"

namespace nav {

int InitRouteInstructions(bool heavyVehicle, const MetricVehicleProfile& profile,
                          RoadAccess& net, int count, const LinkRef* links,
                          RouteInstruction* instructions, RouteSummaryFlags* flags) {
    // TODO(guidance issue, manoeuvre classification): the feature, restriction,
    // restriction-marker and last flags come with the manoeuvre
    // classification; they stay 0 until then.
    (void)heavyVehicle;
    (void)profile;
    *flags = RouteSummaryFlags();
    for (int i = 0; i < count; ++i) {
        const LinkRef& link = links[i];
        int32_t tileNo = -1;
        const int rc = net.LoadTile(link.column, link.row, 4, &tileNo);
        if (rc != 0) return rc;
        const uint16_t index = link.index();
        if (index >= net.LinksLoaded()) return -1;
        LinkAttributes a;
        net.GetLinkAttributes(index, &a);
        const RoadNetLevel* level = net.LevelReader(index);
        // The end-node entry's two extra bits; without level tables the
        // attributes carry them as the importance.
        const uint16_t endBits =
            level ? static_cast<uint16_t>(level->EndNodeEntry(index) >> 14) : (a.endNodeBits & 3);
        RouteInstruction& r = instructions[i];
        r = RouteInstruction();
        r.code = kInstrUnclassified;
        r.aux = 0;
        r.length = a.lengthWord & kLinkIndexMask;
        r.classInfo = static_cast<uint8_t>(((a.attrByte >> 5) * 16 + 16) | (endBits << 1) |
                                           (a.attrByte & 1));
        r.level = static_cast<uint8_t>(std::max(0, net.LevelOfLink(index)));
        if (level && i + 1 < count) flags->ferryMask |= level->GetFerryBits(index);
    }
    if (count > 0) instructions[count - 1].code = kInstrDestination;
    return 0;
}

}  // namespace nav
