// The favourites list and the recent-destination list over a small grid
// card, with a favourites store and the recent stores on save files of a
// temporary device root: which entries are listed and which entry each row
// opens in every mode, the messages for points off the map's roads and for
// the last-route row, clear-all, the refills after an edit page deleted its
// entry and after a store chain reported, the page makers and the title
// rows at the three screen sizes.
#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/screens/destination/favourite_lists.h"
#include "nav/screens/destination/favourite_mgr.h"
#include "nav/screens/destination/favourite_pages.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/test/route_card.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/list_page.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "page_test_fakes.h"
#include "route_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace favlists {

// What a receiver of a chain was handed.
struct FavListsSink {
    // Counts each call of the chain's callback, with or without a record, so a test can tell one
    // report from none or from two.
    int fired = 0;
    bool record = false;
    // Holds a copy of the last record handed over. It means something when record is true; a
    // report with a null payload leaves both as they were.
    PositionRecord got;

    // Has the plain function shape a ResultBinding takes, so the sink itself comes back through
    // user. The record is copied out rather than kept as a pointer, because the tests read it
    // later, after Pump has run.
    static void OnPosition(void* user, const char*, void* payload, intptr_t) {
        auto* s = static_cast<FavListsSink*>(user);
        ++s->fired;
        if (payload != nullptr) {
            s->got = *static_cast<PositionRecord*>(payload);
            s->record = true;
        }
    }
    // The binding carries the sink's address, so a sink has to live at least as long as a page may
    // report to it. The looping tests declare it before the list and destroy the list before the
    // sink goes out of scope. OnPosition ignores the last value.
    ResultBinding Binding() { return ResultBinding{this, &FavListsSink::OnPosition, 7}; }
};

// Fixture with one store on the temporary root, three objects that borrow it (recent list, last
// route, favourites), and a routable grid card to take points from. The pages find these through
// the route page services and the global pgFavouriteMgr, so a test can change the data behind a
// page that is already open.
class FavListsTest : public ToolkitFixture {
protected:
    // The services are set up in a step of their own, so that the layout fixture can pick another
    // screen size and other button texts before anything reads them.
    void SetUp() override {
        SetUpScreen(800, 480);
        SetUpServices();
    }

    // Reads addText_ and clearText_ when it runs, so a fixture that wants other button texts has
    // to change them before SetUpServices.
    void WriteTexts() {
        cardbuilder::StringArcLanguage en = TestLanguage("m");
        en.resident[0][6] = "Home";
        en.resident[0][7] = "Office";
        // The line break is deliberate: the title label is expected to show this text on one line,
        // with a space in place of the break.
        en.resident[0][10] = "Recent\ndestinations";
        en.resident[0][14] = "Favourites";
        en.resident[0][53] = addText_;
        // The list puts brackets round this text, so the tests look for "[Last route]".
        en.resident[0][88] = "Last route";
        en.resident[0][144] = clearText_;
        // Sets the table to 20 entries so that the indexes written below, up to 7, exist. Slots
        // this adds read "b".
        en.resident[2].resize(20, "b");
        en.resident[2][0] = "unnamed road";
        en.resident[2][3] = "Position";
        en.resident[2][7] = "Unknown address";
        en.resident[4] = {"N", "", "E", "", "S", "", "W"};
        InstallStringArc(root_, en);
    }

    // The order matters. The device root comes first because the store is opened by device paths,
    // and the blank save files have to be there before Open. The store comes before the objects
    // that are given its pointer, and the services are published last, when all they point to
    // exists.
    void SetUpServices() {
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        WriteTexts();
        WriteBlankSaveFiles(root_);
        store_ = std::make_unique<UserDataStore>();
        ASSERT_TRUE(store_->Open("\\save\\ext", "\\save\\bext"));
        recent_ = std::make_unique<RecentDestList>(store_.get());
        last_ = std::make_unique<LastRoute>(store_.get());
        favourites_ = std::make_unique<FavouriteMgr>(store_.get());
        // The favourites pages reach the manager through this global and not through the services
        // struct, so both have to be set here and cleared in TearDown.
        pgFavouriteMgr = favourites_.get();

        grid_ = MakeGrid(3, 3);
        card_ = std::make_unique<RouteCard>();
        ASSERT_TRUE(card_->Open(grid_.g));
        ASSERT_EQ(view_.Open(&card_->db()), 0);

        RoutePageServices s;
        s.engine = &engine_;
        s.worker = &worker_;
        s.settings = &settings_;
        s.state = &state_;
        s.db = &card_->db();
        s.store = store_.get();
        s.recentDest = recent_.get();
        s.lastRoute = last_.get();
        SetRoutePageServices(s);
        ResetPageMakers();
        // The sink captures this, so TearDown replaces it with an empty one before the fixture
        // goes away.
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
    }

    // Undoes SetUpServices. Several tests end with pages still open, so the base teardown runs
    // first, while the services and stores still exist. The globals are cleared before the objects
    // they point to, the borrowers of the store go before the store, and the view is closed before
    // the card whose database it reads.
    void TearDown() override {
        ToolkitFixture::TearDown();
        SetPageReportSink({});
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        pgFavouriteMgr = nullptr;
        favourites_.reset();
        last_.reset();
        recent_.reset();
        store_.reset();
        view_.Close();
        card_.reset();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    // Points by a road of the card, and one far from every road.
    MapPoint OnRoad(int column, int percent = 50) {
        // The point lies the given percent along one link of the grid. Another column means
        // another link, and another percent another spot on it, which keeps the entries of a test
        // apart. The same arguments give the same point again, so tests call this once to store a
        // point and again to state the expected one.
        return GetLinkDisplayPoint(view_, grid_.g.Ref(grid_.East(column, 1), 0), percent);
    }
    MapPoint OffRoad() {
        // Shifts a road point by five million units on both axes, which on this small grid puts it
        // out of reach of the search for a road.
        const MapPoint p = OnRoad(0);
        return MapPoint{p.x + 5000000, p.y + 5000000};
    }

    static ShortName Name(std::u16string_view text, int flag = 0) {
        ShortName n;
        SetShortName(&n, text.data(), static_cast<uint32_t>(text.size()), flag);
        return n;
    }
    // A set home or office, as against a default FavPlace, which counts as unset. The name goes in
    // with flag 0, unlike the name of a memo, and the select test relies on that difference.
    static FavPlace Place(MapPoint point, std::u16string_view name) {
        FavPlace p;
        p.valid = 1;
        p.position = point;
        p.name = Name(name);
        p.roadSide = 2;
        // The length has to match the digits written below: two, for house number 12.
        p.houseNumberLen = 2;
        p.houseNumber[0] = '1';
        p.houseNumber[1] = '2';
        return p;
    }
    // Memos are listed in the order they were added, so the first one added has index 0 and comes
    // first after any home and office rows.
    void AddMemo(std::u16string_view name, MapPoint point) {
        PosMemo m;
        m.position = point;
        m.name = Name(name, 1);
        m.roadSide = 3;
        ASSERT_EQ(favourites_->AddMemo(m, false), 1);
    }
    void AddRecent(std::u16string_view name, MapPoint point) {
        RecentDestEntry e;
        e.position = point;
        e.name = Name(name);
        e.roadNameId = -1;
        // Side 1 differs from the 2 of Place and the 3 of AddMemo, so a page that shows side 1
        // took it from the recent entry.
        e.roadSide = 1;
        ASSERT_TRUE(recent_->Add(e, false));  // newest first
    }
    // Gives the record a destination link and a name but no point. A page opened from it therefore
    // has to work out its position from the link, and the tests compare with the midpoint of that
    // link.
    void SetLastRoute(std::u16string_view destName) {
        LastRouteRec r;
        r.kind = 1;
        r.destLink = grid_.g.Ref(grid_.East(1, 1), 0);
        r.destName = Name(destName);
        ASSERT_TRUE(last_->Set(r));
    }

    template <class P>
    P* Shown(P* page) {
        // Pages are made with plain new and released through Destroy followed by Pump. The
        // caller's own type is returned, so a test can reach the members of its page without a
        // cast.
        page->Show();
        Pump();
        return page;
    }
    // The row as the list reports it chosen.
    void Pick(ListPage* page, int32_t row) {
        // The selection is set first because the event carries no row: the handler has to ask the
        // list which row is selected.
        page->list->SetSelection(row);
        page->list->FireEvent("item_selected", nullptr);
        Pump();
    }
    static std::vector<std::string> Rows(const ListPage* page) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < page->list->GetCount(); ++i)
            out.push_back(Utf16ToUtf8String(page->list->GetItem(i)->textString()));
        return out;
    }

    void CloseTopBox(bool yes) {
        // A top page that is not a message box fails here, so a test cannot answer a question that
        // was not put.
        auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
        ASSERT_NE(box, nullptr);
        box->Close(yes ? 0 : 1);  // the first button says yes
        Pump();
    }
    // Closes the page on top as its close button would.
    void CloseTop() {
        Page* top = GetTopPage();
        ASSERT_NE(top, nullptr);
        // Set before Destroy, so that whatever runs during the close already sees a close made by
        // the user.
        top->closedByUser = true;
        top->Destroy();
        Pump();
    }
    static std::u16string Title(const LocationDetailPage* page) { return page->titleLabel->text(); }

    // Declared first and so destroyed last, after the members that may still use files in it.
    TempDir root_;
    std::string addText_ = "Add";
    std::string clearText_ = "Clear all";
    std::unique_ptr<UserDataStore> store_;
    std::unique_ptr<RecentDestList> recent_;
    std::unique_ptr<LastRoute> last_;
    std::unique_ptr<FavouriteMgr> favourites_;
    // Kept for the whole test, because road points and the last-route link are looked up in it
    // long after the card was opened.
    Grid grid_;
    std::unique_ptr<RouteCard> card_;
    RoadView view_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    SharedState state_;
    TakingEngine engine_;
    KeepingWorker worker_;
    std::vector<std::string> lines_;
};

// ---- Favourites: rows and what they open --------------------------------------------------

struct FavListsRowCase {
    const char* what;
    int home;    // 0 unset, 1 by a road, 2 off every road
    int office;  // likewise
    std::vector<std::string> rows;
    // Row to choose, counted from 0 in rows and not in the stored entries.
    int32_t pick;
    const char* opens;  // "home", "office" or the memo's name
};

// A home or office that is set but lies off the roads gets no row, so the rows below move up and
// the mapping has to count listed places, not set ones. With home off the roads and office listed,
// row 2 is memo 2 - 1 = 1, Beta; counting both set places would give memo 0, Alpha.
TEST_F(FavListsTest, RowsListHomeAndOfficeOnlyByARoadAndMapToTheListedEntries) {
    const FavListsRowCase cases[] = {
        {"office only", 0, 1, {"Office", "Alpha", "Beta"}, 1, "Alpha"},
        {"home off the roads", 2, 1, {"Office", "Alpha", "Beta"}, 2, "Beta"},
        {"home off, office pick", 2, 1, {"Office", "Alpha", "Beta"}, 0, "office"},
        {"home only", 1, 0, {"Home", "Alpha", "Beta"}, 0, "home"},
        {"both", 1, 1, {"Home", "Office", "Alpha", "Beta"}, 2, "Alpha"},
        {"neither listed", 2, 2, {"Alpha", "Beta"}, 0, "Alpha"},
    };
    AddMemo(u"Alpha", OnRoad(0, 30));
    AddMemo(u"Beta", OnRoad(1, 70));
    for (const FavListsRowCase& c : cases) {
        const auto place = [this](int kind, std::u16string_view name) {
            // The manager lives through all cases, so an unset place has to be written as an empty
            // one. Otherwise the home of the case before would still be there.
            if (kind == 0) return FavPlace{};
            return Place(kind == 1 ? OnRoad(1, 40) : OffRoad(), name);
        };
        // The stored names differ from the row texts on purpose: the rows are expected to say Home
        // and Office from the text table, not Mum and Works.
        favourites_->SetHome(place(c.home, u"Mum"));
        favourites_->SetOffice(place(c.office, u"Works"));
        auto* list = Shown(new FavouritesPage(nullptr, FavouritesPage::kShow, ResultBinding{}));
        EXPECT_EQ(Rows(list), c.rows) << c.what;
        EXPECT_EQ(list->RowCount(), static_cast<int32_t>(c.rows.size())) << c.what;

        Pick(list, c.pick);
        EXPECT_FALSE(list->IsShown()) << c.what;
        const std::string opens = c.opens;
        if (opens == "home" || opens == "office") {
            auto* page = dynamic_cast<HomeOfficePage*>(GetTopPage());
            ASSERT_NE(page, nullptr) << c.what;
            // Show mode opens the page on the stored place as it is. In edit and store mode the
            // same page is opened with givenPosition 1.
            EXPECT_EQ(page->givenPosition, 0) << c.what;
            EXPECT_EQ(page->entrySelector, opens == "home" ? HomeOfficePage::kHome : HomeOfficePage::kOffice)
                << c.what;
        } else {
            auto* page = dynamic_cast<PositionPage*>(GetTopPage());
            ASSERT_NE(page, nullptr) << c.what;
            EXPECT_EQ(Utf16ToUtf8String(Title(page)), opens) << c.what;
            EXPECT_EQ(page->titleSet, 1) << c.what;
            EXPECT_EQ(page->destResolved, 1) << c.what;  // by a road: the address was looked up
        }
        CloseTop();
        EXPECT_TRUE(list->IsShown()) << c.what;
        // Takes the list off the page stack, so the next case builds a new one from the places it
        // sets.
        list->Destroy();
        Pump();
    }
}

// Unlike a home or office, a memo is listed without regard to roads. The check comes when the row
// is chosen, and a failed one has to leave the list up, no extra page on the stack, the receiver
// untouched and the memo in place.
TEST_F(FavListsTest, AStoredPointOffEveryRoadGivesMessageSeventeenAndChangesNothing) {
    AddMemo(u"Lost", OffRoad());
    FavListsSink sink;
    auto* list = Shown(new FavouritesPage(nullptr, FavouritesPage::kSelect, sink.Binding()));
    ASSERT_EQ(Rows(list), std::vector<std::string>{"Lost"});
    const int before = GetPageCount();
    Pick(list, 0);
    EXPECT_EQ(TopMessage(), 17);
    CloseTopBox(true);
    EXPECT_TRUE(list->IsShown());
    EXPECT_EQ(GetPageCount(), before);
    EXPECT_EQ(sink.fired, 0);
    EXPECT_EQ(favourites_->GetMemoCount(), 1);
}

// The record carries the entry's own name, Mum, although its row reads Home. The name flag has to
// be set in both cases, yet Place stores the name with flag 0 and AddMemo with flag 1, so for the
// home the flag has to be set on the way to the receiver.
TEST_F(FavListsTest, SelectModeReportsATitledRecordOfTheChosenFavourite) {
    favourites_->SetHome(Place(OnRoad(1, 40), u"Mum"));
    AddMemo(u"Harbour", OnRoad(0, 30));
    struct Case {
        int32_t row;
        std::u16string name;
        MapPoint point;
    };
    const Case cases[] = {{0, u"Mum", OnRoad(1, 40)}, {1, u"Harbour", OnRoad(0, 30)}};
    for (const Case& c : cases) {
        FavListsSink sink;
        auto* list = Shown(new FavouritesPage(nullptr, FavouritesPage::kSelect, sink.Binding()));
        Pick(list, c.row);
        auto* detail = dynamic_cast<PositionDetailPage*>(GetTopPage());
        ASSERT_NE(detail, nullptr) << c.row;
        EXPECT_EQ(detail->selectionKind, 1) << c.row;
        // Reporting does not close the detail page: it is still on top afterwards, and CloseTop
        // has to remove it before the list shows again.
        detail->OnSelect();
        Pump();
        ASSERT_EQ(sink.fired, 1) << c.row;
        ASSERT_TRUE(sink.record) << c.row;
        EXPECT_TRUE(sink.got.name.Flag()) << c.row;
        EXPECT_EQ(sink.got.name.View(), c.name) << c.row;
        EXPECT_EQ(sink.got.x, c.point.x) << c.row;
        EXPECT_EQ(sink.got.y, c.point.y) << c.row;
        CloseTop();
        EXPECT_TRUE(list->IsShown()) << c.row;
        list->Destroy();
        Pump();
    }
}

// ---- Favourites: edit mode ----------------------------------------------------------------

TEST_F(FavListsTest, ClearAllRemovesTheMemosButKeepsHomeAndOffice) {
    favourites_->SetHome(Place(OnRoad(1, 40), u"Mum"));
    favourites_->SetOffice(Place(OnRoad(0, 40), u"Works"));
    AddMemo(u"Alpha", OnRoad(0, 30));
    AddMemo(u"Beta", OnRoad(1, 70));
    auto* list = Shown(new FavouritesPage(nullptr, FavouritesPage::kEdit, ResultBinding{}));
    ASSERT_EQ(list->RowCount(), 4);

    // The first round goes through the button, which also proves that it is wired to the handler,
    // and is answered with no. The second calls the handler directly and is answered with yes.
    list->clearButton->FireEvent("clicked", nullptr);
    Pump();
    EXPECT_EQ(TopMessage(), 22);
    EXPECT_FALSE(list->IsShown());
    CloseTopBox(false);
    EXPECT_TRUE(list->IsShown());
    EXPECT_EQ(favourites_->GetMemoCount(), 2);

    list->OnClearAll();
    Pump();
    CloseTopBox(true);
    EXPECT_TRUE(list->IsShown());
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"Home", "Office"}));
    EXPECT_EQ(favourites_->GetMemoCount(), 0);
    // Saved: a store loaded afresh finds the same.
    FavouriteMgr reloaded(store_.get());
    // This manager starts empty and reads the store itself, so the checks below see what was saved
    // and not what favourites_ holds in memory.
    reloaded.LoadMemos();
    reloaded.LoadHomeOffice();
    EXPECT_EQ(reloaded.GetMemoCount(), 0);
    FavPlace home, office;
    reloaded.GetHome(&home);
    reloaded.GetOffice(&office);
    EXPECT_EQ(home.valid, 1);
    EXPECT_EQ(home.name.View(), u"Mum");
    EXPECT_EQ(office.valid, 1);
}

TEST_F(FavListsTest, AnEditPageThatDeletesItsEntryRefillsTheList) {
    AddMemo(u"Alpha", OnRoad(0, 30));
    AddMemo(u"Beta", OnRoad(1, 70));
    auto* favourites = Shown(new FavouritesPage(nullptr, FavouritesPage::kEdit, ResultBinding{}));
    Pick(favourites, 0);
    auto* memoPage = dynamic_cast<FavouriteEditPage*>(GetTopPage());
    ASSERT_NE(memoPage, nullptr);
    EXPECT_EQ(memoPage->entryIndex, 0);
    // Deleting a memo, or a recent destination further down, takes effect at once. Deleting the
    // home asks first, which is why that step needs CloseTopBox.
    memoPage->OnDelete();
    Pump();
    EXPECT_EQ(Rows(favourites), std::vector<std::string>{"Beta"});
    EXPECT_TRUE(favourites->IsShown());

    // The home page deletes the home without a changed flag: the list
    // follows the store all the same, and its rows still map right.
    favourites_->SetHome(Place(OnRoad(1, 40), u"Mum"));
    // SetHome goes straight to the manager and tells no page, so the open list has to be refilled
    // by hand before its rows include the new home.
    favourites->Fill();
    ASSERT_EQ(Rows(favourites), (std::vector<std::string>{"Home", "Beta"}));
    Pick(favourites, 0);
    auto* homePage = dynamic_cast<HomeOfficePage*>(GetTopPage());
    ASSERT_NE(homePage, nullptr);
    EXPECT_EQ(homePage->givenPosition, 1);
    homePage->OnDelete();
    Pump();
    CloseTopBox(true);
    EXPECT_EQ(Rows(favourites), std::vector<std::string>{"Beta"});
    EXPECT_TRUE(favourites->IsShown());
    // Row 0 was the home a moment ago and is now Beta. Opening a memo page shows that the row
    // mapping was rebuilt along with the texts.
    Pick(favourites, 0);
    EXPECT_NE(dynamic_cast<FavouriteEditPage*>(GetTopPage()), nullptr);
    CloseTop();
    favourites->Destroy();
    Pump();

    AddRecent(u"Dock", OnRoad(0, 30));
    AddRecent(u"Pier", OnRoad(1, 30));
    auto* recents = Shown(new RecentDestPage(nullptr, RecentDestPage::kEdit, 0, 0, ResultBinding{}));
    ASSERT_EQ(Rows(recents), (std::vector<std::string>{"[Last route]", "Pier", "Dock"}));
    Pick(recents, 2);
    auto* recentPage = dynamic_cast<RecentEditPage*>(GetTopPage());
    ASSERT_NE(recentPage, nullptr);
    // Row 2 less the last-route row gives entry 1. Entries run newest first, so Pier is 0 and Dock
    // is 1.
    EXPECT_EQ(recentPage->entryIndex, 1);
    recentPage->OnDelete();
    Pump();
    EXPECT_EQ(Rows(recents), (std::vector<std::string>{"[Last route]", "Pier"}));
    EXPECT_TRUE(recents->IsShown());
}

TEST_F(FavListsTest, AddOpensTheLocationSourceAndItsReportClosesTheChainAndRefills) {
    AddMemo(u"Alpha", OnRoad(0, 30));
    auto* list = Shown(new FavouritesPage(nullptr, FavouritesPage::kEdit, ResultBinding{}));

    // Not built: reported, and the list is back at once.
    list->addButton->FireEvent("clicked", nullptr);
    Pump();
    EXPECT_EQ(lines_, std::vector<std::string>{"missing page=LocationSourcePage from=FavouritesPage"});
    EXPECT_TRUE(list->IsShown());

    std::vector<PageRequest> requests;
    // Stands in for the location source page: it keeps a copy of the request, so the binding
    // inside can be called later, and returns a bare page that takes a place on the stack.
    SetPageMakerFor("LocationSourcePage", [&requests](const PageRequest& r) -> Page* {
        requests.push_back(r);
        return new Page(nullptr, true, true);
    });
    const int depth = GetPageCount();
    list->OnAdd();
    Pump();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].argCount, 1);
    EXPECT_EQ(requests[0].args[0], 3);  // a new memo
    // Null if the data holds another type. The pointer leads into requests[0], so it stays good
    // only while the maker adds no further request.
    const auto* binding = std::any_cast<ResultBinding>(&requests[0].data);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->user, static_cast<void*>(list));
    ASSERT_NE(binding->callback, nullptr);
    EXPECT_FALSE(list->IsShown());

    // Two pages down the chain the memo is stored and reported.
    new Page(nullptr, true, true);
    ASSERT_EQ(GetPageCount(), depth + 2);
    AddMemo(u"Beta", OnRoad(1, 30));
    // Calls the list's callback as a page deep in the chain would. There is no payload, because
    // the memo is already stored and the list just has to reread it. The two pages above the list
    // have to close, bringing the count from depth + 2 back to depth.
    binding->callback(binding->user, kFavSelectedEvent, nullptr, binding->extra);
    Pump();
    EXPECT_EQ(GetPageCount(), depth);
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_TRUE(list->IsShown());
}

// ---- Recent destinations ---------------------------------------------------------------

TEST_F(FavListsTest, AnEmptyRecentListStillShowsTheLastRouteRow) {
    auto* list = Shown(new RecentDestPage(nullptr, RecentDestPage::kShow, 0, 0, ResultBinding{}));
    EXPECT_EQ(Rows(list), std::vector<std::string>{"[Last route]"});
    EXPECT_EQ(Utf16ToUtf8String(list->titleLabel->text()), "Recent destinations");

    // Clear-all keeps the row.
    AddRecent(u"Dock", OnRoad(0, 30));
    // Opens on top of the show-mode page, which stays below it. The two rows are the last route
    // and Dock.
    auto* edit = Shown(new RecentDestPage(nullptr, RecentDestPage::kEdit, 0, 0, ResultBinding{}));
    ASSERT_EQ(edit->RowCount(), 2);
    edit->OnClearAll();
    Pump();
    EXPECT_EQ(TopMessage(), 22);
    CloseTopBox(true);
    EXPECT_EQ(Rows(edit), std::vector<std::string>{"[Last route]"});
    // The last-route row is made by the page and is no entry of the recent list, so one row
    // remains while the count is 0.
    EXPECT_EQ(recent_->count(), 0);
    RecentDestList reloaded(store_.get());
    reloaded.Load();
    EXPECT_EQ(reloaded.count(), 0);
}

struct FavListsLastCase {
    const char* what;
    int32_t mode;
    // What is being stored: 1 opens the home page and 3 the memo page. The cases of the other
    // modes pass 0.
    int32_t kind;
    bool haveRoute;
    int message;        // -1: a page opens
    const char* opens;  // "position", "detail", "poi", "home"
};

// The row depends first on whether a route is stored: without one, show and edit mode both give
// message 15. With one, edit mode gives message 16 instead of an edit page, and the other modes
// open the page they would open for a recent destination.
TEST_F(FavListsTest, TheLastRouteRowGivesItsMessagesOrOpensThePageOfItsMode) {
    const FavListsLastCase cases[] = {
        {"show without a route", RecentDestPage::kShow, 0, false, 15, ""},
        {"edit without a route", RecentDestPage::kEdit, 0, false, 15, ""},
        {"edit", RecentDestPage::kEdit, 0, true, 16, ""},
        {"show", RecentDestPage::kShow, 0, true, -1, "position"},
        {"select", RecentDestPage::kSelect, 0, true, -1, "detail"},
        {"store memo", RecentDestPage::kStore, 3, true, -1, "poi"},
        {"store home", RecentDestPage::kStore, 1, true, -1, "home"},
    };
    const LinkRef destLink = grid_.g.Ref(grid_.East(1, 1), 0);
    const MapPoint middle = GetLinkMidpoint(view_, destLink);
    for (const FavListsLastCase& c : cases) {
        if (c.haveRoute) {
            SetLastRoute(u"Harbour");
        } else {
            // Empties the record in memory, so a case without a route does not depend on which
            // case ran before it.
            last_->record().Clear();
        }
        FavListsSink sink;
        auto* list = Shown(new RecentDestPage(nullptr, c.mode, c.kind, 1, sink.Binding()));
        Pick(list, 0);
        // The list hides for a message box just as it does for a page, and has to be back once
        // either is closed.
        EXPECT_FALSE(list->IsShown()) << c.what;
        if (c.message >= 0) {
            EXPECT_EQ(TopMessage(), c.message) << c.what;
            CloseTopBox(true);
        } else {
            const std::string opens = c.opens;
            Page* top = GetTopPage();
            if (opens == "position") {
                auto* page = dynamic_cast<PositionPage*>(top);
                ASSERT_NE(page, nullptr) << c.what;
                EXPECT_EQ(page->point.x, middle.x) << c.what;
                EXPECT_EQ(page->point.y, middle.y) << c.what;
                // SetLastRoute puts no road side in the record, so this 3 is not a value handed in
                // by the test.
                EXPECT_EQ(page->roadSide, 3) << c.what;
            } else if (opens == "detail") {
                auto* page = dynamic_cast<PositionDetailPage*>(top);
                ASSERT_NE(page, nullptr) << c.what;
                EXPECT_EQ(page->point.x, middle.x) << c.what;
                EXPECT_TRUE(LinkRefEqual(page->link, destLink)) << c.what;
                EXPECT_EQ(page->titleSet, 1) << c.what;
                EXPECT_EQ(page->titleLabel->text(), u"Harbour") << c.what;
            } else if (opens == "poi") {
                auto* page = dynamic_cast<PoiPositionPage*>(top);
                ASSERT_NE(page, nullptr) << c.what;
                EXPECT_EQ(page->storageKind, 3) << c.what;
                EXPECT_EQ(page->point.x, middle.x) << c.what;
            } else {
                auto* page = dynamic_cast<HomeOfficePage*>(top);
                ASSERT_NE(page, nullptr) << c.what;
                EXPECT_EQ(page->givenPosition, 1) << c.what;
                EXPECT_EQ(page->entrySelector, HomeOfficePage::kHome) << c.what;
            }
            CloseTop();
        }
        EXPECT_TRUE(list->IsShown()) << c.what;
        list->Destroy();
        Pump();
    }
}

// One list serves both halves of a case. Row 1 opens the page that matches the kind, and row 2 is
// refused for its position whatever the kind. Kinds 0 and 3 both lead to the memo page, which has
// to receive the kind unchanged.
TEST_F(FavListsTest, StoreModeOpensTheHomeOfficeOrMemoPageThatReportsToTheReceiver) {
    AddRecent(u"Lost", OffRoad());
    AddRecent(u"Dock", OnRoad(0, 30));  // newest: row 1
    struct Case {
        int32_t kind;
        const char* opens;
        int32_t selector;
    };
    const Case cases[] = {{1, "home", HomeOfficePage::kHome},
                          {2, "home", HomeOfficePage::kOffice},
                          {3, "poi", 0},
                          {0, "poi", 0}};
    for (const Case& c : cases) {
        FavListsSink sink;
        auto* list = Shown(new RecentDestPage(nullptr, RecentDestPage::kStore, c.kind, 0, sink.Binding()));
        ASSERT_EQ(Rows(list), (std::vector<std::string>{"[Last route]", "Dock", "Lost"}));
        Pick(list, 1);
        Page* top = GetTopPage();
        if (std::string(c.opens) == "home") {
            auto* page = dynamic_cast<HomeOfficePage*>(top);
            ASSERT_NE(page, nullptr) << c.kind;
            EXPECT_EQ(page->givenPosition, 1) << c.kind;
            EXPECT_EQ(page->entrySelector, c.selector) << c.kind;
        } else {
            auto* page = dynamic_cast<PoiPositionPage*>(top);
            ASSERT_NE(page, nullptr) << c.kind;
            EXPECT_EQ(page->storageKind, c.kind) << c.kind;
            EXPECT_EQ(page->name, u"Dock") << c.kind;
            EXPECT_EQ(page->roadSide, 1) << c.kind;
        }
        // The page's report reaches the list's receiver.
        top->FireEvent(kFavSelectedEvent, nullptr);
        EXPECT_EQ(sink.fired, 1) << c.kind;
        CloseTop();
        EXPECT_TRUE(list->IsShown()) << c.kind;

        // A recent destination off every road is not stored.
        Pick(list, 2);
        EXPECT_EQ(TopMessage(), 17) << c.kind;
        CloseTopBox(true);
        EXPECT_TRUE(list->IsShown()) << c.kind;
        list->Destroy();
        Pump();
    }
}

// The recent list may change while the position page is open. The list was filled before that, so
// it has to read the entries again on its return, and Pier then takes row 1 and moves Dock to row
// 2.
TEST_F(FavListsTest, ThePositionPageOfARecentRowRefillsTheListWhenItCloses) {
    AddRecent(u"Dock", OnRoad(0, 30));
    auto* list = Shown(new RecentDestPage(nullptr, RecentDestPage::kShow, 0, 0, ResultBinding{}));
    Pick(list, 1);
    auto* page = dynamic_cast<PositionPage*>(GetTopPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->roadSide, 1);
    EXPECT_EQ(page->destResolved, 1);
    // Go from the page would remember the destination again.
    AddRecent(u"Pier", OnRoad(1, 30));
    CloseTop();
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"[Last route]", "Pier", "Dock"}));
    EXPECT_TRUE(list->IsShown());
}

// ---- Page makers and stores that are missing ----------------------------------------------

TEST_F(FavListsTest, MakersTakeTheModesAndTheReceiverOfTheRequest) {
    // SetUpServices reset the makers, so the two list pages have to be registered here before
    // MakePage can find them.
    RegisterFavouriteLists();
    FavListsSink sink;
    PageRequest r;
    r.target = "FavouritesPage";
    // The first argument is the mode, and the two lists number their modes differently: 2 is edit
    // for the favourites, and the same 2 is store for the recent destinations below.
    r.args = {2, 0, 0, 0};
    r.argCount = 4;
    auto* favourites = dynamic_cast<FavouritesPage*>(MakePage(r));
    ASSERT_NE(favourites, nullptr);
    EXPECT_EQ(favourites->mode, FavouritesPage::kEdit);
    EXPECT_NE(favourites->addButton, nullptr);

    r.target = "RecentDestPage";
    r.args = {2, 1, 0, 0, 0, 0};
    r.argCount = 6;
    r.data = sink.Binding();
    auto* recents = dynamic_cast<RecentDestPage*>(MakePage(r));
    ASSERT_NE(recents, nullptr);
    EXPECT_EQ(recents->mode, RecentDestPage::kStore);
    EXPECT_EQ(recents->storageKind, 1);
    EXPECT_EQ(recents->binding.user, static_cast<void*>(&sink));
    // Store mode picks an entry and does not edit the list, so no clear button is made.
    EXPECT_EQ(recents->clearButton, nullptr);

    // A mode outside the known ones has to give no page at all, for either target.
    r.args = {7};
    r.argCount = 1;
    EXPECT_EQ(MakePage(r), nullptr);
    r.target = "FavouritesPage";
    EXPECT_EQ(MakePage(r), nullptr);
}

// The stores themselves stay open; just the pointers the pages go by are taken away. The database,
// engine and other services remain, so what the lists do here is due to the missing stores alone.
TEST_F(FavListsTest, WithoutStoresTheListsShowWhatTheyCanAndChangeNothing) {
    pgFavouriteMgr = nullptr;
    RoutePageServices s = GetRoutePageServices();
    s.recentDest = nullptr;
    s.lastRoute = nullptr;
    SetRoutePageServices(s);
    auto* favourites = Shown(new FavouritesPage(nullptr, FavouritesPage::kEdit, ResultBinding{}));
    EXPECT_EQ(favourites->RowCount(), 0);
    // The handlers are called directly, since the empty list has no row to pick. None of them may
    // open a page or a box, which the check of the top page confirms.
    favourites->OnRowSelected(0);
    favourites->OnClearAll();
    favourites->OnAdd();
    Pump();
    EXPECT_TRUE(favourites->IsShown());
    EXPECT_EQ(GetTopPage(), favourites);

    auto* recents = Shown(new RecentDestPage(nullptr, RecentDestPage::kShow, 0, 0, ResultBinding{}));
    // The last-route row is there even without a store behind it, and choosing it gives the same
    // message 15 as having no route.
    EXPECT_EQ(recents->RowCount(), 1);
    Pick(recents, 0);
    EXPECT_EQ(TopMessage(), 15);
    CloseTopBox(true);
    EXPECT_TRUE(recents->IsShown());

    // The list's close button closes the page.
    recents->list->closeButton->FireEvent("clicked", nullptr);
    Pump();
    EXPECT_EQ(GetTopPage(), favourites);
}

// ---- Title rows at the three screen sizes -------------------------------------------------

struct FavListsLayoutCase {
    int32_t w, h;
    // Swaps which of the two labels is the shorter one, since the button widths follow from the
    // texts.
    bool clearShorter;
    // Expected widths in pixels, and titleH as the common height of the title and the buttons. The
    // next two belong to the recent list, which has one button and so a wider title.
    int32_t favTitle, addW, clearW, titleH;
    int32_t recentTitle, recentClearW;
};

class FavListsLayoutTest : public FavListsTest, public ::testing::WithParamInterface<FavListsLayoutCase> {
protected:
    // Does not call the base SetUp, which would fix the screen at 800 by 480 and install the
    // default texts. The texts are changed before SetUpServices because WriteTexts copies them
    // into the archive.
    void SetUp() override {
        SetUpScreen(GetParam().w, GetParam().h);
        if (GetParam().clearShorter) {
            addText_ = "Add a new place";
            clearText_ = "Clear";
        }
        SetUpServices();
    }
};

// The button with the shorter text gets a narrow width and the other takes what is left. At 800
// wide the title covers 1 to 415, Add starts at 417 with width 120, and Clear starts at 417 + 120
// + 1 = 538 with width 261. It ends at 799, one pixel short of the screen edge.
TEST_P(FavListsLayoutTest, TitleRowButtonsFillTheRowAndTheRowsFitTheScreen) {
    const FavListsLayoutCase c = GetParam();
    auto* favourites = Shown(new FavouritesPage(nullptr, FavouritesPage::kEdit, ResultBinding{}));
    EXPECT_EQ(favourites->titleLabel->x(), 1);
    EXPECT_EQ(favourites->titleLabel->width(), c.favTitle);
    EXPECT_EQ(favourites->titleLabel->height(), c.titleH);
    ASSERT_NE(favourites->addButton, nullptr);
    ASSERT_NE(favourites->clearButton, nullptr);
    EXPECT_EQ(favourites->addButton->x(), c.favTitle + 2);
    EXPECT_EQ(favourites->addButton->width(), c.addW);
    EXPECT_EQ(favourites->addButton->height(), c.titleH);
    EXPECT_EQ(favourites->clearButton->x(), c.favTitle + 2 + c.addW + 1);
    EXPECT_EQ(favourites->clearButton->width(), c.clearW);
    EXPECT_EQ(favourites->clearButton->x() + c.clearW, c.w - 1);
    EXPECT_EQ(Utf16ToUtf8String(favourites->clearButton->text()), clearText_);

    auto* recents = Shown(new RecentDestPage(nullptr, RecentDestPage::kEdit, 0, 0, ResultBinding{}));
    EXPECT_EQ(recents->titleLabel->width(), c.recentTitle);
    ASSERT_NE(recents->clearButton, nullptr);
    // Here the button follows the title with no gap, while the favourites row leaves one pixel. At
    // 800 wide it starts at 1 + 626 = 627 and ends at 627 + 172 = 799.
    EXPECT_EQ(recents->clearButton->x(), 1 + c.recentTitle);
    EXPECT_EQ(recents->clearButton->width(), c.recentClearW);
    EXPECT_EQ(recents->clearButton->height(), c.titleH);
    EXPECT_LE(recents->clearButton->x() + recents->clearButton->width(), c.w);

    // Show mode: no buttons, the title across the row; the list's rows
    // stay above the screen's bottom.
    auto* shown = Shown(new FavouritesPage(nullptr, FavouritesPage::kShow, ResultBinding{}));
    EXPECT_EQ(shown->addButton, nullptr);
    EXPECT_EQ(shown->clearButton, nullptr);
    // Covers one list without buttons and one with a button, as the title row must leave the same
    // room in both. The casts give the braces a single element type.
    for (ListPage* page : {static_cast<ListPage*>(shown), static_cast<ListPage*>(recents)}) {
        const ListCtrl* list = page->list;
        EXPECT_GT(list->y(), page->titleLabel->y() + page->titleLabel->height() - 1);
        EXPECT_EQ(list->y() + list->height(), c.h);
        // Header, top margin and the whole rows of a page have to fit in the list's height; since
        // the list ends at the screen's bottom, no row is cut off.
        EXPECT_LE(list->headerHeight + list->topMargin + list->rowsPerPage * list->rowHeight, list->height());
        ASSERT_NE(list->closeButton, nullptr);
    }
}

// Each pair for one screen size differs just in the label lengths. The title widths stay the same
// and the boundary between the buttons moves: at 480 wide the pair 70 and 101 becomes 100 and 71,
// with 171 in total both times.
INSTANTIATE_TEST_SUITE_P(Screens, FavListsLayoutTest,
                         ::testing::Values(FavListsLayoutCase{800, 480, false, 415, 120, 261, 50, 626, 172},
                                           FavListsLayoutCase{800, 480, true, 415, 260, 121, 50, 626, 172},
                                           FavListsLayoutCase{480, 272, false, 305, 70, 101, 29, 376, 102},
                                           FavListsLayoutCase{480, 272, true, 305, 100, 71, 29, 376, 102},
                                           FavListsLayoutCase{320, 240, false, 145, 70, 101, 29, 216, 102}));

}  // namespace favlists
}  // namespace
}  // namespace nav::test
