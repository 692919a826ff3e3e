/*
 * Answers which areas of a map section match typed text and which places each area stands for.
 * Open derives every table position from a few counts, and later reads go through those positions.
 * A search runs the typed text through the trie cursor, expands the trie results into entry
 * indexes, and filters these by kind, name and duplicates. An entry then leads through its
 * reference to the place words. SelectRegion moves the code page, the cursor and the list range
 * together, so searches and listings answer for the same region. After Close, lookups find nothing
 * until Open succeeds again.
 */
#include "nav/search/area_table.h"

#include <algorithm>
#include <memory>
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/mapdb_errors.h"
#include "nav/search/fold.h"
#include "nav/search/name_table.h"
#include "sub_file.h"

namespace nav::search {

namespace {

constexpr uint64_t kAreaCountsAt = 512;
// The key starts, one byte per region, follow the 20 count bytes directly: 512 + 20 = 532.
constexpr uint64_t kKeyStartsAt = 532;
// Names and second texts are at most 255 characters (a length byte).
constexpr int kAreaNameRoom = 256;

// Rounds up to a multiple of four: 535 gives 536, and 536 stays.
uint64_t AreaFour(uint64_t v) { return (v + 3) & ~uint64_t{3}; }

// n u32 values from at; false when they are not all in the section.
bool ReadAreaWords(MapStream& stream, uint64_t at, size_t n, std::vector<uint32_t>* out) {
    // The buffer is allocated before the read can fail, so n has to be bounded by the caller. The
    // counts used here come from a header whose tables Open has found to fit in the section.
    std::vector<uint8_t> raw(4 * n);
    if (n > 0 && !ReadExactAt(stream, at, raw.data(), raw.size())) return false;
    out->resize(n);
    for (size_t k = 0; k < n; ++k) (*out)[k] = GetU32le(&raw[4 * k]);
    return true;
}


}  // namespace

// On failure *v keeps its earlier value, so callers test the result before they use it.
bool AreaTable::ReadU32(uint64_t at, uint32_t* v) {
    uint8_t b[4];
    if (!stream_ || !ReadExactAt(*stream_, at, b, 4)) return false;
    *v = GetU32le(b);
    return true;
}

int AreaTable::Open(MapDb* db, CodePage* page) {
    Close();
    // The lookup counter restarts here and not in Close, so it can still be read after the table
    // is closed.
    entryLookups_ = 0;
    uint8_t counts[20];
    // Cards without the table keep its section empty.
    const int opened = OpenSubFile(db, kSlotAreaTable, kMagic, kAreaCountsAt, counts, &stream_, &sectionBytes_);
    if (opened != 0) {
        Close();
        return opened;
    }
    // The first word packs three fields: bits 9-15 regions, bits 2-8 keys, bits 0-1 mode. For
    // example 0x060D gives 3 regions, 3 keys and mode 1.
    const uint16_t w = GetU16le(counts);
    r_ = w >> 9;
    d_ = (w >> 2) & 0x7F;
    mode_ = w & 3;
    f_ = GetU32le(counts + 4);
    e_ = GetU32le(counts + 8);
    a_ = GetU32le(counts + 12);
    // With fewer references than place words, a reference table is stored that gives each
    // reference a run of words. Otherwise there is no such table and a reference is itself the
    // index of its one word.
    explicitRefs_ = f_ < e_;
    // The per-region order of entries is stored only for two or more regions; below that, a
    // position is the entry index.
    hasList_ = r_ >= 2;
    // Each table starts where the one before ends, in 64 bits so that damaged 32-bit counts cannot
    // wrap. With r 2, d 3, f 4, e 4 and a 10: keys at 536, no reference table, words at 548,
    // entries at 564, region firsts at 644, list at 652, and three roots from 692 to 704.
    keysAt_ = AreaFour(kKeyStartsAt + r_);
    refsAt_ = keysAt_ + 4 * uint64_t{d_};
    wordsAt_ = refsAt_ + (explicitRefs_ ? 4 * uint64_t{f_} : 0);
    entriesAt_ = wordsAt_ + 4 * uint64_t{e_};
    const uint64_t firstAt = entriesAt_ + 8 * uint64_t{a_};
    listAt_ = hasList_ ? firstAt + 4 * uint64_t{r_} : 0;
    rootsAt_ = hasList_ ? listAt_ + 4 * uint64_t{a_} : firstAt;
    // Counts that would put the fixed parts past the section are damage.
    if (rootsAt_ + 4 * (uint64_t{r_} + 1) > sectionBytes_) {
        Close();
        return kMapErrFormat;
    }
    try {
        keyStarts_.resize(r_);
        if (r_ > 0 && !ReadExactAt(*stream_, kKeyStartsAt, keyStarts_.data(), keyStarts_.size())) {
            Close();
            return kMapErrFormat;
        }
        if (hasList_ && !ReadAreaWords(*stream_, firstAt, r_, &regionFirst_)) {
            Close();
            return kMapErrFormat;
        }
    } catch (const std::bad_alloc&) {
        Close();
        return kMapErrNoMemory;
    }
    // The page is borrowed and may be null: regions can still be selected, but searches then
    // return 0 and name matches -1.
    page_ = page;
    const MapHeader* header = GetMapHeader(db);
    duplicatesDropped_ = header != nullptr && header->mapType() == 2;
    cursor_.Init(rootsAt_);
    cursor_.SetSource(stream_.get(), sectionBytes_);
    selected_ = kAllRegions;
    // The trie has one root per region and one more, at index r_, for all regions together.
    cursor_.SetRegion(static_cast<int>(r_), 0);
    rangeFirst_ = 0;
    rangeCount_ = a_;
    return kMapOk;
}

void AreaTable::Close() {
    // The cursor holds a plain pointer to the stream, so it is released before the stream goes.
    cursor_.Free();
    stream_.reset();
    page_ = nullptr;
    sectionBytes_ = 0;
    duplicatesDropped_ = false;
    mode_ = 0;
    r_ = d_ = f_ = e_ = a_ = 0;
    keyStarts_.clear();
    regionFirst_.clear();
    explicitRefs_ = hasList_ = false;
    selected_ = kAllRegions;
    rangeFirst_ = rangeCount_ = 0;
}

// Returns 0, or -1 with the table's earlier selection kept. The page is switched first because it
// can refuse; only then do the cursor and the range follow.
int AreaTable::SelectRegion(int region) {
    if (!stream_) return -1;
    if (region != kAllRegions && (region < 0 || static_cast<uint32_t>(region) >= r_)) return -1;
    if (page_ && page_->SelectRegion(region) != 0) return -1;
    selected_ = region;
    // Without a trie the cursor holds no region and searches find nothing.
    cursor_.SetRegion(region == kAllRegions ? static_cast<int>(r_) : region, 0);
    rangeFirst_ = 0;
    rangeCount_ = a_;
    if (hasList_ && region != kAllRegions) {
        const size_t g = static_cast<size_t>(region);
        // A region's list runs up to the next region's first position, the last one's up to a_.
        // With 100 areas and firsts 0, 40, 70, region 1 gets first 40 and count 30. Clamping to a_
        // and the test for end > first turn damaged firsts into a shorter or empty range.
        const uint32_t first = std::min(regionFirst_[g], a_);
        const uint32_t end = std::min(g + 1 < regionFirst_.size() ? regionFirst_[g + 1] : a_, a_);
        rangeFirst_ = first;
        rangeCount_ = end > first ? end - first : 0;
    }
    return 0;
}

void AreaTable::GetRegionRange(uint32_t* first, uint32_t* count) const {
    *first = rangeFirst_;
    *count = rangeCount_;
}

// The position counts from the start of the whole list, not of the region, so callers add the
// first value of GetRegionRange. It is not checked against the region's range.
int64_t AreaTable::GetEntryAt(uint32_t position) {
    ++entryLookups_;
    if (!stream_ || position >= a_) return -1;
    if (!hasList_ || selected_ == kAllRegions) return position;
    uint32_t entry = 0;
    if (!ReadU32(listAt_ + 4 * uint64_t{position}, &entry) || entry >= a_) return -1;
    return entry;
}

int AreaTable::GetAreaEntry(uint32_t entry, Area* out) {
    uint8_t b[8];
    if (!stream_ || entry >= a_ || !ReadExactAt(*stream_, entriesAt_ + 8 * uint64_t{entry}, b, 8)) return -1;
    // Bits 0-22 hold the text, 23 the flag, 24-29 the slot and 30-31 the name class. For example
    // 0x45800010 is text 16, flag set, slot 5, class 1.
    const uint32_t w = GetU32le(b);
    out->text = w & 0x7FFFFF;
    out->nameClass = static_cast<uint8_t>(w >> 30);
    out->slot = static_cast<uint8_t>((w >> 24) & 0x3F);
    out->flag = (w & (1u << 23)) != 0;
    out->reference = GetU32le(b + 4);
    return 0;
}

int AreaTable::GetArea(uint32_t entry, uint32_t* text, int* nameClass, int* slot, bool* flag) {
    Area x;
    if (GetAreaEntry(entry, &x) != 0) return -1;
    *text = x.text;
    *nameClass = x.nameClass;
    *slot = x.slot;
    *flag = x.flag;
    return 0;
}

int AreaTable::GetNameRef(uint32_t entry, uint32_t* text) {
    Area x;
    if (GetAreaEntry(entry, &x) != 0) return -1;
    *text = x.text;
    return 0;
}

// Returns the number of place words of a reference and the first one's index, 0 when there are
// none. A stored 0x03000010 means 3 words from index 16; if the table has only 18 words, 2 are
// returned.
int AreaTable::PlaceRange(uint32_t reference, uint32_t* first) {
    if (!stream_) return 0;
    *first = reference;
    if (!explicitRefs_) return reference < e_ ? 1 : 0;
    uint32_t ref = 0;
    if (reference >= f_ || !ReadU32(refsAt_ + 4 * uint64_t{reference}, &ref)) return 0;
    *first = ref & 0xFFFFFF;
    // Words past the table are not the reference's.
    if (*first >= e_) return 0;
    return static_cast<int>(std::min(ref >> 24, e_ - *first));
}

int AreaTable::GetPlaceCount(uint32_t reference) {
    uint32_t first = 0;
    return PlaceRange(reference, &first);
}

// A limit of 0 or less means no limit, and both arrays then need room for 255 items, the most a
// reference can count.
int AreaTable::GetPlaces(uint32_t reference, uint32_t* indexes, uint8_t* kinds, int limit) {
    uint32_t first = 0;
    int n = PlaceRange(reference, &first);
    // A closed table also gives 0 here, so the stream exists for the read below.
    if (n == 0) return 0;
    // The limit is the room the caller gave.
    if (limit > 0) n = std::min(n, limit);
    std::vector<uint32_t> words;
    if (!ReadAreaWords(*stream_, wordsAt_ + 4 * uint64_t{first}, static_cast<size_t>(n), &words)) return 0;
    for (size_t k = 0; k < words.size(); ++k) {
        indexes[k] = words[k] & 0xFFFFFF;
        kinds[k] = static_cast<uint8_t>(words[k] >> 28);
    }
    return n;
}

// Collects the references of the entry and of those directly after it with the same text, stopping
// at the first different one. Equal names before the entry are not included, so callers pass the
// first of a run. With a region selected, "after" means in that region's list order, and an entry
// not in it gives -1.
int AreaTable::ListSameName(uint32_t entry, std::vector<uint32_t>* out) {
    out->clear();
    if (!stream_ || entry >= a_) return -1;
    const bool viaList = hasList_ && selected_ != kAllRegions;
    std::vector<uint32_t> list;
    size_t at = entry;
    if (viaList) {
        if (!ReadAreaWords(*stream_, listAt_ + 4 * uint64_t{rangeFirst_}, rangeCount_, &list)) return -1;
        const auto found = std::find(list.begin(), list.end(), entry);
        if (found == list.end()) return -1;
        at = static_cast<size_t>(found - list.begin());
    }
    const size_t end = viaList ? list.size() : a_;
    Area first;
    if (GetAreaEntry(entry, &first) != 0) return -1;
    out->push_back(first.reference);
    for (size_t p = at + 1; p < end; ++p) {
        Area x;
        if (GetAreaEntry(viaList ? list[p] : static_cast<uint32_t>(p), &x) != 0 || x.text != first.text) break;
        out->push_back(x.reference);
    }
    return static_cast<int>(out->size());
}

// Returns 0 when the area's name or its second text holds the typed text, else -1. The length is
// cut to 255 to stay within the 256-character buffers.
int AreaTable::MatchAreaName(NameTable& names, int typedCount, const CodedChar* typed, uint32_t entry) {
    Area x;
    if (!page_ || typedCount <= 0 || GetAreaEntry(entry, &x) != 0) return -1;
    uint32_t first = 0;
    const int length = std::min(names.GetTextRange(x.text, &first), kAreaNameRoom - 1);
    std::array<char16_t, kAreaNameRoom> name{}, second{};
    int secondLength = 0;
    const int n = names.ReadText(first, x.slot, length, name.data(), &secondLength, second.data());
    if (TextHoldsTyped(*page_, name.data(), n, typedCount, typed)) return 0;
    if (secondLength > 0 &&
        TextHoldsTyped(*page_, second.data(), std::min(secondLength, kAreaNameRoom), typedCount, typed)) {
        return 0;
    }
    return -1;
}

// Returns 1 for a text already in the list, otherwise adds it and returns 0. Because of this side
// effect it must run only after the other filters: a rejected area would otherwise hide a later
// one of the same name.
int AreaTable::IsDuplicateName(uint32_t entry, std::vector<uint32_t>* texts) {
    uint32_t text = 0;
    if (!duplicatesDropped_ || GetNameRef(entry, &text) != 0) return 0;
    if (std::find(texts->begin(), texts->end(), text) != texts->end()) return 1;
    texts->push_back(text);
    return 0;
}

bool AreaTable::QualifiesPartial(NameTable& names, uint16_t attribute, int tag, int typedCount,
                                 const CodedChar* typed, int expandedCount, const CodedChar* expanded,
                                 uint32_t entry) {
    // The attribute and tag often settle the case without a file read; only an undecided tail
    // costs reading the name.
    switch (CheckTrieTail(*page_, attribute, tag, expandedCount, expanded)) {
        case TrieTail::kFails: return false;
        case TrieTail::kHolds: return true;
        case TrieTail::kCheckName: break;
    }
    return MatchAreaName(names, typedCount, typed, entry) == 0;
}

// Expands one trie result into at most maximum entry indexes, kept ascending in block, and returns
// their number. The arrays lows and attributes are scratch space that each group overwrites.
int AreaTable::CollectResult(NameTable& names, uint32_t result, int kindFilter, int typedCount,
                             const CodedChar* typed, int expandedCount, const CodedChar* expanded, int maximum,
                             uint32_t* block, uint16_t* lows, uint16_t* attributes) {
    const bool partial = (result & kTrieEndedEarly) != 0;
    // Attributes are needed only to check an unfinished match or to filter by kind; otherwise the
    // plain group read is enough.
    const bool withAttributes = partial || kindFilter != 0;
    const int tag = TrieResultTag(result);
    uint32_t start = 0, size = 0;
    cursor_.GetEntryGroups(TrieResultPosition(result), &start, &size);
    std::vector<uint32_t> keptTexts;
    int count = 0;
    const uint64_t end = uint64_t{start} + size;
    for (uint64_t at = start; at < end && count < maximum;) {
        uint32_t high = 0;
        const int k = withAttributes
                          ? cursor_.ReadGroupWithAttributes(static_cast<uint32_t>(at), &high, lows, attributes)
                          : cursor_.ReadGroup(static_cast<uint32_t>(at), &high, lows);
        if (k < 0) break;
        // A group takes two units besides its k entries, so even an empty group moves the walk
        // forward.
        at += static_cast<uint64_t>(k) + 2;
        for (int i = 0; i < k && count < maximum; ++i) {
            // An entry index is the cursor's base plus a shared high half and its own low half:
            // base 0, high 1 and low 5 give 65541.
            const uint64_t entry = static_cast<uint64_t>(cursor_.firstEntry()) + (uint64_t{high} << 16) + lows[i];
            // An area past the table is damage.
            if (entry >= a_) continue;
            const uint16_t attribute = withAttributes ? attributes[i] : 0;
            const bool second = (attribute & kTrieSecondKind) != 0;
            // Filter 1 keeps the areas without the second-kind mark, filter 2 those with it, and 0
            // keeps both.
            if ((kindFilter == 1 && second) || (kindFilter == 2 && !second)) continue;
            const uint32_t area = static_cast<uint32_t>(entry);
            if (partial && !QualifiesPartial(names, attribute, tag, typedCount, typed, expandedCount, expanded, area)) {
                continue;
            }
            if (IsDuplicateName(area, &keptTexts) != 0) continue;
            // An area listed twice at a position (two words of one start)
            // counts once.
            if (std::binary_search(block, block + count, area)) continue;
            count = InsertSortedCapped(maximum, count, block, area);
        }
    }
    return count;
}

// Returns the number of indexes written to out, which needs room for maximum; -1 only when the
// table is closed. Running out of memory counts as no match.
int AreaTable::SearchAreas(NameTable& names, int kindFilter, int typedCount, const CodedChar* typed, int maximum,
                           uint32_t* out) {
    if (!stream_) return -1;
    if (!page_ || typedCount <= 0 || maximum <= 0 || !cursor_.hasRegion()) return 0;
    try {
        TrieQuery q;
        const int results = q.Run(cursor_, *page_, typedCount, typed, results_.data());
        if (results <= 0) return 0;
        const auto block = std::make_unique_for_overwrite<uint32_t[]>(static_cast<size_t>(maximum));
        std::vector<uint32_t> all;
        for (int k = 0; k < results; ++k) {
            const int n = CollectResult(names, results_[static_cast<size_t>(k)], kindFilter, typedCount,
                                        q.encoded.data(), q.expandedCount, q.expanded.data(), maximum, block.get(),
                                        q.lows.get(), q.attributes.get());
            all.insert(all.end(), block.get(), block.get() + n);
        }
        // Different trie results can name the same area, so the joined list is sorted and made
        // unique before it is cut to maximum.
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        const size_t n = std::min(all.size(), static_cast<size_t>(maximum));
        std::copy_n(all.begin(), n, out);
        return static_cast<int>(n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// The region must be below r_. With 5 keys and starts 0, 2, 2, region 0 has keys 0-1, region 1
// none and region 2 keys 2-4. A start lower than the one before gives an empty range.
void AreaTable::KeyRange(int region, uint32_t* begin, uint32_t* end) const {
    const size_t g = static_cast<size_t>(region);
    *begin = std::min<uint32_t>(keyStarts_[g], d_);
    *end = std::max(*begin, std::min<uint32_t>(g + 1 < keyStarts_.size() ? keyStarts_[g + 1] : d_, d_));
}

uint32_t AreaTable::GetAreaKey(int region) {
    if (!stream_ || region < 0 || static_cast<uint32_t>(region) >= r_) return kNoKey;
    uint32_t begin = 0, end = 0;
    KeyRange(region, &begin, &end);
    uint32_t key = kNoKey;
    if (begin >= end || !ReadU32(keysAt_ + 4 * uint64_t{begin}, &key)) return kNoKey;
    return key;
}

// Finds the first region whose first key lies, by its chain of parents, in the home country.
// Region 0 is also the answer when none does, so the result does not tell the two apart.
int AreaTable::FindCurrentArea(PlaceTable& places, uint16_t homeCountry) {
    // The level bits of a place's byte: 0 for a top place (a country).
    constexpr uint8_t kLevelBits = 0x07;
    for (uint32_t i = 0; i < r_; ++i) {
        const uint32_t key = GetAreaKey(static_cast<int>(i));
        if (key == kNoKey) continue;
        int32_t place = static_cast<int32_t>(key);
        bool top = false;
        // The step limit ends the climb when damaged parents form a loop.
        for (uint32_t steps = 0; steps <= places.placeCount() && place >= 0; ++steps) {
            uint8_t level = 0;
            if (!places.GetByte(place, &level)) break;
            if ((level & kLevelBits) == 0) {
                top = true;
                break;
            }
            place = places.GetParent(place);
        }
        if (top && place < places.countryCount() && places.CountryCode(place) == homeCountry) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// Gives one key list per region, empty for a region without keys; out itself stays empty when the
// table is closed or the keys cannot be read. KeyRange never passes d_, the size of keys, so the
// ranges copied stay inside it.
void AreaTable::ReadRegionLists(std::vector<std::vector<uint32_t>>* out) {
    out->clear();
    std::vector<uint32_t> keys;
    if (!stream_ || !ReadAreaWords(*stream_, keysAt_, d_, &keys)) return;
    out->resize(r_);
    for (uint32_t g = 0; g < r_; ++g) {
        uint32_t begin = 0, end = 0;
        KeyRange(static_cast<int>(g), &begin, &end);
        (*out)[g].assign(keys.begin() + begin, keys.begin() + end);
    }
}

}  // namespace nav::search
