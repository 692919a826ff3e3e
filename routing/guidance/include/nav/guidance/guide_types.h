// Records that guidance fills and the screens read: the manoeuvre record
// with its three text lines, the lane advice, the road number of the join
// prompts, the junction view with its signpost texts, and the route
// status the engine copies out.
//
// Every record owns its texts (fixed buffers inside it), so a copy is a
// deep copy: a screen's copy never points into the guidance state.
#pragma once

#include <array>
#include <cstdint>

#include "nav/mapdb/tile_grid.h"
#include "nav/positioning/gps_fix.h"
#include "nav/routing/route.h"

namespace nav {

inline constexpr int kManoeuvreLines = 3;
inline constexpr int kManoeuvreLineChars = 255;
inline constexpr int kJunctionDataBytes = 20;

// Kinds of the text lines of a manoeuvre.
inline constexpr uint8_t kLineExitNumber = 1;    // exit number or roundabout exit ordinal
inline constexpr uint8_t kLineRoadNumber = 2;    // road number of the link names
inline constexpr uint8_t kLineSignedRoute = 3;   // signposted route number
inline constexpr uint8_t kLineName = 4;          // destination with the item flag, group 4 item, road name
inline constexpr uint8_t kLineDestination = 5;   // destination without the item flag

// The manoeuvre at the end of one route link.
struct ManoeuvreRecord {
    RouteInstruction instruction;  // copy of the route's record
    // Code 21: exit count, exit number, one position per exit (sixteenths);
    // code 23: exit side (50, 51, 60); codes 10 and 12: continuation kind.
    std::array<uint8_t, kJunctionDataBytes> junction{};
    int32_t linkIndex = -1;  // route link at whose end it happens
    LinkRef link;
    // First record: metres from the end of the current link; second: from
    // the first manoeuvre.
    int32_t distance = 0;
    // First record: inside the announcement range; second: announce it
    // together with the first.
    uint8_t flag = 0;
    uint16_t country = 0;
    std::array<uint8_t, kManoeuvreLines> lineLength{};    // characters
    std::array<uint8_t, kManoeuvreLines> namePartLength{};  // characters before the core
    std::array<uint8_t, kManoeuvreLines> lineKind{};
    std::array<uint8_t, kManoeuvreLines> lineSource{};    // index of the source item
    std::array<int32_t, kManoeuvreLines> lineRef{-1, -1, -1};
    std::array<char, kManoeuvreLines> lineDirection{};    // 0 or one of "ENOSW"
    std::array<std::array<char16_t, kManoeuvreLineChars>, kManoeuvreLines> lineText{};

    uint8_t code() const { return instruction.code; }
    // Lines with a kind, in order.
    int lineCount() const;
    // Lengths, kinds, sources and directions 0, references -1, distance
    // and flag 0; the text buffers keep their bytes.
    void ClearTexts();
};

// Lane advice for the lanes before the first manoeuvre. Lanes take bits
// from bit 15 downwards in lane order.
inline constexpr int kMaxLaneSets = 3;
inline constexpr int kMaxLanes = 16;
struct LaneRecord {
    int32_t link = -1;         // route link index of the lane link, -1 none
    uint8_t motorway = 0;      // motorway flag of the lane link
    int32_t distance = 0;      // metres from the end of the current link
    uint8_t setCount = 0;      // 0..3
    uint8_t maxLanes = 0;      // largest lane count of the sets
    std::array<uint16_t, kMaxLaneSets> present{};
    std::array<uint16_t, kMaxLaneSets> recommended{};

    void Clear() { *this = LaneRecord{}; }
    friend bool operator==(const LaneRecord&, const LaneRecord&) = default;
};

// The road number the join prompts speak (maps of country 840).
struct RoadNumberRecord {
    uint32_t number = 0;   // 0 none
    char letter = 0;       // 'A'..'Z' or 0
    char direction = ' ';  // ' ', 'E', 'N', 'O', 'S' or 'W'

    void Clear() { *this = RoadNumberRecord{}; }
    friend bool operator==(const RoadNumberRecord&, const RoadNumberRecord&) = default;
};

// The signpost texts of a junction view: groups 2 (route numbers),
// 3 (destinations) and 4 (further destinations) of the signpost, up to
// four items each.
inline constexpr int kSignpostExitChars = 16;
inline constexpr int kSignpostItems = 4;
inline constexpr int kSignpostItemChars = 255;
struct SignpostTexts {
    uint8_t language = 0;
    uint8_t exitLength = 0;
    std::array<char16_t, kSignpostExitChars> exit{};
    // lists[0] group 2, lists[1] group 3, lists[2] group 4.
    std::array<std::array<uint8_t, kSignpostItems>, 3> length{};
    std::array<std::array<std::array<char16_t, kSignpostItemChars>, kSignpostItems>, 3> text{};

    // Language, exit length and the twelve item lengths 0; buffers stay.
    void Clear();
    // Items of a list (0..2) with a text.
    int ItemCount(int list) const;
};

// The junction view of the first manoeuvre.
struct SignpostInfo {
    uint8_t valid = 0;
    uint8_t variant = 0;
    std::array<char, 12> picture{};   // "GJV_" and three characters, zero-filled
    std::array<char, 4> country{};    // two letters and a terminator
    std::array<char, 10> further{};   // eight characters and a terminator
    SignpostTexts texts;

    void Clear();
};

// The progress record the engine copies out; a guidance snapshot is the
// same record computed for a chosen point.
struct RouteStatus {
    GpsFix fix;
    int32_t routeMatch = -1;  // 1 on the route, 0 off, -1 not located
    int32_t x = 0;
    int32_t y = 0;
    uint8_t headingState = 0;
    int32_t heading = 0;
    uint8_t onRoute = 0;
    LinkRef currentLink;
    int32_t currentLinkIndex = 0;
    int32_t shapeSegment = 0;
    int32_t remainingOnLink = 0;
    int32_t distanceFromRoute = 0;
    int32_t phase = 0;
    int32_t remainingDistance = 0;
    int32_t remainingTime = 0;
    int32_t manoeuvreCount = 0;
    std::array<ManoeuvreRecord, 2> manoeuvres{};
    int32_t markedDistance = 0;
    uint8_t markedFound = 0;
    LaneRecord lanes;  // its link and motorway flag are not shown
    uint8_t junctionView = 0;

    // Copies every field, the manoeuvre texts into this record's own
    // buffers; answers this record.
    RouteStatus& Assign(const RouteStatus& source);
};
using GuidanceSnapshot = RouteStatus;

}  // namespace nav
