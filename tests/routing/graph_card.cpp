/*
 * Writes a container to a temporary file and opens it in stages: host file, map database, road
 * view. A stage that fails adds a gtest failure and returns false.
 */
#include "graph_card.h"

#include <gtest/gtest.h>

#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"

namespace nav::test {

bool GraphCard::Open(const cardbuilder::RoadMapWriter& writer) { return Open(writer.BuildContainer()); }

bool GraphCard::Open(const cardbuilder::ContainerWriter& container) {
    RegisterMapHeaderPart();
    const auto path = dir / "graph.zfs";
    std::string error;
    if (!container.WriteFile(path, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    if (file_.OpenHostFile(path) != 0) {
        ADD_FAILURE() << "cannot open " << path;
        return false;
    }
    NumberMapLayers(db_.layers(), 4, false, false, false, false, false, false);
    int err = db_.Open(&file_, 1 << 20);
    const MapHeader* header = GetMapHeader(&db_);
    if (err != 0 || !header) {
        ADD_FAILURE() << "map database open: " << err;
        return false;
    }
    // The first numbering lets the database open; the header read from it then decides the final
    // one, which the road view needs.
    NumberMapLayersFor(db_.layers(), *header, false);
    err = view_.Open(&db_);
    if (err != 0) {
        ADD_FAILURE() << "road view open: " << err;
        return false;
    }
    return true;
}

GraphCard::~GraphCard() {
    // Closed in reverse order of opening.
    view_.Close();
    db_.Close();
    file_.Close();
}

}  // namespace nav::test
