/*
 * Reads one map database section that holds the features of one type. Open works out where each
 * array starts from the counts in the head, and the getters then read single elements from the
 * section as they are asked for; of the arrays, only the group starts stay in memory. A feature
 * index leads to a name through its placement word, a placement and the character table, and to a
 * position through its tile group and the tile set handed to Open. Open must succeed first, since
 * a closed table has zero counts and the getters refuse every index.
 */
#include "nav/search/feature_table.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/search/code_page.h"
#include "nav/search/feature_tile_set.h"
#include "nav/text/text.h"
#include "sub_file.h"

namespace nav::search {

namespace {

constexpr uint64_t kFeatureHeadBytes = 34;  // identifier, magic, title
constexpr uint64_t kFeatureCountsAt = 512;
// The nine 32-bit counts fill 36 bytes from 512, so the group starts follow them directly at 548.
constexpr uint64_t kGroupStartsAt = 548;
constexpr uint32_t kPoiSetTableSection = 2;
// Indexed by a four-bit value, so it needs all sixteen characters: digits at 0 to 9, then '-',
// space, brackets, '+' at 14 and a space at 15.
constexpr char16_t kPhoneChars[] = u"0123456789- ()+ ";
constexpr int kPhonePlus = 14;
// Second texts sit behind a length character: at most 255 units (or the
// caller's room, when smaller).
constexpr int kSecondRoom = 256;

// Rounds a position up to the next multiple of four: 5 becomes 8, while 8 stays 8.
uint64_t FeatureFour(uint64_t v) { return (v + 3) & ~uint64_t{3}; }

// Bytes per feature of the fixed fields and the detail records of a guide
// type (0 for other types).
struct DetailShape {
    uint32_t fixed = 0;
    uint32_t record = 0;
    // When set, the records start at the next multiple of four after the fixed fields: three
    // features of type 6 take 3 fixed bytes and one byte of padding.
    bool alignRecords = false;
};

// Open lays the section out with these record sizes, while DetailRecord steps by the size of its
// caller's buffer, so the buffers in the GetType...Detail methods must keep the same sizes. A
// record size of 0 tells Open that the type has no detail part.
DetailShape DetailShapeOf(int type) {
    switch (type) {
        case 2: return {12, 28, false};
        case 3: return {8, 16, false};
        case 5: return {8, 92, false};
        case 6: return {1, 16, true};
        case 7: return {4, 28, true};
        default: return {};
    }
}

}  // namespace

FeatureTable::FeatureTable() = default;
FeatureTable::~FeatureTable() { Close(); }

// Reads a little-endian word at a section position. On failure *v keeps its old value, so callers
// must test the result.
bool FeatureTable::ReadU32(uint64_t at, uint32_t* v) {
    uint8_t b[4];
    if (!stream_ || !ReadExactAt(*stream_, at, b, 4)) return false;
    *v = GetU32le(b);
    return true;
}

bool FeatureTable::ReadU16(uint64_t at, uint16_t* v) {
    uint8_t b[2];
    if (!stream_ || !ReadExactAt(*stream_, at, b, 2)) return false;
    *v = GetU16le(b);
    return true;
}

// Checks the head, lays out the arrays, then allocates and opens the remaining streams. Each
// failure on the way ends in Close, so a table is either fully open or empty. The tile set is kept
// as a plain pointer and must outlive the open table; it may be null, and then only the position
// getters and the record readers built on them fail.
int FeatureTable::Open(MapDb* db, FeatureTileSet* tiles, int type) {
    Close();
    if (!db) return kMapErrMissing;
    const bool poiSet = type == kPoiSetType;
    const int slot = FeatureGroupSlot(type);
    if (!poiSet && slot < 0) return kMapErrMissing;
    // The tile set of the same type is opened from the section at slot, and its table from the one
    // at slot + 1.
    const uint8_t section = poiSet ? LayerNumbering::kAbsent : db->layers().Section(slot + 1);
    if (!poiSet && section == LayerNumbering::kAbsent) return kMapErrMissing;
    // Used three times, so that features, placements and names each get a stream of their own on
    // the same section.
    auto open = [&]() {
        return poiSet ? OpenExtraMapStream(db, 0, kPoiSetTableSection) : OpenMapStream(db, section);
    };
    stream_ = open();
    if (!stream_) return kMapErrMissing;
    sectionBytes_ = SectionBytesOf(*stream_);
    if (sectionBytes_ == 0) {
        Close();
        return kMapErrMissing;
    }
    uint8_t head[kFeatureHeadBytes];
    uint8_t counts[36];
    if (!ReadExactAt(*stream_, 0, head, sizeof head) || !ReadExactAt(*stream_, kFeatureCountsAt, counts, sizeof counts)) {
        Close();
        return kMapErrFormat;
    }
    magic_ = GetU16le(head + 16);
    // Type 1 is the one type with a second accepted magic; for other types that value is a format
    // error.
    if (magic_ != kMagic && !(type == 1 && magic_ == kMagicType1)) {
        Close();
        return kMapErrFormat;
    }
    std::copy(head + 18, head + 34, title_.begin());
    n_ = GetU32le(counts);
    x_ = GetU32le(counts + 4);
    m_ = GetU32le(counts + 8);
    y_ = GetU32le(counts + 12);
    nameChars_ = GetU32le(counts + 16);
    phoneBytes_ = GetU32le(counts + 20);
    codeBytes_ = GetU32le(counts + 24);
    // One word packs three limits, the highest byte first: 0x28140A00 means names up to 40, phones
    // up to 20 and codes up to 10 characters.
    const uint32_t longest = GetU32le(counts + 28);
    longestName_ = static_cast<int>(longest >> 24);
    longestPhone_ = static_cast<int>((longest >> 16) & 0xFF);
    longestCode_ = static_cast<int>((longest >> 8) & 0xFF);
    p_ = GetU32le(counts + 32);

    header_ = GetMapHeader(db);
    // Without a header the map type is 0 and the width 1, so the table has neither tail nor detail
    // part.
    const int mapType = header_ ? header_->mapType() : 0;
    width_ = header_ && header_->nameForm() == 0 ? 2 : 1;

    // The layout in its stored order; all in 64 bits, so no count can wrap.
    const uint64_t n = n_;
    // Each array begins where the one before it ends, so a changed element size moves everything
    // behind it. With 2 groups and 3 features the code words start at 556, phone starts at 568,
    // placement words at 580, codes at 592, links at 598 and the lists at 604.
    codeRefsAt_ = kGroupStartsAt + 4 * uint64_t{p_};
    phoneStartsAt_ = codeRefsAt_ + 4 * n;
    placementWordsAt_ = phoneStartsAt_ + 4 * n;
    codesAt_ = placementWordsAt_ + 4 * n;
    linksAt_ = codesAt_ + 2 * n;
    uint64_t at = FeatureFour(linksAt_ + 2 * n);
    // An empty array is marked absent, which lets GetPlacementIndex refuse a word that points into
    // it; the running position moves on by 0.
    listsAt_ = x_ > 0 ? at : kAbsent;
    at += 4 * uint64_t{x_};
    pairsAt_ = y_ > 0 ? at : kAbsent;
    at += 8 * uint64_t{y_};
    entriesAt_ = at;
    // Entries take 4 bytes and placements 6, and there are m_ of each, so one index is valid for
    // both.
    placementsAt_ = entriesAt_ + 4 * uint64_t{m_};
    charsAt_ = placementsAt_ + 6 * uint64_t{m_};
    if (width_ == 2) charsAt_ = (charsAt_ + 1) & ~uint64_t{1};
    // nameChars_ counts characters and needs the width, whereas the code and phone areas are
    // counted in bytes.
    codeAreaAt_ = charsAt_ + uint64_t{nameChars_} * static_cast<uint64_t>(width_);
    phoneAreaAt_ = codeAreaAt_ + codeBytes_;
    at = phoneAreaAt_ + phoneBytes_;
    // The tail is 2 * n + 1 bytes long, 7 for three features, and is added here so that the size
    // check below covers it.
    if (mapType == 2 && (type == 1 || poiSet)) {
        tailAt_ = at;
        at += 2 * n + 1;
    }
    const DetailShape shape = DetailShapeOf(type);
    // Four bytes lie between the start of the detail part and the fixed fields. For type 3 with 10
    // features and a detail part at 1000, the fields start at 1004, the records at 1084 and the
    // texts at 1244. The texts have no stored total size, so the check below ends at their start
    // and DetailTextAt checks each text by itself.
    if (mapType == 4 && shape.record > 0) {
        detailAt_ = FeatureFour(at);
        fixedAt_ = detailAt_ + 4;
        recordsAt_ = fixedAt_ + shape.fixed * n;
        if (shape.alignRecords) recordsAt_ = FeatureFour(recordsAt_);
        textAt_ = recordsAt_ + shape.record * n;
        at = textAt_;
    }
    // Counts that put the fixed parts past the section are damage.
    if (at > sectionBytes_) {
        Close();
        return kMapErrFormat;
    }
    type_ = type;
    tiles_ = tiles;
    // The size check has to come before this: it bounds p_ by the section size, so a damaged count
    // cannot ask for a huge vector here. Running out of memory becomes an error code instead of an
    // exception.
    try {
        std::vector<uint8_t> raw(4 * size_t{p_});
        if (p_ > 0 && !ReadExactAt(*stream_, kGroupStartsAt, raw.data(), raw.size())) {
            Close();
            return kMapErrFormat;
        }
        groupStarts_.resize(p_);
        for (size_t k = 0; k < groupStarts_.size(); ++k) groupStarts_[k] = GetU32le(&raw[4 * k]);
        // Holds the longest name in stored bytes, and at least one character when the stored limit
        // is 0. ReadNameAt cuts its reads to longestName_ to stay inside this buffer.
        nameBuffer_.resize(std::max<size_t>(1, static_cast<size_t>(longestName_)) * static_cast<size_t>(width_));
        if (poiSet) {
            ownPage_ = std::make_unique<CodePage>();
            // A POI set decodes names with a code page of its own, and an error in opening it is
            // passed on unchanged.
            const int paged = ownPage_->Open(db, true);
            if (paged != 0) {
                Close();
                return paged;
            }
        }
    } catch (const std::bad_alloc&) {
        Close();
        return kMapErrNoMemory;
    }
    // Only name form 1 goes through a code page. With no page, Decode takes names as 16-bit units
    // or as plain bytes, depending on the width.
    chars_ = header_ && header_->nameForm() == 1 ? (ownPage_ ? ownPage_.get() : GetNameCharacters(db)) : nullptr;
    // The getters use these two streams without testing them. That holds because a table lacking
    // either is closed again below, and a closed table accepts no index.
    placementStream_ = open();
    nameStream_ = open();
    if (!placementStream_ || !nameStream_) {
        Close();
        return kMapErrMissing;
    }
    return kMapOk;
}

// Brings the table back to its empty state and can be called on a table that is not open. The zero
// counts matter most, because several getters test only the index. chars_ may point into ownPage_,
// so the two are dropped together.
void FeatureTable::Close() {
    stream_.reset();
    placementStream_.reset();
    nameStream_.reset();
    ownPage_.reset();
    chars_ = nullptr;
    header_ = nullptr;
    tiles_ = nullptr;
    type_ = -1;
    width_ = 1;
    magic_ = 0;
    title_.fill(0);
    sectionBytes_ = 0;
    n_ = x_ = m_ = y_ = nameChars_ = phoneBytes_ = codeBytes_ = p_ = 0;
    longestName_ = longestPhone_ = longestCode_ = 0;
    groupStarts_.clear();
    codeRefsAt_ = phoneStartsAt_ = placementWordsAt_ = codesAt_ = linksAt_ = 0;
    listsAt_ = pairsAt_ = tailAt_ = detailAt_ = kAbsent;
    entriesAt_ = placementsAt_ = charsAt_ = codeAreaAt_ = phoneAreaAt_ = 0;
    fixedAt_ = recordsAt_ = textAt_ = 0;
    nameBuffer_.clear();
}

// Copies the bytes as stored and adds no terminating zero.
void FeatureTable::CopyId(char* out16) const { std::copy(title_.begin(), title_.end(), out16); }

// Finds the group whose range holds feature a and gives its number and first feature. With starts
// 0, 5, 5, 9 and 12 features, feature 5 lands in group 2 because group 1 is empty, and feature 10
// lands in group 3, which ends at the feature count.
int FeatureTable::GetTileGroup(uint32_t a, uint32_t* group, uint32_t* first) {
    if (!stream_ || a >= n_ || groupStarts_.empty()) return -1;
    // The last start not above a; a damaged (unsorted) list can only make
    // the answer wrong, the check below keeps it consistent.
    const auto it = std::upper_bound(groupStarts_.begin(), groupStarts_.end(), a);
    // A feature in front of the first start belongs to no group.
    if (it == groupStarts_.begin()) return -1;
    const size_t g = static_cast<size_t>(it - groupStarts_.begin()) - 1;
    const uint32_t end = g + 1 < groupStarts_.size() ? groupStarts_[g + 1] : n_;
    if (a < groupStarts_[g] || a >= end) return -1;
    *group = static_cast<uint32_t>(g);
    *first = groupStarts_[g];
    return 0;
}

// Splits the word into a 14-bit link and a two-bit side: 0x8005 is link 5 on side 1, 0x4005 is
// link 5 on side 2, and with both bits set the side is 3.
int FeatureTable::GetLinkWord(uint32_t a, uint16_t* link, uint8_t* side) {
    uint16_t w = 0;
    if (a >= n_ || !ReadU16(linksAt_ + 2 * uint64_t{a}, &w)) return -1;
    *link = w & 0x3FFF;
    // Bit 15 alone is side 1, bit 14 alone side 2.
    *side = static_cast<uint8_t>(((w >> 15) & 1) | (((w >> 14) & 1) << 1));
    return 0;
}

// The top four bits of the placement word hold the count, so a feature has 0 to 15 placements.
int FeatureTable::GetPlacementCount(uint32_t a) {
    uint32_t w = 0;
    if (a >= n_ || !ReadU32(placementWordsAt_ + 4 * uint64_t{a}, &w)) return -1;
    return static_cast<int>(w >> 28);
}

// Turns the n-th placement of a feature into an index into the placement array, or -1. The low 28
// bits of the word mean two things: with a count of 1 they are the index itself, with a higher
// count the place of the first list word. So 0x10000007 is placement 7, while 0x30000007 with n =
// 2 reads list word 9.
int64_t FeatureTable::GetPlacementIndex(uint32_t a, int n) {
    uint32_t w = 0;
    if (a >= n_ || n < 0 || !ReadU32(placementWordsAt_ + 4 * uint64_t{a}, &w)) return -1;
    const uint32_t c = w >> 28;
    if (static_cast<uint32_t>(n) >= c) return -1;
    uint32_t index = w & 0x0FFFFFFF;
    if (c >= 2) {
        // Added in 64 bits so that the sum can be compared with x_ without wrapping.
        const uint64_t word = uint64_t{index} + static_cast<uint64_t>(n);
        uint32_t listed = 0;
        if (listsAt_ == kAbsent || word >= x_ || !ReadU32(listsAt_ + 4 * word, &listed)) return -1;
        index = listed & 0x0FFFFFFF;
    }
    // The index comes from the data, so it is held against the placement count before anyone uses
    // it.
    return index < m_ ? int64_t{index} : -1;
}

// The caller must give room for 15 indexes, the most a count can name. No placements at all gives
// -1 like an error, and after a failure some elements of out may already be written.
int FeatureTable::GetPlacements(uint32_t a, uint32_t* out) {
    const int c = GetPlacementCount(a);
    if (c <= 0) return -1;
    for (int k = 0; k < c; ++k) {
        const int64_t p = GetPlacementIndex(a, k);
        if (p < 0) return -1;
        out[k] = static_cast<uint32_t>(p);
    }
    return c;
}

// Returns the two top bits of the placement's first byte, 0 to 3, so 255 cannot be mistaken for a
// tag. On failure *languageCode is left alone.
int FeatureTable::GetPlacementTag(uint32_t a, int n, int* languageCode) {
    const int64_t p = GetPlacementIndex(a, n);
    uint8_t b = 0;
    if (p < 0 || !ReadExactAt(*placementStream_, placementsAt_ + 6 * static_cast<uint64_t>(p), &b, 1)) return 255;
    if (languageCode) *languageCode = header_ ? header_->CodeProperty(b & 0x3F) : 0;
    return b >> 6;
}

// One word packs the feature in its low 26 bits, the class in the next two and the placement
// number in the top four: 0x24000005 is feature 5, class 1, placement 2. The feature is handed out
// as stored, and the getters check it when it is used.
int FeatureTable::GetEntry(uint32_t e, uint32_t* feature, int* placement, int* entryClass) {
    uint32_t w = 0;
    if (e >= m_ || !ReadU32(entriesAt_ + 4 * uint64_t{e}, &w)) return -1;
    *feature = w & 0x03FFFFFF;
    *placement = static_cast<int>(w >> 28);
    *entryClass = static_cast<int>((w >> 26) & 3);
    return 1;
}

// The results differ on purpose of the caller: -1 for a feature that does not exist, 0 for a
// placement that is missing or unreadable, 1 when *firstChar is set.
int FeatureTable::GetPlacement(uint32_t a, int n, uint32_t* firstChar) {
    if (!stream_ || a >= n_) return -1;
    const int64_t p = GetPlacementIndex(a, n);
    if (p < 0) return 0;
    uint8_t b[6];
    if (!ReadExactAt(*placementStream_, placementsAt_ + 6 * static_cast<uint64_t>(p), b, 6)) return 0;
    *firstChar = GetU32le(b + 2);
    return 1;
}

// Writes exactly count units to out. Two-byte names are little-endian units, single bytes go
// through the code page with the slot as its selector, and without a page each byte becomes the
// unit of the same value.
void FeatureTable::Decode(const uint8_t* bytes, int count, int slot, char16_t* out) const {
    const size_t n = static_cast<size_t>(count);
    if (width_ == 2) {
        for (size_t k = 0; k < n; ++k) out[k] = static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
    } else if (chars_) {
        chars_->Decode(std::span<const uint8_t>(bytes, n), std::span<char16_t>(out, n), slot);
    } else {
        for (size_t k = 0; k < n; ++k) out[k] = bytes[k];
    }
}

// Reads the six placement bytes (slot and class, length, first character), then the name and, if
// asked for, the second text. Only an unreadable placement gives -1; a bad name gives 0 with a
// length of 0, and slot and class are still set. out needs room for longestName_ units and gets no
// terminating zero.
int FeatureTable::ReadNameAt(uint32_t placement, int* length, char16_t* out, int* slot, int* placementClass,
                             int* secondLength, char16_t* secondOut, int secondRoom) {
    *length = 0;
    if (secondLength) *secondLength = 0;
    uint8_t b[6];
    if (!stream_ || placement >= m_ ||
        !ReadExactAt(*placementStream_, placementsAt_ + 6 * uint64_t{placement}, b, 6)) {
        return -1;
    }
    *slot = b[0] & 0x3F;
    *placementClass = b[0] >> 6;
    const uint32_t stored = b[1];
    const uint32_t first = GetU32le(b + 2);
    // A name must lie in the character table; one that does not reads as
    // no name.
    if (uint64_t{first} + stored > nameChars_) return 0;
    // Cut to the size nameBuffer_ was given in Open.
    const int n = std::min(static_cast<int>(stored), longestName_);
    const uint64_t w = static_cast<uint64_t>(width_);
    const uint64_t at = charsAt_ + uint64_t{first} * w;
    if (n > 0) {
        if (!ReadExactAt(*nameStream_, at, nameBuffer_.data(), static_cast<size_t>(n) * width_)) return 0;
        Decode(nameBuffer_.data(), n, *slot, out);
        *length = n;
    }
    if (secondLength && secondOut && secondRoom > 0 && header_ && header_->CodeHasExtraPart(*slot)) {
        // Counts from the stored length, not the cut one, since the second text follows the whole
        // name. A name of 5 characters from 100 has its length character at 105 and the second
        // text from 106.
        const uint64_t countIndex = uint64_t{first} + stored;
        uint8_t count[2] = {};
        if (countIndex < nameChars_ && ReadExactAt(*nameStream_, at + stored * w, count, width_)) {
            const uint32_t value = width_ == 2 ? GetU16le(count) : count[0];
            // The stored length is only a character of the table: the text
            // must fit both the table and the caller's room.
            const uint64_t room = std::min<uint64_t>(
                {uint64_t{value}, static_cast<uint64_t>(std::min(secondRoom, kSecondRoom)), nameChars_ - countIndex - 1});
            // Two bytes for each of the kSecondRoom units, which is enough for either width.
            std::array<uint8_t, 2 * kSecondRoom> second{};
            if (room > 0 && ReadExactAt(*nameStream_, at + (stored + 1) * w, second.data(), room * w)) {
                Decode(second.data(), static_cast<int>(room), *slot, secondOut);
                *secondLength = static_cast<int>(room);
            }
        }
    }
    return 0;
}

// Gives 1 for every valid feature, even one without placement n or with an unreadable name, so
// callers tell a missing name by the length of 0. Only a bad index or a closed table gives -1.
int FeatureTable::GetName(uint32_t a, int n, int* length, char16_t* out, int* secondLength, char16_t* secondOut,
                          int secondRoom) {
    *length = 0;
    if (secondLength) *secondLength = 0;
    if (!stream_ || a >= n_) return -1;
    const int64_t p = GetPlacementIndex(a, n);
    if (p < 0) return 1;
    int slot = 0, placementClass = 0;
    // The result can be dropped here because the lengths are already 0 when the placement cannot
    // be read.
    ReadNameAt(static_cast<uint32_t>(p), length, out, &slot, &placementClass, secondLength, secondOut, secondRoom);
    return 1;
}

// Uses the entry number directly as the placement index, with no placement word in between. Unlike
// GetName it reports an unreadable placement as -1.
int FeatureTable::GetEntryName(uint32_t e, int* length, char16_t* out, int* languageCode, int* entryClass,
                               int* secondLength, char16_t* secondOut, int secondRoom) {
    *length = 0;
    if (secondLength) *secondLength = 0;
    if (!stream_ || e >= m_) return -1;
    int slot = 0, placementClass = 0;
    if (ReadNameAt(e, length, out, &slot, &placementClass, secondLength, secondOut, secondRoom) < 0) return -1;
    if (languageCode) *languageCode = header_ ? header_->CodeProperty(slot) : 0;
    if (entryClass) *entryClass = placementClass;
    return 1;
}

// The group number of a feature is also its tile number, and its distance from the group's first
// feature is its point in that tile. With group starts 0, 5, 9, feature 6 is point 1 of tile 1.
// The tile stays loaded in the tile set, so others using the same set see the change.
int FeatureTable::GetTilePosition(uint32_t a, int16_t* tileX, int16_t* tileY, int16_t* pointX, int16_t* pointY) {
    uint32_t group = 0, first = 0;
    if (!tiles_ || GetTileGroup(a, &group, &first) != 0) return -1;
    if (group > static_cast<uint32_t>(INT32_MAX) || tiles_->LoadTileNo(static_cast<int32_t>(group)) != 0) return -1;
    if (tiles_->GetPoint(a - first, pointX, pointY) != 0) return -1;
    *tileX = tiles_->tileColumn();
    *tileY = tiles_->tileRow();
    return 0;
}

// Works like GetTilePosition but gives the link instead of the point, and drops the side.
int FeatureTable::GetPosition(uint32_t a, int16_t* tileX, int16_t* tileY, uint16_t* link) {
    uint32_t group = 0, first = 0;
    uint8_t side = 0;
    if (!tiles_ || GetTileGroup(a, &group, &first) != 0) return -1;
    if (group > static_cast<uint32_t>(INT32_MAX) || tiles_->LoadTileNo(static_cast<int32_t>(group)) != 0) return -1;
    if (GetLinkWord(a, link, &side) != 0) return -1;
    *tileX = tiles_->tileColumn();
    *tileY = tiles_->tileRow();
    return 0;
}

// Splits a word into length and offset by type: 5 and 27 bits for type 0, 7 and 25 bits for the
// others. So 0x28000010 is 5 bytes at offset 16 in type 0, but 20 bytes there in another type.
int FeatureTable::GetCode(uint32_t a, int* length, char16_t* out) {
    *length = 0;
    uint32_t w = 0;
    if (a >= n_ || !ReadU32(codeRefsAt_ + 4 * uint64_t{a}, &w)) return -1;
    const uint32_t stored = type_ == 0 ? w >> 27 : w >> 25;
    const uint32_t offset = type_ == 0 ? w & 0x07FFFFFF : w & 0x01FFFFFF;
    // Limited by the longest code named in the head and by the buffer below.
    const uint32_t n = std::min<uint32_t>({stored, static_cast<uint32_t>(longestCode_), kMaxCode});
    // A code outside the code area reads as none.
    if (n == 0 || uint64_t{offset} + n > codeBytes_) return 0;
    uint8_t bytes[kMaxCode];
    if (!ReadExactAt(*stream_, codeAreaAt_ + offset, bytes, n)) return 0;
    for (uint32_t k = 0; k < n; ++k) out[k] = bytes[k];
    *length = static_cast<int>(n);
    return 0;
}

// A phone runs from its own start to the start of the next feature, or to the end of the phone
// area for the last one. Each byte holds two characters, the low half first, so 0x21 0x43 reads
// "1234".
int FeatureTable::GetPhone(uint32_t a, int* length, char16_t* out) {
    *length = 0;
    uint32_t start = 0, end = phoneBytes_;
    if (a >= n_ || !ReadU32(phoneStartsAt_ + 4 * uint64_t{a}, &start)) return -1;
    if (a + 1 < n_ && !ReadU32(phoneStartsAt_ + 4 * (uint64_t{a} + 1), &end)) return -1;
    // A range outside the phone area reads as no phone.
    if (start >= end || end > phoneBytes_) return 0;
    // Each byte gives at least one character.
    const uint32_t count = std::min<uint32_t>(end - start, kMaxPhone);
    uint8_t bytes[kMaxPhone];
    if (!ReadExactAt(*stream_, phoneAreaAt_ + start, bytes, count)) return 0;
    int held = 0;
    for (uint32_t k = 0; k < count && held < kMaxPhone; ++k) {
        const int low = bytes[k] & 0xF;
        // A plus in the low half counts only in the first byte and is dropped later on, which
        // allows an odd number of characters: 0x21 0x3E reads "123".
        if (low != kPhonePlus || k == 0) out[held++] = kPhoneChars[low];
        if (held < kMaxPhone) out[held++] = kPhoneChars[bytes[k] >> 4];
    }
    *length = std::min(held, longestPhone_);
    return 0;
}

// A failed read and a bad index both give kNoCode, so a caller cannot tell them from a feature
// without a code.
uint16_t FeatureTable::ReadCode(uint32_t a) {
    uint16_t code = kNoCode;
    if (a >= n_ || !ReadU16(codesAt_ + 2 * uint64_t{a}, &code)) return kNoCode;
    return code;
}

// Gathers one feature through the getters above. It needs the tile set, because a missing position
// fails the whole record, while a missing name, code or phone only leaves a length of 0. After -1
// the record may be partly filled.
int FeatureTable::ReadRecord(uint32_t a, int n, FeatureRecord* out) {
    *out = FeatureRecord{};
    int length = 0;
    if (GetTilePosition(a, &out->tileX, &out->tileY, &out->pointX, &out->pointY) != 0) return -1;
    if (GetLinkWord(a, &out->link, &out->side) != 0) return -1;
    if (GetName(a, n, &length, out->name.data()) != 1) return -1;
    out->nameLength = static_cast<uint8_t>(length);
    if (GetCode(a, &length, out->code.data()) != 0) return -1;
    out->codeLength = static_cast<uint8_t>(length);
    if (GetPhone(a, &length, out->phone.data()) != 0) return -1;
    out->phoneLength = static_cast<uint8_t>(length);
    return 1;
}

// Skips the code and phone, so a failure to read those does not cost the caller the record.
int FeatureTable::ReadShortRecord(uint32_t a, int n, ShortFeatureRecord* out) {
    *out = ShortFeatureRecord{};
    int length = 0;
    if (GetTilePosition(a, &out->tileX, &out->tileY, &out->pointX, &out->pointY) != 0) return -1;
    if (GetLinkWord(a, &out->link, &out->side) != 0) return -1;
    if (GetName(a, n, &length, out->name.data()) != 1) return -1;
    out->nameLength = static_cast<uint8_t>(length);
    return 1;
}

// The type must be the one the table was opened with, since fixedAt_ was laid out for that type
// alone. out needs room for the type's fixed bytes, from 1 for type 6 to 12 for type 2.
int FeatureTable::Fields(int type, uint32_t a, uint8_t* out) {
    if (type_ != type || detailAt_ == kAbsent || a >= n_) return -1;
    const uint32_t size = DetailShapeOf(type).fixed;
    return ReadExactAt(*stream_, fixedAt_ + uint64_t{size} * a, out, size) ? 0 : -1;
}

int FeatureTable::GetType2Fields(uint32_t a, uint8_t* out) { return Fields(2, a, out); }
int FeatureTable::GetType3Fields(uint32_t a, uint8_t* out) { return Fields(3, a, out); }
int FeatureTable::GetType5Fields(uint32_t a, uint8_t* out) { return Fields(5, a, out); }
int FeatureTable::GetType6Fields(uint32_t a, uint8_t* out) { return Fields(6, a, out); }
int FeatureTable::GetType7Fields(uint32_t a, uint8_t* out) { return Fields(7, a, out); }

// Fails on a table without a detail part, and size must equal the record size in DetailShapeOf, or
// the wrong feature's bytes are read.
bool FeatureTable::DetailRecord(int type, uint32_t a, uint8_t* record, size_t size) {
    if (type_ != type || detailAt_ == kAbsent || a >= n_) return false;
    return ReadExactAt(*stream_, recordsAt_ + uint64_t{size} * a, record, size);
}

// Reads one UTF-8 text and moves *offset past it. The offset moves even when the text is empty,
// unreadable or has no room, since the next text is found only by adding up the lengths before it.
int FeatureTable::DetailTextAt(uint64_t* offset, uint32_t length, char16_t* out, int room) {
    const uint64_t at = textAt_ + *offset;
    *offset += length;
    if (length == 0 || room <= 0) return 0;
    // Texts past the section (a damaged offset or length) read as empty.
    if (at > sectionBytes_ || length > sectionBytes_ - at) return 0;
    std::string bytes(length, '\0');
    if (!ReadExactAt(*stream_, at, bytes.data(), length)) return 0;
    std::u16string units(static_cast<size_t>(room) + 1, u'\0');
    const size_t n = Utf8ToUtf16(bytes, units);
    std::copy_n(units.begin(), n, out);
    return static_cast<int>(n);
}

// The record gives the offset of the first text and then only lengths; the texts lie end to end.
// They must therefore be read in stored order, here the six from byte 5 and then those from byte
// 17.
int FeatureTable::GetType2Detail(uint32_t a, Type2Detail* out) {
    uint8_t r[28];
    if (!DetailRecord(2, a, r, sizeof r)) return -1;
    *out = Type2Detail{};
    uint64_t offset = GetU32le(r);
    out->first = r[4];
    static constexpr int kRooms[6] = {64, 32, 32, 32, 64, 64};
    for (size_t k = 0; k < 6; ++k) {
        out->texts[k].length = static_cast<uint8_t>(DetailTextAt(&offset, r[5 + k], out->texts[k].text.data(), kRooms[k]));
    }
    out->byte11 = r[11];
    out->word12 = GetU16le(r + 12);
    out->word14 = GetU16le(r + 14);
    out->byte16 = r[16];
    // Goes on with the offset the first six texts left behind, so this loop cannot move ahead of
    // them.
    for (size_t k = 0; k < out->more.size(); ++k) {
        out->more[k].length = static_cast<uint8_t>(DetailTextAt(&offset, r[17 + k], out->more[k].text.data(), 32));
    }
    return 0;
}

// The lengths start at byte 4, one byte per text, behind the 32-bit offset of the first text.
int FeatureTable::GetType3Detail(uint32_t a, Type3Detail* out) {
    uint8_t r[16];
    if (!DetailRecord(3, a, r, sizeof r)) return -1;
    *out = Type3Detail{};
    uint64_t offset = GetU32le(r);
    for (size_t k = 0; k < out->texts.size(); ++k) {
        out->texts[k].length = static_cast<uint8_t>(DetailTextAt(&offset, r[4 + k], out->texts[k].text.data(), 100));
    }
    return 0;
}

int FeatureTable::GetType6Detail(uint32_t a, Type6Detail* out) {
    uint8_t r[16];
    if (!DetailRecord(6, a, r, sizeof r)) return -1;
    *out = Type6Detail{};
    uint64_t offset = GetU32le(r);
    for (size_t k = 0; k < out->texts.size(); ++k) {
        out->texts[k].length = static_cast<uint8_t>(DetailTextAt(&offset, r[4 + k], out->texts[k].text.data(), 100));
    }
    return 0;
}

// Picks one language out of records that hold some texts once and others five times. The slots
// list the 21 texts in stored order, and their lengths take record bytes 4 to 88 without a gap.
int FeatureTable::GetType5Detail(int language, uint32_t a, Type5Detail* out) {
    uint8_t r[92];
    // Five languages are stored; another one has no text to read.
    if (language < 0 || language > 4 || !DetailRecord(5, a, r, sizeof r)) return -1;
    *out = Type5Detail{};
    out->language = static_cast<uint8_t>(language);
    uint64_t offset = GetU32le(r);
    // Record position of each text's first length and whether it is
    // stored in five languages.
    struct Slot {
        uint8_t at;
        bool five;
    };
    std::array<Slot, 21> slots{};
    size_t s = 0;
    slots[s++] = {4, false};
    slots[s++] = {5, true};
    slots[s++] = {10, false};
    slots[s++] = {11, false};
    slots[s++] = {12, true};
    slots[s++] = {17, true};
    slots[s++] = {22, false};
    // Adds 13 texts in five languages, with their lengths at 23, 28 and so on up to 83; the last
    // group ends at byte 87.
    for (uint8_t at = 23; at < 88; at = static_cast<uint8_t>(at + 5)) slots[s++] = {at, true};
    slots[s++] = {88, false};
    std::array<char16_t, 255> text{};
    for (size_t k = 0; k < slots.size(); ++k) {
        const int variants = slots[k].five ? 5 : 1;
        const int wanted = slots[k].five ? language : 0;
        // Passes over the other languages by adding their lengths. With lengths 10, 20, 30, 0, 5
        // and language 2, 30 bytes are skipped, 30 read and 5 skipped, which leaves the offset at
        // the next text.
        for (int v = 0; v < variants; ++v) {
            const uint32_t stored = r[slots[k].at + v];
            if (v != wanted) {
                offset += stored;
                continue;
            }
            // A stored length is one byte and UTF-8 gives at most one unit per byte, so 255 units
            // are enough.
            const int n = DetailTextAt(&offset, stored, text.data(), static_cast<int>(text.size()));
            out->lengths[k] = static_cast<uint8_t>(n);
            out->texts[k].assign(text.data(), static_cast<size_t>(n));
        }
    }
    return 0;
}

// Follows one offset through texts of different sizes, so the order of the calls must stay the
// stored order.
int FeatureTable::GetType7Detail(uint32_t a, Type7Detail* out) {
    uint8_t r[28];
    if (!DetailRecord(7, a, r, sizeof r)) return -1;
    *out = Type7Detail{};
    uint64_t offset = GetU32le(r);
    for (size_t k = 0; k < out->texts.size(); ++k) {
        out->texts[k].length = static_cast<uint8_t>(DetailTextAt(&offset, r[4 + k], out->texts[k].text.data(), 100));
    }
    out->text14.length = static_cast<uint8_t>(DetailTextAt(&offset, r[17], out->text14.text.data(), 255));
    for (size_t k = 0; k < out->later.size(); ++k) {
        out->later[k].length = static_cast<uint8_t>(DetailTextAt(&offset, r[18 + k], out->later[k].text.data(), 100));
    }
    // The last two lengths are 16-bit words, as these texts can be longer than 255 bytes.
    out->text19.length = static_cast<uint16_t>(DetailTextAt(&offset, GetU16le(r + 22), out->text19.text.data(), 2500));
    out->text20.length = static_cast<uint16_t>(DetailTextAt(&offset, GetU16le(r + 24), out->text20.text.data(), 400));
    return 0;
}

}  // namespace nav::search
