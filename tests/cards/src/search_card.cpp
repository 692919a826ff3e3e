/*
 * Supplies search tests with trie paths for names, a code page for the letters A to Z, and a set
 * of readers opened on one card. Names are folded to upper case first, so that letter tokens run
 * from 0 to 25.
 */
#include "nav/test/search_card.h"

#include <algorithm>
#include <utility>

#include "nav/search/name_trie.h"

namespace nav::test {

namespace {

uint16_t SearchCardLetterToken(char16_t upper) { return static_cast<uint16_t>(upper - u'A'); }

}  // namespace

std::u16string SearchCardUpper(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return out;
}

// Gives one path per word that starts with a letter. A digit also counts as being inside a word,
// so "A1B" has one start and "1A" none, which yields an empty result.
std::vector<cardbuilder::NameTrieEntry> SearchCardTriePaths(std::u16string_view name, uint32_t entry) {
    std::u16string letters;
    std::vector<size_t> words;
    bool inWord = false;
    for (char16_t c : SearchCardUpper(name)) {
        const bool letter = c >= u'A' && c <= u'Z';
        const bool wordChar = letter || (c >= u'0' && c <= u'9');
        if (letter && !inWord) words.push_back(letters.size());
        if (letter) letters.push_back(c);
        inWord = wordChar;
    }
    std::vector<cardbuilder::NameTrieEntry> out;
    for (size_t w = 0; w < words.size(); ++w) {
        cardbuilder::NameTrieEntry t;
        t.entry = entry;
        t.flags = w == 0 ? 0 : search::kTrieSecondKind;
        // Spaces are already gone, so a path runs on into the following words. The first letter
        // past the limit becomes the tail token, or -1 if the name ends before it.
        const size_t to = std::min(letters.size(), words[w] + kSearchCardPathLetters);
        for (size_t i = words[w]; i < to; ++i) t.labels.push_back(SearchCardLetterToken(letters[i]));
        t.tailToken = to < letters.size() ? SearchCardLetterToken(letters[to]) : -1;
        out.push_back(std::move(t));
    }
    return out;
}

cardbuilder::CodePageSpec SearchCardCodePage(size_t rows) {
    cardbuilder::CodePageSpec s = FixtureCodePage(1);
    std::vector<std::vector<uint8_t>> letters;
    for (char16_t c = u'A'; c <= u'Z'; ++c) letters.push_back({static_cast<uint8_t>(11 + (c - u'A'))});
    s.rowGroups.assign(rows, 0);
    s.tokens.assign(rows, letters);
    return s;
}

SearchCardBase::~SearchCardBase() {
    postcodes.Close();
    areas.Close();
    names.Close();
    places.Close();
}

int SearchCardBase::OpenSearchReaders() {
    int err = card.Open();
    MapDb* db = &card.db();
    if (err == 0) err = page.Open(db, false);
    if (err == 0) err = places.Open(db);
    if (err == 0) err = names.Open(db);
    // The areas reader takes the code page, so the page has to be open by now; after an error the
    // remaining opens are skipped.
    if (err == 0) err = areas.Open(db, &page);
    if (err == 0) err = postcodes.Open(db);
    return err;
}

}  // namespace nav::test
