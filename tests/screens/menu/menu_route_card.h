// The ground of the tests that let the main menu calculate real routes: a
// card built from an OpenStreetMap file and opened as the program opens its
// map (database, header, road view, cost tables), a fix source that never
// fixes, and the real navigation engine remembering what it is handed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_view.h"
#include "nav/positioning/position_tracker.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/test/temp_dir.h"

namespace nav::test {

struct MenuRouteCard {
    // Builds the card from the OpenStreetMap file and opens it; false (with
    // a test failure) when either fails.
    bool Build(const std::string& osm) {
        cardbuilder::OsmCardOptions options;
        cardbuilder::OsmBuildStats stats;
        std::string error;
        bool ok = cardbuilder::BuildCardFromOsm(osm, dir.path() / "card", options, &stats, &error);
        EXPECT_TRUE(ok) << error;
        ok = ok && file.OpenHostFile(dir.path() / "card" / "tavrin" / "db" / "navimap.zfs") == 0;
        RegisterMapHeaderPart();
        // Numbered before the open as a start does: another suite of this
        // binary may have registered the code page part, which reads its
        // section by the numbering.
        NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
        ok = ok && db.Open(&file, 8 << 20) == 0;
        header = ok ? GetMapHeader(&db) : nullptr;
        if (header == nullptr) return false;
        NumberMapLayersFor(db.layers(), *header, false);
        SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5);
        if (view.Open(&db) != 0) return false;
        tables = BuildRouteCostTables(nullptr);
        return tables != nullptr;
    }

    TempDir dir;
    ContainerFile file{1};
    MapDb db;
    const MapHeader* header = nullptr;
    RoadView view;
    std::unique_ptr<RouteCostTables> tables;
};

// The same link, whatever direction the references carry.
inline bool SameLink(const LinkRef& a, const LinkRef& b) {
    return a.column == b.column && a.row == b.row && a.index() == b.index();
}

// No fixes: the engine's tracking loop runs without a position.
class NoFixes final : public FixSource {
public:
    int NextFix(GpsFix*, int*, uint32_t timeoutMs) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(timeoutMs, 10)));
        return 0;
    }
};

// An engine that records what the menu installs; the real one underneath.
class WatchedEngine final : public NaviEngine {
public:
    int SetRoute(Route* route, bool start, int selector, uint8_t side, uint8_t further, bool arrival,
                 bool startPrompt) override {
        ++installs;
        lastSelector = selector;
        lastFurther = further;
        lastLinks = route != nullptr ? route->links : std::vector<LinkRef>{};
        if (refuse) return 0;  // the route stays the caller's
        return NaviEngine::SetRoute(route, start, selector, side, further, arrival, startPrompt);
    }
    void StartGuidance() override {
        ++starts;
        NaviEngine::StartGuidance();
    }
    int ClearRoute() override {
        ++clears;
        return NaviEngine::ClearRoute();
    }
    bool HasRoute() override { return pretendRoute || NaviEngine::HasRoute(); }
    bool pretendRoute = false;
    bool refuse = false;
    int installs = 0, starts = 0, clears = 0;
    int lastSelector = -1, lastFurther = -1;
    std::vector<LinkRef> lastLinks;
};

}  // namespace nav::test
