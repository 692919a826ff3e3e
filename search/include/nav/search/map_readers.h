// The shared map readers of the user-interface thread, in the order the
// main map screen opens them: road network and geometry (one view on a
// private tile index), the tile index, on it the link names, the places
// and postcode areas of the links and the guidance information, then the
// place table, the place names, the postcode table and the road names. The map screen will
// own one; tools open one for their queries.
//
// Thread: one thread (the owner's).
#pragma once

#include "nav/mapdb/guidance_info.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/road_view.h"
#include "nav/search/name_table.h"
#include "nav/search/postcode_table.h"

namespace nav::search {

struct MapReaders {
    RoadView roads;
    TileIndex tileIndex;
    LinkNameLayer linkNames;
    LinkPlaceLayer places;    // administrative places
    LinkPlaceLayer postcodes; // postcode areas
    GuidanceInfoLayer guidance;
    PlaceTable placeTable;
    NameTable placeNames;
    PostcodeTable postcodeTable;
    RoadNameLayer roadNames;
    // Address texts carry postcodes: set on opening when a region of the
    // postcode table is marked for display (flags bit 0).
    bool showPostcodes = false;

    MapReaders() = default;
    ~MapReaders() { Close(); }
    MapReaders(const MapReaders&) = delete;
    MapReaders& operator=(const MapReaders&) = delete;

    // Opens every reader on the database (its layer numbering filled for
    // the map); a reader that fails stays closed and the others open.
    // Answers 0 or the first error.
    int Open(MapDb* db);
    // Closes them in reverse order; the database may close after this.
    void Close();
};

}  // namespace nav::search
