// Which style each road gets at street level: the carriageways of a divided
// motorway and a roundabout are drawn in their class, only a minor one-way
// street in the thin one-way style.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/test/temp_dir.h"
#include "mapshot_run.h"

namespace nav {
namespace {

struct Rgb {
    int r, g, b;
};

// True when a pixel within two of (x, y) has the colour (give or take what
// the screen's 16-bit colours lose).
bool ColourNear(const std::vector<uint8_t>& rgb, int width, int x, int y, Rgb c) {
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const size_t i = (static_cast<size_t>(y + dy) * static_cast<size_t>(width) + static_cast<size_t>(x + dx)) * 3;
            if (std::abs(rgb[i] - c.r) <= 4 && std::abs(rgb[i + 1] - c.g) <= 4 && std::abs(rgb[i + 2] - c.b) <= 4) {
                return true;
            }
        }
    }
    return false;
}

TEST(RoadClassStyles, OneWayCarriagewaysKeepTheirClassMinorOneWayStreetsAreThin) {
    test::TempDir dir;
    std::string error;
    const std::string osm = std::string(std::getenv("NAV_TEST_DATA") ? std::getenv("NAV_TEST_DATA") : "tests/data") +
                            "/osm/oneway_classes.osm";
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(osm, dir.path() / "card", cardbuilder::OsmCardOptions{}, nullptr, &error))
        << error;
    // One metre a pixel around the fixture's origin: x = 400 + east metres,
    // y = 240 - north metres.
    const std::string out = (dir.path() / "classes.png").string();
    const test::ToolRun run = test::Mapshot((dir.path() / "card").string() +
                                            " --center 47.0,9.0 --scale 1 --size 800x480 --north-up --no-labels " + out);
    ASSERT_EQ(run.code, 0) << run.out;
    const std::vector<uint8_t> rgb = test::ReadRgb(out);
    ASSERT_EQ(rgb.size(), 800u * 480u * 3u);
    const Rgb motorway{0, 67, 254}, tertiary{139, 174, 90}, oneWayStyle{0, 0, 0};
    const struct {
        const char* what;
        int x, y;
        Rgb colour;
        bool expected;
    } cases[] = {
        {"northbound motorway half in the motorway colour", 220, 150, motorway, true},
        {"southbound motorway half in the motorway colour", 280, 150, motorway, true},
        {"northbound motorway half not a hairline", 220, 150, oneWayStyle, false},
        {"roundabout in its tertiary colour", 650, 200, tertiary, true},
        {"roundabout not a hairline", 650, 200, oneWayStyle, false},
        {"one-way residential street in the one-way style", 460, 150, oneWayStyle, true},
    };
    for (const auto& c : cases) EXPECT_EQ(ColourNear(rgb, 800, c.x, c.y, c.colour), c.expected) << c.what;
}

}  // namespace
}  // namespace nav
