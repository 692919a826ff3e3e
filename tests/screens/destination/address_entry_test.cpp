// The address entry screens on the demonstration town, through the real
// step pages and a favourites store over fresh save files: home, office
// and memo entries by the store button and by the name keyboard, the road
// name of an empty name row, crossings, the postcode form, a full memo
// list, a city that cannot be placed, and a receiver that closes the chain
// while the screen fires.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/screens/destination/address_entry.h"
#include "nav/screens/destination/favourite_mgr.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/search/engine/search_engine.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_entry.h"
#include "nav/userdata/recent_searches.h"
#include "nav/userdata/user_data_store.h"
#include "address_form_fixture.h"

namespace nav::test {
namespace {
namespace address_entry_test {

// Converted to UTF-8 so that names compare with plain literals and print readably when a check
// fails.
std::string U8(std::u16string_view s) { return Utf16ToUtf8String(std::u16string(s)); }

// The receiver at the start of the chain.
struct FavReceiver {
    int fired = 0;
    // Stays true only while every payload so far was null; a single other payload clears it for
    // good.
    bool nullPayload = true;
    // Runs inside the callback after the counting, so a test can close pages while the screen is
    // still firing.
    std::function<void()> then;

    static void On(void* user, const char*, void* payload, intptr_t) {
        auto* r = static_cast<FavReceiver*>(user);
        ++r->fired;
        r->nullPayload = r->nullPayload && payload == nullptr;
        if (r->then) r->then();
    }
    // The binding carries a bare pointer to this receiver, so the receiver must outlive every page
    // opened with it.
    ResultBinding Binding() { return ResultBinding{this, &FavReceiver::On, 0}; }
};

class AddressEntryTest : public AddressFormFixture {
protected:
    void SetUp() override {
        AddressFormFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure is
        // checked here before its objects are used.
        if (HasFatalFailure()) return;
        // The files are written before the store opens them, so each test starts without a home,
        // an office or memos.
        WriteBlankSaveFiles(root_);
        store_ = std::make_unique<UserDataStore>();
        ASSERT_TRUE(store_->Open("\\save\\ext", "\\save\\bext"));
        recent_ = std::make_unique<RecentSearches>(store_.get());
        favourites_ = std::make_unique<FavouriteMgr>(store_.get());
        pgFavouriteMgr = favourites_.get();
        // The services are read, changed in two fields and written back, which keeps whatever else
        // is already set there.
        RoutePageServices s = GetRoutePageServices();
        s.store = store_.get();
        s.recentSearches = recent_.get();
        SetRoutePageServices(s);
        // Open asks for its screens by name, so they must be registered before a test makes one.
        RegisterAddressEntryPages();
    }

    // The base goes first, while the store and the managers that its pages may use still exist.
    // The global pointer is cleared before its object is deleted, and the store goes last because
    // the other two were built on it.
    void TearDown() override {
        AddressFormFixture::TearDown();
        pgFavouriteMgr = nullptr;
        favourites_.reset();
        recent_.reset();
        store_.reset();
    }

    // Through the page registry, as the location source menu opens it.
    AddressEntryScreen* Open(int32_t kind, bool postcodes = false) {
        PageRequest r;
        r.target = postcodes ? "AddressEntryAltScreen" : "AddressEntryScreen";
        // The kind travels as the only page argument and decides where the entry is stored: 1 is
        // home, 2 is office, and 3 and 7 add a memo.
        r.args[0] = kind;
        r.argCount = 1;
        r.opener = "test";
        r.data = receiver_.Binding();
        return Shown<AddressEntryScreen>(MakePage(r));
    }

    void ChooseStreet(AddressEntryScreen* form, const std::u16string& typed) {
        // The list opens as a page of its own, so the queue is pumped before typing; entry 0 is
        // then the first match for the typed letters.
        form->OpenStreetList();
        Pump();
        TypeAndChoose(typed, 0);
    }

    // Region (the whole one), Kirchgasse and house number 3.
    void KirchgasseThree(AddressEntryScreen* form) {
        form->OnWholeRegionClicked();
        ChooseStreet(form, u"Kirchg");
        // Row 2 is the street, row 3 the house number or crossing and row 4 the name. An ASSERT
        // that fails in this helper ends only the helper, not the test that called it.
        ASSERT_EQ(form->RowValue(2), u"Kirchgasse");
        form->OpenNumberOrCrossing();
        Pump();
        // The argument is the key's index and not the number: index 2 yields house number 3.
        ASSERT_NO_FATAL_FAILURE(EnterNumberKey(2));
        ASSERT_TRUE(form->IsShown());
        ASSERT_EQ(form->RowValue(3), u"3");
    }

    // The point the screen stores for its current result.
    MapPoint ExpectedPoint(AddressEntryScreen* form) {
        // Worked out from the form's current link and result kind, so it must be called while the
        // form is alive.
        return GetLinkDisplayPoint(card_->readers.roads, form->resultLink, form->engine()->GetResultKind());
    }

    // Opens the name keyboard and takes the name it offers.
    void StoreByNameKeyboard(AddressEntryScreen* form) {
        // Nothing is typed, so OnOk takes the text the keyboard opened with. The form may be gone
        // once the last Pump returns.
        form->OnNameClicked();
        Pump();
        auto* keyboard = Top<TextKeyboardPage>();
        ASSERT_NE(keyboard, nullptr);
        keyboard->OnOk();
        Pump();
    }

    std::vector<std::string> MemoNames() const {
        std::vector<std::string> names;
        for (int32_t i = 0; i < favourites_->GetMemoCount(); ++i)
            names.push_back(U8(favourites_->GetMemo(i)->name.View()));
        return names;
    }

    // Declared before the objects that point to it, so that it is destroyed after them even if
    // TearDown does not run to its end.
    std::unique_ptr<UserDataStore> store_;
    std::unique_ptr<RecentSearches> recent_;
    std::unique_ptr<FavouriteMgr> favourites_;
    FavReceiver receiver_;
};

TEST_F(AddressEntryTest, TheStoreButtonReplacesHomeOrOfficeOrAddsANumberedMemo) {
    struct Case {
        int32_t kind;
        const char* what;
    };
    // The cases share one store, so the second memo meets the first under the same name and is
    // numbered.
    const Case cases[] = {{1, "home"}, {2, "office"}, {3, "memo"}, {7, "second memo"}};
    for (const Case& c : cases) {
        receiver_.fired = 0;
        AddressEntryScreen* form = Open(c.kind);
        ASSERT_NE(form, nullptr) << c.what;
        EXPECT_EQ(form->browseKind, c.kind) << c.what;
        KirchgasseThree(form);
        // The name row followed the street.
        EXPECT_EQ(form->RowValue(4), u"Kirchgasse") << c.what;
        // Side and point are taken before the click, so the stored entry is compared with what the
        // form held at that moment.
        const uint8_t side = form->destinationSide;
        const MapPoint point = ExpectedPoint(form);
        ASSERT_NE(form->bottomButton(0), nullptr);
        // Fired as an event on the button and not called as a handler, so the button's wiring is
        // tested too.
        form->bottomButton(0)->FireEvent("clicked", nullptr);
        Pump();
        EXPECT_EQ(receiver_.fired, 1) << c.what;
        EXPECT_TRUE(receiver_.nullPayload) << c.what;

        if (c.kind == 1 || c.kind == 2) {
            FavPlace place;
            ASSERT_EQ(c.kind == 1 ? favourites_->GetHome(&place) : favourites_->GetOffice(&place), 1) << c.what;
            EXPECT_EQ(place.valid, 1) << c.what;
            EXPECT_EQ(U8(place.name.View()), "Kirchgasse") << c.what;
            EXPECT_FALSE(place.name.Flag()) << c.what;
            EXPECT_EQ(place.HouseNumber(), "3") << c.what;
            EXPECT_EQ(place.roadSide, side) << c.what;
            EXPECT_EQ(place.position, point) << c.what;
        }
        // The store button leaves the form in place, so it is closed here and the next case starts
        // without it.
        form->Destroy();
        Pump();
    }
    // Two memos of one name: the second numbered.
    EXPECT_EQ(MemoNames(), (std::vector<std::string>{"Kirchgasse", "Kirchgasse001"}));
    const PosMemo* memo = favourites_->GetMemo(0);
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->HouseNumber(), "3");
    EXPECT_EQ(memo->kind, 0);

    // Saved: a second store over the same files reads them back.
    FavouriteMgr again(store_.get());
    // This manager shares only the open store with favourites_, so what it loads must have been
    // written there and not merely kept in memory.
    EXPECT_EQ(again.LoadHomeOffice(), 1);
    EXPECT_EQ(again.LoadMemos(), 1);
    FavPlace home, office;
    again.GetHome(&home);
    again.GetOffice(&office);
    EXPECT_EQ(U8(home.name.View()), "Kirchgasse");
    EXPECT_EQ(U8(office.name.View()), "Kirchgasse");
    EXPECT_EQ(again.GetMemoCount(), 2);
}

TEST_F(AddressEntryTest, AnEmptyNameRowStoresTheRoadName) {
    AddressEntryScreen* form = Open(1);
    // Only the city is chosen, so street and name stay empty and the position is still to be found
    // when the entry is stored.
    ChooseCityOn(form, u"Lindenau");
    ASSERT_EQ(form->RowValue(1), u"Lindenau");
    ASSERT_TRUE(form->RowValue(4).empty());
    form->OnStoreClicked();
    Pump();
    // The text of a message box is printed with a failure, as it may tell why nothing was fired.
    ASSERT_EQ(receiver_.fired, 1) << BoxText();
    EXPECT_EQ(form->positionKnown, 1);

    // The name of the road the city was placed on (the placeholder when it
    // has none).
    RoadTextReaders r;
    // The same lookup is done by hand on the form's result link, with the placeholder as its last
    // argument, to get the name the screen should have stored.
    r.roads = &card_->readers.roads;
    r.linkNames = &card_->readers.linkNames;
    r.roadNames = &card_->readers.roadNames;
    r.header = GetMapHeader(&card_->db);
    char16_t text[kRoadTextCapacity];
    const int n = GetLinkName(r, form->resultLink, text, nullptr, nullptr, false, false, u"unnamed road");
    FavPlace home;
    favourites_->GetHome(&home);
    // The stored name holds at most 30 UTF-16 units, so the expected text is cut to that length
    // before it is converted.
    EXPECT_EQ(U8(home.name.View()), U8(std::u16string_view(text, static_cast<size_t>(n)).substr(0, 30)));
    EXPECT_EQ(home.HouseNumber(), "");
    // An entry without a house number is stored with road side 3, here and for a crossing.
    EXPECT_EQ(home.roadSide, 3);
}

TEST_F(AddressEntryTest, AnUnnamedRoadStoresThePlaceholder) {
    // A link of the town whose road has no name.
    RoadView& roads = card_->readers.roads;
    const LinkRef near = card_->At(kTownLat, kTownLon);
    // The tile has to be loaded first, as linksLoaded gives the bound of the scan below.
    ASSERT_EQ(roads.LoadTile(near.column, near.row), 0);
    std::optional<LinkRef> unnamed;
    for (uint32_t i = 0; i < roads.linksLoaded() && !unnamed; ++i) {
        const LinkRef l{near.column, near.row, static_cast<uint16_t>(i)};
        LinkRef named;
        // A result of 0 means that no named link was found for this one, so it must get the
        // placeholder.
        if (FindNamedLink(card_->readers.linkNames, roads, l, &named) == 0) unnamed = l;
    }
    if (!unnamed) GTEST_SKIP() << "every road of the town has a name";

    AddressEntryScreen* form = Open(2);
    ChooseCityOn(form, u"Lindenau");
    // Flag and link are set together as if the city had been placed, so that the entry is stored
    // for this link and not for one found from the city.
    form->positionKnown = 1;
    form->resultLink = *unnamed;
    form->OnStoreClicked();
    Pump();
    ASSERT_EQ(receiver_.fired, 1);
    FavPlace office;
    favourites_->GetOffice(&office);
    EXPECT_EQ(U8(office.name.View()), "unnamed road");
}

TEST_F(AddressEntryTest, ACrossingStoresNoHouseNumber) {
    AddressEntryScreen* form = Open(1);
    ChooseCityOn(form, u"Lindenau");
    ChooseStreet(form, u"Hauptst");
    ASSERT_EQ(form->RowValue(2), u"Hauptstrasse");
    // The form may already be set to crossings, and a toggle would then switch it back to house
    // numbers.
    if (form->crossingFlag == 0) form->OnToggleNumberClicked();
    ASSERT_EQ(form->crossingFlag, 1);
    form->OpenNumberOrCrossing();
    Pump();
    ASSERT_NE(Top<CrossingListPage>(), nullptr);
    TypeAndChoose(u"B", 0);
    ASSERT_FALSE(form->RowValue(3).empty());
    form->OnStoreClicked();
    Pump();
    ASSERT_EQ(receiver_.fired, 1);
    FavPlace home;
    favourites_->GetHome(&home);
    // The chosen crossing fills row 3 but must not end up as a house number; the street still
    // gives the name.
    EXPECT_EQ(home.houseNumberLen, 0);
    EXPECT_EQ(home.roadSide, 3);
    EXPECT_EQ(U8(home.name.View()), "Hauptstrasse");
}

TEST_F(AddressEntryTest, ThePostcodeFormHasNoWholeRegionAndItsRowOneIsThePostcode) {
    AddressEntryScreen* form = Open(1, true);
    ASSERT_NE(form, nullptr);
    // Open returns the base type, so the cast shows that the postcode target made the derived
    // screen.
    EXPECT_NE(dynamic_cast<AddressEntryAltScreen*>(form), nullptr);
    EXPECT_EQ(form->mode(), 3);
    EXPECT_EQ(form->wholeRegionButton(), nullptr);
    ASSERT_EQ(Lines("form mode=3 step=first ").size(), 1u);

    form->valueButton(1)->FireEvent("clicked", nullptr);
    Pump();
    auto* step = Top<SearchStepPage>();
    // Either page is a valid first step for a postcode, so the test accepts both and leaves the
    // typing to the helper.
    ASSERT_TRUE(dynamic_cast<PostcodeEntryPage*>(step) != nullptr || dynamic_cast<PostcodeListPage*>(step) != nullptr);
    EXPECT_FALSE(form->IsShown());
    ASSERT_NO_FATAL_FAILURE(EnterPostcode(u"79123"));
    ASSERT_TRUE(form->IsShown()) << BoxText();
    EXPECT_EQ(form->positionKnown, 1);
    // The street the engine found there names the entry, and the name row
    // is open.
    EXPECT_FALSE(form->RowValue(2).empty());
    EXPECT_EQ(form->RowValue(4), form->RowValue(2));
    // Bit k stands for row k, so 0b10000 is row 4, the name row.
    EXPECT_NE(form->EnabledRows() & 0b10000u, 0u);
    EXPECT_NE(LastFormLine().find("form mode=3 step=postcode"), std::string::npos) << LastFormLine();
}

TEST_F(AddressEntryTest, AFullMemoListShowsMessageTwelveAndFiresNothing) {
    // The names run from M1000 upwards and are all different, so none needs a number added and
    // each call adds one memo until the list is full.
    for (int i = 0; i < FavouriteMgr::kMaxMemos; ++i) {
        PosMemo memo;
        const std::u16string name = u"M" + Utf8ToUtf16String(std::to_string(1000 + i));
        SetShortName(&memo.name, name.data(), static_cast<uint32_t>(name.size()), 0);
        memo.position = MapPoint{i, i};
        ASSERT_EQ(favourites_->AddMemo(memo, true), 1) << i;
    }
    AddressEntryScreen* form = Open(3);
    KirchgasseThree(form);
    form->OnStoreClicked();
    Pump();
    EXPECT_EQ(BoxText(), "message 12");
    EXPECT_EQ(receiver_.fired, 0);
    EXPECT_EQ(favourites_->GetMemoCount(), FavouriteMgr::kMaxMemos);
    // The message box covers the form, which comes back once the box is closed, so the user can
    // still change the entry.
    EXPECT_FALSE(form->IsShown());
    CloseBox();
    EXPECT_TRUE(form->IsShown());

    // The keyboard's way ends the same, the screen kept.
    ASSERT_NO_FATAL_FAILURE(StoreByNameKeyboard(form));
    EXPECT_EQ(BoxText(), "message 12");
    CloseBox();
    EXPECT_TRUE(form->IsShown());
    EXPECT_EQ(receiver_.fired, 0);
}

TEST_F(AddressEntryTest, ACityThatCannotBePlacedGivesMessageThree) {
    AddressEntryScreen* form = Open(1);
    // The city can be chosen by name, so the failure comes only when storing tries to find its
    // position.
    ChooseCityOn(form, u"Rheinf");
    ASSERT_EQ(form->RowValue(1), u"Rheinfeld");
    form->OnStoreClicked();
    Pump();
    EXPECT_EQ(BoxText(), "message 3");
    EXPECT_EQ(receiver_.fired, 0);
    FavPlace home;
    favourites_->GetHome(&home);
    // A failed store must leave home unset as well as fire nothing.
    EXPECT_EQ(home.valid, 0);
    CloseBox();
    EXPECT_TRUE(form->IsShown());
}

TEST_F(AddressEntryTest, TheNameKeyboardStoresItsNameOrLeavesAllAsItWas) {
    AddressEntryScreen* form = Open(3);
    KirchgasseThree(form);
    // Counted with the form on top, so that the count after storing shows whether the form itself
    // has gone.
    const int pages = GetPageCount();

    // Cancelled: the screen returns, nothing stored.
    form->OnNameClicked();
    Pump();
    auto* keyboard = Top<TextKeyboardPage>();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_FALSE(form->IsShown());
    // Set before Destroy, because the form learns the outcome when the keyboard is destroyed, and
    // this marks it as cancelled.
    keyboard->closedByUser = true;
    keyboard->Destroy();
    Pump();
    EXPECT_TRUE(form->IsShown());
    EXPECT_EQ(favourites_->GetMemoCount(), 0);
    EXPECT_EQ(receiver_.fired, 0);

    // Taken: stored under the keyboard's name, the screen gone.
    form->OnNameClicked();
    Pump();
    // Fetched again, as the first keyboard was destroyed and the old pointer must not be used.
    keyboard = Top<TextKeyboardPage>();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(U8(std::u16string_view(keyboard->entryField->GetText(),
                                     static_cast<size_t>(keyboard->entryField->GetLength()))),
              "Kirchgasse");
    keyboard->OnOk();
    Pump();
    EXPECT_EQ(receiver_.fired, 1);
    EXPECT_EQ(MemoNames(), (std::vector<std::string>{"Kirchgasse"}));
    // One page fewer than with the form open: keyboard and form are both gone, so form must not be
    // used from here on.
    EXPECT_EQ(GetPageCount(), pages - 1);
    EXPECT_EQ(Top<AddressEntryScreen>(), nullptr);

    // Every page popped while the keyboard is open (the back-to-map
    // button): no entry without a name.
    form = Open(3);
    KirchgasseThree(form);
    form->OnNameClicked();
    Pump();
    ASSERT_NE(Top<TextKeyboardPage>(), nullptr);
    while (GetPageCount() != 0) PopPage();
    Pump();
    // The count stays at the one memo taken before, since popping the keyboard is not an OK.
    EXPECT_EQ(favourites_->GetMemoCount(), 1);
    EXPECT_EQ(receiver_.fired, 1);
}

// The keyboard stores the point the result was settled on, also when that
// point lies on another link than the engine's result.
TEST_F(AddressEntryTest, TheNameKeyboardStoresThePointTheResultWasSettledOn) {
    AddressEntryScreen* form = Open(3);
    form->OnWholeRegionClicked();
    ChooseStreet(form, u"Kirchg");
    // With the flag at 0, row 3 takes house numbers, which the digit keys below need.
    ASSERT_EQ(form->crossingFlag, 0);
    bool found = false;
    MapPoint expected;
    // Tries the keys in turn until a number's display point lies on another link than the result.
    // Only there do the point of the result link and the settled point differ enough to tell them
    // apart.
    for (int digit = 0; digit < 10 && !found; ++digit) {
        form->OpenNumberOrCrossing();
        Pump();
        ASSERT_NO_FATAL_FAILURE(EnterNumberKey(digit));
        // This key gave no house number, so there is no point to look at.
        if (form->RowValue(3).empty()) continue;
        LinkRef shownOn;
        expected = GetLinkDisplayPoint(card_->readers.roads, form->resultLink, form->engine()->GetResultKind(),
                                       &shownOn);
        found = !LinkRefEqual(shownOn, form->resultLink);
    }
    // Without such a house number the test would prove nothing, so it is skipped and not passed.
    if (!found) GTEST_SKIP() << "every house number of the street lies on its own link";
    ASSERT_NO_FATAL_FAILURE(StoreByNameKeyboard(form));
    ASSERT_EQ(receiver_.fired, 1);
    ASSERT_EQ(favourites_->GetMemoCount(), 1);
    EXPECT_EQ(favourites_->GetMemo(0)->position, expected);
}

// The receiver pops every page while the screen fires, from the store
// button and from the name keyboard's destroy hook.
TEST_F(AddressEntryTest, AReceiverThatClosesTheChainWhileTheScreenFires) {
    receiver_.then = [] {
        while (GetPageCount() != 0) PopPage();
    };
    for (const bool byKeyboard : {false, true}) {
        receiver_.fired = 0;
        AddressEntryScreen* form = Open(3);
        KirchgasseThree(form);
        if (byKeyboard) {
            ASSERT_NO_FATAL_FAILURE(StoreByNameKeyboard(form));
        } else {
            form->OnStoreClicked();
            Pump();
        }
        // Only the receiver and the page count are read here, as the form may have been deleted
        // during the callback.
        EXPECT_EQ(receiver_.fired, 1) << byKeyboard;
        EXPECT_EQ(GetPageCount(), 0) << byKeyboard;
    }
    // One memo from each way of storing: closing the chain in the callback must neither lose an
    // entry nor store one twice.
    EXPECT_EQ(favourites_->GetMemoCount(), 2);
}

TEST_F(AddressEntryTest, WithoutAStoreNothingIsStoredAndTheScreenReturns) {
    // Only the global pointer is cleared; favourites_ still owns its object, and TearDown can run
    // as usual.
    pgFavouriteMgr = nullptr;
    AddressEntryScreen* form = Open(1);
    KirchgasseThree(form);
    form->OnStoreClicked();
    Pump();
    // The receiver must not be told of an entry that was never stored.
    EXPECT_EQ(receiver_.fired, 0);
    EXPECT_TRUE(form->IsShown());
}

}  // namespace address_entry_test
}  // namespace
}  // namespace nav::test
