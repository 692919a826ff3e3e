// What the fuzz targets of the map's text layers take as input: a small
// card written once per variant with the card builder's text writers (a
// few tiles of named, placed, signposted links, the place table and the
// TMC tables), and an edit of ONE text section of it, applied in memory
// before the card is opened from memory as the program opens a card. The
// queries each target makes are those the program makes of the readers.
//
// Input (little-endian):
//    0 byte section: which of the target's sections (mod their number)
//    1 byte options: bits 0-1 card variant (mod kVariants), bit 2 road
//      names are case-folded for display
//    2 byte place: 0 the section's bytes; k > 0 the block of tile
//      (k - 1) mod tiles (sections that are block layers; the others
//      take the section's bytes)
//    3 byte mode (mod 3): 0 the data overwrites from the offset on (and
//      extends the bytes past their end), 1 the data replaces `cut` bytes
//      at the offset, 2 the bytes end at the offset and the data follows
//    4 u32 offset (mod the edited bytes' length + 1)
//    8 u16 cut
//   10 the data
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_layer.h"

namespace nav::fuzz::maptexts {

// The text sections of the card.
enum class Section : uint8_t {
    kGuidance,
    kPlaces,
    kPostcodes,
    kLinkNames,
    kLinkRefs,
    kRoadNames,
    kPlaceTable,
    kAux,
    kTmcLocations,
    kTmcTexts,
};

// Card variants: 0 map type 4 with one-byte names through the character
// table (guidance 0x2004, place table and TMC 0x2002); 1 map type 1 with
// 16-bit names (guidance 0x2002, place table and TMC 0x2000); 2 map type
// 2 with plain one-byte names (guidance 0x2000, the tables 0x2002).
inline constexpr int kVariants = 3;

// Tiles of the card: column, row and link count; the last one has no
// block in any text layer.
struct TileSpec {
    int16_t column;
    int16_t row;
    uint16_t links;
};
inline constexpr std::array<TileSpec, 3> kTiles = {{{0, 0, 6}, {1, 0, 4}, {0, 1, 3}}};

enum class Mode : uint8_t { kOverwrite = 0, kReplace = 1, kCutAndAppend = 2 };

struct Edit {
    uint8_t section = 0;
    uint8_t variant = 0;
    bool foldNames = false;
    uint8_t place = 0;  // 0 the section, k > 0 the block of tile k - 1
    Mode mode = Mode::kOverwrite;
    uint32_t offset = 0;
    uint16_t cut = 0;
    std::vector<uint8_t> data;
};
std::vector<uint8_t> EncodeEdit(const Edit& e);
Edit DecodeEdit(std::span<const uint8_t> bytes);

// The sound card's pieces (for the seed writer to aim its edits): the
// bytes of a section, and of a tile's block in a block layer section
// (empty when the tile has none or the section is no block layer).
const std::vector<uint8_t>& SectionBytes(int variant, Section s);
const std::vector<uint8_t>& BlockBytes(int variant, Section s, size_t tile);
bool IsBlockLayer(Section s);

// The card's bytes with the edit applied to the section it picks among
// the given ones; empty when the card builder refuses them.
std::vector<uint8_t> EditedCard(std::span<const Section> sections, const Edit& e);

// The card opened from memory with the map header and character table
// parts and its tile index, numbered as the program numbers a card.
class OpenedCard {
public:
    OpenedCard();
    ~OpenedCard();
    OpenedCard(const OpenedCard&) = delete;
    OpenedCard& operator=(const OpenedCard&) = delete;

    bool Open(std::vector<uint8_t> bytes);
    MapDb& db() { return db_; }
    TileIndex& tiles() { return tiles_; }

private:
    ContainerFile file_{1};
    MapDb db_;
    TileIndex tiles_;
};

// The queries of each group of readers, over every tile of kTiles, one
// tile the map does not hold, and every link of a tile and one past.
void QueryNames(OpenedCard& card);
void QueryPlaces(OpenedCard& card);
void QueryGuidance(OpenedCard& card);
void QueryTmc(OpenedCard& card);

// One run of a target: decodes the input, edits the card, opens it and
// runs the queries. Always 0.
int Run(std::span<const uint8_t> input, std::span<const Section> sections, void (*query)(OpenedCard&));

}  // namespace nav::fuzz::maptexts
