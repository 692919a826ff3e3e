// What a manoeuvre needs beyond its code: the exit number and exit
// positions of a roundabout, the side of a roundabout exit, and what
// follows a fork. Each analysis takes the route links from the manoeuvre
// link on (count of them) and fills the 20-byte junction data.
//
// Thread: the caller's road view, on the caller's thread.
#pragma once

#include <cstdint>

#include "nav/guidance/guide_types.h"

namespace nav {

class RoadView;

// Roundabout exit sides and the inner-side exit numbers.
inline constexpr uint8_t kExitSideLeft = 50;
inline constexpr uint8_t kExitSideRight = 51;
inline constexpr uint8_t kExitSideNone = 60;

// Fork continuations.
inline constexpr uint8_t kForkNothing = 0;
inline constexpr uint8_t kForkStraightOn = 1;
inline constexpr uint8_t kForkLeaveMotorway = 2;
inline constexpr uint8_t kForkNoFollowUp = 3;

// A ring that does not come back to its first link within this many links
// is not analysed.
inline constexpr int kMaxRingWalk = 512;
// Exit positions that fit the junction data after its two head bytes.
inline constexpr int kMaxExitPositions = kJunctionDataBytes - 2;

// Code 21 at links[0] (the approach), links[1] the first ring link. True
// with byte 0 the number of exit positions, byte 1 the exit number (from
// 1, or 50/51 for an exit towards the inner side) and the positions in
// sixteenths of the ring from byte 2; false when a node has no arms or no
// ring continuation, the ring does not close, or a tile does not load.
bool AnalyseRoundabout(RoadView& view, int count, const LinkRef* links, uint8_t* junction);

// Code 23 at links[0] (the last ring link), links[1] the exit. Byte 0:
// 50 left, 51 right, 60 neither.
void RoundaboutExitSide(RoadView& view, int count, const LinkRef* links, uint8_t* junction);

// Codes 10 and 12 at links[0] (the in link), links[1] the branch taken.
// Byte 0: 0 nothing follows, 1 straight on, 2 leave the motorway, 3 no
// follow-up.
void ForkContinuation(RoadView& view, int count, const LinkRef* links, uint8_t* junction);

// Turns exit positions (ring metres from the entry) into sixteenths of the
// ring length: first values of 0 become 1, last ones above 15 become 15,
// the last becomes 0 when lastZero, equal neighbours are pulled apart.
void ExitSixteenths(uint32_t total, int count, const uint32_t* metres, bool lastZero, uint8_t* out);

}  // namespace nav
