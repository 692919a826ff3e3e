// The display layers of the main map: the area display layer (areas, lines,
// point symbols and place labels per tile) and the road display layer (road
// polylines in up to five groups and road labels per tile). Both find the
// block of one tile at one level through per-level row tables and keep the
// last block; the decoders turn a block into records of unpacked tile
// points.
//
// Every count and offset of a block is checked against the block's length
// and against the layer's point buffer before anything is read: a damaged
// block is refused as a whole (the tile is skipped), never read past.
//
// Thread: a layer belongs to one thread (the render thread of its
// renderer); the pages it holds are shared through the page cache.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace nav {

class MapDb;
class MapStream;

// A point of a tile in units of the layer level's tile grid from the
// tile's origin (0 to 3999 in both axes).
struct TilePoint16 {
    int16_t x = 0;
    int16_t y = 0;
};

// Three packed bytes per point: x = b0 | (b2 & 0x0F) << 8,
// y = b1 | (b2 & 0xF0) << 4.
void UnpackTilePoints(uint32_t n, const uint8_t* packed, TilePoint16* out);

inline constexpr int kDrawLayerLevels = 6;

class DrawLayer {
public:
    static constexpr uint16_t kMagic = 0x1500;
    static constexpr uint16_t kVersion = 0x2000;
    static constexpr uint32_t kNoRowTable = 0xFFFFFFFFu;

    struct LevelRange {
        int32_t firstColumn = 0;
        int32_t lastColumn = 0;
        int32_t firstRow = 0;
        int32_t lastRow = 0;
        uint32_t rowTable = kNoRowTable;
    };

    DrawLayer();
    virtual ~DrawLayer();
    DrawLayer(const DrawLayer&) = delete;
    DrawLayer& operator=(const DrawLayer&) = delete;

    // 0, -105 (no such section), -101 (magic not 0x1500 or a short header).
    int Open(MapDb* db, uint32_t section);
    // 0 with the block and its length, -1 when the tile has none (or its
    // entry points outside the section), -104 when the buffer cannot be
    // allocated.
    int FetchBlock(const uint8_t** block, uint32_t* length, int32_t column, int32_t row, int level);
    // Gives back a held page, frees the block buffer, closes the stream.
    void Close();

    uint16_t version() const { return version_; }
    uint32_t largestBlock() const { return largestBlock_; }
    const LevelRange& level(int l) const { return levels_[static_cast<size_t>(l)]; }
    bool isOpen() const { return stream_ != nullptr; }

protected:
    // Reads n bytes of the section at an offset; false when short.
    bool ReadHeaderBytes(void* out, uint32_t n, uint32_t offset);

private:
    void DropPage();

    std::unique_ptr<MapStream> stream_;
    MapDb* db_ = nullptr;
    const uint8_t* page_ = nullptr;  // held page of a mapped block
    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t bufferSize_ = 0;
    uint8_t keyLevel_ = 255;
    int32_t keyColumn_ = 0;
    int32_t keyRow_ = 0;
    uint32_t keyLength_ = 0;
    uint16_t version_ = 0;
    uint32_t largestBlock_ = 0;
    uint32_t unused24_ = 0;
    std::array<LevelRange, kDrawLayerLevels> levels_{};
};

struct AreaRecord {
    uint8_t type = 0;
    uint8_t ringCount = 0;
    const uint8_t* ringSizes = nullptr;  // ringCount little-endian u16, low 15 bits the size
    const TilePoint16* points = nullptr; // all rings one after the other
    // The point count of ring i (no range check).
    uint16_t RingSize(int i) const;
};

struct LineRecord {
    uint8_t type = 0;
    uint8_t pointCount = 0;
    const TilePoint16* points = nullptr;
};

struct SymbolRecord {
    int16_t type = 0;
    TilePoint16 point;
};

struct PlaceLabelRecord {
    bool isNameRef = false;
    uint8_t labelClass = 0;  // 0 to 7
    TilePoint16 point;
    uint32_t nameId = 0;           // for a name reference
    uint8_t codePage = 0;          // for own text
    uint8_t textLength = 0;
    const uint8_t* text = nullptr; // into the block
};

// The area display layer (section 31 of the main file).
class BaseMapLayer final : public DrawLayer {
public:
    BaseMapLayer();
    ~BaseMapLayer() override;

    // 0, -105, -101 (also for a version other than 0x2000), -104.
    int Open(MapDb* db);
    // The same on a given section (tests, files outside the numbering).
    int OpenSection(MapDb* db, uint32_t section);
    void Close();

    // 0 when the tile's block is selected, -1 (none or damaged) or -104.
    int SelectTile(int32_t column, int32_t row, int level);

    // The next record of a section; false when it is exhausted. A restart
    // puts the section's cursor back to its first record. Points come
    // unpacked into the layer's point buffer, which the next call
    // overwrites.
    bool NextArea(AreaRecord* out, uint32_t* totalPoints, bool restart);
    bool NextLine(LineRecord* out, bool restart);
    bool NextSymbol(SymbolRecord* out, bool restart);
    bool NextPlaceLabel(PlaceLabelRecord* out, bool restart);

    uint32_t maxRecordPoints() const { return maxPoints_; }
    const uint8_t* table1024() const { return table_.data(); }
    uint32_t sectionCount(int s) const { return counts_[static_cast<size_t>(s)]; }

private:
    struct Cursor {
        uint32_t at = 0;
        uint32_t done = 0;
    };

    std::array<uint8_t, 1024> table_{};
    uint32_t maxPoints_ = 0;
    std::unique_ptr<TilePoint16[]> points_;
    const uint8_t* block_ = nullptr;
    uint32_t blockLength_ = 0;
    int selLevel_ = -1;
    int32_t selColumn_ = 0;
    int32_t selRow_ = 0;
    std::array<uint32_t, 4> counts_{};
    std::array<uint32_t, 4> starts_{};
    std::array<Cursor, 4> cursors_{};
};

struct RoadLabel {
    uint32_t nameId = 0;  // the road name record, when the label has no text of its own
    bool ownText = false;
    TilePoint16 position;
    uint8_t angle = 0;
};

// The road display layer (section 30 of the main file).
class RoadDrawLayer final : public DrawLayer {
public:
    static constexpr int kMaxGroups = 5;

    RoadDrawLayer();
    ~RoadDrawLayer() override;

    int Open(MapDb* db);
    int OpenSection(MapDb* db, uint32_t section);
    void Close();

    // 0 when the tile's block is selected, -1 (none or damaged) or -104.
    int SelectTile(int32_t column, int32_t row, int level);

    int groupCount() const { return groups_; }
    // Roads of a group; 0 for a group the block lacks.
    int GroupRoadCount(int group) const;
    // False when group or road is out of range.
    bool GetRoadAttributes(int group, int road, int* kind, bool* flag1, bool* flag2) const;
    // Callers pass numbers below the group's count.
    uint32_t GetRoadPointCount(int group, int road) const;
    // The road's unpacked points, overwritten by the next call.
    const TilePoint16* GetRoadPoints(int group, int road);

    uint32_t labelCount() const { return labels_; }
    // False when the label is out of range or asks for inline text the
    // block does not hold. Own text goes into text (room for 64 bytes),
    // not terminated; the length is 0 for a name reference.
    bool GetRoadLabel(uint32_t label, RoadLabel* out, uint8_t* codePage, uint32_t* length,
                      uint8_t* text) const;

    uint32_t maxRoadPoints() const { return maxPoints_; }

private:
    uint32_t RoadIndex(int group, int road) const;
    uint32_t FirstPoint(uint32_t road) const;

    uint32_t maxPoints_ = 0;
    std::unique_ptr<TilePoint16[]> points_;
    const uint8_t* block_ = nullptr;
    uint32_t blockLength_ = 0;
    int selLevel_ = -1;
    int32_t selColumn_ = 0;
    int32_t selRow_ = 0;
    int groups_ = 0;
    uint32_t labels_ = 0;
    uint32_t textBytes_ = 0;
    uint32_t pointTotal_ = 0;
    uint32_t roads_ = 0;
    std::array<uint32_t, kMaxGroups + 1> firstRoad_{};
    uint32_t firstPointsAt_ = 0;
    uint32_t nibblesAt_ = 0;
    uint32_t pointsAt_ = 0;
    uint32_t labelWordsAt_ = 0;
    uint32_t labelTextAt_ = 0;
    uint32_t labelPositionsAt_ = 0;
    uint32_t labelAnglesAt_ = 0;
};

}  // namespace nav
