// Names of places and streets for the search benchmarks: words of one to
// four syllables from a fixed sequence, with the accented letters, ß and
// multi-word names that real maps hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_sequence.h"

namespace nav::bench {

inline const std::vector<std::u16string> kOnsets = {
    u"B", u"Br", u"D", u"Dr", u"F", u"Fl", u"G", u"Gr", u"H", u"K", u"Kl", u"L", u"M", u"N", u"P",
    u"Pr", u"R", u"S", u"St", u"Sch", u"T", u"Tr", u"V", u"W", u"Z", u"Ch", u"J", u"Ö", u"É", u"A",
};
inline const std::vector<std::u16string> kInner = {u"b", u"d", u"g", u"l", u"m", u"n", u"r", u"s", u"t", u"v", u"ch", u"ß"};
inline const std::vector<std::u16string> kVowels = {u"a", u"e", u"i", u"o", u"u", u"au", u"ei", u"ä", u"ö",
                                                    u"ü", u"é", u"è", u"à", u"å", u"ie", u"y"};
inline const std::vector<std::u16string> kCodas = {u"", u"", u"", u"n", u"r", u"l", u"s", u"ch", u"ng", u"rg", u"t", u"ñ", u"ç"};

inline std::u16string Pick(Sequence& s, const std::vector<std::u16string>& list) {
    return list[s.Next(static_cast<uint32_t>(list.size()))];
}

inline std::u16string Word(Sequence& s) {
    std::u16string w = Pick(s, kOnsets) + Pick(s, kVowels);
    const uint32_t more = s.Next(3);
    for (uint32_t k = 0; k < more; ++k) w += Pick(s, kInner) + Pick(s, kVowels);
    return w + Pick(s, kCodas);
}

// count names of 1 to 3 words, joined by spaces and now and then a hyphen.
inline std::vector<std::u16string> MakeNames(size_t count, uint64_t seed) {
    Sequence s(seed);
    std::vector<std::u16string> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t roll = s.Next(20);
        const int words = roll < 10 ? 1 : (roll < 17 ? 2 : 3);
        std::u16string name = Word(s);
        for (int w = 1; w < words; ++w) name += (s.Next(5) == 0 ? u"-" : u" ") + Word(s);
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace nav::bench
