// The warners as the map screen reaches them. The camera warner: the alert
// questions and switches of the screen, the points its painter draws, the
// flag set while the map is browsed and the road limit of each look-up of
// the sign. The restriction warner: its warning and switches. The screens
// were written against these small interfaces; the warners keep their own
// names. The TMC manager: the active messages the display filter shows,
// the events on the route ahead, and its alert.
#pragma once

#include <memory>

#include "nav/screens/map/browse/browse_context.h"
#include "nav/screens/map/camera_painter.h"
#include "nav/screens/map/map_screen.h"
#include "nav/screens/map/widgets/speed_limits.h"
#include "nav/traffic/camera_warner.h"
#include "nav/traffic/restriction_warner.h"

namespace nav {

class MapDb;
class RoadView;
class TmcMgr;

// The client record of the simulated drive: its base message and window,
// the rest zero.
inline WndMsg DemoRecord(uint32_t baseMessage, uint16_t window) {
    WndMsg m{};
    m.type = baseMessage;
    m.windowId = window;
    return m;
}

class CameraWarnerLinks final : public MapScreen::CameraWarnerLink,
                                public CameraDisplayPoints,
                                public BrowseFlagTarget,
                                public RoadLimitListener {
public:
    // Not owned; outlives the screens.
    explicit CameraWarnerLinks(CameraWarner* warner) : warner_(warner) {}

    // MapScreen::CameraWarnerLink
    bool GetAlert(MapScreen::CameraAlert* out) override;
    void Resume(int a, int b) override;
    void ResetRepeats() override;
    void Suppress(int value) override;
    void Acknowledge() override;
    void SetDemoClient(uint32_t baseMessage, uint16_t window) override {
        warner_->SetDemoClient(DemoRecord(baseMessage, window));
    }
    void EnterDemoMode(int on) override { warner_->EnterDemoMode(on); }
    void LeaveDemoMode(int on) override { warner_->LeaveDemoMode(on); }
    void SetPosition(const MatchedPosition& position, int real) override { warner_->SetPosition(position, real); }

    // CameraDisplayPoints
    void GetDisplayRange(int32_t& first, int32_t& last, bool& subset) override;
    bool GetDisplayPoint(int32_t index, bool subset, MapPoint& point, int32_t& type) override;

    // BrowseFlagTarget
    void SetBrowsing(int on) override;

    // RoadLimitListener
    void OnRoadLimit(uint16_t country, uint8_t kmh) override;

private:
    CameraWarner* warner_;
};

class RestrictionWarnerLinks final : public MapScreen::RestrictionWarnerLink {
public:
    // Not owned; outlives the screens.
    explicit RestrictionWarnerLinks(RestrictionWarner* warner) : warner_(warner) {}

    bool GetWarning(MapScreen::RestrictionAlert* out) override;
    void Suppress(int on) override;
    void Resume(int on) override;
    void SetDemoClient(uint32_t baseMessage, uint16_t window) override {
        warner_->SetDemoClient(DemoRecord(baseMessage, window));
    }
    void EnterDemoMode(int on) override { warner_->EnterDemoMode(on); }
    void LeaveDemoMode(int on) override { warner_->LeaveDemoMode(on); }
    void SetPosition(const MatchedPosition& position, int real) override { warner_->SetPosition(position, real); }

private:
    RestrictionWarner* warner_;
};

// Read on the user-interface thread only: the view of the roads that the
// link filter reads is its own.
class TmcLinks final : public MapScreen::TmcLink {
public:
    // Not owned; both outlive the screens.
    TmcLinks(TmcMgr* manager, MapDb* map);
    ~TmcLinks() override;

    int32_t ActiveMessages(std::vector<MapScreen::TmcEvent>* shown) override;
    void AllActiveMessages(std::vector<MapScreen::TmcEvent>* out) override;
    void EventsOnRoute(const Route& route, int32_t fromLink, std::vector<MapScreen::TmcEvent>* out) override;
    void Wake() override;

private:
    // The current messages into `out`, only those the display filter shows
    // when `shownOnly`; the number of current messages.
    int32_t Collect(std::vector<MapScreen::TmcEvent>* out, bool shownOnly);

    TmcMgr* manager_;
    std::unique_ptr<RoadView> view_;
};

}  // namespace nav
