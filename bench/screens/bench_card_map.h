// Opens the road map of a card for the screen benchmarks, as the program
// does: the character table's part with it, then the map's own layer
// numbering and origin. An empty answer, or why it cannot.
#pragma once

#include <filesystem>
#include <string>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/search/code_page.h"

namespace nav::bench {

inline std::string OpenBenchCardMap(const std::filesystem::path& dir, ContainerFile& file, MapDb& db) {
    if (file.OpenHostFile(dir / "tavrin" / "db" / "navimap.zfs") != 0) return "cannot open " + dir.string();
    RegisterMapHeaderPart();
    search::RegisterCodePagePart();
    NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
    const MapHeader* header = db.Open(&file, 8 << 20) == 0 ? GetMapHeader(&db) : nullptr;
    if (!header) return "not a road map";
    NumberMapLayersFor(db.layers(), *header, false);
    SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5);
    return {};
}

}  // namespace nav::bench
