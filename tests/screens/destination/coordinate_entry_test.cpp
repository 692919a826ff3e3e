// The coordinate page: the rows' parsing in degrees and on the National
// Grid, the key rules on the active row, the one-way grid switch, and the
// page on the real UI loop at the screen sizes: typing by taps, OK opening
// the map browse page, the error box and the failing row after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/national_grid.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/destination/coordinate_entry_page.h"
#include "nav/screens/destination/location_detail_page.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/screens/map/widgets/road_texts.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_page.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/text_label.h"
#include "page_test_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace coordpage {

// ---- Parsing --------------------------------------------------------------------------

std::u16string U(std::string_view utf8) { return Utf8ToUtf16String(utf8); }

// Row 0 is the longitude and row 1 the latitude, both typed without a minus sign; the flags carry
// the hemisphere. The wanted degrees are read only when errorRow is -1, so refused cases just
// leave zeros there.
struct DegreeCase {
    const char* name;
    const char* row0;
    const char* row1;
    bool east, north;
    int errorRow;  // -1: accepted
    double lon, lat;
};

// The parts add up before the sign is applied: 8°30' west is -(8 + 30/60) = -8.5.
TEST(CoordinateParseTest, DegreeRows) {
    // Minutes and seconds may each reach 60, but the limits of 90 and 180 hold for the sum: 89°60'
    // is exactly 90 and passes, while 90°0'1" fails. The last two cases fix the order of the
    // checks: an empty row is reported before a badly formed one, and of two badly formed rows the
    // first is named.
    const DegreeCase cases[] = {
        {"decimal degrees north", "1°", "47.5°", true, true, -1, 1, 47.5},
        {"degrees and minutes west", "8°30'", "1°", false, true, -1, -8.5, 1},
        {"south negates the latitude", "1°", "47.5°", true, false, -1, 1, -47.5},
        {"minutes without degrees", "12'", "1°", true, true, -1, 0.2, 1},
        {"seconds alone", "36\"", "1°", true, true, -1, 0.01, 1},
        {"degrees and seconds", "1°36\"", "1°", true, true, -1, 1.01, 1},
        {"decimal minutes", "1°30.5'", "1°", true, true, -1, 1 + 30.5 / 60, 1},
        {"seconds 60 accepted", "1°0'60\"", "1°", true, true, -1, 1 + 60.0 / 3600, 1},
        {"minutes 60 accepted", "1°60'", "1°", true, true, -1, 2, 1},
        {"the pole", "1°", "90°", true, true, -1, 1, 90},
        {"89 degrees 60 minutes is the pole", "1°", "89°60'", true, true, -1, 1, 90},
        {"longitude 180", "180°", "1°", false, true, -1, -180, 1},
        {"seconds 60.1 rejected", "1°0'60.1\"", "1°", true, true, 0, 0, 0},
        {"minutes 60.5 rejected", "1°", "1°60.5'", true, true, 1, 0, 0},
        {"no sign", "1°", "47.5", true, true, 1, 0, 0},
        {"digits after the last sign", "12°30", "1°", true, true, 0, 0, 0},
        {"signs out of order", "12'30°", "1°", true, true, 0, 0, 0},
        {"a sign twice", "12°30°", "1°", true, true, 0, 0, 0},
        {"latitude a millionth past the pole", "1°", "90.000001°", true, true, 1, 0, 0},
        {"latitude one second past the pole", "1°", "90°0'1\"", true, true, 1, 0, 0},
        {"latitude 95", "1°", "95°", true, true, 1, 0, 0},
        {"longitude past 180", "180.000001°", "1°", true, true, 0, 0, 0},
        {"longitude 180 and a minute", "180°1'", "1°", true, true, 0, 0, 0},
        {"empty row 0", "", "1°", true, true, 0, 0, 0},
        {"empty row 1 before a bad row 0", "47.5", "", true, true, 1, 0, 0},
        {"bad row 0 before a bad row 1", "47.5", "12", true, true, 0, 0, 0},
    };
    for (const DegreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CoordinateParse p = ParseDegreeRows(U(c.row0), U(c.row1), c.east, c.north);
        if (c.errorRow >= 0) {
            EXPECT_FALSE(p.ok);
            EXPECT_EQ(p.errorRow, c.errorRow);
            continue;
        }
        // A fatal failure leaves the whole test, so the cases after this one do not run.
        ASSERT_TRUE(p.ok);
        // Sums such as 1 + 36/3600 need not equal the literal 1.01 to the last bit, hence a
        // tolerance instead of an exact comparison.
        EXPECT_NEAR(p.lonDeg, c.lon, 1e-12);
        EXPECT_NEAR(p.latDeg, c.lat, 1e-12);
    }
}

// Both rows are whole metres, and errorRow is -1 for a pair that must be accepted.
struct GridCase {
    const char* name;
    const char* easting;
    const char* northing;
    int errorRow;
};

TEST(CoordinateParseTest, GridRows) {
    // Length is checked apart from value: an easting holds at most six characters and a northing
    // seven, so "0000001" is refused although it stands for 1. Both upper limits are inclusive, as
    // the first case and its two neighbours one metre further show.
    const GridCase cases[] = {
        {"the grid's far corner", "700000", "1300000", -1},
        {"the origin", "0", "0", -1},
        {"easting one metre more", "700001", "1300000", 0},
        {"northing one metre more", "700000", "1300001", 1},
        {"a 7-digit easting of a small value", "0000001", "1", 0},
        {"an 8-digit northing of a small value", "1", "00000001", 1},
        {"empty easting", "", "1", 0},
        {"empty northing", "1", "", 1},
        {"a point in the easting", "1.5", "1", 0},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CoordinateParse p = ParseGridRows(U(c.easting), U(c.northing));
        EXPECT_EQ(p.ok, c.errorRow < 0);
        if (c.errorRow >= 0) {
            EXPECT_EQ(p.errorRow, c.errorRow);
        }
    }
}

// The wanted values come from the same two conversions the parser is expected to use, grid to
// latitude and longitude and then the datum shift, which is why they can be compared almost bit
// for bit.
TEST(CoordinateParseTest, GridReferenceBecomesWgs84) {
    // The grid reference of the published worked example; the single
    // Helmert set puts it some 120 m from its OSGB36 place.
    const CoordinateParse p = ParseGridRows(u"651410", u"313177");
    ASSERT_TRUE(p.ok);
    double lon = 0, lat = 0, wantLon = 0, wantLat = 0;
    GridToLatLon(651410, 313177, &lon, &lat);
    DatumToWgs84(lon, lat, &wantLon, &wantLat);
    EXPECT_DOUBLE_EQ(p.lonDeg, wantLon);
    EXPECT_DOUBLE_EQ(p.latDeg, wantLat);
    // Fixed figures guard against a mistake in the helpers themselves, which the comparison above
    // would share. A thousandth of a degree is about 111 m of latitude, and about 67 m of
    // longitude this far north.
    EXPECT_NEAR(p.latDeg, 52.658, 0.001);
    EXPECT_NEAR(p.lonDeg, 1.716, 0.001);
}

// ---- The page -------------------------------------------------------------------------

// Key tokens: digits, "." the point, "<" delete, "d", "m", "s" the degree,
// minute and second signs.
int KeyOf(char c) {
    // The result is both the argument of OnKey and the index into the page's keys. The digits 1 to
    // 9 come first, so '1' is 0 and '7' is 6, and the zero follows them at 9.
    switch (c) {
        case '0': return 9;
        case '.': return 10;
        case '<': return 11;
        case 'd': return 12;
        case 'm': return 13;
        case 's': return 14;
        // Only '1' to '9' may arrive here; TapKeys uses the result as an index without checking
        // it, so a token must be one of those listed above.
        default: return c - '1';
    }
}

// Runs the page against a map control factory that notes what it is asked to open, a vehicle
// position the test can set, and a sink that keeps the reported lines. These hooks are global and
// point into the fixture, so TearDown must take each of them back.
class CoordinatePageTest : public ToolkitFixture {
protected:
    void SetUp() override {
        SetUpScreen(800, 480);
        SetUpServices();
    }

    // Kept apart from SetUp so that the size tests can choose another screen first and then share
    // the rest.
    void SetUpServices() {
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        cardbuilder::StringArcLanguage en = TestLanguage("m");
        // These entries supply the captions the tests look for on the OK and grid buttons.
        en.resident[0][60] = "OK";
        en.resident[0][237] = "Grid";
        en.resident[2] = {""};
        // The four letters sit at the even indices 0, 2, 4 and 6, with blanks between them; the
        // hemisphere buttons show them.
        en.resident[4] = {"N", "", "E", "", "S", "", "W"};
        InstallStringArc(root_, en);

        // The origin is a global, so the old value is taken before it is replaced and put back in
        // TearDown; otherwise later tests would measure from this one's origin.
        savedOrigin_ = gMapOrigin;
        SetMapOrigin(originLon_, originLat_);
        ResetPageMakers();
        SetMapControlFactory(&factory_);
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
        // The source reads vehicle_ when it is called, not when it is installed, so a test may
        // still move the vehicle before it opens the page.
        SetVehiclePositionSource([this](VehiclePosition* out) {
            out->matchType = 1;
            out->point = vehicle_;
            return true;
        });
    }

    void TearDown() override {
        // The toolkit goes down first, while the hooks and the text table are still in place; only
        // then are the globals cleared.
        ToolkitFixture::TearDown();
        SetVehiclePositionSource({});
        SetPageReportSink({});
        SetMapControlFactory(nullptr);
        ResetPageMakers();
        gMapOrigin = savedOrigin_;
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    CoordinateEntryPage* Open() {
        auto* page = new CoordinateEntryPage(nullptr);
        page->Show();
        Pump();
        return page;
    }

    // Calls the key handler directly, without pen or button, so a key that is disabled or hidden
    // still reaches the page's own rules. TapKeys takes the way through the screen instead.
    static void Press(CoordinateEntryPage* page, std::string_view tokens) {
        for (char c : tokens) page->OnKey(KeyOf(c));
    }

    // Widget positions are relative to the parent, so the centre is summed up the chain. On the
    // 800x480 screen the clear button of row 1 has its centre at 636 + 24 = 660 inside its field;
    // the field's 101 makes that 761.
    void TapOn(const Widget* w) {
        int32_t x = w->x() + w->width() / 2;
        int32_t y = w->y() + w->height() / 2;
        for (const Widget* p = w->parent(); p != nullptr; p = p->parent()) {
            x += p->x();
            y += p->y();
        }
        Tap(x, y);
    }
    void TapKeys(CoordinateEntryPage* page, std::string_view tokens) {
        for (char c : tokens) TapOn(page->keys[static_cast<size_t>(KeyOf(c))]);
    }

    // Reads the row's stored text, not the caption of its field; KeyRules checks for row 0 that
    // the two agree.
    static std::string Text(const CoordinateEntryPage* page, int row) {
        return Utf16ToUtf8String(page->texts[static_cast<size_t>(row)]);
    }
    static std::string Caption(const ImageButton* b) { return Utf16ToUtf8String(b->text()); }

    // A short prefix takes in the longer ones: "coords" also matches the "coords ok" and "coords
    // error" lines, so tests that press OK ask for the longer form.
    std::vector<std::string> Lines(std::string_view prefix) const { return LinesStartingWith(lines_, prefix); }

    TempDir root_;
    // West of Greenwich and north of the equator; the vehicle at the
    // origin itself, so only the absolute position tells the hemispheres.
    double originLon_ = -3;
    double originLat_ = 50;
    MapPoint vehicle_{0, 0};
    NoteFactory factory_;
    // Grows through the whole test and is never emptied, so a check for an exact list covers
    // everything reported since SetUp.
    std::vector<std::string> lines_;
    MapOrigin savedOrigin_;
};

TEST_F(CoordinatePageTest, HemispheresStartFromTheVehicleAndToggle) {
    CoordinateEntryPage* page = Open();
    EXPECT_EQ(page->eastFlag, 0);
    EXPECT_EQ(page->northFlag, 1);
    EXPECT_EQ(Caption(page->hemisphereButtons[0]), "W");
    EXPECT_EQ(Caption(page->hemisphereButtons[1]), "N");
    EXPECT_EQ(page->activeRow, 0);
    // The entry look marks the active row, and only one of the two fields may carry it.
    EXPECT_TRUE(page->fields[0]->entryLook);
    EXPECT_FALSE(page->fields[1]->entryLook);

    TapOn(page->hemisphereButtons[0]);
    TapOn(page->hemisphereButtons[1]);
    EXPECT_EQ(page->eastFlag, 1);
    EXPECT_EQ(page->northFlag, 0);
    EXPECT_EQ(Caption(page->hemisphereButtons[0]), "E");
    EXPECT_EQ(Caption(page->hemisphereButtons[1]), "S");
}

TEST_F(CoordinatePageTest, SouthEastVehicle) {
    gMapOrigin = MapOrigin{};
    SetMapOrigin(2, -1);
    // Both offsets from the origin are negative, yet the page must start in the east: the origin's
    // 2 degrees outweigh the small step. Judging by the sign of the relative point would give W
    // here.
    vehicle_ = MapPoint{-100, -100};
    CoordinateEntryPage* page = Open();
    EXPECT_EQ(page->eastFlag, 1);
    EXPECT_EQ(page->northFlag, 0);
    EXPECT_EQ(Caption(page->hemisphereButtons[0]), "E");
    EXPECT_EQ(Caption(page->hemisphereButtons[1]), "S");
}

struct KeyCase {
    const char* name;
    const char* keys;
    const char* row0;
    const char* row1;
    int activeRow;
};

TEST_F(CoordinatePageTest, KeyRules) {
    // A sign after a whole number leaves the row open, since smaller parts may follow. A sign
    // after a decimal, or the seconds sign, finishes the row and moves on: in "12.5d3" the 3 lands
    // in row 1. Refused keys leave the text as it was, so "12m3d" keeps its 3 and drops only the
    // degree sign.
    const KeyCase cases[] = {
        {"a second point is ignored", "1.2.", "1.2", "", 0},
        {"a point right after a sign is ignored", "12d.", "12°", "", 0},
        {"minutes without degrees", "12m", "12'", "", 0},
        {"a degree sign after a minute sign is ignored", "12m3d", "12'3", "", 0},
        {"a sign twice is ignored", "1d1d", "1°1", "", 0},
        {"a decimal closed by a sign ends the row", "12.5d3", "12.5°", "3", 1},
        {"decimal minutes end the row", "1d30.5m7", "1°30.5'", "7", 1},
        {"the seconds sign ends the row", "1d2m3s4", "1°2'3\"", "4", 1},
        {"on an empty row only digits count", ".dms<", "", "", 0},
        {"a sign needs a digit before it", "1.d", "1.", "", 0},
        {"delete takes the last character", "12d<<", "1", "", 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinateEntryPage* page = Open();
        Press(page, c.keys);
        EXPECT_EQ(Text(page, 0), c.row0);
        EXPECT_EQ(Text(page, 1), c.row1);
        EXPECT_EQ(page->activeRow, c.activeRow);
        EXPECT_EQ(page->fields[0]->entryLook, c.activeRow == 0);
        EXPECT_EQ(Utf16ToUtf8String(page->fields[0]->text()), c.row0);
        // Every case gets a fresh page, and the old one is gone before the next opens, so no text
        // or active row carries over.
        page->Destroy();
        Pump();
    }
}

TEST_F(CoordinatePageTest, NoDigitAfterAClosedDecimalEvenWhenTheRowIsChosenAgain) {
    CoordinateEntryPage* page = Open();
    Press(page, "12.5d");
    ASSERT_EQ(page->activeRow, 1);
    // Choosing the row again does not reopen it: the digit, the point and the minute sign are all
    // refused after "12.5°". Deleting the degree sign does reopen it, and the next 3 gives
    // "12.53".
    page->ActivateRow(0);
    Press(page, "3.m");
    EXPECT_EQ(Text(page, 0), "12.5°");
    Press(page, "<3");
    EXPECT_EQ(Text(page, 0), "12.53");
}

TEST_F(CoordinatePageTest, FieldHoldsAtMost255Characters) {
    CoordinateEntryPage* page = Open();
    Press(page, std::string(300, '7'));
    EXPECT_EQ(page->texts[0].size(), CoordinateEntryPage::kMaxFieldUnits);
    // A sign counts towards the limit like a digit. On a full row it is refused; after one
    // deletion it takes the freed place, as a single UTF-16 unit.
    Press(page, "d");
    EXPECT_EQ(page->texts[0].size(), CoordinateEntryPage::kMaxFieldUnits);
    Press(page, "<d");
    EXPECT_EQ(page->texts[0].size(), CoordinateEntryPage::kMaxFieldUnits);
    EXPECT_EQ(page->texts[0].back(), u'\u00B0');
}

TEST_F(CoordinatePageTest, EveryKeyAndClearReportsTheRow) {
    CoordinateEntryPage* page = Open();
    Press(page, "1d2m3s");
    Press(page, ".");
    page->OnClear(0);
    // A line is written for every key, even one that is ignored, and names the row the key was
    // meant for. The seconds sign is therefore reported on row 0 although it moves the entry to
    // row 1, where the ignored point then reports an empty text. The double quote is escaped
    // inside the quoted text.
    const std::vector<std::string> want = {
        "coords row=0 text=\"1\"",        "coords row=0 text=\"1°\"",          "coords row=0 text=\"1°2\"",
        "coords row=0 text=\"1°2'\"",     "coords row=0 text=\"1°2'3\"",       "coords row=0 text=\"1°2'3\\\"\"",
        "coords row=1 text=\"\"",         "coords row=0 text=\"\"",
    };
    EXPECT_EQ(Lines("coords"), want);
    // Clearing a row also makes it the active one; before the clear it was row 1.
    EXPECT_EQ(page->activeRow, 0);
}

TEST_F(CoordinatePageTest, GridSwitchIsOneWay) {
    CoordinateEntryPage* page = Open();
    TapKeys(page, "12d");
    TapOn(page->fields[1]);
    TapKeys(page, "3d");
    TapOn(page->gridButton);
    ASSERT_EQ(page->gridMode, 1);
    EXPECT_EQ(Text(page, 0), "");
    EXPECT_EQ(Text(page, 1), "");
    EXPECT_EQ(page->activeRow, 0);
    // The page opened on W, so the switch itself must have set the east; the grid's rows have no
    // hemisphere to choose.
    EXPECT_EQ(Caption(page->hemisphereButtons[0]), "E");
    EXPECT_EQ(Caption(page->hemisphereButtons[1]), "N");
    EXPECT_FALSE(page->keys[10]->enabled());
    EXPECT_FALSE(page->gridButton->enabled());
    for (int k = 12; k < 15; ++k) EXPECT_EQ(page->keys[static_cast<size_t>(k)]->IsShown(), 0) << k;
    EXPECT_NE(page->keys[9]->IsShown(), 0);

    // The hemisphere buttons and the point do nothing any more.
    TapOn(page->hemisphereButtons[0]);
    // Calling the handlers directly shows that they refuse by themselves in grid mode and do not
    // depend on the buttons being disabled or hidden.
    page->OnHemisphere(1);
    EXPECT_EQ(Caption(page->hemisphereButtons[0]), "E");
    EXPECT_EQ(Caption(page->hemisphereButtons[1]), "N");
    TapKeys(page, "12.");
    page->OnKey(10);
    page->OnKey(12);
    EXPECT_EQ(Text(page, 0), "12");
    // A second switch must not empty the rows again, as the first one did.
    page->OnGrid();
    EXPECT_EQ(Text(page, 0), "12");
}

TEST_F(CoordinatePageTest, MakerBuildsThePage) {
    RegisterCoordinatePage();
    PageRequest request;
    request.target = "CoordinateEntryPage";
    Page* page = MakePage(request);
    // The cast gives null both when no maker answered and when the page is of another class, so
    // one check covers the two.
    EXPECT_NE(dynamic_cast<CoordinateEntryPage*>(page), nullptr);
}

// ---- At the screen sizes ------------------------------------------------------------------

struct SizeCase {
    int32_t w, h;
    // Top of the first entry row, height of a row, and the space between the two rows.
    int32_t rowY, rowH, rowGap;
    // keyDx and keyDy are steps from one key's edge to the next one's, so they include the gap: at
    // 800x480 a key is 144 wide and the step is 152. signX is the left edge of the separate column
    // of signs.
    int32_t keyY, keyW, keyH, keyDx, keyDy, signX;
};

class CoordinateSizeTest : public CoordinatePageTest, public ::testing::WithParamInterface<SizeCase> {
protected:
    // Does not call the parent's SetUp, which would set up the 800x480 screen.
    void SetUp() override {
        SetUpScreen(GetParam().w, GetParam().h);
        SetUpServices();
    }
};

// Widgets that only touch do not overlap. The positions are used as they stand, so both widgets
// must have the same parent.
bool Overlap(const Widget* a, const Widget* b) {
    return a->x() < b->x() + b->width() && b->x() < a->x() + a->width() && a->y() < b->y() + b->height() &&
           b->y() < a->y() + a->height();
}

TEST_P(CoordinateSizeTest, Layout) {
    const SizeCase c = GetParam();
    CoordinateEntryPage* page = Open();
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        const ImageButton* hemi = page->hemisphereButtons[static_cast<size_t>(r)];
        const ImageButton* field = page->fields[static_cast<size_t>(r)];
        const ImageButton* clear = page->clearButtons[static_cast<size_t>(r)];
        const int32_t y = c.rowY + r * (c.rowH + c.rowGap);
        EXPECT_EQ(hemi->x(), 5);
        EXPECT_EQ(hemi->y(), y);
        EXPECT_EQ(hemi->width(), 92);
        EXPECT_EQ(hemi->height(), c.rowH);
        EXPECT_EQ(field->x(), 101);
        EXPECT_EQ(field->y(), y);
        EXPECT_EQ(field->width(), c.w - 8 - 101);
        // The clear button lies inside its field, so it is measured from the field's edge: at 800
        // wide the field is 691 wide, and the button runs from 636 to 685, leaving 6 pixels free.
        EXPECT_EQ(clear->x(), field->width() - 55);
        EXPECT_EQ(clear->y(), 3);
        EXPECT_EQ(clear->width(), 49);
        EXPECT_EQ(clear->height(), c.rowH - 6);
    }
    const int32_t rowH = gUiRowHeight(c.h);
    int32_t closeW = 0, closeH = 0;
    page->GetImageSize(gMenuImageSet, 13, &closeW, &closeH);
    // The grid button takes a fifth of what the close button leaves. The 3 are single pixels:
    // before the grid button, between it and OK, and after OK.
    const int32_t gridW = (c.w - closeW - 3) / 5;
    EXPECT_EQ(page->gridButton->x(), 1);
    EXPECT_EQ(page->gridButton->y(), c.h - rowH);
    EXPECT_EQ(page->gridButton->width(), gridW);
    EXPECT_EQ(page->okButton->x(), gridW + 2);
    EXPECT_EQ(page->okButton->x() + page->okButton->width(), c.w - closeW - 1);
    EXPECT_EQ(Caption(page->gridButton), "Grid");
    EXPECT_EQ(Caption(page->okButton), "OK");

    // Only widgets placed directly on the page belong here. The lower entry row is enough, as it
    // is the one nearer the keys; each key joins the list once checked, so later keys are compared
    // with it too.
    std::vector<const Widget*> placed = {page->hemisphereButtons[1], page->fields[1], page->gridButton,
                                         page->okButton, page->closeButton()};
    for (int k = 0; k < CoordinateEntryPage::kKeys; ++k) {
        SCOPED_TRACE(k);
        const ImageButton* key = page->keys[static_cast<size_t>(k)];
        const bool sign = k >= 12;
        // The first twelve keys fill rows of four: at 800x480 key 9, the zero, is in column 1 of
        // row 2, at x 8 + 152 = 160 and y 170 + 2 * 81 = 332. The three signs stand below each
        // other in their own column.
        EXPECT_EQ(key->x(), sign ? c.signX : 8 + (k % 4) * c.keyDx);
        EXPECT_EQ(key->y(), c.keyY + (sign ? k - 12 : k / 4) * c.keyDy);
        EXPECT_EQ(key->width(), c.keyW);
        EXPECT_EQ(key->height(), c.keyH);
        EXPECT_LE(key->x() + key->width(), c.w);
        for (const Widget* other : placed) EXPECT_FALSE(Overlap(key, other));
        placed.push_back(key);
    }
    EXPECT_EQ(page->keys[11]->iconFrame, 49);
    EXPECT_EQ(Caption(page->keys[12]), "°");
    EXPECT_EQ(Caption(page->keys[13]), "'");
    EXPECT_EQ(Caption(page->keys[14]), "\"");
    EXPECT_EQ(Caption(page->keys[9]), "0");
}

TEST_P(CoordinateSizeTest, TypedPositionOpensTheMapAndAnErrorReturnsToItsRow) {
    CoordinateEntryPage* page = Open();
    ASSERT_EQ(page->eastFlag, 0);
    TapKeys(page, "8d30m");
    // Whole minutes leave row 0 open, so the second row has to be chosen by hand. The decimal
    // latitude typed next closes row 1, which brings the entry back to row 0.
    TapOn(page->fields[1]);
    TapKeys(page, "47.5d");
    EXPECT_EQ(Text(page, 0), "8°30'");
    EXPECT_EQ(Text(page, 1), "47.5°");
    EXPECT_EQ(page->activeRow, 0);

    TapOn(page->okButton);
    ASSERT_EQ(Lines("coords ok").size(), 1u);
    EXPECT_EQ(Lines("coords ok")[0], "coords ok lat=47.500000 lon=-8.500000");
    ASSERT_NE(dynamic_cast<CtrlHostPage*>(GetTopPage()), nullptr);
    EXPECT_EQ(page->IsShown(), 0);
    ASSERT_EQ(factory_.opened, 1);
    MapPoint want;
    // The conversion takes the longitude first, while the reported line names the latitude first.
    DegreesToMap(-8.5, 47.5, &want);
    EXPECT_EQ(factory_.lastArgs.centre.x, want.x);
    EXPECT_EQ(factory_.lastArgs.centre.y, want.y);
    EXPECT_EQ(factory_.lastArgs.mode, kBrowseModePick);
    EXPECT_EQ(factory_.lastArgs.pickKind, 4);
    EXPECT_EQ(factory_.lastArgs.scale, 10000u);
    EXPECT_EQ(factory_.lastArgs.resultCallback, nullptr);

    // When the map control goes, its host page goes with it and the entry page comes back with its
    // texts and hemisphere unchanged.
    factory_.last->Destroy();
    Pump();
    EXPECT_EQ(GetTopPage(), page);
    EXPECT_NE(page->IsShown(), 0);
    EXPECT_EQ(Text(page, 0), "8°30'");
    EXPECT_EQ(Text(page, 1), "47.5°");
    EXPECT_EQ(page->eastFlag, 0);

    // Row 1 emptied by its clear button, then row 0 chosen: OK fails on row 1.
    TapOn(page->clearButtons[1]);
    EXPECT_EQ(Text(page, 1), "");
    EXPECT_EQ(Text(page, 0), "8°30'");
    EXPECT_EQ(page->activeRow, 1);
    TapOn(page->fields[0]);
    EXPECT_EQ(page->activeRow, 0);
    // Row 0 is active and valid here, so the change to row 1 after the box can only come from the
    // failed parse.
    TapOn(page->okButton);
    EXPECT_EQ(Lines("coords error"), std::vector<std::string>{"coords error=38 row=1"});
    EXPECT_EQ(TopMessage(), 38);
    auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->buttonStyle, 1);
    // The box is 351 wide on the 800-wide screen and 212 on the others.
    EXPECT_EQ(box->boxWidth, std::max<int32_t>(212, GetParam().w == 800 ? 351 : 212));
    EXPECT_EQ(page->IsShown(), 0);
    TapOn(box->buttons[0]);
    EXPECT_EQ(GetTopPage(), page);
    EXPECT_NE(page->IsShown(), 0);
    EXPECT_EQ(page->activeRow, 1);
    EXPECT_TRUE(page->fields[1]->entryLook);
    EXPECT_FALSE(page->fields[0]->entryLook);
    // Still the one map opened before the error; a refused position opens none.
    EXPECT_EQ(factory_.opened, 1);
}

TEST_P(CoordinateSizeTest, GridReferenceOpensTheMap) {
    CoordinateEntryPage* page = Open();
    TapOn(page->gridButton);
    TapKeys(page, "651410");
    // Digits alone never finish a row in grid mode, so the northing needs its field tapped first.
    TapOn(page->fields[1]);
    TapKeys(page, "313177");
    TapOn(page->okButton);
    double lon = 0, lat = 0, wgsLon = 0, wgsLat = 0;
    GridToLatLon(651410, 313177, &lon, &lat);
    DatumToWgs84(lon, lat, &wgsLon, &wgsLat);
    char want[96];
    std::snprintf(want, sizeof want, "coords ok lat=%.6f lon=%.6f", wgsLat, wgsLon);
    EXPECT_EQ(Lines("coords ok"), std::vector<std::string>{want});
    ASSERT_EQ(factory_.opened, 1);
    MapPoint point;
    DegreesToMap(wgsLon, wgsLat, &point);
    EXPECT_EQ(factory_.lastArgs.centre.x, point.x);
    EXPECT_EQ(factory_.lastArgs.centre.y, point.y);

    // A 7-digit easting is refused on its row.
    factory_.last->Destroy();
    Pump();
    TapOn(page->fields[0]);
    // The easting is still there after the map, and row 0 takes the new digit at its end: 651410
    // becomes 6514100, one character over the limit.
    TapKeys(page, "0");
    EXPECT_EQ(Text(page, 0), "6514100");
    TapOn(page->okButton);
    EXPECT_EQ(Lines("coords error"), std::vector<std::string>{"coords error=38 row=0"});
    EXPECT_EQ(TopMessage(), 38);
}

// On the low screens the rows and keys move together: at 480x234 the second row spans 37 to 71 and
// the keys start at 79.
INSTANTIATE_TEST_SUITE_P(Sizes, CoordinateSizeTest,
                         ::testing::Values(SizeCase{800, 480, 9, 59, 8, 170, 144, 71, 152, 81, 640},
                                           SizeCase{480, 272, 9, 34, 6, 95, 85, 42, 89, 48, 383},
                                           SizeCase{480, 234, 1, 34, 2, 79, 85, 36, 89, 40, 383},
                                           SizeCase{320, 240, 1, 34, 2, 79, 56, 36, 60, 40, 252},
                                           SizeCase{320, 234, 1, 34, 2, 79, 56, 36, 60, 40, 252}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             // Names each run by its screen, such as 800x480. googletest needs
                             // these names to be unique, so no size may be listed twice.
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

}  // namespace coordpage
}  // namespace
}  // namespace nav::test
