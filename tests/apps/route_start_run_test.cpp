// The route start from the main menu in headless runs of the program on a
// card of Andorra. The device's save files hold a last route written byte
// by byte from the block layout (Escaldes-Engordany to Avinguda Meritxell
// 11, Andorra la Vella). The script resumes it from the menu (progress page,
// guidance), shows it again on the confirmation page (nothing remembered),
// picks Avinguda Carlemany 93 on the browse map as the new destination
// (calculated, confirmed and remembered) and starts guidance there. After
// the run the save-file dump lists Carlemany first with the last route
// active, and every block saves back byte for byte.
//
// After each calculation the script waits for it to end (the idle step),
// and every answer is checked by what the program printed, in order, never
// by its timing.
//
// NAV_MENU_SHOTS_DIR, when set, receives the menu, progress and
// confirmation pictures of the runs at 800x480, 480x272 and 320x240.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "nav/core/crc16.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_view.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/shell/startup.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "nav/userdata/user_data_store.h"
#include "tavrin_run_support.h"

namespace {
namespace route_start_run {

using namespace tavrin_test;

constexpr double kStartLat = 42.509700, kStartLon = 1.538800;        // Escaldes-Engordany
constexpr double kMeritxellLat = 42.508043, kMeritxellLon = 1.524371;  // Avinguda Meritxell 11
constexpr double kCarlemanyLat = 42.508416, kCarlemanyLon = 1.537057;  // Avinguda Carlemany 93
constexpr const char* kOem = "TAVRIN-NAV-M3";  // no truck screens, no resumption offer

std::string AndorraSource() { return std::string(NAV_TEST_DATA_DIR) + "/../../data/osm/andorra.osm.pbf"; }

// The map codes and the two links of the stored route, found on the card
// as the program finds them.
struct StoredRoute {
    std::string region, product;
    std::array<uint16_t, 3> dest{}, start{};  // link word, column, row
    uint8_t destCode = 50;                     // where on its link the destination lies
    bool ok = false;
};

StoredRoute SnapStoredRoute(const fs::path& card) {
    StoredRoute r;
    nav::ContainerFile file(1);
    if (file.OpenHostFile(card / "tavrin" / "db" / "navimap.zfs") != 0) return r;
    r.region = file.header().regionCode;
    r.product = file.header().editionTag.substr(0, 20);
    nav::RegisterMapHeaderPart();
    nav::MapDb db;
    if (db.Open(&file, 8 << 20) != 0) return r;
    const nav::MapHeader* header = nav::GetMapHeader(&db);
    if (header == nullptr) return r;
    nav::NumberMapLayersFor(db.layers(), *header, false);
    nav::SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5);
    nav::RoadView view;
    if (view.Open(&db) != 0) return r;
    auto snap = [&](double lat, double lon, std::array<uint16_t, 3>* out, uint8_t* code) {
        nav::MapPoint p;
        nav::DegreesToMap(lon, lat, &p);
        nav::LinkRef link;
        if (nav::SnapToRoad(view, p, &link) != 0) return false;
        *out = {link.word, static_cast<uint16_t>(link.column), static_cast<uint16_t>(link.row)};
        if (code != nullptr) *code = static_cast<uint8_t>(nav::LinkPercentOfPoint(view, link, p));
        return true;
    };
    r.ok = snap(kMeritxellLat, kMeritxellLon, &r.dest, &r.destCode) && snap(kStartLat, kStartLon, &r.start, nullptr);
    view.Close();
    return r;
}

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutName(std::vector<uint8_t>& b, size_t at, std::u16string_view name) {
    b[at] = static_cast<uint8_t>(name.size());
    for (size_t i = 0; i < name.size(); ++i) Put16(b, at + 1 + 2 * i, name[i]);
}

// The "NORVEL RECENT PATH " block of version 1.10, field by field.
std::vector<uint8_t> LastRouteBlock(const StoredRoute& r) {
    std::vector<uint8_t> b(8192, 0);
    const std::string tag = "NORVEL RECENT PATH ";
    std::copy(tag.begin(), tag.end(), b.begin());
    for (size_t i = 20; i < 24; ++i) b[i] = 0x4B;
    b[24] = 1;
    b[25] = 10;
    b[30] = 1;  // kind: a route was remembered
    std::copy(r.region.begin(), r.region.end(), b.begin() + 31);
    std::copy(r.product.begin(), r.product.end(), b.begin() + 52);
    PutName(b, 73, u"Avinguda Meritxell");
    PutName(b, 134, u"Escaldes-Engordany");
    for (size_t i = 0; i < 3; ++i) Put16(b, 195 + 2 * i, r.dest[i]);
    for (size_t i = 0; i < 3; ++i) Put16(b, 201 + 2 * i, r.start[i]);
    // Options, avoidances, excluded, via and extra links: none.
    b[6228] = 2;  // house number "11"
    b[6229] = '1';
    b[6230] = '1';
    b[6249] = r.destCode;
    b[6250] = 0;   // not being driven: no resumption at start-up
    Put16(b, 6251, 0xFFFF);  // road-name id -1
    Put16(b, 6253, 0xFFFF);
    b[6255] = 3;  // either side
    Put16(b, 8190, nav::Crc16(b.data(), 8190));
    return b;
}

// The device with the card and the stored last route in its save files,
// found as a start of the program finds them.
bool MakeDevice(const fs::path& device, const std::string& screen, std::string* why) {
    const fs::path& card = Card(AndorraSource(), "eu", Voices::kNone);
    PutCardOnDevice(card, device);
    const StoredRoute route = SnapStoredRoute(card);
    if (!route.ok) {
        *why = "the stored route's links are not on the card";
        return false;
    }
    const nav::platform::HostConfig before = nav::platform::GetHostConfig();
    bool ok = nav::platform::DeviceFs::SetRoot(device);
    std::string error;
    ok = ok && nav::platform::LoadHostConfig({"--platform_type=NAVIGATION", "--oem_info=" + std::string(kOem),
                                              "--screen=" + screen},
                                             &error);
    nav::gAppRecord.Reset();
    nav::DetectPlatform();
    nav::LoadPlatformProfile();
    ok = ok && nav::FindDataFolder(nav::GetStorageFolders(nav::gPlatformCode));
    const std::string ext = nav::gAppRecord.paths.saveExt, bext = nav::gAppRecord.paths.saveBext;
    ok = ok && nav::EnsureSaveFiles(ext, 2 * nav::UserDataStore::kRecordSize) &&
         nav::EnsureSaveFiles(bext, 2 * nav::UserDataStore::kRecordSize);
    if (ok) {
        nav::UserDataStore store;
        ok = store.Open(ext, bext) && store.SaveBlock(2, 0x2000, LastRouteBlock(route));
    }
    nav::platform::DeviceFs::ClearRoot();
    nav::platform::SetHostConfig(before);
    nav::gAppRecord.Reset();
    nav::gPlatformCode = 0;
    if (!ok) *why = "the save files cannot be written: " + error;
    return ok;
}

class RouteStartRun : public ::testing::Test {
protected:
    nav::test::ProgramRun Run(const fs::path& device, const ScreenSize& size, const StepScript& script,
                              const std::string& name) {
        std::ofstream(tmp_.path() / (name + ".txt")) << script.text();
        return nav::test::RunProgram({NAV_TAVRIN_EXE, "--root", device.string(), "--headless", "--script",
                                      (tmp_.path() / (name + ".txt")).string(), "--screen=" + size.Name(),
                                      "--platform_type=NAVIGATION", std::string("--oem_info=") + kOem},
                                     tmp_.path() / (name + ".out"), nav::test::ErrorOutput::kApart);
    }

    static void Keep(const fs::path& shot) {
        if (const char* dir = std::getenv("NAV_MENU_SHOTS_DIR")) {
            std::error_code ec;
            fs::create_directories(dir, ec);
            fs::copy_file(shot, fs::path(dir) / shot.filename(), fs::copy_options::overwrite_existing, ec);
        }
    }

    // The opening of every run: the start-up notice's OK, the map's tap
    // for the menu, the menu read, the last route resumed and guided.
    static void ResumeFromMenu(StepScript& s, const ScreenSize& size, const fs::path& shots, const std::string& n) {
        const std::string centre = std::to_string(size.w / 2) + " " + std::to_string(size.h / 2);
        s.At(1500, "press text:162").Then("tap " + centre, 1000).Then("state", 1000);
        s.Then("shot " + (shots / ("route-start-" + n + "-1-menu.png")).string());
        s.Then("press text:13");
        // The progress page shows only while the worker calculates: this
        // picture may already show the map.
        s.Then("shot " + (shots / ("route-start-" + n + "-2-progress.png")).string(), 0);
        s.Then("idle").Then("state");
    }
    // The menu again over the guided map, and its route information.
    static void ShowRouteInformation(StepScript& s, const ScreenSize& size, const fs::path& shots, const std::string& n) {
        s.Then("tap " + std::to_string(size.w / 2) + " " + std::to_string(size.h / 2));
        s.Then("state", 1000).Then("press text:12").Then("state", 1000);
        s.Then("shot " + (shots / ("route-start-" + n + "-3-confirm.png")).string());
    }

    static std::vector<std::string> Unanswered(const std::string& out) {
        std::vector<std::string> missed;
        for (const std::string& l : Lines(out, "press "))
            if (l.size() >= 5 && l.compare(l.size() - 5, 5, " none") == 0) missed.push_back(l);
        return missed;
    }

    nav::test::TempDir tmp_;
};

TEST_F(RouteStartRun, TheLastRouteResumesFromTheMenuAndANewDestinationIsRemembered) {
    const ScreenSize size{800, 480};
    const fs::path device = tmp_.path() / "device";
    std::string why;
    ASSERT_TRUE(MakeDevice(device, size.Name(), &why)) << why;
    const fs::path shots = tmp_.path() / "shots";
    fs::create_directories(shots);

    StepScript s;
    ResumeFromMenu(s, size, shots, size.Name());  // states 1, 2
    ShowRouteInformation(s, size, shots, size.Name());  // states 3, 4
    const std::string carlemany = "map:42.508416,1.537057";
    s.Then("press " + carlemany, 1000);  // the mini map: the browse map opens
    s.Then("page", 1500).Then("press " + carlemany, 500).Then("press text:63", 1000).Then("press item:1", 1000);
    s.Then("idle").Then("state");  // 5: the new destination confirmed
    s.Then("page").Then("press text:76").Then("state", 1500);  // 6: guided to Carlemany
    s.Then("quit");
    const nav::test::ProgramRun run = Run(device, size, s, "flow");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    for (const auto& f : fs::directory_iterator(shots)) Keep(f.path());
    EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;

    const std::vector<std::string> states = Lines(run.out, "state ");
    ASSERT_EQ(states.size(), 6u) << run.out;
    EXPECT_EQ(ParseState(states[0]).at("top"), "MainMenuPage") << states[0];
    // Resumed from the menu: guided, the menu gone.
    const Fields resumed = ParseState(states[1]);
    EXPECT_EQ(resumed.at("guiding"), "1") << states[1];
    EXPECT_NE(resumed.at("top"), "MainMenuPage") << states[1];
    EXPECT_LT(MetresFrom(resumed.at("dest"), kMeritxellLat, kMeritxellLon), 60.0) << states[1];
    EXPECT_EQ(ParseState(states[2]).at("top"), "MainMenuPage") << states[2];
    EXPECT_EQ(ParseState(states[3]).at("top"), "DestConfirmPage") << states[3];
    EXPECT_EQ(ParseState(states[4]).at("top"), "DestConfirmPage") << states[4];
    const Fields guided = ParseState(states[5]);
    EXPECT_EQ(guided.at("guiding"), "1") << states[5];
    EXPECT_NE(guided.at("top"), "DestConfirmPage") << states[5];
    EXPECT_LT(MetresFrom(guided.at("dest"), kCarlemanyLat, kCarlemanyLon), 60.0) << states[5];

    // The route lines and confirmations in order: the menu's calculation,
    // the last route shown again, the new destination calculated on the
    // confirmation page and remembered.
    const std::vector<std::string> routes = Lines(run.out, "route ");
    const std::vector<std::string> confirms = Lines(run.out, "confirm ");
    ASSERT_EQ(routes.size(), 2u) << run.out;
    EXPECT_EQ(routes[0].rfind("route page=MainMenuPage status=0 ", 0), 0u) << routes[0];
    EXPECT_EQ(routes[1].rfind("route page=DestConfirmPage status=0 ", 0), 0u) << routes[1];
    EXPECT_LT(MetresFrom(ParseState(routes[0]).at("to"), kMeritxellLat, kMeritxellLon), 60.0) << routes[0];
    ASSERT_EQ(confirms.size(), 2u) << run.out;
    EXPECT_EQ(ParseState(confirms[0]).at("remember"), "0") << confirms[0];
    EXPECT_NE(ParseState(confirms[0]).at("dest").find("Meritxell"), std::string::npos) << confirms[0];
    EXPECT_EQ(ParseState(confirms[1]).at("remember"), "1") << confirms[1];
    EXPECT_LT(run.out.find(routes[0]), run.out.find(confirms[0]));
    EXPECT_LT(run.out.find(confirms[0]), run.out.find(routes[1]));
    EXPECT_LT(run.out.find(routes[1]), run.out.find(confirms[1]));

    // A restart starts on the remembered stores.
    StepScript again;
    again.At(1500, "press text:162").Then("state", 1000).Then("quit");
    const nav::test::ProgramRun restart = Run(device, size, again, "restart");
    ASSERT_EQ(restart.exitCode, 0) << restart.out;
    EXPECT_EQ(Lines(restart.out, "state ").size(), 1u) << restart.out;

#ifdef NAV_SAVEDUMP_EXE
    const nav::test::ProgramRun recent =
        nav::test::RunProgram({NAV_SAVEDUMP_EXE, device.string(), "recent"}, tmp_.path() / "recent.out");
    ASSERT_EQ(recent.exitCode, 0) << recent.out;
    const std::vector<std::string> entries = Lines(recent.out, "recent ");
    ASSERT_FALSE(entries.empty()) << recent.out;
    EXPECT_EQ(ParseState(entries[0]).at("i"), "0");
    EXPECT_NE(ParseState(entries[0]).at("name").find("Carlemany"), std::string::npos) << entries[0];
    const nav::test::ProgramRun last =
        nav::test::RunProgram({NAV_SAVEDUMP_EXE, device.string(), "lastroute"}, tmp_.path() / "lastroute.out");
    ASSERT_EQ(last.exitCode, 0) << last.out;
    const std::vector<std::string> lastLines = Lines(last.out, "lastroute ");
    ASSERT_EQ(lastLines.size(), 1u) << last.out;
    const Fields lastRoute = ParseState(lastLines[0]);
    EXPECT_EQ(lastRoute.at("kind"), "1") << lastLines[0];
    EXPECT_EQ(lastRoute.at("active"), "1") << lastLines[0];
    EXPECT_NE(lastRoute.at("dest_name").find("Carlemany"), std::string::npos) << lastLines[0];
    const nav::test::ProgramRun resave =
        nav::test::RunProgram({NAV_SAVEDUMP_EXE, device.string(), "resave"}, tmp_.path() / "resave.out");
    EXPECT_EQ(resave.exitCode, 0) << resave.out;
    // At least the recent destinations and the last route.
    EXPECT_GE(SameValidBlocks(resave.out), 2) << resave.out;
#else
    GTEST_SKIP() << "the save-file dump (savedump) is not built: its checks are left out";
#endif
}

// The same start on the smaller screens, for their pictures: the menu, the
// calculation and the confirmation of the last route.
TEST_F(RouteStartRun, TheSmallerScreensShowTheMenuProgressAndConfirmation) {
    for (const ScreenSize size : {ScreenSize{480, 272}, ScreenSize{320, 240}}) {
        SCOPED_TRACE(size.Name());
        const fs::path device = tmp_.path() / ("device-" + size.Name());
        std::string why;
        ASSERT_TRUE(MakeDevice(device, size.Name(), &why)) << why;
        const fs::path shots = tmp_.path() / ("shots-" + size.Name());
        fs::create_directories(shots);
        StepScript s;
        ResumeFromMenu(s, size, shots, size.Name());
        ShowRouteInformation(s, size, shots, size.Name());
        s.Then("quit");
        const nav::test::ProgramRun run = Run(device, size, s, "run-" + size.Name());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        for (const auto& f : fs::directory_iterator(shots)) Keep(f.path());
        EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;
        const std::vector<std::string> states = Lines(run.out, "state ");
        ASSERT_EQ(states.size(), 4u) << run.out;
        EXPECT_EQ(ParseState(states[0]).at("top"), "MainMenuPage") << states[0];
        EXPECT_EQ(ParseState(states[1]).at("guiding"), "1") << states[1];
        EXPECT_EQ(ParseState(states[3]).at("top"), "DestConfirmPage") << states[3];
        const std::vector<std::string> routes = Lines(run.out, "route page=MainMenuPage ");
        ASSERT_EQ(routes.size(), 1u) << run.out;
        EXPECT_EQ(ParseState(routes[0]).at("status"), "0") << routes[0];
        const std::vector<std::string> confirms = Lines(run.out, "confirm ");
        ASSERT_EQ(confirms.size(), 1u) << run.out;
        EXPECT_EQ(ParseState(confirms[0]).at("remember"), "0") << confirms[0];
        for (const int n : {1, 3}) {
            const char* what = n == 1 ? "menu" : "confirm";
            const fs::path shot =
                shots / ("route-start-" + size.Name() + "-" + std::to_string(n) + "-" + what + ".png");
            EXPECT_TRUE(fs::exists(shot)) << shot;
        }
    }
}

}  // namespace route_start_run
}  // namespace
