// The Andorra extract's card with a location table that mkcard synthesises
// from its main roads (service 12,10), and the table's point locations as
// the card's own table gives them back. The traffic tools' tests place
// their events and messages at these points, so they all read the points
// the same way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/tmc_tables.h"
#include "nav/mapdump/card_open.h"
#include "nav/test/real_extracts.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"

namespace nav::test {

// The synthesised service: country code 12, table 10.
constexpr int kTmcCardCountry = 12;
constexpr int kTmcCardTable = 10;
constexpr uint16_t kTmcCardService = kTmcCardCountry << 6 | kTmcCardTable;

struct TmcCardPoint {
    uint16_t code = 0;
    double lat = 0, lon = 0;
};

struct TmcCard {
    std::unique_ptr<TempDir> dir;
    std::filesystem::path card;
    std::string out;  // mkcard's
    bool ok = false;
    std::vector<TmcCardPoint> points;  // in the table's order
    std::vector<uint16_t> codes;       // the points' codes, in the same order
};

// Builds the card in a folder of its own; `options` go to mkcard ahead of
// the extract. Only point locations count: areas and segments have no
// single coordinate to place an event at.
inline TmcCard BuildAndorraTmcCard(const std::vector<std::string>& options = {}) {
    TmcCard b;
    b.dir = std::make_unique<TempDir>();
    b.card = b.dir->path() / "card";
    std::vector<std::string> args = {NAV_MKCARD_EXE, "--tmc-synth", "12,10"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(RealExtractPath("andorra.osm.pbf"));
    args.push_back(b.card.string());
    const ProgramRun r = RunProgram(args, b.dir->path() / "mkcard.txt");
    b.out = r.out;
    if (r.exitCode != 0) return b;
    ContainerFile f(1);
    MapDb db;
    if (!mapdump::OpenTextMap(mapdump::MapPath(b.card.string()), true, &f, &db, "test")) return b;
    TmcLocationTable table;
    if (table.Open(&db) != 0) return b;
    std::vector<uint16_t> codes;
    uint32_t count = 0;
    if (table.GetCodes(kTmcCardService, &count, &codes) != 0) return b;
    for (uint16_t c : codes) {
        if (table.FindLocation(kTmcCardService, c, codes) != 0 || table.current().kind != 0) continue;
        TmcCardPoint p;
        p.code = c;
        MapToDegrees({static_cast<int32_t>(table.current().value8), static_cast<int32_t>(table.current().value12)},
                     &p.lon, &p.lat);
        b.points.push_back(p);
        b.codes.push_back(c);
    }
    table.Close();
    b.ok = true;
    return b;
}

}  // namespace nav::test
