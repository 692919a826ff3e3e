// The browse map's nearby readers over a small card with points of feature
// type 0 and a POI set (POI-index form) as extra file 0: what a tap finds
// around a point, in order, with the names the menu shows and the records
// the position page reads; the POI set's own tile numbering; a map whose
// POI set is taken away.
#include "browse_nearby_readers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/test/nearby_card.h"

namespace nav::test {
namespace {

struct Found {
    std::u16string name;
    bool poi = false;
};

// A tap on the road of a level-0 tile at a point of that tile.
struct Tap {
    const char* what;
    int16_t column, row;
    int32_t x, y;
    uint32_t scale;
    std::vector<Found> found;
};

MapPoint PointOf(int16_t column, int16_t row, int32_t x, int32_t y) {
    TileGrid g(0);
    g.SetTile(column, row);
    return MapPoint{g.originX + g.unit * x, g.originY + g.unit * y};
}

class BrowseNearbyReaders : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(card_.Open(), 0); }

    std::vector<Found> Find(NearbyFeatureReader* features, NearbyPoiReader* pois, const Tap& t, NearbySearch* out) {
        *out = NearbySearch(features, pois);
        LinkRef link;
        link.column = t.column;
        link.row = t.row;
        out->Find(PointOf(t.column, t.row, t.x, t.y), link, t.scale);
        std::vector<Found> found;
        for (int i = 0; i < out->count(); ++i) {
            const NearbyCandidate& c = out->at(i);
            found.push_back({c.isPoi ? pois->GetName(c.record) : features->GetEntryName(c.entry), c.isPoi != 0});
        }
        return found;
    }

    NearbyCard card_;
};

std::string Describe(const std::vector<Found>& v) {
    std::string s;
    for (const Found& f : v) {
        s += f.poi ? "poi:" : "feature:";
        for (char16_t c : f.name) s += static_cast<char>(c);
        s += " ";
    }
    return s;
}

TEST_F(BrowseNearbyReaders, ATapListsTheNamedPointsAndPoisAroundIt) {
    std::unique_ptr<NearbyFeatureReader> features = app::OpenBrowseFeatures(&card_.db());
    std::unique_ptr<NearbyPoiReader> pois = app::OpenBrowsePois(&card_.db());
    ASSERT_NE(features, nullptr);
    ASSERT_NE(pois, nullptr);
    // One map unit is about 1.1 m at the card's origin.
    const Tap taps[] = {
        // BAEREN and BETA both 50 units away: the map's point first.
        {"between BAEREN and BETA", 0, 0, 2000, 2350, 10000, {{u"BAEREN", false}, {u"BETA", true}}},
        // At 25 m only what lies within 22 units.
        {"on BETA at a close scale", 0, 0, 2000, 2395, 4999, {{u"BETA", true}}},
        // The POI set numbers this tile (3, 2): FERN (the map's) and ALPHA
        // (the set's record 3) stand on the tapped point, GAMMA 400 units off.
        {"on FERN in the next tile", 1, 0, 100, 2000, 10000, {{u"FERN", false}, {u"ALPHA", true}}},
        // ZOLL's item key 0 is never offered; ADLER lies 100 units east.
        {"on the card's centre", 0, 0, 2000, 2000, 10000, {}},
        {"on POST HOTEL", 0, 0, 1600, 2010, 10000, {{u"POST HOTEL", false}}},
    };
    for (const Tap& t : taps) {
        NearbySearch search(nullptr, nullptr);
        const std::vector<Found> found = Find(features.get(), pois.get(), t, &search);
        EXPECT_EQ(Describe(found), Describe(t.found)) << t.what;
        for (int i = 1; i < search.count(); ++i) EXPECT_LE(search.at(i - 1).distance, search.at(i).distance) << t.what;
    }
}

TEST_F(BrowseNearbyReaders, TheChosenObjectsRecordsGiveThePositionPageItsPointAndTexts) {
    std::unique_ptr<NearbyFeatureReader> features = app::OpenBrowseFeatures(&card_.db());
    std::unique_ptr<NearbyPoiReader> pois = app::OpenBrowsePois(&card_.db());
    ASSERT_NE(features, nullptr);
    ASSERT_NE(pois, nullptr);
    NearbySearch search(nullptr, nullptr);
    const Tap t{"", 1, 0, 100, 2000, 10000, {}};
    ASSERT_EQ(Find(features.get(), pois.get(), t, &search).size(), 2u);

    const NearbyCandidate& fern = search.at(0);
    NearbyFeatureRecord f;
    ASSERT_TRUE(features->ReadRecord(fern.entry, &f));
    EXPECT_EQ(f.name, u"FERN");
    EXPECT_EQ(PointOf(f.tileX, f.tileY, f.pointX, f.pointY), PointOf(1, 0, 100, 2000));
    EXPECT_EQ(f.link.column, f.tileX);
    EXPECT_EQ(f.link.row, f.tileY);

    // The POI's record comes in the map's tile numbering.
    const NearbyCandidate& alpha = search.at(1);
    EXPECT_EQ(alpha.record, 3);
    NearbyPoiRecord p;
    ASSERT_TRUE(pois->ReadRecord(alpha.record, &p));
    EXPECT_EQ(p.name, u"ALPHA");
    EXPECT_EQ(PointOf(p.tileX, p.tileY, p.pointX, p.pointY), PointOf(1, 0, 100, 2000));

    // Unreadable entries and records read as nothing.
    EXPECT_FALSE(features->ReadRecord(-1, &f));
    EXPECT_FALSE(features->ReadRecord(1 << 25, &f));
    EXPECT_FALSE(pois->ReadRecord(-1, &p));
    EXPECT_FALSE(pois->ReadRecord(1000, &p));
    EXPECT_EQ(pois->GetName(1000), u"");
    EXPECT_EQ(features->GetEntryName(-1), u"");
}

TEST_F(BrowseNearbyReaders, WithoutAPoiSetOnlyTheMapsPointsAreListed) {
    // The card's own readers let go of the set before it is taken off.
    card_.poiDetails.Close();
    card_.poiFile.Close();
    card_.poiTiles.Close();
    card_.poiIndex.Close();
    static_cast<void>(card_.db().SetExtraFile(nullptr, 0));
    EXPECT_EQ(app::OpenBrowsePois(&card_.db()), nullptr);
    std::unique_ptr<NearbyFeatureReader> features = app::OpenBrowseFeatures(&card_.db());
    ASSERT_NE(features, nullptr);
    NearbySearch search(nullptr, nullptr);
    const Tap t{"", 0, 0, 2000, 2350, 10000, {}};
    EXPECT_EQ(Describe(Find(features.get(), nullptr, t, &search)), Describe({{u"BAEREN", false}}));
}

TEST(BrowseNearbyReadersNoMap, NothingOpensWithoutAMap) {
    EXPECT_EQ(app::OpenBrowseFeatures(nullptr), nullptr);
    EXPECT_EQ(app::OpenBrowsePois(nullptr), nullptr);
}

}  // namespace
}  // namespace nav::test
