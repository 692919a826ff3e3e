// The map screen's styles: scheme families by layout, road widths by
// width, the night scheme, areas, lines, defaults and the sky.
#include <gtest/gtest.h>

#include "nav/screens/map/map_screen_styles.h"
#include "nav/shell/display.h"

namespace nav {
namespace {

uint16_t Rgb(int r, int g, int b) { return Display::PackColour(r, g, b); }

const MapLineStyle* Road(MapScreenStyles& s, uint32_t scale, int cls) {
    s.SetScale(scale);
    const MapLineStyle* out = nullptr;
    s.GetRoadStyle(cls, &out);
    return out;
}

const MapLineStyle* Outline(MapScreenStyles& s, uint32_t scale, int cls) {
    s.SetScale(scale);
    const MapLineStyle* out = nullptr;
    s.GetRoadOutlineStyle(cls, &out);
    return out;
}

TEST(MapScreenStylesTest, NightSchemeFromMinusOne) {
    MapScreenStyles s(nullptr, 800, 480);
    s.SetColourScheme(-1);
    EXPECT_EQ(s.colourScheme(), 9);
    const MapFillStyle* bg = nullptr;
    s.GetBackgroundStyle(&bg);
    EXPECT_EQ(bg->colour, Rgb(13, 62, 106));
    const MapFillStyle* water = nullptr;
    s.GetAreaStyle(14, &water);
    EXPECT_EQ(water->colour, Rgb(53, 98, 130));
    // Out of range: the scheme stays.
    s.SetColourScheme(12);
    EXPECT_EQ(s.colourScheme(), 9);
}

TEST(MapScreenStylesTest, FamiliesAndWidthsByLayout) {
    struct Case {
        int32_t w, h;
        uint16_t background;  // scheme 0
        int32_t class0At2500;
    };
    const Case cases[] = {{800, 480, Rgb(110, 230, 120), 24},
                          {480, 272, Rgb(110, 230, 120), 22},
                          {320, 240, Rgb(154, 254, 155), 22}};
    for (const Case& c : cases) {
        MapScreenStyles s(nullptr, c.w, c.h);
        const MapFillStyle* bg = nullptr;
        s.GetBackgroundStyle(&bg);
        EXPECT_EQ(bg->colour, c.background) << c.w;
        EXPECT_EQ(Road(s, 2500, 0)->width, c.class0At2500) << c.w;
        // The outline is 2E wider: E = 4 for class 0 at the finest level.
        EXPECT_EQ(Outline(s, 2500, 0)->width, c.class0At2500 + 8) << c.w;
    }
}

TEST(MapScreenStylesTest, RoadColoursAndOutlines) {
    MapScreenStyles s(nullptr, 800, 480);
    s.SetColourScheme(8);
    EXPECT_EQ(Road(s, 20000, 2)->colour, Rgb(255, 0, 0));
    EXPECT_EQ(Outline(s, 20000, 2)->colour, Rgb(93, 11, 11));
    EXPECT_EQ(Road(s, 20000, 4)->width, 5);
    EXPECT_EQ(Outline(s, 20000, 4)->width, 7);
    // At 1:5,000,000 only class 0 has a road line; class 1 an outline only.
    EXPECT_EQ(Road(s, 5000000, 1)->width, 0);
    s.SetScale(5000000);
    EXPECT_TRUE(s.HasRoadOutline(1));
    EXPECT_FALSE(s.HasRoadOutline(2));
    // One-way roads take the default: 1 pixel in the default colour.
    const MapLineStyle* oneWay = Road(s, 20000, kOneWayRoadClass);
    EXPECT_EQ(oneWay->width, 1);
    EXPECT_EQ(oneWay->colour, Rgb(0, 0, 0));
}

TEST(MapScreenStylesTest, AreasAndLines) {
    MapScreenStyles s(nullptr, 800, 480);
    s.SetColourScheme(3);
    const struct {
        int type;
        uint16_t colour;
    } areas[] = {{2, Rgb(193, 177, 163)},  // the small-screen background of scheme 3
                 {12, Rgb(221, 221, 221)}, {13, Rgb(255, 229, 199)}, {29, Rgb(201, 228, 197)},
                 {42, Rgb(200, 238, 195)}, {63, Rgb(189, 145, 113)}, {3, Rgb(0, 0, 0)},
                 {64, Rgb(0, 0, 0)}};
    for (const auto& a : areas) {
        const MapFillStyle* f = nullptr;
        s.GetAreaStyle(a.type, &f);
        EXPECT_EQ(f->colour, a.colour) << a.type;
        EXPECT_EQ(f->mode, 0);
    }
    const MapLineStyle* rail = nullptr;
    s.GetLineStyle(3, &rail);
    EXPECT_EQ(rail->colour, Rgb(56, 59, 63));
    EXPECT_EQ(rail->width, 4);
    EXPECT_EQ(rail->pattern, 3);
    const MapLineStyle* other = nullptr;
    s.GetLineStyle(99, &other);
    EXPECT_EQ(other->width, 1);
}

TEST(MapScreenStylesTest, SkyByDayAndNight) {
    MapScreenStyles wide(nullptr, 800, 480);
    MapScreenStyles small(nullptr, 320, 240);
    EXPECT_EQ(wide.GetSkyHeight(), 60);
    EXPECT_EQ(small.GetSkyHeight(), 20);
    const MapSkyStyle* sky = nullptr;
    wide.GetSkyStyle(&sky);
    EXPECT_EQ(sky->firstFrame, 17);
    EXPECT_EQ(sky->pictureCount, 6);
    EXPECT_EQ(sky->gradient, 4);
    EXPECT_EQ(sky->top, 0x97DF);
    EXPECT_EQ(sky->second, 0x0D7F);
    wide.SetColourScheme(-1);
    wide.GetSkyStyle(&sky);
    EXPECT_EQ(sky->firstFrame, 23);
    EXPECT_EQ(sky->top, 0x1A16);
    EXPECT_EQ(sky->second, 0x006B);
}

}  // namespace
}  // namespace nav
