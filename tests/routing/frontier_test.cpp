// The search frontier's own rules: start links that overflow the heap,
// overflowing costs, tile edges, the estimate, mirrored turns, the start
// phase, the meeting of two directions, a full node-table block and the
// hierarchy of road levels.
#include <gtest/gtest.h>

#include "nav/routing/road_network_access.h"
#include "nav/routing/search_frontier.h"
#include "nav/test/graph_card.h"
#include "nav/test/search_driver.h"
#include "nav/test/test_graph.h"

namespace nav {
namespace {

using test::GraphLink;
using test::TestGraph;

// A chain of n links of the given length from node 0, in one tile.
TestGraph Chain(int n, uint16_t length = 100) {
    TestGraph g;
    // n links need n + 1 nodes. Link i runs from node i to node i + 1 and carries index i, so a
    // step's index tells directly how far along the chain the search is.
    for (int i = 0; i <= n; ++i) g.AddNode();
    for (int i = 0; i < n; ++i) {
        GraphLink l;
        l.index = static_cast<uint16_t>(i);
        l.start = i;
        l.end = i + 1;
        l.length = length;
        g.AddLink(l);
    }
    return g;
}

class FrontierTest : public ::testing::Test {
protected:
    void SetUp() override { tables_ = BuildRouteCostTables(nullptr); }
    // Fills the costs and factors from a table built afresh for each test. A test that has changed
    // them in p calls this again to restore them.
    void Params(SearchParams* p, int table = 0) { test::FillParamsFromTable(p, *tables_, table); }
    std::unique_ptr<RouteCostTables> tables_;
};

TEST_F(FrontierTest, StartLinksBeyondTheHeapFailWith202) {
    TestGraph g = Chain(2);
    SearchParams p;
    Params(&p);
    SearchFrontier f;
    ASSERT_EQ(f.Open(&g, kHeapCapacity, nullptr, nullptr), 0);
    // The same link is given kHeapCapacity times. Duplicates are not merged, so they fill the heap
    // exactly, and the one link added below is what makes Start fail.
    p.startLinks.assign(kHeapCapacity, g.Ref(0, 0x8000));
    p.startValues.assign(kHeapCapacity, 100);
    p.targetLinks = {g.Ref(1, 0x8000)};
    EXPECT_EQ(f.Start(&p, true), 0);
    p.startLinks.push_back(g.Ref(1, 0x8000));
    p.startValues.push_back(100);
    EXPECT_EQ(f.Start(&p, true), kRouteHeapFull);
}

TEST_F(FrontierTest, OverflowingCostEndsWith205AndEmptyWith201) {
    TestGraph g = Chain(3);
    SearchParams p;
    Params(&p);
    // The factor is the largest positive 32-bit signed value, so multiplying it by a link's length
    // passes 32 bits. Start still succeeds; the first Step meets the overflow and must report it,
    // not go on with a cost wrapped round to something small.
    p.costTable.fill(0x7FFFFFFF);
    p.startLinks = {g.Ref(0, 0x8000)};
    p.startValues = {100};
    p.targetLinks = {g.Ref(2, 0x8000)};
    SearchFrontier f;
    ASSERT_EQ(f.Open(&g, kHeapCapacity, nullptr, nullptr), 0);
    ASSERT_EQ(f.Start(&p, true), 0);
    LinkRef l;
    uint32_t cost = 0, d = 0;
    bool met = false;
    EXPECT_EQ(f.Step(&l, &cost, &d, &met, nullptr), kRouteOverflow);

    // The same frontier starts again with normal costs. Step does not stop at the target: it goes
    // on past link 2 until the heap is empty and then returns kRouteNoRoute, so the caller has to
    // notice the target itself.
    Params(&p);
    ASSERT_EQ(f.Start(&p, true), 0);
    int rc = 0;
    for (int i = 0; i < 20 && rc == 0; ++i) rc = f.Step(&l, &cost, &d, &met, nullptr);
    EXPECT_EQ(rc, kRouteNoRoute);
}

TEST_F(FrontierTest, CrossesTileEdgesAndWalksBackOverThem) {
    // Tile 0: link 0 from node 0 to edge node 1; tile 1: link 0 from edge
    // node 2 to node 3.
    TestGraph g;
    g.tileCount = 2;
    g.tilesPerRow = 2;
    for (int i = 0; i < 4; ++i) g.AddNode();
    GraphLink a;
    a.start = 0;
    a.end = 1;
    GraphLink b = a;
    b.column = 1;
    b.start = 2;
    b.end = 3;
    const int la = g.AddLink(a), lb = g.AddLink(b);
    // An edge node names the link that goes on in the neighbouring tile, not the node there. Both
    // nodes need it, one for each way over the edge.
    g.nodes[1].edgeLink = lb;
    g.nodes[2].edgeLink = la;
    // The same search runs on the graph in memory and then on a card written from it; both must
    // give the same result through the RoadAccess interface.
    for (bool viaCard : {false, true}) {
        SCOPED_TRACE(viaCard);
        test::GraphCard card;
        std::unique_ptr<RoadNetworkAccess> access;
        RoadAccess* ra = &g;
        if (viaCard) {
            ASSERT_TRUE(card.Open(test::GraphToCard(g)));
            access = std::make_unique<RoadNetworkAccess>(&card.view());
            ra = access.get();
        }
        SearchParams p;
        Params(&p);
        p.startLinks = {g.Ref(la, 0x8000)};
        p.startValues = {100};
        p.targetLinks = {g.Ref(lb, 0x8000)};
        SearchFrontier f;
        ASSERT_EQ(f.Open(ra, kHeapCapacity, nullptr, nullptr), 0);
        ASSERT_EQ(f.Start(&p, true), 0);
        LinkRef l;
        uint32_t cost = 0, d = 0;
        bool met = false;
        ASSERT_EQ(f.Step(&l, &cost, &d, &met, nullptr), 0);
        ASSERT_EQ(f.Step(&l, &cost, &d, &met, nullptr), 0);
        // Both links have index 0, so the tile column is what tells them apart.
        EXPECT_EQ(l.column, 1);
        EXPECT_EQ(d, 20u);
        std::vector<LinkRef> path;
        // The result is the number of links in the path, and checking it first keeps path[1]
        // within the vector. The path comes in order of travel, start tile first.
        ASSERT_EQ(f.nodeTable().ExtractPath(l, f.lastTile(), false, *ra, &path), 2);
        EXPECT_EQ(path[0].column, 0);
        EXPECT_EQ(path[1].column, 1);
    }
}

TEST_F(FrontierTest, EstimateIsZeroNextToATargetTile) {
    TestGraph g = Chain(1);
    // The grid is enlarged to 10 by 10 tiles though the graph fills one; the estimate needs just
    // the tile positions.
    g.tileCount = 100;
    g.tilesPerRow = 10;
    SearchParams p;
    Params(&p);
    p.startLinks = {g.Ref(0, 0x8000)};
    p.startValues = {100};
    p.targetLinks = {LinkRef{5, 5, 0x8000}};
    SearchFrontier f;
    ASSERT_EQ(f.Open(&g, kHeapCapacity, nullptr, nullptr), 0);
    ASSERT_EQ(f.Start(&p, true), 0);
    EXPECT_EQ(f.Estimate(4, 6), 0u);
    EXPECT_EQ(f.Estimate(6, 4), 0u);
    // Two columns away: one tile of 4000 m at 64 per metre.
    EXPECT_EQ(f.Estimate(7, 5), 4000u * 64u);
    // Each difference is reduced by one tile, since the two points may lie at the facing edges of
    // their tiles. Here 3 and 4 become 2 and 3, the root of 13 rounds down to 3, and the estimate
    // is 3 x 4000 x 64 = 768000.
    EXPECT_EQ(f.Estimate(8, 9), IntSqrt(2 * 2 + 3 * 3) * 4000u * 64u);
    // The root rounds down over the full 32-bit range: 65536 squared would already be one more
    // than the largest value.
    EXPECT_EQ(IntSqrt(0xFFFFFFFFu), 65535u);
    EXPECT_EQ(IntSqrt(15), 3u);
    EXPECT_EQ(IntSqrt(16), 4u);
}

TEST_F(FrontierTest, LeftHandTrafficMirrorsTurnCodes) {
    // Three arms at node 1: in link 0, out link 1 with turn code 2.
    TestGraph g;
    for (int i = 0; i < 4; ++i) g.AddNode();
    for (auto [s, e] : {std::pair{0, 1}, {1, 2}, {1, 3}}) {
        GraphLink l;
        l.index = static_cast<uint16_t>(g.links.size());
        l.start = s;
        l.end = e;
        g.AddLink(l);
    }
    g.SetTurn(1, 0, 1, 2);
    for (uint8_t side : {0, 1}) {
        // The bit on the links sets the side of traffic: with 1, turn code 2 is charged as code 6.
        for (GraphLink& l : g.links) l.levelBit = side;
        SearchParams p;
        Params(&p);
        p.startLinks = {g.Ref(0, 0x8000)};
        p.startValues = {0};
        p.targetLinks = {g.Ref(1, 0x8000)};
        SearchFrontier f;
        ASSERT_EQ(f.Open(&g, kHeapCapacity, nullptr, nullptr), 0);
        ASSERT_EQ(f.Start(&p, true), 0);
        LinkRef l;
        uint32_t cost = 0, d = 0, startCost = 0;
        bool met = false;
        ASSERT_EQ(f.Step(&l, &startCost, &d, &met, nullptr), 0);
        // Links 1 and 2 both leave node 1 and either may be closed first, so the steps go on until
        // link 1 comes out.
        do {
            ASSERT_EQ(f.Step(&l, &cost, &d, &met, nullptr), 0);
        } while (l.index() != 1);
        // The link's own part of the cost is 11 times its factor. Taking this and the start cost
        // away leaves the turn cost alone.
        const uint32_t link = p.costTable[FactorIndex(0, 0, 1, 0)] * 11;
        EXPECT_EQ(cost - startCost - link, p.turnCost[side ? 6 : 2]);
    }
}

TEST_F(FrontierTest, NotAllowedStartCandidateKeptOnlyWhileNoneIsAllowed) {
    TestGraph g = Chain(3);
    g.links[0].permissions = 0x4000;  // the 0x8000 start candidate is not allowed
    SearchParams p;
    Params(&p);
    // The link that is not allowed comes first, when no allowed one is known yet, so it is kept at
    // 20 times the cost. Link 1 then joins it and goes to the top.
    p.startLinks = {g.Ref(0, 0x8000), g.Ref(1, 0x8000)};
    p.startValues = {100, 100};
    p.targetLinks = {g.Ref(2, 0x8000)};
    SearchFrontier f;
    ASSERT_EQ(f.Open(&g, kHeapCapacity, nullptr, nullptr), 0);
    ASSERT_EQ(f.Start(&p, true), 0);
    EXPECT_EQ(f.heap().count(), 2u);
    EXPECT_EQ(f.heap().Top().link, 0x8000 | 1);  // the x20 one lies below it
    // In the other order an allowed candidate is already there, so link 0 is dropped and one entry
    // remains. The order of the start links matters.
    p.startLinks = {g.Ref(1, 0x8000), g.Ref(0, 0x8000)};
    ASSERT_EQ(f.Start(&p, true), 0);
    EXPECT_EQ(f.heap().count(), 1u);
}

TEST_F(FrontierTest, MeetingClosesTheLinkHereToo) {
    TestGraph g = Chain(4);
    SearchParams pf, pb;
    Params(&pf);
    pf.startLinks = {g.Ref(0, 0x8000)};
    pf.startValues = {100};
    pf.targetLinks = {g.Ref(3, 0x8000)};
    // The backward search takes the same parameters with start and target links exchanged; the
    // false passed to its Start selects the direction.
    pb = pf;
    std::swap(pb.startLinks, pb.targetLinks);
    SearchFrontier f, b;
    ASSERT_EQ(f.Open(&g, kHeapCapacity, nullptr, nullptr), 0);
    ASSERT_EQ(b.Open(&g, kHeapCapacity, nullptr, nullptr), 0);
    ASSERT_EQ(f.Start(&pf, true), 0);
    ASSERT_EQ(b.Start(&pb, false), 0);
    LinkRef l;
    uint32_t cost = 0, d = 0;
    bool met = false;
    ASSERT_EQ(b.Step(&l, &cost, &d, &met, &f), 0);  // closes 3
    ASSERT_EQ(b.Step(&l, &cost, &d, &met, &f), 0);  // closes 2
    ASSERT_FALSE(met);
    ASSERT_EQ(f.Step(&l, &cost, &d, &met, &b), 0);  // 0
    ASSERT_EQ(f.Step(&l, &cost, &d, &met, &b), 0);  // 1
    ASSERT_FALSE(met);
    ASSERT_EQ(f.Step(&l, &cost, &d, &met, &b), 0);  // 2, closed by the other side
    EXPECT_TRUE(met);
    EXPECT_EQ(l.index(), 2);
    // The meeting link is marked closed in this side's table as well, so both tables hold it.
    EXPECT_EQ(f.nodeTable().IsClosed(0, 0x8000 | 2), 1);
}

TEST_F(FrontierTest, FullArenaBlockEndsTheStepWith104) {
    // 2000 links: codes need 2 x 2000 + 500 bytes, more than a 4 KB block.
    TestGraph g = Chain(2000, 5);
    MemArena a(1 << 16, 0), b(4096, 4096);
    SearchParams p;
    Params(&p);
    p.startLinks = {g.Ref(0, 0x8000)};
    p.startValues = {100};
    p.targetLinks = {g.Ref(1999, 0x8000)};
    SearchFrontier f;
    ASSERT_EQ(f.Open(&g, kHeapCapacity, &a, &b), 0);
    // Arena 1 is the second one given to Open, the small b, so the node table has to fit its 4096
    // bytes.
    ASSERT_EQ(f.nodeTable().UseArena(1), 0);
    ASSERT_EQ(f.Start(&p, true), 0);
    LinkRef l;
    uint32_t cost = 0, d = 0;
    bool met = false;
    // Start does not need the large block yet; the first Step does, and 4500 bytes do not fit into
    // 4096.
    EXPECT_EQ(f.Step(&l, &cost, &d, &met, nullptr), kRouteNoMemory);
    EXPECT_LE(b.used(), 4096u);
}

// A main road of 40 links of 100 m on level 0 with three parallel level-4
// shortcuts of 50 m: near the start, in the middle and near the end. The
// route takes the minor roads only near its ends.
TEST_F(FrontierTest, HierarchyDropsToMinorRoadsOnlyNearTheEnds) {
    TestGraph g;
    for (int i = 0; i <= 40; ++i) g.AddNode();
    for (int i = 0; i < 40; ++i) {
        GraphLink l;
        l.start = i;
        l.end = i + 1;
        l.length = 100;
        g.AddLink(l);
    }
    std::vector<int> shortcuts;
    // Each shortcut replaces 200 m of main road by 50 m, so by length alone all three would be
    // taken. They leave the main road 100 m, 1900 m and 3600 m from its beginning.
    for (int from : {1, 19, 36}) {
        GraphLink l;
        l.start = from;
        l.end = from + 2;
        l.length = 50;
        l.level = 4;
        shortcuts.push_back(g.AddLink(l));
    }
    // Indexes are given once all links are in, so that each equals the link's position in the
    // list, shortcuts included.
    for (size_t i = 0; i < g.links.size(); ++i) g.links[i].index = static_cast<uint16_t>(i);
    test::GraphCard fc, bc;
    auto writer = test::GraphToCard(g);
    ASSERT_TRUE(fc.Open(writer));
    ASSERT_TRUE(bc.Open(writer));
    RoadNetworkAccess fa(&fc.view()), ba(&bc.view());
    for (bool prune : {true, false}) {
        SCOPED_TRACE(prune);
        test::SearchDriver d(*tables_, 1, &fa, &ba);
        d.forward.startLinks = {g.Ref(0, 0x8000)};
        d.forward.startValues = {100};
        d.forward.targetLinks = {g.Ref(39, 0x8000)};
        d.forward.targetValues = {100};
        // The shortcuts are on level 4, so a minimum of 4 keeps that level open along the whole
        // route and the middle shortcut comes back.
        if (!prune) d.forward.levelSwitchMinimum = 4;
        // Only the forward side is filled in above, so this has to follow the last change to it.
        d.MirrorBackward();
        std::vector<LinkRef> path;
        uint32_t cost = 0;
        ASSERT_EQ(d.Run(&path, &cost), 0);
        std::vector<int> used;
        for (const LinkRef& l : path)
            for (int s : shortcuts)
                if (l.index() == g.links[s].index) used.push_back(s);
        // The shortcuts are collected in path order, so the comparison checks their sequence too.
        // With pruning, the middle one must be missing although it would save 150 m.
        if (prune) EXPECT_EQ(used, (std::vector<int>{shortcuts[0], shortcuts[2]}));
        else EXPECT_EQ(used, shortcuts);
    }
}

}  // namespace
}  // namespace nav
