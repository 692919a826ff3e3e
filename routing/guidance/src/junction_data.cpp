/*
 * Encodes into the caller's junction bytes how a route passes a roundabout or a fork. Two
 * functions deal with rings: one walks the whole ring to number and place its exits, the other
 * judges on which side the route leaves a ring link. A third decides whether a fork deserves a
 * remark about going on or leaving. They share a RoadView whose reads by link index apply to the
 * tile loaded last, so a tile load has to come before such reads and be repeated once a helper has
 * looked at a link elsewhere.
 */
#include "nav/guidance/junction_data.h"

#include <algorithm>
#include <vector>

#include "link_words.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/manoeuvre.h"

namespace nav {

namespace {

// The low four bits of the attribute byte hold the link kind; the ramp flag is tested separately,
// so a link can be of some kind and a ramp as well.
bool IsRing(uint8_t byte) {
    const int k = byte & 0x0F;
    return k == kKindRoundabout || k == kKindRing;
}

bool IsConnectorOrRamp(uint8_t byte) {
    const int k = byte & 0x0F;
    return k == kKindConnector || k == kKindTurningConnector || (byte & kAttrRamp);
}

// Loads the tile of l and leaves the view there, so callers reload their own tile before reading
// by index again. A failed load yields 0, which looks like an attribute byte with no flags set.
uint8_t AttrByte(RoadView& view, const LinkRef& l) {
    if (view.LoadTileForLink(l) != 0) return 0;
    return view.GetLinkAttrByte(l.index());
}

// The arms at the end of a route link, with its tile loaded.
bool ArmsAfter(RoadView& view, const LinkRef& l, LinkStepRecord* rec) {
    if (view.LoadTileForLink(l) != 0) return false;
    return view.NextRoadLink(l.word, true, rec) == 0;
}

struct ArmFacts {
    int motorway = 0;
    int importance = 0;
    bool ramp = false;
};

// A failed load returns the defaults: no motorway, importance 0, no ramp. Importance is two bits
// wide, so it runs from 0 to 3.
ArmFacts Facts(RoadView& view, const LinkRef& l) {
    ArmFacts f;
    if (view.LoadTileForLink(l) != 0) return f;
    LinkAttributes a;
    view.GetLinkAttributes(l.index(), &a);
    f.motorway = a.attrByte & 1;
    f.importance = a.endNodeBits & 3;
    f.ramp = (view.GetLinkAttrByte(l.index()) & kAttrRamp) != 0;
    return f;
}

}  // namespace

// Turns distances along the ring into sixteenths of its length, one byte per exit. The clamping
// and spreading below count on metres being in ascending order. With count 0 or less, out is not
// touched.
void ExitSixteenths(uint32_t total, int count, const uint32_t* metres, bool lastZero, uint8_t* out) {
    if (count <= 0) return;
    // Keeps the division below from dividing by zero.
    if (total == 0) total = 1;
    for (int k = 0; k < count; ++k) {
        // Adding a thirty-second of the total rounds to the nearest sixteenth: with total 320 and
        // 75 m, (75 + 10) * 16 / 320 gives 4, where plain division would give 3. The 64-bit type
        // keeps the product from overflowing.
        const uint64_t v = (uint64_t{metres[k]} + total / 32) * 16 / total;
        // The cap at 255 keeps a large value from wrapping in the byte; the loop two lines on then
        // brings it to 15.
        out[k] = static_cast<uint8_t>(std::min<uint64_t>(v, 255));
    }
    // Zero is reserved for the lastZero mark, so ordinary exits are held within 1 to 15. Each loop
    // stops at the first value already in range, which suffices for ascending input.
    for (int k = 0; k < count && out[k] == 0; ++k) out[k] = 1;
    for (int k = count - 1; k >= 0 && out[k] > 15; --k) out[k] = 15;
    // Has to follow the clamping, which would otherwise turn this 0 into 1.
    if (lastZero) out[count - 1] = 0;
    // Pull equal neighbours apart: the earlier one down while it stays
    // above its predecessor and above 0 ...
    for (int k = 0; k + 1 < count; ++k) {
        // Together the two passes turn 5, 5, 5 into 4, 5, 5 and then 4, 5, 6. Where there is no
        // room, equal values stay, as in 1, 1, 2.
        if (out[k] != out[k + 1]) continue;
        const int below = k > 0 ? out[k - 1] : 0;
        if (out[k] - 1 > below && out[k] - 1 > 0) --out[k];
    }
    // ... then the later one up while it stays below its successor and 16.
    for (int k = count - 1; k > 0; --k) {
        if (out[k] != out[k - 1]) continue;
        const int above = k + 1 < count ? out[k + 1] : 16;
        if (out[k] + 1 < above && out[k] + 1 < 16) ++out[k];
    }
}

// Expects links[0] as the approach and links[1] as the first ring link. Writes the number of
// stored positions, the exit number, then one sixteenth per position, so junction needs room for 2
// + kMaxExitPositions bytes. Whenever it returns false, junction is unchanged. Example: single
// exits at 60 m and 120 m on a 320 m ring, the route taking the second, give 2, 2, 3, 6.
bool AnalyseRoundabout(RoadView& view, int count, const LinkRef* links, uint8_t* junction) {
    if (count < 2) return false;
    const LinkRef first = links[1];
    if (view.LoadTileForLink(first) != 0) return false;
    LinkAttributes attr;
    view.GetLinkAttributes(first.index(), &attr);
    // The level bit of the first ring link decides which way exits are ordered and which side
    // counts as the inside of the ring.
    const int w = attr.levelBit ? 1 : 0;
    JunctionGeometry geo(view);

    std::vector<uint32_t> positions;
    int exitNumber = 0;
    bool following = true;
    bool lastZero = false;
    int routeAt = 1;  // the route link the ring walk is on while it follows
    uint32_t total = 0;
    LinkRef at = first;
    bool closed = false;
    // The walk goes on after the route has left, because the sixteenths need the length of the
    // full ring. The step limit ends it on a ring that never comes back to its first link.
    for (int step = 0; step < kMaxRingWalk; ++step) {
        if (view.LoadTileForLink(at) != 0) return false;
        total += view.GetLinkLength(at.index());
        LinkStepRecord rec;
        if (view.NextRoadLink(at.word, true, &rec) != 0) return false;
        LinkRef next;
        if (rec.armCount == 0) {
            // A tile edge: the ring goes on in the next tile.
            next = LinkRef{rec.column, rec.row, rec.arms[0]};
        } else {
            if (rec.armCount < 2) return false;
            const int n = std::min<int>(rec.armCount, kMaxStepArms);
            const uint16_t inArm = Flip(at.word);
            int cont = -1;
            std::vector<uint16_t> exits;
            int entries = 0;
            for (int k = 0; k < n; ++k) {
                const uint16_t a = rec.arms[static_cast<size_t>(k)];
                if (a == inArm) continue;
                const LinkRef ref{rec.column, rec.row, a};
                // Sorts the arms other than the arriving one: a ring link continues the walk, a
                // non-zero turn code makes an exit, and a zero code an arm that can only be
                // entered from.
                if (IsRing(AttrByte(view, ref))) cont = k;
                else if (rec.turnCodes[static_cast<size_t>(k)] != 0) exits.push_back(a);
                else ++entries;
            }
            // AttrByte has loaded the tile of the arms, so the tile of the arriving link is
            // brought back.
            if (view.LoadTileForLink(at) != 0) return false;
            if (cont < 0) return false;
            const uint16_t contArm = rec.arms[static_cast<size_t>(cont)];
            next = LinkRef{rec.column, rec.row, contArm};
            int routeExit = -1;  // index into exits
            bool leaves = false;
            if (following && routeAt + 1 < count) {
                const LinkRef& rn = links[routeAt + 1];
                // The word has to match too, so the route must run along the ring link in the
                // direction of the walk.
                if (SameLink(rn, next) && rn.word == contArm) {
                    ++routeAt;
                } else if (rn.column == rec.column && rn.row == rec.row) {
                    auto it = std::find(exits.begin(), exits.end(), rn.word);
                    bool isArm = false;
                    for (int k = 0; k < n; ++k) isArm |= rec.arms[static_cast<size_t>(k)] == rn.word;
                    if (isArm) {
                        // The route may take an arm whose turn code is 0; it is added to the exits
                        // so that it can still be counted.
                        if (it == exits.end()) {
                            exits.push_back(rn.word);
                            it = exits.end() - 1;
                        }
                        routeExit = static_cast<int>(it - exits.begin());
                        leaves = true;
                    }
                }
            }
            if (n > 2 && following) {
                // Remembered by its word, since the sort and the removals below make the index
                // routeExit meaningless.
                const uint16_t chosen = routeExit >= 0 ? exits[static_cast<size_t>(routeExit)] : 0;
                // Order seen from the arriving ring link: right to left on a
                // ring of level bit 0, left to right on one of level bit 1.
                std::stable_sort(exits.begin(), exits.end(), [&](uint16_t x, uint16_t y) {
                    const int c = geo.CompareArmSide(at, x, rec, y);
                    return w == 0 ? c == 1 : c == -1;
                });
                const int inner = w == 0 ? -1 : 1;
                bool chosenInner = false;
                // Exits on the inner side of the ring continuation sit at the back after sorting.
                // They are dropped from the count, and if the route takes one, the exit number
                // becomes a side code instead.
                while (!exits.empty() && geo.CompareArmSide(at, exits.back(), rec, contArm) == inner) {
                    if (exits.back() == chosen && leaves) chosenInner = true;
                    exits.pop_back();
                }
                if (leaves && chosenInner) {
                    exitNumber = w == 0 ? kExitSideLeft : kExitSideRight;
                } else {
                    // Counts exits up to and including the route's own, or all of them when the
                    // route stays on the ring.
                    int counted = 0;
                    for (uint16_t e : exits) {
                        ++counted;
                        if (leaves && e == chosen) break;
                    }
                    if (leaves && std::find(exits.begin(), exits.end(), chosen) == exits.end()) counted = 0;
                    exitNumber += counted;
                    // A node whose only exit and only entry are the two
                    // carriageways of one road: the exit counts at the next
                    // node, half a ring link on.
                    uint32_t pos = total;
                    bool carriageway = false;
                    if (exits.size() == 1 && entries == 1) {
                        for (int k = 0; k < n; ++k) {
                            const uint16_t a = rec.arms[static_cast<size_t>(k)];
                            if (a == inArm || k == cont || a == exits[0]) continue;
                            const LinkRef e{rec.column, rec.row, exits[0]};
                            const LinkRef o{rec.column, rec.row, a};
                            // Both arms lie in the tile of the node, so one load serves the reads
                            // for the pair.
                            if (view.LoadTileForLink(e) != 0) break;
                            const uint8_t be = view.GetLinkAttrByte(e.index());
                            const uint8_t bo = view.GetLinkAttrByte(o.index());
                            const uint16_t we = view.GetLinkOneWay(e.index());
                            const uint16_t wo = view.GetLinkOneWay(o.index());
                            const bool oneWay = we != kDirMask && we != 0 && wo != kDirMask && wo != 0;
                            const bool bothA = view.IsLinkInBitSetA(e.index()) && view.IsLinkInBitSetA(o.index());
                            const int ke = be & 0x0F, ko = bo & 0x0F;
                            carriageway = (oneWay && bothA) || (ke == kKindConnector && ko == kKindConnector) ||
                                          (ke == kKindTurningConnector && ko == kKindTurningConnector) ||
                                          ((be & kAttrRamp) && (bo & kAttrRamp));
                            break;
                        }
                        // The length of the next ring link can only be read with its own tile
                        // loaded, which the pair check may have replaced.
                        if (view.LoadTileForLink(next) == 0 && carriageway)
                            pos += view.GetLinkLength(next.index()) / 2;
                    }
                    // Exits at one node get the same distance; ExitSixteenths pulls them apart
                    // later.
                    for (int k = 0; k < counted; ++k) positions.push_back(pos);
                    if (leaves && carriageway) lastZero = true;
                }
            }
            // From here on the walk only adds up length; no more exits are counted or placed.
            if (leaves) following = false;
        }
        if (SameLink(next, first)) {
            closed = true;
            break;
        }
        at = next;
    }
    if (!closed) return false;
    if (following && routeAt + 1 >= count) {
        // The route ends on the ring: nothing to count.
    }
    if (exitNumber == 0) return false;
    // The route leaves by the link it came in on.
    if (count > 2 && !positions.empty()) {
        // The min keeps the index inside links when the route has no link after the ring.
        const LinkRef& exit = links[std::min(routeAt + 1, count - 1)];
        if (SameLink(exit, links[0])) lastZero = true;
    }
    // Positions beyond kMaxExitPositions are dropped while the exit number keeps the full count.
    // The zero mark is passed on only if nothing was dropped, since otherwise the last stored
    // position would belong to an earlier exit.
    const int stored = std::min<int>(static_cast<int>(positions.size()), kMaxExitPositions);
    junction[0] = static_cast<uint8_t>(stored);
    junction[1] = static_cast<uint8_t>(exitNumber);
    ExitSixteenths(total, stored, positions.data(), lastZero && stored == static_cast<int>(positions.size()),
                   junction + 2);
    return true;
}

// Expects links[0] as the last ring link and links[1] as the link out. Only junction[0] is
// written, and it stays kExitSideNone when the arms cannot be read.
void RoundaboutExitSide(RoadView& view, int count, const LinkRef* links, uint8_t* junction) {
    junction[0] = kExitSideNone;
    if (count < 2) return;
    const LinkRef& ring = links[0];
    LinkStepRecord rec;
    if (!ArmsAfter(view, ring, &rec)) return;
    LinkAttributes attr;
    // Relies on ArmsAfter having just loaded the tile of the ring link.
    view.GetLinkAttributes(ring.index(), &attr);
    const int w = attr.levelBit ? 1 : 0;
    const uint16_t inArm = Flip(ring.word);
    int cont = -1;
    const int n = std::min<int>(rec.armCount, kMaxStepArms);
    for (int k = 0; k < n; ++k) {
        const uint16_t a = rec.arms[static_cast<size_t>(k)];
        if (a != inArm && IsRing(AttrByte(view, LinkRef{rec.column, rec.row, a}))) cont = k;
    }
    // The ring test in the loop may have moved the view to the tile of the arms.
    view.LoadTileForLink(ring);
    JunctionGeometry geo(view);
    // Same comparison as the inner-side test in AnalyseRoundabout: the exit against the ring
    // continuation. Without a continuing ring arm, the plain turn side from ring link to exit
    // decides.
    const int d = cont >= 0 ? geo.CompareArmSide(ring, links[1].word, rec, rec.arms[static_cast<size_t>(cont)])
                            : geo.TurnSide(ring, links[1]);
    if (d == -1 && w == 0) junction[0] = kExitSideLeft;
    else if (d == 1 && w == 1) junction[0] = kExitSideRight;
    else junction[0] = kExitSideNone;
}

// Expects links[0] as the link into the fork and links[1] as the link out. The result is set to
// kForkNothing first, so every early return means there is nothing to say.
void ForkContinuation(RoadView& view, int count, const LinkRef* links, uint8_t* junction) {
    junction[0] = kForkNothing;
    if (count < 2) return;
    const LinkRef& in = links[0];
    const LinkRef& out = links[1];
    const uint8_t inByte = AttrByte(view, in);
    if (IsConnectorOrRamp(inByte)) return;
    if (view.LoadTileForLink(in) != 0) return;
    const bool motorway = view.IsLinkFlag0(in.index()) != 0;
    LinkStepRecord rec;
    if (!ArmsAfter(view, in, &rec)) return;
    const int n = std::min<int>(rec.armCount, kMaxStepArms);
    const uint16_t inArm = Flip(in.word);
    int other = -1, others = 0;
    for (int k = 0; k < n; ++k) {
        const uint16_t a = rec.arms[static_cast<size_t>(k)];
        // A turn code of 0 rules an arm out as an alternative. Exactly one other arm must remain;
        // a tile edge has no arms and so ends here too.
        if (a == inArm || a == out.word || rec.turnCodes[static_cast<size_t>(k)] == 0) continue;
        other = k;
        ++others;
    }
    if (others != 1) return;
    const LinkRef otherRef{rec.column, rec.row, rec.arms[static_cast<size_t>(other)]};
    const uint8_t otherCode = rec.turnCodes[static_cast<size_t>(other)];
    if (motorway) {
        // Three arms are the way in, the way out and the single alternative.
        if (n != 3) return;
        const ArmFacts o = Facts(view, out);
        const ArmFacts x = Facts(view, otherRef);
        // A larger importance value is the more important road, as the
        // card and the cost tables have it (a motorway outranks its ramp).
        if (o.motorway && o.ramp) {
            if (!x.ramp && x.importance > o.importance) junction[0] = kForkNoFollowUp;
        } else if (o.motorway) {
            // Example: staying on a motorway of importance 3 past a ramp of importance 1 gives
            // kForkStraightOn; at equal importance nothing is reported.
            if ((!x.motorway || x.ramp) && x.importance < o.importance) junction[0] = kForkStraightOn;
        } else if (x.motorway && !x.ramp) {
            junction[0] = kForkLeaveMotorway;
        }
        return;
    }
    // Ordinary form: the route goes straight on for at least 100 m.
    uint32_t run = 0;
    // Sums the links after the fork, without the arriving one: 40 m and then 70 m make 110 and end
    // the loop. A route that stops short of 100 m gets no remark.
    for (int i = 0; i + 1 < count && run < 100; ++i) {
        LinkStepRecord at;
        if (!ArmsAfter(view, links[i], &at)) return;
        // Stays -1 when the next route link is not among the arms, which ends the check without a
        // remark.
        int code = -1;
        for (int k = 0; k < std::min<int>(at.armCount, kMaxStepArms); ++k)
            if (at.arms[static_cast<size_t>(k)] == links[i + 1].word && at.column == links[i + 1].column &&
                at.row == links[i + 1].row)
                code = at.turnCodes[static_cast<size_t>(k)];
        if (at.armCount == 0) code = 4;  // a tile edge goes straight on
        if (code != 4 && code != kTurnOnlyWayOn) return;
        if (view.LoadTileForLink(links[i + 1]) != 0) return;
        run += view.GetLinkLength(links[i + 1].index());
    }
    if (run < 100) return;
    const uint8_t outByte = AttrByte(view, out);
    const uint8_t otherByte = AttrByte(view, otherRef);
    const bool outPlain = !IsConnectorOrRamp(outByte);
    const bool otherLinkish = (otherByte & 0x0F) == kKindConnector || (otherByte & kAttrRamp);
    // With one of these four codes the other arm is enough by itself. With any other code, the
    // route must go on along a link that is no connector, turning connector or ramp while the
    // other arm is a connector or ramp.
    if (otherCode == 1 || otherCode == 2 || otherCode == 6 || otherCode == 7 || (outPlain && otherLinkish))
        junction[0] = kForkStraightOn;
}

}  // namespace nav
