// A small card of three search regions for the search engine's region and
// city tests, written with the card builder's section writers and opened
// the way the text cards open (map header and character table first, then
// the readers on the map database).
//
// Regions (top places 0 to 2 of the place table; also regions 0 to 2 of
// the area table and of the postcode table):
//   0 Texas        code 840, class-1 abbreviation "TX"; postcode flags 0x01
//                  (offered), codes 75460 and 77002 in both sets
//   1 Ontario      code 124, class-1 abbreviation "ON"; postcode flags 0x80
//                  (bit 7 set, bit 0 clear: not offered), no codes
//   2 Deutschland  code 276, no abbreviation; postcode flags 0x85
//                  (offered, and the engine's region flags 0x04 and
//                  0x80), codes 10115 and 60311 in both sets
// then, with extraRegions, plain regions "Region 03", "Region 04", ...
// (codes 752 and 528 in turn, no cities, postcode flags 0; extraNames
// names the first of them and gives them abbreviations). With regions below 3 only the first ones are written (regions = 1:
// a card of Texas alone, whose place table has one region).
//
// Places below them, numbered after the top places in this order (find
// them with Place; parent; level; name flags; ShowCityParts key):
//   Harris County   Texas; 2; 0
//   Houston         Harris County; 3; 0x40; 2300
//   Paris           Texas; 3; 0x40; 25
//   Paris           Ontario; 3; 0x40; 12
//   London          Ontario; 3; 0x40; 420
//   Toronto         Ontario; 3; 0x40; 2800
//   Berlin          Deutschland; 1 (a Land); 0x40
//   Berlin          Berlin (the Land); 3; 0x40; 3600 (same name text as
//                   its parent: no qualifier)
//   Bayern, Hessen, Sachsen   Deutschland; 1; 0x40
//   Neustadt        Bayern; 3; 0x40; 10
//   Neustadt        Hessen; 3; 0x40; 30
//   Neustadt        Sachsen; 3; 0x40; 20
//   Frankfurt am Main  Hessen; 3; 0x60 (bit 5: it has a class-3 name);
//                   750; name variants class 0 "Frankfurt am Main" and
//                   class 3 "Frankfurt"
// Top places, states, provinces and Länder have name flag bit 6 (0x40),
// counties none. Place k's name entry is name k of the name table
// (GetValue32 (k) = k); a place's GetOptionalA is its parent's name entry
// (-1 for top places), GetOptionalB the key above (0 where none is
// given). Every name has its class-0 variant first; all variants are in
// the neutral language slot 0 (but those of frenchNames). Name texts are stored in alphabetical
// order, so the first-character index of a text sorts by name.
//
// Cities: one place word (kind 0) per city place, in the order above;
// area entries region after region in the order Deutschland, Ontario,
// Texas (so list positions and entry indexes differ), each region's by
// name: Berlin, Frankfurt (the class-3 name, class 3, same city as
// Frankfurt am Main), Frankfurt am Main, Neustadt x 3 (a run of one name:
// a city of three parts, each under its own parent); London, Paris,
// Toronto; Houston, Paris. Paris of Texas and Paris of Ontario share one
// name text. The region key of region r is place r. Each region has a
// trie of its entries (the letters of the name from its first word, and
// from each later word with kTrieSecondKind, cut after 12 letters), and
// the last trie holds all. The character table has one token per letter
// A to Z in every region row.
//
// Qualifiers the city lister should give: Paris (Texas) "(TX)", Paris,
// London and Toronto (Ontario) "(ON)", Berlin none, Neustadt "(Bayern)",
// "(Hessen)", "(Sachsen)", Frankfurt am Main "(Hessen)", Frankfurt
// "[Frankfurt am Main]". Houston's parent walk passes Harris County (no
// bit 6) and stops at Texas (bit 6, a top place): "(TX)", or "(Harris
// County)" where a walk that ends on a top place goes back to the direct
// parent.
//
// The card has one road tile of one link and no street data (road names,
// street table); the readers below are the engine's region and city
// readers.
//
// Country names by code come from the text table (GetCodedText), not from
// the card: WriteCardTexts below writes the text archive that names them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "nav/test/search_card.h"

namespace nav::test {

// Region numbers of the fixture.
inline constexpr int kRegionTexas = 0;
inline constexpr int kRegionOntario = 1;
inline constexpr int kRegionGermany = 2;
// The language code of the frenchNames slot.
inline constexpr uint8_t kRegionCardFrench = 7;
// The area table's section in the text cards' numbering.
inline constexpr uint32_t kSecAreaTable = 22;

// A region after the three named ones, with its own name (and class-1
// abbreviation, "" none).
struct RegionCardRegion {
    std::u16string name;
    std::u16string abbreviation;
};

struct RegionCardOptions {
    uint8_t areaMode = 0;  // the area table's 2-bit mode
    int regions = 3;       // 1 to 3: Texas, then Ontario, then Deutschland
    int extraRegions = 0;  // plain regions after them (at most 100)
    // Names of the first extra regions (the others are "Region NN").
    std::vector<RegionCardRegion> extraNames = {};
    // A second area entry of the class-3 name Frankfurt, through a place
    // word of its own for the same place.
    bool class3Twice = false;
    // Not 0: adds the city Yorkville, a place of kind 2 derived from
    // Toronto: no parent of its own, GetValue16 bits 0-4 this value and
    // bits 8-11 its distance back to Toronto in the place table; its area
    // entry is in Ontario's list, after Toronto. Needs all three regions.
    uint8_t derivedSort = 0;
    // Adds a French language slot (slot 1, language code kRegionCardFrench)
    // with the French names of Hessen ("Hesse") and Frankfurt am Main
    // ("Francfort-sur-le-Main", class 0 and an area entry of its own in
    // that slot, for the same city). Needs all three regions.
    bool frenchNames = false;
};

// Writes the text archive (string.arc) of the repository's text sources
// en, fr and de as mkcard --texts writes it: the countries named by their
// ISO 3166-1 numeric codes (GetCodedText), "any city" as text A 181. A
// test opens it with SetStringArchivePath and SetUiLanguage (0 en, 1 fr,
// 2 de) and frees it with FreeTextTable. False with the reason.
bool WriteCardTexts(const std::filesystem::path& arc, std::string* error);

// The search readers (card, page, places, names, areas, postcodes) are
// SearchCardBase's.
class RegionCard final : public SearchCardBase {
public:
    explicit RegionCard(const RegionCardOptions& options = {});

    // Writes the card and opens the readers: 0, or the first error.
    int Open() { return OpenSearchReaders(); }

    int regionCount() const { return regionCount_; }

    // The place of a name (its class-0 text) under a parent of that name
    // ("" any: the first); -1 when there is none.
    int32_t Place(std::u16string_view name, std::u16string_view parent = u"") const;
    // The area entries whose name text is the name, ascending.
    std::vector<uint32_t> Entries(std::u16string_view name) const;
    // The area entry of a name whose city lies under the parent (the
    // first for ""); -1 when there is none.
    int64_t Entry(std::u16string_view name, std::u16string_view parent = u"") const;
    // The name-table text index of a name; -1 when the card lacks it.
    int64_t Text(std::u16string_view name) const;

    struct PlaceInfo {
        std::u16string name;
        int32_t parent = -1;
    };
    struct EntryInfo {
        std::u16string name;
        uint32_t city = 0;  // place word
        int32_t place = -1;
    };

private:
    int regionCount_ = 0;
    std::vector<PlaceInfo> placeInfo_;
    std::vector<EntryInfo> entryInfo_;
    std::vector<std::u16string> texts_;  // by text index
};

}  // namespace nav::test
