#include "nav/text/collation.h"

#include <algorithm>
#include <cstddef>

#include "collation_tables.h"

namespace nav {
namespace {

using collation::CodeRange;
using collation::Table;

bool Accepts(const char16_t (&accept)[2], char16_t c) { return c == accept[0] || c == accept[1]; }

// The range holding ch, or nullptr.
const CodeRange* FindRange(std::span<const CodeRange> ranges, char16_t ch) {
    const auto it = std::upper_bound(ranges.begin(), ranges.end(), ch,
                                     [](char16_t c, const CodeRange& r) { return c < r.first; });
    if (it == ranges.begin()) return nullptr;
    const CodeRange& r = *(it - 1);
    return ch <= r.last ? &r : nullptr;
}

// One table's reading of ch: the characters consumed, 0 when the table has
// no element for it.
int LookUp(const Table& table, char16_t ch, char16_t c1, char16_t c2, CollationElements& out) {
    if (c1 != 0 && c2 != 0) {
        for (const auto& seq : table.sequences3) {
            if (Accepts(seq.accept[0], ch) && Accepts(seq.accept[1], c1) && Accepts(seq.accept[2], c2)) {
                out = {seq.element, {}, {}};
                return 3;
            }
        }
    }
    if (c1 != 0) {
        for (const auto& seq : table.sequences2) {
            if (Accepts(seq.accept[0], ch) && Accepts(seq.accept[1], c1)) {
                out = {seq.element, {}, {}};
                return 2;
            }
        }
    }
    if (const CodeRange* r = FindRange(table.singleRanges, ch)) {
        const CollationElement& e = table.singleElements[r->offset + (ch - r->first)];
        if (e.primary != 0) {
            out = {e, {}, {}};
            return 1;
        }
    }
    if (const CodeRange* r = FindRange(table.expansionRanges, ch)) {
        const size_t at = 2 * (r->offset + size_t(ch - r->first));
        if (table.expansionElements[at].primary != 0) {
            out = {table.expansionElements[at], table.expansionElements[at + 1], {}};
            return 1;
        }
    }
    return 0;
}

// Walks one name element by element; holds at most the two elements of the
// current character.
class NameCursor {
public:
    NameCursor(std::u16string_view text, uint8_t language) : text_(text), language_(language) {}

    // Moves to the next element, skipping characters without one; false
    // when the name has no element left.
    bool Settle() {
        while (elements_[index_].primary == 0) {
            pos_ += consumed_;
            if (pos_ >= text_.size()) return false;
            const char16_t c1 = pos_ + 1 < text_.size() ? text_[pos_ + 1] : 0;
            const char16_t c2 = pos_ + 2 < text_.size() ? text_[pos_ + 2] : 0;
            consumed_ = static_cast<size_t>(CollateChar(language_, text_[pos_], c1, c2, elements_));
            index_ = 0;
        }
        return true;
    }

    const CollationElement& Current() const { return elements_[index_]; }
    void Advance() { ++index_; }

private:
    std::u16string_view text_;
    uint8_t language_;
    size_t pos_ = 0;
    size_t consumed_ = 0;
    size_t index_ = 0;
    CollationElements elements_{};
};

}  // namespace

int CollateChar(uint8_t language, char16_t ch, char16_t c1, char16_t c2, CollationElements& out) {
    if (const Table* own = collation::LanguageTable(language)) {
        if (const int n = LookUp(*own, ch, c1, c2, out)) return n;
    }
    if (const int n = LookUp(collation::DefaultTable(), ch, c1, c2, out)) return n;
    out = {};
    return 1;
}

int CompareNamesAtLevel(std::u16string_view a, uint8_t languageA, std::u16string_view b,
                        uint8_t languageB, int level) {
    NameCursor ca(a, languageA);
    NameCursor cb(b, languageB);
    for (;;) {
        const bool hasA = ca.Settle();
        const bool hasB = cb.Settle();
        if (!hasA || !hasB) {
            if (hasA == hasB) return 0;
            return hasA ? 1 : -1;
        }
        const CollationElement& ea = ca.Current();
        const CollationElement& eb = cb.Current();
        if (ea.primary != eb.primary) return ea.primary - eb.primary;
        if (ea.secondary != eb.secondary) return ea.secondary - eb.secondary;
        if (level >= kCollateAccents && ea.tertiary != eb.tertiary) return ea.tertiary - eb.tertiary;
        ca.Advance();
        cb.Advance();
    }
}

int CompareNames(std::u16string_view a, uint8_t languageA, std::u16string_view b,
                 uint8_t languageB) {
    if (const int r = CompareNamesAtLevel(a, languageA, b, languageB, kCollateLetters)) return r;
    if (const int r = CompareNamesAtLevel(a, languageA, b, languageB, kCollateAccents)) return r;
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return int(a[i]) - int(b[i]);
    }
    return 0;
}

}  // namespace nav
