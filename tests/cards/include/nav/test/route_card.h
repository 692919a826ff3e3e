// Fixtures for the route driver and worker tests: a grid of streets as a
// test graph, the graph written as a card and opened both as a map
// session and as a container file for a worker's own session, and
// requests built from graph links.
#pragma once

#include <memory>
#include <vector>

#include "nav/mapdb/container_file.h"
#include "nav/routing/route_request.h"
#include "nav/test/graph_card.h"
#include "nav/test/graph_to_card.h"
#include "nav/test/test_graph.h"

namespace nav::test {

// w x h nodes; link lengths from the callback (default 100 m).
struct Grid {
    TestGraph g;
    int w = 0, h = 0;
    std::vector<int> node;   // by y * w + x
    std::vector<int> east;   // link from (x, y) to (x + 1, y), by y * w + x; -1 at the edge
    std::vector<int> north;  // link from (x, y) to (x, y + 1)
    int Node(int x, int y) const { return node[static_cast<size_t>(y * w + x)]; }
    int East(int x, int y) const { return east[static_cast<size_t>(y * w + x)]; }
    int North(int x, int y) const { return north[static_cast<size_t>(y * w + x)]; }
};
Grid MakeGrid(int w, int h, uint16_t (*length)(int id) = nullptr);

// A card of the graph, open as a session (db()) and as a container file
// for a worker (file()).
class RouteCard {
public:
    bool Open(const TestGraph& g, BlockHook hook = nullptr, void* arg = nullptr);
    ~RouteCard();
    MapDb& db() { return card_.db(); }
    ContainerFile* file() { return &file_; }

private:
    GraphCard card_;
    ContainerFile file_{1};
    bool fileOpen_ = false;
};

struct Point {
    int link;
    uint16_t dir;
    int32_t percent;
};
// A request of car cost mode over waypoints given as candidate lists.
RouteRequest* MakeRequest(const TestGraph& g, const std::vector<std::vector<Point>>& waypoints);

}  // namespace nav::test
