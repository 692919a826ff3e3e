/*
 * Reads numbers, byte runs and sub-ranges from a byte span without going past its end. The
 * sequential calls move pos_ and share failed_, so a caller can read many fields and test for
 * failure once, as the zeros returned on failure are also valid values. The calls ending in At
 * take an offset from the start of the span and touch neither pos_ nor failed_.
 */
#include "nav/core/byte_reader.h"

#include <cstring>

namespace nav {

ByteReader ByteReader::Failed() {
    ByteReader bad;
    bad.failed_ = true;
    return bad;
}

// The position just past the last byte is allowed. A failed reader stays failed; seeking back does
// not revive it.
bool ByteReader::seek(size_t pos) {
    if (failed_ || pos > data_.size()) {
        failed_ = true;
        return false;
    }
    pos_ = pos;
    return true;
}

bool ByteReader::skip(size_t n) {
    size_t at;
    return advance(n, at);
}

// Counts from the start of this reader's own span: position 5 aligned to 4 skips 3 bytes to 8.
bool ByteReader::align(size_t to) {
    if (to == 0) return ok();
    const size_t rem = pos_ % to;
    return rem == 0 ? ok() : skip(to - rem);
}

uint32_t ByteReader::u24le() {
    size_t at;
    if (!advance(3, at)) return 0;
    const uint8_t* p = data() + at;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16);
}

uint32_t ByteReader::u32le() {
    size_t at;
    if (!advance(4, at)) return 0;
    return GetU32le(data() + at);
}

uint64_t ByteReader::u64le() {
    uint64_t lo = u32le();
    uint64_t hi = u32le();
    // Checked after both halves, so a value cut in the middle gives 0 and not its low half.
    return failed_ ? 0 : (lo | (hi << 32));
}

uint16_t ByteReader::u16be() {
    size_t at;
    if (!advance(2, at)) return 0;
    return u16beAt(at);
}

uint32_t ByteReader::u32be() {
    size_t at;
    if (!advance(4, at)) return 0;
    return u32beAt(at);
}

bool ByteReader::bytes(void* out, size_t n) {
    size_t at;
    if (!advance(n, at)) return false;
    if (n > 0) std::memcpy(out, data() + at, n);
    return true;
}

ByteReader ByteReader::takeReader(size_t n) {
    const std::span<const uint8_t> part = take(n);
    return failed_ ? Failed() : ByteReader(part);
}

PackedArray ByteReader::packed(size_t count, unsigned bits) {
    // Refuses a count whose total in bits would overflow size_t; testing bits for 0 first avoids a
    // division by zero.
    if (bits > 32 || (bits != 0 && count > (SIZE_MAX - 7) / bits)) {
        failed_ = true;
        return {};
    }
    return PackedArray(take(PackedArray::BytesFor(count, bits)), count, bits);
}

RecordArray ByteReader::records(size_t count, size_t recordSize) {
    return RecordArray(takeUnits(count, recordSize), recordSize);
}

uint8_t ByteReader::u8At(size_t off) const {
    return off < data_.size() ? data()[off] : 0;
}

uint16_t ByteReader::u16leAt(size_t off) const {
    return (off <= data_.size() && data_.size() - off >= 2) ? GetU16le(data() + off) : 0;
}

uint32_t ByteReader::u32leAt(size_t off) const {
    // Subtracting from the size, not adding to off, keeps a huge offset from wrapping past the
    // check.
    return (off <= data_.size() && data_.size() - off >= 4) ? GetU32le(data() + off) : 0;
}

uint16_t ByteReader::u16beAt(size_t off) const {
    if (off > data_.size() || data_.size() - off < 2) return 0;
    const uint8_t* p = data() + off;
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t ByteReader::u32beAt(size_t off) const {
    if (off > data_.size() || data_.size() - off < 4) return 0;
    const uint8_t* p = data() + off;
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Failure shows only in the returned reader; this one keeps its position and state.
ByteReader ByteReader::slice(size_t offset, size_t len) const {
    if (failed_ || offset > data_.size() || len > data_.size() - offset) return Failed();
    return ByteReader(data_.subspan(offset, len));
}

PackedArray::PackedArray(std::span<const uint8_t> bytes, size_t count, unsigned bits) {
    if (bits > 32 || (bits != 0 && count > (SIZE_MAX - 7) / bits) ||
        bytes.size() < BytesFor(count, bits)) {
        // Too few bytes leave the array in its default state, not shortened.
        return;
    }
    bytes_ = bytes;
    count_ = count;
    bits_ = bits;
}

RecordArray::RecordArray(std::span<const uint8_t> bytes, size_t recordSize) {
    bytes_ = bytes;
    if (recordSize == 0) return;
    recordSize_ = recordSize;
    // A partial record at the end is not counted: 25 bytes of 10-byte records give 2.
    count_ = bytes.size() / recordSize;
}

}  // namespace nav
