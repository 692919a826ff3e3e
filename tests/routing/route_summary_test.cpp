// What the first fill of a route's records says about the whole route (the
// summary flags), and the road-kind factor the search reads from the group
// arrays: a chain of three links written as a card with the tables of
// each case on its level block.
#include <gtest/gtest.h>

#include "nav/cardbuilder/road_block_writer.h"
#include "nav/routing/restriction_checks.h"
#include "nav/routing/road_network_access.h"
#include "nav/routing/route.h"
#include "nav/routing/route_instructions.h"
#include "nav/test/graph_card.h"
#include "nav/test/test_graph.h"

namespace nav {
namespace {

using test::GraphLink;
using test::TestGraph;

// Link k ends at the node where link k + 1 starts, so links 0, 1 and 2 taken from start to end
// make one connected route. Link 1 is the one with a neighbour on both sides, and the cases put
// their special tables there.
struct ChainOfThree {
    TestGraph g;
    ChainOfThree() {
        int prev = g.AddNode();
        for (int k = 0; k < 3; ++k) {
            const int next = g.AddNode();
            GraphLink l;
            l.index = static_cast<uint16_t>(k);
            l.start = prev;
            l.end = next;
            l.length = 100;
            g.AddLink(l);
            prev = next;
        }
    }
};

// The tables one case puts on the level block; link 1 is the middle one.
struct Tables {
    // Bit 0x10 in the link's attributes is what makes its code entries count: with codes stored
    // but the bit clear, the expected flags are all 0.
    bool limitsOnMiddle = false;  // attribute bit 0x10
    std::vector<uint16_t> middleCodes;
    // One element per link, indexed by link number; an empty vector leaves the table empty on the
    // block. The cases use designated initialisers, which must follow declaration order, so moving
    // a member here can stop them compiling.
    std::vector<uint8_t> bitB, bitG, twoBitG, twoBitM, bitH;
    bool levelFlag = false;
};

// GraphToCard gets this as its callback, with the case's tables behind arg. It edits the block in
// place and leaves all levels but 0 as they came; the two position arguments are not needed,
// because the chain's tables go only by link number.
void Hook(int level, int16_t, int16_t, cardbuilder::NetLevelBlock* b, void* arg) {
    const Tables& t = *static_cast<const Tables*>(arg);
    if (level != 0) return;
    // Or-ing keeps the attribute bits the link already has. Index 1 is the middle link.
    if (t.limitsOnMiddle) b->attrs[1] |= 0x10;
    if (!t.middleCodes.empty()) {
        cardbuilder::NetCodeTable codes;
        for (uint16_t c : t.middleCodes) {
            // 0xC001 is link number 1 with both top bits set. One is pushed for each code, so the
            // two vectors stay the same length and entry i of one belongs to entry i of the other.
            codes.linkNumbers.push_back(0xC001);
            codes.codes.push_back(c);
        }
        b->codes = codes;
    }
    b->bitB = t.bitB;
    b->bitG = t.bitG;
    b->twoBitG = t.twoBitG;
    b->twoBitM = t.twoBitM;
    b->bitH = t.bitH;
    b->levelFlag = t.levelFlag;
    // Only the G, M and H tables ask for the group byte. A case with just bitB or just codes
    // leaves it as the writer set it, which keeps "no group arrays" distinct from arrays filled
    // with zeros.
    if (!t.bitG.empty() || !t.twoBitG.empty() || !t.twoBitM.empty() || !t.bitH.empty()) b->groupByte = true;
}

// Writes a fresh card for the case, lays the route over links 0, 1 and 2 and returns the flags of
// the first fill. Nothing carries over from one case to the next.
RouteSummaryFlags Summary(const Tables& t, bool heavy, uint8_t headerFlags = 0) {
    ChainOfThree c;
    cardbuilder::MapHeaderFields header;
    header.flags = headerFlags;
    test::GraphCard card;
    RouteSummaryFlags flags;
    // The callback's argument is a plain void pointer, so const is cast away here and put back in
    // Hook, which only reads the tables. The card is declared before the access object that is
    // given its view, so it is destroyed after it.
    if (!card.Open(test::GraphToCard(c.g, Hook, const_cast<Tables*>(&t), header))) return flags;
    RoadNetworkAccess access(&card.view());
    std::vector<LinkRef> links;
    for (int k = 0; k < 3; ++k) links.push_back(c.g.Ref(k, kDirStartToEnd));
    std::vector<RouteInstruction> records(3);
    // A truck runs with cost mode 5 and a car with 0. The departure is 0, as these cases have no
    // timed tables.
    EXPECT_EQ(0, InitRouteInstructions(heavy, MetricVehicleProfile(), heavy ? 5 : 0, 0, access, 3, links.data(),
                                       records.data(), &flags));
    // The fill marks only the end of the route: the last record is already the destination, while
    // the first still waits for its instruction.
    EXPECT_EQ(kInstrDestination, records[2].code);
    EXPECT_EQ(kInstrUnclassified, records[0].code);
    return flags;
}

TEST(RouteSummaryTest, FlagsFromTheLinksOfTheRoute) {
    const std::vector<uint8_t> allSet = {1, 1, 1}, none = {0, 0, 0};
    struct Case {
        const char* what;
        Tables tables;
        bool heavy;
        uint8_t headerFlags;
        // Expected values of featureFlag, restrictionFlag, restrictionMarkerFlag and lastFlag, in
        // this order.
        int feature, restriction, marker, last;
    };
    // For a truck, last is 1 as soon as one link has neither bit G nor the 2-bit value 2: with {1,
    // 0, 1} and zeros, link 1 alone is enough. A car never expects it. In the code words 0x8000 is
    // the mark: 0x0101 gives only the restriction, 0x8101 gives the marker as well. 0xA131 carries
    // the mark too but, being of type 2, gives neither.
    const Case cases[] = {
        {"plain car route", {}, false, 0, 0, 0, 0, 0},
        {"plain truck route: no group arrays", {}, true, 0, 0, 0, 0, 1},
        {"truck on links of bit set G", {.bitG = allSet}, true, 0, 0, 0, 0, 0},
        {"truck on links of 2-bit value 2", {.bitG = none, .twoBitG = {2, 2, 2}}, true, 0, 0, 0, 0, 0},
        {"truck with one link of neither", {.bitG = {1, 0, 1}, .twoBitG = none}, true, 0, 0, 0, 0, 1},
        {"feature set with the header bit", {.bitB = {0, 1, 0}}, false, 0x04, 1, 0, 0, 0},
        {"feature set without the header bit", {.bitB = {0, 1, 0}}, false, 0, 0, 0, 0, 0},
        {"car entry of value 1", {.limitsOnMiddle = true, .middleCodes = {0x0101}}, false, 0, 0, 1, 0, 0},
        {"car entry of value 1 seen by a truck", {.limitsOnMiddle = true, .middleCodes = {0x0101}, .bitG = allSet},
         true, 0, 0, 0, 0, 0},
        {"truck entry of type 4, marked", {.limitsOnMiddle = true, .middleCodes = {0xC210}, .bitG = allSet},
         true, 0, 0, 0, 1, 0},
        {"entries of type 2 say nothing", {.limitsOnMiddle = true, .middleCodes = {0xA131}}, false, 0, 0, 0, 0, 0},
        {"entries on a link without bit 0x10 are not read", {.middleCodes = {0x8101}}, false, 0, 0, 0, 0, 0},
        {"both from one entry", {.limitsOnMiddle = true, .middleCodes = {0x8101}}, false, 0, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        const RouteSummaryFlags f = Summary(c.tables, c.heavy, c.headerFlags);
        EXPECT_EQ(c.feature, f.featureFlag) << c.what;
        EXPECT_EQ(c.restriction, f.restrictionFlag) << c.what;
        EXPECT_EQ(c.marker, f.restrictionMarkerFlag) << c.what;
        EXPECT_EQ(c.last, f.lastFlag) << c.what;
    }
}

// The marker flag from timed limits and marked link sequences, on a map
// of restriction format 4 whose table K holds expression 1: Mo-Fr 07:00
// to 19:00.
struct MarkerTables {
    // A 3.8 m height limit on the middle link, in force in these
    // directions (0: none), waived outside expression 1 when waivable.
    uint16_t limitDirections = 0;
    // Adds only the kLimitWaivable bit to the record; the key that leads to the expression is
    // written either way.
    bool waivable = false;
    // A sequence from link 0 over the given links (direction 0x8000), with
    // its code word; timed through table D when timed.
    std::vector<int> sequence;
    // 0x8000 marks the sequence, and the low bits select cost modes. 0x80FF is seen by mode 0;
    // 0x80FE differs only in bit 0 and is not.
    uint16_t sequenceCode = 0;
    bool timed = false;
};

void MarkerHook(int level, int16_t, int16_t, cardbuilder::NetLevelBlock* b, void* arg) {
    const MarkerTables& t = *static_cast<const MarkerTables*>(arg);
    if (level != 0) return;
    // 0x3E has bits 1 to 5 set and bits 0 and 6 clear: Monday to Friday, with Sunday as day 0.
    const uint32_t kMoFr = 0x3Eu << 11;
    cardbuilder::NetTimeTable k;
    // Times are in minutes. The second record starts at 420, which is 07:00, and holds a length of
    // 720 rather than an end: 420 + 720 = 1140, which is 19:00.
    k.records = {{(2u << 29) | (12u << 18), (2u << 29) | (12u << 18) | 1439, 0},
                 {(4u << 29) | kMoFr | 420, (4u << 29) | 720, 0}};
    k.words = {0, 1};
    b->timeTable = k;
    if (t.limitDirections) {
        // Sized from the block's own lengths, so the table has one entry for each link before the
        // middle one is set.
        b->bitF.assign(b->lengths.size(), 0);
        b->bitF[1] = 1;
        cardbuilder::NetDictionary d;
        // Direction bits and link number share one word: start to end on link 1 is 0x8000 | 1 =
        // 0x8001.
        d.linkNumbers = {static_cast<uint16_t>(t.limitDirections | 1)};
        // The height sits in the upper 16 bits in centimetres, 380 for 3.8 m; the flags and the
        // kind of limit share the lower half.
        d.records = {3u | kLimitApplies | kLimitWarnOnly | (t.waivable ? kLimitWaivable : 0) | (380u << 16)};
        d.keys = {{0, 1}};
        b->dictionary = d;
    }
    if (!t.sequence.empty()) {
        cardbuilder::NetSequences seq;
        seq.values = {t.sequenceCode};
        seq.firstStep = {0};
        // Link 0 is put in front of the listed links, so {1, 2} becomes the steps 0, 1, 2, exactly
        // the route, and {1, 2, 2} becomes four steps, one more than the route has.
        seq.steps.push_back({0, 0, static_cast<uint16_t>(kDirStartToEnd | 0)});
        for (int link : t.sequence) seq.steps.push_back({0, 0, static_cast<uint16_t>(kDirStartToEnd | link)});
        if (t.timed) {
            seq.withTableD = true;
            seq.tableD = {{0, 1}};
        }
        b->sequences = seq;
    }
}

TEST(RouteSummaryTest, MarkerFromTimedLimitsAndLinkSequences) {
    const uint32_t wednesdayNoon = 1784109600u;  // 2026-07-15 10:00 UTC
    // Eleven hours on it is 23:00 by the same clock. It is still Wednesday, so only the hour puts
    // it outside the expression, not the weekday.
    const uint32_t wednesdayNight = wednesdayNoon + 11 * 3600;
    struct Case {
        const char* what;
        MarkerTables tables;
        int costMode;
        uint32_t departure;
        int marker;
    };
    // A limit marks the route when it holds in one direction only, whichever that is; in both
    // directions it does not. A sequence must lie wholly on the route: {2} goes from link 0
    // straight to link 2, which the route does not do. The timed sequence counts for the truck
    // only, even though its code word also admits mode 0.
    const Case cases[] = {
        {"limit one way, truck", {.limitDirections = kDirStartToEnd}, 5, wednesdayNoon, 1},
        {"limit the other way, truck", {.limitDirections = kDirEndToStart}, 5, wednesdayNoon, 1},
        {"limit both ways", {.limitDirections = kDirMask}, 5, wednesdayNoon, 0},
        {"limit one way, car", {.limitDirections = kDirStartToEnd}, 0, wednesdayNoon, 0},
        {"timed limit one way, in its hours", {.limitDirections = kDirStartToEnd, .waivable = true}, 5, wednesdayNoon,
         1},
        {"timed limit one way, outside its hours", {.limitDirections = kDirStartToEnd, .waivable = true}, 5,
         wednesdayNight, 0},
        {"marked sequence over the route", {.sequence = {1, 2}, .sequenceCode = 0x80FF}, 0, 0, 1},
        {"marked sequence longer than the route", {.sequence = {1, 2, 2}, .sequenceCode = 0x80FF}, 0, 0, 0},
        {"sequence leaving the route", {.sequence = {2}, .sequenceCode = 0x80FF}, 0, 0, 0},
        {"sequence not marked", {.sequence = {1, 2}, .sequenceCode = 0x00FF}, 0, 0, 0},
        {"sequence of other cost modes", {.sequence = {1, 2}, .sequenceCode = 0x80FE}, 0, 0, 0},
        {"timed sequence, truck in its hours", {.sequence = {1}, .sequenceCode = 0x80FF, .timed = true}, 5,
         wednesdayNoon, 1},
        {"timed sequence, truck outside its hours", {.sequence = {1}, .sequenceCode = 0x80FF, .timed = true}, 5,
         wednesdayNight, 0},
        {"timed sequence, car in its hours", {.sequence = {1}, .sequenceCode = 0x80FF, .timed = true}, 0,
         wednesdayNoon, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChainOfThree chain;
        // The map's format and the profile's format below are set to the same value, 4, the one
        // these tables are written for.
        chain.g.format = 4;
        test::GraphCard card;
        ASSERT_TRUE(card.Open(test::GraphToCard(chain.g, MarkerHook, const_cast<MarkerTables*>(&c.tables))));
        RoadNetworkAccess access(&card.view());
        std::vector<LinkRef> links;
        for (int k = 0; k < 3; ++k) links.push_back(chain.g.Ref(k, kDirStartToEnd));
        std::vector<RouteInstruction> records(3);
        MetricVehicleProfile truck;
        truck.format = 4;
        // The 400 is above the 380 of the limit, so the truck does not fit under it.
        truck.limits = {1000, 1200, 0, 400, 250};
        RouteSummaryFlags flags;
        // Modes 3 to 5 count as heavy. The cases use 5 and 0, so both sides of the test are taken.
        const bool heavy = c.costMode >= 3 && c.costMode <= 5;
        ASSERT_EQ(0, InitRouteInstructions(heavy, truck, c.costMode, c.departure, access, 3, links.data(),
                                           records.data(), &flags));
        EXPECT_EQ(c.marker, flags.restrictionMarkerFlag);
        // Limits and sequences may raise the marker but must leave the restriction flag alone,
        // which comes from the code entries of the other test.
        EXPECT_EQ(0, flags.restrictionFlag);
    }
}

TEST(RouteSummaryTest, RoadKindFromTheGroupArrays) {
    struct Case {
        const char* what;
        Tables tables;
        int kind;  // of the middle link
    };
    // The cases fix the order of precedence. A nonzero M value wins and gives 4 plus the value, so
    // 1 gives 5 and 3 gives 7 even with bit G set. Next comes bit G with 0, even where a 2-bit
    // value of 2 is stored beside it. Then that 2-bit value counts, and 0 there falls back to 4,
    // the same as no arrays.
    const Case cases[] = {
        {"no arrays", {}, 4},
        {"2-bit value 1 of group bit 5", {.twoBitM = {0, 1, 0}}, 5},
        {"2-bit value 3 of group bit 5 beats bit G", {.bitG = {0, 1, 0}, .twoBitM = {0, 3, 0}}, 7},
        {"bit G", {.bitG = {0, 1, 0}, .twoBitG = {0, 2, 0}}, 0},
        {"2-bit value 2 stored with G", {.bitG = {0, 0, 0}, .twoBitG = {0, 2, 0}}, 2},
        {"2-bit value 0 stored with G", {.bitG = {0, 0, 0}, .twoBitG = {0, 0, 0}}, 4},
        {"level flag, bit H clear", {.bitH = {0, 0, 0}, .levelFlag = true}, 8},
        {"level flag, bit H set", {.bitH = {0, 1, 0}, .levelFlag = true}, -1},
    };
    for (const Case& c : cases) {
        ChainOfThree chain;
        test::GraphCard card;
        ASSERT_TRUE(card.Open(test::GraphToCard(chain.g, Hook, const_cast<Tables*>(&c.tables)))) << c.what;
        RoadNetworkAccess access(&card.view());
        int32_t tileNo = -1;
        // RoadKind is given only the link's word and no tile, so the tile has to be loaded first.
        ASSERT_EQ(0, access.LoadTile(0, 0, 4, &tileNo));
        EXPECT_EQ(c.kind, access.RoadKind(chain.g.Ref(1, kDirStartToEnd).word)) << c.what;
    }
}

}  // namespace
}  // namespace nav
