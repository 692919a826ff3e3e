// mapshot with a route: the red line lies on the route the route tool
// finds between the same points, the flag on its end and the white arrow
// at the chosen manoeuvre; the route's lines are printed; bad route
// arguments exit 2.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/route/route_command.h"
#include "nav/test/real_extracts.h"
#include "nav/test/temp_dir.h"
#include "mapshot_run.h"

namespace nav {
namespace {

using test::Mapshot;
using test::ReadRgb;
using test::ToolRun;

// A north-up frame's pixel of a point, from the corners mapshot prints.
struct FrameBox {
    // Each bound starts at the far end of its range, so the first corner read replaces all four.
    double north = -90, south = 90, west = 180, east = -180;
    int w = 0, h = 0;
    // Takes the text between "corners=" (8 characters) and the end of its line, and widens the
    // bounds with each "lat,lon" pair. The corner order does not matter, since only the extremes
    // are kept. A missing line, an unreadable pair or a count other than four gives false.
    bool Read(const std::string& out, int width, int height) {
        const size_t at = out.find("corners=");
        if (at == std::string::npos) return false;
        std::istringstream in(out.substr(at + 8, out.find('\n', at) - at - 8));
        std::string pair;
        int n = 0;
        while (in >> pair) {
            double lat = 0, lon = 0;
            if (std::sscanf(pair.c_str(), "%lf,%lf", &lat, &lon) != 2) return false;
            north = std::max(north, lat);
            south = std::min(south, lat);
            west = std::min(west, lon);
            east = std::max(east, lon);
            ++n;
        }
        w = width;
        h = height;
        return n == 4;
    }
    // Scales linearly between the bounds; y counts down from the north edge. A point a quarter of
    // the way from west to east in an 800-wide frame gets x = 200. The outputs are written even
    // when the result is false, and a point exactly on the east or south edge gives x = w or y =
    // h, which counts as outside. Read must have succeeded first.
    bool Pixel(double lat, double lon, int* x, int* y) const {
        *x = static_cast<int>(std::lround((lon - west) / (east - west) * w));
        *y = static_cast<int>(std::lround((north - lat) / (north - south) * h));
        return *x >= 0 && *y >= 0 && *x < w && *y < h;
    }
};

// Only the end of the buffer is checked here. An x beyond the row would land in the next row, so
// callers test x and y against the frame first.
bool IsColour(const std::vector<uint8_t>& rgb, int w, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
    return i + 2 < rgb.size() && rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b;
}

// A pixel of the colour within `reach` of (x, y).
bool Near(const std::vector<uint8_t>& rgb, int w, int h, int x, int y, int reach, uint8_t r, uint8_t g, uint8_t b) {
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const int px = x + dx, py = y + dy;
            // The bounds come before IsColour, which relies on them.
            if (px >= 0 && py >= 0 && px < w && py < h && IsColour(rgb, w, px, py, r, g, b)) return true;
        }
    return false;
}

// Searches the same square as Near, (2 * reach + 1) pixels a side, but counts every match instead
// of stopping at the first.
int CountAround(const std::vector<uint8_t>& rgb, int w, int h, int x, int y, int reach, uint8_t r, uint8_t g,
                uint8_t b) {
    int n = 0;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const int px = x + dx, py = y + dy;
            n += px >= 0 && py >= 0 && px < w && py < h && IsColour(rgb, w, px, py, r, g, b);
        }
    return n;
}

struct Printed {
    // The status stays at -99 when no route line is found, so the caller's check for 0 fails.
    int status = -99, links = 0;
    struct M {
        int k, link, offset, code;
        double lat, lon;
    };
    std::vector<M> manoeuvres;
    std::string arrow;
    int ex = 0, ey = 0, ew = 0, eh = 0;
};

// Tries each line against three patterns and skips it when none matches in full. Manoeuvres keep
// their printed order; of several arrow lines the last one wins.
Printed Parse(const std::string& out) {
    Printed p;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        unsigned length = 0, time = 0;
        Printed::M m{};
        // 15 characters at most are read into it, which leaves room for the terminating zero.
        char arrow[16] = {};
        if (std::sscanf(line.c_str(), "route status=%d length_m=%u time_s=%u links=%d", &p.status, &length, &time,
                        &p.links) == 4)
            continue;
        if (std::sscanf(line.c_str(), "manoeuvre k=%d link=%d exit_offset=%d code=%d lat=%lf lon=%lf", &m.k, &m.link,
                        &m.offset, &m.code, &m.lat, &m.lon) == 6) {
            p.manoeuvres.push_back(m);
            continue;
        }
        if (std::sscanf(line.c_str(), "arrow=%15s exclusion=%d,%d,%d,%d", arrow, &p.ex, &p.ey, &p.ew, &p.eh) == 5)
            p.arrow = arrow;
    }
    return p;
}

// The route tool's driven path between the points, in degrees.
std::vector<route::GeoPoint> RoutePath(const std::string& card, route::GeoPoint from, route::GeoPoint to) {
    route::RouteCommand cmd;
    // Open returns a text that is empty on success. This and the later failures all give an empty
    // path, which the caller catches by asking for at least two points.
    if (!cmd.Open(card).empty()) return {};
    std::vector<route::SnappedPoint> snapped(2);
    if (!cmd.Snap(from, &snapped[0]) || !cmd.Snap(to, &snapped[1])) return {};
    if (cmd.Run(snapped, {}).status != 0) return {};
    std::vector<route::GeoPoint> out;
    for (const route::PathPoint& p : cmd.DrivenPath()) out.push_back(p.where);
    return out;
}

// Checks a routed shot: every sampled point of the route's path inside
// the frame has red (or the arrow's white, or the flag) within 2 pixels;
// with an arrow, white pixels gather at the manoeuvre.
void CheckRoutedShot(const std::string& card, const std::string& dir, const char* name, route::GeoPoint from,
                     route::GeoPoint to, const char* centre, const char* denominator) {
    SCOPED_TRACE(name);
    const int w = 800, h = 480;
    const std::string png = dir + "/" + name + ".png";
    // std::to_string writes six decimals, so 42.5063 becomes "42.506300" and the tool gets the
    // same point that RoutePath is given.
    const std::string points = " --from " + std::to_string(from.lat) + "," + std::to_string(from.lon) + " --to " +
                               std::to_string(to.lat) + "," + std::to_string(to.lon);
    const ToolRun r = Mapshot(card + " --center " + centre + " --denominator " + denominator + " --size 800x480" +
                              points + " --arrow 1 " + png);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(r.code, 0) << r.out;
    const Printed p = Parse(r.out);
    ASSERT_EQ(p.status, 0) << r.out;
    ASSERT_GE(p.manoeuvres.size(), 2u) << r.out;
    EXPECT_EQ(p.manoeuvres.back().code, 30) << r.out;
    // Printed manoeuvre numbers run from 1 without gaps, as --arrow counts them, while links count
    // from 0.
    for (size_t k = 0; k < p.manoeuvres.size(); ++k) {
        EXPECT_EQ(p.manoeuvres[k].k, static_cast<int>(k) + 1);
        EXPECT_LT(p.manoeuvres[k].link, p.links);
    }
    FrameBox box;
    ASSERT_TRUE(box.Read(r.out, w, h)) << r.out;
    const std::vector<uint8_t> rgb = ReadRgb(png);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(w * h * 3));

    const std::vector<route::GeoPoint> path = RoutePath(card, from, to);
    ASSERT_GE(path.size(), 2u);
    int inside = 0, onRed = 0;
    for (size_t k = 0; k + 1 < path.size(); ++k) {
        // Ten samples a segment, from its start to nine tenths of the way; the end is left to the
        // next segment, so no joint is counted twice.
        for (int s = 0; s < 10; ++s) {
            const double lat = path[k].lat + (path[k + 1].lat - path[k].lat) * s / 10;
            const double lon = path[k].lon + (path[k + 1].lon - path[k].lon) * s / 10;
            int x = 0, y = 0;
            // The margin of 10 pixels leaves out samples at the frame's edge, where the line may
            // be cut off.
            if (!box.Pixel(lat, lon, &x, &y) || x < 10 || y < 10 || x >= w - 10 || y >= h - 10) continue;
            ++inside;
            onRed += Near(rgb, w, h, x, y, 2, 255, 0, 0) || Near(rgb, w, h, x, y, 2, 255, 255, 255);
        }
    }
    // Without this, a path wholly outside the frame would pass the next check as 0 of 0.
    ASSERT_GT(inside, 20);
    // At least 97 percent in whole numbers: of 200 samples inside, 194 must match.
    EXPECT_GE(onRed * 100, inside * 97) << onRed << " of " << inside;

    // The arrow: drawn at manoeuvre 1 (unless it is the destination),
    // white gathered around the junction, the exclusion beside it.
    const Printed::M& m = p.manoeuvres.front();
    int jx = 0, jy = 0;
    ASSERT_TRUE(box.Pixel(m.lat, m.lon, &jx, &jy)) << r.out;
    if (m.code != 30) {
        EXPECT_EQ(p.arrow, "drawn") << r.out;
        // Reach 40 searches a square of 81 by 81 pixels, 6,561 in all, of which more than 150 must
        // be white.
        EXPECT_GT(CountAround(rgb, w, h, jx, jy, 40, 255, 255, 255), 150);
        // The rectangle holds the head, 20 to 40 pixels on from the
        // junction: it lies within that reach of it.
        EXPECT_GE(p.ew, 20);
        EXPECT_GE(p.eh, 20);
        // The gap from the junction to the rectangle along each axis, 0 when the junction lies
        // within its span. With ex = 430 and ew = 20, a junction at x = 400 gives 30, one at 460
        // gives 10 and one at 440 gives 0.
        const int dx = std::max({p.ex - jx, 0, jx - (p.ex + p.ew)});
        const int dy = std::max({p.ey - jy, 0, jy - (p.ey + p.eh)});
        EXPECT_LE(std::hypot(dx, dy), 25) << r.out;
    }
}

class MapshotRouteTest : public ::testing::Test {
protected:
    // The card is built once for all tests of the fixture. The outcome is kept in built_ and
    // buildError_, so a test that needs the card asserts it itself.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        std::string error;
        built_ = cardbuilder::BuildCardFromOsm(NAV_DEMO_OSM, dir_->path() / "card", cardbuilder::OsmCardOptions{},
                                               nullptr, &error);
        buildError_ = error;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Valid only between the suite's set-up and tear-down, while dir_ is set.
    static std::string Card() { return (dir_->path() / "card").string(); }

    static test::TempDir* dir_;
    static bool built_;
    static std::string buildError_;
};

test::TempDir* MapshotRouteTest::dir_ = nullptr;
bool MapshotRouteTest::built_ = false;
std::string MapshotRouteTest::buildError_;

TEST_F(MapshotRouteTest, BadRouteArgumentsExitTwo) {
    // The view is complete on its own, so each case fails for its route arguments alone: one end
    // without the other, a via point or an arrow without a route, a point without its longitude,
    // arrow 0, and --from given twice.
    const std::string base = Card() + " --center 48.01,8.0 --scale 2 --size 320x240 ";
    for (const char* bad : {"--from 48.01,8.0", "--to 48.01,8.0", "--via 48.01,8.0", "--arrow 1",
                            "--from 48.01 --to 48.02,8.0", "--from 48.01,8.0 --to 48.02,8.0 --arrow 0",
                            "--from 48.01,8.0 --from 48.01,8.0 --to 48.02,8.0"}) {
        EXPECT_EQ(Mapshot(base + bad + " out.png").code, 2) << bad;
    }
}

TEST_F(MapshotRouteTest, DemoTownRouteFollowsTheRouteToolsPath) {
    ASSERT_TRUE(built_) << buildError_;
    // The centre is the midpoint of the two ends: (48.0100 + 48.0152) / 2 = 48.0126 and (8.0000 +
    // 8.0120) / 2 = 8.0060.
    CheckRoutedShot(Card(), dir_->path().string(), "demo", {48.0100, 8.0000}, {48.0152, 8.0120}, "48.0126,8.0060",
                    "20000");
}

// Builds its own card from the real extract, so it stands outside the fixture and its shared demo
// card.
TEST(MapshotRouteRealExtractTest, AndorraRouteFollowsTheRouteToolsPath) {
    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(test::RealExtractPath("andorra.osm.pbf"), dir.path() / "card",
                                              cardbuilder::OsmCardOptions{}, nullptr, &error))
        << error;
    CheckRoutedShot((dir.path() / "card").string(), dir.path().string(), "andorra", {42.5063, 1.5155},
                    {42.5100, 1.5290}, "42.5080,1.5222", "20000");
}

}  // namespace
}  // namespace nav
