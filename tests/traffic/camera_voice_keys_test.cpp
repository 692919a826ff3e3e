// Every voice key the camera warner can ask for has a prompt in both voice
// sources of the card (English and French): the speed keys of every cell
// of its table, and the keys it speaks on drives past a point of each type
// and through a section to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "nav/cardbuilder/voice_sources.h"
#include "nav/cardbuilder/warn_db_writer.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/geodesy.h"
#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"
#include "nav/traffic/camera_warner.h"
#include "nav/userdata/settings.h"
#include "warner_voice.h"

namespace nav {
namespace {
namespace camera_voice_keys_test {

using cardbuilder::WarnDbPoint;

constexpr uint32_t kWaitMs = 60000;  // a safety net, never a schedule
constexpr double kBaseLat = 42.5;
constexpr double kBaseLon = 1.5;
constexpr double kMetresPerDegree = 111090.0;

double Lat(double metresNorth) { return kBaseLat + metresNorth / kMetresPerDegree; }

WarnDbPoint At(double metresNorth, uint8_t type, uint8_t subKind, uint8_t unit, double value) {
    WarnDbPoint p;
    p.lat = static_cast<int32_t>(Lat(metresNorth) * 100000.0);
    p.lon = static_cast<int32_t>(kBaseLon * 100000.0);
    p.type = type;
    p.subKind = subKind;
    p.direction = 1;
    p.unit = unit;
    p.value = value;
    return p;
}

class OpenRoads final : public CameraRoads {
public:
    bool Open(MapDb*) override { return true; }
    void Close() override {}
    LinkFacts GetLinkFacts(const LinkRef&) override { return {}; }
    bool IsPointReachable(const LinkRef&, int32_t, MapPoint, int32_t) override { return true; }
};

// What the warner says on a drive north along the base meridian, one fix
// at each distance (metres north of the base), in school hours.
std::vector<std::vector<std::string>> Said(const std::vector<WarnDbPoint>& points,
                                           const std::vector<double>& fixes) {
    test::TempDir dir;
    EXPECT_TRUE(platform::DeviceFs::SetRoot(dir.path()));
    std::string error;
    EXPECT_TRUE(cardbuilder::WriteWarnDb(dir / "warn.db", cardbuilder::WarnDbLines(points), {}, &error)) << error;
    traffic_test::RecordingVoice voice;
    OpenRoads roads;
    Settings settings{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    SharedState shared;
    shared.localWeekDay = 3;
    shared.localHour = 8;
    shared.localMinute = 45;
    {
        CameraWarner w;
        w.SetVoice(&voice);
        w.SetRoads(&roads);
        w.SetSettings(&settings);
        w.SetSharedState(&shared);
        w.SetMessageSink([](const WndMsg&) {});
        w.Enable(1, 1);
        w.Start("\\warn.db", "\\warn.inf", nullptr);
        EXPECT_TRUE(w.WaitUntilEvaluated(kWaitMs));
        for (double north : fixes) {
            MatchedPosition m;
            m.fix.valid = 1;
            m.matchType = 1;
            MapPoint p;
            DegreesToMap(kBaseLon, Lat(north), &p);
            m.x = p.x;
            m.y = p.y;
            m.heading = 0;
            m.candidateCount = 1;
            m.candidateWords[0] = 12;
            w.SetPosition(m, 0);
            EXPECT_TRUE(w.WaitUntilEvaluated(kWaitMs));
        }
    }
    platform::DeviceFs::ClearRoot();
    return voice.said();
}

std::set<std::string> PromptKeys(const char* language) {
    cardbuilder::VoiceSource source;
    std::string error;
    const auto path = std::filesystem::path(NAV_VOICE_SOURCES_DIR) / (std::string(language) + ".txt");
    EXPECT_TRUE(cardbuilder::LoadVoiceSource(path, &source, &error)) << error;
    std::set<std::string> keys;
    for (const auto& p : source.prompts) {
        keys.insert(p.key);
        EXPECT_FALSE(p.segments.empty()) << language << " " << p.key;
    }
    return keys;
}

TEST(CameraVoiceKeys, EveryKeyTheWarnerAsksForIsInBothVoiceSources) {
    std::set<std::string> asked;
    for (int v = 0; v <= 160; v += 5) {
        for (bool mphPoint : {false, true}) {
            for (bool imperial : {false, true}) {
                if (const char* k = CameraWarner::SpeedKey(v, mphPoint, imperial)) asked.insert(k);
            }
        }
    }
    EXPECT_EQ(asked.size(), 29u);  // 14 km/h, 14 mph, check_speed

    // One point of each type ahead (every category), section starts and
    // ends among them, then a whole section to its end.
    std::vector<WarnDbPoint> singles;
    for (uint8_t type = 0; type <= 26; ++type) singles.push_back(At(0, type, 0, 1, 50));
    singles.push_back(At(0, 3, 1, 1, 50));
    singles.push_back(At(0, 3, 2, 1, 50));
    singles.push_back(At(0, 1, 0, 0, 0));
    for (const WarnDbPoint& p : singles) {
        const auto said = Said({p}, {-150});
        ASSERT_EQ(said.size(), 1u) << "type " << int(p.type) << " sub-kind " << int(p.subKind);
        asked.insert(said[0].begin(), said[0].end());
    }
    const auto section = Said({At(0, 3, 1, 1, 80), At(2000, 3, 2, 1, 80)}, {-250, 50, 1000, 1750, 2050});
    ASSERT_FALSE(section.empty());
    EXPECT_EQ(section.back(), (std::vector<std::string>{"specs_end"}));
    for (const auto& s : section) asked.insert(s.begin(), s.end());

    for (const char* k : {"camera_prefix", "gatso", "school", "lowbridge", "rlc", "specs", "specs_start"}) {
        EXPECT_EQ(asked.count(k), 1u) << k;
    }
    for (const char* language : {"en", "fr"}) {
        const std::set<std::string> have = PromptKeys(language);
        for (const std::string& k : asked) EXPECT_EQ(have.count(k), 1u) << language << " lacks " << k;
    }
}

}  // namespace camera_voice_keys_test
}  // namespace
}  // namespace nav
