// The last step of the matcher for a fix with candidates: scores them,
// decides between a firm match, a match near a link end, two competing
// links and no match, places the matched point on the chosen link, and
// learns the mean offset between the fixes and the road.
//
// Thread: the positioning thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/positioning/match_params.h"
#include "nav/positioning/match_types.h"

namespace nav {

class MatchHistory;
class SegmentProjector;

class MatchScorer final {
public:
    void Init(SegmentProjector* projector, MatchHistory* history, const MatchParams* params);
    void Score(const MatchQuery& query, std::vector<ScoredCandidate>* candidates, int mode);

private:
    void ScoreOne(ScoredCandidate* c, MapPoint p, MapPoint q, int mode);

    SegmentProjector* projector_ = nullptr;
    MatchHistory* history_ = nullptr;
    const MatchParams* params_ = nullptr;
    LinkRef anchorLink_;
    int8_t lastType_ = 0;
    int32_t queryHeading_ = 0;
};

// Where the fix's foot lies on a polyline (local frame).
struct FootPlacement {
    bool found = false;
    MapPoint foot;
    int32_t heading = 0;
    uint16_t remainingM = 0;
};
FootPlacement PlaceOnPolyline(const std::vector<MapPoint>& points, MapPoint p);

// Seconds from a to b; 0 when b's year is before a's or a date is invalid.
int64_t SecondsBetween(const MatchDateTime& a, const MatchDateTime& b);

// The choice among scored candidates: the answer (1 firm, 2 competing,
// 3 near a link end, 0 no match, -1 no candidates) and the index.
struct MatchChoice {
    int answer = -1;
    int index = 0;
};

class MatchSelector final {
public:
    void Init(SegmentProjector* projector, MatchHistory* history, const MatchParams* params);
    // Takes over the candidates.
    MatchRecord Select(const MatchQuery& query, std::vector<MatchCandidate> candidates, int mode);

    // Steps, public for the tables that test them.
    void MergeCandidates(std::vector<MatchCandidate> candidates);
    // Sorts the scored candidates and chooses among them.
    MatchChoice Choose(int mode);
    std::vector<ScoredCandidate>& scored() { return scored_; }
    double meanOffsetX() const { return meanX_; }
    double meanOffsetY() const { return meanY_; }

private:
    void ApplyOffset(MatchRecord* r);

    SegmentProjector* projector_ = nullptr;
    MatchHistory* history_ = nullptr;
    const MatchParams* params_ = nullptr;
    MatchScorer scorer_;
    MatchQuery query_;
    std::vector<ScoredCandidate> scored_;
    bool offsetAnchorSet_ = false;
    MapPoint offsetAnchor_;
    MatchDateTime offsetTime_;
    double sumX_ = 0, sumY_ = 0, meanX_ = 0, meanY_ = 0;
    uint32_t countX_ = 0, countY_ = 0;
};

}  // namespace nav
