// Writes a test graph as a real map card through the card builder's
// low-level road writer and opens it, so the search runs over the same
// road through the map database's own readers.
#pragma once

#include <memory>
#include <string>

#include "nav/cardbuilder/road_map_writer.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/road_view.h"
#include "nav/test/temp_dir.h"
#include "graph_to_card.h"
#include "test_graph.h"

namespace nav::test {

class GraphCard {
public:
    // Writes and opens the card; false on failure (with a gtest failure).
    bool Open(const cardbuilder::RoadMapWriter& writer);
    // The same for a container with sections added after the road map's.
    bool Open(const cardbuilder::ContainerWriter& container);
    ~GraphCard();
    RoadView& view() { return view_; }
    MapDb& db() { return db_; }

    TempDir dir;

private:
    ContainerFile file_{1};
    MapDb db_;
    RoadView view_;
};

}  // namespace nav::test
