// Format variants of the road levels written byte by byte: one-byte node,
// arm and link-number forms, one- and two-byte shape offsets, value
// tables, and damaged blocks that must be refused rather than overrun.
#include <gtest/gtest.h>

#include "nav/cardbuilder/road_block_writer.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/test/road_card.h"

namespace nav {
namespace {

using cardbuilder::GeomLevelBlock;
using cardbuilder::NetLevelBlock;
using cardbuilder::NetNode;
using cardbuilder::RoadMapWriter;
using cardbuilder::RoadTileBlocks;

RoadTileBlocks OneLevelTile(NetLevelBlock net, GeomLevelBlock geom, uint16_t links, uint16_t nodes) {
    RoadTileBlocks t;
    t.record.linkCounts = {links, 0, 0, 0, 0};
    t.record.nodeCounts = {nodes, 0, 0, 0, 0};
    t.net[0] = std::move(net);
    t.geom[0] = std::move(geom);
    return t;
}

struct Opened {
    test::OpenRoadMap map;
    RoadNetwork net;
    RoadGeometry geo;
    bool Open(const RoadMapWriter& w) {
        return map.OpenWritten(w) && net.Open(&map.db(), nullptr) == 0 && geo.Open(&map.db(), nullptr) == 0;
    }
    ~Opened() {
        net.Close();
        geo.Close();
    }
};

TEST(RoadFormatTest, OneByteFormsReadTheLowSixBits) {
    // flags2 = 0x0007: three links meeting at node 3 (group 3).
    NetLevelBlock b;
    b.oneByteLinkNumbers = b.oneByteNodes = b.oneByteArms = true;
    b.lengths = {10 | 0xC000, 20 | 0xC000, 30 | 0xC000};
    b.startNodes = {0 | 0x4000, 1, 2 | 0x8000};  // ferry bits ride along
    b.endNodes = {3, 3, 3 | 0xC000};
    b.attrs = {0xE1, 0, 0};
    b.groups.resize(4);
    b.groups[1].resize(3);
    b.groups[3].push_back(NetNode{0, {0, 1 | 0x8000, 2 | 0x4000}, {1, 2, 3, 4, 5, 6}});
    b.codes = cardbuilder::NetCodeTable{{0, 2 | 0x8000}, {0x0101, 0x0202}, {}, false};
    RoadMapWriter w({}, {});
    w.AddTile(OneLevelTile(b, test::StraightGeometry(3, 4), 3, 4));
    Opened o;
    ASSERT_TRUE(o.Open(w));
    ASSERT_EQ(LoadRoadTile(o.net, 0, 0, true), 0);
    const RoadNetLevel& l = o.net.level(0);
    EXPECT_EQ(l.flags2() & 7, 7);
    EXPECT_EQ(l.StartNode(2), 2);
    EXPECT_EQ(l.GetFerryBits(0), 0x4000);
    EXPECT_EQ(l.GetFerryBits(2), 0x8000);
    EXPECT_EQ(l.EndNodeEntry(2), 3 | 0xC000);
    EXPECT_EQ(l.GetNodeGroup(3), 3);
    EXPECT_EQ(l.GetNodeArmEntry(3, 3, 1), 1 | 0x8000);
    EXPECT_EQ(l.GetNodeArmEntry(3, 3, 2), 2 | 0x4000);
    LinkStepRecord r;
    ASSERT_EQ(NextRoadLink(o.net, 0 | kDirStartToEnd, true, &r), 0);
    EXPECT_EQ(r.armCount, 3);
    EXPECT_EQ(r.arms[1], 1 | kDirEndToStart);
    EXPECT_EQ(r.turnCodes[0], 0);
    EXPECT_EQ(r.turnCodes[1], 1);
    EXPECT_EQ(r.turnCodes[2], 2);
    EXPECT_EQ(r.armFlags[2], kArmFlagEntryBit14);
    int first = -1;
    EXPECT_EQ(l.GetLinkCodes(2, &first), 1);
    uint16_t word = 0, code = 0;
    ASSERT_TRUE(l.GetRestrictionEntry(static_cast<uint32_t>(first), &word, &code));
    EXPECT_EQ(word, 2 | 0x8000);
    EXPECT_EQ(code, 0x0202);
    EXPECT_EQ(GetLinkClass(o.net, 0), 8);
    EXPECT_EQ(IsLinkFlag0(o.net, 0), 1);
}

// w1 below 256 takes one-byte offsets, from 256 on two-byte ones.
class ShapeOffsetWidth : public ::testing::TestWithParam<int> {};

TEST_P(ShapeOffsetWidth, LastLinkCountsToTheTotal) {
    const int total = GetParam();
    GeomLevelBlock g;
    g.shapes.resize(3);
    g.shapes[0].assign(5, {1, -1});
    g.shapes[1].assign(static_cast<size_t>(total - 5 - 7), {2, 3});
    g.shapes[2].assign(7, {-4, 5});
    g.nodes = {{0x534, 0xA12}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
    g.attrBytes = {0x10, 0x02};
    g.bitA = {0, 1, 0};
    RoadMapWriter w({}, {});
    w.AddTile(OneLevelTile(test::DeadEndLinks(3, 0, 10), g, 3, 6));
    Opened o;
    ASSERT_TRUE(o.Open(w));
    ASSERT_EQ(LoadRoadTile(o.geo, 0, 0, true), 0);
    const RoadGeomLevel& l = o.geo.level(0);
    EXPECT_EQ(l.shapePointTotal(), total);
    EXPECT_EQ(GetLinkShapeCount(o.geo, 2), 7);
    EXPECT_EQ(l.GetShapeOffset(2), total - 7);
    EXPECT_EQ(l.GetShapeOffset(3), total);
    ShapeStep steps[8];
    EXPECT_EQ(l.GetLinkShapePoints(2, steps, 8), 7);
    EXPECT_EQ(steps[6].dx, -4);
    EXPECT_EQ(steps[6].dy, 5);
    EXPECT_EQ(GetNodeTilePos(o.geo, 0).x, 0x534);
    EXPECT_EQ(GetNodeTilePos(o.geo, 0).y, 0xA12);
    EXPECT_EQ(IsLinkAttr10(o.geo, 0), 1);
    EXPECT_EQ(GetLinkAttrByte(o.geo, 1), 0x02);
    EXPECT_EQ(GetLinkAttrByte(o.geo, 2), 0);
    EXPECT_EQ(IsLinkInBitSetA(o.geo, 1), 1);
    EXPECT_EQ(o.geo.GetMaxShapePoints(), total);
}

INSTANTIATE_TEST_SUITE_P(Widths, ShapeOffsetWidth, ::testing::Values(255, 300));

TEST(RoadFormatTest, NodePositionBytes) {
    // Bytes 0x34, 0x12, 0xA5 are x = 0x534, y = 0xA12.
    GeomLevelBlock g;
    g.shapes.resize(1);
    g.nodes = {{0x534, 0xA12}, {0, 0}};
    const auto bytes = cardbuilder::BuildGeomLevelBlock(g);
    ASSERT_GE(bytes.size(), 7u);
    EXPECT_EQ(bytes[4], 0x34);
    EXPECT_EQ(bytes[5], 0x12);
    EXPECT_EQ(bytes[6], 0xA5);
}

TEST(RoadFormatTest, ValueTablesByDirectionAndDefault) {
    NetLevelBlock b = test::DeadEndLinks(3, 0, 10);
    // Value A: link 0 -> entry 0 (one value), links 1 and 2 -> entry 1
    // (two values: 7 one way, 9 the other).
    b.valueA = {true, 0, {5, 0x80 | 7, 9}, 2, {0, 1, 1}};
    b.valueB = {false, 0x85, {}, 0, {}};
    b.levelBits = {0, 0, 1};
    b.valueP = std::make_pair(std::vector<uint16_t>{1000, 2000, 3000}, std::vector<uint32_t>{2, 0, 1});
    RoadMapWriter w({}, {});
    w.AddTile(OneLevelTile(b, test::StraightGeometry(3, 6), 3, 6));
    Opened o;
    ASSERT_TRUE(o.Open(w));
    ASSERT_EQ(LoadRoadTile(o.net, 0, 0, true), 0);
    const RoadNetLevel& l = o.net.level(0);
    EXPECT_EQ(l.GetLinkValueA(0 | kDirStartToEnd), 5);
    EXPECT_EQ(l.GetLinkValueA(0 | kDirEndToStart), 5);
    // Level bit 0: the first value for 0x4000, the second for 0x8000.
    EXPECT_EQ(l.GetLinkValueA(1 | kDirEndToStart), 7);
    EXPECT_EQ(l.GetLinkValueA(1 | kDirStartToEnd), 9);
    // Level bit 1: the other way round.
    EXPECT_EQ(l.GetLinkValueA(2 | kDirStartToEnd), 7);
    EXPECT_EQ(l.GetLinkValueA(2 | kDirEndToStart), 9);
    for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(l.GetLinkValueB(i), 5);
    EXPECT_EQ(l.GetLinkValueP(0), 3000);
    EXPECT_EQ(l.GetLinkValueP(1), 1000);
    EXPECT_EQ(l.GetLinkLevelBit(2), 1);
}

// Truncated blocks never read past their end (the sanitizer build checks
// that). The layer pads blocks to 8 bytes with zeros, and a count that
// falls into the padding reads 0, so a cut block may still parse; one cut
// inside the fixed per-link arrays cannot.
TEST(RoadFormatTest, TruncatedBlocksAreRefused) {
    NetLevelBlock b = test::DeadEndLinks(3, 0, 10);
    b.codes = cardbuilder::NetCodeTable{{0, 1, 2}, {1, 2, 3}, {{0, 7}}, true};
    b.timeTable = cardbuilder::NetTimeTable{{0}, {{0x80000000u, 0, 0}}};
    const auto full = cardbuilder::BuildNetLevelBlock(b, 4);
    int refused = 0;
    for (size_t cut = 0; cut < full.size(); cut += 3) {
        RoadMapWriter w({}, {});
        w.AddTile(OneLevelTile(b, test::StraightGeometry(3, 6), 3, 6));
        w.SetRawNetBlock(0, 0, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
        Opened o;
        ASSERT_TRUE(o.Open(w));
        const int err = LoadRoadTile(o.net, 0, 0, true);
        EXPECT_TRUE(err == 0 || err == kMapErrFormat || err == -1) << "cut " << cut << " gave " << err;
        if (cut < 16) {
            EXPECT_NE(err, 0) << "cut " << cut;
        }
        refused += err != 0;
    }
    EXPECT_GT(refused, 5);
}

TEST(RoadFormatTest, CountsBeyondTheBlockAreRefused) {
    NetLevelBlock b = test::DeadEndLinks(2, 0, 10);
    auto bytes = cardbuilder::BuildNetLevelBlock(b, 4);
    // Claim 0x3FFF nodes in group 1: more than the tile has.
    bytes[6] = 0xFF;
    bytes[7] = 0x3F;
    RoadMapWriter w({}, {});
    w.AddTile(OneLevelTile(b, test::StraightGeometry(2, 4), 2, 4));
    w.SetRawNetBlock(0, 0, bytes);
    Opened o;
    ASSERT_TRUE(o.Open(w));
    EXPECT_EQ(LoadRoadTile(o.net, 0, 0, true), kMapErrFormat);
    EXPECT_EQ(o.net.currentTile(), -1);

    // A geometry block whose offsets run past its shape points.
    GeomLevelBlock g;
    g.shapes = {{{1, 1}}, {{1, 1}}};
    g.nodes = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    auto geo = cardbuilder::BuildGeomLevelBlock(g);
    geo[5] = 9;  // offset of link 1 beyond w1 = 2
    RoadMapWriter w2({}, {});
    w2.AddTile(OneLevelTile(test::DeadEndLinks(2, 0, 10), g, 2, 4));
    w2.SetRawGeomBlock(0, 0, geo);
    Opened o2;
    ASSERT_TRUE(o2.Open(w2));
    EXPECT_EQ(LoadRoadTile(o2.geo, 0, 0, true), kMapErrFormat);
}

// A damaged level fails the tile; its sound levels still load afterwards.
TEST(RoadFormatTest, SoundLevelsOfATileWithADamagedOneStillLoad) {
    RoadTileBlocks t;
    t.record.linkCounts = {1, 0, 1, 0, 0};
    t.record.nodeCounts = {2, 0, 2, 0, 0};
    t.net[0] = test::DeadEndLinks(1, 0, 10);
    t.net[2] = test::DeadEndLinks(1, 2, 20);
    t.geom[0] = test::StraightGeometry(1, 2);
    t.geom[2] = test::StraightGeometry(1, 2);
    RoadMapWriter w({}, {});
    w.AddTile(t);
    w.SetRawNetBlock(0, 2, {0x01, 0x00, 0x00, 0x00, 0xFF, 0x7F});
    Opened o;
    ASSERT_TRUE(o.Open(w));
    EXPECT_EQ(LoadRoadTile(o.net, 0, 0, true), kMapErrFormat);
    ASSERT_EQ(o.net.LoadTile(0, 0, 1), 0);
    EXPECT_EQ(GetLinkLength(o.net, 0), 10);
    EXPECT_EQ(LoadRoadTile(o.net, 0, 0, true), kMapErrFormat);
}

TEST(RoadFormatTest, ArmsOutsideTheTileAreRefused) {
    NetLevelBlock b;
    b.lengths = {10 | 0xC000, 20 | 0xC000};
    b.startNodes = {0, 1};
    b.endNodes = {2, 2};
    b.attrs = {0, 0};
    b.groups.resize(3);
    b.groups[1].resize(2);
    b.groups[2].push_back(NetNode{0, {0, 900}, {4, 4}});  // arm 900 does not exist
    RoadMapWriter w({}, {});
    w.AddTile(OneLevelTile(b, test::StraightGeometry(2, 3), 2, 3));
    Opened o;
    ASSERT_TRUE(o.Open(w));
    ASSERT_EQ(LoadRoadTile(o.net, 0, 0, true), 0);
    LinkStepRecord r;
    EXPECT_EQ(NextRoadLink(o.net, 0 | kDirStartToEnd, true, &r), -1);
    // A link whose own entry is not among the node's arms.
    EXPECT_EQ(NextRoadLink(o.net, 1 | kDirStartToEnd, true, &r), -1);
}

// A node group may number 15 arms; the step record holds 14.
TEST(RoadFormatTest, FifteenArmNodeIsRefusedWhole) {
    NetLevelBlock b;
    b.groups.resize(16);
    b.groups[1].resize(15);
    NetNode hub;
    for (uint16_t k = 0; k < 15; ++k) {
        b.lengths.push_back(10 | 0xC000);
        b.startNodes.push_back(k);
        b.endNodes.push_back(15);
        b.attrs.push_back(0);
        hub.arms.push_back(k);
    }
    hub.turns.assign(15 * 14, 4);
    b.groups[15].push_back(hub);
    RoadMapWriter w({}, {});
    w.AddTile(OneLevelTile(b, test::StraightGeometry(15, 16), 15, 16));
    Opened o;
    ASSERT_TRUE(o.Open(w));
    ASSERT_EQ(LoadRoadTile(o.net, 0, 0, true), 0);
    EXPECT_EQ(o.net.level(0).GetNodeGroup(15), 15);
    LinkStepRecord r;
    EXPECT_EQ(NextRoadLink(o.net, 3 | kDirStartToEnd, true, &r), kErrTooManyArms);
    EXPECT_EQ(r.armCount, 0);
    EXPECT_EQ(o.net.level(0).GetNodeLinks(15, 15), nullptr);
    // The single-arm form still reaches any arm.
    LinkRef ex;
    ASSERT_EQ(NextRoadLinkEx(o.net, 3 | kDirStartToEnd, true, 14, &ex), 0);
    EXPECT_EQ(ex.word, 14 | kDirEndToStart);
}

}  // namespace
}  // namespace nav
