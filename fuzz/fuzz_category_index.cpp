// The category index of type 0 over any section bytes: every key's code,
// parent, sub-key and item ranges, its children and sub-tree, and every
// item's value. What the header promises of the answers is checked as
// they come: ranges inside the list and the items, children as many as
// the range, a sub-tree of keys below K, each once and never its root.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "nav/search/category_index.h"
#include "search_user_inputs.h"

namespace {

using nav::fuzz::Expect;
using nav::search::CategoryIndex;

// Slot 142 in the numbering of a map of type 4.
constexpr uint32_t kCategoryIndexSection = 27;
constexpr uint32_t kMostKeys = 64;

void ReadKey(CategoryIndex& index, uint32_t key) {
    const bool inside = key < index.keyCount();
    const uint16_t code = index.KeyCode(key);
    const uint16_t found = index.FindKey(code);
    Expect(found == CategoryIndex::kNone || index.KeyCode(found) == code, "found key of another code");
    (void)index.GetParentIndex(key);

    uint16_t first = 0, count = 0;
    const int sub = index.GetSubKeyRange(key, &first, &count);
    Expect((sub == 0) == inside || sub == -1, "sub-key range answer");
    if (sub == 0) Expect(uint32_t{first} + count <= index.subKeyListLength(), "sub-key range past S");
    const uint16_t subCount = sub == 0 ? count : 0;
    if (index.GetItemRange(key, &count, &first) == 0) {
        Expect(uint32_t{first} + count <= index.itemCount(), "item range past I");
    }

    std::vector<uint16_t> list(3, 0x7777);
    const int n = index.CollectChildren(key, 3, &list);
    Expect(n == 3 || n == 3 + subCount, "children against the range");
    Expect(list.size() >= static_cast<size_t>(n), "children list shorter than its count");
    Expect(list[0] == 0x7777 && list[2] == 0x7777, "children overwrote the list");

    list.assign(2, 0x7777);
    const int m = index.CollectSubtree(key, 2, &list);
    Expect(m >= 2 && static_cast<uint32_t>(m) <= 2u + index.keyCount(), "sub-tree count");
    Expect(list.size() >= static_cast<size_t>(m), "sub-tree list shorter than its count");
    std::vector<uint16_t> keys(list.begin() + 2, list.begin() + m);
    for (uint16_t k : keys) Expect(k < index.keyCount() && k != key, "sub-tree key outside or its root");
    std::sort(keys.begin(), keys.end());
    Expect(std::adjacent_find(keys.begin(), keys.end()) == keys.end(), "sub-tree key twice");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nav::fuzz::TextSectionInput in = nav::fuzz::DecodeTextSection({data, size});
    nav::fuzz::TextMap map;
    if (map.Open(in, kCategoryIndexSection) != 0) return 0;
    // Short tables: most codes fall outside them.
    static const std::array<uint16_t, 100> t1 = [] {
        std::array<uint16_t, 100> t{};
        for (size_t k = 0; k < t.size(); ++k) t[k] = static_cast<uint16_t>(k + 1);
        return t;
    }();
    nav::search::CategoryValueTables tables;
    tables.t1 = t1;
    tables.t1b = {t1.data(), 50};
    tables.t2 = {t1.data(), 20};
    tables.t3 = {t1.data(), 10};
    CategoryIndex index;
    if (index.Load(&map.db(), 0, tables) != 0) return 0;
    const uint32_t keys = std::min<uint32_t>(index.keyCount(), kMostKeys);
    for (uint32_t key = 0; key < keys; ++key) ReadKey(index, key);
    for (uint32_t key : {uint32_t{index.keyCount()}, uint32_t{CategoryIndex::kNone}, 0xFFFFFFFFu}) ReadKey(index, key);
    for (uint32_t item = 0; item <= index.itemCount(); ++item) {
        Expect((index.GetItem(item) == CategoryIndex::kNone) || item < index.itemCount(), "item past I");
    }
    index.Close();
    return 0;
}
