// The category tree of a feature type: its keys are the map's category
// codes, ascending; each key has a parent, a list of sub-keys (its child
// categories) and a range of item numbers (the finer classes under which
// the feature tile blocks group their points). Loading also gives every
// item a value from tables the caller supplies (the screens pick a point's
// symbol by it).
//
// Section (numbering byte G(t) + 3 of the main map, section 4 of extra
// file 0 for type 128): 0 identifier (16), 16 u16 magic 0x2000,
//  512 u16 K keys, 514 u16 S sub-key list length, 516 u16 I items,
//  518 K u16 keys (codes, ascending), then K u16 parent key indexes
//  (0xFFFF none), K u16 sub-key starts (a key's sub-keys end where the
//  next key's start, the last key's at S), S u16 sub-key list (key
//  indexes), K u16 item starts (ending likewise, the last at I).
//
// An index whose arrays do not fit in its section is refused. Ranges read
// from it are cut to S and I, so a damaged range gives fewer sub-keys or
// items, never a read outside; the sub-tree walk visits each key once, so
// a key listed below itself ends the walk instead of looping.
//
// Thread: one thread per object; each search thread loads its own.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "nav/mapdb/map_text.h"

namespace nav::search {

// The value tables CategoryIndex::Load gives the items from. They belong
// to the callers; a value outside a table reads as 0.
struct CategoryValueTables {
    // Type 0: codes below l1 through t1 (and t1b from split on, in maps of
    // type 1 and 4, up to upper when it is not 0), codes l1 to l2 - 1
    // through t2 (indexed from l1), l2 and above through t3 (from l2).
    uint32_t l1 = 1001;
    uint32_t l2 = 10001;
    uint32_t split = 88;
    uint32_t upper = 201;
    std::span<const uint16_t> t1;
    std::span<const uint16_t> t2;
    std::span<const uint16_t> t3;
    // Types 0, 1 and 128 (an empty span: none).
    std::span<const uint16_t> t1b;
    // Types 1 and 128: codes from bound on take *defaultValue (0 when
    // null).
    uint32_t bound = 0xFFFF;
    const uint16_t* defaultValue = nullptr;
};

class CategoryIndex final {
public:
    static constexpr uint16_t kMagic = 0x2000;
    static constexpr uint16_t kNone = 0xFFFF;

    CategoryIndex() = default;
    ~CategoryIndex() { Close(); }
    CategoryIndex(const CategoryIndex&) = delete;
    CategoryIndex& operator=(const CategoryIndex&) = delete;

    // Opens the index of a feature type (0 to 3, 5 to 7 or 128), reads
    // its keys and fills the item values: 0, -105 (no section for the
    // type), -101 (magic, or arrays outside the section) or -104.
    int Load(MapDb* db, int type, const CategoryValueTables& tables);
    void Close();
    bool isOpen() const { return stream_ != nullptr; }

    uint16_t keyCount() const { return k_; }
    uint16_t subKeyListLength() const { return s_; }
    uint16_t itemCount() const { return i_; }
    // The code of key i, or 0xFFFF when i is not below K.
    uint16_t KeyCode(uint32_t key) const;

    // The key index of a category code, or 0xFFFF.
    uint16_t FindKey(uint16_t code) const;
    // The index of key i's parent key: 0xFFFF for none, or when i is not
    // below K (or the entry cannot be read).
    uint16_t GetParentIndex(uint32_t key);
    // 0, or -1 when the key index is not below K (or its start cannot be
    // read).
    int GetItemRange(uint32_t key, uint16_t* count, uint16_t* first);
    int GetSubKeyRange(uint32_t key, uint16_t* first, uint16_t* count);
    // Appends the key's direct sub-keys behind the first `length` entries
    // of list (grown as needed) and answers the new length; the length
    // unchanged for a key without sub-keys or not below K.
    int CollectChildren(uint32_t key, int length, std::vector<uint16_t>* list);
    // Appends the key's sub-keys and then, depth first, the sub-trees of
    // each in turn; each key at most once, and never the key itself.
    int CollectSubtree(uint32_t key, int length, std::vector<uint16_t>* list);
    // The value of an item, or 0xFFFF when the number is not below I.
    uint16_t GetItem(uint32_t item) const;
    // The value (the symbol) of a category code: the value of the first
    // item of the code's key. Features store their category code, which
    // is not an item number: 0xFFFF for a code without key or items.
    uint16_t GetCodeValue(uint16_t code);

private:
    // The start entry of key i in the array at base: 0 or -1.
    int ReadStart(uint64_t base, uint32_t key, uint16_t* out);
    // Key i's range in an array of starts ending at limit, cut to it.
    int ReadRange(uint64_t base, uint32_t limit, uint32_t key, uint16_t* first, uint16_t* count);

    std::unique_ptr<MapStream> stream_;
    uint16_t k_ = 0, s_ = 0, i_ = 0;
    uint64_t parentsAt_ = 0, subStartsAt_ = 0, subListAt_ = 0, itemStartsAt_ = 0;
    std::vector<uint16_t> keys_;
    std::vector<uint16_t> values_;
};

}  // namespace nav::search
