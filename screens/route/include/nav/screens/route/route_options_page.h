// The route options page: the options of one route calculation before it
// is made (route kind 0 or 1, two switchable options), a via point and a
// start other than the vehicle. A modal editor: it calculates nothing; the
// opener hooks its destroy message and reads the result there.
//
// The via and start points come from the select-a-point menu
// ("SelectPointMenu", through the page registry, with a
// SelectPointMenuRequest); the chain's "pos_selected" payload is a
// LinkRefList. The route-menu button opens "RouteMenuPage".
//
// The opener's via list is never touched: the page works on its own copy
// and hands values out by copy, so reading the result twice, or after the
// page is gone, frees nothing twice.
//
// Registered page maker (RegisterRouteOptionsPage): "RouteOptionsPage" with
// a RouteOptionsRequest in the data (its shared result is filled when the
// driver confirms), or number arguments only (route-menu flag, option A,
// B, C, D, via flag).
//
// Report line (ReportRouteOptionsResult, for the openers):
//   options result=<-1|0> a= b= c= d= via=<n> start=<col>,<row>,0x<word>|-
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/tile_grid.h"
#include "nav/screens/route/route_options_request.h"
#include "nav/ui/keyboard_page.h"
#include "nav/ui/widget.h"

namespace nav {

class ImageButton;
class LinkRefList;
class TextButton;
class TextLabel;

// The data of a "SelectPointMenu" request (its number argument is the
// selection kind: 1 a PositionRecord, 0 a one-link LinkRefList): the
// opener's open search tables, handed unchanged to the pick-position forms,
// and the result binding that travels down the chain.
struct SelectPointMenuRequest {
    search::AreaTable* areaTable = nullptr;
    search::PostcodeTable* postcodeTable = nullptr;
    void* user = nullptr;
    EventHandlerFn callback = nullptr;
    intptr_t extra = 0;
};

class RouteOptionsPage final : public KeyboardPage {
public:
    static constexpr const char* kPageClass = "RouteOptionsPage";
    // Point kinds of OnPointChosen (the binding's extra value).
    static constexpr intptr_t kViaPoint = 1;
    static constexpr intptr_t kStartPoint = 2;

    RouteOptionsPage(Widget* parent, bool routeMenuEnabled, uint8_t optionA, int8_t optionB, int8_t optionC,
                     uint8_t optionD, uint8_t viaFlag, int32_t viaCount, const LinkRef* viaArray, uint8_t startFlag,
                     LinkRef startLink, search::AreaTable* areaTable, search::PostcodeTable* postcodeTable);

    // Where the result is also written when the driver confirms (the
    // request's shared result); may be null.
    void SetResultSink(std::shared_ptr<RouteOptionsResult> sink) { sink_ = std::move(sink); }

    // -1 while the page was not confirmed (out untouched); else the values
    // copied out and 0. Any number of calls: nothing changes owner.
    int GetResult(RouteOptionsResult* out) const;

    // Index 0 route kind 0, 1 route kind 1, 2 option B, 3 option C.
    void OnToggle(int32_t index);
    void OnConfirm();
    // Index 0 route menu, 1 via point, 2 start point.
    void OnMenu(int32_t index);
    // The select-a-point chain's answer: kind 1 via (the whole list), 2
    // start (its first link).
    void OnPointChosen(intptr_t kind, const LinkRefList* links);
    static void PointChosenEvent(void* page, const char* name, void* payload, intptr_t kind);

    // For tests and the script's page step.
    ImageButton* toggleButton(int32_t index) const { return toggles_[static_cast<size_t>(index & 3)]; }
    TextButton* captionButton(int32_t index) const { return captions_[static_cast<size_t>(index & 3)]; }
    ImageButton* menuButton(int32_t index) const { return bottom_[static_cast<size_t>(index % 3)]; }
    ImageButton* confirmButton() const { return confirm_; }
    TextLabel* titleLabel() const { return title_; }
    uint8_t optionA() const { return optionA_; }
    int8_t optionB() const { return optionB_; }
    int8_t optionC() const { return optionC_; }
    uint8_t optionD() const { return optionD_; }
    uint8_t viaFlag() const { return viaFlag_; }
    const std::vector<LinkRef>& viaLinks() const { return viaLinks_; }
    uint8_t startFlag() const { return startFlag_; }
    LinkRef startLink() const { return startLink_; }
    bool confirmed() const { return confirmed_ != 0; }
    int32_t pageDepth() const { return pageDepth_; }
    // The caption cell width fitted over texts 80 to 83.
    int32_t captionCell() const { return captionCell_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildLayout();
    void ShowRouteKind();
    void OpenPointMenu(intptr_t kind);

    std::array<ImageButton*, 4> toggles_{};
    std::array<TextButton*, 4> captions_{};
    std::array<ImageButton*, 3> bottom_{};
    ImageButton* confirm_ = nullptr;
    TextLabel* title_ = nullptr;
    search::AreaTable* areaTable_ = nullptr;
    search::PostcodeTable* postcodeTable_ = nullptr;
    uint8_t confirmed_ = 0;
    int32_t pageDepth_ = 0;
    uint8_t optionA_ = 0;
    int8_t optionB_ = 0;
    int8_t optionC_ = 0;
    uint8_t optionD_ = 0;
    uint8_t viaFlag_ = 0;
    uint8_t startFlag_ = 0;
    std::vector<LinkRef> viaLinks_;
    LinkRef startLink_;
    int32_t captionCell_ = 0;
    std::shared_ptr<RouteOptionsResult> sink_;
};

// Opens the select-a-point menu for the hidden opener with the selection
// kind (1 a PositionRecord, 0 a LinkRefList) and the request's binding;
// the menu shown, or null when none could be made.
Page* OpenSelectPointMenu(Page* opener, const char* openerClass, int32_t selectionKind,
                          const SelectPointMenuRequest& data);

// Where the four option toggles go: route kinds 0 and 1 down the first
// column, options B and C down the second, each caption beside its toggle.
struct OptionToggleGrid {
    int32_t col1 = 0;
    int32_t row1 = 0;
    int32_t rowStep = 0;
    int32_t colStep = 0;
    int32_t captionW = 0;
    int32_t captionH = 0;
    int32_t captionUp = 0;  // how far a caption starts above its toggle
};
// The toggles and their captions (texts 80 to 83 in the caption cell),
// shown; a toggle and its caption both fire `handler` with the index.
void MakeOptionToggles(Widget* parent, const OptionToggleGrid& grid, int32_t captionCell, int32_t captionHeight,
                       void* user, EventHandlerFn handler, std::array<ImageButton*, 4>* toggles,
                       std::array<TextButton*, 4>* captions);

// The script line of a result the opener read (status -1: not confirmed).
std::string RouteOptionsResultLine(const RouteOptionsResult& result);
void ReportRouteOptionsResult(const RouteOptionsResult& result);

void RegisterRouteOptionsPage();

}  // namespace nav
