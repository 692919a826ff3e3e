// Small hand-made maps written as cards and searched through the map
// database: one-way streets, a U-turn, a turn restriction, an access zone,
// vehicle limits on format-1 maps, a traffic sign on a format-2 map, and
// the hierarchy near the ends of a long route.
#include <gtest/gtest.h>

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

// S --0-- A --1 (bridge)-- B --4-- T, with a detour A --2-- C --3-- B.
struct Diamond {
    TestGraph g;
    int s, a, b, c, t;
    Diamond() {
        s = g.AddNode(); a = g.AddNode(); b = g.AddNode(); c = g.AddNode(); t = g.AddNode();
        auto add = [&](int from, int to, uint16_t len) {
            GraphLink l;
            l.index = static_cast<uint16_t>(g.links.size());
            l.start = from;
            l.end = to;
            l.length = len;
            return g.AddLink(l);
        };
        add(s, a, 50);
        add(a, b, 100);
        add(a, c, 300);
        add(c, b, 300);
        add(b, t, 50);
    }
};

std::vector<int> Ids(const TestGraph& g, const std::vector<LinkRef>& path) {
    std::vector<int> out;
    for (const LinkRef& l : path) out.push_back(g.LinkId(l.column, l.row, l.index()));
    return out;
}

struct Found {
    int rc = 0;
    std::vector<int> ids;
    uint32_t cost = 0;
    RestrictionHit hit;
    int64_t hitDistance = -1;
};

Found SearchRoute(const TestGraph& g, const cardbuilder::RoadMapWriter& card, int table, int startLink,
                  uint16_t startDir, int targetLink, uint16_t targetDir,
                  void (*tweak)(SearchParams*) = nullptr) {
    Found out;
    test::GraphCard open;
    if (!open.Open(card)) return out;
    auto tables = BuildRouteCostTables(nullptr);
    RoadNetworkAccess fa(&open.view());
    test::GraphCard open2;
    if (!open2.Open(card)) return out;
    RoadNetworkAccess ba(&open2.view());
    test::SearchDriver d(*tables, table, &fa, &ba);
    d.forward.startLinks = {g.Ref(startLink, startDir)};
    d.forward.startValues = {100};
    d.forward.targetLinks = {g.Ref(targetLink, targetDir)};
    d.forward.targetValues = {100};
    if (tweak) {
        tweak(&d.forward);
    }
    d.MirrorBackward();
    if (tweak) tweak(&d.backward);
    std::vector<LinkRef> path;
    out.rc = d.Run(&path, &out.cost);
    out.ids = Ids(g, path);
    out.hit = d.forwardHit;
    out.hitDistance = d.forward.hitDistance;
    if (out.hitDistance == -1) {
        out.hit = d.backwardHit;
        out.hitDistance = d.backward.hitDistance;
    }
    return out;
}

TEST(ScenarioTest, CarTakesTheShortWay) {
    Diamond m;
    Found f = SearchRoute(m.g, test::GraphToCard(m.g), 0, 0, 0x8000, 4, 0x8000);
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.ids, (std::vector<int>{0, 1, 4}));
}

TEST(ScenarioTest, OneWayAgainstTravelIsNotEntered) {
    Diamond m;
    m.g.links[1].permissions = 0x4000;  // only B -> A
    Found f = SearchRoute(m.g, test::GraphToCard(m.g), 0, 0, 0x8000, 4, 0x8000);
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.ids, (std::vector<int>{0, 2, 3, 4}));
}

TEST(ScenarioTest, TurnRestrictionForcesTheDetour) {
    Diamond m;
    m.g.SetTurn(m.a, 0, 1, 0);  // no turn from S-A into the bridge
    Found f = SearchRoute(m.g, test::GraphToCard(m.g), 0, 0, 0x8000, 4, 0x8000);
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.ids, (std::vector<int>{0, 2, 3, 4}));
}

// The same prohibition stored as a link sequence (0 then 1, all vehicles).
void NoTurnSequence(int level, int16_t, int16_t, cardbuilder::NetLevelBlock* b, void* arg) {
    if (level != 0) return;
    cardbuilder::NetSequences seq;
    seq.values = {*static_cast<uint16_t*>(arg)};
    seq.firstStep = {0};
    seq.steps = {{0, 0, 0x8000 | 0}, {0, 0, 0x8000 | 1}};
    b->sequences = seq;
}

TEST(ScenarioTest, LinkSequenceProhibitsTheTurn) {
    struct Row { const char* what; uint16_t code; bool bridge; };
    const Row rows[] = {
        {"kind 0, every vehicle", 0x00FF, false},
        {"kind 0, trucks only (mask bit 5)", 0x0020, true},
        {"kind 1: avoided, not forbidden", 0x10FF, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Diamond m;
        for (int arm = 0; arm < 3; ++arm) m.g.nodes[m.a].sequenceMark[arm] = true;
        uint16_t code = r.code;
        Found f = SearchRoute(m.g, test::GraphToCard(m.g, NoTurnSequence, &code), 0, 0, 0x8000, 4, 0x8000);
        ASSERT_EQ(f.rc, 0);
        EXPECT_EQ(f.ids, r.bridge ? (std::vector<int>{0, 1, 4}) : (std::vector<int>{0, 2, 3, 4}));
    }
}

// A street of 19 links c0..c18 with a short way round c17 (over d0 and
// d1) and a long one from the end of c0 to the start of c18 (over p0 and
// p1), and one link sequence of the first 18 links that forbids driving
// them in a row: longer than any buffer of a fixed 16 links.
struct LongChain {
    static constexpr int kChain = 19;
    static constexpr int kSequence = 18;
    TestGraph g;
    int d0 = 0, d1 = 0, p0 = 0, p1 = 0;
    LongChain() {
        std::vector<int> n;
        for (int i = 0; i <= kChain; ++i) n.push_back(g.AddNode());
        const int x = g.AddNode(), y = g.AddNode();
        auto add = [&](int from, int to, uint16_t len) {
            GraphLink l;
            l.index = static_cast<uint16_t>(g.links.size());
            l.start = from;
            l.end = to;
            l.length = len;
            return g.AddLink(l);
        };
        for (int i = 0; i < kChain; ++i) add(n[i], n[i + 1], 50);
        d0 = add(n[kSequence - 1], x, 200);
        d1 = add(x, n[kSequence], 200);
        p0 = add(n[1], y, 1000);
        p1 = add(y, n[kSequence], 1000);
        for (auto& node : g.nodes)
            for (size_t arm = 0; arm < node.arms.size(); ++arm) node.sequenceMark[arm] = true;
    }
    std::vector<int> Detour() const {
        std::vector<int> ids;
        for (int i = 0; i < kSequence - 1; ++i) ids.push_back(i);
        ids.insert(ids.end(), {d0, d1, kChain - 1});
        return ids;
    }
};

void LongSequence(int level, int16_t, int16_t, cardbuilder::NetLevelBlock* b, void*) {
    if (level != 0) return;
    cardbuilder::NetSequences seq;
    seq.values = {0x00FF};
    seq.firstStep = {0};
    for (int i = 0; i < LongChain::kSequence; ++i)
        seq.steps.push_back({0, 0, static_cast<uint16_t>(0x8000 | i)});
    b->sequences = seq;
}

TEST(ScenarioTest, LinkSequenceLongerThanSixteenLinks) {
    LongChain m;
    const cardbuilder::RoadMapWriter card = test::GraphToCard(m.g, LongSequence, nullptr);
    // Both directions meet inside the sequence: the joint refuses the
    // path, and as the meeting links stay closed they meet again on the
    // long way round.
    Found f = SearchRoute(m.g, card, 0, 0, 0x8000, LongChain::kChain - 1, 0x8000);
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.ids, (std::vector<int>{0, m.p0, m.p1, LongChain::kChain - 1}));

    // The forward direction alone completes the sequence at its last link.
    test::GraphCard open;
    ASSERT_TRUE(open.Open(card));
    RoadNetworkAccess access(&open.view());
    auto tables = BuildRouteCostTables(nullptr);
    SearchParams p;
    test::FillParamsFromTable(&p, *tables, 0);
    p.startLinks = {m.g.Ref(0, 0x8000)};
    p.startValues = {100};
    p.targetLinks = {m.g.Ref(LongChain::kChain - 1, 0x8000)};
    p.targetValues = {100};
    SearchFrontier frontier;
    ASSERT_EQ(frontier.Open(&access, kHeapCapacity, nullptr, nullptr), 0);
    ASSERT_EQ(frontier.Start(&p, true), 0);
    std::vector<LinkRef> path;
    for (int i = 0; i < 1000 && path.empty(); ++i) {
        LinkRef l;
        uint32_t g = 0, d = 0;
        bool met = false;
        ASSERT_EQ(frontier.Step(&l, &g, &d, &met, nullptr), 0);
        if (LinkRefEqual(l, p.targetLinks[0])) {
            ASSERT_GT(frontier.nodeTable().ExtractPath(l, frontier.lastTile(), false, access, &path), 0);
        }
    }
    EXPECT_EQ(Ids(m.g, path), m.Detour());
}

TEST(ScenarioTest, UTurnWhereTheNodeAllowsIt) {
    // Start on A-S driving towards S (a dead end beyond S is not there:
    // S has the one link), so the way to T turns at the dead end S.
    Diamond m;
    Found f = SearchRoute(m.g, test::GraphToCard(m.g), 0, 0, 0x4000, 4, 0x8000);
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.ids, (std::vector<int>{0, 0, 1, 4}));

    // Starting on the bridge towards A: turning back at A costs a U-turn,
    // only where A allows it; otherwise the loop through C.
    Diamond u;
    Found noU = SearchRoute(u.g, test::GraphToCard(u.g), 0, 1, 0x4000, 4, 0x8000);
    ASSERT_EQ(noU.rc, 0);
    EXPECT_EQ(noU.ids, (std::vector<int>{1, 2, 3, 4}));
    u.g.SetUTurn(u.a, 1, true);
    Found withU = SearchRoute(u.g, test::GraphToCard(u.g), 1, 1, 0x4000, 4, 0x8000);
    ASSERT_EQ(withU.rc, 0);
    EXPECT_EQ(withU.ids, (std::vector<int>{1, 1, 4}));
}

// A height limit of 3.8 m (380 cm) on the bridge, both directions.
void BridgeLimit(int level, int16_t, int16_t, cardbuilder::NetLevelBlock* b, void* arg) {
    if (level != 0) return;
    const uint32_t word = *static_cast<uint32_t*>(arg);
    b->bitF.assign(b->lengths.size(), 0);
    b->bitF[1] = 1;
    cardbuilder::NetDictionary d;
    d.linkNumbers = {static_cast<uint16_t>(0xC000 | 1)};
    d.records = {word};
    b->dictionary = d;
}

MetricVehicleProfile TruckOfSize(uint32_t heightCm, uint32_t weight) {
    MetricVehicleProfile p;
    p.format = 1;
    p.classCode = 0;
    p.limits = {1000, weight, 0, heightCm, 250};
    return p;
}

uint32_t LimitWord(uint32_t kind, uint32_t flags, uint32_t limit) { return kind | flags | (limit << 16); }

TEST(ScenarioTest, TruckLimitsOnFormatOne) {
    struct Row {
        const char* what;
        uint32_t entry;
        uint32_t height, weight;
        int costMode;
        bool bridge;
    };
    const uint32_t hard = kLimitApplies | kLimitWarnOnly;
    const Row rows[] = {
        {"3.8 m bridge, 4.0 m truck", LimitWord(3, hard, 380), 400, 1200, 5, false},
        {"3.8 m bridge, car", LimitWord(3, hard, 380), 400, 1200, 0, true},
        {"3.8 m bridge, 3.5 m truck", LimitWord(3, hard, 380), 350, 1200, 5, true},
        {"7.5 t limit, 12 t truck", LimitWord(1, hard, 750), 300, 1200, 5, false},
        {"7.5 t limit, 7 t truck", LimitWord(1, hard, 750), 300, 700, 5, true},
        {"13 ft (imperial) -> 3, height 4", LimitWord(3, hard | kLimitImperial, 13), 4, 0, 5, false},
        {"13 ft (imperial) -> 3, height 3", LimitWord(3, hard | kLimitImperial, 13), 3, 0, 5, true},
        {"10 short tons -> 9, weight 10", LimitWord(1, hard | kLimitImperial, 10), 0, 10, 3, false},
        {"10 short tons -> 9, weight 9", LimitWord(1, hard | kLimitImperial, 10), 0, 9, 3, true},
        {"limit 0 refuses every truck", LimitWord(3, hard, 0), 0, 0, 4, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Diamond m;
        uint32_t word = r.entry;
        auto card = test::GraphToCard(m.g, BridgeLimit, &word);
        static MetricVehicleProfile profile;
        static int mode;
        profile = TruckOfSize(r.height, r.weight);
        mode = r.costMode;
        Found f = SearchRoute(m.g, card, r.costMode >= 3 ? 2 : 0, 0, 0x8000, 4, 0x8000, [](SearchParams* p) {
            p->vehicleProfile = profile;
            p->costMode = static_cast<uint8_t>(mode);
        });
        ASSERT_EQ(f.rc, 0);
        EXPECT_EQ(f.ids, r.bridge ? (std::vector<int>{0, 1, 4}) : (std::vector<int>{0, 2, 3, 4}));
    }
}

// A format-2 weight sign (7.5 t, blocking) on the bridge.
void BridgeSign(int level, int16_t, int16_t, cardbuilder::NetLevelBlock* b, void*) {
    if (level != 0) return;
    b->bitF.assign(b->lengths.size(), 0);
    b->bitF[1] = 1;
    cardbuilder::NetDictionary d;
    d.linkNumbers = {static_cast<uint16_t>(0xC000 | 1)};
    d.records = {1u | (3u << 12) | (750u << 16)};  // kind 1, unit 3 (tonnes x 100), 750
    d.hasConditions = true;
    d.conditionOf = {0};
    d.conditions = {cardbuilder::ConditionRecord(9, 0, 0)};
    b->dictionary = d;
}

TEST(ScenarioTest, FormatTwoSignBlocksTheHeavyTruckAndIsRecorded) {
    Diamond m;
    m.g.format = 2;
    auto card = test::GraphToCard(m.g, BridgeSign, nullptr);
    static uint32_t weight;
    auto tweak = [](SearchParams* p) {
        p->vehicleProfile = MetricVehicleProfile();
        p->vehicleProfile.format = 2;
        p->vehicleProfile.classByte = 5;
        p->vehicleProfile.signLimits[0] = weight;
        p->costMode = 5;
    };
    weight = 1200;
    Found heavy = SearchRoute(m.g, card, 2, 0, 0x8000, 4, 0x8000, tweak);
    ASSERT_EQ(heavy.rc, 0);
    EXPECT_EQ(heavy.ids, (std::vector<int>{0, 2, 3, 4}));
    ASSERT_NE(heavy.hitDistance, -1);
    EXPECT_EQ(heavy.hit.entryWordA, 1u | (3u << 12) | (750u << 16));
    EXPECT_EQ(heavy.hit.hitLink.index(), 1);
    weight = 700;
    Found light = SearchRoute(m.g, card, 2, 0, 0x8000, 4, 0x8000, tweak);
    ASSERT_EQ(light.rc, 0);
    EXPECT_EQ(light.ids, (std::vector<int>{0, 1, 4}));
}

TEST(ScenarioTest, AccessZoneIsLeftOnceAndNotCrossedAgain) {
    // Links without the access flag form an access zone. From a start
    // inside the zone a short zone link still leads out directly (zone
    // links cost ten times, no surcharge while the route has not yet been
    // on public roads).
    Diamond m;
    m.g.links[0].attrByte &= static_cast<uint8_t>(~0x08);
    m.g.links[1].attrByte &= static_cast<uint8_t>(~0x08);
    m.g.links[1].length = 10;
    Found f = SearchRoute(m.g, test::GraphToCard(m.g), 0, 0, 0x8000, 4, 0x8000);
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.ids, (std::vector<int>{0, 1, 4}));

    // Between public roads the same short zone link carries the surcharge
    // for entering a zone again, so the route goes round it.
    Diamond z;
    z.g.links[1].attrByte &= static_cast<uint8_t>(~0x08);
    z.g.links[1].length = 10;
    Found g2 = SearchRoute(z.g, test::GraphToCard(z.g), 0, 0, 0x8000, 4, 0x8000);
    ASSERT_EQ(g2.rc, 0);
    EXPECT_EQ(g2.ids, (std::vector<int>{0, 2, 3, 4}));
}

}  // namespace
}  // namespace nav

namespace nav {
namespace {

// A divided road on a format-2 map: the eastbound carriageway a-b-c, the
// westbound d-e-f, and the connector b-e. Turning back through the
// connector is one manoeuvre; with the crossing marks (bit 3 of the turn
// nibbles) it costs one U-turn instead of two turns.
TEST(ScenarioTest, DividedRoadTurnBackCostsOneUTurn) {
    uint32_t costs[2] = {0, 0};
    std::unique_ptr<RouteCostTables> tables = BuildRouteCostTables(nullptr);
    for (int marked = 0; marked < 2; ++marked) {
        SCOPED_TRACE(marked);
        TestGraph g;
        g.format = 2;
        for (int i = 0; i < 6; ++i) g.AddNode();
        auto add = [&](int s, int e, uint16_t len) {
            GraphLink l;
            l.index = static_cast<uint16_t>(g.links.size());
            l.start = s;
            l.end = e;
            l.length = len;
            l.permissions = 0x8000;
            return g.AddLink(l);
        };
        const int n0 = add(0, 1, 100);
        const int k = add(1, 4, 20);
        const int n1 = add(1, 2, 100);
        add(3, 4, 100);
        const int s0 = add(4, 5, 100);
        g.SetTurn(1, n0, k, static_cast<uint8_t>(marked ? 0x8 | 2 : 2));
        g.SetTurn(1, k, n0, static_cast<uint8_t>(marked ? 0x8 : 0));
        g.SetTurn(1, n0, n1, 4);
        g.SetTurn(4, k, s0, 2);
        Found f = SearchRoute(g, test::GraphToCard(g), 0, n0, 0x8000, s0, 0x8000,
                              [](SearchParams* p) { p->vehicleProfile.format = 2; });
        ASSERT_EQ(f.rc, 0);
        EXPECT_EQ(f.ids, (std::vector<int>{n0, k, s0}));
        costs[marked] = f.cost;

        // The search itself reaches the exit at the same cost.
        test::GraphCard card;
        ASSERT_TRUE(card.Open(test::GraphToCard(g)));
        RoadNetworkAccess access(&card.view());
        SearchFrontier fr;
        ASSERT_EQ(fr.Open(&access, kHeapCapacity, nullptr, nullptr), 0);
        SearchParams p;
        test::FillParamsFromTable(&p, *tables, 0);
        p.vehicleProfile.format = 2;
        p.startLinks = {g.Ref(n0, 0x8000)};
        p.startValues = {100};
        p.targetLinks = {g.Ref(s0, 0x8000)};
        p.targetValues = {100};
        ASSERT_EQ(fr.Start(&p, true), 0);
        LinkRef l;
        uint32_t cost = 0, d = 0;
        bool met = false;
        do {
            ASSERT_EQ(fr.Step(&l, &cost, &d, &met, nullptr), 0);
        } while (l.index() != g.links[s0].index);
        EXPECT_EQ(cost, f.cost);
        // The connector stays open (its manoeuvre was pending), the exit is
        // closed with a code that walks back over it.
        EXPECT_EQ(fr.nodeTable().IsClosed(0, g.Ref(k, 0x8000).word), marked ? 0 : 1);
        std::vector<LinkRef> path;
        ASSERT_EQ(fr.nodeTable().ExtractPath(l, fr.lastTile(), false, access, &path), 3);
        EXPECT_EQ(path[1].index(), g.links[k].index);
    }
    const uint32_t* turn = tables->Table(0) + kCostTurn;
    EXPECT_EQ(costs[1] - costs[0], turn[8] - 2 * turn[2]);
}

}  // namespace
}  // namespace nav
