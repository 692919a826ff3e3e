// The pick-position page on the demonstration town, opened through the page
// registry as its openers do: the point of the own-route address button,
// the position record with and without a house number, the one-link list
// of a city alone, the street's links, a city that cannot be placed, the
// postcode form, its own tables and a receiver that closes the page.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nav/mapdb/map_queries.h"
#include "nav/screens/destination/address_entry.h"
#include "nav/screens/map/browse/browse_context.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/street_record.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/link_ref_list.h"
#include "address_form_fixture.h"

namespace nav::test {
namespace {
namespace pick_position_test {

std::string U8(std::u16string_view s) { return Utf16ToUtf8String(std::u16string(s)); }

// The receiver copies the payload of the form it asked for.
struct PosReceiver {
    // Tells On which type stands behind the untyped payload. The cast is unchecked, so the form
    // must fit the way the page was opened: kPoint for mode 7, kRecord for a selection flag of 1,
    // kList for the others.
    enum Form { kList, kRecord, kPoint };
    Form form = kList;
    int fired = 0;
    std::vector<LinkRef> links;
    std::optional<PositionRecord> record;
    std::optional<PositionPoint> point;
    bool closeAll = false;

    // The page calls this with the bound user pointer, so the receiver must outlive the page. An
    // event with a null payload still counts in fired but leaves the earlier copies as they are.
    static void On(void* user, const char*, void* payload, intptr_t) {
        auto* r = static_cast<PosReceiver*>(user);
        ++r->fired;
        if (payload != nullptr) {
            if (r->form == kRecord) {
                r->record = *static_cast<const PositionRecord*>(payload);
            } else if (r->form == kPoint) {
                r->point = *static_cast<const PositionPoint*>(payload);
            } else {
                const auto* list = static_cast<const LinkRefList*>(payload);
                // assign replaces the links of an earlier event, so the size checked by a test is
                // that of the last list alone.
                r->links.assign(list->items(), list->items() + list->count());
            }
        }
        // Comes last, after the payload has been copied: popping every page also takes the one
        // whose event is still running, and nothing of it may be read from here on.
        if (r->closeAll) {
            while (GetPageCount() != 0) PopPage();
        }
    }
};

class PickPositionTest : public AddressFormFixture {
protected:
    void SetUp() override {
        AddressFormFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the setup would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        RegisterAddressEntryPages();
    }

    // As the select-a-point menu and the POI results open it: args mode
    // and selection flag, the binding in the data.
    PickPositionPage* Open(int32_t mode, int32_t selection) {
        PageRequest r;
        r.target = "PickPositionPage";
        // The first value is the page's mode and the second its selection flag; argCount has to
        // agree with the number of values filled in.
        r.args = {mode, selection};
        r.argCount = 2;
        r.opener = "test";
        r.data = ResultBinding{&receiver_, &PosReceiver::On, 0};
        return Shown<PickPositionPage>(MakePage(r));
    }
    // As the map-browse control's address button opens it.
    PickPositionPage* OpenFromBrowse() {
        // No args are set here: the mode travels as pageMode inside the data, together with the
        // receiver, and the selection flag stays 0.
        BrowsePageRequest b;
        b.kind = BrowsePageKind::kSearchForm;
        b.pageMode = 7;
        b.resultUser = &receiver_;
        b.resultCallback = &PosReceiver::On;
        PageRequest r;
        r.target = "PickPositionPage";
        r.opener = "MapBrowseCtrl";
        r.data = b;
        return Shown<PickPositionPage>(MakePage(r));
    }

    // The street list opens only once the click has been pumped. The tests pass a prefix such as
    // "Hauptst" and then check the full name in row 2.
    void ChooseStreet(PickPositionPage* page, const std::u16string& typed) {
        page->OnStreetClicked();
        Pump();
        TypeAndChoose(typed, 0);
    }

    // A region from the region list when the form starts without one.
    void ChooseARegion(PickPositionPage* page) {
        // Either of two list pages can come up, so the type of the page on top decides how to
        // choose. Both are left through row 1, which is why each must hold more than one row.
        page->OpenRegionList();
        Pump();
        if (auto* list = Top<RegionListPage>()) {
            ASSERT_GT(list->resultList->GetCount(), 1);
            list->resultList->SetSelection(1);  // the first region after the no-region row
            list->ChooseRow();
        } else {
            auto* flags = Top<RegionFlagListPage>();
            ASSERT_NE(flags, nullptr);
            ASSERT_GT(flags->matchList->GetCount(), 1);
            flags->matchList->SetSelection(1);
            flags->ChooseRow();
        }
        Pump();
        ASSERT_TRUE(page->IsShown());
    }

    // The point the page hands over for the engine's result.
    MapPoint EnginePoint(PickPositionPage* page) {
        // Works out the expected point from the engine's own result, using the roads of the same
        // card. The page must still be alive, as the engine is reached through it.
        LinkRef result;
        page->engine()->GetResultPosition(&result);
        return GetLinkDisplayPoint(card_->readers.roads, result, page->engine()->GetResultKind());
    }

    // New for each test, but shared by all pages a test opens: fired keeps counting over them, so
    // later events expect 2 or need their own reset.
    PosReceiver receiver_;
};

TEST_F(PickPositionTest, TheAddressButtonOfTheBrowseControlGetsThePoint) {
    receiver_.form = PosReceiver::kPoint;
    PickPositionPage* page = OpenFromBrowse();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->mode(), 7);
    EXPECT_EQ(page->selectionFlag, 0);
    EXPECT_EQ(page->navigateButton(), nullptr);
    // The street is the last row, row 2; the house number row of mode 4, row 3, does not exist
    // here.
    EXPECT_EQ(page->rowCount(), 3);
    ASSERT_EQ(Lines("form mode=7 step=first ").size(), 1u);
    ChooseARegion(page);
    ChooseCityOn(page, u"Lindenau");
    ChooseStreet(page, u"Hauptst");
    ASSERT_EQ(page->RowValue(2), u"Hauptstrasse");
    EXPECT_NE(LastFormLine().find("form mode=7 step=street"), std::string::npos) << LastFormLine();
    // Read before the click, while the form still holds the choice that is about to be handed
    // over.
    const MapPoint expected = EnginePoint(page);

    // The bottom button confirms in this mode.
    page->bottomButton(0)->FireEvent("clicked", nullptr);
    Pump();
    ASSERT_EQ(receiver_.fired, 1);
    ASSERT_TRUE(receiver_.point.has_value());
    EXPECT_EQ(receiver_.point->x, expected.x);
    EXPECT_EQ(receiver_.point->y, expected.y);
    // Guards the two comparisons above: had both sides stayed at the default point, they would
    // agree without proving anything.
    EXPECT_NE(expected, MapPoint{});
    // The receiver decides whether it closes.
    EXPECT_FALSE(page->IsShown());
}

TEST_F(PickPositionTest, TheRecordCarriesTheHouseNumberButNotACrossing) {
    receiver_.form = PosReceiver::kRecord;
    struct Case {
        bool crossing;
        const char* street;
        const char* house;
    };
    // The first round ends with a house number, the second with a crossing. Both fill row 3, but
    // only the first may put text into the record's houseNumber.
    for (const Case c : {Case{false, "Kirchgasse", "3"}, Case{true, "Hauptstrasse", ""}}) {
        // Emptied each round, so that has_value below can only be true through this round's event.
        receiver_.record.reset();
        PickPositionPage* page = Open(4, 1);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->selectionFlag, 1);
        if (c.crossing) {
            ChooseCityOn(page, u"Lindenau");
            ChooseStreet(page, u"Hauptst");
            // Toggles only from 0, since the toggle works both ways and the flag has to end at 1
            // for the number row to open the crossing list.
            if (page->crossingFlag == 0) page->OnToggleNumberClicked();
            ASSERT_EQ(page->crossingFlag, 1);
            page->OnNumberClicked();
            Pump();
            ASSERT_NE(Top<CrossingListPage>(), nullptr);
            TypeAndChoose(u"B", 0);
        } else {
            page->OnWholeRegionClicked();
            ChooseStreet(page, u"Kirchg");
            page->OnNumberClicked();
            Pump();
            // Key 2 leads to the house number "3" that the record is checked for. The macro ends
            // the test when the helper fails, which its own assertions could not do.
            ASSERT_NO_FATAL_FAILURE(EnterNumberKey(2));
        }
        ASSERT_EQ(U8(page->RowValue(2)), c.street);
        ASSERT_FALSE(page->RowValue(3).empty());
        const MapPoint expected = EnginePoint(page);
        // Starts at -1, so an id the engine never filled in fails the check for at least 0 below.
        int32_t nameId = -1;
        page->engine()->GetStreetId(&nameId);

        page->navigateButton()->FireEvent("clicked", nullptr);
        Pump();
        ASSERT_TRUE(receiver_.record.has_value()) << c.street << " " << BoxText();
        const PositionRecord& r = *receiver_.record;
        EXPECT_EQ(U8(r.name.View()), c.street);
        EXPECT_FALSE(r.name.Flag());
        // The length says how many characters count. For the crossing it has to be 0, which gives
        // the empty string.
        EXPECT_EQ(std::string(r.houseNumber.data(), r.houseNumberLength), c.house);
        EXPECT_EQ(r.nameId, nameId);
        EXPECT_GE(r.nameId, 0);
        EXPECT_TRUE(LinkRefEqual(r.link, page->resultLink));
        EXPECT_EQ(r.x, expected.x);
        EXPECT_EQ(r.y, expected.y);
        // The receiver does not close the page here, so each round removes its own before the next
        // one opens.
        page->Destroy();
        Pump();
    }
}

TEST_F(PickPositionTest, ACityAloneIsItsPlacedLinkAndAStreetIsItsLinks) {
    PickPositionPage* page = Open(6, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->rowCount(), 3);
    ChooseCityOn(page, u"Lindenau");
    // Choosing a city does not place it yet; the confirmation does, and positionKnown is 1
    // afterwards.
    ASSERT_EQ(page->positionKnown, 0);
    page->OnConfirm();
    Pump();
    ASSERT_EQ(receiver_.fired, 1) << BoxText();
    ASSERT_EQ(receiver_.links.size(), 1u);
    EXPECT_TRUE(LinkRefEqual(receiver_.links[0], page->resultLink));
    LinkRef placed;
    // Asked for after the confirmation, because only then does the engine's result name the link
    // the city was placed on.
    page->engine()->GetResultPosition(&placed);
    EXPECT_EQ(receiver_.links[0].index(), placed.index());
    EXPECT_EQ(page->positionKnown, 1);

    // With a street: its links as the engine holds them, or the one link
    // its shown point lies on.
    receiver_.links.clear();
    // The page is hidden after handing over its result, so it is shown again to add a street to
    // the city already chosen.
    page->Show();
    ChooseStreet(page, u"Hauptst");
    search::StreetRecord street;
    std::vector<LinkRef> streetLinks;
    ASSERT_EQ(page->engine()->GetSelectedStreet(&street, &streetLinks), 0);
    LinkRef result;
    page->engine()->GetResultPosition(&result);
    LinkRef shownOn;
    // The last argument receives the link the shown point lies on, which can differ from the link
    // passed in.
    GetLinkDisplayPoint(card_->readers.roads, result, page->engine()->GetResultKind(), &shownOn);
    page->OnConfirm();
    Pump();
    ASSERT_EQ(receiver_.fired, 2);
    // The card's data decide which case applies. When the point lies on the result's own link the
    // whole street is handed over, in the engine's order; otherwise a single link is.
    if (LinkRefEqual(shownOn, result)) {
        ASSERT_EQ(receiver_.links.size(), streetLinks.size());
        for (size_t i = 0; i < streetLinks.size(); ++i) EXPECT_TRUE(LinkRefEqual(receiver_.links[i], streetLinks[i]));
    } else {
        ASSERT_EQ(receiver_.links.size(), 1u);
        EXPECT_TRUE(LinkRefEqual(receiver_.links[0], shownOn));
    }
}

// Whatever link the engine's result names, the page hands over the link
// its shown point lies on, alone.
TEST_F(PickPositionTest, AShownPointOnAnotherLinkGivesExactlyThatLink) {
    // A house number of the town whose point lies beyond its own link.
    PickPositionPage* page = Open(4, 0);
    ChooseARegion(page);
    page->OnWholeRegionClicked();
    ChooseStreet(page, u"Kirchg");
    ASSERT_EQ(page->crossingFlag, 0);
    bool found = false;
    LinkRef shownOn;
    // Tries the keys 0 to 9 until a house number has its point on another link. The loop stops
    // there, so the form and shownOn both keep that number for the confirmation.
    for (int digit = 0; digit < 10 && !found; ++digit) {
        page->OnNumberClicked();
        Pump();
        ASSERT_NO_FATAL_FAILURE(EnterNumberKey(digit));
        // This key gave no house number, so there is no result to compare.
        if (page->RowValue(3).empty()) continue;
        LinkRef result;
        page->engine()->GetResultPosition(&result);
        GetLinkDisplayPoint(card_->readers.roads, result, page->engine()->GetResultKind(), &shownOn);
        found = !LinkRefEqual(shownOn, result);
    }
    // Without such a number on the card there is nothing to check, and a skip shows that where a
    // pass would hide it.
    if (!found) GTEST_SKIP() << "every house number of the street lies on its own link";
    page->OnConfirm();
    Pump();
    ASSERT_EQ(receiver_.fired, 1) << BoxText();
    ASSERT_EQ(receiver_.links.size(), 1u);
    EXPECT_TRUE(LinkRefEqual(receiver_.links[0], shownOn));
    EXPECT_TRUE(LinkRefEqual(page->resultLink, shownOn));
}

// The city can be chosen and stands in its row, yet confirming it gives a message box in place of
// an event, and the form is back once the box is closed.
TEST_F(PickPositionTest, ACityThatCannotBePlacedGivesMessageThree) {
    PickPositionPage* page = Open(6, 0);
    ChooseCityOn(page, u"Rheinf");
    ASSERT_EQ(page->RowValue(1), u"Rheinfeld");
    page->navigateButton()->FireEvent("clicked", nullptr);
    Pump();
    EXPECT_EQ(BoxText(), "message 3");
    EXPECT_EQ(receiver_.fired, 0);
    CloseBox();
    EXPECT_TRUE(page->IsShown());
}

TEST_F(PickPositionTest, APostcodeWithItsOwnPositionIsItsLink) {
    PickPositionPage* page = Open(5, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->mode(), 5);
    EXPECT_EQ(page->wholeRegionButton(), nullptr);
    page->OnPostcodeClicked();
    Pump();
    ASSERT_NO_FATAL_FAILURE(EnterPostcode(u"79123"));
    ASSERT_TRUE(page->IsShown()) << BoxText();
    // Unlike a city, the postcode is placed as soon as it is entered, before any confirmation.
    ASSERT_EQ(page->positionKnown, 1);
    EXPECT_TRUE(page->navigateButton()->enabled());
    EXPECT_NE(LastFormLine().find("form mode=5 step=postcode"), std::string::npos) << LastFormLine();
    LinkRef result;
    page->engine()->GetResultPosition(&result);
    LinkRef shownOn;
    GetLinkDisplayPoint(card_->readers.roads, result, page->engine()->GetResultKind(), &shownOn);

    page->navigateButton()->FireEvent("clicked", nullptr);
    Pump();
    ASSERT_EQ(receiver_.fired, 1) << BoxText();
    ASSERT_EQ(receiver_.links.size(), 1u);
    EXPECT_TRUE(LinkRefEqual(receiver_.links[0], shownOn));
}

TEST_F(PickPositionTest, OwnTablesWhenNoneAreGivenAndAReceiverThatClosesThePage) {
    struct Case {
        int32_t mode;
        int rows;
        bool whole;
    };
    // Mode, row count, and whether there is a whole-region button. Only mode 5 lacks the button;
    // modes 6 and 7 have one row fewer than 4 and 5.
    for (const Case c : {Case{4, 4, true}, Case{5, 4, false}, Case{6, 3, true}, Case{7, 3, true}}) {
        PickPositionPage* page = Open(c.mode, 0);
        ASSERT_NE(page, nullptr) << c.mode;
        EXPECT_EQ(page->mode(), c.mode);
        EXPECT_EQ(page->ownTables, 1) << c.mode;
        EXPECT_NE(page->areaTable(), nullptr) << c.mode;
        EXPECT_EQ(page->rowCount(), c.rows) << c.mode;
        EXPECT_EQ(page->wholeRegionButton() != nullptr, c.whole) << c.mode;
        page->Destroy();
        Pump();
    }
    // No page for a mode the form does not pick in.
    PageRequest address;
    address.target = "PickPositionPage";
    // Mode 2 is refused: MakePage gives null and reports one line naming the page and its opener.
    address.args = {2, 0};
    address.argCount = 2;
    address.opener = "test";
    EXPECT_EQ(MakePage(address), nullptr);
    EXPECT_EQ(Lines("missing page=PickPositionPage from=test").size(), 1u);

    // Closed by the receiver from inside the event.
    receiver_.closeAll = true;
    // The receiver pops this page during OnConfirm, so the pointer must not be used after that
    // call; only the receiver and the page count are looked at.
    PickPositionPage* page = Open(6, 0);
    ChooseCityOn(page, u"Lindenau");
    page->OnConfirm();
    Pump();
    EXPECT_EQ(receiver_.fired, 1);
    EXPECT_EQ(GetPageCount(), 0);
}

}  // namespace pick_position_test
}  // namespace
}  // namespace nav::test
