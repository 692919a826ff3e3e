// `route ... --nmea FILE` on the demo town's card: the log reads back with
// the receiver log reader as one fix a second from the route's start to its
// destination, at the asked speed or at the route's own (so that the drive
// takes the route's travel time), from the asked start time; a start time
// that does not read is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_drive.h"
#include "nav/core/sys_helpers.h"
#include "nav/drivesim/drive.h"
#include "nav/matchlog/match_replay.h"
#include "nav/route/route_command.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using test::kFrom;
using test::kTo;
using test::ProgramRun;

std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int64_t FixSeconds(const GpsFix& f) {
    CalendarRecord r;
    r.year = f.year - 1900;
    r.month = f.month - 1;
    r.monthDay = f.day;
    r.hour = f.hour;
    r.minute = f.minute;
    r.second = f.second;
    return MakeUnixTime(r);
}

double Metres(const GpsFix& a, drivesim::GeoPos b) {
    return drivesim::MetresBetween({a.longitude, a.latitude}, b);
}

class RouteNmea : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const ProgramRun built =
            test::RunProgram({NAV_MKCARD_EXE, NAV_DEMO_OSM, Card().string()}, dir_->path() / "mkcard.txt");
        ASSERT_EQ(built.exitCode, 0) << built.out;
        // The driven path's ends, as the route command computes them.
        route::RouteCommand cmd;
        ASSERT_EQ(cmd.Open(Card().string()), "");
        route::SnappedPoint a, b;
        ASSERT_TRUE(cmd.Snap({48.0052, 7.9870}, &a));
        ASSERT_TRUE(cmd.Snap({48.0250, 8.0200}, &b));
        const route::RouteSummary s = cmd.Run({a, b}, route::Vehicle());
        ASSERT_EQ(s.status, 0);
        routeTimeS_ = s.timeS;
        const std::vector<route::PathPoint> path = cmd.DrivenPath();
        ASSERT_GE(path.size(), 2u);
        start_ = {path.front().where.lon, path.front().where.lat};
        end_ = {path.back().where.lon, path.back().where.lat};
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::filesystem::path Card() { return dir_->path() / "card"; }
    static std::filesystem::path File(const std::string& name) { return dir_->path() / name; }

    static ProgramRun Route(std::vector<std::string> more) {
        std::vector<std::string> args = {NAV_ROUTE_EXE, Card().string(), kFrom, kTo};
        args.insert(args.end(), more.begin(), more.end());
        return test::RunProgram(args, File("out.txt"), test::ErrorOutput::kApart);
    }
    static std::string ErrorText() {
        std::ifstream in(File("out.txt.err"));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The fixes of a log: 1 s apart from `first`, from the route's start
    // to its destination.
    static std::vector<GpsFix> ReadDrive(const std::filesystem::path& log, int64_t first) {
        const std::vector<GpsFix> fixes = matchlog::ParseNmeaLog(ReadBytes(log));
        EXPECT_GE(fixes.size(), 10u);
        if (fixes.empty()) return fixes;
        EXPECT_EQ(FixSeconds(fixes.front()), first);
        for (size_t k = 1; k < fixes.size(); ++k) {
            EXPECT_EQ(FixSeconds(fixes[k]) - FixSeconds(fixes[k - 1]), 1) << k;
            EXPECT_EQ(fixes[k].valid, 1u);
        }
        EXPECT_LT(Metres(fixes.front(), start_), 1.0);
        EXPECT_LT(Metres(fixes.back(), end_), 1.0);
        return fixes;
    }

    static inline test::TempDir* dir_ = nullptr;
    static inline drivesim::GeoPos start_, end_;
    static inline uint32_t routeTimeS_ = 0;
};

TEST_F(RouteNmea, FixedSpeedFromTheGivenStart) {
    const ProgramRun r = Route({"--nmea", File("kmh.nmea").string(), "--kmh", "36", "--start", "2027-01-31T23:59:58Z"});
    ASSERT_EQ(r.exitCode, 0) << r.out << ErrorText();
    EXPECT_EQ(r.out.rfind("status=0 ", 0), 0u) << r.out;
    // 2027-01-31T23:59:58Z; the drive runs on into February.
    const std::vector<GpsFix> fixes = ReadDrive(File("kmh.nmea"), 1801439998);
    ASSERT_GE(fixes.size(), 3u);
    EXPECT_EQ(fixes[2].month, 2);
    EXPECT_EQ(fixes[2].day, 1);
    // 10 m a second along the road (a little less where it bends); the
    // reported speed is 36 km/h throughout.
    double driven = 0;
    for (size_t k = 0; k < fixes.size(); ++k) {
        EXPECT_NEAR(fixes[k].speedMph, 36000, 30) << k;
        if (k == 0) continue;
        const double step = Metres(fixes[k], {fixes[k - 1].longitude, fixes[k - 1].latitude});
        EXPECT_LE(step, 10.2) << k;
        driven += step;
    }
    EXPECT_GT(driven / static_cast<double>(fixes.size() - 1), 8.5);
}

TEST_F(RouteNmea, RouteSpeedsTakeTheRouteTimeAndRepeat) {
    const ProgramRun r = Route({"--nmea", File("own.nmea").string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << ErrorText();
    const std::vector<GpsFix> fixes = ReadDrive(File("own.nmea"), drivesim::FixOptions().startUtc);
    ASSERT_GE(fixes.size(), 2u);
    const double driveS = static_cast<double>(fixes.size() - 1);
    EXPECT_NEAR(driveS, routeTimeS_, std::max(3.0, 0.05 * routeTimeS_)) << "route time " << routeTimeS_;
    // Not one speed throughout: the town's roads differ.
    int32_t slowest = fixes.front().speedMph, fastest = slowest;
    for (const GpsFix& f : fixes) {
        slowest = std::min(slowest, f.speedMph);
        fastest = std::max(fastest, f.speedMph);
    }
    EXPECT_LT(slowest, fastest);
    // A second run writes the same bytes.
    ASSERT_EQ(Route({"--nmea", File("again.nmea").string()}).exitCode, 0);
    EXPECT_EQ(ReadBytes(File("own.nmea")), ReadBytes(File("again.nmea")));
}

TEST_F(RouteNmea, BadOptionsAreRefused) {
    const std::vector<std::vector<std::string>> cases = {
        {"--nmea", File("bad.nmea").string(), "--start", "2026-02-30T08:00:00Z"},
        {"--nmea", File("bad.nmea").string(), "--start", "2026-06-14 08:00:00"},
        {"--nmea", File("bad.nmea").string(), "--start", "2026-06-14T08:00:00"},
        {"--nmea", File("bad.nmea").string(), "--start", "2026-06-14T24:00:00Z"},
        {"--nmea", File("bad.nmea").string(), "--start", "2026-6-14T08:00:00Z"},
        {"--nmea", File("bad.nmea").string(), "--start", "+026-06-14T08:00:00Z"},
        {"--nmea", File("bad.nmea").string(), "--start", "tomorrow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.back());
        const ProgramRun r = Route(c);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(ErrorText().find("--start takes a UTC time as YYYY-MM-DDTHH:MM:SSZ"), std::string::npos)
            << ErrorText();
        EXPECT_FALSE(std::filesystem::exists(File("bad.nmea")));
    }
    for (const char* kmh : {"0", "-5", "fast", "301"}) {
        SCOPED_TRACE(kmh);
        EXPECT_NE(Route({"--nmea", File("bad.nmea").string(), "--kmh", kmh}).exitCode, 0);
        EXPECT_NE(ErrorText().find("--kmh"), std::string::npos) << ErrorText();
    }
    // The drive options without a log to write.
    EXPECT_NE(Route({"--kmh", "30"}).exitCode, 0);
    EXPECT_NE(ErrorText().find("--nmea"), std::string::npos) << ErrorText();
    EXPECT_FALSE(std::filesystem::exists(File("bad.nmea")));
}

}  // namespace
}  // namespace nav
