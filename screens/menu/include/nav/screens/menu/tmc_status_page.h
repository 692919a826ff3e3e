// The tuner status page: the tuned frequency, the count of TMC packets
// received, the TMC stations heard (frequency and provider name), seek and
// step buttons, and the "AF" switch of the tuner's automatic reception
// control. On the platforms whose receiver module decodes TMC itself
// (9, 11, 12) it shows only the module's frequency and station.
//
// The page refreshes itself every 500 ms (timer message 291). It reads the
// decoder only through RDSMgr::CopyStatus, as the tuner's reader thread
// changes the tables meanwhile. Reception times are compared with the
// program's Unix time (GetUnixTime), which tests move through the clock
// service's host clock source.
//
// Without a tuner driver (pgRDSMgr null at construction) the page shows
// "-----", its seek, step and AF buttons are disabled and its bottom
// button closes without storing anything.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "nav/traffic/rds_mgr.h"
#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class RichList;
class TextButton;
class TextLabel;

// The refresh timer's message.
inline constexpr uint32_t kTmcStatusTimerMessage = 291;
inline constexpr int32_t kTmcStatusTimerMs = 500;
// The frequency stored for manual tuning when the page closes while the
// tuner is busy (seeking) and has no settled frequency.
inline constexpr uint16_t kTmcBusyManualFrequency = 1011;

// Whether a platform's TMC comes from the receiver module's library.
bool IsTmcModulePlatform(int32_t platformCode);

class TmcStatusPage : public Page {
public:
    // "<<", "<", ">", ">>".
    enum TopButton { kSeekDown = 0, kStepDown = 1, kStepUp = 2, kSeekUp = 3 };

    explicit TmcStatusPage(Page* parent);
    ~TmcStatusPage() override;

    // One refresh of the layout shown (what the timer runs).
    void Refresh();
    // The bottom button: stores the manual-tuning settings (RDS layout
    // with a driver) and closes every page.
    void Close();

    bool moduleLayout() const { return module_; }
    RDSMgr* driver() const { return rds_; }
    TextLabel* frequencyLabel() const { return frequency_; }
    TextLabel* packetLabel() const { return packets_; }
    ImageButton* topButton(int i) const { return i >= 0 && i < 4 ? top_[static_cast<size_t>(i)] : nullptr; }
    ImageButton* afCheck() const { return afCheck_; }
    TextButton* afButton() const { return afButton_; }
    RichList* stationList() const { return list_; }
    ImageButton* bottomButton() const { return bottom_; }
    // The stations shown, in row order.
    const std::vector<RdsStationRec>& shownStations() const { return shown_; }
    bool timerRunning() const { return timerSlot_ >= 0; }

protected:
    int32_t OnDestroy(const WndMsg& msg) override;

private:
    static int32_t OnTimer(void* page, const WndMsg& msg, intptr_t extra);
    static void OnTopClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnAfClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnStationSelected(void* page, const char* name, void* payload, intptr_t extra);
    static void OnBottomClicked(void* page, const char* name, void* payload, intptr_t extra);

    void BuildRdsLayout();
    void BuildModuleLayout();
    void BuildBottomButton();
    void RefreshRds();
    void RefreshModule();
    void SaveManualTuning();
    void StopTimer();
    void SetFrequencyText(const char* text);

    RDSMgr* rds_ = nullptr;
    bool module_ = false;
    int timerSlot_ = -1;
    std::array<ImageButton*, 4> top_{};
    TextLabel* frequency_ = nullptr;
    TextLabel* packets_ = nullptr;
    ImageButton* afCheck_ = nullptr;
    TextButton* afButton_ = nullptr;
    RichList* list_ = nullptr;
    ImageButton* bottom_ = nullptr;
    std::vector<RdsStationRec> shown_;
};

}  // namespace nav
