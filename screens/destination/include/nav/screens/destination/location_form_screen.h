// The location search form: a named feature of the map (a station, a
// museum, a pharmacy) found in four rows, region, city, place (the kind of
// feature) and name, each row opening its list page. Once a name is chosen
// the form offers four endings: navigate (vehicle-profile check, the route
// start with its questions, then the destination confirmation), the map
// around it, the route options first, or its details on the position page.
//
// Modes (fixed at construction):
//   0, 1  the main menu's location search: all rows and the endings;
//   2     chooser for the location source menu: only the rows, the chosen
//         feature goes back through the opener's "fav_selected" binding;
//   3     chooser for the select-a-point menu: only the rows, through the
//         opener's "pos_selected" binding.
//
// The form has its own engine and its own readers of the map's features,
// so the address forms' selections stay as they were.
//
// Report line after every refresh of a row: "location step=<0..4>
// region=\"..\" city=\"..\" place=\"..\" name=\"..\" lat=<deg|-> lon=<deg|->"
// (the feature's position once a name is chosen); the route start's lines
// ("route page=LocationFormScreen ..."); "options result=<-1|0> a= b= c= d=
// via=<n> start=<col>,<row>,0x<word>|-" when the route options page closed.
//
// Registry: "LocationFormScreen" with args (mode, kind, selection flag) and
// the opener's ResultBinding as data (none: no receiver).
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
#include "nav/screens/map/position_payloads.h"
#include "nav/screens/route/vehicle_profile_check.h"
#include "nav/ui/keyboard_page.h"

namespace nav {

class ImageButton;
class Page;
class RouteProgressPage;
class RouteRequest;
class RouteStartFlow;
struct RouteOptionsResult;
struct RouteQuestionState;
namespace search {
class AreaTable;
class ResultView;
class SearchEngine;
struct FeatureRecord;
struct MapReaders;
}  // namespace search

class LocationFormScreen : public KeyboardPage {
public:
    static constexpr int kRows = 4;
    static constexpr int32_t kRegionCaption = 177;
    static constexpr int32_t kAreaCaption = 183;
    static constexpr int32_t kCityCaption = 31;
    static constexpr int32_t kPlaceCaption = 98;
    static constexpr int32_t kNameCaption = 47;
    static constexpr int32_t kNoCityText = 181;
    static constexpr int32_t kNoPlaceText = 182;
    static constexpr int32_t kResetText = 39;
    static constexpr int32_t kNavigateText = 44;
    static constexpr int32_t kNavigateVehicleText = 60;
    static constexpr int32_t kMapText = 45;
    static constexpr int32_t kOptionsText = 46;
    static constexpr int32_t kDetailsText = 59;
    static constexpr int32_t kNoStartMessage = 5;
    static constexpr int32_t kNoRequestMessage = 6;
    // Browse kinds of the map ending.
    static constexpr int32_t kBrowseLocation = 4;
    static constexpr int32_t kBrowseStore = 3;
    static constexpr int32_t kBrowsePickSelected = 7;
    static constexpr int32_t kBrowsePick = 5;
    static constexpr uint32_t kMapScale = 10000;
    static constexpr uint8_t kStartWeight = 50;
    static constexpr int32_t kViaWeight = 100;

    LocationFormScreen(Widget* parent, int32_t mode, int32_t kind, uint8_t selectionFlag, void* user,
                       EventHandlerFn callback, intptr_t extra);
    ~LocationFormScreen() override;

    // Step 0 first show, 1 region chosen, 2 city, 3 place, 4 name.
    void RefreshField(int step);
    // Row 0 the city, 1 the place.
    void OnResetClicked(int row);

    // ---- Step pages ----
    void OnRegionClicked();
    void OnCityClicked();
    void OnPlaceClicked();
    void OnNameClicked();
    static int32_t OnRegionClosed(void* form, const WndMsg& msg, intptr_t page);
    static int32_t OnCityClosed(void* form, const WndMsg& msg, intptr_t page);
    static int32_t OnPlaceClosed(void* form, const WndMsg& msg, intptr_t page);
    static int32_t OnNameClosed(void* form, const WndMsg& msg, intptr_t page);

    // ---- Endings ----
    void OpenMapBrowse();
    void OpenDetails();
    void OnOptionsClicked();
    // The options page's answer (null: none, the page could not open).
    void OnOptionsClosed(const RouteOptionsResult* result);
    void OnNavigateClicked();
    void StartRoute();
    // The request of the start in hand; null when none can be built.
    RouteRequest* BuildRouteRequest(const RouteQuestionState& state);
    // Message boxes, the map, the position page and the confirmation closed.
    static int32_t OnChildClosed(void* form, const WndMsg& msg, intptr_t extra);

    // The chosen feature and its map point; false without one.
    bool ReadFeature(search::FeatureRecord* record, MapPoint* point);

    // ---- State, for the script and the tests ----
    int32_t mode() const { return mode_; }
    int32_t kind() const { return kind_; }
    uint8_t selectionFlag() const { return selectionFlag_; }
    bool areaMode() const;
    int32_t captionText(int row) const { return captionTexts_[static_cast<size_t>(row)]; }
    std::u16string RowValue(int row) const;
    ImageButton* captionButton(int row) const { return captions_[static_cast<size_t>(row)]; }
    ImageButton* valueButton(int row) const { return values_[static_cast<size_t>(row)]; }
    // Row 0 the city's, 1 the place's.
    ImageButton* resetButton(int row) const { return resets_[static_cast<size_t>(row)]; }
    ImageButton* navigateButton() const { return navigate_; }
    // 0 map, 1 options, 2 details.
    ImageButton* bottomButton(int i) const { return bottom_[static_cast<size_t>(i)]; }
    search::SearchEngine* engine() const;
    RouteStartFlow* flow() const { return flow_.get(); }
    const ResultBinding& opener() const { return opener_; }

    // Destination.
    LinkRef destLink;
    uint8_t destPointClass = 50;  // position code of the point on the link
    int32_t destNameId = -1;      // looked up once
    uint8_t roadSide = 3;
    // Start.
    uint8_t startKnown = 0;
    int32_t startCount = 0;
    std::array<LinkRef, 2> startLinks{};
    std::array<uint8_t, 2> startWeights{kStartWeight, kStartWeight};
    // Route options as the options page edits them.
    uint8_t optionA = 0;
    int8_t optionB = 0;
    int8_t optionC = 0;
    uint8_t optionD = 0;
    uint8_t viaFlag = 0;
    std::vector<LinkRef> viaLinks;

protected:
    int32_t OnDestroy(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;

private:
    struct Owned;
    struct Pending;
    void BuildLayout();
    void OpenReaders();
    void Bind();
    int FindCurrentArea();
    void ShowRegion();
    void SetRowValue(int row, const std::u16string& text);
    void SetEndingsEnabled(bool on);
    void ClearName();
    void ReattachView();
    void OpenStep(Page* page, MessageHookFn closed);
    void Report(int step);
    void PrepareRoute();
    void DescribeProgress(RouteProgressPage& progress);
    void OpenDestConfirm(RouteProgressPage* progress);
    static int32_t OnOptionsClosedHook(void* form, const WndMsg& msg, intptr_t page);

    int32_t mode_;
    int32_t kind_;
    uint8_t selectionFlag_;
    ResultBinding opener_;
    std::array<ImageButton*, kRows> captions_{};
    std::array<ImageButton*, kRows> values_{};
    std::array<int32_t, kRows> captionTexts_{};
    std::array<ImageButton*, 2> resets_{};
    ImageButton* navigate_ = nullptr;
    std::array<ImageButton*, 3> bottom_{};
    std::unique_ptr<Owned> owned_;
    search::ResultView* view_ = nullptr;  // owned by the engine while attached
    bool viewAttached_ = false;
    bool textSections_ = false;
    bool nameChosen_ = false;
    std::unique_ptr<Pending> pending_;  // the start in hand
    std::unique_ptr<RouteStartFlow> flow_;
    std::shared_ptr<RouteOptionsResult> optionsResult_;  // of the open options page
    VehicleProfileCheck vehicleCheck_;
};

// Registers "LocationFormScreen".
void RegisterLocationFormScreen();

}  // namespace nav
