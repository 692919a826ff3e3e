/*
 * Compares GPS receiver commands byte for byte with literal frames, in text and binary protocols.
 * The builders write into a caller's buffer and return the length, or a negative number on
 * failure. Text and Bytes turn that result into a string or a vector and map a failure to a value
 * that no expected frame equals, so the comparison itself reports it.
 */
#include "gps_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace nav {
namespace {

// Takes builders whose sole parameter is the buffer; those with further arguments run on a local
// buffer in the test.
std::string Text(int (*build)(std::span<uint8_t>)) {
    std::array<uint8_t, kGpsCommandBufferSize> buf{};
    const int n = build(buf);
    return n < 0 ? "<fail>" : std::string(buf.begin(), buf.begin() + n);
}

// The buffer comes by reference because n is often the builder call in the same argument list: the
// bytes are read here, after the build, whichever argument was evaluated first.
std::vector<uint8_t> Bytes(int n, const std::array<uint8_t, kGpsCommandBufferSize>& buf) {
    return n < 0 ? std::vector<uint8_t>{} : std::vector<uint8_t>(buf.begin(), buf.begin() + n);
}

TEST(GpsCommands, NmeaCommandsAreByteExact) {
    EXPECT_EQ(Text(BuildPsrf101ColdStart), "$PSRF101,0,0,0,96000,0,0,12,8*13\r\n");
    EXPECT_EQ(Text(BuildPgnvsColdStart), "$PGNVS,RSET,COLD*48\r\n");
    EXPECT_EQ(Text(BuildPstmColdStart), "$PSTMCOLD\r\n");

    std::array<uint8_t, kGpsCommandBufferSize> buf{};
    int n = BuildPsrf208Pair(buf, 0, 0);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + n), "$PSRF208,0,0*2D\r\n");
    n = BuildPsrf208(buf, 1);  // sends 1 - n
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + n), "$PSRF208,0*31\r\n");
    // The last argument picks the second mask: 0 gives 0002, 1 gives 0001.
    n = BuildPubxPortConfig(buf, 1, 9600, 0);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + n), "$PUBX,41,1,0003,0002,9600,0*15\r\n");
    n = BuildPubxPortConfig(buf, 1, 38400, 1);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + n), "$PUBX,41,1,0003,0001,38400,0*26\r\n");
}

TEST(GpsCommands, UbxColdStart) {
    std::array<uint8_t, kGpsCommandBufferSize> buf{};
    // The last two bytes are running sums over the eight from 0x06 on: the plain sum ends at 0x0E,
    // the sum of its successive values at 0x61.
    const std::vector<uint8_t> expected = {0xB5, 0x62, 0x06, 0x04, 0x04, 0x00,
                                           0xFF, 0xFF, 0x02, 0x00, 0x0E, 0x61};
    EXPECT_EQ(Bytes(BuildUbxColdStart(buf), buf), expected);
    // One byte less than the 12-byte frame, so the builder must refuse.
    std::array<uint8_t, 11> small{};
    EXPECT_EQ(BuildUbxColdStart(small), -1);
}

TEST(GpsCommands, SirfBinaryFramesAreByteExact) {
    std::array<uint8_t, kGpsCommandBufferSize> buf{};
    // The length 0x19 is 25 payload bytes: 0x80, 22 zeros, 0x0C and 0x4E. Their sum, 0xDA, is the
    // checksum, sent high byte first.
    std::vector<uint8_t> init = {0xA0, 0xA2, 0x00, 0x19, 0x80};
    init.insert(init.end(), 22, 0x00);
    init.insert(init.end(), {0x0C, 0x4E, 0x00, 0xDA, 0xB0, 0xB3});
    // Each row builds into the shared buffer before it is compared.
    auto row = [&](const char* name, int n, std::vector<uint8_t> expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Bytes(n, buf), expected);
    };
    row("init data source", BuildSirfInitDataSource(buf), init);
    row("dgps source off", BuildSirfDgpsSource(buf, 0),
        {0xA0, 0xA2, 0x00, 0x07, 0x85, 0, 0, 0, 0, 0, 0, 0x00, 0x85, 0xB0, 0xB3});
    row("dgps source on", BuildSirfDgpsSource(buf, 1),
        {0xA0, 0xA2, 0x00, 0x07, 0x85, 1, 0, 0, 0, 0, 0, 0x00, 0x86, 0xB0, 0xB3});
    row("dgps control off", BuildSirfDgpsControl(buf, 0),
        {0xA0, 0xA2, 0x00, 0x03, 0x8A, 0x02, 0x00, 0x00, 0x8C, 0xB0, 0xB3});
    row("dgps control on", BuildSirfDgpsControl(buf, 1),
        {0xA0, 0xA2, 0x00, 0x03, 0x8A, 0x00, 0x12, 0x00, 0x9C, 0xB0, 0xB3});
    row("sbas", BuildSirfSbasParams(buf),
        {0xA0, 0xA2, 0x00, 0x06, 0xAA, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xAB, 0xB0, 0xB3});
    row("mode control", BuildSirfModeControl(buf, true),
        {0xA0, 0xA2, 0x00, 0x0E, 0x88, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x1E, 0x0A, 0x01, 0x00,
         0xB2, 0xB0, 0xB3});
    row("poll version", BuildSirfPollVersion(buf),
        {0xA0, 0xA2, 0x00, 0x02, 0x84, 0x00, 0x00, 0x84, 0xB0, 0xB3});
    row("poll nav params", BuildSirfPollNavParams(buf),
        {0xA0, 0xA2, 0x00, 0x02, 0x98, 0x00, 0x00, 0x98, 0xB0, 0xB3});
}

}  // namespace
}  // namespace nav
