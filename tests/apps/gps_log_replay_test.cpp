/*
 * Checks how a recorded receiver log is cut into pieces and handed to a reader. Small builders
 * make SiRF and UBX frames byte by byte, and the first test feeds these and NMEA text to the
 * splitter, comparing the pieces it returns. The second test starts a replay on a named port, then
 * opens that port as a reader would and collects bytes until the one fix has arrived whole.
 */
#include "gps_log_replay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "nav/platform/serial_port.h"
#include "nav/test/temp_dir.h"

namespace nav::app {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The length field counts the id plus the extra bytes, so Sirf(4, 3) announces 4 and is 12 bytes
// long in all. Only its low byte is filled, which limits extra to 254.
Bytes Sirf(uint8_t id, size_t extra) {
    Bytes f = {0xA0, 0xA2, 0x00, static_cast<uint8_t>(1 + extra), id};
    f.insert(f.end(), extra, 0x11);
    f.insert(f.end(), {0x00, 0x00, 0xB0, 0xB3});
    return f;
}

Bytes Ubx(uint8_t cls, uint8_t id) {
    return {0xB5, 0x62, cls, id, 0x02, 0x00, 0x01, 0x02, 0x00, 0x00};
}

TEST(GpsLogReplay, LogsAreCutAfterEachFix) {
    const std::string gga = "$GPGGA,120000.00,4800.312,N,00759.220,E,1,08,1.0,250.0,M,48.0,M,,*00\r\n";
    const std::string rmc = "$GPRMC,120000.00,A,4800.312,N,00759.220,E,0.0,0.0,141226,,,A*00\r\n";
    const std::string gsv = "$GPGSV,1,1,00*00\r\n";
    // A piece ends after the RMC sentence, so the first GSV opens the second piece and the last
    // one, with no fix after it, forms a third.
    auto nmea = SplitReceiverLog(Of(gga + rmc + gsv + gga + rmc + gsv));
    ASSERT_EQ(nmea.size(), 3u);
    EXPECT_EQ(nmea[0], Of(gga + rmc));
    EXPECT_EQ(nmea[1], Of(gsv + gga + rmc));
    EXPECT_EQ(nmea[2], Of(gsv));

    Bytes sirf;
    for (uint8_t id : {4, 41, 4, 2}) {
        const Bytes f = Sirf(id, 3);
        sirf.insert(sirf.end(), f.begin(), f.end());
    }
    auto s = SplitReceiverLog(sirf);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].size(), 2 * Sirf(4, 3).size());

    Bytes ubx;
    for (auto [c, i] : {std::pair{0x01, 0x03}, {0x01, 0x07}, {0x01, 0x30}, {0x01, 0x06}}) {
        const Bytes f = Ubx(static_cast<uint8_t>(c), static_cast<uint8_t>(i));
        ubx.insert(ubx.end(), f.begin(), f.end());
    }
    EXPECT_EQ(SplitReceiverLog(ubx).size(), 2u);

    // A frame cut short and noise stay in one piece; nothing is lost.
    Bytes noise = {0xA0, 0xA2, 0x7F, 0xFF, 0x01, 0x02};
    // The length bytes 0x7F 0xFF announce 32767 payload bytes, but only two follow.
    auto n = SplitReceiverLog(noise);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0], noise);
    EXPECT_TRUE(SplitReceiverLog({}).empty());
}

// However long the program takes to open its port, the reader gets the
// log from the first fix: nothing is written before it has opened the port
// and purged what was there.
TEST(GpsLogReplay, TheFirstFixWaitsForTheReader) {
    test::TempDir dir;
    const std::string fix = "$GPRMC,075955.00,A,4812.35,N,01621.905,E,32.0,271.0,140624,,,A*00\r\n";
    const std::string path = (dir.path() / "one.nmea").string();
    // The temporary stream closes at the end of this statement, so the fix is on disk before the
    // replay starts.
    std::ofstream(path) << fix;
    GpsLogReplay replay;
    std::string error;
    ASSERT_TRUE(replay.Start(path, 50, "COM7:", &error)) << error;

    platform::SerialPort port;
    ASSERT_TRUE(port.Open("com7:"));
    ASSERT_TRUE(port.Configure(4800));
    port.PurgeInput();
    std::string got;
    char buffer[256];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A read may return part of the sentence or nothing, so pieces are gathered until the length
    // is reached; the deadline keeps a silent port from hanging the test.
    while (got.size() < fix.size() && std::chrono::steady_clock::now() < until) {
        const int n = port.Read(buffer, sizeof buffer, 1000);
        ASSERT_GE(n, 0);
        got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, fix);
    port.Close();
    replay.Stop();
}

}  // namespace
}  // namespace nav::app
