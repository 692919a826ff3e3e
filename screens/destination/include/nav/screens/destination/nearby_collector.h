// The places of one category nearest along the road ahead: a search over
// the road network from the remaining links of the current route, run on a
// worker thread of its own, reports each feature it reaches with its road
// distance. The worker never touches widgets: each feature travels to the
// owner's window as a message (param1 the feature index, param2 the road
// distance in metres, no payload), and the owner hands it back to AddRow
// on the user-interface thread, which appends the row to the top view's
// list. Rows come in road-distance order; at most kMaxRows are kept.
//
// Threads: the worker opens its own map readers (a route search over its
// own road views); the readers AddRow uses belong to the user-interface
// thread. No reader is shared between the two. The state word, the done
// and busy flags are guarded by the collector's lock; busy is also atomic
// so that the map screen may ask without it.
//
// Worker states: 0 idle, 2 running, 3 cancel requested, 4 paused,
// 99 quitting. The worker reads the state only when it reaches a feature.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/core/cond_var.h"
#include "nav/core/worker_thread.h"
#include "nav/platform/sync.h"

namespace nav {

class LinkNameLayer;
class LinkPlaceLayer;
class MapDb;
class MemArena;
class NaviEngine;
class PlaceTable;
class RoadNameLayer;
class RoadView;
struct LinkRef;
struct RouteCostTables;

namespace search {
class CategoryIndex;
class FeatureTable;
class NameTable;
class ResultView;
class ResultViewStack;
struct FeatureRecord;
}  // namespace search

// The one feature a reached-target message names.
struct NearbyHit {
    int32_t feature = -1;
    uint32_t distanceM = 0;
};

// The readers AddRow works on (the user-interface thread's). roads walks
// to the named link of a feature's road.
struct NearbyRowReaders {
    RoadView* roads = nullptr;
    LinkNameLayer* linkNames = nullptr;
    RoadNameLayer* roadNames = nullptr;
    LinkPlaceLayer* linkPlaces = nullptr;
    PlaceTable* places = nullptr;
    search::NameTable* placeNames = nullptr;
};

class NearbyCollector {
public:
    static constexpr int32_t kMaxRows = 200;
    static constexpr uint32_t kDistanceLimitM = 3218;
    static constexpr int kTableCount = 2;
    static constexpr size_t kAddressMax = 256;

    enum State : int32_t { kIdle = 0, kRunning = 2, kCancel = 3, kPaused = 4, kQuit = 99 };

    NearbyCollector();
    // Signals the worker (state 99), wakes it when paused and joins it.
    virtual ~NearbyCollector();
    NearbyCollector(const NearbyCollector&) = delete;
    NearbyCollector& operator=(const NearbyCollector&) = delete;

    // colours: text, highlight, second text, grey, background (RGB565).
    // engine, arenas: the route the worker searches from, and the route
    // search's memory. Builds the item-code list of the category and its
    // sub-categories. 0.
    virtual int Init(const std::array<uint16_t, 5>& colours, int32_t iconSet, uint16_t categoryCode, MapDb* db,
                     search::FeatureTable* features, search::CategoryIndex* categories,
                     const RouteCostTables* costTables, NaviEngine* engine, MemArena* arenaA, MemArena* arenaB,
                     uint16_t windowId, uint32_t messageType);
    virtual void Start();
    // Frees the rows and starts the worker again.
    virtual void Restart();
    // The view stack's top view receives the rows; the collector owns the
    // views attached. The number of views.
    virtual int AttachView(search::ResultView* view);
    virtual int DetachView(search::ResultView* view);
    // The row's feature record (placement 0). 0; -1 for a row outside the
    // list.
    virtual int ReadRecord(int32_t row, search::FeatureRecord* out);
    virtual int Cancel();
    // -1 in states 0 and 99; 2 becomes 3; other states stay. 0 otherwise.
    virtual int Stop();
    // While the worker runs: a running worker waits at the next feature it
    // reaches; Resume lets a paused one go on. Neither undoes a cancel.
    virtual void Pause();
    virtual void Resume();
    virtual bool IsDone();
    virtual bool IsBusy();
    // Whether any collector's worker runs (any thread).
    static bool AnyBusy();
    // language: of the place names; imperial: miles. 0 when a row was
    // added, 1 when it was left out (listed already, the same place as the
    // last row, or the list is full). The worker waits while the row is
    // written; a full list ends its run, also when it is paused.
    virtual int AddRow(const NearbyRowReaders& readers, int language, bool imperial, const NearbyHit& hit);

    // The distance label of a row: "[0.%dkm]", "[ %dkm ]", "[%.1fmile]"
    // or "[ %dmile ]".
    static std::string DistanceLabel(uint32_t metres, bool imperial);
    // The road name and the places above the feature's link, ", "
    // between; never more than kAddressMax characters. The length.
    static size_t BuildAddressLine(const NearbyRowReaders& readers, int language, int16_t tileX, int16_t tileY,
                                   uint16_t link, std::u16string* out);

    // For the owner's reports and tests.
    int32_t rowCount() const { return static_cast<int32_t>(rows_.size()); }
    NearbyHit row(int32_t i) const;
    const std::vector<uint16_t>& codes() const { return codes_; }
    int32_t state();
    // True while the worker waits in its callback for a resume.
    bool waiting();

private:
    static uint32_t WorkerMain(void* self);
    static int OnTargetReached(void* self, int32_t place, uint32_t distanceM, const LinkRef* leavingLink);
    void RunSearch(bool* searched);
    bool IsSamePlace(int32_t a, int32_t b);
    // Ends a worker that still runs (asking it to cancel) and joins it.
    void EndWorker(int32_t endState);
    // AddRow's own pause (true when it paused a running worker) and its
    // undoing; the end of the run once the list is full.
    bool HoldForRow();
    void ReleaseRow();
    void EndRun();
    void WriteRow(const NearbyRowReaders& readers, int language, bool imperial, const NearbyHit& hit);

    std::unique_ptr<search::ResultViewStack> views_;
    std::array<uint16_t, 5> colours_{};
    MapDb* db_ = nullptr;
    search::FeatureTable* features_ = nullptr;
    search::CategoryIndex* categories_ = nullptr;
    const RouteCostTables* costTables_ = nullptr;
    NaviEngine* engine_ = nullptr;
    MemArena* arenaA_ = nullptr;
    MemArena* arenaB_ = nullptr;
    int32_t iconSet_ = -1;
    std::vector<uint16_t> codes_;
    std::vector<NearbyHit> rows_;

    WorkerThread thread_;
    platform::CriticalSection lock_;
    CondVar wake_;
    int32_t state_ = kIdle;
    bool waiting_ = false;
    bool done_ = false;
    std::atomic<bool> busy_{false};
    uint16_t windowId_ = 0;
    uint32_t messageType_ = 0;
};

// The collector of the open nearby-objects page; null otherwise. Set and
// cleared on the user-interface thread.
extern NearbyCollector* pgNearbyCollector;

}  // namespace nav
