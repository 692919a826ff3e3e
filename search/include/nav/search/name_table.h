// The map's name table (slot 135): names of places and areas, each with
// variants in the map's languages and of four classes.
//
// Section: 0 identifier (16), 16 u16 magic 0x2000, 512 u32 N names,
// 516 u32 V variants, 520 u32 T texts, 524 u32 (bits 24-31 longest text),
// 528 N x u32 names (bits 24-31 variants, 0-23 first variant), V x u32
// variants (bits 30-31 class, 24-29 language slot, 0-22 text), T x u32
// texts (bits 24-31 length, 0-23 first character), the characters (1 byte,
// or 2 for the map's 16-bit names). A slot whose language carries a second
// text stores its length right after the text and the second text after.
//
// Every index is checked against its table and every text against the
// section; what does not fit reads as no name.
//
// Thread: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/map_text.h"

namespace nav {
class MapHeader;
}

namespace nav::search {

class NameTable final {
public:
    static constexpr uint16_t kMagic = 0x2000;
    static constexpr int kAnyClass = 255;

    NameTable() = default;
    ~NameTable() { Close(); }
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;

    // 0, -105, -101 or -104.
    int Open(MapDb* db);
    void Close();
    bool isOpen() const { return stream_ != nullptr; }

    uint32_t nameCount() const { return n_; }
    // The variant count of a name and its first variant (0 for a name
    // outside the table).
    int GetVariantRange(uint32_t name, uint32_t* first) const;
    // The length of a text and its first character (0 outside).
    int GetTextRange(uint32_t text, uint32_t* first);
    // The best variant for a language code: exact language, else a
    // language-neutral text (code 0), else the first that passes the class
    // filter (255: any class). 1, or 0 when none qualifies.
    int ChooseVariant(uint32_t name, int classFilter, int language, int* slot, uint32_t* first, int* length);
    int ReadEntry(uint32_t name, int language, int* slot, uint32_t* first);
    // Decodes n characters from the first one; with both second outs also
    // the second text (up to 256 units) and its length.
    int ReadText(uint32_t first, int slot, int n, char16_t* out, int* secondLength = nullptr,
                 char16_t* secondOut = nullptr);
    int ReadVariantText(uint32_t name, int classFilter, int language, int maxLength, std::u16string* out,
                        int* languageCode, uint32_t* first);
    // -1 for a name outside the table; 0 when it has fewer than two
    // variants or none of its first 64 has the text; else 1 for class 3
    // (and 0 otherwise) with the variant's slot.
    int IsVariantClass3(uint32_t text, uint32_t name, int* slot);
    // The name of a place or area entry in a language, at most capacity
    // characters: its length (0 when none); the chosen variant's class and
    // the entry's index when asked.
    int ReadName(uint32_t entry, int language, int capacity, std::u16string* out, uint8_t* category = nullptr,
                 uint32_t* index = nullptr);
    // The language code of a language slot (0: neutral, and for a slot the
    // map does not have).
    int LanguageOfSlot(int slot) const;

private:
    uint32_t Variant(uint32_t v);
    bool PickVariant(uint32_t name, int classFilter, int language, uint32_t* chosen);

    std::unique_ptr<MapStream> stream_;
    const MapHeader* header_ = nullptr;
    MapTextDecoder decoder_;
    uint64_t sectionBytes_ = 0;
    uint32_t n_ = 0, v_ = 0, t_ = 0;
    uint8_t longest_ = 0;
    uint64_t namesAt_ = 0, variantsAt_ = 0, textsAt_ = 0, charsAt_ = 0;
    std::vector<uint32_t> names_;
    std::vector<uint8_t> buffer_;
};

}  // namespace nav::search
