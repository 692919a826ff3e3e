// The collector of places along the route: its item codes, the rows its
// worker finds on a small card with a route (road-distance order, the
// start costs from the guidance cursor, the 200-row end, no route), the
// duplicate and same-place rules, the distance labels and the address
// line; and its threads (pause, stop while paused, destruction).
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nav/cardbuilder/text_writers.h"
#include "nav/screens/destination/nearby_collector.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/map_readers.h"
#include "nav/test/nearby_card.h"
#include "nav/test/text_card.h"
#include "nav/ui/list_box.h"
#include "nearby_route_card.h"
#include "toolkit_fixture.h"

namespace nav {
namespace {
namespace nearby_collector_test {

constexpr uint32_t kNearbyMessage = 280;

class QuietList final : public ListBox {
public:
    QuietList() : ListBox(nullptr, 0, 0, 300, 200, true) {}
    void DrawContent(int32_t, int32_t, int32_t, int32_t) override {}
};

// ---- On the card with a route --------------------------------------------------

class NearbyCollectorTest : public test::ToolkitFixture {
protected:
    static void SetUpTestSuite() {
        card_ = new test::NearbyRouteCard();
        if (!card_->Build()) {
            delete card_;
            card_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete card_;
        card_ = nullptr;
    }
    void SetUp() override {
        ToolkitFixture::SetUp();
        ASSERT_NE(card_, nullptr);
        list_ = new QuietList();
        engine_.route.reset();
        readers_.roads = &card_->file.readers.roads;
        readers_.linkNames = &card_->file.readers.linkNames;
        readers_.roadNames = &card_->file.readers.roadNames;
        readers_.linkPlaces = &card_->file.readers.places;
        readers_.places = &card_->file.readers.placeTable;
        readers_.placeNames = &card_->file.readers.placeNames;
    }
    void TearDown() override {
        collector_.reset();
        // The engine hands the card's route back: the suite keeps it.
        (void)engine_.route.release();
        ToolkitFixture::TearDown();
    }

    // A collector of the category over the card's route (none when
    // withRoute is false), its rows going to the list.
    NearbyCollector& Make(uint16_t category, bool withRoute = true) {
        if (withRoute && !engine_.route) engine_.route.reset(card_->route);
        collector_ = std::make_unique<NearbyCollector>();
        collector_->Init({1, 2, 3, 4, 5}, 7, category, &card_->file.db, &card_->features, &card_->categories,
                         card_->tables.get(), &engine_, nullptr, nullptr, list_->windowId(), kNearbyMessage);
        auto* view = new search::ResultView();
        view->AddChild(search::kResultList, list_);
        collector_->AttachView(view);
        return *collector_;
    }

    // Hands each posted feature to AddRow as the page does, while the
    // worker runs and until its last message is taken.
    void Collect(NearbyCollector& c, bool imperial = false) {
        for (;;) {
            if (mgr_->Queue().HasMessages()) {
                WndMsg m;
                if (mgr_->GetMessage(&m) == -1) continue;
                if (m.type == kNearbyMessage) {
                    c.AddRow(readers_, 0, imperial, {static_cast<int32_t>(m.param1), m.param2});
                } else {
                    registry_->Dispatch(m);
                }
                continue;
            }
            if (!c.IsBusy()) {
                if (!mgr_->Queue().HasMessages()) return;
                continue;
            }
            std::this_thread::yield();
        }
    }

    std::u16string RowText(int32_t r) { return list_->GetItem(r) != nullptr ? Item(r)->text() : u""; }
    ListItem* Item(int32_t r) { return dynamic_cast<ListItem*>(list_->GetItem(r)); }

    // The distance the worker reports for a place on route link j: the
    // start costs summed up to the end of that link.
    uint32_t DistanceToEndOf(int32_t j, int32_t cursor, int32_t left) {
        uint32_t d = 0;
        for (int32_t i = cursor; i <= j; ++i) {
            d += i == cursor && left > 0 ? static_cast<uint32_t>(left)
                                         : card_->route->instructions[static_cast<size_t>(i)].length;
        }
        return d;
    }

    static test::NearbyRouteCard* card_;
    test::NearbyEngine engine_;
    QuietList* list_ = nullptr;
    NearbyRowReaders readers_;
    std::unique_ptr<NearbyCollector> collector_;
};

test::NearbyRouteCard* NearbyCollectorTest::card_ = nullptr;

TEST_F(NearbyCollectorTest, ItemCodesOfTheCategoryAndItsSubcategories) {
    struct Case {
        uint16_t category;
        std::vector<uint16_t> codes;
    };
    // One item per category from item 1 in code order: hotels (101) are
    // the 14th category, lodging (group 3) holds categories 101 to 108.
    const Case cases[] = {
        {test::kNearbyHotelCode, {14}},
        {test::kNearbyLodgingCode, {14, 15, 16, 17, 18, 19, 20, 21}},
        {999, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        EXPECT_EQ(Make(c.category, false).codes(), c.codes);
    }
}

TEST_F(NearbyCollectorTest, RowsComeInRoadDistanceOrderWithLabelAndAddress) {
    NearbyCollector& c = Make(test::kNearbyLodgingCode);
    c.Start();
    Collect(c);
    EXPECT_TRUE(c.IsDone());
    EXPECT_EQ(c.state(), NearbyCollector::kRunning);
    EXPECT_EQ(engine_.uses.load(), 1);
    EXPECT_EQ(engine_.releases.load(), 1);

    // Eight hotels, the motel and the hotel on Side Lane; no restaurant,
    // and not the hotel without a name.
    ASSERT_EQ(c.rowCount(), 10);
    ASSERT_EQ(list_->GetCount(), 10);
    std::vector<std::u16string> names;
    for (int32_t r = 0; r < c.rowCount(); ++r) {
        names.push_back(RowText(r));
        if (r > 0) {
            EXPECT_LE(c.row(r - 1).distanceM, c.row(r).distanceM) << r;
        }
        EXPECT_EQ(Item(r)->data, NearbyCollector::DistanceLabel(c.row(r).distanceM, false));
        const std::u16string address =
            names.back() == u"Lane Hotel" ? u"Side Lane, Vallnord" : u"Main Street, Vallnord";
        EXPECT_EQ(Item(r)->subText, address);
    }
    const std::vector<std::u16string> expected = {u"Hotel 1", u"Hotel 2", u"Hotel 3", u"Hotel 4",
                                                  u"Roadside Motel", u"Hotel 5", u"Lane Hotel", u"Hotel 6",
                                                  u"Hotel 7", u"Hotel 8"};
    EXPECT_EQ(names, expected);
    // A place on the route is reached at the end of its link; Lane Hotel
    // 300 m up Side Lane from the end of segment 4.
    for (int32_t r = 0; r < c.rowCount(); ++r) {
        const int32_t j = card_->RouteIndexOf(c.row(r).feature);
        if (names[static_cast<size_t>(r)] == u"Lane Hotel") {
            EXPECT_EQ(j, -1);
            const int32_t junction = card_->RouteIndexOf(card_->FeatureNamed(u"Roadside Motel"));
            EXPECT_NEAR(static_cast<double>(c.row(r).distanceM), DistanceToEndOf(junction, 0, 0) + 300.0, 3.0);
            continue;
        }
        ASSERT_GE(j, 0) << r;
        EXPECT_EQ(c.row(r).distanceM, DistanceToEndOf(j, 0, 0)) << r;
    }
    search::FeatureRecord record;
    ASSERT_EQ(c.ReadRecord(0, &record), 0);
    EXPECT_EQ(std::u16string(record.name.data(), record.nameLength), u"Hotel 1");
    EXPECT_EQ(c.ReadRecord(10, &record), -1);
}

TEST_F(NearbyCollectorTest, TheGuidanceCursorGivesTheStartCosts) {
    // The vehicle on route link 2 with 37 m of it left.
    engine_.cursor = 2;
    engine_.left = 37;
    NearbyCollector& c = Make(test::kNearbyHotelCode);
    c.Start();
    Collect(c);
    ASSERT_GT(c.rowCount(), 0);
    for (int32_t r = 0; r < c.rowCount(); ++r) {
        const int32_t j = card_->RouteIndexOf(c.row(r).feature);
        if (j < 2) continue;  // reached off the route, behind the vehicle
        EXPECT_EQ(c.row(r).distanceM, DistanceToEndOf(j, 2, 37)) << r;
    }
    const int32_t hotel3 = card_->FeatureNamed(u"Hotel 3");
    bool listed = false;
    for (int32_t r = 0; r < c.rowCount(); ++r) listed = listed || c.row(r).feature == hotel3;
    EXPECT_TRUE(listed);
}

TEST_F(NearbyCollectorTest, WithoutARouteNoRowsAndNotDone) {
    NearbyCollector& c = Make(test::kNearbyHotelCode, false);
    c.Start();
    Collect(c);
    EXPECT_EQ(c.rowCount(), 0);
    EXPECT_FALSE(c.IsDone());
    EXPECT_FALSE(c.IsBusy());
    // The use is given back on the path without a route too.
    EXPECT_EQ(engine_.releases.load(), 1);
}

TEST_F(NearbyCollectorTest, AFeatureListedAlreadyIsNotAddedAgain) {
    NearbyCollector& c = Make(test::kNearbyHotelCode, false);
    const int32_t h1 = card_->FeatureNamed(u"Hotel 1"), h2 = card_->FeatureNamed(u"Hotel 2");
    // Reached for two of its categories, and again after another.
    EXPECT_EQ(c.AddRow(readers_, 0, false, {h1, 300}), 0);
    EXPECT_EQ(c.AddRow(readers_, 0, false, {h1, 300}), 1);
    EXPECT_EQ(c.AddRow(readers_, 0, false, {h2, 500}), 0);
    EXPECT_EQ(c.AddRow(readers_, 0, false, {h1, 700}), 1);
    EXPECT_EQ(c.AddRow(readers_, 0, false, {-1, 700}), 1);
    EXPECT_EQ(c.rowCount(), 2);
    EXPECT_EQ(list_->GetCount(), 2);
    EXPECT_EQ(Item(1)->data, "[0.5km]");
}

TEST_F(NearbyCollectorTest, ImperialLabelsOnTheRows) {
    NearbyCollector& c = Make(test::kNearbyHotelCode, false);
    EXPECT_EQ(c.AddRow(readers_, 0, true, {card_->FeatureNamed(u"Hotel 1"), 2000}), 0);
    EXPECT_EQ(Item(0)->data, "[ 1mile ]");
}

// ---- Labels ---------------------------------------------------------------------

TEST(NearbyCollectorLabels, KilometresAndMiles) {
    struct Case {
        uint32_t metres;
        bool imperial;
        const char* label;
    };
    const Case cases[] = {
        {50, false, "[0.0km]"},   {999, false, "[0.9km]"},  {1000, false, "[ 1km ]"},
        {1999, false, "[ 1km ]"}, {12345, false, "[ 12km ]"}, {1000, true, "[0.6mile]"},
        {2000, true, "[ 1mile ]"}, {0, true, "[0.0mile]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NearbyCollector::DistanceLabel(c.metres, c.imperial), c.label) << c.metres << " " << c.imperial;
    }
}

// ---- The same place ------------------------------------------------------------

// The nearby card's KRONE is one name (one placement reference) in two
// categories at one cell; FERN one name at two cells.
class NearbySamePlaceTest : public test::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        ASSERT_EQ(card_.Open(), 0);
        list_ = new QuietList();
        collector_ = std::make_unique<NearbyCollector>();
        collector_->Init({1, 2, 3, 4, 5}, 7, test::kNearbyHotels, &card_.db(), &card_.features, &card_.categories,
                         nullptr, nullptr, nullptr, nullptr, list_->windowId(), kNearbyMessage);
        auto* view = new search::ResultView();
        view->AddChild(search::kResultList, list_);
        collector_->AttachView(view);
    }
    void TearDown() override {
        collector_.reset();
        ToolkitFixture::TearDown();
    }
    int32_t Named(const std::u16string& name, size_t k = 0) {
        return static_cast<int32_t>(card_.EntriesNamed(name).at(k));
    }
    // The rows after adding the features in turn.
    std::vector<std::u16string> Rows(const std::vector<int32_t>& features) {
        uint32_t d = 100;
        for (const int32_t f : features) collector_->AddRow(NearbyRowReaders{}, 0, false, {f, d += 100});
        std::vector<std::u16string> out;
        for (int32_t r = 0; r < list_->GetCount(); ++r) out.push_back(list_->GetItem(r)->text());
        return out;
    }

    test::NearbyCard card_;
    QuietList* list_ = nullptr;
    std::unique_ptr<NearbyCollector> collector_;
};

TEST_F(NearbySamePlaceTest, OneAfterTheOtherListedOnce) {
    EXPECT_EQ(Rows({Named(u"KRONE", 0), Named(u"KRONE", 1)}), (std::vector<std::u16string>{u"KRONE"}));
}

TEST_F(NearbySamePlaceTest, NotOneAfterTheOtherListedTwice) {
    EXPECT_EQ(Rows({Named(u"KRONE", 0), Named(u"ADLER"), Named(u"KRONE", 1)}),
              (std::vector<std::u16string>{u"KRONE", u"ADLER", u"KRONE"}));
}

TEST_F(NearbySamePlaceTest, OneNameAtTwoCellsIsTwoPlaces) {
    EXPECT_EQ(Rows({Named(u"FERN", 0), Named(u"FERN", 1)}), (std::vector<std::u16string>{u"FERN", u"FERN"}));
}

// ---- The address line ----------------------------------------------------------

// Link 0 of a one-tile card on a road of the given name, in place 3 on
// both sides; places 3, 2, 1, 0 each the parent's child, with their
// name-entry flags and place bytes.
struct NearbyAddressCard {
    test::TextCard card;
    search::MapReaders readers;

    NearbyAddressCard(const std::u16string& road, const std::array<uint16_t, 4>& flags,
                      const std::array<uint8_t, 4>& bytes, const std::array<std::u16string, 4>& names) {
        test::AddNamedLinkInPlace(card, road, 3);
        cardbuilder::PlaceTableSpec t;
        t.countries = {{276, 49, 0}};
        cardbuilder::NameTableSpec n;
        for (uint32_t p = 0; p < 4; ++p) {
            t.nameFlags.push_back(flags[p]);
            t.groupIndex.push_back(p);
            t.groups.push_back(p);
            t.placeNames.push_back(p);
            t.parents.push_back(p == 0 ? 0xFFFFFFFF : p - 1);
            t.placeBytes.push_back(bytes[p]);
            cardbuilder::NameTableText text;
            text.chars = test::FixtureCodes(names[p]);
            text.length = static_cast<int>(text.chars.size());
            n.texts.push_back(text);
            n.names.push_back({{0, 0, p}});
        }
        card.SetSection(test::kSecPlaceTable, cardbuilder::BuildPlaceTableSection(t));
        card.SetSection(test::kSecNameTable, cardbuilder::BuildNameTableSection(n));
    }
    bool Open() {
        if (card.Open() != 0) return false;
        readers.Open(&card.db());
        return readers.roads.isOpen() && readers.placeTable.isOpen() && readers.placeNames.isOpen();
    }
    std::u16string Line(size_t* length = nullptr) {
        NearbyRowReaders r;
        r.roads = &readers.roads;
        r.linkNames = &readers.linkNames;
        r.roadNames = &readers.roadNames;
        r.linkPlaces = &readers.places;
        r.places = &readers.placeTable;
        r.placeNames = &readers.placeNames;
        std::u16string out;
        const size_t n = NearbyCollector::BuildAddressLine(r, 0, 0, 0, 0, &out);
        if (length != nullptr) *length = n;
        return out;
    }
};

TEST(NearbyAddressLine, PlacesByTheirFlagsAndTheSkipFlag) {
    struct Case {
        const char* what;
        std::array<uint16_t, 4> flags;  // places 0 (top) to 3 (the link's)
        std::array<uint8_t, 4> bytes;
        std::u16string line;
    };
    const Case cases[] = {
        {"all named", {0x40, 0x40, 0x40, 0x40}, {0, 1, 3, 4}, u"Ring Road, Quarter, Town, Region, Land"},
        {"unnamed passed over", {0x40, 0x40, 0, 0x40}, {0, 1, 3, 4}, u"Ring Road, Quarter, Region, Land"},
        {"skip flag names the next", {0x40, 0x40, 0, 0x40}, {0, 1, 3, 0x14}, u"Ring Road, Town, Region, Land"},
        {"two skipped", {0x40, 0x40, 0x40, 0x40}, {0, 1, 0x13, 0x14}, u"Ring Road, Region, Land"},
        {"skip flag cleared by a name", {0, 0, 0, 0x40}, {0, 1, 3, 0x14}, u"Ring Road, Town"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NearbyAddressCard card(u"Ring Road", c.flags, c.bytes, {u"Land", u"Region", u"Town", u"Quarter"});
        ASSERT_TRUE(card.Open());
        size_t n = 0;
        EXPECT_EQ(card.Line(&n), c.line);
        EXPECT_EQ(n, c.line.size());
    }
}

TEST(NearbyAddressLine, NeverLongerThanItsBuffer) {
    const std::u16string road(200, u'R');
    const std::u16string quarter(100, u'Q');
    NearbyAddressCard card(road, {0x40, 0x40, 0x40, 0x40}, {0, 1, 3, 4}, {u"Land", u"Region", u"Town", quarter});
    ASSERT_TRUE(card.Open());
    size_t n = 0;
    const std::u16string line = card.Line(&n);
    // The first place is cut to the room left; the later ones add nothing.
    EXPECT_EQ(line, road + u", " + std::u16string(54, u'Q'));
    EXPECT_EQ(n, NearbyCollector::kAddressMax);
}

// ---- Threads --------------------------------------------------------------------

// The worker is held at the engine's gate before it searches, so that a
// pause made there is in force when it reaches its first place.
class NearbyCollectorThreadTest : public NearbyCollectorTest {
protected:
    NearbyCollector& StartHeld(uint16_t category) {
        NearbyCollector& c = Make(category);
        engine_.CloseGate();
        c.Start();
        engine_.AwaitWorkerAtGate();
        return c;
    }
    // Waits until the paused worker waits in its callback.
    static void AwaitWaiting(NearbyCollector& c) {
        while (!c.waiting()) std::this_thread::yield();
    }
    // The features posted and not yet taken.
    size_t Queued() {
        size_t n = 0;
        for (const WndMsg& m : mgr_->Queue().Snapshot()) n += m.type == kNearbyMessage ? 1 : 0;
        return n;
    }
};

TEST_F(NearbyCollectorThreadTest, APauseHoldsTheWorkerAndAResumeReleasesIt) {
    NearbyCollector& c = StartHeld(test::kNearbyLodgingCode);
    c.Pause();
    EXPECT_EQ(c.state(), NearbyCollector::kPaused);
    engine_.OpenGate();
    AwaitWaiting(c);
    // Held in its callback at the first place: nothing is posted.
    EXPECT_TRUE(c.IsBusy());
    EXPECT_EQ(Queued(), 0u);
    c.Resume();
    Collect(c);
    EXPECT_FALSE(c.waiting());
    EXPECT_TRUE(c.IsDone());
    EXPECT_EQ(c.rowCount(), 10);
}

TEST_F(NearbyCollectorThreadTest, AStopWhilePausedStaysPausedUntilAResume) {
    NearbyCollector& c = StartHeld(test::kNearbyLodgingCode);
    c.Pause();
    engine_.OpenGate();
    AwaitWaiting(c);
    EXPECT_EQ(c.Stop(), 0);
    EXPECT_EQ(c.state(), NearbyCollector::kPaused);
    EXPECT_TRUE(c.waiting());
    EXPECT_TRUE(c.IsBusy());
    EXPECT_EQ(Queued(), 0u);
    c.Resume();
    Collect(c);
    // The stop was left behind: the run went on to its end.
    EXPECT_TRUE(c.IsDone());
    EXPECT_EQ(c.rowCount(), 10);
}

TEST_F(NearbyCollectorThreadTest, PauseAndResumeDoNotUndoAStop) {
    NearbyCollector& c = StartHeld(test::kNearbyLodgingCode);
    EXPECT_EQ(c.Stop(), 0);
    c.Pause();
    c.Resume();
    EXPECT_EQ(c.state(), NearbyCollector::kCancel);
    engine_.OpenGate();
    Collect(c);
    EXPECT_EQ(c.rowCount(), 0);
    EXPECT_FALSE(c.IsDone());
    EXPECT_EQ(c.Stop(), 0);  // the state stays 3, not idle
}

TEST_F(NearbyCollectorThreadTest, TheTwoHundredthRowEndsAPausedRun) {
    NearbyCollector& c = StartHeld(test::kNearbyRestaurantCode);
    c.Pause();
    engine_.OpenGate();
    AwaitWaiting(c);
    // 200 restaurants arrive while the page holds the worker at its first
    // place; a row does not resume a pause it did not make.
    int32_t added = 0;
    for (uint32_t a = 0; a < card_->features.featureCount() && added < NearbyCollector::kMaxRows; ++a) {
        if (card_->features.ReadCode(a) != test::kNearbyRestaurantCode) continue;
        ASSERT_EQ(c.state(), NearbyCollector::kPaused);
        ASSERT_EQ(c.AddRow(readers_, 0, false, {static_cast<int32_t>(a), 100}), 0);
        ++added;
    }
    ASSERT_EQ(added, NearbyCollector::kMaxRows);
    EXPECT_EQ(c.state(), NearbyCollector::kCancel);
    while (c.IsBusy()) std::this_thread::yield();
    // Ended at the place it was held at: nothing was posted.
    EXPECT_FALSE(c.IsDone());
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(c.rowCount(), NearbyCollector::kMaxRows);
    EXPECT_EQ(list_->GetCount(), NearbyCollector::kMaxRows);
    // A late message adds nothing.
    EXPECT_EQ(c.AddRow(readers_, 0, false, {card_->FeatureNamed(u"Hotel 1"), 5}), 1);
    EXPECT_EQ(c.rowCount(), NearbyCollector::kMaxRows);
}

TEST_F(NearbyCollectorThreadTest, DestructionWakesAndJoinsAPausedWorker) {
    NearbyCollector& c = StartHeld(test::kNearbyRestaurantCode);
    c.Pause();
    engine_.OpenGate();
    AwaitWaiting(c);
    collector_.reset();  // returns once the worker has ended
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(engine_.releases.load(), 1);
}

}  // namespace nearby_collector_test
}  // namespace
}  // namespace nav
