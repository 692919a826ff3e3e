// The golf start page's three stages over a golf.db written by the test,
// the play page's hazard rows, guard, refresh and Hole Out against a fake
// receiver and a timer starter that records instead of waiting, and the
// pages drawn with the card's pictures on the three screen sizes (PNGs in
// review/ for a look).
#include "nav/screens/menu/golf_pages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nav/cardbuilder/golf_db_writer.h"
#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/shared_state.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/screen.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/menu/golf_course.h"
#include "nav/screens/menu/menu_pages.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/test/data_path.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/text/units.h"
#include "nav/ui/image_button.h"
#include "nav/ui/info_labels.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

using cardbuilder::GolfDbCourse;
using cardbuilder::GolfDbHazard;
using cardbuilder::GolfDbHole;
using cardbuilder::GolfDbPoint;

// The player's spot is at 45 degrees north, where a degree of longitude is clearly shorter than
// one of latitude, so a mix-up of the two axes changes the distances the tests compare.
constexpr double kGpLat = 45.0;
constexpr double kGpLon = 1.0;
constexpr double kMetresPerDegree = 111320.0;

// A point `north` metres north of the player's spot (and `east` east).
GolfDbPoint North(double north, double east = 0) {
    // A degree of longitude shrinks with the cosine of the latitude: 111320 * cos(45°) is about
    // 78715 m, so 100 m east adds about 0.00127 degrees. The scale is approximate, which is why
    // the tests take their expected distances from Yards() on the resulting points and not from
    // the metres given here.
    const double metresPerLonDegree = kMetresPerDegree * std::cos(kGpLat * std::numbers::pi / 180);
    return {kGpLat + north / kMetresPerDegree, kGpLon + east / metresPerLonDegree};
}

// The offset to the east comes last, after the side, so that hazards straight ahead can leave it
// out.
GolfDbHazard Hazard(const char* type, double north, std::optional<int> side, double east = 0) {
    return {type, North(north, east), side};
}

// A hole whose green is 290/300/310 m north of the player's spot.
GolfDbHole Hole(int number, std::vector<GolfDbHazard> hazards) {
    GolfDbHole h;
    h.number = number;
    h.point = North(-10);
    // Each tee is distance, par and stroke index. The third differs from the first in all three
    // values, so a row or label built from the wrong tee shows at once: tee 0 gives 400, par 4,
    // stroke 7 and tee 2 gives 330, par 3, stroke 9.
    h.tees = {{400, 4, 7, {}}, {380, 4, 8, {}}, {330, 3, 9, {}}};
    h.green = {{"F", North(290), false}, {"C", North(300), false}, {"B", North(310), false}};
    h.hazards = std::move(hazards);
    return h;
}

// Two courses that differ in unit: Alder leaves the unit unset and so counts in yards, Birch is in
// metres. Birch goes into the file first, so index 0 being Alder shows that indexes follow the
// sorted names and not the file.
std::vector<GolfDbCourse> Courses() {
    GolfDbCourse alder;
    alder.name = "Alder Links";
    alder.address = "1 Club Road, Greenfield,Shire";
    alder.postcode = "GF1 2AB";
    alder.phone = "+44 1234 5678";
    alder.web = "www.alder.example/golf/play";
    alder.club = North(-50);
    // Q gets no row in the tee list but keeps its place among the tee boxes, so the row number of
    // a colour after it is one less than its tee index.
    alder.teeColours = {"W", "Q", "R"};
    // The player at North(0) is 300 m from the green centre. The bunker at -20 is 320 m from it
    // and so counts as behind, the other three are ahead. The doglegs are stored nearest first,
    // the reverse of the order the page has to show.
    alder.holes = {
        Hole(1, {Hazard("B", 200, 2), Hazard("D", 150, 2), Hazard("D", 220, 3), Hazard("B", -20, 3)}),
        Hole(2, {}),
    };
    GolfDbCourse birch;
    birch.name = "Birch Park";
    birch.distanceUnit = "M";
    birch.teeColours = {"Y", "K"};
    birch.holes = {Hole(7, {}), Hole(8, {})};
    // Only the first tee of the second hole is changed. Its 123 m gives a different number in
    // yards, so a row shown without conversion is noticed.
    birch.holes[1].tees[0] = {123, 5, 11, {}};
    return {birch, alder};  // the index sorts them by name
}

// A receiver without a reader whose fixes the test sets.
class FixedGpsReceiver final : public GpsReceiver {
public:
    // Config() is static because it runs for the base class constructor's argument, before fix_
    // has been constructed.
    FixedGpsReceiver() : GpsReceiver(false, Config()) { Stop(); }
    // The caller gets the stored fix in either case; the return value only says whether it is
    // valid. The argument is ignored, so there is no waiting.
    bool GetFix(int, GpsFix* fix) override {
        *fix = fix_;
        return fix_.valid != 0;
    }
    // The position holds until the next call. A page shows the move only once it reads the
    // receiver again, which lets a test tell a refresh from a page that has stayed frozen.
    void Stand(const GolfDbPoint& p, int satellites = 6) {
        fix_.valid = 1;
        fix_.latitude = p.lat;
        fix_.longitude = p.lon;
        fix_.satellitesUsed = satellites;
    }

private:
    static GpsReceiverConfig Config() {
        GpsReceiverConfig c;
        c.portName = "GPSNONE:";
        c.readTimeoutMs = 50;
        return c;
    }
    GpsFix fix_;
};

// One recorded call of the timer starter. Type 295 is the refresh and 296 the guard. The defaulted
// comparison lets a test check a whole vector of starts, order included.
struct TimerStart {
    uint32_t type;
    int32_t intervalMs;
    bool operator==(const TimerStart&) const = default;
};

// The "GOLF" set of the drawing checks: the ground, 16 x 16 icons and the
// tee markers in their own colours, and the status ground MENU 76.
std::vector<ArchiveSet> GolfFixtureSets() {
    // A frame's number is its position in the set, so the push order matters: the ground is 0, the
    // icons 1 to 9, the tee markers 10 to 15. Each icon and marker has the colour FrameColour(300
    // + number), so a single pixel tells which frame was drawn.
    std::vector<ArchiveSet> sets = FixtureSets();
    ArchiveSet golf{"GOLF", {}};
    golf.frames.push_back(SolidFrame(202, 80, 0x0320));
    for (int32_t f = 1; f <= 9; ++f) golf.frames.push_back(SolidFrame(16, 16, FrameColour(300 + f)));
    for (int32_t f = 10; f <= 15; ++f) golf.frames.push_back(SolidFrame(24, 24, FrameColour(300 + f)));
    sets.push_back(golf);
    // The set is brought to 77 frames so that index 76 exists; the frames added in between stay
    // default ones.
    sets[0].frames.resize(77);
    sets[0].frames[76] = SolidFrame(64, 60, 0x4208);
    return sets;
}

// The fixture owns what the pages point to: settings, receiver and courses. Time does not pass by
// itself here: the timer starter only notes its calls in starts_, and a test posts the timer
// message when it wants the timer to run out.
class GolfPagesTest : public ToolkitFixture {
protected:
    // The order counts: the device root has to be set before files are opened by device path, and
    // the screen and the archive have to be there before the image sets are opened and the first
    // widget is shown.
    void SetUp() override {
        gAppRecord.Reset();
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        SetUpScreen(800, 480);
        archive_.reset();
        // Reset on the line before destroys the old archive first. Assignment alone would
        // construct the new one while the old still exists and destroy the old one afterwards.
        archive_ = std::make_unique<ScopedArchive>(GolfFixtureSets());
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        (new Widget(nullptr, 0, 0, 800, 480, true))->Show();
        Pump();

        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        // The table is sized to 70 so that the entries 59 to 61 can be set by index; the rest stay
        // empty.
        en.resident[0].resize(70);
        en.resident[0][59] = "Note";
        en.resident[0][60] = "OK";
        en.resident[0][61] = "Cancel";
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        // The file is written before the path is set and the language chosen. Language 0 is the
        // only one in it.
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);

        settings_.SetDefaults();
        // Unit 1 displays yards and 0 metres. Tests that need metres change it after this.
        settings_.SetDistanceUnit(1);
        // The global pointer is kept for TearDown, because settings_ goes away with the fixture
        // and the pointer must not outlive it.
        previousSettings_ = pgSettings;
        pgSettings = &settings_;

        std::string error;
        // The writer takes the host path below the temporary root, while the pages get the device
        // path, which resolves to the same file through the root set above.
        ASSERT_TRUE(cardbuilder::WriteGolfDb(root_.path() / "golf.db", Courses(), &error)) << error;
        gAppRecord.paths.golfDb = "\\golf.db";
        // The lambda holds this fixture's address, so TearDown has to replace it before the
        // fixture is destroyed.
        SetGolfTimerStarter([this](Widget*, uint32_t type, int32_t ms) { starts_.push_back({type, ms}); });
    }
    void TearDown() override {
        while (GetPageCount() > 0) PopPage();
        // The pages are closed before this while the receiver, the courses and the recording
        // starter still exist, since an open page may use any of them.
        SetGolfTimerStarter({});
        ToolkitFixture::TearDown();
        FreeTextTable();
        SetStringArchivePath("");
        ResetMenuPageMakers();
        pgSettings = previousSettings_;
        gAppRecord.Reset();
        platform::DeviceFs::ClearRoot();
    }

    // Widget positions are relative to the parent, so the offsets of all ancestors are added to
    // get screen coordinates. A widget 40 wide at x 10 in a parent at x 100 is tapped at x 130.
    void TapCentre(const Widget* w) {
        int32_t x = w->x(), y = w->y();
        for (const Widget* p = w->parent(); p != nullptr; p = p->parent()) {
            x += p->x();
            y += p->y();
        }
        Tap(x + w->width() / 2, y + w->height() / 2);
    }
    // Delivers a message to the widget's own window and runs the queue, so the effect is there
    // when the call returns. The tests use it in place of a timer that has run out.
    void Post(const Widget* w, uint32_t type) {
        WndMsg m;
        m.type = type;
        m.windowId = w->windowId();
        mgr_->PostMessage(m);
        Pump();
    }
    static std::string Text(const TextItem* item) {
        // A missing item reads as "?", so the test fails with a readable mismatch where a null
        // pointer would stop the run.
        return item != nullptr ? Utf16ToUtf8String(item->textString()) : "?";
    }
    static std::string Text(const Label* label) { return Utf16ToUtf8String(label->text()); }
    // The blank filler rows are included and come out as " ", so a comparison also covers the
    // spacing between kinds.
    static std::vector<std::string> Rows(const ListBox* list) {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < list->GetCount(); ++i) rows.push_back(Text(list->GetItem(i)));
        return rows;
    }
    // A course loaded as the start page leaves it: course i, tee, hole.
    // Kept by the fixture: pages still open at the end of a test use it
    // until the teardown closes them.
    GolfCourse* Loaded(int i, int tee = 0, int hole = 0) {
        // The courses are held by unique_ptr, so the pointer handed out stays valid when a later
        // call makes the vector grow. The checks are EXPECT and not ASSERT because ASSERT can only
        // be used in a function returning void.
        auto* course = courses_.emplace_back(std::make_unique<GolfCourse>()).get();
        EXPECT_EQ(course->OpenIndex(gAppRecord.paths.golfDb), 2);
        EXPECT_TRUE(course->LoadCourse(i));
        course->SetTee(tee);
        course->SetHole(hole);
        return course;
    }
    // Call gps_.Stand() first: the labels are filled from the position the receiver has when the
    // page opens.
    GolfPlayPage* OpenPlay(GolfCourse* course) {
        auto* page = new GolfPlayPage(nullptr, course, &gps_);
        page->Show();
        Pump();
        return page;
    }
    int Yards(const GolfDbPoint& a, const GolfDbPoint& b) {
        // The two point types have their fields in opposite order, latitude first in the database
        // point and longitude first in GolfPoint, hence the swap. The cast drops the fraction, as
        // the labels do.
        return static_cast<int>(GolfYards({a.lon, a.lat}, {b.lon, b.lat}));
    }

    TempDir root_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    Settings* previousSettings_ = nullptr;
    FixedGpsReceiver gps_;
    // Grows through the whole test, so a test clears it just before the step whose starts it wants
    // to compare.
    std::vector<TimerStart> starts_;
    std::vector<std::unique_ptr<GolfCourse>> courses_;
};

// ---- the hazard rows -----------------------------------------------------------------

TEST_F(GolfPagesTest, PlayRowsListTheHazardsAheadKindByKind) {
    auto course = Loaded(0);  // Alder Links
    gps_.Stand(North(0));
    GolfPlayPage* page = OpenPlay(course);
    const GolfDbPoint me = North(0);
    // Side 2 reads "Left" and 3 reads "Right". The expected numbers are worked out from the same
    // points as the course file, so they do not depend on the metre scale used in North().
    const std::string bunker = "Left " + std::to_string(Yards(me, North(200))) + "yds";
    const std::string right = "Right " + std::to_string(Yards(me, North(220))) + "yds";
    const std::string left = "Left " + std::to_string(Yards(me, North(150))) + "yds";
    // The bunker behind the player is not listed; the bunker's kind gets its
    // blank row; the doglegs come farthest first, each with its side's icon.
    EXPECT_EQ(Rows(page->infoList()), (std::vector<std::string>{"Bunker", bunker, " ", "Dogleg", right, left}));
    // A heading takes the icon of the first hazard below it and a blank row that of its kind. So
    // "Dogleg" has 3, the right-hand icon, because the right dogleg is listed first, and only the
    // last row changes to 2 for the left one.
    const std::vector<int32_t> icons = {4, 4, 4, 3, 3, 2};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(page->infoList()->IconOf(i), icons[static_cast<size_t>(i)]) << i;

    // The hole's text is spread over two labels: the first ends with the tee distance, the second
    // starts with its unit.
    EXPECT_EQ(Text(page->holeLine()), "Hole 1  Par 4  400");
    EXPECT_EQ(Text(page->strokeLine()), " yds  stroke 7");
    EXPECT_EQ(Text(page->centreLabel()), "Centre " + std::to_string(Yards(me, North(300))) + "yds");
    EXPECT_EQ(Text(page->frontLabel()), "Front " + std::to_string(Yards(me, North(290))) + "yds");
    EXPECT_EQ(Text(page->backLabel()), "Back " + std::to_string(Yards(me, North(310))) + "yds");

    // Drawn: an icon where the icon changes, none where it repeats, and a
    // dotted separator (3 on, 2 off) under the new icon's row top.
    const GolfInfoList* list = page->infoList();
    // The first row starts 10 pixels below the list's top and each row is 18 high. Adding 8 to an
    // icon's corner gives the middle of the 16 x 16 picture.
    auto rowTop = [&](int32_t row) { return list->y() + 10 + row * 18; };
    const int32_t iconX = list->x() + 3;
    EXPECT_EQ(At(iconX + 8, rowTop(0) + 8), FrameColour(304));
    EXPECT_EQ(At(iconX + 8, rowTop(1) + 8), kWhite565);
    EXPECT_EQ(At(iconX + 8, rowTop(3) + 8), FrameColour(303));
    EXPECT_EQ(At(iconX + 8, rowTop(4) + 8), kWhite565);
    EXPECT_EQ(At(iconX + 8, rowTop(5) + 8), FrameColour(302));
    // The line starts right after the icon column. With 3 pixels on and 2 off, offsets 0 to 2 are
    // grey, 3 and 4 white, and 5 begins the next dash.
    const int32_t dash = iconX + 16;
    EXPECT_EQ(At(dash, rowTop(5) + 1), kGrey565);
    EXPECT_EQ(At(dash + 2, rowTop(5) + 1), kGrey565);
    EXPECT_EQ(At(dash + 3, rowTop(5) + 1), kWhite565);
    EXPECT_EQ(At(dash + 5, rowTop(5) + 1), kGrey565);
    EXPECT_EQ(At(dash + 5, rowTop(4) + 1), kWhite565);  // no line between rows of one icon
    // The tee's marker (W) and the ground of the distances.
    EXPECT_EQ(page->holeLine()->iconFrame, 10);
    EXPECT_EQ(At(100, 90), 0x0320);
}

TEST_F(GolfPagesTest, RowsInMetresAndTheBlankRowsOfLongLists) {
    // The hole is built in memory, so GolfInfoRows is checked alone, with no file, position or
    // hazard sorting involved.
    GolfHole hole;
    hole.toCentre = 500;
    auto add = [&hole](uint8_t kind, uint8_t side, double toGreen, double fromPlayer) {
        GolfHazard h;
        h.kind = kind;
        h.side = side;
        h.toGreen = toGreen;
        h.fromPlayer = fromPlayer;
        hole.hazards.push_back(h);
    };
    // Distances are in yards and lose their fraction before the conversion: 400.9 becomes 400 and
    // then metres, 99.5 becomes 99 and then 90 m.
    add(kGolfWater, 1, 100, 400.9);
    // Added before the dogleg but expected after it: the kinds come in a fixed order, whatever
    // order the hole stores them in.
    add(kGolfHazard, 0, 100, 99.5);   // no side: the distance alone
    add(kGolfDogleg, 0, 100, 50);     // a dogleg without a side: the hazard icon
    // 600 from the green against the player's 500, so neither a row nor a heading for bunkers
    // appears.
    add(kGolfBunker, 9, 600, 10);     // behind the player
    const std::vector<GolfInfoRow> rows = GolfInfoRows(hole, true, "m");
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"Water", 5}, {"Front " + std::to_string(YardsToMetres(400)) + "m", 5}, {" ", 5},
        {"Dogleg", 1}, {"45m", 1}, {" ", 1},
        {"Hazard", 1}, {"90m", 1}, {" ", 1},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].text, expected[i].first) << i;
        EXPECT_EQ(rows[i].icon, expected[i].second) << i;
    }

    // Nine rows fill a page; a kind starting at row 10 is padded so that
    // the page ends on a multiple of three.
    GolfHole many;
    many.toCentre = 500;
    for (int i = 0; i < 4; ++i) {
        GolfHazard h;
        h.kind = kGolfBunker;
        h.side = 2;
        h.fromPlayer = 100 + i;
        many.hazards.push_back(h);
    }
    for (int i = 0; i < 4; ++i) {
        GolfHazard h;
        h.kind = kGolfWater;
        h.side = 3;
        h.fromPlayer = 200 + i;
        many.hazards.push_back(h);
    }
    GolfHazard tree;
    tree.kind = kGolfTree;
    tree.side = 4;
    many.hazards.push_back(tree);
    const std::vector<GolfInfoRow> padded = GolfInfoRows(many, false, "yds");
    // Bunker 5 rows, Water 5 rows (10 > 9, 10 % 9 == 1: padded to 12),
    // Tree 2 rows (14) and its blank (15).
    ASSERT_EQ(padded.size(), 15u);
    // Bunkers take rows 0 to 4 and water 5 to 9. Rows 10 and 11 are the padding, which keeps the
    // water's icon 5, so the tree starts at 12. Unlike the longer groups, the single tree gets a
    // blank third row.
    EXPECT_EQ(padded[10].text, " ");
    EXPECT_EQ(padded[11].text, " ");
    EXPECT_EQ(padded[11].icon, 5);
    EXPECT_EQ(padded[12].text, "Tree");
    EXPECT_EQ(padded[14].text, " ");
    EXPECT_EQ(padded[14].icon, 8);
}

TEST_F(GolfPagesTest, MoreRowsThanTheOldIconTableKeepTheirIcons) {
    GolfHole hole;
    hole.toCentre = 1000;
    // 35 hazards of each of two kinds make 36 rows a kind with the heading, 72 before any padding,
    // which is well past the 64 checked below.
    for (int i = 0; i < 70; ++i) {
        GolfHazard h;
        h.kind = static_cast<uint8_t>(i < 35 ? kGolfTree : kGolfPath);
        h.side = 1;
        h.fromPlayer = i;
        hole.hazards.push_back(h);
    }
    auto* list = new GolfInfoList(nullptr, 0, 0, 300, 200, gMenuImageSet, 9);
    list->rowHeight = 18;
    list->SetFont("VERA_SANS_B", 14, 14, kGrey565);
    list->Show();
    const std::vector<GolfInfoRow> rows = GolfInfoRows(hole, false, "yds");
    ASSERT_GT(rows.size(), 64u);
    for (const GolfInfoRow& row : rows) list->AddRow(row.text.c_str(), row.icon);
    ASSERT_EQ(list->GetCount(), static_cast<int32_t>(rows.size()));
    // The last rows belong to the path group with icon 9. One index past the end gives -1, not the
    // icon of some other row.
    EXPECT_EQ(list->IconOf(list->GetCount() - 1), 9);
    EXPECT_EQ(list->IconOf(64), rows[64].icon);
    EXPECT_EQ(list->IconOf(list->GetCount()), -1);
    // The last page drawn (the sanitizers watch the table).
    list->SetSelection(list->GetCount() - 1);
    Pump();
    list->ClearRows();
    // Clearing the rows has to drop their icons too, or the next rows added would be drawn with
    // old ones.
    EXPECT_EQ(list->IconOf(0), -1);
    list->Destroy();
    Pump();
}

// ---- guard and refresh -------------------------------------------------------------

TEST_F(GolfPagesTest, GuardFreezesAfterIdleAndATapWakesThePage) {
    auto course = Loaded(0);
    gps_.Stand(North(0));
    GolfPlayPage* page = OpenPlay(course);
    // Opening the page starts both timers, the guard with 15 s; after a later activity it gets
    // only 10 s.
    EXPECT_EQ(starts_, (std::vector<TimerStart>{{295, 5000}, {296, 15000}}));
    const std::string first = Text(page->centreLabel());

    // The refresh shows a new position.
    gps_.Stand(North(100));
    // The player has moved 100 m towards the green, so the centre is now about 200 m away. The
    // label changes on this message, not on the move itself.
    Post(page, kGolfRepaintTimer);
    const std::string second = Text(page->centreLabel());
    EXPECT_NE(second, first);
    EXPECT_EQ(second, "Centre " + std::to_string(Yards(North(100), North(300))) + "yds");

    // 15 s idle: the guard covers the page and nothing changes.
    Post(page, kGolfGuardTimer);
    EXPECT_TRUE(page->guardShown());
    EXPECT_TRUE(page->guard()->IsShown());
    gps_.Stand(North(150));
    Post(page, kGolfRepaintTimer);
    // The receiver has already moved to 150 m, so an unchanged label shows that the refresh is
    // held back while the guard is up.
    EXPECT_EQ(Text(page->centreLabel()), second);

    // A tap on the guard: hidden, refresh at 5 s and the guard at 10 s; the
    // next refresh shows the new position.
    starts_.clear();
    Tap(400, 300);
    EXPECT_FALSE(page->guardShown());
    EXPECT_EQ(starts_, (std::vector<TimerStart>{{295, 5000}, {296, 10000}}));
    Post(page, kGolfRepaintTimer);
    EXPECT_EQ(Text(page->centreLabel()), "Centre " + std::to_string(Yards(North(150), North(300))) + "yds");

    // A tap on the top touch area and on the list count as activity too.
    Post(page, kGolfGuardTimer);
    Tap(400, 300);
    // The guard was raised and tapped away just before, so the next taps reach the page's own
    // widgets. The starts of that wake-up are cleared so they cannot pass for those of the next
    // tap.
    starts_.clear();
    TapCentre(page->topTouchArea());
    EXPECT_EQ(starts_, (std::vector<TimerStart>{{295, 5000}, {296, 10000}}));
    starts_.clear();
    TapCentre(page->infoList());
    EXPECT_EQ(starts_, (std::vector<TimerStart>{{295, 5000}, {296, 10000}}));
    EXPECT_FALSE(page->guardShown());
}

TEST_F(GolfPagesTest, WithoutAReceiverThePlayerStandsAtZero) {
    auto course = Loaded(0);
    // A null receiver is accepted and the position is then latitude 0, longitude 0, thousands of
    // kilometres from the course.
    auto* page = new GolfPlayPage(nullptr, course, nullptr);
    page->Show();
    Pump();
    const GolfDbPoint zero{0, 0};
    EXPECT_EQ(Text(page->centreLabel()), "Centre " + std::to_string(Yards(zero, North(300))) + "yds");
    // Nothing is ahead of a player that far away; every hazard is nearer
    // the green than the player.
    EXPECT_EQ(page->infoList()->GetCount(), 6);
}

// ---- Hole Out ------------------------------------------------------------------------

TEST_F(GolfPagesTest, HoleOutMovesOnAndFinishesTheRoundOnTheLastHole) {
    auto course = Loaded(0);
    gps_.Stand(North(0));
    GolfPlayPage* page = OpenPlay(course);

    TapCentre(page->holeOutButton());
    MessageBoxPage* box = page->holeOutBox();
    ASSERT_NE(box, nullptr);
    // hole() counts from 0 and the texts from 1, so after index 0 the question names Hole 2.
    EXPECT_EQ(Text(box->textLabel), "Hole Out !\nRestart at Hole2.");
    EXPECT_FALSE(page->IsShown());
    // The last start while the question is open is for the guard with -1 in place of a waiting
    // time, so no guard is due over the hidden page.
    EXPECT_EQ(starts_.back(), (TimerStart{296, -1}));
    // Close() takes the index of the answer: 0 is the first button, 1 the second.
    box->Close(0);
    Pump();
    EXPECT_EQ(course->hole(), 1);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(Text(page->holeLine()), "Hole 2  Par 4  400");
    // The second hole has no hazards, so rows left here would be those of the first hole.
    EXPECT_EQ(page->infoList()->GetCount(), 0);

    // The last hole: the second answer keeps it.
    TapCentre(page->holeOutButton());
    // The box is asked for again at each step, because the one before was closed and its pointer
    // must not be used any more.
    ASSERT_NE(page->holeOutBox(), nullptr);
    EXPECT_EQ(Text(page->holeOutBox()->textLabel), "Finish Round !");
    starts_.clear();
    page->holeOutBox()->Close(1);
    Pump();
    EXPECT_EQ(course->hole(), 1);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(starts_, (std::vector<TimerStart>{{295, 5000}, {296, 10000}}));

    // The first ends the round: the page closes and the course is back at
    // hole 1.
    TapCentre(page->holeOutButton());
    ASSERT_NE(page->holeOutBox(), nullptr);
    page->holeOutBox()->Close(0);
    Pump();
    // The course belongs to the fixture and not to the page, so its hole can still be read after
    // the page has closed.
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(course->hole(), 0);
}

// ---- the start page ------------------------------------------------------------------

TEST_F(GolfPagesTest, ThreeStagesFromClubToTheFirstHole) {
    // The maker must be registered before a page can be made by name; TearDown resets the makers
    // again.
    RegisterMenuPages();
    auto* clubs = dynamic_cast<GolfPage*>(MakeMenuPage({"GolfPage", {0, 0}, 2, nullptr}));
    ASSERT_NE(clubs, nullptr);
    clubs->Show();
    Pump();
    EXPECT_EQ(clubs->stage(), GolfPage::kClubs);
    EXPECT_EQ(Text(clubs->title()), "Golf Clubs");
    EXPECT_EQ(Rows(clubs->list()), (std::vector<std::string>{"Alder Links", "Birch Park"}));
    EXPECT_EQ(clubs->list()->rowHeight, 45);

    // Club: the question with "Route" as the second answer.
    clubs->SelectItem(0);
    Pump();
    EXPECT_FALSE(clubs->IsShown());
    auto* box = dynamic_cast<MessageBoxPage*>(clubs->child());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Text(box->textLabel), "Do you want to play?");
    EXPECT_EQ(Utf16ToUtf8String(box->buttons[1]->text()), "Route");
    box->Close(0);
    Pump();

    // Tee: W, Q, R lists White and Red; Red is the third tee box.
    auto* tees = dynamic_cast<GolfPage*>(clubs->child());
    // Each stage is the child of the one before: clubs, tees, holes, play. The question box takes
    // the same place for a while, so child() is read again after each answer and the cast checks
    // which of them is there.
    ASSERT_NE(tees, nullptr);
    EXPECT_EQ(Text(tees->title()), "Alder Links");
    EXPECT_EQ(Rows(tees->list()), (std::vector<std::string>{"White", "Red"}));
    tees->SelectItem(1);
    Pump();
    // The row has to be turned back into a tee index. Taking row 1 as the index would choose the
    // 380 yd box of the colour that is not listed.
    EXPECT_EQ(clubs->course()->tee(), 2);
    box = dynamic_cast<MessageBoxPage*>(tees->child());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Text(box->textLabel), "Start at Hole1?");
    EXPECT_EQ(Utf16ToUtf8String(box->buttons[1]->text()), "Select");
    // The second answer opens the hole list instead of starting at the first hole.
    box->Close(1);
    Pump();

    // Hole: the red tee's rows in yards.
    auto* holes = dynamic_cast<GolfPage*>(tees->child());
    ASSERT_NE(holes, nullptr);
    EXPECT_EQ(Text(holes->title()), "Select Hole");
    EXPECT_EQ(Rows(holes->list()), (std::vector<std::string>{"Hole 1  Par 3  330 yds  stroke 9",
                                                              "Hole 2  Par 3  330 yds  stroke 9"}));
    holes->SelectItem(1);
    Pump();
    auto* play = dynamic_cast<GolfPlayPage*>(holes->child());
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(clubs->course()->hole(), 1);
    EXPECT_EQ(Text(play->holeLine()), "Hole 2  Par 3  330");
    EXPECT_EQ(play->holeLine()->iconFrame, 13);  // R
    EXPECT_FALSE(holes->IsShown());

    // Closing the play page shows the hole list again, at hole 1 again.
    TapCentre(play->closeButton());
    Pump();
    EXPECT_EQ(holes->child(), nullptr);
    EXPECT_TRUE(holes->IsShown());
    EXPECT_EQ(clubs->course()->hole(), 0);

    // The list's close button closes one stage at a time.
    TapCentre(holes->list()->closeButton);
    Pump();
    EXPECT_TRUE(tees->IsShown());
    // Only the clubs and tees pages are left; the hole list is gone and not just hidden.
    EXPECT_EQ(GetPageCount(), 2);
}

TEST_F(GolfPagesTest, HoleRowsInTheDisplayUnit) {
    struct Case {
        uint8_t unit;
        const char* second;
    } cases[] = {
        {1, "Hole 8  Par 5  134 yds  stroke 11"},  // 123 m shown in yards
        {0, "Hole 8  Par 5  123 m  stroke 11"},
    };
    // The unit is set before the page is made, since the rows get their text when the list is
    // filled. A course in metres is shown once converted and once as stored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        settings_.SetDistanceUnit(c.unit);
        auto course = Loaded(1);  // Birch Park, DU "M"
        // Pins the conversion that the literal 134 above depends on, so a change in rounding fails
        // here and not as a puzzling row text.
        ASSERT_EQ(MetresToYards(123), 134);
        auto* holes = new GolfPage(nullptr, GolfPage::kHoles, course);
        holes->Show();
        Pump();
        ASSERT_EQ(holes->list()->GetCount(), 2);
        EXPECT_EQ(Text(holes->list()->GetItem(1)), c.second);
        holes->Destroy();
        Pump();
    }
    // A course in yards on a metric display: the play page converts the
    // tee distance.
    settings_.SetDistanceUnit(0);
    auto course = Loaded(0);
    GolfPlayPage* page = OpenPlay(course);
    EXPECT_TRUE(page->displayInMetres());
    EXPECT_EQ(Text(page->holeLine()), "Hole 1  Par 4  " + std::to_string(YardsToMetres(400)));
    EXPECT_EQ(Text(page->strokeLine()), " m  stroke 7");
}

TEST_F(GolfPagesTest, RouteShowsTheClubOnThePositionPage) {
    auto* clubs = new GolfPage(nullptr, GolfPage::kClubs, nullptr);
    clubs->Show();
    Pump();
    clubs->SelectItem(0);
    Pump();
    auto* box = dynamic_cast<MessageBoxPage*>(clubs->child());
    ASSERT_NE(box, nullptr);
    box->Close(1);
    Pump();
    auto* position = dynamic_cast<PositionPage*>(clubs->child());
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(Text(position->titleLabel), "Alder Links");
    const InfoLabel* address = position->addressBox;
    // Commas break the address into lines and one space after a comma is dropped. The postcode
    // joins the last line after ", " and gets no line of its own.
    EXPECT_EQ(Utf16ToUtf8String(address->text()), "1 Club Road\rGreenfield\rShire, GF1 2AB");
    EXPECT_EQ(Utf16ToUtf8String(address->thirdText), "+44 1234 5678");
    // The web address is split after its first slash, the slash staying with the first part.
    EXPECT_EQ(Utf16ToUtf8String(address->notes[0]), "www.alder.example/");
    EXPECT_EQ(Utf16ToUtf8String(address->notes[1]), "golf/play");
    EXPECT_FALSE(clubs->IsShown());
    position->Destroy();
    Pump();
    EXPECT_TRUE(clubs->IsShown());
    EXPECT_EQ(clubs->child(), nullptr);
}

TEST_F(GolfPagesTest, ACourseThatDoesNotLoadListsNoTeesAndRouteShowsTheClubsAgain) {
    // A third course whose element never ends.
    root_.WriteFile("golf.db", cardbuilder::GolfDbText(Courses()) + "<GC NM=\"Zulu\"><HD DU=\"M\">");
    auto* clubs = new GolfPage(nullptr, GolfPage::kClubs, nullptr);
    clubs->Show();
    Pump();
    // The unfinished course still gets its row: indexing needs only the name in the start tag,
    // while the missing end shows up when the course is loaded.
    ASSERT_EQ(Rows(clubs->list()), (std::vector<std::string>{"Alder Links", "Birch Park", "Zulu"}));
    clubs->SelectItem(2);
    Pump();
    // Loading has failed, yet the question is still asked, so both answers have to cope with a
    // course that has no record.
    EXPECT_EQ(clubs->course()->loadedIndex(), -1);
    auto* box = dynamic_cast<MessageBoxPage*>(clubs->child());
    ASSERT_NE(box, nullptr);
    box->Close(1);  // "Route"
    Pump();
    EXPECT_TRUE(clubs->IsShown());
    EXPECT_EQ(clubs->child(), nullptr);
    // With no record there is no position page to open, so the clubs page is the only one left and
    // is shown again.
    EXPECT_EQ(GetPageCount(), 1);

    clubs->SelectItem(2);
    Pump();
    dynamic_cast<MessageBoxPage*>(clubs->child())->Close(0);
    Pump();
    auto* tees = dynamic_cast<GolfPage*>(clubs->child());
    ASSERT_NE(tees, nullptr);
    EXPECT_EQ(tees->list()->GetCount(), 0);
    EXPECT_EQ(Text(tees->title()), "");
}

TEST(GolfPageTexts, AddressAndWebAddress) {
    struct Case {
        std::optional<std::string> address, postcode;
        std::u16string expected;
    } cases[] = {
        {"1 Road, Town, Shire", "AB1", u"1 Road\rTown\rShire, AB1"},
        {"1 Road,Town", std::nullopt, u"1 Road\rTown"},
        {"Hill,  Dale", "", u"Hill\r Dale"},
        {std::nullopt, "AB1 2CD", u"AB1 2CD"},
        {std::nullopt, std::nullopt, u""},
    };
    // A missing and an empty postcode give the same text, with no trailing comma. Of the two
    // spaces in "Hill,  Dale" only one is dropped.
    for (const Case& c : cases) EXPECT_EQ(GolfAddressText(c.address, c.postcode), c.expected);
    // The split looks only for the first slash, so with a scheme in front it falls between the two
    // slashes after the colon.
    EXPECT_EQ(GolfWebText("http://x.org/a"), u"http:/\r/x.org/a");
    EXPECT_EQ(GolfWebText("club.org"), u"club.org");
}

// ---- pictures ------------------------------------------------------------------------

TEST_F(GolfPagesTest, PagesDrawnWithTheCardsPictures) {
    struct Size {
        int32_t w, h;
    };
    const std::filesystem::path review = std::filesystem::current_path() / "review";
    std::filesystem::create_directories(review);
    const std::filesystem::path images = DataPath("../../tools/cardbuilder/images");
    for (const Size s : {Size{800, 480}, Size{480, 272}, Size{320, 240}}) {
        SCOPED_TRACE(s.w);
        while (GetPageCount() > 0) PopPage();
        // SetUp has already built a screen of 800 x 480, so every size starts by taking down the
        // one before, after its pages are closed.
        ToolkitFixture::TearDown();
        SetUpScreen(s.w, s.h);
        std::vector<cardbuilder::SetListEntry> list;
        std::vector<ArchiveSet> sets;
        std::string error;
        ASSERT_TRUE(cardbuilder::ReadSetLists(images, &list, &error)) << error;
        // There are two layouts, and the 320 x 240 screen uses the pictures of the 480 one.
        ASSERT_TRUE(cardbuilder::LoadLayoutSets(images, s.w == 800 ? "800" : "480", list, &sets, &error)) << error;
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(sets);
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        FontMgr fonts(LayoutFontConfig(s.w, s.h));
        // The skip returns from the test, so it has to come before the global font pointer is set
        // to this loop's local manager.
        if (!fonts.HasFaces()) GTEST_SKIP() << "no DejaVu fonts installed";
        pgFontMgr = &fonts;
        (new Widget(nullptr, 0, 0, s.w, s.h, true))->Show();
        Pump();

        // ASSERT inside the lambda returns from the lambda only; the test goes on with the next
        // picture.
        auto shot = [&](const std::string& name) {
            Pump();
            auto screen = platform::CreateHeadlessScreen(s.w, s.h);
            ASSERT_TRUE(screen->Present(pixels_.data(), s.w, s.h, s.w));
            const std::string file = (review / ("golf_" + name + "_" + std::to_string(s.w) + "x" +
                                                std::to_string(s.h) + ".png")).string();
            ASSERT_TRUE(screen->SavePng(file)) << file;
        };
        auto* clubs = new GolfPage(nullptr, GolfPage::kClubs, nullptr);
        clubs->Show();
        shot("clubs");
        // The course and the red tee are set directly, without the questions. ShowCourse() below
        // needs a loaded course, and the later pages share this same object, so the clubs page has
        // to stay open until they are done.
        clubs->course()->LoadCourse(0);
        clubs->course()->SetTee(2);
        clubs->Hide();
        clubs->ShowCourse();
        shot("route");
        ASSERT_NE(clubs->child(), nullptr);
        clubs->child()->Destroy();
        Pump();
        auto* holes = new GolfPage(nullptr, GolfPage::kHoles, clubs->course());
        holes->Show();
        shot("holes");
        holes->Destroy();
        SharedState state;
        state.batteryPercent = 60;
        pgSharedState = &state;
        // 30 m further back the player is 330 m from the green centre, so the bunker at -20, 320 m
        // from it, is now listed and the picture has both bunkers.
        gps_.Stand(North(-30), 3);
        auto* play = new GolfPlayPage(nullptr, clubs->course(), &gps_);
        play->Show();
        shot("play");
        TapCentre(play->holeOutButton());
        shot("holeout");
        while (GetPageCount() > 0) PopPage();
        Pump();
        // state and fonts are local to this round of the loop, so both global pointers are changed
        // back before the two go out of scope, and only after the pages using them are closed.
        pgSharedState = nullptr;
        pgFontMgr = fonts_.get();
    }
}

}  // namespace
}  // namespace nav::test
