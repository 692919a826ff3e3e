#include "nav/routing/route_worker.h"

#include "nav/mapdb/map_db.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_search.h"

namespace nav {

namespace {

class Locked {
public:
    explicit Locked(platform::CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    ~Locked() { cs_.Leave(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    platform::CriticalSection& cs_;
};

}  // namespace

RouteWorker::RouteWorker(RouteWorkerPost post, MemArena* arenaA, MemArena* arenaB)
    : post_(std::move(post)), arenaA_(arenaA), arenaB_(arenaB) {}

RouteWorker::~RouteWorker() {
    {
        Locked hold(lock_);
        runState_ = kRunQuit;
        cond_.NotifyAll();
    }
    thread_.Join();
    RouteRequest::Free(request_);
    request_ = nullptr;
}

bool RouteWorker::Start(ContainerFile* const* files, int fileCount, const LayerNumbering& layers,
                        const RouteCostTables* tables) {
    if (thread_.running()) return true;
    files_.assign(files, files + (fileCount > 0 ? fileCount : 0));
    layers_ = layers;
    costTables_ = tables;
    return thread_.Start(&RouteWorker::ThreadEntry, this);
}

int RouteWorker::Request(int32_t kind, RouteRequest* request, uint16_t resultWindowId,
                         uint32_t resultEventType, uint16_t progressWindowId) {
    Locked hold(lock_);
    if (runState_ == kRunQuit) {
        RouteRequest::Free(request);
        return 1;
    }
    // A request still waiting for the thread is replaced before it ran;
    // it is freed here so that it does not leak.
    RouteRequest::Free(request_);
    request_ = request;
    pendingKind_ = kind;
    resultWindowId_ = resultWindowId;
    resultEventType_ = resultEventType;
    progressWindowId_ = progressWindowId;
    runState_ = kRunRequested;
    cond_.NotifyAll();
    return 1;
}

int RouteWorker::Cancel() {
    Locked hold(lock_);
    if (runState_ == kRunIdle || runState_ == kRunQuit) return 0;
    runState_ = kRunCancel;
    cond_.NotifyAll();
    return 1;
}

int32_t RouteWorker::GetPendingKind() {
    Locked hold(lock_);
    return runState_ == kRunIdle || runState_ == kRunQuit ? 0 : pendingKind_;
}

int32_t RouteWorker::runState() {
    Locked hold(lock_);
    return runState_;
}

uint32_t RouteWorker::ThreadEntry(void* self) { return static_cast<RouteWorker*>(self)->ThreadProc(); }

int RouteWorker::ProgressEntry(void* self, int32_t percent) {
    return static_cast<RouteWorker*>(self)->OnProgress(percent);
}

void RouteWorker::Post(const RouteWorkerMessage& msg) {
    if (post_) {
        post_(msg);
    } else {
        FreeRoute(msg.route);
    }
}

uint32_t RouteWorker::ThreadProc() {
    MapDb session;
    int setupError = files_.empty() || !files_[0] ? kMapErrMissing : 0;
    if (setupError == 0) {
        session.layers() = layers_;
        setupError = session.Open(files_[0], kCacheBudgetBytes, static_cast<int>(files_.size()) - 1,
                                  files_.data() + 1);
    }
    std::unique_ptr<RouteSearch> search;
    if (setupError == 0) {
        // An opening failure stays inside the search: every calculation then
        // answers it in the route's status.
        RouteSearch::Create(&session, 2, costTables_, arenaA_, arenaB_, &search);
        if (!search) setupError = kRouteNoMemory;
        else if (searchClock_) search->SetClock(searchClock_);
    }

    for (;;) {
        lock_.Enter();
        while (runState_ != kRunRequested && runState_ != kRunCancel && runState_ != kRunQuit)
            cond_.Wait(lock_);
        if (runState_ == kRunQuit) {
            lock_.Leave();
            break;
        }
        RouteRequest* request = request_;
        request_ = nullptr;
        const uint16_t resultWindow = resultWindowId_;
        const uint32_t eventType = resultEventType_;
        RouteWorkerMessage result;
        result.type = eventType;
        result.windowId = resultWindow;

        if (runState_ == kRunCancel) {
            runState_ = kRunIdle;
            lock_.Leave();
            result.route = CreateCancelledRoute(request);
            if (result.route) result.route->status = kRouteCancelled;
            Post(result);
            continue;
        }
        runState_ = kRunRunning;
        runningProgressWindow_ = progressWindowId_;
        lock_.Leave();

        Route* route = nullptr;
        if (setupError != 0) {
            route = CreateRoute(request);
            if (route) route->status = setupError;
        } else {
            search->RunWithArenas(request, &RouteWorker::ProgressEntry, this, &route);
        }

        lock_.Enter();
        if (runState_ == kRunQuit) {
            lock_.Leave();
            FreeRoute(route);
            break;
        }
        if (runState_ == kRunRequested || runState_ == kRunCancel) {
            if (route) route->status = kRouteCancelled;
        }
        if (runState_ == kRunCancel || runState_ == kRunRunning) runState_ = kRunIdle;
        lock_.Leave();
        result.route = route;
        Post(result);
    }
    search.reset();
    session.Close();
    return 0;
}

int RouteWorker::OnProgress(int32_t percent) {
    if (runningProgressWindow_ != 0) {
        RouteWorkerMessage msg;
        msg.type = kMsgRouteProgress;
        msg.windowId = runningProgressWindow_;
        msg.progress = percent;
        Post(msg);
    }
    Locked hold(lock_);
    return runState_ == kRunRequested || runState_ == kRunCancel || runState_ == kRunQuit
               ? kRouteCancelled
               : 0;
}

}  // namespace nav
