// Receiver byte streams for tests: NMEA sentences with their checksums,
// SiRF and UBX frames around payloads, and big/little-endian payload
// writers. Checksums are computed here, apart from the code under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nav::test {

// "body*HH\r\n" with the XOR of body after its '$'.
std::string NmeaSentence(const std::string& body);
// The same with a checksum that does not match.
std::string NmeaSentenceBadChecksum(const std::string& body);

// A0 A2, length, payload, 15-bit sum, B0 B3.
std::vector<uint8_t> SirfFrame(const std::vector<uint8_t>& payload);
// B5 62, class, id, length, payload, Fletcher CK_A CK_B.
std::vector<uint8_t> UbxFrame(uint8_t cls, uint8_t id, const std::vector<uint8_t>& payload);

// A payload under construction, written at fixed offsets (grown as needed).
class PayloadWriter {
public:
    explicit PayloadWriter(size_t size = 0) : bytes_(size, 0) {}
    PayloadWriter& U8(size_t off, uint8_t v);
    PayloadWriter& Be16(size_t off, uint16_t v);
    PayloadWriter& Be32(size_t off, uint32_t v);
    PayloadWriter& Le16(size_t off, uint16_t v);
    PayloadWriter& Le32(size_t off, uint32_t v);
    PayloadWriter& Text(size_t off, const std::string& s);
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    void Grow(size_t end);
    std::vector<uint8_t> bytes_;
};

}  // namespace nav::test
