// The point-name rows shared by the engine and the list threads (adding
// rows by mode, the attribute filter, the POI runs) and the three name
// list threads on their real threads with their own readers and the
// window manager's real queue. Latches hold a search at a cancel check
// where a test needs it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nav/search/workers/list_workers.h"
#include "nav/search/workers/poi_rows.h"
#include "nav/test/guide_card.h"
#include "nav/test/poi_name_card.h"
#include "nav/test/wait.h"
#include "worker_fixture.h"

namespace nav::search::name_list_threads_test {
namespace {

// Requests carry this message type, and PagesWhenIdle expects it back on each page message it
// takes from the queue.
constexpr uint32_t kPageType = 280;
using Ids = std::vector<int32_t>;

// Reads only the first count rows: the vectors are sized to the capacity, so the rows after count
// are unused defaults. The count must not exceed the vector's size.
Ids RowIds(const std::vector<NameRow>& rows, int count) {
    Ids out;
    for (int i = 0; i < count; ++i) out.push_back(rows[static_cast<size_t>(i)].id);
    return out;
}

// The end is left out: Range(0, 70) is 0 to 69, and first >= end gives an empty list.
Ids Range(int32_t first, int32_t end) {
    Ids v;
    for (int32_t k = first; k < end; ++k) v.push_back(k);
    return v;
}

// Calls the row functions directly, without a thread. The helpers share one pattern: a vector of
// capacity rows is filled over several calls, each taking the count so far and returning the new
// one, and the ids of the filled part are compared.
class PoiNameRowsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(card_.Open(), 0); }

    // The result holds pointers into card_ and setB_, so it is good only while the fixture lives.
    // With setB the bit set is filled with every entry of region 0 before it is attached.
    AreaMatch Match(bool setB = false) {
        AreaMatch m;
        m.index = &card_.names;
        m.features = &card_.table;
        m.categories = &card_.categories;
        m.region = 0;
        if (setB) {
            uint32_t first = 0, count = 0;
            card_.names.GetRegionRange(0, &first, &count);
            // The range is given by its last entry, not its end, hence the - 1. The region must
            // have an entry, because the arithmetic is unsigned.
            EXPECT_TRUE(setB_.SetRange(first, first + count - 1));
            m.setB = &setB_;
        }
        return m;
    }

    // The matches of the areas in order, capacity rows at most.
    Ids Matched(const AreaMatch& m, const Ids& areas, std::u16string_view typed, int capacity) {
        std::vector<NameRow> rows(static_cast<size_t>(capacity));
        int count = 0;
        for (size_t k = 0; k < areas.size(); ++k) {
            // The flag marks the first area, which an empty list would not tell: for areas {0, 1}
            // and "Berg" the second call still comes with count 0, but with the flag false.
            count = MatchNamesInArea(m, areas[k], SearchLetters(typed), k == 0, capacity, count, rows.data());
        }
        return RowIds(rows, count);
    }
    // As Matched, but without a typed text: the areas' first rows, merged over the calls through
    // the running count.
    Ids First(const AreaMatch& m, const Ids& areas, int capacity) {
        std::vector<NameRow> rows(static_cast<size_t>(capacity));
        int count = 0;
        for (size_t k = 0; k < areas.size(); ++k) {
            count = ListFirstInArea(m, areas[k], k == 0, capacity, count, rows.data());
        }
        return RowIds(rows, count);
    }
    // Two separate limits apply: perRun bounds what one run of names may give, capacity bounds the
    // list. The callback returns nothing, so a full list cannot end the matching through it; later
    // positions are sorted in or dropped by AddPoiNameRow.
    Ids Pois(std::u16string_view typed, int perRun, int capacity) {
        std::vector<NameRow> rows(static_cast<size_t>(capacity));
        int count = 0;
        EXPECT_TRUE(MatchPoiNames(card_.poiDetails, card_.poiFile, typed, perRun, [&](int32_t position, int32_t record) {
            count = AddPoiNameRow(capacity, count, rows.data(), position, record);
        }));
        return RowIds(rows, count);
    }

    test::PoiNameCard card_;
    // A member and not a local of Match, since the AreaMatch returned there keeps a pointer to it.
    BitSet setB_;
};

TEST_F(PoiNameRowsTest, LaterAreasAddTheirMatchesWhenTheFirstHasNone) {
    // Area row 0 (Houston) has no "Berg"; row 1 (Paris) has Bergsee 1,
    // Berghof 2, Bergblick 5 and the long name 7 (Bergwald 3 is class 3).
    const AreaMatch m = Match();
    struct Case {
        Ids areas;
        const char16_t* typed;
        int capacity;
        Ids want;
    };
    const Case cases[] = {
        {{0, 1}, u"Berg", 70, {1, 2, 5, 7}},
        {{0, 1}, u"Berg", 2, {1, 2}},
        {{1, 0}, u"Berg", 70, {1, 2, 5, 7}},
        // A second area's matches merge by id into the first's (the long
        // name has the word "Alm").
        {{0, 1}, u"A", 70, {0, 6, 7}},
        {{1, 0}, u"A", 70, {0, 6, 7}},
        // The same area twice lists each entry once.
        {{1, 1}, u"Berg", 70, {1, 2, 5, 7}},
    };
    for (const Case& c : cases) {
        // The trace reads two areas, so a case with fewer would index past its list.
        SCOPED_TRACE(testing::Message() << "areas " << c.areas[0] << "," << c.areas[1] << " capacity " << c.capacity);
        EXPECT_EQ(Matched(m, c.areas, c.typed, c.capacity), c.want);
    }
    // Area 0 gives id 0 and area 1 gives 1, 2, 4, 5, 6 and 7; id 3 is class 3 and left out.
    EXPECT_EQ(First(m, {0, 1}, 70), (Ids{0, 1, 2, 4, 5, 6, 7}));
    // Area 0 takes one of the two rows, so only the smallest id of area 1 still fits.
    EXPECT_EQ(First(m, {0, 1}, 2), (Ids{0, 1}));
}

// Area -1 does not narrow to one area: "Berg" finds the same 1, 2, 5 and 7 that the test above
// finds in area 1, and set B adds 3.
TEST_F(PoiNameRowsTest, SetASkipsClassThreeAndSetBListsIt) {
    EXPECT_EQ(Matched(Match(false), {-1}, u"Bergw", 70), Ids{});
    // The braces make a list holding the id 3, not a list of three zeros.
    EXPECT_EQ(Matched(Match(true), {-1}, u"Bergw", 70), Ids{3});
    EXPECT_EQ(Matched(Match(true), {-1}, u"Berg", 70), (Ids{1, 2, 3, 5, 7}));
    // The first rows leave class 3 out in either set.
    EXPECT_EQ(First(Match(true), {1}, 70), (Ids{1, 2, 4, 5, 6, 7}));
}

// Feeds the same positions to the row list and to the plain id list, which must agree. For
// capacity 3 and 5, 1, 9, 3 the lists go {5}, {1, 5}, {1, 5, 9}, {1, 3, 5}: the 9 drops when 3
// comes in.
TEST(PoiNameRows, PoiRowsKeepTheSmallestPositionsOnce) {
    struct Case {
        int capacity;
        Ids added;
        Ids want;
    };
    const Case cases[] = {
        {3, {5, 1, 9, 3}, {1, 3, 5}},
        {3, {5, 5, 1}, {1, 5}},  // a position under two keys: once
        {2, {9, 8, 7, 1}, {1, 7}},
        {2, {1, 2, 3}, {1, 2}},  // greater than every row of a full list
        {0, {1}, {}},
    };
    for (const Case& c : cases) {
        // At least one row even for capacity 0, so that data() points at real storage and a wrong
        // write would show in the count.
        std::vector<NameRow> rows(static_cast<size_t>(std::max(c.capacity, 1)));
        std::vector<int32_t> ids(rows.size(), -1);
        int count = 0, idCount = 0;
        for (int32_t p : c.added) {
            // The record is the position plus 100, so the check of item below shows that a row's
            // record moves with its position when rows shift.
            count = AddPoiNameRow(c.capacity, count, rows.data(), p, p + 100);
            idCount = AddPoiId(c.capacity, idCount, ids.data(), p);
        }
        EXPECT_EQ(RowIds(rows, count), c.want);
        EXPECT_EQ(Ids(ids.begin(), ids.begin() + idCount), c.want);
        for (int i = 0; i < count; ++i) EXPECT_EQ(rows[static_cast<size_t>(i)].item, rows[static_cast<size_t>(i)].id + 100);
    }
}

TEST_F(PoiNameRowsTest, PoiRunsAreSkippedWholeAndLimited) {
    // Run 1 (0..79 "Berg NN") gives at most perRun; run 2 starts with
    // "Xenia" and is skipped whole ("Bad Quelle", "Bach" too); run 3
    // "Alte Bruecke" matches at its second word.
    EXPECT_EQ(Pois(u"B", 70, 70), Range(0, 70));
    // One row more than run 1 may give, so 83 from run 3 fits as well. With 70 rows, as above, the
    // list is already full and 83 is greater than all of it.
    EXPECT_EQ(Pois(u"B", 70, 71), [] {
        Ids v = Range(0, 70);
        v.push_back(83);
        return v;
    }());
    // The limit starts anew with each run: two rows from run 1, then 83 from run 3, with most of
    // the 70 rows left free.
    EXPECT_EQ(Pois(u"B", 2, 70), (Ids{0, 1, 83}));
    EXPECT_EQ(Pois(u"Br", 70, 70), (Ids{83}));
    // The limit counts matches and not names looked at: the ten hits lie at positions 70 to 79,
    // behind 70 names that do not match.
    EXPECT_EQ(Pois(u"Berg 7", 70, 70), Range(70, 80));
    EXPECT_EQ(Pois(u"Berg 0", 70, 70), Range(0, 10));
    EXPECT_EQ(Pois(u"Q", 70, 70), Ids{});
    // A capacity below the matches keeps the smallest positions.
    EXPECT_EQ(Pois(u"B", 70, 3), (Ids{0, 1, 2}));
}

TEST(PoiNameRows, AttributeFilterByKind) {
    test::GuideCard card;
    ASSERT_EQ(card.Open(), 0);
    struct Case {
        int table;
        AttributeFilter filter;
        std::vector<bool> pass;  // features 0 to 4
    };
    const Case cases[] = {
        // Zero masks: every readable record; feature 5 is out of range.
        {2, {2, {0, 0, 0}}, {true, true, true, true, true}},
        {2, {2, {1, 1, 0x10}}, {true, false, true, false, false}},
        {2, {2, {3, 0, 0}}, {true, true, false, false, false}},
        {3, {3, {1, 3, 0}}, {false, false, false, true, false}},
        {5, {5, {5, 0, 0}}, {true, false, true, false, false}},
        {6, {6, {0x102, 0, 0}}, {true, true, false, false, false}},  // the low byte only
        {7, {7, {4, 0, 0}}, {true, false, true, false, false}},
        // Another table's type never passes a guide filter.
        {3, {2, {0, 0, 0}}, {false, false, false, false, false}},
        {7, {6, {0, 0, 0}}, {false, false, false, false, false}},
        // Kind 0 (no guide) passes all.
        {3, {0, {0xFF, 0xFF, 0xFF}}, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        FeatureTable& table = card.Readers(c.table).table;
        for (uint32_t f = 0; f < 5; ++f) {
            EXPECT_EQ(PassesAttributeFilter(table, c.filter, f), c.pass[f])
                << "table " << c.table << " kind " << int{c.filter.kind} << " feature " << f;
        }
        // Feature 5 has no record to test, so the guide kinds turn it down, while kind 0 asks for
        // no record and lets it through.
        EXPECT_EQ(PassesAttributeFilter(table, c.filter, 5), c.filter.kind == 0) << "out of range";
    }
}

// ---- The list threads ----

class NameListThreadsTest : public workers_test::WorkerFixture {
protected:
    void SetUp() override {
        WorkerFixture::SetUp();
        ASSERT_EQ(card_.Open(), 0);
    }
    void TearDown() override {
        // The worker stops before the base fixture is torn down, because its pages go to that
        // fixture's window and queue. After a test that stopped its last worker itself, this is a
        // second Stop on the same worker.
        if (worker_) worker_->Stop();
        worker_.reset();
        WorkerFixture::TearDown();
    }

    // The common start values; tests change single fields on the returned copy. The map pointer
    // refers to card_, which therefore has to outlive the worker's thread.
    ListWorkerParams Params(int32_t category = -1) {
        ListWorkerParams p;
        p.mapDb = &card_.db();
        p.region = 0;
        p.cityId = -1;
        p.categoryKey = category;
        p.numbering[0] = 1001;
        p.numbering[1] = 10001;
        p.numbering[3] = 201;
        return p;
    }

    void Post(const std::u16string& text) {
        // The length is in UTF-16 units, not bytes. Callers pass temporaries such as u"B", whose
        // text is gone once Post returns, while the search may still be running.
        worker_->PostListRequest(2, static_cast<int32_t>(text.size()), text.c_str(), window_, kPageType);
    }

    // A page cut down to what the tests compare, its text and its two ids. The defaulted
    // comparison lets a whole list of pages be checked at once.
    struct Seen {
        std::u16string text;
        Ids ids;
        bool operator==(const Seen&) const = default;
    };

    std::vector<Seen> PagesWhenIdle() {
        // Waits before draining: a queue read while the search still runs could look empty just
        // before its page arrives.
        EXPECT_TRUE(test::WaitUntil([&] { return !worker_->IsBusy(); }));
        std::vector<Seen> out;
        while (mgr_.Queue().HasMessages()) {
            WndMsg m;
            // A negative result brings no message to check, so the loop asks the queue again.
            if (mgr_.GetMessage(&m) < 0) continue;
            EXPECT_EQ(m.type, kPageType);
            EXPECT_EQ(m.windowId, window_);
            ListPage page = TakeListPage(&m);
            // The text is copied into a string of its own, since page ends with this pass of the
            // loop.
            out.push_back({std::u16string(page.Text()), {page.ids[0], page.ids[1]}});
        }
        return out;
    }
    // One request's single page.
    Ids Served(const std::u16string& text) {
        Post(text);
        const std::vector<Seen> pages = PagesWhenIdle();
        EXPECT_EQ(pages.size(), 1u);
        // EXPECT_EQ does not leave the function, so this return keeps pages[0] from being read in
        // an empty list. The empty result then fails the caller's comparison too.
        if (pages.size() != 1) return {};
        EXPECT_EQ(pages[0].text, text);
        return pages[0].ids;
    }

    test::PoiNameCard card_;
    // Held by pointer because the kind is given at construction and the tests build a new worker
    // for each case or kind.
    std::unique_ptr<SearchWorker> worker_;
};

TEST_F(NameListThreadsTest, FeatureNamesApplyTheCategoryAndAreas) {
    struct Case {
        int32_t category;
        Ids areas;
        const char16_t* typed;
        // A page has two ids, and -1 fills an unused one. "Berg" matches 1, 2, 5 and 7, of which
        // the page takes the first two; category 22 leaves only 1, hence {1, -1}.
        Ids want;
    };
    const Case cases[] = {
        {-1, {}, u"Berg", {1, 2}},
        {0xFFFF, {-1}, u"Bergb", {5, -1}},
        {21, {}, u"Berg", {2, -1}},  // Bergwald (21) is class 3
        {22, {}, u"Berg", {1, -1}},
        {20, {}, u"Berg", {1, 2}},   // 20 holds 21 and 22
        {-1, {0, 1}, u"Berg", {1, 2}},  // the first area has no match
        {-1, {0}, u"Berg", {-1, -1}},
        {-1, {}, u"Qu", {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "category " << c.category << " areas " << c.areas.size());
        worker_ = std::make_unique<SearchWorker>(WorkerKind::kFeatureNameList);
        ASSERT_EQ(StartFeatureNameList(*worker_, Params(c.category), c.areas), 0);
        EXPECT_EQ(Served(c.typed), c.want);
        worker_->Stop();
    }
}

TEST_F(NameListThreadsTest, FeatureNamesOfSetBListClassThree) {
    ListWorkerParams p = Params();
    p.setB = 1;
    // Set B reads feature type 1, which the card does not have: nothing.
    worker_ = std::make_unique<SearchWorker>(WorkerKind::kFeatureNameList);
    ASSERT_EQ(StartFeatureNameList(*worker_, p, {}), 0);
    // The row test above finds id 3 for this text through set B. Here the ids are empty, but a
    // page must still come, as Served expects exactly one.
    EXPECT_EQ(Served(u"Bergw"), (Ids{-1, -1}));
}

TEST_F(NameListThreadsTest, CategoryListIgnoresTheCategoryAndFilters) {
    test::GuideCard guide;
    ASSERT_EQ(guide.Open(), 0);
    struct Case {
        int32_t category;
        AttributeFilter filter;
        const char16_t* typed;
        Ids want;
    };
    // For category 22 and "Berg" the feature name list gives {1, -1}; this list gives {1, 2}. The
    // filter does count: mask 4 drops id 1 and leaves {2, -1}, and a filter of kind 3 leaves
    // neither.
    const Case cases[] = {
        {22, {2, {0, 0, 0}}, u"Berg", {1, 2}},  // the category is not applied
        {-1, {2, {1, 0, 0}}, u"Berg", {1, 2}},
        {-1, {2, {4, 0, 0}}, u"Berg", {2, -1}},
        {-1, {2, {0, 0, 0}}, u"Wald", {5, -1}},  // class 3 among typed matches
        {-1, {3, {1, 3, 0}}, u"Berg", {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "category " << c.category << " kind " << int{c.filter.kind});
        ListWorkerParams p = Params(c.category);
        // Replaces the card's map from Params, since the attribute filter needs the guide tables.
        p.mapDb = &guide.db();
        worker_ = std::make_unique<SearchWorker>(WorkerKind::kCategoryList);
        ASSERT_EQ(StartCategoryList(*worker_, p, c.filter, {}), 0);
        EXPECT_EQ(Served(c.typed), c.want);
        worker_->Stop();
    }
    // The worker was given the map of guide, a local that ends with this test body, before
    // TearDown runs. Dropping the worker here keeps that order.
    worker_.reset();
}

TEST_F(NameListThreadsTest, PoiNamesByKeyOnceAndEmptyPagesForKeysWithoutEntries) {
    worker_ = std::make_unique<SearchWorker>(WorkerKind::kPoiNameList);
    ASSERT_EQ(StartPoiNameList(*worker_, Params()), 0);
    EXPECT_EQ(Served(u"Be"), (Ids{0, 1}));
    EXPECT_EQ(Served(u"Br"), (Ids{83, -1}));
    EXPECT_EQ(Served(u"Z"), (Ids{84, -1}));
    // Found under two keys of its first letter: one POI, listed once.
    EXPECT_EQ(Served(u"Al"), (Ids{83, -1}));
    EXPECT_EQ(Served(u"Qu"), (Ids{-1, -1}));
    // An empty text is answered as well, with a page that lists nothing.
    EXPECT_EQ(Served(u""), (Ids{-1, -1}));
}

TEST_F(NameListThreadsTest, FastTypingPostsOnlyTheLastPage) {
    for (WorkerKind kind : {WorkerKind::kPoiNameList, WorkerKind::kFeatureNameList}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Made anew for each kind, because a latch once counted down would not hold the second
        // worker.
        test::Latch held, release;
        std::atomic<int> checks{0};
        const ListCheckObserver observer = [&] {
            // Runs on the worker's thread, hence the atomic counter. Only the first check waits;
            // later ones, including those of the last request, pass straight through.
            if (checks.fetch_add(1) == 0) {
                held.CountDown();
                release.Wait();
            }
        };
        worker_ = std::make_unique<SearchWorker>(kind);
        const int32_t started = kind == WorkerKind::kPoiNameList
                                    ? StartPoiNameList(*worker_, Params(), observer)
                                    : StartFeatureNameList(*worker_, Params(), {}, observer);
        ASSERT_EQ(started, 0);
        Post(u"B");
        // From here the search for "B" stands at its first check. The next two requests are posted
        // before it may go on, so "B" cannot finish first and "Be" is replaced before the thread
        // can take it up. Releasing earlier would leave the number of pages to chance.
        ASSERT_TRUE(held.Wait());
        Post(u"Be");
        Post(u"Ber");
        release.CountDown();
        const std::vector<Seen> pages = PagesWhenIdle();
        const Ids want = kind == WorkerKind::kPoiNameList ? Ids{0, 1} : Ids{1, 2};
        EXPECT_EQ(pages, (std::vector<Seen>{{u"Ber", want}}));
        // The observer refers to latches and a counter that end with this pass of the loop, so the
        // thread must stop first.
        worker_->Stop();
    }
}

TEST_F(NameListThreadsTest, CancelPostsNothing) {
    test::Latch held, release;
    std::atomic<int> checks{0};
    worker_ = std::make_unique<SearchWorker>(WorkerKind::kPoiNameList);
    ASSERT_EQ(StartPoiNameList(*worker_, Params(),
                               [&] {
                                   if (checks.fetch_add(1) == 0) {
                                       held.CountDown();
                                       release.Wait();
                                   }
                               }),
              0);
    Post(u"B");
    ASSERT_TRUE(held.Wait());
    // Cancelled while the search is held, so the cancel is in place when the check returns.
    // Without the hold the page might already be in the queue.
    worker_->Cancel();
    release.CountDown();
    EXPECT_TRUE(PagesWhenIdle().empty());
    // The next request is served.
    EXPECT_EQ(Served(u"Br"), (Ids{83, -1}));
}

// One worker serves all three calls, since each is expected to refuse it.
TEST(NameListThreads, StartRefusesAnotherKind) {
    SearchWorker worker(WorkerKind::kNearby);
    EXPECT_EQ(StartPoiNameList(worker, {}), -1);
    EXPECT_EQ(StartFeatureNameList(worker, {}, {}), -1);
    EXPECT_EQ(StartCategoryList(worker, {}, {}, {}), -1);
}

}  // namespace
}  // namespace nav::search::name_list_threads_test
