/*
 * Keeps one flag bit for each index of a range, and converts short names to and from a fixed-size
 * stored form. SetRange fixes the range and empties it, ExtendTo moves its upper end, and Set,
 * Clear and Test do nothing for an index outside it. An index sits at bit k % 8 of byte k / 8,
 * where k = index - low_. A stored name is its 16-bit units, little-endian, then one byte with
 * length and flag.
 */
#include "nav/core/bit_set.h"

#include <algorithm>
#include <new>

#include "nav/core/byte_reader.h"

namespace nav {

// An inverted range asks for no range and succeeds; running out of memory ends in the same state
// but answers false. Low 5 and high 12 need (7 + 8) / 8 = 1 byte, high 13 needs 2.
bool BitSet::SetRange(uint32_t low, uint32_t high) {
    if (high >= low) {
        // 64-bit: a range near the top of the index space must not wrap to
        // a tiny array that later indexes would overrun.
        const uint64_t bytes = (uint64_t{high} - low + 8) / 8;
        try {
            bits_.resize(static_cast<size_t>(bytes));
            low_ = low;
            high_ = high;
            ClearAll();
            return true;
        } catch (const std::bad_alloc&) {
            // Fall through to the no-range state: every later call does nothing.
        }
    }
    std::vector<uint8_t>().swap(bits_);
    low_ = kNoLow;
    high_ = 0;
    lowest_ = kNoLow;
    highest_ = 0;
    return high < low;
}

// An n below low_ changes nothing and still answers true. When memory runs out the whole set is
// dropped, not just the extension.
bool BitSet::ExtendTo(uint32_t n) {
    if (n == high_ || n < low_) return true;
    const uint64_t bytes = (uint64_t{n} - low_ + 8) / 8;
    try {
        bits_.resize(static_cast<size_t>(bytes), uint8_t{0});
    } catch (const std::bad_alloc&) {
        SetRange(1, 0);
        return false;
    }
    high_ = n;
    if (lowest_ > n) lowest_ = n;
    if (highest_ > n) highest_ = n;
    return true;
}

void BitSet::Assign(BitSet* target, const BitSet& source) {
    if (target == nullptr || target == &source) return;
    if (source.bits_.empty()) {
        *target = BitSet();
        return;
    }
    target->bits_ = source.bits_;
    target->low_ = source.low_;
    target->high_ = source.high_;
    target->lowest_ = source.lowest_;
    target->highest_ = source.highest_;
}

void BitSet::SetAll() {
    std::fill(bits_.begin(), bits_.end(), uint8_t{0xFF});
    if (!bits_.empty()) {
        lowest_ = low_;
        highest_ = high_;
    }
}

void BitSet::ClearAll() {
    std::fill(bits_.begin(), bits_.end(), uint8_t{0});
    lowest_ = kNoLow;
    highest_ = 0;
}

void BitSet::Set(uint32_t index) {
    if (!InRange(index)) return;
    const uint32_t k = index - low_;
    bits_[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
    lowest_ = std::min(lowest_, index);
    highest_ = std::max(highest_, index);
}

// lowest_ and highest_ are not narrowed here, so afterwards they may lie outside the bits still
// set.
void BitSet::Clear(uint32_t index) {
    if (!InRange(index)) return;
    const uint32_t k = index - low_;
    bits_[k / 8] &= static_cast<uint8_t>(~(1u << (k % 8)));
}

bool BitSet::Test(uint32_t index) const {
    if (!InRange(index)) return false;
    const uint32_t k = index - low_;
    return (bits_[k / 8] >> (k % 8)) & 1u;
}

void SetShortName(ShortName* record, const char16_t* source, uint32_t count, int flag) {
    *record = ShortName{};
    // The modulo comes before the cap, so a count of 130 is taken as 2.
    size_t n = std::min<size_t>(count % 128, ShortName::kMaxUnits);
    if (source == nullptr) n = 0;
    std::copy(source, source + n, record->units.begin());
    record->lengthByte = static_cast<uint8_t>(n | (flag != 0 ? ShortName::kFlagBit : 0));
}

void WriteShortName(const ShortName& name, std::span<uint8_t, ShortName::kStoredSize> out) {
    for (size_t i = 0; i < ShortName::kMaxUnits; ++i) {
        PutU16le(&out[2 * i], static_cast<uint16_t>(name.units[i]));
    }
    out[2 * ShortName::kMaxUnits] = name.lengthByte;
}

bool ReadShortName(ByteReader& reader, ShortName* out) {
    *out = ShortName{};
    if (!reader.has(ShortName::kStoredSize)) {
        reader.skip(ShortName::kStoredSize);  // marks the reader failed
        return false;
    }
    ShortName name;
    for (auto& u : name.units) u = static_cast<char16_t>(reader.u16le());
    const uint8_t len = reader.u8();
    // The stored length is capped so that lengthByte cannot claim more units than the array holds.
    const uint8_t count = std::min<uint8_t>(len & 0x7F, ShortName::kMaxUnits);
    name.lengthByte = static_cast<uint8_t>(count | (len & ShortName::kFlagBit));
    *out = name;
    return true;
}

}  // namespace nav
