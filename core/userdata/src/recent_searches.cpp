// The recent-search store: move-to-front lists, option bytes, and the
// block at 0x4000 of records 2 and 3 (layout in recent_searches.h).
#include "nav/userdata/recent_searches.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "nav/core/byte_reader.h"
#include "nav/userdata/user_data_store.h"

namespace nav {

namespace {

// Keeps the most recent places, the items looked up at them and country codes in three-slot
// move-to-front lists, and maps them to and from one fixed-layout block. Load accepts a stored
// block only if its map region and product match the current map; otherwise it starts empty under
// the new identity. Recording runs from the outside in: TouchPlace brings a place to slot 0,
// AddItem puts an item under it, and AddSubEntry fills in that item's details. These calls change
// memory and set changed_; storage is written when Save builds and seals a new block.
constexpr size_t kRsRegionAt = 30;
constexpr size_t kRsProductAt = 51;
constexpr size_t kRsOptionsAt = 72;
constexpr size_t kRsPlacesAt = 77;
// One place is a key byte, a four-byte id and three entries: 5 + 3 * 44 = 137.
constexpr size_t kRsPlaceSize = 137;
constexpr size_t kRsEntrySize = 44;
// The places end before this offset, so both the writer and the reader must jump here rather than
// carry on from the last place.
constexpr size_t kRsCodesAt = 923;
constexpr size_t kRsReservedAt = 929;

// Takes the list number out of a place key; the remaining top bit is not part of the kind.
constexpr uint8_t kRsKindMask = 0x7F;

// Only the current version is read: older blocks of this kind were never
// written.
constexpr BlockVersions kRsVersions{kBlockVersion, {}};

// Up to 20 characters of an identifier, NUL-padded.
std::array<char, RecentSearches::kIdSize> RsIdentifier(std::string_view text) {
    std::array<char, RecentSearches::kIdSize> id{};
    // Leaves at least one NUL at the end, so a longer name is cut to the same text each time and
    // still compares equal to its stored form.
    const size_t n = std::min(text.size(), RecentSearches::kIdSize - 1);
    std::memcpy(id.data(), text.data(), n);
    return id;
}

std::string_view RsIdentifierText(const std::array<char, RecentSearches::kIdSize>& id) {
    // An array read from a block may hold no NUL at all; find then returns end() and the text is
    // the whole array.
    const auto end = std::find(id.begin(), id.end(), '\0');
    return {id.data(), static_cast<size_t>(end - id.begin())};
}

// The longest prefix of `text` of at most `limit` bytes that does not end
// inside a UTF-8 character, so a cut text stays displayable.
size_t RsUtf8Cut(std::string_view text, size_t limit) {
    // Past this test text[limit] exists, which the loop below reads first. With 19 ASCII letters,
    // a two-byte character and a limit of 20, byte 20 is a continuation byte, so n drops to 19 and
    // the whole character is left out.
    if (text.size() <= limit) return text.size();
    size_t n = limit;
    // Continuation bytes are 10xxxxxx; back up to the lead byte of the
    // character that the limit splits.
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

// Three-slot move-to-front. The slot found at `found` becomes slot 0 and
// the ones before it move down one. found = -1 (absent): every slot moves
// down, the last dropping out, and slot 0 keeps what it held for the
// caller to overwrite (fields the caller does not set stay as they were).
template <typename T>
void RsMoveToFront(std::array<T, 3>& slots, int found) {
    if (found == 0) return;
    if (found < 0) {
        slots[2] = slots[1];
        slots[1] = slots[0];
        return;
    }
    // The copy is needed because the shift overwrites the found slot first. With slots A, B, C and
    // found = 2, the loop gives A, A, B and the last store makes it C, A, B.
    T front = slots[static_cast<size_t>(found)];
    for (int i = found; i > 0; --i) slots[static_cast<size_t>(i)] = slots[static_cast<size_t>(i - 1)];
    slots[0] = front;
}

// Writes the 44 bytes field by field, little-endian, so the stored form does not depend on struct
// padding. The offsets must stay in step with the read order in RsReadEntry, which has no offsets
// of its own.
void RsPutEntry(uint8_t* p, const RecentSubEntry& e) {
    PutU32le(p + 0, static_cast<uint32_t>(e.key.itemId));
    p[4] = e.key.itemByte1;
    p[5] = e.key.itemByte2;
    PutU32le(p + 6, static_cast<uint32_t>(e.key.itemValue));
    p[10] = e.details.detailKind;
    p[11] = e.details.textLen;
    std::memcpy(p + 12, e.details.text.data(), RecentSearches::kTextSize);
    PutU32le(p + 32, static_cast<uint32_t>(e.details.detailValue));
    PutU16le(p + 36, e.details.link.word);
    PutU16le(p + 38, static_cast<uint16_t>(e.details.link.column));
    PutU16le(p + 40, static_cast<uint16_t>(e.details.link.row));
    p[42] = e.details.detailByte1;
    p[43] = e.details.detailByte2;
}

RecentSubEntry RsReadEntry(ByteReader r) {
    RecentSubEntry e;
    e.key.itemId = r.i32le();
    e.key.itemByte1 = r.u8();
    e.key.itemByte2 = r.u8();
    e.key.itemValue = r.i32le();
    e.details.detailKind = r.u8();
    // A stored length is limited to the size of the text array, so code that uses textLen cannot
    // run past it. The text itself is always read in full to keep the reader aligned with the
    // fields that follow.
    e.details.textLen = std::min<uint8_t>(r.u8(), RecentSearches::kTextSize);
    r.bytes(e.details.text.data(), RecentSearches::kTextSize);
    e.details.detailValue = r.i32le();
    e.details.link.word = r.u16le();
    e.details.link.column = r.i16le();
    e.details.link.row = r.i16le();
    e.details.detailByte1 = r.u8();
    e.details.detailByte2 = r.u8();
    return e;
}

}  // namespace

RecentSearches::RecentSearches(UserDataStore* store) : store_(store) {
    // Empty rather than zeroed: a zeroed place would read as a recent
    // place 0 and a zeroed code as a recent code 0.
    Reset();
    // Reset marks the store as changed, but a newly built one has nothing worth saving yet.
    changed_ = 0;
    enabled_ = 1;
}

// Returns true only when a stored block was read and belongs to this map. In the other cases the
// lists are empty, the new identity is in place and changed_ is set by Reset, so the next save
// replaces the old block.
bool RecentSearches::Load(std::string_view mapRegion, std::string_view mapProduct,
                          uint8_t enabled) {
    enabled_ = enabled;
    const auto region = RsIdentifier(mapRegion);
    const auto product = RsIdentifier(mapProduct);
    if (store_ != nullptr) {
        std::vector<uint8_t> block(kBlockSize);
        if (LoadBlock(*store_, kRecentSearchBlock, kRsVersions, block) >= 0) {
            UnpackBlock(std::span<const uint8_t, kBlockSize>(block.data(), kBlockSize));
            // The identity is known only after unpacking, so a block from another map has already
            // filled the members here; the Reset below discards it.
            if (MapRegion() == RsIdentifierText(region) &&
                MapProduct() == RsIdentifierText(product)) {
                return true;
            }
        }
    }
    Reset();
    // Reset leaves the identity alone, so it has to be set here or the next block would carry the
    // old map's name.
    mapRegion_ = region;
    mapProduct_ = product;
    return false;
}

// The changed mark is dropped before the outcome is known, so the return value is the only sign
// that nothing was written.
bool RecentSearches::Save() {
    changed_ = 0;
    if (store_ == nullptr) return false;
    std::vector<uint8_t> block(kBlockSize);
    BuildBlock(std::span<uint8_t, kBlockSize>(block.data(), kBlockSize));
    return store_->SaveBlock(kRecentSearchBlock.evenRecord, kRecentSearchBlock.offset, block);
}

void RecentSearches::BuildBlock(std::span<uint8_t, kBlockSize> block) const {
    // Bytes that no field covers, such as the gap before the codes, are stored as zero, so equal
    // contents give equal blocks.
    std::fill(block.begin(), block.end(), 0);
    uint8_t* b = block.data();
    std::memcpy(b + kRsRegionAt, mapRegion_.data(), kIdSize);
    std::memcpy(b + kRsProductAt, mapProduct_.data(), kIdSize);
    b[kRsOptionsAt + 0] = kind1Flag_;
    b[kRsOptionsAt + 1] = kind1Region_;
    b[kRsOptionsAt + 2] = kind1RegionSet_;
    b[kRsOptionsAt + 3] = kind0Flag_;
    b[kRsOptionsAt + 4] = kind0Region_;
    size_t at = kRsPlacesAt;
    for (const auto& list : places_) {
        for (const RecentPlace& place : list) {
            b[at] = place.key;
            PutU32le(b + at + 1, static_cast<uint32_t>(place.placeId));
            for (size_t e = 0; e < place.entries.size(); ++e) {
                RsPutEntry(b + at + 5 + e * kRsEntrySize, place.entries[e]);
            }
            at += kRsPlaceSize;
        }
    }
    for (size_t i = 0; i < codes_.size(); ++i) PutU16le(b + kRsCodesAt + 2 * i, codes_[i]);
    b[kRsReservedAt] = reservedByte_;
    // Must come last: framing ends by computing the CRC over all the bytes before it, and a later
    // change to the block would make the next load reject it.
    FrameBlock(block, kRecentSearchBlock.tag);
}

void RecentSearches::UnpackBlock(std::span<const uint8_t, kBlockSize> block) {
    ByteReader r(block.data(), block.size());
    r.seek(kRsRegionAt);
    // The two identifiers and the five option bytes lie back to back, so they are read in sequence
    // without another seek.
    r.bytes(mapRegion_.data(), kIdSize);
    r.bytes(mapProduct_.data(), kIdSize);
    kind1Flag_ = r.u8();
    kind1Region_ = r.u8();
    kind1RegionSet_ = r.u8();
    kind0Flag_ = r.u8();
    kind0Region_ = r.u8();
    for (auto& list : places_) {
        for (RecentPlace& place : list) {
            // Each place gets a reader over its own 137 bytes, so the outer reader moves on by
            // exactly one place whatever is read inside.
            ByteReader p(r.take(kRsPlaceSize));
            place.key = p.u8();
            place.placeId = p.i32le();
            for (RecentSubEntry& e : place.entries) e = RsReadEntry(ByteReader(p.take(kRsEntrySize)));
            // Kinds other than 0 and 1 have no list, so such a slot is turned into an empty one
            // instead of failing the whole load.
            if ((place.key & kRsKindMask) > 1) {
                place.key = 0;
                place.placeId = -1;
            }
        }
    }
    r.seek(kRsCodesAt);
    for (uint16_t& code : codes_) code = r.u16le();
    reservedByte_ = r.u8();
}

// An empty slot is marked by its id: -1 for a place or an item, kNoCode for a country. Details are
// left as they are, since they are reached only through a matching item key. The map identity is
// not touched either.
void RecentSearches::Reset() {
    for (auto& list : places_) {
        for (RecentPlace& place : list) {
            place.key = 0;
            place.placeId = -1;
            for (RecentSubEntry& e : place.entries) {
                e.key.itemId = -1;
                e.key.itemByte1 = 0;
            }
        }
    }
    codes_.fill(kNoCode);
    // The two kinds express "no region" differently: kind 0 stores kNoRegion itself, while kind 1
    // stores 0 and clears its separate set byte.
    kind0Region_ = kNoRegion;
    kind1Flag_ = 0;
    kind1Region_ = 0;
    kind1RegionSet_ = 0;
    kind0Flag_ = 0;
    reservedByte_ = 0;
    changed_ = 1;
}

// Codes 5, 7, 9 become 9, 5, 7 when 9 is touched; touching 4 after that gives 4, 9, 5 and drops 7.
// Touches are recorded even while the store is disabled, as only GetCountry looks at enabled_.
bool RecentSearches::TouchCountry(uint16_t code) {
    const auto it = std::find(codes_.begin(), codes_.end(), code);
    const int found = it == codes_.end() ? -1 : static_cast<int>(it - codes_.begin());
    RsMoveToFront(codes_, found);
    codes_[0] = code;
    changed_ = 1;
    return true;
}

bool RecentSearches::GetCountry(int i, uint16_t* code) const {
    if (enabled_ == 0 || i < 0 || i >= kCodeCount) return false;
    const uint16_t c = codes_[static_cast<size_t>(i)];
    if (c == kNoCode) return false;
    if (code != nullptr) *code = c;
    return true;
}

bool RecentSearches::SetOptions(uint8_t kind, uint8_t flag, uint8_t region) {
    if (kind != 0) {
        // The flag is kept inverted, 1 as 0 and 0 as 1, so callers should pass only 0 or 1.
        kind1Flag_ = static_cast<uint8_t>(1 - flag);
        kind1Region_ = region == kNoRegion ? 0 : region;
        kind1RegionSet_ = region == kNoRegion ? 0 : 1;
    } else {
        kind0Flag_ = static_cast<uint8_t>(1 - flag);
        kind0Region_ = region;
    }
    changed_ = 1;
    return true;
}

bool RecentSearches::TouchPlace(uint8_t kind, uint8_t flag, int32_t placeId) {
    const uint8_t list = kind & kRsKindMask;
    if (list >= kKindCount) return false;
    // The flag is part of the identity: the same place id with and without it takes up two slots.
    const uint8_t key = static_cast<uint8_t>(kind | (flag != 0 ? kPlaceFlag : 0));
    auto& places = places_[list];
    const auto it = std::find_if(places.begin(), places.end(), [&](const RecentPlace& p) {
        return p.key == key && p.placeId == placeId;
    });
    if (it == places.end()) {
        RsMoveToFront(places, -1);
        RecentPlace& fresh = places[0];
        fresh.key = key;
        fresh.placeId = placeId;
        // Slot 0 still holds a copy of the place that moved down, so its items must be emptied or
        // they would appear under the new place.
        for (RecentSubEntry& e : fresh.entries) {
            e.key.itemId = -1;
            e.key.itemByte1 = 0;
        }
    } else {
        RsMoveToFront(places, static_cast<int>(it - places.begin()));
    }
    changed_ = 1;
    return true;
}

// Reads list 0. The outputs are filled even for an empty slot, so the result must be checked
// before they are used; an index out of range leaves them alone.
bool RecentSearches::GetPlace(int i, uint8_t* kind, uint8_t* flag, int32_t* placeId) const {
    if (i < 0 || i >= kPlaceCount) return false;
    const RecentPlace& p = places_[0][static_cast<size_t>(i)];
    if (kind != nullptr) *kind = p.key & kRsKindMask;
    if (flag != nullptr) *flag = (p.key & kPlaceFlag) != 0 ? 1 : 0;
    if (placeId != nullptr) *placeId = p.placeId;
    // With the flag set, a place counts as recent even when its id is -1.
    return p.placeId != -1 || (p.key & kPlaceFlag) != 0;
}

// The counterpart for list 1. It hands out the raw key with the flag still in it, and here an id
// of -1 means empty whatever the flag.
bool RecentSearches::GetPlaceInfo(int i, uint8_t* key, int32_t* placeId) const {
    if (i < 0 || i >= kPlaceCount) return false;
    const RecentPlace& p = places_[1][static_cast<size_t>(i)];
    if (key != nullptr) *key = p.key;
    if (placeId != nullptr) *placeId = p.placeId;
    return p.placeId != -1;
}

RecentPlace* RecentSearches::FindPlace(uint8_t kind, int32_t placeId) {
    return const_cast<RecentPlace*>(std::as_const(*this).FindPlace(kind, placeId));
}

const RecentPlace* RecentSearches::FindPlace(uint8_t kind, int32_t placeId) const {
    const uint8_t list = kind & kRsKindMask;
    if (list >= kKindCount) return nullptr;
    for (const RecentPlace& p : places_[list]) {
        // The flag in the key is ignored, so if an id is stored both with and without it, the more
        // recent one is returned.
        if (p.placeId == placeId) return &p;
    }
    return nullptr;
}

bool RecentSearches::AddItem(uint8_t kind, int32_t placeId, const RecentItemKey& item) {
    const uint8_t list = kind & kRsKindMask;
    if (list >= kKindCount) return false;
    RecentPlace* place = FindPlace(list, placeId);
    // An unknown place does not fail the call: the item goes under the most recent place, so
    // TouchPlace should come first.
    if (place == nullptr) place = &places_[list][0];
    auto& entries = place->entries;
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const RecentSubEntry& e) { return e.key == item; });
    if (it == entries.end()) {
        RsMoveToFront(entries, -1);
        entries[0].key = item;
        // The slot still holds the details of the item that moved down. Kind 0 hides them from
        // GetSubEntry until AddSubEntry supplies new ones.
        entries[0].details.detailKind = 0;
    } else {
        RsMoveToFront(entries, static_cast<int>(it - entries.begin()));
    }
    changed_ = 1;
    return true;
}

bool RecentSearches::AddSubEntry(uint8_t kind, const RecentItemKey& item, uint8_t detailKind,
                                 std::string_view text, int32_t detailValue, RecentLink link,
                                 uint8_t detailByte1, uint8_t detailByte2) {
    const uint8_t list = kind & kRsKindMask;
    if (list >= kKindCount) return false;
    // Looks only at the most recent place, so the item must have been added there before;
    // otherwise nothing changes and the result is false.
    auto& entries = places_[list][0].entries;
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const RecentSubEntry& e) { return e.key == item; });
    if (it == entries.end()) return false;
    RecentDetails& d = it->details;
    const size_t n = RsUtf8Cut(text, kTextSize);
    d.detailKind = detailKind;
    d.textLen = static_cast<uint8_t>(n);
    d.text.fill(0);
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n > 0) std::memcpy(d.text.data(), text.data(), n);
    d.detailValue = detailValue;
    d.link = link;
    d.detailByte1 = detailByte1;
    d.detailByte2 = detailByte2;
    changed_ = 1;
    return true;
}

bool RecentSearches::GetEntry(uint8_t kind, int32_t placeId, int subIndex,
                              RecentItemKey* item) const {
    if (subIndex < 0 || subIndex >= kEntryCount) return false;
    // An id of -1 marks an empty slot, so searching for it would find an unused place.
    const RecentPlace* place = placeId == -1 ? nullptr : FindPlace(kind, placeId);
    if (place == nullptr) return false;
    const RecentItemKey& key = place->entries[static_cast<size_t>(subIndex)].key;
    if (key.itemId == -1) return false;
    if (item != nullptr) *item = key;
    return true;
}

bool RecentSearches::GetSubEntry(uint8_t kind, int32_t placeId, const RecentItemKey& item,
                                 int subIndex, RecentDetails* details) const {
    if (subIndex < 0 || subIndex >= kEntryCount) return false;
    const RecentPlace* place = FindPlace(kind, placeId);
    if (place == nullptr) return false;
    const RecentSubEntry& e = place->entries[static_cast<size_t>(subIndex)];
    // The item must sit at exactly this index, which guards against a list that has been reordered
    // since the caller read it with GetEntry. Kind 0 means no details were added.
    if (!(e.key == item) || e.details.detailKind == 0) return false;
    if (details != nullptr) {
        *details = e.details;
        // A loaded block can hold text bytes beside a length of 0; they are cleared in the
        // caller's copy only.
        if (details->textLen == 0) details->text.fill(0);
    }
    return true;
}

// The view points into the member, so a later Load changes what it shows.
std::string_view RecentSearches::MapRegion() const { return RsIdentifierText(mapRegion_); }

std::string_view RecentSearches::MapProduct() const { return RsIdentifierText(mapProduct_); }

const RecentPlace& RecentSearches::Place(int kind, int i) const {
    // Out-of-range arguments fall to the nearest slot, so the reference is valid for whatever is
    // passed in.
    const size_t k = static_cast<size_t>(std::clamp(kind, 0, kKindCount - 1));
    const size_t p = static_cast<size_t>(std::clamp(i, 0, kPlaceCount - 1));
    return places_[k][p];
}

}  // namespace nav
