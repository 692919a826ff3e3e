/*
 * Runs a two-way route search by stepping a forward and a backward frontier and joining their
 * paths where they meet. The constructor sets up the forward costs and opens both frontiers. The
 * forward start and target links must be in place before MirrorBackward copies them, and Run comes
 * last. Run gathers up to five different paths and hands back the cheapest.
 */
#include "nav/test/search_driver.h"

#include <algorithm>

namespace nav::test {

void FillParamsFromTable(SearchParams* p, const RouteCostTables& t, int table) {
    const uint32_t* w = t.Table(table);
    for (int i = 0; i < 360; ++i) {
        p->costTable[i] = w[i];
        p->timeTable[i] = w[kCostTimeFactors + i];
    }
    for (int i = 0; i < 12; ++i) p->turnCost[i] = w[kCostTurn + i];
    p->unmarkedFactor = w[kCostUnmarked];
    p->notAllowedStartFactor = w[kCostNotAllowedStart];
    p->accessExitFactor = w[kCostAccessExit];
    // Both surcharges come from the same table word, so a change to it moves both.
    p->accessExitSurcharge = w[kCostAvoid];
    p->avoidSurcharge = w[kCostAvoid];
    p->penaltyFactor = w[kCostPenalty];
    for (int l = 0; l < 5; ++l) {
        p->levelChangeCost[l] = w[kCostLevelChange + l];
        // The hierarchy block holds the minimum, then the count, then five distances, hence the
        // offset of 2.
        p->levelSwitchDistance[l] = w[kCostHierarchy + 2 + l];
    }
    p->levelSwitchMinimum = static_cast<uint8_t>(w[kCostHierarchy]);
    p->levelSwitchCount = w[kCostHierarchy + 1];
    p->estimateOn = 1;
    p->estimateFactor = w[kCostEstimate];
    p->timeScale = w[kCostTimeScale];
}

SearchDriver::SearchDriver(const RouteCostTables& tables, int table, RoadAccess* fa, RoadAccess* ba,
                           MemArena* arenaA, MemArena* arenaB) {
    FillParamsFromTable(&forward, tables, table);
    forward.hit = &forwardHit;
    openError = f.Open(fa, kHeapCapacity, arenaA, arenaB);
    if (openError == 0) openError = b.Open(ba, kHeapCapacity, arenaA, arenaB);
}

void SearchDriver::MirrorBackward() {
    backward = forward;
    backward.startLinks = forward.targetLinks;
    backward.startValues = forward.targetValues;
    backward.targetLinks = forward.startLinks;
    backward.targetValues = forward.startValues;
    // The copied costs belong to the forward start links, which are now the targets. The hit
    // pointer must be replaced too, or both sides would share forwardHit.
    backward.startCosts.clear();
    backward.hit = &backwardHit;
}

int SearchDriver::Run(std::vector<LinkRef>* out, uint32_t* cost) {
    if (openError != 0) return openError;
    forward.hitDistance = backward.hitDistance = -1;
    if (f.nodeTable().UseArena(1) != 0 || b.nodeTable().UseArena(1) != 0) return kRouteNoMemory;
    int rc = f.Start(&forward, true);
    if (rc == 0) rc = b.Start(&backward, false);
    if (rc != 0) return rc;
    int errF = 0, errB = 0;
    uint32_t farF = 0, farB = 0;
    std::vector<std::vector<LinkRef>> paths;
    std::vector<uint32_t> costs;
    int firstJoinError = 0;
    // One side reporting no route ends the search at once; after another error the other side goes
    // on alone.
    while ((errF == 0 || errB == 0) && errF != kRouteNoRoute && errB != kRouteNoRoute &&
           paths.size() < 5) {
        // The side that has got less far steps next, and a tie goes forward. With farF 150 and
        // farB 120 the backward side steps.
        const bool stepForward = errF == 0 && (errB != 0 || farB >= farF);
        SearchFrontier& me = stepForward ? f : b;
        SearchFrontier& other = stepForward ? b : f;
        LinkRef link;
        uint32_t g = 0, d = 0;
        bool met = false;
        int e = me.Step(&link, &g, &d, &met, &other);
        ++steps;
        (stepForward ? errF : errB) = e;
        if (e != 0) continue;
        (stepForward ? farF : farB) = std::max(stepForward ? farF : farB, d);
        if (!met) continue;
        const int32_t tile = me.lastTile();
        std::vector<LinkRef> front, back;
        int n1 = f.nodeTable().ExtractPath(link, tile, false, *f.access(), &front);
        int n2 = b.nodeTable().ExtractPath(link, tile, true, *b.access(), &back);
        // A failed extraction ends the search, but its error is returned only if no path was found
        // before.
        if (n1 < 0 || n2 < 0) {
            if (firstJoinError == 0) firstJoinError = n1 < 0 ? n1 : n2;
            break;
        }
        std::vector<LinkRef> joined = front;
        // Both halves contain the meeting link, so the back half drops its first one. Halves of 3
        // and 4 links join to 6, and with n1 at 3 the join position is 2.
        joined.insert(joined.end(), back.begin() + 1, back.end());
        // A refused join is not an error; the search goes on to the next meeting.
        if (!f.CheckJoin(static_cast<int>(joined.size()), joined.data(), n1 - 1, 1)) continue;
        bool dup = false;
        for (const auto& p : paths)
            dup |= p.size() == joined.size() &&
                   std::equal(p.begin(), p.end(), joined.begin(), LinkRefEqual);
        if (dup) continue;
        uint32_t seconds = 0;
        costs.push_back(f.PathCost(static_cast<int>(joined.size()), joined.data(), &seconds));
        paths.push_back(std::move(joined));
    }
    f.nodeTable().UseArena(0);
    b.nodeTable().UseArena(0);
    if (paths.empty()) {
        if (errF != 0 && errF != kRouteNoRoute) return errF;
        if (errB != 0 && errB != kRouteNoRoute) return errB;
        if (firstJoinError != 0) return firstJoinError;
        return kRouteNoRoute;
    }
    size_t best = 0;
    // The strict comparison keeps the earliest path found among equal costs.
    for (size_t i = 1; i < costs.size(); ++i)
        if (costs[i] < costs[best]) best = i;
    *out = paths[best];
    *cost = costs[best];
    return 0;
}

}  // namespace nav::test
