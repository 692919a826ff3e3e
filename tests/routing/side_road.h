// The small graph of the searches for places along a route: route 0-1-2-3
// along nodes 0..4, and a side road from node 2 (link 4 to node 5, link 5
// on to node 6) with places 101 (category 7), 102 (9) and 103 (7) on
// link 5.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "nav/test/test_graph.h"

namespace nav::test {

inline TestGraph SideRoad() {
    TestGraph g;
    for (int i = 0; i < 7; ++i) g.AddNode();
    for (auto [s, e, len] : {std::tuple{0, 1, 100}, {1, 2, 100}, {2, 3, 100}, {3, 4, 100}, {2, 5, 40}, {5, 6, 30}}) {
        GraphLink l;
        l.index = static_cast<uint16_t>(g.links.size());
        l.start = s;
        l.end = e;
        l.length = static_cast<uint16_t>(len);
        g.AddLink(l);
    }
    return g;
}

// The places block of link 5, its place count as given.
inline std::vector<uint8_t> PlaceBlock(uint32_t places = 3) {
    std::vector<uint8_t> b = {0, 0, 0, 0, 100, 0, 0, 0, 2, 0, 4, 0, 2, 0, 0x42, 0, 7, 0, 9, 0,
                              0x00, 0x21, 0x03, 0x04};
    b[0] = static_cast<uint8_t>(places);
    b[1] = static_cast<uint8_t>(places >> 8);
    return b;
}

}  // namespace nav::test
