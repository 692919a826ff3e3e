// Scan-line polygon fill with the even-odd rule.
//
// Each covered row keeps a list of the x positions where ring edges cross
// it, sorted by x; pairs of crossings are the spans filled. The crossings
// live in one pool per surface, linked by index, which only grows: filling
// the map frame after frame allocates nothing once the pool is big enough.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "nav/ui/bitmap_archive.h"
#include "nav/ui/surface.h"

namespace nav {

struct EdgeTable {
    struct Crossing {
        int32_t x = 0;
        int32_t next = 0;  // index of the next crossing of the row; 0 ends the list
    };
    // Entry 0 is never used, so index 0 can end a list.
    std::vector<Crossing> pool;
    int32_t poolCount = 1;
    std::vector<int32_t> rowHeads;  // per covered row, its first crossing
    int32_t rowCount = 0;
    int32_t top = 0;
    int32_t bottom = -1;
};

EdgeTableSlot& EdgeTableSlot::operator=(EdgeTableSlot&& other) noexcept {
    if (this != &other) {
        Reset();
        table_ = other.table_;
        other.table_ = nullptr;
    }
    return *this;
}

EdgeTable& EdgeTableSlot::Make() {
    if (table_ == nullptr) table_ = new EdgeTable;
    return *table_;
}

void EdgeTableSlot::Reset() {
    delete table_;
    table_ = nullptr;
}

namespace {

constexpr int32_t kPoolGrowth = 960;

struct Box {
    int32_t minX, maxX, minY, maxY;
};

Box BoundsOf(int32_t count, const PixelPoint* points) {
    Box b{points[0].x, points[0].x, points[0].y, points[0].y};
    for (int32_t i = 1; i < count; ++i) {
        b.minX = std::min(b.minX, points[i].x);
        b.maxX = std::max(b.maxX, points[i].x);
        b.minY = std::min(b.minY, points[i].y);
        b.maxY = std::max(b.maxY, points[i].y);
    }
    return b;
}

bool BoxVisible(const Box& b, int32_t width, int32_t height) {
    return !(b.maxX < 0 || b.minX >= width || b.maxY < 0 || b.minY >= height ||
             b.minY == b.maxY || b.minX == b.maxX);
}

// Prepares the table for the rows the points cover inside the view.
bool InitPolygon(EdgeTable& t, int32_t count, const PixelPoint* points, int32_t width,
                 int32_t height) {
    if (count <= 0 || width <= 0 || height <= 0) return false;
    const Box b = BoundsOf(count, points);
    if (!BoxVisible(b, width, height)) return false;
    t.top = std::max(b.minY, 0);
    t.bottom = std::min(b.maxY, height - 1);
    t.rowCount = t.bottom - t.top + 1;
    if (static_cast<int32_t>(t.rowHeads.size()) < t.rowCount) t.rowHeads.resize(static_cast<size_t>(height));
    if (static_cast<int32_t>(t.pool.size()) < 2 * t.rowCount) {
        t.pool.resize(2 * static_cast<size_t>(height));
    }
    std::fill(t.rowHeads.begin(), t.rowHeads.begin() + t.rowCount, 0);
    t.poolCount = 1;
    return true;
}

void AddEdgeCrossing(EdgeTable& t, int32_t row, int32_t x) {
    if (row < t.top || row > t.bottom) return;
    if (t.poolCount >= static_cast<int32_t>(t.pool.size())) {
        t.pool.resize(t.pool.size() + kPoolGrowth);
    }
    const int32_t entry = t.poolCount++;
    t.pool[entry].x = x;
    int32_t* link = &t.rowHeads[static_cast<size_t>(row - t.top)];
    while (*link != 0 && t.pool[*link].x <= x) link = &t.pool[*link].next;
    t.pool[entry].next = *link;
    *link = entry;
}

// Records the crossings of one edge on the rows strictly between its
// ends that lie in the view. A flat edge (wider than high) crosses row y
// at xt + ((y - yt) dx) / dy; a steep one is walked row by row with an
// error term, which puts each crossing at the edge's x rounded (halves
// down). Where the edge starts above the view the walk is begun at the
// first visible row in the state it would have reached there, so the
// crossings are the edge's own wherever the view cuts it. Products are
// taken in 128 bits: map rings reach far beyond the view.
void AddEdgeRows(EdgeTable& t, const PixelPoint& upper, const PixelPoint& lower, int32_t height) {
    const int64_t xt = upper.x, yt = upper.y;
    const int64_t dx = int64_t{lower.x} - xt;
    const int64_t dy = int64_t{lower.y} - yt;
    const int64_t first = std::max<int64_t>(yt + 1, 0);
    const int64_t last = std::min<int64_t>(lower.y - 1, height - 1);
    if (dy <= 1 || first > last) return;
    const int64_t adx = std::llabs(dx);
    if (adx > dy) {
        for (int64_t y = first; y <= last; ++y) {
            const __int128 x = xt + static_cast<__int128>(y - yt) * dx / dy;
            AddEdgeCrossing(t, static_cast<int32_t>(y), static_cast<int32_t>(x));
        }
        return;
    }
    const int64_t s = dx > 0 ? 1 : -1;
    // After k rows the walk has stepped m = max(0, ceil((2 adx k - dy) / (2 dy)))
    // times and its error is 2 adx (k + 1) - dy - 2 dy m.
    const __int128 k = first - 1 - yt;
    __int128 m = 0;
    if (k > 0) {
        const __int128 num = 2 * static_cast<__int128>(adx) * k - dy;
        const __int128 den = 2 * static_cast<__int128>(dy);
        m = num > 0 ? (num + den - 1) / den : 0;
    }
    int64_t err = static_cast<int64_t>(2 * static_cast<__int128>(adx) * (k + 1) - dy -
                                       2 * static_cast<__int128>(dy) * m);
    int64_t x = static_cast<int64_t>(xt + s * m);
    for (int64_t y = first; y <= last; ++y) {
        if (err > 0) {
            x += s;
            err += 2 * (adx - dy);
        } else {
            err += 2 * adx;
        }
        AddEdgeCrossing(t, static_cast<int32_t>(y), static_cast<int32_t>(x));
    }
}

// The y of the nearest vertex before (step -1) or after (step +1) vertex i
// whose y differs from it; its own y when the whole ring is flat.
int32_t NeighbourY(int32_t count, const PixelPoint* points, int32_t i, int32_t step) {
    int32_t k = i;
    for (int32_t n = 1; n < count; ++n) {
        k = (k + step + count) % count;
        if (points[k].y != points[i].y) return points[k].y;
    }
    return points[i].y;
}

// Records the crossings of one ring.
void AddPolygonEdges(EdgeTable& t, int32_t count, const PixelPoint* points, int32_t height) {
    int32_t start = 0;
    for (int32_t i = 1; i < count; ++i) {
        if (points[i].y < points[start].y) start = i;
    }
    int32_t i = start;
    do {
        const int32_t j = i + 1 == count ? 0 : i + 1;
        const PixelPoint& v = points[i];
        const PixelPoint& n = points[j];
        const PixelPoint& upper = v.y <= n.y ? v : n;
        const PixelPoint& lower = v.y <= n.y ? n : v;
        if (lower.y >= 0 && upper.y < height) {
            AddEdgeRows(t, upper, lower, height);
            // The edge's first vertex: a local top or bottom counts twice,
            // a vertex on the way once, plus once for a horizontal edge.
            const int32_t prevY = NeighbourY(count, points, i, -1);
            const int32_t nextY = NeighbourY(count, points, i, +1);
            const bool extreme = (prevY < v.y) == (nextY < v.y);
            int times = extreme ? 2 : 1 + (n.y == v.y ? 1 : 0);
            while (times-- > 0) AddEdgeCrossing(t, v.y, v.x);
        }
        i = j;
    } while (i != start);
}

// Fills between pairs of crossings of every covered row.
void FillSpans(Surface& s, const EdgeTable& t, uint16_t colour, const ImageFrame* pattern) {
    for (int32_t row = 0; row < t.rowCount; ++row) {
        const int32_t y = t.top + row;
        int32_t first = t.rowHeads[static_cast<size_t>(row)];
        while (first != 0) {
            const int32_t second = t.pool[first].next;
            if (second == 0) break;
            int32_t x1 = t.pool[first].x;
            int32_t x2 = t.pool[second].x;
            if (x1 >= s.width) break;
            if (x2 >= 0) {
                x1 = std::max(x1, 0);
                x2 = std::min(x2, s.width - 1);
                if (pattern != nullptr) {
                    s.FillFrameSpan(x1, x2, y, *pattern);
                } else {
                    s.DrawHLine(x1, x2, y, colour);
                }
            }
            first = t.pool[second].next;
        }
    }
}

}  // namespace

bool PolygonOnSurface(const Surface& surface, int32_t count, const PixelPoint* points) {
    if (count <= 0) return false;
    return BoxVisible(BoundsOf(count, points), surface.width, surface.height);
}

void Surface::FillPolygon(int32_t count, const PixelPoint* points, uint16_t colour, int32_t mode,
                          int32_t imageSet, int32_t frame) {
    if (count < 3 || points == nullptr || pixels == nullptr) return;
    LockedImageSet set(mode == kFillModeImage ? pgBitmapArchive : nullptr, imageSet);
    const ImageFrame* pattern = set.Frame(frame);
    if (mode == kFillModeImage) {
        if (pattern == nullptr) return;
        for (int32_t i = 0; i < count; ++i) {
            const PixelPoint& a = points[i];
            const PixelPoint& b = points[i + 1 == count ? 0 : i + 1];
            DrawTexturedLine(a.x, a.y, b.x, b.y, *pattern);
        }
    } else {
        for (int32_t i = 0; i < count; ++i) {
            const PixelPoint& a = points[i];
            const PixelPoint& b = points[i + 1 == count ? 0 : i + 1];
            DrawLine(a.x, a.y, b.x, b.y, colour);
        }
    }
    EdgeTable& table = edgeTable.Make();
    if (!InitPolygon(table, count, points, width, height)) return;
    AddPolygonEdges(table, count, points, height);
    FillSpans(*this, table, colour, pattern);
}

void Surface::FillMultiPolygon(int32_t ringCount, const uint16_t* ringSizes,
                               const PixelPoint* points, uint16_t colour, int32_t mode,
                               int32_t imageSet, int32_t frame) {
    if (ringCount <= 0 || ringSizes == nullptr || points == nullptr || pixels == nullptr) return;
    if (ringSizes[0] <= 2) return;
    LockedImageSet set(mode == kFillModeImage ? pgBitmapArchive : nullptr, imageSet);
    const ImageFrame* pattern = set.Frame(frame);
    if (mode == kFillModeImage && pattern == nullptr) return;
    int32_t total = 0;
    for (int32_t r = 0; r < ringCount; ++r) total += ringSizes[r];
    EdgeTable& table = edgeTable.Make();
    if (!InitPolygon(table, total, points, width, height)) return;
    const PixelPoint* ring = points;
    for (int32_t r = 0; r < ringCount; ++r) {
        const int32_t n = ringSizes[r];
        if (n > 2 && PolygonOnSurface(*this, n, ring)) AddPolygonEdges(table, n, ring, height);
        ring += n;
    }
    FillSpans(*this, table, colour, pattern);
}

}  // namespace nav
