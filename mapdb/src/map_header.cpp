/*
 * Parses the main map's header section and answers queries about time zones, code properties and
 * lists of restriction codes. The raw bytes are walked once to check them and find their end; that
 * much is copied, and the same walk over the copy sets up the part views, so these point into
 * memory the header owns. Freeing clears the views and counts, after which the zone and list
 * getters report nothing. MapDb creates the header through a registered factory, so registration
 * has to come before the map is opened.
 */
#include "nav/mapdb/map_header.h"

#include <algorithm>
#include <new>
#include <string>

#include "nav/core/byte_reader.h"
#include "nav/core/check.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/text/collation.h"

namespace nav {

// Section 0 of the main map:
//    0 name[16]  16 u16 version 0x2000  18 map type  19 flags
//   20 name character form  21 code count B  22 zone count Z
//   23 rule count R  24 u32 feature flags  28 B property bytes
//   Z rule numbers; align 2: Z i16 offsets, R i16 shifts (minutes);
//   align 4: R u32 start rules, R u32 end rules;
//   flags bit 6: a byte whose bit 7 announces the code lists:
//   byte L, u16 (entries, bit 15 conditions), (L + 1) u16 descriptors,
//   align 4, u32 codes; conditions: byte Q, packed numbers, Q x 3 bytes.
namespace {

// The fields read one by one in Parse: 16 name bytes, the u16 version, six single bytes and the
// u32 feature flags.
constexpr size_t kFixedSize = 28;
// More than any header the counts can describe (bytes counts are bytes,
// the code list entries 15 bits).
constexpr size_t kMaxHeaderBytes = 28 + 255 + 255 + 2 + 2 * 255 + 2 * 255 + 4 + 8 * 255 + 8 +
                                   2 * 256 + 4 + 4 * 32768 + 1 + 32768 + 3 * 255;

// Does not throw: a null result makes MapDb::Open return kMapErrNoMemory.
std::unique_ptr<MapDbPart> MakeHeaderPart() { return std::unique_ptr<MapDbPart>(new (std::nothrow) MapHeader); }

}  // namespace

// Bits 8-11 are the month, 12-15 the type, 16-20 the day or week and 21-31 the minute; the low
// byte is not decoded. 0x0F021300 gives month 3, type 1, day or week 2 and minute 120.
ZoneRule DecodeZoneRule(uint32_t w) {
    ZoneRule r;
    r.month = static_cast<uint8_t>((w >> 8) & 0xF);
    r.type = static_cast<uint8_t>((w >> 12) & 0xF);
    r.dayOrWeek = static_cast<uint8_t>((w >> 16) & 0x1F);
    r.minute = static_cast<uint16_t>(w >> 21);
    return r;
}

// Bits 31 and 30 work the other way round from bits 28, 27 and 26: a set bit switches the first
// two arguments off but the last three on.
int NumberMapLayersFor(LayerNumbering& out, const MapHeader& h, bool extended) {
    const uint32_t f = h.featureFlags();
    return NumberMapLayers(out, h.mapType(), extended, !(f & 0x80000000u), !(f & 0x40000000u),
                           (f & 0x10000000u) != 0, (f & 0x08000000u) != 0, (f & 0x04000000u) != 0);
}

// Uses the same polarity as NumberMapLayersFor, so a flags word of 0 counts as having optional
// groups. False needs bits 31 and 30 set and bits 26 to 28 clear.
bool HasOptionalFeatureGroups(const MapHeader& h) {
    const uint32_t f = h.featureFlags();
    return !(f & 0x80000000u) || !(f & 0x40000000u) || (f & 0x1C000000u) != 0;
}

// 255 stands for no language. A slot beyond the header's codes has property 0 and so comes back as
// 0, not as 255.
uint8_t NameLanguageOfSlot(const MapHeader* header, int slot) {
    if (!header) return 255;
    const uint8_t code = header->CodeProperty(slot);
    return code <= kNameLangCyrillic ? code : uint8_t{255};
}

void RegisterMapHeaderPart() { SetMapDbPartFactory(MapDbPartKind::kMapHeader, &MakeHeaderPart); }

// Null when there is no map, when the part was not registered at Open, or when the part in that
// slot is of another type.
const MapHeader* GetMapHeader(const MapDb* db) {
    return db ? dynamic_cast<const MapHeader*>(db->part(MapDbPartKind::kMapHeader)) : nullptr;
}

void MapHeader::Free() {
    ClearParts();
    bytes_.clear();
    bytes_.shrink_to_fit();
    mapType_ = 0;
    codeCount_ = zoneCount_ = ruleCount_ = 0;
    hasCodeLists_ = false;
    entryCount_ = 0;
    fixupMode_ = 0;
}

int MapHeader::Load(MapDb& db) {
    Free();
    auto stream = OpenMapStream(&db, db.layers().headerSection);
    if (!stream || !db.mainFile() || db.layers().headerSection >= db.mainFile()->header().sections.size()) {
        CloseMapStream(stream);
        return kMapErrMissing;
    }
    const ContainerSection& sec = db.mainFile()->header().sections[db.layers().headerSection];
    const uint64_t sectionBytes = uint64_t{sec.pageCount} * db.mainFile()->pageSize();
    // The buffer is capped at the largest header the counts can describe, so a section with many
    // pages does not cost a buffer of its full size.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sectionBytes, kMaxHeaderBytes));
    std::vector<uint8_t> raw;
    try {
        raw.resize(want);
    } catch (const std::bad_alloc&) {
        CloseMapStream(stream);
        return kMapErrNoMemory;
    }
    const size_t got = stream->ReadAt(raw.data(), raw.size(), 0);
    CloseMapStream(stream);
    // After a short read only the bytes that arrived are parsed; the parser's own bounds checks
    // then decide whether they suffice.
    raw.resize(got);
    const ContainerHeader& h = db.mainFile()->header();
    return Parse(raw.data(), raw.size(), h.regionCode.c_str(), h.editionTag.c_str());
}

int MapHeader::LoadBytes(const uint8_t* data, size_t size, const char* region, const char* edition) {
    Free();
    return Parse(data, size, region ? region : "", edition ? edition : "");
}

// The views do not own their bytes. They must be cleared whenever the memory under them goes, be
// it bytes_ or the caller's buffer of the first walk.
void MapHeader::ClearParts() {
    props_ = zoneRules_ = {};
    offsets_ = shifts_ = {};
    starts_ = ends_ = {};
    descriptors_ = {};
    codes_ = {};
    conditionOf_ = {};
    conditions_ = {};
}

// Returns 0, -1 when a count byte of the code lists is not there, or -2 when a part ran past the
// end. Running past is remembered by the reader and tested once at the end. Parse calls this
// twice, so it must consume the same bytes each time for the same input.
int MapHeader::LayParts(ByteReader& r) {
    props_ = r.array<uint8_t>(size_t(codeCount_));
    zoneRules_ = r.array<uint8_t>(size_t(zoneCount_));
    r.align(2);
    offsets_ = r.array<int16_t>(size_t(zoneCount_));
    shifts_ = r.array<int16_t>(size_t(ruleCount_));
    r.align(4);
    starts_ = r.array<uint32_t>(size_t(ruleCount_));
    ends_ = r.array<uint32_t>(size_t(ruleCount_));
    if (flags_ & 0x40) {
        if (!r.has(1)) return -1;
        const uint8_t ext = r.u8();
        // Without this bit hasCodeLists_ stays false. The list counts may then be left over from
        // an earlier load, so getters have to test hasCodeLists_ first.
        if (ext & 0x80) {
            if (!r.has(3)) return -1;
            listCount_ = r.u8();
            const uint16_t w = r.u16le();
            entryCount_ = w & 0x7FFF;
            hasConditions_ = w & 0x8000;
            // One descriptor more than the count, which makes list number listCount_ itself valid;
            // GetCodeList accepts it.
            descriptors_ = r.array<uint16_t>(size_t(listCount_) + 1);
            r.align(4);
            codes_ = r.array<uint32_t>(entryCount_);
            if (hasConditions_) {
                if (!r.has(1)) return -1;
                conditionCount_ = r.u8();
                // One packed number per entry picks its condition; the bit width follows from the
                // number of conditions.
                conditionOf_ = r.packed(entryCount_, static_cast<unsigned>(PackedWidthFor(conditionCount_)));
                conditions_ = r.records(conditionCount_, 3);
            }
            hasCodeLists_ = true;
        }
    }
    return r.failed() ? -2 : 0;
}

int MapHeader::Parse(const uint8_t* data, size_t size, const char* region, const char* edition) {
    ByteReader r(data, size);
    if (size < kFixedSize) return kMapErrFormat;
    r.bytes(name_, 16);
    name_[16] = 0;
    if (r.u16le() != kMapHeaderVersion) return kMapErrFormat;
    mapType_ = r.u8();
    flags_ = r.u8();
    nameForm_ = r.u8();
    codeCount_ = r.u8();
    zoneCount_ = r.u8();
    ruleCount_ = r.u8();
    featureFlags_ = r.u32le();

    // A missing count byte of the code lists leaves the fields read so
    // far; parts running past the bytes free them all.
    const int laid = LayParts(r);
    if (laid == -1) {
        ClearParts();
        return kMapErrFormat;
    }
    if (laid != 0) {
        Free();
        return kMapErrFormat;
    }
    // Zone rule numbers must rise and stay within the rules.
    for (size_t z = 0; z < zoneRules_.size(); ++z) {
        // A number equal to ruleCount_ is allowed and so are equal neighbours: both are how a zone
        // without a rule is written, see GetTimeDomain.
        const int n = zoneRules_[z];
        if (n > ruleCount_ || (z > 0 && n < zoneRules_[z - 1])) {
            Free();
            return kMapErrFormat;
        }
    }
    // Only the bytes up to the end of the last part are kept; the rest of the section is dropped.
    const size_t end = r.pos();
    try {
        bytes_.assign(data, data + end);
    } catch (const std::bad_alloc&) {
        Free();
        return kMapErrNoMemory;
    }
    // The same walk over the copy points the parts into it.
    ByteReader own(bytes_.data(), bytes_.size());
    // LayParts starts behind the fixed fields, which are already held in members.
    own.seek(kFixedSize);
    NAV_CHECK(LayParts(own) == 0 && own.pos() == end);

    fixupMode_ = 0;
    const std::string tag = edition;
    // Region, map type and a tag prefix choose the adjustment, then the five characters after the
    // prefix must not sort above the limit. A tag that ends right after the prefix compares as
    // lower and gets it too.
    if (mapType_ == 2 && tag.rfind("Q7310G9", 0) == 0 && std::string(region) == "na" &&
        tag.size() >= 7 && tag.compare(7, 5, "H0604") <= 0) {
        fixupMode_ = 2;
    }
    return kMapOk;
}

// A zone has a rule only if the next zone's number, or ruleCount_ for the last zone, is exactly
// one higher. With numbers 0, 1, 1 and two rules, zone 0 has rule 0, zone 1 has none and zone 2
// has rule 1. A zone without a rule still succeeds, with just its offset filled in.
int MapHeader::GetTimeDomain(int zone, ZoneTimeDomain* out) const {
    if (zone < 0 || zone >= zoneCount_ || bytes_.empty()) return -1;
    const size_t z = static_cast<size_t>(zone);
    *out = {};
    out->offsetMinutes = offsets_[z];
    const int rule = zoneRules_[z];
    const int next = zone + 1 < zoneCount_ ? zoneRules_[z + 1] : ruleCount_;
    if (next != rule + 1 || rule >= ruleCount_) return 0;
    const size_t k = static_cast<size_t>(rule);
    out->shiftMinutes = shifts_[k];
    out->startWord = starts_[k];
    out->endWord = ends_[k];
    out->start = DecodeZoneRule(out->startWord);
    out->end = DecodeZoneRule(out->endWord);
    out->hasRule = true;
    return 0;
}

// A rule whose shift is 0 minutes is passed on as no rule, although its start and end words still
// go along.
int MapHeader::GetLocalTimeRecord(int zone, TimeDomainRecord* out) const {
    ZoneTimeDomain z;
    if (GetTimeDomain(zone, &z) != 0) return -1;
    *out = MakeTimeDomainRecord(z.offsetMinutes, z.hasRule && z.shiftMinutes != 0, z.startWord,
                                z.endWord);
    return 0;
}

uint8_t MapHeader::CodeProperty(int code) const {
    if (code < 0 || code >= codeCount_ || bytes_.empty()) return 0;
    return props_[static_cast<size_t>(code)];
}

// Takes a code, not a property. Codes out of range have property 0 and thus give 0.
int MapHeader::CodeHasExtraPart(int code) const {
    switch (CodeProperty(code)) {
        case 34: case 36: case 37: case 38: case 40: case 41: case 42: case 43: case 45:
        case 46: case 47: case 48: case 50: case 52: case 53: case 54: case 55: case 56:
            return 1;
        default:
            return 0;
    }
}

// The output is emptied first, so an entry without a condition, or whose number lies beyond the
// conditions, yields an empty one rather than old data.
void MapHeader::GetCondition(uint32_t entry, RestrictionCondition* out) const {
    *out = {};
    if (!hasCodeLists_ || !hasConditions_ || entry >= entryCount_) return;
    const ByteReader condition = conditions_[conditionOf_[entry]];
    if (condition.failed()) return;
    *out = DecodeCondition(condition.data());
}

// Returns the number of entries written. A descriptor holds the first entry in its low 12 bits and
// the count in its top 4: 0x3010 means entries 16, 17 and 18. A list thus has 15 entries at most,
// and one reaching past the table is cut short.
int MapHeader::GetCodeList(int list, int maxCount, RestrictionEntry* entries,
                           RestrictionCondition* conditions) const {
    if (!hasCodeLists_ || list < 0 || list > listCount_ || maxCount <= 0) return 0;
    const uint16_t d = descriptors_[static_cast<size_t>(list)];
    if (d == 0xFFFF) return 0;
    const uint32_t first = d & 0xFFF;
    const uint32_t count = d >> 12;
    int out = 0;
    for (uint32_t k = 0; k < count && out < maxCount; ++k) {
        const uint32_t e = first + k;
        if (e >= entryCount_) break;
        RestrictionEntry& re = entries[out];
        re.code = codes_[e];
        re.value = 0;
        // For codes with bits 10 and 11 clear and low six bits of 7 to 14, bit 11 is added: 0x007
        // becomes 0x807. Only the returned entry changes, not the stored code.
        if (fixupMode_ == 2 && (re.code & 0xC00) == 0 && (re.code & 0x3F) >= 7 && (re.code & 0x3F) <= 14) {
            re.code |= 0x800;
        }
        if (conditions) GetCondition(e, &conditions[out]);
        ++out;
    }
    return out;
}

}  // namespace nav
