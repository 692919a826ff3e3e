// The search form on the address card: what the rows show for every mode
// and every state the engine reports (the state comes from the recent
// searches the real engine restores), the region caption of area mode,
// clearing the street and switching between house number and crossing,
// the map preview, the house-number step, the home-country area (also on a
// damaged place table) and the layout on the three screen sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_queries.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/destination/search_form.h"
#include "nav/screens/destination/step_pages.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/area_table.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/map_readers.h"
#include "nav/test/address_card.h"
#include "nav/test/region_card.h"
#include "nav/test/temp_dir.h"
#include "nav/test/text_card.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_box.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/recent_searches.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace search_form_test {

// Builds the search form over a small address card and compares its rows, buttons and report lines
// with what the search engine holds. A test normally opens the card, seeds the recent searches
// through Store and makes a form; the engine restores the seed when the form fills its texts, so
// one enum value fixes the starting state. Pages opened from the form are often driven by hand:
// the test changes the engine, destroys the page, and the form refills its rows. Services and
// factory are process-wide and point into fixture members, so they are cleared before those
// members go.
std::string U8(const std::u16string& s) { return Utf16ToUtf8String(s); }

// Text n of the test archive reads "T<n>", message n "M<n>": a caption
// tells which text it shows.
std::string TextName(int32_t n) { return "T" + std::to_string(n); }

// The form as a derived screen sets it up: in modes 4 to 7 with an engine
// of its own on the card; the first fill as the derived constructors make
// it.
class TestForm final : public SearchFormScreen {
public:
    // engineStore: the store of the picking modes' own engine.
    TestForm(int32_t mode, AddressCard& card, RecentSearches* store, uint8_t selection = 0,
             bool engineStore = true)
        : SearchFormScreen(nullptr, mode) {
        // Modes 0 to 3 work with the engine the form already has; only modes 4 to 7 are given one
        // here, together with the card's areas and postcodes.
        if (mode >= 4) {
            own_ = std::make_unique<search::SearchEngine>(engineStore ? store : nullptr);
            own_->Init(0, 1, "eu", {0, 1, 2, 3, 4}, {1001, 10001, 0, 201});
            own_->AttachAddressData(card.Readers());
            // Flag and search data must both be set before the fill below, which depends on them:
            // with the flag, mode 4 starts with a region, and without it with none.
            selectionFlag = selection;
            SetSearchData(own_.get(), &card.areas, &card.postcodes);
        }
        // Argument 0 is the first fill and 1 the fill after the region step. They differ in modes
        // 4, 5 and 7: with a street stored, the first gives result 1 and the second gives 3.
        UpdateFieldTexts(0);
    }
    // Runs before the base class destructor, so a count of 0 shows that the form took its view off
    // the engine earlier, while it was being destroyed as a page. own_ goes right after this body,
    // which makes it the last moment to look.
    ~TestForm() override {
        if (own_ && viewsLeft != nullptr) *viewsLeft = own_->viewCount();
    }
    using SearchFormScreen::SetRowValue;

    // Set to the views still on the own engine when the form goes.
    int* viewsLeft = nullptr;

private:
    std::unique_ptr<search::SearchEngine> own_;
};

// A map control that only stands on its host page.
class StandInBrowse final : public Widget, public HostedMapBrowse {
public:
    StandInBrowse(Widget* parent, int32_t w, int32_t h) : Widget(parent, 0, 0, w, h, true) {}
    Widget* widget() override { return this; }
    int GetPickedPosition(LinkRef*, int32_t*, MapPoint*) override { return 0; }
    void ShowLinkOverlay(int32_t, const LinkRef*, uint16_t, bool) override {}
};

// Takes the place of the real map controls, so the preview tests can check what the form asked for
// without a map being drawn.
class StandInFactory final : public MapControlFactory {
public:
    // Keeps a copy of the arguments, since the reference need not outlive the call, and puts the
    // control at the parent's origin whatever position was asked for.
    HostedMapBrowse* CreateMapBrowse(Widget* parent, int32_t, int32_t, int32_t w, int32_t h,
                                     const MapBrowseArgs& args) override {
        ++browses;
        lastArgs = args;
        last = new StandInBrowse(parent, w, h);
        return last;
    }
    Widget* CreatePointView(Widget*, int32_t, int32_t, int32_t, int32_t, MapPoint, uint32_t, int32_t) override {
        return nullptr;
    }
    int browses = 0;
    // Not owned, and not cleared when the control goes: use it only between the opening of a
    // preview and the Destroy call that closes it.
    StandInBrowse* last = nullptr;
    MapBrowseArgs lastArgs;
};

// The state the recent searches hand the engine: nothing (result 1), a
// city (2), a street without detail (3), with a house number (4), with a
// crossing (5); and a street without house numbers with a crossing (6) or
// without detail (kBareLane, result 3).
enum Stored { kNothing = 1, kCity, kStreet, kNumber, kCrossing, kLaneCrossing, kBareLane };

// SetUp prepares the screen, the texts and the hooks but no card. Store and Make use card_ and
// store_, so OpenCard has to run before them; the layout tests make their forms without any card.
class SearchFormTest : public ToolkitFixture {
protected:
    void SetUp() override { SetUpAt(800, 480); }

    // Takes the size as a parameter so that the layout tests can run the same preparation on other
    // screens.
    void SetUpAt(int32_t w, int32_t h) {
        SetUpScreen(w, h);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        // The captions tested here reach up to text 184 and the form's message is number 3, so 300
        // texts and 60 messages cover both.
        for (int32_t n = 0; n < 300; ++n) en.resident[0].push_back(TextName(n));
        for (int32_t n = 0; n < 60; ++n) en.resident[3].push_back("M" + std::to_string(n));
        en.resident[2] = {"unnamed road"};
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        // The old table goes before the path and the language change, so that the texts come from
        // the archive just written.
        FreeTextTable();
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
        ResetPageMakers();
        SetMapControlFactory(&factory_);
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
    }

    // The toolkit goes down first, then the hooks. The services are emptied ahead of store_ and
    // card_ because they hold plain pointers to both.
    void TearDown() override {
        ToolkitFixture::TearDown();
        SetPageReportSink({});
        SetMapControlFactory(nullptr);
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        store_.reset();
        card_.reset();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    // May be called again within a test to change the card, but only after the form is closed and
    // the services are cleared, since they point into the card and store being replaced.
    void OpenCard(uint8_t areaMode = 0) {
        AddressCardOptions options;
        options.areaMode = areaMode;
        card_ = std::make_unique<AddressCard>(options);
        ASSERT_EQ(card_->Open(), 0);
        store_ = std::make_unique<RecentSearches>(nullptr);
        RoutePageServices s;
        s.db = &card_->db();
        s.recentSearches = store_.get();
        SetRoutePageServices(s);
    }

    // The recent searches of the city step (kind 0, Alton) or of the
    // postcode step (kind 1, "AL1 1AA", which stands for North End).
    void Store(Stored what, bool postcode) {
        // Starts from an empty store, so one test can set up several states in turn. After that
        // each state adds to the simpler one: the place, then the street, then a house number or
        // crossing.
        store_->Reset();
        if (what == kNothing) return;
        const uint8_t kind = postcode ? 1 : 0;
        const int32_t place = postcode ? card_->Postcode(u"AL1 1AA") : card_->City(u"Alton");
        store_->TouchPlace(kind, 0, place);
        if (what == kCity) return;
        // Mill Lane is the card's street without house numbers and High Street the one with them,
        // so the choice of name decides whether a form can ask for a number.
        const bool lane = what == kLaneCrossing || what == kBareLane;
        RecentItemKey key;
        key.itemId = card_->NameId(lane ? u"Mill Lane" : u"High Street");
        ASSERT_TRUE(store_->AddItem(kind, place, key));
        // The first link of High Street serves as the stored position of every detail, including
        // the crossing on Mill Lane. The tests compare positions with the engine's answer and not
        // with this link.
        const LinkRef h0 = card_->Link(u"High Street", 0);
        const RecentLink at{h0.column, h0.row, h0.word};
        // The two kinds of detail are stored differently: a house number (1) as text with -1 for
        // the name id, a crossing (2) as a name id with no text.
        if (what == kNumber) {
            ASSERT_TRUE(store_->AddSubEntry(kind, key, 1, "12a", -1, at, 54, 1));
        }
        if (what == kCrossing || what == kLaneCrossing) {
            ASSERT_TRUE(store_->AddSubEntry(kind, key, 2, "", card_->NameId(u"Cross Road"), at, 90, 3));
        }
    }

    // The constructor has already made the first fill by the time this returns, so the searches
    // must be stored beforehand. The form is ended through Close and not deleted by the test.
    TestForm* Make(int32_t mode, uint8_t selection = 0, bool engineStore = true) {
        auto* form = new TestForm(mode, *card_, store_.get(), selection, engineStore);
        form->Show();
        Pump();
        return form;
    }

    // The pump lets the destruction finish, so that the caller can look at what the form left
    // behind, such as the view count or the saved searches.
    void Close(SearchFormScreen* form) {
        form->Destroy();
        Pump();
    }

    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : lines_) {
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        }
        return out;
    }

    TempDir root_;
    StandInFactory factory_;
    std::unique_ptr<AddressCard> card_;
    std::unique_ptr<RecentSearches> store_;
    std::vector<std::string> lines_;
};

// ---- Every mode in every state ----------------------------------------------------------

struct StateCase {
    Stored stored;
    // What UpdateFieldTexts returns. It equals the Stored value except for kBareLane, which is 7
    // in the enum but gives 3, a street without detail.
    int result;
    bool crossing;  // row 3 asks for a crossing
};

// Eight modes times seven states. The expectations are worked out from the mode and the result
// instead of being listed, so a new mode or state also needs the rules in the loop extended.
TEST_F(SearchFormTest, RowsAndButtonsOfEveryModeInEveryState) {
    OpenCard();
    const StateCase states[] = {
        {kNothing, 1, false},     {kCity, 2, false},     {kStreet, 3, false},    {kNumber, 4, false},
        {kCrossing, 5, true},     {kLaneCrossing, 6, true}, {kBareLane, 3, true},
    };
    for (int32_t mode = 0; mode <= 7; ++mode) {
        // Modes 1, 3 and 5 search by postcode. Mode 7 is odd as well but belongs to the city
        // modes, so a parity test would not do.
        const bool postcode = mode == 1 || mode == 3 || mode == 5;
        for (const StateCase& c : states) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " stored " + std::to_string(c.stored));
            Store(c.stored, postcode);
            TestForm* form = Make(mode);
            // After the region step the engine restores what is stored.
            EXPECT_EQ(form->UpdateFieldTexts(1), c.result);

            const int r = c.result;
            const bool numberRow = mode <= 5;
            const bool nameRow = mode == 2 || mode == 3;
            // Bit n stands for row n. Region and place are always on, a place opens the street
            // row, and a street opens rows 3 and 4 where the mode has them. With a house number,
            // mode 2 gives 0x3 | 0x4 | 0x8 | 0x10 = 0x1F, mode 0 gives 0xF and mode 6 gives 0x7.
            uint32_t rows = 0x3;
            if (r >= 2) rows |= 0x4;
            if (r >= 3 && numberRow) rows |= 0x8;
            if (r >= 3 && nameRow) rows |= 0x10;
            EXPECT_EQ(form->EnabledRows(), rows);
            // Text 35 asks for a house number and 37 for a crossing; 0 means the mode has no such
            // row.
            EXPECT_EQ(form->RowCaptionText(3), numberRow ? (c.crossing ? 37 : 35) : 0);
            if (numberRow) {
                EXPECT_EQ(U8(form->captionButton(3)->text()), TextName(c.crossing ? 37 : 35));
            }
            EXPECT_EQ(form->crossingFlag, c.crossing ? 1 : 0);
            // Belongs to the street, not to the detail: it is 0 on Mill Lane with or without a
            // crossing, and 1 while no street is chosen.
            EXPECT_EQ(form->hasHouseNumbers, c.stored == kLaneCrossing || c.stored == kBareLane ? 0 : 1);
            // A city alone does not count as a position, so result 2 still gives 0. The map
            // preview looks the city up when it is asked for.
            EXPECT_EQ(form->positionKnown, r >= 3 ? 1 : 0);
            // 3 is the value when neither side is known. A house number restored from the searches
            // gives 3 too; 1 or 2 comes only from the number step.
            EXPECT_EQ(form->destinationSide, 3);

            // Bottom and navigate buttons.
            const bool on = r >= 2;
            ASSERT_NE(form->bottomButton(0), nullptr);
            if (mode <= 3) {
                ASSERT_NE(form->bottomButton(1), nullptr);
                EXPECT_EQ(form->bottomButton(0)->enabled(), on);
                EXPECT_EQ(form->bottomButton(1)->enabled(), on);
            } else {
                EXPECT_EQ(form->bottomButton(1), nullptr);
                // Modes 6 and 7 keep this button on with nothing chosen, while modes 4 and 5 wait
                // for a place.
                EXPECT_EQ(form->bottomButton(0)->enabled(), mode >= 6 || on);
            }
            const bool hasNavigate = mode == 0 || mode == 1 || mode == 4 || mode == 5 || mode == 6;
            ASSERT_EQ(form->navigateButton() != nullptr, hasNavigate);
            if (hasNavigate) {
                // Only modes 4 and 5 tie this button to a chosen place; in modes 0, 1 and 6 it is
                // on in every state.
                EXPECT_EQ(form->navigateButton()->enabled(), (mode != 4 && mode != 5) || on);
            }

            // What the rows show.
            EXPECT_EQ(U8(form->RowValue(1)), r >= 2 ? U8(form->engine()->cityText()) : "");
            if (r >= 3) {
                std::u16string street;
                ASSERT_EQ(form->engine()->GetStreetText(&street), 0);
                EXPECT_EQ(form->RowValue(2), street);
                // In the address entry modes row 4 is a name, and it is filled with the street's
                // text.
                if (nameRow) {
                    EXPECT_EQ(form->RowValue(4), street);
                }
                // The link kept by the form is the position that is handed on, so it has to follow
                // the engine whenever a street is restored.
                LinkRef engineLink;
                form->engine()->GetResultPosition(&engineLink);
                EXPECT_TRUE(LinkRefEqual(form->resultLink, engineLink));
            } else {
                EXPECT_EQ(U8(form->RowValue(2)), "");
            }
            // Only results 4, 5 and 6 carry a detail. A plain street leaves row 3 switched on but
            // empty.
            const char* detail = r == 4 ? "12a" : (r == 5 || r == 6) ? "Cross Road" : "";
            if (numberRow) {
                EXPECT_EQ(U8(form->RowValue(3)), detail);
            }
            Close(form);
        }
    }
}

// The first fill: the city modes restore the street at once, the picking
// modes without a selection start from no region (4, 7) or the home
// country's (5), and with the selection flag only the region is shown.
TEST_F(SearchFormTest, FirstFillOfEveryMode) {
    OpenCard();
    struct Case {
        int32_t mode;
        uint8_t selection;
        int result;
        const char* region;
    };
    const Case cases[] = {
        {0, 0, 3, "Ruritania"}, {1, 0, 3, "Ruritania"}, {2, 0, 3, "Ruritania"}, {3, 0, 3, "Ruritania"},
        {4, 0, 1, "T178"},      {4, 1, 1, "Ruritania"}, {5, 0, 1, "Ruritania"}, {5, 1, 1, "Ruritania"},
        {6, 0, 3, "Ruritania"}, {7, 0, 1, "T178"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.selection));
        // A street is stored in every case, so a result of 1 below means that the mode did not
        // restore it, not that there was nothing to restore.
        Store(kStreet, c.mode == 1 || c.mode == 3 || c.mode == 5);
        TestForm* form = Make(c.mode, c.selection);
        // The constructor has already filled the form once. Filling it again gives the result to
        // compare and shows that a second first fill ends in the same state.
        EXPECT_EQ(form->UpdateFieldTexts(0), c.result);
        EXPECT_EQ(U8(form->RowValue(0)), c.region);
        EXPECT_EQ(form->positionKnown, c.result >= 3 ? 1 : 0);
        if (c.result >= 3) {
            EXPECT_EQ(U8(form->RowValue(2)), "High Street");
        }
        Close(form);
    }
}

TEST_F(SearchFormTest, ModesSixAndSevenHaveThreeRowsAndNoToggle) {
    OpenCard();
    for (int32_t mode : {6, 7}) {
        SCOPED_TRACE(mode);
        Store(kNumber, false);
        TestForm* form = Make(mode);
        EXPECT_EQ(form->rowCount(), 3);
        EXPECT_EQ(form->captionButton(3), nullptr);
        EXPECT_EQ(form->valueButton(3), nullptr);
        EXPECT_EQ(form->toggleButton(), nullptr);
        // The value buttons beyond row 2 are not created at all, rather than hidden, so code that
        // walks the rows must go by rowCount().
        EXPECT_EQ(form->resultView()->ChildCount(), 3);
        // The engine still restores the house number and reports 4; these modes just have no row
        // to show it in.
        ASSERT_EQ(form->UpdateFieldTexts(1), 4);
        // Called directly, since there is no button to press: the handler itself must leave the
        // flag alone and report nothing.
        form->OnToggleNumberClicked();
        EXPECT_EQ(form->crossingFlag, 0);
        EXPECT_TRUE(Lines("form mode=" + std::to_string(mode) + " step=toggle").empty());
        Close(form);
    }
    // The address entry modes have five, the others four.
    for (int32_t mode : {0, 1, 2, 3, 4, 5}) {
        Store(kNothing, false);
        TestForm* form = Make(mode);
        EXPECT_EQ(form->rowCount(), mode == 2 || mode == 3 ? 5 : 4) << mode;
        EXPECT_NE(form->toggleButton(), nullptr) << mode;
        Close(form);
    }
}

// ---- Regions ------------------------------------------------------------------------------

TEST_F(SearchFormTest, AreaModeCaptionAndNoRegionText) {
    struct Case {
        uint8_t areaMode;
        int32_t mode;  // 7 starts without a region
        int32_t caption;
        const char* region;
    };
    const Case cases[] = {
        {0, 0, 177, "Ruritania"}, {0, 7, 177, "T178"}, {1, 0, 183, "Ruritania"}, {1, 7, 183, "T184"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.areaMode) + " " + std::to_string(c.mode));
        // Each case gets a card of its own. The services were emptied at the end of the round
        // before, because they pointed into the card replaced here.
        OpenCard(c.areaMode);
        TestForm* form = Make(c.mode);
        EXPECT_EQ(form->areaMode(), c.areaMode != 0);
        EXPECT_EQ(form->RowCaptionText(0), c.caption);
        // Area mode changes both texts of the row: the caption goes from 177 to 183, and the text
        // for no region from 178 to 184.
        EXPECT_EQ(U8(form->captionButton(0)->text()), TextName(c.caption));
        EXPECT_EQ(U8(form->RowValue(0)), c.region);
        // The whole region can be chosen exactly when a region is set.
        ASSERT_NE(form->wholeRegionButton(), nullptr);
        EXPECT_EQ(form->wholeRegionButton()->enabled(), c.mode == 0);
        Close(form);
        SetRoutePageServices(RoutePageServices{});
    }
}

TEST_F(SearchFormTest, PostcodeModesCaptionRowOneAndHaveNoWholeRegion) {
    OpenCard();
    for (int32_t mode = 0; mode <= 7; ++mode) {
        const bool postcode = mode == 1 || mode == 3 || mode == 5;
        TestForm* form = Make(mode);
        EXPECT_EQ(form->RowCaptionText(1), postcode ? 32 : 31) << mode;
        // In the postcode modes the button is missing and not just switched off, so its pointer
        // has to be tested before use.
        EXPECT_EQ(form->wholeRegionButton() != nullptr, !postcode) << mode;
        if (mode == 2 || mode == 3) {
            EXPECT_EQ(form->RowCaptionText(4), 47);
        }
        Close(form);
    }
}

// ---- Clear and toggle ---------------------------------------------------------------------

TEST_F(SearchFormTest, ClearAndToggleDoNothingWhileTheirRowIsOff) {
    OpenCard();
    struct Case {
        Stored stored;
        bool clears;   // row 2 on
        bool toggles;  // row 3 on and the street has numbers
    };
    const Case cases[] = {
        {kNothing, false, false}, {kCity, true, false}, {kBareLane, true, false}, {kStreet, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Store(c.stored, false);
        TestForm* form = Make(0);
        // Drops the lines written while the form was made, so the counts below belong to the two
        // handlers.
        lines_.clear();
        const int32_t before = form->crossingFlag;
        // Calls the handler without going through the button, so the guard inside it is tested and
        // not the button's disabled state. For kBareLane row 3 is on, but the street has no
        // numbers to switch to.
        form->OnToggleNumberClicked();
        EXPECT_EQ(form->crossingFlag != before, c.toggles);
        EXPECT_EQ(Lines("form mode=0 step=toggle").size(), c.toggles ? 1u : 0u);
        if (c.toggles) {
            EXPECT_EQ(form->RowCaptionText(3), 37);
            form->OnToggleNumberClicked();
            EXPECT_EQ(form->RowCaptionText(3), 35);
        }
        // Read after the toggles and right before the clear, so that a difference can come only
        // from clearing. With no street chosen the name id is -1.
        const int32_t streetBefore = form->engine()->street().nameId;
        form->OnClearStreetClicked();
        EXPECT_EQ(Lines("form mode=0 step=clear").size(), c.clears ? 1u : 0u);
        if (c.clears) {
            EXPECT_EQ(form->engine()->street().nameId, -1);
            EXPECT_EQ(form->positionKnown, 0);
            // The city survives the clear, so region, city and street stay on and only the detail
            // row goes off: 0xF becomes 0x7.
            EXPECT_EQ(form->EnabledRows(), 0x7u);
            EXPECT_EQ(U8(form->RowValue(2)), "");
            EXPECT_EQ(U8(form->RowValue(3)), "");
        } else {
            EXPECT_EQ(form->engine()->street().nameId, streetBefore);
        }
        Close(form);
    }
}

TEST_F(SearchFormTest, ClearEmptiesTheNameRowOfTheAddressEntry) {
    OpenCard();
    Store(kNumber, false);
    TestForm* form = Make(2);
    // Mode 2 with a house number has all five rows on. Clearing the street has to switch off rows
    // 3 and 4 together, since both depend on it.
    ASSERT_EQ(form->EnabledRows(), 0x1Fu);
    form->OnClearStreetClicked();
    EXPECT_EQ(form->EnabledRows(), 0x7u);
    EXPECT_EQ(U8(form->RowValue(4)), "");
    Close(form);
}

// ---- The map preview ----------------------------------------------------------------------

TEST_F(SearchFormTest, MapPreviewWithoutAStreetOpensTheCity) {
    OpenCard();
    Store(kCity, false);
    TestForm* form = Make(0);
    // Only a city is stored, so the form has no position yet and the preview has to find one
    // before it can open.
    ASSERT_EQ(form->positionKnown, 0);
    const int pages = GetPageCount();
    form->OpenMapPreview();
    Pump();
    ASSERT_EQ(factory_.browses, 1);
    auto* host = dynamic_cast<CtrlHostPage*>(GetTopPage());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(GetPageCount(), pages + 1);
    EXPECT_FALSE(form->IsShown());
    // The preview sets this itself once it has located the city, and keeps the link it found in
    // resultLink.
    EXPECT_EQ(form->positionKnown, 1);
    EXPECT_EQ(factory_.lastArgs.mode, kBrowseModePick);
    EXPECT_EQ(factory_.lastArgs.pickKind, 4);
    EXPECT_EQ(factory_.lastArgs.scale, 10000u);
    // The city's own position: North End's street data.
    LinkRef city;
    form->engine()->GetResultPosition(&city);
    EXPECT_TRUE(LinkRefEqual(form->resultLink, city));
    // The centre is computed here from the same readers and the same kind of result, so the check
    // does not depend on the card's coordinates.
    const MapPoint expected = GetLinkDisplayPoint(form->readers()->roads, city, form->engine()->GetResultKind());
    EXPECT_EQ(factory_.lastArgs.centre.x, expected.x);
    EXPECT_EQ(factory_.lastArgs.centre.y, expected.y);
    // Closing the map shows the form again.
    factory_.last->Destroy();
    Pump();
    EXPECT_TRUE(form->IsShown());
    Close(form);
}

TEST_F(SearchFormTest, MapPreviewOfAPlaceThatCannotBeLocatedGivesMessage3) {
    OpenCard();
    // With nothing stored there is no city to locate, so the preview ends in the message box
    // before a map control is made.
    Store(kNothing, false);
    TestForm* form = Make(0);
    form->OpenMapPreview();
    Pump();
    EXPECT_EQ(factory_.browses, 0);
    auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(U8(box->textLabel->text()), "M3");
    EXPECT_FALSE(form->IsShown());
    // A failed lookup must not mark the position as known, or the next preview would use a link
    // that was never set.
    EXPECT_EQ(form->positionKnown, 0);
    box->Close(0);
    Pump();
    EXPECT_TRUE(form->IsShown());
    Close(form);
}

TEST_F(SearchFormTest, MapPreviewBrowseKindsOfThePickingModes) {
    OpenCard();
    struct Case {
        int32_t mode;
        uint8_t selection;
        int32_t kind;
    };
    // The form's own browseKind is set to 9 below, and mode 2 is the one that passes it on; modes
    // 1, 4 and 6 ask for 4, 7 and 5 whatever it holds.
    const Case cases[] = {{1, 0, 4}, {2, 0, 9}, {4, 1, 7}, {6, 0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Store(kStreet, c.mode == 1);
        TestForm* form = Make(c.mode, c.selection);
        form->browseKind = 9;
        ASSERT_GE(form->UpdateFieldTexts(1), 3);
        // The factory counts over the whole test, so each case compares with the count before its
        // own preview.
        const int before = factory_.browses;
        form->OpenMapPreview();
        Pump();
        ASSERT_EQ(factory_.browses, before + 1);
        EXPECT_EQ(factory_.lastArgs.pickKind, c.kind);
        factory_.last->Destroy();
        Pump();
        Close(form);
    }
}

// ---- The house-number step ----------------------------------------------------------------

TEST_F(SearchFormTest, HouseNumberStepFillsRowThreeAndTheSide) {
    OpenCard();
    Store(kStreet, false);
    TestForm* form = Make(0);
    // The flag decides which page the next call opens: the keyboard for a house number at 0, the
    // list of crossings at 1.
    ASSERT_EQ(form->crossingFlag, 0);
    lines_.clear();
    form->OpenNumberOrCrossing();
    Pump();
    auto* page = dynamic_cast<SearchKeyboardPage*>(GetTopPage());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(form->IsShown());
    // The second argument is the length, two characters. The page's own OK key then hands the
    // number to the engine and closes the page, so the whole step is run here.
    page->entryField->SetTextW(u"12", 2);
    page->OnOkKey();
    Pump();
    EXPECT_TRUE(form->IsShown());
    EXPECT_EQ(U8(form->RowValue(3)), "12");
    // The side of the number's stretch, as the engine matched it.
    const int side = form->engine()->resultSide();
    // Which side it is depends on the card's data, so either is accepted here. The next line then
    // requires the form to hold the same side as the engine.
    EXPECT_TRUE(side == 1 || side == 2) << side;
    EXPECT_EQ(form->destinationSide, side);
    LinkRef link;
    form->engine()->GetResultPosition(&link);
    EXPECT_TRUE(LinkRefEqual(form->resultLink, link));
    const std::vector<std::string> lines = Lines("form ");
    ASSERT_EQ(lines.size(), 1u);
    // rows is the row mask as a decimal number: 15 is 0xF, all four rows of mode 0 switched on.
    EXPECT_EQ(lines[0], "form mode=0 step=number region=\"Ruritania\" city=\"" + U8(form->engine()->cityText()) +
                            "\" street=\"High Street\" number=\"12\" known=1 side=" + std::to_string(side) +
                            " rows=15");
    Close(form);
}

TEST_F(SearchFormTest, CancelledNumberStepKeepsTheRows) {
    OpenCard();
    Store(kNumber, false);
    TestForm* form = Make(0);
    ASSERT_EQ(U8(form->RowValue(3)), "12a");
    form->OpenNumberOrCrossing();
    Pump();
    Page* page = GetTopPage();
    ASSERT_NE(dynamic_cast<SearchKeyboardPage*>(page), nullptr);
    // This flag marks the page as cancelled. The form looks at it when the page goes, so it has to
    // be set before Destroy.
    page->closedByUser = true;
    page->Destroy();
    Pump();
    EXPECT_TRUE(form->IsShown());
    EXPECT_EQ(U8(form->RowValue(3)), "12a");
    EXPECT_EQ(form->destinationSide, 3);
    // A cancelled step still writes its line, so the line shows that a step ended and not that
    // something was taken over.
    EXPECT_EQ(Lines("form mode=0 step=number").size(), 1u);
    Close(form);
}

// ---- The region, city and crossing steps --------------------------------------------------

TEST_F(SearchFormTest, RegionStepOpensTheListOfTheModeAndTakesTheChoice) {
    OpenCard();
    Store(kCity, false);
    TestForm* form = Make(0);
    lines_.clear();
    form->OpenRegionList();
    Pump();
    auto* page = dynamic_cast<RegionListPage*>(GetTopPage());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(form->IsShown());
    // The city modes' list starts with the no-region row.
    ASSERT_EQ(page->view()->GetRowCount(0), 2);
    EXPECT_EQ(U8(page->view()->Row(0, 0)->textString()), "T178");
    EXPECT_EQ(U8(page->view()->Row(0, 1)->textString()), "Ruritania");
    // No region: the form says so, the whole region cannot be chosen, and
    // the most recent city of any region comes back.
    ASSERT_GE(form->engine()->PickRegion(0), 0);
    // The engine was given the region directly, in place of a click in the list. Going away
    // without closedByUser counts as a choice, so the form now refills its rows from the engine.
    page->Destroy();
    Pump();
    EXPECT_TRUE(form->IsShown());
    EXPECT_EQ(U8(form->RowValue(0)), "T178");
    EXPECT_FALSE(form->wholeRegionButton()->enabled());
    // Only the engine writes the city: the form's view is on top again.
    EXPECT_FALSE(form->RowValue(1).empty());
    EXPECT_EQ(U8(form->RowValue(1)), U8(form->engine()->cityText()));
    // A city came back but no street, so the rows up to the street are on and the detail row is
    // off.
    EXPECT_EQ(form->EnabledRows(), 0x7u);
    const std::vector<std::string> lines = Lines("form ");
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 looks only at the start of the string, so this is a prefix test. The
    // rest of the line depends on which city came back.
    EXPECT_EQ(lines[0].rfind("form mode=0 step=region region=\"T178\"", 0), 0u) << lines[0];

    // Cancelled: nothing is taken over.
    form->OpenRegionList();
    Pump();
    Page* again = GetTopPage();
    ASSERT_NE(dynamic_cast<RegionListPage*>(again), nullptr);
    // The engine's region is changed on purpose before the cancel: the form must keep showing T178
    // because it does not refill after a cancelled page.
    ASSERT_GE(form->engine()->PickRegion(1), 0);
    again->closedByUser = true;
    again->Destroy();
    Pump();
    EXPECT_EQ(U8(form->RowValue(0)), "T178");
    EXPECT_EQ(Lines("form mode=0 step=region").size(), 2u);
    Close(form);
}

TEST_F(SearchFormTest, RegionStepOfThePostcodeModesAndOfAreaMode) {
    OpenCard();
    TestForm* form = Make(1);
    form->OpenPostcodeRegionList();
    Pump();
    auto* list = dynamic_cast<RegionListPage*>(GetTopPage());
    ASSERT_NE(list, nullptr);
    // Only the regions with postcodes, no leading row.
    ASSERT_EQ(list->view()->GetRowCount(0), 1);
    EXPECT_EQ(U8(list->view()->Row(0, 0)->textString()), "Ruritania");
    list->closedByUser = true;
    list->Destroy();
    Pump();
    Close(form);

    // The services point into the first card, which the next OpenCard destroys.
    SetRoutePageServices(RoutePageServices{});
    OpenCard(1);
    TestForm* areaForm = Make(0);
    areaForm->OpenRegionList();
    Pump();
    // In area mode the same call opens a different page class, so a plain RegionListPage here
    // would give a null cast and fail.
    auto* flags = dynamic_cast<RegionFlagListPage*>(GetTopPage());
    ASSERT_NE(flags, nullptr);
    flags->closedByUser = true;
    flags->Destroy();
    Pump();
    EXPECT_TRUE(areaForm->IsShown());
    Close(areaForm);
}

TEST_F(SearchFormTest, CityStepTakesTheChosenCity) {
    OpenCard();
    TestForm* form = Make(0);
    // A new store holds no searches, so the form starts without a city and the step below has
    // something to change.
    ASSERT_EQ(form->EnabledRows(), 0x3u);
    lines_.clear();
    form->OpenCityList();
    Pump();
    auto* page = dynamic_cast<CityListPage*>(GetTopPage());
    ASSERT_NE(page, nullptr);
    ASSERT_GT(page->view()->GetRowCount(0), 0);
    const std::u16string row = page->view()->Row(0, 0)->textString();
    // Puts the first row's text into the engine as a pointer and a length. The text was copied out
    // of the row beforehand, so it does not depend on the page that is about to go.
    ASSERT_EQ(form->engine()->SelectCity(0, row.data(), static_cast<int>(row.size())), 0);
    page->Destroy();
    Pump();
    EXPECT_TRUE(form->IsShown());
    EXPECT_EQ(U8(form->RowValue(1)), U8(form->engine()->cityText()));
    EXPECT_FALSE(form->RowValue(1).empty());
    // The mask goes from 0x3 to 0x7: with a city chosen the street row opens.
    EXPECT_EQ(form->EnabledRows(), 0x7u);
    EXPECT_TRUE(form->bottomButton(0)->enabled());
    ASSERT_EQ(Lines("form mode=0 step=city").size(), 1u);
    Close(form);
}

TEST_F(SearchFormTest, CrossingStepStoresTheCrossingWithoutASide) {
    OpenCard();
    Store(kCrossing, false);
    TestForm* form = Make(0);
    ASSERT_EQ(form->crossingFlag, 1);
    // Set to a real side beforehand, so that the 3 checked below must have been written by the
    // crossing step and is not just the starting value.
    form->destinationSide = 1;
    lines_.clear();
    form->OpenNumberOrCrossing();
    Pump();
    auto* page = dynamic_cast<CrossingListPage*>(GetTopPage());
    ASSERT_NE(page, nullptr);
    ASSERT_GT(page->view()->GetRowCount(0), 0);
    ASSERT_EQ(form->engine()->SelectCrossing(0), 0);
    page->Destroy();
    Pump();
    EXPECT_EQ(U8(form->RowValue(3)), "Cross Road");
    EXPECT_EQ(form->destinationSide, 3);
    LinkRef link;
    std::u16string name;
    ASSERT_EQ(form->engine()->GetCrossingResult(&link, &name), 0);
    EXPECT_TRUE(LinkRefEqual(form->resultLink, link));
    ASSERT_EQ(Lines("form mode=0 step=crossing").size(), 1u);
    // The spaces on both sides make the match cover the whole field and not the beginning of a
    // longer number.
    EXPECT_NE(Lines("form mode=0 step=crossing")[0].find(" side=3 "), std::string::npos);
    Close(form);
}

// ---- The end of the form ------------------------------------------------------------------

TEST_F(SearchFormTest, DestroyDetachesTheViewAndSavesTheSearchesInModes0167) {
    OpenCard();
    for (int32_t mode = 4; mode <= 7; ++mode) {
        SCOPED_TRACE(mode);
        // The picking modes' engine keeps no store: only the form saves.
        TestForm* form = Make(mode, 0, false);
        // Starts at -1, a value the destructor cannot report as a count, so a form that was not
        // destroyed would fail the check as well.
        int views = -1;
        form->viewsLeft = &views;
        store_->Reset();
        // Resetting marks the store as changed and saving clears the mark, which lets the test see
        // a save without looking at any file.
        ASSERT_TRUE(store_->IsChanged());
        Close(form);
        EXPECT_EQ(views, 0);
        // Read it the other way round for saving: still changed means not saved. Modes 4 and 5
        // leave the store as it was, modes 6 and 7 save it.
        EXPECT_EQ(store_->IsChanged(), mode == 4 || mode == 5);
    }
    for (int32_t mode : {0, 1}) {
        TestForm* form = Make(mode);
        store_->Reset();
        Close(form);
        EXPECT_FALSE(store_->IsChanged()) << mode;
    }
}

// ---- The form line ------------------------------------------------------------------------

TEST_F(SearchFormTest, FormLineShowsTheRowsAsUtf8WithQuotesEscaped) {
    OpenCard();
    Store(kCrossing, false);
    TestForm* form = Make(0);
    // Overwrites one row with text that holds quotes and a letter beyond ASCII, the two things the
    // report line has to treat with care.
    form->SetRowValue(2, u"Rue \"Ça\" va");
    lines_.clear();
    form->ReportForm("first");
    ASSERT_EQ(lines_.size(), 1u);
    // Each quote inside a value gets a backslash, so the fields can still be told apart, while Ç
    // goes out unchanged as UTF-8. A crossing is reported under number, the same row as a house
    // number.
    EXPECT_EQ(lines_[0], "form mode=0 step=first region=\"Ruritania\" city=\"" + U8(form->engine()->cityText()) +
                             "\" street=\"Rue \\\"Ça\\\" va\" number=\"Cross Road\" known=1 side=3 rows=15");
    Close(form);
}

// ---- The home country's area --------------------------------------------------------------

TEST(FindCurrentAreaTest, TheRegionOfTheHomeCountry) {
    RegionCard card;
    ASSERT_EQ(card.Open(), 0);
    // The second argument is the numeric country code of ISO 3166: 276 Germany, 124 Canada, 840
    // the United States, 250 France. For Canada and the United States the answer is a region below
    // the country, so the search has to climb from each region's place up to its country.
    EXPECT_EQ(card.areas.FindCurrentArea(card.places, 276), kRegionGermany);
    EXPECT_EQ(card.areas.FindCurrentArea(card.places, 124), kRegionOntario);
    EXPECT_EQ(card.areas.FindCurrentArea(card.places, 840), kRegionTexas);
    EXPECT_EQ(card.areas.FindCurrentArea(card.places, 250), 0);  // not on the map
}

// Regions 0 and 1 stand on places whose parents lead to each other: the
// climb gives up on them and region 2, in the home country, is found.
TEST(FindCurrentAreaTest, AParentCycleEndsTheClimb) {
    RegionCard regions;
    ASSERT_EQ(regions.Open(), 0);
    cardbuilder::PlaceTableSpec spec;
    spec.countries = {{840, 1, 0}, {124, 1, 0}, {276, 49, 0}};
    // Place 0 names 1 as its parent and place 1 names 0, which closes the loop. The third entry
    // marks a place with no parent, where a climb ends normally.
    const std::vector<uint32_t> parents = {1, 0, 0xFFFFFFFF};
    const std::vector<uint8_t> levels = {2, 2, 0};
    // Name, group and place all get the same number p, so a lookup through these tables ends at
    // parents[p] and the loop is the only irregular thing about them.
    for (uint32_t p = 0; p < parents.size(); ++p) {
        spec.nameFlags.push_back(0);
        spec.groupIndex.push_back(p);
        spec.groups.push_back(p);
        spec.placeNames.push_back(p);
        spec.parents.push_back(parents[p]);
        spec.placeBytes.push_back(levels[p]);
    }
    TextCard card;
    card.AddTile(0, 0, 1);
    card.SetSection(kSecPlaceTable, cardbuilder::BuildPlaceTableSection(spec));
    ASSERT_EQ(card.Open(), 0);
    PlaceTable damaged;
    // Opening accepts the table: the loop comes to light only when a climb follows the parents.
    ASSERT_EQ(damaged.Open(&card.db()), 0);
    // The regions come from the intact card and the places from the damaged table. Reaching
    // Germany shows that the search goes on to later regions after giving up on the first two.
    EXPECT_EQ(regions.areas.FindCurrentArea(damaged, 276), kRegionGermany);
    // 840 is in the list of countries, but the climbs from places 0 and 1 reach no country. The
    // call must still return, with 0 for not found.
    EXPECT_EQ(regions.areas.FindCurrentArea(damaged, 840), 0);
}

// ---- Layout on the three screens ----------------------------------------------------------

class SearchFormLayoutTest : public SearchFormTest, public ::testing::WithParamInterface<std::pair<int32_t, int32_t>> {
protected:
    // Replaces the fixed 800 by 480 of the base fixture and does not call it, so the preparation
    // runs once, at the size of the parameter.
    void SetUp() override { SetUpAt(GetParam().first, GetParam().second); }
};

struct Box {
    int32_t x, y, w, h;
    // The comparisons are strict, so boxes that only touch do not overlap: with x = 0, w = 10
    // against x = 10 the test 10 < 10 fails.
    bool Overlaps(const Box& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

// Positions are relative to the parent widget, so two of these boxes may be compared only when
// both widgets have the same parent.
Box BoxOf(const Widget* w) { return Box{w->x(), w->y(), w->width(), w->height()}; }

TEST_P(SearchFormLayoutTest, RowsInsideTheScreenAndClearOfTheBottomRow) {
    const int32_t W = GetParam().first, H = GetParam().second;
    for (int32_t mode = 0; mode <= 7; ++mode) {
        SCOPED_TRACE(mode);
        // The plain screen class, with no card and no first fill: the layout has to hold for an
        // empty form as well.
        auto* form = new SearchFormScreen(nullptr, mode);
        form->Show();
        Pump();
        std::vector<Box> upper;
        for (int r = 0; r < form->rowCount(); ++r) {
            for (const ImageButton* b : {form->captionButton(r), form->valueButton(r)}) {
                ASSERT_NE(b, nullptr);
                upper.push_back(BoxOf(b));
            }
        }
        // Counted among the upper boxes, so it has to keep clear of the rows as well as of the
        // bottom buttons. Some modes have none.
        if (form->navigateButton() != nullptr) upper.push_back(BoxOf(form->navigateButton()));
        for (const Box& b : upper) {
            EXPECT_GE(b.x, 0);
            EXPECT_GE(b.y, 0);
            EXPECT_LE(b.x + b.w, W);
            EXPECT_LE(b.y + b.h, H);
        }
        for (size_t i = 0; i < upper.size(); ++i) {
            // Starting j at i + 1 takes each pair once and keeps a box from being compared with
            // itself.
            for (size_t j = i + 1; j < upper.size(); ++j) EXPECT_FALSE(upper[i].Overlaps(upper[j])) << i << " " << j;
        }
        for (int i = 0; i < 2; ++i) {
            const ImageButton* b = form->bottomButton(i);
            // Modes 4 to 7 have a single bottom button, so the second pointer is null there.
            if (b == nullptr) continue;
            const Box bottom = BoxOf(b);
            // Equality and not a limit: the bottom buttons must end exactly at the lower edge of
            // the screen.
            EXPECT_EQ(bottom.y + bottom.h, H);
            EXPECT_LE(bottom.x + bottom.w, W);
            for (const Box& u : upper) EXPECT_FALSE(u.Overlaps(bottom));
        }
        // The icon buttons lie inside their value buttons.
        const Widget* icons[] = {form->clearStreetButton(), form->toggleButton(), form->wholeRegionButton()};
        for (const Widget* icon : icons) {
            if (icon == nullptr) continue;
            // An icon's position counts from its value button, so the limits are 0 and the
            // parent's size instead of the screen's.
            EXPECT_GE(icon->x(), 0);
            EXPECT_LE(icon->x() + icon->width(), icon->parent()->width());
            EXPECT_LE(icon->y() + icon->height(), icon->parent()->height());
        }
        form->Destroy();
        Pump();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, SearchFormLayoutTest,
                         ::testing::Values(std::make_pair(800, 480), std::make_pair(480, 272),
                                           std::make_pair(320, 240)));

}  // namespace search_form_test
}  // namespace
}  // namespace nav::test
