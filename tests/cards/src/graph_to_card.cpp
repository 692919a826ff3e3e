/*
 * Turns an in-memory road graph into a road map writer, tile by tile. Links are first sorted into
 * their tiles. In each tile, one pass over the links finds the level of every node and the nodes
 * get their numbers; a second pass then fills the link, node and turn lists of the five levels.
 * The numbers must be complete before the second pass, because a link stores its end nodes by
 * number and these may lie on another level. A caller's hook can change each level block before
 * the tile is added.
 */
#include "nav/test/graph_to_card.h"

#include <algorithm>
#include <map>

namespace nav::test {

namespace {

// A node with an edge link is in group 0 however many arms it has. Any other node's group is its
// number of arms, so a crossing of three links is in group 3.
int NodeGroup(const TestGraph& g, int node) {
    const GraphNode& n = g.nodes[node];
    if (n.edgeLink >= 0) return 0;
    return static_cast<int>(n.arms.size());
}

}  // namespace

cardbuilder::RoadMapWriter GraphToCard(const TestGraph& g, BlockHook hook, void* arg,
                                       cardbuilder::MapHeaderFields header) {
    header.mapType = static_cast<uint8_t>(g.format);
    if (header.zones.empty()) header.zones.push_back({});
    cardbuilder::ContainerOptions options;
    cardbuilder::RoadMapWriter writer(header, options);
    std::vector<std::vector<int>> byTile(static_cast<size_t>(g.tileCount));
    for (size_t i = 0; i < g.links.size(); ++i) {
        const int32_t t = g.TileNo(g.links[i].column, g.links[i].row);
        // A link whose tile number falls outside the map is left out of the card without an error.
        if (t >= 0 && t < g.tileCount) byTile[static_cast<size_t>(t)].push_back(static_cast<int>(i));
    }
    for (int32_t tileNo = 0; tileNo < g.tileCount; ++tileNo) {
        const int16_t col = static_cast<int16_t>(tileNo % g.tilesPerRow);
        const int16_t row = static_cast<int16_t>(tileNo / g.tilesPerRow);
        std::vector<int>& links = byTile[static_cast<size_t>(tileNo)];
        // Arms and edge entries store a link's index as it stands, so the links of a level must be
        // written in index order.
        std::sort(links.begin(), links.end(), [&](int a, int b) { return g.links[a].index < g.links[b].index; });
        // Nodes of the tile: each on the most important level of its links,
        // numbered level by level and group by group inside a level.
        std::map<int, int> nodeLevel;
        for (int id : links)
            for (int n : {g.links[id].start, g.links[id].end}) {
                auto it = nodeLevel.find(n);
                int lv = g.links[id].level;
                if (it == nodeLevel.end() || lv < it->second) nodeLevel[n] = lv;
            }
        // A level picks one of five lists here, so link levels must lie between 0 and 4.
        std::vector<std::vector<int>> levelNodes(5);
        for (auto [n, lv] : nodeLevel) levelNodes[lv].push_back(n);
        std::map<int, uint16_t> nodeIndex;
        uint16_t next = 0;
        cardbuilder::RoadTileBlocks tile;
        tile.record.column = col;
        tile.record.row = row;
        for (int lv = 0; lv < 5; ++lv) {
            auto& ns = levelNodes[lv];
            std::stable_sort(ns.begin(), ns.end(), [&](int a, int b) { return NodeGroup(g, a) < NodeGroup(g, b); });
            // The count runs on from level to level: with three nodes on level 0, the first node
            // of level 1 gets number 3. Equal groups keep the order of their node ids, which makes
            // the numbering repeatable.
            for (int n : ns) nodeIndex[n] = next++;
            tile.record.nodeCounts[lv] = static_cast<uint16_t>(ns.size());
        }
        for (int lv = 0; lv < 5; ++lv) {
            cardbuilder::NetLevelBlock& b = tile.net[lv];
            cardbuilder::GeomLevelBlock& geo = tile.geom[lv];
            bool anyLevelBit = false, anyD = false, anyA = false;
            for (int id : links) {
                const GraphLink& l = g.links[id];
                if (l.level != lv) continue;
                ++tile.record.linkCounts[lv];
                // Length and permissions share one 16-bit word, so the length must stay clear of
                // the permission bits.
                b.lengths.push_back(static_cast<uint16_t>(l.length | l.permissions));
                b.startNodes.push_back(nodeIndex[l.start]);
                uint16_t end = nodeIndex[l.end];
                uint8_t attr = l.attrByte;
                // The top two bits of the end node word are not part of the number. Format 2 takes
                // them from the same place in endNodeBits; other formats take its low two bits and
                // turn its top bits into one attribute flag. For 0x8001, format 2 adds 0x8000,
                // while the others add 0x4000 and set 0x04 in the attribute.
                if (g.format == 2) end = static_cast<uint16_t>(end | (l.endNodeBits & 0xC000));
                else {
                    end = static_cast<uint16_t>(end | ((l.endNodeBits & 3) << 14));
                    if (l.endNodeBits & 0xC000) attr |= 0x04;
                }
                b.endNodes.push_back(end);
                b.attrs.push_back(attr);
                b.levelBits.push_back(l.levelBit);
                b.bitD.push_back(l.bitD);
                anyLevelBit |= l.levelBit != 0;
                anyD |= l.bitD != 0;
                geo.bitA.push_back(l.geomBitA);
                anyA |= l.geomBitA != 0;
                geo.shapes.emplace_back();
            }
            // A column that is zero for every link of the level is passed on empty; one nonzero
            // value keeps it for all of them.
            if (!anyLevelBit) b.levelBits.clear();
            if (!anyD) b.bitD.clear();
            if (!anyA) geo.bitA.clear();
            int maxGroup = 1;
            for (int n : levelNodes[lv]) maxGroup = std::max(maxGroup, NodeGroup(g, n));
            // The lists are indexed by group, hence one more than the highest group. Groups 0 and
            // 1 exist even on a level without nodes.
            b.groups.assign(static_cast<size_t>(maxGroup) + 1, {});
            for (int n : levelNodes[lv]) {
                const GraphNode& node = g.nodes[n];
                cardbuilder::NetNode out;
                const int grp = NodeGroup(g, n);
                if (grp == 0) {
                    const GraphLink& e = g.links[node.edgeLink];
                    const GraphLink& own = g.links[node.arms[0]];
                    uint16_t side = 0;
                    // The top two bits tell on which side the neighbour tile lies. With the node's
                    // own link in column 3 and link 5 of column 2 beyond the edge, the entry is
                    // 0x4005. The own link is the node's first arm, so an edge node needs at least
                    // one.
                    if (e.column == own.column + 1) side = 0;
                    else if (e.column == own.column - 1) side = 0x4000;
                    else if (e.row == own.row - 1) side = 0x8000;
                    else side = 0xC000;
                    out.edgeEntry = static_cast<uint16_t>(e.index | side);
                } else if (grp >= 2) {
                    for (size_t k = 0; k < node.arms.size(); ++k)
                        out.arms.push_back(static_cast<uint16_t>(g.links[node.arms[k]].index |
                                                                 (node.uTurn[k] ? 0x8000 : 0) |
                                                                 (node.sequenceMark[k] ? 0x4000 : 0)));
                    // Turns go row by row without the diagonal: three arms give six values, for
                    // 0-1, 0-2, 1-0, 1-2, 2-0 and 2-1. A pair the graph doesn't mention gets 4.
                    for (int i = 0; i < grp; ++i)
                        for (int j = 0; j < grp; ++j) {
                            if (i == j) continue;
                            auto it = node.turn.find({i, j});
                            out.turns.push_back(it == node.turn.end() ? 4 : it->second);
                        }
                }
                b.groups[static_cast<size_t>(grp)].push_back(out);
                // A negative coordinate is replaced by one worked out from the node id, between
                // 100 and 3899: node 200 lands at x 3700 and y 3100.
                geo.nodes.push_back({static_cast<uint16_t>(node.x >= 0 ? node.x : 100 + (n * 37) % 3800),
                                     static_cast<uint16_t>(node.y >= 0 ? node.y : 100 + (n * 53) % 3800)});
            }
            b.valueA.single = 0;
            b.valueB.single = 0;
            // The hook runs for all five levels, empty ones too, and sees the finished block, so
            // what it changes goes into the card.
            if (hook) hook(lv, col, row, &b, arg);
        }
        writer.AddTile(tile);
    }
    return writer;
}

}  // namespace nav::test
