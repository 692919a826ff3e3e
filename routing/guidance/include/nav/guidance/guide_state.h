// Guidance for the installed route: once per fix the vehicle is located on
// the route, the remaining distance and time are kept, the next two
// manoeuvres are found with their junction data, the start prompt, the
// announcements and the arrival prompt are spoken, and the route phase
// moves to near the destination and then to arrived. Across stretches of
// links marked for dead reckoning (tunnels) simulated positions along the
// route stand in for missing fixes.
//
// RouteEstimate only measures a second route: its length and travel time.
//
// Thread: one GuideState belongs to one thread (the engine's tracking
// thread); it takes no lock. Its readers belong to that thread too.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "nav/guidance/guide_types.h"
#include "nav/guidance/instruction_text.h"
#include "nav/guidance/route_tracker.h"
#include "nav/mapdb/map_point.h"

namespace nav {

class GuidanceInfoLayer;
class LinkNameLayer;
class LinkPlaceLayer;
class LinkRefLayer;
class NaviAuxTable;
class PlaceTable;
class RoadNameLayer;
class RoadView;
struct Route;
struct RouteCostTables;

// Route phases.
inline constexpr int32_t kPhaseEnRoute = 0;
inline constexpr int32_t kPhaseNear = 1;
inline constexpr int32_t kPhaseArrived = 2;
inline constexpr int32_t kNearDestinationM = 1000;
inline constexpr int32_t kArrivedM = 20;

// Destination sides.
inline constexpr uint8_t kSideRight = 1;
inline constexpr uint8_t kSideLeft = 2;
inline constexpr uint8_t kSideUnknown = 3;

// Where spoken prompts go: the voice player, or a test's recorder. 0 when
// the list was accepted.
class PromptSink {
public:
    virtual ~PromptSink() = default;
    virtual int PlayPrompts(int type, int count, const char* const* keys) = 0;
};

// The map readers guidance reads through (the engine's own instances):
// those of the texts, and the places that give a link's country.
struct GuideReaders {
    GuidanceReaders text;
    LinkPlaceLayer* places = nullptr;
    PlaceTable* placeTable = nullptr;
    NaviAuxTable* aux = nullptr;
    RoadView* roads() const { return text.roads; }
};

// Travel time of len metres of a link with the given instruction, in
// 1/1024 s: ((len + 1) x f >> 7) x m + 1 with f the time factor of the
// cost-table selector's time table.
uint32_t LinkTime(const RouteCostTables* tables, int selector, uint32_t multiplier, const RouteInstruction& in,
                  uint32_t len);

// The route phase after a fix with this remaining distance.
int32_t NextPhase(int32_t phase, int32_t remaining);
// Whether the second manoeuvre is announced together with the first: it
// follows within 500 m, the first is no ferry or run, and they are not
// two roundabouts.
bool AnnounceTogether(const ManoeuvreRecord& first, const ManoeuvreRecord& second);

// The text side of guidance (instruction lines, junction view, lanes and
// the road number of join prompts). Without one, manoeuvres carry no lines
// and there is no junction view, lane advice or road number.
class GuideTexts {
public:
    virtual ~GuideTexts() = default;
    virtual int BuildInstructionText(const GuidanceReaders& readers, const Route& route,
                                     const GuidanceTextOptions& options, ManoeuvreRecord* record) = 0;
    virtual void UpdateJunctionView(const GuidanceReaders& readers, const Route& route, int32_t linkIndex,
                                    SignpostInfo* info) = 0;
    virtual void UpdateLanes(const GuidanceReaders& readers, const Route& route, int32_t currentLink,
                             const ManoeuvreRecord* first, LaneRecord* lanes) = 0;
    virtual void ReadRoadNumber(const GuidanceReaders& readers, const LinkRef& manoeuvreLink,
                                const LinkRef& joinedLink, RoadNumberRecord* number) = 0;
};

// The texts from the map's signposts, names and lanes.
GuideTexts& MapGuideTexts();

class GuideState final {
public:
    static constexpr int32_t kMarkedLookaheadM = 2000;
    static constexpr int32_t kStretchLookaheadM = 100;
    static constexpr int32_t kCloseFollowM = 500;
    static constexpr int kClassifyBack = 16;
    static constexpr int kMaxPromptKeys = 16;

    explicit GuideState(bool simpleMode);
    ~GuideState();
    GuideState(const GuideState&) = delete;
    GuideState& operator=(const GuideState&) = delete;

    void SetPromptSink(PromptSink* sink) { sink_ = sink; }
    void SetTextOptions(const GuidanceTextOptions& options) { textOptions_ = options; }
    void SetTexts(GuideTexts* texts) { texts_ = texts; }
    void SetCostTables(int selector, const RouteCostTables* tables, uint32_t multiplier);
    // Also forgets the current announcement.
    void SetLanguageAndUnits(int32_t language, int32_t units, bool roadNumbers);
    void SetStartPromptSwitch(bool on) { startPromptSwitch_ = on; }
    void SetPrefixSwitch(bool on) { prefixSwitch_ = on; }
    void SetArrivalPromptSwitch(bool on) { arrivalPromptSwitch_ = on; }
    void SetArrivalMode(bool on) { arrivalMode_ = on; }

    // Per route. further 255 keeps the byte given before. 0 or the first
    // tile error.
    int Init(const GuideReaders& readers, int selector, uint8_t destinationSide, uint8_t further, Route* route,
             bool arrivalPrompt, bool startPrompt);
    // Per fix. 0 or the tracker's error.
    int OnFix(MapPoint point, int32_t heading, int32_t speedMh);

    int32_t GetRemainingDistance();
    int32_t GetRemainingTime();
    void ResetProgress();
    void ClearManoeuvres();

    // Dead reckoning across marked stretches.
    bool FindMarkedStretch();
    void StartDeadReckoning();
    bool StepDeadReckoning();
    void StopDeadReckoning();
    bool deadReckoning() const { return dr_.active; }
    MapPoint deadReckoningPoint() const { return dr_.point; }

    int BuildInstructionText(int index, ManoeuvreRecord* record);

    // Announcement (once per fix, after the manoeuvres are current).
    void Announce();
    bool PlayAnnouncement(int32_t phrase);
    bool PlayArrival();
    // Rebuilds the manoeuvre list from the current link.
    void UpdateManoeuvres();
    bool NeedsUpdate();
    // Country number of a route link (0 when unknown).
    uint16_t CountryOfLink(const LinkRef& link);

    RouteTracker& tracker() { return tracker_; }
    const RouteTracker& tracker() const { return tracker_; }
    Route* route() const { return route_; }
    const GuideReaders& readers() const { return readers_; }
    int32_t phase() const { return phase_; }
    int32_t manoeuvreCount() const { return count_; }
    const ManoeuvreRecord& manoeuvre(int i) const { return man_[static_cast<size_t>(i)]; }
    ManoeuvreRecord& manoeuvre(int i) { return man_[static_cast<size_t>(i)]; }
    int32_t lastPhrase() const { return lastPhrase_; }
    int32_t lowestPhrase() const { return lowestPhrase_; }
    void SetPhrases(int32_t last, int32_t lowest) {
        lastPhrase_ = last;
        lowestPhrase_ = lowest;
    }
    int32_t language() const { return language_; }
    int32_t units() const { return units_; }
    bool simpleMode() const { return simple_; }
    uint8_t destinationSide() const { return destSide_; }
    uint8_t further() const { return further_; }
    uint16_t destinationSegments() const { return destSegments_; }
    MapPoint destinationPoint() const { return destPoint_; }
    uint16_t originSegments() const { return originSegments_; }
    MapPoint originPoint() const { return originPoint_; }
    int32_t markedDistance() const { return markedDist_; }
    int32_t markedFound() const { return markedFound_; }
    const LaneRecord& lanes() const { return lanes_; }
    uint8_t junctionView() const { return signpost_.valid; }
    const SignpostInfo& signpostInfo() const { return signpost_; }
    const RoadNumberRecord& roadNumber() const { return roadNumber_; }
    bool startDone() const { return startDone_; }
    bool arrivalDone() const { return arrivalDone_; }
    bool arrivalMode() const { return arrivalMode_; }
    int32_t advancePerStep() const { return dr_.advance; }

    // Tests and the snapshot: the hold of a stand-still fix.
    void SetStandStillTest(bool on) { tracker_.SetStandStillTest(on); }

private:
    uint32_t Time(int32_t i, uint32_t len) const;
    void RecomputeTotals();
    int32_t LengthsBetween(int32_t from, int32_t to) const;  // instruction lengths from..to inclusive
    void UpdateLanes();
    bool JunctionData(int32_t i, ManoeuvreRecord* m);
    bool IsMarked(int32_t i);
    bool BuildStretchLink(int32_t i);
    void ClearAnnouncement() { lastPhrase_ = lowestPhrase_ = -1; }

    RouteTracker tracker_;
    PromptSink* sink_ = nullptr;
    GuidanceTextOptions textOptions_;
    GuideTexts* texts_ = nullptr;
    GuideReaders readers_;
    Route* route_ = nullptr;
    bool simple_ = false;
    int selector_ = 0;
    const RouteCostTables* tables_ = nullptr;
    uint32_t multiplier_ = 26;
    int32_t language_ = 0;
    int32_t units_ = 0;
    bool roadNumberSwitch_ = false;
    bool startPromptSwitch_ = true;
    bool prefixSwitch_ = true;
    bool arrivalPromptSwitch_ = true;
    bool routeStartFlag_ = true;
    uint16_t destSegments_ = 0;
    MapPoint destPoint_;
    uint16_t originSegments_ = 0;
    MapPoint originPoint_;
    uint8_t destSide_ = kSideUnknown;
    uint8_t further_ = 0;
    int32_t phase_ = kPhaseEnRoute;
    int32_t remainingDist_ = 0;
    int32_t remainingTime_ = 0;
    bool startDone_ = false;
    bool arrivalDone_ = false;
    bool arrivalMode_ = false;
    int32_t count_ = 0;
    std::array<ManoeuvreRecord, 2> man_{};
    int32_t markedDist_ = 0;
    int32_t markedFound_ = 0;
    LaneRecord lanes_;
    RoadNumberRecord roadNumber_;
    int32_t lastPhrase_ = -1;
    int32_t lowestPhrase_ = -1;
    SignpostInfo signpost_;

    struct DeadReckoning {
        bool active = false;
        int32_t first = -1;
        int32_t last = -1;
        int32_t advance = 20;
        int32_t link = -1;
        std::vector<MapPoint> shape;
        int32_t segment = 0;
        double lon0 = 0, lat0 = 0, lon1 = 0, lat1 = 0;
        double length = 0;
        double left = 0;  // metres to the segment's end
        int32_t heading = 0;
        int32_t speed = 0;
        MapPoint point;
    } dr_;
};

class RouteEstimate final {
public:
    RouteEstimate() = default;
    void SetCostTables(int selector, const RouteCostTables* tables, uint32_t multiplier);
    // 0.
    int Init(RoadView* view, int selector, const Route* route);
    int32_t GetDistance() const { return static_cast<int32_t>(totalLength_); }
    int32_t GetTime() const { return static_cast<int32_t>(totalTime_); }
    void Release() { tracker_.Release(); }

private:
    RouteTracker tracker_;
    int selector_ = 0;
    const RouteCostTables* tables_ = nullptr;
    uint32_t multiplier_ = 26;
    uint32_t totalLength_ = 0;
    uint32_t totalTime_ = 0;
};

}  // namespace nav
