/*
 * Turns the name bytes of a map into UTF-16 and supplies the bounds-checked reads and bit-packed
 * lookups that go with them. The decoder settles the character form once, from the map header, and
 * Decode then follows that choice for each string. ReadTextSectionHead relies on ReadExactAt,
 * which in turn checks the range against SectionBytesOf before it touches the stream.
 */
#include "nav/mapdb/map_text.h"

#include "nav/core/byte_reader.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_header.h"

namespace nav {

const NameCharacters* GetNameCharacters(const MapDb* db) {
    return db ? dynamic_cast<const NameCharacters*>(db->part(MapDbPartKind::kCodePage)) : nullptr;
}

MapTextDecoder::MapTextDecoder(const MapDb* db) {
    const MapHeader* header = GetMapHeader(db);
    // Without a header the map is treated as form 1, one byte per character through the table.
    form_ = header ? header->nameForm() : 1;
    width_ = form_ == 0 ? 2 : 1;
    table_ = form_ == 1 ? GetNameCharacters(db) : nullptr;
}

void MapTextDecoder::Decode(std::span<const uint8_t> bytes, size_t count, int slot, char16_t* out) const {
    // Only whole characters count: 5 bytes at width 2 hold 2, and the odd byte is ignored.
    const size_t have = bytes.size() / static_cast<size_t>(width_);
    const size_t n = count < have ? count : have;
    if (width_ == 2) {
        for (size_t k = 0; k < n; ++k) {
            out[k] = static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
        }
    } else if (table_) {
        table_->Decode(bytes.first(n), std::span<char16_t>(out, n), slot);
    } else {
        for (size_t k = 0; k < n; ++k) out[k] = bytes[k];
    }
    // Exactly count units are written even when the bytes run out, so out needs room for count.
    for (size_t k = n; k < count; ++k) out[k] = kUndecodable;
}

std::u16string MapTextDecoder::DecodeString(std::span<const uint8_t> bytes, size_t count, int slot) const {
    std::u16string s(count, u'\0');
    Decode(bytes, count, slot, s.data());
    return s;
}

uint32_t BitIndexOf(uint32_t i, unsigned w, std::span<const uint8_t> table) {
    if (w == 0) return 0;
    if (w > 32) w = 32;
    const uint64_t bit = uint64_t{i} * w;
    const uint64_t last = bit + w - 1;
    if (last / 8 >= table.size()) return 0;
    uint64_t v = 0;
    // Gathers the bytes holding the value, lowest first, at most five for 32 bits. For i = 3 and w
    // = 5 the bits are 15 to 19, so bytes 1 and 2 are joined, shifted right by 7 and masked with
    // 31.
    for (uint64_t b = bit / 8, k = 0; b <= last / 8; ++b, ++k) v |= uint64_t{table[b]} << (8 * k);
    v >>= bit % 8;
    return w >= 32 ? static_cast<uint32_t>(v) : static_cast<uint32_t>(v & ((uint64_t{1} << w) - 1));
}

uint64_t SectionBytesOf(const MapStream& s) {
    MapDb* db = s.db();
    if (!db) return 0;
    const ContainerFile* file = s.isExtra() ? db->extraFile(0) : db->mainFile();
    if (!file || s.section() >= file->header().sections.size()) return 0;
    return uint64_t{file->header().sections[s.section()].pageCount} << file->pageShift();
}

bool ReadExactAt(MapStream& s, uint64_t offset, void* out, size_t n) {
    if (n == 0) return true;
    // The first test also keeps the cast to 32 bits below from losing anything.
    if (offset > 0xFFFFFFFFu || offset + n > SectionBytesOf(s)) return false;
    return s.ReadAt(out, n, static_cast<uint32_t>(offset)) == n;
}

bool ReadTextSectionHead(MapStream& s, uint64_t at, void* header, size_t n, uint16_t* version) {
    uint8_t head[18];
    if (!ReadExactAt(s, 0, head, sizeof head) || !ReadExactAt(s, at, header, n)) return false;
    *version = ByteReader(head, sizeof head).u16leAt(16);
    // An unsupported version still leaves header and version filled in; a failed read leaves
    // version untouched.
    return *version == 0x2000 || *version == 0x2002;
}

}  // namespace nav
