/*
 * Builds receiver messages byte by byte, so that a parser can be tested on input whose framing is
 * known to be right, or wrong in one chosen place. The sentence and frame functions wrap a
 * finished body or payload in its header and checksum. PayloadWriter prepares such payloads field
 * by field, and its bytes() goes into SirfFrame or UbxFrame.
 */
#include "nav/test/gps_frames.h"

#include <cstdio>

namespace nav::test {

namespace {

// Starts at index 1 because the '$' isn't part of the checksum; a body of one character or none
// gives 0.
uint8_t Xor(const std::string& body) {
    uint8_t x = 0;
    for (size_t i = 1; i < body.size(); ++i) x ^= static_cast<uint8_t>(body[i]);
    return x;
}

std::string WithChecksum(const std::string& body, uint8_t ck) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", ck);
    return body + tail;
}

}  // namespace

std::string NmeaSentence(const std::string& body) { return WithChecksum(body, Xor(body)); }

std::string NmeaSentenceBadChecksum(const std::string& body) {
    // XOR with a nonzero constant changes the value whatever it was, so the result can't match by
    // chance.
    return WithChecksum(body, static_cast<uint8_t>(Xor(body) ^ 0x5A));
}

std::vector<uint8_t> SirfFrame(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f = {0xA0, 0xA2, static_cast<uint8_t>(payload.size() >> 8),
                              static_cast<uint8_t>(payload.size())};
    unsigned sum = 0;
    for (uint8_t b : payload) {
        f.push_back(b);
        sum += b;
    }
    // The sum is kept to 15 bits, high byte first: 0x8123 is sent as 01 23.
    f.push_back(static_cast<uint8_t>((sum >> 8) & 0x7F));
    f.push_back(static_cast<uint8_t>(sum));
    f.push_back(0xB0);
    f.push_back(0xB3);
    return f;
}

std::vector<uint8_t> UbxFrame(uint8_t cls, uint8_t id, const std::vector<uint8_t>& payload) {
    // Sized once and filled by index: GCC 12 at -O2 misreads an insert
    // after a braced start as an overflow.
    const size_t n = payload.size();
    std::vector<uint8_t> f(6 + n + 2);
    f[0] = 0xB5;
    f[1] = 0x62;
    f[2] = cls;
    f[3] = id;
    f[4] = static_cast<uint8_t>(n);
    f[5] = static_cast<uint8_t>(n >> 8);
    for (size_t i = 0; i < n; ++i) f[6 + i] = payload[i];
    uint8_t a = 0, b = 0;
    // Starts after the two sync bytes, so class, id and length are summed along with the payload.
    for (size_t i = 2; i < 6 + n; ++i) {
        a = static_cast<uint8_t>(a + f[i]);
        b = static_cast<uint8_t>(b + a);
    }
    f[6 + n] = a;
    f[7 + n] = b;
    return f;
}

// Only ever grows, so fields can be written in any order, and gaps between them read as zero.
void PayloadWriter::Grow(size_t end) {
    if (bytes_.size() < end) bytes_.resize(end, 0);
}

PayloadWriter& PayloadWriter::U8(size_t off, uint8_t v) {
    Grow(off + 1);
    bytes_[off] = v;
    return *this;
}

PayloadWriter& PayloadWriter::Be16(size_t off, uint16_t v) {
    Grow(off + 2);
    bytes_[off] = static_cast<uint8_t>(v >> 8);
    bytes_[off + 1] = static_cast<uint8_t>(v);
    return *this;
}

PayloadWriter& PayloadWriter::Be32(size_t off, uint32_t v) {
    Grow(off + 4);
    for (int i = 0; i < 4; ++i) bytes_[off + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    return *this;
}

PayloadWriter& PayloadWriter::Le16(size_t off, uint16_t v) {
    Grow(off + 2);
    bytes_[off] = static_cast<uint8_t>(v);
    bytes_[off + 1] = static_cast<uint8_t>(v >> 8);
    return *this;
}

PayloadWriter& PayloadWriter::Le32(size_t off, uint32_t v) {
    Grow(off + 4);
    for (int i = 0; i < 4; ++i) bytes_[off + i] = static_cast<uint8_t>(v >> (8 * i));
    return *this;
}

PayloadWriter& PayloadWriter::Text(size_t off, const std::string& s) {
    Grow(off + s.size());
    for (size_t i = 0; i < s.size(); ++i) bytes_[off + i] = static_cast<uint8_t>(s[i]);
    return *this;
}

}  // namespace nav::test
