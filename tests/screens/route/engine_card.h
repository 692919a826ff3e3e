// A card's map opened twice, as the program keeps it: one session for the
// pages and one of its own for the navigation engine, which is opened on it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "card_map.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route_cost_tables.h"

namespace nav::test {

struct EngineCard {
    ::testing::AssertionResult Open(const std::filesystem::path& card) {
        ::testing::AssertionResult pages = OpenCardMap(card, file, db);
        if (!pages) return pages;
        ::testing::AssertionResult own = OpenCardMap(card, engineFile, engineDb);
        if (!own) return own;
        tables = BuildRouteCostTables(nullptr);
        const int err = engine.Open(false, &engineDb, tables.get(), 26.0);
        if (err != 0) return ::testing::AssertionFailure() << "the engine opens with error " << err;
        return ::testing::AssertionSuccess();
    }

    ContainerFile file{1};
    MapDb db;
    ContainerFile engineFile{1};
    MapDb engineDb;
    std::unique_ptr<RouteCostTables> tables;
    // Declared after its map, which it reads until it goes.
    NaviEngine engine;
};

}  // namespace nav::test
