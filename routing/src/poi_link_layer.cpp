/*
 * Lists the places attached to a road link, read from one tile block of a map layer. Open binds
 * the layer to a map and a tile index, SelectTile or SelectTileOf then loads and decodes a tile,
 * and CountOnLink and GetOnLink answer from a list that List builds for the link last asked about.
 * One tile is held at a time, and a change of tile or category filter makes that list stale.
 */
#include "nav/routing/poi_link_layer.h"

#include <algorithm>
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav {

namespace {

// Numbering slots of place kinds 0..7.
constexpr int kKindSlots[8] = {143, 178, 153, 158, 179, 163, 168, 173};
constexpr uint32_t kExtraFileSection = 5;

}  // namespace

int PoiLinkLayer::Open(MapDb* db, TileIndex* index, int kind) {
    index_ = index;
    int rc;
    if (kind == kExtraFilePlaceKind) {
        rc = OpenIndexed(index, db, kExtraFileSection, true);
    } else if (kind >= 0 && kind < 8) {
        const uint8_t section = db->layers().Section(kKindSlots[kind]);
        if (section == LayerNumbering::kAbsent) return kMapErrMissing;
        rc = OpenIndexed(index, db, section, false);
    } else {
        return kMapErrMissing;
    }
    if (rc != 0) return rc;
    // The version is known once the layer is open, so a mismatch has to close it again before the
    // error goes back.
    if (version() != kVersion) {
        MapLayer::Close();
        return kMapErrFormat;
    }
    // With no tile marked as current, the first SelectTile after Open really reads its block
    // instead of taking the early return.
    tile_ = -1;
    loaded_ = false;
    cachedLink_ = -1;
    return 0;
}

// The codes are sorted because List looks them up by binary search. A count of zero or less leaves
// the filter empty, which lets all categories through.
int PoiLinkLayer::SetCategories(int n, const uint16_t* codes) {
    try {
        filter_.assign(codes, codes + std::max(n, 0));
    } catch (const std::bad_alloc&) {
        return kMapErrNoMemory;
    }
    std::sort(filter_.begin(), filter_.end());
    cachedLink_ = -1;
    return 0;
}

bool PoiLinkLayer::Decode() {
    ByteReader r(block(), blockSize());
    places_ = r.u32le();
    base_ = r.u32le();
    codeCount_ = r.u16le();
    firstLink_ = r.u16le();
    linkCount_ = r.u16le();
    // Both bit widths share one word: 0x00B4 gives w1_ = 4 for category indexes and w2_ = 11 for
    // starts and numbers.
    const uint16_t widths = r.u16le();
    w1_ = widths & 0xF;
    w2_ = (widths >> 4) & 0x1F;
    if (!r.ok() || w2_ > 32 || !r.has(size_t{codeCount_} * 2)) return false;
    codes_ = r.array<uint16_t>(codeCount_);
    // Every count is bounded by the block before anything is read by index.
    starts_ = r.packed(linkCount_, w2_);
    numbers_ = r.packed(places_, w2_);
    categories_ = r.packed(places_, w1_);
    return r.ok() && places_ <= blockSize() * 8u;
}

int PoiLinkLayer::SelectTile(int32_t tileNo) {
    // A tile that failed to load stays the current one, so asking for it again fails at once
    // without a second read.
    if (tileNo == tile_) return loaded_ ? 0 : -1;
    tile_ = tileNo;
    loaded_ = false;
    cachedLink_ = -1;
    int16_t col = 0, row = 0;
    if (!index_ || !index_->ReadTile(tileNo, &col, &row, nullptr, nullptr)) return -1;
    if (LoadBlock(tileNo, col, row) != 0 || !Decode()) return -1;
    loaded_ = true;
    return 0;
}

int PoiLinkLayer::SelectTileOf(const LinkRef& link) {
    const int32_t t = index_ ? index_->FindTile(link.column, link.row) : -1;
    if (t < 0) return -1;
    return SelectTile(t);
}

void PoiLinkLayer::List(uint32_t link) {
    if (cachedLink_ == static_cast<int64_t>(link)) return;
    cachedLink_ = link;
    list_.clear();
    if (!loaded_ || link < firstLink_ || link - firstLink_ >= linkCount_) return;
    const uint32_t a = link - firstLink_;
    const uint32_t start = starts_[a];
    // A link's entries end where the next link's begin, and the last link's run to places_. With
    // starts 0, 3, 3 and 5 places, the links own entries 0 to 2, none, and 3 to 4.
    const uint32_t end = a + 1 < linkCount_ ? starts_[a + 1] : places_;
    for (uint32_t e = start; e < end && e < places_; ++e) {
        const uint32_t ci = categories_[e];
        if (ci >= codes_.size()) continue;
        if (!filter_.empty() && !std::binary_search(filter_.begin(), filter_.end(), codes_[ci])) continue;
        try {
            list_.push_back(static_cast<int32_t>(base_ + numbers_[e]));
        } catch (const std::bad_alloc&) {
            return;
        }
    }
}

int PoiLinkLayer::CountOnLink(uint32_t link) {
    List(link);
    return static_cast<int>(list_.size());
}

int32_t PoiLinkLayer::GetOnLink(uint32_t link, int i) {
    List(link);
    return i >= 0 && static_cast<size_t>(i) < list_.size() ? list_[static_cast<size_t>(i)] : -1;
}

void PoiLinkLayer::Close() {
    filter_.clear();
    list_.clear();
    codes_ = {};
    starts_ = numbers_ = categories_ = {};
    loaded_ = false;
    tile_ = -1;
    MapLayer::Close();
}

}  // namespace nav
