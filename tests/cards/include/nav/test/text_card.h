// Small map cards for the text layer tests: road tiles of plain dead-end
// links (the tile index and link counts the layers index by), the map
// header, and text sections given as bytes, written with the card
// builder and opened with the map header and the character table parts.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "nav/cardbuilder/road_map_writer.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_layer.h"
#include "nav/test/temp_dir.h"

namespace nav::test {

// Sections of the text layers in a map of type 4 without optional groups.
inline constexpr uint32_t kSecCodePage = 1;
inline constexpr uint32_t kSecGuidance = 13;
inline constexpr uint32_t kSecPlaces = 14;
inline constexpr uint32_t kSecPostcodes = 15;
inline constexpr uint32_t kSecLinkNames = 16;
inline constexpr uint32_t kSecLinkRefs = 17;
inline constexpr uint32_t kSecRoadNames = 18;
inline constexpr uint32_t kSecPlaceTable = 19;
inline constexpr uint32_t kSecNameTable = 20;
inline constexpr uint32_t kSecPostcodeTable = 21;
inline constexpr uint32_t kSecAux = 29;
inline constexpr uint32_t kSecTmcLocations = 32;
inline constexpr uint32_t kSecTmcTexts = 33;

// The fixture's character table: the shared table holds ASCII 0x20 to
// 0x7E (codes 1 to 95), each language slot its own characters after them.
inline constexpr char16_t kSlotChars[] = u"äöüßéèàç";
cardbuilder::CodePageSpec FixtureCodePage(int slots);
// Codes of a text under that table (slot characters from kSlotChars).
std::vector<uint8_t> FixtureCodes(std::u16string_view text);

// A block layer section with one block per listed tile.
std::vector<uint8_t> BlockSection(const char* name, uint16_t version, std::vector<uint8_t> specific,
                                  const std::map<uint32_t, std::vector<uint8_t>>& blocks);

class TextCard;
// The fixture's character table with one slot, one tile whose link 0 lies
// on the road named `road` and in `place` on both sides (link 1 without
// name or place): the start of a card for address texts.
void AddNamedLinkInPlace(TextCard& card, std::u16string_view road, uint32_t place);

class TextCard final {
public:
    TextCard();
    ~TextCard();
    TextCard(const TextCard&) = delete;
    TextCard& operator=(const TextCard&) = delete;

    cardbuilder::MapHeaderFields header;  // name form 1, one neutral slot

    // Tiles are numbered in the order they are added; links on level 4.
    void AddTile(int16_t column, int16_t row, int links);
    // A tile drawn by hand (its record names column and row).
    void AddRawTile(cardbuilder::RoadTileBlocks tile) { tiles_.push_back(std::move(tile)); }
    void SetSection(uint32_t section, std::vector<uint8_t> bytes) { sections_[section] = std::move(bytes); }

    // Writes and opens the card: MapDb::Open's answer (0 when it opened).
    // With extended the TMC sections are numbered. Without the character
    // table part only the map header is loaded.
    int Open(bool extended = false, bool withCodePage = true);
    MapDb& db() { return db_; }
    TileIndex& tiles() { return index_; }

    TempDir dir;
    // The container's page size (a power of two): small pages make the
    // readers' walks cross pages.
    uint8_t pageShift = 12;

private:
    std::vector<cardbuilder::RoadTileBlocks> tiles_;
    std::map<uint32_t, std::vector<uint8_t>> sections_;
    ContainerFile file_{1};
    MapDb db_;
    TileIndex index_;
};

}  // namespace nav::test
