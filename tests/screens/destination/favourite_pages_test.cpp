// The pages of stored and chosen locations over a small grid card, with a
// favourites store and the recent destinations on save files of a
// temporary device root: the home/office page's layout, its Go with the
// entry's own route options and avoidances, storing and deleting entries;
// renaming and deleting memos and recent destinations (and the message for
// an entry that is gone); the position detail page's two result forms and
// its map; the POI position page storing home, office or a memo (and the
// full store); receivers that close the chain while the page reports; and
// the page makers of the browse map and the main menu.
#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/screens/destination/favourite_mgr.h"
#include "nav/screens/destination/favourite_pages.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/map/browse/browse_context.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_start_flow.h"
#include "nav/test/route_card.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/info_labels.h"
#include "nav/ui/link_ref_list.h"
#include "nav/ui/list_page.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "page_test_fakes.h"
#include "route_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace favpages {

// What the receiver at the start of a chain was handed.
struct FavPagesSink {
    // The count goes up in all three callbacks, while records and lists grow just in their own
    // one, so a test can check how often a page reported as well as in which form.
    int fired = 0;
    std::vector<PositionRecord> records;
    std::vector<std::vector<LinkRef>> lists;
    // Set: the receiver closes the chain back to this page count.
    int popTo = -1;

    // The favourites event carries no payload, so a receiver has to read the store itself to learn
    // what changed. With popTo at -1 the loop below does not run; with a page count set, pages are
    // popped while the reporting page is still inside its own call.
    static void OnFav(void* user, const char*, void* payload, intptr_t) {
        auto* s = static_cast<FavPagesSink*>(user);
        ++s->fired;
        EXPECT_EQ(payload, nullptr);
        while (s->popTo >= 0 && GetPageCount() > s->popTo) PopPage();
    }
    // The record is copied out of the payload, so a test can read it after the call has returned
    // and the page is gone.
    static void OnRecord(void* user, const char*, void* payload, intptr_t) {
        auto* s = static_cast<FavPagesSink*>(user);
        ++s->fired;
        s->records.push_back(*static_cast<PositionRecord*>(payload));
    }
    // The links are copied from items() up to items() + count(), so the sink keeps no pointer into
    // the page's list.
    static void OnList(void* user, const char*, void* payload, intptr_t) {
        auto* s = static_cast<FavPagesSink*>(user);
        ++s->fired;
        const auto* list = static_cast<LinkRefList*>(payload);
        s->lists.emplace_back(list->items(), list->items() + list->count());
    }
    // Each binding holds a plain pointer to this sink, so the sink has to outlive the pages that
    // may still report to it. The last numbers 3, 4 and 5 differ so that a test can see whether
    // the right one was passed on.
    ResultBinding Fav() { return ResultBinding{this, &FavPagesSink::OnFav, 3}; }
    ResultBinding Record() { return ResultBinding{this, &FavPagesSink::OnRecord, 4}; }
    ResultBinding List() { return ResultBinding{this, &FavPagesSink::OnList, 5}; }
};

class FavPagesTest : public ToolkitFixture {
protected:
    // The screen size is set apart from the services so that the layout fixture can choose its own
    // size and share the rest.
    void SetUp() override {
        SetUpScreen(800, 480);
        SetUpServices();
    }

    // The order matters: the device root comes first because the text archive and the save files
    // lie under it, then the store, then the managers built on the store, then the card and the
    // services that point at both. An ASSERT that fails here leaves just this helper.
    void SetUpServices() {
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        // The tests compare some of these texts literally: "Drive" on the Go button, "Home",
        // "Office" and "Position" as titles, and "unnamed road" as the address of a road without a
        // name.
        cardbuilder::StringArcLanguage en = TestLanguage("m");
        en.resident[0][44] = "Go";
        en.resident[0][45] = "Map";
        en.resident[0][46] = "Options";
        en.resident[0][47] = "Keyboard";
        en.resident[0][48] = "Save";
        en.resident[0][49] = "Delete";
        en.resident[0][50] = "Choose";
        en.resident[0][51] = "Rename";
        en.resident[0][52] = "Select";
        en.resident[0][60] = "Store";
        en.resident[0][76] = "Drive";
        en.resident[0][145] = "Route options";
        // A text is found by its place in the list, so the empty strings have to stay: taking out
        // the one after "Name" would move "Position" from 3 to 2 and shift all that follow.
        en.resident[2] = {"unnamed road", "Name", "", "Position", "Office", "Home", "", "Unknown address"};
        en.resident[4] = {"N", "", "E", "", "S", "", "W"};
        InstallStringArc(root_, en);

        // The save files are written anew for each test, so the store opens on blank ones and a
        // test sees no entries but those it adds.
        WriteBlankSaveFiles(root_);
        store_ = std::make_unique<UserDataStore>();
        ASSERT_TRUE(store_->Open("\\save\\ext", "\\save\\bext"));
        recent_ = std::make_unique<RecentDestList>(store_.get());
        favourites_ = std::make_unique<FavouriteMgr>(store_.get());
        // The pages reach the manager through this global pointer and not through the services
        // below. Setting it to null is how a test takes the store away.
        pgFavouriteMgr = favourites_.get();

        // The grid has to be built before the card is opened from it, and the view opens on the
        // card's database. Ref() goes on reading the grid afterwards, so it stays a member.
        grid_ = MakeGrid(3, 3);
        card_ = std::make_unique<RouteCard>();
        ASSERT_TRUE(card_->Open(grid_.g));
        ASSERT_EQ(view_.Open(&card_->db()), 0);
        // The vehicle stands at 40 percent of another link than RoadLink(), so a route to an
        // OnRoad() point has two different ends.
        vehicle_ = GetLinkDisplayPoint(view_, Ref(grid_.East(0, 0)), 40);

        RoutePageServices s;
        s.engine = &engine_;
        s.worker = &worker_;
        s.settings = &settings_;
        s.state = &state_;
        s.db = &card_->db();
        s.store = store_.get();
        s.recentDest = recent_.get();
        SetRoutePageServices(s);
        // Page makers are global. Clearing them means that a page kind has no maker until the test
        // registers one, which the missing page check relies on.
        ResetPageMakers();
        SetMapControlFactory(&factory_);
        RegisterRoutePayloads(*mgr_);
        // This sink and the position source below capture the fixture, so TearDown has to take
        // both out before the fixture goes.
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
        SetVehiclePositionSource([this](VehiclePosition* out) {
            out->matchType = 0;
            out->point = vehicle_;
            return true;
        });
    }

    // The toolkit goes down first, while the services its pages use still exist. After that the
    // global hooks are cleared and the objects are freed against the order of their making: the
    // managers before the store they point to, the view before the card it reads.
    void TearDown() override {
        ToolkitFixture::TearDown();
        SetVehiclePositionSource({});
        SetPageReportSink({});
        SetMapControlFactory(nullptr);
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        pgFavouriteMgr = nullptr;
        favourites_.reset();
        recent_.reset();
        store_.reset();
        view_.Close();
        card_.reset();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    LinkRef Ref(int link) const { return grid_.g.Ref(link, 0); }
    LinkRef RoadLink() const { return Ref(grid_.East(1, 1)); }
    // The same percentage gives the same point on each call, so tests call this again to get the
    // expected position instead of keeping it. Different percentages give points on the same link.
    MapPoint OnRoad(int percent) { return GetLinkDisplayPoint(view_, RoadLink(), percent); }

    // The flag is the mark that Flag() reads back. It is off unless asked for, so entries made by
    // Place() start without it.
    static ShortName Name(std::u16string_view text, int flag = 0) {
        ShortName n;
        SetShortName(&n, text.data(), static_cast<uint32_t>(text.size()), flag);
        return n;
    }
    // The house number "12" and road side 2 are fixed, so a test that finds them on a page knows
    // they came from the stored entry. The three option bytes are, in order, the route type, the
    // flagged link penalty and the class bit 0 penalty of the later request.
    static FavPlace Place(MapPoint point, std::u16string_view name, std::array<uint8_t, 3> options, uint8_t avoid) {
        FavPlace p;
        p.valid = 1;
        p.position = point;
        p.name = Name(name);
        p.routeOptions = options;
        p.avoidByte = avoid;
        p.roadSide = 2;
        p.houseNumberLen = 2;
        p.houseNumber[0] = '1';
        p.houseNumber[1] = '2';
        return p;
    }
    // The list is kept in name order, so the index of a memo follows from its name and not from
    // the order of these calls. Road side 3 and the missing house number let a test tell stored
    // values from those a page brings along.
    void AddMemo(std::u16string_view name, MapPoint point, uint8_t kind = 0) {
        PosMemo m;
        m.kind = kind;
        m.position = point;
        m.name = Name(name, 1);
        m.roadSide = 3;
        ASSERT_EQ(favourites_->AddMemo(m, true), 1);
    }
    std::vector<std::u16string> MemoNames() const {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < favourites_->GetMemoCount(); ++i)
            out.emplace_back(favourites_->GetMemo(i)->name.View());
        return out;
    }
    // The length byte is compared as well as the text, since two names can read the same and still
    // differ there. The house number is compared by its used part.
    static bool SamePlace(const FavPlace& a, const FavPlace& b) {
        return a.valid == b.valid && a.position.x == b.position.x && a.position.y == b.position.y &&
               a.name.View() == b.name.View() && a.name.lengthByte == b.name.lengthByte &&
               a.routeOptions == b.routeOptions && a.avoidByte == b.avoidByte && a.roadSide == b.roadSide &&
               a.HouseNumber() == b.HouseNumber();
    }
    // This returns a copy, so it shows the store as it was at the call; read it again after a
    // change.
    FavPlace Home() const {
        FavPlace p;
        favourites_->GetHome(&p);
        return p;
    }
    FavPlace Office() const {
        FavPlace p;
        favourites_->GetOffice(&p);
        return p;
    }
    // The store as a fresh manager loads it from the save files.
    std::unique_ptr<FavouriteMgr> Reloaded() const {
        // The new manager shares the save files with favourites_ but none of its memory. Checking
        // both therefore finds a change that was made in memory and not written.
        auto m = std::make_unique<FavouriteMgr>(store_.get());
        m->LoadHomeOffice();
        m->LoadMemos();
        return m;
    }

    // Show() is followed by Pump() so that posted work is done before the test looks at the page.
    // The page comes back with its own type, which lets a test create, show and keep it in one
    // expression. Tests do not delete pages; they go through Destroy() or with the toolkit.
    template <class P>
    P* Shown(P* page) {
        page->Show();
        Pump();
        return page;
    }
    // The pointer is compared and not followed, so it may be asked about a page that has already
    // been closed.
    static bool OnStack(const Page* page) {
        for (int i = 0; i < GetPageCount(); ++i)
            if (GetPageAt(i) == page) return true;
        return false;
    }
    void CloseTopBox(bool yes) {
        auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
        ASSERT_NE(box, nullptr);
        box->Close(yes ? 0 : 1);  // the first button says yes
        Pump();
    }
    // The keyboard on top answers the text, as its OK key leaves it (its
    // field takes fewer characters than a name may have).
    void Type(std::u16string_view text) {
        auto* keyboard = dynamic_cast<TextKeyboardPage*>(GetTopPage());
        ASSERT_NE(keyboard, nullptr);
        // The text needs one unit left over for the closing zero, hence less than and not equal.
        // closedByUser is left alone, and that is what makes the page below take the text; the
        // rename test sets it to play the cancelled case.
        ASSERT_LT(text.size(), static_cast<size_t>(TextKeyboardPage::kResultUnits));
        std::copy(text.begin(), text.end(), keyboard->resultText);
        keyboard->resultText[text.size()] = 0;
        keyboard->resultLength = static_cast<uint8_t>(text.size());
        keyboard->Destroy();
        Pump();
    }
    // Answers the page's calculation in hand with a failure.
    void Fail(Page* page) {
        // The answer is addressed by window id, so the page has to be open still. Pump() then
        // delivers it, and the page's message box is up when this returns.
        PostRouteAnswer(worker_, page->windowId(), -1, 0, false);
        Pump();
    }
    // The lines are gathered from the set up on and are not cleared in between, so a count covers
    // everything the test has done so far.
    std::vector<std::string> Lines(std::string_view prefix) const { return LinesStartingWith(lines_, prefix); }

    // Members are destroyed in reverse order, so the directory, declared first, is removed last,
    // after whatever may still use files in it.
    TempDir root_;
    std::unique_ptr<UserDataStore> store_;
    std::unique_ptr<RecentDestList> recent_;
    std::unique_ptr<FavouriteMgr> favourites_;
    Grid grid_;
    std::unique_ptr<RouteCard> card_;
    RoadView view_;
    MapPoint vehicle_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    SharedState state_;
    TakingEngine engine_;
    KeepingWorker worker_;
    NoteFactory factory_;
    std::vector<std::string> lines_;
};

// ---- Home and office ---------------------------------------------------------------------

struct FavPagesLayoutCase {
    int32_t w, h;
    // These are the places on the home and office page. The options button has no fields of its
    // own: it is as wide as Go and starts 50 to the right of it.
    int32_t boxY, boxH, goX, goY, goW, goH;
    // These are the places on the position pages. The keyboard and name buttons share keyY, so the
    // name button needs just its x and width.
    int32_t positionBoxY, positionBoxH, keyX, keyY, keyW, keyH, nameX, nameW;
};

class FavPagesLayoutTest : public FavPagesTest, public ::testing::WithParamInterface<FavPagesLayoutCase> {
protected:
    void SetUp() override {
        // The base SetUp is left out on purpose, since it would fix the screen at 800 by 480. The
        // size has to be known before a page is made, because the constructors lay the page out.
        SetUpScreen(GetParam().w, GetParam().h);
        SetUpServices();
    }
};

// The pages here are made and measured without being shown, so this also pins that the constructor
// alone finishes the layout. It goes through the four page types in turn on each screen size.
TEST_P(FavPagesLayoutTest, StoredEntryPageHasGoAndOptionsBelowTheBoxAndChooseDeleteInTheRow) {
    const FavPagesLayoutCase c = GetParam();
    favourites_->SetHome(Place(OnRoad(40), u"Mum", {}, 0));
    auto* page = new HomeOfficePage(nullptr, 0, HomeOfficePage::kHome, u"Mum", 3, OnRoad(40), RoadLink(), -1, "12",
                                    2, 2, ResultBinding{});
    EXPECT_EQ(page->titleLabel->text(), u"Home");
    EXPECT_EQ(page->addressBox->y(), c.boxY);
    EXPECT_EQ(page->addressBox->height(), c.boxH);
    EXPECT_EQ(page->addressBox->width(), c.w - 40);
    ASSERT_NE(page->goButton, nullptr);
    ASSERT_NE(page->optionsButton, nullptr);
    EXPECT_EQ(page->goButton->x(), c.goX);
    EXPECT_EQ(page->goButton->y(), c.goY);
    EXPECT_EQ(page->goButton->width(), c.goW);
    EXPECT_EQ(page->goButton->height(), c.goH);
    EXPECT_EQ(Utf16ToUtf8String(page->goButton->text()), "Drive");
    // At 800 wide this is 212 + 150 + 50 = 412, and at 320 wide it is 40 + 90 + 50 = 180.
    EXPECT_EQ(page->optionsButton->x(), c.goX + c.goW + 50);
    EXPECT_EQ(page->optionsButton->width(), c.goW);
    // Choose and delete share the row left of the close button (30 wide).
    const int32_t each = (c.w - 30 - 3) / 2;
    ASSERT_NE(page->chooseButton, nullptr);
    ASSERT_NE(page->deleteButton, nullptr);
    EXPECT_EQ(page->saveButton, nullptr);
    EXPECT_EQ(page->chooseButton->x(), 1);
    // The division drops the remainder: at 800 wide each button gets (800 - 30 - 3) / 2 = 383, so
    // choose covers 1 to 384, delete starts at 385 and ends at 768, before the close button at
    // 770.
    EXPECT_EQ(page->deleteButton->x(), 2 + each);
    EXPECT_EQ(page->deleteButton->width(), each);
    EXPECT_EQ(page->deleteButton->y(), c.h - gUiRowHeight(c.h));
    // No coordinates for the stored entry.
    EXPECT_TRUE(page->addressBox->secondText.empty());

    // A handed-over position: no Go, one store button across the row, the
    // coordinates shown.
    FavPagesSink sink;
    auto* given = new HomeOfficePage(nullptr, 1, HomeOfficePage::kOffice, nullptr, 0, OnRoad(60), RoadLink(), -1,
                                     nullptr, 0, 3, sink.Fav());
    EXPECT_EQ(given->titleLabel->text(), u"Office");
    EXPECT_EQ(given->goButton, nullptr);
    EXPECT_EQ(given->chooseButton, nullptr);
    ASSERT_NE(given->saveButton, nullptr);
    // A single button takes the whole row: 800 - 30 - 2 = 768 wide, which is what choose and
    // delete cover together with the gap between them.
    EXPECT_EQ(given->saveButton->width(), c.w - 30 - 2);
    EXPECT_FALSE(given->addressBox->secondText.empty());

    // The POI position page: the keyboard and name buttons below the box,
    // save and map in the row.
    auto* poi = new PoiPositionPage(nullptr, true, 3, OnRoad(60), RoadLink(), -1, u"Mill", 4, nullptr, 0, 3,
                                    sink.Fav());
    EXPECT_EQ(poi->addressBox->y(), c.positionBoxY);
    EXPECT_EQ(poi->addressBox->height(), c.positionBoxH);
    EXPECT_EQ(poi->keyboardButton->x(), c.keyX);
    EXPECT_EQ(poi->keyboardButton->y(), c.keyY);
    EXPECT_EQ(poi->keyboardButton->width(), c.keyW);
    EXPECT_EQ(poi->keyboardButton->height(), c.keyH);
    EXPECT_EQ(poi->nameButton->x(), c.nameX);
    EXPECT_EQ(poi->nameButton->y(), c.keyY);
    EXPECT_EQ(poi->nameButton->width(), c.nameW);
    EXPECT_EQ(poi->nameButton->text(), u"Mill");
    ASSERT_NE(poi->mapButton, nullptr);
    EXPECT_EQ(poi->saveButton->width(), each);
    EXPECT_EQ(poi->mapButton->x(), 2 + each);
    // The false after the parent leaves out the map button, so select takes the full row, where
    // the POI page above was made with true and shares it with the map.
    auto* detail = new PositionDetailPage(nullptr, false, 0, OnRoad(60), RoadLink(), -1, nullptr, 0, nullptr, 0,
                                          sink.List());
    EXPECT_EQ(detail->addressBox->y(), c.positionBoxY);
    EXPECT_EQ(detail->selectButton->width(), c.w - 30 - 2);
    EXPECT_EQ(detail->mapButton, nullptr);
}

// Each case is the screen size, one row for the home and office page and one for the position
// pages. For 800 by 480 the second row reads: box at 67 and 200 high, so ending at 267, keyboard
// button at 150, 287 with 150 by 84, name button at 304 and 350 wide.
INSTANTIATE_TEST_SUITE_P(Screens, FavPagesLayoutTest,
                         ::testing::Values(FavPagesLayoutCase{800, 480, 58, 150, 212, 238, 150, 80,  //
                                                              67, 200, 150, 287, 150, 84, 304, 350},
                                           FavPagesLayoutCase{480, 272, 41, 90, 125, 146, 90, 49,  //
                                                              50, 100, 93, 165, 90, 49, 183, 204},
                                           FavPagesLayoutCase{320, 240, 41, 100, 40, 145, 90, 49,  //
                                                              50, 100, 13, 145, 90, 49, 103, 204}));

struct FavPagesGoCase {
    const char* what;
    int32_t selector;
    std::array<uint8_t, 3> options;
    uint8_t avoid;
    // The mask expected in the request is the entry's avoid byte moved up by eight bits: 0x80
    // becomes 0x8000 and 0x40 becomes 0x4000.
    uint16_t mask;
};

// A plain page answers for DestConfirmPage, so the test does not depend on the real one. The
// favourites makers have to be registered here because the set up has cleared them all, and
// MakePage() below needs them.
TEST_F(FavPagesTest, GoRoutesWithTheStoredEntrysOptionsAndAvoidances) {
    SetPageMakerFor("DestConfirmPage", [](const PageRequest&) -> Page* { return new Page(nullptr, true, true); });
    RegisterFavouritePages();
    const FavPagesGoCase cases[] = {
        {"home", HomeOfficePage::kHome, {2, 3, 4}, 0x80, 0x8000},
        {"office", HomeOfficePage::kOffice, {1, 0, 5}, 0x40, 0x4000},
        {"office without avoidances", HomeOfficePage::kOffice, {0, 7, 0}, 0, 0},
    };
    // There is one home case, so home is stored once; the two office cases overwrite each other
    // inside the loop.
    favourites_->SetHome(Place(OnRoad(30), u"Mum", cases[0].options, cases[0].avoid));
    for (const FavPagesGoCase& c : cases) {
        if (c.selector == HomeOfficePage::kOffice)
            favourites_->SetOffice(Place(OnRoad(70), u"Works", c.options, c.avoid));
        const MapPoint stored = c.selector == HomeOfficePage::kHome ? Home().position : Office().position;
        PageRequest r;
        r.target = "HomeOfficePage";
        // The request carries mode 0 for the stored entry, then 1 for home or 0 for office, then
        // the position. It holds no options, avoidances, house number or road side.
        r.args = {0, c.selector == HomeOfficePage::kHome ? 1 : 0, stored.x, stored.y, -1, 0};
        r.argCount = 6;
        auto* page = dynamic_cast<HomeOfficePage*>(MakePage(r));
        ASSERT_NE(page, nullptr) << c.what;
        Shown(page);
        // The house number 12 and road side 2 checked next are not in the request, so they show
        // that the page read the stored entry.
        EXPECT_EQ(page->givenPosition, 0) << c.what;
        EXPECT_EQ(page->houseNumberLength, 2) << c.what;
        EXPECT_EQ(page->roadSide, 2) << c.what;
        // A failed attempt drops its avoidances; the entry's own come back
        // with the next Go.
        const size_t before = worker_.requests.size();
        // The first attempt is failed and the second left unanswered, so the last request kept by
        // the worker is the second one. Both have to carry the same options and mask.
        for (int attempt = 0; attempt < 2; ++attempt) {
            page->goButton->FireEvent("clicked", nullptr);
            Pump();
            ASSERT_EQ(worker_.requests.size(), before + attempt + 1) << c.what;
            const RouteRequest* rq = worker_.requests.back();
            EXPECT_EQ(rq->routeType, c.options[0]) << c.what;
            EXPECT_EQ(rq->flaggedLinkPenalty, c.options[1]) << c.what;
            EXPECT_EQ(rq->classBit0Penalty, c.options[2]) << c.what;
            EXPECT_EQ(rq->refusedFerryBits, c.mask) << c.what << " " << attempt;
            if (attempt == 0) {
                Fail(page);
                // A failure with avoidances set gives message 46, one without gives 8. The third
                // case, with an avoid byte of 0, is there for the second branch.
                EXPECT_EQ(TopMessage(), c.mask != 0 ? 46 : 8) << c.what;
                CloseTopBox(true);
                EXPECT_EQ(page->flow()->state().avoidMask, 0) << c.what;
            }
        }
        const RouteRequest* rq = worker_.requests.back();
        ASSERT_EQ(rq->waypointCount(), 2) << c.what;
        LinkRef entryLink;
        ASSERT_EQ(SnapToRoad(view_, stored, &entryLink), 0) << c.what;
        // The second waypoint is the destination. Its first candidate has to be the link that the
        // stored point snaps to, so the comparison goes by link index and not by position.
        EXPECT_EQ(rq->waypoints[1].candidates.front().index(), entryLink.index()) << c.what;
        page->Destroy();
        Pump();
    }
}

// Both entries start with options and avoidances set. The new home has to lose its old ones, and
// the office has to keep all of its own, in memory as well as in the save files.
TEST_F(FavPagesTest, StoringAHandedOverPositionResetsOptionsAndKeepsBitSevenClear) {
    favourites_->SetHome(Place(OnRoad(30), u"Old home", {2, 3, 4}, 0xC0));
    const FavPlace office = Place(OnRoad(70), u"Works", {1, 1, 1}, 0x40);
    favourites_->SetOffice(office);
    FavPagesSink sink;
    // A house number of 19 bytes and a two-byte character keeps 19.
    const std::string house = "1234567890123456789\xC3\xA9";
    auto* page = Shown(new HomeOfficePage(nullptr, 1, HomeOfficePage::kHome, nullptr, 0, OnRoad(50), RoadLink(), -1,
                                          house.data(), static_cast<int32_t>(house.size()), 1, sink.Fav()));
    // The handler is added beside the binding handed to the constructor, and the report still has
    // to arrive just once.
    page->AddEventHandler(kFavSelectedEvent, &sink, &FavPagesSink::OnFav, 0);
    page->OnSave();
    Pump();
    EXPECT_EQ(sink.fired, 1);
    // It waits for the receiver to close the chain.
    EXPECT_TRUE(OnStack(page));

    const std::unique_ptr<FavouriteMgr> reloaded = Reloaded();
    for (const FavouriteMgr* m : {favourites_.get(), reloaded.get()}) {
        FavPlace home;
        m->GetHome(&home);
        EXPECT_EQ(home.valid, 1);
        EXPECT_EQ(home.position.x, page->point.x);
        EXPECT_EQ(home.routeOptions, (std::array<uint8_t, 3>{0, 0, 0}));
        EXPECT_EQ(home.avoidByte, 0);
        EXPECT_FALSE(home.name.Flag());
        const std::u16string address = page->addressBox->text();
        // The page was given no name, so the entry takes the address text as its name, cut to 30
        // units.
        EXPECT_EQ(home.name.View(), std::u16string_view(address).substr(0, 30));
        EXPECT_EQ(home.roadSide, 1);
        // The input is 19 + 2 = 21 bytes long. The last character is dropped whole, so that no
        // half of a two-byte character ends up in the store.
        EXPECT_EQ(home.HouseNumber(), "1234567890123456789");
        FavPlace stillOffice;
        m->GetOffice(&stillOffice);
        EXPECT_TRUE(SamePlace(stillOffice, office));
    }
}

// The delete is asked for twice: once answered with no, which must leave everything as it was, and
// once with yes, which must empty the office and leave home equal in all compared fields.
TEST_F(FavPagesTest, DeletingTheOfficeWritesAnEmptyOfficeAndLeavesHome) {
    const FavPlace home = Place(OnRoad(30), u"Mum", {2, 3, 4}, 0x80);
    favourites_->SetHome(home);
    favourites_->SetOffice(Place(OnRoad(70), u"Works", {1, 1, 1}, 0x40));
    auto* page = Shown(new HomeOfficePage(nullptr, 0, HomeOfficePage::kOffice, u"Works", 5, OnRoad(70), RoadLink(),
                                          -1, "12", 2, 2, ResultBinding{}));
    // No: nothing changes and the page is back.
    page->OnDelete();
    Pump();
    EXPECT_EQ(TopMessage(), 24);
    // The page hides itself while the question is up, so being shown again after no is a step of
    // its own to check.
    EXPECT_FALSE(page->IsShown());
    CloseTopBox(false);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(Office().valid, 1);

    page->OnDelete();
    Pump();
    CloseTopBox(true);
    EXPECT_FALSE(OnStack(page));
    const std::unique_ptr<FavouriteMgr> reloaded = Reloaded();
    for (const FavouriteMgr* m : {favourites_.get(), reloaded.get()}) {
        FavPlace office, stillHome;
        m->GetOffice(&office);
        m->GetHome(&stillHome);
        EXPECT_TRUE(SamePlace(office, FavPlace{}));
        // Position and name length are checked against plain zeros too, so the test does not rest
        // on the defaults of FavPlace alone.
        EXPECT_EQ(office.position.x, 0);
        EXPECT_EQ(office.name.lengthByte, 0);
        EXPECT_TRUE(SamePlace(stillHome, home));
    }
}

TEST_F(FavPagesTest, ChoosingANewPositionClosesTheChainWhenItIsStored) {
    favourites_->SetHome(Place(OnRoad(30), u"Mum", {2, 3, 4}, 0x80));
    // The location source is not built: reported, the page is back.
    auto* page = Shown(new HomeOfficePage(nullptr, 0, HomeOfficePage::kHome, u"Mum", 3, OnRoad(30), RoadLink(), -1,
                                          "12", 2, 2, ResultBinding{}));
    page->OnChoose();
    Pump();
    // The request for a page without a maker leaves one report line, and the page that asked has
    // to show itself again, since no other page will bring it back.
    EXPECT_EQ(Lines("missing page=LocationSourcePage from=HomeOfficePage").size(), 1u);
    EXPECT_TRUE(page->IsShown());

    std::vector<PageRequest> asked;
    SetPageMakerFor("LocationSourcePage", [&asked](const PageRequest& r) -> Page* {
        // The request is copied, so its data can still be read once the maker has returned.
        asked.push_back(r);
        return new Page(nullptr, true, true);
    });
    // This page marks where the chain has to end. The first home page is destroyed before the
    // count is taken, so base covers what lies below the chain and nothing of the chain itself.
    auto* below = Shown(new Page(nullptr, true, true));
    page->Destroy();
    Pump();
    const int base = GetPageCount();
    page = Shown(new HomeOfficePage(nullptr, 0, HomeOfficePage::kOffice, u"Works", 5, OnRoad(30), RoadLink(), -1,
                                    nullptr, 0, 3, ResultBinding{}));
    page->OnChoose();
    Pump();
    ASSERT_EQ(asked.size(), 1u);
    // The office is 2 here, the same number that the POI position page below takes as its storage
    // kind.
    EXPECT_EQ(asked[0].args[0], 2);
    EXPECT_EQ(asked[0].argCount, 1);
    // The pointer form of any_cast gives null on a wrong type instead of throwing. The pointer
    // leads into asked[0], so asked must not grow while it is in use.
    const auto* binding = std::any_cast<ResultBinding>(&asked[0].data);
    ASSERT_NE(binding, nullptr);
    // The home and office page names itself as the receiver. That is how the report of the last
    // page comes back to it and lets it close the chain.
    EXPECT_EQ(binding->user, static_cast<void*>(page));
    EXPECT_FALSE(page->IsShown());

    // The last page of the chain stores and reports through the binding:
    // the whole chain closes, this page with it.
    auto* last = Shown(new PoiPositionPage(nullptr, false, 2, OnRoad(60), RoadLink(), -1, u"New", 3, nullptr, 0, 3,
                                           *binding));
    binding->BindTo(last, kFavSelectedEvent);
    last->OnSaveClicked();
    Pump();
    // Both the POI page and the home and office page are gone, although the test destroyed neither
    // of them.
    EXPECT_EQ(GetPageCount(), base);
    EXPECT_EQ(GetTopPage(), below);
    EXPECT_EQ(Office().name.View(), u"New");
}

// ---- Memos and recent destinations ----------------------------------------------------------

TEST_F(FavPagesTest, ARenameOfFortyCharactersKeepsThirtySetsBitSevenAndMovesTheMemo) {
    // Kind 5 is given to this memo alone, so that it can be recognised after the rename has moved
    // it.
    AddMemo(u"Alpha", OnRoad(20), 5);
    AddMemo(u"Mango", OnRoad(40));
    AddMemo(u"Zulu", OnRoad(60));
    FavPagesSink sink;
    // The page gets house number "7" and side 1, while the stored memo has no number and side 3.
    // After the rename the memo has the page's values; of the old entry the kind is what must be
    // carried over.
    auto* page = Shown(new FavouriteEditPage(nullptr, 0, u"Alpha", 5, OnRoad(20), "7", 1, 1));
    page->AddEventHandler(kFavSelectedEvent, &sink, &FavPagesSink::OnFav, 0);
    EXPECT_EQ(page->titleLabel->text(), u"Alpha");
    EXPECT_EQ(page->titleSet, 1);
    ASSERT_NE(page->button51, nullptr);
    ASSERT_NE(page->button49, nullptr);
    EXPECT_EQ(page->goButton, nullptr);

    // The keyboard's close button: nothing changes.
    page->OnRename();
    Pump();
    auto* keyboard = dynamic_cast<TextKeyboardPage*>(GetTopPage());
    ASSERT_NE(keyboard, nullptr);
    // This mark tells the page that the keyboard was cancelled. Without it, closing the keyboard
    // counts as an answer, as Type() uses it.
    keyboard->closedByUser = true;
    keyboard->Destroy();
    Pump();
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(MemoNames(), (std::vector<std::u16string>{u"Alpha", u"Mango", u"Zulu"}));

    // The name has 5 + 35 = 40 units and 30 are kept: "Yard " and 25 times x.
    const std::u16string forty = u"Yard " + std::u16string(35, u'x');
    page->OnRename();
    Pump();
    Type(forty);
    EXPECT_EQ(TopMessage(), 11);
    // The store is changed and message 11 is up, but the event waits until the box is closed. A
    // receiver that closes pages therefore does not run under the open box.
    EXPECT_EQ(sink.fired, 0);
    CloseTopBox(true);
    EXPECT_EQ(sink.fired, 1);
    EXPECT_FALSE(OnStack(page));
    const std::unique_ptr<FavouriteMgr> reloaded = Reloaded();
    for (const FavouriteMgr* m : {favourites_.get(), reloaded.get()}) {
        // Alpha was at 0. Under its new name it sorts after Mango and before Zulu, so Mango moves
        // to 0 and the renamed memo is at 1.
        ASSERT_EQ(m->GetMemoCount(), 3);
        const PosMemo* moved = m->GetMemo(1);
        EXPECT_EQ(moved->name.View(), std::u16string_view(forty).substr(0, 30));
        EXPECT_EQ(moved->kind, 5);  // the icon stays
        EXPECT_EQ(moved->HouseNumber(), "7");
        EXPECT_EQ(moved->roadSide, 1);
        EXPECT_EQ(m->GetMemo(0)->name.View(), u"Mango");
        EXPECT_EQ(m->GetMemo(2)->name.View(), u"Zulu");
    }
    // A name of its own (the blocks do not keep the mark).
    EXPECT_TRUE(favourites_->GetMemo(1)->name.Flag());
}

struct FavPagesStaleCase {
    const char* what;
    bool recent;
    // With two entries in each list the valid indexes are 0 and 1, so 2 and 5 are past the end.
    int32_t index;
    bool removed;
};

// The cases run in order on the same lists, each failing one before the one that removes an entry.
// The names given to the pages do not match the entries on purpose: the memo page says Gone while
// index 0 is Alpha, and the recent page says Dock while index 1 is Pier.
TEST_F(FavPagesTest, DeletingGoesByIndexAndAnIndexThatIsGoneGivesMessageThirteen) {
    AddMemo(u"Alpha", OnRoad(20));
    AddMemo(u"Beta", OnRoad(40));
    for (const char16_t* name : {u"Dock", u"Pier"}) {
        RecentDestEntry e;
        e.position = OnRoad(50);
        e.name = Name(name);
        ASSERT_TRUE(recent_->Add(e, true));
    }
    const FavPagesStaleCase cases[] = {
        {"memo gone", false, 2, false},
        {"memo", false, 0, true},
        {"recent gone", true, 5, false},
        {"recent", true, 1, true},
    };
    for (const FavPagesStaleCase& c : cases) {
        const int memos = favourites_->GetMemoCount();
        const int recents = recent_->count();
        // The two page types meet in this base, so the checks after the branch are written once
        // for memos and recent destinations.
        LocationDetailPage* page;
        if (c.recent) {
            auto* p = Shown(new RecentEditPage(nullptr, c.index, u"Dock", 4, OnRoad(50), nullptr, 0, -1));
            EXPECT_EQ(p->goButton, nullptr) << c.what;
            EXPECT_EQ(p->button51, nullptr) << c.what;
            EXPECT_EQ(p->roadSide, 3) << c.what;
            p->OnDelete();
            page = p;
        } else {
            auto* p = Shown(new FavouriteEditPage(nullptr, c.index, u"Gone", 4, OnRoad(20), nullptr, 0, 3));
            p->OnDelete();
            page = p;
        }
        if (c.removed) {
            // The flag is set inside OnDelete() itself, and the page leaves during Pump(). It has
            // to be read before the pump, because the page may not be touched afterwards.
            EXPECT_EQ(page->changed, 1) << c.what;
            Pump();
            EXPECT_FALSE(OnStack(page)) << c.what;
            // Both lists are counted in each case, so a delete that reached the wrong list would
            // show.
            EXPECT_EQ(favourites_->GetMemoCount(), memos - (c.recent ? 0 : 1)) << c.what;
            EXPECT_EQ(recent_->count(), recents - (c.recent ? 1 : 0)) << c.what;
        } else {
            Pump();
            EXPECT_EQ(TopMessage(), 13) << c.what;
            EXPECT_FALSE(page->IsShown()) << c.what;
            CloseTopBox(true);
            EXPECT_TRUE(page->IsShown()) << c.what;
            EXPECT_EQ(page->changed, 0) << c.what;
            EXPECT_EQ(favourites_->GetMemoCount(), memos) << c.what;
            EXPECT_EQ(recent_->count(), recents) << c.what;
            // A delete that failed leaves its page open, so the test closes it before the next
            // case starts.
            page->Destroy();
            Pump();
        }
    }
    // What is left was saved (the list was Dock, Pier).
    EXPECT_EQ(Reloaded()->GetMemoCount(), 1);
    // A second list on the same store reads the saved entries back, independent of recent_.
    RecentDestList reloaded(store_.get());
    reloaded.Load();
    ASSERT_EQ(reloaded.count(), 1);
    EXPECT_EQ(reloaded.GetItem(0)->name.View(), u"Dock");
}

// The index is 3 while the list holds one memo, so the typed name has no entry to go to. The page
// has to come back without an event, or a receiver would take the rename as done.
TEST_F(FavPagesTest, ARenameOfAMemoThatIsGoneGivesMessageThirteenAndFiresNothing) {
    AddMemo(u"Alpha", OnRoad(20));
    FavPagesSink sink;
    auto* page = Shown(new FavouriteEditPage(nullptr, 3, u"Ghost", 5, OnRoad(20), nullptr, 0, 3));
    page->AddEventHandler(kFavSelectedEvent, &sink, &FavPagesSink::OnFav, 0);
    page->OnRename();
    Pump();
    Type(u"Renamed");
    EXPECT_EQ(TopMessage(), 13);
    CloseTopBox(true);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(sink.fired, 0);
    EXPECT_EQ(MemoNames(), std::vector<std::u16string>{u"Alpha"});
}

// ---- Position detail page ------------------------------------------------------------------

TEST_F(FavPagesTest, KindOneGivesARecordWhoseBitSevenFollowsTheTitle) {
    // Two pages on the same point differ in their name and title. The name in the titled page's
    // record has its mark set, the one in the map pick's record has it clear.
    FavPagesSink sink;
    const MapPoint point = OnRoad(35);
    auto* titled = Shown(new PositionDetailPage(nullptr, true, 1, point, RoadLink(), -1, u"Harbour", 7, "5b", 2,
                                                sink.Record()));
    sink.Record().BindTo(titled, kPosSelectedEvent);
    // The title is set by a separate call and not by the constructor's name. The page named with
    // 29 letters further down makes no such call and keeps the title Position.
    titled->SetTitleText(u"Harbour", 7);
    EXPECT_EQ(titled->displayName, u"Harbour");
    titled->OnSelect();
    // A map pick: no name, no title; the road's name (the card's roads
    // have none) names it.
    auto* picked = Shown(new PositionDetailPage(nullptr, false, 1, point, RoadLink(), -1, nullptr, 0, nullptr, 0,
                                                sink.Record()));
    sink.Record().BindTo(picked, kPosSelectedEvent);
    EXPECT_EQ(picked->mapButton, nullptr);
    picked->OnSelect();
    ASSERT_EQ(sink.records.size(), 2u);
    const PositionRecord& a = sink.records[0];
    EXPECT_TRUE(a.name.Flag());
    EXPECT_EQ(a.name.View(), u"Harbour");
    EXPECT_EQ(a.x, point.x);
    EXPECT_EQ(a.y, point.y);
    EXPECT_TRUE(LinkRefEqual(a.link, RoadLink()));
    // The text is built from the data and its length, so nothing is assumed about a closing zero
    // in the array.
    EXPECT_EQ(std::string(a.houseNumber.data(), a.houseNumberLength), "5b");
    const PositionRecord& b = sink.records[1];
    EXPECT_FALSE(b.name.Flag());
    EXPECT_EQ(b.name.View(), u"unnamed road");
    EXPECT_EQ(b.houseNumberLength, 0);
    // Both stay open for the receiver to close.
    EXPECT_TRUE(OnStack(titled));
    EXPECT_TRUE(OnStack(picked));
    EXPECT_EQ(Utf16ToUtf8String(picked->addressBox->text()).rfind("unnamed road", 0), 0u);

    // A name whose 30th unit starts a pair keeps 29.
    const std::u16string pair = std::u16string(29, u'h') + u"\U0001F600";
    auto* cut = Shown(new PositionDetailPage(nullptr, false, 1, point, RoadLink(), -1, pair.data(),
                                             static_cast<int32_t>(pair.size()), nullptr, 0, sink.Record()));
    sink.Record().BindTo(cut, kPosSelectedEvent);
    cut->OnSelect();
    ASSERT_EQ(sink.records.size(), 3u);
    // The name is 29 + 2 = 31 units long. Cutting at 30 would leave the first half of the pair
    // alone at the end, so the cut goes back by one.
    EXPECT_EQ(sink.records[2].name.View(), std::u16string(29, u'h'));
    EXPECT_FALSE(picked->addressBox->secondText.empty());

    // The last line belongs to the page made last. Finding a text with rfind at position 0 is a
    // test for a prefix, used below because the address goes on after the road's name.
    const std::vector<std::string> position = Lines("position ");
    ASSERT_FALSE(position.empty());
    char link[48];
    std::snprintf(link, sizeof link, " link=%d,%d,0x%04X name_id=-1", RoadLink().column, RoadLink().row,
                  RoadLink().word);
    EXPECT_NE(position.back().find(link), std::string::npos) << position.back();
    EXPECT_EQ(position.back().rfind("position title=\"Position\" address=\"unnamed road", 0), 0u) << position.back();
}

// Kind 0 sends the same event with another payload: a list holding the page's link. The receiver
// has to know which form to expect, since the payload comes as an untyped pointer, and so the sink
// has one callback for each.
TEST_F(FavPagesTest, OtherKindsGiveAOneLinkList) {
    FavPagesSink sink;
    auto* page = Shown(new PositionDetailPage(nullptr, true, 0, OnRoad(35), RoadLink(), -1, nullptr, 0, nullptr, 0,
                                              sink.List()));
    sink.List().BindTo(page, kPosSelectedEvent);
    page->OnSelect();
    ASSERT_EQ(sink.lists.size(), 1u);
    ASSERT_EQ(sink.lists[0].size(), 1u);
    EXPECT_TRUE(LinkRefEqual(sink.lists[0][0], RoadLink()));
    EXPECT_TRUE(sink.records.empty());
}

struct FavPagesMapCase {
    const char* what;
    bool detail;
    int32_t kind;
    // This is the kind the map is expected to be opened with. The POI page hands on its storage
    // kind unchanged, while the detail page turns its kind 1 into 7 and kind 0 into 5.
    int32_t pickKind;
};

TEST_F(FavPagesTest, TheMapButtonPicksAgainForTheSameReceiver) {
    const FavPagesMapCase cases[] = {
        {"detail kind 1", true, 1, 7},
        {"detail kind 0", true, 0, 5},
        {"poi memo", false, 3, 3},
        {"poi home", false, 1, 1},
        {"poi office", false, 2, 2},
    };
    for (const FavPagesMapCase& c : cases) {
        FavPagesSink sink;
        // The binding is just compared here and not fired, so the favourites callback will do for
        // the detail page too.
        const ResultBinding binding = sink.Fav();
        Page* page;
        if (c.detail) {
            auto* p = Shown(new PositionDetailPage(nullptr, true, static_cast<uint8_t>(c.kind), OnRoad(35),
                                                   RoadLink(), -1, nullptr, 0, nullptr, 0, binding));
            ASSERT_NE(p->mapButton, nullptr) << c.what;
            p->OnMap();
            page = p;
        } else {
            auto* p = Shown(new PoiPositionPage(nullptr, true, c.kind, OnRoad(35), RoadLink(), -1, nullptr, 0,
                                                nullptr, 0, 3, binding));
            ASSERT_NE(p->mapButton, nullptr) << c.what;
            p->OnMap();
            page = p;
        }
        Pump();
        ASSERT_NE(factory_.last, nullptr) << c.what;
        // The fake factory keeps the arguments of the map it was asked for. User, callback and
        // extra have to be those of the page's own receiver, so the new pick reports there
        // directly and not to the page that opened the map.
        EXPECT_EQ(factory_.lastArgs.mode, kBrowseModePick) << c.what;
        EXPECT_EQ(factory_.lastArgs.pickKind, c.pickKind) << c.what;
        EXPECT_EQ(factory_.lastArgs.scale, 10000u) << c.what;
        EXPECT_EQ(factory_.lastArgs.centre.x, OnRoad(35).x) << c.what;
        EXPECT_EQ(factory_.lastArgs.resultUser, static_cast<void*>(&sink)) << c.what;
        EXPECT_EQ(factory_.lastArgs.resultCallback, binding.callback) << c.what;
        EXPECT_EQ(factory_.lastArgs.resultExtra, binding.extra) << c.what;
        EXPECT_FALSE(page->IsShown()) << c.what;
        factory_.last->Destroy();
        Pump();
        EXPECT_TRUE(page->IsShown()) << c.what;
        // Cleared so that the null check in the next round cannot pass on the map of this one. The
        // page is destroyed as well, before the sink its binding points to goes out of scope.
        factory_.last = nullptr;
        page->Destroy();
        Pump();
    }
}

// ---- POI position page ---------------------------------------------------------------------

TEST_F(FavPagesTest, StorageKindTwoOverwritesTheOfficeOnlyAndKindThreeInsertsByName) {
    // Home, office and two memos are all filled beforehand, so a save that went to the wrong place
    // would change one of them.
    const FavPlace home = Place(OnRoad(30), u"Mum", {2, 3, 4}, 0x80);
    favourites_->SetHome(home);
    favourites_->SetOffice(Place(OnRoad(70), u"Works", {1, 1, 1}, 0x40));
    AddMemo(u"Alpha", OnRoad(20));
    AddMemo(u"Zulu", OnRoad(60));

    FavPagesSink sink;
    auto* office = Shown(new PoiPositionPage(nullptr, true, 2, OnRoad(45), RoadLink(), -1, u"Depot", 5, "9", 1, 1,
                                             sink.Fav()));
    sink.Fav().BindTo(office, kFavSelectedEvent);
    EXPECT_EQ(office->nameButton->text(), u"Depot");
    office->OnSaveClicked();
    Pump();
    EXPECT_EQ(sink.fired, 1);
    // This page closes itself after the report, although the receiver closed nothing. The home and
    // office page behaves differently and stays until its receiver closes the chain.
    EXPECT_FALSE(OnStack(office));
    EXPECT_EQ(MemoNames(), (std::vector<std::u16string>{u"Alpha", u"Zulu"}));

    // A memo named with the keyboard; the name is cut to 30.
    auto* memo = Shown(new PoiPositionPage(nullptr, false, 3, OnRoad(55), RoadLink(), -1, nullptr, 0, nullptr, 0, 3,
                                           sink.Fav()));
    sink.Fav().BindTo(memo, kFavSelectedEvent);
    EXPECT_EQ(memo->nameButton->text(), u"unnamed road");
    // The answer of the keyboard stores the memo at once; there is no click on save afterwards.
    memo->OnKeyboard();
    Pump();
    EXPECT_FALSE(memo->IsShown());
    // The name has 5 + 40 = 45 units and 30 are kept: "Mill " and 25 times m. It sorts between
    // Alpha and Zulu, which is why it is looked for at index 1.
    const std::u16string longName = u"Mill " + std::u16string(40, u'm');
    Type(longName);
    EXPECT_EQ(sink.fired, 2);
    EXPECT_FALSE(OnStack(memo));

    const std::unique_ptr<FavouriteMgr> reloaded = Reloaded();
    for (const FavouriteMgr* m : {favourites_.get(), reloaded.get()}) {
        FavPlace o, h;
        m->GetOffice(&o);
        m->GetHome(&h);
        EXPECT_EQ(o.valid, 1);
        EXPECT_EQ(o.name.View(), u"Depot");
        EXPECT_FALSE(o.name.Flag());
        EXPECT_EQ(o.routeOptions, (std::array<uint8_t, 3>{0, 0, 0}));
        EXPECT_EQ(o.avoidByte, 0);
        EXPECT_EQ(o.HouseNumber(), "9");
        EXPECT_EQ(o.roadSide, 1);
        EXPECT_TRUE(SamePlace(h, home));
        ASSERT_EQ(m->GetMemoCount(), 3);
        EXPECT_EQ(m->GetMemo(1)->name.View(), std::u16string_view(longName).substr(0, 30));
        // A new memo has no mark on its name even when it was typed, unlike a memo that has been
        // renamed.
        EXPECT_FALSE(m->GetMemo(1)->name.Flag());
        EXPECT_EQ(m->GetMemo(1)->kind, 0);
        EXPECT_EQ(m->GetMemo(1)->position.x, OnRoad(55).x);
    }
}

TEST_F(FavPagesTest, AFullStoreGivesMessageTwelveAndFiresNothing) {
    for (int i = 0; i < FavouriteMgr::kMaxMemos; ++i) {
        PosMemo m;
        // Counting from 1000 gives names of the same length, M1000, M1001 and so on, so they are
        // all different and are added in the order in which they sort.
        const std::u16string name = u"M" + Utf8ToUtf16String(std::to_string(1000 + i));
        m.name = Name(name);
        ASSERT_EQ(favourites_->AddMemo(m, false), 1) << i;
    }
    FavPagesSink sink;
    auto* page = Shown(new PoiPositionPage(nullptr, false, 3, OnRoad(45), RoadLink(), -1, u"One more", 8, nullptr, 0,
                                           3, sink.Fav()));
    sink.Fav().BindTo(page, kFavSelectedEvent);
    page->OnSaveClicked();
    Pump();
    EXPECT_EQ(TopMessage(), 12);
    EXPECT_FALSE(page->IsShown());
    CloseTopBox(true);
    EXPECT_TRUE(page->IsShown());
    EXPECT_TRUE(OnStack(page));
    // The page stays open and the receiver hears nothing, because a report would let it close the
    // chain although nothing was stored.
    EXPECT_EQ(sink.fired, 0);
    EXPECT_EQ(favourites_->GetMemoCount(), FavouriteMgr::kMaxMemos);

    // Through the keyboard the same.
    page->OnKeyboard();
    Pump();
    Type(u"Another");
    EXPECT_EQ(TopMessage(), 12);
    CloseTopBox(true);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(sink.fired, 0);
}

// A receiver that closes the chain from inside the report: the page that
// reported is popped with the rest and leaves itself alone afterwards (the
// chain ends at the receiver's mark, and what opens next stays open).
TEST_F(FavPagesTest, AReceiverThatClosesTheChainWhileThePageReportsLeavesNothingBehind) {
    AddMemo(u"Alpha", OnRoad(20));
    // A case has one function that opens the page and one that drives it up to its report. The
    // page travels between them as a plain Page, so each report function has to cast back to the
    // type that its own open function made.
    struct Case {
        const char* what;
        std::function<Page*(const ResultBinding&)> open;
        std::function<void(Page*)> report;
    };
    const Case cases[] = {
        {"poi save",
         [this](const ResultBinding& b) {
             return new PoiPositionPage(nullptr, false, 3, OnRoad(45), RoadLink(), -1, u"Beta", 4, nullptr, 0, 3, b);
         },
         [](Page* p) { static_cast<PoiPositionPage*>(p)->OnSaveClicked(); }},
        {"poi keyboard",
         [this](const ResultBinding& b) {
             return new PoiPositionPage(nullptr, false, 1, OnRoad(45), RoadLink(), -1, u"Beta", 4, nullptr, 0, 3, b);
         },
         [this](Page* p) {
             static_cast<PoiPositionPage*>(p)->OnKeyboard();
             Pump();
             Type(u"Gamma");
         }},
        {"memo rename",
         [this](const ResultBinding&) {
             // Index 0 is still Alpha here, because the memo Beta stored by the first case sorts
             // after it. The cases therefore depend on their order.
             return new FavouriteEditPage(nullptr, 0, u"Alpha", 5, OnRoad(20), nullptr, 0, 3);
         },
         [this](Page* p) {
             static_cast<FavouriteEditPage*>(p)->OnRename();
             Pump();
             Type(u"Delta");
             CloseTopBox(true);
         }},
        {"office store",
         [this](const ResultBinding& b) {
             return new HomeOfficePage(nullptr, 1, HomeOfficePage::kOffice, nullptr, 0, OnRoad(45), RoadLink(), -1,
                                       nullptr, 0, 3, b);
         },
         [](Page* p) { static_cast<HomeOfficePage*>(p)->OnSave(); }},
    };
    for (const Case& c : cases) {
        auto* receiver = Shown(new Page(nullptr, true, true));
        FavPagesSink sink;
        // The receiver's own page is already counted, so the loop in the sink stops with it on
        // top. It is hidden next, as a page is when another opens over it.
        sink.popTo = GetPageCount();
        receiver->Hide();
        Shown(new Page(nullptr, true, true));  // a page between, as a source menu
        Page* page = Shown(c.open(sink.Fav()));
        sink.Fav().BindTo(page, kFavSelectedEvent);
        c.report(page);
        Pump();
        EXPECT_EQ(sink.fired, 1) << c.what;
        EXPECT_EQ(GetPageCount(), sink.popTo) << c.what;
        EXPECT_EQ(GetTopPage(), receiver) << c.what;
        // A new page after the chain is left alone by the closed one.
        auto* next = Shown(new Page(nullptr, true, true));
        // This pump gives a late close from the reporting page its chance to run. If that page
        // still closed whatever is on top, the new page would be hit.
        Pump();
        EXPECT_EQ(GetTopPage(), next) << c.what;
        next->Destroy();
        receiver->Destroy();
        Pump();
    }
    // The keyboard case used storage kind 1, so its name went to home and not to the memos. The
    // memos are Beta from the first case and Delta, which was Alpha.
    EXPECT_EQ(Home().name.View(), u"Gamma");
    EXPECT_EQ(Office().valid, 1);
    EXPECT_EQ(MemoNames(), (std::vector<std::u16string>{u"Beta", u"Delta"}));
}

// ---- Page makers ---------------------------------------------------------------------------

TEST_F(FavPagesTest, BrowseMapRequestsOpenThePagesBoundToTheirReceiverWithoutAMapButton) {
    // The pages are not shown here and the test binds nothing itself. That a report reaches the
    // sink shows that the maker has bound the page to the receiver in the request.
    RegisterFavouritePages();
    FavPagesSink sink;
    BrowsePageRequest b;
    b.point = OnRoad(45);
    b.link = RoadLink();
    b.nameId = -1;
    b.resultUser = &sink;

    PageRequest r;
    r.opener = "MapBrowseCtrl";
    r.target = "PositionDetailPage";
    b.kind = BrowsePageKind::kPositionDetail;
    // The flag chooses the result form: true gives selection kind 1 and a record, false gives kind
    // 0 and a list. The callback has to be changed along with it, because it casts the payload to
    // its own type.
    b.flag = true;
    b.resultCallback = &FavPagesSink::OnRecord;
    // The request keeps a copy, so each change to b below has to be followed by storing it in
    // r.data again.
    r.data = b;
    auto* detail = dynamic_cast<PositionDetailPage*>(MakePage(r));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->selectionKind, 1);
    EXPECT_EQ(detail->mapButton, nullptr);
    detail->OnSelect();
    EXPECT_EQ(sink.records.size(), 1u);
    b.flag = false;
    b.resultCallback = &FavPagesSink::OnList;
    r.data = b;
    detail = dynamic_cast<PositionDetailPage*>(MakePage(r));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->selectionKind, 0);
    detail->OnSelect();
    EXPECT_EQ(sink.lists.size(), 1u);

    // The map screen's own browsing stores a new memo (pick kind 0).
    b.resultCallback = &FavPagesSink::OnFav;
    struct PoiCase {
        int32_t pickKind, storageKind;
    };
    // Kind 0 becomes storage kind 3, and the others are passed on as they are.
    for (const PoiCase c : {PoiCase{0, 3}, PoiCase{3, 3}, PoiCase{1, 1}, PoiCase{2, 2}}) {
        b.kind = BrowsePageKind::kPoiPosition;
        b.pickKind = c.pickKind;
        r.target = "PoiPositionPage";
        r.data = b;
        auto* poi = dynamic_cast<PoiPositionPage*>(MakePage(r));
        ASSERT_NE(poi, nullptr) << c.pickKind;
        EXPECT_EQ(poi->storageKind, c.storageKind) << c.pickKind;
        EXPECT_EQ(poi->mapButton, nullptr) << c.pickKind;
        poi->Destroy();
    }

    // The sink has counted the two selections above already, so the store below is measured
    // against this value.
    const int fired = sink.fired;
    b.kind = BrowsePageKind::kHomeOffice;
    // For this page a flag of false means the office, not a result form as on the detail page.
    b.flag = false;
    r.target = "HomeOfficePage";
    r.data = b;
    auto* office = dynamic_cast<HomeOfficePage*>(MakePage(r));
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(office->givenPosition, 1);
    EXPECT_EQ(office->entrySelector, HomeOfficePage::kOffice);
    ASSERT_NE(office->saveButton, nullptr);
    office->OnSave();
    EXPECT_EQ(sink.fired, fired + 1);
    EXPECT_EQ(Office().valid, 1);
    EXPECT_EQ(Office().position.x, OnRoad(45).x);
    Pump();
}

// The two modes differ in the Go button and the coordinates. Both keep choose and delete, unlike a
// position handed over with a receiver, because the main menu gives none and the binding stays
// empty.
TEST_F(FavPagesTest, TheMainMenuOpensTheStoredEntryOrItsEditForm) {
    RegisterFavouritePages();
    FavPlace home = Place(OnRoad(30), u"Mum", {2, 3, 4}, 0x80);
    favourites_->SetHome(home);
    for (const int32_t mode : {0, 1}) {
        PageRequest r;
        r.target = "HomeOfficePage";
        r.args = {mode, 1, home.position.x, home.position.y, -1, 0};
        r.argCount = 6;
        auto* page = dynamic_cast<HomeOfficePage*>(MakePage(r));
        ASSERT_NE(page, nullptr) << mode;
        EXPECT_EQ(page->givenPosition, mode) << mode;
        EXPECT_TRUE(page->binding.empty()) << mode;
        EXPECT_EQ(page->goButton != nullptr, mode == 0) << mode;
        EXPECT_NE(page->chooseButton, nullptr) << mode;
        EXPECT_NE(page->deleteButton, nullptr) << mode;
        // The request has just the position, so the number and side have to come from the stored
        // home in the edit form as well.
        EXPECT_EQ(std::string(page->houseNumber.data(), page->houseNumberLength), "12") << mode;
        EXPECT_EQ(page->roadSide, 2) << mode;
        EXPECT_EQ(page->addressBox->secondText.empty(), mode == 0) << mode;
        // The request names no link. The page has to find it from the coordinates, and OnRoad(30)
        // lies on this link.
        EXPECT_EQ(page->destLink.index(), RoadLink().index()) << mode;
        page->Destroy();
        Pump();
    }
    // Each of the two pages writes one position line when it is opened, and the title in it is the
    // entry's.
    const std::vector<std::string> position = Lines("position title=\"Home\"");
    EXPECT_EQ(position.size(), 2u);
}

TEST_F(FavPagesTest, WithoutAStoreNothingIsStoredOrReported) {
    // The manager itself lives on in the fixture; it is the pages that no longer find it. This has
    // to come before the pages are used.
    pgFavouriteMgr = nullptr;
    FavPagesSink sink;
    auto* poi = Shown(new PoiPositionPage(nullptr, false, 3, OnRoad(45), RoadLink(), -1, u"Beta", 4, nullptr, 0, 3,
                                          sink.Fav()));
    sink.Fav().BindTo(poi, kFavSelectedEvent);
    // Saving without a store is quiet: no message, no event, and the page stays open and shown.
    // Deleting a memo does answer, with the same message 13 as for an index that is gone.
    poi->OnSaveClicked();
    auto* home = Shown(new HomeOfficePage(nullptr, 1, HomeOfficePage::kHome, nullptr, 0, OnRoad(45), RoadLink(), -1,
                                          nullptr, 0, 3, sink.Fav()));
    sink.Fav().BindTo(home, kFavSelectedEvent);
    home->OnSave();
    auto* memo = Shown(new FavouriteEditPage(nullptr, 0, u"Alpha", 5, OnRoad(20), nullptr, 0, 3));
    memo->OnDelete();
    Pump();
    EXPECT_EQ(TopMessage(), 13);
    CloseTopBox(true);
    EXPECT_EQ(sink.fired, 0);
    EXPECT_TRUE(OnStack(poi));
    // This page was shown first and lies under the two others. The box belonged to the memo page,
    // so closing it must bring that page back and leave the two below as they were.
    EXPECT_TRUE(poi->IsShown());
    EXPECT_TRUE(OnStack(home));
    EXPECT_TRUE(memo->IsShown());
}

}  // namespace favpages
}  // namespace
}  // namespace nav::test
