/*
 * Tells which places lie on the two sides of a link and how places nest in one another. The
 * per-tile layers share one block format: an index leads from a link to its first entry word, and
 * a run of words follows. Matching at a given level starts from those entries and climbs parents
 * in the place table. That table keeps only counts, table offsets and three short columns in
 * memory and reads other values from its stream on request, so it answers only while open.
 */
#include "nav/mapdb/link_places.h"

#include <new>

#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_text.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav {

namespace {

// Entry word: bit 31 continues the run, bits 29 and 30 name the sides, and the low 24 bits are the
// place number.
constexpr uint32_t kMore = 0x80000000u;
constexpr uint32_t kFirstSide = 1u << 29;
constexpr uint32_t kSecondSide = 1u << 30;

// Turns the stored none value into -1, so callers need only test the sign.
int32_t PlaceOf(uint32_t e) {
    const uint32_t p = e & 0xFFFFFF;
    return p == kNoPlace ? -1 : static_cast<int32_t>(p);
}

uint16_t SidesOf(uint32_t e) {
    uint16_t s = 0;
    if (e & kFirstSide) s |= kDirEndToStart;
    if (e & kSecondSide) s |= kDirStartToEnd;
    return s;
}

}  // namespace

// ---- LinkEntryLayer ----

void LinkEntryLayer::ClearParts() {
    indexWidth_ = 0;
    entries_ = {};
    linkIndex_ = {};
}

int LinkEntryLayer::Parse() {
    ByteReader r(block(), blockSize());
    const uint16_t e = r.u16le();
    indexWidth_ = r.u8() & 0x1F;
    // Fills the header to four bytes, so the entry words start at offset 4.
    r.skip(1);
    entries_ = r.array<uint32_t>(e);
    if (indexWidth_ != 0) linkIndex_ = r.take(PackedArray::BytesFor(total_, indexWidth_));
    return r.failed() ? kMapErrFormat : kMapOk;
}

// A result of 0 or more is a valid position in entries_; -1 covers an unparsed tile, an unknown
// link and an index value past the end.
int64_t LinkEntryLayer::FirstEntry(uint32_t link) const {
    if (!parsed_ || entries_.empty() || link >= total_) return -1;
    const uint32_t p = BitIndexOf(link, indexWidth_, linkIndex_);
    return p < entries_.size() ? static_cast<int64_t>(p) : int64_t{-1};
}

// ---- LinkPlaceLayer ----

int LinkPlaceLayer::Open(TileIndex* index, MapDb* db, int hierarchy) {
    // The choice of slot also decides how MatchPlace compares: directly, or by climbing parents.
    hierarchy_ = hierarchy ? 1 : 0;
    return OpenLayer(index, db, hierarchy_ ? kSlotLinkPlacesA : kSlotLinkPlacesB, kVersion, kVersion);
}

// Gives at most one place per side and returns the raw first entry, or 0 if the link has none.
// GetPlacesEx walks the whole run.
uint32_t LinkPlaceLayer::GetPlaces(uint32_t link, int32_t* first, int32_t* second) const {
    *first = -1;
    *second = -1;
    const int64_t p = FirstEntry(link);
    if (p < 0) return 0;
    const size_t at = static_cast<size_t>(p);
    const uint32_t e = entries_[at];
    // The other side is the link's own next entry: an entry without the
    // continuation bit is the link's last, and the one after it belongs
    // to another link.
    const bool hasNext = (e & kMore) && at + 1 < entries_.size();
    // 0xA0000005 has bits 31 and 29 set: place 5 is on the first side, and the next entry supplies
    // the second. The side bits of that next entry are not consulted.
    switch ((e >> 29) & 3) {
        case 1:
            *first = PlaceOf(e);
            if (hasNext) *second = PlaceOf(entries_[at + 1]);
            break;
        case 2:
            *second = PlaceOf(e);
            if (hasNext) *first = PlaceOf(entries_[at + 1]);
            break;
        // One entry covers both sides, so no further entry is needed.
        case 3:
            *first = *second = PlaceOf(e);
            break;
        default:
            break;
    }
    return e;
}

// Collects all the places of each side and returns the length of the longer list, 0 for a link
// without entries, or -1 when the arrays are too small.
int LinkPlaceLayer::GetPlacesEx(uint32_t link, int32_t* first, int32_t* second, int capacity) const {
    int64_t p = FirstEntry(link);
    if (p < 0) return 0;
    int n1 = 0, n2 = 0;
    for (;;) {
        // Tested before every entry, whichever side it is for. With capacity 2, two places on one
        // side fit if the run ends there, but one more entry gives -1.
        if (n1 >= capacity || n2 >= capacity) return -1;
        const size_t at = static_cast<size_t>(p);
        const uint32_t e = entries_[at];
        const int32_t place = PlaceOf(e);
        // A none place is written but not counted: the next one replaces it.
        if (e & kFirstSide) {
            first[n1] = place;
            if (place >= 0) ++n1;
        }
        if (e & kSecondSide) {
            second[n2] = place;
            if (place >= 0) ++n2;
        }
        if (!(e & kMore) || at + 1 >= entries_.size()) break;
        ++p;
    }
    const int n = n1 > n2 ? n1 : n2;
    // The shorter list is filled with -1, so both can be read up to the same count.
    for (int k = n1; k < n; ++k) first[k] = -1;
    for (int k = n2; k < n; ++k) second[k] = -1;
    return n;
}

// Returns 1 and the sides on which the link lies in the given place, or 0 with *sides left
// untouched.
int LinkPlaceLayer::MatchPlace(PlaceTable& places, int level, int32_t place, uint32_t link, uint16_t* sides) const {
    int64_t p = FirstEntry(link);
    if (p < 0) return 0;
    uint16_t found = 0;
    const uint32_t steps = places.placeCount();
    for (;;) {
        const size_t at = static_cast<size_t>(p);
        const uint32_t e = entries_[at];
        const int32_t q = PlaceOf(e);
        bool match = false;
        bool direct = false;
        if (q >= 0) {
            // Without a hierarchy the level is ignored and only the same place number matches.
            if (hierarchy_ == 0) {
                match = direct = q == place;
            } else {
                uint8_t b = 0;
                places.GetByte(q, &b);
                // The low three bits of the place byte are its level, and parents are expected to
                // have smaller ones. An entry at level 4 asked for level 2 climbs past level 3 and
                // is compared at 2.
                const int ql = b & 7;
                if (ql == level) {
                    match = direct = q == place;
                } else if (ql > level) {
                    // Up the chain to the asked level; a chain longer than
                    // the table (a cycle) ends the walk.
                    int32_t up = q;
                    for (uint32_t k = 0; k <= steps; ++k) {
                        up = places.GetParent(up);
                        if (up < 0) break;
                        uint8_t ub = 0;
                        places.GetByte(up, &ub);
                        const int ul = ub & 7;
                        if (ul == level) {
                            match = up == place;
                            break;
                        }
                        // The chain has passed the asked level without meeting it, so this entry
                        // cannot match.
                        if (ul < level) break;
                    }
                }
            }
        }
        if (match) {
            found |= SidesOf(e);
            // A direct hit ends the search. After a match through a parent it goes on, because
            // other entries may lie in the same larger place and add their sides.
            if (direct) break;
        }
        if (!(e & kMore) || at + 1 >= entries_.size()) break;
        ++p;
    }
    if (!found) return 0;
    *sides = found;
    return 1;
}

// ---- LinkRefLayer ----

int LinkRefLayer::Open(TileIndex* index, MapDb* db) {
    option_ = 0;
    const int err = OpenLayer(index, db, kSlotLinkRefs, kVersion, kVersion);
    if (err != 0) return err;
    uint8_t b = 0;
    // A failed read leaves option_ at 0 and the open still succeeds.
    if (stream()->ReadAt(&b, 1, 256) == 1) option_ = b;
    return kMapOk;
}

// Hands out the link's first word undecoded. Without an entry the reference is all ones and the
// result 0.
int LinkRefLayer::GetRef(uint32_t link, uint32_t* ref) const {
    const int64_t p = FirstEntry(link);
    if (p < 0) {
        *ref = 0xFFFFFFFFu;
        return 0;
    }
    *ref = entries_[static_cast<size_t>(p)];
    return 1;
}

// ---- PlaceTable ----

int PlaceTable::Open(MapDb* db) {
    // Also makes the table reusable: a second Open starts from empty counts and columns.
    Close();
    const uint8_t section = db ? db->layers().Section(kSlotPlaceTable) : LayerNumbering::kAbsent;
    if (section == LayerNumbering::kAbsent || !(stream_ = OpenMapStream(db, section))) return kMapErrMissing;
    const uint64_t size = SectionBytesOf(*stream_);
    uint8_t counts[14];
    // The 14 bytes of counts at 512 end at 526, where the columns start.
    if (!ReadTextSectionHead(*stream_, 512, counts, sizeof counts, &version_)) {
        Close();
        return kMapErrFormat;
    }
    ByteReader c(counts, sizeof counts);
    a_ = c.u32le();
    p_ = c.u32le();
    g_ = c.u32le();
    k_ = c.u8();
    flagsByte_ = c.u8();
    try {
        codes_.resize(k_);
        dialling_.resize(k_);
        flags_.resize(k_);
    } catch (const std::bad_alloc&) {
        Close();
        return kMapErrNoMemory;
    }
    std::vector<uint8_t> countries(size_t{k_} * 6);
    if (!ReadExactAt(*stream_, 526, countries.data(), countries.size())) {
        Close();
        return kMapErrFormat;
    }
    ByteReader cr(countries.data(), countries.size());
    // Stored as three whole columns of k_ values, not as rows, so the order of this list is the
    // order in the section.
    for (auto* v : {&codes_, &dialling_, &flags_}) {
        for (auto& x : *v) x = cr.u16le();
    }
    // Table offsets in section order; every table must lie in the section.
    uint64_t at = 526 + 6 * uint64_t{k_};
    nameFlagsAt_ = at;
    at += 2 * uint64_t{a_};
    // The 2-byte values may end off a 4-byte boundary. With k_ = 2 and a_ = 2 they end at 526 + 12
    // + 4 = 542, and the next table starts at 544.
    at = (at + 3) & ~uint64_t{3};
    groupIndexAt_ = at;
    at += 4 * uint64_t{a_};
    groupsAt_ = at;
    at += 4 * uint64_t{g_};
    x_ = 0;
    relatedAt_ = -1;
    if (flagsByte_ & 0x80) {
        // In this version a count word leads the table, which holds x_ extra values after the a_
        // regular ones. Otherwise it is just a_ values.
        if (version_ == 0x2002) {
            uint8_t x[4];
            if (!ReadExactAt(*stream_, at, x, 4)) {
                Close();
                return kMapErrFormat;
            }
            x_ = GetU32le(x);
            relatedAt_ = static_cast<int64_t>(at);
            at += 4 + 4 * (uint64_t{a_} + x_);
        } else {
            relatedAt_ = static_cast<int64_t>(at);
            at += 4 * uint64_t{a_};
        }
    }
    // -1 marks an absent table, which GetOptionalB tests before reading.
    valuesAt_ = -1;
    if (flagsByte_ & 0x40) {
        valuesAt_ = static_cast<int64_t>(at);
        at += 4 * uint64_t{a_};
    }
    placeNamesAt_ = at;
    at += 4 * uint64_t{p_};
    parentsAt_ = at;
    at += 4 * uint64_t{p_};
    // Steps over two tables with 4 and 2 bytes per place that are not kept, since the place bytes
    // come behind them.
    at += 4 * uint64_t{p_} + 2 * uint64_t{p_};
    placeBytesAt_ = at;
    at += p_;
    // Offsets only grow, so this one test covers every table before it.
    if (at > size) {
        Close();
        return kMapErrFormat;
    }
    return kMapOk;
}

void PlaceTable::Close() {
    stream_.reset();
    codes_.clear();
    dialling_.clear();
    flags_.clear();
    a_ = p_ = g_ = x_ = 0;
    k_ = 0;
    version_ = 0;
}

// All the per-entry getters go through here. An index outside the count, a closed table or a
// failed read gives false and leaves *out at 0.
bool PlaceTable::ReadValue(uint64_t table, uint32_t count, int64_t index, size_t size, uint32_t* out) {
    *out = 0;
    if (!stream_ || index < 0 || index >= count) return false;
    // Zeroed so that a value of 1 or 2 bytes fills the low end of the little-endian word and the
    // rest stays 0.
    uint8_t b[4] = {};
    if (!ReadExactAt(*stream_, table + size * static_cast<uint64_t>(index), b, size)) return false;
    *out = GetU32le(b);
    return true;
}

int32_t PlaceTable::GetParent(int32_t place) {
    uint32_t v = 0;
    if (!ReadValue(parentsAt_, p_, place, 4, &v)) return -1;
    // A stored word of all ones becomes -1, the same answer as a failed read; callers stop at any
    // negative parent.
    return static_cast<int32_t>(v);
}

int PlaceTable::GetByte(int32_t place, uint8_t* out) {
    uint32_t v = 0;
    const bool ok = ReadValue(placeBytesAt_, p_, place, 1, &v);
    *out = static_cast<uint8_t>(v);
    return ok ? 1 : 0;
}

int32_t PlaceTable::GetValue32(int32_t place) {
    uint32_t v = 0;
    if (!ReadValue(placeNamesAt_, p_, place, 4, &v)) return -1;
    return static_cast<int32_t>(v);
}

// Failure is not reported: it reads as 0. out may be null.
uint16_t PlaceTable::GetValue16(int32_t entry, uint16_t* out) {
    uint32_t v = 0;
    ReadValue(nameFlagsAt_, a_, entry, 2, &v);
    if (out) *out = static_cast<uint16_t>(v);
    return static_cast<uint16_t>(v);
}

int32_t PlaceTable::GetIndirectA(int32_t entry) {
    uint32_t v = 0;
    if (!ReadValue(groupIndexAt_, a_, entry, 4, &v)) return -1;
    return static_cast<int32_t>(v);
}

int32_t PlaceTable::GetIndirectB(int32_t group) {
    uint32_t v = 0;
    if (!ReadValue(groupsAt_, g_, group, 4, &v)) return -1;
    return static_cast<int32_t>(v);
}

int32_t PlaceTable::GetOptionalA(int32_t entry) {
    if (relatedAt_ < 0) return -1;
    uint32_t v = 0;
    if (version_ == 0x2002) {
        // The 4 skips the leading count word, and the extra x_ values are within range too.
        if (!ReadValue(static_cast<uint64_t>(relatedAt_) + 4, a_ + x_, entry, 4, &v)) return -1;
        // All ones is tested before the top four bits are masked off, as the mask would turn it
        // into a valid-looking number.
        return v == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(v & 0x0FFFFFFF);
    }
    if (!ReadValue(static_cast<uint64_t>(relatedAt_), a_, entry, 4, &v)) return -1;
    return static_cast<int32_t>(v);
}

int32_t PlaceTable::GetOptionalB(int32_t entry) {
    if (valuesAt_ < 0) return -1;
    uint32_t v = 0;
    if (!ReadValue(static_cast<uint64_t>(valuesAt_), a_, entry, 4, &v)) return -1;
    return static_cast<int32_t>(v);
}

// Climbs until a place has no parent: with 40 under 7 and 7 under 2 the answer is 2. A negative
// place gives 255.
uint8_t GetTopPlace(PlaceTable& places, int32_t place) {
    if (place < 0) return 255;
    int32_t top = place;
    // The step limit ends the climb if the parents form a cycle.
    for (uint32_t k = 0; k <= places.placeCount(); ++k) {
        const int32_t up = places.GetParent(top);
        if (up < 0) break;
        top = up;
    }
    return static_cast<uint8_t>(top);
}

// ---- NaviAuxTable ----

int NaviAuxTable::Open(MapDb* db) {
    Close();
    const uint8_t section = db ? db->layers().Section(kSlotAuxNavigation) : LayerNumbering::kAbsent;
    if (section == LayerNumbering::kAbsent || !(stream_ = OpenMapStream(db, section))) return kMapErrMissing;
    // A 4-byte value followed by a single byte.
    uint8_t body[5];
    if (!ReadTextSectionHead(*stream_, 512, body, sizeof body, &version_)) {
        Close();
        return kMapErrFormat;
    }
    value_ = GetU32le(body);
    byte_ = body[4];
    return kMapOk;
}

}  // namespace nav
