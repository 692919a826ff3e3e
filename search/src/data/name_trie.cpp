/*
 * Finds names in a trie read piece by piece from a map section, and tests typed text against
 * names. The cursor needs Init, then SetSource, then SetRegion, which checks a record's tables and
 * keeps their positions; Search then walks down from the root children. TrieQuery::Run encodes the
 * typed characters, flattens them to one code per element and starts that search. A result word
 * joins a trie position with the index of the last code used, the form of tag that CheckTrieTail
 * takes. TextHoldsTyped compares codes with a plain text instead.
 */
#include "nav/search/name_trie.h"

#include <algorithm>
#include <array>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_text.h"
#include "nav/search/fold.h"

namespace nav::search {

namespace {

constexpr uint32_t kTrieLeaf = 0xFFFFFF;
constexpr uint64_t kTrieRecordHead = 12;

uint64_t TrieAlignFour(uint64_t v) { return (v + 3) & ~uint64_t{3}; }

// Codes of a CodedChar that may be read (a damaged count reads no more
// than the record holds).
int UsableCodes(const CodedChar& c) { return std::min<int>(c.count, static_cast<int>(c.codes.size())); }

}  // namespace

// Writes one element per code, so a character with three codes becomes three elements with the
// same ch. Search reads codes[0] alone and relies on this form. Output is cut at the capacity.
int ExpandTypedCodes(const CodedChar* typed, int n, CodedChar* out, int capacity) {
    if (!typed || !out || n <= 0 || capacity <= 0) return 0;
    int m = 0;
    for (int k = 0; k < n; ++k) {
        const int codes = UsableCodes(typed[k]);
        for (int i = 0; i < codes; ++i) {
            if (m >= capacity) return m;
            CodedChar& e = out[m++];
            e = CodedChar{};
            e.ch = typed[k].ch;
            e.count = 1;
            e.codes[0] = typed[k].codes[static_cast<size_t>(i)];
        }
    }
    return m;
}

// Free also drops the stream, so SetSource has to come after Init. The stream itself is not
// destroyed here.
void NameIndexCursor::Init(uint64_t rootTable) {
    Free();
    rootTable_ = rootTable;
}

void NameIndexCursor::SetSource(MapStream* stream, uint64_t sectionBytes) {
    ClearRegion();
    stream_ = stream;
    sectionBytes_ = sectionBytes;
}

void NameIndexCursor::Free() {
    ClearRegion();
    stream_ = nullptr;
    sectionBytes_ = 0;
}

void NameIndexCursor::ClearRegion() {
    firstEntry_ = -1;
    root_ = -1;
    g_ = k_ = rootChildren_ = 0;
    labelsAt_ = childAt_ = groupStartAt_ = groupsAt_ = attributesAt_ = 0;
    slotsUsed_ = 0;
    groupWord_ = 0;
}

// Testing the position first and then subtracting keeps the bounds check from overflowing, which a
// test of at + n could.
bool NameIndexCursor::Read(uint64_t at, void* out, size_t n) {
    if (!stream_ || at > sectionBytes_ || n > sectionBytes_ - at) return false;
    return ReadExactAt(*stream_, at, out, n);
}

bool NameIndexCursor::ReadU32(uint64_t at, uint32_t* v) {
    uint8_t b[4];
    if (!Read(at, b, sizeof b)) return false;
    *v = GetU32le(b);
    return true;
}

// Lays out the region's record: 2-byte labels, then 4-byte child words and 4-byte group starts for
// K positions, then groups and attributes of G 2-byte words. With p = 100, K = 3 and G = 5, labels
// run from 112 to 118, child words start at 120, group starts at 132, groups at 144 and attributes
// at 154. A failure returns -1 with the region left cleared.
int NameIndexCursor::SetRegion(int region, int64_t firstEntry) {
    ClearRegion();
    if (!stream_ || region < 0) return -1;
    uint32_t p = 0;
    if (!ReadU32(rootTable_ + 4 * uint64_t(region), &p) || p == kNoRoot) return -1;
    uint8_t head[kTrieRecordHead];
    if (!Read(p, head, sizeof head)) return -1;
    const uint32_t g = GetU32le(head);
    const uint32_t k = GetU32le(head + 4) & kTriePositionMask;
    const uint32_t rootChildren = GetU32le(head + 8);
    const uint64_t labels = uint64_t{p} + kTrieRecordHead;
    const uint64_t child = TrieAlignFour(labels + 2 * uint64_t{k});
    const uint64_t groups = child + 8 * uint64_t{k};
    // The whole record, attribute groups included, lies in the section;
    // every later read is bounded by K and G alone.
    if (groups + 4 * uint64_t{g} > sectionBytes_) return -1;
    root_ = p;
    firstEntry_ = firstEntry;
    g_ = g;
    k_ = k;
    rootChildren_ = std::min(rootChildren, k);
    labelsAt_ = labels;
    childAt_ = child;
    groupStartAt_ = child + 4 * uint64_t{k};
    groupsAt_ = groups;
    attributesAt_ = groups + 2 * uint64_t{g};
    return 0;
}

// Labels have 9 bits, so the 0xFFFF of a failed read compares above the largest label, 511.
uint16_t NameIndexCursor::ReadLabel(uint32_t position) {
    uint8_t b[2];
    if (position >= k_ || !Read(labelsAt_ + 2 * uint64_t{position}, b, sizeof b)) return 0xFFFF;
    return GetU16le(b) & 0x1FF;
}

// Returns 1 with a range, 0 for a leaf and -1 for bad data. Child ranges lie one after another, so
// a range ends where the next position's begins, and the last position's runs to K.
int NameIndexCursor::ChildRange(uint32_t position, uint32_t* first, uint32_t* count) {
    uint32_t start = 0;
    if (position >= k_ || !ReadU32(childAt_ + 4 * uint64_t{position}, &start)) return -1;
    const uint32_t c = start & kTriePositionMask;
    if (c == kTrieLeaf) return 0;
    if (c >= k_) return -1;
    uint32_t n = k_ - c;
    if (position + 1 < k_) {
        uint32_t next = 0;
        if (!ReadU32(childAt_ + 4 * (uint64_t{position} + 1), &next)) return -1;
        const uint32_t nc = next & kTriePositionMask;
        if (nc == kTrieLeaf) {
            // A leaf has no start to subtract, so the count is split over two top bytes: 0x01 in
            // this word and 0x02 in the next give 0x0102, or 258 children.
            n = std::min(n, ((start >> 24) << 8) | (next >> 24));
        } else {
            if (nc < c) return -1;
            n = std::min(n, nc - c);
        }
    }
    if (n == 0) return -1;
    *first = c;
    *count = n;
    return 1;
}

int NameIndexCursor::Search(const CodePage& page, int n, const CodedChar* entries, int maxResults, uint32_t* out) {
    if (!hasRegion() || n <= 0 || !entries || !out) return 0;
    maxResults = std::min(maxResults, kTrieMaxResults);
    if (maxResults <= 0) return 0;
    // Entries past the room can only end a walk with a tag that does not
    // fit the result word; the count still tells the token walk how long
    // the text runs.
    std::array<uint16_t, kCodeRoom> codes{};
    for (int k = 0; k < std::min(n, kCodeRoom); ++k) codes[static_cast<size_t>(k)] = entries[k].codes[0];
    slotsUsed_ = 0;
    return Walk(page, codes.data(), n, 0, 0, rootChildren_, maxResults, out);
}

// Matches the codes from tagBase on among the given siblings, then descends. Candidates are
// gathered before any recursion because deeper calls overwrite match_; they stay in slots_ from
// base up, and deeper calls stack theirs above. With five codes, a token using two gives tag 1 and
// a call at tagBase 2; a token using three there finishes the text with tag 4.
int NameIndexCursor::Walk(const CodePage& page, const uint16_t* codes, int n, int tagBase, uint32_t first,
                          uint32_t count, int maxResults, uint32_t* out) {
    if (tagBase > kMaxTag || maxResults <= 0 || count == 0) return 0;
    const int left = n - tagBase;
    if (page.MatchTokenCodes(codes + tagBase, left, &match_) != 0) return 0;
    const int base = slotsUsed_;
    int found = 0;
    const uint64_t end = uint64_t{first} + count;
    for (int i = 0; i < match_.count && base + found < kSlots; ++i) {
        const uint16_t token = match_.tokens[static_cast<size_t>(i)];
        const int consumed = match_.consumed[static_cast<size_t>(i)];
        // A token using no codes would recurse at the same tagBase, and one longer than the rest
        // would give a tag past the text.
        if (consumed <= 0 || consumed > left) continue;
        // Siblings are in ascending label order: the first label not below
        // the token, then every child with that label.
        uint64_t lo = first, hi = end;
        while (lo < hi) {
            const uint64_t mid = lo + (hi - lo) / 2;
            if (ReadLabel(static_cast<uint32_t>(mid)) < token) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        for (uint64_t p = lo; p < end && base + found < kSlots && ReadLabel(static_cast<uint32_t>(p)) == token;
             ++p) {
            slots_[static_cast<size_t>(base + found)] = static_cast<uint32_t>(p);
            slotConsumed_[static_cast<size_t>(base + found)] = static_cast<uint8_t>(consumed);
            ++found;
        }
    }
    if (found == 0) return 0;
    slotsUsed_ = base + found;
    int results = 0;
    for (int i = 0; i < found && results < maxResults; ++i) {
        const uint32_t child = slots_[static_cast<size_t>(base + i)];
        const int g = slotConsumed_[static_cast<size_t>(base + i)];
        const int tag = tagBase + g - 1;
        if (tag > kMaxTag) continue;
        if (g == left) {
            out[results++] = child | static_cast<uint32_t>(tag) << 24;
            continue;
        }
        uint32_t c = 0, k = 0;
        const int range = ChildRange(child, &c, &k);
        // The trie ends before the typed codes do; the flag marks that codes after the tag are
        // still unmatched. A bad range (-1) drops the candidate.
        if (range == 0) {
            out[results++] = child | static_cast<uint32_t>(tag) << 24 | kTrieEndedEarly;
        } else if (range > 0) {
            results += Walk(page, codes, n, tagBase + g, c, k, maxResults - results, out + results);
        }
    }
    slotsUsed_ = base;
    return results;
}

// Groups run from this position's start to the next one's, or to G for the last, counted in 16-bit
// words. A failed read or a falling pair leaves the range empty.
void NameIndexCursor::GetEntryGroups(uint32_t position, uint32_t* start, uint32_t* size) {
    *start = 0;
    *size = 0;
    if (!hasRegion() || position >= k_) return;
    uint32_t s = 0, e = g_;
    if (!ReadU32(groupStartAt_ + 4 * uint64_t{position}, &s)) return;
    if (position + 1 < k_ && !ReadU32(groupStartAt_ + 4 * (uint64_t{position} + 1), &e)) return;
    if (s > e || e > g_) return;
    *start = s;
    *size = e - s;
}

// A group is a high word, a word with the count less one, then the lows: a stored 4 means five
// lows and seven words in all. The count can reach 65536, and lows must have room for it.
int NameIndexCursor::ReadGroup(uint32_t start, uint32_t* high, uint16_t* lows) {
    if (!hasRegion() || start > g_ || g_ - start < 2) return -1;
    uint8_t head[4];
    if (!Read(groupsAt_ + 2 * uint64_t{start}, head, sizeof head)) return -1;
    const uint32_t count = uint32_t{GetU16le(head + 2)} + 1;
    // A group may not run past the groups.
    if (count > g_ - start - 2) return -1;
    if (!Read(groupsAt_ + 2 * (uint64_t{start} + 2), lows, 2 * size_t{count})) return -1;
    const auto* raw = reinterpret_cast<const uint8_t*>(lows);
    for (uint32_t i = 0; i < count; ++i) lows[i] = GetU16le(raw + 2 * i);
    *high = GetU16le(head);
    return static_cast<int>(count);
}

// Attributes mirror the groups word for word, so one start serves both. The two words beside the
// group's head form groupWord_, high half first: 1 and 2 give 0x00010002.
int NameIndexCursor::ReadGroupWithAttributes(uint32_t start, uint32_t* high, uint16_t* lows, uint16_t* attributes) {
    const int count = ReadGroup(start, high, lows);
    if (count < 0) return -1;
    uint8_t word[4];
    const uint64_t at = attributesAt_ + 2 * uint64_t{start};
    if (!Read(at, word, sizeof word) || !Read(at + 4, attributes, 2 * static_cast<size_t>(count))) return -1;
    const auto* raw = reinterpret_cast<const uint8_t*>(attributes);
    for (int i = 0; i < count; ++i) attributes[i] = GetU16le(raw + 2 * i);
    groupWord_ = uint32_t{GetU16le(word)} << 16 | GetU16le(word + 2);
    return count;
}

// Keeps an ascending array and returns the new count. A negative capacity means no limit, so the
// caller must provide room for one more. At capacity 3, adding 4 to 2, 5, 9 leaves 2, 4, 5. Equal
// values are not merged.
int InsertSortedCapped(int capacity, int count, uint32_t* array, uint32_t value) {
    count = std::max(count, 0);
    const bool limited = capacity >= 0;
    if (limited && count >= capacity) {
        // Full: a smaller value pushes the largest out.
        if (capacity == 0) return 0;
        uint32_t* end = array + capacity;
        uint32_t* at = std::lower_bound(array, end, value);
        if (at == end) return capacity;
        std::move_backward(at, end - 1, end);
        *at = value;
        return capacity;
    }
    uint32_t* end = array + count;
    uint32_t* at = std::lower_bound(array, end, value);
    std::move_backward(at, end, end + 1);
    *at = value;
    return count + 1;
}

// Looks for the typed codes as one unbroken run that starts at a name character. For single-code
// characters, typed 5, 7 against the name 5, 5, 7 fails from start 0 and succeeds from start 1;
// namePosition becomes 3, the first name character not used up.
int MatchCodesInName(int typedCount, const CodedChar* typed, int nameCount, const CodedChar* name,
                     int* namePosition) {
    int ti = 0, tc = 0;  // typed character, code within it
    int ni = 0, nc = 0;  // name character, code within it
    int restart = 0;
    for (;;) {
        while (ti < typedCount && tc >= UsableCodes(typed[ti])) {
            ++ti;
            tc = 0;
        }
        while (ni < nameCount && nc >= UsableCodes(name[ni])) {
            ++ni;
            nc = 0;
        }
        if (ti >= typedCount) {
            if (namePosition) *namePosition = ni;
            return typedCount < 0 ? -1 : typedCount;
        }
        // The name ran out first. A later start has no more codes left than this one, so trying it
        // is pointless.
        if (ni >= nameCount) {
            if (namePosition) *namePosition = ni;
            return -1;
        }
        if (typed[ti].codes[static_cast<size_t>(tc)] == name[ni].codes[static_cast<size_t>(nc)]) {
            ++tc;
            ++nc;
        } else {
            // The run must start at a character of the name: try the next.
            ++restart;
            ti = tc = 0;
            ni = restart;
            nc = 0;
        }
    }
}

int TrieQuery::Run(NameIndexCursor& cursor, const CodePage& page, int typedCount, const CodedChar* typed,
                   uint32_t* results) {
    encoded.assign(typed, typed + typedCount);
    if (page.EncodeChars(encoded.data(), typedCount) != 0) return 0;
    expanded.resize(static_cast<size_t>(typedCount) * 4);
    expandedCount = ExpandTypedCodes(encoded.data(), typedCount, expanded.data(), static_cast<int>(expanded.size()));
    const int n = cursor.Search(page, expandedCount, expanded.data(), kTrieMaxResults, results);
    if (n <= 0) return 0;
    // Every group read fills what it uses, so the scratch is not cleared.
    lows = std::make_unique_for_overwrite<uint16_t[]>(kTrieMaxGroup);
    attributes = std::make_unique_for_overwrite<uint16_t[]>(kTrieMaxGroup);
    return n;
}

// Compares the first code of the attribute's token with the typed code after the tag. With five
// codes, tag 3 leaves one code, so a match is kHolds; tag 2 leaves two, so a match still needs
// kCheckName.
TrieTail CheckTrieTail(const CodePage& page, uint16_t attribute, int tag, int expandedCount,
                       const CodedChar* expanded) {
    if (attribute & kTrieCheckWholeName) return TrieTail::kCheckName;
    const int u = TrieAttributeToken(attribute);
    const int next = tag + 1;
    if (u == kTrieNoToken || next < 0 || next >= expandedCount) return TrieTail::kFails;
    std::array<uint16_t, 8> codes{};
    const int k = page.GetToken(u, codes.data());
    if (k == 255 || k == 0 || codes[0] != expanded[next].codes[0]) return TrieTail::kFails;
    return tag + 2 >= expandedCount ? TrieTail::kHolds : TrieTail::kCheckName;
}

// Characters refused by IsSearchLetter are dropped first, so a run can match across them. The
// typed characters must already carry their codes; letters past kTextLetterRoom are ignored.
bool TextHoldsTyped(const CodePage& page, const char16_t* text, int n, int typedCount, const CodedChar* typed) {
    std::array<CodedChar, kTextLetterRoom> letters{};
    int k = 0;
    for (int i = 0; i < n && k < kTextLetterRoom; ++i) {
        if (IsSearchLetter(text[i])) letters[static_cast<size_t>(k++)].ch = text[i];
    }
    if (k == 0 || page.EncodeChars(letters.data(), k) != 0) return false;
    int at = 0;
    return MatchCodesInName(typedCount, typed, k, letters.data(), &at) >= 0;
}

}  // namespace nav::search
