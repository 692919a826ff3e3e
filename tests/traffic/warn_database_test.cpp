// The camera warner's point table read back from files the card builder's
// writer makes: the file's edge cases as one table, the failed and the
// counted growth of the table, the band search, the category and class
// mapping, and the screens' questions while the table is being read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nav/cardbuilder/warn_db_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"
#include "nav/traffic/camera_warner.h"

namespace nav {
namespace {
namespace warn_database_test {

using cardbuilder::WarnDbLines;
using cardbuilder::WarnDbOverlongLine;
using cardbuilder::WarnDbPoint;
using cardbuilder::WarnDbPointLine;
using cardbuilder::WarnDbSwitchLine;

// What a point should read back as.
struct Expected {
    // Latitude and longitude are whole units of 1e-5 degree, so 4250789 is 42.50789 degrees.
    int32_t lat, lon;
    uint8_t type, subKind, direction, unit;
    uint32_t value;  // hundredths
};

// Takes the value separately because the writer's point holds it in plain units and the warner's
// record in whole hundredths. It also lets a case state a capped result: a height of 700 is
// expected back as 65535, not 70000.
Expected Read(const WarnDbPoint& p, uint32_t hundredths) {
    return {p.lat, p.lon, p.type, p.subKind, p.direction, p.unit, hundredths};
}

// The base for the other point helpers, which overwrite only the fields they care about. Type 1 is
// what the thread test at the end expects of each point it is given.
WarnDbPoint Camera(int32_t lat, int32_t lon, uint8_t limit = 50) {
    WarnDbPoint p;
    p.lat = lat;
    p.lon = lon;
    p.type = 1;
    p.direction = 1;
    p.unit = 1;
    p.value = limit;
    return p;
}

// Type 22 is the low bridge. Such a point is read only after a switch line has turned low bridges
// on, so a file made by hand must put WarnDbSwitchLine(1) before it.
WarnDbPoint Bridge(int32_t lat, double height, uint8_t unit = 1) {
    WarnDbPoint p = Camera(lat, 152345);
    p.type = 22;
    p.direction = 5;
    p.unit = unit;
    p.value = height;
    return p;
}

class WarnDbFile {
public:
    // The device root is one static setting, not one per object. Two of these must not be alive
    // together: the first to go would clear the root the other still reads through.
    WarnDbFile() { EXPECT_TRUE(platform::DeviceFs::SetRoot(dir_.path())); }
    // The body runs before dir_ is destroyed, so the root never points at a directory that is
    // already gone.
    ~WarnDbFile() { platform::DeviceFs::ClearRoot(); }

    // Writes warn.db with the lines and reads it into the warner.
    int Load(CameraWarner& warner, const std::vector<std::string>& lines) {
        // The writer gets the path in the temporary directory, the warner the device name, which
        // leads to the same file through the root. The result is the warner's own: 1 when the file
        // was read, even if it gave no points, and 0 when there is no file.
        std::string error;
        EXPECT_TRUE(cardbuilder::WriteWarnDb(dir_ / "warn.db", lines, {}, &error)) << error;
        return warner.ReadDatabase("\\warn.db");
    }

private:
    test::TempDir dir_;
};

// The points come in ascending latitude and no two share a position, so a lost, doubled or shifted
// record shows up. Point 1024 lies at 4200000 + 37 * 1024 = 4237888. The limit wraps at 256, so
// point 256 has limit 0 again.
std::vector<WarnDbPoint> ManyCameras(int n) {
    std::vector<WarnDbPoint> points;
    for (int i = 0; i < n; ++i) points.push_back(Camera(4200000 + 37 * i, 150000 - 11 * i, static_cast<uint8_t>(i)));
    return points;
}

// Compares by record number, so the expected points must be in file order. A failed ASSERT leaves
// only this helper; the calling test goes on.
void ExpectTable(CameraWarner& w, const std::vector<Expected>& expected, const std::string& name) {
    ASSERT_EQ(w.GetPointCount(), static_cast<int32_t>(expected.size())) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        WarnPoint p;
        ASSERT_TRUE(w.GetRecord(static_cast<int32_t>(i), &p)) << name;
        const Expected& e = expected[i];
        EXPECT_EQ(p.latitude, e.lat) << name << " point " << i;
        EXPECT_EQ(p.longitude, e.lon) << name << " point " << i;
        EXPECT_EQ(p.type, e.type) << name << " point " << i;
        EXPECT_EQ(p.subKind, e.subKind) << name << " point " << i;
        EXPECT_EQ(p.direction, e.direction) << name << " point " << i;
        EXPECT_EQ(p.unit, e.unit) << name << " point " << i;
        EXPECT_EQ(p.value, e.value) << name << " point " << i;
        EXPECT_EQ(p.alerted, 0) << name << " point " << i;
    }
}

TEST(WarnDatabase, ReadsWhatTheWriterWrote) {
    // Every field at its ends: both hemispheres, zero everywhere (the
    // sentinel), type 255, direction 15 and unit 3.
    const WarnDbPoint south{-3345678, -7012345, 255, 7, 15, 3, 255};
    const WarnDbPoint zero{};
    const WarnDbPoint far{8999999, 17999999, 3, 2, 9, 2, 70};
    const WarnDbPoint andorra = Camera(4250789, 152345);
    const std::vector<WarnDbPoint> many = ManyCameras(1025);
    std::vector<Expected> manyRead;
    // The limits are whole numbers up to 255, so the product is exact and stays at or below 25500,
    // well under the field's top of 65535.
    for (const WarnDbPoint& p : many) manyRead.push_back(Read(p, static_cast<uint32_t>(p.value * 100)));

    struct Case {
        std::string name;
        std::vector<std::string> lines;
        std::vector<Expected> points;
        uint8_t lowBridges;
    };
    // A low bridge counts only after its switch line: of 3.5 and 3.6 around that line, only 3.6 is
    // kept. WarnDbLines has to supply the line itself, as its bridge cases expect the flag to be
    // 1. The height 4.35 guards the rounding: in binary floating point 4.35 * 100 falls just under
    // 435, so plain truncation would give 434.
    const std::vector<Case> cases = {
        {"no point lines", {"; speed cameras", "x,1,2,3", "", " 12,1,2", "low bridge,1", "Low Bridges,1"}, {}, 0},
        {"fields at their ends",
         WarnDbLines({south, zero, far, andorra}),
         {Read(south, 25500), Read(zero, 0), Read(far, 7000), Read(andorra, 5000)},
         0},
        {"low bridge before and after the switch line",
         {WarnDbPointLine(Bridge(4200000, 3.5)), WarnDbSwitchLine(1), WarnDbPointLine(Bridge(4200100, 3.6))},
         {Read(Bridge(4200100, 3.6), 360)},
         1},
        {"switch line with 0", {WarnDbSwitchLine(0), WarnDbPointLine(Bridge(4200000, 3.5))}, {}, 0},
        {"line cut after field 8, then a good line",
         {WarnDbPointLine(Camera(4200000, 150000), 8), WarnDbPointLine(andorra)},
         {Read(andorra, 5000)},
         0},
        {"1025 points", WarnDbLines(many), manyRead, 0},
        {"bridges of 5.2 m and 3.8 m",
         WarnDbLines({Bridge(4200000, 5.2), Bridge(4200100, 3.8)}),
         {Read(Bridge(4200000, 5.2), 520), Read(Bridge(4200100, 3.8), 380)},
         1},
        {"overlong lines: the rest is never a line of its own",
         {WarnDbOverlongLine("; note", WarnDbPointLine(Camera(4100000, 100000))),
          WarnDbOverlongLine(WarnDbPointLine(andorra), WarnDbPointLine(Camera(4100000, 100000))),
          WarnDbPointLine(far)},
         {Read(andorra, 5000), Read(far, 7000)},
         0},
        {"heights beyond the field held at its top, hundredths kept",
         WarnDbLines({Bridge(4200000, 700), Bridge(4200100, 4.35), Bridge(4200200, 655.35)}),
         {Read(Bridge(4200000, 700), 65535), Read(Bridge(4200100, 4.35), 435), Read(Bridge(4200200, 655.35), 65535)},
         1},
    };
    // A new file and a new warner for each case, so that neither points nor the low bridge flag
    // carry over.
    for (const Case& c : cases) {
        WarnDbFile file;
        CameraWarner w;
        EXPECT_EQ(file.Load(w, c.lines), 1) << c.name;
        ExpectTable(w, c.points, c.name);
        EXPECT_EQ(w.HasLowBridgeData(), c.lowBridges) << c.name;
    }
}

// The line with field `index` (from 0) put in place of what the writer wrote.
std::string WithField(const std::string& line, int index, const std::string& text) {
    std::vector<std::string> fields;
    size_t from = 0;
    // Each round stores the text up to the next comma. The last field has no comma after it and is
    // added below the loop: "a,b,c" gives a and b here and c there.
    for (size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1) {
        fields.push_back(line.substr(from, comma - from));
    }
    fields.push_back(line.substr(from));
    // at() throws when the line has too few fields, instead of writing past the end of the vector.
    fields.at(static_cast<size_t>(index)) = text;
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) out += (i == 0 ? "" : ",") + fields[i];
    return out;
}

// Decimal fields take plain digits and points: an exponent, a hexadecimal
// prefix or a word ends the number where it starts, and a second point
// goes on with the same fraction.
TEST(WarnDatabase, MalformedDecimalsReadAsDigitsAndPointsOnly) {
    struct Case {
        const char* height;
        uint32_t hundredths;
    };
    // "3.1.4" reads as 3 and the fraction 14, hence 314. "1e3" stops at the e and leaves 1, hence
    // 100. A minus sign ends the number before it starts, while a plus sign and leading blanks or
    // tabs are passed over.
    const Case cases[] = {
        {"3.1.4", 314}, {"1e3", 100}, {"0x10", 0}, {"inf", 0}, {"nan", 0},
        {"-2.5", 0},    {" \t4.5", 450}, {"+2.75m", 275},
    };
    const WarnDbPoint bridge = Bridge(4200000, 1.0);
    for (const Case& c : cases) {
        WarnDbFile file;
        CameraWarner w;
        // Field 11 is the height. The switch line has to come first, or the bridge would be
        // dropped and the table would be empty.
        ASSERT_EQ(file.Load(w, {WarnDbSwitchLine(1), WithField(WarnDbPointLine(bridge), 11, c.height)}), 1);
        ExpectTable(w, {Read(bridge, c.hundredths)}, c.height);
    }

    // In the longitude's seconds "s.0.9" reads as "s.09", not as "s.0".
    const WarnDbPoint camera = Camera(4250789, 152345);
    const std::string line = WarnDbPointLine(camera);
    std::string seconds = line;
    // Drops fields 0 to 6, so the text starts at field 7, the longitude's seconds. The cut at the
    // first point then leaves the whole seconds; it relies on the writer giving that field a
    // decimal point.
    for (int i = 0; i < 7; ++i) seconds = seconds.substr(seconds.find(',') + 1);
    seconds = seconds.substr(0, seconds.find('.'));
    WarnDbFile file;
    CameraWarner w;
    // The same camera three times, differing only in the fraction of the seconds. Records 0, 1 and
    // 2 follow this order.
    ASSERT_EQ(file.Load(w, {WithField(line, 7, seconds + ".0.9"), WithField(line, 7, seconds + ".09"),
                            WithField(line, 7, seconds + ".0")}),
              1);
    ASSERT_EQ(w.GetPointCount(), 3);
    WarnPoint twoPoints, oneFraction, bare;
    ASSERT_TRUE(w.GetRecord(0, &twoPoints));
    ASSERT_TRUE(w.GetRecord(1, &oneFraction));
    ASSERT_TRUE(w.GetRecord(2, &bare));
    EXPECT_EQ(twoPoints.longitude, oneFraction.longitude);
    // 0.09 seconds is 2.5 units of 1e-5 degree: stopping at the second
    // point would have read the bare seconds.
    EXPECT_GE(twoPoints.longitude - bare.longitude, 2);
}

TEST(WarnDatabase, MissingFileLeavesTheTableEmpty) {
    WarnDbFile file;
    CameraWarner w;
    EXPECT_EQ(w.ReadDatabase("\\warn.db"), 0);
    w.SortByLatitude();
    EXPECT_EQ(w.GetPointCount(), 0);
    EXPECT_FALSE(w.FindLatitudeWindow(4200000));
    // Started at values an empty table must not answer, so the checks below prove that the call
    // sets all three.
    int32_t first = 7, last = 7;
    bool inOrder = true;
    w.GetVisibleRange(first, last, inOrder);
    EXPECT_EQ(first, 0);
    // The range includes its last position, so 0 to -1 is the empty one: a loop from first to last
    // does not run at all.
    EXPECT_EQ(last, -1);
    EXPECT_FALSE(inOrder);
    MapPoint p;
    int32_t type = 0;
    EXPECT_FALSE(w.GetPoint(0, p, type, false));
}

// The growth hook is a plain function without a user argument, so what it records and when it
// fails are kept in globals. Each case has to reset both.
std::vector<int32_t> gCapacities;
// The capacity whose growth is refused. Capacities start at 1024, so 0 refuses none.
int32_t gFailAt = 0;

// Records the request before deciding on it, so a refused growth is in the list too: failing at
// 2048 still gives {1024, 2048}.
bool RecordGrowth(int32_t capacity) {
    gCapacities.push_back(capacity);
    return capacity != gFailAt;
}

// The table grows a block of 1024 records at a time; when a growth fails
// the points read so far stay and nothing after them is read.
TEST(WarnDatabase, GrowsInBlocksAndKeepsWhatItReadWhenGrowthFails) {
    struct Case {
        int points;
        int32_t failAt;
        std::vector<int32_t> asked;
        int32_t loaded;
    };
    // The hook is asked for the new total, not for the increase, and only when a point no longer
    // fits: 1024 points ask once, the 1025th asks for 2048. With that refused, 1030 points leave
    // 1024; with the first block refused, none are left.
    const Case cases[] = {
        {1, 0, {1024}, 1},
        {1024, 0, {1024}, 1024},
        {1025, 0, {1024, 2048}, 1025},
        {1030, 2048, {1024, 2048}, 1024},
        {3, 1024, {1024}, 0},
    };
    for (const Case& c : cases) {
        gCapacities.clear();
        gFailAt = c.failAt;
        CameraWarner::SetGrowthHookForTest(&RecordGrowth);
        std::vector<std::string> lines = WarnDbLines(ManyCameras(c.points));
        lines.push_back(WarnDbSwitchLine(1));
        WarnDbFile file;
        CameraWarner w;
        // A refused growth still counts as a file that was read, so the answer is 1.
        EXPECT_EQ(file.Load(w, lines), 1);
        // Taken out again at once, as the hook is static and would otherwise stay in force for
        // later tests.
        CameraWarner::SetGrowthHookForTest(nullptr);
        EXPECT_EQ(gCapacities, c.asked) << c.points;
        EXPECT_EQ(w.GetPointCount(), c.loaded) << c.points;
        // The switch line after the points is read only when reading went on.
        EXPECT_EQ(w.HasLowBridgeData(), c.failAt == 0 ? 1 : 0) << c.points;
        WarnPoint last;
        if (c.loaded > 0) {
            ASSERT_TRUE(w.GetRecord(c.loaded - 1, &last));
            // Shows that the points kept are the first ones of the file: with 1024 loaded, the
            // last is at 4200000 + 37 * 1023 = 4237851.
            EXPECT_EQ(last.latitude, 4200000 + 37 * (c.loaded - 1));
        }
    }
}

// Types tell the points apart in the band: C far south, then A and B 0.1
// degree apart.
constexpr int32_t kA = 4200000;
// The gap of 10000 units is more than one half band of 8500 but less than two. A vehicle midway
// therefore reaches both points, and one 5000 units outside the pair reaches only the nearer.
constexpr int32_t kB = kA + 10000;

// The band search works on the latitude order, so the sort has to follow the load. It does not
// disturb the file order, which the tests still expect when no band is shown.
void LoadBandTable(WarnDbFile& file, CameraWarner& w, std::vector<WarnDbPoint> points) {
    ASSERT_EQ(file.Load(w, WarnDbLines(points)), 1);
    w.SortByLatitude();
}

// Reads the table as a screen does. The inOrder flag from the range must be handed on to GetPoint,
// since it tells whether a position counts in latitude order or in file order.
std::vector<int32_t> VisibleTypes(CameraWarner& w, bool* inOrderOut = nullptr) {
    int32_t first = 0, last = 0;
    bool inOrder = false;
    w.GetVisibleRange(first, last, inOrder);
    if (inOrderOut) *inOrderOut = inOrder;
    std::vector<int32_t> types;
    for (int32_t i = first; i <= last; ++i) {
        MapPoint p;
        int32_t type = -1;
        EXPECT_TRUE(w.GetPoint(i, p, type, inOrder));
        types.push_back(type);
    }
    return types;
}

WarnDbPoint Typed(int32_t lat, uint8_t type) {
    WarnDbPoint p = Camera(lat, 150000);
    p.type = type;
    return p;
}

TEST(WarnDatabase, BandAroundTheVehicle) {
    struct Case {
        const char* name;
        int32_t vehicle;
        // Whether a point is in reach, which is not the same as whether a band was stored: a
        // vehicle 10000 units south of A gets false, yet A is stored as the next point.
        bool found;
        std::vector<int32_t> shown;  // types of the band in latitude order; none: no band stored
    };
    // The file lists B before A before C: the band comes from the order.
    const Case cases[] = {
        {"0.05 degree south of A", kA - 5000, true, {1}},
        {"midway", kA + 5000, true, {1, 2}},
        {"0.05 degree north of B", kB + 5000, true, {2}},
        {"0.1 degree north of B", kB + 10000, false, {}},
        {"0.1 degree south of A: the next point stored, none in reach", kA - 10000, false, {1}},
        {"south of A by exactly the half band", kA - 8500, true, {1}},
        {"north of B by one unit more than the half band", kB + 8501, false, {}},
    };
    for (const Case& c : cases) {
        WarnDbFile file;
        CameraWarner w;
        LoadBandTable(file, w, {Typed(kB, 2), Typed(kA, 1), Typed(kA - 1000000, 9)});
        // The half band includes its end: 8500 units south of A still finds A, 8501 north of B
        // finds nothing.
        EXPECT_EQ(w.FindLatitudeWindow(c.vehicle), c.found) << c.name;
        bool inOrder = false;
        const std::vector<int32_t> shown = VisibleTypes(w, &inOrder);
        // Without a band the whole table shows, in file order.
        const std::vector<int32_t> fileOrder = {2, 1, 9};
        EXPECT_EQ(shown, c.shown.empty() ? fileOrder : c.shown) << c.name;
        EXPECT_EQ(inOrder, !c.shown.empty()) << c.name;
    }
}

TEST(WarnDatabase, VehicleSouthOfEveryPointGetsABandFromTheSouthernmost) {
    WarnDbFile file;
    CameraWarner w;
    LoadBandTable(file, w, {Typed(kB + 2000, 3), Typed(kA, 1), Typed(kA + 1000, 2), Typed(kB, 4)});
    // A is 7000 units away and A + 1000 is 8000, both within 8500. B, at 17000, is the first one
    // out of reach.
    EXPECT_TRUE(w.FindLatitudeWindow(kA - 7000));
    // The band starts at position 0 and ends at A + 1000: (0, 1).
    EXPECT_EQ(VisibleTypes(w), (std::vector<int32_t>{1, 2}));
}

TEST(WarnDatabase, BandOfASinglePointAndABandKeptAcrossMisses) {
    {
        // This pair lives in a block of its own so that its root is cleared before the next file
        // sets one.
        WarnDbFile file;
        CameraWarner w;
        LoadBandTable(file, w, {Typed(kA, 1)});
        EXPECT_TRUE(w.FindLatitudeWindow(kA + 8500));
        // One unit too far is a miss, but the band found just before stays stored and is what
        // shows.
        EXPECT_FALSE(w.FindLatitudeWindow(kA + 8501));
        EXPECT_EQ(VisibleTypes(w), (std::vector<int32_t>{1}));
    }
    WarnDbFile file;
    CameraWarner w;
    LoadBandTable(file, w, {Typed(kA - 1000000, 9), Typed(kA, 1), Typed(kB, 2), Typed(kB + 1000000, 8)});
    EXPECT_TRUE(w.FindLatitudeWindow(kA + 5000));
    EXPECT_FALSE(w.FindLatitudeWindow(kB + 2000000));
    EXPECT_EQ(VisibleTypes(w), (std::vector<int32_t>{1, 2})) << "a miss beyond the table keeps the band";
    // The warner moves the band only when a neighbour comes within reach.
    EXPECT_TRUE(w.UpdateBand(kA + 5000));
    // A is now 9000 units away, so a new search would show B alone. UpdateBand leaves the band as
    // it is because the points next to it, types 9 and 8, are both far off.
    EXPECT_TRUE(w.UpdateBand(kA + 9000));
    EXPECT_EQ(VisibleTypes(w), (std::vector<int32_t>{1, 2})) << "kept: neither neighbour in reach";
    // Exactly 8500 units south of the type 8 point, the first place from which that neighbour is
    // in reach, so the band moves to it.
    EXPECT_TRUE(w.UpdateBand(kB + 1000000 - 8500));
    EXPECT_EQ(VisibleTypes(w), (std::vector<int32_t>{8}));
    // Showing all overrides the stored band without a new search.
    w.SetShowAll(1);
    EXPECT_EQ(VisibleTypes(w), (std::vector<int32_t>{9, 1, 2, 8}));
}

TEST(WarnDatabase, CategoryAndClass) {
    struct Case {
        uint8_t type, subKind;
        int32_t normal, zone;
    };
    // With the zone flag every type listed becomes category 24, except 5 and 22, which keep their
    // own. Without it the subkind matters for type 3, where 1 gives 20, 2 gives 21 and 7 falls
    // back to 3. Types without a category give 0.
    const Case cases[] = {
        {0, 0, 0, 24},    {1, 0, 1, 24},    {2, 0, 2, 24},    {3, 0, 3, 24},    {3, 1, 20, 24},   {3, 2, 21, 24},
        {3, 7, 3, 24},    {4, 0, 4, 24},    {5, 0, 5, 5},     {6, 0, 6, 24},    {9, 0, 9, 24},    {10, 0, 0, 24},
        {11, 0, 11, 24},  {17, 0, 17, 24},  {18, 0, 0, 24},   {21, 0, 0, 24},   {22, 0, 22, 22},  {23, 0, 19, 24},
        {24, 0, 4, 24},   {25, 0, 18, 24},  {26, 0, 0, 24},   {255, 0, 0, 24},
    };
    for (const Case& c : cases) {
        WarnPoint p;
        p.type = c.type;
        p.subKind = c.subKind;
        EXPECT_EQ(CameraWarner::CategoryFor(p, false, nullptr), c.normal) << int{c.type} << "/" << int{c.subKind};
        EXPECT_EQ(CameraWarner::CategoryFor(p, true, nullptr), c.zone) << int{c.type} << "/" << int{c.subKind};
    }
    // 255 stands for a category without a class, such as 0, 6 or 23.
    const std::pair<int32_t, uint8_t> classes[] = {
        {0, 255}, {1, 1},   {2, 1},  {3, 1},  {4, 2},  {5, 2},  {6, 255}, {9, 255}, {10, 255}, {11, 1}, {12, 1},
        {13, 2},  {14, 1},  {15, 2}, {16, 1}, {17, 1}, {18, 2}, {19, 1},  {20, 1},  {21, 1},   {22, 2}, {23, 255},
        {24, 2},  {25, 255},
    };
    for (const auto& [category, cls] : classes) EXPECT_EQ(CameraWarner::ClassOf(category), cls) << category;
}

// A low bridge's alert carries its height only when it is plausible.
TEST(WarnDatabase, LowBridgeHeightsAnnounced) {
    struct Case {
        double height;
        uint8_t unit;
        bool zone;
        // False when CategoryFor is expected to set the height to 0. For unit 1 heights from 2.7
        // to 4.9 stay, for unit 2 from 9 to 16, ends included. With unit 0 or the zone flag, 5.2
        // stays although unit 1 alone would drop it.
        bool keeps;
    };
    const Case cases[] = {
        {5.2, 1, false, false}, {3.8, 1, false, true},  {2.69, 1, false, false}, {2.7, 1, false, true},
        {4.9, 1, false, true},  {4.91, 1, false, false}, {8.99, 2, false, false}, {9, 2, false, true},
        {16, 2, false, true},   {16.5, 2, false, false}, {5.2, 0, false, true},   {5.2, 1, true, true},
    };
    std::vector<WarnDbPoint> bridges;
    // The bridges share one latitude and the table is not sorted, so record i belongs to case i.
    for (const Case& c : cases) bridges.push_back(Bridge(4200000, c.height, c.unit));
    WarnDbFile file;
    CameraWarner w;
    ASSERT_EQ(file.Load(w, WarnDbLines(bridges)), 1);
    ASSERT_EQ(w.GetPointCount(), static_cast<int32_t>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        WarnPoint p;
        ASSERT_TRUE(w.GetRecord(static_cast<int32_t>(i), &p));
        // Passed by address because CategoryFor may overwrite it. The category stays 22 whether or
        // not the height survives.
        float value = static_cast<float>(p.value) / 100;
        EXPECT_EQ(CameraWarner::CategoryFor(p, cases[i].zone, &value), 22);
        // Comparing floats exactly works here, as both sides come from the same division or are 0.
        EXPECT_EQ(value, cases[i].keeps ? static_cast<float>(p.value) / 100 : 0.0f) << cases[i].height;
    }
}

// While the warner's thread reads the file, the screens' questions answer
// nothing or the whole table, never a part of it or a record being written.
TEST(WarnDatabaseThreads, ScreensNeverSeeAHalfReadTable) {
    WarnDbFile file;
    CameraWarner w;
    // 3000 points take three blocks of 1024, so the table has to grow while the other thread is
    // asking. There are only cameras, so the low bridge flag must read 0 throughout.
    const std::vector<std::string> lines = WarnDbLines(ManyCameras(3000));
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread screens([&] {
        while (!done.load()) {
            const int32_t n = w.GetPointCount();
            if (n != 0 && n != 3000) ++bad;
            int32_t first = 0, last = 0;
            bool inOrder = false;
            w.GetVisibleRange(first, last, inOrder);
            // -1 is the empty range and 2999 the whole table; 0, the value last starts with, is
            // let through as well.
            if (last != 0 && last != -1 && last != 2999) ++bad;
            MapPoint p;
            int32_t type = 0;
            // The table may change between the two calls, so a refusal is no error. Only a point
            // that is handed out is judged, and it must be a camera of type 1.
            if (w.GetPoint(last, p, type, inOrder) && type != 1) ++bad;
            if (w.HasLowBridgeData() != 0) ++bad;
        }
    });
    // EXPECT rather than ASSERT: returning here would destroy a thread not yet joined, which ends
    // the whole program.
    EXPECT_EQ(file.Load(w, lines), 1);
    w.SortByLatitude();
    // Set before the join, since the polling loop ends on nothing else.
    done.store(true);
    screens.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(w.GetPointCount(), 3000);
}

}  // namespace warn_database_test
}  // namespace
}  // namespace nav
