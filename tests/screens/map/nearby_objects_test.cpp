// The nearby search over in-memory point readers: radius by scale, the
// edge of the radius, the five nearest, ties, duplicates, hidden
// placements and the POI tile offset.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "nav/screens/map/browse/nearby_objects.h"
#include "nearby_fakes.h"

namespace nav {
namespace {

TEST(NearbyRadiusTest, ByScale) {
    struct Case {
        uint32_t scale;
        double radius;
    };
    for (const Case c : {Case{1, 25.0}, Case{4999, 25.0}, Case{5000, 50.0}, Case{9999, 50.0},
                         Case{10000, 100.0}, Case{5000000, 100.0}})
        EXPECT_EQ(NearbyRadius(c.scale), c.radius) << c.scale;
}

TEST(NearbySearchTest, WithoutReadersNothingIsFound) {
    NearbySearch search(nullptr, nullptr);
    EXPECT_EQ(search.Find(Tapped(), kRoad, 10000), 0);
}

TEST(NearbySearchTest, AnObjectOnTheRadiusIsListedAMillimetreBeyondIsNot) {
    // 25 m at scale 4999; 25.001 m (one unit more) is outside.
    FakeFeatures f;
    FakePoint on = East(0, 1);
    on.x = 1000 + 25 * 1024;
    FakePoint beyond = North(0, 2);
    beyond.y = 1000 + 25 * 1024 + 1;
    f.items = {{5, {on, beyond}}};
    NearbySearch search(&f, nullptr, &Units1024);
    ASSERT_EQ(search.Find(Tapped(), kRoad, 4999), 1);
    EXPECT_EQ(search.at(0).distance, 25.0);
    EXPECT_EQ(search.at(0).nameRef, 1);
    // At 5000 the radius is 50 m and both are in.
    EXPECT_EQ(search.Find(Tapped(), kRoad, 5000), 2);
}

TEST(NearbySearchTest, SixObjectsGiveTheFiveNearestInOrder) {
    FakeFeatures f;
    // Found in a shuffled order, over two items.
    f.items = {{3, {East(30, 3), East(60, 6), East(10, 1)}}, {7, {North(50, 5), North(20, 2), North(40, 4)}}};
    NearbySearch search(&f, nullptr, &Units256);
    ASSERT_EQ(search.Find(Tapped(), kRoad, 10000), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(search.at(i).nameRef, i + 1) << i;
        EXPECT_DOUBLE_EQ(search.at(i).distance, 10.0 * (i + 1)) << i;
        EXPECT_EQ(search.at(i).tileX, 2);
        EXPECT_EQ(search.at(i).tileY, 3);
        EXPECT_EQ(search.at(i).isPoi, 0);
    }
    // Record numbers follow the tile's first record and the point order.
    EXPECT_EQ(search.at(0).record, 102);
    EXPECT_EQ(search.at(0).entry, 1020);
    EXPECT_EQ(search.at(1).record, 104);
}

TEST(NearbySearchTest, KeyZeroHiddenClassAndDuplicatesAreLeftOut) {
    FakeFeatures f;
    FakePoint twoNames = East(10, 1);
    twoNames.placements = {{3, 9}, {0, 1}, {0, 1}, {2, 8}};  // hidden, shown, same again, shown
    f.items = {{0, {East(5, 77)}}, {4, {twoNames}}};
    NearbySearch search(&f, nullptr, &Units256);
    ASSERT_EQ(search.Find(Tapped(), kRoad, 10000), 2);
    EXPECT_EQ(search.at(0).nameRef, 1);
    EXPECT_EQ(search.at(0).entry, 1011);  // record 101, its second placement
    EXPECT_EQ(search.at(1).nameRef, 8);
}

TEST(NearbySearchTest, AFeatureAndAPoiAtTheSameDistanceListTheFeatureFirst) {
    FakeFeatures f;
    f.items = {{4, {East(20, 1)}}};
    FakePois p;
    p.entries = {North(20, 1), North(10, 2)};
    NearbySearch search(&f, &p, &Units256);
    ASSERT_EQ(search.Find(Tapped(), kRoad, 10000), 3);
    EXPECT_EQ(search.at(0).isPoi, 1);
    EXPECT_EQ(search.at(0).record, 501);
    EXPECT_EQ(search.at(0).entry, -1);
    EXPECT_EQ(search.at(1).isPoi, 0);  // the tie: found first
    EXPECT_EQ(search.at(2).isPoi, 1);
    EXPECT_EQ(search.at(2).record, 500);
}

TEST(NearbySearchTest, PoisAreReadThroughTheTileOffset) {
    FakePois p;
    p.offsetX = 1;
    p.offsetY = -2;
    p.column = 1;  // 2 - 1
    p.row = 5;     // 3 + 2
    p.entries = {East(15, 4)};
    NearbySearch search(nullptr, &p, &Units256);
    ASSERT_EQ(search.Find(Tapped(), kRoad, 10000), 1);
    ASSERT_EQ(p.loadsAt.size(), 1u);
    EXPECT_EQ(p.loadsAt[0], std::make_pair(1, 5));
    // Measured in the main map's tile, and listed with it.
    EXPECT_DOUBLE_EQ(search.at(0).distance, 15.0);
    EXPECT_EQ(search.at(0).tileX, 2);
    EXPECT_EQ(search.at(0).nameRef, 4);
    // No first POI, or none in the tile: nothing.
    p.first = -1;
    EXPECT_EQ(search.Find(Tapped(), kRoad, 10000), 0);
}

TEST(NearbySearchTest, ATileOutsideTheSetAfterTheOffsetGivesNoPois) {
    FakePois p;
    p.offsetX = -40000;  // 2 + 40000 does not fit a tile column
    p.entries = {East(15, 4)};
    NearbySearch search(nullptr, &p, &Units256);
    EXPECT_EQ(search.Find(Tapped(), kRoad, 10000), 0);
    EXPECT_TRUE(p.loadsAt.empty());
}

TEST(NearbySearchTest, TheRadiusShrinksOnceFiveAreHeld) {
    // Five at 10 to 50 m, then one at 60 m and one at 45 m: only the
    // nearer one displaces the last.
    FakeFeatures f;
    f.items = {{4, {East(10, 1), East(20, 2), East(30, 3), East(40, 4), East(50, 5), North(60, 6),
                    North(45, 7)}}};
    NearbySearch search(&f, nullptr, &Units256);
    ASSERT_EQ(search.Find(Tapped(), kRoad, 10000), 5);
    EXPECT_EQ(search.at(3).nameRef, 4);
    EXPECT_EQ(search.at(4).nameRef, 7);
}

TEST(NearbyAddTest, OrderedInsertionAndTheFullList) {
    NearbySearch search(nullptr, nullptr);
    auto cand = [](double d, int32_t ref) {
        NearbyCandidate c;
        c.distance = d;
        c.nameRef = ref;
        c.pointX = static_cast<int16_t>(ref);
        return c;
    };
    for (int ref : {5, 1, 3, 2, 4}) search.Add(cand(ref * 10.0, ref));
    ASSERT_EQ(search.count(), 5);
    search.Add(cand(50.0, 9));  // equal to the last: dropped
    EXPECT_EQ(search.at(4).nameRef, 5);
    search.Add(cand(25.0, 6));
    EXPECT_EQ(search.count(), 5);
    EXPECT_EQ(search.at(2).nameRef, 6);
    EXPECT_EQ(search.at(4).nameRef, 4);  // 50 fell off
    search.Add(cand(5.0, 6));            // a duplicate of one held
    EXPECT_EQ(search.at(0).nameRef, 1);
}

}  // namespace
}  // namespace nav
