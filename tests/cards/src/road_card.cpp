#include "nav/test/road_card.h"

#include <gtest/gtest.h>

#include "nav/mapdb/layer_numbering.h"

namespace nav::test {

int OpenMapFile(const std::filesystem::path& path, uint32_t cacheBytes, ContainerFile* file, MapDb* db,
                std::string* error) {
    RegisterMapHeaderPart();
    if (file->OpenHostFile(path) != 0) {
        *error = "cannot open " + path.string();
        return -1;
    }
    NumberMapLayers(db->layers(), 4, false, false, false, false, false, false);
    const int err = db->Open(file, cacheBytes);
    const MapHeader* header = GetMapHeader(db);
    if (err != 0 || !header) {
        *error = "map database open: " + std::to_string(err);
        return err != 0 ? err : -1;
    }
    NumberMapLayersFor(db->layers(), *header, false);
    return 0;
}

bool OpenRoadMap::Open(const std::filesystem::path& path) {
    std::string error;
    if (OpenMapFile(path, 1 << 20, &file_, &db_, &error) != 0) {
        ADD_FAILURE() << error;
        return false;
    }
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

bool OpenRoadMap::OpenWritten(const cardbuilder::ContainerWriter& container, const std::string& name) {
    const auto path = dir / name;
    std::string error;
    if (!container.WriteFile(path, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return Open(path);
}

OpenRoadMap::~OpenRoadMap() {
    db_.Close();
    file_.Close();
}

cardbuilder::NetLevelBlock DeadEndLinks(int links, uint16_t firstNode, uint16_t lengthBase) {
    cardbuilder::NetLevelBlock b;
    b.groups.resize(2);
    for (int k = 0; k < links; ++k) {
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
