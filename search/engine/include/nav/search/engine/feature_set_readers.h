// The readers of one feature type as an engine borrows them (names,
// features, categories, tiles), opened together on a map. A screen or a
// tool owns one per point source it searches.
//
// Thread: one thread (the owner's).
#pragma once

#include "nav/search/category_index.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/name_index.h"

namespace nav::search {

struct FeatureSetReaders {
    CodePage page;
    FeatureTileSet tiles;
    FeatureTable table;
    CategoryIndex categories;
    NameIndex names;

    // True when every reader of the type opened.
    bool Open(MapDb* db, TileIndex* index, int type) {
        return page.Open(db, false) == 0 && tiles.Open(db, index, type) == 0 && table.Open(db, &tiles, type) == 0 &&
               categories.Load(db, type, {}) == 0 && names.Open(db, type, &page) == 0;
    }
    FeatureSet Set() { return FeatureSet{&names, &table, &categories, &tiles}; }
};

}  // namespace nav::search
