// Name characters of the map: how the text layers turn stored name
// characters into UTF-16, and the small helpers every text layer reader
// shares (bit-packed link tables, section sizes).
//
// A map stores names either in 16-bit characters (name character form 0 of
// the map header) or in one-byte codes. One-byte codes are decoded through
// the map's character table when the form is 1, else each byte is taken as
// the unit of the same value. The character table is read by the search
// library; it registers itself as a MapDb part (MapDbPartKind::kCodePage)
// and the map readers reach it through the NameCharacters interface.
//
// Thread: decoding changes no state; any thread may decode through a
// loaded table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "nav/mapdb/map_db.h"

namespace nav {

class MapStream;

// The character table as the map readers use it.
class NameCharacters : public MapDbPart {
public:
    // Writes codes.size() units into out (which holds at least as many):
    // one unit per code of the language slot. Codes that the table does
    // not hold come out as U+FFFD.
    virtual void Decode(std::span<const uint8_t> codes, std::span<char16_t> out, int slot) const = 0;
};

// The database's character table, or null when none is loaded.
const NameCharacters* GetNameCharacters(const MapDb* db);

inline constexpr char16_t kUndecodable = 0xFFFD;

// Decodes stored name characters of one map: the character width and the
// table come from the database when the decoder is set up.
class MapTextDecoder final {
public:
    MapTextDecoder() = default;
    // Takes the name character form from the map header and the table
    // from the database (either may be missing: one-byte plain codes).
    explicit MapTextDecoder(const MapDb* db);

    // Bytes per stored character: 2 for form 0, else 1.
    int width() const { return width_; }
    int form() const { return form_; }
    // Decodes count characters from bytes (count x width bytes) into out
    // (count units). Form 0 characters are little-endian UTF-16 units.
    void Decode(std::span<const uint8_t> bytes, size_t count, int slot, char16_t* out) const;
    // The same into a string.
    std::u16string DecodeString(std::span<const uint8_t> bytes, size_t count, int slot) const;

private:
    const NameCharacters* table_ = nullptr;
    int form_ = 1;
    int width_ = 1;
};

// Entry i of a bit-packed table of w-bit entries (least significant bit
// first); 0 for width 0 and for an entry that does not lie wholly inside
// the table's bytes. Widths above 32 read as 32.
uint32_t BitIndexOf(uint32_t i, unsigned w, std::span<const uint8_t> table);

// The bytes a section of the stream's file can hold (pages x page size);
// 0 when the section does not exist.
uint64_t SectionBytesOf(const MapStream& stream);
// Reads exactly n bytes at a section offset; false when they are not all
// there.
bool ReadExactAt(MapStream& stream, uint64_t offset, void* out, size_t n);
// Reads what the text sections without a block layer begin with: the
// version word at byte 16 (into *version), which must be 0x2000 or 0x2002,
// and n header bytes at offset at. False when either is missing or the
// version is another.
bool ReadTextSectionHead(MapStream& stream, uint64_t at, void* header, size_t n, uint16_t* version);

}  // namespace nav
