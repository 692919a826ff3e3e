// Whole runs of the program on a device folder, as a user starts it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "nav/cardbuilder/card_layout.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/road_map_writer.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/cardbuilder/voice_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/positioning/last_position.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"
#include "tavrin_run_support.h"

extern char** environ;

namespace {

struct RunResult {
    int exitCode = -1;
    std::string output;
};

class Process {
public:
    Process(std::vector<std::string> args, const std::filesystem::path& outFile,
            const char* exe = NAV_TAVRIN_EXE, const std::vector<std::string>& extraEnv = {})
        : outFile_(outFile) {
        args.insert(args.begin(), exe);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        std::vector<std::string> env = extraEnv;
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
    }

    // Waits at most timeout; a run that hangs is killed and fails the test.
    RunResult Wait(std::chrono::seconds timeout = std::chrono::seconds(30)) {
        RunResult r;
        int status = 0;
        if (!nav::test::WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            ADD_FAILURE() << "the program did not end in time";
        }
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream f(outFile_);
        std::ostringstream ss;
        ss << f.rdbuf();
        r.output = ss.str();
        return r;
    }

    pid_t pid() const { return pid_; }
    // What the program wrote so far.
    std::string Output() const {
        std::ifstream f(outFile_);
        std::ostringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

private:
    pid_t pid_ = -1;
    std::filesystem::path outFile_;
};

RunResult RunTavrin(const std::vector<std::string>& args, const nav::test::TempDir& tmp,
              const std::string& name = "out.txt") {
    Process p(args, tmp / name);
    return p.Wait();
}

// The demo town's card, built once for the whole run.
const std::filesystem::path& TownCard() {
    static nav::test::TempDir dir;
    static bool built = [] {
        nav::cardbuilder::OsmCardOptions options;
        nav::cardbuilder::OsmBuildStats stats;
        std::string error;
        bool ok = nav::cardbuilder::BuildCardFromOsm(NAV_DEMO_OSM, dir.path() / "card", options, &stats, &error);
        // English texts, so the messages have words.
        const auto arc = dir.path() / "card" / "tavrin" / "app" / "string.arc";
        ok = ok && nav::cardbuilder::WriteStringArc(arc, {NAV_CARD_TEXTS_DIR "/en.txt"}, &error) &&
             nav::cardbuilder::WriteInfFor(arc, {}, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    (void)built;
    static const std::filesystem::path card = dir.path() / "card";
    return card;
}

class TavrinRun : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = tmp_.path() / "device";
        std::filesystem::create_directories(device_);
    }
    // A card with the demo town's map.
    void LayOutCard(const std::string& root = "Storage Card") {
        std::filesystem::copy(TownCard(), device_ / root, std::filesystem::copy_options::recursive);
        std::string error;
        ASSERT_TRUE(nav::cardbuilder::LayoutCard(device_ / root, {}, &error)) << error;
    }
    std::filesystem::path MapFile(const std::string& root = "Storage Card") {
        return device_ / root / "tavrin" / "db" / "navimap.zfs";
    }
    std::string WriteScript(const std::string& text) {
        return tmp_.WriteFile("script.txt", text).string();
    }

    nav::test::TempDir tmp_;
    std::filesystem::path device_;
};

TEST_F(TavrinRun, StartsOnTheCardTakesATapAndQuitsCleanly) {
    LayOutCard();
    const std::string shot = (tmp_.path() / "screen.png").string();
    RunResult r = RunTavrin({"--root", device_.string(), "--headless", "--script",
                       WriteScript("100 tap 120 80\n300 quit\n"), "--screenshot", shot},
                      tmp_);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("data folder: \\Storage Card\\tavrin"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("path 31: \\Storage Card\\tavrin\\db\\navimap.zfs"), std::string::npos);
    EXPECT_NE(r.output.find("message loop ended"), std::string::npos);
    EXPECT_NE(r.output.find("Before ExitProcess"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(shot));
    // The save files were made and padded.
    EXPECT_EQ(std::filesystem::file_size(device_ / "Temp" / "ext"), 0x20000u);
}

TEST_F(TavrinRun, MissingCardSaysCheckStorageCardAndEndsWithZero) {
    RunResult r = RunTavrin({"--root", device_.string(), "--headless"}, tmp_);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("check storage card"), std::string::npos) << r.output;
}

TEST_F(TavrinRun, UnknownDeviceIsUnsupported) {
    LayOutCard();
    RunResult r = RunTavrin({"--root", device_.string(), "--headless", "--platform_type=TOASTER",
                       "--oem_info=NOBODY"},
                      tmp_);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("Unsupported System"), std::string::npos) << r.output;
}

TEST_F(TavrinRun, SecondStartHandsOverAndEndsWithoutTouchingFiles) {
    LayOutCard();
    Process first({"--root", device_.string(), "--headless", "--script",
                   WriteScript("4000 quit\n")},
                  tmp_.path() / "first.txt");
    // Wait until the first copy holds its guard: it makes the save files
    // only after taking the lock and opening its request channel.
    const auto ext = device_ / "Temp" / "ext";
    ASSERT_TRUE(nav::test::WaitUntil([&] { return std::filesystem::exists(ext); }));
    RunResult second = RunTavrin({"--root", device_.string(), "--headless"}, tmp_, "second.txt");
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.output.find("data folder"), std::string::npos) << second.output;
    RunResult r = first.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// 16-bit samples of a WAV file written by the program (44-byte header).
std::vector<int16_t> WavSamples(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return s;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        s.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    }
    return s;
}

TEST_F(TavrinRun, ATapWritesTheTouchBeepIntoTheRecording) {
    LayOutCard();
    // A voice archive whose touch beep is a 50 ms tone.
    nav::cardbuilder::VoiceArcContent voices;
    std::vector<int16_t> beep(800);
    for (size_t i = 0; i < beep.size(); ++i) beep[i] = static_cast<int16_t>(12000 * std::sin(i * 0.7));
    voices.segments = {beep};
    voices.voices.push_back({"en", "gb", 1, {{"touch_beep", {0}}}});
    std::string error;
    const auto arc = device_ / "Storage Card" / "tavrin" / "app" / "voice.arc";
    ASSERT_TRUE(nav::cardbuilder::WriteVoiceArc(arc, voices, &error)) << error;
    ASSERT_TRUE(nav::cardbuilder::WriteInfFor(arc, {}, &error)) << error;

    const auto wav = tmp_.path() / "sound.wav";
    // The tap closes the start-up notice with its OK button.
    const auto began = std::chrono::steady_clock::now();
    RunResult r = RunTavrin({"--root", device_.string(), "--headless", "--wav", wav.string(), "--script",
                             WriteScript("2000 tap 680 380\n3000 quit\n")},
                            tmp_);
    const double ranMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const auto s = WavSamples(wav);
    // The recording keeps the run's timeline: silence until the tap's beep
    // (a quarter of its level, 800 frames, left equal to right), silence
    // after it, and it lasts as long as the run: past the script's last
    // step, not longer than the program ran.
    const size_t frames = s.size() / 2;
    EXPECT_GE(frames, 3000u * 16) << r.output;
    EXPECT_LE(frames, static_cast<size_t>(ranMs * 16) + 16);
    size_t first = frames, last = 0;
    for (size_t f = 0; f < frames; ++f) {
        ASSERT_EQ(s[2 * f], s[2 * f + 1]) << f;
        if (s[2 * f] == 0) continue;
        first = std::min(first, f);
        last = f;
    }
    ASSERT_LT(first, frames) << "no beep";
    EXPECT_GE(first, 2000u * 16);
    // Its quietest samples scale to 0 at a quarter level.
    EXPECT_GE(last - first, 600u);
    EXPECT_LT(last - first, 800u);

    // Without a tap the recording is the run's silence.
    RunResult quiet = RunTavrin({"--root", device_.string(), "--headless", "--wav", wav.string(), "--script",
                                 WriteScript("300 quit\n")},
                                tmp_, "quiet.txt");
    EXPECT_EQ(quiet.exitCode, 0) << quiet.output;
    const auto silence = WavSamples(wav);
    EXPECT_GE(silence.size() / 2, 300u * 16);
    EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](int16_t v) { return v == 0; }));
}

TEST_F(TavrinRun, BadArgumentsAreRefused) {
    RunResult r = RunTavrin({"--no-such-option"}, tmp_);
    EXPECT_EQ(r.exitCode, 2);
    const std::vector<std::vector<std::string>> bad = {
        {"--destination", "48.0"},        {"--destination", "91,8"},       {"--destination", "48,8x"},
        {"--via", "48,8"},                {"--destination", "48,8", "--destination", "48,9"},
        {"--shots", "dir"},
    };
    for (const auto& args : bad) {
        RunResult refused = RunTavrin(args, tmp_, "bad.txt");
        EXPECT_EQ(refused.exitCode, 2) << args[0] << " " << args[1];
    }
    RunResult help = RunTavrin({"--help"}, tmp_, "help.txt");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--screenshot"), std::string::npos);
    EXPECT_NE(help.output.find("'<ms> state'"), std::string::npos);
    EXPECT_NE(help.output.find("--destination"), std::string::npos);
}

// Positions of the lines in the output, in the order given; -1 for a line
// that is missing or out of order.
bool InOrder(const std::string& out, const std::vector<std::string>& lines, std::string* missing) {
    size_t at = 0;
    for (const std::string& l : lines) {
        const size_t p = out.find(l, at);
        if (p == std::string::npos) {
            *missing = l;
            return false;
        }
        at = p + l.size();
    }
    return true;
}

TEST_F(TavrinRun, EveryGlobalIsSetWhileRunningAndClearedInOrderAtTheEnd) {
    LayOutCard();
    RunResult r = RunTavrin({"--root", device_.string(), "--headless", "--script", WriteScript("1500 quit\n")}, tmp_);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const size_t running = r.output.find("global pointers while running: set=");
    ASSERT_NE(running, std::string::npos) << r.output;
    const std::string line = r.output.substr(running, r.output.find('\n', running) - running);
    EXPECT_EQ(line.substr(line.find("null=")), "null=") << line;
    EXPECT_NE(r.output.find("global pointers after shut-down: set= null="), std::string::npos) << r.output;
    std::string missing;
    EXPECT_TRUE(InOrder(r.output,
                        {"message loop ended", "Before delete pgRecentSearches",
                         "Before delete pgPositionTracker", "Before delete pgCameraWarner",
                         "Before delete pgRestrictionWarner",
                         "Before delete pgCamBeeper",
                         "Before delete pgRoutePlan",
                         "Before delete pgOwnRoute", "Before delete pgClientQueue", "Before delete pgNaviEngine",
                         "Before delete position logger", "Before delete pgGpsReceiver",
                         "Before delete pgSharedState", "Before delete pgRouteWorker",
                         "Before delete 8 MB arena", "Before delete 16 MB arena", "Before delete pgMapDb",
                         "Before delete pgVoicePlayer", "Before delete pSoundImp", "Before delete pgTextTable",
                         "Before delete pgSettings", "Before delete pgUserDataStore",
                         "Before delete pgWidgetRegistry", "Before delete pgWndMgr",
                         "Before delete pgRouteCostTables", "Before delete gMapContainer", "Before ExitProcess"},
                        &missing))
        << missing << "\n" << r.output;
}

// Cards that cannot be used stop the start with a message on the start-up
// picture, before sound and services exist; the window still closes.
TEST_F(TavrinRun, BadMapsShowTheirFatalMessage) {
    struct Case {
        const char* what;
        int message;
        const char* text;  // the start of the message in English
        std::function<void(const std::filesystem::path&)> spoil;
    };
    const Case cases[] = {
        {"damaged", 11, "The map file cannot be read.", [](const std::filesystem::path& map) { std::filesystem::resize_file(map, 100); }},
        {"header word 3", 12, "This map does not fit",
         [](const std::filesystem::path& map) {
             std::fstream f(map, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(4);
             f.put(3);
         }},
        // The program is a truck edition; this map has no truck attributes.
        {"no truck attributes", 12, "This map does not fit", [](const std::filesystem::path& map) {
             nav::cardbuilder::MapHeaderFields header =
                 nav::cardbuilder::RoadMapHeader(60, nav::cardbuilder::DstRule::kEu);
             header.extended = false;
             nav::cardbuilder::ContainerOptions c;
             c.regionCode = "eu";
             c.originLon = 798000;
             c.originLat = 4800000;
             c.lowerLeftLon = 798000;
             c.lowerLeftLat = 4800000;
             c.upperRightLon = 800000;
             c.upperRightLat = 4802000;
             nav::cardbuilder::RoadMapWriter writer(header, c);
             writer.SetLayerSection(1, nav::cardbuilder::BuildCodePageSection({}));  // the character table
             std::string error;
             ASSERT_TRUE(writer.WriteFile(map, &error)) << error;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(device_);
        std::filesystem::create_directories(device_);
        LayOutCard();
        c.spoil(MapFile());
        const std::string shot = (tmp_.path() / "fatal.png").string();
        std::filesystem::remove(shot);
        RunResult r = RunTavrin({"--root", device_.string(), "--headless", "--screenshot", shot, "--script",
                                 WriteScript("800 quit\n")},
                                tmp_);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("fatal message " + std::to_string(c.message) + "\n"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("fatal message " + std::to_string(c.message) + ": " + c.text), std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("Before delete pSoundImp"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Before delete pgGpsReceiver"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("global pointers after shut-down: set= null="), std::string::npos) << r.output;
        EXPECT_TRUE(std::filesystem::exists(shot));
        const bool truckCheck = r.output.find("no truck attributes for the truck edition") != std::string::npos;
        EXPECT_EQ(truckCheck, std::string(c.what) == "no truck attributes") << r.output;
    }
}

// The folder scan found the map, but it is gone when the program opens it.
TEST_F(TavrinRun, AMapGoneAfterTheFolderScanShowsMessage10) {
    LayOutCard();
    const std::string shot = (tmp_.path() / "fatal.png").string();
    Process p({"--root", device_.string(), "--headless", "--screenshot", shot, "--script", WriteScript("800 quit\n")},
              tmp_.path() / "gone.txt", NAV_TAVRIN_EXE, {"TAVRIN_TEST_STOP_BEFORE_MAP_OPEN=1"});
    int status = 0;
    ASSERT_EQ(waitpid(p.pid(), &status, WUNTRACED), p.pid());
    ASSERT_TRUE(WIFSTOPPED(status)) << p.Output();
    EXPECT_NE(p.Output().find("data folder: \\Storage Card\\tavrin"), std::string::npos) << p.Output();
    std::filesystem::remove(MapFile());
    kill(p.pid(), SIGCONT);
    RunResult r = p.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("fatal message 10\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("fatal message 10: "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Before delete pSoundImp"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("global pointers after shut-down: set= null="), std::string::npos) << r.output;
    EXPECT_TRUE(std::filesystem::exists(shot));
}

// The region's unit is taken once, at the first start; the second start
// keeps it even on a map whose region suggests another.
TEST_F(TavrinRun, TheRegionsDistanceUnitIsTakenOnlyAtTheFirstStart) {
    LayOutCard();
    // A voice that can say every unit, so the unit is never fitted to it.
    nav::cardbuilder::VoiceArcContent voices;
    voices.segments = {std::vector<int16_t>(160)};
    voices.voices.push_back({"en", "gb", 7, {{"touch_beep", {0}}}});
    std::string error;
    const auto arc = device_ / "Storage Card" / "tavrin" / "app" / "voice.arc";
    ASSERT_TRUE(nav::cardbuilder::WriteVoiceArc(arc, voices, &error)) << error;
    ASSERT_TRUE(nav::cardbuilder::WriteInfFor(arc, {}, &error)) << error;
    // The region code: bytes 8..27 of the map's header.
    auto setRegion = [&](const char* region) {
        std::fstream f(MapFile(), std::ios::in | std::ios::out | std::ios::binary);
        char text[20] = {};
        std::strncpy(text, region, sizeof text - 1);
        f.seekp(8);
        f.write(text, sizeof text);
    };
    setRegion("de");  // metric
    RunResult first = RunTavrin({"--root", device_.string(), "--headless", "--script", WriteScript("300 quit\n")},
                                tmp_, "first.txt");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("distance unit 0 (the map region's)"), std::string::npos) << first.output;
    setRegion("eu");  // miles and yards
    RunResult second = RunTavrin({"--root", device_.string(), "--headless", "--script", WriteScript("300 quit\n")},
                                 tmp_, "second.txt");
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("distance unit 0 (kept)"), std::string::npos) << second.output;
}

// A device with backlight control: the level of the display mode at start,
// and the shared state's day flag.
TEST_F(TavrinRun, BacklightAndDayFlagAtStartFollowTheDisplayMode) {
    LayOutCard();
    RunResult r = RunTavrin({"--root", device_.string(), "--headless", "--oem_info=TAVRIN-NAV-P2", "--script",
                             WriteScript("300 quit\n")},
                            tmp_);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The defaults: automatic mode by day, the day level.
    const size_t at = r.output.find("backlight at start: level ");
    ASSERT_NE(at, std::string::npos) << r.output;
    const int level = std::atoi(r.output.c_str() + at + std::strlen("backlight at start: level "));
    EXPECT_NE(r.output.find("(display mode 2)", at), std::string::npos) << r.output;
    EXPECT_TRUE(level == 75 || level == 80 || level == 100) << level;
    EXPECT_NE(r.output.find("day flag at start: 1 (display mode 2)"), std::string::npos) << r.output;
    std::ifstream events(device_ / "host_events.log");
    std::ostringstream ss;
    ss << events.rdbuf();
    EXPECT_NE(ss.str().find("BAK1: write " + std::to_string(level * 20 / 100)), std::string::npos) << ss.str();
}

TEST_F(TavrinRun, TerminationSignalsCloseTheWindowAsTheUserDoes) {
    LayOutCard();
    // The log replay's thread runs too: no thread may take the signal's
    // default action.
    const std::string log = tmp_.WriteFile("drive.nmea", "$GPGSV,1,1,00*79\r\n").string();
    for (int sig : {SIGTERM, SIGINT}) {
        Process p({"--root", device_.string(), "--headless", "--gps-log", log}, tmp_.path() / "sig.txt");
        ASSERT_TRUE(nav::test::WaitUntil([&] { return p.Output().find("window manager ready") != std::string::npos; }));
        kill(p.pid(), sig);
        RunResult r = p.Wait();
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("message loop ended"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("Before ExitProcess"), std::string::npos) << r.output;
    }
}

std::string NmeaSentence(const std::string& body) {
    unsigned sum = 0;
    for (char ch : body) sum ^= static_cast<unsigned char>(ch);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

RunResult RunTool(const char* exe, const std::vector<std::string>& args, const nav::test::TempDir& tmp,
                  const std::string& name) {
    Process p(args, tmp / name, exe);
    return p.Wait();
}

// Another program drives a headless tavrin that replays a receiver log.
TEST_F(TavrinRun, ClientQueuesAnswerAndTakeADestinationUp) {
    LayOutCard();
    std::string log;
    for (int s = 0; s < 30; ++s) {
        char t[16];
        std::snprintf(t, sizeof t, "1200%02d.00", s);
        log += NmeaSentence(std::string("GPGGA,") + t + ",4800.312,N,00759.220,E,1,08,1.0,250.0,M,48.0,M,,");
        log += NmeaSentence(std::string("GPRMC,") + t + ",A,4800.312,N,00759.220,E,0.0,0.0,141226,,,A");
    }
    const std::string logFile = tmp_.WriteFile("drive.nmea", log).string();
    // The route worker starts once the start-up notice is closed (the tap).
    Process navi({"--root", device_.string(), "--headless", "--client_accept=1", "--gps-log", logFile,
                  "--gps-rate", "5", "--script", WriteScript("1000 tap 680 380\n60000 quit\n")},
                 tmp_.path() / "navi.txt");
    ASSERT_TRUE(nav::test::WaitUntil([&] { return navi.Output().find("window manager ready") != std::string::npos; }));

    RunResult first = RunTool(NAV_NAVCLIENT_EXE, {"--root", device_.string(), "C", "V", "S", "B", "F"}, tmp_, "c1.txt");
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(first.output,
              "C seq=1 status=0\nV seq=2 status=0 version=0.0.93.0\nS seq=3 status=5 route=-1\n"
              "B seq=4 status=0\nF seq=5 status=0\n");

    // The destination is taken up at once, routed, installed in the
    // navigation engine, and only then answered.
    RunResult second = RunTool(NAV_NAVCLIENT_EXE,
                               {"--root", device_.string(), "--wait", "20000", "--seq", "10", "R:48.0152,7.9875,42"},
                               tmp_, "c2.txt");
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(second.output, "R seq=10 status=0\n");
    EXPECT_NE(navi.Output().find("client route id=42"), std::string::npos) << navi.Output();
    // The route is the client's until the client clears it; the arrival
    // stays unknown while nothing keeps the shared clock.
    RunResult third = RunTool(NAV_NAVCLIENT_EXE,
                              {"--root", device_.string(), "--seq", "11", "S", "U", "T", "S", "U", "X"}, tmp_,
                              "c3.txt");
    EXPECT_EQ(third.exitCode, 0) << third.output;
    EXPECT_EQ(third.output,
              "S seq=11 status=0 route=42\nU seq=12 status=0 route=42 arrival=-1\n"
              "T seq=13 status=0 route=42\nS seq=14 status=5 route=-1\n"
              "U seq=15 status=0 route=-1 arrival=-1\nX seq=16 status=0\n");
    RunResult r = navi.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("client route id=42 status=0 "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("main window hidden"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("main window to front"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Before delete pgClientQueue"), std::string::npos) << r.output;

    // The same points through the route tool.
    const size_t at = r.output.find("client route id=42");
    ASSERT_NE(at, std::string::npos);
    const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
    const std::string from = line.substr(line.find("from=") + 5, line.find(" to=") - line.find("from=") - 5);
    const std::string to = line.substr(line.find(" to=") + 4);
    RunResult route = RunTool(NAV_ROUTE_EXE, {(device_ / "Storage Card").string(), from, to}, tmp_, "route.txt");
    ASSERT_EQ(route.exitCode, 0) << route.output;
    const std::string summary = route.output.substr(0, route.output.find('\n'));
    EXPECT_NE(line.find(summary.substr(summary.find("length_m="))), std::string::npos) << line << "\n" << summary;

    // Nothing listens once it has gone.
    RunResult after = RunTool(NAV_NAVCLIENT_EXE, {"--root", device_.string(), "C"}, tmp_, "c4.txt");
    EXPECT_EQ(after.exitCode, 3) << after.output;
}

std::vector<std::string> HostEventLines(const std::filesystem::path& device) {
    std::vector<std::string> lines;
    std::ifstream f(device / "host_events.log");
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The host of platform -5 puts the device to sleep and changes its volume
// while the program runs; the card carries the map matcher's tuning.
TEST_F(TavrinRun, OnTheHostOfPlatformMinus5ASuspendSavesTheFixAndTheHostVolumeIsTaken) {
    LayOutCard();
    tmp_.WriteFile("device/Storage Card/tavrin/pconfig.ini",
                   "[DEBUG_GPS_FILE] gps.log\n[PDB_LEVEL] 0\n[GET_RANGE] 70\n[N_HIS_MAX] 1\n[PASS_LENGTH] 14\n"
                   "[MAX_LENGTH] 900\n[DEBUG_WAYS_NUM] 256\n[IDEN_ANGLE_TH] 60\n[IDEN_DIST_TH] 60\n"
                   "[DIST_RATIO] 0.5\n[ANGLE_RATIO] 0.5\n[OLD_RATIO_HEAD] 0.25\n[NEW_RATIO_HEAD] 0.75\n"
                   "[MAX_RANGE] 800\n[MAX_CHECK_TIME] 600\n[ABSOLUTE_MAX_AVG] 40\n[ABSOLUTE_MIN_AVG] 30\n"
                   "[SHIFT_MAX_LENGTH] 800\n[SHIFT_MAX_TIME] 600\n[SIMILAR_ANGLE] 35\n[BIG_RELATIVE] 43\n"
                   "[MID_RELATIVE] 32\n[SMALL_RELATIVE] 15\n[MAX_SHIFT_SAVE] 5\n[STOP_JUDGE] 2\n[STOP_LENGTH] 5\n");
    std::string log;
    for (int s = 0; s < 600; ++s) {
        char t[16];
        std::snprintf(t, sizeof t, "12%02d%02d.00", s / 60, s % 60);
        log += NmeaSentence(std::string("GPGGA,") + t + ",4800.312,N,00759.220,E,1,08,1.0,250.0,M,48.0,M,,");
        log += NmeaSentence(std::string("GPRMC,") + t + ",A,4800.312,N,00759.220,E,0.0,0.0,141226,,,A");
    }
    const std::string logFile = tmp_.WriteFile("standing.nmea", log).string();
    Process navi({"--root", device_.string(), "--headless", "--oem_info=TAVRIN-NAV-M5", "--oem_volume=4",
                  "--gps-log", logFile, "--gps-rate", "5", "--script", WriteScript("1000 tap 680 380\n")},
                 tmp_.path() / "m5.txt");
    ASSERT_TRUE(nav::test::WaitUntil([&] { return navi.Output().find("window manager ready") != std::string::npos; }));
    ASSERT_TRUE(nav::platform::DeviceFs::SetRoot(device_));
    // Suspends until the receiver has a valid fix to save; each is passed
    // on to the host's windows as the program's own echo.
    ASSERT_TRUE(nav::test::WaitUntil([&] {
        if (navi.Output().find("in Navi::last pos save OK") != std::string::npos) return true;
        nav::platform::SendHostRequestLine("suspend");
        return false;
    })) << navi.Output();
    EXPECT_TRUE(nav::test::WaitUntil([&] { return HasLine(HostEventLines(device_), "send * 0x0218 4 1"); }));
    // The host's volume (4 of 10) becomes ours, and the host hears back.
    ASSERT_TRUE(nav::platform::SendHostRequestLine("msg 1074 0 0"));
    ASSERT_TRUE(nav::test::WaitUntil([&] { return HasLine(HostEventLines(device_), "send * 0x0432 1 0"); }));
    nav::platform::DeviceFs::ClearRoot();
    kill(navi.pid(), SIGTERM);
    RunResult r = navi.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("map matcher tuning: \\Storage Card\\tavrin\\pconfig.ini"), std::string::npos)
        << r.output;

    // The saved fix is where the receiver stood.
    std::ifstream pos(device_ / "My Flash Disk" / "pos", std::ios::binary);
    uint8_t record[nav::kPosRecordSize] = {};
    ASSERT_TRUE(pos.read(reinterpret_cast<char*>(record), sizeof record));
    // Longitude and latitude in millionths of a degree, then their
    // complements (little-endian words).
    int32_t words[4] = {};
    std::memcpy(words, record, sizeof words);
    EXPECT_NEAR(words[0], 7987000, 20);
    EXPECT_NEAR(words[1], 48005200, 20);
    EXPECT_EQ(words[2], ~words[0]);
    EXPECT_EQ(words[3], ~words[1]);
    // The last word to the launcher: navigation stopped.
    const std::vector<std::string> events = HostEventLines(device_);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "send * 0x0491 1 0");
}

// The launchers of platforms 10 and 13 hear of the start, the one of
// platform 1 of the end; a card without the matcher's tuning runs on the
// built-in values.
TEST_F(TavrinRun, TheLauncherHearsOfStartAndEnd) {
    LayOutCard();
    using Lines = std::vector<std::string>;
    // The lines that post the message with the wParam and lParam to all
    // windows, by index.
    auto posts = [](const Lines& lines, const std::string& tail) {
        std::vector<size_t> at;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind("post * 0x", 0) == 0 && lines[i].size() > tail.size() &&
                lines[i].compare(lines[i].size() - tail.size(), tail.size(), tail) == 0) {
                at.push_back(i);
            }
        }
        return at;
    };
    struct Row {
        const char* oem;
        std::function<bool(const Lines&)> heard;
    };
    const Row rows[] = {
        {"TAVRIN-NAV-P10", [&](const Lines& l) { return posts(l, " 1 0").size() == 1; }},
        {"TAVRIN-NAV-P1",
         [&](const Lines& l) {
             const std::vector<size_t> idle = posts(l, " 9012 0");
             return l.size() >= 2 && !idle.empty() && idle.back() == l.size() - 2 &&
                    posts(l, " 9002 0") == std::vector<size_t>{l.size() - 1};
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.oem);
        std::filesystem::remove(device_ / "host_events.log");
        RunResult run = RunTavrin({"--root", device_.string(), "--headless", std::string("--oem_info=") + r.oem,
                                   "--script", WriteScript("300 quit\n")},
                                  tmp_);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("map matcher tuning: built-in"), std::string::npos) << run.output;
        const Lines events = HostEventLines(device_);
        std::string all;
        for (const std::string& e : events) all += e + "\n";
        EXPECT_TRUE(r.heard(events)) << all;
    }
}

// The flash image of platform 2's position store, as the device root's
// "SFL1" stands in for the driver: four blocks, the store in blocks 2 and 3.
constexpr size_t kStartPosFlashBlock = 4096;
constexpr size_t kStartPosFlashStore = size_t{nav::kFlashFirstBlock} * kStartPosFlashBlock;

std::string StartPosFlashRecord(int32_t lonE5, int32_t latE5) {
    uint8_t r[nav::kFlashRecordSize];
    nav::EncodeFlashRecord(lonE5, latE5, r);
    return std::string(reinterpret_cast<const char*>(r), sizeof r);
}

// The records of driver block 2 up to the first one whose check fails,
// as (lonE5, latE5).
std::vector<std::pair<int32_t, int32_t>> StartPosFlashBlock2(const std::filesystem::path& image) {
    std::ifstream f(image, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::pair<int32_t, int32_t>> records;
    if (bytes.size() < kStartPosFlashStore + kStartPosFlashBlock) return records;
    for (size_t at = kStartPosFlashStore; at + nav::kFlashRecordSize <= kStartPosFlashStore + kStartPosFlashBlock;
         at += nav::kFlashRecordSize) {
        int32_t lonE5 = 0, latE5 = 0;
        if (!nav::DecodeFlashRecord(reinterpret_cast<const uint8_t*>(bytes.data() + at), &lonE5, &latE5)) break;
        records.emplace_back(lonE5, latE5);
    }
    return records;
}

// Platform 2 keeps its positions in the flash store: the map opens at the
// position stored there, no position file is made, and the logger goes on
// from the stored position: a fix 30 m from it is not logged, one 300 m
// away is, in the same block after it.
TEST_F(TavrinRun, OnPlatform2TheFlashStoreGivesTheStartAndTheLoggerStepsFromIt) {
    LayOutCard();
    const int32_t storedLon = 801000, storedLat = 4801500;  // 8.01 E, 48.015 N
    const std::filesystem::path image = device_ / "SFL1";
    {
        std::string bytes(4 * kStartPosFlashBlock, '\xFF');
        bytes.replace(kStartPosFlashStore, nav::kFlashRecordSize, StartPosFlashRecord(storedLon, storedLat));
        std::ofstream(image, std::ios::binary) << bytes;
    }
    const std::vector<std::string> platform2 = {"--root", device_.string(), "--headless",
                                                "--platform_type=NAVIGATION", "--oem_info=TAVRIN-NAV-P2"};

    std::vector<std::string> args = platform2;
    args.insert(args.end(), {"--script", WriteScript("1000 tap 680 380\n1500 state\n2000 quit\n")});
    const RunResult first = RunTavrin(args, tmp_, "first.txt");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const size_t state = first.output.find("state t=");
    ASSERT_NE(state, std::string::npos) << first.output;
    const std::string line = first.output.substr(state, first.output.find('\n', state) - state);
    const size_t lat = line.find(" lat="), lon = line.find(" lon=");
    ASSERT_NE(lat, std::string::npos) << line;
    ASSERT_NE(lon, std::string::npos) << line;
    EXPECT_NEAR(std::atof(line.c_str() + lat + 5), 48.015, 2e-4) << line;
    EXPECT_NEAR(std::atof(line.c_str() + lon + 5), 8.01, 3e-4) << line;
    for (const auto& e : std::filesystem::recursive_directory_iterator(device_)) {
        const std::string name = e.path().filename().string();
        EXPECT_FALSE(e.is_regular_file() && (name == "pos" || name == "bpos")) << e.path();
    }
    ASSERT_EQ(StartPosFlashBlock2(image), (std::vector<std::pair<int32_t, int32_t>>{{storedLon, storedLat}}));

    // The receiver stands 30 m east of the stored position, then 300 m north.
    std::string log;
    int second = 0;
    auto stand = [&](double latDeg, double lonDeg, int fixes) {
        for (const int end = second + fixes; second < end; ++second) {
            char t[32];
            std::snprintf(t, sizeof t, "12%02d%02d.00", second / 60, second % 60);
            const std::string at =
                tavrin_test::NmeaAngle(latDeg, 2) + ",N," + tavrin_test::NmeaAngle(lonDeg, 3) + ",E";
            log += NmeaSentence(std::string("GPGGA,") + t + "," + at + ",1,08,1.0,250.0,M,48.0,M,,");
            log += NmeaSentence(std::string("GPRMC,") + t + ",A," + at + ",0.0,0.0,141226,,,A");
        }
    };
    stand(48.015, 8.0104, 20);
    stand(48.0177, 8.01, 600);
    const std::string logFile = tmp_.WriteFile("flash.nmea", log).string();
    args = platform2;
    args.insert(args.end(), {"--gps-log", logFile, "--gps-rate", "10", "--script", WriteScript("1000 tap 680 380\n")});
    Process navi(args, tmp_.path() / "second.txt");
    EXPECT_TRUE(nav::test::WaitUntil([&] { return StartPosFlashBlock2(image).size() >= 2; }, std::chrono::seconds(60)))
        << navi.Output();
    kill(navi.pid(), SIGTERM);
    const RunResult run = navi.Wait();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::pair<int32_t, int32_t>> records = StartPosFlashBlock2(image);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], std::make_pair(storedLon, storedLat));
    EXPECT_NEAR(records[1].first, 801000, 2);
    EXPECT_NEAR(records[1].second, 4801770, 2);
}

}  // namespace
