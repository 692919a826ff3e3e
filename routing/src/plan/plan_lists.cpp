/*
 * Keeps recent plans and own routes as capped lists in memory and converts them to and from byte
 * blocks in the user data store. Load checks a stored block, decodes it and adds the entries at
 * the end, so their order is kept; Save encodes the list into one block. Plans are read in several
 * older layouts but written only in the newest, so encoder offsets, layout table and decoder must
 * change together. Edits touch memory alone unless the method saves itself or is asked to.
 */
#include "nav/routing/plan/plan_lists.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "nav/mapdb/geodesy.h"
#include "nav/userdata/user_data_store.h"

namespace nav {

namespace {

// Entries start here in both blocks; the version at byte 25 and the entry count at byte 26 lie
// before it.
constexpr size_t kListHead = 30;
constexpr size_t kOlderBlockSize = 8192;  // versions 6 to 8 were sealed over this

// Where one stored plan's layout differs by version.
struct PlanLayout {
    // Also the stride between entries. For version 6 it is 161 + 96 * 10 = 1121.
    size_t size;
    size_t startNameAt;  // 0: none stored
    size_t startTextAt;
    size_t stopsAt;
    size_t stopSize;
    int stopSlots;
    size_t stopNameAt;   // inside a stop; 0: none
    size_t stopTextAt;
    bool stopOptions;
};

constexpr PlanLayout kPlanV6{1121, 0, 140, 161, 96, 10, 0, 75, false};
constexpr PlanLayout kPlanV7{1151, 0, 79, 100, 35, kPlanStopSlots, 0, 14, false};
constexpr PlanLayout kPlanV9{1697, 79, 140, 161, 96, kPlanStopSlots, 14, 75, false};
constexpr PlanLayout kPlanV10{kStoredPlanSize, 79, 140, 161, 99, kPlanStopSlots, 14, 75, true};

// Null for a version with no known layout. DecodePlan uses the result unchecked, so
// DecodePlanBlock tests it first.
const PlanLayout* LayoutOf(int version) {
    switch (version) {
        case 6: return &kPlanV6;
        case 7:
        case 8: return &kPlanV7;
        case 9: return &kPlanV9;
        case 10: return &kPlanV10;
        default: return nullptr;
    }
}

// Lowest byte first, whatever the machine's own order. Going through uint32_t keeps the shifts
// well defined for negatives: -2 is stored as FE FF FF FF.
void Put32(uint8_t* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(u >> (8 * k));
}
int32_t Get32(const uint8_t* p) {
    uint32_t u = 0;
    for (int k = 0; k < 4; ++k) u |= uint32_t(p[k]) << (8 * k);
    return static_cast<int32_t>(u);
}

// Positions go to the nearest millionth of a degree and come back to the
// nearest map unit, so that a plan loaded and saved again keeps its
// stored positions (cutting both ways moved them a unit per round).
int32_t Micro(double deg) {
    const double v = std::round(deg * 1000000.0);
    // Clamped first, because casting a double outside the int32_t range is undefined behaviour.
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}
int32_t Units(double deg, double originDeg) {
    const double v = std::round((deg - originDeg) * kMapUnitsPerDegree);
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}
void PutPoint(uint8_t* p, MapPoint m) {
    double lon = 0, lat = 0;
    MapToDegrees(m, &lon, &lat);
    Put32(p, Micro(lon));
    Put32(p + 4, Micro(lat));
}
MapPoint GetPoint(const uint8_t* p) {
    return MapPoint{Units(Get32(p) * 0.000001, gMapOrigin.lonDeg), Units(Get32(p + 4) * 0.000001, gMapOrigin.latDeg)};
}

// Writes all kMaxUnits units, low byte first, whatever the name's length; the caller stores the
// length in a separate byte.
void PutUnits(uint8_t* p, const ShortName& n) {
    for (size_t k = 0; k < ShortName::kMaxUnits; ++k) {
        p[2 * k] = static_cast<uint8_t>(n.units[k] & 0xFF);
        p[2 * k + 1] = static_cast<uint8_t>(n.units[k] >> 8);
    }
}
// The low seven bits are the length, the top bit a flag passed on only if withFlag is set: 0x85
// means 5 units with flag 1.
void GetName(const uint8_t* units, uint8_t lengthByte, bool withFlag, ShortName* out) {
    char16_t u[ShortName::kMaxUnits];
    for (size_t k = 0; k < ShortName::kMaxUnits; ++k) u[k] = static_cast<char16_t>(units[2 * k] | (units[2 * k + 1] << 8));
    SetShortName(out, u, lengthByte & 0x7F, withFlag && (lengthByte & 0x80) ? 1 : 0);
}

void PutText(uint8_t* lengthAt, uint8_t* bytesAt, const PlanText& t) {
    const uint8_t n = std::min<uint8_t>(t.length, kPlanTextBytes);
    *lengthAt = n;
    std::memcpy(bytesAt, t.bytes.data(), n);
}
// The stored length is capped to the field, so a damaged length byte can't cause a read past it.
void GetText(uint8_t length, const uint8_t* bytes, PlanText* out) {
    SetPlanText(out, std::string_view(reinterpret_cast<const char*>(bytes), std::min<size_t>(length, kPlanTextBytes)));
}

// Count in seven bits, flag in the top one: 3 with a nonzero flag gives 0x83.
uint8_t CountByte(uint8_t count, uint8_t flag) { return static_cast<uint8_t>((count & 0x7F) | (flag ? 0x80 : 0)); }

// Writes the version 10 layout, including the stop slots past stopCount. The target must be zeroed
// beforehand, because PutText leaves the bytes after a short text alone.
void EncodePlan(uint8_t* p, const PlanEntry& e) {
    p[0] = e.active;
    p[1] = CountByte(std::min<uint8_t>(e.stopCount, kPlanStopSlots), e.flag);
    p[2] = static_cast<uint8_t>(e.name.Length());
    PutUnits(p + 3, e.name);
    // Only the top four bits of the word are kept: 0x3456 is read back as 0x3000.
    p[63] = static_cast<uint8_t>(e.optionWord >> 12);
    p[64] = e.options[2];
    p[65] = e.options[0];
    p[66] = e.options[1];
    PutPoint(p + 67, e.start);
    Put32(p + 75, e.startValue);
    p[79] = e.startName.lengthByte;
    PutUnits(p + 80, e.startName);
    PutText(p + 140, p + 141, e.startText);
    for (int k = 0; k < kPlanStopSlots; ++k) {
        uint8_t* q = p + 161 + 99 * k;
        const PlanStop& s = e.stops[static_cast<size_t>(k)];
        q[0] = s.state;
        PutPoint(q + 1, s.point);
        Put32(q + 9, s.value);
        q[13] = s.extra;
        q[14] = s.name.lengthByte;
        PutUnits(q + 15, s.name);
        PutText(q + 75, q + 76, s.text);
        q[96] = s.options[0];
        q[97] = s.options[1];
        q[98] = s.options[2];
    }
}

PlanEntry DecodePlan(const uint8_t* p, int version) {
    const PlanLayout& l = *LayoutOf(version);
    PlanEntry e;
    e.active = p[0] > 1 ? 0 : p[0];
    const uint8_t count = p[1] & 0x7F;
    // A count above kPlanStopSlots is taken as damage and becomes 0, while one that merely exceeds
    // the version's own slots is cut to them, ten in version 6.
    e.stopCount = count > kPlanStopSlots ? 0 : static_cast<uint8_t>(std::min<int>(count, l.stopSlots));
    e.flag = p[1] >> 7;
    GetName(p + 3, p[2], false, &e.name);
    std::array<uint8_t, 3> stopOptions{};
    if (version == 10) {
        e.optionWord = static_cast<uint16_t>(p[63] << 12);
        e.options = {p[65], p[66], p[64]};
    } else {
        // Older plans have one set of stop options for the whole plan; it is copied to each stop
        // below.
        stopOptions = {p[63], p[64], p[65]};
        // The low four bits hold the option word; bits 4, 6 and 5 hold options 0, 1 and 2. 0x53
        // gives word 0x3000 and options {1, 1, 0}.
        const uint8_t packed = p[66];
        e.optionWord = static_cast<uint16_t>((packed & 0x0F) << 12);
        e.options = {static_cast<uint8_t>((packed >> 4) & 1), static_cast<uint8_t>((packed >> 6) & 1),
                     static_cast<uint8_t>((packed >> 5) & 1)};
    }
    e.start = GetPoint(p + 67);
    // The stored value is not taken over; -1 replaces it, as it does for each stop.
    e.startValue = -1;
    if (l.startNameAt) GetName(p + l.startNameAt + 1, p[l.startNameAt], true, &e.startName);
    GetText(p[l.startTextAt], p + l.startTextAt + 1, &e.startText);
    for (int k = 0; k < l.stopSlots; ++k) {
        const uint8_t* q = p + l.stopsAt + l.stopSize * static_cast<size_t>(k);
        PlanStop& s = e.stops[static_cast<size_t>(k)];
        // States above kStopReached are unknown and fall back to open.
        s.state = q[0] > kStopReached ? kStopOpen : q[0];
        s.point = GetPoint(q + 1);
        s.value = -1;
        s.extra = q[13];
        if (l.stopNameAt) GetName(q + l.stopNameAt + 1, q[l.stopNameAt], true, &s.name);
        GetText(q[l.stopTextAt], q + l.stopTextAt + 1, &s.text);
        // Bytes 96 to 98 belong to this stop only in the 99-byte layout; in a 96-byte one they are
        // past its end.
        s.options = l.stopOptions ? std::array<uint8_t, 3>{q[96], q[97], q[98]} : stopOptions;
    }
    return e;
}

// Matches the plan layout in bytes 0 to 62 and 67 to 78, but packs options and flags as plans
// before version 10 do, and its 14-byte points carry no name or text.
void EncodeOwnRoute(uint8_t* p, const OwnRouteEntry& e) {
    p[0] = e.active;
    p[1] = CountByte(std::min<uint8_t>(e.pointCount, kOwnRoutePointSlots), e.flag);
    p[2] = static_cast<uint8_t>(e.name.Length());
    PutUnits(p + 3, e.name);
    p[63] = e.options[0];
    p[64] = e.options[1];
    p[65] = e.options[2];
    // Flags 0, 2 and 1 go to bits 4, 5 and 6, so a nonzero flag returns as 1. Word 0x2000 with
    // flags {1, 0, 1} gives 0x32.
    p[66] = static_cast<uint8_t>(((e.optionWord >> 12) & 0x0F) | (e.flags[0] ? 0x10 : 0) | (e.flags[2] ? 0x20 : 0) |
                                 (e.flags[1] ? 0x40 : 0));
    PutPoint(p + 67, e.start);
    Put32(p + 75, e.startValue);
    for (int k = 0; k < kOwnRoutePointSlots; ++k) {
        uint8_t* q = p + 79 + 14 * k;
        const OwnRoutePoint& s = e.points[static_cast<size_t>(k)];
        q[0] = s.state;
        PutPoint(q + 1, s.point);
        Put32(q + 9, s.value);
        q[13] = s.extra;
    }
}

// Mirrors EncodeOwnRoute with the same repairs as DecodePlan: an active byte above 1 or a count
// above the slots becomes 0, and values become -1.
OwnRouteEntry DecodeOwnRoute(const uint8_t* p) {
    OwnRouteEntry e;
    e.active = p[0] > 1 ? 0 : p[0];
    const uint8_t count = p[1] & 0x7F;
    e.pointCount = count > kOwnRoutePointSlots ? 0 : count;
    e.flag = p[1] >> 7;
    GetName(p + 3, p[2], false, &e.name);
    e.options = {p[63], p[64], p[65]};
    const uint8_t packed = p[66];
    e.optionWord = static_cast<uint16_t>((packed & 0x0F) << 12);
    e.flags = {static_cast<uint8_t>((packed >> 4) & 1), static_cast<uint8_t>((packed >> 6) & 1),
               static_cast<uint8_t>((packed >> 5) & 1)};
    e.start = GetPoint(p + 67);
    e.startValue = -1;
    for (int k = 0; k < kOwnRoutePointSlots; ++k) {
        const uint8_t* q = p + 79 + 14 * k;
        OwnRoutePoint& s = e.points[static_cast<size_t>(k)];
        s.state = q[0] > kStopReached ? kStopOpen : q[0];
        s.point = GetPoint(q + 1);
        s.value = -1;
        s.extra = q[13];
    }
    return e;
}

// The version byte decides how much is checked: the first 8192 bytes for versions 6 to 8, the
// whole copy otherwise. The size test comes first so that this byte and the shorter range exist.
int CheckPlanCopy(std::span<const uint8_t> copy) {
    if (copy.size() < kOlderBlockSize) return -1;
    static constexpr uint8_t kOlder[] = {6, 7, 8};
    static constexpr uint8_t kNine[] = {9};
    const uint8_t version = copy[25];
    if (version >= 6 && version <= 8)
        return CheckBlockFrame(copy.first(kOlderBlockSize), kRoutePlanBlock.tag, BlockVersions{kBlockVersion, kOlder});
    return CheckBlockFrame(copy, kRoutePlanBlock.tag, BlockVersions{kBlockVersion, kNine});
}

template <typename Entry>
bool SaveCapped(UserDataStore* store, std::vector<Entry>& list, size_t limit, const char* what,
                std::vector<uint8_t> (*encode)(const std::vector<Entry>&), const BlockPlace& place) {
    // The list itself isn't shortened; entries past the limit are just left out of the block.
    if (list.size() > limit) std::fprintf(stderr, "%s Number >= %d\n", what, static_cast<int>(limit));
    const std::vector<Entry> kept(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), limit)));
    const std::vector<uint8_t> block = encode(kept);
    return store && store->SaveBlock(place.evenRecord, place.offset, block);
}

// When the list is full its last entry makes way: adding in front pushes out the tail, adding at
// the end replaces it. limit must be at least 1.
template <typename Entry>
void AddCapped(std::vector<Entry>& list, size_t limit, const Entry& entry, bool atEnd) {
    if (list.size() >= limit) list.resize(limit - 1);
    if (atEnd) list.push_back(entry);
    else list.insert(list.begin(), entry);
}

template <typename Entry>
bool ValidIndex(const std::vector<Entry>& list, int index) {
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

}  // namespace

void SetPlanText(PlanText* out, std::string_view utf8) {
    size_t n = std::min(utf8.size(), kPlanTextBytes);
    // Back off to the lead byte of the last character and drop it when its
    // bytes do not all fit; again for the character that then ends the
    // text, so that a text read back and stored again keeps its length
    // (damaged texts with several cut characters lost a byte per save).
    while (n > 0) {
        size_t lead = n;
        // Looks back at most four bytes, the longest UTF-8 character, for a byte that isn't a
        // continuation.
        while (lead > 0 && lead > n - std::min<size_t>(n, 4)) {
            --lead;
            if ((static_cast<uint8_t>(utf8[lead]) & 0xC0) != 0x80) break;
        }
        const uint8_t b = static_cast<uint8_t>(utf8[lead]);
        // If no lead byte turned up, b is a continuation byte and counts as one, so the loop ends
        // and those bytes stay.
        const size_t need = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        // With n at 20 and a three-byte character starting at 18, 18 + 3 is more than 20, so n
        // drops to 18 and the new ending is checked.
        if (lead + need <= n) break;
        n = lead;
    }
    *out = PlanText{};
    out->length = static_cast<uint8_t>(n);
    if (n > 0) std::memcpy(out->bytes.data(), utf8.data(), n);
}

// Entries past kMaxRecentPlans are dropped. The block starts zeroed, so unused entries stay zero,
// and framing comes last, once the contents are final.
std::vector<uint8_t> EncodePlanBlock(const std::vector<PlanEntry>& plans) {
    std::vector<uint8_t> block(kRoutePlanBlock.size, 0);
    const size_t n = std::min<size_t>(plans.size(), kMaxRecentPlans);
    block[26] = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i) EncodePlan(block.data() + kListHead + kStoredPlanSize * i, plans[i]);
    FrameBlock(block, kRoutePlanBlock.tag);
    return block;
}

std::vector<uint8_t> EncodeOwnRouteBlock(const std::vector<OwnRouteEntry>& routes) {
    std::vector<uint8_t> block(kOwnRouteBlock.size, 0);
    const size_t n = std::min<size_t>(routes.size(), kMaxOwnRoutes);
    block[26] = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i) EncodeOwnRoute(block.data() + kListHead + kStoredOwnRouteSize * i, routes[i]);
    FrameBlock(block, kOwnRouteBlock.tag);
    return block;
}

std::vector<PlanEntry> DecodePlanBlock(const uint8_t* block, size_t size) {
    std::vector<PlanEntry> out;
    if (size < kListHead) return out;
    const int version = block[25];
    const PlanLayout* l = LayoutOf(version);
    if (!l) return out;
    const size_t n = std::min<size_t>(block[26], kMaxRecentPlans);
    // Stops before an entry that would reach past the buffer, whatever the count byte says. In
    // 8192 bytes seven version 6 entries fit, as 30 + 7 * 1121 = 7877.
    for (size_t i = 0; i < n && kListHead + l->size * (i + 1) <= size; ++i)
        out.push_back(DecodePlan(block + kListHead + l->size * i, version));
    return out;
}

// Own routes are read in a single layout, so the version byte isn't looked at here.
std::vector<OwnRouteEntry> DecodeOwnRouteBlock(const uint8_t* block, size_t size) {
    std::vector<OwnRouteEntry> out;
    if (size < kListHead) return out;
    const size_t n = std::min<size_t>(block[26], kMaxOwnRoutes);
    for (size_t i = 0; i < n && kListHead + kStoredOwnRouteSize * (i + 1) <= size; ++i)
        out.push_back(DecodeOwnRoute(block + kListHead + kStoredOwnRouteSize * i));
    return out;
}

// ---- RecentPlanList ------------------------------------------------------

RecentPlanList::RecentPlanList(UserDataStore* store) : store_(store) { plans_.reserve(kMaxRecentPlans); }

// Adds to whatever the list already holds. Without a store, or when the load fails, it returns
// false and the list stays as it was.
bool RecentPlanList::Load() {
    if (!store_) return false;
    std::vector<uint8_t> block(kRoutePlanBlock.size);
    if (LoadBlockChecked(*store_, kRoutePlanBlock, CheckPlanCopy, block) < 0) return false;
    for (const PlanEntry& e : DecodePlanBlock(block.data(), block.size())) Add(e, true);
    return true;
}

bool RecentPlanList::Save() {
    return SaveCapped(store_, plans_, kMaxRecentPlans, "Route Plan", EncodePlanBlock, kRoutePlanBlock);
}

// The pointer is good only until the list next changes, as adding or removing may move entries.
const PlanEntry* RecentPlanList::GetPlan(int index) const {
    return ValidIndex(plans_, index) ? &plans_[static_cast<size_t>(index)] : nullptr;
}

bool RecentPlanList::ReplacePlan(int index, const PlanEntry& entry) {
    if (!ValidIndex(plans_, index)) return false;
    plans_[static_cast<size_t>(index)] = entry;
    return true;
}

bool RecentPlanList::Remove(int index) {
    if (!ValidIndex(plans_, index)) return false;
    plans_.erase(plans_.begin() + index);
    return true;
}

void RecentPlanList::Add(const PlanEntry& entry, bool atEnd) { AddCapped(plans_, kMaxRecentPlans, entry, atEnd); }

// Changes memory only, and just the top four bits survive a Save and Load.
bool RecentPlanList::SetOptionWord(int index, uint16_t value) {
    if (!ValidIndex(plans_, index)) return false;
    plans_[static_cast<size_t>(index)].optionWord = value;
    return true;
}

bool RecentPlanList::SetPlanFlag(int index, uint8_t value) {
    if (!ValidIndex(plans_, index)) return false;
    plans_[static_cast<size_t>(index)].options[2] = value;
    return true;
}

bool RecentPlanList::SetOptionByte4(int index, uint8_t value) {
    if (!ValidIndex(plans_, index)) return false;
    plans_[static_cast<size_t>(index)].options[1] = value;
    return true;
}

// Reopens each stop even when active stays the same, but saves only if active changed and save is
// exactly 1.
bool RecentPlanList::SetActive(int index, uint8_t active, int save) {
    if (!ValidIndex(plans_, index)) return false;
    PlanEntry& e = plans_[static_cast<size_t>(index)];
    const bool changed = e.active != active;
    e.active = active;
    for (PlanStop& s : e.stops) s.state = kStopOpen;
    if (changed && save == 1) Save();
    return true;
}

// Here any nonzero save writes, even if the state was already set. stop is checked against the
// slots, not against stopCount.
bool RecentPlanList::SetStopState(int index, int stop, uint8_t state, int save) {
    if (!ValidIndex(plans_, index) || stop < 0 || stop >= kPlanStopSlots) return false;
    plans_[static_cast<size_t>(index)].stops[static_cast<size_t>(stop)].state = state;
    if (save != 0) Save();
    return true;
}

// Saves on each valid call, changed or not. The result tells whether the index was valid, not
// whether the save worked.
bool RecentPlanList::Deactivate(int index) {
    if (!ValidIndex(plans_, index)) return false;
    PlanEntry& e = plans_[static_cast<size_t>(index)];
    e.active = 0;
    for (PlanStop& s : e.stops) s.state = kStopOpen;
    Save();
    return true;
}

// ---- OwnRouteList --------------------------------------------------------

OwnRouteList::OwnRouteList(UserDataStore* store) : store_(store) { routes_.reserve(kMaxOwnRoutes); }

bool OwnRouteList::Load() {
    if (!store_) return false;
    std::vector<uint8_t> block(kOwnRouteBlock.size);
    if (LoadBlock(*store_, kOwnRouteBlock, BlockVersions{}, block) < 0) return false;
    for (const OwnRouteEntry& e : DecodeOwnRouteBlock(block.data(), block.size())) Add(e, true);
    return true;
}

bool OwnRouteList::Save() {
    return SaveCapped(store_, routes_, kMaxOwnRoutes, "Own Route", EncodeOwnRouteBlock, kOwnRouteBlock);
}

const OwnRouteEntry* OwnRouteList::GetRoute(int index) const {
    return ValidIndex(routes_, index) ? &routes_[static_cast<size_t>(index)] : nullptr;
}

bool OwnRouteList::ReplaceRoute(int index, const OwnRouteEntry& entry) {
    if (!ValidIndex(routes_, index)) return false;
    routes_[static_cast<size_t>(index)] = entry;
    return true;
}

bool OwnRouteList::Remove(int index) {
    if (!ValidIndex(routes_, index)) return false;
    routes_.erase(routes_.begin() + index);
    return true;
}

// Returns the index where the entry landed; adding at the end of a full list gives the last slot
// again.
int OwnRouteList::Add(const OwnRouteEntry& entry, bool atEnd) {
    AddCapped(routes_, kMaxOwnRoutes, entry, atEnd);
    return atEnd ? count() - 1 : 0;
}

bool OwnRouteList::SetActive(int index, uint8_t active, int save) {
    if (!ValidIndex(routes_, index)) return false;
    OwnRouteEntry& e = routes_[static_cast<size_t>(index)];
    const bool changed = e.active != active;
    e.active = active;
    for (OwnRoutePoint& s : e.points) s.state = kStopOpen;
    if (changed && save == 1) Save();
    return true;
}

bool OwnRouteList::SetPointState(int index, int point, uint8_t state, int save) {
    if (!ValidIndex(routes_, index) || point < 0 || point >= kOwnRoutePointSlots) return false;
    routes_[static_cast<size_t>(index)].points[static_cast<size_t>(point)].state = state;
    if (save != 0) Save();
    return true;
}

bool OwnRouteList::Deactivate(int index) {
    if (!ValidIndex(routes_, index)) return false;
    OwnRouteEntry& e = routes_[static_cast<size_t>(index)];
    e.active = 0;
    for (OwnRoutePoint& s : e.points) s.state = kStopOpen;
    Save();
    return true;
}

// Points of routes that weren't active keep their states. One save covers all routes changed, and
// none is made if nothing was active.
void OwnRouteList::ClearActive(int save) {
    bool changed = false;
    for (OwnRouteEntry& e : routes_) {
        if (!e.active) continue;
        e.active = 0;
        for (OwnRoutePoint& s : e.points) s.state = kStopOpen;
        changed = true;
    }
    if (changed && save == 1) Save();
}

}  // namespace nav
