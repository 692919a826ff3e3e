// A set of unsigned indexes over a closed range, and the short name record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace nav {

class ByteReader;

// Bit k of the range [low, high] is bit (k mod 8) of byte k / 8. Indexes
// outside the range, and every call on a set without range, do nothing
// (Test answers false).
//
// Lowest()/Highest() only widen on Set (Clear leaves them), so they bound
// the set bits: owners scan from Lowest() to Highest() inclusive instead of
// over the whole range. With nothing set since the last reset, Lowest() is
// 0xFFFFFFFF and Highest() is 0, so such a scan runs zero times.
class BitSet final {
public:
    static constexpr uint32_t kNoLow = 0xFFFFFFFFu;

    BitSet() = default;

    // high < low frees the bits and returns to the no-range state.
    // Otherwise (high - low + 8) / 8 bytes, all clear. False when the
    // bytes cannot be had; the set is then without range.
    bool SetRange(uint32_t low, uint32_t high);
    // Moves the high end to n, keeping the bits in range and clearing new
    // ones; lowest/highest are lowered to n when above it. Nothing when n is
    // the high end or below the low end. False when the bytes cannot be had
    // (the set is then without range).
    bool ExtendTo(uint32_t n);
    // Every byte 0xFF, the spare bits of the last byte included.
    void SetAll();
    void ClearAll();
    void Set(uint32_t index);
    void Clear(uint32_t index);
    bool Test(uint32_t index) const;

    // Copies the source whole (range, lowest and highest set index, bits);
    // a source without bits leaves the target without range and empty.
    static void Assign(BitSet* target, const BitSet& source);

    bool HasRange() const { return !bits_.empty(); }
    uint32_t Low() const { return low_; }
    uint32_t High() const { return high_; }
    uint32_t Lowest() const { return lowest_; }
    uint32_t Highest() const { return highest_; }
    size_t ByteCount() const { return bits_.size(); }
    // The raw bytes, for owners that store a set in a block.
    std::span<uint8_t> Bytes() { return bits_; }
    std::span<const uint8_t> Bytes() const { return bits_; }

private:
    bool InRange(uint32_t index) const { return !bits_.empty() && index >= low_ && index <= high_; }

    uint32_t low_ = kNoLow;
    uint32_t high_ = 0;
    uint32_t lowest_ = kNoLow;
    uint32_t highest_ = 0;
    std::vector<uint8_t> bits_;
};

// A name of at most 30 UTF-16 units as kept in stored points, plans, routes
// and profiles. Units behind the name are zero.
struct ShortName {
    static constexpr size_t kMaxUnits = 30;
    static constexpr size_t kStoredSize = 61;  // 60 bytes of units, length byte
    static constexpr uint8_t kFlagBit = 0x80;  // meaning belongs to the owner

    std::array<char16_t, kMaxUnits> units{};
    uint8_t lengthByte = 0;  // bits 0-6 unit count (0..30), bit 7 owner flag

    size_t Length() const { return lengthByte & 0x7F; }
    bool Flag() const { return (lengthByte & kFlagBit) != 0; }
    std::u16string_view View() const { return {units.data(), Length()}; }
};

// Clears the record, takes count modulo 128 capped at 30, copies that many
// units (none when source is null) and sets the flag bit when flag != 0.
void SetShortName(ShortName* record, const char16_t* source, uint32_t count, int flag);

// The stored form: 30 units little-endian, then the length byte.
void WriteShortName(const ShortName& name, std::span<uint8_t, ShortName::kStoredSize> out);
// Reads 61 bytes; a stored count above 30 is cut to 30 (the flag kept).
// False (record cleared) when the reader runs out.
bool ReadShortName(ByteReader& reader, ShortName* out);

}  // namespace nav
