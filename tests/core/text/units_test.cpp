/*
 * Pins the exact results of the unit conversions, the distance, degree and dimension texts, the
 * phone number formatter and the clipped text drawing. The conversions need no setup, while the
 * text tests share a fixture that builds a string archive in a temporary device root and loads a
 * text table from it. That table is global state: the archive path is set before the language is
 * chosen, and the table is freed again after each test. The phone and drawing tests put small
 * fakes in place of the map and the canvas and check what these were asked.
 */
#include "nav/text/units.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/text/text_table.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

struct StepRow {
    int from;
    int to;
};

// The step tables entry by entry, written out apart from the code; every
// other value answers 0.
void ExpectTable(int (*fn)(int), const std::vector<StepRow>& rows, int top) {
    // The sweep starts below zero and runs past the last entry, so it also visits the gaps between
    // the steps. With top 150 it tries -5 to 160, and 15 in a ten-step table has to answer 0.
    for (int v = -5; v <= top + 10; ++v) {
        int want = 0;
        for (const StepRow& r : rows) {
            if (r.from == v) want = r.to;
        }
        EXPECT_EQ(fn(v), want) << v;
    }
}

// The tables are separate data, not one formula: 60 mph is 90 km/h in steps of ten but 95 in steps
// of five, so one table can't be derived from another.
TEST(SpeedStepsTest, EveryEntryAndNothingElse) {
    ExpectTable(MphToKmhStep10,
                {{20, 30}, {30, 50}, {40, 60}, {50, 80}, {60, 90}, {70, 110}, {80, 120}, {90, 140},
                 {100, 160}, {110, 170}, {120, 190}, {130, 210}, {140, 220}, {150, 240}},
                150);
    ExpectTable(MphToKmhStep5,
                {{5, 10},    {10, 20},   {15, 25},   {20, 30},   {25, 40},   {30, 50},   {35, 55},
                 {40, 60},   {45, 70},   {50, 80},   {55, 90},   {60, 95},   {65, 100},  {70, 110},
                 {75, 120},  {80, 125},  {85, 135},  {90, 140},  {95, 150},  {100, 160}, {105, 165},
                 {110, 170}, {115, 185}, {120, 190}, {125, 200}, {130, 210}, {135, 215}, {140, 220},
                 {145, 230}, {150, 240}},
                150);
    ExpectTable(KmhToMphStep10,
                {{20, 10}, {30, 20}, {40, 20}, {50, 30}, {60, 40}, {70, 40}, {80, 50}, {90, 50},
                 {100, 60}, {110, 70}, {120, 70}, {130, 80}, {140, 90}, {150, 90}},
                150);
    ExpectTable(KmhToMphStep5,
                {{5, 5},     {10, 5},    {15, 10},   {20, 10},   {25, 15},   {30, 20},   {35, 20},
                 {40, 25},   {45, 25},   {50, 30},   {55, 35},   {60, 40},   {65, 40},   {70, 45},
                 {75, 45},   {80, 50},   {85, 50},   {90, 55},   {95, 60},   {100, 65},  {105, 65},
                 {110, 70},  {115, 70},  {120, 75},  {125, 80},  {130, 80},  {135, 85},  {140, 90},
                 {145, 90},  {150, 95},  {155, 95},  {160, 100}, {165, 105}, {170, 110}, {175, 110},
                 {180, 115}, {185, 115}, {190, 120}, {195, 120}, {200, 125}, {205, 125}, {210, 130},
                 {215, 135}, {220, 140}, {225, 140}, {230, 145}, {235, 145}, {240, 150}},
                240);
    EXPECT_EQ(MphToKmhStep5(12), 0);
}

TEST(VehicleStepsTest, FeetAndMetres) {
    // 9 ft and 16.5 ft convert, while 8.99 ft and 17 ft answer 0. The result carries an extra 0.02
    // m: 9 x 0.3048 = 2.7432, plus 0.02 gives 2.7632.
    EXPECT_FLOAT_EQ(FeetToMetres(9.0f), 9.0f * 0.3048f + 0.02f);
    EXPECT_NEAR(FeetToMetres(9.0f), 2.7632f, 1e-6f);
    EXPECT_EQ(FeetToMetres(17.0f), 0.0f);
    EXPECT_EQ(FeetToMetres(8.99f), 0.0f);
    EXPECT_FLOAT_EQ(FeetToMetres(16.5f), 16.5f * 0.3048f + 0.02f);

    // Rows sit on both sides of several thresholds: 3.09 m is still 9 ft and 3.1 m is already 10
    // ft.
    const struct {
        float metres;
        int feet;
    } steps[] = {{2.69f, 0}, {2.7f, 9},  {3.09f, 9},  {3.1f, 10}, {3.39f, 10}, {3.4f, 11}, {3.7f, 12},
                 {4.0f, 13}, {4.3f, 14}, {4.6f, 15}, {4.89f, 15}, {4.9f, 16}, {5.19f, 16}, {5.2f, 0},
                 {9.0f, 0}};
    for (const auto& s : steps) EXPECT_EQ(MetresToFeetStep(s.metres), s.feet) << s.metres;

    // Inches are cut, not rounded: 380 cm x 0.032808 = 12.467 ft, and 0.467 x 12 = 5.6 gives 12 ft
    // 5 in.
    const struct {
        int cm, feet, inches;
    } heights[] = {{200, 6, 6},   {210, 6, 10},  {270, 8, 10},  {300, 9, 10},  {330, 10, 9},  {340, 11, 1},
                   {350, 11, 5},  {360, 11, 9},  {370, 12, 1},  {380, 12, 5},  {390, 12, 9},  {400, 13, 1},
                   {410, 13, 5},  {420, 13, 9},  {430, 14, 1},  {440, 14, 5},  {450, 14, 9},  {460, 15, 1},
                   {470, 15, 5},  {480, 15, 8},  {490, 16, 0},  {990, 32, 5},
                   // Off the table: feet = trunc(cm x 0.032808), inches from the fraction.
                   {250, 8, 2},   {305, 10, 0},  {0, 0, 0}};
    for (const auto& h : heights) {
        int feet = -1, inches = -1;
        HeightToFeetInches(h.cm, &feet, &inches);
        EXPECT_EQ(feet, h.feet) << h.cm;
        EXPECT_EQ(inches, h.inches) << h.cm;
    }
    EXPECT_EQ(MetresToYards(1000), 1093);
    EXPECT_EQ(YardsToMetres(100), 91);
    // The factor corresponds to about 1609.3 m per mile, so 1609.344 m comes out slightly above
    // 1.0. The distance rows further down depend on it: 16093 m already shows as 10 mi.
    EXPECT_DOUBLE_EQ(MetresToMiles(1609.344), 1609.344 * 0.0006213881811967936);
}

// Formatting with the repository's own texts (English and French), so a
// missing word or separator in them shows here.
class UnitTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* data = std::getenv("NAV_TEST_DATA");
        const std::filesystem::path texts =
            std::filesystem::path(data ? data : "tests/data") / ".." / ".." / "tools" / "cardbuilder" / "texts";
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        std::filesystem::create_directories(root_ / "card");
        std::string error;
        // The position in this list is the language number used later: 0 is English, 1 is French.
        // The archive is written by its host path and opened below by its device path under the
        // same root, so the two paths must stay in step.
        ASSERT_TRUE(cardbuilder::WriteStringArc(root_ / "card" / "string.arc",
                                                {texts / "en.txt", texts / "fr.txt", texts / "de.txt"}, &error))
            << error;
        // The path comes before the language because choosing the language loads the table from
        // this archive. Without a table the expected words could not appear, so the assertion
        // stops the test.
        SetStringArchivePath("\\card\\string.arc");
        SetUiLanguage(0);
        ASSERT_NE(pgTextTable, nullptr);
    }
    // The table, the archive path and the device root outlive the test object, so they are reset
    // for the next test. root_ is a member and is destroyed only after this has run.
    void TearDown() override {
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }
    test::TempDir root_;
};

TEST_F(UnitTextTest, DistancesInThreeUnitSystems) {
    const UnitSystem M = UnitSystem::kMetric, Y = UnitSystem::kMilesYards, F = UnitSystem::kMilesFeet;
    // With width set, whole numbers are padded to four characters. Without nearFlag 49 m is near
    // and 50 m a number; with it 99 m is still near and 100 m a number. Digits are cut, not
    // rounded: 9999 m is 9.9 km, and 869 m x 0.00062139 = 0.53999 gives 0.53 mi. From 10000.1 km
    // or miles on, the number falls back to 9999.
    const struct {
        int metres;
        UnitSystem units;
        bool width, nearFlag;
        int result;
        const char* number;
        const char* unit;
    } rows[] = {
        {999, M, false, false, 1, "999", "m"},
        {999, M, true, false, 1, " 999", "m"},
        {1000, M, false, false, 1, "1.0", "km"},
        {1000, M, true, false, 1, "1.0", "km"},  // tenths never padded
        {9949, M, false, false, 1, "9.9", "km"},
        {9999, M, false, false, 1, "9.9", "km"},
        {10000, M, false, false, 1, "10", "km"},
        {10000, M, true, false, 1, "  10", "km"},
        {10000099, M, false, false, 1, "10000", "km"},
        {10000100, M, false, false, 1, "9999", "km"},
        {49, M, false, false, 2, "near", ""},
        {50, M, false, false, 1, "50", "m"},
        {99, M, false, true, 2, "near", ""},
        {100, M, false, true, 1, "100", "m"},
        {868, Y, false, false, 1, "949", "yd"},
        {869, Y, false, false, 1, "0.53", "mi"},
        {16092, Y, false, false, 1, "9.99", "mi"},
        {16093, Y, false, false, 1, "10", "mi"},
        {16093, Y, true, false, 1, "  10", "mi"},
        {16093160, Y, false, false, 1, "10000", "mi"},
        {16093161, Y, false, false, 1, "9999", "mi"},
        {40, Y, false, false, 2, "near", ""},
        {99, Y, false, true, 2, "near", ""},
        {289, F, false, false, 1, "948", "ft"},
        {290, F, false, false, 1, "0.18", "mi"},
        {868, F, false, false, 1, "0.53", "mi"},
        {60, F, false, false, 1, "196", "ft"},
        {60, F, false, true, 2, "near", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.metres << " m, system " << static_cast<int>(r.units) << ", width "
                                        << r.width << ", near " << r.nearFlag);
        // Both strings start filled, because the near rows require the unit to be cleared, not
        // just left alone.
        std::string number = "x", unit = "x";
        EXPECT_EQ(FormatDistance(r.metres, r.units, r.width, r.nearFlag, &number, &unit), r.result);
        EXPECT_EQ(number, r.number);
        EXPECT_EQ(unit, r.unit);
    }
}

// A card whose text table lacks the unit words and the separator (or has
// no table at all) still shows every distance with its unit and its
// decimal point.
TEST_F(UnitTextTest, WithoutTheTableTextsDistancesKeepUnitAndDecimals) {
    // This archive is valid but its 200 entries carry no words, so a table is loaded and still has
    // nothing to offer. That is a different case from having no table.
    cardbuilder::StringArcLanguage bare;
    bare.code = "en";
    bare.region = "gb";
    bare.separator = "";
    bare.resident[0].resize(200);
    root_.WriteFile("card/bare.arc", cardbuilder::BuildStringArc({bare}));
    const UnitSystem M = UnitSystem::kMetric, Y = UnitSystem::kMilesYards, F = UnitSystem::kMilesFeet;
    const struct {
        int metres;
        UnitSystem units;
        const char* number;
        const char* unit;
    } rows[] = {
        {3125, Y, "1.94", "mi"}, {540, Y, " 590", "yd"}, {16093, Y, "  10", "mi"},
        {200, F, " 656", "ft"},  {1500, M, "1.5", "km"}, {750, M, " 750", "m"},
    };
    // The first pass runs without a table: FreeTextTable drops the one from SetUp and nothing
    // loads another. The second pass loads the bare archive. Both use the same rows, so the
    // fallback texts have to agree.
    for (const bool withTable : {false, true}) {
        FreeTextTable();
        if (withTable) {
            SetStringArchivePath("\\card\\bare.arc");
            SetUiLanguage(0);
            ASSERT_NE(pgTextTable, nullptr);
        }
        for (const auto& r : rows) {
            SCOPED_TRACE(testing::Message() << r.metres << " m, system " << static_cast<int>(r.units)
                                            << (withTable ? ", table without the texts" : ", no table"));
            std::string number, unit;
            EXPECT_EQ(FormatDistance(r.metres, r.units, true, false, &number, &unit), kDistanceNumber);
            EXPECT_EQ(number, r.number);
            EXPECT_EQ(unit, r.unit);
        }
    }
}

TEST_F(UnitTextTest, FrenchSeparatorAndWords) {
    SetUiLanguage(1);
    std::string number, unit;
    FormatDistance(1500, UnitSystem::kMetric, false, false, &number, &unit);
    EXPECT_EQ(number, "1,5");
    FormatDistance(869, UnitSystem::kMilesYards, false, false, &number, &unit);
    EXPECT_EQ(number, "0,53");
    EXPECT_EQ(FormatDistance(10, UnitSystem::kMetric, false, false, &number, &unit), kDistanceNear);
    EXPECT_EQ(number, "proche");
    std::string lat, lon;
    FormatDegrees(-10.5, -2.25, &lat, &lon);
    // C2 B0 is the degree sign in UTF-8. The literal is split after it because a hex escape takes
    // in all hex digits that follow, and the 30 of the minutes would become part of it.
    EXPECT_EQ(lat, " 10\xC2\xB0" "30' 0.0\" S");
    EXPECT_EQ(lon, "  2\xC2\xB0" "15' 0.0\" O");
}

TEST_F(UnitTextTest, VehicleDimensionsByKindUnitAndStorage) {
    const int kH = kDimensionHeight, kW = kDimensionWeight, kL = kDimensionLength, metric = kVehicleUnitsMetric;
    // Values are stored in hundredths: 380 is 3.8 m. The feet column says the stored value is in
    // feet, so 1250 is 12.5 ft, shown as 3.8m or 12'6" depending on the system. A zero fraction
    // and zero inches are left out, as in 4m and 16'. Weight gets no unit even when one is asked
    // for, and an unknown kind clears the text.
    const struct {
        int kind, units;
        bool withUnit, feet;
        int value;
        const char* text;
    } rows[] = {
        {kW, metric, true, false, 750, "7.5"},
        {kW, metric, true, false, 1200, "12"},
        {kW, 0, false, false, 705, "7"},  // a fraction of 0.1 or less is dropped
        {kH, metric, true, false, 380, "3.8m"},
        {kH, metric, false, false, 380, "3.8"},
        {kH, metric, true, false, 400, "4m"},
        {kH, metric, false, false, 400, "4"},
        {kH, metric, true, true, 1250, "3.8m"},   // 12.5 ft
        {kL, metric, true, false, 1650, "16.5m"},
        {kL, metric, true, true, 4000, "12.2m"},  // 40 ft
        {kH, 0, true, false, 380, "12'5\""},      // the height steps
        {kH, 0, true, false, 490, "16'"},
        {kH, 0, true, false, 250, "8'2\""},
        {kH, 0, true, true, 1250, "12'6\""},
        {kH, 0, true, true, 1300, "13'"},
        {kL, 0, true, false, 1000, "32'9\""},      // 10 m
        {kL, 0, true, true, 1650, "16'6\""},
        {kL, 2, true, false, 1000, "32'9\""},      // any system but 1 is imperial
        {0, metric, true, false, 500, ""},
        {7, 0, true, false, 500, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << r.kind << " units " << r.units << " value " << r.value
                                        << " feet " << r.feet);
        std::string text = "x";
        FormatVehicleDimension(r.kind, r.units, r.withUnit, r.feet, r.value, &text);
        EXPECT_EQ(text, r.text);
    }
}

TEST_F(UnitTextTest, Degrees) {
    // The sign only picks the letter, and longitude 0 counts as east. 52.6575703 leaves 0.6575703
    // x 60 = 39.454 minutes, then 0.454 x 60 = 27.25 seconds, cut to 27.2. For 59.99 minutes the
    // rest would be 59.4 seconds, but the floating-point value falls just below that and is cut to
    // 59.3.
    const struct {
        double lat, lon;
        const char* latText;
        const char* lonText;
    } rows[] = {
        {-0.5, 0.0, "  0\xC2\xB0" "30' 0.0\" S", "  0\xC2\xB0 0' 0.0\" E"},
        {48.5, 8.25, " 48\xC2\xB0" "30' 0.0\" N", "  8\xC2\xB0" "15' 0.0\" E"},
        {52.6575703, 1.71792158, " 52\xC2\xB0" "39'27.2\" N", "  1\xC2\xB0" "43' 4.5\" E"},
        {51.477928, -0.001545, " 51\xC2\xB0" "28'40.5\" N", "  0\xC2\xB0 0' 5.5\" W"},
        // 59.99 minutes stay 59 minutes and 59 seconds: each step truncates.
        {10 + 59.99 / 60, -(3 + 59.99 / 60), " 10\xC2\xB0" "59'59.3\" N", "  3\xC2\xB0" "59'59.3\" W"},
        {-89.999, -179.5, " 89\xC2\xB0" "59'56.3\" S", "179\xC2\xB0" "30' 0.0\" W"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.lat << ", " << r.lon);
        std::string lat, lon;
        FormatDegrees(r.lat, r.lon, &lat, &lon);
        EXPECT_EQ(lat, r.latText);
        EXPECT_EQ(lon, r.lonText);
    }
}

// A map side that answers a fixed code and counts the questions.
class FixedDialling final : public DiallingCodeSource {
public:
    explicit FixedDialling(int code) : code_(code) {}
    // The tests below use 0 for no code and -1 for a place that can't be read; both leave the
    // number without a prefix.
    int DiallingCode() override {
        ++calls;
        return code_;
    }
    int calls = 0;

private:
    int code_;
};

std::u16string Phone(DiallingCodeSource* source, std::u16string_view number, size_t capacity,
                     size_t* written = nullptr) {
    // The buffer is filled with # so that a zero at out[n] shows the formatter wrote the
    // terminator itself. n does not count the terminator, so it must stay below the capacity; with
    // capacity 0 there is no element to look at.
    std::vector<char16_t> out(capacity, u'#');
    const size_t n = FormatPhoneNumber(source, number, out);
    if (written) *written = n;
    if (capacity == 0) return {};
    EXPECT_LT(n, capacity);
    EXPECT_EQ(out[n], u'\0');
    return std::u16string(out.data(), n);
}

TEST(PhoneNumberTest, DiallingCodeInFrontUnlessInternational) {
    FixedDialling uk(44);
    EXPECT_EQ(Phone(&uk, u"1234 567890", 64), u"+44 (0)1234 567890");
    EXPECT_EQ(Phone(&uk, u"+33 1 23 45 67 89", 64), u"+33 1 23 45 67 89");
    EXPECT_EQ(uk.calls, 1);  // a number with "+" never asks the map

    FixedDialling none(0);   // neither side has a place
    EXPECT_EQ(Phone(&none, u"0123", 64), u"0123");
    EXPECT_EQ(Phone(nullptr, u"0123", 64), u"0123");
}

TEST(PhoneNumberTest, UnreadablePlacesStillGiveTheNumber) {
    FixedDialling broken(-1);
    size_t n = 99;
    EXPECT_EQ(Phone(&broken, u"0123 456", 64, &n), u"0123 456");
    EXPECT_EQ(n, 8u);
}

TEST(PhoneNumberTest, BoundedByTheCapacity) {
    FixedDialling uk(44);
    size_t n = 0;
    // One place is kept for the terminator: capacity 6 leaves five characters, even if that cuts
    // the inserted prefix, and capacity 1 leaves none.
    EXPECT_EQ(Phone(&uk, u"1234", 6, &n), u"+44 (");
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(Phone(&uk, u"+1234", 3, &n), u"+1");
    EXPECT_EQ(Phone(&uk, u"1234", 1, &n), u"");
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(FormatPhoneNumber(&uk, u"1234", std::span<char16_t>()), 0u);
}

// Records what DrawClippedText asks of the canvas.
class RecordingCanvas final : public TextCanvas {
public:
    struct Call {
        int x, width;
        std::u16string text;
    };
    // Seven per character keeps the sums easy to follow: three characters measure 21.
    int MeasureText(std::u16string_view text, int) override { return static_cast<int>(text.size()) * 7; }
    void DrawTextInRect(int x, int, int width, int, std::u16string_view text, int, uint16_t) override {
        calls.push_back({x, width, std::u16string(text)});
    }
    std::vector<Call> calls;
};

TEST(ClippedTextTest, RunsInOrderEachClippedToWhatIsLeft) {
    RecordingCanvas c;
    // "[a] [b] main <t>": first run 0..3, second 4..3, trailing 13..3.
    const std::u16string text = u"[a][b]main<t>";
    TextRuns runs;
    runs.firstStart = 0;
    runs.firstLength = 3;
    runs.secondStart = 3;
    runs.secondLength = 3;
    runs.trailStart = 10;
    runs.trailLength = 3;
    // Each run starts where the measured width of the one before ends, and the remaining width
    // shrinks by the same amount: x 10, 31, 52, 80 and width 60, 39, 18, then 0 instead of -10.
    // The main run is what lies between the second run's end at 6 and the trailing start at 10.
    // The return value counts unclipped widths, 10 + 13 x 7 = 101, although the rectangle ends at
    // 70.
    const int end = DrawClippedText(c, &runs, 10, 5, 60, 16, text, 0, 0xF800);
    ASSERT_EQ(c.calls.size(), 4u);
    EXPECT_EQ(c.calls[0].text, u"[a]");
    EXPECT_EQ(c.calls[0].x, 10);
    EXPECT_EQ(c.calls[0].width, 60);
    EXPECT_EQ(c.calls[1].text, u"[b]");
    EXPECT_EQ(c.calls[1].x, 31);
    EXPECT_EQ(c.calls[1].width, 39);
    EXPECT_EQ(c.calls[2].text, u"main");
    EXPECT_EQ(c.calls[2].x, 52);
    EXPECT_EQ(c.calls[2].width, 18);
    EXPECT_EQ(c.calls[3].text, u"<t>");
    EXPECT_EQ(c.calls[3].x, 80);
    EXPECT_EQ(c.calls[3].width, 0);
    EXPECT_EQ(end, 101);

    // Without runs: once, whole.
    c.calls.clear();
    EXPECT_EQ(DrawClippedText(c, nullptr, 3, 0, 20, 16, u"abc", 0, 0), 3 + 21);
    ASSERT_EQ(c.calls.size(), 1u);
    EXPECT_EQ(c.calls[0].text, u"abc");

    // Runs reaching past the text are cut to it.
    c.calls.clear();
    TextRuns wild;
    wild.firstStart = 2;
    wild.firstLength = 200;
    wild.trailStart = 250;
    wild.trailLength = 5;
    // The first run is cut to indexes 2 and 3. The trailing run starts beyond the text and nothing
    // is left for the main run, so neither is drawn.
    DrawClippedText(c, &wild, 0, 0, 100, 16, u"abcd", 0, 0);
    ASSERT_EQ(c.calls.size(), 1u);
    EXPECT_EQ(c.calls[0].text, u"cd");
}

TEST(ClippedTextTest, FixedWidthStandInOnPixels) {
    constexpr int W = 48, H = 12;
    std::vector<uint16_t> pixels(W * H, 0);
    // Cells are 8 wide and 10 high, and a letter fills 7 columns of its cell, so column 11 stays
    // empty between the two letters.
    FixedWidthTextCanvas canvas(pixels, W, H, W, 8, 10);
    TextRuns runs;
    runs.firstStart = 0;
    runs.firstLength = 1;
    // "ab": the first run "a" at x 4, then the main run "b" at 12, clipped
    // to the rectangle that ends at 4 + 12 = 16.
    const int end = DrawClippedText(canvas, &runs, 4, 1, 12, 10, u"ab", 0, 0xFFFF);
    EXPECT_EQ(end, 20);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const bool inA = x >= 4 && x < 11 && y >= 1 && y < 11;
            const bool inB = x >= 12 && x < 16 && y >= 1 && y < 11;
            EXPECT_EQ(pixels[static_cast<size_t>(y * W + x)], (inA || inB) ? 0xFFFF : 0) << x << "," << y;
        }
    }
    // Nothing is written outside the pixels, whatever the rectangle.
    canvas.DrawTextInRect(-20, -5, 500, 500, u"abcdefghijklmnop", 0, 0x1234);
    canvas.DrawTextInRect(40, 8, 100, 100, u"abcdefgh", 0, 0x1234);
}

}  // namespace
}  // namespace nav
