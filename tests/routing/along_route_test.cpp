// Places by link and the search for places along a route.
#include <gtest/gtest.h>

#include "nav/cardbuilder/layer_writer.h"
#include "nav/cardbuilder/poi_link_writer.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/routing/poi_link_layer.h"
#include "nav/routing/road_network_access.h"
#include "nav/routing/search_frontier.h"
#include "nav/test/graph_card.h"
#include "nav/test/search_driver.h"
#include "side_road.h"

namespace nav {
namespace {

using test::PlaceBlock;
using test::SideRoad;

class AlongRouteTest : public ::testing::Test {
protected:
    // Puts the block in as block 0 of a "places" layer, in a section added after those of the road
    // map. The slot is set once the card is open, because Open numbers the layer slots itself.
    bool OpenWith(std::vector<uint8_t> block) {
        cardbuilder::ContainerWriter c = test::GraphToCard(graph_).BuildContainer();
        cardbuilder::BlockLayerWriter places("places", 0x2000);
        places.SetBlock(0, std::move(block));
        const uint32_t section = c.AddSection(places.Build());
        if (!card_.Open(c)) return false;
        card_.db().layers().slots[143] = static_cast<uint8_t>(section);
        return true;
    }

    test::TestGraph graph_ = SideRoad();
    test::GraphCard card_;
};

TEST_F(AlongRouteTest, PlacesByLinkWithAndWithoutFilter) {
    ASSERT_TRUE(OpenWith(PlaceBlock()));
    PoiLinkLayer layer;
    ASSERT_EQ(layer.Open(&card_.db(), card_.view().tileIndex(), 0), 0);
    ASSERT_EQ(layer.SelectTile(0), 0);
    EXPECT_EQ(layer.CountOnLink(4), 0);
    ASSERT_EQ(layer.CountOnLink(5), 3);
    EXPECT_EQ(layer.GetOnLink(5, 0), 101);
    EXPECT_EQ(layer.GetOnLink(5, 2), 103);
    // Positions run from 0 to the count less one; one past the end gives -1 instead of an error.
    EXPECT_EQ(layer.GetOnLink(5, 3), -1);
    EXPECT_EQ(layer.CountOnLink(3), 0);  // outside the covered links
    const uint16_t filter[1] = {9};
    // Positions count the places that pass the filter, not those stored. With code 9 alone,
    // position 0 of link 5 is place 102, where it was 101 before.
    ASSERT_EQ(layer.SetCategories(1, filter), 0);
    ASSERT_EQ(layer.CountOnLink(5), 1);
    EXPECT_EQ(layer.GetOnLink(5, 0), 102);
    // A count of 0 takes the filter off again, so all three places come back.
    ASSERT_EQ(layer.SetCategories(0, nullptr), 0);
    EXPECT_EQ(layer.CountOnLink(5), 3);
    EXPECT_EQ(layer.SelectTile(0), 0);
    layer.Close();

    PoiLinkLayer missing;
    // The fixture gave a section to layer 0 alone, so 1 and 200 both fail with -105.
    EXPECT_EQ(missing.Open(&card_.db(), card_.view().tileIndex(), 1), -105);
    EXPECT_EQ(missing.Open(&card_.db(), card_.view().tileIndex(), 200), -105);
}

TEST_F(AlongRouteTest, WrittenBlockHasTheLeastWidthsAndReadsBack) {
    // Given out of order: the block goes by link, then place.
    const std::vector<uint8_t> block = cardbuilder::BuildPoiLinkBlock({{0, 5, 103, 7}, {0, 5, 101, 7}, {0, 5, 102, 9}});
    // Numbers are stored low byte first and packed fields from the lowest bit up. 0x24 is 10 01 00
    // in binary, so two bits at a time it reads 0, 1, 2; 0x02 read one bit at a time gives 0, 1,
    // 0.
    const std::vector<uint8_t> expected = {
        3, 0, 0, 0, 101, 0, 0, 0,  // three entries from place 101
        2, 0, 5, 0, 1, 0,          // two codes, link 5 alone
        0x21, 0,                   // w1 1 bit, w2 2 bits
        7, 0, 9, 0,                // the codes
        0x00,                      // link 5 starts at entry 0
        0x24,                      // places 0, 1, 2 from the base
        0x02,                      // code indexes 0, 1, 0
    };
    EXPECT_EQ(block, expected);
    // Without entries there is no block at all, not a header that counts zero.
    EXPECT_TRUE(cardbuilder::BuildPoiLinkBlock({}).empty());

    ASSERT_TRUE(OpenWith(block));
    PoiLinkLayer layer;
    ASSERT_EQ(layer.Open(&card_.db(), card_.view().tileIndex(), 0), 0);
    ASSERT_EQ(layer.SelectTile(0), 0);
    ASSERT_EQ(layer.CountOnLink(5), 3);
    EXPECT_EQ(layer.GetOnLink(5, 1), 102);
    const uint16_t filter[1] = {9};
    ASSERT_EQ(layer.SetCategories(1, filter), 0);
    ASSERT_EQ(layer.CountOnLink(5), 1);
    EXPECT_EQ(layer.GetOnLink(5, 0), 102);
}

// Sorted by link, place 47 on link 2 comes before 40 and 41 on link 5, so the first entry does not
// hold the lowest place number.
TEST_F(AlongRouteTest, WrittenBlockCoversTheLinksBetween) {
    // Links 2 and 5 carry places, 3 and 4 none.
    ASSERT_TRUE(OpenWith(cardbuilder::BuildPoiLinkBlock({{0, 5, 40, 3}, {0, 2, 47, 8}, {0, 5, 41, 8}})));
    PoiLinkLayer layer;
    ASSERT_EQ(layer.Open(&card_.db(), card_.view().tileIndex(), 0), 0);
    ASSERT_EQ(layer.SelectTile(0), 0);
    // Links 1 and 6 lie just outside the covered range 2 to 5, while 3 and 4 lie inside it with
    // nothing on them. Both kinds must count 0.
    const std::vector<std::pair<uint32_t, std::vector<int32_t>>> cases = {
        {1, {}}, {2, {47}}, {3, {}}, {4, {}}, {5, {40, 41}}, {6, {}}};
    for (const auto& [link, places] : cases) {
        std::vector<int32_t> got;
        for (int i = 0; i < layer.CountOnLink(link); ++i) got.push_back(layer.GetOnLink(link, i));
        EXPECT_EQ(got, places) << "link " << link;
    }
}

TEST_F(AlongRouteTest, DamagedBlockIsRefused) {
    ASSERT_TRUE(OpenWith(PlaceBlock(60000)));  // more entries than the block holds
    PoiLinkLayer layer;
    ASSERT_EQ(layer.Open(&card_.db(), card_.view().tileIndex(), 0), 0);
    // Open succeeds and the damage shows when the tile is selected. After the refusal the links
    // count 0 places, so nothing is read from the bad block.
    EXPECT_EQ(layer.SelectTile(0), -1);
    EXPECT_EQ(layer.CountOnLink(5), 0);
}

TEST_F(AlongRouteTest, FindsPlacesOffTheRouteByRoadDistance) {
    ASSERT_TRUE(OpenWith(PlaceBlock()));
    PoiLinkLayer layer;
    ASSERT_EQ(layer.Open(&card_.db(), card_.view().tileIndex(), 0), 0);
    RoadNetworkAccess access(&card_.view());
    auto tables = BuildRouteCostTables(nullptr);
    for (uint32_t limit : {1000u, 40u}) {
        SCOPED_TRACE(limit);
        SearchFrontier f;
        ASSERT_EQ(f.OpenAlongRoute(&access, &layer, limit, kHeapCapacity, nullptr, nullptr), 0);
        SearchParams p;
        test::FillParamsFromTable(&p, *tables, 0);
        // The route's own links 0 to 3 are the start links, each in direction 0x8000 and with its
        // own start value.
        for (int i = 0; i < 4; ++i) {
            p.startLinks.push_back(graph_.Ref(i, 0x8000));
            p.startValues.push_back(100);
        }
        ASSERT_EQ(f.StartAlongRoute(&p), 0);
        LinkRef l;
        uint32_t g = 0, d = 0;
        bool found = false;
        int rc = 0, foundCount = 0;
        uint32_t foundAt = 0;
        // The bound of 100 steps keeps a search that does not end from hanging the test. There is
        // no target here, so running out of links with kRouteNoRoute is the normal end.
        for (int i = 0; i < 100 && rc == 0; ++i) {
            rc = f.StepAlongRoute(&l, &g, &d, &found);
            if (rc == 0 && found) {
                // The first find is the one measured; the later one, on the way back from the dead
                // end, has a larger value.
                if (foundCount++ == 0) foundAt = g;
                EXPECT_EQ(l.index(), 5);
            }
        }
        EXPECT_EQ(rc, kRouteNoRoute);
        if (limit == 1000) {
            // First on the way out (along the route to node 2, then off it),
            // again after turning at the dead end.
            EXPECT_EQ(foundCount, 2);
            EXPECT_EQ(foundAt, 200u + 40u + 30u);
        } else {
            EXPECT_EQ(foundCount, 0);  // link 5 lies beyond 40 m off the route
        }
    }
}

}  // namespace
}  // namespace nav
