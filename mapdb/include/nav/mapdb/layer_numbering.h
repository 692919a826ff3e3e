// The layer numbering: which container section of the main map holds each
// layer, by slot number (116 to 209). Each MapDb holds the numbering of
// its map, filled before the map opens (the header section) and again
// from the map header, before any layer reader opens; read-only
// afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace nav {

enum LayerSlot : int {
    kSlotCodePage = 116,
    kSlotTileIndex = 117,
    kSlotRoadNetwork0 = 118,   // levels 0 to 4: 118 to 122
    kSlotRoadGeometry0 = 123,  // levels 0 to 4: 123 to 127
    kSlotGuidanceInfo = 128,
    kSlotLinkPlacesA = 129,
    kSlotLinkPlacesB = 130,
    kSlotLinkNames = 131,
    kSlotLinkRefs = 132,
    kSlotRoadNames = 133,
    kSlotPlaceTable = 134,
    kSlotNameTable = 135,
    kSlotPostcodeTable = 136,
    kSlotAreaTable = 137,
    kSlotHouseNumberTable = 138,
    kSlotFeatureGroup0 = 139,  // five slots
    kSlotAuxNavigation = 144,
    kSlotRendererTable1 = 145,
    kSlotRendererTable2 = 146,
    kSlotTmcTable1 = 147,
    kSlotTmcTable2 = 148,
    kSlotOptionalGroups = 149,  // five groups of five slots: 149 to 173
    kSlotMapType2First = 174,   // map type 2 only: 174 to 209
    kSlotFirst = 116,
    kSlotLast = 209,
};

struct LayerNumbering {
    static constexpr uint8_t kAbsent = 255;

    uint8_t headerSection = 0;
    uint8_t sectionCount = 0;
    std::array<uint8_t, kSlotLast + 1> slots;

    LayerNumbering() { slots.fill(kAbsent); }
    // The section of a slot, or 255 when the map has none there.
    uint8_t Section(int slot) const {
        return slot >= kSlotFirst && slot <= kSlotLast ? slots[static_cast<size_t>(slot)] : kAbsent;
    }
};

// Fills the numbering for a map type; slots it does not assign read 255.
// Answers the map type, or for map type 2 34 (41 with extended layers).
int NumberMapLayers(LayerNumbering& out, int mapType, bool extended, bool g1, bool g2, bool g3,
                    bool g4, bool g5);

}  // namespace nav
