// The countdown reminder page: whether the map screen's countdown runs
// (main byte 77), its duration in minutes (bytes 80-81, 00:00 to 24:00 in
// hours and minutes) and which of five lead times, 10, 15, 20, 25 or 30
// minutes, the advance reminder uses (byte 78, the index).
//
// With the countdown off the duration and lead controls stay visible but
// disabled. Nothing is stored or handed on before apply; apply stores the
// values that changed, starts the running countdown again only when the
// duration changed, saves once when anything changed and closes every
// page. The close button and the back key store nothing.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/screens/menu/onoff_page.h"
#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class TextButton;
class TextLabel;

class CountdownPage final : public Page {
public:
    static constexpr int32_t kLeadCount = 5;
    static constexpr uint16_t kMaxMinutes = 1440;

    // Button index of the four steps (the extras of their "clicked"
    // handlers: 0 up, 1 down).
    enum Step : int32_t { kHoursUp = 0, kHoursDown = 1, kMinutesUp = 2, kMinutesDown = 3 };

    explicit CountdownPage(Widget* parent);
    ~CountdownPage() override;

    // The duration after one step from `minutes`: whole hours or single
    // minutes, kept within 00:00 and 24:00.
    static uint16_t StepMinutes(uint16_t minutes, Step step);

    // ---- Handlers (the "clicked" events) ---------------------------------
    // Row 0 on, row 1 off.
    void OnOnOff(int32_t row);
    void OnLead(int32_t row);
    void OnStep(Step step);
    void Apply();

    uint8_t on() const { return on_; }
    uint8_t lead() const { return lead_; }
    uint16_t minutes() const { return minutes_; }

    const OnOffRows& onOffRows() const { return onOff_; }
    TextLabel* hoursValue() const { return hoursValue_; }
    TextLabel* minutesValue() const { return minutesValue_; }
    ImageButton* stepButton(Step step) const { return steps_[step]; }
    ImageButton* leadRadio(int32_t row) const { return row >= 0 && row < kLeadCount ? leadRadios_[row] : nullptr; }
    TextButton* leadCaption(int32_t row) const {
        return row >= 0 && row < kLeadCount ? leadCaptions_[row] : nullptr;
    }
    ImageButton* applyButton() const { return apply_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void Build();
    TextLabel* BuildTitle(int32_t x, int32_t y, int32_t w, int32_t h, int32_t text);
    TextLabel* BuildValueBox(int32_t x, int32_t y, int32_t w, int32_t h, const char* text, bool baseline);
    ImageButton* BuildRadio(int32_t x, int32_t y, int32_t w, int32_t h);
    TextButton* BuildCaption(int32_t x, int32_t y, int32_t w, int32_t h, const char* text);
    ImageButton* BuildStep(int32_t x, int32_t y, int32_t size, bool up);
    void ShowEnabled();
    void ShowLead();
    void ShowDuration();

    static void OnOffClicked(void* page, const char* name, void* payload, intptr_t row);
    static void HoursClicked(void* page, const char* name, void* payload, intptr_t direction);
    static void MinutesClicked(void* page, const char* name, void* payload, intptr_t direction);
    static void LeadClicked(void* page, const char* name, void* payload, intptr_t row);
    static void ApplyClicked(void* page, const char* name, void* payload, intptr_t extra);

    uint8_t on_ = 0;
    uint8_t lead_ = 0;
    uint16_t minutes_ = 0;

    OnOffRows onOff_;
    TextLabel* hoursValue_ = nullptr;
    TextLabel* minutesValue_ = nullptr;
    ImageButton* steps_[4] = {nullptr, nullptr, nullptr, nullptr};
    ImageButton* leadRadios_[kLeadCount] = {};
    TextButton* leadCaptions_[kLeadCount] = {};
    ImageButton* apply_ = nullptr;
};

}  // namespace nav
