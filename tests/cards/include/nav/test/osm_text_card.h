// An OpenStreetMap extract built into a road map with its text and search
// layers, and opened the way the program opens it: the header and the
// character table first, then the layer numbering of the map.
#pragma once

#include <string>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/osm_places.h"
#include "nav/cardbuilder/osm_roads.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/search/map_readers.h"
#include "nav/test/temp_dir.h"

namespace nav::test {

struct OsmTextCardFile {
    TempDir dir;  // holds the map file; outlives the file and the database
    cardbuilder::OsmRoadSet roads;
    cardbuilder::OsmPlaceSet places;
    // With withPoints set before BuildAndOpen, the points of interest of
    // the extract are read into points and written to the card.
    bool withPoints = false;
    cardbuilder::OsmPointSet points;
    cardbuilder::OsmBuildStats stats;
    ContainerFile file{1};
    MapDb db;
    search::MapReaders readers;  // opened on db

    ~OsmTextCardFile() {
        readers.Close();
        db.Close();
    }

    // Builds the extract (country: the --country of mkcard, "" none) into
    // dir and opens it with the readers; false with the reason in error.
    bool BuildAndOpen(const std::string& osm, const std::string& country, bool extended, std::string* error);
    // The link nearest to a point (a test failure when there is none).
    LinkRef At(double lat, double lon);
};

}  // namespace nav::test
