// The records that pass between the steps of the map matcher: the fix in
// matcher terms, the fix in map terms, candidate links, scored candidates
// and the result of one fix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

// Result types of the matcher.
inline constexpr int8_t kMatchFirm = 0;         // firm match on a link
inline constexpr int8_t kMatchCompeting = 2;    // two sure candidates with similar headings
inline constexpr int8_t kMatchNearEnd = 3;      // near the end of the last link, junction ahead
inline constexpr int8_t kMatchDeadReckon = -5;  // 251 as a signed byte
inline constexpr int8_t kMatchUnmatched = -4;   // 252: fix (with offset), nearest link beside it
inline constexpr int8_t kMatchNoRoad = -3;      // 253: the fix itself
inline constexpr int8_t kMatchHold = -2;        // 254: previous result, new time

// The result type as the unsigned byte value the documentation uses (251..254).
inline int MatchTypeCode(int8_t type) { return static_cast<uint8_t>(type); }

// UTC date and time of a fix.
struct MatchDateTime {
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    friend bool operator==(const MatchDateTime&, const MatchDateTime&) = default;
};

// One fix as the positioning thread hands it to the matcher.
struct MatchFix {
    float lonDeg = 0;
    float latDeg = 0;
    int32_t course = 0;  // whole degrees
    int32_t reserved = 0;
    double speedMph = 0;  // metres per hour
    uint8_t valid = 0;    // 1 valid; anything else is an invalid fix
    MatchDateTime time;
};

// The fix in map terms, built by the fix filter.
struct MatchQuery {
    int8_t valid = 0;
    MapPoint point;     // map point of the fix
    MapPoint previous;  // map point of the previous accepted fix
    int32_t unused = 0;
    double travelledM = 0;  // since the previous accepted fix; 0 on a first or restarting fix
    int16_t column = 0;     // tile of the fix in the matcher's tile frame
    int16_t row = 0;
    int32_t heading = 0;  // 0..359
    double speedMph = 0;
    MatchDateTime time;
};

// One entry of a result's candidate list.
struct ResultCandidate {
    int16_t column = 0;
    int16_t row = 0;
    uint16_t word = 0;
    double score = 0;
    int32_t remainingM = -1;  // -1 unless the result type is 2
    int32_t distanceM = 0;
};

struct MatchResult {
    int8_t type = 0;
    MapPoint point;
    MapPoint nearPoint;  // type 252: the point of the best link nearest to the fix
    int32_t heading = 0;
    int32_t nearHeading = 0;
    LinkRef link;  // all 0 = none
    uint16_t remainingM = 0;
    int32_t distanceM = 0;
    MatchDateTime time;
    // The scored candidates of this fix, copied so that a result stays
    // valid on its own after the next fix.
    std::vector<ResultCandidate> candidates;
};

struct MatchRecord {
    MatchResult result;
    double travelledM = 0;   // with this fix (0 for type 0)
    double sinceFirmM = 0;   // since the last firm match
};

// A candidate link from the collector; points are in the local metric
// frame (metres), ordered in the direction of travel.
struct MatchCandidate {
    int16_t column = 0;
    int16_t row = 0;
    uint16_t word = 0;  // link index | direction of travel
    std::vector<MapPoint> points;
    uint8_t roadWalk = 0;          // 1 from the road walk, 0 from the tile scan
    double expectedRemainingM = 0;  // 0 for the tile scan

    LinkRef ref() const { return LinkRef{column, row, word}; }
};

// A candidate with its scoring state, carried from fix to fix.
struct ScoredCandidate : MatchCandidate {
    float scoreSum = 0;   // while it stayed the anchor link
    int32_t scoreCount = 0;
    float score = 0;      // -1 out of reach
    float headingDiff = 0;  // unfolded, 0..359
    uint32_t distanceM = 0;
    uint8_t projects = 0;   // the fix lies alongside the link
    float trackMean = 0;
    float alongDiffM = 1000;  // length ahead of the foot point - expected remaining
};

}  // namespace nav
