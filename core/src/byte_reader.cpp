/*
 * Reads integers and raw bytes from a byte view, at a moving cursor or at absolute offsets. Cursor
 * reads claim their bytes through one bounds check, and after a first failure the later ones fail
 * too. Reads at absolute offsets neither look at nor set that failure state.
 */
#include "nav/core/byte_reader.h"

#include <cstring>

namespace nav {

bool ByteReader::take(size_t n, size_t& at) {
    // Comparing n with what remains, not pos_ + n with the size, cannot wrap for a huge n. A
    // failed take leaves the cursor where it was.
    if (failed_ || n > remaining()) {
        failed_ = true;
        return false;
    }
    at = pos_;
    pos_ += n;
    return true;
}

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
    return take(n, at);
}

uint8_t ByteReader::u8() {
    size_t at;
    if (!take(1, at)) return 0;
    return static_cast<uint8_t>(data_[at]);
}

uint16_t ByteReader::u16le() {
    size_t at;
    if (!take(2, at)) return 0;
    return GetU16le(data() + at);
}

uint32_t ByteReader::u24le() {
    size_t at;
    if (!take(3, at)) return 0;
    const uint8_t* p = data() + at;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16);
}

uint32_t ByteReader::u32le() {
    size_t at;
    if (!take(4, at)) return 0;
    return GetU32le(data() + at);
}

uint64_t ByteReader::u64le() {
    uint64_t lo = u32le();
    uint64_t hi = u32le();
    // A failed second half drops the first too, though the cursor has already moved past it.
    return failed_ ? 0 : (lo | (hi << 32));
}

uint16_t ByteReader::u16be() {
    size_t at;
    if (!take(2, at)) return 0;
    const uint8_t* p = data() + at;
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t ByteReader::u32be() {
    size_t at;
    if (!take(4, at)) return 0;
    const uint8_t* p = data() + at;
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

bool ByteReader::bytes(void* out, size_t n) {
    size_t at;
    if (!take(n, at)) return false;
    if (n > 0) std::memcpy(out, data() + at, n);
    return true;
}

uint8_t ByteReader::u8At(size_t off) const {
    return off < data_.size() ? data()[off] : 0;
}

uint16_t ByteReader::u16leAt(size_t off) const {
    // The first test keeps the subtraction from wrapping when off lies past the end.
    return (off <= data_.size() && data_.size() - off >= 2) ? GetU16le(data() + off) : 0;
}

uint32_t ByteReader::u32leAt(size_t off) const {
    return (off <= data_.size() && data_.size() - off >= 4) ? GetU32le(data() + off) : 0;
}

ByteReader ByteReader::slice(size_t offset, size_t len) const {
    // The offset counts from the start of the data, not from the cursor. The result shares the
    // bytes but has its own cursor, at 0, and its own failure flag.
    if (failed_ || offset > data_.size() || len > data_.size() - offset) {
        ByteReader bad;
        bad.failed_ = true;
        return bad;
    }
    return ByteReader(data_.subspan(offset, len));
}

}  // namespace nav
