// Manoeuvres over several links on maps of restriction format 2: turning
// back through the short connector links between the two carriageways of
// a divided road is priced as one U-turn, not as the sum of its turns.
//
// A turn path holds up to four 4-bit turn codes, lowest first; 0 marks an
// open slot still to be filled by the next links, 15 ends the path. The
// key is the arrival code the exit link must carry for the manoeuvre to
// be the traced one.
#include <algorithm>

#include "nav/routing/search_frontier.h"

namespace nav {

namespace {

constexpr uint8_t kMirror[12] = {0, 7, 6, 5, 4, 3, 2, 1, 8, 9, 10, 11};
constexpr int kMaxChain = 3;

int InLinkIndex(const LinkStepRecord& rec, const LinkRef& link) {
    const int count = std::min<int>(rec.armCount, kMaxStepArms);
    for (int k = 0; k < count; ++k)
        if ((rec.arms[k] & kLinkIndexMask) == link.index() && rec.column == link.column &&
            rec.row == link.row)
            return k;
    return -1;
}

}  // namespace

bool SearchFrontier::IsConnector(const LinkStepRecord& rec, int k) {
    if (rec.armFlags[k] & kArmFlagTurnBit3) return true;
    const RoadNetLevel* level = access_->LevelReader(rec.arms[k] & kLinkIndexMask);
    return level && level->BitB(rec.arms[k] & kLinkIndexMask);
}

SearchFrontier::Crossing SearchFrontier::TraceCrossing(const LinkRef& popped,
                                                       const LinkStepRecord& rec, int j) {
    Crossing out;
    LinkAttributes pa;
    access_->GetLinkAttributes(popped.index(), &pa);
    const bool lb = pa.levelBit != 0;
    // The arm after the arrival arm in the node's rotation, the way the
    // driving side turns back.
    const int next = (j + ((forward_ != lb) ? 1 : 2)) % 3;
    const uint16_t first = rec.arms[next];
    if (!(first & kDirMask)) return out;
    const RoadNetLevel* level = access_->LevelReader(first & kLinkIndexMask);
    if (level && level->BitB(first & kLinkIndexMask)) {
        out.arm = next;
        out.uTurn = true;
        return out;
    }
    if (!(rec.armFlags[next] & kArmFlagTurnBit3)) return out;
    const uint8_t c0 = rec.turnCodes[next];
    const bool accepted = forward_ ? (lb ? c0 >= 4 && c0 <= 6 : c0 >= 2 && c0 <= 4)
                                   : (lb ? c0 >= 6 && c0 <= 7 : c0 >= 1 && c0 <= 2);
    if (!accepted) return out;
    uint16_t key = static_cast<uint16_t>(0xFFF0 | j);
    LinkRef cur{rec.column, rec.row, first};
    int chain = 1;
    for (;;) {
        LinkStepRecord r;
        if (access_->NextRoadLink(cur.word, forward_, &r) != 0 || r.armCount < 2 ||
            r.column != cur.column || r.row != cur.row)
            break;
        const int h = InLinkIndex(r, cur);
        if (h < 0) break;
        key = static_cast<uint16_t>((key & ~(0xF << (4 * chain))) | (h << (4 * chain)));
        if (chain == kMaxChain) break;
        int cont = -1;
        for (int k = 0; k < std::min<int>(r.armCount, kMaxStepArms); ++k) {
            if (k == h || !(r.arms[k] & kDirMask)) continue;
            if ((r.turnCodes[k] == 4 || r.turnCodes[k] == kTurnOnlyWayOn) && IsConnector(r, k)) {
                cont = k;
                break;
            }
        }
        if (cont < 0) break;
        cur = LinkRef{r.column, r.row, r.arms[cont]};
        ++chain;
    }
    // Only a chain whose every end was read counts.
    if (((key >> (4 * chain)) & 0xF) == 0xF) return out;
    out.arm = next;
    const uint16_t open[4] = {0, 0xFF00, 0xF000, 0x0000};
    out.turnPath = static_cast<uint16_t>((c0 & 0xF) | open[chain]);
    out.key = key;
    return out;
}

int64_t SearchFrontier::TurnPathCost(uint16_t* turnPath, uint16_t key, uint16_t arrival,
                                     uint8_t levelBit) const {
    const uint16_t tp = *turnPath;
    if (tp == 0) return 0;
    int end = 4;
    for (int i = 0; i < 4; ++i) {
        const int nib = (tp >> (4 * i)) & 0xF;
        if (nib == 0) return 0;  // still open
        if (nib == 0xF) {
            end = i;
            break;
        }
    }
    *turnPath = 0;
    if (key != arrival) return 0;
    int64_t adjust = params_->turnCost[kTurnUTurn];
    for (int i = 0; i < end; ++i) {
        const int code = (tp >> (4 * i)) & 0xF;
        if ((code >= 1 && code <= 3) || (code >= 5 && code <= 7))
            adjust -= params_->turnCost[levelBit ? kMirror[code] : code];
    }
    return adjust;
}

}  // namespace nav
