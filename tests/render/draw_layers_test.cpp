/*
 * Checks the area and road readers against sections and blocks written by hand, independently of
 * the card builder's encoder. AreaBlock and RoadBlock produce the block of one tile, Section wraps
 * it in a header, row tables and entries, and LayerMap makes it available to a layer. A layer is
 * opened on its section first, then a tile is selected, and only then are records read. The later
 * tests change single bytes or header limits at known offsets, so a change to a block's layout has
 * to be carried over to those offsets.
 */
#include "nav/render/draw_layers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "layer_section.h"

namespace nav {
namespace {

// Hand-written sections, byte by byte from the format: a header, level 0
// over columns 5..7 and rows 3..4 with its row table at 2048, level 1
// present over one tile with a row table at 2072, the other levels without
// blocks. Row 3: first column 6, one column, one-byte offset and size
// fields, entries at 2100, base 2304. Row 4: first column 6, two columns,
// entries at 2110 (column 6 size 0, column 7 the same block), base 2304.
struct Bytes {
    std::vector<uint8_t> b;
    // Pads with zeros up to an absolute offset. It never cuts back, so if the bytes before it have
    // already run past that offset, what follows lands too late and the offsets written elsewhere
    // no longer match.
    void At(size_t at) {
        if (b.size() < at) b.resize(at, 0);
    }
    void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
    // Low byte first; u32 builds on this, so 0x01020304 is stored as 04 03 02 01.
    void u16(uint32_t v) { u8(v & 0xFF), u8(v >> 8); }
    void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    void Put16(size_t at, uint32_t v) { b[at] = v & 0xFF, b[at + 1] = (v >> 8) & 0xFF; }
    void Put32(size_t at, uint32_t v) { Put16(at, v & 0xFFFF), Put16(at + 2, v >> 16); }
};

// Builds a section with the same block reachable at column 6 of row 3, column 7 of row 4 and
// column 0, row 0 of level 1. The last three parameters exist to damage the header: a largest
// block size that is too small, a wrong magic or a wrong version. A largest of 0 means the block's
// own size rounded up to 8, for example 80 for the 75-byte area block.
std::vector<uint8_t> Section(bool areas, const std::vector<uint8_t>& block, uint32_t maxPoints,
                             uint32_t largest = 0, uint16_t magic = 0x1500, uint16_t version = 0x2000) {
    Bytes s;
    s.At(16);
    s.u16(magic);
    s.u16(version);
    s.u32(largest ? largest : static_cast<uint32_t>((block.size() + 7) / 8 * 8));
    s.u32(0);
    // Six level records of 12 bytes each: first and last column, first and last row, offset of the
    // row table. The offset 0xFFFFFFFF marks a level without one.
    for (int l = 0; l < 6; ++l) {
        if (l == 0) {
            s.u16(5), s.u16(7), s.u16(3), s.u16(4), s.u32(2048);
        } else if (l == 1) {
            s.u16(0), s.u16(0), s.u16(0), s.u16(0), s.u32(2072);
        } else {
            s.u16(0), s.u16(0), s.u16(0), s.u16(0), s.u32(0xFFFFFFFFu);
        }
    }
    s.At(256);
    // The two kinds of section keep their point maximum in different places and widths: four bytes
    // at 1280 for areas, one byte at 256 for roads.
    if (areas) {
        s.At(1280);
        s.u32(maxPoints);
    } else {
        s.u8(maxPoints);
    }
    // Entries give a block's size in units of 8 bytes, rounded up: 75 bytes make 10 units, and the
    // reader then reports a length of 80.
    const uint32_t units = static_cast<uint32_t>((block.size() + 7) / 8);
    s.At(2048);
    // A row record is 12 bytes, so two rows from 2048 on put level 1's table at 2072, as its level
    // record says.
    s.u16(6), s.u16(1), s.u32(2100), s.u32(2304);  // row 3
    s.u16(6), s.u16(2), s.u32(2110), s.u32(2304);  // row 4
    s.u16(0), s.u16(1), s.u32(2120), s.u32(2304);  // level 1, row 0
    s.At(2100);
    s.u8(0), s.u8(units);
    s.At(2110);
    // Offset and size for column 6, then for column 7. Size 0 says that column 6 has no block,
    // although it lies within the row's range.
    s.u8(0), s.u8(0), s.u8(0), s.u8(units);
    s.At(2120);
    s.u8(0), s.u8(units);
    s.At(2304);
    s.b.insert(s.b.end(), block.begin(), block.end());
    s.At(2304 + units * 8 + 64);
    return s.b;
}

// Packs a point into three bytes: the low bytes of x and y, then a byte with the top four bits of
// x below those of y. For x = 3999 (0xF9F) and y = 0 that is 9F 00 0F. Values have to stay below
// 4096, since a larger x would spill into the bits of y.
void Pt(Bytes& b, uint32_t x, uint32_t y) {
    b.u8(x & 0xFF);
    b.u8(y & 0xFF);
    b.u8((x >> 8) | ((y >> 8) << 4));
}

TEST(UnpackTilePoints, TakesTwelveBitsEach) {
    // The third byte of each point holds the upper bits: 0xAB gives its low nibble B to x (0xB34)
    // and its high nibble A to y (0xA12).
    const uint8_t packed[6] = {0x34, 0x12, 0xAB, 0x9F, 0x0F, 0xF0};
    TilePoint16 p[2];
    UnpackTilePoints(2, packed, p);
    EXPECT_EQ(p[0].x, 0xB34);
    EXPECT_EQ(p[0].y, 0xA12);
    EXPECT_EQ(p[1].x, 0x09F);
    EXPECT_EQ(p[1].y, 0xF0F);
}

// Areas: a one-ring square (16 bytes, no pad) and a triangle (13 bytes and
// a pad), two lines, a symbol and place labels (own text of length 0, a
// name reference).
std::vector<uint8_t> AreaBlock() {
    Bytes b;
    b.u8(0x0F);  // all four sections, 1-byte counts and offsets
    // Each section has a count and then an offset from the start of the block. The damage tests
    // rely on these places: byte 3 is the line count and byte 4 the line offset.
    b.u8(2), b.u8(10);
    b.u8(2), b.u8(40);
    b.u8(1), b.u8(56);
    b.u8(2), b.u8(61);
    b.At(10);
    // Type, ring count, then a 16-bit size for each ring, with the points after it: 4 + 4 * 3 = 16
    // bytes.
    b.u8(13), b.u8(1), b.u16(4);
    Pt(b, 0, 0), Pt(b, 3999, 0), Pt(b, 3999, 3999), Pt(b, 0, 3999);
    b.u8(42), b.u8(1), b.u16(3);  // at 26
    Pt(b, 10, 10), Pt(b, 20, 10), Pt(b, 15, 2000);
    // 4 + 3 * 3 = 13 bytes, padded to an even length. The value is not zero so that a reader
    // taking it for data would show.
    b.u8(0xEE);  // the pad byte
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_EQ(b.b.size(), 40u);
    b.u8(3), b.u8(2), Pt(b, 1, 2), Pt(b, 3, 4);     // lines at 40
    b.u8(1), b.u8(1), Pt(b, 5, 6);                   // at 48, 53 long
    b.At(56);
    b.u8(0x34), b.u8(0x12), Pt(b, 7, 8);             // symbol 0x1234
    // The top bit of the first byte tells the two forms apart and the rest is the class: 0x05 is
    // own text of class 5, 0x82 a name reference of class 2.
    b.u8(0x05), Pt(b, 9, 9), b.u8(3), b.u8(0);       // at 61: own text, length 0
    b.u8(0x82), Pt(b, 11, 12), b.u32(0x01020304);    // name reference
    return b.b;
}

TEST(BaseMapLayer, DecodesEveryRecordKind) {
    test::LayerMap map;
    ASSERT_TRUE(map.Open({}, Section(true, AreaBlock(), 8)));
    BaseMapLayer layer;
    ASSERT_EQ(layer.OpenSection(&map.db, 2), 0);
    EXPECT_EQ(layer.maxRecordPoints(), 8u);
    ASSERT_EQ(layer.SelectTile(6, 3, 0), 0);

    AreaRecord a;
    uint32_t total = 0;
    ASSERT_TRUE(layer.NextArea(&a, &total, true));
    EXPECT_EQ(a.type, 13);
    // The total counts the points of the whole record, which with one ring equals that ring's
    // size.
    EXPECT_EQ(total, 4u);
    EXPECT_EQ(a.RingSize(0), 4);
    EXPECT_EQ(a.points[2].x, 3999);
    EXPECT_EQ(a.points[2].y, 3999);
    ASSERT_TRUE(layer.NextArea(&a, &total, false));
    EXPECT_EQ(a.type, 42);
    EXPECT_EQ(total, 3u);
    EXPECT_EQ(a.points[2].y, 2000);
    EXPECT_FALSE(layer.NextArea(&a, &total, false));

    LineRecord l;
    ASSERT_TRUE(layer.NextLine(&l, true));
    EXPECT_EQ(l.type, 3);
    ASSERT_EQ(l.pointCount, 2);
    EXPECT_EQ(l.points[1].x, 3);
    ASSERT_TRUE(layer.NextLine(&l, false));
    EXPECT_EQ(l.points[0].y, 6);
    EXPECT_FALSE(layer.NextLine(&l, false));

    SymbolRecord s;
    ASSERT_TRUE(layer.NextSymbol(&s, true));
    EXPECT_EQ(s.type, 0x1234);
    EXPECT_EQ(s.point.x, 7);

    PlaceLabelRecord p;
    ASSERT_TRUE(layer.NextPlaceLabel(&p, true));
    EXPECT_FALSE(p.isNameRef);
    EXPECT_EQ(p.labelClass, 5);
    EXPECT_EQ(p.codePage, 3);
    // Empty text still counts as a label; the next call has to step over exactly its six bytes to
    // find the name reference.
    EXPECT_EQ(p.textLength, 0);
    ASSERT_TRUE(layer.NextPlaceLabel(&p, false));
    EXPECT_TRUE(p.isNameRef);
    EXPECT_EQ(p.labelClass, 2);
    EXPECT_EQ(p.nameId, 0x01020304u);
    EXPECT_EQ(p.point.y, 12);
    EXPECT_FALSE(layer.NextPlaceLabel(&p, false));
}

TEST(BaseMapLayer, SelectingTheSameTileKeepsTheCursors) {
    test::LayerMap map;
    ASSERT_TRUE(map.Open({}, Section(true, AreaBlock(), 8)));
    BaseMapLayer layer;
    ASSERT_EQ(layer.OpenSection(&map.db, 2), 0);
    ASSERT_EQ(layer.SelectTile(6, 3, 0), 0);
    AreaRecord a;
    uint32_t total = 0;
    ASSERT_TRUE(layer.NextArea(&a, &total, true));
    // Selecting the tile again must not rewind: the next area is the second one (42). Only passing
    // true goes back to the first (13).
    ASSERT_EQ(layer.SelectTile(6, 3, 0), 0);
    ASSERT_TRUE(layer.NextArea(&a, &total, false));
    EXPECT_EQ(a.type, 42);
    ASSERT_TRUE(layer.NextArea(&a, &total, true));
    EXPECT_EQ(a.type, 13);
}

TEST(DrawLayer, FindsBlocksOnlyWhereTheRowTablesSay) {
    test::LayerMap map;
    ASSERT_TRUE(map.Open({}, Section(true, AreaBlock(), 8)));
    BaseMapLayer layer;
    ASSERT_EQ(layer.OpenSection(&map.db, 2), 0);
    struct Case {
        int32_t column, row;
        int level;
        int result;
    };
    // The order matters for row 4: column 6 is asked once before and once after column 7 has
    // loaded a block, so an entry of size 0 must not be answered with the block still buffered.
    const Case cases[] = {
        {6, 3, 0, 0},   // the block
        {5, 3, 0, -1},  // left of the row's first column
        {7, 3, 0, -1},  // at first column + count
        {6, 4, 0, -1},  // entry of size 0
        {7, 4, 0, 0},   // the same block through row 4
        {6, 4, 0, -1},  // size 0 again after a buffered block
        {8, 3, 0, -1},  // outside the level's columns
        {6, 5, 0, -1},  // outside the level's rows
        {0, 0, 1, 0},   // level 1
        {0, 0, 2, -1},  // a level without row table
        {0, 0, 6, -1},  // no such level
    };
    for (const Case& c : cases) {
        const uint8_t* block = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(layer.FetchBlock(&block, &length, c.column, c.row, c.level), c.result)
            << c.column << "," << c.row << " level " << c.level;
        if (c.result == 0) {
            ASSERT_EQ(length, 80u);
            EXPECT_EQ(block[0], 0x0F);
        }
    }
}

TEST(DrawLayer, RefusesAWrongMagicOrVersion) {
    test::LayerMap map;
    // The road section has a wrong version and the area section a wrong magic. Both give -101,
    // while section number 9 gives -105.
    ASSERT_TRUE(map.Open(Section(false, {1}, 8, 0, 0x1500, 0x2001), Section(true, AreaBlock(), 8, 0, 0x1501)));
    BaseMapLayer areas;
    EXPECT_EQ(areas.OpenSection(&map.db, 2), -101);
    RoadDrawLayer roads;
    EXPECT_EQ(roads.OpenSection(&map.db, 1), -101);
    EXPECT_EQ(roads.OpenSection(&map.db, 9), -105);
}

// Three roads in groups 0 (two) and 2 (one); group 1 empty.
std::vector<uint8_t> RoadBlock(bool labels) {
    Bytes b;
    // Group count, label count, number of text bytes and the total number of points P, which is 6
    // here. The road counts of the three groups follow.
    b.u8(3), b.u8(labels ? 3 : 0), b.u16(labels ? 12 : 0), b.u16(6);
    b.u16(2), b.u16(0), b.u16(1);
    // Only first points are stored. A road ends where the next one begins and the last one ends at
    // P: 2 - 0, 3 - 2 and 6 - 3 points.
    b.u16(0), b.u16(2), b.u16(3);   // first points: 2, 1 and 3 points
    // One nibble for each road, low nibble first. Its low two bits are the kind, bit 2 is the
    // first flag and bit 3 the second: 5 is kind 1 with the first flag, 14 is kind 2 with both.
    b.u8(0x51), b.u8(0x0E);         // nibbles: 1, 5, 14
    for (int i = 0; i < 6; ++i) Pt(b, 100 * i, 3999 - i);
    EXPECT_EQ(b.b.size(), 38u);
    if (!labels) return b.b;
    b.u16(0);  // pad to 40
    // Own text: code page 1 from bit 23 up, bit 22 for characters from the text bytes, length 5
    // from bit 16 up and offset 7 in the low half, which picks HELLO out of the text below.
    b.u32(0x40000000u | 1u << 23 | 0x00400000u | 5u << 16 | 7u);
    // Without bit 22 the low part is a number, returned as its decimal digits.
    b.u32(0x40000000u | 1234u);
    // The top bit marks a name reference; the rest is the id, and no text is returned.
    b.u32(0x80000000u | 0x12345u);
    const char* text = "abcdefgHELLO";
    b.b.insert(b.b.end(), text, text + 12);
    Pt(b, 1, 2), Pt(b, 3, 4), Pt(b, 5, 6);
    b.u8(10), b.u8(20), b.u8(30);
    return b.b;
}

TEST(RoadDrawLayer, DecodesGroupsAttributesAndPoints) {
    test::LayerMap map;
    ASSERT_TRUE(map.Open(Section(false, RoadBlock(false), 3), {}));
    RoadDrawLayer layer;
    ASSERT_EQ(layer.OpenSection(&map.db, 1), 0);
    ASSERT_EQ(layer.SelectTile(6, 3, 0), 0);
    EXPECT_EQ(layer.groupCount(), 3);
    EXPECT_EQ(layer.GroupRoadCount(0), 2);
    EXPECT_EQ(layer.GroupRoadCount(1), 0);
    EXPECT_EQ(layer.GroupRoadCount(2), 1);
    // Group 4 is beyond the block's three groups and reads as empty, so callers may walk all five
    // groups without asking for the group count.
    EXPECT_EQ(layer.GroupRoadCount(4), 0);
    EXPECT_EQ(layer.labelCount(), 0u);

    struct Case {
        int group, road, kind;
        bool f1, f2;
        uint32_t points;
        int firstX;
    };
    // Road 0 of group 2 is the third road of the block, since roads are numbered across the
    // groups. Its first point is number 3, hence x = 300 and y = 3996.
    const Case cases[] = {{0, 0, 1, false, false, 2, 0}, {0, 1, 1, true, false, 1, 200},
                          {2, 0, 2, true, true, 3, 300}};
    for (const Case& c : cases) {
        int kind = -1;
        bool f1 = false, f2 = false;
        ASSERT_TRUE(layer.GetRoadAttributes(c.group, c.road, &kind, &f1, &f2));
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(f1, c.f1);
        EXPECT_EQ(f2, c.f2);
        EXPECT_EQ(layer.GetRoadPointCount(c.group, c.road), c.points);
        const TilePoint16* p = layer.GetRoadPoints(c.group, c.road);
        EXPECT_EQ(p[0].x, c.firstX);
        EXPECT_EQ(p[0].y, 3999 - c.firstX / 100);
    }
    int kind = 0;
    bool f1 = false, f2 = false;
    // An empty group, a road past its group's end and a group out of range all return false.
    EXPECT_FALSE(layer.GetRoadAttributes(1, 0, &kind, &f1, &f2));
    EXPECT_FALSE(layer.GetRoadAttributes(0, 2, &kind, &f1, &f2));
    EXPECT_FALSE(layer.GetRoadAttributes(5, 0, &kind, &f1, &f2));
}

TEST(RoadDrawLayer, DecodesTheThreeKindsOfLabel) {
    test::LayerMap map;
    ASSERT_TRUE(map.Open(Section(false, RoadBlock(true), 3), {}));
    RoadDrawLayer layer;
    ASSERT_EQ(layer.OpenSection(&map.db, 1), 0);
    ASSERT_EQ(layer.SelectTile(6, 3, 0), 0);
    ASSERT_EQ(layer.labelCount(), 3u);
    uint8_t text[64];
    uint8_t codePage = 0;
    uint32_t length = 0;
    RoadLabel l;
    ASSERT_TRUE(layer.GetRoadLabel(0, &l, &codePage, &length, text));
    EXPECT_TRUE(l.ownText);
    EXPECT_EQ(codePage, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), length), "HELLO");
    EXPECT_EQ(l.position.x, 1);
    EXPECT_EQ(l.angle, 10);
    ASSERT_TRUE(layer.GetRoadLabel(1, &l, &codePage, &length, text));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), length), "1234");
    ASSERT_TRUE(layer.GetRoadLabel(2, &l, &codePage, &length, text));
    EXPECT_FALSE(l.ownText);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(l.nameId, 0x12345u);
    EXPECT_EQ(l.angle, 30);
    EXPECT_FALSE(layer.GetRoadLabel(3, &l, &codePage, &length, text));
}

// Damaged blocks are refused or end their section; nothing is read past
// the block (the sanitizers watch).
TEST(DrawLayers, RefuseDamagedBlocks) {
    // A block larger than the header's largest block.
    {
        test::LayerMap map;
        // The header claims 16 bytes as the largest block while the entry announces 80, so the
        // tile itself is refused.
        ASSERT_TRUE(map.Open({}, Section(true, AreaBlock(), 8, 16)));
        BaseMapLayer layer;
        ASSERT_EQ(layer.OpenSection(&map.db, 2), 0);
        EXPECT_EQ(layer.SelectTile(6, 3, 0), -1);
    }
    // An area with more points than the header's maximum; a section offset
    // past the block.
    {
        test::LayerMap map;
        // With a maximum of 3 the four-point square ends the area section, yet the tile stays
        // selected and its lines can still be read.
        ASSERT_TRUE(map.Open({}, Section(true, AreaBlock(), 3)));
        BaseMapLayer layer;
        ASSERT_EQ(layer.OpenSection(&map.db, 2), 0);
        ASSERT_EQ(layer.SelectTile(6, 3, 0), 0);
        AreaRecord a;
        uint32_t total = 0;
        EXPECT_FALSE(layer.NextArea(&a, &total, true));
        LineRecord l;
        EXPECT_TRUE(layer.NextLine(&l, true));
    }
    {
        std::vector<uint8_t> block = AreaBlock();
        block[4] = 200;  // line section offset beyond the 80-byte block
        test::LayerMap map;
        ASSERT_TRUE(map.Open({}, Section(true, block, 8)));
        BaseMapLayer layer;
        ASSERT_EQ(layer.OpenSection(&map.db, 2), 0);
        EXPECT_EQ(layer.SelectTile(6, 3, 0), -1);
    }
    {
        std::vector<uint8_t> block = AreaBlock();
        // The count alone does not make the tile fail. NextLine has to stop when the bytes run
        // out, and since bytes after the two real lines may pass for records, the test only asks
        // for fewer than nine.
        block[3] = 9;  // nine lines where the block holds two
        test::LayerMap map;
        ASSERT_TRUE(map.Open({}, Section(true, block, 8)));
        BaseMapLayer layer;
        ASSERT_EQ(layer.OpenSection(&map.db, 2), 0);
        ASSERT_EQ(layer.SelectTile(6, 3, 0), 0);
        LineRecord l;
        int n = 0;
        for (bool restart = true; layer.NextLine(&l, restart); restart = false) ++n;
        EXPECT_LT(n, 9);
    }
    // Road blocks: six groups; a point index past P; a road longer than the
    // header's maximum; label text outside the text bytes.
    struct RoadCase {
        size_t at;
        uint8_t value;
        uint8_t maxPoints;
        int result;
    };
    // Byte offset, new value, header maximum, result. Byte 16 is the third road's first point, 9
    // where P is 6. The third case leaves the block unchanged and lowers the maximum to 2 against
    // a road of three points. The last sets P to 200, whose points would need 600 bytes in a
    // 40-byte block.
    const RoadCase cases[] = {{0, 6, 3, -1}, {16, 9, 3, -1}, {0, 3, 2, -1}, {4, 200, 3, -1}};
    for (const RoadCase& c : cases) {
        std::vector<uint8_t> block = RoadBlock(false);
        block[c.at] = c.value;
        test::LayerMap map;
        ASSERT_TRUE(map.Open(Section(false, block, c.maxPoints), {}));
        RoadDrawLayer layer;
        ASSERT_EQ(layer.OpenSection(&map.db, 1), 0);
        EXPECT_EQ(layer.SelectTile(6, 3, 0), c.result) << "byte " << c.at;
    }
    {
        std::vector<uint8_t> block = RoadBlock(true);
        // Byte 40 is the low byte of the first label word, its text offset. Only that label fails;
        // the number label after it needs no text bytes and still decodes.
        block[40] = 9;  // text offset 9 + length 5 > 12 bytes
        test::LayerMap map;
        ASSERT_TRUE(map.Open(Section(false, block, 3), {}));
        RoadDrawLayer layer;
        ASSERT_EQ(layer.OpenSection(&map.db, 1), 0);
        ASSERT_EQ(layer.SelectTile(6, 3, 0), 0);
        uint8_t text[64];
        uint8_t cp = 0;
        uint32_t length = 0;
        RoadLabel l;
        EXPECT_FALSE(layer.GetRoadLabel(0, &l, &cp, &length, text));
        EXPECT_TRUE(layer.GetRoadLabel(1, &l, &cp, &length, text));
    }
}

// Random damage to both blocks: every decode stays inside the bytes.
TEST(DrawLayers, ShortFuzzOfBothDecoders) {
    uint32_t seed = 12345;
    // A fixed seed makes each run repeat the same damage. The upper 16 bits are used because the
    // low bits of such a generator repeat after short periods.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int round = 0; round < 150; ++round) {
        std::vector<uint8_t> area = AreaBlock();
        std::vector<uint8_t> road = RoadBlock(true);
        for (int k = 0; k < 4; ++k) {
            area[next() % area.size()] = static_cast<uint8_t>(next());
            road[next() % road.size()] = static_cast<uint8_t>(next());
        }
        test::LayerMap map;
        // Only the blocks are damaged and the headers stay well formed, so opening must succeed.
        // The point maxima vary too, down to 0.
        ASSERT_TRUE(map.Open(Section(false, road, static_cast<uint8_t>(next() % 8)),
                             Section(true, area, next() % 16)));
        BaseMapLayer a;
        RoadDrawLayer r;
        ASSERT_EQ(a.OpenSection(&map.db, 2), 0);
        ASSERT_EQ(r.OpenSection(&map.db, 1), 0);
        if (a.SelectTile(6, 3, 0) == 0) {
            AreaRecord ar;
            uint32_t total = 0;
            for (bool s = true; a.NextArea(&ar, &total, s); s = false) {
                for (int i = 0; i < ar.ringCount; ++i) (void)ar.RingSize(i);
            }
            LineRecord l;
            for (bool s = true; a.NextLine(&l, s); s = false) {}
            SymbolRecord sy;
            for (bool s = true; a.NextSymbol(&sy, s); s = false) {}
            PlaceLabelRecord p;
            for (bool s = true; a.NextPlaceLabel(&p, s); s = false) {
                uint32_t sum = 0;
                // Touches each text byte, so that a pointer or length leading outside the block is
                // noticed by the sanitizers.
                for (uint32_t i = 0; i < p.textLength; ++i) sum += p.text[i];
                (void)sum;
            }
        }
        if (r.SelectTile(6, 3, 0) == 0) {
            for (int g = 0; g < 5; ++g) {
                for (int k = 0; k < r.GroupRoadCount(g); ++k) {
                    int kind = 0;
                    bool f1 = false, f2 = false;
                    r.GetRoadAttributes(g, k, &kind, &f1, &f2);
                    const uint32_t n = r.GetRoadPointCount(g, k);
                    const TilePoint16* p = r.GetRoadPoints(g, k);
                    // A road without points would make n - 1 wrap around. Otherwise the last point
                    // is read, and twelve bits keep it below 4096.
                    if (n > 0) {
                        EXPECT_LT(p[n - 1].x, 4096);
                    }
                }
            }
            uint8_t text[64];
            uint8_t cp = 0;
            uint32_t length = 0;
            RoadLabel l;
            for (uint32_t i = 0; i < r.labelCount(); ++i) r.GetRoadLabel(i, &l, &cp, &length, text);
        }
    }
}

}  // namespace
}  // namespace nav
