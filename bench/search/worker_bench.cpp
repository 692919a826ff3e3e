// The search worker's own cost, with a routine that finds at once: a
// request posted until its result message is taken from the window
// manager's queue, and a cancel of a running search until the worker is
// idle again. What the kinds' searches cost comes on top.
//
// Targets (Release): each under 1 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "nav/search/workers/search_worker.h"
#include "nav/ui/surface.h"
#include "nav/ui/wnd_mgr.h"

namespace {

using nav::search::ListRoutine;
using nav::search::ListWorkerParams;
using nav::search::SearchRequest;
using nav::search::SearchWorker;
using nav::search::WorkerKind;
using nav::search::WorkerParcel;

constexpr uint32_t kListResult = 280;

struct ResultParcel final : WorkerParcel {
    int32_t rows = 0;
};

// A window manager over a small screen, attached to the flat API, with one
// shown window.
class Screen {
public:
    Screen() : pixels_(32 * 32, 0) {
        surface_.Attach(nullptr, pixels_.data(), 32, 32, 64, 0, 0);
        mgr_.Init([](bool, int32_t, int32_t) {}, &surface_);
        nav::WmAttach(&mgr_);
        window_ = mgr_.CreateWindow(nav::kRootWindowId, 0, 0, 32, 32, true);
        mgr_.ShowWindow(window_);
        while (mgr_.Queue().HasMessages()) {
            nav::WndMsg m;
            mgr_.Queue().Take(&m);
        }
    }
    ~Screen() { nav::WmDetach(); }

    nav::WndMgr& mgr() { return mgr_; }
    uint16_t window() const { return window_; }

private:
    std::vector<uint16_t> pixels_;
    nav::Surface surface_;
    nav::WndMgr mgr_;
    uint16_t window_ = 0;
};

void BM_WorkerRoundTrip(benchmark::State& state) {
    Screen screen;
    SearchWorker worker(WorkerKind::kPoiNameList);
    ListRoutine routine;
    routine.search = [](const SearchRequest& req, SearchWorker&, nav::WndMsg* result) {
        auto* parcel = new ResultParcel();
        parcel->rows = req.rows;
        result->SetPayload(static_cast<WorkerParcel*>(parcel));
        return true;
    };
    worker.StartList(ListWorkerParams{}, routine);
    const char16_t text[] = u"vadu";
    for (auto _ : state) {
        worker.PostListRequest(70, 4, text, screen.window(), kListResult);
        nav::WndMsg m;
        // Take waits for the post.
        while (screen.mgr().GetMessage(&m) != static_cast<int>(kListResult)) {
        }
        benchmark::DoNotOptimize(nav::search::TakeParcel<ResultParcel>(&m));
    }
    worker.Stop();
}
BENCHMARK(BM_WorkerRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_WorkerCancel(benchmark::State& state) {
    Screen screen;
    SearchWorker worker(WorkerKind::kCategoryList);
    ListRoutine routine;
    // Searches until it is no longer wanted, checking between its steps.
    routine.search = [](const SearchRequest&, SearchWorker& w, nav::WndMsg*) {
        while (w.StillWorking()) std::this_thread::yield();
        return false;
    };
    worker.StartList(ListWorkerParams{}, routine);
    const char16_t text[] = u"fuel";
    for (auto _ : state) {
        worker.PostListRequest(70, 4, text, screen.window(), kListResult);
        while (worker.State() != nav::search::kWorkerWorking) std::this_thread::yield();
        const auto start = std::chrono::steady_clock::now();
        worker.Cancel();
        while (worker.IsBusy()) std::this_thread::yield();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    worker.Stop();
}
BENCHMARK(BM_WorkerCancel)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
