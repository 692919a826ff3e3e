// The nearby search over in-memory point readers: radius by scale, the
// edge of the radius, the five nearest, ties, duplicates, hidden
// placements and the POI tile offset.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "nav/screens/map/browse/nearby_objects.h"

namespace nav {
namespace {

// Map units of a power-of-two fraction of a metre, so distances are exact
// in doubles: 1/1024 m (one unit is about a millimetre) for the edge of the
// radius, 1/256 m elsewhere (60 m still fit a tile's 16-bit points).
void Units1024(MapPoint, double m[4]) {
    m[0] = m[3] = 1.0 / 1024.0;
    m[1] = m[2] = 0;
}
void Units256(MapPoint, double m[4]) {
    m[0] = m[3] = 1.0 / 256.0;
    m[1] = m[2] = 0;
}
constexpr double kUnitsPerMetre = 256.0;

struct FakePoint {
    int32_t x = 0, y = 0;
    // Per placement: class and name reference.
    std::vector<std::pair<uint8_t, int32_t>> placements = {{0, 0}};
};

// One tile (column 2, row 3) of items; each item a run of points.
class FakeFeatures final : public NearbyFeatureReader {
public:
    struct Item {
        uint16_t key;
        std::vector<FakePoint> points;
    };
    std::vector<Item> items;
    int16_t column = 2, row = 3;
    uint32_t firstRecord = 100;
    int loads = 0;

    int LoadTileAt(int16_t c, int16_t r) override {
        ++loads;
        return c == column && r == row ? 0 : -1;
    }
    uint16_t ItemCount() override { return static_cast<uint16_t>(items.size()); }
    uint16_t ItemKey(uint16_t i) override { return items[i].key; }
    uint16_t FindItem(uint16_t key) override {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].key == key) return static_cast<uint16_t>(i);
        return 0xFFFF;
    }
    uint32_t ItemFirstPoint(uint16_t item) override {
        uint32_t n = 0;
        for (uint16_t i = 0; i < item; ++i) n += static_cast<uint32_t>(items[i].points.size());
        return n;
    }
    uint32_t PointCount() override { return ItemFirstPoint(static_cast<uint16_t>(items.size())); }
    uint32_t FirstRecord() override { return firstRecord; }
    int GetItemPoint(uint16_t item, uint32_t j, int32_t* x, int32_t* y) override {
        if (item >= items.size() || j >= items[item].points.size()) return -1;
        *x = items[item].points[j].x;
        *y = items[item].points[j].y;
        return 0;
    }
    const FakePoint* Record(int32_t record) {
        int32_t r = record - static_cast<int32_t>(firstRecord);
        for (const Item& it : items) {
            if (r < static_cast<int32_t>(it.points.size())) return r >= 0 ? &it.points[static_cast<size_t>(r)] : nullptr;
            r -= static_cast<int32_t>(it.points.size());
        }
        return nullptr;
    }
    int32_t GetPlacementCount(int32_t record) override {
        const FakePoint* p = Record(record);
        return p ? static_cast<int32_t>(p->placements.size()) : -1;
    }
    int GetPlacements(int32_t record, int32_t* out) override {
        const FakePoint* p = Record(record);
        if (!p || p->placements.empty()) return -1;
        for (size_t k = 0; k < p->placements.size(); ++k)
            out[k] = record * 10 + static_cast<int32_t>(k);
        return 0;
    }
    uint8_t GetPlacementTag(int32_t record, int32_t n) override {
        const FakePoint* p = Record(record);
        return p && n < static_cast<int32_t>(p->placements.size()) ? p->placements[static_cast<size_t>(n)].first : 255;
    }
    int32_t GetPlacementRef(int32_t record, int32_t n) override {
        return Record(record)->placements[static_cast<size_t>(n)].second;
    }
};

class FakePois final : public NearbyPoiReader {
public:
    int32_t offsetX = 0, offsetY = 0;
    int16_t column = 2, row = 3;  // in the set's numbering
    int32_t first = 500;
    std::vector<FakePoint> entries;
    std::vector<std::pair<int, int>> loadsAt;

    void GetTileOffset(int32_t* x, int32_t* y) override {
        *x = offsetX;
        *y = offsetY;
    }
    int LoadTileAt(int16_t c, int16_t r) override {
        loadsAt.emplace_back(c, r);
        return c == column && r == row ? 0 : -1;
    }
    uint16_t EntryCount() override { return static_cast<uint16_t>(entries.size()); }
    int32_t FirstPoi() override { return first; }
    int GetEntry(uint16_t i, int32_t* x, int32_t* y) override {
        if (i >= entries.size()) return -1;
        *x = entries[i].x;
        *y = entries[i].y;
        return 0;
    }
    int32_t GetNameOffset(int32_t poi) override { return entries[static_cast<size_t>(poi - first)].placements[0].second; }
};

constexpr LinkRef kRoad{2, 3, 0x8001};
// The tapped point: the tile's point (1000, 1000).
MapPoint Tapped() { return MapPoint{2 * 4000 + 1000, 3 * 4000 + 1000}; }

FakePoint East(double metres, int32_t ref = 0, uint8_t cls = 0) {
    FakePoint p;
    p.x = 1000 + static_cast<int32_t>(metres * kUnitsPerMetre);
    p.y = 1000;
    p.placements = {{cls, ref}};
    return p;
}

FakePoint North(double metres, int32_t ref = 0) {
    FakePoint p;
    p.x = 1000;
    p.y = 1000 + static_cast<int32_t>(metres * kUnitsPerMetre);
    p.placements = {{0, ref}};
    return p;
}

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
