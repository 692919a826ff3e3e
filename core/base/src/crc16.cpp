/*
 * Computes a 16-bit CRC with polynomial 0x1021, one table lookup per byte. The register starts at
 * zero and shifts left, while input bytes are bit-reversed before use; the result is returned
 * without reversal.
 */
#include "nav/core/crc16.h"

namespace nav {

namespace {

std::array<uint16_t, 256> BuildTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t r = static_cast<uint16_t>(i << 8);
        for (int step = 0; step < 8; ++step) {
            const bool out = (r & 0x8000) != 0;
            r = static_cast<uint16_t>(r << 1);
            if (out) r ^= 0x1021;
        }
        table[i] = r;
    }
    return table;
}

uint8_t ReverseBits(uint8_t b) {
    // Swaps nibbles, then pairs, then single bits: 0x01 becomes 0x10, 0x40 and finally 0x80.
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

}  // namespace

const std::array<uint16_t, 256>& Crc16Table() {
    static const std::array<uint16_t, 256> table = BuildTable();
    return table;
}

uint16_t Crc16(const void* bytes, size_t length) {
    const auto& table = Crc16Table();
    const auto* p = static_cast<const uint8_t*>(bytes);
    // From zero, leading zero bytes leave the register unchanged, and an empty input returns 0.
    uint16_t reg = 0;
    for (size_t i = 0; i < length; ++i) {
        reg = static_cast<uint16_t>(table[(reg >> 8) ^ ReverseBits(p[i])] ^ (reg << 8));
    }
    return reg;
}

}  // namespace nav
