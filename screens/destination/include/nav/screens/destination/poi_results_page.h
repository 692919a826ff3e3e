// The entry screen of every point-of-interest search: the mode (0 to 7)
// chooses the source (0 the map's own points, 1 a user point set, 2 to 6
// the five guides, 7 a club point set), the page builds the search engine
// over it and offers the searches by name, near the vehicle and near a
// picked point. Both searches by position go through the radius page,
// which chooses the radius (and, for the guides, the amenity filter) and
// opens the list of points around the centre.
//
// The results page owns the engine and its readers; every page opened
// below it borrows them, so the page stack closes them all before it.
// A source that does not open (a card without the guide, no point set
// mounted) leaves the search buttons disabled: nothing ever reads it.
//
// Pages of other screens (amenities, amenity filter and browser, the
// nearby list, the picker) are reached through the page registry.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/screens/map/position_payloads.h"
#include "nav/ui/keyboard_page.h"
#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class MapDb;
class TextButton;
class TextLabel;

namespace search {
class SearchEngine;
}  // namespace search

// The program-wide "YOSK" image-set slot (-1 while closed): a mode-3
// results page opens it, and the pages below it draw from it.
int32_t PoiStopoverImageSet();

// The guide pages' column of three large buttons, captioned: one width for
// all (the widest caption and a margin, at least half an 800-wide screen,
// 240 on 480, else 180), centred on the page; added to the page, not shown.
std::array<ImageButton*, 3> MakeGuideButtonColumn(Page* page, const std::array<const char*, 3>& captions);
// The contact guide's picture set, opened by the main menu (-1: none).
void SetPoiContactImageSet(int32_t set);
int32_t PoiContactImageSet();

// The contact flags byte of the four service toggles: toggle 0 gives
// 0x80, 1 0x40, 2 0x20 and 3 0x10.
uint8_t PackToggleFlags(const std::array<uint8_t, 4>& toggles);

// The engine of one mode's source with the readers it borrows; the engine
// is null when the source did not open.
class PoiModeSource {
public:
    virtual ~PoiModeSource() = default;
    virtual search::SearchEngine* engine() const = 0;
    // The guide table's 16-byte identifier (modes 2 to 6); empty without.
    virtual std::array<char, 16> featureId() const { return {}; }
};

// Opens the source of a mode on the map (null db: nothing opens).
std::unique_ptr<PoiModeSource> OpenPoiModeSource(MapDb* db, int32_t mode);
// Replaces how the results page opens its source (tests); empty: the map.
using PoiSourceMaker = std::function<std::unique_ptr<PoiModeSource>(int32_t mode)>;
void SetPoiSourceMaker(PoiSourceMaker maker);

// PageRequest::data of "PoiResultsPage" (optional; args: mode, pick mode):
// the display name of the open user or club set (modes 1 and 7) and the
// result binding handed down to the amenities page.
struct PoiResultsRequest {
    std::u16string setName;
    ResultBinding binding;
};

// PageRequest::data of "NearbyPoiListPage" (args: kind, radius index).
struct NearbyPoiListRequest {
    search::SearchEngine* engine = nullptr;
    std::u16string title;
    int32_t radiusIndex = 2;
    LinkRef link;
    MapPoint point;
    int32_t kind = 0;
    bool filtered = false;  // kinds 2 to 6 from the radius page
    std::array<uint32_t, 3> campsiteWords{};
    std::array<uint32_t, 2> stopoverWords{};
    std::array<uint32_t, 2> amenityWords{};
    uint8_t contactFlags = 0;
    uint32_t clubWord = 0;
};

// PageRequest::data of "AmenitiesPage" (args: mode, pick mode).
struct AmenitiesRequest {
    search::SearchEngine* engine = nullptr;
    ResultBinding binding;
};

// PageRequest::data of "AmenityFilterPage" and "AmenityBrowserPage" (args:
// mode, then the words; the browser: mode, category 255, count, words):
// where the page writes its words when it closes with OK.
using AmenityWordsOut = std::array<uint32_t, 3>*;

class PoiResultsPage final : public Page {
public:
    enum Action : int32_t { kByName = 0, kNearHere = 1, kNearPoint = 2, kPlaceList = 3 };
    static constexpr int32_t kButtonCount = 3;

    PoiResultsPage(Widget* parent, int32_t mode, uint8_t pickMode, void* user, EventHandlerFn callback,
                   intptr_t extra, std::u16string setName = {});
    ~PoiResultsPage() override;

    void OnNearHere();
    void OnPickPosition();
    void OnByName();
    void OnPlaceList();
    // "pos_selected" of the picker: a LinkRefList of one link.
    static void OnPositionPicked(void* page, const char* name, void* payload, intptr_t depth);
    // Destroy hook of every child; extra is the picker or 0.
    static int32_t OnChildClosed(void* page, const WndMsg& msg, intptr_t extra);

    int32_t mode() const { return mode_; }
    search::SearchEngine* engine() const;
    bool sourceOpen() const { return engine() != nullptr; }
    ImageButton* button(int32_t i) const { return i >= 0 && i < kButtonCount ? buttons_[i] : nullptr; }
    Action action(int32_t i) const { return actions_[static_cast<size_t>(i)]; }
    TextLabel* title() const { return title_; }
    // The identifier drawn in the footer (modes 2, 3, 4, 6), to its first
    // zero byte.
    std::string FooterId() const;
    // Whether the mode's search needs a route that is free for it.
    static bool RouteFreeForPlaces();

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildLayout();
    void OpenRadiusPage(const LinkRef& link, MapPoint point);
    void Hook(Page* child, intptr_t extra);
    static void OnButtonClicked(void* page, const char* name, void* payload, intptr_t index);

    int32_t mode_;
    uint8_t pickMode_;
    ResultBinding binding_;
    std::u16string setName_;
    std::unique_ptr<PoiModeSource> source_;
    TextLabel* title_ = nullptr;
    std::array<ImageButton*, kButtonCount> buttons_{};
    std::array<Action, kButtonCount> actions_{};
    bool openedStopoverSet_ = false;
    int pickDepth_ = 0;
};

class PoiRadiusPage final : public KeyboardPage {
public:
    static constexpr int32_t kChoices = 6;
    static constexpr int32_t kToggles = 4;
    static constexpr int32_t kDefaultChoice = 2;
    static constexpr int32_t kNoneSelectedMessage = 47;

    PoiRadiusPage(Widget* parent, int32_t mode, search::SearchEngine* engine, const LinkRef& link, MapPoint point,
                  std::u16string setName = {});

    void OnTextChanged(bool isDelete, const char16_t* text, int32_t length) override;
    void SelectRadius(int32_t index);
    void OnToggleClicked(int32_t index);
    void OnFilter();
    void OnShowSelected();
    void OnSearch();
    static int32_t OnFilterClosed(void* page, const WndMsg& msg, intptr_t filter);
    static int32_t OnBrowserClosed(void* page, const WndMsg& msg, intptr_t browser);
    static int32_t OnResultClosed(void* page, const WndMsg& msg, intptr_t extra);

    int32_t mode() const { return mode_; }
    int32_t radiusChoice() const { return radius_; }
    TextButton* radiusText(int32_t i) const { return radiusTexts_[static_cast<size_t>(i)]; }
    ImageButton* radiusImage(int32_t i) const { return radiusImages_[static_cast<size_t>(i)]; }
    ImageButton* toggleButton(int32_t i) const { return toggleButtons_[static_cast<size_t>(i)]; }
    TextLabel* titleLabel() const { return title_; }
    ImageButton* filterButton() const { return filterButton_; }
    ImageButton* showSelectedButton() const { return showSelectedButton_; }
    ImageButton* searchButton() const { return searchButton_; }
    const std::array<uint8_t, kToggles>& toggles() const { return toggles_; }
    const LinkRef& centreLink() const { return link_; }
    MapPoint centrePoint() const { return point_; }
    // The mode's filter words (zero for a mode without).
    std::array<uint32_t, 3> Words() const;
    void SetWords(const std::array<uint32_t, 3>& words);

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void BuildRadiusPairs(bool guideLayout);
    void BuildGuideControls();
    void BuildSearchButton(bool guideLayout);
    int32_t CountSelected() const;
    static void OnRadiusClicked(void* page, const char* name, void* payload, intptr_t index);
    static void OnToggleEvent(void* page, const char* name, void* payload, intptr_t index);
    static void OnCommand(void* page, const char* name, void* payload, intptr_t command);
    static int32_t ShowAgain(void* page, const WndMsg& msg, intptr_t extra);

    int32_t mode_;
    search::SearchEngine* engine_;
    LinkRef link_;
    MapPoint point_;
    std::u16string setName_;
    int32_t radius_ = kDefaultChoice;
    std::array<ImageButton*, kChoices> radiusImages_{};
    std::array<TextButton*, kChoices> radiusTexts_{};
    std::array<ImageButton*, kToggles> toggleButtons_{};
    std::array<uint8_t, kToggles> toggles_{};
    ImageButton* filterButton_ = nullptr;
    ImageButton* showSelectedButton_ = nullptr;
    ImageButton* searchButton_ = nullptr;
    TextLabel* title_ = nullptr;
    // The amenity mask of the page.
    std::array<uint32_t, 3> campsiteWords_{};
    std::array<uint32_t, 2> stopoverWords_{};
    std::array<uint32_t, 2> amenityWords_{};
    uint8_t contactFlags_ = 0;
    uint32_t clubWord_ = 0;
    // What the filter or browser page writes when it closes with OK.
    std::array<uint32_t, 3> returned_{};
};

// PageRequest::data of "PoiRadiusPage" (args: mode): the borrowed engine
// (null: no page) and the search centre.
struct PoiRadiusRequest {
    search::SearchEngine* engine = nullptr;
    LinkRef link;
    MapPoint point;
};

// Registers "PoiResultsPage" (args: mode, pick mode; data optional) and
// "PoiRadiusPage".
void RegisterPoiResultsPages();

}  // namespace nav
