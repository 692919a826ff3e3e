// Link sequences of restriction formats 1 and 4: turn prohibitions and
// avoid marks over two or more links, checked where a search direction
// completes one, where the two directions join, and along a finished path.
#include <algorithm>

#include "nav/routing/search_frontier.h"
#include "search_constants.h"

namespace nav {

namespace {

// Direction included, unlike SameLink of link_words.h.
bool SameDirectedLink(const LinkRef& a, const LinkRef& b) { return LinkRefEqual(a, b); }

}  // namespace

// The code holds one bit per cost mode: in mode 3, code 0x08 applies. Outside the sign format,
// restriction level 2 or higher also lets bit 0x02 apply in every mode. A timed sequence is
// dropped when time restrictions are off or the time is known to lie outside; if its time domain
// cannot be evaluated, it applies.
bool SearchFrontier::SequenceApplies(const RoadNetLevel* level, uint16_t code, int position,
                                     uint32_t time, int valueA) const {
    const int format = params_->vehicleProfile.format;
    const bool mask = ((code >> params_->costMode) & 1) != 0 ||
                      (format != kFormatSigns && params_->restrictionLevel >= 2 && (code & 0x02));
    if (!mask) return false;
    if (CodeTimed(code)) {
        if (!params_->useTimeRestrictions) return false;
        int inside = 0;
        const int evaluated = IsTimeDomainActive(level, valueA,
                                                 level->GetTableDValue(static_cast<uint16_t>(position)),
                                                 time, &inside, kTimeArgument);
        if (evaluated && !inside) return false;
    }
    return true;
}

// A word of 0 forbids without condition. Any other word is a vehicle limit, which counts only in
// heavy cost modes outside the sign format; elsewhere the sequence does not forbid.
bool SearchFrontier::SequenceForbids(uint32_t word, const RoadNetLevel* level, int valueA,
                                     uint32_t time, uint8_t state) const {
    if (word == 0) return true;
    const int format = params_->vehicleProfile.format;
    if (IsHeavyCostMode(params_->costMode) && format != kFormatSigns) {
        // The limit check writes to its state argument, so it gets a copy and the caller's state
        // stays as it was.
        uint8_t s = state;
        return CheckVehicleLimit({word, 0}, params_->vehicleProfile, &s, params_->useTimeRestrictions != 0,
                                 level, valueA, time, kTimeArgument) == 0;
    }
    return false;
}

// All sequence lookups share this one buffer, which grows but never shrinks. A later call
// overwrites the links and may move the storage, so a returned pointer must not be kept across it.
// The size given is that of the whole buffer and can exceed the level's longest sequence.
LinkRef* SearchFrontier::SequenceBuffer(const RoadNetLevel* level, int* size) {
    const size_t need = static_cast<size_t>(std::max(1, level->LongestSequence()));
    if (sequenceRefs_.size() < need) sequenceRefs_.resize(need);
    *size = static_cast<int>(sequenceRefs_.size());
    return sequenceRefs_.data();
}

// Bit k is set when some sequence starting at the entry's link goes on into arm k, so arms 0 and 2
// give mask 5. Neither kind nor validity is tested here. The tile of e.link must be the loaded
// one, since the level is found by index alone.
uint32_t SearchFrontier::CollectArmMask(const SearchEntry& e, const LinkStepRecord& rec, int armCount) {
    uint32_t mask = 0;
    const RoadNetLevel* level = access_->LevelReader(e.link & kLinkIndexMask);
    if (!level || level->sequenceCount() == 0) return 0;
    int size = 0;
    LinkRef* refs = SequenceBuffer(level, &size);
    int pos = -1, steps = 0;
    uint32_t v32 = 0;
    uint16_t v16 = 0;
    while (level->FindLinkEntries(e.link, forward_, &steps, refs, size, &v32, &v16, &pos)) {
        if (steps < 1) continue;
        for (int k = 0; k < armCount; ++k)
            if (refs[0].column == rec.column && refs[0].row == rec.row && refs[0].word == rec.arms[k])
                mask |= 1u << k;
    }
    return mask;
}

// Returns -1 for a prohibition, 1 for an avoid mark and 0 for neither. The arm's tile must be
// loaded by the caller.
int SearchFrontier::CheckArmSequence(const SearchEntry& e, const LinkRef& arm, uint32_t time) {
    const RoadNetLevel* level = access_->LevelReader(arm.index());
    if (!level || level->sequenceCount() == 0) return 0;
    const LinkRef popped{e.tileX, e.tileY, e.link};
    const int valueA = access_->LinkValueA(arm.word);
    int size = 0;
    LinkRef* refs = SequenceBuffer(level, &size);
    int pos = -1, steps = 0;
    uint32_t v32 = 0;
    uint16_t v16 = 0;
    int verdict = 0;
    // Sequences ending with the arm in driving order (forward) or starting
    // with it (backward); their other links, nearest first, must be the
    // popped link and the path recorded behind it.
    while (level->FindLinkEntries(arm.word, !forward_, &steps, refs, size, &v32, &v16, &pos)) {
        if (steps < 1 || steps > size || !SameDirectedLink(refs[0], popped)) continue;
        const int kind = CodeKind(v16);
        if (kind != 0 && kind != 1) continue;
        if (kind == 0 && !SequenceApplies(level, v16, pos, time, valueA)) continue;
        // With one step the sequence is just the popped link and the arm, already matched above.
        // Longer ones must be followed back through the node table, which needs the tile number of
        // each link; if one is unknown, the sequence is passed over.
        if (steps > 1) {
            sequenceTiles_.resize(static_cast<size_t>(steps));
            int32_t* tiles = sequenceTiles_.data();
            bool known = true;
            for (int k = 0; k < steps; ++k) {
                tiles[k] = k == 0 ? e.tileNumber : access_->TileNumber(refs[k].column, refs[k].row);
                known &= tiles[k] >= 0;
            }
            if (!known || !nodeTable_.VerifyPath(steps, refs, tiles, !forward_, *access_, e.arrivalCode))
                continue;
        }
        if (kind == 1) {
            // The loop goes on after an avoid mark because a later entry may still forbid the arm,
            // and a prohibition outranks the mark.
            verdict = 1;
            continue;
        }
        if (SequenceForbids(v32, level, valueA, time, e.restrictionState)) return -1;
    }
    return verdict;
}

// Compares only the first link after `from`, so a longer avoid sequence already counts at its
// first pair. Unlike CheckArmSequence it loads the tile itself, which changes the loaded tile for
// the caller.
int SearchFrontier::HasSequenceTo(const LinkRef& from, const LinkRef& to) {
    int32_t tileNo = -1;
    if (access_->LoadTile(from.column, from.row, 4, &tileNo) != 0) return 0;
    const RoadNetLevel* level = access_->LevelReader(from.index());
    if (!level || level->sequenceCount() == 0) return 0;
    int size = 0;
    LinkRef* refs = SequenceBuffer(level, &size);
    int pos = -1, steps = 0;
    uint32_t v32 = 0;
    uint16_t v16 = 0;
    while (level->FindLinkEntries(from.word, true, &steps, refs, size, &v32, &v16, &pos))
        if (steps >= 1 && CodeKind(v16) == 1 && SameDirectedLink(refs[0], to)) return 1;
    return 0;
}

}  // namespace nav
