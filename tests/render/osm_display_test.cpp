// The display layers the card builder cuts from OpenStreetMap: the type
// tables, the sea closed from the coastline, tiles and levels of small
// fixtures, and a card from a real extract whose display layers decode.
#include "nav/cardbuilder/osm_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "layer_section.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/osm_places.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/render/draw_layers.h"
#include "nav/test/real_extracts.h"
#include "nav/test/temp_dir.h"
#include "model/road_tiler.h"

namespace nav {
namespace {

using cardbuilder::DisplayCoords;
using cardbuilder::OsmDisplayArea;
using cardbuilder::OsmDisplaySet;
using cardbuilder::OsmPlaceNode;
using cardbuilder::OsmPlaceSet;
using cardbuilder::OsmRoadSet;

// Each tag list goes through both lookups, so a row also pins down that an area tag yields no line
// type and the other way round. No row expects both, and highway=pedestrian without area=yes and a
// rail in a tunnel expect neither.
TEST(DisplayTypes, FollowTheTagTables) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> tags;
        // Both expectations use -1 for tags that have no display type of that kind.
        int area;
        int line;
    };
    // building=yes wins over the landuse beside it and gives 12, while building=no falls through
    // to that landuse and gives 13. In the same way tunnel=yes drops a railway line, but tunnel=no
    // leaves it at 3, so the value counts and not just the key.
    const Case cases[] = {
        {{{"building", "yes"}, {"landuse", "residential"}}, 12, -1},
        {{{"building", "no"}, {"landuse", "residential"}}, 13, -1},
        {{{"landuse", "retail"}}, 33, -1},
        {{{"highway", "pedestrian"}, {"area", "yes"}}, 57, -1},
        {{{"highway", "pedestrian"}}, -1, -1},
        {{{"amenity", "school"}}, 32, -1},
        {{{"leisure", "playground"}}, 29, -1},
        {{{"landuse", "forest"}}, 42, -1},
        {{{"natural", "wood"}}, 43, -1},
        {{{"natural", "scrub"}}, 45, -1},
        {{{"natural", "beach"}}, 48, -1},
        {{{"landuse", "vineyard"}}, 55, -1},
        {{{"aeroway", "heliport"}}, 63, -1},
        {{{"waterway", "riverbank"}}, 14, -1},
        {{{"landuse", "basin"}}, 14, -1},
        {{{"man_made", "pier"}}, 2, -1},
        {{{"waterway", "canal"}}, -1, 1},
        {{{"waterway", "ditch"}}, -1, 2},
        {{{"railway", "tram"}}, -1, 3},
        {{{"railway", "rail"}, {"tunnel", "yes"}}, -1, -1},
        {{{"railway", "rail"}, {"tunnel", "no"}}, -1, 3},
    };
    for (const Case& c : cases) {
        // The message prints the first tag alone, so each row needs at least one tag, and rows
        // that share a first tag read the same in a failure.
        EXPECT_EQ(cardbuilder::DisplayAreaType(c.tags), c.area) << c.tags[0].first << "=" << c.tags[0].second;
        EXPECT_EQ(cardbuilder::DisplayLineType(c.tags), c.line) << c.tags[0].first << "=" << c.tags[0].second;
    }
}

// The shared starting point: a box of 1000 x 1000 with known bounds and no features. Tests that
// need several tiles raise maxLon and maxLat afterwards.
OsmDisplaySet Box() {
    OsmDisplaySet s;
    s.minLon = 0, s.minLat = 0, s.maxLon = 1000, s.maxLat = 1000;
    s.hasBounds = true;
    return s;
}

// Shoelace formula: sums the cross products of neighbouring points and halves the total. The sign
// would tell the direction of the ring; abs drops it, so outer rings and holes both come out
// positive. For the square 100 .. 200 both ways the four terms are -10000, 20000, 20000 and
// -10000, which makes 20000 / 2 = 10000.
double Area(const DisplayCoords& r) {
    double a = 0;
    // j trails i by one and starts at the last point, so the closing edge is counted even if the
    // first point isn't repeated. If it is repeated, that edge has no length and adds zero. An
    // empty ring never enters the loop.
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
        // The cast comes before the multiplication so that the product is formed in double and
        // large coordinates can't overflow an integer.
        a += double(r[j].first) * r[i].second - double(r[i].first) * r[j].second;
    }
    return std::abs(a / 2);
}

TEST(CloseSea, ClosesTheCoastAlongTheBoundsWithTheLandOnTheLeft) {
    // West to east across the box at 600 in two ways (land to the north),
    // starting and ending outside it: the sea is the southern 600 x 1000.
    OsmDisplaySet s = Box();
    // The eastern way is listed first, so the two must be joined by their common point (500, 600)
    // and not by their order in the list.
    s.coastline = {{{500, 600}, {1100, 600}}, {{-100, 600}, {500, 600}}};
    std::vector<OsmDisplayArea> sea;
    std::string warning;
    ASSERT_TRUE(cardbuilder::CloseSea(s, &sea, &warning)) << warning;
    ASSERT_EQ(sea.size(), 1u);
    ASSERT_EQ(sea[0].rings.size(), 1u);
    EXPECT_EQ(sea[0].type, 1);
    // The coast runs from -100 to 1100, so an unclipped sea would be 1200 wide and measure 720000.
    // Exactly 600000 shows that the parts outside the box are cut off.
    EXPECT_DOUBLE_EQ(Area(sea[0].rings[0]), 600.0 * 1000);

    // East to west: the land is south, the sea the northern 400.
    s.coastline = {{{1100, 600}, {-100, 600}}};
    ASSERT_TRUE(cardbuilder::CloseSea(s, &sea, &warning));
    // The same vector is passed again without clearing it. A size of 1 therefore also checks that
    // CloseSea replaces the earlier result instead of adding to it.
    ASSERT_EQ(sea.size(), 1u);
    EXPECT_DOUBLE_EQ(Area(sea[0].rings[0]), 400.0 * 1000);

    // An island (counter-clockwise) in the southern sea becomes its hole.
    s.coastline = {{{-100, 600}, {1100, 600}}, {{100, 100}, {200, 100}, {200, 200}, {100, 200}, {100, 100}}};
    ASSERT_TRUE(cardbuilder::CloseSea(s, &sea, &warning));
    ASSERT_EQ(sea.size(), 1u);
    // Ring 0 is the outline and the rings after it are holes; SeaArea below relies on this order.
    ASSERT_EQ(sea[0].rings.size(), 2u);
    EXPECT_DOUBLE_EQ(Area(sea[0].rings[1]), 100.0 * 100);

    // Only an island: the sea is the whole box around it.
    s.coastline = {{{100, 100}, {200, 100}, {200, 200}, {100, 200}, {100, 100}}};
    ASSERT_TRUE(cardbuilder::CloseSea(s, &sea, &warning));
    ASSERT_EQ(sea.size(), 1u);
    // Area measures one ring, so the outline keeps the full 1000000 although the island is taken
    // out of the sea as ring 1.
    EXPECT_DOUBLE_EQ(Area(sea[0].rings[0]), 1000.0 * 1000);
    EXPECT_EQ(sea[0].rings.size(), 2u);

    // A bay: the coast comes in from the south, turns east and leaves
    // south again with the land on its left, all around: the sea is the bay.
    s.coastline = {{{300, -50}, {300, 500}, {700, 500}, {700, -50}}};
    ASSERT_TRUE(cardbuilder::CloseSea(s, &sea, &warning));
    ASSERT_EQ(sea.size(), 1u);
    // The bay reaches from 300 to 700 across and from the border at 0 up to 500; the 50 units of
    // coast below the border add nothing.
    EXPECT_DOUBLE_EQ(Area(sea[0].rings[0]), 400.0 * 500);
    // The other way round, a peninsula: the sea is all but it.
    s.coastline = {{{700, -50}, {700, 500}, {300, 500}, {300, -50}}};
    ASSERT_TRUE(cardbuilder::CloseSea(s, &sea, &warning));
    ASSERT_EQ(sea.size(), 1u);
    // Ring 0 itself measures 1000000 - 200000 = 800000. A peninsula that meets the border is thus
    // a notch in the outline and not a hole.
    EXPECT_DOUBLE_EQ(Area(sea[0].rings[0]), 1000.0 * 1000 - 400.0 * 500);
}

// Whether (x, y) is sea: inside an odd number of the rings of some area,
// as the map fills them.
bool InSea(const std::vector<OsmDisplayArea>& sea, double x, double y) {
    for (const OsmDisplayArea& a : sea) {
        // The parity runs over all rings of one area, so a hole switches the point back to land.
        // With an outline 0 .. 1000 and a hole 100 .. 200, a ray going east from (150, 150)
        // crosses x = 200 and x = 1000: two flips, not sea.
        bool in = false;
        for (const DisplayCoords& r : a.rings) {
            for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
                const double xi = r[i].first, yi = r[i].second, xj = r[j].first, yj = r[j].second;
                // An edge counts if its ends lie on different sides of y, with a point exactly at
                // y taken as below. A corner on the ray is thus not counted twice, and a
                // horizontal edge is skipped before yj - yi could be a zero divisor.
                if ((yi > y) != (yj > y) && x < xi + (y - yi) * (xj - xi) / (yj - yi)) in = !in;
            }
        }
        // Decided area by area: a single parity over all areas would let two that overlap cancel
        // each other out.
        if (in) return true;
    }
    return false;
}

// Net area of the sea: ring 0 of each area adds and its further rings subtract. Two bays of 200 x
// 300 with an island of 100 x 100 in one give 120000 - 10000 = 110000. With no areas the result is
// 0, which is what an all-land extract expects.
double SeaArea(const std::vector<OsmDisplayArea>& sea) {
    double total = 0;
    for (const OsmDisplayArea& a : sea) {
        for (size_t k = 0; k < a.rings.size(); ++k) total += (k == 0 ? 1 : -1) * Area(a.rings[k]);
    }
    return total;
}

// The box is 0 .. 1000 both ways; the land lies left of each way.
TEST(CloseSea, KeepsTheLandAndClosesEveryShapeOfCoast) {
    struct Case {
        const char* what;
        std::vector<DisplayCoords> coast;
        double area;  // of sea
        std::vector<std::pair<int, int>> sea, land;
        bool mended;  // the coast had to be carried to the border
    };
    // The mended rows follow from the nearest border. A coast ending at (500, 600) is 400 from the
    // north and 500 from the east, so it is carried north and the land is the 500 x 400 corner in
    // the north-west. The ends at x = 200 and x = 800 are each 200 from a side, so they go west
    // and east.
    const Case cases[] = {
        {"cut inside: the east end carried north to the border",
         {{{-100, 600}, {500, 600}}}, 1000.0 * 1000 - 500.0 * 400, {{800, 800}, {200, 200}, {800, 200}}, {{200, 800}}, true},
        {"both ends cut inside: carried west and east",
         {{{200, 500}, {800, 500}}}, 1000.0 * 500, {{500, 100}, {100, 400}}, {{500, 900}, {100, 600}}, true},
        {"in from the west, out to the south: the sea is the corner",
         {{{-100, 500}, {500, 500}, {500, -100}}}, 500.0 * 500, {{250, 250}}, {{750, 750}, {750, 250}, {250, 750}}, false},
        {"two bays from the south, two seas",
         {{{100, -50}, {100, 300}, {300, 300}, {300, -50}}, {{600, -50}, {600, 300}, {800, 300}, {800, -50}}},
         2 * 200.0 * 300, {{200, 100}, {700, 100}}, {{450, 100}, {500, 800}}, false},
        {"an island in one of two bays",
         {{{100, -50}, {100, 300}, {300, 300}, {300, -50}}, {{600, -50}, {600, 300}, {800, 300}, {800, -50}},
          {{150, 100}, {250, 100}, {250, 200}, {150, 200}, {150, 100}}},
         2 * 200.0 * 300 - 100.0 * 100, {{120, 50}, {700, 100}}, {{200, 150}, {450, 100}}, false},
        {"an island across the west border",
         {{{-100, 400}, {300, 400}, {300, 600}, {-100, 600}, {-100, 400}}}, 1000.0 * 1000 - 300.0 * 200,
         {{500, 500}, {100, 300}}, {{100, 500}}, false},
        {"an island touching the west border",
         {{{0, 500}, {200, 400}, {200, 600}, {0, 500}}}, 1000.0 * 1000 - 200.0 * 200 / 2, {{500, 500}, {10, 900}},
         {{100, 500}}, false},
        {"an island round the whole extract: all land",
         {{{-100, -100}, {1100, -100}, {1100, 1100}, {-100, 1100}, {-100, -100}}}, 0, {}, {{500, 500}}, false},
        {"a sea round the whole extract: all sea",
         {{{-100, -100}, {-100, 1100}, {1100, 1100}, {1100, -100}, {-100, -100}}}, 1000.0 * 1000, {{500, 500}}, {}, false},
        {"a coast touching the north-east corner from the sea side",
         {{{900, 1100}, {1000, 1000}, {1100, 900}}}, 1000.0 * 1000, {{500, 500}, {990, 990}}, {}, false},
        {"a coast touching the north-east corner from the land side",
         {{{1100, 900}, {1000, 1000}, {900, 1100}}}, 0, {}, {{500, 500}}, false},
        {"a bay whose coast runs along the south border",
         {{{-100, 0}, {300, 0}, {300, 500}, {700, 500}, {700, 0}, {1100, 0}}}, 400.0 * 500, {{500, 250}},
         {{100, 250}, {900, 250}}, false},
        {"a coast ending exactly on the borders",
         {{{0, 600}, {1000, 600}}}, 1000.0 * 600, {{500, 300}}, {{500, 900}}, false},
    };
    for (const Case& c : cases) {
        OsmDisplaySet s = Box();
        s.coastline = c.coast;
        std::vector<OsmDisplayArea> sea;
        std::string warning;
        // A mended coast makes CloseSea return false with a warning, yet the sea is still filled
        // in: the checks below run for those rows too. False therefore doesn't mean that there is
        // no result.
        EXPECT_EQ(cardbuilder::CloseSea(s, &sea, &warning), !c.mended) << c.what << ": " << warning;
        EXPECT_EQ(warning.empty(), !c.mended) << c.what;
        EXPECT_NEAR(SeaArea(sea), c.area, 1) << c.what;
        for (const OsmDisplayArea& a : sea) EXPECT_EQ(a.type, cardbuilder::kAreaSea) << c.what;
        // The area alone can't tell sea from land when the coast halves the box, as in the row
        // with both ends cut, where each side measures 500000. The sample points settle which side
        // was filled.
        for (const auto& [x, y] : c.sea) EXPECT_TRUE(InSea(sea, x, y)) << c.what << " at " << x << "," << y;
        for (const auto& [x, y] : c.land) EXPECT_FALSE(InSea(sea, x, y)) << c.what << " at " << x << "," << y;
    }
}

// Without the extract's bounds the coastline's extent closes the sea.
TEST(CloseSea, ClosesAlongTheCoastsExtentWithoutBounds) {
    // Not built from Box(), so that no bounds are set. The coast spans 300 .. 700 by 0 .. 500, and
    // that whole extent becomes the sea.
    OsmDisplaySet s;
    s.coastline = {{{300, 0}, {300, 500}, {700, 500}, {700, 0}}};
    std::vector<OsmDisplayArea> sea;
    std::string warning;
    EXPECT_FALSE(cardbuilder::CloseSea(s, &sea, &warning));
    EXPECT_FALSE(warning.empty());
    EXPECT_NEAR(SeaArea(sea), 400.0 * 500, 1);
    // Having no coast at all is a success and not a mended case, and the sea left from the call
    // above must be gone from the vector.
    s.coastline.clear();
    EXPECT_TRUE(cardbuilder::CloseSea(s, &sea, &warning));
    EXPECT_TRUE(sea.empty());
}

// Decodes every block of both sections: records by (level, type).
struct Decoded {
    // Counts records, not map features: something that crosses a tile edge or shows at several
    // levels counts once for each tile and level. A type that never occurs has no key, which is
    // why the tests ask with count().
    std::map<std::pair<int, int>, int> areas, lines;
    std::map<int, int> roads;  // by level
    std::map<std::pair<int, int>, int> roadGroups;  // (level, group)
};

Decoded DecodeAll(MapDb& db) {
    Decoded d;
    BaseMapLayer a;
    RoadDrawLayer r;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and can't be used in
    // a function that returns one.
    EXPECT_EQ(a.Open(&db), 0);
    EXPECT_EQ(r.Open(&db), 0);
    for (int level = 0; level < 6; ++level) {
        const auto& range = a.level(level);
        // Nested rather than left with continue, as the roads of this level are read further down
        // and must be reached even if the level has no area tiles.
        if (range.rowTable != DrawLayer::kNoRowTable) {
            for (int32_t y = range.firstRow; y <= range.lastRow; ++y) {
                for (int32_t x = range.firstColumn; x <= range.lastColumn; ++x) {
                    // A nonzero result means there is no tile to read at this place in the range,
                    // so gaps are skipped and don't count as failures.
                    if (a.SelectTile(x, y, level) != 0) continue;
                    AreaRecord rec;
                    uint32_t total = 0;
                    // The flag is true for the first call, which starts at the tile's first
                    // record, and false afterwards to move on. The areas and the lines each need
                    // their own start.
                    for (bool s = true; a.NextArea(&rec, &total, s); s = false) ++d.areas[{level, rec.type}];
                    LineRecord line;
                    for (bool s = true; a.NextLine(&line, s); s = false) ++d.lines[{level, line.type}];
                }
            }
        }
        const auto& rr = r.level(level);
        if (rr.rowTable == DrawLayer::kNoRowTable) continue;
        for (int32_t y = rr.firstRow; y <= rr.lastRow; ++y) {
            for (int32_t x = rr.firstColumn; x <= rr.lastColumn; ++x) {
                if (r.SelectTile(x, y, level) != 0) continue;
                for (int g = 0; g < 5; ++g) {
                    // Adding zero still creates the key. An entry in roads or roadGroups thus
                    // shows that a road tile was selected at that level, and the value must be
                    // looked at to know whether it held roads.
                    d.roads[level] += r.GroupRoadCount(g);
                    d.roadGroups[{level, g}] += r.GroupRoadCount(g);
                    for (int k = 0; k < r.GroupRoadCount(g); ++k) {
                        EXPECT_GE(r.GetRoadPointCount(g, k), 2u);
                    }
                }
            }
        }
    }
    return d;
}

// Holds a card open for reading. The database is opened on a pointer to file, so file is declared
// first: members are destroyed in reverse order, and db goes before the file it was given.
struct CardMap {
    ContainerFile file{1};
    MapDb db;
    bool Open(const std::filesystem::path& card) {
        if (file.OpenHostFile(card / "tavrin" / "db" / "navimap.zfs") != 0) return false;
        if (db.Open(&file, 4u << 20) != 0) return false;
        // Runs once the database is open, since it works on the layers found there, and before the
        // tests open their drawing layers on it.
        NumberMapLayers(db.layers(), 4, true, false, false, false, false, false);
        return true;
    }
};

// A coast cut short inside an extract without bounds: the card holds the
// sea at every display level, and says how the coast was mended.
TEST(CoastDisplayCard, HoldsTheSeaAtEveryLevel) {
    test::TempDir dir;
    cardbuilder::OsmBuildStats stats;
    std::string error;
    // Goes two steps up from the fixture's path and then down to data/osm, so a fixture at
    // x/y/f.osm leads to x/data/osm/coast_cut.osm.
    const std::filesystem::path osm =
        std::filesystem::path(NAV_FIXTURE_OSM).parent_path().parent_path() / "data" / "osm" / "coast_cut.osm";
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(osm.string(), dir.path(), cardbuilder::OsmCardOptions{}, &stats, &error))
        << error;
    CardMap card;
    ASSERT_TRUE(card.Open(dir.path()));
    const Decoded d = DecodeAll(card.db);
    for (int level = 0; level < 5; ++level) EXPECT_GT(d.areas.count({level, 1}), 0u) << "level " << level;
    ASSERT_EQ(stats.display.warnings.size(), 1u);
    // The wording is part of the check, so rephrasing this warning in the builder breaks the test.
    EXPECT_NE(stats.display.warnings[0].find("nearest border"), std::string::npos) << stats.display.warnings[0];
}

TEST(DisplayLayers, SmallFixtureTilesAndLevels) {
    OsmDisplaySet s = Box();
    // Tiles are 4000 units wide at level 0 and five times wider with each level, so the enlarged
    // box is five tiles across at level 0 and a single one at level 1.
    s.maxLon = s.maxLat = 20000;
    // A building and a park across the tile edge at 4000 (map origin 0).
    s.areas.push_back({12, {{{100, 100}, {140, 100}, {140, 140}, {100, 140}, {100, 100}}}});
    s.areas.push_back({29, {{{3000, 100}, {5000, 100}, {5000, 2000}, {3000, 2000}, {3000, 100}}}});
    s.areas.push_back({13, {{{0, 0}, {3000, 0}, {3000, 3000}, {0, 3000}, {0, 0}}}});
    // Runs from 100 to 7000 and so lies in tiles 0 and 1 at level 0; from level 1 on, one tile of
    // 20000 or more holds it whole. That gives the 2 + 4 records expected below.
    s.lines.push_back({3, {{100, 3500}, {7000, 3500}}});
    std::vector<cardbuilder::Piece> pieces(3);
    pieces[0].level = 0, pieces[0].pts = {{0, 0}, {5000, 2500}};
    pieces[1].level = 0, pieces[1].pts = {{10000, 0}, {5000, 2500}};  // joins the first, reversed
    pieces[2].level = 4, pieces[2].pts = {{0, 500}, {8000, 500}};     // routing level 4: detail 0 only
    std::vector<uint8_t> roads, areas;
    cardbuilder::DisplayBuildStats stats;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildDisplaySections(s, nullptr, pieces, 0, 0, &roads, &areas, &stats, &error))
        << error;
    EXPECT_EQ(stats.areaRecords[12], 1u);        // level 0 only
    EXPECT_EQ(stats.areaRecords[29], 2u + 4u);   // two tiles at level 0, one at levels 1-4
    EXPECT_EQ(stats.lineRecords[3], 2u + 4u);
    // The level-0 pair joined into one road at each display level.
    EXPECT_EQ(stats.roadRecords, (std::array<size_t, 5>{0, 1, 1, 1, 1}));

    test::LayerMap map;
    ASSERT_TRUE(map.Open(roads, areas, 10));
    BaseMapLayer a;
    // Section 2 carries the areas and lines, section 1 the roads; both are opened by number here,
    // without the layer numbering a full card goes through.
    ASSERT_EQ(a.OpenSection(&map.db, 2), 0);
    ASSERT_EQ(a.SelectTile(0, 0, 0), 0);
    // Land use first, then green, buildings last.
    std::vector<int> order;
    AreaRecord rec;
    uint32_t total = 0;
    for (bool first = true; a.NextArea(&rec, &total, first); first = false) order.push_back(rec.type);
    // The fixture added them as 12, 29, 13, so this order comes from the builder and not from the
    // input.
    EXPECT_EQ(order, (std::vector<int>{13, 29, 12}));
    ASSERT_EQ(a.SelectTile(1, 0, 0), 0);
    ASSERT_TRUE(a.NextArea(&rec, &total, true));
    EXPECT_EQ(rec.type, 29);
    // The clipped park is a rectangle of four corners; the repeated closing point of the input
    // ring isn't stored.
    ASSERT_EQ(total, 4u);
    // The part right of the tile edge: 0 .. 1000 across, 100 .. 2000 up.
    int minX = 4000, maxX = 0;
    // Points are relative to their tile. Tile 1 starts at 4000, so the cut edge lands at 0 and the
    // park's east side at 5000 - 4000 = 1000.
    for (uint32_t i = 0; i < total; ++i) minX = std::min<int>(minX, rec.points[i].x), maxX = std::max<int>(maxX, rec.points[i].x);
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(maxX, 1000);

    RoadDrawLayer r;
    ASSERT_EQ(r.OpenSection(&map.db, 1), 0);
    ASSERT_EQ(r.SelectTile(0, 0, 1), 0);
    EXPECT_EQ(r.GroupRoadCount(0), 1);
    // Two pieces of two points each make three, because the shared point (5000, 2500) is kept
    // once.
    EXPECT_EQ(r.GetRoadPointCount(0, 0), 3u);
}

// The demo town: every kind of display feature it was given, the building
// round its courtyard with its hole.
TEST(DemoDisplayCard, HoldsTheTownsDisplayFeatures) {
    // May be null when the variable isn't set; the path below then falls back to tests/data, which
    // expects the tests to run from the project's root.
    const char* root = std::getenv("NAV_TEST_DATA");
    test::TempDir dir;
    cardbuilder::OsmCardOptions options;
    options.region = "de";
    cardbuilder::OsmBuildStats stats;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(std::string(root ? root : "tests/data") + "/../../demo/town.osm",
                                              dir.path(), options, &stats, &error))
        << error;
    EXPECT_TRUE(stats.display.warnings.empty());
    CardMap card;
    ASSERT_TRUE(card.Open(dir.path()));
    const Decoded d = DecodeAll(card.db);
    for (int type : {1, 2, 12, 13, 14, 15, 29, 43, 55}) {
        EXPECT_GT(d.areas.count({0, type}), 0u) << "area type " << type;
    }
    for (int type : {0, 1, 3}) EXPECT_GT(d.lines.count({0, type}), 0u) << "line type " << type;
    EXPECT_GT(d.roads.count(1), 0u);

    BaseMapLayer a;
    ASSERT_EQ(a.Open(&card.db), 0);
    int courtyards = 0;
    const auto& range = a.level(0);
    for (int32_t y = range.firstRow; y <= range.lastRow; ++y) {
        for (int32_t x = range.firstColumn; x <= range.lastColumn; ++x) {
            if (a.SelectTile(x, y, 0) != 0) continue;
            AreaRecord rec;
            uint32_t total = 0;
            for (bool s = true; a.NextArea(&rec, &total, s); s = false) {
                // Two rings are an outline with one hole. The count is by record, so the final 1
                // also requires that no second tile holds a two-ringed building.
                if (rec.type == 12 && rec.ringCount == 2) ++courtyards;
            }
        }
    }
    EXPECT_EQ(courtyards, 1);
}

// Place labels go to the levels of their class as texts of the character
// table; a name the table cannot hold whole is left out and counted. The
// numbered roads carry their ref as own text and their name as a name
// reference on the coarse levels.
TEST(DisplayLabels, PlacesByClassAndLevelRoadNumbersAndNames) {
    OsmPlaceSet places;
    const std::pair<const char*, const char*> nodes[] = {
        {"city", "Rheinfeld"}, {"town", "Lindenau"}, {"village", "Auenheim"}, {"suburb", "Oststadt"},
        {"hamlet", "Eckhof"},  {"locality", "Feld"}, {"town", "Kaputt"},
    };
    for (const auto& [kind, name] : nodes) {
        OsmPlaceNode n;
        // All places share one point, so the test also requires that labels on the same spot don't
        // push each other out.
        n.lon = 1000, n.lat = 1000;
        n.place = kind;
        n.tags = {{"name", name}};
        places.placeNodes.push_back(n);
    }
    cardbuilder::DisplayLabelSource source;
    // Replaces the character table: false stands for a name that can't be held whole. The codes
    // are the plain bytes of the name, so the texts read back can be compared as strings, and slot
    // 2 comes back as the code page.
    source.encode = [](const std::string& utf8, int* slot, std::vector<uint8_t>* codes) {
        if (utf8 == "Kaputt") return false;
        *slot = 2;
        codes->assign(utf8.begin(), utf8.end());
        return true;
    };
    OsmRoadSet roads;
    roads.roads.resize(1);
    roads.roads[0].highway = "motorway";
    roads.roads[0].ref = "A 81";
    // Runs parallel to the roads: entry 0 is the name number of roads[0], the road that the piece
    // below refers to by its index.
    const std::vector<uint32_t> names = {528};
    // The source keeps pointers to these locals, so they must live until BuildDisplaySections has
    // returned.
    source.roads = &roads;
    source.roadNameIds = &names;
    std::vector<cardbuilder::Piece> pieces(1);
    pieces[0].road = 0, pieces[0].level = 0, pieces[0].pts = {{0, 2000}, {20000, 2000}};
    OsmDisplaySet s = Box();
    s.maxLon = s.maxLat = 20000;
    std::vector<uint8_t> roadSection, areaSection;
    cardbuilder::DisplayBuildStats stats;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildDisplaySections(s, &places, pieces, 0, 0, &roadSection, &areaSection, &stats,
                                                  &error, source))
        << error;
    // Seven nodes give five labels and one uncodable name; the locality gets no label and is in
    // neither count. Each place counts once here, although the levels below hold 5 + 4 + 2 + 1 =
    // 12 label records.
    EXPECT_EQ(stats.placeLabels, 5u);
    EXPECT_EQ(stats.placeLabelsUncodable, 1u);

    test::LayerMap map;
    ASSERT_TRUE(map.Open(roadSection, areaSection, 10));
    BaseMapLayer a;
    ASSERT_EQ(a.OpenSection(&map.db, 2), 0);
    std::map<int, std::vector<std::string>> byLevel;
    for (int level = 0; level < 5; ++level) {
        if (a.SelectTile(0, 0, level) != 0) continue;
        PlaceLabelRecord rec;
        for (bool first = true; a.NextPlaceLabel(&rec, first); first = false) {
            EXPECT_FALSE(rec.isNameRef);
            EXPECT_EQ(rec.codePage, 2);
            // The class digit goes in front of the name, so one string checks both. The text is
            // taken by its length and not up to a terminator.
            byLevel[level].push_back(std::to_string(rec.labelClass) +
                                     std::string(reinterpret_cast<const char*>(rec.text), rec.textLength));
        }
    }
    // A class shows up to level 4 minus its number: the city, class 1, up to level 3, and the
    // hamlet, class 4, at level 0 alone. Level 4 has no labels and so no key.
    EXPECT_EQ(byLevel, (std::map<int, std::vector<std::string>>{
                           {0, {"1Rheinfeld", "2Lindenau", "3Auenheim", "3Oststadt", "4Eckhof"}},
                           {1, {"1Rheinfeld", "2Lindenau", "3Auenheim", "3Oststadt"}},
                           {2, {"1Rheinfeld", "2Lindenau"}},
                           {3, {"1Rheinfeld"}}}));

    // The motorway (routing level 0, 20,000 units) is long enough for labels
    // at display levels 1 and 2; its number half way, its name a quarter along.
    RoadDrawLayer r;
    ASSERT_EQ(r.OpenSection(&map.db, 1), 0);
    std::vector<std::string> labels;
    for (int level = 1; level < 5; ++level) {
        for (int32_t x = 0; x < 12; ++x) {
            if (r.SelectTile(x, 0, level) != 0) continue;
            for (uint32_t i = 0; i < r.labelCount(); ++i) {
                RoadLabel l;
                uint8_t page = 0, text[64];
                uint32_t n = 0;
                ASSERT_TRUE(r.GetRoadLabel(i, &l, &page, &n, text));
                // Turns the tile column and the position inside the tile back into map units. At
                // level 1 a unit in the tile is 5 map units, so a label half way along sits at
                // 2000 x 5 = 10000 and prints as 10; at level 2 it is 400 x 25.
                const int32_t at = x * 4000 * (level == 1 ? 5 : level == 2 ? 25 : level == 3 ? 125 : 625) +
                                   l.position.x * (level == 1 ? 5 : level == 2 ? 25 : level == 3 ? 125 : 625);
                labels.push_back(std::to_string(level) + (l.ownText ? " text " + std::string(text, text + n)
                                                                    : " name " + std::to_string(l.nameId)) +
                                 " at " + std::to_string(at / 1000));
            }
        }
    }
    // Sorted because the order of labels within a tile isn't part of what is tested.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"1 name 528 at 5", "1 text A 81 at 10", "2 name 528 at 5",
                                                "2 text A 81 at 10"}));
    // Unlike the place labels these count once per level: a number and a name at each of two
    // levels.
    EXPECT_EQ(stats.roadLabels, 4u);
}

// A card from a real extract: its display layers decode and hold the kinds
// of things the extract has.
TEST(RealDisplayCard, AndorraDecodesWithBuildingsWaterForestAndRoads) {
    test::TempDir dir;
    cardbuilder::OsmCardOptions options;
    options.region = "ad";
    cardbuilder::OsmBuildStats stats;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(test::RealExtractPath("andorra.osm.pbf"), dir.path(), options, &stats,
                                              &error))
        << error;
    CardMap card;
    ASSERT_TRUE(card.Open(dir.path()));
    const Decoded d = DecodeAll(card.db);
    // d is const, so the missing key has to be ruled out before at(), which would throw;
    // operator[] would insert and isn't available here.
    EXPECT_GT((d.areas.count({0, 12}) ? d.areas.at({0, 12}) : 0), 100);  // buildings
    EXPECT_EQ(d.areas.count({1, 12}), 0u);
    EXPECT_GT((d.areas.count({0, 14}) ? d.areas.at({0, 14}) : 0), 0);    // water
    EXPECT_GT((d.areas.count({0, 42}) ? d.areas.at({0, 42}) : 0), 0);    // forest
    EXPECT_GT((d.lines.count({0, 1}) ? d.lines.at({0, 1}) : 0), 0);      // rivers
    EXPECT_GT((d.lines.count({0, 0}) ? d.lines.at({0, 0}) : 0), 0);      // boundaries
    EXPECT_GT(d.roads.count(1) ? d.roads.at(1) : 0, 100);
    // Asks for the value and not for the key, because DecodeAll also enters groups with no roads.
    // The higher groups drop out as the levels get coarser: 4 is gone at level 1 and 3 at level 2.
    EXPECT_EQ(d.roadGroups.count({1, 4}) ? d.roadGroups.at({1, 4}) : 0, 0);
    EXPECT_EQ(d.roadGroups.count({2, 3}) ? d.roadGroups.at({2, 3}) : 0, 0);
    EXPECT_EQ(d.roads.count(0), 0u);
    // What was written is what decodes.
    size_t written = 0;
    // The builder's counts are by type and the decoded ones by level and type, but both count a
    // record per tile and level, so the totals must agree. A lost or unreadable tile would make
    // the decoded sum smaller.
    for (size_t n : stats.display.areaRecords) written += n;
    size_t decoded = 0;
    for (const auto& [k, n] : d.areas) decoded += static_cast<size_t>(n);
    EXPECT_EQ(decoded, written);
}

}  // namespace
}  // namespace nav
