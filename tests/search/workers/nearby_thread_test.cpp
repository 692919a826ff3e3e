// The nearby worker on its real thread, with readers of its own on the
// nearby card, and the window manager's real queue: the two nearest
// entries whose names begin with the typed text, in the chosen category.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "nav/search/workers/list_page.h"
#include "nav/search/workers/list_workers.h"
#include "nav/search/workers/nearby_walk.h"
#include "nav/test/nearby_card.h"
#include "nav/test/wait.h"
#include "worker_fixture.h"

namespace nav::search::nearby_thread_test {
namespace {

// Passed with each request and expected on each page message that comes back.
constexpr uint32_t kPageType = 280;

// Runs one nearby worker per test and judges its pages by distances worked out here from the
// card's own points. Start and frame_ use the same centre; if they differed, the expected order
// would no longer fit the worker's.
class NearbyThreadTest : public workers_test::WorkerFixture {
protected:
    void SetUp() override {
        WorkerFixture::SetUp();
        ASSERT_EQ(card_.Open(), 0);
    }
    void TearDown() override {
        // The thread stops while the base fixture's window and queue, to which it posts, are still
        // there.
        worker_.Stop();
        WorkerFixture::TearDown();
    }

    // The default 0xFFFF searches without a category. The start code is returned so that each test
    // can assert on it.
    int32_t Start(uint16_t category = 0xFFFF) {
        ListWorkerParams p;
        p.mapDb = &card_.db();
        p.categoryKey = category;
        p.centreX = test::kNearbyCentre.x;
        p.centreY = test::kNearbyCentre.y;
        p.centreTileX = 0;
        p.centreTileY = 0;
        p.numbering[0] = 1001;
        p.numbering[1] = 10001;
        p.numbering[3] = 201;
        return StartNearbySearchThread(&worker_, p);
    }
    void Post(const std::u16string& text) {
        worker_.PostListRequest(2, static_cast<int32_t>(text.size()), text.c_str(), window_, kPageType);
    }
    std::vector<ListPage> PagesWhenIdle() {
        // Draining starts only once the worker is idle, so a page still being made is not missed.
        EXPECT_TRUE(test::WaitUntil([&] { return !worker_.IsBusy(); }));
        std::vector<ListPage> pages;
        while (mgr_.Queue().HasMessages()) {
            WndMsg m;
            if (mgr_.GetMessage(&m) < 0) continue;
            EXPECT_EQ(m.type, kPageType);
            EXPECT_EQ(m.windowId, window_);
            pages.push_back(TakeListPage(&m));
        }
        return pages;
    }
    double Distance(int32_t entry) const {
        // The entry number is used as the index into the card's points. It must not be -1, the
        // mark of an unused id, which would turn into a huge index.
        const auto& p = card_.points()[static_cast<size_t>(entry)];
        const MapPoint m = NearbyFrame::CellPoint(p.tileX, p.tileY, p.cellX, p.cellY);
        return frame_.Distance(m.x, m.y);
    }
    // The two smallest distances of the points whose names begin so.
    std::vector<double> NearestTwo(std::u16string_view prefix) const {
        std::vector<double> d;
        for (const auto& p : card_.points()) {
            // Compares letters as they are, so the prefix must be in capitals like the card's
            // names; the worker itself also accepts "kro" for KRONE.
            if (p.name.starts_with(prefix)) d.push_back(Distance(static_cast<int32_t>(p.feature)));
        }
        std::sort(d.begin(), d.end());
        // Cuts to two but never lengthens: with a single match a plain resize to 2 would add a
        // distance of 0.
        d.resize(std::min<size_t>(d.size(), 2));
        return d;
    }

    test::NearbyCard card_;
    // Declared after card_, so it is destroyed before the map whose readers it was given.
    SearchWorker worker_{WorkerKind::kNearby};
    NearbyFrame frame_ = NearbyFrame::At(test::kNearbyCentre);
};

TEST_F(NearbyThreadTest, PostsTheTwoNearestMatches) {
    ASSERT_EQ(Start(), 0);
    const auto krone = card_.EntriesNamed(u"KRONE");
    struct Case {
        const char16_t* text;
        std::vector<int32_t> ids;  // empty: compare the distances only
    };
    const Case cases[] = {
        // The same name at one cell in two categories: both (no duplicate
        // test), in the order the tile lists them.
        {u"KR", {static_cast<int32_t>(krone[0]), static_cast<int32_t>(krone[1])}},
        {u"kro", {static_cast<int32_t>(krone[0]), static_cast<int32_t>(krone[1])}},
        // Item 0 (ZOLL) is never listed without a category.
        {u"ZO", {-1, -1}},
        {u"Q", {-1, -1}},
        {u"CAFE", {}},
    };
    for (const Case& c : cases) {
        const std::u16string text(c.text);
        // Narrows each UTF-16 unit to a char for the trace, which is enough for the plain ASCII
        // texts above.
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        Post(text);
        const auto pages = PagesWhenIdle();
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].Text(), text);
        if (!c.ids.empty()) {
            EXPECT_EQ(std::vector<int32_t>(pages[0].ids, pages[0].ids + 2), c.ids);
            continue;
        }
        // Both ids must be real before Distance uses them as indexes, so these checks end the test
        // on failure.
        ASSERT_NE(pages[0].ids[0], -1);
        ASSERT_NE(pages[0].ids[1], -1);
        // Compares distances and not ids, so equally near entries may come in either order. The
        // expected list is sorted, so the nearer one must be first. Exact equality works because
        // both sides come from the same function.
        EXPECT_EQ((std::vector<double>{Distance(pages[0].ids[0]), Distance(pages[0].ids[1])}), NearestTwo(u"CAFE"));
    }
}

TEST_F(NearbyThreadTest, CategoryNarrowsTheTiles) {
    ASSERT_EQ(Start(test::kNearbyHotels), 0);
    const auto krone = card_.EntriesNamed(u"KRONE");
    Post(u"KR");
    auto pages = PagesWhenIdle();
    ASSERT_EQ(pages.size(), 1u);
    // Of the two KRONE entries at one cell only the second is in this category, so the other id
    // stays -1.
    EXPECT_EQ(pages[0].ids[0], static_cast<int32_t>(krone[1]));
    EXPECT_EQ(pages[0].ids[1], -1);
    Post(u"CAFE");
    pages = PagesWhenIdle();
    ASSERT_EQ(pages.size(), 1u);
    // CAFE names exist on the card, but none in this category: the page comes without ids.
    EXPECT_EQ(pages[0].ids[0], -1);
}

TEST_F(NearbyThreadTest, CategoryChoosesItemZeroToo) {
    ASSERT_EQ(Start(test::kNearbyCustoms), 0);
    Post(u"Z");
    const auto pages = PagesWhenIdle();
    ASSERT_EQ(pages.size(), 1u);
    // Without a category "ZO" gives {-1, -1} in the first test; with its own category chosen the
    // same entry is listed.
    EXPECT_EQ(pages[0].ids[0], static_cast<int32_t>(card_.EntriesNamed(u"ZOLL").front()));
}

TEST_F(NearbyThreadTest, QuickKeysLeaveTheLastTextAnswered) {
    ASSERT_EQ(Start(), 0);
    const auto krone = card_.EntriesNamed(u"KRONE");
    // Requests posted faster than the thread answers: a replaced request
    // posts nothing, and whatever is posted answers its own text.
    for (const char16_t* t : {u"C", u"CA", u"CAF", u"Q", u"K", u"KR"}) Post(t);
    // No latch holds the thread, so one to six pages may come, depending on timing. Only the last
    // is certain: it answers "KR". The loop below checks whatever else arrived against its own
    // text.
    const auto pages = PagesWhenIdle();
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back().Text(), u"KR");
    EXPECT_EQ(pages.back().ids[0], static_cast<int32_t>(krone[0]));
    for (const ListPage& p : pages) {
        if (p.Text() == u"Q") {
            EXPECT_EQ(p.ids[0], -1);
        } else if (p.Text() == u"K" || p.Text() == u"KR") {
            EXPECT_EQ(p.ids[0], static_cast<int32_t>(krone[0]));
        } else {
            // Reached by "C", "CA" and "CAF", which all begin CAFE names, so the first id must be
            // set.
            EXPECT_NE(p.ids[0], -1);
        }
    }
}

TEST_F(NearbyThreadTest, ThreadWithoutItsReadersAnswersEmptyPages) {
    ListWorkerParams p;  // no map
    // The start succeeds even without a map; the lack shows only in the empty page.
    ASSERT_EQ(StartNearbySearchThread(&worker_, p), 0);
    Post(u"KR");
    const auto pages = PagesWhenIdle();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].ids[0], -1);
    EXPECT_EQ(pages[0].ids[1], -1);
    SearchWorker other(WorkerKind::kStreetList);
    // The same parameters were accepted above, so it is the worker's kind that is refused.
    EXPECT_EQ(StartNearbySearchThread(&other, p), -1);
}

}  // namespace
}  // namespace nav::search::nearby_thread_test
