// Scoring of candidate links: closeness to the fix against agreement of
// heading, with a running mean for the link that stays matched. Geometry
// is in single precision on the whole-metre local frame.
#include <cmath>

#include "match_history.h"
#include "match_selector.h"
#include "segment_projector.h"

namespace nav {

namespace {

float Dot(MapPoint o, MapPoint p, MapPoint a, MapPoint b) {
    return static_cast<float>(p.x - o.x) * static_cast<float>(b.x - a.x) +
           static_cast<float>(p.y - o.y) * static_cast<float>(b.y - a.y);
}

float SegLen(MapPoint a, MapPoint b) {
    const float dx = static_cast<float>(b.x - a.x), dy = static_cast<float>(b.y - a.y);
    return std::sqrt(dx * dx + dy * dy);
}

// 100 at 0, falling to 0 at the threshold and below 0 past it. A
// threshold of 0 or less admits 0 alone: 0 / 0 would be a NaN score that
// every comparison lets through.
float Closeness(float value, int32_t threshold) {
    if (threshold <= 0) return value <= 0.0f ? 100.0f : -1.0f;
    return 100.0f * (1.0f - value / static_cast<float>(threshold));
}

}  // namespace

void MatchScorer::Init(SegmentProjector* projector, MatchHistory* history, const MatchParams* params) {
    projector_ = projector;
    history_ = history;
    params_ = params;
}

// The anchor link, last type and heading are read once so that all candidates are judged against
// the same state. The track list does change on the way: UpdateTrack for one candidate can alter
// the mean that a later one starts from, so the order of the list matters.
void MatchScorer::Score(const MatchQuery& query, std::vector<ScoredCandidate>* candidates, int mode) {
    const MapPoint q = projector_->Project(query.previous);
    const MapPoint p = projector_->Project(query.point);
    MatchRecord anchor;
    anchorLink_ = history_->GetAnchor(&anchor) ? anchor.result.link : LinkRef{};
    lastType_ = history_->GetLast().result.type;
    queryHeading_ = query.heading;
    for (ScoredCandidate& c : *candidates) ScoreOne(&c, p, q, mode);
}

void MatchScorer::ScoreOne(ScoredCandidate* c, MapPoint p, MapPoint q, int mode) {
    const std::vector<MapPoint>& pts = c->points;
    const int segments = static_cast<int>(pts.size()) - 1;
    bool any = false;
    bool projects = false;
    int nearest = -1;
    float nearestSq = 0;
    float nearestW = 0;
    int nearestHeading = 0;
    int lastDistinct = -1;
    for (int s = 0; s < segments; ++s) {
        // The loop below grants its tolerance at the end of the link only to this segment, so
        // repeated points at the tail must not hide it.
        if (pts[static_cast<size_t>(s)] != pts[static_cast<size_t>(s) + 1]) lastDistinct = s;
    }
    for (int s = 0; s < segments; ++s) {
        const MapPoint a = pts[static_cast<size_t>(s)];
        const MapPoint b = pts[static_cast<size_t>(s) + 1];
        if (a == b) continue;
        // w * w / l is the squared length of the projection. For a (0,0), b (10,0) and p (4,3), w
        // is 40 and l is 100: 16 is within 100, so p is on the segment, and 25 - 16 leaves a
        // squared distance of 9.
        const float w = Dot(a, p, a, b);
        const float l = Dot(a, b, a, b);
        float sq;
        bool on;
        if (p == a || p == b) {
            sq = 0;
            on = true;
        } else {
            const float pa = Dot(a, p, a, p);
            const float pb = Dot(b, p, b, p);
            on = w >= 0 && w * w / l <= l;
            // A fix less than 1 m past the end of the link still counts as on it: 10.5 m along a
            // last segment of 10 m passes, 11 m does not.
            if (!on && s == lastDistinct && w >= 0) on = std::sqrt(w * w / l) - std::sqrt(l) < 1.0f;
            sq = on ? std::max(0.0f, pa - w * w / l) : std::min(pa, pb);
        }
        projects = projects || on;
        if (!any || sq < nearestSq) {
            nearest = s;
            nearestSq = sq;
            nearestW = w;
            nearestHeading = FrameHeading(a, b);
        }
        any = true;
    }
    // On the outer side of a bend a fix can miss the span of every segment. It still counts as
    // beside the link when it lies between the two ends, measured along the straight line from
    // first to last point.
    if (!projects && pts.size() > 2) {
        const MapPoint f = pts.front(), l = pts.back();
        if (f != l && p.x != 0 && p.y != 0 &&
            (p == f || p == l || (Dot(f, p, f, l) >= 0 && Dot(l, p, f, l) <= 0))) {
            projects = true;
        }
    }
    c->projects = projects ? 1 : 0;
    const LinkRef ref = c->ref();
    const bool isAnchor = LinkRefEqual(ref, anchorLink_) && anchorLink_.word != 0;

    bool wrongWay = false;
    if (projects && nearest > 0) {
        // The walk back looks for an earlier segment that contradicts the heading. It normally
        // ends at the segment whose start the previous fix had already reached. After a firm match
        // on another link it goes on to the start of this one.
        const bool runOn = lastType_ == kMatchFirm && !isAnchor;
        for (int s = nearest; s >= 0; --s) {
            const MapPoint a = pts[static_cast<size_t>(s)];
            const MapPoint b = pts[static_cast<size_t>(s) + 1];
            if (a == b) continue;
            if (s != nearest && SegLen(a, b) > 3.0f &&
                FoldAngle(queryHeading_ - FrameHeading(a, b)) > params_->idenAngleTh) {
                wrongWay = true;
                break;
            }
            if (!runOn && Dot(a, q, a, b) >= 0) break;
        }
    }
    // Stays in place for a candidate that does not project or has no road walk, so Choose sees it
    // as far from the expected position.
    c->alongDiffM = 1000;
    if (!any) {
        c->score = -1;
        return;
    }
    const float dist = std::sqrt(nearestSq);
    const float distScore = Closeness(dist, params_->idenDistTh);
    if (distScore < 0) {
        c->score = -1;
        return;
    }
    c->distanceM = static_cast<uint32_t>(dist);
    if (projects && c->roadWalk) {
        const MapPoint a = pts[static_cast<size_t>(nearest)];
        const MapPoint b = pts[static_cast<size_t>(nearest) + 1];
        const float len = SegLen(a, b);
        // The length ahead is the rest of this segment plus all later ones. With 106 m ahead and
        // 90 m expected the difference is +16: the fix lies behind the expected position.
        const float along = std::fabs(nearestW) / len;
        float ahead = along >= len ? 0.0f : len - along;
        for (int s = nearest + 1; s < segments; ++s) ahead += SegLen(pts[static_cast<size_t>(s)], pts[static_cast<size_t>(s) + 1]);
        c->alongDiffM = ahead - static_cast<float>(c->expectedRemainingM);
    }
    const int d = std::abs(queryHeading_ - nearestHeading);
    c->headingDiff = static_cast<float>(d);
    const float headingScore =
        wrongWay ? -1.0f : Closeness(static_cast<float>(FoldAngle(d)), params_->idenAngleTh);
    float v;
    if (headingScore >= 0) {
        v = static_cast<float>(params_->distRatio) * distScore + static_cast<float>(params_->angleRatio) * headingScore;
    } else {
        v = static_cast<float>(params_->wrongWayScore);
    }
    if (isAnchor) {
        // Before this step scoreSum holds one score more than scoreCount says, so the raised count
        // is the right divisor. A first score of 80 (count 0) followed by 60 gives count 1, an old
        // mean of 80 to blend with 60, and then a sum of 140. The unsigned addition avoids signed
        // overflow.
        c->scoreCount = static_cast<int32_t>(static_cast<uint32_t>(c->scoreCount) + 1u);
        if (c->scoreCount == 0) {
            c->scoreSum = v;
            c->score = v;
        } else {
            c->score = static_cast<float>(params_->oldRatioHead) * (c->scoreSum / static_cast<float>(c->scoreCount)) +
                       static_cast<float>(params_->newRatioHead) * v;
            c->scoreSum += v;
        }
        c->trackMean = 0;
        history_->MarkPassed(ref);
        return;
    }
    c->scoreCount = 0;
    c->scoreSum = v;
    c->score = v;
    if (projects) {
        c->trackMean = mode == 1 ? 0.0f : history_->UpdateTrack(ref, v);
        return;
    }
    c->trackMean = 0;
    if (pts.size() >= 2) {
        const MapPoint f = pts.front(), l = pts.back();
        // The previous fix lay before the start and this one lies past the end, so the whole link
        // was driven between two fixes. It is marked as passed without a score.
        if (Dot(f, q, f, l) <= 0 && Dot(l, q, f, l) <= 0 && Dot(f, p, f, l) >= 0 && Dot(l, p, f, l) >= 0) {
            history_->MarkPassed(ref);
        }
    }
}

}  // namespace nav
