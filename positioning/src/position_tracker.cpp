/*
 * Runs the thread that takes fixes from a source, has them matched to the road and publishes the
 * result to listeners, an event sink and polling callers. Run waits for a fix in short slices,
 * HandleFix feeds it to the matcher, and TakeResult turns the match into the published position.
 * The loop's lock guards that position, the day/night counter, the listeners and the event. The
 * source must be set before Start, and the configuration path before the matcher is built, since
 * it is read once.
 */
#include "nav/positioning/position_tracker.h"

#include <cstdlib>

#include "nav/mapdb/road_view.h"
#include "nav/positioning/gps_receiver.h"
#include "map_matcher.h"

namespace nav {

namespace {

// How long the thread waits for a fix before it looks at its stop flag.
constexpr uint32_t kFixPollMs = 200;

// Adapts the receiver to the FixSource interface. NextFix gives 1 for a new fix, 0 for a timeout
// while the reader still runs, and -1 when the reader has ended or the read failed.
class ReceiverSource final : public FixSource {
public:
    explicit ReceiverSource(GpsReceiver* rx) : rx_(rx) {}
    int NextFix(GpsFix* fix, int* sunChanged, uint32_t timeoutMs) override {
        // The wait works on a copy, so sequence_ does not move and ReadFix still sees the fix as
        // new.
        uint32_t probe = sequence_;
        GpsFix scratch;
        if (rx_->WaitFix(0, &scratch, &probe, timeoutMs) == 1) {
            // A newer fix is stored: this returns at once, with the
            // day/night flag that only ReadFix reports.
            return rx_->ReadFix(0, fix, &sequence_, sunChanged) == 1 ? 1 : -1;
        }
        return rx_->IsReaderRunning() ? 0 : -1;
    }

private:
    GpsReceiver* rx_;
    uint32_t sequence_ = 0;
};

// Narrows the fix to the matcher's types. Degrees become float, which near 100 degrees has steps
// of about 0.0000076 degree, under a metre on the ground.
MatchFix ToMatchFix(const GpsFix& f) {
    MatchFix m;
    m.lonDeg = static_cast<float>(f.longitude);
    m.latDeg = static_cast<float>(f.latitude);
    m.course = f.course;
    m.speedMph = f.speedMph;
    // Only 1 means valid; a wider flag must not pass by truncation.
    m.valid = f.valid == 1 ? 1 : 0;
    m.time = MatchDateTime{static_cast<uint16_t>(f.year), static_cast<uint8_t>(f.month), static_cast<uint8_t>(f.day),
                           static_cast<uint8_t>(f.hour), static_cast<uint8_t>(f.minute), static_cast<uint8_t>(f.second)};
    return m;
}

}  // namespace

PositionTracker::PositionTracker() = default;

PositionTracker::~PositionTracker() {
    // The thread waits for fixes in short slices, so it sees the stop and
    // ends; only then may the matcher and the view it uses go.
    loop_.Stop();
    matcher_.reset();
    if (view_) view_->Close();
    view_.reset();
}

// Builds the matcher once; a later call returns 0 and changes nothing. Without a session, or when
// the view does not open, the matcher gets a null view.
int PositionTracker::Setup(MapDb* session, MapPoint start) {
    if (matcher_) return 0;
    params_ = LoadMatchParams(configPath_, MatchParams{});
    session_ = session;
    RoadView* view = nullptr;
    if (session) {
        view_ = std::make_unique<RoadView>();
        if (view_->Open(session) == 0) view = view_.get();
    }
    matcher_ = std::make_unique<MapMatcher>(params_, StartMatchResult(start), view);
    return 1;
}

// Refuses when already running or without a source. If Setup has run before, session and start are
// ignored here.
int PositionTracker::Start(MapDb* session, MapPoint start) {
    if (loop_.running() || !source_) return 0;
    if (!matcher_) Setup(session, start);
    return loop_.Start([this] { Run(); }) ? 1 : 0;
}

void PositionTracker::SetPositionEvent(const PositionEvent& event) {
    platform::CsLock hold(loop_.lock());
    event_ = event;
}

// HandleFix copies the sink under the lock and posts after releasing it, so the old sink may still
// get one event after this returns and must live that long.
void PositionTracker::SetEventSink(PositionEventSink* sink) {
    platform::CsLock hold(loop_.lock());
    sink_ = sink;
}

// Listeners are called with the lock held, so once this returns the previous listener gets no
// further calls from the thread. The same holds for the two setters below.
void PositionTracker::SetCameraListener(PositionListener* listener) {
    platform::CsLock hold(loop_.lock());
    camera_ = listener;
}

void PositionTracker::SetExtraListener(PositionListener* listener) {
    platform::CsLock hold(loop_.lock());
    extra_ = listener;
}

void PositionTracker::SetRestrictionListener(PositionListener* listener) {
    platform::CsLock hold(loop_.lock());
    restriction_ = listener;
}

// Run reads source_ without the lock, so change the source only while the loop is stopped. The
// adapter is owned here; source_ merely points at it.
void PositionTracker::SetGpsSource(GpsReceiver* receiver) {
    receiverSource_ = receiver ? std::make_unique<ReceiverSource>(receiver) : nullptr;
    source_ = receiverSource_.get();
}

void PositionTracker::SetFixSource(FixSource* source) {
    receiverSource_.reset();
    source_ = source;
}

void PositionTracker::SetMatchConfigPath(const std::string& path) { configPath_ = path; }

// Reading consumes the day/night changes: several since the last call are reported as a single 1,
// and a null dayNightChanged discards them.
int PositionTracker::GetMatchedPosition(MatchedPosition* out, int* dayNightChanged) {
    platform::CsLock hold(loop_.lock());
    *out = current_;
    if (dayNightChanged) {
        *dayNightChanged = sunEvents_ >= 1 ? 1 : 0;
        if (sunEvents_ >= 1) sunEvents_ = 0;
    } else {
        sunEvents_ = 0;
    }
    return 1;
}

// Leaves the day/night counter alone, so a peek does not take the change away from
// GetMatchedPosition.
int PositionTracker::PeekMatchedPosition(MatchedPosition* out) {
    platform::CsLock hold(loop_.lock());
    *out = current_;
    return 1;
}

void PositionTracker::Run() {
    while (!loop_.StopRequested()) {
        GpsFix fix;
        int changed = 0;
        const int r = source_->NextFix(&fix, &changed, kFixPollMs);
        // A negative answer ends the thread for good, until Start is called again; 0 just leads
        // back to the stop test.
        if (r < 0) return;
        if (r == 0) continue;
        HandleFix(fix, changed);
    }
}

void PositionTracker::HandleFix(const GpsFix& fix, int sunChanged) {
    if (!matcher_) return;
    // Matching runs outside the lock, so callers polling the position do not wait for it.
    matcher_->ProcessFix(ToMatchFix(fix));
    MatchResult result;
    PositionEvent event;
    PositionEventSink* sink = nullptr;
    {
        platform::CsLock hold(loop_.lock());
        // Stored before TakeResult, which may alter the valid flag of this fix or carry the fix
        // over into a held position.
        current_.fix = fix;
        if (sunChanged) ++sunEvents_;
        matcher_->GetResult(&result);
        TakeResult(result);
        lastResult_ = result;
        event = event_;
        sink = sink_;
    }
    if (sink && event.type != 0) sink->PostPositionEvent(event);
}

// Returns 2 when four headings in a row, each less than 20 degrees from the one before, have been
// counted, otherwise 1. The count then restarts at 1, so the next 2 needs three more. From 350 to
// 5 the difference is 345, above 340, which also counts as steady across north.
uint8_t PositionTracker::CheckSteadyHeading(int32_t heading) {
    const int32_t d = std::abs(heading - previousHeading_);
    const bool steady = d < 20 || d > 340;
    if (steadyCount_ != 0 && steady) {
        ++steadyCount_;
    } else {
        steadyCount_ = 1;
    }
    previousHeading_ = heading;
    if (steadyCount_ == 4) {
        steadyCount_ = 1;
        return 2;
    }
    return 1;
}

// HandleFix already holds this lock on the same thread, so the lock has to allow re-entry.
void PositionTracker::TakeResult(const MatchResult& r) {
    platform::CsLock hold(loop_.lock());
    MatchedPosition& m = current_;
    auto fromList = [&]() {
        const size_t n = std::min<size_t>(r.candidates.size(), kMaxMatchedCandidates);
        m.candidateCount = static_cast<uint8_t>(n);
        for (size_t i = 0; i < kMaxMatchedCandidates; ++i) {
            // Slots beyond the list are zeroed, so no candidates of an earlier result remain in
            // them.
            const ResultCandidate c = i < n ? r.candidates[i] : ResultCandidate{0, 0, 0, 0, 0, 0};
            m.candidateColumns[i] = c.column;
            m.candidateRows[i] = c.row;
            m.candidateWords[i] = c.word;
            m.candidateRemaining[i] = c.remainingM;
            m.candidateDistances[i] = c.distanceM;
        }
    };
    auto place = [&]() {
        m.x = r.point.x;
        m.y = r.point.y;
        m.heading = r.heading;
    };
    bool notify = true;
    switch (r.type) {
        case kMatchFirm:
        case kMatchDeadReckon:
            // A dead-reckoned point is published as a valid position, whatever the receiver said
            // about the fix.
            if (r.type == kMatchDeadReckon) m.fix.valid = 1;
            m.matchType = 1;
            place();
            m.headingState = 2;
            fromList();
            // A firm match publishes just the chosen link, in slot 0, and clears the others.
            m.candidateCount = 1;
            m.candidateColumns[0] = r.link.column;
            m.candidateRows[0] = r.link.row;
            m.candidateWords[0] = r.link.word;
            m.candidateRemaining[0] = r.remainingM;
            m.candidateDistances[0] = r.distanceM;
            for (size_t i = 1; i < kMaxMatchedCandidates; ++i) {
                m.candidateColumns[i] = m.candidateRows[i] = 0;
                m.candidateWords[i] = 0;
                m.candidateRemaining[i] = m.candidateDistances[i] = 0;
            }
            // A match breaks the run of unmatched headings, so the next run counts from 1.
            steadyCount_ = 0;
            break;
        case kMatchCompeting:
        case kMatchNearEnd:
            m.matchType = r.type;
            place();
            m.headingState = 2;
            fromList();
            steadyCount_ = 0;
            break;
        case kMatchUnmatched:
            m.matchType = -1;
            place();
            m.headingState = CheckSteadyHeading(r.heading);
            fromList();
            break;
        case kMatchNoRoad:
            m.matchType = -1;
            place();
            m.headingState = CheckSteadyHeading(r.heading);
            // The candidate arrays keep their old contents here; readers must go by the count.
            m.candidateCount = 0;
            break;
        // Brings back the previous published position but keeps the new fix, and does not notify
        // the listeners.
        case kMatchHold: {
            const GpsFix fix = m.fix;
            m = previous_;
            m.fix = fix;
            notify = false;
            break;
        }
        default:
            break;
    }
    previous_ = m;
    if (notify) Notify();
}

// Runs on the positioning thread with the lock held, so a listener must not wait for another
// thread that needs this lock.
void PositionTracker::Notify() {
    if (camera_) camera_->SetPosition(current_, 1);
    if (extra_) extra_->SetPosition(current_, 1);
    if (restriction_) restriction_->SetPosition(current_, 1);
}

}  // namespace nav
