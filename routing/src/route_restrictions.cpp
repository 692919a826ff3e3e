// The re-check of a finished route for restrictions met on the way, used
// by the screens after a calculation.
#include <algorithm>
#include <vector>

#include "nav/routing/restriction_checks.h"
#include "nav/routing/road_access.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"

namespace nav {

namespace {

// Shared "nothing found" result of the three checks; a table value equal to it therefore counts as
// no restriction.
constexpr uint16_t kNone = 0xFFFF;

// Tests the bit numbered costMode. A code of 0x05 matches modes 0 and 2, and a mode outside 0 to 7
// matches nothing, which also keeps the shift in range.
bool MaskHasMode(uint16_t code, int costMode) {
    return costMode >= 0 && costMode < 8 && ((code >> costMode) & 1) != 0;
}

bool IsDimensionFormat(int format) { return format == kFormatDimensions || format == kFormatTimed; }

// What the three checks need to know about one route link at the moment it is reached. They use
// level without testing it, so the caller must skip them when it is null.
struct LinkContext {
    const RoadNetLevel* level = nullptr;
    uint16_t word = 0;  // index with the travel direction
    int valueA = 0;
    uint32_t time = 0;
    int timeArgument = 0;
};

// A timed link-code entry of kind 0..2 in force for this cost mode and
// direction: the level's table C value at its position.
uint16_t CheckTimedJunctionEntries(const LinkContext& c, int costMode) {
    int first = 0;
    const int count = c.level->GetLinkCodes(c.word & kLinkIndexMask, &first);
    for (int k = 0; k < count; ++k) {
        uint16_t linkWord = 0, code = 0;
        const uint32_t pos = static_cast<uint32_t>(first + k);
        if (!c.level->GetRestrictionEntry(pos, &linkWord, &code)) break;
        // Stops instead of skipping, so the scan relies on kinds 0 to 2 standing ahead of the
        // others in a link's entries.
        if (CodeKind(code) >= 3) break;
        // One shared direction bit is enough, so an entry marked for both directions applies
        // whichever way the link is driven.
        if (!MaskHasMode(code, costMode) || !(linkWord & c.word & kDirMask) || !CodeTimed(code))
            continue;
        int inside = 0;
        // Both the return value and inside must be set before the entry counts as in force.
        if (IsEntryTimeActive(c.level, c.valueA, pos, c.time, &inside, c.timeArgument) && inside)
            return c.level->GetTableCValue(static_cast<uint16_t>(pos));
    }
    return kNone;
}

// The first vehicle limit of the link that forbids the vehicle and may be
// waived (bit 5): its code word.
uint16_t FindLinkRestrictionCode(const LinkContext& c, const MetricVehicleProfile& profile) {
    RestrictionEntry entries[kMaxLinkRestrictions];
    const int n = c.level->GetLinkRestrictions(c.word, kMaxLinkRestrictions, entries, nullptr);
    for (int k = 0; k < n; ++k) {
        uint8_t state = 1;
        // A result of 0 from CheckVehicleLimit means the vehicle is refused. The code word is cut
        // to its low 16 bits on return.
        if ((entries[k].code & kLimitWaivable) &&
            CheckVehicleLimit(entries[k], profile, &state, true, c.level, c.valueA, c.time,
                              c.timeArgument) == 0)
            return static_cast<uint16_t>(entries[k].code);
    }
    return kNone;
}

// The first timed link sequence in force that starts at the link and that
// the following route links complete: the level's table D value. The step
// buffer holds the level's longest sequence, so no sequence is passed by.
uint16_t FindSequenceRestrictionCode(const LinkContext& c, int costMode, int format,
                                     const MetricVehicleProfile& profile, const LinkRef* next,
                                     int nextCount, std::vector<LinkRef>* buffer) {
    if (c.level->sequenceCount() == 0) return kNone;
    const size_t need = static_cast<size_t>(std::max(1, c.level->LongestSequence()));
    // The buffer belongs to the caller and grows only when a level needs more, so one allocation
    // can serve many links of the route.
    if (buffer->size() < need) buffer->resize(need);
    LinkRef* refs = buffer->data();
    const int size = static_cast<int>(buffer->size());
    // Carries the scan's place from one FindLinkEntries call to the next and, for a match, selects
    // the table D value, so it must not be reset inside the loop.
    int pos = -1, steps = 0;
    uint32_t word32 = 0;
    uint16_t code = 0;
    while (c.level->FindLinkEntries(c.word, true, &steps, refs, size, &word32, &code, &pos)) {
        if (!MaskHasMode(code, costMode) || steps < 1 || steps > size) continue;
        bool follows = true;
        for (int k = 0; k < steps && k < nextCount; ++k) follows &= LinkRefEqual(refs[k], next[k]);
        if (!follows || !CodeTimed(code)) continue;
        const uint16_t domain = c.level->GetTableDValue(static_cast<uint16_t>(pos));
        int inside = 0;
        if (!IsTimeDomainActive(c.level, c.valueA, domain, c.time, &inside, c.timeArgument) || !inside)
            continue;
        // A non-zero word adds a vehicle limit to the sequence. It then applies only to a heavy
        // cost mode on a format with dimensions, and only if the limit refuses this vehicle.
        if (word32 != 0) {
            uint8_t state = 1;
            if (!IsHeavyCostMode(costMode) || !IsDimensionFormat(format) ||
                CheckVehicleLimit({word32, 0}, profile, &state, true, c.level, c.valueA, c.time,
                                  c.timeArgument) != 0)
                continue;
        }
        return domain;
    }
    return kNone;
}

}  // namespace

// Follows the route link by link with a running clock and returns 1 at the first restriction, with
// the link's position, code and value A in the outputs. It returns 0 with the outputs untouched
// when nothing is found, and also when a tile cannot be loaded or a link index is out of range.
int FindRestrictedLinkOnRoute(RoadAccess& net, const MetricVehicleProfile& profile, int costMode,
                              int n, const LinkRef* links, uint32_t distanceLimitM,
                              uint32_t departureTime, int timeArgument, int* outIndex,
                              uint16_t* outCode, uint8_t* outValue,
                              const RouteCostTables* tables) {
    const int format = net.RestrictionFormat();
    // The heavy tables start at 2, as in RouteSearch::Calculate, and route type 0 is used here.
    // Without a table or a departure time the clock stands still at departureTime.
    const uint32_t* table = tables ? tables->Table(IsHeavyCostMode(costMode) ? 2 : 0) : nullptr;
    const bool running = table && departureTime != 0;
    uint64_t elapsedUnits = 0;
    uint64_t distance = 0;
    std::vector<LinkRef> sequenceSteps;
    // The limit is tested before a link's length is added, so the link that crosses it is still
    // checked. With a limit of 1000 and three links of 600, the first two are checked and the
    // third is not.
    for (int i = 0; i < n && distance < distanceLimitM; ++i) {
        const LinkRef& link = links[i];
        int32_t tileNo = -1;
        if (net.LoadTile(link.column, link.row, 4, &tileNo) != 0) return 0;
        const uint16_t index = link.index();
        if (index >= net.LinksLoaded()) return 0;
        const int level = std::max(0, net.LevelOfLink(index));
        LinkAttributes a;
        net.GetLinkAttributes(index, &a);
        const uint32_t length = a.lengthWord & kLinkIndexMask;
        distance += length;

        LinkContext c;
        c.level = net.LevelReader(index);
        c.word = link.word;
        c.valueA = net.LinkValueA(link.word);
        c.timeArgument = timeArgument;
        // The sum is kept in 64 bits and capped here, so a very long route sticks at the maximum
        // instead of wrapping to an early time.
        const uint32_t units = static_cast<uint32_t>(std::min<uint64_t>(elapsedUnits, UINT32_MAX));
        c.time = running ? departureTime + TimeUnitsToSeconds(table[kCostTimeScale], units)
                         : departureTime;
        uint16_t code = kNone;
        if (c.level) {
            // The order decides which code is reported when several checks would hit: timed
            // entries, then waivable vehicle limits, then sequences. The later checks run only
            // while code is still kNone.
            code = CheckTimedJunctionEntries(c, costMode);
            if (code == kNone && IsHeavyCostMode(costMode) && IsDimensionFormat(format) &&
                c.level->BitF(index))
                code = FindLinkRestrictionCode(c, profile);
            if (code == kNone)
                code = FindSequenceRestrictionCode(c, costMode, format, profile, links + i + 1,
                                                   n - i - 1, &sequenceSteps);
        }
        if (code != kNone) {
            *outIndex = i;
            *outCode = code;
            *outValue = static_cast<uint8_t>(c.valueA);
            return 1;
        }
        if (running) {
            // The factor depends on attribute bit 0, the level, the top three attribute bits plus
            // one, and two end node bits. An attribute byte of 0xA1 gives 1 for the low bit and 5
            // + 1 = 6 for the top bits.
            const uint32_t factor = table[kCostTimeFactors + FactorIndex(a.attrByte & 1, level,
                                                                         (a.attrByte >> 5) + 1,
                                                                         a.endNodeBits & 3)];
            // Added after the checks, so each link is judged at the time its start is reached. The
            // extra 1 lets a link of length zero still take time.
            elapsedUnits += uint64_t{factor} * (length + 1);
        }
    }
    return 0;
}

}  // namespace nav
