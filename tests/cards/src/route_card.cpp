/*
 * Builds the fixtures for routing tests: a rectangular grid of roads, a card made from a graph,
 * and a request whose waypoints are links of that graph. The graph must be complete before
 * RouteCard::Open turns it into a card, and MakeRequest takes link ids of the same graph.
 */
#include "nav/test/route_card.h"

#include <gtest/gtest.h>

namespace nav::test {

Grid MakeGrid(int w, int h, uint16_t (*length)(int id)) {
    Grid grid;
    grid.w = w;
    grid.h = h;
    for (int i = 0; i < w * h; ++i) grid.node.push_back(grid.g.AddNode());
    // -1 stays where a node has no neighbour on that side. A 3 by 2 grid gets seven links: the
    // first node has east 0 and north 1, the third only north 4.
    grid.east.assign(static_cast<size_t>(w * h), -1);
    grid.north.assign(static_cast<size_t>(w * h), -1);
    auto add = [&](int from, int to) {
        GraphLink l;
        // Read before AddLink appends, so the index equals the id that AddLink returns.
        l.index = static_cast<uint16_t>(grid.g.links.size());
        l.start = from;
        l.end = to;
        l.length = length ? length(l.index) : 100;
        return grid.g.AddLink(l);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x + 1 < w) grid.east[static_cast<size_t>(y * w + x)] = add(grid.Node(x, y), grid.Node(x + 1, y));
            if (y + 1 < h) grid.north[static_cast<size_t>(y * w + x)] = add(grid.Node(x, y), grid.Node(x, y + 1));
        }
    // Node positions follow the grid so the estimate stays below the cost.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            GraphNode& n = grid.g.nodes[static_cast<size_t>(grid.Node(x, y))];
            n.x = 100 + x * 50;
            n.y = 100 + y * 50;
        }
    return grid;
}

bool RouteCard::Open(const TestGraph& g, BlockHook hook, void* arg) {
    if (!card_.Open(GraphToCard(g, hook, arg))) return false;
    // The card must be open before its path is used; fileOpen_ is set only after this succeeds, so
    // the destructor closes nothing that failed to open.
    if (file_.OpenHostFile(card_.path()) != 0) {
        ADD_FAILURE() << "cannot open the card a second time";
        return false;
    }
    fileOpen_ = true;
    return true;
}

RouteCard::~RouteCard() {
    if (fileOpen_) file_.Close();
}

RouteRequest* MakeRequest(const TestGraph& g, const std::vector<std::vector<Point>>& waypoints) {
    RouteRequest* rq = RouteRequest::Create();
    rq->SetOptions(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    rq->vehicleProfile.classCode = kNoVehicleClass;
    for (const auto& points : waypoints) {
        Waypoint w;
        for (const Point& p : points) {
            w.candidates.push_back(g.Ref(p.link, p.dir));
            w.values.push_back(p.percent);
        }
        rq->waypoints.push_back(std::move(w));
    }
    return rq;
}

}  // namespace nav::test
