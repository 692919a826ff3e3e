/*
 * Opens road cards for tests and makes small blocks to write into them. OpenWritten writes a card
 * to the fixture's folder and hands it to Open, which numbers the layers twice: with fixed values
 * before the database is opened, then from the header it has read. Failures are reported to gtest
 * and returned as false.
 */
#include "road_fixture.h"

#include <gtest/gtest.h>

#include "nav/mapdb/layer_numbering.h"

namespace nav::test {

bool OpenRoadMap::Open(const std::filesystem::path& path) {
    RegisterMapHeaderPart();
    if (file_.OpenHostFile(path) != 0) {
        ADD_FAILURE() << "cannot open " << path;
        return false;
    }
    NumberMapLayers(db_.layers(), 4, false, false, false, false, false, false);
    const int err = db_.Open(&file_, 1 << 20);
    if (err != 0 || !header()) {
        ADD_FAILURE() << "map database open: " << err;
        return false;
    }
    NumberMapLayersFor(db_.layers(), *header(), false);
    return true;
}

bool OpenRoadMap::OpenWritten(const cardbuilder::RoadMapWriter& writer, const std::string& name) {
    const auto path = dir / name;
    std::string error;
    if (!writer.WriteFile(path, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return Open(path);
}

OpenRoadMap::~OpenRoadMap() {
    // The database reads from the file, so it is closed first.
    db_.Close();
    file_.Close();
}

cardbuilder::NetLevelBlock DeadEndLinks(int links, uint16_t firstNode, uint16_t lengthBase) {
    cardbuilder::NetLevelBlock b;
    b.groups.resize(2);
    for (int k = 0; k < links; ++k) {
        // Link k joins nodes firstNode + 2k and the one after it, so no two links share a node and
        // each node has one arm.
        b.lengths.push_back(static_cast<uint16_t>((lengthBase + k) | 0xC000));
        b.startNodes.push_back(static_cast<uint16_t>(firstNode + 2 * k));
        b.endNodes.push_back(static_cast<uint16_t>(firstNode + 2 * k + 1));
        b.attrs.push_back(static_cast<uint8_t>(5 << 5));
        b.groups[1].push_back({});
        b.groups[1].push_back({});
    }
    return b;
}

cardbuilder::GeomLevelBlock StraightGeometry(int links, int nodes) {
    cardbuilder::GeomLevelBlock g;
    g.shapes.resize(static_cast<size_t>(links));
    for (int k = 0; k < nodes; ++k) g.nodes.push_back({static_cast<uint16_t>(100 + k), static_cast<uint16_t>(200 + k)});
    return g;
}

}  // namespace nav::test
