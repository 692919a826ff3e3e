// Opens the map of a card the tests built, as the program does: the
// character table's part for this open only (so maps opened later without
// text sections still open), then the map's own layer numbering and its
// origin.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/search/code_page.h"

namespace nav::test {

inline ::testing::AssertionResult OpenCardMap(const std::filesystem::path& card, ContainerFile& file, MapDb& db) {
    RegisterMapHeaderPart();
    search::RegisterCodePagePart();
    NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
    if (file.OpenHostFile(card / "tavrin" / "db" / "navimap.zfs") != 0) {
        SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
        return ::testing::AssertionFailure() << "cannot open the map of " << card;
    }
    const int err = db.Open(&file, 4 << 20);
    SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
    const MapHeader* header = err == 0 ? GetMapHeader(&db) : nullptr;
    if (header == nullptr) return ::testing::AssertionFailure() << "the map opens with error " << err;
    NumberMapLayersFor(db.layers(), *header, false);
    SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5);
    return ::testing::AssertionSuccess();
}

}  // namespace nav::test
