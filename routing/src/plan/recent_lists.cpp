// The recent destinations, the last route and their joint save with the
// recent searches (layouts in recent_lists.h).
#include "nav/routing/plan/recent_lists.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/geodesy.h"
#include "nav/userdata/recent_searches.h"
#include "nav/userdata/user_data_store.h"

namespace nav {

namespace {

constexpr size_t kRlCountAt = 26;
constexpr size_t kRlEntriesAt = 30;
constexpr size_t kRlHouseSize = 20;
constexpr size_t kRlNameBytes = 2 * ShortName::kMaxUnits;

// Entry sizes by version: 1 without road-name id and house number, 2..5
// with a house number at 70, 6..10 the current form.
constexpr size_t kRlEntryV1 = 70;
// An entry opens with 8 bytes of position, the length byte at 8 and 60 bytes of name from 9. The
// house number adds its length at 70 and 20 bytes from 71, which makes 91.
constexpr size_t kRlEntryV2 = 91;
// Here the road-name id sits at 69, so the house number moves to 73 and 74, and the road side
// takes byte 94.
constexpr size_t kRlEntryV10 = 95;

constexpr uint8_t kRlOlderDestVersions[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr BlockVersions kRlDestVersions{kBlockVersion, kRlOlderDestVersions};
// The empty list means a last route in any other block version is refused instead of converted,
// unlike the destinations.
constexpr BlockVersions kRlRouteVersions{kBlockVersion, {}};

// Last-route block offsets.
constexpr size_t kLrKindAt = 30;
constexpr size_t kLrRegionAt = 31;
// Each offset follows from the size of the field before it, so none can move alone. The two codes
// take 21 bytes each, a name takes 61 with its length byte, and a link takes 6.
constexpr size_t kLrProductAt = 52;
constexpr size_t kLrDestNameAt = 73;
constexpr size_t kLrStartNameAt = 134;
constexpr size_t kLrDestLinkAt = 195;
constexpr size_t kLrStartLinkAt = 201;
constexpr size_t kLrOptionsAt = 207;
constexpr size_t kLrPackedAt = 210;
constexpr size_t kLrExcludedCountAt = 211;
// The 12 bytes up to the via count hold two links.
constexpr size_t kLrExcludedAt = 212;
constexpr size_t kLrViaCountAt = 224;
// 3000 bytes at 6 per link give room for 500, and the extra links have the same room. Raising
// LastRouteRec::kMaxLinks past that would run into the fields behind.
constexpr size_t kLrViaAt = 226;
constexpr size_t kLrExtraCountAt = 3226;
constexpr size_t kLrExtraAt = 3228;
constexpr size_t kLrHouseAt = 6228;
constexpr size_t kLrDestCodeAt = 6249;
constexpr size_t kLrActiveAt = 6250;
constexpr size_t kLrRoadNameAt = 6251;
constexpr size_t kLrRoadSideAt = 6255;
constexpr size_t kLrOptionEAt = 6256;
constexpr size_t kLrLinkSize = 6;

// The limit comes before the cast because converting a double outside the range of int32_t is
// undefined.
int32_t RlClamp32(double v) { return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)); }

// Writes every unit slot whatever the length, so units behind the end of the name reach the block
// as well. RlNormalName keeps them zero for names that came in through Add or Set.
void RlPutNameUnits(uint8_t* p, const ShortName& n) {
    for (size_t k = 0; k < ShortName::kMaxUnits; ++k) PutU16le(p + 2 * k, static_cast<uint16_t>(n.units[k]));
}

// The name from 60 stored bytes and its length byte; false (name cleared)
// when the stored length is above 30.
bool RlGetName(const uint8_t* units, uint8_t lengthByte, bool withFlag, ShortName* out) {
    *out = ShortName{};
    // The low seven bits are the length, and the flag shares the byte. Without the mask a flagged
    // name would look too long and be refused.
    const uint32_t n = lengthByte & 0x7Fu;
    if (n > ShortName::kMaxUnits) return false;
    char16_t u[ShortName::kMaxUnits];
    for (size_t k = 0; k < ShortName::kMaxUnits; ++k) u[k] = static_cast<char16_t>(GetU16le(units + 2 * k));
    // A caller whose block keeps no flags passes withFlag as false, and the flag then comes back
    // as 0 whatever the byte holds.
    SetShortName(out, u, n, withFlag && (lengthByte & ShortName::kFlagBit) != 0 ? 1 : 0);
    return true;
}

// A name as kept in a store: the length within the 30 units, the rest of
// the units zero (an out-of-range length from a caller would otherwise
// index past the units).
ShortName RlNormalName(const ShortName& in) {
    ShortName out;
    SetShortName(&out, in.units.data(), static_cast<uint32_t>(std::min(in.Length(), ShortName::kMaxUnits)),
                 in.Flag() ? 1 : 0);
    return out;
}

// A link is three little-endian 16-bit words. Column and row are signed: -1 is stored as 0xFFFF,
// and the cast in RlGetLink turns it back into -1.
void RlPutLink(uint8_t* p, const LinkRef& l) {
    PutU16le(p, l.word);
    PutU16le(p + 2, static_cast<uint16_t>(l.column));
    PutU16le(p + 4, static_cast<uint16_t>(l.row));
}

LinkRef RlGetLink(const uint8_t* p) {
    LinkRef l;
    l.word = GetU16le(p);
    l.column = static_cast<int16_t>(GetU16le(p + 2));
    l.row = static_cast<int16_t>(GetU16le(p + 4));
    return l;
}

// Expects a version that CheckBlockFrame has accepted, as anything outside 1..5 is taken for the
// current size. A new entry layout needs its case here and in ParseBlock.
size_t RlEntrySize(int version) {
    if (version == 1) return kRlEntryV1;
    if (version >= 2 && version <= 5) return kRlEntryV2;
    return kRlEntryV10;
}

// A copy is good when its frame holds and its count fits its slots; a
// copy with a sound CRC and an impossible count is damage, so the other
// copy gets its chance.
int RlCheckDestCopy(std::span<const uint8_t> copy) {
    const int version = CheckBlockFrame(copy, kRecentDestBlock.tag, kRlDestVersions);
    if (version < 0) return -1;
    if (copy[kRlCountAt] > RecentDestList::kCapacity) return -1;
    return version;
}

int RlCheckRouteCopy(std::span<const uint8_t> copy) {
    const int version = CheckBlockFrame(copy, kLastRouteBlock.tag, kRlRouteVersions);
    if (version < 0) return -1;
    // ParseBlock loops over these three counts without testing them again, so this check is what
    // keeps its reads inside the link tables.
    if (copy[kLrExcludedCountAt] > LastRouteRec::kMaxExcluded) return -1;
    if (GetU16le(copy.data() + kLrViaCountAt) > LastRouteRec::kMaxLinks) return -1;
    if (GetU16le(copy.data() + kLrExtraCountAt) > LastRouteRec::kMaxLinks) return -1;
    return version;
}

// Cuts the text to one byte less than the array, so the zero-filled last byte stays as the
// terminator.
std::array<char, LastRoute::kIdSize> RlIdentifier(std::string_view text) {
    std::array<char, LastRoute::kIdSize> id{};
    const size_t n = std::min(text.size(), LastRoute::kIdSize - 1);
    std::memcpy(id.data(), text.data(), n);
    return id;
}

// The view points into the array, which must outlive it. An array without a NUL gives its full
// length instead of a read past the end.
std::string_view RlIdentifierText(const std::array<char, LastRoute::kIdSize>& id) {
    const auto end = std::find(id.begin(), id.end(), '\0');
    return {id.data(), static_cast<size_t>(end - id.begin())};
}

// Entries are the same only when every field compared here agrees, including the name's flag,
// which is part of lengthByte. One position saved under two names therefore makes two entries.
bool RlSameEntry(const RecentDestEntry& a, const RecentDestEntry& b) {
    return a.position == b.position && a.roadNameId == b.roadNameId && a.name.lengthByte == b.name.lengthByte &&
           a.name.View() == b.name.View() && a.HouseNumber() == b.HouseNumber() && a.roadSide == b.roadSide;
}

}  // namespace

// ---- RecentDestList ------------------------------------------------------

RecentDestList::RecentDestList(UserDataStore* store) : store_(store) {}

// The pointer names a slot, not a destination: a later Add or RemoveAt can shift another entry
// into it, so copy what is needed before changing the list.
const RecentDestEntry* RecentDestList::GetItem(int i) const {
    if (i < 0 || i >= count_) return nullptr;
    return &items_[static_cast<size_t>(i)];
}

// With append false the entry becomes the first one, which is the use for a new destination. With
// append true it goes to the end, as ParseBlock needs to keep the stored order. An empty or
// overlong name is refused and the list stays as it was.
bool RecentDestList::Add(const RecentDestEntry& entry, bool append) {
    if (entry.name.Length() == 0 || entry.name.Length() > ShortName::kMaxUnits) return false;
    RecentDestEntry e = entry;
    e.houseNumberLen = std::min<uint8_t>(e.houseNumberLen, static_cast<uint8_t>(kRlHouseSize));
    // Normalised before the search, so the comparison runs on the same form that the list holds.
    e.name = RlNormalName(entry.name);

    int found = -1;
    for (int i = 0; i < count_; ++i) {
        if (RlSameEntry(items_[static_cast<size_t>(i)], e)) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        // When appending, the earlier copy wins and keeps its place, so a block with a duplicate
        // loads with the first one.
        if (append) return true;
        // Closes the gap of the old copy by moving the entries before it up one slot. With found =
        // 2, slots 0 and 1 move to 1 and 2, slot 0 is free for the entry, and the count stays the
        // same.
        std::move_backward(items_.begin(), items_.begin() + found, items_.begin() + found + 1);
        items_[0] = e;
        return true;
    }
    // A full list gives up its last entry. Lowering the count first also leaves one free slot,
    // which the shift below needs to stay within the capacity.
    if (count_ >= kCapacity) count_ = kCapacity - 1;
    if (append) {
        items_[static_cast<size_t>(count_)] = e;
    } else {
        // Source and target overlap with the target higher, so the move runs from the back. A
        // forward move would copy the first entry over all the others.
        std::move_backward(items_.begin(), items_.begin() + count_, items_.begin() + count_ + 1);
        items_[0] = e;
    }
    ++count_;
    return true;
}

bool RecentDestList::RemoveAt(int i) {
    if (i < 0 || i >= count_) return false;
    std::move(items_.begin() + i + 1, items_.begin() + count_, items_.begin() + i);
    --count_;
    // The move leaves a stale copy in the slot behind the new end, so it is reset.
    items_[static_cast<size_t>(count_)] = RecentDestEntry{};
    return true;
}

bool RecentDestList::Load() {
    if (store_ == nullptr) return false;
    std::vector<uint8_t> block(kBlockSize);
    // RlCheckDestCopy decides which stored copy is acceptable. If none is, the list in memory
    // stays untouched.
    if (LoadBlockChecked(*store_, kRecentDestBlock, RlCheckDestCopy, block) < 0) return false;
    return ParseBlock(std::span<const uint8_t, kBlockSize>(block.data(), kBlockSize));
}

bool RecentDestList::Save() {
    if (store_ == nullptr) return false;
    std::vector<uint8_t> block(kBlockSize);
    BuildBlock(std::span<uint8_t, kBlockSize>(block.data(), kBlockSize));
    return store_->SaveBlock(kRecentDestBlock.evenRecord, kRecentDestBlock.offset, block);
}

void RecentDestList::BuildBlock(std::span<uint8_t, kBlockSize> block) const {
    std::fill(block.begin(), block.end(), 0);
    uint8_t* b = block.data();
    // The count is limited here as well, because the entries are written by it into a block of
    // fixed size.
    const int n = std::clamp(count_, 0, kCapacity);
    b[kRlCountAt] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) {
        const RecentDestEntry& e = items_[static_cast<size_t>(i)];
        uint8_t* p = b + kRlEntriesAt + kRlEntryV10 * static_cast<size_t>(i);
        PutStoredPosition(p, e.position);
        p[8] = e.name.lengthByte;
        RlPutNameUnits(p + 9, e.name);
        PutU32le(p + 69, static_cast<uint32_t>(e.roadNameId));
        p[73] = std::min<uint8_t>(e.houseNumberLen, static_cast<uint8_t>(kRlHouseSize));
        std::memcpy(p + 74, e.houseNumber.data(), kRlHouseSize);
        p[94] = e.roadSide;
    }
    // The frame goes on last, over the finished contents, because loading checks it against them.
    FrameBlock(block, kRecentDestBlock.tag);
}

// Rebuilds the list from a block of any accepted version. The result can be shorter than the
// stored count, since Add drops duplicates and empty names. BuildBlock writes the current entry
// form, so an older block is converted by the next save.
bool RecentDestList::ParseBlock(std::span<const uint8_t, kBlockSize> block) {
    const int version = RlCheckDestCopy(block);
    if (version < 0) return false;
    const uint8_t* b = block.data();
    const size_t size = RlEntrySize(version);
    const int stored = b[kRlCountAt];
    count_ = 0;
    for (int i = 0; i < stored; ++i) {
        // The step is the entry size of the stored version: in version 3 the third entry starts at
        // 30 + 2 * 91 = 212.
        const uint8_t* p = b + kRlEntriesAt + size * static_cast<size_t>(i);
        RecentDestEntry e;
        e.position = GetStoredPosition(p);
        // A name longer than its slots is damage of this entry only.
        if (!RlGetName(p + 9, p[8], true, &e.name)) continue;
        if (version == 1) {
            // Versions before 6 hold no road-name id, and -1 stands for none.
            e.roadNameId = -1;
        } else if (version <= 5) {
            e.roadNameId = -1;
            e.houseNumberLen = std::min<uint8_t>(p[70], static_cast<uint8_t>(kRlHouseSize));
            std::memcpy(e.houseNumber.data(), p + 71, kRlHouseSize);
        } else {
            e.roadNameId = static_cast<int32_t>(GetU32le(p + 69));
            e.houseNumberLen = std::min<uint8_t>(p[73], static_cast<uint8_t>(kRlHouseSize));
            std::memcpy(e.houseNumber.data(), p + 74, kRlHouseSize);
            e.roadSide = p[94];
        }
        Add(e, true);
    }
    return true;
}

// ---- LastRoute -----------------------------------------------------------

LastRoute::LastRoute(UserDataStore* store) : store_(store) {}

// Brings the record within the limits of the block before keeping it: too long link lists lose
// their tail without an error. The map codes are held outside the record and do not change here.
bool LastRoute::Set(const LastRouteRec& in) {
    LastRouteRec r = in;
    r.destName = RlNormalName(in.destName);
    r.startName = RlNormalName(in.startName);
    if (r.excludedLinks.size() > LastRouteRec::kMaxExcluded) r.excludedLinks.resize(LastRouteRec::kMaxExcluded);
    if (r.viaLinks.size() > LastRouteRec::kMaxLinks) r.viaLinks.resize(LastRouteRec::kMaxLinks);
    if (r.extraLinks.size() > LastRouteRec::kMaxLinks) r.extraLinks.resize(LastRouteRec::kMaxLinks);
    r.houseNumberLen = std::min<uint8_t>(r.houseNumberLen, static_cast<uint8_t>(kRlHouseSize));
    record_ = std::move(r);
    return true;
}

std::string_view LastRoute::MapRegion() const { return RlIdentifierText(mapRegion_); }
std::string_view LastRoute::MapProduct() const { return RlIdentifierText(mapProduct_); }

bool LastRoute::Load() {
    if (store_ == nullptr) return false;
    std::vector<uint8_t> block(kBlockSize);
    if (LoadBlockChecked(*store_, kLastRouteBlock, RlCheckRouteCopy, block) < 0) return false;
    return ParseBlock(std::span<const uint8_t, kBlockSize>(block.data(), kBlockSize));
}

// True means the stored route belongs to this map. Otherwise the codes of the given map are taken
// over, so the next Save files the record under it.
bool LastRoute::LoadForMap(std::string_view mapRegion, std::string_view mapProduct) {
    const auto region = RlIdentifier(mapRegion);
    const auto product = RlIdentifier(mapProduct);
    // Compared as texts: the bytes after a stored code's NUL are not part of it.
    if (Load() && MapRegion() == RlIdentifierText(region) && MapProduct() == RlIdentifierText(product)) return true;
    // Only the kind is cleared. After a load for another map the names and links of that route are
    // still in the record, so callers must look at the kind first.
    record_.kind = 0;
    mapRegion_ = region;
    mapProduct_ = product;
    return false;
}

bool LastRoute::Save() {
    if (store_ == nullptr) return false;
    std::vector<uint8_t> block(kBlockSize);
    BuildBlock(std::span<uint8_t, kBlockSize>(block.data(), kBlockSize));
    return store_->SaveBlock(kLastRouteBlock.evenRecord, kLastRouteBlock.offset, block);
}

void LastRoute::BuildBlock(std::span<uint8_t, kBlockSize> block) const {
    std::fill(block.begin(), block.end(), 0);
    uint8_t* b = block.data();
    const LastRouteRec& r = record_;
    b[kLrKindAt] = r.kind;
    std::memcpy(b + kLrRegionAt, mapRegion_.data(), kIdSize);
    std::memcpy(b + kLrProductAt, mapProduct_.data(), kIdSize);
    // The names' flags are not kept in this block.
    b[kLrDestNameAt] = static_cast<uint8_t>(r.destName.Length());
    RlPutNameUnits(b + kLrDestNameAt + 1, r.destName);
    b[kLrStartNameAt] = static_cast<uint8_t>(r.startName.Length());
    RlPutNameUnits(b + kLrStartNameAt + 1, r.startName);
    RlPutLink(b + kLrDestLinkAt, r.destLink);
    RlPutLink(b + kLrStartLinkAt, r.startLink);
    std::memcpy(b + kLrOptionsAt, r.routeOptions.data(), 3);
    // Only the top four bits of the mask are kept, in bits 0..3, with the two flags in bits 4 and
    // 5. A mask of 0xA000 with avoidFlag 1 and timeRestricted 0 gives 0x1A, which ParseBlock turns
    // back into 0xA000, 1 and 0.
    b[kLrPackedAt] = static_cast<uint8_t>(((r.avoidMask >> 12) & 0x0F) | ((r.avoidFlag & 1) << 4) |
                                          ((r.timeRestricted & 1) << 5));
    const size_t excluded = std::min(r.excludedLinks.size(), LastRouteRec::kMaxExcluded);
    b[kLrExcludedCountAt] = static_cast<uint8_t>(excluded);
    for (size_t k = 0; k < excluded; ++k) RlPutLink(b + kLrExcludedAt + kLrLinkSize * k, r.excludedLinks[k]);
    const size_t vias = std::min(r.viaLinks.size(), LastRouteRec::kMaxLinks);
    PutU16le(b + kLrViaCountAt, static_cast<uint16_t>(vias));
    for (size_t k = 0; k < vias; ++k) RlPutLink(b + kLrViaAt + kLrLinkSize * k, r.viaLinks[k]);
    const size_t extras = std::min(r.extraLinks.size(), LastRouteRec::kMaxLinks);
    PutU16le(b + kLrExtraCountAt, static_cast<uint16_t>(extras));
    for (size_t k = 0; k < extras; ++k) RlPutLink(b + kLrExtraAt + kLrLinkSize * k, r.extraLinks[k]);
    b[kLrHouseAt] = std::min<uint8_t>(r.houseNumberLen, static_cast<uint8_t>(kRlHouseSize));
    std::memcpy(b + kLrHouseAt + 1, r.houseNumber.data(), kRlHouseSize);
    b[kLrDestCodeAt] = r.destCode;
    b[kLrActiveAt] = r.routeActive;
    PutU32le(b + kLrRoadNameAt, static_cast<uint32_t>(r.roadNameId));
    b[kLrRoadSideAt] = r.roadSide;
    b[kLrOptionEAt] = r.optionE;
    FrameBlock(block, kLastRouteBlock.tag);
}

bool LastRoute::ParseBlock(std::span<const uint8_t, kBlockSize> block) {
    if (RlCheckRouteCopy(block) < 0) return false;
    const uint8_t* b = block.data();
    LastRouteRec r;
    r.kind = b[kLrKindAt];
    std::array<char, kIdSize> region{};
    std::array<char, kIdSize> product{};
    // The last byte stays NUL whatever the block holds.
    std::memcpy(region.data(), b + kLrRegionAt, kIdSize - 1);
    std::memcpy(product.data(), b + kLrProductAt, kIdSize - 1);
    // A name longer than its slots leaves the route without one and unusable.
    if (!RlGetName(b + kLrDestNameAt + 1, b[kLrDestNameAt], false, &r.destName)) r.kind = 0;
    if (!RlGetName(b + kLrStartNameAt + 1, b[kLrStartNameAt], false, &r.startName)) r.kind = 0;
    r.destLink = RlGetLink(b + kLrDestLinkAt);
    r.startLink = RlGetLink(b + kLrStartLinkAt);
    std::memcpy(r.routeOptions.data(), b + kLrOptionsAt, 3);
    const uint8_t packed = b[kLrPackedAt];
    r.avoidMask = static_cast<uint16_t>((packed & 0x0F) << 12);
    r.avoidFlag = (packed >> 4) & 1;
    r.timeRestricted = (packed >> 5) & 1;
    const size_t excluded = b[kLrExcludedCountAt];
    for (size_t k = 0; k < excluded; ++k) r.excludedLinks.push_back(RlGetLink(b + kLrExcludedAt + kLrLinkSize * k));
    const size_t vias = GetU16le(b + kLrViaCountAt);
    r.viaLinks.reserve(vias);
    for (size_t k = 0; k < vias; ++k) r.viaLinks.push_back(RlGetLink(b + kLrViaAt + kLrLinkSize * k));
    const size_t extras = GetU16le(b + kLrExtraCountAt);
    r.extraLinks.reserve(extras);
    for (size_t k = 0; k < extras; ++k) r.extraLinks.push_back(RlGetLink(b + kLrExtraAt + kLrLinkSize * k));
    r.houseNumberLen = std::min<uint8_t>(b[kLrHouseAt], static_cast<uint8_t>(kRlHouseSize));
    std::memcpy(r.houseNumber.data(), b + kLrHouseAt + 1, kRlHouseSize);
    r.destCode = b[kLrDestCodeAt];
    r.routeActive = b[kLrActiveAt];
    r.roadNameId = static_cast<int32_t>(GetU32le(b + kLrRoadNameAt));
    r.roadSide = b[kLrRoadSideAt];
    r.optionE = b[kLrOptionEAt];
    mapRegion_ = region;
    mapProduct_ = product;
    // The codes and the record are assigned after the whole block is read, so a block refused at
    // the top changes nothing.
    return Set(r);
}

// ---- RecentLists ---------------------------------------------------------

bool RecentLists::SaveAll() {
    if (store_ == nullptr) return false;
    // All three blocks are written into one record in a single update, so they must share the
    // record pair named here. The offsets place them within it.
    const bool stored = store_->UpdatePair(kRecentDestBlock.evenRecord, [this](std::span<uint8_t> record) {
        // A list that is not attached leaves its part of the record as UpdatePair handed it over.
        if (dest_ != nullptr) {
            dest_->BuildBlock(record.subspan(kRecentDestBlock.offset).first<RecentDestList::kBlockSize>());
        }
        if (last_ != nullptr) {
            last_->BuildBlock(record.subspan(kLastRouteBlock.offset).first<LastRoute::kBlockSize>());
        }
        if (searches_ != nullptr) {
            searches_->BuildBlock(record.subspan(kRecentSearchBlock.offset).first<RecentSearches::kBlockSize>());
        }
        return true;
    });
    // The searches count as saved only once the store has accepted the record; after a failure
    // they stay due for another save.
    if (stored && searches_ != nullptr) searches_->MarkSaved();
    return stored;
}

// Positions go to the nearest millionth of a degree and come back to the
// nearest map unit: cutting both ways moved a point one unit per
// save and load, so a saved destination stopped matching itself.
void PutStoredPosition(uint8_t* p, MapPoint m) {
    double lon = 0, lat = 0;
    MapToDegrees(m, &lon, &lat);
    // Longitude comes first, then latitude, each as a signed count of millionths: 13.3777777
    // degrees is stored as 13377778.
    PutU32le(p, static_cast<uint32_t>(RlClamp32(std::round(lon * 1000000.0))));
    PutU32le(p + 4, static_cast<uint32_t>(RlClamp32(std::round(lat * 1000000.0))));
}

MapPoint GetStoredPosition(const uint8_t* p) {
    // The cast to int32_t brings back the sign of western and southern positions, which a plain
    // unsigned read would turn into huge values.
    const double lon = static_cast<int32_t>(GetU32le(p)) * 0.000001;
    const double lat = static_cast<int32_t>(GetU32le(p + 4)) * 0.000001;
    // The block holds absolute degrees, while map units count from gMapOrigin. The origin must
    // therefore be set before a list is loaded, and it may differ from the one in use at the save.
    return MapPoint{RlClamp32(std::round((lon - gMapOrigin.lonDeg) * kMapUnitsPerDegree)),
                    RlClamp32(std::round((lat - gMapOrigin.latDeg) * kMapUnitsPerDegree))};
}

}  // namespace nav
