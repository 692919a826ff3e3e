// The road map as its readers see it: one level-0 tile at a time with its
// road levels 0 to L, topology (links, nodes, the arms met at a node) and
// geometry (node positions, link shapes) behind one numbering of links and
// nodes across the levels. Link and node indexes are tile-wide and name
// the current tile; a LinkRef names a tile and a link word.
//
// The route search, the map matcher and the tools read roads through a
// view; guidance, the map renderer and traffic are meant to as well.
//
// Loading: LoadTile and the other tile calls read the tile's topology. Its
// geometry follows the first time a geometry accessor (or LoadGeometry)
// asks for it, for the same tile and levels, so a reader that only steps
// through the network never reads shapes.
//
// Answers for a link or node that no loaded level holds are the "none"
// values each accessor names (mostly 0); nothing is read out of range.
//
// Thread: a view belongs to one thread at a time; every thread that reads
// roads opens its own view on the shared database (whose page caches are
// shared). A tile index shared through Open is used by that thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

class MapDb;
class RoadNetLevel;
class TileIndex;
struct LinkAttributes;

// The most minor road level; LoadTile's default loads levels 0 to 4.
inline constexpr int kTopRoadLevel = 4;

class RoadView final {
public:
    RoadView();
    ~RoadView();
    RoadView(const RoadView&) = delete;
    RoadView& operator=(const RoadView&) = delete;

    // Opens the road network and the road geometry of all five levels on
    // the sections the database's layer numbering names (it must be
    // filled for the map first), both on one tile index: the shared one,
    // or a private one the view opens. 0, or the first error (-105 a
    // section is missing, -101, -104). A failed open leaves the view
    // closed. The database (and a shared index) must outlive the view.
    int Open(MapDb* db, TileIndex* shared = nullptr);
    void Close();
    bool isOpen() const;

    // ---- Tiles ----
    // Makes the tile current with its levels 0 to highestLevel (clamped
    // to 0..4). 0; -1 when the map has no such tile or no link on those
    // levels (the current tile stays); or the error of a level that
    // cannot be read (no tile is current then).
    int LoadTile(int16_t column, int16_t row, int highestLevel = kTopRoadLevel);
    int LoadTileNo(int32_t tileNo, int highestLevel = kTopRoadLevel);
    // The reference's tile with the levels up to the one that holds its
    // link (a current tile only gains levels). 0, -1 or a level's error.
    int LoadTileForLink(const LinkRef& ref);
    // The tile number of a tile, -1 when the map has none there.
    int32_t FindTile(int16_t column, int16_t row) const;
    uint32_t tileCount() const;
    // The view's tile index (shared or its own); null while closed.
    TileIndex* tileIndex() const;

    int32_t currentTile() const;  // -1 for none
    int16_t tileColumn() const;
    int16_t tileRow() const;
    int highestLevel() const;     // -1 for none
    // Links of the current tile's loaded levels.
    uint32_t linksLoaded() const;
    // The loaded level that holds a link, -1 for none.
    int LevelOfLink(uint32_t link) const;
    // The current tile's south-west corner in map units.
    MapPoint tileOrigin() const;
    // The map type of the road levels (1, 2 or 4; 0 unknown), which
    // decides the restriction format.
    int mapType() const;

    // ---- Links (topology) ----
    uint16_t GetLinkLength(uint32_t link) const;  // metres, 0 for none
    // The travel permissions: kDirStartToEnd and/or kDirEndToStart.
    uint16_t GetLinkOneWay(uint32_t link) const;
    uint16_t GetLinkStartNode(uint32_t link) const;
    uint16_t GetLinkEndNode(uint32_t link) const;
    int GetLinkClass(uint32_t link) const;  // 1 to 8, 0 for none
    int IsLinkFlag0(uint32_t link) const;   // the motorway flag
    // 1 for a carriageway of a dual road: a link in its level's bit set B
    // or a one-way link of level 0; else 0.
    int IsLinkInBitSetB(uint32_t link) const;
    // Zeroed attributes for none.
    void GetLinkAttributes(uint32_t link, LinkAttributes* out) const;
    // The level reader that holds the link's tables of restrictions
    // (vehicle limits), codes, sequences and time domains; null for none.
    const RoadNetLevel* NetLevelForLink(uint32_t link) const;

    // ---- Arms ----
    // The arms at the node where travel along the link word ends
    // (forward) or began (backward). 0; -1 when the link or its node is
    // not loaded or the data is damaged; kErrTooManyArms for a node of
    // more than 14 arms.
    int NextRoadLink(uint16_t linkWord, bool forward, LinkStepRecord* out);
    // Only the k-th arm, as a link reference. 0, -1 or
    // kErrArmLevelNotLoaded (the arm lies on a level not loaded).
    int NextRoadLinkEx(uint16_t linkWord, bool forward, int arm, LinkRef* out);
    // Arm k at the end of a link of tile tileNo, loading what it needs:
    // the tile with the link's levels, all levels when the arm lies
    // further down. The arm's tile number comes back too. 0 or an error.
    int StepArm(const LinkRef& link, int32_t tileNo, bool forward, int arm, LinkRef* out,
                int32_t* outTileNo);

    // ---- Geometry ----
    // Reads the geometry of the current tile and levels unless it is at
    // hand: 0, -1 (no tile current) or the error of a level. The
    // accessors below call it; callers that must tell a tile without
    // readable geometry from a link without shape call it first.
    int LoadGeometry();
    // A node's position in map units; the tile origin for none.
    MapPoint GetNodePosition(uint32_t node);
    // The geometry's attribute byte of the link (roundabout, ramp,
    // marked stretches); 0 for none.
    uint8_t GetLinkAttrByte(uint32_t link);
    // 1 when the geometry's bit set A holds the link, else 0.
    int IsLinkInBitSetA(uint32_t link);
    // The link's polyline in stored order: start node, shape points, end
    // node. Answers the point count (at least 2), 0 (out empty) when the
    // link or one of its nodes is not loaded or the tile's geometry
    // cannot be read.
    int GetLinkPolyline(uint32_t link, std::vector<MapPoint>* out);
    int GetLinkPolylineDegrees(uint32_t link, std::vector<DegreePoint>* out);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::vector<MapPoint> scratch_;
};

}  // namespace nav
