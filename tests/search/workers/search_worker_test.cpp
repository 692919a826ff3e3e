// The search worker on its real thread and the window manager's real
// queue, with scripted routines: the test steps the routine with latches
// and takes the worker's messages as the form's loop would.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nav/search/workers/search_worker.h"
#include "nav/test/wait.h"
#include "worker_fixture.h"

namespace nav::search {
namespace {

// Passed with each list request and expected back as the type of its answer; address workers get
// kAddressResult through their start parameters instead.
constexpr uint32_t kListResult = 280;
constexpr uint32_t kAddressResult = 281;

// A list result's payload: the text that was searched.
struct TextParcel final : WorkerParcel {
    explicit TextParcel(std::u16string t) : text(std::move(t)) {}
    std::u16string text;
};

// What a scripted routine saw, recorded on the worker's thread.
struct Log {
    // Guards the three vectors, which the worker's thread fills while the test may be reading. The
    // two atomics are read without it.
    std::mutex m;
    std::vector<std::u16string> searched;
    std::vector<int32_t> rows;
    std::vector<bool> stillWorking;
    std::atomic<bool> closed{false};
    // Stays 0 until a routine has run, so a test may use it only after a latch or a result proves
    // that one did.
    std::atomic<int> threadId{0};

    void Searched(std::u16string_view t) {
        std::lock_guard lk(m);
        searched.emplace_back(t);
    }
    void Row(int32_t id) {
        std::lock_guard lk(m);
        rows.push_back(id);
    }
    // Pass only a vector of this same Log, since the lock taken is this object's. The snapshot
    // lets a check compare and print without holding the mutex.
    template <typename T>
    std::vector<T> Copy(const std::vector<T>& v) {
        std::lock_guard lk(m);
        return v;
    }
};

// The address text of an id: "row <id>".
int32_t RowText(int32_t id, char16_t* text) {
    const std::string s = "row " + std::to_string(id);
    for (size_t n = 0; n < s.size(); ++n) text[n] = static_cast<char16_t>(s[n]);
    return static_cast<int32_t>(s.size());
}

class SearchWorkerTest : public workers_test::WorkerFixture {
protected:
    // The text is often a temporary that dies when the call returns, so the worker has to keep its
    // own copy. The 70 is the row count, which the scripted search hands back as param1.
    void Post(SearchWorker& w, const std::u16string& text) {
        w.PostListRequest(70, static_cast<int32_t>(text.size()), text.c_str(), window_,
                          kListResult);
    }
};

// A list search that finds the typed text itself; "slow" waits for the
// test in its middle and then still offers a result.
ListRoutine ScriptedList(Log* log, test::Latch* slowStarted, test::Latch* slowRelease) {
    ListRoutine r;
    r.search = [=](const SearchRequest& req, SearchWorker& w, WndMsg* result) {
        log->threadId = test::ThisThreadId();
        log->Searched(req.Text());
        if (req.Text() == u"slow") {
            slowStarted->CountDown();
            slowRelease->Wait();
            // Asked only after the release, so the answer reflects any newer request, cancel or
            // stop the test made meanwhile. The lock is not held during the wait, or Copy would
            // block the test.
            std::lock_guard lk(log->m);
            log->stillWorking.push_back(w.StillWorking());
        }
        // Offered even when the request is no longer wanted: the worker
        // must not post it.
        result->param1 = static_cast<uint32_t>(req.rows);
        // Stored as a pointer to the base type; the receiver names the concrete type again in
        // TakeParcel<TextParcel>.
        result->SetPayload(static_cast<WorkerParcel*>(new TextParcel(std::u16string(req.Text()))));
        return true;
    };
    r.close = [log] { log->closed = true; };
    return r;
}

TEST_F(SearchWorkerTest, TwoRequestsInQuickSuccessionPostOnlyTheSecond) {
    Log log;
    test::Latch started, release;
    SearchWorker worker(WorkerKind::kPoiNameList);
    ASSERT_EQ(worker.StartList(ListWorkerParams{}, ScriptedList(&log, &started, &release)), 0);

    Post(worker, u"slow");
    // Without this wait the second request could replace "slow" before the thread took it, and the
    // routine would never reach its latch.
    ASSERT_TRUE(started.Wait());
    Post(worker, u"second");
    release.CountDown();

    WndMsg m = Next();
    EXPECT_EQ(m.type, kListResult);
    EXPECT_EQ(m.windowId, window_);
    EXPECT_EQ(m.param1, 70u);
    std::unique_ptr<TextParcel> parcel = TakeParcel<TextParcel>(&m);
    ASSERT_NE(parcel, nullptr);
    EXPECT_EQ(parcel->text, u"second");
    // Frees the delivered parcel now, so that the count of live parcels further down can only show
    // a leaked stale one.
    parcel.reset();

    // Having the message does not prove that the worker is idle again. Waiting for that first
    // makes the empty queue below mean that no second result follows.
    ASSERT_TRUE(test::WaitUntil([&] { return !worker.IsBusy(); }));
    EXPECT_FALSE(mgr_.Queue().HasMessages());
    EXPECT_EQ(log.Copy(log.searched), (std::vector<std::u16string>{u"slow", u"second"}));
    // One entry, because only "slow" records it, and false, because "second" had already replaced
    // it.
    EXPECT_EQ(log.Copy(log.stillWorking), std::vector<bool>{false});
    // The stale result's parcel was freed by the worker.
    EXPECT_EQ(LiveParcels(), 0);
    worker.Stop();
    EXPECT_TRUE(log.closed);
}

// Posting before StartList makes the order certain: no thread can take "first" before "second"
// overwrites the single pending request.
TEST_F(SearchWorkerTest, RequestsPostedBeforeTheThreadTakesThemLeaveOnlyTheLast) {
    Log log;
    test::Latch unused1, unused2;
    SearchWorker worker(WorkerKind::kCategoryList);
    Post(worker, u"first");
    Post(worker, u"second");
    ASSERT_EQ(worker.StartList(ListWorkerParams{}, ScriptedList(&log, &unused1, &unused2)), 0);

    WndMsg m = Next();
    EXPECT_EQ(TakeParcel<TextParcel>(&m)->text, u"second");
    ASSERT_TRUE(test::WaitUntil([&] { return !worker.IsBusy(); }));
    EXPECT_EQ(log.Copy(log.searched), std::vector<std::u16string>{u"second"});
    EXPECT_FALSE(mgr_.Queue().HasMessages());
}

TEST_F(SearchWorkerTest, CancelOnAnIdleWorkerChangesNothingAndAnswersOne) {
    Log log;
    test::Latch unused1, unused2;
    // This worker has no thread at all, so Cancel must answer at once without waiting for one.
    SearchWorker never(WorkerKind::kNearby);
    EXPECT_EQ(never.Cancel(), 1);
    EXPECT_EQ(never.State(), kWorkerIdle);

    SearchWorker worker(WorkerKind::kNearby);
    ASSERT_EQ(worker.StartList(ListWorkerParams{}, ScriptedList(&log, &unused1, &unused2)), 0);
    EXPECT_EQ(worker.Cancel(), 1);
    EXPECT_EQ(worker.State(), kWorkerIdle);
    EXPECT_FALSE(worker.IsBusy());

    // The worker still serves the next request.
    Post(worker, u"after");
    WndMsg m = Next();
    EXPECT_EQ(TakeParcel<TextParcel>(&m)->text, u"after");
    EXPECT_EQ(log.Copy(log.searched), std::vector<std::u16string>{u"after"});
}

TEST_F(SearchWorkerTest, CancelDropsTheRunningSearchAndItsResult) {
    Log log;
    test::Latch started, release;
    SearchWorker worker(WorkerKind::kFeatureNameList);
    ASSERT_EQ(worker.StartList(ListWorkerParams{}, ScriptedList(&log, &started, &release)), 0);
    Post(worker, u"slow");
    ASSERT_TRUE(started.Wait());
    // Cancel does not wait for the routine, which is still blocked on its latch here. The state
    // stays kWorkerCancel until the search returns, and only then does the worker stop being busy.
    EXPECT_EQ(worker.Cancel(), 1);
    EXPECT_EQ(worker.State(), kWorkerCancel);
    release.CountDown();
    ASSERT_TRUE(test::WaitUntil([&] { return !worker.IsBusy(); }));
    EXPECT_FALSE(mgr_.Queue().HasMessages());
    EXPECT_EQ(LiveParcels(), 0);
}

// The thread is started late on purpose: until then the request stays pending and can be
// inspected. Of the 300 units posted, the first 256 are kept.
TEST_F(SearchWorkerTest, LongTypedTextsAreCutAt256Units) {
    Log log;
    test::Latch unused1, unused2;
    SearchWorker worker(WorkerKind::kPoiNameList);
    const std::u16string longText(300, u'x');
    Post(worker, longText);
    const SearchRequest pending = worker.PendingRequest();
    EXPECT_EQ(pending.textLength, kRequestTextUnits);
    EXPECT_EQ(pending.Text(), longText.substr(0, kRequestTextUnits));

    // A shorter text after it leaves no trace of the longer one.
    Post(worker, u"ab");
    const SearchRequest shorter = worker.PendingRequest();
    EXPECT_EQ(shorter.textLength, 2);
    // The first unit past the new text and the last unit of the buffer must both be zero, where
    // the longer text had left an x.
    EXPECT_EQ(shorter.text[2], u'\0');
    EXPECT_EQ(shorter.text[kRequestTextUnits - 1], u'\0');

    ASSERT_EQ(worker.StartList(ListWorkerParams{}, ScriptedList(&log, &unused1, &unused2)), 0);
    WndMsg m = Next();
    EXPECT_EQ(TakeParcel<TextParcel>(&m)->text, u"ab");
}

// ---- Address workers ------------------------------------------------------

AddressRoutine ScriptedRows(Log* log) {
    AddressRoutine r;
    r.rowText = [log](int32_t id, char16_t* text) {
        log->threadId = test::ThisThreadId();
        log->Row(id);
        return RowText(id, text);
    };
    r.close = [log] { log->closed = true; };
    return r;
}

// Ids count up from 100, so the id at index n is 100 + n and a row's text reveals its place in the
// list. A count of 7 gives 100 to 106.
AddressWorkerParams Ids(uint16_t target, int32_t count) {
    AddressWorkerParams p;
    p.target = target;
    p.messageType = kAddressResult;
    for (int32_t n = 0; n < count; ++n) p.ids.push_back(100 + n);
    return p;
}

struct PageSeen {
    uint32_t first;
    int rows;
    int more;
    bool operator==(const PageSeen&) const = default;
};

struct PagingCase {
    int32_t ids;
    std::vector<PageSeen> pages;  // the final message last
};

TEST_F(SearchWorkerTest, AddressPagesOfSixUntilTheFinalMessage) {
    // Each entry is first row, row count and more. Seven ids give rows 0 to 5, then row 6 alone,
    // then the final message, whose fields are all zero. Exactly six ids still need that separate
    // final message, and no ids give nothing else.
    const PagingCase cases[] = {
        {0, {{0, 0, 0}}},
        {1, {{0, 1, 1}, {0, 0, 0}}},
        {6, {{0, 6, 1}, {0, 0, 0}}},
        {7, {{0, 6, 1}, {6, 1, 1}, {0, 0, 0}}},
        {13, {{0, 6, 1}, {6, 6, 1}, {12, 1, 1}, {0, 0, 0}}},
    };
    for (const PagingCase& c : cases) {
        SCOPED_TRACE(c.ids);
        Log log;
        SearchWorker worker(WorkerKind::kPoiAddress);
        ASSERT_EQ(worker.StartAddresses(Ids(window_, c.ids), ScriptedRows(&log)), 0);
        std::vector<PageSeen> seen;
        for (;;) {
            WndMsg m = Next();
            ASSERT_EQ(m.type, kAddressResult);
            AddressPage page = TakeAddressPage(&m);
            seen.push_back({page.firstRow, page.rowCount, page.more});
            if (page.more == 0) {
                EXPECT_EQ(page.rows, nullptr);
                break;
            }
            ASSERT_NE(page.rows, nullptr);
            for (int r = 0; r < page.rowCount; ++r) {
                char16_t want[kAddressRowUnits];
                // Rows count from the start of the page, so row 0 of the page starting at 12 must
                // be id 112.
                const int32_t len = RowText(100 + static_cast<int32_t>(page.firstRow) + r, want);
                EXPECT_EQ(page.rows->Row(r), std::u16string_view(want, len));
            }
            // The state is checked right after the message is taken, so the worker must enter the
            // hold no later than it posts the page. A shorter page is the last one and needs no
            // resume.
            if (page.rowCount == kAddressPageRows) {
                // A full page holds until its receiver resumes the thread.
                EXPECT_EQ(worker.State(), kWorkerHold);
                worker.Resume();
            }
        }
        EXPECT_EQ(seen, c.pages);
        // Ended by itself: it still answers busy.
        ASSERT_TRUE(test::WaitUntil([&] { return log.closed.load(); }));
        EXPECT_EQ(worker.State(), kWorkerQuit);
        EXPECT_TRUE(worker.IsBusy());
        // A resume after the end is refused with 0 and must not bring the worker out of
        // kWorkerQuit.
        EXPECT_EQ(worker.Resume(), 0);
        EXPECT_EQ(worker.State(), kWorkerQuit);
        worker.StopAddresses();
        EXPECT_FALSE(mgr_.Queue().HasMessages());
        EXPECT_EQ(LiveParcels(), 0);
    }
}

TEST_F(SearchWorkerTest, HoldInMidPageComputesThatPageAgainFromItsFirstRow) {
    Log log;
    test::Latch inThirdRow, release;
    std::atomic<bool> first{true};
    AddressRoutine r = ScriptedRows(&log);
    r.rowText = [&](int32_t id, char16_t* text) {
        log.threadId = test::ThisThreadId();
        log.Row(id);
        // The exchange runs only for id 102 and is true once, so the first pass stops in its third
        // row and the repeated pass runs through.
        if (id == 102 && first.exchange(false)) {
            inThirdRow.CountDown();
            release.Wait();
        }
        return RowText(id, text);
    };
    SearchWorker worker(WorkerKind::kFeatureAddress);
    ASSERT_EQ(worker.StartAddresses(Ids(window_, 8), std::move(r)), 0);
    ASSERT_TRUE(inThirdRow.Wait());
    worker.Hold();
    release.CountDown();
    // The thread gives the page up and waits for the resume.
    ASSERT_TRUE(test::WaitUntilBlocked(log.threadId));
    // The three rows already computed must not go out as a short page, hence the empty queue.
    EXPECT_EQ(worker.State(), kWorkerHold);
    EXPECT_FALSE(mgr_.Queue().HasMessages());

    worker.Resume();
    WndMsg m = Next();
    AddressPage page = TakeAddressPage(&m);
    EXPECT_EQ(page.firstRow, 0u);
    EXPECT_EQ(page.rowCount, 6);
    ASSERT_NE(page.rows, nullptr);
    EXPECT_EQ(page.rows->Row(0), u"row 100");
    EXPECT_EQ(page.rows->Row(5), u"row 105");
    // The first three entries are the abandoned pass, the next six the repeated one. Ids 106 and
    // 107 are missing because the full page puts the thread on hold again.
    EXPECT_EQ(log.Copy(log.rows),
              (std::vector<int32_t>{100, 101, 102, 100, 101, 102, 103, 104, 105}));
    worker.Quit();
    worker.StopAddresses();
}

// A script waits for the lists through AnyListWorkerBusy: busy from the
// request to its answer, and a stopped worker never counts again.
TEST_F(SearchWorkerTest, AnyListWorkerBusyFromRequestToAnswer) {
    Log log;
    test::Latch started, release;
    // The function takes no worker, so this also requires that no earlier test left a list worker
    // busy.
    EXPECT_FALSE(AnyListWorkerBusy());
    SearchWorker worker(WorkerKind::kStreetList);
    ASSERT_EQ(worker.StartList(ListWorkerParams{}, ScriptedList(&log, &started, &release)), 0);
    // A started thread without a request does not count as busy.
    EXPECT_FALSE(AnyListWorkerBusy());
    Post(worker, u"slow");
    EXPECT_TRUE(AnyListWorkerBusy());
    ASSERT_TRUE(started.Wait());
    EXPECT_TRUE(AnyListWorkerBusy());
    release.CountDown();
    WndMsg m = Next();
    std::unique_ptr<TextParcel> parcel = TakeParcel<TextParcel>(&m);
    ASSERT_TRUE(test::WaitUntil([] { return !AnyListWorkerBusy(); }));
    worker.Stop();
    EXPECT_FALSE(AnyListWorkerBusy());
}

TEST_F(SearchWorkerTest, StopJoinsTheListThread) {
    Log log;
    test::Latch started, release;
    SearchWorker worker(WorkerKind::kStreetList);
    ASSERT_EQ(worker.StartList(ListWorkerParams{}, ScriptedList(&log, &started, &release)), 0);
    Post(worker, u"slow");
    ASSERT_TRUE(started.Wait());

    std::atomic<bool> stopped{false};
    // Stop blocks until the routine returns, and the routine waits for this test's latch. Called
    // on the test's own thread it would never come back.
    std::thread owner([&] {
        worker.Stop();
        stopped = true;
    });
    // Stop waits for the search in progress, which sees the quit.
    ASSERT_TRUE(test::WaitUntil([&] { return worker.State() == kWorkerQuit; }));
    // Certain rather than a matter of timing, since the search cannot end before the release
    // below.
    EXPECT_FALSE(stopped);
    release.CountDown();
    owner.join();
    EXPECT_TRUE(log.closed);  // the thread's last act, done before Stop returned
    EXPECT_TRUE(test::WaitUntilEnded(log.threadId));
    EXPECT_EQ(log.Copy(log.stillWorking), std::vector<bool>{false});
    EXPECT_FALSE(mgr_.Queue().HasMessages());
    EXPECT_EQ(LiveParcels(), 0);
}

// Nine ids leave three rows unsent after the first page. Stopping must wake the held thread and
// end it without sending them.
TEST_F(SearchWorkerTest, StopAddressesJoinsAHoldingThreadAndFreesTheIds) {
    Log log;
    SearchWorker worker(WorkerKind::kCategoryAddress);
    ASSERT_EQ(worker.StartAddresses(Ids(window_, 9), ScriptedRows(&log)), 0);
    WndMsg m = Next();
    EXPECT_EQ(TakeAddressPage(&m).rowCount, 6);
    EXPECT_EQ(worker.State(), kWorkerHold);

    worker.StopAddresses();
    EXPECT_TRUE(log.closed);
    EXPECT_TRUE(worker.addressParams().ids.empty());
    // The thread's last word is the final message.
    WndMsg last = Next();
    AddressPage final = TakeAddressPage(&last);
    EXPECT_EQ(final.rowCount, 0);
    EXPECT_EQ(final.more, 0);
    // Stopping again, or deleting, waits for nothing.
    worker.StopAddresses();
}

TEST_F(SearchWorkerTest, DeletingARunningWorkerJoinsItsThread) {
    // Declared outside the block because the close routine writes to it while the worker is being
    // destroyed.
    Log log;
    {
        SearchWorker worker(WorkerKind::kPoiAddress);
        ASSERT_EQ(worker.StartAddresses(Ids(window_, 7), ScriptedRows(&log)), 0);
        // Seven ids fill one page, so the thread is on hold when the destructor runs and has to be
        // woken to end.
        ASSERT_TRUE(test::WaitUntil([&] { return worker.State() == kWorkerHold; }));
    }
    EXPECT_TRUE(log.closed);
}

// A page the form never receives is freed by the queue: the window was
// destroyed with the page still queued, or was gone when it was taken.
TEST_F(SearchWorkerTest, APageThatIsNeverDeliveredIsFreed) {
    for (const bool destroyWhileQueued : {true, false}) {
        SCOPED_TRACE(destroyWhileQueued);
        Log log;
        const uint16_t page = Shown(kRootWindowId, 0, 0, 50, 50);
        SearchWorker worker(WorkerKind::kPoiAddress);
        const uint16_t target = destroyWhileQueued ? page : uint16_t{4000};
        ASSERT_EQ(worker.StartAddresses(Ids(target, 7), ScriptedRows(&log)), 0);
        ASSERT_TRUE(test::WaitUntil([&] { return worker.State() == kWorkerHold; }));
        // Just the one full page: the hold keeps the thread from making the next.
        EXPECT_EQ(LiveParcels(), 1);
        if (destroyWhileQueued) {
            mgr_.DestroyWindow(page);
        } else {
            WndMsg m;
            EXPECT_EQ(mgr_.GetMessage(&m), -1);
            EXPECT_EQ(m.payload, 0);
            mgr_.DestroyWindow(page);
        }
        EXPECT_EQ(LiveParcels(), 0);
        worker.Quit();
        // Joining before the drain matters, as the ending thread may still post its final message;
        // afterwards nothing new can arrive.
        worker.StopAddresses();
        Drain();
        EXPECT_EQ(LiveParcels(), 0);
    }
}

TEST_F(SearchWorkerTest, AListResultForAGoneWindowIsFreed) {
    Log log;
    test::Latch unused1, unused2;
    SearchWorker worker(WorkerKind::kPoiNameList);
    ASSERT_EQ(worker.StartList(ListWorkerParams{}, ScriptedList(&log, &unused1, &unused2)), 0);
    const std::u16string text = u"gone";
    // Called directly because Post always targets the fixture's window. The 4 is the length of
    // "gone", and 4000 is the missing window.
    worker.PostListRequest(70, 4, text.c_str(), 4000, kListResult);
    ASSERT_TRUE(test::WaitUntil([&] { return !worker.IsBusy(); }));
    WndMsg m;
    EXPECT_EQ(mgr_.GetMessage(&m), -1);
    EXPECT_EQ(LiveParcels(), 0);
}

}  // namespace
}  // namespace nav::search
