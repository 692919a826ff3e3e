// The nearby search's shared pieces: the ordered list's insertion rules,
// distance labels, the done-tiles set over negative tile numbers, tile
// classification, the ring walk's order and its stop at the range's west
// and south edges, and the feature and POI tile scans on the nearby card.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nav/mapdb/geodesy.h"
#include "nav/search/code_page.h"
#include "nav/search/workers/nearby_walk.h"
#include "nav/test/nearby_card.h"

namespace nav::search::nearby_walk_test {
namespace {

NearbyRow Row(int32_t id, double distance, int32_t nameRef = 0, int16_t cell = 0) {
    NearbyRow r;
    r.id = id;
    r.item = id;
    r.nameRef = nameRef;
    r.cellX = cell;
    r.distance = distance;
    return r;
}

std::vector<int32_t> Ids(const std::vector<NearbyRow>& rows) {
    std::vector<int32_t> out;
    for (const NearbyRow& r : rows) out.push_back(r.id);
    return out;
}

// Each insertion as (id, distance, nameRef, cell); ids of the list after.
struct InsertCase {
    const char* what;
    int capacity;
    NearbyInsertRules rules;
    std::vector<NearbyRow> inserts;
    std::vector<int32_t> expected;
};

TEST(NearbyInsert, OrderCapacityAndDuplicates) {
    const NearbyInsertRules plain{false, true};
    const NearbyInsertRules noDuplicates{false, false};
    const NearbyInsertRules laterPage{true, false};
    const InsertCase cases[] = {
        {"ascending distance", 10, plain, {Row(1, 30, 1), Row(2, 10, 2), Row(3, 20, 3)}, {2, 3, 1}},
        {"equal distances keep their arrival order", 10, plain, {Row(1, 5, 1), Row(2, 5, 2), Row(3, 5, 3)},
         {1, 2, 3}},
        {"an equal distance never displaces a row of a full list", 2, plain,
         {Row(1, 5, 1), Row(2, 5, 2), Row(3, 5, 3)}, {1, 2}},
        {"a farther row stays out of a full list", 2, plain, {Row(1, 5, 1), Row(2, 6, 2), Row(3, 7, 3)}, {1, 2}},
        {"a nearer row enters a full list, the last drops", 2, plain, {Row(1, 5, 1), Row(2, 6, 2), Row(3, 1, 3)},
         {3, 1}},
        {"same reference and cell: a duplicate", 10, plain, {Row(1, 5, 7), Row(2, 5, 7)}, {1}},
        {"same reference at another cell: no duplicate", 10, plain, {Row(1, 5, 7), Row(2, 5, 7, 9)}, {1, 2}},
        {"without the duplicate test both stay", 10, noDuplicates, {Row(1, 5, 7), Row(2, 5, 7)}, {1, 2}},
        {"a later page leaves out a listed row", 10, laterPage, {Row(1, 5, 1), Row(1, 4, 2), Row(2, 5, 3)}, {1, 2}},
        {"no capacity takes nothing", 0, plain, {Row(1, 5, 1)}, {}},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<NearbyRow> rows;
        for (const NearbyRow& r : c.inserts) {
            const int n = InsertNearbyRow(&rows, r, c.capacity, c.rules);
            EXPECT_EQ(n, static_cast<int>(rows.size()));
        }
        EXPECT_EQ(Ids(rows), c.expected);
    }
}

TEST(NearbyInsert, FullListOf210RefusesFartherAndEqualPoints) {
    std::vector<NearbyRow> rows;
    for (int k = 0; k < 210; ++k) InsertNearbyRow(&rows, Row(k, 100.0 + k, k), 210, {});
    ASSERT_EQ(rows.size(), 210u);
    EXPECT_EQ(InsertNearbyRow(&rows, Row(1000, 309.0, 1000), 210, {}), 210);  // as far as the last
    EXPECT_EQ(InsertNearbyRow(&rows, Row(1001, 400.0, 1001), 210, {}), 210);
    EXPECT_EQ(rows.back().id, 209);
    EXPECT_EQ(InsertNearbyRow(&rows, Row(1002, 100.0, 1002), 210, {}), 210);  // equal to the first
    EXPECT_EQ(rows[0].id, 0);
    EXPECT_EQ(rows[1].id, 1002);
    EXPECT_EQ(rows.back().id, 208);
}

TEST(NearbyInsert, PoiNameListedOnceAtItsNearestPoint) {
    struct Case {
        const char* what;
        std::vector<NearbyRow> inserts;  // nameRef: the name offset
        std::vector<int32_t> expected;
    };
    const int32_t a = PoiNameKey(5, 3), b = PoiNameKey(6, 3);
    const Case cases[] = {
        {"a farther point of a listed name stays out", {Row(1, 10, a), Row(2, 20, a)}, {1}},
        {"an equally near one too", {Row(1, 10, a), Row(2, 10, a)}, {1}},
        // The walk meets the centre tile first: a far point there comes
        // before a nearer one of the same name in the next ring.
        {"a nearer point replaces a farther one met before", {Row(1, 30, a), Row(3, 15, b), Row(2, 10, a)}, {2, 3}},
        {"a nearer point replaces the farther one", {Row(1, 30, a), Row(2, 10, a)}, {2}},
        // An empty name at the offset where the next name begins.
        {"a name and an empty name at one offset", {Row(1, 10, PoiNameKey(5, 0)), Row(2, 20, a)}, {1, 2}},
        {"points without a name are all listed", {Row(1, 10, PoiNameKey(5, 0)), Row(2, 20, PoiNameKey(5, 0))}, {1, 2}},
        {"other names stay", {Row(1, 30, a), Row(2, 10, b)}, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<NearbyRow> rows;
        for (const NearbyRow& r : c.inserts) InsertPoiNearbyRow(&rows, r, 10);
        EXPECT_EQ(Ids(rows), c.expected);
    }
}

TEST(NearbyLabel, KilometresAndMiles) {
    const std::pair<double, const char*> km[] = {
        {0, "[0.0km]"}, {400, "[0.4km]"}, {999, "[1.0km]"}, {1000, "[ 1km ]"}, {1990, "[ 1km ]"}, {12345, "[ 12km ]"}};
    for (const auto& [metres, label] : km) EXPECT_EQ(FormatDistanceLabel(metres, false), label) << metres;
    const std::pair<double, const char*> miles[] = {
        {0, "[0.0mile]"},
        {800, "[0.5mile]"},
        // 1609.9 m is cut to 1609 m first: below one mile of 1609.3 m.
        {1609.9, "[1.0mile]"},
        {1610, "[ 1mile ]"},
        {3218.6, "[ 1mile ]"},
        {3219, "[ 2mile ]"}};
    for (const auto& [metres, label] : miles) EXPECT_EQ(FormatDistanceLabel(metres, true), label) << metres;
    EXPECT_DOUBLE_EQ(NearbyRadiusMetres(10, true), 16093.0);
    EXPECT_DOUBLE_EQ(NearbyRadiusMetres(10, false), 10000.0);
}

TEST(NearbyTilesDone, NegativeTilesHaveKeysOfTheirOwn) {
    NearbyTilesDone done;
    const NearbyTileRange range{-3, -2, 2, 1};
    ASSERT_TRUE(done.SetRange(range));
    // One bit per tile of the range, not 65536 per column.
    EXPECT_LE(done.ByteCount(), 4u);
    for (int32_t x = range.xmin; x <= range.xmax; ++x) {
        for (int32_t y = range.ymin; y <= range.ymax; ++y) {
            done.ClearAll();
            done.Set(x, y);
            for (int32_t u = range.xmin - 1; u <= range.xmax + 1; ++u) {
                for (int32_t v = range.ymin - 1; v <= range.ymax + 1; ++v) {
                    EXPECT_EQ(done.Test(u, v), u == x && v == y) << "set " << x << "," << y << " test " << u << "," << v;
                }
            }
        }
    }
    // Outside the range nothing is kept.
    done.ClearAll();
    done.Set(-4, 0);
    done.Set(0, 2);
    for (int32_t u = range.xmin; u <= range.xmax; ++u) {
        for (int32_t v = range.ymin; v <= range.ymax; ++v) EXPECT_FALSE(done.Test(u, v));
    }
}

// A frame whose metres per unit are 1 in both directions.
NearbyFrame UnitFrame(MapPoint centre) {
    NearbyFrame f;
    f.centre = centre;
    f.kx = 1;
    f.ky = 1;
    return f;
}

TEST(NearbyWalk, ClassifiesTilesByTheirNearestPointAndCorners) {
    const NearbyFrame f = UnitFrame({2000, 2000});
    struct Case {
        int32_t x, y;
        double inner, outer;
        int expected;
    };
    const Case cases[] = {
        {0, 0, 0, 100, 1},  // holds the centre
        {3, 0, 0, 5000, -1},
        // The radius crosses the west side of tile (1, 0) between its
        // corners: the side's point (4000, 2000) is 2000 away, every corner
        // 2827 or more.
        {1, 0, 0, 2000, 1},
        {1, 0, 0, std::nextafter(2000.0, 0.0), -1},
        {0, 0, 10000, 20000, 0},  // wholly searched already
        {0, 0, 2828, 20000, 1},   // some corners beyond the inner radius
        {1, 1, 0, 2828, -1},      // nearest point: corner (4000, 4000) at 2828.4
        {1, 1, 0, 2829, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyTile(f, c.x, c.y, {c.inner, c.outer}), c.expected) << c.x << "," << c.y << " " << c.outer;
    }
}

// The tiles a walk scans, in order.
std::vector<std::pair<int32_t, int32_t>> Walked(CentreTile centre, const NearbyTileRange& range, double outer) {
    const NearbyFrame f = UnitFrame(NearbyFrame::CellPoint(centre.x, centre.y, 2000, 2000));
    std::vector<std::pair<int32_t, int32_t>> seen;
    const NearbyAnnulus annulus{0, outer};
    SpiralScan(f, centre, range, annulus, [&](int32_t x, int32_t y) {
        seen.emplace_back(x, y);
        return 0;
    });
    return seen;
}

TEST(NearbyWalk, RingsGoRoundFromTheSouthWestCorner) {
    const auto seen = Walked({5, 5, 0}, {0, 0, 20, 20}, 6500);
    const std::vector<std::pair<int32_t, int32_t>> first9 = {{5, 5}, {4, 4}, {5, 4}, {6, 4}, {6, 5},
                                                             {6, 6}, {5, 6}, {4, 6}, {4, 5}};
    ASSERT_GE(seen.size(), first9.size());
    EXPECT_EQ(std::vector(seen.begin(), seen.begin() + 9), first9);
    // Some tiles of ring 2 touch the radius of 6500 (nearest corners at
    // 6325); ring 3 does not (10000), and the walk ends there.
    std::set<std::pair<int32_t, int32_t>> unique(seen.begin(), seen.end());
    EXPECT_EQ(unique.size(), seen.size());
    for (const auto& [x, y] : seen) EXPECT_LE(std::max(std::abs(x - 5), std::abs(y - 5)), 2);
    EXPECT_GT(seen.size(), 9u);
}

TEST(NearbyWalk, WalksOnUntilTheRingEnclosesTheRange) {
    const NearbyTileRange range{0, 0, 9, 9};
    struct Case {
        const char* what;
        CentreTile centre;
        int32_t rings;  // the last ring walked
    };
    const Case cases[] = {
        // Near the west or south edge the rings leave the range on that side
        // but still reach the tiles east and north.
        {"west edge", {0, 5, 0}, 9},
        {"south edge", {5, 0, 0}, 9},
        {"south-west corner", {0, 0, 0}, 9},
        {"middle", {5, 5, 0}, 5},
        {"outside to the east", {15, 5, 0}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto seen = Walked(c.centre, range, 1e9);
        const size_t side = 2 * static_cast<size_t>(c.rings) + 1;
        EXPECT_EQ(seen.size(), side * side);
        std::set<std::pair<int32_t, int32_t>> inRange;
        for (const auto& [x, y] : seen) {
            if (x >= range.xmin && x <= range.xmax && y >= range.ymin && y <= range.ymax) inRange.emplace(x, y);
        }
        EXPECT_EQ(inRange.size(), 100u);
    }
    // A radius that no ring reaches beyond the first ends the walk there.
    EXPECT_EQ(Walked({0, 5, 0}, range, 3000).size(), 9u);
}

TEST(NearbyWalk, ResumableWalkSkipsDoneTiles) {
    const CentreTile centre{0, 0, 0};
    const NearbyFrame f = UnitFrame(NearbyFrame::CellPoint(0, 0, 2000, 2000));
    const NearbyTileRange range{-3, -3, 3, 3};
    NearbyTilesDone done;
    ASSERT_TRUE(done.SetRange(range));
    std::vector<std::pair<int32_t, int32_t>> seen;
    // Tile (1, 0) always has points beyond the radius: it never becomes done.
    auto scan = [&](int32_t x, int32_t y) {
        seen.emplace_back(x, y);
        return x == 1 && y == 0 ? 1 : 0;
    };
    NearbyAnnulus annulus{0, 3000};
    SpiralScanResumable(f, centre, range, annulus, &done, scan);
    EXPECT_EQ(seen.size(), 9u);
    EXPECT_TRUE(done.Test(0, 0));
    EXPECT_TRUE(done.Test(-1, -1));
    EXPECT_FALSE(done.Test(1, 0));
    seen.clear();
    annulus = {3000, 7000};
    SpiralScanResumable(f, centre, range, annulus, &done, scan);
    // Only (1, 0) of the inner nine again, then ring 2.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], std::make_pair(1, 0));
    for (size_t k = 1; k < seen.size(); ++k) {
        EXPECT_EQ(std::max(std::abs(seen[k].first), std::abs(seen[k].second)), 2) << k;
    }
}

class NearbyScanTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(card_.Open(), 0); }

    FeatureTileScan Scan(int capacity, NearbyNameFilter* filter = nullptr) {
        FeatureTileScan s;
        s.tiles = &card_.tiles;
        s.features = &card_.features;
        s.categories = &card_.categories;
        s.names = &card_.names;
        s.categoryKeys = &keys_;
        s.nameFilter = filter;
        s.capacity = capacity;
        return s;
    }
    std::vector<std::u16string> Names(const std::vector<NearbyRow>& rows) {
        std::vector<std::u16string> out;
        for (const NearbyRow& r : rows) out.push_back(card_.points()[static_cast<size_t>(r.item)].name);
        return out;
    }
    double DistanceOf(std::u16string_view name) {
        const auto& p = card_.points()[card_.EntriesNamed(name).front()];
        const MapPoint m = NearbyFrame::CellPoint(p.tileX, p.tileY, p.cellX, p.cellY);
        return frame_.Distance(m.x, m.y);
    }

    test::NearbyCard card_;
    std::vector<uint16_t> keys_;
    NearbyFrame frame_ = NearbyFrame::At(test::kNearbyCentre);
};

TEST_F(NearbyScanTest, PointExactlyAtTheOuterRadiusIsListed) {
    keys_ = NearbyCategoryKeys(card_.categories, test::kNearbyFood);
    const double adler = DistanceOf(u"ADLER");
    // Independent of the walk's own arithmetic: metres per unit at the centre.
    double m[4];
    MapToGrid(test::kNearbyCentre, m);
    EXPECT_NEAR(adler, 100 * m[0], 1e-9);
    std::vector<NearbyRow> rows;
    NearbyAnnulus annulus{0, adler};
    EXPECT_EQ(ScanFeatureTile(Scan(210), frame_, 0, 0, &annulus, &rows), 1);
    EXPECT_EQ(Names(rows), std::vector<std::u16string>{u"ADLER"});
    EXPECT_DOUBLE_EQ(rows[0].distance, adler);
    rows.clear();
    annulus = {adler, adler};
    ScanFeatureTile(Scan(210), frame_, 0, 0, &annulus, &rows);
    EXPECT_EQ(Names(rows), std::vector<std::u16string>{u"ADLER"});
    rows.clear();
    annulus = {0, std::nextafter(adler, 0.0)};
    ScanFeatureTile(Scan(210), frame_, 0, 0, &annulus, &rows);
    EXPECT_TRUE(rows.empty());
}

TEST_F(NearbyScanTest, SameNameAtOneCellThroughTwoCategories) {
    keys_ = NearbyCategoryKeys(card_.categories, test::kNearbyFood);
    keys_.push_back(card_.categories.FindKey(test::kNearbyHotels));
    const auto count = [](const std::vector<std::u16string>& names, std::u16string_view n) {
        return std::count(names.begin(), names.end(), n);
    };
    std::vector<NearbyRow> rows;
    NearbyAnnulus annulus{0, 1000};
    ScanFeatureTile(Scan(210), frame_, 0, 0, &annulus, &rows);
    EXPECT_EQ(count(Names(rows), u"KRONE"), 1);
    EXPECT_EQ(count(Names(rows), u"POST HOTEL"), 1);
    // Through the name filter (an empty text passes every name) both stay.
    NearbyNameFilter filter;
    ASSERT_TRUE(filter.Prepare(card_.names));
    rows.clear();
    annulus = {0, 1000};
    ScanFeatureTile(Scan(210, &filter), frame_, 0, 0, &annulus, &rows);
    EXPECT_EQ(count(Names(rows), u"KRONE"), 2);
}

TEST_F(NearbyScanTest, FullListNarrowsTheOuterRadius) {
    std::vector<NearbyRow> rows;
    NearbyAnnulus annulus{0, 1e6};
    ScanFeatureTile(Scan(3), frame_, 0, 0, &annulus, &rows);
    // Without a category set A leaves out item 0 (ZOLL, the nearest).
    EXPECT_EQ(Names(rows), (std::vector<std::u16string>{u"ADLER", u"CAFE 277", u"BAEREN"}));
    EXPECT_DOUBLE_EQ(annulus.outer, rows.back().distance);
}

TEST_F(NearbyScanTest, NameFilterMarksRegionsOnce) {
    NearbyNameFilter filter;
    ASSERT_TRUE(filter.Prepare(card_.names));
    filter.SetText({CodedChar{u'K'}, CodedChar{u'R'}});
    const uint32_t krone = card_.EntriesNamed(u"KRONE").front();
    const uint32_t adler = card_.EntriesNamed(u"ADLER").front();
    EXPECT_EQ(filter.RegionOf(krone), krone < card_.regionSplit() ? 0 : 1);
    EXPECT_TRUE(filter.Passes(krone, card_.names, card_.features, card_.categories, 0xFFFF));
    EXPECT_FALSE(filter.Passes(adler, card_.names, card_.features, card_.categories, 0xFFFF));
    EXPECT_TRUE(filter.regionsLoaded().Test(static_cast<uint32_t>(filter.RegionOf(krone))));
    EXPECT_EQ(filter.RegionOf(static_cast<uint32_t>(card_.points().size())), -1);
}

TEST_F(NearbyScanTest, PoiTileListsEachNameOnceAtItsNearest) {
    int32_t offsetX = 0, offsetY = 0;
    card_.db().GetExtraFileOffset(0, &offsetX, &offsetY);
    EXPECT_EQ(offsetX, -2);
    std::vector<NearbyRow> rows;
    NearbyAnnulus annulus{0, 1e6};
    for (int32_t x : {0, 1}) {
        ScanPoiTile(card_.poiTiles, card_.poiFile, offsetX, offsetY, frame_, x, 0, 210, &annulus, &rows);
    }
    std::vector<int32_t> records;
    for (const NearbyRow& r : rows) records.push_back(r.item);
    // ALPHA: record 1 (200 units) of 0 (600) and 3 (2100); then BETA (400)
    // and GAMMA (2500).
    EXPECT_EQ(records, (std::vector<int32_t>{1, 2, 4}));
}

TEST(NearbyPoiScan, UnnamedPointHidesNoName) {
    test::NearbyCard card(true);
    ASSERT_EQ(card.Open(), 0);
    int32_t offsetX = 0, offsetY = 0;
    card.db().GetExtraFileOffset(0, &offsetX, &offsetY);
    uint32_t unnamed = 0, beta = 0;
    ASSERT_EQ(card.poiFile.GetNameOffset(2, &unnamed), 1);
    ASSERT_EQ(card.poiFile.GetNameOffset(3, &beta), 1);
    EXPECT_EQ(unnamed, beta);  // the layout the test is about
    const NearbyFrame frame = NearbyFrame::At(test::kNearbyCentre);
    std::vector<NearbyRow> rows;
    NearbyAnnulus annulus{0, 1e6};
    for (int32_t x : {0, 1}) {
        ScanPoiTile(card.poiTiles, card.poiFile, offsetX, offsetY, frame, x, 0, 210, &annulus, &rows);
    }
    std::vector<int32_t> records;
    for (const NearbyRow& r : rows) records.push_back(r.item);
    // The unnamed point (100 units) comes first; BETA (record 3) stays.
    EXPECT_EQ(records, (std::vector<int32_t>{2, 1, 3, 5}));
}

}  // namespace
}  // namespace nav::search::nearby_walk_test
