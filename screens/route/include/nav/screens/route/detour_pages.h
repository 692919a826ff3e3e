// The two detour pages of the route menu. DetourRoadsPage lists the roads
// still ahead on the route being driven, each row with the distances from
// the vehicle to the start and the end of the stretch the road covers and
// the road's name; AvoidDistancePage lists eleven lengths (1 to 100
// kilometres or miles). Choosing a row calculates a route from the
// vehicle's place on the route to the stops that remain with the chosen
// route links as penalised (detour) links; the result becomes the engine's
// alternative route and the route totals page compares it with the current
// one. The current route stays installed until the driver takes the
// alternative there.
//
// Report lines (PageReport): "detour row=<k> first=<index> count=<n>
// name_id=<id> from_m=<S> to_m=<E>" per range when the road list is
// filled, the request line of detour_request.h when a calculation starts,
// and "route page=<class> message=<n>" for a failed one.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/link_names.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/screens/route/route_recalc_page.h"
#include "nav/ui/page.h"

namespace nav {

class ListCtrl;
class Page;
class TextLabel;
struct RecalcParams;
struct Route;
struct RouteStatus;
namespace search {
struct MapReaders;
}

// A stretch of the route along one road: count route links from first.
struct DetourRoadRange {
    int32_t first = 0;
    int32_t count = 0;
    int32_t nameId = 0;
};

// A row of the distance list.
struct AvoidDistanceEntry {
    const char* caption;
    int32_t metres;
};

// What both pages share: the calculation from the vehicle's place on the
// route; the page goes once its box or the totals page closes.
class DetourPage : public RouteRecalcPage {
public:
    // Rows keep at most this many UTF-16 units.
    static constexpr int32_t kMaxRowUnits = 255;

    TextLabel* title() const { return title_; }
    ListCtrl* list() const { return list_; }

    // The route-link index the vehicle is on, within the route.
    static int32_t CurrentIndex(const RouteStatus& status, const Route& route);
    // The row text: the range text followed by the name, at most
    // kMaxRowUnits units, never ending inside a character.
    static std::u16string RowText(std::u16string_view rangeText, std::u16string_view name);

protected:
    DetourPage(Widget* parent, const char* pageClass);

    // Title and list; the list's close button closes the page.
    void BuildLayout(int32_t titleTextB, bool secondFont);
    // The request of p over the held route to the progress page (nothing
    // when none can be built). The start name comes from link p.current.
    void StartCalculation(const Route& route, const RecalcParams& p);
    // Where the engine is: its route status and the stops ahead of it.
    static int32_t StopsAhead(const RouteStatus& status);
    search::MapReaders* Readers();
    void OnRecalcEnded() override;

    TextLabel* title_ = nullptr;
    ListCtrl* list_ = nullptr;

private:
    struct ReadersFree {
        void operator()(search::MapReaders* readers) const;
    };

    std::unique_ptr<search::MapReaders, ReadersFree> readers_;
};

class DetourRoadsPage final : public DetourPage {
public:
    static constexpr const char* kPageClass = "DetourRoadsPage";
    static constexpr int32_t kTitleTextB = 20;
    // Range texts hold at most this many UTF-16 units.
    static constexpr int32_t kMaxRangeUnits = 64;

    explicit DetourRoadsPage(Widget* parent);

    void FillList();
    // A name of a link that may give a row (its record's class is checked
    // apart): not the no-name id, no special entry, usable.
    static bool ListsName(const LinkName& name);
    // A range of ranges() covers route link i with that name.
    bool IsRoadListed(int32_t i, uint32_t nameId);
    // From link i + 1: how many following links continue the road of
    // nameId, and their length (links that only pass the attribute rule
    // count when the name carries on after them).
    int32_t ExtendRoadRange(const Route& route, int32_t i, uint32_t nameId, int32_t* length);
    // The range text of start s and end e metres ("[1.2~5.6KM] "), in miles
    // when imperial.
    static std::string FormatRangeText(int32_t s, int32_t e, bool imperial, const char* separator);
    void AvoidRoad(int32_t row);
    void OnItem(int32_t row);

    const std::vector<DetourRoadRange>& ranges() const { return ranges_; }
    // The IsRoadListed comparisons made since the page was built.
    uint64_t listedComparisons() const { return comparisons_; }

private:
    // Names of a route link read once per fill.
    const std::vector<LinkName>& NamesOf(const Route& route, int32_t i);
    uint8_t AttrByteOf(const Route& route, int32_t i);

    std::vector<DetourRoadRange> ranges_;
    std::vector<std::vector<LinkName>> names_;
    std::vector<uint8_t> namesRead_;
    uint64_t comparisons_ = 0;
};

class AvoidDistancePage final : public DetourPage {
public:
    static constexpr const char* kPageClass = "AvoidDistancePage";
    static constexpr int32_t kTitleTextB = 19;
    static constexpr int32_t kRows = 11;

    explicit AvoidDistancePage(Widget* parent);

    // The table of the distance unit: imperial for settings byte 23 of 1 or
    // 2, metric otherwise.
    static const AvoidDistanceEntry* AvoidDistanceTable(bool imperial);
    static bool Imperial();
    void FillList();
    void AvoidAhead(int32_t row);
};

// Installs the page makers of "DetourRoadsPage" and "AvoidDistancePage".
void RegisterDetourPages();

}  // namespace nav
