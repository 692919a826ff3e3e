#include "nav/search/fold.h"

#include <array>
#include <cstdint>

namespace nav::search {

namespace {

struct Entry {
    uint8_t count = 0;
    bool inRange = false;  // lies in one of the eight ranges
    char16_t a = 0;
    char16_t b = 0;
};

struct Range {
    char16_t first;
    char16_t last;
};

// The eight ranges; they do not overlap.
constexpr Range kRanges[8] = {
    {0x0030, 0x0039}, {0x0041, 0x007A}, {0x00C0, 0x00FF}, {0x0100, 0x017F},
    {0x0218, 0x021B}, {0x0400, 0x045F}, {0x048A, 0x04F9}, {0x0386, 0x03CE},
};

// Ranges 3 and 4 (U+00C0 to U+017F): the upper case of each letter's base
// letter, the first character of its canonical decomposition, with the
// ligatures and letters without decomposition given their plain forms.
constexpr const char* kLatin[0x180 - 0xC0] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "", "O", "U", "U", "U", "U", "Y", "T", "SS",
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "", "O", "U", "U", "U", "U", "Y", "T", "Y",
    "A", "A", "A", "A", "A", "A", "C", "C", "C", "C", "C", "C", "C", "C", "D", "D",
    "D", "D", "E", "E", "E", "E", "E", "E", "E", "E", "E", "E", "G", "G", "G", "G",
    "G", "G", "G", "G", "H", "H", "H", "H", "I", "I", "I", "I", "I", "I", "I", "I",
    "I", "I", "IJ", "IJ", "J", "J", "K", "K", "K", "L", "L", "L", "L", "L", "L", "L",
    "L", "L", "L", "N", "N", "N", "N", "N", "N", "N", "N", "N", "O", "O", "O", "O",
    "O", "O", "OE", "OE", "R", "R", "R", "R", "R", "R", "S", "S", "S", "S", "S", "S",
    "S", "S", "T", "T", "T", "T", "T", "T", "U", "U", "U", "U", "U", "U", "U", "U",
    "U", "U", "U", "U", "W", "W", "Y", "Y", "Y", "Z", "Z", "Z", "Z", "Z", "Z", "S",
};

struct Fold {
    char16_t base;
    char16_t chars[8];  // 0 ends the list
};

// Cyrillic: Latin letters where the capital looks like one, else the
// Cyrillic capital; 0 = no letter.
constexpr Fold kCyrillic[] = {
    {0x41, {0x410, 0x430}},
    {0x42, {0x412, 0x432}},
    {0x43, {0x421, 0x441}},
    {0x45, {0x400, 0x401, 0x415, 0x435, 0x450, 0x451}},
    {0x48, {0x40A, 0x41D, 0x43D, 0x45A}},
    {0x4B, {0x41A, 0x43A}},
    {0x4D, {0x41C, 0x43C}},
    {0x4E, {0x408, 0x418, 0x419, 0x438, 0x439, 0x458}},
    {0x4F, {0x41E, 0x43E}},
    {0x50, {0x420, 0x440}},
    {0x54, {0x40B, 0x40C, 0x422, 0x442, 0x45B, 0x45C}},
    {0x58, {0x425, 0x445}},
    {0x411, {0x411, 0x431}},
    {0x413, {0x403, 0x413, 0x433, 0x453}},
    {0x414, {0x402, 0x414, 0x434, 0x452}},
    {0x416, {0x416, 0x436}},
    {0x417, {0x405, 0x417, 0x437, 0x455}},
    {0x41B, {0x409, 0x41B, 0x43B, 0x459}},
    {0x41F, {0x41F, 0x43F}},
    {0x423, {0x423, 0x443}},
    {0x427, {0x40F, 0x427, 0x447, 0x45F}},
    {0x424, {0x424, 0x444}},
    {0x426, {0x426, 0x446}},
    {0x428, {0x428, 0x448}},
    {0x429, {0x429, 0x449}},
    {0x42A, {0x42A, 0x44A}},
    {0x42B, {0x42B, 0x44B}},
    {0x42C, {0x42C, 0x44C}},
    {0x42D, {0x42D, 0x44D}},
    {0x42E, {0x42E, 0x44E}},
    {0x42F, {0x42F, 0x44F}},
};

constexpr Fold kGreek[] = {
    {0x41, {0x386, 0x391, 0x3AC, 0x3B1}},
    {0x42, {0x392, 0x3B2}},
    {0x45, {0x388, 0x395, 0x3AD, 0x3B5}},
    {0x48, {0x389, 0x397, 0x3AE, 0x3B7}},
    {0x49, {0x38A, 0x390, 0x399, 0x3AA, 0x3AF, 0x3B9, 0x3CA}},
    {0x4B, {0x39A, 0x3BA}},
    {0x4D, {0x39C, 0x3BC}},
    {0x4E, {0x39D, 0x3BD}},
    {0x4F, {0x38C, 0x39F, 0x3BF, 0x3CC}},
    {0x50, {0x3A1, 0x3C1}},
    {0x54, {0x3A4, 0x3C4}},
    {0x58, {0x3A7, 0x3C7}},
    {0x59, {0x38E, 0x3A5, 0x3AB, 0x3B0, 0x3C5, 0x3CB, 0x3CD}},
    {0x5A, {0x396, 0x3B6}},
    {0x393, {0x393, 0x3B3}},
    {0x394, {0x394, 0x3B4}},
    {0x398, {0x398, 0x3B8}},
    {0x39B, {0x39B, 0x3BB}},
    {0x39E, {0x39E, 0x3BE}},
    {0x3A0, {0x3A0, 0x3C0}},
    {0x3A3, {0x3A3, 0x3C2, 0x3C3}},
    {0x3A6, {0x3A6, 0x3C6}},
    {0x3A8, {0x3A8, 0x3C8}},
    {0x3A9, {0x38F, 0x3A9, 0x3C9, 0x3CE}},
};

struct Table {
    std::array<Entry, 0x04FA> entries{};  // indexed by character, up to U+04F9

    constexpr Table() {
        for (const Range& r : kRanges) {
            for (char16_t c = r.first; c <= r.last; ++c) entries[c].inRange = true;
        }
        auto set = [this](char16_t c, uint8_t count, char16_t a, char16_t b) {
            entries[c].count = count;
            entries[c].a = a;
            entries[c].b = b;
        };
        for (char16_t c = u'0'; c <= u'9'; ++c) set(c, 1, c, 0);
        for (char16_t c = u'A'; c <= u'Z'; ++c) set(c, 1, c, 0);
        for (char16_t c = u'a'; c <= u'z'; ++c) set(c, 1, static_cast<char16_t>(c - 0x20), 0);
        for (size_t k = 0; k < 0x180 - 0xC0; ++k) {
            const char* s = kLatin[k];
            const auto c = static_cast<char16_t>(0xC0 + k);
            if (s[0] && s[1]) {
                set(c, 2, static_cast<char16_t>(s[0]), static_cast<char16_t>(s[1]));
            } else if (s[0]) {
                set(c, 1, static_cast<char16_t>(s[0]), 0);
            }
        }
        set(0x218, 1, u'S', 0);
        set(0x219, 1, u'S', 0);
        set(0x21A, 1, u'T', 0);
        set(0x21B, 1, u'T', 0);
        for (const Fold& f : kCyrillic) {
            for (size_t k = 0; f.chars[k] != 0; ++k) set(f.chars[k], 1, f.base, 0);
        }
        for (const Fold& f : kGreek) {
            for (size_t k = 0; f.chars[k] != 0; ++k) set(f.chars[k], 1, f.base, 0);
        }
    }
};

// Built at compile time: the look-ups run inside sorts, where even a
// guard on a function-local static shows.
constexpr Table kFoldTable{};

// The entry of a character, null outside the table's ranges. Every
// character below U+04FA has a slot; the slot says whether it is in range.
const Entry* LookUpFold(char16_t c) {
    const auto& entries = kFoldTable.entries;
    if (c >= entries.size()) return nullptr;
    const Entry& e = entries[c];
    return e.inRange ? &e : nullptr;
}

// The folded letters of a text one at a time, cut after kCompareLetters.
// The comparisons stop at the first difference, which in a sorted list
// mostly lies in the first few letters: folding both texts whole first
// would cost several times more for the same answer.
class FoldedLetters {
public:
    explicit FoldedLetters(std::u16string_view text) : text_(text) {}

    // The next letter, false at the end of the (cut) fold.
    bool Next(char16_t* out) {
        if (given_ == kCompareLetters) return false;
        if (pending_ != 0) {
            *out = pending_;
            pending_ = 0;
            ++given_;
            return true;
        }
        while (pos_ < text_.size()) {
            const Entry* e = LookUpFold(text_[pos_++]);
            if (e == nullptr || e->count == 0) continue;
            *out = e->a;
            pending_ = e->count == 2 ? e->b : 0;  // base letters are never 0
            ++given_;
            return true;
        }
        return false;
    }

private:
    std::u16string_view text_;
    size_t pos_ = 0;
    size_t given_ = 0;
    char16_t pending_ = 0;
};

// The first difference decides; when one fold runs out first, the answer
// is aLonger (a's fold the longer) or bLonger, equal folds 0.
int CompareFolds(std::u16string_view a, std::u16string_view b, int aLonger, int bLonger) {
    FoldedLetters fa(a);
    FoldedLetters fb(b);
    for (;;) {
        char16_t ca = 0;
        char16_t cb = 0;
        const bool ha = fa.Next(&ca);
        const bool hb = fb.Next(&cb);
        if (!ha || !hb) return ha ? aLonger : (hb ? bLonger : 0);
        if (ca != cb) return ca > cb ? 1 : -1;
    }
}

}  // namespace

bool FoldChar(char16_t c, char16_t letters[2], int* count) {
    const Entry* e = LookUpFold(c);
    if (e == nullptr) {
        *count = 0;
        return false;
    }
    *count = e->count;
    letters[0] = e->a;
    letters[1] = e->b;
    return true;
}

size_t FoldText(std::u16string_view text, char16_t* out) {
    size_t n = 0;
    for (char16_t c : text) {
        const Entry* e = LookUpFold(c);
        if (e == nullptr) continue;
        if (e->count >= 1) out[n++] = e->a;
        if (e->count == 2) out[n++] = e->b;
    }
    return n;
}

bool IsSearchLetter(char16_t c) {
    const Entry* e = LookUpFold(c);
    return e != nullptr && e->count > 0;
}

size_t FoldToEntries(std::u16string_view text, std::span<FoldEntry> out) {
    size_t n = 0;
    for (char16_t c : text) {
        if (n == out.size()) break;
        const Entry* e = LookUpFold(c);
        if (e == nullptr || e->count == 0) continue;
        FoldEntry& f = out[n++];
        f.ch = c;
        f.count = e->count;
        f.letters[0] = e->a;
        f.letters[1] = e->b;
    }
    return n;
}

int CompareFolded(std::u16string_view a, std::u16string_view b) { return CompareFolds(a, b, 1, -1); }

int CompareFoldedPrefix(std::u16string_view a, std::u16string_view b) { return CompareFolds(a, b, 1, 0); }

}  // namespace nav::search
