/*
 * Turns a fix and its candidate links into one match record. Select prunes the track list, merges
 * the candidates with the running scores of earlier fixes, has them scored, lets Choose pick an
 * answer and places the fix on the chosen polyline. The order is fixed: scoring needs the merged
 * sums, and the choice needs the scores. Between fixes the selector keeps the scored list and a
 * mean offset from fix to road, learned from firm matches and applied to unmatched ones.
 */
#include "match_selector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "nav/core/civil_time.h"
#include "match_candidates.h"
#include "match_history.h"
#include "segment_projector.h"

namespace nav {

namespace {

// Answers of the choice.
constexpr int kAnswerNone = -1;
constexpr int kAnswerUnmatched = 0;
constexpr int kAnswerFirm = 1;
constexpr int kAnswerCompeting = 2;
constexpr int kAnswerNearEnd = 3;

int64_t DayNumber(const MatchDateTime& t) { return civil::DaysFromCivil(t.year, t.month, t.day); }

bool ValidDate(const MatchDateTime& t) {
    return t.year >= 2001 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31;
}

}  // namespace

// A result of 0 also means that the times cannot be compared, and a negative one that b is
// earlier, so callers test for more than 0. From 23:59:58 to 00:00:03 the next day it is 86400 -
// 86340 - 55 = 5.
int64_t SecondsBetween(const MatchDateTime& a, const MatchDateTime& b) {
    if (b.year < a.year || !ValidDate(a) || !ValidDate(b)) return 0;
    return (DayNumber(b) - DayNumber(a)) * 86400 +
           ((int64_t{b.hour} - a.hour) * 60 + (int64_t{b.minute} - a.minute)) * 60 + (int64_t{b.second} - a.second);
}

// Finds the nearest point of the polyline, the heading there and the length left to its end.
// Segments of no length are skipped; if there are no others, found keeps its default. The points
// and p must be in the same local frame.
FootPlacement PlaceOnPolyline(const std::vector<MapPoint>& pts, MapPoint p) {
    FootPlacement best;
    double bestSq = 0;
    int bestSeg = -1;
    for (size_t s = 0; s + 1 < pts.size(); ++s) {
        const MapPoint a = pts[s], b = pts[s + 1];
        if (a == b) continue;
        const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
        const double w = (static_cast<double>(p.x) - a.x) * dx + (static_cast<double>(p.y) - a.y) * dy;
        const double l = dx * dx + dy * dy;
        const double pa = std::pow(static_cast<double>(p.x) - a.x, 2) + std::pow(static_cast<double>(p.y) - a.y, 2);
        const double pb = std::pow(static_cast<double>(p.x) - b.x, 2) + std::pow(static_cast<double>(p.y) - b.y, 2);
        MapPoint foot;
        double sq;
        if (p == a) {
            foot = a;
            sq = 0;
        } else if (p == b) {
            foot = b;
            sq = 0;
        } else if (w >= 0 && l >= 1 && w * w / l <= l) {
            // t is the share of the segment up to the foot. From a (10,0) to b (0,0) with p (5,3),
            // t is 0.5 and the extent 5; dx is negative, so it is subtracted and the foot is
            // (5,0). The root loses the sign, hence the test of dx and dy.
            const double t = w / l;
            // Per coordinate: start plus or minus the extent scaled by t.
            const double ox = std::sqrt(dx * dx * t * t);
            const double oy = std::sqrt(dy * dy * t * t);
            foot = MapPoint{static_cast<int32_t>(a.x + (dx < 0 ? -ox : ox)), static_cast<int32_t>(a.y + (dy < 0 ? -oy : oy))};
            sq = std::max(0.0, pa - w * w / l);
        } else if (pa <= pb) {
            foot = a;
            sq = pa;
        } else {
            foot = b;
            sq = pb;
        }
        // On a tie the later segment wins. A fix nearest to a shared corner thus gets the heading
        // of the segment leaving it.
        if (bestSeg < 0 || sq <= bestSq) {
            bestSeg = static_cast<int>(s);
            bestSq = sq;
            best.foot = foot;
        }
    }
    if (bestSeg < 0) return best;
    best.found = true;
    const size_t s = static_cast<size_t>(bestSeg);
    best.heading = FrameHeading(pts[s], pts[s + 1]);
    // Whole metres of the sum: the scorer measures the length ahead
    // untruncated, and a link of a hundred short segments would otherwise
    // lose tens of metres here against it.
    double remaining = FrameDistance(best.foot, pts[s + 1]);
    for (size_t k = s + 1; k + 1 < pts.size(); ++k) remaining += FrameDistance(pts[k], pts[k + 1]);
    // The clamp comes before the cast because converting a double outside the range of uint16_t is
    // undefined.
    best.remainingM = static_cast<uint16_t>(std::clamp(remaining, 0.0, 65535.0));
    return best;
}

void MatchSelector::Init(SegmentProjector* projector, MatchHistory* history, const MatchParams* params) {
    projector_ = projector;
    history_ = history;
    params_ = params;
    scorer_.Init(projector, history, params);
    scored_.clear();
}

// A link that was scored before keeps its running sum and count, while its shape and road walk
// data are replaced: the points are in the local frame, which may have been centred anew since.
// Links missing from the new list lose their sums, and a link listed again later starts afresh.
void MatchSelector::MergeCandidates(std::vector<MatchCandidate> candidates) {
    std::vector<ScoredCandidate> merged;
    merged.reserve(candidates.size());
    for (MatchCandidate& c : candidates) {
        ScoredCandidate s;
        for (const ScoredCandidate& old : scored_) {
            if (old.word == c.word && old.column == c.column && old.row == c.row) {
                s = old;
                break;
            }
        }
        s.column = c.column;
        s.row = c.row;
        s.word = c.word;
        s.points = std::move(c.points);
        s.roadWalk = c.roadWalk;
        s.expectedRemainingM = c.expectedRemainingM;
        merged.push_back(std::move(s));
    }
    scored_ = std::move(merged);
}

MatchChoice MatchSelector::Choose(int mode) {
    MatchChoice choice;
    MatchRecord anchor;
    const LinkRef anchorLink = history_->GetAnchor(&anchor) ? anchor.result.link : LinkRef{};
    if (scored_.empty()) return choice;
    // Neighbours swap only when the first scores strictly lower: equal
    // scores keep their order.
    std::stable_sort(scored_.begin(), scored_.end(),
                     [](const ScoredCandidate& a, const ScoredCandidate& b) { return a.score > b.score; });
    const int n = static_cast<int>(scored_.size());
    const float minAvg = static_cast<float>(params_->absoluteMinAvg);
    const float maxAvg = static_cast<float>(params_->absoluteMaxAvg);
    auto isAnchorLink = [&](int i) { return LinkRefEqual(scored_[static_cast<size_t>(i)].ref(), anchorLink); };

    int chosen = 0;
    int second = -1;
    bool preferred = false;
    int valid = 0;
    float s0 = scored_[0].score;
    float margin = s0;
    if (mode == 1) {
        int best = -1, firstOther = -1;
        for (int i = 1; i < n; ++i) {
            if (isAnchorLink(i)) continue;
            if (firstOther < 0) firstOther = i;
            if (best < 0 || scored_[static_cast<size_t>(i)].trackMean > scored_[static_cast<size_t>(best)].trackMean) best = i;
        }
        // The rival is the link with the best track mean if that beats the mean of the top scorer,
        // otherwise the next one by score. The anchor link is passed over as a rival in both
        // cases.
        if (best >= 0 && scored_[static_cast<size_t>(best)].trackMean > scored_[0].trackMean) {
            second = best;
            preferred = true;
        } else {
            second = firstOther;
        }
        margin = second >= 0 ? s0 - scored_[static_cast<size_t>(second)].score : s0;
    } else {
        int first = -1;
        float refAlong = 0, refMean = 0;
        for (int i = 0; i < n; ++i) {
            const ScoredCandidate& c = scored_[static_cast<size_t>(i)];
            if (!c.projects || !(c.score > minAvg)) continue;
            ++valid;
            if (first < 0) {
                first = i;
                s0 = c.score;
                refAlong = c.alongDiffM;
                refMean = c.trackMean;
                // Mode 2 takes the first usable candidate and looks for no rival, so valid stays
                // at 1 and the margin is the full score.
                if (mode == 2) break;
                continue;
            }
            // Beyond the reach of a fix, beside a sure candidate near it,
            // a road is no rival however well it is placed along the road.
            if (static_cast<double>(c.distanceM) > kMatchReachM &&
                static_cast<double>(scored_[static_cast<size_t>(first)].distanceM) <= kMatchReachM) {
                continue;
            }
            // Position along the road is weighed before score. With an equalEndLength of 20, say,
            // and a reference 60 m off the expected position, a candidate 10 m off differs by 50
            // and is nearer, so it becomes the preferred rival and the new reference. One 90 m off
            // differs by 30 but is farther away, and is ignored.
            if (std::fabs(c.alongDiffM - refAlong) >= static_cast<float>(params_->equalEndLength)) {
                if (std::fabs(c.alongDiffM) < std::fabs(refAlong)) {
                    second = i;
                    preferred = true;
                    refAlong = c.alongDiffM;
                    refMean = c.trackMean;
                }
            } else if (s0 - c.score < static_cast<float>(params_->smallRelative)) {
                // A score close to the first makes a rival, but not a preferred one, and the
                // reference for the following candidates stays as it was.
                second = i;
                preferred = false;
            } else if (c.trackMean > refMean) {
                second = i;
                preferred = true;
                refAlong = c.alongDiffM;
                refMean = c.trackMean;
            }
        }
        if (first >= 0) {
            chosen = first;
            margin = (valid >= 2 && second >= 0 && mode != 2) ? s0 - scored_[static_cast<size_t>(second)].score : s0;
        } else {
            // No candidate both projects and scores above the minimum. The top scorer stands in,
            // measured against the next one, and valid stays 0, which bars a firm answer in the
            // branch for a big margin below.
            chosen = 0;
            s0 = scored_[0].score;
            margin = s0;
            if (n >= 2 && mode != 2) {
                margin = s0 - scored_[1].score;
                second = 1;
                preferred = scored_[1].trackMean > scored_[0].trackMean;
            }
        }
    }
    const ScoredCandidate& ch = scored_[static_cast<size_t>(chosen)];
    bool ambiguous = false;
    if (second >= 0) {
        const ScoredCandidate& sc = scored_[static_cast<size_t>(second)];
        // Two high scores alone do not make a choice ambiguous. The heading differences must also
        // be alike, as with parallel roads; otherwise the heading has already told them apart.
        ambiguous = ch.score > maxAvg && sc.score > maxAvg &&
                    FoldAngle(static_cast<int>(std::lround(ch.headingDiff - sc.headingDiff))) < params_->similarAngle;
    }
    choice.index = chosen;
    // The anchor link is tested first and needs only the lower minimum score, so the match does
    // not jump to another road on one weak fix. It is still given up when the fix lies too far
    // along the road from where it was expected.
    if (isAnchorLink(chosen) && s0 >= minAvg) {
        choice.answer = (ch.projects && std::fabs(ch.alongDiffM) > static_cast<float>(params_->keepLinkLength))
                            ? kAnswerUnmatched
                            : kAnswerFirm;
    } else if (mode == 1 && !ambiguous && s0 >= maxAvg) {
        choice.answer = kAnswerNearEnd;
    } else if (s0 >= maxAvg && (margin >= static_cast<float>(params_->bigRelative) || n == 1 || valid == 1)) {
        // A sole candidate needs no margin, but it must have been counted as valid: a high score
        // without a projection onto the link remains unmatched.
        choice.answer = valid > 0 ? kAnswerFirm : kAnswerUnmatched;
    } else if (!ambiguous && s0 >= maxAvg && margin >= static_cast<float>(params_->midRelative)) {
        choice.answer = kAnswerFirm;
    } else if (ambiguous) {
        if (second >= 0 && preferred) {
            // The answer names the rival instead of the top scorer, because its position along the
            // road or its track mean speaks for it.
            choice.answer = kAnswerCompeting;
            choice.index = second;
        } else {
            choice.answer = second < 0 ? kAnswerCompeting : kAnswerUnmatched;
        }
    } else {
        choice.answer = kAnswerUnmatched;
    }
    return choice;
}

MatchRecord MatchSelector::Select(const MatchQuery& query, std::vector<MatchCandidate> candidates, int mode) {
    query_ = query;
    MatchRecord r;
    history_->PruneTrack(candidates);
    MergeCandidates(std::move(candidates));
    scorer_.Score(query_, &scored_, mode);
    const MatchChoice choice = Choose(mode);
    const MapPoint p = projector_->Project(query_.point);
    int8_t type = kMatchNoRoad;
    bool sample = false;
    double sampleX = 0, sampleY = 0;
    if (choice.answer >= 0) {
        const ScoredCandidate& c = scored_[static_cast<size_t>(choice.index)];
        r.result.link = c.ref();
        r.result.time = query_.time;
        const FootPlacement place = PlaceOnPolyline(c.points, p);
        switch (choice.answer) {
            // A firm answer does not take over travelledM, while the others do. That is the field
            // MatchHistory::SetLast adds to the distance since the last firm match.
            case kAnswerFirm: type = kMatchFirm; r.result.distanceM = static_cast<int32_t>(c.distanceM); break;
            case kAnswerCompeting: type = kMatchCompeting; r.travelledM = query_.travelledM; break;
            case kAnswerNearEnd: type = kMatchNearEnd; r.travelledM = query_.travelledM; break;
            default:
                type = kMatchUnmatched;
                r.travelledM = query_.travelledM;
                r.result.point = query_.point;
                r.result.heading = query_.heading;
                break;
        }
        r.result.type = type;
        if (place.found) {
            const MapPoint mapFoot = projector_->ProjectEx(place.foot);
            // An unmatched result keeps the fix as its position and reports the road only as the
            // near point. The other types move the position onto the road.
            if (type == kMatchUnmatched) {
                r.result.nearPoint = mapFoot;
                r.result.nearHeading = place.heading;
            } else {
                r.result.point = mapFoot;
                r.result.heading = place.heading;
            }
            r.result.remainingM = place.remainingM;
            // Only a firm answer teaches the offset (an unmatched one
            // discards its sample); the competing and near-end answers are
            // less sure of the road.
            if (type == kMatchFirm) {
                sample = true;
                // The sample points from fix to road in metres of the local frame: a foot at x 105
                // for a fix at x 100 gives +5.
                sampleX = place.foot.x - p.x;
                sampleY = place.foot.y - p.y;
            }
        }
    }
    // Erasing shifts the entries, so choice.index must not be used after this step. The links
    // dropped here also lose their running sums. The value -1 is tested by itself because it marks
    // a candidate without a usable score, whatever the minimum is set to.
    std::erase_if(scored_, [&](const ScoredCandidate& c) {
        return c.score < static_cast<float>(params_->absoluteMinAvg) || c.score == -1.0f;
    });
    if (scored_.empty() || choice.answer < 0) {
        r.result.type = kMatchNoRoad;
        r.result.point = query_.point;
        r.result.heading = query_.heading;
        r.result.time = query_.time;
        r.travelledM = query_.travelledM;
        return r;
    }
    // The sample enters the sums only here, with the firm result it came
    // from: a result that ends as no road (every candidate weak) leaves
    // the sums alone.
    if (sample) {
        sumX_ += sampleX;
        sumY_ += sampleY;
    }
    ApplyOffset(&r);
    for (const ScoredCandidate& c : scored_) {
        ResultCandidate e;
        e.column = c.column;
        e.row = c.row;
        e.word = c.word;
        e.score = c.score;
        e.distanceM = static_cast<int32_t>(c.distanceM);
        if (r.result.type == kMatchCompeting) {
            // The remaining length of the chosen link is already known; only its rivals have to be
            // placed on their polylines.
            e.remainingM = LinkRefEqual(c.ref(), r.result.link) ? r.result.remainingM
                                                                : PlaceOnPolyline(c.points, p).remainingM;
        }
        r.result.candidates.push_back(e);
    }
    return r;
}

// Firm results teach the mean offset and unmatched ones are shifted by it. Competing and near-end
// results leave the offset state as it is. For a firm result the sample must already be in the
// sums, since the count is raised here.
void MatchSelector::ApplyOffset(MatchRecord* r) {
    if (r->result.type == kMatchFirm) {
        offsetAnchorSet_ = false;
        offsetAnchor_ = MapPoint{};
        offsetTime_ = MatchDateTime{};
        ++countX_;
        ++countY_;
        if (countX_ == 0 || countY_ == 0) {
            sumX_ = sumY_ = meanX_ = meanY_ = 0;
            countX_ = countY_ = 0;
        } else if (static_cast<int64_t>(countX_) == params_->maxShiftSave) {
            // Only the sums restart, so the last mean stays in use. With a maxShiftSave of 3,
            // samples of 4 and 6 give means of 4 and 5; the third match clears the sums and leaves
            // 5, and the fourth sets the mean to its own sample.
            sumX_ = sumY_ = 0;
            countX_ = countY_ = 0;
        } else {
            meanX_ = sumX_ / countX_;
            meanY_ = sumY_ / countY_;
        }
        return;
    }
    if (r->result.type != kMatchUnmatched) return;
    // The next firm match starts a new average, but the means learned so far survive for the shift
    // below.
    sumX_ = sumY_ = 0;
    countX_ = countY_ = 0;
    if (!offsetAnchorSet_) {
        offsetAnchorSet_ = true;
        offsetAnchor_ = query_.point;
        offsetTime_ = query_.time;
    } else {
        const int64_t secs = SecondsBetween(offsetTime_, query_.time);
        // The offset is trusted only for a limited time after the first unmatched fix. Times that
        // cannot be compared give 0 and end it too. Once cleared, the means stay 0 until a firm
        // match teaches new ones.
        if (secs <= 0 || secs > params_->shiftMaxTime) {
            meanX_ = meanY_ = 0;
            return;
        }
    }
    if (FrameDistance(projector_->Project(offsetAnchor_), projector_->Project(query_.point)) > params_->shiftMaxLength) {
        meanX_ = meanY_ = 0;
        return;
    }
    // The offset is in metres, so the point goes into the local frame for the shift and back
    // afterwards. The casts cut towards zero: 4.7 moves it by 4, and -4.7 by -4.
    MapPoint local = projector_->Project(r->result.point);
    local.x += static_cast<int32_t>(meanX_);
    local.y += static_cast<int32_t>(meanY_);
    r->result.point = projector_->ProjectEx(local);
}

}  // namespace nav

