#include "nav/screens/map/map_screen_styles.h"

#include <mutex>

#include "nav/shell/display.h"
#include "nav/ui/bitmap_archive.h"

namespace nav {

namespace {

struct Rgb {
    uint8_t r, g, b;
};

uint16_t Pack(Rgb c) { return Display::PackColour(c.r, c.g, c.b); }

// Per scheme: background, then inner / outline colours of road classes 0 to 4.
struct Scheme {
    Rgb background;
    Rgb inner[kMapRoadClasses];
    Rgb outline[kMapRoadClasses];
};

constexpr Scheme kLargeSchemes[10] = {
    {{110, 230, 120}, {{0, 67, 254}, {1, 161, 1}, {0, 126, 255}, {139, 174, 90}, {207, 170, 180}},
     {{1, 30, 110}, {0, 75, 0}, {8, 23, 62}, {66, 96, 25}, {102, 52, 66}}},
    {{156, 153, 189}, {{13, 89, 177}, {98, 41, 130}, {118, 130, 204}, {160, 190, 218}, {193, 224, 224}},
     {{7, 45, 88}, {54, 19, 73}, {38, 46, 94}, {60, 60, 77}, {98, 41, 130}}},
    {{110, 146, 159}, {{212, 136, 159}, {30, 109, 89}, {47, 111, 164}, {164, 160, 143}, {219, 211, 211}},
     {{100, 47, 63}, {8, 37, 47}, {8, 55, 94}, {60, 60, 77}, {74, 23, 102}}},
    {{193, 177, 163}, {{84, 123, 172}, {42, 132, 100}, {206, 155, 117}, {188, 166, 192}, {238, 129, 148}},
     {{27, 55, 88}, {5, 68, 46}, {97, 56, 25}, {83, 57, 88}, {134, 67, 78}}},
    {{165, 176, 202}, {{72, 36, 115}, {177, 106, 173}, {134, 100, 174}, {92, 113, 107}, {113, 121, 151}},
     {{36, 12, 64}, {103, 48, 100}, {74, 45, 108}, {27, 49, 43}, {48, 55, 84}}},
    {{205, 70, 16}, {{251, 209, 82}, {154, 38, 19}, {238, 161, 115}, {235, 215, 205}, {142, 129, 154}},
     {{69, 53, 6}, {70, 23, 15}, {205, 70, 16}, {75, 51, 39}, {55, 43, 66}}},
    {{66, 130, 207}, {{16, 56, 132}, {92, 39, 134}, {45, 104, 145}, {222, 180, 21}, {225, 245, 170}},
     {{3, 22, 57}, {44, 19, 64}, {12, 35, 52}, {59, 47, 3}, {49, 63, 11}}},
    {{204, 152, 112}, {{79, 104, 133}, {76, 119, 32}, {140, 97, 152}, {193, 166, 193}, {222, 65, 86}},
     {{9, 18, 30}, {24, 44, 4}, {65, 40, 72}, {41, 21, 41}, {42, 7, 11}}},
    {{255, 241, 217}, {{11, 75, 220}, {1, 130, 0}, {255, 0, 0}, {255, 180, 0}, {207, 180, 222}},
     {{16, 39, 91}, {0, 61, 0}, {93, 11, 11}, {81, 57, 0}, {83, 58, 97}}},
    {{13, 62, 106}, {{153, 87, 9}, {73, 127, 52}, {58, 128, 169}, {169, 56, 123}, {154, 153, 93}},
     {{63, 35, 2}, {15, 54, 0}, {26, 29, 84}, {140, 14, 88}, {97, 96, 24}}},
};

constexpr Scheme kSmallSchemes[10] = {
    {{154, 254, 155}, {{0, 67, 254}, {0, 197, 47}, {88, 185, 253}, {186, 183, 169}, {219, 211, 211}},
     {{1, 30, 110}, {1, 68, 17}, {1, 94, 161}, {124, 124, 140}, {137, 77, 161}}},
    {{179, 178, 190}, {{101, 153, 197}, {139, 82, 161}, {199, 205, 239}, {202, 220, 236}, {222, 239, 239}},
     {{1, 66, 122}, {54, 0, 75}, {60, 1, 85}, {124, 124, 140}, {137, 77, 161}}},
    {{110, 146, 159}, {{212, 184, 193}, {39, 85, 100}, {161, 198, 224}, {186, 183, 169}, {219, 211, 211}},
     {{0, 79, 180}, {1, 62, 63}, {8, 52, 65}, {124, 124, 140}, {137, 77, 161}}},
    {{193, 177, 163}, {{142, 163, 184}, {103, 168, 148}, {229, 199, 173}, {219, 206, 221}, {236, 131, 145}},
     {{0, 79, 180}, {85, 0, 42}, {83, 0, 32}, {124, 124, 140}, {137, 77, 161}}},
    {{184, 189, 203}, {{89, 52, 132}, {139, 111, 172}, {180, 148, 211}, {122, 134, 132}, {136, 149, 181}},
     {{37, 0, 78}, {87, 56, 123}, {76, 61, 104}, {124, 124, 140}, {137, 77, 161}}},
    {{235, 126, 49}, {{253, 231, 145}, {227, 76, 5}, {238, 161, 119}, {232, 222, 215}, {208, 203, 210}},
     {{122, 98, 98}, {81, 20, 1}, {64, 26, 7}, {132, 126, 126}, {122, 92, 126}}},
    {{130, 182, 230}, {{29, 95, 156}, {86, 2, 150}, {73, 134, 189}, {239, 213, 77}, {239, 227, 201}},
     {{0, 0, 0}, {38, 0, 66}, {2, 68, 128}, {124, 124, 140}, {137, 77, 161}}},
    {{228, 197, 169}, {{142, 163, 184}, {140, 174, 90}, {187, 157, 193}, {219, 206, 221}, {236, 131, 145}},
     {{0, 79, 180}, {85, 0, 42}, {83, 0, 32}, {124, 124, 140}, {137, 77, 161}}},
    {{255, 248, 235}, {{52, 138, 237}, {22, 181, 1}, {252, 0, 0}, {252, 212, 2}, {229, 214, 235}},
     {{0, 79, 171}, {8, 69, 0}, {98, 0, 0}, {250, 2, 2}, {137, 77, 161}}},
    {{13, 62, 106}, {{153, 87, 9}, {73, 127, 52}, {58, 128, 169}, {169, 56, 123}, {154, 153, 93}},
     {{63, 35, 2}, {15, 54, 0}, {26, 29, 84}, {140, 14, 88}, {97, 96, 24}}},
};

// Area fill colours: types listed with their day and night colour; type 2
// (the sea's land-side fill) takes the small-screen background by day.
struct AreaColour {
    int type;
    Rgb day;
    Rgb night;
};

constexpr AreaColour kAreaColours[] = {
    {1, {154, 242, 255}, {53, 98, 130}},   {14, {154, 242, 255}, {53, 98, 130}},
    {17, {154, 242, 255}, {53, 98, 130}},  {34, {154, 242, 255}, {53, 98, 130}},
    {35, {154, 242, 255}, {53, 98, 130}},  {53, {154, 242, 255}, {53, 98, 130}},
    {2, {0, 0, 0}, {13, 62, 106}},         {12, {221, 221, 221}, {186, 108, 69}},
    {13, {255, 229, 199}, {109, 71, 100}}, {15, {233, 233, 233}, {0, 92, 105}},
    {19, {233, 233, 233}, {0, 92, 105}},   {29, {201, 228, 197}, {153, 130, 87}},
    {32, {189, 209, 233}, {99, 115, 181}}, {62, {189, 209, 233}, {99, 115, 181}},
    {33, {239, 239, 239}, {95, 125, 46}},  {57, {239, 239, 239}, {95, 125, 46}},
    {42, {200, 238, 195}, {31, 86, 51}},   {43, {200, 238, 195}, {31, 86, 51}},
    {45, {200, 238, 195}, {31, 86, 51}},   {48, {255, 243, 202}, {194, 179, 133}},
    {55, {255, 238, 180}, {166, 133, 46}}, {63, {189, 145, 113}, {169, 91, 51}},
};

// Line types 0 to 3: colour, width, pattern style.
struct LineLook {
    Rgb colour;
    int32_t width;
    int32_t pattern;
};
constexpr LineLook kLines[kMapLineTypes] = {
    {{128, 128, 128}, 1, 0}, {{70, 177, 193}, 3, 0}, {{60, 159, 175}, 2, 0}, {{56, 59, 63}, 4, 3}};

// Inner road widths per scale level and class, on 800-wide screens and on
// others, and the outline's extra E on each side.
constexpr int32_t kWideRoads[kScaleLevelCount][kMapRoadClasses] = {
    {4, 0, 0, 0, 0},     {4, 0, 0, 0, 0},      {4, 2, 0, 0, 0},      {8, 4, 4, 0, 0},
    {10, 8, 4, 0, 0},    {12, 10, 8, 6, 0},    {14, 12, 10, 8, 5},   {18, 16, 14, 12, 10},
    {20, 18, 16, 14, 12}, {24, 22, 20, 18, 16}};
constexpr int32_t kNarrowRoads[kScaleLevelCount][kMapRoadClasses] = {
    {2, 0, 0, 0, 0},     {2, 0, 0, 0, 0},      {2, 1, 0, 0, 0},      {5, 2, 2, 0, 0},
    {8, 4, 3, 0, 0},     {10, 8, 6, 4, 0},     {12, 10, 8, 5, 2},    {16, 14, 12, 10, 6},
    {18, 16, 14, 12, 10}, {22, 20, 18, 16, 14}};
constexpr int32_t kOutlineExtra[kScaleLevelCount][kMapRoadClasses] = {
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 1, 0},
    {2, 2, 2, 1, 0}, {2, 2, 2, 1, 1}, {2, 2, 2, 2, 1}, {3, 3, 2, 2, 1}, {4, 4, 3, 3, 2}};

constexpr int32_t kSkyFirstFrameDay = 17;
constexpr int32_t kSkyFirstFrameNight = 23;

}  // namespace

MapScreenStyles::MapScreenStyles(Display* display, int32_t screenWidth, int32_t screenHeight)
    : width_(screenWidth),
      height_(screenHeight),
      large_(screenWidth >= 480),
      wide_(screenWidth == 800) {
    StyleTableSizes sizes;
    sizes.areaTypes = kMapAreaTypes;
    sizes.lineTypes = kMapLineTypes;
    sizes.roadClasses = kMapRoadClasses;
    sizes.roadLabelKinds = kMapRoadLabelKinds;
    sizes.featureIcons = 0;  // the category index's items, once there is one
    sizes.extraIcons = 0;
    sizes.signIcons = kMapSignIcons;
    sizes.placeLabelClasses = kMapPlaceLabelClasses;
    DrawStyleSet::Init(display, sizes);
    decoSet_ = OpenImageSet("MAPDECO");
    ApplyColourScheme(0);
}

MapScreenStyles::~MapScreenStyles() {
    if (decoSet_ >= 0) CloseImageSet(decoSet_);
}

int32_t MapScreenStyles::GetSkyHeight() const { return width_ == 800 ? 60 : 20; }

void MapScreenStyles::GetSkyStyle(const MapSkyStyle** out) {
    const bool day = scheme_ != kNightColourScheme;
    sky_.cloudLayout = day ? 1 : 0;
    sky_.imageSet = decoSet_;
    sky_.pictureCount = 6;
    sky_.firstFrame = day ? kSkyFirstFrameDay : kSkyFirstFrameNight;
    sky_.gradient = 4;
    sky_.top = day ? Display::PackColour(146, 249, 255) : Display::PackColour(28, 64, 176);
    sky_.second = day ? Display::PackColour(13, 172, 253) : Display::PackColour(4, 12, 89);
    *out = &sky_;
}

void MapScreenStyles::SetColourScheme(int scheme) {
    if (scheme == -1) scheme = kNightColourScheme;
    if (scheme < 0 || scheme > kNightColourScheme) return;
    // Never half a scheme in a frame.
    std::unique_lock<std::mutex> hold = FrameLock();
    ApplyColourScheme(scheme);
}

void MapScreenStyles::ApplyColourScheme(int scheme) {
    scheme_ = scheme;
    LoadScheme(scheme);
}

void MapScreenStyles::LoadScheme(int scheme) {
    const Scheme& s = large_ ? kLargeSchemes[scheme] : kSmallSchemes[scheme];
    const uint16_t black = Display::PackColour(0, 0, 0);
    background_ = MapFillStyle{0, Pack(s.background), -1, 0};
    defaultArea_ = MapFillStyle{0, black, -1, 0};
    for (MapFillStyle& a : areas_) a = MapFillStyle{0, black, -1, 0};
    const bool night = scheme == kNightColourScheme;
    for (const AreaColour& a : kAreaColours) {
        Rgb c = night ? a.night : a.day;
        if (a.type == 2 && !night) c = kSmallSchemes[scheme].background;
        areas_[static_cast<size_t>(a.type)].colour = Pack(c);
    }
    for (int t = 0; t < kMapLineTypes; ++t)
        lines_[static_cast<size_t>(t)] = MapLineStyle{Pack(kLines[t].colour), kLines[t].width,
                                                      kLines[t].pattern};
    // One-way roads (class 5) and the marks of type-2 maps take these.
    defaultLine_ = MapLineStyle{black, 1, 0};
    defaultRoad_ = MapLineStyle{black, 1, 0};
    const auto& widths = wide_ ? kWideRoads : kNarrowRoads;
    for (int l = 0; l < kScaleLevelCount; ++l) {
        for (int c = 0; c < kMapRoadClasses; ++c) {
            const int32_t w = widths[l][c];
            roads_[l][static_cast<size_t>(c)] = MapLineStyle{Pack(s.inner[c]), w, 0};
            outlines_[l][static_cast<size_t>(c)] =
                MapLineStyle{Pack(s.outline[c]), w + 2 * kOutlineExtra[l][c], 0};
        }
    }
    const uint16_t white = Display::PackColour(255, 255, 255);
    defaultLabelText_ = MapTextStyle{black, 0, 1, white};
    defaultPlaceText_ = MapTextStyle{black, 0, 1, white};
}

}  // namespace nav
