// tmcevents on the Andorra extract's card with a location table made from
// its main roads: events at a dozen of its points come out nearest first,
// at the distances and in the directions computed here from the points'
// coordinates on the ellipsoid; with a route across the country the route
// tab lists the events on the driven path in the order the path meets
// them. Then the events it cannot place and its exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/mapdb/geodesy.h"
#include "nav/test/data_path.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "exit_cases.h"
#include "tmc_card.h"
#include "tool_lines.h"

namespace fs = std::filesystem;

namespace {

// The synthesised table's service 12,10 is the location list of country
// id 9 (country code 12), table 10.
constexpr int kCid = 9;
// The `--event` argument takes the country id, while the card's service number is packed from
// country code 12. The table number is the same in both, so it comes from the card's header and
// follows any change there.
constexpr int kTabcd = nav::test::kTmcCardTable;

using Point = nav::test::TmcCardPoint;
using Built = nav::test::TmcCard;

// The card and its point locations, built once for the binary; event
// texts from the English text file.
const Built& AndorraTmcCard() {
    // The static local runs mkcard on the first call, and each later test reuses the result. It
    // also owns the temporary folder, so the card stays on disk until the program ends. A failed
    // build is kept as well, with `ok` false, and the fixture's SetUp reports it.
    static const Built b =
        nav::test::BuildAndorraTmcCard({"--texts=" + nav::test::DataPath("../../tools/cardbuilder/texts/en.txt")});
    return b;
}

// ---- An independent geodesic: Vincenty's inverse on WGS84 -------------------

struct Geodesic {
    double metres = 0;
    double bearing = 0;  // initial, degrees clockwise from north
};

// Takes degrees and solves for the distance on the WGS84 ellipsoid by iterating on lambda, the
// longitude difference on an auxiliary sphere. It uses none of the map library's geodesy, so an
// error there cannot cancel out in the comparison with the tool's distances.
Geodesic Vincenty(double lat1, double lon1, double lat2, double lon2) {
    constexpr double a = 6378137.0, f = 1 / 298.257223563, b = a * (1 - f);
    constexpr double rad = M_PI / 180;
    const double L = (lon2 - lon1) * rad;
    // Reduced latitudes: they map points of the ellipsoid onto the auxiliary sphere, where the
    // spherical formulas below hold.
    const double U1 = std::atan((1 - f) * std::tan(lat1 * rad)), U2 = std::atan((1 - f) * std::tan(lat2 * rad));
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1), sinU2 = std::sin(U2), cosU2 = std::cos(U2);
    double lambda = L, sinSigma = 0, cosSigma = 1, sigma = 0, cos2Alpha = 1, cos2SigmaM = 0;
    // The cap only matters for nearly antipodal points, where the iteration may not settle. Over
    // distances within one small country it leaves through the tolerance test after a few rounds.
    for (int k = 0; k < 200; ++k) {
        const double sinL = std::sin(lambda), cosL = std::cos(lambda);
        sinSigma = std::hypot(cosU2 * sinL, cosU1 * sinU2 - sinU1 * cosU2 * cosL);
        // Coinciding points have no direction and would divide by zero in sinAlpha below, so they
        // return 0 metres and bearing 0.
        if (sinSigma == 0) return {};
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosL;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinL / sinSigma;
        cos2Alpha = 1 - sinAlpha * sinAlpha;
        // cos2Alpha is zero for a line along the equator. The term is then set to 0 to avoid the
        // division.
        cos2SigmaM = cos2Alpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cos2Alpha : 0;
        const double C = f / 16 * cos2Alpha * (4 + f * (4 - 3 * cos2Alpha));
        const double previous = lambda;
        lambda = L + (1 - C) * f * sinAlpha *
                         (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        // 1e-12 radians is less than a hundredth of a millimetre on the ground, far below the
        // tolerances the tests use.
        if (std::fabs(lambda - previous) < 1e-12) break;
    }
    const double u2 = cos2Alpha * (a * a - b * b) / (b * b);
    const double A = 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2)));
    const double B = u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2)));
    const double dSigma =
        B * sinSigma *
        (cos2SigmaM + B / 4 *
                          (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                           B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
    Geodesic g;
    g.metres = b * A * (sigma - dSigma);
    const double alpha = std::atan2(cosU2 * std::sin(lambda), cosU1 * sinU2 - sinU1 * cosU2 * std::cos(lambda));
    // atan2 gives -180 to 180 degrees. Adding a full turn before the remainder maps a bearing of
    // -90 to 270 and leaves 90 at 90.
    g.bearing = std::fmod(alpha / rad + 360, 360);
    return g;
}

// ---- The tool's output ------------------------------------------------------

using Line = nav::test::ToolLine;

// One run of the tool: its exit code, its raw output for failure messages, and the same output
// parsed into named lines with fields. Rows and Named return copies in output order, which the
// ordering checks rely on.
struct ToolRun {
    int rc = -1;
    std::string out;
    std::vector<Line> lines;
    std::vector<Line> Rows(const std::string& tab) const {
        std::vector<Line> rows;
        for (const Line& l : lines) {
            if (l.name == "row" && l.fields.count("tab") && l.fields.at("tab") == tab) rows.push_back(l);
        }
        return rows;
    }
    std::vector<Line> Named(const std::string& name) const {
        std::vector<Line> found;
        for (const Line& l : lines) {
            if (l.name == name) found.push_back(l);
        }
        return found;
    }
    // Returns the count the tool states in its `tab` line, not the number of rows printed, so a
    // test can hold the two against each other. A missing line fails the test and gives -1, which
    // keeps it distinct from a tab that is present and empty.
    int64_t Count(const std::string& tab) const {
        for (const Line& l : lines) {
            if (l.name == "tab" && l.fields.count("tab") && l.fields.at("tab") == tab) return l.Int("count");
        }
        ADD_FAILURE() << "no tab=" << tab << " line in\n" << out;
        return -1;
    }
};

ToolRun Tmcevents(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), NAV_TMCEVENTS_EXE);
    const nav::test::ProgramRun r = nav::test::RunProgram(args, dir / "tmcevents.out", nav::test::ErrorOutput::kApart);
    // The braces fill ToolRun in the order of its members: rc, out, lines. Reordering the members
    // means changing this line too.
    return {r.exitCode, r.out, nav::test::ParseToolLines(r.out)};
}

// The fields are country id, table, location code, event code, direction and extent. EventArg(5,
// 101) gives "9,10,5,101,0,0".
std::string EventArg(uint16_t lcd, int event, int direction = 0, int extent = 0) {
    return std::to_string(kCid) + "," + std::to_string(kTabcd) + "," + std::to_string(lcd) + "," +
           std::to_string(event) + "," + std::to_string(direction) + "," + std::to_string(extent);
}

// Six decimals of a degree are about 0.1 m, well inside the 15 m the distance checks allow.
std::string PointArg(double lat, double lon) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f,%.6f", lat, lon);
    return buf;
}

// Exactly on a point's map unit (the tool truncates degrees to units).
std::string PointArgAt(const Point& p) {
    // The half unit puts the printed value in the middle of the map unit, so neither the rounding
    // to seven decimals nor the tool's truncation can push it into the neighbouring unit. Adding
    // works because the coordinates here are positive.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7f,%.7f", p.lat + 0.5 / nav::kMapUnitsPerDegree,
                  p.lon + 0.5 / nav::kMapUnitsPerDegree);
    return buf;
}

class TmcEventsAndorra : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can index the points
    // without checking again. Twelve is the number of different points the nearest-first test
    // picks.
    void SetUp() override {
        const Built& b = AndorraTmcCard();
        ASSERT_TRUE(b.ok) << b.out;
        ASSERT_GE(b.points.size(), 12u) << "too few synthesised points";
    }
    // An unknown code fails the test but still returns the first point, so the caller has a valid
    // reference to go on with. SetUp has already made sure that the list is not empty. The
    // reference points into the static card and outlives the test.
    const Point& PointOf(uint16_t code) const {
        for (const Point& p : AndorraTmcCard().points) {
            if (p.code == code) return p;
        }
        ADD_FAILURE() << "no point " << code;
        return AndorraTmcCard().points.front();
    }
    nav::test::TempDir tmp_;
};

// Andorra la Vella, on the main road through the capital.
constexpr double kAtLat = 42.5075, kAtLon = 1.5218;

TEST_F(TmcEventsAndorra, AllTabNearestFirstAtTheGeodesicDistances) {
    const Built& b = AndorraTmcCard();
    // A dozen points spread over the table.
    std::vector<Point> chosen;
    // Multiplying before dividing spreads the picks from the first point to the last: with 45
    // points the indices are 0, 4, 8 and so on to 44. With at least 12 points no index repeats.
    for (size_t k = 0; k < 12; ++k) chosen.push_back(b.points[k * (b.points.size() - 1) / 11]);
    // A heading other than north makes the arrow check fail if the tool used the absolute bearing
    // instead of the one relative to the vehicle.
    constexpr int kHeading = 30;
    std::vector<std::string> args = {b.card.string(), "--at", PointArg(kAtLat, kAtLon), "--heading",
                                     std::to_string(kHeading)};
    for (const Point& p : chosen) {
        args.push_back("--event");
        args.push_back(EventArg(p.code, 101));
    }
    const ToolRun r = Tmcevents(tmp_.path(), args);
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_TRUE(r.Named("skipped").empty()) << r.out;
    const std::vector<Line> rows = r.Rows("all");
    ASSERT_EQ(r.Count("all"), 12) << r.out;
    ASSERT_EQ(rows.size(), 12u) << r.out;
    EXPECT_EQ(r.Count("route"), 0) << "no route, no route tab";

    // Collects the location codes of the rows. An event listed twice in place of another would
    // leave fewer than 12 here, although the row count is right.
    std::set<int64_t> listed;
    double previous = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Line& row = rows[i];
        SCOPED_TRACE(row.line);
        EXPECT_EQ(row.Int("i"), static_cast<int64_t>(i));
        EXPECT_EQ(row.Int("event"), 101);
        const Point& p = PointOf(static_cast<uint16_t>(row.Int("lcd")));
        listed.insert(p.code);
        const Geodesic g = Vincenty(kAtLat, kAtLon, p.lat, p.lon);
        const double metres = row.Real("metres");
        // One percent plus 15 m: 115 m at 10 km, and still 15 m for a point beside the vehicle,
        // where a percentage alone would allow almost nothing.
        EXPECT_NEAR(metres, g.metres, g.metres * 0.01 + 15);
        // Nearest first, by the reference distance too (ties within the
        // tolerance).
        EXPECT_GE(g.metres, previous - (g.metres * 0.02 + 30));
        // This keeps the reference distance, not the tool's. Two neighbouring rows may each be off
        // by the tolerance above, so the order check allows twice that, 2 percent plus 30 m.
        previous = g.metres;
        // The arrow: the 45-degree sector of the bearing relative to the
        // heading, centred on straight ahead; skipped near a boundary.
        const double relative = std::fmod(g.bearing - kHeading + 360 + 22.5, 360);
        // Bearing 100 with heading 30 gives 70 + 22.5 = 92.5 as `relative`, which is 2.5 degrees
        // into sector 2, so arrow 79 is expected. Within 1.5 degrees of either boundary a small
        // difference in bearing could pick the neighbour, so the arrow is not compared there.
        const double intoSector = std::fmod(relative, 45);
        if (intoSector > 1.5 && intoSector < 43.5) {
            EXPECT_EQ(row.Int("arrow"), 77 + static_cast<int>(relative / 45)) << "bearing " << g.bearing;
        }
        // Metric distance text of the same distance.
        char want[32];
        // From 10 km on the text shows whole kilometres, cut and not rounded: 12700 m gives
        // "[12km]". Below that it has one rounded decimal: 3456 m gives "[3.5km]". The tool's own
        // metres are used, so the distance tolerance plays no part in this check.
        if (metres * 0.001 >= 10) {
            std::snprintf(want, sizeof want, "[%dkm]", static_cast<int>(metres * 0.001));
        } else {
            std::snprintf(want, sizeof want, "[%.1fkm]", metres * 0.001);
        }
        EXPECT_EQ(row.Text("dist"), want);
        EXPECT_EQ(row.Text("extent"), "-");
        EXPECT_FALSE(row.Text("text").empty());
    }
    EXPECT_EQ(listed.size(), 12u);
}

// The driven path of the route tool between the same points: (lat, lon)
// in driving order.
std::vector<std::pair<double, double>> DrivenPath(const fs::path& dir, const std::string& card, const std::string& from,
                                                  const std::string& to) {
    // The path comes from the route tool, run separately between the same two points, and not from
    // anything tmcevents prints. The exit code is checked with EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    const fs::path json = dir / "path.geojson";
    const nav::test::ProgramRun r = nav::test::RunProgram({NAV_ROUTE_EXE, card, from, to, "--geojson", json.string()},
                                                          dir / "route.out");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::ifstream in(json);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<std::pair<double, double>> path;
    // A plain text scan takes the place of a JSON parser. It finds the first coordinates list,
    // steps over its outer bracket and then reads one number pair at each further bracket. Without
    // such a list the path stays empty, which the caller's size check catches.
    size_t at = text.find("\"coordinates\"");
    if (at == std::string::npos) return path;
    at = text.find('[', at);
    while (true) {
        at = text.find('[', at + 1);
        if (at == std::string::npos) break;
        double lon = 0, lat = 0;
        // A bracket that does not open a number pair ends the reading. GeoJSON puts longitude
        // first, so the two values are swapped when stored.
        if (std::sscanf(text.c_str() + at, "[%lf,%lf]", &lon, &lat) != 2) break;
        path.emplace_back(lat, lon);
    }
    return path;
}

// Where a point meets the path first: metres along it and metres off it.
struct OnPath {
    double along = 0;
    // Larger than any real distance, so the first segment replaces it. A path with fewer than two
    // points leaves it in place, and the point then counts as far off the path.
    double off = 1e12;
};

OnPath Locate(const std::vector<std::pair<double, double>>& path, double lat, double lon) {
    OnPath best;
    double along = 0;
    // Metres per degree of longitude and latitude on a flat plane with the point as origin. At
    // 42.5 degrees north a degree of longitude is about 82 km. The approximation is good near the
    // point, where the nearest segment is decided.
    const double kx = std::cos(lat * M_PI / 180) * 111320.0, ky = 110950.0;
    for (size_t i = 1; i < path.size(); ++i) {
        const double ax = (path[i - 1].second - lon) * kx, ay = (path[i - 1].first - lat) * ky;
        const double bx = (path[i].second - lon) * kx, by = (path[i].first - lat) * ky;
        const double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
        // The share of the segment at which it comes closest to the origin, held to its ends. A
        // segment from (-30, 40) to (70, 40) gives 0.3, so the point lies 30 m along it and 40 m
        // off. Repeated path points have length 0 and would divide by zero.
        const double t = len > 0 ? std::clamp(-(ax * dx + ay * dy) / (len * len), 0.0, 1.0) : 0.0;
        // A later segment replaces the best one only when it is more than 5 m nearer: after 3 m a
        // return pass at 1 m changes nothing, while after 9 m a segment at 3 m does.
        const double off = std::hypot(ax + t * dx, ay + t * dy);
        // The first pass within a few metres counts.
        if (off + 5 < best.off) best = {along + t * len, off};
        // Added after the comparison, so `along` is the distance to the segment's start while the
        // segment is examined.
        along += len;
    }
    return best;
}

TEST_F(TmcEventsAndorra, RouteTabListsTheEventsOnTheRouteInRouteOrder) {
    const Built& b = AndorraTmcCard();
    // From Sant Julia de Loria near the southern border to Pas de la Casa
    // at the eastern one: every point has an event in each direction,
    // told apart by their event codes.
    const std::string from = PointArg(42.4636, 1.4912), to = PointArg(42.5420, 1.7330);
    // Unit 1 makes the distance texts come out in miles, which the row checks look for. The
    // `metres` field is still compared in metres.
    std::vector<std::string> args = {b.card.string(), "--at", from, "--route-to", to, "--unit", "1"};
    for (const Point& p : b.points) {
        args.push_back("--event");
        args.push_back(EventArg(p.code, 101, 0));
        args.push_back("--event");
        args.push_back(EventArg(p.code, 201, 1));
    }
    const ToolRun r = Tmcevents(tmp_.path(), args);
    ASSERT_EQ(r.rc, 0) << r.out;
    const std::vector<Line> all = r.Rows("all"), route = r.Rows("route");
    EXPECT_EQ(r.Count("all"), static_cast<int64_t>(all.size()));
    EXPECT_EQ(all.size(), 2 * b.points.size()) << "every event is around the vehicle";
    EXPECT_EQ(r.Count("route"), static_cast<int64_t>(route.size()));
    ASSERT_GE(route.size(), 5u) << r.out;

    const auto path = DrivenPath(tmp_.path(), b.card.string(), from, to);
    ASSERT_GE(path.size(), 10u);
    double pathLength = 0;
    // The length of the driven path, summed over its segments with the reference geodesic. It
    // bounds the distance a route row may show and marks off the path's far end further down.
    for (size_t i = 1; i < path.size(); ++i) {
        pathLength += Vincenty(path[i - 1].first, path[i - 1].second, path[i].first, path[i].second).metres;
    }

    std::set<std::pair<int64_t, int64_t>> allKeys;
    for (const Line& l : all) allKeys.insert({l.Int("lcd"), l.Int("event")});
    std::set<std::pair<int64_t, int64_t>> seen;
    std::set<int64_t> routeCodes;
    // Both start below zero so that the first row passes the order checks, even at distance 0.
    double lastMetres = -1, lastAlong = -1;
    for (const Line& row : route) {
        SCOPED_TRACE(row.line);
        const std::pair<int64_t, int64_t> key{row.Int("lcd"), row.Int("event")};
        EXPECT_TRUE(allKeys.count(key)) << "every route row is an event of the all tab";
        EXPECT_TRUE(seen.insert(key).second) << "listed once";
        EXPECT_TRUE(routeCodes.insert(key.first).second) << "the route passes a point one way: one of its two events";
        EXPECT_NE(row.Text("dist").find("mile]"), std::string::npos);
        const double metres = row.Real("metres");
        EXPECT_GE(metres, lastMetres);
        EXPECT_LE(metres, pathLength * 1.01 + 15);
        lastMetres = metres;
        // The point lies on the driven path, later than the one before.
        const Point& p = PointOf(static_cast<uint16_t>(key.first));
        // The order is checked a second time on the separately driven path, so it does not rest on
        // the tool's own metres alone. The 50 m allowed for going back covers small differences
        // between the two paths and between points lying close together.
        const OnPath on = Locate(path, p.lat, p.lon);
        EXPECT_LT(on.off, 40.0);
        EXPECT_GE(on.along, lastAlong - 50);
        lastAlong = on.along;
    }
    // Most points the path passes are listed (some points carry no links).
    int passed = 0, listed = 0;
    // The reverse check: the loop above shows that listed points lie on the path, this one that
    // points on the path are listed. Points within 100 m of either end are left out, as the route
    // may start after them or stop before them.
    for (const Point& p : b.points) {
        const OnPath on = Locate(path, p.lat, p.lon);
        if (on.off > 10 || on.along < 100 || on.along > pathLength - 100) continue;
        ++passed;
        listed += routeCodes.count(p.code) ? 1 : 0;
    }
    ASSERT_GE(passed, 5);
    // At least two thirds, in whole numbers: of 5 points passed, 4 must be listed, since 3 * 3 is
    // less than 5 * 2.
    EXPECT_GE(listed * 3, passed * 2) << listed << " of " << passed;
}

TEST_F(TmcEventsAndorra, DetailOfARowAndEventsItCannotPlace) {
    const Built& b = AndorraTmcCard();
    const Point& near = b.points[0];
    const Point& far = b.points[b.points.size() / 2];
    // Five events, of which two can be placed: one where the vehicle stands and one at a point
    // further on. The three between them each fail for one reason: a country id that is not the
    // table's, a location code not in the table, and an unknown event code. `--detail` counts rows
    // from 0, so 1 opens the second.
    const ToolRun r = Tmcevents(tmp_.path(), {b.card.string(), "--at", PointArgAt(near), "--event",
                                          EventArg(near.code, 101), "--event", "5,10," + std::to_string(near.code) + ",101",
                                          "--event", EventArg(65000, 101), "--event", EventArg(far.code, 9999),
                                          "--event", EventArg(far.code, 201, 1), "--detail", "1"});
    ASSERT_EQ(r.rc, 0) << r.out;
    struct Skip {
        int64_t lcd, event;
        const char* reason;
    };
    const std::vector<Line> skipped = r.Named("skipped");
    const Skip want[] = {{near.code, 101, "service"}, {65000, 101, "location"}, {far.code, 9999, "event"}};
    // The skipped lines are expected in command-line order. The size must match before the loop,
    // which indexes `want` by the same number.
    ASSERT_EQ(skipped.size(), std::size(want)) << r.out;
    for (size_t k = 0; k < skipped.size(); ++k) {
        EXPECT_EQ(skipped[k].Int("lcd"), want[k].lcd);
        EXPECT_EQ(skipped[k].Int("event"), want[k].event);
        EXPECT_EQ(skipped[k].Text("reason"), want[k].reason);
    }
    const std::vector<Line> rows = r.Rows("all");
    ASSERT_EQ(rows.size(), 2u) << r.out;
    EXPECT_EQ(rows[0].Int("lcd"), near.code);
    EXPECT_NEAR(rows[0].Real("metres"), 0, 15);
    EXPECT_EQ(rows[0].Int("arrow"), 77) << "an event where the vehicle stands is straight ahead";
    EXPECT_EQ(rows[1].Int("lcd"), far.code);
    EXPECT_EQ(rows[1].Int("event"), 201);
    EXPECT_GE(rows[1].Int("severity"), 0);
    EXPECT_LE(rows[1].Int("severity"), 2);
    const std::vector<Line> detail = r.Named("detail"), step = r.Named("step");
    ASSERT_EQ(detail.size(), 1u) << r.out;
    // Row 1 of two, its distance and its event's text.
    const std::string title = detail[0].Text("title");
    // The suffix " [2/2]" is six characters long. A shorter title would make the start position
    // below wrap round and substr throw, and a title of just six would have no text of its own.
    ASSERT_GT(title.size(), 6u) << "the page's title text, then the place in the list: " << detail[0].line;
    EXPECT_EQ(title.substr(title.size() - 6), " [2/2]");
    EXPECT_NE(detail[0].Text("c").find(" km"), std::string::npos) << detail[0].line;
    EXPECT_FALSE(detail[0].Text("d").empty()) << detail[0].line;
    ASSERT_EQ(step.size(), 1u);
    // From row 1 of two, the step forward wraps round to 0 and the step back is plainly 0.
    EXPECT_EQ(step[0].Int("next"), 0) << "past the last row comes the first";
    EXPECT_EQ(step[0].Int("previous"), 0);
}

TEST_F(TmcEventsAndorra, HiddenCategoryIsLeftOut) {
    const Built& b = AndorraTmcCard();
    const Point& p = b.points[1];
    // 101 stationary traffic and 201 accident: hiding the category of the
    // first leaves the second.
    const std::string at = PointArgAt(p);
    const ToolRun shown = Tmcevents(tmp_.path(), {b.card.string(), "--at", at, "--event", EventArg(p.code, 101),
                                              "--event", EventArg(p.code, 201, 1)});
    ASSERT_EQ(shown.rc, 0) << shown.out;
    const std::vector<Line> rows = shown.Rows("all");
    ASSERT_EQ(rows.size(), 2u) << shown.out;
    // An event code missing from the rows leaves its category at -1. If both events shared one
    // category, hiding it would remove both and the check on the remaining row would mean nothing,
    // so they must differ.
    int queueCategory = -1, accidentCategory = -1;
    for (const Line& row : rows) {
        (row.Int("event") == 101 ? queueCategory : accidentCategory) = static_cast<int>(row.Int("category"));
    }
    ASSERT_NE(queueCategory, accidentCategory) << shown.out;
    // Frames 142..147 are categories 1..6 (none for 5); 150 is 0 or 5.
    ASSERT_GE(queueCategory, 142);
    ASSERT_LE(queueCategory, 147);
    // The row reports a picture frame and `--hide` takes the category, so 141 is subtracted: frame
    // 142 is category 1 and frame 147 is category 6. Everything else repeats the first run, which
    // leaves the option as the only cause of a difference.
    const ToolRun hidden = Tmcevents(tmp_.path(), {b.card.string(), "--at", at, "--event", EventArg(p.code, 101),
                                               "--event", EventArg(p.code, 201, 1), "--hide",
                                               std::to_string(queueCategory - 141)});
    ASSERT_EQ(hidden.rc, 0) << hidden.out;
    const std::vector<Line> left = hidden.Rows("all");
    ASSERT_EQ(left.size(), 1u) << hidden.out;
    EXPECT_EQ(left[0].Int("event"), 201);
    EXPECT_TRUE(hidden.Named("skipped").empty()) << "a hidden event is placed, only not shown";
}

TEST_F(TmcEventsAndorra, ExitCodes) {
    nav::test::TempDir& tmp = tmp_;
    const Built& b = AndorraTmcCard();
    // The map of a card without TMC tags, built without a synthesised
    // table.
    const fs::path plain = tmp.path() / "plain.zfs";
    {
        // This map is built in the test's own process and not by mkcard. The chain below stops at
        // the first step that fails, and that step's error is what the assertion prints.
        const std::string osm = nav::test::DataPath("osm/bend.osm");
        nav::cardbuilder::OsmRoadSet roads;
        nav::cardbuilder::OsmPlaceSet places;
        nav::cardbuilder::OsmBuildStats stats;
        std::unique_ptr<nav::cardbuilder::RoadMapWriter> writer;
        std::string error;
        ASSERT_TRUE(nav::cardbuilder::ReadOsmRoads(osm, &roads, &error) &&
                    nav::cardbuilder::ReadOsmPlaces(osm, &places, &error) &&
                    nav::cardbuilder::BuildRoadMap(roads, {}, &writer, &stats, &error, &places) &&
                    writer->WriteFile(plain, &error))
            << error;
    }
    const std::string card = b.card.string();
    const std::string at = PointArg(kAtLat, kAtLon);
    // Exit code 1 stands for a card or a place that cannot be used, 2 for arguments the tool
    // refuses. Location code 70000 does not fit 16 bits and is refused outright, whereas 65000 in
    // the test above was accepted and then skipped as not in the table. A single event gives only
    // row 0, so `--detail 1` is out of range; that shows only once the rows exist, hence its own
    // message.
    const nav::test::ExitCase cases[] = {
        {"no TMC tables", {plain.string(), "--at", at}, 1, "no TMC tables"},
        {"unreadable card", {(tmp.path() / "none").string(), "--at", at}, 1, "cannot open"},
        {"no road at the destination", {card, "--at", at, "--route-to", "0,0"}, 1, "no road near"},
        {"no --at", {card}, 2, "usage"},
        {"bad point", {card, "--at", "42.5"}, 2, "usage"},
        {"bad heading", {card, "--at", at, "--heading", "360"}, 2, "usage"},
        {"event direction", {card, "--at", at, "--event", "9,10,5,101,2"}, 2, "usage"},
        {"location code range", {card, "--at", at, "--event", "9,10,70000,101"}, 2, "usage"},
        {"unit", {card, "--at", at, "--unit", "3"}, 2, "usage"},
        {"hide", {card, "--at", at, "--hide", "9"}, 2, "usage"},
        {"detail beyond the rows", {card, "--at", at, "--event", EventArg(b.points[0].code, 101), "--detail", "1"},
         2, "rows"},
        {"unknown option", {card, "--at", at, "--lang", "en"}, 2, "usage"},
        {"option without value", {card, "--at", at, "--unit"}, 2, "usage"},
    };
    nav::test::ExpectExits(NAV_TMCEVENTS_EXE, cases, tmp.path() / "run.out");
}

}  // namespace
