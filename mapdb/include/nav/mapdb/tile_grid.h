// The tile grid of the road levels, the 6-byte link reference and the
// link-step record that describes the arms met at a node.
#pragma once

#include <array>
#include <cstdint>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav {

// Direction bits of a link word.
inline constexpr uint16_t kDirStartToEnd = 0x8000;
inline constexpr uint16_t kDirEndToStart = 0x4000;
inline constexpr uint16_t kDirMask = 0xC000;
inline constexpr uint16_t kLinkIndexMask = 0x3FFF;

inline constexpr int32_t kLevel0TileSize = 4000;

// The frame of one tile of a scale level 0 to 4.
struct TileGrid {
    uint8_t level = 0;
    int16_t column = 0;
    int16_t row = 0;
    int32_t tileSize = kLevel0TileSize;
    int32_t unit = 1;
    int32_t originX = 0;
    int32_t originY = 0;

    TileGrid() { Update(); }
    explicit TileGrid(int lvl) : level(static_cast<uint8_t>(lvl)) { Update(); }

    // unit = 5^level, tile size = 4000 x unit, origin from column and row.
    void Update();
    // Resets the tile to 0/0 when the level changes. Always 1.
    int SetLevel(int lvl);
    // Makes a tile current and updates the origin.
    void SetTile(int16_t col, int16_t r) {
        column = col;
        row = r;
        Update();
    }
};

struct TileLocation {
    int32_t column = 0;
    int32_t row = 0;
    int32_t offsetX = 0;  // in units of the grid's level
    int32_t offsetY = 0;
};

// The tile that holds a map point and the point's offset inside it.
// Points left of or below the origin fall into negative tiles.
TileLocation LocatePoint(const TileGrid& grid, MapPoint p);

// A road link: level-0 tile column and row, and a link word with the link
// index in bits 0-13 and the direction of travel in bits 14-15.
struct LinkRef {
    int16_t column = 0;
    int16_t row = 0;
    uint16_t word = 0;

    uint16_t index() const { return word & kLinkIndexMask; }
    uint16_t direction() const { return word & kDirMask; }
};

inline bool LinkRefEqual(const LinkRef& a, const LinkRef& b) {
    return a.column == b.column && a.row == b.row && a.word == b.word;
}

// Turn codes of a link-step record beyond the stored sectors 0 to 7.
inline constexpr uint8_t kTurnUTurn = 8;
inline constexpr uint8_t kTurnDeadEnd = 9;
inline constexpr uint8_t kTurnTileEdge = 10;
inline constexpr uint8_t kTurnOnlyWayOn = 11;

// Arm flags of a link-step record.
inline constexpr uint8_t kArmFlagEntryBit14 = 0x40;
inline constexpr uint8_t kArmFlagTurnBit3 = 0x08;

inline constexpr int kMaxStepArms = 14;


// The arms at the node reached along a link (NextRoadLink).
struct LinkStepRecord {
    uint16_t node = 0;      // tile-wide node index
    uint8_t armCount = 0;   // 0 tile edge, 1 dead end, else the arms
    int16_t column = 0;     // tile of the arms
    int16_t row = 0;
    int32_t tileNo = -1;
    std::array<uint16_t, kMaxStepArms> arms{};       // link index | direction away
    std::array<uint8_t, kMaxStepArms> turnCodes{};
    std::array<uint8_t, kMaxStepArms> armFlags{};
};

}  // namespace nav
