// The constant collation tables behind CollateChar.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "nav/text/collation.h"

namespace nav::collation {

// A letter sequence: each position accepts an upper- and a lower-case unit.
struct Sequence3 {
    char16_t accept[3][2];
    CollationElement element;
};

struct Sequence2 {
    char16_t accept[2][2];
    CollationElement element;
};

// Codes first..last; the elements of code c start at
// (offset + c - first) * elements-per-code in the table's element array.
struct CodeRange {
    char16_t first;
    char16_t last;
    uint16_t offset;
};

// Searched in member order; the ranges are sorted by code and disjoint.
struct Table {
    std::span<const Sequence3> sequences3;
    std::span<const Sequence2> sequences2;
    std::span<const CodeRange> singleRanges;
    std::span<const CollationElement> singleElements;  // one per code
    std::span<const CodeRange> expansionRanges;
    std::span<const CollationElement> expansionElements;  // two per code
};

const Table& DefaultTable();
// nullptr for the languages that use the default table alone.
const Table* LanguageTable(uint8_t language);

// The default table's reading of every code below kDirectCodes, indexed by
// the code, for comparisons that collate every character of long lists:
// the single element, or the two elements of an expansion (a first primary
// of 0: no entry). The default table has no sequences and no entry at or
// above kDirectCodes, so this is all it says about a single character.
inline constexpr char16_t kDirectCodes = 0x0500;

struct DirectEntry {
    CollationElement elements[2];
};

extern const std::array<DirectEntry, kDirectCodes> kDefaultDirect;

}  // namespace nav::collation
