// Small hand-drawn maps for the guidance tests: a fixture is built into a
// card, a route is calculated on it with the route command, and fixes are
// made at points given in metres east and north of the fixture's origin.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/guidance/guide_state.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_view.h"
#include "nav/route/route_command.h"
#include "nav/routing/route.h"
#include "nav/test/temp_dir.h"

namespace nav::guidetest {

struct P {
    double east = 0, north = 0;
};

inline route::GeoPoint Geo(P p) {
    // Well inside one tile (tiles are 0.04 degree squares from whole degrees).
    constexpr double kLat = 45.015, kLon = 7.012;
    return {kLat + p.north / 111320.0, kLon + p.east / (111320.0 * std::cos(kLat * M_PI / 180))};
}

inline MapPoint Map(P p) {
    const route::GeoPoint g = Geo(p);
    MapPoint m;
    DegreesToMap(g.lon, g.lat, &m);
    return m;
}

struct Way {
    std::vector<int> nodes;
    std::vector<std::pair<std::string, std::string>> tags;
};

// A way tagged highway=<highway> (no highway tag when it is empty: a
// ferry or a train) and the further tags.
inline Way Road(std::vector<int> nodes, const std::string& highway = "residential",
                std::vector<std::pair<std::string, std::string>> more = {}) {
    Way w{std::move(nodes), {}};
    if (!highway.empty()) w.tags.push_back({"highway", highway});
    for (auto& t : more) w.tags.push_back(t);
    return w;
}

using NodeTags = std::map<int, std::vector<std::pair<std::string, std::string>>>;

inline std::string Osm(const std::map<int, P>& nodes, const std::vector<Way>& ways, const NodeTags& nodeTags = {}) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
    char line[160];
    for (const auto& [id, p] : nodes) {
        const route::GeoPoint g = Geo(p);
        std::snprintf(line, sizeof line, "  <node id=\"%d\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"", id, g.lat,
                      g.lon);
        s += line;
        const auto tags = nodeTags.find(id);
        if (tags == nodeTags.end()) {
            s += "/>\n";
            continue;
        }
        s += ">\n";
        for (const auto& [k, v] : tags->second) s += "    <tag k=\"" + k + "\" v=\"" + v + "\"/>\n";
        s += "  </node>\n";
    }
    int wayId = 100;
    for (const Way& w : ways) {
        s += "  <way id=\"" + std::to_string(wayId++) + "\" version=\"1\">\n";
        for (int n : w.nodes) s += "    <nd ref=\"" + std::to_string(n) + "\"/>\n";
        for (const auto& [k, v] : w.tags) s += "    <tag k=\"" + k + "\" v=\"" + v + "\"/>\n";
        s += "  </way>\n";
    }
    return s + "</osm>\n";
}

// A card built from a fixture, with the route command open on it.
class Card {
public:
    Card(const std::map<int, P>& nodes, const std::vector<Way>& ways, const std::string& country = "",
         const NodeTags& nodeTags = {}) {
        const std::string osm = (dir_.path() / "map.osm").string();
        std::ofstream(osm) << Osm(nodes, ways, nodeTags);
        std::string error;
        cardbuilder::OsmCardOptions options;
        options.country = country;
        cardbuilder::OsmBuildStats stats;
        ok_ = cardbuilder::BuildCardFromOsm(osm, dir_.path() / "card", options, &stats, &error);
        EXPECT_TRUE(ok_) << error;
        if (ok_) {
            error = cmd_.Open(path());
            ok_ = error.empty();
            EXPECT_TRUE(ok_) << error;
        }
    }
    bool ok() const { return ok_; }
    std::string path() const { return (dir_.path() / "card").string(); }
    route::RouteCommand& cmd() { return cmd_; }

    // A route between fixture points (via points between), owned by the
    // caller; null when none.
    RoutePtr Calc(const std::vector<P>& points) {
        std::vector<route::SnappedPoint> snapped;
        for (const P& p : points) {
            route::SnappedPoint s;
            if (!cmd_.Snap(Geo(p), &s)) return nullptr;
            snapped.push_back(s);
        }
        const route::RouteSummary sum = cmd_.Run(snapped, route::Vehicle{});
        if (sum.status != 0 || !cmd_.route()) return nullptr;
        return Clone(*cmd_.route());
    }

    static RoutePtr Clone(const Route& r) {
        RouteRequest* rq = RouteRequest::Create();
        if (r.request) {
            rq->waypoints = r.request->waypoints;
        }
        RoutePtr out(CreateRoute(rq));
        out->links = r.links;
        out->instructions = r.instructions;
        out->waypointLinkIndex = r.waypointLinkIndex;
        out->travelTime = r.travelTime;
        return out;
    }

private:
    test::TempDir dir_;
    route::RouteCommand cmd_;
    bool ok_ = false;
};

// A map session of its own on a card (the engine's readers open on it).
class Session {
public:
    explicit Session(const std::string& card) {
        ok_ = file_.OpenHostFile(card + "/tavrin/db/navimap.zfs") == 0;
        RegisterMapHeaderPart();
        ok_ = ok_ && db_.Open(&file_, 8 << 20) == 0;
        const MapHeader* header = ok_ ? GetMapHeader(&db_) : nullptr;
        ok_ = header != nullptr;
        if (ok_) NumberMapLayersFor(db_.layers(), *header, false);
    }
    bool ok() const { return ok_; }
    MapDb* db() { return &db_; }
    ContainerFile* file() { return &file_; }

private:
    ContainerFile file_{1};
    MapDb db_;
    bool ok_ = false;
};

// Records every key list the guidance plays; refuses while told to.
class Recorder : public PromptSink {
public:
    int PlayPrompts(int type, int count, const char* const* keys) override {
        if (refuse) return 1;
        std::string s;
        for (int k = 0; k < count; ++k) s += (k ? "," : "") + std::string(keys[k]);
        lists.push_back(s);
        (void)type;
        return 0;
    }
    std::vector<std::string> lists;
    bool refuse = false;
};

}  // namespace nav::guidetest
