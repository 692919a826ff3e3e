#include "match_fix_filter.h"

#include "nav/mapdb/geodesy.h"
#include "match_history.h"
#include "match_selector.h"
#include "segment_projector.h"

namespace nav {

namespace {

// Fixes closer together than this give no bearing worth the name: a
// receiver's error of a few metres turns it by tens of degrees.
constexpr double kBearingLengthM = 30;
// The receiver's speed stands for the distance driven over at most this
// many seconds since the last accepted fix.
constexpr int64_t kSpeedSeconds = 10;

MapPoint FixPoint(const MatchFix& fix) {
    MapPoint p;
    DegreesToMap(static_cast<double>(fix.lonDeg), static_cast<double>(fix.latDeg), &p);
    return p;
}

}  // namespace

void MatchFixFilter::Init(SegmentProjector* projector, MatchHistory* history, const MatchParams* params,
                          RoadView* view) {
    projector_ = projector;
    history_ = history;
    params_ = params;
    started_ = 0;
    holdCount_ = 0;
    last_ = MatchQuery{};
    accepted_ = MatchQuery{};
    reckoner_.Init(projector, history, view);
}

double MatchFixFilter::Distance(MapPoint a, MapPoint b) const {
    return FrameDistance(projector_->Project(a), projector_->Project(b));
}

int MatchFixFilter::Check(const MatchFix& fix, MatchQuery* query) {
    if (fix.valid != 1) return InvalidFix();
    givenUp_ = 0;
    if (deadReckoning_) {
        const MapPoint p = FixPoint(fix);
        const double d1 = Distance(last_.point, p);
        const double d2 = Distance(accepted_.point, p);
        if (d1 > 10.0 && d2 > 60.0) {
            deadReckoning_ = 0;
        } else {
            ++doubtful_;
            if (doubtful_ < 3) return kVerdictDeadReckon;
            deadReckoning_ = 0;
        }
    }
    if (reckoner_.active()) reckoner_.Stop();
    return MovementTest(fix, query);
}

int MatchFixFilter::MovementTest(const MatchFix& fix, MatchQuery* query) {
    MatchQuery q;
    q.valid = static_cast<int8_t>(fix.valid);
    q.point = FixPoint(fix);
    const int32_t tileSize = projector_->grid().tileSize;
    q.column = static_cast<int16_t>(q.point.x / tileSize);
    q.row = static_cast<int16_t>(q.point.y / tileSize);
    q.heading = fix.course;
    q.speedMph = fix.speedMph;
    q.time = fix.time;
    // The frame is also set up on the very first fix: a first fix in tile
    // 0/0 would otherwise measure every distance in an unset (zero) frame.
    if (!started_ || q.column != last_.column || q.row != last_.row) projector_->CentreAt(q.point);

    if (!started_) {
        history_->Invalidate();
        record_ = MatchRecord{};
        record_.result.type = kMatchNoRoad;
        record_.result.point = q.point;
        record_.result.heading = q.heading;
        record_.result.time = q.time;
        history_->SetLast(record_);
        last_ = q;
        started_ = 1;
        return kVerdictFirst;
    }

    const double d = Distance(last_.point, q.point);
    enum { kHold, kStandStill, kRestart, kAccept } action;
    if (q.speedMph > params_->holdSpeed) {
        action = d < params_->stopLength ? kHold : kAccept;
    } else if (d <= params_->passLength) {
        action = kHold;
    } else if (holdCount_ >= params_->stopJudge && d <= params_->stopRadius) {
        action = q.speedMph > params_->stopSpeed ? kAccept : kStandStill;
    } else {
        action = d > params_->maxLength ? kRestart : kAccept;
    }

    if (action == kHold || action == kStandStill) {
        record_ = history_->GetLast();
        record_.result.time = q.time;
        record_.travelledM = 0;
        if (action == kHold) {
            ++holdCount_;
        } else if (holdCount_ > 65530) {
            holdCount_ = 0;
        }
        return kVerdictHold;
    }
    if (action == kRestart) {
        record_ = MatchRecord{};
        record_.result.type = kMatchNoRoad;
        record_.result.point = q.point;
        record_.result.heading = q.heading;
        record_.result.time = q.time;
        record_.travelledM = d;
        history_->SetLast(record_);
    } else {
        holdCount_ = 0;
        q.heading = FrameHeading(projector_->Project(last_.point), projector_->Project(q.point));
        q.travelledM = d;
        // While the receiver reports movement, its course and speed (from
        // the Doppler shift) are far better than what two noisy positions
        // a second apart say: their bearing swings with every error and
        // their distance is always too long, so that the matcher would
        // expect the vehicle ahead of where it is. Fixes far enough apart
        // keep their own bearing.
        if (q.speedMph > params_->stopSpeed) {
            if (d < kBearingLengthM) q.heading = NormalizeAngle(fix.course);
            const int64_t seconds = SecondsBetween(last_.time, q.time);
            if (seconds > 0 && seconds <= kSpeedSeconds) q.travelledM = q.speedMph / 3600.0 * static_cast<double>(seconds);
        }
    }
    q.previous = last_.point;
    *query = q;
    last_ = q;
    accepted_ = q;
    return kVerdictMatch;
}

int MatchFixFilter::InvalidFix() {
    if (!started_) {
        record_ = history_->GetLast();
        return kVerdictFirst;
    }
    if (reckoner_.active() || deadReckoning_) return kVerdictDeadReckon;
    if (givenUp_) return kVerdictNone;
    if (reckoner_.Plan()) {
        reckoner_.Begin(last_.speedMph);
        deadReckoning_ = 1;
        doubtful_ = 0;
        return kVerdictDeadReckon;
    }
    givenUp_ = 1;
    return kVerdictNone;
}

int MatchFixFilter::DeadReckonPosition(MatchResult* out) {
    if (!reckoner_.NextPosition(out)) {
        reckoner_.Stop();
        return 0;
    }
    last_.point = out->point;
    last_.column = out->link.column;
    last_.row = out->link.row;
    return 1;
}

}  // namespace nav
