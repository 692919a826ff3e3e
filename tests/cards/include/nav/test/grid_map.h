// A generated grid road map: tiles x tiles level-0 tiles, each holding an
// n x n grid of nodes joined by horizontal and vertical links, every tenth
// row and column a major road (level 0), the rest minor (level 2), and
// links through the tile edges to the neighbouring tiles.
#pragma once

#include "nav/test/test_graph.h"

namespace nav::test {

TestGraph GridGraph(int tiles, int n);
// The link from node (x, y) of a tile eastwards (x < n - 1).
int GridEastLink(const TestGraph& g, int tiles, int n, int tileX, int tileY, int x, int y);

}  // namespace nav::test
