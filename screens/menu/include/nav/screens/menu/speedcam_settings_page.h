// The speed-camera settings page: three tabs (camera warnings; sound and
// beep; school zones, and with low-bridge data low bridges and the unit of
// bridge heights) over six values of the settings' main record:
//
//   value                  byte  stored
//   warnings on             27   1 - value
//   sound on                28   1 - value
//   beep sound (1 soft)     34   value
//   school zones on         35   1 - value
//   low bridges on          36   1 - value
//   heights in feet         37   1 - value
//
// The values are copied when the page is built; apply stores those that
// changed, tells the speed-camera warner and the camera beeper of a new
// sound switch or beep, saves once when anything changed and closes every
// page. The close button and the back key leave the settings as they were.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/screens/menu/onoff_page.h"
#include "nav/ui/list_page.h"

namespace nav {

class TextLabel;

// Whom apply tells of the sound settings. The default forwards to the
// program's warner and beeper (pgCameraWarner, pgCamBeeper), each skipped
// while the program has none.
class CameraSoundTargets {
public:
    virtual ~CameraSoundTargets() = default;
    virtual void VoiceOn();
    virtual void VoiceOff();
    virtual void SetBeeperSoundOn(int on);
    virtual void SelectBeep(int32_t sound);
};

class SpeedCamSettingsPage final : public ListPage {
public:
    enum Value : int32_t {
        kWarnings = 0,
        kSound = 1,
        kBeep = 2,
        kSchoolZones = 3,
        kLowBridges = 4,
        kFeet = 5,
        kValueCount = 6,
    };
    static constexpr int32_t kTabCount = 3;

    // One row pair: radio buttons and captions of rows 0 and 1.
    using Pair = OnOffRows;

    explicit SpeedCamSettingsPage(Widget* parent);
    ~SpeedCamSettingsPage() override;

    // Null puts the default back; not owned.
    static void SetSoundTargetsForTest(CameraSoundTargets* targets);

    // ---- Handlers (the "clicked" events, extra = tab or row) -------------
    void OnTab(int32_t tab);
    // The first value of the current tab := 1 - row (tab 0 warnings, 1
    // sound, 2 school zones).
    void OnOnOff(int32_t row);
    void OnBeepSound(int32_t row);
    void OnSchoolZones(int32_t row);
    void OnLowBridges(int32_t row);
    void OnHeightUnit(int32_t row);
    // The confirm button.
    void Apply();
    void Refresh();

    uint8_t value(int32_t which) const { return values_[which]; }
    int32_t tab() const { return tab_; }
    bool lowBridgeLayout() const { return lowBridges_ != 0; }
    // The shared pair of tabs 0 and 1, the beep pair and its label, the
    // school-zone pair (of either layout), and with low-bridge data the
    // bridge and unit pairs with the two labels above the pairs of tab 2
    // (null without).
    const Pair& onOffPair() const { return onOff_; }
    const Pair& beepPair() const { return beep_; }
    const Pair& schoolPair() const { return school_; }
    const Pair& bridgePair() const { return bridges_; }
    const Pair& unitPair() const { return unit_; }
    TextLabel* beepLabel() const { return beepLabel_; }
    TextLabel* schoolLabel() const { return schoolLabel_; }
    TextLabel* bridgeLabel() const { return bridgeLabel_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void Build();
    void BuildBeepGroup();
    void BuildZoneGroup();
    Pair BuildPair(int32_t x, int32_t y, int32_t captionStep, int32_t captionW, int32_t captionH, int32_t firstText,
                   uint16_t focusedColour, EventHandlerFn handler);
    TextLabel* BuildLabel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t text);
    void ShowOnOffGroup(bool show);
    void ShowBeepGroup(bool show);
    void ShowZoneGroup(bool show);

    static void TabClicked(void* page, const char* name, void* payload, intptr_t tab);
    static void OnOffClicked(void* page, const char* name, void* payload, intptr_t row);
    static void BeepClicked(void* page, const char* name, void* payload, intptr_t row);
    static void SchoolClicked(void* page, const char* name, void* payload, intptr_t row);
    static void BridgesClicked(void* page, const char* name, void* payload, intptr_t row);
    static void UnitClicked(void* page, const char* name, void* payload, intptr_t row);
    static void ConfirmClicked(void* page, const char* name, void* payload, intptr_t extra);

    uint8_t values_[kValueCount] = {};
    int32_t tab_ = 0;
    uint8_t lowBridges_ = 0;
    Pair onOff_;
    Pair beep_;
    Pair school_;
    Pair bridges_;
    Pair unit_;
    TextLabel* beepLabel_ = nullptr;
    TextLabel* schoolLabel_ = nullptr;
    TextLabel* bridgeLabel_ = nullptr;
};

}  // namespace nav
