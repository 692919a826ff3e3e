// The route guide: its distance format, icons and road-name choice as
// tables; the fill over a route calculated on a small named card (where the
// list starts, straight-on records that only add distance, records the
// search left unclassified, road names and the unnamed-road text); the
// bottom buttons; and a fill while the engine's tracking thread guides on
// the same route.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "queue_fix_source.h"
#include "card_map.h"
#include "guidance_fixture.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/road_view.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/manoeuvre.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/screens/route/route_guide_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/userdata/settings.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace routeguide {

using guidetest::Card;
using guidetest::P;
using guidetest::Road;

// ---- Texts and settings ---------------------------------------------------------------

void WriteTexts(TempDir& root) {
    // Blocks 0 and 3 are filled with one-letter texts before single entries are set. A lookup at
    // an index not set here thus shows "t" or "m" and stands out in a comparison.
    cardbuilder::StringArcLanguage en;
    en.code = "en";
    en.region = "gb";
    // The comma is the decimal separator in every expected distance below: 2300 m reads "2,3", not
    // "2.3".
    en.separator = ",";
    en.resident[0].resize(300, "t");
    en.resident[0][76] = "Map";
    en.resident[0][77] = "Demo";
    en.resident[0][79] = "Back";
    en.resident[0][123] = "mi";
    en.resident[0][124] = "yd";
    en.resident[0][125] = "Now";
    // Position decides the meaning: the text for a road without a name is entry 0 and "Route
    // guide" is entry 6, with "x" holding the places between.
    en.resident[2] = {"unnamed road", "x", "x", "x", "x", "x", "Route guide"};
    en.resident[3].resize(60, "m");
    root.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
    FreeTextTable();
    SetStringArchivePath("\\app\\string.arc");
    SetUiLanguage(0);
}

// For tests that need texts and settings but no screen, map or engine. The services get the
// settings pointer alone and are emptied again in TearDown, before settings_ is destroyed.
class TextsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        WriteTexts(root_);
        RoutePageServices s;
        s.settings = &settings_;
        SetRoutePageServices(s);
    }
    void TearDown() override {
        SetRoutePageServices(RoutePageServices{});
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }
    TempDir root_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
};

// One line of the distance table. Units 0 is metric, 1 gives yards and miles, 2 gives feet and
// miles; any other value counts as metric.
struct DistanceCase {
    int32_t metres;
    uint8_t units;  // settings byte 23
    const char* number;
    const char* unit;
};

TEST_F(TextsTest, FormatDistanceByTheUnitSetting) {
    // Values are cut, never rounded, and short numbers are padded to three characters. 50 m is
    // 54.68 yards, so " 54". 868 m is 949 yards, but 869 m passes 950 and turns into 0.5399 miles,
    // "0,53". In feet the same change comes between 289 m (948) and 290 m (951). At the far end
    // 10000099 m is 100000 tenths of a kilometre and still shown; 10000100 m is 100001 tenths and
    // gives "9999".
    const DistanceCase cases[] = {
        {40, 0, "Now", ""},          // near: no unit
        {49, 0, "Now", ""},
        {50, 0, " 50", "m"},
        {999, 0, "999", "m"},
        {1000, 0, "1,0", "km"},
        {2300, 0, "2,3", "km"},
        {9999, 0, "9,9", "km"},      // truncated
        {10000, 0, " 10", "km"},
        {10000099, 0, "10000", "km"},  // the bound is above 100 000 tenths
        {10000100, 0, "9999", "km"},
        {40, 1, "Now", ""},
        {50, 1, " 54", "yd"},
        {868, 1, "949", "yd"},
        {869, 1, "0,53", "mi"},
        {16000, 1, "9,94", "mi"},
        {16094, 1, " 10", "mi"},
        {49, 2, "Now", ""},
        {289, 2, "948", "Feets"},
        {290, 2, "0,18", "mi"},
        {-5, 0, "Now", ""},          // a negative distance is none
        {1000, 3, "1,0", "km"},      // any other unit byte is metric
    };
    for (const DistanceCase& c : cases) {
        settings_.SetDistanceUnit(c.units);
        // Both strings start with old text, so the cases that expect an empty unit prove that it
        // is cleared and not just left alone.
        std::string number = "old", unit = "old";
        EXPECT_EQ(1, RouteGuidePage::FormatDistance(c.metres, &number, &unit));
        EXPECT_EQ(number, c.number) << c.metres << " m, units " << int{c.units};
        EXPECT_EQ(unit, c.unit) << c.metres << " m, units " << int{c.units};
    }
}

TEST(RouteGuideIconsTest, EveryCodeHasItsFrameOrNoRow) {
    // Pairs of code and frame, with -1 for a code that gets no row. Several codes may share a
    // frame, as 10, 15 and 17 do. Codes 8 and 9 are left out because their frame also depends on
    // the second argument.
    const std::pair<int, int> frames[] = {
        {1, 0},   {2, 1},   {3, 2},   {5, 3},   {6, 4},   {7, 5},   {10, 8},  {15, 8},  {17, 8},
        {11, 9},  {12, 10}, {16, 10}, {18, 10}, {13, 11}, {19, 11}, {14, 12}, {20, 12}, {21, 13},
        {24, 14}, {25, 15}, {27, 16}, {29, 17}, {30, 18}, {0, -1},  {4, -1},  {22, -1}, {23, -1},
        {26, -1}, {28, -1}, {31, -1}, {200, -1}, {255, -1},
    };
    for (const auto& [code, frame] : frames)
        EXPECT_EQ(RouteGuidePage::IconFrameOf(static_cast<uint8_t>(code), 0), frame) << "code " << code;
    // Here the second argument decides: 1 gives frame 6 and 0 gives frame 7, for both codes alike.
    for (const int code : {8, 9}) {
        EXPECT_EQ(RouteGuidePage::IconFrameOf(static_cast<uint8_t>(code), 1), 6) << code;
        EXPECT_EQ(RouteGuidePage::IconFrameOf(static_cast<uint8_t>(code), 0), 7) << code;
    }
}

// ---- The road-name choice -------------------------------------------------------------

LinkName Name(uint32_t id, bool usable = true, bool label = false) {
    // A label also gets kind 255, so the two fields agree in each name made here. The default is a
    // usable name that is no label.
    LinkName n;
    n.id = id;
    n.flag3 = usable ? 1 : 0;
    n.label = label ? 1 : 0;
    n.kind = label ? 255 : 0;
    return n;
}

// Class 1 qualifies in any language and class 0 only in the map-text language; classes 2 and 3 are
// passed over even when the language matches. Among those that qualify the first in the list wins.
// If none does, the first name is taken, and an empty list gives -1.
TEST(RouteGuideNameTest, TheFirstNeutralOrOwnLanguageNameElseTheFirst) {
    // Records by id: class, language. The map-text language is 3.
    const std::map<uint32_t, RouteGuidePage::NameRecordInfo> records = {
        {10, {0, 5}}, {11, {0, 3}}, {12, {1, 0}}, {13, {2, 3}}, {14, {3, 3}}, {15, {-1, -1}},
    };
    // An id without a record gets a default-constructed info, so the lookup has an answer for the
    // no-name id as well.
    const auto lookup = [&](uint32_t id) {
        const auto it = records.find(id);
        return it != records.end() ? it->second : RouteGuidePage::NameRecordInfo{};
    };
    // The expected value is the position in the list of names, not the record id: with ids 13, 14
    // and 11 the choice is 2.
    struct Case {
        const char* what;
        std::vector<LinkName> names;
        int32_t chosen;
    };
    const Case cases[] = {
        {"neutral name", {Name(10), Name(12)}, 1},
        {"own language first", {Name(11), Name(12)}, 0},
        {"other language skipped", {Name(10), Name(11)}, 1},
        {"classes 2 and 3 skipped", {Name(13), Name(14), Name(11)}, 2},
        {"none qualifies: the first", {Name(10), Name(13), Name(14)}, 0},
        {"unreadable record", {Name(15), Name(12)}, 1},
        {"not usable", {Name(12, false), Name(11)}, 1},
        {"a label is no road name", {Name(12, true, true), Name(11)}, 1},
        {"the no-name id", {Name(kNoNameId), Name(12)}, 1},
        {"no names", {}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RouteGuidePage::ChooseRoadName(c.names.data(), static_cast<int32_t>(c.names.size()), lookup, 3),
                  c.chosen)
            << c.what;
}

// ---- The fill -------------------------------------------------------------------------

// North from 1 to a junction at 2, right to 3, on over 5 (unnamed) to 6 and
// 7; spurs make 3, 5 and 6 junctions, so that each stretch is its own link.
Card& Harbour() {
    // The route from 1 to 7 runs over five stretches of 800, 600, 500, 600 and 600 m. The third,
    // from 3 to 5, has no name, which the unnamed-road test relies on. The card is built once and
    // shared by all tests here.
    static Card* card = new Card(
        {{1, {0, 0}}, {2, {0, 800}}, {3, {600, 800}}, {4, {-300, 800}}, {5, {600, 1300}}, {6, {1200, 1300}},
         {7, {1200, 1900}}, {8, {900, 800}}, {9, {300, 1300}}, {10, {1500, 1300}}},
        {Road({1, 2}, "residential", {{"name", "Mill Lane"}}), Road({2, 3}, "residential", {{"name", "Harbour Road"}}),
         Road({2, 4}, "residential", {{"name", "West Road"}}), Road({3, 5}), Road({3, 8}, "residential"),
         Road({5, 6}, "residential", {{"name", "Quay Lane"}}), Road({5, 9}, "residential"),
         Road({6, 7}, "residential", {{"name", "Pier Street"}}), Road({6, 10}, "residential")});
    return *card;
}

// An engine whose route status the test writes (all else is the engine's).
class ScriptedStatusEngine final : public NaviEngine {
public:
    // With scripted set, the caller gets a copy of the test's status; otherwise the call goes on
    // to the real engine. The page thus reads its starting point by its usual way in both cases.
    void GetRouteStatus(RouteStatus* out) override {
        if (scripted) {
            out->Assign(status);
            return;
        }
        NaviEngine::GetRouteStatus(out);
    }
    bool scripted = false;
    RouteStatus status;
};

// What one list row shows, as plain values. The defaulted comparison lets whole vectors of rows be
// checked in a single expectation.
struct Row {
    std::string number;
    std::string unit;
    int32_t icon;
    std::string name;
    bool operator==(const Row&) const = default;
};

// Prints a row in the same braces as the expected tables, so that a failed comparison can be read
// against them directly.
std::ostream& operator<<(std::ostream& o, const Row& r) {
    return o << "{\"" << r.number << "\", \"" << r.unit << "\", " << r.icon << ", \"" << r.name << "\"}";
}

// Reads the list in order and converts its UTF-16 texts to UTF-8. A null row is skipped, so the
// result can be shorter than GetCount().
std::vector<Row> RowsOf(const RouteGuidePage& page) {
    std::vector<Row> out;
    for (int32_t i = 0; i < page.list()->GetCount(); ++i) {
        const RouteGuideItem* r = page.list()->row(i);
        if (r == nullptr) continue;
        out.push_back({Utf16ToUtf8String(r->textString()), Utf16ToUtf8String(r->unit()), r->iconFrame(),
                       Utf16ToUtf8String(r->roadName())});
    }
    return out;
}

// Opens the Harbour card and hands the page its engine, settings and map through the route
// services. No route is installed in SetUp; a test that needs one calls Install(), and Craft()
// afterwards if it wants fixed records.
class RouteGuideTest : public ToolkitFixture {
protected:
    void SetUp() override {
        SetUpScreen(800, 480);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        WriteTexts(root_);
        ASSERT_TRUE(Harbour().ok());
        ASSERT_TRUE(OpenCardMap(Harbour().path(), file_, db_));
        settings_.SetDistanceUnit(0);
        RoutePageServices s;
        s.engine = &engine_;
        s.settings = &settings_;
        s.db = &db_;
        SetRoutePageServices(s);
        ResetPageMakers();
        // The sink captures this fixture and appends to lines_, so TearDown takes it out before
        // the members are destroyed.
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    void TearDown() override {
        ToolkitFixture::TearDown();
        SetPageReportSink({});
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    // The route from 1 to 7, installed without guidance.
    void Install() {
        RoutePtr route = Harbour().Calc({{0, 20}, {1200, 1880}});
        ASSERT_NE(route, nullptr);
        // One link for each stretch. The tests below use fixed positions for records and links,
        // for example 2 for the unnamed stretch, so a different split has to stop them here.
        ASSERT_EQ(route->linkCount(), 5);
        ASSERT_EQ(1, engine_.SetRoute(route.release(), false, 0, kSideUnknown, 0, true, true));
    }
    // Codes, spans and lengths of the installed route's records.
    void Craft(const std::vector<uint8_t>& codes, const std::vector<uint16_t>& lengths) {
        // Fills the records by position: aux is 0 for the destination and 1 for the others. The
        // loop ends at the shorter of records and codes, so lengths must have at least as many
        // entries as codes.
        ASSERT_TRUE(engine_.UpdateRouteInstructions([&](Route& r) {
            for (size_t i = 0; i < r.instructions.size() && i < codes.size(); ++i) {
                r.instructions[i].code = codes[i];
                r.instructions[i].aux = codes[i] == kInstrDestination ? 0 : 1;
                r.instructions[i].length = lengths[i];
            }
        }));
    }
    // Copies the records out inside the engine's update call, so the tests can compare them later
    // without holding on to the route.
    std::vector<RouteInstruction> Records() {
        std::vector<RouteInstruction> out;
        engine_.UpdateRouteInstructions([&](Route& r) { out = r.instructions; });
        return out;
    }
    // Makes and shows the page with the services set at that moment, so the route and status must
    // be in place before. A test that ends the page itself calls Destroy() and then Pump().
    RouteGuidePage* Open() {
        auto* page = new RouteGuidePage(nullptr, 0, 0);
        page->Show();
        return page;
    }

    TempDir root_;
    // Declared before db_, which is opened over it, so that the map is destroyed first and its
    // file after it.
    ContainerFile file_{1};
    MapDb db_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    ScriptedStatusEngine engine_;
    std::vector<std::string> lines_;
};

TEST_F(RouteGuideTest, TheListStartsWhereTheStatusSays) {
    Install();
    // Left at 2 onto Harbour Road, straight on at 3 (no row), right at 5
    // onto Quay Lane, left at 6 onto Pier Street, the destination.
    Craft({2, 4, 6, 2, kInstrDestination}, {100, 200, 300, 400, 40});
    // The first four numbers go into the status as route match, on-route flag, current record and
    // count of junctions. The last two describe the first junction: its link and the live distance
    // to it.
    struct Case {
        const char* what;
        int32_t match;
        uint8_t onRoute;
        int32_t current;
        int32_t blocks;
        int32_t blockLink, blockDistance;
        std::vector<Row> rows;
    };
    // The first row of each list that begins at the route's start. Record 0 is 100 m long, and the
    // name is that of the road entered at its end. Record 1 gives no row, but its 200 m count
    // towards the next: 100 + 200 + 300 makes "600". The destination comes at 1040 m and reads
    // "1,0" again, because tenths are cut.
    const Row quay100{"100", "m", 1, "Harbour Road"};
    const Case cases[] = {
        {"not located, off the route: from the start",
         -1, 0, 3, 0, 0, 0,
         {quay100, {"600", "m", 4, "Quay Lane"}, {"1,0", "km", 1, "Pier Street"}, {"1,0", "km", 18, "Pier Street"}}},
        {"not located, on the route: from the current record",
         -1, 1, 1, 1, 3, 5,
         {{"500", "m", 4, "Quay Lane"}, {"900", "m", 1, "Pier Street"}, {"940", "m", 18, "Pier Street"}}},
        {"located, off the route: from the start",
         1, 0, 2, 1, 3, 5,
         {quay100, {"600", "m", 4, "Quay Lane"}, {"1,0", "km", 1, "Pier Street"}, {"1,0", "km", 18, "Pier Street"}}},
        {"on the route with a next junction: its live distance",
         1, 1, 1, 1, 3, 123,
         {{"123", "m", 1, "Pier Street"}, {"163", "m", 18, "Pier Street"}}},
        {"a status past the route's end: from the start",
         -1, 1, 99, 0, 0, 0,
         {quay100, {"600", "m", 4, "Quay Lane"}, {"1,0", "km", 1, "Pier Street"}, {"1,0", "km", 18, "Pier Street"}}},
        {"on the route without one: the current record",
         1, 1, 2, 0, 0, 0,
         {{"300", "m", 4, "Quay Lane"}, {"700", "m", 1, "Pier Street"}, {"740", "m", 18, "Pier Street"}}},
    };
    // From here on the page sees only the status written in the loop, not the engine's own.
    engine_.scripted = true;
    for (const Case& c : cases) {
        // Each case starts from a default status, so nothing set for the one before carries over.
        engine_.status = RouteStatus{};
        engine_.status.routeMatch = c.match;
        engine_.status.onRoute = c.onRoute;
        engine_.status.currentLinkIndex = c.current;
        engine_.status.manoeuvreCount = c.blocks;
        // Written in every case, even with a count of 0. In the fourth case the list starts at
        // record 3 with the live 123 m in place of its 400 m, and the destination follows 40 m
        // later at "163".
        engine_.status.manoeuvres[0].linkIndex = c.blockLink;
        engine_.status.manoeuvres[0].distance = c.blockDistance;
        RouteGuidePage* page = Open();
        EXPECT_EQ(RowsOf(*page), c.rows) << c.what;
        // The page is gone, and its messages are delivered, before the next case opens another.
        page->Destroy();
        Pump();
    }
    EXPECT_FALSE(engine_.IsRouteInUse());  // every fill gave its hold back
}

TEST_F(RouteGuideTest, UnclassifiedRecordsAreClassifiedAndTheRouteKeepsTheCodes) {
    Install();
    const std::vector<RouteInstruction> before = Records();
    ASSERT_EQ(before.size(), 5u);
    // The last record is left out of the check because it is the destination, which already has
    // its code.
    for (size_t i = 0; i + 1 < before.size(); ++i) ASSERT_EQ(before[i].code, kInstrUnclassified) << i;

    // What the classifier makes of them on a copy of its own.
    std::vector<RouteInstruction> expected = before;
    // Collected in route order, so that entry i is the link of record i.
    std::vector<LinkRef> links;
    for (int32_t i = 0; i < engine_.GetRouteLinkCount(); ++i) {
        LinkRef l;
        ASSERT_TRUE(engine_.GetRouteLink(&l, i));
        links.push_back(l);
    }
    RoadView view;
    ASSERT_EQ(0, view.Open(&db_));
    // Each record is classified with its own link and all that follow: for record 2 of five the
    // pointer stands at link 2 and the count is 3. Records that already have a code are left as
    // they are.
    for (size_t i = 0; i < links.size(); ++i)
        if (expected[i].code == kInstrUnclassified)
            ClassifyInstruction(view, nullptr, static_cast<int>(links.size() - i), links.data() + i,
                                expected.data() + i);
    view.Close();

    RouteGuidePage* page = Open();
    const std::vector<RouteInstruction> after = Records();
    int32_t rows = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NE(after[i].code, kInstrUnclassified) << i;
        EXPECT_EQ(after[i].code, expected[i].code) << i;
        // Adds one for each code that has an icon. The second argument may be 0 here: for codes 8
        // and 9 it chooses between two frames, and both of them make a row.
        rows += RouteGuidePage::IconFrameOf(after[i].code, 0) != RouteGuidePage::kNoIcon;
    }
    const std::vector<Row> got = RowsOf(*page);
    // An assertion and not an expectation, like the next one, since front() and back() below need
    // a list that is not empty.
    ASSERT_EQ(static_cast<int32_t>(got.size()), rows);
    ASSERT_GE(got.size(), 2u);
    // Right at 2 onto Harbour Road.
    EXPECT_GE(got.front().icon, 3);
    // Frames 3 to 5 belong to codes 5 to 7. The range leaves the exact degree of the right turn to
    // the classifier.
    EXPECT_LE(got.front().icon, 5);
    EXPECT_EQ(got.front().name, "Harbour Road");
    EXPECT_EQ(got.back().icon, 18);
    // The destination row's distance is the route's whole length.
    int32_t total = 0;
    for (const RouteInstruction& in : after) total += in.length;
    std::string number, unit;
    RouteGuidePage::FormatDistance(total, &number, &unit);
    // Compared as formatted text, so the sum of all record lengths passes through the same cutting
    // and padding as the row.
    EXPECT_EQ(got.back().number, number);
}

TEST_F(RouteGuideTest, UnnamedRoadsAndUTurnsByTheLevelBit) {
    Install();
    // Right at 3 onto the unnamed stretch; a U-turn at 5.
    Craft({4, 6, kInstrUTurn, 4, kInstrDestination}, {100, 200, 300, 400, 40});
    LinkRef uturnLink;
    // Link 2 belongs to the U-turn record, the third one. Its level bit decides the icon, so the
    // test reads the bit from the map and does not assume a value.
    ASSERT_TRUE(engine_.GetRouteLink(&uturnLink, 2));
    RoadView view;
    ASSERT_EQ(0, view.Open(&db_));
    // The tile that holds the link is loaded before its level is asked for, and the bit is read
    // before the view is closed.
    ASSERT_EQ(0, view.LoadTile(uturnLink.column, uturnLink.row));
    const RoadNetLevel* level = view.NetLevelForLink(uturnLink.index());
    ASSERT_NE(level, nullptr);
    const int bit = level->GetLinkLevelBit(uturnLink.index());
    view.Close();

    RouteGuidePage* page = Open();
    const std::vector<Row> rows = RowsOf(*page);
    // Codes 4 at records 0 and 3 give no row, only distance: 100 + 200 m leads to the first row
    // and another 300 m to the U-turn. The destination is the third.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (Row{"300", "m", 4, "unnamed road"}));
    EXPECT_EQ(rows[1], (Row{"600", "m", bit == 1 ? 6 : 7, "Quay Lane"}));
    EXPECT_EQ(rows[2].icon, 18);
}

TEST_F(RouteGuideTest, WithoutARouteTheListIsEmpty) {
    RouteGuidePage* page = Open();
    EXPECT_EQ(page->list()->GetCount(), 0);
    EXPECT_EQ(page->iconSet(), -1);  // the fixture archive has no "RGUIDE" set
}

TEST_F(RouteGuideTest, TheDemoButtonHidesThePageUntilTheDemoCloses) {
    Install();
    RouteGuidePage* page = Open();
    // Kept for the end of the test, where a second page made over the same route must show as many
    // rows.
    const int32_t rows = page->list()->GetCount();
    ASSERT_GE(rows, 2);
    Page* demo = nullptr;
    // Stands in for the real demonstration page. It checks who asked for the page and keeps the
    // pointer, so that the test can close it.
    SetPageMakerFor("RouteDemoPage", [&](const PageRequest& r) -> Page* {
        EXPECT_EQ(r.owner, page);
        EXPECT_EQ(r.opener, "RouteGuidePage");
        demo = new Page(nullptr, true, true);
        return demo;
    });
    page->OnButton(0);
    ASSERT_NE(demo, nullptr);
    EXPECT_FALSE(page->IsShown());
    demo->Destroy();
    // The guide comes back through this pump, after the demonstration page has been destroyed.
    Pump();
    EXPECT_TRUE(page->IsShown());

    // No maker: reported, and the page shows again at once.
    SetPageMakerFor("RouteDemoPage", {});
    page->OnButton(0);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(lines_.back(), "missing page=RouteDemoPage from=RouteGuidePage");

    // The second button closes the page; the title's button pops them all.
    const int depth = GetPageCount();
    page->OnButton(1);
    Pump();
    EXPECT_EQ(GetPageCount(), depth - 1);
    // SetUp has reset the page makers, so the guide's own maker must be registered before MakePage
    // can find it by name.
    RegisterRouteGuidePage();
    PageRequest request;
    request.target = "RouteGuidePage";
    Page* second = MakePage(request);
    ASSERT_NE(second, nullptr);
    second->Show();
    EXPECT_EQ(static_cast<RouteGuidePage*>(second)->list()->GetCount(), rows);
    static_cast<RouteGuidePage*>(second)->closeAllButton()->FireEvent("clicked", nullptr);
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
}

// ---- While the engine guides -----------------------------------------------------------

// Fixes handed over one at a time; silent (time-outs) when none is queued.
class QueueSource final : public test::QueueFixSource {
public:
    // Turns a point on the card, given in metres, into latitude and longitude before it is queued.
    void Push(P p, int course) {
        const route::GeoPoint g = guidetest::Geo(p);
        PushFix(g.lat, g.lon, course, 30000);
    }
};

// Counts the engine's position events, so that a test can wait for the tracking thread to make
// progress. The count only grows, and it is changed and read under the mutex.
class Passes final : public PositionEventSink {
public:
    void PostPositionEvent(const PositionEvent&) override {
        std::lock_guard<std::mutex> lock(m);
        ++count;
        cv.notify_all();
    }
    // The argument is a total since the start, not a number of further events, so callers pass the
    // present count plus one. A total already reached returns at once; after 20 seconds without it
    // the result is false.
    bool WaitFor(int n) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return count >= n; });
    }
    int Count() {
        std::lock_guard<std::mutex> lock(m);
        return count;
    }
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
};

// The same fixture under a second name, so that the threaded test is listed and can be selected
// apart from the others.
class RouteGuideFillThreadTest : public RouteGuideTest {};

TEST_F(RouteGuideFillThreadTest, FillsWhileTheTrackingThreadGuidesTheSameRoute) {
    // The engine reads a map session of its own, as in the program.
    ContainerFile engineFile{1};
    MapDb engineDb;
    ASSERT_TRUE(OpenCardMap(Harbour().path(), engineFile, engineDb));
    uint32_t scale = 0;
    // The engine gets the bare pointer, so the tables, like the source and the sink, are declared
    // before it and destroyed after it.
    std::unique_ptr<RouteCostTables> tables = BuildRouteCostTables(&scale);
    QueueSource source;
    Passes passes;
    // Declared after its map, which it reads until it goes.
    NaviEngine engine;
    // Starts from the services of SetUp and replaces the engine alone. The page therefore reads
    // the fixture's db_ while the engine works on engineDb.
    RoutePageServices services = GetRoutePageServices();
    services.engine = &engine;
    SetRoutePageServices(services);
    engine.SetFixSource(&source);
    engine.SetEventSink(&passes);
    ASSERT_EQ(0, engine.Open(false, &engineDb, tables.get(), 26.0));

    // Fixes up the first road, each after the last one's tracking pass,
    // while every round installs a fresh route and fills the guide at once:
    // the tracking thread classifies the records of its first manoeuvres
    // while the page classifies them all.
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        // k runs from 0 to 38, so the fixes climb from 20 m to 780 m and then begin again. They
        // stay short of the junction at 800 m, where the first road ends.
        for (int k = 0; !done.load(); k = (k + 1) % 39) {
            // Read before the push, so that a pass made between the push and the wait still
            // counts.
            const int before = passes.Count();
            source.Push({0, 20.0 + 20 * k}, 0);
            // Tries again after each time-out, and ends when a further pass arrives or the test is
            // done.
            while (!done.load() && !passes.WaitFor(before + 1)) {
            }
        }
    });
    // Also when an assertion leaves early.
    struct StopFeeder {
        std::atomic<bool>& done;
        std::thread& feeder;
        // Runs before the destructor of feeder, which would end the process if the thread were
        // still joinable. On the normal way the thread is already joined, hence the check.
        ~StopFeeder() {
            done.store(true);
            if (feeder.joinable()) feeder.join();
        }
    } stopFeeder{done, feeder};
    for (int round = 0; round < 12; ++round) {
        RoutePtr route = Harbour().Calc({{0, 20}, {1200, 1880}});
        ASSERT_NE(route, nullptr);
        // The second argument is true here, where Install() passes false: this route is guided
        // from the moment it is set.
        ASSERT_EQ(1, engine.SetRoute(route.release(), true, 0, kSideUnknown, 0, true, true));
        RouteGuidePage* page = Open();
        // Only a lower bound, because the list starts where the engine's live status says, and
        // that changes with the fixes.
        EXPECT_GE(page->list()->GetCount(), 2) << round;
        page->Destroy();
        Pump();
        // The tracking thread went on guiding meanwhile.
        ASSERT_TRUE(passes.WaitFor(passes.Count() + 1)) << round;
    }
    done.store(true);
    // Joined while the engine still runs, since the feeder may be waiting for one more pass, which
    // only the engine can bring.
    feeder.join();
    engine.StopGuidance();
    EXPECT_EQ(engine.runState(), 0);
    engine.ClearRoute();
}

}  // namespace routeguide
}  // namespace
}  // namespace nav::test
