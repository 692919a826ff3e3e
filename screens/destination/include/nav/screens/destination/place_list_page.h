// Two keyboard pages that pick from lists a search engine fills:
//
//   PlaceListPage         the categories of named features (most recently
//                         used first), narrowed while the driver types; the
//                         chosen one goes to the location form (list kind
//                         2), the nearby-objects page (1) or the nearby
//                         point list around a centre (0).
//   PoiSearchResultsPage  the names of the map's features (source 0) or of
//                         the open point set's entries (source 1), matched
//                         by the engine's name worker while the driver types
//                         (message 280), the full list's addresses sent by
//                         its address worker six rows at a time (281).
//
// Both borrow the opener's engine, which must outlive them. The address
// worker runs only while the full list is in front; a chosen row holds it
// until the page opened for the row closes.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/screens/map/position_payloads.h"
#include "nav/screens/destination/step_pages.h"

namespace nav {

class PlaceListPage final : public SearchStepPage {
public:
    PlaceListPage(Widget* parent, search::SearchEngine* engine, const char16_t* title, int32_t titleLength,
                  int32_t listKind, int32_t value, int32_t formMode, int32_t formKind, uint8_t selectionFlag,
                  void* user, EventHandlerFn callback, intptr_t extra);

    // The reference position of list kind 0 (set by the opener after
    // construction).
    void SetCentre(const LinkRef& link, MapPoint point);

    void ChooseRow() override;
    static int32_t OnChildClosed(void* page, const WndMsg& msg, intptr_t extra);

    int32_t listKind() const { return listKind_; }
    int32_t value() const { return value_; }
    const LinkRef& centreLink() const { return link_; }
    MapPoint centrePoint() const { return point_; }

protected:
    void EngineMatch(bool isDelete, const char16_t* text, int32_t length) override;
    void EngineList(const char16_t* text, int32_t length) override;
    void EngineCancel() override;

private:
    void OnItem();

    int32_t listKind_;
    int32_t value_;
    LinkRef link_;
    MapPoint point_;
    int32_t formMode_;
    int32_t formKind_;
    uint8_t selectionFlag_;
    ResultBinding binding_;
};

class PoiSearchResultsPage final : public SearchStepPage {
public:
    static constexpr uint32_t kMatchMessage = 280;
    static constexpr uint32_t kRowsMessage = 281;
    static constexpr int32_t kOffRoadMessage = 10;

    // mode 1 preview (kind 0: just choose), 2 store as home, office or
    // favourite, 3 select a point; source 0 the map's feature names, 1 the
    // open point set.
    PoiSearchResultsPage(Widget* parent, search::SearchEngine* engine, const char16_t* title, int32_t titleLength,
                         int32_t mode, int32_t kind, uint8_t selectionFlag, int8_t source, void* user,
                         EventHandlerFn callback, intptr_t extra);
    ~PoiSearchResultsPage() override;

    void ToggleList() override;
    void ChooseRow() override;
    static int32_t OnMatchesMessage(void* page, const WndMsg& msg, intptr_t extra);
    static int32_t OnRowsMessage(void* page, const WndMsg& msg, intptr_t extra);
    static int32_t OnChildClosed(void* page, const WndMsg& msg, intptr_t extra);

    int32_t mode() const { return mode_; }
    int32_t kind() const { return kind_; }
    int8_t source() const { return source_; }
    // Answers of the name worker shown and dropped as stale; row pages
    // applied and dropped.
    int matchesShown() const { return matchesShown_; }
    int matchesDropped() const { return matchesDropped_; }
    int rowPagesShown() const { return rowPagesShown_; }
    int rowPagesDropped() const { return rowPagesDropped_; }
    // The page opened for the chosen row (null when none is open).
    Page* child() const { return child_; }

protected:
    void EngineMatch(bool isDelete, const char16_t* text, int32_t length) override;
    void EngineList(const char16_t* text, int32_t length) override;
    void EngineCancel() override;
    bool BusyWhileTyping() const override { return false; }
    int32_t OnDestroy(const WndMsg& msg) override;

private:
    void OnItem();
    void ShowItem();
    void HookChild(Page* page);

    int32_t mode_;
    int32_t kind_;
    uint8_t selectionFlag_;
    ResultBinding binding_;
    int8_t source_;
    bool hooked_ = false;
    Page* child_ = nullptr;
    int matchesShown_ = 0;
    int matchesDropped_ = 0;
    int rowPagesShown_ = 0;
    int rowPagesDropped_ = 0;
};

}  // namespace nav
