// The traffic event list: two tabs, every current event around the vehicle
// (nearest first) and the events on the route (in route order), each row
// with the road and stretch, the event text in its severity's colour, a
// category symbol, an arrow towards the event and its distance. A row
// opens the event's detail page; the re-plan button calculates the current
// route again from the vehicle's place on it.
//
// The lists are filled when the page is made and on every refresh; the
// page owns the entries' clones, and the detail pages borrow the arrays.
//
// Report line (PageReport) when a re-plan starts: the request line of
// detour_request.h; "route page=TmcEventPage message=<n>" for a failed one.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>

#include "nav/screens/menu/tmc_event_list.h"
#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class ListCtrl;
class RouteProgressPage;
class TmcEventDetailPage;
struct Route;
struct WndMsg;

class TmcEventPage final : public Page {
public:
    static constexpr const char* kPageClass = "TmcEventPage";
    static constexpr int32_t kAllTab = 0;
    static constexpr int32_t kRouteTab = 1;

    // Callers pass no parent.
    explicit TmcEventPage(Page* parent);
    ~TmcEventPage() override;

    // Shows that tab's list and marks its button; nothing when unchanged.
    void SelectTab(int32_t tab);
    // Both lists filled again; the current tab stays.
    void Refresh();
    // The detail page of the current tab's row.
    void OpenDetail(int32_t row);
    // Calculates the current route again from the vehicle's link.
    void Replan();
    // The re-plan's result (210); takes the route.
    void OnReplanResult(Route* route);

    int32_t currentTab() const { return tab_; }
    ImageButton* tabButton(int32_t tab) const { return tabs_[static_cast<size_t>(tab & 1)]; }
    ImageButton* refreshButton() const { return refresh_; }
    ImageButton* replanButton() const { return replan_; }
    ListCtrl* list(int32_t tab) const { return lists_[static_cast<size_t>(tab & 1)]; }
    const TmcEventEntries& entries(int32_t tab) const { return entries_[static_cast<size_t>(tab & 1)]; }
    TmcEventDetailPage* detailPage() const { return detail_; }
    RouteProgressPage* progressPage() const { return progress_; }
    Page* messageBox() const { return box_; }

private:
    static int32_t OnDetailClosedHook(void* self, const WndMsg& msg, intptr_t);
    static int32_t OnBoxClosedHook(void* self, const WndMsg& msg, intptr_t);
    static int32_t OnResultHook(void* self, const WndMsg& msg, intptr_t);
    static int32_t OnProgressDestroyedHook(void* self, const WndMsg& msg, intptr_t);

    void BuildLayout();
    // FillAll, FillRoute, captions and rows of both lists.
    void FillLists();
    void FillRows(int32_t tab);
    void UpdateCaptions();
    void UpdateReplanState();
    void OnChildClosed(int32_t index);
    void ShowFailure(int32_t messageId);
    void UnhookResult();
    void DestroyProgress();

    int32_t tab_ = -1;
    std::array<ImageButton*, 2> tabs_{};
    std::array<ListCtrl*, 2> lists_{};
    ImageButton* refresh_ = nullptr;
    ImageButton* replan_ = nullptr;
    std::array<TmcEventEntries, 2> entries_;
    TmcEventDetailPage* detail_ = nullptr;
    uint16_t detailWindow_ = 0;
    RouteProgressPage* progress_ = nullptr;
    uint16_t progressWindow_ = 0;
    Page* box_ = nullptr;
    uint16_t boxWindow_ = 0;
    bool resultHooked_ = false;
};

}  // namespace nav
