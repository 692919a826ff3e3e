// Manoeuvre classification: the instruction code and span of the junction
// at the end of a route link, worked out lazily from the arms met at the
// node, their stored turn codes, the links' kinds and bits and, where the
// codes cannot tell two arms apart, the turn angles of the link shapes.
//
// Thread: the classifier reads through the caller's road view and
// guidance layer, which belong to the calling thread.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

class GuidanceInfoLayer;
class RoadView;
struct RouteInstruction;

// Instruction codes written by the classifier (255 and 30 are in route.h).
inline constexpr uint8_t kInstrNone = 0;
inline constexpr uint8_t kInstrStraight = 4;
inline constexpr uint8_t kInstrUTurn = 8;
inline constexpr uint8_t kInstrUTurnDead = 9;
inline constexpr uint8_t kInstrKeepLeft = 10;
inline constexpr uint8_t kInstrKeepCentre = 11;
inline constexpr uint8_t kInstrKeepRight = 12;
inline constexpr uint8_t kInstrExitLeft = 13;
inline constexpr uint8_t kInstrExitRight = 14;
inline constexpr uint8_t kInstrFollowLeft = 15;
inline constexpr uint8_t kInstrFollowRight = 16;
inline constexpr uint8_t kInstrPrepareLeft = 17;
inline constexpr uint8_t kInstrPrepareRight = 18;
inline constexpr uint8_t kInstrRampLeft = 19;
inline constexpr uint8_t kInstrRampRight = 20;
inline constexpr uint8_t kInstrRoundaboutEnter = 21;
inline constexpr uint8_t kInstrRoundaboutInside = 22;
inline constexpr uint8_t kInstrRoundaboutLeave = 23;
inline constexpr uint8_t kInstrBoatFerry = 24;
inline constexpr uint8_t kInstrRailFerry = 25;
inline constexpr uint8_t kInstrLeaveFerry = 26;
inline constexpr uint8_t kInstrKind9Run = 27;
inline constexpr uint8_t kInstrKind3Run = 28;
inline constexpr uint8_t kInstrNoWayOn = 29;

// Link kinds (low four bits of the geometry attribute byte) and bits.
inline constexpr uint8_t kKindRoundabout = 1;
inline constexpr uint8_t kKindRing = 2;
inline constexpr uint8_t kKindSlipLane = 3;
inline constexpr uint8_t kKindConnector = 6;
inline constexpr uint8_t kKindTurningConnector = 8;
inline constexpr uint8_t kKindLaneRun = 9;
inline constexpr uint8_t kAttrSpecialArm = 0x08;
inline constexpr uint8_t kAttrRamp = 0x10;

// Spans are stored in a byte; runs are followed no further.
inline constexpr int kMaxInstructionSpan = 255;

struct JunctionArms {
    // Arms whose turn code is not 0; 1 for a node without arms.
    static int CountArms(const LinkStepRecord& r);
    // Arms whose turn code is neither 0 nor 8; 1 for a node without arms.
    static int CountArmsNoUTurn(const LinkStepRecord& r);
};

// Geometry of a junction seen from an in link (direction bits give the
// travel). Every call loads the tiles it needs into the view.
class JunctionGeometry {
public:
    explicit JunctionGeometry(RoadView& view) : view_(view) {}

    // Angle in radians from the in link's approach to the out link's first
    // shape point, 0..2 pi: about pi straight on, below pi to the right.
    // NaN when a link cannot be read.
    double TurnAngle(const LinkRef& in, const LinkRef& out);
    int TurnSector(const LinkRef& in, const LinkRef& out);  // 1..7
    int TurnSide(const LinkRef& in, const LinkRef& out);    // 1 right, -1 left
    // 1 + the arms (other than the in arm and arm n) turning off further
    // right than arm n; 1 is the rightmost. The arms are those at the end
    // of the in link, in its tile.
    int ArmRank(const LinkRef& in, const LinkStepRecord& arms, int n);
    // 1 when arm x lies right of arm y, -1 left, 0 when x is not an arm
    // with turn code 1..7.
    int CompareArmSide(const LinkRef& in, uint16_t x, const LinkStepRecord& arms, uint16_t y);
    // CompareArmSide of the out arm against the last other arm with turn
    // code 1..7; 0 without one.
    int CompareWithOtherArm(const LinkRef& in, uint16_t out, const LinkStepRecord& arms);
    // Sector of two links that need not meet at one node (connector runs),
    // with sharp turns across a divided road told as U-turns (8, or 9
    // between two ramps).
    int ClassifyByGeometry(const LinkRef& in, uint8_t inByte, const LinkRef& out, uint8_t outByte,
                           int drivingSide);
    // True when the ring links from start lead back to it; a walk of more
    // links than kMaxRingLinks answers false.
    bool IsClosedRing(const LinkRef& start);

    static constexpr int kMaxRingLinks = 512;

private:
    bool TravelPoints(const LinkRef& link, std::vector<MapPoint>* out);
    bool FirstPointAfterStart(const LinkRef& link, MapPoint* point);
    std::vector<MapPoint> line_;
    RoadView& view_;
};

// Classifies the first of count records (route link links[0] is the in
// link, links[1] the out link; later ones bound the runs followed) when
// its code is 255. 0, or the error of a tile that does not load. The
// guidance layer may be null (no lane forks then).
int ClassifyInstruction(RoadView& view, GuidanceInfoLayer* guidance, int count, const LinkRef* links,
                        RouteInstruction* records);

}  // namespace nav
