/*
 * Looks for a short visiting order by straight-line distance. Up to eight free stops are solved by
 * a best-first search: partial tours wait in a TourHeap, the one with the lowest key is popped,
 * extended by stops it lacks and pushed back. Longer lists are sorted from the origin towards a
 * far pivot and split into a window of eight and a rest, both ordered by the same search. The heap
 * has a fixed size, and a search that fills it starts over with another key or fails.
 */
#include "nav/routing/plan/stop_order.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>

#include "nav/mapdb/geodesy.h"

namespace nav {

namespace {

constexpr int kWindow = 8;
// A tour stores stops as four-bit numbers, two to a byte, so kWindow must not grow beyond this.
constexpr uint32_t kMaxTourNibbles = 8;

}  // namespace

// Even positions use the low half of a byte and odd ones the high half: stops 3 and 5 give 0x53.
// The word holds the count above bit 27 and the cost below, so the sum is checked first, or it
// would spill into the count. A refused call changes nothing.
bool PartialTour::Append(PartialTour* tour, uint32_t stop, uint32_t cost) {
    const uint32_t n = tour->count();
    if (n >= kMaxTourNibbles || stop > 15) return false;
    const uint64_t sum = static_cast<uint64_t>(tour->cost()) + cost;
    if (sum > kTourCostLimit) return false;
    uint8_t& b = tour->stops[n / 2];
    b = (n & 1) ? static_cast<uint8_t>((b & 0x0F) | (stop << 4)) : static_cast<uint8_t>((b & 0xF0) | stop);
    tour->word = ((n + 1) << 27) | static_cast<uint32_t>(sum);
    return true;
}

bool PartialTour::Contains(const PartialTour& tour, uint32_t stop) {
    const uint32_t n = std::min(tour.count(), kMaxTourNibbles);
    for (uint32_t k = 0; k < n; ++k)
        if (tour.StopAt(k) == stop) return true;
    return false;
}

// An empty tour gives 0, which is also a stop number, so callers need a tour with at least one
// stop.
uint32_t PartialTour::LastStop(const PartialTour& tour) {
    const uint32_t n = std::min(tour.count(), kMaxTourNibbles);
    return n == 0 ? 0 : tour.StopAt(n - 1);
}

// Memory is claimed here once, so Push does not allocate. Returns 3 when there is not enough.
int TourHeap::Init(uint32_t capacity, int mode) {
    try {
        entries_.assign(capacity, PartialTour{});
    } catch (const std::bad_alloc&) {
        entries_.clear();
        return 3;
    }
    count_ = 0;
    mode_ = mode;
    fellBack_ = false;
    return 0;
}

// Mode 0 ranks by total cost, mode 1 by cost per stop. Two stops costing 900 against five costing
// 2000 win in mode 0, but lose in mode 1 with 450 against 400, so mode 1 prefers longer tours and
// finishes sooner.
uint32_t TourHeap::Key(const PartialTour& t) const {
    if (mode_ == 0) return t.cost();
    const uint32_t n = t.count();
    return n == 0 ? t.cost() : t.cost() / n;
}

// Moves larger parents down until the new tour fits; the parent of entries 3 and 4 is 1. Returns 2
// when full, and the tour is then not stored.
int TourHeap::Push(const PartialTour& tour) {
    if (count_ >= entries_.size()) return 2;
    uint32_t i = count_++;
    const uint32_t key = Key(tour);
    while (i > 0) {
        const uint32_t parent = (i + 1) / 2 - 1;
        if (!(key < Key(entries_[parent]))) break;
        entries_[i] = entries_[parent];
        i = parent;
    }
    entries_[i] = tour;
    return 0;
}

// Takes the root, then lets the last entry sink from the top, pulling up the smaller child on the
// way. Returns 1 when empty.
int TourHeap::Pop(PartialTour* out) {
    if (count_ == 0) return 1;
    *out = entries_[0];
    const PartialTour moving = entries_[--count_];
    if (count_ == 0) return 0;
    const uint32_t key = Key(moving);
    uint32_t i = 0;
    for (;;) {
        const uint32_t left = 2 * i + 1;
        if (left >= count_) break;
        uint32_t child = left;
        const uint32_t right = left + 1;
        if (right < count_ && !(Key(entries_[left]) < Key(entries_[right]))) child = right;
        if (!(Key(entries_[child]) < key)) break;
        entries_[i] = entries_[child];
        i = child;
    }
    entries_[i] = moving;
    return 0;
}

// d gets the distances from the origin and m an n by n table, row by starting stop. Fractions are
// cut off and huge values capped to fit 32 bits.
void ComputeStopDistances(MapPoint origin, int n, const MapPoint* stops, std::vector<uint32_t>* d,
                          std::vector<uint32_t>* m) {
    const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    d->assign(count, 0);
    m->assign(count * count, 0);
    auto metres = [](MapPoint from, MapPoint to, const double grid[4]) {
        const double dx = (double(from.x) - double(to.x)) * grid[0];
        const double dy = (double(from.y) - double(to.y)) * grid[3];
        const double v = std::sqrt(dx * dx + dy * dy);
        return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
    };
    double grid[4];
    MapToGrid(origin, grid);
    for (size_t i = 0; i < count; ++i) (*d)[i] = metres(origin, stops[i], grid);
    for (size_t i = 0; i < count; ++i) {
        // The scale is taken at the row's own stop, so m[i][j] and m[j][i] can differ slightly.
        MapToGrid(stops[i], grid);
        for (size_t j = 0; j < count; ++j)
            (*m)[i * count + j] = i == j ? 0 : metres(stops[i], stops[j], grid);
    }
}

// Returns the cost of the tour found and writes order, or returns kTourFailed and leaves order
// alone. With fixedLast the last stop is no free choice, so nine stops still fit the window.
uint32_t OrderStopsWindow(TourHeap& heap, int n, const uint32_t* start, const uint32_t* matrix, int* order,
                          bool fixedLast) {
    if (n == 0) return 0;
    const int f = fixedLast ? n - 1 : n;
    if (n < 0 || f > kWindow) return kTourFailed;
    if (f == 0) {
        // Only the fixed destination: there is nothing to order.
        if (start[0] > kTourCostLimit) return kTourFailed;
        order[0] = 0;
        return start[0];
    }
    const uint32_t un = static_cast<uint32_t>(n);
    PartialTour best;
    uint32_t bestCost = kTourCostLimit;
    bool haveBest = false;
    for (;;) {
        heap.Clear();
        bool full = false;
        auto push = [&](const PartialTour& t) {
            if (heap.Push(t) != 0) full = true;
        };
        // Seeds the heap with one tour per possible first stop.
        for (int i = 0; i < f && !full; ++i) {
            PartialTour t;
            if (PartialTour::Append(&t, static_cast<uint32_t>(i), start[i])) push(t);
        }
        int complete = 0;
        PartialTour t;
        while (!full && heap.Pop(&t) == 0) {
            if (t.count() == un) {
                if (t.cost() < bestCost) {
                    best = t;
                    bestCost = t.cost();
                    haveBest = true;
                }
                // In mode 0 tours come out by rising cost, as distances are not negative, so the
                // first complete one is already the cheapest. The average key gives no such order,
                // so up to f complete tours are compared.
                if (++complete == f) break;
                continue;
            }
            const uint32_t last = PartialTour::LastStop(t);
            if (fixedLast && t.count() == static_cast<uint32_t>(f)) {
                // The fixed end closes the tour. It is counted but not
                // written: the tour's eight nibbles may all be taken by
                // free stops, and the end is known anyway.
                const uint64_t sum = uint64_t(t.cost()) + matrix[last * un + static_cast<uint32_t>(f)];
                if (sum > kTourCostLimit) continue;
                PartialTour closed = t;
                // With the count raised to n the tour is recognised as complete when popped again;
                // going back through the heap ranks it by its full cost.
                closed.word = (un << 27) | static_cast<uint32_t>(sum);
                push(closed);
                continue;
            }
            for (int j = 0; j < f && !full; ++j) {
                if (PartialTour::Contains(t, static_cast<uint32_t>(j))) continue;
                PartialTour next = t;
                // A refused extension (its cost beyond 27 bits) is dropped.
                if (PartialTour::Append(&next, static_cast<uint32_t>(j), matrix[last * un + static_cast<uint32_t>(j)]))
                    push(next);
            }
        }
        if (!full) break;
        // A full heap has lost a tour, so the result cannot be trusted. The search restarts once
        // with the average key, which needs less room; a heap already in that mode gives up.
        if (heap.mode() != 0) return kTourFailed;
        heap.SetMode(1);
        heap.MarkFallback();
    }
    if (!haveBest) return kTourFailed;
    for (int k = 0; k < f; ++k) order[k] = static_cast<int>(best.StopAt(static_cast<uint32_t>(k)));
    if (fixedLast) order[f] = f;
    return bestCost;
}

int OrderStopsExact(MapPoint origin, int n, const MapPoint* stops, int* order, bool fixedLast, StopOrderInfo* info) {
    const int f = fixedLast ? n - 1 : n;
    if (n < 0 || f > kWindow) return -1;
    std::vector<uint32_t> d, m;
    ComputeStopDistances(origin, n, stops, &d, &m);
    TourHeap heap;
    if (heap.Init(kTourHeapEntries, 0) != 0) return -1;
    const uint32_t cost = OrderStopsWindow(heap, n, d.data(), m.data(), order, fixedLast);
    if (info) {
        info->cost = cost == kTourFailed ? 0 : cost;
        info->fallback = heap.fellBack();
    }
    return cost == kTourFailed ? -1 : 0;
}

// Returns 0 with the order found, or -1. Once n is accepted, order starts as 0 to n - 1, so after
// a failure the caller still holds the given order.
int OptimizeStopOrder(MapPoint origin, int n, const MapPoint* stops, int* order, bool fixedLast, StopOrderInfo* info) {
    if (n < 0 || n > kMaxPlanStops) return -1;
    if (info) *info = StopOrderInfo{};
    std::iota(order, order + n, 0);
    if (n == 0) return 0;
    const int f = fixedLast ? n - 1 : n;
    if (f <= kWindow) {
        const int rc = OrderStopsExact(origin, n, stops, order, fixedLast, info);
        if (rc != 0) std::iota(order, order + n, 0);
        return rc;
    }
    std::vector<uint32_t> d, m;
    ComputeStopDistances(origin, n, stops, &d, &m);
    const uint32_t un = static_cast<uint32_t>(n);
    auto dist = [&](int i, int j) { return m[static_cast<size_t>(i) * un + static_cast<size_t>(j)]; };
    TourHeap heap;
    if (heap.Init(kTourHeapEntries, 1) != 0) return -1;

    // The pivot: the far end the tour should work towards.
    int pivot = -1;
    // A fixed end serves as pivot if it is over 1000 from the origin and enough stops are nearer:
    // with ten stops, at least five. Otherwise the farthest free stop is used.
    if (fixedLast && d[static_cast<size_t>(n - 1)] > 1000) {
        int closer = 0;
        for (int i = 0; i < f; ++i) closer += d[static_cast<size_t>(i)] < d[static_cast<size_t>(n - 1)];
        if (closer >= n / 2) pivot = n - 1;
    }
    if (pivot < 0) {
        pivot = 0;
        for (int i = 1; i < f; ++i)
            if (d[static_cast<size_t>(i)] > d[static_cast<size_t>(pivot)]) pivot = i;
    }
    std::vector<int> p(static_cast<size_t>(f));
    std::iota(p.begin(), p.end(), 0);
    // Small keys lie near the origin, large ones near the pivot: a stop 100 from the origin and
    // 900 from the pivot gets -800, the reverse gets 800. Signed 64-bit values keep the difference
    // from wrapping.
    auto key = [&](int i) { return int64_t(d[static_cast<size_t>(i)]) - int64_t(dist(pivot, i)); };
    std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return key(a) < key(b); });
    // Added after sorting so that the fixed end stays last and falls into the rest.
    if (fixedLast) p.push_back(n - 1);

    const int rest = n - kWindow;
    std::vector<int> bestOrder;
    uint32_t bestTotal = kTourFailed;
    bool found = false;
    // Lets each of the eight window stops be the window's end in turn. The swap is undone before
    // the next round, so each starts from the same sorted list.
    for (int t = 0; t < kWindow; ++t) {
        std::swap(p[static_cast<size_t>(t)], p[kWindow - 1]);
        uint32_t ws[kWindow], wm[kWindow * kWindow];
        int wOrder[kWindow];
        for (int a = 0; a < kWindow; ++a) {
            ws[a] = d[static_cast<size_t>(p[static_cast<size_t>(a)])];
            for (int b = 0; b < kWindow; ++b) wm[a * kWindow + b] = dist(p[static_cast<size_t>(a)], p[static_cast<size_t>(b)]);
        }
        const uint32_t first = OrderStopsWindow(heap, kWindow, ws, wm, wOrder, true);
        std::vector<int> trial(static_cast<size_t>(n));
        for (int k = 0; k < kWindow; ++k) trial[static_cast<size_t>(k)] = p[static_cast<size_t>(wOrder[k])];
        std::swap(p[static_cast<size_t>(t)], p[kWindow - 1]);
        if (first == kTourFailed) continue;
        const int ender = p[static_cast<size_t>(t)];
        std::vector<uint32_t> rs(static_cast<size_t>(rest)), rm(static_cast<size_t>(rest * rest));
        std::vector<int> rOrder(static_cast<size_t>(rest));
        for (int a = 0; a < rest; ++a) {
            const int q = p[static_cast<size_t>(kWindow + a)];
            // The first window's cost is carried into the start costs, so the second search
            // returns the whole tour: 5000 plus 700 to q starts at 5700. A capped value exceeds
            // the tour limit and is refused by Append.
            const uint64_t s = uint64_t(first) + dist(ender, q);
            rs[static_cast<size_t>(a)] = s > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(s);
            for (int b = 0; b < rest; ++b) rm[static_cast<size_t>(a * rest + b)] = dist(q, p[static_cast<size_t>(kWindow + b)]);
        }
        const uint32_t total = OrderStopsWindow(heap, rest, rs.data(), rm.data(), rOrder.data(), fixedLast);
        if (total == kTourFailed) continue;
        for (int k = 0; k < rest; ++k) trial[static_cast<size_t>(kWindow + k)] = p[static_cast<size_t>(kWindow + rOrder[static_cast<size_t>(k)])];
        if (!found || total < bestTotal) {
            found = true;
            bestTotal = total;
            bestOrder = std::move(trial);
        }
    }
    if (!found) return -1;
    std::copy(bestOrder.begin(), bestOrder.end(), order);
    if (info) info->cost = bestTotal;
    return 0;
}

}  // namespace nav
