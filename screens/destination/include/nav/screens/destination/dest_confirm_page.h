// The page every destination search ends in: the destination with its
// arrival time, the start of the route with distance and travel time, and a
// mini map of the route. The route is already in the engine when the page
// opens; the page remembers the destination, recalculates when the driver
// picks a via point or a new destination on the map or confirms new route
// options, and starts guidance when it is destroyed, however it closes.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/ui/keyboard_page.h"

namespace nav {

class ImageButton;
class MiniMapCtrl;
class RouteInfoPanel;
class RouteProgressPage;
class RouteRequest;
class RouteStartFlow;
struct Route;
struct RouteOptionsResult;
struct RouteQuestionState;
namespace search {
struct MapReaders;
}

// What an opener hands over (also the page maker's data for
// "DestConfirmPage").
struct DestConfirmArgs {
    std::u16string startName;
    std::u16string destName;
    int8_t destFlag = 0;  // 1: destName is a name of its own
    std::string houseNumber;  // UTF-8, at most 20 bytes
    int32_t roadNameId = -1;
    MapPoint destPosition;
    uint8_t roadSide = 3;
    int8_t remember = 1;
};

class DestConfirmPage final : public KeyboardPage {
public:
    DestConfirmPage(Widget* parent, const char16_t* startName, int32_t startLen, const char16_t* destName,
                    int32_t destLen, int8_t destFlag, const char* houseNumber, int32_t houseNumberLen,
                    int32_t roadNameId, const MapPoint* destPosition, uint8_t roadSide, int8_t remember);
    explicit DestConfirmPage(const DestConfirmArgs& args);
    ~DestConfirmPage() override;

    void ShowSummary(const char16_t* startName, int32_t startLen, const char16_t* destName, int32_t destLen,
                     int8_t destFlag, int8_t remember);
    void RememberDestination(const Route& route, const char16_t* startName, int32_t startLen,
                             const char16_t* destName, int32_t destLen, int8_t destFlag);
    void StartRoute(bool startFromLink, bool destFromLink);
    void OnAccept();
    void OnAutoCloseTimer();
    void OnMenu(int32_t index);
    void OnShowMap();
    // The "pos_selected" payload of the map-browse control: kind 0 a via
    // point, 1 a new destination.
    void OnPositionPicked(int32_t kind, MapPoint point, LinkRef link);
    void OnChildClosed(Page* child);
    // The route options page closed (or could not be opened): a confirmed
    // answer (status 0) replaces the options, the via and the start and
    // recalculates; otherwise the page shows again.
    void OnOptionsResult(const RouteOptionsResult& result);

    RouteInfoPanel* titleBar() const { return titleBar_; }
    RouteInfoPanel* routeBox() const { return routeBox_; }
    MiniMapCtrl* miniMap() const { return miniMap_; }
    const std::array<ImageButton*, 3>& menuButtons() const { return menuButtons_; }
    bool autoCloseRunning() const { return autoCloseTimer_ >= 0; }
    bool autoCloseStarted() const { return autoCloseStarted_; }
    uint8_t roadSide() const { return roadSide_; }
    MapPoint destPosition() const { return destPosition_; }
    std::string houseNumber() const { return std::string(houseNumber_.data(), houseNumberLen_); }
    LinkRef destLink() const { return destLink_; }
    LinkRef startLink() const { return startLink_; }
    uint8_t destCode() const { return destCode_; }
    bool hasVia() const { return hasVia_; }
    RouteStartFlow* flow() const { return flow_.get(); }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    struct ReadersFree {
        void operator()(search::MapReaders* readers) const;
    };
    static int32_t OnMiniMapCreatedHook(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnOptionsClosedHook(void* user, const WndMsg& msg, intptr_t page);

    void BuildLayout();
    void MaybeStartAutoClose();
    void StopAutoClose();
    void ReportToClient();
    void AcceptRoute(RouteProgressPage* progress);
    RouteRequest* BuildRequest(const RouteQuestionState& state);
    void DescribeProgress(RouteProgressPage& progress);
    // The map's readers, opened on first use; null without a map.
    search::MapReaders* Readers();
    // The road name of a link (by the name id when one is given).
    std::u16string LinkName(const LinkRef& link, int32_t nameId);

    RouteInfoPanel* titleBar_ = nullptr;
    RouteInfoPanel* routeBox_ = nullptr;
    std::array<ImageButton*, 3> menuButtons_{};
    MiniMapCtrl* miniMap_ = nullptr;
    int32_t autoCloseTimer_ = -1;
    std::array<uint8_t, 3> routeOptions_{};
    uint8_t startChosen_ = 0;
    LinkRef startLink_;
    LinkRef destLink_;
    MapPoint destPosition_;
    bool hasVia_ = false;
    std::vector<LinkRef> viaLinks_;
    bool hadDetour_ = false;
    bool autoCloseStarted_ = false;
    std::array<char, 20> houseNumber_{};
    uint8_t houseNumberLen_ = 0;
    uint8_t destCode_ = 50;
    int32_t roadNameId_ = -1;
    uint8_t roadSide_ = 3;
    uint8_t optionE_ = 0;
    std::unique_ptr<RouteStartFlow> flow_;
    std::unique_ptr<search::MapReaders, ReadersFree> readers_;
    // How the next progress page names the start and the destination.
    bool startFromLink_ = false;
    bool destFromLink_ = false;
    // The map-browse page open over this one, and whether a position was
    // taken from it.
    Page* mapHost_ = nullptr;
    bool positionTaken_ = false;
    std::shared_ptr<RouteOptionsResult> optionsResult_;  // of the open options page
};

// Installs the page maker of "DestConfirmPage" (data: DestConfirmArgs) and
// of the main menu's route information for the last route (remember 0).
void RegisterDestinationPages();

}  // namespace nav
