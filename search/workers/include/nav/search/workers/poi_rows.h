// The result rows of the point name and guide searches, shared by the
// engine (full lists of 70) and the list workers (their two best): the
// working row of a list, the two ways rows enter it, and the attribute
// filter of the guide searches.
#pragma once

#include <cstdint>

namespace nav::search {

class FeatureTable;

// One result while a list is built; lists are kept in id order.
struct NameRow {
    int32_t id = -1;       // feature entry, or POI list position
    int32_t item = -1;     // feature index, or POI record number
    int32_t nameRef = 0;   // placement reference (features)
    int16_t tileX = 0, tileY = 0, cellX = 0, cellY = 0;
};

// The attributes a guide point must have. kind: the guide's feature type
// (2, 3, 5, 6 or 7); kind 6 tests the low byte of masks[0]; any other
// kind lets every point pass.
struct AttributeFilter {
    uint8_t kind = 0;
    uint32_t masks[3] = {0, 0, 0};
};

}  // namespace nav::search
