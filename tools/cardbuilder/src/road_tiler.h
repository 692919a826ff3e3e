// Inner steps of the OSM road map build, shared by its two sources.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/osm_roads.h"
#include "link_extras.h"

namespace nav::cardbuilder {

// A point in map units (1e-5 degree) from the map origin.
struct Pt {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Pt& o) const { return x == o.x && y == o.y; }
};

enum class EndKind { kReal, kEdge, kSynthetic };

struct EndKey {
    EndKind kind = EndKind::kReal;
    int64_t id = 0;
    bool operator<(const EndKey& o) const { return kind != o.kind ? kind < o.kind : id < o.id; }
};

// A stretch of one road inside one level-0 tile: a link to be.
struct Piece {
    int road = 0;
    int32_t column = 0;
    int32_t row = 0;
    EndKey start;
    EndKey end;
    std::vector<Pt> pts;  // start node, shape points, end node
    double metres = 0;
};

// Where a road leaves one tile for a neighbour: the piece that ends at the
// edge, the piece that starts there, and the step between their tiles.
struct Crossing {
    int ending = -1;
    int starting = -1;
    int dc = 0;
    int dr = 0;
};

double Metres(const Pt& a, const Pt& b, int32_t originLat);
// Numbers the pieces of every tile and adds the tiles to the writer. With
// extras (one per piece) their level data go into the blocks; with a trace
// (one per piece) it receives each piece's tile, link and time domains.
bool BuildTiles(const OsmRoadSet& set, const std::vector<Piece>& pieces, const std::vector<Crossing>& crossings,
                int32_t originLat, RoadMapWriter* writer, OsmBuildStats* stats, const ProgressFn& progress,
                std::string* error, const std::vector<PieceExtras>* extras = nullptr,
                std::vector<PieceTrace>* trace = nullptr);
void CutRoads(const OsmRoadSet& set, int32_t originLon, int32_t originLat, std::vector<Piece>* pieces,
              std::vector<Crossing>* crossings);

}  // namespace nav::cardbuilder
