// Stop-order optimisation: puts the stops of a plan into the visiting
// order whose straight-line tour from the origin is shortest. Up to eight
// free stops are ordered exactly by a best-first search over partial
// tours; more are ordered in two windows of at most eight. The last stop
// may be held fixed as the final destination.
//
// Distances are whole metres in the local frame of the map (MapToGrid at
// the point a distance is measured from); no route is calculated, so the
// optimisation runs on the caller's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/mapdb/map_point.h"

namespace nav {

inline constexpr int kMaxPlanStops = 16;
inline constexpr uint32_t kTourCostLimit = 0x7FFFFFF;  // 27 bits
inline constexpr uint32_t kTourFailed = 0xFFFFFFFFu;
inline constexpr uint32_t kTourHeapEntries = 51200;

// A partial tour in 8 bytes: visited count in the top 5 bits of the word
// and the accumulated cost in its low 27 bits, then up to eight 4-bit stop
// indices in visiting order (index k in byte k / 2, the low nibble for
// even k).
struct PartialTour {
    uint32_t word = 0;
    uint8_t stops[4] = {0, 0, 0, 0};

    uint32_t count() const { return word >> 27; }
    uint32_t cost() const { return word & kTourCostLimit; }
    uint32_t StopAt(uint32_t k) const { return (stops[k / 2] >> ((k & 1) * 4)) & 0xF; }

    // False, leaving the tour unchanged, when it already holds 8 stops,
    // the index is above 15 or the cost would pass 27 bits.
    static bool Append(PartialTour* tour, uint32_t stop, uint32_t cost);
    static bool Contains(const PartialTour& tour, uint32_t stop);
    static uint32_t LastStop(const PartialTour& tour);
};

// A min-heap of partial tours with a fixed capacity. Mode 0 keys on the
// cost, mode 1 on the cost per visited stop (which reaches complete tours
// sooner when the heap is too small for an exact search).
class TourHeap {
public:
    // 0, or 3 when the entries cannot be had.
    int Init(uint32_t capacity, int mode);
    // 0, or 2 when the heap is full.
    int Push(const PartialTour& tour);
    // 0 with the entry of least key, or 1 when empty.
    int Pop(PartialTour* out);
    void Clear() { count_ = 0; }
    void SetMode(int mode) { mode_ = mode; }
    int mode() const { return mode_; }
    uint32_t count() const { return count_; }
    // True once a search on this heap had to change from mode 0 to mode 1.
    bool fellBack() const { return fellBack_; }
    void MarkFallback() { fellBack_ = true; }

private:
    uint32_t Key(const PartialTour& t) const;

    std::vector<PartialTour> entries_;
    uint32_t count_ = 0;
    int mode_ = 0;
    bool fellBack_ = false;
};

// d: metres from the origin to each stop; m: n x n row-major, m[i * n + j]
// metres from stop i to stop j (the row's scale taken at stop i).
void ComputeStopDistances(MapPoint origin, int n, const MapPoint* stops, std::vector<uint32_t>* d,
                          std::vector<uint32_t>* m);

// The best tour over n (at most 8) stops: start distances, the n x n
// matrix, the order written as window indices. With fixedLast the last
// stop ends every tour. The tour's cost, or kTourFailed.
uint32_t OrderStopsWindow(TourHeap& heap, int n, const uint32_t* start, const uint32_t* matrix,
                          int* order, bool fixedLast);

// What an optimisation found, for callers that show it.
struct StopOrderInfo {
    uint32_t cost = 0;       // metres of the chosen tour
    bool fallback = false;   // the exact search had to change its key
};

// At most 8 free stops (9 stops with a fixed last one): the exact order.
// 0, or -1 when the search failed.
int OrderStopsExact(MapPoint origin, int n, const MapPoint* stops, int* order, bool fixedLast,
                    StopOrderInfo* info = nullptr);

// The visiting order of n (at most 16) stops as stop indices. 0, or -1
// when no order was found; the output then holds the input order, so a
// caller that applies it anyway keeps every stop.
int OptimizeStopOrder(MapPoint origin, int n, const MapPoint* stops, int* order, bool fixedLast,
                      StopOrderInfo* info = nullptr);

}  // namespace nav
