// mapdump --cameras run as a program on cards whose warn.db the card
// builder's writer lays out: the points as the warner reads them, the
// data folder's copy before the root's, the version of warn.inf, and a
// card without the database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nav/cardbuilder/warn_db_writer.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {
namespace mapdump_cameras_test {

namespace fs = std::filesystem;
using cardbuilder::WarnDbPoint;

class MapdumpCameras : public ::testing::Test {
protected:
    void Write(const fs::path& rel, const std::vector<WarnDbPoint>& points, const std::string& version) {
        const fs::path file = card_.path() / rel;
        fs::create_directories(file.parent_path());
        cardbuilder::LayoutOptions options;
        options.version = version;
        std::string error;
        ASSERT_TRUE(cardbuilder::WriteWarnDb(file, cardbuilder::WarnDbLines(points), options, &error)) << error;
    }
    test::ProgramRun Run() {
        return test::RunProgram({NAV_MAPDUMP_EXE, card_.path().string(), "--cameras"}, out_.path() / "out.txt",
                                test::ErrorOutput::kApart);
    }

    test::TempDir card_;
    test::TempDir out_;
};

const WarnDbPoint kCamera{4250789, 152345, 1, 0, 1, 1, 50};
const WarnDbPoint kSectionStart{-3345678, -7012345, 3, 1, 7, 1, 80};
const WarnDbPoint kBridge{4250800, 152400, 22, 0, 5, 1, 3.8};

TEST_F(MapdumpCameras, PrintsThePointsAsTheWarnerReadsThem) {
    Write("tavrin/db/warn.db", {kCamera, kSectionStart, kBridge}, "2026.12");
    // The root's copy is there too, but the data folder's is read.
    Write("warn.db", {kCamera}, "1");
    const test::ProgramRun r = Run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "camera lat=42.50789 lon=1.52345 type=1 sub=0 dir=1 value=50 unit=1\n"
              "camera lat=-33.45678 lon=-70.12345 type=3 sub=1 dir=7 value=80 unit=1\n"
              "camera lat=42.50800 lon=1.52400 type=22 sub=0 dir=5 value=3.8 unit=1\n"
              "points=3 low_bridges=1 version=2026.12\n");
}

TEST_F(MapdumpCameras, ReadsTheRootCopyWithoutItsCompanion) {
    Write("warn.db", {kCamera, WarnDbPoint{4250000, -152345, 255, 9, 15, 2, 30}}, "1");
    fs::remove(card_.path() / "warn.inf");
    const test::ProgramRun r = Run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "camera lat=42.50789 lon=1.52345 type=1 sub=0 dir=1 value=50 unit=1\n"
              "camera lat=42.50000 lon=-1.52345 type=255 sub=9 dir=15 value=30 unit=2\n"
              "points=2 low_bridges=0 version=-\n");
}

TEST_F(MapdumpCameras, CardWithoutTheDatabaseFails) {
    fs::create_directories(card_.path() / "tavrin" / "db");
    const test::ProgramRun r = Run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
}

}  // namespace mapdump_cameras_test
}  // namespace
}  // namespace nav
