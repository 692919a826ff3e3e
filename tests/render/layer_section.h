// Display-layer sections in a small in-memory map for the decoder tests:
// sections 0 (filler), 1 (roads) and 2 (areas).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nav/cardbuilder/container_writer.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"

namespace nav::test {

struct LayerMap {
    ContainerFile file{1};
    MapDb db;

    // Page size 1 << pageShift; false when the container does not open.
    bool Open(const std::vector<uint8_t>& roads, const std::vector<uint8_t>& areas, uint8_t pageShift = 12) {
        cardbuilder::ContainerOptions o;
        o.pageShift = pageShift;
        cardbuilder::ContainerWriter w(o);
        const std::vector<uint8_t> filler(64, 7);
        w.AddSection(filler);
        w.AddSection(roads);
        w.AddSection(areas);
        if (file.OpenMemory(w.Build()) != 0) return false;
        // A bare container: parts an earlier test in the binary registered
        // would be looked for in it and fail the open.
        SetMapDbPartFactory(MapDbPartKind::kMapHeader, nullptr);
        SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
        return db.Open(&file, 64u << pageShift) == 0;
    }
};

}  // namespace nav::test
