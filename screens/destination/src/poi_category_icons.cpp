/*
 * Opens the icon set for the search categories and gives each category code its frame: the index
 * is loaded once to walk the parents and a second time with the finished table, and the caller
 * receives the image set, which is negative on failure.
 */
#include "nav/screens/destination/poi_category_icons.h"

#include <vector>

#include "nav/search/category_index.h"
#include "nav/ui/bitmap_archive.h"

namespace nav {

int32_t LoadPoiCategoryIcons(MapDb* db, search::CategoryIndex* categories) {
    if (db == nullptr || categories == nullptr || categories->Load(db, 0, {}) != 0) return -1;
    int32_t iconSet = OpenImageSet("POICAT");
    const bool own = iconSet >= 0;
    if (!own) iconSet = OpenImageSet("MAPICON");
    constexpr uint16_t kPointMark = 61;
    std::vector<uint16_t> frames(1001, own ? 0 : kPointMark);
    for (uint32_t key = 0; own && key < categories->keyCount(); ++key) {
        uint32_t top = key;
        // A parent chain never runs longer than the keys.
        for (uint32_t step = 0; step < categories->keyCount(); ++step) {
            const uint16_t parent = categories->GetParentIndex(top);
            if (parent == search::CategoryIndex::kNone) break;
            top = parent;
        }
        const uint16_t code = categories->KeyCode(key), topCode = categories->KeyCode(top);
        // A key takes the code of its topmost parent as its frame: code 120 under top code 3 gets
        // 3, while under top code 12 it gets 0.
        if (code < frames.size()) frames[code] = topCode >= 1 && topCode <= 9 ? topCode : 0;
    }
    search::CategoryValueTables tables;
    tables.t1 = frames;
    tables.t1b = std::span<const uint16_t>(frames).subspan(tables.split);
    tables.upper = 0;
    if (categories->Load(db, 0, tables) != 0) {
        if (iconSet >= 0) CloseImageSet(iconSet);
        categories->Close();
        return -1;
    }
    return iconSet;
}

}  // namespace nav
