/*
 * Checks the conversions between degrees, map units and metres, the bearing and angle helpers, and
 * the numbering of map layers. Map units are 1/100000 degree counted from a global origin, so a
 * test that converts points sets the origin first and puts it back to 0, 0 afterwards. The scale
 * and bearing results are compared with formulas worked out here independently of the code under
 * test, and the numbering with a table of slots and sections for each map type.
 */
#include "nav/mapdb/geodesy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "nav/mapdb/layer_numbering.h"

namespace nav {
namespace {

constexpr double kPi = 3.14159265358979323846;

class Geodesy : public ::testing::Test {
protected:
    void SetUp() override { SetMapOrigin(-11.0, 35.5); }
    // The origin is global, so it is reset to keep other tests from depending on the order in
    // which they run.
    void TearDown() override { SetMapOrigin(0, 0); }
};

TEST_F(Geodesy, OriginIsKeptAsDegreesAndUnits) {
    // -11.0 degrees times 100000 units per degree.
    EXPECT_EQ(gMapOrigin.xUnits, -1100000);
    EXPECT_EQ(gMapOrigin.yUnits, 3550000);
    MapPoint p;
    DegreesToMap(-11.0, 35.5, &p);
    EXPECT_EQ(p, (MapPoint{0, 0}));
    // 0.000019 degrees is 1.9 units. Rounding would give 2 and -2, and rounding down would give -2
    // for the second.
    DegreesToMap(-11.0 + 0.000019, 35.5 - 0.000019, &p);
    EXPECT_EQ(p, (MapPoint{1, -1}));  // truncated towards zero
    int32_t x = 0, y = 0;
    MapToAbsolute({5, -7}, &x, &y);
    EXPECT_EQ(x, -1099995);
    EXPECT_EQ(y, 3549993);
}

TEST_F(Geodesy, DegreesAndMapUnitsRoundTrip) {
    std::mt19937 rng(7);
    // The ranges lie on both sides of the origin, so negative and positive offsets are both
    // truncated.
    std::uniform_real_distribution<double> lon(-30, 40), lat(30, 70);
    for (int i = 0; i < 1000; ++i) {
        const double a = lon(rng), b = lat(rng);
        MapPoint p;
        DegreesToMap(a, b, &p);
        double a2 = 0, b2 = 0;
        MapToDegrees(p, &a2, &b2);
        // Truncation loses less than one unit.
        EXPECT_NEAR(a2, a, 1e-5);
        EXPECT_NEAR(b2, b, 1e-5);
        MapPoint q;
        DegreesToMap(a2, b2, &q);
        // One more unit may go here, because a value that should be whole can come back slightly
        // below it and be cut again.
        EXPECT_LE(std::abs(q.x - p.x), 1);
        EXPECT_LE(std::abs(q.y - p.y), 1);
    }
    MapPoint far;
    // 1e9 degrees would be 1e14 units, far outside 32 bits, and converting that directly to an
    // integer is undefined in C++.
    DegreesToMap(1e9, -1e9, &far);  // clamped, not undefined
    EXPECT_EQ(far.x, INT32_MAX);
    EXPECT_EQ(far.y, INT32_MIN);
}

TEST(GeodesyAngles, NormalizeAndTables) {
    EXPECT_EQ(NormalizeAngle(-10), 350);
    EXPECT_EQ(NormalizeAngle(720), 0);
    EXPECT_EQ(NormalizeAngle(-360), 0);
    EXPECT_EQ(NormalizeAngle(359), 359);
    // 37 shares no factor with 360, so the steps reach many different angles, negative ones
    // included.
    for (int d = -720; d <= 720; d += 37) {
        EXPECT_NEAR(SinDeg(d), std::sin(d * kPi / 180), 1e-12) << d;
        EXPECT_NEAR(CosDeg(d), std::cos(d * kPi / 180), 1e-12) << d;
    }
}

TEST(GeodesyAngles, BearingOfKnownVectors) {
    struct Row {
        int32_t dx, dy;
        int bearing;
    };
    // Bearings run clockwise from north, with dx to the east and dy to the north. The result is
    // rounded but not wrapped: -1, 1000 lies at about 359.94 degrees and gives 360, while 1, 1000
    // gives 0. INT32_MIN is included because its absolute value does not fit 32 bits.
    for (const Row r : {Row{1, 1, 45}, Row{0, -5, 180}, Row{-3, 0, 270}, Row{-1, 1000, 360},
                        Row{0, 0, 0}, Row{0, 9, 0}, Row{4, 0, 90}, Row{1, -1, 135}, Row{-1, -1, 225},
                        Row{-1, 1, 315}, Row{1, 1000, 0}, Row{1000, 1, 90}, Row{INT32_MIN, 1, 270}}) {
        SCOPED_TRACE(::testing::Message() << r.dx << "," << r.dy);
        EXPECT_EQ(BearingOf(r.dx, r.dy), r.bearing);
    }
}

TEST(GeodesyAngles, BearingOfIsWithinADegreeOfTheExactAngle) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> d(-100000, 100000);
    for (int i = 0; i < 5000; ++i) {
        const int32_t dx = d(rng), dy = d(rng);
        if (dx == 0 || dy == 0) continue;
        // The arguments are swapped from the usual y, x order, so that zero is north and angles
        // grow clockwise.
        double exact = std::atan2(double(dx), double(dy)) * 180 / kPi;
        if (exact < 0) exact += 360;
        const int b = BearingOf(dx, dy);
        double diff = std::fabs(b - exact);
        // Near north the two may lie on either side of the wrap: 360 against 0.2 differs by 359.8,
        // which really is 0.2.
        diff = std::min(diff, 360 - diff);
        ASSERT_LE(diff, 1.0) << dx << "," << dy << " -> " << b;
    }
}

// Metres per degree from the ellipsoid's radii of curvature, computed
// without the projection.
void EllipsoidScale(double latDeg, double* eastPerUnit, double* northPerUnit) {
    // The radius across the meridian is a / sqrt(w) and the one along it a(1 - e2) / w^1.5.
    // Dividing by 1e5 turns metres per degree into metres per map unit, about 1.1132 to the east
    // at the equator.
    const double a = 6378137.0, e2 = 0.00669437999014;
    const double phi = latDeg * kPi / 180;
    const double w = 1 - e2 * std::sin(phi) * std::sin(phi);
    *eastPerUnit = a * std::cos(phi) / std::sqrt(w) * kPi / 180 / 1e5;
    *northPerUnit = a * (1 - e2) / (w * std::sqrt(w)) * kPi / 180 / 1e5;
}

TEST(GeodesyGrid, MapToGridMatchesTheEllipsoid) {
    for (const double lat : {0.0, 60.0, 45.0, -33.0}) {
        SCOPED_TRACE(lat);
        SetMapOrigin(10.0, lat);
        // Preset to 9, so that the two cross terms must really be written as 0.
        double m[4] = {9, 9, 9, 9};
        MapToGrid({0, 0}, m);
        double east = 0, north = 0;
        EllipsoidScale(lat, &east, &north);
        EXPECT_NEAR(m[0], east, east * 1e-6);
        // The meridian-arc series behind the north scale carries its own
        // constants, a few parts in 1e5 off the ellipsoid's.
        EXPECT_NEAR(m[3], north, north * 5e-5);
        EXPECT_EQ(m[1], 0);
        EXPECT_EQ(m[2], 0);
    }
    SetMapOrigin(0, 0);
    double m0[4], m60[4];
    MapToGrid({0, 0}, m0);
    // With the origin at 0, 0 this point lies at 60 degrees north, where the cosine is 0.5.
    MapToGrid({0, 6000000}, m60);
    EXPECT_NEAR(m0[0], 1.1132, 1e-4);
    EXPECT_NEAR(m0[3], 1.1057, 1e-4);
    EXPECT_NEAR(m60[0] / m0[0], 0.5, 0.005);  // about half east at 60 degrees
}

TEST(GeodesyGrid, TransverseMercatorOnTheCentralMeridian) {
    double e = 1, n = 0;
    // The point lies on the central meridian itself, so the easting is exactly 0 and the northing
    // is the plain arc length from the equator.
    TransverseMercator(12, 50, 12, 0, &e, &n);
    EXPECT_EQ(e, 0);
    EXPECT_NEAR(n, MeridianArc(50 * kPi / 180), 1e-6);
    // Within 1.6e-5 of the WGS84 quarter meridian (10001965.729 m), the
    // accuracy of the series' leading constant.
    EXPECT_NEAR(MeridianArc(kPi / 2), 10001965.729, 10001965.729 * 1.6e-5);
    EXPECT_NEAR(MeridianArc(-kPi / 4), -MeridianArc(kPi / 4), 1e-6);
    EXPECT_EQ(MeridianArc(0), 0);
}

struct NumberingCase {
    const char* name;
    int type;
    bool extended, g1, g2, g3, g4, g5;
    // The returned number is not simply the type: type 2 gives 34, or 41 when extended. The count
    // includes the header section.
    int result, count;
    std::vector<std::pair<int, int>> slots;  // slot, section (255 absent)
};

TEST(LayerNumbering, PerMapType) {
    // Slots that are present get consecutive sections after the 32 fixed ones, in an order that
    // depends on the type. For type 2 extended, slots 174 to 179 take 32 to 37, 147 and 148 take
    // 38 and 39, and 180 to 209 take 40 to 69, which makes 70 in all. The group flags have no
    // effect on types 2 and 3.
    const std::vector<NumberingCase> cases = {
        {"type 1, extended, g3 only", 1, true, false, false, true, false, false, 1, 39,
         {{147, 32}, {148, 33}, {159, 34}, {163, 38}, {149, 255}, {164, 255}, {174, 255}}},
        {"type 4, all groups", 4, false, true, true, true, true, true, 4, 57,
         {{147, 255}, {148, 255}, {149, 32}, {153, 36}, {154, 37}, {173, 56}, {174, 255}}},
        {"type 1, nothing extra", 1, false, false, false, false, false, false, 1, 32,
         {{147, 255}, {149, 255}}},
        {"type 2", 2, false, true, true, true, true, true, 34, 38,
         {{174, 32}, {179, 37}, {180, 255}, {147, 255}, {149, 255}}},
        {"type 2, extended", 2, true, false, false, false, false, false, 41, 70,
         {{147, 38}, {148, 39}, {180, 40}, {188, 48}, {189, 49}, {190, 50}, {191, 51}, {207, 67},
          {208, 68}, {209, 69}}},
        {"type 3", 3, true, true, true, true, true, true, 3, 32, {{147, 255}, {149, 255}, {174, 255}}},
    };
    for (const NumberingCase& c : cases) {
        SCOPED_TRACE(c.name);
        LayerNumbering n;
        const int r = NumberMapLayers(n, c.type, c.extended, c.g1, c.g2, c.g3, c.g4, c.g5);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(n.sectionCount, c.count);
        EXPECT_EQ(n.headerSection, 0);
        // The fixed part is the same for every type.
        const std::pair<int, int> fixed[] = {{116, 1}, {117, 2}, {118, 3}, {121, 6}, {122, 7},
                                             {123, 8}, {128, 13}, {134, 19}, {139, 24}, {144, 29},
                                             {145, 30}, {146, 31}};
        for (const auto& [slot, section] : fixed) EXPECT_EQ(n.Section(slot), section) << slot;
        for (const auto& [slot, section] : c.slots) EXPECT_EQ(n.Section(slot), section) << slot;
    }
    // Numbering again replaces what was there.
    LayerNumbering again;
    // Slot 209 exists only in the first numbering; if the second call did not clear it, it would
    // still name section 69.
    NumberMapLayers(again, 2, true, false, false, false, false, false);
    EXPECT_EQ(again.Section(209), 69);
    NumberMapLayers(again, 1, false, false, false, false, false, false);
    EXPECT_EQ(again.Section(209), LayerNumbering::kAbsent);
    EXPECT_EQ(again.Section(300), LayerNumbering::kAbsent);
}

}  // namespace
}  // namespace nav
