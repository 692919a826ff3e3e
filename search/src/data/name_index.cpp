/*
 * Finds the entries whose names match typed text, narrowed to one region and, if wanted, to one
 * category code. Open reads the counts and works out where each part of the section starts. Select
 * then points the trie cursor at a region and marks that region's entries for a code in a bit set.
 * The searches run a TrieQuery over the cursor and turn its results into entry numbers, returned
 * as a sorted list or added to a caller's set. Cursor, region and marks are shared state, so a
 * search finds nothing until Select has succeeded, and each Select replaces the choice before it.
 */
#include "nav/search/name_index.h"

#include <algorithm>
#include <memory>
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/search/category_index.h"
#include "nav/search/feature_table.h"
#include "sub_file.h"

namespace nav::search {

namespace {

constexpr uint64_t kNameIndexCountsAt = 512;
constexpr uint64_t kNameIndexRowsAt = 536;
constexpr size_t kNameIndexCountBytes = 18;
// Names and second texts are at most 255 characters (a length byte).
constexpr int kEntryNameRoom = 256;

// Rounds up to a multiple of four, so 590 becomes 592 and 592 stays. Open uses it where a 4-byte
// table follows a run of 2-byte values.
uint64_t NameIndexFour(uint64_t v) { return (v + 3) & ~uint64_t{3}; }

// The POI set's index: section 3 of extra file 0, as OpenSubFile does for
// the main map's slots.
int OpenPoiSetNameIndex(MapDb* db, uint8_t* counts, std::unique_ptr<MapStream>* stream, uint64_t* bytes) {
    // The caller's stream is dropped first and set again only after the head has passed its
    // checks, so a failure leaves it null.
    stream->reset();
    std::unique_ptr<MapStream> s = db ? OpenExtraMapStream(db, 0, 3) : nullptr;
    if (!s) return kMapErrMissing;
    *bytes = SectionBytesOf(*s);
    if (*bytes == 0) return kMapErrMissing;
    uint16_t version = 0;
    if (!ReadTextSectionHead(*s, kNameIndexCountsAt, counts, kNameIndexCountBytes, &version) ||
        version != NameIndex::kMagic) {
        return kMapErrFormat;
    }
    *stream = std::move(s);
    return 0;
}

}  // namespace

// Testing at against the section size first keeps the subtraction from wrapping. The last readable
// position is sectionBytes_ - 4.
bool NameIndex::ReadU32(uint64_t at, uint32_t* v) {
    uint8_t b[4];
    if (!stream_ || at > sectionBytes_ || sectionBytes_ - at < 4 || !ReadExactAt(*stream_, at, b, 4)) return false;
    *v = GetU32le(b);
    return true;
}

// Any earlier index is closed first, and a failure closes again, so the object is either fully
// open or empty. The page pointer is kept for later searches and must stay valid until Close; a
// null page is accepted here, but Search then returns 0.
int NameIndex::Open(MapDb* db, int featureType, CodePage* page) {
    Close();
    uint8_t counts[kNameIndexCountBytes];
    int opened = kMapErrMissing;
    if (featureType == kPoiSetType) {
        opened = OpenPoiSetNameIndex(db, counts, &stream_, &sectionBytes_);
    } else if (const int slot = FeatureGroupSlot(featureType); slot >= 0) {
        opened = OpenSubFile(db, slot + 2, kMagic, kNameIndexCountsAt, counts, &stream_, &sectionBytes_);
    }
    if (opened != 0) {
        Close();
        return opened;
    }
    // The first word packs two counts: 0x05000123 gives r_ = 5 from the top byte and c_ = 291 from
    // the low 24 bits.
    const uint32_t rc = GetU32le(counts);
    r_ = rc >> 24;
    c_ = rc & 0xFFFFFF;
    b_ = GetU32le(counts + 4);
    e_ = GetU32le(counts + 8);
    m_ = GetU32le(counts + 12);
    // The parts follow one another, so each start depends on the counts before it. With c_ = 10,
    // r_ = 2, b_ = 3 and e_ = 5 they are 584, 592, 604 and 616. Widening to 64 bits before
    // multiplying keeps large counts from wrapping past the check below.
    a1_ = kNameIndexRowsAt + 4 * (uint64_t{c_} + r_);
    a2_ = NameIndexFour(a1_ + 2 * uint64_t{b_});
    a3_ = a2_ + 4 * uint64_t{b_};
    a4_ = NameIndexFour(a3_ + 2 * uint64_t{e_});
    // Counts that would put the fixed parts past the section are damage.
    if (a4_ + 8 * uint64_t{r_} > sectionBytes_) {
        Close();
        return kMapErrFormat;
    }
    try {
        std::vector<uint8_t> raw(4 * size_t{r_});
        if (r_ > 0 && !ReadExactAt(*stream_, a4_, raw.data(), raw.size())) {
            Close();
            return kMapErrFormat;
        }
        regionFirst_.resize(r_);
        for (size_t k = 0; k < r_; ++k) regionFirst_[k] = GetU32le(&raw[4 * k]);
    } catch (const std::bad_alloc&) {
        Close();
        return kMapErrNoMemory;
    }
    page_ = page;
    cursor_.Init(a4_ + 4 * uint64_t{r_});
    // The cursor borrows the stream that stream_ owns, which is why Close frees the cursor before
    // resetting the stream.
    cursor_.SetSource(stream_.get(), sectionBytes_);
    return kMapOk;
}

void NameIndex::Close() {
    cursor_.Free();
    stream_.reset();
    page_ = nullptr;
    sectionBytes_ = 0;
    r_ = c_ = b_ = e_ = m_ = 0;
    a1_ = a2_ = a3_ = a4_ = 0;
    regionFirst_.clear();
    ClearMarks();
}

// With rangeCount_ at 0, Mark and Marked refuse every entry, whatever the bit set holds.
void NameIndex::ClearMarks() {
    region_ = kNoRegion;
    rangeFirst_ = rangeCount_ = 0;
    marked_.SetRange(1, 0);
    marks_ = 0;
}

// A region runs from its own first to the first of the next region, and the last one runs to m_.
// Firsts 0, 40 and 100 with m_ = 150 give region 1 the 60 entries from 40 and region 2 the 50 from
// 100. A region out of range gets 0 and 0.
void NameIndex::GetRegionRange(int region, uint32_t* first, uint32_t* count) const {
    *first = 0;
    *count = 0;
    if (region < 0 || static_cast<uint32_t>(region) >= r_) return;
    const size_t g = static_cast<size_t>(region);
    // Firsts past M or below their predecessor are damage: such a region
    // owns nothing.
    const uint32_t begin = std::min(regionFirst_[g], m_);
    const uint32_t end = std::min(g + 1 < regionFirst_.size() ? regionFirst_[g + 1] : m_, m_);
    *first = begin;
    *count = end > begin ? end - begin : 0;
}

// One unsigned comparison checks both ends, because an entry below rangeFirst_ wraps to a huge
// value. For a range of 60 from 40, entry 99 is taken while 39 and 100 are refused.
void NameIndex::Mark(uint32_t entry) {
    // The range's last bit stands past the region: never set.
    if (entry - rangeFirst_ < rangeCount_) marked_.Set(entry);
}

bool NameIndex::Marked(uint32_t entry) const {
    return entry - rangeFirst_ < rangeCount_ && marked_.Test(entry);
}

// Marks the entries listed under one code in one row. The position of the code among the row's
// codes also indexes a2_, which tells where its groups start. Bad data or a failed read ends the
// work quietly, and marks already made stay.
void NameIndex::AddCodeEntries(uint32_t rowBegin, uint32_t rowEnd, uint16_t code, uint16_t* lows) {
    if (rowBegin >= rowEnd || rowEnd > b_) return;
    std::vector<uint8_t> raw(2 * size_t{rowEnd - rowBegin});
    if (!ReadExactAt(*stream_, a1_ + 2 * uint64_t{rowBegin}, raw.data(), raw.size())) return;
    uint32_t at = 0;
    // The first match wins, and the scan does not need the codes to be sorted.
    for (; at < rowEnd - rowBegin; ++at) {
        if (GetU16le(&raw[2 * size_t{at}]) == code) break;
    }
    if (at == rowEnd - rowBegin) return;
    const uint32_t index = rowBegin + at;
    // The groups of a code end where those of the next code start; the last code has no successor
    // and ends at e_.
    uint32_t start = 0, end = e_;
    if (!ReadU32(a2_ + 4 * uint64_t{index}, &start)) return;
    if (index + 1 < b_ && !ReadU32(a2_ + 4 * (uint64_t{index} + 1), &end)) return;
    if (start > end || end > e_) return;
    // Positions count 16-bit units. A group is a high half, a count n and then n low halves: units
    // 1, 2, 5, 9 mark entries 65541 and 65545 and move g on by 4.
    for (uint64_t g = start; g + 2 <= end;) {
        uint8_t head[4];
        if (!ReadExactAt(*stream_, a3_ + 2 * g, head, sizeof head)) return;
        const uint32_t high = GetU16le(head);
        const uint32_t n = GetU16le(head + 2);
        // A group may not run past its code's groups.
        if (n > end - g - 2) return;
        if (n > 0 && !ReadExactAt(*stream_, a3_ + 2 * (g + 2), lows, 2 * size_t{n})) return;
        // The buffer holds raw file bytes, so each value is decoded as little-endian instead of
        // being read as a native integer.
        const auto* bytes = reinterpret_cast<const uint8_t*>(lows);
        for (uint32_t i = 0; i < n; ++i) Mark((high << 16) + GetU16le(bytes + 2 * i));
        // This counts listings, so an entry listed under two codes counts twice. NextEntry
        // therefore treats marks_ as an upper limit and stops at the end of the range as well.
        marks_ += n;
        g += uint64_t{n} + 2;
    }
}

// Row -1 stands for the whole region, and a row from 0 up is used as given. The result is 0 even
// when nothing was marked, and -1 for a bad region or row or when memory runs out.
int NameIndex::Select(CategoryIndex& categories, int region, int row, uint16_t code) {
    ClearMarks();
    // The cursor gets its region back only on success, so after a failed Select a search returns
    // 0.
    cursor_.SetRegion(-1, -1);
    if (!stream_ || region < 0 || static_cast<uint32_t>(region) >= r_) return -1;
    uint32_t first = 0, count = 0;
    GetRegionRange(region, &first, &count);
    // One bit past the region's entries, so that an empty region still
    // has a range to step through.
    if (!marked_.SetRange(first, first + count)) return -1;
    region_ = region;
    rangeFirst_ = first;
    rangeCount_ = count;
    // No row has to be read here: every bit is set, then the spare one past the region is cleared
    // again.
    if (row == -1 && code == kAllCodes) {
        marked_.SetAll();
        marked_.Clear(first + count);
        marks_ = count;
        cursor_.SetRegion(region, first);
        return 0;
    }
    // The rows of the regions follow the c_ other rows, so with c_ = 10 region 1 uses row 11.
    const uint64_t w = row == -1 ? uint64_t{c_} + static_cast<uint32_t>(region) : static_cast<uint64_t>(row);
    if (row < -1 || w >= uint64_t{c_} + r_) {
        ClearMarks();
        return -1;
    }
    uint32_t rowBegin = 0, rowEnd = b_;
    if (!ReadU32(kNameIndexRowsAt + 4 * w, &rowBegin) ||
        (w + 1 < uint64_t{c_} + r_ && !ReadU32(kNameIndexRowsAt + 4 * (w + 1), &rowEnd))) {
        // An unreadable row counts as one without codes: nothing is marked, but Select still
        // succeeds.
        rowBegin = rowEnd = 0;
    }
    rowEnd = std::min(rowEnd, b_);
    try {
        const auto lows = std::make_unique_for_overwrite<uint16_t[]>(kTrieMaxGroup);
        AddCodeEntries(rowBegin, rowEnd, code, lows.get());
        // With a row given, kAllCodes is looked up as a code of its own and has no subtree to add.
        if (code != kAllCodes) {
            // Each category below the code once, so that a category listed
            // below itself ends the walk.
            const uint16_t key = categories.FindKey(code);
            std::vector<uint16_t> below;
            const int n = key == CategoryIndex::kNone ? 0 : categories.CollectSubtree(key, 0, &below);
            for (int k = 0; k < n && static_cast<size_t>(k) < below.size(); ++k) {
                const uint16_t sub = categories.KeyCode(below[static_cast<size_t>(k)]);
                // The code itself was added above, and a second pass would count its listings
                // twice in marks_.
                if (sub != code) AddCodeEntries(rowBegin, rowEnd, sub, lows.get());
            }
        }
    } catch (const std::bad_alloc&) {
        ClearMarks();
        return -1;
    }
    cursor_.SetRegion(region, first);
    return 0;
}

// Steps through the marked entries in rising order. Ordinal 0 ignores from and starts at the
// region's first entry; later calls start at from itself, so the caller passes the previous entry
// plus one. With 42 and 57 marked, ordinal 0 gives 42, then from 43 with ordinal 1 gives 57. At
// the end it returns -1 and leaves out untouched.
int NameIndex::NextEntry(uint32_t from, int ordinal, uint32_t* out) const {
    if (ordinal < 0 || static_cast<uint32_t>(ordinal) >= marks_ || !marked_.HasRange()) return -1;
    // The walk never starts below the region, where no entry is marked.
    uint64_t e = ordinal == 0 ? rangeFirst_ : std::max(from, rangeFirst_);
    const uint64_t end = uint64_t{rangeFirst_} + rangeCount_;
    const uint64_t last = std::min<uint64_t>(end, marked_.Highest());
    while (e <= last && !marked_.Test(static_cast<uint32_t>(e))) ++e;
    if (e >= end || e > last) return -1;
    *out = static_cast<uint32_t>(e);
    return 0;
}

// Returns 0 if the entry's first or second text holds the typed characters, and -1 for no match as
// well as for unusable input or a failed lookup.
int NameIndex::MatchEntryName(FeatureTable& features, int typedCount, const CodedChar* typed, uint32_t entry) {
    if (!stream_ || !page_ || typedCount <= 0 || !typed || entry >= m_) return -1;
    uint32_t feature = 0;
    int placement = 0, entryClass = 0;
    if (features.GetEntry(entry, &feature, &placement, &entryClass) < 0) return -1;
    std::array<char16_t, kEntryNameRoom> name{}, second{};
    int length = 0, secondLength = 0;
    if (features.GetName(feature, placement, &length, name.data(), &secondLength, second.data(),
                         kEntryNameRoom) < 0) {
        return -1;
    }
    // These lengths bound the reads from the two fixed arrays, so they are held to the arrays'
    // size.
    length = std::clamp(length, 0, kEntryNameRoom);
    secondLength = std::clamp(secondLength, 0, kEntryNameRoom);
    if (TextHoldsTyped(*page_, name.data(), length, typedCount, typed)) return 0;
    if (secondLength > 0 && TextHoldsTyped(*page_, second.data(), secondLength, typedCount, typed)) return 0;
    return -1;
}

// The attribute stored beside the entry often has to settle the match alone; the full name is read
// only when the tail check cannot decide.
bool NameIndex::QualifiesPartial(FeatureTable& features, uint16_t attribute, int tag, int typedCount,
                                 const CodedChar* typed, int expandedCount, const CodedChar* expanded,
                                 uint32_t entry) {
    switch (CheckTrieTail(*page_, attribute, tag, expandedCount, expanded)) {
        case TrieTail::kFails: return false;
        case TrieTail::kHolds: return true;
        case TrieTail::kCheckName: break;
    }
    return MatchEntryName(features, typedCount, typed, entry) == 0;
}

// Turns one trie result into entries and returns how many it took. For a sorted search with a
// limit, block must already have maximum elements; without a limit it must come in empty, since
// entries are appended. The set modes need a non-null set.
int NameIndex::CollectResult(Collect mode, FeatureTable& features, uint32_t result, int typedCount,
                             const CodedChar* typed, int expandedCount, const CodedChar* expanded, int maximum,
                             std::vector<uint32_t>* block, BitSet* set, uint16_t* lows, uint16_t* attributes) {
    const bool partial = (result & kTrieEndedEarly) != 0;
    const int tag = TrieResultTag(result);
    uint32_t start = 0, size = 0;
    cursor_.GetEntryGroups(TrieResultPosition(result), &start, &size);
    int count = 0;
    const uint64_t end = uint64_t{start} + size;
    const auto full = [&] { return mode == Collect::kSorted && maximum >= 0 && count >= maximum; };
    for (uint64_t at = start; at < end && !full();) {
        uint32_t high = 0;
        // A result that ended early has matched just part of the text, so its attributes are
        // needed to judge the rest.
        const int k = partial ? cursor_.ReadGroupWithAttributes(static_cast<uint32_t>(at), &high, lows, attributes)
                              : cursor_.ReadGroup(static_cast<uint32_t>(at), &high, lows);
        if (k < 0) break;
        at += static_cast<uint64_t>(k) + 2;
        for (int i = 0; i < k && !full(); ++i) {
            // Entries here are relative to the cursor's first entry, unlike the absolute ones in
            // AddCodeEntries: first entry 40, high 1 and low 5 give 65581. The 64-bit sum cannot
            // wrap back below m_.
            const uint64_t entry = static_cast<uint64_t>(cursor_.firstEntry()) + (uint64_t{high} << 16) + lows[i];
            // An entry past the table is damage.
            if (entry >= m_) continue;
            const uint32_t x = static_cast<uint32_t>(entry);
            // The mark test comes before the partial check, which may have to read names from the
            // feature table.
            if (mode != Collect::kToSet && !Marked(x)) continue;
            if (partial &&
                !QualifiesPartial(features, attributes[i], tag, typedCount, typed, expandedCount, expanded, x)) {
                continue;
            }
            if (mode == Collect::kSorted) {
                if (maximum < 0) {
                    block->push_back(x);
                    ++count;
                } else {
                    // A name with two words of one start is listed twice
                    // at a position; held once, it counts once.
                    if (std::binary_search(block->data(), block->data() + count, x)) continue;
                    count = InsertSortedCapped(maximum, count, block->data(), x);
                }
            } else {
                set->Set(x);
                ++count;
            }
        }
    }
    return count;
}

// Returns -1 without an open stream and 0 when there is nothing to search or memory runs out. In
// the set modes, entries added before a memory failure stay in the set.
int NameIndex::Search(Collect mode, FeatureTable& features, int typedCount, const CodedChar* typed, int maximum,
                      uint32_t* out, BitSet* set) {
    if (!stream_) return -1;
    if (!page_ || typedCount <= 0 || !typed || maximum == 0 || !cursor_.hasRegion()) return 0;
    if (mode == Collect::kSorted ? out == nullptr : set == nullptr) return 0;
    try {
        TrieQuery q;
        const int results = q.Run(cursor_, *page_, typedCount, typed, results_.data());
        if (results <= 0) return 0;
        std::vector<uint32_t> all, block;
        if (maximum > 0) block.resize(static_cast<size_t>(maximum));
        int added = 0;
        for (int k = 0; k < results; ++k) {
            if (maximum < 0) block.clear();
            const int n = CollectResult(mode, features, results_[static_cast<size_t>(k)], typedCount,
                                        q.encoded.data(), q.expandedCount, q.expanded.data(), maximum, &block, set,
                                        q.lows.get(), q.attributes.get());
            if (mode == Collect::kSorted) {
                all.insert(all.end(), block.begin(), block.begin() + n);
            } else {
                added += n;
            }
        }
        if (mode != Collect::kSorted) return added;
        // Several results can yield the same entry, so duplicates go before the limit is applied.
        // With a maximum of 3, blocks 4, 9, 12 and 4, 7 give 4, 7, 9.
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        // A negative maximum sets no limit, so out must have room for everything found.
        const size_t n = maximum < 0 ? all.size() : std::min(all.size(), static_cast<size_t>(maximum));
        std::copy_n(all.begin(), n, out);
        return static_cast<int>(n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int NameIndex::SearchSorted(FeatureTable& features, int typedCount, const CodedChar* typed, int maximum,
                            uint32_t* out) {
    return Search(Collect::kSorted, features, typedCount, typed, maximum, out, nullptr);
}

// Entries are added to what the set already holds, and the returned count includes entries that
// were there before.
int NameIndex::SearchMarkedToSet(FeatureTable& features, int typedCount, const CodedChar* typed, BitSet* set) {
    return Search(Collect::kMarkedToSet, features, typedCount, typed, -1, nullptr, set);
}

// Ignores the marks, so the code given to Select has no effect here, but the cursor still needs
// the region it set.
int NameIndex::SearchToSet(FeatureTable& features, int typedCount, const CodedChar* typed, BitSet* set) {
    return Search(Collect::kToSet, features, typedCount, typed, -1, nullptr, set);
}

}  // namespace nav::search
