// The re-check of a finished route: the first link whose vehicle limit
// forbids the truck and may be waived, within the distance limit.
#include <gtest/gtest.h>

#include "link_refs.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/restriction_checks.h"
#include "nav/routing/road_network_access.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/test/route_card.h"

namespace nav {
namespace {

using test::F;

// Travels to LimitOnLink as a void pointer, so the object passed to RouteCard::Open must be of
// this type and alive during that call.
struct LinkLimit {
    int link;
    uint32_t word;
};

// Block hook that gives one link a limit record on level 0 and leaves other levels alone. The link
// id doubles as position in the block, so both must agree.
void LimitOnLink(int level, int16_t, int16_t, cardbuilder::NetLevelBlock* b, void* arg) {
    if (level != 0) return;
    const LinkLimit& l = *static_cast<LinkLimit*>(arg);
    b->bitF.assign(b->lengths.size(), 0);
    // The mark and the dictionary entry go together: the bit flags the link, the entry holds the
    // limit word.
    b->bitF[static_cast<size_t>(l.link)] = 1;
    cardbuilder::NetDictionary d;
    d.linkNumbers = {static_cast<uint16_t>(0xC000 | l.link)};
    d.records = {l.word};
    b->dictionary = d;
}

TEST(RouteRestrictionsTest, FirstWaivableLimitThatForbidsTheVehicle) {
    // The limit sits in the upper half of the word in centimetres, the same unit as heightCm in
    // the profile: 400 exceeds 380, 350 does not.
    const uint32_t hard = 3u | kLimitApplies | kLimitWarnOnly | (380u << 16);  // 3.8 m
    struct Row {
        const char* what;
        uint32_t word;
        int costMode;
        uint32_t heightCm;
        uint32_t distanceLimit;
        int found;
    };
    // Each later row changes one thing from the first. Links are 100 long, so link 1 starts at
    // 100: a distance limit of 100 ends the walk before it, 101 still reaches it.
    const Row rows[] = {
        {"waivable limit, 4 m truck", hard | kLimitWaivable, 5, 400, 10000, 1},
        {"limit that cannot be waived", hard, 5, 400, 10000, 0},
        {"car", hard | kLimitWaivable, 0, 400, 10000, 0},
        {"truck below the limit", hard | kLimitWaivable, 5, 350, 10000, 0},
        {"distance limit 0 checks nothing", hard | kLimitWaivable, 5, 400, 0, 0},
        {"limit reached before the link", hard | kLimitWaivable, 5, 400, 100, 0},
        {"limit just past the first link", hard | kLimitWaivable, 5, 400, 101, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        test::Grid grid = test::MakeGrid(4, 1);
        LinkLimit limit{grid.East(1, 0), r.word};
        test::RouteCard card;
        ASSERT_TRUE(card.Open(grid.g, LimitOnLink, &limit));
        RoadView view;
        ASSERT_EQ(view.Open(&card.db()), 0);
        RoadNetworkAccess access(&view);
        MetricVehicleProfile p;
        p.format = 1;
        p.classCode = 0;
        p.limits = {1000, 1200, 0, r.heightCm, 250};
        const std::vector<LinkRef> links = {grid.g.Ref(grid.East(0, 0), F), grid.g.Ref(grid.East(1, 0), F),
                                            grid.g.Ref(grid.East(2, 0), F)};
        auto tables = BuildRouteCostTables(nullptr);
        int index = -1;
        uint16_t code = 0;
        // Preset to 9 so that the 0 expected below proves the call wrote it.
        uint8_t value = 9;
        EXPECT_EQ(FindRestrictedLinkOnRoute(access, p, r.costMode, 3, links.data(), r.distanceLimit,
                                            1700000000u, 600, &index, &code, &value, tables.get()),
                  r.found);
        if (r.found) {
            EXPECT_EQ(index, 1);
            // The code is the lower half of the word; the 380 above bit 16 is cut off.
            EXPECT_EQ(code, static_cast<uint16_t>(r.word));
            EXPECT_EQ(value, 0);
        }
        // A link in a tile the map does not have ends the walk with 0.
        const std::vector<LinkRef> away = {LinkRef{40, 40, F}, links[1]};
        // The limited link follows the missing one, so 0 means the walk stopped there instead of
        // skipping ahead.
        EXPECT_EQ(FindRestrictedLinkOnRoute(access, p, r.costMode, 2, away.data(), r.distanceLimit, 0,
                                            600, &index, &code, &value, nullptr),
                  0);
        view.Close();
    }
}

// A timed link sequence of 18 links along a street of 19, in force on
// weekdays from 07:00 to 19:00 (table D names expression 1 of table K).
struct LongTimedStreet {
    // Twenty nodes in a row give 19 street links; the second row supplies the side streets for
    // turning off.
    test::Grid grid = test::MakeGrid(20, 2);
    static constexpr int kLinks = 18;
    LongTimedStreet() { grid.g.format = 4; }
    std::vector<LinkRef> Street(int n) const {
        std::vector<LinkRef> links;
        for (int x = 0; x < n; ++x) links.push_back(grid.g.Ref(grid.East(x, 0), F));
        return links;
    }
};

// Writes one sequence whose 18 steps are the street's first links, driven forward.
void LongTimedSequence(int level, int16_t, int16_t, cardbuilder::NetLevelBlock* b, void* arg) {
    if (level != 0) return;
    const LongTimedStreet& m = *static_cast<LongTimedStreet*>(arg);
    cardbuilder::NetSequences seq;
    seq.values = {0x80FF};
    seq.firstStep = {0};
    for (int x = 0; x < LongTimedStreet::kLinks; ++x)
        seq.steps.push_back({0, 0, static_cast<uint16_t>(F | m.grid.g.links[m.grid.East(x, 0)].index)});
    seq.withTableD = true;
    seq.tableD = {{0, 1}};
    b->sequences = seq;
    // Bits 1 to 5 stand for Monday to Friday.
    const uint32_t kMoFr = 0x3Eu << 11;
    cardbuilder::NetTimeTable t;
    // The December expression comes first on purpose of the lookup: on a July date, reading
    // expression 0 in place of 1 would find nothing in force. In the second record 420 is 07:00 in
    // minutes and 720 the length, ending at 19:00.
    t.records = {{(2u << 29) | (12u << 18), (2u << 29) | (12u << 18) | 1439, 0},  // December
                 {(4u << 29) | kMoFr | 420, (4u << 29) | 720, 0}};               // Mo-Fr 07-19
    t.words = {0, 1};
    b->timeTable = t;
}

TEST(RouteRestrictionsTest, TimedSequenceLongerThanSixteenLinks) {
    LongTimedStreet m;
    test::RouteCard card;
    ASSERT_TRUE(card.Open(m.grid.g, LongTimedSequence, &m));
    RoadView view;
    ASSERT_EQ(view.Open(&card.db()), 0);
    RoadNetworkAccess access(&view);
    MetricVehicleProfile p;
    p.format = 4;
    auto tables = BuildRouteCostTables(nullptr);
    const uint32_t wednesdayNoon = 1784109600u;  // 2026-07-15 10:00 UTC
    // This is 21:00 UTC, outside the hours with or without a two-hour summer offset, while 10:00
    // UTC is inside either way.
    const uint32_t wednesdayNight = wednesdayNoon + 11 * 3600;
    // Seventeen street links, then north from the node where the 18th would begin: all steps but
    // the last match.
    std::vector<LinkRef> turnOff = m.Street(LongTimedStreet::kLinks - 1);
    turnOff.push_back(m.grid.g.Ref(m.grid.North(LongTimedStreet::kLinks - 1, 0), F));
    struct Row {
        const char* what;
        std::vector<LinkRef> links;
        uint32_t departure;
        int found;
    };
    const Row rows[] = {
        {"the whole sequence in its hours", m.Street(19), wednesdayNoon, 1},
        {"outside its hours", m.Street(19), wednesdayNight, 0},
        {"turning off before its last link", turnOff, wednesdayNoon, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        int index = -1;
        uint16_t code = 0;
        uint8_t value = 9;
        EXPECT_EQ(FindRestrictedLinkOnRoute(access, p, 0, static_cast<int>(r.links.size()), r.links.data(),
                                            100000, r.departure, 0, &index, &code, &value, nullptr),
                  r.found);
        if (r.found) {
            // The hit is reported at the sequence's first link, not where it is completed.
            EXPECT_EQ(index, 0);
            EXPECT_EQ(code, 1);
        }
    }
    view.Close();
}

}  // namespace
}  // namespace nav
