/*
 * Opens road maps from disk for tests and builds three small road tiles. A written map goes into
 * dir and then through OpenMapFile, which numbers the layers, opens the database and numbers the
 * layers again from its header. The tile builders number links and nodes on through the levels of
 * a tile, so the counts in the record, the node groups and the geometry have to change together.
 */
#include "nav/test/road_card.h"

#include <gtest/gtest.h>

#include "nav/mapdb/layer_numbering.h"

namespace nav::test {

using cardbuilder::NetLevelBlock;
using cardbuilder::NetNode;
using cardbuilder::RoadTileBlocks;

// Returns 0, or a non-zero code with *error filled in. Nothing is closed on failure, so the caller
// has to close file and db in either case. The code page factory stays cleared afterwards; a test
// that needs a character table must register it again.
int OpenMapFile(const std::filesystem::path& path, uint32_t cacheBytes, ContainerFile* file, MapDb* db,
                std::string* error) {
    RegisterMapHeaderPart();
    // Sketched road maps carry no character table; one registered by an
    // earlier test in the binary would fail the open.
    SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
    if (file->OpenHostFile(path) != 0) {
        *error = "cannot open " + path.string();
        return -1;
    }
    // A provisional numbering for the open; the final one follows below, once the header can be
    // read.
    NumberMapLayers(db->layers(), 4, false, false, false, false, false, false);
    const int err = db->Open(file, cacheBytes);
    const MapHeader* header = GetMapHeader(db);
    if (err != 0 || !header) {
        *error = "map database open: " + std::to_string(err);
        // err is 0 when the open went well but no header was found, so -1 is returned to keep that
        // a failure.
        return err != 0 ? err : -1;
    }
    NumberMapLayersFor(db->layers(), *header, false);
    return 0;
}

// Records a non-fatal test failure and returns false, so the test keeps running and must check the
// result itself.
bool OpenRoadMap::Open(const std::filesystem::path& path) {
    std::string error;
    if (OpenMapFile(path, 1 << 20, &file_, &db_, &error) != 0) {
        ADD_FAILURE() << error;
        return false;
    }
    return true;
}

bool OpenRoadMap::OpenWritten(const cardbuilder::RoadMapWriter& writer, const std::string& name) {
    const auto path = dir / name;
    std::string error;
    if (!writer.WriteFile(path, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return Open(path);
}

bool OpenRoadMap::OpenWritten(const cardbuilder::ContainerWriter& container, const std::string& name) {
    const auto path = dir / name;
    std::string error;
    if (!container.WriteFile(path, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return Open(path);
}

OpenRoadMap::~OpenRoadMap() {
    // The database was opened on the file, so it is closed first.
    db_.Close();
    file_.Close();
}

// Makes unconnected links: link k joins node firstNode + 2k to the one after it. DeadEndLinks(1,
// 5, 210) gives a link from 5 to 6 with the length word 210 | 0xC000 = 0xC0D2. The top two bits
// share the word, so the largest length must stay below 0x4000.
cardbuilder::NetLevelBlock DeadEndLinks(int links, uint16_t firstNode, uint16_t lengthBase) {
    cardbuilder::NetLevelBlock b;
    b.groups.resize(2);
    for (int k = 0; k < links; ++k) {
        b.lengths.push_back(static_cast<uint16_t>((lengthBase + k) | 0xC000));
        b.startNodes.push_back(static_cast<uint16_t>(firstNode + 2 * k));
        b.endNodes.push_back(static_cast<uint16_t>(firstNode + 2 * k + 1));
        b.attrs.push_back(static_cast<uint8_t>(5 << 5));
        b.groups[1].push_back({});
        b.groups[1].push_back({});
    }
    return b;
}

cardbuilder::GeomLevelBlock StraightGeometry(int links, int nodes) {
    cardbuilder::GeomLevelBlock g;
    g.shapes.resize(static_cast<size_t>(links));
    for (int k = 0; k < nodes; ++k) g.nodes.push_back({static_cast<uint16_t>(100 + k), static_cast<uint16_t>(200 + k)});
    return g;
}

namespace {

// Turn nibbles of a g-arm node from a table t[i][j] (move from arm i into
// arm j), in the stored order.
std::vector<uint8_t> Nibbles(int g, const std::vector<std::vector<uint8_t>>& t) {
    std::vector<uint8_t> out;
    for (int i = 0; i < g; ++i) {
        for (int j = 0; j < g; ++j) {
            // Leaves out the move from an arm back into itself, so g * (g - 1) values remain: 12
            // for the four arms of J, whose first row {0, 5, 0, 3} becomes 5, 0, 3.
            if (j != i) out.push_back(t[static_cast<size_t>(i)][static_cast<size_t>(j)]);
        }
    }
    return out;
}

}  // namespace

RoadTileBlocks JunctionTile() {
    RoadTileBlocks t;
    t.record.column = 0;
    t.record.row = 0;
    // By level the links are 0 to 3, then 4, 5, 6 and 7; the nodes are 0 to 4, 5 and 6, 7 and 8, 9
    // and 10, and last 11.
    t.record.linkCounts = {4, 1, 1, 1, 1};
    t.record.nodeCounts = {5, 2, 2, 2, 1};
    // Level 0: junction J (node 4) with links 0..3; E (0) on the east
    // edge; dead ends D1..D3 (1..3).
    NetLevelBlock& l0 = t.net[0];
    l0.lengths = {500 | 0xC000, 120 | 0xC000, 130 | 0x8000, 140 | 0x4000};
    l0.startNodes = {4, 4, 2, 4};
    l0.endNodes = {0, 1, 4 | 0x4000, 3};
    l0.attrs = {0x01, 0x20, 0x40, 0xE1};
    // Node numbers follow the groups: the edge node 0 in group 0, the dead ends 1 to 3 in group 1,
    // then J with its four arms as node 4 in group 4.
    l0.groups.resize(5);
    l0.groups[0].push_back(NetNode{0x0000 | 0, {}, {}});
    l0.groups[1].resize(3);
    l0.groups[4].push_back(NetNode{0, {0, 1 | 0x8000, 2 | 0x8000 | 0x4000, 3},
                                   Nibbles(4, {{0, 5, 0, 3}, {1, 0, 0, 7}, {4, 6 | 8, 0, 2}, {4, 2, 0, 0}})});
    t.geom[0].nodes = {{4000, 50}, {10, 10}, {20, 20}, {30, 30}, {2000, 2000}};
    t.geom[0].shapes = {{{10, 0}, {10, -5}}, {}, {}, {}};
    for (int k = 1; k <= 2; ++k) {
        // Level 0 uses up five nodes, so level 1 starts at node 5 and level 2 at node 7.
        const uint16_t first = static_cast<uint16_t>(3 + 2 * k);
        t.net[static_cast<size_t>(k)] = DeadEndLinks(1, first, static_cast<uint16_t>(200 + 10 * k));
        t.geom[static_cast<size_t>(k)] = StraightGeometry(1, 2);
    }
    // Level 3: link 6 from dead end 9 to N (10), N joins link 7 of level 4.
    NetLevelBlock& l3 = t.net[3];
    l3.lengths = {230 | 0xC000};
    l3.startNodes = {9};
    l3.endNodes = {10};
    l3.attrs = {0x80};
    l3.groups.resize(3);
    l3.groups[1].resize(1);
    l3.groups[2].push_back(NetNode{0, {6, 7}, Nibbles(2, {{0, 4}, {4, 0}})});
    t.geom[3] = StraightGeometry(1, 2);
    NetLevelBlock& l4 = t.net[4];
    l4.lengths = {240 | 0xC000};
    l4.startNodes = {10};
    l4.endNodes = {11};
    l4.attrs = {0xA0};
    l4.groups.resize(2);
    l4.groups[1].resize(1);
    // One link but a single node: the link's start, node 10, is counted and placed in level 3.
    t.geom[4] = StraightGeometry(1, 1);
    return t;
}

// The eastern neighbour of JunctionTile. x 0 here and x 4000 there are the same edge, so the y of
// 50 must agree in both tiles.
RoadTileBlocks EastEdgeTile() {
    RoadTileBlocks t;
    t.record.column = 1;
    t.record.row = 0;
    t.record.linkCounts = {1, 0, 0, 0, 0};
    t.record.nodeCounts = {2, 0, 0, 0, 0};
    NetLevelBlock& l0 = t.net[0];
    l0.lengths = {300 | 0xC000};
    l0.startNodes = {0};
    l0.endNodes = {1};
    l0.attrs = {0x01};
    l0.groups.resize(2);
    l0.groups[0].push_back(NetNode{0x4000 | 0, {}, {}});
    l0.groups[1].resize(1);
    // Node 0 lies where the junction tile's edge node E does.
    t.geom[0].nodes = {{0, 50}, {300, 50}};
    t.geom[0].shapes.resize(1);
    return t;
}

// Levels 0 to 3 are empty, so the nodes of level 4 start at 0.
RoadTileBlocks Level4OnlyTile() {
    RoadTileBlocks t;
    t.record.column = 0;
    t.record.row = 1;
    t.record.linkCounts = {0, 0, 0, 0, 1};
    t.record.nodeCounts = {0, 0, 0, 0, 2};
    t.net[4] = DeadEndLinks(1, 0, 50);
    t.geom[4] = StraightGeometry(1, 2);
    return t;
}

void AddJunctionTiles(cardbuilder::RoadMapWriter* w) {
    w->AddTile(JunctionTile());
    w->AddTile(EastEdgeTile());
    w->AddTile(Level4OnlyTile());
}

}  // namespace nav::test
