/*
 * Builds a square road grid of tiles by tiles map tiles with n by n crossings in each. The inner
 * links of all tiles come first, then pairs of links that carry each line over a tile edge, and
 * last the numbering of links inside each tile. GridEastLink depends on that order, as it works
 * out a link's id by arithmetic alone.
 */
#include "nav/test/grid_map.h"

#include <algorithm>

namespace nav::test {

namespace {

struct Builder {
    TestGraph& g;
    int tiles, n;
    std::vector<int> node;  // tile-major node ids
    std::vector<std::vector<int>> tileLinks;

    // Ids run tile by tile and row by row inside a tile: with two tiles a side and n 3, crossing
    // (1, 2) of tile (1, 0) is entry 16.
    int Node(int tx, int ty, int x, int y) const { return node[((ty * tiles + tx) * n + y) * n + x]; }
    int Link(int tx, int ty, int from, int to, uint8_t level, uint16_t length) {
        GraphLink l;
        l.column = static_cast<int16_t>(tx);
        l.row = static_cast<int16_t>(ty);
        l.start = from;
        l.end = to;
        l.level = level;
        l.length = length;
        // The upper three bits hold 1 on level 0 and 4 on other levels, giving 0x2A and 0x8A.
        l.attrByte = static_cast<uint8_t>(0x0A | ((level == 0 ? 1 : 4) << 5));
        const int id = g.AddLink(l);
        tileLinks[static_cast<size_t>(ty * tiles + tx)].push_back(id);
        return id;
    }
};

}  // namespace

TestGraph GridGraph(int tiles, int n) {
    TestGraph g;
    g.tileCount = tiles * tiles;
    g.tilesPerRow = tiles;
    Builder b{g, tiles, n, {}, std::vector<std::vector<int>>(static_cast<size_t>(tiles * tiles))};
    b.node.resize(static_cast<size_t>(tiles * tiles * n * n));
    for (auto& id : b.node) id = g.AddNode();
    // Integer steps: n 10 gives 400 * 8 / 10 = 320. The two links across a tile edge take half
    // each.
    const uint16_t step = static_cast<uint16_t>(4000 / n * 8 / 10);  // metres, roughly
    auto level = [&](int line) { return static_cast<uint8_t>(line % 10 == 0 ? 0 : 2); };
    for (int ty = 0; ty < tiles; ++ty)
        for (int tx = 0; tx < tiles; ++tx) {
            for (int y = 0; y < n; ++y)
                for (int x = 0; x + 1 < n; ++x)
                    b.Link(tx, ty, b.Node(tx, ty, x, y), b.Node(tx, ty, x + 1, y), level(y), step);
            for (int x = 0; x < n; ++x)
                for (int y = 0; y + 1 < n; ++y)
                    b.Link(tx, ty, b.Node(tx, ty, x, y), b.Node(tx, ty, x, y + 1), level(x), step);
        }
    // Through the tile edges: an exit link to an edge node on this side and
    // an entry link from an edge node on the other side.
    for (int ty = 0; ty < tiles; ++ty)
        for (int tx = 0; tx < tiles; ++tx)
            for (int k = 0; k < n; ++k) {
                if (tx + 1 < tiles) {
                    const int xOut = g.AddNode(), xIn = g.AddNode();
                    const int out = b.Link(tx, ty, b.Node(tx, ty, n - 1, k), xOut, level(k), step / 2);
                    const int in = b.Link(tx + 1, ty, xIn, b.Node(tx + 1, ty, 0, k), level(k), step / 2);
                    // Each edge node points at the link on the far side, so the crossing can be
                    // followed both ways.
                    g.nodes[xOut].edgeLink = in;
                    g.nodes[xIn].edgeLink = out;
                }
                if (ty + 1 < tiles) {
                    const int yOut = g.AddNode(), yIn = g.AddNode();
                    const int out = b.Link(tx, ty, b.Node(tx, ty, k, n - 1), yOut, level(k), step / 2);
                    const int in = b.Link(tx, ty + 1, yIn, b.Node(tx, ty + 1, k, 0), level(k), step / 2);
                    g.nodes[yOut].edgeLink = in;
                    g.nodes[yIn].edgeLink = out;
                }
            }
    // Link numbers inside a tile run level by level.
    for (auto& links : b.tileLinks) {
        // This has to wait until the edge links exist, since they too are sorted in by level. Only
        // the index field changes; positions in g.links, and so the link ids, stay as they were.
        std::stable_sort(links.begin(), links.end(),
                         [&](int x, int y) { return g.links[x].level < g.links[y].level; });
        for (size_t i = 0; i < links.size(); ++i) g.links[links[i]].index = static_cast<uint16_t>(i);
    }
    return g;
}

int GridEastLink(const TestGraph& g, int tiles, int n, int tileX, int tileY, int x, int y) {
    // Horizontal links are added first in each tile, row by row.
    (void)g;
    // Each tile has n * (n - 1) links across and as many down. With two tiles a side and n 3, the
    // link from crossing (1, 2) of tile (1, 0) has id 12 + 2 * 2 + 1 = 17. x must be below n - 1,
    // as the last crossing of a row has no inner link to the east.
    const int perTile = 2 * n * (n - 1);
    return (tileY * tiles + tileX) * perTile + y * (n - 1) + x;
}

}  // namespace nav::test
