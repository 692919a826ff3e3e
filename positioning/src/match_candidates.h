// Lists the road links on which the vehicle may be for one fix: forward
// along the road from the last firm match (the anchor) by the distance
// travelled since, or, without an anchor or when that finds nothing, every
// link of the tiles around the fix.
//
// Thread: the positioning thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/mapdb/road_view.h"
#include "nav/positioning/match_params.h"
#include "nav/positioning/match_types.h"

namespace nav {

class MatchHistory;
class SegmentProjector;

inline constexpr int kCollectNone = -3;
inline constexpr int kCollectNoBox = -106;
inline constexpr int kModeFree = 0;
inline constexpr int kModeNearJunction = 1;
inline constexpr int kModeNearEnd = 2;

// A fix is seldom farther than this from the road it was taken on. The
// road followed from the last firm match is trusted only while one of its
// links passes this close to the fix: where they are all farther, the
// vehicle has most likely turned off where the walk cannot follow (at a
// junction just behind a matched point that noise had placed past it), and
// the walk would offer only the next street over, within the snapping
// distance of a dense grid, to be matched firmly and followed from then
// on. For the same reason a candidate this far from the fix does not
// compete with a nearer one that is sure.
inline constexpr double kMatchReachM = 30;

class MatchCandidates final {
public:
    // Tile groups walked per fix; crossings into further tiles are dropped.
    static constexpr size_t kMaxTileGroups = 128;

    void Init(SegmentProjector* projector, MatchHistory* history, const MatchParams* params, RoadView* view);
    // -3 none, -106 no search box, else the mode (0, 1 or 2).
    int Collect(const MatchQuery& query, std::vector<MatchCandidate>* out);

private:
    struct GroupEntry {
        uint16_t word;
        double toGoM;
    };
    struct TileGroup {
        int16_t column;
        int16_t row;
        std::vector<GroupEntry> entries;
    };
    struct Crossing {
        int16_t column;
        int16_t row;
        uint16_t word;
        double toGoM;
    };
    struct Reached {
        uint16_t word;
        double toGoM;
        double expectedM;
    };
    struct Box {
        MapPoint low;
        MapPoint high;
    };

    void WalkRoad(uint16_t entry, double toGo, int16_t column, int16_t row, bool isAnchor, bool quiet);
    void WalkFollowing(uint16_t link, double toGo, int16_t column, int16_t row, bool quiet, int depth);
    void Step(uint16_t from, const LinkStepRecord& step, double toGo, int16_t column, int16_t row,
              bool fromAnchor, bool quiet, bool direct, int depth);
    int FindReached(uint16_t word) const;
    void MergeCrossings(size_t current);
    bool NearTest(const std::vector<MapPoint>& poly) const;
    // Some candidate of the list passes within the walk's reach of the fix.
    bool WithinWalkReach(const std::vector<MatchCandidate>& list) const;
    void AddCandidate(const LinkRef& ref, const std::vector<MapPoint>& mapPoly, bool reversed, uint8_t roadWalk,
                      double expected, std::vector<MatchCandidate>* out) const;
    void TileScan(const TileLocation& lo, const TileLocation& hi, std::vector<MatchCandidate>* out);

    SegmentProjector* projector_ = nullptr;
    MatchHistory* history_ = nullptr;
    const MatchParams* params_ = nullptr;
    RoadView* view_ = nullptr;

    // Per fix.
    MatchQuery query_;
    Box box_;
    int64_t radius_ = 0;
    double slackM_ = 0;
    std::vector<TileGroup> groups_;
    std::vector<Reached> reached_;
    std::vector<Crossing> crossings_;
    std::vector<uint16_t> visited_;
    int continuations_ = 0;
    bool countContinuations_ = false;
    std::vector<MapPoint> poly_;
};

// Squared distance from p to segment ab in the units of the points.
double SegmentDistanceSq(MapPoint p, MapPoint a, MapPoint b);

}  // namespace nav
