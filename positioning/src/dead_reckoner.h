// Carries the position along a stretch of marked links (tunnels and the
// like) while the fixes are invalid: a path from the last matched link
// through the marked stretch, advanced by the last known speed per fix.
//
// Thread: the positioning thread calls it; Begin, NextPosition and Stop
// take the reckoner's own lock.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/platform/sync.h"
#include "nav/positioning/match_types.h"

namespace nav {

class MatchHistory;
class RoadView;
class SegmentProjector;

// Extra attribute bits of a link (road-geometry level).
inline constexpr uint8_t kAttrMarked = 0x20;
inline constexpr uint8_t kAttrMarkedWeak = 0x10;

class DeadReckoner final {
public:
    // Paths stop growing here; a longer marked stretch is cut at this many
    // links (reckoning then ends at its last one).
    static constexpr size_t kMaxPath = 255;

    void Init(SegmentProjector* projector, MatchHistory* history, RoadView* view);
    // Nonzero when a path through marked links was found.
    int Plan();
    void Begin(double speedMph);
    // 1 and a type 251 result, or 0 when the path is used up or a tile
    // cannot be loaded.
    int NextPosition(MatchResult* out);
    void Stop();

    bool active() const { return active_ != 0; }
    const std::vector<LinkRef>& path() const { return path_; }
    size_t firstMarked() const { return firstMarked_; }
    int32_t speedMps() const { return speedMps_; }

private:
    int FindPath(const LinkRef& link, double soFar, int depth);
    bool LinkAttr(const LinkRef& link, uint8_t* attr);
    bool BuildPolyline(const LinkRef& link);
    void Locate();
    void Append(const LinkRef& link, bool setMarked);
    double SegmentLength(int seg) const;

    SegmentProjector* projector_ = nullptr;
    MatchHistory* history_ = nullptr;
    RoadView* view_ = nullptr;
    uint8_t active_ = 0;
    std::vector<LinkRef> path_;  // built from the far end back, then reversed
    size_t firstMarked_ = 0;
    uint8_t onMarked_ = 0;
    bool truncated_ = false;
    int32_t budgetM_ = 0;
    MatchResult result_;
    int32_t pathIndex_ = 0;
    int32_t segment_ = 0;
    double toGoM_ = 0;
    std::vector<MapPoint> polyline_;  // local frame (metres)
    int32_t speedMps_ = 20;
    MapPoint reference_;
    LinkRef lastMarked_;
    platform::CriticalSection lock_;
};

}  // namespace nav
