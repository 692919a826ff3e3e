// A small card of one search region for the address steps of the search
// engine (streets, street links, split streets, the cities of a street,
// house numbers, crossings, result places, postcodes), written with the
// card builder's low-level section writers on a map of type 4 and opened
// with every reader those steps use.
//
// Places (place table index; parent; level = byte bits 0-2; byte; 16-bit
// value of its name entry, GetValue16):
//   0 Ruritania   top (-1); 0; 0x00;        0x40
//   1 Alton       0;        3; 0x0B (bit 3); 0x60 (0x20 a top place for
//                                           the street rules, 0x40 named)
//   2 North End   1;        4; 0x0C (bit 3); 0x40
//   3 South End   1;        4; 0x0C (bit 3); 0x40
//   4 Berwick     0;        3; 0x03;        0x60
//   5 Old Town    4;        4; 0x0C (bit 3); 0x40
//   6 New Town    4;        4; 0x0C (bit 3); 0x40
// Bit 4 of every byte is clear, so Alton (a town whose districts are not
// areas of their own) and the districts "qualify" (byte bit 3 set, bit 4
// clear); the country does not, nor does Berwick, a municipality divided
// into the districts Old Town and New Town: its area is the one where a
// street name may stand for several streets. Place k's name entry is
// entry k: GetValue32(k) = k, GetIndirect(k) = k (group k holds place k),
// GetOptionalA(k) is the parent's entry (-1 for the top place). The country
// lacks 0x20, so the highest flagged place of a chain is the city: a
// street through Alton and Berwick lies in two top places.
// Country arrays: one country (place 0) with code options.country; with
// 0xFFFF the place table has no country arrays at all (K = 0), so the
// engine's CodeOfPlace answers 0xFFFF.
//
// Name table: name k = place k, one class-0 variant in slot 0. Texts are
// stored alphabetically: 0 Alton, 1 Berwick, 2 New Town, 3 North End,
// 4 Old Town, 5 Ruritania, 6 South End (name 0 -> text 5, 1 -> 0,
// 2 -> 3, 3 -> 6, 4 -> 1, 5 -> 4, 6 -> 2).
//
// Character table: the text cards' (FixtureCodePage: ASCII 0x20-0x7E are
// codes 1-95; search codes 1-10 digits, 11-36 letters A-Z, case folded),
// with one token per letter A to Z (token index = letter - 'A') in every
// row, as the region card has.
//
// Area table (mode options.areaMode, one region whose key is place 0):
//   place words 0 (kind 0, place 2 North End), 1 (place 3 South End),
//   2 (place 4 Berwick), 3 (place 5 Old Town), 4 (place 6 New Town);
//   explicit references: reference 0 = word 0, 1 = word 1, 2 = words 2
//   to 4.
//   entries: 0 "Alton" ref 0, 1 "Alton" ref 1 (a city of two areas),
//   2 "Berwick" ref 2 (one area of three place words). City ids: Alton 0,
//   Berwick 2. Tries: the region's and the all-regions trie list every
//   entry under the letters of its name (cut after 12).
//
// Road names (one record per street, street index = record number; every
// record has the region-table entry (region 0, its own number); name id =
// record offset, see NameId). Alphabetical:
//   0 "A1"          class 2 (a road number; code-page byte 0x80)
//   1 "Border Way"  2 "Cross Road"  3 "Far Lane"  4 "High Street"
//   5 "Long Road"   6 "Mill Lane"   7 "Station Road"   8 "Water Lane"
//   (class 0)
//
// Roads: two level-0 tiles, (0,0) tile 0 and (1,0) tile 1 (tile size 4000
// map units of 1e-5 degree; the map origin at 0/0). Every link lies on
// road level 0 (index = link number in the tile), is a straight polyline
// of its two nodes, 300 to 600 units (about 330 to 660 m) long, and is
// open both ways. Node positions are tile offsets (x east, y north).
//   tile (0,0):
//     0 H0  High Street   (700,1000) -> X (1000,1000)
//     1 H1  High Street   X -> (1300,1000)
//     2 C0  Cross Road    (1000,700) -> X
//     3 C1  Cross Road    X -> (1000,1300); second name "A1"
//     4 M0  Mill Lane     (500,2000) -> (800,2000)
//     5 M1  Mill Lane     (1500,2000) -> (1800,2000)   (M0, M1 apart)
//     6 B0  Border Way    (1000,2500) -> (1400,2500)
//     7 L0  Long Road     (3500,1000) -> Y (east edge of the tile)
//     8 U0  (no name)     (700,1100) -> (1000,1100)   dead ends, near H0
//   tile (1,0):
//     0 L1  Long Road     Y (west edge) -> Z (500,1000)
//     1 F0  Far Lane      Z -> (500,1500)
//     2 S0  Station Road  (1500,2000) -> (1900,2000)   in Old Town
//     3 S1  Station Road  (2500,2000) -> (2900,2000)   in New Town (apart)
//     4 W0  Water Lane    (1500,3000) -> (1900,3000)   in Berwick itself
//     5 W1  Water Lane    (2500,3000) -> (2900,3000)   in Old Town (apart)
//   X joins H0, H1, C0, C1 (four arms); Y is the tile border where L0 goes
//   on as L1 (an edge node on each side); Z joins L1 and F0 (two arms,
//   a crossing of Long Road and Far Lane in Berwick). Other ends are dead
//   ends.
//
// Link names (one entry per name, kind 0): every link its street's name;
// C1 "Cross Road" then "A1"; U0 none. C0 "Cross Road" then a number label
// whose number is the record offset of "Far Lane" (a label's word is not a
// name id, though it reads as Far Lane's).
//
// Layer A (places; first side / second side):
//   H0 2/2, H1 3/3, C0 2/2, C1 2/2, M0 2/2, M1 3/3, B0 2/3, L0 2/2, U0 2/2,
//   L1 5/5, F0 5/5, S0 5/5, S1 6/6, W0 4/4 (no district), W1 5/5.
// So Station Road is two streets of one name in two districts of Berwick,
// and Water Lane a street partly outside any district.
// Layer B (postcode areas = set-1 indexes, see Postcode):
//   1 "AL1 1AA" on North End sides, 2 "AL1 2BB" on South End sides,
//   3 "BW2 3CC" on every side in Berwick, except H1: first side 2, second
//   side 1. So B0 1/2, H1 2/1, L1, F0, S0, S1, W0 and W1 3/3.
//
// Street table (map type 4, one region from tile (0,0)): street k has its
// links tile by tile, ascending (Link(street, k) in this order):
//   A1 [C1]; Border Way [B0]; Cross Road [C0, C1]; Far Lane [F0];
//   High Street [H0, H1]; Long Road [L0, L1] (two tiles); Mill Lane
//   [M0, M1]; Station Road [S0, S1]; Water Lane [W0, W1].
// House numbers (High Street only; one set of kind 0 per link):
//   H0 first side 1..99 every number, second side 2..20 even;
//   H1 first side 101..199 odd, second side 102..198 even.
// Street-table places: cities by area reference, each with its streets
// and position link:
//   0 (North End): A1, Border Way, Cross Road, High Street, Long Road,
//     Mill Lane; position C0 (not H0: link 0 of tile (0,0) is the
//     all-zero LinkRef, which reads as no position)
//   1 (South End): Border Way, High Street, Mill Lane; position H1
//   2 (Berwick, Old Town, New Town): Far Lane, Long Road, Station Road,
//     Water Lane; position L1
// postcode places by set-1 index: 0 "AL1" none (no position); 1 "AL1 1AA"
// as city 0 (position H0); 2 "AL1 2BB" as city 1 plus High Street (H1's
// first side), position H1; 3 "BW2 3CC" as city 2, position L1.
// The street-name trie lists each street under the letters of its first
// word and (with kTrieSecondKind) of each later word, cut after 12.
//
// Postcode table: one region, flags 0x01 (shown); sets 0 and 1 each hold,
// ascending, 0 "AL1", 1 "AL1 1AA", 2 "AL1 2BB", 3 "BW2 3CC" (text codes);
// set 0 has positions (absolute map units, the middle of a link of the area:
// AL1 none (0/0), AL1 1AA at M0's middle (650,2000), AL1 2BB at M1's
// middle (1650,2000), BW2 3CC at F0's middle in tile (1,0): (4500,1250))
// and no link table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nav/mapdb/link_names.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/house_number_table.h"
#include "nav/test/search_card.h"

namespace nav::test {

// Place table indexes.
inline constexpr int32_t kAddrRuritania = 0;
inline constexpr int32_t kAddrAlton = 1;
inline constexpr int32_t kAddrNorthEnd = 2;
inline constexpr int32_t kAddrSouthEnd = 3;
inline constexpr int32_t kAddrBerwick = 4;
inline constexpr int32_t kAddrOldTown = 5;
inline constexpr int32_t kAddrNewTown = 6;
// The street table's section in the text cards' numbering.
inline constexpr uint32_t kSecStreetTable = 23;

struct AddressCardOptions {
    uint16_t country = 276;  // ISO 3166 numeric of the region's top place; 0xFFFF: the place table has no code
    uint8_t areaMode = 0;    // area table mode
};

// The search readers (card, page, places, names, areas, postcodes) are
// SearchCardBase's; the street and road readers are the card's own.
class AddressCard final : public SearchCardBase {
public:
    explicit AddressCard(const AddressCardOptions& options = {});
    ~AddressCard();

    // Writes the card and opens every reader: 0, or the first error.
    int Open();

    // Every pointer filled (roads = &roads; network and geometry null:
    // the road view stands for them).
    search::AddressReaders Readers();

    // Lookups; -1 for an unknown name.
    int32_t Place(std::u16string_view name) const;   // place table index
    int32_t City(std::u16string_view name) const;    // first area entry of that name
    int32_t Street(std::u16string_view name) const;  // street index (= road-name number)
    int32_t NameId(std::u16string_view name) const;  // road-name record offset
    // The street's k-th link (street table order), no side bits; a
    // LinkRef of word 0xFFFF when there is none.
    LinkRef Link(std::u16string_view street, int k) const;
    int32_t Postcode(std::u16string_view code) const;  // set-1 index of the code

    RoadNameLayer roadNames;
    search::HouseNumberTable streets;  // opened on page with the road names' count
    TileIndex tileIndex;               // the text layers' own index
    LinkNameLayer linkNames;
    LinkPlaceLayer linkPlacesA;  // places (hierarchy 1)
    LinkPlaceLayer linkPlacesB;  // postcode areas (hierarchy 0)
    RoadView roads;

private:
    AddressCardOptions options_;
    std::vector<uint32_t> nameIds_;  // by street index
};

}  // namespace nav::test
