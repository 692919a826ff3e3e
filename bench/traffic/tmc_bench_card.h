// The Andorra extract's card with a location table made from its main
// roads, built in-process once per benchmark binary and opened for the
// traffic code to read; and the table's point locations, where the
// benchmarks put their messages.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/tmc_tables.h"
#include "nav/mapdump/card_open.h"

namespace nav::bench {

// The synthesised service: country code 12, table 10.
constexpr int kTmcCountry = 12;
constexpr int kTmcTable = 10;

struct TmcBenchCard {
    std::filesystem::path dir;
    std::unique_ptr<ContainerFile> file;
    std::unique_ptr<MapDb> db;
    std::vector<uint16_t> points;  // codes of the point locations
    bool ok = false;
    ~TmcBenchCard() {
        db.reset();
        file.reset();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

// `name` tells the card's temporary folder apart from other benchmarks'
// running at the same time.
inline TmcBenchCard& AndorraTmcBenchCard(const std::string& name) {
    static TmcBenchCard card;
    static std::once_flag once;
    std::call_once(once, [&name] {
        card.dir = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        cardbuilder::OsmCardOptions options;
        options.region = "ad";
        options.tmc.synth = true;
        options.tmc.synthCc = kTmcCountry;
        options.tmc.synthLtn = kTmcTable;
        std::string error;
        const std::string input = std::string(NAV_SOURCE_DIR) + "/data/osm/andorra.osm.pbf";
        if (!cardbuilder::BuildCardFromOsm(input, card.dir, options, nullptr, &error)) return;
        card.file = std::make_unique<ContainerFile>(1);
        card.db = std::make_unique<MapDb>();
        if (!mapdump::OpenTextMap(mapdump::MapPath(card.dir.string()), true, card.file.get(), card.db.get(),
                                  name.c_str())) {
            return;
        }
        TmcLocationTable table;
        if (table.Open(card.db.get()) != 0) return;
        const uint16_t service = static_cast<uint16_t>(kTmcCountry << 6 | kTmcTable);
        std::vector<uint16_t> codes;
        uint32_t count = 0;
        if (table.GetCodes(service, &count, &codes) != 0) return;
        for (uint16_t code : codes) {
            if (table.FindLocation(service, code, codes) == 0 && table.current().kind == 0) card.points.push_back(code);
        }
        table.Close();
        card.ok = !card.points.empty();
    });
    return card;
}

}  // namespace nav::bench
