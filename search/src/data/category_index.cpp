/*
 * Reads the category index section of a map or POI set and resolves category codes to keys, and
 * keys to their parent, sub-keys and items. Load checks the layout, keeps the keys and one
 * computed value per item in memory, and remembers where the other arrays start, so that later
 * calls can read them from the open stream. A key's position is the shared index into the per-key
 * arrays. Without a successful Load, or after Close, lookups give kNone or -1 and the collecting
 * calls add nothing.
 */
#include "nav/search/category_index.h"

#include <algorithm>
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_text.h"
#include "nav/mapdb/mapdb_errors.h"
#include "sub_file.h"

namespace nav::search {

namespace {

constexpr uint64_t kCategoryCountsAt = 512;
constexpr uint64_t kCategoryKeysAt = 518;
// Section of the category index in a POI set's extra file 0.
constexpr uint32_t kPoiSetCategorySection = 4;

// Type 128 bypasses the layer numbering. Null stands for a missing db, a type without a slot, an
// absent layer or a failed open alike, and Load reports them all as kMapErrMissing.
std::unique_ptr<MapStream> OpenCategoryStream(MapDb* db, int type) {
    if (!db) return nullptr;
    if (type == 128) return OpenExtraMapStream(db, 0, kPoiSetCategorySection);
    const int slot = FeatureGroupSlot(type);
    if (slot < 0) return nullptr;
    const uint8_t section = db->layers().Section(slot + 3);
    if (section == LayerNumbering::kAbsent) return nullptr;
    return OpenMapStream(db, section);
}

// Entry i of a caller's table, 0 beyond it.
uint16_t CategoryTableValue(std::span<const uint16_t> table, int64_t i) {
    // The sign test comes before the cast, so a code below a table's base, such as 5 - 8 = -3,
    // gives 0 instead of a huge index.
    return i >= 0 && static_cast<uint64_t>(i) < table.size() ? table[static_cast<size_t>(i)] : 0;
}

// The highest bound the code reaches picks the table, and the index counts from that bound. With
// l1 = 100 and l2 = 200, code 205 reads t3[5] and code 130 reads t2[30].
uint16_t TypeZeroValue(const CategoryValueTables& t, int mapType, int64_t k) {
    if (k >= t.l2) return CategoryTableValue(t.t3, k - t.l2);
    if (k >= t.l1) return CategoryTableValue(t.t2, k - t.l1);
    if (mapType != 1 && mapType != 4) return CategoryTableValue(t.t1, k);
    // Map types 1 and 4 divide the low codes again: with split = 40 and upper = 60, code 45 reads
    // t1b[5] and code 60 gives 0. An upper of 0 sets no limit.
    if (t.upper != 0 && k >= t.upper) return 0;
    if (k < t.split) return CategoryTableValue(t.t1, k);
    return t.split != 0 ? CategoryTableValue(t.t1b, k - t.split) : 0;
}

}  // namespace

int CategoryIndex::Load(MapDb* db, int type, const CategoryValueTables& tables) {
    Close();
    std::unique_ptr<MapStream> s = OpenCategoryStream(db, type);
    if (!s) return kMapErrMissing;
    const uint64_t bytes = SectionBytesOf(*s);
    if (bytes == 0) return kMapErrMissing;
    uint8_t counts[6];
    uint16_t magic = 0;
    if (!ReadTextSectionHead(*s, kCategoryCountsAt, counts, sizeof counts, &magic) || magic != kMagic) {
        return kMapErrFormat;
    }
    const uint16_t k = GetU16le(counts), sub = GetU16le(counts + 2), items = GetU16le(counts + 4);
    // The u16 arrays lie back to back after the counts. With k = 3 and sub = 2, keys start at 518,
    // parents at 524, subStarts at 530, subList at 536 and itemStarts at 540, ending at 546.
    const uint64_t parents = kCategoryKeysAt + 2 * uint64_t{k};
    const uint64_t subStarts = parents + 2 * uint64_t{k};
    const uint64_t subList = subStarts + 2 * uint64_t{k};
    const uint64_t itemStarts = subList + 2 * uint64_t{sub};
    // Every array must lie in the section; the ranges are read on demand.
    if (itemStarts + 2 * uint64_t{k} > bytes) return kMapErrFormat;
    try {
        std::vector<uint8_t> raw(2 * size_t{k});
        keys_.resize(k);
        values_.assign(items, 0);
        if (!ReadExactAt(*s, kCategoryKeysAt, raw.data(), raw.size())) {
            Close();
            return kMapErrFormat;
        }
        for (size_t i = 0; i < k; ++i) keys_[i] = GetU16le(raw.data() + 2 * i);
        // raw is reused because both arrays hold k entries; from here on it carries the item
        // starts for the loop below.
        if (!ReadExactAt(*s, itemStarts, raw.data(), raw.size())) {
            Close();
            return kMapErrFormat;
        }
        stream_ = std::move(s);
        k_ = k;
        s_ = sub;
        i_ = items;
        parentsAt_ = parents;
        subStartsAt_ = subStarts;
        subListAt_ = subList;
        itemStartsAt_ = itemStarts;
        const MapHeader* header = GetMapHeader(db);
        const int mapType = header ? header->mapType() : 0;
        for (size_t key = 0; key < k; ++key) {
            const uint32_t first = GetU16le(raw.data() + 2 * key);
            // A key's items end where the next key's begin, and the last key's run to items.
            // Starts 0 and 3 with 5 items give 0 to 2 and 3 to 4. Items that no range covers keep
            // the 0 from assign.
            const uint32_t end = key + 1 < k ? GetU16le(raw.data() + 2 * (key + 1)) : items;
            const int64_t code = keys_[key];
            for (uint32_t j = first; j < end && j < items; ++j) {
                uint16_t v = 0;
                if (type == 0) {
                    v = TypeZeroValue(tables, mapType, code);
                } else if (type == 1 || type == 128) {
                    if (!tables.t1b.empty()) {
                        // With split = 10, code 12 reads t1b[2] and a code under 10 gives 0. Codes
                        // from bound upwards take the default value, or 0 without one.
                        v = code < tables.bound ? CategoryTableValue(tables.t1b, code - tables.split)
                                                : (tables.defaultValue ? *tables.defaultValue : 0);
                    }
                } else if (type == 2) {
                    // Only the first item of the first key gets a value for this type.
                    if (key == 0 && j == first) v = CategoryTableValue(tables.t1, code);
                }
                values_[j] = v;
            }
        }
    } catch (const std::bad_alloc&) {
        Close();
        return kMapErrNoMemory;
    }
    return kMapOk;
}

void CategoryIndex::Close() {
    stream_.reset();
    k_ = s_ = i_ = 0;
    parentsAt_ = subStartsAt_ = subListAt_ = itemStartsAt_ = 0;
    keys_.clear();
    values_.clear();
}

uint16_t CategoryIndex::KeyCode(uint32_t key) const { return key < keys_.size() ? keys_[key] : kNone; }

// The binary search relies on the section storing its keys in ascending order.
uint16_t CategoryIndex::FindKey(uint16_t code) const {
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), code);
    return at != keys_.end() && *at == code ? static_cast<uint16_t>(at - keys_.begin()) : kNone;
}

uint16_t CategoryIndex::GetParentIndex(uint32_t key) {
    uint16_t parent = kNone;
    return ReadStart(parentsAt_, key, &parent) == 0 ? parent : kNone;
}

int CategoryIndex::ReadStart(uint64_t base, uint32_t key, uint16_t* out) {
    if (!stream_ || key >= k_) return -1;
    uint8_t b[2];
    if (!ReadExactAt(*stream_, base + 2 * uint64_t{key}, b, sizeof b)) return -1;
    *out = GetU16le(b);
    return 0;
}

int CategoryIndex::ReadRange(uint64_t base, uint32_t limit, uint32_t key, uint16_t* first, uint16_t* count) {
    uint16_t start = 0;
    if (ReadStart(base, key, &start) != 0) return -1;
    uint16_t end = static_cast<uint16_t>(limit);
    // The last key has no successor, so its range ends at limit.
    if (key + 1 < k_ && ReadStart(base, key + 1, &end) != 0) return -1;
    // Starts that run backwards or past the end give an empty range.
    const uint32_t from = std::min<uint32_t>(start, limit);
    // Starts 4 and 9 with limit 7 give first 4 and count 3; starts 9 and 4 with limit 20 give
    // first 9 and count 0.
    const uint32_t to = std::clamp<uint32_t>(end, from, limit);
    *first = static_cast<uint16_t>(from);
    *count = static_cast<uint16_t>(to - from);
    return 0;
}

// Takes count before first, the reverse of GetSubKeyRange. Both are uint16_t pointers, so a
// swapped call still compiles.
int CategoryIndex::GetItemRange(uint32_t key, uint16_t* count, uint16_t* first) {
    return ReadRange(itemStartsAt_, i_, key, first, count);
}

int CategoryIndex::GetSubKeyRange(uint32_t key, uint16_t* first, uint16_t* count) {
    return ReadRange(subStartsAt_, s_, key, first, count);
}

// Writes the sub-keys from position length on, replacing whatever the list held there. When
// nothing is added the list is not resized, so the returned length, not the list's size, tells how
// many entries count.
int CategoryIndex::CollectChildren(uint32_t key, int length, std::vector<uint16_t>* list) {
    length = std::max(length, 0);
    uint16_t first = 0, count = 0;
    if (!list || GetSubKeyRange(key, &first, &count) != 0 || count == 0) return length;
    const size_t at = static_cast<size_t>(length);
    try {
        std::vector<uint8_t> raw(2 * size_t{count});
        if (!ReadExactAt(*stream_, subListAt_ + 2 * uint64_t{first}, raw.data(), raw.size())) return length;
        list->resize(at + count);
        for (size_t j = 0; j < count; ++j) (*list)[at + j] = GetU16le(raw.data() + 2 * j);
    } catch (const std::bad_alloc&) {
        return length;
    }
    return length + count;
}

int CategoryIndex::CollectSubtree(uint32_t key, int length, std::vector<uint16_t>* list) {
    length = std::max(length, 0);
    if (!list || key >= k_) return length;
    // Each key once: a list that names a key below itself (or twice) must
    // not make the walk endless or the list grow without end.
    std::vector<bool> seen;
    try {
        seen.assign(k_, false);
    } catch (const std::bad_alloc&) {
        return length;
    }
    // Marking the start key keeps it out of its own sub-tree, even when a descendant names it.
    seen[key] = true;
    // Appends the unseen direct sub-keys of k; their span in the list.
    auto appendChildren = [&](uint32_t k, size_t* from, size_t* to) {
        *from = static_cast<size_t>(length);
        const int grown = CollectChildren(k, length, list);
        size_t kept = *from;
        // Moves the accepted children together in place. Rejected ones may linger past length
        // until a later append or the final resize removes them.
        for (size_t j = *from; j < static_cast<size_t>(grown); ++j) {
            const uint16_t child = (*list)[j];
            if (child >= k_ || seen[child]) continue;
            seen[child] = true;
            (*list)[kept++] = child;
        }
        length = static_cast<int>(kept);
        *to = kept;
    };
    // Depth first without recursion: each frame walks the keys one step
    // appended, collecting the sub-tree of each behind the list's end.
    struct Frame {
        // Positions, not iterators, because the list may reallocate while a frame is still open.
        size_t next, end;
    };
    std::vector<Frame> stack;
    size_t from = 0, to = 0;
    appendChildren(key, &from, &to);
    try {
        stack.push_back({from, to});
        // If key 0 has children 1 and 2, key 1 has 3 and 4, key 2 has 5 and key 3 has 6, the list
        // becomes 1, 2, 3, 4, 6, 5: siblings stay together, and deeper keys follow behind them.
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next == f.end) {
                stack.pop_back();
                continue;
            }
            // next advances before the push below, which may reallocate the stack and invalidate
            // f.
            const uint16_t k = (*list)[f.next++];
            appendChildren(k, &from, &to);
            if (to > from) stack.push_back({from, to});
        }
    } catch (const std::bad_alloc&) {
    }
    // Also reached when memory runs out during the walk; the keys collected so far are then
    // returned.
    list->resize(static_cast<size_t>(length));
    return length;
}

uint16_t CategoryIndex::GetItem(uint32_t item) const { return item < values_.size() ? values_[item] : kNone; }

// Answers with the value of the key's first item only; an unknown code or an empty item range
// gives kNone.
uint16_t CategoryIndex::GetCodeValue(uint16_t code) {
    const uint16_t key = FindKey(code);
    uint16_t count = 0, first = 0;
    if (key == kNone || GetItemRange(key, &count, &first) != 0 || count == 0) return kNone;
    return GetItem(first);
}

}  // namespace nav::search
