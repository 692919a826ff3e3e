// The search for places along a route: plain expansion by road distance
// from the route's remaining links, without estimate, multipliers, turn or
// level costs, reporting the links that carry places.
#include <algorithm>

#include "nav/routing/search_frontier.h"

namespace nav {

// The layer pointer is kept and used at every later step, so it has to outlive the search. Null is
// accepted: StepAlongRoute then still expands links but never sets found.
int SearchFrontier::OpenAlongRoute(RoadAccess* access, PoiLinkLayer* layer, uint32_t distanceLimit,
                                   uint32_t heapCapacity, MemArena* arenaA, MemArena* arenaB) {
    placeLayer_ = layer;
    distanceLimit_ = distanceLimit;
    return Open(access, heapCapacity, arenaA, arenaB);
}

// Prepares a new run on an opened search; the node table and heap are emptied first, so it can be
// called again for another route. The params pointer is kept and read by every step. A failed push
// ends the start at once with the heap's code.
int SearchFrontier::StartAlongRoute(SearchParams* params) {
    params_ = params;
    IndexPenalisedLinks();
    forward_ = true;
    estimateCached_ = false;
    nodeTable_.Reset();
    heap_.Clear();
    levelCount_.fill(0);
    levelLimit_ = 4;
    leftStart_ = true;
    accessZone_ = accessSurcharged_ = false;
    // Start values are increments along the route here, and missing or negative ones count as 0.
    // Values 0, 300 and 500 give the three links the keys 0, 300 and 800. The 64-bit sum cannot
    // wrap before it is capped at kOverflowCost.
    uint64_t along = 0;
    int32_t tileNo = -1;
    bool haveTile = false;
    LinkRef last{};
    for (size_t i = 0; i < params->startLinks.size(); ++i) {
        const LinkRef link = params->startLinks[i];
        along += static_cast<uint32_t>(std::max<int32_t>(0, i < params->startValues.size() ? params->startValues[i] : 0));
        // Consecutive route links often share a tile, so the number is looked up again only when
        // the tile changes. haveTile covers the first link, whose tile could equal the zeroes in
        // last.
        if (!haveTile || link.column != last.column || link.row != last.row) {
            tileNo = access_->TileNumber(link.column, link.row);
            haveTile = true;
            last = link;
        }
        SearchEntry e;
        e.g = e.f = along >= kOverflowCost ? kOverflowCost : static_cast<uint32_t>(along);
        // Distance starts at 0 on each route link, so the limit bounds the way off the route and
        // not the way along it. A link keyed 800 whose arm is 120 long gives that arm g 920 but
        // distance 120.
        e.distance = 0;
        e.tileX = link.column;
        e.tileY = link.row;
        e.tileNumber = tileNo;
        e.link = link.word;
        // This code marks a start entry; StepAlongRoute exempts such entries from its skipping of
        // closed links.
        e.arrivalCode = 0xFFFF;
        e.flags = kEntryAllowed | kEntryAccess;
        if (params->departureTime != 0 && access_->LoadTile(link.column, link.row, 4, &tileNo) == 0) {
            LinkAttributes a;
            access_->GetLinkAttributes(link.index(), &a);
            const int level = std::max(0, access_->LevelOfLink(link.index()));
            e.timeUnits = static_cast<uint32_t>(std::min<uint64_t>(
                BaseCost(a, level, (a.lengthWord & kLinkIndexMask) + 1u).time, kOverflowCost));
        }
        const int rc = heap_.Push(e);
        if (rc != 0) return rc;
    }
    return 0;
}

// Handles one heap entry per call, so the caller repeats it until kRouteNoRoute reports an empty
// heap. A return of 0 does not promise a link: when the tile cannot be loaded the outputs stay
// unwritten and found is false.
int SearchFrontier::StepAlongRoute(LinkRef* outLink, uint32_t* outG, uint32_t* outDistance,
                                   bool* found) {
    *found = false;
    SearchEntry e;
    // A link may be in the heap several times, once for each way it was reached. The cheapest
    // entry closes it and the later ones are dropped here.
    do {
        if (heap_.Pop(&e) != 0) return kRouteNoRoute;
    } while (e.arrivalCode != 0xFFFF && nodeTable_.IsClosed(e.tileNumber, e.link));
    const LinkRef popped{e.tileX, e.tileY, e.link};
    int32_t tileNo = -1;
    if (access_->LoadTile(e.tileX, e.tileY, 4, &tileNo) != 0) return 0;
    if (nodeTable_.AddTile(tileNo, access_->LinksLoaded()) != 0) return 0;
    lastTile_ = tileNo;
    *outLink = popped;
    *outG = e.g;
    *outDistance = e.g;
    // Places are looked up before the closed test below, so a route link already reached from an
    // earlier one is still reported, but not expanded a second time.
    if (placeLayer_ && placeLayer_->SelectTile(tileNo) == 0 &&
        placeLayer_->CountOnLink(popped.index()) > 0)
        *found = true;
    if (nodeTable_.IsClosed(tileNo, e.link)) return 0;  // a start link met again
    // A link at or past the limit is reported but not expanded. With a limit of 1000, an entry at
    // 990 is expanded, its arm of length 50 enters at 1040, and the search ends there on that
    // branch.
    if (e.distance >= distanceLimit_) {
        nodeTable_.Close(e.link, e.arrivalCode);
        return 0;
    }
    if (e.turnPath == 0 && !(e.restrictionState & kStateArmPending)) {
        const int rc = nodeTable_.Close(e.link, e.arrivalCode);
        if (rc != 0) return rc;
    }
    LinkStepRecord rec;
    if (access_->NextRoadLink(e.link, true, &rec) != 0) return 0;
    int armCount = rec.armCount;
    int32_t armTile = rec.tileNo;
    // With no arms listed, the road goes on in the tile named by the record, as the single arm in
    // slot 0. That tile must be loaded now, because LinksLoaded and the attribute reads below
    // refer to the loaded tile.
    if (armCount == 0) {
        if (access_->LoadTile(rec.column, rec.row, 4, &armTile) != 0) return 0;
        if (nodeTable_.AddTile(armTile, access_->LinksLoaded()) != 0) return 0;
        armCount = 1;
    }
    armCount = std::min(armCount, kMaxStepArms);
    int j = 0;
    // Finds the arm the search came in by, comparing without direction bits. Its slot becomes the
    // low digit of the arrival code, so slot 2 gives 0xFFF2, which CheckArmSequence later needs to
    // follow the path backwards.
    for (int k = 0; k < armCount && rec.armCount > 0; ++k)
        if ((rec.arms[k] & kLinkIndexMask) == popped.index() && rec.column == popped.column &&
            rec.row == popped.row)
            j = k;
    const uint16_t arrival = static_cast<uint16_t>(0xFFF0 | j);
    const bool sequences = params_->vehicleProfile.format != kFormatSigns;
    for (int k = 0; k < armCount; ++k) {
        const uint16_t armWord = rec.arms[k];
        const uint8_t code = rec.turnCodes[k];
        if (code == 0) continue;
        if (!(armWord & kDirMask) || (armWord & kLinkIndexMask) >= access_->LinksLoaded()) continue;
        if (!nodeTable_.SelectTile(armTile) || !nodeTable_.EnsureLink(armWord)) continue;
        if (nodeTable_.IsClosed(armTile, armWord)) continue;
        const LinkRef arm{rec.column, rec.row, armWord};
        LinkAttributes a;
        access_->GetLinkAttributes(arm.index(), &a);
        // Each arm starts from its own copy of the state, so what CheckArm changes for one arm
        // does not reach the next.
        uint8_t state = e.restrictionState & ~kStateArmPending;
        ArmMarks marks;
        if (!CheckArm(arm, a, e.distance, &state, e.timeUnits, &marks)) continue;
        if (code != kTurnUTurn && marks.alongSignLow) continue;
        if (IsExcluded(arm)) continue;
        // Only a prohibition (-1) bars the arm; an avoid mark (1) passes without extra cost, as
        // this search orders by distance alone.
        if (sequences && (rec.armFlags[k] & kArmFlagEntryBit14) &&
            CheckArmSequence(e, arm, CurrentTime(e.timeUnits)) < 0)
            continue;
        const uint32_t length = a.lengthWord & kLinkIndexMask;
        const int level = std::max(0, access_->LevelOfLink(arm.index()));
        SearchEntry s;
        s.g = s.f = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{e.g} + length, kOverflowCost));
        s.distance = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{e.distance} + length, kOverflowCost));
        s.timeUnits = static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t{e.timeUnits} + BaseCost(a, level, length + 1).time, kOverflowCost));
        s.tileX = rec.column;
        s.tileY = rec.row;
        s.tileNumber = armTile;
        s.link = armWord;
        s.arrivalCode = arrival;
        s.flags = static_cast<uint8_t>(kEntryAllowed | (marks.accessFlag ? kEntryAccess : 0));
        s.restrictionState = state;
        // When the heap takes no more, the remaining arms are dropped, but the link already
        // reported by this step stays valid.
        if (heap_.Push(s) != 0) return 0;
    }
    return 0;
}

}  // namespace nav
