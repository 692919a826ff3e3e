// Inner steps of the OSM road map build, shared by its two sources.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/osm_roads.h"
#include "model/link_extras.h"

namespace nav::cardbuilder {

// The side of a level-0 tile in map units; the map origin lies on the
// same grid.
inline constexpr int32_t kTile = 4000;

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
    int level = 4;  // the road's level, or a more important one it was promoted to
};

// Where a road leaves one tile for a neighbour: the piece that ends at the
// edge, the piece that starts there, and the step between their tiles.
struct Crossing {
    int ending = -1;
    int starting = -1;
    int dc = 0;
    int dr = 0;
};

struct LevelBalanceStats {
    size_t promoted = 0;      // links put on a more important level than their road's
    size_t pairedHalves = 0;  // of these, halves of a dual carriageway
    std::array<size_t, 4> islands{};  // islands joined, by level
    std::array<size_t, 4> bridges{};  // short cuts promoted, by level
    // Pieces found to be opposite halves of a dual carriageway (each with
    // the nearest other half).
    std::vector<std::pair<uint32_t, uint32_t>> dualHalves;
};

double Metres(const Pt& a, const Pt& b, int32_t originLat);
// Direction (degrees clockwise from north) away from a node along a piece,
// taken some 15 m out.
double ArmBearing(const Piece& p, bool atStart, int32_t originLat);
// The turn from arriving on an arm into leaving on another, in degrees
// (-180 .. 180, negative to the left).
double TurnAngle(double arriveBearing, double leaveBearing);

// An arm at a restriction's via node: its way and its bearing.
struct TurnArm {
    int64_t wayId = 0;
    double bearing = 0;
};
// What a turn restriction does at its via node: moves (from arm, to arm)
// that it bans and arms whose U-turn it takes away. Not applied when no
// arm belongs to the from way.
struct PlacedRestriction {
    bool applied = false;
    std::vector<std::pair<size_t, size_t>> banned;
    std::vector<size_t> noUTurn;
};
PlacedRestriction PlaceRestriction(const OsmTurnRestriction& r, const std::vector<TurnArm>& arms);
// Promotes pieces so that the links of levels 0..L form one network for
// each L wherever the whole network does, both halves of a dual
// carriageway stand on the same level, and no road closed to cars stands
// above level 4.
void BalanceLevels(const OsmRoadSet& set, std::vector<Piece>* pieces, int32_t originLat, LevelBalanceStats* stats,
                   const ProgressFn& progress);
// Numbers the pieces of every tile and adds the tiles to the writer. With
// extras (one per piece) their level data go into the blocks; with a trace
// (one per piece) it receives each piece's tile, link and time domains.
bool BuildTiles(const OsmRoadSet& set, const std::vector<Piece>& pieces, const std::vector<Crossing>& crossings,
                int32_t originLat, RoadMapWriter* writer, OsmBuildStats* stats, const ProgressFn& progress,
                std::string* error, const std::vector<PieceExtras>* extras = nullptr,
                std::vector<PieceTrace>* trace = nullptr);
// Ways are also split at the nodes of splitNodes (TMC points, whose links
// must begin and end there).
void CutRoads(const OsmRoadSet& set, int32_t originLon, int32_t originLat, std::vector<Piece>* pieces,
              std::vector<Crossing>* crossings, const std::vector<int64_t>& splitNodes = {});

}  // namespace nav::cardbuilder
