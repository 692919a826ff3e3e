// The name texts of the result lists: 10,000 mixed-script names (Latin with
// accents, Greek, Cyrillic, house numbers) sorted by their folded letters
// and by the name collation, and result rows highlighted per second.
//
// Targets (Release): folded sort < 10 ms, collation sort < 30 ms,
// highlighting >= 200,000 rows per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_sequence.h"
#include "nav/core/bit_set.h"
#include "nav/search/fold.h"
#include "nav/search/highlight.h"
#include "nav/text/collation.h"

namespace {

using nav::bench::Sequence;

// Pieces of names in UTF-16, which Word joins at random. Every character here fits one code unit,
// so the substr cuts in MakeTyped cannot split a surrogate pair.
const std::vector<std::u16string> kLatin = {
    u"Stra", u"ße", u"Pö", u"lten", u"Mün", u"chen", u"Gar", u"çon", u"É", u"cole", u"Ł", u"ódź",
    u"Zü", u"rich", u"Ber", u"lin", u"Bra", u"șov", u"Ñu", u"ñoa", u"Å", u"rhus", u"Œ", u"uvre",
    u"Sant", u"Jordi", u"d'", u"Arc", u"Vaduz", u"Schaan", u"Trie", u"sen", u"Gó", u"mez", u"Ærø", u"dal",
};
const std::vector<std::u16string> kGreek = {
    u"Αθ", u"ήνα", u"Θεσ", u"σαλ", u"ονίκη", u"Πάτ", u"ρα", u"Ηρά", u"κλειο", u"Λάρ", u"ισα", u"Βόλ",
    u"ος", u"Ώ", u"ρωπός", u"Χαν", u"ιά", u"Κέρ", u"κυρα", u"Ξάν", u"θη",
};
const std::vector<std::u16string> kCyrillic = {
    u"Мос", u"ква", u"Пет", u"ер", u"бург", u"Ново", u"сибирск", u"Ека", u"терин", u"Ка", u"зань",
    u"Ки", u"їв", u"Льв", u"ів", u"Бео", u"град", u"Со", u"фия", u"Шу", u"мен", u"Жи", u"томир",
};
const std::vector<std::u16string> kWords = {
    u" Straße", u"-Platz", u" rue", u" ул.", u" οδός", u" St.", u"weg", u" Avenida",
};

// Joins one to three randomly drawn syllables; the same syllable may come up twice. The list must
// not be empty, since its size bounds the draw.
std::u16string Word(Sequence& s, const std::vector<std::u16string>& syllables) {
    std::u16string w;
    const uint32_t n = 1 + s.Next(3);
    for (uint32_t k = 0; k < n; ++k) w += syllables[s.Next(static_cast<uint32_t>(syllables.size()))];
    return w;
}

std::vector<std::u16string> MakeNames(size_t count) {
    // The seed is constant and every choice below draws from this one sequence, so adding,
    // removing or reordering a draw changes the names that follow and makes timings incomparable
    // with earlier runs.
    Sequence s(0x5EED);
    std::vector<std::u16string> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t script = s.Next(10);
        // Draws 0 to 5 pick Latin, 6 and 7 Greek, 8 and 9 Cyrillic: a 6:2:2 mix.
        const auto& syllables = script < 6 ? kLatin : (script < 8 ? kGreek : kCyrillic);
        std::u16string name = Word(s, syllables);
        // The word carries its own separator, if it has one: " rue" stands apart while "weg" joins
        // the name directly. It is drawn regardless of script, so one name can mix scripts.
        if (s.Next(2) == 0) name += kWords[s.Next(static_cast<uint32_t>(kWords.size()))];
        if (s.Next(3) == 0) name += u" " + Word(s, syllables);
        if (s.Next(4) == 0) {
            name += u" ";
            // House numbers run from 1 to 250. Decimal digits are ASCII, so widening each char
            // gives the right UTF-16 unit.
            for (char c : std::to_string(1 + s.Next(250))) name += static_cast<char16_t>(c);
            if (s.Next(3) == 0) name += u"a";
        }
        names.push_back(std::move(name));
    }
    return names;
}

const std::vector<std::u16string>& Names() {
    // Built once on the first call and then shared by the benchmarks, which must call this before
    // their timed loops.
    static const std::vector<std::u16string> names = MakeNames(10000);
    return names;
}

template <typename Less>
void SortNames(benchmark::State& state, Less less) {
    const auto& names = Names();
    std::vector<std::u16string> work;
    for (auto _ : state) {
        // Each iteration needs the unsorted order back, otherwise all but the first would sort
        // sorted input. The copy stays outside the measured time.
        state.PauseTiming();
        work = names;
        state.ResumeTiming();
        std::sort(work.begin(), work.end(), less);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(names.size()));
}

void BM_SortCompareFolded(benchmark::State& state) {
    SortNames(state, [](const std::u16string& a, const std::u16string& b) {
        return nav::search::CompareFolded(a, b) < 0;
    });
}
BENCHMARK(BM_SortCompareFolded)->Unit(benchmark::kMillisecond);

void BM_SortCompareNames(benchmark::State& state) {
    SortNames(state, [](const std::u16string& a, const std::u16string& b) {
        return nav::CompareNames(a, 0, b, 0) < 0;
    });
}
BENCHMARK(BM_SortCompareNames)->Unit(benchmark::kMillisecond);

// Typed texts as a driver enters them: a word's start, letters from the
// middle, words in the other order, lower case, a miss, several words.
std::vector<std::u16string> MakeTyped(const std::vector<std::u16string>& names) {
    Sequence s(0x5EED);
    std::vector<std::u16string> typed;
    typed.reserve(names.size());
    for (const std::u16string& name : names) {
        std::u16string t;
        const size_t space = name.find(u' ');
        switch (s.Next(6)) {
            case 0:  t = name.substr(0, 1 + s.Next(4)); break;
            // Size / 3 never exceeds the size, so substr cannot throw; a name of 12 units gives
            // units 4 to 6.
            case 1:  t = name.substr(name.size() / 3, 3); break;
            // Swaps the parts around the first space only: "Gómez Straße 12" becomes "Straße 12
            // Gómez".
            case 2:  t = space == std::u16string::npos ? name : name.substr(space + 1) + u" " + name.substr(0, space); break;
            case 3:
                // Lowers only ASCII capitals; É or Ł stays as it is.
                for (char16_t c : name.substr(0, 6)) t += c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
                break;
            case 4:  t = u"QXZ"; break;
            // The min stops the subtraction from wrapping on a one-unit name: "É" gives "É É".
            default: t = name.substr(0, 2) + u" " + name.substr(name.size() - std::min<size_t>(2, name.size())); break;
        }
        typed.push_back(std::move(t));
    }
    return typed;
}

void BM_HighlightRows(benchmark::State& state) {
    const auto& names = Names();
    static const std::vector<std::u16string> typed = MakeTyped(names);
    nav::BitSet marks;  // a list writer reuses one set for its rows
    size_t row = 0;
    for (auto _ : state) {
        nav::search::HighlightTypedText(typed[row], names[row], &marks);
        benchmark::DoNotOptimize(marks.Bytes().data());
        if (++row == names.size()) row = 0;
    }
    // One iteration highlights one row, so items per second reads directly as rows per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel("rows");
}
BENCHMARK(BM_HighlightRows);

}  // namespace

BENCHMARK_MAIN();
