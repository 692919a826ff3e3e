// The detail pages of the traffic event list: one event in full, stepping
// through the list, its roads on a map and, from the route tab, a detour
// around it.
//
// The page borrows the list page's entries (which stay open underneath)
// and never changes them.
//
// Report lines (PageReport): "route page=TmcEventDetailPage message=<n>"
// for a detour that failed.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/tile_grid.h"
#include "nav/screens/menu/tmc_event_list.h"
#include "nav/screens/route/route_recalc_page.h"
#include "nav/ui/page.h"

namespace nav {

class CtrlHostPage;
class ImageButton;
class TextLabel;
class TmcMgr;

// The texts of one detail page, as the page fills its title and its four
// labels (also for tools, without a window).
struct TmcDetailTexts {
    std::u16string title;
    std::u16string a;  // road and stretch
    std::u16string b;  // extent locations
    std::u16string c;  // distance and remaining validity
    std::u16string d;  // event text, additional events on further lines
    int32_t severity = 0;
    int32_t fontSize = 24;  // label D's
};

// `now` in Unix seconds; `screenWidth` picks label D's font size. An index
// outside the entries gives the title alone ("[0/0]" without entries).
// Takes the message database's lock itself.
TmcDetailTexts MakeTmcDetailTexts(TmcMgr& manager, const TmcEventEntries& entries, int32_t index,
                                  int32_t unit, uint8_t language, uint32_t now, int32_t screenWidth);

// Pieces of the labels, each a pure function of its inputs.
// Label C: "12 km    01:05", "9.9 km    00:00", "3.1 mile    00:10".
std::u16string TmcDetailDistanceText(double metres, int32_t unit, uint32_t now, uint32_t expiry);
// Label D's font size for the number of additional events (-1 for a
// single-group message).
int32_t TmcDetailFontSize(int32_t additionalEvents, int32_t screenWidth);
// The event's links as map links (each link word with bit 15 set); groups
// whose tile the map does not list are left out. Takes the lock itself.
std::vector<LinkRef> TmcDetailLinks(TmcMgr& manager, const TmcMessage& message);

// Stepping with wrap-around.
int32_t TmcDetailNextIndex(int32_t index, int32_t count);
int32_t TmcDetailPreviousIndex(int32_t index, int32_t count);

class TmcEventDetailPage final : public RouteRecalcPage {
public:
    static constexpr const char* kPageClass = "TmcEventDetailPage";

    // The all-events variant. The entries stay the caller's and must
    // outlive the page; count is the number of them to step through.
    TmcEventDetailPage(Page* parent, int32_t index, int32_t count, TmcEventEntries* entries);
    // The route variant, with the detour button.
    static TmcEventDetailPage* CreateForRoute(Page* parent, int32_t index, int32_t count, TmcEventEntries* entries);
    ~TmcEventDetailPage() override;

    // The entry shown.
    int32_t currentIndex() const { return index_; }
    int32_t count() const { return count_; }
    const TmcDetailTexts& texts() const { return texts_; }

    // The buttons' actions.
    void ShowNext();
    void ShowPrevious();
    void ShowOnMap();
    void StartDetour();

    TextLabel* titleLabel() const { return title_; }
    TextLabel* label(int32_t k) const { return k >= 0 && k < 4 ? labels_[k] : nullptr; }
    ImageButton* previousButton() const { return previous_; }
    ImageButton* nextButton() const { return next_; }
    ImageButton* mapButton() const { return map_; }
    // Null on the all-events variant.
    ImageButton* detourButton() const { return detour_; }
    CtrlHostPage* mapPage() const { return mapPage_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    // Back from the detour's box or totals page.
    void OnRecalcEnded() override;

private:
    TmcEventDetailPage(Page* parent, int32_t index, int32_t count, TmcEventEntries* entries, bool route);

    void BuildLayout();
    void Fill();
    const TmcMessage* CurrentMessage() const;
    // Back from the map, a message box or the totals page.
    void ShowAgain();

    static void OnPrevious(void* self, const char* name, void* payload, intptr_t extra);
    static void OnNext(void* self, const char* name, void* payload, intptr_t extra);
    static void OnMap(void* self, const char* name, void* payload, intptr_t extra);
    static void OnDetour(void* self, const char* name, void* payload, intptr_t extra);
    static int32_t OnMapClosed(void* self, const WndMsg& msg, intptr_t extra);

    TextLabel* title_ = nullptr;
    TextLabel* labels_[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t labelWidth_ = 0;
    int32_t index_ = 0;
    int32_t count_ = 0;
    TmcEventEntries* entries_ = nullptr;  // borrowed
    bool routeVariant_ = false;
    TmcDetailTexts texts_;

    ImageButton* previous_ = nullptr;
    ImageButton* next_ = nullptr;
    ImageButton* map_ = nullptr;
    ImageButton* detour_ = nullptr;

    CtrlHostPage* mapPage_ = nullptr;
    uint16_t mapWindow_ = 0;
};

}  // namespace nav
