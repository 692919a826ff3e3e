// The per-link tables of a road-network level: attribute record, value
// tables, restriction dictionary, link codes, key tables, link sequences,
// and the map fix-ups of known faulty editions.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/time_domain.h"

namespace nav {

namespace {

// Halving search over sorted u16 keys; -1 when absent.
int FindKey(const LeArray<uint16_t>& keys, uint16_t key) {
    // The range is half open, hi being one past the last candidate, so an empty table ends the
    // loop at once and gives -1.
    size_t lo = 0, hi = keys.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const uint16_t k = keys[mid];
        if (k == key) return static_cast<int>(mid);
        if (k < key) lo = mid + 1; else hi = mid;
    }
    return -1;
}

// The two arrays run in parallel, the key's position picking the value. An absent key gives 0, the
// same as a stored 0.
uint16_t LookupKeyValue(const LeArray<uint16_t>& keys, const LeArray<uint16_t>& values, uint16_t key) {
    const int at = FindKey(keys, key);
    return at < 0 ? 0 : values[static_cast<size_t>(at)];
}

}  // namespace

// Chooses the corrections that GetLinkCodes and GetLinkRestrictions later apply, from the main
// file's region and edition tag and the map type. Both are first set to none, so reopening with
// another database drops the earlier choice.
void RoadNetLevel::InstallFixups() {
    codeFixup_ = restrictionFixup_ = FixupKind::kNone;
    MapDb* d = db();
    if (!d || !d->mainFile()) return;
    const std::string region = d->mainFile()->header().regionCode;
    const std::string tag = d->mainFile()->header().editionTag;
    if (tag.rfind("Q7310E4F", 0) == 0) {
        int edition = 0;
        // Reads up to four digits after the eight-character prefix and stops at the first other
        // character: 0824 gives 824. With no digits the edition is 0 and falls within both upper
        // limits below.
        for (size_t k = 8; k < 12 && k < tag.size(); ++k) {
            if (tag[k] < '0' || tag[k] > '9') break;
            edition = edition * 10 + (tag[k] - '0');
        }
        if (region == "fr" && edition <= 509) {
            codeFixup_ = FixupKind::kTile;
            codeFixupColumn_ = 271;
            codeFixupRow_ = 86;
        } else if (region == "eu") {
            restrictionFixup_ = FixupKind::kTile;
            restrictionFixupColumn_ = 795;
            restrictionFixupRow_ = 701;
            if (edition <= 824) {
                codeFixup_ = FixupKind::kTile;
                codeFixupColumn_ = 921;
                codeFixupRow_ = 436;
            }
        } else if (region == "gb") {
            restrictionFixup_ = FixupKind::kTile;
            restrictionFixupColumn_ = 295;
            restrictionFixupRow_ = 126;
        }
    } else if (mapType_ == 2 && region == "na") {
        // Reached only when the tag lacks the prefix above; this correction is not tied to a tile.
        restrictionFixup_ = FixupKind::kGeneral;
    }
}

void RoadNetLevel::GetLinkAttributes(uint32_t i, LinkAttributes* out) const {
    *out = {};
    if (!HoldsLink(i)) return;
    out->lengthWord = LengthWord(i);
    out->attrByte = AttrByte(i);
    // The bits kept here share the word with the end node number. For map types 1 and 4 they move
    // down to the lowest bits, leaving the top two free for the mark from the attribute byte:
    // 0x8000 becomes 2, and with attribute bit 4 set 0xC002. Map type 2 keeps them in place.
    const uint16_t extra = EndNodeEntry(i) & kDirMask;
    if (mapType_ == 1 || mapType_ == 4) {
        out->endNodeBits = static_cast<uint16_t>(extra >> 14);
        if (out->attrByte & 4) out->endNodeBits |= 0xC000;
    } else if (mapType_ == 2) {
        out->endNodeBits = extra;
    }
    out->levelBit = static_cast<uint8_t>(GetLinkLevelBit(i));
    out->bitD = static_cast<uint8_t>(BitD(i));
    out->bitE = static_cast<uint8_t>(BitE(i));
}

// Looks up a link's value for the direction given in word. An entry with its top bit set begins a
// pair: it serves one direction and the entry after it the other, with the link's level bit
// deciding which. For a pair 0x85, 0x0A and level bit 1, travel from start to end gives 5 and the
// opposite direction 10. The top bit is masked off in the result.
int RoadNetLevel::ValueOf(const ValueTable& t, uint16_t word) const {
    if (!t.present) return t.single & 0x7F;
    const uint32_t i = word & kLinkIndexMask;
    if (!HoldsLink(i) || t.length == 0) return 0;
    const uint32_t index = t.index[i - levelRange_.firstLink];
    if (index >= t.length) return 0;
    const uint8_t e = t.values[index];
    if (!(e & 0x80)) return e & 0x7F;
    const int levelBit = GetLinkLevelBit(i);
    const uint16_t dir = word & kDirMask;
    if ((levelBit == 1 && dir == kDirStartToEnd) || (levelBit == 0 && dir == kDirEndToStart)) {
        return e & 0x7F;
    }
    return index + 1 < t.length ? t.values[index + 1] & 0x7F : 0;
}

// Returns the pair mark that ValueOf strips, so a caller can tell whether value A depends on the
// direction.
int RoadNetLevel::GetLinkValueAFlag(uint32_t i) const {
    if (!valueA_.present || !HoldsLink(i) || valueA_.length == 0) return 0;
    const uint32_t index = valueA_.index[i - levelRange_.firstLink];
    return index < valueA_.length ? (valueA_.values[index] >> 7) & 1 : 0;
}

uint16_t RoadNetLevel::GetLinkValueP(uint32_t i) const {
    if (!valuesP_.present() || !HoldsLink(i)) return 0;
    return valuesP_[valuePIndex_[i - levelRange_.firstLink]];
}

// Class 0 is also the answer for a missing entry and for a dictionary with fewer than two classes.
int RoadNetLevel::GetRestrictionClass(uint32_t entry) const {
    if (!dict_.present || entry >= dict_.entries) return 0;
    return dict_.classes >= 2 ? static_cast<int>(dict_.classOf[entry]) : 0;
}

void RoadNetLevel::GetRestrictionCondition(uint32_t record, RestrictionCondition* out) const {
    *out = {};
    if (!dict_.hasConditions || record >= dict_.records) return;
    const ByteReader condition = dict_.conditionRecords[dict_.conditionOf[record]];
    if (condition.failed()) return;
    *out = DecodeCondition(condition.data());
}

// Collects the restriction records that apply to a link in the direction of word, at most
// maxCount. The entries are sorted by link index, and each matching one leads through its class to
// a run of records. If conditions is given it is filled in step with entries and needs the same
// room.
int RoadNetLevel::GetLinkRestrictions(uint16_t word, int maxCount, RestrictionEntry* entries,
                                      RestrictionCondition* conditions) const {
    if (!dict_.present || dict_.entries == 0 || maxCount <= 0) return 0;
    // Halve to any entry of the link, then step back to its first one.
    uint32_t lo = 0, hi = dict_.entries;
    int found = -1;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        const int c = CompareLinkNumber16(dict_.links[mid], word);
        if (c == 0) {
            found = static_cast<int>(mid);
            break;
        }
        if (c < 0) lo = mid + 1; else hi = mid;
    }
    if (found < 0) return 0;
    uint32_t e = static_cast<uint32_t>(found);
    while (e > 0 && CompareLinkNumber16(dict_.links[e - 1], word) == 0) --e;

    int out = 0;
    const uint16_t dir = word & kDirMask;
    for (; e < dict_.entries && out < maxCount; ++e) {
        const uint16_t num = dict_.links[e];
        if (CompareLinkNumber16(num, word) != 0) break;
        const uint16_t entryDir = num & kDirMask;
        // An entry without direction bits applies whichever way the link is travelled; otherwise
        // it must share a direction bit with word.
        if (entryDir != 0 && (entryDir & dir) == 0) continue;
        uint32_t from = 0, to = dict_.records;
        if (dict_.classes >= 2) {
            const uint32_t k = dict_.classOf[e];
            if (k >= dict_.classes) continue;
            // A class runs from its first record to that of the next class, the last one to the
            // end of the list. With first records 0, 4, 6 and 9 records in total, class 1 covers 4
            // and 5 and class 2 covers 6 to 8.
            from = dict_.firstRecord[k];
            to = k + 1 < dict_.classes ? dict_.firstRecord[k + 1] : dict_.records;
            if (to > dict_.records) to = dict_.records;
        }
        for (uint32_t rec = from; rec < to && out < maxCount; ++rec) {
            RestrictionEntry& re = entries[out];
            re.code = dict_.codes[rec];
            re.value = 0;
            if ((mapType_ == 1 || mapType_ == 4) && (re.code & 0x20)) {
                // The key is the record's number, not the link's; a record without a key keeps the
                // value 0.
                re.value = LookupKeyValue(dict_.keys, dict_.keyValues, static_cast<uint16_t>(rec));
            }
            if (conditions) GetRestrictionCondition(rec, &conditions[out]);
            ++out;
        }
    }

    // Applied after collecting, and only to the first entry, so it needs at least one result.
    if (restrictionFixup_ == FixupKind::kTile && out > 0 && tileColumn() == restrictionFixupColumn_ &&
        tileRow() == restrictionFixupRow_) {
        const uint32_t li = word & kLinkIndexMask;
        if (li == 48 || li == 49) entries[0].code |= 0x2000;
    } else if (restrictionFixup_ == FixupKind::kGeneral) {
        for (int k = 0; k < out; ++k) {
            const uint32_t code = entries[k].code;
            // Touches codes whose low six bits are 7 to 14 and that have neither bit of 0xC00 set:
            // 0x07 becomes 0x807, while 0x407 stays.
            if ((code & 0xC00) == 0 && (code & 0x3F) >= 7 && (code & 0x3F) <= 14) {
                entries[k].code |= 0x800;
            }
        }
    }
    return out;
}

// Returns how many codes the link has and puts the position of the first in first;
// GetRestrictionEntry then reads them one by one. The search finds the lowest matching position,
// so a link's codes come out as one run. With no match the count is 0 and first is merely where
// the link would stand.
int RoadNetLevel::GetLinkCodes(uint32_t i, int* first) const {
    *first = 0;
    if (codes_.count == 0) return 0;
    const uint16_t key = static_cast<uint16_t>(i & kLinkIndexMask);
    uint32_t lo = 0, hi = codes_.count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (CompareLinkNumber16(codes_.links[mid], key) < 0) lo = mid + 1; else hi = mid;
    }
    uint32_t end = lo;
    while (end < codes_.count && CompareLinkNumber16(codes_.links[end], key) == 0) ++end;
    int count = static_cast<int>(end - lo);
    int start = static_cast<int>(lo);
    if (count > 0 && codeFixup_ == FixupKind::kTile && tileColumn() == codeFixupColumn_ &&
        tileRow() == codeFixupRow_) {
        const uint32_t li = key;
        if (li == 2 || li == 3 || (li >= 9 && li <= 17) || li == 31 || li == 32 || li == 36) {
            // Skips the link's first code by narrowing the range; the table itself is unchanged.
            ++start;
            --count;
        }
    }
    *first = start;
    return count;
}

bool RoadNetLevel::GetRestrictionEntry(uint32_t n, uint16_t* linkWord, uint16_t* code) const {
    if (n >= codes_.count) return false;
    *linkWord = codes_.links[n];
    *code = codes_.codes[n];
    return true;
}

uint16_t RoadNetLevel::GetTableCValue(uint16_t key) const {
    return LookupKeyValue(codes_.keys, codes_.values, key);
}

uint16_t RoadNetLevel::GetTableDValue(uint16_t key) const {
    return LookupKeyValue(seq_.keys, seq_.keyValues, key);
}

// Finds the next sequence that begins with word, or ends with it when forward is false. pos is a
// cursor: start with -1 and pass it back unchanged to continue after the last hit. On 0 it is left
// as it was. stepCount receives the full number of remaining steps even if maxRefs limits how many
// are copied.
int RoadNetLevel::FindLinkEntries(uint16_t word, bool forward, int* stepCount, LinkRef* refs,
                                  int maxRefs, uint32_t* value32, uint16_t* value16, int* pos) const {
    *stepCount = 0;
    if (value32) *value32 = 0;
    if (value16) *value16 = 0;
    for (int64_t s = int64_t{*pos} + 1; s < seq_.count; ++s) {
        const size_t at = static_cast<size_t>(s);
        const uint32_t first = seq_.firstStep[at];
        const uint32_t end = s + 1 < seq_.count ? seq_.firstStep[at + 1] : seq_.steps;
        // Skips empty runs and runs reaching past the step records, which also keeps end - 1 from
        // wrapping below zero.
        if (first >= end || end > seq_.steps) continue;
        const uint32_t probe = forward ? first : end - 1;
        ByteReader st = seq_.stepRecords[probe];
        // A step is a column offset, a row offset and a link word. Both offsets must be 0, so that
        // the link is in this tile, and the whole word must match, direction bits included.
        if (st.u8() != 0 || st.u8() != 0 || st.u16le() != word) continue;

        *pos = static_cast<int>(s);
        if (value32 && header_ && (header_->flags() & 0x40) && seq_.valueBits[at]) {
            const int key = FindKey(seq_.valueKeys, static_cast<uint16_t>(s));
            if (key >= 0) *value32 = seq_.values32[static_cast<size_t>(key)];
        }
        if (value16) *value16 = seq_.values[at];
        const int others = static_cast<int>(end - first) - 1;
        *stepCount = others;
        for (int k = 0; k < others && k < maxRefs; ++k) {
            // The matched step is left out and the rest follow in travel order. For steps 10 to
            // 13, forward gives 11, 12, 13 and backward 12, 11, 10.
            ByteReader p = seq_.stepRecords[forward ? first + 1 + k : end - 2 - k];
            // The offsets are signed and relative to the current tile, so a sequence can lead into
            // neighbouring tiles.
            refs[k].column = static_cast<int16_t>(tileColumn() + p.i8());
            refs[k].row = static_cast<int16_t>(tileRow() + p.i8());
            refs[k].word = p.u16le();
        }
        return 1;
    }
    return 0;
}

// Counts the matched step too, so the result is one more than the largest stepCount
// FindLinkEntries can report.
int RoadNetLevel::LongestSequence() const {
    uint32_t longest = 0;
    for (size_t s = 0; s < seq_.count; ++s) {
        const uint32_t first = seq_.firstStep[s];
        const uint32_t end = s + 1 < seq_.count ? seq_.firstStep[s + 1] : seq_.steps;
        if (first < end && end <= seq_.steps) longest = std::max(longest, end - first);
    }
    return static_cast<int>(longest);
}

bool RoadNetLevel::GetTimeRecord(uint32_t index, TimeDomainWords* out) const {
    if (index >= timeK_.records) return false;
    ByteReader p = timeK_.recordBytes[index];
    out->start = p.u32le();
    out->end = p.u32le();
    out->invalid = p.u32le();
    return true;
}

uint16_t RoadNetLevel::GetTimeWord(uint32_t index) const {
    return timeK_.words[index];
}

// A return of 0 with active at 0 means nothing was evaluated: another map type, no header, no time
// domain for the zone, or no local time.
int RoadNetLevel::IsTimeRestrictionActive(int zone, uint32_t expression, int64_t utcSeconds,
                                          int toleranceSeconds, int* active) const {
    *active = 0;
    if (mapType_ != 4 || !header_) return 0;
    ZoneTimeDomain z;
    if (header_->GetTimeDomain(zone, &z) != 0) return 0;
    CivilTime local;
    const int64_t q = ZoneLocalTime(utcSeconds, z, &local);
    if (q == 0) return 0;
    return EvaluateTimeExpression(expression, q, local, *this, toleranceSeconds, active);
}

// Follows the same path as IsTimeRestrictionActive but tells the failures apart: -1 for a missing
// time domain and -2 for a failed local time. The text is emptied first, so it is a valid string
// on those early returns.
int RoadNetLevel::FormatTimeRestrictionEx(int zone, uint32_t expression, int64_t utcSeconds,
                                          int toleranceSeconds, char* text, size_t length) const {
    if (text && length > 0) text[0] = 0;
    if (mapType_ != 4 || !header_) return 0;
    ZoneTimeDomain z;
    if (header_->GetTimeDomain(zone, &z) != 0) return -1;
    CivilTime local;
    const int64_t q = ZoneLocalTime(utcSeconds, z, &local);
    if (q == 0) return -2;
    return FormatTimeExpression(expression, q, local, *this, toleranceSeconds, text, length);
}

}  // namespace nav
