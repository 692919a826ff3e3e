// Places of the road links and the place hierarchy: per tile, the places
// on both sides of every link (LinkPlaceLayer: administrative places in
// slot 129, postcode areas in slot 130), one 32-bit reference per link
// (LinkRefLayer, slot 132), the place table (PlaceTable, slot 134) and the
// small auxiliary section of the navigation engine (NaviAuxTable, slot
// 144).
//
// Link place / link reference block (offsets from the block start):
//    0 u16 E entries   2 byte bits 0-4 link index width W (0: every link
//    starts at entry 0)   3 byte not read   4 E x u32 entries
//    then the link index: packed, one W-bit entry position per link.
// Place entry: bits 0-23 place (0xFFFFFF none), bit 29 first side (the
// side of direction 0x4000), bit 30 second side (0x8000), bit 31 another
// entry of the link follows.
//
// Place table section:
//    0 name (16)  16 u16 version 0x2000 or 0x2002
//  512 u32 A name entries  516 u32 P places  520 u32 G group entries
//  524 byte K countries  525 byte flags (bit 7 related names, bit 6 name
//      values)  526 K x u16 country codes, K x u16 dialling codes,
//      K x u16 country flags (bits 10-11 speed unit, 2 = mph)
//  then A x u16 name flags; align 4: A x u32 group index, G x u32 group
//  entries (a place each); related names (0x2002: u32 X, (A + X) x u32;
//  0x2000: A x u32); name values A x u32; P x u32 name entry, P x u32
//  parent (-1 top), P x u32 and P x u16 not read, P place bytes (bits
//  0-2 level, 0 = country).
//
// Thread: a reader belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/link_table_layer.h"

namespace nav {

class PlaceTable;

inline constexpr uint32_t kNoPlace = 0xFFFFFF;

// The shape the place and reference blocks share.
class LinkEntryLayer : public LinkTableLayer {
public:
    uint16_t entryCount() const { return static_cast<uint16_t>(entries_.size()); }

protected:
    int Parse() override;
    void ClearParts() override;
    // The link's first entry position, or -1 when none.
    int64_t FirstEntry(uint32_t link) const;

    unsigned indexWidth_ = 0;
    LeArray<uint32_t> entries_;
    std::span<const uint8_t> linkIndex_;
};

class LinkPlaceLayer final : public LinkEntryLayer {
public:
    static constexpr uint16_t kVersion = 0x2000;

    // hierarchy 1: the places (slot 129); 0: the postcode areas (130).
    // 0, -105 or -101.
    int Open(TileIndex* index, MapDb* db, int hierarchy);
    int hierarchy() const { return hierarchy_; }

    // The places on the first and second side (-1 for none); answers the
    // link's first raw entry (0 when none).
    uint32_t GetPlaces(uint32_t link, int32_t* first, int32_t* second) const;
    // The link's places side by side, padded with -1 to one length:
    // the length, or -1 when a list would exceed the capacity.
    int GetPlacesEx(uint32_t link, int32_t* first, int32_t* second, int capacity) const;
    // 1 when the link lies in the place on a side (directly, or through
    // an ancestor of the given level in the place instance), with the
    // sides as 0x4000, 0x8000 or 0xC000; else 0.
    int MatchPlace(PlaceTable& places, int level, int32_t place, uint32_t link, uint16_t* sides) const;

private:
    int hierarchy_ = 1;
};

class LinkRefLayer final : public LinkEntryLayer {
public:
    static constexpr uint16_t kVersion = 0x2000;

    // Slot 132: 0, -105 or -101.
    int Open(TileIndex* index, MapDb* db);
    uint8_t option() const { return option_; }
    // 1 with the link's reference, or 0 with -1 when the tile has none
    // for the link.
    int GetRef(uint32_t link, uint32_t* ref) const;

private:
    uint8_t option_ = 0;
};

class PlaceTable final {
public:
    // 0, -105, -101 or -104.
    int Open(MapDb* db);
    void Close();
    bool isOpen() const { return stream_ != nullptr; }

    uint16_t version() const { return version_; }
    uint32_t nameEntryCount() const { return a_; }
    uint32_t placeCount() const { return p_; }
    uint32_t groupCount() const { return g_; }
    uint8_t countryCount() const { return k_; }
    // Country arrays by country (a top place): 0 outside them.
    uint16_t CountryCode(int country) const { return At(codes_, country); }
    uint16_t DiallingCode(int country) const { return At(dialling_, country); }
    uint16_t CountryFlags(int country) const { return At(flags_, country); }

    // Place accessors: -1 (or 0 for the byte) for a place outside the
    // table or a value that cannot be read.
    int32_t GetParent(int32_t place);
    int GetByte(int32_t place, uint8_t* out);
    int32_t GetValue32(int32_t place);
    // Name entry accessors, likewise bounded by their tables.
    uint16_t GetValue16(int32_t entry, uint16_t* out);
    int32_t GetIndirectA(int32_t entry);
    int32_t GetIndirectB(int32_t group);
    int32_t GetIndirect(int32_t entry) { return GetIndirectB(GetIndirectA(entry)); }
    int32_t GetOptionalA(int32_t entry);
    int32_t GetOptionalB(int32_t entry);

private:
    static uint16_t At(const std::vector<uint16_t>& v, int k) {
        return k >= 0 && static_cast<size_t>(k) < v.size() ? v[static_cast<size_t>(k)] : 0;
    }
    // The u32 (or u16, u8) at table + size x index, when index < count.
    bool ReadValue(uint64_t table, uint32_t count, int64_t index, size_t size, uint32_t* out);

    std::unique_ptr<MapStream> stream_;
    uint16_t version_ = 0;
    uint32_t a_ = 0, p_ = 0, g_ = 0, x_ = 0;
    uint8_t k_ = 0;
    uint8_t flagsByte_ = 0;
    std::vector<uint16_t> codes_, dialling_, flags_;
    uint64_t nameFlagsAt_ = 0, groupIndexAt_ = 0, groupsAt_ = 0;
    int64_t relatedAt_ = -1, valuesAt_ = -1;
    uint64_t placeNamesAt_ = 0, parentsAt_ = 0, placeBytesAt_ = 0;
};

class NaviAuxTable final {
public:
    // Slot 144: 0, -105 or -101.
    int Open(MapDb* db);
    void Close() { stream_.reset(); }
    uint16_t version() const { return version_; }
    uint32_t value() const { return value_; }
    uint8_t byte() const { return byte_; }

private:
    std::unique_ptr<MapStream> stream_;
    uint16_t version_ = 0;
    uint32_t value_ = 0;
    uint8_t byte_ = 0;
};

// The top of a place's parent chain (its country) as a byte; 255 for
// place -1. A chain that does not end within the table's place count
// (a damaged table whose parents form a cycle) ends there.
uint8_t GetTopPlace(PlaceTable& places, int32_t place);

}  // namespace nav
