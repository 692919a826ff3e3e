// The first step of the matcher for every fix: turns the fix into map
// terms, measures the movement since the last accepted fix and decides
// whether the fix is matched at all (a verdict), keeping the local frame
// centred on the tile of the fix.
//
// Thread: the positioning thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "nav/positioning/match_params.h"
#include "nav/positioning/match_types.h"
#include "dead_reckoner.h"

namespace nav {

class MatchHistory;
class RoadView;
class SegmentProjector;

inline constexpr int kVerdictMatch = 0;
inline constexpr int kVerdictFirst = -1;
inline constexpr int kVerdictHold = -2;
inline constexpr int kVerdictDeadReckon = -5;
inline constexpr int kVerdictNone = -100;

class MatchFixFilter final {
public:
    void Init(SegmentProjector* projector, MatchHistory* history, const MatchParams* params,
              RoadView* view);
    int Check(const MatchFix& fix, MatchQuery* query);
    const MatchRecord& GetResult() const { return record_; }
    // 1 and the reckoned position, or 0 (the reckoner is stopped).
    int DeadReckonPosition(MatchResult* out);

    uint16_t holdCount() const { return holdCount_; }
    bool reckoning() const { return deadReckoning_ != 0; }
    const MatchQuery& lastQuery() const { return last_; }
    DeadReckoner& reckoner() { return reckoner_; }

private:
    int MovementTest(const MatchFix& fix, MatchQuery* query);
    int InvalidFix();
    double Distance(MapPoint a, MapPoint b) const;

    SegmentProjector* projector_ = nullptr;
    MatchHistory* history_ = nullptr;
    const MatchParams* params_ = nullptr;
    uint8_t started_ = 0;
    MatchQuery last_;
    MatchQuery accepted_;
    MatchRecord record_;
    uint16_t holdCount_ = 0;
    DeadReckoner reckoner_;
    uint8_t deadReckoning_ = 0;
    int32_t doubtful_ = 0;
    uint8_t givenUp_ = 0;
};

}  // namespace nav
