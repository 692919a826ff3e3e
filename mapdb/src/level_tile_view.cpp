/*
 * Keeps one tile current for layers whose links and nodes are spread over several levels, and
 * reads those levels from 0 upwards as they are needed. LevelTileView does the bookkeeping;
 * RoadNetwork and RoadGeometry supply the level readers through LoadLevel and ResetLevels. Link
 * and node numbers run on from level to level within a tile, so each lookup first finds the level
 * and then asks its reader. Open comes first, then one of the load methods, and then the
 * accessors, which give a neutral value when the link or node is not loaded.
 */
#include "nav/mapdb/level_tile_view.h"

#include <algorithm>
#include <new>

#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav {

namespace {

// Link and node indexes are 14-bit: no tile may number more.
constexpr uint32_t kMaxTileIndexes = 0x4000;

int ClampLevel(int level) { return level < 0 ? 0 : (level >= kRoadLevels ? kRoadLevels - 1 : level); }

}  // namespace

LevelTileView::~LevelTileView() { Detach(); }

// A shared index is borrowed and must outlive the view or its next Detach. Without one the view
// opens an index of its own.
int LevelTileView::Attach(MapDb* db, TileIndex* shared) {
    Detach();
    if (shared) {
        index_ = shared;
        return kMapOk;
    }
    privateIndex_.reset(new (std::nothrow) TileIndex);
    if (!privateIndex_) return kMapErrNoMemory;
    ownsIndex_ = true;
    index_ = privateIndex_.get();
    return index_->Open(db);
}

// Closes a private index but merely forgets a shared one. tile_ = -1 makes the next request read
// its tile afresh.
void LevelTileView::Detach() {
    if (privateIndex_) privateIndex_->Close();
    privateIndex_.reset();
    ownsIndex_ = false;
    index_ = nullptr;
    tile_ = -1;
    highest_ = -1;
    linksLoaded_ = nodesLoaded_ = 0;
}

// Counts the links of all levels, loaded or not; linksLoaded_ covers the loaded ones.
uint32_t LevelTileView::totalLinks() const {
    uint32_t n = 0;
    for (uint16_t c : linkCounts_) n += c;
    return n;
}

LevelTileRange LevelTileView::RangeOf(int level) const {
    const size_t k = static_cast<size_t>(level);
    return {firstLinks_[k], linkCounts_[k], firstNodes_[k], nodeCounts_[k]};
}

// Levels are loaded without gaps from 0, so the sums double as limits: a link is within the loaded
// levels when its number is below linksLoaded_. The casts fit because MakeCurrent caps a tile's
// totals at 0x4000.
void LevelTileView::Sums(int highest) {
    uint32_t links = 0, nodes = 0;
    for (int k = 0; k <= highest; ++k) {
        links += linkCounts_[static_cast<size_t>(k)];
        nodes += nodeCounts_[static_cast<size_t>(k)];
    }
    linksLoaded_ = static_cast<uint16_t>(links);
    nodesLoaded_ = static_cast<uint16_t>(nodes);
}

// Needs the tile set by MakeCurrent, because RangeOf and the readers take their numbers from it.
int LevelTileView::LoadLevels(int from, int to) {
    for (int k = from; k <= to; ++k) {
        // The reader of an empty level is not called and may still hold an earlier tile, which is
        // why LevelForLink and LevelForNode compare tile numbers.
        if (linkCounts_[static_cast<size_t>(k)] == 0) continue;
        ++levelLoads_;
        const int err = LoadLevel(k, tile_, RangeOf(k));
        if (err != 0) {
            // A level that cannot be read leaves no tile half loaded.
            tile_ = -1;
            highest_ = -1;
            linksLoaded_ = nodesLoaded_ = 0;
            ResetLevels();
            return err;
        }
    }
    return kMapOk;
}

// Reads tile record n and makes it current (no level loaded yet).
int LevelTileView::MakeCurrent(int32_t tileNo) {
    // Everything is read into locals and checked first, so a bad record leaves the previous tile
    // current.
    int16_t column = 0, row = 0;
    std::array<uint16_t, kRoadLevels> links{}, nodes{};
    if (!index_ || index_->ReadTile(tileNo, &column, &row, &links, &nodes) != 1) return -1;
    uint32_t l = 0, n = 0;
    for (int k = 0; k < kRoadLevels; ++k) {
        l += links[static_cast<size_t>(k)];
        n += nodes[static_cast<size_t>(k)];
    }
    if (l > kMaxTileIndexes || n > kMaxTileIndexes) return kMapErrFormat;
    tile_ = tileNo;
    column_ = column;
    row_ = row;
    linkCounts_ = links;
    nodeCounts_ = nodes;
    uint16_t fl = 0, fn = 0;
    // Running totals give each level its first number: link counts 5, 0, 3 make the first links 0,
    // 5, 5.
    for (size_t k = 0; k < kRoadLevels; ++k) {
        firstLinks_[k] = fl;
        firstNodes_[k] = fn;
        fl = static_cast<uint16_t>(fl + links[k]);
        fn = static_cast<uint16_t>(fn + nodes[k]);
    }
    return kMapOk;
}

int LevelTileView::LoadTile(int16_t column, int16_t row, int highestLevel) {
    highestLevel = ClampLevel(highestLevel);
    // A repeat of the last request needs no index lookup. The same tile with another level goes on
    // to LoadTileNo.
    if (tile_ >= 0 && column == column_ && row == row_ && highestLevel == highest_) {
        // A tile without links in the wanted levels is reported as -1, like a tile that does not
        // exist.
        return linksLoaded_ ? 0 : -1;
    }
    if (!index_) return -1;
    const int32_t n = index_->FindTile(column, row);
    if (n < 0) return -1;
    return LoadTileNo(n, highestLevel);
}

int LevelTileView::LoadTileNo(int32_t tileNo, int highestLevel) {
    highestLevel = ClampLevel(highestLevel);
    if (tileNo >= 0 && tileNo == tile_) {
        // Only the missing levels are read. Asking for fewer unloads nothing: it lowers highest_
        // and the sums, which hides the upper levels from the lookups.
        if (highestLevel > highest_) {
            const int err = LoadLevels(highest_ + 1, highestLevel);
            if (err != 0) return err;
        }
        highest_ = highestLevel;
        Sums(highest_);
        return linksLoaded_ ? 0 : -1;
    }
    int16_t column = 0, row = 0;
    std::array<uint16_t, kRoadLevels> links{};
    if (!index_ || index_->ReadTile(tileNo, &column, &row, &links, nullptr) != 1) return -1;
    uint32_t any = 0;
    for (int k = 0; k <= highestLevel; ++k) any += links[static_cast<size_t>(k)];
    // Tested before MakeCurrent, so a tile with no links in the wanted levels leaves the current
    // one in place.
    if (any == 0) return -1;
    const int err = MakeCurrent(tileNo);
    if (err != 0) return err;
    // Set before loading, because LoadLevels resets both when a level fails.
    highest_ = highestLevel;
    Sums(highest_);
    return LoadLevels(0, highest_);
}

// Loads just enough levels to reach the link. On a new tile the level is worked out at once; on
// the current tile levels are added one by one.
int LevelTileView::SelectTileForLink(int32_t tileNo, uint32_t link) {
    if (tileNo != tile_ || tile_ < 0) {
        const int err = MakeCurrent(tileNo);
        if (err != 0) return err;
        int level = 0;
        // The highest level that starts at or below the link: with first links 0, 5, 5, 8, 8, link
        // 6 gives level 2.
        for (int k = kRoadLevels - 1; k >= 0; --k) {
            if (firstLinks_[static_cast<size_t>(k)] <= link) {
                level = k;
                break;
            }
        }
        highest_ = level;
        Sums(highest_);
        return LoadLevels(0, highest_);
    }
    // Each level is counted in only after it has loaded. A number beyond the tile's last link ends
    // with all levels loaded and kMapOk; LevelOfLink then answers -1.
    while (link >= linksLoaded_ && highest_ < kRoadLevels - 1) {
        const int err = LoadLevels(highest_ + 1, highest_ + 1);
        if (err != 0) return err;
        ++highest_;
        Sums(highest_);
    }
    return kMapOk;
}

// The node counterpart of SelectTileForLink, with the level chosen by first node numbers.
int LevelTileView::SelectTileForNode(int32_t tileNo, uint32_t node) {
    if (tileNo != tile_ || tile_ < 0) {
        const int err = MakeCurrent(tileNo);
        if (err != 0) return err;
        int level = 0;
        for (int k = kRoadLevels - 1; k >= 0; --k) {
            if (firstNodes_[static_cast<size_t>(k)] <= node) {
                level = k;
                break;
            }
        }
        highest_ = level;
        Sums(highest_);
        return LoadLevels(0, highest_);
    }
    while (node >= nodesLoaded_ && highest_ < kRoadLevels - 1) {
        const int err = LoadLevels(highest_ + 1, highest_ + 1);
        if (err != 0) return err;
        ++highest_;
        Sums(highest_);
    }
    return kMapOk;
}

// Only the column and row of ref are used; the link number comes separately. The first test avoids
// the index lookup when the link is already loaded.
int LevelTileView::LoadTileForLink(const LinkRef& ref, uint32_t link) {
    if (tile_ >= 0 && ref.column == column_ && ref.row == row_ && link < linksLoaded_) return 0;
    const int32_t n = index_ ? index_->FindTile(ref.column, ref.row) : -1;
    if (n < 0) return -1;
    return SelectTileForLink(n, link);
}

int LevelTileView::LoadTileForNode(const LinkRef& ref, uint32_t node) {
    if (tile_ >= 0 && ref.column == column_ && ref.row == row_ && node < nodesLoaded_) return 0;
    const int32_t n = index_ ? index_->FindTile(ref.column, ref.row) : -1;
    if (n < 0) return -1;
    return SelectTileForNode(n, node);
}

// Searches from the top, so the first level that starts at or below the link is the one that holds
// it. -1 means not loaded, even if the tile has such a link in a higher level.
int LevelTileView::LevelOfLink(uint32_t link) const {
    if (tile_ < 0 || link >= linksLoaded_) return -1;
    for (int k = highest_; k >= 0; --k) {
        const size_t s = static_cast<size_t>(k);
        if (firstLinks_[s] <= link && linkCounts_[s] != 0) return k;
    }
    return -1;
}

int LevelTileView::LevelOfNode(uint32_t node) const {
    if (tile_ < 0 || node >= nodesLoaded_) return -1;
    for (int k = highest_; k >= 0; --k) {
        const size_t s = static_cast<size_t>(k);
        if (firstNodes_[s] <= node && nodeCounts_[s] != 0) return k;
    }
    return -1;
}

// Level 4 is read only on request; otherwise loading stops at level 3.
int LoadRoadTile(LevelTileView& view, int16_t column, int16_t row, bool allLevels) {
    return view.LoadTile(column, row, allLevels ? 4 : 3);
}

int LoadRoadTileNo(LevelTileView& view, int32_t tileNo, bool allLevels) {
    return view.LoadTileNo(tileNo, allLevels ? 4 : 3);
}

// ---- RoadNetwork ----

RoadNetwork::RoadNetwork() {
    for (auto& l : levels_) l.reset(new RoadNetLevel);
}

RoadNetwork::~RoadNetwork() { Close(); }

int RoadNetwork::Open(MapDb* db, TileIndex* shared) {
    Close();
    // Only the first slot is looked up; the other levels are taken from the sections directly
    // after it. RoadGeometry looks up each level's slot instead.
    const uint8_t first = db->layers().Section(kSlotRoadNetwork0);
    if (first == LayerNumbering::kAbsent) return kMapErrMissing;
    for (int k = 0; k < kRoadLevels; ++k) {
        const int err = levels_[static_cast<size_t>(k)]->Open(db, first + static_cast<uint32_t>(k));
        if (err != 0) return err;
    }
    return Attach(db, shared);
}

void RoadNetwork::Close() {
    Detach();
    for (auto& l : levels_) l->Close();
}

int RoadNetwork::LoadLevel(int level, int32_t tileNo, const LevelTileRange& range) {
    // tileColumn() and tileRow() already belong to the new tile, since MakeCurrent runs before any
    // level is loaded.
    return levels_[static_cast<size_t>(level)]->LoadTile(tileNo, tileColumn(), tileRow(), range);
}

void RoadNetwork::ResetLevels() {
    for (auto& l : levels_) l->Reset();
}

RoadNetLevel* RoadNetwork::LevelForLink(uint32_t link) {
    const int k = LevelOfLink(link);
    if (k < 0) return nullptr;
    RoadNetLevel* l = levels_[static_cast<size_t>(k)].get();
    // The level found by number is not enough: its reader must also be on the current tile, or it
    // would answer with another tile's link.
    return l->currentTile() == currentTile() && l->HoldsLink(link) ? l : nullptr;
}

const RoadNetLevel* RoadNetwork::LevelForLink(uint32_t link) const {
    // The cast serves to share one lookup; the method called changes nothing in the object.
    return const_cast<RoadNetwork*>(this)->LevelForLink(link);
}

RoadNetLevel* RoadNetwork::LevelForNode(uint32_t node) {
    const int k = LevelOfNode(node);
    if (k < 0) return nullptr;
    RoadNetLevel* l = levels_[static_cast<size_t>(k)].get();
    return l->currentTile() == currentTile() && l->HoldsNode(node) ? l : nullptr;
}

// ---- RoadGeometry ----

RoadGeometry::RoadGeometry() {
    for (auto& l : levels_) l.reset(new RoadGeomLevel);
}

RoadGeometry::~RoadGeometry() { Close(); }

int RoadGeometry::Open(MapDb* db, TileIndex* shared) {
    Close();
    for (int k = 0; k < kRoadLevels; ++k) {
        const uint8_t section = db->layers().Section(kSlotRoadGeometry0 + k);
        if (section == LayerNumbering::kAbsent) return kMapErrMissing;
        const int err = levels_[static_cast<size_t>(k)]->Open(db, section);
        if (err != 0) return err;
    }
    const int err = Attach(db, shared);
    if (err != 0) return err;
    try {
        // Sized after the levels are open, because the longest shape is taken from them. The catch
        // turns a failed allocation into an error code like the others.
        shapeBuffer_.assign(static_cast<size_t>(GetMaxShapePoints()) + 4, ShapeStep{});
    } catch (const std::bad_alloc&) {
        return kMapErrNoMemory;
    }
    return kMapOk;
}

void RoadGeometry::Close() {
    Detach();
    for (auto& l : levels_) l->Close();
    shapeBuffer_.clear();
}

int RoadGeometry::GetMaxShapePoints() const {
    int most = 0;
    for (const auto& l : levels_) most = std::max<int>(most, l->maxShapePoints());
    return most;
}

// Returns points in a buffer owned by this object, which the next call overwrites. Null means that
// the link or the start node is not loaded. For a link without shape points the count is 0, so go
// by the count before reading.
const TilePoint* RoadGeometry::GetLinkShape(uint32_t link, uint16_t startNode, int* count) {
    *count = 0;
    const RoadGeomLevel* g = LevelForLink(link);
    // Looked up separately, because a link's start node may belong to another level than the link.
    const RoadGeomLevel* sg = LevelForNode(startNode);
    if (!g || !sg) return nullptr;
    const int n = g->CountShapePoints(link);
    const uint8_t* steps = g->GetShapePoints(link);
    if (n <= 0 || !steps) return shapePoints_.data();
    // The buffer only grows, so it may hold old points beyond the count.
    if (shapePoints_.size() < static_cast<size_t>(n)) shapePoints_.resize(static_cast<size_t>(n));
    // Each step adds to the point before it, the first to the start node.
    TilePoint p = sg->GetNodeTilePos(startNode);
    for (int k = 0; k < n; ++k) {
        // Steps are signed bytes. From a start node at (100, 50), steps (3, -2) and (-1, 4) give
        // (103, 48) and (102, 52); the start node itself is not in the result.
        p.x += static_cast<int8_t>(steps[2 * k]);
        p.y += static_cast<int8_t>(steps[2 * k + 1]);
        shapePoints_[static_cast<size_t>(k)] = p;
    }
    *count = n;
    return shapePoints_.data();
}

int RoadGeometry::LoadLevel(int level, int32_t tileNo, const LevelTileRange& range) {
    return levels_[static_cast<size_t>(level)]->LoadTile(tileNo, tileColumn(), tileRow(), range);
}

void RoadGeometry::ResetLevels() {
    for (auto& l : levels_) l->Reset();
}

const RoadGeomLevel* RoadGeometry::LevelForLink(uint32_t link) const {
    const int k = LevelOfLink(link);
    if (k < 0) return nullptr;
    const RoadGeomLevel* l = levels_[static_cast<size_t>(k)].get();
    return l->currentTile() == currentTile() && l->HoldsLink(link) ? l : nullptr;
}

const RoadGeomLevel* RoadGeometry::LevelForNode(uint32_t node) const {
    const int k = LevelOfNode(node);
    if (k < 0) return nullptr;
    const RoadGeomLevel* l = levels_[static_cast<size_t>(k)].get();
    return l->currentTile() == currentTile() && l->HoldsNode(node) ? l : nullptr;
}

// ---- accessors ----

uint16_t GetLinkLength(const RoadNetwork& net, uint32_t link) {
    // The length shares its word with the direction bits, in the same split as a link word. 0 is
    // also the answer for a link that is not loaded.
    const RoadNetLevel* l = net.LevelForLink(link);
    return l ? l->LengthWord(link) & kLinkIndexMask : 0;
}

uint16_t GetLinkOneWay(const RoadNetwork& net, uint32_t link) {
    const RoadNetLevel* l = net.LevelForLink(link);
    return l ? l->LengthWord(link) & kDirMask : 0;
}

uint16_t GetLinkStartNode(const RoadNetwork& net, uint32_t link) {
    const RoadNetLevel* l = net.LevelForLink(link);
    return l ? l->StartNode(link) : 0;
}

uint16_t GetLinkEndNode(const RoadNetwork& net, uint32_t link) {
    const RoadNetLevel* l = net.LevelForLink(link);
    return l ? l->EndNode(link) : 0;
}

int GetLinkClass(const RoadNetwork& net, uint32_t link) {
    const RoadNetLevel* l = net.LevelForLink(link);
    // The top three bits, 0 to 7, become classes 1 to 8, which leaves 0 for a link that is not
    // loaded.
    return l ? (l->AttrByte(link) >> 5) + 1 : 0;
}

int IsLinkFlag0(const RoadNetwork& net, uint32_t link) {
    const RoadNetLevel* l = net.LevelForLink(link);
    return l ? l->AttrByte(link) & 1 : 0;
}

int IsLinkInBitSetB(const RoadNetwork& net, uint32_t link) {
    const RoadNetLevel* l = net.LevelForLink(link);
    if (!l) return 0;
    // The stored bit decides if it is set. Otherwise a link still counts when it lies in level 0
    // and has exactly one of the two direction values.
    if (l->HasBitSetB() && l->BitB(link)) return 1;
    const uint16_t perm = l->LengthWord(link) & kDirMask;
    return (perm == kDirStartToEnd || perm == kDirEndToStart) && net.LevelOfLink(link) == 0 ? 1 : 0;
}

TilePoint GetNodeTilePos(const RoadGeometry& geo, uint32_t node) {
    const RoadGeomLevel* l = geo.LevelForNode(node);
    return l ? l->GetNodeTilePos(node) : TilePoint{};
}

int GetLinkShapeCount(const RoadGeometry& geo, uint32_t link) {
    const RoadGeomLevel* l = geo.LevelForLink(link);
    return l ? l->CountShapePoints(link) : 0;
}

int GetMaxLevelSize(const RoadGeometry& geo) { return geo.GetMaxShapePoints() + 2; }

// Works on one level reader, so the caller must already have the right level. Both outputs are
// zeroed before the check.
bool GetLinkEndNodes(const RoadNetLevel& level, uint32_t link, uint16_t* start, uint16_t* end) {
    *start = *end = 0;
    if (!level.HoldsLink(link)) return false;
    *start = level.StartNode(link);
    *end = level.EndNode(link);
    return true;
}

int IsLinkInBitSetA(const RoadGeometry& geo, uint32_t link) {
    const RoadGeomLevel* l = geo.LevelForLink(link);
    return l ? l->IsLinkInBitSetA(link) : 0;
}

uint8_t GetLinkAttrByte(const RoadGeometry& geo, uint32_t link) {
    const RoadGeomLevel* l = geo.LevelForLink(link);
    return l ? l->GetLinkAttrByte(link) : 0;
}

int IsLinkAttr10(const RoadGeometry& geo, uint32_t link) { return (GetLinkAttrByte(geo, link) & 0x10) ? 1 : 0; }

int GetLinkTimeDomain(const RoadNetwork& net, uint16_t linkWord) {
    const RoadNetLevel* l = net.LevelForLink(linkWord & kLinkIndexMask);
    // The whole word is passed on, direction bits included, although the level is found by the
    // index alone. -1 means not loaded.
    return l ? l->GetLinkValueA(linkWord) : -1;
}

int GetLinkRegionValue(const RoadNetwork& net, uint16_t linkWord) {
    const uint32_t link = linkWord & kLinkIndexMask;
    // The tests ensure that a level is loaded and the link lies within the loaded range before the
    // walk down to the level that starts at or below it.
    if (net.currentTile() < 0 || net.highestLevel() < 0 || link >= net.linksLoaded()) return -1;
    int k = net.highestLevel();
    while (k > 0 && link < net.firstLink(k)) --k;
    const RoadNetLevel& level = net.level(k);
    // A level left on another tile would answer with that tile's link.
    if (level.currentTile() != net.currentTile() || !level.HoldsLink(link)) return -1;
    return level.GetLinkValueB(linkWord);
}

int GetNodeGroup(const RoadNetLevel& level, uint32_t node) { return level.GetNodeGroup(node); }

}  // namespace nav
