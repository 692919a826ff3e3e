// The GPS status and detail pages in a headless run of the program on the
// demonstration card, its receiver fed a recorded NMEA drive through
// --gps-log: both pages show the drive's fixes (their lines as the program
// prints them).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/card_layout.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {

using namespace tavrin_test;

class GpsPagesRun : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = tmp_.path() / "device";
        PutCardOnDevice(Card(NAV_DEMO_OSM, "de", Voices::kNone), device_);
    }

    // The page shown through its demonstration name; the drive's six fixes
    // at four a second, the run ending well after the last.
    nav::test::ProgramRun Run(const std::string& showcase) {
        std::ofstream(tmp_.path() / "script.txt") << "5000 quit\n";
        return nav::test::RunProgram(
            {NAV_TAVRIN_EXE, "--root", device_.string(), "--headless", "--screen=800x480", "--showcase", showcase,
             "--gps-log", NAV_TEST_DATA_DIR "/positioning/drive.nmea", "--gps-rate", "4", "--script",
             (tmp_.path() / "script.txt").string()},
            tmp_.path() / (showcase + ".out"), nav::test::ErrorOutput::kApart);
    }

    nav::test::TempDir tmp_;
    fs::path device_;
};

bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

TEST_F(GpsPagesRun, StatusPageShowsTheReplayedFixes) {
    const nav::test::ProgramRun run = Run("gps");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<std::string> lines = Lines(run.out, "showcase gps lines=");
    ASSERT_FALSE(lines.empty()) << run.out;
    // The last fix of the drive: 48°12.35' N, 16°21.905' E, 215.4 m, 32 knots,
    // eight satellites at HDOP 1.6.
    const std::string last = ParseState(lines.back()).at("lines");
    EXPECT_TRUE(Has(last, ": 2024 06 14 |")) << last;
    EXPECT_TRUE(Has(last, ":  07:59:55 |")) << last;
    EXPECT_TRUE(Has(last, ": Very Good(8) |")) << last;
    EXPECT_TRUE(Has(last, ": 1.6 |")) << last;
    EXPECT_TRUE(Has(last, ": 59 km/h |")) << last;
    EXPECT_TRUE(Has(last, ": N  48\u00B012'21.0\" |")) << last;
    EXPECT_TRUE(Has(last, ": E 16\u00B021'54.3\" |")) << last;
    EXPECT_TRUE(Has(last, ": 215m")) << last;
}

TEST_F(GpsPagesRun, DetailPageShowsTheReplayedFixes) {
    const nav::test::ProgramRun run = Run("gpsdetail");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<std::string> lines = Lines(run.out, "showcase gpsdetail ");
    ASSERT_FALSE(lines.empty()) << run.out;
    const Fields last = ParseState(lines.back());
    // Three fix lines, then one line for every satellite number 1 to 32.
    EXPECT_EQ(last.at("count"), "35") << lines.back();
    const std::string& text = last.at("lines");
    EXPECT_TRUE(Has(text, "Health : 1    # of Sat : 8 | ")) << text;
    EXPECT_TRUE(Has(text, "X,Y : (16.365083, 48.205833) | ")) << text;
    EXPECT_TRUE(Has(text, "2024/6/14 07:59:55  271\u00B0  59kph  HDOP : 1.6")) << text;
}

}  // namespace
