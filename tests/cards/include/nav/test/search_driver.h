// A plain bidirectional leg search over two frontiers for tests and the
// benchmark: parameters from one cost table, the two directions stepped by
// popped distance, every meeting joined and the cheapest of up to five
// paths kept.
#pragma once

#include <vector>

#include "nav/routing/route_cost_tables.h"
#include "nav/routing/search_frontier.h"

namespace nav::test {

void FillParamsFromTable(SearchParams* p, const RouteCostTables& tables, int table);

class SearchDriver {
public:
    SearchDriver(const RouteCostTables& tables, int table, RoadAccess* forwardAccess,
                 RoadAccess* backwardAccess, MemArena* arenaA = nullptr, MemArena* arenaB = nullptr);
    // Copies the forward block's options to the backward block with start
    // and target links swapped.
    void MirrorBackward();
    // 0 with the cheapest path, or the search's error.
    int Run(std::vector<LinkRef>* path, uint32_t* cost);

    SearchParams forward;
    SearchParams backward;
    RestrictionHit forwardHit;
    RestrictionHit backwardHit;
    SearchFrontier f;
    SearchFrontier b;
    uint64_t steps = 0;
    int openError = 0;
};

}  // namespace nav::test
