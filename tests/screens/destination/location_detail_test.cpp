// The position page over a small grid card with a scripted route worker:
// the layout at the three screen sizes, the address and coordinates it
// shows and reports, the record it hands on, the cuts that keep whole
// characters, and Go and the map button: the messages when the vehicle or
// the point has no road, the candidates of the request, the questions of a
// failed attempt, the hand-over to the destination confirmation, and the
// route options' answer (options, via, start candidates) reaching Go.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/app_messages.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/routing/route_request.h"
#include "nav/screens/destination/dest_confirm_page.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/screens/route/route_options_request.h"
#include "nav/screens/route/route_services.h"
#include "nav/screens/route/route_start_flow.h"
#include "nav/shell/platform_profile.h"
#include "nav/test/route_card.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/info_labels.h"
#include "nav/ui/list_page.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "page_test_fakes.h"
#include "route_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace positionpage {

// Sets up a 3 x 3 grid card, the route services and the page hooks around the position page. The
// engine, worker and map factory are fakes whose records the tests read back. Several hooks are
// global and point into this object, so what SetUpServices() installs TearDown() must take out
// again.
class LocationDetailTest : public ToolkitFixture {
protected:
    // Kept apart from SetUpServices() so that the layout fixture can choose another screen size
    // and share the rest.
    void SetUp() override {
        SetUpScreen(800, 480);
        SetUpServices();
    }

    void SetUpServices() {
        // A failed ASSERT in here leaves this function and nothing more; the test is marked as
        // failed.
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        cardbuilder::StringArcLanguage en = TestLanguage("m");
        en.resident[0][44] = "Go";
        en.resident[0][45] = "Map";
        en.resident[0][46] = "Options";
        en.resident[0][60] = "Go (truck)";
        // Entries are found by position, so the empty strings hold the places between those the
        // tests look for: 0 is the unnamed road, 2 the page's own heading and 7 the text for a
        // point without a road.
        en.resident[2] = {"unnamed road", "", "Position", "Details", "", "", "", "Unknown address"};
        en.resident[4] = {"N", "", "E", "", "S", "", "W"};
        InstallStringArc(root_, en);

        // Tests change the map origin and the feature bytes, which are global; the old values are
        // kept here and put back in TearDown().
        savedOrigin_ = gMapOrigin;
        savedFeatures_ = gAppRecord.features;

        // Links: 0 two-way, 1 one-way forward, 2 one-way backward, 3 in
        // bit set A; the vehicle stands on link 4.
        grid_ = MakeGrid(3, 3);
        // The link changes have to come before the card is opened from the grid, as the page, the
        // view and the route code read the card and not the grid.
        grid_.g.links[static_cast<size_t>(OneWayForward())].permissions = kDirStartToEnd;
        grid_.g.links[static_cast<size_t>(OneWayBackward())].permissions = kDirEndToStart;
        grid_.g.links[static_cast<size_t>(BitSetALink())].geomBitA = 1;
        card_ = std::make_unique<RouteCard>();
        ASSERT_TRUE(card_->Open(grid_.g));
        ASSERT_EQ(view_.Open(&card_->db()), 0);
        // The vehicle is placed at 40 percent of its link. The requests nevertheless carry 50 for
        // the origin, so a test can tell that the middle is used and not the place of the vehicle.
        vehicle_ = GetLinkDisplayPoint(view_, Ref(VehicleLink()), 40);

        // The services are plain pointers to members of the fixture, which is why TearDown()
        // replaces them with an empty set before those members go.
        RoutePageServices s;
        s.engine = &engine_;
        s.settings = &settings_;
        s.state = &state_;
        s.db = &card_->db();
        s.worker = &worker_;
        SetRoutePageServices(s);
        ResetPageMakers();
        SetMapControlFactory(&factory_);
        RegisterRoutePayloads(*mgr_);
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
        SetVehiclePositionSource([this](VehiclePosition* out) {
            // Returning false stands for a vehicle without a position; the output is then left
            // untouched.
            if (!vehicleKnown_) return false;
            out->matchType = 0;
            out->point = vehicle_;
            return true;
        });
        // The confirmation as its maker is handed it.
        SetPageMakerFor("DestConfirmPage", [this](const PageRequest& request) -> Page* {
            // The pointer form of any_cast gives null for a wrong type instead of throwing, so a
            // request with other data gets no page and leaves no entry in confirmArgs_.
            const auto* args = std::any_cast<DestConfirmArgs>(&request.data);
            if (args == nullptr) return nullptr;
            confirmArgs_.push_back(*args);
            return new Page(nullptr, true, true);
        });
    }

    void TearDown() override {
        // The base comes first: it runs while the services, the hooks and the card are still in
        // place for any page that is left. After that the hooks that captured this fixture are
        // cleared.
        ToolkitFixture::TearDown();
        SetVehiclePositionSource({});
        SetPageReportSink({});
        SetMapControlFactory(nullptr);
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        // The view was opened on the card's database, so it is closed before the card is
        // destroyed.
        view_.Close();
        card_.reset();
        gMapOrigin = savedOrigin_;
        gAppRecord.features = savedFeatures_;
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    int TwoWay() const { return grid_.East(0, 1); }
    int OneWayForward() const { return grid_.East(1, 1); }
    int OneWayBackward() const { return grid_.North(1, 0); }
    int BitSetALink() const { return grid_.North(2, 1); }
    int VehicleLink() const { return grid_.East(0, 0); }
    // Turns a grid link number into the reference the card uses. The tests compare its index() and
    // add the direction bits themselves.
    LinkRef Ref(int link) const { return grid_.g.Ref(link, 0); }

    // A page as the map screen opens it: point, snapped link, shown.
    PositionPage* Open(MapPoint point, bool mapButton = true, uint8_t mode = 0) {
        // The house number is passed with its length of 3, and the 2 after it is the road side,
        // which comes back later in the engine's installedSide and the confirmation's roadSide.
        auto* page = new PositionPage(nullptr, mapButton, point, "12a", 3, 2, 0, 0, 0, mode);
        page->Show();
        return page;
    }
    PositionPage* OpenOnLink(int link, int percent) {
        // The point is taken from the link itself, so that the page's point and the link it is
        // told to look up agree. The -1 is the name id, which the report repeats as name_id=-1.
        const MapPoint point = GetLinkDisplayPoint(view_, Ref(link), percent);
        PositionPage* page = Open(point);
        page->LookUpAddress(Ref(link), -1, nullptr, 0);
        return page;
    }

    void CloseTopBox(bool yes) {
        // A top page that is no message box gives null here and fails the test, instead of calling
        // Close() on the wrong kind of page.
        auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
        ASSERT_NE(box, nullptr);
        box->Close(yes ? 0 : 1);  // the first button says yes
        Pump();
    }
    // Answers the page's calculation in hand.
    void Answer(LocationDetailPage* page, int32_t status, uint8_t featureFlag) {
        // The answer is addressed to the window of the page, as a worker's would be, and takes
        // effect when Pump() delivers it. Status 0 is a found route and -1 a failed one;
        // featureFlag 1 says that the route uses flagged roads.
        PostRouteAnswer(worker_, page->windowId(), status, featureFlag, true);
        Pump();
    }

    std::vector<std::string> Lines(std::string_view prefix) const { return LinesStartingWith(lines_, prefix); }

    TempDir root_;
    Grid grid_;
    std::unique_ptr<RouteCard> card_;
    RoadView view_;
    MapPoint vehicle_;
    // Cleared by a test before Go to leave the route without a start.
    bool vehicleKnown_ = true;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    SharedState state_;
    TakingEngine engine_;
    KeepingWorker worker_;
    NoteFactory factory_;
    std::vector<std::string> lines_;
    // One entry for each time the confirmation page is asked for, so its size also tells how often
    // the hand-over took place.
    std::vector<DestConfirmArgs> confirmArgs_;
    MapOrigin savedOrigin_;
    FeatureBytes savedFeatures_;
};

// ---- Layout at the three screen sizes ----------------------------------------------------

struct LayoutCase {
    int32_t w, h;
    // goGap is the distance from the bottom of the address box to the top of Go; the other values
    // are positions and sizes in pixels.
    int32_t titleX, titleH, boxY, boxH, goW, goH, goGap;
};

// Runs the same layout test once for each screen. Its SetUp() does not call the one of its base,
// which would fix the screen at 800 x 480.
class PositionLayoutTest : public LocationDetailTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
    void SetUp() override {
        SetUpScreen(GetParam().w, GetParam().h);
        SetUpServices();
    }
};

TEST_P(PositionLayoutTest, BoxGoAndBottomRowFollowTheScreen) {
    const LayoutCase c = GetParam();
    // Point zero and no link are enough here, as the layout does not wait for an address.
    PositionPage* page = Open(MapPoint{0, 0});
    EXPECT_EQ(page->titleLabel->x(), c.titleX);
    EXPECT_EQ(page->titleLabel->height(), c.titleH);
    EXPECT_EQ(page->titleLabel->width(), c.w - 2 * c.titleX);
    EXPECT_EQ(page->addressBox->x(), 20);
    EXPECT_EQ(page->addressBox->y(), c.boxY);
    EXPECT_EQ(page->addressBox->width(), c.w - 40);
    EXPECT_EQ(page->addressBox->height(), c.boxH);
    ASSERT_NE(page->goButton, nullptr);
    EXPECT_EQ(page->goButton->width(), c.goW);
    EXPECT_EQ(page->goButton->height(), c.goH);
    EXPECT_EQ(page->goButton->x(), (c.w - c.goW) / 2);
    // At 800 x 480 this is 62 + 200 + 30 = 292, with Go centred at (800 - 370) / 2 = 215.
    EXPECT_EQ(page->goButton->y(), c.boxY + c.boxH + c.goGap);
    EXPECT_EQ(Utf16ToUtf8String(page->goButton->text()), "Go");

    // Options and the map button share the row left of the close button
    // (30 wide in the fixture's set).
    const int32_t each = (c.w - 30 - 3) / 2;
    ASSERT_NE(page->button45, nullptr);
    // One pixel stands before, between and after the two buttons, the 3 in the sum above. At 800
    // wide each is 767 / 2 = 383 pixels, rounded down, so the map button begins at 385.
    EXPECT_EQ(page->button45->x(), 1 + each + 1);
    EXPECT_EQ(page->button45->width(), each);
    EXPECT_EQ(page->button45->y(), c.h - gUiRowHeight(c.h));
    EXPECT_EQ(page->button51, nullptr);
    EXPECT_EQ(page->button49, nullptr);
}

// The two smaller screens share the heading and the size of Go; they differ in the height of the
// address box and in the gap, which shrinks from 15 to 4 on the lowest screen.
INSTANTIATE_TEST_SUITE_P(Screens, PositionLayoutTest,
                         ::testing::Values(LayoutCase{800, 480, 6, 50, 62, 200, 370, 57, 30},
                                           LayoutCase{480, 272, 5, 33, 45, 110, 160, 34, 15},
                                           LayoutCase{320, 240, 5, 33, 45, 100, 160, 34, 4}));

TEST_F(LocationDetailTest, SelectionModeHasNoGoAndFiresThePoint) {
    PositionPage* page = Open(MapPoint{1234, -5678}, true, PositionPage::kSelectionMode);
    EXPECT_EQ(page->goButton, nullptr);
    ASSERT_NE(page->button45, nullptr);
    PositionPoint got{0, 0};
    int fired = 0;
    // The handler is a lambda without captures, so the places it writes to travel through the user
    // pointer. The sink lives in the test body and outlasts the Confirm() call that uses it.
    struct Sink {
        PositionPoint* got;
        int* fired;
    } sink{&got, &fired};
    page->AddEventHandler(
        kPosSelectedEvent, &sink,
        [](void* user, const char*, void* payload, intptr_t) {
            auto* s = static_cast<Sink*>(user);
            *s->got = *static_cast<PositionPoint*>(payload);
            ++*s->fired;
        },
        0);
    page->Confirm();
    // Checked without a Pump(), so the event must be fired inside Confirm() itself. In this mode
    // the same call does not open the map.
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(got.x, 1234);
    EXPECT_EQ(got.y, -5678);
    EXPECT_EQ(factory_.opened, 0);
}

// ---- Address, coordinates, record and report ---------------------------------------------

TEST_F(LocationDetailTest, ANegativeLongitudePutsTheWestTextFirst) {
    // With the origin at zero the point's own numbers decide the text: 100000 units make a degree,
    // so -150000 is 1 degree 30 minutes west and 250000 is 2 degrees 30 minutes north.
    SetMapOrigin(0, 0);
    auto* page = new PositionPage(nullptr, false, MapPoint{-150000, 250000}, nullptr, 0, 3, 0, 0, 0, 0);
    page->ShowAddress(nullptr, 0, true);
    const std::string line = Utf16ToUtf8String(page->addressBox->secondText);
    const size_t slash = line.find(" / ");
    ASSERT_NE(slash, std::string::npos) << line;
    const std::string first = line.substr(0, slash), second = line.substr(slash + 3);
    // The literal is split after the degree sign because a hex escape takes every hex digit that
    // follows, and the 3 and 0 of the minutes would be read as part of it.
    EXPECT_EQ(first, "  1\xC2\xB0" "30' 0.0\" W") << line;
    EXPECT_EQ(second, "  2\xC2\xB0" "30' 0.0\" N") << line;
    // No road near: the unknown-address text.
    EXPECT_EQ(Utf16ToUtf8String(page->addressBox->text()), "Unknown address");
    ASSERT_FALSE(Lines("position ").empty());
    // Quotes inside a value are escaped.
    std::string quoted;
    // The sign for seconds is itself a quote, so each coordinate line holds two that the report
    // has to escape before it puts its own quotes around the value.
    for (char ch : line) quoted += ch == '"' ? std::string("\\\"") : std::string(1, ch);
    EXPECT_EQ(Lines("position ").back(),
              "position title=\"Position\" address=\"Unknown address\" coords=\"" + quoted + "\" link=- name_id=-1");
}

TEST_F(LocationDetailTest, TheReportNamesTheLookedUpLink) {
    PositionPage* page = OpenOnLink(TwoWay(), 30);
    const LinkRef link = Ref(TwoWay());
    char expected[64];
    // The report gives the link as column, row and the word in four hex digits. The expected text
    // is built from the same reference, so it does not depend on how the card numbers its links.
    std::snprintf(expected, sizeof expected, " link=%d,%d,0x%04X name_id=-1", link.column, link.row, link.word);
    ASSERT_FALSE(Lines("position ").empty());
    const std::string last = Lines("position ").back();
    EXPECT_NE(last.find("title=\"Position\" address=\"unnamed road\" coords=\""), std::string::npos) << last;
    EXPECT_NE(last.find(expected), std::string::npos) << last;
    // Looking up a link counts as resolving the destination, without Go having been pressed.
    EXPECT_EQ(page->destResolved, 1);
}

TEST_F(LocationDetailTest, AnUnnamedPositionIsHeadedByItsOwnTextNotByAName) {
    // Both modes must behave alike: the heading shows the default text, but titleSet stays 0
    // because nobody gave the page a title.
    for (uint8_t mode : {uint8_t{0}, PositionPage::kSelectionMode}) {
        SCOPED_TRACE(static_cast<int>(mode));
        PositionPage* page = Open(MapPoint{0, 0}, true, mode);
        EXPECT_EQ(Utf16ToUtf8String(page->titleLabel->text()), "Position");
        EXPECT_EQ(page->titleSet, 0);
        page->Destroy();
        Pump();
    }
    // The heading does not pass for the place's name.
    PositionPage* page = OpenOnLink(TwoWay(), 30);
    const PositionRecord record = page->MakePositionRecord();
    EXPECT_FALSE(record.name.Flag());
    // If the default heading got into the record, the place would later be listed under the word
    // "Position" as though that were its name.
    EXPECT_NE(record.name.View(), u"Position");
}

TEST_F(LocationDetailTest, ATitleSetsBitSevenOfTheRecordName) {
    PositionPage* page = OpenOnLink(TwoWay(), 30);
    PositionRecord plain = page->MakePositionRecord();
    EXPECT_FALSE(plain.name.Flag());
    EXPECT_EQ(plain.nameId, -1);
    EXPECT_TRUE(LinkRefEqual(plain.link, Ref(TwoWay())));
    // The text is built with its length, so the comparison does not rely on an ending zero in the
    // array.
    EXPECT_EQ(std::string(plain.houseNumber.data(), plain.houseNumberLength), "12a");

    page->SetTitleText(u"Harbour", 0);  // an empty title changes nothing
    EXPECT_FALSE(page->MakePositionRecord().name.Flag());
    // The length decides, not the text: the same word with length 0 was ignored just above, and
    // now sets both the name and its flag.
    page->SetTitleText(u"Harbour", 7);
    const PositionRecord titled = page->MakePositionRecord();
    EXPECT_TRUE(titled.name.Flag());
    EXPECT_EQ(titled.name.View(), u"Harbour");
    EXPECT_EQ(titled.x, page->point.x);
    EXPECT_EQ(titled.y, page->point.y);
}

// ---- Cuts on character boundaries ---------------------------------------------------------

TEST(LocationTextCutTest, CutsKeepWholeCharacters) {
    const std::u16string pair = u"\U0001F600";  // two units
    struct Case16 {
        std::u16string text;
        size_t max;
        size_t kept;
    };
    // The limit counts UTF-16 units. A cut that would fall inside a surrogate pair moves back by
    // one unit, so a pair against a limit of 1 leaves nothing.
    const Case16 cases16[] = {
        {u"abc", 3, 3},
        {u"abcd", 3, 3},
        {u"ab" + pair, 3, 2},    // the pair would be split: it goes whole
        {u"ab" + pair, 4, 4},
        {u"a" + pair + u"b", 3, 3},
        {u"", 0, 0},
        {pair, 1, 0},
    };
    for (const Case16& c : cases16) EXPECT_EQ(CutUtf16(c.text, c.max).size(), c.kept) << c.max;

    struct Case8 {
        std::string text;
        size_t max;
        size_t kept;
    };
    // The limit counts bytes here, and the cut moves back to the start of the character it would
    // split, by one to three bytes in these cases. A character that ends exactly on the limit
    // stays whole.
    const Case8 cases8[] = {
        {"12a", 20, 3},
        {"1234567890123456789\xC3\xA9", 20, 19},      // two-byte character at 19-20
        {"123456789012345678\xE2\x82\xAC", 20, 18},   // three bytes at 18-20
        {"12345678901234567\xF0\x9F\x98\x80", 20, 17},  // four bytes at 17-20
        {"1234567890123456\xF0\x9F\x98\x80", 20, 20},   // ends exactly at 20
    };
    for (const Case8& c : cases8) EXPECT_EQ(CutUtf8(c.text, c.max).size(), c.kept) << c.text;
}

TEST_F(LocationDetailTest, HouseNumberNameAndAddressAreCutOnCharacters) {
    // 19 bytes and a two-byte character: the character does not fit.
    const std::string house = "1234567890123456789\xC3\xA9";
    // The length handed over is 21 bytes. The page makes the cut while it is being built, as
    // houseNumberLength is read straight afterwards.
    auto* page = new PositionPage(nullptr, false, MapPoint{0, 0}, house.data(), static_cast<int32_t>(house.size()),
                                  3, 0, 0, 0, 0);
    EXPECT_EQ(page->houseNumberLength, 19);

    // A title of 29 units and a pair: the name keeps 29.
    const std::u16string title = std::u16string(29, u'x') + u"\U0001F600";
    page->SetTitleText(title.data(), static_cast<int32_t>(title.size()));
    const PositionRecord record = page->MakePositionRecord();
    EXPECT_EQ(record.name.Length(), 29u);
    // Cutting the name does not take away its mark as a given title.
    EXPECT_TRUE(record.name.Flag());

    // The composed address: parts joined, then cut at 128 units without
    // half a pair.
    page->addressComposed = 1;
    page->ComposeAddress({u"Name", u"", u"Street 5", u"Town", u"", u"Note"});
    // Empty parts leave no separator behind. Street and town share a line with a comma, while the
    // name before them and the note after them each get a line of their own.
    EXPECT_EQ(page->addressBox->text(), u"Name\rStreet 5, Town\rNote");
    page->ComposeAddress({u"", u"", u"", u"Town", u"Country", u""});
    EXPECT_EQ(page->addressBox->text(), u"Town\rCountry");
    const std::u16string longPart = std::u16string(127, u'y') + u"\U0001F600";
    // The part has 127 + 2 = 129 units. A plain cut at 128 would keep the first half of the pair,
    // so 127 remain.
    page->ComposeAddress({longPart, u"", u"", u"", u"", u""});
    EXPECT_EQ(page->addressBox->text(), std::u16string(127, u'y'));

    // Without the composed flag the call leaves the box alone.
    page->addressComposed = 0;
    page->ComposeAddress({u"Other", u"", u"", u"", u"", u""});
    EXPECT_EQ(page->addressBox->text(), std::u16string(127, u'y'));
}

// ---- Go and the map button ----------------------------------------------------------------

TEST_F(LocationDetailTest, NoRoadAroundThePointGivesMessageFourForGoAndTheMap) {
    // Far beyond the card's tile and its eight neighbours.
    const MapPoint nowhere{vehicle_.x + 5000000, vehicle_.y + 5000000};
    PositionPage* page = Open(nowhere);
    // Go has to resolve the destination first. When that fails the page hides behind the message,
    // comes back when the box is closed, and no request reaches the worker.
    page->OnGoClicked();
    Pump();
    EXPECT_EQ(TopMessage(), 4);
    EXPECT_FALSE(page->IsShown());
    EXPECT_EQ(page->destResolved, 0);
    CloseTopBox(true);
    EXPECT_TRUE(page->IsShown());
    EXPECT_TRUE(worker_.requests.empty());

    // The map button follows the same way as Go: message, hidden page, page shown again, and no
    // map opened.
    page->Confirm();
    Pump();
    EXPECT_EQ(TopMessage(), 4);
    CloseTopBox(true);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(factory_.opened, 0);
    EXPECT_EQ(page->destResolved, 0);
}

TEST_F(LocationDetailTest, NoVehiclePositionGivesMessageFive) {
    // The destination lies on a known link, so what fails is the start; that is why the message is
    // 5 and not 4.
    vehicleKnown_ = false;
    PositionPage* page = OpenOnLink(TwoWay(), 30);
    page->OnGoClicked();
    Pump();
    EXPECT_EQ(TopMessage(), 5);
    EXPECT_EQ(page->startResolved, 0);
    CloseTopBox(true);
    EXPECT_TRUE(page->IsShown());
    EXPECT_TRUE(worker_.requests.empty());
}

TEST_F(LocationDetailTest, PointZeroWithALinkCentresTheMapOnTheLinkMiddle) {
    PositionPage* page = Open(MapPoint{0, 0});
    // The point stays at zero and the link alone gives the place, so the map must be centred on
    // the link's middle and not on zero.
    page->LookUpAddress(Ref(OneWayForward()), -1, nullptr, 0);
    page->Confirm();
    Pump();
    ASSERT_EQ(factory_.opened, 1);
    const MapPoint middle = GetLinkMidpoint(view_, Ref(OneWayForward()));
    EXPECT_EQ(factory_.lastArgs.centre.x, middle.x);
    EXPECT_EQ(factory_.lastArgs.centre.y, middle.y);
    EXPECT_EQ(factory_.lastArgs.mode, 4);
    EXPECT_EQ(factory_.lastArgs.scale, 10000u);
    EXPECT_FALSE(page->IsShown());
    // Closing the map is what brings the page back; until then it stays hidden.
    factory_.last->Destroy();
    Pump();
    EXPECT_TRUE(page->IsShown());
}

struct CandidateCase {
    const char* what;
    int link;
    // The expected candidates in their order, one for each direction the link may be driven in;
    // start to end comes first on a two-way link.
    std::vector<uint16_t> directions;
    bool middle;  // 50 instead of the point's percentage
};

TEST_F(LocationDetailTest, DestinationCandidatesFollowTheLinkDirectionsAndBitSetA) {
    const CandidateCase cases[] = {
        {"two-way", TwoWay(), {kDirStartToEnd, kDirEndToStart}, false},
        {"one-way forward", OneWayForward(), {kDirStartToEnd}, false},
        {"one-way backward", OneWayBackward(), {kDirEndToStart}, false},
        {"bit set A", BitSetALink(), {kDirStartToEnd, kDirEndToStart}, true},
    };
    for (const CandidateCase& c : cases) {
        const int link = c.link;
        PositionPage* page = OpenOnLink(link, 30);
        page->OnGoClicked();
        Pump();  // the progress page hands the request on when it paints
        ASSERT_FALSE(worker_.requests.empty()) << c.what;
        // The worker keeps the requests of all passes, so the newest one belongs to the case in
        // hand.
        const RouteRequest* rq = worker_.requests.back();
        EXPECT_EQ(worker_.resultWindow, page->windowId()) << c.what;
        ASSERT_EQ(rq->waypointCount(), 2) << c.what;

        // The vehicle's two-way link: both directions once, in the middle.
        const Waypoint& origin = rq->waypoints[0];
        ASSERT_EQ(origin.candidates.size(), 2u) << c.what;
        // A candidate's word is the link's index joined with one direction bit, so a two-way link
        // appears twice with the same index.
        EXPECT_EQ(origin.candidates[0].word, Ref(VehicleLink()).index() | kDirStartToEnd) << c.what;
        EXPECT_EQ(origin.candidates[1].word, Ref(VehicleLink()).index() | kDirEndToStart) << c.what;
        EXPECT_EQ(origin.values[0], 50) << c.what;

        const Waypoint& dest = rq->waypoints[1];
        ASSERT_EQ(dest.candidates.size(), c.directions.size()) << c.what;
        // The percentage is worked out again from the page's point rather than taken as the 30
        // given above, so both sides of the comparison go through the same conversion.
        const int percent = c.middle ? 50 : LinkPercentOfPoint(view_, Ref(link), page->point);
        if (!c.middle) {
            // Makes sure that the case can tell the two rules apart: if the point happened to lie
            // at 50, a wrongly used middle would pass unnoticed.
            EXPECT_NE(percent, 50) << c.what;
        }
        for (size_t i = 0; i < c.directions.size(); ++i) {
            EXPECT_EQ(dest.candidates[i].word, Ref(link).index() | c.directions[i]) << c.what << " " << i;
            EXPECT_EQ(dest.values[i], percent) << c.what << " " << i;
        }
        // No vehicle mode: the empty profile.
        EXPECT_EQ(rq->vehicleProfile.classCode, kNoVehicleClass) << c.what;
        page->Destroy();
        Pump();
    }
}

TEST_F(LocationDetailTest, AFailedAttemptClearsTheAvoidancesButNotTheFeatureQuestion) {
    PositionPage* page = OpenOnLink(TwoWay(), 30);
    page->SetTitleText(u"Harbour", 7);
    page->OnGoClicked();
    Pump();
    ASSERT_EQ(worker_.requests.size(), 1u);
    // The field is 0 in the first request and 1 in the one made after the question is answered
    // with yes, so it shows whether the avoidance is in force.
    EXPECT_EQ(worker_.requests[0]->junctionKind1Allowed, 0);

    // The route uses flagged roads: question 55, yes -> calculated again
    // avoiding them, which fails with the avoidance in force (message 46).
    Answer(page, 0, 1);
    EXPECT_EQ(TopMessage(), 55);
    CloseTopBox(true);
    ASSERT_EQ(worker_.requests.size(), 2u);
    EXPECT_EQ(worker_.requests[1]->junctionKind1Allowed, 1);
    Answer(page, -1, 0);
    EXPECT_EQ(TopMessage(), 46);
    CloseTopBox(true);
    EXPECT_TRUE(page->IsShown());
    // The avoidances belong to one attempt and are cleared when it fails. avoidAsked outlives it,
    // which is what keeps question 55 from being put a second time.
    const RouteQuestionState& q = page->flow()->state();
    EXPECT_EQ(q.avoidFlag, 0);
    EXPECT_EQ(q.avoidMask, 0);
    EXPECT_EQ(q.timeRestricted, 0);
    EXPECT_EQ(q.restrictionAsked, 0);
    EXPECT_EQ(q.avoidAsked, 1);

    // The next Go starts clean and is not asked again: the route goes to
    // the engine and the confirmation gets the page's destination.
    page->OnGoClicked();
    Pump();
    ASSERT_EQ(worker_.requests.size(), 3u);
    EXPECT_EQ(worker_.requests[2]->junctionKind1Allowed, 0);
    EXPECT_EQ(worker_.requests[2]->refusedFerryBits, 0);
    // The same answer that brought up question 55 before now goes straight through, since the
    // question counts as asked.
    Answer(page, 0, 1);
    EXPECT_EQ(engine_.installs, 1);
    // The route is installed but not started; the confirmation page gets control first.
    EXPECT_FALSE(engine_.startedOnInstall);
    EXPECT_EQ(engine_.installedSide, 2);
    ASSERT_EQ(confirmArgs_.size(), 1u);
    const DestConfirmArgs& args = confirmArgs_[0];
    EXPECT_EQ(args.destFlag, 1);
    EXPECT_EQ(args.remember, 1);
    EXPECT_EQ(args.houseNumber, "12a");
    EXPECT_EQ(args.roadSide, 2);
    EXPECT_EQ(args.destPosition.x, page->point.x);
    EXPECT_EQ(args.destName, u"Harbour");  // a title names the destination (destFlag 1)
    EXPECT_EQ(args.startName, u"unnamed road");

    // The confirmation's close shows the page again.
    GetTopPage()->Destroy();
    Pump();
    EXPECT_TRUE(page->IsShown());
}

TEST_F(LocationDetailTest, TruckModeWithoutItsPagesShowsThePageAgain) {
    // Both the feature byte and the switch in the shared state are set; the page then takes its Go
    // text from entry 60 instead of 44.
    gAppRecord.features.truck = 1;
    state_.vehicleProfileSwitch = 1;
    PositionPage* page = OpenOnLink(TwoWay(), 30);
    EXPECT_EQ(Utf16ToUtf8String(page->goButton->text()), "Go (truck)");
    page->OnGoClicked();
    Pump();
    // The fixture registers no maker for the vehicle page, so the request for it ends in this
    // report line. The page must then show itself again, or the user would be left without a page.
    EXPECT_EQ(Lines("missing page=VehicleDimsPage from=PositionPage").size(), 1u);
    EXPECT_TRUE(page->IsShown());
    EXPECT_TRUE(worker_.requests.empty());

    // Without the route options page the page shows again.
    page->OnOptionsClicked();
    Pump();
    EXPECT_EQ(Lines("missing page=RouteOptionsPage from=PositionPage").size(), 1u);
    EXPECT_TRUE(page->IsShown());
}

// A start chosen on the route options page, and what Go then asks for.
struct OptionsStartCase {
    const char* what;
    LinkRef start;
    std::vector<uint16_t> directions;  // empty: the start is not usable, Go starts at the vehicle
};

TEST_F(LocationDetailTest, ConfirmedRouteOptionsReachGoAndACancelKeepsThem) {
    // The options page as the opener sees it: the test confirms by filling
    // the request's shared result before the page goes.
    std::vector<RouteOptionsRequest> seen;
    // The request is copied, but its result is held through a shared pointer, so filling in the
    // copy's result reaches the page that asked.
    SetPageMakerFor("RouteOptionsPage", [&seen](const PageRequest& r) -> Page* {
        const auto* data = std::any_cast<RouteOptionsRequest>(&r.data);
        if (data == nullptr) return nullptr;
        seen.push_back(*data);
        return new Page(nullptr, true, true);
    });
    const LinkRef via = Ref(grid_.North(0, 1));
    // The first three starts lie on the card and follow the directions of their links. The last
    // names a tile the map does not have, which must make Go fall back on the vehicle.
    const OptionsStartCase cases[] = {
        {"two-way", Ref(TwoWay()), {kDirStartToEnd, kDirEndToStart}},
        {"one-way forward", Ref(OneWayForward()), {kDirStartToEnd}},
        {"one-way backward", Ref(OneWayBackward()), {kDirEndToStart}},
        {"tile not on the map", LinkRef{300, 300, 1}, {}},
    };
    for (const OptionsStartCase& c : cases) {
        // The report lines are counted below, so those of the previous case have to go first.
        lines_.clear();
        seen.clear();
        PositionPage* page = OpenOnLink(BitSetALink(), 30);
        page->OnOptionsClicked();
        Pump();
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_FALSE(page->IsShown()) << c.what;
        EXPECT_EQ(seen[0].routeMenu, 0) << c.what;
        EXPECT_EQ(seen[0].startFlag, 0) << c.what;  // not resolved before the first Go
        EXPECT_EQ(seen[0].areaTable, nullptr) << c.what;
        RouteOptionsResult& answer = *seen[0].result;
        answer.status = 0;
        answer.optionA = 1;
        answer.optionB = 1;
        answer.optionC = 1;
        answer.optionD = 1;
        answer.viaFlag = 1;
        answer.viaLinks = {via};
        answer.startFlag = 1;
        answer.start = c.start;
        // The page reads the answer when the options page goes, so the result must be filled in
        // before this call.
        GetTopPage()->Destroy();
        Pump();
        EXPECT_TRUE(page->IsShown()) << c.what;
        EXPECT_EQ(page->startResolved, c.directions.empty() ? 0 : 1) << c.what;
        // The prefix stops after "start=", because the start differs from case to case while
        // everything before it is the same.
        EXPECT_EQ(Lines("options result=0 a=1 b=1 c=1 d=1 via=1 start=").size(), 1u) << c.what;

        // A cancel afterwards changes nothing.
        page->OnOptionsClicked();
        Pump();
        ASSERT_EQ(seen.size(), 2u) << c.what;
        // The second opening gets what the first one confirmed: the options are handed back to the
        // options page and do not start again from their defaults.
        EXPECT_EQ(seen[1].optionA, 1) << c.what;
        EXPECT_EQ(seen[1].startFlag, page->startResolved) << c.what;
        GetTopPage()->Destroy();
        Pump();
        // This time nobody filled in the result, so it is reported as -1 and the page keeps its
        // options and its via link.
        EXPECT_EQ(Lines("options result=-1 ").size(), 1u) << c.what;
        EXPECT_EQ(page->routeOptions[0], 1) << c.what;
        EXPECT_EQ(page->viaLinks.size(), 1u) << c.what;

        page->OnGoClicked();
        Pump();
        ASSERT_FALSE(worker_.requests.empty()) << c.what;
        const RouteRequest* rq = worker_.requests.back();
        EXPECT_EQ(rq->routeType, 1) << c.what;
        EXPECT_EQ(rq->flaggedLinkPenalty, 1) << c.what;
        EXPECT_EQ(rq->classBit0Penalty, 1) << c.what;
        // Start, via and destination. The via sits between the other two, which moves the
        // destination from index 1 to index 2.
        ASSERT_EQ(rq->waypointCount(), 3) << c.what;
        const Waypoint& origin = rq->waypoints[0];
        if (c.directions.empty()) {
            // The vehicle's two-way link instead.
            ASSERT_EQ(origin.candidates.size(), 2u) << c.what;
            EXPECT_EQ(origin.candidates[0].index(), Ref(VehicleLink()).index()) << c.what;
        } else {
            ASSERT_EQ(origin.candidates.size(), c.directions.size()) << c.what;
            for (size_t i = 0; i < c.directions.size(); ++i) {
                EXPECT_EQ(origin.candidates[i].word, c.start.index() | c.directions[i]) << c.what << " " << i;
                // A start chosen as a link has no point of its own, so its middle is used.
                EXPECT_EQ(origin.values[i], 50) << c.what << " " << i;
            }
        }
        ASSERT_FALSE(rq->waypoints[1].candidates.empty()) << c.what;
        // The index alone is compared, as the direction bits differ between the candidates of one
        // link.
        for (const LinkRef& v : rq->waypoints[1].candidates) EXPECT_EQ(v.index(), via.index()) << c.what;
        page->Destroy();
        Pump();
    }
}

// The vehicle-profile pages of truck mode, each closed with or without its
// close button: what opens next, and whether the calculation starts.
struct ProfileCase {
    const char* what;
    bool haveProfile;
    bool pinLock;
    std::vector<bool> closedByButton;  // per page opened, in order
    // The pages expected in order. The closing loop runs once for each entry of closedByButton, so
    // the two lists must have the same length.
    std::vector<std::string> opened;
    bool calculates;
};

TEST_F(LocationDetailTest, VehicleProfilePagesDecideWhetherTheRouteStarts) {
    gAppRecord.features.truck = 1;
    gAppRecord.features.editionQumar = 1;  // the avoidance is not forced
    state_.vehicleProfileSwitch = 1;
    // With a profile the summary comes at once, even when the lock is on. Without one the lock
    // asks for the pin first and the dimensions follow. The fourth case confirms all three pages
    // but no profile is ever stored, so nothing is calculated.
    const ProfileCase cases[] = {
        {"summary confirmed", true, false, {false}, {"VehicleSummaryPage"}, true},
        {"summary closed", true, true, {true}, {"VehicleSummaryPage"}, false},
        {"pin closed", false, true, {true}, {"PinKeypadPage"}, false},
        {"pin, dims, summary without a profile", false, true, {false, false, false},
         {"PinKeypadPage", "VehicleDimsPage", "VehicleSummaryPage"}, false},
        {"dims closed", false, false, {true}, {"VehicleDimsPage"}, false},
    };
    std::vector<std::string> opened;
    std::vector<PageRequest> requests;
    // The three pages share one recorder, which keeps the order in which they were asked for
    // across the different names.
    for (const char* target : {"VehicleSummaryPage", "VehicleDimsPage", "PinKeypadPage"}) {
        SetPageMakerFor(target, [&opened, &requests](const PageRequest& request) -> Page* {
            opened.push_back(request.target);
            requests.push_back(request);
            return new Page(nullptr, true, true);
        });
    }
    for (const ProfileCase& c : cases) {
        // Each case has settings of its own, so a profile or lock from one cannot reach the next.
        // They live for one pass of the loop, and the services point to them for that time.
        Settings settings{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
        if (c.haveProfile) settings.AddProfile(VehicleProfile{});
        settings.SetProfileLockOn(c.pinLock ? 1 : 0);
        RoutePageServices s = GetRoutePageServices();
        s.settings = &settings;
        SetRoutePageServices(s);
        opened.clear();
        requests.clear();
        // The worker's list grows over the whole test, so the new requests are counted as a
        // difference.
        const size_t before = worker_.requests.size();

        PositionPage* page = OpenOnLink(TwoWay(), 30);
        page->OnGoClicked();
        Pump();
        for (size_t i = 0; i < c.closedByButton.size(); ++i) {
            // Exactly one more page must have opened since the last one was closed; two at once or
            // none would both stop the test here.
            ASSERT_EQ(opened.size(), i + 1) << c.what;
            EXPECT_FALSE(page->IsShown()) << c.what;
            Page* top = GetTopPage();
            // This flag is how a page tells its opener that the close button was used. When set it
            // ends the chain; when clear the next step follows.
            top->closedByUser = c.closedByButton[i];
            top->Destroy();
            Pump();
        }
        EXPECT_EQ(opened, c.opened) << c.what;
        EXPECT_EQ(worker_.requests.size() - before, c.calculates ? 1u : 0u) << c.what;
        if (!c.calculates) {
            // Not checked when a calculation starts, because the route flow has gone on from the
            // page by then.
            EXPECT_TRUE(page->IsShown()) << c.what;
        }
        for (const PageRequest& r : requests) {
            if (r.target == "PinKeypadPage") {
                EXPECT_EQ(r.args[0], 3) << c.what;
            }
            if (r.target == "VehicleDimsPage") {
                // The editor's arguments (1, profile index): -1 a new profile.
                EXPECT_EQ(r.args[0], 1) << c.what;
                EXPECT_EQ(r.args[1], -1) << c.what;
            }
        }
        page->Destroy();
        Pump();
        // Puts the fixture's settings back before the local ones go out of scope, as the services
        // hold just a pointer.
        s.settings = &settings_;
        SetRoutePageServices(s);
    }
}

}  // namespace positionpage
}  // namespace
}  // namespace nav::test
