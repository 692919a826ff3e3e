// An own route recorded on the browse map in a headless run of the program
// on a card of Andorra, the vehicle standing in Andorra la Vella: the own
// route list's record button opens the map, three points are tapped on
// roads and added one by one (the first begins the route as its start,
// each further one asks for its leg), the route's summary saves it under
// a typed name, and the map is closed. The save-file dump must then hold
// that one own route, named, with the points after the start in order;
// the dump leaves the start out, so the summary's start name (the road
// at the first tap) stands for it.
//
// NAV_OWN_ROUTE_RECORD_DIR, when set, receives the pictures and what the
// runs printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

#if defined(NAV_SAVEDUMP_EXE) && defined(NAV_MAPDUMP_EXE)

namespace {
namespace own_route_record_run {

using namespace tavrin_test;

constexpr const char* kOem = "TAVRIN-NAV-M3";  // no truck screens, no resumption offer
// The vehicle stands on Avinguda del Princep Benlloch; the points lie on
// the roads around it, well inside the map the record button opens.
constexpr double kStandLat = 42.5069, kStandLon = 1.5200;
struct Point {
    double lat, lon;
};
const std::vector<Point> kPressed = {{42.50690, 1.52000}, {42.50750, 1.52350}, {42.50750, 1.52650}};
// A tap lands within a pixel or two of the point asked for, and the own
// route keeps the tapped point itself.
constexpr double kNear = 150;
const char* const kName = "RIVERSIDE";

// The browse map's controls as `page` lists them in own-route mode: the
// map, zoom out, zoom in, close, then the four route buttons (search,
// undo, add, summary).
constexpr int kAddButton = 6;

void Keep(const fs::path& file) { KeepFile(file, "NAV_OWN_ROUTE_RECORD_DIR"); }

std::string LatLon(const Point& p) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f,%.6f", p.lat, p.lon);
    return text;
}

// The close button of a page or of the browse map: the screen's
// bottom-right corner.
std::string CloseTap(const ScreenSize& size) {
    return "tap " + std::to_string(size.w - 8) + " " + std::to_string(size.h - 8);
}

TEST(OwnRouteRecordRun, ARouteDrawnOnTheMapIsStoredOnceWithItsPointsInOrderAndItsName) {
    nav::test::TempDir tmp;
    const ScreenSize size{800, 480};
    const fs::path device = tmp.path() / "device";
    PutCardOnDevice(Card(ExtractPath("andorra.osm.pbf"), "eu", Voices::kNone), device);
    const fs::path log = tmp.path() / "stand.nmea";
    WriteStandingLog(log, kStandLat, kStandLon);
    const fs::path shots = tmp.path() / "shots";
    fs::create_directories(shots);
    auto shot = [&](StepScript& s, const std::string& name) {
        s.Then("shot " + (shots / ("own-record-" + name + ".png")).string(), 300);
    };

    StepScript s(300);
    s.At(1500, "press text:162").Then("idle");
    // The list's record button opens the browse map over the vehicle.
    s.Then("open OwnRoutePage", 500).Then("page").Then("press text:159", 500).Then("idle", 300).Then("page", 500);
    // Each point tapped, then added; a leg is computed for every point
    // after the first.
    for (size_t k = 0; k < kPressed.size(); ++k) {
        s.Then("press map:" + LatLon(kPressed[k]), 1000);
        s.Then("press ctl:" + std::to_string(kAddButton), 500).Then("idle", 300);
    }
    s.Then("page", 500);
    shot(s, "map");
    // The summary saves the route under a name typed on its keyboard.
    s.Then("press text:87", 500).Then("idle", 300).Then("page", 500);
    shot(s, "summary");
    s.Then("press text:48", 500).Then("page", 500).Then("type " + std::string(kName), 300).Then("press ok", 300);
    s.Then("page", 500);
    // The summary closed, then the map: the list shows what was stored.
    s.Then(CloseTap(size), 500).Then("idle", 300).Then("page", 500);
    s.Then(CloseTap(size), 500).Then("idle", 300).Then("page", 500);
    shot(s, "list");
    s.Then("quit", 1000);
    const nav::test::ProgramRun run = RunWithLog(tmp.path(), device, log, size, s, "record", kOem);
    Keep(tmp.path() / "record.txt");
    Keep(tmp.path() / "record.out");
    for (const auto& f : fs::directory_iterator(shots)) Keep(f.path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;

    // The button pressed as "add" is the map's third route button.
    const std::vector<PageDump> pages = PageDumps(run.out);
    ASSERT_GE(pages.size(), 2u) << run.out;
    ASSERT_EQ(pages[1].cls, "CtrlHostPage") << run.out;
    ASSERT_GT(pages[1].controls.size(), static_cast<size_t>(kAddButton)) << run.out;
    EXPECT_EQ(pages[1].controls[kAddButton].cls, "RouteButton");
    EXPECT_EQ(pages[1].controls[kAddButton - 2].cls, "RouteButton");
    EXPECT_EQ(pages[1].controls[kAddButton - 3].cls, "ImageButton");

    // The summary names the route's start and its last point after the
    // roads tapped there.
    const auto roadAt = [&](const Point& p, const std::string& name) {
        const nav::test::ProgramRun dump = nav::test::RunProgram(
            {NAV_MAPDUMP_EXE, (device / "Storage Card").string(), "--road-at", LatLon(p)}, tmp.path() / name,
            nav::test::ErrorOutput::kApart);
        EXPECT_EQ(dump.exitCode, 0) << dump.out;
        Keep(tmp.path() / name);
        // Tab-separated fields; a name may hold blanks.
        const std::vector<std::string> lines = Lines(dump.out);
        const std::string line = lines.empty() ? std::string() : lines[0];
        const size_t at = line.find("name=");
        if (at == std::string::npos) return std::string();
        const size_t end = line.find('\t', at);
        return line.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
    };
    std::vector<Fields> panels;
    for (const PageDump& p : pages) {
        if (p.cls != "RouteSummaryPage") continue;
        for (const std::string& l : p.lines)
            if (l.rfind("ctl class=RouteInfoPanel ", 0) == 0) panels.push_back(ParseState(l));
        break;
    }
    ASSERT_EQ(panels.size(), 2u) << run.out;
    const std::string startRoad = roadAt(kPressed.front(), "road-start.out");
    const std::string lastRoad = roadAt(kPressed.back(), "road-last.out");
    ASSERT_FALSE(startRoad.empty());
    ASSERT_FALSE(lastRoad.empty());
    EXPECT_EQ(panels[1].at("name"), startRoad);
    EXPECT_EQ(panels[0].at("name"), lastRoad);

    // Stored once, under the typed name, with the points after the start
    // in the order they were added.
    const nav::test::ProgramRun owns = nav::test::RunProgram({NAV_SAVEDUMP_EXE, device.string(), "ownroutes"},
                                                             tmp.path() / "dump-own.out", nav::test::ErrorOutput::kApart);
    Keep(tmp.path() / "dump-own.out");
    ASSERT_EQ(owns.exitCode, 0) << owns.out;
    // Each stored route's line and the point lines that follow it.
    std::vector<std::pair<Fields, std::vector<Fields>>> routes;
    for (const std::string& l : Lines(owns.out)) {
        if (l.rfind("own=", 0) == 0) routes.push_back({ParseState(l), {}});
        if (l.rfind("point=", 0) == 0 && !routes.empty()) routes.back().second.push_back(ParseState(l));
    }
    EXPECT_EQ(routes.size(), 1u) << owns.out;
    ASSERT_FALSE(routes.empty()) << owns.out;
    const auto& [route, points] = routes.front();
    EXPECT_EQ(route.at("name"), kName) << owns.out;
    EXPECT_EQ(Int(route, "points"), static_cast<int>(kPressed.size()) - 1) << owns.out;
    ASSERT_EQ(points.size(), kPressed.size() - 1) << owns.out;
    for (size_t k = 0; k < points.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Int(points[k], "point"), static_cast<int>(k));
        EXPECT_LT(MetresBetween(Num(points[k], "lat"), Num(points[k], "lon"), kPressed[k + 1].lat, kPressed[k + 1].lon),
                  kNear)
            << owns.out;
    }

    // The list the map gives back holds it once.
    const PageDump& list = pages.back();
    ASSERT_EQ(list.cls, "OwnRoutePage") << run.out;
    std::vector<Fields> rows;
    for (const std::string& l : list.lines)
        if (l.rfind("row list=0 ", 0) == 0) rows.push_back(ParseState(l));
    EXPECT_EQ(rows.size(), 1u) << run.out;
    ASSERT_FALSE(rows.empty()) << run.out;
    EXPECT_EQ(rows[0].at("text"), kName);
}

}  // namespace own_route_record_run
}  // namespace

#endif
