/*
 * Collects traffic messages into lists sorted by distance, and turns each listed message into the
 * texts, icon frames and severity that a list row shows. One fill takes the active messages around
 * a point and measures in a straight line; the other walks the route from the current link and
 * measures along it. Both return entries that own clones, so a list stays usable after the
 * database moves on. Rows are made later from those entries and a viewpoint, under the database
 * lock again because location names are looked up then.
 */
#include "nav/screens/menu/tmc_event_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "nav/guidance/guide_types.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route.h"
#include "nav/screens/route/detour_request.h"
#include "nav/text/units.h"
#include "nav/traffic/tmc_mgr.h"
#include "nav/traffic/tmc_message_db.h"
#include "nav/ui/surface.h"

namespace nav {

namespace {
namespace tmc_event_list {

constexpr size_t kRoadTextUnits = 253;
constexpr int32_t kArrivedPhase = 2;
// Eight arrows follow one another from here: 77 points straight ahead and each next frame turns 45
// degrees clockwise, up to 84.
constexpr int32_t kFirstArrowFrame = 77;
constexpr int32_t kOtherCategoryFrame = 150;

// The database lock when there is a database; nothing to guard otherwise.
std::unique_lock<std::mutex> TelLock(TmcMgr& manager) {
    TmcMessageDb* db = manager.GetDatabase();
    return db != nullptr ? std::unique_lock<std::mutex>(db->lock()) : std::unique_lock<std::mutex>();
}

// The sort is stable, so events at equal distance keep the order in which they were found. On a
// route this is common, because events on one link share one distance.
void TelSortByDistance(TmcEventEntries* entries) {
    std::stable_sort(entries->begin(), entries->end(),
                     [](const TmcEventEntry& a, const TmcEventEntry& b) { return a.metres < b.metres; });
}

// Appends only when the whole still fits a row text; a part that does not
// fit is left out rather than cut.
void TelAppend(std::u16string* text, std::u16string_view part) {
    // Sizes count UTF-16 units, not characters.
    if (text->size() + part.size() <= kTmcRowTextUnits) text->append(part);
}

// A location text, empty when the table does not hold it.
template <typename Getter>
std::u16string TelName(Getter get) {
    std::u16string name;
    // A negative result means failure; clearing drops whatever the getter may have written before
    // it gave up.
    if (get(&name) < 0) name.clear();
    return name;
}

// Instructions are matched to links by index. A link without an instruction counts as 0 metres,
// and so does a negative index, which the cast turns into a huge one.
int32_t TelRouteLinkLength(const Route& route, int32_t i) {
    return static_cast<size_t>(i) < route.instructions.size() ? route.instructions[static_cast<size_t>(i)].length
                                                               : 0;
}

// With the database lock held (when there is a database).
TmcEventRow TelRowLocked(TmcMessageDb* db, const TmcEventEntry& entry, const TmcEventViewpoint& viewpoint) {
    TmcEventRow row;
    row.distance = TmcListDistanceText(entry.metres, viewpoint.unit);
    const TmcMessage* m = entry.message.get();
    // An entry without a message yields a row with only the distance; the other fields keep their
    // defaults.
    if (m == nullptr) return row;
    const int language = viewpoint.language;
    TmcMessageStore* store = db != nullptr ? db->StoreOf(*m) : nullptr;
    const bool extent = m->extent() != 0;

    if (store != nullptr) {
        std::u16string road = TelName([&](std::u16string* out) { return store->GetRoadText(*m, out); });
        if (road.size() > kRoadTextUnits) road.resize(kRoadTextUnits);
        row.heading = road;
        // The neighbour's name stands in only when there is no road text.
        if (row.heading.empty())
            row.heading = TelName([&](std::u16string* out) { return store->GetPosNeighbourName(*m, language, out); });
        if (row.heading.size() > kTmcRowTextUnits) row.heading.resize(kTmcRowTextUnits);
        const std::u16string primary =
            TelName([&](std::u16string* out) { return store->GetLocationName(*m, language, out); });
        // With road "A1", primary name "North" and far name "South", a message without extent
        // gives the heading "A1 (North)". With an extent the text is split: heading "A1 (South "
        // and second part " North)". The bracket opened here is then closed in row.second, so both
        // places must change together.
        if (!row.heading.empty()) {
            TelAppend(&row.heading, u" (");
            if (!extent) {
                TelAppend(&row.heading, primary);
                TelAppend(&row.heading, u")");
            } else {
                TelAppend(&row.heading,
                          TelName([&](std::u16string* out) { return store->GetFarLocationName(*m, language, out); }));
                TelAppend(&row.heading, u" ");
            }
        }
        if (extent) {
            row.second = u" ";
            TelAppend(&row.second, primary);
            TelAppend(&row.second, u")");
        }
    } else if (extent) {
        row.second = u" )";
    }

    if (m->GetDisplayText(viewpoint.language, &row.text, 256) < 0) row.text.clear();
    if (row.text.size() > kTmcRowTextUnits) row.text.resize(kTmcRowTextUnits);
    row.severity = m->GetSeverity();
    row.arrowFrame = TmcArrowFrame(viewpoint.position, MapPoint{m->x, m->y}, viewpoint.heading);
    row.extentFrame = TmcExtentFrame(*m);
    row.categoryFrame = TmcCategoryFrame(m->GetEventCategory());
    return row;
}

}  // namespace tmc_event_list
}  // namespace

using namespace tmc_event_list;

TmcEventEntries FillAllTmcEvents(TmcMgr& manager, MapPoint at) {
    TmcEventEntries entries;
    std::vector<std::unique_ptr<TmcMessage>> clones = manager.GetActiveMessages();
    if (clones.empty()) return entries;
    double m[4] = {1, 0, 0, 1};
    // Only the diagonal is used: m[0] scales east and m[3] scales north from map units to metres
    // at this point. The distance is therefore a flat one that applies the local scale all the way
    // to the event.
    MapToGrid(at, m);
    entries.reserve(clones.size());
    {
        const std::unique_lock<std::mutex> lock = TelLock(manager);
        for (std::unique_ptr<TmcMessage>& clone : clones) {
            if (clone == nullptr || !IsTmcEventShown(*clone)) continue;
            // Widening to double before subtracting keeps coordinates that lie far apart from
            // overflowing an integer.
            const double east = (static_cast<double>(clone->x) - at.x) * m[0];
            const double north = (static_cast<double>(clone->y) - at.y) * m[3];
            entries.push_back({std::move(clone), std::hypot(east, north)});
        }
    }
    // The clones not taken go with `clones`.
    TelSortByDistance(&entries);
    return entries;
}

// Gives the location index the travel direction on a link: 0 from start to end, 1 otherwise.
int TmcRouteDirectionBit(uint16_t routeLinkWord) { return (routeLinkWord & kDirMask) == kDirStartToEnd ? 0 : 1; }

TmcEventEntries FillRouteTmcEvents(TmcMgr& manager, NaviEngine& engine, RoadView& view) {
    TmcEventEntries entries;
    TmcMessageDb* db = manager.GetDatabase();
    if (db == nullptr || !engine.HasRoute() || engine.GetArrivalPhase() == kArrivedPhase) return entries;
    RouteStatus status;
    engine.GetRouteStatus(&status);

    // The pointer is borrowed from the database and good only under its lock, so the clones are
    // made before the unlock.
    struct Found {
        const TmcMessage* message;
        double metres;
    };
    std::vector<Found> found;
    std::unordered_set<const TmcMessage*> listed;
    std::vector<const TmcLocationIndex::LinkEntry*> here;
    RouteHold hold(engine);
    const Route* route = hold.route();
    if (route == nullptr) return entries;
    std::unique_lock<std::mutex> lock(db->lock());
    const int32_t n = route->linkCount();
    const int32_t current = CurrentRouteIndex(status);
    double running = 0;
    // The walk starts at link 0 when the current index lies outside the route. Each length is
    // added before the lookup, so a distance reaches to the end of the event's link and the
    // current link counts in full. With lengths 200, 300 and 150 and current index 1, an event on
    // link 1 gets 300 and one on link 2 gets 450.
    for (int32_t k = current >= 0 && current < n ? current : 0; k < n; ++k) {
        running += TelRouteLinkLength(*route, k);
        const LinkRef& link = route->links[static_cast<size_t>(k)];
        const int32_t tile = view.FindTile(link.column, link.row);
        // Skipping comes after the addition, so a link whose tile is not found still lengthens the
        // distance to everything behind it.
        if (tile < 0) continue;
        db->index().FindLocations(tile, link.index(), TmcRouteDirectionBit(link.word), &here);
        for (const TmcLocationIndex::LinkEntry* e : here) {
            // A message may lie on several links; the first accepted one fixes its distance. A
            // rejected entry is not recorded, so a later link can still bring the same message in.
            if (listed.count(e->message) != 0) continue;
            if (!IsTmcEventShown(*e->message) || !IsTmcLinkRelevant(view, tile, *e)) continue;
            listed.insert(e->message);
            found.push_back({e->message, running});
        }
    }
    hold.Release();
    // The route is released; the messages stay the store's until cloned,
    // which the lock still guarantees.
    entries.reserve(found.size());
    for (const Found& f : found) entries.push_back({f.message->Clone(), f.metres});
    lock.unlock();
    TelSortByDistance(&entries);
    return entries;
}

TmcEventRow MakeTmcEventRow(TmcMgr& manager, const TmcEventEntry& entry, const TmcEventViewpoint& viewpoint) {
    const std::unique_lock<std::mutex> lock = TelLock(manager);
    return TelRowLocked(manager.GetDatabase(), entry, viewpoint);
}

std::vector<TmcEventRow> MakeTmcEventRows(TmcMgr& manager, const TmcEventEntries& entries,
                                          const TmcEventViewpoint& viewpoint) {
    std::vector<TmcEventRow> rows;
    rows.reserve(entries.size());
    // One lock covers the whole list. TelRowLocked must not lock by itself, as std::mutex cannot
    // be taken twice by one thread.
    const std::unique_lock<std::mutex> lock = TelLock(manager);
    for (const TmcEventEntry& entry : entries) rows.push_back(TelRowLocked(manager.GetDatabase(), entry, viewpoint));
    return rows;
}

// Units 1 and 2 give miles, other values kilometres. Below 10 one decimal is printed; from 10 on
// the fraction is cut, not rounded: 4300 metres give "[4.3km]" and 12900 give "[12km]".
std::string TmcListDistanceText(double metres, int32_t unit) {
    char text[48];
    if (unit == 1 || unit == 2) {
        const double miles = MetresToMiles(static_cast<double>(static_cast<int64_t>(metres)));
        const int64_t whole = static_cast<int64_t>(miles);
        if (whole < 10) {
            std::snprintf(text, sizeof text, "[%.1fmile]", miles);
        } else {
            std::snprintf(text, sizeof text, "[%lldmile]", static_cast<long long>(whole));
        }
        return text;
    }
    const double km = metres * 0.001;
    const int64_t whole = static_cast<int64_t>(km);
    if (whole > 9) {
        std::snprintf(text, sizeof text, "[%lldkm]", static_cast<long long>(whole));
    } else {
        std::snprintf(text, sizeof text, "[%.1fkm]", km);
    }
    return text;
}

// Picks the arrow relative to the heading. For a target due east, b is 0 and a is 90; with heading
// 0, r becomes 90 + 382 = 472, normalized 112, and 112 / 45 = 2 selects frame 79. With heading 90,
// r is 22 and frame 77 points straight ahead.
int32_t TmcArrowFrame(MapPoint from, MapPoint to, int32_t heading) {
    double m[4] = {1, 0, 0, 1};
    MapToGrid(from, m);
    const auto metres = [](double units, double factor) {
        const double v = std::round(units * factor);
        // Clamping comes before the cast because converting a double outside the int32_t range is
        // undefined.
        return static_cast<int32_t>(std::clamp(v, -2.0e9, 2.0e9));
    };
    const int32_t east = metres(static_cast<double>(to.x) - from.x, m[0]);
    const int32_t north = metres(static_cast<double>(to.y) - from.y, m[3]);
    // Two equal points have no bearing, so the straight-ahead arrow is used whatever the heading.
    if (east == 0 && north == 0) return kFirstArrowFrame;
    // BearingOf with the axes swapped answers the angle counter-clockwise
    // from east; 450 minus it is the compass bearing. The extra 22 centres
    // each 45-degree sector on its arrow.
    const int b = BearingOf(north, east);
    const int a = NormalizeAngle(450 - b);
    const int r = NormalizeAngle(a - NormalizeAngle(heading) + 382);
    return kFirstArrowFrame + (r / 45) % 8;
}

// The listed categories map to 141 plus their number, so 3 gives 144. Category 5 and unknown
// values share frame 150.
int32_t TmcCategoryFrame(int32_t category) {
    switch (category) {
        case 1: return 142;
        case 2: return 143;
        case 3: return 144;
        case 4: return 145;
        case 6: return 147;
        case 7: return 148;
        case 8: return 149;
        default: return kOtherCategoryFrame;
    }
}

// Returns -1 instead of a frame when the message has no extent.
int32_t TmcExtentFrame(const TmcMessage& message) {
    if (message.extent() == 0) return -1;
    return message.directionality() == 2 ? 86 : 85;
}

// Green, orange and red for severities 0 to 2, black for anything else.
uint16_t TmcSeverityColour(int32_t severity) {
    switch (severity) {
        case 0: return PackRgb565(40, 194, 24);
        case 1: return PackRgb565(255, 144, 0);
        case 2: return PackRgb565(222, 0, 0);
        default: return PackRgb565(0, 0, 0);
    }
}

}  // namespace nav
