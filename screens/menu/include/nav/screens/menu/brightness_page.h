// The display page: the display mode (automatic by the sun, day, night)
// and the day and night backlight levels, main record bytes 13 (mode,
// bit 7 set at night), 14 and 15.
//
// The values are copied when the page is built. Choosing day or night and
// every level step show on the backlight at once; apply stores what
// changed, saves once, puts the day or night look into effect (backlight
// and the map's colour scheme, byte 31 by day) and closes every page. An
// unchanged automatic mode after day or night was picked by hand on the
// map screen hands the choice back to the sun without saving. However the
// page goes, its destructor puts the stored backlight level back.
//
// Without backlight control (platform feature 389) the page shows only the
// mode row and the apply button. The minus and plus buttons come from the
// map screen's "MAPDECO" set (gMapDecoImageSet).
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class LevelBar;
class TextButton;

class BrightnessPage final : public Page {
public:
    enum Mode : int32_t { kAutomatic = 2, kDay = 3, kNight = 4 };
    static constexpr int32_t kModeCount = 3;

    explicit BrightnessPage(Widget* parent);
    ~BrightnessPage() override;

    // ---- Handlers (the "clicked" events) ---------------------------------
    // index 0 automatic, 1 day, 2 night.
    void ChooseMode(int32_t index);
    // direction -1 minus, +1 plus.
    void StepLevel(int32_t direction);
    void SetDefaultLevel();
    void Apply();

    int32_t mode() const { return mode_; }
    int32_t dayLevel() const { return dayLevel_; }
    int32_t nightLevel() const { return nightLevel_; }
    // Null in the reduced layout.
    LevelBar* levelBar() const { return levelBar_; }
    ImageButton* minusButton() const { return minus_; }
    ImageButton* plusButton() const { return plus_; }
    ImageButton* defaultButton() const { return default_; }
    ImageButton* applyButton() const { return apply_; }
    ImageButton* modeButton(int32_t index) const { return modeButtons_[index]; }
    TextButton* modeLabel(int32_t index) const { return modeLabels_[index]; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildFull();
    void BuildModeRow(int32_t y);
    void BuildApply();
    void Refresh();
    int32_t& EditedLevel() { return mode_ == kNight ? nightLevel_ : dayLevel_; }

    static void ModeClicked(void* page, const char* name, void* payload, intptr_t index);
    static void StepClicked(void* page, const char* name, void* payload, intptr_t direction);
    static void DefaultClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void ApplyClicked(void* page, const char* name, void* payload, intptr_t extra);

    ImageButton* modeButtons_[kModeCount] = {};
    TextButton* modeLabels_[kModeCount] = {};
    LevelBar* levelBar_ = nullptr;
    ImageButton* minus_ = nullptr;
    ImageButton* plus_ = nullptr;
    ImageButton* default_ = nullptr;
    ImageButton* apply_ = nullptr;
    int32_t mode_ = kAutomatic;
    int32_t dayLevel_ = 0;
    int32_t nightLevel_ = 0;
    int32_t font_ = -1;
};

}  // namespace nav
