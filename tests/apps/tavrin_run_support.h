// Helpers of the program's headless runs: a card made by the card
// builder's program, the lines of an output, and state lines as fields.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/card_layout.h"
#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/shell/startup.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"

namespace tavrin_test {

namespace fs = std::filesystem;
using Fields = std::map<std::string, std::string>;

// Great-circle distance in metres.
inline double MetresBetween(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    const double dLat = (lat2 - lat1) * kRad, dLon = (lon2 - lon1) * kRad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * 6371000.0 * std::asin(std::sqrt(a));
}

// From "lat,lon" (as the state and route lines give points); a huge
// distance when the text is no point.
inline double MetresFrom(const std::string& latLon, double lat, double lon) {
    const size_t comma = latLon.find(',');
    if (comma == std::string::npos) return 1e9;
    return MetresBetween(std::atof(latLon.substr(0, comma).c_str()), std::atof(latLon.substr(comma + 1).c_str()), lat,
                         lon);
}

// A script assembled step by step, each step gapMs after the one before
// unless told otherwise.
class StepScript {
public:
    explicit StepScript(int gapMs = 500) : gap_(gapMs) {}
    StepScript& At(int ms, const std::string& step) {
        t_ = std::max(t_, ms);
        text_ += std::to_string(t_) + " " + step + "\n";
        return *this;
    }
    StepScript& Then(const std::string& step, int gapMs = -1) { return At(t_ + (gapMs < 0 ? gap_ : gapMs), step); }
    const std::string& text() const { return text_; }

private:
    int gap_;
    int t_ = 0;
    std::string text_;
};

// A screen size as the program's --screen option names it.
struct ScreenSize {
    int w, h;
    std::string Name() const { return std::to_string(w) + "x" + std::to_string(h); }
    std::string Centre() const { return std::to_string(w / 2) + " " + std::to_string(h / 2); }
};

// NMEA sentences with their checksum.
inline std::string Sentence(const std::string& body) {
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail + "\r\n";
}

// An angle as NMEA writes it: "ddmm.mmmm" (width 2) or "dddmm.mmmm"
// (width 3); the hemisphere goes in a field of its own.
inline std::string NmeaAngle(double degrees, int width) {
    const double a = std::fabs(degrees);
    const int d = static_cast<int>(a);
    char text[32];
    std::snprintf(text, sizeof text, "%0*d%07.4f", width, d, (a - d) * 60.0);
    return text;
}

// The receiver standing at a point for a few minutes.
inline void WriteStandingLog(const fs::path& path, double lat, double lon) {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 240; ++i) {
        char t[16];
        std::snprintf(t, sizeof t, "10%02d%02d.00", i / 60, i % 60);
        const std::string pos = NmeaAngle(lat, 2) + ",N," + NmeaAngle(lon, 3) + ",E";
        out << Sentence(std::string("GPGGA,") + t + "," + pos + ",1,08,1.0,300.0,M,47.0,M,,");
        out << Sentence(std::string("GPRMC,") + t + ",A," + pos + ",0.0,0.0,150626,,,A");
    }
}

// The start-up notice's OK button, as a tap.
inline std::string NoticeOk(const ScreenSize& s) {
    if (s.w == 480) return "tap 400 220";
    if (s.w == 320) return "tap 270 200";
    return "tap 680 380";
}

// A real extract of the shared data.
inline std::string ExtractPath(const std::string& file) {
    return std::string(NAV_TEST_DATA_DIR) + "/../../data/osm/" + file;
}

inline std::string ReadText(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// "key=value key="quoted value"" into fields (quotes taken off).
inline Fields ParseState(const std::string& line) {
    Fields f;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const size_t eq = line.find('=', i);
        const size_t sp = line.find(' ', i);
        if (eq == std::string::npos || (sp != std::string::npos && sp < eq)) {
            i = sp == std::string::npos ? line.size() : sp + 1;
            continue;
        }
        const std::string key = line.substr(i, eq - i);
        std::string value;
        size_t j = eq + 1;
        if (j < line.size() && line[j] == '"') {
            for (++j; j < line.size() && line[j] != '"'; ++j) {
                if (line[j] == '\\' && j + 1 < line.size()) ++j;
                value += line[j];
            }
            ++j;
        } else {
            while (j < line.size() && line[j] != ' ') value += line[j++];
        }
        f[key] = value;
        i = j;
    }
    return f;
}

inline std::vector<std::string> Lines(const std::string& text, const std::string& prefix = "") {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
}

inline int Int(const Fields& f, const std::string& key) {
    const auto it = f.find(key);
    EXPECT_NE(it, f.end()) << "no field " << key;
    return it == f.end() ? 0 : std::atoi(it->second.c_str());
}

inline double Num(const Fields& f, const std::string& key) {
    const auto it = f.find(key);
    return it == f.end() ? 0 : std::atof(it->second.c_str());
}

// A card the card builder's program makes once per source for the whole
// run (with its junction pictures), English texts. Tests that never listen
// to the program take it without voice prompts, which halves its making.
// The including test defines NAV_MKCARD_EXE and NAV_CARD_TEXTS_DIR.
enum class Voices { kSpoken, kNone };
inline const fs::path& Card(const std::string& source, const std::string& region, Voices voices = Voices::kSpoken,
                            const std::vector<std::string>& options = {}) {
    std::string key = source + (voices == Voices::kNone ? "|silent" : "");
    for (const std::string& o : options) key += "|" + o;
    static std::map<std::string, std::unique_ptr<nav::test::TempDir>> dirs;
    auto& dir = dirs[key];
    if (!dir) {
        dir = std::make_unique<nav::test::TempDir>();
        std::vector<std::string> args = {NAV_MKCARD_EXE, "--region=" + region,
                                         "--texts=" NAV_CARD_TEXTS_DIR "/en.txt"};
        if (voices == Voices::kNone) args.push_back("--voices=none");
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(source);
        args.push_back((dir->path() / "card").string());
        const nav::test::ProgramRun made = nav::test::RunProgram(args, dir->path() / "mkcard.txt");
        EXPECT_EQ(made.exitCode, 0) << made.out;
    }
    static std::map<std::string, fs::path> cards;
    return cards[key] = dir->path() / "card";
}

// Makes `device` a device folder whose storage card is a copy of `card`,
// laid out as the program looks for it.
inline void PutCardOnDevice(const fs::path& card, const fs::path& device) {
    fs::create_directories(device);
    fs::copy(card, device / "Storage Card", fs::copy_options::recursive);
    std::string error;
    EXPECT_TRUE(nav::cardbuilder::LayoutCard(device / "Storage Card", {}, &error)) << error;
}

// A shot of a run, NNNN.png in its folder.
struct Png {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool Red(int32_t x, int32_t y) const { return R(x, y) > 180 && G(x, y) < 80 && B(x, y) < 80; }
    int R(int32_t x, int32_t y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    int G(int32_t x, int32_t y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 1]; }
    int B(int32_t x, int32_t y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 2]; }
};

inline Png ReadShot(const fs::path& dir, int n) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", n);
    Png p;
    std::string error;
    EXPECT_TRUE(nav::cardbuilder::ReadPngRgba(dir / name, &p.width, &p.height, &p.rgba, &error)) << error;
    return p;
}

// The demo card on a device of platform 1 (a truck edition keeping its
// save files in \Temp), with the start-up lock on and the PIN set: the
// program starts behind the PIN keypad.
inline fs::path LockedStartDevice(const fs::path& device, int32_t pin) {
    fs::create_directories(device / "Temp");
    PutCardOnDevice(Card(NAV_DEMO_OSM, "de", Voices::kNone), device);
    EXPECT_TRUE(nav::platform::DeviceFs::SetRoot(device));
    {
        EXPECT_TRUE(nav::EnsureSaveFiles("\\Temp\\ext", 2 * nav::UserDataStore::kRecordSize));
        EXPECT_TRUE(nav::EnsureSaveFiles("\\Temp\\bext", 2 * nav::UserDataStore::kRecordSize));
        nav::UserDataStore store;
        EXPECT_TRUE(store.Open("\\Temp\\ext", "\\Temp\\bext"));
        nav::Settings settings(&store, 88, 98, 6, 5241, 0, 1, 10, 0);
        EXPECT_TRUE(settings.SetDefaults());
        settings.SetStartLockOn(1);
        EXPECT_TRUE(settings.SetStartPin(pin));
        EXPECT_TRUE(settings.Save());
    }
    nav::platform::DeviceFs::ClearRoot();
    return device;
}

// A device of `dir`/`name` with the card of the extract, and a slow drive's
// receiver log from `from` towards `to` made by the route program: the
// vehicle stays near its start for the whole of a script. The including
// test defines NAV_ROUTE_EXE.
inline fs::path SlowDriveDevice(const fs::path& dir, const std::string& extract, const std::string& region,
                                const std::string& name, const std::string& from, const std::string& to,
                                fs::path* log) {
    const fs::path device = dir / name;
    PutCardOnDevice(Card(extract, region, Voices::kNone), device);
    *log = dir / (name + ".nmea");
    const nav::test::ProgramRun tool =
        nav::test::RunProgram({NAV_ROUTE_EXE, (device / "Storage Card").string(), from, to, "--nmea", log->string(),
                               "--kmh", "3"},
                              dir / (name + "-route.txt"), nav::test::ErrorOutput::kApart);
    EXPECT_EQ(tool.exitCode, 0) << tool.out;
    return device;
}

// A headless run of the script on the device with the receiver log as its
// GPS, the script and the program's output kept in `dir` as <name>.txt and
// <name>.out. The including test defines NAV_TAVRIN_EXE.
inline nav::test::ProgramRun RunWithLog(const fs::path& dir, const fs::path& device, const fs::path& log,
                                        const ScreenSize& size, const StepScript& script, const std::string& name,
                                        const std::string& oem, const std::vector<std::string>& extra = {}) {
    std::ofstream(dir / (name + ".txt")) << script.text();
    std::vector<std::string> args = {NAV_TAVRIN_EXE, "--root", device.string(), "--headless", "--script",
                                     (dir / (name + ".txt")).string(), "--screen=" + size.Name(),
                                     "--platform_type=NAVIGATION", "--oem_info=" + oem, "--gps-log", log.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return nav::test::RunProgram(args, dir / (name + ".out"), nav::test::ErrorOutput::kApart);
}

// The script's presses and typing the program found nothing to answer.
inline std::vector<std::string> Unanswered(const std::string& out) {
    std::vector<std::string> missed;
    for (const std::string& l : Lines(out, "press "))
        if (l.size() >= 5 && l.compare(l.size() - 5, 5, " none") == 0) missed.push_back(l);
    for (const std::string& l : Lines(out, "type "))
        if (l.find(" no key") != std::string::npos) missed.push_back(l);
    return missed;
}

// The valid blocks the save-file dump's resave output lists; each must
// have read back the same.
inline int SameValidBlocks(const std::string& resaveOut) {
    int valid = 0;
    for (const std::string& l : Lines(resaveOut, "block ")) {
        const Fields f = ParseState(l);
        if (f.at("valid") != "1") continue;
        ++valid;
        EXPECT_EQ(f.at("same"), "1") << l;
    }
    return valid;
}

// Where a control of a `page` step's dump lies; a tap at its centre.
struct ControlBox {
    int x = 0, y = 0, w = 0, h = 0;
    std::string Tap() const { return "tap " + std::to_string(x + w / 2) + " " + std::to_string(y + h / 2); }
};

// What a `page` step prints: the page's class, its controls from the `ctl`
// lines and every line up to the next dump. Runs read buttons that have
// no fixed place from a first run's dumps, to tap them in a second.
struct PageDump {
    std::string cls;
    struct Control {
        std::string cls, text;
        ControlBox box;
    };
    std::vector<Control> controls;
    std::vector<std::string> lines;
};

inline std::vector<PageDump> PageDumps(const std::string& out) {
    std::vector<PageDump> pages;
    for (const std::string& line : Lines(out)) {
        if (line.rfind("page t=", 0) == 0) {
            pages.push_back({ParseState(line).at("class"), {}, {}});
            continue;
        }
        if (pages.empty()) continue;
        pages.back().lines.push_back(line);
        if (line.rfind("ctl class=", 0) != 0) continue;
        const Fields f = ParseState(line);
        pages.back().controls.push_back({f.at("class"), f.at("text"), {Int(f, "x"), Int(f, "y"), Int(f, "w"), Int(f, "h")}});
    }
    return pages;
}

// Copies the run's pictures "<name>.png" from `from` to the folder the
// environment variable `dirVariable` names, if set, as
// "<prefix>_<name>.png"; the runs leave them for a look by eye only.
inline void KeepShots(const fs::path& from, const char* dirVariable, const std::string& prefix,
                      const std::vector<std::string>& names) {
    const char* dir = std::getenv(dirVariable);
    if (dir == nullptr) return;
    fs::create_directories(dir);
    for (const std::string& n : names) {
        const fs::path shot = from / (n + ".png");
        if (fs::exists(shot)) {
            fs::copy_file(shot, fs::path(dir) / (prefix + "_" + n + ".png"), fs::copy_options::overwrite_existing);
        }
    }
}

// Copies `file` under its own name to the folder the environment variable
// `dirVariable` names, if set; a copy that fails leaves the run alone.
inline void KeepFile(const fs::path& file, const char* dirVariable) {
    const char* dir = std::getenv(dirVariable);
    if (dir == nullptr) return;
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::copy_file(file, fs::path(dir) / file.filename(), fs::copy_options::overwrite_existing, ec);
}

}  // namespace tavrin_test
