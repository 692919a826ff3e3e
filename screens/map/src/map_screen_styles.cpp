/*
 * Fills the style tables the map is drawn from: colours, road widths, fonts, label frames, icons
 * and a visibility byte for each point-of-interest entry. The constructor sizes the tables, opens
 * image sets and fonts, then runs the fill steps; later changes rewrite the same tables in place
 * while holding the frame lock. Styles copy font slot numbers and image set handles, so those must
 * be obtained before any style is filled. MapPoiCategories supplies the category tree: it loads
 * the index once to read the tree, works out an icon frame per code, then loads again with those
 * frames. Visibility then follows the user's bit sets through that tree.
 */
#include "nav/screens/map/map_screen_styles.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "nav/search/category_index.h"
#include "nav/shell/display.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/font_mgr.h"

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

// Used on screens at least 480 wide. The row number is the scheme number and LoadScheme indexes
// without a check, so both tables need a row for every scheme up to kNightColourScheme.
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

// Used on screens narrower than 480. Its backgrounds also colour area type 2 by day on larger
// screens, so a change here shows on both.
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
    // Index into areas_, not checked when LoadScheme writes through it; the highest type listed is
    // 63, so the area table needs at least 64 entries.
    int type;
    Rgb day;
    Rgb night;
};

// A type that is not listed keeps the black fill LoadScheme gives it first.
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

// Six pictures are taken from the first frame on: 17 to 22 by day and 23 to 28 by night, so the
// two runs sit side by side in the image set.
constexpr int32_t kSkyFirstFrameDay = 17;
constexpr int32_t kSkyFirstFrameNight = 23;

// Grey roads (inner / outline per class) over a near-white background.
constexpr Rgb kGreyBackground = {250, 250, 250};
constexpr Rgb kGreyInner[kMapRoadClasses] = {
    {142, 140, 140}, {153, 151, 151}, {176, 175, 175}, {191, 190, 190}, {220, 218, 218}};
constexpr Rgb kGreyOutline[kMapRoadClasses] = {
    {118, 118, 118}, {125, 125, 125}, {142, 140, 140}, {163, 162, 162}, {189, 186, 186}};

// Base text sizes of text sizes 0 to 2.
constexpr int32_t kTextSizes[3] = {16, 12, 20};

// The single icons of point kinds 2 and 7.
constexpr int32_t kKind2IconFrame = 61;
constexpr int32_t kKind7IconFrame = 62;

// Category keys: main categories, groups and brands.
constexpr int32_t kMainKeys = 88;
// Bit k of the group set stands for code 1001 + k, so the 98 groups take codes 1001 to 1098.
constexpr int32_t kFirstGroupKey = 1001;
constexpr int32_t kGroupKeys = 98;
// Brand k has code 10001 + k; with 5241 brands the last code is 15241.
constexpr int32_t kFirstBrandKey = 10001;
constexpr int32_t kBrandKeys = 5241;
// Finer categories under the main ones.
constexpr int32_t kFirstSubKey = kMainKeys;
// Main codes end at 87 and groups start at 1001, which leaves 88 to 1000 for the finer ones.
constexpr int32_t kLastSubKey = kFirstGroupKey - 1;

// Anchors the icon at its middle. The halves round down, so an image 25 wide gets its anchor at
// 12. Width and height start at zero, which gives an empty icon if no size is filled in.
MapIconStyle CentredIcon(int32_t set, int32_t frame) {
    int32_t w = 0, h = 0;
    GetImageSize(set, frame, w, h);
    return MapIconStyle{w / 2, h / 2, w, h, set, frame};
}

// A missing set reads as having every bit clear, so its categories come out hidden.
bool Test(const BitSet* set, uint32_t bit) { return set != nullptr && set->Test(bit); }

}  // namespace

// Without categories there are no feature icons and no visibility entries, and ApplyVisibility
// returns at once.
MapScreenStyles::MapScreenStyles(Display* display, int32_t screenWidth, int32_t screenHeight)
    : MapScreenStyles(display, screenWidth, screenHeight, nullptr, PoiCategorySets{}) {}

// The category index is kept as a pointer and read again on every visibility update, so it must
// outlive this object. The same goes for the bit sets that the sets argument points to.
MapScreenStyles::MapScreenStyles(Display* display, int32_t screenWidth, int32_t screenHeight,
                                 const PoiCategoryIndex* categories, const PoiCategorySets& sets)
    : width_(screenWidth),
      height_(screenHeight),
      large_(screenWidth >= 480),
      wide_(screenWidth == 800),
      categories_(categories),
      sets_(sets) {
    const int32_t items = categories ? categories->ItemCount() : 0;
    StyleTableSizes sizes;
    sizes.areaTypes = kMapAreaTypes;
    sizes.lineTypes = kMapLineTypes;
    sizes.roadClasses = kMapRoadClasses;
    sizes.roadLabelKinds = kMapRoadLabelKinds;
    // A negative item count is taken as zero, so the icon table is simply empty.
    sizes.featureIcons = items > 0 ? items : 0;
    sizes.extraIcons = 0;
    sizes.signIcons = kMapSignIcons;
    sizes.placeLabelClasses = kMapPlaceLabelClasses;
    // Has to run before the fill steps below, which index the tables whose sizes are given here.
    DrawStyleSet::Init(display, sizes);
    decoSet_ = OpenImageSet("MAPDECO");
    mapIconSet_ = OpenImageSet("MAPICON");
    truckIconSet_ = OpenImageSet("TRUCKMAPICON");
    guidePostSet_ = OpenImageSet("GUIDEPOST");
    // The font list, then the three label fonts.
    const char* keys[5] = {"VERA_SANS_B", "VERA_SANS_B", "VERA_SANS_N", "VERA_SANS_B", "VERA_SANS_B"};
    // Keys and slots are paired by position, so a change to one array must be matched in the
    // other. The third pair, for instance, gives VERA_SANS_N to the normal label font.
    int32_t* slots[5] = {&fonts_[0], &fonts_[1], &labelFonts_[kLabelNormal], &labelFonts_[kLabelBold],
                         &labelFonts_[kLabelLarge]};
    // Without a font manager each slot becomes -1, which SizeFont and the destructor both skip.
    for (int i = 0; i < 5; ++i) *slots[i] = pgFontMgr ? pgFontMgr->GetFont(keys[i]) : -1;
    // The starting sizes are those of SetTextSize(1): 12 for the first font, 12 + 8 = 20 for the
    // second, and 16, 16 and 20 for the label fonts sized by SetLabelFonts.
    SizeFont(fonts_[0], 12);
    SizeFont(fonts_[1], 20);
    // Must follow the font requests, because the text styles filled from here on copy the slot
    // numbers. It calls the variant that takes no frame lock.
    ApplyColourScheme(0);
    FillRoadLabels();
    FillIcons();
    // Kept the same length as featureIcons_, since GetVisibleEntry reads both with one index.
    // Entries start hidden, and one that no rule in ApplyVisibility reaches stays so.
    visible_.assign(featureIcons_.size(), 0);
    ApplyVisibility();
}

MapScreenStyles::~MapScreenStyles() {
    for (int32_t set : {decoSet_, mapIconSet_, truckIconSet_, guidePostSet_})
        if (set >= 0) CloseImageSet(set);
    // The manager is tested again here because it is a global that may already be gone when the
    // styles are destroyed.
    if (pgFontMgr) {
        for (int32_t slot : {fonts_[0], fonts_[1], labelFonts_[0], labelFonts_[1], labelFonts_[2]})
            if (slot >= 0) pgFontMgr->ReleaseFont(slot);
    }
}

void MapScreenStyles::SizeFont(int32_t slot, int32_t size) {
    if (pgFontMgr && slot >= 0) pgFontMgr->SetFontSize(slot, size, size);
}

int32_t MapScreenStyles::GetSkyHeight() const { return width_ == 800 ? 60 : 20; }

// Rebuilds the sky from the current scheme on every call, so a scheme change needs no extra step.
// The caller gets a pointer to a member, which the next call overwrites.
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

// Accepts 0 up to kNightColourScheme, with -1 as another way to ask for night; CheckDayNight uses
// that form. Other numbers are ignored and the current scheme stays. A std::mutex can't be locked
// twice by one thread, so a caller that already holds the frame must use ApplyColourScheme
// instead.
void MapScreenStyles::SetColourScheme(int scheme) {
    if (scheme == -1) scheme = kNightColourScheme;
    if (scheme < 0 || scheme > kNightColourScheme) return;
    // Never half a scheme in a frame.
    std::unique_lock<std::mutex> hold = FrameLock();
    ApplyColourScheme(scheme);
}

// Does the work without locking: the constructor calls it directly and SetColourScheme calls it
// with the frame held. scheme_ is stored as well because GetSkyStyle picks day or night from it.
void MapScreenStyles::ApplyColourScheme(int scheme) {
    scheme_ = scheme;
    LoadScheme(scheme);
    SetLabelFonts();
    FillPlaceLabels();
}

void MapScreenStyles::SetLabelFonts() {
    SizeFont(labelFonts_[kLabelNormal], 16);
    SizeFont(labelFonts_[kLabelBold], 16);
    SizeFont(labelFonts_[kLabelLarge], 20);
}

// Writes classes 0 to 4, so the table needs at least five entries. Class 1 differs most, with
// black text in the large font on yellow; the others are white on black, class 2 in the bold font.
void MapScreenStyles::FillPlaceLabels() {
    const uint16_t black = Display::PackColour(0, 0, 0);
    const uint16_t white = Display::PackColour(255, 255, 255);
    const MapTextStyle whiteOnBlack{white, labelFonts_[kLabelNormal], 1, black};
    placeTexts_[0] = whiteOnBlack;
    placeTexts_[1] = MapTextStyle{black, labelFonts_[kLabelLarge], 1, Display::PackColour(255, 255, 0)};
    placeTexts_[2] = MapTextStyle{white, labelFonts_[kLabelBold], 1, black};
    placeTexts_[3] = whiteOnBlack;
    placeTexts_[4] = whiteOnBlack;
}

void MapScreenStyles::FillRoadLabels() {
    const uint16_t black = Display::PackColour(0, 0, 0);
    const uint16_t white = Display::PackColour(255, 255, 255);
    const MapLabelFrame box{kLabelFrameBox, white, black, 2, -1, 0};
    const MapTextStyle boxText{black, fonts_[0], 0, white};
    // Every kind gets the plain box first and kinds 0 and 2 are then overwritten, so this loop has
    // to stay ahead of them. A kind added later falls back to the box by itself.
    for (size_t t = 0; t < labelFrames_.size(); ++t) {
        labelFrames_[t] = box;
        labelTexts_[t] = boxText;
    }
    // Kind 0: names along the road, haloed, no frame.
    labelFrames_[0] = MapLabelFrame{};
    labelTexts_[0].halo = 1;
    // Kind 2: road numbers in a dark rounded box.
    labelFrames_[2] = MapLabelFrame{kLabelFrameRounded, black, Display::PackColour(180, 180, 180), 1, -1, 0};
    labelTexts_[2] = MapTextStyle{Display::PackColour(252, 255, 255), fonts_[1], 0, white};
    defaultLabelFrame_ = box;
    defaultPlaceText_ = MapTextStyle{black, fonts_[0], 1, white};
    // Guide posts: 1-6 white on frame 3, 11-20 black on frame 0, 51 green on frame 6.
    const int32_t firstFrames[3] = {3, 0, 6};
    const uint16_t colours[3] = {white, black, Display::PackColour(23, 146, 98)};
    // The position in these arrays is the number GetRoadLabelStyle works out as "which", so the
    // order here and the ranges tested there belong together.
    for (int i = 0; i < 3; ++i) {
        guidePosts_[i] = MapLabelFrame{kLabelFrameShield, 0, 0, 0, guidePostSet_, firstFrames[i]};
        guidePostTexts_[i] = MapTextStyle{colours[i], fonts_[0], 0, white};
    }
}

void MapScreenStyles::FillIcons() {
    // The value the index holds for an item is used directly as its frame in the icon image set.
    // The table has entries only when a category index was given, so categories_ is not null
    // inside the loop.
    for (size_t i = 0; i < featureIcons_.size(); ++i)
        featureIcons_[i] = CentredIcon(mapIconSet_, categories_->GetItem(static_cast<int32_t>(i)));
    if (!featureIcons_.empty()) defaultFeatureIcon_ = featureIcons_[0];
    for (size_t i = 0; i < signIcons_.size(); ++i)
        signIcons_[i] = CentredIcon(truckIconSet_, static_cast<int32_t>(i));
    kind2Icon_ = CentredIcon(mapIconSet_, kKind2IconFrame);
    kind7Icon_ = CentredIcon(mapIconSet_, kKind7IconFrame);
}

// Derives five font sizes from one base. Index 2 has base 20, giving 20 and 28 for the list fonts
// and 24, 24 and 28 for the label fonts. The indexes don't run in order of size: 0 is 16, 1 is 12
// and 2 is 20. Others are ignored.
void MapScreenStyles::SetTextSize(int index) {
    if (index < 0 || index > 2) return;
    std::unique_lock<std::mutex> hold = FrameLock();
    textSize_ = index;
    const int32_t s = kTextSizes[index];
    SizeFont(fonts_[0], s);
    SizeFont(fonts_[1], s + 8);
    SizeFont(labelFonts_[kLabelNormal], s + 4);
    SizeFont(labelFonts_[kLabelBold], s + 4);
    SizeFont(labelFonts_[kLabelLarge], s + 8);
    // Every label on the map is drawn in the rotated fonts.
    const int32_t rotated = width_ == 800 && height_ == 480 ? s + 4 : s;
    // On an 800 by 480 screen the rotated fonts are 4 larger than the base, so index 0 gives 20
    // there and 16 on other screens.
    if (pgFontMgr) pgFontMgr->SetRotatedFontSize(rotated, rotated);
}

void MapScreenStyles::GetRoadLabelStyle(int32_t kind, const MapLabelFrame** frame,
                                        const MapTextStyle** text) {
    // Looked up first so that frame and text are filled in on every path; the guide post styles
    // below only replace them.
    DrawStyleSet::GetRoadLabelStyle(kind, frame, text);
    // Relaxed order is enough because the flag announces no other data: the guide post styles were
    // written in the constructor and don't change afterwards.
    if ((kind & kGuidePostKindBit) == 0 || !guidePostRegion_.load(std::memory_order_relaxed)) return;
    // The bit is known to be set here, so subtracting it clears it and leaves the plain guide post
    // number, such as 1 to 6 for the first style.
    const int32_t t = kind - kGuidePostKindBit;
    int which = -1;
    if (t >= 1 && t <= 6) which = 0;
    else if (t >= 11 && t <= 20) which = 1;
    else if (t == 51) which = 2;
    // Numbers outside the three ranges, such as 7 or 30, keep the ordinary style looked up above.
    if (which < 0) return;
    *frame = &guidePosts_[static_cast<size_t>(which)];
    *text = &guidePostTexts_[static_cast<size_t>(which)];
}

void MapScreenStyles::SetMapRegion(std::string_view region) {
    // Matches exactly two letters in either case, so "NA" and "na" both count and any other region
    // turns the guide posts off. The casts are needed because tolower is undefined for negative
    // char values.
    const bool na = region.size() == 2 && std::tolower(static_cast<unsigned char>(region[0])) == 'n' &&
                    std::tolower(static_cast<unsigned char>(region[1])) == 'a';
    std::unique_lock<std::mutex> hold = FrameLock();
    guidePostRegion_.store(na, std::memory_order_relaxed);
}

// Frame 0 means that no icon was found for the item, so it is reported hidden whatever its
// visibility byte says. An index out of range is hidden too.
uint8_t MapScreenStyles::GetVisibleEntry(int32_t i) const {
    if (i < 0 || static_cast<size_t>(i) >= visible_.size()) return 0;
    if (featureIcons_[static_cast<size_t>(i)].frame == 0) return 0;
    return visible_[static_cast<size_t>(i)];
}

// To be called after the bit sets have been changed: nothing here watches them, and the visibility
// bytes keep their old values until this runs.
void MapScreenStyles::ApplyPoiVisibility() {
    std::unique_lock<std::mutex> hold = FrameLock();
    ApplyVisibility();
}

// Copies the user's choices into visible_ in four passes: main categories, finer ones, groups,
// brands. Where two passes reach the same entry the later one wins, so their order matters. It
// takes no lock itself; after construction it must run with the frame held.
void MapScreenStyles::ApplyVisibility() {
    if (!categories_) return;
    const PoiCategoryIndex& index = *categories_;
    // The first item of a key that the index holds, when it has an entry.
    auto entryOf = [&](uint16_t key, size_t& entry) {
        int32_t count = 0, first = 0;
        // Stops for codes the index doesn't have and for keys without a range. On a false return
        // the entry keeps the value of an earlier call, so callers must test the result before
        // using it.
        if (key == kNoCategoryKey || index.GetItemRange(key, count, first) < 0) return false;
        if (first < 0 || static_cast<size_t>(first) >= visible_.size()) return false;
        entry = static_cast<size_t>(first);
        return true;
    };
    size_t entry = 0;
    for (int32_t k = 0; k < kMainKeys; ++k)
        if (entryOf(index.FindKey(k), entry)) visible_[entry] = Test(sets_.main, static_cast<uint32_t>(k));
    // A finer category shows as the main category above it: every item of
    // it, as its points may lie in any of them.
    for (int32_t code = kFirstSubKey; code <= kLastSubKey; ++code) {
        const uint16_t key = index.FindKey(code);
        if (key == kNoCategoryKey) continue;
        uint16_t main = index.GetParentIndex(key);
        // The nearest ancestor that is a main category; a chain never runs
        // longer than the codes it can pass.
        uint16_t mainCode = kNoCategoryKey;
        // Climbs parent by parent until a code below 88 turns up. If code 300 has parent 120 and
        // that has parent 12, the first turn rejects 120 and clears mainCode, and the second stops
        // at 12. Clearing on each miss lets the test after the loop tell a real find from a chain
        // that ran out. The step limit ends the climb even if the parents form a ring.
        for (int32_t step = 0; main != kNoCategoryKey && step <= kLastSubKey; ++step) {
            mainCode = index.KeyCode(main);
            if (mainCode < kMainKeys) break;
            mainCode = kNoCategoryKey;
            main = index.GetParentIndex(main);
        }
        if (mainCode == kNoCategoryKey) continue;
        int32_t count = 0, first = 0;
        if (index.GetItemRange(key, count, first) < 0) continue;
        const uint8_t shown = Test(sets_.main, mainCode) ? 1 : 0;
        // Runs over the whole range of the category, not just its first item as entryOf does, and
        // clips it to the entries that exist.
        for (int32_t i = std::max(first, 0); i < first + count && static_cast<size_t>(i) < visible_.size(); ++i)
            visible_[static_cast<size_t>(i)] = shown;
    }
    for (int32_t k = 0; k < kGroupKeys; ++k)
        if (entryOf(index.FindKey(kFirstGroupKey + k), entry))
            visible_[entry] = Test(sets_.groups, static_cast<uint32_t>(k));
    // A brand shows as its parent category does. Only parents that are
    // main categories have a bit to follow; the others stay as they were.
    for (int32_t k = 0; k < kBrandKeys; ++k) {
        const uint16_t key = index.FindKey(kFirstBrandKey + k);
        if (key == kNoCategoryKey) continue;
        const uint16_t parent = index.GetParentIndex(key);
        if (parent == kNoCategoryKey) continue;
        const uint16_t p = index.GetItem(parent);
        if (p >= kMainKeys) continue;
        const bool shown = Test(sets_.main, p);
        if (entryOf(key, entry)) visible_[entry] = shown ? 1 : 0;
        // The brand set is an output here: its bits are brought into line with the main category,
        // even for a brand that has no entry of its own.
        if (sets_.brands) {
            if (shown) sets_.brands->Set(static_cast<uint32_t>(k));
            else sets_.brands->Clear(static_cast<uint32_t>(k));
        }
    }
}

// Recolours the background, roads and outlines only. Widths stay as LoadScheme set them, and
// scheme_ is unchanged, so the sky keeps its colours and the next ApplyColourScheme replaces the
// grey again.
void MapScreenStyles::SetGreyPalette() {
    std::unique_lock<std::mutex> hold = FrameLock();
    background_ = MapFillStyle{0, Pack(kGreyBackground), -1, 0};
    for (int l = 0; l < kScaleLevelCount; ++l) {
        for (int c = 0; c < kMapRoadClasses; ++c) {
            roads_[l][static_cast<size_t>(c)].colour = Pack(kGreyInner[c]);
            outlines_[l][static_cast<size_t>(c)].colour = Pack(kGreyOutline[c]);
        }
    }
}

// Expects a number already checked by SetColourScheme and rewrites whole entries, widths included,
// which is how a grey palette is undone.
void MapScreenStyles::LoadScheme(int scheme) {
    const Scheme& s = large_ ? kLargeSchemes[scheme] : kSmallSchemes[scheme];
    const uint16_t black = Display::PackColour(0, 0, 0);
    background_ = MapFillStyle{0, Pack(s.background), -1, 0};
    defaultArea_ = MapFillStyle{0, black, -1, 0};
    // Black goes in first, so the listed types must be coloured after this loop.
    for (MapFillStyle& a : areas_) a = MapFillStyle{0, black, -1, 0};
    const bool night = scheme == kNightColourScheme;
    for (const AreaColour& a : kAreaColours) {
        Rgb c = night ? a.night : a.day;
        // The small-screen table is read even on a large screen. With scheme 0 a large map has
        // background (110, 230, 120) while this type gets (154, 254, 155).
        if (a.type == 2 && !night) c = kSmallSchemes[scheme].background;
        areas_[static_cast<size_t>(a.type)].colour = Pack(c);
    }
    for (int t = 0; t < kMapLineTypes; ++t)
        lines_[static_cast<size_t>(t)] = MapLineStyle{Pack(kLines[t].colour), kLines[t].width,
                                                      kLines[t].pattern};
    // One-way roads (class 5) and the marks of type-2 maps take these.
    defaultLine_ = MapLineStyle{black, 1, 0};
    defaultRoad_ = MapLineStyle{black, 1, 0};
    // Widths depend on the screen being exactly 800 wide, colours on it being at least 480. A
    // 480-wide screen therefore has the large colours with the narrow roads.
    const auto& widths = wide_ ? kWideRoads : kNarrowRoads;
    for (int l = 0; l < kScaleLevelCount; ++l) {
        for (int c = 0; c < kMapRoadClasses; ++c) {
            // The outline is the inner width plus the extra on both sides. At the last level,
            // class 0 on a wide screen is 24, so its outline is 24 + 2 * 4 = 32.
            const int32_t w = widths[l][c];
            roads_[l][static_cast<size_t>(c)] = MapLineStyle{Pack(s.inner[c]), w, 0};
            outlines_[l][static_cast<size_t>(c)] =
                MapLineStyle{Pack(s.outline[c]), w + 2 * kOutlineExtra[l][c], 0};
        }
    }
    const uint16_t white = Display::PackColour(255, 255, 255);
    defaultLabelText_ = MapTextStyle{black, fonts_[0], 1, white};
    defaultPlaceText_ = MapTextStyle{black, fonts_[0], 1, white};
}

// ---- MapPoiCategories -------------------------------------------------------

namespace {
namespace map_poi_categories {

// The frame of a code's own table entry, 0 when it has none.
uint16_t OwnFrame(uint32_t code, std::span<const uint16_t> mainFrames, std::span<const uint16_t> groupFrames) {
    // A frame list shorter than the code range is allowed: codes past its end simply have no frame
    // of their own.
    if (code < static_cast<uint32_t>(kMainKeys)) return code < mainFrames.size() ? mainFrames[code] : 0;
    // The lower bound is tested first because the subtraction is unsigned and would wrap for
    // smaller codes. Code 1003 reads groupFrames[2], while codes 88 to 1000 reach the 0 below and
    // take an ancestor's frame in Load.
    if (code >= static_cast<uint32_t>(kFirstGroupKey) && code - kFirstGroupKey < groupFrames.size())
        return groupFrames[code - kFirstGroupKey];
    return 0;
}

}  // namespace map_poi_categories
}  // namespace

MapPoiCategories::MapPoiCategories() = default;
MapPoiCategories::~MapPoiCategories() = default;

// Loads the index twice: the first pass gives only the tree, from which each code's frame is
// worked out, and the second stores those frames as the values. On failure it returns false with
// no index held, and the accessors below then answer as for an empty one.
bool MapPoiCategories::Load(MapDb* db, std::span<const uint16_t> mainFrames, std::span<const uint16_t> groupFrames) {
    namespace mpc = map_poi_categories;
    // Dropped before anything can fail, so categories from an earlier map can't linger after a
    // failed load.
    index_.reset();
    auto index = std::make_unique<search::CategoryIndex>();
    // The tree first, then the values the tree gives each code.
    if (db == nullptr || index->Load(db, 0, {}) != 0) return false;
    search::CategoryValueTables tables;
    // Three tables split the code range: low holds codes below l1, middle those from l1 up to l2,
    // and high the brands from l2 on. Each starts at 0, meaning no frame.
    std::vector<uint16_t> low(static_cast<size_t>(tables.l1), 0);
    std::vector<uint16_t> middle(static_cast<size_t>(tables.l2 - tables.l1), 0);
    std::vector<uint16_t> high(static_cast<size_t>(kBrandKeys), 0);
    const uint32_t keys = index->keyCount();
    for (uint32_t key = 0; key < keys; ++key) {
        const uint16_t code = index->KeyCode(key);
        uint16_t frame = mpc::OwnFrame(code, mainFrames, groupFrames);
        uint32_t up = key;
        // A code without a frame takes that of its nearest ancestor that has one. The limit of one
        // step per key ends the search even if parents form a ring, and frame then stays 0.
        for (uint32_t step = 0; frame == 0 && step < keys; ++step) {
            up = index->GetParentIndex(up);
            if (up == search::CategoryIndex::kNone) break;
            frame = mpc::OwnFrame(index->KeyCode(up), mainFrames, groupFrames);
        }
        if (code < tables.l1) low[code] = frame;
        else if (code < tables.l2) middle[code - tables.l1] = frame;
        else if (code - tables.l2 < high.size()) high[code - tables.l2] = frame;
    }
    tables.t1 = low;
    // A view of the tail of the low table, starting at split, so both spans share the same values;
    // split must not exceed the table's length.
    tables.t1b = std::span<const uint16_t>(low).subspan(tables.split);
    tables.t2 = middle;
    tables.t3 = high;
    tables.upper = 0;
    if (index->Load(db, 0, tables) != 0) return false;
    // Published only after both loads have succeeded, so a half-built index is not reachable.
    index_ = std::move(index);
    return true;
}

int32_t MapPoiCategories::ItemCount() const { return index_ ? index_->itemCount() : 0; }

// Negative items are refused before the cast, which would turn them into huge unsigned numbers.
uint16_t MapPoiCategories::GetItem(int32_t item) const {
    if (!index_ || item < 0) return kNoCategoryKey;
    return index_->GetItem(static_cast<uint32_t>(item));
}

// The range test guards the narrowing cast: without it code 65537 would wrap and be looked up as
// 1.
uint16_t MapPoiCategories::FindKey(int32_t code) const {
    if (!index_ || code < 0 || code > 0xFFFF) return kNoCategoryKey;
    return index_->FindKey(static_cast<uint16_t>(code));
}

// Returns 0 on success and -1 otherwise. The outputs are written only on success, so a caller must
// check the result or preset them.
int MapPoiCategories::GetItemRange(uint16_t key, int32_t& count, int32_t& first) const {
    uint16_t n = 0, f = 0;
    if (!index_ || index_->GetItemRange(key, &n, &f) != 0) return -1;
    count = n;
    first = f;
    return 0;
}

// The index's own "none" value is passed on unchanged, so it has to equal kNoCategoryKey for the
// climb in ApplyVisibility to stop at the root.
uint16_t MapPoiCategories::GetParentIndex(uint16_t key) const {
    return index_ ? index_->GetParentIndex(key) : kNoCategoryKey;
}

uint16_t MapPoiCategories::KeyCode(uint16_t key) const { return index_ ? index_->KeyCode(key) : kNoCategoryKey; }

}  // namespace nav
