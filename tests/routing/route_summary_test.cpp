// What the first fill of a route's records says about the whole route (the
// summary flags), and the road-kind factor the search reads from the group
// arrays: a chain of three links written as a card with the tables of
// each case on its level block.
#include <gtest/gtest.h>

#include "nav/cardbuilder/road_block_writer.h"
#include "nav/routing/road_network_access.h"
#include "nav/routing/route.h"
#include "nav/routing/route_instructions.h"
#include "nav/test/graph_card.h"
#include "nav/test/test_graph.h"

namespace nav {
namespace {

using test::GraphLink;
using test::TestGraph;

struct Chain {
    TestGraph g;
    Chain() {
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
    bool limitsOnMiddle = false;  // attribute bit 0x10
    std::vector<uint16_t> middleCodes;
    std::vector<uint8_t> bitB, bitG, twoBitG, twoBitM, bitH;
    bool levelFlag = false;
};

void Hook(int level, int16_t, int16_t, cardbuilder::NetLevelBlock* b, void* arg) {
    const Tables& t = *static_cast<const Tables*>(arg);
    if (level != 0) return;
    if (t.limitsOnMiddle) b->attrs[1] |= 0x10;
    if (!t.middleCodes.empty()) {
        cardbuilder::NetCodeTable codes;
        for (uint16_t c : t.middleCodes) {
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
    if (!t.bitG.empty() || !t.twoBitG.empty() || !t.twoBitM.empty() || !t.bitH.empty()) b->groupByte = true;
}

RouteSummaryFlags Summary(const Tables& t, bool heavy, uint8_t headerFlags = 0) {
    Chain c;
    cardbuilder::MapHeaderFields header;
    header.flags = headerFlags;
    test::GraphCard card;
    RouteSummaryFlags flags;
    if (!card.Open(test::GraphToCard(c.g, Hook, const_cast<Tables*>(&t), header))) return flags;
    RoadNetworkAccess access(&card.view());
    std::vector<LinkRef> links;
    for (int k = 0; k < 3; ++k) links.push_back(c.g.Ref(k, kDirStartToEnd));
    std::vector<RouteInstruction> records(3);
    EXPECT_EQ(0, InitRouteInstructions(heavy, MetricVehicleProfile(), access, 3, links.data(), records.data(),
                                       &flags));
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
        int feature, restriction, marker, last;
    };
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

TEST(RouteSummaryTest, RoadKindFromTheGroupArrays) {
    struct Case {
        const char* what;
        Tables tables;
        int kind;  // of the middle link
    };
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
        Chain chain;
        test::GraphCard card;
        ASSERT_TRUE(card.Open(test::GraphToCard(chain.g, Hook, const_cast<Tables*>(&c.tables)))) << c.what;
        RoadNetworkAccess access(&card.view());
        int32_t tileNo = -1;
        ASSERT_EQ(0, access.LoadTile(0, 0, 4, &tileNo));
        EXPECT_EQ(c.kind, access.RoadKind(chain.g.Ref(1, kDirStartToEnd).word)) << c.what;
    }
}

}  // namespace
}  // namespace nav
