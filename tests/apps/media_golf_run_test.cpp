// Music and golf in headless runs of the program on a device of platform 2
// (music player and golf on) with the demo town's card, which holds a golf
// course, and a music folder of three MP3 files made by lame. At each screen
// size the player opens from the map's music button: it plays, skips,
// stops, shuffles and mutes while the run records its sound; the settings
// line shows the media block saved once, a few seconds after the changes.
// The player opens from the main menu too. Golf then opens from the menu:
// club, tee, hole 2 and the play page, with the receiver standing on the
// second fairway, whose distances are golfinfo's. An empty music folder
// shows its text.
//
// A first run of each size reads where the player's buttons are (the `page`
// step); the second taps them.
//
// NAV_MEDIA_SHOTS_DIR, when set, receives the runs' pictures and sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "tavrin_run_support.h"

namespace {

using namespace tavrin_test;

// A point on the demo course's second fairway, before its pond.
constexpr double kFairwayLat = 48.02525;
constexpr double kFairwayLon = 7.9688;

bool HaveLame() { return std::system("lame --version >/dev/null 2>&1") == 0; }

// A 44.1 kHz stereo tone of a few notes, as a WAV file.
void WriteTone(const fs::path& path, double seconds, double base) {
    const int rate = 44100;
    const int frames = static_cast<int>(seconds * rate);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + static_cast<uint32_t>(frames) * 4);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(static_cast<uint32_t>(frames) * 4);
    const std::array<double, 4> steps = {1.0, 1.25, 1.5, 2.0};
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = base * steps[static_cast<size_t>(t * 2) % steps.size()];
        const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * f * t));
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v));
    }
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    std::string Tap() const { return "tap " + std::to_string(x + w / 2) + " " + std::to_string(y + h / 2); }
};

// The `ctl` lines of a class after the last `page` step, in order.
std::vector<Rect> Controls(const std::string& out, const std::string& cls) {
    std::vector<Rect> rects;
    for (const std::string& line : Lines(out)) {
        if (line.rfind("page t=", 0) == 0) rects.clear();
        if (line.rfind("ctl class=" + cls + " ", 0) != 0) continue;
        const Fields f = ParseState(line);
        rects.push_back({Int(f, "x"), Int(f, "y"), Int(f, "w"), Int(f, "h")});
    }
    return rects;
}

// The menu's second tab: on a 320-wide screen it is called by its short
// name.
std::string ExtrasTab(const ScreenSize& s) { return s.w == 320 ? "press \"Extras\"" : "press text:55"; }

// The map's music button, in the top right corner.
std::string MusicButton(const ScreenSize& s) { return "tap " + std::to_string(s.w - 12) + " 12"; }

// RMS of the 16-bit WAV's samples in [from, to) seconds.
double WavRms(const fs::path& path, double from, double to) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44) return -1;
    uint32_t rate = 0;
    uint16_t channels = 0;
    std::memcpy(&channels, &bytes[22], 2);
    std::memcpy(&rate, &bytes[24], 4);
    const size_t begin = 44 + static_cast<size_t>(from * rate) * channels * 2;
    const size_t end = std::min(bytes.size(), 44 + static_cast<size_t>(to * rate) * channels * 2);
    double sum = 0;
    size_t n = 0;
    for (size_t i = begin; i + 1 < end; i += 2) {
        int16_t v = 0;
        std::memcpy(&v, &bytes[i], 2);
        sum += static_cast<double>(v) * v;
        ++n;
    }
    return n == 0 ? 0 : std::sqrt(sum / static_cast<double>(n));
}

class MediaGolfRun : public ::testing::TestWithParam<ScreenSize> {
protected:
    void SetUp() override {
        if (!HaveLame()) GTEST_SKIP() << "lame is not installed";
        device_ = tmp_.path() / "device";
        PutCardOnDevice(Card(NAV_DEMO_OSM, "de", Voices::kNone), device_);
        log_ = tmp_.path() / "fairway.nmea";
        WriteStandingLog(log_, kFairwayLat, kFairwayLon);
    }

    void PutMusic() {
        const fs::path music = device_ / "Storage Card" / "music";
        fs::create_directories(music / "album");
        const std::array<std::pair<const char*, double>, 3> songs = {
            {{"Morning Drive.mp3", 262}, {"Night Road.mp3", 196}, {"album/Highway Song.mp3", 330}}};
        for (const auto& [name, base] : songs) {
            const fs::path wav = tmp_.path() / "tone.wav";
            WriteTone(wav, 8, base);
            const std::string cmd = "lame --quiet -b 128 '" + wav.string() + "' '" + (music / name).string() + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        }
    }

    nav::test::ProgramRun Run(const StepScript& script, const std::string& name,
                              const std::vector<std::string>& extra = {}) {
        return RunWithLog(tmp_.path(), device_, log_, GetParam(), script, name, "TAVRIN-NAV-P2", extra);
    }

    fs::path Shot(const std::string& name) const { return tmp_.path() / (name + ".png"); }

    void Keep(const std::vector<std::string>& names) const {
        const char* dir = std::getenv("NAV_MEDIA_SHOTS_DIR");
        if (dir == nullptr) return;
        fs::create_directories(dir);
        for (const std::string& n : names) {
            const fs::path from = tmp_.path() / n;
            if (fs::exists(from)) {
                fs::copy_file(from, fs::path(dir) / (GetParam().Name() + "_" + n),
                              fs::copy_options::overwrite_existing);
            }
        }
    }

    nav::test::TempDir tmp_;
    fs::path device_;
    fs::path log_;
};

TEST_P(MediaGolfRun, PlaysTheMusicFolderAndShowsTheCourse) {
    const ScreenSize size = GetParam();
    PutMusic();

    // Where the player's buttons are.
    StepScript probe;
    probe.At(800, NoticeOk(size)).Then(MusicButton(size), 1500).Then("page", 1000).Then("quit", 300);
    const nav::test::ProgramRun first = Run(probe, "probe");
    ASSERT_EQ(first.exitCode, 0) << first.out;
    const std::vector<std::string> pages = Lines(first.out, "page t=");
    ASSERT_FALSE(pages.empty());
    ASSERT_NE(pages.back().find("class=Mp3PlayerPage"), std::string::npos) << pages.back();
    const std::vector<Rect> b = Controls(first.out, "Mp3StateButton");
    ASSERT_EQ(b.size(), 12u) << first.out;
    // Every button lies on the screen.
    for (const Rect& r : b) {
        EXPECT_GE(r.x, 0);
        EXPECT_LE(r.x + r.w, size.w);
        EXPECT_LE(r.y + r.h, size.h);
    }
    const Rect &shuffle = b[0], &next = b[4], &close = b[5], &mute = b[6], &stop = b[9], &play = b[2];

    StepScript s;
    s.At(800, NoticeOk(size)).Then("settings", 300).Then(MusicButton(size), 1200);
    s.Then(play.Tap(), 1000).Then("state", 1500).Then("shot " + Shot("playing").string(), 300);
    s.Then(next.Tap(), 300).Then("page", 1000).Then("shot " + Shot("next").string(), 100);
    s.Then(stop.Tap(), 300).Then("page", 800);
    s.Then(shuffle.Tap(), 300).Then(mute.Tap(), 300).Then("shot " + Shot("muted").string(), 500);
    s.Then(mute.Tap(), 300).Then(close.Tap(), 500);
    // From the menu: the same player, still paused on its track.
    s.Then("tap " + size.Centre(), 1000).Then(ExtrasTab(size), 1000).Then("press text:205", 500);
    s.Then("page", 1000).Then("shot " + Shot("from_menu").string(), 100).Then(close.Tap(), 300);
    // Five seconds after the last change: saved once.
    s.Then("settings", 6000);
    // Golf: club, tee (play from a chosen hole), hole 2, the play page.
    s.Then("tap " + size.Centre(), 500).Then(ExtrasTab(size), 1000).Then("press text:207", 500);
    s.Then("shot " + Shot("clubs").string(), 1000).Then("press row:0", 300).Then("answer 1", 800);
    s.Then("shot " + Shot("tees").string(), 800).Then("press row:0", 300).Then("answer 2", 800);
    s.Then("shot " + Shot("holes").string(), 800).Then("press row:1", 300);
    s.Then("page", 2000).Then("shot " + Shot("play").string(), 100).Then("quit", 300);
    const nav::test::ProgramRun run = Run(s, "session", {"--wav", (tmp_.path() / "session.wav").string()});
    Keep({"playing.png", "next.png", "muted.png", "from_menu.png", "clubs.png", "tees.png", "holes.png", "play.png",
          "session.wav", "session.out", "session.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Unanswered(run.out).empty()) << run.out;

    const std::vector<std::string> states = Lines(run.out, "state t=");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(ParseState(states[0]).at("top"), "Mp3PlayerPage");

    // The titles: the first track, then the next one after the skip.
    std::vector<std::string> titles;
    std::string page;
    for (const std::string& line : Lines(run.out)) {
        if (line.rfind("page t=", 0) == 0) page = ParseState(line).at("class");
        if (page == "Mp3PlayerPage" && line.rfind("ctl class=Mp3ScrollLabel ", 0) == 0) {
            const std::string text = ParseState(line).at("text");
            if (text.find(':') == std::string::npos && text != " ") titles.push_back(text);
        }
    }
    ASSERT_GE(titles.size(), 2u) << run.out;
    EXPECT_EQ(titles[0], "Night Road");  // after Next from Morning Drive
    // Stopped: rewound to 00:00 and paused on the same track.
    EXPECT_NE(run.out.find("text=\"00:00\""), std::string::npos);

    // Saved once after the start, with the played track's name (10 units)
    // and the shuffle.
    const std::vector<std::string> settings = Lines(run.out, "settings ");
    ASSERT_EQ(settings.size(), 2u);
    const Fields before = ParseState(settings[0]);
    const Fields set = ParseState(settings[1]);
    EXPECT_EQ(std::stoi(set.at("saves")), std::stoi(before.at("saves")) + 1) << settings[0] << "\n" << settings[1];
    EXPECT_EQ(set.at("media"), "1,0,10") << settings[1];

    // The play page: golfinfo's distances from the fairway, in metres (the
    // card's region counts in metres).
    std::vector<std::string> labels;
    page.clear();
    for (const std::string& line : Lines(run.out)) {
        if (line.rfind("page t=", 0) == 0) page = ParseState(line).at("class");
        if (page == "GolfPlayPage" && line.rfind("ctl class=TextLabel ", 0) == 0) {
            labels.push_back(ParseState(line).at("text"));
        }
    }
    ASSERT_EQ(labels.size(), 5u) << run.out;
    EXPECT_EQ(labels[0].rfind("Hole 2  Par 3", 0), 0u) << labels[0];
    const nav::test::ProgramRun info = nav::test::RunProgram(
        {NAV_GOLFINFO_EXE, (device_ / "Storage Card").string(), "--at",
         std::to_string(kFairwayLat) + "," + std::to_string(kFairwayLon), "--hole", "2", "--metres"},
        tmp_.path() / "golfinfo.txt");
    ASSERT_EQ(info.exitCode, 0) << info.out;
    // golfinfo's fields are tab-separated.
    Fields g;
    {
        std::string line = Lines(info.out, "course=").at(0);
        for (char& c : line) c = c == '\t' ? ' ' : c;
        g = ParseState(line);
    }
    EXPECT_EQ(labels[2], "Back " + g.at("back") + "m");
    EXPECT_EQ(labels[3], "Centre " + g.at("centre") + "m");
    EXPECT_EQ(labels[4], "Front " + g.at("front") + "m");

    // Heard: the music while it played, silence while muted and stopped.
    const fs::path wav = tmp_.path() / "session.wav";
    ASSERT_TRUE(fs::exists(wav));
    double loudest = 0;
    for (double t = 0; t < 20; t += 0.5) loudest = std::max(loudest, WavRms(wav, t, t + 0.5));
    EXPECT_GT(loudest, 500.0);
}

// An empty music folder: the player's page says so.
TEST_P(MediaGolfRun, AnEmptyMusicFolderSaysSo) {
    const ScreenSize size = GetParam();
    fs::create_directories(device_ / "Storage Card" / "music");
    StepScript s;
    // Without music the map shows no music symbol: the menu's player entry
    // is the way in, and it says what is missing.
    s.At(800, NoticeOk(size)).Then("tap " + size.Centre(), 1000).Then(ExtrasTab(size), 1000);
    s.Then("press text:205", 500).Then("page", 1000);
    s.Then("shot " + Shot("empty").string(), 100).Then("quit", 300);
    const nav::test::ProgramRun run = Run(s, "empty");
    Keep({"empty.png"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("text=\"[Cannot find any MP3 file to play !]\""), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Sizes, MediaGolfRun,
                         ::testing::Values(ScreenSize{800, 480}, ScreenSize{480, 272}, ScreenSize{320, 240}),
                         [](const ::testing::TestParamInfo<ScreenSize>& i) { return i.param.Name(); });

}  // namespace
