#include "nav/routing/route_instructions.h"

#include <algorithm>
#include <vector>

#include "nav/mapdb/map_header.h"
#include "nav/routing/restriction_checks.h"
#include "nav/routing/road_access.h"
#include "nav/routing/route.h"
#include "search_constants.h"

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

// What the marker flag needs besides one link's own entries.
struct MarkerContext {
    bool heavy = false;
    const MetricVehicleProfile* profile = nullptr;
    int costMode = 0;
    uint32_t departure = 0;
    std::vector<LinkRef>* steps = nullptr;  // scratch, the level's longest sequence
};

// A heavy vehicle's link whose vehicle limits, tested at the departure
// time, hold in one direction and not in the other: a restriction in force
// one way only.
bool TimedOneWay(const RoadNetLevel& level, const LinkRef& link, int valueA, const MarkerContext& m) {
    if (!m.heavy || (level.mapType() != 1 && level.mapType() != 4) || !level.BitF(link.index())) return false;
    RestrictionEntry entries[kMaxLinkRestrictions];
    int allowed[2] = {0, 0};
    const uint16_t dirs[2] = {kDirStartToEnd, kDirEndToStart};
    for (int k = 0; k < 2; ++k) {
        const uint16_t word = static_cast<uint16_t>(dirs[k] | link.index());
        const int n = level.GetLinkRestrictions(word, kMaxLinkRestrictions, entries, nullptr);
        // Already passed once: no first-restriction leniency in this test.
        uint8_t state = kStatePassedOnce;
        allowed[k] = CheckVehicleLimits(n, entries, *m.profile, &state, false, true, &level, valueA, m.departure);
    }
    return allowed[0] != allowed[1];
}

// A marked link sequence of the cost mode that starts at route link i and
// that the next route links complete. Its time window, when the map can
// evaluate one for the departure, must be in force, and only heavy
// vehicles are held by timed sequences.
bool MarkedSequence(const RoadNetLevel& level, int i, int count, const LinkRef* links, int valueA,
                    const MarkerContext& m) {
    if (level.sequenceCount() == 0) return false;
    const size_t need = static_cast<size_t>(std::max(1, level.LongestSequence()));
    if (m.steps->size() < need) m.steps->resize(need);
    LinkRef* refs = m.steps->data();
    const int size = static_cast<int>(m.steps->size());
    const int rest = count - i - 1;
    int pos = -1, steps = 0;
    uint32_t word32 = 0;
    uint16_t code = 0;
    while (level.FindLinkEntries(links[i].word, true, &steps, refs, size, &word32, &code, &pos)) {
        if (!(code & 0x8000) || m.costMode < 0 || m.costMode > 7 || !((code >> m.costMode) & 1)) continue;
        if (steps < 1 || steps > size || steps > rest) continue;
        bool follows = true;
        for (int k = 0; k < steps && follows; ++k) follows = LinkRefEqual(refs[k], links[i + 1 + k]);
        if (!follows) continue;
        int inside = 0;
        const int evaluated = IsTimeDomainActive(&level, valueA, level.GetTableDValue(static_cast<uint16_t>(pos)),
                                                 m.departure, &inside, kTimeArgument);
        if (!evaluated || (m.heavy && inside)) return true;
    }
    return false;
}

}  // namespace

int InitRouteInstructions(bool heavyVehicle, const MetricVehicleProfile& profile, int costMode,
                          uint32_t departureTime, RoadAccess& net, int count, const LinkRef* links,
                          RouteInstruction* instructions, RouteSummaryFlags* flags) {
    *flags = RouteSummaryFlags();
    std::vector<LinkRef> steps;
    MarkerContext marker;
    marker.heavy = heavyVehicle;
    marker.profile = &profile;
    marker.costMode = costMode;
    marker.departure = departureTime;
    marker.steps = &steps;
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
        if (level && !flags->restrictionMarkerFlag) {
            const int valueA = net.LinkValueA(link.word);
            if (TimedOneWay(*level, link, valueA, marker) || MarkedSequence(*level, i, count, links, valueA, marker))
                flags->restrictionMarkerFlag = 1;
        }
    }
    if (count > 0) instructions[count - 1].code = kInstrDestination;
    return 0;
}

}  // namespace nav
