// The street step of the engine on the address card: the start list with
// the city's recent streets first, typed text through the real street
// worker and the window manager's queue into ShowStreetPage, choosing a
// street (plain, split inside the city, in several places), the street's
// texts and position, and restoring the city's last street.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "nav/search/engine/city_lister.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/workers/street_worker.h"
#include "nav/test/address_card.h"
#include "nav/test/wait.h"
#include "nav/text/text.h"
#include "nav/ui/list_box.h"
#include "nav/ui/text_controls.h"
#include "nav/userdata/recent_searches.h"
#include "toolkit_fixture.h"

namespace nav::search::street_step_test {
namespace {

constexpr std::array<uint32_t, 5> kColours = {0x0011, 0x0022, 0x0033, 0x0044, 0x0055};

using engine_test::AttachPlainView;

std::string U8(std::u16string_view s) { return Utf16ToUtf8String(std::u16string(s)); }

bool SameLink(const LinkRef& a, const LinkRef& b) {
    return a.column == b.column && a.row == b.row && a.index() == b.index();
}

class StreetStepTest : public engine_test::AddressEngineTest<> {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        Make();
    }
    void Make(const test::AddressCardOptions& options = {}, const char* regionCode = "eu") {
        ASSERT_NO_FATAL_FAILURE(MakeOnAddressCard(options, regionCode, kColours));
        view_ = AttachPlainView(*engine_, {kResultList, kResultList, kResultLabel});
        engine_->SetRegion(0);
    }
    // Chooses a city as the city list does (kind 0: an area entry, 1: a
    // postcode's set-1 index; id -1: the whole region).
    void ChooseCity(uint8_t kind, int32_t id, std::u16string_view text) {
        if (id == -1) {
            engine_->SelectCityByName(text.data(), static_cast<int>(text.size()));
            return;
        }
        engine_->GetCityList()->SetRow(0, kind, id);
        ASSERT_EQ(engine_->SelectCity(0, text.data(), static_cast<int>(text.size())), 0);
    }
    // As the form does before it opens the street page.
    void ChooseAlton() {
        ChooseCity(0, card_->City(u"Alton"), u"Alton");
        ASSERT_TRUE(engine_->CityHasStreets());
    }

    // Remembers a street under the selected city (the last one given ends
    // up as entry 0).
    void Remember(std::u16string_view street, uint8_t partFlag = 0, uint8_t areaType = 0, int32_t areaId = 0) {
        RecentItemKey key;
        key.itemId = card_->NameId(street);
        key.itemByte1 = partFlag;
        key.itemByte2 = areaType;
        key.itemValue = areaId;
        ASSERT_TRUE(store_->AddItem(engine_->cityKind(), engine_->cityId(), key));
    }

    std::vector<std::string> Rows(int child) const {
        std::vector<std::string> out;
        for (int32_t r = 0; r < view_->GetRowCount(child); ++r) out.push_back(U8(view_->Row(child, r)->textString()));
        return out;
    }
    // "text|highlighted letters" of each row.
    std::vector<std::string> LitRows(int child) const { return engine_test::LitRows(*view_, child); }
    std::vector<int32_t> RowIds(int n) const {
        std::vector<int32_t> ids;
        for (int r = 0; r < n; ++r) ids.push_back(engine_->rowId(r));
        return ids;
    }
    std::string Field() const {
        const char16_t* t = view_->GetChildText(2, 0);
        return t ? U8(std::u16string_view(t, static_cast<size_t>(view_->GetChildTextLength(2, 0)))) : "";
    }
    void WriteNothing() { view_->SetChildText(2, u"", 0, nullptr); }
    std::string StreetText() const {
        std::u16string t;
        return engine_->GetStreetText(&t) == 0 ? U8(t) : "<none>";
    }

    // A page as the worker posts it.
    static std::unique_ptr<StreetPageMessage> Page(uint8_t pass, std::vector<int32_t> indexes) {
        auto p = std::make_unique<StreetPageMessage>();
        p->pass = pass;
        p->count = static_cast<uint8_t>(indexes.size());
        p->indexes = std::move(indexes);
        return p;
    }

    // Types a text as the street page does and shows every page the worker
    // posts for it (once it has gone idle) in the child.
    int TypeAndShow(uint16_t window, const std::u16string& text, int child, int rows) {
        engine_->MatchStreetInput(false, rows, text.data(), static_cast<int>(text.size()), window,
                                  kStreetPageMessageType);
        EXPECT_TRUE(test::WaitUntil([&] { return !engine_->IsStreetWorkerBusy(); }));
        int shown = 0;
        while (mgr_->Queue().HasMessages()) {
            WndMsg m;
            if (mgr_->GetMessage(&m) < 0) continue;
            if (m.type != kStreetPageMessageType) continue;
            EXPECT_EQ(m.windowId, window);
            const std::unique_ptr<StreetPageMessage> page = TakeStreetPage(&m);
            if (!page || page->Text() != text) continue;
            engine_->ShowStreetPage(child, *page, text.data(), static_cast<int>(text.size()));
            ++shown;
        }
        return shown;
    }

};

TEST_F(StreetStepTest, StartListShowsRecentStreetsFirst) {
    ChooseAlton();
    Remember(u"Mill Lane");
    Remember(u"Cross Road");
    Remember(u"High Street");
    engine_->ListStreetsStart();
    // Three stored, two rows: entries 0 and 1 only, in the remembered
    // colours.
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"High Street", "Cross Road"}));
    EXPECT_EQ(engine_->recentRows(), 2);
    EXPECT_EQ(RowIds(3), (std::vector<int32_t>{card_->NameId(u"High Street"), card_->NameId(u"Cross Road"), -1}));
    const ListItem* row = view_->Row(0, 0);
    EXPECT_EQ(std::vector<int32_t>(row->painterWords + 1, row->painterWords + 6),
              (std::vector<int32_t>{0x22, 0x22, 0x22, 0x44, 0x55}));

    // The full list: the three recent streets, then the city's streets by
    // street index in the normal colours, row ids the street indexes.
    engine_->ListStreets(u"", 0, 0, kStreetPageMessageType);
    EXPECT_EQ(engine_->recentRows(), 3);
    ASSERT_EQ(view_->GetRowCount(1), 9);
    EXPECT_EQ(Rows(1)[2], "Mill Lane");
    EXPECT_EQ(engine_->rowId(3), card_->Street(u"A1"));
    const ListItem* plain = view_->Row(1, 3);
    EXPECT_EQ(std::vector<int32_t>(plain->painterWords + 1, plain->painterWords + 6),
              (std::vector<int32_t>{0x11, 0x22, 0x33, 0x44, 0x55}));
}

TEST_F(StreetStepTest, StreetOfTwoAreasIsOneRow) {
    // Border Way, High Street and Mill Lane lie in both of Alton's areas.
    ChooseAlton();
    engine_->ListStreets(u"", 0, 0, kStreetPageMessageType);
    EXPECT_EQ(engine_->recentRows(), 0);
    const std::vector<std::string> rows = Rows(1);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 1, rows.end()),
              (std::vector<std::string>{"Border Way", "Cross Road", "High Street", "Long Road", "Mill Lane"}));
    EXPECT_EQ(RowIds(7), (std::vector<int32_t>{card_->Street(u"A1"), card_->Street(u"Border Way"),
                                               card_->Street(u"Cross Road"), card_->Street(u"High Street"),
                                               card_->Street(u"Long Road"), card_->Street(u"Mill Lane"), -1}));
}

TEST_F(StreetStepTest, RecentRowsOfNarrowedStreetsNameTheirArea) {
    ChooseAlton();
    Remember(u"High Street", 1, 1, card_->Postcode(u"AL1 2BB"));
    Remember(u"Mill Lane", 1, 0, test::kAddrNorthEnd);
    engine_->ListStreets(u"", 0, 0, kStreetPageMessageType);
    const std::vector<std::string> rows = Rows(1);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], "Mill Lane(North End)");
    EXPECT_EQ(rows[1], "High Street(AL1 2BB)");
}

TEST_F(StreetStepTest, RecentRowPicksTheEntryItShows) {
    ChooseAlton();
    Remember(u"Cross Road");
    Remember(u"Mill Lane");
    // The most recent entry names a street the map does not have (any
    // longer): it is passed over, and the rows below it keep their entries.
    RecentItemKey gone;
    gone.itemId = 0x7FFFFF0;
    ASSERT_TRUE(store_->AddItem(0, engine_->cityId(), gone));
    engine_->ListStreetsStart();
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"Mill Lane", "Cross Road"}));
    ASSERT_EQ(engine_->SelectStreet(1), 0);
    EXPECT_EQ(engine_->street().nameId, card_->NameId(u"Cross Road"));
    EXPECT_EQ(StreetText(), "Cross Road");
}

TEST_F(StreetStepTest, TypedTextThroughTheWorker) {
    const uint16_t window = mgr_->CreateWindow(kRootWindowId, 0, 0, 100, 100, true);
    mgr_->ShowWindow(window);
    Pump();
    ChooseAlton();
    Remember(u"High Street");
    engine_->ListStreetsStart();
    engine_->StartStreetWorker();
    ASSERT_NE(engine_->streetWorker(), nullptr);

    struct Case {
        const char16_t* text;
        int child;
        int rows;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {u"M", 0, 2, {"Mill Lane|M"}},
        // A later word: pass 2.
        // The letter marked is the one that begins the word it matched.
        {u"R", 1, 70, {"Cross Road|R", "Long Road|R"}},
        {u"L", 1, 70, {"Long Road|L", "Mill Lane|L"}},
        // Both words: the third pass.
        {u"C R", 1, 70, {"Cross Road|Cr"}},
        {u"Q", 0, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        EXPECT_GE(TypeAndShow(window, c.text, c.child, c.rows), 1);
        EXPECT_EQ(LitRows(c.child), c.shown);
        EXPECT_EQ(engine_->recentRows(), 0);
    }
    // Deleting the last letter shows the start list again.
    engine_->MatchStreetInput(true, 2, u"", 0, window, kStreetPageMessageType);
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"High Street", "A1"}));
    EXPECT_EQ(engine_->recentRows(), 1);
}

TEST_F(StreetStepTest, WorkerSearchesOnlyTheChosenPart) {
    const uint16_t window = mgr_->CreateWindow(kRootWindowId, 0, 0, 100, 100, true);
    mgr_->ShowWindow(window);
    Pump();
    ChooseAlton();
    ASSERT_TRUE(engine_->CityHasParts());
    engine_->ShowCityParts();
    // South End: Border Way, High Street and Mill Lane, but no Cross Road.
    int southEnd = -1;
    for (int r = 0; r < view_->GetRowCount(0); ++r) {
        if (U8(view_->Row(0, r)->textString()) == "South End") southEnd = r;
    }
    ASSERT_GE(southEnd, 0);
    ASSERT_EQ(engine_->SelectCityPart(southEnd), 0);
    ASSERT_TRUE(engine_->CityHasStreets());
    engine_->StartStreetWorker();
    TypeAndShow(window, u"C", 1, 70);
    EXPECT_EQ(Rows(1), std::vector<std::string>{});
    TypeAndShow(window, u"W", 1, 70);
    EXPECT_EQ(Rows(1), (std::vector<std::string>{"Border Way"}));
    // Closing the street page keeps the chosen part for the next opening.
    engine_->CancelStreetList();
    EXPECT_TRUE(engine_->CityHasStreets());
    EXPECT_EQ(engine_->areaList().size(), 1u);
    engine_->ListStreets(u"", 0, 0, kStreetPageMessageType);
    EXPECT_EQ(Rows(1), (std::vector<std::string>{"Border Way", "High Street", "Mill Lane"}));
    engine_->StopStreetWorker();
    EXPECT_EQ(engine_->streetWorker(), nullptr);
}

TEST_F(StreetStepTest, LaterPassesAppendAndClearTheRestOfTheIds) {
    ChooseAlton();
    const int32_t a1 = card_->Street(u"A1"), mill = card_->Street(u"Mill Lane");
    engine_->ShowStreetPage(1, *Page(1, std::vector<int32_t>(70, a1)), u"", 0);
    EXPECT_EQ(engine_->rowId(69), a1);
    engine_->ShowStreetPage(1, *Page(1, std::vector<int32_t>(40, a1)), u"", 0);
    EXPECT_EQ(view_->GetRowCount(1), 40);
    engine_->ShowStreetPage(1, *Page(2, {mill, mill}), u"", 0);
    EXPECT_EQ(view_->GetRowCount(1), 42);
    EXPECT_EQ(Rows(1)[40], "Mill Lane");
    EXPECT_EQ(engine_->rowId(39), a1);
    EXPECT_EQ(engine_->rowId(40), mill);
    EXPECT_EQ(engine_->rowId(41), mill);
    for (int r = 42; r < 70; ++r) EXPECT_EQ(engine_->rowId(r), -1) << r;
}

TEST_F(StreetStepTest, PageNeverGoesPastTheLastRowOrItsIndexes) {
    ChooseAlton();
    const int32_t a1 = card_->Street(u"A1"), mill = card_->Street(u"Mill Lane");
    // A page that says more than it holds shows what it holds.
    const std::unique_ptr<StreetPageMessage> shortPage = Page(1, {mill, a1});
    shortPage->count = 60;
    engine_->ShowStreetPage(1, *shortPage, u"", 0);
    EXPECT_EQ(Rows(1), (std::vector<std::string>{"Mill Lane", "A1"}));
    EXPECT_EQ(engine_->rowId(2), -1);
    // A page appended to 68 rows fills rows 68 and 69 only.
    engine_->ShowStreetPage(1, *Page(1, std::vector<int32_t>(68, a1)), u"", 0);
    engine_->ShowStreetPage(1, *Page(2, {mill, mill, mill, mill, mill}), u"", 0);
    EXPECT_EQ(view_->GetRowCount(1), 70);
    EXPECT_EQ(engine_->rowId(69), mill);
    EXPECT_EQ(engine_->recentRows(), 0);
    // A further page finds no room at all.
    engine_->ShowStreetPage(1, *Page(3, {mill}), u"", 0);
    EXPECT_EQ(view_->GetRowCount(1), 70);
    EXPECT_EQ(engine_->recentRows(), 0);
}

TEST_F(StreetStepTest, RowsOutsideTheListSelectNothing) {
    ChooseAlton();
    engine_->ListStreets(u"", 0, 0, kStreetPageMessageType);
    for (int row : {-1, 6, 69, 70, 71, 1000, -1000}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(engine_->SelectStreet(row), -1);
        EXPECT_EQ(engine_->street().nameId, -1);
    }
}

TEST_F(StreetStepTest, PlainStreetIsSelectedWithItsLinksAndRemembered) {
    ChooseAlton();
    engine_->ListStreets(u"", 0, 0, kStreetPageMessageType);
    ASSERT_EQ(Rows(1).size(), 6u);
    ASSERT_EQ(Rows(1)[2], "Cross Road");
    ASSERT_EQ(engine_->SelectStreet(2), 0);
    EXPECT_EQ(engine_->street().nameId, card_->NameId(u"Cross Road"));
    EXPECT_EQ(engine_->street().partFlag, 0);
    EXPECT_EQ(StreetText(), "Cross Road");
    const std::vector<LinkRef>& links = engine_->streetLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_TRUE(SameLink(links[0], card_->Link(u"Cross Road", 0)));
    EXPECT_TRUE(SameLink(links[1], card_->Link(u"Cross Road", 1)));
    LinkRef position{};
    engine_->GetResultPosition(&position);
    EXPECT_TRUE(SameLink(position, card_->Link(u"Cross Road", 0)));
    EXPECT_EQ(engine_->resultPercent(), 50);
    EXPECT_EQ(engine_->resultSide(), 3);
    RecentItemKey stored;
    ASSERT_TRUE(store_->GetEntry(0, engine_->cityId(), 0, &stored));
    EXPECT_EQ(stored.itemId, card_->NameId(u"Cross Road"));

    // Chosen again from the start list, as a recent row.
    engine_->ListStreetsStart();
    ASSERT_EQ(engine_->recentRows(), 1);
    ASSERT_EQ(engine_->SelectStreet(0), 0);
    EXPECT_EQ(engine_->street().nameId, card_->NameId(u"Cross Road"));
    EXPECT_EQ(engine_->streetLinks().size(), 2u);
}

TEST_F(StreetStepTest, SplitAndSpreadStreets) {
    struct Case {
        const char* regionCode;
        bool wholeRegion;
        const char16_t* street;
        int result;
    };
    const Case cases[] = {
        // In the whole region Long Road lies in Alton and Berwick.
        {"eu", true, u"Long Road", 2},
        // A map of this code lists no further.
        {"BR", true, u"Long Road", 0},
        // Mill Lane splits between Alton's districts, but lies in one
        // place: it is chosen whole.
        {"eu", true, u"Mill Lane", 0},
        {"eu", false, u"Mill Lane", 0},
        {"eu", false, u"High Street", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.regionCode) + " " + U8(c.street));
        Make({}, c.regionCode);
        if (c.wholeRegion) {
            ChooseCity(0, -1, u"");
        } else {
            ChooseAlton();
        }
        ASSERT_TRUE(engine_->CityHasStreets());
        engine_->ListStreets(u"", 0, 0, kStreetPageMessageType);
        int row = -1;
        const std::vector<std::string> rows = Rows(1);
        for (size_t r = 0; r < rows.size(); ++r) {
            if (rows[r] == U8(c.street)) row = static_cast<int>(r);
        }
        ASSERT_GE(row, 0);
        EXPECT_EQ(engine_->SelectStreet(row), c.result);
        EXPECT_EQ(engine_->street().nameId, card_->NameId(c.street));
        EXPECT_FALSE(engine_->streetLinks().empty());
        LinkRef position{};
        engine_->GetResultPosition(&position);
        EXPECT_TRUE(SameLink(position, engine_->streetLinks().front()));
        // Only a street chosen whole is remembered.
        RecentItemKey stored;
        EXPECT_EQ(store_->GetEntry(0, engine_->cityId(), 0, &stored), c.result == 0 && !c.wholeRegion);
    }
}

TEST_F(StreetStepTest, StreetTextAndSetStreet) {
    ChooseAlton();
    EXPECT_EQ(StreetText(), "<none>");
    int32_t id = 0;
    EXPECT_EQ(engine_->GetStreetId(&id), -1);
    StreetRecord none;
    EXPECT_EQ(engine_->GetSelectedStreet(&none, nullptr), -1);

    const LinkRef h1 = card_->Link(u"High Street", 1);
    StreetRecord record;
    record.nameId = card_->NameId(u"High Street");
    const std::u16string name = u"Main Street";
    std::copy(name.begin(), name.end(), record.name);
    record.nameLength = static_cast<uint8_t>(name.size());
    record.SetSecondName(u"Old Town");
    ASSERT_EQ(engine_->SetStreet(record, h1, 37), 0);
    EXPECT_EQ(StreetText(), "Main Street(Old Town)");
    EXPECT_EQ(engine_->GetStreetId(&id), 0);
    EXPECT_EQ(id, card_->NameId(u"High Street"));
    EXPECT_EQ(engine_->resultPercent(), 37);
    EXPECT_EQ(engine_->resultSide(), 3);
    // High Street has two links; the given one is its second.
    const BitSet& bits = engine_->streetBits();
    ASSERT_TRUE(bits.HasRange());
    EXPECT_EQ(bits.Low(), 0u);
    EXPECT_EQ(bits.High(), 1u);
    EXPECT_FALSE(bits.Test(0));
    EXPECT_TRUE(bits.Test(1));
    StreetRecord copy;
    std::vector<LinkRef> links;
    ASSERT_EQ(engine_->GetSelectedStreet(&copy, &links), 0);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(SameLink(links[0], h1));
    EXPECT_EQ(copy.secondNameLength, 8);

    // Two full fields: the second name gives way so that the text keeps to
    // 256 units.
    record.nameLength = StreetRecord::kMaxText;
    std::fill(std::begin(record.name), std::end(record.name), u'N');
    record.SetSecondName(std::u16string(StreetRecord::kMaxText, u'S'));
    engine_->SetStreet(record, h1, 50);
    std::u16string text;
    ASSERT_EQ(engine_->GetStreetText(&text), 0);
    EXPECT_EQ(text.size(), 256u);
    EXPECT_EQ(text.substr(126, 4), u"NN(S");
    EXPECT_EQ(text.back(), u')');
}

TEST_F(StreetStepTest, LocateCityAndCitiesWithoutStreets) {
    struct Case {
        uint8_t kind;
        int32_t id;
        bool streets;
        const char16_t* positionStreet;  // null: no position
        int link;
    };
    const Case cases[] = {
        {0, card_->City(u"Alton"), true, u"Cross Road", 0},
        {0, card_->City(u"Berwick"), true, u"Long Road", 1},
        {1, card_->Postcode(u"AL1 2BB"), true, u"High Street", 1},
        // The shorter code holds no street and has no position.
        {1, card_->Postcode(u"AL1"), false, nullptr, 0},
        {0, -1, true, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.id));
        Make();
        ChooseCity(c.kind, c.id, u"X");
        EXPECT_EQ(engine_->CityHasStreets(), c.streets);
        engine_->ListStreetsStart();
        EXPECT_EQ(view_->GetRowCount(0), c.streets ? 2 : 0);
        EXPECT_EQ(engine_->LocateCity(), c.positionStreet ? 1 : 0);
        if (!c.positionStreet) continue;
        LinkRef position{};
        engine_->GetResultPosition(&position);
        EXPECT_TRUE(SameLink(position, card_->Link(c.positionStreet, c.link)));
        ASSERT_EQ(engine_->streetLinks().size(), 1u);
        EXPECT_EQ(engine_->resultPercent(), 50);
    }
}

// Station Road is two streets of one name, one in each district of
// Berwick: choosing it asks which one is meant, the district's row narrows
// the links and their bits, and the choice comes back from the store with
// the same narrowed links.
TEST_F(StreetStepTest, SameNamedStreetsInTwoDistrictsAskWhichOneIsMeant) {
    ChooseCity(0, card_->City(u"Berwick"), u"Berwick");
    ASSERT_TRUE(engine_->CityHasStreets());
    engine_->ListStreets(u"", 0, 0, kStreetPageMessageType);
    const std::vector<std::string> rows = Rows(1);
    const auto at = std::find(rows.begin(), rows.end(), "Station Road");
    ASSERT_NE(at, rows.end());
    ASSERT_EQ(engine_->SelectStreet(static_cast<int>(at - rows.begin())), 1);
    ASSERT_EQ(engine_->streetLinks().size(), 2u);
    RecentItemKey stored;
    EXPECT_FALSE(store_->GetEntry(0, engine_->cityId(), 0, &stored));

    // The street detail list the form opens over the street page.
    ResultView* detail = AttachPlainView(*engine_, {kResultLabel, kResultList});
    engine_->ShowStreetCities();
    const char16_t* title = detail->GetChildText(0, 0);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::u16string(title, static_cast<size_t>(detail->GetChildTextLength(0, 0))), u"Station Road");
    std::vector<std::u16string> cityRows;
    for (int32_t r = 0; r < detail->GetRowCount(1); ++r) cityRows.push_back(detail->Row(1, r)->textString());
    ASSERT_EQ(cityRows, (std::vector<std::u16string>{u"New Town", u"Old Town"}));
    ASSERT_EQ(engine_->SelectStreetCity(1, u"Old Town", 8), 0);
    engine_->DetachView(detail);  // the view stack frees it

    const LinkRef s0 = card_->Link(u"Station Road", 0);
    auto expectOldTown = [&] {
        ASSERT_EQ(engine_->streetLinks().size(), 1u);
        EXPECT_TRUE(SameLink(engine_->streetLinks()[0], s0));
        const BitSet& bits = engine_->streetBits();
        ASSERT_TRUE(bits.HasRange());
        EXPECT_EQ(bits.High(), 1u);
        EXPECT_TRUE(bits.Test(0));
        EXPECT_FALSE(bits.Test(1));
        LinkRef position{};
        engine_->GetResultPosition(&position);
        EXPECT_TRUE(SameLink(position, s0));
        EXPECT_EQ(StreetText(), "Station Road(Old Town)");
        EXPECT_EQ(engine_->street().partFlag, 1);
    };
    expectOldTown();
    ASSERT_TRUE(store_->GetEntry(0, engine_->cityId(), 0, &stored));
    EXPECT_EQ(stored.itemId, card_->NameId(u"Station Road"));
    EXPECT_EQ(stored.itemByte1, 1);
    EXPECT_EQ(stored.itemByte2, 0);
    EXPECT_EQ(stored.itemValue, test::kAddrOldTown);

    // Back to the city later: the stored part narrows the street again.
    engine_->ResetStreet();
    WriteNothing();
    EXPECT_EQ(engine_->ShowSelectedCity(), 3);
    EXPECT_EQ(Field(), "Station Road(Old Town)");
    expectOldTown();
}

TEST_F(StreetStepTest, RestoringTheCitysLastStreet) {
    ChooseAlton();
    // No street remembered: the field is emptied.
    EXPECT_EQ(engine_->ShowSelectedCity(), 2);
    EXPECT_EQ(Field(), "");
    EXPECT_EQ(engine_->street().nameId, -1);

    Remember(u"Mill Lane", 1, 0, test::kAddrSouthEnd);
    EXPECT_EQ(engine_->ShowSelectedCity(), 3);
    EXPECT_EQ(Field(), "Mill Lane(South End)");
    EXPECT_EQ(engine_->street().partFlag, 1);
    LinkRef position{};
    engine_->GetResultPosition(&position);
    EXPECT_TRUE(SameLink(position, card_->Link(u"Mill Lane", 1)));

    // The region's most recent city brings its street along.
    engine_->ResetStreet();
    WriteNothing();
    EXPECT_EQ(engine_->ShowRegionState(0), 3);
    EXPECT_EQ(engine_->cityId(), card_->City(u"Alton"));
    EXPECT_EQ(Field(), "Mill Lane(South End)");

    // A remembered street the map no longer has is dropped.
    RecentItemKey gone;
    gone.itemId = 0x7FFFFF0;
    ASSERT_TRUE(store_->AddItem(0, engine_->cityId(), gone));
    EXPECT_EQ(engine_->ShowSelectedCity(), 2);
    EXPECT_EQ(Field(), "");
    EXPECT_EQ(engine_->street().nameId, -1);
}

}  // namespace
}  // namespace nav::search::street_step_test
