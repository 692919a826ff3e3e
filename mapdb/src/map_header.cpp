#include "nav/mapdb/map_header.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/mapdb_errors.h"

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

constexpr size_t kFixedSize = 28;
// More than any header the counts can describe (bytes counts are bytes,
// the code list entries 15 bits).
constexpr size_t kMaxHeaderBytes = 28 + 255 + 255 + 2 + 2 * 255 + 2 * 255 + 4 + 8 * 255 + 8 +
                                   2 * 256 + 4 + 4 * 32768 + 1 + 32768 + 3 * 255;

size_t Align(size_t at, size_t to) { return (at + to - 1) / to * to; }

std::unique_ptr<MapDbPart> MakeHeaderPart() { return std::unique_ptr<MapDbPart>(new (std::nothrow) MapHeader); }

}  // namespace

ZoneRule DecodeZoneRule(uint32_t w) {
    ZoneRule r;
    r.month = static_cast<uint8_t>((w >> 8) & 0xF);
    r.type = static_cast<uint8_t>((w >> 12) & 0xF);
    r.dayOrWeek = static_cast<uint8_t>((w >> 16) & 0x1F);
    r.minute = static_cast<uint16_t>(w >> 21);
    return r;
}

int NumberMapLayersFor(LayerNumbering& out, const MapHeader& h, bool extended) {
    const uint32_t f = h.featureFlags();
    return NumberMapLayers(out, h.mapType(), extended, !(f & 0x80000000u), !(f & 0x40000000u),
                           (f & 0x10000000u) != 0, (f & 0x08000000u) != 0, (f & 0x04000000u) != 0);
}

void RegisterMapHeaderPart() { SetMapDbPartFactory(MapDbPartKind::kMapHeader, &MakeHeaderPart); }

const MapHeader* GetMapHeader(const MapDb* db) {
    return db ? dynamic_cast<const MapHeader*>(db->part(MapDbPartKind::kMapHeader)) : nullptr;
}

void MapHeader::Free() {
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
    raw.resize(got);
    const ContainerHeader& h = db.mainFile()->header();
    return Parse(raw.data(), raw.size(), h.regionCode.c_str(), h.editionTag.c_str());
}

int MapHeader::LoadBytes(const uint8_t* data, size_t size, const char* region, const char* edition) {
    Free();
    return Parse(data, size, region ? region : "", edition ? edition : "");
}

int MapHeader::Parse(const uint8_t* data, size_t size, const char* region, const char* edition) {
    ByteReader r(data, size);
    if (size < kFixedSize) return kMapErrFormat;
    std::memcpy(name_, data, 16);
    name_[16] = 0;
    r.seek(16);
    if (r.u16le() != kMapHeaderVersion) return kMapErrFormat;
    mapType_ = r.u8();
    flags_ = r.u8();
    nameForm_ = r.u8();
    codeCount_ = r.u8();
    zoneCount_ = r.u8();
    ruleCount_ = r.u8();
    featureFlags_ = r.u32le();

    size_t at = kFixedSize;
    propsAt_ = at;
    at += codeCount_;
    zoneRulesAt_ = at;
    at = Align(at + zoneCount_, 2);
    offsetsAt_ = at;
    at += 2 * size_t(zoneCount_);
    shiftsAt_ = at;
    at = Align(at + 2 * size_t(ruleCount_), 4);
    startsAt_ = at;
    at += 4 * size_t(ruleCount_);
    endsAt_ = at;
    at += 4 * size_t(ruleCount_);
    if (flags_ & 0x40) {
        if (at + 1 > size) return kMapErrFormat;
        const uint8_t ext = data[at++];
        if (ext & 0x80) {
            if (at + 3 > size) return kMapErrFormat;
            listCount_ = data[at];
            const uint16_t w = GetU16le(data + at + 1);
            at += 3;
            entryCount_ = w & 0x7FFF;
            hasConditions_ = w & 0x8000;
            descriptorsAt_ = at;
            at = Align(at + 2 * (size_t(listCount_) + 1), 4);
            codesAt_ = at;
            at += 4 * size_t(entryCount_);
            if (hasConditions_) {
                if (at + 1 > size) return kMapErrFormat;
                conditionCount_ = data[at++];
                conditionOfAt_ = at;
                at += (entryCount_ * PackedWidthFor(conditionCount_) + 7) / 8;
                conditionsAt_ = at;
                at += 3 * size_t(conditionCount_);
            }
            hasCodeLists_ = true;
        }
    }
    if (at > size) {
        Free();
        return kMapErrFormat;
    }
    // Zone rule numbers must rise and stay within the rules.
    for (int z = 0; z < zoneCount_; ++z) {
        const int n = data[zoneRulesAt_ + z];
        if (n > ruleCount_ || (z > 0 && n < data[zoneRulesAt_ + z - 1])) {
            Free();
            return kMapErrFormat;
        }
    }
    try {
        bytes_.assign(data, data + at);
    } catch (const std::bad_alloc&) {
        Free();
        return kMapErrNoMemory;
    }

    fixupMode_ = 0;
    const std::string tag = edition;
    if (mapType_ == 2 && tag.rfind("Q7310G9", 0) == 0 && std::string(region) == "na" &&
        tag.size() >= 7 && tag.compare(7, 5, "H0604") <= 0) {
        fixupMode_ = 2;
    }
    return kMapOk;
}

int MapHeader::GetTimeDomain(int zone, ZoneTimeDomain* out) const {
    if (zone < 0 || zone >= zoneCount_ || bytes_.empty()) return -1;
    const uint8_t* d = bytes_.data();
    *out = {};
    out->offsetMinutes = static_cast<int16_t>(GetU16le(d + offsetsAt_ + 2 * zone));
    const int rule = d[zoneRulesAt_ + zone];
    const int next = zone + 1 < zoneCount_ ? d[zoneRulesAt_ + zone + 1] : ruleCount_;
    if (next != rule + 1 || rule >= ruleCount_) return 0;
    out->shiftMinutes = static_cast<int16_t>(GetU16le(d + shiftsAt_ + 2 * rule));
    out->startWord = GetU32le(d + startsAt_ + 4 * rule);
    out->endWord = GetU32le(d + endsAt_ + 4 * rule);
    out->start = DecodeZoneRule(out->startWord);
    out->end = DecodeZoneRule(out->endWord);
    out->hasRule = true;
    return 0;
}

int MapHeader::GetLocalTimeRecord(int zone, TimeDomainRecord* out) const {
    ZoneTimeDomain z;
    if (GetTimeDomain(zone, &z) != 0) return -1;
    *out = MakeTimeDomainRecord(z.offsetMinutes, z.hasRule && z.shiftMinutes != 0, z.startWord,
                                z.endWord);
    return 0;
}

uint8_t MapHeader::CodeProperty(int code) const {
    if (code < 0 || code >= codeCount_ || bytes_.empty()) return 0;
    return bytes_[propsAt_ + code];
}

int MapHeader::CodeHasExtraPart(int code) const {
    switch (CodeProperty(code)) {
        case 34: case 36: case 37: case 38: case 40: case 41: case 42: case 43: case 45:
        case 46: case 47: case 48: case 50: case 52: case 53: case 54: case 55: case 56:
            return 1;
        default:
            return 0;
    }
}

void MapHeader::GetCondition(uint32_t entry, RestrictionCondition* out) const {
    *out = {};
    if (!hasCodeLists_ || !hasConditions_ || entry >= entryCount_) return;
    const int w = PackedWidthFor(conditionCount_);
    uint32_t v = 0;
    for (int b = 0; b < w; ++b) {
        const uint64_t bit = uint64_t{entry} * w + b;
        if (bytes_[conditionOfAt_ + (bit >> 3)] & (1u << (bit & 7))) v |= 1u << b;
    }
    if (v >= conditionCount_) return;
    *out = DecodeCondition(bytes_.data() + conditionsAt_ + 3 * v);
}

int MapHeader::GetCodeList(int list, int maxCount, RestrictionEntry* entries,
                           RestrictionCondition* conditions) const {
    if (!hasCodeLists_ || list < 0 || list > listCount_ || maxCount <= 0) return 0;
    const uint16_t d = GetU16le(bytes_.data() + descriptorsAt_ + 2 * size_t(list));
    if (d == 0xFFFF) return 0;
    const uint32_t first = d & 0xFFF;
    const uint32_t count = d >> 12;
    int out = 0;
    for (uint32_t k = 0; k < count && out < maxCount; ++k) {
        const uint32_t e = first + k;
        if (e >= entryCount_) break;
        RestrictionEntry& re = entries[out];
        re.code = GetU32le(bytes_.data() + codesAt_ + 4 * size_t(e));
        re.value = 0;
        if (fixupMode_ == 2 && (re.code & 0xC00) == 0 && (re.code & 0x3F) >= 7 && (re.code & 0x3F) <= 14) {
            re.code |= 0x800;
        }
        if (conditions) GetCondition(e, &conditions[out]);
        ++out;
    }
    return out;
}

}  // namespace nav
