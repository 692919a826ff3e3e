// Route plans and own routes in headless runs of the program on a card of
// Andorra, the vehicle crawling along the plan's start street: a plan the
// route-plan tool saved in the device's save files is opened from the plan
// list, its stops named by their addresses, put in order, saved and
// calculated leg by leg into the itinerary; an own route the tool saved is
// calculated and summed up; both are deleted. What the program prints and
// shows is compared with what the tool and the map dump say of the same
// card. Then the pages at every screen size, for their pictures.
//
// NAV_ROUTE_PLANS_SHOTS_DIR, when set, receives the pictures and what the
// runs printed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

#if defined(NAV_ROUTEPLAN_EXE) && defined(NAV_MAPDUMP_EXE) && defined(NAV_SAVEDUMP_EXE)

namespace {
namespace route_plans_run {

using namespace tavrin_test;

constexpr const char* kOem = "TAVRIN-NAV-M3";
// The start on Avinguda del Princep Benlloch in Andorra la Vella; the
// stops given out of order: Encamp, Escaldes-Engordany, Andorra la Vella.
const char* const kStart = "42.5069,1.5200";
const std::vector<std::string> kStops = {"42.53192,1.57363", "42.508416,1.537057", "42.5083,1.5311"};
// The own route's three points: Andorra la Vella, Escaldes, Encamp.
const std::vector<std::string> kOwnPoints = {"42.5075,1.5265", "42.508416,1.537057", "42.53759,1.58768"};

void Keep(const fs::path& file) { KeepFile(file, "NAV_ROUTE_PLANS_SHOTS_DIR"); }

nav::test::ProgramRun Tool(const std::vector<std::string>& args, const fs::path& out) {
    nav::test::ProgramRun run = nav::test::RunProgram(args, out, nav::test::ErrorOutput::kApart);
    Keep(out);
    return run;
}

// routeplan's leg lines in order.
std::vector<Fields> LegLines(const std::string& out) {
    std::vector<Fields> legs;
    for (const std::string& l : Lines(out, "leg=")) legs.push_back(ParseState(l));
    return legs;
}

// The metres a distance text such as "1.03mi", "850 m" or "12.5 km" stands
// for, and the metres of one step of its last digit (what truncation can
// take away). False for a text that is not a distance.
bool DistanceOf(std::string text, double* metres, double* step) {
    for (char& c : text) {
        if (c == ',') c = '.';
    }
    size_t end = 0;
    double value = 0;
    try {
        value = std::stod(text, &end);
    } catch (...) {
        return false;
    }
    const std::string number = text.substr(0, end);
    const size_t dot = number.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(number.size() - dot - 1);
    std::string unit = text.substr(end);
    while (!unit.empty() && unit.front() == ' ') unit.erase(unit.begin());
    double factor = 0;
    if (unit == "mi") factor = 1609.344;
    if (unit == "km") factor = 1000;
    if (unit == "m") factor = 1;
    if (unit == "yd") factor = 0.9144;
    if (unit == "ft") factor = 0.3048;
    if (factor == 0) return false;
    *metres = value * factor;
    *step = std::pow(10.0, -decimals) * factor;
    return true;
}

// The road name `mapdump --road-at` gives the nearest link there.
std::string RoadNameAt(const fs::path& card, const std::string& latLon, const fs::path& out) {
    const nav::test::ProgramRun dump = Tool({NAV_MAPDUMP_EXE, card.string(), "--road-at", latLon}, out);
    EXPECT_EQ(dump.exitCode, 0) << dump.out;
    const std::string line = Lines(dump.out).empty() ? std::string() : Lines(dump.out)[0];
    const size_t at = line.find("name=");
    if (at == std::string::npos) return {};
    const size_t end = line.find('\t', at);
    return line.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
}

// The street and place `mapdump --address-at` gives there.
std::pair<std::string, std::string> AddressAt(const fs::path& card, const std::string& latLon, const fs::path& out) {
    const nav::test::ProgramRun dump = Tool({NAV_MAPDUMP_EXE, card.string(), "--address-at", latLon}, out);
    EXPECT_EQ(dump.exitCode, 0) << dump.out;
    const std::string line = Lines(dump.out).empty() ? std::string() : Lines(dump.out)[0];
    const size_t at = line.find("address=");
    if (at == std::string::npos) return {};
    const std::string address = line.substr(at + 8);
    const size_t bar = address.find(" | ");
    if (bar == std::string::npos) return {address, ""};
    return {address.substr(0, bar), address.substr(bar + 3)};
}

// The list rows the last `page` step printed before `before` (by line
// index), of list 0.
std::vector<Fields> RowsOfPageBefore(const std::string& out, const std::string& pageClass, size_t nth) {
    std::vector<Fields> rows;
    size_t seen = 0;
    bool inPage = false;
    for (const std::string& l : Lines(out)) {
        if (l.rfind("page t=", 0) == 0) {
            inPage = ParseState(l)["class"] == pageClass && seen++ == nth;
            continue;
        }
        if (!inPage) continue;
        if (l.rfind("row list=0 ", 0) == 0) rows.push_back(ParseState(l));
        if (l.rfind("ctl ", 0) != 0 && l.rfind("row ", 0) != 0) inPage = false;
    }
    return rows;
}

std::vector<Fields> Controls(const std::string& out, const std::string& pageClass, const std::string& ctlClass) {
    std::vector<Fields> found;
    bool inPage = false;
    for (const std::string& l : Lines(out)) {
        if (l.rfind("page t=", 0) == 0) {
            inPage = ParseState(l)["class"] == pageClass;
            continue;
        }
        if (inPage && l.rfind("ctl class=" + ctlClass + " ", 0) == 0) found.push_back(ParseState(l));
    }
    return found;
}

TEST(RoutePlansRun, APlanIsOrderedCalculatedAndDeletedAsTheToolPlansIt) {
    nav::test::TempDir tmp;
    fs::path log;
    const ScreenSize size{800, 480};
    const fs::path device =
        SlowDriveDevice(tmp.path(), ExtractPath("andorra.osm.pbf"), "eu", "plans", kStart, kStops.back(), &log);
    const fs::path card = device / "Storage Card";

    // The plan and the own route as the tool saves them in the device's
    // save files; the legs of the plan in its shortest order.
    std::vector<std::string> args = {NAV_ROUTEPLAN_EXE, card.string(), kStart};
    args.insert(args.end(), kStops.begin(), kStops.end());
    std::vector<std::string> save = args;
    save.insert(save.end(), {"--save", "Trip"});
    ASSERT_EQ(Tool(save, tmp.path() / "routeplan-save.out").exitCode, 0);
    std::vector<std::string> optimise = args;
    optimise.push_back("--optimise");
    const nav::test::ProgramRun ordered = Tool(optimise, tmp.path() / "routeplan-order.out");
    ASSERT_EQ(ordered.exitCode, 0) << ordered.out;
    const std::vector<Fields> legs = LegLines(ordered.out);
    ASSERT_EQ(legs.size(), kStops.size()) << ordered.out;
    const std::vector<std::string> orderLines = Lines(ordered.out, "order=");
    ASSERT_EQ(orderLines.size(), 1u) << ordered.out;
    std::vector<int> order;
    std::istringstream orderText(ParseState(orderLines[0])["order"]);
    for (std::string k; std::getline(orderText, k, ',');) order.push_back(std::stoi(k));
    ASSERT_EQ(order.size(), kStops.size());
    std::vector<std::string> own = {NAV_ROUTEPLAN_EXE, card.string(), kStart};
    own.insert(own.end(), kOwnPoints.begin(), kOwnPoints.end());
    own.insert(own.end(), {"--own", "--save", "Way"});
    const nav::test::ProgramRun ownPlanned = Tool(own, tmp.path() / "routeplan-own.out");
    ASSERT_EQ(ownPlanned.exitCode, 0) << ownPlanned.out;
    const std::vector<Fields> ownLegs = LegLines(ownPlanned.out);
    ASSERT_EQ(ownLegs.size(), kOwnPoints.size());
    const Fields ownTotal = ParseState(Lines(ownPlanned.out, "total ").at(0));

    const fs::path shots = tmp.path() / "shots";
    fs::create_directories(shots);
    auto shot = [&](StepScript& s, const std::string& name) {
        s.Then("shot " + (shots / ("plans-" + name + ".png")).string(), 300);
    };
    StepScript s(300);
    s.At(1500, "press text:162").Then("idle");
    // The plan list, the plan, its order (the icon button), saved, then
    // calculated: the progress page, then the itinerary.
    s.Then("open RoutePlansPage", 500).Then("page");
    s.Then("press \"Trip\"", 800).Then("page");
    s.Then("press ctl:8", 500).Then("page");
    s.Then("press text:48", 500).Then("press text:44", 500);
    shot(s, "progress");
    s.Then("idle", 300).Then("page", 500);
    shot(s, "itinerary");
    // The own route: calculated, then its summary.
    s.Then("open OwnRoutePage", 500).Then("press \"Way\"", 500).Then("idle", 300).Then("page", 500);
    shot(s, "own-summary");
    // Both deleted, each ticked and confirmed; the plan is the one driven.
    s.Then("open RouteDeletePage 0", 500).Then("press \"Trip\"", 500).Then("page");
    s.Then("press text:49", 500).Then("answer 1", 500).Then("page");
    s.Then("open RouteDeletePage 1", 500).Then("press \"Way\"", 500).Then("page");
    s.Then("press text:49", 500).Then("answer 1", 500).Then("page");
    s.Then("state", 500).Then("quit", 1000);
    const nav::test::ProgramRun run = RunWithLog(tmp.path(), device, log, size, s, "plans", kOem);
    Keep(tmp.path() / "plans.out");
    for (const auto& f : fs::directory_iterator(shots)) Keep(f.path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;

    // The list holds the tool's plan; its stops are named by their
    // addresses, as the map dump gives them.
    const std::vector<Fields> listed = RowsOfPageBefore(run.out, "RoutePlansPage", 0);
    ASSERT_EQ(listed.size(), 1u) << run.out;
    EXPECT_EQ(listed[0].at("text"), "Trip");
    const std::vector<Fields> stops = RowsOfPageBefore(run.out, "RoutePlanPage", 0);
    ASSERT_EQ(stops.size(), kStops.size()) << run.out;
    for (size_t k = 0; k < kStops.size(); ++k) {
        SCOPED_TRACE(kStops[k]);
        const auto [street, place] = AddressAt(card, kStops[k], tmp.path() / ("address-" + std::to_string(k) + ".out"));
        EXPECT_EQ(stops[k].at("text"), street);
        EXPECT_EQ(stops[k].at("sub"), place);
    }
    // Ordered as the tool orders them.
    const std::vector<Fields> reordered = RowsOfPageBefore(run.out, "RoutePlanPage", 1);
    ASSERT_EQ(reordered.size(), kStops.size());
    for (size_t k = 0; k < order.size(); ++k) {
        EXPECT_EQ(reordered[k].at("text"), stops[static_cast<size_t>(order[k])].at("text")) << k;
    }
    // Every edit and the save reported: ordering enables save and
    // disables calculate, saving does the opposite.
    const std::vector<std::string> editor = Lines(run.out, "plan editor ");
    ASSERT_GE(editor.size(), 3u) << run.out;
    EXPECT_EQ(Int(ParseState(editor[1]), "save"), 1) << editor[1];
    EXPECT_EQ(Int(ParseState(editor[1]), "calc"), 0) << editor[1];
    EXPECT_EQ(Int(ParseState(editor[2]), "save"), 0) << editor[2];
    EXPECT_EQ(Int(ParseState(editor[2]), "calc"), 1) << editor[2];

    // The legs as the tool calculates them, within 1%.
    const std::vector<std::string> planLegs = Lines(run.out, "plan leg=");
    ASSERT_EQ(planLegs.size(), legs.size()) << run.out;
    for (size_t k = 0; k < legs.size(); ++k) {
        const Fields got = ParseState(planLegs[k]);
        SCOPED_TRACE(planLegs[k]);
        EXPECT_EQ(Int(got, "leg"), static_cast<int>(k));
        EXPECT_EQ(Int(got, "status"), 0);
        EXPECT_NEAR(Num(got, "length_m"), Num(legs[k], "length_m"), 0.01 * Num(legs[k], "length_m") + 1);
        EXPECT_NEAR(Num(got, "time_s"), Num(legs[k], "time_s"), 0.01 * Num(legs[k], "time_s") + 1);
    }
    ASSERT_EQ(Lines(run.out, "plan accepted legs=3 ").size(), 1u) << run.out;

    // The itinerary: each stop's distance is what is left of the first
    // leg (the vehicle crawls along it) plus the tool's following legs,
    // as the row's truncated figure shows it.
    const std::vector<Fields> itinerary = RowsOfPageBefore(run.out, "ItineraryPage", 0);
    ASSERT_EQ(itinerary.size(), kStops.size()) << run.out;
    double expected = 0;
    for (size_t k = 0; k < itinerary.size(); ++k) {
        SCOPED_TRACE(k);
        expected += Num(legs[k], "length_m");
        double metres = 0, step = 0;
        ASSERT_TRUE(DistanceOf(itinerary[k].at("data"), &metres, &step)) << itinerary[k].at("data");
        // What the crawl along the first leg took off, at most.
        constexpr double kCrawl = 80;
        EXPECT_LE(metres, expected + 1) << itinerary[k].at("data");
        EXPECT_GE(metres, expected - step - kCrawl) << itinerary[k].at("data");
        EXPECT_FALSE(itinerary[k].at("time").empty());
        EXPECT_EQ(itinerary[k].at("text"), reordered[k].at("text"));
    }

    // The own route: its legs as the tool's, the summary's distance its
    // total, the last point named after its road.
    const std::vector<std::string> ownLines = Lines(run.out, "own leg=");
    ASSERT_EQ(ownLines.size(), ownLegs.size()) << run.out;
    for (size_t k = 0; k < ownLegs.size(); ++k) {
        EXPECT_NEAR(Num(ParseState(ownLines[k]), "length_m"), Num(ownLegs[k], "length_m"),
                    0.01 * Num(ownLegs[k], "length_m") + 1)
            << ownLines[k];
    }
    ASSERT_EQ(Lines(run.out, "own accepted legs=3 ").size(), 1u) << run.out;
    const std::vector<Fields> panels = Controls(run.out, "RouteSummaryPage", "RouteInfoPanel");
    ASSERT_EQ(panels.size(), 2u) << run.out;
    double metres = 0, step = 0;
    ASSERT_TRUE(DistanceOf(panels[1].at("distance") + panels[1].at("unit"), &metres, &step)) << run.out;
    EXPECT_LE(metres, Num(ownTotal, "length_m") + 1);
    EXPECT_GE(metres, Num(ownTotal, "length_m") - step);
    const std::string lastRoad = RoadNameAt(card, kOwnPoints.back(), tmp.path() / "road-at.out");
    ASSERT_FALSE(lastRoad.empty());
    ASSERT_NE(lastRoad, "-");
    EXPECT_EQ(panels[0].at("name").rfind(lastRoad, 0), 0u) << panels[0].at("name") << " / " << lastRoad;

    // Both deleted, with their ticks shown; nothing is left stored.
    EXPECT_EQ(Lines(run.out, "delete "), (std::vector<std::string>{"delete mode=0 removed=0", "delete mode=1 removed=0"}))
        << run.out;
    const std::vector<Fields> ticked = RowsOfPageBefore(run.out, "RouteDeletePage", 0);
    ASSERT_EQ(ticked.size(), 1u);
    EXPECT_EQ(ticked[0].at("mark"), "1");
    EXPECT_TRUE(RowsOfPageBefore(run.out, "RouteDeletePage", 1).empty());
    const nav::test::ProgramRun plans = Tool({NAV_SAVEDUMP_EXE, device.string(), "plans"}, tmp.path() / "dump-plans.out");
    EXPECT_EQ(plans.exitCode, 0);
    EXPECT_EQ(plans.out, "");
    const nav::test::ProgramRun owns =
        Tool({NAV_SAVEDUMP_EXE, device.string(), "ownroutes"}, tmp.path() / "dump-own.out");
    EXPECT_EQ(owns.exitCode, 0);
    EXPECT_EQ(owns.out, "");
}

// The pages at each size: the plan list, the editor with its last stop
// fixed as the destination and the stop popup over it, the leg-options
// box, the own-route list and the delete page. Every control stays on the
// screen.
TEST(RoutePlansRun, ThePagesFitEveryScreenSize) {
    nav::test::TempDir tmp;
    const std::vector<ScreenSize> sizes = {{800, 480}, {480, 272}, {320, 240}};
    std::vector<std::future<nav::test::ProgramRun>> runs;
    for (const ScreenSize& size : sizes) {
        fs::path log;
        const std::string name = "pages-" + size.Name();
        const fs::path device =
            SlowDriveDevice(tmp.path(), ExtractPath("andorra.osm.pbf"), "eu", name, kStart, kStops.back(), &log);
        std::vector<std::string> save = {NAV_ROUTEPLAN_EXE, (device / "Storage Card").string(), kStart};
        save.insert(save.end(), kStops.begin(), kStops.end());
        save.insert(save.end(), {"--save", "Trip"});
        EXPECT_EQ(Tool(save, tmp.path() / (name + "-routeplan.out")).exitCode, 0);
        std::vector<std::string> own = {NAV_ROUTEPLAN_EXE, (device / "Storage Card").string(), kStart};
        own.insert(own.end(), kOwnPoints.begin(), kOwnPoints.end());
        own.insert(own.end(), {"--own", "--save", "Way"});
        EXPECT_EQ(Tool(own, tmp.path() / (name + "-routeplan-own.out")).exitCode, 0);
        const fs::path shots = tmp.path() / ("shots-" + size.Name());
        fs::create_directories(shots);
        auto shot = [&](StepScript& s, const std::string& what) {
            s.Then("shot " + (shots / ("plans-" + what + "-" + size.Name() + ".png")).string(), 300);
        };
        StepScript s(300);
        s.At(1500, "press text:162").Then("idle");
        s.Then("open RoutePlansPage", 500).Then("page");
        shot(s, "list");
        // The second stop chosen, fixed as the destination (it moves to the
        // end), then the popup shown again on it.
        s.Then("press \"Trip\"", 800).Then("press row:1", 500).Then("press ctl:12", 500);
        s.Then("press ctl:16", 500).Then("press row:2", 500).Then("page");
        shot(s, "popup");
        s.Then("press ctl:15", 500).Then("page");
        shot(s, "leg-options");
        s.Then("open OwnRoutePage", 500).Then("page");
        shot(s, "own-list");
        s.Then("open RouteDeletePage 1", 500).Then("press \"Way\"", 500).Then("page");
        shot(s, "delete");
        s.Then("quit", 1000);
        runs.push_back(std::async(std::launch::async, [&tmp, device, log, size, s, name] {
            return RunWithLog(tmp.path(), device, log, size, s, name, kOem);
        }));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        const ScreenSize& size = sizes[k];
        SCOPED_TRACE(size.Name());
        const nav::test::ProgramRun run = runs[k].get();
        const std::string name = "pages-" + size.Name();
        Keep(tmp.path() / (name + ".out"));
        for (const auto& f : fs::directory_iterator(tmp.path() / ("shots-" + size.Name()))) Keep(f.path());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;
        // The toggled stop is now the last and fixed.
        const std::vector<std::string> editor = Lines(run.out, "plan editor ");
        ASSERT_GE(editor.size(), 2u) << run.out;
        EXPECT_EQ(Int(ParseState(editor.back()), "fixed"), 1) << editor.back();
        // Every control of every page lies on the screen.
        for (const std::string& l : Lines(run.out, "ctl ")) {
            const Fields f = ParseState(l);
            EXPECT_GE(Int(f, "x"), 0) << l;
            EXPECT_GE(Int(f, "y"), 0) << l;
            EXPECT_LE(Int(f, "x") + Int(f, "w"), size.w) << l;
            EXPECT_LE(Int(f, "y") + Int(f, "h"), size.h) << l;
        }
        // The options box and the pages were on top when their pictures
        // were taken.
        for (const char* cls : {"RoutePlansPage", "RoutePlanPage", "OwnRoutePage", "RouteDeletePage"}) {
            bool seen = false;
            for (const std::string& l : Lines(run.out, "page t=")) seen = seen || ParseState(l)["class"] == cls;
            EXPECT_TRUE(seen) << cls;
        }
        EXPECT_FALSE(Controls(run.out, "RoutePlanPage", "RoutePlanCtrl").empty()) << run.out;
    }
}

}  // namespace route_plans_run
}  // namespace

#endif
