// The draw styles of the main map screen: ten colour schemes (nine day
// schemes chosen in the settings and one night scheme) in two palette
// families by screen layout, road widths per scale level, line styles, the
// defaults, the sky of the tilted view by day and night, the fonts and text
// styles of place and road labels, road-number shields (guide-post shields
// on maps of region "na"), the icons of point-of-interest categories and of
// restriction signs, and which categories the map shows.
//
// The large-screen family serves the 800 x 480 and 480 x 272 layouts, the
// small-screen family narrower screens; 800-wide screens draw wider roads.
//
// Fonts come from the program's font manager (pgFontMgr) as it is when the
// styles are made; it must outlive them. Without one the text styles name
// no font (-1) and labels draw nothing. Image sets come from the program's
// archive; without one icons and shields have size 0.
//
// Threads: the render thread reads the styles during a frame; every change
// from the user-interface thread (scheme, text size, visibility, region,
// grey palette) waits for the frame in progress. The screen asks for a new
// frame afterwards.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/render/draw_styles.h"
#include "nav/screens/map/poi_category_index.h"

namespace nav {

inline constexpr int kDayColourSchemes = 9;
inline constexpr int kNightColourScheme = 9;
inline constexpr int kMapAreaTypes = 64;
inline constexpr int kMapLineTypes = 4;
inline constexpr int kMapRoadClasses = 5;
inline constexpr int kMapRoadLabelKinds = 7;
inline constexpr int kMapSignIcons = 18;
inline constexpr int kMapPlaceLabelClasses = 5;

// Road-label kinds with this bit are guide-post shields on maps of region
// "na" (kind 128 + t).
inline constexpr int32_t kGuidePostKindBit = 0x80;

// The settings' point-of-interest category sets (not owned): the 88 main
// categories (keys 0 to 87), the 98 groups (keys 1001 to 1098) and the
// 5241 brands (keys 10001 to 15241). A brand follows its parent category:
// ApplyPoiVisibility writes the brand's bit. A finer category of a main
// category (codes 88 to 1000, as maps whose main categories group finer
// ones store them) shows as its main category does. Null sets show
// nothing new.
struct PoiCategorySets {
    const BitSet* main = nullptr;
    const BitSet* groups = nullptr;
    BitSet* brands = nullptr;
};

class MapDb;
namespace search {
class CategoryIndex;
}

// The map's own category index (feature type 0) as the styles read it:
// every item's value is the map icon frame of its category. Main
// categories (codes 0 to 87) and groups (codes 1001 to 1098) take the
// frames given; any other category takes the frame of its nearest parent
// that has one, else 0 (not drawn).
//
// Thread: the user-interface thread (the styles read it there).
class MapPoiCategories final : public PoiCategoryIndex {
public:
    MapPoiCategories();
    ~MapPoiCategories() override;
    MapPoiCategories(const MapPoiCategories&) = delete;
    MapPoiCategories& operator=(const MapPoiCategories&) = delete;

    // False when the map has no category index of type 0.
    bool Load(MapDb* db, std::span<const uint16_t> mainFrames, std::span<const uint16_t> groupFrames);

    int32_t ItemCount() const override;
    uint16_t GetItem(int32_t item) const override;
    uint16_t FindKey(int32_t code) const override;
    int GetItemRange(uint16_t key, int32_t& count, int32_t& first) const override;
    uint16_t GetParentIndex(uint16_t key) const override;
    uint16_t KeyCode(uint16_t key) const override;

private:
    std::unique_ptr<search::CategoryIndex> index_;
};

class MapScreenStyles final : public DrawStyleSet {
public:
    // The label fonts in order.
    enum LabelFont { kLabelNormal = 0, kLabelBold = 1, kLabelLarge = 2 };

    // Scheme 0 for a screen of that size; `display` may be null. No
    // point-of-interest icons.
    MapScreenStyles(Display* display, int32_t screenWidth, int32_t screenHeight);
    // One point-of-interest icon per item of the category index (null:
    // none), whose visibility follows the sets (ApplyPoiVisibility).
    MapScreenStyles(Display* display, int32_t screenWidth, int32_t screenHeight,
                    const PoiCategoryIndex* categories, const PoiCategorySets& sets);
    ~MapScreenStyles() override;

    // 60 on screens 800 pixels wide, else 20.
    int32_t GetSkyHeight() const override;
    void GetSkyStyle(const MapSkyStyle** out) override;
    bool ShowsRoadClass(int32_t) const override { return true; }
    // The base style of the kind; on maps of region "na" kinds 128 + t
    // with t 1 to 6, 11 to 20 or 51 are guide-post shields instead.
    void GetRoadLabelStyle(int32_t kind, const MapLabelFrame** frame,
                           const MapTextStyle** text) override;
    // Whether entry i is shown (GetVisibleEntry).
    bool HasFeatureIcon(int32_t type) const override { return GetVisibleEntry(type) != 0; }
    bool HasExtraIcon(int32_t) const override { return false; }
    // 1 minus the map-layer option.
    bool ShowsKind2Features() const override { return 1 - mapLayerOption_.load() != 0; }

    // 0 to 8 by day, -1 (or 9) at night; other values keep the scheme.
    void SetColourScheme(int scheme);
    int colourScheme() const { return scheme_; }
    bool largeFamily() const { return large_; }
    bool wideRoads() const { return wide_; }

    // Text size 0 to 2 (base 16, 12, 20 pixels): the font list, the label
    // fonts and the rotated fonts the map's labels are drawn in. Other
    // values change nothing.
    void SetTextSize(int index);
    // -1 until a text size is set.
    int textSize() const { return textSize_; }

    // The visibility byte of every category's first item from the sets.
    void ApplyPoiVisibility();
    // The visibility byte of point-of-interest entry i; 0 beyond the
    // entries and for an entry whose icon frame is 0.
    uint8_t GetVisibleEntry(int32_t i) const;
    int32_t poiEntryCount() const { return static_cast<int32_t>(visible_.size()); }

    // A grey background and grey roads (widths kept): the map under
    // traffic-event locations. A scheme change brings the colours back.
    void SetGreyPalette();

    // The map's region code; "na" in any case turns on guide-post shields.
    void SetMapRegion(std::string_view region);
    // The settings' map-layer option.
    void SetMapLayerOption(uint8_t option) { mapLayerOption_.store(option); }

    // Font slots: the font list (0: 12 x 12, 1: 20 x 20 until a text size
    // is set) and the label fonts; -1 without a font manager.
    int32_t listFont(int entry) const { return entry == 0 || entry == 1 ? fonts_[entry] : -1; }
    int32_t labelFont(LabelFont which) const { return labelFonts_[which]; }

private:
    void ApplyColourScheme(int scheme);
    void LoadScheme(int scheme);
    void SetLabelFonts();
    void FillPlaceLabels();
    void FillRoadLabels();
    void FillIcons();
    void ApplyVisibility();
    void SizeFont(int32_t slot, int32_t size);

    int32_t width_;
    int32_t height_;
    bool large_;
    bool wide_;
    int scheme_ = 0;
    int textSize_ = -1;
    int32_t decoSet_ = -1;
    int32_t mapIconSet_ = -1;
    int32_t truckIconSet_ = -1;
    int32_t guidePostSet_ = -1;
    MapSkyStyle sky_;
    const PoiCategoryIndex* categories_ = nullptr;
    PoiCategorySets sets_;
    std::vector<uint8_t> visible_;
    std::array<int32_t, 3> labelFonts_ = {-1, -1, -1};
    // Guide-post shields: kinds 129-134, 139-148 and 179.
    std::array<MapLabelFrame, 3> guidePosts_;
    std::array<MapTextStyle, 3> guidePostTexts_;
    std::atomic<bool> guidePostRegion_{false};
    std::atomic<uint8_t> mapLayerOption_{0};
};

}  // namespace nav
