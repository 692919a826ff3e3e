#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "nav/search/workers/search_worker.h"
#include "nav/ui/wnd_mgr.h"

namespace nav::search {

namespace {
namespace running_lists {

// The list workers whose threads run, for AnyListWorkerBusy. A worker
// leaves before its thread is stopped, under the lock, so a check never
// reads one that is going. Never destroyed: a worker of a static object may
// leave after the other statics are gone.
std::mutex& Lock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::vector<SearchWorker*>& Workers() {
    static auto* workers = new std::vector<SearchWorker*>;
    return *workers;
}
void Add(SearchWorker* w) {
    std::lock_guard hold(Lock());
    Workers().push_back(w);
}
void Remove(SearchWorker* w) {
    std::lock_guard hold(Lock());
    auto& all = Workers();
    all.erase(std::remove(all.begin(), all.end(), w), all.end());
}

}  // namespace running_lists
}  // namespace

bool AnyListWorkerBusy() {
    std::lock_guard hold(running_lists::Lock());
    for (SearchWorker* w : running_lists::Workers()) {
        if (w->IsBusy()) return true;
    }
    return false;
}

bool IsAddressKind(WorkerKind kind) {
    return kind == WorkerKind::kPoiAddress || kind == WorkerKind::kCategoryAddress ||
           kind == WorkerKind::kFeatureAddress;
}

SearchWorker::SearchWorker(WorkerKind kind) : kind_(kind) {}

SearchWorker::~SearchWorker() {
    running_lists::Remove(this);
    // A thread still running would go on with this object's members.
    if (IsAddressWorker()) {
        StopAddresses();
    } else {
        Stop();
    }
}

int32_t SearchWorker::Outer(int32_t loopState) {
    // The loop's own stop state is the worker's quit.
    return loopState == kRunQuit ? kWorkerQuit : loopState;
}

int32_t SearchWorker::StartList(const ListWorkerParams& params, ListRoutine routine) {
    if (IsAddressWorker() || started_ || !routine.search) return -1;
    listParams_ = params;
    listRoutine_ = std::move(routine);
    started_ = true;
    if (!loop_.Start([this] { RunList(); })) return -1;
    running_lists::Add(this);
    return 0;
}

int32_t SearchWorker::StartAddresses(AddressWorkerParams params, AddressRoutine routine) {
    if (!IsAddressWorker() || started_ || !routine.rowText) return -1;
    addressParams_ = std::move(params);
    addressRoutine_ = std::move(routine);
    // Before the first page can be posted: a page the queue drops is then
    // freed by it.
    RegisterWorkerMessage(addressParams_.messageType);
    started_ = true;
    return loop_.Start([this] { RunAddresses(); }) ? 0 : -1;
}

int32_t SearchWorker::PostListRequest(int32_t rows, int32_t textLength, const char16_t* text,
                                      uint32_t target, uint32_t messageType) {
    RegisterWorkerMessage(messageType);
    ServiceLoop::Hold hold = loop_.Take();
    request_.rows = rows;
    std::fill(std::begin(request_.text), std::end(request_.text), u'\0');
    // The record holds 256 units: a longer text is cut there.
    const int32_t units = (text != nullptr) ? std::clamp(textLength, 0, kRequestTextUnits) : 0;
    if (units > 0) std::memcpy(request_.text, text, static_cast<size_t>(units) * sizeof(char16_t));
    request_.textLength = units;
    request_.target = target;
    request_.messageType = messageType;
    loop_.SetState(kWorkerPosted);
    return 0;
}

int32_t SearchWorker::Cancel() {
    ServiceLoop::Hold hold = loop_.Take();
    const int32_t s = loop_.state();
    if (s == kWorkerPosted || s == kWorkerWorking) loop_.SetState(kWorkerCancel);
    return 1;
}

bool SearchWorker::IsBusy() { return loop_.ReadState() != kWorkerIdle; }

int32_t SearchWorker::Hold() {
    ServiceLoop::Hold hold = loop_.Take();
    loop_.SetState(kWorkerHold);
    return 0;
}

int32_t SearchWorker::Resume() {
    ServiceLoop::Hold hold = loop_.Take();
    loop_.SetState(kWorkerResume);
    return 0;
}

int32_t SearchWorker::Quit() {
    loop_.RequestStop();
    return 0;
}

void SearchWorker::Stop() {
    running_lists::Remove(this);
    if (IsBusy()) Cancel();
    loop_.Stop();
}

void SearchWorker::StopAddresses() {
    if (IsBusy()) Cancel();
    loop_.Stop();
    // The thread has ended: nothing reads the ids any more.
    std::vector<int32_t>().swap(addressParams_.ids);
}

int32_t SearchWorker::State() { return Outer(loop_.ReadState()); }

SearchRequest SearchWorker::PendingRequest() {
    ServiceLoop::Hold hold = loop_.Take();
    return request_;
}

bool SearchWorker::StillWorking() { return loop_.ReadState() == kWorkerWorking; }

void SearchWorker::PostOrFree(const WndMsg& msg) {
    // A refused post leaves the parcel with the poster.
    if (WmPostMessage(&msg) == 0 && msg.payload != 0) FreeWorkerParcel(msg);
}

void SearchWorker::RunList() {
    if (listRoutine_.open) listRoutine_.open();
    ServiceLoop::Hold hold = loop_.Take();
    while (!loop_.stopping()) {
        const int32_t s = loop_.state();
        if (s == kWorkerCancel || s == kWorkerWorking) {
            loop_.SetState(kWorkerIdle);
        } else if (s == kWorkerPosted) {
            const SearchRequest copy = request_;
            loop_.SetState(kWorkerWorking);
            hold.unlock();
            WndMsg result;
            const bool found = listRoutine_.search(copy, *this, &result);
            hold.lock();
            if (found) {
                result.type = copy.messageType;
                result.windowId = static_cast<uint16_t>(copy.target & 0xFFFF);
                if (loop_.state() == kWorkerWorking) {
                    // Posted under the lock: a request or cancel made from
                    // now on finds the result already on the queue.
                    PostOrFree(result);
                } else if (result.payload != 0) {
                    // Computed for a request that is no longer wanted.
                    FreeWorkerParcel(result);
                }
            }
            // The loop's first step turns a finished search back to idle.
        } else {
            loop_.Wait(hold, [&] { return loop_.state() != s; });
        }
    }
    hold.unlock();
    if (listRoutine_.close) listRoutine_.close();
}

void SearchWorker::RunAddresses() {
    if (addressRoutine_.open) addressRoutine_.open();
    const std::vector<int32_t>& ids = addressParams_.ids;
    const uint16_t target = addressParams_.target;
    const uint32_t type = addressParams_.messageType;
    size_t next = 0;  // the first id of the current page
    ServiceLoop::Hold hold = loop_.Take();
    while (!loop_.stopping()) {
        const int32_t s = loop_.state();
        if (s == kWorkerCancel || s == kWorkerWorking) {
            loop_.SetState(kWorkerIdle);
            continue;
        }
        if (s == kWorkerHold) {
            loop_.Wait(hold, [&] { return loop_.state() != kWorkerHold; });
            continue;
        }
        // Idle, posted or resume: compute the page from its first row.
        loop_.SetState(kWorkerWorking);
        hold.unlock();
        auto rows = std::make_unique<AddressRows>();
        int32_t count = 0;
        bool stopped = false;
        while (count < kAddressPageRows && next + count < ids.size()) {
            if (!StillWorking()) {
                stopped = true;
                break;
            }
            char16_t* text = rows->texts[count];
            const int32_t length =
                std::clamp(addressRoutine_.rowText(ids[next + count], text), 0, 255);
            rows->lengths[count] = static_cast<uint8_t>(length);
            ++count;
        }
        hold.lock();
        // A page interrupted between its rows is not posted and not
        // passed: it is computed again from its first row.
        if (stopped) continue;
        const auto first = static_cast<uint32_t>(next);
        if (count == kAddressPageRows) {
            // A full page is posted whatever came during its last row.
            PostOrFree(MakeAddressPageMessage(target, type, first, static_cast<uint8_t>(count), 1,
                                              std::move(rows)));
            next += static_cast<size_t>(count);
            // The page's receiver resumes the thread once it has the rows
            // (a quit stays).
            loop_.SetState(kWorkerHold);
        } else {
            if (loop_.state() != kWorkerWorking) continue;
            if (count > 0) {
                PostOrFree(MakeAddressPageMessage(target, type, first,
                                                  static_cast<uint8_t>(count), 1,
                                                  std::move(rows)));
                next += static_cast<size_t>(count);
            }
            // The list is done: the thread ends by itself.
            loop_.SetState(kRunQuit);
        }
    }
    PostOrFree(MakeAddressPageMessage(target, type, 0, 0, 0, nullptr));
    hold.unlock();
    if (addressRoutine_.close) addressRoutine_.close();
}

}  // namespace nav::search
