/*
 * Runs vehicle profiles against packed restriction words and compares the verdicts, first for
 * plain limits, then for signs that carry a condition. Small builders pack the words and fill the
 * profiles, so a table row shows only what it varies. A verdict of 0 refuses the vehicle and 1
 * lets it pass, while the sign checks add further codes. The state byte is written by the limit
 * check and read by the next call, so the order of calls matters in the pass-once test. The last
 * test covers the link sets that tie an exemption to certain links.
 */
#include "nav/routing/restriction_checks.h"

#include <gtest/gtest.h>

namespace nav {
namespace {

// Nothing is masked here, so group and high must stay below 16 and limit below 65536, or they
// spill into the next field or are lost. Limit(3, 0, 100, 2) gives 3 + 0x200 + 0x640000 =
// 0x640203.
uint32_t Limit(uint32_t kind, uint32_t flags, uint32_t limit, uint32_t group = 0, uint32_t high = 0) {
    return kind | flags | (group << 8) | (high << 12) | (limit << 16);
}

// The kind of an entry is the index into limits: kind 3 is compared with limits[3], the height,
// which the table test overwrites row by row.
MetricVehicleProfile TruckOfClass(uint8_t classCode) {
    MetricVehicleProfile p;
    p.format = 1;
    p.classCode = classCode;
    p.limits = {1200, 1200, 750, 400, 255};  // length, weight, axle, height, width (units of the map)
    return p;
}

// Format 1/4 limits by kind and profile. Entries carry bit 7 so the
// answer is the limit comparison itself (no pass-once).
TEST(VehicleLimitTest, KindsAgainstProfile) {
    const uint32_t H = kLimitWarnOnly;
    struct Row { const char* what; uint32_t word; uint8_t classCode; uint32_t height; int allowed; };
    // A limit passes when it is at least the vehicle's size, so 400 against 400 is allowed. The
    // two imperial rows bracket the conversion: 13 ft is 3.96 m, refused for 4 and allowed for 3,
    // so the fraction is cut off and not rounded.
    const Row rows[] = {
        {"height 380 < 400", Limit(3, H, 380), 0, 400, 0},
        {"height 400 = 400", Limit(3, H, 400), 0, 400, 1},
        {"height 420 > 400", Limit(3, H, 420), 0, 400, 1},
        {"limit 0 forbids always", Limit(3, H, 0), 0, 0, 0},
        {"profile 0 passes", Limit(3, H, 100), 0, 0, 1},
        {"imperial 13 ft -> 3", Limit(3, H | kLimitImperial, 13), 0, 4, 0},
        {"imperial 13 ft -> 3 vs 3", Limit(3, H | kLimitImperial, 13), 0, 3, 1},
        {"width kind 4 255 vs 255", Limit(4, H, 255), 0, 400, 1},
        {"kind 0 without marks allows", Limit(0, H, 1), 0, 400, 1},
        {"kind 0 with bits 12-15 compares", Limit(0, H, 1000, 0, 1), 0, 400, 0},
        {"kind 6 always forbids", Limit(6, H, 99), 0, 400, 0},
        {"kind 9 allows", Limit(9, H, 1), 0, 400, 1},
        {"class group 2 skips class 0", Limit(3, H, 100, 2), 0, 400, 1},
        {"class group 2 checks class 1", Limit(3, H, 100, 2), 1, 400, 0},
        {"class group 2 checks class 17", Limit(3, H, 100, 2), 17, 400, 0},
        {"no bit 6 or 7: allowed", Limit(3, 0, 100), 0, 400, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        MetricVehicleProfile p = TruckOfClass(r.classCode);
        p.limits[3] = r.height;
        // A fresh state for each row keeps the outcome of one row from reaching the next.
        uint8_t state = 0;
        EXPECT_EQ(CheckVehicleLimit({r.word, 0}, p, &state, false, nullptr, 0, 0, 600), r.allowed);
    }
}

TEST(VehicleLimitTest, WeightsAndHazards) {
    const uint32_t H = kLimitWarnOnly;
    MetricVehicleProfile p = TruckOfClass(0);
    uint8_t s = 0;
    p.limits[1] = 1200;  // 12 t in 1/100 t
    EXPECT_EQ(CheckVehicleLimit({Limit(1, H, 750), 0}, p, &s, false, nullptr, 0, 0, 600), 0);
    p.limits[1] = 700;
    EXPECT_EQ(CheckVehicleLimit({Limit(1, H, 750), 0}, p, &s, false, nullptr, 0, 0, 600), 1);
    // Imperial weight 10 short tons -> 9.
    p.limits[2] = 9;
    EXPECT_EQ(CheckVehicleLimit({Limit(2, H | kLimitImperial, 10), 0}, p, &s, false, nullptr, 0, 0, 600), 1);
    p.limits[2] = 10;
    EXPECT_EQ(CheckVehicleLimit({Limit(2, H | kLimitImperial, 10), 0}, p, &s, false, nullptr, 0, 0, 600), 0);

    struct Row { uint8_t a, b; uint32_t l; int allowed; };
    // Unlike the sizes, a code equal to the limit already refuses: 3 against 3 is refused, 3
    // against 4 passes. Either code is enough, as in the last row, where 2 is below 4 but the
    // second code reaches it.
    const Row hazards[] = {{0, 0, 3, 1}, {3, 0, 3, 0}, {3, 0, 4, 1}, {3, 0, 0, 0}, {0, 4, 4, 0}, {2, 4, 4, 0}};
    for (const Row& h : hazards) {
        SCOPED_TRACE(testing::Message() << int(h.a) << " " << int(h.b) << " " << h.l);
        p.hazardCodeA = h.a;
        p.hazardCodeB = h.b;
        EXPECT_EQ(CheckVehicleLimit({Limit(5, H, h.l), 0}, p, &s, false, nullptr, 0, 0, 600), h.allowed);
    }
}

TEST(VehicleLimitTest, PassOnceAndWaivers) {
    const uint32_t entry = Limit(3, kLimitApplies, 100);  // bit 6, no bit 7
    // The height of 400 exceeds 100, yet these classes pass and leave the state at 0, so they do
    // not use up a pass as class 0 does below.
    for (uint8_t code : {2, 3, 16, 17}) {
        uint8_t s = 0;
        EXPECT_EQ(CheckVehicleLimit({entry, 0}, TruckOfClass(code), &s, false, nullptr, 0, 0, 600), 1);
        EXPECT_EQ(s, 0);
    }
    uint8_t s = 0;
    EXPECT_EQ(CheckVehicleLimit({entry, 0}, TruckOfClass(0), &s, false, nullptr, 0, 0, 600), 1);
    EXPECT_EQ(s, kStatePassedOnce);
    EXPECT_EQ(CheckVehicleLimit({entry, 0}, TruckOfClass(0), &s, false, nullptr, 0, 0, 600), 0);
    // The flag is added to the state and does not replace it: the pass stays marked as used, and
    // the entry lets the vehicle through all the same.
    s |= kStatePassAllowed;
    EXPECT_EQ(CheckVehicleLimit({entry, 0}, TruckOfClass(0), &s, false, nullptr, 0, 0, 600), 1);

    // A waivable entry is waived when no time check is asked; with a time
    // check and no evaluable domain it stands.
    const RestrictionEntry waivable{Limit(3, kLimitWarnOnly | kLimitWaivable, 100), 7};
    s = 0;
    EXPECT_EQ(CheckVehicleLimit(waivable, TruckOfClass(0), &s, false, nullptr, 0, 0, 600), 1);
    EXPECT_EQ(CheckVehicleLimit(waivable, TruckOfClass(0), &s, true, nullptr, 0, 1700000000, 600), 0);

    // The second direction only counts entries with bit 6 and without bit 7.
    const RestrictionEntry list[2] = {{Limit(3, kLimitWarnOnly, 100), 0}, {Limit(3, 0, 100), 0}};
    s = 0;
    EXPECT_EQ(CheckVehicleLimits(2, list, TruckOfClass(0), &s, true, false, nullptr, 0, 0), 1);
    EXPECT_EQ(CheckVehicleLimits(2, list, TruckOfClass(0), &s, false, false, nullptr, 0, 0), 0);
}

// Kind 9 has a pair of slots, metric in 10 and imperial in 11, and the unit of the sign picks one:
// unit 5 is compared with 400, unit 9 with 13.
MetricVehicleProfile F2Truck() {
    MetricVehicleProfile p;
    p.format = 2;
    p.classByte = 5;
    p.vehicleCategory = 9;
    p.classValues = {3, 4, 0, 0, 6};
    p.signLimits.fill(0);
    p.signLimits[0] = 1200;        // kind 1 weight
    p.signLimits[6 + 2 * 2] = 400;  // kind 9 metric
    p.signLimits[6 + 2 * 2 + 1] = 13;  // kind 9 imperial
    return p;
}

// c shares a byte with unit2 and must stay below 8; d shares 16 bits with wTens and must stay
// below 32. The cast drops the part of wTens above 2047. Cond(4, 2, 1, 0, 50) gives second = 2 + 8
// = 10 and third = 50 * 32 = 1600.
RestrictionCondition Cond(uint8_t type, uint8_t c, uint8_t unit2, uint8_t d, uint32_t wTens) {
    RestrictionCondition r;
    r.first = type;
    r.second = static_cast<uint8_t>(c | (unit2 << 3));
    r.third = static_cast<uint16_t>(d | (wTens << 5));
    return r;
}

TEST(SignCheckTest, KindsUnitsAndClasses) {
    const MetricVehicleProfile p = F2Truck();
    // This condition leaves the answer to the sign itself, so the rows using it test only kind,
    // unit and value.
    const SignRecord none = DecodeSignRecord(Cond(9, 0, 0, 0, 0));
    struct Row { const char* what; int kind, unit; uint32_t v; SignRecord r; int answer; };
    // The type 0 rows vary only d against the class value 3. An equal 3 hands over to the 750
    // limit, which answers 0 for 1200; a threshold of 5 answers 2 and one of 2 answers 3 before
    // the limit counts.
    const Row rows[] = {
        {"7.5 t sign, 12 t truck", 1, 3, 750, none, 0},
        {"13 t sign, 12 t truck", 1, 3, 1300, none, 1},
        {"weight unit 7 converts", 1, 7, 1400, none, 1},   // 1400 x 0.907 = 1269
        {"weight unit 7 converts low", 1, 7, 1300, none, 0},  // 1179
        {"unknown weight unit reads 0", 1, 2, 5000, none, 0},
        {"3.8 m height, 4.0 m truck", 9, 5, 380, none, 0},
        {"4.2 m height", 9, 5, 420, none, 1},
        {"height in dm", 9, 4, 4, none, 1},
        {"height imperial 13 ft vs 13", 9, 9, 4300, none, 1},  // 4300 x 0.3048 = 1310 >= 13
        {"category match", 17 + 9, 0, 0, none, 0},
        {"category other", 17 + 8, 0, 0, none, 2},
        {"kind 37 in 7..19", 37, 0, 0, none, 0},
        {"kind 0", 0, 0, 0, none, 0},
        {"kind 40", 40, 0, 0, none, 1},
        {"type 0 class equal passes on", 1, 3, 750, DecodeSignRecord(Cond(0, 1, 0, 3, 0)), 0},
        {"type 0 class threshold below", 1, 3, 750, DecodeSignRecord(Cond(0, 1, 0, 5, 0)), 2},
        {"type 0 class threshold above", 1, 3, 750, DecodeSignRecord(Cond(0, 1, 0, 2, 0)), 3},
        {"type 5 other road category", 1, 3, 750, DecodeSignRecord(Cond(5, 1, 0, 5, 0)), 1},
        {"type 6 road category", 1, 3, 750, DecodeSignRecord(Cond(6, 1, 0, 5, 0)), 2},
        {"type 4 second value above", 1, 3, 750, DecodeSignRecord(Cond(4, 2, 1, 0, 50)), 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(CheckSign(r.kind, r.unit, r.v, r.r, p), r.answer);
    }
}

// The fields are joined unmasked, so kind must stay below 64, group below 8 and unit below 16.
// Sign(9, 0, 0, 5, 380) gives 0x017C5009.
RestrictionEntry Sign(int kind, int bits1011, int group, int unit, uint32_t value, bool bit9 = false) {
    return {static_cast<uint32_t>(kind | (group << 6) | (bit9 ? 0x200 : 0) | (bits1011 << 10) |
                                  (unit << 12)) | (value << 16), 0};
}

TEST(SignCheckTest, ListsDecideAndExemptionsWaive) {
    const MetricVehicleProfile p = F2Truck();
    const RestrictionCondition c = Cond(9, 0, 0, 0, 0);
    RestrictionCondition cs[3] = {c, c, c};
    int kind = -1;
    // Factor signs (bits 10-11 set): the first applying one decides.
    RestrictionEntry factor[3] = {Sign(1, 1, 0, 3, 1300), Sign(1, 2, 5, 3, 750), Sign(1, 3, 0, 3, 500)};
    EXPECT_EQ(CheckSigns(3, factor, cs, p, &kind), 3);
    EXPECT_EQ(kind, 1);
    RestrictionEntry otherGroup[1] = {Sign(1, 2, 4, 3, 750)};
    EXPECT_EQ(CheckSigns(1, otherGroup, cs, p, &kind), 5);
    MetricVehicleProfile car = p;
    // Only classByte changes, yet even the third sign, with group 0 and a limit of 500, no longer
    // applies: 5 is the answer when no sign does.
    car.classByte = 0;
    EXPECT_EQ(CheckSigns(3, factor, cs, car, &kind), 5);

    // Blocking signs (bits 10-11 clear, bit 9 clear).
    RestrictionEntry block[2] = {Sign(1, 0, 0, 3, 750, true), Sign(9, 0, 0, 5, 380)};
    int index = 7;
    EXPECT_EQ(CheckSignsWithExemptions(2, block, cs, p, nullptr, &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(CheckSignsWithExemptions(1, block, cs, p, nullptr, &index), 1);
    EXPECT_EQ(index, -1);

    SearchParams params;
    params.hitLink = LinkRef{3, 4, 0x8000 | 12};
    LinkSet* set = new LinkSet();
    const LinkRef exempt[1] = {params.hitLink};
    ASSERT_TRUE(set->Build(exempt));
    // The release at the end must follow both checks, since they read the set through the
    // exemption.
    set->AddRef();
    RestrictionHit x;
    // An exemption is matched by the sign's two words and the bytes of its condition, so all three
    // are copied from the entry it shall waive.
    x.entryWordA = block[1].code;
    x.entryWordB = block[1].value;
    SignCodeBytes(c, x.entryCodes);
    x.exemptLinks = set;
    params.exemptions.push_back(x);
    EXPECT_EQ(ExemptionMatches(x, block[1], c), 1);
    EXPECT_EQ(CheckSignsWithExemptions(2, block, cs, p, &params, &index), 1);
    params.hitLink.word = 0x4000 | 12;  // the other direction is not exempt
    EXPECT_EQ(CheckSignsWithExemptions(2, block, cs, p, &params, &index), 0);
    LinkSet::Release(set);
}

TEST(LinkSetTest, DirectionsTilesAndTails) {
    LinkSet s;
    const LinkRef links[3] = {{1, 2, 0x4000 | 5}, {1, 2, 0x8000 | 9}, {-1, 2, 0x8000 | 5}};
    ASSERT_TRUE(s.Build(links));
    EXPECT_EQ(s.TileCount(), 2);
    EXPECT_EQ(s.Contains(LinkRef{1, 2, 0x4000 | 5}), 1);
    // Index 5 is in this tile only with the other direction bit, so the direction is part of the
    // match.
    EXPECT_EQ(s.Contains(LinkRef{1, 2, 0x8000 | 5}), 0);
    EXPECT_EQ(s.Contains(LinkRef{-1, 2, 0x8000 | 5}), 1);
    EXPECT_EQ(s.Contains(LinkRef{1, 3, 0x8000 | 9}), 0);
    EXPECT_EQ(s.FindTile(LinkRef{1, 3, 0}), -1);
    // Keys compare unsigned: column -1 (0xFFFF) sorts after column 1.
    EXPECT_EQ(s.FindTile(LinkRef{-1, 2, 0}), 1);

    RouteTailSet t;
    const LinkRef route[4] = {{0, 0, 0x8000 | 1}, {0, 0, 0x8000 | 2}, {0, 0, 0x4000 | 3}, {0, 1, 0x8000 | 4}};
    ASSERT_TRUE(t.Build(2, 4, route));
    // The tail includes the link it starts from: 4 - 1 = 3 links, the last of them in another
    // tile.
    EXPECT_EQ(t.TailFrom(route[1]).size(), 3u);
    EXPECT_TRUE(t.TailFrom(route[2]).empty());  // not in the set
}

}  // namespace
}  // namespace nav
