// The result rows of the point name and guide searches, shared by the
// engine (full lists of 70) and the list workers (their two best): the
// working row of a list, the two ways rows enter it, and the attribute
// filter of the guide searches.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "nav/core/bit_set.h"

namespace nav::search {

class CategoryIndex;
class FeatureTable;
class NameIndex;
class PoiDetailFile;
class PoiFile;
struct CodedChar;

// One result while a list is built; lists are kept in id order.
struct NameRow {
    int32_t id = -1;       // feature entry, or POI list position
    int32_t item = -1;     // feature index, or POI record number
    int32_t nameRef = 0;   // placement reference (features)
    int16_t tileX = 0, tileY = 0, cellX = 0, cellY = 0;
};

// The attributes a guide point must have. kind: the guide's feature type
// (2, 3, 5, 6 or 7); kind 6 tests the low byte of masks[0]; any other
// kind lets every point pass.
struct AttributeFilter {
    uint8_t kind = 0;
    uint32_t masks[3] = {0, 0, 0};
};

// ---- Adding rows ----

// A feature row into rows (kept in id order), answering the new count.
// append (the first area): at the end unless the list is full or the last
// row is the same placement at the same tile and cell (the same name
// listed twice in a row). Otherwise (later areas) merged by id: before the
// first greater id, growing the list up to capacity and dropping the last
// row of a full one; an id already listed, or one greater than every row
// of a full list, is not added.
int AddNameRow(FeatureTable& features, bool append, int capacity, int count, NameRow* rows, int32_t entry,
               int32_t feature, int32_t nameRef);
// A POI row by list position: before the first greater position, growing
// up to capacity and dropping the last row of a full list; a position
// already listed, or one greater than every row of a full list, is not
// added. The new count.
int AddPoiNameRow(int capacity, int count, NameRow* rows, int32_t position, int32_t record);
// A list position into ascending ids, as AddPoiNameRow (ids already listed
// are not added twice). The new count.
int AddPoiId(int capacity, int count, int32_t* ids, int32_t id);

// Whether the feature's attribute record has every bit of the filter's
// masks. An unreadable record (another table type, a feature out of
// range) fails every filter of kinds 2, 3, 5, 6 and 7; other kinds pass.
bool PassesAttributeFilter(FeatureTable& features, const AttributeFilter& filter, uint32_t feature);

// The typed characters that take part in a search (IsSearchLetter).
std::vector<CodedChar> SearchLetters(std::u16string_view typed);

// ---- Source 0: the feature set's names, one area at a time ----

// What the area matching works on. With setB the region's entries are
// marked in the set (its range the region's first entry to the last) and
// walked in order, without a class test; otherwise SearchSorted gives at
// most searchLimit entries in id order.
struct AreaMatch {
    NameIndex* index = nullptr;
    FeatureTable* features = nullptr;
    CategoryIndex* categories = nullptr;
    int region = 0;             // region number
    uint16_t code = 0xFFFF;     // category code (0xFFFF all)
    bool skipClass3 = true;     // set A names leave class 3 out
    int searchLimit = 70;
    BitSet* setB = nullptr;
    const AttributeFilter* filter = nullptr;  // null: no filter
};

// Adds the area's entries matching the typed letters (append in the first
// area, merged after); an unreadable entry is skipped. The new count.
int MatchNamesInArea(const AreaMatch& m, int32_t area, const std::vector<CodedChar>& typed, bool append,
                     int capacity, int count, NameRow* rows);
// Adds the area's first entries (NextEntry order, class 3 left out,
// filter applied) until the list holds capacity rows. The new count.
int ListFirstInArea(const AreaMatch& m, int32_t area, bool append, int capacity, int count, NameRow* rows);

// ---- Source 1: the POI file's names by search key ----

// Matches the typed text against the detail file's groups of every search
// key of its first letter. A run (an entry with bit 29) is skipped whole
// when its first names do not begin a word with the first letter; at most
// perRun matches are taken from one run. Each match goes to add(list
// position, record). stillWorking is asked before each key and each entry
// (null: always); false ends the matching, answered as false.
bool MatchPoiNames(PoiDetailFile& details, PoiFile& file, std::u16string_view typed, int perRun,
                   const std::function<void(int32_t position, int32_t record)>& add,
                   const std::function<bool()>& stillWorking = nullptr);
// Calls add for the detail file's flagged entries (bit 30) in order until
// wanted() is false.
void ListFlaggedPois(PoiDetailFile& details, PoiFile& file,
                     const std::function<void(int32_t position, int32_t record)>& add,
                     const std::function<bool()>& wanted);

}  // namespace nav::search
