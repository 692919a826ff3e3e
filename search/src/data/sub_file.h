// Opening a search sub-file: the section the layer numbering gives a slot,
// its magic and its fixed counts.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_text.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav::search {

// Opens the slot's section into stream with its size in bytes and reads
// counts.size() bytes at countsAt: 0; -105 when the map has no such
// section (or, with emptyIsMissing, keeps it empty, as cards without the
// table do); -101 when the magic at 16 is not magic or the counts are not
// there. The stream is left empty on failure.
inline int OpenSubFile(MapDb* db, int slot, bool emptyIsMissing, uint16_t magic, uint64_t countsAt,
                       std::span<uint8_t> counts, std::unique_ptr<MapStream>* stream, uint64_t* bytes) {
    stream->reset();
    const uint8_t section = db ? db->layers().Section(slot) : LayerNumbering::kAbsent;
    if (section == LayerNumbering::kAbsent) return kMapErrMissing;
    std::unique_ptr<MapStream> s = OpenMapStream(db, section);
    if (!s) return kMapErrMissing;
    *bytes = SectionBytesOf(*s);
    if (*bytes == 0 && emptyIsMissing) return kMapErrMissing;
    uint8_t head[18];
    if (!ReadExactAt(*s, 0, head, sizeof head) || GetU16le(head + 16) != magic ||
        !ReadExactAt(*s, countsAt, counts.data(), counts.size())) {
        return kMapErrFormat;
    }
    *stream = std::move(s);
    return 0;
}

}  // namespace nav::search
