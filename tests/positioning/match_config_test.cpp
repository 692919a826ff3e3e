#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(MatchConfig, CompleteFileSetsAllValues) {
    test::TempDir dir;
    auto lines = FullLines();
    lines.push_back("[EXTRA] ignored after line 26");
    const auto path = dir.WriteFile("pconfig.ini", Join(lines));
    const MatchParams p = LoadMatchParams(path.string());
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

TEST(MatchConfig, AllOrNone) {
    struct Case {
        const char* name;
        int line;  // 1-based line to replace
        std::string text;
        bool complete;
    };
    const Case cases[] = {
        {"line 17 without a value", 17, "[ABSOLUTE_MIN_AVG]", false},
        {"misspelt key", 5, "[PASS_LENGHT] 12", false},
        {"out of order", 3, "[N_HIS_MAX] 3", false},
        {"two blanks give an empty value", 6, "[MAX_LENGTH]  900", true},
        {"trailing comment", 6, "[MAX_LENGTH] 900 metres before a restart", true},
        {"tab delimiter", 6, "[MAX_LENGTH]\t900", true},
    };
    const MatchParams defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto lines = FullLines();
        lines[static_cast<size_t>(c.line - 1)] = c.text;
        const auto path = dir.WriteFile("pconfig.ini", Join(lines));
        MatchParams p;
        EXPECT_EQ(ReadMatchConfig(path.string(), &p), c.complete ? 1 : 0);
        const MatchParams loaded = LoadMatchParams(path.string(), defaults);
        if (!c.complete) {
            // Nothing of the 16 lines read before the bad one survives.
            EXPECT_EQ(loaded, defaults);
        } else {
            EXPECT_EQ(loaded.getRange, 70);
        }
    }
}

TEST(MatchConfig, EmptyValueConvertsToZero) {
    test::TempDir dir;
    auto lines = FullLines();
    lines[5] = "[MAX_LENGTH]  900";
    const auto path = dir.WriteFile("pconfig.ini", Join(lines));
    EXPECT_EQ(LoadMatchParams(path.string()).maxLength, 0);
}

TEST(MatchConfig, TruncatedFileAndAbsentFileKeepDefaults) {
    test::TempDir dir;
    auto lines = FullLines();
    lines.resize(25);
    const auto path = dir.WriteFile("pconfig.ini", Join(lines));
    EXPECT_EQ(LoadMatchParams(path.string()), MatchParams{});
    EXPECT_EQ(LoadMatchParams((dir / "missing.ini").string()), MatchParams{});
    EXPECT_EQ(LoadMatchParams(""), MatchParams{});
}

TEST(MatchConfig, ValuesAreStoredTruncatedToTheFieldWidth) {
    test::TempDir dir;
    auto lines = FullLines();
    lines[2] = "[GET_RANGE] 65600";  // u16
    const auto path = dir.WriteFile("pconfig.ini", Join(lines));
    EXPECT_EQ(LoadMatchParams(path.string()).getRange, 64);
}

}  // namespace
}  // namespace nav
