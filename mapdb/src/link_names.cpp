/*
 * Attaches names to the links of a tile and reads the name records themselves. For a link, the
 * link index gives the first entry, and the run goes on while the top bit of an entry is set; the
 * counting and decoding methods all walk that run. Name records sit in a separate section behind
 * an offset table, and one record at a time is current. A successful ReadAt or ReadById must come
 * before the calls that return its text, affixes or lengths. The current record lies either in a
 * held page or in an own buffer, and changing or closing it gives the page back.
 */
#include "nav/mapdb/link_names.h"

#include <algorithm>
#include <new>

#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav {

namespace {

// Layout of an entry word: bit 31 says that the next word belongs to the same link, bit 30 makes
// the entry a label instead of a name reference, and the low 30 bits are the payload.
constexpr uint32_t kMoreEntries = 0x80000000u;
constexpr uint32_t kLabelEntry = 0x40000000u;
constexpr uint32_t kIdMask = 0x3FFFFFFFu;
constexpr uint32_t kMaxNamesOffset = 256;

// The position in this list is the stored code, so the order is fixed by the map data: code 5
// gives "NW".
const char* const kAffixes[16] = {"",   "E",  "N",  "NE", "NO", "NW", "O",  "S",
                                  "SE", "SO", "SW", "W",  "EB", "WB", "SB", "NB"};

}  // namespace

const char* GetDirectionAffix(int code) { return code >= 0 && code < 16 ? kAffixes[code] : ""; }

// ---- LinkNameLayer ----

int LinkNameLayer::Open(TileIndex* index, MapDb* db) {
    maxNames_ = 0;
    const int err = OpenLayer(index, db, kSlotLinkNames, kVersion, kVersion);
    if (err != 0) return err;
    uint8_t b = 0;
    // A failed read of this byte does not fail the open; the count then stays 0.
    if (stream()->ReadAt(&b, 1, kMaxNamesOffset) == 1) maxNames_ = b;
    return kMapOk;
}

// Parse assigns the nibble lists, pool, link index and trailing bytes only when the block has
// them, so a part not emptied here would keep another tile's data.
void LinkNameLayer::ClearParts() {
    indexWidth_ = 0;
    attrs_ = {};
    entries_ = {};
    nibbleIndex_ = {};
    nibbles_ = {};
    pool_ = {};
    linkIndex_ = {};
    trailing_ = {};
}

// The reads follow the block's layout and cannot be reordered. Reader failures are not tested one
// by one but once at the end.
int LinkNameLayer::Parse() {
    ByteReader r(block(), blockSize());
    const uint16_t e = r.u16le();
    const uint8_t flags = r.u8();
    // The low five bits are the width of a link index value and the top three announce optional
    // parts. For example 0x8A means 10-bit index values and nibble lists, but no pool and no
    // trailing bytes.
    indexWidth_ = flags & 0x1F;
    attrs_ = r.take(e);
    r.align(4);
    entries_ = r.array<uint32_t>(e);
    if (flags & 0x80) {
        const uint16_t d = r.u16le();
        const unsigned v = r.u8() & 0x1F;
        nibbleIndex_ = r.packed(d, v);
        nibbles_ = r.take(d);
    }
    if (flags & 0x40) {
        r.align(2);
        const uint16_t l = r.u16le();
        pool_ = r.take(l);
    }
    if (indexWidth_ != 0) linkIndex_ = r.take(PackedArray::BytesFor(total_, indexWidth_));
    if (flags & 0x20) trailing_ = r.take(r.remaining());
    return r.failed() ? kMapErrFormat : kMapOk;
}

// Answers -1 for an unparsed tile, a tile without entries, a link past the tile's total or an
// index value past the entries, so a result of 0 or more can index entries_ directly.
int64_t LinkNameLayer::FirstEntry(uint32_t link) const {
    if (!parsed_ || entries_.empty() || link >= total_) return -1;
    const uint32_t p = BitIndexOf(link, indexWidth_, linkIndex_);
    return p < entries_.size() ? static_cast<int64_t>(p) : int64_t{-1};
}

int LinkNameLayer::CountNames(uint32_t link) const {
    int64_t p = FirstEntry(link);
    if (p < 0) return 0;
    int count = 1;
    const int64_t first = p;
    // The size test ends a run whose last word still has the continuation bit set at the end of
    // the array.
    while ((entries_[static_cast<size_t>(p)] & kMoreEntries) && static_cast<size_t>(p + 1) < entries_.size()) {
        ++p;
        ++count;
    }
    // A lone kNoNameId word is a placeholder for a link without names. Within a longer run it is
    // counted like any other entry.
    if (count == 1 && entries_[static_cast<size_t>(first)] == kNoNameId) return 0;
    return count;
}

// Writes at most capacity names and returns how many were written. A full array does not tell
// whether more exist; CountNames does.
int LinkNameLayer::GetNames(uint32_t link, LinkName* out, int capacity) const {
    const int64_t p = FirstEntry(link);
    const int n = std::min(CountNames(link), capacity);
    if (p < 0 || n <= 0) return 0;
    for (int k = 0; k < n; ++k) {
        const size_t at = static_cast<size_t>(p) + static_cast<size_t>(k);
        const uint32_t e = entries_[at];
        LinkName& o = out[k];
        // Clears what a reused array held, since a label sets only some of the fields.
        o = LinkName{};
        o.id = e & kIdMask;
        if (e & kLabelEntry) {
            o.label = 1;
            o.kind = 255;
            // Bits 23 to 29 are the label kind and bit 22 picks text or number. Text has its
            // length in bits 16 to 21 and its pool offset in the low 16: 0x40430010 reads 3 bytes
            // at offset 16. A number uses the low 21 bits.
            o.labelKind = static_cast<uint8_t>((e >> 23) & 0x7F);
            if (e & (1u << 22)) {
                const size_t len = (e >> 16) & 0x3F;
                const size_t off = e & 0xFFFF;
                // A pool reference outside the pool reads as no text.
                if (off <= pool_.size() && len <= pool_.size() - off) {
                    o.labelText.assign(reinterpret_cast<const char*>(pool_.data() + off), len);
                }
            } else {
                o.labelText = std::to_string(e & 0x1FFFFF);
            }
            continue;
        }
        // Attribute bits: 0-1 direction, 2 nibbles present, 3 and 4 flags, 5-6 kind. For example
        // 0x46 gives kind 2, start to end, a nibble lookup, flag3 0 and invertedFlag4 1.
        const uint8_t a = at < attrs_.size() ? attrs_[at] : 0;
        o.kind = static_cast<uint8_t>((a >> 5) & 3);
        const int dir = a & 3;
        // Both 0 and 3 mean that the name is not limited to one direction.
        o.direction = dir == 1 ? kDirEndToStart : dir == 2 ? kDirStartToEnd : kDirMask;
        o.flag3 = (a >> 3) & 1;
        o.invertedFlag4 = (a & 0x10) ? 0 : 1;
        if (a & 0x04) {
            // Positions are entry numbers within the tile and must ascend: the scan stops at the
            // first one not below this entry, and without an exact hit the nibbles keep their
            // defaults.
            for (size_t d = 0; d < nibbleIndex_.size(); ++d) {
                const uint32_t pos = nibbleIndex_[d];
                if (pos < at) continue;
                if (pos == at && d < nibbles_.size()) {
                    o.highNibble = nibbles_[d] >> 4;
                    o.lowNibble = nibbles_[d] & 0x0F;
                }
                break;
            }
        }
    }
    return n;
}

// Walks the link's whole run without decoding it. Labels and placeholders are passed over even if
// their attribute byte says kind 2.
int LinkNameLayer::HasKind2Name(uint32_t link) const {
    int64_t p = FirstEntry(link);
    if (p < 0) return 0;
    for (;;) {
        const size_t at = static_cast<size_t>(p);
        const uint32_t e = entries_[at];
        if (!(e & kLabelEntry) && e != kNoNameId && at < attrs_.size() && ((attrs_[at] >> 5) & 3) == 2) return 1;
        if (!(e & kMoreEntries) || at + 1 >= entries_.size()) return 0;
        ++p;
    }
}

// ---- RoadNameLayer ----

int RoadNameLayer::Open(MapDb* db) {
    Close();
    db_ = db;
    if (!db) return kMapErrMissing;
    const uint8_t section = db->layers().Section(kSlotRoadNames);
    if (section == LayerNumbering::kAbsent || !(stream_ = OpenMapStream(db, section))) return kMapErrMissing;
    sectionBytes_ = SectionBytesOf(*stream_);
    uint8_t head[18];
    uint8_t counts[4];
    if (!ReadExactAt(*stream_, 0, head, sizeof head) || ByteReader(head, sizeof head).u16leAt(16) != kVersion ||
        !ReadExactAt(*stream_, 512, counts, sizeof counts)) {
        Close();
        return kMapErrFormat;
    }
    count_ = ByteReader(counts, sizeof counts).u32leAt(0);
    // The offset table must lie inside the section.
    if (uint64_t{kOffsetTable} + uint64_t{count_} * 4 > sectionBytes_) {
        Close();
        return kMapErrFormat;
    }
    header_ = GetMapHeader(db);
    decoder_ = MapTextDecoder(db);
    const size_t c = static_cast<size_t>(decoder_.width());
    try {
        // Sized once for the longest record, so ReadAt can fill both buffers without growing them.
        // A length byte of 255 at width 2 needs 2 * 256 + 4 = 516 bytes, and 517 are there.
        copy_.resize(c * 256 + 5);
        second_.resize(c * 256);
    } catch (const std::bad_alloc&) {
        Close();
        return kMapErrNoMemory;
    }
    return kMapOk;
}

void RoadNameLayer::Forget() {
    // held_ is null when the record lies in copy_, so only a mapped page is released.
    if (held_ && stream_) stream_->ReleasePage(held_);
    held_ = nullptr;
    record_ = nullptr;
    currentNumber_ = -1;
    currentOffset_ = -1;
    length_ = 0;
    prefix_ = suffix_ = affix_ = codePage_ = 0;
    secondCount_ = 0;
}

void RoadNameLayer::Close() {
    // Must run before the stream is reset, because the page is released through it.
    Forget();
    stream_.reset();
    copy_.clear();
    second_.clear();
    count_ = 0;
    sectionBytes_ = 0;
    header_ = nullptr;
    db_ = nullptr;
}

int RoadNameLayer::mapType() const { return header_ != nullptr ? header_->mapType() : 0; }

// The class counts only on map types 1 and 4, and it is that of the current record, so one must
// have been read first.
bool IsNameClass2(const RoadNameLayer& names) {
    const int type = names.mapType();
    return names.hasRecord() && (type == 1 || type == 4) && names.nameClass() == 2;
}

bool IsNameClass3(const RoadNameLayer& names) {
    const int type = names.mapType();
    return names.hasRecord() && (type == 1 || type == 4) && names.nameClass() == 3;
}

// Makes the record at this byte offset current. Its first four bytes are the lead word that
// GetStreetIndex uses, so the body starts behind them. On failure no record is current.
int RoadNameLayer::ReadAt(uint32_t offset) {
    if (!stream_) return -1;
    if (record_ && currentOffset_ == offset) {
        // The caller gave no number, so the old one is dropped; ReadById sets it again after this
        // call.
        currentNumber_ = -1;
        return 0;
    }
    // The old page is not released yet: MapRange gets it and may find the new record on the same
    // page. Each path below then either keeps it or releases it once.
    const uint8_t* previous = held_;
    held_ = nullptr;
    record_ = nullptr;
    currentOffset_ = -1;
    currentNumber_ = -1;
    const uint64_t body = uint64_t{offset} + 4;
    uint8_t len = 0;
    const size_t c = static_cast<size_t>(decoder_.width());
    if (!ReadExactAt(*stream_, body, &len, 1)) {
        if (previous) stream_->ReleasePage(previous);
        return -1;
    }
    // Four bytes and one character width of header, then the text. At width 2 a 10-character name
    // takes 2 * 11 + 4 = 26 bytes.
    const size_t size = c * (size_t{len} + 1) + 4;
    if (body + size > sectionBytes_) {
        if (previous) stream_->ReleasePage(previous);
        return -1;
    }
    bool isNew = false;
    const uint8_t* p = stream_->MapRange(static_cast<uint32_t>(body), size, previous, &isNew);
    if (p && !isNew) {
        // The same page as the previous record: its user is kept.
        held_ = previous;
        record_ = p;
    } else {
        if (previous) stream_->ReleasePage(previous);
        held_ = p;
        record_ = p;
        if (!p) {
            // Without a mapping the bytes are copied, and held_ stays null so that nothing is
            // released later.
            if (stream_->ReadAt(copy_.data(), size, static_cast<uint32_t>(body)) != size) return -1;
            record_ = copy_.data();
        }
    }
    ByteReader r(record_, size);
    length_ = r.u8();
    prefix_ = r.u8();
    suffix_ = r.u8();
    affix_ = r.u8();
    codePage_ = r.u8();
    currentOffset_ = offset;
    secondCount_ = 0;
    if (header_ && header_->CodeHasExtraPart(codePage())) {
        uint8_t count[2] = {};
        const uint64_t at = body + size;
        // The count takes one character width, of which the first byte is used, and the second
        // text follows it. If either read fails the record stays valid with no second text.
        if (ReadExactAt(*stream_, at, count, c)) {
            const size_t n = count[0];
            if (ReadExactAt(*stream_, at + c, second_.data(), n * c)) secondCount_ = static_cast<int>(n);
        }
    }
    return 0;
}

int RoadNameLayer::ReadById(uint32_t number) {
    if (!stream_) return -1;
    if (record_ && currentNumber_ == number) return 0;
    // A number past the table leaves no record current.
    if (number >= count_) {
        Forget();
        return -1;
    }
    uint8_t b[4];
    if (!ReadExactAt(*stream_, uint64_t{kOffsetTable} + uint64_t{number} * 4, b, 4)) return -1;
    const int err = ReadAt(GetU32le(b));
    // Set after ReadAt, which clears it.
    if (err == 0) currentNumber_ = number;
    return err;
}

// Gives the offset that ReadAt takes, without changing the current record.
int64_t RoadNameLayer::NameIdOf(uint32_t number) const {
    if (!stream_ || number >= count_) return -1;
    uint8_t b[4];
    if (!ReadExactAt(*stream_, uint64_t{kOffsetTable} + uint64_t{number} * 4, b, 4)) return -1;
    return GetU32le(b);
}

int32_t RoadNameLayer::GetStreetIndex(int region, uint32_t nameId) const {
    if (!stream_) return -1;
    uint8_t b[4];
    if (!ReadExactAt(*stream_, nameId, b, 4)) return -1;
    const uint32_t lead = GetU32le(b);
    // The top 7 bits of the lead are a count and the low 25 the first word in the array behind the
    // offset table. 0x06000005 means 3 words from word 5 on.
    const uint32_t count = lead >> 25;
    const uint32_t first = lead & 0x1FFFFFF;
    if (count == 0) return -1;
    // A run that the section's end cuts comes from a damaged lead: none of
    // its words is trusted.
    const uint64_t at = uint64_t{kOffsetTable} + uint64_t{count_} * 4 + uint64_t{first} * 4;
    if (at + uint64_t{count} * 4 > sectionBytes_) return -1;
    // 127 is the largest count 7 bits can hold, so the buffer fits any run.
    uint8_t words[127 * 4];
    if (!ReadExactAt(*stream_, at, words, count * 4)) return -1;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t w = GetU32le(words + 4 * k);
        // Each word has the region in its top 7 bits and the index below; the first match wins.
        if (static_cast<int>(w >> 25) == region) return static_cast<int32_t>(w & 0x1FFFFFF);
    }
    return -1;
}

// The core is what remains without prefix, suffix and their separators; bit 0x40 means that there
// is no separator. With length 20, prefix_ 0x03 and suffix_ 0x46 it starts at 4 and is 20 - 3 - 6
// - 1 - 0 = 10 long.
int RoadNameLayer::GetCoreLength(int* start) const {
    if (!record_) {
        if (start) *start = 0;
        return 0;
    }
    const int pre = prefix_ & 0x3F;
    const int suf = suffix_ & 0x3F;
    const int sepBefore = (prefix_ & 0x40) ? 0 : 1;
    const int sepAfter = (suffix_ & 0x40) ? 0 : 1;
    const int s = std::min(pre + sepBefore, length_);
    if (start) *start = s;
    // Affix lengths that exceed the name give 0 instead of a negative length.
    return std::max(0, length_ - pre - suf - sepBefore - sepAfter);
}

int RoadNameLayer::GetSuffixInfo(bool* noSeparator, int* start) const {
    const int suf = record_ ? std::min(suffix_ & 0x3F, length_) : 0;
    if (noSeparator) *noSeparator = (suffix_ & 0x40) != 0;
    if (start) *start = length_ - suf;
    return suf;
}

// start and count are in characters and are clamped to the name, so out needs room for at most
// length_ - start of them. The second text is written only if both of its pointers are given.
int RoadNameLayer::GetNameText(int start, int count, char16_t* out, int* secondCount, char16_t* secondOut) const {
    if (!record_) return 0;
    const int c = decoder_.width();
    start = std::clamp(start, 0, length_);
    count = std::clamp(count, 0, length_ - start);
    const uint8_t* text = record_ + 4 + c;
    decoder_.Decode({text + static_cast<size_t>(start) * c, static_cast<size_t>(count) * c},
                    static_cast<size_t>(count), codePage(), out);
    if (secondCount && secondOut) {
        decoder_.Decode({second_.data(), static_cast<size_t>(secondCount_) * c}, static_cast<size_t>(secondCount_),
                        codePage(), secondOut);
        *secondCount = secondCount_;
    }
    return count;
}

std::u16string RoadNameLayer::Text() const {
    std::u16string s(static_cast<size_t>(length_), u'\0');
    // Without a current record GetNameText returns 0, which cuts the string to empty even if
    // length_ is still set.
    s.resize(static_cast<size_t>(GetNameText(0, length_, s.data())));
    return s;
}

}  // namespace nav
