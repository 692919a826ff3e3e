/*
 * Builds bounded result lists for name and POI searches in arrays the caller supplies. The area
 * functions select one area in the index, then put the entries they find through the class test
 * and the attribute filter before AddNameRow stores them. They take the current row count and
 * return the new one, so a caller can chain several areas into one list. Merging inserts work in
 * two steps, finding the place by id and then opening a gap there, and this relies on the rows
 * already being in unsigned id order. The POI functions keep no list: they unpack entry words and
 * hand position and record to a callback.
 */
#include "nav/search/workers/poi_rows.h"

#include <algorithm>
#include <array>
#include <span>

#include "nav/core/byte_reader.h"
#include "nav/search/category_index.h"
#include "nav/search/code_page.h"
#include "nav/search/feature_table.h"
#include "nav/search/fold.h"
#include "nav/search/name_index.h"
#include "nav/search/poi_files.h"
#include "nav/text/collation.h"

namespace nav::search {
namespace {

// The first row whose order key is greater than id (unsigned: -1 sorts
// last), and whether id itself is listed.
template <typename Key>
int FirstGreaterRow(int count, const Key& key, int32_t id, bool* listed) {
    *listed = false;
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<uint32_t>(key(i));
        if (k == static_cast<uint32_t>(id)) *listed = true;
        // Stopping here cannot miss an equal key, because in an ordered list it would stand before
        // the first greater one.
        if (k > static_cast<uint32_t>(id)) return i;
    }
    return count;
}

// Where id goes in a list of count rows kept in order, or -1 when it is
// not added: already listed, or after every row of a full list.
template <typename Key>
int RowInsertPlace(int capacity, int count, const Key& key, int32_t id) {
    if (capacity <= 0) return -1;
    bool listed = false;
    const int at = FirstGreaterRow(count, key, id, &listed);
    // With capacity 3 and ids 2, 5, 9, id 7 goes to place 2, id 5 is refused as listed, and id 12
    // gets place 3, past the end of a full list, so it is refused too. With room left, place 3
    // would be a plain append.
    if (listed || (count >= capacity && at >= count)) return -1;
    return at;
}

// Moves rows [at, end) down by one, the last of a full list dropping off;
// the new count.
template <typename T>
int OpenRowGap(T* rows, int capacity, int count, int at) {
    // A full list keeps one row fewer to make room: with capacity 3, count 3 and place 1, row 1
    // moves to 2, the old row 2 is lost and the count stays 3. The row at the gap still holds its
    // old content until the caller overwrites it.
    const int kept = std::min(count, capacity - 1);
    for (int i = kept; i > at; --i) rows[i] = rows[i - 1];
    return kept + 1;
}

// Reads the placement reference of an entry's feature: false when the
// entry cannot be read.
bool ReadNameEntry(FeatureTable& features, uint32_t entry, uint32_t* feature, int32_t* nameRef, int* entryClass) {
    int placement = 0;
    if (features.GetEntry(entry, feature, &placement, entryClass) != 1) return false;
    uint32_t first = 0;
    // The entry gives only a placement number within its feature; this second lookup turns it into
    // the reference. The feature may already have been written when this step fails, so callers
    // use the outputs only on true.
    if (features.GetPlacement(*feature, placement, &first) != 1) return false;
    *nameRef = static_cast<int32_t>(first);
    return true;
}

// The selection stays in the index, so a search or walk must follow a successful call for the same
// area.
bool SelectNameArea(const AreaMatch& m, int32_t area) {
    if (!m.index || !m.features || !m.categories || !m.index->isOpen()) return false;
    if (m.index->page()) m.index->page()->SelectRegion(m.region);
    return m.index->Select(*m.categories, m.region, area, m.code) == 0;
}

// Adds one entry found by a search or a walk; false when it was skipped.
int AddAreaEntry(const AreaMatch& m, uint32_t entry, bool classTest, bool append, int capacity, int count,
             NameRow* rows) {
    uint32_t feature = 0;
    int32_t nameRef = 0;
    int entryClass = 0;
    if (!ReadNameEntry(*m.features, entry, &feature, &nameRef, &entryClass)) return count;
    // Class 3 entries are dropped only on request: the walk always asks for it, the sorted search
    // follows skipClass3, and the bit set search never does.
    if (classTest && entryClass == 3) return count;
    if (m.filter && !PassesAttributeFilter(*m.features, *m.filter, feature)) return count;
    return AddNameRow(*m.features, append, capacity, count, rows, static_cast<int32_t>(entry),
                      static_cast<int32_t>(feature), nameRef);
}

// Word starts of a POI name: 0, and with several words each position
// after a space up to the second-last character.
std::vector<size_t> PoiWordStarts(std::u16string_view name, bool severalWords) {
    std::vector<size_t> starts{0};
    if (!severalWords) return starts;
    // A space at the very end starts no word. "Bar Sol" gives 0 and 4; two spaces in a row give
    // two starts, the first of them on the second space.
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == u' ') starts.push_back(i + 1);
    }
    return starts;
}

bool MatchesAtSomeStart(std::u16string_view typed, std::u16string_view name, const std::vector<size_t>& starts,
                        uint8_t language) {
    for (size_t s : starts) {
        // Start 0 is listed even for an empty name, so the bound check keeps an empty rest from
        // being compared.
        if (s < name.size() && MatchNamePrefix(typed, name.substr(s), language) == 0) return true;
    }
    return false;
}

// Layout of a packed POI entry word: the low 24 bits are the list position, bits 24 to 28 the code
// page, and the top three bits are flags. For example, 0xA1000010 has several words, starts a run,
// uses code page 1 and stands at position 16.
constexpr uint32_t kRowSeveralWords = 0x80000000u;
constexpr uint32_t kRowFlagged = 0x40000000u;
constexpr uint32_t kRowRunStart = 0x20000000u;
constexpr uint32_t kRowPositionMask = 0x00FFFFFFu;
constexpr size_t kRowKeyCount = 16;
constexpr size_t kRowChunk = 256;

}  // namespace

// Append mode keeps the order of arrival and does not check ids, while the other mode inserts by
// entry id. Tile positions are read only when appending, since only that mode compares them.
int AddNameRow(FeatureTable& features, bool append, int capacity, int count, NameRow* rows, int32_t entry,
               int32_t feature, int32_t nameRef) {
    if (capacity <= 0) return count;
    NameRow row;
    row.id = entry;
    row.item = feature;
    row.nameRef = nameRef;
    if (append) {
        if (count >= capacity) return count;
        // The same name at the same place in a row is one point.
        int16_t tx = 0, ty = 0, cx = 0, cy = 0;
        if (features.GetTilePosition(static_cast<uint32_t>(feature), &tx, &ty, &cx, &cy) == 0) {
            row.tileX = tx;
            row.tileY = ty;
            row.cellX = cx;
            row.cellY = cy;
        }
        if (count > 0) {
            const NameRow& last = rows[count - 1];
            // Only the last row is compared, so equal points are joined when they arrive one after
            // the other; the first one's entry and feature stay.
            if (last.nameRef == nameRef && last.tileX == row.tileX && last.tileY == row.tileY &&
                last.cellX == row.cellX && last.cellY == row.cellY) {
                return count;
            }
        }
        rows[count] = row;
        return count + 1;
    }
    // Later areas merge by id and may grow the list: a city whose first
    // area has no match still lists what the others have.
    const int at = RowInsertPlace(capacity, count, [rows](int i) { return rows[i].id; }, entry);
    if (at < 0) return count;
    // Merging into a full list returns the same count although a row was replaced, so an unchanged
    // count does not mean unchanged rows.
    const int n = OpenRowGap(rows, capacity, count, at);
    rows[at] = row;
    return n;
}

int AddPoiNameRow(int capacity, int count, NameRow* rows, int32_t position, int32_t record) {
    const int at = RowInsertPlace(capacity, count, [rows](int i) { return rows[i].id; }, position);
    if (at < 0) return count;
    const int n = OpenRowGap(rows, capacity, count, at);
    // The gap still holds a copy of the row that moved down, so it is reset before the fields are
    // set.
    rows[at] = NameRow{};
    rows[at].id = position;
    rows[at].item = record;
    rows[at].nameRef = 0;
    return n;
}

int AddPoiId(int capacity, int count, int32_t* ids, int32_t id) {
    // A position found under two search keys is one POI: listed once.
    const int at = RowInsertPlace(capacity, count, [ids](int i) { return ids[i]; }, id);
    if (at < 0) return count;
    const int n = OpenRowGap(ids, capacity, count, at);
    ids[at] = id;
    return n;
}

// Every bit set in a mask must be set in the feature's word: mask 5 accepts 7 but rejects 3. A
// failed read rejects the feature, while a kind not listed here lets it through.
bool PassesAttributeFilter(FeatureTable& features, const AttributeFilter& filter, uint32_t feature) {
    std::array<uint8_t, 12> record{};
    int words = 0;
    int read = -1;
    switch (filter.kind) {
        case 2:
            read = features.GetType2Fields(feature, record.data());
            words = 3;
            break;
        case 3:
            read = features.GetType3Fields(feature, record.data());
            words = 2;
            break;
        case 5:
            read = features.GetType5Fields(feature, record.data());
            words = 2;
            break;
        case 6: {
            if (features.GetType6Fields(feature, record.data()) != 0) return false;
            const auto mask = static_cast<uint8_t>(filter.masks[0] & 0xFF);
            // This kind compares a single byte, so only the low byte of the first mask counts.
            return (record[0] & mask) == mask;
        }
        case 7:
            read = features.GetType7Fields(feature, record.data());
            words = 1;
            break;
        default:
            return true;
    }
    if (read != 0) return false;
    for (int w = 0; w < words; ++w) {
        const uint32_t have = GetU32le(record.data() + 4 * w);
        if ((have & filter.masks[w]) != filter.masks[w]) return false;
    }
    return true;
}

// Characters that are not search letters are dropped, so the result can be empty for a non-empty
// text; MatchNamesInArea then adds nothing.
std::vector<CodedChar> SearchLetters(std::u16string_view typed) {
    std::vector<CodedChar> out;
    for (char16_t c : typed) {
        if (!IsSearchLetter(c)) continue;
        CodedChar cc;
        cc.ch = c;
        out.push_back(cc);
    }
    return out;
}

int MatchNamesInArea(const AreaMatch& m, int32_t area, const std::vector<CodedChar>& typed, bool append,
                     int capacity, int count, NameRow* rows) {
    if (typed.empty() || !SelectNameArea(m, area)) return count;
    const int typedCount = static_cast<int>(typed.size());
    if (m.setB == nullptr) {
        std::vector<uint32_t> found(static_cast<size_t>(std::max(m.searchLimit, 1)) + 1);
        const int n = m.index->SearchSorted(*m.features, typedCount, typed.data(), m.searchLimit, found.data());
        for (int i = 0; i < n; ++i) {
            count = AddAreaEntry(m, found[static_cast<size_t>(i)], m.skipClass3, append, capacity, count, rows);
        }
        return count;
    }
    BitSet& set = *m.setB;
    if (!set.HasRange()) return count;
    // The set belongs to the caller and is used again for the next area, so marks from an earlier
    // search must go first.
    set.ClearAll();
    const int marked = m.index->SearchMarkedToSet(*m.features, typedCount, typed.data(), &set);
    int added = 0;
    for (uint32_t e = set.Lowest(); marked > 0 && added < marked && e <= set.Highest(); ++e) {
        if (!set.Test(e)) continue;
        // Counts marks seen, not rows added, so entries rejected later still bring the scan to its
        // early end.
        ++added;
        count = AddAreaEntry(m, e, false, append, capacity, count, rows);
        // Leaving before the increment keeps the loop finite even if the highest index is the
        // largest 32-bit value, where the counter would wrap to 0.
        if (e == set.Highest()) break;
    }
    return count;
}

int ListFirstInArea(const AreaMatch& m, int32_t area, bool append, int capacity, int count, NameRow* rows) {
    // A positive capacity also guarantees that a full list has a last row to compare with below.
    if (capacity <= 0 || !SelectNameArea(m, area)) return count;
    uint32_t last = 0;
    for (int ordinal = 0;; ++ordinal) {
        uint32_t entry = 0;
        if (m.index->NextEntry(ordinal == 0 ? 0 : last + 1, ordinal, &entry) != 0) break;
        last = entry;
        // The walk is in id order: once the list is full, an entry can
        // only enter a merged list before its last row.
        if (count >= capacity && (append || entry >= static_cast<uint32_t>(rows[count - 1].id))) break;
        count = AddAreaEntry(m, entry, true, append, capacity, count, rows);
    }
    return count;
}

// Returns false only when the caller's check ends the work; matches already passed on stay with
// the caller. An empty text counts as finished.
bool MatchPoiNames(PoiDetailFile& details, PoiFile& file, std::u16string_view typed, int perRun,
                   const std::function<void(int32_t position, int32_t record)>& add,
                   const std::function<bool()>& stillWorking) {
    if (typed.empty()) return true;
    std::array<uint8_t, kRowKeyCount> keys{};
    const size_t keyCount = GetSearchKeys(typed, keys);
    const std::u16string_view first = typed.substr(0, 1);
    std::vector<uint32_t> chunk(kRowChunk);
    std::array<char16_t, kPoiNameMax + 1> nameBuffer{};
    for (size_t k = 0; k < keyCount; ++k) {
        if (stillWorking && !stillWorking()) return false;
        const uint8_t key = keys[k];
        const uint32_t total = details.FindGroup(key & kSearchKeyPrimaryMask, (key & 0x80) ? 1 : 0);
        if (total == 0 || total == 0xFFFFFFFFu) continue;
        // Both run variables live outside the chunk loop, because a run may continue in the next
        // chunk.
        int runMatches = 0;
        bool candidate = false;
        uint32_t start = 0, from = 0, done = 0;
        while (done < total) {
            const uint32_t n = details.ReadGroupEntries(from, &start, total, chunk);
            if (n == 0) break;
            for (uint32_t i = 0; i < n; ++i) {
                if (stillWorking && !stillWorking()) return false;
                const uint32_t word = chunk[i];
                if (word & kRowRunStart) {
                    runMatches = 0;
                    candidate = false;
                } else if (runMatches >= perRun || !candidate) {
                    // Skipped without reading the name. Only a run's first entry can make it a
                    // candidate, so if that name is unreadable or fails the first-letter test, the
                    // whole run is passed over.
                    continue;
                }
                const uint32_t position = word & kRowPositionMask;
                const auto codePage = static_cast<uint8_t>((word >> 24) & 0x1F);
                uint8_t length = 0;
                uint32_t record = 0;
                if (file.GetListName(position, &length, nameBuffer, codePage) != 1 ||
                    file.GetListRecord(position, &record) != 1) {
                    continue;
                }
                const std::u16string_view name(nameBuffer.data(),
                                               std::min<size_t>(length, nameBuffer.size() - 1));
                const std::vector<size_t> starts = PoiWordStarts(name, (word & kRowSeveralWords) != 0);
                if (!candidate) {
                    // The run is opened by the first typed character alone; the full text is
                    // tested afterwards, so a later entry can match where the first did not.
                    if (!MatchesAtSomeStart(first, name, starts, codePage)) continue;
                    candidate = true;
                }
                if (runMatches < perRun && MatchesAtSomeStart(typed, name, starts, codePage)) {
                    // Another search key may lead to the same position again, so the callback has
                    // to cope with repeats.
                    add(static_cast<int32_t>(position), static_cast<int32_t>(record));
                    ++runMatches;
                }
            }
            done += n;
            // With a start of 1000 and 256 entries done, the next read begins at 1256.
            from = start + done;
        }
    }
    return true;
}

void ListFlaggedPois(PoiDetailFile& details, PoiFile& file,
                     const std::function<void(int32_t position, int32_t record)>& add,
                     const std::function<bool()>& wanted) {
    // The callback is asked before each entry, so it can end the listing once enough rows are in;
    // it must be set, as it is called without a test.
    for (uint32_t i = 0; i < details.entryCount() && wanted(); ++i) {
        uint32_t word = 0;
        if (details.GetEntry(i, &word) != 0 || (word & kRowFlagged) == 0) continue;
        const uint32_t position = word & kRowPositionMask;
        uint32_t record = 0;
        if (file.GetListRecord(position, &record) != 1) continue;
        add(static_cast<int32_t>(position), static_cast<int32_t>(record));
    }
}

}  // namespace nav::search
