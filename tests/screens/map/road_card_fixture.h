// Small cards for the map screen's road parts: ways drawn in metres east
// and north of a base point, each starting on a north-south street at
// east 0 so the network holds together, built by the card builder and
// opened with the map screen's readers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/search/code_page.h"
#include "nav/search/map_readers.h"
#include "nav/test/temp_dir.h"

namespace nav::test {

struct FixtureWay {
    double north = 0;          // the way runs east from (0, north) to (length, north)
    double length = 300;
    std::vector<std::pair<std::string, std::string>> tags;
};

class RoadCardFixture {
public:
    static constexpr double kLat = 50.01;
    static constexpr double kLon = 8.01;

    static MapPoint At(double east, double north) {
        MapPoint p;
        DegreesToMap(kLon + east / MetresPerLon(), kLat + north / 111320.0, &p);
        return p;
    }
    static double MetresPerLon() { return 111320.0 * std::cos(kLat * M_PI / 180); }

    // Builds and opens the card; false with the failure recorded.
    bool Build(const std::vector<FixtureWay>& ways, const std::string& country) {
        std::string osm = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
        std::string wayXml;
        double top = 0;
        int node = 1;
        std::vector<int> spine;
        for (size_t k = 0; k < ways.size(); ++k) {
            const FixtureWay& w = ways[k];
            const int a = node++, b = node++;
            osm += Node(a, 0, w.north) + Node(b, w.length, w.north);
            spine.push_back(a);
            top = std::max(top, w.north);
            wayXml += "  <way id=\"" + std::to_string(1000 + k) + "\" version=\"1\">\n    <nd ref=\"" +
                      std::to_string(a) + "\"/>\n    <nd ref=\"" + std::to_string(b) + "\"/>\n";
            for (const auto& [key, value] : w.tags)
                wayXml += "    <tag k=\"" + key + "\" v=\"" + value + "\"/>\n";
            wayXml += "  </way>\n";
        }
        // The street that joins the ways' starts, from south to north.
        wayXml += "  <way id=\"9999\" version=\"1\">\n";
        for (int n : spine) wayXml += "    <nd ref=\"" + std::to_string(n) + "\"/>\n";
        wayXml += "    <tag k=\"highway\" v=\"residential\"/>\n  </way>\n";
        osm += wayXml + "</osm>\n";
        const auto file = dir_.path() / "f.osm";
        std::ofstream(file) << osm;
        return BuildFile(file, country);
    }

    // Builds and opens the card of an .osm file.
    bool BuildFile(const std::filesystem::path& file, const std::string& country) {
        std::string error;
        cardbuilder::OsmBuildStats stats;
        cardbuilder::OsmCardOptions options;
        options.country = country;
        if (!cardbuilder::BuildCardFromOsm(file.string(), dir_.path() / "card", options, &stats, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        if (f_.OpenHostFile(dir_.path() / "card" / "tavrin" / "db" / "navimap.zfs") != 0) return false;
        RegisterMapHeaderPart();
        search::RegisterCodePagePart();
        NumberMapLayers(db_.layers(), 4, false, false, false, false, false, false);
        if (db_.Open(&f_, 4 << 20) != 0) return false;
        header_ = GetMapHeader(&db_);
        if (!header_) return false;
        NumberMapLayersFor(db_.layers(), *header_, false);
        SetMapOrigin(f_.header().originLon * 1e-5, f_.header().originLat * 1e-5);
        readers_.Open(&db_);
        open_ = readers_.roads.isOpen();
        return open_;
    }

    ~RoadCardFixture() {
        readers_.Close();
        db_.Close();
        f_.Close();
        // Left registered, the part would be asked of the sketched cards a
        // later test in the same binary opens, and they carry no code page.
        SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
    }

    // The link under a point, in the direction from its start node (east).
    LinkRef Near(double east, double north, uint16_t direction = kDirStartToEnd) {
        LinkRef l;
        EXPECT_EQ(0, SnapToRoad(readers_.roads, At(east, north), &l));
        l.word = static_cast<uint16_t>(l.index() | direction);
        return l;
    }

    search::MapReaders& readers() { return readers_; }
    MapDb& db() { return db_; }
    ContainerFile& file() { return f_; }
    const MapHeader* header() const { return header_; }
    const std::filesystem::path& dir() const { return dir_.path(); }

private:
    static std::string Node(int id, double east, double north) {
        char s[160];
        std::snprintf(s, sizeof s, "  <node id=\"%d\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"/>\n", id,
                      kLat + north / 111320.0, kLon + east / MetresPerLon());
        return s;
    }

    TempDir dir_;
    ContainerFile f_{1};
    MapDb db_;
    search::MapReaders readers_;
    const MapHeader* header_ = nullptr;
    bool open_ = false;
};

}  // namespace nav::test
