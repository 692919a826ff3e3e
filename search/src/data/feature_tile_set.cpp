/*
 * Gives access to the feature points of one map tile at a time. Open ties a tiled layer to a type,
 * LoadTileNo or LoadTileAt brings in a tile, and ParseBlock points the arrays into the layer's
 * block for the getters to read. The getters answer for the loaded tile only, and those pointers
 * are cleared before another tile is loaded.
 */
#include "nav/search/feature_tile_set.h"

#include <algorithm>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/mapdb_errors.h"
#include "sub_file.h"

namespace nav::search {

namespace {

// Section of the tile set in a POI set's extra file 0.
constexpr uint32_t kPoiSetTileSection = 1;

}  // namespace

int FeatureTileSet::Open(MapDb* db, TileIndex* index, int type) {
    Close();
    if (!db) return kMapErrMissing;
    uint32_t section = kPoiSetTileSection;
    const bool extra = type == 128;
    if (!extra) {
        const int slot = FeatureGroupSlot(type);
        if (slot < 0) return kMapErrMissing;
        // The table of the same type is opened from the section after this one.
        const uint8_t s = db->layers().Section(slot);
        if (s == LayerNumbering::kAbsent) return kMapErrMissing;
        section = s;
    }
    const int err = layer_.OpenIndexed(index, db, section, extra);
    if (err == kMapOk && layer_.version() != kVersion) {
        Close();
        return kMapErrFormat;
    }
    if (err != kMapOk) {
        Close();
        return err;
    }
    index_ = index;
    return kMapOk;
}

void FeatureTileSet::Close() {
    layer_.Close();
    index_ = nullptr;
    tile_ = -1;
    ClearBlock();
}

void FeatureTileSet::ClearBlock() {
    block_ = nullptr;
    p_ = 0;
    firstFeature_ = 0;
    k_ = 0;
    firsts_ = keys_ = points_ = nullptr;
}

// The head is followed by k first points of 4 bytes, k keys of 2 bytes and p points of 4 bytes:
// with k = 2 and p = 5 that is 32 bytes, the points starting 12 behind the head. Members change
// only after the size check.
int FeatureTileSet::ParseBlock() {
    const uint8_t* b = layer_.block();
    const uint64_t size = layer_.blockSize();
    if (!b || size < kBlockHead) return -1;
    const uint32_t p = GetU32le(b);
    const uint16_t k = GetU16le(b + 8);
    // Arrays that do not fit in the block make it no block.
    if (kBlockHead + 6 * uint64_t{k} + 4 * uint64_t{p} > size) return -1;
    block_ = b;
    p_ = p;
    firstFeature_ = GetU32le(b + 4);
    k_ = k;
    firsts_ = b + kBlockHead;
    keys_ = firsts_ + 4 * size_t{k};
    points_ = keys_ + 2 * size_t{k};
    return 0;
}

// A second call for the same tile repeats the earlier answer without loading, and that includes a
// failure.
int FeatureTileSet::LoadTileNo(int32_t tileNo) {
    if (tileNo == tile_ && tileNo >= 0) return block_ ? 0 : -1;
    ClearBlock();
    tile_ = -1;
    if (!layer_.stream() || tileNo < 0) return -1;
    const int err = layer_.LoadTileNo(tileNo);
    // Returned before tile_ is set, so running out of memory is not remembered and the tile can be
    // tried again.
    if (err == kMapErrNoMemory) return err;
    tile_ = tileNo;
    return err == 0 ? ParseBlock() : -1;
}

// Looks up the tile number only when the wanted column and row are not those of the current tile.
int FeatureTileSet::LoadTileAt(int32_t column, int32_t row) {
    if (tile_ >= 0 && tile_ == layer_.currentTile() && column == layer_.tileColumn() && row == layer_.tileRow()) {
        return block_ ? 0 : -1;
    }
    if (!index_ || !layer_.stream()) return -1;
    const int32_t tileNo = index_->FindTile(column, row);
    if (tileNo < 0) return -1;
    return LoadTileNo(tileNo) == 0 ? 0 : -1;
}

int FeatureTileSet::GetPoint(uint32_t point, int16_t* x, int16_t* y) const {
    if (!block_ || point >= p_) return -1;
    const uint8_t* at = points_ + 4 * size_t{point};
    *x = static_cast<int16_t>(GetU16le(at));
    *y = static_cast<int16_t>(GetU16le(at + 2));
    return 0;
}

// j counts from the item's first point. The check here is against the whole block; ItemPointCount
// tells how many points are the item's own.
int FeatureTileSet::GetItemPoint(uint32_t item, uint32_t j, int16_t* x, int16_t* y) const {
    if (!block_ || item >= k_) return -1;
    const uint64_t point = uint64_t{ItemFirstPoint(item)} + j;
    if (point >= p_) return -1;
    return GetPoint(static_cast<uint32_t>(point), x, y);
}

// Binary search, which relies on the keys being in ascending order.
uint16_t FeatureTileSet::FindItem(uint16_t key) const {
    if (!block_) return kNoItem;
    uint32_t lo = 0, hi = k_;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const uint16_t at = GetU16le(keys_ + 2 * size_t{mid});
        if (at == key) return static_cast<uint16_t>(mid);
        if (at < key) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return kNoItem;
}

uint32_t FeatureTileSet::ItemFirstPoint(uint32_t item) const {
    return block_ && item < k_ ? GetU32le(firsts_ + 4 * size_t{item}) : 0;
}

uint16_t FeatureTileSet::ItemKey(uint32_t item) const {
    return block_ && item < k_ ? GetU16le(keys_ + 2 * size_t{item}) : kNoItem;
}

// An item ends where the next one starts, the last one at p_: first points 0 and 3 with 8 points
// give 3 and 5. Starts out of order give 0.
uint32_t FeatureTileSet::ItemPointCount(uint32_t item) const {
    if (!block_ || item >= k_) return 0;
    const uint32_t first = ItemFirstPoint(item);
    const uint32_t end = item + 1 < k_ ? ItemFirstPoint(item + 1) : p_;
    return end > first && end <= p_ ? end - first : 0;
}

}  // namespace nav::search
