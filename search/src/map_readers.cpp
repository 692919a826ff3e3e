/*
 * Opens and closes the set of readers that work on one map database. Open carries on past a failed
 * reader and returns the first error, so the later ones are still tried.
 */
#include "nav/search/map_readers.h"

namespace nav::search {

int MapReaders::Open(MapDb* db) {
    Close();
    int first = 0;
    auto keep = [&first](int err) {
        if (first == 0) first = err;
    };
    // The tile index comes before the four readers that are given a pointer to it; Close goes in
    // reverse.
    keep(roads.Open(db));
    keep(tileIndex.Open(db));
    keep(linkNames.Open(&tileIndex, db));
    keep(places.Open(&tileIndex, db, 1));
    keep(postcodes.Open(&tileIndex, db, 0));
    keep(guidance.Open(&tileIndex, db));
    keep(placeTable.Open(db));
    keep(placeNames.Open(db));
    // A map without postcodes opens without them.
    if (postcodeTable.Open(db) == 0) {
        for (int k = 0; k < postcodeTable.regionCount(); ++k) {
            // One region with this flag turns postcodes on for the whole map.
            if (postcodeTable.region(k).flags & 0x01) showPostcodes = true;
        }
    }
    keep(roadNames.Open(db));
    return first;
}

void MapReaders::Close() {
    roadNames.Close();
    postcodeTable.Close();
    showPostcodes = false;
    placeNames.Close();
    placeTable.Close();
    guidance.Close();
    postcodes.Close();
    places.Close();
    linkNames.Close();
    tileIndex.Close();
    roads.Close();
}

}  // namespace nav::search
