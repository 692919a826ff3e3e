#include "nav/routing/route_instructions.h"

#include <algorithm>

#include "nav/mapdb/map_header.h"
#include "nav/routing/road_access.h"
#include "nav/routing/route.h"

namespace nav {

namespace {

// Link-code entries of these types say what a vehicle may not do on a link.
bool IsLimitEntryType(int type) { return type == 0 || type == 1 || type == 4; }

void SummaryFlags(const RoadNetLevel& level, uint16_t index, const LinkAttributes& a, bool heavy,
                  RouteSummaryFlags* flags) {
    const MapHeader* header = level.header();
    if (!flags->featureFlag && header && (header->flags() & 0x04) && level.BitB(index)) flags->featureFlag = 1;
    if ((a.attrByte & 0x10) && !(flags->restrictionFlag && flags->restrictionMarkerFlag)) {
        int first = 0;
        const int n = level.GetLinkCodes(index, &first);
        for (int k = 0; k < n; ++k) {
            uint16_t word = 0, code = 0;
            if (!level.GetRestrictionEntry(static_cast<uint32_t>(first + k), &word, &code)) break;
            if (!IsLimitEntryType((code >> 12) & 7)) continue;
            const bool applies = heavy ? (code & 0x30) != 0 : (code & 0x01) != 0;
            if (!applies) continue;
            if (((code >> 8) & 0x7F) == 1) flags->restrictionFlag = 1;
            if (code & 0x8000) flags->restrictionMarkerFlag = 1;
        }
    }
    if (heavy && !flags->lastFlag && !level.BitG(index) && level.TwoBitG(index) == 0) flags->lastFlag = 1;
}

}  // namespace

int InitRouteInstructions(bool heavyVehicle, const MetricVehicleProfile& profile,
                          RoadAccess& net, int count, const LinkRef* links,
                          RouteInstruction* instructions, RouteSummaryFlags* flags) {
    // TODO(route restrictions in time): the restriction-marker flag of
    // timed restrictions and of marked link sequences is not set yet.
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
        if (level) SummaryFlags(*level, index, a, heavyVehicle, flags);
    }
    if (count > 0) instructions[count - 1].code = kInstrDestination;
    return 0;
}

}  // namespace nav
