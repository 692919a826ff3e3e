// Bounds-checked little-endian reads over stored bytes.
//
// Every stored format is decoded through this: values are assembled from
// bytes with shifts (no struct overlays, no alignment assumptions), and a
// read past the end sets a sticky error flag and answers 0, so a damaged
// file gives an error at the end of a decode instead of an overrun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace nav {

class ByteReader final {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::byte> bytes) : data_(bytes) {}
    ByteReader(const void* data, size_t size)
        : data_(static_cast<const std::byte*>(data), size) {}

    size_t size() const { return data_.size(); }
    size_t pos() const { return pos_; }
    size_t remaining() const { return pos_ <= data_.size() ? data_.size() - pos_ : 0; }
    bool failed() const { return failed_; }
    bool ok() const { return !failed_; }

    // Moves the cursor; a position past the end fails.
    bool seek(size_t pos);
    bool skip(size_t n);
    // True when n more bytes can be read; does not fail the reader.
    bool has(size_t n) const { return !failed_ && n <= remaining(); }

    uint8_t u8();
    int8_t i8() { return static_cast<int8_t>(u8()); }
    uint16_t u16le();
    int16_t i16le() { return static_cast<int16_t>(u16le()); }
    uint32_t u24le();
    uint32_t u32le();
    int32_t i32le() { return static_cast<int32_t>(u32le()); }
    uint64_t u64le();
    uint16_t u16be();
    uint32_t u32be();
    int32_t i32be() { return static_cast<int32_t>(u32be()); }
    // Copies n bytes out; on overrun copies nothing and fails.
    bool bytes(void* out, size_t n);

    // Reads at an absolute offset without moving the cursor.
    uint8_t u8At(size_t off) const;
    uint16_t u16leAt(size_t off) const;
    uint32_t u32leAt(size_t off) const;

    // A reader over [offset, offset + len) of this one; an empty, failed
    // reader when that window is not inside this one.
    ByteReader slice(size_t offset, size_t len) const;
    std::span<const std::byte> span() const { return data_; }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(data_.data()); }

private:
    bool take(size_t n, size_t& at);

    std::span<const std::byte> data_{};
    size_t pos_ = 0;
    bool failed_ = false;
};

// Little-endian writes for stored formats (fixtures, save files).
inline void PutU16le(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t GetU16le(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32le(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace nav
