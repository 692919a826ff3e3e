// The map matcher: turns each GPS fix into a position on the road network.
// Owned by the positioning thread, which hands it every fix and fetches
// the result after each one.
//
// Thread: one thread at a time (no locks of its own).
#pragma once

#include <memory>
#include <string>

#include "nav/positioning/match_params.h"
#include "match_candidates.h"
#include "match_fix_filter.h"
#include "match_history.h"
#include "match_selector.h"
#include "segment_projector.h"

namespace nav {

class RoadView;

class MapMatcher final {
public:
    // params: the block after the parameter file was applied (all or
    // none, LoadMatchParams). The road view is the caller's own and must
    // outlive the matcher; without one nothing matches (every fix is 253).
    MapMatcher(const MatchParams& params, const MatchResult& start, RoadView* view);
    MapMatcher(const MapMatcher&) = delete;
    MapMatcher& operator=(const MapMatcher&) = delete;

    void ProcessFix(const MatchFix& fix);
    // Records the current result in the history, then copies it out.
    void GetResult(MatchResult* out);

    const MatchParams& params() const { return params_; }
    const MatchRecord& current() const { return current_; }
    MatchHistory& history() { return history_; }
    MatchFixFilter& filter() { return filter_; }
    SegmentProjector& projector() { return projector_; }

private:
    MatchParams params_;
    SegmentProjector projector_;
    MatchHistory history_;
    MatchFixFilter filter_;
    MatchCandidates candidates_;
    MatchSelector selector_;
    MatchRecord current_;
};

// The start result of a matcher: type 253 at a map point, 2001-04-04.
MatchResult StartMatchResult(MapPoint start);

}  // namespace nav
