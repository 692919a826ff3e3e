// Speed limits of the road under the vehicle: the legal tables of caravans
// and trucks, and look-ups on small cards (per-direction values, no limit,
// timed records, country defaults in both units, the truck override and a
// look-up that stops early).
#include <gtest/gtest.h>

#include <ctime>
#include <utility>
#include <vector>

#include "nav/screens/map/widgets/speed_limits.h"
#include "nav/text/units.h"
#include "road_card_fixture.h"

namespace nav {
namespace {

// The fields from edition to motorway follow the argument order of LegalSpeedLimit. The limit and
// want columns are in the unit of the country, so the UK rows are miles per hour, and a want of 0
// means that no legal value applies.
struct LegalCase {
    const char* what;
    VehicleEdition edition;
    int vehicleClass, limit, country;
    bool dual, motorway;
    int want;
};

// The limit on the map picks a table row, the vehicle class a column. A limit between two rows
// falls to the lower one, so 75 in country 40 gives 50, while 7, below the first row, still gives
// 10. The carriageway flags matter as well: 90 in Germany gives class 3 trucks 80 on a dual
// carriageway and 60 elsewhere.
TEST(LegalSpeedLimit, Table) {
    const auto C = VehicleEdition::kCaravan;
    const auto T = VehicleEdition::kTruck;
    const LegalCase cases[] = {
        {"below the first row", T, 1, 7, 276, false, false, 10},
        {"no general limit, last row", T, 1, 255, 276, false, false, 80},
        {"90 on a dual carriageway takes the kind-2 row", T, 3, 90, 276, true, false, 80},
        {"90 on an ordinary road", T, 3, 90, 276, false, false, 60},
        {"between rows takes the one below", T, 1, 75, 40, false, false, 50},
        {"rows of 50 or less give themselves", T, 2, 30, 276, false, false, 30},
        {"UK motorway dual carriageway (mph)", T, 3, 70, 826, true, true, 60},
        {"UK other dual carriageway", T, 3, 70, 826, true, false, 50},
        {"UK single carriageway of 60", T, 3, 60, 826, false, false, 40},
        {"UK 35 mph gives the row of 30", T, 3, 35, 826, false, false, 30},
        {"France column 5", T, 3, 90, 250, false, false, 80},
        {"Netherlands columns 3-5 repeat column 2", T, 2, 90, 528, false, false, 80},
        {"caravan class 1: column 1", C, 1, 90, 276, false, false, 90},
        {"caravan class 3: column 2", C, 3, 90, 276, false, false, 80},
        {"caravan class 3 in Spain", C, 3, 100, 724, true, false, 90},
        {"caravan class 2 has no column", C, 2, 100, 724, true, false, 0},
        {"truck class 0", T, 0, 100, 276, false, false, 0},
        {"no edition", VehicleEdition::kNone, 1, 100, 276, false, false, 0},
        {"country without a table", T, 1, 100, 840, false, false, 0},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
    // text names the row that failed.
    for (const LegalCase& c : cases)
        EXPECT_EQ(c.want, LegalSpeedLimit(c.edition, c.vehicleClass, c.limit, c.country, c.dual, c.motorway))
            << c.what;
}

// The last argument chooses the unit of the result, true for miles per hour and false for km/h.
// The two are separate table values and not conversions of each other, which is why Germany's
// class 4 gives 60 in both.
TEST(DefaultSpeedLimit, CountriesClassesAndUnits) {
    EXPECT_EQ(130, DefaultSpeedLimit(250, 1, false));
    EXPECT_EQ(60, DefaultSpeedLimit(276, 4, true));  // above class 3's 50 mph, as shipped
    EXPECT_EQ(60, DefaultSpeedLimit(276, 4, false));
    EXPECT_EQ(90, DefaultSpeedLimit(724, 4, false));
    EXPECT_EQ(40, DefaultSpeedLimit(826, 5, true));
    // 999 is no assigned country code, so this pins the fallback: an unknown country still gets a
    // usable default.
    EXPECT_EQ(40, DefaultSpeedLimit(999, 6, false));
    // Road classes 0 and 9 have no default and return 0 instead of borrowing a neighbour's value.
    EXPECT_EQ(0, DefaultSpeedLimit(276, 0, false));
    EXPECT_EQ(0, DefaultSpeedLimit(276, 9, false));
}

// tm counts years from 1900 and months from 0, so January 2026 is stored as 126 and 0. timegm
// reads the fields as UTC; mktime would apply the time zone of the machine and make the timed
// tests depend on where they run.
int64_t Utc(int y, int mo, int d, int h, int mi) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    return static_cast<int64_t>(timegm(&t));
}

// Ways of the German card, 300 m apart.
constexpr double kTwoWay = 0, kNoLimitWay = 300, kUnnamedWay = 600, kTimed = 900;

// The test framework constructs a new fixture for each test, so a test may change edition, unit or
// clock in ctx_ without affecting the next one.
class GermanCard : public ::testing::Test, public test::RoadCardFixture {
protected:
    void SetUp() override {
        // If the card can't be built, the fatal assertion ends SetUp and the test body is skipped,
        // so no look-up runs with unset readers. The last way has no named constant; its position
        // 1200 is repeated in ImplicitValueFromTheTable.
        ASSERT_TRUE(Build({{kTwoWay, 300, {{"highway", "primary"}, {"maxspeed:forward", "70"}, {"maxspeed:backward", "50"}}},
                           {kNoLimitWay, 400, {{"highway", "motorway"}, {"oneway", "yes"}, {"maxspeed", "none"}}},
                           {kUnnamedWay, 300, {{"highway", "residential"}}},
                           {kTimed, 300, {{"highway", "secondary"}, {"maxspeed", "50"},
                                          {"maxspeed:conditional", "30 @ (Mo-Fr 07:00-17:00)"}}},
                           {1200, 300, {{"highway", "tertiary"}, {"maxspeed", "DE:urban"}}}},
                          "DE"));
        // ctx_ only borrows these readers, which the fixture owns, so it must not be used after
        // the fixture is gone.
        ctx_.roads = &readers().roads;
        ctx_.guidance = &readers().guidance;
        ctx_.places = &readers().places;
        ctx_.placeTable = &readers().placeTable;
    }
    // Each call starts from a fresh state, so a value left by an earlier look-up can't make a
    // check pass. The return value 1 means that a result was stored. ASSERT can't be used here
    // because the function returns a value.
    SpeedLimitState Look(double north, uint16_t dir = kDirStartToEnd) {
        SpeedLimitState s;
        EXPECT_EQ(1, FindRoadSpeedLimit(ctx_, Near(150, north, dir), &s));
        return s;
    }
    SpeedLimitContext ctx_;
};

// Both look-ups use the same way and differ only in direction, 70 forward and 50 backward. 276 is
// the ISO numeric code for Germany.
TEST_F(GermanCard, PerDirectionValues) {
    const SpeedLimitState east = Look(kTwoWay);
    EXPECT_EQ(70, east.limitKmh);
    EXPECT_EQ(SpeedLimitSource::kPlain, east.source);
    EXPECT_EQ(276, east.country);
    EXPECT_EQ(50, Look(kTwoWay, kDirEndToStart).limitKmh);
}

// For a car the missing limit stays the special value, and the one-way motorway counts as a dual
// carriageway. With a truck of class 1 the same way takes the last row of the legal table, 80, and
// the source changes to say so.
TEST_F(GermanCard, NoGeneralLimitAndTheTruckOverride) {
    const SpeedLimitState car = Look(kNoLimitWay);
    EXPECT_EQ(kNoGeneralLimit, car.limitKmh);
    EXPECT_TRUE(car.motorway);
    EXPECT_TRUE(car.dual);
    ctx_.edition = VehicleEdition::kTruck;
    ctx_.vehicleClass = 1;
    const SpeedLimitState truck = Look(kNoLimitWay);
    EXPECT_EQ(80, truck.limitKmh);
    EXPECT_EQ(SpeedLimitSource::kLegal, truck.source);
}

// The residential way carries no limit, so the default applies. The imperial display selects the
// 20 mph default, but limitKmh still holds km/h, hence the conversion in the expected value.
TEST_F(GermanCard, DefaultFollowsTheDisplayUnit) {
    const SpeedLimitState metric = Look(kUnnamedWay);
    EXPECT_EQ(50, metric.limitKmh);
    EXPECT_EQ(SpeedLimitSource::kDefault, metric.source);
    ctx_.imperialDisplay = true;
    EXPECT_EQ(MphToKmhStep5(20), Look(kUnnamedWay).limitKmh);
}

TEST_F(GermanCard, TimedRecordInOutAndWithoutAGpsClock) {
    // Wednesday 14 January 2026; the card's zone is UTC+1.
    ctx_.clockSetFromGps = true;
    // 10:00 UTC is 11:00 on the card, inside 07:00-17:00; 20:00 UTC below is 21:00 and outside.
    ctx_.utcNow = Utc(2026, 1, 14, 10, 0);
    const SpeedLimitState in = Look(kTimed);
    EXPECT_EQ(30, in.limitKmh);
    EXPECT_EQ(SpeedLimitSource::kTimed, in.source);
    ctx_.utcNow = Utc(2026, 1, 14, 20, 0);
    EXPECT_EQ(50, Look(kTimed).limitKmh);
    ctx_.utcNow = Utc(2026, 1, 17, 10, 0);  // Saturday
    EXPECT_EQ(50, Look(kTimed).limitKmh);
    ctx_.clockSetFromGps = false;
    // This is the same instant that gave 30 above. Only the clock's origin differs, and without
    // GPS time the timed record is passed over for the plain 50.
    ctx_.utcNow = Utc(2026, 1, 14, 10, 0);
    const SpeedLimitState noClock = Look(kTimed);
    EXPECT_EQ(50, noClock.limitKmh);
    EXPECT_EQ(SpeedLimitSource::kPlain, noClock.source);
}

TEST_F(GermanCard, ImplicitValueFromTheTable) { EXPECT_EQ(50, Look(1200).limitKmh); }

// The start values 77 and 40 are ones this card can't produce, so finding them afterwards proves
// that nothing was written. Only the source is reset, which tells a caller that the kept limit
// doesn't come from this look-up.
TEST_F(GermanCard, EarlyStopKeepsThePreviousValue) {
    SpeedLimitState s;
    s.limitKmh = 77;
    s.country = 40;
    EXPECT_EQ(0, FindRoadSpeedLimit(ctx_, LinkRef{3000, 3000, 0x8001}, &s));
    EXPECT_EQ(77, s.limitKmh);
    EXPECT_EQ(40, s.country);
    EXPECT_EQ(SpeedLimitSource::kNone, s.source);
}

TEST_F(GermanCard, TheListenerHearsEveryStoredValueAndNothingOnAnEarlyStop) {
    struct Heard final : RoadLimitListener {
        std::vector<std::pair<uint16_t, uint8_t>> values;
        void OnRoadLimit(uint16_t country, uint8_t kmh) override { values.emplace_back(country, kmh); }
    } heard;
    // The listener lives on the stack of the test and ctx_ holds just its address, so look-ups
    // must not outlast this body.
    ctx_.listener = &heard;
    Look(kTwoWay);
    Look(kNoLimitWay);
    SpeedLimitState s;
    EXPECT_EQ(0, FindRoadSpeedLimit(ctx_, LinkRef{3000, 3000, 0x8001}, &s));
    // Order counts in this comparison, and the early stop must add no third pair. The absence of a
    // limit is passed on as its special value.
    const std::vector<std::pair<uint16_t, uint8_t>> want = {{276, 70}, {276, kNoGeneralLimit}};
    EXPECT_EQ(want, heard.values);
}

// Inherits Look and ctx_, but its SetUp doesn't call the base version, so only the British card is
// built and the readers have to be assigned again.
class BritishCard : public GermanCard {
protected:
    void SetUp() override {
        ASSERT_TRUE(Build({{0, 300, {{"highway", "primary"}, {"maxspeed", "30 mph"}}},
                           {300, 300, {{"highway", "residential"}}},
                           {600, 400, {{"highway", "motorway"}, {"oneway", "yes"}, {"maxspeed", "70 mph"}}},
                           {900, 300, {{"highway", "primary"}, {"maxspeed", "none"}}}},
                          "GB"));
        ctx_.roads = &readers().roads;
        ctx_.guidance = &readers().guidance;
        ctx_.places = &readers().places;
        ctx_.placeTable = &readers().placeTable;
    }
};

// mapLimit keeps the number as tagged, in the unit of the country, while limitKmh holds the
// converted value.
TEST_F(BritishCard, MilesPerHourAreStoredAsKmh) {
    const SpeedLimitState s = Look(0);
    EXPECT_EQ(826, s.country);
    EXPECT_EQ(30, s.mapLimit);
    EXPECT_EQ(MphToKmhStep5(30), s.limitKmh);
}

// "No limit" has no miles-per-hour step: it must stay the stripes, not
// become 0.
TEST_F(BritishCard, NoGeneralLimitStaysTheStripes) { EXPECT_EQ(kNoGeneralLimit, Look(900).limitKmh); }

// 30 mph is about 48 km/h, so the metric default of 40 is a value of its own and not the rounded
// imperial one.
TEST_F(BritishCard, DefaultsMetricAndImperial) {
    EXPECT_EQ(40, Look(300).limitKmh);
    ctx_.imperialDisplay = true;
    EXPECT_EQ(MphToKmhStep5(30), Look(300).limitKmh);
}

// The legal table answers in miles per hour for the UK, so its 60 has to be converted before it is
// stored.
TEST_F(BritishCard, TruckOnAMotorwayGetsSixtyMph) {
    ctx_.edition = VehicleEdition::kTruck;
    ctx_.vehicleClass = 3;
    const SpeedLimitState s = Look(600);
    EXPECT_EQ(MphToKmhStep5(60), s.limitKmh);
    EXPECT_EQ(SpeedLimitSource::kLegal, s.source);
    // Without a legal value (no truck edition) the default stays in km/h.
    ctx_.edition = VehicleEdition::kNone;
    EXPECT_EQ(40, Look(300).limitKmh);
}

}  // namespace
}  // namespace nav
