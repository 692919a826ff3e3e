// The general settings page: eight display settings of the map screen in
// two groups of four categories, one category shown at a time on the grey
// panel beside the category buttons; the two arrow buttons switch groups.
//
//   category                 controls                        bytes
//   0 map layout             three rows                       20
//   1 clock and info field   info rows, 24H/12H, AM/PM check  21, 39, 40 (inverted)
//   2 distance unit          two rows, a third (miles and     23
//                            feet) only for a voice that
//                            speaks feet
//   3 time field             two rows                         24 (inverted)
//   4 map text size          three rows: small, normal, large 82 (0 normal, 1 small)
//   5 vehicle icon           four "CAR_MENU" icons            85
//   6 option A               on/off rows                      86 (inverted)
//   7 option B               on/off rows                      87 (inverted)
//
// The values are copied when the page is built; apply stores those that
// changed, tells the guidance engine of a new unit, the map's styles of a
// new text size, the map's frame of option B, reopens the map's vehicle
// icon set for a new icon, saves once when anything changed and closes
// every page. The close button and the back key store nothing.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/ui/list_page.h"

namespace nav {

class ImageButton;
class TextButton;

class GeneralSettingsPage final : public ListPage {
public:
    static constexpr int32_t kCategoryCount = 8;
    static constexpr int32_t kChoiceRows = 3;
    static constexpr int32_t kIconCount = 4;

    // A radio button with the control beside it that answers the same tap.
    struct Row {
        ImageButton* radio = nullptr;
        TextButton* caption = nullptr;
    };

    // Values as the page holds them (see the data of each category).
    struct Values {
        uint8_t layout = 0;       // byte 20
        uint8_t infoSpeed = 0;    // 1 - byte 21: 0 clock, 1 speed
        uint8_t clock24h = 1;     // 1 - byte 39
        uint8_t amPmShown = 1;    // 1 - byte 40
        uint8_t arrivalTime = 0;  // 1 - byte 24: 1 arrival, 0 remaining time
        uint8_t unit = 0;         // byte 23: 0 metric, 1 miles and yards, 2 miles and feet
        uint8_t textSize = 1;     // byte 82 with 0 and 1 exchanged: 0 small, 1 normal, 2 large
        uint8_t vehicleIcon = 0;  // byte 85
        uint8_t optionA = 1;      // 1 - byte 86
        uint8_t optionB = 1;      // 1 - byte 87
    };

    // The program's settings (pgSettings); without them the page shows a
    // zeroed record and apply only closes the pages.
    explicit GeneralSettingsPage(Widget* parent);
    ~GeneralSettingsPage() override;

    // ---- Handlers (the "clicked" events, extra = index) ------------------
    void OnCategory(int32_t button);
    // Either arrow: the other group, on its first category.
    void OnGroupArrow();
    void OnChoice(int32_t row);
    void OnInfo(int32_t row);
    void OnClock(int32_t row);
    void OnAmPm();
    void OnVehicleIcon(int32_t icon);
    // The apply button.
    void Apply();

    int32_t group() const { return group_; }
    int32_t category() const { return category_; }
    const Values& values() const { return values_; }
    bool feetAllowed() const { return feetAllowed_ != 0; }
    int32_t iconImageSet() const { return iconSet_; }

    const Row& choiceRow(int32_t k) const { return choices_[k]; }
    const Row& infoRow(int32_t j) const { return info_[j]; }
    const Row& clockRow(int32_t k) const { return clock_[k]; }
    const Row& amPmRow() const { return amPm_; }
    const Row& iconRow(int32_t l) const { return icons_[l]; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void Build();
    Row BuildRadioRow(int32_t x, int32_t y, int32_t captionW, int32_t captionH, const char* text,
                      EventHandlerFn handler, intptr_t extra);
    void Refresh(bool captionsChanged, bool categoryChanged);
    void ShowCategoryControls();
    void ShowCategoryValues();
    // Rows of the choice controls the current category uses (0: none).
    int32_t ChoiceRowCount() const;

    static void CategoryClicked(void* page, const char* name, void* payload, intptr_t button);
    static void ArrowClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void ChoiceClicked(void* page, const char* name, void* payload, intptr_t row);
    static void InfoClicked(void* page, const char* name, void* payload, intptr_t row);
    static void ClockClicked(void* page, const char* name, void* payload, intptr_t row);
    static void AmPmClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void IconClicked(void* page, const char* name, void* payload, intptr_t icon);
    static void ApplyClicked(void* page, const char* name, void* payload, intptr_t extra);

    Row choices_[kChoiceRows];
    Row clock_[2];
    Row info_[2];
    Row amPm_;
    Row icons_[kIconCount];
    int32_t group_ = 0;
    int32_t category_ = 0;
    Values values_;
    uint8_t feetAllowed_ = 0;
    int32_t iconSet_ = -1;
};

}  // namespace nav
