// A small card built from OpenStreetMap for the collector of places along
// the route, with a route along its main road and an engine that holds it.
//
// Main Street runs east from kNearbyBase in kNearbySegments ways of 200 m
// (every shared node a junction, so each way is at least one link), in the
// municipality "Vallnord" of the country "Testland". Hotel k (1 to 8) lies
// 15 m north of the middle of segment k, "Roadside Motel" 15 m north of
// segment 4's middle; Side Lane leaves Main Street at 1000 m for 300 m
// north, with "Lane Hotel" at its end. kNearbyRestaurants restaurants lie
// 25 m south of the road, spread evenly along its first 11 segments. The
// route runs from the middle of segment 0 to the middle of the last.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_search.h"
#include "nav/search/category_index.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/test/osm_scenario.h"
#include "nav/test/osm_text_card.h"

namespace nav::test {

inline constexpr LonLat kNearbyBase{1.5000, 42.5000};
inline constexpr int kNearbySegments = 12;
inline constexpr int kNearbyRestaurants = 230;
inline constexpr uint16_t kNearbyHotelCode = 101;
inline constexpr uint16_t kNearbyLodgingCode = 3;
inline constexpr uint16_t kNearbyRestaurantCode = 88;

// The OSM XML of the card.
inline std::string NearbyRouteXml() {
    std::string nodes, ways, relations;
    long long nextNode = 1, nextWay = 1, nextRelation = 1;
    std::map<std::pair<long long, long long>, long long> shared;
    auto tagText = [](const std::vector<std::pair<std::string, std::string>>& tags) {
        std::string out;
        for (const auto& [k, v] : tags) out += "<tag k=\"" + k + "\" v=\"" + v + "\"/>";
        return out;
    };
    auto node = [&](LonLat p, const std::vector<std::pair<std::string, std::string>>& tags = {}) {
        const auto key = std::make_pair(std::llround(p.lon * 1e7), std::llround(p.lat * 1e7));
        if (tags.empty()) {
            const auto it = shared.find(key);
            if (it != shared.end()) return it->second;
        }
        const long long id = nextNode++;
        if (tags.empty()) shared[key] = id;
        char buf[160];
        std::snprintf(buf, sizeof buf, "  <node id=\"%lld\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"", id, p.lat, p.lon);
        nodes += buf;
        nodes += tags.empty() ? "/>\n" : ">" + tagText(tags) + "</node>\n";
        return id;
    };
    auto way = [&](const std::vector<long long>& ids, const std::vector<std::pair<std::string, std::string>>& tags) {
        const long long id = nextWay++;
        ways += "  <way id=\"" + std::to_string(id) + "\" version=\"1\">";
        for (long long n : ids) ways += "<nd ref=\"" + std::to_string(n) + "\"/>";
        ways += tagText(tags) + "</way>\n";
        return id;
    };
    auto area = [&](double west, double south, double east, double north,
                    const std::vector<std::pair<std::string, std::string>>& tags) {
        const std::vector<LonLat> ring = {{west, south}, {east, south}, {east, north}, {west, north}};
        std::vector<long long> ids;
        for (const LonLat& p : ring) ids.push_back(node(p));
        ids.push_back(ids.front());
        const long long w = way(ids, {});
        relations += "  <relation id=\"" + std::to_string(nextRelation++) +
                     "\" version=\"1\"><member type=\"way\" ref=\"" + std::to_string(w) + "\" role=\"outer\"/>" +
                     tagText(tags) + "</relation>\n";
    };
    auto at = [](double east, double north) { return Offset(kNearbyBase, east, north); };

    area(1.48, 42.48, 1.56, 42.52,
         {{"type", "boundary"}, {"boundary", "administrative"}, {"admin_level", "2"}, {"name", "Testland"}});
    area(1.485, 42.485, 1.555, 42.515,
         {{"type", "boundary"}, {"boundary", "administrative"}, {"admin_level", "8"}, {"name", "Vallnord"}});
    for (int k = 0; k < kNearbySegments; ++k) {
        way({node(at(200.0 * k, 0)), node(at(200.0 * (k + 1), 0))}, {{"highway", "primary"}, {"name", "Main Street"}});
    }
    way({node(at(1000, 0)), node(at(1000, 300))}, {{"highway", "residential"}, {"name", "Side Lane"}});
    for (int k = 1; k <= 8; ++k) {
        node(at(200.0 * k + 100, 15), {{"tourism", "hotel"}, {"name", "Hotel " + std::to_string(k)}});
    }
    node(at(900, 15), {{"tourism", "motel"}, {"name", "Roadside Motel"}});
    // A hotel the map marks without a name: never a row.
    node(at(600, 15), {{"tourism", "hotel"}});
    node(at(1010, 300), {{"tourism", "hotel"}, {"name", "Lane Hotel"}});
    for (int k = 0; k < kNearbyRestaurants; ++k) {
        const double east = 10 + 2180.0 * k / kNearbyRestaurants;
        node(at(east, -25), {{"amenity", "restaurant"}, {"name", "Restaurant " + std::to_string(k + 1)}});
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"tests\">\n" + nodes + ways +
           relations + "</osm>\n";
}

// The engine side of the collector: the route it holds, the guidance
// cursor, and the uses taken and given back (from the worker's thread).
// With the gate closed, the worker waits in GetCurrentRoute (before it
// searches) until the test opens it.
class NearbyEngine final : public NaviEngine {
public:
    const Route* GetCurrentRoute(RouteTileBox*) override {
        {
            std::unique_lock<std::mutex> hold(gateLock_);
            entered_ = true;
            gateChanged_.notify_all();
            gateChanged_.wait(hold, [this] { return !gated_; });
        }
        if (!route) return nullptr;
        ++uses;
        return route.get();
    }
    void CloseGate() {
        std::lock_guard<std::mutex> hold(gateLock_);
        gated_ = true;
    }
    void AwaitWorkerAtGate() {
        std::unique_lock<std::mutex> hold(gateLock_);
        gateChanged_.wait(hold, [this] { return entered_; });
    }
    void OpenGate() {
        std::lock_guard<std::mutex> hold(gateLock_);
        gated_ = false;
        gateChanged_.notify_all();
    }
    void ReleaseRoute() override { ++releases; }
    void GetGuidanceCursor(int32_t* linkIndex, int32_t* remaining) override {
        *linkIndex = cursor;
        *remaining = left;
    }

    RoutePtr route;
    int32_t cursor = 0;
    int32_t left = 0;
    std::atomic<int> uses{0};
    std::atomic<int> releases{0};

private:
    std::mutex gateLock_;
    std::condition_variable gateChanged_;
    bool gated_ = false;
    bool entered_ = false;
};

// The card, its point readers of the user-interface thread and the route.
struct NearbyRouteCard {
    OsmTextCardFile file;
    search::FeatureTileSet tiles;
    search::FeatureTable features;
    search::CategoryIndex categories;
    std::unique_ptr<RouteCostTables> tables = BuildRouteCostTables(nullptr);
    Route* route = nullptr;  // owned
    TempDir osmDir;

    ~NearbyRouteCard() {
        FreeRoute(route);
        features.Close();
        tiles.Close();
        categories.Close();
    }

    bool Build() {
        file.withPoints = true;
        std::string error;
        const std::string path = osmDir.WriteFile("nearby.osm", NearbyRouteXml()).string();
        if (!file.BuildAndOpen(path, "", false, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        if (tiles.Open(&file.db, &file.readers.tileIndex, 0) != 0 || features.Open(&file.db, &tiles, 0) != 0 ||
            categories.Load(&file.db, 0, search::CategoryValueTables{}) != 0) {
            ADD_FAILURE() << "the point readers do not open";
            return false;
        }
        return Calculate();
    }

    LinkRef LinkAt(double eastM) {
        const LonLat p = Offset(kNearbyBase, eastM, 0);
        return file.At(p.lat, p.lon);
    }

    // Main Street from the middle of segment 0 to the middle of the last.
    bool Calculate() {
        RouteRequest* rq = RouteRequest::Create();
        rq->SetOptions(0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0);
        rq->vehicleProfile.classCode = kNoVehicleClass;
        for (const double east : {100.0, 200.0 * kNearbySegments - 100}) {
            const LinkRef l = LinkAt(east);
            Waypoint w;
            for (const uint16_t dir : {kDirStartToEnd, kDirEndToStart}) {
                w.candidates.push_back(LinkRef{l.column, l.row, static_cast<uint16_t>(l.index() | dir)});
                w.values.push_back(50);
            }
            rq->waypoints.push_back(std::move(w));
        }
        std::unique_ptr<RouteSearch> search;
        if (RouteSearch::Create(&file.db, 2, tables.get(), nullptr, nullptr, &search) != 0) {
            RouteRequest::Free(rq);
            ADD_FAILURE() << "no route search";
            return false;
        }
        search->Run(rq, nullptr, nullptr, &route);
        if (route == nullptr || route->status != 0 || route->linkCount() < kNearbySegments) {
            ADD_FAILURE() << "no route along Main Street";
            return false;
        }
        return true;
    }

    // The feature of a name.
    int32_t FeatureNamed(const std::u16string& name) {
        for (uint32_t a = 0; a < features.featureCount(); ++a) {
            std::array<char16_t, 256> text{};
            int length = 0;
            if (features.GetName(a, 0, &length, text.data()) == 1 && std::u16string(text.data(), length) == name)
                return static_cast<int32_t>(a);
        }
        ADD_FAILURE() << "no feature of that name";
        return -1;
    }

    // The route index of a feature's link; -1 off the route.
    int32_t RouteIndexOf(int32_t feature) {
        int16_t x = 0, y = 0;
        uint16_t link = 0;
        if (features.GetPosition(static_cast<uint32_t>(feature), &x, &y, &link) != 0) return -1;
        for (int32_t i = 0; i < route->linkCount(); ++i) {
            const LinkRef& r = route->links[static_cast<size_t>(i)];
            if (r.column == x && r.row == y && r.index() == (link & kLinkIndexMask)) return i;
        }
        return -1;
    }
};

}  // namespace nav::test
