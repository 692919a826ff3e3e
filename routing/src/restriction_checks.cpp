/*
 * Decides whether the search may enter a link with the current cost mode and vehicle.
 * CheckArmRestrictions drives the flow: it first reads the link's junction entries in the way the
 * profile's format calls for, then, for heavy cost modes, tests the vehicle limits or signs stored
 * for the link. Verdicts and side findings go into ArmMarks, while the caller's state byte
 * remembers whether the one-time pass has been used. Time questions go to the road level, which
 * reports separately whether a time could be evaluated and whether it lies inside.
 */
#include "nav/routing/restriction_checks.h"

#include "nav/mapdb/map_header.h"
#include "search_constants.h"

namespace nav {

namespace {

// The mode mask is the low byte of the code, so a mode outside 0..7 matches no entry.
bool MaskHas(uint16_t code, int bit) { return bit >= 0 && bit < 8 && ((code >> bit) & 1) != 0; }

// A timed entry that acts "unless evaluated and outside".
bool TimedActsUnlessOutside(const SearchParams& p, const ArmContext& a, uint32_t position) {
    // An entry whose time cannot be evaluated still acts; it takes a definite answer of "outside"
    // to switch it off.
    int inside = 0;
    int evaluated = IsEntryTimeActive(a.level, a.valueA, position, a.time, &inside, kTimeArgument);
    (void)p;
    return !(evaluated && !inside);
}

bool FerryRefused(uint16_t refused, uint16_t ferry) {
    // With a single bit refused, the ferry's bits must equal it exactly, so 0xC000 is not caught
    // by a refusal of 0x4000. With both bits refused, either one on the ferry is enough.
    switch (refused) {
        case 0x4000: return ferry == 0x4000;
        case 0x8000: return ferry == 0x8000;
        case 0xC000: return (ferry & 0xC000) != 0;
        default: return false;
    }
}

// A link closed to the search whatever its entries say: a refused ferry,
// or a marked link when those are refused.
bool EntryLinkRefused(const SearchParams& params, const ArmContext& a) {
    return FerryRefused(params.refusedFerryBits, a.level ? a.level->GetFerryBits(a.linkIndex) : 0) ||
           (params.refuseMarkedLinks && a.attrs->bitD);
}

// Whether the timed junction entry at pos is in force now. One whose time
// cannot be evaluated is not, but where it stands against the travel
// direction it still closes the entry for its modes (modeBit) and clears
// the access flag it carries.
bool TimedEntryInForce(const ArmContext& a, uint32_t pos, uint16_t lw, uint16_t code, bool modeBit,
                       bool* allowed, ArmMarks* m) {
    int inside = 0;
    const int evaluated = IsEntryTimeActive(a.level, a.valueA, pos, a.time, &inside, kTimeArgument);
    if (evaluated) return inside != 0;
    const uint16_t d = lw & kDirMask;
    // An entry stands against the travel direction when it has no direction bits or just ones that
    // travelDir lacks. One with all direction bits set never does.
    const bool opposite = d == 0 || (d != kDirMask && (d & a.travelDir) == 0);
    if (opposite) {
        if (modeBit) *allowed = false;
        if (code & 0x80) m->accessFlag = false;
    }
    return false;
}

// Limit of a format-2 sign kind in the profile; imperial picks the second
// word of kinds 7..14.
uint32_t SignLimit(const MetricVehicleProfile& p, int kind, bool imperial) {
    // Kinds 1..6 read words 0..5, kinds 7..14 read pairs from word 6 on, and kinds 15 and 16 read
    // words 22 and 23. Kind 9 in imperial reads word 6 + 2 * 2 + 1 = 11.
    if (kind >= 1 && kind <= 6) return p.signLimits[kind - 1];
    if (kind >= 7 && kind <= 14) return p.signLimits[6 + 2 * (kind - 7) + (imperial ? 1 : 0)];
    if (kind == 15) return p.signLimits[22];
    if (kind == 16) return p.signLimits[23];
    return 0;
}

// Compares the profile's threshold t with the sign's class d. Codes 1 to 5 ask for t == d, t > d,
// t >= d, t < d and t <= d. A failed comparison answers 2 when t is too low and 3 when it is too
// high, so code 2 with t = d = 3 gives 2.
int ClassCompare(int c, uint32_t t, uint32_t d) {
    switch (c) {
        case 1: return t == d ? -1 : (t < d ? 2 : 3);
        case 2: return d < t ? -1 : 2;
        case 3: return t < d ? 2 : -1;
        case 4: return d > t ? -1 : 3;
        case 5: return d < t ? 3 : -1;
        default: return -1;
    }
}

// -1 = passes (no answer).
int SecondValueCompare(const SignRecord& r, const MetricVehicleProfile& p) {
    uint32_t w;
    bool imperial = false;
    // Brings the sign's value to the scale of the profile's words; integer division drops the
    // fraction. In unit 4 a value of 100 becomes 100 * 3048 / 10000 = 30.
    switch (r.secondUnit) {
        case 1: w = r.secondValue * 100; break;
        case 2: w = 0; break;
        case 3: w = r.secondValue * 254 / 10000; imperial = true; break;
        case 4: w = r.secondValue * 3048 / 10000; imperial = true; break;
        default: return -1;
    }
    // The comparison is made against the profile's word for kind 9, whatever kind the sign itself
    // has.
    uint32_t l = SignLimit(p, 9, imperial);
    // The codes mean the same as in ClassCompare, with the sign's value on the left: equal, below,
    // at most, above, at least. A value too high for the comparison answers 1, one too low answers
    // 3.
    switch (r.comparison) {
        case 1: return w == l ? -1 : (l < w ? 1 : 3);
        case 2: return w < l ? -1 : 1;
        case 3: return l < w ? 1 : -1;
        case 4: return w > l ? -1 : 3;
        case 5: return w < l ? 3 : -1;
        default: return -1;
    }
}

int SignGroup(uint32_t code) {
    int g = static_cast<int>((code >> 6) & 7);
    // Group 7 is folded into group 3, so both are matched against the same profile class.
    return g == 7 ? 3 : g;
}

bool SameZone(const RestrictionEntry& a, const RestrictionCondition& ra, const RestrictionEntry& b,
              const RestrictionCondition& rb) {
    SignRecord sa = DecodeSignRecord(ra), sb = DecodeSignRecord(rb);
    return SignGroup(a.code) == SignGroup(b.code) && (a.code & 0x3F) == (b.code & 0x3F) &&
           sa.type == sb.type && sa.signClass < sb.signClass;
}

// A pair of zone entries (same group, kind and sign type, rising class)
// whose class range holds both of the profile's class thresholds.
bool ZoneCovered(const RestrictionEntry* e, const RestrictionCondition* r, int i, int count,
                 const MetricVehicleProfile& p) {
    if (i + 1 >= count || !SameZone(e[i], r[i], e[i + 1], r[i + 1])) return false;
    uint32_t lo = DecodeSignRecord(r[i]).signClass, hi = DecodeSignRecord(r[i + 1]).signClass;
    // Both ends of the range are included. Classes 3 and 8 cover thresholds 5 and 6, but not 2 and
    // 6, because the two thresholds must both lie inside.
    uint32_t ta = p.classValues[0], tb = p.classValues[1];
    return ta >= lo && ta <= hi && tb >= lo && tb <= hi;
}

bool SignConsidered(uint32_t code, const MetricVehicleProfile& p) {
    // Group 0 concerns all profiles, the other groups just the profile whose classByte equals
    // them. Kind 38 is left out for everyone.
    int g = SignGroup(code);
    return (g == 0 || g == p.classByte) && (code & 0x3F) != 38;
}

}  // namespace

// Unpacks the bit fields of a condition. The third word holds the class in bits 0..4 and the
// second value, in steps of ten, in bits 5..14: 0x0147 gives class 7 and value 10 * 10 = 100.
SignRecord DecodeSignRecord(const RestrictionCondition& c) {
    SignRecord r;
    r.type = c.first;
    r.comparison = c.second & 7;
    r.secondUnit = (c.second >> 3) & 7;
    r.signClass = c.third & 0x1F;
    r.secondValue = ((c.third >> 5) & 0x3FF) * 10u;
    return r;
}

// Low byte first for the third word. Recording a hit and matching an exemption both go through
// this function, so the order must stay the same for stored hits to be found again.
void SignCodeBytes(const RestrictionCondition& c, uint8_t out[4]) {
    out[0] = c.first;
    out[1] = c.second;
    out[2] = static_cast<uint8_t>(c.third & 0xFF);
    out[3] = static_cast<uint8_t>(c.third >> 8);
}

// The return value says whether the time could be evaluated, and *inside is meaningful just when
// it is nonzero. A time of 0, a missing level or a map of another format than kFormatTimed counts
// as not evaluated.
int IsTimeDomainActive(const RoadNetLevel* level, int valueA, uint32_t domain, uint32_t time,
                       int* inside, int timeArgument) {
    *inside = 0;
    if (!level || time == 0 || level->mapType() != kFormatTimed) return 0;
    return level->IsTimeRestrictionActive(valueA, domain, time, timeArgument, inside);
}

// An entry does not carry its time domain itself; table C of the level supplies it, looked up by
// the entry's position.
int IsEntryTimeActive(const RoadNetLevel* level, int valueA, uint32_t entryPosition, uint32_t time,
                      int* inside, int timeArgument) {
    *inside = 0;
    if (!level) return 0;
    return IsTimeDomainActive(level, valueA,
                              level->GetTableCValue(static_cast<uint16_t>(entryPosition)), time,
                              inside, timeArgument);
}

// Returns 1 when the vehicle may pass this entry and 0 when it may not. The order of the steps
// matters: an entry first has to concern the vehicle and be exceeded, then a time waiver may lift
// it, and just what remains can use up the one-time pass in state.
int CheckVehicleLimit(const RestrictionEntry& entry, const MetricVehicleProfile& profile,
                      uint8_t* state, bool timeCheck, const RoadNetLevel* level, int valueA,
                      uint32_t time, int timeArgument) {
    const uint32_t w = entry.code;
    if (!(w & (kLimitApplies | kLimitWarnOnly))) return 1;
    const uint32_t kind = w & kLimitKindMask;
    // Among kinds 0..6, an entry with a class group of 1..4 binds vehicles of class 1 and 17 and
    // lets all others through.
    if (kind <= 6 && LimitClassGroup(w) >= 1 && LimitClassGroup(w) <= 4 &&
        profile.classCode != 1 && profile.classCode != 17)
        return 1;
    if (kind == 11 && (w >> 30) != 0 && profile.classCode != 1 && profile.classCode != 17) return 1;

    uint32_t l = LimitValue(w);
    bool allowed = true;
    auto against = [&](uint32_t profileValue, bool isLength) {
        // True means that the vehicle fits. A limit of 0 lets nothing fit, a profile value of 0
        // always fits a nonzero limit, and equal values fit. An imperial length limit of 1000 is
        // compared as 1000 * 3048 / 10000 = 304.
        if (l == 0) return false;
        if (profileValue == 0) return true;
        uint32_t limit = l;
        if (w & kLimitImperial) limit = isLength ? limit * 3048 / 10000 : limit * 9070 / 10000;
        return limit >= profileValue;
    };
    switch (kind) {
        case 0:
            // Kind 0 is tested if bits 12 to 15 are not all zero or both top bits are set;
            // otherwise the entry passes.
            if (((w >> 12) & 0xF) != 0 || (w >> 30) == 3) allowed = against(profile.limits[0], true);
            break;
        case 3: allowed = against(profile.limits[3], true); break;
        case 4: allowed = against(profile.limits[4], true); break;
        case 1: allowed = against(profile.limits[1], false); break;
        case 2: allowed = against(profile.limits[2], false); break;
        case 5:
            // A limit of 0 refuses any vehicle with a nonzero hazardCodeA, other limits refuse the
            // code they name. With codes 3 and 5, the limits 0, 3 and 5 refuse and 4 passes.
            allowed = (profile.hazardCodeA == 0 || (l != 0 && l != profile.hazardCodeA)) &&
                      !(profile.hazardCodeB != 0 && l == profile.hazardCodeB);
            break;
        case 6: allowed = false; break;
        default: break;
    }
    if (allowed) return 1;
    // Without a time check a waivable limit does not bind at all. With one, it is lifted just when
    // the time was evaluated and lies outside; an unknown time keeps it in force.
    if (w & kLimitWaivable) {
        if (!timeCheck) return 1;
        int inside = 0;
        if (IsTimeDomainActive(level, valueA, entry.value, time, &inside, timeArgument) && !inside)
            return 1;
    }
    // From here on an entry needs the applies flag and no warn-only flag. The rest refuse at once
    // and leave the one-time pass untouched.
    if (!(w & kLimitApplies) || (w & kLimitWarnOnly)) return 0;
    const uint8_t c = profile.classCode;
    // These classes pass without spending the one-time pass.
    if (c == 2 || c == 3 || c == 16 || c == 17) return 1;
    // Pass once: the first such restriction on the way is let through.
    if (!(*state & kStatePassedOnce)) {
        *state |= kStatePassedOnce;
        return 1;
    }
    // Once the pass is spent, kStatePassAllowed alone decides. Two such limits on one link
    // therefore meet this test at the second one, the first having set kStatePassedOnce.
    return (*state & kStatePassAllowed) ? 1 : 0;
}

// Stops at the first entry that refuses, though earlier entries may already have spent the
// one-time pass in state.
int CheckVehicleLimits(int count, const RestrictionEntry* entries,
                       const MetricVehicleProfile& profile, uint8_t* state, bool secondDirection,
                       bool timeCheck, const RoadNetLevel* level, int valueA, uint32_t time) {
    for (int i = 0; i < count; ++i) {
        const uint32_t w = entries[i].code;
        // For the opposite direction, entries that lack the applies flag or are warn-only do not
        // count, although they would refuse in the travel direction.
        if (secondDirection && (!(w & kLimitApplies) || (w & kLimitWarnOnly))) continue;
        if (!CheckVehicleLimit(entries[i], profile, state, timeCheck, level, valueA, time,
                               kTimeArgument))
            return 0;
    }
    return 1;
}

// An answer of 0 means that the sign stops the vehicle; every other answer lets it through. The
// attached condition is judged first: if it is not met, its nonzero code is returned, and if it is
// met, answer stays -1 and the sign's own kind decides.
int CheckSign(int kind, int unitCode, uint32_t v, const SignRecord& r,
              const MetricVehicleProfile& p) {
    uint32_t value = 0;
    bool imperial = false;
    if (kind >= 1 && kind <= 6) {
        // Unit 7 is scaled, so 1000 becomes 907, and unit 3 is taken as it stands. A unit not
        // listed for the kind leaves value at 0.
        if (unitCode == 7) value = v * 9070 / 10000;
        else if (unitCode == 3) value = v;
    } else if (kind >= 7 && kind <= 16) {
        switch (unitCode) {
            case 8: value = v * 254 / 10000; imperial = true; break;
            case 9: value = v * 3048 / 10000; imperial = true; break;
            case 4: value = v * 100; break;
            case 5: value = v; break;
            default: break;
        }
    }
    const uint32_t d = r.signClass;
    const uint32_t ta = p.classValues[0], tb = p.classValues[1];
    int answer = -1;
    // A class of 0 sets no condition, so the sign's kind decides directly.
    auto asType0 = [&]() { return d != 0 ? ClassCompare(r.comparison, ta, d) : -1; };
    switch (r.type) {
        case 0: answer = asType0(); break;
        case 1:
            // With no second value but a class and a comparison code, the record is a plain
            // comparison against the second threshold.
            if (r.secondValue == 0 && d != 0 && r.comparison != 0) {
                answer = ClassCompare(r.comparison, tb, d);
            } else {
                // Otherwise a class below 8 must equal the second threshold, while one from 8 up
                // is a minimum offset by 8: class 11 asks for a threshold of at least 3. The
                // second value is looked at once the class part is met.
                if (d < 8) {
                    if (tb < d) answer = 2;
                    else if (tb > d) answer = 3;
                } else if (tb < d - 8) {
                    answer = 2;
                }
                if (answer < 0) answer = SecondValueCompare(r, p);
            }
            break;
        case 4:
            if (r.secondValue != 0 && r.comparison != 0) answer = SecondValueCompare(r, p);
            break;
        case 5: case 6: case 7:
            // Types 5 to 7 concern just the profile whose classValues[4] equals the type; for
            // others the sign does not apply.
            answer = r.type == p.classValues[4] ? asType0() : 1;
            break;
        default: break;
    }
    if (answer >= 0) return answer;
    // A posted value equal to the vehicle's own still passes. With a vehicle word of 350, a value
    // of 350 answers 1 and 349 answers 0.
    if ((kind >= 1 && kind <= 16)) return value >= SignLimit(p, kind, imperial) ? 1 : 0;
    // Each kind from 17 to 36 stops one vehicle category, kind minus 17, so kind 20 stops category
    // 3. A category of 255 matches none of them.
    if (kind >= 17 && kind <= 36)
        return p.vehicleCategory != 255 && p.vehicleCategory == kind - 17 ? 0 : 2;
    // Kind 37 stops the whole range of categories 7..19 at once.
    if (kind == 37)
        return (p.vehicleCategory == 255 || p.vehicleCategory < 7 || p.vehicleCategory > 19) ? 2 : 0;
    if (kind == 0) return 0;
    return 1;
}

// Finds the first sign with a nonzero level in bits 10 and 11 that stops the vehicle and returns
// that level plus one, so 2 to 4. The result is 5 when nothing stops it or the profile has no
// classByte.
int CheckSigns(int count, const RestrictionEntry* e, const RestrictionCondition* r,
               const MetricVehicleProfile& p, int* kind) {
    if (kind) *kind = 0;
    if (p.classByte == 0) return 5;
    for (int i = 0; i < count; ++i) {
        const uint32_t w = e[i].code;
        if (((w >> 10) & 3) == 0 || (w & 0x200) || !SignConsidered(w, p)) continue;
        if (ZoneCovered(e, r, i, count, p)) {
            // Together with the loop's own step this skips both entries of the covered pair.
            ++i;
            continue;
        }
        if (CheckSign(static_cast<int>(w & 0x3F), static_cast<int>((w >> 12) & 0xF), w >> 16,
                      DecodeSignRecord(r[i]), p) == 0) {
            if (kind) *kind = static_cast<int>(w & 0x3F);
            return static_cast<int>((w >> 10) & 3) + 1;
        }
    }
    return 5;
}

// A stored hit stands for the same sign when both entry words and all four condition bytes agree.
int ExemptionMatches(const RestrictionHit& x, const RestrictionEntry& entry,
                     const RestrictionCondition& record) {
    uint8_t bytes[4];
    SignCodeBytes(record, bytes);
    if (x.entryWordA != entry.code || x.entryWordB != entry.value) return 0;
    for (int k = 0; k < 4; ++k)
        if (x.entryCodes[k] != bytes[k]) return 0;
    return 1;
}

// Handles the signs that CheckSigns skips, those whose bits 10 and 11 are zero. Returns 0 at the
// first one that stops the vehicle and is not waived, with its position in *index; otherwise
// returns 1 and *index stays -1. Without params no exemption is considered.
int CheckSignsWithExemptions(int count, const RestrictionEntry* e, const RestrictionCondition* r,
                             const MetricVehicleProfile& p, const SearchParams* params,
                             int* index) {
    if (index) *index = -1;
    for (int i = 0; i < count; ++i) {
        const uint32_t w = e[i].code;
        if (((w >> 10) & 3) != 0 || (w & 0x200) || !SignConsidered(w, p)) continue;
        if (ZoneCovered(e, r, i, count, p)) {
            ++i;
            continue;
        }
        if (CheckSign(static_cast<int>(w & 0x3F), static_cast<int>((w >> 12) & 0xF), w >> 16,
                      DecodeSignRecord(r[i]), p) != 0)
            continue;
        bool waived = false;
        if (params) {
            // An exemption needs both the same sign and a link set that contains the current
            // hitLink, so the same sign elsewhere still blocks.
            for (const RestrictionHit& x : params->exemptions) {
                if (x.exemptLinks && ExemptionMatches(x, e[i], r[i]) &&
                    x.exemptLinks->Contains(params->hitLink)) {
                    waived = true;
                    break;
                }
            }
        }
        if (!waived) {
            if (index) *index = i;
            return 0;
        }
    }
    return 1;
}

// Applies the link's entries in stored order on top of its basic direction bits. Kind 0 sets the
// permission anew, so a later entry can overrule an earlier one, while kinds 1 and 3 can just take
// it away.
int CheckJunctionEntries(const SearchParams& params, const ArmContext& a, int costMode,
                         ArmMarks* m, uint8_t* state) {
    const LinkAttributes& at = *a.attrs;
    const uint16_t perm = at.lengthWord & kDirMask;
    bool allowed = (a.travelDir & perm) != 0;
    m->accessFlag = (at.attrByte & 0x08) != 0;
    if (EntryLinkRefused(params, a)) {
        m->entryAllowed = false;
        return 0;
    }
    int first = 0;
    const int count = a.level ? a.level->GetLinkCodes(a.linkIndex, &first) : 0;
    if (count == 0) {
        m->entryAllowed = allowed;
        return allowed ? 1 : 0;
    }
    // If the first pass refuses and restrictionLevel is above 1, the entries are read again with
    // mode 1. Permission and access flag start afresh, but heavyOneWay, kind4 and the caller's
    // state keep what the first pass set.
    for (int pass = 0; pass < 2; ++pass) {
        const bool repeat = pass == 1;
        const int mode = repeat ? 1 : costMode;
        allowed = (a.travelDir & perm) != 0;
        m->accessFlag = (at.attrByte & 0x08) != 0;
        if (allowed) {
            for (int k = 0; k < count; ++k) {
                uint16_t lw, code;
                if (!a.level->GetRestrictionEntry(static_cast<uint32_t>(first + k), &lw, &code)) break;
                // The search for a class 2 entry ends at the first entry of another kind, so one
                // stored behind it is not seen here. The first class 2 entry found settles the
                // starting value: without the mode's bit the link starts closed.
                if (CodeKind(code) != 0) break;
                if (CodeClass(code) != 2) continue;
                if (!MaskHas(code, mode)) {
                    allowed = false;
                    if (IsHeavyCostMode(mode)) m->heavyOneWay = true;
                }
                break;
            }
        }
        bool passOnceUsed = false;
        for (int k = 0; k < count; ++k) {
            uint16_t lw, code;
            const uint32_t pos = static_cast<uint32_t>(first + k);
            if (!a.level->GetRestrictionEntry(pos, &lw, &code)) break;
            const int kind = CodeKind(code);
            const bool timed = CodeTimed(code);
            if (timed && !params.useTimeRestrictions) continue;
            const bool dirMatch = (lw & a.travelDir) != 0;
            if (kind == 0) {
                // Class 1 entries take part just when the request allows them.
                if (CodeClass(code) == 1 && !params.junctionKind1Allowed) continue;
                if (timed && !TimedEntryInForce(a, pos, lw, code, MaskHas(code, mode), &allowed, m)) {
                    continue;
                }
                if (MaskHas(code, mode)) allowed = dirMatch;
                if (code & 0x80) m->accessFlag = dirMatch;
                // Mode 5 meets an entry that names mode 4 but not mode 5. The first one on the way
                // is let through and marks the pass as spent, using the same state bits as
                // CheckVehicleLimit; the local flag keeps a second such entry on this link from
                // being counted too.
                if (mode == 5 && MaskHas(code, 4) && !MaskHas(code, mode) && dirMatch && !passOnceUsed) {
                    passOnceUsed = true;
                    if (!(*state & kStatePassedOnce)) {
                        *state |= kStatePassedOnce;
                        allowed = true;
                    } else {
                        allowed = (*state & kStatePassAllowed) != 0;
                    }
                }
            } else if (kind == 1) {
                if (timed && !TimedActsUnlessOutside(params, a, pos)) continue;
                if (MaskHas(code, mode)) allowed = false;
                if (code & 0x80) m->accessFlag = false;
            } else if (kind == 3) {
                // Kind 3 is ignored in the first pass. In the repeat it closes the link if its
                // class is above restrictionLevel, so class 3 closes at level 2 but not at level
                // 3.
                if (repeat && CodeClass(code) > params.restrictionLevel) allowed = false;
            } else if (kind == 4) {
                if (timed && !TimedActsUnlessOutside(params, a, pos)) continue;
                m->kind4 = true;
            }
        }
        // Success ends the loop early, so the second pass runs just after a refusal.
        if (allowed || params.restrictionLevel <= 1) break;
    }
    m->entryAllowed = allowed;
    return allowed ? 1 : 0;
}

// Counterpart of CheckJunctionEntries for the sign format. It needs a single pass and no state
// byte; kind 1 entries close the link just in their own direction, and kind 2 entries leave marks
// without closing anything.
int CheckJunctionEntriesF2(const SearchParams& params, const ArmContext& a, int costMode,
                           ArmMarks* m) {
    const LinkAttributes& at = *a.attrs;
    const uint16_t perm = at.lengthWord & kDirMask;
    bool allowed = (a.travelDir & perm) != 0;
    m->accessFlag = (at.attrByte & 0x08) != 0;
    if (EntryLinkRefused(params, a)) {
        m->entryAllowed = false;
        return 0;
    }
    int first = 0;
    const int count = a.level ? a.level->GetLinkCodes(a.linkIndex, &first) : 0;
    for (int k = 0; k < count; ++k) {
        uint16_t lw, code;
        const uint32_t pos = static_cast<uint32_t>(first + k);
        if (!a.level->GetRestrictionEntry(pos, &lw, &code)) break;
        const int kind = CodeKind(code);
        const bool timed = CodeTimed(code);
        if (timed && !params.useTimeRestrictions) continue;
        const bool dirMatch = (lw & a.travelDir) != 0;
        const bool low = CodeClass(code) <= 1;
        switch (kind) {
            case 0: {
                // A link with no direction bits starts closed, and skipping kind 0 here keeps it
                // so, since no other kind can open it.
                if (perm == 0) break;
                const bool modeBit = MaskHas(code, costMode);
                // Cost mode 0 also listens to entries that carry just the access bit 0x80.
                if (!modeBit && !(costMode == 0 && (code & 0x80))) break;
                if (timed && !TimedEntryInForce(a, pos, lw, code, modeBit, &allowed, m)) break;
                if (modeBit) {
                    allowed = dirMatch;
                } else if ((code & 0x80) && dirMatch && !allowed) {
                    allowed = true;
                    m->accessFlag = false;
                }
                break;
            }
            case 1:
                if (!dirMatch) break;
                if (timed && !TimedActsUnlessOutside(params, a, pos)) break;
                allowed = false;
                break;
            case 2:
                // Records whether the sign lies along or against the travel direction; the low
                // marks are added for classes 0 and 1.
                if (!MaskHas(code, costMode)) break;
                if (timed && !TimedActsUnlessOutside(params, a, pos)) break;
                if (!dirMatch) {
                    m->againstSign = true;
                    if (low) m->againstSignLow = true;
                } else {
                    m->alongSign = true;
                    if (low) m->alongSignLow = true;
                }
                break;
            case 3:
                if (CodeClass(code) <= params.restrictionLevel) break;
                if (timed && !TimedActsUnlessOutside(params, a, pos)) break;
                allowed = false;
                break;
            case 4:
                m->kind4 = true;
                break;
            default:
                break;
        }
    }
    m->entryAllowed = allowed;
    return allowed ? 1 : 0;
}

// Junction entries come first, and their refusal is final. Cost modes that are not heavy, and arms
// without a level, end there; the others continue with the limits or signs of the link.
int CheckArmRestrictions(SearchParams& p, const ArmContext& a, bool forward, uint32_t distance,
                         uint8_t* state, ArmMarks* m) {
    *m = ArmMarks();
    const int format = p.vehicleProfile.format;
    int ok = format == kFormatSigns ? CheckJunctionEntriesF2(p, a, p.costMode, m)
                                    : CheckJunctionEntries(p, a, p.costMode, m, state);
    if (!ok || !IsHeavyCostMode(p.costMode) || !a.level) return ok;
    // Restrictions are looked up by direction bits and link index together, so each direction of a
    // link has its own list.
    const uint16_t word = static_cast<uint16_t>(a.travelDir | a.linkIndex);
    RestrictionEntry entries[kMaxLinkRestrictions];
    RestrictionCondition conds[kMaxLinkRestrictions];
    bool blocked = false;
    if (format == kFormatDimensions || format == kFormatTimed) {
        int n = a.level->GetLinkRestrictions(word, kMaxLinkRestrictions, entries, nullptr);
        // An empty list for this direction is not the end as long as the level holds restrictions,
        // because the opposite direction may have some.
        if (n > 0 || a.level->restrictionEntryCount() > 0) {
            const bool timeCheck = p.useTimeRestrictions != 0;
            if (!CheckVehicleLimits(n, entries, p.vehicleProfile, state, false, timeCheck, a.level,
                                    a.valueA, a.time)) {
                blocked = true;
            } else if (distance > 1000 || (forward && (*state & kStatePassedOnce)) ||
                       (!forward && !(*state & kStatePassedOnce))) {
                // The flipped direction bits fetch the limits of the opposite direction. They are
                // read beyond a distance of 1000, or nearer when the pass is already spent on the
                // forward side or still unspent on the other.
                const uint16_t other = static_cast<uint16_t>((a.travelDir ^ kDirMask) | a.linkIndex);
                int n2 = a.level->GetLinkRestrictions(other, kMaxLinkRestrictions, entries, nullptr);
                if (!CheckVehicleLimits(n2, entries, p.vehicleProfile, state, true, timeCheck,
                                        a.level, a.valueA, a.time))
                    blocked = true;
            }
        }
    } else if (format == kFormatSigns) {
        int n = a.level->GetLinkRestrictions(word, kMaxLinkRestrictions, entries, conds);
        int index = -1;
        if (!CheckSignsWithExemptions(n, entries, conds, p.vehicleProfile, &p, &index)) {
            blocked = true;
            // A hitDistance of -1 means that nothing is recorded yet, so the first blocking sign
            // is kept and later ones do not replace it. The stored words and bytes are those
            // ExemptionMatches compares.
            if (p.hitDistance == -1 && p.hit) {
                p.hitDistance = distance;
                p.hit->hitLink = p.hitLink;
                p.hit->entryWordA = entries[index].code;
                p.hit->entryWordB = entries[index].value;
                SignCodeBytes(conds[index], p.hit->entryCodes);
            }
        } else if (const MapHeader* h = a.level->header()) {
            // Once the link's own signs let the vehicle pass, a second list from the map header is
            // tested, found through the link's value B. Exemptions do not apply to it, hence the
            // null params.
            int n2 = h->GetCodeList(a.level->GetLinkValueB(word), kMaxLinkRestrictions, entries, conds);
            if (!CheckSignsWithExemptions(n2, entries, conds, p.vehicleProfile, nullptr, &index))
                blocked = true;
        }
    }
    if (blocked) {
        // This overrides the permission already granted by the junction entries.
        m->entryAllowed = false;
        m->heavyOneWay = true;
        return 0;
    }
    return 1;
}

}  // namespace nav
