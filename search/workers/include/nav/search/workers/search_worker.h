// The search worker: one thread that runs a long search (a street list, a
// name, category or nearby list, or the address texts of result rows) off
// the user-interface thread and hands its results to a form's window as
// posted window messages only. It never touches the engine that owns it.
//
// Two protocols run on it:
// - List workers serve requests: PostListRequest stores the typed text and
//   wakes the thread, which searches a copy and posts one result message
//   unless a newer request or a cancel came meanwhile (then it posts
//   nothing and takes up the newer request).
// - Address workers walk an id list in pages of six rows: each page is
//   posted, then the thread holds until the page's receiver resumes it;
//   after the last page it posts a final message and ends by itself.
//
// What is searched is the owner's: the kind's routine (its readers, its
// search, its row texts) is given at Start as callables. The worker keeps
// the thread, the lock, the condition and the state word (on ServiceLoop)
// and the protocols around them.
//
// States, as IsBusy, State and the owner see them: 0 idle, 1 posted,
// 2 working, 3 cancel, 4 quit, 5 hold, 6 resume. A quit is final: once
// set, no hold, resume or request brings the thread back.
//
// Messages and their payloads: a result message carries its small fields in
// the parameter words and at most one pointer in `payload`, always to a
// WorkerParcel. Whoever ends up with the message frees the parcel: the
// receiver (TakeParcel, TakeAddressPage), the queue when it drops the
// message (the worker registers FreeWorkerParcel for its message types), or
// the worker when its post is refused or its result is stale.
//
// Threads: the constructor, Start, Stop, StopAddresses and the destructor
// on the owner's (user-interface) thread; PostListRequest, Cancel, IsBusy,
// Hold, Resume, Quit and State on any thread but the worker's own;
// StillWorking and the routines on the worker's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "nav/core/service_loop.h"
#include "nav/ui/wnd_msg.h"

namespace nav {
class MapDb;
}  // namespace nav

namespace nav::search {

// The kinds of worker.
enum class WorkerKind : uint8_t {
    kStreetList,
    kPoiNameList,
    kFeatureNameList,
    kCategoryList,
    kNearby,
    kPoiAddress,
    kCategoryAddress,
    kFeatureAddress,
};

// True for the three address kinds.
bool IsAddressKind(WorkerKind kind);

// The state word.
enum WorkerState : int32_t {
    kWorkerIdle = 0,
    kWorkerPosted = 1,
    kWorkerWorking = 2,
    kWorkerCancel = 3,
    kWorkerQuit = 4,
    kWorkerHold = 5,
    kWorkerResume = 6,
};

inline constexpr int32_t kRequestTextUnits = 256;
inline constexpr int32_t kAddressPageRows = 6;
inline constexpr int32_t kAddressRowUnits = 256;

// A list worker's request.
struct SearchRequest {
    // Rows wanted (70 for a full list, 2 for a short list), or a mode of
    // the caller's.
    int32_t rows = 0;
    // Units of `text` in use, 0 to kRequestTextUnits.
    int32_t textLength = 0;
    // The typed text, zero-filled before each copy; not terminated when
    // it fills all units.
    char16_t text[kRequestTextUnits] = {};
    // The window receiving the results (window id in the low 16 bits).
    uint32_t target = 0;
    uint32_t messageType = 0;

    std::u16string_view Text() const {
        return std::u16string_view(text, static_cast<size_t>(textLength));
    }
};

// The start parameters of the list kinds; each kind uses its own of them
// and leaves the rest at their empty values.
struct ListWorkerParams {
    MapDb* mapDb = nullptr;
    int32_t tileIndex = -1;
    uint8_t region = 255;  // POI names: the low 7 bits
    int32_t cityId = -1;
    int32_t categoryKey = -1;  // 0xFFFF where it is stored as 16 bits
    uint8_t setB = 0;
    uint8_t miles = 0;
    int32_t centreX = 0;
    int32_t centreY = 0;
    int16_t centreTileX = 0;  // the centre's level-0 tile
    int16_t centreTileY = 0;
    int32_t numbering[4] = {0, 0, 0, 0};  // the four category numbering values
};

// The start parameters of the address kinds.
struct AddressWorkerParams {
    uint16_t target = 0;
    uint32_t messageType = 0;
    MapDb* mapDb = nullptr;
    int32_t tileIndex = -1;
    uint8_t nameLanguage = 0;
    uint8_t nameCase = 0;
    // Set-B flag (feature addresses) or the category filter's kind byte
    // (category addresses).
    uint8_t setBOrFilterKind = 0;
    // The rows' ids in list order; the worker keeps its own copy.
    std::vector<int32_t> ids;
};

class SearchWorker;

// A list kind's search, run on the worker's thread.
struct ListRoutine {
    // Opens the thread's own readers, before the first request. Optional.
    std::function<void()> open;
    // One search on the request's copy. Calls worker.StillWorking()
    // between its steps and answers false as soon as that is false (or
    // when it has nothing to post). On true `result` is the message to
    // post: its type and window id are filled in from the request; a
    // non-zero payload must point to a WorkerParcel.
    std::function<bool(const SearchRequest& request, SearchWorker& worker, WndMsg* result)>
        search;
    // Closes the readers, after the last request. Optional.
    std::function<void()> close;
};

// An address kind's row texts, computed on the worker's thread.
struct AddressRoutine {
    std::function<void()> open;  // optional
    // Writes the address text of one id into `text` (kAddressRowUnits
    // units) and answers its length, at most 255; 0: no text for the row.
    std::function<int32_t(int32_t id, char16_t* text)> rowText;
    std::function<void()> close;  // optional
};

// The heap record behind a worker message's payload.
class WorkerParcel {
public:
    WorkerParcel();
    virtual ~WorkerParcel();
    WorkerParcel(const WorkerParcel&) = delete;
    WorkerParcel& operator=(const WorkerParcel&) = delete;

    // Parcels alive in the process (diagnostics and tests).
    static int64_t LiveCount();
};

// Deletes the parcel behind msg.payload: the queue's PayloadFreeFn for
// worker message types.
void FreeWorkerParcel(const WndMsg& msg);
// Registers FreeWorkerParcel for `type` with the window manager attached
// to the flat API (nothing without one). Every payload posted with that
// type must then be a WorkerParcel.
void RegisterWorkerMessage(uint32_t type);
// Takes the parcel out of a delivered message (payload cleared); null when
// there is none or it is not a T (a parcel of another class is freed).
template <typename T>
std::unique_ptr<T> TakeParcel(WndMsg* msg);

// The rows of one address page.
class AddressRows final : public WorkerParcel {
public:
    uint8_t lengths[kAddressPageRows] = {0, 0, 0, 0, 0, 0};
    char16_t texts[kAddressPageRows][kAddressRowUnits] = {};

    std::u16string_view Row(int32_t i) const {
        return std::u16string_view(texts[i], lengths[i]);
    }
};

// The address page message as the receiver reads it. On the queue:
// param1 the first row, param2 the row count (low byte) and more (second
// byte), payload the AddressRows (none in the final message).
struct AddressPage {
    // Index, in the caller's id list, of the page's first row.
    uint32_t firstRow = 0;
    // Rows in this page, 0 to 6.
    uint8_t rowCount = 0;
    // 1 while pages follow, 0 in the final message.
    uint8_t more = 0;
    // The rows' lengths and texts; null in the final message.
    std::unique_ptr<AddressRows> rows;
};

// Reads a delivered address page message and takes its rows (the receiver
// owns them from then on; the message's payload is cleared).
AddressPage TakeAddressPage(WndMsg* msg);
// The message of a page, as the worker posts it.
WndMsg MakeAddressPageMessage(uint16_t target, uint32_t type, uint32_t firstRow,
                              uint8_t rowCount, uint8_t more,
                              std::unique_ptr<AddressRows> rows);

class SearchWorker final {
public:
    explicit SearchWorker(WorkerKind kind);
    // Stops and joins a thread still running (as Stop or StopAddresses);
    // nothing for a stopped one.
    ~SearchWorker();
    SearchWorker(const SearchWorker&) = delete;
    SearchWorker& operator=(const SearchWorker&) = delete;

    WorkerKind kind() const { return kind_; }
    bool IsAddressWorker() const { return IsAddressKind(kind_); }

    // List kinds: stores the start parameters and starts the thread on the
    // list protocol around the routine. 0, or -1 when the thread could not
    // be started (or the kind is an address kind, or already started).
    int32_t StartList(const ListWorkerParams& params, ListRoutine routine);
    // Address kinds: stores the parameters (the ids copied), registers the
    // message type's parcels with the queue and starts the thread on the
    // address protocol around the routine. 0 or -1 as StartList.
    int32_t StartAddresses(AddressWorkerParams params, AddressRoutine routine);

    // Stores the request (the text zero-filled, then its first textLength
    // units, at most kRequestTextUnits: a longer text is cut), sets state 1
    // and wakes the thread. A request posted while the thread works
    // replaces the pending one; the running search stops at its next
    // check. Registers the message type's parcels with the queue. 0.
    int32_t PostListRequest(int32_t rows, int32_t textLength, const char16_t* text,
                            uint32_t target, uint32_t messageType);
    // From state 1 or 2 sets 3 and wakes the thread; otherwise nothing.
    // Always 1.
    int32_t Cancel();
    // True when the state is not 0 (also for an address worker that ended
    // by itself: its state is 4).
    bool IsBusy();
    // Sets 5 (unless quit) and wakes the thread. 0.
    int32_t Hold();
    // Sets 6 (unless quit) and wakes the thread. 0.
    int32_t Resume();
    // Sets 4 and wakes the thread. 0.
    int32_t Quit();
    // List workers: cancels when busy, sets 4, waits for the thread's end.
    // Nothing to wait for when it never ran or has been stopped.
    void Stop();
    // Address workers: cancels when busy, sets 4 unless already set, waits
    // for the thread's end and frees the id copy.
    void StopAddresses();

    // The state word, 0 to 6.
    int32_t State();
    // The request last stored (for the owner and tests; the thread works
    // on its own copy).
    SearchRequest PendingRequest();

    // ---- On the worker's thread ----------------------------------------
    // True while the current work is still wanted (state 2); the search
    // gives up at the first false.
    bool StillWorking();
    const ListWorkerParams& listParams() const { return listParams_; }
    const AddressWorkerParams& addressParams() const { return addressParams_; }

private:
    void RunList();
    void RunAddresses();
    // Posts with the lock held; a refused post's parcel is freed here.
    static void PostOrFree(const WndMsg& msg);
    static int32_t Outer(int32_t loopState);

    const WorkerKind kind_;
    ServiceLoop loop_;
    // Guarded by the loop's lock.
    SearchRequest request_;
    // Set before the thread starts; read-only while it runs.
    ListWorkerParams listParams_;
    AddressWorkerParams addressParams_;
    ListRoutine listRoutine_;
    AddressRoutine addressRoutine_;
    bool started_ = false;
};

// Whether any running list worker (street, name, category or nearby list)
// has a request in hand: posted, being searched or being cancelled. Address
// workers, which wait on purpose, do not count. Any thread: a script that
// waits for the lists' answers before it reads them.
bool AnyListWorkerBusy();

template <typename T>
std::unique_ptr<T> TakeParcel(WndMsg* msg) {
    if (msg == nullptr || msg->payload == 0) return nullptr;
    std::unique_ptr<WorkerParcel> parcel(msg->PayloadAs<WorkerParcel>());
    msg->payload = 0;
    T* typed = dynamic_cast<T*>(parcel.get());
    if (typed == nullptr) return nullptr;
    parcel.release();
    return std::unique_ptr<T>(typed);
}

}  // namespace nav::search
