/*
 * Grows one side of a best-first search over road links. Start puts the start links on the heap;
 * each Step pops one entry, closes its link in the node table and pushes the arms at the node it
 * leads to. An entry carries g, the cost so far, and f, which is g plus an estimate of the cost to
 * the targets. Step reports a meeting when the popped link is in the rejoin set or, without such a
 * set, closed in the other frontier. Start must run before Step, because it sets the parameters
 * and scales; the leftStart_, access zone and level limit values belong to the whole frontier, not
 * to a single path.
 */
#include "nav/routing/search_frontier.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "nav/mapdb/map_header.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/routing/route_request.h"
#include "search_constants.h"

namespace nav {

namespace {

// Start adds this to the initial estimate, and Step does not let bestEstimate_ fall below it.
constexpr uint32_t kEstimateFloor = 128000;
// In the unit of the link lengths; Step treats arms more leniently until this distance is
// exceeded.
constexpr uint32_t kStartPhaseDistance = 1000;

// Brings 64-bit sums back to 32 bits. Larger values are pinned at kOverflowCost, which Step
// recognises and answers with kRouteOverflow.
uint32_t Saturate(uint64_t v) { return v >= kOverflowCost ? kOverflowCost : static_cast<uint32_t>(v); }

// Products past 2^62 are beyond any cost the search keeps; they stay there
// instead of wrapping.
constexpr uint64_t kCostCeiling = uint64_t{1} << 62;
// 2^40 times 2^30 does not fit in 64 bits and gives 2^62. The cap leaves room to add 32-bit
// surcharges and to convert to a signed value afterwards.
uint64_t Mul(uint64_t a, uint64_t b) {
    uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) || r > kCostCeiling ? kCostCeiling : r;
}

// The level is clamped, so an unknown level of -1 is costed as level 0. The top three attribute
// bits are shifted up by one: 0x60 gives 3 + 1 = 4.
int CostIndex(const LinkAttributes& a, int level) {
    return FactorIndex(a.attrByte & 1, std::clamp(level, 0, 4), (a.attrByte >> 5) + 1,
                       a.endNodeBits & 3);
}

bool ContainsLink(const std::vector<LinkRef>& list, const LinkRef& l) {
    for (const LinkRef& x : list)
        if (LinkRefEqual(x, l)) return true;
    return false;
}

// The whole reference (tile, index and direction bits), as LinkRefEqual
// compares it.
uint64_t LinkKey(const LinkRef& l) {
    // Column in bits 0 to 15, row in bits 16 to 31, link word from bit 32. The casts to 16 bits
    // keep a negative column or row from spreading its sign over the other fields.
    return uint64_t{static_cast<uint16_t>(l.column)} | uint64_t{static_cast<uint16_t>(l.row)} << 16 |
           uint64_t{l.word} << 32;
}

}  // namespace

// Root rounded down, found bit by bit without floating point. For 10 the bit starts at 4: 10 >= 4
// leaves 6 and r = 4; then 6 >= 4 + 1 leaves 1 and r = 2 + 1 = 3. Zero gives 0.
uint32_t IntSqrt(uint32_t value) {
    uint32_t r = 0;
    uint32_t bit = 1u << 30;
    while (bit > value) bit >>= 2;
    while (bit != 0) {
        if (value >= r + bit) {
            value -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return r;
}

// The access object is kept as a plain pointer and must outlive the use of the frontier.
int SearchFrontier::Open(RoadAccess* access, uint32_t heapCapacity, MemArena* arenaA,
                         MemArena* arenaB) {
    access_ = access;
    int rc = nodeTable_.Open(access->TileCount(), access->RestrictionFormat(), arenaA, arenaB);
    if (rc != 0) return rc;
    return heap_.Open(heapCapacity);
}

void SearchFrontier::Close() {
    nodeTable_.Reset();
    nodeTable_.UseArena(0);
    rejoinSet_.reset();
}

// A departure time of 0 means that no clock is kept, and the result stays 0 however long the drive
// is.
uint32_t SearchFrontier::CurrentTime(uint32_t timeUnits) const {
    if (!params_ || params_->departureTime == 0) return 0;
    return params_->departureTime + TimeUnitsToSeconds(params_->timeScale, timeUnits);
}

// Takes the smallest scales over the start and target tiles, which keeps the estimate low where
// tiles differ in size. Without any links both become 1; a column scale of 0 also becomes 1
// because Estimate divides by it.
void SearchFrontier::ComputeScales() {
    metresPerColumn_ = metresPerRow_ = 0xFFFFFFFFu;
    auto take = [&](const LinkRef& l) {
        uint32_t c = 0, r = 0;
        access_->TileScale(l.column, l.row, &c, &r);
        metresPerColumn_ = std::min(metresPerColumn_, c);
        metresPerRow_ = std::min(metresPerRow_, r);
    };
    for (const LinkRef& l : params_->startLinks) take(l);
    for (const LinkRef& l : params_->targetLinks) take(l);
    if (metresPerColumn_ == 0 || metresPerColumn_ == 0xFFFFFFFFu) metresPerColumn_ = 1;
    if (metresPerRow_ == 0xFFFFFFFFu) metresPerRow_ = 1;
}

// Depends on the tile alone, so the value for the last tile is cached. The smallest column and row
// gaps are taken separately and may come from different targets, which can only lower the
// estimate.
uint32_t SearchFrontier::Estimate(int16_t tileX, int16_t tileY) {
    if (!params_ || !params_->estimateOn) return 0;
    if (estimateCached_ && cachedTileX_ == tileX && cachedTileY_ == tileY) return cachedEstimate_;
    uint32_t dx = 0xFFFFFFFFu, dy = 0xFFFFFFFFu;
    for (const LinkRef& t : params_->targetLinks) {
        dx = std::min<uint32_t>(dx, static_cast<uint32_t>(std::abs(t.column - tileX)));
        dy = std::min<uint32_t>(dy, static_cast<uint32_t>(std::abs(t.row - tileY)));
    }
    uint64_t e = 0;
    if (!params_->targetLinks.empty()) {
        // One tile is taken off each gap because the position inside the tiles is not known: links
        // in neighbouring tiles may touch, so their gap counts as 0.
        uint64_t dx1 = dx > 0 ? dx - 1 : 0, dy1 = dy > 0 ? dy - 1 : 0;
        // Rows are converted to column units before the root. With 300 metres per row, 200 per
        // column and gaps of 9 columns and 5 rows, dx1 is 8, r is 300 * 4 / 200 = 6 and the root
        // is 10, which is then multiplied by the estimate factor and 200.
        uint64_t r = uint64_t{metresPerRow_} * dy1 / metresPerColumn_;
        uint64_t sq = r * r + dx1 * dx1;
        uint32_t root = sq > 0xFFFFFFFFu ? 65535u + static_cast<uint32_t>(0) : IntSqrt(static_cast<uint32_t>(sq));
        if (sq > 0xFFFFFFFFu) {
            // Beyond any real map; keep the estimate finite and large.
            root = 65535;
        }
        e = uint64_t{root} * params_->estimateFactor * metresPerColumn_;
    }
    estimateCached_ = true;
    cachedTileX_ = tileX;
    cachedTileY_ = tileY;
    cachedEstimate_ = Saturate(e);
    return cachedEstimate_;
}

// The callers add one to the length so that a link of length 0 still gets a cost from its table
// entry.
SearchFrontier::LinkCost SearchFrontier::BaseCost(const LinkAttributes& a, int level,
                                                  uint32_t lengthPlusOne) const {
    int i = CostIndex(a, level);
    return {uint64_t{params_->costTable[i]} * lengthPlusOne,
            uint64_t{params_->timeTable[i]} * lengthPlusOne};
}

// The set and the list give the same answer; the set only saves scanning the list for each arm.
bool SearchFrontier::IsPenalised(const LinkRef& l) const {
    if (penalisedIndexed_) return !penalised_.empty() && penalised_.count(LinkKey(l)) != 0;
    return ContainsLink(params_->penalisedLinks, l);
}

void SearchFrontier::IndexPenalisedLinks() {
    penalised_.clear();
    penalisedIndexed_ = false;
    try {
        penalised_.reserve(params_->penalisedLinks.size());
        for (const LinkRef& l : params_->penalisedLinks) penalised_.insert(LinkKey(l));
        // Set only after the last insert, so a set left incomplete by a failed allocation is not
        // consulted.
        penalisedIndexed_ = true;
    } catch (const std::bad_alloc&) {
        // Short of memory the list is scanned as it is.
        penalised_.clear();
    }
}

bool SearchFrontier::IsExcluded(const LinkRef& l) const { return ContainsLink(params_->excludedLinks, l); }

// Applies only to the sign format; otherwise the factor is 1. The link's own restrictions are
// tried first, and the header's code list is asked only when they give no result from 1 to 4.
uint32_t SearchFrontier::SignFactor(const LinkAttributes&, const LinkRef& link) {
    if (params_->vehicleProfile.format != kFormatSigns) return 1;
    const RoadNetLevel* level = access_->LevelReader(link.index());
    if (!level) return 1;
    RestrictionEntry e[24];
    RestrictionCondition c[24];
    int n = level->GetLinkRestrictions(link.word, 24, e, c);
    int kind = 0;
    // 5 lies outside the results 1 to 4, so a link without entries of its own goes on to the code
    // list.
    int r = n > 0 ? CheckSigns(n, e, c, params_->vehicleProfile, &kind) : 5;
    uint64_t f = 1;
    if (r >= 1 && r <= 4) {
        f = params_->signFactors[r - 1];
        // Only result 1 is refined by kind: kind 9 gives signFactors[0] * signKindFactors[1].
        if (r == 1) {
            int k = -1;
            if (kind >= 1 && kind <= 6) k = 0;
            else if (kind >= 7 && kind <= 14) k = 1;
            else if (kind == 15) k = 2;
            else if (kind == 16) k = 3;
            if (k >= 0) f *= params_->signKindFactors[k];
        }
    } else if (const MapHeader* h = level->header()) {
        int n2 = h->GetCodeList(level->GetLinkValueB(link.word), 24, e, c);
        int r2 = CheckSigns(n2, e, c, params_->vehicleProfile, &kind);
        if (r2 >= 1 && r2 <= 4) f = params_->signFactors[r2 - 1];
    }
    return Saturate(f);
}

// Applies the factors one after another through Mul, so a long chain stays at the ceiling instead
// of wrapping. Start and Step both use it, which keeps start links and arms costed alike.
uint64_t SearchFrontier::Multipliers(uint64_t h, const LinkAttributes& a, const ArmMarks& m,
                                     uint16_t index, const LinkRef& link) {
    const uint16_t dir = link.direction();
    if ((a.endNodeBits & dir & kDirMask) || m.kind4) h = Mul(h, params_->flaggedLinkFactor);
    if (a.attrByte & 0x01) h = Mul(h, params_->classBit0Factor);
    // When bit 0x02 is clear, a link with bitD set costs double if marked links are not refused;
    // otherwise the configured factor applies.
    if (!(a.attrByte & 0x02)) h = Mul(h, (!params_->refuseMarkedLinks && a.bitD) ? 2 : params_->unmarkedFactor);
    // Kinds outside 0 to 8 have no table entry and leave the cost as it is.
    int kind = access_->RoadKind(index);
    if (kind >= 0 && kind < 9) h = Mul(h, params_->kindFactors[kind]);
    h = Mul(h, SignFactor(a, link));
    if (IsPenalised(link)) h = Mul(h, params_->penaltyFactor);
    return h;
}

// state goes in and out: the caller passes the path's restriction state and stores the updated one
// in the new entry. The time comes from the path's time units, so timed rules are tested for the
// arrival there and not for the departure.
int SearchFrontier::CheckArm(const LinkRef& link, const LinkAttributes& a, uint32_t distance,
                             uint8_t* state, uint32_t timeUnits, ArmMarks* marks) {
    ArmContext ctx;
    ctx.level = access_->LevelReader(link.index());
    ctx.attrs = &a;
    ctx.travelDir = link.direction();
    ctx.linkIndex = link.index();
    ctx.time = CurrentTime(timeUnits);
    ctx.valueA = access_->LinkValueA(link.word);
    params_->hitLink = link;
    return CheckArmRestrictions(*params_, ctx, forward_, distance, state, marks);
}

// Clears what the previous run left and pushes the start links. Links whose tile does not load or
// whose index is out of range are skipped without an error, so 0 can be returned with nothing on
// the heap. Failures of the rejoin set, the heap or the node table are returned.
int SearchFrontier::Start(SearchParams* params, bool forward) {
    params_ = params;
    IndexPenalisedLinks();
    forward_ = forward;
    estimateCached_ = false;
    if (params->hit && params->hitDistance == -1 && !params->targetLinks.empty())
        params->hit->targetLink = params->targetLinks[0];
    nodeTable_.Reset();
    heap_.Clear();
    rejoinSet_.reset();
    if (params->rejoinTarget) {
        rejoinSet_ = std::make_unique<RouteTailSet>();
        const RejoinTarget* t = params->rejoinTarget;
        if (!rejoinSet_->Build(t->setCount, t->tailCount, t->links)) return kRouteNoMemory;
    }
    levelCount_.fill(0);
    // All five levels are open at first; Step lowers the limit as the search moves away.
    levelLimit_ = 4;
    leftStart_ = accessZone_ = accessSurcharged_ = false;
    ComputeScales();
    initialEstimate_ = 0;

    const size_t n = params->startLinks.size();
    for (size_t i = 0; i < n; ++i) {
        const LinkRef link = params->startLinks[i];
        int32_t tileNo = -1;
        if (access_->LoadTile(link.column, link.row, levelLimit_, &tileNo) != 0) continue;
        if (link.index() >= access_->LinksLoaded()) continue;
        const int k = access_->LevelOfLink(link.index());
        LinkAttributes a;
        access_->GetLinkAttributes(link.index(), &a);
        const uint32_t length = a.lengthWord & kLinkIndexMask;
        // Percentage of the link that is driven, 100 when none is given. A length of 250 with
        // value 40 gives 100 driven, costed as 101.
        const int32_t value = i < params->startValues.size() ? params->startValues[i] : 100;
        const uint32_t driven = length * static_cast<uint32_t>(std::clamp(value, 0, 100)) / 100;
        LinkCost c = BaseCost(a, k, driven + 1);
        uint64_t cost = c.base;

        uint8_t state = 0;
        ArmMarks marks;
        int allowed = CheckArm(link, a, 0, &state, 0, &marks);
        // The pass permission then holds for the whole path: Step clears kStatePassedOnce for arms
        // that inherit kStatePassAllowed.
        if (state & kStatePassedOnce) state |= kStatePassAllowed;
        if (allowed) {
            leftStart_ = true;
            if (marks.accessFlag) {
                accessZone_ = true;
            } else if (accessZone_ && (params->refuseMarkedLinks || !a.bitD)) {
                // Leaving the access zone multiplies the cost for each such link, but the fixed
                // surcharge is added once per frontier.
                cost = Mul(cost, params->accessExitFactor);
                if (!accessSurcharged_) {
                    cost += params->accessExitSurcharge;
                    accessSurcharged_ = true;
                }
            }
        } else {
            // The order of the start links matters: a link that is not allowed is dropped after an
            // allowed one. One that came earlier stays on the heap at a raised cost, but Step does
            // not expand it once leftStart_ is set.
            if (leftStart_) continue;
            cost = Mul(cost, params->notAllowedStartFactor);
        }
        cost = Multipliers(cost, a, marks, link.index(), link);
        if (i < params->startCosts.size()) cost += static_cast<uint32_t>(params->startCosts[i]);

        SearchEntry e;
        e.tileX = link.column;
        e.tileY = link.row;
        e.tileNumber = tileNo;
        e.link = link.word;
        // Four hex digits of F are four open slots: no arm led to a start link.
        e.arrivalCode = 0xFFFF;
        e.g = Saturate(cost);
        const uint32_t est = Estimate(link.column, link.row);
        // An overflowed g must show in f, because Step tests only f.
        e.f = e.g == kOverflowCost ? kOverflowCost : Saturate(uint64_t{e.g} + est);
        e.distance = driven;
        e.timeUnits = Saturate(c.time);
        e.flags = static_cast<uint8_t>((allowed ? kEntryAllowed : 0) | (marks.accessFlag ? kEntryAccess : 0) |
                                       (marks.againstSign ? kEntryAgainstSign : 0) |
                                       (marks.alongSign ? kEntryAlongSign : 0) |
                                       (marks.againstSignLow ? kEntryAgainstSignLow : 0) |
                                       (marks.alongSignLow ? kEntryAlongSignLow : 0));
        e.restrictionState = state;
        initialEstimate_ = std::max(initialEstimate_, est);
        int rc = heap_.Push(e);
        if (rc != 0) return rc;
        rc = nodeTable_.AddTile(tileNo, access_->LinksLoaded());
        if (rc != 0) return rc;
    }
    initialEstimate_ = Saturate(uint64_t{initialEstimate_} + kEstimateFloor);
    bestEstimate_ = initialEstimate_;
    return 0;
}

// A return of 0 with met false is normal even when nothing was pushed, and the caller simply steps
// again. kRouteNoRoute means that no entry could be popped.
int SearchFrontier::Step(LinkRef* outLink, uint32_t* outG, uint32_t* outDistance, bool* met,
                         const SearchFrontier* other) {
    *met = false;
    SearchEntry e;
    // A link may be on the heap several times, reached by different paths. Copies popped after the
    // link was closed are dropped here.
    do {
        if (heap_.Pop(&e) != 0) return kRouteNoRoute;
    } while (nodeTable_.IsClosed(e.tileNumber, e.link));
    nodeTable_.SelectTile(e.tileNumber);
    if (e.f == kOverflowCost) return kRouteOverflow;

    const LinkRef popped{e.tileX, e.tileY, e.link};
    lastTile_ = e.tileNumber;
    *outLink = popped;
    *outG = e.g;
    *outDistance = e.distance;

    bool meets = rejoinSet_ ? rejoinSet_->Contains(popped) != 0
                            : (other && other->nodeTable_.IsClosed(e.tileNumber, e.link));
    if (meets) {
        // The meeting link is closed too, so that its arrival code is on record when the route is
        // traced back.
        int rc = nodeTable_.Close(e.link, e.arrivalCode);
        if (rc != 0) return rc;
        *met = true;
        return 0;
    }
    // A link reached inside a manoeuvre or with a pending arm stays open, so that another path can
    // still reach it without that history.
    if (e.turnPath == 0 && !(e.restrictionState & kStateArmPending)) {
        int rc = nodeTable_.Close(e.link, e.arrivalCode);
        if (rc != 0) return rc;
    }
    // Entries that are not allowed serve only to get away from the start; once an allowed link is
    // found they are not expanded.
    if (leftStart_ && !(e.flags & kEntryAllowed)) return 0;

    int32_t tileNo = -1;
    // Levels up to the limit, more only when the popped link lies above it.
    if (access_->LoadTile(e.tileX, e.tileY, levelLimit_, &tileNo) != 0) return 0;
    // The index lies beyond the links loaded so far, so the tile is loaded again with all levels.
    if (popped.index() >= access_->LinksLoaded() &&
        access_->LoadTile(e.tileX, e.tileY, 4, &tileNo) != 0)
        return 0;
    const int n = std::max(0, access_->LevelOfLink(popped.index()));

    if (params_->levelSwitchMinimum < levelLimit_ && leftStart_) {
        // levelCount_[l] counts the popped links of level l or lower. The limit drops by one per
        // step at most, and only when the popped link lies below it and both the count and the
        // distance exceed their thresholds.
        for (int l = n; l < 5; ++l) ++levelCount_[l];
        if (n < levelLimit_ && levelCount_[levelLimit_] > params_->levelSwitchCount &&
            e.distance > params_->levelSwitchDistance[levelLimit_])
            --levelLimit_;
    }

    LinkStepRecord rec;
    if (access_->NextRoadLink(e.link, forward_, &rec) != 0) return 0;
    int armCount = rec.armCount;
    int32_t armTileNo = rec.tileNo;
    if (armCount == 0) {
        // Tile edge: the road goes on in the neighbouring tile.
        if (access_->LoadTile(rec.column, rec.row, std::max<int>(n, levelLimit_), &armTileNo) != 0)
            return 0;
        if (nodeTable_.AddTile(armTileNo, access_->LinksLoaded()) != 0) return 0;
        armCount = 1;
    }
    armCount = std::min(armCount, kMaxStepArms);

    // Index of the popped link among the node's arms.
    int j = 0;
    for (int k = 0; k < armCount; ++k) {
        // The tile is compared as well, since a link index is unique only within its tile. Without
        // a match j stays 0.
        if ((rec.arms[k] & kLinkIndexMask) == popped.index() && rec.column == popped.column &&
            rec.row == popped.row && rec.armCount > 0) {
            j = k;
            break;
        }
    }
    // The lowest digit holds the arm and the other three are open: arm 2 gives 0xFFF2.
    uint16_t arrival = static_cast<uint16_t>(0xFFF0 | j);
    if (e.turnPath != 0) {
        // A pending manoeuvre keeps its code; the next open slot takes j.
        arrival = e.arrivalCode;
        // 0xFFF2 with j = 1 becomes 0xFF12. When all four slots are taken the code stays
        // unchanged.
        for (int slot = 0; slot < 4; ++slot) {
            if (((arrival >> (4 * slot)) & 0xF) == 0xF) {
                arrival = static_cast<uint16_t>((arrival & ~(0xF << (4 * slot))) | (j << (4 * slot)));
                break;
            }
        }
    } else if (e.restrictionState & kStateArmPending) {
        // The popped link stays open, so the walk back steps over it.
        arrival = static_cast<uint16_t>((e.arrivalCode & 0xF) | (arrival << 4));
    }
    // Bit k marks arm k as pending. An entry that is already pending collects no new arms, so the
    // mark does not carry over to the next link.
    uint32_t pendingArms = 0;
    const bool sequences = params_->vehicleProfile.format != kFormatSigns;
    if (rec.armCount > 1 && sequences && !(e.restrictionState & kStateArmPending) &&
        (rec.armFlags[j] & kArmFlagEntryBit14))
        pendingArms = CollectArmMask(e, rec, armCount);

    // Highest level an arm may have. From a link above the limit the search returns to lower
    // levels as soon as it can: with limit 2, a link of level 4 and arms of levels 3 and 4, m
    // becomes 3 and the level 4 arm is left out.
    int m = levelLimit_;
    if (n > levelLimit_) {
        m = n;
        for (int k = 0; k < armCount; ++k) {
            if (!(rec.arms[k] & kDirMask)) continue;
            if (leftStart_ && rec.turnCodes[k] == 0) continue;
            int lv = access_->LevelOfLink(rec.arms[k] & kLinkIndexMask);
            if (lv >= 0) m = std::min(m, lv);
        }
        m = std::max<int>(m, levelLimit_);
    }

    Crossing crossing;
    if (!sequences && e.turnPath == 0 && rec.armCount == 3 && (rec.armFlags[j] & kArmFlagTurnBit3))
        crossing = TraceCrossing(popped, rec, j);

    // The arms share the node's tile, so one estimate serves them all.
    const uint32_t est = Estimate(rec.column, rec.row);
    bestEstimate_ = std::max(kEstimateFloor, std::min(bestEstimate_, est));

    // Fixed for the whole node, while leftStart_ may turn true at the first allowed arm. Later
    // arms that are not allowed are then dropped, but allowed ones are still costed as in the
    // start phase.
    const bool startPhase = !leftStart_;
    bool allowedSeen = false;
    for (int k = 0; k < armCount; ++k) {
        const uint16_t armWord = rec.arms[k];
        uint8_t code = rec.turnCodes[k];
        if (leftStart_ && code == 0) continue;
        if ((e.flags & (forward_ ? kEntryAgainstSignLow : kEntryAlongSignLow)) && code != kTurnUTurn)
            continue;
        if (!(armWord & kDirMask) || (armWord & kLinkIndexMask) >= access_->LinksLoaded()) continue;
        // The arm's tile must be selected, or added first, before the node table is asked about
        // its links.
        if (!nodeTable_.SelectTile(armTileNo) && nodeTable_.AddTile(armTileNo, access_->LinksLoaded()) != 0)
            continue;
        if (!nodeTable_.EnsureLink(armWord)) continue;
        if (nodeTable_.IsClosed(armTileNo, armWord)) continue;
        const int armLevel = access_->LevelOfLink(armWord & kLinkIndexMask);
        if (armLevel < 0 || armLevel > m) continue;

        // Each arm starts from its own copy of the path's state, so one arm's check does not
        // affect the next. The pending mark is used up by this step.
        uint8_t state = e.restrictionState & ~kStateArmPending;
        if (state & kStatePassAllowed) state &= ~kStatePassedOnce;
        else if (!(state & kStatePassedOnce) && e.distance > kStartPhaseDistance) state |= kStatePassedOnce;

        const LinkRef arm{rec.column, rec.row, armWord};
        LinkAttributes a;
        access_->GetLinkAttributes(arm.index(), &a);
        ArmMarks marks;
        const bool allowed = CheckArm(arm, a, e.distance, &state, e.timeUnits, &marks) != 0;
        if (leftStart_ && !allowed) continue;
        // Such an arm is tolerated only in the forward search and near the start.
        if (!allowed && marks.heavyOneWay) {
            if (!forward_ || e.distance > kStartPhaseDistance) continue;
        }
        if (code != kTurnUTurn && (forward_ ? marks.alongSignLow : marks.againstSignLow)) continue;
        if (IsExcluded(arm)) continue;

        // Backwards the popped link is the one driven after the arm, so its own flag is tested
        // instead of the arm's mark.
        bool avoid = code != kTurnUTurn && (forward_ ? marks.alongSign : (e.flags & kEntryAlongSign) != 0);
        if (sequences && (rec.armFlags[k] & kArmFlagEntryBit14)) {
            // A negative verdict forbids the arm; a positive one only adds the avoid surcharge.
            const int verdict = CheckArmSequence(e, arm, CurrentTime(e.timeUnits));
            if (verdict < 0) continue;
            if (verdict > 0) avoid = true;
        }

        uint16_t turnPath = e.turnPath, turnKey = e.turnPathKey;
        if (turnPath != 0) {
            // The turn code goes into the first empty digit from slot 1 on, and a digit F ends the
            // search for one: 0x0005 with code 3 becomes 0x0035.
            for (int slot = 1; slot < 4; ++slot) {
                const int nib = (turnPath >> (4 * slot)) & 0xF;
                if (nib == 0xF) break;
                if (nib == 0) {
                    turnPath = static_cast<uint16_t>(turnPath | ((code & 0xF) << (4 * slot)));
                    break;
                }
            }
        } else if (crossing.arm == k) {
            if (crossing.uTurn) {
                code = kTurnUTurn;
            } else {
                turnPath = crossing.turnPath;
                turnKey = crossing.key;
            }
        }

        const uint32_t length = a.lengthWord & kLinkIndexMask;
        LinkCost c = BaseCost(a, armLevel, length + 1);
        // h collects the factors on the link's base cost and q the fixed surcharges that are not
        // multiplied.
        uint64_t h = 1;
        uint64_t q = 0;
        if (!startPhase) {
            if (marks.accessFlag) {
                accessZone_ = true;
            } else if (accessZone_ && !(a.bitD && !params_->refuseMarkedLinks)) {
                h = params_->accessExitFactor;
                if (!accessSurcharged_) {
                    q += params_->accessExitSurcharge;
                    accessSurcharged_ = true;
                }
            }
        } else if (!allowed) {
            if (allowedSeen) continue;
            h = params_->notAllowedStartFactor;
            if (marks.heavyOneWay) h /= 2;
        } else {
            allowedSeen = true;
        }
        h = Multipliers(h, a, marks, arm.index(), arm);

        // Each level climbed is charged: from level 1 to 3 the costs of levels 2 and 3 are added.
        // Going down costs nothing here.
        for (int l = n + 1; l <= armLevel; ++l) q += params_->levelChangeCost[l];
        // The remainder keeps the code inside the twelve table entries. With levelBit set the turn
        // is mirrored, so code 1 is charged as 7.
        q += params_->turnCost[a.levelBit ? kMirrorTurn[code % 12] : code % 12];
        if (rec.armFlags[k] & 0x04) q += params_->flaggedArmSurcharge;
        if (avoid) q += params_->avoidSurcharge;
        // Takes turnPath by address, so the path is stored in the entry only after this call.
        const int64_t adjust = TurnPathCost(&turnPath, turnKey, arrival, a.levelBit);

        SearchEntry s;
        // The sum is capped before it becomes signed, and a negative adjustment that would take g
        // below zero leaves it at 0.
        int64_t signedG = static_cast<int64_t>(std::min<uint64_t>(uint64_t{e.g} + Mul(h, c.base) + q, kCostCeiling)) + adjust;
        uint64_t g = signedG < 0 ? 0 : static_cast<uint64_t>(signedG);
        s.g = Saturate(g);
        s.f = s.g == kOverflowCost ? kOverflowCost : Saturate(uint64_t{s.g} + est);
        // Keeps g and f consistent when only the added estimate overflows.
        if (s.f == kOverflowCost) s.g = kOverflowCost;
        s.distance = Saturate(uint64_t{e.distance} + length);
        s.timeUnits = Saturate(uint64_t{e.timeUnits} + c.time);
        s.tileX = rec.column;
        s.tileY = rec.row;
        s.tileNumber = armTileNo;
        s.link = armWord;
        s.arrivalCode = arrival;
        s.turnPath = turnPath;
        // The key has a meaning only together with a turn path and is cleared without one.
        s.turnPathKey = turnPath != 0 ? turnKey : 0;
        s.flags = static_cast<uint8_t>((allowed ? kEntryAllowed : 0) | (marks.accessFlag ? kEntryAccess : 0) |
                                       (marks.againstSign ? kEntryAgainstSign : 0) |
                                       (marks.alongSign ? kEntryAlongSign : 0) |
                                       (marks.againstSignLow ? kEntryAgainstSignLow : 0) |
                                       (marks.alongSignLow ? kEntryAlongSignLow : 0));
        s.restrictionState = static_cast<uint8_t>(state | ((pendingArms >> k) & 1 ? kStateArmPending : 0));
        if (heap_.Push(s) != 0) return 0;
        // Set only after the allowed arm is on the heap, so the start phase does not end before
        // there is an allowed entry to go on from.
        if (startPhase && allowed) leftStart_ = true;
    }
    return 0;
}

}  // namespace nav
