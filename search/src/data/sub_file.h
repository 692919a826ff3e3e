// Opening a search sub-file: the section the layer numbering gives a slot,
// its magic and its fixed counts.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_text.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav::search {

// The first numbering slot of a feature type's group of five (feature
// table, tile set, name index, category index and one more); -1 for a
// type without one.
inline int FeatureGroupSlot(int type) {
    switch (type) {
        case 0: return kSlotFeatureGroup0;
        case 1: return kSlotMapType2First;
        case 2: return kSlotOptionalGroups;
        case 3: return kSlotOptionalGroups + 5;
        case 5: return kSlotOptionalGroups + 10;
        case 6: return kSlotOptionalGroups + 15;
        case 7: return kSlotOptionalGroups + 20;
        default: return -1;
    }
}

// Opens the slot's section into stream with its size in bytes and reads
// counts.size() bytes at countsAt: 0; -105 when the map has no such
// section or keeps it empty (as cards without the table do); -101 when
// the magic at 16 is not magic or the counts are not there. The stream is
// left empty on failure.
inline int OpenSubFile(MapDb* db, int slot, uint16_t magic, uint64_t countsAt, std::span<uint8_t> counts,
                       std::unique_ptr<MapStream>* stream, uint64_t* bytes) {
    stream->reset();
    const uint8_t section = db ? db->layers().Section(slot) : LayerNumbering::kAbsent;
    if (section == LayerNumbering::kAbsent) return kMapErrMissing;
    std::unique_ptr<MapStream> s = OpenMapStream(db, section);
    if (!s) return kMapErrMissing;
    *bytes = SectionBytesOf(*s);
    if (*bytes == 0) return kMapErrMissing;
    uint16_t version = 0;
    if (!ReadTextSectionHead(*s, countsAt, counts.data(), counts.size(), &version) || version != magic) {
        return kMapErrFormat;
    }
    *stream = std::move(s);
    return 0;
}

}  // namespace nav::search
