// Home, office and a position memo in headless runs of the program on a
// card of Andorra, the vehicle crawling out of Sant Julià de Lòria:
// - stored: home (Avinguda Meritxell 11, Andorra la Vella) and office
//   (Avinguda Carlemany 93, Escaldes-Engordany) through the address entry
//   form that the `open` step opens over the map, each reported with
//   "fav_selected"; a memo named PLACA picked at Plaça Major 4 on the map
//   screen's browse map;
// - kept: after a restart the save-file dump shows all three where they
//   were stored, and writing the blocks again changes no byte;
// - routed to: home from the menu, the memo from the favourites, a recent
//   destination, and a point typed on the coordinate page;
// - pictured at every screen size: the lists, the home page, the
//   coordinate page and the maps with the icons and the memo's name.
//
// NAV_FAVOURITES_SHOTS_DIR, when set, receives the pictures and what the
// runs printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {
namespace favourites_run {

using namespace tavrin_test;

constexpr const char* kOem = "TAVRIN-NAV-M3";  // no truck screens, no resumption offer
const char* const kSantJulia = "42.4640,1.4905";
const char* const kSantJuliaNorth = "42.4720,1.4930";

struct Place {
    double lat, lon;
};
constexpr Place kMeritxell11{42.508043, 1.524371};
constexpr Place kCarlemany93{42.508416, 1.537057};
constexpr Place kPlacaMajor4{42.463069, 1.491152};

std::string LatLon(const Place& p) {
    char text[48];
    std::snprintf(text, sizeof text, "%.6f,%.6f", p.lat, p.lon);
    return text;
}

class FavouritesRun : public ::testing::Test {
protected:
    // A device with the card and a slow drive's receiver log: the vehicle
    // stays near its start for the whole script.
    fs::path Device(const std::string& name, fs::path* log) {
        return SlowDriveDevice(tmp_.path(), ExtractPath("andorra.osm.pbf"), "eu", name, kSantJulia, kSantJuliaNorth,
                               log);
    }

    nav::test::ProgramRun Run(const fs::path& device, const fs::path& log, const ScreenSize& size,
                              const StepScript& script, const std::string& name) {
        nav::test::ProgramRun run = RunWithLog(tmp_.path(), device, log, size, script, name, kOem);
        Keep(tmp_.path() / (name + ".out"));
        return run;
    }

    static void Keep(const fs::path& file) { KeepFile(file, "NAV_FAVOURITES_SHOTS_DIR"); }
    static void KeepAll(const fs::path& dir) {
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(dir, ec)) Keep(f.path());
    }

    // Also the open steps that found no page.
    static std::vector<std::string> Unanswered(const std::string& out) {
        std::vector<std::string> missed = tavrin_test::Unanswered(out);
        for (const std::string& l : Lines(out, "open none")) missed.push_back(l);
        return missed;
    }

    static void Shot(StepScript& s, const fs::path& shots, const std::string& name, int gapMs = 500) {
        s.Then("shot " + (shots / ("favourites-" + name + ".png")).string(), gapMs);
    }

    // The address entry form opened over the map for a storage kind, the
    // address typed through it and stored with the store button.
    static void StoreAddress(StepScript& s, int kind, const std::string& cityKeys, const std::string& city,
                             const std::string& streetKeys, const std::string& street, const std::string& number,
                             const fs::path& shots, const std::string& tag) {
        s.Then("open AddressEntryScreen " + std::to_string(kind), 1000);
        s.Then("press text:31", 500).Then("type " + cityKeys, 300).Then("idle").Then("press \"" + city + "\"");
        s.Then("press text:33", 500).Then("type " + streetKeys, 300).Then("idle").Then("press \"" + street + "\"");
        s.Then("press text:35", 500).Then("type " + number, 300).Then("press ok", 300);
        Shot(s, shots, tag + "-form");
        s.Then("press text:48", 500).Then("state", 1000);
    }

    // The menu over the map.
    static void OpenMenu(StepScript& s, const ScreenSize& size) { s.Then("tap " + size.Centre(), 1000); }
    // The close button of a page or of the browse map: the screen's
    // bottom-right corner.
    static std::string CloseTap(const ScreenSize& size) {
        return "tap " + std::to_string(size.w - 8) + " " + std::to_string(size.h - 8);
    }
    // The browse map's zoom-out button: at its left edge, half-way down the
    // map above its bottom bar.
    static std::string ZoomOutTap(const ScreenSize& size) {
        const int bar = size.w == 800 ? 70 : 40;
        return "tap 24 " + std::to_string((size.h - bar) / 2);
    }

    // The route of the page on show calculated, confirmed and guided (the
    // confirmation's text 76 pops every page): two state lines.
    static void GoAndGuide(StepScript& s, const std::string& go) {
        s.Then("press " + go, 500).Then("idle").Then("state", 500);
        s.Then("press text:76", 500).Then("state", 1500);
    }

    // The favourites' save-file dump as fields by line kind (home, office,
    // memo in order).
    static std::vector<Fields> DumpFavourites(const fs::path& device, const fs::path& out) {
        std::vector<Fields> lines;
#ifdef NAV_SAVEDUMP_EXE
        const nav::test::ProgramRun dump =
            nav::test::RunProgram({NAV_SAVEDUMP_EXE, device.string(), "favourites"}, out);
        Keep(out);
        EXPECT_EQ(dump.exitCode, 0) << dump.out;
        for (const std::string& l : Lines(dump.out)) {
            Fields f = ParseState(l);
            const std::string kind = l.substr(0, l.find(' '));
            if (kind != "home" && kind != "office" && kind != "memo") continue;
            f["line"] = kind;
            lines.push_back(f);
        }
#else
        (void)device;
        (void)out;
#endif
        return lines;
    }

    nav::test::TempDir tmp_;
};

double MetresTo(const Fields& f, const Place& p) {
    if (!f.count("lat") || !f.count("lon")) return 1e9;
    return MetresBetween(Num(f, "lat"), Num(f, "lon"), p.lat, p.lon);
}

// The dump's line of that kind (and name); null when there is none.
[[maybe_unused]] const Fields* Find(const std::vector<Fields>& lines, const std::string& kind,
                                    const std::string& name = "") {
    for (const Fields& f : lines) {
        if (f.at("line") == kind && (name.empty() || (f.count("name") && f.at("name") == name))) return &f;
    }
    return nullptr;
}

// The whole story at 800x480, then the pictures of the smaller screens on
// copies of the device it left.
TEST_F(FavouritesRun, HomeOfficeAndAMemoAreStoredKeptAndRoutedTo) {
    const ScreenSize size{800, 480};
    fs::path log;
    const fs::path device = Device("andorra-" + size.Name(), &log);
    const fs::path shots = tmp_.path() / ("shots-" + size.Name());
    fs::create_directories(shots);

    // ---- Stored.
    StepScript store(300);
    store.At(1500, "press text:162");
    StoreAddress(store, 1, "ANDO", "Andorra la Vella", "MERITX", "Avinguda Meritxell", "11", shots, "1-home");
    StoreAddress(store, 2, "ESCAL", "Escaldes-Engordany", "CARLEM", "Avinguda Carlemany", "93", shots, "2-office");
    // The map screen's browse map (its bar's second button), the point's
    // action, the memo's name typed on the keyboard.
    // The bar goes when its timer runs out (3 s of real time): the press
    // shows it again when a loaded machine came too late for it.
    store.Then("idle", 1000).Then("press bar:1", 300);
    store.Then("idle", 300);
    store.Then("press map:" + LatLon(kPlacaMajor4), 1000).Then("press text:63", 500).Then("press item:0", 500);
    Shot(store, shots, "3-memo-page");
    store.Then("press text:47", 500).Then("type PLACA", 300).Then("press ok", 300).Then("state", 1000);
    // The memo chosen for a receiver: the favourites in select mode, its
    // position page's select button; and a page that is not built.
    store.Then("open FavouritesPage 3", 1000).Then("press \"PLACA\"", 500).Then("press text:52", 500);
    store.Then("state", 1000).Then("open NoSuchPage 1", 500).Then("state", 500);
    store.Then("quit", 1000);
    const nav::test::ProgramRun stored = Run(device, log, size, store, "store");
    KeepAll(shots);
    ASSERT_EQ(stored.exitCode, 0) << stored.out;
    EXPECT_TRUE(Unanswered(stored.out).empty()) << stored.out;
    EXPECT_EQ(Lines(stored.out, "missing page="), std::vector<std::string>{"missing page=NoSuchPage from=script"})
        << stored.out;
    const std::vector<std::string> opened = Lines(stored.out, "open ");
    ASSERT_EQ(opened.size(), 3u) << stored.out;
    EXPECT_EQ(opened[0].rfind("open page=AddressEntryScreen t=", 0), 0u) << opened[0];
    EXPECT_EQ(opened[1].rfind("open page=AddressEntryScreen t=", 0), 0u) << opened[1];
    EXPECT_EQ(opened[2].rfind("open page=FavouritesPage t=", 0), 0u) << opened[2];
    // Each store reported by the form it came from, with its kind; the
    // memo's page has no receiver here.
    EXPECT_EQ(Lines(stored.out, "fav_selected "),
              (std::vector<std::string>{"fav_selected from=AddressEntryScreen kind=1",
                                        "fav_selected from=AddressEntryScreen kind=2"}))
        << stored.out;
    // The memo as a position record, its name a title of its own.
    const std::vector<std::string> chosen = Lines(stored.out, "pos_selected ");
    ASSERT_EQ(chosen.size(), 1u) << stored.out;
    const Fields record = ParseState(chosen[0]);
    EXPECT_EQ(chosen[0].rfind("pos_selected from=PositionDetailPage form=record ", 0), 0u) << chosen[0];
    EXPECT_LT(MetresTo(record, kPlacaMajor4), 60.0) << chosen[0];
    EXPECT_EQ(record.at("name"), "PLACA") << chosen[0];
    EXPECT_EQ(record.at("flag"), "1") << chosen[0];
    EXPECT_NE(record.at("link"), "-") << chosen[0];
    // The chain popped back to the map after each store, after the memo,
    // after the choice and after the page that could not be made.
    const std::vector<std::string> storeStates = Lines(stored.out, "state ");
    ASSERT_EQ(storeStates.size(), 5u) << stored.out;
    for (const std::string& l : storeStates) {
        const Fields f = ParseState(l);
        EXPECT_EQ(f.at("pages"), "0") << l;
        EXPECT_EQ(f.at("shown"), "1") << l;
    }

#ifdef NAV_SAVEDUMP_EXE
    const std::vector<Fields> before = DumpFavourites(device, tmp_.path() / "dump-before.out");
    const Fields* home = Find(before, "home");
    const Fields* office = Find(before, "office");
    const Fields* memo = Find(before, "memo", "PLACA");
    ASSERT_TRUE(home != nullptr && office != nullptr && memo != nullptr) << ReadText(tmp_.path() / "dump-before.out");
    EXPECT_EQ(home->at("valid"), "1");
    EXPECT_LT(MetresTo(*home, kMeritxell11), 60.0);
    EXPECT_NE(home->at("name").find("Meritxell"), std::string::npos);
    EXPECT_EQ(home->at("house"), "11");
    EXPECT_EQ(office->at("valid"), "1");
    EXPECT_LT(MetresTo(*office, kCarlemany93), 60.0);
    EXPECT_EQ(office->at("house"), "93");
    EXPECT_LT(MetresTo(*memo, kPlacaMajor4), 60.0);
#endif

    // ---- Restarted and routed to.
    StepScript go(300);
    go.At(1500, "press text:162");
    // The menu's map around the vehicle: the memo's icon and name.
    OpenMenu(go, size);
    go.Then("press text:30", 500);
    Shot(go, shots, "4-map-memo", 1500);
    go.Then(CloseTap(size), 500);
    // Home from the menu: its page, Go, confirmed and guided.
    go.Then("press text:6", 500);
    Shot(go, shots, "5-home-page");
    GoAndGuide(go, "text:76");
    // The memo from the favourites.
    OpenMenu(go, size);
    go.Then("press text:9", 500);
    Shot(go, shots, "6-favourites");
    go.Then("press \"PLACA\"", 500);
    GoAndGuide(go, "text:44");
    // The first recent destination.
    OpenMenu(go, size);
    go.Then("press text:10", 500);
    Shot(go, shots, "7-recent");
    go.Then("press row:1", 500);
    GoAndGuide(go, "text:44");
    // A typed point: longitude in row 0, which hands over to the latitude
    // row at its degree sign; the map there, its point's page.
    OpenMenu(go, size);
    go.Then("press text:250", 500).Then("type 1.537057°", 300).Then("type 42.508416°", 300);
    Shot(go, shots, "8-coordinates");
    go.Then("press text:60", 500);
    Shot(go, shots, "9-coordinate-map", 1500);
    // One step out: home and office both in view.
    go.Then(ZoomOutTap(size), 500);
    Shot(go, shots, "10-map-home-office", 1500);
    go.Then("press map:" + LatLon(kCarlemany93), 1000).Then("press text:63", 500).Then("press item:0", 500);
    GoAndGuide(go, "text:44");
    go.Then("quit", 1000);
    const nav::test::ProgramRun routed = Run(device, log, size, go, "route");
    KeepAll(shots);
    ASSERT_EQ(routed.exitCode, 0) << routed.out;
    EXPECT_TRUE(Unanswered(routed.out).empty()) << routed.out;

    // Four routes, each confirmed and guided to its place.
    struct Want {
        std::string page;
        Place to;
    };
    const std::vector<Want> want = {{"HomeOfficePage", kMeritxell11},
                                    {"PositionPage", kPlacaMajor4},
                                    {"PositionPage", kPlacaMajor4},
                                    {"PositionPage", kCarlemany93}};
    const std::vector<std::string> routes = Lines(routed.out, "route ");
    const std::vector<std::string> states = Lines(routed.out, "state ");
    EXPECT_EQ(routes.size(), want.size()) << routed.out;
    EXPECT_EQ(states.size(), 2 * want.size()) << routed.out;
    for (size_t i = 0; i < want.size() && i < routes.size() && 2 * i + 1 < states.size(); ++i) {
        SCOPED_TRACE(routes[i]);
        EXPECT_EQ(routes[i].rfind("route page=" + want[i].page + " status=0 ", 0), 0u);
        const Fields route = ParseState(routes[i]);
        EXPECT_LT(MetresFrom(route.count("to") ? route.at("to") : "", want[i].to.lat, want[i].to.lon), 60.0);
        EXPECT_EQ(ParseState(states[2 * i]).at("top"), "DestConfirmPage") << states[2 * i];
        const Fields guided = ParseState(states[2 * i + 1]);
        EXPECT_EQ(guided.at("guiding"), "1") << states[2 * i + 1];
        EXPECT_LT(MetresFrom(guided.at("dest"), want[i].to.lat, want[i].to.lon), 60.0) << states[2 * i + 1];
    }
    // The coordinates typed are read back as typed.
    const std::vector<std::string> coords = Lines(routed.out, "coords ok ");
    EXPECT_EQ(coords.size(), 1u) << routed.out;
    if (!coords.empty()) {
        EXPECT_LT(MetresTo(ParseState(coords[0]), kCarlemany93), 1.5) << coords[0];
    }

#ifdef NAV_SAVEDUMP_EXE
    // Kept across the restart where they were stored; every block written
    // again comes out the same.
    const std::vector<Fields> after = DumpFavourites(device, tmp_.path() / "dump-after.out");
    for (const auto& [kind, name] : std::vector<std::pair<std::string, std::string>>{
             {"home", ""}, {"office", ""}, {"memo", "PLACA"}}) {
        SCOPED_TRACE(kind);
        const Fields* was = Find(before, kind, name);
        const Fields* now = Find(after, kind, name);
        ASSERT_TRUE(was != nullptr && now != nullptr) << ReadText(tmp_.path() / "dump-after.out");
        EXPECT_LT(MetresBetween(Num(*was, "lat"), Num(*was, "lon"), Num(*now, "lat"), Num(*now, "lon")), 1.0);
        EXPECT_EQ(was->at("name"), now->at("name"));
    }
    const nav::test::ProgramRun resave =
        nav::test::RunProgram({NAV_SAVEDUMP_EXE, device.string(), "resave"}, tmp_.path() / "resave.out");
    Keep(tmp_.path() / "resave.out");
    EXPECT_EQ(resave.exitCode, 0) << resave.out;
    // The recent destinations, the last route, home and office, the memos.
    EXPECT_GE(SameValidBlocks(resave.out), 4) << resave.out;
#endif

    // ---- The smaller screens: the same stores, only their pictures.
    struct Small {
        ScreenSize size;
        fs::path device, log, shots;
    };
    std::vector<Small> smalls;
    for (const ScreenSize& s : {ScreenSize{480, 272}, ScreenSize{320, 240}}) {
        Small sm{s, tmp_.path() / ("andorra-" + s.Name()), log, tmp_.path() / ("shots-" + s.Name())};
        fs::copy(device, sm.device, fs::copy_options::recursive);
        fs::create_directories(sm.shots);
        smalls.push_back(sm);
    }
    std::vector<std::future<nav::test::ProgramRun>> runs;
    for (const Small& sm : smalls) {
        const std::string close = CloseTap(sm.size);
        StepScript s(300);
        s.At(1500, "press text:162");
        OpenMenu(s, sm.size);
        s.Then("press text:30", 500);
        Shot(s, sm.shots, sm.size.Name() + "-1-map-memo", 1500);
        s.Then(close, 500).Then("press text:9", 500);
        Shot(s, sm.shots, sm.size.Name() + "-2-favourites");
        s.Then(close, 500).Then("press text:10", 500);
        Shot(s, sm.shots, sm.size.Name() + "-3-recent");
        s.Then(close, 500).Then("press text:6", 500);
        Shot(s, sm.shots, sm.size.Name() + "-4-home-page");
        s.Then(close, 500).Then("press text:250", 500).Then("type 1.537057°", 300).Then("type 42.508416°", 300);
        Shot(s, sm.shots, sm.size.Name() + "-5-coordinates");
        s.Then("press text:60", 500);
        s.Then(ZoomOutTap(sm.size), 1500);
        Shot(s, sm.shots, sm.size.Name() + "-6-map-home-office", 1500);
        s.Then("state", 300).Then("quit", 1000);
        runs.push_back(std::async(std::launch::async, [this, sm, s] {
            return Run(sm.device, sm.log, sm.size, s, "shots-" + sm.size.Name());
        }));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(smalls[k].size.Name());
        const nav::test::ProgramRun run = runs[k].get();
        KeepAll(smalls[k].shots);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;
        EXPECT_TRUE(Lines(run.out, "missing page=").empty()) << run.out;
        const std::vector<std::string> states = Lines(run.out, "state ");
        ASSERT_EQ(states.size(), 1u) << run.out;
        // The typed point's map is on show.
        EXPECT_EQ(ParseState(states[0]).at("top"), "CtrlHostPage") << states[0];
    }
}

}  // namespace favourites_run
}  // namespace
