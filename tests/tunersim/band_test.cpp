/*
 * Checks the two text formats that feed the tuner simulation: recordings of RDS groups, and band
 * lists that name stations and point at such recordings. Group text is parsed into time-stamped
 * lines, a formatted group must read back with the same blocks and levels, and a band loaded from
 * disk must pull in the recording it names. Error texts are compared by their start, which is
 * where a line number stands. The band cases write their input into a temporary directory.
 */
#include "nav/tunersim/band.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/test/temp_dir.h"

namespace nav::tunersim {
namespace {

TEST(GroupLines, ParsesGroupsTuneLinesAndComments) {
    const std::string text =
        "# a recording\n"
        "1767225600 D301 8410 C4A5 CD46\n"
        "1767225600.5 d301 0410 0001 4142 0 2 0 3  # with error levels\n"
        "\n"
        "tune 1767225601.25 1003\n";
    std::vector<GroupLine> lines;
    std::string error;
    ASSERT_TRUE(ParseGroupLines(text, &lines, &error)) << error;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FALSE(lines[0].tune);
    EXPECT_DOUBLE_EQ(lines[0].time, 1767225600.0);
    EXPECT_EQ(lines[0].group.block[0], 0xD301);
    EXPECT_EQ(lines[0].group.block[1], 0x8410);
    EXPECT_EQ(lines[0].group.block[2], 0xC4A5);
    EXPECT_EQ(lines[0].group.block[3], 0xCD46);
    // The OR is 0 only if all four levels are 0, which is what a line without levels must yield.
    EXPECT_EQ(lines[0].group.error[0] | lines[0].group.error[1] | lines[0].group.error[2] | lines[0].group.error[3],
              0);
    EXPECT_DOUBLE_EQ(lines[1].time, 1767225600.5);
    EXPECT_EQ(lines[1].group.block[0], 0xD301);
    EXPECT_EQ(lines[1].group.error[1], 2);
    EXPECT_EQ(lines[1].group.error[3], 3);
    EXPECT_TRUE(lines[2].tune);
    EXPECT_DOUBLE_EQ(lines[2].time, 1767225601.25);
    EXPECT_EQ(lines[2].frequency, 1003);
}

TEST(GroupLines, RejectsBadLinesWithTheirNumber) {
    struct Case {
        const char* line;
        const char* why;
    } const cases[] = {
        {"100 D301 8410 C4A5", "three blocks"},
        {"100 D301 8410 C4A5 CD46 0 0 0", "three error levels"},
        {"100 D301 8410 C4A5 CD46 0 0 0 4", "error level above 3"},
        {"100 D301 8410 C4A5 1CD46", "five hex digits"},
        {"100 D301 8410 C4G5 CD46", "not hex"},
        {"-5 D301 8410 C4A5 CD46", "negative time"},
        {"1.2.3 D301 8410 C4A5 CD46", "two dots"},
        {"tune 100", "tune without frequency"},
        {"tune 100 x", "tune with a word"},
        {"station 1 2 3 4", "unknown word"},
    };
    for (const Case& c : cases) {
        std::vector<GroupLine> lines;
        std::string error;
        // A good line goes first, so the expected "2: " shows both that it was accepted and that
        // lines are counted from 1.
        EXPECT_FALSE(ParseGroupLines(std::string("100 1 2 3 4\n") + c.line + "\n", &lines, &error)) << c.why;
        EXPECT_EQ(error.rfind("2: ", 0), 0u) << c.why << ": " << error;
    }
}

TEST(GroupLines, FormatReadsBack) {
    RdsGroup clean{{0xD301, 0x0410, 0x0001, 0x4142}, {0, 0, 0, 0}};
    RdsGroup faulty{{0x0001, 0x8000, 0xFFFF, 0x000A}, {0, 3, 0, 1}};
    EXPECT_EQ(FormatGroupLine(1767225600.04, clean), "1767225600.0 D301 0410 0001 4142");
    // Levels are printed once one of them is set; the clean group above ends after its blocks. The
    // double nearest to 12.35 lies slightly below it, so one decimal gives 12.3, not 12.4.
    EXPECT_EQ(FormatGroupLine(12.35, faulty), "12.3 0001 8000 FFFF 000A 0 3 0 1");
    std::vector<GroupLine> lines;
    std::string error;
    ASSERT_TRUE(ParseGroupLines(FormatGroupLine(5.5, faulty) + "\n", &lines, &error)) << error;
    ASSERT_EQ(lines.size(), 1u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(lines[0].group.block[k], faulty.block[k]);
        EXPECT_EQ(lines[0].group.error[k], faulty.error[k]);
    }
}

TEST(BandFile, LoadsStationsInFrequencyOrderWithTheirGroups) {
    test::TempDir dir;
    dir.WriteFile("rec/a.groups", "tune 1 1003\n10 D301 0410 0001 4142\n11 D301 8410 C4A5 CD46\n");
    // The recording is named relative to the band file's own directory. 0950 must be read as
    // decimal 950 despite the leading zero, and it stands second so that loading has to sort.
    const auto band = dir.WriteFile("rec/band.txt", "# two stations\n1003 9 a.groups\n0950 4\n");
    Band b;
    std::string error;
    ASSERT_TRUE(Band::Load(band.string(), &b, &error)) << error;
    ASSERT_EQ(b.stations.size(), 2u);
    EXPECT_EQ(b.stations[0].frequency, 950);
    EXPECT_EQ(b.stations[0].level, 4);
    EXPECT_TRUE(b.stations[0].groups.empty());
    EXPECT_EQ(b.stations[1].frequency, 1003);
    ASSERT_EQ(b.stations[1].groups.size(), 2u);  // the tune line is no group
    EXPECT_EQ(b.stations[1].groups[1].block[1], 0x8410);
    // At matches the exact frequency and returns a pointer into b.stations, so the result holds
    // only while that vector is left unchanged.
    EXPECT_EQ(b.At(1003), &b.stations[1]);
    EXPECT_EQ(b.At(1004), nullptr);
}

TEST(BandFile, RejectsBadStations) {
    test::TempDir dir;
    dir.WriteFile("bad.groups", "10 D301 0410\n");
    struct Case {
        const char* text;
        const char* expect;  // start of the error
    } const cases[] = {
        {"874 5\n", "1: "},
        {"1081 5\n", "1: "},
        {"900 16\n", "1: "},
        {"900\n", "1: "},
        {"900 5 a b\n", "1: "},
        {"900 5\n900 6\n", "2: "},
        {"900 5 missing.groups\n", "1: cannot read"},
        {"900 5 bad.groups\n", "1: 1: "},
    };
    for (const Case& c : cases) {
        Band b;
        std::string error;
        // 874 and 1081 lie one step outside 875 to 1080, and a repeated frequency is charged to
        // its second line. For bad.groups the error carries two numbers: the band line, then the
        // line inside the recording.
        EXPECT_FALSE(Band::Parse(c.text, dir.path().string(), &b, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.expect, 0), 0u) << c.text << " -> " << error;
    }
    Band b;
    std::string error;
    // With no file there is no line to blame, so this error has no number in front.
    EXPECT_FALSE(Band::Load((dir / "none.txt").string(), &b, &error));
    EXPECT_EQ(error.rfind("cannot read", 0), 0u) << error;
}

}  // namespace
}  // namespace nav::tunersim
