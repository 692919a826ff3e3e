/*
 * Maps a map scale to one of a fixed row of scale levels and hands out the drawing styles for it.
 * Init sizes the tables and fills them with plain values; SetScale then stores the level, which
 * the road getters read on each call to pick their table, while area, line, icon and label styles
 * are the same at all levels. A type outside its table gets a shared default instead of an error.
 * The pointers handed out lead into this object, so they go stale when Init fills the tables
 * again.
 */
#include "nav/render/draw_styles.h"

#include "nav/shell/display.h"

namespace nav {

namespace {

constexpr uint32_t kLevelScales[kScaleLevelCount] = {5000000, 1000000, 500000, 250000, 100000,
                                                     50000,   20000,   10000,  5000,   2500};
constexpr uint8_t kLevelDetails[kScaleLevelCount] = {4, 3, 2, 2, 1, 1, 0, 0, 0, 0};

// The fallback's address is returned, so pass a member that outlives the call, not a temporary. A
// negative index is caught before the cast, which would otherwise turn it into a huge unsigned
// value.
template <typename T>
const T* Entry(const std::vector<T>& table, int32_t index, const T& fallback) {
    return index >= 0 && static_cast<size_t>(index) < table.size() ? &table[static_cast<size_t>(index)]
                                                                    : &fallback;
}

// A negative count gives an empty table, whose lookups all end at the default; cast directly it
// would ask for an enormous allocation.
size_t SizeOf(int32_t n) { return n > 0 ? static_cast<size_t>(n) : 0; }

}  // namespace

ScaleLevels::ScaleLevels() = default;
ScaleLevels::~ScaleLevels() = default;

void ScaleLevels::Init(const StyleTableSizes& sizes) {
    scales_.assign(std::begin(kLevelScales), std::end(kLevelScales));
    thresholds_.resize(kScaleLevelCount);
    // Each threshold is the midpoint between a level's scale and the next finer one: 500000 and
    // 250000 give 375000.
    for (int i = 0; i + 1 < kScaleLevelCount; ++i)
        thresholds_[static_cast<size_t>(i)] = (scales_[static_cast<size_t>(i)] + scales_[static_cast<size_t>(i) + 1]) >> 1;
    // Every scale above zero exceeds this, so the search in FindLevel ends here at the latest.
    thresholds_[kScaleLevelCount - 1] = 0;
    details_.assign(std::begin(kLevelDetails), std::end(kLevelDetails));
    sizes_ = sizes;
}

int ScaleLevels::SetScale(uint32_t scale) {
    // Relaxed order makes only the level itself atomic. Keeping a frame's styles and level
    // together is the job of the frame lock.
    level_.store(FindLevel(scale), std::memory_order_relaxed);
    return 1;
}

int ScaleLevels::GetDetailLevel() const { return DetailOfLevel(currentLevel()); }

int ScaleLevels::DetailOfLevel(int level) const {
    // Before Init the table is empty, and the finest detail is reported.
    if (details_.empty()) return 0;
    if (level < 0) level = 0;
    if (level >= kScaleLevelCount) level = kScaleLevelCount - 1;
    return details_[static_cast<size_t>(level)];
}

uint32_t ScaleLevels::GetScale(int level) const {
    if (level < 0) level = 0;
    if (level >= kScaleLevelCount) level = kScaleLevelCount - 1;
    // Reads the constant table, so this works even before Init.
    return kLevelScales[level];
}

// Searches from coarse to fine for the first threshold below the scale. 400000 fails 3000000 and
// 750000 but passes 375000, giving level 2. A scale exactly on a midpoint goes to the finer level:
// 75000 gives level 5, not 4. Zero passes no threshold and ends at the finest level.
int ScaleLevels::FindLevel(uint32_t scale) const {
    if (thresholds_.empty()) return kScaleLevelCount - 1;
    for (int i = 0; i < kScaleLevelCount; ++i)
        if (thresholds_[static_cast<size_t>(i)] < scale) return i;
    return kScaleLevelCount - 1;
}

DrawStyleSet::DrawStyleSet() = default;

DrawStyleSet::~DrawStyleSet() = default;

void DrawStyleSet::Init(Display* display, const StyleTableSizes& sizes) {
    ScaleLevels::Init(sizes);
    display_ = display;
    const uint16_t black = Display::PackColour(0, 0, 0);
    const uint16_t white = Display::PackColour(255, 255, 255);
    background_ = MapFillStyle{};
    defaultArea_ = MapFillStyle{0, black, -1, 0};
    defaultLine_ = MapLineStyle{black, 0, 0};
    defaultRoad_ = MapLineStyle{black, 0, 0};
    defaultLabelFrame_ = MapLabelFrame{};
    defaultLabelText_ = MapTextStyle{black, 0, 0, white};
    defaultFeatureIcon_ = defaultExtraIcon_ = defaultSignIcon_ = MapIconStyle{0, 0, 0, 0, 0, 0};
    kind2Icon_ = kind7Icon_ = MapIconStyle{0, 0, 0, 0, 0, 0};
    areas_.assign(SizeOf(sizes.areaTypes), MapFillStyle{0, 0, 0, 0});
    lines_.assign(SizeOf(sizes.lineTypes), MapLineStyle{});
    for (int l = 0; l < kScaleLevelCount; ++l) {
        // Both road tables get the same size at each level; HasRoadOutline checks an index against
        // one and uses it on both.
        roads_[l].assign(SizeOf(sizes.roadClasses), MapLineStyle{});
        outlines_[l].assign(SizeOf(sizes.roadClasses), MapLineStyle{});
    }
    labelFrames_.assign(SizeOf(sizes.roadLabelKinds), MapLabelFrame{0, 0, 0, 0, 0, 0});
    labelTexts_.assign(SizeOf(sizes.roadLabelKinds), MapTextStyle{});
    featureIcons_.assign(SizeOf(sizes.featureIcons), MapIconStyle{0, 0, 0, 0, 0, 0});
    extraIcons_.assign(SizeOf(sizes.extraIcons), MapIconStyle{0, 0, 0, 0, 0, 0});
    signIcons_.assign(SizeOf(sizes.signIcons), MapIconStyle{0, 0, 0, 0, 0, 0});
    placeTexts_.assign(SizeOf(sizes.placeLabelClasses), MapTextStyle{});
    defaultPlaceText_ = defaultLabelText_;
}

// Waits for a frame in progress, since MapFrame::Draw holds the same lock throughout. Code that
// already holds it must call SetScale instead, because the mutex cannot be locked twice by one
// thread.
void DrawStyleSet::ChangeScale(uint32_t scale) {
    std::unique_lock<std::mutex> hold = FrameLock();
    SetScale(scale);
}

void DrawStyleSet::GetBackgroundStyle(const MapFillStyle** out) { *out = &background_; }

void DrawStyleSet::GetAreaStyle(int32_t type, const MapFillStyle** out) {
    *out = Entry(areas_, type, defaultArea_);
}

void DrawStyleSet::GetLineStyle(int32_t type, const MapLineStyle** out) {
    *out = Entry(lines_, type, defaultLine_);
}

void DrawStyleSet::GetRoadStyle(int32_t roadClass, const MapLineStyle** out) {
    *out = Entry(roads_[currentLevel()], roadClass, defaultRoad_);
}

void DrawStyleSet::GetRoadOutlineStyle(int32_t roadClass, const MapLineStyle** out) {
    *out = Entry(outlines_[currentLevel()], roadClass, defaultRoad_);
}

void DrawStyleSet::GetFeatureIconStyle(int32_t type, const MapIconStyle** out) {
    *out = Entry(featureIcons_, type, defaultFeatureIcon_);
}

void DrawStyleSet::GetExtraIconStyle(int32_t type, const MapIconStyle** out) {
    *out = Entry(extraIcons_, type, defaultExtraIcon_);
}

void DrawStyleSet::GetSignIconStyle(int32_t sign, const MapIconStyle** out) {
    *out = Entry(signIcons_, sign, defaultSignIcon_);
}

void DrawStyleSet::GetKind2IconStyle(const MapIconStyle** out) { *out = &kind2Icon_; }
void DrawStyleSet::GetKind7IconStyle(const MapIconStyle** out) { *out = &kind7Icon_; }

void DrawStyleSet::GetPlaceLabelStyle(int32_t placeClass, const MapTextStyle** out) {
    *out = Entry(placeTexts_, placeClass, defaultPlaceText_);
}

void DrawStyleSet::GetRoadLabelStyle(int32_t kind, const MapLabelFrame** frame,
                                     const MapTextStyle** text) {
    // A null frame tells the caller to draw the text without one; the text style is set in either
    // case.
    const MapLabelFrame* f = Entry(labelFrames_, kind, defaultLabelFrame_);
    *frame = f->kind != kLabelFrameNone ? f : nullptr;
    *text = Entry(labelTexts_, kind, defaultLabelText_);
}

bool DrawStyleSet::HasRoadOutline(int32_t roadClass) const {
    const std::vector<MapLineStyle>& roads = roads_[currentLevel()];
    if (roadClass < 0 || static_cast<size_t>(roadClass) >= roads.size()) return false;
    const size_t i = static_cast<size_t>(roadClass);
    // An outline no wider than its road would be covered by it completely, so equal widths count
    // as no outline.
    return outlines_[currentLevel()][i].width > roads[i].width;
}

// The getter would answer an unknown type with the default icon; drawing code asks here first to
// skip such types.
bool DrawStyleSet::HasFeatureIcon(int32_t type) const {
    return type >= 0 && static_cast<size_t>(type) < featureIcons_.size();
}

bool DrawStyleSet::HasExtraIcon(int32_t type) const {
    return type >= 0 && static_cast<size_t>(type) < extraIcons_.size();
}

bool DrawStyleSet::HasSignIcon(int32_t sign) const {
    return sign >= 0 && static_cast<size_t>(sign) < signIcons_.size();
}

}  // namespace nav
