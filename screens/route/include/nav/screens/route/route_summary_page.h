// The own route's summary and the page of one leg of the route plan, in one
// form: a bar with the destination and the arrival time, a black panel
// with the start, the distance and the travel time, and a mini map.
//
// RouteSummaryPage sums up the own route; it unwinds to the map by itself
// 15 s after its map first drew (unless the driver acted or other pages
// lie between it and the map), names and stores the own route, and starts
// guidance on the own route's current leg when it goes, however it closes.
// DestInfoPage shows the leg the engine holds (its opener installed it)
// with the engine's live remaining distance and time.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "nav/ui/keyboard_page.h"
#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class MiniMapCtrl;
class RouteInfoPanel;
class TextKeyboardPage;

class RouteSummaryPage final : public Page {
public:
    static constexpr const char* kPageClass = "RouteSummaryPage";
    static constexpr uint32_t kReturnTimerMessage = 252;
    static constexpr int32_t kReturnTimerMs = 15000;
    // Modes: -1 from the main menu, 0 from the own-route map, 1 after the
    // own route was calculated.
    RouteSummaryPage(Widget* parent, int32_t mode);
    ~RouteSummaryPage() override;

    void Fill();
    void OnReturnTimer();
    void OnMapTapped();
    void OnRename();
    // The naming keyboard closed (null: it could not be opened).
    void OnNameEntered(TextKeyboardPage* keyboard);
    void OnClose();

    int32_t mode() const { return mode_; }
    RouteInfoPanel* bar() const { return bar_; }
    RouteInfoPanel* panel() const { return panel_; }
    MiniMapCtrl* miniMap() const { return miniMap_; }
    // Null in mode -1.
    ImageButton* renameButton() const { return renameButton_; }
    ImageButton* closeAllButton() const { return closeAllButton_; }
    // The timer was armed once (it never is again), and whether it runs.
    bool timerArmed() const { return timerArmed_; }
    bool timerRunning() const { return timerSlot_ >= 0; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    static int32_t OnMiniMapCreatedHook(void* user, const WndMsg& msg, intptr_t extra);
    void BuildLayout();
    void MaybeArmTimer();
    // Also before the timer ever ran: once the driver acts, it never runs.
    void StopTimer();

    RouteInfoPanel* bar_ = nullptr;
    RouteInfoPanel* panel_ = nullptr;
    MiniMapCtrl* miniMap_ = nullptr;
    int32_t mode_ = -1;
    int32_t timerSlot_ = -1;
    bool timerArmed_ = false;
    ImageButton* renameButton_ = nullptr;
    ImageButton* closeAllButton_ = nullptr;
};

class DestInfoPage final : public KeyboardPage {
public:
    static constexpr const char* kPageClass = "DestInfoPage";
    // leg: the plan's leg (counted from 0) whose route the engine holds.
    DestInfoPage(Widget* parent, int32_t leg);
    ~DestInfoPage() override;

    void Fill(int32_t leg);
    // 0 the route demonstration, 1 the route guide.
    void OnButton(int32_t index);
    void OnMapTapped();

    int32_t leg() const { return leg_; }
    RouteInfoPanel* bar() const { return bar_; }
    RouteInfoPanel* panel() const { return panel_; }
    MiniMapCtrl* miniMap() const { return miniMap_; }
    ImageButton* closeAllButton() const { return closeAllButton_; }
    const std::array<ImageButton*, 2>& buttons() const { return buttons_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildLayout();

    RouteInfoPanel* bar_ = nullptr;
    RouteInfoPanel* panel_ = nullptr;
    ImageButton* closeAllButton_ = nullptr;
    std::array<ImageButton*, 2> buttons_{};
    MiniMapCtrl* miniMap_ = nullptr;
    int32_t leg_ = -1;
};

// Makers of "RouteSummaryPage" (argument 0: the mode), "DestInfoPage"
// (argument 0: the leg) and "ItineraryPage".
void RegisterRouteSummaryPages();

// What the summary and the itinerary print when they give the engine a leg
// and when they start guidance again ("itinerary install leg=<k>
// side=<s>", k counted from 0, and "guidance start").
void ReportLegInstall(int32_t leg, uint8_t side);
void ReportGuidanceStart();

// Installs the route the engine holds again, as the given leg (guidance
// re-initialised for it, nothing freed), and reports it. False, with
// nothing installed, when the engine holds no route.
bool ReinstallHeldRoute(int32_t leg, uint8_t side, bool lastLeg);

}  // namespace nav
