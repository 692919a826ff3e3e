// Bounds-checked reads over stored bytes: the one decoding kit.
//
// Every stored format is decoded through this: values are assembled from
// bytes with shifts (no struct overlays, no alignment assumptions), and a
// read past the end sets a sticky error flag and answers 0, so a damaged
// file gives an error at the end of a decode instead of an overrun.
//
// Tables are taken once, when a block is parsed, as small views that know
// their element count: take() checks count x size against the bytes left,
// and the views answer 0 for an index outside them afterwards. So a parser
// states the layout in one pass (take, align, take ...), checks failed()
// once, and its accessors index without pointer arithmetic.
//
//   ByteReader r(block, size);
//   const uint16_t count = r.u16le();
//   LeArray<uint16_t> lengths = r.array<uint16_t>(count);
//   PackedArray classes = r.packed(count, 3);
//   r.align(4);
//   RecordArray records = r.records(count, 12);
//   if (r.failed()) return kFormatError;
//
// Views point into the reader's bytes and live no longer than they do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace nav {

template <typename T>
class LeArray;
class PackedArray;
class RecordArray;

class ByteReader final {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::byte> bytes) : data_(bytes) {}
    explicit ByteReader(std::span<const uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}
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
    // Skips padding to the next multiple of `to` bytes from the start of
    // the reader; fails when the padding runs past the end.
    bool align(size_t to);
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
    int16_t i16be() { return static_cast<int16_t>(u16be()); }
    uint32_t u32be();
    int32_t i32be() { return static_cast<int32_t>(u32be()); }
    // Copies n bytes out; on overrun copies nothing and fails.
    bool bytes(void* out, size_t n);

    // The next n bytes, and the cursor moves past them. Fewer left: the
    // reader fails and the answer is empty with no data. A take of 0 bytes
    // from a reader over bytes still points into them (data() not null).
    std::span<const uint8_t> take(size_t n);
    // The same bytes as a reader of their own, its cursor at their start;
    // a failed, empty reader on overrun.
    ByteReader takeReader(size_t n);
    // count little-endian values of T (count x sizeof(T) bytes).
    template <typename T>
    LeArray<T> array(size_t count);
    // count values of `bits` bits each (0 to 32), packed from bit 0 of the
    // first byte on: (count x bits + 7) / 8 bytes.
    PackedArray packed(size_t count, unsigned bits);
    // count records of recordSize bytes each.
    RecordArray records(size_t count, size_t recordSize);

    // Reads at an absolute offset without moving the cursor; 0 when the
    // value is not wholly inside the bytes. The reader does not fail.
    uint8_t u8At(size_t off) const;
    uint16_t u16leAt(size_t off) const;
    uint32_t u32leAt(size_t off) const;
    uint16_t u16beAt(size_t off) const;
    uint32_t u32beAt(size_t off) const;

    // A reader over [offset, offset + len) of this one; an empty, failed
    // reader when that window is not inside this one.
    ByteReader slice(size_t offset, size_t len) const;
    std::span<const std::byte> span() const { return data_; }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(data_.data()); }

private:
    friend class RecordArray;

    // Reserves n bytes at the cursor: their offset in `at`, or false (and
    // failed) when fewer remain.
    bool advance(size_t n, size_t& at);
    // Takes count x unit bytes, failing on overflow as on overrun.
    std::span<const uint8_t> takeUnits(size_t count, size_t unit);
    static ByteReader Failed();

    std::span<const std::byte> data_{};
    size_t pos_ = 0;
    bool failed_ = false;
};

// count little-endian integers of type T, stored back to back.
template <typename T>
class LeArray final {
    static_assert(std::is_integral_v<T> &&
                  (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8));

public:
    LeArray() = default;
    // Over whole values of the bytes (a partial last value is not one).
    explicit LeArray(std::span<const uint8_t> bytes)
        : bytes_(bytes.first(bytes.size() / sizeof(T) * sizeof(T))) {}

    size_t size() const { return bytes_.size() / sizeof(T); }
    bool empty() const { return bytes_.empty(); }
    // Taken from bytes, possibly with no values; false for a default view
    // and for a failed take.
    bool present() const { return bytes_.data() != nullptr; }
    // Value k; 0 outside the array.
    T operator[](size_t k) const {
        if (k >= size()) return 0;
        const uint8_t* p = bytes_.data() + k * sizeof(T);
        std::make_unsigned_t<T> v = 0;
        for (size_t b = 0; b < sizeof(T); ++b) {
            v = static_cast<std::make_unsigned_t<T>>(v | (std::make_unsigned_t<T>{p[b]} << (8 * b)));
        }
        return static_cast<T>(v);
    }
    std::span<const uint8_t> bytes() const { return bytes_; }

private:
    std::span<const uint8_t> bytes_{};
};

// count unsigned values of a fixed bit width, least significant bit first.
class PackedArray final {
public:
    PackedArray() = default;
    // Needs (count x bits + 7) / 8 bytes; fewer give an empty view.
    PackedArray(std::span<const uint8_t> bytes, size_t count, unsigned bits);

    size_t size() const { return count_; }
    unsigned bits() const { return bits_; }
    bool present() const { return bytes_.data() != nullptr; }
    // Value k; 0 outside the array and for a width of 0.
    uint32_t operator[](size_t k) const;
    // Bytes count values of the width take.
    static size_t BytesFor(size_t count, unsigned bits) { return (count * bits + 7) / 8; }

private:
    std::span<const uint8_t> bytes_{};
    size_t count_ = 0;
    unsigned bits_ = 0;
};

// count records of a fixed size.
class RecordArray final {
public:
    RecordArray() = default;
    // Over whole records of the bytes; a size of 0 gives an empty view.
    RecordArray(std::span<const uint8_t> bytes, size_t recordSize);

    size_t size() const { return count_; }
    size_t recordSize() const { return recordSize_; }
    bool present() const { return bytes_.data() != nullptr; }
    // A reader over record k (cursor at its start); outside the array an
    // empty, failed reader.
    ByteReader operator[](size_t k) const;

private:
    std::span<const uint8_t> bytes_{};
    size_t recordSize_ = 0;
    size_t count_ = 0;
};

// The hot paths of parsers stay inline.
inline bool ByteReader::advance(size_t n, size_t& at) {
    if (failed_ || n > remaining()) {
        failed_ = true;
        return false;
    }
    at = pos_;
    pos_ += n;
    return true;
}

inline std::span<const uint8_t> ByteReader::take(size_t n) {
    size_t at;
    if (!advance(n, at)) return {};
    return {data() + at, n};
}

inline std::span<const uint8_t> ByteReader::takeUnits(size_t count, size_t unit) {
    if (unit != 0 && count > SIZE_MAX / unit) {
        failed_ = true;
        return {};
    }
    return take(count * unit);
}

template <typename T>
LeArray<T> ByteReader::array(size_t count) {
    return LeArray<T>(takeUnits(count, sizeof(T)));
}

inline uint8_t ByteReader::u8() {
    size_t at;
    return advance(1, at) ? data()[at] : 0;
}

inline uint16_t ByteReader::u16le() {
    size_t at;
    if (!advance(2, at)) return 0;
    const uint8_t* p = data() + at;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t PackedArray::operator[](size_t k) const {
    if (k >= count_ || bits_ == 0) return 0;
    const uint8_t* p = bytes_.data();
    if (bits_ == 1) return (p[k >> 3] >> (k & 7)) & 1u;
    uint32_t v = 0;
    const size_t at = k * bits_;
    for (unsigned b = 0; b < bits_; ++b) {
        const size_t bit = at + b;
        if (p[bit >> 3] & (1u << (bit & 7))) v |= 1u << b;
    }
    return v;
}

inline ByteReader RecordArray::operator[](size_t k) const {
    if (k >= count_) return ByteReader::Failed();
    return ByteReader(bytes_.subspan(k * recordSize_, recordSize_));
}

// Little-endian writes for stored formats (fixtures, save files).
inline void PutU16le(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Unchecked reads for bytes already known to be there (tests, writers).
// Readers of stored data use ByteReader.
inline uint16_t GetU16le(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32le(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace nav
