// The category icons of the map's points in lists: a category shows the
// icon of its top category (eating, shops, lodging ...), frames 1 to 9 of
// the card's "POICAT" set by the top category's code, frame 0 for the
// rest. A card without that set shows the map's point mark for every
// category.
//
// User-interface thread only (image sets).
#pragma once

#include <cstdint>

namespace nav {

class MapDb;

namespace search {
class CategoryIndex;
}  // namespace search

// Loads the point categories (feature type 0) with each category's icon
// frame as its item value (CategoryIndex::GetCodeValue), opens the icon
// set and answers it (-1 when the card has neither set). The index stays
// closed when the map has no point categories. The caller closes the set
// (CloseImageSet).
int32_t LoadPoiCategoryIcons(MapDb* db, search::CategoryIndex* categories);

}  // namespace nav
