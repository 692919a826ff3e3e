/*
 * Splits a tile's guidance block into its tables and answers questions on turn pairs, speed
 * limits, conditions, signposts, lanes and junction views. Parse only locates the tables; the
 * records are decoded when a query reads them. Signposts and lanes work through a cursor:
 * GetJunctionInfo sets sign_ and the SearchLink methods set lane_, and the item getters then read
 * whatever the last search left there. A search that finds nothing clears its cursor, so the
 * getters then report no items.
 */
#include "nav/mapdb/guidance_info.h"

#include <algorithm>

#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav {

namespace {

// Bits of the block's first byte. The parts lie in the block in the order of this list, not in the
// order of their bit values.
constexpr uint8_t kPartIndex = 0x80;
constexpr uint8_t kPartPairs = 0x40;
constexpr uint8_t kPartSpeed = 0x01;
constexpr uint8_t kPartSigns = 0x02;
constexpr uint8_t kPartLanes = 0x04;
constexpr uint8_t kPartExtra = 0x08;

constexpr size_t kSignRecordSize = 12;
constexpr size_t kLaneEntrySize = 10;
constexpr size_t kViewRecordSize = 22;
constexpr size_t kViewRecordSize2 = 20;

}  // namespace

// Bit length of count, so 5 gives 3 bits. The all-ones value is at least count for every nonzero
// count, which leaves it free to mean no record: with 3 records the 2-bit value 3 is spare.
unsigned GuidanceIndexWidth(uint32_t count) {
    if (count == 0) return 2;
    unsigned w = 0;
    while (count) {
        ++w;
        count >>= 1;
    }
    return w;
}

int GuidanceInfoLayer::Open(TileIndex* index, MapDb* db) {
    const int err = OpenLayer(index, db, kSlotGuidanceInfo, 0x2000, 0x2004);
    if (err != 0) return err;
    // Parse and LaneValue choose their layouts by these exact versions, so a number between them
    // is refused and the layer closed again.
    if (version() != 0x2000 && version() != 0x2002 && version() != 0x2004) {
        Close();
        return kMapErrFormat;
    }
    const MapHeader* header = GetMapHeader(db);
    // Type 0 stands in when there is no header; it makes FindCondition and GetJunctionView answer
    // that nothing is there.
    mapType_ = header ? header->mapType() : 0;
    decoder_ = MapTextDecoder(db);
    return kMapOk;
}

// Parse assigns a part only when its flag is set, so a field left out here would keep the previous
// tile's data. The sign_ and lane_ cursors go too, because they hold positions in the old tables.
void GuidanceInfoLayer::ClearParts() {
    indexArray_ = {};
    pairs_ = {};
    pairBytes_ = {};
    speedCount_ = 0;
    hasSpeed_ = false;
    speedPairs_ = {};
    speedIndex_ = {};
    speedWidth_ = 0;
    hasWords_ = false;
    recordWords_ = {};
    signRecords_ = {};
    signData_ = {};
    signText_ = {};
    sign_ = {};
    laneEntries_ = {};
    laneList_ = {};
    laneValues16_ = {};
    laneValues32_ = {};
    dirList_ = {};
    slotMasks_ = {};
    dirRecords_ = {};
    connWords_ = {};
    lane_ = {};
    viewCount_ = viewFirst_ = viewCovered_ = 0;
    viewWidth_ = 0;
    viewIndex_ = {};
    views_ = {};
    viewData_ = {};
    condCount_ = condFirst_ = condCovered_ = 0;
    condWidth_ = 0;
    condDescriptors_ = {};
    condValues_ = {};
    condIndex_ = {};
    condRecordNumbers_ = {};
    condDomains_ = {};
}

// Reads the parts in sequence; each one starts where the last ended, so a wrong size or a missed
// alignment shifts everything after it. Only the lane and extra parts are reached by a stored
// position.
int GuidanceInfoLayer::Parse() {
    ByteReader r(block(), blockSize());
    const uint8_t parts = r.u8();
    const uint32_t l = r.u32le();
    if (parts & kPartIndex) {
        r.align(2);
        const uint16_t n = r.u16le();
        indexArray_ = r.take(size_t{n} * 2);
    }
    if (parts & kPartPairs) {
        r.align(2);
        const uint16_t n = r.u16le();
        pairs_ = r.records(n, 4);
        // One byte for each pair, stored after all the pairs and not beside them.
        pairBytes_ = r.take(n);
    }
    if (parts & kPartSpeed) {
        hasSpeed_ = true;
        speedCount_ = r.u8();
        // Version 0x2000 has one more byte between the count and the pairs.
        if (version() == 0x2000) r.skip(1);
        speedPairs_ = r.take(size_t{speedCount_} * 2);
        speedWidth_ = GuidanceIndexWidth(speedCount_);
        // One packed index for each of the tile's total_ links.
        speedIndex_ = r.take(PackedArray::BytesFor(total_, speedWidth_));
    }
    // The stored length leaves out the first 4 bytes: l = 100 puts the part at 104. The sum is
    // 64-bit so that a huge l cannot wrap to a small offset.
    const uint64_t laneAt = uint64_t{l} + 4;
    if (parts & kPartSigns) {
        r.align(2);
        const uint16_t head = r.u16le();
        const uint16_t t = r.u16le();
        // The low 15 bits are the record count; the top bit says that one 32-bit word per record
        // comes first.
        const uint16_t count = head & 0x7FFF;
        hasWords_ = (head & 0x8000) != 0;
        if (hasWords_) {
            r.align(4);
            recordWords_ = r.array<uint32_t>(count);
        }
        signRecords_ = r.records(count, kSignRecordSize);
        signData_ = r.take(t);
        if (decoder_.width() == 2) r.align(2);
        // The texts run up to the lane or extra part, else to the end.
        const uint64_t end = (parts & (kPartLanes | kPartExtra)) ? laneAt : blockSize();
        // Without the check on r.pos() the length below would wrap to a huge value when the lane
        // offset points back into data already read.
        if (r.failed() || end < r.pos() || end > blockSize()) return kMapErrFormat;
        signText_ = r.take(static_cast<size_t>(end - r.pos()));
    }
    if (r.failed()) return kMapErrFormat;
    if (parts & (kPartLanes | kPartExtra)) {
        // With no lane part, the extra part itself starts at laneAt.
        if (laneAt > blockSize() || !r.seek(static_cast<size_t>(laneAt))) return kMapErrFormat;
    }
    if (parts & kPartLanes) {
        r.align(2);
        if (ParseLanes(r) != 0) return kMapErrFormat;
    }
    if (parts & kPartExtra) {
        if (ParseExtra(r) != 0) return kMapErrFormat;
    }
    return r.failed() ? kMapErrFormat : kMapOk;
}

int GuidanceInfoLayer::ParseLanes(ByteReader& r) {
    // Six counts come first, then the arrays in the same order. n5 sizes two arrays, so slotMasks_
    // and dirRecords_ share one index.
    const uint16_t h1 = r.u16le();
    const uint16_t n1 = h1 & 0x3FFF;
    const uint16_t n2 = r.u16le(), n3 = r.u16le(), n4 = r.u16le(), n5 = r.u16le(), n6 = r.u16le();
    laneEntries_ = r.records(n1, kLaneEntrySize);
    laneList_ = r.array<uint16_t>(n2);
    if (version() == 0x2004) {
        r.align(4);
        laneValues32_ = r.array<uint32_t>(n3);
    } else {
        laneValues16_ = r.array<uint16_t>(n3);
    }
    dirList_ = r.array<uint16_t>(n4);
    slotMasks_ = r.take(n5);
    r.align(4);
    dirRecords_ = r.array<uint32_t>(n5);
    connWords_ = r.array<uint32_t>(n6);
    if (h1 & 0x8000) {
        // This table is not kept, but it must be stepped over because the extra part follows
        // directly.
        const uint16_t n7 = r.u16le();
        r.skip(size_t{n7} * 4);
    }
    return r.failed() ? -1 : 0;
}

int GuidanceInfoLayer::ParseExtra(ByteReader& r) {
    const uint8_t f = r.u8();
    if (f & 0x02) {
        r.align(2);
        viewCount_ = r.u16le() & 0x3FFF;
        viewFirst_ = r.u16le();
        viewCovered_ = r.u16le();
        const uint16_t d = r.u16le();
        // The index holds one entry for each of the viewCovered_ links from viewFirst_ on, not for
        // the whole tile.
        viewWidth_ = std::min(GuidanceIndexWidth(viewCount_), 14u);
        viewIndex_ = r.take(PackedArray::BytesFor(viewCovered_, viewWidth_));
        r.align(2);
        // The record size depends on the map type. GetJunctionView reads the 22-byte layout only
        // and refuses type 2.
        if (mapType_ == 1 || mapType_ == 4) {
            views_ = r.records(viewCount_, kViewRecordSize);
        } else if (mapType_ == 2) {
            // Records of another layout, located but not decoded.
            views_ = r.records(viewCount_, kViewRecordSize2);
            viewData_ = r.take(d);
        }
    }
    if (f & 0x04) {
        r.align(2);
        const uint16_t head = r.u16le();
        condCount_ = head & 0x7FFF;
        condFirst_ = r.u16le();
        condCovered_ = r.u16le();
        condDescriptors_ = r.array<uint16_t>(condCount_);
        condValues_ = r.take(size_t{condCount_} * 2);
        condWidth_ = GuidanceIndexWidth(condCount_);
        condIndex_ = r.take(PackedArray::BytesFor(condCovered_, condWidth_));
        // The top bit announces two parallel arrays, record number and time domain. FillCondition
        // searches the numbers by halves, so they must ascend.
        if (head & 0x8000) {
            r.align(2);
            const uint16_t z = r.u16le();
            condRecordNumbers_ = r.array<uint16_t>(z);
            condDomains_ = r.array<uint16_t>(z);
        }
    }
    return r.failed() ? -1 : 0;
}

// ---- Turn pairs and speed limits ----

bool GuidanceInfoLayer::FindTurnPair(uint16_t inWord, uint16_t outWord, uint8_t* pairByte) const {
    // Both words are compared whole, direction bits included, and the first match wins. pairByte
    // may be null and is left alone when no pair matches.
    for (size_t k = 0; k < pairs_.size(); ++k) {
        const ByteReader p = pairs_[k];
        if (p.u16leAt(0) == inWord && p.u16leAt(2) == outWord) {
            if (pairByte) *pairByte = k < pairBytes_.size() ? pairBytes_[k] : 0;
            return true;
        }
    }
    return false;
}

// Two steps: the link's packed index picks a pair, and the direction picks a byte of it. Index 2
// means byte 4 from start to end and byte 5 the other way. A direction that is neither of the two
// gives 0.
uint8_t GuidanceInfoLayer::GetSpeedLimit(uint32_t link, uint16_t direction) const {
    if (!hasSpeed_ || link >= total_) return 0;
    const uint32_t v = BitIndexOf(link, speedWidth_, speedIndex_) & 0xFF;
    // Spare index values mean no limit: with 5 pairs the width is 3 bits and values 5 to 7 end
    // here.
    if (v >= speedCount_) return 0;
    if (direction == kDirStartToEnd) return speedPairs_[2 * v];
    if (direction == kDirEndToStart) return speedPairs_[2 * v + 1];
    return 0;
}

// ---- Conditional records ----

void GuidanceInfoLayer::FillCondition(uint16_t n, GuidanceCondition* r) const {
    // Needs n below condCount_, which both callers check.
    r->number = n;
    r->descriptor = condDescriptors_[n];
    r->valueA = condValues_[2 * size_t{n}];
    r->valueB = condValues_[2 * size_t{n} + 1];
    // 0xFFFF means that the record claims no time domain; 0 at the end means that it claims one
    // but its number is not in the table.
    r->timeDomain = 0xFFFF;
    if (!(r->descriptor & 0x8000)) return;
    size_t lo = 0, hi = condRecordNumbers_.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const uint16_t v = condRecordNumbers_[mid];
        if (v == n) {
            r->timeDomain = condDomains_[mid];
            return;
        }
        if (v < n) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    r->timeDomain = 0;
}

// Finds the first condition of a link; the caller then repeats NextCondition on the same struct
// until it returns 0.
int GuidanceInfoLayer::FindCondition(uint32_t link, GuidanceCondition* out) const {
    if ((mapType_ != 1 && mapType_ != 4) || condCount_ == 0) return 0;
    // The lower bound is tested first, so that the unsigned subtraction cannot wrap.
    if (link < condFirst_ || link - condFirst_ >= condCovered_) return 0;
    const uint32_t n = BitIndexOf(link - condFirst_, condWidth_, condIndex_);
    if (n >= condCount_) return 0;
    FillCondition(static_cast<uint16_t>(n), out);
    return 1;
}

int GuidanceInfoLayer::NextCondition(GuidanceCondition* r) const {
    // Bit 0x4000 of the current record says that the next one belongs to the same link. The sum is
    // 32-bit, so number 0xFFFF does not wrap to record 0.
    const uint32_t n = uint32_t{r->number} + 1;
    if (condCount_ == 0 || n >= condCount_ || !(r->descriptor & 0x4000)) return 0;
    FillCondition(static_cast<uint16_t>(n), r);
    return 1;
}

uint8_t GuidanceInfoLayer::GetKind24Value(const GuidanceCondition& r) {
    // Tests bits 12-13 for 2 and bits 7-9 for 4, as in descriptor 0x2200. valueB serves when
    // valueA is 0.
    if (((r.descriptor >> 12) & 3) == 2 && ((r.descriptor >> 7) & 7) == 4) {
        return r.valueA != 0 ? r.valueA : r.valueB;
    }
    return 0;
}

// ---- Signposts ----

int GuidanceInfoLayer::FindRecord(uint32_t linkAfter) {
    // Sets the cursor to the first record of the link without decoding it.
    sign_ = {};
    size_t lo = 0, hi = signRecords_.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const uint16_t key = signRecords_[mid].u16leAt(0);
        if (key == linkAfter) {
            // The halving may land on any of several equal keys. For keys 3, 7, 7, 7, 9 it hits
            // index 2 and steps back to 1, so that no record of the link is missed.
            size_t at = mid;
            while (at > 0 && signRecords_[at - 1].u16leAt(0) == linkAfter) --at;
            sign_.record = static_cast<int64_t>(at);
            return 1;
        }
        if (key < linkAfter) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return 0;
}

// Builds the state in a local and stores it only when all checks pass, so sign_ never holds half a
// record.
bool GuidanceInfoLayer::DecodeSign(size_t record) {
    const ByteReader rec = signRecords_[record];
    SignState s;
    s.record = static_cast<int64_t>(record);
    s.word = hasWords_ ? recordWords_[record] : 0xFFFFFFFFu;
    // Packs the code page in the top 6 bits and four group counts of 2, 2, 3 and 3 bits below:
    // 0x0449 is code page 1 with counts 0, 1, 1 and 1.
    const uint16_t counts = rec.u16leAt(10);
    s.codePage = counts >> 10;
    int raw[4] = {(counts >> 8) & 3, (counts >> 6) & 3, (counts >> 3) & 7, counts & 7};
    // The highest value of a count field is an escape: the real count is then a byte in the sign
    // data.
    const bool escaped[4] = {raw[0] == 3, raw[1] == 3, raw[2] == 7, raw[3] == 7};
    // The record's sign data must lie in the data area.
    const size_t at = rec.u16leAt(6);
    if (at > signData_.size()) return false;
    ByteReader d(signData_.subspan(at));
    // The escape bytes of all groups come before the first length array, so this loop cannot be
    // merged with the next.
    for (int g = 0; g < 4; ++g) {
        if (escaped[g]) raw[g] = d.u8();
    }
    for (int g = 0; g < 4; ++g) {
        s.counts[static_cast<size_t>(g)] = raw[g];
        s.lengths[static_cast<size_t>(g)] = d.take(static_cast<size_t>(raw[g]));
    }
    // One more bit for each item of groups 2 and 4, rounded up to bytes: 3 and 6 items need 2
    // bytes. SignItemLetter reads them.
    s.bits = d.take(static_cast<size_t>((raw[1] + raw[3] + 7) / 8));
    if (d.failed()) return false;
    // Text runs, group after group; all of them inside the text area.
    const size_t c = static_cast<size_t>(decoder_.width());
    // Counts characters, not bytes. The low 6 bits of a length byte are the length; the top 2
    // carry other data.
    size_t chars = rec.u16leAt(8);
    for (int g = 0; g < 4; ++g) {
        s.textAt[static_cast<size_t>(g)] = chars;
        for (uint8_t len : s.lengths[static_cast<size_t>(g)]) chars += len & 0x3F;
    }
    // SignItemText cuts its slices from these offsets with no check of its own, so it relies on
    // this one.
    if (chars * c > signText_.size()) return false;
    sign_ = s;
    return true;
}

// Call with first = true, then with first = false and the same arguments to step on through
// further matching records. A result of 1 means that sign_ is decoded; 0 ends the walk and clears
// it.
int GuidanceInfoLayer::GetJunctionInfo(uint32_t linkAfter, int column, int row, uint16_t wordBefore, bool first) {
    size_t at = 0;
    if (first) {
        sign_ = {};
        if (signRecords_.size() == 0 || FindRecord(linkAfter) == 0) return 0;
        at = static_cast<size_t>(sign_.record);
    } else {
        if (sign_.record < 0) return 0;
        at = static_cast<size_t>(sign_.record) + 1;
    }
    for (; at < signRecords_.size(); ++at) {
        const ByteReader rec = signRecords_[at];
        if (rec.u16leAt(0) != linkAfter) break;
        // The record stores signed distances from this tile: byte 0xFF in tile column 10 means
        // column 9.
        const int col = tileColumn() + static_cast<int8_t>(rec.u8At(2));
        const int rw = tileRow() + static_cast<int8_t>(rec.u8At(3));
        if (col == column && rw == row && rec.u16leAt(4) == wordBefore) {
            if (!DecodeSign(at)) break;  // a damaged record ends the pair
            return 1;
        }
    }
    sign_ = {};
    return 0;
}

int GuidanceInfoLayer::SignItemCount(int group) const {
    if (sign_.record < 0 || group < 1 || group > 4) return 0;
    return sign_.counts[static_cast<size_t>(group - 1)];
}

// An item starts after the earlier items of its group: with the group at character 10 and lengths
// 4 and 6, item 1 starts at 14, which is byte 28 in two-byte text.
std::u16string GuidanceInfoLayer::SignItemText(int group, int item) const {
    if (item < 0 || item >= SignItemCount(group)) return {};
    const size_t g = static_cast<size_t>(group - 1);
    size_t chars = sign_.textAt[g];
    for (int k = 0; k < item; ++k) chars += sign_.lengths[g][static_cast<size_t>(k)] & 0x3F;
    const size_t n = sign_.lengths[g][static_cast<size_t>(item)] & 0x3F;
    const size_t c = static_cast<size_t>(decoder_.width());
    return decoder_.DecodeString(signText_.subspan(chars * c, n * c), n, sign_.codePage);
}

namespace {
// Codes 0, 6 and 7 have no letter.
char SignItemLetterOf(int code) { return code >= 1 && code <= 5 ? "ENOSW"[code - 1] : 0; }
}  // namespace

char GuidanceInfoLayer::SignItemLetter(int group, int item) const {
    if ((group != 2 && group != 4) || item < 0 || item >= SignItemCount(group)) return 0;
    const size_t g = static_cast<size_t>(group - 1);
    // The code has 3 bits: the low two top the length byte, the third lies in the bit array. High
    // bits 1 and third bit 1 make 5, which is 'W'.
    const int high = sign_.lengths[g][static_cast<size_t>(item)] >> 6;
    // Group 4's bits follow directly after those of all group 2 items.
    const size_t bit = static_cast<size_t>(group == 2 ? item : sign_.counts[1] + item);
    const int third = bit / 8 < sign_.bits.size() ? (sign_.bits[bit / 8] >> (bit % 8)) & 1 : 0;
    return SignItemLetterOf(high | (third << 2));
}

int GuidanceInfoLayer::SignItemFlag(int item) const {
    if (item < 0 || item >= SignItemCount(3)) return 0;
    return sign_.lengths[2][static_cast<size_t>(item)] >> 6;
}

// ---- Lanes ----

void GuidanceInfoLayer::MatchEntry(size_t e) {
    // Unpacks one 10-byte entry into the cursor. The counts word has 5 bits of lanes, 5 of
    // direction records and 6 of connections: 0x1042 is 2, 1 and 2.
    const ByteReader rec = laneEntries_[e];
    const uint16_t word = rec.u16leAt(0);
    const uint16_t counts = rec.u16leAt(2);
    lane_.directions = word & kDirMask;
    lane_.lanes = counts >> 11;
    lane_.dirRecords = (counts >> 6) & 0x1F;
    lane_.connections = counts & 0x3F;
    lane_.firstLane = rec.u16leAt(4);
    lane_.firstDir = rec.u16leAt(6);
    lane_.firstConn = rec.u16leAt(8);
}

// Takes whichever entry of the link the halving meets first, without regard to direction. Entries
// must be sorted by link index.
int GuidanceInfoLayer::SearchLinkPair(uint32_t link) {
    lane_ = {};
    size_t lo = 0, hi = laneEntries_.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const uint32_t key = laneEntries_[mid].u16leAt(0) & kLinkIndexMask;
        if (key == link) {
            MatchEntry(mid);
            return 1;
        }
        if (key < link) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return 0;
}

// Like SearchLinkPair, but the entry must share a direction bit with linkWord. A word without
// direction bits accepts any entry of the link.
int GuidanceInfoLayer::SearchLinkLanes(uint16_t linkWord) {
    const uint32_t link = linkWord & kLinkIndexMask;
    if (!SearchLinkPair(link)) return 0;
    const uint16_t want = linkWord & kDirMask;
    if (want == 0 || (lane_.directions & want)) return 1;
    // The link's other entries lie next to the one found.
    size_t lo = 0, hi = laneEntries_.size();
    // A second halving finds the link's first entry, since the one met above may lie in the middle
    // of its run.
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if ((laneEntries_[mid].u16leAt(0) & kLinkIndexMask) < link) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    for (size_t e = lo; e < laneEntries_.size(); ++e) {
        const uint16_t w = laneEntries_[e].u16leAt(0);
        if ((w & kLinkIndexMask) != link) break;
        if (w & want) {
            MatchEntry(e);
            return 1;
        }
    }
    // Drops the entry of the wrong direction that SearchLinkPair left in the cursor.
    lane_ = {};
    return 0;
}

int GuidanceInfoLayer::GetMatchInfo(uint16_t* directions) const {
    if (directions) *directions = lane_.directions;
    return lane_.lanes;
}

// Brings the 16-bit form to the 32-bit bit positions: bits 0-9 stay, 10-12 move to 15-17 and 13-15
// to 29-31. So 0x2401 becomes 0x20008001.
uint32_t GuidanceInfoLayer::LaneValue(uint32_t index) const {
    if (version() == 0x2004) return laneValues32_[index];
    const uint32_t v = laneValues16_[index];
    return (v & 0x3FF) | (((v >> 10) & 7) << 15) | (((v >> 13) & 7) << 29);
}

// items needs room for as many lanes as GetMatchInfo returns. Returns -1 when no entry is matched.
int GuidanceInfoLayer::CopyMatchData(LaneItem* items) const {
    const int n = lane_.lanes;
    if (n == 0) return -1;
    for (int j = 0; j < n; ++j) {
        LaneItem& it = items[j];
        it = LaneItem{};
        // Lane list and value outside their tables read as value 0.
        it.value = LaneValue(laneList_[lane_.firstLane + static_cast<uint32_t>(j)]);
        for (auto& slot : it.slots) slot = {1, 0};
    }
    for (int k = 0; k < lane_.dirRecords; ++k) {
        const uint32_t p = dirList_[lane_.firstDir + static_cast<uint32_t>(k)] & 0x7FFF;
        if (p >= slotMasks_.size() || p >= dirRecords_.size()) continue;
        const uint8_t mask = slotMasks_[p];
        const uint32_t rec = dirRecords_[p];
        // The low bits of rec are a lane mask and the top two a direction value, so lanes from 28
        // on get no slots here.
        for (int j = 0; j < n && j < 28; ++j) {
            if (!(rec & (1u << j))) continue;
            for (int s = 0; s < 8; ++s) {
                if (!(mask & (1u << s))) continue;
                auto& slot = items[j].slots[static_cast<size_t>(s)];
                // Direction bits are merged, so records with 1 and 2 for the same slot leave 3.
                slot = {1, static_cast<uint8_t>(slot[1] | (rec >> 30))};
            }
        }
    }
    return 0;
}

// Compares the two direction bits of linkWord with each slot's merged bits, leaving out slot 6. A
// word without direction bits matches nothing.
int GuidanceInfoLayer::MatchesDirections(uint16_t linkWord, const LaneItem& item) {
    const uint8_t want = static_cast<uint8_t>(linkWord >> 14);
    for (size_t s = 0; s < item.slots.size(); ++s) {
        if (s == 6) continue;
        if (item.slots[s][0] && (item.slots[s][1] & want)) return 1;
    }
    return 0;
}

int GuidanceInfoLayer::GetMatchItems(int lane, std::vector<std::vector<LinkRef>>* out) const {
    // Lane 28 and above would test the count bits of the head word instead of its lane mask.
    if (lane_.lanes == 0 || lane < 0 || lane >= lane_.lanes || lane_.connections == 0 || lane >= 28) return 0;
    int appended = 0;
    size_t at = lane_.firstConn;
    for (int k = 0; k < lane_.connections; ++k) {
        if (at >= connWords_.size()) break;
        const uint32_t head = connWords_[at];
        // Each group is a head word and m link words: 0x20000001 means two links for lane 0, with
        // the next head three words on. Results are appended; out is not cleared.
        const size_t m = head >> 28;
        if (at + 1 + m > connWords_.size()) break;
        if (head & (1u << lane)) {
            std::vector<LinkRef> links;
            links.reserve(m);
            for (size_t i = 0; i < m; ++i) {
                const uint32_t w = connWords_[at + 1 + i];
                LinkRef ref;
                ref.column = static_cast<int16_t>(tileColumn() + static_cast<int8_t>(w & 0xFF));
                ref.row = static_cast<int16_t>(tileRow() + static_cast<int8_t>((w >> 8) & 0xFF));
                ref.word = static_cast<uint16_t>(w >> 16);
                links.push_back(ref);
            }
            out->push_back(std::move(links));
            ++appended;
        }
        at += 1 + m;
    }
    return appended;
}

// ---- Junction views ----

int GuidanceInfoLayer::GetJunctionView(const LinkRef& before, const LinkRef& after, JunctionView* out) const {
    // Returns 0 with out filled, or -1 when the pair of links has no view.
    if (viewCount_ == 0 || (mapType_ != 1 && mapType_ != 4)) return -1;
    const int64_t x = int64_t{before.index()} - viewFirst_;
    if (x < 0 || x >= viewCovered_) return -1;
    const uint32_t none = (1u << viewWidth_) - 1;
    const uint32_t s = BitIndexOf(static_cast<uint32_t>(x), viewWidth_, viewIndex_);
    if (s == none) return -1;
    // A link's records run up to the first record of the next link that has any. With indexes 0,
    // none, 2 the first link owns records 0 and 1.
    uint32_t e = viewCount_;
    for (int64_t k = x + 1; k < viewCovered_; ++k) {
        const uint32_t v = BitIndexOf(static_cast<uint32_t>(k), viewWidth_, viewIndex_);
        if (v != none) {
            e = v;
            break;
        }
    }
    e = std::min<uint32_t>(e, static_cast<uint32_t>(views_.size()));
    for (uint32_t k = s; k < e; ++k) {
        const ByteReader rec = views_[k];
        const uint16_t w = rec.u16leAt(0);
        // The word mixes both links: its direction bits belong to the link before, its index to
        // the link after.
        if ((w & kDirMask) != before.direction() || (w & kLinkIndexMask) != after.index()) continue;
        if (before.column + static_cast<int8_t>(rec.u8At(2)) != after.column ||
            before.row + static_cast<int8_t>(rec.u8At(3)) != after.row) {
            continue;
        }
        JunctionView& o = *out;
        o[0] = rec.u8At(7);
        o[1] = rec.u8At(8);
        o[2] = rec.u8At(9);
        o[3] = rec.u8At(10);
        o[4] = rec.u8At(11);
        o[5] = rec.u8At(12);
        o[6] = rec.u8At(13);
        for (size_t b = 0; b < 8; ++b) o[7 + b] = rec.u8At(14 + b);
        return 0;
    }
    return -1;
}

}  // namespace nav
