// What the fuzz targets of the search tables, the stored route lists and
// the point-of-interest sets take as input, the small cards and save files
// they put it in, and the encoders the seed writer shares with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "nav/cardbuilder/text_writers.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"

namespace nav::fuzz {

// Sections of the text layers in a map of type 4 without optional groups.
inline constexpr uint32_t kCodePageSection = 1;
inline constexpr uint32_t kNameTableSection = 20;
inline constexpr uint32_t kPostcodeTableSection = 21;
inline constexpr uint32_t kAreaTableSection = 22;

// fuzz_code_page, fuzz_name_table, fuzz_postcode_table, fuzz_area_table: the map's name
// form (byte: 0 16-bit names, 1 one-byte codes through the character
// table, 2 plain bytes, by its value mod 3), the language code of each
// slot (byte n mod 5, then n bytes), then the bytes of the section.
struct TextSectionInput {
    uint8_t nameForm = 1;
    std::vector<uint8_t> languages{0};
    std::vector<uint8_t> section;
};
std::vector<uint8_t> EncodeTextSection(const TextSectionInput& in);
TextSectionInput DecodeTextSection(std::span<const uint8_t> bytes);

// A sound character table for the map's slots: the shared table holds
// ASCII 0x20 to 0x7E (codes 1 to 95), every slot a few letters of its own;
// digits and capitals have search codes, and the last row a few tokens.
cardbuilder::CodePageSpec SmallCodePage(size_t slots);

// The area table target's character table by slot count and name form,
// built once: SmallCodePage with ß typed as two codes (S, S) and kAreaRows
// region rows (regions 0 to kAreaRows - 2, then all regions) whose tokens
// are the digits, then the letters, one code each: AreaToken gives a
// letter's or digit's token index.
inline constexpr int kAreaRows = 4;
const std::vector<uint8_t>& AreaCodePageSection(size_t slots, uint8_t nameForm);
uint16_t AreaToken(char16_t c);

// The names the area table target's areas refer to, by text index, in the
// stored form of the map's name form: 0 Bern, 1 Basel, 2 Berg, 3 Stans,
// 4 Staad, 5 Steg, 6 Gampel, 7 Biel (second text Bienne), 8 Straße,
// 9 Au 2. Built once a name form.
inline constexpr uint32_t kAreaNameCount = 10;
const std::vector<uint8_t>& AreaNameTableSection(uint8_t nameForm);

// What a target's checks of a reader's answers end with when one fails:
// the broken promise on stderr, then abort. kUntouched fills the words
// past the room a reader is given, to see that it wrote none of them.
void Expect(bool ok, const char* what);
inline constexpr uint32_t kUntouched = 0xDEADBEEFu;

// Sections a target keeps sound around the input's: a character table in
// place of SmallCodePage's, and others by their section number (the name
// table beside the area table). Borrowed for the call.
struct FixedSections {
    const std::vector<uint8_t>* codePage = nullptr;
    std::vector<std::pair<uint32_t, const std::vector<uint8_t>*>> sections;
};

// A map of type 4 with the input's header, the input's section at the
// given one and the character table (unless that is the input's), in
// small plain pages, opened from memory with the map header and character
// table parts as the program opens a card. Open answers MapDb::Open's
// error (-1000 when the card cannot be built).
class TextMap {
public:
    TextMap();
    ~TextMap();
    TextMap(const TextMap&) = delete;
    TextMap& operator=(const TextMap&) = delete;

    int Open(const TextSectionInput& in, uint32_t section) { return Open(in, section, FixedSections{}); }
    int Open(const TextSectionInput& in, uint32_t section, const FixedSections& fixed);
    MapDb& db() { return db_; }

private:
    ContainerFile file_{1};
    MapDb db_;
};

// The bytes of a small text map for the point-of-interest target's main
// file (built once).
const std::vector<uint8_t>& SmallMapBytes();

// fuzz_plan_lists: the block kind (byte: bit 0 own routes, else route
// plans; bit 1 the frame and checksum are made good for the version; bit
// 4 loaded through the save files, else only decoded; bits 2-3 the twin
// copies: 0 both the block, 1 only the even record, 2 only the odd one, 3
// the odd one a damaged copy of the block), the version (byte), then the
// block's bytes (up to the block's size; the rest zero).
struct PlanListInput {
    bool ownRoutes = false;
    bool frame = true;
    bool store = true;
    uint8_t copies = 0;
    uint8_t version = 10;
    std::vector<uint8_t> block;
};
std::vector<uint8_t> EncodePlanList(const PlanListInput& in);
PlanListInput DecodePlanList(std::span<const uint8_t> bytes);

// fuzz_last_route: a flag (byte: bit 0 the frame and checksum are made
// good) and the block's bytes (8192 at most; the rest zero).
std::vector<uint8_t> EncodeLastRoute(bool frame, std::span<const uint8_t> block);

// fuzz_poi_sets: u32 length n, n bytes of the set's container, then the
// bytes of its icon picture.
std::vector<uint8_t> EncodePoiSet(std::span<const uint8_t> container, std::span<const uint8_t> icon);

// A folder of its own under the system's temp folder, removed at exit.
const std::filesystem::path& ScratchFolder();
void WriteHostFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);
std::vector<uint8_t> ReadHostFile(const std::filesystem::path& path);

}  // namespace nav::fuzz
