// The traffic event list's entries and the fills and rows behind its two
// tabs, apart from the page so that tools and tests can run them without a
// window.
//
// Every function that reads a message's database takes the database lock
// itself; callers hold no lock. A manager that was never started (no
// database) gives entries without location texts and an empty route tab.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/traffic/tmc_message.h"

namespace nav {

class NaviEngine;
class RoadView;
class TmcMgr;

// One listed event: a clone the list owns and its distance in metres
// (straight line on the all tab, along the route on the route tab).
struct TmcEventEntry {
    std::unique_ptr<TmcMessage> message;
    double metres = 0.0;
};
using TmcEventEntries = std::vector<TmcEventEntry>;

// The shown messages (IsTmcEventShown) on point locations, nearest to `at`
// first; equal distances keep the manager's order.
TmcEventEntries FillAllTmcEvents(TmcMgr& manager, MapPoint at);

// The shown messages on the engine's route from the vehicle's link on, in
// route order: each at the running distance of the first route link that
// carries it (every link's length added before it is looked at, the
// vehicle's link counted whole), a message on several links listed once.
// Empty without a route or once arrived (arrival phase 2). `view` finds
// the route links' tiles and reads their attributes (IsTmcLinkRelevant);
// it is used only under the database lock, so the manager's own roads()
// will do.
TmcEventEntries FillRouteTmcEvents(TmcMgr& manager, NaviEngine& engine, RoadView& view);

// The direction bit under which the location index files the messages of
// a route link: 0 for a link driven from its start to its end, else 1.
int TmcRouteDirectionBit(uint16_t routeLinkWord);

// What the vehicle sees of the events: where it stands, where it heads
// (degrees clockwise from north), the settings' distance unit byte and the
// text language.
struct TmcEventViewpoint {
    MapPoint position;
    int32_t heading = 0;
    int32_t unit = 0;
    uint8_t language = 0;
};

// One list row as the page shows it.
struct TmcEventRow {
    std::u16string heading;  // road and stretch
    std::u16string second;   // " " + primary location + ")" for an extent, else empty
    std::u16string text;     // the event's display text
    std::string distance;    // "[9.9km]"
    int32_t severity = 0;    // GetSeverity: 0, 1, 2
    int32_t arrowFrame = 77;      // 77..84
    int32_t extentFrame = -1;     // -1 none, 85, 86
    int32_t categoryFrame = 150;  // 142..150
};

// Texts are at most this many UTF-16 units.
inline constexpr size_t kTmcRowTextUnits = 255;

TmcEventRow MakeTmcEventRow(TmcMgr& manager, const TmcEventEntry& entry, const TmcEventViewpoint& viewpoint);
// Every entry's row, in order, under one hold of the lock.
std::vector<TmcEventRow> MakeTmcEventRows(TmcMgr& manager, const TmcEventEntries& entries,
                                          const TmcEventViewpoint& viewpoint);

// Row pieces, each a pure function of its inputs.
// "[9.9km]", "[10km]"; units 1 and 2 in miles: "[9.5mile]", "[12mile]".
std::string TmcListDistanceText(double metres, int32_t unit);
// The arrow from the vehicle at `from`, heading `heading`, towards `to`:
// 77 ahead, then clockwise in steps of 45 degrees up to 84.
int32_t TmcArrowFrame(MapPoint from, MapPoint to, int32_t heading);
int32_t TmcCategoryFrame(int32_t category);
int32_t TmcExtentFrame(const TmcMessage& message);
// The row's second-line colour (RGB565): green, orange, red; black for a
// severity outside 0..2.
uint16_t TmcSeverityColour(int32_t severity);

}  // namespace nav
