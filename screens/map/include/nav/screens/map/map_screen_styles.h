// The draw styles of the main map screen: ten colour schemes (nine day
// schemes chosen in the settings and one night scheme) in two palette
// families by screen layout, road widths per scale level, line styles, the
// defaults, and the sky of the tilted view by day and night.
//
// The large-screen family serves the 800 x 480 and 480 x 272 layouts, the
// small-screen family narrower screens; 800-wide screens draw wider roads.
//
// Threads: the render thread reads the styles during a frame; a scheme
// change on the user-interface thread waits for the frame in progress.
#pragma once

#include <cstdint>

#include "nav/render/draw_styles.h"

namespace nav {

inline constexpr int kDayColourSchemes = 9;
inline constexpr int kNightColourScheme = 9;
inline constexpr int kMapAreaTypes = 64;
inline constexpr int kMapLineTypes = 4;
inline constexpr int kMapRoadClasses = 5;
inline constexpr int kMapRoadLabelKinds = 7;
inline constexpr int kMapSignIcons = 18;
inline constexpr int kMapPlaceLabelClasses = 5;

class MapScreenStyles final : public DrawStyleSet {
public:
    // Scheme 0 for a screen of that size; `display` may be null.
    MapScreenStyles(Display* display, int32_t screenWidth, int32_t screenHeight);
    ~MapScreenStyles() override;

    // 60 on screens 800 pixels wide, else 20.
    int32_t GetSkyHeight() const override;
    void GetSkyStyle(const MapSkyStyle** out) override;
    bool ShowsRoadClass(int32_t) const override { return true; }

    // 0 to 8 by day, -1 (or 9) at night; other values keep the scheme.
    void SetColourScheme(int scheme);
    int colourScheme() const { return scheme_; }
    bool largeFamily() const { return large_; }
    bool wideRoads() const { return wide_; }

private:
    void ApplyColourScheme(int scheme);
    void LoadScheme(int scheme);

    int32_t width_;
    int32_t height_;
    bool large_;
    bool wide_;
    int scheme_ = 0;
    int32_t decoSet_ = -1;
    MapSkyStyle sky_;
};

}  // namespace nav
