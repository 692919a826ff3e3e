#include "nav/search/postcode_table.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_text.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav::search {

namespace {

constexpr uint64_t kPostcodeCountsAt = 512;
constexpr uint64_t kFlagsAt = 518;

// Bytes of one stored number for a count of digits in all.
int BytesForDigits(int digits) {
    if (digits < 3) return 1;
    if (digits < 5) return 2;
    if (digits < 8) return 3;
    return 4;
}

}  // namespace

int PostcodeTable::Open(MapDb* db) {
    Close();
    const uint8_t section = db ? db->layers().Section(kSlotPostcodeTable) : LayerNumbering::kAbsent;
    if (section == LayerNumbering::kAbsent || !(stream_ = OpenMapStream(db, section))) {
        Close();
        return kMapErrMissing;
    }
    sectionBytes_ = SectionBytesOf(*stream_);
    // Cards without postcodes keep the section empty.
    if (sectionBytes_ == 0) {
        Close();
        return kMapErrMissing;
    }
    uint8_t head[18];
    uint8_t counts[2];
    if (!ReadExactAt(*stream_, 0, head, sizeof head) || GetU16le(head + 16) != kMagic ||
        !ReadExactAt(*stream_, kPostcodeCountsAt, counts, sizeof counts)) {
        Close();
        return kMapErrFormat;
    }
    const size_t r = counts[0];
    linkFlag_ = counts[1];
    width_ = MapTextDecoder(db).width();
    // Region flags, then the four word arrays and the trailer offset.
    const size_t b = (kFlagsAt + r + 3) & ~size_t{3};
    const size_t span = b - kFlagsAt + 16 * r + 4;
    try {
        std::vector<uint8_t> raw(span);
        if (!ReadExactAt(*stream_, kFlagsAt, raw.data(), raw.size())) {
            Close();
            return kMapErrFormat;
        }
        ByteReader in(raw);
        regions_.resize(r);
        for (Region& g : regions_) g.flags = in.u8();
        in.seek(b - kFlagsAt);
        for (Region& g : regions_) g.descriptor[0] = in.u32le();
        for (Region& g : regions_) g.offset[0] = in.u32le();
        for (Region& g : regions_) g.descriptor[1] = in.u32le();
        for (Region& g : regions_) g.offset[1] = in.u32le();
        if (!in.ok()) {
            Close();
            return kMapErrFormat;
        }
    } catch (const std::bad_alloc&) {
        Close();
        return kMapErrNoMemory;
    }
    uint32_t before[2] = {0, 0};
    for (Region& g : regions_) {
        for (int k = 0; k < 2; ++k) {
            g.before[k] = before[k];
            // At most 255 regions of 24-bit counts: no wrap.
            before[k] += g.count(k);
        }
    }
    return kMapOk;
}

void PostcodeTable::Close() {
    stream_.reset();
    regions_.clear();
    sectionBytes_ = 0;
    linkFlag_ = 0;
    selRegion_ = kNoRegion;
    selKind_ = -1;
    codes_ = 0;
}

int PostcodeTable::SelectSet(int kind, int region) {
    if (kind != 0 && kind != 1) return -1;
    if (region == selRegion_ && kind == selKind_) return 0;
    if (!stream_ || region < 0 || region >= regionCount()) return -1;
    const Region& g = regions_[static_cast<size_t>(region)];
    const uint32_t d = g.descriptor[kind];
    const uint32_t c = d & 0xFFFFFF;
    if (c == 0) return -1;
    const bool numeric = (d & 0x80000000u) != 0;
    const int digits2 = static_cast<int>((d >> 28) & 7), digits1 = static_cast<int>((d >> 24) & 0xF);
    const uint64_t s = g.offset[kind];
    uint8_t n = 0;
    if (!ReadExactAt(*stream_, s, &n, 1)) return -1;
    uint64_t at = s + 1;
    if (width_ == 2 && (at & 1)) ++at;
    at += uint64_t{n} * static_cast<uint64_t>(width_);
    at = (at + 3) & ~uint64_t{3};
    at += 4 * uint64_t{n};
    if (kind == 0) at += 8 * uint64_t{c};
    uint64_t refs = 0;
    uint64_t end = at;
    if (!numeric) {
        refs = at;
        at += 4 * uint64_t{c};
        end = at;
    } else {
        end = at + uint64_t{c} * static_cast<uint64_t>(BytesForDigits(digits1 + digits2));
    }
    // A set whose tables or numbers run past the section is refused.
    if (end > sectionBytes_) return -1;
    selRegion_ = region;
    selKind_ = kind;
    dash_ = (g.flags & 0x80) != 0;
    numeric_ = numeric;
    digits1_ = digits1;
    digits2_ = digits2;
    bytesPerCode_ = BytesForDigits(digits1 + digits2);
    codes_ = c;
    refsAt_ = refs;
    dataAt_ = at;
    return 0;
}

int PostcodeTable::GetCodeText(uint32_t i, int maxLength, char16_t* out) {
    if (!stream_ || selKind_ < 0 || i >= codes_) return -1;
    const int cap = std::min(maxLength, kMaxCodeText);
    if (cap <= 0) return 0;
    if (numeric_) {
        uint8_t b[4] = {};
        const size_t k = static_cast<size_t>(bytesPerCode_);
        if (!ReadExactAt(*stream_, dataAt_ + uint64_t{i} * k, b, k)) return -1;
        uint32_t v = 0;
        for (size_t j = k; j-- > 0;) v = (v << 8) | b[j];
        char text[64];
        int n = 0;
        if (digits2_ == 0) {
            n = std::snprintf(text, sizeof text, "%0*u", digits1_, v);
        } else {
            uint32_t scale = 1;
            for (int j = 0; j < digits2_; ++j) scale *= 10;
            n = std::snprintf(text, sizeof text, "%0*u%c%0*u", digits1_, v / scale, dash_ ? '-' : ' ', digits2_,
                              v % scale);
        }
        n = std::clamp(n, 0, std::min(cap, static_cast<int>(sizeof text) - 1));
        for (int j = 0; j < n; ++j) out[j] = static_cast<char16_t>(static_cast<unsigned char>(text[j]));
        return n;
    }
    uint8_t ref[4];
    if (!ReadExactAt(*stream_, refsAt_ + 4 * uint64_t{i}, ref, 4)) return -1;
    const uint32_t e = GetU32le(ref);
    const int n = std::min(static_cast<int>(e >> 24), cap);
    const size_t w = static_cast<size_t>(width_);
    uint8_t chars[kMaxCodeText * 2];
    if (!ReadExactAt(*stream_, dataAt_ + uint64_t{e & 0xFFFFFF} * w, chars, static_cast<size_t>(n) * w)) return -1;
    // Two-byte characters are little-endian units; one-byte ones are taken
    // as the unit of the same value.
    for (int j = 0; j < n; ++j) {
        const size_t at = static_cast<size_t>(j) * w;
        out[j] = w == 2 ? static_cast<char16_t>(chars[at] | (chars[at + 1] << 8)) : static_cast<char16_t>(chars[at]);
    }
    return n;
}

int PostcodeTable::GetNumberedCodeText(uint32_t number, int maxLength, char16_t* out) {
    for (int r = 0; r < regionCount(); ++r) {
        const Region& g = regions_[static_cast<size_t>(r)];
        if (number - g.before[1] >= g.count(1) || number < g.before[1]) continue;
        if (SelectSet(1, r) != 0) return 0;
        return std::max(0, GetCodeText(number - g.before[1], maxLength, out));
    }
    return 0;
}

}  // namespace nav::search
