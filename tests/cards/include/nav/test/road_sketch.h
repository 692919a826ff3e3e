// A small road map drawn as text, for tests whose map should be readable
// at a glance:
//
//     A-----B-----C
//     |     ^     |
//     D-----E--<--F
//
// Junctions are capital letters or digits. A road runs along a line from
// one junction to the next over '-' (and the arrows '>' '<'), or down a
// column over '|' (and the arrows 'v' '^'). An arrow makes its road
// one-way in the direction it points. Each road becomes a link of one
// tile's test graph, its length the character cells it spans times the
// metres per cell (across and down alike); each junction a node placed
// where it is drawn, north up. A road leads from its western or northern
// junction (the link's start) to the other.
//
// A drawing that is not a map (a road ending in nothing, two roads
// crossing without a junction, a junction named twice, arrows both ways on
// one road) throws std::invalid_argument naming the place.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "nav/mapdb/tile_grid.h"
#include "nav/test/route_card.h"
#include "nav/test/test_graph.h"

namespace nav::test {

struct RoadSketch {
    TestGraph g;
    std::map<char, int> nodes;  // junction -> node id

    int Node(char junction) const;
    // The link of the road between two junctions; throws when none joins
    // them.
    int Link(char a, char b) const;
    // The link word for driving from one junction to the other.
    LinkRef Drive(char from, char to) const;
    // A route request point on that road, driving from `from` to `to`.
    Point On(char from, char to, int32_t percent = 50) const;
};

RoadSketch SketchRoads(std::string_view drawing, uint16_t metresPerCell = 25);

}  // namespace nav::test
