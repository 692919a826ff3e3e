// A save-file block written byte by byte at the offsets of its layout
// table, little-endian, for the tests that load or dump stored blocks: the
// head (tag, the four 0x4B bytes, byte 24 and the version), the fields,
// then the CRC over all but the last two bytes, which hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "nav/core/crc16.h"

namespace nav::test {

struct StoreBlock {
    explicit StoreBlock(size_t size = 8192) : b(size, 0) {}
    void u8(size_t at, uint8_t v) { b.at(at) = v; }
    void u16(size_t at, uint16_t v) {
        b.at(at) = static_cast<uint8_t>(v & 0xFF);
        b.at(at + 1) = static_cast<uint8_t>(v >> 8);
    }
    void i32(size_t at, int32_t v) {
        for (size_t k = 0; k < 4; ++k) b.at(at + k) = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
    }
    void units(size_t at, std::u16string_view s) {
        for (size_t k = 0; k < s.size(); ++k) u16(at + 2 * k, static_cast<uint16_t>(s[k]));
    }
    void bytes(size_t at, std::string_view s) { std::memcpy(b.data() + at, s.data(), s.size()); }
    // A link reference: its word, then the tile's column and row.
    void link(size_t at, uint16_t word, uint16_t column, uint16_t row) {
        u16(at, word);
        u16(at + 2, column);
        u16(at + 4, row);
    }
    void head(const char* tag, uint8_t byte24, uint8_t version) {
        std::memcpy(b.data(), tag, std::strlen(tag));
        for (size_t k = 20; k < 24; ++k) b[k] = 0x4B;
        b[24] = byte24;
        b[25] = version;
    }
    void seal() {
        const size_t n = b.size();
        const uint16_t crc = Crc16(b.data(), n - 2);
        b[n - 2] = static_cast<uint8_t>(crc & 0xFF);
        b[n - 1] = static_cast<uint8_t>(crc >> 8);
    }
    std::vector<uint8_t> b;
};

}  // namespace nav::test
