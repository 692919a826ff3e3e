// Cost and time of a finished path, and the check of the joint where the
// two search directions met.
#include <algorithm>

#include "nav/routing/search_frontier.h"
#include "search_constants.h"

namespace nav {

namespace {

uint64_t Clamp32(uint64_t v) { return std::min<uint64_t>(v, 0xFFFFFFFFu); }

// The first equal link decides when a link is listed twice. -1 means not listed or listed without
// a value, and the caller then counts the full length.
int ValueOfCandidate(const std::vector<LinkRef>& links, const std::vector<int32_t>& values,
                     const LinkRef& l) {
    for (size_t i = 0; i < links.size(); ++i)
        if (LinkRefEqual(links[i], l)) return i < values.size() ? values[i] : -1;
    return -1;
}

// The arm of `to` at the node reached along `from`; -1 when none.
int FindArm(RoadAccess* access, const LinkRef& from, const LinkRef& to, LinkStepRecord* rec) {
    int32_t tileNo = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (access->LoadTile(from.column, from.row, attempt == 0 ? 4 : 4, &tileNo) != 0) return -1;
        if (access->NextRoadLink(from.word, true, rec) != 0) return -1;
        // A record without arms still holds the one continuing link in slot 0, so that slot is
        // compared too.
        const int count = rec->armCount == 0 ? 1 : std::min<int>(rec->armCount, kMaxStepArms);
        // The whole word is compared, so `to` has to carry the direction in which it leaves the
        // node.
        for (int k = 0; k < count; ++k)
            if (rec->arms[k] == to.word && rec->column == to.column && rec->row == to.row) return k;
    }
    return -1;
}

}  // namespace

// Prices the path anew from its links, reading nothing from the node table: each link's own cost
// first, then the turn into the next one. It needs params_ from a started search. A link whose
// tile cannot be loaded adds nothing, an empty path costs 0, and seconds may be null.
uint32_t SearchFrontier::PathCost(int n, const LinkRef* path, uint32_t* seconds) {
    uint64_t sum = 0;
    uint64_t units = 0;
    bool zone = false;
    bool surcharged = false;
    // Kept apart from the unsigned sum because the correction for a manoeuvre is negative when its
    // single turns cost more than one U-turn.
    int64_t adjust = 0;
    // These three carry an unfinished manoeuvre from one link to the next; a turnPath of 0 means
    // that none is open.
    uint16_t arrival = 0xFFFF, turnPath = 0, turnKey = 0;
    const SearchParams& p = *params_;
    for (int i = 0; i < n; ++i) {
        const LinkRef& link = path[i];
        int32_t tileNo = -1;
        if (access_->LoadTile(link.column, link.row, 4, &tileNo) != 0) continue;
        const int level = std::max(0, access_->LevelOfLink(link.index()));
        LinkAttributes a;
        access_->GetLinkAttributes(link.index(), &a);
        uint8_t state = kStatePassAllowed;
        ArmMarks marks;
        // The time passed is that of the links before this one, so timed restrictions are judged
        // at the moment the link is entered.
        const bool allowed =
            CheckArm(link, a, 0, &state, Clamp32(units) & 0xFFFFFFFFu, &marks) != 0;
        uint64_t len = a.lengthWord & kLinkIndexMask;
        // Only a percentage of the first link is driven: a value of 40 on a length of 250 leaves
        // 100. The last link is cut the same way by its target value.
        if (i == 0) {
            int v = ValueOfCandidate(p.startLinks, p.startValues, link);
            if (v >= 0) len = len * static_cast<uint32_t>(v) / 100;
        }
        if (i == n - 1) {
            int v = ValueOfCandidate(p.targetLinks, p.targetValues, link);
            if (v >= 0) len = len * static_cast<uint32_t>(v) / 100;
        }
        LinkCost c = BaseCost(a, level, static_cast<uint32_t>(len + 1));
        units += c.time;
        uint64_t w = c.base;
        const bool exitCounts = p.refuseMarkedLinks || !a.bitD;
        if (allowed && !marks.accessFlag && exitCounts) w = std::min<uint64_t>(w * p.accessExitFactor, uint64_t{1} << 62);
        // zone stays set once an access link was met. Every later link without the flag then takes
        // the factor if exitCounts holds, while the surcharge is added once for the whole path,
        // however many zones it leaves.
        if (marks.accessFlag) zone = true;
        else if (zone && exitCounts) {
            w = std::min<uint64_t>(w * p.accessExitFactor, uint64_t{1} << 62);
            if (!surcharged) {
                sum += p.accessExitSurcharge;
                surcharged = true;
            }
        }
        // A link that CheckArm refuses makes the path dearer but does not reject it.
        if (!allowed) w = std::min<uint64_t>(w * p.notAllowedStartFactor, uint64_t{1} << 62);
        w = Multipliers(w, a, marks, link.index(), link);
        sum += w;
        if (i > 0 && marks.alongSign) {
            // The turn into this link was recorded below; a U-turn is free of it.
            LinkStepRecord rec;
            int k = FindArm(access_, path[i - 1], link, &rec);
            if (k >= 0 && rec.turnCodes[k] != kTurnUTurn) sum += p.avoidSurcharge;
        }
        if (i < n - 1) {
            LinkStepRecord rec;
            // This call also loads the tile of `link` again, which the lookup for the sign
            // surcharge above may have replaced; TraceCrossing reads the link's attributes from
            // the loaded tile.
            int k = FindArm(access_, link, path[i + 1], &rec);
            if (k >= 0) {
                // The manoeuvre over several links, traced as the search does.
                int j = 0;
                for (int x = 0; x < std::min<int>(rec.armCount, kMaxStepArms); ++x)
                    if ((rec.arms[x] & kLinkIndexMask) == link.index() && rec.column == link.column &&
                        rec.row == link.row)
                        j = x;
                uint16_t nextArrival = static_cast<uint16_t>(0xFFF0 | j);
                uint8_t turn = rec.turnCodes[k];
                uint16_t nextPath = turnPath, nextKey = turnKey;
                // An open manoeuvre takes one more digit in both codes. With arrival 0xFFF1, path
                // 0xFF03, arrival slot 2 and turn 4, the lowest F of the arrival becomes 2, giving
                // 0xFF21, and the lowest 0 of the path becomes 4, giving 0xFF43.
                if (turnPath != 0) {
                    nextArrival = arrival;
                    for (int slot = 0; slot < 4; ++slot)
                        if (((nextArrival >> (4 * slot)) & 0xF) == 0xF) {
                            nextArrival = static_cast<uint16_t>((nextArrival & ~(0xF << (4 * slot))) | (j << (4 * slot)));
                            break;
                        }
                    for (int slot = 1; slot < 4; ++slot) {
                        const int nib = (nextPath >> (4 * slot)) & 0xF;
                        if (nib == 0xF) break;
                        if (nib == 0) {
                            nextPath = static_cast<uint16_t>(nextPath | ((turn & 0xF) << (4 * slot)));
                            break;
                        }
                    }
                } else if (p.vehicleProfile.format == kFormatSigns && rec.armCount == 3 &&
                           (rec.armFlags[j] & kArmFlagTurnBit3)) {
                    const Crossing c = TraceCrossing(link, rec, j);
                    // The traced manoeuvre matters only if the path really takes its arm. A direct
                    // U-turn is priced at once by replacing the turn code; a longer one opens a
                    // turn path that the following links fill.
                    if (c.arm == k) {
                        if (c.uTurn) turn = kTurnUTurn;
                        else {
                            nextPath = c.turnPath;
                            nextKey = c.key;
                        }
                    }
                }
                const uint8_t code = turn % 12;
                sum += p.turnCost[a.levelBit ? kMirrorTurn[code] : code];
                // Returns 0 while slots are open. Once the path is full and the key matches, it
                // gives the U-turn cost less the turns already in sum. For 0xFF43 with U-turn cost
                // 900 and turn 3 costing 100 that is 800, as code 4 is not deducted. It clears
                // nextPath, so this must run before turnPath is stored.
                adjust += TurnPathCost(&nextPath, nextKey, nextArrival, a.levelBit);
                turnPath = nextPath;
                turnKey = nextKey;
                arrival = nextArrival;
                if (rec.armFlags[k] & 0x04) sum += p.flaggedArmSurcharge;
                if ((rec.armFlags[k] & kArmFlagEntryBit14) && HasSequenceTo(link, path[i + 1]))
                    sum += p.avoidSurcharge;
            }
        }
    }
    const uint32_t u = static_cast<uint32_t>(Clamp32(units));
    if (seconds) *seconds = TimeUnitsToSeconds(p.timeScale, u);
    // Halving the range leaves room to add the signed correction without overflow; a negative
    // total counts as 0.
    const int64_t total = static_cast<int64_t>(std::min<uint64_t>(sum, INT64_MAX / 2)) + adjust;
    return static_cast<uint32_t>(Clamp32(total < 0 ? 0 : static_cast<uint64_t>(total)));
}

// b is the index of the last link of the first part, so the joint lies between b and b + 1.
// Returns 1 when the path may pass there and 0 when the turn or a link sequence forbids it.
int SearchFrontier::CheckJoin(int n, const LinkRef* path, int b, uint8_t restrictionState) {
    if (b + 1 < n && b >= 0) {
        const LinkRef& x = path[b];
        const LinkRef& y = path[b + 1];
        // Both links' attributes are read from one loaded tile, so the turn is tested only when
        // they share it. There, a missing arm or turn code 0 refuses the joint.
        if (x.column == y.column && x.row == y.row) {
            int32_t tileNo = -1;
            if (access_->LoadTile(x.column, x.row, 4, &tileNo) != 0) return 0;
            LinkAttributes ax, ay;
            access_->GetLinkAttributes(x.index(), &ax);
            access_->GetLinkAttributes(y.index(), &ay);
            if ((ax.lengthWord & kDirMask) != 0 && (ay.lengthWord & kDirMask) != 0) {
                LinkStepRecord rec;
                int k = FindArm(access_, x, y, &rec);
                if (k < 0 || rec.turnCodes[k] == 0) return 0;
            }
        }
    }
    if (params_->vehicleProfile.format == kFormatSigns) return 1;
    // Kind-0 sequences that start at or before the joint and run across it.
    // A sequence lies in the level of its first link, so every link of the
    // first part whose level holds sequences long enough to reach the
    // joint is looked at.
    for (int k = 0; b - k >= 0; ++k) {
        const LinkRef& first = path[b - k];
        int32_t tileNo = -1;
        if (access_->LoadTile(first.column, first.row, 4, &tileNo) != 0) continue;
        const RoadNetLevel* level = access_->LevelReader(first.index());
        // Starting k links before the joint, a sequence needs k + 2 links to reach the first link
        // behind it: with k = 1 these are path[b - 1], path[b] and path[b + 1].
        if (!level || level->sequenceCount() == 0 || level->LongestSequence() < k + 2) continue;
        const int valueA = access_->LinkValueA(first.word);
        int size = 0;
        LinkRef* refs = SequenceBuffer(level, &size);
        int pos = -1, steps = 0;
        uint32_t v32 = 0;
        uint16_t v16 = 0;
        while (level->FindLinkEntries(first.word, true, &steps, refs, size, &v32, &v16, &pos)) {
            // steps counts the links after the first, so the last one compared is path[b - k +
            // steps], which must exist. With n = 6, b = 3 and k = 1, at most 3 steps fit.
            if (steps < 1 || steps > size || CodeKind(v16) != 0 || b - k + steps >= n) continue;
            bool equal = true;
            for (int s = 0; s < steps && equal; ++s) equal = LinkRefEqual(refs[s], path[b - k + 1 + s]);
            if (!equal || !SequenceApplies(level, v16, pos, 0, valueA)) continue;
            if (SequenceForbids(v32, level, valueA, 0, restrictionState)) return 0;
        }
    }
    return 1;
}

}  // namespace nav
