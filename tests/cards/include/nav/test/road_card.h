// Road-map cards for the tests and the benchmarks: a map written with the
// road map writer, opened through the container, the database (with its
// map header) and the layer numbering the header asks for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "nav/cardbuilder/road_map_writer.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/test/temp_dir.h"

namespace nav::test {

// Opens a map file the way a session does: the container, the database with
// a block cache of cacheBytes, and the layers numbered for its header. 0, or
// the failing step's code (-1 when the file will not open or has no header)
// with a description in *error.
int OpenMapFile(const std::filesystem::path& path, uint32_t cacheBytes, ContainerFile* file, MapDb* db,
                std::string* error);

class OpenRoadMap {
public:
    // Opens the map file; false (with a gtest failure) when it cannot.
    bool Open(const std::filesystem::path& file);
    bool OpenWritten(const cardbuilder::RoadMapWriter& writer, const std::string& name = "road.zfs");
    // The same for a container with sections added after the road map's.
    bool OpenWritten(const cardbuilder::ContainerWriter& container, const std::string& name);
    ~OpenRoadMap();

    MapDb& db() { return db_; }
    const MapHeader* header() const { return GetMapHeader(&db_); }

    TempDir dir;

private:
    ContainerFile file_{1};
    MapDb db_;
};

// A level block of n links whose nodes are all dead ends: link k runs from
// node first + 2k to first + 2k + 1; lengths base + k, two-way.
cardbuilder::NetLevelBlock DeadEndLinks(int links, uint16_t firstNode, uint16_t lengthBase);
cardbuilder::GeomLevelBlock StraightGeometry(int links, int nodes);

// A hand-made three-tile map, tiles numbered in this order:
// - tile 0/0: on level 0 a four-arm junction J (node 4) of links 0 to 3
//   with its turn table, dead ends 1 to 3 and node 0 on the east edge at
//   4000/50 (link 0 runs from J to it over two shape points); one dead-end
//   link on each of levels 1 and 2 (links 4 and 5); link 6 on level 3
//   whose node 10 joins link 7 of level 4 (a two-arm node across levels);
// - tile 1/0: link 0 on level 0 from the edge node at 0/50 (the same
//   place as tile 0/0's node 0) to a dead end;
// - tile 0/1: one link, on level 4 only.
cardbuilder::RoadTileBlocks JunctionTile();
cardbuilder::RoadTileBlocks EastEdgeTile();
cardbuilder::RoadTileBlocks Level4OnlyTile();
void AddJunctionTiles(cardbuilder::RoadMapWriter* w);

}  // namespace nav::test
