// The route worker: calculates routes on a thread of its own with a
// private map session, so the user interface stays responsive. A screen
// hands it a request with the window and event type for the result; the
// worker posts progress (211) while the search runs and one result with
// the Route when it ends. A cancel, or a newer request, stops the running
// search at its next progress report; that result arrives with -203.
//
// Thread: Start, Request, Cancel, GetPendingKind and destruction are
// called by the owning (user-interface or application) thread; the posts
// come from the worker thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "nav/core/app_messages.h"
#include "nav/core/service_loop.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"

namespace nav {

class ContainerFile;
class MapDb;
class MemArena;
class RouteSearch;
struct RouteCostTables;

// What the worker posts. The program turns it into a window message
// (type, window id, and the payload whole: the progress value, or the
// Route pointer, which the receiver then owns).
struct RouteWorkerMessage {
    uint32_t type = 0;
    uint16_t windowId = 0;
    int32_t progress = 0;    // progress messages
    Route* route = nullptr;  // result messages
};
using RouteWorkerPost = std::function<void(const RouteWorkerMessage&)>;

class RouteWorker final {
public:
    // Page-cache budget of the worker's own map session.
    static constexpr uint32_t kCacheBudgetBytes = 8388608;

    // The sink is called on the worker thread; it must not block for long
    // and must not call back into the worker. The arenas may be null.
    explicit RouteWorker(RouteWorkerPost post, MemArena* arenaA = nullptr,
                         MemArena* arenaB = nullptr);
    // Stops a running search without posting its result and joins.
    ~RouteWorker();
    RouteWorker(const RouteWorker&) = delete;
    RouteWorker& operator=(const RouteWorker&) = delete;

    // Keeps the container list (the first is the main file; none is owned,
    // all must outlive the worker), the map's layer numbering and the cost
    // tables, and starts the thread. False when the thread could not be
    // started.
    bool Start(ContainerFile* const* files, int fileCount, const LayerNumbering& layers,
               const RouteCostTables* tables);
    // Takes ownership of the request. A request arriving while another runs
    // replaces it. A progress window id of 0 means no progress messages.
    // Answers 1.
    int Request(int32_t kind, RouteRequest* request, uint16_t resultWindowId,
                uint32_t resultEventType, uint16_t progressWindowId);
    // 0 when idle or quitting, else 1 (the result arrives with -203).
    int Cancel();
    // The kind of the request in hand; 0 when idle.
    int32_t GetPendingKind();
    // True from a request until its result has been handed to the sink
    // (scripts wait on it for a calculation to end).
    bool Busy();

    // For tests: the run state word (RunState).
    int32_t runState() { return loop_.ReadState(); }
    // The search's wall clock, set before Start (tests).
    void SetSearchClock(std::function<uint32_t()> clock) { searchClock_ = std::move(clock); }

private:
    static int ProgressEntry(void* self, int32_t percent);
    void ThreadProc();
    int OnProgress(int32_t percent);
    void Post(const RouteWorkerMessage& msg);

    RouteWorkerPost post_;
    MemArena* arenaA_ = nullptr;
    MemArena* arenaB_ = nullptr;
    std::vector<ContainerFile*> files_;
    LayerNumbering layers_;
    const RouteCostTables* costTables_ = nullptr;
    std::function<uint32_t()> searchClock_;
    // The run state: 0 idle, 1 requested, 2 running, 3 cancel, 99 quit.
    ServiceLoop loop_;
    int32_t pendingKind_ = 0;
    bool posting_ = false;  // a result between the idle state and the sink
    RouteRequestPtr request_;  // until the search takes it
    uint16_t resultWindowId_ = 0;
    uint32_t resultEventType_ = 0;
    uint16_t progressWindowId_ = 0;
    // Copied for the running search (read by the progress callback on the
    // worker thread only).
    uint16_t runningProgressWindow_ = 0;
};

}  // namespace nav
