/*
 * Checks the reading of the matcher's parameter file, which is taken whole or not at all. Each
 * test starts from a complete set of lines, spoils or replaces one where needed, writes it below a
 * temporary device root and loads it by device path. A refused file must give exactly the default
 * parameters, while an accepted one is recognised by values that differ from them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/positioning/match_params.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

// A complete file with every value changed from its default.
std::vector<std::string> FullLines() {
    return {"[DEBUG_GPS_FILE] gps.log", "[PDB_LEVEL] 1",        "[GET_RANGE] 70",
            "[N_HIS_MAX] 3",            "[PASS_LENGTH] 12",     "[MAX_LENGTH] 900",
            "[DEBUG_WAYS_NUM] 100",     "[IDEN_ANGLE_TH] 50",   "[IDEN_DIST_TH] 55",
            "[DIST_RATIO] 0.25",        "[ANGLE_RATIO] 0.75",   "[OLD_RATIO_HEAD] 0.3",
            "[NEW_RATIO_HEAD] 0.7",     "[MAX_RANGE] 700",      "[MAX_CHECK_TIME] 500",
            "[ABSOLUTE_MAX_AVG] 45",    "[ABSOLUTE_MIN_AVG] 25", "[SHIFT_MAX_LENGTH] 600",
            "[SHIFT_MAX_TIME] 300",     "[SIMILAR_ANGLE] 30",   "[BIG_RELATIVE] 40",
            "[MID_RELATIVE] 30",        "[SMALL_RELATIVE] 10",  "[MAX_SHIFT_SAVE] 4",
            "[STOP_JUDGE] 3",           "[STOP_LENGTH] 6"};
}

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// The parameter file is a device file: each test's folder is the device
// root, and the file is named by its device path.
class MatchConfig : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::DeviceFs::SetRoot(dir.path())); }
    void TearDown() override { platform::DeviceFs::ClearRoot(); }
    // Writes to the same name each time, so a case in a loop replaces the file of the case before
    // it, and returns the device path, not the host path.
    std::string Write(const std::vector<std::string>& lines) {
        dir.WriteFile("pconfig.ini", Join(lines));
        return "\\pconfig.ini";
    }
    test::TempDir dir;
};

TEST_F(MatchConfig, CompleteFileSetsAllValues) {
    auto lines = FullLines();
    // The reader stops after its 26 lines, so a further line with an unknown key must not spoil
    // the file.
    lines.push_back("[EXTRA] ignored after line 26");
    Write(lines);
    // The name is written in capitals while the file is in lower case: device paths are matched
    // without regard to case.
    const MatchParams p = LoadMatchParams("\\PCONFIG.INI");
    EXPECT_EQ(p.debugGpsFile, "gps.log");
    EXPECT_EQ(p.pdbLevel, 1);
    EXPECT_EQ(p.getRange, 70);
    EXPECT_EQ(p.passLength, 12);
    EXPECT_EQ(p.maxLength, 900);
    EXPECT_DOUBLE_EQ(p.distRatio, 0.25);
    EXPECT_DOUBLE_EQ(p.angleRatio, 0.75);
    EXPECT_EQ(p.absoluteMaxAvg, 45);
    EXPECT_EQ(p.absoluteMinAvg, 25);
    EXPECT_EQ(p.maxShiftSave, 4);
    EXPECT_EQ(p.stopJudge, 3);
    EXPECT_EQ(p.stopLength, 6);
    // Fields without a line keep their defaults.
    EXPECT_EQ(p.holdSpeed, 15000);
    EXPECT_EQ(p.wrongWayScore, -300);
}

TEST_F(MatchConfig, AllOrNone) {
    struct Case {
        const char* name;
        int line;  // 1-based line to replace
        std::string text;
        bool complete;
    };
    // Keys have to match by name and place. The first blank or tab ends the key and the next one
    // ends the value, so words after a value are ignored and a second blank directly after the key
    // makes the value empty.
    const Case cases[] = {
        {"line 17 without a value", 17, "[ABSOLUTE_MIN_AVG]", false},
        {"misspelt key", 5, "[PASS_LENGHT] 12", false},
        {"out of order", 3, "[N_HIS_MAX] 3", false},
        {"two blanks give an empty value", 2, "[PDB_LEVEL]  1", true},
        {"trailing comment", 6, "[MAX_LENGTH] 900 metres before a restart", true},
        {"tab delimiter", 6, "[MAX_LENGTH]\t900", true},
    };
    const MatchParams defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lines = FullLines();
        lines[static_cast<size_t>(c.line - 1)] = c.text;
        const std::string path = Write(lines);
        MatchParams p;
        // The plain reader reports 1 or 0, and LoadMatchParams turns a 0 into the defaults handed
        // to it.
        EXPECT_EQ(ReadMatchConfig(path, &p), c.complete ? 1 : 0);
        const MatchParams loaded = LoadMatchParams(path, defaults);
        if (!c.complete) {
            // Nothing of the 16 lines read before the bad one survives.
            EXPECT_EQ(loaded, defaults);
        } else {
            EXPECT_EQ(loaded.getRange, 70);
        }
    }
}

TEST_F(MatchConfig, EmptyValueConvertsToZero) {
    auto lines = FullLines();
    lines[1] = "[PDB_LEVEL]  1";
    // The value is the empty text between the two blanks, not the 1 behind them. It converts to 0,
    // which is a permitted level, so the file still counts as complete.
    EXPECT_EQ(LoadMatchParams(Write(lines)).pdbLevel, 0);
}

TEST_F(MatchConfig, TruncatedFileAndAbsentFileKeepDefaults) {
    auto lines = FullLines();
    lines.resize(25);
    EXPECT_EQ(LoadMatchParams(Write(lines)), MatchParams{});
    EXPECT_EQ(LoadMatchParams("\\missing.ini"), MatchParams{});
    EXPECT_EQ(LoadMatchParams(""), MatchParams{});
}

// Values the matcher cannot work with make the file count as absent: a
// zero threshold would divide a score by 0, a weight beyond 1 or a level
// beyond 4 would steer it off its scale. Bounds themselves are taken.
TEST_F(MatchConfig, ValuesOutsideTheirRangesMakeTheFileAbsent) {
    struct Case {
        int line;
        const char* text;
        bool complete;
    };
    // Pairs such as 180 and 181 or 255 and 256 pin a bound from both sides. 65600 would look like
    // a plausible 64 if cut to 16 bits, and nan fails every comparison, so a test for "too small
    // or too large" alone would let it through. MAX_CHECK_TIME may be negative but has to fit its
    // type.
    const Case cases[] = {
        {2, "[PDB_LEVEL] 4", true},          {2, "[PDB_LEVEL] 5", false},
        {2, "[PDB_LEVEL] -1", false},        {3, "[GET_RANGE] 0", false},
        {3, "[GET_RANGE] 65600", false},     {6, "[MAX_LENGTH] 0", false},
        {8, "[IDEN_ANGLE_TH] 0", false},     {8, "[IDEN_ANGLE_TH] 180", true},
        {8, "[IDEN_ANGLE_TH] 181", false},   {9, "[IDEN_DIST_TH] 0", false},
        {9, "[IDEN_DIST_TH] -60", false},    {9, "[IDEN_DIST_TH] 1", true},
        {10, "[DIST_RATIO] 1", true},        {10, "[DIST_RATIO] 1.5", false},
        {11, "[ANGLE_RATIO] -0.1", false},   {12, "[OLD_RATIO_HEAD] nan", false},
        {13, "[NEW_RATIO_HEAD] inf", false}, {16, "[ABSOLUTE_MAX_AVG] 101", false},
        {17, "[ABSOLUTE_MIN_AVG] -5", false}, {24, "[MAX_SHIFT_SAVE] 0", false},
        {26, "[STOP_LENGTH] 255", true},     {26, "[STOP_LENGTH] 256", false},
        {15, "[MAX_CHECK_TIME] -7", true},   {15, "[MAX_CHECK_TIME] 9999999999", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto lines = FullLines();
        lines[static_cast<size_t>(c.line - 1)] = c.text;
        const MatchParams loaded = LoadMatchParams(Write(lines));
        if (c.complete) {
            EXPECT_EQ(loaded.getRange, 70);
        } else {
            EXPECT_EQ(loaded, MatchParams{});
        }
    }
}

// The file is found under the device root only: a host path to a file
// outside it reads nothing.
TEST_F(MatchConfig, HostPathsOutsideTheDeviceRootAreNotRead) {
    test::TempDir elsewhere;
    const auto outside = elsewhere.WriteFile("pconfig.ini", Join(FullLines()));
    // The file exists and is complete, so getting the defaults shows that the path was not
    // followed, not that the content was refused.
    EXPECT_EQ(LoadMatchParams(outside.string()), MatchParams{});
    EXPECT_EQ(LoadMatchParams("\\..\\" + outside.filename().string()), MatchParams{});
    dir.WriteFile("Storage Card/Tavrin/pconfig.ini", Join(FullLines()));
    // The same content loads once it lies below the root, through a folder name with a blank and
    // with different capitals. This shows that the refusals above come from the paths.
    EXPECT_EQ(LoadMatchParams("\\storage card\\tavrin\\PConfig.ini").getRange, 70);
}

}  // namespace
}  // namespace nav
