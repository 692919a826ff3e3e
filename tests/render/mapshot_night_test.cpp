// mapshot --scheme night: the fixture town's pond and river stay on the
// map at night, every pixel of them, in colours that stand clearly off the
// night ground, on the large and the small screens' palettes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mapshot_run.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/shell/display.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

struct NightRgb {
    int r, g, b;
    bool operator<(const NightRgb& o) const { return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b; }
};

// A colour as the frame's PNG holds it: packed for the display, then
// widened back to 8 bits.
NightRgb NightOnScreen(int r, int g, int b) {
    const uint16_t c = Display::PackColour(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
    return {((c >> 11) & 0x1F) * 255 / 31, ((c >> 5) & 0x3F) * 255 / 63, (c & 0x1F) * 255 / 31};
}

std::map<NightRgb, int> NightHistogram(const std::vector<uint8_t>& rgb) {
    std::map<NightRgb, int> h;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) ++h[{rgb[i], rgb[i + 1], rgb[i + 2]}];
    return h;
}

int NightDistance(NightRgb a, NightRgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

TEST(MapshotNightTest, WaterStaysVisibleAtNight) {
    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(NAV_FIXTURE_OSM, dir.path() / "card", cardbuilder::OsmCardOptions{},
                                              nullptr, &error))
        << error;
    const NightRgb dayWater = NightOnScreen(154, 242, 255), nightWater = NightOnScreen(53, 98, 130);
    const NightRgb river = NightOnScreen(70, 177, 193);
    const NightRgb nightGround = NightOnScreen(13, 62, 106);
    for (const char* size : {"800x480", "480x272", "320x240"}) {
        std::map<NightRgb, int> frames[2];
        for (int night = 0; night < 2; ++night) {
            const std::string out = (dir.path() / "water.png").string();
            const test::ToolRun r = test::Mapshot((dir.path() / "card").string() +
                                                  " --center 47.001,9.0028 --denominator 5000 --size " + size +
                                                  (night ? " --scheme night " : " ") + out);
            ASSERT_EQ(r.code, 0) << size << r.out;
            frames[night] = NightHistogram(test::ReadRgb(out));
        }
        const std::map<NightRgb, int>& day = frames[0];
        const std::map<NightRgb, int>& night = frames[1];
        // Every water pixel of the day is a water pixel at night.
        ASSERT_GT(day.count(dayWater), 0u) << size;
        EXPECT_GT(day.at(dayWater), 500) << size << ": the pond by day";
        EXPECT_EQ(night.count(nightWater) ? night.at(nightWater) : 0, day.at(dayWater)) << size << ": the pond";
        ASSERT_GT(day.count(river), 0u) << size;
        EXPECT_GT(day.at(river), 200) << size << ": the river by day";
        EXPECT_EQ(night.count(river) ? night.at(river) : 0, day.at(river)) << size << ": the river";
        // The night ground is the frame's commonest colour, and the water
        // stands off it.
        NightRgb ground{};
        int most = 0;
        for (const auto& [c, n] : night)
            if (n > most) most = n, ground = c;
        EXPECT_EQ(NightDistance(ground, nightGround), 0) << size;
        EXPECT_GE(NightDistance(nightWater, ground), 80) << size << ": the pond on the ground";
        EXPECT_GE(NightDistance(river, ground), 80) << size << ": the river on the ground";
        EXPECT_GE(NightDistance(river, nightWater), 80) << size << ": the river in the pond";
    }
}

}  // namespace
}  // namespace nav
