// The profile lines that the profile list, the summary and the chooser
// share, from a real text archive in which every label and option name is
// its own text: lengths with and without inches, whole numbers below the
// 0.09 fraction, feet with the inch mark; weights in both forms; the
// options of both editions, option 2's code 0 shown and option 3's not.
#include <gtest/gtest.h>

#include <string>

#include "nav/screens/menu/vehicle_profile_text.h"
#include "nav/text/text_table.h"
#include "vehicle_page_fixture.h"

namespace nav::test {
namespace {

class VehicleProfileLinesTest : public VehiclePageFixture {};

// One profile: lengths in hundredths with inches and unit, weights in
// hundredths of a tonne, options as stored (-1 none).
struct VplProfile {
    int32_t lengths[3] = {0, 0, 0};
    int32_t inches[3] = {0, 0, 0};
    uint8_t units[3] = {0, 0, 0};
    int32_t weights[2] = {0, 0};
    int32_t options[3] = {0, 0, 0};
};

VehicleProfile VplMake(const VplProfile& v) {
    VehicleProfile p;
    for (int32_t k = 0; k < 3; ++k) {
        ProfileLength(p, k) = v.lengths[k];
        ProfileLengthInches(p, k) = v.inches[k];
        p.imperial[static_cast<size_t>(k)] = v.units[k];
        SetProfileOption(p, k, v.options[k]);
    }
    p.weight = v.weights[0];
    p.weight2 = v.weights[1];
    return p;
}

struct VplLinesCase {
    const char* name;
    VplProfile profile;
    bool caravan;
    const char* lengthLine;
    const char* weightSummary;
    const char* weightList;
    std::string options;
    std::string option3;
};

VplProfile VplLengths(int32_t l0, int32_t i0, uint8_t u0, int32_t l1 = 0, int32_t i1 = 0, uint8_t u1 = 0) {
    VplProfile v;
    v.lengths[0] = l0;
    v.inches[0] = i0;
    v.units[0] = u0;
    v.lengths[1] = l1;
    v.inches[1] = i1;
    v.units[1] = u1;
    return v;
}

VplProfile VplWeights(int32_t w0, int32_t w1) {
    VplProfile v;
    v.weights[0] = w0;
    v.weights[1] = w1;
    return v;
}

VplProfile VplOptions(int32_t o1, int32_t o2, int32_t o3) {
    VplProfile v;
    v.options[0] = o1;
    v.options[1] = o2;
    v.options[2] = o3;
    return v;
}

TEST_F(VehicleProfileLinesTest, LinesOfEveryField) {
    const VplLinesCase cases[] = {
        {"first length 0 with 6 inches", VplLengths(0, 6, 1), false, "T210:6\"/ T213:0/ T215:0", "0(0)", "/ 0(0)",
         "E0 / E4 ", ""},
        {"first length 0 without inches: no unit", VplLengths(0, 0, 1), false, "T210:0/ T213:0/ T215:0", "0(0)",
         "/ 0(0)", "E0 / E4 ", ""},
        {"4.05 m is a whole 4", VplLengths(405, 0, 0), false, "T210:4m/ T213:0/ T215:0", "0(0)", "/ 0(0)", "E0 / E4 ",
         ""},
        {"4.1 m keeps its tenth", VplLengths(410, 0, 0), false, "T210:4.1m/ T213:0/ T215:0", "0(0)", "/ 0(0)",
         "E0 / E4 ", ""},
        {"4 m, 8 ft 6 in, 0", VplLengths(400, 0, 0, 800, 6, 1), false, "T210:4m/ T213:8ft6\"/ T215:0", "0(0)",
         "/ 0(0)", "E0 / E4 ", ""},
        {"another unit value adds nothing", VplLengths(350, 0, 2), false, "T210:3.5/ T213:0/ T215:0", "0(0)",
         "/ 0(0)", "E0 / E4 ", ""},
        {"weights 7.5 t and 12 t", VplWeights(750, 1200), false, "T210:0/ T213:0/ T215:0", "7.5t(12t)", "/ 7.5t(12t)",
         "E0 / E4 ", ""},
        {"weight 12 t, second 0", VplWeights(1200, 0), false, "T210:0/ T213:0/ T215:0", "12t(0)", "/ 12t(0)",
         "E0 / E4 ", ""},
        {"option 2 code 0 shows position 0, option 3 code 0 nothing", VplOptions(2, 0, 0), false,
         "T210:0/ T213:0/ T215:0", "0(0)", "/ 0(0)", "E2 / E4 ", ""},
        {"region codes map to their positions", VplOptions(3, 20, 24), false, "T210:0/ T213:0/ T215:0", "0(0)",
         "/ 0(0)", "E3 / E15 ", "E18 "},
        {"option 3 code 34 is position 24", VplOptions(1, 21, 34), false, "T210:0/ T213:0/ T215:0", "0(0)", "/ 0(0)",
         "E1 / E14 ", "E28 "},
        {"no option 1: option 2 without the slash", VplOptions(-1, 23, 0), false, "T210:0/ T213:0/ T215:0", "0(0)",
         "/ 0(0)", "E16 ", ""},
        {"no options at all", VplOptions(-1, -1, -1), false, "T210:0/ T213:0/ T215:0", "0(0)", "/ 0(0)", "", ""},
        {"caravan: option 1 from the on-demand section only", VplOptions(1, 20, 24), true, "T210:0/ T213:0/ T215:0",
         "0(0)", "/ 0(0)", std::string("D154 "), ""},
        {"caravan: option 1 at 0", VplOptions(0, 0, 0), true, "T210:0/ T213:0/ T215:0", "0(0)", "/ 0(0)",
         std::string("D153 "), ""},
    };
    AcquireTextSection(4);
    for (const VplLinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const VehicleProfile p = VplMake(c.profile);
        EXPECT_EQ(ProfileLengthLine(p), c.lengthLine);
        EXPECT_EQ(ProfileWeightLine(p, WeightLineForm::kSummary), c.weightSummary);
        EXPECT_EQ(ProfileWeightLine(p, WeightLineForm::kList), c.weightList);
        EXPECT_EQ(ProfileListRowText(p), std::string(c.lengthLine) + c.weightList);
        EXPECT_EQ(ProfileOptionsLine(p, c.caravan), c.options);
        EXPECT_EQ(ProfileOption3Line(p, c.caravan), c.option3);
    }
    ReleaseTextSection(4);
}

// All three lengths in one line with their own labels and units, and the
// third length in feet with inches.
TEST_F(VehicleProfileLinesTest, ThreeLengthsInOneLine) {
    VplProfile v = VplLengths(405, 0, 0, 0, 3, 1);
    v.lengths[2] = 1250;
    v.inches[2] = 11;
    v.units[2] = 1;
    EXPECT_EQ(ProfileLengthLine(VplMake(v)), "T210:4m/ T213:3\"/ T215:12.5ft11\"");
}

// The fields are unsigned on the card: a value past the signed range is a
// large length, never a negative one.
TEST_F(VehicleProfileLinesTest, LargeStoredValuesStayPositive) {
    VplProfile v = VplLengths(static_cast<int32_t>(0x80000000u), 0, 0);
    v.weights[0] = static_cast<int32_t>(0xFFFFFF00u);
    const VehicleProfile p = VplMake(v);
    EXPECT_EQ(ProfileLengthLine(p), "T210:21474836.5m/ T213:0/ T215:0");
    EXPECT_EQ(ProfileWeightLine(p, WeightLineForm::kSummary), "42949670.4t(0)");
}

}  // namespace
}  // namespace nav::test
