/*
 * Collects the objects closest to a picked point, features first and then POIs, into one short
 * list sorted by distance. Only the tile of the picked link is searched. Both passes share a
 * radius that starts from the map scale and shrinks once the list is full, so close features also
 * narrow the POI pass. A null reader skips its pass.
 */
#include "nav/screens/map/browse/nearby_objects.h"

#include <cmath>
#include <limits>
#include <vector>

#include "nav/mapdb/geodesy.h"

namespace nav {

namespace {

// Record, entry and distance are left out, so an object reached through two records with the same
// name reference and position is listed once.
bool SameObject(const NearbyCandidate& a, const NearbyCandidate& b) {
    return a.nameRef == b.nameRef && a.isPoi == b.isPoi && a.tileX == b.tileX &&
           a.tileY == b.tileY && a.pointX == b.pointX && a.pointY == b.pointY;
}

bool FitsInt16(int64_t v) {
    return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}

}  // namespace

// Returns metres, with each limit belonging to the next step: 4999 gives 25, 5000 gives 50 and
// 10000 gives 100.
double NearbyRadius(uint32_t scale) {
    if (scale < 5000) return 25.0;
    if (scale < 10000) return 50.0;
    return 100.0;
}

NearbySearch::NearbySearch(NearbyFeatureReader* features, NearbyPoiReader* pois,
                           GridScaleFn gridScale)
    : features_(features), pois_(pois), gridScale_(gridScale ? gridScale : &MapToGrid) {}

int NearbySearch::Find(MapPoint point, const LinkRef& link, uint32_t scale) {
    count_ = 0;
    double radius = NearbyRadius(scale);
    double m[4];
    gridScale_(point, m);
    TileGrid grid(0);
    grid.SetTile(link.column, link.row);
    if (features_) FindFeatures(grid, point, m, &radius);
    if (pois_) FindPois(grid, point, m, &radius);
    return count_;
}

double NearbySearch::Distance(const TileGrid& grid, MapPoint point, const double m[4], int32_t px,
                              int32_t py) const {
    const double x = double(grid.originX) + double(grid.unit) * px;
    const double y = double(grid.originY) + double(grid.unit) * py;
    // m[0] and m[3] scale the two axes to metres. Offsets of 300 and 400 with both factors at 0.1
    // become 30 and 40, a distance of 50. Working in double keeps large coordinates from
    // overflowing.
    const double dx = (x - point.x) * m[0];
    const double dy = (y - point.y) * m[3];
    return std::sqrt(dx * dx + dy * dy);
}

// Once five are held, nothing farther than the last can enter.
void NearbySearch::Shrink(double* radius) const {
    if (count_ == kMaxNearby) *radius = list_[kMaxNearby - 1].distance;
}

void NearbySearch::FindFeatures(const TileGrid& grid, MapPoint point, const double m[4],
                                double* radius) {
    NearbyFeatureReader& r = *features_;
    if (r.LoadTileAt(grid.column, grid.row) != 0) return;
    const uint16_t items = r.ItemCount();
    const uint32_t points = r.PointCount();
    const uint32_t firstRecord = r.FirstRecord();
    std::vector<int32_t> placements;
    for (uint16_t i = 0; i < items; ++i) {
        const uint16_t key = r.ItemKey(i);
        if (key == 0) continue;
        const uint16_t item = r.FindItem(key);
        if (item == 0xFFFF || item >= items) continue;
        const uint32_t first = r.ItemFirstPoint(item);
        // An item's points run up to the first point of the next item, or to the total for the
        // last one. With first points 0 and 4 and 9 points in all, the items own 0 to 3 and 4 to
        // 8.
        const uint32_t end = item + 1 < items ? r.ItemFirstPoint(static_cast<uint16_t>(item + 1))
                                              : points;
        if (first > end || end > points) continue;  // a damaged block
        for (uint32_t j = 0; j < end - first; ++j) {
            // Added in 64 bits so that the sum cannot wrap before it is checked. Later points only
            // give larger numbers, hence the break.
            const int64_t record64 = int64_t{firstRecord} + first + j;
            if (record64 > std::numeric_limits<int32_t>::max()) break;
            const int32_t record = static_cast<int32_t>(record64);
            int32_t px = 0, py = 0;
            if (r.GetItemPoint(item, j, &px, &py) != 0) continue;
            if (!FitsInt16(px) || !FitsInt16(py)) continue;
            const double d = Distance(grid, point, m, px, py);
            if (d > *radius) continue;
            const int32_t n = r.GetPlacementCount(record);
            if (n <= 0) continue;
            // Sized to n beforehand because GetPlacements gets only a bare pointer and no length.
            placements.assign(static_cast<size_t>(n), -1);
            if (r.GetPlacements(record, placements.data()) < 0) continue;
            for (int32_t k = 0; k < n; ++k) {
                if (r.GetPlacementTag(record, k) == kHiddenPlacementClass) continue;
                NearbyCandidate c;
                c.entry = placements[static_cast<size_t>(k)];
                c.record = record;
                c.nameRef = r.GetPlacementRef(record, k);
                c.tileX = grid.column;
                c.tileY = grid.row;
                c.pointX = static_cast<int16_t>(px);
                c.pointY = static_cast<int16_t>(py);
                c.distance = d;
                c.isPoi = 0;
                Add(c);
                Shrink(radius);
            }
        }
    }
}

void NearbySearch::FindPois(const TileGrid& grid, MapPoint point, const double m[4],
                            double* radius) {
    NearbyPoiReader& r = *pois_;
    int32_t offX = 0, offY = 0;
    r.GetTileOffset(&offX, &offY);
    // A tile that falls outside the set's numbering after the offset has
    // no POIs; it must not wrap round onto another tile.
    const int64_t column = int64_t{grid.column} - offX;
    const int64_t row = int64_t{grid.row} - offY;
    if (!FitsInt16(column) || !FitsInt16(row)) return;
    if (r.LoadTileAt(static_cast<int16_t>(column), static_cast<int16_t>(row)) == -1) return;
    const uint16_t n = r.EntryCount();
    const int32_t first = r.FirstPoi();
    if (n == 0 || first < 0) return;
    for (uint16_t i = 0; i < n; ++i) {
        int32_t px = 0, py = 0;
        if (r.GetEntry(i, &px, &py) != 0) continue;
        if (!FitsInt16(px) || !FitsInt16(py)) continue;
        const double d = Distance(grid, point, m, px, py);
        if (d > *radius) continue;
        if (int64_t{first} + i > std::numeric_limits<int32_t>::max()) break;
        NearbyCandidate c;
        c.entry = -1;
        c.record = first + i;
        c.nameRef = r.GetNameOffset(c.record);
        // The unshifted tile is stored, since TilePoint later needs the map's numbering and not
        // the POI set's.
        c.tileX = grid.column;
        c.tileY = grid.row;
        c.pointX = static_cast<int16_t>(px);
        c.pointY = static_cast<int16_t>(py);
        c.distance = d;
        c.isPoi = 1;
        Add(c);
        Shrink(radius);
    }
}

// Inserts in order of distance and drops duplicates. On equal distances the earlier entry stays in
// front, and a full list refuses a newcomer no closer than its last.
void NearbySearch::Add(const NearbyCandidate& c) {
    for (int i = 0; i < count_; ++i)
        if (SameObject(list_[i], c)) return;
    if (count_ == kMaxNearby && list_[kMaxNearby - 1].distance <= c.distance) return;
    int at = 0;
    while (at < count_ && list_[at].distance <= c.distance) ++at;
    // With 10, 20, 30, 40, 50 held, adding 25 gives at = 2 and last = 4: 30 and 40 move down, 50
    // falls off, and the count stays at five.
    const int last = count_ < kMaxNearby ? count_ : kMaxNearby - 1;
    for (int i = last; i > at; --i) list_[i] = list_[i - 1];
    list_[at] = c;
    if (count_ < kMaxNearby) ++count_;
}

}  // namespace nav
