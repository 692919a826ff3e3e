// The street list worker on its real thread, its own readers on a card
// written with the street table writer, and the window manager's real
// queue: the pages each request posts, taken as the street page takes
// them. Latches hold the search between two areas where the test needs it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <mutex>
#include <string>
#include <vector>

#include "nav/cardbuilder/search_writers.h"
#include "nav/cardbuilder/street_table_writer.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/search/name_trie.h"
#include "nav/search/workers/street_worker.h"
#include "nav/test/text_card.h"
#include "nav/test/wait.h"
#include "worker_fixture.h"

namespace nav::search::street_worker_test {
namespace {

using cardbuilder::NameTrieEntry;

constexpr uint32_t kSecAreaTable = 22;
constexpr uint32_t kSecStreetTable = 23;
constexpr size_t kCodeRows = 4;

uint8_t LetterCode(char16_t c) { return static_cast<uint8_t>(11 + (c - u'A')); }

// One token per letter, in every row.
cardbuilder::CodePageSpec LetterTokens() {
    cardbuilder::CodePageSpec s = test::FixtureCodePage(1);
    std::vector<std::vector<uint8_t>> tokens;
    for (char16_t c = u'A'; c <= u'Z'; ++c) tokens.push_back({LetterCode(c)});
    s.rowGroups.assign(kCodeRows, 0);
    s.tokens.assign(kCodeRows, tokens);
    return s;
}

NameTrieEntry Listed(std::u16string_view path, uint32_t street, uint16_t flags = 0) {
    NameTrieEntry e;
    for (char16_t c : path) e.labels.push_back(static_cast<uint16_t>(c - u'A'));
    e.entry = street;
    e.flags = flags;
    return e;
}

// Region 0, streets 0 to 99:
// - 0 to 29 begin with A (first-word entries), 30 to 79 have a later word
//   beginning with A (80 - 30 = 50 of them, more than the 40 rows left);
// - 90 "BC ROAD" (listed under BC), 91 "B CROSS", 93 "B CAMP" (listed
//   under B and, as later words, under C; BC ROAD also under C), 92 "B DALE" (only under B),
//   94 "X CORNER" (only under C).
// Cities (street-table places) 0 to 4 each hold 90 to 94 and, city 0
// only, 0 to 79. Area entries 0 to 4 share one name: a city of five
// areas (their references, places 0 to 4); entries 5 and 6 share another:
// a city of places 0 and 1.
struct StreetsCard {
    test::TextCard card;

    StreetsCard() {
        card.header.mapType = 4;
        card.header.codeProperties = {9};
        card.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(LetterTokens()));
        card.AddTile(0, 0, 1);

        constexpr uint32_t kStreets = 100;
        std::vector<cardbuilder::RoadNameRecord> names;
        for (uint32_t k = 0; k < kStreets; ++k) {
            cardbuilder::RoadNameRecord r;
            r.text = test::FixtureCodes(u"STREET");
            r.length = static_cast<int>(r.text.size());
            names.push_back(r);
        }
        card.SetSection(test::kSecRoadNames, cardbuilder::BuildRoadNameSection(names, 1).bytes);

        cardbuilder::StreetTableSpec spec;
        spec.totalStreets = kStreets;
        cardbuilder::StreetRegionSpec region;
        for (uint32_t k = 0; k < kStreets; ++k) {
            cardbuilder::StreetSpec s;
            s.tiles = {cardbuilder::StreetTileSpec{0, 0, {static_cast<uint16_t>(k)}}};
            region.streets.push_back(s);
        }
        for (uint32_t k = 0; k < 30; ++k) region.trie.push_back(Listed(u"A", k));
        for (uint32_t k = 30; k < 80; ++k) region.trie.push_back(Listed(u"A", k, kTrieSecondKind));
        region.trie.push_back(Listed(u"BC", 90));
        for (uint32_t k : {91u, 92u, 93u}) region.trie.push_back(Listed(u"B", k));
        for (uint32_t k : {90u, 91u, 93u, 94u}) region.trie.push_back(Listed(u"C", k, kTrieSecondKind));
        spec.regions = {region};
        for (int c = 0; c < 5; ++c) {
            cardbuilder::StreetPlaceSpec city;
            city.streets = {90, 91, 92, 93, 94};
            if (c == 0) {
                for (uint32_t k = 0; k < 80; ++k) city.streets.push_back(k);
            }
            spec.cities.push_back(city);
        }
        card.SetSection(kSecStreetTable, cardbuilder::BuildStreetTableSection(spec));

        cardbuilder::AreaTableSpec areas;
        areas.regionKeys = {{0}};
        for (uint32_t p = 0; p < 5; ++p) areas.placeWords.push_back(p);  // kind 0, place p
        for (uint32_t e = 0; e < 7; ++e) {
            cardbuilder::AreaEntrySpec x;
            x.text = e < 5 ? 0 : 1;
            x.reference = e < 5 ? e : e - 5;
            areas.entries.push_back(x);
        }
        card.SetSection(kSecAreaTable, cardbuilder::BuildAreaTableSection(areas));
    }
};

std::vector<int32_t> Range(int32_t first, int32_t end) {
    std::vector<int32_t> v;
    for (int32_t k = first; k < end; ++k) v.push_back(k);
    return v;
}

class StreetWorkerTest : public workers_test::WorkerFixture {
protected:
    void SetUp() override {
        WorkerFixture::SetUp();
        ASSERT_EQ(streets_.card.Open(), 0);
    }
    void TearDown() override {
        worker_.Stop();
        WorkerFixture::TearDown();
    }

    void Post(const std::u16string& text, int32_t rows = kStreetPageRows) {
        worker_.PostListRequest(rows, static_cast<int32_t>(text.size()), text.c_str(), window_);
    }

    // Every page the worker posted once it has gone idle.
    std::vector<std::unique_ptr<StreetPageMessage>> PagesWhenIdle() {
        EXPECT_TRUE(test::WaitUntil([&] { return !worker_.IsBusy(); }));
        std::vector<std::unique_ptr<StreetPageMessage>> pages;
        while (mgr_.Queue().HasMessages()) {
            WndMsg m;
            if (mgr_.GetMessage(&m) < 0) continue;
            EXPECT_EQ(m.type, kStreetPageMessageType);
            EXPECT_EQ(m.windowId, window_);
            pages.push_back(TakeStreetPage(&m));
            EXPECT_NE(pages.back(), nullptr);
        }
        return pages;
    }

    StreetsCard streets_;
    StreetWorker worker_;
};

struct PageSeen {
    int pass;
    std::vector<int32_t> indexes;
    bool operator==(const PageSeen&) const = default;
};

void PrintTo(const PageSeen& p, std::ostream* os) {
    *os << "pass " << p.pass << " {";
    for (int32_t i : p.indexes) *os << " " << i;
    *os << " }";
}

std::vector<PageSeen> Seen(const std::vector<std::unique_ptr<StreetPageMessage>>& pages, std::u16string_view text) {
    std::vector<PageSeen> out;
    for (const auto& p : pages) {
        if (!p) continue;
        EXPECT_EQ(p->Text(), text);
        EXPECT_EQ(p->textLength, static_cast<int32_t>(text.size()));
        EXPECT_EQ(p->count, p->indexes.size());
        out.push_back({p->pass, p->indexes});
    }
    return out;
}

TEST_F(StreetWorkerTest, PassesFillTheRowsWanted) {
    ASSERT_EQ(worker_.Start(&streets_.card.db(), 0, 0, -1), 0);
    struct Case {
        const char16_t* text;
        int32_t rows;
        std::vector<PageSeen> pages;
    };
    const Case cases[] = {
        // 30 first-word matches, then at most the 40 rows left of the 50
        // later-word ones; single word: no third pass.
        {u"A", 70, {{1, Range(0, 30)}, {2, Range(30, 70)}}},
        // Pass 1 fills the short list: pass 2 does not run.
        {u"A", 2, {{1, {0, 1}}}},
        // Pass 1 finds BC ROAD; the third pass adds the streets with a word
        // on B and one on C, without BC ROAD posted before.
        {u"B C", 70, {{1, {90}}, {2, {}}, {3, {91, 93}}}},
        // A separator at the end starts no word.
        {u"B ", 70, {{1, {90, 91, 92, 93}}, {2, {}}}},
        // Separators in a row: still the two words.
        {u"B. C", 70, {{1, {90}}, {2, {}}, {3, {91, 93}}}},
        // Nothing found: pass 1 still clears the list.
        {u"Q", 70, {{1, {}}, {2, {}}}},
    };
    for (const Case& c : cases) {
        const std::u16string text(c.text);
        SCOPED_TRACE(std::string(text.begin(), text.end()) + " rows " + std::to_string(c.rows));
        Post(text, c.rows);
        EXPECT_EQ(Seen(PagesWhenIdle(), text), c.pages);
    }
}

TEST_F(StreetWorkerTest, EmptyTextPostsNothing) {
    ASSERT_EQ(worker_.Start(&streets_.card.db(), 0, 0, -1), 0);
    Post(u"");
    EXPECT_TRUE(PagesWhenIdle().empty());
    // The worker still serves the next request.
    Post(u"Q");
    EXPECT_EQ(PagesWhenIdle().size(), 2u);
}

TEST_F(StreetWorkerTest, StreetInSeveralAreasIsListedOnce) {
    // Area entry 5: places 0 and 1, both holding 90 to 94.
    ASSERT_EQ(worker_.Start(&streets_.card.db(), 0, 0, 5), 0);
    const std::u16string text = u"B";
    Post(text, 2);
    EXPECT_EQ(Seen(PagesWhenIdle(), text), (std::vector<PageSeen>{{1, {90, 91}}}));
    Post(text, 70);
    EXPECT_EQ(Seen(PagesWhenIdle(), text), (std::vector<PageSeen>{{1, {90, 91, 92, 93}}, {2, {}}}));
}

TEST_F(StreetWorkerTest, FullLengthTextKeepsItsLength) {
    ASSERT_EQ(worker_.Start(&streets_.card.db(), 0, 0, -1), 0);
    const std::u16string text(kRequestTextUnits, u'Q');
    Post(text);
    const auto pages = PagesWhenIdle();
    ASSERT_EQ(pages.size(), 2u);
    for (const auto& p : pages) {
        EXPECT_EQ(p->textLength, kRequestTextUnits);
        EXPECT_EQ(p->Text(), text);
    }
}

TEST_F(StreetWorkerTest, KeyDuringManyAreasStopsAfterTheCurrentArea) {
    // The search of "A" is held after its first area; the next key comes
    // then.
    test::Latch firstArea, release;
    std::mutex m;
    std::vector<int32_t> areasSeen;
    worker_.SetAreaObserver([&](int32_t area) {
        bool first;
        {
            std::lock_guard lk(m);
            first = areasSeen.empty();
            areasSeen.push_back(area);
        }
        if (first) {
            firstArea.CountDown();
            release.Wait();
        }
    });
    // Area entry 0: five areas.
    ASSERT_EQ(worker_.Start(&streets_.card.db(), 0, 0, 0), 0);
    Post(u"A");
    ASSERT_TRUE(firstArea.Wait());
    Post(u"B");
    release.CountDown();
    const auto pages = PagesWhenIdle();
    // No page of "A"; "B" is served whole.
    EXPECT_EQ(Seen(pages, u"B"), (std::vector<PageSeen>{{1, {90, 91, 92, 93}}, {2, {}}}));
    std::lock_guard lk(m);
    // The first search ended after area 0; the second walked all five areas
    // in both passes.
    EXPECT_EQ(areasSeen, (std::vector<int32_t>{0, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4}));
}

TEST_F(StreetWorkerTest, CancelStopsWithoutPages) {
    test::Latch firstArea, release;
    std::atomic<int> calls{0};
    worker_.SetAreaObserver([&](int32_t) {
        if (calls.fetch_add(1) == 0) {
            firstArea.CountDown();
            release.Wait();
        }
    });
    ASSERT_EQ(worker_.Start(&streets_.card.db(), 0, 0, 0), 0);
    Post(u"A");
    ASSERT_TRUE(firstArea.Wait());
    worker_.Cancel();
    release.CountDown();
    EXPECT_TRUE(PagesWhenIdle().empty());
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace nav::search::street_worker_test
