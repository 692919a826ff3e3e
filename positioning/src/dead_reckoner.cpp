/*
 * Finds a route over map links from the last match into and along a stretch of marked links, then
 * walks it by a fixed step per call. Plan searches the route and leaves it in path_ in travel
 * order, Begin sets the step and the starting point, NextPosition yields one point and moves on,
 * and Stop ends the run. They need that order, because the later calls read path_, firstMarked_
 * and reference_ as Plan left them. Between calls the position is held as a link, a segment of its
 * polyline and the metres left to that segment's end.
 */
#include "dead_reckoner.h"

#include <algorithm>
#include <cmath>

#include "match_history.h"
#include "match_road_access.h"
#include "segment_projector.h"

namespace nav {

namespace {

// The reckoner's own margin on the distance since the last firm match.
constexpr double kBudgetFactor = 1.3;
constexpr double kBudgetSlackM = 70.0;
constexpr int32_t kNoAnchorBudgetM = 90;

}  // namespace

// The three objects are borrowed, so they must outlive the reckoner. Until a view is set, Plan
// returns 0.
void DeadReckoner::Init(SegmentProjector* projector, MatchHistory* history, RoadView* view) {
    projector_ = projector;
    history_ = history;
    view_ = view;
    path_.reserve(20);
}

bool DeadReckoner::LinkAttr(const LinkRef& link, uint8_t* attr) {
    if (!LoadMatchGeometry(*view_, link.column, link.row)) return false;
    *attr = view_->GetLinkAttrByte(link.index());
    return true;
}

// Runs while FindPath unwinds, so the farthest link goes in first; firstMarked_ is an index in
// that reversed order until Plan turns it round.
void DeadReckoner::Append(const LinkRef& link, bool setMarked) {
    if (setMarked) firstMarked_ = path_.size();
    path_.push_back(link);
}

int DeadReckoner::Plan() {
    if (!view_) return 0;
    path_.clear();
    truncated_ = false;
    int found = 0;
    MatchRecord anchor;
    if (history_->GetAnchor(&anchor)) {
        // The reach grows with the distance since the firm match: 100 m gives (100 + 70) * 1.3 =
        // 221 m in which a marked link must begin.
        budgetM_ = static_cast<int32_t>((anchor.sinceFirmM + kBudgetSlackM) * kBudgetFactor);
        reference_ = anchor.result.point;
        onMarked_ = 0;
        firstMarked_ = 0;
        const LinkRef start = anchor.result.link;
        uint8_t attr = 0;
        if (!LinkAttr(start, &attr)) return 0;
        // The link on which the previous run ended does not count as marked, so it cannot by
        // itself start another run.
        if ((attr & kAttrMarked) && !LinkRefEqual(start, lastMarked_)) onMarked_ = 1;
        path_.push_back(start);
        if (onMarked_ || anchor.result.remainingM <= budgetM_) found = FindPath(start, anchor.result.remainingM, 1);
    } else {
        const MatchRecord& last = history_->GetLast();
        if (last.result.type == kMatchNoRoad) return 0;
        budgetM_ = kNoAnchorBudgetM;
        reference_ = last.result.point;
        const std::vector<ResultCandidate> candidates = last.result.candidates;
        for (const ResultCandidate& c : candidates) {
            onMarked_ = 0;
            firstMarked_ = 0;
            path_.clear();
            const LinkRef start{c.column, c.row, c.word};
            uint8_t attr = 0;
            if (!LinkAttr(start, &attr)) continue;
            path_.push_back(start);
            if (attr & kAttrMarked) onMarked_ = 1;
            if ((onMarked_ || c.remainingM <= budgetM_) && FindPath(start, c.remainingM, 1)) {
                found = 1;
                break;
            }
        }
    }
    if (!found) {
        path_.clear();
        return 0;
    }
    // The start link was pushed before the search and stays in front; only the links behind it are
    // turned round. With S, d, c, b, a the result is S, a, b, c, d.
    std::reverse(path_.begin() + 1, path_.end());
    // The index follows the reversal: b at 3 of 5 links moves to 5 - 3 = 2. Zero stands for the
    // start link, which did not move.
    if (firstMarked_ != 0) firstMarked_ = path_.size() - firstMarked_;
    return found;
}

// Depth-first search: soFar is the distance to the end of link, and the budget limits it only
// until a marked link is met. From then on each return is 1, so a failed branch has left onMarked_
// at 0 and the next arm can be tried without a reset.
int DeadReckoner::FindPath(const LinkRef& link, double soFar, int depth) {
    // The path is capped: a long or circular marked stretch ends here as if
    // the stretch had ended, instead of recursing without bound.
    if (path_.size() + static_cast<size_t>(depth) > kMaxPath) {
        truncated_ = true;
        return onMarked_ ? 1 : 0;
    }
    if (!LoadMatchTile(*view_, link.column, link.row)) return onMarked_ ? 1 : 0;
    LinkStepRecord step;
    if (view_->NextRoadLink(link.word, true, &step) != 0) return onMarked_ ? 1 : 0;

    bool setHere = false;
    // With armCount 0 the single following link is in arms[0], and there is no turn to choose.
    if (step.armCount == 0) {
        const LinkRef next{step.column, step.row, step.arms[0]};
        uint8_t attr = 0;
        if (!LinkAttr(next, &attr)) return onMarked_ ? 1 : 0;
        if (attr & kAttrMarked) {
            if (!onMarked_) {
                onMarked_ = 1;
                setHere = true;
            }
        } else if (onMarked_) {
            return 1;
        }
        if (!LoadMatchTile(*view_, next.column, next.row)) return onMarked_ ? 1 : 0;
        const double e = view_->GetLinkLength(next.index());
        // The marked test comes first, so a marked link's own length is not held against the
        // budget. With 60 m so far and a budget of 221, an unmarked link of 100 m passes and one
        // of 170 m ends the search.
        if (!onMarked_ && soFar + e > budgetM_) return 0;
        if (!FindPath(next, soFar + e, depth + 1)) return 0;
        Append(next, setHere);
        return 1;
    }

    if (!LoadMatchGeometry(*view_, link.column, link.row)) return onMarked_ ? 1 : 0;
    // The following links of this node, with their attribute bytes, read
    // before the search moves the view elsewhere.
    struct Arm {
        LinkRef ref;
        uint8_t attr;
        double length;
    };
    std::vector<Arm> arms;
    for (int k = 0; k < step.armCount && k < kMaxStepArms; ++k) {
        const uint8_t code = step.turnCodes[static_cast<size_t>(k)];
        if (code == 0 || code == kTurnUTurn || code == kTurnDeadEnd) continue;
        const LinkRef ref{step.column, step.row, step.arms[static_cast<size_t>(k)]};
        arms.push_back(Arm{ref, view_->GetLinkAttrByte(ref.index()), static_cast<double>(view_->GetLinkLength(ref.index()))});
    }
    for (size_t k = 0; k < arms.size(); ++k) {
        const Arm& a = arms[k];
        if (a.attr & kAttrMarked) {
            // A weakly marked arm gives way to a fully marked one further on. Earlier arms need no
            // check, as a marked arm that is tried ends the loop.
            if (a.attr & kAttrMarkedWeak) {
                bool strongerLater = false;
                for (size_t j = k + 1; j < arms.size(); ++j) {
                    strongerLater = strongerLater || ((arms[j].attr & kAttrMarked) && !(arms[j].attr & kAttrMarkedWeak));
                }
                if (strongerLater) continue;
            }
            if (!onMarked_) {
                onMarked_ = 1;
                setHere = true;
            }
        } else if (onMarked_) {
            if (k + 1 == arms.size()) return 1;
            continue;
        }
        if (onMarked_ || soFar + a.length <= budgetM_) {
            if (FindPath(a.ref, soFar + a.length, depth + 1)) {
                Append(a.ref, setHere);
                return 1;
            }
        }
    }
    return onMarked_ ? 1 : 0;
}

bool DeadReckoner::BuildPolyline(const LinkRef& link) {
    polyline_.clear();
    std::vector<MapPoint> points;
    if (!LoadMatchTile(*view_, link.column, link.row) || view_->GetLinkPolyline(link.index(), &points) < 2) return false;
    // Points must run in the direction of travel, since distances are measured to the last one.
    if (RunsBackwards(link.word)) std::reverse(points.begin(), points.end());
    for (const MapPoint& p : points) polyline_.push_back(projector_->Project(p));
    return true;
}

double DeadReckoner::SegmentLength(int seg) const {
    return FrameDistance(polyline_[static_cast<size_t>(seg)], polyline_[static_cast<size_t>(seg) + 1]);
}

void DeadReckoner::Begin(double speedMph) {
    platform::CsLock hold(lock_);
    result_ = MatchResult{};
    polyline_.clear();
    speedMps_ = static_cast<int32_t>(speedMph * (1.0 / 3600.0));
    segment_ = 0;
    // Fallback if Locate finds no place: with no polyline, the first NextPosition steps on to the
    // first marked link and enters it by one step.
    pathIndex_ = static_cast<int32_t>(firstMarked_) - 1;
    toGoM_ = -speedMps_;
    Locate();
    active_ = 1;
}

// Looks for the last matched link in the path, then for its other candidates, and turns the
// distance left on that link into a segment and toGoM_.
void DeadReckoner::Locate() {
    const MatchRecord last = history_->GetLast();
    if (last.result.type == kMatchNoRoad) return;
    int index = -1;
    double remaining = 0;
    for (size_t i = 0; i < path_.size() && index < 0; ++i) {
        if (LinkRefEqual(path_[i], last.result.link)) {
            index = static_cast<int>(i);
            remaining = last.result.remainingM;
        }
    }
    for (size_t c = 0; c < last.result.candidates.size() && index < 0; ++c) {
        const ResultCandidate& rc = last.result.candidates[c];
        for (size_t i = 0; i < path_.size() && index < 0; ++i) {
            if (LinkRefEqual(path_[i], LinkRef{rc.column, rc.row, rc.word})) {
                index = static_cast<int>(i);
                remaining = std::max(0, rc.remainingM);
            }
        }
    }
    if (index < 0) return;
    projector_->CentreAt(reference_);
    if (!BuildPolyline(path_[static_cast<size_t>(index)])) return;
    pathIndex_ = index;
    const int segments = static_cast<int>(polyline_.size()) - 1;
    segment_ = 0;
    toGoM_ = 0;
    // Walks back from the link's end. With segments of 30, 50 and 40 m and 70 m remaining, the
    // last takes 40 and the point lies 30 m before the end of the middle one.
    for (int s = segments - 1; s >= 0; --s) {
        const double len = SegmentLength(s);
        if (remaining <= len) {
            segment_ = s;
            toGoM_ = remaining;
            result_.heading = FrameHeading(polyline_[static_cast<size_t>(s)], polyline_[static_cast<size_t>(s) + 1]);
            break;
        }
        remaining -= len;
    }
    toGoM_ -= speedMps_;
}

int DeadReckoner::NextPosition(MatchResult* out) {
    platform::CsLock hold(lock_);
    if (!active_) return 0;
    // The polyline was projected around reference_, so the same centre is needed to turn the point
    // back into map coordinates.
    projector_->CentreAt(reference_);
    // A negative toGoM_ is the overshoot past the segment's end. At -15, a next segment of 40 m
    // leaves 25 to go; short segments are passed in the same call.
    while (toGoM_ < 0 || segment_ + 1 >= static_cast<int>(polyline_.size())) {
        ++segment_;
        if (segment_ + 1 >= static_cast<int>(polyline_.size())) {
            ++pathIndex_;
            if (pathIndex_ < 0 || pathIndex_ >= static_cast<int32_t>(path_.size())) return 0;
            if (!BuildPolyline(path_[static_cast<size_t>(pathIndex_)])) return 0;
            segment_ = 0;
            if (polyline_.size() < 2) continue;
        }
        toGoM_ += SegmentLength(segment_);
        result_.heading = FrameHeading(polyline_[static_cast<size_t>(segment_)],
                                       polyline_[static_cast<size_t>(segment_) + 1]);
    }
    const MapPoint a = polyline_[static_cast<size_t>(segment_)];
    const MapPoint b = polyline_[static_cast<size_t>(segment_) + 1];
    const double len = SegmentLength(segment_);
    // The fraction counts back from the segment's end: 10 m left of 40 gives 0.25, three quarters
    // of the way from a to b. A zero-length segment yields its end point.
    const double f = len > 0 ? toGoM_ / len : 0;
    const MapPoint local{static_cast<int32_t>(b.x + (a.x - b.x) * f), static_cast<int32_t>(b.y + (a.y - b.y) * f)};
    double remaining = toGoM_;
    for (int s = segment_ + 1; s + 1 < static_cast<int>(polyline_.size()); ++s) remaining += static_cast<int32_t>(SegmentLength(s));
    result_.type = kMatchDeadReckon;
    result_.point = projector_->ProjectEx(local);
    result_.link = path_[static_cast<size_t>(pathIndex_)];
    result_.distanceM = 0;
    result_.remainingM = static_cast<uint16_t>(std::clamp(remaining, 0.0, 65535.0));
    result_.candidates.clear();
    *out = result_;
    // The step is taken after the output, ready for the next call; the heading stays in result_
    // until the segment changes.
    toGoM_ -= speedMps_;
    return 1;
}

void DeadReckoner::Stop() {
    platform::CsLock hold(lock_);
    polyline_.clear();
    active_ = 0;
    // Must precede the clearing of path_; Plan compares its anchor link with this one.
    if (!path_.empty()) lastMarked_ = path_.back();
    path_.clear();
    if (path_.capacity() > 20) path_.shrink_to_fit();
}

}  // namespace nav
