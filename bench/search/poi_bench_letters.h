// The point benchmarks' names in the fixture character table's letters,
// and that table: shared by the card generators of the point benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nav/cardbuilder/search_writers.h"
#include "nav/test/text_card.h"

namespace nav::bench {

// A generated name in the letters of the fixture character table: accents
// dropped and upper case, spaces and hyphens kept.
inline std::u16string PlainName(const std::u16string& name) {
    std::u16string out;
    for (char16_t c : name) {
        switch (c) {
        case u'ä': case u'à': case u'å': c = u'a'; break;
        case u'ö': case u'Ö': c = u'o'; break;
        case u'ü': c = u'u'; break;
        case u'é': case u'è': case u'É': c = u'e'; break;
        case u'ñ': c = u'n'; break;
        case u'ç': c = u'c'; break;
        case u'ß': out += u"SS"; continue;
        default: break;
        }
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        out += c;
    }
    return out;
}

// The search letters of a plain name, and where each of its words begins
// in them (words may be null).
inline std::u16string SearchLetters(const std::u16string& name, std::vector<size_t>* words) {
    std::u16string letters;
    bool start = true;
    for (char16_t c : name) {
        if (c >= u'A' && c <= u'Z') {
            if (start && words) words->push_back(letters.size());
            start = false;
            letters += c;
        } else {
            start = true;
        }
    }
    return letters;
}

// The fixture character table with token i the i-th letter (one code
// each) in every row.
inline cardbuilder::CodePageSpec LetterTokens(int rows) {
    cardbuilder::CodePageSpec s = test::FixtureCodePage(4);
    std::vector<std::vector<uint8_t>> letters;
    for (char16_t c = u'A'; c <= u'Z'; ++c) letters.push_back({static_cast<uint8_t>(11 + (c - u'A'))});
    s.rowGroups.assign(static_cast<size_t>(rows), 0);
    s.tokens.assign(static_cast<size_t>(rows), letters);
    return s;
}

}  // namespace nav::bench
