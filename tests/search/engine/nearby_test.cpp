// The engine's nearby searches on the nearby card: the one pass against a
// ranking computed here from the card's points, the POI set, the stepped
// and paged search with its "more" row over twenty pages, row selection,
// the worker's page, the guide's nearby variant, and the road texts of a
// link on the address card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "nav/mapdb/geodesy.h"
#include "nav/search/workers/list_page.h"
#include "nav/test/address_card.h"
#include "nav/test/nearby_card.h"
#include "nav/test/wait.h"

namespace nav::search::engine_test {
namespace {

// Runs the engine's nearby searches and compares the rows with distances worked out from the
// card's own points. The fixture joins card, readers, engine and view; a test then starts a
// search, reads the engine's rows through EngineDistances and RowNames, and the shown texts
// through Texts. One-pass, stepped and worker results appear in child 0 of the view, paged results
// in child 1. A paged search continues from the state the previous call left in the engine, so the
// order of its calls matters.
constexpr CentreTile kCentreTile{0, 0, 0};
constexpr uint32_t kPageType = 280;

// Lets a test set the category key for the next search and read the road text of a link directly.
class NearbyTestEngine final : public SearchEngine {
public:
    using SearchEngine::SearchEngine;
    void SetCategory(uint16_t code) { categoryKey_ = code; }
    std::u16string RoadText(int mode, const LinkRef& link) { return GetRoadTextOfLink(mode, link); }
};

class NearbyEngineTest : public test::ToolkitFixture {
protected:
    // The card is opened before its readers are handed over, as the engine is given plain pointers
    // into card_ and store_.
    void SetUp() override {
        ToolkitFixture::SetUp();
        ASSERT_EQ(card_.Open(), 0);
        store_ = std::make_unique<RecentSearches>(nullptr);
        AddressReaders readers;
        readers.db = &card_.db();
        readers.setA = FeatureSet{&card_.names, &card_.features, &card_.categories, &card_.tiles};
        MakeTestEngine(&engine_, store_.get(), readers);
        ASSERT_TRUE(engine_);
        engine_->AttachPoiData(&card_.db(), PoiReaders{&card_.poiDetails, &card_.poiFile, &card_.poiTiles}, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
        view_ = AttachPlainView(*engine_, {kResultList, kResultList, kResultLabel});
    }
    // The engine goes while the toolkit, card and store it was built on still exist; the base
    // class then takes down the toolkit.
    void TearDown() override {
        engine_.reset();
        ToolkitFixture::TearDown();
    }

    // Metres from the centre, computed from the card's cells.
    double Metres(const test::NearbyCardPoint& p) const {
        // m[0] turns a difference in x into metres and m[3] one in y; the other two values are not
        // used. The scale is taken at the centre and applied to each point, however far off it
        // lies.
        double m[4];
        MapToGrid(test::kNearbyCentre, m);
        const double dx = (static_cast<double>(p.tileX) * kLevel0TileSize + p.cellX - test::kNearbyCentre.x) * m[0];
        const double dy = (static_cast<double>(p.tileY) * kLevel0TileSize + p.cellY - test::kNearbyCentre.y) * m[3];
        return std::sqrt(dx * dx + dy * dy);
    }
    // The distances of the points that pass, ascending.
    template <typename Keep>
    std::vector<double> Ranking(const Keep& keep) const {
        // Only distances are kept, not points, so two points equally far away can come in either
        // order without failing a comparison.
        std::vector<double> d;
        for (const auto& p : card_.points()) {
            if (keep(p)) d.push_back(Metres(p));
        }
        std::sort(d.begin(), d.end());
        return d;
    }
    // Counts the engine's rows, not the view's, so a "more" row is not among the distances.
    std::vector<double> EngineDistances() const {
        std::vector<double> d;
        for (int i = 0; i < engine_->GetNearbyCount(); ++i) d.push_back(engine_->NearbyDistance(i));
        return d;
    }
    std::vector<std::string> Texts(int child) const {
        std::vector<std::string> out;
        for (int32_t r = 0; r < view_->GetRowCount(child); ++r) {
            out.push_back(Utf16ToUtf8String(view_->Row(child, r)->textString()));
        }
        return out;
    }
    // Takes a row's item as an index into the card's points. That holds for set A; for the POI set
    // the item is a record number, so that test reads Texts instead.
    std::vector<std::u16string> RowNames() const {
        std::vector<std::u16string> out;
        for (const NearbyRow& r : engine_->nearbyRows()) out.push_back(card_.points()[static_cast<size_t>(r.item)].name);
        return out;
    }
    // A failed size check ends only this helper, not the calling test, but it keeps the loop from
    // reading past the shorter list.
    static void ExpectSameDistances(const std::vector<double>& got, const std::vector<double>& expected) {
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1e-6) << k;
    }

    test::NearbyCard card_;
    std::unique_ptr<RecentSearches> store_;
    std::unique_ptr<NearbyTestEngine> engine_;
    ResultView* view_ = nullptr;
};

// Expected membership when no category is set. Of the two KRONE entries the one in the hotel
// category is dropped, so a search limited to hotels needs its own condition.
bool ListedInOnePass(const test::NearbyCardPoint& p) {
    // Item 0 is left out of set A without a category; class-3 names too;
    // the second KRONE is the first one's name at its cell.
    return p.item != 0 && p.name != u"MILL HOUSE" && !(p.name == u"KRONE" && p.category == test::kNearbyHotels);
}

TEST_F(NearbyEngineTest, OnePassMatchesTheRankingWithLabels) {
    const int n = engine_->SearchNearby(0, 7, 210, 10, false, test::kNearbyCentre, kCentreTile, nullptr, 0, 0, 0);
    ASSERT_EQ(n, 210);
    std::vector<double> expected = Ranking(ListedInOnePass);
    // The ranking applies no radius, so the nearest 210 points must lie within the 10 km asked
    // for. resize cuts it to the row limit; a shorter ranking would be padded with zeros and fail
    // the comparison.
    expected.resize(210);
    ExpectSameDistances(EngineDistances(), expected);
    ASSERT_EQ(view_->GetRowCount(0), 210);
    for (int r = 0; r < 210; ++r) {
        EXPECT_EQ(view_->Row(0, r)->data, FormatDistanceLabel(engine_->NearbyDistance(r), false)) << r;
    }
    const auto texts = Texts(0);
    EXPECT_EQ(texts[0], "ADLER");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "KRONE"), 1);
    // A class-2 name shows the feature's first name after it.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "OLD MILL (OLD MILL)"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "MILL HOUSE"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "ZOLL"), 0);
    EXPECT_EQ(view_->Row(0, 0)->data, "[0.1km]");
    EXPECT_EQ(engine_->NearbyDistance(210), -1.0);
}

TEST_F(NearbyEngineTest, OnePassWithinTheCategoryAndItsRadius) {
    struct Case {
        const char* what;
        uint16_t category;
        int radius;
        bool miles;
    };
    const Case cases[] = {
        {"hotels, 10 km", test::kNearbyHotels, 10, false},
        {"food and the cafes below it, 1 km", test::kNearbyFood, 1, false},
        {"food, 1 mile", test::kNearbyFood, 1, true},
        {"customs: item 0 of set A when chosen", test::kNearbyCustoms, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine_->SetCategory(c.category);
        engine_->SearchNearby(0, 7, 210, c.radius, c.miles, test::kNearbyCentre, kCentreTile, nullptr, 0, 0, 0);
        const double radius = c.radius * (c.miles ? kSearchMile : 1000.0);
        // Food takes in the cafes as well, while the other categories match themselves alone.
        // KRONE needs no condition here, as only one of its two entries is a hotel.
        std::vector<double> expected = Ranking([&](const test::NearbyCardPoint& p) {
            const bool inCategory = p.category == c.category || (c.category == test::kNearbyFood && p.category == test::kNearbyCafes);
            return inCategory && p.name != u"MILL HOUSE" && Metres(p) <= radius;
        });
        // min keeps resize from padding: a ranking of 300 would be cut to 210, one of 12 would
        // stay 12.
        expected.resize(std::min<size_t>(expected.size(), 210));
        // An empty ranking would agree with a search that found nothing, and the case would prove
        // nothing.
        ASSERT_FALSE(expected.empty());
        ExpectSameDistances(EngineDistances(), expected);
    }
    // FERN: one placement reference at two cells, both listed here.
    engine_->SetCategory(test::kNearbyHotels);
    // Hotels had to be set again because the loop leaves the key on customs.
    engine_->SearchNearby(0, 7, 210, 10, false, test::kNearbyCentre, kCentreTile, nullptr, 0, 0, 0);
    const auto names = RowNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), u"FERN"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), u"KRONE"), 1);
}

TEST_F(NearbyEngineTest, PoiSetListsEachNameOnceAtItsNearest) {
    const int n = engine_->SearchNearby(1, 7, 210, 10, false, test::kNearbyCentre, kCentreTile, nullptr, 0, 0, 0);
    ASSERT_EQ(n, 3);
    std::vector<int32_t> records;
    for (const NearbyRow& r : engine_->nearbyRows()) records.push_back(r.item);
    // The items are record numbers, so they tell which of several records with one name was kept:
    // ALPHA appears through record 1 alone.
    EXPECT_EQ(records, (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"ALPHA", "BETA", "GAMMA"}));
    EXPECT_EQ(view_->Row(0, 0)->data, FormatDistanceLabel(engine_->NearbyDistance(0), false));
    // A radius between BETA and GAMMA.
    EXPECT_EQ(engine_->SearchNearby(1, 7, 210, 2, false, test::kNearbyCentre, kCentreTile, nullptr, 0, 0, 0), 2);
}

TEST_F(NearbyEngineTest, SteppedSearchGivesTwoRows) {
    engine_->SearchNearbyAt(7, false, test::kNearbyCentre, kCentreTile);
    EXPECT_EQ(RowNames(), (std::vector<std::u16string>{u"ADLER", u"CAFE 277"}));
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"ADLER", "CAFE 277"}));
}

TEST_F(NearbyEngineTest, PagesOfTwentyFiveOverTwentyPages) {
    const auto cafes = Ranking([](const test::NearbyCardPoint& p) { return p.name.starts_with(u"CAFE"); });
    // More than 500 matches are needed, so that page twenty ends at the row limit and not because
    // the cafes ran out.
    ASSERT_GT(cafes.size(), 500u);
    engine_->SearchNearbyAt(7, false, test::kNearbyCentre, kCentreTile);
    const std::u16string text = u"CAFE";
    // The first argument is false to begin a list and true to extend it, and 4 is the length of
    // the text. The result is 1 while a "more" row follows and 0 once no further page is offered.
    EXPECT_EQ(engine_->SearchNearbyMore(false, false, test::kNearbyCentre, kCentreTile, text.c_str(), 4, "more"), 1);
    ExpectSameDistances(EngineDistances(), std::vector<double>(cafes.begin(), cafes.begin() + 24));
    ASSERT_EQ(view_->GetRowCount(1), 25);
    EXPECT_EQ(Texts(1).back(), "more");
    EXPECT_EQ(static_cast<ListBox*>(view_->Child(1))->markFlag, 1);
    // Each call extends the one list. The "more" row costs one place in the whole list, not one on
    // each page: 24 matches after page 1, 2 * 25 - 1 = 49 after page 2, 474 after page 19.
    for (int page = 2; page <= 19; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(engine_->SearchNearbyMore(true, false, test::kNearbyCentre, kCentreTile, text.c_str(), 4, "more"), 1);
        // Every row found once, none lost between pages.
        ExpectSameDistances(EngineDistances(), std::vector<double>(cafes.begin(), cafes.begin() + page * 25 - 1));
    }
    // Page twenty takes the list from 474 to 500 rows, as no place is kept for "more" any longer;
    // the result and markFlag drop to 0 together.
    EXPECT_EQ(engine_->SearchNearbyMore(true, false, test::kNearbyCentre, kCentreTile, text.c_str(), 4, "more"), 0);
    EXPECT_EQ(engine_->GetNearbyCount(), 500);
    ExpectSameDistances(EngineDistances(), std::vector<double>(cafes.begin(), cafes.begin() + 500));
    EXPECT_EQ(static_cast<ListBox*>(view_->Child(1))->markFlag, 0);
    // Equal distances would hide a point listed twice in place of another; the set of ids shrinks
    // if that happens.
    std::set<int32_t> ids;
    for (const NearbyRow& r : engine_->nearbyRows()) ids.insert(r.id);
    EXPECT_EQ(ids.size(), 500u);
}

TEST_F(NearbyEngineTest, FewMatchesSetNoMoreFlag) {
    engine_->SearchNearbyAt(7, false, test::kNearbyCentre, kCentreTile);
    EXPECT_EQ(engine_->SearchNearbyMore(false, false, test::kNearbyCentre, kCentreTile, u"KR", 2, "more"), 0);
    // No duplicate test in the filtered search: both KRONE entries.
    EXPECT_EQ(RowNames(), (std::vector<std::u16string>{u"KRONE", u"KRONE"}));
    EXPECT_EQ(Texts(1), (std::vector<std::string>{"KRONE", "KRONE"}));
    EXPECT_EQ(static_cast<ListBox*>(view_->Child(1))->markFlag, 0);
}

TEST_F(NearbyEngineTest, PagedSearchWithoutPreparationPreparesItsSets) {
    engine_->CancelNearby();
    EXPECT_EQ(engine_->SearchNearbyMore(false, false, test::kNearbyCentre, kCentreTile, u"CAFE", 4, "more"), 1);
    EXPECT_EQ(engine_->GetNearbyCount(), 24);
}

TEST_F(NearbyEngineTest, SelectingRowsAndPositions) {
    FeatureRecord record;
    EXPECT_EQ(engine_->GetNearbyPosition(&record), -1);
    engine_->SearchNearby(0, 7, 210, 10, false, test::kNearbyCentre, kCentreTile, nullptr, 0, 0, 0);
    for (int row : {-1, 210, 1000}) EXPECT_EQ(engine_->SelectNearbyRow(row), -1) << row;
    EXPECT_EQ(engine_->selectedNearbyRow(), -1);
    EXPECT_EQ(engine_->GetNearbyPosition(&record), -1);
    EXPECT_EQ(engine_->SelectNearbyRow(0), 0);
    // A refused row leaves the earlier selection alone: row 0 stays chosen.
    EXPECT_EQ(engine_->SelectNearbyRow(210), -1);
    EXPECT_EQ(engine_->selectedNearbyRow(), 0);
    ASSERT_EQ(engine_->GetNearbyPosition(&record), 0);
    EXPECT_EQ(record.tileX, 0);
    EXPECT_EQ(record.tileY, 0);
    EXPECT_EQ(record.pointX, 2100);
    EXPECT_EQ(record.pointY, 2000);
    EXPECT_EQ(std::u16string(record.name.data(), record.nameLength), u"ADLER");
    engine_->CancelNearby();
    EXPECT_EQ(engine_->GetNearbyCount(), 0);
    EXPECT_EQ(engine_->GetNearbyPosition(&record), -1);
}

TEST_F(NearbyEngineTest, WorkerPageIsShownByDistance) {
    const auto krone = card_.EntriesNamed(u"KRONE");
    const auto adler = card_.EntriesNamed(u"ADLER");
    ListPage page;
    // The page is filled with the farther KRONE first, so ADLER can come out on top only through
    // sorting by distance. The typed text does not filter the page either: KRONE is listed
    // although it does not begin with "A".
    page.ids[0] = static_cast<int32_t>(krone[1]);
    page.ids[1] = static_cast<int32_t>(adler[0]);
    engine_->ShowNearbyPage(page, false, test::kNearbyCentre, u"A", 1);
    EXPECT_EQ(RowNames(), (std::vector<std::u16string>{u"ADLER", u"KRONE"}));
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"ADLER", "KRONE"}));
}

TEST_F(NearbyEngineTest, WorkerAnswersTypedText) {
    const uint16_t window = mgr_->CreateWindow(kRootWindowId, 0, 0, 100, 100, true);
    mgr_->ShowWindow(window);
    Pump();
    ASSERT_EQ(engine_->StartNearbyWorker(false, test::kNearbyCentre, kCentreTile), 0);
    engine_->SearchNearbyByName(false, test::kNearbyCentre, kCentreTile, u"ADL", 3, window, kPageType);
    // The queue is read once and not waited on again, so the page must already be there when the
    // worker reports that it is idle.
    ASSERT_TRUE(test::WaitUntil([&] { return !engine_->IsNearbyWorkerBusy(); }));
    WndMsg m;
    bool found = false;
    while (mgr_->Queue().HasMessages()) {
        if (mgr_->GetMessage(&m) < 0 || m.type != kPageType) continue;
        ListPage page = TakeListPage(&m);
        EXPECT_EQ(page.Text(), u"ADL");
        engine_->ShowNearbyPage(page, false, test::kNearbyCentre, u"ADL", 3);
        found = true;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"ADLER"}));
    EXPECT_EQ(engine_->StopNearbyWorker(), 0);
    EXPECT_EQ(engine_->nearbyWorker(), nullptr);
}

TEST_F(NearbyEngineTest, GuideVariantListsAReferenceOnceAtItsNearest) {
    engine_->AttachFeatureData(&card_.db(), FeatureSet{&card_.names, &card_.features, &card_.categories, &card_.tiles},
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    AttributeFilter all;  // kind 0: every point passes
    engine_->SearchCategoryNearby(210, 10, false, test::kNearbyCentre, kCentreTile, all, u"FE", 2, 0, 0);
    // FERN's farther cell lies in the centre tile, met first.
    ASSERT_EQ(engine_->GetNearbyCount(), 1);
    // The reference keeps one row, which moves to the nearer cell when that turns up later.
    // Keeping the first find would leave tileX at 0, the centre tile.
    const NearbyRow& fern = engine_->nearbyRows()[0];
    EXPECT_EQ(card_.points()[static_cast<size_t>(fern.item)].tileX, 1);
    EXPECT_EQ(Texts(0), std::vector<std::string>{"FERN"});

    engine_->SearchCategoryNearby(210, 1, false, test::kNearbyCentre, kCentreTile, all, nullptr, 0, 0, 0);
    const auto names = RowNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), u"ZOLL"), 1);  // code 0 too
    EXPECT_EQ(std::count(names.begin(), names.end(), u"KRONE"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), u"OLD MILL"), 0);    // class 2
    EXPECT_EQ(std::count(names.begin(), names.end(), u"MILL HOUSE"), 0);  // class 3

    // A filter of a guide type never passes a table of type 0.
    AttributeFilter guide;
    guide.kind = 2;
    engine_->SearchCategoryNearby(210, 10, false, test::kNearbyCentre, kCentreTile, guide, nullptr, 0, 0, 0);
    EXPECT_EQ(engine_->GetNearbyCount(), 0);
}

// The road text of a link on the address card.
class RoadTextTest : public AddressEngineTest<NearbyTestEngine> {};

TEST_F(RoadTextTest, RoadNameAndPlacesOfTheLink) {
    MakeOnAddressCard();
    struct Case {
        const char16_t* street;
        int mode;
        std::string expected;
    };
    // Mode 1 gives the road name alone in brackets; mode 0 joins road and places with commas. The
    // number of places varies: three after High Street, two after Water Lane.
    const Case cases[] = {
        {u"High Street", 1, "(High Street)"},
        {u"High Street", 0, "High Street, North End, Alton, Ruritania"},
        {u"Water Lane", 0, "Water Lane, Berwick, Ruritania"},
    };
    for (const Case& c : cases) {
        const LinkRef link = card_->Link(c.street, 0);
        EXPECT_EQ(Utf16ToUtf8String(engine_->RoadText(c.mode, link)), c.expected);
    }
    // The unnamed dead end: no road in mode 1; its places alone in mode 0.
    const LinkRef unnamed{0, 0, 8};
    // Without a name the result is empty, not a pair of empty brackets.
    EXPECT_EQ(engine_->RoadText(1, unnamed), u"");
    EXPECT_EQ(Utf16ToUtf8String(engine_->RoadText(0, unnamed)), "North End, Alton, Ruritania");
}

}  // namespace
}  // namespace nav::search::engine_test
