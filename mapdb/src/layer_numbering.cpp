/*
 * Works out which container section holds each layer slot for a given map type and set of options.
 * Sections 0 to 31 are the same for every type, and the type-dependent ones follow without gaps
 * from 32. sectionCount ends as one past the last section used.
 */
#include "nav/mapdb/layer_numbering.h"

namespace nav {

namespace {

// Maps an inclusive run of slots to consecutive sections: slots 118 to 121 from 3 take 3 to 6.
void Run(LayerNumbering& n, int firstSlot, int lastSlot, int firstSection) {
    for (int s = firstSlot; s <= lastSlot; ++s) {
        n.slots[static_cast<size_t>(s)] = static_cast<uint8_t>(firstSection + (s - firstSlot));
    }
}

}  // namespace

int NumberMapLayers(LayerNumbering& out, int mapType, bool extended, bool g1, bool g2, bool g3,
                    bool g4, bool g5) {
    LayerNumbering& n = out;
    // Slots not assigned below stay absent.
    n.slots.fill(LayerNumbering::kAbsent);
    n.headerSection = 0;
    n.slots[kSlotCodePage] = 1;
    n.slots[kSlotTileIndex] = 2;
    Run(n, 118, 121, 3);
    Run(n, 122, 145, 7);
    n.slots[kSlotRendererTable2] = 31;

    if (mapType == 1 || mapType == 4) {
        int next = 32;
        if (extended) {
            n.slots[kSlotTmcTable1] = 32;
            n.slots[kSlotTmcTable2] = 33;
            next = 34;
        }
        const bool groups[5] = {g1, g2, g3, g4, g5};
        for (int g = 0; g < 5; ++g) {
            // A missing group uses up no numbers: with g2 alone and no extension, its five slots
            // get 32 to 36.
            if (!groups[g]) continue;
            const int first = kSlotOptionalGroups + 5 * g;
            Run(n, first, first + 4, next);
            next += 5;
        }
        n.sectionCount = static_cast<uint8_t>(next);
        return mapType;
    }
    if (mapType == 2) {
        Run(n, 174, 179, 32);
        if (!extended) {
            n.sectionCount = 38;
            return 34;
        }
        n.slots[kSlotTmcTable1] = 38;
        n.slots[kSlotTmcTable2] = 39;
        Run(n, 180, 209, 40);
        n.sectionCount = 70;
        return 41;
    }
    n.sectionCount = 32;
    return mapType;
}

}  // namespace nav
