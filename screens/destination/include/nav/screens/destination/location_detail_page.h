// The small pages that show one location: title, address, optionally its
// coordinates, and buttons to route from the vehicle to it (Go), to change
// the route options first, or to show it on the map. The base owns the
// whole route start from the vehicle to the location (vehicle-profile
// check, request, progress page, questions, hand-over to the engine and the
// destination confirmation).
//
// PositionPage is the preview of a single position (map browsing, lists,
// results); in mode 2 it returns the point to its opener ("pos_selected",
// point form) instead.
//
// Report line ("position title=\"..\" address=\"<lines joined by |>\"
// coords=\"..\" link=<col>,<row>,0x<word>|- name_id=<id>") when the page
// shows its address.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/screens/map/position_payloads.h"
#include "nav/screens/route/vehicle_profile_check.h"
#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class InfoLabel;
class RoadView;
class RouteProgressPage;
class RouteRequest;
class RouteStartFlow;
class TextLabel;
struct RouteOptionsResult;
struct RouteQuestionState;
struct VehiclePosition;
namespace search {
struct MapReaders;
}

// Where the vehicle is, for the start of Go: the program's position tracker
// unless another source is set (replays, tests). False: no position.
using VehiclePositionSource = std::function<bool(VehiclePosition* out)>;
// An empty source goes back to the tracker.
void SetVehiclePositionSource(VehiclePositionSource source);
// The vehicle's position from the source; false before the first fix. The
// tracker's pending day/night switch is left for the map screen.
bool CurrentVehiclePosition(VehiclePosition* out);

// The start candidates of a start link chosen on the route options page:
// the link in the one direction it can be driven, else twice (0x8000, then
// 0x4000). The count (0 to 2); 0 when its tile does not load or does not
// hold the link, so that the opener falls back to the vehicle.
int ChosenStartCandidates(RoadView& view, const LinkRef& link, std::array<LinkRef, 2>* out);


class LocationDetailPage : public Page {
public:
    static constexpr size_t kMaxAddressUnits = 128;
    static constexpr size_t kMaxHouseNumberBytes = 20;
    // The heading (second text table) a page shows unless it names another.
    static constexpr int32_t kDetailHeadingTextB = 3;

    LocationDetailPage(Widget* parent, int32_t entryIndex, MapPoint point, const char* houseNumber,
                       int32_t houseNumberLength, uint8_t roadSide);
    ~LocationDetailPage() override;

    void BuildLayout(bool go, bool button51, bool button49, bool options, bool button45,
                     int32_t headingTextB = kDetailHeadingTextB);
    void ShowAddress(const char16_t* name, int32_t nameLength, bool withCoordinates);
    void SetTitleText(const char16_t* text, int32_t length);
    void LookUpAddress(LinkRef link, int32_t nameId, const char16_t* name, int32_t nameLength);
    void SetInfoText(const char16_t* text, int32_t length);
    void SetNoteText(const char16_t* text, int32_t length);
    // Parts may be null or empty; only while addressComposed is set.
    void ComposeAddress(const std::array<std::u16string_view, 6>& parts);

    // Go, the route options and the map button (PositionPage).
    void OnGoClicked();
    void OnOptionsClicked();
    void Confirm();

    // The PositionRecord of the shown location (position record form).
    PositionRecord MakePositionRecord() const;
    // Prints the position line.
    void ReportPosition() const;

    // ---- State ----
    TextLabel* titleLabel = nullptr;
    InfoLabel* addressBox = nullptr;
    ImageButton* goButton = nullptr;
    ImageButton* button51 = nullptr;
    ImageButton* button49 = nullptr;
    ImageButton* button45 = nullptr;
    uint8_t titleSet = 0;
    uint8_t changed = 0;
    int32_t entryIndex = -1;
    MapPoint point;
    std::array<char, kMaxHouseNumberBytes> houseNumber{};
    uint8_t houseNumberLength = 0;
    uint8_t roadSide = 3;
    uint8_t destResolved = 0;
    LinkRef destLink;
    int32_t nameId = -1;
    std::array<uint8_t, 3> routeOptions{};
    uint8_t startResolved = 0;
    uint32_t startCount = 0;
    std::array<LinkRef, 2> startLinks{};
    std::array<uint8_t, 2> startPercents{50, 50};
    uint8_t optionD = 0;
    uint8_t viaFlag = 0;
    std::vector<LinkRef> viaLinks;
    std::u16string startName;
    std::u16string destName;
    uint8_t addressComposed = 0;
    // Null until the first Go.
    RouteStartFlow* flow() const { return flow_.get(); }

protected:
    search::MapReaders* Readers();
    // Resolves the start and destination links and names their roads;
    // false when a message was shown instead.
    bool PrepareGo();
    void StartCalculation();
    RouteRequest* BuildRoute(const RouteQuestionState& state);
    void AcceptRoute(RouteProgressPage* progress);
    static int32_t ShowAgainHook(void* page, const WndMsg& msg, intptr_t extra);
    // The map button hands the point back to the opener ("pos_selected",
    // point form) instead of showing the map.
    virtual bool ReturnsPoint() const { return false; }
    // The route start, made on first use (it names the page's class).
    RouteStartFlow* EnsureFlow();

    // The class name of the report lines.
    const char* pageClass_ = "LocationDetailPage";

private:
    // The vehicle-profile pages of Go, in the order they can open.
    void ConfirmVehicleProfile();
    // The route options page closed (or could not be opened): its answer,
    // status -1 when the driver did not confirm.
    void OnOptionsClosed(const RouteOptionsResult& result);
    static int32_t OptionsClosedHook(void* page, const WndMsg& msg, intptr_t extra);
    void DescribeProgress(RouteProgressPage& progress);
    // Hides the page and shows one of the one-button messages; its close
    // shows the page again.
    void ShowMessage(int32_t textId);
    // The name of the road at a link (FindNamedLink), the unnamed-road text
    // when it has none; the name id or -1.
    std::u16string RoadNameAt(const LinkRef& link, int32_t* nameId);
    // The address box's main text from the address of a link.
    std::u16string LinkAddress(const LinkRef& link, const char16_t* name, int32_t nameLength, int64_t* chosenId);
    void SetMainText(const std::u16string& text);
    std::string CoordinatesText() const;

    struct ReadersFree {
        void operator()(search::MapReaders* readers) const;
    };
    std::unique_ptr<search::MapReaders, ReadersFree> readers_;
    std::unique_ptr<RouteStartFlow> flow_;
    VehicleProfileCheck vehicleCheck_;
    std::shared_ptr<RouteOptionsResult> optionsResult_;  // of the open options page
};

class PositionPage final : public LocationDetailPage {
public:
    static constexpr uint8_t kSelectionMode = 2;

    // The three values after roadSide are ignored.
    PositionPage(Widget* parent, bool withMapButton, MapPoint point, const char* houseNumber,
                 int32_t houseNumberLength, uint8_t roadSide, int32_t ignored1, int32_t ignored2, int32_t ignored3,
                 uint8_t mode);
    uint8_t mode() const { return mode_; }

protected:
    bool ReturnsPoint() const override { return mode_ == kSelectionMode; }

private:
    uint8_t mode_;
};

}  // namespace nav
