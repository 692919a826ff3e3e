/*
 * Follows a vehicle along a planned route and decides what to show and say about the next
 * manoeuvres. After Init, OnFix takes each position, lets the tracker place it on a route link,
 * refreshes the totals and the one or two manoeuvres ahead, plays a prompt when the distance falls
 * into an announcement window, and moves the trip phase on. The manoeuvre records, lane advice and
 * announcement progress are shared between these steps, so their order in OnFix matters. On a
 * marked stretch of road, dead reckoning makes up positions from the last speed and feeds them
 * into the same OnFix path.
 */
#include "nav/guidance/guide_state.h"

#include <algorithm>
#include <cmath>

#include "nav/guidance/announce_windows.h"
#include "nav/guidance/junction_data.h"
#include "nav/guidance/voice_keys.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/manoeuvre.h"
#include "nav/routing/route.h"
#include "nav/routing/route_cost_tables.h"

namespace nav {

namespace {

constexpr uint8_t kInstrJoinMotorway = 31;
// ISO 3166-1 numeric codes, compared with what CountryOfLink stores in a manoeuvre record.
constexpr uint16_t kCountryBelgium = 56;
constexpr uint16_t kCountryNetherlands = 528;
constexpr uint16_t kCountryUnitedStates = 840;
constexpr uint8_t kMarkedStretchBit = 0x20;

bool Motorway(const RouteInstruction& in) { return (in.classInfo & 1) != 0; }

// Compass heading of a segment in degrees as the simulated drives take it:
// (pi/2 - atan2(dy, dx)) in degrees, truncated.
int32_t SegmentHeading(double dx, double dy) {
    // The result can be negative or above 180: a segment to the north-west gives about -45, one to
    // the south-west about 225. StepDeadReckoning therefore passes it through NormalizeAngle
    // before using it as a fix heading.
    return static_cast<int32_t>((M_PI / 2 - std::atan2(dy, dx)) * 57.29577951308232);
}

}  // namespace

// Gives the driving time of len metres on a link in units of 1/1024, which callers add up and
// shift right by 10 at the end. With len 127, factor 256 and multiplier 4 the result is ((128 *
// 256) >> 7) * 4 + 1 = 1025, which becomes 1 after the shift.
uint32_t LinkTime(const RouteCostTables* tables, int selector, uint32_t multiplier, const RouteInstruction& in,
                  uint32_t len) {
    // The factor stays 0 without tables or when the index falls outside the 360 entries; the link
    // then costs just the final 1.
    uint64_t f = 0;
    if (tables) {
        const int b0 = in.classInfo & 1;
        const int b12 = (in.classInfo >> 1) & 3;
        const int cls = in.classInfo >> 4;
        const int lv = in.level & 7;
        const int index = FactorIndex(b0, lv, cls, b12);
        if (index >= 0 && index < 360) f = tables->Table(selector ? 5 : 4)[index];
    }
    // The length is widened to 64 bits before the addition, so neither the + 1 nor the product
    // with the factor can wrap at 32 bits. The shift comes before the multiplier, so the fraction
    // it drops is not scaled up.
    return static_cast<uint32_t>((((uint64_t{len} + 1) * f) >> 7) * multiplier + 1);
}

// The phase only moves forward. A vehicle that has come near the destination stays in that phase
// when the distance grows again, and the arrived phase is kept whatever the distance says.
int32_t NextPhase(int32_t phase, int32_t remaining) {
    if (remaining < kArrivedM) return kPhaseArrived;
    if (remaining < kNearDestinationM && phase != kPhaseArrived) return kPhaseNear;
    return phase;
}

// The distance of the second record counts from the first manoeuvre, not from the vehicle, as
// UpdateManoeuvres fills it. The test therefore asks how closely the two follow each other and
// does not change while the vehicle approaches.
bool AnnounceTogether(const ManoeuvreRecord& first, const ManoeuvreRecord& second) {
    if (second.distance > GuideState::kCloseFollowM) return false;
    const uint8_t c0 = first.instruction.code, c1 = second.instruction.code;
    if (c0 == kInstrBoatFerry || c0 == kInstrRailFerry || c0 == kInstrKind9Run || c0 == kInstrKind3Run ||
        c0 == kInstrNoWayOn)
        return false;
    return !(c0 == kInstrRoundaboutEnter && c1 == kInstrRoundaboutEnter);
}

GuideState::GuideState(bool simpleMode) : simple_(simpleMode) {
    tracker_.SetStandStill(simpleMode ? 14 : 3);
    dr_.advance = 20;
    destSide_ = kSideUnknown;
    // The prompt switches start on; Init later overwrites arrivalPromptSwitch_ and routeStartFlag_
    // with its own arguments.
    startPromptSwitch_ = prefixSwitch_ = arrivalPromptSwitch_ = routeStartFlag_ = true;
    ResetProgress();
}

GuideState::~GuideState() = default;

// Keeps the pointer, so the tables must outlive their use here. Totals already computed are not
// touched: they follow the new tables only at the next ResetProgress or RecomputeTotals.
void GuideState::SetCostTables(int selector, const RouteCostTables* tables, uint32_t multiplier) {
    selector_ = selector;
    tables_ = tables;
    multiplier_ = multiplier;
}

void GuideState::SetLanguageAndUnits(int32_t language, int32_t units, bool roadNumbers) {
    language_ = language;
    units_ = units;
    roadNumberSwitch_ = roadNumbers;
    // The units choose the announcement windows and the language chooses the prompt keys, so
    // progress made under the old settings no longer applies.
    ClearAnnouncement();
}

// len may be just a part of the link, which is how GetRemainingTime prices the rest of the current
// one. The route must be set and i must be a valid link number.
uint32_t GuideState::Time(int32_t i, uint32_t len) const {
    return LinkTime(tables_, selector_, multiplier_, route_->instructions[static_cast<size_t>(i)], len);
}

// Both ends are included: from 3 to 5 adds links 3, 4 and 5. The range is clamped to the route,
// and an empty range such as from 6 to 5 gives 0, which callers use when nothing lies beyond the
// current link.
int32_t GuideState::LengthsBetween(int32_t from, int32_t to) const {
    int32_t sum = 0;
    if (!route_) return 0;
    from = std::max(from, 0);
    to = std::min(to, route_->linkCount() - 1);
    for (int32_t i = from; i <= to; ++i) sum += route_->instructions[static_cast<size_t>(i)].length;
    return sum;
}

// Returns -1 when the start or destination point cannot be measured on its link, but the progress
// is reset in that case too. A further value of 255 leaves the stored one as it was.
int GuideState::Init(const GuideReaders& readers, int selector, uint8_t destinationSide, uint8_t further,
                     Route* route, bool arrivalPrompt, bool startPrompt) {
    readers_ = readers;
    route_ = route;
    tracker_.Init(readers.roads(), route);
    selector_ = selector;
    destSide_ = destinationSide;
    if (further != 255) further_ = further;
    arrivalPromptSwitch_ = arrivalPrompt;
    routeStartFlag_ = startPrompt;
    destSegments_ = originSegments_ = 0;
    destPoint_ = originPoint_ = {};
    int rc = 0;
    if (route && route->linkCount() > 0 && readers.roads()) {
        RoadView& view = *readers.roads();
        const LinkRef last = route->links.back();
        // This value stands when the request has no waypoints or when none of the last waypoint's
        // candidates is the link the route ends on.
        int p = 100;
        if (route->request && !route->request->waypoints.empty()) {
            const Waypoint& w = route->request->waypoints.back();
            // values runs parallel to candidates, so the position k of the matching candidate also
            // picks its value. The match ignores the driving direction, as it compares tile and
            // index but not the whole link word.
            for (size_t k = 0; k < w.candidates.size(); ++k)
                if (w.candidates[k].column == last.column && w.candidates[k].row == last.row &&
                    w.candidates[k].index() == last.index() && k < w.values.size()) {
                    p = w.values[k] & 0xFF;
                    break;
                }
            const Waypoint& o = route->request->waypoints.front();
            const int q = o.values.empty() ? 0 : (o.values[0] & 0xFF);
            if (!MeasureAlongLink(view, route->links.front(), q, &originSegments_, &originPoint_)) rc = -1;
        }
        if (!MeasureAlongLink(view, last, p, &destSegments_, &destPoint_)) rc = -1;
        // The search leaves the last instruction cut to the destination
        // already; the side is given against the link's digitising
        // direction and swaps when the route drives it backwards.
        if (last.direction() == kDirEndToStart && (destSide_ == kSideRight || destSide_ == kSideLeft))
            destSide_ = destSide_ == kSideRight ? kSideLeft : kSideRight;
    }
    // Has to come after the route and selector are stored, because it adds up lengths and times
    // with them.
    ResetProgress();
    return rc;
}

// Starts the trip over with totals for the whole route, first link included. RecomputeTotals later
// replaces them with totals that begin after the current link.
void GuideState::ResetProgress() {
    phase_ = kPhaseEnRoute;
    startDone_ = arrivalDone_ = false;
    remainingDist_ = 0;
    uint64_t time = 0;
    if (route_) {
        for (int32_t i = 0; i < route_->linkCount(); ++i) {
            remainingDist_ += route_->instructions[static_cast<size_t>(i)].length;
            time += Time(i, route_->instructions[static_cast<size_t>(i)].length);
        }
    }
    // The shift is applied to the sum, not to each link, so that fractions are not lost: three
    // links of 700 make 2100 >> 10 = 2, while shifting each one first would give 0.
    remainingTime_ = static_cast<int32_t>(time >> 10);
    count_ = 0;
    ClearAnnouncement();
    lanes_.Clear();
    signpost_.Clear();
}

void GuideState::ClearManoeuvres() {
    count_ = 0;
    ClearAnnouncement();
    lanes_.Clear();
    signpost_.Clear();
    // With the current link at -1, the remaining distance and time fall back to the stored totals,
    // and the next manoeuvre search begins at link 0.
    tracker_.SetCurrentLink(-1);
}

// Leaves the current link out, since the getters add what the tracker says is left of it. On the
// last link both totals are therefore 0. The route must be set; OnFix checks that before it calls.
void GuideState::RecomputeTotals() {
    const int32_t cur = tracker_.currentLink();
    remainingDist_ = LengthsBetween(cur + 1, route_->linkCount() - 1);
    uint64_t time = 0;
    for (int32_t i = cur + 1; i < route_->linkCount(); ++i)
        time += Time(i, route_->instructions[static_cast<size_t>(i)].length);
    remainingTime_ = static_cast<int32_t>(time >> 10);
}

// Before the vehicle has been placed, or while it is off the route, the last stored total is
// returned unchanged. On any link but the last, the rest of the current link is added to the total
// of the links after it.
int32_t GuideState::GetRemainingDistance() {
    if (phase_ == kPhaseArrived) return 0;
    const int32_t cur = tracker_.currentLink();
    if (!route_ || cur < 0 || tracker_.state() == kLocateOff) return remainingDist_;
    if (cur + 1 < route_->linkCount()) return remainingDist_ + tracker_.remaining();
    const LinkRef& last = route_->links.back();
    // If the tile cannot be read, full equals the instruction length and the formula below reduces
    // to the tracker's own remaining length.
    int32_t full = route_->instructions.back().length;
    RoadView* view = readers_.roads();
    if (view && view->LoadTileForLink(last) == 0) full = view->GetLinkLength(last.index());
    // The tracker measures to the end of the whole link, while the last instruction is cut at the
    // destination, so the part beyond the destination is taken off. With a link of 200 m cut to
    // 150 m and 120 m left to its end, 120 + 150 - 200 = 70 m remain. Past the destination the
    // result is held at 0, which lets NextPhase report arrival.
    return std::max(0, tracker_.remaining() + route_->instructions.back().length - full);
}

int32_t GuideState::GetRemainingTime() {
    if (phase_ == kPhaseArrived) return 0;
    const int32_t cur = tracker_.currentLink();
    if (!route_ || cur < 0 || tracker_.state() == kLocateOff) return remainingTime_;
    if (cur + 1 < route_->linkCount())
        return remainingTime_ + static_cast<int32_t>(Time(cur, static_cast<uint32_t>(tracker_.remaining())) >> 10);
    const int32_t d = GetRemainingDistance();
    // LinkTime never returns 0, and even a zero length is charged as one metre, so a finished
    // route is answered before it is asked.
    if (d <= 0) return 0;
    return static_cast<int32_t>(Time(cur, static_cast<uint32_t>(d)) >> 10);
}

// Says no whenever the link cannot be examined, so missing map data counts as unmarked. The tile
// has to be loaded first, because the index alone identifies a link only within its tile.
bool GuideState::IsMarked(int32_t i) {
    RoadView* view = readers_.roads();
    if (!view || !route_ || i < 0 || i >= route_->linkCount()) return false;
    const LinkRef& l = route_->links[static_cast<size_t>(i)];
    if (view->LoadTileForLink(l) != 0) return false;
    const RoadNetLevel* level = view->NetLevelForLink(l.index());
    return level && level->BitF(l.index());
}

// Returns 0 when the country is unknown, which matches none of the country rules in this class.
// The driving direction decides which of the link's two places is used, and that place is followed
// to its top place to find the code.
uint16_t GuideState::CountryOfLink(const LinkRef& link) {
    if (!readers_.places || !readers_.placeTable || !readers_.placeTable->isOpen()) return 0;
    if (readers_.places->stream() == nullptr || readers_.places->LoadTile(link) != 0) return 0;
    int32_t first = -1, second = -1;
    readers_.places->GetPlaces(link.index(), &first, &second);
    const int32_t place = link.direction() == kDirEndToStart ? first : second;
    if (place < 0) return 0;
    return readers_.placeTable->CountryCode(GetTopPlace(*readers_.placeTable, place));
}

// False makes UpdateManoeuvres pass over this manoeuvre. That happens just for a roundabout entry
// that could not be analysed; the other kinds stay useful without junction data. The junction
// functions receive the route from link i onwards, so i must be a valid link number.
bool GuideState::JunctionData(int32_t i, ManoeuvreRecord* m) {
    RoadView* view = readers_.roads();
    m->junction = {};
    if (!view) return m->instruction.code != kInstrRoundaboutEnter;
    const int count = route_->linkCount() - i;
    const LinkRef* links = route_->links.data() + i;
    switch (m->instruction.code) {
    case kInstrRoundaboutEnter:
        return AnalyseRoundabout(*view, count, links, m->junction.data());
    case kInstrRoundaboutLeave:
        RoundaboutExitSide(*view, count, links, m->junction.data());
        return true;
    case kInstrKeepLeft:
    case kInstrKeepRight:
        ForkContinuation(*view, count, links, m->junction.data());
        return true;
    default:
        return true;
    }
}

int GuideState::BuildInstructionText(int index, ManoeuvreRecord* record) {
    if (!route_ || !readers_.roads()) return 0;
    (void)index;
    return texts_ ? texts_->BuildInstructionText(readers_.text, *route_, textOptions_, record) : 0;
}

// Hands over a null manoeuvre when none has been collected. The vehicle's current link is passed
// as well, because lanes are looked up between it and the manoeuvre.
void GuideState::UpdateLanes() {
    if (simple_ || !route_ || !readers_.roads() || !texts_) return;
    texts_->UpdateLanes(readers_.text, *route_, tracker_.currentLink(), count_ > 0 ? &man_[0] : nullptr, &lanes_);
}

// Walks the route from the current link until two manoeuvres are found or the route ends. The
// first distance runs from the end of the current link to the end of the manoeuvre link, the
// second from the first manoeuvre onwards. With links of 100, 200, 50 and 70 m ahead and
// manoeuvres on the second and fourth, the distances are 300 and 120.
void GuideState::UpdateManoeuvres() {
    for (ManoeuvreRecord& m : man_) m.ClearTexts();
    count_ = 0;
    ClearAnnouncement();
    markedDist_ = 0;
    markedFound_ = 0;
    if (!route_) return;
    RoadView* view = readers_.roads();
    const int32_t n = route_->linkCount();
    const int32_t cur = std::max(tracker_.currentLink(), 0);
    const bool curMarked = IsMarked(cur);
    int32_t dist = 0;
    int32_t since = 0;
    int32_t i = cur;
    for (; i < n && count_ < 2; ++i) {
        RouteInstruction& in = route_->instructions[static_cast<size_t>(i)];
        if (i > cur) {
            dist += in.length;
            since += in.length;
            // While no marked link has turned up, markedDist_ follows the end of the last unmarked
            // one. When link i is marked the value is left alone and so gives the distance to its
            // start. Nothing is searched if the vehicle is already on a marked link.
            if (dist <= kMarkedLookaheadM && !curMarked && !markedFound_) {
                if (IsMarked(i)) markedFound_ = 1;
                else markedDist_ = dist;
            }
        }
        if (in.code == kInstrUnclassified && view) {
            // Instructions are classified only when the walk reaches them. Up to kClassifyBack
            // links before this one are done first, in route order, and those already classified
            // are kept. in refers to the route's own entry, so the code read below is the new one.
            for (int32_t k = std::max(0, i - kClassifyBack); k <= i; ++k)
                if (route_->instructions[static_cast<size_t>(k)].code == kInstrUnclassified)
                    ClassifyInstruction(*view, readers_.text.guidance, n - k, route_->links.data() + k,
                                        route_->instructions.data() + k);
        }
        const uint8_t code = in.code;
        if (code == kInstrNone || code == kInstrStraight || code == kInstrRoundaboutInside ||
            code == kInstrLeaveFerry || code == kInstrUnclassified)
            continue;
        // A roundabout exit counts only when no other manoeuvre precedes it, as when the vehicle
        // is already in the roundabout. After an entry it would take up the second slot.
        if (code == kInstrRoundaboutLeave && count_ > 0) continue;
        if (code == kInstrDestination && (count_ > 0 || !arrivalMode_)) continue;
        ManoeuvreRecord& m = man_[static_cast<size_t>(count_)];
        m.instruction = in;
        // Passing over the manoeuvre leaves count_ and since unchanged: the next one reuses the
        // slot and its distance still counts from the previous accepted manoeuvre.
        if (!JunctionData(i, &m)) continue;
        m.linkIndex = i;
        m.link = route_->links[static_cast<size_t>(i)];
        m.distance = count_ == 0 ? dist : since;
        m.flag = 0;
        m.country = CountryOfLink(m.link);
        BuildInstructionText(count_, &m);
        ++count_;
        since = 0;
    }
    if (!curMarked) {
        // The loop above may stop at the second manoeuvre before the lookahead is used up. This
        // one carries on from the next unvisited link with the same running distance.
        for (; i < n && dist <= kMarkedLookaheadM && !markedFound_; ++i) {
            if (i > cur) dist += route_->instructions[static_cast<size_t>(i)].length;
            if (i <= cur) continue;
            if (IsMarked(i)) markedFound_ = 1;
            else if (dist <= kMarkedLookaheadM) markedDist_ = dist;
        }
    }
    if (count_ > 0 && !simple_ && texts_) texts_->UpdateJunctionView(readers_.text, *route_, man_[0].linkIndex, &signpost_);
    roadNumber_.Clear();
    if (count_ > 0 && man_[0].country == kCountryUnitedStates) {
        const int32_t span = std::max<int32_t>(1, man_[0].instruction.aux);
        // Only the first link after the manoeuvre that is not a ramp decides: if it is a motorway
        // its number is read, otherwise there is none. The search starts after the links the
        // manoeuvre spans, so link 10 with aux 3 begins at 13, and aux 0 counts as one link.
        for (int32_t j = man_[0].linkIndex + span; j < n; ++j) {
            const LinkRef& l = route_->links[static_cast<size_t>(j)];
            if (!view || view->LoadTileForLink(l) != 0) break;
            if (view->GetLinkAttrByte(l.index()) & kAttrRamp) continue;
            if (Motorway(route_->instructions[static_cast<size_t>(j)]))
                if (texts_) texts_->ReadRoadNumber(readers_.text, man_[0].link, l, &roadNumber_);
            break;
        }
    }
    if (count_ == 2 && AnnounceTogether(man_[0], man_[1])) man_[1].flag = 1;
}

// Tells whether the collected manoeuvres are used up. As long as the first one lies on or ahead of
// the current link they are kept, and just behind it they are held a little longer so that
// guidance does not jump ahead at the junction itself.
bool GuideState::NeedsUpdate() {
    if (count_ == 0) return true;
    const int32_t cur = tracker_.currentLink();
    const ManoeuvreRecord& m0 = man_[0];
    if (m0.linkIndex >= cur) return false;
    // Once the manoeuvre link is behind, its distance is negative, so d is minus the metres driven
    // since. With 40 m on the new link and 35 m left, d is -5 and the manoeuvre stays; with 30 m
    // left it is -10 and may go. On the last link -11 passes the test at once.
    const int32_t d = cur + 1 >= route_->linkCount() ? -11 : m0.distance + tracker_.remaining();
    if (d >= -9) return false;
    const int32_t span = std::max<int32_t>(1, m0.instruction.aux);
    if (cur >= m0.linkIndex + span) return true;
    if (count_ == 2) {
        // A manoeuvre can span several links. If the second one lies inside that span, waiting for
        // the end of the span would miss it.
        if (man_[1].linkIndex < m0.linkIndex + span) return true;
        const int32_t lastSpanned = m0.linkIndex + span - 1;
        if (m0.instruction.code == kInstrRoundaboutEnter && span > 1 && lastSpanned < route_->linkCount() &&
            route_->instructions[static_cast<size_t>(lastSpanned)].code == kInstrRoundaboutLeave)
            return true;
    }
    return false;
}

// Runs one guidance cycle and returns the tracker's code if it could not process the fix. Totals
// come first, then manoeuvres and lanes, then the announcement and the phase, since each step
// reads what the ones before it have set.
int GuideState::OnFix(MapPoint point, int32_t heading, int32_t speedMh) {
    // Tries the arrival prompt again when the sink did not accept it on an earlier fix;
    // arrivalDone_ keeps it from playing twice.
    if (phase_ == kPhaseArrived && !arrivalDone_ && arrivalPromptSwitch_) PlayArrival();
    // Locate changes both values, so they are saved first to detect a new link or a return to the
    // route.
    const int32_t prevLink = tracker_.currentLink();
    const int32_t prevState = tracker_.state();
    const int rc = tracker_.Locate(point, heading, speedMh);
    if (rc != 0) return rc;
    const int32_t state = tracker_.state();
    if (state == kLocateOff) {
        ClearAnnouncement();
        // An empty list makes the first fix back on the route collect the manoeuvres afresh.
        count_ = 0;
    }
    if (state != kLocateOn || !route_) return 0;
    const int32_t cur = tracker_.currentLink();
    const bool linkChanged = cur != prevLink;
    if (prevState != kLocateOn || linkChanged) RecomputeTotals();
    if (!startDone_) {
        if (startPromptSwitch_ && routeStartFlag_) {
            static const char* const kPathIn[] = {"path_in"};
            // The start prompt counts as done only when the sink returns 0, so it is offered again
            // on each following fix until then.
            startDone_ = sink_ && sink_->PlayPrompts(0, 1, kPathIn) == 0;
        } else {
            startDone_ = true;
        }
    }
    if (prevState != kLocateOff && count_ > 0) {
        if (linkChanged) {
            const int32_t ml = man_[0].linkIndex;
            // Ahead of the vehicle the distance is the sum from the next link through the
            // manoeuvre link. Behind it the sum is negative, which is what NeedsUpdate relies on.
            // On the manoeuvre link itself the range is empty and the distance is 0.
            man_[0].distance = cur < ml ? LengthsBetween(cur + 1, ml) : -LengthsBetween(ml + 1, cur);
            markedDist_ = man_[0].distance;
            if (!simple_ && lanes_.link >= 0)
                lanes_.distance = cur < lanes_.link ? LengthsBetween(cur + 1, lanes_.link) : 0;
        }
        if (NeedsUpdate()) {
            UpdateManoeuvres();
            UpdateLanes();
        } else if (!simple_ && lanes_.link < cur && (lanes_.link >= 0 || linkChanged)) {
            // Without lane advice the walk is taken again from each new
            // link: from further back it may have ended at a change in the
            // lane count before it reached the lanes of the junction.
            UpdateLanes();
        }
    } else {
        UpdateManoeuvres();
        UpdateLanes();
    }
    Announce();
    phase_ = NextPhase(phase_, GetRemainingDistance());
    if (phase_ == kPhaseArrived && !arrivalDone_ && arrivalPromptSwitch_) PlayArrival();
    return 0;
}

// Plays at most one prompt per fix. lastPhrase_ remembers what was said and lowestPhrase_ the
// lowest phrase still allowed, so each window speaks once and the order does not run backwards
// when the measured distance wavers.
void GuideState::Announce() {
    if (count_ == 0 || !route_) return;
    // Something has been said and no further phrase follows it, so this manoeuvre is finished.
    if (lastPhrase_ != -1 && lowestPhrase_ == -1) return;
    ManoeuvreRecord& m0 = man_[0];
    const int32_t cur = std::max(tracker_.currentLink(), 0);
    const int32_t d = m0.distance + tracker_.remaining();
    const auto table = AnnounceWindows(units_, Motorway(route_->instructions[static_cast<size_t>(cur)]));
    int32_t minLower = table.front().lower, maxUpper = table.front().upper;
    for (const AnnounceWindow& w : table) {
        minLower = std::min<int32_t>(minLower, w.lower);
        maxUpper = std::max<int32_t>(maxUpper, w.upper);
    }
    int32_t phrase = -1, next = -1;
    // When leaving a roundabout without a known exit side, the distance windows are not used. The
    // prompt waits until no link up to the exit lies inside the roundabout, then says the
    // immediate phrase once.
    if (m0.instruction.code == kInstrRoundaboutLeave && m0.junction[0] == kExitSideNone) {
        m0.flag = 1;
        if (d < minLower) return;
        for (int32_t i = cur; i <= m0.linkIndex && i < route_->linkCount(); ++i)
            if (route_->instructions[static_cast<size_t>(i)].code == kInstrRoundaboutInside) return;
        phrase = kPhraseNow;
        next = -1;
    } else {
        if (d < maxUpper) m0.flag = 1;
        const AnnounceWindow* w = FindAnnounceWindow(units_, Motorway(route_->instructions[static_cast<size_t>(cur)]), d);
        if (!w) return;
        phrase = w->phrase;
        next = w->next;
    }
    if (m0.instruction.code == kInstrDestination && arrivalMode_) return;
    // If a phrase of 1 was played with 3 as its successor, a window for phrase 2 stays silent and
    // one for phrase 3 may speak.
    if (phrase < lowestPhrase_) return;
    // Progress is recorded only after the sink has accepted the prompt. A refused one is tried
    // again on the next fix, with the window that holds by then.
    if (PlayAnnouncement(phrase)) {
        lastPhrase_ = phrase;
        lowestPhrase_ = next;
    }
}

// Builds one sentence as a list of prompt keys: optional prefix, distance, manoeuvre, fork
// follow-up, and then at most one ending. Without a distance or a manoeuvre key nothing is played.
bool GuideState::PlayAnnouncement(int32_t phrase) {
    if (!route_ || count_ == 0) return false;
    const char* keys[kMaxPromptKeys] = {};
    int n = 0;
    // Evaluated anew for each part, so it always describes the free tail of the array behind the n
    // keys already written.
    auto rest = [&]() { return PromptKeys(keys + n, static_cast<size_t>(kMaxPromptKeys - n)); };
    ManoeuvreRecord& m0 = man_[0];
    if (prefixSwitch_ && lastPhrase_ == -1) n += PromptGuidePrefix(rest());
    const int dk = PromptDistanceFor(language_, phrase, m0.instruction.code, rest());
    if (dk == 0) return false;
    n += dk;
    for (int k = 0; k < count_; ++k) {
        ManoeuvreRecord& m = man_[static_cast<size_t>(k)];
        // The record holds a copy of the instruction, so the route keeps its own code. The changed
        // code stays in the record until the manoeuvres are collected again.
        if (m.instruction.code == kInstrUTurn && (m.country == kCountryBelgium || m.country == kCountryNetherlands))
            m.instruction.code = kInstrUTurnDead;
    }
    const int mk = PromptManoeuvre(m0, rest());
    if (mk == 0) return false;
    n += mk;
    if (m0.instruction.code == kInstrKeepLeft || m0.instruction.code == kInstrKeepRight)
        n += PromptForkFollowUpFor(language_, m0.junction[0], rest());
    int roadKeys = 0;
    if (roadNumberSwitch_ && roadNumber_.number != 0) {
        roadKeys = PromptRoadNumberFor(language_, roadNumber_.number, roadNumber_.letter, roadNumber_.direction,
                                       rest());
        n += roadKeys;
    }
    // The ending is chosen by priority: a road number, else the closely following manoeuvre, else
    // the hint that a motorway is joined. The last one uses the same walk past ramps as
    // UpdateManoeuvres.
    if (roadKeys == 0) {
        if (count_ == 2 && man_[1].flag) {
            n += PromptNextManoeuvre(man_[1], rest());
        } else if (!Motorway(m0.instruction) && m0.instruction.code != kInstrJoinMotorway) {
            const int32_t span = std::max<int32_t>(1, m0.instruction.aux);
            RoadView* view = readers_.roads();
            for (int32_t j = m0.linkIndex + span; view && j < route_->linkCount(); ++j) {
                const LinkRef& l = route_->links[static_cast<size_t>(j)];
                if (view->LoadTileForLink(l) != 0) break;
                if (view->GetLinkAttrByte(l.index()) & kAttrRamp) continue;
                if (Motorway(route_->instructions[static_cast<size_t>(j)])) n += PromptJoinMotorwayFor(language_, rest());
                break;
            }
        }
    }
    // keys is a local array, so the sink must not hold on to it after the call.
    return sink_ && sink_->PlayPrompts(0, n, keys) == 0;
}

bool GuideState::PlayArrival() {
    const char* keys[2] = {};
    const int n = PromptArrival(simple_, destSide_, PromptKeys(keys, 2));
    // arrivalDone_ stays false when the sink refuses, and OnFix then tries again on the next fix.
    if (sink_ && sink_->PlayPrompts(0, n, keys) == 0) arrivalDone_ = true;
    return arrivalDone_;
}

// ---- Dead reckoning ----

bool GuideState::FindMarkedStretch() {
    // Looks for the first run of links with kMarkedStretchBit and stores its ends in dr_ for
    // StartDeadReckoning. The current link is tested without a distance limit; later ones must
    // start within kStretchLookaheadM.
    RoadView* view = readers_.roads();
    const int32_t cur = tracker_.currentLink();
    if (!route_ || !view || cur < 0) return false;
    int32_t before = tracker_.remaining();  // metres from the vehicle to link i's start
    int32_t first = -1;
    for (int32_t i = cur; i < route_->linkCount(); ++i) {
        if (i > cur) {
            if (before > kStretchLookaheadM) break;
        }
        const LinkRef& l = route_->links[static_cast<size_t>(i)];
        if (view->LoadTileForLink(l) != 0) return false;
        if (view->GetLinkAttrByte(l.index()) & kMarkedStretchBit) {
            first = i;
            break;
        }
        // Added after the test, so before again gives the start of the next link: with 80 m left
        // and a next link of 50 m, the one after it begins at 130 m.
        if (i > cur) before += route_->instructions[static_cast<size_t>(i)].length;
    }
    if (first < 0) return false;
    int32_t last = first;
    // The stretch may run beyond the lookahead, since only its start is limited. A tile that
    // cannot be read ends it here, whereas during the search above it made the whole call fail.
    for (int32_t i = first + 1; i < route_->linkCount(); ++i) {
        const LinkRef& l = route_->links[static_cast<size_t>(i)];
        if (view->LoadTileForLink(l) != 0 || !(view->GetLinkAttrByte(l.index()) & kMarkedStretchBit)) break;
        last = i;
    }
    dr_.first = first;
    dr_.last = last;
    return true;
}

bool GuideState::BuildStretchLink(int32_t i) {
    RoadView* view = readers_.roads();
    const LinkRef& l = route_->links[static_cast<size_t>(i)];
    if (!view || view->LoadTileForLink(l) != 0 || view->GetLinkPolyline(l.index(), &dr_.shape) < 2) return false;
    // The points are turned into driving order, so that segment numbers rise in the direction of
    // travel.
    if (l.direction() == kDirEndToStart) std::reverse(dr_.shape.begin(), dr_.shape.end());
    dr_.link = i;
    return true;
}

namespace {

void SegmentMetres(MapPoint a, MapPoint b, double* lon0, double* lat0, double* lon1, double* lat1,
                   double* length, int32_t* heading) {
    MapToDegrees(a, lon0, lat0);
    MapToDegrees(b, lon1, lat1);
    double e0 = 0, n0 = 0, e1 = 0, n1 = 0;
    // The projection is centred on the segment's own start, which keeps its distortion negligible
    // over such short lengths and lets the difference of the two points be read as metres.
    TransverseMercator(*lon0, *lat0, *lon0, *lat0, &e0, &n0);
    TransverseMercator(*lon1, *lat1, *lon0, *lat0, &e1, &n1);
    *length = std::hypot(e1 - e0, n1 - n0);
    *heading = SegmentHeading(e1 - e0, n1 - n0);
}

}  // namespace

// Needs the ends left by FindMarkedStretch, which are saved here because the rest of the state is
// reset. If the current link has no usable shape, active stays false and StepDeadReckoning refuses
// to run.
void GuideState::StartDeadReckoning() {
    const int32_t first = dr_.first, last = dr_.last;
    dr_ = DeadReckoning{};
    dr_.first = first;
    dr_.last = last;
    dr_.speed = tracker_.fixSpeed();
    // One step covers a second of travel at a speed in metres per hour: 72000 gives 20 m.
    dr_.advance = dr_.speed / 3600;
    const int32_t cur = tracker_.currentLink();
    if (!route_ || cur < 0 || !BuildStretchLink(cur)) return;
    // The segment that holds the vehicle: walk back from the link's end
    // over the remaining length.
    double back = tracker_.remaining();
    int32_t seg = static_cast<int32_t>(dr_.shape.size()) - 2;
    for (; seg >= 0; --seg) {
        SegmentMetres(dr_.shape[static_cast<size_t>(seg)], dr_.shape[static_cast<size_t>(seg + 1)], &dr_.lon0,
                      &dr_.lat0, &dr_.lon1, &dr_.lat1, &dr_.length, &dr_.heading);
        // With segments of 30, 50 and 40 m and 70 m left, the last one takes 40 and the vehicle is
        // found 30 m before the end of the middle one. Segment 0 ends the walk even if the
        // remaining length exceeds the shape.
        if (back <= dr_.length || seg == 0) break;
        back -= dr_.length;
    }
    dr_.segment = std::max(seg, 0);
    dr_.left = std::min(back, dr_.length);
    // The first advance is taken off already, so the first step reports a point ahead of the last
    // real fix.
    dr_.left -= dr_.advance;
    dr_.active = true;
}

// Produces one simulated fix per call. False means that it was not started or that the stretch,
// the route or the readable shapes have come to an end.
bool GuideState::StepDeadReckoning() {
    if (!dr_.active || !route_) return false;
    // left is the distance to the end of the current segment. A negative value is carried over: -5
    // on entering a segment of 12 m leaves 7. Segments of zero length are passed over in the same
    // way.
    while (dr_.left < 0) {
        ++dr_.segment;
        if (dr_.segment + 1 >= static_cast<int32_t>(dr_.shape.size())) {
            const int32_t next = dr_.link + 1;
            if (next > dr_.last || next >= route_->linkCount() || !BuildStretchLink(next)) return false;
            dr_.segment = 0;
        }
        SegmentMetres(dr_.shape[static_cast<size_t>(dr_.segment)], dr_.shape[static_cast<size_t>(dr_.segment + 1)],
                      &dr_.lon0, &dr_.lat0, &dr_.lon1, &dr_.lat1, &dr_.length, &dr_.heading);
        dr_.left += dr_.length;
    }
    const MapPoint a = dr_.shape[static_cast<size_t>(dr_.segment)];
    const MapPoint b = dr_.shape[static_cast<size_t>(dr_.segment + 1)];
    // Share of the segment already driven: 20 m left of 50 gives 0.6. A segment without length
    // uses its end point, which avoids a division by zero.
    const double t = dr_.length > 0 ? 1.0 - dr_.left / dr_.length : 1.0;
    dr_.point = MapPoint{a.x + static_cast<int32_t>((b.x - a.x) * t), a.y + static_cast<int32_t>((b.y - a.y) * t)};
    // The simulated point goes through the normal fix handling, so distances, lanes and
    // announcements continue as with real positions.
    OnFix(dr_.point, NormalizeAngle(dr_.heading), dr_.speed);
    dr_.left -= dr_.advance;
    return true;
}

void GuideState::StopDeadReckoning() {
    dr_.shape.clear();
    dr_.shape.shrink_to_fit();
    dr_.active = false;
}

// ---- RouteEstimate ----

void RouteEstimate::SetCostTables(int selector, const RouteCostTables* tables, uint32_t multiplier) {
    // Has to be called before Init, which prices the whole route with these tables.
    selector_ = selector;
    tables_ = tables;
    multiplier_ = multiplier;
}

// Adds up length and time of the whole route; without a route both are 0. As in GuideState, times
// are summed in 1/1024 units and shifted once at the end.
int RouteEstimate::Init(RoadView* view, int selector, const Route* route) {
    tracker_.Init(view, route);
    selector_ = selector;
    totalLength_ = 0;
    uint64_t time = 0;
    for (int32_t i = 0; route && i < route->linkCount(); ++i) {
        const RouteInstruction& in = route->instructions[static_cast<size_t>(i)];
        totalLength_ += in.length;
        time += LinkTime(tables_, selector_, multiplier_, in, in.length);
    }
    totalTime_ = static_cast<uint32_t>(time >> 10);
    return 0;
}

}  // namespace nav
