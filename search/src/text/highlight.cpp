#include "nav/search/highlight.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace nav::search {

namespace {

// The entries of one attempt, at most kHighlightEntries of them: a fixed
// bitmap, since this runs once per row written to a result page.
class RunEntries {
public:
    void Clear() {
        words_[0] = 0;
        words_[1] = 0;
    }
    void Add(size_t k) { words_[k / 64] |= uint64_t{1} << (k % 64); }
    void AddTo(BitSet* set) const {
        for (size_t w = 0; w < 2; ++w) {
            for (uint64_t bits = words_[w]; bits != 0; bits &= bits - 1) {
                set->Set(static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits))));
            }
        }
    }

private:
    static_assert(kHighlightEntries == 128);
    uint64_t words_[2]{};
};

}  // namespace

bool MatchFoldedRun(std::u16string_view typed, std::span<const FoldEntry> name, BitSet* matched,
                    bool continuation) {
    FoldEntry letters[kHighlightEntries];
    const size_t typedCount = FoldToEntries(typed, letters);
    const size_t nameCount = std::min(name.size(), kHighlightEntries);
    RunEntries run;
    size_t t = 0;      // typed entry
    size_t j = 0;      // letter within it
    size_t e = 0;      // name entry
    size_t l = 0;      // letter within it
    size_t start = 0;  // name entry where the current attempt began
    while (t < typedCount && e < nameCount) {
        const FoldEntry& te = letters[t];
        const FoldEntry& ne = name[e];
        if (ne.letters[l] == te.letters[j]) {
            if (++j == te.count) {
                ++t;
                j = 0;
            }
            if (++l == ne.count) {
                const size_t done = e++;
                l = 0;
                if (continuation && matched->Test(static_cast<uint32_t>(done))) {
                    // An earlier word took this entry: start over behind it.
                    run.Clear();
                    t = 0;
                    j = 0;
                    start = e;
                } else {
                    // Every letter of the entry lies in this run (runs begin
                    // at an entry's first letter), also when a typed ß or Æ
                    // spans two name entries.
                    run.Add(done);
                }
            }
        } else {
            run.Clear();
            // Retrying an attempt that failed inside its own first entry
            // would fail the same way for ever (typed SA against ß), so the
            // name moves on then as well.
            if (t == 0 || e == start) ++e;
            t = 0;
            j = 0;
            l = 0;
            start = e;
        }
    }
    if (t < typedCount) return false;
    run.AddTo(matched);
    return true;
}

namespace {

// The run of the typed letters that begins at a word of the name (the
// letter after a space or punctuation), trying the words in order: the
// lists match typed text against word beginnings, so that is the run the
// user's letters stand for ("L" is the L of "Lane" in "Mill Lane").
bool MatchAtWordStart(std::u16string_view typed, std::u16string_view name, std::span<const FoldEntry> entries,
                      BitSet* matched) {
    size_t letter = 0;
    bool afterGap = true;
    for (size_t p = 0; p < name.size() && letter < entries.size(); ++p) {
        if (!IsSearchLetter(name[p])) {
            afterGap = true;
            continue;
        }
        const size_t entry = letter++;
        if (!afterGap) continue;
        afterGap = false;
        const std::span<const FoldEntry> rest = entries.subspan(entry);
        BitSet run;
        run.SetRange(0, static_cast<uint32_t>(rest.size() - 1));
        if (!MatchFoldedRun(typed, rest, &run, false) || !run.Test(0)) continue;
        for (uint32_t k = 0; k < rest.size(); ++k) {
            if (run.Test(k)) matched->Set(static_cast<uint32_t>(entry) + k);
        }
        return true;
    }
    return false;
}

}  // namespace

void HighlightTypedText(std::u16string_view typed, std::u16string_view name, BitSet* out) {
    // An empty name has no positions: an unsigned "length - 1" would ask
    // for a range over the whole index space.
    if (name.empty()) {
        out->SetRange(1, 0);
    } else {
        out->SetRange(0, static_cast<uint32_t>(name.size() - 1));
    }
    if (typed.empty()) return;
    FoldEntry entries[kHighlightEntries];
    const size_t count = FoldToEntries(name, entries);
    if (count == 0) return;
    const std::span<const FoldEntry> nameEntries(entries, count);
    BitSet matched;
    matched.SetRange(0, static_cast<uint32_t>(count - 1));
    if (!MatchAtWordStart(typed, name, nameEntries, &matched) &&
        !MatchFoldedRun(typed, nameEntries, &matched, false)) {
        matched.ClearAll();
        bool first = true;
        size_t k = 0;
        while (k < typed.size()) {
            while (k < typed.size() && !IsSearchLetter(typed[k])) ++k;
            const size_t begin = k;
            while (k < typed.size() && IsSearchLetter(typed[k])) ++k;
            if (k == begin) break;
            MatchFoldedRun(typed.substr(begin, k - begin), nameEntries, &matched, !first);
            first = false;
        }
    }
    size_t letter = 0;
    for (size_t p = 0; p < name.size() && letter < count; ++p) {
        if (!IsSearchLetter(name[p])) continue;
        if (matched.Test(static_cast<uint32_t>(letter))) out->Set(static_cast<uint32_t>(p));
        ++letter;
    }
}

}  // namespace nav::search
