// The route settings page: three categories chosen from the column of
// buttons on the left, each showing its own controls on the grey panel:
//
//   category  controls                          value        byte  stored
//   0         touch beep on / off               beep on       29   1 - value
//   1         guidance prompts on / off         prompts on    30   1 - value
//   2         vehicle weight class rows         weight        83   value
//             over-speed margin with up / down  margin 0..99  84   value
//
// The weight class means something only for a truck: the four class rows
// exist when the program is the truck edition (feature byte 434) and the
// user chose the truck at start-up (SharedState::vehicleProfileSwitch);
// the caravan edition (feature byte 435) names them by 3.5 t instead of
// the truck classes. Otherwise there is a single row, and without the
// truck choice byte 83 is never written.
//
// The touch beep is switched in the voice player as soon as it is chosen,
// so the user hears it; the destructor puts the player back to the stored
// setting, which undoes a choice left without apply. Apply stores only the
// values that changed, tells the navigation engine of a new prompt option,
// saves once when anything changed and closes every page. The close button
// and the back key store nothing.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/screens/menu/onoff_page.h"
#include "nav/ui/list_page.h"

namespace nav {

class ImageButton;
class TextButton;
class TextLabel;

class RouteSettingsPage final : public ListPage {
public:
    static constexpr int32_t kCategoryCount = 3;
    static constexpr int32_t kMaxWeightRows = 4;
    static constexpr uint8_t kMaxMargin = 99;

    explicit RouteSettingsPage(Widget* parent);
    ~RouteSettingsPage() override;

    // ---- Handlers (the "clicked" events) ---------------------------------
    void OnCategory(int32_t category);
    // Row 0 chooses on, row 1 off, for the beep or the prompts; nothing in
    // category 2.
    void OnOption(int32_t row);
    // Only in category 2.
    void OnWeight(int32_t row);
    // 0 up, 1 down.
    void OnMargin(int32_t direction);
    void Apply();
    void Refresh();

    int32_t category() const { return category_; }
    uint8_t beepOn() const { return beepOn_; }
    uint8_t promptsOn() const { return promptsOn_; }
    uint8_t weight() const { return weight_; }
    uint8_t margin() const { return margin_; }
    int32_t weightRowCount() const { return weightRows_; }

    const OnOffRows& optionRows() const { return options_; }
    // Null for rows that do not exist.
    TextButton* weightRadio(int32_t row) const {
        return row >= 0 && row < kMaxWeightRows ? weightRadios_[row] : nullptr;
    }
    TextButton* weightCaption(int32_t row) const {
        return row >= 0 && row < kMaxWeightRows ? weightCaptions_[row] : nullptr;
    }
    // Null on a screen of 234 lines.
    TextLabel* weightTitle() const { return weightTitle_; }
    TextLabel* note() const { return note_; }
    TextLabel* marginTitle() const { return marginTitle_; }
    TextLabel* marginUnit() const { return marginUnit_; }
    TextLabel* marginValue() const { return marginValue_; }
    ImageButton* marginUp() const { return marginButtons_[0]; }
    ImageButton* marginDown() const { return marginButtons_[1]; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void Build();
    void BuildOptionRows();
    int32_t BuildWeightRows(int32_t top);
    void BuildMarginControls(int32_t top);
    TextLabel* BuildTitle(int32_t x, int32_t y, int32_t w, int32_t h, const char* text);
    void ShowCategoryControls(bool weightAndMargin);
    void ShowMargin();

    static void CategoryClicked(void* page, const char* name, void* payload, intptr_t category);
    static void OptionClicked(void* page, const char* name, void* payload, intptr_t row);
    static void WeightClicked(void* page, const char* name, void* payload, intptr_t row);
    static void MarginClicked(void* page, const char* name, void* payload, intptr_t direction);
    static void ApplyClicked(void* page, const char* name, void* payload, intptr_t extra);

    int32_t category_ = 0;
    uint8_t beepOn_ = 1;
    uint8_t promptsOn_ = 1;
    uint8_t weight_ = 0;
    uint8_t margin_ = 0;
    int32_t weightRows_ = 1;
    // Whether weight_ started from byte 83 (a truck or caravan edition and
    // the truck chosen); only then does apply store it.
    bool weightStored_ = false;
    // 0 the option rows, 1 the weight and margin controls; -1 before the
    // first refresh.
    int32_t shownGroup_ = -1;

    OnOffRows options_;
    TextLabel* note_ = nullptr;
    TextLabel* weightTitle_ = nullptr;
    TextButton* weightRadios_[kMaxWeightRows] = {};
    TextButton* weightCaptions_[kMaxWeightRows] = {};
    TextLabel* marginTitle_ = nullptr;
    TextLabel* marginUnit_ = nullptr;
    TextLabel* marginValue_ = nullptr;
    ImageButton* marginButtons_[2] = {nullptr, nullptr};
};

}  // namespace nav
