/*
 * Runs route calculations one at a time on a background thread and hands routes and progress to a
 * post callback. Request stores a single pending request and changes the loop state; ThreadProc
 * wakes, takes the request, calculates with the lock released and posts the result. The loop's
 * lock guards the state, the pending fields and posting_. A running search asks OnProgress whether
 * to go on, so a new request, a cancel or a quit takes effect at its next progress report.
 */
#include "nav/routing/route_worker.h"

#include "nav/mapdb/map_db.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/routing/route_search.h"

namespace nav {

RouteWorker::RouteWorker(RouteWorkerPost post, MemArena* arenaA, MemArena* arenaB)
    : post_(std::move(post)), arenaA_(arenaA), arenaB_(arenaB) {}

RouteWorker::~RouteWorker() {
    // A running search sees the quit at its next progress report; its
    // route is freed without a post.
    loop_.Stop();
    request_.reset();
}

// While the thread runs, a second call returns true and ignores its arguments. The fields are
// filled before the thread starts because ThreadProc reads them without the lock. A negative count
// gives an empty list, which ThreadProc turns into kMapErrMissing.
bool RouteWorker::Start(ContainerFile* const* files, int fileCount, const LayerNumbering& layers,
                        const RouteCostTables* tables) {
    if (loop_.running()) return true;
    files_.assign(files, files + (fileCount > 0 ? fileCount : 0));
    layers_ = layers;
    costTables_ = tables;
    return loop_.Start([this] { ThreadProc(); });
}

// Takes ownership of the request at once. When the loop is stopping the request is freed and the
// result is still 1.
int RouteWorker::Request(int32_t kind, RouteRequest* request, uint16_t resultWindowId,
                         uint32_t resultEventType, uint16_t progressWindowId) {
    RouteRequestPtr owned(request);
    auto hold = loop_.Take();
    if (loop_.stopping()) return 1;
    // A request still waiting for the thread is replaced before it ran;
    // it is freed here so that it does not leak.
    request_ = std::move(owned);
    pendingKind_ = kind;
    resultWindowId_ = resultWindowId;
    resultEventType_ = resultEventType;
    progressWindowId_ = progressWindowId;
    loop_.SetState(kRunRequested);
    return 1;
}

// Returns 0 when there is nothing to cancel. A request that has not started is not dropped: the
// thread posts it as a cancelled route.
int RouteWorker::Cancel() {
    auto hold = loop_.Take();
    if (loop_.state() == kRunIdle || loop_.stopping()) return 0;
    loop_.SetState(kRunCancel);
    return 1;
}

int32_t RouteWorker::GetPendingKind() {
    auto hold = loop_.Take();
    return loop_.state() == kRunIdle || loop_.stopping() ? 0 : pendingKind_;
}

// posting_ covers the time when the state is already idle but the result is still being delivered.
bool RouteWorker::Busy() {
    auto hold = loop_.Take();
    return !loop_.stopping() && (loop_.state() != kRunIdle || posting_);
}

int RouteWorker::ProgressEntry(void* self, int32_t percent) {
    return static_cast<RouteWorker*>(self)->OnProgress(percent);
}

// With a callback, ownership of the route passes to it.
void RouteWorker::Post(const RouteWorkerMessage& msg) {
    if (post_) {
        post_(msg);
    } else {
        FreeRoute(msg.route);
    }
}

// A setup failure does not end the thread; each request is then answered with a route carrying
// setupError.
void RouteWorker::ThreadProc() {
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

    auto hold = loop_.Take();
    for (;;) {
        loop_.Wait(hold, [&] {
            const int32_t s = loop_.state();
            return s == kRunRequested || s == kRunCancel || s == kRunQuit;
        });
        if (loop_.stopping()) break;
        // Request and addressee are taken under the lock, as a newer Request may overwrite the
        // fields once it is released.
        RouteRequestPtr request = std::move(request_);
        RouteWorkerMessage result;
        result.type = resultEventType_;
        result.windowId = resultWindowId_;

        if (loop_.state() == kRunCancel) {
            // Set idle before the lock is released, so that a request arriving during the post is
            // not overwritten.
            loop_.SetState(kRunIdle);
            posting_ = true;
            hold.unlock();
            RoutePtr cancelled(CreateCancelledRoute(request.release()));
            if (cancelled) cancelled->status = kRouteCancelled;
            result.route = cancelled.release();
            Post(result);
            hold.lock();
            posting_ = false;
            continue;
        }
        loop_.SetState(kRunRunning);
        // Copied so that progress of this run does not go to the window of a newer request.
        runningProgressWindow_ = progressWindowId_;
        hold.unlock();

        RoutePtr route;
        if (setupError != 0) {
            route.reset(CreateRoute(request.release()));
            if (route) route->status = setupError;
        } else {
            Route* out = nullptr;
            search->RunWithArenas(request.release(), &RouteWorker::ProgressEntry, this, &out);
            route.reset(out);
        }

        hold.lock();
        if (loop_.stopping()) break;  // the route is freed unposted
        const int32_t s = loop_.state();
        // This also marks a route that was finished before the cancel or the newer request was
        // noticed.
        if ((s == kRunRequested || s == kRunCancel) && route) route->status = kRouteCancelled;
        // A newer request (1) stays and runs next.
        if (s == kRunCancel || s == kRunRunning) loop_.SetState(kRunIdle);
        posting_ = true;
        hold.unlock();
        result.route = route.release();
        Post(result);
        hold.lock();
        posting_ = false;
    }
    hold.unlock();
    // The search was created on the session, so it goes first.
    search.reset();
    session.Close();
}

// Posts without holding the lock, then reads the state under it. A nonzero answer tells the search
// to stop; window 0 means no progress messages.
int RouteWorker::OnProgress(int32_t percent) {
    if (runningProgressWindow_ != 0) {
        RouteWorkerMessage msg;
        msg.type = kMsgRouteProgress;
        msg.windowId = runningProgressWindow_;
        msg.progress = percent;
        Post(msg);
    }
    auto hold = loop_.Take();
    const int32_t s = loop_.state();
    return s == kRunRequested || s == kRunCancel || s == kRunQuit ? kRouteCancelled : 0;
}

}  // namespace nav
