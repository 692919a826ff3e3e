/*
 * Puts each fix through the filter first, and only when no verdict settles it there are candidate
 * links collected and one of them selected. ProcessFix leaves the outcome in current_, and
 * GetResult writes it to the shared history_, from which the next candidate search takes its
 * anchor. GetResult must therefore follow each ProcessFix, or the next walk starts from an
 * outdated record.
 */
#include "map_matcher.h"

namespace nav {

MatchResult StartMatchResult(MapPoint start) {
    MatchResult r;
    r.type = kMatchNoRoad;
    r.point = start;
    r.time = MatchDateTime{2001, 4, 4, 0, 0, 0};
    return r;
}

// The helpers are given the addresses of this object's own members, including its copy of the
// parameters.
MapMatcher::MapMatcher(const MatchParams& params, const MatchResult& start, RoadView* view)
    : params_(params), projector_(params.pdbLevel) {
    MatchRecord startRecord;
    startRecord.result = start;
    history_.Init(startRecord);
    filter_.Init(&projector_, &history_, &params_, view);
    candidates_.Init(&projector_, &history_, &params_, view);
    selector_.Init(&projector_, &history_, &params_);
    current_ = startRecord;
}

void MapMatcher::ProcessFix(const MatchFix& fix) {
    MatchQuery query;
    const int verdict = filter_.Check(fix, &query);
    switch (verdict) {
        case kVerdictNone:
            return;
        case kVerdictDeadReckon: {
            MatchResult reckoned;
            // If no position can be reckoned, the previous one stays but is still marked as dead
            // reckoning.
            if (filter_.DeadReckonPosition(&reckoned)) current_.result = reckoned;
            current_.result.type = kMatchDeadReckon;
            current_.travelledM = 0;
            return;
        }
        case kVerdictHold:
            current_ = filter_.GetResult();
            current_.result.type = kMatchHold;
            return;
        case kVerdictFirst:
            current_ = filter_.GetResult();
            return;
        default:
            break;
    }
    std::vector<MatchCandidate> list;
    const int mode = candidates_.Collect(query, &list);
    if (mode == kCollectNone) {
        current_.result.type = kMatchNoRoad;
        current_.result.point = query.point;
        current_.result.heading = query.heading;
        current_.result.time = query.time;
        current_.travelledM = query.travelledM;
        return;
    }
    // Without a search box the selector still runs, on an empty list and with mode 0 in place of
    // the negative code.
    if (mode == kCollectNoBox) list.clear();
    current_ = selector_.Select(query, std::move(list), mode < 0 ? 0 : mode);
}

void MapMatcher::GetResult(MatchResult* out) {
    if (current_.result.type == kMatchFirm) {
        history_.SetAnchor(current_);
    } else if (current_.result.type == kMatchDeadReckon) {
        // The history gets a copy marked firm as its anchor, while the caller still sees dead
        // reckoning.
        MatchRecord shown = current_;
        shown.result.type = kMatchFirm;
        history_.SetAnchor(shown);
    } else {
        history_.SetLast(current_);
    }
    *out = current_.result;
}

}  // namespace nav
