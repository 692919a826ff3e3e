// Block layers (a section with one block of bytes per tile, found through
// a directory) and the tile index (tile column and row -> tile number).
//
// Thread: a layer or tile index belongs to one thread at a time; the
// pages it holds are shared through the page cache.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "nav/mapdb/map_db.h"

namespace nav {

class TileIndex;

inline constexpr int kRoadLevels = 5;

// The link and node numbers of one road level within a tile.
struct LevelTileRange {
    uint16_t firstLink = 0;
    uint16_t linkCount = 0;
    uint16_t firstNode = 0;
    uint16_t nodeCount = 0;
};

class MapLayer {
public:
    static constexpr uint16_t kMagic = 0x1500;
    static constexpr uint32_t kDirectoryOffset = 4096;

    MapLayer() = default;
    virtual ~MapLayer();
    MapLayer(const MapLayer&) = delete;
    MapLayer& operator=(const MapLayer&) = delete;

    // The reader's reset of its parsed tile; road level readers add their
    // own state. The base clears nothing that Open set up.
    virtual void ResetTile() {}

    // No stream, no database, no tile, no copy buffer, header fields 0.
    void Clear();
    // Clear, and for tile-indexed layers no tile index and zero counts.
    void Reset();
    // 0, -105 (section or extra file missing) or -101 (not a block layer).
    // The version is each layer's own business.
    int Open(MapDb* db, uint32_t section, bool fromExtraFile);
    int OpenIndexed(TileIndex* index, MapDb* db, uint32_t section, bool fromExtraFile);
    // Makes the tile's block current: 0, -1 (no block) or -104.
    int LoadBlock(int32_t tileNo, int16_t column, int16_t row);
    // Tile-indexed layers: reads the tile record, loads the block and keeps
    // the tile's level counts. 0, -1 or an error of LoadBlock.
    int LoadTileNo(int32_t tileNo);
    // Releases the mapped page, frees the copy buffer, closes the stream.
    void Close();

    const uint8_t* block() const { return block_; }
    uint32_t blockSize() const { return blockSize_; }
    int32_t currentTile() const { return tile_; }
    int16_t tileColumn() const { return column_; }
    int16_t tileRow() const { return row_; }
    const char* name() const { return name_.data(); }
    uint16_t magic() const { return magic_; }
    uint16_t version() const { return version_; }
    uint32_t largestBlockSize() const { return largestBlock_; }
    uint32_t layerWord() const { return layerWord_; }
    MapStream* stream() const { return stream_.get(); }
    MapDb* db() const { return db_; }
    const std::array<uint16_t, kRoadLevels>& linkCounts() const { return linkCounts_; }
    const std::array<uint16_t, kRoadLevels>& nodeCounts() const { return nodeCounts_; }
    // True when the current block is served from the copy buffer.
    bool blockIsCopy() const { return block_ != nullptr && block_ == copy_.get(); }

protected:
    // The first step of a road level reader's tile load: 0 or -1.
    int SelectTile(int32_t tileNo, int16_t column, int16_t row, const LevelTileRange& range);

    LevelTileRange levelRange_;

private:
    void DropMappedPage();

    std::unique_ptr<MapStream> stream_;
    int32_t tile_ = -1;
    int16_t column_ = 0;
    int16_t row_ = 0;
    const uint8_t* block_ = nullptr;
    uint32_t blockSize_ = 0;
    MapDb* db_ = nullptr;
    const uint8_t* mapped_ = nullptr;  // the layer holds one user of its page
    int32_t copyTile_ = -1;
    std::unique_ptr<uint8_t[]> copy_;
    uint32_t copySize_ = 0;
    std::array<char, 17> name_{};
    uint16_t magic_ = 0;
    uint16_t version_ = 0;
    uint32_t largestBlock_ = 0;
    uint32_t layerWord_ = 0;
    TileIndex* tileIndex_ = nullptr;
    std::array<uint16_t, kRoadLevels> linkCounts_{};
    std::array<uint16_t, kRoadLevels> nodeCounts_{};
};

struct TileBounds {
    int32_t minColumn = 0;
    int32_t minRow = 0;
    int32_t maxColumn = 0;
    int32_t maxRow = 0;
};

class TileIndex final {
public:
    static constexpr uint16_t kVersion = 0x2000;
    static constexpr uint32_t kRowTableOffset = 512;
    static constexpr uint32_t kTileRecordSize = 24;

    TileIndex() = default;
    ~TileIndex() { Close(); }
    TileIndex(const TileIndex&) = delete;
    TileIndex& operator=(const TileIndex&) = delete;

    // Opens the section numbered by the layer numbering: 0, -105 or -101.
    int Open(MapDb* db);
    // The same on a given section, for files outside the numbering.
    int OpenSection(MapDb* db, uint32_t section);
    void Close();

    // Tile number or -1.
    int32_t FindTile(int32_t column, int32_t row);
    // 1, or 0 for a tile number outside the index (or a short record).
    int ReadTile(int32_t tileNo, int16_t* column, int16_t* row,
                 std::array<uint16_t, kRoadLevels>* linkCounts,
                 std::array<uint16_t, kRoadLevels>* nodeCounts);
    TileBounds GetBounds() const { return {minColumn_, minRow_, maxColumn_, maxRow_}; }
    uint32_t tileCount() const { return tileCount_; }
    uint16_t version() const { return version_; }

private:
    MapDb* db_ = nullptr;
    std::unique_ptr<MapStream> rows_;
    std::unique_ptr<MapStream> records_;
    std::array<char, 17> name_{};
    uint16_t version_ = 0;
    int32_t minColumn_ = 0, maxColumn_ = 0, minRow_ = 0, maxRow_ = 0;
    uint32_t tileCount_ = 0;
    uint32_t recordOffset_ = 0;
};

}  // namespace nav
