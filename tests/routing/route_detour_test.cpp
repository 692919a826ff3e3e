// Detour requests that join the old route again: within the rejoin
// distance the forward search follows the old route's tail from where it
// joins it; past the distance, or with vias, it searches as for any other
// request.
#include <gtest/gtest.h>

#include "link_refs.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_search.h"
#include "nav/test/route_card.h"

namespace nav {
namespace {

using test::B;
using test::F;
using test::Grid;
using test::MakeGrid;
using test::MakeRequest;
using test::Point;
using test::RouteCard;

// A 5 x 5 grid of 100 m streets. The driver is on the bottom street
// heading east and the next block, (1,0)-(2,0), is closed. The old route
// went on east along the bottom to (4,0), north to (4,2) and west into the
// destination street: longer than the way a fresh search takes.
struct Detour {
    Grid grid = MakeGrid(5, 5);
    RouteCard card;
    std::unique_ptr<RouteCostTables> tables = BuildRouteCostTables(nullptr);
    std::unique_ptr<RouteSearch> search;

    LinkRef Ref(int link, uint16_t dir) const { return grid.g.Ref(link, dir); }
    std::vector<LinkRef> OldTail() const {
        return {Ref(grid.East(2, 0), F), Ref(grid.East(3, 0), F), Ref(grid.North(4, 0), F),
                Ref(grid.North(4, 1), F), Ref(grid.East(3, 2), B)};
    }
    // The closed block avoided, then the old route from (2,0) on.
    std::vector<LinkRef> Rejoined() const {
        std::vector<LinkRef> r = {Ref(grid.East(0, 0), F), Ref(grid.North(1, 0), F),
                                  Ref(grid.East(1, 1), F), Ref(grid.North(2, 0), B)};
        for (const LinkRef& l : OldTail()) r.push_back(l);
        return r;
    }

    bool Open() {
        return card.Open(grid.g) &&
               RouteSearch::Create(&card.db(), 2, tables.get(), nullptr, nullptr, &search) == 0;
    }

    RouteRequest* Request(bool withVia) const {
        std::vector<std::vector<Point>> w = {{{grid.East(0, 0), F, 50}}};
        if (withVia) w.push_back({{grid.North(1, 1), F, 50}});
        w.push_back({{grid.East(3, 2), B, 50}});
        RouteRequest* rq = MakeRequest(grid.g, w);
        rq->AddExcludedLink(Ref(grid.East(1, 0), F));
        return rq;
    }
    static void AddRejoin(RouteRequest* rq, uint32_t limit, std::vector<LinkRef> links,
                          int setCount) {
        rq->rejoin = new RejoinTarget();
        rq->rejoin->distanceLimit = limit;
        rq->rejoin->setCount = setCount;
        rq->rejoin->tailCount = static_cast<int32_t>(links.size());
        rq->rejoin->links = std::move(links);
    }
    // The links of the route, or nothing when it failed.
    std::vector<LinkRef> Run(RouteRequest* rq) {
        Route* route = nullptr;
        const int rc = search->RunWithArenas(rq, nullptr, nullptr, &route);
        EXPECT_EQ(rc, 0);
        std::vector<LinkRef> links;
        if (route && route->status == 0) links = route->links;
        FreeRoute(route);
        return links;
    }
};

bool SameLinks(const std::vector<LinkRef>& a, const std::vector<LinkRef>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), LinkRefEqual);
}
bool Contains(const std::vector<LinkRef>& links, const LinkRef& l) {
    for (const LinkRef& x : links)
        if (LinkRefEqual(x, l)) return true;
    return false;
}

TEST(RouteDetourTest, RejoinsTheOldRouteWithinTheLimitAndSearchesFreelyOtherwise) {
    Detour d;
    ASSERT_TRUE(d.Open());
    const std::vector<LinkRef> fresh = d.Run(d.Request(false));
    ASSERT_FALSE(fresh.empty());
    // The fresh search does not go back to the bottom street, so a route
    // along the old tail can only come from the rejoin.
    ASSERT_FALSE(Contains(fresh, d.Ref(d.grid.East(2, 0), F)));
    const std::vector<LinkRef> freshVia = d.Run(d.Request(true));
    ASSERT_FALSE(freshVia.empty());

    struct Case {
        const char* name;
        uint32_t limitM;
        bool withVia;
        bool rejoins;
    } cases[] = {
        {"limit well beyond the old route", 5000, false, true},
        // The old route lies 450 m ahead; the search gives up at 150 m.
        {"limit passed before the old route is reached", 150, false, false},
        {"zero limit", 0, false, false},
        {"a via leg never looks for the old route", 5000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RouteRequest* rq = d.Request(c.withVia);
        Detour::AddRejoin(rq, c.limitM, d.OldTail(), 1);
        const std::vector<LinkRef> got = d.Run(rq);
        if (c.rejoins) EXPECT_TRUE(SameLinks(got, d.Rejoined()));
        else EXPECT_TRUE(SameLinks(got, c.withVia ? freshVia : fresh));
    }
}

TEST(RouteDetourTest, OldRouteLinkWithoutTailIsPassedBy) {
    // The set also names a street north of the closed block that the
    // search reaches first, but the tail does not keep it: meeting it
    // cannot complete a route, so the search goes on to the old route.
    // Every old-route link is a join point here, the destination street
    // too, so the cheapest join is the fresh route.
    Detour d;
    ASSERT_TRUE(d.Open());
    const std::vector<LinkRef> fresh = d.Run(d.Request(false));
    ASSERT_FALSE(fresh.empty());
    RouteRequest* rq = d.Request(false);
    std::vector<LinkRef> links = d.OldTail();
    links.push_back(d.Ref(d.grid.North(1, 1), F));
    Detour::AddRejoin(rq, 5000, links, static_cast<int>(links.size()));
    rq->rejoin->tailCount = static_cast<int32_t>(links.size()) - 1;
    EXPECT_TRUE(SameLinks(d.Run(rq), fresh));
}

}  // namespace
}  // namespace nav
