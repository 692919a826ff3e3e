/*
 * Encodes sample tiles with the card builder, assembles them into an area section and a road
 * section, and reads both back through the drawing layers. The sample functions take a seed, so a
 * tile's expected content is rebuilt at read time instead of being stored. Blocks are encoded and
 * set, and their point maxima noted, before Build; the results go into a LayerMap, roads as
 * section 1 and areas as section 2. A second test checks what the encoders refuse at the limits of
 * the format.
 */
#include "nav/cardbuilder/display_layer_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_section.h"
#include "nav/render/draw_layers.h"

namespace nav {
namespace {

using cardbuilder::AreaBlockContent;
using cardbuilder::DisplayLayerWriter;
using cardbuilder::DisplayPoint;
using cardbuilder::DisplayRoadLabel;
using cardbuilder::RoadBlockContent;

// The seed becomes the x of the triangle's third vertex, the one value that differs between tiles,
// so a block returned for the wrong tile fails the point comparison. It has to stay below 4096 to
// be encodable.
AreaBlockContent SampleAreas(int seed) {
    AreaBlockContent c;
    // Ring sizes 3 and 4 make records of odd and even length.
    c.areas.push_back({13, {{{0, 0}, {3999, 0}, {static_cast<uint16_t>(seed), 3999}}}});
    // Two rings in one record, 4 + 3 = 7 points: this record sets the maximum of 7 that the reader
    // has to report.
    c.areas.push_back({12,
                       {{{10, 10}, {90, 10}, {90, 90}, {10, 90}}, {{40, 40}, {60, 40}, {50, 60}}}});
    c.lines.push_back({1, {{1, 2}, {3, 4}, {4000 - 1, 7}}});
    // A negative type checks the sign: two bytes read as unsigned would give 65534.
    c.symbols.push_back({-2, {5, 6}});
    c.labels.push_back({3, {7, 8}, false, 0, 2, "Vella"});
    // A name reference carries an id and no text, the label before it text and id 0.
    c.labels.push_back({7, {9, 10}, true, 123456, 0, ""});
    return c;
}

// Groups 1 and 3 stay empty, so finding a road has to work across groups without roads. The four
// roads use each combination of the two flags once, and the longest has three points.
RoadBlockContent SampleRoads(int seed) {
    RoadBlockContent c;
    c.groups[0].push_back({0, false, false, {{0, 0}, {100, static_cast<uint16_t>(seed)}}});
    c.groups[2].push_back({1, true, false, {{5, 5}, {6, 6}, {7, 7}}});
    c.groups[2].push_back({3, false, true, {{8, 8}, {9, 9}}});
    c.groups[4].push_back({0, true, true, {{3999, 3999}, {0, 3999}}});
    DisplayRoadLabel name;
    name.nameId = 77;
    name.position = {1, 1};
    name.angle = 9;
    DisplayRoadLabel text;
    text.kind = DisplayRoadLabel::Kind::kText;
    text.codePage = 2;
    text.text = "A1";
    text.position = {2, 2};
    DisplayRoadLabel number;
    number.kind = DisplayRoadLabel::Kind::kNumber;
    number.number = 42;
    number.position = {3, 3};
    // The order counts: the round trip asks for these labels by index 0, 1 and 2.
    c.labels = {name, text, number};
    return c;
}

// Compares as many points as b holds and cannot see how many a has, so callers assert the point
// count first.
bool Same(const TilePoint16* a, const std::vector<DisplayPoint>& b) {
    for (size_t i = 0; i < b.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    }
    return true;
}

// Tiles at two levels, negative and wide columns (entry widths above one
// byte), written and read back.
TEST(DisplayLayerWriter, RoundTripsBothLayers) {
    DisplayLayerWriter areas(DisplayLayerWriter::Kind::kAreas);
    DisplayLayerWriter roads(DisplayLayerWriter::Kind::kRoads);
    // Level, column, row. Row 1 of level 0 and the whole of level 2 are left without tiles for the
    // failing lookups below.
    const int32_t tiles[][3] = {{0, -1, 0}, {0, 0, 0}, {0, 300, 2}, {3, 1, 1}};
    std::string error;
    for (const auto& t : tiles) {
        // Gives 99, 100, 420 and 111 for the four tiles, so no two share their content.
        const int seed = t[1] + 10 * t[2] + 100;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(cardbuilder::EncodeAreaBlock(SampleAreas(seed), &bytes, &error)) << error;
        areas.SetBlock(t[0], t[1], t[2], bytes);
        // The reader refuses records with more points than the section header's maximum, so the
        // writer is told the largest count of each tile.
        areas.NotePoints(cardbuilder::MaxRecordPoints(SampleAreas(seed)));
        ASSERT_TRUE(cardbuilder::EncodeRoadBlock(SampleRoads(seed), &bytes, &error)) << error;
        roads.SetBlock(t[0], t[1], t[2], bytes);
        roads.NotePoints(cardbuilder::MaxRoadPoints(SampleRoads(seed)));
    }
    std::vector<uint8_t> areaBytes, roadBytes;
    ASSERT_TRUE(areas.Build(&areaBytes, &error)) << error;
    ASSERT_TRUE(roads.Build(&roadBytes, &error)) << error;

    test::LayerMap map;
    ASSERT_TRUE(map.Open(roadBytes, areaBytes, 10));
    BaseMapLayer a;
    RoadDrawLayer r;
    ASSERT_EQ(a.OpenSection(&map.db, 2), 0);
    ASSERT_EQ(r.OpenSection(&map.db, 1), 0);
    EXPECT_EQ(a.maxRecordPoints(), 7u);
    EXPECT_EQ(r.maxRoadPoints(), 3u);
    // Three ways to miss: column 1 lies between the used columns -1 and 300, row 1 between the
    // used rows 0 and 2, and level 2 has no tiles at all.
    EXPECT_EQ(a.SelectTile(1, 0, 0), -1);
    EXPECT_EQ(r.SelectTile(0, 1, 0), -1);
    EXPECT_EQ(a.SelectTile(1, 1, 2), -1);
    for (const auto& t : tiles) {
        const int seed = t[1] + 10 * t[2] + 100;
        SCOPED_TRACE(seed);
        const AreaBlockContent want = SampleAreas(seed);
        // SelectTile takes column, row, level, while SetBlock above takes the level first.
        ASSERT_EQ(a.SelectTile(t[1], t[2], t[0]), 0);
        size_t k = 0;
        cardbuilder::DisplayArea got;
        AreaRecord rec;
        uint32_t total = 0;
        // Passing true starts at the first record, false goes on to the next. The check of k after
        // the loop catches a section that ends too early.
        for (bool s = true; a.NextArea(&rec, &total, s); s = false, ++k) {
            ASSERT_LT(k, want.areas.size());
            EXPECT_EQ(rec.type, want.areas[k].type);
            ASSERT_EQ(rec.ringCount, want.areas[k].rings.size());
            // The rings' points lie one after another in a single array, so p moves on by each
            // ring's size.
            const TilePoint16* p = rec.points;
            for (int i = 0; i < rec.ringCount; ++i) {
                ASSERT_EQ(rec.RingSize(i), want.areas[k].rings[i].size());
                EXPECT_TRUE(Same(p, want.areas[k].rings[i]));
                p += rec.RingSize(i);
            }
        }
        EXPECT_EQ(k, want.areas.size());
        LineRecord line;
        ASSERT_TRUE(a.NextLine(&line, true));
        EXPECT_EQ(line.type, 1);
        ASSERT_EQ(line.pointCount, 3);
        EXPECT_TRUE(Same(line.points, want.lines[0].points));
        EXPECT_FALSE(a.NextLine(&line, false));
        SymbolRecord sym;
        ASSERT_TRUE(a.NextSymbol(&sym, true));
        EXPECT_EQ(sym.type, -2);
        PlaceLabelRecord pl;
        ASSERT_TRUE(a.NextPlaceLabel(&pl, true));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pl.text), pl.textLength), "Vella");
        EXPECT_EQ(pl.codePage, 2);
        ASSERT_TRUE(a.NextPlaceLabel(&pl, false));
        EXPECT_EQ(pl.nameId, 123456u);
        EXPECT_EQ(pl.labelClass, 7);

        const RoadBlockContent roadsWant = SampleRoads(seed);
        ASSERT_EQ(r.SelectTile(t[1], t[2], t[0]), 0);
        EXPECT_EQ(r.groupCount(), 5);
        for (int g = 0; g < 5; ++g) {
            ASSERT_EQ(r.GroupRoadCount(g), static_cast<int>(roadsWant.groups[g].size()));
            for (int k2 = 0; k2 < r.GroupRoadCount(g); ++k2) {
                const auto& w = roadsWant.groups[g][k2];
                int kind = 0;
                bool f1 = false, f2 = false;
                ASSERT_TRUE(r.GetRoadAttributes(g, k2, &kind, &f1, &f2));
                EXPECT_EQ(kind, w.kind);
                EXPECT_EQ(f1, w.flag1);
                EXPECT_EQ(f2, w.flag2);
                ASSERT_EQ(r.GetRoadPointCount(g, k2), w.points.size());
                EXPECT_TRUE(Same(r.GetRoadPoints(g, k2), w.points));
            }
        }
        uint8_t text[64];
        uint8_t cp = 0;
        uint32_t length = 0;
        RoadLabel l;
        ASSERT_TRUE(r.GetRoadLabel(0, &l, &cp, &length, text));
        EXPECT_EQ(l.nameId, 77u);
        EXPECT_EQ(l.angle, 9);
        ASSERT_TRUE(r.GetRoadLabel(1, &l, &cp, &length, text));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text), length), "A1");
        EXPECT_EQ(cp, 2);
        ASSERT_TRUE(r.GetRoadLabel(2, &l, &cp, &length, text));
        // The number label was given as the integer 42 and comes back as its decimal digits.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text), length), "42");
        EXPECT_EQ(l.position.x, 3);
    }
}

TEST(DisplayLayerWriter, RefusesWhatTheFormatCannotHold) {
    std::vector<uint8_t> bytes;
    std::string error;
    AreaBlockContent a;
    // A line record keeps its point count in one byte, so 255 points are the most it can hold.
    a.lines.push_back({0, std::vector<DisplayPoint>(256)});
    EXPECT_FALSE(cardbuilder::EncodeAreaBlock(a, &bytes, &error));
    // Assigning drops the long line, which leaves x = 4096 as the only reason to refuse: twelve
    // bits end at 4095.
    a.lines = {{0, {{4096, 0}}}};
    EXPECT_FALSE(cardbuilder::EncodeAreaBlock(a, &bytes, &error));
    RoadBlockContent r;
    r.groups[1].push_back({0, false, false, std::vector<DisplayPoint>(256)});
    EXPECT_FALSE(cardbuilder::EncodeRoadBlock(r, &bytes, &error));
    // A tile without content is no error. It encodes to zero bytes, and the reader takes a tile
    // entry of size 0 as no block.
    EXPECT_TRUE(cardbuilder::EncodeAreaBlock({}, &bytes, &error));
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace nav
