// The points of interest around a centre, nearest first, for one kind of
// row chosen by the opener:
//
//   0     the map's features of the category chosen in the place list
//   1     the entries of the open point set
//   2..6  the entries of the five guides (campsites, motorhome stopovers,
//         amenities, contacts, club sites), filtered by the opener's
//         amenity choice
//
// The engine writes the rows (distance label as the row's data); for
// kinds 0 and 1 its address worker then sends the rows' addresses six at a
// time (message 281), and waits after each page until the page lets it go
// on. It waits too while a chosen row's page is in front, and goes on when
// the list shows again. A chosen row opens the position page (kinds 0 and
// 1) or the guide's detail page, reached through the page registry.
//
// The engine is the opener's and must outlive the page; a page opened
// without an opener's engine adopts a source that owns one (AdoptSource).
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/search/workers/poi_rows.h"
#include "nav/ui/keyboard_page.h"

namespace nav {

class PoiSearchSource;

namespace search {
class SearchEngine;
}  // namespace search

class NearbyPoiListPage final : public KeyboardPage {
public:
    static constexpr uint32_t kRowsMessage = 281;
    static constexpr int32_t kRowLimit = 210;
    static constexpr int32_t kRadiusChoices = 6;
    static constexpr int32_t kLastKind = 6;

    // The radius of a choice (0 to 5; others are taken as the nearest
    // one), in kilometres or, with the miles unit, in miles.
    static int32_t RadiusOf(int32_t radiusIndex);
    // Whether the settings' distance unit (1 or 2) counts in miles.
    static bool MilesUnit();

    // Only the filter of the kind is read (the others may be null): kind 2
    // three words, kinds 3 and 4 two masks, kind 5 one flag byte, kind 6
    // one mask. A kind above 6 builds the list and searches nothing.
    NearbyPoiListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title, int32_t titleLength,
                      int32_t radiusIndex, const LinkRef* centreLink, const MapPoint* centre, int32_t kind,
                      const uint32_t* campsiteWords, const uint32_t* stopoverMasks, const uint32_t* amenityMasks,
                      const uint8_t* contactFlags, const uint32_t* clubMask);
    ~NearbyPoiListPage() override;

    // "item_selected" of the list, "clicked" of its close button.
    void OnItemSelected();
    void OnCloseClicked();
    // Message 281 from the address worker.
    static int32_t OnRowsMessage(void* page, const WndMsg& msg, intptr_t extra);
    // Message 2 of the page opened for a row.
    static int32_t OnDetailClosed(void* page, const WndMsg& msg, intptr_t extra);

    // Keeps the source of the engine until the page goes.
    void AdoptSource(std::unique_ptr<PoiSearchSource> source);

    int32_t kind() const { return kind_; }
    int32_t radius() const { return radius_; }
    bool miles() const { return miles_; }
    bool searched() const { return searched_; }
    // The engine's filter of a guide kind (its criteria code and words).
    const search::AttributeFilter& criteria() const { return criteria_; }
    const LinkRef& centreLink() const { return link_; }
    MapPoint centrePoint() const { return centre_; }
    search::SearchEngine* engine() const { return engine_; }
    // Address pages applied and dropped.
    int rowPagesShown() const { return rowPagesShown_; }
    int rowPagesDropped() const { return rowPagesDropped_; }
    // The page opened for the chosen row (null when none is open or it
    // was not made).
    Page* child() const { return child_; }
    // Row i's distance label and address (empty outside the rows).
    int32_t RowCount() const;
    std::string RowData(int32_t row) const;
    std::string RowSub(int32_t row) const;

protected:
    int32_t OnDestroy(const WndMsg& msg) override;
    int32_t OnShow(const WndMsg& msg) override;

private:
    bool FeatureKind() const { return kind_ == 0 || kind_ == 1; }
    bool GuideKind() const { return kind_ >= 2 && kind_ <= kLastKind; }
    void StartSearch();
    void PauseAddresses();
    void ResumeAddresses();
    void OpenDetail();
    void OpenFeaturePosition();
    void OpenPoiFilePosition();
    void OpenGuideDetail();
    void HookChild(Page* page);
    static void OnItemEvent(void* page, const char* name, void* payload, intptr_t extra);
    static void OnCloseEvent(void* page, const char* name, void* payload, intptr_t extra);

    search::SearchEngine* engine_;
    search::ResultView* view_ = nullptr;  // owned by the engine once attached
    LinkRef link_;
    MapPoint centre_;
    int32_t kind_;
    int32_t radius_;
    bool miles_;
    bool searched_ = false;
    bool hooked_ = false;
    search::AttributeFilter criteria_;
    Page* child_ = nullptr;
    int rowPagesShown_ = 0;
    int rowPagesDropped_ = 0;
    // Declared last: whatever the page does with the engine, up to its
    // destructor's last call, happens before this goes.
    std::unique_ptr<PoiSearchSource> source_;
};

// Registers "NearbyPoiListPage": data a NearbyPoiListRequest (args kind
// and radius index), or, without one, args kind, radius index, latitude
// and longitude x 1,000,000 and up to two filter words, the page then
// opening its own source of that kind.
void RegisterNearbyPoiListPage();

}  // namespace nav
