/*
 * Feeds hand-built receiver messages to the SiRF and UBX parsers and checks the records they fill.
 * PayloadWriter places values at fixed offsets, big-endian for SiRF and little-endian for UBX, and
 * the small record structs bundle the output blocks so a test can pass several messages through
 * one set. SiRF parsing answers which kind of record was filled, UBX parsing 0 or -1, and both
 * note in a received field what has arrived so far. Checksums are tested apart from the parsers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/platform/debug_out.h"
#include "nav/positioning/gps_protocols.h"
#include "nav/test/gps_frames.h"

namespace nav {
namespace {

using test::PayloadWriter;

// SiRF message 41: Berlin-ish position west of Greenwich for the sign.
std::vector<uint8_t> Geodetic(uint16_t navType, size_t size = 91) {
    // The offsets are the message layout itself. Values are chosen so that scaling and sign show:
    // 525200000 is 52.52 degrees in units of 1e-7, and the longitude is negative.
    PayloadWriter w(size);
    w.U8(0, 41)
        .Be16(1, 0x0010)
        .Be16(3, navType)
        .Be16(11, 2024)
        .U8(13, 6)
        .U8(14, 21)
        .U8(15, 12)
        .U8(16, 34)
        .Be16(17, 56789)
        .Be32(19, 0x0000F00F)
        .Be32(23, 525200000)
        .Be32(27, static_cast<uint32_t>(-37038000))
        .Be32(35, 3456)
        .Be16(40, 1389)
        .Be16(42, 27050)
        .Be32(50, 250)
        .U8(88, 7)
        .U8(89, 6);
    std::vector<uint8_t> b = w.bytes();
    // Forces the exact requested length, so that a test can ask for a message one byte short.
    b.resize(size);
    return b;
}

struct SirfRecords {
    GpsFix fix;
    SirfInfoBlock info;
    SirfTrackerTable tracker;
    int Parse(const std::vector<uint8_t>& p) {
        // An empty vector passes size 0 and possibly a null pointer, so the parser must look at
        // the size before it reads the message number.
        return ParseSirfMessage(p.size(), p.data(), &fix, &info, &tracker);
    }
};

TEST(SirfParser, GeodeticNavigationData) {
    SirfRecords r;
    // Compared with the second half of this test, only bit 2 of the navigation type differs:
    // 0x0204 yields a valid fix, 0x0200 does not.
    ASSERT_EQ(r.Parse(Geodetic(0x0204)), kSirfFix);
    const GpsFix& f = r.fix;
    EXPECT_EQ(f.valid, 1u);
    // This word is copied through and does not decide validity; it is non-zero here while the fix
    // is valid.
    EXPECT_EQ(f.sirfNavValid, 0x0010);
    EXPECT_EQ(f.altitudeDmOrNavType, 0x0204);
    EXPECT_EQ(f.year, 2024);
    EXPECT_EQ(f.month, 6);
    EXPECT_EQ(f.day, 21);
    EXPECT_EQ(f.hour, 12);
    EXPECT_EQ(f.minute, 34);
    // The message carries milliseconds within the minute; 56789 is cut to 56, not rounded.
    EXPECT_EQ(f.second, 56);
    EXPECT_EQ(f.sirfSatelliteList, 0x0000F00Fu);
    EXPECT_NEAR(f.latitude, 52.52, 1e-9);
    EXPECT_NEAR(f.longitude, -3.7038, 1e-9);
    EXPECT_EQ(f.sirfAltitudeCm, 3456);
    // Speed comes in centimetres per second and is stored in metres per hour: 1389 * 36 = 50004.
    EXPECT_EQ(f.speedMph, 50004);
    // Hundredths of a degree are cut to whole degrees, 27050 to 270.
    EXPECT_EQ(f.course, 270);
    EXPECT_EQ(f.sirfHorizontalErrorCm, 250u);
    EXPECT_EQ(f.satellitesUsed, 7);
    EXPECT_EQ(f.sirfHdopX5, 6);
    EXPECT_EQ(f.detailKind, kGpsDetailSirf);

    // No navigation solution: not valid, position and time still filled.
    SirfRecords none;
    ASSERT_EQ(none.Parse(Geodetic(0x0200)), kSirfFix);
    EXPECT_EQ(none.fix.valid, 0u);
    EXPECT_NEAR(none.fix.latitude, 52.52, 1e-9);
    EXPECT_EQ(none.fix.minute, 34);
}

TEST(SirfParser, ShortAndUnknownMessagesChangeNothing) {
    struct Row {
        const char* name;
        std::vector<uint8_t> payload;
    } rows[] = {
        {"41 short", Geodetic(0x0204, 90)},
        {"19 short", PayloadWriter(64).U8(0, 19).bytes()},
        {"4 short", PayloadWriter(187).U8(0, 4).bytes()},
        {"unknown", PayloadWriter(100).U8(0, 2).bytes()},
        {"empty", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SirfRecords r;
        EXPECT_EQ(r.Parse(row.payload), kSirfOther);
        // Comparing whole records with default ones catches a partial write to any field, not just
        // to those a test thinks of.
        EXPECT_EQ(r.fix, GpsFix{});
        EXPECT_EQ(r.info, SirfInfoBlock{});
        EXPECT_EQ(r.tracker, SirfTrackerTable{});
    }
}

TEST(SirfParser, SoftwareVersionIsCutAtEightyCharacters) {
    platform::SetDebugCapture(50);
    SirfRecords r;
    std::vector<uint8_t> msg = PayloadWriter().U8(0, 6).Text(1, "TESTVER-1.2.3").bytes();
    // The terminator is part of this message; the longer one below has none, so the parser must
    // not rely on finding it.
    msg.push_back(0);
    ASSERT_EQ(r.Parse(msg), kSirfInfo);
    EXPECT_STREQ(r.info.softwareVersion.data(), "TESTVER-1.2.3");
    EXPECT_EQ(r.info.received, SirfInfoBlock::kHaveVersion);
    EXPECT_NE(platform::GetDebugCapture().find("[Sirf Soft Version : TESTVER-1.2.3]"),
              std::string::npos);

    msg = PayloadWriter().U8(0, 6).Text(1, std::string(120, 'A')).bytes();
    ASSERT_EQ(r.Parse(msg), kSirfInfo);
    // 120 characters arrive and 80 are kept. Building the string from data() also needs a
    // terminator stored behind them.
    EXPECT_EQ(std::string(r.info.softwareVersion.data()), std::string(80, 'A'));
    // Capture is shared by the whole process, so it is set back for the tests that follow.
    platform::SetDebugCapture(0);
}

TEST(SirfParser, NavigationParametersAndReport) {
    platform::SetDebugCapture(100);
    PayloadWriter w(65);
    // The altitude input is signed: -20 travels as 0xFFEC and must come back negative, in the
    // record and in the log.
    w.U8(0, 19).U8(1, 0x01).U8(5, 2).U8(6, 1).Be16(7, static_cast<uint16_t>(-20)).U8(9, 4);
    w.U8(10, 30).U8(11, 15).U8(12, 1).U8(13, 1).U8(14, 0).U8(19, 8).Be16(20, 75).U8(22, 28);
    w.U8(27, 1).U8(28, 2).U8(29, 30).Be16(58, 3).U8(64, 9);
    SirfRecords r;
    ASSERT_EQ(r.Parse(w.bytes()), kSirfInfo);
    const SirfInfoBlock& i = r.info;
    EXPECT_EQ(i.received, SirfInfoBlock::kHaveNavParams);
    EXPECT_EQ(i.subId, 1);
    EXPECT_EQ(i.altitudeHoldMode, 2);
    EXPECT_EQ(i.altitudeHoldSource, 1);
    EXPECT_EQ(i.altitudeSourceInput, -20);
    EXPECT_EQ(i.degradedMode, 4);
    EXPECT_EQ(i.degradedTimeout, 30);
    EXPECT_EQ(i.drTimeout, 15);
    EXPECT_EQ(i.trackSmoothMode, 1);
    EXPECT_EQ(i.staticNavigation, 1);
    EXPECT_EQ(i.dopMaskMode, 8);
    // Kept in tenths of a degree, so 75 appears in the log as 7.5.
    EXPECT_EQ(i.navElevationMaskX10, 75);
    EXPECT_EQ(i.navPowerMask, 28);
    EXPECT_EQ(i.dgpsSource, 1);
    EXPECT_EQ(i.dgpsMode, 2);
    EXPECT_EQ(i.dgpsTimeout, 30);
    const std::string log = platform::GetDebugCapture();
    // The fix count and the priority byte at offsets 58 and 64 are checked through the log only.
    for (const char* line : {"[Start of Sirf Navigation Parameters]", "Sub ID : 0x01",
                             "Altitude Source Input : -20m", "Degraded Timeout : 30 sec",
                             "Navigation Elevation Mask : 7.5 degree", "DGPS Timeout : 30sec",
                             "Number of Fixes : 3", "Time/Accu & Time/Duty Cycle Priority : 9",
                             "[End of Sirf Navigation Parameters]"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    platform::SetDebugCapture(0);
}

TEST(SirfParser, TrackerChannelsWithSampleStatistics) {
    PayloadWriter w(188);
    // Twelve channels of 15 bytes follow an 8-byte header, which makes the 188 bytes. Each channel
    // holds five bytes of satellite, angles and state, then ten signal samples.
    w.U8(0, 4).U8(7, 12);
    w.U8(8, 5).U8(9, 100).U8(10, 45).Be16(11, 0x00BF);
    for (int k = 0; k < 10; ++k) w.U8(13 + k, static_cast<uint8_t>(40 + k));
    // 8 + 15 * 11 = 173 is the start of the twelfth channel; a wrong record size would miss it.
    w.U8(8 + 15 * 11, 31);  // last channel
    SirfRecords r;
    ASSERT_EQ(r.Parse(w.bytes()), kSirfTracker);
    EXPECT_EQ(r.tracker.channelCount, 12);
    const SirfTrackerChannel& c = r.tracker.channels[0];
    EXPECT_EQ(c.satellite, 5);
    EXPECT_EQ(c.azimuth, 100);
    EXPECT_EQ(c.elevation, 45);
    EXPECT_EQ(c.state, 0x00BF);
    EXPECT_EQ(c.cn0Min, 40);
    EXPECT_EQ(c.cn0Max, 49);
    // The samples 40 to 49 add up to 445, and the integer average is 44.
    EXPECT_EQ(c.cn0Average, 44);
    EXPECT_EQ(r.tracker.channels[11].satellite, 31);
}

TEST(SirfParser, ChecksumIsFifteenBits) {
    std::vector<uint8_t> p(300, 0xFF);  // sum 0x12AD4
    uint8_t ck[2];
    // 300 * 255 = 76500 = 0x12AD4. Keeping the low 15 bits gives 0x2AD4, stored high byte first.
    SirfChecksum(p.size(), p.data(), ck);
    EXPECT_EQ(ck[0], 0x2A);
    EXPECT_EQ(ck[1], 0xD4);
}

// ----------------------------------------------------------------- UBX

struct UbxRecords {
    UbxNavBlock nav;
    UbxConfigBlock cfg;
    UbxVersionBlock ver;
    int Parse(uint8_t cls, uint8_t id, const std::vector<uint8_t>& p) {
        return ParseUbxMessage(cls, id, p.size(), p.data(), &nav, &cfg, &ver);
    }
};

TEST(UbxParser, NavigationMessages) {
    // One set of records takes all five messages, so the received bits have to add up instead of
    // being replaced.
    UbxRecords r;
    PayloadWriter pos(28);
    // Longitude comes before latitude in this message; distinct values reveal a swap.
    pos.Le32(0, 1000).Le32(4, 134050000).Le32(8, 525200000).Le32(12, 100000).Le32(16, 55000);
    pos.Le32(20, 3000).Le32(24, 4000);
    ASSERT_EQ(r.Parse(0x01, 0x02, pos.bytes()), 0);
    EXPECT_EQ(r.nav.posLlh.lon, 134050000);
    EXPECT_EQ(r.nav.posLlh.lat, 525200000);
    EXPECT_EQ(r.nav.posLlh.hMsl, 55000);
    EXPECT_EQ(r.nav.posLlh.vAcc, 4000u);

    PayloadWriter status(16);
    status.Le32(0, 1000).U8(4, 3).U8(5, 0xDD).U8(6, 2).Le32(8, 31000).Le32(12, 99000);
    ASSERT_EQ(r.Parse(0x01, 0x03, status.bytes()), 0);
    EXPECT_EQ(r.nav.status.gpsFix, 3);
    EXPECT_EQ(r.nav.status.flags, 0xDD);
    EXPECT_EQ(r.nav.status.ttff, 31000u);
    EXPECT_EQ(r.nav.status.msss, 99000u);

    PayloadWriter dop(18);
    dop.Le32(0, 1000);
    // Seven values from 100 to 106 at offsets 4 to 16 tie each field to its place: hDop is the
    // fifth, at offset 12, hence 104.
    for (int i = 0; i < 7; ++i) dop.Le16(4 + 2 * i, static_cast<uint16_t>(100 + i));
    ASSERT_EQ(r.Parse(0x01, 0x04, dop.bytes()), 0);
    EXPECT_EQ(r.nav.dop.gDop, 100);
    EXPECT_EQ(r.nav.dop.hDop, 104);
    EXPECT_EQ(r.nav.dop.eDop, 106);

    PayloadWriter vel(36);
    vel.Le32(0, 1000).Le32(4, static_cast<uint32_t>(-150)).Le32(16, 1389).Le32(20, 1380);
    vel.Le32(24, 27050000);
    ASSERT_EQ(r.Parse(0x01, 0x12, vel.bytes()), 0);
    EXPECT_EQ(r.nav.velNed.velN, -150);
    EXPECT_EQ(r.nav.velNed.speed, 1389u);
    EXPECT_EQ(r.nav.velNed.heading, 27050000);

    PayloadWriter utc(20);
    utc.Le16(12, 2024).U8(14, 6).U8(15, 21).U8(16, 12).U8(17, 34).U8(18, 56).U8(19, 7);
    ASSERT_EQ(r.Parse(0x01, 0x21, utc.bytes()), 0);
    EXPECT_EQ(r.nav.timeUtc.year, 2024);
    EXPECT_EQ(r.nav.timeUtc.sec, 56);
    EXPECT_EQ(r.nav.timeUtc.valid, 7);

    // Five different messages have set five bits.
    EXPECT_EQ(r.nav.received, 0x1Fu);
}

TEST(UbxParser, ShortPayloadsLeaveTheReceivedBitsAlone) {
    struct Row {
        uint8_t cls, id;
        size_t size;
    } rows[] = {{0x01, 0x02, 27}, {0x01, 0x03, 15}, {0x01, 0x04, 17}, {0x01, 0x12, 35},
                {0x01, 0x21, 19}, {0x01, 0x30, 7},  {0x06, 0x11, 1},  {0x06, 0x1A, 39},
                {0x0A, 0x04, 39}, {0x01, 0x99, 100}, {0x05, 0x01, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.cls) << "/" << int(row.id));
        UbxRecords r;
        EXPECT_EQ(r.Parse(row.cls, row.id, std::vector<uint8_t>(row.size, 0x11)), -1);
        EXPECT_EQ(r.nav.received, 0u);
        EXPECT_EQ(r.cfg.received, 0u);
        EXPECT_EQ(r.ver.received, 0u);
    }
}

std::vector<uint8_t> SvInfo(uint8_t announced, int records) {
    // The announced count and the records really carried are separate parameters, so that they can
    // contradict each other.
    PayloadWriter w(8 + 12 * records);
    w.Le32(0, 5000).U8(4, announced);
    for (int i = 0; i < records; ++i) {
        const size_t o = 8 + 12 * i;
        w.U8(o, static_cast<uint8_t>(i)).U8(o + 1, static_cast<uint8_t>(i + 1));
        w.U8(o + 2, i % 2 ? 0x0D : 0x0C).U8(o + 4, 40).U8(o + 5, static_cast<uint8_t>(-5));
        w.Le16(o + 6, 300).Le32(o + 8, static_cast<uint32_t>(-42));
    }
    return w.bytes();
}

TEST(UbxParser, SatelliteInfoIsClampedToSixteenChannels) {
    UbxRecords r;
    ASSERT_EQ(r.Parse(0x01, 0x30, SvInfo(20, 20)), 0);
    // Twenty satellites are announced and carried, but the record has room for 16. Ids start at 1,
    // so the last slot holds 16.
    EXPECT_EQ(r.nav.svInfo.numCh, 16);
    EXPECT_EQ(r.nav.svInfo.channels[15].svid, 16);
    EXPECT_EQ(r.nav.svInfo.channels[3].elev, -5);
    EXPECT_EQ(r.nav.svInfo.channels[3].azim, 300);
    EXPECT_EQ(r.nav.svInfo.channels[3].prRes, -42);

    // Announces three, carries two: the two stay, the count says two.
    UbxRecords part;
    // Three channels would need 8 + 3 * 12 = 44 bytes and only 32 are there. Unlike other short
    // payloads this one does change the block, so the result and the received bit must tell that
    // it is incomplete.
    EXPECT_EQ(part.Parse(0x01, 0x30, SvInfo(3, 2)), -1);
    EXPECT_EQ(part.nav.svInfo.numCh, 2);
    EXPECT_EQ(part.nav.svInfo.channels[1].svid, 2);
    EXPECT_EQ(part.nav.received, 0u);
}

TEST(UbxParser, ConfigurationAndVersion) {
    UbxRecords r;
    ASSERT_EQ(r.Parse(0x06, 0x11, {1, 4}), 0);
    EXPECT_EQ(r.cfg.rxmGpsMode, 1);
    EXPECT_EQ(r.cfg.rxmLowPowerMode, 4);

    std::vector<uint8_t> nav2(40);
    // Each byte is its offset plus one, so an expected value shows where it was read: the word at
    // offset 8 consists of 9, 10, 11 and 12, lowest byte first, giving 0x0C0B0A09.
    for (size_t i = 0; i < nav2.size(); ++i) nav2[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(r.Parse(0x06, 0x1A, nav2), 0);
    EXPECT_EQ(r.cfg.nav2Byte0, 1);
    EXPECT_EQ(r.cfg.nav2Bytes4To7, (std::array<uint8_t, 4>{5, 6, 7, 8}));
    EXPECT_EQ(r.cfg.nav2Word8, 0x0C0B0A09u);
    EXPECT_EQ(r.cfg.nav2Bytes12To17, (std::array<uint8_t, 6>{13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(r.cfg.nav2Words20To26, (std::array<uint16_t, 4>{0x1615, 0x1817, 0x1A19, 0x1C1B}));
    EXPECT_EQ(r.cfg.nav2Byte28, 29);
    EXPECT_EQ(r.cfg.received, 0x03u);

    PayloadWriter ver;
    // The layout is 30 bytes of software version, 10 of hardware version, then extensions of 30
    // bytes each.
    ver.Text(0, "5.00 (12345)").Text(30, "00040005").U8(39, 0);
    ver.Text(40, "PROTVER 12.00").Text(70, "GPS;SBAS").U8(109, 0).U8(110, 0xEE);  // 10 stray bytes
    ASSERT_EQ(r.Parse(0x0A, 0x04, ver.bytes()), 0);
    EXPECT_STREQ(r.ver.software.data(), "5.00 (12345)");
    EXPECT_STREQ(r.ver.hardware.data(), "00040005");
    // What follows offset 100 does not fill another 30-byte entry and is left out of the count.
    EXPECT_EQ(r.ver.extensionCount, 2u);
    EXPECT_STREQ(r.ver.extensions[1].data(), "GPS;SBAS");

    PayloadWriter many;
    // Seven extensions are offered and five kept. With no terminator anywhere, each text must be
    // cut at its own field width and not run on into the next.
    many.Text(0, std::string(40 + 7 * 30, 'x'));
    ASSERT_EQ(r.Parse(0x0A, 0x04, many.bytes()), 0);
    EXPECT_EQ(r.ver.extensionCount, 5u);
    EXPECT_EQ(std::string(r.ver.extensions[4].data()), std::string(30, 'x'));
}

TEST(UbxParser, FletcherChecksum) {
    const uint8_t bytes[] = {0x06, 0x04, 0x04, 0x00, 0xFF, 0xFF, 0x02, 0x00};
    uint8_t ck[2];
    // The first byte is a running sum, the second a sum of those sums, both modulo 256. The first
    // goes 06, 0A, 0E, 0E, 0D, 0C, 0E, 0E; adding these up gives 06, 10, 1E, 2C, 39, 45, 53, 61.
    UbxChecksum(sizeof bytes, bytes, ck);
    EXPECT_EQ(ck[0], 0x0E);
    EXPECT_EQ(ck[1], 0x61);
}

}  // namespace
}  // namespace nav
