// The points of interest of a card as the point pages read them, one
// TAB-separated key=value line per item:
//   mapdump CARD --categories
//   mapdump CARD --pois [TEXT] [--region R] [--city NAME] [--category CODE]
//   mapdump CARD --pois-near LAT,LON [--radius M] [--category CODE] [--max N]
//   mapdump CARD --poi-set NAME (--list | --near LAT,LON [--radius M] | --keys TEXT)
// TEXT is UTF-8 and counts its search letters; the sets are the files
// CARD/upidb/NAME.upi. Category names come from the card's text archive
// (tavrin/app/string.arc), "-" without one. Exit 0; 1 for a card without
// these sections ("rebuild the card"), an unknown region, set, city or
// category; 2 for a usage error.
#pragma once

#include <cstdio>
#include <string>

#include "nav/search/poi_files.h"

namespace nav {
class MapDb;
}

namespace nav::mapdump {

// argv[1] is the card folder, argv[2] one of --categories, --pois,
// --pois-near, --poi-set; db is open with its layers numbered for the map
// and has no extra file (a set is mounted for the command and taken off
// again).
int RunPoiDump(MapDb* db, int argc, char** argv, std::FILE* out);

// A set's name comes from the command line and goes into a path: true when
// it names a file of the card's set folder and nothing else.
bool SafeSetName(const std::string& name);

// The readers of a POI set mounted as extra file 0.
struct SetReaders {
    search::PoiTileIndex index;
    search::PoiTileReader tiles;
    search::PoiFile file;
    search::PoiDetailFile details;
    // Opens the four on the mounted set: true when all opened.
    bool Open(MapDb* db) {
        return index.Open(db, 0) == 0 && tiles.Open(&index, db, 0) == 0 && file.Open(db, 0, &tiles) == 0 &&
               details.Open(db, 0) == 0;
    }
    void Close() {
        details.Close();
        file.Close();
        tiles.Close();
        index.Close();
    }
};

}  // namespace nav::mapdump
