/*
 * Turns the step from one route link to the next into an instruction code and the number of links
 * it covers. A classifier is built per call, reads the facts of both links and the arms of the
 * node between them, and hands the case to the first rule that fits: ring, lane fork, ferry,
 * connector run, ramp, parallel road, ordinary junction. Rules that look ahead also fill later
 * records, which a later call then leaves as they are. The road view's current tile is shared
 * state: geometry helpers and fact lookups move it, so code that reads arm attributes afterwards
 * loads the first link's tile again.
 */
#include "nav/routing/manoeuvre.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "link_words.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/guidance_info.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/route.h"

namespace nav {

namespace {

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

bool IsRingKind(uint8_t byte) {
    const int k = byte & 0x0F;
    return k == kKindRoundabout || k == kKindRing;
}

// Bits 0 and 2 must both be set and bit 1 does not matter: 5 and 7 pass, 4 does not.
bool IsParallelMask(uint8_t byte) { return (byte & 5) == 5 || (byte & 7) == 7; }

// Shape points followed through plain continuations when a link has none
// of its own; a chain of bare links goes no further than this.
constexpr int kMaxBareLinks = 8;

}  // namespace

// Arms with turn code 0 are forbidden and not counted; a U-turn is. A record without arms is a
// plain continuation and counts as one way on.
int JunctionArms::CountArms(const LinkStepRecord& r) {
    if (r.armCount == 0) return 1;
    int n = 0;
    for (int k = 0; k < r.armCount && k < kMaxStepArms; ++k) n += r.turnCodes[static_cast<size_t>(k)] != 0;
    return n;
}

// Leaves the U-turn out as well, so a result of 1 means the driver has nothing to choose except
// turning back.
int JunctionArms::CountArmsNoUTurn(const LinkStepRecord& r) {
    if (r.armCount == 0) return 1;
    int n = 0;
    for (int k = 0; k < r.armCount && k < kMaxStepArms; ++k) {
        const uint8_t t = r.turnCodes[static_cast<size_t>(k)];
        n += t != 0 && t != kTurnUTurn;
    }
    return n;
}

// ---- Geometry ----

bool JunctionGeometry::TravelPoints(const LinkRef& link, std::vector<MapPoint>* out) {
    // Moves the view to the link's tile, since link indices hold only within a tile. Success
    // guarantees at least two points in driving order, which lets callers read the second and the
    // last but one without a check.
    if (view_.LoadTile(link.column, link.row) != 0) return false;
    if (view_.GetLinkPolyline(link.index(), out) < 2) return false;
    if (link.direction() == kDirEndToStart) std::reverse(out->begin(), out->end());
    return true;
}

// The first point after the start of travel that shows the link's way:
// its first shape point, else one of the bare links it runs on into
// through nodes of two arms, else its far node.
bool JunctionGeometry::FirstPointAfterStart(const LinkRef& link, MapPoint* point) {
    if (!TravelPoints(link, &line_)) return false;
    *point = line_[1];
    // More than two points means the link has a shape point of its own. Otherwise the far node
    // just stored stays as the fallback for every way out of the loop below.
    if (line_.size() > 2) return true;
    LinkRef at = link;
    for (int step = 0; step < kMaxBareLinks; ++step) {
        if (view_.LoadTile(at.column, at.row) != 0) break;
        LinkStepRecord rec;
        if (view_.NextRoadLink(at.word, true, &rec) != 0 || rec.armCount != 2) break;
        // Of the two arms, one is the link just travelled; the other leads on.
        const int other = (rec.arms[0] & kLinkIndexMask) == at.index() ? 1 : 0;
        const LinkRef next{rec.column, rec.row, rec.arms[static_cast<size_t>(other)]};
        // Coming back to the first link ends the walk, so a loop of bare links does not go round
        // until the step limit.
        if (next.index() == link.index() || !TravelPoints(next, &line_)) break;
        if (line_.size() > 2) {
            *point = line_[1];
            return true;
        }
        at = next;
    }
    return true;
}

// Angle at the shared node, counter-clockwise from the way back along in to the way out, in
// radians from 0 to a full turn. Arriving from the south, a right turn to the east gives 90
// degrees, straight on 180 and a left turn 270, so smaller means farther right. NaN when a link
// cannot be read.
double JunctionGeometry::TurnAngle(const LinkRef& in, const LinkRef& out) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    if (!TravelPoints(in, &line_)) return kNaN;
    // Copied before the next calls, which reuse line_.
    const MapPoint n = line_.back();
    MapPoint a, c;
    if (!FirstPointAfterStart(LinkRef{in.column, in.row, Flip(in.word)}, &a)) return kNaN;
    if (!FirstPointAfterStart(out, &c)) return kNaN;
    double nLon, nLat;
    MapToDegrees(n, &nLon, &nLat);
    auto project = [&](MapPoint p, double* x, double* y) {
        double lon, lat;
        MapToDegrees(p, &lon, &lat);
        double e0, n0;
        TransverseMercator(nLon, nLat, nLon, nLat, &e0, &n0);
        TransverseMercator(lon, lat, nLon, nLat, x, y);
        *x -= e0;
        *y -= n0;
    };
    // Both points are projected around the node itself, where the projection keeps angles true,
    // and taken relative to it.
    double ax, ay, cx, cy;
    project(a, &ax, &ay);
    project(c, &cx, &cy);
    double angle = std::atan2(cy, cx) - std::atan2(ay, ax);
    while (angle < 0) angle += 2 * std::numbers::pi;
    return angle;
}

// Codes run from sharp left 1 over straight 4 to sharp right 7: a right turn of 90 degrees gives
// 6, one of 270 degrees gives 2. The straight sector is 150 to 209 degrees. An unreadable angle
// counts as straight.
int JunctionGeometry::TurnSector(const LinkRef& in, const LinkRef& out) {
    const double angle = TurnAngle(in, out);
    if (!std::isfinite(angle)) return 4;
    int deg = static_cast<int>(angle * 57.29577951) % 360;
    if (deg < 0) deg += 360;
    if (deg < 30) return 7;
    if (deg < 135) return 6;
    if (deg < 150) return 5;
    if (deg < 210) return 4;
    if (deg < 225) return 3;
    if (deg < 330) return 2;
    return 1;
}

// 1 is right and -1 left. Exactly straight and an unreadable angle both fail the comparison and
// give -1.
int JunctionGeometry::TurnSide(const LinkRef& in, const LinkRef& out) {
    return TurnAngle(in, out) < std::numbers::pi ? 1 : -1;
}

// Position of arm n counted from the right, starting at 1 and leaving out the way back: with arms
// at 90, 180 and 270 degrees the middle one has rank 2. An arm without a readable angle adds
// nothing, as comparisons with NaN are false.
int JunctionGeometry::ArmRank(const LinkRef& in, const LinkStepRecord& arms, int n) {
    const uint16_t inArm = Flip(in.word);
    const int count = std::min<int>(arms.armCount, kMaxStepArms);
    if (n < 0 || n >= count) return 1;
    const double an = TurnAngle(in, LinkRef{arms.column, arms.row, arms.arms[static_cast<size_t>(n)]});
    int rank = 1;
    for (int k = 0; k < count; ++k) {
        const uint16_t w = arms.arms[static_cast<size_t>(k)];
        if (k == n || w == inArm) continue;
        if (TurnAngle(in, LinkRef{arms.column, arms.row, w}) < an) ++rank;
    }
    return rank;
}

// 1 when x lies right of y, -1 when left, 0 when x is not an arm with turn code 1 to 7. Differing
// turn codes decide without geometry, as lower codes lie farther left: 3 against 4 gives -1. Equal
// codes, or a forbidden y, are settled by the angles.
int JunctionGeometry::CompareArmSide(const LinkRef& in, uint16_t x, const LinkStepRecord& arms, uint16_t y) {
    const int count = std::min<int>(arms.armCount, kMaxStepArms);
    int cx = -1, cy = 0;
    for (int k = 0; k < count; ++k) {
        const uint8_t t = arms.turnCodes[static_cast<size_t>(k)];
        if (arms.arms[static_cast<size_t>(k)] == x && InRange(t, 1, 7)) cx = t;
        if (arms.arms[static_cast<size_t>(k)] == y) cy = t;
    }
    if (cx < 0) return 0;
    if (cy != 0 && cx != cy) return cx < cy ? -1 : 1;
    const double ax = TurnAngle(in, LinkRef{arms.column, arms.row, x});
    const double ay = TurnAngle(in, LinkRef{arms.column, arms.row, y});
    return ax < ay ? 1 : -1;
}

// Compares against the last arm other than out that has turn code 1 to 7; 0 when there is none.
// The answer is thus clear-cut only where a single other arm qualifies.
int JunctionGeometry::CompareWithOtherArm(const LinkRef& in, uint16_t out, const LinkStepRecord& arms) {
    const int count = std::min<int>(arms.armCount, kMaxStepArms);
    int other = -1;
    for (int k = 0; k < count; ++k)
        if (arms.arms[static_cast<size_t>(k)] != out && InRange(arms.turnCodes[static_cast<size_t>(k)], 1, 7))
            other = k;
    if (other < 0) return 0;
    return CompareArmSide(in, out, arms, arms.arms[static_cast<size_t>(other)]);
}

// The turn sector between two links that need not touch, raised to a U-turn code where a sharp
// turn joins two carriageways. Going on along the same link gives 0, back along it a U-turn. Only
// sectors 1 and 7 can be raised, and a tile that fails to load leaves the plain sector.
int JunctionGeometry::ClassifyByGeometry(const LinkRef& in, uint8_t inByte, const LinkRef& out, uint8_t outByte,
                                         int drivingSide) {
    if (in.column == out.column && in.row == out.row && in.index() == out.index())
        return in.direction() == out.direction() ? 0 : kInstrUTurn;
    const int s = TurnSector(in, out);
    if (s != 1 && s != 7) return s;
    bool bothRamps = false;
    if (view_.LoadTile(in.column, in.row) != 0) return s;
    const int inA = view_.IsLinkInBitSetA(in.index());
    const uint16_t inWay = view_.GetLinkOneWay(in.index());
    if (view_.LoadTile(out.column, out.row) != 0) return s;
    const int outA = view_.IsLinkInBitSetA(out.index());
    const uint16_t outWay = view_.GetLinkOneWay(out.index());
    // Two links of bit set A qualify at once. Otherwise in must lie outside the set and both must
    // be one-way ramps, which yields the separate code kInstrUTurnDead.
    if (!(inA && outA)) {
        // Exactly one direction bit set; neither or both is not one way.
        const auto oneWay = [](uint16_t w) { return w != 0 && w != kDirMask; };
        if (inA || !(inByte & kAttrRamp) || !(outByte & kAttrRamp) || !oneWay(inWay) || !oneWay(outWay))
            return s;
        bothRamps = true;
    }
    // For a sharp turn to the right with side 0, or to the left with the other side, the sign of
    // the cross product tells on which side of in's last segment out begins. With a = (0,0), n =
    // (0,10), o = (5,10) it is -50, so side 0 keeps sector 7. Zero, as when out begins at n
    // itself, lets the U-turn stand.
    if ((drivingSide == 0 && s == 7) || (drivingSide != 0 && s == 1)) {
        MapPoint a, n, o;
        if (!TravelPoints(in, &line_)) return s;
        n = line_.back();
        a = line_[line_.size() - 2];
        if (!TravelPoints(out, &line_)) return s;
        o = line_.front();
        const double cross = double(n.x - a.x) * double(o.y - a.y) - double(n.y - a.y) * double(o.x - a.x);
        if ((drivingSide == 0 && cross < 0) || (drivingSide != 0 && cross > 0)) return s;
    }
    return bothRamps ? kInstrUTurnDead : kInstrUTurn;
}

// Walks on from start and succeeds when it meets the same link again within kMaxRingLinks steps,
// in whichever direction. Turn codes are not consulted, so this is about the ring's shape and not
// about what may be driven.
bool JunctionGeometry::IsClosedRing(const LinkRef& start) {
    LinkRef at = start;
    for (int step = 0; step < kMaxRingLinks; ++step) {
        if (view_.LoadTile(at.column, at.row) != 0) return false;
        LinkStepRecord rec;
        if (view_.NextRoadLink(at.word, true, &rec) != 0) return false;
        LinkRef next;
        if (rec.armCount == 0) {
            // No arms means the road simply runs on, and the first entry names its continuation.
            next = LinkRef{rec.column, rec.row, rec.arms[0]};
        } else if (rec.armCount == 1) {
            return false;
        } else {
            int rings = 0;
            const uint16_t inArm = Flip(at.word);
            for (int k = 0; k < rec.armCount && k < kMaxStepArms; ++k) {
                const uint16_t w = rec.arms[static_cast<size_t>(k)];
                if (w == inArm) continue;
                if (IsRingKind(view_.GetLinkAttrByte(w & kLinkIndexMask))) {
                    ++rings;
                    next = LinkRef{rec.column, rec.row, w};
                }
            }
            // With no ring arm the ring is open; with two the walk could not tell which one to
            // follow.
            if (rings != 1) return false;
        }
        if (next.column == start.column && next.row == start.row && next.index() == start.index()) return true;
        at = next;
    }
    return false;
}

// ---- Classification ----

namespace {

// Copied out in one go, because loading another tile changes what the view answers for an index.
struct LinkFacts {
    LinkAttributes attr;
    uint8_t byte = 0;  // geometry attribute byte
    int kind = 0;
    int bitA = 0;
    int level = 0;
    uint16_t ferry = 0;
    uint16_t oneWay = 0;
    int valueAFlag = 0;
    uint16_t length = 0;
};

// State of one classification: the joint between links 0 and 1, named L and M below. Record 0
// receives the result; the records after it are touched only by rules that look ahead.
class Classifier {
public:
    Classifier(RoadView& view, GuidanceInfoLayer* guidance, int count, const LinkRef* links,
               RouteInstruction* records)
        : view_(view), geo_(view), guidance_(guidance), count_(count), links_(links), records_(records),
          limit_(std::min(count, kMaxInstructionSpan + 1)) {}

    int Run();

private:
    int Load(const LinkRef& l) { return view_.LoadTile(l.column, l.row); }
    // Facts of a route link (its tile is loaded). False when it cannot be read.
    bool Facts(const LinkRef& l, LinkFacts* f);
    // Leaves the view on link i's tile. An unreadable link gives 0.
    uint8_t ByteOf(int i) {
        LinkFacts f;
        return Facts(links_[i], &f) ? f.byte : 0;
    }
    int KindOf(int i) { return ByteOf(i) & 0x0F; }
    uint16_t LengthOf(int i) {
        LinkFacts f;
        return Facts(links_[i], &f) ? f.length : 0;
    }
    // Allowed arms at the end of route link i (1 at a tile edge or when
    // the node cannot be read).
    int AllowedArmsAfter(int i);
    // Writes a record inside the span; the destination record stays.
    void SetInner(int i, uint8_t code) {
        if (i <= 0 || i >= count_ - 1) return;
        records_[i].code = code;
        records_[i].aux = 1;
    }
    // Hands a joint back as unclassified, so that a call starting there works it out instead of
    // stopping at the first test of Run.
    void Reopen(int i) {
        if (i <= 0 || i >= count_ - 1) return;
        records_[i].code = kInstrUnclassified;
        records_[i].aux = 0;
    }
    // The span counts the route links the instruction covers and is kept within 1 and
    // kMaxInstructionSpan.
    void Set(uint8_t code, int span) {
        records_[0].code = code;
        records_[0].aux = static_cast<uint8_t>(std::clamp(span, 1, kMaxInstructionSpan));
    }
    // Compares whole words, direction included, so M is found only in the direction the route
    // drives it.
    int ArmIndex(uint16_t word) const {
        for (int k = 0; k < arms_.armCount && k < kMaxStepArms; ++k)
            if (arms_.arms[static_cast<size_t>(k)] == word) return k;
        return -1;
    }
    uint8_t Code(int k) const { return arms_.turnCodes[static_cast<size_t>(k)]; }
    LinkRef Arm(int k) const { return LinkRef{arms_.column, arms_.row, arms_.arms[static_cast<size_t>(k)]}; }
    // Compares the index alone: this is the way back along L whatever its direction bits.
    bool IsInArm(int k) const { return (arms_.arms[static_cast<size_t>(k)] & kLinkIndexMask) == L().index(); }
    int ArmCount() const { return std::min<int>(arms_.armCount, kMaxStepArms); }
    const LinkRef& L() const { return links_[0]; }
    const LinkRef& M() const { return links_[1]; }
    // First allowed arm (turn code other than 0 and 8) that is not M; -1.
    int FirstOtherAllowed() const {
        for (int k = 0; k < ArmCount(); ++k)
            if (k != mArm_ && Code(k) != 0 && Code(k) != kTurnUTurn) return k;
        return -1;
    }

    int Roundabout();
    int Runs(int kind);
    // Writes runMetres only after following a run; the early exits leave it alone, so callers
    // preset it to 0.
    int Connector(int* runMetres);
    int TurningConnector();
    // True from this and the next two means record 0 is written. False passes the joint on to the
    // rules that follow.
    bool Ramp();
    bool ParallelRoad();
    bool LaneFork(int* rc);
    bool IsMainRoadArm(int k);
    void Ordinary();
    // Wording for a fork by the side r that the compare functions give. With main set it is a
    // follow instruction; otherwise it is an exit when L has attribute bit 0 or lies in bit set A,
    // and a ramp when not. No side gives no instruction.
    uint8_t LeftRight(int r, bool main) const {
        const bool strong = (l_.attr.attrByte & 1) || l_.bitA;
        if (r < 0) return main ? kInstrFollowLeft : (strong ? kInstrExitLeft : kInstrRampLeft);
        if (r > 0) return main ? kInstrFollowRight : (strong ? kInstrExitRight : kInstrRampRight);
        return kInstrNone;
    }

    RoadView& view_;
    JunctionGeometry geo_;
    GuidanceInfoLayer* guidance_;
    int count_;
    const LinkRef* links_;
    RouteInstruction* records_;
    int limit_;  // route links a run may reach
    LinkFacts l_, m_;
    LinkStepRecord arms_;
    // Turn code from L to M; 0 when M is not an arm of the node or the turn is forbidden.
    int t_ = 0;
    int mArm_ = -1;
    int side_ = 0;
};

bool Classifier::Facts(const LinkRef& l, LinkFacts* f) {
    if (Load(l) != 0) return false;
    const uint32_t i = l.index();
    if (i >= view_.linksLoaded()) return false;
    view_.GetLinkAttributes(i, &f->attr);
    f->byte = view_.GetLinkAttrByte(i);
    f->kind = f->byte & 0x0F;
    f->bitA = view_.IsLinkInBitSetA(i);
    // A negative level, for a link on none, becomes 0.
    f->level = std::max(0, view_.LevelOfLink(i));
    const RoadNetLevel* level = view_.NetLevelForLink(i);
    f->ferry = level ? level->GetFerryBits(i) : 0;
    f->valueAFlag = level ? level->GetLinkValueAFlag(i) : 0;
    f->oneWay = view_.GetLinkOneWay(i);
    f->length = view_.GetLinkLength(i) & kLinkIndexMask;
    return true;
}

int Classifier::AllowedArmsAfter(int i) {
    const LinkRef& l = links_[i];
    if (Load(l) != 0) return 1;
    LinkStepRecord rec;
    if (view_.NextRoadLink(l.word, true, &rec) != 0) return 1;
    return JunctionArms::CountArms(rec);
}

// Returns 0 with record 0 filled, a map reader code when L's tile does not load, or -1 when the
// facts of L or M cannot be read; after an error the code stays unclassified. A record that
// already has a code is left untouched, which is how spans written by earlier calls survive. The
// order of the tests matters, as the first rule that fits wins.
int Classifier::Run() {
    RouteInstruction& r = records_[0];
    if (r.code != kInstrUnclassified) return 0;
    r.aux = 1;
    if (count_ < 2) {
        // Nothing follows: this is where the route ends.
        r.code = kInstrDestination;
        return 0;
    }
    // A joint between two tiles gets no instruction. Below this point L and M share a tile.
    if (L().column != M().column || L().row != M().row) {
        r.code = kInstrNone;
        return 0;
    }
    int rc = Load(L());
    if (rc != 0) return rc;
    if (!Facts(L(), &l_) || !Facts(M(), &m_)) return -1;
    side_ = l_.attr.levelBit ? 1 : 0;
    // A failed read leaves an empty record, so M is not found and the case for turn code 0 takes
    // over.
    if (view_.NextRoadLink(L().word, true, &arms_) != 0) arms_ = LinkStepRecord{};
    mArm_ = ArmIndex(M().word);
    t_ = mArm_ >= 0 ? Code(mArm_) : 0;

    if (t_ == 0) {
        if (L().direction() & l_.oneWay)
            r.code = (M().direction() & m_.oneWay) && M().index() == L().index() ? kInstrUTurnDead : kInstrNoWayOn;
        else
            r.code = kInstrNone;
        return 0;
    }
    if (t_ == kTurnDeadEnd || t_ == kTurnUTurn) {
        // Turn codes and instruction codes share their numbers, so the turn code can be stored as
        // it is.
        r.code = static_cast<uint8_t>(t_);
        return 0;
    }
    const bool lRing = IsRingKind(l_.byte), mRing = IsRingKind(m_.byte);
    if (mRing) {
        if (geo_.IsClosedRing(M())) return Roundabout();
        if (lRing) {
            // Pieces of ring that do not close are treated as plain road: an instruction appears
            // only where there is a choice.
            r.code = JunctionArms::CountArms(arms_) < 2 ? kInstrNone : kInstrStraight;
            return 0;
        }
    }
    if (lRing && !mRing && geo_.IsClosedRing(L())) {
        r.code = kInstrRoundaboutLeave;
        return 0;
    }
    // Tried before the connector rules because a lane fork may run them itself and then replace
    // their result.
    if (LaneFork(&rc)) return rc;

    const uint16_t in = l_.ferry, out = m_.ferry;
    // -1 means no ferry rule applies. Going from 0 to 0x4000 boards a boat, from 0x4000 to 0
    // leaves it, and from 0x4000 to 0x8000 changes to rail; staying on the same kind says nothing.
    int ferry = -1;
    if (in == 0) {
        if (out == 0x4000) ferry = kInstrBoatFerry;
        else if (out == 0x8000) ferry = kInstrRailFerry;
    } else if (in == 0x4000 || in == 0x8000) {
        if (out == 0) ferry = kInstrLeaveFerry;
        else if (out == kDirMask || out == in) ferry = kInstrNone;
        else ferry = out == 0x4000 ? kInstrBoatFerry : kInstrRailFerry;
    }
    if (ferry >= 0) {
        r.code = static_cast<uint8_t>(ferry);
        return 0;
    }

    switch (m_.kind) {
    case kKindSlipLane:
    case kKindLaneRun:
        return Runs(m_.kind);
    case kKindConnector: {
        int metres = 0;
        return Connector(&metres);
    }
    case kKindTurningConnector:
        return TurningConnector();
    default:
        break;
    }
    // Both rules may decline a joint, which then falls through to the ordinary junction rules.
    if ((m_.byte & kAttrRamp) && Ramp()) return 0;
    if (IsParallelMask(m_.byte) && ParallelRoad()) return 0;
    if (t_ != kTurnOnlyWayOn) Ordinary();
    else r.code = kInstrNone;
    return 0;
}

// M lies on a closed ring. For an approach, ring links r1 to r3 and an exit, j ends at 3: record 0
// enters with span 4, records 1 and 2 are passed exits or silent, and record 3 leaves. A route
// that ends on the ring gets span j and no leaving record.
int Classifier::Roundabout() {
    if (IsRingKind(l_.byte)) {
        Set(JunctionArms::CountArms(arms_) < 2 ? kInstrNone : kInstrRoundaboutInside, 1);
        return 0;
    }
    int j = 1;
    while (j + 1 < limit_ && IsRingKind(ByteOf(j + 1))) {
        SetInner(j, AllowedArmsAfter(j) >= 2 ? kInstrRoundaboutInside : kInstrNone);
        ++j;
    }
    if (j + 1 < count_) {
        SetInner(j, kInstrRoundaboutLeave);
        Set(kInstrRoundaboutEnter, j + 1);
    } else {
        Set(kInstrRoundaboutEnter, j);
    }
    return 0;
}

// Covers a run of links of one kind with a single instruction. For L, two run links and X, j is 2
// and the span 3, reaching to X.
int Classifier::Runs(int kind) {
    if (kind == kKindLaneRun && l_.kind == kKindLaneRun) {
        Set(kInstrNone, 1);
        return 0;
    }
    int j = 1;
    while (j + 1 < limit_ && KindOf(j + 1) == kind) ++j;
    // A slip lane silences the joint at its end too, while a lane run leaves that last joint open
    // for an instruction of its own.
    for (int k = 1; k <= j; ++k)
        if (kind == kKindSlipLane || k < j) SetInner(k, kInstrNone);
    const uint8_t code = kind == kKindLaneRun ? kInstrKind9Run
                         : l_.kind == kKindSlipLane ? kInstrNone
                                                    : kInstrKind3Run;
    Set(code, j + 1 < count_ ? j + 1 : j);
    return 0;
}

// M starts a run of connector links, as between the carriageways of a junction. The side is worked
// out first, 2 for left and 6 for right; then the link after the run decides how it is announced
// and whether the joint at its end gets its own instruction.
int Classifier::Connector(int* runMetres) {
    Load(L());
    const int allowed = JunctionArms::CountArms(arms_);
    if (l_.kind == kKindConnector || arms_.armCount == 2 || allowed <= 1) {
        Set(kInstrNone, 1);
        return 0;
    }
    int code;
    if (allowed == 2) {
        // With two allowed arms the side is relative to the other arm, so a nearly straight
        // connector still counts as left or right.
        code = geo_.CompareWithOtherArm(L(), M().word, arms_) < 0 ? 2 : 6;
    } else {
        code = t_ <= 3 ? 2 : t_ >= 5 ? 6 : (geo_.TurnSide(L(), M()) == 1 ? 6 : 2);
        // Nearly straight turn codes are weak evidence of a side, so the neighbouring arm that is
        // not a connector may overrule it. Ranks count from the right: with code 2, M at rank 2
        // and such an arm at rank 3, that arm lies just left of M and the code becomes 6.
        if (InRange(t_, 3, 5)) {
            const int f = geo_.ArmRank(L(), arms_, mArm_);
            for (int k = 0; k < ArmCount(); ++k) {
                if (k == mArm_ || IsInArm(k)) continue;
                const int c = Code(k);
                if (!InRange(c, 3, 5) || (t_ == 3 && c != 3) || (t_ == 5 && c != 5)) continue;
                // ArmRank may have moved the view to another tile.
                Load(L());
                if ((view_.GetLinkAttrByte(Arm(k).index()) & 0x0F) == kKindConnector) continue;
                const int p = geo_.ArmRank(L(), arms_, k);
                if (code == 2 && p == f + 1) {
                    code = 6;
                    break;
                }
                if (code == 6 && f == p + 1) {
                    code = 2;
                    break;
                }
            }
        }
    }
    int j = 1;
    int metres = m_.length;
    while (j + 1 < limit_ && KindOf(j + 1) == kKindConnector) {
        SetInner(j, kInstrNone);
        ++j;
        metres += LengthOf(j);
    }
    // The joint at the run's end is silenced for now, as record 0 normally announces the whole
    // turn; the cases below reopen it where a second instruction is needed.
    SetInner(j, kInstrNone);
    *runMetres = metres;
    const int e = j + 1;
    const uint8_t prepare = code == 2 ? kInstrPrepareLeft : kInstrPrepareRight;
    const uint8_t follow = code == 2 ? kInstrFollowLeft : kInstrFollowRight;
    // The route ends on the run, so there is no link after it to judge the turn by.
    if (e >= count_ || count_ < 3) {
        Set(follow, e - 1);
        return 0;
    }
    if (e >= limit_) {
        // The run goes on beyond what a span can hold: the rest is
        // classified by itself.
        Reopen(j);
        Set(static_cast<uint8_t>(code), j);
        return 0;
    }
    const uint8_t xb = ByteOf(e);
    const int xk = xb & 0x0F;
    if (IsRingKind(xb)) {
        // Entering the ring is then classified from the last connector, and nothing is said before
        // it.
        Reopen(j);
        Set(kInstrNone, e - 1);
    } else if (xk == kKindSlipLane || xk == kKindLaneRun) {
        Reopen(j);
        Set(prepare, e - 1);
    } else if (xk == kKindTurningConnector) {
        Reopen(j);
        // A run under 50 m is too short for a warning of its own: 30 m stays silent, 80 m gives
        // the prepare code.
        Set(metres < 50 ? kInstrNone : prepare, e - 1);
        int q = e;
        while (q + 1 < limit_ && KindOf(q + 1) == kKindTurningConnector) ++q;
        const int next = q + 1;
        if (next < count_ && next < limit_) {
            // Looks past the turning connectors: if L and the road after them form a U-turn, the
            // joint at j announces it for all of them. With j = 1, one turning connector and next
            // = 3, its span is 2.
            const int g = geo_.ClassifyByGeometry(L(), l_.byte, links_[next], ByteOf(next), side_);
            if (g == kInstrUTurn || g == kInstrUTurnDead) {
                if (j > 0 && j < count_ - 1) {
                    records_[j].code = static_cast<uint8_t>(g);
                    records_[j].aux = static_cast<uint8_t>(std::min(next - j, kMaxInstructionSpan));
                }
                for (int k = e; k <= q; ++k) SetInner(k, kInstrNone);
            }
        }
    } else {
        // Judged from L straight to the road after the run, since the connectors' own bends would
        // mislead. Straight and U-turn replace the side; the other sectors keep plain 2 or 6.
        const int g = geo_.ClassifyByGeometry(L(), l_.byte, links_[e], xb, side_);
        int out = code;
        if (g == kInstrStraight) out = arms_.armCount == 3 ? follow : kInstrStraight;
        else if (g == kInstrUTurn || g == kInstrUTurnDead) out = g;
        Set(static_cast<uint8_t>(out), e);
    }
    return 0;
}

// M starts a run of turning connectors, into which plain connectors may be mixed. The turn is
// judged from L to the first link after the run, and the joints in between stay silent.
int Classifier::TurningConnector() {
    if (l_.kind == kKindTurningConnector) {
        Set(kInstrNone, 1);
        return 0;
    }
    int q = 1;
    while (q + 1 < limit_) {
        // Silenced before the next link is looked at, so the last link of the run is covered too
        // when the loop breaks.
        SetInner(q, kInstrNone);
        const int xk = KindOf(q + 1);
        if (xk != kKindTurningConnector && xk != kKindConnector) break;
        ++q;
    }
    const int x = q + 1;
    if (x >= count_ || x >= limit_) {
        // The end of the run was not reached. The loop then stopped on its bound before silencing
        // record q, so reopening 1 to q - 1 undoes all it wrote.
        for (int k = 1; k < q && k < count_ - 1; ++k) Reopen(k);
        Set(kInstrNone, 1);
        return 0;
    }
    const uint8_t xb = ByteOf(x);
    // Leaves the joint at the run's end to its own classification, where a ring or a straight ramp
    // follows.
    auto asRing = [&] {
        Reopen(q);
        Set(kInstrNone, q);
    };
    if (IsRingKind(xb)) {
        asRing();
        return 0;
    }
    int g = geo_.ClassifyByGeometry(L(), l_.byte, links_[x], xb, side_);
    if (xb & kAttrRamp) {
        if (g == kInstrStraight) asRing();
        else Set(static_cast<uint8_t>(g), x);
        return 0;
    }
    // A slight turn is kept only if another arm goes straight on and M's own turn code points to
    // the same side: g = 3 with t_ = 2 and another arm at 4 stays 3. Otherwise it is called
    // straight.
    if (g == 3 || g == 5) {
        bool keep = false;
        for (int k = 0; k < ArmCount(); ++k)
            if (k != mArm_ && Code(k) == 4) keep = true;
        keep = keep && (g == 3 ? InRange(t_, 1, 3) : InRange(t_, 5, 7));
        if (!keep) g = kInstrStraight;
    }
    Set(static_cast<uint8_t>(g), x);
    return 0;
}

// M is a ramp. Only a fork of two allowed arms, U-turns aside, with M nearly straight is handled;
// anything wider or sharper is declined.
bool Classifier::Ramp() {
    Load(L());
    const int a = JunctionArms::CountArmsNoUTurn(arms_);
    if (arms_.armCount == 2 || a == 1) {
        Set(kInstrNone, 1);
        return true;
    }
    if (a != 2 || !InRange(t_, 3, 5)) return false;
    // From ramp to ramp neither branch is an exit, so the wording is to follow left or right.
    if (l_.byte & kAttrRamp) {
        const int o = FirstOtherAllowed();
        if (o < 0 || !InRange(Code(o), 3, 5)) return false;
        Set(LeftRight(geo_.CompareWithOtherArm(L(), M().word, arms_), true), 1);
        return true;
    }
    if (!(l_.byte & kAttrSpecialArm)) {
        // Where L lies in bit set A and the third arm carries the special-arm bit, taking M needs
        // no instruction.
        if (l_.bitA && arms_.armCount == 3) {
            for (int k = 0; k < ArmCount(); ++k) {
                if (IsInArm(k) || k == mArm_) continue;
                if (view_.GetLinkAttrByte(Arm(k).index()) & kAttrSpecialArm) {
                    Set(kInstrNone, 1);
                    return true;
                }
            }
        }
        bool other = false;
        for (int k = 0; k < ArmCount(); ++k)
            if (!IsInArm(k) && k != mArm_ && InRange(Code(k), 3, 5)) other = true;
        // Without a second nearly straight arm this is a turn and not a fork, so the ordinary
        // rules take it.
        if (!other) return false;
        Set(LeftRight(geo_.CompareWithOtherArm(L(), M().word, arms_), false), 1);
        return true;
    }
    const int o = FirstOtherAllowed();
    // L itself is a special arm from here on. Going straight is worth a side only when another arm
    // is straight too.
    if (t_ == 4) {
        if (o >= 0 && Code(o) == 4) Set(LeftRight(geo_.CompareWithOtherArm(L(), M().word, arms_), false), 1);
        else Set(kInstrStraight, 1);
        return true;
    }
    Set(LeftRight(geo_.CompareWithOtherArm(L(), M().word, arms_), true), 1);
    return true;
}

bool Classifier::ParallelRoad() {
    const int a = JunctionArms::CountArmsNoUTurn(arms_);
    if (arms_.armCount == 2 || a == 1) {
        Set(kInstrNone, 1);
        return true;
    }
    // The same fork rule as between two ramps: two allowed arms, both nearly straight.
    if (a != 2 || !InRange(t_, 3, 5)) return false;
    const int o = FirstOtherAllowed();
    if (o < 0 || !InRange(Code(o), 3, 5)) return false;
    Set(LeftRight(geo_.CompareWithOtherArm(L(), M().word, arms_), true), 1);
    return true;
}

// Handles nodes where the guidance data pairs L with M and with one or two more arms. It gives a
// keep instruction unless a connector rule or a clear turn describes the joint better. Without
// guidance data, at nodes of two arms or fewer, or without L's value flag, it declines.
bool Classifier::LaneFork(int* rc) {
    *rc = 0;
    if (!guidance_ || arms_.armCount <= 2 || !l_.valueAFlag) return false;
    if (guidance_->LoadTile(L()) != 0) return false;
    uint8_t pairByte = 0;
    if (!guidance_->FindTurnPair(L().word, M().word, &pairByte) || (pairByte & 3) == 2) return false;
    int forkArms[kMaxStepArms];
    int k = 0;
    for (int a = 0; a < ArmCount(); ++a)
        if (Code(a) != kTurnUTurn && guidance_->FindTurnPair(L().word, arms_.arms[static_cast<size_t>(a)]))
            forkArms[k++] = a;
    if (k != 2 && k != 3) return false;
    const int mRank = geo_.ArmRank(L(), arms_, mArm_);
    // Position of M among the fork arms, counted from the right. Of three, position 2 is the
    // centre; of two, position 2 is the left.
    int l = 1;
    for (int i = 0; i < k; ++i) {
        const int a = forkArms[i];
        if (a == mArm_ || IsInArm(a)) continue;
        if (geo_.ArmRank(L(), arms_, a) < mRank) ++l;
    }
    // Takes back the silenced records of a connector attempt whose result is dropped. It reads the
    // span from record 0, so it must run before the final Set overwrites it.
    auto reopenSpan = [&] {
        const int span = records_[0].aux;
        for (int i = 1; i < span && i < count_ - 1; ++i) {
            if (records_[i].code == kInstrUnclassified) break;
            Reopen(i);
        }
    };
    if (m_.kind == kKindConnector) {
        int metres = 0;
        *rc = Connector(&metres);
        const int c = records_[0].code;
        if (c == kInstrUTurn) return true;
        // A turn over a short connector outranks the fork; from 70 m on the driver first needs the
        // lane, so keep wins.
        if ((c == 1 || c == 2 || c == 6 || c == 7) && metres < 70) return true;
        reopenSpan();
    } else if (m_.kind == kKindTurningConnector) {
        *rc = TurningConnector();
        const int c = records_[0].code;
        if (c == 1 || c == 2 || c == 6 || c == 7 || c == kInstrUTurn) return true;
        reopenSpan();
    } else if (k == 2 && !(l_.attr.attrByte & 1) && !(m_.byte & kAttrRamp)) {
        const int other = forkArms[0] == mArm_ ? forkArms[1] : forkArms[0];
        // When the other fork arm goes straight and M clearly turns, the turn itself is the better
        // instruction.
        if (Code(other) == 4 && (InRange(t_, 1, 2) || InRange(t_, 6, 8))) {
            Set(static_cast<uint8_t>(t_), 1);
            return true;
        }
    }
    Load(L());
    Set(l == 1 ? kInstrKeepRight : l == 2 ? (k == 2 ? kInstrKeepLeft : kInstrKeepCentre) : kInstrKeepLeft, 1);
    return true;
}

// Whether arm k, other than M, is the road a driver would naturally stay on, so that going
// straight into M needs a word. It must run straight, be no ramp and no minor kind. Reads the
// arm's tile, so callers load L's again.
bool Classifier::IsMainRoadArm(int k) {
    const LinkRef j = Arm(k);
    LinkFacts f;
    if (!Facts(j, &f)) return false;
    static constexpr bool kMinor[16] = {false, false, false, true, false, true, true, true,
                                        true,  true,  false, true, true, true, false, false};
    if (kMinor[f.kind] || Code(k) != 4 || (f.byte & kAttrRamp)) return false;
    const int type = view_.mapType();
    // Map types 1 and 4 compare the low two end-node bits first and the level on a tie: with equal
    // bits, M on level 3 and the arm on level 4, the arm is not the main road.
    if (type == 1 || type == 4) {
        const int ij = f.attr.endNodeBits & 3, im = m_.attr.endNodeBits & 3;
        if (ij < im) return false;
        if (ij == im && m_.level < f.level) return false;
    } else if (type == 2) {
        if (f.level == 4 && m_.level < f.level) return false;
    }
    return true;
}

// The general junction rules, from no choice at all to the plain turn code at the end. Each case
// that matches writes record 0 and returns.
void Classifier::Ordinary() {
    Load(L());
    const int allowed = JunctionArms::CountArms(arms_);
    const int n = arms_.armCount;
    if (n == 2 || (allowed < 2 && InRange(t_, 3, 5))) {
        Set(kInstrNone, 1);
        return;
    }
    // A slight turn is only worth naming beside another nearly straight arm; alone it is simply
    // straight on.
    if (t_ == 3 || t_ == 5) {
        bool other = false;
        for (int k = 0; k < ArmCount(); ++k)
            if (k != mArm_ && InRange(Code(k), 3, 5)) other = true;
        if (!other) {
            Set(kInstrStraight, 1);
            return;
        }
    }
    int third = -1, fourth = -1;
    for (int k = 0; k < ArmCount(); ++k) {
        if (k == mArm_ || IsInArm(k)) continue;
        if (third < 0) third = k;
        else if (fourth < 0) fourth = k;
    }
    if (n == 3 && third >= 0 && !InRange(Code(third), 3, 5) && (l_.bitA != 0) != (m_.bitA != 0)) {
        Set(kInstrNone, 1);
        return;
    }
    if (n == 3 && allowed >= 2 && t_ == 4 && third >= 0) {
        bool main = IsMainRoadArm(third);
        int span = 1;
        Load(L());
        // A parallel road beside M counts as the main one if the route itself runs on over a
        // parallel link; the span of 2 then covers that link.
        if (!main && IsParallelMask(view_.GetLinkAttrByte(Arm(third).index())) && count_ >= 3 &&
            IsParallelMask(ByteOf(2))) {
            main = true;
            span = 2;
        }
        Load(L());
        if (main) {
            const int r = geo_.CompareWithOtherArm(L(), M().word, arms_);
            Set(r > 0 ? kInstrFollowRight : r < 0 ? kInstrFollowLeft : kInstrStraight, span);
            return;
        }
    }
    if (n == 4 && allowed >= 2 && t_ == 4 && third >= 0 && fourth >= 0) {
        const bool mainJ = IsMainRoadArm(third), mainK = IsMainRoadArm(fourth);
        Load(L());
        uint8_t code = kInstrStraight;
        // M must lie on the same side of both arms to be called left or right. Right of one and
        // left of the other, it is the middle way and stays straight.
        if (mainJ || mainK) {
            const int rJ = geo_.CompareArmSide(L(), M().word, arms_, arms_.arms[static_cast<size_t>(third)]);
            const int rK = geo_.CompareArmSide(L(), M().word, arms_, arms_.arms[static_cast<size_t>(fourth)]);
            if (rK == 1 && rJ >= 0) code = kInstrFollowRight;
            else if (rK == -1 && rJ <= 0) code = kInstrFollowLeft;
        }
        Set(code, 1);
        return;
    }
    if (l_.bitA && m_.bitA &&
        ((side_ == 0 && InRange(t_, 1, 2)) || (side_ != 0 && InRange(t_, 6, 7)))) {
        const int rank = geo_.ArmRank(L(), arms_, mArm_);
        // The outermost arm on the U-turn side. The way back is not ranked, so with four arms the
        // leftmost has rank 3 and the rightmost rank 1.
        if ((side_ == 0 && rank == n - 1) || (side_ != 0 && rank == 1)) {
            bool below = l_.level == 4;
            Load(L());
            for (int k = 0; k < ArmCount() && !below; ++k) {
                if (k == mArm_ || IsInArm(k)) continue;
                const int lv = view_.LevelOfLink(Arm(k).index());
                if (lv >= 0 && lv < 4) below = true;
            }
            if (below) {
                Set(kInstrUTurn, 1);
                return;
            }
        }
    }
    if (allowed > 2 && t_ == 4) {
        int straight = 0;
        for (int k = 0; k < ArmCount(); ++k) straight += Code(k) == 4;
        // Two arms share the straight code, so the code cannot tell them apart and the measured
        // angle decides.
        if (straight == 2) {
            Set(static_cast<uint8_t>(geo_.TurnSector(L(), M())), 1);
            return;
        }
    }
    Set(static_cast<uint8_t>(t_), 1);
}

}  // namespace

// links and records run in parallel and hold count entries each, beginning with the joint to
// classify. A count of 0 or less, or a null array, returns 0 with nothing written.
int ClassifyInstruction(RoadView& view, GuidanceInfoLayer* guidance, int count, const LinkRef* links,
                        RouteInstruction* records) {
    if (count <= 0 || !links || !records) return 0;
    Classifier c(view, guidance, count, links, records);
    return c.Run();
}

}  // namespace nav
