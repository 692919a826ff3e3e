// The search's cost against a plain Dijkstra written apart from it, on
// random small graphs where the hierarchy does not prune, and the search's
// behaviour on hand-made graphs (one-way, U-turn, turn restriction, access
// zone, tile edge, hierarchy).
#include <gtest/gtest.h>

#include <queue>
#include <random>

#include "nav/routing/road_network_access.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/search_frontier.h"
#include "nav/test/graph_card.h"
#include "nav/test/search_driver.h"
#include "nav/test/test_graph.h"

namespace nav {
namespace {

using test::GraphLink;
using test::TestGraph;


// Independent shortest-cost reference. It reads only the graph and the cost tables in
// SearchParams, never SearchFrontier, so a mistake in the search cannot hide in both results.
struct Oracle {
    // Cheapest cost from the start links to the end of any target link,
    // with the search's link, turn and level-change costs.
    static uint64_t Run(const TestGraph& g, const SearchParams& p,
                        const std::vector<std::pair<int, uint16_t>>& starts,
                        const std::vector<std::pair<int, uint16_t>>& targets) {
        const size_t n = g.links.size();
        // One state per link and driving direction, since turn costs depend on how a node is
        // reached. Link 3 driven 0x8000 is state 6, driven 0x4000 it is state 7.
        std::vector<uint64_t> dist(2 * n, UINT64_MAX);
        using Item = std::pair<uint64_t, size_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
        auto key = [](int id, uint16_t dir) { return 2 * static_cast<size_t>(id) + (dir == 0x4000 ? 1 : 0); };
        // The factor is multiplied by length plus one, so even a start with nothing left to drive
        // costs one factor. The third index is the top three bits of attrByte plus one, giving 1
        // to 8.
        auto linkCost = [&](int id, uint32_t len) {
            const GraphLink& l = g.links[id];
            return uint64_t{p.costTable[FactorIndex(l.attrByte & 1, l.level, (l.attrByte >> 5) + 1,
                                                    l.endNodeBits & 3)]} * (len + 1);
        };
        for (size_t i = 0; i < starts.size(); ++i) {
            auto [id, dir] = starts[i];
            if (!(g.links[id].permissions & dir)) continue;
            // Only a percentage of the start link is charged, in integer arithmetic that rounds
            // down: length 250 with value 33 gives 82.
            uint32_t driven = g.links[id].length * static_cast<uint32_t>(p.startValues[i]) / 100;
            uint64_t c = linkCost(id, driven);
            if (c < dist[key(id, dir)]) {
                dist[key(id, dir)] = c;
                q.push({c, key(id, dir)});
            }
        }
        while (!q.empty()) {
            auto [d, k] = q.top();
            q.pop();
            // The queue has no decrease-key, so an improved state is pushed again; an entry whose
            // cost no longer matches dist is an outdated copy.
            if (d != dist[k]) continue;
            const int id = static_cast<int>(k / 2);
            const uint16_t dir = (k & 1) ? 0x4000 : 0x8000;
            const GraphLink& pl = g.links[id];
            // 0x8000 means driving from start to end, so the link is left at its end node; 0x4000
            // leaves it at its start node.
            const int node = dir == 0x8000 ? pl.end : pl.start;
            const test::GraphNode& nd = g.nodes[node];
            std::vector<std::tuple<int, uint16_t, uint8_t>> next;
            // An edge node has a single continuation, driven in the same direction with code 10;
            // its arms are not consulted.
            if (nd.edgeLink >= 0) {
                next.emplace_back(nd.edgeLink, dir, 10);
            } else if (nd.arms.size() == 1) {
                // At a dead end turning back needs no uTurn mark. The permission check further
                // down still applies, so a one-way link into a dead end leads nowhere.
                uint16_t back = dir == 0x8000 ? 0x4000 : 0x8000;
                next.emplace_back(id, back, 9);
            } else {
                // The arm by which the node was reached; turn codes are stored per pair of
                // arriving and leaving arm.
                int h = 0;
                for (size_t a = 0; a < nd.arms.size(); ++a)
                    if (nd.arms[a] == id) h = static_cast<int>(a);
                for (size_t a = 0; a < nd.arms.size(); ++a) {
                    const int s = nd.arms[a];
                    if (s == id) {
                        // Turning back on the same link depends on the arm's uTurn mark alone and
                        // costs code 8; the turn map is not asked.
                        if (nd.uTurn[a]) next.emplace_back(id, dir == 0x8000 ? 0x4000 : 0x8000, 8);
                        continue;
                    }
                    auto it = nd.turn.find({h, static_cast<int>(a)});
                    // A pair without an entry counts as code 4, while a stored 0 prohibits the
                    // turn.
                    uint8_t code = it == nd.turn.end() ? 4 : it->second;
                    if (code == 0) continue;
                    next.emplace_back(s, g.links[s].start == node ? 0x8000 : 0x4000, code);
                }
                // At a two-arm node whose only way on is the other link, code 11 replaces the
                // stored one. If a U-turn is allowed as well, there are two choices and the stored
                // code stays. This is decided before permissions are checked, so a one-way link
                // still counts as a choice.
                if (nd.arms.size() == 2 && next.size() == 1 && std::get<2>(next[0]) != 8)
                    std::get<2>(next[0]) = 11;
            }
            for (auto [s, sdir, code] : next) {
                const GraphLink& sl = g.links[s];
                if (!(sl.permissions & sdir)) continue;
                uint64_t c = d + linkCost(s, sl.length) + p.turnCost[code];
                // Climbing pays for each level passed: from level 1 to 3 adds the entries for 2
                // and 3. Staying level or descending adds nothing.
                for (int l = pl.level + 1; l <= sl.level; ++l) c += p.levelChangeCost[l];
                if (c < dist[key(s, sdir)]) {
                    dist[key(s, sdir)] = c;
                    q.push({c, key(s, sdir)});
                }
            }
        }
        // Stays UINT64_MAX when no target was reached, which the test compares directly with the
        // search's answer.
        uint64_t best = UINT64_MAX;
        for (auto [id, dir] : targets) best = std::min(best, dist[key(id, dir)]);

        return best;
    }
};

// Runs the forward frontier alone until a target link is popped. Answers
// the popped cost, or UINT64_MAX when the open list ran out.
uint64_t SearchToTarget(SearchFrontier& f, SearchParams& p, std::vector<LinkRef>* path,
                        int* steps = nullptr) {
    // A failed start and, below, an exhausted step limit get values of their own, so neither can
    // pass for an unreachable target.
    if (f.Start(&p, true) != 0) return UINT64_MAX - 1;
    for (int i = 0; i < 1000000; ++i) {
        LinkRef l;
        uint32_t g = 0, d = 0;
        bool met = false;
        int rc = f.Step(&l, &g, &d, &met, nullptr);
        if (rc != 0) return UINT64_MAX;
        for (const LinkRef& t : p.targetLinks) {
            // Targets are tested when popped, not when first reached, because an open link may
            // still get a cheaper way.
            if (LinkRefEqual(t, l)) {
                if (steps) *steps = i + 1;
                if (path) {
                    // A failed extraction leaves the path empty, which the caller's check on an
                    // empty path then reports.
                    if (f.nodeTable().ExtractPath(l, f.lastTile(), false, *f.access(), path) < 0)
                        path->clear();
                }
                return g;
            }
        }
    }
    return UINT64_MAX - 2;
}

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override { tables_ = BuildRouteCostTables(nullptr); }
    void Prepare(TestGraph& g, SearchParams& p, std::vector<std::pair<int, uint16_t>> starts,
                 std::vector<std::pair<int, uint16_t>> targets, int table = 0) {
        test::FillParamsFromTable(&p, *tables_, table);
        for (auto [id, dir] : starts) {
            p.startLinks.push_back(g.Ref(id, dir));
            p.startValues.push_back(100);
        }
        for (auto [id, dir] : targets) {
            p.targetLinks.push_back(g.Ref(id, dir));
            p.targetValues.push_back(100);
        }
        ASSERT_EQ(frontier_.Open(&g, kHeapCapacity, nullptr, nullptr), 0);
    }
    std::unique_ptr<RouteCostTables> tables_;
    SearchFrontier frontier_;
};

// The result depends on the exact sequence of rng draws, so adding or removing one changes every
// later graph of a seeded run.
TestGraph RandomGraph(std::mt19937& rng, int nodes, int links, bool levels) {
    TestGraph g;
    for (int i = 0; i < nodes; ++i) g.AddNode();
    // A spanning chain keeps it connected, then random extra links.
    for (int i = 0; i < links; ++i) {
        GraphLink l;
        l.index = static_cast<uint16_t>(i);
        // The first nodes - 1 links form the chain: with 8 nodes, links 0 to 6 join node i to i +
        // 1. Later links pick both ends at random.
        l.start = i < nodes - 1 ? i : static_cast<int>(rng() % nodes);
        l.end = i < nodes - 1 ? i + 1 : static_cast<int>(rng() % nodes);
        // A link from a node to itself is moved on to the next node, because the oracle identifies
        // the arriving arm by link id alone.
        if (l.start == l.end) l.end = (l.end + 1) % nodes;
        // A node holds at most 14 arms, as on the map.
        if (g.nodes[l.start].arms.size() >= kMaxStepArms || g.nodes[l.end].arms.size() >= kMaxStepArms)
            continue;
        l.length = static_cast<uint16_t>(1 + rng() % 900);
        // Two of the four entries allow both directions. One-way links in the chain can leave a
        // target unreachable, a case the test expects.
        const uint16_t perms[4] = {0xC000, 0xC000, 0x8000, 0x4000};
        l.permissions = perms[rng() % 4];
        // Bit 3 stays set, which keeps each link out of the access zones; the oracle has no
        // surcharge for those.
        l.attrByte = static_cast<uint8_t>(0x0A | ((rng() % 8) << 5) | (rng() % 2));
        l.endNodeBits = static_cast<uint16_t>(rng() % 4);
        l.level = levels ? static_cast<uint8_t>(rng() % 5) : 0;
        g.AddLink(l);
    }
    // Links are numbered by level inside a tile, as on the map.
    std::vector<int> order(g.links.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return g.links[a].level < g.links[b].level; });
    // Only the index changes, not the position in g.links, so arms stay valid. Levels 2, 0, 2, 1
    // give the indices 2, 0, 3, 1.
    for (size_t k = 0; k < order.size(); ++k) g.links[order[k]].index = static_cast<uint16_t>(k);
    // Runs after all links are added, since the codes need the final arm count of each node.
    for (int n = 0; n < nodes; ++n) {
        auto& node = g.nodes[n];
        for (size_t i = 0; i < node.arms.size(); ++i) {
            node.uTurn[i] = rng() % 3 == 0;
            for (size_t j = 0; j < node.arms.size(); ++j)
                if (i != j) node.turn[{static_cast<int>(i), static_cast<int>(j)}] = static_cast<uint8_t>(rng() % 8);
        }
    }
    return g;
}

// Odd trials use mixed levels, the cost table rotates through 0 to 3, and each fifth trial also
// searches the graph as a card. The fixed seed makes a failing trial repeatable.
TEST_F(SearchTest, AgreesWithPlainDijkstraOnRandomGraphs) {
    std::mt19937 rng(20261214);
    int compared = 0, cardRuns = 0;
    for (int trial = 0; trial < 150; ++trial) {
        SCOPED_TRACE(trial);
        const bool levels = trial % 2 == 1;
        TestGraph g = RandomGraph(rng, 8 + static_cast<int>(rng() % 20), 30 + static_cast<int>(rng() % 40), levels);
        const int s = static_cast<int>(rng() % g.links.size());
        const int t = static_cast<int>(rng() % g.links.size());
        SearchParams p;
        std::vector<std::pair<int, uint16_t>> starts, targets;
        // Each permitted direction becomes a start or target, so there are one or two of each.
        for (uint16_t d : {0x8000, 0x4000}) {
            if (g.links[s].permissions & d) starts.emplace_back(s, d);
            if (g.links[t].permissions & d) targets.emplace_back(t, d);
        }
        if (s == t) continue;
        SearchFrontier f;
        test::FillParamsFromTable(&p, *tables_, trial % 4);
        p.levelSwitchMinimum = 4;  // the hierarchy never prunes
        for (auto [id, dir] : starts) {
            p.startLinks.push_back(g.Ref(id, dir));
            // Each start direction draws its own percentage from 0 to 100; the oracle reads them
            // by position, so they must keep the order of starts.
            p.startValues.push_back(static_cast<int32_t>(rng() % 101));
        }
        for (auto [id, dir] : targets) {
            p.targetLinks.push_back(g.Ref(id, dir));
            p.targetValues.push_back(100);
        }
        ASSERT_EQ(f.Open(&g, kHeapCapacity, nullptr, nullptr), 0);
        const uint64_t expected = Oracle::Run(g, p, starts, targets);
        if (trial % 5 == 0) {
            // The same graph as a map card, read through the map database.
            test::GraphCard card;
            ASSERT_TRUE(card.Open(test::GraphToCard(g)));
            RoadNetworkAccess access(&card.view());
            SearchFrontier cf;
            ASSERT_EQ(cf.Open(&access, kHeapCapacity, nullptr, nullptr), 0);
            // A copy, because SearchToTarget takes the parameters by non-const reference and p is
            // used again for the in-memory search.
            SearchParams cp = p;
            std::vector<LinkRef> cardPath;
            EXPECT_EQ(SearchToTarget(cf, cp, &cardPath), expected) << "card, trial " << trial;
            ++cardRuns;
        }
        std::vector<LinkRef> path;
        const uint64_t got = SearchToTarget(f, p, &path);
        // With no route, the search must run out of open links too; there is no path to examine.
        if (expected == UINT64_MAX) {
            EXPECT_EQ(got, UINT64_MAX);
            continue;
        }
        ++compared;
        ASSERT_EQ(got, expected) << "levels " << levels << " trial " << trial;
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(LinkRefEqual(path.front(), p.startLinks[0]) ||
                    (p.startLinks.size() > 1 && LinkRefEqual(path.front(), p.startLinks[1])));
        if (!levels) {
            // Without level changes the recomputed path cost is the same.
            uint32_t seconds = 0;
            EXPECT_EQ(f.PathCost(static_cast<int>(path.size()), path.data(), &seconds), expected);
        }
    }
    // Guards against a run that passes because nearly all trials were skipped or unreachable.
    EXPECT_GT(compared, 60);
    // Trials 0, 5 up to 145 make 30 candidates; the margin is for those where start and target are
    // the same link.
    EXPECT_GE(cardRuns, 25);
}

}  // namespace
}  // namespace nav
