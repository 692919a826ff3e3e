// The routeplan command on the demo town's card, run as a program: legs
// and totals, the optimised order against every order over the printed
// distances, a plan saved by one run and listed by the next, and the exit
// codes of its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/test/data_path.h"
#include "nav/test/osm_scenario.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"


namespace nav {
namespace {

using test::DemoPath;
using test::ProgramRun;
using test::RunProgram;

// A prefix counts only at the very start of a line; rfind with position 0 looks nowhere else.
std::vector<std::string> Lines(const std::string& out, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

// The value of key=... in a line, as a number.
long long Field(const std::string& line, const std::string& key) {
    // The space in front keeps a short key from matching the tail of a longer one, such as m in
    // length_m=. A key that opens the line has no space before it and is tested separately. In
    // "leg=0 to=3" the key to is found at 5, starts at 6, and its value is read from 6 + 2 + 1 =
    // 9.
    const size_t at = line.find(" " + key + "=");
    const size_t start = at == std::string::npos ? (line.rfind(key + "=", 0) == 0 ? 0 : std::string::npos) : at + 1;
    // A missing key gives a number that no expected value equals, so the comparison fails and does
    // not pass as 0.
    if (start == std::string::npos) return -999999;
    // atoll stops at the first character that is not part of the number, so the rest of the line
    // does no harm.
    return std::atoll(line.c_str() + start + key.size() + 1);
}

// The card is built once and shared by the tests of the suite. A plan saved on it stays there for
// later runs, so a test that counts plans depends on what was saved before.
class RoutePlanCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Must come before the build, because Card() reads dir_.
        dir_ = new test::TempDir;
        cardbuilder::OsmCardOptions options;
        cardbuilder::OsmBuildStats stats;
        std::string error;
        ASSERT_TRUE(cardbuilder::BuildCardFromOsm(DemoPath(), Card(), options, &stats, &error)) << error;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::filesystem::path Card() { return dir_->path() / "card"; }

    ProgramRun Run(std::vector<std::string> args) {
        // Both inserts go to the front, so the second one ends up first: program, card, then the
        // arguments of the test.
        args.insert(args.begin(), Card().string());
        args.insert(args.begin(), NAV_ROUTEPLAN_EXE);
        return RunProgram(args, dir_->path() / "out.txt");
    }

    static inline test::TempDir* dir_ = nullptr;
};

// The position in this list is the number the command prints for a stop. Four stops give 24
// orders, few enough to try them all.
const std::vector<std::string> kStops = {"48.0200,8.0300", "48.0052,7.9912", "48.0250,8.0200", "48.0152,8.0120"};

TEST_F(RoutePlanCommand, LegsAddUpToTheTotals) {
    std::vector<std::string> args = {"48.0100,8.0000"};
    args.insert(args.end(), kStops.begin(), kStops.end());
    const ProgramRun r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const auto legs = Lines(r.out, "leg=");
    ASSERT_EQ(legs.size(), 4u) << r.out;
    long long length = 0, time = 0, links = 0;
    for (size_t k = 0; k < legs.size(); ++k) {
        EXPECT_EQ(Field(legs[k], "status"), 0) << legs[k];
        EXPECT_GT(Field(legs[k], "length_m"), 0) << legs[k];
        // Without --optimise the stops keep the order given, so leg k ends at stop k.
        EXPECT_EQ(Field(legs[k], "to"), static_cast<long long>(k));
        length += Field(legs[k], "length_m");
        time += Field(legs[k], "time_s");
        links += Field(legs[k], "links");
    }
    EXPECT_NE(legs[0].find("from=start"), std::string::npos);
    // Leg 2 sets out from stop 1, where leg 1 ended. The space after the number keeps from=1 from
    // matching a number that only begins with 1.
    EXPECT_NE(legs[2].find("from=1 "), std::string::npos);
    const auto total = Lines(r.out, "total ");
    ASSERT_EQ(total.size(), 1u);
    // Compared without tolerance: the totals must equal the sums of the printed figures, so a
    // total rounded on its own could fail here.
    EXPECT_EQ(Field(total[0], "length_m"), length);
    EXPECT_EQ(Field(total[0], "time_s"), time);
    EXPECT_EQ(Field(total[0], "links"), links);
    EXPECT_NE(total[0].find(" bbox="), std::string::npos);
}

TEST_F(RoutePlanCommand, OptimisedOrderIsTheCheapestOverThePrintedDistances) {
    for (const bool fixedLast : {false, true}) {
        SCOPED_TRACE(fixedLast);
        std::vector<std::string> args = {"48.0100,8.0000"};
        args.insert(args.end(), kStops.begin(), kStops.end());
        args.push_back("--optimise");
        args.push_back("--matrix");
        if (fixedLast) args.push_back("--fixed-last");
        const ProgramRun r = Run(args);
        ASSERT_EQ(r.exitCode, 0) << r.out;
        const int n = static_cast<int>(kStops.size());
        // d holds the distances from the start and m those between stops, one row per origin: with
        // n = 4, from 1 to 3 is at 1 * 4 + 3 = 7. The diagonal stays 0 and is not used.
        std::vector<long long> d(static_cast<size_t>(n), -1), m(static_cast<size_t>(n * n), 0);
        for (const std::string& line : Lines(r.out, "dist ")) {
            const long long to = Field(line, "to");
            if (line.find("from=start") != std::string::npos) d[static_cast<size_t>(to)] = Field(line, "m");
            else m[static_cast<size_t>(Field(line, "from") * n + to)] = Field(line, "m");
        }
        const auto orderLine = Lines(r.out, "order=");
        ASSERT_EQ(orderLine.size(), 1u) << r.out;
        EXPECT_EQ(Field(orderLine[0], "fallback"), 0);
        EXPECT_EQ(Field(orderLine[0], "result"), 0);
        std::vector<int> order;
        // Skips the six characters of "order=" and stops at the first space: in "order=2,0,3,1
        // ..." the space is at 13, which leaves 7 characters, "2,0,3,1".
        std::stringstream ss(orderLine[0].substr(6, orderLine[0].find(' ') - 6));
        for (std::string item; std::getline(ss, item, ',');) order.push_back(std::stoi(item));
        ASSERT_EQ(order.size(), kStops.size());
        if (fixedLast) {
            EXPECT_EQ(order.back(), n - 1);
        }
        // The way from the start to the first stop, then from stop to stop, with no return. For
        // 2,0,3,1 that is d[2] + m[8] + m[3] + m[13].
        auto cost = [&](const std::vector<int>& o) {
            long long c = d[static_cast<size_t>(o[0])];
            for (size_t k = 1; k < o.size(); ++k) c += m[static_cast<size_t>(o[k - 1] * n + o[k])];
            return c;
        };
        std::vector<int> p(static_cast<size_t>(n));
        // next_permutation reaches every order only when it begins with the sorted one.
        std::iota(p.begin(), p.end(), 0);
        long long best = -1;
        do {
            // In a do loop continue jumps to the condition, so the next order is still produced.
            // With the last stop fixed, 6 of the 24 orders remain.
            if (fixedLast && p.back() != n - 1) continue;
            const long long c = cost(p);
            if (best < 0 || c < best) best = c;
        } while (std::next_permutation(p.begin(), p.end()));
        EXPECT_EQ(Field(orderLine[0], "cost_m"), best);
        // Compares costs and not the orders themselves, since two orders may be equally short.
        EXPECT_EQ(cost(order), best);
        // The legs follow the order.
        const auto legs = Lines(r.out, "leg=");
        ASSERT_EQ(legs.size(), kStops.size());
        for (size_t k = 0; k < legs.size(); ++k) EXPECT_EQ(Field(legs[k], "to"), order[k]);
    }
}

TEST_F(RoutePlanCommand, SavedPlanIsListedByTheNextRun) {
    // Each Run is a process of its own, so what the listing shows can only have come from storage.
    // The name with an umlaut checks that text beyond ASCII survives the trip.
    const ProgramRun saved = Run({"48.0100,8.0000", kStops[0], kStops[1], "--save", "Rundfahrt Süd"});
    ASSERT_EQ(saved.exitCode, 0) << saved.out;
    const ProgramRun own = Run({"48.0100,8.0000", kStops[2], kStops[3], kStops[0], "--own", "--save", "Loop"});
    ASSERT_EQ(own.exitCode, 0) << own.out;
    const ProgramRun list = Run({"--list"});
    ASSERT_EQ(list.exitCode, 0) << list.out;
    const auto plans = Lines(list.out, "plan=");
    // The route saved with --own is listed under own= and must not be counted as a plan.
    ASSERT_EQ(plans.size(), 1u) << list.out;
    EXPECT_NE(plans[0].find("stops=2 name=Rundfahrt Süd"), std::string::npos) << plans[0];
    const auto stops = Lines(list.out, "stop=");
    ASSERT_EQ(stops.size(), 2u);
    // Stored to the millionth of a degree from the map unit (1e-5 degree)
    // the point was read into.
    double lat = 0, lon = 0;
    int state = -1;
    // The 3 means that all three values were read; a change in the line's layout fails here and
    // not in the comparisons below.
    ASSERT_EQ(std::sscanf(stops[0].c_str(), "stop=0 lat=%lf lon=%lf state=%d", &lat, &lon, &state), 3) << stops[0];
    // A little more than one map unit, so a point moved by a whole unit still passes.
    EXPECT_NEAR(lat, 48.02, 1.1e-5);
    EXPECT_NEAR(lon, 8.03, 1.1e-5);
    EXPECT_EQ(state, 0);
    const auto routes = Lines(list.out, "own=");
    ASSERT_EQ(routes.size(), 1u) << list.out;
    // Four points were given but three are stored: the start is left out, just as the plan above
    // has two stops from three points.
    EXPECT_NE(routes[0].find("points=3 name=Loop"), std::string::npos) << routes[0];
    EXPECT_EQ(Lines(list.out, "point=").size(), 3u);
}

TEST_F(RoutePlanCommand, FailuresHaveTheirExitCodes) {
    std::vector<std::string> tooMany = {"48.0100,8.0000"};
    // Seventeen stops after the start, made by going round the four, are too many for a plan.
    for (int k = 0; k < 17; ++k) tooMany.push_back(kStops[static_cast<size_t>(k % 4)]);
    EXPECT_EQ(Run(tooMany).exitCode, 2);
    // The same list is accepted as an own route, so the limit belongs to the plan and not to the
    // arguments.
    tooMany.push_back("--own");
    EXPECT_EQ(Run(tooMany).exitCode, 0);
    EXPECT_EQ(Run({"48.0100,8.0000", "not-a-point"}).exitCode, 2);
    EXPECT_EQ(Run({"48.0100,8.0000", kStops[0], "--nonsense"}).exitCode, 2);
    // This point is well formed, so the arguments pass; it is far from the town, and the run fails
    // with 1 where bad arguments give 2.
    const ProgramRun far = Run({"48.0100,8.0000", kStops[0], "49.5000,9.5000"});
    EXPECT_EQ(far.exitCode, 1);
    // The message names the point with six decimals whatever was typed, which is why the text
    // differs from the argument.
    EXPECT_NE(far.out.find("49.500000,9.500000"), std::string::npos) << far.out;
}

// A stop whose nearest road is a short piece joined to nothing, with the
// street 18 m away: the leg cannot end on the piece, so it goes to the
// street beside it, as `route` does.
//
//          ======  (the piece, 25 m north)
//             x    (the stop, 18 m north)
//   S ------------------------- street
TEST(RoutePlanCommandSnap, AStopBesideARoadJoinedToNothingIsReachedFromTheStreet) {
    test::TempDir dir;
    const test::LonLat base{1.55, 42.5};
    // The second way shares no point with the first, so nothing leads onto it. At 18 m north the
    // stop is 7 m from the piece and 18 m from the street, and the nearest road is the wrong one.
    const std::vector<test::OsmWay> ways = {
        {{base, test::Offset(base, 1000, 0)}, "residential", false},
        {{test::Offset(base, 400, 25), test::Offset(base, 600, 25)}, "residential", false},
    };
    const auto osm = dir.WriteFile("piece.osm", test::OsmXml(ways));
    cardbuilder::OsmCardOptions options;
    cardbuilder::OsmBuildStats stats;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(osm.string(), dir.path() / "card", options, &stats, &error)) << error;
    // The command takes latitude first. Six decimals are about a tenth of a metre, fine enough to
    // keep the 7 m and 18 m apart.
    auto text = [](test::LonLat p) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6f,%.6f", p.lat, p.lon);
        return std::string(buf);
    };
    const std::string start = text(test::Offset(base, 100, 0));
    const std::string stop = text(test::Offset(base, 500, 18));
    // Both kinds of run must find the street, with the same leg as the result.
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "own route" : "plan");
        std::vector<std::string> args = {NAV_ROUTEPLAN_EXE, (dir.path() / "card").string(), start, stop};
        if (own) args.push_back("--own");
        const ProgramRun r = RunProgram(args, dir.path() / "out.txt");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        const auto legs = Lines(r.out, "leg=0");
        ASSERT_EQ(legs.size(), 1u) << r.out;
        EXPECT_EQ(Field(legs[0], "status"), 0) << legs[0];
        // From 100 m to 500 m along the street is 400 m. The margin of 20 m allows for rounding of
        // the points but not for a leg that ends somewhere else.
        EXPECT_NEAR(Field(legs[0], "length_m"), 400, 20) << legs[0];
    }
}

}  // namespace
}  // namespace nav
