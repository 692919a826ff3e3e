#include "nav/cardbuilder/display_layer_writer.h"

#include <algorithm>
#include <cstring>

#include "writers/byte_sink.h"

namespace nav::cardbuilder {

namespace {

constexpr uint32_t kNoRows = 0xFFFFFFFFu;
constexpr int kLevels = 6;

void Packed(ByteSink& s, DisplayPoint p) {
    s.u8(p.x & 0xFF);
    s.u8(p.y & 0xFF);
    s.u8(((p.x >> 8) & 0x0F) | ((p.y >> 8) & 0x0F) << 4);
}

bool PointOk(DisplayPoint p) { return p.x < 4096 && p.y < 4096; }

uint32_t WidthOf(uint64_t v) {
    uint32_t w = 1;
    while (w < 4 && (v >> (8 * w)) != 0) ++w;
    return w;
}

void UintLe(ByteSink& s, uint64_t v, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) s.u8(static_cast<uint32_t>(v >> (8 * i)) & 0xFF);
}

}  // namespace

uint32_t MaxRecordPoints(const AreaBlockContent& c) {
    size_t m = 0;
    for (const auto& a : c.areas) {
        size_t n = 0;
        for (const auto& r : a.rings) n += r.size();
        m = std::max(m, n);
    }
    for (const auto& l : c.lines) m = std::max(m, l.points.size());
    return static_cast<uint32_t>(m);
}

uint32_t MaxRoadPoints(const RoadBlockContent& c) {
    size_t m = 0;
    for (const auto& g : c.groups) {
        for (const auto& r : g) m = std::max(m, r.points.size());
    }
    return static_cast<uint32_t>(m);
}

bool EncodeAreaBlock(const AreaBlockContent& c, std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    const size_t counts[4] = {c.areas.size(), c.lines.size(), c.symbols.size(), c.labels.size()};
    if (counts[0] + counts[1] + counts[2] + counts[3] == 0) return true;
    // The records of each section, laid out from offset 0; areas begin on
    // an even offset of the block and keep every record on one.
    ByteSink sec[4];
    for (const auto& a : c.areas) {
        if (a.rings.size() > 255) return (*error = "area with more than 255 rings", false);
        sec[0].u8(a.type);
        sec[0].u8(static_cast<uint32_t>(a.rings.size()));
        for (const auto& r : a.rings) {
            if (r.size() > 0x7FFF) return (*error = "area ring with more than 32767 points", false);
            sec[0].u16(static_cast<uint32_t>(r.size()));
        }
        for (const auto& r : a.rings) {
            for (const auto& p : r) {
                if (!PointOk(p)) return (*error = "area point outside the tile range", false);
                Packed(sec[0], p);
            }
        }
        sec[0].align(2);
    }
    for (const auto& l : c.lines) {
        if (l.points.size() > 255) return (*error = "line with more than 255 points", false);
        sec[1].u8(l.type);
        sec[1].u8(static_cast<uint32_t>(l.points.size()));
        for (const auto& p : l.points) {
            if (!PointOk(p)) return (*error = "line point outside the tile range", false);
            Packed(sec[1], p);
        }
    }
    for (const auto& s : c.symbols) {
        sec[2].u16(static_cast<uint16_t>(s.type));
        Packed(sec[2], s.point);
    }
    for (const auto& l : c.labels) {
        sec[3].u8((l.nameRef ? 0x80u : 0u) | (l.labelClass & 7u));
        Packed(sec[3], l.point);
        if (l.nameRef) {
            sec[3].u32(l.nameId);
        } else {
            if (l.text.size() > 255) return (*error = "place label text longer than 255 bytes", false);
            sec[3].u8(l.codePage);
            sec[3].u8(static_cast<uint32_t>(l.text.size()));
            sec[3].bytes({reinterpret_cast<const uint8_t*>(l.text.data()), l.text.size()});
        }
    }
    uint32_t countWidth = 1;
    for (size_t n : counts) {
        if (n > 0xFFFF) return (*error = "more than 65535 records of one kind in a tile", false);
        if (n > 0xFF) countWidth = 2;
    }
    int present = 0;
    for (size_t n : counts) present += n > 0 ? 1 : 0;
    // The offset width decides the head's size, which moves the offsets:
    // take the least width whose offsets fit.
    for (uint32_t ow = 1; ow <= 4; ++ow) {
        size_t at = 1 + present * (countWidth + ow);
        at += at & 1;
        size_t offsets[4] = {};
        size_t end = at;
        for (int s = 0; s < 4; ++s) {
            offsets[s] = end;
            end += sec[s].pos();
        }
        if (ow < 4 && (end >> (8 * ow)) != 0) continue;
        ByteSink b;
        uint32_t flags = (countWidth == 2 ? 0x20u : 0u) | ((ow - 1) << 6);
        for (int s = 0; s < 4; ++s) flags |= counts[s] > 0 ? (1u << s) : 0u;
        b.u8(flags);
        for (int s = 0; s < 4; ++s) {
            if (counts[s] == 0) continue;
            UintLe(b, counts[s], countWidth);
            UintLe(b, offsets[s], ow);
        }
        b.padTo(at);
        for (auto& s : sec) b.bytes(s.data());
        *out = b.take();
        return true;
    }
    *error = "area block too large";
    return false;
}

bool EncodeRoadBlock(const RoadBlockContent& c, std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    int groups = 0;
    size_t roads = 0;
    size_t points = 0;
    for (int g = 0; g < 5; ++g) {
        if (!c.groups[g].empty()) groups = g + 1;
        roads += c.groups[g].size();
        for (const auto& r : c.groups[g]) {
            if (r.points.size() > 255) return (*error = "road with more than 255 points", false);
            points += r.points.size();
        }
    }
    if (roads == 0 && c.labels.empty()) return true;
    if (points > 0xFFFF || roads > 0xFFFF) return (*error = "more than 65535 road points in a tile", false);
    if (c.labels.size() > 255) return (*error = "more than 255 road labels in a tile", false);
    std::string text;
    for (const auto& l : c.labels) {
        if (l.kind == DisplayRoadLabel::Kind::kText) {
            if (l.text.size() > 63) return (*error = "road label text longer than 63 bytes", false);
            text += l.text;
        }
    }
    if (text.size() > 0xFFFF) return (*error = "more than 65535 bytes of road label text", false);

    ByteSink b;
    b.u8(static_cast<uint32_t>(groups));
    b.u8(static_cast<uint32_t>(c.labels.size()));
    b.u16(static_cast<uint32_t>(text.size()));
    b.u16(static_cast<uint32_t>(points));
    for (int g = 0; g < groups; ++g) b.u16(static_cast<uint32_t>(c.groups[g].size()));
    uint32_t first = 0;
    std::vector<const DisplayRoad*> all;
    for (int g = 0; g < groups; ++g) {
        for (const auto& r : c.groups[g]) {
            b.u16(first);
            first += static_cast<uint32_t>(r.points.size());
            all.push_back(&r);
        }
    }
    for (size_t i = 0; i < all.size(); i += 2) {
        auto nibble = [](const DisplayRoad& r) {
            return (r.kind & 3u) | (r.flag1 ? 4u : 0u) | (r.flag2 ? 8u : 0u);
        };
        b.u8(nibble(*all[i]) | (i + 1 < all.size() ? nibble(*all[i + 1]) << 4 : 0u));
    }
    for (const DisplayRoad* r : all) {
        for (const auto& p : r->points) {
            if (!PointOk(p)) return (*error = "road point outside the tile range", false);
            Packed(b, p);
        }
    }
    if (!c.labels.empty()) {
        b.align(4);
        uint32_t textAt = 0;
        for (const auto& l : c.labels) {
            switch (l.kind) {
                case DisplayRoadLabel::Kind::kNameRef: b.u32(l.nameId & 0x3FFFFFFFu); break;
                case DisplayRoadLabel::Kind::kText:
                    b.u32(0x40000000u | (uint32_t{l.codePage} & 0x7F) << 23 | 0x00400000u |
                          static_cast<uint32_t>(l.text.size()) << 16 | textAt);
                    textAt += static_cast<uint32_t>(l.text.size());
                    break;
                case DisplayRoadLabel::Kind::kNumber:
                    b.u32(0x40000000u | (uint32_t{l.codePage} & 0x7F) << 23 | (l.number & 0x1FFFFF));
                    break;
            }
        }
        b.bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        for (const auto& l : c.labels) Packed(b, l.position);
        for (const auto& l : c.labels) b.u8(l.angle);
    }
    *out = b.take();
    return true;
}

DisplayLayerWriter::DisplayLayerWriter(Kind kind) : kind_(kind) {}

void DisplayLayerWriter::SetBlock(int level, int32_t column, int32_t row, std::vector<uint8_t> bytes) {
    if (bytes.empty() || level < 0 || level >= kLevels) return;
    blocks_[{level, row, column}] = std::move(bytes);
}

void DisplayLayerWriter::NotePoints(uint32_t n) { maxPoints_ = std::max(maxPoints_, n); }

bool DisplayLayerWriter::Build(std::vector<uint8_t>* out, std::string* error) const {
    ByteSink s;
    const char* name = kind_ == Kind::kRoads ? "road display" : "area display";
    std::array<uint8_t, 16> nameBytes{};
    std::memcpy(nameBytes.data(), name, std::strlen(name));
    s.bytes(nameBytes);
    s.u16(0x1500);
    s.u16(0x2000);
    const size_t largestAt = s.pos();
    s.u32(0);
    s.u32(0);
    const size_t levelsAt = s.pos();
    s.zeros(12 * kLevels);
    s.padTo(256);
    if (kind_ == Kind::kAreas) {
        s.zeros(1024);
        s.u32(maxPoints_);
    } else {
        s.u8(std::min<uint32_t>(maxPoints_, 255));
    }
    s.align(8);

    uint32_t largest = 0;
    for (int level = 0; level < kLevels; ++level) {
        const size_t at = levelsAt + 12 * level;
        auto lo = blocks_.lower_bound({level, INT32_MIN, INT32_MIN});
        auto hi = blocks_.lower_bound({level + 1, INT32_MIN, INT32_MIN});
        if (lo == hi) {
            s.put32At(at + 8, kNoRows);
            continue;
        }
        int32_t c0 = INT32_MAX, c1 = INT32_MIN, r0 = INT32_MAX, r1 = INT32_MIN;
        for (auto it = lo; it != hi; ++it) {
            const auto [l, r, c] = it->first;
            c0 = std::min(c0, c);
            c1 = std::max(c1, c);
            r0 = std::min(r0, r);
            r1 = std::max(r1, r);
        }
        if (c0 < INT16_MIN || c1 > INT16_MAX || r0 < INT16_MIN || r1 > INT16_MAX) {
            *error = "display tile outside the 16-bit tile range";
            return false;
        }
        s.put16At(at, static_cast<uint16_t>(c0));
        s.put16At(at + 2, static_cast<uint16_t>(c1));
        s.put16At(at + 4, static_cast<uint16_t>(r0));
        s.put16At(at + 6, static_cast<uint16_t>(r1));
        s.put32At(at + 8, static_cast<uint32_t>(s.pos()));
        const size_t rowTable = s.pos();
        s.zeros(12 * static_cast<size_t>(r1 - r0 + 1));
        for (int32_t row = r0; row <= r1; ++row) {
            auto rlo = blocks_.lower_bound({level, row, INT32_MIN});
            auto rhi = blocks_.lower_bound({level, row + 1, INT32_MIN});
            if (rlo == rhi) continue;
            const int32_t first = std::get<2>(rlo->first);
            const int32_t last = std::get<2>(std::prev(rhi)->first);
            // Offsets and sizes in 8-byte units from the row's first block.
            uint64_t offset = 0, maxOffset = 0, maxSize = 0;
            for (auto it = rlo; it != rhi; ++it) {
                const uint64_t units = (it->second.size() + 7) / 8;
                maxOffset = offset;
                maxSize = std::max(maxSize, units);
                offset += units;
            }
            const uint32_t ow = WidthOf(maxOffset), sw = WidthOf(maxSize);
            if ((maxSize >> (8 * sw)) != 0 || (ow == 4 && (maxOffset >> 32) != 0)) {
                *error = "display block too large";
                return false;
            }
            const size_t entries = s.pos();
            if (entries > 0x0FFFFFFF) {
                *error = "display layer section too large";
                return false;
            }
            auto it = rlo;
            offset = 0;
            for (int32_t col = first; col <= last; ++col) {
                if (it != rhi && std::get<2>(it->first) == col) {
                    const uint64_t units = (it->second.size() + 7) / 8;
                    UintLe(s, offset, ow);
                    UintLe(s, units, sw);
                    offset += units;
                    ++it;
                } else {
                    UintLe(s, 0, ow);
                    UintLe(s, 0, sw);
                }
            }
            s.align(8);
            const size_t base = s.pos();
            for (auto b = rlo; b != rhi; ++b) {
                s.bytes(b->second);
                s.align(8);
                largest = std::max<uint32_t>(largest, static_cast<uint32_t>((b->second.size() + 7) / 8 * 8));
            }
            if (s.pos() > 0xFFFFFFFFu) {
                *error = "display layer section too large";
                return false;
            }
            const size_t rec = rowTable + 12 * static_cast<size_t>(row - r0);
            s.put16At(rec, static_cast<uint16_t>(first));
            s.put16At(rec + 2, static_cast<uint32_t>(last - first + 1));
            s.put32At(rec + 4, (ow - 1) << 30 | (sw - 1) << 28 | static_cast<uint32_t>(entries));
            s.put32At(rec + 8, static_cast<uint32_t>(base));
        }
    }
    s.put32At(largestAt, largest);
    *out = s.take();
    return true;
}

}  // namespace nav::cardbuilder
