/*
 * Reads the table that leads from a region or place to its streets, and from a street to its
 * tiles, its links and the bitmaps that tell which links have numbers. Open places the fixed
 * tables and must succeed first; SelectRegion then sets the street range and tile origin that
 * record reads depend on. SelectPlaceStreets fills the selection that NextStreet walks and that
 * name searches are held to. ReadStreetLinks and FindLinkInStreet both decode through ReadRecord,
 * which leaves the street's bitmaps in the object. LinkHasNumbers and LinkHasSetByte answer from
 * them until the next street read replaces them.
 */
#include "nav/search/house_number_table.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/search/fold.h"
#include "sub_file.h"

namespace nav::search {

namespace {

constexpr uint64_t kStreetCountsAt = 512;
constexpr size_t kStreetCountsSize = 21;  // 512 to 532
constexpr uint64_t kRegionOffsetsAt = 540;
// Three 16-bit values: column, row and link word, as GetPlaceLink takes them apart.
constexpr size_t kPlaceRecordSize = 6;
// Street names are compared over at most this many characters; second
// texts come whole (the layer gives at most 256).
constexpr int kStreetNameRoom = 128;
constexpr int kStreetSecondRoom = 256;

// Rounds up to a multiple of 4: 566 becomes 568, and 568 stays as it is.
uint64_t StreetFour(uint64_t v) { return (v + 3) & ~uint64_t{3}; }


}  // namespace

uint32_t StreetLinks::linkCount() const {
    // Summed in 64 bits and capped, so large counts cannot wrap to a small total. The counts cover
    // the kept tiles, so the sum can be less than the street's stored link count.
    uint64_t s = 0;
    for (uint32_t c : counts) s += c;
    return static_cast<uint32_t>(std::min<uint64_t>(s, 0xFFFFFFFFu));
}

void StreetLinks::clear() {
    tiles.clear();
    counts.clear();
    lists.clear();
}

// ---- The read window ----

bool HouseNumberTable::Read(uint64_t at, void* out, size_t n) {
    // The length is compared with what is left after at, not added to at, so a huge offset cannot
    // wrap past the test.
    if (!stream_ || at > sectionBytes_ || n > sectionBytes_ - at) return false;
    // ReadRecord asks for zero bytes when the tile coding stores none; that must succeed without
    // touching the stream.
    if (n == 0) return true;
    // The whole request must lie in the window. One that starts at 1000 and holds 512 bytes serves
    // 12 bytes at 1500, but not 13.
    if (at >= windowAt_ && at - windowAt_ + n <= windowSize_) {
        std::memcpy(out, window_.data() + (at - windowAt_), n);
        return true;
    }
    // A request larger than the window goes straight to the caller and leaves the window's
    // contents valid.
    if (n > kWindow) return ReadExactAt(*stream_, at, out, n);
    // The window starts at the requested offset and ends early at the section's end. It still
    // covers n, which has passed both limits by now.
    const size_t size = static_cast<size_t>(std::min<uint64_t>(kWindow, sectionBytes_ - at));
    if (!ReadExactAt(*stream_, at, window_.data(), size)) {
        // A failed read may have overwritten part of the buffer, so the old window must no longer
        // count as a hit.
        windowSize_ = 0;
        return false;
    }
    windowAt_ = at;
    windowSize_ = size;
    std::memcpy(out, window_.data(), n);
    return true;
}

bool HouseNumberTable::ReadU16(uint64_t at, uint16_t* v) {
    uint8_t b[2];
    if (!Read(at, b, 2)) return false;
    *v = GetU16le(b);
    return true;
}

bool HouseNumberTable::ReadU32(uint64_t at, uint32_t* v) {
    uint8_t b[4];
    if (!Read(at, b, 4)) return false;
    *v = GetU32le(b);
    return true;
}

// ---- Opening ----

int HouseNumberTable::Open(MapDb* db, CodePage* page, uint32_t totalStreets) {
    // Dropping the earlier state first lets the same object be opened again, and no position from
    // the last table can survive a failure below.
    Close();
    uint8_t counts[kStreetCountsSize];
    const int opened =
        OpenSubFile(db, kSlotHouseNumberTable, kMagic, kStreetCountsAt, counts, &stream_, &sectionBytes_);
    if (opened != 0) {
        Close();
        return opened;
    }
    c_ = GetU32le(counts);
    p_ = GetU32le(counts + 4);
    l_ = GetU32le(counts + 8);
    t_ = GetU16le(counts + 16);
    r_ = counts[20];
    // Widened before adding, because two 32-bit counts could wrap and make the tables look smaller
    // than they are.
    const uint64_t places = uint64_t{c_} + p_;
    // Each table starts where the one before it ends, some after rounding up to 4. With 2 regions,
    // 3 places and 5 list units: place records at 548, starts at 568, street lists at 580, region
    // firsts at 592 and roots at 600.
    placeRecordsAt_ = kRegionOffsetsAt + 4 * uint64_t(r_);
    placeStartsAt_ = StreetFour(placeRecordsAt_ + kPlaceRecordSize * places);
    placeStreetsAt_ = placeStartsAt_ + 4 * places;
    regionFirstsAt_ = StreetFour(placeStreetsAt_ + 2 * uint64_t{l_});
    const uint64_t rootsAt = regionFirstsAt_ + 4 * uint64_t(r_);
    // Counts that would put the fixed parts past the section are damage;
    // past this check every table the counts size lies inside it.
    if (rootsAt + 4 * uint64_t(r_) > sectionBytes_) {
        Close();
        return kMapErrFormat;
    }
    db_ = db;
    page_ = page;
    totalStreets_ = totalStreets;
    const MapHeader* header = GetMapHeader(db);
    // Without a header the type is 0, which ReadNumberBitmaps handles by its last rule: a nonzero
    // flag byte means a second bitmap.
    mapType_ = header ? header->mapType() : 0;
    cursor_.Init(rootsAt);
    // The cursor gets a bare pointer while stream_ keeps ownership, so the cursor must be freed
    // before the stream is reset, as Close does.
    cursor_.SetSource(stream_.get(), sectionBytes_);
    hasCursor_ = true;
    return kMapOk;
}

void HouseNumberTable::Close() {
    FreeNumberBitmaps();
    // FreeNumberBitmaps empties the vectors but keeps their room for the next street; closing asks
    // for that memory back.
    bitmap1_.shrink_to_fit();
    bitmap2_.shrink_to_fit();
    streetLinks_ = 0;
    cursor_.Free();
    hasCursor_ = false;
    stream_.reset();
    sectionBytes_ = 0;
    db_ = nullptr;
    page_ = nullptr;
    mapType_ = 0;
    r_ = 0;
    c_ = p_ = l_ = 0;
    t_ = 0;
    totalStreets_ = 0;
    placeRecordsAt_ = placeStartsAt_ = placeStreetsAt_ = regionFirstsAt_ = 0;
    region_ = kNoRegion;
    regionFirst_ = regionCount_ = 0;
    // With a count of 0, NextStreet turns down any step, so nothing can be walked until a new
    // selection is made.
    selectedCount_ = 0;
    selection_.SetRange(1, 0);
    originColumn_ = originRow_ = 0;
    streetOffsetsAt_ = 0;
    windowAt_ = 0;
    windowSize_ = 0;
}

// ---- Regions and places ----

int HouseNumberTable::SelectRegion(int r) {
    // The region's members are written only after the last check, so a failed call leaves the
    // earlier region's range, origin and offset table in place.
    if (!stream_ || r < 0 || r >= r_) return -1;
    uint32_t block = 0;
    if (!ReadU32(kRegionOffsetsAt + 4 * uint64_t(r), &block) || block == kNoRecord) return -1;
    uint8_t origin[4];
    if (!Read(block, origin, sizeof origin)) return -1;
    // The last region has no following entry to end it, so its streets run up to the total.
    uint32_t first = 0, next = totalStreets_;
    if (!ReadU32(regionFirstsAt_ + 4 * uint64_t(r), &first)) return -1;
    if (r + 1 < r_ && !ReadU32(regionFirstsAt_ + 4 * uint64_t(r + 1), &next)) return -1;
    if (page_ && page_->SelectRegion(r) != 0) return -1;
    // Street indexes past the road names are no streets, and a street
    // offset table that the section cuts holds only the streets it has
    // room for: selections and reads stay within both.
    first = std::min(first, totalStreets_);
    // The clamp needs its lower bound to be no greater than its upper one, which the line before
    // ensures. A next region that starts too early gives an empty range: first 500 and next 400
    // end as 500 and 500.
    next = std::clamp(next, first, totalStreets_);
    const uint64_t offsetsAt = uint64_t{block} + 4;
    // The offsets follow the 4 origin bytes and take 4 bytes each, so 40 bytes left in the section
    // hold 10 streets.
    const uint64_t room = offsetsAt <= sectionBytes_ ? (sectionBytes_ - offsetsAt) / 4 : 0;
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(next - first, room));
    // The origin is signed: 0xFFFE reads as -2. ReadRecord adds its tile differences to this pair.
    originColumn_ = static_cast<int16_t>(GetU16le(origin));
    originRow_ = static_cast<int16_t>(GetU16le(origin + 2));
    streetOffsetsAt_ = offsetsAt;
    region_ = r;
    regionFirst_ = static_cast<int32_t>(first);
    regionCount_ = static_cast<int32_t>(count);
    // A region without a trie leaves the cursor without a region, and name
    // searches find nothing there.
    cursor_.SetRegion(r, first);
    return 0;
}

int HouseNumberTable::GetRegionStreets(int32_t* first, int32_t* count) const {
    if (region_ == kNoRegion) return -1;
    *first = regionFirst_;
    *count = regionCount_;
    return 0;
}

int HouseNumberTable::SelectPlaceStreets(int region, bool city, int32_t place) {
    // Reset before anything can fail, so a failed call leaves no old selection for NextStreet to
    // walk.
    selectedCount_ = 0;
    if (region != region_ && SelectRegion(region) != 0) return -1;
    const uint32_t low = static_cast<uint32_t>(regionFirst_);
    if (!selection_.SetRange(low, low + static_cast<uint32_t>(regionCount_))) return -1;
    // A place of -1 stands for the whole region: every street in its range is selected and no list
    // is read.
    if (place == -1) {
        selection_.SetAll();
        selectedCount_ = static_cast<uint32_t>(regionCount_);
        return 0;
    }
    if (place < 0 || static_cast<uint32_t>(place) >= (city ? c_ : p_)) return -1;
    // Cities come first in the place tables and the other places follow them, so with 10 cities
    // the other place 3 has index 13.
    const uint64_t index = city ? uint64_t(place) : uint64_t{c_} + uint64_t(place);
    const uint64_t places = uint64_t{c_} + p_;
    uint32_t start = 0, end = l_;
    if (!ReadU32(placeStartsAt_ + 4 * index, &start)) return -1;
    // A list ends where the next place's list starts; the last place keeps the default end, l_.
    if (index + 1 < places && !ReadU32(placeStartsAt_ + 4 * (index + 1), &end)) return -1;
    // A list is bounded by the table (checked against the section when
    // the table was opened).
    end = std::min(end, l_);
    // An empty or reversed list is no error: the call succeeds with nothing selected.
    if (start >= end) return 0;
    std::vector<uint8_t> units;
    try {
        units.resize(2 * size_t{end - start});
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (!Read(placeStreetsAt_ + 2 * uint64_t{start}, units.data(), units.size())) return -1;
    const size_t n = end - start;
    size_t at = 0;
    // A group needs two units for its head, so a single unit left at the end is ignored.
    while (at + 2 <= n) {
        // A group is the upper half of the street indexes, a count, and that many lower halves.
        // The units 1, 2, 5, 9 name streets 65541 and 65545.
        const uint32_t high = GetU16le(&units[2 * at]);
        const size_t k = GetU16le(&units[2 * at + 2]);
        at += 2;
        // A group the list's end cuts names only the streets it holds.
        const size_t stop = std::min(n, at + k);
        for (; at < stop; ++at) {
            selection_.Set(high << 16 | GetU16le(&units[2 * at]));
            // Counts list entries, so a street listed twice counts twice. NextStreet uses the
            // number only to bound its step and finds the streets by their bits.
            ++selectedCount_;
        }
    }
    return 0;
}

uint32_t HouseNumberTable::StreetRecordOffset(int32_t street) {
    // Streets are numbered over the whole map, but the offset table starts at the region's first
    // street: with first 400, street 450 is entry 50, 200 bytes in. An index outside the region or
    // a failed read gives kNoRecord, just like a street without a record.
    if (region_ == kNoRegion || street < regionFirst_ || street - regionFirst_ >= regionCount_) return kNoRecord;
    uint32_t offset = kNoRecord;
    if (!ReadU32(streetOffsetsAt_ + 4 * uint64_t(street - regionFirst_), &offset)) return kNoRecord;
    return offset;
}

int HouseNumberTable::NextStreet(int32_t start, int step, int32_t* street) {
    if (step < 0 || static_cast<uint32_t>(step) >= selectedCount_ || !selection_.HasRange()) return -1;
    const uint32_t low = selection_.Low(), high = selection_.High();
    uint32_t s = low;
    // Step 0 starts at the beginning of the range whatever start holds. Later steps look at start
    // itself first, so to move on the caller must pass an index past the street it last got.
    if (step != 0 && start > 0) s = std::max(low, static_cast<uint32_t>(start));
    const auto bytes = selection_.Bytes();
    while (s < high) {
        const uint32_t bit = s - low;
        const uint8_t byte = bytes[bit / 8];
        // Eight streets may be skipped only from a byte boundary. From bit 13 the jump would land
        // on 21 and miss bits 16 to 20 of the next byte.
        if (byte == 0 && bit % 8 == 0) {
            s += 8;
            continue;
        }
        if (byte & (1u << (bit % 8))) break;
        ++s;
    }
    // The range's high end is one past the region's last street.
    if (s >= high) return -1;
    *street = static_cast<int32_t>(s);
    if (StreetRecordOffset(*street) == kNoRecord) {
        // A street without a record leaves the selection, so later walks and name searches pass it
        // by.
        selection_.Clear(s);
        return -1;
    }
    return 0;
}

int HouseNumberTable::GetPlaceLink(bool city, int32_t place, LinkRef* out) {
    // A place of -1 counts as success but leaves out untouched.
    if (place == -1) return 0;
    if (!stream_ || place < 0 || static_cast<uint32_t>(place) >= (city ? c_ : p_)) return -1;
    // Uses the same order as the street lists: cities first, then the other places.
    const uint64_t index = city ? uint64_t(place) : uint64_t{c_} + uint64_t(place);
    uint8_t b[kPlaceRecordSize];
    if (!Read(placeRecordsAt_ + kPlaceRecordSize * index, b, sizeof b)) return -1;
    out->column = static_cast<int16_t>(GetU16le(b));
    out->row = static_cast<int16_t>(GetU16le(b + 2));
    out->word = GetU16le(b + 4);
    return 0;
}

// ---- Street records ----

int HouseNumberTable::ReadRecord(uint32_t offset, StreetLinks* out, bool keepLists, const LinkRef* find,
                                 int32_t* ordinal) {
    out->clear();
    FreeNumberBitmaps();
    streetLinks_ = 0;
    if (ordinal) *ordinal = -1;
    // A record that runs out of the section gives no tiles, links or
    // numbers at all.
    const auto walk = [&]() -> int {
        uint64_t at = offset;
        uint8_t head = 0;
        if (!Read(at++, &head, 1)) return -1;
        // The head byte holds the tile coding in its top two bits, then the flags for numbers and
        // one-byte counts, then the size of the tile count. 0x74 means coding 1, numbers present,
        // one-byte counts and a one-byte tile count.
        const int coding = head >> 6;
        const bool hasNumbers = (head & 0x20) != 0;
        const bool byteCounts = (head & 0x10) != 0;
        const int countBytes = (head >> 2) & 3;
        // A record without count bytes has exactly one tile.
        uint32_t n = 1;
        if (countBytes != 0) {
            uint8_t b[3] = {};
            if (!Read(at, b, static_cast<size_t>(countBytes))) return -1;
            // Low byte first, with the unread bytes left at zero: 0x2C, 0x01 gives 300 tiles.
            n = b[0] | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16;
            at += static_cast<uint64_t>(countBytes);
        }
        // The caller sizes its tile buffers by T: a damaged record that claims
        // more tiles keeps only its first T. Its layout is still walked with
        // the stored count, so that the kept tiles get their own link counts
        // and lists and the number bitmaps are found where they lie.
        const uint32_t kept = std::min<uint32_t>(n, static_cast<uint32_t>(t_));
        // Bytes per tile by coding: none for the region's origin itself, two signed bytes, three
        // bytes with 11-bit differences and signs, or four bytes with absolute values.
        static constexpr int kTileBytes[4] = {0, 2, 3, 4};
        const uint64_t tileBytes = static_cast<uint64_t>(kTileBytes[coding]);
        if (at + tileBytes * n > sectionBytes_) return -1;
        out->tiles.resize(kept);
        for (uint32_t i = 0; i < kept; ++i) {
            StreetLinks::Tile& tile = out->tiles[i];
            uint8_t b[4] = {};
            if (!Read(at + tileBytes * i, b, static_cast<size_t>(tileBytes))) return -1;
            int dx = 0, dy = 0;
            switch (coding) {
                case 0:
                    break;
                case 1:
                    dx = static_cast<int8_t>(b[0]);
                    dy = static_cast<int8_t>(b[1]);
                    break;
                case 2:
                    // The third byte carries three upper bits and a sign for each axis. Bytes
                    // 0x05, 0x02, 0x19 give dx -261, since bit 3 is set, and dy 258.
                    dx = (b[2] & 7) * 256 + b[0];
                    if (b[2] & 0x08) dx = -dx;
                    dy = ((b[2] >> 4) & 7) * 256 + b[1];
                    if (b[2] & 0x80) dy = -dy;
                    break;
                default:
                    // These values are absolute, so the continue skips adding the origin.
                    tile.column = static_cast<int16_t>(GetU16le(b));
                    tile.row = static_cast<int16_t>(GetU16le(b + 2));
                    continue;
            }
            tile.column = static_cast<int16_t>(originColumn_ + dx);
            tile.row = static_cast<int16_t>(originRow_ + dy);
        }
        at += tileBytes * n;
        const uint64_t countSize = byteCounts ? 1 : 2;
        // Each count takes at least a byte, so this bounds n by the section before n counts are
        // allocated. The tile check above cannot do that for coding 0, where tiles take no bytes.
        if (at + countSize * n > sectionBytes_) return -1;
        uint64_t links = 0;
        std::vector<uint32_t> counts(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t b[2] = {};
            if (!Read(at + countSize * i, b, static_cast<size_t>(countSize))) return -1;
            counts[i] = byteCounts ? b[0] : GetU16le(b);
            links += counts[i];
        }
        at += countSize * n;
        // Every link takes at least one byte of the section: a sum past it is
        // damage.
        if (at + links > sectionBytes_) return -1;
        const bool wantLists = keepLists || find != nullptr;
        if (wantLists) out->lists.resize(kept);
        uint32_t ordinalBase = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t c = counts[i];
            // Tiles past the kept ones are walked for their bytes only.
            const bool keep = wantLists && i < kept;
            const bool sameTile =
                find && i < kept && out->tiles[i].column == find->column && out->tiles[i].row == find->row;
            // The sum check above already bounds these reservations by the section's size.
            if (keep) out->lists[i].reserve(c);
            // Links are stored as differences, and the running value starts again at 0 for each
            // tile.
            uint32_t value = 0;
            for (uint32_t j = 0; j < c; ++j) {
                uint8_t b = 0;
                if (!Read(at++, &b, 1)) return -1;
                uint32_t delta = b;
                if (b & 0x80) {
                    uint8_t b2 = 0;
                    if (!Read(at++, &b2, 1)) return -1;
                    // The first byte gives the low 7 bits and the second the next 7: 0x85, 0x02 is
                    // 2 * 128 + 5 = 261. The mask drops the second byte's top bit.
                    delta = (uint32_t{b2} * 128 + (b & 0x7F)) & 0x3FFF;
                }
                value += delta;
                const uint16_t link = static_cast<uint16_t>(value);
                if (keep) out->lists[i].push_back(link);
                // The first match wins. The ordinal runs on over the street's tiles, as the bitmap
                // bits do: with 4 links in the first tile, the second link of the next tile is 5.
                if (sameTile && ordinal && *ordinal < 0 && link == (find->word & kLinkIndexMask)) {
                    *ordinal = static_cast<int32_t>(ordinalBase + j);
                }
            }
            ordinalBase += c;
        }
        counts.resize(kept);
        out->counts = std::move(counts);
        if (!keepLists) out->lists.clear();
        // Takes in the links of tiles that were not kept, because the bitmaps hold a bit for every
        // stored link.
        streetLinks_ = static_cast<uint32_t>(links);
        // By now at is just past the last link, where the numbers begin. If the bitmaps cannot be
        // read, the tiles and links still stand.
        if (hasNumbers) ReadNumberBitmaps(at, streetLinks_);
        return static_cast<int>(kept);
    };
    const int tiles = walk();
    if (tiles >= 0) return tiles;
    // The walk may have stopped halfway, so partial tiles, lists and a found ordinal are all taken
    // back, and the caller sees an empty street.
    out->clear();
    FreeNumberBitmaps();
    streetLinks_ = 0;
    if (ordinal) *ordinal = -1;
    return 0;
}

int HouseNumberTable::ReadStreetLinks(int32_t street, StreetLinks* out) {
    // Cleared before the test for -1, so that the link queries cannot answer from the street read
    // before.
    out->clear();
    FreeNumberBitmaps();
    streetLinks_ = 0;
    if (street == -1) return 0;
    const uint32_t offset = StreetRecordOffset(street);
    if (offset == kNoRecord) return 0;
    return ReadRecord(offset, out, true, nullptr, nullptr);
}

int HouseNumberTable::FindLinkInStreet(int region, int32_t street, const LinkRef& link, int32_t* ordinal) {
    // For street -1 neither the ordinal nor the earlier bitmaps are touched, so the caller must
    // not read the ordinal then.
    if (street == -1) return 0;
    if (region != region_ && SelectRegion(region) != 0) return -1;
    FreeNumberBitmaps();
    streetLinks_ = 0;
    *ordinal = -1;
    const uint32_t offset = StreetRecordOffset(street);
    if (offset == kNoRecord) return 0;
    StreetLinks tiles;
    ReadRecord(offset, &tiles, false, &link, ordinal);
    // Returns the street's link count, not its tiles, and it can be positive while the ordinal is
    // still -1 because the link was not found. The bitmaps stay loaded, so a found ordinal can go
    // straight to LinkHasNumbers.
    return static_cast<int>(streetLinks_);
}

// ---- Street names ----

int HouseNumberTable::VerifyStreetName(RoadNameLayer& names, int typedCount, const CodedChar* typedCodes,
                                       int32_t street) {
    // Success is 0 and failure -1, so callers must compare with 0. ReadById comes last in the test
    // because GetNameText below works on the record it reads.
    if (!page_ || typedCount <= 0 || street < 0 || names.ReadById(static_cast<uint32_t>(street)) != 0) return -1;
    std::array<char16_t, kStreetNameRoom> name{};
    std::array<char16_t, kStreetSecondRoom> second{};
    int secondCount = 0;
    const int n = names.GetNameText(0, std::min(names.length(), kStreetNameRoom), name.data(), &secondCount,
                                    second.data());
    if (TextHoldsTyped(*page_, name.data(), n, typedCount, typedCodes)) return 0;
    // Keeps the count within the buffer before it is used as the text's length.
    secondCount = std::clamp(secondCount, 0, kStreetSecondRoom);
    if (secondCount > 0 && TextHoldsTyped(*page_, second.data(), secondCount, typedCount, typedCodes)) return 0;
    return -1;
}

int HouseNumberTable::CollectResult(RoadNameLayer& names, uint32_t result, int kind, int typedCount,
                                    const CodedChar* encoded, int expandedCount, const CodedChar* expanded, int limit,
                                    BitSet* out, const BitSet* filter1, const BitSet* filter2, uint16_t* lows,
                                    uint16_t* attributes) {
    // If the trie ended before the typed text did, its entries are only candidates, and each needs
    // the tail check below. That check needs the attributes, as does telling the two kinds apart.
    const bool partial = (result & kTrieEndedEarly) != 0;
    const bool withAttributes = partial || kind != 0;
    const int tag = TrieResultTag(result);
    uint32_t start = 0, size = 0;
    cursor_.GetEntryGroups(TrieResultPosition(result), &start, &size);
    int added = 0;
    const uint64_t end = uint64_t{start} + size;
    // A negative limit means no limit. The end is held in 64 bits so that start plus size cannot
    // wrap.
    for (uint64_t at = start; at < end && (limit < 0 || added < limit);) {
        uint32_t high = 0;
        const int k = withAttributes
                          ? cursor_.ReadGroupWithAttributes(static_cast<uint32_t>(at), &high, lows, attributes)
                          : cursor_.ReadGroup(static_cast<uint32_t>(at), &high, lows);
        if (k < 0) break;
        // A group takes two units more than its k entries, so even an empty group moves the
        // position on and the loop ends.
        at += static_cast<uint64_t>(k) + 2;
        for (int i = 0; i < k && (limit < 0 || added < limit); ++i) {
            // The trie counts from the region's first entry: first 1000, high 1 and low 5 make
            // street 66541. The sum is made in 64 bits, and values that do not fit int32_t are
            // dropped.
            const uint64_t entry = static_cast<uint64_t>(cursor_.firstEntry()) + (uint64_t{high} << 16) + lows[i];
            if (entry > 0x7FFFFFFF) continue;
            const uint32_t street = static_cast<uint32_t>(entry);
            const uint16_t attribute = withAttributes ? attributes[i] : 0;
            const bool second = (attribute & kTrieSecondKind) != 0;
            // Kind 1 drops entries with the second-kind flag, kind 2 drops those without it, and 0
            // takes both.
            if ((kind == 1 && second) || (kind == 2 && !second)) continue;
            // These bit tests come before the tail check, which may have to read the street's
            // name.
            if ((filter1 && !filter1->Test(street)) || (filter2 && !filter2->Test(street)) ||
                !selection_.Test(street)) {
                continue;
            }
            // Already counted: the name checks below would not change that.
            if (out->Test(street)) continue;
            if (partial) {
                const TrieTail tail = CheckTrieTail(*page_, attribute, tag, expandedCount, expanded);
                const bool passes =
                    tail == TrieTail::kHolds ||
                    (tail == TrieTail::kCheckName &&
                     VerifyStreetName(names, typedCount, encoded, static_cast<int32_t>(street)) == 0);
                if (!passes) continue;
            }
            out->Set(street);
            // A result set whose range lacks the street does not take it.
            if (out->Test(street)) ++added;
        }
    }
    return added;
}

int HouseNumberTable::FindStreetsByName(RoadNameLayer& names, int kind, int typedCount, const CodedChar* typed,
                                        int limit, BitSet* result, const BitSet* filter1, const BitSet* filter2) {
    // Only a table without a cursor is an error; missing arguments or a region without a trie
    // simply find nothing.
    if (!hasCursor_) return -1;
    if (!page_ || !result || typedCount <= 0 || !typed || !cursor_.hasRegion()) return 0;
    try {
        TrieQuery q;
        const int results = q.Run(cursor_, *page_, typedCount, typed, results_.data());
        if (results <= 0) return 0;
        int total = 0;
        for (int k = 0; k < results; ++k) {
            // Results share one output set, so a street reached through two of them is counted
            // once.
            total += CollectResult(names, results_[static_cast<size_t>(k)], kind, typedCount, q.encoded.data(),
                                   q.expandedCount, q.expanded.data(), limit, result, filter1, filter2, q.lows.get(),
                                   q.attributes.get());
        }
        return total;
    } catch (const std::bad_alloc&) {
        // Running out of memory reports 0, though streets found before that stay set in result.
        return 0;
    }
}

// ---- Number bitmaps ----

void HouseNumberTable::FreeNumberBitmaps() {
    // Every street read replaces the bitmaps: their room is kept for the
    // next one.
    bitmap1_.clear();
    // Empty vectors make the size tests in LinkHasNumbers and LinkHasSetByte fail for any link.
    bitmap2_.clear();
    hasBitmap2_ = false;
    setKindBytes_ = false;
    numberData_ = kNoPosition;
}

void HouseNumberTable::ReadNumberBitmaps(uint64_t position, uint32_t linkCount) {
    FreeNumberBitmaps();
    streetLinks_ = linkCount;
    uint8_t f = 0;
    if (!Read(position, &f, 1)) return;
    // One bit per link, rounded up to whole bytes: 9 links take 2.
    const uint64_t bytes = (uint64_t{linkCount} + 7) / 8;
    bool second = false;
    // The map type decides how the flag byte is read: types 1 and 4 have a single bitmap, type 2
    // goes by the top bit, and the rest by any nonzero value.
    if (mapType_ == 1 || mapType_ == 4) {
        second = false;
    } else if (mapType_ == 2) {
        second = (f & 0x80) != 0;
    } else {
        second = f != 0;
    }
    uint64_t at = position + 1;
    // Checked before the vectors are sized, so a damaged link count cannot cause a large
    // allocation.
    if (at + bytes * (second ? 2 : 1) > sectionBytes_) return;
    try {
        bitmap1_.resize(static_cast<size_t>(bytes));
        if (second) bitmap2_.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        FreeNumberBitmaps();
        return;
    }
    if (!Read(at, bitmap1_.data(), bitmap1_.size())) {
        FreeNumberBitmaps();
        return;
    }
    at += bytes;
    if (second) {
        if (!Read(at, bitmap2_.data(), bitmap2_.size())) {
            FreeNumberBitmaps();
            return;
        }
        at += bytes;
    }
    hasBitmap2_ = second;
    setKindBytes_ = variantA() && (f & 0x80) != 0;
    // Set last, so it names a position only when the bitmaps were read whole; it points just past
    // them.
    numberData_ = at;
}

bool HouseNumberTable::LinkHasNumbers(uint32_t k) const {
    // Bits count from the low end of each byte: link 10 is bit 2 of byte 1. A link past the
    // street's count, or a street without bitmaps, gives false.
    return k < streetLinks_ && k / 8 < bitmap1_.size() && (bitmap1_[k / 8] >> (k % 8) & 1) != 0;
}

bool HouseNumberTable::LinkHasSetByte(uint32_t k) const {
    return hasBitmap2_ && k < streetLinks_ && k / 8 < bitmap2_.size() && (bitmap2_[k / 8] >> (k % 8) & 1) != 0;
}

}  // namespace nav::search
