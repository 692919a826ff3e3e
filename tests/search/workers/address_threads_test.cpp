// The address texts of point rows: the nearest road to a POI, the address
// of a link (its road's name and the named places of its side), the row
// form of a road name, and the three address threads on their real
// threads with the window manager's real queue, on a card written with the
// low-level writers (nav/test/poi_address_card.h describes it).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nav/mapdb/road_texts.h"
#include "nav/search/workers/address_workers.h"
#include "nav/test/poi_address_card.h"
#include "nav/test/wait.h"
#include "worker_fixture.h"

namespace nav::search::address_threads_test {
namespace {

constexpr uint32_t kAddressResult = 281;

std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

// The address of the 240-letter road: its place cut to fill 254 units.
std::u16string LongRoadAddress() { return Repeat(u'R', 240) + u", " + Repeat(u'L', 12); }

// Runs the lookup and formatting functions directly on the test's own thread, so a wrong text
// shows up here apart from any paging. Googletest builds a new fixture for each test, so each one
// opens a card of its own.
class AddressText : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests below can use the
    // readers without checking that the card opened.
    void SetUp() override { ASSERT_EQ(card_.Open(), 0); }

    // Returns the text by the length the formatter reports, not by a terminator: the buffer is
    // filled with '#', so a length that is too long brings '#' into the comparison. The EXPECT
    // lines do not stop the helper, so a negative result is raised to 0 before the cast; as a huge
    // size_t it would make substr return the whole buffer.
    std::u16string Address(const LinkRef& link, uint8_t nameCase = 1) {
        std::u16string out(kAddressRowUnits, u'#');
        const int n = FormatLinkAddress(card_.linkPlaces, card_.places, card_.names, card_.linkNames, card_.roads,
                                        card_.roadNames, link, 0, nameCase, out.data());
        EXPECT_GE(n, 0);
        EXPECT_LE(n, kAddressTextUnits);
        return out.substr(0, static_cast<size_t>(std::max(n, 0)));
    }

    test::PoiAddressCard card_;
};

TEST_F(AddressText, NearestLinkLooksAtTheTileAndItsEightNeighbours) {
    struct Case {
        const char* what;
        int16_t column, row;
        int32_t x, y;
        int result;
        LinkRef link;
    };
    // Ties go two ways: inside one tile the lower index wins, but between the own tile and a
    // neighbour the neighbour wins. In tile 0,0 the point at x 1200 is such a tie and gives link
    // 0; at x 1300 link 1 is nearer and is taken.
    const Case cases[] = {
        {"two links 200 units away in one tile: the lower index", 0, 0, 1200, 1000, 0, {0, 0, 0}},
        {"the nearer link", 0, 0, 1300, 1000, 0, {0, 0, 1}},
        {"no road in the tile: a neighbour's", 1, 0, 200, 1000, 0, {0, 0, 1}},
        {"own tile and neighbour 200 units away: the neighbour's", 2, 0, 3800, 1000, 0, {3, 0, 0}},
        {"no road in nine tiles", 10, 10, 2000, 2000, -1, {}},
        {"an unnamed link", 5, 0, 1000, 1100, 0, {5, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start values match no expected link, so a call that returns 0 without writing its
        // result fails the comparisons below.
        LinkRef out{99, 99, 0x3FFF};
        ASSERT_EQ(NearestLinkAround(c.column, c.row, c.x, c.y, card_.roads, &out), c.result);
        // With no road found only the return value counts; what the call leaves in the link is not
        // checked.
        if (c.result != 0) continue;
        EXPECT_EQ(out.column, c.link.column);
        EXPECT_EQ(out.row, c.link.row);
        EXPECT_EQ(out.word, c.link.word);  // no direction bits
    }
}

TEST_F(AddressText, LinkAddressIsTheRoadNameAndTheNamedPlacesOfItsSide) {
    struct Case {
        const char* what;
        LinkRef link;
        std::u16string text;
    };
    // Tile 4 has the same link twice: word 0 gives the second side's places, 0x4000 the first
    // side's. The link of no tile expects an empty text with a length of 0; a negative result
    // would already fail inside Address.
    const Case cases[] = {
        {"road and three places", {0, 0, 0}, std::u16string(test::kPaMillLane)},
        {"two skip marks in a row", {0, 0, 2}, std::u16string(test::kPaBorderWay)},
        {"no place of the chain named: the road alone", {2, 0, 0}, std::u16string(test::kPaStationRoad)},
        {"a skip mark: the next place by its byte alone", {3, 0, 0}, std::u16string(test::kPaWaterLane)},
        {"the second side without direction bits", {4, 0, 0}, std::u16string(test::kPaLongRoad)},
        {"the first side for direction 0x4000", {4, 0, 0x4000}, std::u16string(test::kPaLongRoadFirstSide)},
        {"an unnamed link: the named link its road comes from, with its places", {5, 0, 0},
         std::u16string(test::kPaLongRoad)},
        {"a ring of unnamed links ends", {6, 0, 0}, std::u16string(test::kPaRing)},
        {"a road and place cut at 254 units", {0, 5, 0}, LongRoadAddress()},
        {"a road name of 254 units gets no place", {0, 5, 1}, Repeat(u'S', 254)},
        {"a road name of 255 units is cut", {0, 5, 2}, Repeat(u'T', 254)},
        {"a link of no tile", {1, 0, 0}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Address(c.link), c.text);
    }
}

TEST_F(AddressText, RowRoadNameIsBuiltOfItsPiecesAsTheyFit) {
    struct Case {
        const char16_t* record;
        uint8_t nameCase;
        int capacity;
        std::u16string text;
    };
    // Pieces are tried one by one against the space left. At capacity 10, "NE Rue" takes 6 units
    // and "Blanche" would make 13, so it is left out; " E" and " W" still fit and end at exactly
    // 10. The whole capacity may thus hold text, with no unit kept back for a terminator.
    const Case cases[] = {
        // The street type in its short form, then its separator.
        {u"AVENUE FOCH", 1, 256, u"AV. FOCH"},
        {u"AVENUE FOCH", 0, 256, u"Av. Foch"},
        // Leading affix, a street type without separator, core, suffix after
        // its separator, trailing affix.
        {u"RueBlanche E", 1, 256, u"NE RueBlanche E W"},
        // The core does not fit: the pieces that do stay.
        {u"RueBlanche E", 1, 10, u"NE Rue E W"},
        // A suffix flagged without separator.
        {u"ParkwegN", 1, 256, u"ParkwegN"},
        {u"MAIN STREET", 0, 256, u"Main Street"},
        {u"MAIN STREET", 1, 256, u"MAIN STREET"},
        // Only class 0 is folded.
        {u"A1", 0, 256, u"A1"},
    };
    // Each row runs under both switch values, so it meets the switch once in agreement with its
    // own flag and once against it.
    for (const bool global : {false, true}) {
        // The program's switch says the opposite of the flag: the flag rules.
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::string(c.record, c.record + std::char_traits<char16_t>::length(c.record))
                                            << " case " << int(c.nameCase) << " capacity " << c.capacity);
            SetKeepNameCase(global);
            // The id is looked up by the text as recorded, such as "AVENUE FOCH", not by the row
            // form "AV. FOCH". A negative id formats to length 0, so a record that is not found
            // must stop the test here, where the cause is plain.
            const int64_t id = card_.NameId(c.record);
            ASSERT_GE(id, 0);
            // Longer than the largest capacity of 256, so that a write past the capacity lands in
            // the buffer and can be seen.
            std::u16string out(300, u'#');
            const int n = FormatRowRoadName(card_.roadNames, c.nameCase, id, out.data(), c.capacity);
            ASSERT_EQ(n, static_cast<int>(c.text.size()));
            EXPECT_EQ(out.substr(0, static_cast<size_t>(n)), c.text);
            // Everything from the capacity on must still be '#': for capacity 10 that is 290
            // units. Units between the text's end and the capacity are left unchecked.
            EXPECT_EQ(out.substr(static_cast<size_t>(c.capacity)), Repeat(u'#', 300 - static_cast<size_t>(c.capacity)));
        }
    }
    // The switch belongs to the whole program and outlives this test, so it is left at true
    // whatever order the loop uses.
    SetKeepNameCase(true);
    char16_t out[256];
    // Both ids that stand for no name give an empty text, not an error, so a caller can add the
    // length without a special case.
    EXPECT_EQ(FormatRowRoadName(card_.roadNames, 1, -1, out, 256), 0);
    EXPECT_EQ(FormatRowRoadName(card_.roadNames, 1, kNoNameId, out, 256), 0);
}

TEST(FoldNameCase, TheFlagDecidesAndTheSwitchIsNotRead) {
    struct Case {
        uint8_t nameCase;
        bool allLower;
        std::u16string in, out;
    };
    // A nameCase of 1 leaves the text alone even when allLower is set. With 0, a letter after a
    // space, a hyphen or an opening bracket keeps its capital, as in "Saint-Jean (Nord)"; allLower
    // drops those capitals too.
    const Case cases[] = {
        {1, false, u"HIGH STREET", u"HIGH STREET"},
        {1, true, u"HIGH STREET", u"HIGH STREET"},
        {0, false, u"HIGH STREET", u"High Street"},
        {0, false, u"SAINT-JEAN (NORD)", u"Saint-Jean (Nord)"},
        {0, true, u"HIGH STREET", u"high street"},
    };
    for (const bool global : {false, true}) {
        SetKeepNameCase(global);
        for (const Case& c : cases) {
            std::u16string t = c.in;
            // Folding rewrites the text in place at its old length, so each pass works on a fresh
            // copy of the input.
            FoldNameCase(c.nameCase, t.data(), t.size(), c.allLower);
            EXPECT_EQ(t, c.out) << int(c.nameCase) << " " << c.allLower << " " << global;
        }
    }
    SetKeepNameCase(true);
}

// ---- The threads ----------------------------------------------------------

struct Row {
    uint32_t index;
    std::u16string text;
};

class AddressThreadsTest : public workers_test::WorkerFixture {
protected:
    // The map may be null, which one test uses on purpose. A nameCase of 1 keeps the recorded
    // capitals, the same as the default of AddressText::Address, so both fixtures can expect the
    // same texts. The type matters to the category case below; the other callers leave it at 0.
    AddressWorkerParams Params(MapDb* db, std::vector<int32_t> ids, uint8_t type = 0) {
        AddressWorkerParams p;
        p.target = window_;
        p.messageType = kAddressResult;
        p.mapDb = db;
        p.nameLanguage = 0;
        p.nameCase = 1;
        p.setBOrFilterKind = type;
        p.ids = std::move(ids);
        return p;
    }

    // Takes every page until the final message as a list page does: the
    // rows are copied, then the worker resumed. The page starts in order.
    std::vector<std::u16string> TakeAllPages(SearchWorker& worker, std::vector<uint32_t>* starts) {
        std::vector<std::u16string> rows;
        // Only a message with more at 0 ends the loop, and it brings no rows. Nine ids therefore
        // take three messages: six rows from row 0, three rows from row 6, then the end.
        for (;;) {
            WndMsg m = Next();
            EXPECT_EQ(m.type, kAddressResult);
            EXPECT_EQ(m.windowId, window_);
            AddressPage page = TakeAddressPage(&m);
            if (page.more == 0) {
                EXPECT_EQ(page.rows, nullptr);
                break;
            }
            // A fatal ASSERT needs a function returning void, so the failure is recorded by hand
            // and the loop left before the null rows are read.
            if (!page.rows) {
                ADD_FAILURE() << "a page without rows";
                break;
            }
            starts->push_back(page.firstRow);
            for (int r = 0; r < page.rowCount; ++r) rows.emplace_back(page.rows->Row(r));
            if (page.rowCount == kAddressPageRows) {
                // A full page holds the thread until its rows are taken.
                EXPECT_EQ(worker.State(), kWorkerHold);
                // A shorter page needs no resume, since the worker goes on to the final message by
                // itself. Without this call after a full page the loop would wait for a message
                // that the held worker does not send.
                worker.Resume();
            }
        }
        return rows;
    }
};

TEST_F(AddressThreadsTest, PoiAddressesComeInPagesOfSixWithHoldAndResume) {
    test::PoiAddressCard card;
    ASSERT_EQ(card.Open(), 0);
    // Declared after the card, so it is destroyed first: the parameters carry only a pointer to
    // the card's database.
    SearchWorker worker(WorkerKind::kPoiAddress);
    ASSERT_EQ(StartAddressThread(&worker, Params(&card.db(), {0, 1, 2, 3, 4, 5, 6, 7, -1})), 0);
    std::vector<uint32_t> starts;
    const std::vector<std::u16string> rows = TakeAllPages(worker, &starts);
    // The starts are row numbers, not page numbers.
    EXPECT_EQ(starts, (std::vector<uint32_t>{0, 6}));
    const std::vector<std::u16string> want = {
        std::u16string(test::kPaMillLane),    // the tie in one tile: the lower index
        std::u16string(test::kPaHighStreet),  //
        std::u16string(test::kPaHighStreet),  // no road in its tile: the neighbour's
        std::u16string(test::kPaWaterLane),   // own tile against neighbour: the neighbour
        u"",                                  // nothing in nine tiles
        std::u16string(test::kPaLongRoad),    // the unnamed link's road
        std::u16string(test::kPaRing),        // the ring ends
        LongRoadAddress(),                    // cut at 254 units
        u"",                                  // id -1
    };
    EXPECT_EQ(rows, want);
    // The final message can arrive before the thread has reached its quit state, so the state is
    // waited for, not read once.
    ASSERT_TRUE(test::WaitUntil([&] { return worker.State() == kWorkerQuit; }));
    worker.StopAddresses();
}

TEST_F(AddressThreadsTest, FeatureAndCategoryAddressesFollowTheRecordsLinks) {
    test::PoiAddressCard card;
    ASSERT_EQ(card.Open(), 0);
    // One row for each id, in the order of the ids. The ids -1 and 99 give empty rows and do not
    // end the run: the repeated id 0 after them still gets its address, alone on the second page.
    const std::vector<std::u16string> want = {
        std::u16string(test::kPaBorderWay), std::u16string(test::kPaLongRoad), std::u16string(test::kPaRing),
        Repeat(u'S', 254), u"" /* -1 */, u"" /* no such feature */, std::u16string(test::kPaBorderWay)};
    for (const WorkerKind kind : {WorkerKind::kFeatureAddress, WorkerKind::kCategoryAddress}) {
        SCOPED_TRACE(static_cast<int>(kind));
        SearchWorker worker(kind);
        ASSERT_EQ(StartAddressThread(&worker, Params(&card.db(), {0, 1, 2, 3, -1, 99, 0})), 0);
        std::vector<uint32_t> starts;
        EXPECT_EQ(TakeAllPages(worker, &starts), want);
        EXPECT_EQ(starts, (std::vector<uint32_t>{0, 6}));
        worker.StopAddresses();
    }
}

TEST_F(AddressThreadsTest, ReadersThatDoNotOpenLeaveTheRowsEmpty) {
    test::PoiAddressCard bare(test::PoiAddressCardOptions{false, false});
    ASSERT_EQ(bare.Open(), 0);
    test::PoiAddressCard card;
    ASSERT_EQ(card.Open(), 0);
    struct Case {
        const char* what;
        WorkerKind kind;
        MapDb* db;
        uint8_t type;
    };
    // The category case uses the full card, whose type 0 works in the test above; only type 3 has
    // no table there.
    const Case cases[] = {
        {"no POI set", WorkerKind::kPoiAddress, &bare.db(), 0},
        {"no feature table", WorkerKind::kFeatureAddress, &bare.db(), 0},
        {"no table of the category's type", WorkerKind::kCategoryAddress, &card.db(), 3},
        {"no map", WorkerKind::kFeatureAddress, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SearchWorker worker(c.kind);
        // The start succeeds even with a null map. What cannot be opened shows only in the rows,
        // unlike a worker of the wrong kind, which is refused at once with -1.
        ASSERT_EQ(StartAddressThread(&worker, Params(c.db, {0, 1, 2, 3, 4, 5, 0}, c.type)), 0);
        std::vector<uint32_t> starts;
        // Seven empty texts for seven ids: the paging is the same as with data, so a list waiting
        // for its rows still gets every page and the final message.
        EXPECT_EQ(TakeAllPages(worker, &starts), std::vector<std::u16string>(7));
        EXPECT_EQ(starts, (std::vector<uint32_t>{0, 6}));
        worker.StopAddresses();
    }
}

// The null map is not what causes the -1, as the test above starts a worker without one. The
// feature start also refuses a POI worker, although StartAddressThread accepts that kind.
TEST_F(AddressThreadsTest, StartRefusesAWorkerOfAnotherKind) {
    SearchWorker list(WorkerKind::kNearby);
    EXPECT_EQ(StartAddressThread(&list, Params(nullptr, {0})), -1);
    SearchWorker poi(WorkerKind::kPoiAddress);
    EXPECT_EQ(StartFeatureAddressThread(&poi, Params(nullptr, {0})), -1);
    EXPECT_EQ(StartAddressThread(nullptr, Params(nullptr, {0})), -1);
}

}  // namespace
}  // namespace nav::search::address_threads_test
