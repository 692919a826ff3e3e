// Writes the two display-layer sections of a map: the road display layer
// (road polylines per tile in up to five groups, road labels) and the area
// display layer (areas, lines, point symbols and place labels per tile).
//
// Section (little-endian): 0 name (16), 16 u16 magic 0x1500, 18 u16
// version 0x2000, 20 u32 largest block, 24 u32 0, 28 + 12 L for the six
// levels L: i16 first column, last column, first row, last row, u32 row
// table offset (0xFFFFFFFF: no blocks). Areas: 256 1024 zero bytes, 1280
// u32 largest record point count. Roads: 256 u8 largest road point count.
// Per level a row table of 12-byte records (i16 first column, u16 column
// count, u32 entry widths in bits 28-31 and entry table offset, u32 base),
// entry tables of block offset and size in 8-byte units from the base, and
// the blocks padded to 8 bytes.
//
// Points are tile points (0 to 3999 in units of the level's tile grid),
// stored as 3 packed bytes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace nav::cardbuilder {

struct DisplayPoint {
    uint16_t x = 0;
    uint16_t y = 0;
    bool operator==(const DisplayPoint& o) const { return x == o.x && y == o.y; }
};
using DisplayRing = std::vector<DisplayPoint>;

struct DisplayArea {
    uint8_t type = 0;
    std::vector<DisplayRing> rings;  // at most 255, each at most 32767 points
};
struct DisplayLine {
    uint8_t type = 0;
    std::vector<DisplayPoint> points;  // at most 255
};
struct DisplaySymbol {
    int16_t type = 0;
    DisplayPoint point;
};
struct DisplayPlaceLabel {
    uint8_t labelClass = 0;  // 0 to 7
    DisplayPoint point;
    bool nameRef = false;
    uint32_t nameId = 0;
    uint8_t codePage = 0;
    std::string text;  // at most 255 bytes, in the code page
};
struct AreaBlockContent {
    std::vector<DisplayArea> areas;
    std::vector<DisplayLine> lines;
    std::vector<DisplaySymbol> symbols;
    std::vector<DisplayPlaceLabel> labels;
};

struct DisplayRoad {
    uint8_t kind = 0;  // 0 to 3
    bool flag1 = false;
    bool flag2 = false;
    std::vector<DisplayPoint> points;  // at most 255
};
struct DisplayRoadLabel {
    // A name reference (nameId), own text (codePage, text of at most 63
    // bytes) or a number written as decimal text.
    enum class Kind { kNameRef, kText, kNumber } kind = Kind::kNameRef;
    uint32_t nameId = 0;  // 30 bits
    uint8_t codePage = 0;  // 7 bits
    std::string text;
    uint32_t number = 0;  // 21 bits
    DisplayPoint position;
    uint8_t angle = 0;
};
struct RoadBlockContent {
    std::array<std::vector<DisplayRoad>, 5> groups;
    std::vector<DisplayRoadLabel> labels;
};

// The block bytes of one tile; empty content gives an empty vector. Refuses
// (false with a reason) content the format cannot hold.
bool EncodeAreaBlock(const AreaBlockContent& c, std::vector<uint8_t>* out, std::string* error);
bool EncodeRoadBlock(const RoadBlockContent& c, std::vector<uint8_t>* out, std::string* error);

// Largest point count of one record of the content (areas: all rings).
uint32_t MaxRecordPoints(const AreaBlockContent& c);
uint32_t MaxRoadPoints(const RoadBlockContent& c);

class DisplayLayerWriter final {
public:
    enum class Kind { kRoads, kAreas };
    explicit DisplayLayerWriter(Kind kind);

    // The block of a tile at a level (0 to 5); empty bytes add nothing.
    void SetBlock(int level, int32_t column, int32_t row, std::vector<uint8_t> bytes);
    // The header's largest record (areas) or road (roads) point count.
    void NotePoints(uint32_t n);

    // The section bytes; false with a reason when offsets do not fit.
    bool Build(std::vector<uint8_t>* out, std::string* error) const;

private:
    Kind kind_;
    uint32_t maxPoints_ = 0;
    std::map<std::tuple<int, int32_t, int32_t>, std::vector<uint8_t>> blocks_;  // (level, row, column)
};

}  // namespace nav::cardbuilder
