// Writes a test graph as a real map card through the card builder's
// low-level road writer and opens it, so the search runs over the same
// road through the map database's own readers.
#pragma once

#include <memory>
#include <string>

#include <filesystem>

#include "nav/cardbuilder/road_map_writer.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/road_view.h"
#include "nav/test/graph_to_card.h"
#include "nav/test/road_card.h"
#include "nav/test/test_graph.h"

namespace nav::test {

class GraphCard {
public:
    // Writes and opens the card; false on failure (with a gtest failure).
    bool Open(const cardbuilder::RoadMapWriter& writer);
    // The same for a container with sections added after the road map's.
    bool Open(const cardbuilder::ContainerWriter& container);
    ~GraphCard();
    RoadView& view() { return view_; }
    MapDb& db() { return map_.db(); }
    // The card's map file, for a second opening.
    std::filesystem::path path() const { return map_.dir / kFileName; }

private:
    static constexpr const char* kFileName = "graph.zfs";
    OpenRoadMap map_;
    RoadView view_;
};

}  // namespace nav::test
