// The location source menu and the select-a-point menu on the real UI
// loop: how many buttons each shows, the column widened to a caption wider
// than its button (never past the screen less 16 pixels, centred) and the
// one font fitted to every caption, the page each entry opens with the
// opener's result binding handed down (or the menu's own event for an
// opener without one), the map entry that starts at the vehicle, the page
// makers, and the pick-position forms on the opener's own search tables
// (on the demonstration town).
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <ostream>
#include <string>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/screens/destination/address_entry.h"
#include "nav/screens/destination/favourite_lists.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/destination/location_source_page.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/browse/map_browse_ctrl.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/route/route_options_page.h"
#include "nav/test/temp_dir.h"
#include "nav/ui/image_button.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "address_form_fixture.h"
#include "page_test_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace locsource {

// What a receiver at the start of a chain was handed.
struct Receiver {
    // Counts every delivery, so a test can tell a report that came once from one that came twice;
    // `payload` keeps only the latest pointer.
    int fired = 0;
    void* payload = nullptr;
    // Static, so it fits the plain function pointer of a binding and of an event handler alike;
    // the receiver comes back through `user`, and the event name and the extra value are ignored.
    static void On(void* user, const char*, void* payload, intptr_t) {
        auto* r = static_cast<Receiver*>(user);
        ++r->fired;
        r->payload = payload;
    }
    // The extra value 41 means nothing to the receiver. It only has to arrive unchanged at the
    // page at the far end of the chain. The binding holds a bare pointer, so the receiver must
    // outlive its use.
    ResultBinding Binding() { return ResultBinding{this, &Receiver::On, 41}; }
};

// The captions written into the string table before the menus are made. The line break in the
// favourites caption is deliberate: the menu has to show it as a space.
struct Texts {
    std::string address = "Address";
    std::string postcode = "Postcode";
    std::string location = "Location";
    std::string recent = "Recent";
    std::string map = "Map";
    std::string favourites = "Favourite\nplaces";
};

// Runs the real menus but replaces the pages they open with blank ones that record the request, so
// a test sees exactly what was handed down without running those pages.
class LocationMenusTest : public ToolkitFixture {
protected:
    void SetUp() override { Start(800, 480, Texts{}); }

    // Kept apart from SetUp so that a test can start again with another screen size or other
    // captions. Both must be settled before a menu is made, since the layout depends on them.
    void Start(int32_t w, int32_t h, const Texts& t) {
        SetUpScreen(w, h);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        cardbuilder::StringArcLanguage en = TestLanguage("m");
        // The indices below are the slots the menus take their captions from. A caption in another
        // slot would turn up on the wrong button or on none.
        en.resident[0][26] = t.address;
        en.resident[0][27] = t.postcode;
        en.resident[0][132] = t.location;
        en.resident[0][28] = t.recent;
        en.resident[0][29] = t.map;
        en.resident[0][9] = t.favourites;
        InstallStringArc(root_, en);
        // The reset goes before the registrations, so that each test begins with the menus' own
        // makers plus the recording ones set below.
        ResetPageMakers();
        RegisterLocationMenus();
        for (const char* target : {"AddressEntryScreen", "AddressEntryAltScreen", "LocationFormScreen",
                                   "RecentDestPage", "FavouritesPage", "PickPositionPage"}) {
            // The maker captures the fixture, which is why TearDown has to reset the makers. The
            // request is copied before the page is returned, so its arguments and data can be
            // examined after the page has closed.
            SetPageMakerFor(target, [this](const PageRequest& request) -> Page* {
                opened_.push_back(request);
                auto* page = new Page(nullptr, true, true);
                openedPages_.push_back(page);
                return page;
            });
        }
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
        SetMapControlFactory(&factory_);
        // Reads `vehicle_` at the time of the call rather than now, so a test can move the vehicle
        // between two maps.
        SetVehiclePositionSource([this](VehiclePosition* out) {
            out->matchType = 1;
            out->point = vehicle_;
            return true;
        });
    }

    // The toolkit goes down first, while the hooks are still in place. The vehicle source, the
    // report sink and the makers capture this fixture and the factory is a member of it, so
    // leaving any of them set would carry dangling pointers into the next test. One test also
    // calls this in mid-run and then calls Start again.
    void TearDown() override {
        ToolkitFixture::TearDown();
        SetVehiclePositionSource({});
        SetMapControlFactory(nullptr);
        SetPageReportSink({});
        ResetPageMakers();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    // Goes through MakePage by name, as an opener does, so the registered maker and its reading of
    // the arguments are tested too. A failure is recorded with EXPECT because a function that
    // returns a value can't use ASSERT; the caller gets null and must check it.
    Page* Make(const char* target, int32_t arg, std::any data) {
        PageRequest r;
        r.target = target;
        r.args[0] = arg;
        r.argCount = 1;
        r.opener = "Test";
        r.data = std::move(data);
        Page* page = MakePage(r);
        EXPECT_NE(page, nullptr);
        if (page != nullptr) page->Show();
        Pump();
        return page;
    }
    // The binding is wrapped in the request's std::any as a ResultBinding. The cast gives null
    // both when no page was made and when the page has another type, so one check in the test
    // covers both.
    LocationSourcePage* Source(int32_t kind, const ResultBinding& b) {
        return dynamic_cast<LocationSourcePage*>(Make("LocationSourcePage", kind, b));
    }
    SelectPointMenu* Select(int32_t kind, const ResultBinding& b) {
        return dynamic_cast<SelectPointMenu*>(Make("SelectPointMenu", kind, b));
    }

    // Fires the button's event directly, so neither the position nor the touch handling matters
    // here; the pump then lets the loop handle what the click started.
    void Click(Widget* w) {
        w->FireEvent("clicked", nullptr);
        Pump();
    }

    // The width of a caption in the menus' font at a size.
    int32_t BoldWidth(const std::string& text, int32_t size) {
        // Measured rather than written down as numbers, so the expectations follow the font in
        // use. The font is handed back after every measurement, because the search below calls
        // this repeatedly.
        const int32_t f = fonts_->GetFont("VERA_SANS_B");
        fonts_->SetFontSize(f, size, size);
        int32_t w = 0, h = 0;
        screen_.MeasureText(text.c_str(), static_cast<int32_t>(text.size()), f, w, h);
        fonts_->ReleaseFont(f);
        return w;
    }
    // The largest size up to `from` at which the text is narrower than the box.
    int32_t LargestFitting(const std::string& text, int32_t from, int32_t box) {
        // Walks down one size at a time, so the first size that fits is the largest. A text
        // exactly as wide as the box does not count as fitting. At kSmallestCellWidth the walk
        // stops whether or not the text fits.
        int32_t size = from;
        while (size > kSmallestCellWidth && BoldWidth(text, size) >= box) --size;
        return size;
    }

    TempDir root_;
    NoteFactory factory_;
    MapPoint vehicle_{4200000, 1800000};
    std::vector<PageRequest> opened_;
    // Bare pointers in the order of opening. Tests clear `opened_` between clicks but not this
    // list, so the page just opened is back(), not the first; entries before it may already be
    // destroyed.
    std::vector<Page*> openedPages_;
    std::vector<std::string> lines_;
};

// ---- Buttons and layout ------------------------------------------------------------------

TEST_F(LocationMenusTest, TheSelectMenuHasFourButtonsForKindZeroAndFiveWithTheFavouritesForKindOne) {
    Receiver rx;
    SelectPointMenu* four = Select(0, rx.Binding());
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->buttonCount(), 4);
    // An index past the last button gives null, which shows that the fifth button is absent and
    // not merely hidden.
    EXPECT_EQ(four->button(4), nullptr);
    EXPECT_EQ(Utf16ToUtf8String(four->button(3)->text()), "Recent");
    // Centred on the screen's height.
    EXPECT_EQ(four->button(0)->y(), (480 - 260 + 8) / 2);

    SelectPointMenu* five = Select(1, rx.Binding());
    ASSERT_NE(five, nullptr);
    ASSERT_EQ(five->buttonCount(), 5);
    EXPECT_EQ(Utf16ToUtf8String(five->button(4)->text()), "Favourite places");
    // Five rows make 325, so the first is at 163 / 2 = 81, with the half pixel dropped.
    EXPECT_EQ(five->button(0)->y(), (480 - 325 + 8) / 2);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(five->button(i)->x(), 200);
        EXPECT_EQ(five->button(i)->width(), 400);
        EXPECT_EQ(five->button(i)->height(), 57);
        EXPECT_EQ(five->button(i)->y(), five->button(0)->y() + i * (57 + 8));
    }

    LocationSourcePage* source = Source(3, rx.Binding());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->buttonCount(), 5);
    EXPECT_EQ(Utf16ToUtf8String(source->button(4)->text()), "Map");
    // Unlike the other menu this one is not centred: it starts at a fixed 57, and its rows are 62
    // high, so the second is at 127.
    EXPECT_EQ(source->button(0)->y(), 57);
    EXPECT_EQ(source->button(1)->y(), 57 + 62 + 8);
}

// The last two flags are not inputs to the menus. The test compares them with the widths it
// computes, so a case that no longer widens or reaches the cap, say after a change of font, fails
// instead of quietly testing nothing.
struct WidenCase {
    int32_t w, h;
    int32_t longIndex;  // the caption made long: 0 address .. 4 map (or favourites)
    size_t longLength;
    bool selectMenu;
    bool widened, capped;  // what the case is for
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WidenCase; otherwise a failing case would be printed as raw bytes.
void PrintTo(const WidenCase& k, std::ostream* os) {
    *os << k.w << "x" << k.h << (k.selectMenu ? " select" : " source") << " caption " << k.longIndex << " of "
        << k.longLength;
}

class LocationMenusWidenTest : public LocationMenusTest, public ::testing::WithParamInterface<WidenCase> {
protected:
    // Does not call the base SetUp, which would start the default screen first. The long caption
    // must be in place before Start, which copies the texts into the string table.
    void SetUp() override {
        const WidenCase& k = GetParam();
        // The fifth slot depends on the menu: favourites in the select menu, map in the store
        // menu.
        std::string* fields[5] = {&texts_.address, &texts_.postcode, &texts_.location, &texts_.recent,
                                  k.selectMenu ? &texts_.favourites : &texts_.map};
        *fields[k.longIndex] = std::string(k.longLength, 'W');
        Start(k.w, k.h, texts_);
    }
    Texts texts_;
};

TEST_P(LocationMenusWidenTest, AWideCaptionWidensTheCentredColumnUpToTheScreenLessSixteenAndTheFontFits) {
    const WidenCase& k = GetParam();
    Receiver rx;
    // The kinds are chosen so that both menus have five buttons: the select menu needs kind 1 for
    // its favourites entry.
    Page* menu = k.selectMenu ? static_cast<Page*>(Select(1, rx.Binding())) : Source(2, rx.Binding());
    ASSERT_NE(menu, nullptr);
    const auto button = [&](int32_t i) {
        return k.selectMenu ? static_cast<SelectPointMenu*>(menu)->button(i)
                            : static_cast<LocationSourcePage*>(menu)->button(i);
    };
    const int32_t fitted = k.selectMenu ? static_cast<SelectPointMenu*>(menu)->fontSize()
                                        : static_cast<LocationSourcePage*>(menu)->fontSize();
    const int32_t initialSize = k.w >= 800 ? 24 : 14;
    const int32_t initialWidth = k.w >= 800 ? 400 : (k.w >= 480 ? 240 : 265);
    // The favourites caption on one line.
    std::string favourites = texts_.favourites;
    // The menu shows the line break as a space, so the expected width must be measured on the same
    // single line.
    std::replace(favourites.begin(), favourites.end(), '\n', ' ');
    const std::vector<std::string> captions = {texts_.address, texts_.postcode, texts_.location, texts_.recent,
                                               k.selectMenu ? favourites : texts_.map};

    // The store menu's fifth caption never widens the column.
    const bool widens = k.selectMenu || k.longIndex < 4;
    // Measured at the initial size: the column is widened first, and only then is the font reduced
    // to what still doesn't fit.
    const int32_t textWidth = BoldWidth(captions[static_cast<size_t>(k.longIndex)], initialSize);
    const int32_t expectedWidth =
        widens && textWidth > initialWidth ? std::min(textWidth, k.w - 16) : initialWidth;
    // The fixed positions are the centred ones too, as in (320 - 265) / 2 = 27. A capped column
    // always ends up at x = 8: (800 - 784) / 2 on the widest screen, (320 - 304) / 2 on the
    // narrowest.
    const int32_t expectedX = expectedWidth == initialWidth ? (k.w >= 800 ? 200 : (k.w >= 480 ? 120 : 27))
                                                            : (k.w - expectedWidth) / 2;
    EXPECT_EQ(expectedWidth != initialWidth, k.widened);
    EXPECT_EQ(expectedWidth == k.w - 16, k.capped);
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(button(i)->x(), expectedX);
        // On the narrowest screen the store menu's fifth button is 45 shorter than the column: 220
        // in a column of 265, 259 in one of 304. Its caption therefore has less room than the
        // others.
        const bool narrowLast = !k.selectMenu && i == 4 && k.w < 480;
        EXPECT_EQ(button(i)->width(), narrowLast ? expectedWidth - 45 : expectedWidth);
        EXPECT_LE(button(i)->x() + button(i)->width(), k.w - 8);
    }
    // One size for all: the largest at which every caption fits its box.
    int32_t expectedSize = initialSize;
    // Every caption is fitted to its own box and the smallest result wins, so one long caption
    // shrinks the font of all five buttons.
    for (size_t i = 0; i < captions.size(); ++i) {
        const bool cut = !k.selectMenu && i == 4;
        expectedSize = std::min(expectedSize, LargestFitting(captions[i], initialSize,
                                                             cut ? expectedWidth - 45 : expectedWidth));
    }
    EXPECT_EQ(fitted, expectedSize);
    // For the two longest captions the shrinking is demanded outright, so the check above can't
    // pass merely because both sides stayed at the initial size.
    if (k.longLength > 60) {
        EXPECT_LT(fitted, initialSize);
    }
    for (size_t i = 0; i < captions.size(); ++i) {
        const bool cut = !k.selectMenu && i == 4;
        EXPECT_LT(BoldWidth(captions[i], fitted), cut ? expectedWidth - 45 : expectedWidth) << i;
    }
}

// The last two cases have the same screen, caption index and length and differ only in the menu:
// the store menu keeps its column and shrinks the font, while the select menu widens up to the
// cap.
INSTANTIATE_TEST_SUITE_P(
    Screens, LocationMenusWidenTest,
    ::testing::Values(WidenCase{800, 480, 0, 6, false, false, false},    // nothing to widen
                      WidenCase{800, 480, 2, 32, false, true, false},    // wider than 400: widened, centred
                      WidenCase{800, 480, 1, 90, true, true, true},      // capped at 784
                      WidenCase{480, 272, 3, 40, true, true, false},     // 240 widened
                      WidenCase{320, 240, 0, 70, false, true, true},     // capped at 304, the fifth 45 narrower
                      WidenCase{320, 240, 4, 40, false, false, false},   // the map caption only shrinks the font
                      WidenCase{320, 240, 4, 40, true, true, true}));    // the favourites caption widens

// Rows are 34 + 8 high here. On 480x272 the block is centred: (272 - 210 + 8) / 2 = 35 for five
// and (272 - 168 + 8) / 2 = 56 for four. On 320x240 four buttons start at 19 just as five do, not
// at the 40 that centring would give.
TEST_F(LocationMenusTest, TheSelectMenusFirstRowOnSmallScreens) {
    struct Case {
        int32_t w, h;
        int32_t kind;
        int32_t firstY;
    };
    const Case cases[] = {{480, 272, 1, 35}, {480, 272, 0, 56}, {320, 240, 1, 19}, {320, 240, 0, 19}};
    for (const Case& k : cases) {
        // One number that tells the cases apart: 4801 is the 480 wide screen with kind 1, 3200 the
        // 320 wide one with kind 0.
        SCOPED_TRACE(k.w * 10 + k.kind);
        // SetUp, or the round before, has a screen running, which must be taken down before
        // another is started. The last round's screen is left to the regular TearDown.
        TearDown();
        Start(k.w, k.h, Texts{});
        Receiver rx;
        SelectPointMenu* menu = Select(k.kind, rx.Binding());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->button(0)->y(), k.firstY);
        EXPECT_EQ(menu->button(1)->y(), k.firstY + 34 + 8);
        EXPECT_EQ(menu->button(0)->height(), 34);
        EXPECT_EQ(menu->fontSize(), 14);
    }
}

// ---- What each entry opens ----------------------------------------------------------------

TEST_F(LocationMenusTest, EachStoreEntryOpensItsPageWithTheBindingHandedDown) {
    struct Case {
        int32_t index;
        const char* target;
        std::vector<int32_t> args;
    };
    // The menu's kind, 2, is among the arguments of every entry. The map entry is missing because
    // it opens a map control through the factory rather than one of the recording pages; it has
    // its own test below.
    const Case cases[] = {
        {0, "AddressEntryScreen", {2}},
        {1, "AddressEntryAltScreen", {2}},
        {2, "LocationFormScreen", {2, 2, 0}},
        {3, "RecentDestPage", {RecentDestPage::kStore, 2, 0}},
    };
    Receiver rx;
    LocationSourcePage* menu = Source(2, rx.Binding());
    ASSERT_NE(menu, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        // Cleared each round, so that exactly one request may follow the click and index 0 is the
        // one it caused.
        opened_.clear();
        Click(menu->button(k.index));
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_EQ(opened_[0].target, k.target);
        EXPECT_EQ(opened_[0].opener, "LocationSourcePage");
        ASSERT_EQ(opened_[0].argCount, static_cast<int32_t>(k.args.size()));
        for (size_t i = 0; i < k.args.size(); ++i) EXPECT_EQ(opened_[0].args[i], k.args[i]);
        // The pointer form of any_cast gives null instead of throwing when the data has another
        // type, so a wrong type becomes a plain test failure.
        const auto* b = std::any_cast<ResultBinding>(&opened_[0].data);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->user, static_cast<void*>(&rx));
        EXPECT_EQ(b->callback, &Receiver::On);
        EXPECT_EQ(b->extra, 41);
        EXPECT_FALSE(menu->IsShown());
        // The first page of the chain closes: the menu is back.
        openedPages_.back()->Destroy();
        Pump();
        EXPECT_TRUE(menu->IsShown());
    }
    // The blank pages close without reporting a choice, so opening and closing them must not reach
    // the receiver by itself.
    EXPECT_EQ(rx.fired, 0);
}

TEST_F(LocationMenusTest, EachSelectEntryOpensItsPageWithTheBindingHandedDown) {
    struct Case {
        int32_t index;
        const char* target;
        std::vector<int32_t> args;
    };
    // The two position entries share one page and differ only in the first argument, 4 or 5. For
    // the recent list the last argument follows the menu's kind: 1 here, 0 in the check after the
    // loop.
    const Case cases[] = {
        {0, "PickPositionPage", {4, 1}},
        {1, "PickPositionPage", {5, 1}},
        {2, "LocationFormScreen", {3, 0, 1}},
        {3, "RecentDestPage", {RecentDestPage::kSelect, 0, 1}},
        {4, "FavouritesPage", {FavouritesPage::kSelect}},
    };
    Receiver rx;
    SelectPointMenu* menu = Select(1, rx.Binding());
    ASSERT_NE(menu, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        opened_.clear();
        Click(menu->button(k.index));
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_EQ(opened_[0].target, k.target);
        EXPECT_EQ(opened_[0].opener, "SelectPointMenu");
        ASSERT_EQ(opened_[0].argCount, static_cast<int32_t>(k.args.size()));
        for (size_t i = 0; i < k.args.size(); ++i) EXPECT_EQ(opened_[0].args[i], k.args[i]);
        const auto* b = std::any_cast<ResultBinding>(&opened_[0].data);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->user, static_cast<void*>(&rx));
        EXPECT_EQ(b->extra, 41);
        EXPECT_FALSE(menu->IsShown());
        openedPages_.back()->Destroy();
        Pump();
        EXPECT_TRUE(menu->IsShown());
    }

    // Selection kind 0 asks the pages for a link list.
    SelectPointMenu* plain = Select(0, rx.Binding());
    ASSERT_NE(plain, nullptr);
    opened_.clear();
    Click(plain->button(3));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].args[2], 0);
}

TEST_F(LocationMenusTest, StoringFromTheMapStartsAtTheVehicle) {
    struct Case {
        int32_t kind, pickKind;
    };
    // Kinds 1 to 3 are passed on as they are; 7, which lies outside them, is picked as kind 3.
    for (const Case& k : {Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{7, 3}}) {
        SCOPED_TRACE(k.kind);
        Receiver rx;
        LocationSourcePage* menu = Source(k.kind, rx.Binding());
        ASSERT_NE(menu, nullptr);
        // The factory's count runs on through all the rounds, so each round compares with its own
        // starting value.
        const int before = factory_.opened;
        Click(menu->button(4));
        ASSERT_EQ(factory_.opened, before + 1);
        const MapBrowseArgs& a = factory_.lastArgs;
        EXPECT_EQ(a.mode, kBrowseModePick);
        EXPECT_EQ(a.pickKind, k.pickKind);
        // Compared with the vehicle's current place, which moves by 1000 each round: 4200000 in
        // the first, 4203000 in the fourth. A position remembered from an earlier map would fail
        // here.
        EXPECT_EQ(a.centre.x, vehicle_.x);
        EXPECT_EQ(a.centre.y, vehicle_.y);
        EXPECT_EQ(a.scale, 10000u);
        // The map takes the binding as three separate fields and not as the request's data, so
        // each is checked on its own.
        EXPECT_EQ(a.resultUser, static_cast<void*>(&rx));
        EXPECT_EQ(a.resultCallback, &Receiver::On);
        EXPECT_EQ(a.resultExtra, 41);
        EXPECT_FALSE(menu->IsShown());
        // The map closes: the menu is back.
        factory_.last->Destroy();
        Pump();
        EXPECT_TRUE(menu->IsShown());
        // The vehicle moves on: the next map starts where it is now.
        vehicle_.x += 1000;
        // The menu's binding points at this round's receiver, so the menu is closed before the
        // receiver goes out of scope.
        menu->Destroy();
        Pump();
    }
}

TEST_F(LocationMenusTest, AnOpenerWithoutABindingHearsTheMenusOwnEvent) {
    // The main menu hooks the menu's "fav_selected" and passes no binding.
    Receiver onMenu;
    LocationSourcePage* source = Source(1, ResultBinding{});
    ASSERT_NE(source, nullptr);
    source->AddEventHandler(kFavSelectedEvent, &onMenu, &Receiver::On, 0);
    Click(source->button(0));
    ASSERT_EQ(opened_.size(), 1u);
    const auto* b = std::any_cast<ResultBinding>(&opened_[0].data);
    ASSERT_NE(b, nullptr);
    // The opener gave an empty binding, yet the page gets a usable one: the menu has put in a
    // binding that leads back to its own event.
    ASSERT_FALSE(b->empty());
    // Calls the binding as an opened page would on a choice. The menu must turn that into its own
    // event, which the handler hooked above then counts.
    b->callback(b->user, kFavSelectedEvent, nullptr, b->extra);
    EXPECT_EQ(onMenu.fired, 1);

    Receiver onSelect;
    SelectPointMenu* select = Select(0, ResultBinding{});
    ASSERT_NE(select, nullptr);
    select->AddEventHandler(kPosSelectedEvent, &onSelect, &Receiver::On, 0);
    Click(select->button(2));
    ASSERT_EQ(opened_.size(), 2u);
    b = std::any_cast<ResultBinding>(&opened_[1].data);
    ASSERT_NE(b, nullptr);
    // The value is irrelevant; only the address is compared, to show that the payload reaches the
    // handler as the same pointer.
    int payload = 5;
    b->callback(b->user, kPosSelectedEvent, &payload, b->extra);
    EXPECT_EQ(onSelect.fired, 1);
    EXPECT_EQ(onSelect.payload, &payload);

    // An opener with a binding of its own hears it once, through the binding.
    Receiver own;
    LocationSourcePage* bound = Source(3, own.Binding());
    ASSERT_NE(bound, nullptr);
    // The same receiver is hooked to both routes on purpose. If the menu raised its own event as
    // well as handing down the binding, the count would be 2.
    bound->AddEventHandler(kFavSelectedEvent, &own, &Receiver::On, 0);
    Click(bound->button(3));
    ASSERT_EQ(opened_.size(), 3u);
    b = std::any_cast<ResultBinding>(&opened_[2].data);
    ASSERT_NE(b, nullptr);
    b->callback(b->user, kFavSelectedEvent, nullptr, b->extra);
    EXPECT_EQ(own.fired, 1);
}

TEST_F(LocationMenusTest, AMissingPageIsReportedAndTheMenuStaysShown) {
    // An empty function in place of the recording maker leaves the page without one.
    SetPageMakerFor("LocationFormScreen", {});
    Receiver rx;
    LocationSourcePage* source = Source(3, rx.Binding());
    ASSERT_NE(source, nullptr);
    Click(source->button(2));
    // Comparing the whole list also proves that one click reports just once and that nothing else
    // was reported.
    EXPECT_EQ(lines_, std::vector<std::string>{"missing page=LocationFormScreen from=LocationSourcePage"});
    EXPECT_TRUE(source->IsShown());
}

TEST_F(LocationMenusTest, TheMakersReadTheirArgumentsAndData) {
    Receiver rx;
    // Just a distinctive address to recognise later. It is compared and never used as a table, and
    // no entry that would search in it is clicked here.
    auto* areas = reinterpret_cast<search::AreaTable*>(&rx);
    // The second accepted form of data: search tables together with the receiver's pointer,
    // callback and extra value, which the maker must sort into `areaTable` and `binding`.
    SelectPointMenuRequest q{areas, nullptr, &rx, &Receiver::On, 2};
    auto* menu = dynamic_cast<SelectPointMenu*>(Make("SelectPointMenu", 0, q));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->selectionKind, 0);
    EXPECT_EQ(menu->areaTable, areas);
    EXPECT_EQ(menu->binding.user, static_cast<void*>(&rx));
    EXPECT_EQ(menu->binding.extra, 2);
    EXPECT_EQ(menu->buttonCount(), 4);

    // Without any data the binding stays empty, which is the state in which the menu reports
    // through its own event.
    auto* source = dynamic_cast<LocationSourcePage*>(Make("LocationSourcePage", 1, std::any{}));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->storageKind, 1);
    EXPECT_TRUE(source->binding.empty());
}

// ---- The opener's own search tables ----------------------------------------------------

// The pick-position forms get the tables of a search the opener already
// has open, not tables of their own.
class SelectPointTablesTest : public AddressFormFixture {};

TEST_F(SelectPointTablesTest, ThePickFormsWorkOnTheOpenersTables) {
    // Both sets of makers are needed: here the menu opens the real forms, since whose tables they
    // use is the point of the test.
    RegisterAddressEntryPages();
    RegisterLocationMenus();
    // A search that is open: a form with its own tables.
    PageRequest r;
    r.target = "PickPositionPage";
    r.args = {4, 0};
    r.argCount = 2;
    auto* owner = Shown<PickPositionPage>(MakePage(r));
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(owner->ownTables, 1);
    search::AreaTable* areas = owner->areaTable();
    // Points into the owner's readers, so the owner must stay open as long as the menu or a form
    // opened from it may use the tables.
    search::PostcodeTable* postcodes = &owner->readers()->postcodeTable;
    ASSERT_NE(areas, nullptr);

    Receiver rx;
    PageRequest m;
    m.target = "SelectPointMenu";
    m.args[0] = 1;
    m.argCount = 1;
    m.data = SelectPointMenuRequest{areas, postcodes, &rx, &Receiver::On, 3};
    auto* menu = Shown<SelectPointMenu>(MakePage(m));
    ASSERT_NE(menu, nullptr);
    for (const int32_t entry : {0, 1}) {
        SCOPED_TRACE(entry);
        menu->button(entry)->FireEvent("clicked", nullptr);
        Pump();
        auto* pick = Top<PickPositionPage>();
        ASSERT_NE(pick, nullptr);
        // The owner is a PickPositionPage as well, so the type alone does not prove that a new
        // form was opened.
        ASSERT_NE(pick, owner);
        EXPECT_EQ(pick->mode(), entry == 0 ? 4 : 5);
        // 0 where the owner has 1: the form borrows the tables, and the next check shows that they
        // are the very same object.
        EXPECT_EQ(pick->ownTables, 0);
        EXPECT_EQ(pick->areaTable(), areas);
        EXPECT_EQ(pick->selectionFlag, 1);
        EXPECT_EQ(pick->opener.user, static_cast<void*>(&rx));
        EXPECT_EQ(pick->opener.extra, 3);
        EXPECT_FALSE(menu->IsShown());
        // The form reports to the receiver directly.
        pick->FireEvent(kPosSelectedEvent, nullptr);
        // The count runs on over both entries, so it is 1 after the first form and 2 after the
        // second; a report delivered twice would break it.
        EXPECT_EQ(rx.fired, entry + 1);
        pick->Destroy();
        Pump();
        EXPECT_TRUE(menu->IsShown());
    }
    // Closed in the reverse order of opening: the menu holds pointers to the owner's tables, so
    // the owner goes last.
    menu->Destroy();
    Pump();
    owner->Destroy();
    Pump();
}

}  // namespace locsource
}  // namespace
}  // namespace nav::test
