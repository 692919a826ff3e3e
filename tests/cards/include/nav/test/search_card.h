// What the small search cards (RegionCard, AddressCard) share: the text
// card with the search readers every one of them opens, and the letter
// tries and character table they are written with.
//
// The character table is the text cards' (FixtureCodePage) with one token
// per letter A to Z (token index = letter - 'A') in every row; a trie
// lists a name under the letters of its first word and, as an entry of the
// second kind, of each later word, cut after kSearchCardPathLetters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nav/cardbuilder/search_writers.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/mapdb/link_places.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/name_table.h"
#include "nav/search/postcode_table.h"
#include "nav/test/text_card.h"

namespace nav::test {

// Trie entries may be cut short after this many letters.
inline constexpr size_t kSearchCardPathLetters = 12;

// The name with a to z in capitals.
std::u16string SearchCardUpper(std::u16string_view s);

// The trie paths of a name: from its first word, and from each later word
// as an entry of the second kind. A word starts at a letter and goes on
// through letters and digits ("A1" is one word).
std::vector<cardbuilder::NameTrieEntry> SearchCardTriePaths(std::u16string_view name, uint32_t entry);

// The character table with the letter tokens in each of its rows.
cardbuilder::CodePageSpec SearchCardCodePage(size_t rows);

// The text card and the readers of the search tables (character table,
// places, names, areas, postcodes). A card class writes its sections into
// card, then opens with OpenSearchReaders before its own readers.
class SearchCardBase {
public:
    SearchCardBase(const SearchCardBase&) = delete;
    SearchCardBase& operator=(const SearchCardBase&) = delete;

    MapDb& db() { return card.db(); }

    TextCard card;
    search::CodePage page;  // the engine's own character table
    PlaceTable places;
    search::NameTable names;
    search::AreaTable areas;  // opened on page
    search::PostcodeTable postcodes;

protected:
    SearchCardBase() = default;
    ~SearchCardBase();

    // Opens the card and the search readers: 0, or the first error.
    int OpenSearchReaders();
};

}  // namespace nav::test
