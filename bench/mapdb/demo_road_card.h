// The demo town's road map (demo/town.osm, NAV_DEMO_OSM) written to a
// temporary file at first use and opened, for the benchmarks that read
// roads. The file goes when the program ends.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"

namespace nav::bench {

// Turns the demo OSM file into an open MapDb in one constructor: roads are read, written as a map
// file, and opened through the container. Users must check ok before they touch db, since a failed
// step leaves the object constructed but unusable.
struct DemoRoadCard {
    std::filesystem::path file;
    ContainerFile container{1};
    MapDb db;
    bool ok = false;

    explicit DemoRoadCard(const char* benchName) {
        file = std::filesystem::temp_directory_path() /
               (std::string(benchName) + "_" + std::to_string(::getpid()) + ".zfs");
        cardbuilder::OsmRoadSet roads;
        std::string error;
        std::unique_ptr<cardbuilder::RoadMapWriter> writer;
        if (!cardbuilder::ReadOsmRoads(NAV_DEMO_OSM, &roads, &error) ||
            !cardbuilder::BuildRoadMap(roads, {}, &writer, nullptr, &error) || !writer->WriteFile(file, &error)) {
            std::fprintf(stderr, "%s: %s\n", benchName, error.c_str());
            return;
        }
        RegisterMapHeaderPart();
        // The header part is registered before this open, and the numbering and origin below are
        // read from the opened map.
        if (container.OpenHostFile(file) != 0 || db.Open(&container, 8 << 20) != 0) return;
        NumberMapLayersFor(db.layers(), *GetMapHeader(&db), false);
        SetMapOrigin(container.header().originLon * 1e-5, container.header().originLat * 1e-5);
        ok = true;
    }
    // Runs after a failed constructor too, as that returns early and doesn't throw. The map closes
    // before the container it reads from, and the file goes last.
    ~DemoRoadCard() {
        db.Close();
        container.Close();
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
    // db was opened with the address of this object's container, and a copy's destructor would
    // remove the same file.
    DemoRoadCard(const DemoRoadCard&) = delete;
    DemoRoadCard& operator=(const DemoRoadCard&) = delete;
};

}  // namespace nav::bench
