// The address search and the position page in headless runs of the
// program, each script naming controls by meaning so that it runs at every
// screen size:
// - Andorra, the vehicle crawling out of Sant Julià de Lòria: Avinguda
//   Meritxell 11 through the city and again through the whole-region
//   button, then Plaça Major 4 picked on the menu's map and routed from its
//   position page; each calculated, confirmed, remembered and guided;
// - Liechtenstein: five addresses of five municipalities, as their houses
//   are tagged, each typed through the form to its house number;
// - the demonstration town: the postcode form to a house number.
// Every answer is read from what the program printed, in order; the
// calculations end before the script goes on (the idle step).
//
// NAV_ADDRESS_SHOTS_DIR, when set, receives the pictures of the form after
// each step, the street list, the house-number page and the position page,
// with what the Andorra runs printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {
namespace address_search_run {

using namespace tavrin_test;

constexpr const char* kOem = "TAVRIN-NAV-M3";  // no truck screens, no resumption offer

constexpr ScreenSize kSizes[] = {{800, 480}, {480, 272}, {320, 240}};

// One address typed through the form: the city (or the whole region), the
// street and the house number, and where its house is tagged.
struct Address {
    std::string cityKeys, city;  // empty: the whole-region button
    std::string streetKeys, street;  // no keys: the street comes with the postcode
    std::string number;
    double lat, lon;
};

class AddressSearchRun : public ::testing::Test {
protected:
    fs::path Device(const std::string& extract, const std::string& region, const std::string& name,
                    const std::string& from, const std::string& to, fs::path* log) {
        return SlowDriveDevice(tmp_.path(), extract, region, name, from, to, log);
    }

    nav::test::ProgramRun Run(const fs::path& device, const fs::path& log, const ScreenSize& size,
                              const StepScript& script, const std::string& name) {
        return RunWithLog(tmp_.path(), device, log, size, script, name, kOem);
    }

    static void Keep(const fs::path& dir) {
        const char* keep = std::getenv("NAV_ADDRESS_SHOTS_DIR");
        if (keep == nullptr) return;
        std::error_code ec;
        fs::create_directories(keep, ec);
        for (const auto& f : fs::directory_iterator(dir, ec))
            fs::copy_file(f.path(), fs::path(keep) / f.path().filename(), fs::copy_options::overwrite_existing, ec);
    }

    // The menu over the map.
    static void OpenMenu(StepScript& s, const ScreenSize& size) { s.Then("tap " + size.Centre(), 500); }

    // The form from the menu's entry to a house number, navigated, the
    // route confirmed and guided (the confirmation's text 76 pops every
    // page). With a shot folder, pictures of every step named by `tag`.
    static void TypeAddress(StepScript& s, const ScreenSize& size, int entryText, const Address& a, const fs::path& shots,
                            const std::string& tag, bool routeOptionsFirst = false) {
        auto shot = [&](const std::string& what) {
            if (!shots.empty()) s.Then("shot " + (shots / ("address-" + tag + "-" + what + ".png")).string());
        };
        OpenMenu(s, size);
        s.Then("press text:" + std::to_string(entryText), 500);
        shot("1-form");
        if (a.city.empty()) {
            s.Then("press text:39", 300);
        } else {
            s.Then("press text:" + std::string(entryText == 122 ? "32" : "31"), 300);
            s.Then("type " + a.cityKeys, 300).Then("idle").Then("page");
            shot("2-city-list");
            // A postcode is entered whole; a city is chosen from its list.
            s.Then(entryText == 122 ? "press ok" : "press \"" + a.city + "\"");
        }
        shot("3-form-city");
        // A postcode with a position of its own skips the street.
        if (!a.streetKeys.empty()) {
            s.Then("press text:33", 300).Then("type " + a.streetKeys, 300).Then("idle").Then("page");
            shot("4-street-list");
            s.Then("press \"" + a.street + "\"");
            shot("5-form-street");
        }
        s.Then("press text:35", 300).Then("type " + a.number, 300);
        shot("6-number");
        s.Then("page", 300);
        s.Then("press ok", 300);
        shot("7-form-number");
        // The route options: motorways avoided, confirmed, the form back.
        if (routeOptionsFirst) {
            s.Then("press text:46", 500).Then("press text:83", 300).Then("press text:87", 500).Then("page", 300);
        }
        s.Then("press text:44", 300).Then("idle").Then("state", 300);
        s.Then("press text:76", 300).Then("state", 1500);
    }

    // The menu's Map entry, the point picked and shown on the position
    // page, Go, confirmed and guided.
    static void PickPosition(StepScript& s, const ScreenSize& size, const std::string& latLon, const fs::path& shots,
                             const std::string& tag) {
        OpenMenu(s, size);
        // The tap lists what lies near the point; its closing entry leaves
        // the point picked.
        s.Then("press text:30", 500).Then("press map:" + latLon, 1500).Then("press text:69", 300);
        s.Then("press text:63", 300);
        s.Then("press item:0", 300);
        if (!shots.empty()) s.Then("shot " + (shots / ("address-" + tag + "-8-position.png")).string(), 1500);
        s.Then("press text:44", 300).Then("idle").Then("state", 300);
        s.Then("press text:76", 300).Then("state", 1500);
    }

    // For each destination in order: its route line from its page, within
    // 60 m of the house, confirmed and remembered, then guided there (the
    // two state lines of each flow).
    struct Routed {
        std::string page;
        Address to;
    };
    static void ExpectRoutedTo(const std::string& out, const std::vector<Routed>& want) {
        const std::vector<std::string> routes = Lines(out, "route ");
        const std::vector<std::string> confirms = Lines(out, "confirm ");
        const std::vector<std::string> states = Lines(out, "state ");
        ASSERT_EQ(routes.size(), want.size()) << out;
        ASSERT_EQ(confirms.size(), want.size()) << out;
        ASSERT_EQ(states.size(), 2 * want.size()) << out;
        size_t at = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            const Address& a = want[i].to;
            SCOPED_TRACE(a.street + " " + a.number);
            const Fields route = ParseState(routes[i]);
            EXPECT_EQ(routes[i].rfind("route page=" + want[i].page + " status=0 ", 0), 0u) << routes[i];
            EXPECT_LT(MetresFrom(route.count("to") ? route.at("to") : "", a.lat, a.lon), 60.0) << routes[i];
            const Fields confirm = ParseState(confirms[i]);
            EXPECT_EQ(confirm.count("remember") ? confirm.at("remember") : "", "1") << confirms[i];
            // Each confirmation follows its own route line.
            const size_t r = out.find(routes[i], at);
            const size_t c = r == std::string::npos ? r : out.find(confirms[i], r);
            ASSERT_NE(c, std::string::npos) << out;
            at = c + 1;
            EXPECT_EQ(ParseState(states[2 * i]).at("top"), "DestConfirmPage") << states[2 * i];
            const Fields guided = ParseState(states[2 * i + 1]);
            EXPECT_EQ(guided.at("guiding"), "1") << states[2 * i + 1];
            EXPECT_LT(MetresFrom(guided.at("dest"), a.lat, a.lon), 60.0) << states[2 * i + 1];
        }
    }
    static std::vector<Routed> FromForm(const std::vector<Address>& to) {
        std::vector<Routed> r;
        for (const Address& a : to) r.push_back({"PlaceSearchPage", a});
        return r;
    }

    nav::test::TempDir tmp_;
};

// Avinguda Meritxell 11, Andorra la Vella.
const Address kMeritxellByCity{"ANDO", "Andorra la Vella", "MERITX", "Avinguda Meritxell", "11", 42.508043, 1.524371};
const Address kMeritxellInRegion{"", "", "MERITX", "Avinguda Meritxell", "11", 42.508043, 1.524371};
constexpr double kPlacaLat = 42.463069, kPlacaLon = 1.491152;  // Plaça Major 4, Sant Julià de Lòria
const char* const kSantJulia = "42.4640,1.4905";
const char* const kSantJuliaNorth = "42.4720,1.4930";

// The three flows at each screen size, the three runs at once: the form
// line after each step, the routes to Meritxell, the position line of
// Plaça Major, and Go from there.
TEST_F(AddressSearchRun, AndorraAddressesAndAMapPointAreRoutedAtEverySize) {
    std::vector<std::future<nav::test::ProgramRun>> runs;
    std::vector<fs::path> shotDirs;
    for (const ScreenSize& size : kSizes) {
        fs::path log;
        const fs::path device =
            Device(ExtractPath("andorra.osm.pbf"), "eu", "andorra-" + size.Name(), kSantJulia, kSantJuliaNorth, &log);
        const fs::path shots = tmp_.path() / ("shots-" + size.Name());
        fs::create_directories(shots);
        shotDirs.push_back(shots);
        StepScript s(300);
        s.At(1500, "press text:162");
        TypeAddress(s, size, 4, kMeritxellByCity, shots, size.Name() + "-city");
        TypeAddress(s, size, 4, kMeritxellInRegion, shots, size.Name() + "-region");
        PickPosition(s, size, "42.463069,1.491152", shots, size.Name());
        s.Then("quit", 1000);
        runs.push_back(std::async(std::launch::async, [this, device, log, size, s] {
            return Run(device, log, size, s, "andorra-" + size.Name());
        }));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(kSizes[k].Name());
        const nav::test::ProgramRun run = runs[k].get();
        std::ofstream(shotDirs[k] / ("andorra-" + kSizes[k].Name() + ".out")) << run.out;
        Keep(shotDirs[k]);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;
        EXPECT_TRUE(Lines(run.out, "missing page=").empty()) << run.out;

        // Two routes from the form, one from the position page.
        const Address plaza{"", "", "", "Plaça Major", "4", kPlacaLat, kPlacaLon};
        ExpectRoutedTo(run.out, {{"PlaceSearchPage", kMeritxellByCity},
                                 {"PlaceSearchPage", kMeritxellInRegion},
                                 {"PositionPage", plaza}});

        // The form lines: the first fill, the city (or the whole region),
        // the street, the number, twice over.
        const std::vector<std::string> forms = Lines(run.out, "form ");
        std::vector<std::string> steps;
        for (const std::string& l : forms) steps.push_back(ParseState(l).at("step"));
        const std::vector<std::string> want = {"first", "city", "street", "number",
                                               "first", "whole", "street", "number"};
        ASSERT_EQ(steps, want) << run.out;
        const Fields byCity = ParseState(forms[3]);
        EXPECT_EQ(byCity.at("mode"), "0");
        EXPECT_EQ(byCity.at("city"), "Andorra la Vella") << forms[3];
        EXPECT_EQ(byCity.at("street"), "Avinguda Meritxell") << forms[3];
        EXPECT_EQ(byCity.at("number"), "11") << forms[3];
        EXPECT_EQ(byCity.at("known"), "1") << forms[3];
        const Fields whole = ParseState(forms[5]);
        EXPECT_EQ(whole.at("street"), "") << forms[5];
        EXPECT_EQ(whole.at("known"), "0") << forms[5];
        EXPECT_EQ(ParseState(forms[7]).at("number"), "11") << forms[7];

        // The position page of Plaça Major shows its address and
        // coordinates before its Go calculates.
        const std::vector<std::string> positions = Lines(run.out, "position ");
        ASSERT_FALSE(positions.empty()) << run.out;
        const Fields pos = ParseState(positions.back());
        EXPECT_NE(pos.at("address").find("Plaça Major"), std::string::npos) << positions.back();
        EXPECT_NE(pos.at("coords").find("42°27'"), std::string::npos) << positions.back();
        EXPECT_NE(pos.at("coords").find("1°29'"), std::string::npos) << positions.back();
        EXPECT_NE(pos.at("link"), "-") << positions.back();
        EXPECT_LT(run.out.find(positions.back()), run.out.find("route page=PositionPage"));
    }
}

// Five houses of five municipalities, as their addr:* tags place them.
TEST_F(AddressSearchRun, LiechtensteinHousesAreReachedByTheirAddresses) {
    const std::vector<Address> houses = {
        {"VADU", "Vaduz", "GEWER", "Gewerbeweg", "4", 47.1262082, 9.522267},
        {"SCHAA", "Schaan", "PARD", "Im Pardiel", "69", 47.1641322, 9.5055902},
        {"TRIESEN", "Triesen", "LANDS", "Landstrasse", "340", 47.1025216, 9.5246274},
        {"MAUR", "Mauren", "GARL", "Garlanga", "14", 47.2115764, 9.5366285},
        {"BALZ", "Balzers", "NEUG", "Neugrüt", "11", 47.078259, 9.5119895},
    };
    const ScreenSize size{800, 480};
    // Two runs at once, the vehicle in Vaduz: the first three houses and
    // the last two.
    const std::vector<std::vector<Address>> groups = {{houses.begin(), houses.begin() + 3},
                                                      {houses.begin() + 3, houses.end()}};
    std::vector<std::future<nav::test::ProgramRun>> runs;
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::string name = "liechtenstein-" + std::to_string(g);
        fs::path log;
        const fs::path device =
            Device(ExtractPath("liechtenstein.osm.pbf"), "eu", name, "47.1410,9.5215", "47.1480,9.5160", &log);
        StepScript s(300);
        s.At(1500, "press text:162");
        for (const Address& a : groups[g]) TypeAddress(s, size, 4, a, {}, "");
        s.Then("quit", 1000);
        runs.push_back(std::async(std::launch::async,
                                  [this, device, log, size, s, name] { return Run(device, log, size, s, name); }));
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        const nav::test::ProgramRun run = runs[g].get();
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;
        ExpectRoutedTo(run.out, FromForm(groups[g]));
        // Each form's number step shows the typed house.
        std::vector<std::string> numbers;
        for (const std::string& l : Lines(run.out, "form ")) {
            const Fields f = ParseState(l);
            if (f.at("step") == "number") numbers.push_back(f.at("city") + "|" + f.at("street") + "|" + f.at("number"));
        }
        std::vector<std::string> want;
        for (const Address& a : groups[g]) want.push_back(a.city + "|" + a.street + "|" + a.number);
        EXPECT_EQ(numbers, want) << run.out;
    }
}

// The postcode entry of the menu on the demonstration town: 79123, whose
// own position lies on Lerchenweg, then house number 3 there; the route
// options changed on the way give the form back.
TEST_F(AddressSearchRun, TheDemoTownsPostcodeFormReachesAHouse) {
    const ScreenSize size{800, 480};
    fs::path log;
    const fs::path device = Device(NAV_DEMO_OSM, "de", "demo", "48.0052,7.9870", "48.0080,7.9930", &log);
    const Address lerchenweg{"79123", "79123", "", "Lerchenweg", "3", 48.0226, 8.0064};
    StepScript s(300);
    s.At(1500, "press text:162");
    TypeAddress(s, size, 122, lerchenweg, {}, "", true);
    s.Then("quit", 1000);
    const nav::test::ProgramRun run = Run(device, log, size, s, "demo");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;
    ExpectRoutedTo(run.out, FromForm({lerchenweg}));
    EXPECT_TRUE(Lines(run.out, "missing page=").empty()) << run.out;
    const std::vector<std::string> options = Lines(run.out, "options result=");
    ASSERT_EQ(options.size(), 1u) << run.out;
    const Fields chosen = ParseState(options[0]);
    EXPECT_EQ(chosen.at("result"), "0") << options[0];
    EXPECT_EQ(chosen.at("c"), "1") << options[0];
    const std::vector<std::string> pages = Lines(run.out, "page ");
    ASSERT_FALSE(pages.empty()) << run.out;
    EXPECT_LT(run.out.find(options[0]), run.out.find(pages.back()));
    EXPECT_EQ(ParseState(pages.back()).at("class"), "PlaceSearchPage") << pages.back();
    const std::vector<std::string> forms = Lines(run.out, "form ");
    ASSERT_FALSE(forms.empty()) << run.out;
    const Fields last = ParseState(forms.back());
    EXPECT_EQ(last.at("mode"), "1") << forms.back();
    EXPECT_EQ(last.at("step"), "number") << forms.back();
    EXPECT_EQ(last.at("street"), "Lerchenweg") << forms.back();
    EXPECT_EQ(last.at("number"), "3") << forms.back();
}

}  // namespace address_search_run
}  // namespace
