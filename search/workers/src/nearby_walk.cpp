/*
 * Finds the points nearest to a centre by walking map tiles in square rings and keeping a short
 * list ordered by distance. A walk classifies each tile against an annulus and passes those that
 * touch it to a tile scan, which inserts rows. Once the list is full, the scan pulls the annulus's
 * outer edge in to the last row, so the walk ends sooner. Resumable walks also record finished
 * tiles, so that a wider pass can skip them. The name filter searches a region's names when an
 * entry of it first comes up and remembers the matches until cleared.
 */
#include "nav/search/workers/nearby_walk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/search/category_index.h"
#include "nav/search/code_page.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/name_index.h"
#include "nav/search/poi_files.h"

namespace nav::search {
namespace {

// The last cell of a level-0 tile, from its origin.
constexpr int32_t kNearbyLastCell = kLevel0TileSize - 1;

// Inserts row by distance under the rules; `same` tells a duplicate of the
// row. A nearer or equally near duplicate keeps the row out; farther ones
// give way to it, so each key is listed once, at its nearest point.
template <typename Same>
int InsertOrdered(std::vector<NearbyRow>* rows, const NearbyRow& row, int capacity, bool duplicateTest,
                  const Same& same) {
    const int count = static_cast<int>(rows->size());
    // A capacity of 0 or less lets nothing in.
    if (capacity <= 0) return count;
    // A tie with the last row of a full list loses. With capacity 2 and distances 100 and 250, a
    // row at 250 is refused, while one at 180 goes between them and pushes 250 out.
    if (count >= capacity && rows->back().distance <= row.distance) return count;
    size_t at = 0;
    for (; at < rows->size(); ++at) {
        const NearbyRow& r = (*rows)[at];
        // Stopping at the first strictly farther row puts equal distances in order of arrival. It
        // also means that the duplicate test here sees only rows as near or nearer.
        if (r.distance > row.distance) break;
        if (duplicateTest && same(r)) return count;
    }
    rows->insert(rows->begin() + static_cast<std::ptrdiff_t>(at), row);
    if (duplicateTest) {
        // Runs from the back down to the row after the new one, so erasing does not shift rows
        // still to be tested and the new row never removes itself.
        for (size_t k = rows->size(); k-- > at + 1;) {
            if (same((*rows)[k])) rows->erase(rows->begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
    // One removal is enough, since one row was added; if a duplicate gave way, the list may
    // already fit.
    if (static_cast<int>(rows->size()) > capacity) rows->pop_back();
    return static_cast<int>(rows->size());
}

// Narrows the annulus to the last row once the list is full.
void NarrowToFullList(const std::vector<NearbyRow>& rows, int capacity, NearbyAnnulus* annulus) {
    // Points beyond the last row can no longer enter a full list, so the scans need not look at
    // them.
    if (capacity > 0 && static_cast<int>(rows.size()) >= capacity) annulus->outer = rows.back().distance;
}

// Compares which point a row stands for. Distance and nameRef are left out, as the comparison only
// serves to notice that the last row was replaced.
bool SameNearbyRow(const NearbyRow& a, const NearbyRow& b) {
    return a.id == b.id && a.item == b.item && a.tileX == b.tileX && a.tileY == b.tileY && a.cellX == b.cellX &&
           a.cellY == b.cellY;
}

// Whether ring f around (cx, cy) encloses the whole range: no later ring
// holds a tile of it.
bool RingEnclosesRange(int32_t cx, int32_t cy, int32_t f, const NearbyTileRange& range) {
    // With a range of 0 to 9 both ways and the centre at (2, 2), ring 7 is the first to enclose
    // it: 2 - 7 is below 0 and 2 + 7 reaches 9.
    return cx - f <= range.xmin && cx + f >= range.xmax && cy - f <= range.ymin && cy + f >= range.ymax;
}

// The ring walk; `visit` handles one ring tile and answers whether it
// counts (touches the annulus).
template <typename Visit>
bool WalkRings(CentreTile centre, const NearbyTileRange& range, const Visit& visit, const NearbyKeepGoing& keepGoing) {
    // The centre tile itself is not visited; callers scan it beforehand. Ring f has 8f tiles, four
    // sides of 2f each, so no corner is visited twice.
    const int32_t cx = centre.x, cy = centre.y;
    for (int32_t f = 1;; ++f) {
        // Asked once per ring and not per tile. An empty function means that the walk cannot be
        // cancelled.
        if (keepGoing && !keepGoing()) return false;
        bool counted = false;
        // South side eastward, east side northward, north side westward,
        // west side southward: back at the south-west corner.
        for (int32_t x = cx - f; x <= cx + f - 1; ++x) counted = visit(x, cy - f) || counted;
        for (int32_t y = cy - f; y <= cy + f - 1; ++y) counted = visit(cx + f, y) || counted;
        for (int32_t x = cx + f; x >= cx - f + 1; --x) counted = visit(x, cy + f) || counted;
        for (int32_t y = cy + f; y >= cy - f + 1; --y) counted = visit(cx - f, y) || counted;
        // A ring of no tile inside the annulus ends the walk: every later
        // ring lies farther out. So does the ring around the whole range.
        // (Its south-west corner leaving the range does not: a centre near
        // the west or south edge still has tiles to the east and north.)
        if (!counted || RingEnclosesRange(cx, cy, f, range)) return true;
    }
}

}  // namespace

// A radius of 10 gives 10000 metres, or ten times kSearchMile when miles are asked for.
double NearbyRadiusMetres(double radius, bool miles) { return radius * (miles ? kSearchMile : 1000.0); }

// Takes the grid scale at the centre, one factor for each axis, and uses it for every point
// measured. Distances are therefore approximations that fit best near the centre.
NearbyFrame NearbyFrame::At(MapPoint centre) {
    double m[4] = {0, 0, 0, 0};
    MapToGrid(centre, m);
    NearbyFrame f;
    f.centre = centre;
    f.kx = m[0];
    f.ky = m[3];
    return f;
}

double NearbyFrame::Distance(int32_t x, int32_t y) const {
    // The coordinates become doubles before the subtraction, so far apart points cannot overflow
    // 32 bits.
    const double dx = (static_cast<double>(x) - static_cast<double>(centre.x)) * kx;
    const double dy = (static_cast<double>(y) - static_cast<double>(centre.y)) * ky;
    return std::sqrt(dx * dx + dy * dy);
}

MapPoint NearbyFrame::CellPoint(int32_t tileX, int32_t tileY, int32_t cellX, int32_t cellY) {
    return MapPoint{tileX * kLevel0TileSize + cellX, tileY * kLevel0TileSize + cellY};
}

// Answers 0 for a tile wholly inside the inner radius, -1 for one wholly beyond the outer, and 1
// for one to scan. The walks count 0 as touching, because rings farther out may still hold tiles
// of the annulus.
int ClassifyTile(const NearbyFrame& frame, int32_t tileX, int32_t tileY, const NearbyAnnulus& annulus) {
    const MapPoint origin = NearbyFrame::CellPoint(tileX, tileY, 0, 0);
    const std::array<double, 4> corners = {
        frame.Distance(origin.x, origin.y), frame.Distance(origin.x + kNearbyLastCell, origin.y),
        frame.Distance(origin.x, origin.y + kNearbyLastCell),
        frame.Distance(origin.x + kNearbyLastCell, origin.y + kNearbyLastCell)};
    bool allInside = true;
    // Four corners suffice, as the point of a rectangle farthest from the centre is always a
    // corner.
    for (double d : corners) allInside = allInside && d < annulus.inner;
    if (allInside) return 0;
    // The tile's nearest point to the centre: a circle that crosses one of
    // its sides between two corners still reaches points of it.
    const int32_t nearX = std::clamp(frame.centre.x, origin.x, origin.x + kNearbyLastCell);
    // Clamping the centre into the tile gives that nearest point. A centre inside the tile stays
    // where it is, at distance 0, so its tile is never judged too far.
    const int32_t nearY = std::clamp(frame.centre.y, origin.y, origin.y + kNearbyLastCell);
    if (frame.Distance(nearX, nearY) > annulus.outer) return -1;
    return 1;
}

int InsertNearbyRow(std::vector<NearbyRow>* rows, const NearbyRow& row, int capacity, const NearbyInsertRules& rules) {
    // This test ignores distance: a pair of id and item already listed keeps its row, even if the
    // new one is nearer.
    if (rules.skipListed) {
        for (const NearbyRow& r : *rows) {
            if (r.id == row.id && r.item == row.item) return static_cast<int>(rows->size());
        }
    }
    // Here a duplicate has the same nameRef at the same cell of the same tile, so one name at two
    // places gives two rows.
    return InsertOrdered(rows, row, capacity, rules.duplicateTest, [&row](const NearbyRow& r) {
        return r.nameRef == row.nameRef && r.tileX == row.tileX && r.tileY == row.tileY && r.cellX == row.cellX &&
               r.cellY == row.cellY;
    });
}

// Packs the low 6 bits of the length above the low 26 bits of the offset: length 5 and offset
// 0x100 give 0x14000100. Lengths from 32 up make the key negative, so it must go back to unsigned
// before it is shifted.
int32_t PoiNameKey(uint32_t offset, uint8_t length) {
    return static_cast<int32_t>((uint32_t{length} & 0x3Fu) << 26 | (offset & 0x3FFFFFFu));
}

// The name alone decides what is a duplicate, wherever the points lie, so of several POIs that
// share a name reference only the nearest stays.
int InsertPoiNearbyRow(std::vector<NearbyRow>* rows, const NearbyRow& row, int capacity) {
    // Points without a name share no name: each is listed.
    const bool named = (static_cast<uint32_t>(row.nameRef) >> 26) != 0;
    return InsertOrdered(rows, row, capacity, named, [&row](const NearbyRow& r) { return r.nameRef == row.nameRef; });
}

// ---- NearbyTilesDone --------------------------------------------------------

bool NearbyTilesDone::SetRange(const NearbyTileRange& range) {
    range_ = range;
    // The sums are done in 64 bits, so extreme bounds cannot overflow before they are checked. A
    // range 3 wide and 4 high takes bits 0 to 11.
    const int64_t width = int64_t{range.xmax} - range.xmin + 1;
    const int64_t height = int64_t{range.ymax} - range.ymin + 1;
    if (width <= 0 || height <= 0 || width * height > int64_t{std::numeric_limits<uint32_t>::max()}) {
        bits_.SetRange(1, 0);
        return false;
    }
    return bits_.SetRange(0, static_cast<uint32_t>(width * height - 1));
}

// Numbers the tiles column by column from the south-west corner. In a range of x 10 to 12 and y 5
// to 8, tile (11, 7) gets 1 * 4 + 2 = 6. A tile outside gives -1, which the callers must test
// before the cast.
int64_t NearbyTilesDone::Key(int32_t x, int32_t y) const {
    if (x < range_.xmin || x > range_.xmax || y < range_.ymin || y > range_.ymax) return -1;
    const int64_t height = int64_t{range_.ymax} - range_.ymin + 1;
    return (int64_t{x} - range_.xmin) * height + (int64_t{y} - range_.ymin);
}

void NearbyTilesDone::Clear(int32_t x, int32_t y) {
    const int64_t key = Key(x, y);
    if (key >= 0) bits_.Clear(static_cast<uint32_t>(key));
}

// Tiles outside the range are never recorded as done, and Set and Clear ignore them. The ring
// walks do reach such tiles, as they do not clip rings to the range.
bool NearbyTilesDone::Test(int32_t x, int32_t y) const {
    const int64_t key = Key(x, y);
    return key >= 0 && bits_.Test(static_cast<uint32_t>(key));
}

void NearbyTilesDone::Set(int32_t x, int32_t y) {
    const int64_t key = Key(x, y);
    if (key >= 0) bits_.Set(static_cast<uint32_t>(key));
}

// ---- Ring walks -------------------------------------------------------------

bool SpiralScan(const NearbyFrame& frame, CentreTile centre, const NearbyTileRange& range,
                const NearbyAnnulus& annulus, const NearbyTileScan& scan, const NearbyKeepGoing& keepGoing) {
    // The centre tile is scanned whatever the annulus, and the scan's answer is not used in this
    // variant.
    scan(centre.x, centre.y);
    return WalkRings(
        centre, range,
        [&](int32_t x, int32_t y) {
            const int c = ClassifyTile(frame, x, y, annulus);
            if (c < 0) return false;
            if (c > 0) scan(x, y);
            return true;
        },
        keepGoing);
}

bool SpiralScanResumable(const NearbyFrame& frame, CentreTile centre, const NearbyTileRange& range,
                         const NearbyAnnulus& annulus, NearbyTilesDone* done, const NearbyTileScan& scan,
                         const NearbyKeepGoing& keepGoing) {
    // A scan answers 0 when it left no point beyond the outer radius. Only then is the tile done;
    // otherwise a wider pass must come back to it.
    if (!done->Test(centre.x, centre.y) && scan(centre.x, centre.y) == 0) done->Set(centre.x, centre.y);
    return WalkRings(
        centre, range,
        [&](int32_t x, int32_t y) {
            // A finished tile still counts. If it did not, a ring of finished tiles would end the
            // walk before it reached the new, farther ones.
            if (done->Test(x, y)) return true;
            const int c = ClassifyTile(frame, x, y, annulus);
            if (c < 0) return false;
            if (c > 0 && scan(x, y) == 0) done->Set(x, y);
            return true;
        },
        keepGoing);
}

// ---- NearbyNameFilter -------------------------------------------------------

bool NearbyNameFilter::Prepare(const NameIndex& index) {
    Reset();
    const int regions = index.regionCount();
    const uint32_t entries = index.entryCount();
    if (regions <= 0 || entries == 0) return false;
    for (int r = 0; r < regions; ++r) {
        uint32_t first = 0, count = 0;
        index.GetRegionRange(r, &first, &count);
        regionFirst_.push_back(first);
    }
    // The entry count closes the list, so the last region has an end too. With starts 0, 40 and 90
    // and 120 entries, the list is 0, 40, 90, 120.
    regionFirst_.push_back(entries);
    // The lower bound is held at the last entry, so the range stays valid even if the first region
    // starts at the very end.
    if (!regionsLoaded_.SetRange(0, static_cast<uint32_t>(regions - 1)) ||
        !matchingEntries_.SetRange(std::min(regionFirst_.front(), entries - 1), entries - 1)) {
        Reset();
        return false;
    }
    prepared_ = true;
    return true;
}

// Needed after each change of text: regions marked as loaded would otherwise go on answering with
// the matches of the old one. The region limits stay.
void NearbyNameFilter::Clear() {
    regionsLoaded_.ClearAll();
    matchingEntries_.ClearAll();
}

// Drops the region limits as well, so Prepare must run again before the filter can be used. The
// letters are kept.
void NearbyNameFilter::Reset() {
    prepared_ = false;
    regionFirst_.clear();
    regionsLoaded_.SetRange(1, 0);
    matchingEntries_.SetRange(1, 0);
}

void NearbyNameFilter::SetText(std::vector<CodedChar> letters) { letters_ = std::move(letters); }

// Each region runs from its start up to, but not including, the next start. With starts 0, 40, 90
// and the end at 120, entry 95 is in region 2 and entry 120 in none; a region without entries
// matches nothing.
int NearbyNameFilter::RegionOf(uint32_t entry) const {
    if (regionFirst_.size() < 2) return -1;
    for (size_t r = 0; r + 1 < regionFirst_.size(); ++r) {
        if (regionFirst_[r] <= entry && entry < regionFirst_[r + 1]) return static_cast<int>(r);
    }
    return -1;
}

bool NearbyNameFilter::Passes(uint32_t entry, NameIndex& index, FeatureTable& features, CategoryIndex& categories,
                              uint16_t categoryCode) {
    // Without typed letters there is nothing to compare, so every entry passes and no region is
    // searched.
    if (letters_.empty()) return true;
    if (!prepared_) return false;
    const int r = RegionOf(entry);
    if (r < 0) return false;
    // The first entry from a region pays for the search of that whole region; later ones only test
    // a bit.
    if (!regionsLoaded_.Test(static_cast<uint32_t>(r))) {
        // Marked before the search, so a region whose Select fails is not tried again for each
        // entry. Its entries then simply do not pass.
        regionsLoaded_.Set(static_cast<uint32_t>(r));
        // The page must stand on the same region as the names about to be searched.
        if (index.page() != nullptr) index.page()->SelectRegion(r);
        if (index.Select(categories, r, -1, categoryCode) == 0) {
            index.SearchToSet(features, static_cast<int>(letters_.size()), letters_.data(), &matchingEntries_);
        }
    }
    return matchingEntries_.Test(entry);
}

// ---- Tile scans ---------------------------------------------------------------

int ScanFeatureTile(const FeatureTileScan& scan, const NearbyFrame& frame, int32_t x, int32_t y,
                    NearbyAnnulus* annulus, std::vector<NearbyRow>* rows) {
    FeatureTileSet& tiles = *scan.tiles;
    FeatureTable& features = *scan.features;
    // A tile that cannot be loaded or has no block counts as finished, so later passes do not try
    // it again.
    if (tiles.LoadTileAt(x, y) != 0 || !tiles.hasBlock()) return 0;
    const MapPoint origin = NearbyFrame::CellPoint(x, y, 0, 0);
    const bool filtered = scan.nameFilter != nullptr;
    // The duplicate test compares nameRef, which is filled only without a name filter, so it is
    // switched off when one is set.
    const NearbyInsertRules rules{scan.skipListed, !filtered};
    int beyond = 0;
    std::array<uint32_t, FeatureTable::kMaxPlacements> placements{};

    auto visitItem = [&](uint32_t k) {
        const uint32_t first = tiles.ItemFirstPoint(k);
        const uint32_t count = tiles.ItemPointCount(k);
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t point = first + j;
            int16_t px = 0, py = 0;
            if (tiles.GetPoint(point, &px, &py) != 0) continue;
            const double d = frame.Distance(origin.x + px, origin.y + py);
            // Points inside the inner radius do not set beyond, as an earlier pass has dealt with
            // them.
            if (d < annulus->inner) continue;
            // outer is read afresh for each point, since an insertion further down may just have
            // narrowed it.
            if (d > annulus->outer) {
                beyond = 1;
                continue;
            }
            const uint32_t a = tiles.firstFeature() + point;
            const int c = features.GetPlacements(a, placements.data());
            // The loop stops at the buffer's size even if more placements are reported, and a
            // negative result gives no rows.
            for (int n = 0; n < c && n < FeatureTable::kMaxPlacements; ++n) {
                const uint32_t entry = placements[static_cast<size_t>(n)];
                NearbyRow row;
                if (filtered) {
                    if (entry >= features.placementCount()) continue;
                    if (scan.names == nullptr || scan.categories == nullptr ||
                        !scan.nameFilter->Passes(entry, *scan.names, features, *scan.categories, scan.categoryCode)) {
                        continue;
                    }
                } else {
                    int language = 0;
                    // Placements with tag 3 are left out, but only when no name filter is set.
                    if (features.GetPlacementTag(a, n, &language) == 3) continue;
                    uint32_t ref = 0;
                    if (features.GetPlacement(a, n, &ref) == 1) row.nameRef = static_cast<int32_t>(ref);
                }
                row.id = static_cast<int32_t>(entry);
                row.item = static_cast<int32_t>(a);
                row.tileX = static_cast<int16_t>(x);
                row.tileY = static_cast<int16_t>(y);
                row.cellX = px;
                row.cellY = py;
                row.distance = d;
                const bool full = scan.capacity > 0 && static_cast<int>(rows->size()) >= scan.capacity;
                // Kept as a copy, because the insertion may move or remove the row that a
                // reference would point to.
                const NearbyRow last = full ? rows->back() : NearbyRow{};
                InsertNearbyRow(rows, row, scan.capacity, rules);
                if (full && scan.done != nullptr && !SameNearbyRow(rows->back(), last)) {
                    // The last row dropped off: its points are no longer all
                    // considered.
                    if (last.tileX == x && last.tileY == y) {
                        beyond = 1;
                    } else {
                        // Its tile was marked done while that row was listed. Clearing the mark
                        // lets a later pass scan it again and find the point once more; the
                        // current tile cannot be cleared here, as it is marked after this scan, so
                        // it reports beyond instead.
                        scan.done->Clear(last.tileX, last.tileY);
                    }
                }
                NarrowToFullList(*rows, scan.capacity, annulus);
            }
        }
    };

    // With category keys only their items are looked up in the tile; an empty list means no limit
    // and leads to the walk over all items below.
    if (scan.categoryKeys != nullptr && !scan.categoryKeys->empty() && scan.categories != nullptr) {
        for (uint16_t key : *scan.categoryKeys) {
            uint16_t count = 0, first = 0;
            if (scan.categories->GetItemRange(key, &count, &first) != 0) continue;
            for (uint32_t i = 0; i < count; ++i) {
                // Item numbers of a category are consecutive: first 30 and count 3 ask for 30, 31
                // and 32. Numbers that the tile does not hold are passed over.
                const uint16_t k = tiles.FindItem(static_cast<uint16_t>(first + i));
                if (k != FeatureTileSet::kNoItem) visitItem(k);
            }
        }
    } else {
        for (uint32_t k = 0; k < tiles.itemCount(); ++k) {
            if (scan.skipCodeZero && tiles.ItemKey(k) == 0) continue;
            visitItem(k);
        }
    }
    return beyond;
}

// Answers 0 on every path, so points beyond the outer radius are not reported; SpiralScan ignores
// the answer anyway.
int ScanPoiTile(PoiTileReader& tiles, PoiFile& file, int32_t offsetX, int32_t offsetY, const NearbyFrame& frame,
                int32_t x, int32_t y, int capacity, NearbyAnnulus* annulus, std::vector<NearbyRow>* rows) {
    // The POI tiles are numbered with an offset from the walk's tiles. With offsetX 100, walk tile
    // 105 loads POI tile 5, while distances are still measured from tile 105.
    if (tiles.LoadTileAt(x - offsetX, y - offsetY) != 0) return 0;
    if (tiles.entryCount() == 0 || tiles.firstRecord() == kPoiNoRecord) return 0;
    const MapPoint origin = NearbyFrame::CellPoint(x, y, 0, 0);
    for (uint32_t i = 0; i < tiles.entryCount(); ++i) {
        int16_t px = 0, py = 0;
        if (tiles.GetEntry(i, &px, &py) != 0) continue;
        const double d = frame.Distance(origin.x + px, origin.y + py);
        if (d < annulus->inner || d > annulus->outer) continue;
        // Records of a tile are consecutive, so the entry's place in the tile gives its record
        // number.
        const uint32_t record = tiles.firstRecord() + i;
        uint32_t offset = 0;
        uint8_t length = 0;
        std::array<char16_t, kPoiNameMax + 1> name{};
        // Both the offset and the length are needed for the name key, so an entry that lacks
        // either is not listed.
        if (file.GetNameOffset(record, &offset) != 1 || file.GetNameRef(record, &length, name) != 1) continue;
        NearbyRow row;
        // The record number in item identifies the POI; id is 0 in every such row.
        row.id = 0;
        row.item = static_cast<int32_t>(record);
        row.nameRef = PoiNameKey(offset, length);
        row.distance = d;
        InsertPoiNearbyRow(rows, row, capacity);
        NarrowToFullList(*rows, capacity, annulus);
    }
    return 0;
}

std::vector<uint16_t> NearbyCategoryKeys(CategoryIndex& categories, uint16_t categoryCode) {
    // kNone gives an empty list, which ScanFeatureTile takes as no category limit.
    if (categoryCode == CategoryIndex::kNone) return {};
    const uint16_t key = categories.FindKey(categoryCode);
    if (key == CategoryIndex::kNone) return {};
    std::vector<uint16_t> keys{key};
    const int n = categories.CollectSubtree(key, 1, &keys);
    // At least one key is kept, so the category itself stays in the list even if the subtree
    // yields nothing or fails.
    keys.resize(static_cast<size_t>(std::max(n, 1)));
    return keys;
}

// From one unit up the value is cut, not rounded: 1900 metres give "[ 1km ]". Below that one
// decimal is shown and rounded, so 300 metres give "[0.3km]" and 960 give "[1.0km]".
std::string FormatDistanceLabel(double metres, bool miles) {
    const double value = miles ? std::trunc(metres) * (1.0 / kSearchMile) : metres * 0.001;
    const char* unit = miles ? "mile" : "km";
    char buffer[48];
    const auto whole = static_cast<int64_t>(value);
    if (whole == 0) {
        std::snprintf(buffer, sizeof buffer, "[%.1f%s]", value, unit);
    } else {
        std::snprintf(buffer, sizeof buffer, "[ %lld%s ]", static_cast<long long>(whole), unit);
    }
    return buffer;
}

}  // namespace nav::search
