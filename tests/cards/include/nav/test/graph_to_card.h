// Writes a test graph as a road map container through the card builder's
// low-level road writer: links numbered by level, nodes on the most
// important level of their links, group by group.
#pragma once

#include "nav/cardbuilder/road_map_writer.h"
#include "nav/test/test_graph.h"

namespace nav::test {

// Extra tables a scenario puts on one tile's level blocks.
using BlockHook = void (*)(int level, int16_t column, int16_t row, cardbuilder::NetLevelBlock* b,
                           void* arg);

cardbuilder::RoadMapWriter GraphToCard(const TestGraph& g, BlockHook hook = nullptr,
                                       void* arg = nullptr,
                                       cardbuilder::MapHeaderFields header = {});

}  // namespace nav::test
