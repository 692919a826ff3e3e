// The positioning thread: hands every stored fix to the map matcher,
// publishes the matched position to its listeners and posts a position
// event to the screen that asked for one.
//
// Threads: Start, the setters and the destructor from the owner's thread;
// GetMatchedPosition from any thread; listeners are called on the
// positioning thread with the tracker's lock held.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "nav/core/app_messages.h"
#include "nav/core/service_loop.h"
#include "nav/mapdb/map_point.h"
#include "nav/platform/sync.h"
#include "nav/positioning/gps_fix.h"
#include "nav/positioning/match_params.h"
#include "nav/positioning/match_types.h"

namespace nav {

class GpsReceiver;
class MapDb;
class MapMatcher;
class RoadView;

inline constexpr int kMaxMatchedCandidates = 7;

struct MatchedPosition {
    GpsFix fix;
    int8_t matchType = 0;  // 1 on a road, 2/3 chosen among candidates, -1 not on a road
    int32_t x = 0;
    int32_t y = 0;
    uint8_t headingState = 0;  // 2 matched or steady, 1 not steady
    int32_t heading = 0;
    uint8_t candidateCount = 0;
    std::array<uint16_t, kMaxMatchedCandidates> candidateWords{};
    std::array<int16_t, kMaxMatchedCandidates> candidateColumns{};
    std::array<int16_t, kMaxMatchedCandidates> candidateRows{};
    std::array<int32_t, kMaxMatchedCandidates> candidateRemaining{};  // metres, -1 none
    std::array<int32_t, kMaxMatchedCandidates> candidateDistances{};  // metres
    int32_t extra = 0;

    void Assign(const MatchedPosition& other) { *this = other; }
    LinkRef candidate(int i) const {
        const size_t k = static_cast<size_t>(i);
        return LinkRef{candidateColumns[k], candidateRows[k], candidateWords[k]};
    }
    friend bool operator==(const MatchedPosition&, const MatchedPosition&) = default;
};

// Told of every matched position (camera and restriction warners).
class PositionListener {
public:
    virtual ~PositionListener() = default;
    // real: 1 for a position from a real fix.
    virtual void SetPosition(const MatchedPosition& position, int real) = 0;
};

// The message posted after every fix; the map screen sets the type and
// its window.
struct PositionEvent {
    uint32_t type = 0;
    uint32_t window = 0;
    uint32_t param = 0;
};

// Delivers position events; the application wires it to the window
// manager's message posting, which this layer cannot see.
class PositionEventSink {
public:
    virtual ~PositionEventSink() = default;
    virtual void PostPositionEvent(const PositionEvent& event) = 0;
};

// Where the positioning thread takes its fixes from.
class FixSource {
public:
    virtual ~FixSource() = default;
    // 1 a new fix (sunChanged set when day/night changed), 0 nothing within
    // timeoutMs, -1 the source has ended.
    virtual int NextFix(GpsFix* fix, int* sunChanged, uint32_t timeoutMs) = 0;
};

class PositionTracker final {
public:
    PositionTracker();
    ~PositionTracker();
    PositionTracker(const PositionTracker&) = delete;
    PositionTracker& operator=(const PositionTracker&) = delete;

    // Sets up the matcher on its own road view of the session (null: no
    // roads) and starts the thread. 1, or 0 when already started or
    // without a fix source.
    int Start(MapDb* session, MapPoint start);
    void SetPositionEvent(const PositionEvent& event);
    void SetEventSink(PositionEventSink* sink);
    void SetCameraListener(PositionListener* listener);
    void SetExtraListener(PositionListener* listener);
    void SetGpsSource(GpsReceiver* receiver);
    void SetFixSource(FixSource* source);
    void SetRestrictionListener(PositionListener* listener);
    // The parameter file; empty (the default) keeps the built-in values.
    void SetMatchConfigPath(const std::string& path);
    int GetMatchedPosition(MatchedPosition* out, int* dayNightChanged = nullptr);
    // The same copy for a reader that does not handle the day/night
    // switch: the pending sun event stays for the map screen.
    int PeekMatchedPosition(MatchedPosition* out);

    // Start without the thread, for replays that feed fixes themselves.
    int Setup(MapDb* session, MapPoint start);
    // One fix through matcher, result and listeners, as the thread does.
    void HandleFix(const GpsFix& fix, int sunChanged);
    // 2 when the heading has been steady, else 1.
    uint8_t CheckSteadyHeading(int32_t heading);
    // The matcher's own result types, as the thread took them.
    void TakeResult(const MatchResult& result);
    const MatchParams& params() const { return params_; }
    // The matcher's result of the last handled fix (positioning thread).
    const MatchResult& lastResult() const { return lastResult_; }

private:
    void Run();
    void Notify();

    std::unique_ptr<FixSource> receiverSource_;
    FixSource* source_ = nullptr;
    PositionListener* camera_ = nullptr;
    PositionListener* extra_ = nullptr;
    PositionListener* restriction_ = nullptr;
    PositionEventSink* sink_ = nullptr;
    MapDb* session_ = nullptr;
    std::unique_ptr<RoadView> view_;
    std::unique_ptr<MapMatcher> matcher_;
    MatchParams params_;
    std::string configPath_;
    MatchedPosition current_;
    MatchedPosition previous_;
    MatchResult lastResult_;
    uint32_t sunEvents_ = 0;
    uint8_t steadyCount_ = 0;
    int32_t previousHeading_ = 0;
    PositionEvent event_;
    // The thread, and the lock over the matched position, the event and
    // the listeners; run state 99 stops the thread.
    ServiceLoop loop_;
};

}  // namespace nav
